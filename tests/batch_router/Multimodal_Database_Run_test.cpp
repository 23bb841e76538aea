// The multimodal example with database output: one Trip row per trip, and whole rows only when the disk fills
// up or the run is stopped part-way.
#include <filesystem>
#include <string>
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
        EXPECT_NE(run_log().find("[ ERROR] The run stopped: There was an exception on a worker thread - aborting "
                                 "simulation; incomplete outputs: " +
                                 demand + ", the paths in \"" + (output() / "grid-Result.h5").string() + "\""),
                  std::string::npos)
            << run_log();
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
