#pragma once
// The routing graphs built from the network. Road graphs: one edge per directed road link, one connection per
// outbound turn movement of the link, into the edge of the movement's outbound link. Multimodal graph: one edge
// per link of any kind, one connection per outbound multimodal movement. Templates over the network,
// instantiated by the network's set-up of its routable networks.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "routing/Routable_Network_Implementation.h"
#include "traffic_simulator/links/Link_Data.h"
#include "transit_agencies_operations/Transit_Pattern_Implementation.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Implementation.h"
#include "transit_agencies_operations/Transit_Zone_Implementation.h"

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

// The fields every graph takes from a link; the search labels keep their fresh values.
template <class Link> void fill_link_edge(const Link& link, velmora::A_Star_Edge_Implementation& edge)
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
    edge._is_highway = link.link_type <= Link_Types::EXPRESSWAY;
}

// The column of a link or turn in a historical table, null when it has none: the searches then use its current
// cost.
inline const float* historical_column(const std::unordered_map<uint32_t, uint32_t>& columns,
                                      const velmora::H5_Data_Array<float>& table, int32_t id)
{
    const auto found = columns.find(static_cast<uint32_t>(id));
    return found == columns.end() ? nullptr : table._data.data() + found->second;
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
        fill_link_edge(*link, input._record);
        input._record._link_class_weight = link_class_weight(*link);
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
    using road_graph_detail::historical_column;
    road_graph_detail::add_road_edges(
        graph, network, 398,
        [&](const auto& link, Edge& edge)
        { edge._ttime_series = historical_column(_link_id_to_moe_data, _moe_data, link.uuid); },
        [&](const auto& movement)
        {
            return Types::time_dependent_to_time_dependent{
                0.0f, 0.0f, historical_column(_turn_id_to_moe_data, _turn_moe_data, movement.uuid)};
        });
}

template <class Network>
void Routable_Network_Implementation::_construct_multimodal_routable_network(Network& network)
{
    namespace Link_Types = Link_Components::Types;
    using Edge = Types::multimodal_attributes;
    using Link = std::remove_pointer_t<typename decltype(network.links)::value_type>;
    using road_graph_detail::historical_column;
    // Transit is never assumed faster than 50 mph.
    constexpr float transit_speed_bound = 22.352f; // m/s

    Edge::_moe_data = &_moe_data;
    Types::multimodal_to_multimodal::_turn_moe_data = &_turn_moe_data;
    velmora::Velmora_Logging_Interface::info("Constructing multi-modal routable network...");
    auto& graph = _graph_pool->Create_New_Graph<Edge>();
    _multimodal_network_graph_id = static_cast<uint32_t>(graph._graph_id);

    // The fastest scheduled run of a pattern link over its pattern's trips; link i leaves stop i.
    const auto shortest_run = [&network](const Link& link)
    {
        float shortest = velmora::UNREACHED_COST;
        const auto* attributes = network.multimodal_links.find(link.uuid);
        if (attributes == nullptr || attributes->pattern == nullptr || attributes->pattern_index < 0)
            return shortest;
        const auto position = static_cast<size_t>(attributes->pattern_index);
        for (const auto* trip : attributes->pattern->trips)
            shortest = std::min(shortest, static_cast<float>(trip->scheduled_arrivals.at(position + 1) -
                                                             trip->scheduled_arrivals.at(position)));
        return shortest;
    };

    // Every edge starts with a clean fare state per agency; the graph keeps its own copy of each vector.
    const size_t agency_count = network.transit_agencies.size();
    std::vector<int32_t> boardings(agency_count, 0);
    std::vector<float> ticket_start_times(agency_count, 0.0f);
    std::vector<int32_t> boarding_zones(agency_count, -1);

    const auto& parameters = _routing_model_parameters;
    auto departures = std::make_shared<std::vector<int32_t>>();
    velmora::Input_Edge<Edge> input;
    input._connection_groups.emplace_back();
    auto& group = input._connection_groups.front();
    for (Link* link : network.links)
    {
        input._record = Edge{};
        Edge& edge = input._record;
        road_graph_detail::fill_link_edge(*link, edge);
        edge._agency_boardings = &boardings;
        edge._agency_ticket_start_time = &ticket_start_times;
        edge._agency_boarding_zone = &boarding_zones;
        edge._link = link;
        edge._link_type = link->link_type;
        edge._zone_index = link->zone_index;
        if (const auto* attributes = network.multimodal_links.find(link->uuid))
        {
            edge._pattern = attributes->pattern;
            edge._pattern_index = attributes->pattern_index;
            if (attributes->dock_counts[0].first + attributes->dock_counts[0].second > 0)
                edge._link_flags |= velmora::Multimodal_Edge_Facts::has_docks;
            if (attributes->stop_has_parking)
                edge._link_flags |= velmora::Multimodal_Edge_Facts::stop_has_parking;
            if (attributes->pattern != nullptr && attributes->pattern_index >= 0)
            {
                const auto stop = static_cast<size_t>(attributes->pattern_index);
                edge._first_departure = static_cast<uint32_t>(departures->size());
                for (const auto* trip : attributes->pattern->trips)
                    departures->push_back(stop < trip->scheduled_departures.size() ? trip->scheduled_departures[stop]
                                                                                    : INT32_MAX);
                edge._departure_count = static_cast<uint32_t>(attributes->pattern->trips.size());
            }
        }
        const auto* fare_zone = link->upstream_intersection->fare_zone;
        edge._fare_zone = fare_zone == nullptr ? -1 : fare_zone->index;

        link->_walk_length = velmora::UNREACHED_COST;
        link->_walk_distance_to_transit = velmora::UNREACHED_COST;
        link->_drive_time = velmora::UNREACHED_COST;
        link->_drive_time_to_parking = velmora::UNREACHED_COST;
        const Link_Types::Link_Type_Keys type = link->link_type;
        if (Link_Types::is_transit_link(type))
        {
            link->_mm_weighted_cost =
                std::max(link->length / transit_speed_bound, shortest_run(*link)) * parameters._ivtWeight;
        }
        else if (Link_Types::is_walk_link(type))
        {
            link->_mm_weighted_cost = link->free_flow_travel_time * parameters._walkWeight;
            link->_walk_length = link->length;
        }
        else if (Link_Types::is_bike_link(type))
        {
            link->_mm_weighted_cost = link->free_flow_travel_time * parameters._bikeWeight;
            link->_walk_length = link->length;
        }
        else if (Link_Types::is_drive_link(type))
        {
            link->_mm_weighted_cost = velmora::UNREACHED_COST;
            link->_drive_time = link->free_flow_travel_time;
        }
        else
            RAISE_ERROR("libs/routing/Routable_Network_Methods", 702,
                        "Link type must match either drive, walk, bike, or transit!");
        edge._ttime_series = historical_column(_link_id_to_moe_data, _moe_data, link->uuid);

        group.clear();
        for (const auto* movement : link->all_outbound_turn_movements)
            group.add_neighbor(road_graph_detail::edge_id_of(*movement->outbound_link),
                               Types::multimodal_to_multimodal{
                                   0.0f, 0.0f, historical_column(_turn_id_to_moe_data, _turn_moe_data, movement->uuid),
                                   0.0f});
        graph.Add_Edge(input);
    }
    graph.Compile_Graph();
    graph._departures = std::move(departures);
}
} // namespace Routing_Components::Implementations
