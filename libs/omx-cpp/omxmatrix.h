#pragma once
// Zone-to-zone matrices in Open Matrix (OMX) files: root attributes "OMX_VERSION" and "SHAPE", one
// rows x columns table per matrix in "/data", mapping vectors in "/lookup". Rows and columns count from 1.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "repository/HDF5_Read_Write.h"

namespace velmora
{
class OMXMatrix
{
public:
    // Object name of the root group for the attribute operations; any other name is a table of "/data".
    static const std::string ROOT;

    enum class Access
    {
        Read,      // skim inputs: the file may be read-only
        Read_Write // updating an existing file
    };

    OMXMatrix() = default;
    OMXMatrix(const OMXMatrix&) = delete;
    OMXMatrix& operator=(const OMXMatrix&) = delete;
    virtual ~OMXMatrix() = default;

    // Opens an existing file and reads its shape and table names.
    void openFile(const std::string& file_path, Access access = Access::Read);
    // Reopens the file last opened or created.
    void openFile(Access access = Access::Read);
    // Creates a file, replacing any of that name, with zero-filled float tables and one zero-filled int
    // mapping.
    void createFile(int table_count, int rows, int columns, const std::vector<std::string>& table_names,
                    const std::string& file_name, const std::string& mapping_name, int compression_level);
    void init_tables(const std::vector<std::string>& table_names, const std::string& mapping_name,
                     int compression_level);
    // Rebuilds the table list from "/data": creation order when the group tracks it, else name order.
    void readTableNames();
    void closeFile();

    std::int64_t getRows() const { return _rows; }
    std::int64_t getCols() const { return _cols; }
    int getTables() const { return _table_count; }
    // The dimensions of a table's dataset, which need not match SHAPE.
    std::vector<std::int64_t> getTableShape(const std::string& table);
    // The table at a position from 1; an empty name for any position that holds none.
    std::string getTableName(int position) const;

    void getRow(const std::string& table, int row, float* values);
    // The whole table, rows x columns of SHAPE in row-major order: one read in place of one per row.
    void getTable(const std::string& table, float* values);
    void getCol(const std::string& table, int column, float* values);
    void writeRow(const std::string& table, int row, const float* values);
    // The whole table, rows x columns of SHAPE in row-major order; values of another size are an error. A table
    // stored as one deflated float row per chunk (as createFile makes them) has its rows compressed on up to
    // `threads` threads, as the library's filter would, and stored chunk by chunk; any other table is written
    // in one call.
    void writeTable(const std::string& table, const std::vector<float>& values, unsigned threads = 1);
    void writeMapping(const std::string& mapping_name, const std::vector<int>& values);
    // The whole mapping vector "/lookup/" + name (zone numbers by row), converted to int.
    std::vector<int> getMapping(const std::string& mapping_name);
    bool hasMapping(const std::string& mapping_name) const;

    // Attributes of the root (`ROOT`) or of a table; writing replaces an attribute of the same name.
    void writeAttributeString(const std::string& attribute, const std::string& value,
                              const std::string& object);
    void writeAttributeInt(const std::string& attribute, const int* values, std::uint64_t count,
                           const std::string& object);
    void writeAttributeFloat(const std::string& attribute, const float* values, std::uint64_t count,
                             const std::string& object);
    // Reads every value of the attribute; the buffer must hold them all.
    void getAttributeInt(const std::string& attribute, int* values, const std::string& object);
    void getAttributeFloat(const std::string& attribute, float* values, const std::string& object);
    // Every value of the attribute, however many it holds.
    std::vector<int> getAttributeInts(const std::string& attribute, const std::string& object);
    std::vector<float> getAttributeFloats(const std::string& attribute, const std::string& object);
    std::string getAttributeString(const std::string& attribute, const std::string& object);

    // Run metadata attributes on the root.
    void pushMetadata(float skim_averaging_factor);

    // True for an HDF5 file whose root carries "OMX_VERSION"; false for anything that is not HDF5.
    static bool isOMX(const char* file_path);

private:
    enum class Direction
    {
        Row,
        Column
    };
    // Selects row or column `index` of the table; false when it lies outside the matrix.
    bool select(const std::string& table, int index, Direction direction, hid_t& file_space, hid_t& memory);
    void read(const std::string& table, int index, Direction direction, float* values);
    std::string _tName(const std::string& object) const;
    template <typename T>
    std::vector<T> attribute_values(const std::string& attribute, const std::string& object, hid_t type);
    hid_t openDataset(const std::string& table);
    hid_t cached_dataset(const std::string& table);
    hid_t cached_file_space(const std::string& table);
    hid_t memory_space(const std::vector<hsize_t>& shape);
    [[noreturn]] static void TableNotFoundError(const std::string& table, const std::string& file_name,
                                                const std::map<std::string, int>& table_index);
    static herr_t _leaf_info(hid_t group, const char* name, const H5L_info_t* info, void* matrix);

    std::string _file_name;
    h5::Handle _file;
    std::int64_t _rows = 0;
    std::int64_t _cols = 0;
    int _table_count = 0;
    Access _access = Access::Read;
    // Slot i holds the i-th table of "/data"; slot 0 stays empty.
    std::vector<std::string> _names{1};
    std::map<std::string, int> _table_index;
    std::map<std::string, h5::Handle> _datasets;
    std::map<std::string, h5::Handle> _file_spaces;
    // One memory dataspace per transfer shape (row, column, mapping).
    std::map<std::vector<hsize_t>, h5::Handle> _memory_spaces;
};
} // namespace velmora
