// The route searches done ahead, a window at a time, leave every output as the route events searching at their
// own moments made it: on a signalised grid whose lane overrides close a lane and a link between two writes into
// the routing copies, with time-dependent routing on, for 1, 2 and 4 workers.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Program_Test_Support.h"
#include "common/supply_builder.h"
#include "routing/historical_file.h"

using namespace velmora::test;

namespace
{
class Route_Windows_Run : public Example_Run
{
protected:
    void SetUp() override
    {
        Example_Run::SetUp();
        Road road;
        road.lanes = 2;
        road.capacity = 3600;
        auto network = grid_network(4, 4, 200.0, road);
        const int location_links[] = {1, 3, 10, 12, 16, 21};
        for (int i = 0; i < 6; ++i)
            network.add_location(i + 1, location_links[i], 1);
        network.add_signal({6, 30, 3, 2, 0});
        network.add_all_way_stop(11);
        // 10 min 30 s into the run, between two ends of assignment intervals, link 5 loses a lane and link 8 is
        // closed; link 8 opens and closes again every two minutes after that.
        network.link_overrides = {link_override(1, 5, "lanes_ab", 1, 630)};
        for (int k = 0; k < 25; ++k)
            network.link_overrides.push_back(link_override(2 + k, 8, "lanes_ab", k % 2 == 0 ? 0 : 2, 630 + 120 * k));
        write_supply_database(network, folder.path() / "grid-Supply.sqlite");

        std::string trips;
        for (int id = 1; id <= 2000; ++id)
        {
            const int origin = 1 + id % 6;
            const int destination = 1 + (origin + 1 + (id / 6) % 5) % 6;
            trips += std::to_string(id) + ",SOV," + std::to_string(origin) + "," + std::to_string(destination) + "," +
                     std::to_string(10 + id * 37 % 3500) + "\n";
        }
        write_trips(trips);
    }

    // Historical link and turn times that change by the hour, for the network's links and turns as a run lists
    // them in its result file.
    void write_history()
    {
        write_scenario("\"output_link_moe_for_assignment_interval\" : true,\n"
                       "\"output_turn_movement_moe_for_assignment_interval\" : true");
        write_trips("");
        ASSERT_EQ(run_trips(), 0) << run_log();
        Historical_File history;
        {
            velmora::h5::initialize_library();
            velmora::h5::File file(output() / "grid-Result.h5", velmora::h5::Open_Mode::Read_Only);
            history.link_uids = velmora::HDF5_Read_Write::Read_Matrix_Into_Array<int>(file, "link_moe", "link_uids");
            history.turn_uids = velmora::HDF5_Read_Write::Read_Matrix_Into_Array<int>(file, "turn_moe", "turn_uids");
        }
        for (std::size_t hour = 0; hour < 24; ++hour)
        {
            auto& links = history.link_times.emplace_back();
            for (std::size_t k = 0; k < history.link_uids.size(); ++k) links.push_back(10.0f + 10.0f * ((k + hour) % 4));
            auto& turns = history.turn_penalties.emplace_back();
            for (std::size_t k = 0; k < history.turn_uids.size(); ++k) turns.push_back((k * 7 + hour) % 5 == 0 ? 20.0f : 0.0f);
        }
        history.write(folder.path() / "history-Result.h5");
        std::filesystem::copy_file(output() / "grid-Result.sqlite", folder.path() / "history-Result.sqlite");
        std::filesystem::remove_all(output());
    }

    // The first line where two sorted files differ, both ways ("" when they are alike).
    static std::string first_difference(const std::vector<std::string>& a, const std::vector<std::string>& b)
    {
        const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
        if (at.first == a.end() && at.second == b.end())
            return "";
        return (at.first == a.end() ? "(end)" : *at.first) + " | " + (at.second == b.end() ? "(end)" : *at.second);
    }

    // The sorted lines of an output file after its header.
    std::vector<std::string> sorted_lines(const std::string& file) const
    {
        auto lines = result_lines(text_of(output() / file));
        std::sort(lines.begin(), lines.end());
        return lines;
    }
};

// The files of the same run with every route event searching at its own moment, recorded with the build before
// the searches were done ahead, for each worker count (the route moments are drawn from the main thread's random
// stream, which is seeded by its thread id): the sorted lines of routed_results.dat and route_details.dat after
// their headers. With VELMORA_WRITE_GOLDEN_INPUTS set to a folder, the test leaves the run's inputs there instead (run
// the batch_router of a build on them with "grid-Supply.sqlite grid-Result.sqlite trips.csv <workers>" and sort
// the files' lines after the header into the golden files).
TEST_F(Route_Windows_Run, SearchesDoneAheadGiveTheFilesOfSearchesAtTheEvents)
{
    const std::string trips = text_of(folder.path() / "trips.csv");
    write_history();
    write_trips(trips.substr(trips.find('\n') + 1));
    const std::string scenario_keys = "\"write_vehicle_trajectory\" : true,\n\"time_dependent_routing\" : true,\n"
                                      "\"input_result_database_name\" : \"history-Result.sqlite\"";
    write_scenario(scenario_keys);
    if (const char* record = std::getenv("VELMORA_WRITE_GOLDEN_INPUTS"))
    {
        std::filesystem::copy(folder.path(), record, std::filesystem::copy_options::recursive);
        GTEST_SKIP() << "inputs left in " << record;
    }
    // The period ending at 01:00, and the default one, whose engine turns the whole day: the trips of the first
    // hour get the same routes.
    for (const auto& period_and_workers : {std::pair<std::string, std::string>{"01:00", "1"}, {"01:00", "2"},
                                           {"01:00", "4"}, {"", "2"}})
    {
        const std::string& period_end = period_and_workers.first;
        const std::string& workers = period_and_workers.second;
        SCOPED_TRACE(workers + " workers, period end " + (period_end.empty() ? "left out" : period_end));
        end_time = period_end;
        write_scenario(scenario_keys);
        const auto golden = [&workers](const std::string& file) {
            return lines_of(text_of(std::filesystem::path(VELMORA_GOLDEN_DIR) /
                                    ("route_windows_" + file + "_" + workers + ".txt")));
        };
        const std::vector<std::string> results = golden("routed_results");
        ASSERT_EQ(results.size(), 2000u);
        std::filesystem::remove_all(output());
        ASSERT_EQ(run("grid-Supply.sqlite grid-Result.sqlite trips.csv " + workers), 0) << run_log();
        // The writes come at window starts (where the links push), so no event searches again; a window whose
        // later routes a write made stale had them searched ahead once more.
        EXPECT_NE(run_log().find("; taken by their route events: 2000; searched again: "), std::string::npos)
            << run_log();
        EXPECT_NE(run_log().find(" 0 by their events after a write, 0 by their events for other inputs; searched by "
                                 "route events: 0, 0 edges settled;"),
                  std::string::npos)
            << run_log();
        EXPECT_EQ(first_difference(sorted_lines("routed_results.dat"), results), "");
        EXPECT_EQ(first_difference(sorted_lines("route_details.dat"), golden("route_details")), "");
    }
}
} // namespace
