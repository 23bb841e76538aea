#include "traveler_simulator/Vehicle_Implementation.h"

#include "core/Runtime_Error.h"
#include "core/Simulation_Control.h"
#include "traffic_simulator/Link_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"

namespace Vehicle_Components::Implementations
{
void Vehicle_Implementation::_unload()
{
    if (network_status == 3) return;
    network_status = 3;
    if (movement_plan != nullptr) movement_plan->arrival_time = static_cast<float>(velmora::Current_Time_t().value());
}

void Vehicle_Implementation::_move_to_next_link()
{
    auto* unit = movement_plan->get_nth_unit(1);
    if (unit == nullptr || unit->link == nullptr)
        THROW_EXCEPTION("vehicle " << uuid << " has no next link to move to");
    movement_plan->current_position += 1;
    unit->enter_time = static_cast<float>(velmora::Current_Time_t().value());
    unit->link->_accept_vehicle_from_network(this);
}
} // namespace Vehicle_Components::Implementations
