#pragma once
// Builders of small static road graphs for the routing tests, and the adaptor that turns a TNTP network
// into one: TNTP link i becomes edge 2 x (i + 1), and each pair of consecutive links a connection.
#include <cstdint>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "common/tntp.h"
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
    input._record._toll_mdt = 2.0f * edge.toll;
    input._record._toll_hdt = 3.0f * edge.toll;
    input._record._link_class_weight = edge.link_class_weight;
    return input;
}

// One edge per entry, each with one connection group holding its connections in the given order.
inline void add_static_edges(Routing_Graphs::Static_Graph& graph, const std::vector<Test_Edge>& edges,
                             const std::vector<Test_Connection>& connections)
{
    std::unordered_map<uint64_t, std::vector<const Test_Connection*>> outgoing;
    for (const auto& connection : connections)
        outgoing[connection.from].push_back(&connection);
    for (const auto& edge : edges)
    {
        auto input = make_input_edge(edge);
        input._connection_groups.emplace_back();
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
    Routable_Network_Implementation::_static_network_graph_id = static_cast<uint32_t>(graph._graph_id);
    add_static_edges(graph, edges, connections);
    graph.Compile_Graph();
    network->_graph_pool->Link_Graphs();
    return network;
}

// A TNTP network as test edges and connections, with the successors of each link for reference searches.
struct Tntp_Road_Graph
{
    std::vector<Test_Edge> edges; // edge i is TNTP link i
    std::vector<Test_Connection> connections;
    std::vector<std::vector<uint32_t>> successors; // link indexes, in connection order
};

inline uint64_t tntp_edge_id(size_t link_index) { return 2 * (static_cast<uint64_t>(link_index) + 1); }

// Free-flow times (minutes to seconds), lengths (miles to metres), node coordinates as feet at the link's
// head node, and every link leaving a link's head node as its successor unless that node is a zone.
inline Tntp_Road_Graph adapt_tntp_network(const Tntp_Network& tntp)
{
    std::unordered_map<int32_t, const Tntp_Node*> nodes;
    for (const auto& node : tntp.nodes)
        nodes[node.id] = &node;
    std::unordered_map<int32_t, std::vector<uint32_t>> leaving;
    for (size_t i = 0; i < tntp.links.size(); ++i)
        leaving[tntp.links[i].init_node].push_back(static_cast<uint32_t>(i));

    Tntp_Road_Graph graph;
    graph.edges.reserve(tntp.links.size());
    graph.successors.resize(tntp.links.size());
    for (size_t i = 0; i < tntp.links.size(); ++i)
    {
        const Tntp_Link& link = tntp.links[i];
        Test_Edge edge;
        edge.id = tntp_edge_id(i);
        edge.time = static_cast<float>(link.free_flow_time * 60.0);
        edge.length = static_cast<float>(link.length * 1609.344);
        const auto head = nodes.find(link.term_node);
        if (head != nodes.end())
        {
            edge.x = static_cast<float>(head->second->x);
            edge.y = static_cast<float>(head->second->y);
        }
        edge.link_class_weight = link.link_type == 1 ? 0.0f : 0.1f;
        graph.edges.push_back(edge);
        if (link.term_node < tntp.first_thru_node)
            continue;
        for (uint32_t next : leaving[link.term_node])
        {
            graph.connections.push_back(Test_Connection{edge.id, tntp_edge_id(next), 0.0f});
            graph.successors[i].push_back(next);
        }
    }
    return graph;
}

// Origin and destination links of one trip, as link indexes of a TNTP network, with entry delays.
struct Od_Pair
{
    std::vector<uint32_t> origins;
    std::vector<float> delays;
    std::vector<uint32_t> destinations;
};

// One or two origins (delays up to a minute) and one or two destinations per pair, from a fixed seed.
inline std::vector<Od_Pair> random_pairs(size_t link_count, size_t count, uint64_t seed)
{
    std::mt19937_64 engine(seed);
    std::uniform_int_distribution<uint32_t> link(0, static_cast<uint32_t>(link_count - 1));
    std::uniform_int_distribution<int> how_many(1, 2);
    std::uniform_real_distribution<float> delay(0.0f, 60.0f);
    std::vector<Od_Pair> pairs(count);
    for (Od_Pair& pair : pairs)
    {
        for (int i = how_many(engine); i > 0; --i)
        {
            pair.origins.push_back(link(engine));
            pair.delays.push_back(delay(engine));
        }
        for (int i = how_many(engine); i > 0; --i)
            pair.destinations.push_back(link(engine));
    }
    return pairs;
}

// A routable network with the static road graph of a TNTP network.
inline std::unique_ptr<Routable_Network_Implementation> make_static_network(const Tntp_Road_Graph& graph)
{
    return make_static_network(graph.edges, graph.connections);
}
} // namespace velmora::test
