#pragma once
// The engine agents of intersections and their controls. The network reader builds both before the engine is
// set up, so they stay plain objects; each intersection with movements gets an agent for itself and one for
// its control when the run starts, which point back at them.
#include "core/Memory_Allocation.h"
#include "traffic_simulator/Traffic_Simulator_Forward.h"

namespace Traffic_Simulator
{
// Runs an intersection's interval at sub-iterations 10, 11, 51 and 52, and under the Lagrangian model 12 to 42.
class Intersection_Agent
    : public velmora::Velmora_Component<velmora::NULLTYPE, velmora::TypeList<Intersection_Agent, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
public:
    static void Newells_Conditional(Intersection_Agent* self, velmora::Event_Response& response);
    // Under the Lagrangian model, also at the sub-steps 12 to 41 and the node transfer at 42.
    static void Newells_Conditional_Lagrangian(Intersection_Agent* self, velmora::Event_Response& response);

    Intersection_Components::Implementations::Intersection_Implementation* intersection;
};

// Runs an intersection control's update at sub-iteration 8.
class Intersection_Control_Agent
    : public velmora::Velmora_Component<velmora::NULLTYPE,
                                        velmora::TypeList<Intersection_Control_Agent, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
public:
    static void Newells_Conditional(Intersection_Control_Agent* self, velmora::Event_Response& response);

    Intersection_Control_Components::Implementations::Intersection_Control_Implementation* control;
};

// Registers both agent types with the engine; before the world is initialised. Repeated calls do nothing.
void register_intersection_agents();
} // namespace Traffic_Simulator
