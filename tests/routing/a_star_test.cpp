// The road A* on small drawn graphs.
#include <cfloat>

#include <gtest/gtest.h>

#include "routing/A_Star.h"
#include "road_graph_fixtures.h"

namespace velmora::test
{
namespace
{
// Each arrow is an edge (its id), drawn from its tail node to its head node; an edge's coordinates are its
// head node's, 89 ft apart, so the heuristic counts one second per grid step. Times in seconds.
//
//      n0 --1 (10)--> n1 --2 (10)--> n2
//      |              |              |
//     3 (4)          4 (5)          5 (10)
//      v              v              v
//      n3 --6 (10)--> n4 --7 (10)--> n5
//
// Connections: 1->2, 1->4, 2->5, 3->6, 4->7, 6->7. Edge 4 is a restricted lane (mask 1), the others
// are open to all vehicles (mask 128).
const std::vector<Test_Edge> grid_edges = {
    {1, 10.0f, 100.0f, 89.0f, 0.0f},     {2, 10.0f, 100.0f, 178.0f, 0.0f},
    {3, 4.0f, 100.0f, 0.0f, -89.0f},     {4, 5.0f, 100.0f, 89.0f, -89.0f, 1},
    {5, 10.0f, 100.0f, 178.0f, -89.0f},  {6, 10.0f, 100.0f, 89.0f, -89.0f},
    {7, 10.0f, 100.0f, 178.0f, -89.0f}};
// Each pair lets its second edge follow its first with no turn penalty, so a label grows only by
// the time of the edge it enters.
const std::vector<Test_Connection> grid_connections = {{1, 2}, {1, 4}, {2, 5}, {3, 6}, {4, 7}, {6, 7}};

// Wraps raw edge ids as ids of graph 0, the only graph the drawn networks build.
std::vector<global_edge_id> ids(std::initializer_list<uint64_t> edges)
{
    std::vector<global_edge_id> result;
    for (uint64_t edge : edges)
        result.push_back(global_edge_id{0, edge});
    return result;
}

// One row of the table: origins and delays are parallel, and each origin's delay is added to its
// edge's time; expected_result is the time on entering the destination edge, or FLT_MAX when no
// route exists.
struct Search_Case
{
    const char* name;
    std::vector<global_edge_id> origins;
    std::vector<float> delays;
    std::vector<global_edge_id> destinations;
    // Edges the search must not enter, for this case only.
    std::vector<global_edge_id> closed;
    // Checked against each edge's mask: as the cases show, 128 alone keeps edge 4 (mask 1) out,
    // while 1 | 128 lets it in.
    uint64_t agent_mask;
    std::vector<global_edge_id> expected_path; // empty: no path
    float expected_result;
};

// Every mode bit is set, so no edge is kept out by its mask.
constexpr uint64_t all = ~uint64_t{0};

// Worked example for "entry delay moves the start": from 1 the route 1,4,7 enters edge 7 at 10 + 5
// = 15, and from 3 with delay 2 it enters it at 2 + 4 + 10 = 16, so origin 1 wins. "unresolved
// origin consumes its delay" shows that delays pair with origins by position: 99 names no edge,
// yet the delay 2 still goes to edge 3.
const std::vector<Search_Case> grid_cases = {
    {"origin is destination", ids({1}), {2.5f}, ids({1}), {}, all, ids({1}), 12.5f},
    {"one route", ids({1}), {0.0f}, ids({7}), {}, all, ids({1, 4, 7}), 15.0f},
    {"cheaper of two origins", ids({1, 3}), {0.0f, 0.0f}, ids({7}), {}, all, ids({3, 6, 7}), 14.0f},
    {"entry delay moves the start", ids({1, 3}), {0.0f, 2.0f}, ids({7}), {}, all, ids({1, 4, 7}), 15.0f},
    {"unresolved origin consumes its delay", ids({99, 1, 3}), {0.0f, 0.0f, 2.0f}, ids({7}), {}, all,
     ids({1, 4, 7}), 15.0f},
    {"closed edge forces the other origin", ids({1, 3}), {0.0f, 2.0f}, ids({7}), ids({4}), all, ids({3, 6, 7}),
     16.0f},
    {"closed edge cuts the only route", ids({1}), {0.0f}, ids({7}), ids({4}), all, {}, FLT_MAX},
    {"nearest of several destinations", ids({1}), {0.0f}, ids({5, 7}), {}, all, ids({1, 4, 7}), 15.0f},
    {"restricted lane excludes the traveller", ids({1}), {0.0f}, ids({7}), {}, 128, {}, FLT_MAX},
    {"restricted lane open to the traveller", ids({1}), {0.0f}, ids({7}), {}, 1 | 128, ids({1, 4, 7}), 15.0f},
    {"no destination edge exists", ids({1}), {0.0f}, ids({98}), {}, all, {}, FLT_MAX},
    {"no origin edge exists", ids({97}), {0.0f}, ids({7}), {}, all, {}, FLT_MAX},
    {"no origin given", {}, {}, ids({7}), {}, all, {}, FLT_MAX},
};

// Runs one table case through the call without a working record. It first copies the case's
// origins and destinations into the caller's vectors, because A_Star narrows them to the ends of
// the route it finds.
float search(const Graph_Pool_Implementation& pool, const Search_Case& test, std::vector<global_edge_id>& origins,
             std::vector<global_edge_id>& destinations, std::vector<global_edge_id>& path, std::vector<float>& times,
             float& money)
{
    Routable_Agent_Implementation agent;
    // The mode mask decides which masked edges this traveller may use.
    agent._mode_mask = test.agent_mask;
    origins = test.origins;
    destinations = test.destinations;
    return A_Star(agent, pool, origins, test.delays, destinations, test.closed, 0, Vehicle_Components::Types::SOV, path, times, money,
                  Static_Road_Cost{});
}
} // namespace

// All cases run one after the other on one graph: each must find its route whatever the earlier ones
// marked, so the table also checks that every search returns the edges to their reset state.
TEST(AStar, DrawnGridCases)
{
    auto network = make_static_network(grid_edges, grid_connections);
    const Graph_Pool_Implementation& pool = *network->_graph_pool;
    // The second round repeats the whole table after every case has already run once on the same
    // graph.
    for (int round = 0; round < 2; ++round)
        for (const Search_Case& test : grid_cases)
        {
            SCOPED_TRACE(test.name);
            std::vector<global_edge_id> origins, destinations, path;
            std::vector<float> times;
            // A start of -1 lets the search write the route's money; the failure branch then
            // checks that it is still -1.
            float money = -1.0f;
            const float result = search(pool, test, origins, destinations, path, times, money);
            EXPECT_EQ(result, test.expected_result);
            EXPECT_EQ(path, test.expected_path);
            // A failed search leaves times empty, money untouched, and the origin and destination
            // lists as they were given.
            if (test.expected_path.empty())
            {
                EXPECT_TRUE(times.empty());
                EXPECT_EQ(money, -1.0f);
                EXPECT_EQ(origins, test.origins);
                EXPECT_EQ(destinations, test.destinations);
                continue;
            }
            ASSERT_EQ(times.size(), path.size());
            // A found route narrows origins to its first edge and destinations to its last edge.
            EXPECT_EQ(origins, std::vector<global_edge_id>{path.front()});
            EXPECT_EQ(destinations, std::vector<global_edge_id>{path.back()});
            // This graph has no turn penalties, so each time is the previous time plus the entered
            // edge's time.
            for (size_t i = 1; i < times.size(); ++i)
                EXPECT_EQ(times[i], times[i - 1] + pool.Get_Edge(path[i])->_time_cost);
            // The result is the time on entering the last edge. For 1,4,7 the times are 10, 15 and
            // 25, and 25 - 10 = 15; a single-edge route keeps its own time, 2.5 + 10 = 12.5.
            const float end_time = times.back() - (path.size() > 1 ? pool.Get_Edge(path.back())->_time_cost : 0.0f);
            EXPECT_EQ(result, end_time);
        }
}

// One working record serves searches on graphs of other sizes, with the same edge ids, in between, and keeps
// answering right when its generation stamp wraps.
TEST(AStar, OneWorkingRecordServesOtherGraphsAndOutlivesItsGenerationStamp)
{
    auto grid = make_static_network(grid_edges, grid_connections);
    std::vector<Test_Edge> chain_edges;
    std::vector<Test_Connection> chain_connections;
    // Builds a straight chain of 40 one-second edges, each following the one before and spaced 89
    // ft apart along y. It reuses the grid's low ids but has another size.
    for (uint64_t id = 1; id <= 40; ++id)
    {
        chain_edges.push_back(Test_Edge{id, 1.0f, 100.0f, 0.0f, 89.0f * static_cast<float>(id)});
        if (id > 1)
            chain_connections.push_back(Test_Connection{id - 1, id});
    }
    auto chain = make_static_network(chain_edges, chain_connections);
    // One record is shared by every search below, which alternate between the grid and the chain.
    Routing_Data data;
    // The stamp starts five below 2^30, so the searches of the loop carry it across that value.
    data._road_search.set_generation((1u << 30) - 5);
    for (int round = 0; round < 2; ++round)
        for (const Search_Case& test : grid_cases)
        {
            SCOPED_TRACE(test.name);
            Routable_Agent_Implementation agent;
            agent._mode_mask = test.agent_mask;
            std::vector<global_edge_id> origins = test.origins, destinations = test.destinations, path;
            std::vector<float> times;
            float money = -1.0f;
            EXPECT_EQ(A_Star(agent, *grid->_graph_pool, origins, test.delays, destinations, test.closed, 0,
                             Vehicle_Components::Types::SOV, path, times, money, Static_Road_Cost{}, data),
                      test.expected_result);
            EXPECT_EQ(path, test.expected_path);

            origins = ids({1});
            destinations = ids({40});
            path.clear();
            times.clear();
            // On the chain route 1..40 the times run from 1 to 40, so the result on entering edge
            // 40 is 40 - 1 = 39.
            EXPECT_EQ(A_Star(agent, *chain->_graph_pool, origins, {0.0f}, destinations, {}, 0,
                             Vehicle_Components::Types::SOV, path, times, money, Static_Road_Cost{}, data),
                      39.0f);
            EXPECT_EQ(path.size(), 40u);
        }
}

// The search runs on the graph of its first origin: ids of another graph of the pool, even ids its graph also
// holds, name no edge of it.
TEST(AStar, IdsOfAnotherGraphNameNoEdge)
{
    // Two graphs are built from the same drawn edges, so every edge id exists in both.
    auto network = std::make_unique<Routable_Network_Implementation>();
    network->_graph_pool = std::make_unique<Graph_Pool_Implementation>();
    for (int g = 0; g < 2; ++g)
    {
        auto& graph = network->_graph_pool->Create_New_Graph<static_attributes>();
        add_static_edges(graph, grid_edges, grid_connections);
        graph.Compile_Graph();
    }
    network->_graph_pool->Link_Graphs();
    // Builds an id in the given graph.
    const auto in = [](uint32_t graph, uint64_t edge) { return global_edge_id{graph, edge}; };
    struct Case
    {
        const char* name;
        std::vector<global_edge_id> origins, destinations, closed, expected_path;
    };
    // Only ids in the first origin's graph count. in(1, 3) in the third case and in(1, 4) in the
    // fourth are ignored, so the route through edge 4 of graph 0 stands.
    const std::vector<Case> cases = {
        {"destination in the other graph", {in(0, 1)}, {in(1, 7)}, {}, {}},
        {"destination in both graphs", {in(0, 1)}, {in(1, 5), in(0, 7)}, {}, {in(0, 1), in(0, 4), in(0, 7)}},
        {"cheaper origin in the other graph", {in(0, 1), in(1, 3)}, {in(0, 7)}, {}, {in(0, 1), in(0, 4), in(0, 7)}},
        {"closed edge in the other graph", {in(0, 1)}, {in(0, 7)}, {in(1, 4)}, {in(0, 1), in(0, 4), in(0, 7)}},
        {"all in the second graph", {in(1, 3)}, {in(1, 7)}, {}, {in(1, 3), in(1, 6), in(1, 7)}},
    };
    Routable_Agent_Implementation agent;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::vector<global_edge_id> origins = test.origins, destinations = test.destinations, path;
        std::vector<float> times;
        float money = -1.0f;
        // Passes zero delays, one per origin, since the counts must match.
        const float result = A_Star(agent, *network->_graph_pool, origins, std::vector<float>(origins.size(), 0.0f),
                                    destinations, test.closed, 0, Vehicle_Components::Types::SOV, path, times, money,
                                    Static_Road_Cost{});
        EXPECT_EQ(path, test.expected_path);
        // Only whether a route was found is checked here, not its time.
        EXPECT_EQ(result == FLT_MAX, test.expected_path.empty());
    }
}

// An edge closed because this traveller's vehicle may not use it must be open to the next traveller.
TEST(AStar, EdgeClosedForOneVehicleIsReopenedForTheNext)
{
    auto network = make_static_network(grid_edges, grid_connections);
    // Rows 8 and 9 are the restricted lane cases, with mask 128 and then 1 | 128.
    const Search_Case& excluded = grid_cases[8];
    const Search_Case& allowed = grid_cases[9];
    std::vector<global_edge_id> origins, destinations, path;
    std::vector<float> times;
    float money = -1.0f;
    // Both searches reuse the same output vectors on the same network.
    EXPECT_EQ(search(*network->_graph_pool, excluded, origins, destinations, path, times, money), FLT_MAX);
    const A_Star_Edge_Implementation* lane = network->_graph_pool->Get_Edge(global_edge_id{0, 4});
    // After the failed search, the edge kept out by the mask is no longer marked closed.
    EXPECT_EQ(lane->_closed, 0);
    EXPECT_EQ(search(*network->_graph_pool, allowed, origins, destinations, path, times, money), 15.0f);
    EXPECT_EQ(path, ids({1, 4, 7}));
}

// Two origins with equal records enter the destination:
//
//     1 ---+
//          +---> 3
//     2 ---+
//
// Equal keys leave the open set in insertion order, and an equal cost does not replace a label.
TEST(AStar, EqualKeysKeepInsertionOrder)
{
    // Builds three 5-second edges, with 1 and 2 both leading into 3, so both origins reach 3 at
    // cost 10.
    auto network = make_static_network({{1, 5.0f}, {2, 5.0f}, {3, 5.0f}}, {{1, 3}, {2, 3}});
    Routable_Agent_Implementation agent;
    // Whichever origin is listed first wins the tie.
    for (const auto& [origins_in, expected] :
         {std::pair{ids({1, 2}), ids({1, 3})}, std::pair{ids({2, 1}), ids({2, 3})}})
    {
        std::vector<global_edge_id> origins = origins_in, destinations = ids({3}), path;
        std::vector<float> times;
        float money = -1.0f;
        A_Star(agent, *network->_graph_pool, origins, {0.0f, 0.0f}, destinations, {}, 0, Vehicle_Components::Types::SOV, path, times, money,
               Static_Road_Cost{});
        EXPECT_EQ(path, expected);
    }
}

// Labels accumulate in one fixed float order: time = previous + (edge time + turn penalty), money =
// previous + (cost per mile x length x 125 / 201168 + toll), so equal inputs give equal bits on every run.
TEST(AStar, LabelsFollowTheFixedFloatOrder)
{
    const float turn = 0.1f;
    // The fields after the time are length, x, y, mode mask and toll; every connection carries the
    // 0.1 turn penalty.
    auto network = make_static_network({{1, 0.3f, 1234.5f, 0, 0, all, 0.7f}, {2, 1e4f + 0.1f, 98.7f, 0, 0, all, 0.0f},
                                        {3, 0.2f, 5.5f, 0, 0, all, 1.3f}},
                                       {{1, 2, turn}, {2, 3, turn}});
    Routable_Agent_Implementation agent;
    agent._cost_per_mile = 0.12f;
    agent._value_of_time = 17.0f;
    const Vehicle_Type_Keys modes[] = {Vehicle_Components::Types::SOV, Vehicle_Components::Types::MD_TRUCK,
                                       Vehicle_Components::Types::HD_TRUCK};
    // Tolls scale by 1, 2 and 3 for the three vehicle types, in order.
    const float toll_factor[] = {1.0f, 2.0f, 3.0f};
    for (int m = 0; m < 3; ++m)
    {
        std::vector<global_edge_id> origins = ids({1}), destinations = ids({3}), path;
        std::vector<float> times;
        float money = -1.0f;
        const float delay = 0.05f;
        const float result = A_Star(agent, *network->_graph_pool, origins, {delay}, destinations, {}, 0, modes[m],
                                    path, times, money, Static_Road_Cost{});
        ASSERT_EQ(path, ids({1, 2, 3}));
        // Rebuilds each label in the grouping the search uses. With the 1e4-second edge each float
        // step rounds coarsely, so the exact grouping is what the equality checks.
        const float t1 = 0.3f + delay;
        const float t2 = t1 + (1e4f + 0.1f + turn);
        const float t3 = t2 + (0.2f + turn);
        EXPECT_EQ(times, (std::vector<float>{t1, t2, t3}));
        // The result removes only the last edge's time, not its turn penalty.
        EXPECT_EQ(result, t3 - 0.2f);
        const auto money_of = [&](float length, float toll) {
            // Multiplying by 125 / 201168 divides the length by 1609.344, the metres in a mile,
            // before the cost per mile is applied.
            return agent._cost_per_mile * length * 125.0f / 201168.0f + toll * toll_factor[m];
        };
        // Money counts every edge of the route, the origin included, and replaces the starting -1
        // rather than adding to it.
        EXPECT_EQ(money, money_of(1234.5f, 0.7f) + money_of(98.7f, 0.0f) + money_of(5.5f, 1.3f));
    }
}

// With a cost per mile of 1 the route has money to report, yet a start of 0 or 3 comes back
// unchanged.
TEST(AStar, MoneyIsWrittenOnlyWhenNegativeOnEntry)
{
    auto network = make_static_network(grid_edges, grid_connections);
    Routable_Agent_Implementation agent;
    agent._cost_per_mile = 1.0f;
    for (const float given : {0.0f, 3.0f})
    {
        std::vector<global_edge_id> origins = ids({1}), destinations = ids({7}), path;
        std::vector<float> times;
        float money = given;
        A_Star(agent, *network->_graph_pool, origins, {0.0f}, destinations, {}, 0, Vehicle_Components::Types::SOV, path, times, money,
               Static_Road_Cost{});
        EXPECT_EQ(money, given);
    }
}

TEST(AStar, OriginsAndDelaysOfDifferentLengthsStopTheSearch)
{
    auto network = make_static_network(grid_edges, grid_connections);
    Routable_Agent_Implementation agent;
    // Gives two origins but only one delay.
    std::vector<global_edge_id> origins = ids({1, 3}), destinations = ids({7}), path;
    std::vector<float> times;
    float money = -1.0f;
    try
    {
        A_Star(agent, *network->_graph_pool, origins, {0.0f}, destinations, {}, 0, Vehicle_Components::Types::SOV, path, times, money,
               Static_Road_Cost{});
        // Reached only if A_Star returns instead of throwing.
        FAIL() << "mismatch accepted";
    }
    catch (const std::runtime_error& error)
    {
        // The mismatch surfaces as a runtime_error whose text carries the search's message after a
        // generic prefix.
        EXPECT_STREQ(error.what(), "An exception occurred, check your logs: Start IDs and entry delays size mismatch!");
    }
}
} // namespace velmora::test
