// LOS records, skim intervals and tables, and the skim queries, on tables made in memory.
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "traffic_simulator/Skim_Test_Support.h"
#include "traffic_simulator/Test_World.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"

namespace
{
using namespace Vehicle_Components::Types;
using namespace Network_Skimming_Components::Implementations;
using Network_Skimming_Components::Types::Skim_Settings;
using Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;
using skim_test::Zone;

// FLT_MAX is what unavailable times read; infinity is what some queries return for a mode with no
// result.
constexpr float largest = std::numeric_limits<float>::max();
constexpr float infinity = std::numeric_limits<float>::infinity();

class LOS_Records : public traffic_test::Runtime_Errors
{
protected:
    // The static LOS settings are reset after each test so a test's pricing or flags do not leak
    // into the next.
    void TearDown() override
    {
        LOS_Value_Implementation::settings = {};
        Runtime_Errors::TearDown();
    }
};

TEST_F(LOS_Records, FreshRecordsAndSharedSlots)
{
    // use_router_on_mode_choice changes only a fresh record's BUS cost, 0 with it and FLT_MAX
    // without; SOV cost is 0 and both times FLT_MAX either way.
    for (const bool placeholders : {false, true})
    {
        LOS_Value_Implementation::settings.use_router_on_mode_choice = placeholders;
        LOS_Value_Implementation los;
        EXPECT_EQ(los._travel_time(BUS), largest) << placeholders;
        EXPECT_EQ(los._cost(BUS), placeholders ? 0.0f : largest);
        EXPECT_EQ(los._cost(SOV), 0.0f);
        EXPECT_EQ(los._travel_time(SOV), largest);
    }
    LOS_Value_Implementation::settings = {};
    LOS_Value_Implementation los;
    auto* part = los.GetOrAllocateTransitLOS(PARK_AND_RIDE);
    *part = {};
    part->ivttime = 600;
    part->wait_time = 60;
    part->fare = 4;
    // KISS_AND_RIDE reads the PARK_AND_RIDE part, but only PARK_AND_RIDE is priced.
    EXPECT_EQ(los._travel_time(KISS_AND_RIDE), 660.0f);
    EXPECT_EQ(los._cost(PARK_AND_RIDE), 4.0f);
    EXPECT_EQ(los._cost(KISS_AND_RIDE), 0.0f);
    // RIDE_AND_UNPARK to RAIL_AND_REKISS share one slot.
    los.GetOrAllocateTransitLOS(RAIL_AND_REKISS)->wait_time = 30;
    EXPECT_EQ(los._wait_time(RIDE_AND_UNPARK), 30.0f);
    // RAIL has no part, so its fare reads FLT_MAX.
    EXPECT_EQ(los._fare(RAIL), largest);
    // Setting one group unavailable clears every mode of it.
    los.set_mode_to_unavailable(PARK_AND_RIDE);
    EXPECT_EQ(los.GetTransitLOS(KISS_AND_RIDE), nullptr);
}

TEST_F(LOS_Records, TravelTimesAndCostsByMode)
{
    // Rideshare pricing: 3 base, 0.5 per minute, 2 per mile.
    LOS_Value_Implementation::settings.rideshare_base_fare = 3;
    LOS_Value_Implementation::settings.rideshare_cost_per_minute = 0.5f;
    LOS_Value_Implementation::settings.rideshare_cost_per_mile = 2;
    LOS_Value_Implementation los;
    // 600 s, cost 1.25, 1 mile.
    los.auto_los = {600, 1.25f, 1};
    const std::vector<std::pair<Vehicle_Type_Keys, float>> times = {
        {SOV, 600}, {HOV, 600}, {SCHOOLBUS, 600}, {BIKE, 240}, {MICROM_NODOCK_AND_TRANSIT, 240}, {WALK, 1200},
        {TAXI, 603}, {NO_MOVE, 0}, {RAIL, largest}};
    // Every mode reads the single 600 s auto time: BIKE and the micromobility-transit mode 240 s,
    // WALK 1200 s, TAXI 603 s, NO_MOVE 0; RAIL has no part and reads FLT_MAX.
    for (const auto& [mode, seconds] : times) EXPECT_FLOAT_EQ(los._travel_time(mode), seconds) << mode;
    EXPECT_EQ(los._cost(SOV), 1.25f);
    // 600 s is 10 minutes × 0.5 = 5, plus 2 × 1 mile, plus 3 base, 10 in all.
    EXPECT_FLOAT_EQ(los._cost(TAXI), 600 * 0.5f / 60 + 2 * 1 + 3);
    EXPECT_EQ(los._cost(WALK), 0.0f);
    // After SOV is made unavailable its time is FLT_MAX, WALK is infinite and SOV cost is FLT_MAX
    // / 100, the values the updater writes for an unreached pair.
    los.set_mode_to_unavailable(SOV);
    EXPECT_EQ(los._travel_time(SOV), largest);
    EXPECT_EQ(los._travel_time(WALK), infinity);
    EXPECT_FLOAT_EQ(los._cost(SOV), largest / 100);
}

TEST_F(LOS_Records, ModesOutsideTheirListsAreErrors)
{
    LOS_Value_Implementation los;
    // Each message ends with the key of the rejected mode.
    expect_error([&] { los._travel_time(TRUCK); }, "ERROR: this mode is not considered yet in skimmer. 3");
    expect_error([&] { los.GetTransitLOS(SOV); }, "this mode is not considered yet in skimmer. 0");
    expect_error([&] { los._ivttime(WALK); }, "this mode is not considered yet in skimmer. 8");
    expect_error([&] { los.set_mode_to_unavailable(KISS_AND_RAIL); }, "this mode is not considered yet in skimmer. 14");
    expect_error([] { LOS_Value_Implementation::valid_mode_values(TAXI, 1, 1, 1, 1); },
                 "this mode is not considered yet in skimmer. 9");
}

TEST_F(LOS_Records, PlausibleValues)
{
    struct Case
    {
        Vehicle_Type_Keys mode;
        float ivt, wait, walk, auto_access;
        bool valid;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // SOV is valid below 14400 in vehicle; BUS sums ivt, wait and walk below 720 (719 passes, 720
    // fails) without auto access, while PARK_AND_RIDE adds auto access and fails at 720 and
    // TNC_AND_RIDE passes at 719; both NaN cases are invalid.
    const std::vector<Case> cases = {
        {SOV, 14399, 0, 0, 0, true},          {SOV, 14400, 0, 0, 0, false},
        {BUS, 500, 119, 100, 1000, true},     {BUS, 500, 120, 100, 0, false}, // the auto access is not counted
        {RAIL, nan, 0, 0, 0, false},          {PARK_AND_RIDE, 500, 119, 100, 1, false},
        {TNC_AND_RIDE, 500, 118, 100, 1, true}, {RIDE_AND_UNPARK, 0, 0, 0, nan, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LOS_Value_Implementation::valid_mode_values(c.mode, c.ivt, c.wait, c.walk, c.auto_access), c.valid)
            << c.mode << " " << c.ivt << " " << c.wait;
}

TEST_F(LOS_Records, CopyAndReset)
{
    LOS_Value_Implementation source;
    LOS_Value_Implementation target;
    target.GetOrAllocateTransitLOS(RAIL)->ivttime = 50;
    EXPECT_EQ(target._travel_time(RAIL), 50.0f);
    // A source without transit parts leaves the target's parts alone.
    source.auto_los = {100, 2, 3};
    // Only auto_los is copied here; RAIL keeps its 50.
    target.Copy(source);
    EXPECT_EQ(target.auto_los.auto_ttime, 100.0f);
    EXPECT_EQ(target._ivttime(RAIL), 50.0f);
    // A source part is copied whole into a new part.
    auto* bus = source.GetOrAllocateTransitLOS(BUS);
    *bus = {};
    bus->ivttime = 10;
    bus->transfers = 2;
    target.Copy(source);
    // The target gets a new part rather than the source's pointer, and fields the source left
    // blank copy as 0.
    ASSERT_NE(target.GetTransitLOS(BUS), bus);
    EXPECT_EQ(target._ivttime(BUS), 10.0f);
    EXPECT_EQ(target._transfers(BUS), 2.0f);
    EXPECT_EQ(target._fare(BUS), 0.0f);
    // A reset record reads as connected in no time, without transit.
    target.reset();
    EXPECT_EQ(target.auto_los.auto_ttime, 0.0f);
    EXPECT_EQ(target.GetTransitLOS(BUS), nullptr);
    // With no RAIL part left after the reset, RAIL reads FLT_MAX.
    EXPECT_EQ(target._travel_time(RAIL), largest);
}

// Parts freed on one thread are taken again on others: more than a block's worth, so that freed parts also
// pass between threads through the shared lists. Every part comes back blank and no two live parts share storage.
TEST_F(LOS_Records, PartsPassBetweenThreads)
{
    constexpr std::size_t count = 150000;
    std::vector<LOS_Value_Implementation> records(count);
    const auto fill = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k)
        {
            auto* part = records[k].GetOrAllocateTransitLOS(BUS);
            EXPECT_EQ(part->ivttime, 0.0f);
            EXPECT_EQ(part->fare, 0.0f);
            part->ivttime = static_cast<float>(k);
            part->fare = 1.0f;
        }
    };
    // One thread takes every part, a second resets every record and so frees them, then two
    // threads take parts again for halves of the records.
    std::thread(fill, 0, count).join();
    std::thread([&] {
        for (auto& record : records) record.reset();
    }).join();
    std::thread first(fill, 0, count / 2);
    std::thread second(fill, count / 2, count);
    first.join();
    second.join();
    // Distinct addresses across all records show no part was handed to two records.
    std::unordered_set<const void*> storage;
    for (std::size_t k = 0; k < count; ++k)
    {
        const auto* part = records[k].GetTransitLOS(BUS);
        // ASSERT stops at the first wrong value rather than reporting thousands.
        ASSERT_EQ(part->ivttime, static_cast<float>(k));
        storage.insert(part);
    }
    EXPECT_EQ(storage.size(), count);
}

// The skim types are registered before the world initialises the managers.
struct Skim_Types
{
    Skim_Types() { skim_test::register_skim_components(); }
};

class Skim_Tables : public traffic_test::Runtime_Errors
{
protected:
    void TearDown() override
    {
        LOS_Value_Implementation::settings = {};
        Runtime_Errors::TearDown();
    }

    // Tables allocated in memory (nothing read) for the zones.
    Basic_Network_Skimming_Implementation& allocate(const Skim_Settings& settings,
                                                    const std::vector<std::int32_t>& zone_ids = {1, 2})
    {
        // Zones first, then Create with both flags false, then Initialize, which builds the
        // intervals and the tables.
        skim_test::add_zones(network, zone_ids);
        skims.skims = Basic_Network_Skimming_Implementation::Create(network, settings, false, false);
        skims->Initialize();
        return *skims.skims;
    }
    static Skim_Settings endpoints(std::vector<float> minutes)
    {
        // Interval ends in minutes, used only with use_skim_intervals on.
        Skim_Settings settings;
        settings.use_skim_intervals = true;
        settings.skim_interval_endpoint_minutes = std::move(minutes);
        return settings;
    }
    static std::vector<std::pair<float, float>> periods(const Basic_Network_Skimming_Implementation& skims)
    {
        // Each table's start and end time in seconds.
        std::vector<std::pair<float, float>> result;
        for (const auto* table : skims.skim_tables) result.emplace_back(table->start_time, table->end_time);
        return result;
    }
    Zone* zone(std::int32_t id) { return network.find_zone(id); }

    Skim_Types types;
    traffic_test::Test_World world;
    Network_Components::Implementations::Integrated_Network_Implementation network;
    skim_test::Skims_Holder skims;
};

TEST_F(Skim_Tables, IntervalsOfTheDay)
{
    struct Case
    {
        Skim_Settings settings;
        std::vector<float> ends;
        std::vector<std::pair<float, float>> tables;
    };
    Skim_Settings every_500;
    every_500.skim_interval_length_minutes = 500;
    // Default settings give one table for the day, 0 to 86400 s; an endpoint list that stops short
    // of 1440 is completed with it; 500-minute steps give 500, 1000 and 1440.
    const std::vector<Case> cases = {
        {Skim_Settings{}, {1440}, {{0, 86400}}},
        {endpoints({360, 1440}), {360, 1440}, {{0, 21600}, {21600, 86400}}},
        {endpoints({360, 540}), {360, 540, 1440}, {{0, 21600}, {21600, 32400}, {32400, 86400}}},
        // Within the float tolerance of 1440 the list is complete ...
        {endpoints({1439.9999f}), {1439.9999f}, {{0, 86400}}},
        // ... beyond it 1440 is appended, and both ends round to the same minute.
        {endpoints({1439.999f}), {1439.999f, 1440}, {{0, 86400}, {86400, 86400}}},
        {endpoints({}), {1440}, {{0, 86400}}},
        {every_500, {500, 1000, 1440}, {{0, 30000}, {30000, 60000}, {60000, 86400}}},
    };
    for (const auto& c : cases)
    {
        Network_Components::Implementations::Integrated_Network_Implementation zones;
        skim_test::add_zones(zones, {1, 2});
        skim_test::Skims_Holder holder;
        holder.skims = Basic_Network_Skimming_Implementation::Create(zones, c.settings, false, false);
        holder->Initialize();
        EXPECT_EQ(holder->skim_intervals, c.ends);
        EXPECT_EQ(periods(*holder.skims), c.tables);
    }
    Skim_Settings hourly;
    hourly.skim_interval_length_minutes = 60;
    skims.skims = Basic_Network_Skimming_Implementation::Create(network, hourly, false, false);
    // Setup_Skim_Intervals alone builds the interval list: 60-minute steps give 24 ends from 60 to
    // 1440.
    skims->Setup_Skim_Intervals();
    ASSERT_EQ(skims->skim_intervals.size(), 24u);
    EXPECT_EQ(skims->skim_intervals[0], 60.0f);
    EXPECT_EQ(skims->skim_intervals[23], 1440.0f);
}

TEST_F(Skim_Tables, IntervalLengthMustBePositive)
{
    // Zero and negative lengths both fail, naming the value given.
    for (const int length : {0, -30})
    {
        Skim_Settings settings;
        settings.skim_interval_length_minutes = length;
        skim_test::Skims_Holder holder;
        holder.skims = Basic_Network_Skimming_Implementation::Create(network, settings, false, false);
        expect_error([&] { holder->Setup_Skim_Intervals(); },
                     "skim_interval_length_minutes must be greater than 0, got: " + std::to_string(length));
    }
}

TEST_F(Skim_Tables, IntrazonalDistancesOfTheFirstTableOnly)
{
    // Zone 5 covers one square mile and zone 6 four.
    skim_test::add_zones(network, {5}, skim_test::square_metres_per_square_mile);
    skim_test::add_zones(network, {6}, 4 * skim_test::square_metres_per_square_mile);
    skims.skims = Basic_Network_Skimming_Implementation::Create(network, endpoints({360, 1440}), false, false);
    skims->Initialize();
    ASSERT_EQ(skims->skim_tables.size(), 2u);
    const auto& first = *skims->skim_tables[0];
    const auto& second = *skims->skim_tables[1];
    // Intrazonal distance is 0.6 × the square root of the area in square miles: 0.6 × 1 = 0.6 and
    // 0.6 × 2 = 1.2; off-diagonal pairs and the later table stay 0.
    EXPECT_FLOAT_EQ(first.los(0, 0)->auto_los.auto_distance, 0.6f);
    EXPECT_FLOAT_EQ(first.los(1, 1)->auto_los.auto_distance, 1.2f);
    EXPECT_EQ(first.los(0, 1)->auto_los.auto_distance, 0.0f);
    EXPECT_EQ(second.los(0, 0)->auto_los.auto_distance, 0.0f);
    EXPECT_EQ(second.los(1, 1)->auto_los.auto_distance, 0.0f);
}

TEST_F(Skim_Tables, TableForATimeOfDay)
{
    const auto& tables = allocate(endpoints({360, 1440}));
    // Tables span [0, 21600) and [21600, 86400); a boundary time goes to the later table unless
    // inclusive is set, and times outside them (-5, 86400 without inclusive, 90000) fall back to
    // the first table.
    const std::vector<std::tuple<float, bool, int>> cases = {
        {21600, false, 1}, {21600, true, 0}, {86400, false, 0}, {-5, false, 0},
        {90000, false, 0}, {50000, false, 1}, {21599.9f, false, 0}, {86399.5f, true, 1}};
    for (const auto& [time, inclusive, index] : cases)
        EXPECT_EQ(tables.GetSkimTableForTime(time, inclusive), tables.skim_tables[index]) << time << inclusive;
}

TEST_F(Skim_Tables, TravelTimesByMode)
{
    auto& tables = allocate(endpoints({360, 1440}), {1, 2});
    for (auto* table : tables.skim_tables)
    {
        // Both tables get 600 s by road and a BUS part of 100 s in vehicle, 20 s wait and 30 s
        // walk.
        auto* los = table->los(0, 1);
        los->auto_los = {600, 0, 1};
        auto* bus = los->GetOrAllocateTransitLOS(BUS);
        *bus = {};
        bus->ivttime = 100;
        bus->wait_time = 20;
        bus->walk_acc_egr_time = 30;
    }
    // The second table answers from 21600 s on.
    tables.skim_tables[1]->los(0, 1)->GetTransitLOS(BUS)->ivttime = 200;
    const std::vector<std::pair<Vehicle_Type_Keys, float>> cases = {
        {SOV, 600}, {TRUCK, 600}, {MICROM, 600}, {FAIL_ROUTE, 600}, {WALK, 1080}, {BIKE, 240},
        {TAXI, 720}, {BUS, 150}, {RAIL, infinity}, {PARK_AND_RAIL, infinity}};
    Location from;
    Location to;
    from.zone = zone(1);
    to.zone = zone(2);
    auto* from_link = network.create_link();
    auto* to_link = network.create_link();
    // Links carry their zone id and skim index directly, so the link overload needs no location.
    from_link->zone = 1;
    from_link->zone_index = 0;
    to_link->zone = 2;
    to_link->zone_index = 1;
    for (const auto& [mode, seconds] : cases)
    {
        // The zone, location and link overloads give the same times.
        EXPECT_FLOAT_EQ(tables.Get_TTime(zone(1), zone(2), mode, 3600), seconds) << mode;
        EXPECT_FLOAT_EQ(tables.Get_TTime(&from, &to, mode, 3600), seconds) << mode;
        EXPECT_FLOAT_EQ(tables.Get_TTime(from_link, to_link, mode, 3600), seconds) << mode;
    }
    // At 30000 s the second table's 200 s in vehicle gives 200 + 20 + 30 = 250.
    EXPECT_FLOAT_EQ(tables.Get_TTime(zone(1), zone(2), BUS, 30000), 250);
    // A null zone or location raises an error naming the zero address.
    expect_error([&] { tables.Get_Zone_IDX(static_cast<const Zone*>(nullptr)); }, "Zone is invalid. Address == 0");
    expect_error([&] { tables.Get_TTime(static_cast<const Location*>(nullptr), &to, SOV, 0); },
                 "Location is invalid. Address == 0");
}

TEST_F(Skim_Tables, ModeLOSForAnArrivalTime)
{
    // Tables end at 28200, 28800 and 86400 s.
    auto& tables = allocate(endpoints({470, 480, 1440}), {1, 2});
    tables.skim_tables[0]->los(0, 1)->auto_los.auto_ttime = 500;
    tables.skim_tables[1]->los(0, 1)->auto_los.auto_ttime = 700;
    tables.skim_tables[2]->los(0, 1)->auto_los.auto_ttime = 600;
    Location from;
    Location to;
    from.zone = zone(1);
    to.zone = zone(2);
    // 600 s at 28800, 700 s at 28200: looked up at 28800 - (600 + 700) / 2 = 28150.
    EXPECT_EQ(tables.Get_Mode_LOS(&from, &to, SOV, 28800, true), tables.skim_tables[0]->los(0, 1));
    // Without the flag the lookup is at 28800 itself, which falls in the last table.
    EXPECT_EQ(tables.Get_Mode_LOS(&from, &to, SOV, 28800, false), tables.skim_tables[2]->los(0, 1));
    // Without a BUS part the time is infinite: looked up at the arrival time itself.
    EXPECT_EQ(tables.Get_Mode_LOS(&from, &to, BUS, 28800, true), tables.skim_tables[2]->los(0, 1));
}

TEST_F(Skim_Tables, ZonesWithinATimeBand)
{
    // Zone ids beyond 16 bits name their own zones.
    auto& tables = allocate(Skim_Settings{}, {70000, 65537, 4464, 1});
    auto& table = *tables.skim_tables[0];
    // Auto times from the origin: 2 minutes to 70000, 0.5 to 65537, 1 to 4464 and 3 to 1; only
    // 4464 has a BUS part, 600 s in vehicle.
    const std::vector<float> minutes = {2, 0.5f, 1, 3};
    for (std::uint64_t d = 0; d < minutes.size(); ++d) table.los(0, d)->auto_los.auto_ttime = 60 * minutes[d];
    auto* bus = table.los(0, 2)->GetOrAllocateTransitLOS(BUS);
    *bus = {};
    bus->ivttime = 600;
    // Sort_LOS fills the sorted lists from the times set above.
    table.Sort_LOS();

    const auto ids = [&](Vehicle_Type_Keys mode, float low, float high, bool ascending) {
        std::vector<Zone*> found{zone(1)}; // the output is appended to
        table.Get_Locations_Within_Range(found, 0, low, high, mode, ascending);
        std::vector<std::int32_t> result;
        for (auto* z : found) result.push_back(z->uuid);
        return result;
    };
    // WALK reads the auto times with the bounds over 10: [1, 3) minutes, the origin itself included.
    EXPECT_EQ(ids(WALK, 10, 30, true), (std::vector<std::int32_t>{1, 4464, 70000}));
    // Descending order swaps the two found zones; the seeded zone 1 stays first.
    EXPECT_EQ(ids(WALK, 10, 30, false), (std::vector<std::int32_t>{1, 70000, 4464}));
    EXPECT_EQ(ids(BIKE, 1.5f, 3, true), (std::vector<std::int32_t>{1, 65537}));
    // The upper bound is exclusive: 4464 at exactly 1 minute is left out.
    EXPECT_EQ(ids(SOV, 0, 1, true), (std::vector<std::int32_t>{1, 65537}));
    // TRUCK's lower bound of 3 minutes is inclusive, so zone 1 at 3 minutes is found after the
    // seeded zone 1.
    EXPECT_EQ(ids(TRUCK, 3, 100, false), (std::vector<std::int32_t>{1, 1}));
    // BUS finds 4464, its 600 s being 10 minutes, inside [0, 11).
    EXPECT_EQ(ids(BUS, 0, 11, true), (std::vector<std::int32_t>{1, 4464}));
    // No record has a RAIL part, so even an unbounded band adds nothing.
    EXPECT_EQ(ids(RAIL, 0, 1e30f, true), (std::vector<std::int32_t>{1}));
}

TEST_F(Skim_Tables, SortingByPartitionsFillsEachOriginOnce)
{
    auto& tables = allocate(Skim_Settings{}, {5, 6, 7, 8, 9});
    auto& table = *tables.skim_tables[0];
    for (std::uint64_t o = 0; o < 5; ++o)
        for (std::uint64_t d = 0; d < 5; ++d)
        {
            // Auto times are 60 × ((7o + 3d) mod 5) s, with RAIL parts only where o + d is even.
            table.los(o, d)->auto_los.auto_ttime = static_cast<float>(60 * ((o * 7 + d * 3) % 5));
            if ((o + d) % 2 == 0) table.los(o, d)->GetOrAllocateTransitLOS(RAIL)->ivttime = 60.0f * (o + 5 - d);
        }
    table.Sort_LOS();
    const auto whole_auto = table.sorted_auto;
    const auto whole_rail = table.sorted_rail;

    for (auto* lists : {&table.sorted_auto, &table.sorted_rail})
        for (auto& list : *lists) list.clear();
    // Sort_LOS(p, n) fills the origins o with o mod n == p: partition 1 of 3 fills only origins 1
    // and 4.
    table.Sort_LOS(1, 3);
    for (std::uint64_t o = 0; o < 5; ++o)
        EXPECT_EQ(table.sorted_auto[o].empty(), o % 3 != 1) << "origin " << o;
    table.Sort_LOS(0, 3);
    table.Sort_LOS(2, 3);
    // The three partitions together equal the single whole-table sort.
    EXPECT_EQ(table.sorted_auto, whole_auto);
    EXPECT_EQ(table.sorted_rail, whole_rail);
}

TEST_F(Skim_Tables, OldTablesAreFreedOnceTheyHaveEnded)
{
    auto& tables = allocate(endpoints({360, 1440}));
    auto* second = tables.skim_tables[1];
    // At the start of the run the first table is good up to 21600 s, so freeing it is an error.
    expect_error([&] { tables.Free_Skim_Table(); },
                 "That skim is good 21600 s for at least one more iteration (21600 s), why are we freeing it?");
    ASSERT_EQ(tables.skim_tables.size(), 2u);
    // At 21600 s the first table has ended and is freed, leaving the second.
    velmora::World::Instance()->set_current_revision(velmora::Revision(21600, 0));
    tables.Free_Skim_Table();
    ASSERT_EQ(tables.skim_tables, std::vector<Skim_Table_Implementation*>{second});
    // The last table stays.
    tables.Free_Skim_Table();
    EXPECT_EQ(tables.skim_tables.size(), 1u);
}
} // namespace
