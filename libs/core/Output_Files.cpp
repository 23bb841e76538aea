#include "core/Output_Files.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "core/Logger.h"
#include "core/Velmora_Utils.h"

namespace fs = std::filesystem;

namespace velmora
{
namespace
{
struct Entry
{
    fs::path file;
    std::string part; // names the output instead of the file, when given
    bool held = true; // by its writer's handle
    bool log = false; // closed after the run's last line
    bool failed = false;
};

// Never destroyed: writers that are statics may still let their files go at the process's end.
struct Registry
{
    std::mutex lock;
    std::uint64_t next_id = 1;
    std::map<std::uint64_t, Entry> entries; // held, or failed and not named yet
    std::vector<std::uint64_t> found;       // failed since the last check_all, in order
    std::vector<std::string> warned;        // every name logged at WARN
};

Registry& registry()
{
    static auto* const instance = new Registry();
    return *instance;
}

std::string name_of(const Entry& entry) { return entry.part.empty() ? quoted(entry.file) : entry.part; }

// Marks the entry failed, once; returns the WARN to log outside the lock (empty for none).
std::string mark_failed(Registry& r, std::uint64_t id, const std::string* warning)
{
    Entry& entry = r.entries.at(id);
    if (entry.failed) return {};
    entry.failed = true;
    r.found.push_back(id);
    const std::string name = name_of(entry);
    if (warning == nullptr || std::find(r.warned.begin(), r.warned.end(), name) != r.warned.end()) return {};
    r.warned.push_back(name);
    return warning->empty() ? "Cannot write file - " + name + ": the file is incomplete" : *warning;
}
} // namespace

Output_Files::Output::Output(const fs::path& file, bool log)
{
    Registry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    _id = r.next_id++;
    Entry entry;
    entry.file = file;
    entry.log = log;
    r.entries.emplace(_id, std::move(entry));
}

Output_Files::Output::Output(Output&& other) noexcept : _id(std::exchange(other._id, 0)) {}

Output_Files::Output& Output_Files::Output::operator=(Output&& other) noexcept
{
    if (this != &other)
    {
        let_go();
        _id = std::exchange(other._id, 0);
    }
    return *this;
}

Output_Files::Output::~Output() { let_go(); }

void Output_Files::Output::let_go()
{
    if (_id == 0) return;
    Registry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    const auto entry = r.entries.find(_id);
    // A failure still to be named keeps its entry until check_all.
    if (entry->second.failed)
        entry->second.held = false;
    else
        r.entries.erase(entry);
    _id = 0;
}

void Output_Files::Output::mark(const std::string* warning)
{
    if (_id == 0) return;
    std::string message;
    {
        Registry& r = registry();
        const std::lock_guard<std::mutex> guard(r.lock);
        message = mark_failed(r, _id, warning);
    }
    if (!message.empty()) Velmora_Logging_Interface::warn(message);
}

void Output_Files::Output::failed(const std::string& warning) { mark(&warning); }

void Output_Files::Output::failed_silently() { mark(nullptr); }

void Output_Files::Output::moved(const fs::path& to)
{
    if (_id == 0) return;
    Registry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    r.entries.at(_id).file = to;
}

void Output_Files::failed(const fs::path& file, const std::string& part)
{
    const std::string no_warning;
    std::string message;
    {
        Registry& r = registry();
        const std::lock_guard<std::mutex> guard(r.lock);
        const std::uint64_t id = r.next_id++;
        Entry entry;
        entry.file = file;
        entry.part = part;
        entry.held = false;
        r.entries.emplace(id, std::move(entry));
        // A part's writer has logged the failure already.
        message = mark_failed(r, id, part.empty() ? &no_warning : nullptr);
    }
    if (!message.empty()) Velmora_Logging_Interface::warn(message);
}

std::vector<std::string> Output_Files::check_all(bool writers_closed)
{
    std::vector<std::string> warnings;
    std::vector<std::string> named;
    {
        Registry& r = registry();
        const std::lock_guard<std::mutex> guard(r.lock);
        if (writers_closed)
            for (const auto& [id, entry] : r.entries)
                if (entry.held && !entry.log)
                {
                    const std::string warning = "File - " + name_of(entry) +
                                                " was not closed by its writer before the run's end: the file may be "
                                                "incomplete";
                    std::string message = mark_failed(r, id, &warning);
                    if (!message.empty()) warnings.push_back(std::move(message));
                }
        for (const std::uint64_t id : r.found)
        {
            const auto entry = r.entries.find(id);
            const std::string name = name_of(entry->second);
            if (std::find(named.begin(), named.end(), name) == named.end()) named.push_back(name);
            // Named now: a held file's later failures are not named again.
            if (!entry->second.held) r.entries.erase(entry);
        }
        r.found.clear();
    }
    for (const auto& warning : warnings) Velmora_Logging_Interface::warn(warning);
    return named;
}

Output_Stream::Output_Stream() : std::ostream(nullptr) { rdbuf(&_file_buffer); }

Output_Stream::Output_Stream(const fs::path& file, std::ios::openmode mode, bool warn_refusal) : Output_Stream()
{
    open(file, mode, warn_refusal);
}

Output_Stream::~Output_Stream() { close(); }

void Output_Stream::open(const fs::path& file, std::ios::openmode mode, bool warn_refusal)
{
    close();
    clear();
    _file = file;
    _output = Output_Files::Output(file);
    if (_file_buffer.open(file, mode | std::ios::out) != nullptr) return;
    setstate(std::ios::failbit);
    if (warn_refusal)
        _output.failed("Cannot open file - " + quoted(file));
    else
        _output.failed_silently();
}

Output_Stream& Output_Stream::flush()
{
    if (is_open())
    {
        std::ostream::flush();
        check();
    }
    return *this;
}

void Output_Stream::close()
{
    // Closing flushes; a failed flush or close fails the stream, an earlier failed write has.
    if (is_open() && _file_buffer.close() == nullptr) setstate(std::ios::failbit);
    check();
    _output = Output_Files::Output();
}

void Output_Stream::check()
{
    if (fail()) _output.failed();
}
} // namespace velmora
