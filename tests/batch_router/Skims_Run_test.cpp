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
    ASSERT_TRUE(std::filesystem::exists(example)) << "no data at " << example;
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

// The multimodal example (a bus line along the grid's bottom row with walk links beside it): multimodal trips
// are routed on the multimodal graph, the same with 1 and 4 workers.
TEST_F(Example_Run, MultimodalExampleRoutesTheSameOnOneAndFourWorkers)
{
    const auto example = std::filesystem::path(VELMORA_EXAMPLES) / "multimodal";
    std::filesystem::create_directory(folder.path() / "multimodal");
    for (const auto& file : std::filesystem::directory_iterator(example))
        std::filesystem::copy_file(file.path(), folder.path() / "multimodal" / file.path().filename());
    const auto results = folder.path() / "multimodal" / "batch_router_output" / "routed_results.dat";

    std::vector<std::string> first;
    for (const std::string workers : {"1", "4"})
    {
        std::filesystem::remove_all(results.parent_path());
        ASSERT_EQ(run("grid-Supply.sqlite grid-Result.sqlite trips.csv " + workers, "", "multimodal"), 0)
            << text_of(results.parent_path() / "log" / "velmora_progress.log");
        auto lines = result_lines(text_of(results));
        std::sort(lines.begin(), lines.end());
        ASSERT_EQ(lines.size(), 30u);
        if (first.empty())
        {
            first = lines;
            continue;
        }
        EXPECT_EQ(lines, first);
    }
    // Eastbound bus trips ride the bus (one minute in the vehicle) unless the next bus is too far off, when
    // walking at 5 km/h is cheaper; westbound ones, with no bus that way, walk.
    int bus_rides = 0;
    for (const auto& line : first)
    {
        const auto fields = fields_of(line);
        const int id = std::stoi(fields[0]);
        if (id % 3 == 0 && id % 2 == 1)
        {
            EXPECT_TRUE(fields[1] == "4" || fields[1] == "8") << line;
            if (fields[1] == "4")
            {
                EXPECT_EQ(fields[10], "60 s") << line;
                ++bus_rides;
            }
        }
        if (id % 3 == 1) { EXPECT_EQ(fields[1], "8") << line; } // walks
    }
    EXPECT_EQ(bus_rides, 4);
}
