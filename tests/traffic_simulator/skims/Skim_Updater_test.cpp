// The skim table updaters: means of the skim routers' results per zone pair, coverage, blending with the
// previous values, unreachable pairs and the split of the rows between the updaters.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "routing/Skim_Routing_Implementation.h"
#include "traffic_simulator/Skim_Test_Support.h"
#include "traffic_simulator/Test_World.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/skims/Skim_Table_Updater_Implementation.h"

namespace
{
using namespace Vehicle_Components::Types;
using namespace Network_Skimming_Components::Implementations;
using Network_Skimming_Components::Types::Skim_Settings;
using Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;
using Link = Link_Components::Implementations::Link_Implementation;
using Road_Router = Routing_Components::Implementations::Skim_Routing_Implementation;
using Transit_Router = Routing_Components::Implementations::Multimodal_Skim_Routing_Implementation;
using Updater = Skim_Table_Updater_Implementation;
using Mode = Vehicle_Type_Keys;

// FLT_MAX, the time the updater writes for a pair it could not fill; its hundredth is the cost of
// such a pair.
constexpr float largest = FLT_MAX;
// 201168 / 125 is exactly 1609.344, the metres in an international mile, so metre inputs convert
// to the miles the tables store.
constexpr float metres_per_mile = 201168.0f / 125.0f;
// The longest time a road pair may take at the default 5 mph, for a distance in metres.
float capped_seconds(float metres)
{
    // Metres to miles, miles at 5 mph to hours, hours to seconds: 10000 m is about 6.214 mi, 1.243
    // h, 4473.9 s.
    return metres / metres_per_mile / 5.0f * 3600.0f;
}

void expect_close(float actual, float expected, const std::string& what)
{
    // The tolerance is 1e-5 of the expected value plus 1e-6, so an expected zero still gets a
    // nonzero margin.
    EXPECT_NEAR(actual, expected, 1e-5f * std::fabs(expected) + 1e-6f) << what;
}

// Registers the skim components and the updater; as a member declared before the world it runs
// before the world is built.
struct Updater_Types
{
    Updater_Types()
    {
        skim_test::register_skim_components();
        velmora::Register_Component<Updater>();
    }
};

// Results of one transit destination link (seconds; the wait is split over the four wait series).
struct Transit_Values
{
    // Fields are in brace order, so {600, 120, 0, 240, 1.9f, 2} fills ivt, walk, car, wait,
    // transfers and fare; unset fields mean 600 s in vehicle and nothing else.
    float ivt = 600, walk = 0, car = 0, wait = 0, transfers = 0, fare = 0;
};

// Zones, locations with one drive and one walk destination link each, a skimming object with one table and
// the routers' results, all filled by hand.
class Skim_Update : public traffic_test::Runtime_Errors
{
protected:
    // The worker count goes to the test world; Skim_Update_Two_Workers passes 2.
    explicit Skim_Update(int workers = 1) : world(workers) {}
    ~Skim_Update() override
    {
        if (!skims.skims)
            return;
        // The destructor body runs before any member is destroyed, so the updaters are freed and
        // the router lists emptied while skims and the router deques still exist; a test that
        // never called make has no skimming object and skips all of it.
        for (Updater*& updater : skims->skim_updaters)
            velmora::Free(updater);
        skims->skim_updaters.clear();
        // The routers are the test's own objects, not the engine's.
        skims->auto_skim_routers.clear();
        skims->transit_skim_routers.clear();
    }
    void TearDown() override
    {
        // The LOS settings are static and shared by every record, so they are reset after each
        // test, before the base class checks for errors.
        LOS_Value_Implementation::settings = {};
        Runtime_Errors::TearDown();
    }

    // Zones in skim-index order, then the skimming object with the table of the first interval.
    void make(const std::vector<std::int32_t>& zone_ids, const Skim_Settings& settings = {})
    {
        skim_test::add_zones(network, zone_ids);
        skims.skims = Basic_Network_Skimming_Implementation::Create(network, settings, false, true);
        // Every updater of this fixture is pointed at this first-interval table.
        table = skims->Allocate_Skim_Table(0);
        const std::size_t n = zone_ids.size();
        // The per-zone counters start at zero because the fixture, not the skimming object, fills
        // them through sample, transit_origin and transit_destination.
        for (auto* counts :
             {&skims->driving_sample_count, &skims->multimodal_origin_count, &skims->valid_location_count})
            counts->assign(n, 0);
    }
    Location* place(std::int32_t zone_id, std::int32_t id)
    {
        // Each location gets one drive and one walk destination link with ids 4 × id and 4 × id +
        // 2, e.g. location 12 gets 48 and 50, so ids of different locations never collide in the
        // routers' results, which are keyed by link id.
        Location* location = network.create_activity_location();
        location->uuid = id;
        location->zone = network.find_zone(zone_id);
        // links is a deque, so pointers taken here stay valid as more links are added.
        location->destination_links.push_back(&links.emplace_back());
        location->destination_links.back()->uuid = 4 * id;
        location->destination_walk_links.push_back(&links.emplace_back());
        location->destination_walk_links.back()->uuid = 4 * id + 2;
        return location;
    }
    static std::uint32_t drive(const Location* location) { return location->destination_links.front()->uuid; }
    static std::uint32_t walk(const Location* location)
    {
        return location->destination_walk_links.front()->uuid;
    }
    std::size_t index(const Location* location) const { return skims->Get_Zone_IDX(location); }

    // A sampled location with its road router.
    Road_Router& sample(Location* location)
    {
        // Registers the location as a driving sample and counts it for its zone; with two samples
        // in each of two zones the means divide by 2 × 2 = 4 sample pairs.
        skims->sampled_driving_locations.push_back(location);
        ++skims->driving_sample_count[index(location)];
        // roads is a deque, so the returned reference stays valid as more routers are added.
        Road_Router& router = roads.emplace_back();
        router._origin = location;
        skims->auto_skim_routers.push_back(&router);
        return router;
    }
    static void reach(Road_Router& router, const Location* destination, float seconds, float metres,
                      float toll = 0)
    {
        // The destination is found through its drive link id, which maps to this result's position
        // in the parallel arrays of times, distances and tolls.
        router._destination_index[drive(destination)] =
            static_cast<std::uint32_t>(router._travel_times.size());
        router._travel_times.push_back(seconds);
        router._distances.push_back(metres);
        router._tolls.push_back(toll);
    }
    Transit_Router& transit(Mode mode, Location* origin)
    {
        Transit_Router& router = transits.emplace_back();
        router._origin = origin;
        router._skim_mode = mode;
        skims->transit_skim_routers[mode].push_back(&router);
        return router;
    }
    static void reach(Transit_Router& router, std::uint32_t link, const Transit_Values& v)
    {
        // The link id maps to one position shared by every per-result array, so each array gets
        // exactly one entry here; rail and commuter-rail in-vehicle times are 0, so ivt is the bus
        // time alone.
        router._destination_index[link] = static_cast<std::uint32_t>(router._bus_ivt_times.size());
        router._bus_ivt_times.push_back(v.ivt);
        router._rail_ivt_times.push_back(0);
        router._comm_rail_ivt_times.push_back(0);
        router._walk_bike_times.push_back(v.walk);
        router._car_times.push_back(v.car);
        // Each of the four wait series gets v.wait / 4, so they add back to v.wait: 240 s becomes
        // 60 s each.
        for (auto* wait : {&router._bus_wait_times, &router._rail_wait_times, &router._comm_rail_wait_times,
                           &router._tnc_wait_times})
            wait->push_back(v.wait / 4);
        router._transfer_counts.push_back(v.transfers);
        router._monetary_costs.push_back(v.fare);
    }
    // A transit origin and destinations of the zones (counted as the skimming object counts them).
    void transit_origin(Location* location)
    {
        skims->multimodal_origin_locations.push_back(location);
        // The origin count is set, not incremented, so a zone counts at most one transit origin.
        skims->multimodal_origin_count[index(location)] = 1;
    }
    void transit_destination(Location* location)
    {
        skims->multimodal_destination_locations.push_back(location);
        // Each destination raises its zone's count, the denominator of the transit coverage share
        // (20 for zone B in TransitMeansAndCoverage).
        ++skims->valid_location_count[index(location)];
    }

    Updater& updater()
    {
        // The updaters are allocated once; each call then points all of them at the fixture's
        // table, so later calls reuse the same updaters.
        if (skims->skim_updaters.empty())
            skims->Allocate_Skim_Updaters();
        for (Updater* u : skims->skim_updaters)
            u->skim_table = table;
        return *skims->skim_updaters.front();
    }
    LOS_Value_Implementation& los(std::uint64_t origin, std::uint64_t destination) const
    {
        // Dereferences the table's record for a pair of skim indexes, origin first.
        return *table->los(origin, destination);
    }

    Updater_Types types;
    traffic_test::Test_World world;
    Network_Components::Implementations::Integrated_Network_Implementation network;
    skim_test::Skims_Holder skims;
    Skim_Table_Implementation* table = nullptr;
    std::deque<Link> links;
    std::deque<Road_Router> roads;
    std::deque<Transit_Router> transits;
};

TEST_F(Skim_Update, RoadMeansCoverageAndWarnings)
{
    // Zones A, B with two sampled locations each; C samples none.
    make({10, 20, 30});
    // Two samples in each of A and B give 4 sample pairs per zone pair, and each zone pair's sums
    // are divided by that 4.
    Location* a1 = place(10, 11);
    Location* a2 = place(10, 12);
    Location* b1 = place(20, 21);
    Location* b2 = place(20, 22);
    place(30, 31);
    Road_Router& from_a1 = sample(a1);
    Road_Router& from_a2 = sample(a2);
    Road_Router& from_b1 = sample(b1);
    Road_Router& from_b2 = sample(b2);
    reach(from_a1, a2, 600, 8000, 1);
    reach(from_a1, b1, 1200, 16000, 2);
    reach(from_a1, b2, 1800, 24000, 3);
    reach(from_a2, a1, 900, 9000);
    reach(from_a2, b1, 1500, 20000, 1);
    // 10000 m caps at about 4473.9 s, which replaces 10000 in the mean.
    reach(from_a2, b2, 10000, 10000, 2); // slower than 5 mph: capped
    reach(from_b1, a1, 900, 10000);
    reach(from_b1, a2, 900, 10000);
    reach(from_b1, b2, 300, 3000);
    reach(from_b2, a1, 900, 10000); // b2 -> a2 not reached
    reach(from_b2, b1, 300, 3000);

    Updater& u = updater();
    u.Update_LOS_For_Partition();

    struct Case
    {
        const char* name;
        std::uint64_t origin, destination;
        std::optional<float> seconds; // none: unavailable
        float metres, cost;
    };
    // Pair 0→1 is (1200 + 1800 + 1500 + 4473.9) / 4 ≈ 2243.5 s, (16000 + 24000 + 20000 + 10000) /
    // 4 = 17500 m and cost (2 + 3 + 1 + 2) / 4 = 2; pair 0→0 sums a1→a2 and a2→a1 over the same 4,
    // self pairs adding zero.
    const Case cases[] = {
        {"every pair reached, one capped", 0, 1, (1200 + 1800 + 1500 + capped_seconds(10000)) / 4, 17500, 2},
        {"intrazonal: the pairs of a location with itself add nothing", 0, 0, (600 + 900) / 4.0f,
         17000 / 4.0f, 0.25f},
        {"intrazonal, all reached", 1, 1, 600 / 4.0f, 6000 / 4.0f, 0},
        {"3 of 4 reached", 1, 0, std::nullopt, 0, 0},
        {"no sample at the destination", 0, 2, std::nullopt, 0, 0},
        {"no sample at the origin", 2, 0, std::nullopt, 0, 0},
        {"no sample at either end", 2, 2, std::nullopt, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto& record = los(c.origin, c.destination).auto_los;
        // An unavailable pair holds FLT_MAX seconds, FLT_MAX / 100 cost and infinite distance; 1→0
        // lacks only b2→a2 and is still unavailable rather than a mean of the other three.
        if (!c.seconds)
        {
            EXPECT_EQ(record.auto_ttime, largest);
            EXPECT_EQ(record.auto_cost, largest / 100);
            EXPECT_EQ(record.auto_distance, std::numeric_limits<float>::infinity());
            continue;
        }
        expect_close(record.auto_ttime, *c.seconds, "time");
        // The table stores distance in miles: the mean metres over 1609.344.
        expect_close(record.auto_distance, c.metres / metres_per_mile, "miles");
        expect_close(record.auto_cost, c.cost, "cost");
    }
    // Only b2→a2 is reported; pairs whose zone has no sample, like those with C, add no warning.
    EXPECT_TRUE(u.has_problems);
    // The link is location 12's drive link, 4 × 12 = 48; the estimated time 5.67137e+36 is FLT_MAX
    // / 60 and the distance is FLT_MAX.
    EXPECT_EQ(
        u.problem_log.str(),
        "SKIMMING WARNING, destination location ID=12, link ID=48, is inaccessible from origin location "
        "ID=22. "
        "Check global_network connectivity and link travel times. Estimated ttime=5.67137e+36 mins minutes, "
        "estimated dist= 3.40282e+38 m meters.\n");
}

TEST_F(Skim_Update, UnreachedRoadPairKeepsNoEarlierOrZeroTime)
{
    make({10, 20});
    Location* a = place(10, 11);
    Location* b = place(20, 21);
    Road_Router& from_a = sample(a);
    Road_Router& from_b = sample(b);
    reach(from_a, b, 600, 8000, 1);
    Updater& u = updater();
    u.Update_LOS_For_Partition();
    expect_close(los(0, 1).auto_los.auto_ttime, 600, "reached in the first interval");
    // The only sample pair of 0→0 is a with itself, which adds nothing, so the record keeps the 0
    // of the reset record.
    EXPECT_EQ(los(0, 0).auto_los.auto_ttime, 0.0f) << "a location to itself";
    // b -> a was never reached: no time of the reset record.
    EXPECT_EQ(los(1, 0).auto_los.auto_ttime, largest);
    EXPECT_TRUE(u.has_problems);

    // The next interval's trees: from b a is reached, from a b no longer is (its old results are gone).
    from_a._destination_index.clear();
    reach(from_b, a, 300, 4000);
    u.Update_LOS_For_Partition();
    // A pair reached in the first update but not in this one reads as unavailable, not as its
    // earlier 600 s.
    EXPECT_EQ(los(0, 1).auto_los.auto_ttime, largest);
    EXPECT_EQ(los(0, 1).auto_los.auto_cost, largest / 100);
    expect_close(los(1, 0).auto_los.auto_ttime, 300, "reached in the second interval");
    // has_problems is set again by a→b, and problem_log holds that single warning.
    EXPECT_TRUE(u.has_problems);
    EXPECT_EQ(
        u.problem_log.str(),
        "SKIMMING WARNING, destination location ID=21, link ID=84, is inaccessible from origin location "
        "ID=11. "
        "Check global_network connectivity and link travel times. Estimated ttime=5.67137e+36 mins minutes, "
        "estimated dist= 3.40282e+38 m meters.\n")
        << "only this update's warnings";
}

TEST_F(Skim_Update, TransitMeansAndCoverage)
{
    Skim_Settings settings;
    // With multimodal routing on, the updater reads the transit routers.
    settings.multimodal_routing = true;
    make({10, 20}, settings);
    Location* a = place(10, 11);
    // A is the only transit origin; B's 20 destinations make each reached location worth 5 % of
    // coverage.
    transit_origin(a);
    std::vector<Location*> b;
    for (int k = 0; k < 20; ++k)
    {
        b.push_back(place(20, 100 + k));
        transit_destination(b.back());
    }
    // 3 of the 20 locations of B: exactly 15 %; a fourth with no time in vehicle is not counted.
    Transit_Router& bus = transit(BUS, a);
    reach(bus, walk(b[0]), {600, 120, 0, 240, 1.9f, 2});
    reach(bus, walk(b[1]), {900, 60, 0, 120, 0.5f, 3});
    reach(bus, walk(b[2]), {1200, 180, 0, 0, 2, 4});
    reach(bus, walk(b[3]), {0, 60, 0, 60, 0, 1});
    reach(bus, drive(b[4]), {600, 0, 0, 0, 0, 1}); // a drive link: not read for BUS
    // 2 of 20 is too few.
    Transit_Router& rail = transit(RAIL, a);
    reach(rail, walk(b[0]), {600, 0, 0, 0, 0, 1});
    reach(rail, walk(b[1]), {600, 0, 0, 0, 0, 1});
    // 3 reached, one of them over 720 minutes in total: too few again.
    Transit_Router& park = transit(PARK_AND_RIDE, a);
    reach(park, walk(b[0]), {600, 0, 300, 0, 0, 1});
    reach(park, walk(b[1]), {600, 0, 300, 0, 0, 1});
    // 43200 s of car time is 720 minutes, which with the 600 s in vehicle puts this result over
    // the limit and leaves 2 valid of 20.
    reach(park, walk(b[2]), {600, 0, 43200, 0, 0, 1});

    Updater& u = updater();
    u.Update_LOS_For_Partition();
    const auto* part = los(0, 1).GetTransitLOS(BUS);
    ASSERT_NE(part, nullptr);
    // Means over b[0] to b[2]: ivt (600 + 900 + 1200) / 3 = 900, walk (120 + 60 + 180) / 3 = 120,
    // wait (240 + 120 + 0) / 3 = 120, fare (2 + 3 + 4) / 3 = 3.
    expect_close(part->ivttime, 900, "ivt");
    expect_close(part->walk_acc_egr_time, 120, "walk");
    EXPECT_EQ(part->auto_acc_egr_time, 0.0f);
    expect_close(part->wait_time, 120, "wait");
    // 1.9, 0.5 and 2 truncate to 1, 0 and 2 before the mean: 3 / 3 = 1.
    expect_close(part->transfers, 1, "transfers, each truncated");
    expect_close(part->fare, 3, "fare");
    // A mode below the coverage share gets no part at all rather than a part of large values.
    EXPECT_EQ(los(0, 1).GetTransitLOS(RAIL), nullptr);
    EXPECT_EQ(los(0, 1).GetTransitLOS(PARK_AND_RIDE), nullptr);
    for (Mode mode : {PARK_AND_RAIL, RIDE_AND_UNPARK, TNC_AND_RIDE})
        EXPECT_EQ(los(0, 1).GetTransitLOS(mode), nullptr) << "no router: " << mode;
    EXPECT_EQ(los(1, 0).GetTransitLOS(BUS), nullptr) << "no transit origin in B";
    EXPECT_EQ(los(0, 0).GetTransitLOS(BUS), nullptr) << "no transit destination in A";
    // Unreached transit pairs (and road pairs with no routers) are not reported.
    EXPECT_FALSE(u.has_problems);
    EXPECT_EQ(u.problem_log.str(), "");
}

TEST_F(Skim_Update, TransitDestinationLinkByMode)
{
    Skim_Settings settings;
    settings.multimodal_routing = true;
    make({10, 20}, settings);
    Location* a = place(10, 11);
    Location* b = place(20, 21);
    transit_origin(a);
    transit_destination(b);
    // The two differ only in ivt, 600 against 1200 s, so the ivt read back shows which link the
    // updater took; both carry 60 s of car time.
    const Transit_Values by_drive{600, 0, 60}, by_walk{1200, 0, 60};
    struct Case
    {
        Mode mode;
        bool drive_reached, walk_reached;
        float drive_ivt;          // s
        std::optional<float> ivt; // none: unavailable
    };
    // BUS and PARK_AND_RAIL read only the walk link, RIDE_AND_UNPARK only the drive link, and
    // TNC_AND_RIDE the drive link unless it is unreached or too long, then the walk link.
    const Case cases[] = {
        {BUS, true, false, 600, std::nullopt},
        {BUS, true, true, 600, 1200},
        {PARK_AND_RAIL, true, true, 600, 1200},
        {RIDE_AND_UNPARK, false, true, 600, std::nullopt},
        {RIDE_AND_UNPARK, true, true, 600, 600},
        {TNC_AND_RIDE, true, true, 600, 600},
        {TNC_AND_RIDE, false, true, 600, 1200},
        {TNC_AND_RIDE, true, true, 48000, 1200}, // 800 minutes by the drive link: the walk link instead
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << " drive " << c.drive_reached << " walk "
                                        << c.walk_reached << " drive ivt " << c.drive_ivt);
        // Each case starts with only its own router; the table and updaters are reused, so every
        // update rewrites the same record.
        skims->transit_skim_routers.clear();
        Transit_Router& router = transit(c.mode, a);
        Transit_Values drive_values = by_drive;
        drive_values.ivt = c.drive_ivt;
        if (c.drive_reached)
            reach(router, drive(b), drive_values);
        if (c.walk_reached)
            reach(router, walk(b), by_walk);
        updater().Update_LOS_For_Partition();
        const auto* part = los(0, 1).GetTransitLOS(c.mode);
        // The mode is unavailable when the link it reads was not reached.
        if (!c.ivt)
        {
            EXPECT_EQ(part, nullptr);
            continue;
        }
        ASSERT_NE(part, nullptr);
        expect_close(part->ivttime, *c.ivt, "ivt");
    }
}

TEST_F(Skim_Update, BlendWithThePreviousValues)
{
    Skim_Settings settings;
    settings.multimodal_routing = true;
    settings.read_skim_tables = true;
    // With a factor of 0.5 each new value is the midpoint of the previous value and this update's
    // mean.
    settings.skim_averaging_factor = 0.5f;
    make({10, 20}, settings);
    Location* a = place(10, 11);
    Location* b = place(20, 21);
    // 5 miles with a toll of 2; b is sampled too so zone B has a sample, though b→a stays
    // unreached.
    reach(sample(a), b, 600, 5 * metres_per_mile, 2);
    sample(b);
    transit_origin(a);
    transit_destination(b);
    reach(transit(BUS, a), walk(b), {600, 60, 0, 120, 1, 2});

    auto& previous = los(0, 1);
    // Brace order is time, cost, distance: 1200 s, cost 4, 10 miles.
    previous.auto_los = {1200, 4, 10};
    *previous.GetOrAllocateTransitLOS(BUS) = {};
    auto& bus = *previous.GetTransitLOS(BUS);
    bus.ivttime = 1200;
    bus.walk_acc_egr_time = 180;
    bus.auto_acc_egr_time = 60;
    bus.wait_time = 240;
    bus.transfers = 3;
    bus.fare = 4;
    updater().Update_LOS_For_Partition();

    const auto& record = los(0, 1);
    // (1200 + 600) / 2 = 900 s, (10 + 5) / 2 = 7.5 miles and (4 + 2) / 2 = 3.
    expect_close(record.auto_los.auto_ttime, 900, "time");
    expect_close(record.auto_los.auto_distance, 7.5f, "miles");
    expect_close(record.auto_los.auto_cost, 3, "cost");
    const auto* part = record.GetTransitLOS(BUS);
    ASSERT_NE(part, nullptr);
    // Transit blends the same way: ivt (1200 + 600) / 2, walk (180 + 60) / 2, car (60 + 0) / 2 =
    // 30, wait (240 + 120) / 2, transfers (3 + 1) / 2, fare (4 + 2) / 2.
    expect_close(part->ivttime, 900, "ivt");
    expect_close(part->walk_acc_egr_time, 120, "walk");
    expect_close(part->auto_acc_egr_time, 30, "auto access");
    expect_close(part->wait_time, 180, "wait");
    expect_close(part->transfers, 2, "transfers");
    expect_close(part->fare, 3, "fare");
}

TEST_F(Skim_Update, TransitWithoutMultimodalRoutingKeepsThePreviousValues)
{
    // Origin A; destinations: A none, B six locations, C seven.
    make({10, 20, 30});
    transit_origin(place(10, 11));
    for (int k = 0; k < 6; ++k)
        transit_destination(place(20, 100 + k));
    for (int k = 0; k < 7; ++k)
        transit_destination(place(30, 200 + k));
    los(0, 1).GetOrAllocateTransitLOS(BUS)->ivttime = 600; // reset by the update
    Updater& u = updater();
    u.Update_LOS_For_Partition();
    // Destinations 0 (no locations) and 1 (six) get a part for every transit mode with all six
    // values at FLT_MAX; destination 2 gets none.
    for (const Mode mode : skim_test::transit_modes())
    {
        SCOPED_TRACE(mode);
        for (const std::uint64_t destination : {0, 1})
        {
            const auto* part = los(0, destination).GetTransitLOS(mode);
            ASSERT_NE(part, nullptr) << destination;
            for (const float value : {part->ivttime, part->walk_acc_egr_time, part->auto_acc_egr_time,
                                      part->wait_time, part->transfers, part->fare})
                EXPECT_EQ(value, largest) << destination;
        }
        EXPECT_EQ(los(0, 2).GetTransitLOS(mode), nullptr) << "7 locations fail the coverage test";
    }

    // With read_skim_tables the values read before stand.
    skims->settings.read_skim_tables = true;
    auto& bus = *los(0, 1).GetTransitLOS(BUS);
    bus = {};
    bus.ivttime = 600;
    bus.wait_time = 120;
    bus.transfers = 1;
    bus.fare = 2.5f;
    // RAIL is made unavailable first, so it has no previous part to keep.
    los(0, 1).set_mode_to_unavailable(RAIL);
    // C's BUS part is set again and still removed, so keeping previous values does not override
    // C's coverage outcome.
    los(0, 2).GetOrAllocateTransitLOS(BUS)->ivttime = 600;
    u.Update_LOS_For_Partition();
    const auto* kept = los(0, 1).GetTransitLOS(BUS);
    ASSERT_NE(kept, nullptr);
    expect_close(kept->ivttime, 600, "ivt");
    // The fields stand as the test set them, walk included at the 0 of the blank part.
    EXPECT_EQ(kept->walk_acc_egr_time, 0.0f);
    expect_close(kept->wait_time, 120, "wait");
    EXPECT_EQ(kept->transfers, 1.0f);
    EXPECT_EQ(kept->fare, 2.5f);
    ASSERT_NE(los(0, 1).GetTransitLOS(RAIL), nullptr);
    EXPECT_EQ(los(0, 1).GetTransitLOS(RAIL)->ivttime, largest) << "no previous part";
    EXPECT_EQ(los(0, 2).GetTransitLOS(BUS), nullptr);
}

TEST_F(Skim_Update, EventAtSubIterationTwentyTwoOnly)
{
    make({10, 20});
    Location* a = place(10, 11);
    Location* b = place(20, 21);
    reach(sample(a), b, 600, 8000);
    sample(b);
    Updater& u = updater();
    auto* world_instance = velmora::World::Instance();
    // Time 3600 at sub-iteration 22, the sub-iteration where the conditional runs the update.
    world_instance->set_current_revision(velmora::Revision(3600, 22));
    velmora::Event_Response response{};
    Updater::Skim_Updater_Conditional(&u, response);
    // Both next values are put out of reach, UINT32_MAX and num_iterations, so the event does not
    // fire again.
    EXPECT_EQ(response.next_sub_iteration, std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(response.next_iteration, world_instance->num_iterations());
    expect_close(los(0, 1).auto_los.auto_ttime, 600, "updated");
    EXPECT_TRUE(u.has_problems) << "b -> a";

    world_instance->set_current_revision(velmora::Revision(3600, 21));
    // At sub-iteration 21 the conditional raises this error instead of updating.
    expect_error([&] { Updater::Skim_Updater_Conditional(&u, response); }, "should not reach here...");
}

TEST_F(Skim_Update, IndexesOutsideTheTableAndUnknownModes)
{
    make({10, 20});
    Location* a = place(10, 11);
    Updater& u = updater();
    // A zone added after the table was made has no row or column.
    skim_test::add_zones(network, {30});
    Location* late = place(30, 31);
    // The new zone gets a sample counter so the counters match the zone count, while the table
    // keeps two rows and two columns.
    skims->driving_sample_count.push_back(0);

    Road_Router& from_late = roads.emplace_back();
    from_late._origin = late;
    // A router whose origin lies in zone index 2 fails the row bounds check of the two-zone table.
    skims->auto_skim_routers = {&from_late};
    expect_error([&] { u.Update_LOS_For_Partition(); },
                 "orig_zone_index 2 is out of bounds from dimension 2");

    Road_Router& from_a = roads.emplace_back();
    from_a._origin = a;
    skims->auto_skim_routers = {&from_a};
    // late as a sampled destination fails the column check in the same way.
    skims->sampled_driving_locations = {a, late};
    expect_error([&] { u.Update_LOS_For_Partition(); },
                 "dest_zone_index 2 is out of bounds from dimension 2");

    skims->auto_skim_routers.clear();
    // With no road routers the update reaches the transit modes; the error names key 8, the key
    // LOS_Records also reports for WALK.
    skims->transit_modes = {SOV, WALK};
    expect_error([&] { u.Update_LOS_For_Partition(); }, "this mode is not considered yet in skimmer. 8");
}

class Skim_Update_Two_Workers : public Skim_Update
{
protected:
    // Two workers make the skimming object allocate two updaters.
    Skim_Update_Two_Workers() : Skim_Update(2) {}
};

TEST_F(Skim_Update_Two_Workers, EachUpdaterWritesItsOwnRows)
{
    // One sampled location per zone, so each mean is the single result: i→j takes 60 × (i + 10 j)
    // s, e.g. 1→3 takes 1860 s.
    make({1, 2, 3, 4, 5});
    std::vector<Location*> locations;
    for (std::int32_t z = 1; z <= 5; ++z)
        locations.push_back(place(z, 10 * z));
    for (Location* origin : locations)
    {
        Road_Router& router = sample(origin);
        for (Location* destination : locations)
            if (destination != origin)
                reach(router, destination,
                      60.0f * static_cast<float>(index(origin) + 10 * index(destination)), 100000);
    }
    // 42 marks cells no update has written yet.
    for (std::uint64_t i = 0; i < 5; ++i)
        for (std::uint64_t j = 0; j < 5; ++j)
            los(i, j).auto_los.auto_ttime = 42;

    updater();
    ASSERT_EQ(skims->skim_updaters.size(), 2u);
    for (std::int32_t p = 0; p < 2; ++p)
    {
        Updater& u = *skims->skim_updaters[static_cast<std::size_t>(p)];
        EXPECT_EQ(u.partition, p);
        EXPECT_FALSE(u.has_problems);
    }

    const auto expected = [](std::uint64_t i, std::uint64_t j)
    { return i == j ? 0.0f : 60.0f * static_cast<float>(i + 10 * j); };
    // Updater 1 writes only the odd rows 1 and 3; even rows keep 42 until updater 0 runs.
    skims->skim_updaters[1]->Update_LOS_For_Partition();
    for (std::uint64_t i = 0; i < 5; ++i)
        for (std::uint64_t j = 0; j < 5; ++j)
        {
            if (i % 2 == 1)
                expect_close(los(i, j).auto_los.auto_ttime, expected(i, j), "partition 1");
            else
                EXPECT_EQ(los(i, j).auto_los.auto_ttime, 42.0f) << i << " " << j;
        }
    // After updater 0 every row holds its results, the diagonal 0 from the self pairs.
    skims->skim_updaters[0]->Update_LOS_For_Partition();
    for (std::uint64_t i = 0; i < 5; ++i)
        for (std::uint64_t j = 0; j < 5; ++j)
            expect_close(los(i, j).auto_los.auto_ttime, expected(i, j), "all rows");
}

// Workers step blocks: updaters sharing one would update their rows one after the other on a single worker.
TEST_F(Skim_Update_Two_Workers, EachUpdaterHasABlockOfItsOwn)
{
    make({1, 2});
    updater();
    ASSERT_EQ(skims->skim_updaters.size(), 2u);
    // Distinct blocks let the two updaters run on different workers.
    EXPECT_NE(skims->skim_updaters[0]->block(), skims->skim_updaters[1]->block());
}
} // namespace
