/*
 * Declares the one-shot tree routers as one repeated pattern. Each class passes itself to the
 * Tree_Routing_Implementation base and holds a non-owning origin pointer set by set_origin. Each
 * also publishes static constants: its sub-iteration, its type name for raise_tree_unregistered,
 * the message and line for raise_tree_step, and the line for tree_routable_network, plus
 * tree_operation(), a constexpr pointer to its compute method. Only the driving tree sets a
 * sub-iteration other than 0, and only the truncated driving tree has a second field, its distance
 * limit.
 */
#pragma once
// The six one-shot tree routers: tables computed once per run, at the start, that other searches look up.
//
//   Dijkstra_for_Unparking_Implementation          walk link by a park-and-ride stop: the first drive links
//                                                  walked to get _park_and_ride_access
//   Dijkstra_for_Walk_to_Transit_Implementation    walk link: _walk_distance_to_transit
//   Dijkstra_for_Walking_Truncated_Implementation  walk link: _walkable_links within walkThreshold
//   Dijkstra_for_Driving_Implementation            arterial, local or external link: _drive_time_to_parking
//   Dijkstra_for_Heuristics_Implementation         zone: its entry of every link's heuristic_cost_by_zone
//   Driving_Tree_Truncated_Implementation          any link: the network's link-to-link road times
//
// All run at sub-iteration 0 of the first iteration after set-up, except the drive trees, which read the flags
// the unparking trees write and therefore run one sub-iteration later.
#include <cfloat>
#include <cstdint>

#include "routing/Tree_Routing_Implementation.h"

namespace Link_Components::Implementations
{
class Link_Implementation;
}
namespace Zone_Components::Implementations
{
class Zone_Implementation;
}

namespace Routing_Components::Implementations
{
using Tree_Link = Link_Components::Implementations::Link_Implementation;
using Tree_Zone = Zone_Components::Implementations::Zone_Implementation;

// The origin is a walk link; the stop test sets _park_and_ride_access on the street links it
// reaches.
class Dijkstra_for_Unparking_Implementation : public Tree_Routing_Implementation<Dijkstra_for_Unparking_Implementation>
{
public:
    // Sub-iteration 0, the same as the walk and heuristic trees and one before the driving trees.
    static constexpr std::uint32_t event_sub_iteration = 0;
    static constexpr const char* type_name = "Dijkstra_for_Unparking_Implementation";
    static constexpr const char* wrong_step_message = "Should never reach here in routing conditional!";
    static constexpr int wrong_step_line = 1322;
    static constexpr int undefined_origin_line = 1332;
    // A pointer to member, so the caller needs an instance to run it on.
    static constexpr auto tree_operation() { return &Dijkstra_for_Unparking_Implementation::_Compute_Unparking_Dijkstra_Tree; }

    // Stores the link without owning it; the pointer stays null until this is called.
    void set_origin(Tree_Link* link) { _origin_link = link; }
    void _Compute_Unparking_Dijkstra_Tree();

    Tree_Link* _origin_link = nullptr;
};

// The only router whose origin is a zone rather than a link.
class Dijkstra_for_Heuristics_Implementation
    : public Tree_Routing_Implementation<Dijkstra_for_Heuristics_Implementation>
{
public:
    static constexpr std::uint32_t event_sub_iteration = 0;
    static constexpr const char* type_name = "Dijkstra_for_Heuristics_Implementation";
    static constexpr const char* wrong_step_message = "Should never reach here in routing conditional!";
    static constexpr int wrong_step_line = 1358;
    static constexpr int undefined_origin_line = 1370;
    static constexpr auto tree_operation() { return &Dijkstra_for_Heuristics_Implementation::_Compute_MM_Dijkstra_Tree; }

    // A zone's entry is written only where its internal_id falls within a link's heuristic table.
    void set_origin(Tree_Zone* zone) { _origin_zone = zone; }
    void _Compute_MM_Dijkstra_Tree();

    Tree_Zone* _origin_zone = nullptr;
};

// Stops at the first transit-touching link and writes the origin's _walk_distance_to_transit.
class Dijkstra_for_Walk_to_Transit_Implementation
    : public Tree_Routing_Implementation<Dijkstra_for_Walk_to_Transit_Implementation>
{
public:
    static constexpr std::uint32_t event_sub_iteration = 0;
    static constexpr const char* type_name = "Dijkstra_for_Walk_to_Transit_Implementation";
    static constexpr const char* wrong_step_message =
        "Dijkstra_for_Walk_to_Transit_Implementation: Should never reach here!";
    static constexpr int wrong_step_line = 1398;
    static constexpr int undefined_origin_line = 1410;
    static constexpr auto tree_operation()
    {
        return &Dijkstra_for_Walk_to_Transit_Implementation::_Compute_Walk_to_Transit_Dijkstra_Tree;
    }

    void set_origin(Tree_Link* link) { _origin_link = link; }
    void _Compute_Walk_to_Transit_Dijkstra_Tree();

    Tree_Link* _origin_link = nullptr;
};

// Collects the walkable links below a bound taken from walkThreshold.
class Dijkstra_for_Walking_Truncated_Implementation
    : public Tree_Routing_Implementation<Dijkstra_for_Walking_Truncated_Implementation>
{
public:
    static constexpr std::uint32_t event_sub_iteration = 0;
    static constexpr const char* type_name = "Dijkstra_for_Walking_Truncated_Implementation";
    // Unlike the unparking message, this one names its class.
    static constexpr const char* wrong_step_message =
        "Dijkstra_for_Walking_Truncated_Implementation: Should never reach here!";
    static constexpr int wrong_step_line = 1435;
    static constexpr int undefined_origin_line = 1447;
    static constexpr auto tree_operation()
    {
        return &Dijkstra_for_Walking_Truncated_Implementation::_Compute_Walking_Truncated_Dijkstra_Tree;
    }

    void set_origin(Tree_Link* link) { _origin_link = link; }
    void _Compute_Walking_Truncated_Dijkstra_Tree();

    Tree_Link* _origin_link = nullptr;
};

// Reads the flags that Dijkstra_for_Unparking_Implementation writes.
class Dijkstra_for_Driving_Implementation : public Tree_Routing_Implementation<Dijkstra_for_Driving_Implementation>
{
public:
    // After the unparking trees of the same iteration have flagged the drive links.
    static constexpr std::uint32_t event_sub_iteration = 1;
    static constexpr const char* type_name = "Dijkstra_for_Driving_Implementation";
    static constexpr const char* wrong_step_message = "Should never reach here in routing conditional!";
    static constexpr int wrong_step_line = 1472;
    static constexpr int undefined_origin_line = 1484;
    static constexpr auto tree_operation() { return &Dijkstra_for_Driving_Implementation::_Compute_Driving_Dijkstra_Tree; }

    void set_origin(Tree_Link* link) { _origin_link = link; }
    void _Compute_Driving_Dijkstra_Tree();

    Tree_Link* _origin_link = nullptr;
};

// Does not grow a multimodal tree: it runs the static road tree and publishes the result to the
// network's driving tree maps.
class Driving_Tree_Truncated_Implementation
    : public Tree_Routing_Implementation<Driving_Tree_Truncated_Implementation>
{
public:
    static constexpr std::uint32_t event_sub_iteration = 0;
    static constexpr const char* type_name = "Driving_Tree_Truncated_Implementation";
    static constexpr const char* wrong_step_message =
        "Driving_Tree_Truncated_Implementation: Should never reach here!";
    static constexpr int wrong_step_line = 1509;
    static constexpr int undefined_origin_line = 1521;
    static constexpr auto tree_operation()
    {
        return &Driving_Tree_Truncated_Implementation::_Compute_Driving_Truncated_Tree;
    }

    void set_origin(Tree_Link* link) { _origin_link = link; }
    void _Compute_Driving_Truncated_Tree();

    Tree_Link* _origin_link = nullptr;
    // Passed as the last argument of _compute_static_network_tree; FLT_MAX by default.
    float _distance_limit = FLT_MAX; // m
};
} // namespace Routing_Components::Implementations
