#pragma once
// The road A*: least-cost sequence of edges of one graph from any of several origin edges to any of several
// destination edges. Its labels live in the working record, by the edges' ranks in the graph block, so it
// leaves the records as they are and needs no reset walk; it reads the costs from the graph's compact copy
// (Road_Search_Costs) and the records only to find its origins, destinations and path ids. The cost of
// entering a neighbour is a parameter (static or time-dependent road cost), so one kernel serves every road
// graph. The tree and multimodal searches keep their labels in the records, with the open set and reset list
// of the working record.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "core/Runtime_Error.h"
#include "routing/Connection_Group_Implementation.h"
#include "routing/Edge_Records.h"
#include "routing/Graph_Pool_Implementation.h"
#include "routing/H5_Data_Array.h"
#include "routing/Open_Set.h"
#include "routing/Road_Search_State.h"
#include "routing/Routable_Agent_Implementation.h"
#include "traveler_vocabulary/Traveler_Simulator_Types.h"

namespace velmora
{
using Vehicle_Components::Types::Vehicle_Type_Keys;

// The working record of one search.
struct Routing_Data
{
    Routing_Data() { _modified_edges.reserve(256); }

    std::vector<A_Star_Edge_Implementation*> _modified_edges; // reset after the search
    Open_Set _open_set;
    A_Star_Edge_Implementation* _start_edge = nullptr; // first origin edge that exists
    A_Star_Edge_Implementation* _end_edge = nullptr;   // first destination edge that exists
    std::vector<A_Star_Edge_Implementation*> _end_edges;
    uint32_t _start_time = 0; // departure, s from the start of the simulated day
    float _value_of_time = 18.0f;
    Vehicle_Type_Keys _mode = Vehicle_Components::Types::BUS; // selects the toll
    float _accumulated_time = 0.0f;
    uint64_t _settled_edges = 0; // edges expanded by the search, for measurement
    Road_Search_State _road_search; // the road A*'s labels and open set

    // The multimodal searches' copies of the routing parameters, selected for the trip's mode and departure.
    float transferPenalty = 0.0f;
    float waitWeight = 0.0f;
    float rail_waitWeight = 0.0f;
    float walkWeight = 0.0f;
    float bikeWeight = 0.0f;
    float ivtWeight = 0.0f;
    float rail_ivtWeight = 0.0f; // of the departure period
    float standWeight = 0.0f;
    float capacityAlpha = 0.0f;
    float capacityBeta = 0.0f;
    float carWeight = 0.0f;
    float tncWeight = 0.0f;
    float scanThreshold = 0.0f;
    float costThreshold = 0.0f;
    float waitThreshold = 0.0f;      // s
    float rail_waitThreshold = 0.0f; // s
    float maxWalkTime = 0.0f;        // s
    float maxBikeTime = 0.0f;        // s
    bool _multimodal_dijkstra = false; // heuristic from the zone lower-bound tables
    float _direct_time_estimate = 0.0f; // s, bounds the drive legs of a multimodal trip
    float tncWaitCountThreshold = 2.0f;
    float transitWaitCountThreshold = 5.0f;
    float fmlmMinDriveTimeSeconds = 180.0f;
    float fmlmProportion = 0.5f;
};

// Puts every edge the search changed back to its reset state and empties the open set. Runs on every exit
// path of a search, including an error raised midway, so the graph copy stays usable.
class Search_State_Guard
{
public:
    explicit Search_State_Guard(Routing_Data& data) : _data(data) {}
    Search_State_Guard(const Search_State_Guard&) = delete;
    Search_State_Guard& operator=(const Search_State_Guard&) = delete;
    ~Search_State_Guard()
    {
        for (A_Star_Edge_Implementation* edge : _data._modified_edges)
        {
            edge->_touched = 0;
            edge->_closed = 0;
            edge->_in_open_set = 0;
            edge->_came_from = nullptr;
            edge->_cost_from_origin = UNREACHED_COST;
            edge->_estimated_cost_origin_destination = UNREACHED_COST;
        }
        _data._modified_edges.clear();
        _data._open_set.clear();
    }

private:
    Routing_Data& _data;
};

inline void touch(A_Star_Edge_Implementation& edge, Routing_Data& data)
{
    if (!edge._touched)
    {
        edge._touched = 1;
        data._modified_edges.push_back(&edge);
    }
}

// Puts a relabelled edge into the open set with its new estimate, behind the members of equal estimate.
inline void enter_open_set(A_Star_Edge_Implementation& edge, Routing_Data& data)
{
    if (edge._in_open_set)
    {
        data._open_set.reinsert(&edge);
    }
    else
    {
        data._open_set.push(&edge);
        edge._in_open_set = 1;
    }
}

inline float toll_for_mode(const A_Star_Edge_Implementation& edge, Vehicle_Type_Keys mode)
{
    if (mode == Vehicle_Components::Types::MD_TRUCK)
        return edge._toll_mdt;
    if (mode == Vehicle_Components::Types::HD_TRUCK)
        return edge._toll_hdt;
    return edge._toll;
}

// Running cost plus toll of traversing an edge.
inline float edge_money(const Routable_Agent_Implementation& agent, const A_Star_Edge_Implementation& edge,
                        Vehicle_Type_Keys mode)
{
    return agent._cost_per_mile * edge._length * 125.0f / 201168.0f + toll_for_mode(edge, mode);
}

// The heuristics' mean of value(destination) over the destinations, accumulated in list order; 0 without any.
template <class Value>
float mean_over_destinations(const std::vector<A_Star_Edge_Implementation*>& end_edges, Value&& value)
{
    if (end_edges.empty())
        return 0.0f;
    // The first step of the running mean, 0 + (d - 0) / 1, is d itself.
    float mean = value(*end_edges.front());
    float count = 1.0f;
    for (size_t i = 1; i < end_edges.size(); ++i)
    {
        count += 1.0f;
        mean = mean + (value(*end_edges[i]) - mean) / count;
    }
    return mean;
}

// Heuristic: the mean over the destinations of the straight-line distance in feet divided by 89 (feet per
// second). It can overestimate on fast roads, and routes depend on it as it is.
inline float _estimated_cost_between(const A_Star_Edge_Implementation& edge,
                                     const std::vector<A_Star_Edge_Implementation*>& end_edges)
{
    return mean_over_destinations(end_edges, [&edge](const A_Star_Edge_Implementation& destination) {
        const float dx = edge._x - destination._x;
        const float dy = edge._y - destination._y;
        return std::sqrt(dx * dx + dy * dy) / 89.0f;
    });
}

// Travel time of entering a static road edge: its time plus the turn penalty.
struct Static_Road_Cost
{
    using stored_edge_type = Routing_Components::Types::static_attributes;
    static constexpr bool tests_mode_mask = true;

    float operator()(const stored_edge_type&, const stored_edge_type& entered,
                     const stored_edge_type::connection_attributes& connection, const Routing_Data&) const
    {
        return entered._time_cost + connection._turn_penalty;
    }

    // The same from the values the road A* keeps of the two edges.
    float entry_time(float, float entered_time_cost, const stored_edge_type::connection_attributes& connection,
                     uint32_t) const
    {
        return entered_time_cost + connection._turn_penalty;
    }
};

// Travel time of entering a time-dependent road edge at the clock time the path reaches it.
struct Time_Dependent_Road_Cost
{
    using stored_edge_type = Routing_Components::Types::time_dependent_attributes;
    static constexpr bool tests_mode_mask = false;

    const Routable_Agent_Implementation& agent;
    const Time_Dependent_Cost_Parameters& parameters;
    float current_time; // simulation clock, s

    float operator()(const stored_edge_type& left, const stored_edge_type& entered,
                     const stored_edge_type::connection_attributes& connection, const Routing_Data& data) const
    {
        return entry_time(left._time_from_origin, entered._time_cost, connection, data._start_time);
    }

    float entry_time(float left_time_from_origin, float entered_time_cost,
                     const stored_edge_type::connection_attributes& connection, uint32_t start_time) const
    {
        const float clock = static_cast<float>(start_time) + left_time_from_origin;
        return time_dep_cost_between(agent, left_time_from_origin, entered_time_cost, connection._turn_penalty_series,
                                     connection._turn_penalty, clock, connection._turn_moe_data, parameters,
                                     current_time);
    }
};

namespace a_star_detail
{
// The heuristic of an edge at (x, y) for the search's destinations (_estimated_cost_between from the kept
// coordinates; at least one destination).
inline float road_heuristic(float x, float y, const float* destination_x, const float* destination_y, size_t count)
{
    const auto value = [=](size_t i) {
        const float dx = x - destination_x[i];
        const float dy = y - destination_y[i];
        return std::sqrt(dx * dx + dy * dy) / 89.0f;
    };
    float mean = value(0);
    if (count == 1)
        return mean;
    if (count == 2)
        return mean + (value(1) - mean) / 2.0f; // a multiplication: no second division
    float divisor = 1.0f;
    for (size_t i = 1; i < count; ++i)
    {
        divisor += 1.0f;
        mean = mean + (value(i) - mean) / divisor;
    }
    return mean;
}

// Appends the path ending at the edge of rank `destination` to the outputs (see A_Star).
float extract_path(const Road_Search_State& state, const Graph_Implementation& graph, uint32_t destination,
                   std::vector<global_edge_id>& start_ids, std::vector<global_edge_id>& end_ids,
                   std::vector<global_edge_id>& out_path, std::vector<float>& out_times, float& out_money);

[[noreturn]] void raise_delay_mismatch();
} // namespace a_star_detail

// Searches from the origin edges (each with the time already spent before entering it) to the first
// destination edge settled, never entering a closed edge. Returns the time from departure to the entry of
// the destination edge (a one-edge path: its time plus its entry delay), or FAILED_SEARCH_COST. On success
// the path and the time at the end of each path edge are appended to the outputs, `out_money` receives the
// path's money when negative on entry, and the id lists are cut to the path's first and last edge.
// The search runs on the graph of the first origin id; ids of other graphs are left out like unknown ids.
// Kept out of line: inlined into its one caller in the routable network, the search loop compiled about a
// quarter slower.
template <class Cost>
__attribute__((noinline)) float
A_Star(const Routable_Agent_Implementation& agent, const Graph_Pool_Implementation& graph_pool,
       std::vector<global_edge_id>& start_ids, const std::vector<float>& start_delays,
       std::vector<global_edge_id>& end_ids, const std::vector<global_edge_id>& closed_ids, uint32_t start_time,
       Vehicle_Type_Keys mode, std::vector<global_edge_id>& out_path, std::vector<float>& out_times, float& out_money,
       const Cost& cost, Routing_Data& data)
{
    using Edge = typename Cost::stored_edge_type;
    using Connection = typename Edge::connection_attributes;
    if (start_ids.empty() || end_ids.empty())
        return FAILED_SEARCH_COST;

    const uint32_t graph_id = start_ids.front().graph_id;
    Road_Search_State& state = data._road_search;
    // The edge of an id of the search's graph, or null.
    const auto find = [&graph_pool, graph_id](const global_edge_id& id) -> Edge* {
        Edge* edge = graph_pool.Get_Edge<Edge>(id);
        return id.graph_id == graph_id ? edge : nullptr;
    };
    data._end_edges.clear();
    state._destination_x.clear();
    state._destination_y.clear();
    for (const global_edge_id& id : end_ids)
        if (Edge* edge = find(id))
        {
            data._end_edges.push_back(edge);
            state._destination_x.push_back(edge->_x);
            state._destination_y.push_back(edge->_y);
        }
    if (data._end_edges.empty())
        return FAILED_SEARCH_COST;
    data._end_edge = data._end_edges.front();
    data._start_edge = nullptr;
    data._start_time = start_time;
    data._value_of_time = agent._value_of_time;
    data._mode = mode;

    if (start_ids.size() != start_delays.size())
        a_star_detail::raise_delay_mismatch();

    const auto& graph = static_cast<const Typed_Graph_Implementation<Edge>&>(*graph_pool.graph(graph_id));
    const auto& search_costs = *graph.search_costs();
    const Road_Edge_Costs* const edge_costs = search_costs._edges.data();
    const Road_Truck_Tolls* const truck_tolls = search_costs._truck_tolls.data();
    const Road_Connection<Connection>* const connections = search_costs._connections.data();
    state.start(graph.edge_count());
    const Graph_Edge_Index& index = *graph._edge_index;
    const uint32_t* const rank_of_position = index._rank_of_position.data();
    const uint32_t* const first_neighbor = index._first_neighbor.data();
    Road_Label* const labels = state.labels();
    Road_Open_Set& open_set = state.open_set();
    const uint32_t generation = state.generation();
    const uint32_t fresh_mark = state.fresh_mark(0);
    // The agent's values in locals: the label stores could otherwise alias them and force reloads.
    const float value_of_time = agent._value_of_time;
    const float class_coefficient = agent._link_class_coefficient;
    const float cost_per_mile = agent._cost_per_mile;
    const uint64_t agent_mode_mask = agent._mode_mask;
    // A truck's toll, read apart; null for every other vehicle.
    float Road_Truck_Tolls::*const truck_toll = mode == Vehicle_Components::Types::MD_TRUCK ? &Road_Truck_Tolls::toll_mdt
                                                : mode == Vehicle_Components::Types::HD_TRUCK ? &Road_Truck_Tolls::toll_hdt
                                                                                              : nullptr;
    const float* const destination_x = state._destination_x.data();
    const float* const destination_y = state._destination_y.data();
    const size_t destination_count = state._destination_x.size();
    // edge_money of the edge of a rank, with the traveller's toll.
    const auto money_of = [&](const Road_Edge_Costs& costs, uint32_t rank) __attribute__((always_inline)) {
        const float toll = truck_toll == nullptr ? costs.toll : truck_tolls[rank].*truck_toll;
        return cost_per_mile * costs.length * 125.0f / 201168.0f + toll;
    };

    // The label of a rank, made fresh when the search meets the edge first; an edge closed to the traveller's
    // vehicle is closed from the start. The values it reads are copied in, so the label stores cannot make the
    // compiler reload them.
    const auto label_at = [=](uint32_t rank) __attribute__((always_inline)) -> Road_Label& {
        Road_Label& label = labels[rank];
        if ((label.mark >> 2) != generation)
        {
            uint32_t flags = 0;
            const Road_Edge_Costs& costs = edge_costs[rank];
            if constexpr (Cost::tests_mode_mask)
                if ((costs.mode_mask & agent_mode_mask) == 0)
                    flags = Road_Search_State::closed_flag;
            label.mark = fresh_mark | flags;
            label.open = Road_Search_State::not_open;
            label.cost = UNREACHED_COST;
            label.heuristic =
                a_star_detail::road_heuristic(costs.x, costs.y, destination_x, destination_y, destination_count);
        }
        return label;
    };
    const auto rank_of = [&](const Edge& edge) { return rank_of_position[edge._graph_position]; };
    const auto label_of = [&](const Edge& edge) -> Road_Label& { return label_at(rank_of(edge)); };
    // Asks for the costs and labels of the neighbours of connections [first, last) at once: the first four, each
    // of a shorter list asked again for its last, as a loop over the varying count would mispredict its exit.
    const auto ask_for_neighbors = [=](uint32_t first, uint32_t last) __attribute__((always_inline)) {
        if (first < last)
#pragma GCC unroll 4
            for (uint32_t i = 0; i < 4; ++i)
            {
                const uint32_t n = first + i < last ? first + i : last - 1;
                __builtin_prefetch(edge_costs + connections[n].neighbor_rank);
                __builtin_prefetch(labels + connections[n].neighbor_rank);
            }
    };
    // Lists the edge in the open set and asks for its connections, read when it is foreseen to be settled next.
    const auto enter = [&](Road_Label& label, uint32_t rank, float estimate) __attribute__((always_inline)) {
        __builtin_prefetch(connections + first_neighbor[rank]);
        const uint32_t sequence = state.next_sequence(rank);
        label.open = sequence;
        open_set.push(open_set_key(estimate, sequence));
    };

    for (A_Star_Edge_Implementation* edge : data._end_edges)
        label_of(static_cast<Edge&>(*edge)).mark |= Road_Search_State::destination_flag;

    for (size_t i = 0; i < start_ids.size(); ++i)
    {
        Edge* edge = find(start_ids[i]);
        if (edge == nullptr)
            continue;
        const float delay = start_delays[i];
        const uint32_t rank = rank_of(*edge);
        Road_Label& label = label_at(rank);
        const Road_Edge_Costs& costs = edge_costs[rank];
        const float money = money_of(costs, rank);
        const float cost_from_origin = money / value_of_time * 3600.0f + costs.time_cost + delay +
                                       class_coefficient * costs.link_class_weight;
        const bool listed = label.open != Road_Search_State::not_open;
        // The same origin listed again keeps its cheaper start.
        if (listed && !(label.cost > cost_from_origin))
            continue;
        label.cost = cost_from_origin;
        label.time_from_origin = costs.time_cost + delay;
        label.money_from_origin = money;
        label.came_from = Road_Search_State::no_rank;
        enter(label, rank, cost_from_origin + label.heuristic);
        if (!listed && data._start_edge == nullptr)
            data._start_edge = edge;
    }
    if (data._start_edge == nullptr)
        return FAILED_SEARCH_COST;

    // A closed origin stays in the open set and is still expanded; it only stops being improved.
    for (const global_edge_id& id : closed_ids)
        if (Edge* edge = find(id))
            label_of(*edge).mark |= Road_Search_State::closed_flag;

    uint64_t settled = 0;
    uint32_t foreseen_rank = Road_Search_State::no_rank;
    while (!open_set.empty())
    {
        const auto sequence = static_cast<uint32_t>(open_set.top());
        const uint32_t current_rank = state.rank_of_sequence(sequence);
        Road_Label& current = labels[current_rank];
        if (current.open != sequence)
        {
            open_set.pop(); // an earlier estimate of an improved edge, or of a settled one
            continue;
        }
        if (current.mark & Road_Search_State::destination_flag)
        {
            data._settled_edges += settled;
            return a_star_detail::extract_path(state, graph, current_rank, start_ids, end_ids, out_path,
                                               out_times, out_money);
        }
        open_set.pop();
        current.open = Road_Search_State::not_open;
        current.mark |= Road_Search_State::closed_flag;
        ++settled;
        const float cost_from_origin = current.cost;
        const float time_from_origin = current.time_from_origin;
        const float money_from_origin = current.money_from_origin;
        const uint32_t first = first_neighbor[current_rank];
        const uint32_t last = first_neighbor[current_rank + 1];
        // The edge settled next is almost always the least one listed now, whose connections were asked for when
        // it was listed: ask for its neighbours' costs and labels a whole settlement ahead, and for those of this
        // edge now only if it was not the one foreseen.
        const bool foreseen = current_rank == foreseen_rank;
        if (!open_set.empty())
        {
            foreseen_rank = state.rank_of_sequence(static_cast<uint32_t>(open_set.top()));
            __builtin_prefetch(labels + foreseen_rank);
            ask_for_neighbors(first_neighbor[foreseen_rank], first_neighbor[foreseen_rank + 1]);
        }
        if (!foreseen)
            ask_for_neighbors(first, last);
        for (uint32_t n = first; n < last; ++n)
        {
            const uint32_t rank = connections[n].neighbor_rank;
            Road_Label& label = label_at(rank);
            if (label.mark & Road_Search_State::closed_flag)
                continue;
            const Road_Edge_Costs& neighbor = edge_costs[rank];
            const float time =
                cost.entry_time(time_from_origin, neighbor.time_cost, connections[n].attributes, start_time);
            const float money = money_of(neighbor, rank);
            const float candidate = money / value_of_time * 3600.0f + cost_from_origin + time +
                                    class_coefficient * neighbor.link_class_weight;
            if (!(label.cost > candidate))
                continue;
            label.cost = candidate;
            label.time_from_origin = time_from_origin + time;
            label.money_from_origin = money_from_origin + money;
            label.came_from = current_rank;
            enter(label, rank, candidate + label.heuristic);
        }
    }
    data._settled_edges += settled;
    return FAILED_SEARCH_COST;
}

// The calling thread's working record of the road searches, reused from search to search.
inline Routing_Data& road_scratch()
{
    static thread_local Routing_Data data;
    return data;
}

// The same search with the calling thread's working record.
template <class Cost>
float A_Star(const Routable_Agent_Implementation& agent, const Graph_Pool_Implementation& graph_pool,
             std::vector<global_edge_id>& start_ids, const std::vector<float>& start_delays,
             std::vector<global_edge_id>& end_ids, const std::vector<global_edge_id>& closed_ids,
             uint32_t start_time, Vehicle_Type_Keys mode, std::vector<global_edge_id>& out_path, std::vector<float>& out_times,
             float& out_money, const Cost& cost)
{
    return A_Star(agent, graph_pool, start_ids, start_delays, end_ids, closed_ids, start_time, mode, out_path,
                  out_times, out_money, cost, road_scratch());
}
} // namespace velmora
