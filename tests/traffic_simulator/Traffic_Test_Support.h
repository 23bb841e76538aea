#pragma once
// Shared helpers of the traffic simulator's tests: runtime errors compared by their message.
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "core/Logger.h"

namespace traffic_test
{
// Runtime errors print to the standard output and log; the fixture keeps both out of the test output.
class Runtime_Errors : public testing::Test
{
protected:
    void SetUp() override
    {
        velmora::Velmora_Logging_Interface::setup_test_logger();
        testing::internal::CaptureStdout();
    }
    void TearDown() override { testing::internal::GetCapturedStdout(); }

    static void expect_error(const std::function<void()>& call, const std::string& message)
    {
        try
        {
            call();
            ADD_FAILURE() << "no error for: " << message;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ(std::string(e.what()), "An exception occurred, check your logs: " + message);
        }
    }
};
} // namespace traffic_test
