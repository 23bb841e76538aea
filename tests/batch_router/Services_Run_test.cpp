// The batch router over a supply with charging stations, transit and e-scooter agencies: the services are read
// and checked, and the road results stay those of the plain network.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/supply_builder.h"
#include "Program_Test_Support.h"

using namespace velmora::test;

namespace
{
// The 4 × 4 example grid without intersection control, four locations in zone 1 and 200 trips among them.
class Services_Run : public Example_Run
{
protected:
    void SetUp() override
    {
        Example_Run::SetUp();
        supply = grid_network(4, 4);
        for (int id : {1, 2, 3, 4}) supply.add_location(id, id * 3 - 2, 1);
        std::string trips;
        for (int id = 1; id <= 200; ++id)
            trips += std::to_string(id) + ",SOV," + std::to_string(1 + id % 4) + "," +
                     std::to_string(1 + (id / 4) % 4) + "," + std::to_string(10 * id) + "\n";
        write_trips(trips);
        end_time = "00:40";
    }

    // The run's result lines, sorted.
    std::vector<std::string> run_sorted(const std::string& keys, const std::string& workers)
    {
        std::filesystem::remove(folder.path() / "grid-Supply.sqlite");
        write_supply_database(supply, folder.path() / "grid-Supply.sqlite");
        write_scenario(keys);
        std::filesystem::remove_all(output());
        EXPECT_EQ(run_trips(workers), 0) << run_log();
        auto lines = result_lines(text_of(output() / "routed_results.dat"));
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    Supply_Network supply;
};

TEST_F(Services_Run, ChargingStationsLeaveTheRoadResultsAsTheyAre)
{
    const auto plain = run_sorted("", "1");
    ASSERT_EQ(plain.size(), 200u);

    supply.plug_types = {{"grid", 1, 7200}, {"solar", 2, 50000}};
    supply.charging_stations = {{1, 0, 1, 1}, {2, 1, 2, 1}, {3, 2, 3, 1}};
    supply.charging_plugs = {{2, 1, 1}, {3, 2, 2}, {1, 3, 2}}; // the plug count is the table's key
    supply.service_bays = {{2, 2}};
    supply.charging_pricing = {{1, 8, 0.25f}, {2, 24, 0.5f}}; // one row per station: its key
    EXPECT_EQ(run_sorted("\"EV_charging\" : true", "4"), plain);
    const std::string text = run_log();
    for (const char* count : {"# EVCS Read Overall: 3", "#Public-Only EVCS: ", "#Private EVCS for TNCs: 1"})
        EXPECT_NE(text.find(count), std::string::npos) << count << "\n" << text;
}

TEST_F(Services_Run, EscooterAgenciesBesideTransitLeaveTheRunGoing)
{
    // Bus route 10 of agency 1 from stop 101 beside node 1 to stop 102 beside node 2, with a walk link to
    // the first stop; two e-scooter agencies.
    supply.transit_agencies.push_back({1});
    supply.transit_routes.push_back({10, 1, 3, 30, 50, 0});
    supply.transit_patterns.push_back({100, 10, 0, 0, 0});
    supply.transit_trips.push_back({1000, 0, 100, 0, 0, 0});
    supply.transit_stops = {{101, 1, 1, 0, 10, 10, 0, 0}, {102, 1, 1, 0, 200, 10, 0, 0}};
    supply.transit_links.push_back({50, 101, 102, 100, 200, 3});
    supply.transit_pattern_links.push_back({100, 0, 50});
    supply.transit_schedule = {{1000, 0, 600.0, 610.0}, {1000, 1, 660.0, 670.0}};
    supply.transit_walk.push_back({60, 1, 101, 10, 20, 10});
    supply.micromobility_agencies = {{7}, {3}};
    const auto lines = run_sorted("\"multimodal_routing\" : true", "2");
    EXPECT_EQ(lines.size(), 200u);
    const std::string text = run_log();
    const auto agencies = text.find("Reading table: Micromobility_Agencies");
    ASSERT_NE(agencies, std::string::npos) << text;
    EXPECT_NE(text.find("\t1\n", agencies), std::string::npos) << text; // the first agency counted
}
} // namespace
