// Skims read from highway and transit OMX files: intervals, table names, the values as stored, malformed files,
// and the real transit skims of example.omx.
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hdf5_hl.h>
#include <unistd.h>

#include "common/data_path.h"
#include "traffic_simulator/Skim_Test_Support.h"
#include "traffic_simulator/Test_World.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/network/Network_Implementation.h"

namespace
{
using namespace Vehicle_Components::Types;
using namespace Network_Skimming_Components::Implementations;
using skim_test::metres_per_mile;
using skim_test::Skim_Pair;
using skim_test::Zone;

// The value reading gives a road time for a pair with no road. no_road and the Get_TTime check
// test for it.
constexpr float largest = std::numeric_limits<float>::max();

struct Skim_Types
{
    Skim_Types() { skim_test::register_skim_components(); }
};

// A network of the zones and a skimming object that reads the two files with transit skims, made anew for each
// case of a table.
struct Case_Skims
{
    // Each case builds its own network and skimming object, so no table or log state carries over
    // from one case to the next.
    Case_Skims(const std::filesystem::path& highway, const std::filesystem::path& transit,
               const std::vector<std::int32_t>& zone_ids)
    {
        skim_test::add_zones(network, zone_ids);
        holder.skims = Basic_Network_Skimming_Implementation::Create(
            network, skim_test::file_settings(highway, transit), true, false);
        holder->transit_skims = true;
    }
    // Lets tests write fresh->Initialize() on the held skimming object.
    Basic_Network_Skimming_Implementation* operator->() const { return holder.skims; }

    Network_Components::Implementations::Integrated_Network_Implementation network;
    skim_test::Skims_Holder holder;
};

class Skim_Reading : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        // The folder is named after the process and the test, so the files of different tests and
        // of parallel runs do not collide.
        folder = std::filesystem::temp_directory_path() /
                 ("skim_reading_" + std::to_string(::getpid()) + "_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        highway_file = folder / "highway.omx";
        transit_file = folder / "transit.omx";
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        // The LOS settings are static. Resetting them keeps a test that changes them, such as
        // WithoutTransitSkimsTheTransitFileIsNotOpened, from affecting later tests.
        LOS_Value_Implementation::settings = {};
        Runtime_Errors::TearDown();
    }

    // Writes the pair and reads it for a network of the zones (1, 2, ... when none are given).
    Basic_Network_Skimming_Implementation& read(const Skim_Pair& pair, bool transit = true,
                                                std::vector<std::int32_t> zone_ids = {})
    {
        pair.write(highway_file, transit_file);
        return read_files(pair.zones, transit, std::move(zone_ids));
    }
    Basic_Network_Skimming_Implementation& read_files(std::int64_t zone_count, bool transit,
                                                      std::vector<std::int32_t> zone_ids = {})
    {
        // Without given ids, the zones are numbered 1 to zone_count. With three zones, for
        // example, they are 1, 2 and 3.
        if (zone_ids.empty())
            for (std::int32_t id = 1; id <= zone_count; ++id) zone_ids.push_back(id);
        // Zones are added only once, so a later read in the same test keeps the network it already
        // has.
        if (network.zones.empty()) skim_test::add_zones(network, zone_ids);
        // The skims are created only if the test has not made them itself.
        // WithoutTransitSkimsTheTransitFileIsNotOpened makes them with its own settings.
        if (!skims.skims)
            skims.skims = Basic_Network_Skimming_Implementation::Create(
                network, skim_test::file_settings(highway_file, transit_file), true, false);
        skims->transit_skims = transit;
        skims->Initialize();
        return *skims.skims;
    }
    void expect_read_error(const Skim_Pair& pair, const std::string& message)
    {
        expect_error([&] { read(pair); }, message);
    }
    std::string quoted(const std::filesystem::path& path) const { return "\"" + path.string() + "\""; }

    std::filesystem::path folder;
    std::filesystem::path highway_file;
    std::filesystem::path transit_file;
    Skim_Types types;
    traffic_test::Test_World world;
    Network_Components::Implementations::Integrated_Network_Implementation network;
    skim_test::Skims_Holder skims;
};

TEST_F(Skim_Reading, IntervalsComeFromTheHighwayFile)
{
    Skim_Pair pair(2, {360, 1440});
    // Times are stored in minutes and read in seconds: 5 becomes 300 s and 8 becomes 480 s.
    pair.cell("auto_360_time", 0, 1) = 5;
    pair.cell("auto_1440_time", 0, 1) = 8;
    for (const char* table : {"auto_360_distance", "auto_1440_distance"})
    {
        pair.cell(table, 0, 0) = 0;
        // The distance is stored in metres and read in miles: 1200 x metres_per_mile comes back as
        // 1200.
        pair.cell(table, 1, 1) = 1200 * metres_per_mile;
    }
    const auto& skims = read(pair);
    ASSERT_EQ(skims.skim_intervals, (std::vector<float>{360, 1440}));
    ASSERT_EQ(skims.skim_tables.size(), 2u);
    const auto& morning = *skims.skim_tables[0];
    const auto& day = *skims.skim_tables[1];
    // The first end, 360 minutes, becomes 21600 s and closes the morning table. The day table runs
    // from there to 86400 s.
    EXPECT_EQ(std::make_pair(morning.start_time, morning.end_time), std::make_pair(0.0f, 21600.0f));
    EXPECT_EQ(std::make_pair(day.start_time, day.end_time), std::make_pair(21600.0f, 86400.0f));
    EXPECT_FLOAT_EQ(morning.los(0, 1)->auto_los.auto_ttime, 300);
    EXPECT_FLOAT_EQ(day.los(0, 1)->auto_los.auto_ttime, 480);
    // The intrazonal repair (0.6 x the square root of one square mile) is made on the first table only.
    EXPECT_FLOAT_EQ(morning.los(0, 0)->auto_los.auto_distance, 0.6f);
    EXPECT_FLOAT_EQ(morning.los(1, 1)->auto_los.auto_distance, 0.6f);
    // The second table keeps the file's intrazonal distances, 0 and 1200, unchanged.
    EXPECT_EQ(day.los(0, 0)->auto_los.auto_distance, 0.0f);
    EXPECT_FLOAT_EQ(day.los(1, 1)->auto_los.auto_distance, 1200);
}

TEST_F(Skim_Reading, IntervalEndsAreTakenToTheNearestMinute)
{
    struct Case
    {
        float end;
        std::string table;
        float end_seconds;
    };
    // 450.4 minutes rounds to 450, giving table auto_450 and 27000 s. 450.5 rounds to 451, giving
    // auto_451 and 27060 s.
    for (const Case& c : {Case{450.4f, "auto_450_time", 27000}, Case{450.5f, "auto_451_time", 27060}})
    {
        Skim_Pair pair(1, {c.end, 1440});
        pair.cell(c.table, 0, 0) = 7;
        Network_Components::Implementations::Integrated_Network_Implementation zones;
        skim_test::Skims_Holder holder;
        skim_test::add_zones(zones, {1});
        pair.write(highway_file, transit_file);
        holder.skims = Basic_Network_Skimming_Implementation::Create(
            zones, skim_test::file_settings(highway_file, transit_file), true, false);
        traffic_test::Log_Capture log;
        holder->Initialize();
        // 7 minutes is read as 420 s, which shows the table was found under the rounded name.
        EXPECT_FLOAT_EQ(holder->skim_tables[0]->los(0, 0)->auto_los.auto_ttime, 420) << c.table;
        EXPECT_EQ(holder->skim_tables[0]->end_time, c.end_seconds);
        // substr(5, 3) skips the five characters of "auto_" and takes the three-digit minute.
        EXPECT_NE(log.text().find("Reading skims for time period ending at " + c.table.substr(5, 3) + " mins"),
                  std::string::npos)
            << log.text();
    }
}

TEST_F(Skim_Reading, ValuesAsStored)
{
    Skim_Pair pair(4);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Road: 30 minutes, -1 and not a number over a mile at the 5 mph minimum speed take its 12 minutes.
    for (int d : {1, 2, 3}) pair.cell("auto_1440_distance", 0, d) = metres_per_mile;
    pair.cell("auto_1440_time", 0, 1) = 30;
    pair.cell("auto_1440_time", 0, 2) = -1;
    pair.cell("auto_1440_time", 0, 3) = nan;
    pair.cell("auto_1440_time", 1, 0) = 4;
    pair.cell("auto_1440_distance", 1, 0) = metres_per_mile;
    pair.cell("auto_1440_cost", 1, 0) = 2.5f;
    // BUS: in-vehicle, walk and wait summing to 720 minutes is rejected, 719 kept.
    const auto bus = [&](int o, int d, float ivt, float walk, float wait, float transfers, float fare) {
        pair.cell("BUS_1440_time", o, d) = ivt;
        pair.cell("BUS_1440_walk_access_time", o, d) = walk;
        pair.cell("BUS_1440_auto_access_time", o, d) = 0;
        pair.cell("BUS_1440_wait_time", o, d) = wait;
        pair.cell("BUS_1440_transfers", o, d) = transfers;
        pair.cell("BUS_1440_fare", o, d) = fare;
    };
    bus(0, 1, 500, 100, 120, 0, 2);
    bus(0, 2, 500, 100, 119, -2, 0.75f);
    bus(0, 3, 4, 0, 1, 1, 3.25f);
    // PARK_AND_RIDE counts the drive to transit; KISS_AND_RIDE reads its values.
    pair.cell("PARK_AND_RIDE_1440_time", 1, 0) = 10;
    pair.cell("PARK_AND_RIDE_1440_walk_access_time", 1, 0) = 0;
    pair.cell("PARK_AND_RIDE_1440_auto_access_time", 1, 0) = 5;
    pair.cell("PARK_AND_RIDE_1440_wait_time", 1, 0) = 2;
    const auto& table = *read(pair).skim_tables[0];

    for (int d : {1, 2, 3}) EXPECT_FLOAT_EQ(table.los(0, d)->auto_los.auto_ttime, 720) << d;
    const auto& road = table.los(1, 0)->auto_los;
    // 4 minutes over one mile is faster than the minimum speed, so 240 s is kept.
    EXPECT_FLOAT_EQ(road.auto_ttime, 240);
    EXPECT_FLOAT_EQ(road.auto_distance, 1);
    EXPECT_EQ(road.auto_cost, 2.5f);

    // 500 + 100 + 120 = 720 minutes reaches the limit, so the pair has no BUS service.
    EXPECT_EQ(table.los(0, 1)->GetTransitLOS(BUS), nullptr);
    const auto* kept = table.los(0, 2)->GetTransitLOS(BUS);
    ASSERT_NE(kept, nullptr);
    // With 500 + 100 + 119 = 719 minutes the pair is kept: 30000, 6000 and 7140 s. A fare of 0.75
    // is raised to 1.5, and -2 transfers become 0.
    EXPECT_FLOAT_EQ(kept->ivttime, 30000);
    EXPECT_FLOAT_EQ(kept->walk_acc_egr_time, 6000);
    EXPECT_FLOAT_EQ(kept->wait_time, 7140);
    EXPECT_EQ(kept->auto_acc_egr_time, 0.0f);
    EXPECT_EQ(kept->fare, 1.5f); // the fare floor
    EXPECT_EQ(kept->transfers, 0.0f);
    const auto* above_floor = table.los(0, 3)->GetTransitLOS(BUS);
    ASSERT_NE(above_floor, nullptr);
    // 4 minutes becomes 240 s, and a fare of 3.25 above the floor is kept as it is.
    EXPECT_EQ(above_floor->ivttime, 240.0f);
    EXPECT_EQ(above_floor->fare, 3.25f);
    EXPECT_EQ(above_floor->transfers, 1.0f);
    // 10 minutes in the vehicle, 5 of drive access and 2 of waiting make 17 minutes, which is 1020
    // s.
    EXPECT_FLOAT_EQ(table.los(1, 0)->_travel_time(KISS_AND_RIDE), 1020);
    EXPECT_FLOAT_EQ(table.los(1, 0)->_auto_acc_egr_time(PARK_AND_RIDE), 300);
    EXPECT_EQ(table.los(1, 0)->GetTransitLOS(RAIL), nullptr);
}

// A cell that holds no number, or a time or distance that is negative or infinite, or a cost, transfer count
// or fare that is infinite, is named by its file, table and zones, with what the reading makes of it: the time
// at the minimum speed for a road time, no road for a road distance or cost, no service for a transit time (no
// drive for a walk-access mode's drive time), 0 transfers and the lowest fare.
TEST_F(Skim_Reading, ValuesThatAreNotANumberAreNamedAndTakenAsUnreachable)
{
    using Record = LOS_Value_Implementation;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        std::string table;
        std::function<bool(const Record&)> taken; // what the cell from zone 11 to zone 13 became
        std::string message;
        // Cases that give no value write not-a-number into the cells.
        float value = std::numeric_limits<float>::quiet_NaN();
    };
    const auto no_road = [](const Record& r) { return r.auto_los.auto_ttime == largest; };
    const auto no_bus = [](const Record& r) { return r.GetTransitLOS(BUS) == nullptr; };
    const std::string road = "each such pair is taken as unreachable by car";
    const std::string bus = "each such pair is taken as without BUS service";
    const float infinite = std::numeric_limits<float>::infinity();
    const auto minimum_speed_time = [](const Record& r) { return r.auto_los.auto_ttime == 3600; };
    const auto no_drive = [](const Record& r) { return r.GetTransitLOS(BUS)->auto_acc_egr_time == 0; };
    const auto no_transfers = [](const Record& r) { return r.GetTransitLOS(BUS)->transfers == 0; };
    const auto lowest_fare = [](const Record& r) { return r.GetTransitLOS(BUS)->fare == 1.5f; };
    const std::string slowest = "each is taken as the time at the minimum speed over the pair's distance";
    const std::vector<Case> cases = {
        {"auto_1440_time", minimum_speed_time, slowest},
        // Negative and infinite road times were taken the same way, without a word.
        {"auto_1440_time", minimum_speed_time, slowest, -5},
        {"auto_1440_time", minimum_speed_time, slowest, infinite},
        {"auto_1440_distance", no_road, road},
        // A negative distance made a negative travel time; an infinite one a finite time over no length.
        {"auto_1440_distance", no_road, road, -5},
        {"auto_1440_distance", no_road, road, infinite},
        {"auto_1440_cost", no_road, road},
        {"auto_1440_cost", no_road, road, infinite},
        {"BUS_1440_time", no_bus, bus},
        // Negative or infinite transit times reached the zones' accessibility as infinite or huge averages.
        {"BUS_1440_time", no_bus, bus, -5},
        {"BUS_1440_time", no_bus, bus, -infinite},
        {"BUS_1440_walk_access_time", no_bus, bus},
        {"BUS_1440_walk_access_time", no_bus, bus, -1e30f},
        {"BUS_1440_auto_access_time", no_drive, "each is taken as no drive (0)"},
        {"BUS_1440_auto_access_time", no_drive, "each is taken as no drive (0)", -infinite},
        {"BUS_1440_wait_time", no_bus, bus},
        {"BUS_1440_wait_time", no_bus, bus, -3},
        {"BUS_1440_transfers", no_transfers, "each is taken as 0 transfers"},
        {"BUS_1440_transfers", no_transfers, "each is taken as 0 transfers", infinite},
        {"BUS_1440_fare", lowest_fare, "each is taken as the lowest fare, 1.5"},
        {"BUS_1440_fare", lowest_fare, "each is taken as the lowest fare, 1.5", infinite},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.table + " " + std::to_string(c.value));
        Skim_Pair pair(3);
        // Every BUS cell starts from valid values, 10 + 2 + 3 = 15 minutes, so only the two cells
        // written below can change.
        for (int o = 0; o < 3; ++o)
            for (int d = 0; d < 3; ++d)
            {
                pair.cell("BUS_1440_time", o, d) = 10;
                pair.cell("BUS_1440_walk_access_time", o, d) = 2;
                pair.cell("BUS_1440_auto_access_time", o, d) = 0;
                pair.cell("BUS_1440_wait_time", o, d) = 3;
                pair.cell("BUS_1440_transfers", o, d) = 1;
                pair.cell("BUS_1440_fare", o, d) = 2;
            }
        // The two bad cells are 0 -> 2 and 2 -> 1. With zones 11, 12 and 13, the first in file
        // order is 11 -> 13, and the count in the message is 2.
        pair.cell(c.table, 0, 2) = c.value;
        pair.cell(c.table, 2, 1) = c.value;
        pair.write(highway_file, transit_file);
        Case_Skims fresh(highway_file, transit_file, {11, 12, 13});
        traffic_test::Log_Capture log;
        fresh->Initialize();
        const auto& table = *fresh->skim_tables[0];
        EXPECT_TRUE(c.taken(*table.los(0, 2)));
        EXPECT_TRUE(c.taken(*table.los(2, 1)));
        // The neighbours keep what the file gives them.
        EXPECT_EQ(table.los(0, 1)->auto_los.auto_ttime, 600);
        ASSERT_NE(table.los(0, 1)->GetTransitLOS(BUS), nullptr);
        EXPECT_EQ(table.los(0, 1)->GetTransitLOS(BUS)->fare, 2);
        // auto_ tables are in the highway file and every other table is in the transit file. The
        // warning names the file that holds the table.
        const auto& file = c.table.rfind("auto_", 0) == 0 ? highway_file : transit_file;
        // For cost, transfers and fare only not-a-number and infinity are flagged, so their
        // warning leaves out "negative".
        const bool counts = c.table == "auto_1440_cost" || c.table == "BUS_1440_transfers" || c.table == "BUS_1440_fare";
        EXPECT_NE(log.text().find("WARN Skim file " + quoted(file) + ": table " + c.table +
                                  " holds 2 value(s) that are not a number" +
                                  (counts ? " or infinite" : ", negative or infinite") +
                                  ", the first from zone 11 to zone 13: " + c.message),
                  std::string::npos)
            << log.text();
    }

    // No number for both the time and the distance of a pair: no road, where a time that is no number was asked
    // of every query before.
    Skim_Pair pair(2);
    pair.cell("auto_1440_time", 0, 1) = nan;
    pair.cell("auto_1440_distance", 0, 1) = nan;
    read(pair);
    EXPECT_EQ(skims->Get_TTime(network.find_zone(1), network.find_zone(2), SOV, 0), largest);
}

// Tables are read by position: a "zone_id" lookup must name the network's zones in their order, each once.
TEST_F(Skim_Reading, AZoneLookupMustNameTheNetworksZonesInOrder)
{
    struct Case
    {
        const char* name;
        std::vector<int> highway, transit; // lookups; empty: none
        std::string message;               // empty: read
    };
    const std::string lookup = ": lookup zone_id ";
    const Case cases[] = {
        {"no lookup", {}, {}, ""},
        {"the network's order", {11, 12, 13}, {11, 12, 13}, ""},
        {"a zone the network lacks", {11, 14, 13}, {}, "names zone 14 (row 2), which the network does not have"},
        {"a zone twice", {11, 13, 13}, {}, "names zone 13 twice (rows 2 and 3)"},
        {"another order", {11, 13, 12}, {},
         "names zone 13 at row 2, where the network's zone order has zone 12: rows must follow the order of the "
         "Zone table"},
        {"the transit file's", {11, 12, 13}, {12, 11, 13},
         "names zone 12 at row 1, where the network's zone order has zone 11: rows must follow the order of the "
         "Zone table"},
        {"too few ids", {11, 12}, {}, "holds 2 zone ids, the network has 3 zones"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Skim_Pair pair(3);
        pair.write(highway_file, transit_file);
        // Only the files a case gives a lookup get a /lookup/zone_id dataset written into them.
        for (const auto& [file, ids] : {std::make_pair(highway_file, c.highway), std::make_pair(transit_file, c.transit)})
        {
            if (ids.empty()) continue;
            // The file handle closes at the end of each pass, before the case reads the file.
            velmora::h5::Handle written(H5Fopen(file.c_str(), H5F_ACC_RDWR, H5P_DEFAULT));
            const hsize_t length = ids.size();
            ASSERT_GE(H5LTmake_dataset_int(written.id(), "/lookup/zone_id", 1, &length, ids.data()), 0);
        }
        Case_Skims fresh(highway_file, transit_file, {11, 12, 13});
        if (c.message.empty())
            EXPECT_NO_THROW(fresh->Initialize());
        else
            expect_error([&] { fresh->Initialize(); },
                         "Skim file " + quoted(c.transit.empty() ? highway_file : transit_file) + lookup + c.message);
    }
}

TEST_F(Skim_Reading, WithoutTransitSkimsTheTransitFileIsNotOpened)
{
    Skim_Pair pair(2);
    pair.cell("BUS_1440_time", 0, 1) = 5; // would be read
    pair.write(highway_file, transit_file);
    // With the transit file deleted, any attempt to open it would fail, so a clean read shows it
    // was never opened.
    std::filesystem::remove(transit_file);
    // The option is set both in the static LOS settings and in the settings the skims are created
    // with. TearDown resets the static ones.
    LOS_Value_Implementation::settings.use_router_on_mode_choice = true;
    auto settings = skim_test::file_settings(highway_file, transit_file);
    settings.los.use_router_on_mode_choice = true;
    skims.skims = Basic_Network_Skimming_Implementation::Create(network, settings, true, false);
    const auto& table = *read_files(2, false).skim_tables[0];
    // Placeholders as constructed.
    EXPECT_EQ(table.los(0, 1)->_ivttime(BUS), largest);
    EXPECT_EQ(table.los(0, 1)->_fare(BUS), 0.0f);
    EXPECT_FLOAT_EQ(table.los(0, 1)->auto_los.auto_ttime, 600);
}

// A key left out of the scenario arrives as ".omx": the message names the key, not a file ".omx". The transit
// key matters only with transit skims.
TEST_F(Skim_Reading, AFileKeyTheScenarioLeavesOutIsNamed)
{
    struct Case
    {
        const char* name;
        std::filesystem::path highway, transit;
        bool transit_skims;
        std::string message; // empty: read
    };
    Skim_Pair pair(2);
    pair.write(highway_file, transit_file);
    const std::string highway_unset = "The scenario sets no input_highway_skim_file: the skims are read from that file";
    const std::string transit_unset = "The scenario sets no input_transit_skim_file: the skims are read from that file";
    const Case cases[] = {
        {"highway left out", ".omx", transit_file, true, highway_unset},
        {"highway empty", "", transit_file, false, highway_unset},
        {"transit left out", highway_file, ".omx", true, transit_unset},
        {"transit left out, not read", highway_file, ".omx", false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        skim_test::Skims_Holder holder;
        holder.skims = Basic_Network_Skimming_Implementation::Create(
            network, skim_test::file_settings(c.highway, c.transit), true, false);
        // The network is shared by all cases, so its zones are added only for the first one.
        if (network.zones.empty()) skim_test::add_zones(network, {1, 2});
        holder->transit_skims = c.transit_skims;
        if (c.message.empty())
            EXPECT_NO_THROW(holder->Initialize());
        else
            expect_error([&] { holder->Initialize(); }, c.message);
    }
}

TEST_F(Skim_Reading, ZoneCountsMustMatchTheNetwork)
{
    Skim_Pair short_highway(3);
    // The highway file declares 2 zones while the network has 3.
    short_highway.highway_shape = {2, 2};
    expect_read_error(short_highway, "Number of zones in skim (2) doesn't match global_network (3)");
    Skim_Pair short_transit(3);
    short_transit.transit_shape = {2, 2};
    expect_read_error(short_transit, "Number of zones dont match, highway_skims zones == 3     and transit_skims zones == 2");
}

TEST_F(Skim_Reading, MalformedFilesNameTheFileAndTheItem)
{
    struct Case
    {
        std::string what;
        std::function<void(Skim_Pair&)> change;
        bool highway; // the file named
        std::string message;
    };
    const std::vector<Case> cases = {
        {"wide highway", [](Skim_Pair& p) { p.highway_shape = {3, 4}; }, true,
         ": attribute SHAPE is (3, 4), the network has 3 zones: tables must be 3 x 3"},
        {"wide transit", [](Skim_Pair& p) { p.transit_shape = {3, 5}; }, false,
         ": attribute SHAPE is (3, 5), the network has 3 zones: tables must be 3 x 3"},
        {"more ends than intervals", [](Skim_Pair& p) { p.interval_count = 1; }, true,
         ": attribute update_intervals holds 2 interval ends, attribute interval_count says 1"},
        {"fewer ends than intervals", [](Skim_Pair& p) { p.interval_count = 3; }, true,
         ": attribute update_intervals holds 2 interval ends, attribute interval_count says 3"},
        {"negative count", [](Skim_Pair& p) { p.interval_count = -1; }, true,
         ": attribute interval_count must be one number of intervals, 0 or more"},
        {"endless interval", [](Skim_Pair& p) { p.interval_ends = {std::numeric_limits<float>::infinity()}; }, true,
         ": attribute update_intervals holds an interval end (inf) that is no number of minutes"},
        // Each end names its interval's tables: a later table looked up under an earlier end was not found.
        {"ends in decreasing order", [](Skim_Pair& p) { p.interval_ends = {1440, 720}; }, true,
         ": attribute update_intervals holds the interval end 720 after 1440: the ends must ascend, each a later "
         "whole minute"},
    };
    for (const auto& c : cases)
    {
        // Each case starts from a valid pair with two interval ends, then the case's change breaks
        // one item.
        Skim_Pair pair(3, {360, 1440});
        c.change(pair);
        pair.write(highway_file, transit_file);
        Case_Skims fresh(highway_file, transit_file, {1, 2, 3});
        expect_error([&] { fresh->Initialize(); },
                     "Skim file " + quoted(c.highway ? highway_file : transit_file) + c.message);
    }

    // A table whose own shape differs from SHAPE.
    Skim_Pair pair(3);
    pair.write(highway_file, transit_file);
    {
        // The table is replaced by a 3 x 4 table of ones while the SHAPE attribute still says 3 x
        // 3. The file must be changed after writing, so read_files is used below to avoid writing
        // it again.
        velmora::h5::Handle file(H5Fopen(highway_file.c_str(), H5F_ACC_RDWR, H5P_DEFAULT));
        ASSERT_GE(H5Ldelete(file.id(), "/data/auto_1440_cost", H5P_DEFAULT), 0);
        const hsize_t dims[2] = {3, 4};
        const std::vector<float> values(12, 1.0f);
        ASSERT_GE(H5LTmake_dataset_float(file.id(), "/data/auto_1440_cost", 2, dims, values.data()), 0);
    }
    expect_error([&] { read_files(3, true); },
                 "Skim file " + quoted(highway_file) + ": table auto_1440_cost is 3 x 4, not 3 x 3");
}

TEST_F(Skim_Reading, NoTableForTheTime)
{
    // No interval at all: the intrazonal repair finds no table.
    Skim_Pair none(2, {});
    expect_read_error(none, "GetSkimTableForTime failure:  time=(0,0)");
}

TEST_F(Skim_Reading, TablesEndingBeforeTheTime)
{
    const auto& skims = read(Skim_Pair(2, {1200}));
    // Ending at 1200 minutes, the only table ends at 72000 s, so a query at 80000 s finds no
    // table.
    EXPECT_EQ(skims.skim_tables.back()->end_time, 72000.0f);
    expect_error([&] { skims.Get_TTime(network.find_zone(1), network.find_zone(2), SOV, 80000); },
                 "GetSkimTableForTime failure:  time=(80000,80000)");
}

// The real transit skims of 485 zones, numbered as in the source's lookup, read back for every mode: service
// exactly where the source has a time below 999999 that the skims find plausible, in seconds.
TEST_F(Skim_Reading, RealTransitSkimsOf485Zones)
{
    const auto example =
        std::filesystem::path(VELMORA_SHARED_DATA) / "omx" / "osplanning-example" / "example.omx";
    // The test needs the shared data file to be present.
    ASSERT_TRUE(velmora::test::data_found(example));
    const auto source = skim_test::example_skim_pair(example);
    const std::int64_t n = source.pair.zones;
    ASSERT_EQ(n, 485);
    ASSERT_EQ(source.zone_numbers.front(), 4071);
    // The network takes the source's zone numbers in lookup order, so zones are found by those
    // numbers and not by position.
    const auto& table = *read(source.pair, true, {source.zone_numbers.begin(), source.zone_numbers.end()}).skim_tables[0];

    // Every mode's service check takes its wait from this BUS wait table.
    const auto& wait = source.pair.transit_tables.at("BUS_1440_wait_time");
    const auto& transfers = source.source.at("TRANSFERS");
    for (auto mode : skim_test::transit_modes())
    {
        const auto& ivt = source.pair.transit_tables.at(Get_Vehicle_Mode_String(mode) + "_1440_time");
        std::int64_t served = 0;
        for (std::int64_t k = 0; k < n * n; ++k)
        {
            // A cell counts as served only if its in-vehicle time is below no_service and
            // valid_mode_values accepts the time and the wait.
            const bool service =
                ivt[k] < skim_test::no_service && LOS_Value_Implementation::valid_mode_values(mode, ivt[k], wait[k], 0, 0);
            // Cell k is origin k / n and destination k % n. With n = 485, k = 486 is origin 1 and
            // destination 1.
            const auto* part = table.los(k / n, k % n)->GetTransitLOS(mode);
            ASSERT_EQ(part != nullptr, service) << Get_Vehicle_Mode_String(mode) << " cell " << k;
            if (!part) continue;
            ++served;
            // Minutes become seconds, and values of zero or less become 0.
            ASSERT_EQ(part->ivttime, ivt[k] > 0 ? 60 * ivt[k] : 0.0f) << k;
            ASSERT_EQ(part->wait_time, wait[k] > 0 ? 60 * wait[k] : 0.0f) << k;
            ASSERT_EQ(part->transfers, transfers[k] > 0 ? transfers[k] : 0.0f) << k;
            ASSERT_EQ(part->fare, 1.5f) << k; // the source charges nothing
        }
        // A mode must serve more than n pairs and fewer than n x n, so it is neither almost empty
        // nor complete.
        EXPECT_GT(served, n) << Get_Vehicle_Mode_String(mode);
        EXPECT_LT(served, n * n) << Get_Vehicle_Mode_String(mode);
    }
    // Zones are found by their own numbers; rows are origins: 4071 -> 4072 takes 4.65 minutes on the bus and
    // waits 0.25, the way back 29.6975 and 0.75.
    const auto* from = network.find_zone(4071);
    const auto* to = network.find_zone(4072);
    // 4.65 + 0.25 = 4.9 minutes is 294 s. The reverse direction gives 30.4475 minutes, which is
    // 1826.85 s.
    EXPECT_NEAR(skims->Get_TTime(from, to, BUS, 0), 60 * (4.65 + 0.25), 1e-3);
    EXPECT_NEAR(skims->Get_TTime(to, from, BUS, 0), 60 * (29.6975 + 0.75), 1e-3);
    // The SOV time is 279 s, the same 4.65 minutes as the bus in-vehicle time.
    EXPECT_NEAR(skims->Get_TTime(from, to, SOV, 0), 60 * 4.65, 1e-3);
}
} // namespace
