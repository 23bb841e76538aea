/*
 * Tests the logging interface: unstamped output before set-up, the default console and file
 * output, archiving an earlier log into the next free archiveN folder, appending, moving the log
 * into an output folder, a log4cpp property file replacing the defaults, and the counting logger's
 * report points. Cases that change process-wide state are written with LOGGING_CASE, which runs
 * each body through run_isolated in a fresh temporary folder, so the bodies use paths relative to
 * that folder. unstamped_lines checks and strips timestamps so that log text can be compared
 * exactly.
 */
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/Logger.h"
#include "core/log_capture.h"

namespace fs = std::filesystem;
using velmora::Velmora_Logging_Interface;

namespace
{
// Returns an empty string for a missing file, because the unopened stream yields no characters.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // Creates the parent folders first, so nested paths such as log/archive1/... can be seeded
    // directly.
    std::ofstream(path) << text;
}

fs::path fresh_dir(const std::string& name)
{
    // The process id in the name keeps separate test processes, including the child runs below,
    // from sharing a folder.
    const fs::path dir = fs::temp_directory_path() / ("velmora_logging_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Cases that set up logging change the working directory and configure log4cpp's root category, both of
// which belong to the whole process. Each runs in a fresh working directory, and in a process of its own
// when the binary was asked to run more than one test (ctest runs one test per process anyway).
void run_isolated(const std::string& name, void (*body)())
{
    const fs::path dir = fresh_dir(name);
    // The child is this executable filtered to this one case, so in the child the count is 1 and
    // the body runs directly. The child's combined output lands in the folder and is shown only
    // when the exit status is not 0.
    if (testing::UnitTest::GetInstance()->test_to_run_count() > 1)
    {
        const fs::path self = fs::read_symlink("/proc/self/exe");
        const fs::path output = dir / "child_output.txt";
        const std::string command = "'" + self.string() + "' --gtest_filter=Logging." + name + " > '" +
                                    output.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_EQ(status, 0) << read_file(output);
        fs::remove_all(dir);
        return;
    }
    // A failed ASSERT in the body only returns from it, so the old working directory is still
    // restored before the folder is removed.
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    body();
    fs::current_path(previous);
    fs::remove_all(dir);
}

// Declares the body, registers a Logging test that runs it through run_isolated, then opens the
// body's definition, so the braces after LOGGING_CASE(x) become x_case.
#define LOGGING_CASE(name)                                                                                          \
    void name##_case();                                                                                             \
    TEST(Logging, name) { run_isolated(#name, name##_case); }                                                       \
    void name##_case()

// The lines of the text with their ISO 8601 stamps ("2026-01-31 08:00:00,123 ") checked and removed.
std::vector<std::string> unstamped_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        // Each 'd' must be a digit and every other character must match exactly; a line of these
        // 24 stamp characters followed by "[  INFO] x" becomes "[  INFO] x".
        const std::string digits = "dddd-dd-dd dd:dd:dd,ddd ";
        // The line must be strictly longer than the stamp, so a stamp with no message after it
        // counts as unstamped.
        bool stamped = line.size() > digits.size();
        for (std::size_t i = 0; stamped && i < digits.size(); ++i)
            stamped = digits[i] == 'd' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == digits[i];
        // Unstamped lines are kept with a marker, so an expectation of stamped lines fails visibly
        // on them.
        lines.push_back(stamped ? line.substr(digits.size()) : "unstamped: " + line);
    }
    return lines;
}

LOGGING_CASE(DefaultsWriteThePatternWithNoticeAndAboveOnStandardOutput)
{
    // Before initialize_logger, messages go to standard error bare, with no stamp or level.
    testing::internal::CaptureStderr();
    Velmora_Logging_Interface::info("before logging");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "before logging\n");

    testing::internal::CaptureStdout();
    ASSERT_TRUE(Velmora_Logging_Interface::initialize_logger("log4cpp.property", "velmora_progress.log", false));
    Velmora_Logging_Interface::debug("a debug line");
    Velmora_Logging_Interface::info("an info line");
    Velmora_Logging_Interface::notice("a notice line");
    Velmora_Logging_Interface::warnStream() << "a warning " << 3;
    Velmora_Logging_Interface::error("an error line");
    const std::string console = testing::internal::GetCapturedStdout();

    // The console shows NOTICE and above; the file below also gets INFO, and neither gets DEBUG.
    EXPECT_EQ(unstamped_lines(console),
              (std::vector<std::string>{"[NOTICE] a notice line", "[  WARN] a warning 3", "[ ERROR] an error line"}));
    EXPECT_EQ(unstamped_lines(read_file("log/velmora_progress.log")),
              (std::vector<std::string>{"[  INFO] Successfully initialized logging from defaults",
                                        "[  INFO] an info line", "[NOTICE] a notice line", "[  WARN] a warning 3",
                                        "[ ERROR] an error line"}));
    // With no earlier log in log/, no archive folder is made.
    EXPECT_FALSE(fs::exists("log/archive1"));
}

LOGGING_CASE(PreviousLogGoesToTheNextFreeArchive)
{
    // Because archive1 is taken, the earlier log must go to archive2; the rolled backup
    // velmora_progress.log.1 stays where it is and does not travel with it.
    write_file("log/velmora_progress.log", "previous run\n");
    write_file("log/velmora_progress.log.1", "rolled backup\n");
    write_file("log/archive1/velmora_progress.log", "older run\n");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Velmora_Logging_Interface::initialize_logger("log4cpp.property", "velmora_progress.log", false));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(read_file("log/archive2/velmora_progress.log"), "previous run\n");
    EXPECT_EQ(read_file("log/archive1/velmora_progress.log"), "older run\n");
    EXPECT_EQ(read_file("log/velmora_progress.log.1"), "rolled backup\n");
    EXPECT_FALSE(fs::exists("log/archive2/velmora_progress.log.1"));
    // The new log starts fresh rather than keeping the earlier text.
    EXPECT_EQ(read_file("log/velmora_progress.log").find("previous run"), std::string::npos);
}

LOGGING_CASE(AppendKeepsThePreviousLog)
{
    write_file("log/velmora_progress.log", "previous run\n");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Velmora_Logging_Interface::initialize_logger("log4cpp.property", "velmora_progress.log", true));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fs::exists("log/archive1"));
    // rfind from position 0 tests that the file still begins with the earlier text.
    EXPECT_EQ(read_file("log/velmora_progress.log").rfind("previous run\n", 0), 0u);
}

LOGGING_CASE(OutputFolderReceivesTheLogWithItsEarlierLines)
{
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Velmora_Logging_Interface::initialize_logger("log4cpp.property", "velmora_progress.log", false));
    Velmora_Logging_Interface::info("written before the move");
    // The move makes out/log the log's folder, carries the lines written so far and removes the
    // file from log/.
    Velmora_Logging_Interface::set_output_folder("out");
    Velmora_Logging_Interface::info("written after the move");
    Velmora_Logging_Interface::notice("still on the console");
    const std::string console = testing::internal::GetCapturedStdout();

    EXPECT_EQ(Velmora_Logging_Interface::get_output_folder(), fs::path("out/log"));
    EXPECT_FALSE(fs::exists("log/velmora_progress.log"));
    EXPECT_EQ(unstamped_lines(read_file("out/log/velmora_progress.log")),
              (std::vector<std::string>{"[  INFO] Successfully initialized logging from defaults",
                                        "[  INFO] written before the move", "[  INFO] written after the move",
                                        "[NOTICE] still on the console"}));
    EXPECT_NE(console.find("[NOTICE] still on the console"), std::string::npos);
    // INFO lines reach only the file, so the console lacks them after the move as it did before.
    EXPECT_EQ(console.find("written after the move"), std::string::npos);
}

LOGGING_CASE(PropertyFileReplacesTheDefaults)
{
    // The property file is written into log/, where initialize_logger finds it, as the path in the
    // success message shows.
    write_file("log/log4cpp.property", "log4cpp.rootCategory=INFO, A\n"
                                       "log4cpp.appender.A=org.apache.log4cpp.FileAppender\n"
                                       "log4cpp.appender.A.fileName=log/custom.log\n"
                                       "log4cpp.appender.A.layout=org.apache.log4cpp.PatternLayout\n"
                                       "log4cpp.appender.A.layout.ConversionPattern=%p: %m%n\n");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Velmora_Logging_Interface::initialize_logger("log4cpp.property", "velmora_progress.log", false));
    Velmora_Logging_Interface::notice("configured");
    // The property file defines no console appender, so nothing reaches standard output.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(read_file("log/custom.log"),
              "INFO: Successfully initialized logging from property file: ./log/log4cpp.property\n"
              "NOTICE: configured\n");
    EXPECT_FALSE(fs::exists("log/velmora_progress.log"));

    // A plain file appender moves to the output folder as well.
    Velmora_Logging_Interface::set_output_folder("out");
    Velmora_Logging_Interface::info("moved");
    EXPECT_EQ(read_file("out/log/custom.log"),
              "INFO: Successfully initialized logging from property file: ./log/log4cpp.property\n"
              "NOTICE: configured\nINFO: moved\n");
}

TEST(Logging, NextDirInSequence)
{
    const fs::path dir = fresh_dir("sequence");
    EXPECT_EQ(velmora::get_next_dir_in_sequence(dir, "archive"), dir / "archive1");
    for (const char* name : {"archive1", "archive2", "archive3"}) fs::create_directory(dir / name);
    EXPECT_EQ(velmora::get_next_dir_in_sequence(dir, "archive"), dir / "archive4");
    // Only the file of that exact name moves; no archive folder without it.
    write_file(dir / "other.log", "x");
    Velmora_Logging_Interface::archive_old_logfile(dir, "velmora_progress.log");
    EXPECT_FALSE(fs::exists(dir / "archive4"));
    fs::remove_all(dir);
}

TEST(Logging, CopyLayoutRejectsUnknownLayouts)
{
    try
    {
        // A null layout is of no known layout type, so copyLayout throws.
        velmora::copyLayout(nullptr);
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Could not figure out what type of layout was in use");
    }
}

TEST(Logging, CountingLoggerReportsAtGrowingIntervals)
{
    Velmora_Logging_Interface::setup_test_logger();
    // Runs a fresh counter under a log capture and returns the messages it logged, each a tab
    // followed by the count reached.
    const auto reported = [](int step, int start, int increments) {
        Log_Capture log;
        LogarithmicCountingLogger counter(Velmora_Logging_Interface::Log(), step, start);
        for (int i = 0; i < increments; ++i) counter.increment();
        std::vector<std::string> lines;
        for (const auto& event : log.events()) lines.push_back(event.message);
        return lines;
    };
    // Starting from -1, 1001 increments reach 1000, which is reported every 100 steps.
    const std::vector<std::string> from_minus_one = reported(100, -1, 1001);
    EXPECT_EQ(from_minus_one, (std::vector<std::string>{"\t100", "\t200", "\t300", "\t400", "\t500", "\t600",
                                                         "\t700", "\t800", "\t900", "\t1000"}));
    // Starting from 0 with step 10000, each 10000 is reported up to 100000; after that the
    // interval grows tenfold, giving 200000 and 300000.
    const std::vector<std::string> large = reported(10000, 0, 300000);
    EXPECT_EQ(large, (std::vector<std::string>{"\t10000", "\t20000", "\t30000", "\t40000", "\t50000", "\t60000",
                                               "\t70000", "\t80000", "\t90000", "\t100000", "\t200000",
                                               "\t300000"}));
}
} // namespace
