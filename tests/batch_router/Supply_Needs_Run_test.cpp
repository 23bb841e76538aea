// Supply tables that only some trips or rows need: a run whose trips do not need an emptied one runs as it does
// with its rows; a run with a trip that needs it stops at start-up naming the table. The nested-records tables
// of signals, timings and phasings are needed only when their record's table has rows.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "Program_Test_Support.h"

using namespace velmora::test;

namespace
{
class Supply_Needs : public Example_Run
{
protected:
    // The trips of the multimodal example whose mode is one of `modes`.
    static std::string example_trips(const std::set<std::string>& modes)
    {
        std::string trips;
        const auto example = std::filesystem::path(VELMORA_EXAMPLES) / "multimodal";
        const auto lines = lines_of(text_of(example / "trips.csv"));
        for (auto line = lines.begin() + 1; line != lines.end(); ++line)
            if (modes.count(fields_of(*line, ',')[1]) != 0) trips += *line + "\n";
        return trips;
    }

    // A fresh run folder: the grid in the folder itself, or the multimodal example in its folder
    // "multimodal", with the trips given after the header and, when given, an edit of the supply run on it.
    void prepare(const std::string& subfolder, const std::string& trips, const std::string& edit)
    {
        const auto where = folder.path() / subfolder;
        std::filesystem::remove_all(where / output_name(subfolder));
        const auto example = std::filesystem::path(VELMORA_EXAMPLES) / subfolder;
        std::filesystem::create_directories(where);
        for (const char* file : {"grid-Supply.sqlite", "highway.omx", "transit.omx", "scenario_router.json"})
            if (!subfolder.empty() || std::string(file) == "grid-Supply.sqlite")
                std::filesystem::copy_file(example / file, where / file,
                                           std::filesystem::copy_options::overwrite_existing);
        std::ofstream(where / "trips.csv") << "trip_id,mode,origin,destination,departure_time\n" << trips;
        if (edit.empty()) return;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((where / "grid-Supply.sqlite").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, edit.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << edit;
        sqlite3_close(db);
    }

    static std::string output_name(const std::string& subfolder)
    {
        return subfolder.empty() ? "out" : "batch_router_output";
    }
    std::string run_log(const std::string& subfolder) const
    {
        return text_of(folder.path() / subfolder / output_name(subfolder) / "log" / "velmora_progress.log");
    }
    std::vector<std::string> results(const std::string& subfolder) const
    {
        const auto file = folder.path() / subfolder / output_name(subfolder) / "routed_results.dat";
        auto lines = result_lines(text_of(file));
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    int run_in(const std::string& subfolder)
    {
        return run("grid-Supply.sqlite grid-Result.sqlite trips.csv 1", "", subfolder);
    }
};
} // namespace

// Turns between road links are needed by trips that may drive; rows of Location_Links by trips between
// locations. Without such trips the emptied table changes no result.
TEST_F(Supply_Needs, AnEmptyTableStopsOnlyRunsWithATripThatNeedsIt)
{
    struct Case
    {
        const char* name;
        const char* subfolder; // "multimodal": the multimodal example (multimodal routing); "": the grid
        std::string trips;
        const char* emptied;
        const char* without_rows; // null: the run routes its trips as with the table's rows
    };
    const char* no_turn = "no turn is allowed between links, so no road route can be found";
    const Case cases[] = {
        {"walk and bus trips", "multimodal", example_trips({"WALK", "BUS"}), "Connection", nullptr},
        {"walk trips", "multimodal", example_trips({"WALK"}), "Connection", nullptr},
        {"car trips", "multimodal", example_trips({"SOV"}), "Connection", no_turn},
        {"all trips", "multimodal", example_trips({"WALK", "BUS", "SOV"}), "Connection", no_turn},
        {"no trip without turns", "", "", "Connection", nullptr},
        {"no trip without location links", "", "", "Location_Links", nullptr},
        {"a trip between locations", "", "1,SOV,1,2,300\n2,SOV,2,1,300\n", "Location_Links",
         "no location reaches a link, so no trip between locations can be routed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string console = (folder.path() / c.subfolder / "output.txt").string();
        if (c.without_rows == nullptr)
        {
            prepare(c.subfolder, c.trips, "");
            ASSERT_EQ(run_in(c.subfolder), 0) << run_log(c.subfolder);
            const auto with_rows = results(c.subfolder);
            EXPECT_EQ(with_rows.size(), std::size_t(std::count(c.trips.begin(), c.trips.end(), '\n')));
            prepare(c.subfolder, c.trips, std::string("DELETE FROM ") + c.emptied);
            EXPECT_EQ(run_in(c.subfolder), 0) << run_log(c.subfolder);
            EXPECT_NE(last_log_entry(run_log(c.subfolder)).find("Finished processing!"), std::string::npos)
                << run_log(c.subfolder);
            EXPECT_EQ(results(c.subfolder), with_rows);
            continue;
        }
        prepare(c.subfolder, c.trips, std::string("DELETE FROM ") + c.emptied);
        EXPECT_EQ(run_in(c.subfolder), 1);
        const std::string message = std::string("Table ") + c.emptied + " of supply database \"" +
                                    (folder.path() / c.subfolder / "grid-Supply.sqlite").string() +
                                    "\" has no rows: " + c.without_rows;
        const std::string log = run_log(c.subfolder);
        EXPECT_NE(log.find(message), std::string::npos) << log;
        EXPECT_NE(text_of(console).find(message), std::string::npos) << text_of(console);
        // Refused at start-up, before any end of a trip is looked up.
        EXPECT_EQ(log.find("Starting simulation..."), std::string::npos) << log;
        EXPECT_EQ(text_of(console).find("Origin or destination are invalid"), std::string::npos)
            << text_of(console);
        expect_ends_on_error(log, "log");
        expect_ends_on_error(text_of(console), "console");
    }
}

// The multimodal example has no signals: without any one of the nested-records tables of Signal, Timing and
// Phasing it routes its trips as with it. The grid, whose signal has rows in all three, is refused without any
// one of them (the cases of Bad_Input).
TEST_F(Supply_Needs, ANestedRecordsTableIsNeededOnlyWhenItsRecordHasRows)
{
    const std::string trips = example_trips({"WALK", "BUS", "SOV"});
    prepare("multimodal", trips, "");
    ASSERT_EQ(run_in("multimodal"), 0) << run_log("multimodal");
    const auto with_tables = results("multimodal");
    ASSERT_EQ(with_tables.size(), std::size_t(std::count(trips.begin(), trips.end(), '\n')));
    for (const char* dropped : {"Signal_nested_records", "Timing_nested_records", "Phasing_nested_records"})
    {
        SCOPED_TRACE(dropped);
        prepare("multimodal", trips, std::string("DROP TABLE ") + dropped);
        EXPECT_EQ(run_in("multimodal"), 0) << run_log("multimodal");
        EXPECT_NE(last_log_entry(run_log("multimodal")).find("Finished processing!"), std::string::npos)
            << run_log("multimodal");
        EXPECT_EQ(results("multimodal"), with_tables);
    }
}
