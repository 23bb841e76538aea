// Graph records, compilation, linking and per-thread copies.
#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include "routing/A_Star.h"
#include "routing/Graph_Pool_Implementation.h"
#include "road_graph_fixtures.h"

namespace velmora::test
{
namespace
{
using Routing_Graphs::Static_Graph;

// 10 -> 20 -> 30, 10 -> 40 -> 30 (40 is a dead end group of its own), 50 has an empty group.
const std::vector<Test_Edge> diamond_edges = {
    {10, 5.0f, 100.0f, 0.0f, 0.0f}, {20, 5.0f, 100.0f, 100.0f, 0.0f}, {40, 2.0f, 100.0f, 0.0f, 100.0f},
    {30, 5.0f, 100.0f, 100.0f, 100.0f}, {50, 1.0f, 10.0f, 0.0f, 0.0f}};
// Connections are listed as from/to edge ids. Every id named here is one of diamond_edges, so
// linking resolves all of them, unlike the unresolvable 99 used further down.
const std::vector<Test_Connection> diamond_connections = {{10, 20}, {10, 40}, {20, 30}, {40, 30}};

// True when the address lies in the graph's compiled block, the half-open byte range starting at
// _graph_memory and running for _graph_size bytes. It tells a copy's pointers apart from its
// source's.
bool in_block(const Graph_Implementation& graph, const void* address)
{
    const auto* byte = static_cast<const std::byte*>(address);
    return byte >= graph._graph_memory.get() && byte < graph._graph_memory.get() + graph._graph_size;
}

// The search state a record must carry before any search: both costs unreached, no touched, closed
// or open-set flag, and no predecessor. It is checked on fresh records, on compiled records, and
// on the source after a search ran on its copy.
void expect_reset(const A_Star_Edge_Implementation& edge)
{
    EXPECT_EQ(edge._cost_from_origin, UNREACHED_COST);
    EXPECT_EQ(edge._estimated_cost_origin_destination, UNREACHED_COST);
    EXPECT_EQ(edge._touched, 0);
    EXPECT_EQ(edge._closed, 0);
    EXPECT_EQ(edge._in_open_set, 0);
    EXPECT_EQ(edge._came_from, nullptr);
}

// Gathers the resolved neighbour pointers of all of an edge's connection groups, group by group in
// compiled entry order. The result reflects whatever linking state the entries are in when it is
// called.
std::vector<A_Star_Edge_Implementation*> neighbours_of(A_Star_Edge_Implementation* edge)
{
    std::vector<A_Star_Edge_Implementation*> result;
    // The cast treats the record as static_attributes; every graph passed here in these tests was
    // built with that record type.
    for_each_connection_group(*static_cast<static_attributes*>(edge), [&](Custom_Connection_Group<static_attributes>& group) {
        for (auto& entry : group)
            result.push_back(entry._neighbor);
    });
    return result;
}
} // namespace

TEST(Graph, UnreachedCostIsHalfTheLargestFloat)
{
    // memcpy copies the float's bytes so its exact bit pattern can be compared without breaking
    // aliasing rules.
    uint32_t bits = 0;
    std::memcpy(&bits, &UNREACHED_COST, sizeof(bits));
    EXPECT_EQ(bits, 0x7EFFFFFFu);
    // A default-constructed record already passes the reset check, and its edge id is the largest
    // uint32 value.
    static_attributes fresh;
    expect_reset(fresh);
    EXPECT_EQ(fresh._edge_id, 4294967295u);
}

TEST(Graph, GetEdgeResolvesOnlyHeldIdsAndNeverInserts)
{
    auto network = make_static_network(diamond_edges, diamond_connections);
    const Graph_Pool_Implementation& pool = *network->_graph_pool;
    const Graph_Implementation& graph = *pool._graphs[0];

    // An id pairs a graph index with an edge id. The pool holds one graph, so graph 0 resolves and
    // graph 1 yields null rather than indexing past the end.
    EXPECT_NE(pool.Get_Edge(global_edge_id{0, 30}), nullptr);
    EXPECT_EQ(pool.Get_Edge(global_edge_id{1, 30}), nullptr); // graph id equal to the number of graphs
    // Records the map size so the lookup of the absent id 31 can be shown to add no entry.
    const size_t mapped = graph._edge_index->_position_of_id.size();
    EXPECT_EQ(pool.Get_Edge(global_edge_id{0, 31}), nullptr);
    EXPECT_EQ(graph._edge_index->_position_of_id.size(), mapped);
    // Asking for a record type other than the graph's own throws instead of handing back a wrongly
    // typed pointer.
    EXPECT_THROW(pool.Get_Edge<Routing_Components::Types::time_dependent_attributes>(global_edge_id{0, 30}),
                 std::runtime_error);
}

TEST(Graph, CompiledEdgesAreFreshRecordsInInsertionOrderOnWholeCacheLines)
{
    auto network = make_static_network(diamond_edges, diamond_connections);
    const auto& graph = static_cast<const Static_Graph&>(*network->_graph_pool->_graphs[0]);
    // Compiled records keep insertion order, so edge(i) must match diamond_edges[i].
    ASSERT_EQ(graph.edge_count(), diamond_edges.size());
    size_t expected_size = 0;
    for (size_t i = 0; i < diamond_edges.size(); ++i)
    {
        const static_attributes* edge = graph.edge(i);
        EXPECT_EQ(edge->_edge_id, diamond_edges[i].id);
        EXPECT_EQ(edge->_time_cost, diamond_edges[i].time);
        expect_reset(*edge);
        // Each record starts on a 64-byte boundary, and its connection groups begin right after
        // the record itself.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(edge) % 64, 0u);
        EXPECT_EQ(edge->_begin_connection_groups, reinterpret_cast<const std::byte*>(edge + 1));
        // A slot runs from the record's start to the end of its groups, sized by
        // graph_slot_length. The slots summing to exactly the block size means nothing else sits
        // between them.
        expected_size += graph_slot_length(static_cast<size_t>(edge->_end_connection_groups -
                                                               reinterpret_cast<const std::byte*>(edge)));
    }
    EXPECT_EQ(graph._graph_size, expected_size);
    // Edge 10's neighbours 20 and 40 are records 1 and 2, in the order their connections were
    // listed.
    EXPECT_EQ(neighbours_of(graph.edge(0)), (std::vector<A_Star_Edge_Implementation*>{graph.edge(1), graph.edge(2)}));
}

TEST(Graph, SlotOfContentOnWholeLinesStillGetsAFurtherLine)
{
    // The slot is (n / 64 + 1) whole 64-byte lines. So 127 bytes take 2 lines (128), 128 bytes
    // take 3 lines (192), and 0 bytes still take 1 line (64).
    EXPECT_EQ(graph_slot_length(128), 192u);
    EXPECT_EQ(graph_slot_length(127), 128u);
    EXPECT_EQ(graph_slot_length(0), 64u);
}

TEST(Graph, EmptyGroupIsABareHeaderThatLinksToNothing)
{
    auto network = make_static_network(diamond_edges, diamond_connections);
    // Edge 50 appears in no connection. Its group therefore holds no entries, is only a header,
    // and the record's groups end right after it.
    auto* edge = network->_graph_pool->Get_Edge<static_attributes>(global_edge_id{0, 50});
    auto* group = reinterpret_cast<Custom_Connection_Group<static_attributes>*>(edge->_begin_connection_groups);
    EXPECT_EQ(group->_num_neighbors, 0u);
    EXPECT_EQ(group->Next_Connection_Group(), edge->_begin_connection_groups + sizeof(*group));
    EXPECT_EQ(edge->_end_connection_groups, group->Next_Connection_Group());
    // An empty group must come through unlinking and relinking unharmed with a resolver that finds
    // nothing, since it has no entries to resolve.
    group->Unlink_Edges();
    group->Link_Edges([](uint64_t) -> static_attributes* { return nullptr; });
}

TEST(Graph, CompilingTwiceChangesNothingAndAnEmptyGraphCompiles)
{
    Graph_Pool_Implementation pool;
    auto& graph = pool.Create_New_Graph<static_attributes>();
    add_static_edges(graph, diamond_edges, diamond_connections);
    graph.Compile_Graph();
    const std::byte* block = graph._graph_memory.get();
    // Compiling again keeps the same block rather than building a new one.
    graph.Compile_Graph();
    EXPECT_EQ(graph._graph_memory.get(), block);

    auto& empty = pool.Create_New_Graph<static_attributes>();
    // The second graph created in the pool gets id 1.
    EXPECT_EQ(empty._graph_id, 1);
    empty.Compile_Graph();
    // Linking runs once every graph is compiled, and the empty graph contributes no bytes to any
    // block.
    pool.Link_Graphs();
    EXPECT_EQ(empty.edge_count(), 0u);
    EXPECT_EQ(empty._graph_size, 0u);
    // A copy keeps both graphs, and the empty one stays empty.
    auto copy = pool.Create_Copy();
    EXPECT_EQ(copy->_graph_count, 2);
    EXPECT_EQ(copy->_graphs[1]->edge_count(), 0u);
}

TEST(Graph, DuplicateEdgeStopsTheBuild)
{
    Graph_Pool_Implementation pool;
    auto& graph = pool.Create_New_Graph<static_attributes>();
    // Only the id matters for the duplicate check. The second add with id 7 throws, with the id in
    // the message.
    graph.Add_Edge(make_input_edge(Test_Edge{7}));
    try
    {
        graph.Add_Edge(make_input_edge(Test_Edge{7}));
        FAIL() << "duplicate accepted";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "An exception occurred, check your logs: Duplicate Edge Added: 7");
    }
}

TEST(Graph, NeighbourOutsideTheGraphStopsTheLinking)
{
    Graph_Pool_Implementation pool;
    auto& graph = pool.Create_New_Graph<static_attributes>();
    // Edge 1 names neighbour 99, which no graph holds. Compiling accepts it; only linking fails.
    add_static_edges(graph, {{1}, {2}}, {{1, 2}, {1, 99}});
    graph.Compile_Graph();
    try
    {
        pool.Link_Graphs();
        FAIL() << "unresolved neighbour accepted";
    }
    catch (const std::runtime_error& error)
    {
        // typeid names are implementation-defined, so the expected message is built from the same
        // call.
        const std::string name = typeid(static_attributes).name();
        EXPECT_EQ(std::string(error.what()), "An exception occurred, check your logs: Failed to create a link from graph:\n\t" +
                                                 name + "\n\tto graph: " + name + "\n\tusing link: 99");
    }
}

TEST(Graph, UnlinkingThenLinkingRestoresThePointers)
{
    auto network = make_static_network(diamond_edges, diamond_connections);
    auto& graph = static_cast<Static_Graph&>(*network->_graph_pool->_graphs[0]);
    const auto before = neighbours_of(graph.edge(0));
    for (size_t i = 0; i < graph.edge_count(); ++i)
        for_each_connection_group(*graph.edge(i), [](Custom_Connection_Group<static_attributes>& group) { group.Unlink_Edges(); });
    // Unlinked entries still keep the neighbour's edge id, and relinking resolves the pointers
    // from that id.
    auto* group = reinterpret_cast<Custom_Connection_Group<static_attributes>*>(graph.edge(0)->_begin_connection_groups);
    EXPECT_EQ(group->begin()->_neighbor_id, 20u);
    // Relinking must give back exactly the pointers taken before unlinking.
    network->_graph_pool->Link_Graphs();
    EXPECT_EQ(neighbours_of(graph.edge(0)), before);
}

TEST(Graph, CopyPointsIntoItsOwnBlockAndSearchesLikeTheSource)
{
    auto source = make_static_network(diamond_edges, diamond_connections);
    auto copy = source->_create_routable_network_copy();
    const Graph_Implementation& source_graph = *source->_graph_pool->_graphs[0];
    const Graph_Implementation& copy_graph = *copy->_graph_pool->_graphs[0];
    EXPECT_EQ(copy_graph._graph_id, source_graph._graph_id);
    EXPECT_EQ(copy->_graph_pool->_graph_count, source->_graph_pool->_graph_count);
    // The copy's graph points back to the copy's pool, not the source's.
    EXPECT_EQ(copy_graph._graph_pool, copy->_graph_pool.get());
    for (size_t i = 0; i < copy_graph.edge_count(); ++i)
    {
        A_Star_Edge_Implementation* edge = copy_graph.edge_at(i);
        // Group and neighbour pointers of the copy all lie in the copy's own block and none in the
        // source's, so a search writing labels on one leaves the other untouched.
        EXPECT_TRUE(in_block(copy_graph, edge->_begin_connection_groups));
        for (A_Star_Edge_Implementation* neighbour : neighbours_of(edge))
        {
            EXPECT_TRUE(in_block(copy_graph, neighbour));
            EXPECT_FALSE(in_block(source_graph, neighbour));
        }
    }

    Routable_Agent_Implementation agent;
    std::vector<global_edge_id> path_source, path_copy;
    std::vector<float> times_source, times_copy;
    float money = -1.0f;
    std::vector<uint32_t> origins{10}, destinations{30};
    const float copy_result = copy->_compute_static_network_path(agent, origins, {0.0f}, destinations, {}, Vehicle_Components::Types::SOV,
                                                                 path_copy, times_copy, money);
    // The search on the copy must leave every record of the source in its reset state.
    for (size_t i = 0; i < source_graph.edge_count(); ++i)
        expect_reset(*source_graph.edge_at(i));
    // Inputs and money are restored so both searches start from identical arguments.
    origins = {10};
    destinations = {30};
    money = -1.0f;
    const float source_result = source->_compute_static_network_path(agent, origins, {0.0f}, destinations, {}, Vehicle_Components::Types::SOV,
                                                                     path_source, times_source, money);
    EXPECT_EQ(copy_result, source_result);
    EXPECT_EQ(path_copy, path_source);
    EXPECT_EQ(times_copy, times_source);
    // The route passes through 40, whose time of 2 is less than 20's time of 5.
    EXPECT_EQ(path_copy, (std::vector<global_edge_id>{{0, 10}, {0, 40}, {0, 30}}));
}

// The shared index lists each edge's neighbours by rank in the order of its compiled entries, and the ranks are
// the block order: what the road A* walks instead of the neighbours' records, on the graph and on its copy.
TEST(Graph, NeighbourRanksFollowTheCompiledEntriesInBlockOrder)
{
    auto source = make_static_network(diamond_edges, diamond_connections);
    auto copy = source->_create_routable_network_copy();
    for (const auto* network : {source.get(), copy.get()})
    {
        const Graph_Implementation& graph = *network->_graph_pool->_graphs[0];
        const Graph_Edge_Index& index = *graph._edge_index;
        // One position per rank, plus one extra _first_neighbor entry, so rank r's neighbours are
        // the range from _first_neighbor[r] to _first_neighbor[r + 1].
        ASSERT_EQ(index._position_of_rank.size(), graph.edge_count());
        ASSERT_EQ(index._first_neighbor.size(), graph.edge_count() + 1);
        const auto rank_of = [&](const A_Star_Edge_Implementation* edge) {
            // Rank is found through the record's _graph_position, which works the same for records
            // of the source and of the copy.
            return index._rank_of_position[edge->_graph_position];
        };
        for (uint32_t rank = 0; rank < graph.edge_count(); ++rank)
        {
            A_Star_Edge_Implementation* edge = graph.edge_at(index._position_of_rank[rank]);
            EXPECT_EQ(rank_of(edge), rank);
            if (rank > 0)
            {
                // Each rank's record lies at a higher address than the previous rank's, so ranks
                // follow block order.
                EXPECT_LT(graph.edge_at(index._position_of_rank[rank - 1]), edge) << "rank " << rank;
            }
            std::vector<uint32_t> linked;
            for (const A_Star_Edge_Implementation* neighbour : neighbours_of(edge))
                linked.push_back(rank_of(neighbour));
            const std::vector<uint32_t> listed(index._neighbor_ranks.begin() + index._first_neighbor[rank],
                                               index._neighbor_ranks.begin() + index._first_neighbor[rank + 1]);
            // The index's list for this rank must equal, entry for entry, the ranks of the linked
            // neighbours in compiled group order.
            EXPECT_EQ(listed, linked) << "edge " << edge->_edge_id;
        }
    }
}
} // namespace velmora::test
