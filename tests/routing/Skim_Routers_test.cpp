// The skim routers' schedule and results, and the skim tree's relaxation on a small transit line.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "multimodal_search_fixtures.h"
#include "routing/Multimodal_Neighbors.h"
#include "road_graph_fixtures.h"
#include "routing/Skim_Routing_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"

namespace
{
using namespace Routing_Components::Implementations;
using velmora::multimodal_attributes;
using velmora::Routing_Data;
using velmora::test::Transit_Line;
namespace Modes = Vehicle_Components::Types;

// Checks the skim run schedule. `ends` are interval ends in minutes: ×60 gives the seconds the
// bounds use, so 360 → 21600. A road run is drawn in the interval after `current`, and the draw
// depends on the origin and the seed. A multimodal run sits at the interval's midpoint. Every run
// falls on a whole minute.
TEST(Skim_Schedule, NextRunTimes)
{
    const std::vector<float> ends = {360.0f, 720.4f, 1440.0f};
    // One day in seconds. The last interval, 1440 min = 86400 s, ends exactly here, so its run can
    // only be 86400.
    const float end_of_run = 86400.0f;
    struct Case
    {
        const char* name;
        std::int32_t current;
        bool road;
        float low, high; // the run falls in [low, high]
    };
    // Multimodal midpoints: (21600 + 43200) / 2 = 32400. For the next interval, 720.4 min = 43224
    // s, and (43224 + 86400) / 2 = 64812, which the minute rounding brings down to 64800.
    const Case cases[] = {
        {"road, first interval", 0, true, 21600.0f, 43200.0f},
        {"road, rounded interval end", 1, true, 43200.0f, 86400.0f},
        {"road, last interval: between its end and the end of the run", 2, true, 86400.0f, 86400.0f},
        {"multimodal: the middle", 0, false, 32400.0f, 32400.0f},
        {"multimodal: the middle, rounded down", 1, false, 64800.0f, 64800.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Three origins per case. The multimodal bounds are a single value, so the origin must not
        // move those runs.
        for (std::int32_t origin : {1, 7, 12345})
        {
            // The arguments after `origin` are the seed 42 and a 60 s granularity, which the
            // whole-minute check below uses.
            const float t = next_skim_run_time(ends, c.current, end_of_run, c.road, origin, 42, 60.0f);
            EXPECT_GE(t, c.low);
            EXPECT_LE(t, c.high);
            EXPECT_EQ(t, std::floor(t / 60.0f) * 60.0f) << "a whole minute";
            // A second call with the same inputs must give the same time, so the draw is
            // repeatable rather than consumed.
            EXPECT_EQ(t, next_skim_run_time(ends, c.current, end_of_run, c.road, origin, 42, 60.0f));
        }
    }
    // A road run time depends on the origin and the seed.
    std::vector<float> times;
    for (std::int32_t origin = 1; origin <= 20; ++origin)
        times.push_back(next_skim_run_time(ends, 0, end_of_run, true, origin, 42, 60.0f));
    // Not all 20 origins may land on the same time as origin 1.
    EXPECT_NE(std::count(times.begin(), times.end(), times.front()), 20);

    // Over many origins the road runs spread over the last 95 % of the interval [21600, 43200]: none before
    // 5 % of it (22680), the earliest within ten minutes of that floor, the latest a minute from its end.
    float earliest = FLT_MAX, latest = 0.0f;
    for (std::int32_t origin = 1; origin <= 2000; ++origin)
    {
        const float t = next_skim_run_time(ends, 0, end_of_run, true, origin, 42, 60.0f);
        earliest = std::min(earliest, t);
        latest = std::max(latest, t);
    }
    EXPECT_GE(earliest, 22680.0f);
    EXPECT_LE(earliest, 23280.0f);
    EXPECT_GE(latest, 43140.0f);
}

// Road trees on 1 -> 2 -> 4 (a one-way dead end) with 3 -> 1 upstream, asked for 2 and 4 only: a link the
// tree reaches but was not asked for, and a link the latest run did not reach, read as unreachable. A
// multimodal router that has not run reports nothing.
TEST(Skim_Results, UnreportedDestinationsAreUnreachable)
{
    traffic_test::Test_World world;
    // Each link is {id, travel time s, length m}, and each pair is an edge between link ids. The
    // road tree test below gets 15 s to link 2 as 10 + 5.
    auto routable = velmora::test::make_static_network(
        {{1, 10.0f, 100.0f}, {2, 5.0f, 50.0f}, {3, 7.0f, 70.0f}, {4, 3.0f, 30.0f}}, {{1, 2}, {2, 4}, {3, 1}});
    using Network = Network_Components::Implementations::Network_Implementation;
    Network network;
    // Every slot points at the same routable graph, so whichever thread runs the tree sees this
    // network.
    network.routable_networks.assign(256, routable.get()); // one per thread
    // A static context, cleared at the end of the test so no later test reads this local network.
    Skim_Routing_Context::network = &network;
    Activity_Location_Components::Implementations::Activity_Location_Implementation from_3, from_4;
    // The origin links get the uuids 3 and 4, the ids of graph links in the routable network.
    for (auto [location, id] : {std::pair{&from_3, 3}, std::pair{&from_4, 4}})
    {
        Network::Link* link = network.create_link();
        link->uuid = id;
        location->origin_links = {link};
    }
    Skim_Routing_Implementation router;
    router._destination_links = {2, 4};

    router._origin = &from_3;
    // From 3 the tree follows 3 → 1 → 2 → 4 and reaches every link. Link 1 is reached but is not
    // among `_destination_links`, so it must still read FLT_MAX and unreached.
    router._Compute_Tree();
    EXPECT_TRUE(router.road_skim(2).reached());
    EXPECT_TRUE(router.road_skim(4).reached());
    EXPECT_LT(router.road_skim(4).travel_time, FLT_MAX);
    EXPECT_FALSE(router.road_skim(1).reached()) << "reached, not asked for";
    EXPECT_EQ(router.road_skim(1).travel_time, FLT_MAX);

    // From the dead end nothing is reached: the first run's 2 is gone.
    router._origin = &from_4;
    // The second run starts at the dead end 4 and reaches nothing. Link 2, reached by the first
    // run, must not keep that run's result.
    router._Compute_Tree();
    EXPECT_FALSE(router.road_skim(2).reached());
    EXPECT_EQ(router.road_skim(2).travel_time, FLT_MAX);

    // A multimodal router that has never computed a tree reports FLT_MAX for any destination.
    Multimodal_Skim_Routing_Implementation transit;
    EXPECT_EQ(transit._Get_Transit_IVTT_To_Destination(2), FLT_MAX);

    // Teardown order: drop the static pointer first, then the graph, then the graph ids, so the
    // next test builds from a clean state.
    Skim_Routing_Context::network = nullptr;
    routable.reset();
    velmora::test::Routable_Network_Implementation::_clear_graph_ids();
}

// Relaxes the neighbours of W1 (at time 0, no boarding yet) with the skim tree's moves.
class Skim_Relaxation : public testing::Test
{
protected:
    Routing_Data& relax_from_w1(Modes::Vehicle_Type_Keys mode)
    {
        line.build();
        return relax_from(line.w1, mode, [](multimodal_attributes&) {});
    }
    // Relaxes the neighbours of `from` (built already), labelled at cost and time 0 and then by `prepare`.
    Routing_Data& relax_from(Transit_Line::Link* from, Modes::Vehicle_Type_Keys mode,
                             const std::function<void(multimodal_attributes&)>& prepare)
    {
        // `data` is reset on every call, because the case loops relax several times on one
        // fixture.
        data = Routing_Data{};
        data._mode = mode;
        data._start_time = 0;
        // The value of time turns fares into seconds: $2.5 at $18/h is 2.5 / 18 × 3600 = 500 s in
        // the zone fare test.
        data._value_of_time = 18.0f;
        data._direct_time_estimate = FLT_MAX;
        data.waitWeight = 1.0f;
        data.ivtWeight = 1.0f;
        // Read from the line's parameters at call time, so a test that changes `_capacityBeta`
        // beforehand, as RoomIsTwiceTheSeats does, takes effect.
        data.capacityBeta = line.parameters()._capacityBeta;
        data.capacityAlpha = 1.0f;
        data.transitWaitCountThreshold = 5.0f;
        data.maxWalkTime = FLT_MAX;
        data.walkWeight = 1.0f;
        // The origin is labelled at zero cost and time and its transit label is cleared. `prepare`
        // runs after this, so a case can put the traveller mid-ride or mid-walk.
        multimodal_attributes& w1 = line.edge(from);
        w1._cost_from_origin = 0.0f;
        w1._time_from_origin = 0.0f;
        velmora::clear_transit_label(w1);
        prepare(w1);
        velmora::touch(w1, data);
        // Each connection group of the origin is relaxed with the skim tree's move rules, at time
        // 0.
        velmora::for_each_connection_group(w1, [&](velmora::Multimodal_Connection_Group& group) {
            velmora::Visit_Multimodal_Neighbors_Skim(group, agent, w1, data, line.context, 0.0f);
        });
        return data;
    }
    Transit_Line line;
    velmora::Multimodal_Skim_Tree_Agent_Implementation agent;
    Routing_Data data;
};

// Every case expects a 300 s first wait, which is how each rule lands. First trip: 600 / 2. Middle
// trip: (1800 − 600) / 4. Last trip: (1800 − 1200) / 2. A load of 80 fills the bus, so a full trip
// is passed over for the next one.
TEST_F(Skim_Relaxation, FirstWaitFromTheHeadway)
{
    struct Case
    {
        const char* name;
        std::vector<float> loads; // of the trips at 600, 1200 and 1800 s; 80 fills a 40-seat bus
        std::int32_t taken;       // index of the trip boarded
    };
    const Case cases[] = {
        {"first trip: half its wait", {0, 0, 0}, 1},
        {"middle trip: a quarter of the gap between its neighbours", {80, 0, 0}, 2},
        {"last trip: half the gap to the one before", {80, 80, 0}, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The trips are cleared on both the line and its pattern, so each case holds only its own
        // three trips.
        line.trips.clear();
        line.patterns[0].trips.clear();
        line.add_trip(0, 600, 900, c.loads[0]);
        line.add_trip(0, 1200, 1500, c.loads[1]);
        line.add_trip(0, 1800, 2100, c.loads[2]);
        velmora::Search_State_Guard guard(relax_from_w1(Modes::BUS));
        const multimodal_attributes& t1 = line.edge(line.t1);
        ASSERT_NE(t1._transit_trip, nullptr);
        EXPECT_EQ(t1._transit_trip->index, c.taken);
        EXPECT_EQ(t1._bus_wait_time, 300.0f);
        EXPECT_EQ(t1._estimated_cost_origin_destination, t1._cost_from_origin) << "no heuristic";
    }
}

// The trip is added with 30 after its load. The room is twice that, 60. A load of 60 is refused,
// 55 boards with a crowding penalty, and 40 boards without one.
TEST_F(Skim_Relaxation, RoomIsTwiceTheSeats)
{
    struct Case
    {
        float load;
        bool boarded, crowded;
    };
    for (const Case& c : {Case{55.0f, true, true}, Case{60.0f, false, false}, Case{40.0f, true, false}})
    {
        SCOPED_TRACE(c.load);
        line.trips.clear();
        line.patterns[0].trips.clear();
        line.add_trip(0, 600, 900, c.load, 30, 0);
        // Set before `relax_from_w1`, which copies it into `data`.
        line.parameters()._capacityBeta = 0.8f;
        velmora::Search_State_Guard guard(relax_from_w1(Modes::BUS));
        const multimodal_attributes& t1 = line.edge(line.t1);
        EXPECT_EQ(t1._transit_trip != nullptr, c.boarded);
        if (c.boarded)
        {
            EXPECT_EQ(t1._capacity_penalty > 0.0f, c.crowded);
        }
    }
}

// Starts on T1 already riding a trip boarded in fare zone 0, with the current zone 1. The 0 → 1
// fare of $2.5 is charged on the walk W2 that follows the ride, not on T1.
TEST_F(Skim_Relaxation, ZoneFareOfTheRideGoesOnTheWalkAfterIt)
{
    line.agency.zone_based = true;
    line.agency.zone_fares = matrix<units::currency::dollar_t>(2, 2);
    line.agency.zone_fares(0, 1) = units::currency::dollar_t(2.5);
    // The trip leaves at 0 and arrives at 300.
    auto& trip = line.add_trip(0, 0, 300);
    line.build();
    velmora::Search_State_Guard guard(relax_from(line.t1, Modes::BUS, [&](multimodal_attributes& t1) {
        t1._transit_trip = &trip;
        t1._stop_sequence = 0;
        t1._fare_zone = 1;
        t1._wait_count = 1;
        t1._agency_boarding_zone->at(0) = 0;
    }));
    const multimodal_attributes& w2 = line.edge(line.w2);
    EXPECT_FLOAT_EQ(w2._money_from_origin, 2.5f);
    // 72 s walked + 2.5 / 18 x 3600 s
    EXPECT_FLOAT_EQ(w2._cost_from_origin, 72.0f + 500.0f);
}

// Walking off a bus onto road link R2 with ride-and-unpark. Driving starts only if R2 has parking
// and the ride so far is long enough. Across these cases, 120 s is too short and 200 s suffices.
TEST_F(Skim_Relaxation, RideAndUnparkDrivesOnlyAfterALongEnoughRide)
{
    // A road link R2 leaving W1's end.
    Transit_Line::Link* r2 = line.network.create_link();
    r2->dbid = 6;
    r2->link_type = Link_Components::Types::ARTERIAL;
    r2->length = 150.0f;
    r2->free_flow_travel_time = 10.0f;
    r2->free_flow_cost = 10.0f;
    // R2 starts at W1's downstream node, and the turn movement below is its only connection to W1.
    r2->upstream_intersection = line.nodes[1];
    r2->downstream_intersection = line.nodes[5];
    line.network._add_link(r2);
    auto* movement = line.network.create_turn_movement();
    movement->uuid = 26;
    movement->inbound_link = line.w1;
    movement->outbound_link = r2;
    line.w1->all_outbound_turn_movements.push_back(movement);
    struct Case
    {
        float bus_ivt; // s ridden before W1
        bool parking;  // on R2
        bool driven;
    };
    for (const Case& c : {Case{120.0f, true, false}, Case{200.0f, true, true}, Case{200.0f, false, false}})
    {
        SCOPED_TRACE(testing::Message() << c.bus_ivt << " s, parking " << c.parking);
        // Set before `line.build()`, which each case reruns.
        r2->_park_and_ride_access.store(c.parking ? 1 : 0);
        line.build();
        velmora::Search_State_Guard guard(relax_from(line.w1, Modes::RIDE_AND_UNPARK,
                                                     [&](multimodal_attributes& w1) { w1._bus_ivt = c.bus_ivt; }));
        const multimodal_attributes& road = line.edge(r2);
        // A road label under UNREACHED_COST means R2 was driven.
        EXPECT_EQ(road._cost_from_origin < velmora::UNREACHED_COST, c.driven);
        if (c.driven)
        {
            EXPECT_GT(road._car_time, 0.0f);
            // The bus time already ridden carries over onto the car label.
            EXPECT_EQ(road._bus_ivt, c.bus_ivt);
        }
    }
}

// Hours are rounded to the nearest whole hour, and 24 falls back to hour 23. So 84600 s = 23.5 h
// rounds to 24 and reads hour 23's 230 s, while 80000 s ≈ 22.2 h reads 220 s. Only the `waits[0]`
// series shows in these results, since `waits[1]` holds 5 s everywhere.
TEST(Skim_Ride_Hailing_Wait, LastHalfHourUsesHour23)
{
    velmora::Multimodal_Search_Context::Wait_Series waits;
    velmora::Multimodal_Search_Context context;
    // With feedback on, the waits come from `tnc_wait_series`.
    context.tnc_feedback = true;
    context.tnc_wait_series = &waits;
    for (auto& series : waits)
        series.assign(1, std::vector<float>(24, 0.0f));
    for (int hour = 0; hour < 24; ++hour)
    {
        waits[0][0][hour] = 10.0f * static_cast<float>(hour);
        waits[1][0][hour] = 5.0f;
    }
    EXPECT_EQ(velmora::tnc_wait_time(context, 0, 84600.0f), 230.0f); // 23.5 h rounds to 24
    EXPECT_EQ(velmora::tnc_wait_time(context, 0, 86399.0f), 230.0f);
    EXPECT_EQ(velmora::tnc_wait_time(context, 0, 82799.0f), 230.0f); // 22.9997 h rounds to 23
    EXPECT_EQ(velmora::tnc_wait_time(context, 0, 80000.0f), 220.0f);
    // A link in no zone has no wait: no ride-hailing leg starts there.
    EXPECT_EQ(velmora::tnc_wait_time(context, -1, 80000.0f), std::nullopt);
}

// The road skim tree on 1 -> 2 -> 4 (a one-way dead end) with 3 -> 1 upstream of the origin.
TEST(Road_Skim_Tree, UnreachableAndUnknownDestinationsAreNotReported)
{
    traffic_test::Test_World world;
    // Link 2 also carries a toll of 2, which reaches 4 through 2. From origin 1 the times include
    // the origin link: 10 + 5 = 15 to link 2 and 15 + 3 = 18 to link 4.
    auto routable = velmora::test::make_static_network(
        {{1, 10.0f, 100.0f}, {2, 5.0f, 50.0f, 0, 0, 128, 2.0f}, {3, 7.0f, 70.0f}, {4, 3.0f, 30.0f}},
        {{1, 2}, {2, 4}, {3, 1}});
    using Network = Network_Components::Implementations::Network_Implementation;
    Network network;
    network.routable_networks.assign(256, routable.get()); // one per thread
    std::vector<Network::Link*> links;
    for (int id : {1, 3})
    {
        Network::Link* link = network.create_link();
        link->uuid = id;
        links.push_back(link);
    }
    Skim_Routing_Context::network = &network;
    Activity_Location_Components::Implementations::Activity_Location_Implementation from_3, from_1;
    from_3.origin_links = {links[1]};
    from_1.origin_links = {links[0]};
    // `earlier` starts at 3 and reaches all four links on the same graph copy. The second pass
    // runs it first, so `router` must not take 3 as reached from that earlier run's labels.
    Skim_Routing_Implementation earlier, router;
    earlier._origin = &from_3;
    earlier._destination_links = {1, 2, 3, 4};
    router._origin = &from_1;
    router._destination_links = {2, 3, 4, 99};
    // Once on a fresh copy, then on the copy the earlier tree (which reached 3) used.
    for (bool reused : {false, true})
    {
        SCOPED_TRACE(reused ? "reused copy" : "fresh copy");
        if (reused)
            earlier._Compute_Tree();
        router._Compute_Tree();
        EXPECT_EQ(router.road_skim(2).travel_time, 15.0f);
        EXPECT_EQ(router.road_skim(4).travel_time, 18.0f);
        EXPECT_TRUE(router.road_skim(4).reached());
        EXPECT_EQ(router.road_skim(4).toll, 2.0f);
        EXPECT_FALSE(router.road_skim(3).reached());
        EXPECT_EQ(router.road_skim(3).travel_time, FLT_MAX);
        EXPECT_EQ(router.position_of(3), std::nullopt);
        // Id 99 is asked for but is no link of the graph, so it has no position.
        EXPECT_EQ(router.position_of(99), std::nullopt) << "not in the road graph";
        // Each indexed destination has exactly one travel time.
        EXPECT_EQ(router._travel_times.size(), router._destination_index.size());
    }
    Skim_Routing_Context::network = nullptr;
    routable.reset();
    velmora::test::Routable_Network_Implementation::_clear_graph_ids();
}
} // namespace
