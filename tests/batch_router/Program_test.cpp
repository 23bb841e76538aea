// The batch router executable, started in a fresh folder: exit status, what its log says and the files it
// writes, on the example run folder's files.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "common/supply_builder.h"
#include "io/temp_folder.h"

namespace
{
class Program : public ::testing::Test
{
protected:
    // Runs the program with the arguments in the temporary folder; returns its exit status.
    int run(const std::string& arguments)
    {
        const std::string command = "cd '" + folder.path().string() + "' && '" BATCH_ROUTER_EXE "' " + arguments +
                                    " > output.txt 2>&1";
        const int status = std::system(command.c_str());
        // Under a sanitizer build a finding may leave the exit status as expected: the report is what shows it.
        const std::string output = text_of(folder.path() / "output.txt");
        EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << arguments << "\n" << output;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    // which keeps the runs short; trips depart within that hour.
    void write_scenario(const std::string& more_keys)
    {
        std::ofstream(folder.path() / "scenario_router.json")
            << "{\n\"database_name\" : \"grid\",\n\"output_directory\" : \"out\",\n\"seed\" : 1234567,\n"
               "\"multimodal_routing_model_file\" : \"RoutingModel.json\",\n\"ending_time_hh_mm\" : \"" << end_time << "\""
            << (more_keys.empty() ? "" : ",\n" + more_keys) << "\n}\n";
    }

    void write_trips(const std::string& lines)
    {
        std::ofstream(folder.path() / "trips.csv") << "trip_id,mode,origin,destination,departure_time\n" << lines;
    }

    int run_trips(const std::string& workers = "1")
    {
        return run("grid-Supply.sqlite grid-Result.sqlite trips.csv " + workers);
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

const std::string results_header =
    "ID\tmode\trouted_travel_time\troute_length\tgen_cost\tbus_wait_time\trail_wait_time\tcomm_rail_wait_time\t"
    "walk_time\tbike_time\tbus_ivt_time\trail_ivt_time\tcomm_rail_ivt_time\tcar_time\twait_count\t"
    "transfer_penalty\tstanding_penalty\tcapacity_penalty\tmonetary_cost\n\n";
const std::string details_header = "ID\tlink\tdir\testimated_link_accepting_time\n\n";
} // namespace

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
        {"dir/.sqlite hist trips.csv", "ERROR: file dir/.sqlite improperly specified."},
        {"net-Supply.sqlite hist/.h5 trips.csv", "ERROR: file hist/.h5 improperly specified."},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(run(c.arguments), 1) << c.arguments;
        EXPECT_NE(log().find(c.message), std::string::npos) << c.arguments << "\n" << log();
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

namespace
{
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The result lines after the header and the empty line.
std::vector<std::string> result_lines(const std::string& text)
{
    auto lines = lines_of(text);
    lines.erase(lines.begin(), lines.begin() + std::min<std::size_t>(2, lines.size()));
    return lines;
}

std::vector<std::string> fields_of(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    return fields;
}
} // namespace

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

TEST_F(Example_Run, AMultimodalTripNeedsItsSkimFiles)
{
    write_trips("1,SOV,1,4,3000\n2,WALK,2,3,2000\n");
    EXPECT_EQ(run_trips(), 1);
    EXPECT_NE(run_log().find("highway skim file '"), std::string::npos) << run_log();
    EXPECT_NE(run_log().find("' not found."), std::string::npos);
}

TEST_F(Example_Run, TheSameSeedGivesTheSameFilesAndWorkersTheSameLines)
{
    // The example grid without intersection control: the routing moments differ with the worker count, so the
    // routes must not depend on when in the day they are computed.
    auto network = velmora::test::grid_network(4, 4);
    network.add_location(1, 1, 1);
    network.add_location(2, 10, 1);
    network.add_location(3, 3, 1);
    network.add_location(4, 12, 1);
    velmora::test::write_supply_database(network, folder.path() / "grid-Supply.sqlite");
    std::string trips;
    for (int id = 1; id <= 300; ++id)
        trips += std::to_string(id) + ",SOV," + std::to_string(1 + id % 4) + "," + std::to_string(1 + (id / 4) % 4) +
                 "," + std::to_string(id) + "\n";
    end_time = "00:06";
    write_scenario("\"write_vehicle_trajectory\" : true");
    write_trips(trips);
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
    const auto lines = result_lines(text_of(output() / "routed_results.dat"));
    EXPECT_GT(lines.size(), 0u);
    EXPECT_LT(lines.size(), 300u);
    for (const auto& line : lines) EXPECT_EQ(fields_of(line).size(), 19u) << line;
}
