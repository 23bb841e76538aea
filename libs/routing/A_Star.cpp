#include "routing/A_Star.h"

namespace velmora::a_star_detail
{
float extract_path(A_Star_Edge_Implementation& destination, std::vector<global_edge_id>& start_ids,
                   std::vector<global_edge_id>& end_ids, std::vector<global_edge_id>& out_path,
                   std::vector<float>& out_times, float& out_money)
{
    const uint32_t graph_id = start_ids.front().graph_id;
    const size_t first = out_path.size();
    if (out_money < 0.0f)
        out_money = destination._money_from_origin;
    for (A_Star_Edge_Implementation* edge = &destination; edge != nullptr;)
    {
        out_path.push_back(global_edge_id{graph_id, edge->_edge_id});
        out_times.push_back(edge->_time_from_origin);
        A_Star_Edge_Implementation* previous = edge->_came_from;
        edge->_came_from = nullptr;
        edge = previous;
    }
    std::reverse(out_path.begin() + static_cast<std::ptrdiff_t>(first), out_path.end());
    std::reverse(out_times.begin() + static_cast<std::ptrdiff_t>(first), out_times.end());

    float result = out_times.back();
    if (out_path.size() - first > 1)
        result -= destination._time_cost;
    start_ids.assign(1, out_path[first]);
    end_ids.assign(1, out_path.back());
    return result;
}

void raise_delay_mismatch() { RAISE_ERROR("libs/routing/A_Star", 69, "Start IDs and entry delays size mismatch!"); }
} // namespace velmora::a_star_detail
