// The batch router executable, started in a fresh folder: exit status, what its log says and the files it
// writes, on the example run folder's files.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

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

    // The example's scenario with further "key" : value lines.
    void write_scenario(const std::string& more_keys)
    {
        std::ofstream(folder.path() / "scenario_router.json")
            << "{\n\"database_name\" : \"grid\",\n\"output_directory\" : \"out\",\n\"seed\" : 1234567,\n"
               "\"multimodal_routing_model_file\" : \"RoutingModel.json\""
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
