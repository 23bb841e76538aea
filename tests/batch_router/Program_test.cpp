// The batch router executable, started in a fresh folder: exit status, what its log says and the files it
// writes, on the example run folder's files.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/supply_builder.h"
#include "Program_Test_Support.h"

using namespace velmora::test;

TEST_F(Program, WithoutArgumentsTheUsageErrorFollowsTheLoggedCommandLine)
{
    EXPECT_EQ(run(""), 1);
    const std::string text = log();
    const auto exe = text.find("Exe: " BATCH_ROUTER_EXE);
    const auto none = text.find("There were no arguments;");
    const auto usage = text.find("USAGE: " BATCH_ROUTER_EXE " <supply_database> <historical_moe_database> <trips_file> "
                                 "[num_threads]");
    ASSERT_NE(exe, std::string::npos) << text;
    ASSERT_NE(none, std::string::npos);
    ASSERT_NE(usage, std::string::npos);
    EXPECT_LT(exe, none);
    EXPECT_LT(none, usage);
    EXPECT_NE(text.find("apps/batch_router/batch_router_exe:73"), std::string::npos);
}

// Logging that cannot start (a file where the log folder goes) stops the run before anything else, its cause and
// the stop each on a line of their own on the standard error.
TEST_F(Program, LoggingThatCannotStartStopsTheRunOnTheStandardError)
{
    std::ofstream(folder.path() / "log") << "not a folder";
    EXPECT_EQ(run("a b c"), 1);
    const auto lines = lines_of(text_of(folder.path() / "output.txt"));
    ASSERT_EQ(lines.size(), 2u) << text_of(folder.path() / "output.txt");
    EXPECT_NE(lines[0].find("[./log/]. error in libs/core/Logger, line 181"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "Runtime Error: Could not initialize logging utility");
}

TEST_F(Program, AFourthArgumentBelowTwoGivesOneWorker)
{
    for (const std::string count : {"", "0", "-3", "1"})
    {
        run("net-Supply.sqlite hist-Result.sqlite trips.csv " + count);
        EXPECT_NE(log().find("Worker threads: 1\n"), std::string::npos) << count;
        if (!count.empty()) { EXPECT_NE(log().find("4: " + count), std::string::npos) << count; }
    }
    run("net-Supply.sqlite hist-Result.sqlite trips.csv 3");
    EXPECT_NE(log().find("Worker threads: 3\n"), std::string::npos);
}

TEST_F(Program, BadArgumentsStopTheRunWithAnErrorStatus)
{
    struct Case
    {
        std::string arguments, message;
    };
    const std::vector<Case> cases = {
        {"net-Supply.sqlite hist trips.csv many", "num_threads 'many' is not an integer"},
        {"dir/.sqlite hist trips.csv", "ERROR: file \"dir/.sqlite\" improperly specified."},
        {"net-Supply.sqlite hist/.h5 trips.csv", "ERROR: file \"hist/.h5\" improperly specified."},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(run(c.arguments), 1) << c.arguments;
        EXPECT_NE(log().find(c.message), std::string::npos) << c.arguments << "\n" << log();
        expect_ends_on_error(log(), c.arguments, start_up_stopped);
        expect_ends_on_error(text_of(folder.path() / "output.txt"), c.arguments, start_up_stopped);
    }
}

TEST_F(Example_Run, WithoutTripsTheWholeDayRunsAndLeavesTheHeadedResultFiles)
{
    write_trips("");
    ASSERT_EQ(run_trips("2"), 0) << run_log();
    EXPECT_EQ(text_of(output() / "routed_results.dat"), results_header);
    EXPECT_EQ(text_of(output() / "route_details.dat"), details_header);
    const std::string text = run_log();
    for (const char* step : {"reading network data...", "reading intersection control data...",
                             "initializing simulation...", "Starting simulation...", "Main loop duration:    ",
                             "Finished processing!"})
        EXPECT_NE(text.find(step), std::string::npos) << step << "\n" << text;
    // The reference tables of the input demand database reach the run's output demand database.
    EXPECT_EQ(query("grid-Demand.sqlite", "SELECT mode_description FROM Mode WHERE mode_id = 9"),
              std::vector<std::string>{"TAXI"});
    EXPECT_EQ(query("grid-Demand.sqlite", "SELECT infovalue FROM About_Model WHERE infoname = 'network_name'"),
              std::vector<std::string>{"grid 4x4"});
}

TEST_F(Example_Run, DatabaseOutputCreatesNoResultFiles)
{
    write_scenario("\"write_demand_to_database\" : true");
    write_trips("");
    ASSERT_EQ(run_trips(), 0) << run_log();
    EXPECT_FALSE(std::filesystem::exists(output() / "routed_results.dat"));
    EXPECT_FALSE(std::filesystem::exists(output() / "route_details.dat"));
    EXPECT_EQ(query("grid-Demand.sqlite", "SELECT count(*) FROM Trip"), std::vector<std::string>{"0"});
}

TEST_F(Example_Run, AMissingTripsFileStopsTheRun)
{
    EXPECT_EQ(run_trips(), 1);
    EXPECT_NE(run_log().find("could not be opened"), std::string::npos) << run_log();
}

TEST_F(Example_Run, LocationTripsAreRoutedAndBadOnesAccountedFor)
{
    write_scenario("\"write_vehicle_trajectory\" : true");
    write_trips("1,SOV,1,4,3000\n"
                "2,TRUCK,2,3,2000\n"
                "3,SOV,1,77,1000\n" // unknown destination
                "4,SOV,3,2,3600\n"  // the end of the period
                "5\tTAXI\t4\t1\t0\n" // the start of the period, tab-separated
                "6,SOV,2\n");       // too few columns: skipped without a message
    ASSERT_EQ(run_trips(), 0) << run_log();
    EXPECT_NE(text_of(folder.path() / "output.txt").find("Origin or destination are invalid for trip 3\n"),
              std::string::npos);
    const auto lines = result_lines(text_of(output() / "routed_results.dat"));
    ASSERT_EQ(lines.size(), 4u) << text_of(output() / "routed_results.dat");
    EXPECT_EQ(lines[0], "4: Trip start time is out of bounds - skipped.");
    std::map<std::string, std::vector<std::string>> by_id;
    for (std::size_t i = 1; i < lines.size(); ++i) by_id[fields_of(lines[i])[0]] = fields_of(lines[i]);
    ASSERT_EQ(by_id.size(), 3u);
    for (const auto& [id, fields] : by_id)
    {
        ASSERT_EQ(fields.size(), 19u) << id;
        EXPECT_NE(fields[2], "0 s") << id; // a routed travel time
        EXPECT_NE(fields[3], "0 m") << id; // a route length
        EXPECT_EQ(fields[4], "0 s") << id; // road trips have no multimodal summary
        EXPECT_EQ(fields[18], "0 dollars") << id;
    }
    EXPECT_EQ(by_id["1"][1], "0");
    EXPECT_EQ(by_id["2"][1], "3");
    EXPECT_EQ(by_id["5"][1], "9");
    // The route details: every routed trip's links, the first of trip 1 leaving location 1's link.
    const auto details = result_lines(text_of(output() / "route_details.dat"));
    ASSERT_FALSE(details.empty());
    std::set<std::string> detailed;
    for (const auto& line : details)
    {
        const auto fields = fields_of(line);
        ASSERT_EQ(fields.size(), 4u) << line;
        detailed.insert(fields[0]);
    }
    EXPECT_EQ(detailed, (std::set<std::string>{"1", "2", "5"}));
}

TEST_F(Example_Run, RelativeAndAbsoluteArgumentsGiveTheSameRun)
{
    write_trips("1,SOV,1,4,3000\n2,SOV,4,1,3000\n");
    ASSERT_EQ(run_trips(), 0) << run_log();
    const std::string relative = text_of(output() / "routed_results.dat");
    std::filesystem::remove_all(output());
    const std::string absolute = (folder.path() / "trips.csv").string();
    ASSERT_EQ(run((folder.path() / "grid-Supply.sqlite").string() + " grid-Result.sqlite " + absolute + " 1"), 0);
    EXPECT_EQ(text_of(output() / "routed_results.dat"), relative);
    EXPECT_EQ(result_lines(relative).size(), 2u);
}

TEST_F(Example_Run, LinkCodedTripsRunBetweenDirectedLinks)
{
    write_scenario("\"batch_router_use_link_for_od\" : true");
    // 2 × link id + direction: link 1 in direction 0 to link 12 in direction 1; link 99 does not exist.
    write_trips("1,SOV,2,25,3000\n2,SOV,2,198,3000\n");
    ASSERT_EQ(run_trips(), 0) << run_log();
    EXPECT_NE(text_of(folder.path() / "output.txt").find("Origin or destination links are invalid for trip 2\n"),
              std::string::npos);
    const auto lines = result_lines(text_of(output() / "routed_results.dat"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(fields_of(lines[0])[0], "1");
    EXPECT_NE(fields_of(lines[0])[3], "0 m");
}

TEST_F(Example_Run, DatabaseOutputWritesTripRows)
{
    write_scenario("\"write_demand_to_database\" : true");
    write_trips("1,SOV,1,4,3000\n2,TRUCK,2,3,2000\n3,SOV,3,2,3600\n");
    ASSERT_EQ(run_trips("2"), 0) << run_log();
    EXPECT_FALSE(std::filesystem::exists(output() / "routed_results.dat"));
    EXPECT_EQ(query("grid-Demand.sqlite", "SELECT count(*) FROM Trip"), std::vector<std::string>{"2"});
    EXPECT_NE(run_log().find("Trip 3: start time is out of bounds - skipped."), std::string::npos);
}

// A skim key the scenario leaves out, or one naming no file, is named in the run's last ERROR line.
TEST_F(Example_Run, AMultimodalTripNeedsItsSkimFiles)
{
    struct Case
    {
        const char* keys;
        const char* present; // a skim file made in the run folder, or null
        std::string expected; // in the log's last entry
    };
    const std::string named = "Scenario key '";
    const std::string missing = ", which does not exist: multimodal trips need the skims from that file";
    const Case cases[] = {
        {"", nullptr, "The scenario sets no input_highway_skim_file: multimodal trips need the skims from that file."},
        {"\"input_highway_skim_file\" : \"highway.omx\"", nullptr,
         "The scenario sets no input_transit_skim_file: multimodal trips need the skims from that file."},
        {"\"input_highway_skim_file\" : \"highway.omx\",\n\"input_transit_skim_file\" : \"transit.omx\"", nullptr,
         named + "input_highway_skim_file' names \"" + (folder.path() / "highway.omx").string() + "\"" + missing},
        {"\"input_highway_skim_file\" : \"highway.omx\",\n\"input_transit_skim_file\" : \"transit.omx\"",
         "highway.omx",
         named + "input_transit_skim_file' names \"" + (folder.path() / "transit.omx").string() + "\"" + missing},
    };
    write_trips("1,SOV,1,4,3000\n2,WALK,2,3,2000\n");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.keys);
        std::filesystem::remove_all(output());
        std::filesystem::remove(folder.path() / "highway.omx");
        if (c.present != nullptr) std::ofstream(folder.path() / c.present) << "";
        write_scenario(c.keys);
        EXPECT_EQ(run_trips(), 1);
        expect_ends_on_error(run_log(), "log", start_up_stopped);
        EXPECT_NE(last_log_entry(run_log()).find(c.expected), std::string::npos) << c.expected << "\n" << run_log();
        EXPECT_EQ(run_log().find("\".omx\""), std::string::npos) << run_log();
    }
}

TEST_F(Example_Run, TheSameSeedGivesTheSameFilesAndWorkersTheSameLines)
{
    // The example grid without intersection control: the routing moments differ with the worker count, so the
    // routes must not depend on when in the day they are computed.
    write_grid(4, {1, 10, 3, 12});
    end_time = "00:06";
    write_scenario("\"write_vehicle_trajectory\" : true");
    write_trips(many_trips(300));
    std::string first;
    std::vector<std::string> sorted;
    for (const std::string workers : {"1", "1", "2", "4", "8"})
    {
        std::filesystem::remove_all(output());
        ASSERT_EQ(run_trips(workers), 0) << run_log();
        const std::string text = text_of(output() / "routed_results.dat");
        auto lines = result_lines(text);
        std::sort(lines.begin(), lines.end());
        if (first.empty())
        {
            first = text;
            sorted = lines;
            EXPECT_EQ(lines.size(), 300u);
            continue;
        }
        if (workers == "1") { EXPECT_EQ(text, first); }
        EXPECT_EQ(lines, sorted) << workers;
    }
}

// No vehicle runs in the batch router: its empty day under the Lagrangian model gives the routes of the
// mesoscopic one. A vehicle switch that the batch router does not serve is named in the log.
TEST_F(Example_Run, TheLagrangianDayRoutesAsTheMesoscopicOne)
{
    end_time = "01:00";
    write_trips("1,SOV,1,4,3000\n2,TRUCK,2,3,2000\n3,SOV,4,1,100\n");
    write_scenario("\"write_vehicle_trajectory\" : true");
    ASSERT_EQ(run_trips("2"), 0) << run_log();
    auto mesoscopic = result_lines(text_of(output() / "routed_results.dat"));
    std::sort(mesoscopic.begin(), mesoscopic.end());
    EXPECT_EQ(mesoscopic.size(), 3u);
    EXPECT_EQ(run_log().find("simulate_parking is set"), std::string::npos);

    std::filesystem::remove_all(output());
    write_scenario("\"write_vehicle_trajectory\" : true, \"traffic_model\" : \"LAGRANGIAN\", "
                   "\"simulate_parking\" : true");
    ASSERT_EQ(run_trips("2"), 0) << run_log();
    auto lagrangian = result_lines(text_of(output() / "routed_results.dat"));
    std::sort(lagrangian.begin(), lagrangian.end());
    EXPECT_EQ(lagrangian, mesoscopic);
    EXPECT_NE(run_log().find("simulate_parking is set, but the batch router creates no vehicle: nothing searches for parking"),
              std::string::npos)
        << run_log();
}

TEST_F(Example_Run, AnUnroutableTripStopsTheRunKeepingTheRoutedTrips)
{
    // A 3 × 3 grid and, far from it, a link of its own that no road reaches.
    auto network = velmora::test::grid_network(3, 3);
    network.add_node(100, 5000.0, 5000.0, 1);
    network.add_node(101, 5200.0, 5000.0, 1);
    network.add_two_way(50, 100, 101);
    network.add_location(1, 1, 1);
    network.add_location(2, 12, 1);
    network.add_location(9, 50, 1);
    velmora::test::write_supply_database(network, folder.path() / "grid-Supply.sqlite");
    std::string trips;
    for (int id = 1; id <= 300; ++id) trips += std::to_string(id) + ",SOV,1,2,3000\n";
    write_trips(trips + "999,SOV,1,9,3000\n");
    EXPECT_EQ(run_trips(), 1);
    EXPECT_NE(run_log().find("Routing of trip 999 stopped the run"), std::string::npos) << run_log();
    expect_ends_on_error(run_log(), "log");
    expect_ends_on_error(text_of(folder.path() / "output.txt"), "console");
    const auto lines = result_lines(text_of(output() / "routed_results.dat"));
    EXPECT_GT(lines.size(), 0u);
    EXPECT_LT(lines.size(), 300u);
    for (const auto& line : lines) EXPECT_EQ(fields_of(line).size(), 19u) << line;
}

// A CSV output that the disk cannot hold whole fails the run: one WARN names the file when its writing fails, and
// the run ends with status 1 on the ERROR line naming it among the incomplete outputs. The run whose disk holds
// every output finishes as before. Cases: the summary (flushed at every line), a file flushed only at its close,
// and a link group's file.
TEST_F(Example_Run, ACsvOutputCutShortByAFullDiskIsNamedAndFailsTheRun)
{
    write_trips(many_trips(100));
    std::ofstream(folder.path() / "link_groups.txt") << "groups\n1\ngroup 0\n0 86400\nlinks\n1 2 3 4\n";
    const std::pair<const char*, std::string> cases[] = {
        {"summary.csv", ""},
        {"network_link_flow.csv", "\"write_network_link_flow\" : true"},
        {"moe_analyze_link_group_0.csv",
         "\"load_analyze_link_groups_from_file\" : true,\n\"analyze_link_groups_file_path_name\" : "
         "\"link_groups.txt\",\n\"output_analzye_link_group_moe_for_assignment_interval\" : true"},
    };
    for (const auto& [file, keys] : cases)
    {
        SCOPED_TRACE(file);
        write_scenario(keys);
        std::filesystem::remove_all(output());
        ASSERT_EQ(run_trips(), 0) << run_log();
        EXPECT_NE(last_log_entry(run_log()).find("[NOTICE] Finished processing!"), std::string::npos) << run_log();
        EXPECT_EQ(run_log().find("Cannot write file"), std::string::npos) << run_log();
        const auto whole = std::filesystem::file_size(output() / file);

        std::filesystem::remove_all(output());
        const std::string environment = "FULL_DISK_FILES=out/" + std::string(file) +
                                        " FULL_DISK_BYTES=" + std::to_string(whole / 2) +
                                        " ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD='" FULL_DISK_PRELOAD "'";
        EXPECT_EQ(run("grid-Supply.sqlite grid-Result.sqlite trips.csv 1", environment), 1);
        const std::string named = "\"" + (output() / file).string() + "\"";
        const std::string warned = "[  WARN] Cannot write file - " + named + ": the file is incomplete\n";
        const std::size_t first = run_log().find(warned);
        EXPECT_NE(first, std::string::npos) << run_log();
        EXPECT_EQ(run_log().find(warned, first + 1), std::string::npos) << run_log();
        const std::string said = "[ ERROR] The run's incomplete outputs: " + named +
                                 "; the other outputs keep the results of the trips finished so far";
        for (const auto& [text, what] :
             {std::pair{run_log(), "log"}, std::pair{text_of(folder.path() / "output.txt"), "console"}})
        {
            expect_ends_on_error(text, what);
            EXPECT_NE(last_log_entry(text).find(said), std::string::npos) << what << ": " << last_log_entry(text);
        }
        EXPECT_EQ(std::filesystem::file_size(output() / file), whole / 2);
    }
}

// Every file a run writes is checked when the run ends, however it ends. A whole run lists the files it leaves
// (from its folder, so that a file added later is lost too); then each file in turn is lost four ways: cut at half
// its size by a full disk, cut within its last line (wherever the lost run's own timings put it), its open (or
// creation) refused, and its close failed (but a database's, which is never closed; a file that its writer should
// close and never does is named at the run's end, which fails the whole run). Each time the run
// fails (status 1) on an ERROR line that names the file, on the console and, unless the log is the file lost, in the
// log; "Finished processing!" is never the console's last line. Three runs: the default period (the network rests
// at the day's end, before the period's) with every output whose day stays small, a period that ends at 00:10 with
// every output, and database output.
class Every_File : public Example_Run
{
protected:
    void lose_each_file(const std::string& period_end, const std::string& keys)
    {
        write_trips(many_trips(100));
        std::ofstream(folder.path() / "link_groups.txt") << "groups\n1\ngroup 0\n0 86400\nlinks\n1 2 3 4\n";
        // The HDF5 library loses a block of its own when a full disk fails the close of the .h5 file.
        std::ofstream(folder.path() / "leaks.supp") << "leak:libhdf5_serial.so\n";
        end_time = period_end;
        write_scenario(keys);
        std::filesystem::remove_all(output());
        ASSERT_EQ(run_trips(), 0) << run_log();
        ASSERT_NE(last_log_entry(run_log()).find("[NOTICE] Finished processing!"), std::string::npos) << run_log();
        std::vector<std::pair<std::filesystem::path, std::uintmax_t>> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(output()))
            if (entry.is_regular_file()) files.emplace_back(entry.path(), entry.file_size());
        const auto listed = [&files](const char* name) {
            return std::any_of(files.begin(), files.end(), [name](const auto& file) { return file.first.filename() == name; });
        };
        EXPECT_TRUE(listed("velmora_progress.log") && listed("zone_attributes.csv") && listed("option_usage.csv"));
        if (period_end.empty()) { EXPECT_TRUE(listed("moe_analyze_link_group_0.csv")); }
        for (const auto& [file, whole] : files)
        {
            const std::string relative = "out/" + std::filesystem::relative(file, output()).string();
            const std::string preload = " ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD='" FULL_DISK_PRELOAD "'"
                                        " LSAN_OPTIONS=suppressions=leaks.supp:print_suppressions=0";
            // A text file is also cut inside its last line, counted in lines: a run's timings make the sizes of
            // some files (the log, summary.csv) vary by kilobytes, not their lines.
            const std::string content = text_of(file);
            const bool text = !content.empty() && content.back() == '\n';
            const auto lines = std::count(content.begin(), content.end(), '\n');
            const std::pair<const char*, std::string> ways[] = {
                {"cut at half", "FULL_DISK_FILES=" + relative + " FULL_DISK_BYTES=" + std::to_string(whole / 2)},
                {"cut in its last line", "FULL_DISK_FILES=" + relative + " FULL_DISK_LINES=" + std::to_string(lines)},
                {"open refused", "REFUSED_OPEN=" + relative},
                {"close failed", "FAILED_CLOSE=" + relative},
            };
            for (const auto& [way, environment] : ways)
            {
                if (!text && way == ways[1].first) continue;
                // A database stays open until the process ends: SQLite writes it as it commits, and only its
                // journals are closed (a journal's close that fails loses nothing of the database).
                if (file.extension() == ".sqlite" && way == ways[3].first) continue;
                SCOPED_TRACE(file.string() + ", " + way);
                std::filesystem::remove_all(output());
                std::filesystem::remove(folder.path() / "lost");
                const int status =
                    run("grid-Supply.sqlite grid-Result.sqlite trips.csv 1", environment + " FULL_DISK_MARK=lost" + preload);
                ASSERT_TRUE(std::filesystem::exists(folder.path() / "lost")) << "the disk lost nothing";
                EXPECT_EQ(status, 1);
                const std::string console = text_of(folder.path() / "output.txt");
                EXPECT_NE(last_log_entry(console).find(" [ ERROR] "), std::string::npos) << console;
                EXPECT_NE(last_log_entry(console).find(file.string()), std::string::npos) << console;
                // The log is checked after its last line, which may say the run finished: the console then ends on
                // the ERROR naming the log.
                if (file.filename() == "velmora_progress.log") continue;
                for (const auto& [text, what] : {std::pair{console, "console"}, std::pair{run_log(), "log"}})
                {
                    expect_ends_on_error(text, what);
                    EXPECT_NE(last_log_entry(text).find(file.string()), std::string::npos) << what << ": " << text;
                }
            }
        }
    }

    const std::string small_outputs =
        "\"write_vehicle_trajectory\" : true,\n\"output_network_moe_for_simulation_interval\" : true,\n"
        "\"output_link_moe_for_simulation_interval\" : true,\n"
        "\"output_turn_movement_moe_for_simulation_interval\" : true,\n"
        "\"output_network_moe_for_assignment_interval\" : true,\n\"write_network_snapshots\" : true,\n"
        "\"load_analyze_link_groups_from_file\" : true,\n\"analyze_link_groups_file_path_name\" : \"link_groups.txt\",\n"
        "\"output_analzye_link_group_moe_for_assignment_interval\" : true";
    // A whole day of these writes 170 MB.
    const std::string large_outputs = "\"write_network_link_flow\" : true,\n\"write_network_link_turn_time\" : true,\n"
                                      "\"write_node_control_state\" : true";
};

TEST_F(Every_File, LostInADefaultPeriodRunFailsTheRun) { lose_each_file("", small_outputs); }

TEST_F(Every_File, LostInARunOfEveryOutputFailsTheRun) { lose_each_file("00:10", small_outputs + ",\n" + large_outputs); }

TEST_F(Every_File, LostInADatabaseOutputRunFailsTheRun)
{
    lose_each_file("00:10", "\"write_demand_to_database\" : true,\n\"write_vehicle_trajectory\" : true");
}

// One failure, one message: an output whose open is refused is said once in the log above the run's last line
// (its warning, or the error that stops the run), and named on that line: zone_attributes.csv and a model file's
// copy, after which the run goes on, and option_usage.csv, which stops it.
TEST_F(Example_Run, ARefusedOutputIsSaidOnceBeforeTheLastLineNamesIt)
{
    write_trips(many_trips(10));
    for (const char* file :
         {"model_files/zone_attributes.csv", "model_files/RoutingModel.json", "model_files/option_usage.csv"})
    {
        SCOPED_TRACE(file);
        std::filesystem::remove_all(output());
        EXPECT_EQ(run_trips("1", "REFUSED_OPEN=out/" + std::string(file) +
                                     " ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD='" FULL_DISK_PRELOAD "'"),
                  1);
        const std::string path = (output() / file).string();
        const std::string log = run_log();
        const std::string last = last_log_entry(log);
        EXPECT_NE(last.find(" [ ERROR] "), std::string::npos) << last;
        EXPECT_NE(last.find("\"" + path + "\""), std::string::npos) << last;
        const std::string above = log.substr(0, log.rfind(last));
        std::size_t said = 0;
        for (auto at = above.find(path); at != std::string::npos; at = above.find(path, at + 1)) ++said;
        EXPECT_EQ(said, 1u) << above;
    }
}

// The log is checked after its last line. A log whose close fails fails the run (status 1), the console's last
// line an ERROR naming it; so does the log of a run that stops before it moves into the output folder, cut in its
// last line. A log set up by the property file, here without a console appender, is checked too: cut in its last
// line, the run fails, and the run's last line, naming the log, still reaches the standard error.
TEST_F(Example_Run, TheLogIsCheckedAfterItsLastLine)
{
    write_trips(many_trips(20));
    const std::string log_file = (output() / "log" / "velmora_progress.log").string();
    const std::string preload = " ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD='" FULL_DISK_PRELOAD "'";

    write_scenario("\"simulation_interval_length_in_second\" : \"not a number\"");
    const std::string working_log = (folder.path() / "log" / "velmora_progress.log").string();
    ASSERT_EQ(run_trips(), 1);
    const auto stopped = std::filesystem::file_size(working_log);
    std::filesystem::remove_all(folder.path() / "log");
    EXPECT_EQ(run("grid-Supply.sqlite grid-Result.sqlite trips.csv 1",
                  "FULL_DISK_FILES=log/velmora_progress.log FULL_DISK_BYTES=" + std::to_string(stopped - 20) + preload),
              1);
    EXPECT_NE(last_log_entry(text_of(folder.path() / "output.txt"))
                  .find("; incomplete outputs: \"" + working_log + "\""),
              std::string::npos)
        << text_of(folder.path() / "output.txt");
    std::filesystem::remove_all(folder.path() / "log");
    std::filesystem::remove_all(output());
    write_scenario("");
    EXPECT_EQ(run("grid-Supply.sqlite grid-Result.sqlite trips.csv 1",
                  "FAILED_CLOSE=out/log/velmora_progress.log" + preload),
              1);
    const std::string console = text_of(folder.path() / "output.txt");
    EXPECT_NE(last_log_entry(console).find("[ ERROR] The run's incomplete outputs: \"" + log_file + "\""),
              std::string::npos)
        << console;
    EXPECT_EQ(lines_of(console).back(), last_log_entry(console));

    std::ofstream(folder.path() / "log" / "log4cpp.property")
        << "log4cpp.rootCategory=INFO, F\n"
           "log4cpp.appender.F=org.apache.log4cpp.FileAppender\n"
           "log4cpp.appender.F.fileName=log/velmora_progress.log\n"
           "log4cpp.appender.F.layout=org.apache.log4cpp.PatternLayout\n"
           "log4cpp.appender.F.layout.ConversionPattern=%d{ISO8601} [%6p] %m%n\n";
    std::filesystem::remove_all(output());
    ASSERT_EQ(run_trips(), 0) << run_log();
    const auto whole = std::filesystem::file_size(log_file);
    EXPECT_EQ(text_of(folder.path() / "output.txt").find("Finished processing!"), std::string::npos);
    std::filesystem::remove_all(output());
    EXPECT_EQ(run("grid-Supply.sqlite grid-Result.sqlite trips.csv 1",
                  "FULL_DISK_FILES=out/log/velmora_progress.log FULL_DISK_BYTES=" + std::to_string(whole - 16) + preload),
              1);
    EXPECT_LT(std::filesystem::file_size(log_file), whole);
    const auto lines = lines_of(text_of(folder.path() / "output.txt"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "The run's incomplete outputs: \"" + log_file +
                                "\"; the other outputs keep the results of the trips finished so far");
}

// A stop signal in the main loop ends the run after the engine's step: the lines of the trips finished are in
// the files, whole, the log ends on an ERROR naming the signal and their number, and the exit status is 128 +
// the signal's number.
TEST_F(Example_Run, AStopSignalEndsTheRunWithWholeResultsAndSaysSo)
{
    // A network whose day lasts seconds, so that the signal comes while trips are still routed.
    end_time = "24:00";
    write_grid(20, {1, 700, 20, 680});
    write_trips(many_trips(2000));
    const std::pair<int, std::string> signals[] = {
        {SIGINT, "SIGINT (signal 2)"}, {SIGTERM, "SIGTERM (signal 15)"}, {SIGHUP, "SIGHUP (signal 1)"},
        {SIGQUIT, "SIGQUIT (signal 3)"}};
    for (const auto& [signal, name] : signals)
    {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(output());
        const pid_t pid = start({"grid-Supply.sqlite", "grid-Result.sqlite", "trips.csv", "2"});
        // The first block of result lines is written: the main loop has routed trips.
        ASSERT_TRUE(wait_for_text(output() / "routed_results.dat", " dollars\n")) << run_log();
        kill(pid, signal);
        ASSERT_EQ(wait_for(pid), 128 + signal) << run_log();
        const auto log_lines = lines_of(run_log());
        ASSERT_FALSE(log_lines.empty());
        const std::string& last = log_lines.back();
        const std::string said = "[ ERROR] The run was interrupted by " + name + " in the main loop at iteration ";
        ASSERT_NE(last.find(said), std::string::npos) << last;
        const auto count = last.find(": ", last.find(said)) + 2;
        const std::size_t finished = std::stoul(last.substr(count));
        EXPECT_NE(last.find(" finished", count), std::string::npos) << last;
        expect_ends_on_error(run_log(), "log");
        expect_ends_on_error(text_of(folder.path() / "output.txt"), "console");
        const std::string results = text_of(output() / "routed_results.dat");
        EXPECT_EQ(results.back(), '\n');
        const auto lines = result_lines(results);
        EXPECT_EQ(lines.size(), finished) << last;
        EXPECT_GT(finished, 0u);
        EXPECT_LT(finished, 2000u);
        for (const auto& line : lines) EXPECT_EQ(fields_of(line).size(), 19u) << line;
    }
}

namespace
{
// Kills and reaps a started program that the test did not wait for (a failed assertion left it running).
struct Reaper
{
    pid_t pid = -1;
    ~Reaper()
    {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};
} // namespace

// A stop signal in the main loop still ends the run as a stopped run after a toll row that was skipped (a row on a
// link the network lacks only warns, and leaves the stop signals handled), and the interruption's last line names
// an output that the disk cut short.
TEST_F(Example_Run, AStopSignalAfterASkippedRowOrWithACutFileEndsOnItsLastLine)
{
    end_time = "24:00";
    write_grid(20, {1, 700, 20, 680});
    write_trips(many_trips(2000));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder.path() / "grid-Supply.sqlite").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "INSERT INTO Toll_Pricing (link, dir, start_time, end_time, price) "
                                   "VALUES (99999, 0, 0, 86400, 1.5)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    const std::string summary = (output() / "summary.csv").string();
    const std::pair<const char*, std::vector<std::pair<const char*, std::string>>> cases[] = {
        {"a skipped toll row", {}},
        {"summary.csv cut",
         {{"FULL_DISK_FILES", "out/summary.csv"}, {"FULL_DISK_BYTES", "600"}, {"LD_PRELOAD", FULL_DISK_PRELOAD},
          {"ASAN_OPTIONS", "verify_asan_link_order=0"}}},
    };
    for (const auto& [what, environment] : cases)
    {
        SCOPED_TRACE(what);
        std::filesystem::remove_all(output());
        for (const auto& [name, value] : environment) setenv(name, value.c_str(), 1);
        Reaper run{start({"grid-Supply.sqlite", "grid-Result.sqlite", "trips.csv", "2"})};
        for (const auto& [name, value] : environment) unsetenv(name);
        ASSERT_TRUE(wait_for_text(output() / "routed_results.dat", " dollars\n")) << run_log();
        kill(run.pid, SIGTERM);
        ASSERT_EQ(wait_for(run.pid), 128 + SIGTERM) << run_log();
        run.pid = -1;
        const std::string warned = "[  WARN] Toll_Pricing row 0 names link, dir 99999,0, which is no link of the "
                                   "network: the row is skipped\n";
        EXPECT_NE(run_log().find(warned), std::string::npos) << run_log();
        EXPECT_EQ(run_log().find("RUNTIME_ERROR"), std::string::npos) << run_log();
        for (const auto& [text, where] :
             {std::pair{run_log(), "log"}, std::pair{text_of(folder.path() / "output.txt"), "console"}})
        {
            expect_ends_on_error(text, where, "The run was interrupted by SIGTERM (signal 15) in the main loop");
            const std::string last = last_log_entry(text);
            EXPECT_NE(last.find(" trips were finished"), std::string::npos) << where << ": " << last;
            if (environment.empty())
                EXPECT_NE(last.find("; their results are kept"), std::string::npos) << where << ": " << last;
            else
                EXPECT_NE(last.find("; incomplete outputs: \"" + summary + "\""), std::string::npos) << where << ": " << last;
        }
    }
}


// A stop signal during a start-up step that is busy, not waiting (here 400,000 trips between locations the network
// lacks, one console line each), ends the run from the main thread as the step reads its rows, long before it has
// read them all: the run's last line is the last line of the console and of the log, with nothing written after
// it. A second signal a second later meets an ending under way, which it leaves to end on that line.
TEST_F(Example_Run, AStopSignalDuringABusyStartUpStepEndsTheRunAsItReadsItsRows)
{
    constexpr int rows = 400000;
    {
        std::ofstream trips(folder.path() / "trips.csv");
        trips << "trip_id,mode,origin,destination,departure_time\n";
        for (int id = 1; id <= rows; ++id) trips << id << ",SOV,9999,9998," << id % 3600 << "\n";
    }
    Reaper run{start({"grid-Supply.sqlite", "grid-Result.sqlite", "trips.csv", "1"})};
    ASSERT_TRUE(wait_for_text(output() / "log" / "velmora_progress.log", "reading trips...\n")) << run_log();
    kill(run.pid, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    kill(run.pid, SIGTERM);
    ASSERT_EQ(wait_for(run.pid), 128 + SIGTERM) << run_log();
    run.pid = -1;
    const std::string said = "[ ERROR] The run was interrupted by SIGTERM (signal 15) during start-up, after '";
    const std::string console = text_of(folder.path() / "output.txt");
    for (const auto& [text, where] : {std::pair{run_log(), "log"}, std::pair{console, "console"}})
    {
        const auto lines = lines_of(text);
        ASSERT_FALSE(lines.empty()) << where;
        EXPECT_NE(lines.back().find(said), std::string::npos) << where << ": " << lines.back();
    }
    std::size_t skipped = 0;
    for (auto at = console.find("are invalid for trip"); at != std::string::npos;
         at = console.find("are invalid for trip", at + 1))
        ++skipped;
    EXPECT_LT(skipped, std::size_t(rows / 2));
}

// A read of the trips that waits in the middle of a line (a named pipe whose writer wrote the header and part of a
// line, then stalls) is a wait a stop signal reaches: the run ends a second after the signal, naming the step.
TEST_F(Example_Run, AStopSignalReachesAReadThatWaitsInTheMiddleOfALine)
{
    const auto pipe = folder.path() / "trips.fifo";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    // Read and write: the open waits for no reader, and the pipe stays open, stalled.
    const int writer = ::open(pipe.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    const std::string part = "trip_id,mode,origin,destination,departure_time\n1,SOV,1,";
    ASSERT_EQ(::write(writer, part.data(), part.size()), ssize_t(part.size()));
    Reaper run{start({"grid-Supply.sqlite", "grid-Result.sqlite", "trips.fifo", "1"})};
    ASSERT_TRUE(wait_for_text(output() / "log" / "velmora_progress.log", "reading trips...\n")) << run_log();
    // The header is read and the read of the next line waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(run.pid, SIGTERM);
    const int status = wait_for(run.pid, std::chrono::seconds(20));
    ::close(writer);
    ASSERT_EQ(status, 128 + SIGTERM) << run_log();
    run.pid = -1;
    const auto lines = lines_of(run_log());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("[ ERROR] The run was interrupted by SIGTERM (signal 15) during start-up, while "
                                "'reading trips...' waited: 0 trips were finished"),
              std::string::npos)
        << lines.back();
}

// A stop signal during the run's ending changes nothing: a run stopped in the main loop whose log takes seconds to
// close, signalled again during that close, still ends on its ERROR line with the status of the first signal.
TEST_F(Example_Run, AStopSignalDuringTheEndingLetsItEndOnItsLastLine)
{
    end_time = "24:00";
    write_grid(20, {1, 700, 20, 680});
    write_trips(many_trips(2000));
    const std::pair<const char*, std::string> environment[] = {
        {"SLOW_CLOSE", "out/log/velmora_progress.log"}, {"LD_PRELOAD", FULL_DISK_PRELOAD},
        {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    for (const auto& [name, value] : environment) setenv(name, value.c_str(), 1);
    Reaper run{start({"grid-Supply.sqlite", "grid-Result.sqlite", "trips.csv", "2"})};
    for (const auto& [name, value] : environment) unsetenv(name);
    ASSERT_TRUE(wait_for_text(output() / "routed_results.dat", " dollars\n")) << run_log();
    kill(run.pid, SIGTERM);
    const auto first = std::chrono::steady_clock::now();
    const std::string said = "[ ERROR] The run was interrupted by SIGTERM (signal 15) in the main loop";
    // The last line is written; the log's close takes three seconds.
    ASSERT_TRUE(wait_for_text(output() / "log" / "velmora_progress.log", said)) << run_log();
    std::this_thread::sleep_until(first + std::chrono::milliseconds(1200));
    kill(run.pid, SIGTERM);
    ASSERT_EQ(wait_for(run.pid), 128 + SIGTERM) << run_log();
    run.pid = -1;
    const auto console = lines_of(text_of(folder.path() / "output.txt"));
    ASSERT_FALSE(console.empty());
    EXPECT_NE(console.back().find(said), std::string::npos) << console.back();
}

// An output lost during start-up (here summary.csv, whose open the disk refuses) is named on the last line of a
// start-up that a stop signal ends, whichever thread ends it: the watch, while the trips come through a named pipe
// no one writes, or the main thread at the step after a busy one.
TEST_F(Example_Run, AStopSignalDuringStartUpNamesTheOutputsLostSoFar)
{
    const auto pipe = folder.path() / "trips.fifo";
    {
        std::ofstream trips(folder.path() / "trips.csv");
        trips << "trip_id,mode,origin,destination,departure_time\n";
        for (int id = 1; id <= 400000; ++id) trips << id << ",SOV,9999,9998," << id % 3600 << "\n";
    }
    const std::pair<const char*, const char*> cases[] = {{"trips.fifo", "' waited: "}, {"trips.csv", "': "}};
    for (const auto& [trips, ending] : cases)
    {
        SCOPED_TRACE(trips);
        std::filesystem::remove_all(output());
        std::filesystem::remove(pipe);
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
        const std::pair<const char*, std::string> environment[] = {
            {"REFUSED_OPEN", "out/summary.csv"}, {"LD_PRELOAD", FULL_DISK_PRELOAD},
            {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
        for (const auto& [name, value] : environment) setenv(name, value.c_str(), 1);
        Reaper run{start({"grid-Supply.sqlite", "grid-Result.sqlite", trips, "1"})};
        for (const auto& [name, value] : environment) unsetenv(name);
        ASSERT_TRUE(wait_for_text(output() / "log" / "velmora_progress.log", "reading trips...\n")) << run_log();
        kill(run.pid, SIGTERM);
        ASSERT_EQ(wait_for(run.pid), 128 + SIGTERM) << run_log();
        run.pid = -1;
        const std::string named = "0 trips were finished; incomplete outputs: \"" + (output() / "summary.csv").string() + "\"";
        for (const auto& [text, where] :
             {std::pair{run_log(), "log"}, std::pair{text_of(folder.path() / "output.txt"), "console"}})
        {
            const auto lines = lines_of(text);
            ASSERT_FALSE(lines.empty()) << where;
            EXPECT_NE(lines.back().find("[ ERROR] The run was interrupted by SIGTERM (signal 15) during start-up"),
                      std::string::npos)
                << where << ": " << lines.back();
            EXPECT_NE(lines.back().find(ending + named), std::string::npos) << where << ": " << lines.back();
        }
    }
}

// A stop signal during start-up ends the run at its next step or, when a step waits, a second after the signal:
// no result file, the log ends on an ERROR naming the signal and the step, and the exit status is 128 + the
// signal's number. The same signal again at once (as timeout sends it, to the program and to its process group)
// changes nothing. The trips come through a named pipe that no one writes, which holds the start-up at the reading
// of the trips.
TEST_F(Example_Run, AStopSignalDuringStartUpEndsTheRunAtItsNextStep)
{
    const auto pipe = folder.path() / "trips.fifo";
    const auto start_at_the_trips = [&] {
        std::filesystem::remove_all(output());
        std::filesystem::remove(pipe);
        EXPECT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
        const pid_t pid = start({"grid-Supply.sqlite", "grid-Result.sqlite", "trips.fifo", "1"});
        EXPECT_TRUE(wait_for_text(output() / "log" / "velmora_progress.log", "reading trips...\n")) << run_log();
        return pid;
    };
    const std::pair<int, std::string> signals[] = {
        {SIGINT, "SIGINT (signal 2)"}, {SIGTERM, "SIGTERM (signal 15)"}, {SIGHUP, "SIGHUP (signal 1)"},
        {SIGQUIT, "SIGQUIT (signal 3)"}};
    for (const auto& [signal, name] : signals)
    {
        SCOPED_TRACE(name);
        Reaper run{start_at_the_trips()};
        kill(run.pid, signal);
        ASSERT_TRUE(wait_for_text(folder.path() / "output.txt", "Stop requested"));
        kill(run.pid, signal);
        ASSERT_EQ(wait_for(run.pid), 128 + signal) << run_log();
        run.pid = -1;
        const auto log_lines = lines_of(run_log());
        ASSERT_FALSE(log_lines.empty());
        const std::string said = "[ ERROR] The run was interrupted by " + name +
                                 " during start-up, while 'reading trips...' waited: 0 trips were finished";
        EXPECT_EQ(log_lines.back().substr(log_lines.back().find('[')), said);
        EXPECT_FALSE(std::filesystem::exists(output() / "routed_results.dat"));
    }
}
