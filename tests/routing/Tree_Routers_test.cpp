// The one-shot tree routers run through the engine over the routable networks the set-up builds, and the road
// travel-time tree on a reused graph copy.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/Memory_Allocation.h"
#include "core/Simulation_Thread.h"
#include "core/World.h"
#include "road_graph_fixtures.h"
#include "routing/Road_Tree_State.h"
#include "routing/One_Shot_Trees.h"
#include "routing/Routable_Network_Methods.h"
#include "traffic_simulator/Traffic_Agents.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "transit_agencies_operations/Transit_Pattern_Implementation.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Implementation.h"

namespace
{
using namespace Routing_Components::Implementations;
using Network = Network_Components::Implementations::Network_Implementation;
using Link = Network::Link;
using Zone = Network::Zone;
using Link_Type = Link_Components::Types::Link_Type_Keys;
namespace Types = Link_Components::Types;
using Pattern = Transit_Pattern_Components::Implementations::Transit_Pattern_Implementation;
using Trip = Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Implementation;
constexpr float unreached = velmora::UNREACHED_COST;

// Sees, at the step where trips are routed in the first iteration, what the trees have written.
class Route_Step_Probe
    : public velmora::Velmora_Component<velmora::NULLTYPE, velmora::TypeList<Route_Step_Probe, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
public:
    static void Look(Route_Step_Probe* self, velmora::Event_Response& response)
    {
        self->car_park_flag = self->car_park->_park_and_ride_access.load();
        self->lower_bound = self->station_exit->heuristic_cost_by_zone[0];
        self->drive_to_parking = self->driver->_drive_time_to_parking;
        response.set(velmora::Revision::from_value(uint64_t{velmora::World::Instance()->num_iterations()} << 32));
    }
    const Link_Components::Implementations::Link_Implementation* car_park = nullptr;
    const Link_Components::Implementations::Link_Implementation* station_exit = nullptr;
    const Link_Components::Implementations::Link_Implementation* driver = nullptr;
    int car_park_flag = -1;
    float lower_bound = 0.0f;
    float drive_to_parking = 0.0f;
};

// The drive trees are registered ahead of the unparking trees: were both due at the same step, the drive trees
// would run first and miss the flags.
const bool registered = [] {
    Traffic_Simulator::register_traffic_agents();
    velmora::Register_Component<Driving_Tree_Truncated_Implementation>();
    velmora::Register_Component<Dijkstra_for_Driving_Implementation>();
    velmora::Register_Component<Dijkstra_for_Unparking_Implementation>();
    velmora::Register_Component<Dijkstra_for_Walk_to_Transit_Implementation>();
    velmora::Register_Component<Dijkstra_for_Walking_Truncated_Implementation>();
    velmora::Register_Component<Dijkstra_for_Heuristics_Implementation>();
    velmora::Register_Component<Route_Step_Probe>();
    return true;
}();

const std::string protocol = "An exception occurred, check your logs: ";

void expect_error(const std::function<void()>& call, const std::string& message)
{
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

class World_Scope
{
public:
    explicit World_Scope(int workers, int iterations = 10)
    {
        velmora::Velmora_Logging_Interface::setup_test_logger();
        auto configuration = velmora::Simulation_Configuration::Standard(workers, iterations);
        velmora::World::Instance()->Initialize_Simulation(configuration);
    }
    ~World_Scope() { velmora::World::Instance()->Terminate_Simulation(); }
    World_Scope(const World_Scope&) = delete;
    World_Scope& operator=(const World_Scope&) = delete;
};

// The routing parameters are class-wide: kept and put back.
class Parameters_Scope
{
public:
    Parameters_Scope() : saved(Routable_Network_Implementation::_routing_model_parameters) {}
    ~Parameters_Scope()
    {
        Routable_Network_Implementation::_routing_model_parameters = saved;
        Routable_Network_Implementation::_clear_graph_ids();
        Tree_Routing_Context::network = nullptr;
    }
    velmora::Routing_Model_Parameters saved;
};

// A drive corridor D1 -> D2 -> D4 -> D3 around a rail station with parking:
//
//   n0 --D1--> n1 --D2--> n2 --W1--> n3 ==T1 (rail, parking at n3)==> n4 --W2--> n5
//                          `---D4---> n3 --D3--> n0
//   W3: n5 -> n0, a walk link of its own.
//
// A walker coming off the station walks W1 and reaches the car on D3. Zone 0 holds W1, zone 1 holds D1.
class Station : public testing::Test
{
protected:
    Station()
    {
        auto& parameters = Routable_Network_Implementation::_routing_model_parameters;
        parameters._walkWeight = 2.0f;
        parameters._ivtWeight = 1.0f;
        parameters.transferPenalty = 100.0f;
        parameters.walkThreshold = 150.0f;
        parameters._multimodal_dijkstra = true;
        parameters._multimodal_dijkstra_walk_to_transit = true;
        parameters._multimodal_dijkstra_walk_truncated = true;
        parameters._multimodal_dijkstra_drive = true;

        for (int i = 0; i < 6; ++i)
        {
            auto* node = network.create_intersection();
            node->uuid = i + 1;
            node->x = 100.0f * static_cast<float>(i);
            nodes.push_back(node);
        }
        d1 = add_link(1, Types::ARTERIAL, 0, 1, 500.0f, 30.0f);
        d2 = add_link(2, Types::ARTERIAL, 1, 2, 300.0f, 20.0f);
        w1 = add_link(3, Types::WALK, 2, 3, 100.0f, 72.0f);
        t1 = add_link(4, Types::LIGHT_RAIL, 3, 4, 2000.0f, 1.0f);
        w2 = add_link(5, Types::WALK, 4, 5, 150.0f, 100.0f);
        d4 = add_link(6, Types::LOCAL, 2, 3, 200.0f, 15.0f);
        d3 = add_link(7, Types::ARTERIAL, 3, 0, 400.0f, 25.0f);
        w3 = add_link(8, Types::WALK, 5, 0, 80.0f, 60.0f);
        connect(d1, d2, true);
        connect(d2, d4, true);
        connect(d4, d3, true);
        connect(d2, w1, false);
        connect(w1, t1, false);
        connect(w1, d3, false);
        connect(t1, w2, false);

        pattern.links = {t1};
        trip.pattern = &pattern;
        trip.scheduled_departures = {0, 120};
        trip.scheduled_arrivals = {0, 120};
        pattern.trips.push_back(&trip);
        auto& rail = network.multimodal_links.get_or_create(t1->uuid);
        rail.pattern = &pattern;
        rail.pattern_index = 0;
        rail.stop_has_parking = true;

        for (int32_t index = 0; index < 2; ++index)
        {
            Zone* zone = network.create_zone();
            zone->uuid = 10 + index;
            zone->internal_id = index;
            network.zones.get_or_create(zone->uuid) = zone;
            network.zones_by_index.push_back(zone);
        }
        network.zones_by_index[0]->links = {w1};
        network.zones_by_index[1]->links = {d1};
        for (Link* link : network.links)
            link->heuristic_cost_by_zone.assign(2, unreached);
    }
    // The routable networks, one per worker, and the tree routers.
    void build(bool link_to_link = false)
    {
        Routable_Network_Settings settings;
        settings.num_threads = velmora::World::Instance()->num_threads();
        settings.multimodal_routing = true;
        settings.build_link_to_link_trees = link_to_link;
        network._construct_routable_networks(settings);
    }

    // A probe at the step where the first iteration's trips are routed.
    Route_Step_Probe& probe_at_route_step()
    {
        auto* probe = velmora::Allocate<Route_Step_Probe>();
        probe->car_park = d3;
        probe->station_exit = w2;
        probe->driver = d1;
        probe->Load_Event<Route_Step_Probe>(&Route_Step_Probe::Look, 1, 3);
        return *probe;
    }

    Parameters_Scope parameters_scope;
    World_Scope world{4};
    Network network;
    std::vector<Network::Intersection*> nodes;
    Pattern pattern;
    Trip trip;
    Link *d1, *d2, *w1, *t1, *w2, *d4, *d3, *w3;

private:
    Link* add_link(int id, Link_Type type, size_t from, size_t to, float length, float time)
    {
        Link* link = network.create_link();
        link->dbid = id;
        link->link_type = type;
        link->length = length;
        link->free_flow_travel_time = time;
        link->free_flow_cost = time;
        link->mode_mask = 128;
        link->upstream_intersection = nodes[from];
        link->downstream_intersection = nodes[to];
        nodes[from]->all_outbound_links.push_back(link);
        nodes[to]->all_inbound_links.push_back(link);
        network._add_link(link);
        return link;
    }

    void connect(Link* from, Link* to, bool road)
    {
        auto* movement = network.create_turn_movement();
        movement->uuid = from->dbid * 10 + to->dbid;
        movement->inbound_link = from;
        movement->outbound_link = to;
        from->all_outbound_turn_movements.push_back(movement);
        if (road)
            from->outbound_turn_movements.push_back(movement);
    }
};

// With multimodal routing and the heuristic tables on, the unparking and heuristic trees have run by the time the
// first iteration's trips are routed (sub-iteration 3 of iteration 1), on whichever worker they landed.
TEST_F(Station, TreesRunAtTheStartOfTheFirstIterationBeforeTripsAreRouted)
{
    build();
    const Route_Step_Probe& probe = probe_at_route_step();
    velmora::World::Instance()->Start_Turning();
    EXPECT_EQ(probe.car_park_flag, 1);
    // Walk 72 s x 2, ride max(2000 m / 22.352 m/s, 120 s) x 1, walk 100 s x 2, two changes of link type at
    // half the transfer penalty each.
    EXPECT_EQ(probe.lower_bound, 144.0f + 120.0f + 50.0f + 200.0f + 50.0f);
    // Drive 30 + 20 + 15 + 25 s to the car park at D3.
    EXPECT_EQ(probe.drive_to_parking, 90.0f);
}

// The lower bounds the multimodal A* reads: zone 0 (W1) reaches W1, T1 and W2 and no road link; zone 1 (D1)
// reaches nothing, as road links have no multimodal lower bound.
TEST_F(Station, HeuristicTreesFillTheZoneTablesOfEveryReachedLink)
{
    build();
    velmora::World::Instance()->Start_Turning();
    struct Case
    {
        const char* name;
        const Link* link;
        float zone_0;
        float zone_1;
    };
    const Case cases[] = {
        {"W1", w1, 144.0f, unreached},
        {"T1", t1, 144.0f + 120.0f + 50.0f, unreached},
        {"W2", w2, 314.0f + 200.0f + 50.0f, unreached},
        {"D1", d1, unreached, unreached},
        {"D3", d3, unreached, unreached},
        {"W3", w3, unreached, unreached},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.link->heuristic_cost_by_zone, (std::vector<float>{c.zone_0, c.zone_1}));
    }
}

// Walk links meeting transit get their own length as the walk to transit; one that meets none keeps the
// missing value. Walkable links: W1 (100 m) lies within 150 m of itself, W2 (150 m) exactly at the bound does not.
// The drive trees find the car park the unparking trees flagged one sub-iteration earlier.
TEST_F(Station, WalkAndDriveTablesOfTheTreeRouters)
{
    build();
    velmora::World::Instance()->Start_Turning();
    EXPECT_EQ(w1->_touches_transit, 1);
    EXPECT_EQ(w2->_touches_transit, 1);
    EXPECT_EQ(w3->_touches_transit, 0);
    EXPECT_EQ(w1->_walk_distance_to_transit, 100.0f);
    EXPECT_EQ(w2->_walk_distance_to_transit, 150.0f);
    EXPECT_EQ(w3->_walk_distance_to_transit, unreached);

    ASSERT_EQ(w1->_walkable_links.size(), 1u);
    EXPECT_EQ(w1->_walkable_links[0].first, w1);
    EXPECT_EQ(w1->_walkable_links[0].second, 100.0f);
    EXPECT_TRUE(w2->_walkable_links.empty());

    // Only D3 is a drive link next to the station; D2 is upstream of the walk, not reached by walking.
    for (Link* link : {d1, d2, d4})
        EXPECT_EQ(link->_park_and_ride_access.load(), 0) << link->dbid;
    EXPECT_EQ(d3->_park_and_ride_access.load(), 1);
    EXPECT_EQ(d1->_drive_time_to_parking, 90.0f);
    EXPECT_EQ(d2->_drive_time_to_parking, 60.0f);
    EXPECT_EQ(d4->_drive_time_to_parking, 40.0f);
    EXPECT_EQ(d3->_drive_time_to_parking, 25.0f);
}

// The drive trees are due one sub-iteration after the unparking trees; both in the first iteration.
TEST_F(Station, DriveTreesAreDueAfterTheUnparkingTrees)
{
    auto* unparking = Dijkstra_for_Unparking_Implementation::Create(w1);
    auto* drive = Dijkstra_for_Driving_Implementation::Create(d1);
    auto* heuristic = Dijkstra_for_Heuristics_Implementation::Create(network.zones_by_index[0]);
    EXPECT_EQ(unparking->next_revision(), velmora::Revision(1, 0));
    EXPECT_EQ(heuristic->next_revision(), velmora::Revision(1, 0));
    EXPECT_EQ(drive->next_revision(), velmora::Revision(1, 1));
}

// Each link's road tree from the end of the link, kept by the network per origin link.
TEST_F(Station, LinkToLinkTreesStoreRoadTimesFromTheEndOfEachOriginLink)
{
    build(true);
    velmora::World::Instance()->Start_Turning();
    // One entry per link; a link off the road graph has an empty tree.
    EXPECT_EQ(network.driving_tree_costs.size(), network.links.size());
    EXPECT_TRUE(network.driving_tree_costs.at(w1->uuid).empty());
    const auto& from_d1 = network.driving_tree_costs.at(d1->uuid);
    EXPECT_EQ(from_d1, (std::unordered_map<int32_t, float>{
                           {d1->uuid, 0.0f}, {d2->uuid, 20.0f}, {d4->uuid, 35.0f}, {d3->uuid, 60.0f}}));
    EXPECT_EQ(network.driving_tree_links.at(d1->uuid),
              (std::unordered_map<int32_t, int32_t>{{d2->uuid, d1->uuid}, {d4->uuid, d2->uuid}, {d3->uuid, d4->uuid}}));
}

// An event met at a sub-iteration other than the tree's own stops the run with the tree's message; so does a tree
// without origin.
TEST_F(Station, TreeEventsAtAnotherStepOrWithoutOriginStopTheRun)
{
    build();
    velmora::Event_Response response{};
    auto* heuristic = Dijkstra_for_Heuristics_Implementation::Create(network.zones_by_index[0]);
    auto* walk = Dijkstra_for_Walk_to_Transit_Implementation::Create(w1);
    auto* drive = Dijkstra_for_Driving_Implementation::Create(d1);
    auto* unzoned = Dijkstra_for_Heuristics_Implementation::Create(static_cast<Zone*>(nullptr));
    struct Case
    {
        uint32_t sub_iteration;
        std::function<void()> event;
        std::string message;
    };
    const Case cases[] = {
        {3, [&] { Dijkstra_for_Heuristics_Implementation::Compute_Route_Event_Controller(heuristic, response); },
         "Should never reach here in routing conditional!"},
        {3, [&] { Dijkstra_for_Walk_to_Transit_Implementation::Compute_Route_Event_Controller(walk, response); },
         "Dijkstra_for_Walk_to_Transit_Implementation: Should never reach here!"},
        {0, [&] { Dijkstra_for_Driving_Implementation::Compute_Route_Event_Controller(drive, response); },
         "Should never reach here in routing conditional!"},
        {0, [&] { Dijkstra_for_Heuristics_Implementation::Compute_Route_Event_Controller(unzoned, response); },
         "Origin zone is undefined."},
    };
    // As if on the first worker (a new thread's id is 0): the main thread has no routable network of its own.
    std::thread([&] {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.message);
            velmora::World::Instance()->set_current_revision(velmora::Revision(1, static_cast<int>(c.sub_iteration)));
            expect_error(c.event, c.message);
        }
    }).join();
    velmora::World::Instance()->set_current_revision(velmora::Revision(0, 0));
}

// The road travel-time tree on a copy that earlier trees used:
//
//   1 (10 s, 100 m) --> 2 (5 s, 50 m, toll 2) --> 6 (4 s, 40 m)
//        `--> 5 (closed to ordinary vehicles)
//   3 (7 s, 70 m) --> 4 (3 s, 30 m)
class Road_Tree : public testing::Test
{
protected:
    Road_Tree()
        : routable(velmora::test::make_static_network(
              {{1, 10.0f, 100.0f}, {2, 5.0f, 50.0f, 0, 0, 128, 2.0f}, {3, 7.0f, 70.0f}, {4, 3.0f, 30.0f},
               {5, 1.0f, 10.0f, 0, 0, 1}, {6, 4.0f, 40.0f}},
              {{1, 2}, {1, 5}, {2, 6}, {3, 4}}))
    {
    }

    Parameters_Scope parameters_scope;
    World_Scope world{1};
    std::unique_ptr<Routable_Network_Implementation> routable;
};

TEST_F(Road_Tree, ReportsOnlyTheEdgesThisSearchReached)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> earlier_origins; // searched first on the same copy
        std::vector<uint32_t> origins;
        std::vector<uint32_t> filter; // empty: none
        float limit;
        std::vector<uint32_t> ids; // in graph order
        std::vector<float> times, tolls, distances;
        std::unordered_map<uint32_t, uint32_t> predecessors;
    };
    const Case cases[] = {
        {"after a tree over the other component", {3}, {1}, {}, -1.0f, {1, 2, 6}, {10, 15, 19}, {0, 2, 2},
         {100, 150, 190}, {{2, 1}, {6, 2}}},
        {"two origins", {}, {3, 1}, {}, 0.0f, {1, 2, 3, 4, 6}, {10, 15, 7, 10, 19}, {0, 2, 0, 0, 2},
         {100, 150, 70, 100, 190}, {{2, 1}, {6, 2}, {4, 3}}},
        {"filtered", {3}, {1}, {6, 4, 1}, -1.0f, {1, 6}, {10, 19}, {0, 2}, {100, 190}, {{2, 1}, {6, 2}}},
        {"limited: stops at the first edge past 120 m, which keeps its label", {1}, {1}, {}, 120.0f, {1, 2},
         {10, 15}, {0, 2}, {100, 150}, {{2, 1}}},
        {"limited before the open edge is settled", {3}, {1}, {}, 99.0f, {1}, {10}, {0}, {100}, {}},
        {"no origin in the graph", {1}, {99}, {}, -1.0f, {}, {}, {}, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<float> times, tolls, distances;
        std::unordered_map<uint32_t, uint32_t> index, predecessors;
        if (!c.earlier_origins.empty())
            routable->_compute_static_network_tree(c.earlier_origins, times, tolls, distances, index, nullptr,
                                                   nullptr, -1.0f);
        times.clear();
        tolls.clear();
        distances.clear();
        index.clear();
        const std::unordered_set<uint32_t> filter(c.filter.begin(), c.filter.end());
        routable->_compute_static_network_tree(c.origins, times, tolls, distances, index,
                                               c.filter.empty() ? nullptr : &filter, &predecessors, c.limit);
        EXPECT_EQ(times, c.times);
        EXPECT_EQ(tolls, c.tolls);
        EXPECT_EQ(distances, c.distances);
        std::unordered_map<uint32_t, uint32_t> expected_index;
        for (uint32_t position = 0; position < c.ids.size(); ++position)
            expected_index[c.ids[position]] = position;
        EXPECT_EQ(index, expected_index);
        EXPECT_EQ(predecessors, c.predecessors);
    }
}

// A tree's labels are stamped with its generation: once the stamp wraps, labels stamped long ago must not pass
// for reached ones. The filter asks for the edges of both components.
TEST_F(Road_Tree, LabelsOfEarlierTreesStayUnreachedWhenTheGenerationWraps)
{
    velmora::Road_Tree_State& state = velmora::road_tree_scratch();
    const std::unordered_set<uint32_t> filter{1, 2, 3, 4, 6};
    std::vector<float> times, tolls, distances;
    std::unordered_map<uint32_t, uint32_t> index;
    state.set_generation(0);
    routable->_compute_static_network_tree({1}, times, tolls, distances, index, &filter, nullptr, -1.0f);
    ASSERT_EQ(index.size(), 3u);
    const uint32_t limit = velmora::Road_Tree_State::generation_limit;
    for (const uint32_t before_wrap : {limit - 2, limit - 1})
    {
        SCOPED_TRACE(before_wrap);
        state.set_generation(before_wrap);
        times.clear();
        tolls.clear();
        distances.clear();
        index.clear();
        routable->_compute_static_network_tree({3}, times, tolls, distances, index, &filter, nullptr, -1.0f);
        EXPECT_EQ(index, (std::unordered_map<uint32_t, uint32_t>{{3, 0}, {4, 1}}));
        EXPECT_EQ(times, (std::vector<float>{7, 10}));
    }
}

// Edges of equal cost leave in the order they entered, an improved edge entering again behind its equals:
//
//   1 (1 s) --> 2 (5 s, turn penalty p) --> 5 (1 s)
//     |--> 3 (7 s) ---------------------------^
//     `--> 4 (2 s) --> 2
//
// 2 enters at 1 + 5 + p, 3 at 8 and 4 at 3; from 4, edge 2 costs 8. With p = 2 edge 2 entered at 8 before 3
// and reaches 5 first; with p = 3 it is improved to 8 after 3 entered, so 3 reaches 5 first. A tree asked for
// some of them, without predecessors, may stop early but reports the same.
TEST(Road_Tree_Ties, EqualCostsSettleInTheOrderTheyLastEntered)
{
    struct Case
    {
        float penalty;
        uint32_t predecessor_of_5;
        uint32_t predecessor_of_2;
        std::vector<float> distances_to_2_and_5; // m
    };
    const Case cases[] = {{2.0f, 2, 1, {60.0f, 160.0f}}, {3.0f, 3, 4, {80.0f, 180.0f}}};
    Parameters_Scope parameters_scope;
    World_Scope world{1};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.penalty);
        const auto routable = velmora::test::make_static_network(
            {{1, 1.0f, 10.0f}, {2, 5.0f, 50.0f}, {3, 7.0f, 70.0f}, {4, 2.0f, 20.0f}, {5, 1.0f, 100.0f}},
            {{1, 2, c.penalty}, {1, 3}, {1, 4}, {2, 5}, {3, 5}, {4, 2}});
        std::vector<float> times, tolls, distances;
        std::unordered_map<uint32_t, uint32_t> index, predecessors;
        routable->_compute_static_network_tree({1}, times, tolls, distances, index, nullptr, &predecessors, -1.0f);
        ASSERT_EQ(index.size(), 5u);
        EXPECT_EQ(times[index[2]], 8.0f);
        EXPECT_EQ(times[index[5]], 9.0f);
        EXPECT_EQ(distances[index[2]], c.distances_to_2_and_5[0]);
        EXPECT_EQ(distances[index[5]], c.distances_to_2_and_5[1]);
        EXPECT_EQ(predecessors[5], c.predecessor_of_5);
        EXPECT_EQ(predecessors[2], c.predecessor_of_2);

        for (const std::unordered_set<uint32_t>& filter :
             {std::unordered_set<uint32_t>{2}, std::unordered_set<uint32_t>{5}, std::unordered_set<uint32_t>{5, 2}})
        {
            std::vector<float> filtered_times, filtered_tolls, filtered_distances;
            std::unordered_map<uint32_t, uint32_t> filtered_index;
            routable->_compute_static_network_tree({1}, filtered_times, filtered_tolls, filtered_distances,
                                                   filtered_index, &filter, nullptr, -1.0f);
            ASSERT_EQ(filtered_index.size(), filter.size());
            for (const auto& [id, n] : filtered_index)
            {
                EXPECT_EQ(filtered_times[n], times[index[id]]) << id;
                EXPECT_EQ(filtered_distances[n], distances[index[id]]) << id;
            }
        }
    }
}
} // namespace
