// Zone accessibility over skim tables made in memory (and over the real 485-zone skims of example.omx), and
// its rows in the ZoneAccessibility table of an output result database.
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include "common/data_path.h"
#include "io/Database.h"
#include "io/Result-odb.h"
#include "traffic_simulator/Skim_Test_Support.h"
#include "traffic_simulator/Test_World.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/skims/Zone_Accessibility_Implementation.h"

namespace
{
using namespace Vehicle_Components::Types;
using namespace Network_Skimming_Components::Implementations;
using Network_Skimming_Components::Types::Accessibility_Settings;
using Network_Skimming_Components::Types::Skim_Settings;
using Measures = Zone_Components::Types::Zone_Accessibility;
using skim_test::metres_per_mile;
using skim_test::Zone;
using velmora::io::ZoneAccessibility;

constexpr float largest = std::numeric_limits<float>::max();
constexpr float infinity = std::numeric_limits<float>::infinity();

struct Skim_Types
{
    Skim_Types() { skim_test::register_skim_components(); }
};

// Zones 1 to n, one person each, with skim tables made in memory for the interval ends: no road connection
// (FLT_MAX seconds) and no transit until a test sets them.
struct Skim_Network
{
    explicit Skim_Network(std::int32_t zone_count, std::vector<float> ends = {1440})
    {
        std::vector<std::int32_t> ids;
        for (std::int32_t id = 1; id <= zone_count; ++id)
            ids.push_back(id);
        skim_test::add_zones(network, ids);
        for (Zone* zone : network.zones_by_index)
            zone->pop_persons = 1;
        Skim_Settings settings;
        settings.use_skim_intervals = true;
        settings.skim_interval_endpoint_minutes = std::move(ends);
        skims.skims = Basic_Network_Skimming_Implementation::Create(network, settings, false, false);
        skims->Initialize();
    }
    Zone& zone(std::int32_t id) { return *network.find_zone(id); }
    LOS_Value_Implementation& los(std::int32_t from, std::int32_t to, std::size_t table = 0)
    {
        return *skims->skim_tables.at(table)->los(static_cast<std::uint64_t>(zone(from).internal_id),
                                                  static_cast<std::uint64_t>(zone(to).internal_id));
    }
    // Every table: the road from -> to in the minutes over the miles.
    void road(std::int32_t from, std::int32_t to, float minutes, float miles = 0)
    {
        for (std::size_t t = 0; t < skims->skim_tables.size(); ++t)
            los(from, to, t).auto_los = {60 * minutes, 0, miles};
    }
    // Times in minutes, as the skim files give them.
    struct Transit
    {
        float ivt, walk = 0, auto_access = 0, wait = 0, fare = 0, transfers = 0;
    };
    void transit(std::int32_t from, std::int32_t to, Vehicle_Type_Keys mode, const Transit& t)
    {
        for (std::size_t k = 0; k < skims->skim_tables.size(); ++k)
            *los(from, to, k).GetOrAllocateTransitLOS(mode) = [&]
            {
                Transit_LOS_Value_Implementation part;
                part.ivttime = 60 * t.ivt;
                part.walk_acc_egr_time = 60 * t.walk;
                part.auto_acc_egr_time = 60 * t.auto_access;
                part.wait_time = 60 * t.wait;
                part.fare = t.fare;
                part.transfers = t.transfers;
                return part;
            }();
    }

    Network_Components::Implementations::Integrated_Network_Implementation network;
    skim_test::Skims_Holder skims;
};

class Zone_Accessibility : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        folder = std::filesystem::temp_directory_path() /
                 ("zone_accessibility_" + std::to_string(::getpid()) + "_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        Runtime_Errors::TearDown();
    }

    velmora::io::db_handle result_database()
    {
        return velmora::io::create_sqlite_database(folder / "run-Result.sqlite", "Result");
    }
    static std::optional<ZoneAccessibility> row(velmora::io::db_handle& db, std::int32_t zone)
    {
        velmora::orm::transaction t(*db);
        ZoneAccessibility record;
        if (!db->find(zone, record))
            return std::nullopt;
        return record;
    }
    static std::int64_t rows(velmora::io::db_handle& db)
    {
        return velmora::io::count_table(db, "ZoneAccessibility");
    }
    // The zones in the order the passes and the writer visit them.
    static std::vector<std::int32_t> map_order(const Skim_Network& tables)
    {
        std::vector<std::int32_t> ids;
        tables.network.zones.for_each([&](std::int32_t id, Zone*) { ids.push_back(id); });
        return ids;
    }

    Skim_Types types;
    traffic_test::Test_World world;
    std::filesystem::path folder;
    Accessibility_Settings settings;
    velmora::io::db_handle no_database;
};

TEST_F(Zone_Accessibility, ReachThreshold)
{
    const std::vector<std::pair<std::size_t, float>> cases = {{1, 2},   {100, 2},   {250, 2},
                                                              {350, 3}, {1000, 10}, {1790, 17}};
    for (const auto& [zones, reach] : cases)
        EXPECT_EQ(Zone_Accessibility_Implementation::reach_threshold(zones, 0.01f), reach) << zones;
}

// A transit mode and period reached by exactly R zones keeps its measures (+infinity for times, FLT_MAX for
// fare and transfers, written so); R + 1 store the averages.
TEST_F(Zone_Accessibility, TransitAveragesNeedMoreThanTheReachThreshold)
{
    struct Case
    {
        std::int32_t zones;
        std::int32_t reached;
        bool stored;
    };
    for (const Case c :
         {Case{100, 2, false}, Case{100, 3, true}, Case{1000, 10, false}, Case{1000, 11, true}})
    {
        Skim_Network tables(c.zones);
        for (std::int32_t to = 2; to < 2 + c.reached; ++to)
        {
            tables.transit(1, to, BUS, {20, 4, 0, 6, 2.5f, 1});
            tables.transit(to, 1, RAIL, {30, 0, 0, 5, 4, 0});
        }
        velmora::io::db_handle db;
        Zone_Accessibility_Implementation accessibility(*tables.skims.skims, settings, db);
        accessibility.compute_zone_accessibilities();
        const auto& bus = tables.zone(1).accessibility.transit[Measures::TRANSIT];
        const auto& rail_in = accessibility.extra(tables.zone(1)).inbound.transit[Measures::RAIL];
        for (const auto p : {Measures::AM_PEAK, Measures::OFF_PEAK, Measures::PM_PEAK, Measures::NIGHT})
        {
            SCOPED_TRACE(std::to_string(c.zones) + " zones, reached by " + std::to_string(c.reached) +
                         ", period " + std::to_string(p));
            if (c.stored)
            {
                EXPECT_NEAR(bus[p].ivtt, 1200, 0.05);
                EXPECT_FLOAT_EQ(bus[p].walk_ovtt, 240);
                EXPECT_FLOAT_EQ(bus[p].auto_ovtt, 0);
                EXPECT_FLOAT_EQ(bus[p].wait, 360);
                EXPECT_FLOAT_EQ(bus[p].fare, 2.5f);
                EXPECT_FLOAT_EQ(bus[p].transfers, 1);
                EXPECT_NEAR(rail_in[p].ivtt, 1800, 0.05);
                EXPECT_FLOAT_EQ(rail_in[p].fare, 4);
            }
            else
            {
                for (float time :
                     {bus[p].ivtt, bus[p].walk_ovtt, bus[p].auto_ovtt, bus[p].wait, rail_in[p].ivtt})
                    EXPECT_EQ(time, infinity);
                for (float value : {bus[p].fare, bus[p].transfers, rail_in[p].fare, rail_in[p].transfers})
                    EXPECT_EQ(value, largest);
            }
            // Nothing reached the other direction.
            EXPECT_EQ(tables.zone(1).accessibility.transit[Measures::RAIL][p].ivtt, infinity);
        }
        if (c.zones != 100 || c.stored)
            continue;
        db = result_database();
        accessibility.Write_Accessibility_to_DB();
        const auto written = row(db, 1);
        ASSERT_TRUE(written);
        EXPECT_EQ(written->avg_ampeak_transit_ivtt, infinity);
        EXPECT_EQ(written->avg_night_transit_walk_ovtt, infinity);
        EXPECT_EQ(written->avg_pmpeak_transit_fare, largest);
        EXPECT_EQ(written->avg_offpeak_transit_transfers, largest);
        EXPECT_EQ(written->avg_ampeak_rail_ivtt_inbound, infinity);
        EXPECT_EQ(written->avg_ampeak_rail_fare_inbound, largest);
    }
}

// A pair counts for a transit mode and period only with an in-vehicle time strictly between 0 and 1440
// minutes.
TEST_F(Zone_Accessibility, TransitPairsInsideTheDayOnly)
{
    const std::vector<std::pair<std::optional<float>, bool>> cases = {
        {0.0f, false}, {1440.0f, false}, {std::nullopt, false}, {1439.0f, true}, {0.5f, true}};
    for (const auto& [third, stored] : cases)
    {
        Skim_Network tables(100); // R = 2
        tables.transit(1, 2, PARK_AND_RAIL, {10, 1, 5, 2, 3, 0});
        tables.transit(1, 3, PARK_AND_RAIL, {10, 1, 5, 2, 3, 0});
        if (third)
            tables.transit(1, 4, PARK_AND_RAIL, {*third, 1, 5, 2, 3, 0});
        Zone_Accessibility_Implementation(*tables.skims.skims, settings, no_database)
            .compute_outbound_accessibility();
        const auto& m = tables.zone(1).accessibility.transit[Measures::PARK_AND_RAIL][Measures::AM_PEAK];
        SCOPED_TRACE(third ? std::to_string(*third) : "missing");
        if (!stored)
        {
            EXPECT_EQ(m.ivtt, infinity);
            continue;
        }
        // Weighted by the decay of each pair's in-vehicle time: the third pair counts by exp(-0.15 x its
        // time).
        const double e10 = std::exp(-1.5), e3 = std::exp(-0.15 * *third);
        EXPECT_NEAR(m.ivtt, -std::log((2 * e10 + e3) / 3) / 0.15 * 60, 0.05);
        EXPECT_NEAR(m.auto_ovtt, 300, 1e-3);
        EXPECT_NEAR(m.walk_ovtt, 60, 1e-4);
        EXPECT_NEAR(m.wait, 120, 1e-4);
        EXPECT_NEAR(m.fare, 3, 1e-5);
    }
}

// Each period averages its own two auto times, prices by its own table and takes the distance of the ampeak
// table: every lookup time has a table of its own here.
TEST_F(Zone_Accessibility, AutoAveragesByPeriod)
{
    // Tables ending just after 60, 360, 450, 480, 720, 840, 1020, 1050, 1140 and 1200 minutes.
    Skim_Network tables(2, {61, 361, 451, 481, 721, 841, 1021, 1051, 1141, 1201, 1440});
    for (std::size_t k = 0; k < 10; ++k)
    {
        const float n = static_cast<float>(k);
        tables.los(1, 2, k).auto_los = {600 + 60 * n, n + 1, n + 1};
    }
    tables.zone(2).pop_persons = 4;
    Zone_Accessibility_Implementation accessibility(*tables.skims.skims, settings, no_database);
    accessibility.compute_zone_accessibilities();

    struct Expected
    {
        Measures::Period period;
        float first, second, cost; // seconds, seconds, money
    };
    const std::vector<Expected> expected = {{Measures::AM_PEAK, 720, 660, 4},
                                            {Measures::OFF_PEAK, 900, 840, 5},
                                            {Measures::PM_PEAK, 1020, 1080, 7},
                                            {Measures::NIGHT, 1140, 600, 1}};
    const Measures& out = tables.zone(1).accessibility;
    const Measures& in = accessibility.extra(tables.zone(2)).inbound;
    for (const auto& e : expected)
        for (const Measures* m : {&out, &in})
        {
            SCOPED_TRACE(std::to_string(e.period) + (m == &out ? " outbound" : " inbound"));
            EXPECT_NEAR(m->avg_ttime_auto[e.period], (e.first + e.second) / 2, 0.02);
            EXPECT_NEAR(m->avg_ttime_var_auto[e.period], std::fabs(e.first - e.second) / (e.first + e.second),
                        1e-4);
            EXPECT_NEAR(m->avg_cost_auto[e.period], e.cost, 1e-4);
        }
    EXPECT_NEAR(out.avg_distance, 4 * metres_per_mile, 0.01);
    EXPECT_NEAR(in.avg_distance, 4 * metres_per_mile, 0.01);

    // No partner inside the auto window: NaN, written as NULL.
    for (const Measures* m :
         {&std::as_const(tables.zone(2).accessibility), &accessibility.extra(tables.zone(1)).inbound})
    {
        EXPECT_TRUE(std::isnan(m->avg_ttime_auto[Measures::AM_PEAK]));
        EXPECT_TRUE(std::isnan(m->avg_cost_auto[Measures::NIGHT]));
        EXPECT_TRUE(std::isnan(m->avg_distance));
    }
    auto db = result_database();
    Zone_Accessibility_Implementation(*tables.skims.skims, settings, db).Update_Zone_Accessibilities();
    const std::vector<std::pair<std::int64_t, std::string>> nulls = {{1, "avg_distance_inbound"},
                                                                     {2, "avg_distance"}};
    EXPECT_EQ(
        velmora::io::null_values(db, "ZoneAccessibility", "zone", {"avg_distance", "avg_distance_inbound"}),
        nulls);

    // Costs weigh by the first time of their period: a partner far off at the second time still counts fully.
    Skim_Network priced(3, tables.skims->skim_intervals);
    for (std::size_t k = 0; k < 10; ++k)
    {
        const bool second_time = k == 0 || k == 1 || k == 4 || k == 8; // 3600, 21600, 43200 and 68400 s
        priced.los(1, 2, k).auto_los = {600, 1, 0};
        priced.los(1, 3, k).auto_los = {second_time ? 60000.0f : 600.0f, 3, 0};
    }
    Zone_Accessibility_Implementation(*priced.skims.skims, settings, no_database)
        .compute_outbound_accessibility();
    for (const auto& e : expected)
        EXPECT_NEAR(priced.zone(1).accessibility.avg_cost_auto[e.period], 2, 1e-5) << e.period;
}

// Partners weigh by their activity (employment plus population); the auto window is 0 < t < 1440 minutes.
TEST_F(Zone_Accessibility, AutoAveragesWeighByActivity)
{
    Skim_Network tables(4);
    tables.road(1, 2, 10, 1);
    tables.road(1, 3, 20, 2);
    tables.road(1, 4, 1440, 50); // outside the window
    tables.zone(2).employment_total = 0;
    tables.zone(3).employment_total = 2; // activity 3
    Zone_Accessibility_Implementation(*tables.skims.skims, settings, no_database)
        .compute_outbound_accessibility();
    const Measures& m = tables.zone(1).accessibility;
    const double minutes = -std::log((std::exp(-1.5) + 3 * std::exp(-3.0)) / 4) / 0.15;
    EXPECT_NEAR(m.avg_ttime_auto[Measures::AM_PEAK], minutes * 60, 0.05);
    EXPECT_FLOAT_EQ(m.avg_ttime_var_auto[Measures::AM_PEAK], 0);
    const double distance =
        (std::exp(-1.5) * 1 + 3 * std::exp(-3.0) * 2) / (std::exp(-1.5) + 3 * std::exp(-3.0));
    EXPECT_NEAR(m.avg_distance, distance * metres_per_mile, 0.05);
}

// Employment accessibility: each partner's jobs divided among the N - 1 partners, decayed by the car time and
// by the fastest of bus, ride-hailing to transit and park-and-ride.
TEST_F(Zone_Accessibility, EmploymentAccessibility)
{
    using T = Skim_Network::Transit;
    struct Case
    {
        const char* name;
        float car_minutes;
        std::vector<std::pair<Vehicle_Type_Keys, T>> transit;
        float transit_minutes; // of the fastest candidate; infinity: none
    };
    const std::vector<Case> cases = {
        {"bus", 10, {{BUS, {5, 2, 0, 3}}}, 10},
        {"ride-hailing without its drive", 0, {{TNC_AND_RIDE, {4, 1, 50, 1}}}, 6},
        {"fastest of two", 10, {{BUS, {5, 2, 0, 3}}, {TNC_AND_RIDE, {4, 1, 50, 1}}}, 6},
        {"park-and-ride riding longer than its access", 10, {{PARK_AND_RIDE, {5, 1, 2, 1}}}, 9},
        {"park-and-ride riding as long as its access", 10, {{PARK_AND_RIDE, {4, 1, 2, 1}}}, infinity},
        {"rail is no candidate", largest / 60, {{RAIL, {1}}, {PARK_AND_RAIL, {1}}}, infinity},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Skim_Network tables(2);
        tables.road(1, 2, c.car_minutes);
        for (const auto& [mode, t] : c.transit)
            tables.transit(1, 2, mode, t);
        tables.zone(2).employment_retail = 100;
        tables.zone(2).employment_services = 7;
        Zone_Accessibility_Implementation accessibility(*tables.skims.skims, settings, no_database);
        accessibility.compute_outbound_accessibility();
        const auto& by_car = tables.zone(1).accessibility.employment;
        const auto& by_transit = accessibility.extra(tables.zone(1)).transit_employment;
        EXPECT_NEAR(by_car[4], 100 * std::exp(-0.15 * c.car_minutes), 1e-3);
        EXPECT_NEAR(by_car[5], 7 * std::exp(-0.15 * c.car_minutes), 1e-4);
        EXPECT_EQ(by_car[0], 0);
        EXPECT_NEAR(by_transit[4], 100 * std::exp(-0.15 * c.transit_minutes), 1e-3);
    }

    // Partners all at no time: the mean of their jobs.
    Skim_Network tables(4);
    for (std::int32_t to = 2; to <= 4; ++to)
    {
        tables.road(1, to, 0);
        tables.zone(to).employment_government = 30 * (to - 1);
    }
    Zone_Accessibility_Implementation(*tables.skims.skims, settings, no_database)
        .compute_outbound_accessibility();
    EXPECT_FLOAT_EQ(tables.zone(1).accessibility.employment[0], 60);
}

// Walk and bike: partners whose distance over 1.414 is below the mode's threshold, at the mode's speed over
// that crow-flies distance; 7200 minutes or more are stored as 432000 s.
TEST_F(Zone_Accessibility, WalkAndBikeAverages)
{
    struct Case
    {
        float metres;
        float walk_speed;
        float walk_seconds, bike_seconds; // infinity: out of range
    };
    const float walk = settings.walk_speed * 1.414f, bike = settings.bike_speed * 1.414f;
    const std::vector<Case> cases = {
        {1000, settings.walk_speed, 1000 / walk, 1000 / bike},
        {5000, settings.walk_speed, infinity, 5000 / bike}, // bike range only
        {20000, settings.walk_speed, infinity, infinity},
        {1000, 1000 / (1.414f * 7200 * 60), 432000, 1000 / bike}, // exactly 7200 minutes
        {1000, 0.001f, 432000, 1000 / bike},
        {1000, 1000 / (1.414f * 59 * 60), 59 * 60, 1000 / bike},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.metres) + " m at " + std::to_string(c.walk_speed) + " m/s");
        Skim_Network tables(2);
        tables.road(1, 2, 2000, c.metres / metres_per_mile); // the road's time does not matter
        Accessibility_Settings walking = settings;
        walking.walk_speed = c.walk_speed;
        Zone_Accessibility_Implementation(*tables.skims.skims, walking, no_database)
            .compute_outbound_accessibility();
        const Measures& m = tables.zone(1).accessibility;
        for (const auto& [measure, expected] :
             {std::pair{m.avg_walk_ttime, c.walk_seconds}, std::pair{m.avg_bike_ttime, c.bike_seconds}})
            if (std::isinf(expected))
                EXPECT_EQ(measure, infinity);
            else
                EXPECT_NEAR(measure, expected, expected * 1e-4);
    }
}

TEST_F(Zone_Accessibility, OneRowPerZoneInOneTransaction)
{
    Skim_Network tables(3);
    tables.road(1, 2, 10, 2);
    tables.road(1, 3, 10, 2);
    tables.zone(1).road_length = 1609.344f;
    tables.zone(2).road_length = 3218.688f;
    tables.zone(3).employment_other = 5;
    auto db = result_database();
    int commits = 0;
    sqlite3_commit_hook(
        db->connection(), [](void* count) { return ++*static_cast<int*>(count), 0; }, &commits);
    Zone_Accessibility_Implementation accessibility(*tables.skims.skims, settings, db);
    accessibility.Update_Zone_Accessibilities();
    sqlite3_commit_hook(db->connection(), nullptr, nullptr);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(rows(db), 3);
    for (std::int32_t id = 1; id <= 3; ++id)
    {
        const auto written = row(db, id);
        ASSERT_TRUE(written) << id;
        const Zone& zone = tables.zone(id);
        EXPECT_EQ(written->accessibility_employment_other, zone.accessibility.employment[3]);
        EXPECT_EQ(written->transit_accessibility_employment_other,
                  accessibility.extra(zone).transit_employment[3]);
        EXPECT_EQ(written->avg_walk_ttime, zone.accessibility.avg_walk_ttime);
    }
    EXPECT_EQ(row(db, 1)->roadway_length, 1.0f);
    EXPECT_EQ(row(db, 2)->roadway_length, 2.0f);
    EXPECT_EQ(row(db, 3)->roadway_length, 0.0f);
    EXPECT_NEAR(row(db, 1)->avg_ttime_auto_ampeak, 600, 0.01);
    EXPECT_NEAR(row(db, 2)->avg_ttime_auto_night_inbound, 600, 0.01);
    EXPECT_NEAR(row(db, 1)->avg_distance, 2 * metres_per_mile, 0.01);
    EXPECT_FLOAT_EQ(row(db, 1)->accessibility_employment_other, 2.5f * std::exp(-1.5f));
}

// A zone already in the table fails the write, which then stores nothing: the table stays as it was.
TEST_F(Zone_Accessibility, ZonesAreWrittenOnce)
{
    Skim_Network tables(3);
    auto db = result_database();
    Zone_Accessibility_Implementation accessibility(*tables.skims.skims, settings, db);
    // The zone written last is already there: the rows before it are taken back.
    const std::int32_t last = map_order(tables).back();
    {
        velmora::orm::transaction t(*db);
        ZoneAccessibility earlier;
        earlier.zone = last;
        earlier.avg_walk_ttime = 42;
        db->persist(earlier);
        t.commit();
    }
    EXPECT_THROW(accessibility.Write_Accessibility_to_DB(), velmora::orm::object_already_persistent);
    EXPECT_EQ(rows(db), 1);
    EXPECT_EQ(row(db, last)->avg_walk_ttime, 42);

    db->execute("DELETE FROM ZoneAccessibility");
    accessibility.Write_Accessibility_to_DB();
    tables.zone(1).accessibility.avg_walk_ttime = 7;
    EXPECT_THROW(accessibility.Write_Accessibility_to_DB(), velmora::orm::object_already_persistent);
    EXPECT_EQ(rows(db), 3);
    EXPECT_EQ(row(db, 1)->avg_walk_ttime, infinity);
}

// Another connection holds the write lock: the inserts are tried again until it lets go.
TEST_F(Zone_Accessibility, BusyDatabaseIsRetried)
{
    Skim_Network tables(3);
    auto db = result_database();
    auto other = velmora::io::open_sqlite_database_single(folder / "run-Result.sqlite");
    other->execute("BEGIN IMMEDIATE");
    // Each busy answer to the writer counts; the third one lets the lock go (that attempt still fails).
    struct Blocker
    {
        velmora::orm::database* other;
        int busy = 0;
    } blocker{other.get()};
    sqlite3_busy_handler(
        db->connection(),
        [](void* state, int)
        {
            auto* b = static_cast<Blocker*>(state);
            if (++b->busy == 3)
                b->other->execute("COMMIT");
            return 0;
        },
        &blocker);
    Zone_Accessibility_Implementation(*tables.skims.skims, settings, db).Update_Zone_Accessibilities();
    EXPECT_EQ(blocker.busy, 3);
    EXPECT_EQ(rows(db), 3);
}

TEST_F(Zone_Accessibility, LockThatNeverClearsStopsTheWrite)
{
    Skim_Network tables(2);
    auto db = result_database();
    auto other = velmora::io::open_sqlite_database_single(folder / "run-Result.sqlite");
    other->execute("BEGIN IMMEDIATE");
    Zone_Accessibility_Implementation accessibility(*tables.skims.skims, settings, db);
    try
    {
        accessibility.Write_Accessibility_to_DB();
        ADD_FAILURE() << "the write went through a lock";
    }
    catch (const std::runtime_error& e)
    {
        const std::string message = e.what();
        EXPECT_NE(message.find("Could not recover from normally recoverable error '"), std::string::npos)
            << message;
        EXPECT_NE(message.find("database is locked' after 65535 attempts (table ZoneAccessibility of \"" +
                               (folder / "run-Result.sqlite").string() + "\")."),
                  std::string::npos)
            << message;
    }
    other->execute("ROLLBACK");
    EXPECT_EQ(rows(db), 0);
    // The writer's transaction is over: the next write goes through.
    accessibility.Write_Accessibility_to_DB();
    EXPECT_EQ(rows(db), 2);
}

// The skim update recomputes without the test that start-up makes: no output result database, no write.
TEST_F(Zone_Accessibility, NoOutputDatabaseSkipsTheWriteWithAWarning)
{
    Skim_Network tables(2);
    tables.road(1, 2, 10);
    traffic_test::Log_Capture log;
    Zone_Accessibility_Implementation(*tables.skims.skims, settings, no_database)
        .Update_Zone_Accessibilities();
    EXPECT_NE(log.text().find("WARN No output result database is open: zone accessibilities are not written"),
              std::string::npos)
        << log.text();
    EXPECT_NEAR(tables.zone(1).accessibility.avg_ttime_auto[Measures::AM_PEAK], 600, 0.01);

    // The handle is the scenario's: one opened later is written to.
    velmora::io::db_handle scenario_database;
    Zone_Accessibility_Implementation accessibility(*tables.skims.skims, settings, scenario_database);
    scenario_database = result_database();
    accessibility.Write_Accessibility_to_DB();
    EXPECT_EQ(rows(scenario_database), 2);
}

// The real transit skims of example.omx: every zone gets its row.
// A pair whose skimmed road time and distance are no number is no road: every zone's row is written, where a
// zone's employment accessibility that is no number could not be stored.
TEST_F(Zone_Accessibility, APairSkimmedWithoutNumbersIsNoRoad)
{
    skim_test::Skim_Pair pair(3);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    pair.cell("auto_1440_time", 0, 1) = nan;
    pair.cell("auto_1440_distance", 0, 1) = nan;
    pair.write(folder / "highway.omx", folder / "transit.omx");
    Network_Components::Implementations::Integrated_Network_Implementation network;
    skim_test::add_zones(network, {1, 2, 3});
    for (Zone* zone : network.zones_by_index)
        zone->employment_government = 10;
    skim_test::Skims_Holder skims;
    skims.skims = Basic_Network_Skimming_Implementation::Create(
        network, skim_test::file_settings(folder / "highway.omx", folder / "transit.omx"), true, false);
    skims->Initialize();

    auto db = result_database();
    Zone_Accessibility_Implementation accessibility(*skims.skims, settings, db);
    accessibility.Update_Zone_Accessibilities();
    EXPECT_EQ(rows(db), 3);
    const auto written = row(db, 1);
    ASSERT_TRUE(written);
    // Zone 3 alone is reached, in the file's 10 minutes; the share is one half of each of the two partners.
    EXPECT_NEAR(written->accessibility_employment_government, 10 * 0.5 * std::exp(-0.15 * 10), 1e-4);
}

// Transit times that are no time, negative or infinite, leave their pair without service, as a time that is no
// number does: the zone's averages are those of its other partners, where such a time reached them as an
// infinite or huge average.
TEST_F(Zone_Accessibility, TransitTimesThatAreNoTimeLeaveThePairWithoutService)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Zone 1's BUS service to zone 2, as the file gives it: in-vehicle, walk and wait minutes.
    const auto measures = [&](float ivt, float walk, float wait) {
        skim_test::Skim_Pair pair(5);
        for (int o = 0; o < 5; ++o)
            for (int d = 0; d < 5; ++d)
            {
                pair.cell("BUS_1440_time", o, d) = 10.0f + float(d);
                pair.cell("BUS_1440_walk_access_time", o, d) = 2;
                pair.cell("BUS_1440_auto_access_time", o, d) = 0;
                pair.cell("BUS_1440_wait_time", o, d) = 3;
                pair.cell("BUS_1440_fare", o, d) = 2;
                pair.cell("BUS_1440_transfers", o, d) = 1;
            }
        pair.cell("BUS_1440_time", 0, 1) = ivt;
        pair.cell("BUS_1440_walk_access_time", 0, 1) = walk;
        pair.cell("BUS_1440_wait_time", 0, 1) = wait;
        const auto path = folder / ("transit_" + std::to_string(ivt) + std::to_string(walk) + std::to_string(wait));
        pair.write(path.string() + "-highway.omx", path.string() + "-transit.omx");
        Network_Components::Implementations::Integrated_Network_Implementation network;
        skim_test::add_zones(network, {1, 2, 3, 4, 5});
        for (Zone* zone : network.zones_by_index)
            zone->pop_persons = 1;
        skim_test::Skims_Holder skims;
        skims.skims = Basic_Network_Skimming_Implementation::Create(
            network, skim_test::file_settings(path.string() + "-highway.omx", path.string() + "-transit.omx"), true,
            false);
        skims->transit_skims = true;
        skims->Initialize();
        auto db = velmora::io::create_sqlite_database(path.string() + "-Result.sqlite", "Result");
        Zone_Accessibility_Implementation accessibility(*skims.skims, settings, db);
        accessibility.Update_Zone_Accessibilities();
        return *row(db, 1);
    };
    const ZoneAccessibility without = measures(nan, 2, 3);
    for (const float value : {-5.0f, -infinity, infinity})
        for (int column = 0; column < 3; ++column)
        {
            float times[3] = {10, 2, 3};
            times[column] = value;
            // Another time that makes up for the first in the sum the service is checked by.
            if (value < 0) times[(column + 1) % 3] = -value * 2;
            SCOPED_TRACE(std::to_string(value) + " in column " + std::to_string(column));
            const ZoneAccessibility with = measures(times[0], times[1], times[2]);
            for (const auto& [name, member] :
                 {std::pair{"ivtt", &ZoneAccessibility::avg_ampeak_transit_ivtt},
                  std::pair{"walk", &ZoneAccessibility::avg_ampeak_transit_walk_ovtt},
                  std::pair{"wait", &ZoneAccessibility::avg_ampeak_transit_wait},
                  std::pair{"fare", &ZoneAccessibility::avg_ampeak_transit_fare},
                  std::pair{"transfers", &ZoneAccessibility::avg_ampeak_transit_transfers}})
            {
                EXPECT_TRUE(std::isfinite(with.*member)) << name;
                EXPECT_EQ(with.*member, without.*member) << name;
            }
        }
}

TEST_F(Zone_Accessibility, RealSkimsOf485Zones)
{
    const auto example =
        std::filesystem::path(VELMORA_SHARED_DATA) / "omx" / "osplanning-example" / "example.omx";
    ASSERT_TRUE(velmora::test::data_found(example));
    const auto source = skim_test::example_skim_pair(example);
    ASSERT_EQ(source.pair.zones, 485);
    source.pair.write(folder / "highway.omx", folder / "transit.omx");
    Network_Components::Implementations::Integrated_Network_Implementation network;
    skim_test::add_zones(network, source.zone_numbers);
    for (Zone* zone : network.zones_by_index)
        zone->pop_persons = 10;
    skim_test::Skims_Holder skims;
    skims.skims = Basic_Network_Skimming_Implementation::Create(
        network, skim_test::file_settings(folder / "highway.omx", folder / "transit.omx"), true, false);
    skims->transit_skims = true;
    skims->Initialize();

    auto db = result_database();
    Zone_Accessibility_Implementation accessibility(*skims.skims, settings, db);
    accessibility.Update_Zone_Accessibilities();
    EXPECT_EQ(rows(db), 485);
    // Most zones reach more than R = 4 others by bus, every zone by car within the day.
    std::int32_t bus_averages = 0;
    for (const Zone* zone : network.zones_by_index)
    {
        const auto written = row(db, zone->uuid);
        ASSERT_TRUE(written) << zone->uuid;
        if (std::isfinite(written->avg_ampeak_transit_ivtt))
            ++bus_averages;
        EXPECT_GT(written->avg_ttime_auto_ampeak, 0) << zone->uuid;
        EXPECT_LT(written->avg_ttime_auto_ampeak, 86400) << zone->uuid;
    }
    EXPECT_GT(bus_averages, 400);
}
} // namespace
