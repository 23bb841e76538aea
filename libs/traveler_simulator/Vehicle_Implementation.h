#pragma once
// A vehicle moving along its movement plan through the links and turn movements of the network. The batch
// router creates none: the flow model's vehicle branches run over empty queues there.
#include <cstdint>
#include <memory>

#include "core/Simulation_Control.h"
#include "traffic_simulator/Traffic_Simulator_Forward.h"

namespace velmora::io
{
class Vehicle;
}
namespace Movement_Plan_Components::Implementations
{
class Movement_Plan_Implementation;
}
namespace Person_Components::Implementations
{
class Person_Implementation;
}

namespace Vehicle_Components
{
namespace Implementations
{
// What the flow model reads of a vehicle's type.
struct Vehicle_Type_Record
{
    std::int32_t class_code = 0;
    // 0 none, 1 level 3 or 4, 2 level 5; 1 and 2 drive with cooperative adaptive cruise control.
    std::int32_t automation_level = 0;
    bool connected = false;
    // Selects the second group of truck rows of the link's class-impact table.
    bool class_impact = false;
};

// The vehicle's place on a Lagrangian link.
struct Lagrangian_State
{
    std::int32_t link_uuid = -1; // -1: no current state
    float position = 0;          // metres from the link's upstream end
    float speed = 0;             // m/s
    bool hold = false;
    std::int32_t sub_step = 0;
};

class Vehicle_Implementation
{
public:
    using Movement_Plan = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;

    Vehicle_Implementation() = default;
    Vehicle_Implementation(const Vehicle_Implementation&) = delete;
    Vehicle_Implementation& operator=(const Vehicle_Implementation&) = delete;
    virtual ~Vehicle_Implementation() = default;

    // Takes the vehicle out of the network at its trip end and completes its plan's arrival.
    void _unload();
    // Moves the vehicle onto the link of its plan's next trajectory unit.
    void _move_to_next_link();
    // Loaded into its origin link's queue, behind `queue_size` - 1 vehicles.
    void _load(std::int32_t queue_size);
    // Moves the vehicle from its origin queue onto the first link of its plan.
    void _move_to_origin_link();

    bool is_connected() const { return vehicle_type.connected; }
    bool is_cacc() const { return vehicle_type.automation_level == 1 || vehicle_type.automation_level == 2; }

    // Position on its Lagrangian link, read under the vehicle's state lock.
    float position()
    {
        velmora::ScopedLock lock(state_lock);
        return state.position;
    }

    std::int32_t id = 0;
    std::int32_t uuid = 0;
    std::shared_ptr<velmora::io::Vehicle> database_record;
    bool integrated_traveler = false;
    bool passenger = false;
    std::int32_t movement_status = 0;
    // 0 entered the network, 2 removed by congestion, 3 unloaded at the end of the run, 4 unloaded from an
    // origin queue at the end of the run.
    std::int32_t simulation_status = 0;
    // 1 loaded into the entry queue, 2 in the network, 3 out of the network.
    std::int32_t network_status = 0;
    Movement_Plan* movement_plan = nullptr;
    Person_Components::Implementations::Person_Implementation* traveler = nullptr;
    Vehicle_Type_Record vehicle_type;
    std::int32_t ready_time = 0;          // seconds of the day
    std::int32_t earliest_exit_time = 0;  // absolute seconds, mesoscopic model
    std::int32_t pending_extra_seconds = 0;
    std::int32_t origin_queue_size = 0; // of its origin link when it was loaded
    std::int32_t entry_sub_step = 0;
    Lagrangian_State state;
    velmora::Spin_Lock state_lock{0};
    bool at_curb = false;
    std::int32_t curb_start_sub_step = -1;
    float overtake_allowance = 0;
    bool outside_control = false;
    float (*speed_function)(float, float, float, std::int32_t, std::int32_t) = nullptr;
};
} // namespace Implementations
} // namespace Vehicle_Components
