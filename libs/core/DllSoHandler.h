#pragma once
// Holder of one dynamically loaded library, looked for first in the executable's own folder.
#include <filesystem>

namespace velmora
{
class DllSoHandler
{
public:
    DllSoHandler() = default;
    DllSoHandler(const DllSoHandler&) = delete;
    DllSoHandler& operator=(const DllSoHandler&) = delete;
    ~DllSoHandler();

    // Closes a library held before, then opens executable folder / name when that exists, else name as
    // given, with lazy symbol binding. Failure stops the run.
    void Load_Library(const std::filesystem::path& library_name);

    const std::filesystem::path& library_name() const { return _library_name; }
    const std::filesystem::path& loaded_path() const { return _loaded_path; }
    void* handle() const { return _handle; }

private:
    void close();

    std::filesystem::path _library_name;
    std::filesystem::path _loaded_path;
    void* _handle = nullptr;
};

// Folder of the running executable from /proc/self/exe; empty when the link cannot be read.
std::filesystem::path executable_folder();
} // namespace velmora
