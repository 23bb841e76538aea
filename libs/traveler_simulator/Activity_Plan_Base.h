#pragma once
// A planned activity as a trip reads it: where it takes place, what it is and how long it lasts. The activity
// plans of the person side derive from it; a movement plan points to this part of its activity.
#include <cstdint>
#include <optional>

#include "traffic_simulator/Traffic_Simulator_Forward.h"
#include "traveler_vocabulary/Traveler_Simulator_Types.h"

namespace Activity_Components::Implementations
{
class Activity_Plan_Base
{
public:
    using Activity_Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;

    virtual ~Activity_Plan_Base() = default;

    // The traveller's value of time (dollars per hour) on the trip here by the mode; none without a traveller
    // whose model gives one.
    virtual std::optional<float> traveller_value_of_time(Vehicle_Components::Types::Vehicle_Type_Keys /*mode*/) const
    {
        return std::nullopt;
    }
    // The traveller reached the activity (its actual travel time written).
    virtual void _Arrive_At_Activity() {}


    Activity_Location* location = nullptr; // null: not chosen yet
    std::int32_t activity_type = -1;       // 11 PICKUP-DROPOFF, 23 EV_CHARGING, ...
    float duration = 0;                    // seconds
    Vehicle_Components::Types::Vehicle_Type_Keys mode = Vehicle_Components::Types::SOV; // of the trip here
    float actual_travel_time = 0;          // of the trip here, seconds
};
} // namespace Activity_Components::Implementations
