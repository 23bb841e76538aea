#include "Program_Entry.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <sstream>
#include <system_error>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "Result_Files.h"
#include "core/Logger.h"
#include "core/Output_Files.h"
#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"
#include "core/World.h"
#include "core/units.h"
#include "repository/File_Reader.h"

#ifndef VELMORA_GIT_BRANCH
#define VELMORA_GIT_BRANCH "unknown"
#endif
#ifndef VELMORA_GIT_COMMIT
#define VELMORA_GIT_COMMIT "unknown"
#endif

namespace Batch_Router_Components
{
std::vector<std::string> handle_args(const Stream_Source& stream, int argc, char** argv)
{
    stream() << "Exe: " << (argc > 0 ? escape_for_message(argv[0], message_path_limit) : "");
    if (argc < 2)
        stream() << "There were no arguments;";
    else
        stream() << "Arguments:";
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
    {
        stream() << i << ": " << escape_for_message(argv[i], message_path_limit);
        args.emplace_back(argv[i]);
    }
    return args;
}

void log_metadata(const Stream_Source& stream, const std::string& compile_time)
{
    char host[1024] = {0};
    if (gethostname(host, sizeof(host) - 1) != 0) throw std::system_error(errno, std::generic_category(), "gethostname");
    stream() << "Running on host:       '" << host << "'";
    stream() << "Built with git branch: " << VELMORA_GIT_BRANCH;
    stream() << "Git commit hash:       " << VELMORA_GIT_COMMIT;
    stream() << "Compiled at:           " << compile_time << " (UTC)";
    stream() << "Configuration:         " << "release";
}

int worker_count(const std::vector<std::string>& args)
{
    if (args.size() < 4) return 1;
    long long n = 0;
    const auto read = File_IO::parse_integer(args[3], std::numeric_limits<long long>::min(), max_worker_threads, n);
    if (read == File_IO::Integer_Token::not_integer)
        THROW_EXCEPTION("num_threads '" << escape_for_message(args[3]) << "' is not an integer");
    // Below the range of long long is negative too: one worker.
    if (read == File_IO::Integer_Token::out_of_range && args[3].find('-') != std::string::npos) return 1;
    if (read == File_IO::Integer_Token::out_of_range)
        THROW_EXCEPTION("num_threads " << escape_for_message(args[3]) << " is more than the " << max_worker_threads
                                       << " worker threads a run may have");
    return n < 1 ? 1 : int(n);
}

void check_file_arguments(const std::vector<std::string>& args)
{
    static const char* const roles[] = {"supply database", "historical database", "trips file"};
    for (std::size_t i = 0; i < 3 && i < args.size(); ++i)
    {
        if (args[i].empty())
            THROW_EXCEPTION("the " << roles[i] << " argument (argument " << i + 1 << ") is empty: give a file name");
        std::error_code error;
        if (std::filesystem::is_directory(args[i], error))
            THROW_EXCEPTION("the " << roles[i] << " argument '" << escape_for_message(args[i], message_path_limit)
                                    << "' is a directory, not a file");
    }
}

void warn_other_supply_database(const std::string& supply_argument, const std::filesystem::path& scenario_supply)
{
    if (File_IO::same_file(supply_argument, scenario_supply)) return;
    std::ostringstream message;
    message << "The supply database argument '" << escape_for_message(supply_argument) << "' names "
            << quoted(File_IO::resolved_path(supply_argument)) << ", which is not read: the network is read from "
            << quoted(File_IO::resolved_path(scenario_supply))
            << ", the supply database the scenario names (keys database_name and input_supply_database_name)";
    velmora::Velmora_Logging_Interface::warn(message.str());
}

std::string exception_text(const std::exception& error)
{
    std::string text = error.what();
    const auto* file_error = dynamic_cast<const std::filesystem::filesystem_error*>(&error);
    if (file_error == nullptr) return text;
    // "... [path1] [path2]": the second first, so that a first path equal to it is found before it.
    for (const std::filesystem::path* path : {&file_error->path2(), &file_error->path1()})
    {
        if (path->empty()) continue;
        const std::string raw = "[" + path->string() + "]";
        const auto at = text.rfind(raw);
        if (at != std::string::npos)
            text.replace(at, raw.size(), "[" + escape_for_message(path->string(), message_path_limit) + "]");
    }
    return text;
}

void reserve_huge_page_heap()
{
    constexpr std::size_t huge_page = std::size_t(2) << 20;
    constexpr std::size_t reserve = std::size_t(1) << 30; // address space: pages are taken when first touched
    constexpr int usual_top_pad = 128 << 10;
    // A process whose address space or data segment is bounded keeps the usual heap: the reserve counts
    // against both and would leave too little for the worker stacks and the mapped blocks.
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA})
    {
        rlimit limit{};
        if (getrlimit(resource, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY) return;
    }
    // One allocation larger than the heap's free top, with the reserve as the heap's padding, extends it now.
    if (mallopt(M_TOP_PAD, static_cast<int>(reserve)) == 0) return;
    const auto start = reinterpret_cast<std::uintptr_t>(sbrk(0));
    void* volatile probe = std::malloc(mallinfo2().keepcost + 1); // volatile: the pair must not be elided
    const auto grown = reinterpret_cast<std::uintptr_t>(sbrk(0));
    mallopt(M_TOP_PAD, usual_top_pad);
    if (probe != nullptr && grown >= start + reserve)
    {
        // Kept rather than given back (unless 2 GiB lie free at the top), and used for blocks of up to 32 MiB too.
        mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        const std::uintptr_t first = (start + huge_page - 1) / huge_page * huge_page;
        const std::uintptr_t last = grown / huge_page * huge_page;
        if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
    std::free(probe);
}

namespace
{
using Log = velmora::Velmora_Logging_Interface;

// The text on one line: each line break, with the blanks around it, becomes one blank.
std::string on_one_line(const std::string& text)
{
    std::string line;
    bool broken = false;
    for (const char c : text)
    {
        const bool blank = c == ' ' || c == '\t';
        if (c == '\n' || c == '\r')
        {
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
            broken = true;
        }
        else if (!(broken && blank))
        {
            if (broken && !line.empty()) line += ' ';
            broken = false;
            line += c;
        }
    }
    return line;
}

// The cause as the last line holds it: on one line, shortened. A cause of several lines, or a long one, is logged
// whole above the last line unless it was logged already.
std::string cause_on_one_line(const std::string& cause, bool cause_logged)
{
    constexpr std::size_t limit = 1000;
    const std::string line = on_one_line(cause);
    if (!cause_logged && (line != cause || cause.size() > limit)) Log::error(cause);
    return shorten_for_message(line, limit);
}

// The run's outputs found incomplete, as the last line names them: "incomplete outputs: <name>, ...".
std::string named_outputs(const std::vector<std::string>& incomplete)
{
    std::string named;
    for (const auto& output : incomplete) named += (named.empty() ? "" : ", ") + output;
    return "incomplete outputs: " + named;
}

void write_last_line(const Last_Line& line)
{
    if (!line.error)
    {
        Log::notice(line.text);
        return;
    }
    Log::error(line.text);
    // A log without a console appender (set up by a property file) still ends the console on the run's last line.
    if (Log::Log() != nullptr && !Log::logs_to_console()) std::cerr << line.text << std::endl;
}
} // namespace

bool end_report(const Last_Line_Maker& last_line, bool writers_closed)
{
    velmora::ignore_stop_signals();
    auto incomplete = velmora::Output_Files::check_all(writers_closed);
    write_last_line(last_line(incomplete));
    // The log is checked after its last line: a log cut at any byte, or whose close fails, is named on the line
    // made again, which then reaches the console only.
    Log::close_log_files();
    const auto log = velmora::Output_Files::check_all();
    if (log.empty()) return incomplete.empty();
    incomplete.insert(incomplete.end(), log.begin(), log.end());
    Last_Line line = last_line(incomplete);
    line.error = true;
    write_last_line(line);
    return false;
}

void log_stopped_run(const std::string& what, const std::string& last_step, bool logged)
{
    const std::string cause = cause_on_one_line(what, logged);
    end_report([&](const std::vector<std::string>& incomplete) {
        return Last_Line{"The run stopped after '" + last_step + "': " + cause +
                         (incomplete.empty() ? "" : "; " + named_outputs(incomplete))};
    });
}

int report_interruption(int signal, const std::string& when, bool writers_closed)
{
    const std::int64_t finished = Finished_Trips();
    end_report(
        [&](const std::vector<std::string>& incomplete) {
            const std::string kept = incomplete.empty() ? (finished > 0 ? "; their results are kept" : "")
                                                        : "; " + named_outputs(incomplete);
            return Last_Line{"The run was interrupted by " + velmora::signal_description(signal) + " " + when + ": " +
                             std::to_string(finished) + (finished == 1 ? " trip was" : " trips were") + " finished" +
                             kept};
        },
        writers_closed);
    return 128 + signal;
}

int Run_Main_Loop_And_Shutdown(const std::function<void()>& finish_outputs)
{
    std::string stopped_by;
    const auto start = std::chrono::steady_clock::now();
    Log::notice("Starting simulation...");
    try
    {
        velmora::World::Instance()->Start_Turning({});
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        Log::notice("Main loop duration:    " + humanReadableDuration(static_cast<long>(elapsed.count())));
        Log::notice("Engine steps:          " + std::to_string(velmora::World::Instance()->step_count()));
    }
    catch (const std::exception& e)
    {
        stopped_by = exception_text(e);
        std::cout << stopped_by << ". error in apps/batch_router/batch_router_exe, line 297" << std::endl;
    }
    if (!settings.write_demand_to_database) Flush_All_Results();
    if (finish_outputs) finish_outputs();
    const std::string stopped_at = std::to_string(velmora::World::Instance()->current_revision()._iteration) + " of " +
                                   std::to_string(velmora::World::Instance()->num_iterations());
    velmora::World::Instance()->Terminate_Simulation();
    // Every file the run wrote is named on the last line when incomplete.
    if (const int signal = velmora::stop_signal())
    {
        if (!stopped_by.empty()) Log::error("The run stopped: " + cause_on_one_line(stopped_by, false));
        return report_interruption(signal, "in the main loop at iteration " + stopped_at);
    }
    const std::string cause = stopped_by.empty() ? "" : cause_on_one_line(stopped_by, false);
    const bool whole = end_report([&](const std::vector<std::string>& incomplete) {
        const std::string kept = "the results of the trips finished so far";
        const std::string outputs =
            incomplete.empty() ? kept + " are kept" : named_outputs(incomplete) + "; the other outputs keep " + kept;
        if (!cause.empty()) return Last_Line{"The run stopped: " + cause + "; " + outputs};
        // Only a completed run says so: a stopped one ends on its ERROR line.
        if (incomplete.empty()) return Last_Line{"Finished processing!", false};
        return Last_Line{"The run's " + outputs};
    });
    return cause.empty() && whole ? 0 : 1;
}
} // namespace Batch_Router_Components
