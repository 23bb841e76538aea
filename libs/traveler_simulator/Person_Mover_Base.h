#pragma once
// What a car reads of its driver's mover: the trip under way, the parking facility reserved at the destination,
// the one the car stands in, and how many last links before the end the car starts to look for parking. The
// person side's mover derives from it and answers the calls a vehicle, a link or a parking facility makes into
// it.
#include <cmath>
#include <cstdint>

#include "traffic_simulator/Traffic_Simulator_Forward.h"
#include "traveler_vocabulary/Traveler_Simulator_Types.h"

namespace Movement_Plan_Components::Implementations
{
class Movement_Plan_Implementation;
}

namespace Person_Components::Implementations
{
class Person_Mover_Base
{
public:
    using Movement_Plan = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;
    using Parking = Parking_Components::Implementations::Parking_Implementation;

    Person_Mover_Base() = default;
    Person_Mover_Base(const Person_Mover_Base&) = delete;
    Person_Mover_Base& operator=(const Person_Mover_Base&) = delete;
    virtual ~Person_Mover_Base() = default;

    // Without a chosen facility the car looks for parking over the last 1 to 5 links: 1 + floor(5u) for a
    // standard uniform draw u in [0, 1) of the person's random stream, which the caller makes.
    void _draw_parking_search_lead(double u) { parking_search_lead = 1 + static_cast<std::int32_t>(std::floor(5 * u)); }

    // The car was unloaded at its destination: true when the person goes on on foot from a parking facility.
    virtual bool _check_if_parked_at_destination() { return false; }
    // The car or the person moved on to the next unit of the trip.
    virtual void _person_trajectory_update() {}
    // The car leg of a drive-to-transit trip reached the stop where the person changes to transit.
    virtual void _person_switching_to_transit() {}
    // Asked by the facility the car parks in, which has e-scooters to lend: true when the person rides one
    // between the facility and the activity.
    virtual bool _use_escooter_for_parking_access() { return false; }

    Movement_Plan* movement_plan = nullptr;
    Parking* reserved_parking_facility = nullptr; // chosen for the destination; null when none
    Parking* parking_facility = nullptr;          // where the car stands now
    // Links before the end of the trip from which the car looks for parking; 0: it does not look.
    std::int32_t parking_search_lead = 0;
    bool is_moving = false; // a trip is under way
    // The walk between the parking facility and the activity is made on an e-scooter the facility lent.
    bool escooter_parking_access = false;
    // The mode of the trip that left home last: a car parked at a park-and-ride stop still has to be fetched.
    Vehicle_Components::Types::Vehicle_Type_Keys leave_home_mode = Vehicle_Components::Types::SOV;
};
} // namespace Person_Components::Implementations
