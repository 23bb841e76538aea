/*
 * Wraps the HDF5 C library for the rest of the program: one-time library setup, error reporting
 * that folds the library's innermost reason into an `Exception`, and RAII ownership of identifiers
 * through `Handle` and `File`. On top of these, `HDF5_Read_Write` creates and fills compressed,
 * chunked two-dimensional tables and one-row arrays, reads tables back as flat vectors and reads
 * or writes scalar attributes. Every HDF5 failure goes through `fail`, which also clears the error
 * stack. The `Write_*` functions wrap such failures in a second message naming the file, group and
 * table. `initialize_library` has to run before any other HDF5 call, and `File`'s constructor
 * makes that call.
 */
#include "repository/HDF5_Read_Write.h"

#include <mutex>
#include <sstream>
#include <thread>
#include <type_traits>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"

namespace velmora::h5
{
void initialize_library()
{
    // `call_once` lets several callers race into the first call; only one runs the setup, and the
    // others wait until it has finished.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       // Aborts with the library's own report when the headers and the library differ.
                       H5check();
                       // No exit handler of the library's own: the owners close every object they open, and a
                       // file whose close failed (a full disk) stays half-closed, which the handler's second close
                       // of it would crash on after main has returned.
                       H5dont_atexit();
                       // `H5dont_atexit` only takes effect before the library has started, which
                       // is why it comes before `H5open`.
                       H5open();
                       // A null function turns off the library's automatic printing of error
                       // stacks, leaving the stack to `fail` to read.
                       H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
                   });
}

namespace
{
// Walk callback for `fail`: upward walks visit the innermost entry first, so position 0 is the
// most specific description; entries without a description are skipped.
herr_t keep_innermost_reason(unsigned position, const H5E_error2_t* error, void* reason)
{
    if (position == 0 && error->desc)
        *static_cast<std::string*>(reason) = error->desc;
    // Returning 0 lets the walk go on over the remaining entries, which leave `reason` unchanged.
    return 0;
}

// A variable-length C string type with the given character set. The caller owns the copy through
// the returned `Handle`.
Handle string_type(H5T_cset_t character_set)
{
    Handle type(H5Tcopy(H5T_C_S1));
    H5Tset_size(type.id(), H5T_VARIABLE);
    H5Tset_cset(type.id(), character_set);
    return type;
}

} // namespace

std::string read_string_attribute(hid_t attribute, const std::string& name)
{
    Handle stored(H5Aget_type(attribute));
    if (H5Tget_class(stored.id()) != H5T_STRING)
        fail("The attribute " + ::quoted(name) + " is not a string");
    // Variable-length strings are read as a `char*` that the library allocates; it is released
    // with `H5free_memory`, and a null pointer reads as an empty string.
    if (H5Tis_variable_str(stored.id()) > 0)
    {
        // The memory type takes the stored character set so that no character-set conversion is
        // requested.
        Handle memory = string_type(H5Tget_cset(stored.id()));
        char* text = nullptr;
        if (H5Aread(attribute, memory.id(), &text) < 0)
            fail("Unable to read the attribute " + ::quoted(name));
        std::string value = text ? text : "";
        H5free_memory(text);
        return value;
    }
    // Fixed-length strings are read into a buffer of the stored size and cut at the first NUL. For
    // example, size 8 holding "abc" plus five NULs gives "abc"; with no NUL, `find` returns npos
    // and the whole buffer is kept.
    std::string buffer(H5Tget_size(stored.id()), '\0');
    if (H5Aread(attribute, stored.id(), buffer.data()) < 0)
        fail("Unable to read the attribute " + ::quoted(name));
    return buffer.substr(0, buffer.find('\0'));
}

[[noreturn]] void fail(const std::string& what)
{
    std::string reason;
    H5Ewalk2(H5E_DEFAULT, H5E_WALK_UPWARD, keep_innermost_reason, &reason);
    // Clearing here keeps this failure's entries from showing up as the reason for a later,
    // unrelated failure.
    H5Eclear2(H5E_DEFAULT);
    throw Exception(reason.empty() ? what : what + " (" + reason + ")");
}

Handle& Handle::operator=(Handle&& other) noexcept
{
    // The self check keeps `close_quietly` from closing the identifier that is about to be kept.
    if (this != &other)
    {
        close_quietly();
        _id = other._id;
        other._id = H5I_INVALID_HID;
    }
    return *this;
}

bool Handle::close()
{
    // An empty handle (negative id) counts as closed successfully.
    if (_id < 0)
        return true;
    herr_t status;
    // Each kind of identifier has its own close call. Kinds not listed drop one reference through
    // `H5Idec_ref`.
    switch (H5Iget_type(_id))
    {
    case H5I_FILE:
        status = H5Fclose(_id);
        break;
    case H5I_GROUP:
        status = H5Gclose(_id);
        break;
    case H5I_DATATYPE:
        status = H5Tclose(_id);
        break;
    case H5I_DATASPACE:
        status = H5Sclose(_id);
        break;
    case H5I_DATASET:
        status = H5Dclose(_id);
        break;
    case H5I_ATTR:
        status = H5Aclose(_id);
        break;
    case H5I_GENPROP_LST:
        status = H5Pclose(_id);
        break;
    default:
        status = H5Idec_ref(_id);
        break;
    }
    // Reset even when the close failed, so the destructor does not try a second close of the same
    // id.
    _id = H5I_INVALID_HID;
    return status >= 0;
}

File::File(const std::filesystem::path& name, Open_Mode mode) : _name(name.string())
{
    // Setup runs before the first open, so the exit handler is disabled before the library starts.
    initialize_library();
    hid_t id = H5I_INVALID_HID;
    switch (mode)
    {
    case Open_Mode::Read_Only:
        id = H5Fopen(_name.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
        break;
    case Open_Mode::Read_Write:
        id = H5Fopen(_name.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
        break;
    case Open_Mode::Read_Write_Or_Create:
        id = std::filesystem::exists(name) ? H5Fopen(_name.c_str(), H5F_ACC_RDWR, H5P_DEFAULT)
                                           : H5Fcreate(_name.c_str(), H5F_ACC_EXCL, H5P_DEFAULT, H5P_DEFAULT);
        break;
    case Open_Mode::Truncate:
        id = H5Fcreate(_name.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        break;
    }
    // A failed open or create throws, so a constructed `File` always holds a valid id.
    if (id < 0)
        fail("Unable to open file " + ::quoted(_name));
    _handle = Handle(id);
}

bool File::exist(const std::string& path) const
{
    std::string prefix;
    std::istringstream parts(path);
    std::string part;
    bool any = false;
    // Each prefix is checked in turn because `H5Lexists` on a path with a missing intermediate
    // link reports an error instead of false. For example, "a/b/c" checks "/a", then "/a/b", then
    // "/a/b/c". Empty components from doubled or leading slashes are skipped.
    while (std::getline(parts, part, '/'))
    {
        if (part.empty())
            continue;
        prefix += "/" + part;
        if (H5Lexists(id(), prefix.c_str(), H5P_DEFAULT) <= 0)
        {
            // The failed lookup may leave entries on the error stack; they are cleared so a later
            // `fail` does not report them.
            H5Eclear2(H5E_DEFAULT);
            return false;
        }
        any = true;
    }
    // A path with no components, such as "" or "/", is reported as not existing.
    return any;
}

void File::close()
{
    // The handle is empty after this call whether or not the close succeeded.
    if (!_handle.close())
        fail("Unable to close file " + ::quoted(_name));
}

Lock_Guard::Lock_Guard(std::atomic<unsigned int>& word) : _word(word)
{
    // Acquire pairs with the release of the previous holder, so its HDF5 calls happen before ours.
    while (_word.exchange(1, std::memory_order_acquire) != 0)
        std::this_thread::yield();
}
} // namespace velmora::h5

namespace velmora::HDF5_Read_Write
{
using h5::fail;
using h5::Handle;
using h5::string_type;

// Only read by the large-write message.
float write_interval = 4.0f;

namespace
{
// Only these four types have a definition; any other `T` compiles but does not link.
template <typename T> hid_t native_type();
template <> hid_t native_type<int>()
{
    return H5T_NATIVE_INT;
}
template <> hid_t native_type<unsigned int>()
{
    return H5T_NATIVE_UINT;
}
template <> hid_t native_type<unsigned long>()
{
    return H5T_NATIVE_ULONG;
}
template <> hid_t native_type<float>()
{
    return H5T_NATIVE_FLOAT;
}

// 2^31 bytes, the "2GB" named in the warning.
constexpr double large_write_bytes = 2147483648.0;

std::string table_path(const std::string& group_name, const std::string& table_name)
{
    return group_name + "/" + table_name;
}

void report_large_write(const File& file, const std::string& group_name, const std::string& table_name,
                        double bytes)
{
    // Only a warning is logged; the write still goes ahead. For example, 600,000,000 floats are
    // 2.4e9 bytes, which is over the limit.
    if (bytes <= large_write_bytes)
        return;
    Velmora_Logging_Interface::errorStream()
        << "Attempting to write HDF5 table with more than 2GB of data to " << ::quoted(file.getName()) << ":"
        << group_name << ":" << table_name
        << ", consider changing trajectory_write_interval in the scenario (currently set to write once every "
        << write_interval << " hr"
        << ").";
}

// Creates a chunked, deflate-compressed dataset at `path` and creates any missing parent groups.
// Chunking is required both for the deflate filter and for unlimited maximum dimensions. `dims`,
// `max_dims` and `chunk` must all have the same rank.
Handle create_dataset(File& file, const std::string& path, hid_t type, const std::vector<hsize_t>& dims,
                      const std::vector<hsize_t>& max_dims, const std::vector<hsize_t>& chunk,
                      int deflate_level)
{
    const int rank = static_cast<int>(dims.size());
    Handle creation(H5Pcreate(H5P_DATASET_CREATE));
    if (H5Pset_chunk(creation.id(), rank, chunk.data()) < 0)
        fail("Failed to set chunk sizes");
    // Throws when the library was built without the deflate filter, as well as when the level is
    // rejected.
    if (H5Zfilter_avail(H5Z_FILTER_DEFLATE) <= 0 || H5Pset_deflate(creation.id(), deflate_level) < 0)
        fail("Error setting deflate property");
    Handle space(H5Screate_simple(rank, dims.data(), max_dims.data()));
    if (!space.valid())
        fail("Unable to create the dataspace of " + ::quoted(path));
    Handle link_creation(H5Pcreate(H5P_LINK_CREATE));
    H5Pset_create_intermediate_group(link_creation.id(), 1);
    Handle set(H5Dcreate2(file.id(), path.c_str(), type, space.id(), link_creation.id(), creation.id(),
                          H5P_DEFAULT));
    if (!set.valid())
        fail("Unable to create the dataset " + ::quoted(path));
    return set;
}

Handle open_dataset(File& file, const std::string& path)
{
    Handle set(H5Dopen2(file.id(), path.c_str(), H5P_DEFAULT));
    if (!set.valid())
        fail("Unable to open the dataset " + ::quoted(path));
    return set;
}

Handle open_group(File& file, const std::string& path)
{
    Handle group(H5Gopen2(file.id(), path.c_str(), H5P_DEFAULT));
    if (!group.valid())
        fail("Unable to open the group " + ::quoted(path));
    return group;
}

Handle open_target(File& file, const std::string& group_name, const std::string& table_name)
{
    // An empty table name selects the group itself; otherwise the dataset "group/table" is opened.
    return table_name.empty() ? open_group(file, group_name)
                              : open_dataset(file, table_path(group_name, table_name));
}

Handle file_space_of(const Handle& set)
{
    Handle space(H5Dget_space(set.id()));
    if (!space.valid())
        fail("Unable to get DataSpace out of DataSet");
    return space;
}

// Writes a block of `count` elements at `offset` of a two-dimensional dataset.
void write_block(const Handle& set, hid_t memory_type, const hsize_t offset[2], const hsize_t count[2],
                 const void* data)
{
    // The file space gets a hyperslab selection and the memory space is a plain `count` block, so
    // `data` must hold count[0] * count[1] elements.
    Handle file_space = file_space_of(set);
    if (H5Sselect_hyperslab(file_space.id(), H5S_SELECT_SET, offset, nullptr, count, nullptr) < 0)
        fail("Unable to select the hyperslab");
    Handle memory_space(H5Screate_simple(2, count, nullptr));
    if (H5Dwrite(set.id(), memory_type, memory_space.id(), file_space.id(), H5P_DEFAULT, data) < 0)
        fail("Error during HDF5 Write.");
}

std::vector<hsize_t> dims_of(const Handle& set)
{
    Handle space = file_space_of(set);
    const int rank = H5Sget_simple_extent_ndims(space.id());
    if (rank < 0)
        fail("Unable to get DataSpace out of DataSet");
    std::vector<hsize_t> dims(static_cast<std::size_t>(rank));
    // The rank came from the same dataspace, so the vector is exactly large enough.
    H5Sget_simple_extent_dims(space.id(), dims.data(), nullptr);
    return dims;
}

// Creates the attribute `name` on `object` and writes `value` to it. Creation fails if an
// attribute with that name already exists.
template <typename T> void write_scalar(hid_t object, const std::string& name, const T& value)
{
    Handle space(H5Screate(H5S_SCALAR));
    Handle text_type;
    hid_t type;
    const void* data;
    const char* text = nullptr;
    // A variable-length string is written from an array of `char*`, so `data` points at the `text`
    // pointer, not at the characters. `text_type` lives until the end of the function and is still
    // open when `H5Awrite` runs.
    if constexpr (std::is_same_v<T, std::string>)
    {
        text_type = string_type(H5T_CSET_UTF8);
        type = text_type.id();
        text = value.c_str();
        data = &text;
    }
    else
    {
        // Numbers are stored in their native memory type, with no conversion.
        type = native_type<T>();
        data = &value;
    }
    Handle attribute(H5Acreate2(object, name.c_str(), type, space.id(), H5P_DEFAULT, H5P_DEFAULT));
    if (!attribute.valid())
        fail("Unable to create the attribute " + ::quoted(name));
    if (H5Awrite(attribute.id(), type, data) < 0)
        fail("Unable to write the attribute " + ::quoted(name));
}

} // namespace

void Create_Group(File& file, const std::string& group_name)
{
    if (file.exist(group_name))
        THROW_EXCEPTION("Group " << group_name << " already exists in " << ::quoted(file.getName()));
    Handle link_creation(H5Pcreate(H5P_LINK_CREATE));
    H5Pset_create_intermediate_group(link_creation.id(), 1);
    // The intermediate-group property lets a nested name such as "a/b" create "a" as well.
    Handle group(H5Gcreate2(file.id(), group_name.c_str(), link_creation.id(), H5P_DEFAULT, H5P_DEFAULT));
    if (!group.valid())
        fail("Unable to create the group " + ::quoted(group_name));
}

void Create_Matrix(File& file, const std::string& group_name, const std::string& table_name, const int* data,
                   std::uint64_t rows, std::uint64_t columns, int deflate_level)
{
    // The same extent is used for the size, the maximum and the chunk, so the table is fixed in
    // size and stored as a single compressed chunk.
    const std::vector<hsize_t> dims{rows, columns};
    Handle set = create_dataset(file, table_path(group_name, table_name), H5T_NATIVE_INT, dims, dims, dims,
                                deflate_level);
    if (H5Dwrite(set.id(), H5T_NATIVE_INT, H5S_ALL, H5S_ALL, H5P_DEFAULT, data) < 0)
        fail("Error during HDF5 Write.");
}

void Create_Matrix(File& file, const std::string& group_name, const std::string& table_name,
                   const std::vector<float>& row, std::uint64_t rows, std::uint64_t columns,
                   int deflate_level)
{
    // The table is written one row at a time, so the first row must fill all `columns`.
    if (columns != row.size())
        THROW_EXCEPTION("H5IO is only set up to handle row-by-row matrix writing");
    // Both maxima are unlimited and each chunk holds one row. Only row 0 is written here; the
    // other rows stay unwritten until `Append_Matrix` fills them.
    Handle set = create_dataset(file, table_path(group_name, table_name), H5T_NATIVE_FLOAT, {rows, columns},
                                {H5S_UNLIMITED, H5S_UNLIMITED}, {1, columns}, deflate_level);
    const hsize_t offset[2] = {0, 0};
    const hsize_t count[2] = {1, columns};
    write_block(set, H5T_NATIVE_FLOAT, offset, count, row.data());
}

void Append_Matrix(File& file, const std::string& group_name, const std::string& table_name,
                   const std::vector<float>& row, std::uint64_t row_index)
{
    // A `row_index` at or beyond the table's row count makes the hyperslab selection fail, which
    // `fail` turns into a throw.
    Handle set = open_dataset(file, table_path(group_name, table_name));
    const hsize_t offset[2] = {row_index, 0};
    const hsize_t count[2] = {1, row.size()};
    write_block(set, H5T_NATIVE_FLOAT, offset, count, row.data());
}

void Write_Matrix(File& file, const std::string& group_name, const std::string& table_name,
                  const std::vector<float>& row, std::uint64_t row_index, std::uint64_t rows,
                  std::uint64_t columns, int deflate_level)
{
    // Only the size of this one row is checked against the large-write limit.
    report_large_write(file, group_name, table_name, static_cast<double>(row.size()) * sizeof(float));
    // Whether the table exists decides the path: an existing table gets the row at `row_index`, a
    // missing one is created with this row at row 0.
    if (file.exist(table_path(group_name, table_name)))
    {
        try
        {
            Append_Matrix(file, group_name, table_name, row, row_index);
        }
        catch (const h5::Exception& e)
        {
            // The HDF5 reason is kept in the text, and the file, group and table names are added.
            THROW_EXCEPTION("Failed to append matrix " << ::quoted(file.getName()) << ":" << group_name << ":"
                                                       << table_name << "\n HDF5 error: " << e.what());
        }
        return;
    }
    try
    {
        Create_Matrix(file, group_name, table_name, row, rows, columns, deflate_level);
    }
    catch (const h5::Exception& e)
    {
        THROW_EXCEPTION("Failed to create matrix " << ::quoted(file.getName()) << ":" << group_name << ":"
                                                   << table_name << "\n HDF5 error: " << e.what());
    }
}

template <typename T>
void Create_Array(File& file, const std::string& group_name, const std::string& table_name,
                  const std::vector<T>& values, std::uint64_t reserved_length, int deflate_level)
{
    // For example, 3 values with `reserved_length` 10 give a 1 x 3 dataset with a chunk 3 wide. It
    // is written first and then extended to 1 x 10; columns 3 to 9 hold the dataset's fill value.
    // With no values the chunk width is 0, which `H5Pset_chunk` rejects.
    const hsize_t length = values.size();
    Handle set = create_dataset(file, table_path(group_name, table_name), native_type<T>(), {1, length},
                                {1, H5S_UNLIMITED}, {1, length}, deflate_level);
    const hsize_t offset[2] = {0, 0};
    const hsize_t count[2] = {1, length};
    write_block(set, native_type<T>(), offset, count, values.data());
    // The dataset is extended only after the values have been written into the initial 1 x n
    // extent.
    if (reserved_length > length)
    {
        const hsize_t extent[2] = {1, reserved_length};
        if (H5Dset_extent(set.id(), extent) < 0)
            fail("Unable to extend the dataset");
    }
}

template <typename T>
void Append_Array(File& file, const std::string& group_name, const std::string& table_name,
                  const std::vector<T>& values, std::uint64_t offset)
{
    Handle set = open_dataset(file, table_path(group_name, table_name));
    const std::vector<hsize_t> dims = dims_of(set);
    if (dims.size() != 2)
        fail("Unable to append to the one-row array " + ::quoted(table_path(group_name, table_name)));
    // The dataset grows to fit the block but never shrinks. For example, 1 x 10 with offset 8 and
    // 5 values is extended to 1 x 13 before the write.
    if (dims[1] < offset + values.size())
    {
        const hsize_t extent[2] = {1, offset + values.size()};
        if (H5Dset_extent(set.id(), extent) < 0)
            fail("Unable to extend the dataset");
    }
    const hsize_t start[2] = {0, offset};
    const hsize_t count[2] = {1, values.size()};
    write_block(set, native_type<T>(), start, count, values.data());
}

template <typename T>
void Write_Array(File& file, const std::string& group_name, const std::string& table_name,
                 const std::vector<T>& values, std::uint64_t offset, std::uint64_t reserved_length)
{
    // The size check covers only the values passed in this call.
    report_large_write(file, group_name, table_name, static_cast<double>(values.size()) * sizeof(T));
    if (file.exist(table_path(group_name, table_name)))
    {
        try
        {
            Append_Array(file, group_name, table_name, values, offset);
        }
        catch (const h5::Exception& e)
        {
            THROW_EXCEPTION("Failed to append array " << ::quoted(file.getName()) << ":" << group_name << ":"
                                                      << table_name << "\n HDF5 error: " << e.what());
        }
        return;
    }
    try
    {
        // The deflate level here is 4; the array write paths take no level argument.
        Create_Array(file, group_name, table_name, values, reserved_length, 4);
    }
    catch (const h5::Exception& e)
    {
        THROW_EXCEPTION("Failed to create array " << ::quoted(file.getName()) << ":" << group_name << ":"
                                                  << table_name << "\n HDF5 error: " << e.what());
    }
}

template <typename T>
std::vector<T> Read_Matrix_Into_Array(File& file, const std::string& group_name,
                                      const std::string& table_name)
{
    Handle set = open_dataset(file, table_path(group_name, table_name));
    const std::vector<hsize_t> dims = dims_of(set);
    if (dims.size() != 2)
        THROW_EXCEPTION("H5IO::Read_Matrix should only be used on XxY H5 tables");
    // The vector holds rows x columns elements in row-major order. An empty table skips the read
    // and returns an empty vector.
    std::vector<T> values(dims[0] * dims[1]);
    if (!values.empty() &&
        H5Dread(set.id(), native_type<T>(), H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) < 0)
        fail("Error during HDF5 Read.");
    return values;
}

template <typename T>
void Read_Attribute(File& file, const std::string& group_name, const std::string& attribute_name, T& value,
                    const std::string& table_name)
{
    // The attribute belongs to the group itself when `table_name` is empty, and to the table
    // otherwise.
    Handle object = open_target(file, group_name, table_name);
    Handle attribute(H5Aopen(object.id(), attribute_name.c_str(), H5P_DEFAULT));
    if (!attribute.valid())
        fail("Unable to open the attribute " + ::quoted(attribute_name));
    // Strings go through `read_string_attribute` so that both fixed and variable-length storage
    // can be read; numbers are read with conversion to `T`.
    if constexpr (std::is_same_v<T, std::string>)
        value = h5::read_string_attribute(attribute.id(), attribute_name);
    else if (H5Aread(attribute.id(), native_type<T>(), &value) < 0)
        fail("Unable to read the attribute " + ::quoted(attribute_name));
}

template <typename T>
void Write_Attribute(File& file, const std::string& group_name, const std::string& attribute_name,
                     const T& value, const std::string& table_name)
{
    try
    {
        Handle object = open_target(file, group_name, table_name);
        write_scalar(object.id(), attribute_name, value);
    }
    catch (const h5::Exception& e)
    {
        // The value is streamed into the message, so each instantiated `T` must support
        // `operator<<`.
        THROW_EXCEPTION("Failed to write attribute '" << attribute_name << "', value '" << value << "', to "
                                                      << ::quoted(file.getName()) << ":" << group_name << ":"
                                                      << table_name << "\n HDF5 error: " << e.what());
    }
}

// Explicit instantiations for the element types declared in the header; other types have no
// definitions in this file.
#define VELMORA_ARRAY_INSTANCES(T)                                                                           \
    template void Create_Array<T>(File&, const std::string&, const std::string&, const std::vector<T>&,      \
                                  std::uint64_t, int);                                                       \
    template void Append_Array<T>(File&, const std::string&, const std::string&, const std::vector<T>&,      \
                                  std::uint64_t);                                                            \
    template void Write_Array<T>(File&, const std::string&, const std::string&, const std::vector<T>&,       \
                                 std::uint64_t, std::uint64_t);                                              \
    template std::vector<T> Read_Matrix_Into_Array<T>(File&, const std::string&, const std::string&);
VELMORA_ARRAY_INSTANCES(int)
VELMORA_ARRAY_INSTANCES(float)
#undef VELMORA_ARRAY_INSTANCES

#define VELMORA_ATTRIBUTE_INSTANCES(T)                                                                       \
    template void Read_Attribute<T>(File&, const std::string&, const std::string&, T&, const std::string&);  \
    template void Write_Attribute<T>(File&, const std::string&, const std::string&, const T&,                \
                                     const std::string&);
VELMORA_ATTRIBUTE_INSTANCES(int)
VELMORA_ATTRIBUTE_INSTANCES(unsigned int)
VELMORA_ATTRIBUTE_INSTANCES(unsigned long)
VELMORA_ATTRIBUTE_INSTANCES(float)
VELMORA_ATTRIBUTE_INSTANCES(std::string)
#undef VELMORA_ATTRIBUTE_INSTANCES
} // namespace velmora::HDF5_Read_Write
