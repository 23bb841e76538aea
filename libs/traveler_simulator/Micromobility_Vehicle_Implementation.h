#pragma once
// An e-scooter of a micromobility agency, a vehicle: where it stands, who has reserved it and the record of its
// last trip. Its agency files it by its Scooter_Filing part.
#include <cstdint>
#include <functional>
#include <memory>

#include "core/Simulation_Control.h"
#include "io/Demand-odb.h"
#include "micromobility_operations/Micromobility_Agency_Implementation.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace Demand_Components::Types
{
struct Demand_Settings;
}
namespace velmora::h5
{
class PathWriter;
}

namespace Vehicle_Components
{
namespace Implementations
{
// A scooter's rider as the scooter sees it: the plan the rider follows and the unit of it the rider's mover
// has reached (its unit counter less the plan's unit offset).
class Micromobility_Rider
{
public:
    using Movement_Plan = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;

    virtual ~Micromobility_Rider() = default;
    virtual Movement_Plan* _rider_movement_plan() = 0;
    virtual std::int32_t _rider_unit_index() = 0;

    std::shared_ptr<velmora::io::Person> _person_record;
};

class Micromobility_Vehicle_Implementation : public Vehicle_Implementation,
                                             public Micromobility_Agency_Components::Types::Scooter_Filing
{
public:
    using Agency = Micromobility_Agency_Components::Implementations::Micromobility_Agency_Implementation;
    using Activity_Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;
    using Link = Link_Components::Implementations::Link_Implementation;

    // Where the scooter stands (not its place on a link, the vehicle's position).
    using Scooter_Filing::position;

    velmora::Spin_Lock lock{0};
    bool reserved = false;
    Agency* agency = nullptr;
    std::shared_ptr<velmora::io::MM_Trip> trip_record;
    Activity_Location* current_location = nullptr;
    Link* current_link = nullptr;
    Micromobility_Rider* rider = nullptr;
    bool write_trajectory = false;

    // The ride's operations are defined with the other vehicles' (Vehicle_Methods.cpp).
    // Routes a plan from the departure time given: the scooter's router.
    using Route_Function = std::function<void(Movement_Plan& plan, float departure_time)>;
    // What the trip records need of the run: the recording switches and the path writer.
    struct Trip_Record_Settings
    {
        const Demand_Components::Types::Demand_Settings* demand = nullptr;
        velmora::h5::PathWriter* paths = nullptr;
    };

    // The ride to the rider's destination (MICROM_NODOCK) or to the link the rider's mover has reached
    // (MICROM_NODOCK_AND_TRANSIT): a BIKE plan routed from now, a new trip record, and the plan freed.
    // Returns the routed travel time (s); another rider mode is a runtime error.
    float _schedule_trip(const Route_Function& route, float vot_sov, const Trip_Record_Settings& settings);
    // Replaces the trip record by a new one with the status given, starting now.
    void _create_trip_record(std::int32_t status, const Trip_Record_Settings& settings);
    // The plan's columns of the trip record, and its path record when it is to be kept.
    void _extract_mm_trip_info_from_movement_plan(const Trip_Record_Settings& settings);
};
} // namespace Implementations
} // namespace Vehicle_Components
