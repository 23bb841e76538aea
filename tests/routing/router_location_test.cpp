// The router agent between activity locations: the road route, its failures and the dispatch.
// Each test runs in its own process (the world is a process singleton).
#include "routing/router_test_support.h"

using namespace router_test;
using namespace Vehicle_Components::Types;

namespace
{
float running_cost(float metres)
{
    return 3.0f / 25.0f * metres * 125.0f / 201168.0f;
}

// Route events at sub-iteration 3 on two workers, each on its own copy of the graphs.
TEST_F(Router_Test, RouteEventsRouteTripsBetweenLocations)
{
    start(2, 20);
    scenario->starting_time_hh_mm = 1800.0f;
    Location* home = location(1, {link(1, 0), link(1, 1)}, {link(1, 1), link(1, 0)});
    Location* work = location(2, {link(2, 0), link(2, 1)}, {link(2, 0), link(2, 1)});
    std::vector<Plan*> plans;
    for (int i = 0; i < 40; ++i)
    {
        Router* router = router_between(home, work, SOV, 600.0f + float(i));
        plan->origin_link = nullptr;
        plan->destination_link = nullptr;
        router->Load_Event<Router>(&Router::Compute_Route_Condition, 1 + i % 10, 3);
        plans.push_back(plan);
        plan = nullptr;
    }
    velmora::World::Instance()->Start_Turning();
    for (std::size_t i = 0; i < plans.size(); ++i)
    {
        plan = plans[i];
        EXPECT_TRUE(plan->routed);
        EXPECT_EQ(route(), (std::vector<std::int32_t>{2, 4}));
        EXPECT_FLOAT_EQ(plan->routed_travel_time, 10.0f);
        EXPECT_FLOAT_EQ(plan->estimated_travel_time, 10.0f);
        EXPECT_FLOAT_EQ(plan->arrival_time, 10.0f + (1800.0f + 600.0f + float(i)));
        EXPECT_NEAR(plan->tolls_est, running_cost(1000.0f) + running_cost(1000.0f), 1e-6);
        EXPECT_FLOAT_EQ(plan->route_length, 2000.0f);
        EXPECT_EQ(plan->origin_link, link(1, 0));
        EXPECT_EQ(plan->destination_link, link(2, 0));
        Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
    }
}

// A batch-router taxi is picked up on its plan's origin link only.
TEST_F(Router_Test, TaxiStartsOnItsOwnLink)
{
    start(1);
    Location* home = location(1, {link(1, 0), link(1, 1)}, {});
    Location* work = location(2, {}, {link(2, 0), link(2, 1)});
    Router* router = router_between(home, work, TAXI);
    router->use_first_routable_network = true;
    plan->origin_link = link(1, 1);
    router->_Compute_Route();
    EXPECT_TRUE(plan->routed);
    EXPECT_EQ(route(), (std::vector<std::int32_t>{3, 6, 8, 5}));
    EXPECT_FLOAT_EQ(plan->routed_travel_time, 70.0f);
    EXPECT_EQ(plan->origin_link, link(1, 1));
    EXPECT_EQ(plan->destination_link, link(2, 1));
    EXPECT_EQ(plan->mode, TAXI);
}

TEST_F(Router_Test, FailedLocationTrips)
{
    start(1);
    Location* home = location(1, {link(1, 0)}, {link(1, 0)});
    Location* island = location(9, {link(5, 0)}, {link(5, 0)});

    // A taxi that cannot be routed fails its plan and the run goes on.
    Router* router = router_between(home, island, TAXI, 42.0f);
    router->use_first_routable_network = true;
    plan->routed_travel_time = 5.0f;
    router->_Compute_Route();
    EXPECT_EQ(plan->mode, FAIL_ROUTE_TNC);
    EXPECT_FALSE(plan->routed);
    EXPECT_FLOAT_EQ(plan->routed_travel_time, 0.0f);
    EXPECT_FLOAT_EQ(plan->arrival_time, 0.0f);
    Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);

    // Any other road mode stops the run.
    for (Mode mode : {SOV, HOV, MD_TRUCK})
    {
        router = router_between(home, island, mode, 42.0f);
        router->use_first_routable_network = true;
        Log_Capture log;
        expect_error([&] { router->_Compute_Route(); },
                     "Routing should not fail for a non-taxi highway mode: " + std::to_string(int(mode)));
        EXPECT_FALSE(plan->routed);
        EXPECT_EQ(plan->mode, mode);
        std::vector<std::string> warnings;
        for (const auto& event : log.events())
            if (event.priority == 400)
                warnings.push_back(event.message);
        EXPECT_EQ(warnings, (std::vector<std::string>{"********* FAIL ROUTE SOV *************", "Origin: 1",
                                                      "Destination: 9", "Departure: 42"}));
        Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
    }
}

// Beyond the long-distance threshold the search adds the stopping penalty per unit of link-class weight:
// here link 2 carries weight 1, so a long trip takes the slower road through n3.
TEST_F(Router_Test, LongTripsTakeTheStoppingPenalty)
{
    link_class_weights[4] = 1.0f; // link 2, direction 0
    start(1);
    scenario->long_distance_passenger_stopping_penalty = 1000.0f;
    scenario->long_distance_freight_stopping_penalty = 2000.0f;
    const float threshold = 50.0f * 201168.0f / 125.0f;
    struct Case
    {
        Mode mode;
        float distance;
        std::int32_t last_link;
    };
    const std::vector<Case> cases{{SOV, threshold, 4},
                                  {SOV, threshold + 1.0f, 8},
                                  {HOV, threshold + 1.0f, 8},
                                  {TRUCK, threshold + 1.0f, 8},
                                  {LD_TRUCK, threshold + 1.0f, 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(int(c.mode)) + " at " + std::to_string(c.distance));
        Location* origin = location(1, {link(1, 0), link(3, 0)}, {}, 0.0f, 0.0f);
        Location* destination = location(2, {}, {link(2, 0), link(4, 0)}, c.distance, 0.0f);
        Router* router = router_between(origin, destination, c.mode);
        router->use_first_routable_network = true;
        router->_Compute_Route();
        ASSERT_TRUE(plan->routed);
        EXPECT_EQ(route().back(), c.last_link);
        Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
    }
    // Without a penalty for freight, a long truck trip keeps the fast road.
    scenario->long_distance_freight_stopping_penalty = 0.0f;
    Router* router = router_between(location(1, {link(1, 0), link(3, 0)}, {}),
                                    location(2, {}, {link(2, 0), link(4, 0)}, threshold + 1.0f), TRUCK);
    router->use_first_routable_network = true;
    router->_Compute_Route();
    EXPECT_EQ(route().back(), 4);
}

// The time-dependent search starts at the router's departure time, whenever its event runs; the force-static
// flag keeps the static graph. At 08:00 the turn from link 1 into link 2 costs 600 s more.
TEST_F(Router_Test, TimeDependentRoutesFollowTheDepartureTime)
{
    start(1);
    scenario->time_dependent_routing = true;
    Location* home = location(1, {link(1, 0), link(3, 0)}, {});
    Location* work = location(2, {}, {link(2, 0), link(4, 0)});
    struct Case
    {
        float departure;
        bool force_static;
        std::vector<std::int32_t> route;
    };
    for (const Case& c : std::vector<Case>{
             {3 * 3600.0f, false, {2, 4}}, {8 * 3600.0f, false, {6, 8}}, {8 * 3600.0f, true, {2, 4}}})
    {
        SCOPED_TRACE(c.departure);
        Router* router = router_between(home, work, SOV, c.departure);
        router->use_first_routable_network = true;
        router->force_static_routing = c.force_static;
        router->_Compute_Route();
        EXPECT_EQ(route(), c.route);
        Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
    }
}

// A plan without both locations is routed between its links; without multimodal routing every mode takes the
// road route; with it, multimodal modes need the multimodal search.
TEST_F(Router_Test, Dispatch)
{
    start(1);
    Location* home = location(1, {link(1, 0)}, {link(1, 0)});
    Location* work = location(2, {link(2, 0)}, {link(2, 0)});

    Router* router = router_between(home, work, SOV);
    router->use_first_routable_network = true;
    plan->destination_location = nullptr;
    plan->origin_link = link(3, 0);
    router->_Compute_Route();
    EXPECT_EQ(route(), (std::vector<std::int32_t>{6, 8}));
    Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);

    router = router_between(home, work, BUS);
    router->use_first_routable_network = true;
    router->_Compute_Route();
    EXPECT_EQ(route(), (std::vector<std::int32_t>{2, 4}));
    EXPECT_EQ(plan->mode, BUS);
    Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);

    scenario->multimodal_routing = true;
    router = router_between(home, work, SOV);
    router->use_first_routable_network = true;
    router->_Compute_Route();
    EXPECT_TRUE(plan->routed);
    Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);

    // Without walk links at home a walk fails with its code, without a search.
    router = router_between(home, work, WALK);
    router->use_first_routable_network = true;
    router->_Compute_Route();
    EXPECT_EQ(plan->mode, Vehicle_Components::Types::FAIL_ROUTE_ACTIVE);
    EXPECT_FALSE(plan->routed);

    router->movement_plan = nullptr;
    Log_Capture log;
    expect_error([&] { router->_Compute_Route(); }, "Movement plan is undefined.");
    ASSERT_FALSE(log.events().empty());
    EXPECT_EQ(log.events().front().message, "Router for type NULL crashed");
}

// An event at sub-iteration 4 takes the link-based route even for a plan between locations.
TEST_F(Router_Test, SubIterationFourRoutesBetweenLinks)
{
    start(1, 10);
    Location* home = location(1, {link(1, 0)}, {link(1, 0)});
    Location* work = location(2, {link(2, 0)}, {link(2, 0)});
    router_between(home, work, SOV)->Load_Event<Router>(&Router::Compute_Route_Condition, 2, 4);
    plan->origin_link = link(3, 0);
    velmora::World::Instance()->Start_Turning();
    EXPECT_EQ(route(), (std::vector<std::int32_t>{6, 8}));
}
} // namespace
