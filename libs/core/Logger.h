#pragma once
// Process-wide logging facade over log4cpp's root category.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <log4cpp/Category.hh>
#include <log4cpp/CategoryStream.hh>
#include <log4cpp/FileAppender.hh>
#include <log4cpp/OstreamAppender.hh>
#include <log4cpp/Priority.hh>
#include <log4cpp/RollingFileAppender.hh>

#include "core/Output_Files.h"

namespace log4cpp
{
// Reads the file name and layout of any file appender, rolling ones included. The members are reached through
// pointers to members named via this class, so no appender is ever cast to a type it does not have.
class VelmoraFileAppender : public FileAppender
{
public:
    static std::filesystem::path GetFilename(const FileAppender& appender)
    {
        return appender.*(&VelmoraFileAppender::_fileName);
    }
    static Layout& GetLayout(FileAppender& appender) { return (appender.*(&VelmoraFileAppender::_getLayout))(); }
};

class VelmoraOstreamAppender : public OstreamAppender
{
public:
    static Layout& GetLayout(OstreamAppender& appender)
    {
        return (appender.*(&VelmoraOstreamAppender::_getLayout))();
    }
};

// Adds a console appender at NOTICE and returns a callable giving the NOTICE stream.
std::function<CategoryStream()> Temporary_Console_Stream();
} // namespace log4cpp

namespace velmora
{
class Velmora_Logging_Interface
{
public:
    static log4cpp::Category* Log() { return _pLog; }
    static log4cpp::Category* pLog() { return _pLog; }

    // One logging event at the priority; standard error before initialisation.
    static void log(const std::string& message, int priority);
    static void debug(const std::string& m) { log(m, log4cpp::Priority::DEBUG); }
    static void info(const std::string& m) { log(m, log4cpp::Priority::INFO); }
    static void notice(const std::string& m) { log(m, log4cpp::Priority::NOTICE); }
    static void warn(const std::string& m) { log(m, log4cpp::Priority::WARN); }
    static void error(const std::string& m) { log(m, log4cpp::Priority::ERROR); }

    static log4cpp::CategoryStream debugStream() { return _pLog->debugStream(); }
    static log4cpp::CategoryStream infoStream() { return _pLog->infoStream(); }
    static log4cpp::CategoryStream noticeStream() { return _pLog->noticeStream(); }
    static log4cpp::CategoryStream warnStream() { return _pLog->warnStream(); }
    static log4cpp::CategoryStream errorStream() { return _pLog->errorStream(); }

    // Logs into ./log/<log_file> (configured by ./log/<property_file> when it exists), archiving the previous
    // log unless appending. Holds the ./log folder until set_output_folder or the process's end: a run started
    // meanwhile in the same folder waits here.
    static bool initialize_logger(const std::filesystem::path& property_file, const std::filesystem::path& log_file,
                                  bool append);
    // Moves the log into <folder>/log and lets the next run in the working folder start its log.
    static void set_output_folder(const std::filesystem::path& folder);
    static std::filesystem::path get_output_folder() { return _outputFolder; }
    static bool setup_test_logger();

    static void ensure_dir_exists(const std::filesystem::path& dir);
    static void archive_old_logfile(const std::filesystem::path& folder, const std::filesystem::path& file_name);
    static bool copy_log_file_to_output_folder(const std::filesystem::path& from, const std::filesystem::path& to);
    static void change_appender_folder(log4cpp::Category* category);
    // Replaces the category's file appenders by checked ones on the same file names in the folder (the log is
    // moved there), or on the same paths when the folder is empty: a failed write or close of the log is
    // reported to the run's outputs (Output_Files).
    static void replace_file_appenders(log4cpp::Category* category, const std::filesystem::path& folder);
    // Closes the log's files and removes their appenders: what is logged after goes to the console only. A failed
    // close is reported to the run's outputs.
    static void close_log_files();
    // True when the log reaches the console (a stream appender).
    static bool logs_to_console();

private:
    static log4cpp::Category* _pLog;
    static std::filesystem::path _outputFolder;
};

std::filesystem::path get_next_dir_in_sequence(const std::filesystem::path& folder, const std::string& prefix);
// A file appender like the given one, appending to the new path, whose failed writes and close are reported to the
// output.
log4cpp::Appender* copyAppender(log4cpp::FileAppender* appender, const std::filesystem::path& new_path,
                                const std::shared_ptr<Output_Files::Output>& output);
log4cpp::Layout* copyLayout(log4cpp::Layout* layout);
} // namespace velmora

// Reports long loops at growing intervals: every `step` increments until the count reaches ten steps.
class LogarithmicCountingLogger
{
public:
    LogarithmicCountingLogger(log4cpp::Category* category, int start_step, int start_count)
        : step(start_step), count(start_count), log(category)
    {
    }
    void increment();

    int step;
    std::atomic<int> count;
    log4cpp::Category* log;
};
