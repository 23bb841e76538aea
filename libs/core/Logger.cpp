/*
 * Sets up process-wide logging on log4cpp's root category and moves the log into the run's output
 * folder. initialize_logger creates ./log, takes an flock on it so runs started in the same folder
 * take turns, and archives the previous log unless appending. It then either configures from a
 * property file or installs a rolling file appender and a console appender. Every file appender is
 * replaced by a Checked_Appender that reports failed writes and closes to an Output_Files::Output.
 * set_output_folder must follow initialize_logger: it rebuilds the file appenders in the output
 * folder and only then releases the folder lock.
 */
#include "core/Logger.h"

#include <cerrno>
#include <iostream>
#include <memory>
#include <vector>
#include <stdexcept>
#include <type_traits>

#include <log4cpp/BasicLayout.hh>
#include <log4cpp/PatternLayout.hh>
#include <log4cpp/PropertyConfigurator.hh>
#include <log4cpp/SimpleLayout.hh>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/Output_Files.h"
#include "core/Runtime_Error.h"

namespace fs = std::filesystem;

namespace
{
using Log_Output = std::shared_ptr<velmora::Output_Files::Output>;

// The log's file, one of the run's outputs: its failures are reported there.
struct Checked_Writes
{
    // Shared, so the appender that replace_file_appenders builds in place of this one reports to
    // the same Output.
    Log_Output output;
};

// A file appender that notices a failed write or close, which log4cpp's own appenders ignore. It cannot log its
// own failure: the run's end names the log.
template <class Base>
class Checked_Appender : public Base, public Checked_Writes
{
public:
    template <class... Args>
    explicit Checked_Appender(Log_Output output, Args&&... args)
        : Base(std::forward<Args>(args)...), Checked_Writes{std::move(output)}
    {
    }
    // Closes here, while this override is still in effect, so a failed close during destruction is
    // reported too.
    ~Checked_Appender() override { close(); }

    void close() override
    {
        // -1 marks a closed descriptor, so a second close does nothing.
        if (this->_fd == -1) return;
        if (::close(this->_fd) != 0) output->failed_silently();
        // Reset even when close failed, so the descriptor is never closed or written again.
        this->_fd = -1;
    }

protected:
    void _append(const log4cpp::LoggingEvent& event) override
    {
        // The whole event is formatted first, so a partial write can resume at the exact byte
        // offset.
        const std::string message(this->_getLayout().format(event));
        std::size_t done = 0;
        // Loops over partial writes: a write of 40 of 100 bytes leaves done at 40 and writes the
        // remaining 60.
        while (done < message.size())
        {
            const ssize_t n = ::write(this->_fd, message.data() + done, message.size() - done);
            // An interrupted write is retried; any other error, or a write of zero bytes, reports
            // the failure and drops the rest of the message.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
            {
                output->failed_silently();
                return;
            }
            done += static_cast<std::size_t>(n);
        }
        if constexpr (std::is_base_of_v<log4cpp::RollingFileAppender, Base>)
        {
            // The size is read from the file itself after the write; with the default
            // 10485760-byte limit, the write that takes the file to that size triggers the roll
            // over. A failed lseek skips the check.
            const off_t size = ::lseek(this->_fd, 0, SEEK_END);
            if (size >= 0 && static_cast<std::size_t>(size) >= this->_maxFileSize) this->rollOver();
        }
    }
};

// The log at the path, one of the run's outputs.
Log_Output log_output(const fs::path& path)
{
    // The absolute, lexically normal form makes ./log/run.log and log/run.log the same output
    // path.
    return std::make_shared<velmora::Output_Files::Output>(fs::absolute(path).lexically_normal(), true);
}

bool attached_to_any_category(log4cpp::Appender* appender)
{
    // getCurrentCategories hands the caller a new vector, which the unique_ptr deletes.
    const std::unique_ptr<std::vector<log4cpp::Category*>> categories(log4cpp::Category::getCurrentCategories());
    for (log4cpp::Category* category : *categories)
        for (log4cpp::Appender* attached : category->getAllAppenders())
            if (attached == appender) return true;
    return false;
}

// The category deletes the appenders it owns; one from a property file is ours to delete once no other category
// uses it.
void remove_appender(log4cpp::Category* category, log4cpp::Appender* appender)
{
    // Ownership is read before removal, because removeAppender deletes an owned appender.
    const bool owned = category->ownsAppender(appender);
    category->removeAppender(appender);
    if (!owned && !attached_to_any_category(appender)) delete appender;
}

// The working folder's log folder, locked from before the previous log is archived until the log has moved
// into the run's output folder (or the process ends): runs started together in one folder take turns, so
// each log holds one run's lines. -1 when not held.
int log_folder_lock = -1;

void release_log_folder()
{
    // Does nothing when no lock is held.
    if (log_folder_lock < 0) return;
    ::close(log_folder_lock);
    log_folder_lock = -1;
}

// Waits, saying so on the standard error, while another process holds the folder. A file system without
// locks leaves the folder unlocked.
void lock_log_folder(const fs::path& folder)
{
    // A lock held from an earlier call is dropped first, so at most one descriptor holds the
    // folder.
    release_log_folder();
    // O_CLOEXEC keeps child processes from inheriting the descriptor and, with it, the lock.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened is used unlocked.
    if (fd < 0) return;
    // A non-blocking attempt comes first, so the waiting message is printed only when another
    // process really holds the lock.
    int locked = ::flock(fd, LOCK_EX | LOCK_NB);
    if (locked != 0 && errno == EWOULDBLOCK)
    {
        std::cerr << "Waiting for the run started before in this folder to move its log out of " << folder
                  << std::endl;
        const velmora::Interruptible_Wait wait;
        // The blocking wait is restarted when a signal interrupts it.
        do
            locked = ::flock(fd, LOCK_EX);
        while (locked != 0 && errno == EINTR);
    }
    // Any other failure, such as a file system without flock, leaves the folder unlocked and the
    // descriptor closed.
    if (locked != 0)
    {
        ::close(fd);
        return;
    }
    // The lock lasts as long as this descriptor stays open.
    log_folder_lock = fd;
}
} // namespace

namespace velmora
{
log4cpp::Category* Velmora_Logging_Interface::_pLog = nullptr;
fs::path Velmora_Logging_Interface::_outputFolder;

void Velmora_Logging_Interface::log(const std::string& message, int priority)
{
    // Before initialisation, or after a failed one, messages go to standard error.
    if (_pLog)
        _pLog->log(priority, message);
    else
        std::cerr << message << std::endl;
}

bool Velmora_Logging_Interface::setup_test_logger()
{
    // Uses the root category as it is; no appender is added here.
    _pLog = &log4cpp::Category::getRoot();
    return true;
}

void Velmora_Logging_Interface::ensure_dir_exists(const fs::path& dir)
{
    // create_directory makes only the last level, so the parent must already exist.
    if (!fs::exists(dir)) fs::create_directory(dir);
}

fs::path get_next_dir_in_sequence(const fs::path& folder, const std::string& prefix)
{
    // Returns the first unused name: with archive1 and archive2 present it returns archive3, and
    // it fills a gap such as a missing archive2.
    for (int n = 1;; ++n)
    {
        fs::path candidate = folder / (prefix + std::to_string(n));
        if (!fs::exists(candidate)) return candidate;
    }
}

void Velmora_Logging_Interface::archive_old_logfile(const fs::path& folder, const fs::path& file_name)
{
    if (!fs::exists(folder)) return;
    // The name is chosen first, but the folder is only created once a matching file is found, so
    // no empty archive folder is left behind.
    const fs::path target = get_next_dir_in_sequence(folder, "archive");
    for (const auto& entry : fs::directory_iterator(folder))
    {
        if (entry.is_directory()) continue;
        if (entry.path().filename() != file_name) continue;
        const fs::path destination = target / file_name;
        try
        {
            fs::create_directory(target);
            fs::rename(entry.path(), destination);
        }
        catch (const std::exception& e)
        {
            // Any filesystem error is rethrown with the destination path, and initialize_logger
            // then reports failure.
            throw std::runtime_error("Failed to archive file " + destination.string() + " - " + e.what());
        }
        return;
    }
}

bool Velmora_Logging_Interface::initialize_logger(const fs::path& property_file, const fs::path& log_file, bool append)
{
    try
    {
        // Relative to the working directory of the process.
        const fs::path log_folder = "./log/";
        const fs::path property_path = log_folder / property_file;
        const fs::path log_path = log_folder / log_file;
        ensure_dir_exists(log_folder);
        // log_file may name a subfolder; one level of it is created.
        ensure_dir_exists(log_path.parent_path());
        // Locked before archiving, so a run still writing its log here does not have that log
        // archived from under it.
        lock_log_folder(log_folder);
        if (!append) archive_old_logfile(log_path.parent_path(), log_path.filename());

        if (fs::exists(property_path))
        {
            log4cpp::PropertyConfigurator::configure(property_path.string());
            _pLog = &log4cpp::Category::getRoot();
            // Its file appenders are checked as the default one is.
            replace_file_appenders(_pLog, {});
            _pLog->info("Successfully initialized logging from property file: " + property_path.string());
            return true;
        }

        // A local template: each appender gets its own copy because each one owns and deletes its
        // layout.
        log4cpp::PatternLayout layout;
        layout.setConversionPattern("%d{ISO8601} [%6p] %m%n");
        // The category owns its appenders and each appender its layout.
        auto* file = new Checked_Appender<log4cpp::RollingFileAppender>(log_output(log_path), "file", log_path.string(),
                                                                        10485760, 10, append, 0644);
        auto* console = new log4cpp::OstreamAppender("cout", &std::cout);
        // The file appender above rolls at 10485760 bytes, keeps 10 backups and creates files with
        // mode 0644.
        file->setLayout(copyLayout(&layout));
        console->setLayout(copyLayout(&layout));
        // The file receives DEBUG and above; the console receives only NOTICE and above.
        file->setThreshold(log4cpp::Priority::DEBUG);
        console->setThreshold(log4cpp::Priority::NOTICE);
        log4cpp::Category& root = log4cpp::Category::getRoot();
        root.addAppender(file);
        root.addAppender(console);
        _pLog = &root;
        _pLog->info("Successfully initialized logging from defaults");
        return true;
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << ". error in " << "libs/core/Logger" << ", line " << 181 << std::endl;
        return false;
    }
    catch (...)
    {
        return false;
    }
}

void Velmora_Logging_Interface::set_output_folder(const fs::path& folder)
{
    // The log goes into <folder>/log; create_directories builds every missing level.
    _outputFolder = folder / "log";
    fs::create_directories(_outputFolder);
    change_appender_folder(_pLog);
    // Released only after the log has moved out of ./log, so the next run's archiving cannot take
    // this run's log.
    release_log_folder();
}

bool Velmora_Logging_Interface::copy_log_file_to_output_folder(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    // A rename is tried first; when it fails (for example across file systems), a copy is made and
    // the original stays in place.
    fs::rename(from, to, ec);
    if (!ec) return true;
    try
    {
        fs::copy(from, to);
        return true;
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << ". From " << "libs/core/Logger" << ":" << 225 << std::endl;
        if (_pLog) _pLog->error("Failed to move or copy file into output folder.");
        return false;
    }
}

void Velmora_Logging_Interface::change_appender_folder(log4cpp::Category* category)
{
    replace_file_appenders(category, _outputFolder);
}

void Velmora_Logging_Interface::replace_file_appenders(log4cpp::Category* category, const fs::path& folder)
{
    if (!category) return;
    for (log4cpp::Appender* appender : category->getAllAppenders())
    {
        // Only file appenders are replaced; console appenders stay as they are.
        auto* file = dynamic_cast<log4cpp::FileAppender*>(appender);
        if (!file) continue;
        const fs::path old_path = log4cpp::VelmoraFileAppender::GetFilename(*file);
        const fs::path new_path = folder.empty() ? old_path : folder / old_path.filename();
        const auto* checked = dynamic_cast<const Checked_Writes*>(appender);
        // An appender that is already checked passes on its Output; others, such as those from a
        // property file, get a new one for their current path.
        const Log_Output output = checked != nullptr ? checked->output : log_output(old_path);
        // Closed before the file is moved or copied, so nothing is written to the old file
        // afterwards.
        file->close();
        // Equal when the folder is empty: the replacement then simply reopens the same file in
        // append mode.
        if (new_path != old_path)
        {
            output->moved(fs::absolute(new_path).lexically_normal());
            // The log in the output folder lacks what was written before: it is incomplete.
            if (!copy_log_file_to_output_folder(old_path, new_path)) output->failed();
        }
        // Built before the old appender is removed, because its file, layout and threshold are
        // read from the old one.
        log4cpp::Appender* replacement = copyAppender(file, new_path, output);
        replacement->setLayout(copyLayout(&log4cpp::VelmoraFileAppender::GetLayout(*file)));
        replacement->setThreshold(appender->getThreshold());
        remove_appender(category, appender);
        category->addAppender(replacement);
    }
}

void Velmora_Logging_Interface::close_log_files()
{
    if (!_pLog) return;
    for (log4cpp::Appender* appender : _pLog->getAllAppenders())
        if (dynamic_cast<log4cpp::FileAppender*>(appender) != nullptr)
        {
            // Closed first so a failed close is reported through the checked appender before
            // remove_appender may delete it.
            appender->close();
            remove_appender(_pLog, appender);
        }
}

bool Velmora_Logging_Interface::logs_to_console()
{
    if (!_pLog) return false;
    for (log4cpp::Appender* appender : _pLog->getAllAppenders())
        if (dynamic_cast<log4cpp::OstreamAppender*>(appender) != nullptr) return true;
    return false;
}

log4cpp::Appender* copyAppender(log4cpp::FileAppender* appender, const fs::path& new_path,
                                const std::shared_ptr<Output_Files::Output>& output)
{
    const mode_t mode = appender->getMode();
    // A rolling appender keeps its size limit and backup count. Every copy opens in append mode,
    // so lines already in the file are kept.
    if (auto* rolling = dynamic_cast<log4cpp::RollingFileAppender*>(appender))
        return new Checked_Appender<log4cpp::RollingFileAppender>(output, appender->getName(), new_path.string(),
                                                                  rolling->getMaxFileSize(),
                                                                  rolling->getMaxBackupIndex(), true, mode);
    return new Checked_Appender<log4cpp::FileAppender>(output, appender->getName(), new_path.string(), true, mode);
}

log4cpp::Layout* copyLayout(log4cpp::Layout* layout)
{
    // Only basic, simple and pattern layouts can be copied, and a pattern copy carries only its
    // conversion pattern; any other layout throws, which escapes to the caller.
    if (dynamic_cast<log4cpp::BasicLayout*>(layout)) return new log4cpp::BasicLayout();
    if (dynamic_cast<log4cpp::SimpleLayout*>(layout)) return new log4cpp::SimpleLayout();
    if (auto* pattern = dynamic_cast<log4cpp::PatternLayout*>(layout))
    {
        auto* copy = new log4cpp::PatternLayout();
        copy->setConversionPattern(pattern->getConversionPattern());
        return copy;
    }
    throw std::runtime_error("Could not figure out what type of layout was in use");
}
} // namespace velmora

namespace log4cpp
{
std::function<CategoryStream()> Temporary_Console_Stream()
{
    Category& root = Category::getRoot();
    // Events below NOTICE are dropped at the category. Each call adds one more console appender to
    // root.
    root.setPriority(Priority::NOTICE);
    root.addAppender(new OstreamAppender("cout", &std::cout));
    // Capturing root by reference holds, because the root category lasts for the whole process.
    return [&root]() { return root.noticeStream(); };
}
} // namespace log4cpp

void LogarithmicCountingLogger::increment()
{
    // With step 10 from count 0, it logs at 10, 20, … 100. At 100 the step becomes 100, so the
    // next lines come at 200, 300, … 1000, and so on.
    const int n = ++count;
    // The count > 0 test keeps a zero or negative count from being logged.
    if (n % step == 0 && count > 0) log->info("\t" + std::to_string(count.load()));
    if (count == 10 * step) step = 10 * step;
}
