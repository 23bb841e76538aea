// The running traffic model's hook into every worker's routing graphs.
#include "routing/Graph_Implementation.h"
#include "routing/Routable_Network_Implementation.h"

namespace Routing_Components::Implementations
{
namespace
{
template <class Graph>
bool update_graph(const velmora::Graph_Pool_Implementation& pool, uint32_t graph_id, uint32_t link_id,
                  uint32_t turn_index, float travel_time, float turn_cost, float toll, float toll_md_truck,
                  float toll_hd_truck)
{
    const auto* graph = static_cast<const Graph*>(pool.graph(graph_id));
    auto* edge = graph != nullptr ? graph->find_typed_edge(link_id) : nullptr;
    if (edge == nullptr) return false;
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
    return true;
}
} // namespace

void Routable_Network_Implementation::_update_edge_turn_cost(uint32_t link_id, uint32_t turn_index, float travel_time,
                                                            float turn_cost, float toll, float toll_md_truck,
                                                            float toll_hd_truck)
{
    const bool updated =
        _time_dep_network_graph_id != NO_GRAPH
            ? update_graph<velmora::Routing_Graphs::Time_Dependent_Graph>(*_graph_pool, _time_dep_network_graph_id,
                                                                         link_id, turn_index, travel_time, turn_cost,
                                                                         toll, toll_md_truck, toll_hd_truck)
            : update_graph<velmora::Routing_Graphs::Static_Graph>(*_graph_pool, _static_network_graph_id, link_id,
                                                                  turn_index, travel_time, turn_cost, toll,
                                                                  toll_md_truck, toll_hd_truck);
    if (!updated)
        RAISE_ERROR("libs/routing/Routable_Network_Methods", 1206,
                    "ERROR in update_edge_turn_cost: edge not found, id="
                        << link_id << ", edge_cost=" << travel_time << ", outbound_turn_index=" << turn_index
                        << ", turn_cost'" << turn_cost << "\n");
}
} // namespace Routing_Components::Implementations
