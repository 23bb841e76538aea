#include "traveler_simulator/Vehicle_Implementation.h"

#include "core/Runtime_Error.h"
#include "core/Simulation_Control.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/links/Link_Implementation.h"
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

void Vehicle_Implementation::_load(std::int32_t queue_size)
{
    network_status = 1;
    origin_queue_size = queue_size;
}

void Vehicle_Implementation::_move_to_origin_link()
{
    if (movement_plan->trajectory.empty() || movement_plan->trajectory.front()->link == nullptr)
        THROW_EXCEPTION("vehicle " << uuid << " has no origin link to move to");
    simulation_status = 0;
    // In the network before the link takes it: a trip that ends at once leaves it out of the network.
    network_status = 2;
    at_curb = false;
    curb_start_sub_step = -1;
    movement_plan->current_position = 0;
    auto* first = movement_plan->trajectory.front();
    first->enter_time = static_cast<float>(velmora::Current_Time_t().value());
    {
        velmora::ScopedLock lock(state_lock);
        const float position = Traffic_Simulator::flow_settings.traffic_midblock_start_end ? first->link->length / 2 : 0.0f;
        state = Lagrangian_State{first->link->uuid, position, 0.0f, false, entry_sub_step};
    }
    first->link->_accept_vehicle_from_network(this);
}
} // namespace Vehicle_Components::Implementations
