// The router agent on a network read from a supply database, over the routable networks the network builds
// for its workers: trips between the network's own activity locations.
#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "network_fixtures.h"
#include "routing/router_test_support.h"
#include "traffic_simulator/Test_World.h"

namespace
{
using namespace router_test;
using namespace Vehicle_Components::Types;

// A 4 x 4 grid, 200 m between nodes, with a location on every fourth link, and one location on a road of its
// own far away.
velmora::test::Supply_Network supply()
{
    // Four by four nodes, 200 m apart.
    auto network = velmora::test::grid_network(4, 4, 200.0);
    // Counted before the far road is added, so the loop below only visits grid links: with N grid
    // links it visits links 1, 5, 9 and so on up to N.
    const int grid_links = static_cast<int>(network.links.size());
    for (int link = 1; link <= grid_links; link += 4)
        network.add_location(link, link, 1);
    // No road joins nodes 100 and 101 to the grid, so location 100 cannot be reached from any grid
    // location.
    network.add_node(100, 5000.0, 5000.0, 1);
    network.add_node(101, 5200.0, 5000.0, 1);
    network.add_two_way(100, 100, 101);
    network.add_location(100, 100, 1);
    return network;
}

class Router_On_Network : public testing::Test
{
protected:
    void SetUp() override
    {
        // Loading and building print to stdout; TearDown reads the capture back, which ends it, so
        // each capture here needs that matching call.
        testing::internal::CaptureStdout();
        network = velmora::test::load_network(supply(), "router_network");
        // Route events run on both workers, so there must be a routable copy for each worker that
        // fires one.
        network->_construct_routable_networks(velmora::test::threads(2));
        scenario = std::make_unique<Scenario>("");
        scenario->fuel_price = 3.0f;
        scenario->fuel_efficiency = 25.0f;
        scenario->long_distance_trip_threshold_in_miles = 50.0f;
        // The router reaches the network and scenario only through Master's statics; TearDown
        // resets them because the network dies with the fixture.
        Master::network = network.get();
        Master::scenario = scenario.get();
        // Location 100 is the one on the far road; every other location is on the grid.
        for (Location* location : network->activity_locations)
            (location->uuid == 100 ? island : grid).push_back(location);
    }
    void TearDown() override
    {
        // Every plan made by router_for is released here, including those of the repeat routes.
        for (Plan*& plan : plans)
            Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
        Master::network = nullptr;
        Master::scenario = nullptr;
        testing::internal::GetCapturedStdout();
    }

    // Plans are appended in call order, so in the route-event test plans[i] belongs to pairs[i],
    // and a later call's plan is plans.back().
    Router* router_for(Location* origin, Location* destination, Mode mode)
    {
        Plan* plan = velmora::Allocate<Plan>();
        plan->set_mode(mode);
        plan->origin_location = origin;
        plan->destination_location = destination;
        plan->origin_link = origin->origin_links.front();
        plan->destination_link = destination->destination_links.front();
        // The same 3600 s is set on the router, and the test checks arrival time against it.
        plan->departure_time = 3600.0f;
        plans.push_back(plan);
        Router* router = velmora::Allocate<Router>();
        router->movement_plan = plan;
        router->departure_time = 3600.0f;
        return router;
    }

    static std::vector<Link*> links_of(const Plan& plan)
    {
        std::vector<Link*> links;
        for (const auto* unit : plan.trajectory)
            links.push_back(unit->link);
        return links;
    }

    traffic_test::Test_World world{2, 100};
    std::unique_ptr<Network> network;
    std::unique_ptr<Scenario> scenario;
    std::vector<Location*> grid;
    std::vector<Location*> island;
    std::vector<Plan*> plans;
};

bool contains(const std::vector<Link*>& links, const Link* link)
{
    return std::find(links.begin(), links.end(), link) != links.end();
}

// Route events on both workers; every route leaves by a link of its origin, follows the network's turns, ends
// on a link of its destination, and equals the route the first routable network gives on the main thread.
TEST_F(Router_On_Network, RouteEventsRouteTripsBetweenLocations)
{
    // Five or more grid locations give at least 20 ordered pairs, one for each of the 20
    // first-argument values used below.
    ASSERT_GE(grid.size(), 5u);
    std::vector<std::pair<Location*, Location*>> pairs;
    for (Location* origin : grid)
        for (Location* destination : grid)
            if (origin != destination)
                pairs.emplace_back(origin, destination);
    // Even pairs go by SOV and odd ones by TRUCK; the first argument cycles 1 to 20, so pair 23
    // gets 1 + 3 = 4.
    for (std::size_t i = 0; i < pairs.size(); ++i)
        router_for(pairs[i].first, pairs[i].second, i % 2 == 0 ? SOV : TRUCK)
            ->Load_Event<Router>(&Router::Compute_Route_Condition, 1 + static_cast<int>(i % 20), 3);
    // The plans are read only after this returns and every scheduled route event has run.
    velmora::World::Instance()->Start_Turning();

    for (std::size_t i = 0; i < pairs.size(); ++i)
    {
        SCOPED_TRACE(std::to_string(pairs[i].first->uuid) + " -> " + std::to_string(pairs[i].second->uuid));
        const Plan& plan = *plans[i];
        ASSERT_TRUE(plan.routed);
        const std::vector<Link*> links = links_of(plan);
        ASSERT_FALSE(links.empty());
        EXPECT_TRUE(contains(pairs[i].first->origin_links, links.front()));
        EXPECT_TRUE(contains(pairs[i].second->destination_links, links.back()));
        EXPECT_EQ(plan.origin_link, links.front());
        EXPECT_EQ(plan.destination_link, links.back());
        // Each consecutive pair of links must be joined by a turn of the network.
        for (std::size_t k = 1; k < links.size(); ++k)
            EXPECT_NE(network->get_turn(links[k - 1], links[k]), nullptr)
                << "no turn into link " << links[k]->uuid;
        EXPECT_GT(plan.routed_travel_time, 0.0f);
        // Arrival is the routed travel time after the 3600 s departure set by router_for.
        EXPECT_FLOAT_EQ(plan.arrival_time, plan.routed_travel_time + 3600.0f);

        // Routes the same trip again on the main thread with the first routable copy; the new plan
        // is appended past the first pairs.size() entries, so plans[i] still indexes the
        // event-routed plans.
        Router* again = router_for(pairs[i].first, pairs[i].second, plan.mode);
        again->use_first_routable_network = true;
        again->_Compute_Route();
        EXPECT_EQ(links_of(*plans.back()), links);
        EXPECT_EQ(plans.back()->routed_travel_time, plan.routed_travel_time);
        EXPECT_EQ(plans.back()->tolls_est, plan.tolls_est);
    }
}

TEST_F(Router_On_Network, DisconnectedLocationsStopTheRun)
{
    ASSERT_EQ(island.size(), 1u);
    // Routes from the first grid location to the unreachable one.
    Router* router = router_for(grid.front(), island.front(), SOV);
    router->use_first_routable_network = true;
    expect_error([&] { router->_Compute_Route(); },
                 "Routing should not fail for a non-taxi highway mode: 0");
}
} // namespace
