#pragma once
// Shared helpers of the traffic simulator's tests: runtime errors compared by their message.
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <log4cpp/Category.hh>
#include <log4cpp/OstreamAppender.hh>
#include <log4cpp/PatternLayout.hh>

#include <gtest/gtest.h>

#include "core/Logger.h"

namespace traffic_test
{
// Runtime errors print to the standard output and log; the fixture keeps both out of the output of a test that
// passes and shows what was printed when it fails.
class Runtime_Errors : public testing::Test
{
protected:
    void SetUp() override
    {
        velmora::Velmora_Logging_Interface::setup_test_logger();
        testing::internal::CaptureStdout();
    }
    void TearDown() override
    {
        const std::string printed = testing::internal::GetCapturedStdout();
        if (HasFailure())
            std::cout << "--- standard output of the failed test ---\n" << printed << std::flush;
    }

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
// Collects what the root category logs while it lives, one "PRIORITY message" line per record.
class Log_Capture
{
public:
    Log_Capture()
    {
        auto* layout = new log4cpp::PatternLayout();
        layout->setConversionPattern("%p %m%n");
        _appender->setLayout(layout);
        log4cpp::Category::getRoot().addAppender(_appender);
    }
    ~Log_Capture() { log4cpp::Category::getRoot().removeAppender(_appender); }
    Log_Capture(const Log_Capture&) = delete;
    Log_Capture& operator=(const Log_Capture&) = delete;

    std::string text() const { return _text.str(); }

private:
    std::ostringstream _text;
    log4cpp::OstreamAppender* _appender = new log4cpp::OstreamAppender("capture", &_text); // owned by the category
};
} // namespace traffic_test
