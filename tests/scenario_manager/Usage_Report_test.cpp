/*
 * Checks the CSV report in which Options_File records each parameter it was asked for, one row per
 * read, giving the file, where the value came from, the name and the value. The first test fixes
 * the row order, the CSV quoting, the appending and the overwriting. The other two fix the empty
 * path and the two errors raised on opening and on writing. Each test builds its JSON and its
 * report inside its own Temporary_Folder.
 */
#include <sys/stat.h>

#include "Scenario_Test_Support.h"
#include "core/Logger.h"
#include "scenario_manager/Options_File.h"

namespace fs = std::filesystem;
using scenario_test::read_file;
using scenario_test::runtime_error_of;
using scenario_test::Temporary_Folder;
using scenario_test::write_file;

namespace
{
class UsageReport : public testing::Test
{
protected:
    void SetUp() override { velmora::Velmora_Logging_Interface::setup_test_logger(); }
    // Each test writes its JSON files and its report under this folder, which the fixture builds
    // anew for every test.
    Temporary_Folder folder;
};

TEST_F(UsageReport, RowsAreSortedBySourceNameAndValue)
{
    // The value of a holds a comma, escaped quotes and a newline, so its row checks the quoting:
    // quotes are doubled and the newline stays inside the quoted field.
    const fs::path file = write_file(folder / "s.json", R"({"b": 2, "a": "x,\"y\"\nz", "c": true})");
    Options_File options(file, "Scenario File", Options_File::OUTER_LEVEL);
    options.get_parameter<int>("b", 0);
    // zz is not in the file, so it is reported as a default row with 3.
    options.get_parameter<int>("zz", 3);
    // Reading b a second time gives a second identical set row; reads are not merged.
    options.get_parameter<int>("b", 0);
    options.get_parameter<std::string>("a", "");
    options.assert_parameter("forced", false);
    int missing = 0;
    // m is absent from the file, so this call yields a missing row with an empty value.
    options.set_parameter("m", missing);
    options.get_parameter<int>("aa", 1);
    options.get_parameter<bool>("c", false);

    const fs::path report = folder / "option_usage.csv";
    options.write_usage_report(report, false);
    const std::string f = "\"" + file.string() + "\"";
    // Sources come in the order default, set, missing, asserted, which is not alphabetical, and
    // rows are sorted by name within each source; true prints as 1 and false as 0.
    EXPECT_EQ(read_file(report), "filename,source,param_name,value\n" +
                                     f + ",default,\"aa\",\"1\"\n" +
                                     f + ",default,\"zz\",\"3\"\n" +
                                     f + ",set,\"a\",\"x,\"\"y\"\"\nz\"\n" +
                                     f + ",set,\"b\",\"2\"\n" +
                                     f + ",set,\"b\",\"2\"\n" +
                                     f + ",set,\"c\",\"1\"\n" +
                                     f + ",missing,\"m\",\"\"\n" +
                                     f + ",asserted,\"forced\",\"0\"\n");

    // A second file's rows are appended under the same header; rewriting without append replaces the file.
    const fs::path routing = write_file(folder / "r.json", R"({"Routing Model": {"walkSpeed": 5}})");
    // ALL_LEVELS finds walkSpeed inside the Routing Model object, and the double is printed with
    // six decimals.
    Options_File routing_options(routing, "Routing Model", Options_File::ALL_LEVELS);
    routing_options.get_parameter<double>("walkSpeed", 4);
    routing_options.write_usage_report(report, true);
    const std::string text = read_file(report);
    EXPECT_NE(text.find("\"" + routing.string() + "\",set,\"walkSpeed\",\"5.000000\"\n"), std::string::npos);
    // Searching from position 1 finds no second header, so appending added rows only.
    EXPECT_EQ(text.find("filename", 1), std::string::npos);

    Options_File fresh(file, "Scenario File", Options_File::OUTER_LEVEL);
    fresh.write_usage_report(report, false);
    // Without append the file is replaced, and an Options_File with no reads leaves only the
    // header.
    EXPECT_EQ(read_file(report), "filename,source,param_name,value\n");
}

TEST_F(UsageReport, EmptyPathOnlyWarnsAndUnopenableFileStops)
{
    const fs::path file = write_file(folder / "s.json", "{}");
    Options_File options(file, "Scenario File", Options_File::OUTER_LEVEL);
    EXPECT_NO_THROW(options.write_usage_report("", false));
    const fs::path unreachable = folder / "missing_folder" / "option_usage.csv";
    EXPECT_EQ(runtime_error_of([&] { options.write_usage_report(unreachable, false); }),
              "Can't open output file \"" + unreachable.string() + "\"");
}

TEST_F(UsageReport, WriteFailureStops)
{
    // /dev/full opens but fails every write, so it reaches the error after a successful open;
    // systems without it skip the test.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const fs::path file = write_file(folder / "s.json", R"({"a": 1})");
    Options_File options(file, "Scenario File", Options_File::OUTER_LEVEL);
    options.get_parameter<int>("a", 0);
    EXPECT_EQ(runtime_error_of([&] { options.write_usage_report("/dev/full", true); }),
              "Failed writing output file \"/dev/full\"");
}
} // namespace
