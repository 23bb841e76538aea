/*
 * Builds a compiled static road graph for the routing tests from plain lists of edges and turns.
 * make_static_network creates a graph in a fresh pool and records its id as the network's static
 * graph id. It then adds each edge through add_static_edges, compiles the graph and links the
 * pool, in that order. Each Test_Edge becomes one input edge, whose neighbors are the
 * Test_Connection entries whose from equals its id.
 */
#pragma once
// Builders of small static road graphs for the routing tests.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "routing/Graph_Pool_Implementation.h"
#include "routing/Routable_Network_Implementation.h"

namespace velmora::test
{
using Routing_Components::Implementations::Routable_Network_Implementation;
using Routing_Components::Types::static_attributes;
using Routing_Components::Types::static_to_static;

struct Test_Edge
{
    uint64_t id = 0;
    float time = 1.0f;     // s
    float length = 100.0f; // m
    float x = 0.0f;        // ft
    float y = 0.0f;        // ft
    uint64_t mask = 128;
    float toll = 0.0f;
    float link_class_weight = 0.0f;
};

struct Test_Connection
{
    uint64_t from = 0;
    uint64_t to = 0;
    float turn_penalty = 0.0f;
};

inline Input_Edge<static_attributes> make_input_edge(const Test_Edge& edge)
{
    Input_Edge<static_attributes> input;
    input._record._edge_id = edge.id;
    input._record._time_cost = edge.time;
    input._record._length = edge.length;
    input._record._x = edge.x;
    input._record._y = edge.y;
    input._record._mode_mask = edge.mask;
    input._record._toll = edge.toll;
    // The two other toll fields are fixed multiples of the toll: a toll of 1.5 gives 3.0 and 4.5.
    input._record._toll_mdt = 2.0f * edge.toll;
    input._record._toll_hdt = 3.0f * edge.toll;
    input._record._link_class_weight = edge.link_class_weight;
    return input;
}

// One edge per entry, each with one connection group holding its connections in the given order.
inline void add_static_edges(Routing_Graphs::Static_Graph& graph, const std::vector<Test_Edge>& edges,
                             const std::vector<Test_Connection>& connections)
{
    // Holds pointers into connections, which the caller's vector keeps alive for this whole call.
    std::unordered_map<uint64_t, std::vector<const Test_Connection*>> outgoing;
    for (const auto& connection : connections)
        outgoing[connection.from].push_back(&connection);
    for (const auto& edge : edges)
    {
        auto input = make_input_edge(edge);
        input._connection_groups.emplace_back();
        // An edge with no outgoing connection gets an empty vector from operator[], so its one
        // group stays empty. Connections whose from matches no edge are never added.
        for (const Test_Connection* connection : outgoing[edge.id])
            input._connection_groups.back().add_neighbor(connection->to, static_to_static{0.0f, connection->turn_penalty});
        graph.Add_Edge(input);
    }
}

// A routable network with one compiled and linked static road graph.
inline std::unique_ptr<Routable_Network_Implementation> make_static_network(const std::vector<Test_Edge>& edges,
                                                                           const std::vector<Test_Connection>& connections)
{
    auto network = std::make_unique<Routable_Network_Implementation>();
    network->_graph_pool = std::make_unique<Graph_Pool_Implementation>();
    auto& graph = network->_graph_pool->Create_New_Graph<static_attributes>();
    // This is a static member, so every network made here shares it and the last call sets it.
    Routable_Network_Implementation::_static_network_graph_id = static_cast<uint32_t>(graph._graph_id);
    add_static_edges(graph, edges, connections);
    graph.Compile_Graph();
    network->_graph_pool->Link_Graphs();
    return network;
}
} // namespace velmora::test
