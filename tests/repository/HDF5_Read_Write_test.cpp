/*
 * Exercises the HDF5 helpers against a scratch file: row-by-row float matrices, fixed integer
 * matrices, growing one-row arrays, scalar attributes, errors for missing objects, group creation
 * and the lock guard. Each fixture test opens a fresh read-write file in its own scratch folder
 * and captures the log. It writes through the helpers, then checks the stored layout directly with
 * the HDF5 C API through layout_of, so the helper's own reader is not the only witness. Error text
 * comes from runtime_error_of, which gives "no error" when the action does not throw.
 */
#include <functional>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/error_of.h"
#include "repository/HDF5_Read_Write.h"
#include "repository/HDF5_Test_Support.h"

namespace
{
using namespace velmora::HDF5_Read_Write;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using velmora::h5::File;
using velmora::h5::Handle;
using velmora::h5::Open_Mode;

// Layout facts of one dataset, read with the C API independently of the helper.
struct Layout
{
    // Each vector is resized to the dataset's rank by layout_of; max_dims holds H5S_UNLIMITED for
    // a dimension that can be extended.
    std::vector<hsize_t> dims, max_dims, chunk;
    bool deflate = false;
    unsigned deflate_level = 0;
    H5T_class_t element_class = H5T_NO_CLASS;
    std::size_t element_size = 0;
};

// Opens the dataset named by its full path and reads its extent, chunk shape, deflate filter and
// element type straight from the HDF5 objects.
Layout layout_of(const File& file, const std::string& path)
{
    Layout layout;
    Handle set(H5Dopen2(file.id(), path.c_str(), H5P_DEFAULT));
    Handle space(H5Dget_space(set.id()));
    const int rank = H5Sget_simple_extent_ndims(space.id());
    layout.dims.resize(rank);
    layout.max_dims.resize(rank);
    layout.chunk.resize(rank);
    H5Sget_simple_extent_dims(space.id(), layout.dims.data(), layout.max_dims.data());
    Handle creation(H5Dget_create_plist(set.id()));
    H5Pget_chunk(creation.id(), rank, layout.chunk.data());
    unsigned flags = 0;
    std::size_t count = 1;
    unsigned level = 0;
    // Deflate is found by asking for that filter by id, and a negative result leaves deflate
    // false; count 1 gives room for the single client value, which is the compression level.
    if (H5Pget_filter_by_id2(creation.id(), H5Z_FILTER_DEFLATE, &flags, &count, &level, 0, nullptr,
                             nullptr) >= 0)
    {
        layout.deflate = true;
        layout.deflate_level = level;
    }
    // Clears the default error stack so that a failed filter lookup does not stay on it during
    // later calls in the test.
    H5Eclear2(H5E_DEFAULT);
    Handle type(H5Dget_type(set.id()));
    layout.element_class = H5Tget_class(type.id());
    layout.element_size = H5Tget_size(type.id());
    return layout;
}

std::string runtime_error_of(const std::function<void()>& action)
{
    return velmora::test::error_text_of(action, "no error");
}

class HDF5ReadWrite : public ::testing::Test
{
protected:
    velmora::testing::Log_Capture log;
    velmora::testing::Scratch_Folder folder;
    std::string file_name = (folder / "result.h5").string();
    File file{file_name, Open_Mode::Read_Write_Or_Create};
};

TEST_F(HDF5ReadWrite, RowWrittenMatrixIsChunkedByRowCompressedAndUnlimited)
{
    // The first call creates the table and lands in row 0 whatever its index; later calls hit their row.
    Write_Matrix(file, "link_moe", "travel_time", {1, 2, 3}, 5, 6, 3, 4);
    // Writes to row 5, the second call's row index, so the table now holds both row 0 and row 5.
    Write_Matrix(file, "link_moe", "travel_time", {4, 5, 6}, 5, 6, 3, 4);
    Write_Matrix(file, "link_moe", "travel_time", {7, 8, 9}, 2, 6, 3, 4);

    const Layout layout = layout_of(file, "link_moe/travel_time");
    EXPECT_THAT(layout.dims, ElementsAre(6, 3));
    EXPECT_THAT(layout.max_dims, ElementsAre(H5S_UNLIMITED, H5S_UNLIMITED));
    EXPECT_THAT(layout.chunk, ElementsAre(1, 3));
    EXPECT_TRUE(layout.deflate);
    EXPECT_EQ(layout.deflate_level, 4u);
    EXPECT_EQ(layout.element_class, H5T_FLOAT);
    EXPECT_EQ(layout.element_size, 4u);

    // Read back row-major as 6 rows of 3: row 0 from the first call, row 2 from the third, row 5
    // from the second, and rows 1, 3 and 4, never written, read as zeros.
    EXPECT_THAT(Read_Matrix_Into_Array<float>(file, "link_moe", "travel_time"),
                ElementsAreArray({1.f, 2.f, 3.f, 0.f, 0.f, 0.f, 7.f, 8.f, 9.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f,
                                  4.f, 5.f, 6.f}));

    // Read back by hyperslab: rows 2 and 5 only.
    Handle set(H5Dopen2(file.id(), "link_moe/travel_time", H5P_DEFAULT));
    Handle space(H5Dget_space(set.id()));
    // Start row 2 with a row stride of 3 and a count of 2 selects rows 2 and 5; all 3 columns are
    // taken with a stride of 1.
    const hsize_t start[2] = {2, 0}, stride[2] = {3, 1}, count[2] = {2, 3};
    ASSERT_GE(H5Sselect_hyperslab(space.id(), H5S_SELECT_SET, start, stride, count, nullptr), 0);
    // The memory space is shaped 2 x 3 so it matches the six selected elements.
    Handle memory(H5Screate_simple(2, count, nullptr));
    std::vector<float> rows(6);
    ASSERT_GE(H5Dread(set.id(), H5T_NATIVE_FLOAT, memory.id(), space.id(), H5P_DEFAULT, rows.data()), 0);
    EXPECT_THAT(rows, ElementsAre(7, 8, 9, 4, 5, 6));
}

TEST_F(HDF5ReadWrite, RowWrittenMatrixErrors)
{
    Write_Matrix(file, "link_moe", "speed", {1, 2}, 0, 2, 2, 4);
    // The error context is the quoted file name, then group and table joined by colons, then the
    // HDF5 message on a new line.
    const std::string where = "\"" + file_name + "\":link_moe:speed\n HDF5 error: ";
    // The row count fixed at creation does not grow.
    EXPECT_THAT(runtime_error_of(
                    [&] {
                        Write_Matrix(file, "link_moe", "speed", {1, 2}, 2, 2, 2, 4);
                    }),
                HasSubstr("Failed to append matrix " + where));
    EXPECT_THAT(runtime_error_of(
                    [&] {
                        // Three values for a two-column row are refused before anything is
                        // written.
                        Write_Matrix(file, "link_moe", "other", {1, 2, 3}, 0, 2, 2, 4);
                    }),
                HasSubstr("H5IO is only set up to handle row-by-row matrix writing"));
    // A table with zero columns cannot be created.
    EXPECT_THAT(runtime_error_of([&] { Write_Matrix(file, "link_moe", "empty", {}, 0, 2, 0, 4); }),
                HasSubstr("Failed to create matrix \"" + file_name + "\":link_moe:empty\n HDF5 error: "));
    // Besides throwing, the failures are logged as RUNTIME_ERROR records, and the fixture's
    // capture shows them.
    EXPECT_THAT(log.text(), HasSubstr("RUNTIME_ERROR at libs/repository/HDF5_Read_Write:"));
}

TEST_F(HDF5ReadWrite, FixedIntMatrixIsOneChunkAndReadsBackRowByRow)
{
    const std::vector<int> values{0, 1, 2, 3, 10, 11, 12, 13, -20, 21, 22, 23};
    // A 3 x 4 integer table at deflate level 2 with fixed dimensions, stored as a single chunk the
    // size of the whole table.
    Create_Matrix(file, "paths", "path_timestep_7", values.data(), 3, 4, 2);
    const Layout layout = layout_of(file, "paths/path_timestep_7");
    EXPECT_THAT(layout.dims, ElementsAre(3, 4));
    EXPECT_THAT(layout.max_dims, ElementsAre(3, 4));
    EXPECT_THAT(layout.chunk, ElementsAre(3, 4));
    EXPECT_EQ(layout.deflate_level, 2u);
    EXPECT_EQ(layout.element_class, H5T_INTEGER);
    EXPECT_EQ(Read_Matrix_Into_Array<int>(file, "paths", "path_timestep_7"), values);
    // The int table is converted on reading as float; element 8 is row 2, column 0, which holds
    // -20.
    EXPECT_EQ(Read_Matrix_Into_Array<float>(file, "paths", "path_timestep_7")[8], -20.f);

    // A chunk dimension of zero is refused before anything is created.
    EXPECT_THROW(Create_Matrix(file, "paths", "none", values.data(), 0, 4, 2), velmora::h5::Exception);
    // The refused call leaves no dataset behind.
    EXPECT_FALSE(file.exist("paths/none"));
}

TEST_F(HDF5ReadWrite, OneRowArraysGrowAndKeepTheirLength)
{
    // Writing at offset 0 creates a 1 x 4 table whose column count can grow.
    Write_Array<int>(file, "link_moe", "ids", {5, 6, 7, 8}, 0, 0);
    EXPECT_THAT(layout_of(file, "link_moe/ids").max_dims, ElementsAre(1, H5S_UNLIMITED));
    // A shorter write overwrites only the first two elements, so the length stays 4: {1, 2, 7, 8}.
    Write_Array<int>(file, "link_moe", "ids", {1, 2}, 0, 0);
    EXPECT_THAT(Read_Matrix_Into_Array<int>(file, "link_moe", "ids"), ElementsAre(1, 2, 7, 8));
    // Offset 5 lies past the end, so the table grows to 7 and the gap at index 4 reads as 0.
    Write_Array<int>(file, "link_moe", "ids", {9, 9}, 5, 0);
    EXPECT_THAT(Read_Matrix_Into_Array<int>(file, "link_moe", "ids"), ElementsAre(1, 2, 7, 8, 0, 9, 9));

    // Reserves 10 elements in chunks of 4 and fills only the first four; the other six read as
    // zeros.
    Create_Array<float>(file, "turn_moe", "reserved", {1.5f, 2.5f, 3.5f, 4.5f}, 10, 4);
    EXPECT_THAT(Read_Matrix_Into_Array<float>(file, "turn_moe", "reserved"),
                ElementsAre(1.5f, 2.5f, 3.5f, 4.5f, 0, 0, 0, 0, 0, 0));
    EXPECT_THAT(layout_of(file, "turn_moe/reserved").chunk, ElementsAre(1, 4));

    EXPECT_THAT(runtime_error_of([&] { Write_Array<float>(file, "turn_moe", "empty", {}, 0, 0); }),
                HasSubstr("Failed to create array \"" + file_name + "\":turn_moe:empty\n HDF5 error: "));
}

TEST_F(HDF5ReadWrite, ScalarAttributesRoundTripOnGroupsAndTables)
{
    // Creates link_moe/ids so attributes can attach to it; an empty last argument attaches the
    // attribute to the group instead.
    Write_Array<int>(file, "link_moe", "ids", {1}, 0, 0);
    Write_Attribute(file, "link_moe", "interval_count", 24, "");
    Write_Attribute(file, "link_moe", "links", 7u, "ids");
    // 5000000000 lies outside the 32-bit range, so this round trip shows the value is not
    // truncated.
    Write_Attribute(file, "link_moe", "bytes", 5000000000ul, "ids");
    Write_Attribute(file, "link_moe", "lc_step_duration", 0.6f, "ids");
    // The micro sign is a multibyte UTF-8 character, so the string must come back byte for byte.
    Write_Attribute(file, "link_moe", "units", std::string("seconds \u00b5"), "ids");

    int count = 0;
    unsigned links = 0;
    unsigned long bytes = 0;
    float step = 0;
    std::string units;
    Read_Attribute(file, "link_moe", "interval_count", count, "");
    Read_Attribute(file, "link_moe", "links", links, "ids");
    Read_Attribute(file, "link_moe", "bytes", bytes, "ids");
    Read_Attribute(file, "link_moe", "lc_step_duration", step, "ids");
    Read_Attribute(file, "link_moe", "units", units, "ids");
    EXPECT_EQ(count, 24);
    EXPECT_EQ(links, 7u);
    EXPECT_EQ(bytes, 5000000000ul);
    EXPECT_EQ(step, 0.6f);
    EXPECT_EQ(units, "seconds \u00b5");

    // Stored as scalars of the documented types.
    Handle attribute(H5Aopen_by_name(file.id(), "link_moe/ids", "units", H5P_DEFAULT, H5P_DEFAULT));
    Handle type(H5Aget_type(attribute.id()));
    Handle space(H5Aget_space(attribute.id()));
    EXPECT_EQ(H5Sget_simple_extent_type(space.id()), H5S_SCALAR);
    EXPECT_GT(H5Tis_variable_str(type.id()), 0);
    EXPECT_EQ(H5Tget_cset(type.id()), H5T_CSET_UTF8);

    // Writing an attribute that already exists fails; a find result of 0 means the message begins
    // with this text, which shows the value printed as 1.5.
    EXPECT_EQ(
        runtime_error_of([&] { Write_Attribute(file, "link_moe", "lc_step_duration", 1.5f, "ids"); })
            .find("An exception occurred, check your logs: Failed to write attribute 'lc_step_duration', "
                  "value '1.5', to \"" +
                  file_name + "\":link_moe:ids\n HDF5 error: Unable to create the attribute"),
        0u);
}

TEST_F(HDF5ReadWrite, MissingFilesGroupsTablesAndAttributes)
{
    const std::string missing = (folder / "missing.h5").string();
    // Opening a file that does not exist, read-only, throws instead of creating it.
    EXPECT_THAT(runtime_error_of([&] { File absent(missing, Open_Mode::Read_Only); }),
                StartsWith("Unable to open file \"" + missing + "\" ("));
    int value = 0;
    EXPECT_THAT(runtime_error_of([&] { Read_Attribute(file, "link_moe", "interval_count", value, ""); }),
                StartsWith("Unable to open the group \"link_moe\""));
    // After this the group exists, so the next checks reach the missing dataset and the missing
    // attribute.
    Create_Group(file, "link_moe");
    EXPECT_THAT(runtime_error_of([&] { Read_Matrix_Into_Array<float>(file, "link_moe", "travel_time"); }),
                StartsWith("Unable to open the dataset \"link_moe/travel_time\""));
    EXPECT_THAT(runtime_error_of([&] { Read_Attribute(file, "link_moe", "interval_count", value, ""); }),
                StartsWith("Unable to open the attribute \"interval_count\""));
    EXPECT_THAT(runtime_error_of([&] { Create_Group(file, "link_moe"); }),
                HasSubstr("Group link_moe already exists in \"" + file_name + "\""));

    // Only two-dimensional tables read as matrices.
    const hsize_t length = 3;
    // A one-dimensional dataset of 3 ints is made directly with the C API, since the helpers write
    // only two-dimensional tables.
    Handle space(H5Screate_simple(1, &length, nullptr));
    Handle line(H5Dcreate2(file.id(), "link_moe/line", H5T_NATIVE_INT, space.id(), H5P_DEFAULT, H5P_DEFAULT,
                           H5P_DEFAULT));
    EXPECT_THAT(runtime_error_of([&] { Read_Matrix_Into_Array<int>(file, "link_moe", "line"); }),
                HasSubstr("H5IO::Read_Matrix should only be used on XxY H5 tables"));
}

TEST_F(HDF5ReadWrite, GroupsAreCreatedWithTheirParentsAndFilesReopenReadOnly)
{
    Create_Group(file, "a/b/c");
    EXPECT_TRUE(file.exist("a/b"));
    EXPECT_TRUE(file.exist("/a/b/c"));
    EXPECT_FALSE(file.exist("a/c"));
    // The writable handle is closed before the file is made read-only on disk.
    file.close();
    EXPECT_FALSE(file.is_open());

    // With only read permission, the file can still be opened read-only, but creating a group
    // through that handle throws.
    std::filesystem::permissions(file_name,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    File reader(file_name, Open_Mode::Read_Only);
    EXPECT_TRUE(reader.exist("a/b/c"));
    EXPECT_THROW(Create_Group(reader, "d"), velmora::h5::Exception);
}

// While a guard is held the word reads 1; it returns to 0 when the scope ends, including by
// exception.
TEST(HDF5LockGuard, ReleasesOnEveryPath)
{
    std::atomic<unsigned int> word{0};
    EXPECT_THROW(
        {
            velmora::h5::Lock_Guard guard(word);
            EXPECT_EQ(word.load(), 1u);
            throw std::runtime_error("write failed");
        },
        std::runtime_error);
    EXPECT_EQ(word.load(), 0u);

    // A second holder waits for the first to leave.
    int shared = 0;
    // Each thread adds 10000 under the guard; the total is 20000 only if no two increments
    // overlap.
    auto count = [&]
    {
        for (int i = 0; i < 10000; ++i)
        {
            velmora::h5::Lock_Guard guard(word);
            ++shared;
        }
    };
    std::thread other(count);
    count();
    other.join();
    EXPECT_EQ(shared, 20000);
}
} // namespace
