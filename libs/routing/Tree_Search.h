#pragma once
// One-to-all tree searches over the records (the multimodal trees; the road tree keeps its labels by rank, in
// Road_Tree_State): a Dijkstra loop over one graph copy with the open set and the reset of exactly the touched
// edges that the multimodal A* uses. The agent type chooses the cost of entering a neighbour; a tree has
// no destination, so an edge's estimate is its cost.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "routing/A_Star.h"
#include "routing/Connection_Group_Implementation.h"
#include "routing/Edge_Records.h"
#include "routing/Routable_Agent_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"

namespace velmora
{
using Routing_Components::Types::multimodal_attributes;
using Routing_Components::Types::multimodal_to_multimodal;

// The working record of the tree searches of the calling thread, reused from tree to tree.
inline Routing_Data& tree_scratch()
{
    static thread_local Routing_Data data;
    return data;
}

// Starts the tree at an edge with the given cost; an edge given twice keeps its last start.
inline void seed_tree_edge(A_Star_Edge_Implementation& edge, float cost, Routing_Data& data)
{
    edge._cost_from_origin = cost;
    edge._estimated_cost_origin_destination = cost;
    enter_open_set(edge, data);
    touch(edge, data);
    if (data._start_edge == nullptr)
        data._start_edge = &edge;
}

// Labels n with cost k reached from c when k is strictly below n's cost. Returns whether it did.
inline bool improve_tree_edge(A_Star_Edge_Implementation& n, A_Star_Edge_Implementation& c, float k,
                              Routing_Data& data)
{
    if (!(n._cost_from_origin > k))
        return false;
    n._cost_from_origin = k;
    touch(n, data);
    n._came_from = &c;
    n._estimated_cost_origin_destination = k;
    enter_open_set(n, data);
    return true;
}

// Settles edges in order of cost until the open set is empty or stop(edge) holds for the edge just taken out
// (which is then not expanded); visit(current, group) runs for every connection group of a settled edge.
template <class Edge, class Stop, class Visit> void settle_tree(Routing_Data& data, Stop&& stop, Visit&& visit)
{
    while (!data._open_set.empty())
    {
        auto* current = static_cast<Edge*>(data._open_set.top());
        data._open_set.pop();
        if (stop(*current))
            return;
        current->_closed = 1;
        current->_in_open_set = 0;
        ++data._settled_edges;
        for_each_connection_group(*current, [&](Custom_Connection_Group<Edge>& group) { visit(*current, group); });
    }
}

// settle_tree with relax(current, neighbour, connection attributes) for every neighbour that is not closed.
template <class Edge, class Stop, class Relax> void grow_tree(Routing_Data& data, Stop&& stop, Relax&& relax)
{
    settle_tree<Edge>(data, stop, [&](Edge& current, Custom_Connection_Group<Edge>& group) {
        for (auto& entry : group)
            if (!entry._neighbor->_closed)
                relax(current, *entry._neighbor, entry._attributes);
    });
}

inline void sort_in_graph_order(std::vector<A_Star_Edge_Implementation*>& edges)
{
    std::sort(edges.begin(), edges.end(), [](const A_Star_Edge_Implementation* a, const A_Star_Edge_Implementation* b)
              { return a->_graph_position < b->_graph_position; });
}

// The edges this search gave a cost, in the graph's edge order.
inline std::vector<A_Star_Edge_Implementation*> reached_edges_in_graph_order(const Routing_Data& data)
{
    std::vector<A_Star_Edge_Implementation*> reached;
    reached.reserve(data._modified_edges.size());
    for (A_Star_Edge_Implementation* edge : data._modified_edges)
        if (edge->_cost_from_origin < UNREACHED_COST)
            reached.push_back(edge);
    sort_in_graph_order(reached);
    return reached;
}

// The road travel-time tree's traveller (Road_Tree.cpp reads its settings); the multimodal skim tree's agent
// builds on it.
struct Tree_Agent_Implementation : Routable_Agent_Implementation
{
    Tree_Agent_Implementation()
    {
        _value_of_time = 18.0f;
        _gap = 1.0f;
        _link_class_coefficient = 0.0f;
        _mode_mask = 128;
    }

    // The tree's own time-dependent weights: no current-cost weighting, so entries are priced from the
    // historical table; only the scenario's horizon and gap switches come from the road searches' settings.
    static Time_Dependent_Cost_Parameters time_dependent_parameters()
    {
        Time_Dependent_Cost_Parameters parameters = Routable_Agent_Implementation::_time_dependent_parameters;
        parameters._ttime_weight_gap_cap = 0.0f;
        parameters._ttime_weight_location = 0.0f;
        parameters._ttime_weight_factor = 0.0f;
        parameters._ttime_weight_scale = 0.0f;
        parameters._ttime_weight_shape = 0.0f;
        parameters._ttime_weight_factor_affects_calculation = true;
        parameters._use_person_gaps = false;
        parameters._convergence_mode = false;
        return parameters;
    }
};

// Multimodal tree agents: the cost of entering neighbour n from the settled edge c.
struct Walk_Tree_Agent_Implementation : Routable_Agent_Implementation
{
    float cost(const multimodal_attributes& c, const multimodal_attributes& n, const multimodal_to_multimodal&) const
    {
        return c._cost_from_origin + n._link->_walk_length;
    }
};

// The walked length up to the neighbour: the settled link's own length is added.
struct Walk_to_Drive_Agent_Implementation : Routable_Agent_Implementation
{
    float cost(const multimodal_attributes& c, const multimodal_attributes&, const multimodal_to_multimodal&) const
    {
        return c._cost_from_origin + c._link->_walk_length;
    }
};

struct Drive_to_Transit_Tree_Agent_Implementation : Routable_Agent_Implementation
{
    float cost(const multimodal_attributes& c, const multimodal_attributes& n,
               const multimodal_to_multimodal& connection) const
    {
        return c._cost_from_origin + n._link->_drive_time + connection._turn_penalty;
    }
};

// Lower bound of the multimodal cost: half a transfer penalty whenever the link type changes.
struct Multimodal_Dijkstra_Tree_Agent_Implementation : Routable_Agent_Implementation
{
    float half_transfer_penalty = 0.0f;

    float cost(const multimodal_attributes& c, const multimodal_attributes& n, const multimodal_to_multimodal&) const
    {
        const float k = c._cost_from_origin + n._link->_mm_weighted_cost;
        return n._link->link_type != c._link->link_type ? k + half_transfer_penalty : k;
    }
};

// A tree on the multimodal graph with one of the agents above, run until stop(edge) holds for an edge taken
// out of the open set. The start edges must already be seeded.
template <class Agent, class Stop> void grow_multimodal_tree(const Agent& agent, Routing_Data& data, Stop&& stop)
{
    grow_tree<multimodal_attributes>(
        data, stop,
        [&](multimodal_attributes& c, multimodal_attributes& n, const multimodal_to_multimodal& connection) {
            improve_tree_edge(n, c, agent.cost(c, n, connection), data);
        });
}
} // namespace velmora
