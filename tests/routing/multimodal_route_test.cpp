// The router agent's multimodal routes: between activity locations and between links, the mode correction of a
// found path, and the skim time of a run whose network has no skims. Each test runs in its own process.
#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/log_capture.h"
#include "multimodal_search_fixtures.h"
#include "routing/Routing_Implementation.h"
#include "routing/router_test_support.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "tnc_operator/TNC_Operator_Chooser_Implementation.h"
#include "tnc_operator/TNC_Operator_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"

namespace
{
using namespace Vehicle_Components::Types;
using velmora::test::Transit_Line;
using Link = Transit_Line::Link;
using Plan = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;
using Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;
using Scenario = Scenario_Components::Implementations::Scenario_Implementation;
using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;

struct Line_Master
{
    using movement_plan_type = Plan;
    using activity_location_type = Location;
    using link_type = Link;
    static inline Transit_Line::Network* network = nullptr;
    static inline Scenario* scenario = nullptr;
};
using Router = Routing_Components::Implementations::Routing_Implementation<Line_Master>;

const bool registered = [] {
    velmora::Register_Component<Router>();
    velmora::Register_Component<Movement_Plan_Components::Implementations::Multimodal_Trajectory_Unit_Implementation>();
    return true;
}();

std::size_t warnings_with(const Log_Capture& log, const std::string& text)
{
    std::size_t count = 0;
    for (const auto& event : log.events())
        count += event.priority == 400 && event.message.find(text) != std::string::npos;
    return count;
}

// The transit line of the search tests with T1 a rail link, two further walk links
//
//   W3 (6: 1 -> 3, 400 m, 288 s): walking on past the rail stop;   W0 (7: 0 -> 4): a dead end beside W1,
//
// a scenario with multimodal routing and a router over one plan. The origin location leaves by the road link R
// or on foot by W1; the destination location is reached on foot by W2 or W3.
struct Line_Router
{
    Line_Router() : line(Link_Components::Types::RAIL)
    {
        w3 = add_walk(6, 1, 3, 400.0f);
        w0 = add_walk(7, 0, 4, 100.0f);
        line.nodes[0]->all_outbound_links.push_back(line.w1);
        connect(line.w1, w3);
        scenario = std::make_unique<Scenario>("");
        scenario->fuel_price = 3.0f;
        scenario->fuel_efficiency = 25.0f;
        scenario->multimodal_routing = true;
        scenario->starting_time_hh_mm = 3600.0f;
        Line_Master::network = &line.network;
        Line_Master::scenario = scenario.get();
        home.origin_links = {line.road};
        home.origin_walk_links = {line.w1};
        home.origin_walk_distances = {100.0f};
        work.destination_walk_links = {line.w2, w3};
        work.destination_walk_distances = {100.0f, 400.0f};
    }
    ~Line_Router()
    {
        if (plan != nullptr)
            Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
        Line_Master::network = nullptr;
        Line_Master::scenario = nullptr;
    }
    Line_Router(const Line_Router&) = delete;
    Line_Router& operator=(const Line_Router&) = delete;

    // The graph, once the trips are added; then a plan of `mode` from home to work departing at 0 s.
    void build_plan(Mode mode)
    {
        line.build();
        line.network.routable_networks.assign(1, line.routable.get());
        plan = velmora::Allocate<Plan>();
        plan->set_mode(mode);
        plan->origin_location = &home;
        plan->destination_location = &work;
        plan->origin_link = line.road;
        router = velmora::Allocate<Router>();
        router->movement_plan = plan;
        router->use_first_routable_network = true;
    }

    // A rail trip on T1 leaving at 72 s, when W1 is walked, and arriving 300 s later.
    void add_rail_trip() { line.add_trip(0, 72, 372); }

    // The dbids of the plan's trajectory links.
    std::vector<int> route() const
    {
        std::vector<int> ids;
        for (const auto* unit : plan->trajectory)
            ids.push_back(unit->link->dbid);
        return ids;
    }

    Transit_Line line;
    Link* w3 = nullptr;
    Link* w0 = nullptr;
    std::unique_ptr<Scenario> scenario;
    Location home;
    Location work;
    Plan* plan = nullptr;
    Router* router = nullptr;

private:
    Link* add_walk(int id, std::size_t from, std::size_t to, float length)
    {
        Link* link = line.network.create_link();
        link->dbid = id;
        link->link_type = Link_Components::Types::WALK;
        link->length = length;
        link->free_flow_travel_time = 0.72f * length;
        link->free_flow_cost = 0.72f * length;
        link->upstream_intersection = line.nodes[from];
        link->downstream_intersection = line.nodes[to];
        line.nodes[from]->all_outbound_links.push_back(link);
        line.nodes[to]->all_inbound_links.push_back(link);
        line.network._add_link(link);
        return link;
    }
    void connect(Link* from, Link* to)
    {
        auto* movement = line.network.create_turn_movement();
        movement->uuid = from->dbid * 10 + to->dbid;
        movement->inbound_link = from;
        movement->outbound_link = to;
        from->all_outbound_turn_movements.push_back(movement);
    }
};

// Walking W1 and W3 takes 360 s; the rail trip reaches W2 in 372 s and weighs less (walk weight 3, rail 0.8).
// Without a route the plan is unrouted with its mode's failure code.
TEST(MultimodalRoute, TripsBetweenLocations)
{
    using Check = std::function<void(const Line_Router&)>;
    struct Case
    {
        const char* name;
        Mode mode;
        std::function<void(Line_Router&)> before_build;
        std::function<void(Line_Router&)> before_route;
        Mode expected_mode;
        std::vector<int> expected_route; // empty: the trip fails
        Check check;
    };
    const auto nothing = [](Line_Router&) {};
    const auto rail_trip = [](Line_Router& t) { t.add_rail_trip(); };
    const auto times = [](float routed, float arrival) {
        return [routed, arrival](const Line_Router& t) {
            EXPECT_EQ(t.plan->routed_travel_time, routed);
            EXPECT_EQ(t.plan->estimated_travel_time, routed);
            EXPECT_EQ(t.plan->arrival_time, arrival);
        };
    };
    const std::vector<Case> cases{
        {"a BUS trip riding rail only becomes RAIL, tolls -1.0 beside a fare of 1.0", BUS,
         [](Line_Router& t) {
             t.add_rail_trip();
             t.line.set_fares({1.0f}, {0.0f});
         },
         nothing, RAIL, {2, 3, 4},
         [](const Line_Router& t) {
             EXPECT_EQ(t.plan->routed_travel_time, 372.0f);
             EXPECT_EQ(t.plan->arrival_time, 372.0f + 3600.0f);
             EXPECT_EQ(t.plan->tolls_est, -1.0f);
             EXPECT_EQ(t.plan->monetary_cost, 1.0f);
             EXPECT_EQ(t.plan->rail_ivt_time, 300.0f);
             EXPECT_EQ(t.plan->origin_link, t.line.w1);
             EXPECT_EQ(t.plan->destination_link, t.line.w2);
         }},
        {"a BUS trip without transit becomes WALK", BUS, nothing, nothing, WALK, {2, 6},
         [](const Line_Router& t) {
             EXPECT_EQ(t.plan->routed_travel_time, 72.0f);
             EXPECT_EQ(t.plan->walk_time, 72.0f);
             EXPECT_EQ(t.plan->destination_link, t.w3);
         }},
        {"a RAIL trip without transit becomes WALK", RAIL, nothing, nothing, WALK, {2, 6}, nullptr},
        {"a WALK trip walks past the rail line", WALK, rail_trip, nothing, WALK, {2, 6}, nullptr},
        {"PARK_AND_RIDE driving to the walk without transit fails", PARK_AND_RIDE,
         [](Line_Router& t) {
             t.line.road->free_flow_cost = 181.0f;
             t.work.destination_walk_links = {t.line.w1};
             t.work.destination_walk_distances = {100.0f};
         },
         nothing, FAIL_ROUTE_DRIVE_TO_TRANSIT, {}, times(0.0f, 0.0f)},
        {"WALK from a location without walk links fails, though its road link leads on", WALK, rail_trip,
         [](Line_Router& t) {
             t.home.origin_walk_links.clear();
             t.home.origin_walk_distances.clear();
         },
         FAIL_ROUTE_ACTIVE, {}, times(0.0f, 0.0f)},
        {"BUS to an unreachable walk link fails", BUS, rail_trip,
         [](Line_Router& t) {
             t.work.destination_walk_links = {t.w0};
             t.work.destination_walk_distances = {100.0f};
         },
         FAIL_ROUTE_WALK_AND_TRANSIT, {}, times(0.0f, 0.0f)},
        {"RIDE_AND_UNPARK without a parked-car link fails at once", RIDE_AND_UNPARK, rail_trip,
         [](Line_Router& t) {
             t.plan->routed_travel_time = 5.0f;
             t.plan->estimated_travel_time = 5.0f;
             t.plan->arrival_time = 9.0f;
         },
         FAIL_UNPARK, {}, times(5.0f, 9.0f)},
        {"RIDE_AND_UNPARK rides rail to its parked car and becomes RAIL_AND_UNPARK", RIDE_AND_UNPARK, rail_trip,
         [](Line_Router& t) { t.plan->unpark_link = t.line.w2; }, RAIL_AND_UNPARK, {2, 3, 4},
         [](const Line_Router& t) { EXPECT_EQ(t.plan->destination_link, t.line.w2); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Line_Router t;
        c.before_build(t);
        t.build_plan(c.mode);
        c.before_route(t);
        t.router->_Compute_Route();
        EXPECT_EQ(t.plan->mode, c.expected_mode);
        EXPECT_EQ(t.plan->routed, !c.expected_route.empty());
        EXPECT_EQ(t.route(), c.expected_route);
        if (c.check)
            c.check(t);
        t.line.expect_clean();
    }
}

// Ride-hailing to transit between home (zone index 0, where every node lies) and work (zone index 1): with an
// operator of first/last-mile service serving both zones the trip starts with a ride on R and counts one
// access and one egress request, served when the trip stays a ride to transit; elsewhere the road is closed to
// the ride and nothing is counted. Home is left by road only.
TEST(MultimodalRoute, RideHailingAccessAndEgressCounts)
{
    using Operator = Network_Components::Implementations::Network_Implementation::TNC_Operator;
    using Statistics = TNC_Operator_Components::Implementations::TNC_Zone_Statistics;
    struct Case
    {
        const char* name;
        bool use_tnc_system;
        std::vector<std::size_t> served;
        bool fmlm;
        bool reachable;
        Mode expected_mode;
        int ride_legs;
        int attempts;  // at home's zone and at work's zone
        int successes; // likewise
    };
    const Case cases[] = {
        {"a served trip rides to the rail and is counted as served", true, {0, 1}, true, true, TNC_AND_RIDE, 1, 1,
         1},
        {"an unreachable destination fails and is counted as not served", true, {0, 1}, true, false,
         FAIL_ROUTE_TNC_AND_TRANSIT, 0, 1, 0},
        {"an operator without first/last-mile service: no ride, no count", true, {0, 1}, false, true,
         FAIL_ROUTE_TNC_AND_TRANSIT, 0, 0, 0},
        {"home's zone unserved: no ride, no count", true, {1}, true, true, FAIL_ROUTE_TNC_AND_TRANSIT, 0, 0, 0},
        {"work's zone unserved: a ride from home's zone, no count", true, {0}, true, true, TNC_AND_RIDE, 1, 0, 0},
        {"ride-hailing off: no ride, no count", false, {0, 1}, true, true, FAIL_ROUTE_TNC_AND_TRANSIT, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Line_Router t;
        // The ride and its wait take longer than the walk to the first trip: a later trip is taken. The ride
        // on R is short, and the straight-line estimate of the trip too.
        t.add_rail_trip();
        t.line.add_trip(0, 900, 1200);
        Transit_Line::parameters()._fmlmMinDriveTimeSeconds = 5.0f;
        Transit_Line::parameters()._fmlmProportion = 1000.0f;
        auto& network = t.line.network;
        network.scenario = t.scenario.get();
        t.scenario->use_tnc_system = c.use_tnc_system;
        for (std::int32_t i = 0; i < 2; ++i)
        {
            t.line.add_zone(1);
            auto* zone = network.zones_by_index.back();
            zone->internal_id = i;
            zone->uuid = 101 + i;
            network.zones.insert_or_assign(zone->uuid, zone);
        }
        // An operator made here, as nothing reads operator files, entered as any operator is.
        Operator op;
        op._service_area.resize(2);
        for (std::size_t zone : c.served)
            op._service_area.set(zone);
        op._fmlm_flag = c.fmlm;
        network._add_tnc_operator(&op);
        ASSERT_NE(network.tnc_zone_statistics, nullptr);
        const Statistics& statistics = *network.tnc_zone_statistics;
        const auto thread = static_cast<std::size_t>(velmora::__thread_id);
        for (auto* node : t.line.nodes)
            node->zone = 101;
        for (Link* link : {t.line.road, t.line.w1, t.line.t1, t.line.w2, t.line.t2, t.w3, t.w0})
            link->zone_index = 0;
        t.home.zone = network.zones_by_index[0];
        t.work.zone = network.zones_by_index[1];
        t.home.origin_walk_links.clear();
        t.home.origin_walk_distances.clear();
        if (!c.reachable)
        {
            t.work.destination_walk_links = {t.w0};
            t.work.destination_walk_distances = {100.0f};
        }
        t.build_plan(TNC_AND_RIDE);
        t.router->_Compute_Route();

        EXPECT_EQ(t.plan->mode, c.expected_mode);
        EXPECT_EQ(t.plan->tnc_leg_count, c.ride_legs);
        if (c.ride_legs > 0)
        {
            ASSERT_FALSE(t.route().empty());
            EXPECT_EQ(t.route().front(), t.line.road->dbid);
        }
        EXPECT_EQ(statistics._access_attempts[0][thread], c.attempts);
        EXPECT_EQ(statistics._egress_attempts[1][thread], c.attempts);
        EXPECT_EQ(statistics._access_successes[0][thread], c.successes);
        EXPECT_EQ(statistics._egress_successes[1][thread], c.successes);
        // Nothing is counted for the other zone or another thread.
        int elsewhere = statistics._access_attempts[1][thread] + statistics._egress_attempts[0][thread];
        for (std::size_t other = 0; other < statistics._access_attempts[0].size(); ++other)
            if (other != thread)
                elsewhere += statistics._access_attempts[0][other] + statistics._egress_attempts[1][other];
        EXPECT_EQ(elsewhere, 0);
        network.scenario = nullptr;
    }
}

// 59940 s (999 minutes) counts as a request only; less counts as served too.
TEST(MultimodalRoute, AccessEgressTimeBoundary)
{
    for (const auto& [time, served] : std::vector<std::pair<float, int>>{{59940.0f, 0}, {59939.99f, 1}, {0.0f, 1}})
    {
        TNC_Operator_Components::Implementations::TNC_Zone_Statistics s(3, 2);
        s._log_access_egress_TNC_AND_RIDE(2, 0, time, 1);
        EXPECT_EQ(s._access_attempts[2][1], 1) << time;
        EXPECT_EQ(s._egress_attempts[0][1], 1) << time;
        EXPECT_EQ(s._access_successes[2][1], served) << time;
        EXPECT_EQ(s._egress_successes[0][1], served) << time;
    }
}

// A walking leg between links starts on every walk link leaving its origin link's upstream node; other modes
// start on the origin link alone.
TEST(MultimodalRoute, LinkBasedLegs)
{
    struct Case
    {
        const char* name;
        Mode mode;
        Mode expected_mode;
        std::vector<int> expected_route;
    };
    const Case cases[] = {
        {"WALK from the dead end W0 leaves by W1", WALK, WALK, {2, 6}},
        {"BUS from W0 has no way out", BUS, FAIL_ROUTE_WALK_AND_TRANSIT, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Line_Router t;
        t.build_plan(c.mode);
        t.plan->origin_location = nullptr;
        t.plan->destination_location = nullptr;
        t.plan->origin_link = t.w0;
        t.plan->destination_link = t.w3;
        t.router->_Compute_Route();
        EXPECT_EQ(t.plan->mode, c.expected_mode);
        EXPECT_EQ(t.plan->routed, !c.expected_route.empty());
        EXPECT_EQ(t.route(), c.expected_route);
        // The leg keeps its end links; a multimodal search has no tolls to give.
        EXPECT_EQ(t.plan->origin_link, t.w0);
        EXPECT_EQ(t.plan->destination_link, t.w3);
        if (t.plan->routed)
        {
            EXPECT_EQ(t.plan->tolls_est, -1.0f);
        }
    }
}

// The mode a found path really uses, decided by its totals (one path edge with these totals).
TEST(MultimodalRoute, ModeCorrection)
{
    struct Case
    {
        Mode mode;
        float car, bike, bus, rail, comm_rail, walk;
        bool failed;
        Mode expected;
    };
    const Case cases[] = {
        {PARK_AND_RIDE, 200, 0, 0, 0, 0, 60, true, PARK_AND_RIDE},
        {RAIL_AND_REKISS, 200, 0, 0, 0, 0, 60, true, RAIL_AND_REKISS},
        {BUS, 0, 0, 0, 0, 0, 60, false, WALK},
        {BUS, 0, 0, 0, 0, 300, 60, false, RAIL},
        {PARK_AND_RIDE, 200, 0, 0, 300, 0, 60, false, PARK_AND_RAIL},
        {RIDE_AND_UNPARK, 200, 0, 0, 300, 0, 60, false, RAIL_AND_UNPARK},
        {KISS_AND_RIDE, 200, 0, 0, 300, 0, 60, false, KISS_AND_RIDE},
        {TNC_AND_RIDE, 0.05f, 0, 0, 0, 0, 60, false, WALK},
        {TNC_AND_RIDE, 200, 0, 0, 0, 0, 0.05f, false, TAXI},
        {TNC_AND_RIDE, 200, 0, 0, 0, 0, 60, false, TNC_AND_RIDE},
        {TNC_AND_RIDE, 0, 0, 300, 0, 0, 60, false, BUS},
        {TNC_AND_RIDE, 0, 0, 0, 300, 0, 60, false, RAIL},
        {TNC_AND_RIDE, 200, 0, 300, 0, 0, 60, false, TNC_AND_RIDE},
        {MICROM, 0, 0, 0, 0, 0, 60, false, WALK},
        {MICROM_NODOCK, 0, 120, 0, 0, 0, 60, false, MICROM_NODOCK},
        {MICROM_AND_TRANSIT, 0, 120, 0, 0, 0, 60, false, MICROM},
        {MICROM_NODOCK_AND_TRANSIT, 0, 120, 0, 0, 0, 60, false, MICROM_NODOCK},
        {MICROM_NODOCK_AND_TRANSIT, 0, 0, 300, 0, 0, 60, false, BUS},
        {MICROM_AND_TRANSIT, 0, 0, 0, 0, 300, 60, false, RAIL},
        {MICROM_AND_TRANSIT, 0, 120, 300, 0, 0, 60, false, MICROM_AND_TRANSIT},
        {WALK, 0, 0, 0, 0, 0, 60, false, WALK},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << ", car " << c.car << ", bike "
                                        << c.bike << ", bus " << c.bus << ", rail " << c.rail << ", commuter rail "
                                        << c.comm_rail << ", walk " << c.walk);
        const auto corrected = Routing_Components::Implementations::handle_bad_transit_routing(
            c.mode, {c.car}, {c.bike}, {c.bus}, {c.rail}, {c.comm_rail}, {c.walk});
        EXPECT_EQ(corrected.first, c.failed);
        EXPECT_EQ(corrected.second, c.expected);
    }
    // No path: the mode stays, whatever it is.
    const std::deque<float> none;
    EXPECT_EQ(Routing_Components::Implementations::handle_bad_transit_routing(PARK_AND_RIDE, none, none, none, none,
                                                                               none, none),
              std::make_pair(false, PARK_AND_RIDE));
}

// With do_skimming on and no skims the routes keep the plan's skim time and the run is warned once.
TEST(MultimodalRoute, SkimmingWithoutSkims)
{
    Line_Router t;
    t.add_rail_trip();
    t.scenario->do_skimming = true;
    t.build_plan(BUS);
    Log_Capture log;
    t.plan->skim_travel_time = 123.0f;
    t.router->_Compute_Route();
    EXPECT_TRUE(t.plan->routed);
    EXPECT_EQ(t.plan->skim_travel_time, 123.0f);

    t.plan->set_mode(WALK);
    t.plan->origin_location = nullptr;
    t.plan->destination_location = nullptr;
    t.plan->origin_link = t.w0;
    t.plan->destination_link = t.w3;
    t.router->_Compute_Route();
    EXPECT_TRUE(t.plan->routed);
    EXPECT_EQ(t.plan->skim_travel_time, 123.0f);
    EXPECT_EQ(warnings_with(log, "do_skimming is on but the network has no skims"), 1u);

    // The integrated network the program runs has no skims until they are handed over; a network of its own
    // (another run) is warned about in its turn.
    Network_Components::Implementations::Integrated_Network_Implementation integrated;
    EXPECT_FALSE(Routing_Components::Implementations::skim_travel_time(integrated, t.line.w1, t.w3, SOV, 0.0f));
    EXPECT_EQ(warnings_with(log, "do_skimming is on but the network has no skims"), 2u);
}
} // namespace

// The road routes, between locations and between links, do the same.
using router_test::Router_Test;
TEST_F(Router_Test, RoadRoutesSkimmingWithoutSkims)
{
    start(1);
    scenario->do_skimming = true;
    Log_Capture log;
    auto* home = location(1, {link(1, 0)}, {link(1, 0)});
    auto* work = location(2, {link(2, 0)}, {link(2, 0)});
    for (const bool between_links : {false, true})
    {
        SCOPED_TRACE(between_links ? "between links" : "between locations");
        auto* router = router_between(home, work, Vehicle_Components::Types::SOV);
        router->use_first_routable_network = true;
        if (between_links)
            plan->origin_location = plan->destination_location = nullptr;
        plan->skim_travel_time = 123.0f;
        router->_Compute_Route();
        EXPECT_TRUE(plan->routed);
        EXPECT_EQ(plan->skim_travel_time, 123.0f);
        Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
    }
    EXPECT_EQ(warnings_with(log, "do_skimming is on but the network has no skims"), 1u);
}
