// The road travel-time tree of a routable network.
#include <cfloat>

#include "core/Simulation_Control.h"
#include "routing/Routable_Network_Implementation.h"
#include "routing/Tree_Search.h"

namespace Routing_Components::Implementations
{
namespace
{
using velmora::Routing_Data;

template <class Cost>
void grow_road_tree(const velmora::Graph_Pool_Implementation& pool, uint32_t graph_id,
                    const std::vector<uint32_t>& origin_ids, std::vector<float>& times, std::vector<float>& tolls,
                    std::vector<float>& distances, std::unordered_map<uint32_t, uint32_t>& index,
                    const std::unordered_set<uint32_t>* filter, std::unordered_map<uint32_t, uint32_t>* predecessors,
                    float limit, uint32_t start_time, const Cost& cost)
{
    using Edge = typename Cost::stored_edge_type;
    Routing_Data& data = velmora::tree_scratch();
    data._start_edge = nullptr;
    data._end_edge = nullptr;
    data._end_edges.clear();
    data._start_time = start_time;
    // Tolls count for nothing in the cost.
    data._value_of_time = FLT_MAX;

    velmora::Search_State_Guard guard(data);
    for (uint32_t id : origin_ids)
    {
        Edge* edge = pool.Get_Edge<Edge>(velmora::global_edge_id{graph_id, id});
        if (edge == nullptr)
            continue;
        edge->_time_from_origin = edge->_time_cost;
        edge->_money_from_origin = edge->_toll;
        edge->_distance_from_origin = edge->_length;
        velmora::seed_tree_edge(*edge, edge->_time_cost + edge->_toll / data._value_of_time * 3600.0f, data);
    }
    if (data._start_edge == nullptr)
        return;

    const velmora::Tree_Agent_Implementation agent;
    velmora::grow_tree<Edge>(
        data, [limit](const Edge& edge) { return limit > 0.0f && edge._distance_from_origin > limit; },
        [&](Edge& current, Edge& neighbor, const typename Edge::connection_attributes& connection) {
            agent.relax(current, neighbor, connection, data, cost);
        });

    // Only what this search reached: the time, toll and distance labels of other edges are left over from
    // earlier searches on this copy. A filter is looked up in the graph rather than tested against every
    // edge the search touched.
    std::vector<velmora::A_Star_Edge_Implementation*> reached;
    if (filter != nullptr)
    {
        reached.reserve(filter->size());
        for (uint32_t id : *filter)
        {
            velmora::A_Star_Edge_Implementation* edge = pool.Get_Edge(velmora::global_edge_id{graph_id, id});
            if (edge != nullptr && edge->_cost_from_origin < velmora::UNREACHED_COST)
                reached.push_back(edge);
        }
        velmora::sort_in_graph_order(reached);
    }
    else
    {
        reached = velmora::reached_edges_in_graph_order(data);
    }
    for (velmora::A_Star_Edge_Implementation* edge : reached)
    {
        const auto id = static_cast<uint32_t>(edge->_edge_id);
        index[id] = static_cast<uint32_t>(times.size());
        times.push_back(edge->_time_from_origin);
        tolls.push_back(edge->_money_from_origin);
        distances.push_back(edge->_distance_from_origin);
    }
    if (predecessors != nullptr)
        for (const velmora::A_Star_Edge_Implementation* edge : data._modified_edges)
            if (edge->_came_from != nullptr)
                (*predecessors)[static_cast<uint32_t>(edge->_edge_id)] =
                    static_cast<uint32_t>(edge->_came_from->_edge_id);
}
} // namespace

void Routable_Network_Implementation::_compute_static_network_tree(
    const std::vector<uint32_t>& origin_ids, std::vector<float>& times, std::vector<float>& tolls,
    std::vector<float>& distances, std::unordered_map<uint32_t, uint32_t>& index,
    const std::unordered_set<uint32_t>* filter, std::unordered_map<uint32_t, uint32_t>* predecessors,
    float limit) const
{
    const float now = static_cast<float>(velmora::Current_Time_t().value());
    const auto start_time = static_cast<uint32_t>(now);
    if (_time_dep_network_graph_id != NO_GRAPH)
    {
        const velmora::Tree_Agent_Implementation agent;
        const velmora::Time_Dependent_Cost_Parameters parameters =
            velmora::Tree_Agent_Implementation::time_dependent_parameters();
        grow_road_tree(*_graph_pool, _time_dep_network_graph_id, origin_ids, times, tolls, distances, index, filter,
                       predecessors, limit, start_time, velmora::Time_Dependent_Road_Cost{agent, parameters, now});
    }
    else
    {
        grow_road_tree(*_graph_pool, _static_network_graph_id, origin_ids, times, tolls, distances, index, filter,
                       predecessors, limit, start_time, velmora::Static_Road_Cost{});
    }
}
} // namespace Routing_Components::Implementations
