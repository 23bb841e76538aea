#pragma once
// The household agent: its home, its members in household order, its vehicles and the lock that members hold
// while they look for an escort among the others.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Memory_Allocation.h"
#include "core/Simulation_Control.h"
#include "traveler_simulator/EV_Powertrain_Implementation.h"
#include "traveler_simulator/Household_Base.h"

namespace velmora::io
{
class Household;
}

namespace Household_Components::Implementations
{
// Read by the choosers.
struct Household_Properties
{
    float income = 0; // dollars a year
    std::int32_t household_size = 0;
    std::int32_t number_of_workers = 0;
    std::int32_t number_of_vehicles = 0;
    std::int32_t number_of_bicycles = 0;
    // Automation of the household's cars, for the value of in-vehicle time: it owns an automated car; it
    // travels in automated cars.
    bool automated_vehicle = false;
    bool automated_vehicle_use = false;
};

template <class MasterType>
class Household_Implementation
    : public velmora::Velmora_Component<
          MasterType, velmora::TypeList<Household_Implementation<MasterType>, velmora::NULLTYPE>,
          velmora::Execution_Object>,
      public Household_Base
{
public:
    using Person = typename MasterType::person_type;
    using Vehicle = typename MasterType::vehicle_type;

    Household_Properties properties;
    std::vector<Person*> members; // in household order
    std::vector<Vehicle*> vehicles;
    velmora::Spin_Lock lock{0}; // held while escorts are searched and created
    std::shared_ptr<velmora::io::Household> household_record;

    // Starts charging the powertrain's car at home: a 7.2 kW home charger from now, the battery as it is.
    void _create_charging_record(Vehicle_Components::Implementations::EV_Powertrain_Implementation* powertrain)
    {
        namespace Charging = EV_Charging_Station_Components;
        auto record = std::make_unique<Charging::Implementations::EV_Charging_Record_Implementation>();
        const float now = static_cast<float>(velmora::Current_Time_t().value());
        record->station_id = -1;
        record->location_id = Home_Location()->uuid;
        record->fleet_type = Charging::Types::PERSONAL;
        record->station_type = Charging::Types::HOME;
        record->has_residential_charging = true;
        record->vehicle = powertrain->_vehicle != nullptr ? powertrain->_vehicle->_charging_view() : nullptr;
        record->input_power = 7200;
        record->time_in = record->time_start = now;
        record->time_out = -1;
        record->energy_in = powertrain->_battery_level;
        record->battery_in = powertrain->_state_of_charge;
        record->energy_out = record->battery_out = record->charged_money = -1;
        record->range_in = record->range_out = -1;
        record->negative_battery = powertrain->_state_of_charge < 0;
        powertrain->_home_charging_record = std::move(record);
    }

    // The first member free from start to end at the location (seconds) who is older than 15 and has made at
    // most 8 pick-ups or drop-offs; null when none.
    Person* Get_Free_Escort_impl(float start, float end, const Activity_Location* location) const
    {
        for (Person* member : members)
            if (member->_Is_Free(start, end, location) && member->properties.age > 15 &&
                member->planner->activity_generator->pickup_dropoff_count <= 8)
                return member;
        return nullptr;
    }
};
} // namespace Household_Components::Implementations
