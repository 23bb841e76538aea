#include "core/Output_Files.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <utility>

#include "core/Logger.h"
#include "core/Velmora_Utils.h"

namespace fs = std::filesystem;

namespace velmora
{
namespace
{
struct Tracked
{
    fs::path file;
    Output_Files::Check check;
    const void* owner;
};

// Never destroyed: owners that are statics may still release at the process's end.
struct Registry
{
    std::mutex lock;
    std::vector<Tracked> tracked;        // not checked yet, in the order of opening
    std::vector<std::string> incomplete; // found since the last check_all, each once
};

Registry& registry()
{
    static auto* const instance = new Registry();
    return *instance;
}

// Adds the name once; a WARN names a file the first time.
void report(const std::string& name, bool warn)
{
    {
        Registry& r = registry();
        const std::lock_guard<std::mutex> guard(r.lock);
        if (std::find(r.incomplete.begin(), r.incomplete.end(), name) != r.incomplete.end()) return;
        r.incomplete.push_back(name);
    }
    if (warn) Velmora_Logging_Interface::warn("Cannot write file - " + name + ": the file is incomplete");
}

// Runs the checks outside the lock: a check may report, and may log.
void check(const std::vector<Tracked>& due)
{
    for (const auto& entry : due)
        if (!entry.check()) report(quoted(entry.file), true);
}
} // namespace

void Output_Files::track(const fs::path& file, Check check, const void* owner)
{
    Registry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    r.tracked.push_back({file, std::move(check), owner});
}

void Output_Files::track(const fs::path& file, std::ofstream& stream, const void* owner)
{
    track(
        file,
        [&stream] {
            // Closing flushes; a failed flush or close sets the failbit, an earlier failed write the badbit.
            if (stream.is_open()) stream.close();
            return !stream.fail();
        },
        owner);
}

void Output_Files::moved(const fs::path& from, const fs::path& to)
{
    Registry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    for (auto& entry : r.tracked)
        if (entry.file == from) entry.file = to;
}

void Output_Files::failed(const fs::path& file, const std::string& part)
{
    report(part.empty() ? quoted(file) : part, part.empty());
}

void Output_Files::release(const void* owner)
{
    if (owner == nullptr) return;
    std::vector<Tracked> due;
    {
        Registry& r = registry();
        const std::lock_guard<std::mutex> guard(r.lock);
        const auto kept = std::stable_partition(r.tracked.begin(), r.tracked.end(),
                                                [owner](const Tracked& entry) { return entry.owner != owner; });
        std::move(kept, r.tracked.end(), std::back_inserter(due));
        r.tracked.erase(kept, r.tracked.end());
    }
    check(due);
}

std::vector<std::string> Output_Files::check_all()
{
    Registry& r = registry();
    std::vector<Tracked> due;
    {
        const std::lock_guard<std::mutex> guard(r.lock);
        due.swap(r.tracked);
    }
    check(due);
    std::vector<std::string> found;
    const std::lock_guard<std::mutex> guard(r.lock);
    found.swap(r.incomplete);
    return found;
}
} // namespace velmora
