#pragma once
// Frame of the one-shot tree routers: an execution object per tree, created by the routable-network set-up and
// run once, on a worker thread, over that thread's routable network; then parked at the end of the run.
//
// A tree router class Self provides:
//   event_sub_iteration     the sub-iteration its event runs at (any other stops the run)
//   wrong_step_message, wrong_step_line, undefined_origin_line   its runtime errors
//   tree_operation()        the member function that computes its tree
//   set_origin(origin)      stores its origin member
#include <cstdint>

#include "core/Memory_Allocation.h"
#include "core/Simulation_Control.h"
#include "core/World.h"
#include "routing/Routable_Network_Implementation.h"

namespace Network_Components::Implementations
{
class Network_Implementation;
}

namespace Routing_Components::Implementations
{
// The network whose links, zones and routable networks the tree routers use; the set-up that schedules them
// sets it.
struct Tree_Routing_Context
{
    static inline Network_Components::Implementations::Network_Implementation* network = nullptr;
};

[[noreturn]] void raise_tree_step(const char* message, int line);
[[noreturn]] void raise_tree_unregistered(const char* type_name);
// The router's input checks and the origin check; the calling thread's routable network.
const Routable_Network_Implementation& tree_routable_network(const void* origin, int undefined_origin_line);

template <class Self>
class Tree_Routing_Implementation
    : public velmora::Velmora_Component<velmora::NULLTYPE, velmora::TypeList<Self, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
public:
    static void Compute_Route_Event_Controller(Self* self, velmora::Event_Response& response)
    {
        const velmora::World& world = *velmora::World::Instance();
        if (world.current_revision()._sub_iteration != Self::event_sub_iteration)
            raise_tree_step(Self::wrong_step_message, Self::wrong_step_line);
        (self->*Self::tree_operation())();
        // Never again: the run ends before this revision.
        response.next_sub_iteration = 0xFFFFFFFFu;
        response.next_iteration = world.num_iterations();
    }

    // A router from the origin, scheduled for its sub-iteration of the iteration that holds one second from now.
    template <class Origin> static Self* Create(Origin* origin)
    {
        if (Self::component_manager == nullptr)
            raise_tree_unregistered(Self::type_name);
        Self* router = velmora::Allocate<Self>();
        router->set_origin(origin);
        const float now = static_cast<float>(velmora::Current_Time_t().value());
        const auto iteration = velmora::Time_To_Timestep(units::time::second_t(now + 1.0f));
        router->template Load_Event<Self>(&Compute_Route_Event_Controller, static_cast<int>(iteration),
                                          static_cast<int>(Self::event_sub_iteration));
        return router;
    }

protected:
    const Routable_Network_Implementation& routable_network(const void* origin) const
    {
        return tree_routable_network(origin, Self::undefined_origin_line);
    }
};
} // namespace Routing_Components::Implementations
