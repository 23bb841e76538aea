#include <csignal>

#include <gtest/gtest.h>

#include "core/Logger.h"
#include "core/Runtime_Error.h"

namespace
{
TEST(RuntimeError, ThrowsWithLogPointerAndMessage)
{
    velmora::Velmora_Logging_Interface::setup_test_logger();
    testing::internal::CaptureStdout();
    try
    {
        RAISE_ERROR("libs/core/m_array", 829, "Error, index (" << 5 << "," << 0 << ") was outside of matrix bounds {"
                                                               << 3 << "," << 3 << "}" << 1.5f / 3);
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "An exception occurred, check your logs: Error, index (5,0) was outside of matrix "
                               "bounds {3,3}0.5");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Removing signal handlers\n");
}

TEST(RuntimeError, SignalsReturnToDefault)
{
    velmora::Velmora_Logging_Interface::setup_test_logger();
    std::signal(SIGINT, SIG_IGN);
    testing::internal::CaptureStdout();
    EXPECT_THROW(THROW_EXCEPTION("x"), std::runtime_error);
    testing::internal::GetCapturedStdout();
    auto previous = std::signal(SIGINT, SIG_DFL);
    EXPECT_EQ(previous, SIG_DFL);
}

TEST(RuntimeError, FrameFilter)
{
    EXPECT_FALSE(velmora::keep_stack_frame("src/Signal_Handler.h", "f()"));
    EXPECT_FALSE(velmora::keep_stack_frame("a.cpp", "velmora::PrintStack()"));
    EXPECT_FALSE(velmora::keep_stack_frame("a.cpp", "signal_handler(int)"));
    EXPECT_TRUE(velmora::keep_stack_frame("a.cpp", "main"));
    EXPECT_EQ(velmora::format_stack_trace().find("PrintStack"), std::string::npos);
}

TEST(RuntimeError, SourcePathDropsExtension)
{
    EXPECT_EQ(velmora::source_path_of("libs/core/World.h"), "libs/core/World");
    EXPECT_EQ(velmora::source_path_of("libs/a.b/File"), "libs/a.b/File");
}
} // namespace
