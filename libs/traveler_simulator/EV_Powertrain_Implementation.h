#pragma once
// The battery of an electric vehicle: its charge as the charging stations see it, the energy used on each link
// and the charging at home that runs while the vehicle is parked there.
#include <memory>

#include "traffic_simulator/services/EV_Charging_Station_Implementation.h"

namespace Vehicle_Components::Implementations
{
class Vehicle_Implementation;

// Energies in Wh, states of charge in percent; _has_residential_charging is the home charger.
class EV_Powertrain_Implementation : public EV_Charging_Station_Components::Implementations::EV_Powertrain_Charge_State
{
public:
    using Charging_Record = EV_Charging_Station_Components::Implementations::EV_Charging_Record_Implementation;

    // The unit at the plan's current position (the link just left) gets the battery's energy and state of
    // charge on entering it and the energy used on it; the battery loses that energy.
    void calculate_energy_use_on_current_link();

    Vehicle_Implementation* vehicle = nullptr;
    float Wh_per_mile = 0; // energy used per mile driven
    bool _charging_at_home = false;
    // The charging at home in progress: its start time, rate (input_power, Wh per hour) and energy at start.
    std::unique_ptr<Charging_Record> _home_charging_record;
};
} // namespace Vehicle_Components::Implementations
