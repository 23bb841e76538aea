#pragma once
// A named pipe for tests of code that must refuse one. Were the code to open it for reading anyway, the pipe's
// writer lets the opening return on an empty file, so that such a test fails instead of waiting for ever.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::test
{
class Named_Pipe
{
public:
    explicit Named_Pipe(std::filesystem::path path) : _path(std::move(path))
    {
        _made = ::mkfifo(_path.c_str(), 0644) == 0;
        _writer = std::thread([this] {
            while (!_done)
            {
                // Succeeds only while a reader waits at its opening.
                const int fd = ::open(_path.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~Named_Pipe()
    {
        _done = true;
        _writer.join();
    }
    Named_Pipe(const Named_Pipe&) = delete;
    Named_Pipe& operator=(const Named_Pipe&) = delete;

    bool made() const { return _made; }
    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
    bool _made = false;
    std::atomic<bool> _done{false};
    std::thread _writer;
};
} // namespace velmora::test
