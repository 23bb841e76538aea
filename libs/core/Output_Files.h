#pragma once
// Every file a run writes, known from its opening. Each is checked once when the run ends, whatever way it ends
// (or earlier, when its owner lets it go): a file whose writing failed is named among the run's incomplete
// outputs. Writers that find a failure themselves report it at once.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace velmora
{
class Output_Files
{
public:
    // True when everything written reached the file; called once.
    using Check = std::function<bool()>;

    // A file the run writes; `owner` lets it go with release.
    static void track(const std::filesystem::path& file, Check check, const void* owner = nullptr);
    // A stream's file: the check closes the stream; a failed write, flush or close leaves it incomplete.
    static void track(const std::filesystem::path& file, std::ofstream& stream, const void* owner = nullptr);
    // The file was moved (renamed) while the run writes it.
    static void moved(const std::filesystem::path& from, const std::filesystem::path& to);
    // A writer found the file's writing failed. Named as its quoted path, after a WARN the first time; `part` names
    // what is incomplete instead (a table of a database, say), whose writer logged the failure already.
    static void failed(const std::filesystem::path& file, const std::string& part = "");
    // Checks the owner's files now and forgets their checks: the owner goes away.
    static void release(const void* owner);
    // Checks every file not checked yet, in the order of opening, and returns the outputs found incomplete since
    // the last call, each once: a WARN names each file found so that no writer reported.
    static std::vector<std::string> check_all();
};
} // namespace velmora
