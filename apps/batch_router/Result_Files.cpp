/*
 * Keeps the run's two result files in step. Workers fill the per-thread buffers, then
 * Flush_Results or Flush_All_Results hands each buffer pair to append_pair. append_pair appends to
 * both Result_Files and cuts both back when either write fails. Once a file has failed it takes no
 * more blocks, and Output_Files reports it as incomplete.
 */
#include "Result_Files.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"

namespace Batch_Router_Components
{
Batch_Router_Settings settings;
std::vector<std::string> results_by_thread;
std::vector<std::string> path_details_by_thread;
std::vector<std::int32_t> object_count_by_thread;
std::vector<std::int64_t> finished_trips_by_thread;
Result_File fw_output;
Result_File fw_output_details;
velmora::Spin_Lock results_flush_lock{0};

// Close comes first, so reopening a Result_File lets go of any earlier descriptor and Output
// entry. A new Output entry is registered before the open is tried, so a file that cannot be
// created is still listed as incomplete.
void Result_File::Open(const std::string& path)
{
    Close();
    _path = path;
    _output = velmora::Output_Files::Output(path);
    _size = 0;
    _failed = false;
    _fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (_fd >= 0) return;
    const int error = errno;
    _failed = true;
    _output.failed();
    THROW_EXCEPTION("file " << ::quoted(path) << " could not be opened: " << std::strerror(error));
}

// _size counts only whole blocks. It grows after the entire text is written, so Cut_Back(_size)
// removes exactly the partial block. A write that returns 0 bytes is reported as ENOSPC, because
// the loop would otherwise never end.
bool Result_File::Append(const std::string& text)
{
    if (_fd < 0 || _failed) return false;
    std::size_t done = 0;
    while (done < text.size())
    {
        const ssize_t n = ::write(_fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
        {
            velmora::Velmora_Logging_Interface::error("writing to " + ::quoted(_path) +
                                                      " failed: " + std::strerror(n < 0 ? errno : ENOSPC));
            Cut_Back(_size);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    _size += static_cast<off_t>(text.size());
    return true;
}

// The lseek moves the write position back to the cut, so later writes through this descriptor
// cannot leave a gap of zeros.
void Result_File::Cut_Back(off_t size)
{
    _failed = true;
    _output.failed();
    _size = size;
    if (_fd < 0) return;
    // A device such as /dev/full has no size to cut; a regular file must lose its partial block.
    if (::ftruncate(_fd, size) != 0 && errno != EINVAL)
        velmora::Velmora_Logging_Interface::error(
            ::quoted(_path) + " could not be cut back to its last whole block: " + std::strerror(errno));
    ::lseek(_fd, size, SEEK_SET);
}

// Resetting _output releases this file's entry, so a later Open starts a fresh one.
void Result_File::Close()
{
    if (_fd >= 0 && ::close(_fd) != 0)
    {
        _failed = true;
        _output.failed();
    }
    _fd = -1;
    _output = velmora::Output_Files::Output();
}

namespace
{
// Both files take the block pair, or neither does. Returns the name of the file that took no more, or null.
const char* append_pair(std::string& results, std::string& details)
{
    // The sizes are taken before either append so both files can be restored. For example, with
    // results at 500 bytes and details at 900, a results append that reaches 620 followed by a
    // failed details append cuts the files back to 500 and 900. When the results write itself
    // fails, the details append is skipped.
    const off_t results_size = fw_output.Size();
    const off_t details_size = fw_output_details.Size();
    const char* failed = !fw_output.Append(results)           ? results_file_name
                         : !fw_output_details.Append(details) ? details_file_name
                                                              : nullptr;
    // Both buffers are cleared even on failure: the block is dropped rather than retried, and the
    // buffers keep their capacity.
    results.clear();
    details.clear();
    if (failed)
    {
        fw_output.Cut_Back(results_size);
        fw_output_details.Cut_Back(details_size);
    }
    return failed;
}
} // namespace

void Create_Result_Buffers(int num_workers)
{
    results_by_thread.assign(static_cast<std::size_t>(num_workers), std::string());
    path_details_by_thread.assign(static_cast<std::size_t>(num_workers), std::string());
    object_count_by_thread.assign(static_cast<std::size_t>(num_workers), 0);
    finished_trips_by_thread.assign(static_cast<std::size_t>(num_workers), 0);
}

std::int64_t Finished_Trips()
{
    std::int64_t sum = 0;
    for (const auto count : finished_trips_by_thread) sum += count;
    return sum;
}

void Open_Result_Files(const std::filesystem::path& folder)
{
    fw_output.Open((folder / results_file_name).string());
    fw_output_details.Open((folder / details_file_name).string());
    // Each header already ends in a newline, so the extra one leaves an empty line after it.
    std::string results = std::string(results_header) + '\n';
    std::string details = std::string(details_header) + '\n';
    if (const char* failed = append_pair(results, details)) THROW_EXCEPTION("could not write to '" << failed << "'");
}

void Write_Result_Line(std::string& out, const Result_Values& values)
{
    // Each value's bits are reinterpreted as the float that result_values packed. Integers take
    // the tab separator, and each number takes its unit suffix.
    const auto number = [&](std::size_t i, const char* suffix) {
        float value;
        std::memcpy(&value, &values[i], sizeof value);
        write_number(out, value, suffix);
    };
    const auto integer = [&](std::size_t i) { write_integer(out, static_cast<std::int32_t>(values[i]), '\t'); };
    integer(0);
    integer(1);
    number(2, " s\t");
    number(3, " m\t");
    for (std::size_t i = 4; i < 14; ++i)
        number(i, " s\t");
    integer(14);
    for (std::size_t i = 15; i < 18; ++i)
        number(i, " s\t");
    number(18, " dollars\n");
}

void Flush_Results(int thread)
{
    velmora::ScopedLock lock(results_flush_lock);
    const auto t = static_cast<std::size_t>(thread);
    object_count_by_thread[t] = 0;
    if (const char* failed = append_pair(results_by_thread[t], path_details_by_thread[t]))
        THROW_EXCEPTION("could not write to '" << failed << "'");
}

void Flush_All_Results()
{
    // Once a pair fails, or either file is closed, the remaining workers' blocks are skipped and
    // stay in their buffers. Every counter is still reset.
    bool failed = !fw_output.Is_Open() || !fw_output_details.Is_Open();
    for (std::size_t t = 0; t < results_by_thread.size(); ++t)
    {
        if (!failed) failed = append_pair(results_by_thread[t], path_details_by_thread[t]) != nullptr;
        object_count_by_thread[t] = 0;
    }
    fw_output.Close();
    fw_output_details.Close();
}
} // namespace Batch_Router_Components
