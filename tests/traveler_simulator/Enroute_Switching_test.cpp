// A vehicle's en-route switching to a new route, its balancing over parallel restricted lanes and the
// remaining time estimates both use, on a corridor built in code with one routing copy per kind.
//
//         a         b         c         d          every link 10 s at free flow, every turn 10 s prevailing
//   0 -------> 1 -------> 2 -------> 3 -------> 4  (to cross its inbound link and take it); the parallel
//               \                  ^  \            road p, q costs 5 s a link in the routing copies, so
//              p \                / q  \ x         the search from a prefers it
//                 v ----- 5 -----/      v 6
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/World.h"
#include "routing/Routable_Network_Implementation.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/intersections/Turn_Movement_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traveler_simulator/Plan_Test_Support.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace
{
using namespace plan_test;
using Vehicle = Vehicle_Components::Implementations::Vehicle_Implementation;
using Movement = Network::Movement;
using Scenario = Scenario_Components::Implementations::Scenario_Implementation;
using Traffic_Simulator::flow_settings;
namespace Causes = Scenario_Components::Types;
namespace Modes = Vehicle_Components::Types;

constexpr std::uint32_t clock_second = 1000; // the simulation clock and the network's interval start
constexpr std::int32_t no_switch = -1;

// The corridor's links, turns, vehicle and plan; the routing copies are built from the links' costs once a
// case has set them.
class Corridor : public Plan_Test
{
public:
    using Plan_Test::network;
    void SetUp() override
    {
        Plan_Test::SetUp();
        flow_settings = {};
        saved_revision = velmora::World::Instance()->current_revision();
        velmora::World::Instance()->set_current_revision(velmora::Revision(clock_second, 0));
        network.interval_start = clock_second;
        for (Scenario_Components::Implementations::Thread_Counter* counter :
             {&scenario.network_cumulative_switched_decisions,
              &scenario.network_cumulative_switched_decisions_excessive_delay,
              &scenario.network_cumulative_switched_decisions_realtime_informed,
              &scenario.network_cumulative_switched_decisions_ITS_informed})
            counter->assign_zeros(2);
        network.scenario = &scenario;
        vehicle.movement_plan = plan;
        plan->vehicle = &vehicle;
    }
    void TearDown() override
    {
        for (Link* link : network.links)
            link->through_vehicle_queue.clear();
        network.scenario = nullptr;
        velmora::World::Instance()->set_current_revision(saved_revision);
        flow_settings = {};
        Plan_Test::TearDown();
    }

    Link* road(std::int32_t id, int downstream_node, float cost = 10)
    {
        Link* link = add_link(id, 0, Link_Components::Types::ARTERIAL, 100, 10, downstream_node);
        link->network = &network;
        link->free_flow_cost = cost;
        link->mode_mask = 128;
        return link;
    }
    Movement* turn(Link* from, Link* to, float prevailing = 10)
    {
        Movement* movement = network.create_turn_movement();
        movement->inbound_link = from;
        movement->outbound_link = to;
        movement->movement_rule = 1;
        movement->avg_link_turn_time = prevailing;
        from->outbound_turn_movements.push_back(movement);
        to->inbound_turn_movements.push_back(movement);
        network.turns_by_link_pair.insert_or_assign(Network::link_pair_key(from, to), movement);
        return movement;
    }
    // The plan's route, planned to enter its links 10 s apart from a departure at 0; the vehicle stands on
    // the unit at `position`, entered at 0.
    void drive(const std::vector<Link*>& route, std::int64_t position)
    {
        for (std::size_t i = 0; i < route.size(); ++i)
        {
            Unit* unit = velmora::Allocate<Unit>();
            unit->link = route[i];
            unit->estimated_link_accepting_time = 10.0f * static_cast<float>(i);
            plan->trajectory.push_back(unit);
        }
        plan->origin_link = route.front();
        plan->destination_link = route.back();
        plan->current_position = position;
    }
    // Nearly full, its queue headed by the vehicle, which has waited far beyond the switching threshold.
    void jam(Link* link)
    {
        link->storage_capacity = 1;
        link->link_num_vehicles_in_link = 1;
        link->through_vehicle_queue.push_back(&vehicle);
    }
    void build_routing_copies()
    {
        Routing_Components::Implementations::Routable_Network_Settings settings;
        settings.num_threads = 1;
        settings.enroute_switching_use_cv_info = true;
        network._construct_routable_networks(settings);
    }
    std::vector<Link*> route() const
    {
        std::vector<Link*> links;
        for (const Unit* unit : plan->trajectory)
            links.push_back(unit->link);
        return links;
    }

    Scenario scenario{std::filesystem::path{}};
    Vehicle vehicle;
    velmora::Revision saved_revision;
};

class Enroute_Corridor : public Corridor
{
public:
    void SetUp() override
    {
        Corridor::SetUp();
        a = road(1, 1);
        b = road(2, 2);
        c = road(3, 3);
        d = road(4, 4);
        p = road(5, 5, 5);
        q = road(6, 3, 5);
        x = road(7, 6);
        turn(a, b);
        turn(a, p);
        turn(b, c);
        turn(c, d);
        turn(c, x);
        turn(p, q);
        turn(q, d);
    }

    void set_turn_time(Link* from, Link* to, float seconds)
    {
        network.get_turn(from, to)->avg_link_turn_time = seconds;
    }
    void jam_next_two()
    {
        jam(a);
        jam(b);
    }

    Link *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *p = nullptr, *q = nullptr, *x = nullptr;
};

struct Switch_Case
{
    std::string name;
    // Runs before the routing copies are built, unless it builds them itself.
    std::function<void(Enroute_Corridor&)> set_up;
    std::int64_t position; // on the route a, b, c, d
    std::int32_t cause;    // of the switch taken, or no_switch
    bool stamped;          // the switch time is now afterwards: a search or a look-ahead
    std::string route;     // the links afterwards by database id, "1564" = a p q d
};

class Enroute_Switching : public Enroute_Corridor, public testing::WithParamInterface<Switch_Case>
{
};

std::string ids(const std::vector<Link*>& links)
{
    std::string text;
    for (const Link* link : links)
        text += std::to_string(link->dbid);
    return text;
}

// The route-delay ratio is the time since departure until the entry of the link after next, prevailing,
// against its planned 20 s: at the clock of 1000 s the vehicle on a is about 50 times late.
const std::vector<Switch_Case> switch_cases{
    {"LateAgainstItsRouteTakesTheFasterRoad", [](Enroute_Corridor&) {}, 0, Causes::EXCESSIVE_DELAY, true,
     "1564"},
    {"InformedTravellerLateAgainstItsRoute", [](Enroute_Corridor& t) { t.vehicle.information_type = 1; }, 0,
     Causes::REALTIME_INFORMED, true, "1564"},
    {"SingleOutboundTurnNeverSwitches",
     [](Enroute_Corridor& t)
     {
         t.a->outbound_turn_movements.pop_back();
         t.jam_next_two();
     },
     0, no_switch, false, "1234"},
    {"ConvergenceModeDisablesTheRouteDelayTest",
     [](Enroute_Corridor&) { flow_settings.convergence_mode = true; }, 0, no_switch, false, "1234"},
    // Link delay: 200 s to the entry of c against 20 s planned. Avoiding b and c, the search takes p even at
    // 100 s (115 s in all against 210 s remaining).
    {"ConvergenceModeKeepsTheLinkDelayTest",
     [](Enroute_Corridor& t)
     {
         flow_settings.convergence_mode = true;
         t.set_turn_time(t.b, t.c, 190);
         t.p->free_flow_cost = 100;
     },
     0, Causes::EXCESSIVE_DELAY, true, "1564"},
    {"ConvergenceModeKeepsTheGridlockTestAndGridlockTakesASlowerRoute",
     [](Enroute_Corridor& t)
     {
         flow_settings.convergence_mode = true;
         t.jam_next_two();
         t.p->free_flow_cost = 200;
     },
     0, Causes::GRIDLOCK, true, "1564"},
    {"GridlockNeedsBothLinksOfAPairNearlyFull",
     [](Enroute_Corridor& t)
     {
         flow_settings.convergence_mode = true;
         t.jam(t.a);
     },
     0, no_switch, false, "1234"},
    {"LinkDelayKeepsTheRouteWhenTheOtherRoadIsSlower",
     [](Enroute_Corridor& t)
     {
         flow_settings.convergence_mode = true;
         t.set_turn_time(t.b, t.c, 190);
         t.p->free_flow_cost = 300;
     },
     0, no_switch, true, "1234"},
    // The route's remaining time is 30 s prevailing; the road through b and c costs 100 s a link in the
    // copies.
    {"RouteDelayKeepsTheRouteWhenTheSearchIsNotFaster",
     [](Enroute_Corridor& t)
     {
         t.b->free_flow_cost = 100;
         t.c->free_flow_cost = 100;
         t.p->free_flow_cost = 10;
         t.q->free_flow_cost = 10;
     },
     0, no_switch, true, "1234"},
    {"RouteDelayTakesARouteOneSecondFaster",
     [](Enroute_Corridor& t)
     {
         t.b->free_flow_cost = 100;
         t.c->free_flow_cost = 100;
         t.p->free_flow_cost = 9.5f;
         t.q->free_flow_cost = 9.5f;
     },
     0, Causes::EXCESSIVE_DELAY, true, "1564"},
    {"WithinOneAssignmentIntervalOfASwitchTheRouteDelayCountsAsZero",
     [](Enroute_Corridor& t) { t.vehicle.last_switch_time = clock_second - 59; }, 0, no_switch, false,
     "1234"},
    {"OneAssignmentIntervalAfterASwitchTheRouteDelayCountsAgain",
     [](Enroute_Corridor& t) { t.vehicle.last_switch_time = clock_second - 60; }, 0, Causes::EXCESSIVE_DELAY,
     true, "1564"},
    // The switch time is a time of the day: a day that starts at 2:00 counts the interval on that clock.
    {"ADayStartingLaterCountsTheIntervalOnTheDaysClock",
     [](Enroute_Corridor& t)
     {
         flow_settings.simulation_start_time = 7200;
         t.vehicle.last_switch_time = 7200 + clock_second - 60;
     },
     0, Causes::EXCESSIVE_DELAY, true, "1564"},
    // On c, whose turns lead to d and x, the unit after next does not exist: no test fires, not even
    // gridlock.
    {"WithoutTheUnitAfterNextTheExcessiveDelayTestDoesNotFire",
     [](Enroute_Corridor& t)
     {
         t.jam_next_two();
         t.jam(t.c);
         t.jam(t.d);
     },
     2, no_switch, false, "1234"},
    // Look-ahead of an informed, connected vehicle on a link with a roadside unit: 410 s prevailing against
    // 20 s routed from b on.
    {"RoadsideUnitInformsAConnectedVehicle",
     [](Enroute_Corridor& t)
     {
         flow_settings.enroute_switching_on_excessive_delay = false;
         flow_settings.rsu_enabled_switching = true;
         t.vehicle.information_type = 1;
         t.vehicle.vehicle_characteristics.connected = true;
         t.a->has_road_side_unit = true;
         t.set_turn_time(t.b, t.c, 400);
     },
     0, Causes::RSU_INFORMED, true, "1564"},
    {"LookAheadNeedsMoreThanTheMinimumDelay",
     [](Enroute_Corridor& t)
     {
         flow_settings.enroute_switching_on_excessive_delay = false;
         t.vehicle.information_type = 1;
         t.set_turn_time(t.b, t.c, 290);
     },
     0, no_switch, true, "1234"},
    {"LookAheadWithoutRoadsideUnitSwitchesAtOnce",
     [](Enroute_Corridor& t)
     {
         flow_settings.enroute_switching_on_excessive_delay = false;
         t.vehicle.information_type = 1;
         t.vehicle.vehicle_characteristics.connected = true;
         t.a->has_road_side_unit = true;
         t.set_turn_time(t.b, t.c, 400);
     },
     0, Causes::EXCESSIVE_LOOK_AHEAD_DELAY, true, "1564"},
    // With the connected vehicles' information a connected vehicle searches their copy, where b is slow and p
    // costs 25 s, and takes its route though it is 10 s slower than the remaining 30 s.
    {"ConnectedVehicleSearchesItsCopyAndTakesItsRouteWhateverItsTime",
     [](Enroute_Corridor& t)
     {
         flow_settings.enroute_switching_use_cv_info = true;
         t.vehicle.vehicle_characteristics.connected = true;
         t.p->free_flow_cost = 300;
         t.build_routing_copies();
         auto* copy = t.network.cv_routable_networks.at(0);
         copy->_update_edge_turn_cost(static_cast<std::uint32_t>(t.b->uuid), 0, 100, 0, 0, 0, 0);
         copy->_update_edge_turn_cost(static_cast<std::uint32_t>(t.p->uuid), 0, 25, 0, 0, 0, 0);
     },
     0, Causes::EXCESSIVE_DELAY, true, "1564"},
};

void PrintTo(const Switch_Case& k, std::ostream* os)
{
    *os << k.name;
}

TEST_P(Enroute_Switching, DecidesByItsTestsAndTakesOnlyTheRoutesItsCauseAllows)
{
    const Switch_Case& k = GetParam();
    drive({a, b, c, d}, k.position);
    k.set_up(*this);
    if (network.routable_networks.empty())
        build_routing_copies();
    const std::int32_t last_switch = vehicle.last_switch_time;

    vehicle._check_enroute_switching(plan->trajectory.at(static_cast<std::size_t>(k.position))->link);

    EXPECT_EQ(ids(route()), k.route);
    const bool switched = k.cause != no_switch;
    EXPECT_EQ(plan->number_of_switches, switched ? 1 : 0);
    EXPECT_EQ(scenario.network_cumulative_switched_decisions[0], switched ? 1 : 0);
    if (switched)
    {
        EXPECT_EQ(plan->trajectory.back()->switch_cause, k.cause);
    }
    const auto day_clock = static_cast<std::int32_t>(flow_settings.simulation_start_time) + std::int32_t(clock_second);
    EXPECT_EQ(vehicle.last_switch_time, k.stamped ? day_clock : last_switch);
}

INSTANTIATE_TEST_SUITE_P(Cases, Enroute_Switching, testing::ValuesIn(switch_cases),
                         [](const testing::TestParamInfo<Switch_Case>& info) { return info.param.name; });

// A switch toward a destination location takes the location's link it reaches and estimates the rest of the
// trip from the search: arrival, routed time and the tolls of the new road.
TEST_F(Enroute_Corridor, SwitchTowardALocationTakesTheLinkReachedAndItsEstimates)
{
    drive({a, b, c, x}, 0);
    auto* location = network.create_activity_location();
    location->destination_links = {x, d};
    plan->destination_location = location;
    plan->departure_time = 100;
    plan->tolls_est = 1;
    p->link_toll = 0.01f; // 2 s of the traveller's time: the road through p stays the cheaper
    build_routing_copies();

    vehicle._enroute_switching(Causes::EXCESSIVE_DELAY, {});

    EXPECT_EQ(ids(route()), "1564");
    EXPECT_EQ(plan->destination_link, d);
    EXPECT_FLOAT_EQ(plan->estimated_arrival_time, clock_second + 20.0f);
    EXPECT_FLOAT_EQ(plan->routed_travel_time, clock_second - 100 + 20.0f);
    EXPECT_FLOAT_EQ(plan->tolls_est, 1.01f);
    EXPECT_EQ(scenario.network_cumulative_switched_decisions_excessive_delay[0], 1);
}

TEST_F(Enroute_Corridor, SwitchWithoutDestinationIsAnError)
{
    drive({a, b, c, d}, 0);
    plan->destination_link = nullptr;
    build_routing_copies();
    expect_error([&] { vehicle._enroute_switching(Causes::EXCESSIVE_DELAY, {}); },
                 "Movement plan with no destination location and no destination link");
}

// Remaining times from the vehicle's position: as routed (planned entries from the next link to the last
// one), as prevailing (turn times over the same pairs), and to the link after next, with the estimate of the
// arrival.
TEST_F(Enroute_Corridor, RemainingTimesAndTheArrivalEstimateFollowThePosition)
{
    drive({a, b, c, d}, 0);
    network.get_turn(a, b)->avg_link_turn_time = 11;
    network.get_turn(b, c)->avg_link_turn_time = 13;
    network.get_turn(c, d)->avg_link_turn_time = 17;
    plan->departure_time = 100;
    struct Case
    {
        std::int64_t position;
        float routed, prevailing, next_two, eta;
    };
    for (const Case& k :
         {Case{0, 20, 30, 24, 41}, Case{1, 10, 17, 30, 30}, Case{2, 0, 0, 17, 17}, Case{3, 0, 0, 0, 0}})
    {
        plan->current_position = k.position;
        bool gridlock = true;
        EXPECT_FLOAT_EQ(vehicle._get_remaining_travel_time_based_on_routed(), k.routed) << k.position;
        EXPECT_FLOAT_EQ(vehicle._get_remaining_travel_time_based_on_prevaling(), k.prevailing) << k.position;
        EXPECT_FLOAT_EQ(vehicle._next_link_travel_time(gridlock), k.next_two) << k.position;
        EXPECT_FALSE(gridlock);
        float remaining = 5;
        EXPECT_FLOAT_EQ(vehicle._update_eta(remaining), clock_second - 100 + 5 + k.eta) << k.position;
        EXPECT_FLOAT_EQ(remaining, 5 + k.eta);
        EXPECT_FLOAT_EQ(plan->estimated_arrival_time, clock_second + 5 + k.eta);
    }
}

// Consecutive road links without a turn between them stop the estimates with the network's lookup error.
TEST_F(Enroute_Corridor, MissingTurnStopsTheEstimates)
{
    drive({a, b, d, x}, 0);
    const std::string message = "No movement found for turning movement from link " +
                                std::to_string(b->uuid) + " to link " + std::to_string(d->uuid);
    bool gridlock = false;
    float remaining = 0;
    expect_error([&] { vehicle._next_link_travel_time(gridlock); }, message);
    expect_error([&] { vehicle._get_remaining_travel_time_based_on_prevaling(); }, message);
    expect_error([&] { vehicle._update_eta(remaining); }, message);
}

//                 b          c
//   0 --a--> 1 ------> 2 ------> 3 --d--> 4 --e--> 5 --f--> 6     b', c': managed twins of b and c beside
//              \-----> 2 ------>/                                  them (turns b -> c', b' -> c, b' -> c')
//                 b'         c'
class Balancing : public Corridor
{
public:
    void SetUp() override
    {
        Corridor::SetUp();
        flow_settings.parallel_balancing_minimum_tt_saving = 0.1f;
        flow_settings.restricted_lanes_link_id_offset = 100;
        a = road(1, 1);
        b = road(2, 2);
        c = road(3, 3);
        d = road(4, 4);
        e = road(5, 5);
        f = road(6, 6);
        b2 = road(102, 2);
        c2 = road(103, 3);
        b->restricted_lane_twins = {b2};
        b2->restricted_lane_twins = {b};
        c->restricted_lane_twins = {c2};
        c2->restricted_lane_twins = {c};
        for (auto [from, to] : std::vector<std::pair<Link*, Link*>>{
                 {a, b}, {a, b2}, {b, c}, {b, c2}, {b2, c}, {b2, c2}, {c, d}, {c2, d}, {d, e}, {e, f}})
            turn(from, to);
    }

    Link *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *e = nullptr, *f = nullptr;
    Link *b2 = nullptr, *c2 = nullptr;
};

// Times are the links' current travel times; w = 0.1 throughout.
TEST_F(Balancing, TakesTheTwinOrTheChainOfTwinsOnlyWhenFasterAndAllowed)
{
    struct Case
    {
        const char* name;
        bool on_managed; // the route runs on b', c' instead of b, c
        bool avoid_managed_to_gp;
        float b, c, b2, c2;      // seconds
        std::uint64_t twin_mask; // the mode mask of the twin of the next link
        bool twin_is_destination;
        std::string route; // by database id afterwards
    };
    const std::vector<Case> cases{
        {"twin 11 % faster", false, false, 100, 10, 89, 10, 128, false, "1 102 3 4 5 6"},
        {"twin 10 % faster", false, false, 100, 10, 90, 10, 128, false, "1 2 3 4 5 6"},
        {"twin closed to the vehicle's class", false, false, 100, 10, 50, 10, 1, false, "1 2 3 4 5 6"},
        {"managed lane kept beside a faster general lane", true, true, 50, 10, 100, 10, 128, false,
         "1 102 103 4 5 6"},
        {"managed lane left for the destination", true, true, 50, 10, 100, 10, 128, true, "1 2 3 4 5 6"},
        // General-purpose side: the chain b', c' is compared as a whole, though b' alone is not 10 % faster.
        {"chain 12.5 % faster", false, true, 100, 100, 95, 80, 128, false, "1 102 103 4 5 6"},
        {"chain 7.5 % faster", false, true, 100, 100, 95, 90, 128, false, "1 2 3 4 5 6"},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        plan->_clear_trajectory();
        drive(k.on_managed ? std::vector<Link*>{a, b2, c2, d, e, f} : std::vector<Link*>{a, b, c, d, e, f},
              0);
        flow_settings.parallel_balancing_avoid_managed_to_gp = k.avoid_managed_to_gp;
        b->link_moe_data.link_travel_time = k.b;
        c->link_moe_data.link_travel_time = k.c;
        b2->link_moe_data.link_travel_time = k.b2;
        c2->link_moe_data.link_travel_time = k.c2;
        Link* next = plan->trajectory[1]->link;
        next->restricted_lane_twins.front()->mode_mask = k.twin_mask;
        plan->destination_link = k.twin_is_destination ? next->restricted_lane_twins.front() : f;

        vehicle._balance_parallel_lanes(next);

        std::string route_ids;
        for (const Link* link : route())
            route_ids += (route_ids.empty() ? "" : " ") + std::to_string(link->dbid);
        EXPECT_EQ(route_ids, k.route);
        next->restricted_lane_twins.front()->mode_mask = 128;
    }
}

// A twin of the chain without a turn from the twin before it stops the comparison with the lookup's error.
TEST_F(Balancing, ChainWithoutTurnBetweenTwinsStops)
{
    network.turns_by_link_pair.erase(Network::link_pair_key(b2, c2));
    drive({a, b, c, d, e, f}, 0);
    flow_settings.parallel_balancing_avoid_gp_to_managed = false;
    flow_settings.parallel_balancing_avoid_managed_to_gp = true;
    expect_error([&] { vehicle._balance_parallel_lanes(b); },
                 "No movement found for turning movement from link " + std::to_string(b2->uuid) +
                     " to link " + std::to_string(c2->uuid));
}
} // namespace

namespace
{
// Moving onto a link picks one of the two: balancing when the next link has a restricted-lane twin (except on
// the last two units, where neither runs), else the en-route check, which a multimodal trip or switching turned
// off skips. The vehicle is informed and late against its route, so the check switches to a p q d whenever it
// can and, through its look-ahead, stamps the switch time whenever it runs, on the last unit too.
TEST_F(Enroute_Corridor, MovingOntoALinkBalancesOrChecksTheRouteNeverBoth)
{
    struct Case
    {
        const char* name;
        bool twinned; // the next link b has a faster restricted-lane twin
        std::vector<Link*> route;
        std::int64_t from;     // the position moved from, onto the next unit
        Modes::Vehicle_Type_Keys mode;
        bool switching_on;
        std::string after;
        bool switched;
        bool stamped;
    };
    Link* b2 = road(102, 2);
    turn(a, b2);
    turn(b2, c);
    flow_settings.parallel_balancing_minimum_tt_saving = 0.1f;
    flow_settings.restricted_lanes_link_id_offset = 100;
    b->link_moe_data.link_travel_time = 100;
    b2->link_moe_data.link_travel_time = 50;
    // A vehicle moved onto its last unit arrives there.
    for (auto* counter : {&scenario.network_cumulative_arrived_vehicles, &scenario.network_in_network_vehicles,
                          &scenario.network_vht_vehicles})
        counter->assign_zeros(2);
    build_routing_copies();
    const std::vector<Case> cases{
        {"no twin: the en-route check", false, {a, b, c, d}, -1, Modes::SOV, true, "1564", true, true},
        {"a twin: balancing only", true, {a, b, c, d}, -1, Modes::SOV, true, "11023" "4", false, false},
        {"a twin on the last two units: neither", true, {a, b}, -1, Modes::SOV, true, "12", false, false},
        {"the last unit, no next one: the check, which cannot switch", false, {b, c}, 0, Modes::SOV, true, "23",
         false, true},
        {"a multimodal trip: no check", false, {a, b, c, d}, -1, Modes::BUS, true, "1234", false, false},
        {"switching turned off: no check", false, {a, b, c, d}, -1, Modes::SOV, false, "1234", false, false},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        b->restricted_lane_twins.clear();
        b2->restricted_lane_twins.clear();
        if (k.twinned)
        {
            b->restricted_lane_twins = {b2};
            b2->restricted_lane_twins = {b};
        }
        flow_settings.enroute_switching_enabled = k.switching_on;
        plan->_clear_trajectory();
        plan->number_of_switches = 0;
        plan->mode = k.mode;
        vehicle.information_type = 1;
        vehicle.last_switch_time = 0;
        scenario.network_cumulative_switched_decisions.assign_zeros(2);
        drive(k.route, k.from);
        Link* onto = k.route.at(static_cast<std::size_t>(k.from + 1));
        vehicle._move_to_link(onto);
        EXPECT_EQ(plan->current_position, k.from + 1);
        EXPECT_EQ(ids(route()), k.after);
        EXPECT_EQ(scenario.network_cumulative_switched_decisions[0], k.switched ? 1 : 0);
        EXPECT_EQ(vehicle.last_switch_time, k.stamped ? static_cast<std::int32_t>(clock_second) : 0);
        onto->through_vehicle_queue.clear();
        onto->turning_vehicle_queue.clear();
        onto->entered_vehicles.clear();
    }
}
} // namespace
