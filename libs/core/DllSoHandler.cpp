/*
 * Opens one dynamic library with dlopen, preferring a copy beside the running executable, and
 * closes it on reload or destruction; load failures raise dlerror's reason.
 */
#include "core/DllSoHandler.h"

#include <dlfcn.h>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"

namespace fs = std::filesystem;

namespace velmora
{
fs::path executable_folder()
{
    std::error_code error;
    // The link's target is the running binary; any read error gives an empty folder, so the name
    // is used as given.
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return executable.parent_path();
}

DllSoHandler::~DllSoHandler() { close(); }

void DllSoHandler::close()
{
    if (_handle) dlclose(_handle);
    // Nulled so a later close or the destructor does not dlclose the same handle again.
    _handle = nullptr;
}

void DllSoHandler::Load_Library(const fs::path& library_name)
{
    const fs::path folder = executable_folder();
    _library_name = library_name;
    close();

    std::error_code error;
    const fs::path beside_executable = folder / library_name;
    // An empty folder or a missing file falls back to the name as given, which dlopen then
    // resolves by its own rules.
    _loaded_path = !folder.empty() && fs::exists(beside_executable, error) ? beside_executable : library_name;
    _handle = dlopen(_loaded_path.c_str(), RTLD_LAZY);
    if (!_handle)
    {
        const char* reason = dlerror();
        RAISE_ERROR("libs/core/DllSoHandler", 97,
                    "Unable to load the dynamic library: " << ::quoted(_loaded_path) << ", ERROR: "
                        << (reason ? escape_for_message(reason, message_path_limit) : "unknown error"));
    }
    Velmora_Logging_Interface::notice("Loaded: " + ::quoted(_loaded_path));
}
} // namespace velmora
