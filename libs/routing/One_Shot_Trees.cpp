/*
 * Runs the one-shot trees on the calling thread's routable network. The four link trees go through
 * single_origin_tree, which seeds one multimodal edge and grows until the stop test holds; that
 * stop test writes the result onto the origin link or onto the reached link. The heuristics tree
 * seeds every link of a zone and writes each reached link's zone entry. The truncated driving tree
 * runs the static road tree and publishes its maps on the network under a spin lock. The unparking
 * trees store the _park_and_ride_access flags that the driving trees stop on.
 */
#include "routing/One_Shot_Trees.h"

#include <atomic>
#include <unordered_map>
#include <vector>

#include "core/Runtime_Error.h"
#include "core/Simulation_Thread.h"
#include "routing/Routing_Implementation.h"
#include "routing/Tree_Search.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"

namespace Routing_Components::Implementations
{
namespace
{
namespace Link_Types = Link_Components::Types;
using velmora::multimodal_attributes;
using velmora::Routing_Data;

bool is_street(Link_Types::Link_Type_Keys type)
{
    return type == Link_Types::ARTERIAL || type == Link_Types::LOCAL || type == Link_Types::EXTERNAL;
}

// Null when the multimodal graph has no edge for the link's uuid.
multimodal_attributes* multimodal_edge(const Routable_Network_Implementation& routable, const Tree_Link& link)
{
    return routable._graph_pool->Get_Edge<multimodal_attributes>(
        {Routable_Network_Implementation::_multimodal_network_graph_id, static_cast<uint64_t>(link.uuid)});
}

// The thread's tree working record, ready for a search without destination.
Routing_Data& fresh_tree_data()
{
    // Trees start at time 0 with no start, end or destination edges.
    Routing_Data& data = velmora::tree_scratch();
    data._start_edge = nullptr;
    data._end_edge = nullptr;
    data._end_edges.clear();
    data._start_time = 0;
    data._value_of_time = FLT_MAX;
    return data;
}

// A tree on the multimodal graph from the origin link's edge with the given start cost; nothing when the
// graph has no edge for the link. finish(data) runs before the touched edges are reset.
template <class Agent, class Stop, class Finish>
void single_origin_tree(const Routable_Network_Implementation& routable, const Tree_Link& origin, float start_cost,
                        const Agent& agent, Stop&& stop, Finish&& finish)
{
    multimodal_attributes* start = multimodal_edge(routable, origin);
    if (start == nullptr)
        return;
    Routing_Data& data = fresh_tree_data();
    velmora::Search_State_Guard guard(data);
    velmora::seed_tree_edge(*start, start_cost, data);
    // For three of the trees, the stop test is also where the result is recorded, on the first
    // edge for which it holds.
    velmora::grow_multimodal_tree(agent, data, stop);
    finish(data);
}

// The finish step for trees whose stop test has already written the result.
void no_output(const Routing_Data&) {}

// Spins until the exchange finds the flag clear; the owner releases the lock by storing false.
void acquire(std::atomic<bool>& lock)
{
    while (lock.exchange(true))
        __builtin_ia32_pause();
}
} // namespace

void raise_tree_step(const char* message, int line) { RAISE_ERROR("libs/routing/Routing_Methods", line, message); }

void raise_tree_unregistered(const char* type_name)
{
    THROW_EXCEPTION(type_name << " is not registered with the engine: register the tree routers before the world "
                                 "is initialised");
}

// Checks the network's routable networks, raises with the caller's line when the origin is null,
// then returns the calling thread's entry.
const Routable_Network_Implementation& tree_routable_network(const void* origin, int undefined_origin_line)
{
    const auto* network = Tree_Routing_Context::network;
    check_routable_networks(network, false);
    if (origin == nullptr)
        RAISE_ERROR("libs/routing/Routing_Methods", undefined_origin_line, "Origin zone is undefined.");
    return *network->routable_networks[static_cast<size_t>(velmora::__thread_id)];
}

// Walks from the origin link at cost 0 and stops at the first arterial, local or external link
// reached, flagging that link for park-and-ride access.
void Dijkstra_for_Unparking_Implementation::_Compute_Unparking_Dijkstra_Tree()
{
    const auto& routable = routable_network(_origin_link);
    single_origin_tree(
        routable, *_origin_link, 0.0f, velmora::Walk_to_Drive_Agent_Implementation{},
        [](const multimodal_attributes& edge) {
            if (!is_street(edge._link->link_type))
                return false;
            edge._link->_park_and_ride_access.store(1, std::memory_order_relaxed);
            return true;
        },
        no_output);
}

// Starts at the origin's _walk_length and stops at the first link touching transit, recording its
// cost. If no such link is reached, the field keeps its value.
void Dijkstra_for_Walk_to_Transit_Implementation::_Compute_Walk_to_Transit_Dijkstra_Tree()
{
    const auto& routable = routable_network(_origin_link);
    Tree_Link& origin = *_origin_link;
    single_origin_tree(
        routable, origin, origin._walk_length, velmora::Walk_Tree_Agent_Implementation{},
        [&origin](const multimodal_attributes& edge) {
            if (!edge._link->_touches_transit)
                return false;
            origin._walk_distance_to_transit = edge._cost_from_origin;
            return true;
        },
        no_output);
}

// The tree stops once it meets an edge over the bound. finish then appends every reached link
// strictly below the bound, with its cost, to _walkable_links, which is not cleared first.
void Dijkstra_for_Walking_Truncated_Implementation::_Compute_Walking_Truncated_Dijkstra_Tree()
{
    const auto& routable = routable_network(_origin_link);
    Tree_Link& origin = *_origin_link;
    const float bound = Routable_Network_Implementation::_routing_model_parameters.walkThreshold / 60.0f * 60.0f;
    single_origin_tree(
        routable, origin, origin._walk_length, velmora::Walk_Tree_Agent_Implementation{},
        [bound](const multimodal_attributes& edge) { return edge._cost_from_origin > bound; },
        [&origin, bound](const Routing_Data& data) {
            for (velmora::A_Star_Edge_Implementation* edge : velmora::reached_edges_in_graph_order(data))
                if (edge->_cost_from_origin < bound)
                    origin._walkable_links.emplace_back(static_cast<multimodal_attributes*>(edge)->_link,
                                                        edge->_cost_from_origin);
        });
}

// Starts at the origin's _drive_time and stops at the first link the unparking trees flagged,
// recording the cost to reach it.
void Dijkstra_for_Driving_Implementation::_Compute_Driving_Dijkstra_Tree()
{
    const auto& routable = routable_network(_origin_link);
    Tree_Link& origin = *_origin_link;
    single_origin_tree(
        routable, origin, origin._drive_time, velmora::Drive_to_Transit_Tree_Agent_Implementation{},
        [&origin](const multimodal_attributes& edge) {
            if (!edge._link->_park_and_ride_access.load(std::memory_order_relaxed))
                return false;
            origin._drive_time_to_parking = edge._cost_from_origin;
            return true;
        },
        no_output);
}

void Dijkstra_for_Heuristics_Implementation::_Compute_MM_Dijkstra_Tree()
{
    const auto& routable = routable_network(_origin_zone);
    Routing_Data& data = fresh_tree_data();
    velmora::Search_State_Guard guard(data);
    // Every link of the zone that has a multimodal edge is a start, at its _mm_weighted_cost. If
    // no link has one, the tables keep their values.
    for (const Tree_Link* link : _origin_zone->links)
        if (multimodal_attributes* edge = multimodal_edge(routable, *link))
            velmora::seed_tree_edge(*edge, link->_mm_weighted_cost, data);
    if (data._start_edge == nullptr)
        return;

    velmora::Multimodal_Dijkstra_Tree_Agent_Implementation agent;
    agent.half_transfer_penalty = 0.5f * Routable_Network_Implementation::_routing_model_parameters.transferPenalty;
    velmora::grow_multimodal_tree(agent, data, [](const multimodal_attributes&) { return false; });

    // The tables start at the missing bound, which is what every edge this tree did not reach keeps.
    const auto zone = static_cast<size_t>(_origin_zone->internal_id);
    // Each touched edge writes its cost into its link's entry for this zone. A table shorter than
    // the zone index is left as it is.
    for (velmora::A_Star_Edge_Implementation* edge : data._modified_edges)
    {
        std::vector<float>& table = static_cast<multimodal_attributes*>(edge)->_link->heuristic_cost_by_zone;
        if (zone < table.size())
            table[zone] = edge->_cost_from_origin;
    }
}

void Driving_Tree_Truncated_Implementation::_Compute_Driving_Truncated_Tree()
{
    const auto& routable = routable_network(_origin_link);
    const auto origin = static_cast<uint32_t>(_origin_link->uuid);
    std::vector<float> times, tolls, distances;
    std::unordered_map<uint32_t, uint32_t> index, predecessors;
    // Builds the static road tree from the origin link, limited by _distance_limit, filling the
    // times, the index and the predecessors.
    routable._compute_static_network_tree({origin}, times, tolls, distances, index, nullptr, &predecessors,
                                          _distance_limit);

    const auto found = index.find(origin);
    // Times are made relative to the origin's own time: with the origin at 30 and a link at 90,
    // the stored value is 60. An origin missing from the index counts as 0.
    const float origin_time = found == index.end() ? 0.0f : times[found->second];
    std::unordered_map<int32_t, float> from_origin_end;
    from_origin_end.reserve(index.size());
    for (const auto& [id, position] : index)
        from_origin_end[static_cast<int32_t>(id)] = times[position] - origin_time;
    std::unordered_map<int32_t, int32_t> came_from;
    came_from.reserve(predecessors.size());
    for (const auto& [id, predecessor] : predecessors)
        came_from[static_cast<int32_t>(id)] = static_cast<int32_t>(predecessor);

    auto& network = *Tree_Routing_Context::network;
    // Both maps of this origin are replaced under the lock, so threads publishing other origins do
    // not interleave with it.
    acquire(network.driving_tree_lock);
    network.driving_tree_links[static_cast<int32_t>(origin)] = std::move(came_from);
    network.driving_tree_costs[static_cast<int32_t>(origin)] = std::move(from_origin_end);
    network.driving_tree_lock.exchange(false);
}
} // namespace Routing_Components::Implementations
