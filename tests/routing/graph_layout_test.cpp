// The block layout of a compiled graph: wherever an edge lies in the block, the searches find the routes of a
// plain Dijkstra over the same costs, ties included, on the graph and on its per-thread copy.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <set>
#include <tuple>
#include <unordered_map>

#include <gtest/gtest.h>

#include "routing/A_Star.h"
#include "road_graph_fixtures.h"

namespace velmora::test
{
namespace
{
// A side x side grid of nodes with an edge each way between neighbouring nodes, ids given in a shuffled order so
// the build order is unrelated to the grid. An edge connects to every edge leaving its head node except the way
// back, in a shuffled order; times and turn penalties are small integers, so equal-cost routes abound. Node
// spacing is 1e-30 ft: distinct points for the layout, while the squared distances of the heuristic underflow
// to 0, which makes the A* a Dijkstra search.
struct Grid
{
    std::vector<Test_Edge> edges;
    std::vector<Test_Connection> connections;
};

Grid make_grid(int side, uint32_t seed, int max_time)
{
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> time(1, max_time), penalty(0, 1);
    struct Arc
    {
        int tail, head;
    };
    std::vector<Arc> arcs;
    for (int node = 0; node < side * side; ++node)
    {
        const int row = node / side, column = node % side;
        if (column + 1 < side)
            arcs.insert(arcs.end(), {Arc{node, node + 1}, Arc{node + 1, node}});
        if (row + 1 < side)
            arcs.insert(arcs.end(), {Arc{node, node + side}, Arc{node + side, node}});
    }
    std::shuffle(arcs.begin(), arcs.end(), engine);
    Grid grid;
    constexpr float spacing = 1e-30f;
    for (size_t i = 0; i < arcs.size(); ++i)
        grid.edges.push_back(Test_Edge{100 + i, static_cast<float>(time(engine)), 100.0f,
                                       spacing * static_cast<float>(arcs[i].head % side),
                                       spacing * static_cast<float>(arcs[i].head / side)});
    for (size_t from = 0; from < arcs.size(); ++from)
    {
        std::vector<size_t> onward;
        for (size_t to = 0; to < arcs.size(); ++to)
            if (arcs[to].tail == arcs[from].head && arcs[to].head != arcs[from].tail)
                onward.push_back(to);
        std::shuffle(onward.begin(), onward.end(), engine);
        for (size_t to : onward)
            grid.connections.push_back(
                Test_Connection{100 + from, 100 + to, static_cast<float>(penalty(engine) * max_time / 2)});
    }
    return grid;
}

struct Route
{
    std::vector<uint64_t> path; // edge ids, empty when none
    float cost = FLT_MAX;       // at the end of the destination edge
};

// Dijkstra over the fixture's edges: entering an edge costs its time plus the turn penalty; among equal costs the
// label set first leaves first, a label is replaced only by a lower cost and is then set anew.
Route plain_dijkstra(const Grid& grid, const std::vector<uint64_t>& origins, const std::vector<float>& delays,
                     const std::vector<uint64_t>& destinations)
{
    std::unordered_map<uint64_t, const Test_Edge*> edge;
    std::unordered_map<uint64_t, std::vector<const Test_Connection*>> onward;
    for (const auto& e : grid.edges)
        edge[e.id] = &e;
    for (const auto& c : grid.connections)
        onward[c.from].push_back(&c);
    std::unordered_map<uint64_t, float> cost;
    std::unordered_map<uint64_t, uint64_t> sequence_of, came_from;
    std::set<uint64_t> closed;
    std::set<std::tuple<float, uint64_t, uint64_t>> open; // cost, sequence, edge
    uint64_t sequence = 0;
    const auto label = [&](uint64_t id, float value)
    {
        if (cost.count(id))
            open.erase({cost[id], sequence_of[id], id});
        cost[id] = value;
        sequence_of[id] = sequence;
        open.insert({value, sequence++, id});
    };
    for (size_t i = 0; i < origins.size(); ++i)
        label(origins[i], edge.at(origins[i])->time + delays[i]);
    while (!open.empty())
    {
        const auto [current_cost, ignored, current] = *open.begin();
        if (std::find(destinations.begin(), destinations.end(), current) != destinations.end())
        {
            Route route{{current}, current_cost};
            for (auto from = came_from.find(current); from != came_from.end(); from = came_from.find(from->second))
                route.path.insert(route.path.begin(), from->second);
            return route;
        }
        open.erase(open.begin());
        closed.insert(current);
        for (const Test_Connection* c : onward[current])
        {
            const float candidate = current_cost + (edge.at(c->to)->time + c->turn_penalty);
            if (closed.count(c->to) || (cost.count(c->to) && !(cost[c->to] > candidate)))
                continue;
            label(c->to, candidate);
            came_from[c->to] = current;
        }
    }
    return {};
}

Route road_a_star(const Graph_Pool_Implementation& pool, const std::vector<uint64_t>& origins,
                  const std::vector<float>& delays, const std::vector<uint64_t>& destinations)
{
    std::vector<global_edge_id> start, end, path;
    for (uint64_t id : origins)
        start.push_back(global_edge_id{0, id});
    for (uint64_t id : destinations)
        end.push_back(global_edge_id{0, id});
    std::vector<float> times;
    float money = -1.0f;
    Routable_Agent_Implementation agent;
    if (A_Star(agent, pool, start, delays, end, {}, 0, Vehicle_Components::Types::SOV, path, times, money,
               Static_Road_Cost{}) == FAILED_SEARCH_COST)
        return {};
    Route route;
    for (const auto& id : path)
        route.path.push_back(id.edge_id);
    route.cost = times.back();
    return route;
}
} // namespace

TEST(GraphLayout, SearchesFindThePlainDijkstraRoutesOnTheGraphAndItsCopy)
{
    struct Case
    {
        const char* name;
        uint32_t seed;
        int max_time; // 1: every edge costs the same, ties everywhere
    };
    for (const Case& test : {Case{"mixed times", 7u, 4}, Case{"equal times", 11u, 1}})
    {
        SCOPED_TRACE(test.name);
        const Grid grid = make_grid(6, test.seed, test.max_time);
        auto network = make_static_network(grid.edges, grid.connections);
        auto copy = network->_create_routable_network_copy();
        const size_t count = grid.edges.size();
        for (size_t o = 0; o < count; ++o)
            for (size_t d = o % 3; d < count; d += 3)
            {
                // One or two origins with delays, one or two destinations.
                std::vector<uint64_t> origins{grid.edges[o].id}, destinations{grid.edges[d].id};
                std::vector<float> delays{0.0f};
                if (d % 2 == 1)
                {
                    origins.push_back(grid.edges[(o + d) % count].id);
                    delays.push_back(static_cast<float>(d % 5));
                }
                if (o % 4 == 0)
                    destinations.push_back(grid.edges[(d + 7) % count].id);
                if (origins.size() == 2 && origins[0] == origins[1])
                    origins.pop_back(), delays.pop_back();
                const Route expected = plain_dijkstra(grid, origins, delays, destinations);
                for (const Graph_Pool_Implementation* pool : {network->_graph_pool.get(), copy->_graph_pool.get()})
                {
                    const Route found = road_a_star(*pool, origins, delays, destinations);
                    ASSERT_EQ(found.path, expected.path) << "from " << origins[0] << " to " << destinations[0];
                    ASSERT_EQ(found.cost, expected.cost) << "from " << origins[0] << " to " << destinations[0];
                }
            }
    }
}

// Whatever the points (all equal, not finite) and the connections (to itself, none), every edge gets one place.
TEST(GraphLayout, BlockOrderPlacesEveryEdgeOnce)
{
    struct Case
    {
        const char* name;
        std::vector<float> x, y;
        std::vector<uint32_t> first_neighbor, neighbors;
    };
    const float nan = std::nanf("");
    const std::vector<Case> cases = {
        {"no edges", {}, {}, {0}, {}},
        {"one point, a cycle", {0, 0, 0}, {0, 0, 0}, {0, 1, 2, 3}, {1, 2, 0}},
        {"self loop and unreached edges", {5, 1, 3}, {2, 9, 4}, {0, 1, 1, 1}, {0}},
        {"points not finite", {nan, 1, INFINITY, 2}, {0, nan, 1, 2}, {0, 2, 2, 3, 4}, {3, 1, 0, 2}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::vector<uint32_t> order = graph_block_order(test.x, test.y, test.first_neighbor, test.neighbors);
        std::sort(order.begin(), order.end());
        std::vector<uint32_t> all(test.x.size());
        std::iota(all.begin(), all.end(), 0u);
        EXPECT_EQ(order, all);
    }
}
} // namespace velmora::test
