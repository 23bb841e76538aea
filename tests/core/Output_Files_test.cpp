// The run's outputs: what their writers report is named once at the check, whoever holds or lets go the files.
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/Logger.h"
#include "core/Output_Files.h"
#include "core/Velmora_Utils.h"
#include "core/log_capture.h"

namespace fs = std::filesystem;
using velmora::Output_Files;
using velmora::Output_Stream;
using Names = std::vector<std::string>;

namespace
{
class Output_Files_Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        velmora::Velmora_Logging_Interface::setup_test_logger();
        Output_Files::check_all();
        folder = fs::temp_directory_path() / ("velmora_outputs_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::size_t warnings(const std::string& text) const
    {
        std::size_t n = 0;
        for (const auto& event : log.events())
            if (event.priority == log4cpp::Priority::WARN && event.message == text) ++n;
        return n;
    }

    fs::path folder;
    Log_Capture log;
};

// A stream whose open is refused, and one whose writes fail (a device that is always full), are named once each,
// in the order found, with one WARN each; a whole one is not, and a later check names nothing again.
TEST_F(Output_Files_Test, FailedOpensAndWritesAreNamedOnce)
{
    ASSERT_TRUE(fs::exists("/dev/full")) << "the test writes to /dev/full, a device that is always full";
    const fs::path refused = folder / "no such folder" / "a.csv";
    const fs::path whole = folder / "whole.csv";
    {
        Output_Stream never(refused);
        EXPECT_FALSE(never.is_open());
        Output_Stream full("/dev/full");
        Output_Stream fine(whole);
        full << "a line\n";
        fine << "a line\n";
        full.flush();
        full << "another\n";
        // The streams close with their owner, on this thread.
    }
    EXPECT_EQ(Output_Files::check_all(), (Names{quoted(refused), "\"/dev/full\""}));
    EXPECT_EQ(Output_Files::check_all(), Names{});
    EXPECT_EQ(warnings("Cannot open file - " + quoted(refused)), 1u);
    EXPECT_EQ(warnings("Cannot write file - \"/dev/full\": the file is incomplete"), 1u);
    EXPECT_EQ(fs::file_size(whole), 7u);
}

// A file moved while written is named where it went; a part of a database is named as its writer gives it, without
// a WARN of the registry's; the same file reported by two writers is named once.
TEST_F(Output_Files_Test, MovedFilesAndPartsAreNamedAsTheyStand)
{
    Output_Files::Output moved_log(folder / "log" / "run.log");
    moved_log.moved(folder / "out" / "run.log");
    moved_log.failed_silently();
    Output_Files::failed(folder / "x.sqlite", "table Trip of \"x.sqlite\"");
    Output_Files::Output first(folder / "same.csv");
    Output_Files::Output second(folder / "same.csv");
    first.failed();
    second.failed();
    EXPECT_EQ(Output_Files::check_all(),
              (Names{quoted(folder / "out" / "run.log"), "table Trip of \"x.sqlite\"", quoted(folder / "same.csv")}));
    EXPECT_EQ(warnings("Cannot write file - " + quoted(folder / "same.csv") + ": the file is incomplete"), 1u);
    EXPECT_EQ(log.events().size(), 1u);
    // A held file that fails again after it was named is not named again.
    first.failed();
    EXPECT_EQ(Output_Files::check_all(), Names{});
}

// Once every writer has closed its files, a file still held was never closed: it is named, after a WARN. The log's
// file, closed after the run's last line, is not, nor is a stream its writer closed.
TEST_F(Output_Files_Test, AFileStillOpenWhenEveryWriterHasClosedIsNamed)
{
    Output_Files::Output never_closed(folder / "group.csv");
    Output_Files::Output log(folder / "run.log", true);
    Output_Stream closed(folder / "closed.csv");
    closed << "a line\n";
    closed.close();
    EXPECT_EQ(Output_Files::check_all(), Names{});
    EXPECT_EQ(Output_Files::check_all(true), Names{quoted(folder / "group.csv")});
    EXPECT_EQ(warnings("File - " + quoted(folder / "group.csv") +
                       " was not closed by its writer before the run's end: the file may be incomplete"),
              1u);
    EXPECT_EQ(Output_Files::check_all(true), Names{});
}

// Handles made, failed and let go on other threads while one thread checks: each failure is named exactly once,
// and nothing the checks read goes away under them (run under ThreadSanitizer in CI).
TEST_F(Output_Files_Test, HandlesLetGoWhileAnotherThreadChecks)
{
    constexpr int writers = 4;
    constexpr int files = 500;
    std::atomic<int> running{writers};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < files; ++i)
            {
                Output_Files::Output output(folder / (std::to_string(w) + "_" + std::to_string(i)));
                if (i % 2 == 0) output.failed_silently();
            }
            --running;
        });
    std::size_t named = 0;
    while (running.load() > 0) named += Output_Files::check_all().size();
    for (auto& thread : threads) thread.join();
    named += Output_Files::check_all().size();
    EXPECT_EQ(named, std::size_t(writers * files / 2));
}
} // namespace
