/*
 * Prepares the loaded network for the run. Each intersection and its control get the network, and
 * the control picks its current plan. Every link then gets a free-flow cost by its type. Every
 * turn movement gets a starting penalty and a turn time built on its inbound link's cost.
 */
#include <cmath>

#include "core/Runtime_Error.h"
#include "traffic_simulator/control/Intersection_Control_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"

namespace Network_Components
{
namespace Implementations
{
void Network_Implementation::_initialize_intersection_control()
{
    for (Intersection* intersection : intersections)
    {
        // Set on every intersection, including those without a control.
        intersection->network = this;
        Intersection_Control* control = intersection->intersection_control;
        if (control == nullptr) continue;
        control->network = this;
        control->_select_current_plan();
    }
}

void Network_Implementation::_construct_network_cost()
{
    namespace Link_Types = Link_Components::Types;
    // Whole seconds, ties to even, at least 1.
    const auto whole_cost = [](float seconds) {
        // Under the default rounding mode, 0.4 gives 0 and then 1, 1.4 gives 1, 2.5 gives 2 and
        // 3.5 gives 4.
        const float c = std::nearbyint(seconds);
        return c > 1 ? static_cast<float>(static_cast<std::int64_t>(c)) : 1.0f;
    };
    for (Link* link : links)
    {
        if (Link_Types::is_walk_link(link->link_type) || Link_Types::is_bike_link(link->link_type))
        {
            // The link's preparation has set the walk or bike time.
            link->free_flow_cost = link->free_flow_travel_time;
        }
        else if (Link_Types::is_transit_link(link->link_type))
            link->free_flow_cost = link->free_flow_travel_time = 1;
        else if (Link_Types::is_drive_link(link->link_type))
            link->free_flow_cost = whole_cost(link->length / (link->free_flow_speed * 1397.0f / 3125.0f));
        else
            RAISE_ERROR("libs/traffic_simulator/Network_Methods", 1196, "Link type must be either walk, transit, or drive!");
    }
    // Must follow the link loop, because each turn time adds its inbound link's free-flow cost. A
    // permitted movement on an inbound link of cost 89 gets turn time 89.
    for (Movement* movement : all_turn_movements)
    {
        movement->avg_turn_penalty = movement->movement_rule == 0 ? 9999999.0f : 0.0f;
        movement->avg_link_turn_time = movement->avg_turn_penalty + movement->inbound_link->free_flow_cost;
    }
}
} // namespace Implementations
} // namespace Network_Components
