#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it at the end of the test.
#include <atomic>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace velmora::test
{
class temp_folder
{
public:
    temp_folder()
    {
        static std::atomic<int> counter{0};
        _path = std::filesystem::temp_directory_path() /
                ("velmora_io_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(_path);
        std::filesystem::create_directories(_path);
    }
    ~temp_folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};
} // namespace velmora::test
