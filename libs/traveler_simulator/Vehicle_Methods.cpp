#include "traveler_simulator/Vehicle_Implementation.h"

#include "core/Simulation_Control.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"

namespace Vehicle_Components::Implementations
{
void Vehicle_Implementation::_unload()
{
    if (network_status == 3) return;
    network_status = 3;
    if (movement_plan != nullptr) movement_plan->arrival_time = static_cast<float>(velmora::Current_Time_t().value());
}
} // namespace Vehicle_Components::Implementations
