// A car at a charging station for the station tests: from 6000 Wh of 60000 Wh, charging to 80 % (3024 s on a
// 50 kW plug); its callbacks do nothing.
#pragma once

#include "traffic_simulator/services/EV_Charging_Station_Implementation.h"

namespace person_test
{
struct Charging_Car : EV_Charging_Station_Components::Implementations::Charging_Vehicle
{
    Charging_Car()
    {
        battery._battery_capacity = 60000;
        battery._battery_level = 6000;
        battery._target_state_of_charge = 80;
        _powertrain = &battery;
    }
    void _resume_after_charging() override {}
    void _end_charging() override {}
    void _end_servicing() override {}
    EV_Charging_Station_Components::Implementations::EV_Powertrain_Charge_State battery;
};
} // namespace person_test
