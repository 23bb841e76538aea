#pragma once
// The road graphs built from the network: one edge per directed road link, one connection per outbound
// turn movement of the link, into the edge of the movement's outbound link. Templates over the network,
// instantiated by the network's set-up of its routable networks.
#include <cstdint>

#include "core/Runtime_Error.h"
#include "routing/Routable_Network_Implementation.h"
#include "traffic_simulator/Link_Data.h"

namespace Routing_Components::Implementations
{
namespace road_graph_detail
{
namespace Link_Types = Link_Components::Types;

template <class Link> uint64_t edge_id_of(const Link& link)
{
    return static_cast<uint64_t>(static_cast<int64_t>(link.uuid));
}

// What the searches multiply with the traveller's link-class coefficient: a sign at the downstream end first,
// then a signal, then the class of road.
template <class Link> float link_class_weight(const Link& link)
{
    if (link.has_sign)
        return 1.0f;
    if (link.downstream_is_signalized)
        return 0.5f;
    if (link.link_type == Link_Types::ARTERIAL || link.link_type == Link_Types::LOCAL ||
        link.link_type == Link_Types::EXTERNAL)
        return 0.1f;
    return 0.0f;
}

// The fields both road graphs take from a link; the search labels keep their fresh values.
template <class Link> void fill_road_edge(const Link& link, velmora::A_Star_Edge_Implementation& edge)
{
    // Node coordinates are metres; the heuristic measures in feet.
    edge._x = link.downstream_intersection->x * 1250.0f / 381.0f;
    edge._y = link.downstream_intersection->y * 1250.0f / 381.0f;
    edge._edge_id = edge_id_of(link);
    edge._time_cost = link.free_flow_cost;
    edge._toll = link.link_toll;
    edge._toll_mdt = link.link_toll_md_truck;
    edge._toll_hdt = link.link_toll_hd_truck;
    edge._length = link.length;
    edge._link_class_weight = link_class_weight(link);
    edge._is_highway = link.link_type <= Link_Types::EXPRESSWAY;
}

// Adds one edge per road link of the network, in link-list order; `connect(movement)` gives the attributes
// of the connection through an outbound turn movement.
template <class StoredEdge, class Network, class Fill, class Connect>
void add_road_edges(velmora::Typed_Graph_Implementation<StoredEdge>& graph, const Network& network,
                    int error_line, Fill&& fill, Connect&& connect)
{
    velmora::Input_Edge<StoredEdge> input;
    input._connection_groups.emplace_back();
    auto& group = input._connection_groups.front();
    for (const auto* link : network.links)
    {
        if (!Link_Types::is_drive_link(link->link_type))
            continue;
        input._record = StoredEdge{};
        fill_road_edge(*link, input._record);
        fill(*link, input._record);
        group.clear();
        for (const auto* movement : link->outbound_turn_movements)
        {
            if (!Link_Types::is_drive_link(movement->outbound_link->link_type))
                RAISE_ERROR("libs/routing/Routable_Network_Methods", error_line,
                            "outbound_turn_movements should never contain a non-drive link!");
            group.add_neighbor(edge_id_of(*movement->outbound_link), connect(*movement));
        }
        graph.Add_Edge(input);
    }
    graph.Compile_Graph();
}
} // namespace road_graph_detail

template <class Network>
void Routable_Network_Implementation::_construct_routable_network(const Network& network)
{
    using Edge = Types::static_attributes;
    auto& graph = _graph_pool->Create_New_Graph<Edge>();
    _static_network_graph_id = static_cast<uint32_t>(graph._graph_id);
    road_graph_detail::add_road_edges(
        graph, network, 573, [](const auto& link, Edge& edge) { edge._mode_mask = link.mode_mask; },
        [](const auto&) {
            return Types::static_to_static{0.0f, 0.0f};
        });
}

template <class Network>
void Routable_Network_Implementation::_construct_time_dependent_routable_network(const Network& network)
{
    using Edge = Types::time_dependent_attributes;
    Edge::_moe_data = &_moe_data;
    Types::time_dependent_to_time_dependent::_turn_moe_data = &_turn_moe_data;
    auto& graph = _graph_pool->Create_New_Graph<Edge>();
    _time_dep_network_graph_id = static_cast<uint32_t>(graph._graph_id);
    // A link or turn without a column has no series: the searches use its current cost.
    const auto column = [](const std::unordered_map<uint32_t, uint32_t>& columns,
                           const velmora::H5_Data_Array<float>& table, int32_t id) -> const float*
    {
        const auto found = columns.find(static_cast<uint32_t>(id));
        return found == columns.end() ? nullptr : table._data.data() + found->second;
    };
    road_graph_detail::add_road_edges(
        graph, network, 398,
        [&](const auto& link, Edge& edge)
        { edge._ttime_series = column(_link_id_to_moe_data, _moe_data, link.uuid); },
        [&](const auto& movement)
        {
            return Types::time_dependent_to_time_dependent{
                0.0f, 0.0f, column(_turn_id_to_moe_data, _turn_moe_data, movement.uuid)};
        });
}
} // namespace Routing_Components::Implementations
