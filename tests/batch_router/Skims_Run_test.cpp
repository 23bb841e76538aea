// The batch router with a trip of a multimodal mode: the skim pair is read at start-up, every zone's
// accessibility is written to the output result database, and the trip is routed.
#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hdf5_hl.h>

#include "common/supply_builder.h"
#include "Program_Test_Support.h"
#include "traffic_simulator/Skim_Test_Support.h"

using namespace velmora::test;

namespace
{
skim_test::Example_Skims example_skims()
{
    const auto example = std::filesystem::path(VELMORA_SHARED_DATA) / "omx" / "osplanning-example" / "example.omx";
    EXPECT_TRUE(std::filesystem::exists(example)) << "no data at " << example;
    return skim_test::example_skim_pair(example);
}

class Skims_Run : public Example_Run
{
protected:
    // The skim pair and the example grid with the skims' zones, one location in each; a bus trip from the first
    // zone's location to the second's and a car trip back.
    void write_run(const skim_test::Example_Skims& skims)
    {
        skims.pair.write(folder.path() / "highway.omx", folder.path() / "transit.omx");
        auto network = grid_network(4, 4);
        network.zones.clear();
        for (std::size_t i = 0; i < skims.zone_numbers.size(); ++i)
        {
            network.add_zone(skims.zone_numbers[i], 100.0 * static_cast<double>(i % 30),
                             100.0 * static_cast<double>(i / 30));
            network.add_location(static_cast<int>(i) + 1, 1 + static_cast<int>(i * 11 % 12), skims.zone_numbers[i]);
        }
        write_supply_database(network, folder.path() / "grid-Supply.sqlite");
        write_scenario("\"input_highway_skim_file\" : \"highway.omx\",\n\"input_transit_skim_file\" : \"transit.omx\"");
        write_trips("1,BUS,1,2,1200\n2,SOV,2,1,1300\n");
    }
};
} // namespace

TEST_F(Skims_Run, ABusTripReadsTheSkimsAndWritesEveryZonesAccessibility)
{
    write_run(example_skims());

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

// A cell that is not a number in any table is named and taken as unreachable: the run finishes and every zone's
// accessibility is written.
TEST_F(Skims_Run, SkimCellsThatAreNotANumberAreTakenAsUnreachable)
{
    auto skims = example_skims();
    skims.pair.table("auto_1440_cost");
    for (auto* tables : {&skims.pair.highway_tables, &skims.pair.transit_tables})
        for (auto& named : *tables)
        {
            named.second[1] = std::numeric_limits<float>::quiet_NaN();                            // zone 1 to 2
            named.second[skims.zone_numbers.size()] = std::numeric_limits<float>::quiet_NaN(); // zone 2 to 1
        }
    write_run(skims);

    ASSERT_EQ(run_trips("1"), 0) << run_log();
    const std::string text = run_log();
    const std::string from = " holds 2 value(s) that are not a number";
    for (const std::string table : {"auto_1440_time", "auto_1440_cost", "BUS_1440_fare"})
        EXPECT_NE(text.find("table " + table + from), std::string::npos) << table << "\n" << text;
    EXPECT_NE(text.find("highway.omx\": table auto_1440_distance holds 2 value(s) that are not a number, negative or "
                        "infinite, the first from zone " +
                        std::to_string(skims.zone_numbers[0]) + " to zone " + std::to_string(skims.zone_numbers[1])),
              std::string::npos)
        << text;
    EXPECT_EQ(query("grid-Result.sqlite", "SELECT count(*) FROM ZoneAccessibility"), std::vector<std::string>{"485"});
    EXPECT_EQ(result_lines(text_of(output() / "routed_results.dat")).size(), 2u);
}

// Tables are mapped by position: a zone lookup naming a zone the network lacks, or one zone twice, stops the run.
TEST_F(Skims_Run, ASkimZoneLookupThatIsNotTheNetworksZonesStopsTheRun)
{
    const auto skims = example_skims();
    struct Case
    {
        const char* name;
        int row;  // of the lookup, 0-based
        int zone; // written there
        std::string message;
    };
    const int absent = 1 + *std::max_element(skims.zone_numbers.begin(), skims.zone_numbers.end());
    const Case cases[] = {
        {"a zone the network lacks", 2, absent,
         "names zone " + std::to_string(absent) + " (row 3), which the network does not have"},
        {"a zone twice", 2, skims.zone_numbers[1],
         "names zone " + std::to_string(skims.zone_numbers[1]) + " twice (rows 2 and 3)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(output());
        write_run(skims);
        // The network keeps its zones; the highway file gets a zone lookup with one changed row.
        std::vector<int> ids = skims.zone_numbers;
        ids[static_cast<std::size_t>(c.row)] = c.zone;
        {
            velmora::h5::Handle written(H5Fopen((folder.path() / "highway.omx").c_str(), H5F_ACC_RDWR, H5P_DEFAULT));
            const hsize_t length = ids.size();
            ASSERT_GE(H5LTmake_dataset_int(written.id(), "/lookup/zone_id", 1, &length, ids.data()), 0);
        }
        EXPECT_EQ(run_trips("1"), 1);
        const std::string text = run_log() + log();
        EXPECT_NE(text.find("highway.omx\": lookup zone_id " + c.message), std::string::npos) << text.substr(0, 20000);
    }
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
