#include "traveler_simulator/EV_Powertrain_Implementation.h"

#include "traffic_simulator/links/Link_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace Vehicle_Components::Implementations
{
namespace
{
constexpr float metres_per_mile = 1609.344f;
}

void EV_Powertrain_Implementation::calculate_energy_use_on_current_link()
{
    if (vehicle == nullptr || vehicle->movement_plan == nullptr) return;
    auto* unit = vehicle->movement_plan->get_nth_unit(0);
    if (unit == nullptr) return;
    unit->entry_energy_level = _battery_level;
    unit->entry_state_of_charge = _state_of_charge;
    unit->energy_used = unit->link != nullptr ? Wh_per_mile * unit->link->length / metres_per_mile : 0.0f;
    _battery_level -= unit->energy_used;
    _state_of_charge = _battery_capacity > 0 ? _battery_level / _battery_capacity * 100.0f : 0.0f;
}
} // namespace Vehicle_Components::Implementations
