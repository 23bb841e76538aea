// The batch router with a trip of a multimodal mode: the skim pair is read at start-up, every zone's
// accessibility is written to the output result database, and the trip is routed.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/supply_builder.h"
#include "Program_Test_Support.h"
#include "traffic_simulator/Skim_Test_Support.h"

using namespace velmora::test;

TEST_F(Example_Run, ABusTripReadsTheSkimsAndWritesEveryZonesAccessibility)
{
    const auto example = std::filesystem::path(VELMORA_SHARED_DATA) / "omx" / "osplanning-example" / "example.omx";
    if (!std::filesystem::exists(example)) GTEST_SKIP() << example << " is not available";
    const auto skims = skim_test::example_skim_pair(example);
    skims.pair.write(folder.path() / "highway.omx", folder.path() / "transit.omx");

    // The example grid with the skims' 485 zones, one location in each; the trip's two locations lie in the
    // first two.
    auto network = grid_network(4, 4);
    network.zones.clear();
    for (std::size_t i = 0; i < skims.zone_numbers.size(); ++i)
    {
        network.add_zone(skims.zone_numbers[i], 100.0 * static_cast<double>(i % 30), 100.0 * static_cast<double>(i / 30));
        network.add_location(static_cast<int>(i) + 1, 1 + static_cast<int>(i * 11 % 12), skims.zone_numbers[i]);
    }
    write_supply_database(network, folder.path() / "grid-Supply.sqlite");
    write_scenario("\"input_highway_skim_file\" : \"highway.omx\",\n\"input_transit_skim_file\" : \"transit.omx\"");
    write_trips("1,BUS,1,2,1200\n2,SOV,2,1,1300\n");

    ASSERT_EQ(run_trips("2"), 0) << run_log();
    const std::string text = run_log();
    const auto reading = text.find("Initializing network skims...");
    ASSERT_NE(reading, std::string::npos) << text;
    EXPECT_NE(text.find("Network skims done.", reading), std::string::npos) << text;
    EXPECT_EQ(query("grid-Result.sqlite", "SELECT count(*) FROM ZoneAccessibility"), std::vector<std::string>{"485"});
    const auto lines = result_lines(text_of(output() / "routed_results.dat"));
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) EXPECT_NE(fields_of(line)[2], "0") << line; // both routed on the roads
}

// A bus line along the example grid's bottom row with walk links beside it: multimodal trips are routed on the
// multimodal graph, the same with 1 and 4 workers.
TEST_F(Example_Run, MultimodalTripsAreRoutedTheSameOnOneAndFourWorkers)
{
    auto network = grid_network(4, 4);
    network.add_location(1, 1, 1).walk_link = 62; // on the road from node 1 to node 2
    network.add_location(2, 5, 1).walk_link = 64; // on the road from node 3 to node 4
    network.transit_agencies.push_back({1});
    network.transit_routes.push_back({10, 1, 3, 30, 50, 0});
    network.transit_patterns.push_back({100, 10, 0, 0, 0});
    network.transit_stops = {{101, 1, 1, 0, 0, 10, 0, 0}, {102, 1, 1, 0, 600, 10, 0, 0}};
    network.transit_links.push_back({50, 101, 102, 100, 600, 3});
    network.transit_pattern_links.push_back({100, 0, 50});
    for (int k = 0; k < 12; ++k)
    {
        const double departs = 300.0 * k;
        network.transit_trips.push_back({1000 + k, 0, 100, 0, 0, 0});
        network.transit_schedule.push_back({1000 + k, 0, departs, departs});
        network.transit_schedule.push_back({1000 + k, 1, departs + 60, departs + 60});
    }
    // Walk links: node 1 to stop 101, stop 102 to node 4, and along the bottom row.
    network.transit_walk = {{60, 1, 101, 0, 180, 10}, {61, 102, 4, 0, 180, 10},
                            {62, 1, 2, 90, 270, 200}, {63, 2, 3, 90, 270, 200}, {64, 3, 4, 90, 270, 200}};
    write_supply_database(network, folder.path() / "grid-Supply.sqlite");
    skim_test::Skim_Pair skims(1);
    skims.zone_numbers = {1};
    skims.write(folder.path() / "highway.omx", folder.path() / "transit.omx");
    write_scenario("\"input_highway_skim_file\" : \"highway.omx\",\n\"input_transit_skim_file\" : \"transit.omx\",\n"
                   "\"multimodal_routing\" : true");
    std::string trips;
    const char* modes[] = {"BUS", "WALK", "SOV"};
    for (int id = 1; id <= 60; ++id)
        trips += std::to_string(id) + "," + modes[id % 3] + "," + (id % 2 ? "1,2," : "2,1,") +
                 std::to_string(600 + 40 * id) + "\n";
    write_trips(trips);

    std::vector<std::string> first;
    for (const std::string workers : {"1", "4"})
    {
        std::filesystem::remove_all(output());
        ASSERT_EQ(run_trips(workers), 0) << run_log();
        auto lines = result_lines(text_of(output() / "routed_results.dat"));
        std::sort(lines.begin(), lines.end());
        ASSERT_EQ(lines.size(), 60u);
        if (first.empty())
        {
            first = lines;
            continue;
        }
        EXPECT_EQ(lines, first);
    }
    // Eastbound bus trips ride the bus (one minute in the vehicle); westbound ones, with no bus that way, walk.
    int bus_rides = 0;
    for (const auto& line : first)
    {
        const auto fields = fields_of(line);
        const int id = std::stoi(fields[0]);
        if (id % 3 == 0 && id % 2 == 1)
        {
            EXPECT_EQ(fields[1], "4") << line;
            EXPECT_EQ(fields[10], "60 s") << line;
            ++bus_rides;
        }
        if (id % 3 == 1) { EXPECT_EQ(fields[1], "8") << line; } // walks
    }
    EXPECT_EQ(bus_rides, 10);
}
