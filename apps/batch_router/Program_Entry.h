#pragma once
// Start-up helpers of the program: the logged command line, the build metadata and the worker count.
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <log4cpp/CategoryStream.hh>

namespace Batch_Router_Components
{
// Returns a fresh log stream; each stream is one log line.
using Stream_Source = std::function<log4cpp::CategoryStream()>;

// Logs "Exe: " and the program path, then the arguments one per line (or "There were no arguments;"), and
// returns the arguments after the program path.
std::vector<std::string> handle_args(const Stream_Source& stream, int argc, char** argv);

// Logs the host, the git branch and commit of the build, the compile time and the configuration.
void log_metadata(const Stream_Source& stream, const std::string& compile_time);

// Most worker threads a run may have: far more than any machine it runs on has cores.
inline constexpr int max_worker_threads = 1024;

// The fourth argument: the number of worker threads; absent, zero or negative gives one worker. A text that
// is not an integer, or a count above max_worker_threads, is a runtime error.
int worker_count(const std::vector<std::string>& args);

// The three file arguments may name files that do not exist yet (the scenario names the databases read), but
// none may be empty or a directory: that is a runtime error naming the argument (an empty one by its position
// too).
void check_file_arguments(const std::vector<std::string>& args);

// The first argument names the supply database, but the network is read from the one the scenario names
// (database_name, or input_supply_database_name): when the two are different files, a warning names both.
// Paths of existing files are compared as files, others as paths made absolute and resolved.
void warn_other_supply_database(const std::string& supply_argument, const std::filesystem::path& scenario_supply);

// Readies the main heap for the start-up's many small objects (network records, trips, their plans and agents):
// the heap is extended once by a large reserve that it keeps, advised as huge pages, so that filling it faults
// in 2 MiB at a time rather than 4 KiB; allocations up to 32 MiB then come from the heap too. Advice only: a
// system without huge pages runs as before, and so does a process with a bounded address space or data
// segment, or a heap that cannot grow in place.
void reserve_huge_page_heap();

// The run's last line, made from the outputs found incomplete (quoted paths, or the part of a database): an ERROR
// line, or the NOTICE of a completed run.
struct Last_Line
{
    std::string text;
    bool error = true;
};
using Last_Line_Maker = std::function<Last_Line(const std::vector<std::string>& incomplete)>;

// Ends the run's report, however the run ends, once its writers have closed their files (`writers_closed`; false
// when the main thread is held in a wait and its files stay as they are): from here stop signals change nothing;
// the outputs found incomplete (Output_Files), and with `writers_closed` those still open, are named on the last
// line that `last_line` makes, which also reaches the standard error when the log has no console appender. The log
// is then closed and checked after its last line: a log found incomplete is named on the last line made again, an
// ERROR line on the console. True when every output, the log included, is whole.
bool end_report(const Last_Line_Maker& last_line, bool writers_closed = true);

// What the exception says, as a stopped run names its cause: a file system error's paths, which the standard
// library writes as they are, escaped.
std::string exception_text(const std::exception& error);

// The last line of a run stopped by an error that reached the program's entry: a runtime error already logged
// in full (`logged`), or one that came without the runtime-error protocol (std::bad_alloc, a thread that could not
// be started, ...): what stopped the run after the last step it logged (`what` on one line, shortened; a longer
// text not logged yet goes whole above it) and the outputs found incomplete (end_report).
void log_stopped_run(const std::string& what, const std::string& last_step, bool logged);

// A run stopped by a signal (velmora::stop_signal()): its last line (end_report) says at ERROR which signal stopped
// it, when, how many trips were finished, and names the outputs found incomplete, or says the finished trips'
// results are kept; returns the exit status, 128 + the signal's number.
int report_interruption(int signal, const std::string& when, bool writers_closed = true);
} // namespace Batch_Router_Components

namespace Batch_Router_Components
{
// The main loop and the shutdown: runs the engine to its last iteration, then appends every worker's
// remaining result lines and closes the files (file output), calls finish_outputs (the run's other outputs, closed
// there), terminates the world and ends the report (end_report). Returns the exit status: 0 for a completed
// run, 1 when the main loop ended with an error or an output is incomplete, 128 + the signal's number when a stop
// signal ended it (report_interruption); the lines of the trips finished before an error or the signal are kept in
// the files. A run that fails ends on one ERROR line saying what stopped it and which outputs are incomplete.
int Run_Main_Loop_And_Shutdown(const std::function<void()>& finish_outputs);
} // namespace Batch_Router_Components
