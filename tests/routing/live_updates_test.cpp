// The traffic model's writes into a routable network, and the arrival-time re-estimate along a route.
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/Logger.h"
#include "routing/Graph_Pool_Implementation.h"
#include "routing/Routable_Network_Implementation.h"

namespace
{
using Routing_Components::Implementations::Routable_Network_Implementation;
using Routing_Components::Types::static_attributes;
using Routing_Components::Types::static_to_static;
using Routing_Components::Types::time_dependent_attributes;
using Routing_Components::Types::time_dependent_to_time_dependent;
using velmora::Input_Edge;

// Both road graphs over the links 2 -> {4, 6}, 4 -> 6; link 2 has two connection groups, the second of one entry.
class Live_Updates : public testing::Test
{
protected:
    void SetUp() override
    {
        // A runtime error prints its trace; keep it out of the test output.
        velmora::Velmora_Logging_Interface::setup_test_logger();
        testing::internal::CaptureStdout();
        network._graph_pool = std::make_unique<velmora::Graph_Pool_Implementation>();
        auto& fixed = network._graph_pool->Create_New_Graph<static_attributes>();
        auto& timed = network._graph_pool->Create_New_Graph<time_dependent_attributes>();
        Routable_Network_Implementation::_static_network_graph_id = static_cast<std::uint32_t>(fixed._graph_id);
        Routable_Network_Implementation::_time_dep_network_graph_id = static_cast<std::uint32_t>(timed._graph_id);
        add(fixed, {2, 10, {{4, 6}, {6}}}, static_to_static{1, 1});
        add(fixed, {4, 50, {{6}}}, static_to_static{1, 1});
        add(fixed, {6, 20, {}}, static_to_static{1, 1});
        add(timed, {2, 10, {{4, 6}, {6}}}, time_dependent_to_time_dependent{7, 7, nullptr});
        add(timed, {4, 50, {{6}}}, time_dependent_to_time_dependent{3, 3, nullptr});
        add(timed, {6, 20, {}}, time_dependent_to_time_dependent{0, 0, nullptr});
        fixed.Compile_Graph();
        timed.Compile_Graph();
        network._graph_pool->Link_Graphs();
    }
    void TearDown() override
    {
        testing::internal::GetCapturedStdout();
        Routable_Network_Implementation::_static_network_graph_id = Routable_Network_Implementation::NO_GRAPH;
        Routable_Network_Implementation::_time_dep_network_graph_id = Routable_Network_Implementation::NO_GRAPH;
    }

    struct Edge_Layout
    {
        std::uint64_t id;
        float time;
        std::vector<std::vector<std::uint64_t>> groups;
    };
    template <class Record, class Attributes>
    static void add(velmora::Typed_Graph_Implementation<Record>& graph, const Edge_Layout& layout, Attributes attributes)
    {
        Input_Edge<Record> input;
        input._record._edge_id = layout.id;
        input._record._time_cost = layout.time;
        input._record._mode_mask = ~std::uint64_t{0};
        for (const auto& group : layout.groups)
        {
            input._connection_groups.emplace_back();
            for (const auto neighbour : group) input._connection_groups.back().add_neighbor(neighbour, attributes);
        }
        graph.Add_Edge(input);
    }

    template <class Record>
    Record* edge(std::uint32_t graph_id, std::uint64_t id)
    {
        return network._graph_pool->Get_Edge<Record>({graph_id, id});
    }

    Routable_Network_Implementation network;
};

TEST_F(Live_Updates, TheLiveGraphTakesTheTimeTollsAndTheTurnOfEveryGroupLongEnough)
{
    network._update_edge_turn_cost(2, 1, 12, 30, 1.5f, 2.5f, 3.5f);
    auto* timed = edge<time_dependent_attributes>(Routable_Network_Implementation::_time_dep_network_graph_id, 2);
    EXPECT_EQ(timed->_time_cost, 12);
    EXPECT_EQ(timed->_toll, 1.5f);
    EXPECT_EQ(timed->_toll_mdt, 2.5f);
    EXPECT_EQ(timed->_toll_hdt, 3.5f);
    std::vector<float> costs;
    velmora::for_each_connection_group(*timed, [&](auto& group) {
        for (const auto& entry : group) costs.push_back(entry._attributes._turn_cost + entry._attributes._turn_penalty);
    });
    // Turn 1 of the first group; the second group has a single turn and keeps it.
    EXPECT_EQ(costs, (std::vector<float>{14, 60, 14}));
    // The static graph is not the live one while the time-dependent graph exists.
    EXPECT_EQ(edge<static_attributes>(Routable_Network_Implementation::_static_network_graph_id, 2)->_time_cost, 10);

    Routable_Network_Implementation::_time_dep_network_graph_id = Routable_Network_Implementation::NO_GRAPH;
    network._update_edge_turn_cost(2, 0, 11, 5, 0, 0, 0);
    auto* fixed = edge<static_attributes>(Routable_Network_Implementation::_static_network_graph_id, 2);
    EXPECT_EQ(fixed->_time_cost, 11);
    costs.clear();
    velmora::for_each_connection_group(*fixed, [&](auto& group) {
        for (const auto& entry : group) costs.push_back(entry._attributes._turn_penalty);
    });
    EXPECT_EQ(costs, (std::vector<float>{5, 1, 5}));

    try
    {
        network._update_edge_turn_cost(8, 0, 11, 5, 0, 0, 0);
        ADD_FAILURE() << "no error for an unknown link";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()), "An exception occurred, check your logs: ERROR in update_edge_turn_cost: edge "
                                         "not found, id=8, edge_cost=11, outbound_turn_index=0, turn_cost'5\n");
    }
}

// The road searches read their own compact copy of the costs: after the updates of link 2 (time 12, its turns
// 30) and link 4 (time 33, trucks' tolls) the live graph routes 2 -> 4 in 12 + 30 + 33 s with link 4's toll,
// and so does a copy of the network made afterwards; before them it took 10 + 1 + 50 s (static) or
// 10 + 7 + 50 s (time-dependent) without toll.
TEST_F(Live_Updates, SearchesRouteByTheUpdatedCostsOfTheLiveGraph)
{
    const auto route = [](const Routable_Network_Implementation& routable, bool time_dependent,
                          Vehicle_Components::Types::Vehicle_Type_Keys mode) {
        velmora::Routable_Agent_Implementation agent;
        std::vector<std::uint32_t> origins{2}, destinations{4};
        std::vector<velmora::global_edge_id> path;
        std::vector<float> times;
        float money = -1.0f;
        if (time_dependent)
            routable._compute_time_dependent_network_path(agent, origins, {0.0f}, destinations, {}, 28800.0f, mode,
                                                          path, times, money, 0.0f);
        else
            routable._compute_static_network_path(agent, origins, {0.0f}, destinations, {}, mode, path, times,
                                                  money);
        std::vector<std::uint64_t> ids;
        for (const auto& id : path) ids.push_back(id.edge_id);
        return std::make_tuple(ids, times.empty() ? -1.0f : times.back(), money);
    };
    using Vehicle_Components::Types::HD_TRUCK;
    using Vehicle_Components::Types::MD_TRUCK;
    using Vehicle_Components::Types::SOV;
    const std::vector<std::uint64_t> path{2, 4};
    // The time-dependent graph is the live one while it exists; then the static graph.
    for (const bool time_dependent : {true, false})
    {
        SCOPED_TRACE(time_dependent ? "time-dependent" : "static");
        if (!time_dependent)
            Routable_Network_Implementation::_time_dep_network_graph_id = Routable_Network_Implementation::NO_GRAPH;
        const float stale_time = time_dependent ? 67.0f : 61.0f;
        EXPECT_EQ(route(network, time_dependent, HD_TRUCK), std::make_tuple(path, stale_time, 0.0f));
        const auto before = network._create_routable_network_copy();
        network._update_edge_turn_cost(2, 0, 12, 30, 0, 0, 0);
        network._update_edge_turn_cost(4, 0, 33, 9, 1.5f, 2.5f, 3.5f);
        const auto after = network._create_routable_network_copy();
        const struct
        {
            const Routable_Network_Implementation& routable;
            Vehicle_Components::Types::Vehicle_Type_Keys mode;
            float time, money;
        } cases[] = {{network, HD_TRUCK, 75, 3.5f}, {network, MD_TRUCK, 75, 2.5f}, {network, SOV, 75, 1.5f},
                     {*after, HD_TRUCK, 75, 3.5f},  {*before, HD_TRUCK, stale_time, 0}};
        for (const auto& c : cases)
            EXPECT_EQ(route(c.routable, time_dependent, c.mode), std::make_tuple(path, c.time, c.money));
    }
}

// Without historical series the time of a turn is its penalty plus the next link's time: entering 4 from 2
// costs 7 + 50, entering 6 from 4 costs 3 + 20; the last link's own time is not part of the estimate.
TEST_F(Live_Updates, ArrivalEstimateSumsTheTurnsUpToTheLastLink)
{
    EXPECT_EQ(network._update_time_dependent_network_eta(28800.7f, {2, 4}, 0), 10 + 7 + 50 - 50);
    EXPECT_EQ(network._update_time_dependent_network_eta(28800, {2, 4, 6}, 0), 10 + 57 + 23 - 20);
    EXPECT_EQ(network._update_time_dependent_network_eta(28800, {2}, 0), 0);
}
} // namespace
