#pragma once
// Compressed HDF5 tables and scalar attributes on the HDF5 C library, behind small RAII handles.
//
// The installed HDF5 library is built without thread safety: every HDF5 call of the process must run on one
// thread at a time. Writers that run on worker threads hold the run's HDF5 lock (`Lock_Guard`) while they
// have a file open; start-up readers run on the main thread before the workers do.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <hdf5.h>

namespace velmora::h5
{
// A failed HDF5 call: what was attempted, followed by the library's own reason in parentheses.
class Exception : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Checks that the linked library is the one the program was compiled against, keeps the library from installing
// its exit handler (every object is closed by its owner) and turns off the library's own printing of error
// stacks (their reasons go into `Exception` texts instead). Idempotent; a program calls it before any other HDF5
// call, since the library installs the handler when it starts.
void initialize_library();

// Throws `Exception` with `what` and the innermost reason on the HDF5 error stack, then clears the stack.
[[noreturn]] void fail(const std::string& what);

// The value of a string attribute, stored with fixed or variable length.
std::string read_string_attribute(hid_t attribute, const std::string& name);

// Owns one HDF5 identifier of any kind and closes it with the matching close call.
class Handle
{
public:
    Handle() = default;
    explicit Handle(hid_t id) : _id(id) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : _id(other._id) { other._id = H5I_INVALID_HID; }
    Handle& operator=(Handle&& other) noexcept;
    ~Handle() { close_quietly(); }

    hid_t id() const { return _id; }
    bool valid() const { return _id >= 0; }
    // Closes now and reports a failure of the close; the handle is empty afterwards either way.
    bool close();

private:
    void close_quietly() noexcept { close(); }
    hid_t _id = H5I_INVALID_HID;
};

enum class Open_Mode
{
    Read_Only,
    Read_Write,           // the file must exist
    Read_Write_Or_Create, // created when absent, contents kept otherwise
    Truncate              // created, replacing any file of that name
};

// An open HDF5 file. `close` reports a failed close (the last write-back of cached data); the destructor
// closes a file that is still open and ignores the result.
class File
{
public:
    File(const std::filesystem::path& name, Open_Mode mode);

    const std::string& getName() const { return _name; }
    hid_t id() const { return _handle.id(); }
    bool is_open() const { return _handle.valid(); }
    // True when every link of the slash-separated path resolves, from the root group.
    bool exist(const std::string& path) const;
    void close();

private:
    std::string _name;
    Handle _handle;
};

// Scoped hold of a spin lock word (0 free, 1 held): acquired by exchanging 1 until 0 comes back, released by
// exchanging 0 when the guard leaves its scope, on every path. Declare it before the `File` it protects, so
// that the file is closed before the lock is released.
class Lock_Guard
{
public:
    explicit Lock_Guard(std::atomic<unsigned int>& word);
    ~Lock_Guard() { _word.exchange(0, std::memory_order_release); }
    Lock_Guard(const Lock_Guard&) = delete;
    Lock_Guard& operator=(const Lock_Guard&) = delete;

private:
    std::atomic<unsigned int>& _word;
};
} // namespace velmora::h5

namespace velmora::HDF5_Read_Write
{
using h5::File;

// Hours between two writes of path records; printed in the large-write message only.
extern float write_interval;

// Creates the group and its missing parents; a name that already exists is a runtime error.
void Create_Group(File& file, const std::string& group_name);

// Fixed rows x columns int table chunked as one block, written whole from `data` (row-major).
void Create_Matrix(File& file, const std::string& group_name, const std::string& table_name, const int* data,
                   std::uint64_t rows, std::uint64_t columns, int deflate_level);

// Row-written float table (rows x columns, unlimited maximum, one row per chunk) holding `row` in row 0.
void Create_Matrix(File& file, const std::string& group_name, const std::string& table_name,
                   const std::vector<float>& row, std::uint64_t rows, std::uint64_t columns,
                   int deflate_level);

// Writes `row` at `row_index` of an existing table; the table does not grow.
void Append_Matrix(File& file, const std::string& group_name, const std::string& table_name,
                   const std::vector<float>& row, std::uint64_t row_index);

// Writes one row, creating the table on the first call (which always lands in row 0).
void Write_Matrix(File& file, const std::string& group_name, const std::string& table_name,
                  const std::vector<float>& row, std::uint64_t row_index, std::uint64_t rows,
                  std::uint64_t columns, int deflate_level);

// One-row arrays (float, int): 1 x max(reserved_length, n), extendible in columns.
template <typename T>
void Create_Array(File& file, const std::string& group_name, const std::string& table_name,
                  const std::vector<T>& values, std::uint64_t reserved_length, int deflate_level);
template <typename T>
void Append_Array(File& file, const std::string& group_name, const std::string& table_name,
                  const std::vector<T>& values, std::uint64_t offset);
template <typename T>
void Write_Array(File& file, const std::string& group_name, const std::string& table_name,
                 const std::vector<T>& values, std::uint64_t offset, std::uint64_t reserved_length);

// The whole two-dimensional table (int, float) as a flat row-major vector.
template <typename T>
std::vector<T> Read_Matrix_Into_Array(File& file, const std::string& group_name,
                                      const std::string& table_name);

// Scalar attributes (int, unsigned int, unsigned long, float, std::string) of the group itself (empty table
// name) or of the table group/table_name. An existing attribute is not replaced: writing it again fails.
template <typename T>
void Read_Attribute(File& file, const std::string& group_name, const std::string& attribute_name, T& value,
                    const std::string& table_name);
template <typename T>
void Write_Attribute(File& file, const std::string& group_name, const std::string& attribute_name,
                     const T& value, const std::string& table_name);
} // namespace velmora::HDF5_Read_Write
