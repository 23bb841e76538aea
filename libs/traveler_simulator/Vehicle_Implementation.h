#pragma once
// A vehicle moving along its movement plan through the links and turn movements of the network. The batch
// router creates none.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/Simulation_Control.h"
#include "traffic_simulator/Traffic_Simulator_Forward.h"
#include "traffic_simulator/services/EV_Charging_Station_Implementation.h"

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
class Person_Base;
}
struct MasterType_IntegratedModel;
namespace Routing_Components::Implementations
{
template <typename MasterType>
class Routing_Implementation;
}

namespace Vehicle_Components
{
namespace Types
{
// One step of the vehicle on a Lagrangian link.
struct Vehicle_State
{
    std::int32_t link_id = -1; // the link's internal id (its uuid); -1 marks an empty record
    float position = 0;        // metres from the link's upstream end
    float speed = 0;           // m/s
    bool in_pocket = false;
    std::int32_t pocket_index = -1;
    std::int32_t step = 0; // Lagrangian step numbered through the run
};

// Selects the loading into the origin link's entry queue.
struct Load_To_Entry_Queue
{
};
} // namespace Types

namespace Implementations
{
class EV_Powertrain_Implementation;

// What the flow model and the routers read of a vehicle's type.
struct Vehicle_Characteristics
{
    std::int32_t class_code = 0;
    // 0 none, 1 level 3 or 4, 2 level 5; 1 and 2 drive with cooperative adaptive cruise control.
    std::int32_t automation_level = 0;
    bool connected = false;
    // Selects the second group of truck rows of the link's class-impact table.
    bool class_impact = false;
    float operating_cost_per_mile = 0; // dollars
    // Of an electric vehicle's type: the twenty features of the energy model (the first four whole numbers)
    // and the four values c1 to c4 of the energy regression.
    std::array<float, 20> energy_features{};
    std::array<float, 4> energy_regression_values{};
};

// A vehicle is what a charging station queues; a car leaves its charger with nothing more to do, a ride-hailing
// vehicle overrides what it does then.
class Vehicle_Implementation : public EV_Charging_Station_Components::Implementations::Charging_Vehicle
{
public:
    using Movement_Plan = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;
    using Link = Link_Components::Implementations::Link_Implementation;
    using Person = Person_Components::Implementations::Person_Base;
    using Router = Routing_Components::Implementations::Routing_Implementation<MasterType_IntegratedModel>;
    // Speed cap asked of an outside controller: current speed, spacing to the leader, the model's speed (m/s),
    // lanes and vehicle id; a negative answer is ignored.
    using Speed_Function = float (*)(float, float, float, std::int32_t, std::int32_t);

    Vehicle_Implementation() = default;
    Vehicle_Implementation(const Vehicle_Implementation&) = delete;
    Vehicle_Implementation& operator=(const Vehicle_Implementation&) = delete;
    ~Vehicle_Implementation() override = default;

    // Put into its origin link's loading queue (the link appends it, then calls this outside the queue's lock).
    // A multimodal plan loads onto the link of its next unit; a plan without that unit is refused.
    void _load(Types::Load_To_Entry_Queue);
    // Moves the loaded vehicle onto its first link.
    void _move_to_origin_link();
    // Moves it onto the link of its plan's next trajectory unit.
    void _move_to_next_link();
    void _move_to_link(Link* link);
    // Takes the vehicle out of the network at its destination and ends its plan's trip.
    void _unload();
    // Binds vehicle, person and plan; false when the vehicle belongs to another person. A charging at home
    // ends here.
    bool _Assign_To_Person(Person* new_person, Movement_Plan* plan);

    // Lagrangian state records, read and written under `lock`.
    Types::Vehicle_State _get_state();
    Types::Vehicle_State _get_state(std::int32_t step);
    void _set_state(const Types::Vehicle_State& state);
    void _clear_trajectory();
    // Thins the recorded states to the changes of link and of speed beyond the logging delta.
    void _filter_lagrangian_trajectory();

    bool is_connected() const { return vehicle_characteristics.connected; }
    bool is_cacc() const
    {
        return vehicle_characteristics.automation_level == 1 || vehicle_characteristics.automation_level == 2;
    }

    std::shared_ptr<velmora::io::Vehicle> vehicle_record;
    std::int32_t api_id = -1;
    std::int32_t vehicle_id = 0; // the key of the network's vehicle table
    bool integrated = false;     // belongs to a traveller of the activity-based demand
    bool passenger = false;
    bool write_trajectory = false;
    // 2 on loading under vehicle_taking_action; the flow model sets 1 and 0.
    std::int32_t action_state = 0;
    // 0 entered the network, 2 pushed on after a congestion delay, 3 unloaded at the end of the run,
    // 4 unloaded from an origin queue at the end of the run.
    std::int32_t has_artificial_trip = 0;
    // 1 loaded into the origin link's queue, 2 in the network, 3 out of the network, 4 parked.
    std::int32_t simulation_status = 0;
    float current_link_length = 0; // metres
    EV_Powertrain_Implementation* ev_powertrain = nullptr;
    // The vehicle as a charging station sees it, its powertrain and records brought up to date (its freight
    // flag and, of a ride-hailing vehicle, its full and remaining range in miles are kept there).
    Charging_Vehicle* _charging_view();
    void _resume_after_charging() override {}
    void _end_charging() override {}
    void _end_servicing() override {}
    // Electric vehicles: admitted to charging decisions; a ride-hailing vehicle, which also has the location
    // where it is.
    bool charging_decisions = false;
    bool is_tnc_vehicle = false;
    Activity_Location_Components::Implementations::Activity_Location_Implementation* current_location = nullptr;
    Movement_Plan* movement_plan = nullptr;
    Person* person = nullptr;
    Router* router = nullptr;
    Vehicle_Characteristics vehicle_characteristics;
    std::uint64_t class_mask = 128;
    std::int32_t information_type = 0;
    std::int32_t last_switch_time = 0;
    std::int32_t origin_queue_length = 0; // vehicles in the origin queue when it was loaded, itself included
    std::vector<Types::Vehicle_State> recorded_states;
    Types::Vehicle_State current_state;
    Types::Vehicle_State previous_state;
    std::int32_t load_step = 0;
    bool curb_overtaken = false;
    // Call the outside controller's unload callback when unloading: the vehicle is under its speed control.
    bool notify_unload = false;
    std::function<void(Vehicle_Implementation*)> unload_hook;
    std::function<void(Vehicle_Implementation*, Link*)> link_entry_hook = [](Vehicle_Implementation*, Link*) {};
    Speed_Function speed_hook = nullptr;
    velmora::Spin_Lock lock{0};
    std::int32_t parking_choice_id = -1;
    // A ride-hailing vehicle whose destination changed: the next link move re-routes it and clears the flag.
    bool tnc_enroute_switch = false;
    virtual void _tnc_enroute_switching() {}

    // Flow-model state: the whole second of the day from which it may load, the earliest exit from its current
    // mesoscopic link (absolute seconds) and the seconds added to it by the next entry, the curb stop's start
    // sub-step and the overtaking allowance behind it.
    std::int32_t ready_time = 0;
    std::int32_t earliest_exit_time = 0;
    std::int32_t pending_extra_seconds = 0;
    std::int32_t curb_start_sub_step = -1;
    float overtake_allowance = 0;

    // Checks made on entering a link (parking search, balancing over parallel restricted lanes, en-route
    // switching) and what they use; all run on the thread that moves the vehicle.
    bool _check_need_to_park();
    void _balance_parallel_lanes(Link* next_link);
    void _check_enroute_switching(Link* link);
    void _enroute_switching(std::int32_t cause, const std::vector<std::uint32_t>& avoid_links);
    // A new road route from the current link to the plan's destination link or any link of its destination
    // location, with the single-occupancy value of time, replacing the route after the current position; static
    // unless time-dependent routing is on and `force_static` is off. Returns the path's time, or -1 with no path.
    float _reroute_to_destination(bool force_static);
    float _update_eta(float& remaining);
    float _next_link_travel_time(bool& gridlock) const;
    float _get_remaining_travel_time_based_on_routed() const;
    float _get_remaining_travel_time_based_on_prevaling() const;

private:
    // Ends the charging at home under way when the vehicle is taken; the caller holds `lock`.
    void _end_home_charging();
};
} // namespace Implementations
} // namespace Vehicle_Components
