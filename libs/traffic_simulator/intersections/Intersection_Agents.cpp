/*
 * Each agent method hands its engine event, with the same response, straight to the intersection
 * or control the agent points at, so that implementation's own conditional does the work; the
 * agents add no state or logic of their own.
 */
#include "traffic_simulator/intersections/Intersection_Agents.h"

#include "traffic_simulator/control/Intersection_Control_Implementation.h"
#include "traffic_simulator/intersections/Intersection_Implementation.h"

namespace Traffic_Simulator
{
void Intersection_Agent::Newells_Conditional(Intersection_Agent* self, velmora::Event_Response& response)
{
    // The intersection pointer is used unchecked, so it must be set before the agent's first event
    // runs.
    Intersection_Components::Implementations::Intersection_Implementation::Newells_Conditional(self->intersection,
                                                                                               response);
}

void Intersection_Agent::Newells_Conditional_Lagrangian(Intersection_Agent* self, velmora::Event_Response& response)
{
    Intersection_Components::Implementations::Intersection_Implementation::Newells_Conditional_Lagrangian(
        self->intersection, response);
}

void Intersection_Control_Agent::Newells_Conditional(Intersection_Control_Agent* self, velmora::Event_Response& response)
{
    // The same holds for control: it must point at a live control before sub-iteration 8 first
    // fires.
    Intersection_Control_Components::Implementations::Intersection_Control_Implementation::Newells_Conditional(
        self->control, response);
}

void register_intersection_agents()
{
    velmora::Register_Component<Intersection_Agent>();
    velmora::Register_Component<Intersection_Control_Agent>();
}
} // namespace Traffic_Simulator
