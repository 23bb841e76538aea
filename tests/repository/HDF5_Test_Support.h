#pragma once
// Shared by the HDF5, OMX and path-writer tests: a scratch folder per test and a capture of the log.
#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <log4cpp/Category.hh>
#include <log4cpp/OstreamAppender.hh>
#include <log4cpp/PatternLayout.hh>
#include <unistd.h>

#include "core/Logger.h"

namespace velmora::testing
{
// A fresh folder named after the running test, removed at the end.
class Scratch_Folder
{
public:
    Scratch_Folder()
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        _path =
            std::filesystem::temp_directory_path() / ("velmora_" + std::string(test->test_suite_name()) +
                                                      "_" + test->name() + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(_path);
        std::filesystem::create_directories(_path);
    }
    ~Scratch_Folder() { std::filesystem::remove_all(_path); }
    std::filesystem::path operator/(const std::string& name) const { return _path / name; }
    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

// Every log record as "PRIORITY message" lines while the capture lives.
class Log_Capture
{
public:
    Log_Capture()
    {
        Velmora_Logging_Interface::setup_test_logger();
        auto& root = log4cpp::Category::getRoot();
        root.setPriority(log4cpp::Priority::DEBUG);
        auto* layout = new log4cpp::PatternLayout();
        layout->setConversionPattern("%p %m%n");
        _appender = new log4cpp::OstreamAppender("capture", &_text);
        _appender->setLayout(layout);
        root.addAppender(_appender); // the category owns the appender
    }
    ~Log_Capture() { log4cpp::Category::getRoot().removeAppender(_appender); }
    std::string text() const { return _text.str(); }

private:
    std::ostringstream _text;
    log4cpp::Appender* _appender;
};
} // namespace velmora::testing
