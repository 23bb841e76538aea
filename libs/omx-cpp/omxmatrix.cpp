/*
 * Reads and writes Open Matrix files through the HDF5 C API, holding one file handle plus
 * per-table caches of dataset and dataspace handles. openFile or createFile must run first: they
 * set the file handle, the row and column counts from SHAPE and the name-to-position index that
 * cached_dataset checks before opening any table. Row and column transfers go through select,
 * which picks a one-based hyperslab of a cached file dataspace and reuses one memory dataspace per
 * shape. Whole-table writes of deflated row-chunked tables compress rows in parallel with zlib and
 * store them as raw chunks. Every failure throws, naming the file.
 */
#include "omx-cpp/omxmatrix.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>

#include <hdf5_hl.h>
#include <zlib.h>

#include "core/Logger.h"
#include "core/Parallel_Ranges.h"
#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"
#include "core/units.h"

namespace velmora
{
// _tName maps this name to the root group itself rather than to a table under "/data".
const std::string OMXMatrix::ROOT = "/";

namespace
{
const char* const created_with = "velmora omx-cpp";

// The deflate level of a float dataset stored as one row of `columns` per chunk with deflate as its only
// filter; none for any other layout.
std::optional<int> row_deflate_level(hid_t dataset, hsize_t columns)
{
    h5::Handle creation(H5Dget_create_plist(dataset));
    h5::Handle type(H5Dget_type(dataset));
    // H5Pget_chunk returns the chunk rank, which must be 2 for both entries to be filled.
    hsize_t chunk[2] = {0, 0};
    if (!creation.valid() || !type.valid() || H5Tequal(type.id(), H5T_NATIVE_FLOAT) <= 0 ||
        H5Pget_layout(creation.id()) != H5D_CHUNKED || H5Pget_chunk(creation.id(), 2, chunk) != 2 ||
        chunk[0] != 1 || chunk[1] != columns || H5Pget_nfilters(creation.id()) != 1)
        return std::nullopt;
    unsigned flags = 0;
    std::size_t count = 1;
    unsigned level = 0;
    unsigned config = 0;
    // Filter index 0 is the only filter once the count is 1; deflate keeps exactly one client
    // value, the level, so any other count rejects the layout.
    if (H5Pget_filter2(creation.id(), 0, &flags, &count, &level, 0, nullptr, &config) != H5Z_FILTER_DEFLATE ||
        count != 1)
        return std::nullopt;
    return static_cast<int>(level);
}
} // namespace

void OMXMatrix::openFile(const std::string& file_path, Access access)
{
    h5::initialize_library();
    // Releases the handles and caches of any file already open, so one object can be reopened on
    // another file.
    closeFile();
    const hid_t id =
        H5Fopen(file_path.c_str(), access == Access::Read ? H5F_ACC_RDONLY : H5F_ACC_RDWR, H5P_DEFAULT);
    if (id < 0)
        THROW_EXCEPTION("OMX: Can't find or open file " << ::quoted(file_path));
    _file = h5::Handle(id);
    _access = access;

    // The shape is read into a two-int buffer: anything but two integers is no shape.
    int shape[2] = {0, 0};
    // The handles chain: a missing attribute leaves the space and type handles invalid, so the
    // single check below catches all three failures.
    h5::Handle attribute(H5Aopen_by_name(id, "/", "SHAPE", H5P_DEFAULT, H5P_DEFAULT));
    h5::Handle space(attribute.valid() ? H5Aget_space(attribute.id()) : H5I_INVALID_HID);
    h5::Handle type(attribute.valid() ? H5Aget_type(attribute.id()) : H5I_INVALID_HID);
    // H5Aread converts any integer type to native int. Example: a stored SHAPE of {1200, 1200}
    // gives 1200 rows and 1200 columns.
    if (!space.valid() || !type.valid() || H5Sget_simple_extent_npoints(space.id()) != 2 ||
        H5Tget_class(type.id()) != H5T_INTEGER || H5Aread(attribute.id(), H5T_NATIVE_INT, shape) < 0)
        THROW_EXCEPTION("OMX: " << ::quoted(file_path) << " doesn't have SHAPE attribute");
    _rows = shape[0];
    _cols = shape[1];
    _file_name = file_path;
    // A file without a "/data" group opens with zero tables rather than failing.
    readTableNames();
}

void OMXMatrix::openFile(Access access)
{
    // The path is copied so the argument does not alias the member that openFile(path) assigns.
    const std::string file_path = _file_name;
    openFile(file_path, access);
}

void OMXMatrix::createFile(int table_count, int rows, int columns,
                           const std::vector<std::string>& table_names, const std::string& file_name,
                           const std::string& mapping_name, int compression_level)
{
    h5::initialize_library();
    closeFile();
    // getTables reports table_count as passed, not the length of table_names.
    _table_count = table_count;
    _rows = rows;
    _cols = columns;
    _table_index.clear();
    // Slot 0 stays empty so that positions count from 1.
    _names.assign(1, std::string());
    // H5F_ACC_TRUNC replaces any existing file of that name.
    const hid_t id = H5Fcreate(file_name.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    if (id < 0)
        THROW_EXCEPTION("OMX: Could not create file " << ::quoted(file_name));
    _file = h5::Handle(id);
    _access = Access::Read_Write;
    _file_name = file_name;

    const int shape[2] = {rows, columns};
    // SHAPE is written as two ints, the form openFile demands on reopening.
    if (H5LTset_attribute_string(id, "/", "OMX_VERSION", "0.2") < 0 ||
        H5LTset_attribute_string(id, "/", "OMX_CREATED_WITH", created_with) < 0 ||
        H5LTset_attribute_int(id, "/", "SHAPE", shape, 2) < 0)
        THROW_EXCEPTION("OMX: Could not write the root attributes of " << ::quoted(file_name));

    h5::Handle group_creation(H5Pcreate(H5P_GROUP_CREATE));
    // Tracking and indexing creation order lets readTableNames list the tables in the order
    // created here rather than by name.
    H5Pset_link_creation_order(group_creation.id(), H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED);
    for (const char* group : {"/data", "/lookup"})
    {
        h5::Handle created(H5Gcreate2(id, group, H5P_DEFAULT, group_creation.id(), H5P_DEFAULT));
        if (!created.valid())
            THROW_EXCEPTION("OMX: Could not create group " << group << " in file " << ::quoted(file_name));
    }
    init_tables(table_names, mapping_name, compression_level);
}

void OMXMatrix::init_tables(const std::vector<std::string>& table_names, const std::string& mapping_name,
                            int compression_level)
{
    // Each table is rows x columns floats stored one row per chunk with deflate, the layout
    // row_deflate_level recognises, so writeTable can later take its compressed path.
    const hsize_t dims[2] = {static_cast<hsize_t>(_rows), static_cast<hsize_t>(_cols)};
    const hsize_t row_chunk[2] = {1, static_cast<hsize_t>(_cols)};
    h5::Handle table_space(H5Screate_simple(2, dims, nullptr));
    h5::Handle table_creation(H5Pcreate(H5P_DATASET_CREATE));
    const float zero = 0.0f;
    H5Pset_chunk(table_creation.id(), 2, row_chunk);
    H5Pset_deflate(table_creation.id(), compression_level);
    // A zero fill value makes rows never written read back as 0.
    H5Pset_fill_value(table_creation.id(), H5T_NATIVE_FLOAT, &zero);
    // Tables take positions from 1 and the mapping the one after. Example: tables {"time",
    // "distance"} get 1 and 2, the mapping 3.
    int position = 0;
    for (const auto& name : table_names)
    {
        const std::string path = "/data/" + name;
        h5::Handle set(H5Dcreate2(_file.id(), path.c_str(), H5T_NATIVE_FLOAT, table_space.id(), H5P_DEFAULT,
                                  table_creation.id(), H5P_DEFAULT));
        if (!set.valid())
            THROW_EXCEPTION("OMX: Error creating dataset " << escape_for_message(path) << " in file "
                                                           << ::quoted(_file_name));
        _datasets[name] = std::move(set);
        _table_index[name] = ++position;
    }

    const hsize_t length = static_cast<hsize_t>(_rows);
    h5::Handle mapping_space(H5Screate_simple(1, &length, nullptr));
    h5::Handle mapping_creation(H5Pcreate(H5P_DATASET_CREATE));
    const int no_zone = 0;
    // The whole mapping vector is one chunk of _rows ints, filled with 0 until writeMapping stores
    // zone numbers.
    H5Pset_chunk(mapping_creation.id(), 1, &length);
    H5Pset_deflate(mapping_creation.id(), compression_level);
    H5Pset_fill_value(mapping_creation.id(), H5T_NATIVE_INT, &no_zone);
    const std::string path = "/lookup/" + mapping_name;
    h5::Handle mapping(H5Dcreate2(_file.id(), path.c_str(), H5T_NATIVE_INT, mapping_space.id(), H5P_DEFAULT,
                                  mapping_creation.id(), H5P_DEFAULT));
    if (!mapping.valid())
        THROW_EXCEPTION("OMX: Error creating dataset " << escape_for_message(path) << " in file "
                                                       << ::quoted(_file_name));
    _datasets[mapping_name] = std::move(mapping);
    _table_index[mapping_name] = position + 1;
}

// Called by H5Literate once per link in "/data": appends the name to _names and gives it the next
// position, so _table_count ends as the number of links. Returning 0 lets the iteration go on.
herr_t OMXMatrix::_leaf_info(hid_t, const char* name, const H5L_info_t*, void* matrix)
{
    auto& self = *static_cast<OMXMatrix*>(matrix);
    self._names.emplace_back(name);
    self._table_index[name] = ++self._table_count;
    return 0;
}

void OMXMatrix::readTableNames()
{
    // Everything is reset first, so names and handles from a previous file cannot outlive it.
    _table_count = 0;
    _names.assign(1, std::string());
    _table_index.clear();
    _datasets.clear();
    _file_spaces.clear();
    h5::Handle group(H5Gopen2(_file.id(), "/data", H5P_DEFAULT));
    if (!group.valid())
        return;
    h5::Handle creation(H5Gget_create_plist(group.id()));
    unsigned order_flags = 0;
    H5Pget_link_creation_order(creation.id(), &order_flags);
    // Files made by createFile track creation order; any other file is listed by name.
    const H5_index_t order = (order_flags & H5P_CRT_ORDER_TRACKED) ? H5_INDEX_CRT_ORDER : H5_INDEX_NAME;
    hsize_t next = 0;
    // Iteration starts at index 0 and passes this object through to _leaf_info.
    H5Literate(group.id(), order, H5_ITER_INC, &next, _leaf_info, this);
}

void OMXMatrix::closeFile()
{
    // Dataset and dataspace handles are released before the file handle. _file_name is kept, so
    // openFile(Access) can reopen the same file.
    _datasets.clear();
    _file_spaces.clear();
    _memory_spaces.clear();
    _file.close();
}

std::string OMXMatrix::getTableName(int position) const
{
    // Position 0 is in range and returns the empty slot; negative or too large positions also give
    // an empty name.
    if (position < 0 || static_cast<std::size_t>(position) >= _names.size())
        return std::string();
    return _names[static_cast<std::size_t>(position)];
}

std::vector<std::int64_t> OMXMatrix::getTableShape(const std::string& table)
{
    const hid_t space = cached_file_space(table);
    const int rank = H5Sget_simple_extent_ndims(space);
    // A negative rank gives an empty vector, and the check below then throws.
    std::vector<hsize_t> dims(rank > 0 ? static_cast<std::size_t>(rank) : 0);
    if (rank < 0 || H5Sget_simple_extent_dims(space, dims.data(), nullptr) < 0)
        THROW_EXCEPTION("OMX: Couldn't get the dimensions of table " << escape_for_message(table)
                                                                     << " in file " << ::quoted(_file_name));
    return std::vector<std::int64_t>(dims.begin(), dims.end());
}

// Example: "time" becomes "/data/time", while ROOT stays "/".
std::string OMXMatrix::_tName(const std::string& object) const
{
    return object == ROOT ? ROOT : "/data/" + object;
}

hid_t OMXMatrix::openDataset(const std::string& table)
{
    const hid_t id = H5Dopen2(_file.id(), ("/data/" + table).c_str(), H5P_DEFAULT);
    // TableNotFoundError never returns, so any id returned here is valid.
    if (id < 0)
        TableNotFoundError(table, _file_name, _table_index);
    return id;
}

// A name absent from _table_index is reported together with the list of tables instead of being
// passed to HDF5. The opened handle stays cached until closeFile or readTableNames.
hid_t OMXMatrix::cached_dataset(const std::string& table)
{
    const auto cached = _datasets.find(table);
    if (cached != _datasets.end())
        return cached->second.id();
    if (_table_index.count(table) == 0)
        TableNotFoundError(table, _file_name, _table_index);
    return _datasets.emplace(table, h5::Handle(openDataset(table))).first->second.id();
}

// The cached dataspace is shared by every call for the table; select replaces its selection each
// time with H5S_SELECT_SET.
hid_t OMXMatrix::cached_file_space(const std::string& table)
{
    const auto cached = _file_spaces.find(table);
    if (cached != _file_spaces.end())
        return cached->second.id();
    return _file_spaces.emplace(table, h5::Handle(H5Dget_space(cached_dataset(table)))).first->second.id();
}

hid_t OMXMatrix::memory_space(const std::vector<hsize_t>& shape)
{
    // operator[] inserts an invalid handle for a new shape, so each shape is created once and
    // reused. Example: rows of 500 columns all use the {1, 500} space.
    auto& space = _memory_spaces[shape];
    if (!space.valid())
        space = h5::Handle(H5Screate_simple(static_cast<int>(shape.size()), shape.data(), nullptr));
    return space.id();
}

// Calls cached_dataset first so read and writeRow can look the table up with _datasets.at. The
// output handles are set even when the index is out of range. Example: row 3 of a 500-column table
// selects offset {2, 0} and count {1, 500}; column 7 of 1200 rows selects offset {0, 6} and count
// {1200, 1}.
bool OMXMatrix::select(const std::string& table, int index, Direction direction, hid_t& file_space,
                       hid_t& memory)
{
    const std::int64_t extent = direction == Direction::Row ? _rows : _cols;
    const hsize_t rows = static_cast<hsize_t>(_rows);
    const hsize_t columns = static_cast<hsize_t>(_cols);
    const std::vector<hsize_t> count =
        direction == Direction::Row ? std::vector<hsize_t>{1, columns} : std::vector<hsize_t>{rows, 1};
    cached_dataset(table);
    memory = memory_space(count);
    file_space = cached_file_space(table);
    // Indexes count from 1 up to the row or column count of SHAPE.
    if (index < 1 || index > extent)
        return false;
    const hsize_t at = static_cast<hsize_t>(index - 1);
    const hsize_t offset[2] = {direction == Direction::Row ? at : 0, direction == Direction::Row ? 0 : at};
    return H5Sselect_hyperslab(file_space, H5S_SELECT_SET, offset, nullptr, count.data(), nullptr) >= 0;
}

// values must hold one float per column for a row, or one per row for a column.
void OMXMatrix::read(const std::string& table, int index, Direction direction, float* values)
{
    const char* const part = direction == Direction::Row ? ", subrow " : ", subcol ";
    hid_t file_space;
    hid_t memory;
    if (!select(table, index, direction, file_space, memory))
        THROW_EXCEPTION("OMX: Couldn't select DATA subregion for table "
                        << escape_for_message(table) << part << index << " in file " << ::quoted(_file_name));
    if (H5Dread(_datasets.at(table).id(), H5T_NATIVE_FLOAT, memory, file_space, H5P_DEFAULT, values) < 0)
        THROW_EXCEPTION("OMX: Couldn't read table " << escape_for_message(table) << part << index
                                                    << " in file " << ::quoted(_file_name));
}

void OMXMatrix::getRow(const std::string& table, int row, float* values)
{
    read(table, row, Direction::Row, values);
}

void OMXMatrix::getTable(const std::string& table, float* values)
{
    const auto shape = getTableShape(table);
    // H5S_ALL reads the whole dataset, so its dimensions must equal SHAPE for the buffer of rows x
    // columns floats to fit.
    if (shape.size() != 2 || shape[0] != _rows || shape[1] != _cols)
        THROW_EXCEPTION("OMX: table " << escape_for_message(table) << " does not have the SHAPE of file "
                                      << ::quoted(_file_name));
    if (H5Dread(cached_dataset(table), H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values) < 0)
        THROW_EXCEPTION("OMX: Couldn't read table " << escape_for_message(table) << " in file "
                                                    << ::quoted(_file_name));
}

void OMXMatrix::getCol(const std::string& table, int column, float* values)
{
    read(table, column, Direction::Column, values);
}

void OMXMatrix::writeRow(const std::string& table, int row, const float* values)
{
    hid_t file_space;
    hid_t memory;
    // A failed selection and a failed write raise the same error.
    if (!select(table, row, Direction::Row, file_space, memory) ||
        H5Dwrite(_datasets.at(table).id(), H5T_NATIVE_FLOAT, memory, file_space, H5P_DEFAULT, values) < 0)
        THROW_EXCEPTION("OMX: writing table " << escape_for_message(table) << ", row " << row << " in file "
                                              << ::quoted(_file_name));
}

void OMXMatrix::writeTable(const std::string& table, const std::vector<float>& table_values, unsigned threads)
{
    const auto shape = getTableShape(table);
    if (shape.size() != 2 || shape[0] != _rows || shape[1] != _cols)
        THROW_EXCEPTION("OMX: table " << escape_for_message(table) << " does not have the SHAPE of file "
                                      << ::quoted(_file_name));
    const auto rows = static_cast<std::size_t>(_rows);
    const auto columns = static_cast<std::size_t>(_cols);
    // Example: a 1200 x 1200 table needs exactly 1,440,000 values.
    if (table_values.size() != rows * columns)
        THROW_EXCEPTION("OMX: " << table_values.size() << " values for table " << escape_for_message(table)
                                << " of " << rows << " x " << columns << " in file " << ::quoted(_file_name));
    const float* values = table_values.data();
    const hid_t dataset = cached_dataset(table);
    const std::optional<int> level = row_deflate_level(dataset, columns);
    // Other layouts, and empty matrices that have no chunk to write, are handed whole to HDF5,
    // which applies the dataset's own filters.
    if (!level || rows == 0 || columns == 0)
    {
        if (H5Dwrite(dataset, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values) < 0)
            THROW_EXCEPTION("OMX: writing table " << escape_for_message(table) << " in file "
                                                  << ::quoted(_file_name));
        return;
    }

    // compress2 into a buffer of compressBound bytes, as the deflate filter does.
    const uLong row_bytes = static_cast<uLong>(columns * sizeof(float));
    // One buffer per row, so each worker writes only the entries of the rows in its own range.
    std::vector<std::vector<Bytef>> chunks(rows);
    for_each_range_in_parallel(rows, threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t r = begin; r < end; ++r)
        {
            // compressBound is the worst-case output size, so compress2 cannot run out of room;
            // size then holds the actual length and the buffer is cut to it.
            uLongf size = compressBound(row_bytes);
            chunks[r].resize(size);
            if (compress2(chunks[r].data(), &size, reinterpret_cast<const Bytef*>(values + r * columns), row_bytes,
                          *level) != Z_OK)
                THROW_EXCEPTION("OMX: compressing table " << escape_for_message(table) << " for file "
                                                          << ::quoted(_file_name));
            chunks[r].resize(size);
        }
    });
    // Chunks are stored one by one after all rows are compressed. Filter mask 0 marks deflate as
    // applied, so later reads decompress them; offset {r, 0} addresses the chunk of row r,
    // reported as row r + 1.
    for (std::size_t r = 0; r < rows; ++r)
    {
        const hsize_t offset[2] = {static_cast<hsize_t>(r), 0};
        if (H5Dwrite_chunk(dataset, H5P_DEFAULT, 0, offset, chunks[r].size(), chunks[r].data()) < 0)
            THROW_EXCEPTION("OMX: writing table " << escape_for_message(table) << ", row " << r + 1
                                                  << " in file " << ::quoted(_file_name));
    }
}

void OMXMatrix::writeMapping(const std::string& mapping_name, const std::vector<int>& values)
{
    // The mapping needs one zone number per row of SHAPE.
    if (static_cast<std::int64_t>(values.size()) != _rows)
        THROW_EXCEPTION("OMX: mapping dimension: " << values.size() << "   does not equal matrix dimension:"
                                                   << _rows << " in file " << ::quoted(_file_name));
    // createFile caches the mapping handle under its name; otherwise it is opened from "/lookup"
    // on first write.
    auto& mapping = _datasets[mapping_name];
    if (!mapping.valid())
        mapping = h5::Handle(H5Dopen2(_file.id(), ("/lookup/" + mapping_name).c_str(), H5P_DEFAULT));
    const hid_t memory = memory_space({values.size()});
    if (!mapping.valid() ||
        H5Dwrite(mapping.id(), H5T_NATIVE_INT, memory, H5S_ALL, H5P_DEFAULT, values.data()) < 0)
    {
        // The entry is dropped so an invalid handle is not kept for a later call.
        _datasets.erase(mapping_name);
        THROW_EXCEPTION("OMX: writing map " << escape_for_message(mapping_name) << " in file "
                                            << ::quoted(_file_name));
    }
}

std::vector<int> OMXMatrix::getMapping(const std::string& mapping_name)
{
    // The handle is opened for this read only and not cached.
    h5::Handle mapping(H5Dopen2(_file.id(), ("/lookup/" + mapping_name).c_str(), H5P_DEFAULT));
    h5::Handle space(mapping.valid() ? H5Dget_space(mapping.id()) : H5I_INVALID_HID);
    const hssize_t length = space.valid() ? H5Sget_simple_extent_npoints(space.id()) : -1;
    std::vector<int> values(length > 0 ? static_cast<std::size_t>(length) : 0);
    // A missing mapping, or one that is not one-dimensional, throws; an empty one returns an empty
    // vector without reading.
    if (length < 0 || H5Sget_simple_extent_ndims(space.id()) != 1 ||
        (length > 0 &&
         H5Dread(mapping.id(), H5T_NATIVE_INT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) < 0))
        THROW_EXCEPTION("OMX: Couldn't read map " << escape_for_message(mapping_name) << " in file "
                                                  << ::quoted(_file_name));
    return values;
}

bool OMXMatrix::hasMapping(const std::string& mapping_name) const
{
    // The mapping path is tested only once the "/lookup" group is known to exist.
    return H5Lexists(_file.id(), "/lookup", H5P_DEFAULT) > 0 &&
           H5Lexists(_file.id(), ("/lookup/" + mapping_name).c_str(), H5P_DEFAULT) > 0;
}

void OMXMatrix::writeAttributeString(const std::string& attribute, const std::string& value,
                                     const std::string& object)
{
    // _tName sends ROOT to "/" and any other name to the table "/data/" + name.
    if (H5LTset_attribute_string(_file.id(), _tName(object).c_str(), attribute.c_str(), value.c_str()) < 0)
        THROW_EXCEPTION("OMX: Couldn't write attribute " << escape_for_message(attribute) << " of "
                                                         << _tName(object) << " in file "
                                                         << ::quoted(_file_name));
}

void OMXMatrix::writeAttributeInt(const std::string& attribute, const int* values, std::uint64_t count,
                                  const std::string& object)
{
    if (H5LTset_attribute_int(_file.id(), _tName(object).c_str(), attribute.c_str(), values, count) < 0)
        THROW_EXCEPTION("OMX: Couldn't write attribute " << escape_for_message(attribute) << " of "
                                                         << _tName(object) << " in file "
                                                         << ::quoted(_file_name));
}

void OMXMatrix::writeAttributeFloat(const std::string& attribute, const float* values, std::uint64_t count,
                                    const std::string& object)
{
    if (H5LTset_attribute_float(_file.id(), _tName(object).c_str(), attribute.c_str(), values, count) < 0)
        THROW_EXCEPTION("OMX: Couldn't write attribute " << escape_for_message(attribute) << " of "
                                                         << _tName(object) << " in file "
                                                         << ::quoted(_file_name));
}

void OMXMatrix::getAttributeInt(const std::string& attribute, int* values, const std::string& object)
{
    if (H5LTget_attribute_int(_file.id(), _tName(object).c_str(), attribute.c_str(), values) < 0)
        THROW_EXCEPTION("OMX: " << ::quoted(_file_name) << " doesn't have " << escape_for_message(attribute)
                                << " attribute");
}

void OMXMatrix::getAttributeFloat(const std::string& attribute, float* values, const std::string& object)
{
    if (H5LTget_attribute_float(_file.id(), _tName(object).c_str(), attribute.c_str(), values) < 0)
        THROW_EXCEPTION("OMX: " << ::quoted(_file_name) << " doesn't have " << escape_for_message(attribute)
                                << " attribute");
}

// Sizes the result from the attribute's stored point count, with HDF5 converting to the requested
// type. A missing attribute throws; one with zero points returns an empty vector without reading.
template <typename T>
std::vector<T> OMXMatrix::attribute_values(const std::string& attribute, const std::string& object, hid_t type)
{
    h5::Handle stored(
        H5Aopen_by_name(_file.id(), _tName(object).c_str(), attribute.c_str(), H5P_DEFAULT, H5P_DEFAULT));
    h5::Handle space(stored.valid() ? H5Aget_space(stored.id()) : H5I_INVALID_HID);
    const hssize_t count = space.valid() ? H5Sget_simple_extent_npoints(space.id()) : -1;
    std::vector<T> values(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (count < 0 || (count > 0 && H5Aread(stored.id(), type, values.data()) < 0))
        THROW_EXCEPTION("OMX: " << ::quoted(_file_name) << " doesn't have " << escape_for_message(attribute)
                                << " attribute");
    return values;
}

std::vector<int> OMXMatrix::getAttributeInts(const std::string& attribute, const std::string& object)
{
    return attribute_values<int>(attribute, object, H5T_NATIVE_INT);
}

std::vector<float> OMXMatrix::getAttributeFloats(const std::string& attribute, const std::string& object)
{
    return attribute_values<float>(attribute, object, H5T_NATIVE_FLOAT);
}

std::string OMXMatrix::getAttributeString(const std::string& attribute, const std::string& object)
{
    h5::Handle stored(
        H5Aopen_by_name(_file.id(), _tName(object).c_str(), attribute.c_str(), H5P_DEFAULT, H5P_DEFAULT));
    // A failed string read and a missing attribute raise the same error.
    try
    {
        if (stored.valid())
            return h5::read_string_attribute(stored.id(), attribute);
    }
    catch (const h5::Exception&)
    {
    }
    THROW_EXCEPTION("OMX: " << ::quoted(_file_name) << " doesn't have " << escape_for_message(attribute)
                            << " attribute");
}

void OMXMatrix::pushMetadata(float skim_averaging_factor)
{
    const std::time_t now = std::time(nullptr);
    char run_time[64] = {};
    // ctime_r writes a fixed-form time ending in a newline, which is stored as part of the
    // attribute.
    ctime_r(&now, run_time);
    writeAttributeString("VELMORA GIT_COMMIT_HASH", VELMORA_GIT_COMMIT, ROOT);
    writeAttributeString("VELMORA GIT_BRANCH", VELMORA_GIT_BRANCH, ROOT);
    writeAttributeString("VELMORA BUILD_TYPE_STR", VELMORA_BUILD_TYPE, ROOT);
    // __DATE__ and __TIME__ are when this file was compiled, not when the run took place.
    writeAttributeString("VELMORA BUILD_TIME", build_time_utc(__DATE__, __TIME__), ROOT);
    writeAttributeString("VELMORA DEPS_HASH", "unknown", ROOT);
    writeAttributeString("VELMORA Run Date & Time", run_time, ROOT);
    writeAttributeFloat("skim_averaging_factor", &skim_averaging_factor, 1, ROOT);
    writeAttributeString("Original Path", _file_name, ROOT);
}

bool OMXMatrix::isOMX(const char* file_path)
{
    h5::initialize_library();
    // Files that are not HDF5, or that cannot be opened, give false.
    if (H5Fis_hdf5(file_path) <= 0)
        return false;
    h5::Handle file(H5Fopen(file_path, H5F_ACC_RDONLY, H5P_DEFAULT));
    if (!file.valid())
        return false;
    if (H5Aexists_by_name(file.id(), "/", "OMX_VERSION", H5P_DEFAULT) > 0)
        return true;
    // An HDF5 file whose root lacks OMX_VERSION throws rather than returning false.
    THROW_EXCEPTION("OMX: " << ::quoted(file_path) << " is HDF5, but is not a valid OMX file.");
}

void OMXMatrix::TableNotFoundError(const std::string& table, const std::string& file_name,
                                   const std::map<std::string, int>& table_index)
{
    Velmora_Logging_Interface::errorStream() << "Trying to open table " << escape_for_message(table)
                                             << " that does not exist in OMX file " << ::quoted(file_name);
    Velmora_Logging_Interface::errorStream() << "Available tables:";
    // The tables are logged in name order, the order of the map, each with its position. Example:
    // "time" at 1 and "distance" at 2 are listed with "distance" first.
    for (const auto& [name, position] : table_index)
        Velmora_Logging_Interface::errorStream() << "Table " << position << ": " << escape_for_message(name);
    THROW_EXCEPTION("Exiting VELMORA");
}
} // namespace velmora
