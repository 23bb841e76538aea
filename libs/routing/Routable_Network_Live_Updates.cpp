// The running traffic model's hook into every worker's routing graphs.
#include <cstring>

#include "core/Simulation_Control.h"
#include "routing/Graph_Implementation.h"
#include "routing/Routable_Network_Implementation.h"

namespace Routing_Components::Implementations
{
namespace
{
// Compares bit patterns rather than values, so 0.0 and -0.0 differ and a NaN matches an identical
// NaN. An update "held" this way changes no byte a search reads.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Whether the edge already holds every value of the update, bit for bit.
template <class Edge>
bool holds(Edge& edge, uint32_t turn_index, float travel_time, float turn_cost, float toll,
           float toll_md_truck, float toll_hd_truck)
{
    if (!same_bits(edge._time_cost, travel_time) || !same_bits(edge._toll, toll) ||
        !same_bits(edge._toll_mdt, toll_md_truck) || !same_bits(edge._toll_hdt, toll_hd_truck))
        return false;
    bool same = true;
    velmora::for_each_connection_group(edge, [&](auto& group) {
        // A group with no more than turn_index neighbours has no such turn. It is skipped here and
        // when writing, so it never decides the outcome.
        if (group._num_neighbors <= turn_index) return;
        const auto& attributes = group.begin()[turn_index]._attributes;
        // Both the turn cost and the turn penalty must already equal the update's turn cost,
        // because update_graph writes that one value into both.
        same = same && same_bits(attributes._turn_cost, turn_cost) && same_bits(attributes._turn_penalty, turn_cost);
    });
    return same;
}

// Writes the update into the edge of the link; 0 without such an edge, 1 when it held the values already, 2
// when it changed. The edge records and their compact search copy are written only here during the run, each
// followed by the copy, so an edge holding the values leaves both as they are.
template <class Graph>
int update_graph(const velmora::Graph_Pool_Implementation& pool, uint32_t graph_id, uint32_t link_id,
                 uint32_t turn_index, float travel_time, float turn_cost, float toll, float toll_md_truck,
                 float toll_hd_truck)
{
    const auto* graph = static_cast<const Graph*>(pool.graph(graph_id));
    // A graph the pool does not return and a link the graph lacks both give 0, which the caller
    // turns into an error.
    auto* edge = graph != nullptr ? graph->find_typed_edge(link_id) : nullptr;
    if (edge == nullptr) return 0;
    // Returning before note_copy_write keeps an identical update from marking earlier searches as
    // possibly stale.
    if (holds(*edge, turn_index, travel_time, turn_cost, toll, toll_md_truck, toll_hd_truck)) return 1;
    // Marks the current revision as written, so copies_written_since is true for every search done
    // at or before it.
    Routable_Network_Implementation::note_copy_write();
    edge->_time_cost = travel_time;
    edge->_toll = toll;
    edge->_toll_mdt = toll_md_truck;
    edge->_toll_hdt = toll_hd_truck;
    velmora::for_each_connection_group(*edge, [&](auto& group) {
        if (group._num_neighbors <= turn_index) return;
        auto& attributes = group.begin()[turn_index]._attributes;
        attributes._turn_cost = turn_cost;
        attributes._turn_penalty = turn_cost;
    });
    // Refreshes the compact search copy from the record just written. Without this, searches would
    // go on reading the old costs.
    graph->Copy_Search_Costs(*edge);
    return 2;
}
} // namespace

bool Routable_Network_Implementation::_update_edge_turn_cost(uint32_t link_id, uint32_t turn_index, float travel_time,
                                                            float turn_cost, float toll, float toll_md_truck,
                                                            float toll_hd_truck)
{
    // Only one road graph takes the update: the time-dependent one when built, else the static
    // one.
    const int updated =
        _time_dep_network_graph_id != NO_GRAPH
            ? update_graph<velmora::Routing_Graphs::Time_Dependent_Graph>(*_graph_pool, _time_dep_network_graph_id,
                                                                         link_id, turn_index, travel_time, turn_cost,
                                                                         toll, toll_md_truck, toll_hd_truck)
            : update_graph<velmora::Routing_Graphs::Static_Graph>(*_graph_pool, _static_network_graph_id, link_id,
                                                                  turn_index, travel_time, turn_cost, toll,
                                                                  toll_md_truck, toll_hd_truck);
    // An unknown link stops the run. An update that changed nothing does not.
    if (updated == 0)
        RAISE_ERROR("libs/routing/Routable_Network_Methods", 1206,
                    "ERROR in update_edge_turn_cost: edge not found, id="
                        << link_id << ", edge_cost=" << travel_time << ", outbound_turn_index=" << turn_index
                        << ", turn_cost'" << turn_cost << "\n");
    // True only when values were written. An edge that already held them (1) gives false.
    return updated == 2;
}

float Routable_Network_Implementation::_update_time_dependent_network_eta(float departure_time,
                                                                          const std::vector<uint32_t>& route,
                                                                          float gap) const
{
    using Edge = Types::time_dependent_attributes;
    // If the graph is absent, every lookup below yields null and the first link of the route
    // throws.
    const auto* graph =
        static_cast<const velmora::Routing_Graphs::Time_Dependent_Graph*>(_graph_pool->graph(_time_dep_network_graph_id));
    std::vector<Edge*> edges;
    edges.reserve(route.size());
    for (const uint32_t id : route)
    {
        Edge* edge = graph != nullptr ? graph->find_typed_edge(id) : nullptr;
        if (edge == nullptr)
            THROW_EXCEPTION("link " << id << " of the route is not an edge of the time-dependent graph");
        edges.push_back(edge);
    }
    // Checked after the loop, so an empty route throws here before edges.front() is read.
    if (edges.empty()) THROW_EXCEPTION("an arrival-time estimate needs a route");

    velmora::Routable_Agent_Implementation agent;
    agent._value_of_time = 18.0f;
    agent._gap = gap;
    agent._link_class_coefficient = 0.0f;
    agent._mode_mask = 128;
    // The departure is cut to whole seconds, e.g. 3600.7 becomes 3600. Each connection is entered
    // at that time plus the time accumulated so far.
    const auto start = static_cast<uint32_t>(departure_time);
    // Starting from the first link's own time puts the clock of each connection at the end of its
    // left edge.
    float accumulated = edges.front()->_time_cost;
    // The simulation clock, against which the cost decides whether the current costs still apply
    // or the historical ones.
    const float now = static_cast<float>(velmora::Current_Time_t().value());
    for (std::size_t i = 0; i + 1 < edges.size(); ++i)
    {
        // The departure the cost derives from the left edge is the route's own, not a former search's.
        velmora::A_Star_Edge_Implementation left = *edges[i];
        // left is a copy, so setting its time from origin leaves the shared graph untouched.
        left._time_from_origin = accumulated;
        velmora::for_each_connection_group(*edges[i], [&](auto& group) {
            for (const auto& entry : group)
            {
                // Only connections into the route's next link add a cost.
                if (entry._neighbor != edges[i + 1]) continue;
                // The turn penalty plus the next link's time, taken as current, historical or a
                // blend of the two. This brings accumulated to the end of the next link.
                accumulated += velmora::time_dep_cost_between(
                    agent, left, *edges[i + 1], entry._attributes._turn_penalty_series,
                    entry._attributes._turn_penalty, static_cast<float>(start) + accumulated,
                    Types::time_dependent_to_time_dependent::_turn_moe_data,
                    velmora::Routable_Agent_Implementation::_time_dependent_parameters, now);
            }
        });
    }
    // E.g. first link 30 s, then steps of 15 and 20 with the last link's own time 20: accumulated
    // is 65, and 65 - 20 gives 45 s to the last link's entry.
    return accumulated - edges.back()->_time_cost;
}
} // namespace Routing_Components::Implementations
