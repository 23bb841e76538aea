// The router agent: the route between two links, its failures, the input checks and the route event.
// Each test runs in its own process (the world is a process singleton).
#include <cmath>

#include "routing/router_test_support.h"

using namespace router_test;
using namespace Vehicle_Components::Types;

namespace
{
// The money of a path: the running cost of its metres at fuel price / efficiency per mile.
float running_cost(float metres)
{
    return 3.0f / 25.0f * metres * 125.0f / 201168.0f;
}

TEST_F(Router_Test, LinkTripRoutesBetweenItsLinks)
{
    start(1);
    scenario->batch_router_use_link_for_od = true;
    scenario->starting_time_hh_mm = 3600.0f;
    Router* router = router_between(link(1, 0), link(2, 0), SOV, 100.0f);
    router->use_first_routable_network = true;
    router->_Compute_LinkBased_Route();

    EXPECT_TRUE(plan->routed);
    EXPECT_EQ(route(), (std::vector<std::int32_t>{2, 4}));
    EXPECT_FLOAT_EQ(plan->routed_travel_time, 10.0f);
    EXPECT_FLOAT_EQ(plan->estimated_travel_time, 10.0f);
    EXPECT_FLOAT_EQ(plan->arrival_time, 10.0f + 3600.0f + 100.0f);
    EXPECT_FLOAT_EQ(plan->route_length, 2000.0f);
    EXPECT_NEAR(plan->tolls_est, running_cost(1000.0f) + running_cost(1000.0f), 1e-6);
    EXPECT_EQ(plan->origin_link, link(1, 0));
    EXPECT_EQ(plan->destination_link, link(2, 0));
    EXPECT_EQ(plan->mode, SOV);
}

// A vehicle waiting to enter the origin link delays the trip by its wait, by the network's clock.
TEST_F(Router_Test, WaitOnTheOriginLinkDelaysTheTrip)
{
    start(1);
    scenario->batch_router_use_link_for_od = true;
    Plan waiting_plan;
    waiting_plan.departure_time = 100.0f;
    Vehicle_Components::Implementations::Vehicle_Implementation waiting;
    waiting.movement_plan = &waiting_plan;
    link(1, 0)->link_origin_vehicle_queue.push_back(&waiting);
    network.interval_start = 160.0f;

    Router* router = router_between(link(1, 0), link(2, 0), SOV);
    router->use_first_routable_network = true;
    router->_Compute_LinkBased_Route();
    EXPECT_FLOAT_EQ(plan->routed_travel_time, 10.0f + 60.0f);
    link(1, 0)->link_origin_vehicle_queue.clear();
}

// Without link-coded trips a trip may end on any road link into the destination's head node, and the plan
// then ends on that link; a path ending on the destination's opposite direction keeps the link given.
TEST_F(Router_Test, LinkTripEndsOnAnyLinkIntoTheDestinationNode)
{
    start(1);
    Router* router = router_between(link(3, 0), link(2, 0), SOV);
    router->use_first_routable_network = true;
    router->_Compute_LinkBased_Route();
    EXPECT_EQ(route(), (std::vector<std::int32_t>{6, 8}));
    EXPECT_FLOAT_EQ(plan->routed_travel_time, 30.0f);
    EXPECT_EQ(plan->destination_link, link(4, 0));
    Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);

    router = router_between(link(2, 1), link(2, 0), SOV);
    router->use_first_routable_network = true;
    router->_Compute_LinkBased_Route();
    EXPECT_EQ(route(), (std::vector<std::int32_t>{5}));
    EXPECT_FLOAT_EQ(plan->routed_travel_time, 10.0f);
    EXPECT_EQ(plan->destination_link, link(2, 0));
}

TEST_F(Router_Test, FailedRoadLinkTripStopsTheRun)
{
    start(1);
    for (Mode mode : {SOV, TAXI, TRUCK})
    {
        Router* router = router_between(link(5, 0), link(2, 0), mode, 7.0f);
        router->use_first_routable_network = true;
        Log_Capture log;
        expect_error([&] { router->_Compute_LinkBased_Route(); },
                     "Routing failed in an unexpected way:10 -> 4(mode: " + std::to_string(int(mode)) + ")");
        EXPECT_FALSE(plan->routed);
        EXPECT_EQ(plan->mode, mode);
        std::vector<std::string> lines;
        for (const auto& event : log.events())
            if (event.priority == 300 && event.message.find("RUNTIME_ERROR") == std::string::npos)
                lines.push_back(event.message);
        ASSERT_GE(lines.size(), 6u);
        EXPECT_EQ(lines[0], "Mode: " + std::to_string(int(mode)));
        EXPECT_EQ(lines[1], "Origin: 10");
        EXPECT_EQ(lines[2], "Destination: 4");
        EXPECT_EQ(lines[3], "Departure: 7 s");
        EXPECT_EQ(lines[4], "origin_ids: 10");
        // The failed query leaves the first candidate of each side.
        EXPECT_EQ(lines[5], "destination_ids: 4");
        Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
    }
}

// Transit, active and micromobility trips routed on the roads fail with their mode's code and the run goes
// on; a trip with no origin candidate is left as it was.
TEST_F(Router_Test, FailedLinkTripOfOtherModesIsMarked)
{
    start(1);
    const std::vector<std::pair<Mode, Mode>> cases{{BIKE, FAIL_ROUTE_ACTIVE},
                                                   {BUS, FAIL_ROUTE_WALK_AND_TRANSIT},
                                                   {RAIL, FAIL_ROUTE_WALK_AND_TRANSIT},
                                                   {PARK_AND_RIDE, FAIL_ROUTE_DRIVE_TO_TRANSIT},
                                                   {KISS_AND_RAIL, FAIL_ROUTE_DRIVE_TO_TRANSIT},
                                                   {RIDE_AND_UNPARK, FAIL_ROUTE_DRIVE_FROM_TRANSIT},
                                                   {MICROM, FAIL_ROUTE_MICROMOBILITY},
                                                   {MICROM_NODOCK_AND_TRANSIT, FAIL_ROUTE_MICROMOBILITY},
                                                   {WALK, WALK},
                                                   {TNC_AND_RIDE, TNC_AND_RIDE}};
    for (const auto& [mode, result] : cases)
    {
        SCOPED_TRACE(int(mode));
        Router* router = router_between(link(5, 0), link(2, 0), mode);
        router->use_first_routable_network = true;
        plan->routed_travel_time = 5.0f;
        router->_Compute_LinkBased_Route();
        EXPECT_EQ(plan->mode, result);
        EXPECT_FALSE(plan->routed);
        // Without any candidate (no walk link, no ride-hailing) the plan keeps its values.
        EXPECT_FLOAT_EQ(plan->routed_travel_time, result == mode ? 5.0f : 0.0f);
        Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
    }
}

TEST_F(Router_Test, WalkTripStartsOnEveryWalkLinkOfItsNode)
{
    add_road(6, 1, 2, 100.0f, Link_Components::Types::WALK);
    add_road(7, 0, 1, 100.0f, Link_Components::Types::WALK);
    start(1);
    // From road link 1 (n0 -> n1): the walk links leaving n0 (7/0); the origin's opposite is a road link.
    Router* router = router_between(link(1, 0), link(6, 0), WALK);
    router->use_first_routable_network = true;
    router->_Compute_LinkBased_Route();
    EXPECT_TRUE(plan->routed);
    EXPECT_EQ(route(), (std::vector<std::int32_t>{14, 12}));
    EXPECT_EQ(plan->destination_link, link(6, 0));
}

TEST_F(Router_Test, InputChecks)
{
    start(2);
    Router* router = router_between(link(1, 0), link(2, 0), SOV);
    // The main thread's id is the number of workers: past the last per-worker copy.
    expect_error([&] { router->_Compute_LinkBased_Route(); }, "_routable_networks is not large enough.");
    router->use_first_routable_network = true;
    network.routable_networks.clear();
    expect_error([&] { router->_Compute_LinkBased_Route(); }, "_routable_networks is undefined.");
    Master::network = nullptr;
    expect_error([&] { router->_Compute_LinkBased_Route(); }, "Network is undefined.");
    Master::network = &network;
    build_routable_networks(2);

    router->movement_plan = nullptr;
    expect_error([&] { router->_Compute_LinkBased_Route(); }, "Movement plan is undefined.");
    router->movement_plan = plan;
    plan->origin_link = nullptr;
    expect_error([&] { router->_Compute_LinkBased_Route(); }, "Origin link is undefined.");
    plan->origin_link = link(1, 0);
    plan->destination_link = nullptr;
    expect_error([&] { router->_Compute_LinkBased_Route(); }, "Destination link is undefined.");
}

// A road-only network has no walk or transit: the bus leg fails with its code and the run goes on.
TEST_F(Router_Test, MultimodalLinkTripWithoutTransitFailsWithItsCode)
{
    start(1);
    scenario->multimodal_routing = true;
    Router* router = router_between(link(1, 0), link(2, 0), BUS);
    router->use_first_routable_network = true;
    router->_Compute_LinkBased_Route();
    EXPECT_EQ(plan->mode, Vehicle_Components::Types::FAIL_ROUTE_WALK_AND_TRANSIT);
    EXPECT_FALSE(plan->routed);
}

// Each worker routes on its own copy; the event answers once and for all.
TEST_F(Router_Test, RouteEventsOnWorkersRouteLinkTrips)
{
    start(2, 20);
    std::vector<Router*> routers;
    std::vector<Plan*> plans;
    for (int i = 0; i < 40; ++i)
    {
        Router* router = router_between(link(3, 0), link(2, 0), SOV);
        router->Load_Event<Router>(&Router::Compute_Route_Condition, 1 + i % 10, 4);
        routers.push_back(router);
        plans.push_back(plan);
        plan = nullptr;
    }
    velmora::World::Instance()->Start_Turning();
    for (Plan*& p : plans)
    {
        EXPECT_TRUE(p->routed);
        EXPECT_FLOAT_EQ(p->routed_travel_time, 30.0f);
        EXPECT_EQ(p->trajectory.size(), 2u);
        Movement_Plan_Components::Implementations::Release_Movement_Plan(p);
    }
    for (Router* router : routers)
        EXPECT_EQ(router->next_revision(), velmora::Revision::from_value((std::uint64_t(20) << 32) | 3u));
}

TEST_F(Router_Test, RouteEventAtAnotherSubIterationStopsTheRun)
{
    start(1);
    Router* router = router_between(link(1, 0), link(2, 0), SOV);
    velmora::World::Instance()->set_current_revision(velmora::Revision(1, 5));
    velmora::Event_Response response{};
    expect_error([&] { Router::Compute_Route_Condition(router, response); },
                 "Should never reach here in routing conditional!");
}
} // namespace
