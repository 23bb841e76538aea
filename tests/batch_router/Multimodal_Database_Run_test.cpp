// The multimodal example with database output: one Trip row per trip, and whole rows only when the disk fills
// up or the run is stopped part-way.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Program_Test_Support.h"

using namespace velmora::test;

namespace
{
// The multimodal example run from the working folder with its trips written to the demand database and the
// transit paths, link by link, to the result file.
class Multimodal_Database_Run : public Example_Run
{
protected:
    void SetUp() override
    {
        Example_Run::SetUp();
        const auto example = std::filesystem::path(VELMORA_EXAMPLES) / "multimodal";
        for (const char* file : {"grid-Supply.sqlite", "highway.omx", "transit.omx", "trips.csv"})
            std::filesystem::copy_file(example / file, folder.path() / file,
                                       std::filesystem::copy_options::overwrite_existing);
        write_scenario(
            "\"multimodal_routing\" : true,\n\"input_highway_skim_file\" : \"highway.omx\",\n"
            "\"input_transit_skim_file\" : \"transit.omx\",\n\"write_demand_to_database\" : true,\n"
            "\"write_transit_trajectory\" : true");
    }

    // The demand database's Trip rows, after checking that the database is sound and every row whole.
    std::size_t trip_rows() const
    {
        EXPECT_EQ(query("grid-Demand.sqlite", "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        EXPECT_EQ(query("grid-Demand.sqlite",
                        "SELECT count(*) FROM Trip WHERE trip_id IS NULL OR mode IS NULL OR "
                        "start IS NULL OR end IS NULL OR routed_travel_time IS NULL"),
                  std::vector<std::string>{"0"});
        return std::stoul(query("grid-Demand.sqlite", "SELECT count(*) FROM Trip").at(0));
    }

    static constexpr std::size_t trips = 30;
};
} // namespace

TEST_F(Multimodal_Database_Run, WritesOneTripRowPerTripWithTheBusRidesPaths)
{
    ASSERT_EQ(run_trips("2"), 0) << run_log();
    EXPECT_EQ(trip_rows(), trips);
    // Every routed multimodal trip has its path record; the bus rides among them board the line's trips.
    EXPECT_EQ(
        query("grid-Demand.sqlite", "SELECT count(*) FROM Trip WHERE mode <> 0 AND path_multimodal < 0"),
        std::vector<std::string>{"0"});
    EXPECT_NE(query("grid-Demand.sqlite", "SELECT count(*) FROM Trip WHERE mode = 4"),
              std::vector<std::string>{"0"});
    EXPECT_TRUE(std::filesystem::exists(output() / "grid-Result.h5"));
}

// Under either routing every line of the trips file has one Trip row, found by its id in the row's trip column,
// and each column holds what the routed plan gives it. A trip routed by the multimodal router has a multimodal
// path; one routed on the roads, a car trip or a walk or bus trip without multimodal routing, a road path.
TEST_F(Multimodal_Database_Run, EveryTripHasOneRowJoinedByItsIdUnderEitherRouting)
{
    // The trips file as rows of (id, mode, origin, destination, departure).
    const std::map<std::string, std::string> mode_codes{{"SOV", "0"}, {"BUS", "4"}, {"WALK", "8"}};
    std::ifstream file(folder.path() / "trips.csv");
    std::string line;
    std::getline(file, line);
    std::string lines;
    while (std::getline(file, line))
    {
        std::vector<std::string> fields;
        std::stringstream in(line);
        for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
        ASSERT_EQ(fields.size(), 5u) << line;
        lines += std::string(lines.empty() ? "" : ", ") + "(" + fields[0] + ", " + mode_codes.at(fields[1]) + ", " +
                 fields[2] + ", " + fields[3] + ", " + fields[4] + ")";
    }
    const std::string trips_file = "WITH file(id, mode, origin, destination, departure) AS (VALUES " + lines + ") ";

    for (const bool multimodal_routing : {true, false})
    {
        SCOPED_TRACE(multimodal_routing ? "multimodal routing" : "road routing");
        std::filesystem::remove_all(output());
        write_scenario(std::string("\"multimodal_routing\" : ") + (multimodal_routing ? "true" : "false") +
                       ",\n\"input_highway_skim_file\" : \"highway.omx\",\n"
                       "\"input_transit_skim_file\" : \"transit.omx\",\n\"write_demand_to_database\" : true,\n"
                       "\"write_vehicle_trajectory\" : true");
        ASSERT_EQ(run_trips("2"), 0) << run_log();
        ASSERT_EQ(trip_rows(), trips);
        // Each id once, on the row of its own line; the multimodal router may give a multimodal trip another
        // multimodal mode.
        EXPECT_EQ(query("grid-Demand.sqlite", "SELECT count(DISTINCT trip) FROM Trip"),
                  std::vector<std::string>{std::to_string(trips)});
        const std::string other_mode = multimodal_routing ? "(file.mode <> 0 AND Trip.mode IN (4, 8))" : "0";
        EXPECT_EQ(query("grid-Demand.sqlite",
                        trips_file +
                            "SELECT count(*) FROM Trip JOIN file ON trip = id AND start = departure AND "
                            "Trip.origin = file.origin AND Trip.destination = file.destination AND "
                            "(Trip.mode = file.mode OR " + other_mode + ")"),
                  std::vector<std::string>{std::to_string(trips)});
        // The columns the routed plans fill alike: a routed trip arrives after its routed travel time, with no
        // gap, at the single-occupancy value of time; what no plan of the batch router sets stays at its start.
        EXPECT_EQ(query("grid-Demand.sqlite",
                        "SELECT count(*) FROM Trip WHERE NOT (hhold = 0 AND tour = 0 AND duration = 0 AND "
                        "abs(\"end\" - start - routed_travel_time) < 0.01 AND routed_travel_time > 0 AND "
                        "experienced_gap = 0 AND purpose = 0 AND \"constraint\" = 0 AND priority = 0 AND "
                        "vehicle IS NULL AND passengers = 1 AND type = 11 AND \"partition\" = 0 AND person IS NULL "
                        "AND value_of_travel_time = 18 AND travel_distance > 0 AND skim_travel_time = 0 AND "
                        "access_egress_ovtt = 0 AND toll = 0 AND has_artificial_trip = 0 AND "
                        "number_of_switches = 0 AND request = 0 AND monetary_cost = 0 AND "
                        "initial_energy_level = 0 AND final_energy_level = 0)"),
                  std::vector<std::string>{"0"});
        // One path each, of the kind its route has.
        const std::string routed_multimodally = multimodal_routing ? "mode <> 0" : "0";
        EXPECT_EQ(query("grid-Demand.sqlite", "SELECT count(*) FROM Trip WHERE " + routed_multimodally +
                                                  " AND (path <> -1 OR path_multimodal < 0) OR NOT " +
                                                  routed_multimodally + " AND (path < 0 OR path_multimodal <> -1)"),
                  std::vector<std::string>{"0"});
    }
}

// The result database's last writes, those of the zones' accessibility rows, refused by a full disk: the run stops
// on a last line, in the log and on the console, that names the table and the database file, and no row is kept.
TEST_F(Multimodal_Database_Run, AFullDiskOnTheZoneAccessibilityRowsNamesTheirTableAndFile)
{
    ASSERT_EQ(run_trips("2"), 0) << run_log();
    ASSERT_EQ(query("grid-Result.sqlite", "SELECT count(*) FROM ZoneAccessibility"), std::vector<std::string>{"2"});
    // Creating the tables writes about the file's whole size; then the rows' transaction writes its journal and
    // pages. Budgets a page apart, from a page past the file's size, cut the rows' inserts, then their commit, up
    // to the first budget that holds the whole run: the last cut falls within a page of the run's end.
    const std::uintmax_t page = 4096;
    const std::uintmax_t whole = std::filesystem::file_size(output() / "grid-Result.sqlite");
    const std::string named = "(table ZoneAccessibility of \"" + (output() / "grid-Result.sqlite").string() + "\")";
    int cuts = 0;
    for (std::uintmax_t budget = whole + page;; budget += page)
    {
        SCOPED_TRACE(budget);
        std::filesystem::remove_all(output());
        const std::string environment = "FULL_DISK_FILES=out/grid-Result.sqlite FULL_DISK_BYTES=" +
                                        std::to_string(budget) +
                                        " ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD='" FULL_DISK_PRELOAD "'";
        const int status = run("grid-Supply.sqlite grid-Result.sqlite trips.csv 2", environment);
        if (status == 0) break;
        ASSERT_EQ(status, 1) << run_log();
        ASSERT_LT(++cuts, 10) << "the rows' writes take ten pages";
        for (const auto& [text, what] :
             {std::pair{run_log(), "log"}, std::pair{text_of(folder.path() / "output.txt"), "console"}})
        {
            expect_ends_on_error(text, what, "The run stopped after 'Initializing network skims...': ");
            EXPECT_NE(last_log_entry(text).find("13: database or disk is full. DB error in zone accessibilities " +
                                                named),
                      std::string::npos)
                << what << ": " << last_log_entry(text);
        }
        EXPECT_EQ(query("grid-Result.sqlite", "SELECT count(*) FROM ZoneAccessibility"), std::vector<std::string>{"0"});
    }
    EXPECT_GT(cuts, 0);
}

// A disk that fills up while the demand database or the path file is written, and a run stopped part-way: the
// database holds whole rows only, and a full disk fails the run.
TEST_F(Multimodal_Database_Run, AFullDiskOrAStopLeavesWholeRows)
{
    ASSERT_EQ(run_trips("2"), 0) << run_log();
    // Creating the database's tables writes about its whole size (with the journal); the rows then fill a
    // budget of two or four times that part-way.
    const auto whole = std::filesystem::file_size(output() / "grid-Demand.sqlite");
    for (const auto budget : {2 * whole, 4 * whole})
    {
        SCOPED_TRACE(budget);
        std::filesystem::remove_all(output());
        const std::string environment =
            "FULL_DISK_FILES=out/grid-Demand.sqlite FULL_DISK_BYTES=" + std::to_string(budget) +
            " ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD='" FULL_DISK_PRELOAD "'";
        EXPECT_EQ(run("grid-Supply.sqlite grid-Result.sqlite trips.csv 2", environment), 1);
        // The error names the table and the file; the log says which outputs lack rows or paths.
        const std::string demand = "table Trip of \"" + (output() / "grid-Demand.sqlite").string() + "\"";
        EXPECT_NE(run_log().find("13: database or disk is full. DB error in Movement Plans (" + demand + ")"),
                  std::string::npos)
            << run_log();
        // The last line: the worker's cause, then the incomplete outputs.
        const std::string last = last_log_entry(run_log());
        EXPECT_NE(last.find("[ ERROR] The run stopped: There was an exception on a worker thread - aborting "
                            "simulation: Worker thread "),
                  std::string::npos)
            << last;
        EXPECT_NE(last.find("; incomplete outputs: " + demand + ", the paths in \"" +
                            (output() / "grid-Result.h5").string() + "\""),
                  std::string::npos)
            << last;
        EXPECT_LT(trip_rows(), trips);
    }
    // The path file fills up: at its first write, part-way through a table or when a flush closes it. The run
    // fails naming the file and ends with status 1, not with a crash in the HDF5 library's exit handler; the log
    // names the file as incomplete (at the first write nothing of it is left to open), the Trip rows as whole.
    for (const auto budget : {0, 1000, 10000})
    {
        SCOPED_TRACE("path file budget " + std::to_string(budget));
        std::filesystem::remove_all(output());
        const std::string environment = "FULL_DISK_FILES=out/grid-Result.h5 FULL_DISK_BYTES=" + std::to_string(budget) +
                                        " ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD='" FULL_DISK_PRELOAD "'";
        EXPECT_EQ(run("grid-Supply.sqlite grid-Result.sqlite trips.csv 2", environment), 1);
        EXPECT_NE(run_log().find("grid-Result.h5\" ("), std::string::npos) << run_log();
        EXPECT_NE(run_log().find("; incomplete outputs: the paths in \"" + (output() / "grid-Result.h5").string() +
                                 "\"; the other outputs keep the results of the trips finished so far"),
                  std::string::npos)
            << run_log();
        EXPECT_LE(trip_rows(), trips);
    }
    // Stopped at several moments of the run: before, while and after the rows are written. A stopped run ends
    // with 128 + 15 and its log with what stopped it; stopped in the main loop, every trip it counts as finished
    // has its row.
    for (const char* after : {"0.2", "0.5", "1", "2"})
    {
        SCOPED_TRACE(after);
        std::filesystem::remove_all(output());
        const int status = run("grid-Supply.sqlite grid-Result.sqlite trips.csv 2",
                               std::string("timeout --preserve-status -s TERM ") + after);
        EXPECT_TRUE(status == 0 || status == 128 + 15) << status;
        // A signal before the run has set up its handlers (a slow start, say under a sanitizer) ends the process
        // as the default action does; the output database is made only after the handlers are set up.
        if (!std::filesystem::exists(output() / "grid-Demand.sqlite"))
            continue;
        EXPECT_LE(trip_rows(), trips);
        if (status == 0) continue;
        const std::string text = std::filesystem::exists(output() / "log") ? run_log() : log();
        const std::string last = lines_of(text).empty() ? "" : lines_of(text).back();
        EXPECT_NE(last.find("[ ERROR] The run was interrupted by SIGTERM (signal 15) "), std::string::npos) << text;
        const std::string in_loop = "in the main loop at iteration ";
        if (last.find(in_loop) == std::string::npos) continue;
        const std::size_t finished = std::stoul(last.substr(last.find(": ", last.find(in_loop)) + 2));
        EXPECT_EQ(trip_rows(), finished) << last;
    }
}
