#pragma once
// A vehicle as the traffic model moves it: its identity, its status in the network and the movement plan it
// follows. Only what the links and intersections read and write is here.
#include <cstdint>

#include "traffic_simulator/Traffic_Simulator_Forward.h"

namespace Movement_Plan_Components::Implementations
{
class Movement_Plan_Implementation;
}

namespace Vehicle_Components
{
namespace Implementations
{
class Vehicle_Implementation
{
public:
    using Movement_Plan = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;

    // Takes the vehicle out of the network at its trip end and completes its plan's arrival.
    void _unload();

    std::int32_t id = 0;
    std::int32_t uuid = 0;
    // 0 in the network, 2 removed by congestion, 3 unloaded at the run's end, 4 unloaded from an origin queue then.
    std::int32_t simulation_status = 0;
    // 1 loaded into the entry queue, 2 in the network, 3 out of the network.
    std::int32_t network_status = 0;
    Movement_Plan* movement_plan = nullptr;
    // Mesoscopic model: absolute second at which it may leave its link.
    std::int32_t earliest_exit_time = 0;
};
} // namespace Implementations
} // namespace Vehicle_Components
