#pragma once
// Every file a run writes, known from the attempt to open it. The registry holds each file's state, which its
// writer reports: a failed open, write, flush or close leaves the file incomplete, and the run's end names the
// files found incomplete. The registry never touches a writer's file or stream: each writer closes its own files,
// on the thread that writes them, before the run's end.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace velmora
{
class Output_Files
{
public:
    // One file of the run, held by its writer from the attempt to open it. The file is let go with the handle; a
    // failure reported before is still named at the run's end.
    class Output
    {
    public:
        Output() = default;
        // `log`: the log's own file, which is closed after the run's last line.
        explicit Output(const std::filesystem::path& file, bool log = false);
        Output(Output&& other) noexcept;
        Output& operator=(Output&& other) noexcept;
        Output(const Output&) = delete;
        Output& operator=(const Output&) = delete;
        ~Output();

        // The file's writing failed: it is named among the run's incomplete outputs. The first report of the file
        // is logged at WARN: `warning`, or "Cannot write file - <path>: the file is incomplete" when it is empty.
        void failed(const std::string& warning = "");
        // As failed, without a word: for the log, which cannot log its own failure.
        void failed_silently();
        // The file was moved (renamed) while the run writes it.
        void moved(const std::filesystem::path& to);

    private:
        void mark(const std::string* warning);
        void let_go();
        std::uint64_t _id = 0;
    };

    // A writer without a handle found the file's writing failed. Named as its quoted path, after a WARN the first
    // time; `part` names what is incomplete instead (a table of a database, say), whose writer logged the failure
    // already.
    static void failed(const std::filesystem::path& file, const std::string& part = "");
    // The outputs found incomplete since the last call, in the order they were found, each once. With
    // `writers_closed`, every writer has closed its files (but the log's): a file still held then was never closed,
    // and is named after a WARN.
    static std::vector<std::string> check_all(bool writers_closed = false);
};

// A text file written through a stream, one of the run's outputs from the attempt to open it: a failed open (logged
// "Cannot open file - <path>" at WARN), write, flush or close leaves it incomplete. The stream keeps its file: it is
// opened and closed only here, so that no close escapes the check (an std::ostream has neither). Only its writer
// closes it (close, or the destructor), which lets the file go.
class Output_Stream : public std::ostream
{
public:
    Output_Stream();
    // `warn_refusal` false: the caller reports a refused open itself (a runtime error naming the file).
    explicit Output_Stream(const std::filesystem::path& file,
                           std::ios::openmode mode = std::ios::out | std::ios::trunc, bool warn_refusal = true);
    Output_Stream(const Output_Stream&) = delete;
    Output_Stream& operator=(const Output_Stream&) = delete;
    ~Output_Stream() override;

    void open(const std::filesystem::path& file, std::ios::openmode mode = std::ios::out | std::ios::trunc,
              bool warn_refusal = true);
    bool is_open() const { return _file_buffer.is_open(); }
    // Writes what is buffered to the file; a failure is reported at once.
    Output_Stream& flush();
    void close();
    const std::filesystem::path& path() const { return _file; }

private:
    void check();
    std::filebuf _file_buffer;
    std::filesystem::path _file;
    Output_Files::Output _output;
};
} // namespace velmora
