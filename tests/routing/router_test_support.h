/*
 * Builds, in memory, a five-road network with two directions per road, its routable graphs, a
 * scenario and router agents with their plans for the router tests. SetUp lays out the roads
 * through add_road and node. A test then calls start, which starts the world, makes the scenario,
 * points Master at both and builds one routable copy per worker. router_between allocates the plan
 * and router for a trip, and route reads back the link uuids the router chose. Master's pointers
 * and the time-dependent turn-data pointer are process-wide state, so TearDown clears them;
 * expect_error checks a failing call's full message.
 */
#pragma once
// A small road network with its routable copies, a scenario and a router agent over them.
//
//        1 (10 s)        2 (10 s)
//   n0 ----------> n1 ----------> n2          n4 --5--> n5   (not connected)
//    \                            ^
//     `--- 3 (30 s) --> n3 --4 (30 s)
//
// Every link has both directions; a link connects to every link leaving its head node but its own reverse.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/Logger.h"
#include "core/Memory_Allocation.h"
#include "core/World.h"
#include "core/log_capture.h"
#include "routing/Routing_Implementation.h"
#include "routing/road_graph_fixtures.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"

namespace router_test
{
using Link = Link_Components::Implementations::Link_Implementation;
using Link_Type = Link_Components::Types::Link_Type_Keys;
using Network = Network_Components::Implementations::Network_Implementation;
using Plan = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;
using Scenario = Scenario_Components::Implementations::Scenario_Implementation;
using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;
using Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;

// The router template takes its plan, location and link types from these aliases. It reads the
// network and the scenario through these statics, of which there is one pair per process.
struct Master
{
    using movement_plan_type = Plan;
    using activity_location_type = Location;
    using link_type = Link;
    static inline Network* network = nullptr;
    static inline Scenario* scenario = nullptr;
};

using Router = Routing_Components::Implementations::Routing_Implementation<Master>;
using Routable_Network = Routing_Components::Implementations::Routable_Network_Implementation;

// Runs once per program, before any test, so Allocate can make routers, plans and trajectory
// units.
inline const bool registered = []
{
    velmora::Register_Component<Router>();
    velmora::Register_Component<Plan>();
    velmora::Register_Component<Movement_Plan_Components::Implementations::Trajectory_Unit_Implementation>();
    return true;
}();

// Every expected message is compared with this prefix in front of it.
inline const std::string protocol = "An exception occurred, check your logs: ";

// The call stops with the runtime error whose message is given.
inline void expect_error(const std::function<void()>& call, const std::string& message)
{
    // A call that throws something other than std::runtime_error is not caught here and fails the
    // test on its own.
    try
    {
        call();
        ADD_FAILURE() << "no error for: " << message;
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()), protocol + message);
    }
}

class Router_Test : public testing::Test
{
protected:
    void SetUp() override
    {
        // The logger is set up before stdout is captured, and stays set for the whole test.
        velmora::Velmora_Logging_Interface::setup_test_logger();
        testing::internal::CaptureStdout();
        // Roads 1 and 2 make the 20 s path n0-n1-n2. Roads 3 and 4 make the 60 s path through n3.
        // Road 5 joins n4 and n5 only.
        add_road(1, 0, 1, 10.0f);
        add_road(2, 1, 2, 10.0f);
        add_road(3, 0, 3, 30.0f);
        add_road(4, 3, 2, 30.0f);
        add_road(5, 4, 5, 10.0f);
    }

    void TearDown() override
    {
        // Only the plan from the latest router_between is held here; a test hands a plan off by
        // setting this to nullptr.
        if (plan != nullptr)
            Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
        Master::network = nullptr;
        Master::scenario = nullptr;
        // This pointer refers to turn_history, a member of this fixture, and would dangle once the
        // fixture is destroyed.
        Routing_Components::Types::time_dependent_to_time_dependent::_turn_moe_data = nullptr;
        scenario.reset();
        // Only a world that start initialized is terminated.
        if (world_started)
            velmora::World::Instance()->Terminate_Simulation();
        testing::internal::GetCapturedStdout();
    }

    // The world with `workers` threads, the scenario and one routable copy per worker.
    void start(int workers, int iterations = 10)
    {
        auto configuration = velmora::Simulation_Configuration::Standard(workers, iterations);
        velmora::World::Instance()->Initialize_Simulation(configuration);
        world_started = true;
        scenario = std::make_unique<Scenario>("");
        scenario->fuel_price = 3.0f;
        scenario->fuel_efficiency = 25.0f;
        scenario->long_distance_trip_threshold_in_miles = 50.0f;
        Master::network = &network;
        Master::scenario = scenario.get();
        // Only workers get a copy: the main thread's index is past the last one, so a router run
        // directly must be set to use the first copy.
        build_routable_networks(static_cast<std::size_t>(workers));
    }

    // The static road graph and a time-dependent twin whose turn from link 1 into link 2 (direction 0)
    // carries a historical penalty of 600 s from 08:00 to 09:00; then one copy per thread.
    void build_routable_networks(std::size_t copies)
    {
        using Routing_Components::Types::static_attributes;
        using Routing_Components::Types::static_to_static;
        using Routing_Components::Types::time_dependent_attributes;
        using Routing_Components::Types::time_dependent_to_time_dependent;
        // One turn record with 24 hourly steps from 0 s; step 8 covers 28800 to 32400 s, which is
        // 08:00 to 09:00.
        turn_history._num_records = 1;
        turn_history._start_time = 0;
        turn_history._timestep = 3600;
        turn_history._num_timesteps = 24;
        turn_history._end_time = 24 * 3600;
        turn_history._data.assign(24, 0.0f);
        turn_history._data[8] = 600.0f;
        time_dependent_to_time_dependent::_turn_moe_data = &turn_history;

        // The first copy owns the graph pool. The graph ids go into statics that every copy
        // shares.
        auto first = std::make_unique<Routable_Network>();
        first->_graph_pool = std::make_unique<velmora::Graph_Pool_Implementation>();
        auto& road = first->_graph_pool->Create_New_Graph<static_attributes>();
        Routable_Network::_static_network_graph_id = static_cast<std::uint32_t>(road._graph_id);
        auto& timed = first->_graph_pool->Create_New_Graph<time_dependent_attributes>();
        Routable_Network::_time_dep_network_graph_id = static_cast<std::uint32_t>(timed._graph_id);
        // Each link becomes one edge in each graph, keyed by its uuid.
        for (const Link* link : network.links)
        {
            velmora::test::Test_Edge edge;
            edge.id = static_cast<std::uint64_t>(link->uuid);
            edge.time = link->free_flow_travel_time;
            edge.length = link->length;
            edge.mask = link->mode_mask;
            // A uuid missing from link_class_weights reads as 0 through the map's operator[],
            // which also inserts it.
            edge.link_class_weight = link_class_weights[link->uuid];
            auto input = velmora::test::make_input_edge(edge);
            velmora::Input_Edge<time_dependent_attributes> timed_input;
            // The time-dependent edge starts with the same A* record as the static one.
            static_cast<velmora::A_Star_Edge_Implementation&>(timed_input._record) = input._record;
            input._connection_groups.emplace_back();
            timed_input._connection_groups.emplace_back();
            for (const Link* next : link->downstream_intersection->all_outbound_links)
            {
                // Both directions of a road share its dbid, so this drops only the U-turn: at n1,
                // link 1 direction 0 connects to link 2 direction 0, but not to link 1 direction
                // 1.
                if (next->dbid == link->dbid)
                    continue;
                const auto to = static_cast<std::uint64_t>(next->uuid);
                input._connection_groups.back().add_neighbor(to, static_to_static{});
                // In the tests link(1, 0) and link(2, 0) route as uuids 2 and 4, so this is the
                // turn the header describes; every other turn gets no history.
                const bool peak_turn = link->uuid == 2 && next->uuid == 4;
                timed_input._connection_groups.back().add_neighbor(
                    to, time_dependent_to_time_dependent{0.0f, 0.0f,
                                                         peak_turn ? turn_history._data.data() : nullptr});
            }
            road.Add_Edge(input);
            timed.Add_Edge(timed_input);
        }
        // Both graphs are compiled and linked before any copy is taken from the first.
        road.Compile_Graph();
        timed.Compile_Graph();
        first->_graph_pool->Link_Graphs();

        // Old copies are destroyed here, so the network's raw pointers to them are dropped at the
        // same time.
        routable.clear();
        network.routable_networks.clear();
        routable.push_back(std::move(first));
        // With copies of 0 or 1, only the first network is kept.
        while (routable.size() < copies)
            routable.push_back(routable.front()->_create_routable_network_copy());
        // The network keeps raw pointers; the fixture's routable vector owns the copies.
        for (auto& copy : routable)
            network.routable_networks.push_back(copy.get());
    }

    // Makes an intersection the first time an id is asked for and returns the cached one after
    // that.
    Network::Intersection* node(int id)
    {
        auto& slot = nodes[id];
        if (slot == nullptr)
        {
            slot = network.create_intersection();
            slot->uuid = id;
            network.add_intersection(slot);
        }
        return slot;
    }

    // Both directions of a link from node a to node b; length 100 m per second of free-flow time.
    void add_road(int id, int a, int b, float free_flow_time,
                  Link_Type type = Link_Components::Types::ARTERIAL)
    {
        // Direction 0 runs from a to b and direction 1 from b to a.
        for (int dir = 0; dir < 2; ++dir)
        {
            Link* link = network.create_link();
            link->dbid = id;
            link->direction = dir;
            link->link_type = type;
            link->free_flow_travel_time = free_flow_time;
            link->length = 100.0f * free_flow_time;
            link->mode_mask = 128;
            link->upstream_intersection = node(dir == 0 ? a : b);
            link->downstream_intersection = node(dir == 0 ? b : a);
            // Every link goes into the all-link lists, which the graph build reads, while only
            // road types go into the road-only lists; walk links are therefore in the graph but
            // not in the road lists.
            link->upstream_intersection->all_outbound_links.push_back(link);
            link->downstream_intersection->all_inbound_links.push_back(link);
            if (Routing_Components::Types::is_road_link(type))
            {
                link->upstream_intersection->outbound_links.push_back(link);
                link->downstream_intersection->inbound_links.push_back(link);
            }
            network._add_link(link);
        }
    }

    // Finds a link by road id and direction.
    Link* link(std::uint32_t id, std::uint32_t dir) { return network.get_link_ptr({id, dir}); }

    Location* location(std::int32_t id, std::vector<Link*> origin_links, std::vector<Link*> destination_links,
                       float x = 0.0f, float y = 0.0f)
    {
        // The fixture owns each location, and the pointer stays valid as more locations are added.
        auto& added = locations.emplace_back(std::make_unique<Location>());
        added->uuid = id;
        added->origin_links = std::move(origin_links);
        added->destination_links = std::move(destination_links);
        added->x = x;
        added->y = y;
        return added.get();
    }

    // A router for a new plan of `mode` between two locations, starting on the origin's first link.
    Router* router_between(Location* origin, Location* destination, Mode mode, float departure = 0.0f)
    {
        // The trip starts on the origin's first link and ends on the destination's first link.
        Router* router = router_between(origin->origin_links.front(), destination->destination_links.front(),
                                        mode, departure);
        plan->origin_location = origin;
        plan->destination_location = destination;
        return router;
    }

    // A router for a new plan of `mode` between two links, departing at `departure` s.
    Router* router_between(Link* origin, Link* destination, Mode mode, float departure = 0.0f)
    {
        // Overwrites the held plan without releasing it; a test making several plans must release
        // or keep the earlier ones.
        plan = velmora::Allocate<Plan>();
        plan->set_mode(mode);
        plan->origin_link = origin;
        plan->destination_link = destination;
        plan->departure_time = departure;
        Router* router = velmora::Allocate<Router>();
        router->movement_plan = plan;
        router->departure_time = departure;
        return router;
    }

    // The uuids of the plan's trajectory links.
    std::vector<std::int32_t> route() const
    {
        std::vector<std::int32_t> ids;
        for (const auto* unit : plan->trajectory)
            ids.push_back(unit->link->uuid);
        return ids;
    }

    Network network;
    std::map<int, Network::Intersection*> nodes;
    // Must outlive both graphs, since the peak turn's edge points into its data.
    velmora::H5_Data_Array<float> turn_history;
    std::vector<std::unique_ptr<Routable_Network>> routable;
    std::map<std::int32_t, float> link_class_weights; // by uuid
    std::vector<std::unique_ptr<Location>> locations;
    std::unique_ptr<Scenario> scenario;
    Plan* plan = nullptr;
    bool world_started = false;
};
} // namespace router_test
