/*
 * Tests OMXMatrix, which reads and writes OMX skim matrices stored as HDF5 files, against files it
 * creates itself and files laid out by other tools. The helpers below open the same files directly
 * through HDF5 (attributes, group properties, raw chunks), so each test checks the on-disk layout
 * apart from the class under test. Each test follows the class's own call order: createFile or
 * openFile, then reads or writes by 1-based row, column or table index, then closeFile. The
 * fixture's log capture lets failure tests check the logged lines as well as the exception text.
 */
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <hdf5_hl.h>

#include "common/error_of.h"
#include "omx-cpp/omxmatrix.h"
#include "repository/HDF5_Test_Support.h"

namespace
{
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using velmora::OMXMatrix;
using velmora::h5::Handle;

// Gives "no error" when the action throws nothing, so a failure that never happens shows up as
// that text in the expectation's mismatch output.
std::string error_of(const std::function<void()>& action) { return velmora::test::error_text_of(action, "no error"); }

// Reads a string attribute of the object at the given path through the shared HDF5 helper,
// independently of OMXMatrix, so the test checks what actually reached the file.
std::string fixed_string_attribute(hid_t file, const char* object, const char* name)
{
    Handle attribute(H5Aopen_by_name(file, object, name, H5P_DEFAULT, H5P_DEFAULT));
    return velmora::h5::read_string_attribute(attribute.id(), name);
}

// An OMX file as another tool writes it: double tables in "/data" without creation order, fixed-length
// ASCII attributes, an unsigned zone lookup, a 2 x 3 (non-square) shape. Tables are created b, a, c.
void write_foreign_omx(const std::string& path)
{
    // H5F_ACC_TRUNC replaces any earlier file. The default group properties below track no link
    // creation order, so OMXMatrix has to list these tables by name.
    Handle file(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT));
    H5LTset_attribute_string(file.id(), "/", "OMX_VERSION", "0.2");
    // SHAPE is rows then columns: 2 rows by 3 columns, so rows and columns cannot be swapped
    // without a test noticing.
    const int shape[2] = {2, 3};
    H5LTset_attribute_int(file.id(), "/", "SHAPE", shape, 2);
    const int intervals = 2;
    const float updates[2] = {420.f, 960.f};
    H5LTset_attribute_int(file.id(), "/", "interval_count", &intervals, 1);
    H5LTset_attribute_float(file.id(), "/", "update_intervals", updates, 2);
    Handle(H5Gcreate2(file.id(), "/data", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    Handle(H5Gcreate2(file.id(), "/lookup", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    const hsize_t dims[2] = {2, 3};
    // Each table is stored row-major. For example, table a holds row 1 = 10, 20, 30 and row 2 =
    // 40, 50, 60, so its column 3 is 30, 60.
    const double values[3][6] = {{1, 2, 3, 4, 5, 6}, {10, 20, 30, 40, 50, 60}, {-1, -2, -3, -4, -5, -6}};
    const char* names[3] = {"b", "a", "c"};
    for (int t = 0; t < 3; ++t)
    {
        std::string table = std::string("/data/") + names[t];
        H5LTmake_dataset_double(file.id(), table.c_str(), 2, dims, values[t]);
        // Only the second table created, "a", gets mode "transit"; the others get "auto".
        H5LTset_attribute_string(file.id(), table.c_str(), "mode", t == 1 ? "transit" : "auto");
    }
    const hsize_t zones = 2;
    const unsigned lookup[2] = {4071, 4072};
    // The lookup is stored as native unsigned integers, while getMapping returns ints, so reading
    // it goes through a type conversion.
    H5LTmake_dataset(file.id(), "/lookup/NO", 1, &zones, H5T_NATIVE_UINT, lookup);
}

// Each test gets its own scratch folder for files and a log capture that the failure tests
// inspect.
class OMX : public ::testing::Test
{
protected:
    velmora::testing::Log_Capture log;
    velmora::testing::Scratch_Folder folder;
};

TEST_F(OMX, CreatedFileFollowsTheOpenMatrixLayout)
{
    const std::string path = (folder / "skims.omx").string();
    // A file already at the path must be overwritten by createFile, not appended to or rejected.
    std::ofstream(path) << "an older file of that name is replaced";
    {
        OMXMatrix matrix;
        // Two tables of 3 rows by 4 columns, a lookup named "zone_number" and compression level 4
        // (the same position carries the level in the chunk test below).
        matrix.createFile(2, 3, 4, {"time", "distance"}, path, "zone_number", 4);
        const float row[4] = {1.5f, 2.5f, 3.5f, 4.5f};
        // Row 2 is 1-based, so in the flat 3 x 4 table it fills positions 4 to 7. The rows never
        // written read back as zeros.
        matrix.writeRow("distance", 2, row);
        matrix.writeMapping("zone_number", {101, 102, 103});
        matrix.writeAttributeString("mode", "auto", "time");
        // A second write of the same attribute replaces the first, so "car" is what is read back
        // below.
        matrix.writeAttributeString("mode", "car", "time");
        const int intervals = 1;
        matrix.writeAttributeInt("interval_count", &intervals, 1, OMXMatrix::ROOT);
        ::testing::internal::CaptureStdout();
        // Besides writing the run metadata attributes checked below, pushMetadata prints a line
        // starting with "Date: " to stdout, which is captured here to keep it out of the test
        // output.
        matrix.pushMetadata(0.5f);
        EXPECT_THAT(::testing::internal::GetCapturedStdout(), ::testing::StartsWith("Date: "));
        matrix.closeFile();
    }
    EXPECT_TRUE(OMXMatrix::isOMX(path.c_str()));

    Handle file(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT));
    EXPECT_EQ(fixed_string_attribute(file.id(), "/", "OMX_VERSION"), "0.2");
    EXPECT_EQ(fixed_string_attribute(file.id(), "/", "OMX_CREATED_WITH"), "velmora omx-cpp");
    int shape[2] = {0, 0};
    ASSERT_GE(H5LTget_attribute_int(file.id(), "/", "SHAPE", shape), 0);
    // SHAPE holds rows, then columns, as 32-bit integers (the size is checked below).
    EXPECT_THAT(shape, ElementsAre(3, 4));
    H5T_class_t type_class;
    std::size_t type_size = 0;
    hsize_t shape_length = 0;
    H5LTget_attribute_info(file.id(), "/", "SHAPE", &shape_length, &type_class, &type_size);
    EXPECT_EQ(shape_length, 2u);
    EXPECT_EQ(type_class, H5T_INTEGER);
    EXPECT_EQ(type_size, 4u);

    // Files created here track link creation order in both groups, which is what lets tables keep
    // the order they were created in.
    for (const char* group : {"/data", "/lookup"})
    {
        Handle opened(H5Gopen2(file.id(), group, H5P_DEFAULT));
        Handle creation(H5Gget_create_plist(opened.id()));
        unsigned order = 0;
        H5Pget_link_creation_order(creation.id(), &order);
        EXPECT_TRUE(order & H5P_CRT_ORDER_TRACKED) << group;
    }
    Handle table(H5Dopen2(file.id(), "/data/time", H5P_DEFAULT));
    Handle creation(H5Dget_create_plist(table.id()));
    hsize_t chunk[2] = {0, 0};
    H5Pget_chunk(creation.id(), 2, chunk);
    // Each chunk is one full row (1 x columns), which is why row_chunks below can read a table row
    // by row as one chunk each.
    EXPECT_THAT(chunk, ElementsAre(1, 4));
    EXPECT_GE(H5Pget_filter_by_id2(creation.id(), H5Z_FILTER_DEFLATE, nullptr, nullptr, nullptr, 0, nullptr,
                                   nullptr),
              0);
    std::vector<float> distance(12, -1.f);
    H5LTread_dataset_float(file.id(), "/data/distance", distance.data());
    EXPECT_THAT(distance, ElementsAre(0, 0, 0, 0, 1.5f, 2.5f, 3.5f, 4.5f, 0, 0, 0, 0));
    std::vector<int> zones(3);
    H5LTread_dataset_int(file.id(), "/lookup/zone_number", zones.data());
    EXPECT_THAT(zones, ElementsAre(101, 102, 103));
    EXPECT_EQ(fixed_string_attribute(file.id(), "/data/time", "mode"), "car");
    EXPECT_EQ(fixed_string_attribute(file.id(), "/", "Original Path"), path);
    EXPECT_EQ(fixed_string_attribute(file.id(), "/", "VELMORA DEPS_HASH"), "unknown");
    // Only the length of the build time is fixed, since its value differs from build to build.
    EXPECT_EQ(fixed_string_attribute(file.id(), "/", "VELMORA BUILD_TIME").size(), 15u);
    EXPECT_EQ(fixed_string_attribute(file.id(), "/", "VELMORA Run Date & Time").back(), '\n');
    float factor = 0;
    H5LTget_attribute_float(file.id(), "/", "skim_averaging_factor", &factor);
    EXPECT_EQ(factor, 0.5f);
}

TEST_F(OMX, ForeignFileReadsRowsColumnsAttributesAndNamesInNameOrder)
{
    const std::string path = (folder / "foreign.omx").string();
    write_foreign_omx(path);
    OMXMatrix matrix;
    matrix.openFile(path);
    EXPECT_EQ(matrix.getRows(), 2);
    EXPECT_EQ(matrix.getCols(), 3);
    // Table names are 1-based: index 0 and the index past the last table both give an empty name.
    // Without tracked creation order the names come in name order a, b, c, not the creation order
    // b, a, c.
    ASSERT_EQ(matrix.getTables(), 3);
    EXPECT_EQ(matrix.getTableName(0), "");
    EXPECT_EQ(matrix.getTableName(1), "a");
    EXPECT_EQ(matrix.getTableName(3), "c");
    EXPECT_EQ(matrix.getTableName(4), "");

    // Rows and columns of a non-square matrix, interleaved: each transfer shape has its own buffer layout.
    float row[3];
    float column[2];
    // getRow b, row 2 reads the second stored row of b: 4, 5, 6.
    matrix.getRow("b", 2, row);
    EXPECT_THAT(row, ElementsAre(4, 5, 6));
    matrix.getCol("a", 3, column);
    EXPECT_THAT(column, ElementsAre(30, 60));
    matrix.getRow("c", 1, row);
    EXPECT_THAT(row, ElementsAre(-1, -2, -3));
    matrix.getCol("b", 1, column);
    EXPECT_THAT(column, ElementsAre(1, 4));

    // The interval count is read first and then sizes the buffer for the float array, which is how
    // a caller learns an attribute's length here.
    int intervals = 0;
    matrix.getAttributeInt("interval_count", &intervals, OMXMatrix::ROOT);
    ASSERT_EQ(intervals, 2);
    std::vector<float> updates(intervals);
    matrix.getAttributeFloat("update_intervals", updates.data(), OMXMatrix::ROOT);
    EXPECT_THAT(updates, ElementsAre(420.f, 960.f));
    EXPECT_EQ(matrix.getAttributeString("mode", "a"), "transit");
    EXPECT_THAT(matrix.getMapping("NO"), ElementsAre(4071, 4072));
    // A lookup name the file lacks throws, and the message names both the lookup and the file.
    EXPECT_EQ(error_of([&] { matrix.getMapping("TAZ"); }),
              "An exception occurred, check your logs: OMX: Couldn't read map TAZ in file \"" + path + "\"");
    matrix.closeFile();
}

TEST_F(OMX, TablesKeepCreationOrderWhenTheFileTracksIt)
{
    const std::string path = (folder / "ordered.omx").string();
    {
        OMXMatrix matrix;
        matrix.createFile(3, 2, 2, {"b", "a", "c"}, path, "zones", 1);
        matrix.closeFile();
    }
    OMXMatrix matrix;
    matrix.openFile(path);
    // The file was created by OMXMatrix and tracks creation order, so index 1 is "b", the first
    // table passed, not "a".
    EXPECT_EQ(matrix.getTableName(1), "b");
    EXPECT_EQ(matrix.getTableName(2), "a");
    EXPECT_EQ(matrix.getTableName(3), "c");
    matrix.closeFile();
}

// The file's table names are listed escaped: a line feed in one starts no log line.
TEST_F(OMX, MissingTableListsTheFileAndStops)
{
    const std::string path = (folder / "ordered.omx").string();
    const std::string forged = "2026-01-01 00:00:00,000 [ ERROR] forged";
    OMXMatrix matrix;
    // The fourth table name contains a line feed followed by text shaped like a log line.
    matrix.createFile(4, 2, 2, {"b", "a", "c", "d\n" + forged}, path, "zones", 1);
    matrix.closeFile();
    matrix.openFile(path);
    float row[2];
    EXPECT_EQ(error_of([&] { matrix.getRow("time", 1, row); }),
              "An exception occurred, check your logs: Exiting VELMORA");
    // Tables are listed in name order, each with its creation-order index (b was created first, so
    // "Table 1: b" follows "Table 2: a"). The line feed in the last name appears as a backslash
    // and an n.
    EXPECT_THAT(log.text(),
                HasSubstr("ERROR Trying to open table time that does not exist in OMX file \"" + path +
                          "\"\nERROR Available tables:\nERROR Table 2: a\nERROR Table 1: b\n"
                          "ERROR Table 3: c\nERROR Table 4: d\\n" + forged + "\n"));
    EXPECT_THAT(log.text(), Not(HasSubstr("\n" + forged)));
    // The log also records where the runtime error was raised, which is separate from the
    // exception text.
    EXPECT_THAT(log.text(), HasSubstr("RUNTIME_ERROR at libs/omx-cpp/omxmatrix:"));
    matrix.closeFile();
}

TEST_F(OMX, FailuresNameTheFileAndTheObject)
{
    const std::string path = (folder / "foreign.omx").string();
    write_foreign_omx(path);
    const std::string missing = (folder / "missing.omx").string();
    const std::string prefix = "An exception occurred, check your logs: ";
    OMXMatrix matrix;
    EXPECT_EQ(error_of([&] { matrix.openFile(missing); }),
              prefix + "OMX: Can't find or open file \"" + missing + "\"");

    matrix.openFile(path);
    float row[3];
    // Rows are 1-based, so row 0 and row 3 of a 2-row table both fall outside it. Column 4 of a
    // 3-column table does too.
    EXPECT_EQ(error_of([&] { matrix.getRow("a", 0, row); }),
              prefix + "OMX: Couldn't select DATA subregion for table a, subrow 0 in file \"" + path + "\"");
    EXPECT_EQ(error_of([&] { matrix.getRow("a", 3, row); }),
              prefix + "OMX: Couldn't select DATA subregion for table a, subrow 3 in file \"" + path + "\"");
    EXPECT_EQ(error_of([&] { matrix.getCol("a", 4, row); }),
              prefix + "OMX: Couldn't select DATA subregion for table a, subcol 4 in file \"" + path + "\"");
    int value = 0;
    EXPECT_EQ(error_of([&] { matrix.getAttributeInt("zones", &value, OMXMatrix::ROOT); }),
              prefix + "OMX: \"" + path + "\" doesn't have zones attribute");
    // The file has 2 rows, so a 3-value mapping is refused. The message's spacing is reproduced
    // exactly as OMXMatrix writes it.
    EXPECT_EQ(error_of(
                  [&] {
                      matrix.writeMapping("NO", {1, 2, 3});
                  }),
              prefix + "OMX: mapping dimension: 3   does not equal matrix dimension:2 in file \"" + path +
                  "\"");
    // Opened for reading: writes fail instead of changing a skim input.
    const float values[3] = {7, 8, 9};
    EXPECT_EQ(error_of([&] { matrix.writeRow("a", 1, values); }),
              prefix + "OMX: writing table a, row 1 in file \"" + path + "\"");
    matrix.closeFile();

    const std::string plain = (folder / "plain.h5").string();
    Handle(H5Fcreate(plain.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT));
    // An HDF5 file without SHAPE fails in openFile. isOMX throws for it, while a non-HDF5 file or
    // a missing path only returns false.
    EXPECT_EQ(error_of([&] { matrix.openFile(plain); }),
              prefix + "OMX: \"" + plain + "\" doesn't have SHAPE attribute");
    EXPECT_EQ(error_of([&] { OMXMatrix::isOMX(plain.c_str()); }),
              prefix + "OMX: \"" + plain + "\" is HDF5, but is not a valid OMX file.");
    const std::string text = (folder / "skims.txt").string();
    std::ofstream(text) << "not HDF5";
    EXPECT_FALSE(OMXMatrix::isOMX(text.c_str()));
    EXPECT_FALSE(OMXMatrix::isOMX(missing.c_str()));
}

TEST_F(OMX, OpenedForWritingUpdatesRowsAndMappings)
{
    const std::string path = (folder / "foreign.omx").string();
    write_foreign_omx(path);
    {
        OMXMatrix matrix;
        // Read_Write is the access that lets writes through. A 2-value mapping matches the 2 rows,
        // and the reopened file below shows all three writes were kept.
        matrix.openFile(path, OMXMatrix::Access::Read_Write);
        const float values[3] = {7, 8, 9};
        matrix.writeRow("a", 1, values);
        matrix.writeMapping("NO", {5, 6});
        matrix.writeAttributeString("metric", "time", "a");
        matrix.closeFile();
    }
    OMXMatrix matrix;
    matrix.openFile(path);
    EXPECT_THAT(matrix.getMapping("NO"), ElementsAre(5, 6));
    float row[3];
    matrix.getRow("a", 1, row);
    EXPECT_THAT(row, ElementsAre(7, 8, 9));
    EXPECT_EQ(matrix.getAttributeString("metric", "a"), "time");
    matrix.closeFile();
}

TEST_F(OMX, MoreThanFiveThousandTables)
{
    const std::string path = (folder / "many.omx").string();
    std::vector<std::string> names;
    // With 5003 names in name order, "t5003" would not be last ("t999" sorts after it), so index
    // 5003 giving "t5003" shows creation order is kept for this many tables.
    for (int t = 1; t <= 5003; ++t)
        names.push_back("t" + std::to_string(t));
    {
        OMXMatrix matrix;
        matrix.createFile(5003, 1, 1, names, path, "zones", 1);
        const float value = 42.f;
        matrix.writeRow("t5003", 1, &value);
        matrix.closeFile();
    }
    OMXMatrix matrix;
    matrix.openFile(path);
    EXPECT_EQ(matrix.getTables(), 5003);
    EXPECT_EQ(matrix.getTableName(5003), "t5003");
    float value = 0;
    matrix.getRow(matrix.getTableName(5003), 1, &value);
    EXPECT_EQ(value, 42.f);
    matrix.closeFile();
}

// A real transit skim exported by a planning package: 485 zones, double tables, read-only on disk.
TEST_F(OMX, ReadsThePublishedExampleFile)
{
    // The path is built from a compile-time data folder. The test fails early with that path if
    // the data is absent.
    const std::string path = VELMORA_SHARED_DATA "/omx/osplanning-example/example.omx";
    ASSERT_TRUE(std::filesystem::exists(path)) << "no data at " << path;
    ASSERT_TRUE(OMXMatrix::isOMX(path.c_str()));
    OMXMatrix matrix;
    matrix.openFile(path);
    EXPECT_EQ(matrix.getRows(), 485);
    EXPECT_EQ(matrix.getCols(), 485);
    ASSERT_EQ(matrix.getTables(), 8);
    EXPECT_EQ(matrix.getTableName(1), "FARE");
    EXPECT_EQ(matrix.getTableName(8), "TWT");

    std::vector<float> row(485);
    matrix.getRow("IVT", 2, row.data());
    EXPECT_NEAR(row[0], 29.6975f, 1e-3);
    EXPECT_EQ(row[1], 0.f);
    EXPECT_NEAR(row[2], 5.36321f, 1e-4);
    std::vector<float> column(485);
    matrix.getCol("IVT", 4, column.data());
    EXPECT_NEAR(column[0], 12.4008f, 1e-3);
    // Column 4, entry 2 and row 2, entry 4 are the same cell (row 2, column 4) read through the
    // two transfer shapes, so they must agree.
    EXPECT_NEAR(column[1], row[3], 1e-6);
    EXPECT_NEAR(column[2], 1.88409f, 1e-4);
    // Row 485 is the last row, which checks that 1-based indexing reaches the end of the table.
    matrix.getRow("TRANSFERS", 485, row.data());
    EXPECT_THAT(std::vector<float>(row.begin() + 480, row.end()), ElementsAre(1, 2, 1, 2, 0));

    int shape[2] = {0, 0};
    // SHAPE can also be read through the generic integer attribute call, at the root.
    matrix.getAttributeInt("SHAPE", shape, OMXMatrix::ROOT);
    EXPECT_THAT(shape, ElementsAre(485, 485));
    EXPECT_EQ(matrix.getAttributeString("NAME", "IVT"), "In-vehicle time Transit");
    const std::vector<int> zones = matrix.getMapping("NO");
    ASSERT_EQ(zones.size(), 485u);
    EXPECT_THAT(std::vector<int>(zones.begin(), zones.begin() + 5),
                ElementsAre(4071, 4072, 4073, 4074, 4075));
    matrix.closeFile();
}

// Raw bytes and filter mask of each row chunk of a table.
std::vector<std::pair<unsigned, std::vector<unsigned char>>> row_chunks(const std::string& path, const char* table,
                                                                        hsize_t rows)
{
    Handle file(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT));
    Handle set(H5Dopen2(file.id(), table, H5P_DEFAULT));
    std::vector<std::pair<unsigned, std::vector<unsigned char>>> chunks;
    for (hsize_t r = 0; r < rows; ++r)
    {
        const hsize_t offset[2] = {r, 0};
        hsize_t size = 0;
        EXPECT_GE(H5Dget_chunk_storage_size(set.id(), offset, &size), 0);
        std::vector<unsigned char> bytes(size);
        std::uint32_t mask = 0;
        EXPECT_GE(H5Dread_chunk(set.id(), H5P_DEFAULT, offset, &mask, bytes.data()), 0);
        chunks.emplace_back(mask, std::move(bytes));
    }
    return chunks;
}

TEST_F(OMX, AWholeTableIsStoredAsWritingItRowByRowStoresIt)
{
    constexpr int rows = 9;
    constexpr int columns = 40;
    std::vector<float> values(rows * columns);
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = k % 7 == 0 ? 3.4028235e38f : static_cast<float>((k * 2654435761u) % 100003) / 7.0f;
    // The third row is all zeros, giving one highly compressible chunk among the others.
    std::fill(values.begin() + 2 * columns, values.begin() + 3 * columns, 0.0f);

    struct Case
    {
        int level;
        unsigned threads;
    };
    // Compression levels 0 to 9 with 1 to 16 threads, including more threads than the 9 rows.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{1, 4}, Case{6, 3}, Case{9, 16}})
    {
        SCOPED_TRACE("level " + std::to_string(c.level) + ", threads " + std::to_string(c.threads));
        // Both paths are reused in every case; createFile replaces the previous case's files.
        const std::string by_rows = (folder / "rows.omx").string();
        const std::string whole = (folder / "whole.omx").string();
        {
            OMXMatrix matrix;
            matrix.createFile(1, rows, columns, {"t"}, by_rows, "zones", c.level);
            for (int r = 0; r < rows; ++r)
                matrix.writeRow("t", r + 1, values.data() + r * columns);
            matrix.closeFile();
            // The same object is reused after closeFile to create the second file.
            matrix.createFile(1, rows, columns, {"t"}, whole, "zones", c.level);
            matrix.writeTable("t", values, c.threads);
            matrix.closeFile();
        }
        // writeTable must produce byte-identical chunks with the same filter masks as writing row
        // by row, whatever the thread count.
        EXPECT_EQ(row_chunks(whole, "/data/t", rows), row_chunks(by_rows, "/data/t", rows));
        OMXMatrix matrix;
        matrix.openFile(whole);
        std::vector<float> read(values.size());
        matrix.getTable("t", read.data());
        EXPECT_EQ(read, values);
        matrix.closeFile();
    }
}

TEST_F(OMX, AWholeTableOfAnotherLayoutIsWrittenInOneCallAndAWrongSizeIsRefused)
{
    const std::string path = (folder / "foreign.omx").string();
    write_foreign_omx(path);
    const std::string prefix = "An exception occurred, check your logs: ";
    {
        OMXMatrix matrix;
        matrix.openFile(path, OMXMatrix::Access::Read_Write);
        // The foreign file stores doubles in tables of 2 x 3. Six floats fill table a in one call.
        matrix.writeTable("a", {1, 2, 3, 4, 5, 6.5f}, 4);
        // Five values do not make 2 x 3, so this write is refused, and table b keeps its original
        // 1 to 6, as the read below confirms.
        EXPECT_EQ(error_of([&] { matrix.writeTable("b", {1, 2, 3, 4, 5}, 4); }),
                  prefix + "OMX: 5 values for table b of 2 x 3 in file \"" + path + "\"");
        matrix.closeFile();
    }
    OMXMatrix matrix;
    matrix.openFile(path);
    std::vector<float> read(6);
    matrix.getTable("a", read.data());
    EXPECT_THAT(read, ElementsAre(1, 2, 3, 4, 5, 6.5f));
    matrix.getTable("b", read.data());
    EXPECT_THAT(read, ElementsAre(1, 2, 3, 4, 5, 6));
    // A whole-table write to a file opened only for reading fails, naming the table and the file.
    EXPECT_EQ(error_of([&] { matrix.writeTable("a", read, 1); }),
              prefix + "OMX: writing table a in file \"" + path + "\"");
    matrix.closeFile();
}
} // namespace
