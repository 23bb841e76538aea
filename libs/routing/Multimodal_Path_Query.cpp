#include <algorithm>

#include "routing/Multimodal_A_Star.h"
#include "routing/Routable_Network_Implementation.h"

namespace Routing_Components::Implementations
{
float Routable_Network_Implementation::_compute_multimodal_network_path(
    const velmora::Routable_Agent_Implementation& agent, std::vector<uint32_t>& origin_ids,
    const std::vector<float>& origin_distances, std::vector<uint32_t>& destination_ids,
    const std::vector<float>& destination_distances, float start_time,
    Movement_Plan_Components::Types::Multimodal_Path_Series& series, std::deque<float>& out_heur_cost,
    Vehicle_Components::Types::Vehicle_Type_Keys mode, uint32_t zero_origin_cost, bool unconstrained,
    const velmora::Multimodal_Search_Context& context, float current_time) const
{
    // Each worker thread searches its own routable network with its own working space.
    thread_local velmora::Multimodal_Search_Scratch scratch;
    // Whole seconds of the day; a departure outside the unsigned range (or not a number) is brought into it.
    const auto departure = static_cast<uint32_t>(start_time > 0.0f ? std::min(start_time, 4294967040.0f) : 0.0f);
    return search_between_links(
        _multimodal_network_graph_id, origin_ids, destination_ids,
        [&](std::vector<velmora::global_edge_id>& start_ids, std::vector<velmora::global_edge_id>& end_ids) {
            return velmora::Multimodal_A_Star(agent, *_graph_pool, start_ids, origin_distances, end_ids,
                                              destination_distances, departure, series, out_heur_cost, mode,
                                              (zero_origin_cost & 0xFFu) != 0, unconstrained, context, current_time,
                                              scratch);
        });
}
} // namespace Routing_Components::Implementations
