#pragma once
// The one way a check ends an operation with a fatal error: log the report, log the stack trace, throw
// std::runtime_error. The caller decides what the error does to the run: the stop signals' handling is left as it
// is, so that a reader that skips a bad row, or a run that ends on its last line, still stops on a signal.
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace velmora
{
// What the runtime-error protocol throws: its report is in the log already.
class Reported_Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void raise_runtime_error(const std::string& source_path, int line, const std::string& message);

// Stop requests: after this, SIGINT, SIGTERM, SIGHUP and SIGQUIT (those not ignored already) only note the
// signal and say on the standard error that the process stops after its current step. Stop signals within a
// second of the first are that request delivered again and change nothing; one that comes later ends the process
// at once, as its default action does. The engine ends its run after the step in which the signal came; the
// program logs it.
void install_stop_signal_handlers();

// The signal that asked the process to stop, or 0.
int stop_signal();

// The process is ending: from here stop signals change nothing (and say nothing), so that the ending finishes on
// its last line.
void ignore_stop_signals();

// A blocking wait of the start-up thread (a lock another process holds, a named pipe no one writes): while one
// lasts, the thread that ends the run on a stop signal may claim the waiting thread (claim_waiting_thread), which
// then never leaves the wait. Waits of other threads, and a wait inside another, change nothing.
class Interruptible_Wait
{
public:
    Interruptible_Wait();
    ~Interruptible_Wait();
    Interruptible_Wait(const Interruptible_Wait&) = delete;
    Interruptible_Wait& operator=(const Interruptible_Wait&) = delete;

private:
    bool _marked = false;
};
// A point in a loop of the start-up thread that may be busy for long (a row read): with a stop requested, the
// handler set by end_start_up_at_stop_points ends the run there; it does not return. Other threads, and the
// start-up thread once the handler is unset, pass.
void stop_point();
// Null when the start-up is over.
void end_start_up_at_stop_points(void (*handler)());
// The calling thread's waits are the ones that can be claimed.
void watch_waits_of_this_thread();
// True when the watched thread is in a wait, which it then never leaves: the caller ends the process.
bool claim_waiting_thread();

// "SIGTERM (signal 15)".
std::string signal_description(int signal);

// Logs the current stack trace at ERROR as one event.
void PrintStack();

// Frame filter of the stack trace: false drops the frame.
bool keep_stack_frame(const std::string& file, const std::string& symbol);

// A symbol without template arguments, parameters and return type: "ns::f<int>(int) const" -> "ns::f".
std::string prune_symbol(const std::string& symbol);

// The stack trace as PrintStack logs it.
std::string format_stack_trace();

// "libs/core/World.h" -> "libs/core/World": the source path of a check site.
std::string source_path_of(const char* file);
} // namespace velmora

// RAISE_ERROR(path, line, a << b ...): raise with a fixed source path and line.
#define RAISE_ERROR(path, line, stream_expr)                                                                        \
    do                                                                                                              \
    {                                                                                                               \
        std::ostringstream velmora_error_stream_;                                                                   \
        velmora_error_stream_ << stream_expr;                                                                       \
        ::velmora::raise_runtime_error(path, line, velmora_error_stream_.str());                                    \
    } while (false)

// THROW_EXCEPTION(a << b ...): raise at the check site's own file and line.
#define THROW_EXCEPTION(stream_expr) RAISE_ERROR(::velmora::source_path_of(__FILE__), __LINE__, stream_expr)
