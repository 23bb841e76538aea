#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

#include <gtest/gtest.h>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/log_capture.h"

namespace
{
TEST(RuntimeError, ThrowsWithLogPointerAndMessage)
{
    velmora::Velmora_Logging_Interface::setup_test_logger();
    Log_Capture log;
    testing::internal::CaptureStdout();
    try
    {
        RAISE_ERROR("libs/core/m_array", 829, "Error, index (" << 5 << "," << 0 << ") was outside of matrix bounds {"
                                                               << 3 << "," << 3 << "}" << 1.5f / 3 << ' ' << 1e-7);
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "An exception occurred, check your logs: Error, index (5,0) was outside of matrix "
                               "bounds {3,3}0.5 1e-07");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // The report, then the stack trace: one event each.
    ASSERT_EQ(log.events().size(), 2u);
    EXPECT_EQ(log.events()[0].priority, log4cpp::Priority::ERROR);
    EXPECT_EQ(log.events()[0].message, "\n\tRUNTIME_ERROR at libs/core/m_array:829\n\tMessage: Error, index (5,0) "
                                       "was outside of matrix bounds {3,3}0.5 1e-07\n\n");
    EXPECT_EQ(log.events()[1].priority, log4cpp::Priority::ERROR);
    EXPECT_EQ(log.events()[1].message.rfind("Stack trace (most recent call first):\n", 0), 0u);
    EXPECT_EQ(log.events()[1].message.find("PrintStack"), std::string::npos);
    EXPECT_NE(log.events()[1].message.find("ThrowsWithLogPointerAndMessage"), std::string::npos);
}

TEST(RuntimeError, CheckSiteNamesItsOwnFile)
{
    velmora::Velmora_Logging_Interface::setup_test_logger();
    Log_Capture log;
    testing::internal::CaptureStdout();
    const int line = __LINE__ + 1;
    EXPECT_THROW(THROW_EXCEPTION("here"), std::runtime_error);
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(log.events().empty());
    EXPECT_EQ(log.events()[0].message,
              "\n\tRUNTIME_ERROR at tests/core/Runtime_Error_test:" + std::to_string(line) + "\n\tMessage: here\n\n");
}

// An error raised and caught (a reader skipping a row, say) leaves the signals' handling as it is: a stop signal
// after it is still noted, and a signal ignored from the start stays ignored.
TEST(RuntimeError, ARaiseLeavesTheStopSignalsHandled)
{
    velmora::Velmora_Logging_Interface::setup_test_logger();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::signal(SIGINT, SIG_IGN);
            velmora::install_stop_signal_handlers();
            try
            {
                THROW_EXCEPTION("x");
            }
            catch (const std::runtime_error&)
            {
            }
            std::raise(SIGINT);
            if (velmora::stop_signal() != 0) std::exit(1);
            std::raise(SIGTERM);
            std::exit(velmora::stop_signal() == SIGTERM ? 0 : 2);
        },
        testing::ExitedWithCode(0), "Stop requested");
}

// Once the process is ending, stop signals change nothing: not even one a second after the first ends it.
TEST(RuntimeError, StopSignalsChangeNothingOnceTheProcessEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            velmora::install_stop_signal_handlers();
            std::raise(SIGTERM);
            velmora::ignore_stop_signals();
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            std::raise(SIGTERM);
            std::raise(SIGINT);
            std::exit(velmora::stop_signal() == SIGTERM ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Only a wait of the watched thread can be claimed, and only while it lasts; the claimed thread never leaves it.
TEST(RuntimeError, AClaimedWaitIsNeverLeft)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            velmora::watch_waits_of_this_thread();
            std::thread other([] {
                const velmora::Interruptible_Wait wait;
                if (velmora::claim_waiting_thread()) std::_Exit(1);
            });
            other.join();
            if (velmora::claim_waiting_thread()) std::_Exit(2);
            std::thread ender([] {
                while (!velmora::claim_waiting_thread()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                std::_Exit(7);
            });
            {
                const velmora::Interruptible_Wait wait;
                const velmora::Interruptible_Wait inner;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            std::_Exit(3);
        },
        testing::ExitedWithCode(7), "");
}

// Before logging is set up the protocol writes to standard error instead of crashing. The child process is a
// fresh run of this test, so logging is not initialised there.
TEST(RuntimeError, BeforeLoggingFallsBackToStandardError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            try
            {
                RAISE_ERROR("libs/core/World", 120, "early " << 1);
            }
            catch (const std::runtime_error& e)
            {
                std::cerr << "caught: " << e.what();
                std::exit(0);
            }
            std::exit(1);
        },
        testing::ExitedWithCode(0),
        "\n\tRUNTIME_ERROR at libs/core/World:120\n\tMessage: early 1\n\n\n"
        "Stack trace.*caught: An exception occurred, check your logs: early 1");
}

// A stop signal only notes itself and says so. Stop signals right after it are the same request delivered again
// (timeout signals the program and then its process group); one a second or more later ends the process. A signal
// ignored from the start stays ignored.
TEST(RuntimeError, AStopSignalIsNotedAndALaterOneEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::signal(SIGHUP, SIG_IGN);
            velmora::install_stop_signal_handlers();
            if (velmora::stop_signal() != 0) std::exit(1);
            std::raise(SIGTERM);
            if (velmora::stop_signal() != SIGTERM) std::exit(2);
            std::raise(SIGTERM);
            std::raise(SIGINT);
            std::raise(SIGHUP);
            if (velmora::stop_signal() != SIGTERM) std::exit(3);
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            std::raise(SIGHUP);
            std::raise(SIGQUIT);
            std::exit(4);
        },
        testing::KilledBySignal(SIGQUIT), "Stop requested: the run stops after its current step and logs it; another "
                                          "signal, a second or more later, stops it at once.");
    EXPECT_EQ(velmora::signal_description(SIGINT), "SIGINT (signal 2)");
    EXPECT_EQ(velmora::signal_description(SIGHUP), "SIGHUP (signal 1)");
    EXPECT_EQ(velmora::signal_description(SIGUSR1), "signal " + std::to_string(SIGUSR1));
}

TEST(RuntimeError, FrameFilter)
{
    EXPECT_FALSE(velmora::keep_stack_frame("src/Signal_Handler.h", "f()"));
    EXPECT_FALSE(velmora::keep_stack_frame("a.cpp", "velmora::PrintStack()"));
    EXPECT_FALSE(velmora::keep_stack_frame("a.cpp", "signal_handler(int)"));
    EXPECT_TRUE(velmora::keep_stack_frame("a.cpp", "main"));
    EXPECT_TRUE(velmora::keep_stack_frame("Signal_Handler.cpp", "handler(long)"));
}

TEST(RuntimeError, PrintStackLogsOneEvent)
{
    velmora::Velmora_Logging_Interface::setup_test_logger();
    Log_Capture log;
    velmora::PrintStack();
    ASSERT_EQ(log.events().size(), 1u);
    EXPECT_EQ(log.events()[0].priority, log4cpp::Priority::ERROR);
    EXPECT_EQ(log.events()[0].message.find("PrintStack"), std::string::npos);
}

TEST(RuntimeError, PrunedSymbols)
{
    const std::pair<const char*, const char*> cases[] = {
        {"main", "main"},
        {"void velmora::World::Start_Turning<int>(std::vector<int, std::allocator<int> > const&) const",
         "velmora::World::Start_Turning"},
        {"(anonymous namespace)::Test_Body()", "(anonymous namespace)::Test_Body"},
        {"std::ostream& operator<< <char>(std::ostream&, char const*)", "operator<<"},
        {"foo()::{lambda(int)#1}::operator()(int) const", "foo::{lambda#1}::operator"},
    };
    for (const auto& [symbol, pruned] : cases) EXPECT_EQ(velmora::prune_symbol(symbol), pruned) << symbol;
}

TEST(RuntimeError, SourcePathDropsExtension)
{
    EXPECT_EQ(velmora::source_path_of("libs/core/World.h"), "libs/core/World");
    EXPECT_EQ(velmora::source_path_of("libs/a.b/File"), "libs/a.b/File");
}
} // namespace
