/*
 * Handles stop signals and runtime errors. The first SIGINT, SIGTERM, SIGHUP or SIGQUIT only
 * records a stop that the run polls through stop_signal and stop_point, and a repeat a second or
 * more later ends the process by the signal's default action. One watched thread marks its
 * interruptible waits in a shared state that another thread may claim, after which that wait never
 * returns. raise_runtime_error logs the message and a pruned stack trace, then throws
 * Reported_Error.
 */
#include "core/Runtime_Error.h"

#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <iomanip>
#include <iterator>
#include <iostream>
#include <stdexcept>
#include <thread>

#include <boost/stacktrace.hpp>
#include <dlfcn.h>
#include <unistd.h>

#include "core/Logger.h"

namespace velmora
{
namespace
{
struct Stop_Signal
{
    int number;
    const char* name;
};
constexpr Stop_Signal stop_signals[] = {
    {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}};

// The number of the first stop signal, 0 while none has come; later signals never replace it.
std::atomic<int> requested_stop{0};
// Once ignore_stop_signals sets it, the handler returns at once: signals during the run's end
// neither note a stop nor end the process.
std::atomic<bool> ending{false};
// When the first stop signal came, in nanoseconds of the monotonic clock; 0 before.
std::atomic<std::int64_t> first_stop_at{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler stores into it");
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "the signal handler stores into it");

// A stop signal within this time of the first is the same request delivered twice: timeout, for one, signals
// the program and then its whole process group.
constexpr std::int64_t repeat_window_ns = 1'000'000'000;

std::int64_t monotonic_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Async-signal-safe only: atomics, clock_gettime, sigaction, raise and write.
void note_stop_signal(int signal)
{
    if (ending.load()) return;
    const int saved_errno = errno;
    const std::int64_t now = monotonic_ns();
    std::int64_t none = 0;
    // Only the first signal wins this exchange; on failure `none` receives the first signal's
    // time, which the repeat check measures from.
    if (first_stop_at.compare_exchange_strong(none, now))
    {
        requested_stop.store(signal);
        static const char notice[] = "Stop requested: the run stops after its current step and logs it; another "
                                     "signal, a second or more later, stops it at once.\n";
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, notice, sizeof(notice) - 1);
    }
    else if (now - none >= repeat_window_ns)
    {
        // A second request: the signal's default action, once this handler has returned and unblocked it.
        struct sigaction default_action = {};
        default_action.sa_handler = SIG_DFL;
        sigaction(signal, &default_action, nullptr);
        raise(signal);
    }
    // A signal inside the window does nothing: with a first stop at 5.0 s, one at 5.4 s is dropped
    // and one at 6.2 s ends the process. errno is restored, since the calls above may change it
    // under the interrupted code.
    errno = saved_errno;
}
} // namespace

void install_stop_signal_handlers()
{
    struct sigaction action = {};
    action.sa_handler = note_stop_signal;
    // SA_RESTART resumes system calls the signal interrupts instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // Every stop signal is blocked while the handler runs, so two different signals cannot
    // interleave inside it.
    for (const auto& s : stop_signals) sigaddset(&action.sa_mask, s.number);
    // A signal ignored from the start (SIGHUP under nohup, SIGINT of a background job) stays ignored.
    for (const auto& s : stop_signals)
    {
        struct sigaction current = {};
        if (sigaction(s.number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaction(s.number, &action, nullptr);
    }
}

int stop_signal() { return requested_stop.load(); }

void ignore_stop_signals() { ending.store(true); }

namespace
{
enum Wait_State : int
{
    NOT_WAITING,
    WAITING,
    CLAIMED
};
std::atomic<int> wait_state{NOT_WAITING};
std::atomic<std::thread::id> watched_thread{};
std::atomic<void (*)()> stop_point_handler{nullptr};
} // namespace

void stop_point()
{
    // The relaxed load keeps the common no-stop path cheap; only the watched thread runs the
    // handler, and nothing runs while it is null.
    if (requested_stop.load(std::memory_order_relaxed) == 0 || watched_thread.load() != std::this_thread::get_id())
        return;
    if (auto* const handler = stop_point_handler.load()) handler();
}

void end_start_up_at_stop_points(void (*handler)()) { stop_point_handler.store(handler); }

Interruptible_Wait::Interruptible_Wait()
{
    if (watched_thread.load() != std::this_thread::get_id()) return;
    int none = NOT_WAITING;
    // Only the watched thread marks a wait, and only when no wait is marked, so a nested wait
    // leaves _marked false.
    _marked = wait_state.compare_exchange_strong(none, WAITING);
}

Interruptible_Wait::~Interruptible_Wait()
{
    if (!_marked) return;
    int waiting = WAITING;
    if (wait_state.compare_exchange_strong(waiting, NOT_WAITING)) return;
    // Claimed: another thread ends the process.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void watch_waits_of_this_thread() { watched_thread.store(std::this_thread::get_id()); }

bool claim_waiting_thread()
{
    int waiting = WAITING;
    // Succeeds only while the watched thread is inside a marked wait; from then on that wait's
    // destructor never returns.
    return wait_state.compare_exchange_strong(waiting, CLAIMED);
}

std::string signal_description(int signal)
{
    for (const auto& s : stop_signals)
        if (s.number == signal) return std::string(s.name) + " (signal " + std::to_string(signal) + ")";
    return "signal " + std::to_string(signal);
}

bool keep_stack_frame(const std::string& file, const std::string& symbol)
{
    // Drops frames of the signal handler and of PrintStack itself, matched by file or symbol text.
    return file.find("Signal_Handler.h") == std::string::npos && symbol.find("PrintStack") == std::string::npos &&
           symbol.find("handler(int)") == std::string::npos;
}

std::string prune_symbol(const std::string& symbol)
{
    static const std::string anonymous = "(anonymous namespace)";
    std::string text = symbol;
    // The placeholder hides the parentheses of "(anonymous namespace)" so that the loop below does
    // not take them for a parameter list.
    for (auto p = text.find(anonymous); p != std::string::npos; p = text.find(anonymous, p))
        text.replace(p, anonymous.size(), "\x01");

    std::string pruned;
    const auto ends_with = [&pruned](const std::string& suffix) {
        return pruned.size() >= suffix.size() &&
               pruned.compare(pruned.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    // Drop template arguments and parameter lists; the '<' of operator< and operator<< is a name.
    int angles = 0, parentheses = 0;
    for (char c : text)
    {
        const bool in_name = angles == 0 && parentheses == 0;
        // For operator<< the first '<' follows "operator" and the second follows "operator<", so
        // both stay in the name.
        if (c == '<' && in_name && (ends_with("operator") || ends_with("operator<")))
            pruned += c;
        else if (c == '<')
            ++angles;
        else if (c == '>' && angles > 0)
            --angles;
        else if (c == '(' && angles == 0)
            ++parentheses;
        else if (c == ')' && parentheses > 0)
            --parentheses;
        else if (in_name)
            pruned += c;
    }
    // Qualifiers after the parameters, then the return type before the name.
    while (!pruned.empty() && pruned.back() == ' ') pruned.pop_back();
    // " &&" comes before " &" so an rvalue qualifier goes whole; the size test keeps a name that
    // is only the suffix.
    for (const std::string& suffix : {std::string(" const"), std::string(" volatile"), std::string(" &&"),
                                      std::string(" &"), std::string("&&"), std::string("&")})
        if (pruned.size() > suffix.size() && ends_with(suffix)) pruned.erase(pruned.size() - suffix.size());
    // Worked through: "void (anonymous namespace)::f<int>(int) const" becomes "void", placeholder,
    // "::f const", loses " const", then "void ", and the placeholder turns back into the
    // namespace; it also keeps that namespace's blank away from this cut.
    if (const auto blank = pruned.find_last_of(' '); blank != std::string::npos) pruned.erase(0, blank + 1);
    for (auto p = pruned.find('\x01'); p != std::string::npos; p = pruned.find('\x01', p + anonymous.size()))
        pruned.replace(p, 1, anonymous);
    return pruned;
}

std::string format_stack_trace()
{
    std::ostringstream out;
    out << "Stack trace (most recent call first):\n";
    const boost::stacktrace::stacktrace trace;
    std::size_t index = 0;
    for (const auto& frame : trace)
    {
        const std::string symbol = frame.name();
        const std::string file = frame.source_file();
        if (!keep_stack_frame(file, symbol) || symbol.find("format_stack_trace") != std::string::npos) continue;
        // Addresses relative to their object file, so that they match the binary on disk.
        auto address = reinterpret_cast<std::uintptr_t>(frame.address());
        if (Dl_info info{}; dladdr(frame.address(), &info) && info.dli_fbase)
            address -= reinterpret_cast<std::uintptr_t>(info.dli_fbase);
        // The address is printed as 12 zero-padded hex digits; decimal output and blank fill are
        // restored for the index and line numbers that follow.
        out << '#' << index++ << " 0x" << std::hex << std::setw(12) << std::setfill('0') << address << std::dec
            << std::setfill(' ') << " in " << (symbol.empty() ? "<unknown>" : prune_symbol(symbol)) << '\n';
        if (!file.empty())
            out << "      at " << file.substr(file.find_last_of('/') + 1) << ':' << frame.source_line() << '\n';
    }
    return out.str();
}

void PrintStack()
{
    Velmora_Logging_Interface::error(format_stack_trace());
}

[[noreturn]] void raise_runtime_error(const std::string& source_path, int line, const std::string& message)
{
    std::ostringstream report;
    report << "\n\tRUNTIME_ERROR at " << source_path << ":" << line << "\n\tMessage: " << message << "\n\n";
    Velmora_Logging_Interface::error(report.str());
    PrintStack();
    throw Reported_Error("An exception occurred, check your logs: " + message);
}

std::string source_path_of(const char* file)
{
    std::string path(file);
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    // Strips the extension only when the last dot follows the last slash: "libs/core/World.cpp"
    // gives "libs/core/World", while "a.d/World" is kept whole.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    return path;
}
} // namespace velmora
