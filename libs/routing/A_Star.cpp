/*
 * Rebuilds the road A*'s path by following each label's came_from rank back from the destination,
 * appending edge ids and end times, then reversing only the appended run; the delay-size error is
 * raised out of line.
 */
#include "routing/A_Star.h"

namespace velmora::a_star_detail
{
float extract_path(const Road_Search_State& state, const Graph_Implementation& graph, uint32_t destination,
                   std::vector<global_edge_id>& start_ids, std::vector<global_edge_id>& end_ids,
                   std::vector<global_edge_id>& out_path, std::vector<float>& out_times, float& out_money)
{
    const uint32_t graph_id = start_ids.front().graph_id;
    const Road_Label* labels = state.labels();
    const size_t first = out_path.size();
    // A negative value asks for the path's money; a caller's value of zero or more is kept.
    if (out_money < 0.0f)
        out_money = labels[destination].money_from_origin;
    const std::vector<uint32_t>& position_of_rank = graph._edge_index->_position_of_rank;
    // The origin's came_from is no_rank, which ends the walk.
    for (uint32_t rank = destination; rank != Road_Search_State::no_rank; rank = labels[rank].came_from)
    {
        out_path.push_back(global_edge_id{graph_id, graph.edge_at(position_of_rank[rank])->_edge_id});
        out_times.push_back(labels[rank].time_from_origin);
    }
    std::reverse(out_path.begin() + static_cast<std::ptrdiff_t>(first), out_path.end());
    std::reverse(out_times.begin() + static_cast<std::ptrdiff_t>(first), out_times.end());

    float result = out_times.back();
    // Out_times ends 5, 12, 20 and the destination _time_cost is 8: the result is 12, the time of
    // entering it.
    if (out_path.size() - first > 1)
        result -= graph.edge_at(position_of_rank[destination])->_time_cost;
    // Cuts the id lists to the path's first and last edge.
    start_ids.assign(1, out_path[first]);
    end_ids.assign(1, out_path.back());
    return result;
}

void raise_delay_mismatch() { RAISE_ERROR("libs/routing/A_Star", 69, "Start IDs and entry delays size mismatch!"); }
} // namespace velmora::a_star_detail
