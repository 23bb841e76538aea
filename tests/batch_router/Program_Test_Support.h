#pragma once
// The batch router executable, started in a fresh folder: its exit status, its log and the files it writes.
#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/supply_builder.h"
#include "io/temp_folder.h"

namespace velmora::test
{
class Program : public ::testing::Test
{
protected:
    // Runs the program with the arguments in the temporary folder (or a folder inside it), after the environment
    // settings given ("NAME=value ..."); returns its exit status.
    int run(const std::string& arguments, const std::string& environment = "", const std::string& subfolder = "")
    {
        const auto where = folder.path() / subfolder;
        const std::string command = "cd '" + where.string() + "' && " + environment + " '" BATCH_ROUTER_EXE "' " +
                                    arguments + " > output.txt 2>&1";
        const int status = std::system(command.c_str());
        // Under a sanitizer build a finding may leave the exit status as expected: the report is what shows it.
        const std::string output = text_of(where / "output.txt");
        EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << arguments << "\n" << output;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Starts the program with the arguments in the temporary folder, its standard output and error into the
    // output file there, with SIGINT, SIGTERM, SIGHUP and SIGQUIT at their defaults; returns its process id.
    pid_t start(const std::vector<std::string>& arguments, const std::string& output = "output.txt")
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t stop_signals, none;
        sigemptyset(&stop_signals);
        sigemptyset(&none);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stop_signals, s);
        posix_spawnattr_setsigdefault(&attributes, &stop_signals);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        std::vector<std::string> texts{BATCH_ROUTER_EXE};
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& text : texts) argv.push_back(text.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, BATCH_ROUTER_EXE, &actions, &attributes, argv.data(), environ), 0);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // The exit status of a started program; -1 when a signal ended it.
    static int wait_for(pid_t pid)
    {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The exit status of a started program that ends within the time; -1 when a signal ended it, -2 when it still
    // runs.
    static int wait_for(pid_t pid, std::chrono::milliseconds within)
    {
        const auto until = std::chrono::steady_clock::now() + within;
        int status = 0;
        for (;;)
        {
            const pid_t ended = waitpid(pid, &status, WNOHANG);
            if (ended == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (ended != 0 || std::chrono::steady_clock::now() > until) return -2;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Waits, two minutes at most, until the file holds the text.
    static bool wait_for_text(const std::filesystem::path& file, const std::string& text)
    {
        for (int i = 0; i < 12000; ++i)
        {
            if (text_of(file).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    static std::string text_of(const std::filesystem::path& file)
    {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The log before the scenario moves it into the output folder.
    std::string log() const { return text_of(folder.path() / "log" / "velmora_progress.log"); }

    velmora::test::temp_folder folder;
};

// A run folder holding the example's databases and routing model, a scenario of the example's keys and
// more, and a trips file.
class Example_Run : public Program
{
protected:
    void SetUp() override
    {
        for (const char* file : {"grid-Supply.sqlite", "grid-Demand.sqlite", "RoutingModel.json"})
            std::filesystem::copy_file(std::filesystem::path(VELMORA_EXAMPLES) / file, folder.path() / file);
        write_scenario("");
    }

    // The example's scenario with further "key" : value lines. The simulated traffic stops after an hour,
    // which keeps the runs short; trips depart within that hour. An empty end_time leaves the period's end out
    // (the default period, to 48:00).
    void write_scenario(const std::string& more_keys)
    {
        std::ofstream(folder.path() / "scenario_router.json")
            << "{\n\"database_name\" : \"grid\",\n\"output_directory\" : \"out\",\n\"seed\" : 1234567,\n"
               "\"multimodal_routing_model_file\" : \"RoutingModel.json\""
            << (end_time.empty() ? "" : ",\n\"ending_time_hh_mm\" : \"" + end_time + "\"")
            << (more_keys.empty() ? "" : ",\n" + more_keys) << "\n}\n";
    }

    // An n × n grid without intersection control and locations 1 to 4 on the links given.
    void write_grid(int n, const std::array<int, 4>& location_links)
    {
        auto network = velmora::test::grid_network(n, n);
        for (int i = 0; i < 4; ++i) network.add_location(i + 1, location_links[i], 1);
        velmora::test::write_supply_database(network, folder.path() / "grid-Supply.sqlite");
    }

    // n trips between the four locations, departing one second apart.
    static std::string many_trips(int n)
    {
        std::string trips;
        for (int id = 1; id <= n; ++id)
            trips += std::to_string(id) + ",SOV," + std::to_string(1 + id % 4) + "," +
                     std::to_string(1 + (id / 4) % 4) + "," + std::to_string(id) + "\n";
        return trips;
    }

    void write_trips(const std::string& lines)
    {
        std::ofstream(folder.path() / "trips.csv") << "trip_id,mode,origin,destination,departure_time\n" << lines;
    }

    int run_trips(const std::string& workers = "1", const std::string& environment = "")
    {
        return run("grid-Supply.sqlite grid-Result.sqlite trips.csv " + workers, environment);
    }

    std::filesystem::path output() const { return folder.path() / "out"; }

    std::string end_time = "01:00";
    std::string run_log() const { return text_of(output() / "log" / "velmora_progress.log"); }

    // The first column of every row of a query on a database of the output folder.
    std::vector<std::string> query(const std::string& database, const std::string& sql) const
    {
        std::vector<std::string> rows;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open((output() / database).c_str(), &db), SQLITE_OK);
        auto collect = [](void* out, int, char** values, char**) {
            static_cast<std::vector<std::string>*>(out)->push_back(values[0] ? values[0] : "");
            return 0;
        };
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), collect, &rows, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
        return rows;
    }
};

inline const std::string results_header =
    "ID\tmode\trouted_travel_time\troute_length\tgen_cost\tbus_wait_time\trail_wait_time\tcomm_rail_wait_time\t"
    "walk_time\tbike_time\tbus_ivt_time\trail_ivt_time\tcomm_rail_ivt_time\tcar_time\twait_count\t"
    "transfer_penalty\tstanding_penalty\tcapacity_penalty\tmonetary_cost\n\n";
inline const std::string details_header = "ID\tlink\tdir\testimated_link_accepting_time\n\n";

inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The result lines after the header and the empty line.
inline std::vector<std::string> result_lines(const std::string& text)
{
    auto lines = lines_of(text);
    lines.erase(lines.begin(), lines.begin() + std::min<std::size_t>(2, lines.size()));
    return lines;
}

inline std::vector<std::string> fields_of(const std::string& line, char separator = '\t')
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
    return fields;
}

// The last line of the text that starts a log entry ("2026-12-16 10:00:00,000 [ ERROR] ..."): other lines may
// follow it, such as a message's own further lines or, on the console, the standard error's.
inline std::string last_log_entry(const std::string& text)
{
    static const std::regex entry(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} \[ *[A-Z]+\] .*)");
    const auto lines = lines_of(text);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        if (std::regex_match(*line, entry)) return *line;
    return {};
}

// A run that stopped never says it finished: the text (a log, or the console) ends on an ERROR entry, whose
// message starts with `message_start` when one is given.
inline const std::string start_up_stopped = "The run stopped after '";
inline void expect_ends_on_error(const std::string& text, const std::string& what,
                                 const std::string& message_start = "")
{
    EXPECT_EQ(text.find("Finished processing!"), std::string::npos) << what << ":\n" << text.substr(0, 20000);
    EXPECT_NE(last_log_entry(text).find(" [ ERROR] " + message_start), std::string::npos)
        << what << ": " << last_log_entry(text);
}
} // namespace velmora::test
