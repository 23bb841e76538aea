// The road travel-time tree of a routable network.
#include <algorithm>
#include <cfloat>
#include <type_traits>
#include <utility>

#include "core/Simulation_Control.h"
#include "routing/Road_Tree_State.h"
#include "routing/Routable_Network_Implementation.h"
#include "routing/Tree_Search.h"

namespace Routing_Components::Implementations
{
namespace
{
using velmora::Road_Tree_Label;
using velmora::Road_Tree_State;

// A Dijkstra tree from the origin edges over the graph's compact copy, with its labels by rank in the thread's
// tree state. Edges leave the open set by (cost, insertion sequence), an improved edge entering again behind
// its equals, as the record-keeping searches' open set orders them; so ties settle as they do there.
template <class Cost>
void grow_road_tree(const velmora::Graph_Pool_Implementation& pool, uint32_t graph_id,
                    const std::vector<uint32_t>& origin_ids, std::vector<float>& times, std::vector<float>& tolls,
                    std::vector<float>& distances, std::unordered_map<uint32_t, uint32_t>& index,
                    const std::unordered_set<uint32_t>* filter, std::unordered_map<uint32_t, uint32_t>* predecessors,
                    float limit, uint32_t start_time, const Cost& cost)
{
    using Edge = typename Cost::stored_edge_type;
    std::vector<const Edge*> origins;
    origins.reserve(origin_ids.size());
    for (uint32_t id : origin_ids)
        if (const Edge* edge = pool.Get_Edge<Edge>(velmora::global_edge_id{graph_id, id}))
            origins.push_back(edge);
    if (origins.empty())
        return;

    const auto& graph = static_cast<const velmora::Typed_Graph_Implementation<Edge>&>(*pool.graph(graph_id));
    const auto& search_costs = *graph.search_costs();
    const velmora::Road_Edge_Costs* const edge_costs = search_costs._edges.data();
    const auto* const connections = search_costs._connections.data();
    const velmora::Graph_Edge_Index& edge_index = *graph._edge_index;
    const uint32_t* const rank_of_position = edge_index._rank_of_position.data();
    const uint32_t* const first_neighbor = edge_index._first_neighbor.data();

    Road_Tree_State& state = velmora::road_tree_scratch();
    state.start(graph.edge_count());
    Road_Tree_Label* const labels = state.labels();
    velmora::Road_Tree_Values* const values = state.values();
    uint32_t* const came_from = state.came_from();
    velmora::Road_Open_Set& open_set = state.open_set();
    const uint32_t generation = state.generation();
    const uint32_t fresh_mark = state.fresh_mark(0);
    const velmora::Tree_Agent_Implementation agent;
    const uint64_t agent_mode_mask = agent._mode_mask;
    const float class_coefficient = agent._link_class_coefficient;
    // Tolls count for nothing in the cost.
    const float value_of_time = FLT_MAX;

    // The label of a rank, made fresh when the tree meets the edge first; on the static graph an edge closed
    // to the tree's vehicle is closed from the start.
    const auto label_at = [=](uint32_t rank) -> Road_Tree_Label& {
        Road_Tree_Label& label = labels[rank];
        if ((label.mark >> Road_Tree_State::generation_shift) != generation)
        {
            uint32_t flags = 0;
            if constexpr (Cost::tests_mode_mask)
                if ((edge_costs[rank].mode_mask & agent_mode_mask) == 0)
                    flags = Road_Tree_State::closed_flag;
            label.mark = fresh_mark | flags;
            label.cost = velmora::UNREACHED_COST;
        }
        return label;
    };
    // The values of an edge are written before it enters; an edge met in the open set was entered in this tree,
    // so its values are this tree's.
    const auto enter = [&](Road_Tree_Label& label, uint32_t rank) {
        state.list(label, rank);
        const uint32_t sequence = state.next_sequence(rank);
        values[rank].open = sequence;
        open_set.push(velmora::open_set_key(label.cost, sequence));
        __builtin_prefetch(connections + first_neighbor[rank]);
    };

    // The filter's edges in the graph, as (position, id), their labels marked wanted.
    std::vector<std::pair<uint32_t, uint32_t>> wanted;
    if (filter != nullptr)
    {
        wanted.reserve(filter->size());
        for (uint32_t id : *filter)
        {
            const auto found = edge_index._position_of_id.find(id);
            if (found == edge_index._position_of_id.end())
                continue;
            label_at(rank_of_position[found->second]).mark |= Road_Tree_State::wanted_flag;
            wanted.emplace_back(found->second, id);
        }
    }
    size_t wanted_left = wanted.size();

    // An origin given twice keeps its last start; an origin is entered even when closed to the vehicle.
    for (const Edge* edge : origins)
    {
        const uint32_t rank = rank_of_position[edge->_graph_position];
        Road_Tree_Label& label = label_at(rank);
        const velmora::Road_Edge_Costs& costs = edge_costs[rank];
        label.cost = costs.time_cost + costs.toll / value_of_time * 3600.0f;
        values[rank] = {Road_Tree_State::not_open, costs.time_cost, costs.toll, costs.length};
        came_from[rank] = Road_Tree_State::no_rank;
        enter(label, rank);
    }

    uint64_t settled = 0;
    while (!open_set.empty())
    {
        const auto sequence = static_cast<uint32_t>(open_set.top());
        const uint32_t current_rank = state.rank_of_sequence(sequence);
        velmora::Road_Tree_Values& current = values[current_rank];
        if (current.open != sequence)
        {
            open_set.pop(); // an earlier cost of an improved edge
            continue;
        }
        // Past the limit the tree stops; the edge keeps its label but is not expanded.
        if (limit > 0.0f && current.distance_from_origin > limit)
            break;
        open_set.pop();
        // The next edge out is most often the new top: its values and connections are asked for now.
        if (!open_set.empty())
        {
            const uint32_t next = state.rank_of_sequence(static_cast<uint32_t>(open_set.top()));
            __builtin_prefetch(values + next);
            __builtin_prefetch(connections + first_neighbor[next]);
        }
        current.open = Road_Tree_State::not_open;
        labels[current_rank].mark |= Road_Tree_State::closed_flag;
        ++settled;
        // Settled labels are final: once the last wanted edge is, a tree without predecessors is done.
        if ((labels[current_rank].mark & Road_Tree_State::wanted_flag) && --wanted_left == 0 &&
            predecessors == nullptr)
            break;

        const float cost_from_origin = labels[current_rank].cost;
        const float time_from_origin = current.time_from_origin;
        const float money_from_origin = current.money_from_origin;
        const float distance_from_origin = current.distance_from_origin;
        const uint32_t first = first_neighbor[current_rank];
        const uint32_t last = first_neighbor[current_rank + 1];
        for (uint32_t n = first; n < last; ++n)
        {
            __builtin_prefetch(edge_costs + connections[n].neighbor_rank);
            __builtin_prefetch(labels + connections[n].neighbor_rank);
        }
        for (uint32_t n = first; n < last; ++n)
        {
            const uint32_t rank = connections[n].neighbor_rank;
            Road_Tree_Label& label = label_at(rank);
            if (label.mark & Road_Tree_State::closed_flag)
                continue;
            const velmora::Road_Edge_Costs& neighbor = edge_costs[rank];
            const float time =
                cost.entry_time(time_from_origin, neighbor.time_cost, connections[n].attributes, start_time);
            // The two costs add in the orders their record-keeping forms did, for the same roundings.
            float candidate;
            if constexpr (std::is_same_v<Cost, velmora::Static_Road_Cost>)
                candidate = cost_from_origin + time + neighbor.toll / value_of_time * 3600.0f +
                            class_coefficient * neighbor.link_class_weight;
            else
                candidate = neighbor.toll / value_of_time * 3600.0f + cost_from_origin + time +
                            class_coefficient * neighbor.link_class_weight;
            if (!(label.cost > candidate))
                continue;
            label.cost = candidate;
            velmora::Road_Tree_Values& improved = values[rank];
            improved.time_from_origin = time_from_origin + time;
            improved.money_from_origin = money_from_origin + neighbor.toll;
            improved.distance_from_origin = distance_from_origin + neighbor.length;
            came_from[rank] = current_rank;
            enter(label, rank);
        }
    }
    velmora::tree_scratch()._settled_edges += settled;

    // The reached edges (the wanted ones alone when there is a filter) by graph position, with their ids.
    std::vector<std::pair<uint32_t, uint32_t>> reached; // position, id
    const auto reached_at = [&](uint32_t rank) {
        const Road_Tree_Label& label = labels[rank];
        return state.reached(label) && label.cost < velmora::UNREACHED_COST;
    };
    if (filter != nullptr)
    {
        reached.reserve(wanted.size());
        for (const auto& [position, id] : wanted)
            if (reached_at(rank_of_position[position]))
                reached.emplace_back(position, id);
    }
    else
    {
        reached.reserve(state.labelled().size());
        for (uint32_t rank : state.labelled())
            if (reached_at(rank))
            {
                const uint32_t position = edge_index._position_of_rank[rank];
                reached.emplace_back(position, static_cast<uint32_t>(graph.edge(position)->_edge_id));
            }
    }
    std::sort(reached.begin(), reached.end());
    times.reserve(times.size() + reached.size());
    tolls.reserve(tolls.size() + reached.size());
    distances.reserve(distances.size() + reached.size());
    for (const auto& [position, id] : reached)
    {
        const velmora::Road_Tree_Values& reached_values = values[rank_of_position[position]];
        index[id] = static_cast<uint32_t>(times.size());
        times.push_back(reached_values.time_from_origin);
        tolls.push_back(reached_values.money_from_origin);
        distances.push_back(reached_values.distance_from_origin);
    }
    // In the order the tree first labelled the edges.
    if (predecessors != nullptr)
    {
        const auto id_of_rank = [&](uint32_t rank) {
            return static_cast<uint32_t>(graph.edge(edge_index._position_of_rank[rank])->_edge_id);
        };
        for (uint32_t rank : state.labelled())
            if (came_from[rank] != Road_Tree_State::no_rank)
                (*predecessors)[id_of_rank(rank)] = id_of_rank(came_from[rank]);
    }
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
