#pragma once
// The road A*: least-cost sequence of edges of one graph from any of several origin edges to any of several
// destination edges. The search state lives in the edges of the graph copy it runs on; the cost of entering
// a neighbour is a parameter (static or time-dependent road cost), so one kernel serves every road graph.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/Runtime_Error.h"
#include "routing/Connection_Group_Implementation.h"
#include "routing/Edge_Records.h"
#include "routing/Graph_Pool_Implementation.h"
#include "routing/H5_Data_Array.h"
#include "routing/Open_Set.h"
#include "routing/Routable_Agent_Implementation.h"
#include "traveler_simulator/Traveler_Simulator_Types.h"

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
        const float entry_time = static_cast<float>(data._start_time) + left._time_from_origin;
        return time_dep_cost_between(agent, left, entered, connection._turn_penalty_series, connection._turn_penalty,
                                     entry_time, connection._turn_moe_data, parameters, current_time);
    }
};

namespace a_star_detail
{
template <class Cost>
inline void relax(const Routable_Agent_Implementation& agent, typename Cost::stored_edge_type& current,
                  typename Cost::stored_edge_type& neighbor,
                  const typename Cost::stored_edge_type::connection_attributes& connection, Routing_Data& data,
                  const Cost& cost)
{
    if (neighbor._closed)
        return;
    if constexpr (Cost::tests_mode_mask)
    {
        if ((neighbor._mode_mask & agent._mode_mask) == 0)
        {
            // Excluded for this traveller only: listed for the reset like every other mark.
            neighbor._closed = 1;
            touch(neighbor, data);
            return;
        }
    }
    const float time = cost(current, neighbor, connection, data);
    const float money = edge_money(agent, neighbor, data._mode);
    const float candidate = money / data._value_of_time * 3600.0f + current._cost_from_origin + time +
                            agent._link_class_coefficient * neighbor._link_class_weight;
    if (!(neighbor._cost_from_origin > candidate))
        return;
    neighbor._cost_from_origin = candidate;
    touch(neighbor, data);
    neighbor._time_from_origin = current._time_from_origin + time;
    neighbor._money_from_origin = current._money_from_origin + money;
    neighbor._distance_from_origin = current._distance_from_origin + neighbor._length;
    neighbor._came_from = &current;
    neighbor._estimated_cost_origin_destination = candidate + _estimated_cost_between(neighbor, data._end_edges);
    enter_open_set(neighbor, data);
}

float extract_path(A_Star_Edge_Implementation& destination, std::vector<global_edge_id>& start_ids,
                   std::vector<global_edge_id>& end_ids, std::vector<global_edge_id>& out_path,
                   std::vector<float>& out_times, float& out_money);

[[noreturn]] void raise_delay_mismatch();
} // namespace a_star_detail

// Searches from the origin edges (each with the time already spent before entering it) to the first
// destination edge settled, never entering a closed edge. Returns the time from departure to the entry of
// the destination edge (a one-edge path: its time plus its entry delay), or FAILED_SEARCH_COST. On success
// the path and the time at the end of each path edge are appended to the outputs, `out_money` receives the
// path's money when negative on entry, and the id lists are cut to the path's first and last edge.
template <class Cost>
float A_Star(const Routable_Agent_Implementation& agent, const Graph_Pool_Implementation& graph_pool,
             std::vector<global_edge_id>& start_ids, const std::vector<float>& start_delays,
             std::vector<global_edge_id>& end_ids, const std::vector<global_edge_id>& closed_ids,
             uint32_t start_time, Vehicle_Type_Keys mode, std::vector<global_edge_id>& out_path, std::vector<float>& out_times,
             float& out_money, const Cost& cost, Routing_Data& data)
{
    using Edge = typename Cost::stored_edge_type;
    if (start_ids.empty() || end_ids.empty())
        return FAILED_SEARCH_COST;

    data._end_edges.clear();
    for (const global_edge_id& id : end_ids)
        if (Edge* edge = graph_pool.Get_Edge<Edge>(id))
            data._end_edges.push_back(edge);
    if (data._end_edges.empty())
        return FAILED_SEARCH_COST;
    data._end_edge = data._end_edges.front();
    data._start_edge = nullptr;
    data._start_time = start_time;
    data._value_of_time = agent._value_of_time;
    data._mode = mode;

    if (start_ids.size() != start_delays.size())
        a_star_detail::raise_delay_mismatch();

    Search_State_Guard guard(data);
    for (size_t i = 0; i < start_ids.size(); ++i)
    {
        Edge* edge = graph_pool.Get_Edge<Edge>(start_ids[i]);
        if (edge == nullptr)
            continue;
        const float delay = start_delays[i];
        const float money = edge_money(agent, *edge, mode);
        const float cost_from_origin = money / data._value_of_time * 3600.0f + edge->_time_cost + delay +
                                       agent._link_class_coefficient * edge->_link_class_weight;
        if (edge->_in_open_set)
        {
            // The same origin listed again keeps its cheaper start.
            if (!(edge->_cost_from_origin > cost_from_origin))
                continue;
        }
        edge->_money_from_origin = money;
        edge->_cost_from_origin = cost_from_origin;
        edge->_distance_from_origin = edge->_length;
        edge->_time_from_origin = edge->_time_cost + delay;
        edge->_estimated_cost_origin_destination =
            cost_from_origin + _estimated_cost_between(*edge, data._end_edges);
        if (edge->_in_open_set)
        {
            data._open_set.reinsert(edge);
            continue;
        }
        edge->_in_open_set = 1;
        data._open_set.push(edge);
        touch(*edge, data);
        if (data._start_edge == nullptr)
            data._start_edge = edge;
    }
    if (data._start_edge == nullptr)
        return FAILED_SEARCH_COST;

    // A closed origin stays in the open set and is still expanded; it only stops being improved.
    for (const global_edge_id& id : closed_ids)
        if (Edge* edge = graph_pool.Get_Edge<Edge>(id))
        {
            edge->_closed = 1;
            edge->_in_open_set = 0;
            touch(*edge, data);
        }

    while (!data._open_set.empty())
    {
        auto* current = static_cast<Edge*>(data._open_set.top());
        for (A_Star_Edge_Implementation* destination : data._end_edges)
            if (destination->_edge_id == current->_edge_id)
                return a_star_detail::extract_path(*destination, start_ids, end_ids, out_path, out_times,
                                                   out_money);
        data._open_set.pop();
        current->_closed = 1;
        current->_in_open_set = 0;
        ++data._settled_edges;
        for_each_connection_group(*current, [&](Custom_Connection_Group<Edge>& group) {
            for (auto& entry : group)
                a_star_detail::relax(agent, *current, *entry._neighbor, entry._attributes, data, cost);
        });
    }
    return FAILED_SEARCH_COST;
}

// The same search with its own working record.
template <class Cost>
float A_Star(const Routable_Agent_Implementation& agent, const Graph_Pool_Implementation& graph_pool,
             std::vector<global_edge_id>& start_ids, const std::vector<float>& start_delays,
             std::vector<global_edge_id>& end_ids, const std::vector<global_edge_id>& closed_ids,
             uint32_t start_time, Vehicle_Type_Keys mode, std::vector<global_edge_id>& out_path, std::vector<float>& out_times,
             float& out_money, const Cost& cost)
{
    Routing_Data data;
    return A_Star(agent, graph_pool, start_ids, start_delays, end_ids, closed_ids, start_time, mode, out_path,
                  out_times, out_money, cost, data);
}
} // namespace velmora
