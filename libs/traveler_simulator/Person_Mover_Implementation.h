#pragma once
// What a person's mover keeps of the trip under way that its car reads: the plan, the parking facility
// reserved at the destination, the one the car stands in, and how many last links before the end the car
// starts to look for parking.
#include <cmath>
#include <cstdint>

#include "traffic_simulator/Traffic_Simulator_Forward.h"
#include "traveler_simulator/Traveler_Simulator_Types.h"

namespace Movement_Plan_Components::Implementations
{
class Movement_Plan_Implementation;
}

namespace Person_Components::Implementations
{
class Person_Mover_Implementation
{
public:
    using Movement_Plan = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;
    using Parking = Parking_Components::Implementations::Parking_Implementation;

    // Without a chosen facility the car looks for parking over the last 1 to 5 links: 1 + floor(5u) for a
    // standard uniform draw u in [0, 1) of the person's random stream, which the caller makes.
    void _plan_for_parking_at_destination(double u)
    {
        parking_search_lead = 1 + static_cast<std::int32_t>(std::floor(5 * u));
    }

    Movement_Plan* movement_plan = nullptr;
    Parking* reserved_parking_facility = nullptr; // null when none
    Parking* parking_facility = nullptr;          // where the car stands now
    // Links before the end of the trip from which the car looks for parking; 0: it does not look.
    std::int32_t parking_search_lead = 0;
    bool is_moving = false; // a trip is under way
    // The mode of the trip that left home last: a car parked at a park-and-ride stop still has to be fetched.
    Vehicle_Components::Types::Vehicle_Type_Keys leave_home_mode = Vehicle_Components::Types::SOV;
};
} // namespace Person_Components::Implementations
