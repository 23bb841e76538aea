#include "core/Runtime_Error.h"

#include <csignal>
#include <iostream>
#include <stdexcept>

#include <boost/stacktrace.hpp>

#include "core/Logger.h"

namespace velmora
{
void remove_signal_handlers()
{
    std::cout << "Removing signal handlers" << std::endl;
    static const int signals[] = {SIGINT,  SIGILL,  SIGABRT, SIGFPE,  SIGSEGV, SIGTERM, SIGQUIT,
                                  SIGBUS,  SIGALRM, SIGTSTP, SIGXCPU, SIGXFSZ, SIGPWR};
    for (int s : signals) std::signal(s, SIG_DFL);
    Velmora_Logging_Interface::info("Turned off signal handler");
}

bool keep_stack_frame(const std::string& file, const std::string& symbol)
{
    return file.find("Signal_Handler.h") == std::string::npos && symbol.find("PrintStack") == std::string::npos &&
           symbol.find("handler(int)") == std::string::npos;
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
        out << '#' << index++ << ' ' << frame.address() << " in " << (symbol.empty() ? "<unknown>" : symbol) << '\n';
        if (!file.empty()) out << "      at " << file.substr(file.find_last_of('/') + 1) << ':' << frame.source_line() << '\n';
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
    remove_signal_handlers();
    PrintStack();
    throw std::runtime_error("An exception occurred, check your logs: " + message);
}

std::string source_path_of(const char* file)
{
    std::string path(file);
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    return path;
}
} // namespace velmora
