#pragma once
// The control of an intersection: its time-of-day plans (signal timings, signs or none), the clock of the
// current signal plan, and the per-interval update that gives every movement its green time.
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "core/Simulation_Control.h"
#include "traffic_simulator/Traffic_Simulator_Forward.h"

namespace Network_Components::Implementations
{
class Network_Implementation;
}

namespace Traffic_Simulator
{
class Intersection_Control_Agent;
}

namespace Intersection_Control_Components
{
namespace Types
{
enum Control_Type_Keys : std::int32_t
{
    NO_CONTROL = 0,
    YIELD_SIGN = 1,
    ALL_WAY_STOP_SIGN = 2,
    TWO_WAY_STOP_SIGN = 3,
    PRE_TIMED_SIGNAL = 4,
    ACTUATED_SIGNAL = 5,
    // 6 has no name: updated as no control, counted as a signal by the node model.
    API_CONTROL = 7
};

enum Movement_Priority_Type_Keys : std::int32_t
{
    PROTECTED = 1,
    PERMITTED = 2,
    STOP_PERMIT = 3
};

// Control types whose intersections run the signal node model: 4, 5 and 6.
inline bool is_signal_type(std::int32_t control_type) { return control_type >= PRE_TIMED_SIGNAL && control_type <= 6; }
} // namespace Types

namespace Implementations
{
using Link = Link_Components::Implementations::Link_Implementation;
using Movement = Turn_Movement_Components::Implementations::Movement_Implementation;
using Intersection = Intersection_Components::Implementations::Intersection_Implementation;

class Phase_Movement_Implementation
{
public:
    virtual ~Phase_Movement_Implementation() = default;

    Movement* movement = nullptr;
    std::int32_t movement_priority_type = Types::PROTECTED;
};

class Phase_Implementation
{
public:
    virtual ~Phase_Implementation() = default;

    // End of the phase's red, relative to the cycle start.
    std::int32_t phase_end() const { return red_starting_time + red_time; }

    std::int32_t phase_number = 0;
    std::int32_t green_starting_time = 0;
    std::int32_t yellow_starting_time = 0;
    std::int32_t red_starting_time = 0;
    std::int32_t maximum_green_time = 0;
    std::int32_t minimum_green_time = 0;
    std::int32_t green_time = 0;
    std::int32_t yellow_time = 0;
    std::int32_t red_time = 0;
    std::int32_t cycle_green_time = 0;
    std::int32_t cycle_yellow_time = 0;
    std::int32_t cycle_maximum_green_time = 0;
    std::int32_t cycle_minimum_green_time = 0;
    std::vector<std::unique_ptr<Phase_Movement_Implementation>> phase_movements;
};

class Approach_Implementation
{
public:
    virtual ~Approach_Implementation() = default;

    std::int32_t has_right_of_way = 1;
    Link* inbound_link = nullptr;
    float green_cycle_ratio = 0;
};

// A plan's phases and approaches are shared with the plans an outside controller works on: times it gives
// those plans' phases are the times the current plan runs on.
class Control_Plan_Implementation
{
public:
    Control_Plan_Implementation() = default;
    Control_Plan_Implementation(const Control_Plan_Implementation&) = default;
    Control_Plan_Implementation& operator=(const Control_Plan_Implementation&) = default;
    virtual ~Control_Plan_Implementation() = default;

    // Last phase's end: the cycle length the clock runs on; 0 without phases.
    std::int32_t phases_cycle_length() const { return phases.empty() ? 0 : phases.back()->phase_end(); }
    // The approach of an inbound link, or null.
    Approach_Implementation* approach_of(const Link* inbound_link) const;
    // Appends one approach (right of way) per inbound link of the intersection and points each link at it.
    void add_approaches(Intersection* intersection);

    std::int32_t control_plan_index = 0;
    float starting_time = 0; // seconds of the day
    // The next plan's start by time of day; 86400 for the day's last plan.
    float ending_time = 86400;
    std::int32_t control_type = Types::NO_CONTROL;
    std::int32_t offset = 0;
    std::int32_t cycle_length = 0;
    // The timing number until the timing rows are read; then counts the cycles since the clock started.
    std::int32_t cycle_index = 0;
    std::int32_t cycle_starting_time = 0;
    std::int32_t cycle_ending_time = 0;
    std::int32_t cycle_leftover_time = 0;
    std::vector<std::shared_ptr<Phase_Implementation>> phases;
    std::vector<std::shared_ptr<Approach_Implementation>> approaches;
    std::vector<Approach_Implementation*> yield_approaches;
};

class Intersection_Control_Implementation
{
public:
    explicit Intersection_Control_Implementation(Intersection* controlled) : intersection(controlled) {}
    Intersection_Control_Implementation(const Intersection_Control_Implementation&) = delete;
    Intersection_Control_Implementation& operator=(const Intersection_Control_Implementation&) = delete;
    virtual ~Intersection_Control_Implementation() = default;

    // The event at sub-iteration 8 of every simulation interval's last second.
    static void Newells_Conditional(Intersection_Control_Implementation* control, velmora::Event_Response& response);
    // Makes the plan in force at the run's start current, with its signal clock set as if it had run since
    // its start. A control with no plan in force stays without one and is updated as uncontrolled.
    void _select_current_plan();
    // Ends each plan where the next plan by starting time starts (the first listed of plans starting together
    // ends at once), the last one at 86400.
    void _end_plans_at_next_start();
    // The first plan in list order whose [start, end) holds the time of day, or null.
    Control_Plan_Implementation* plan_in_force(std::int32_t time_of_day) const;

    void _intersection_control_update();
    void _no_control_state_update();
    void _two_way_stop_control_state_update();
    void _pre_timed_signal_control_state_update();
    void _actuated_signal_control_state_update();
    // Under outside control: installs the pending plan when it is due, makes a requested phase jump, then
    // runs the current plan as a pre-timed signal until the plan switch hands control back to the plans.
    void _api_control_control_state_update();
    void _calculate_turn_movement_green_time_no_control(Intersection* controlled);
    void _calculate_turn_movement_green_time_yield_control();
    void _calculate_turn_movement_green_time();
    void _actuated_signal_control_response();
    void _calculate_green_yellow_red_starting_times_and_green_cycle_ratio(Control_Plan_Implementation* plan);

    // 0-based index of the plan's current phase; the last one when the leftover has gone negative.
    std::int32_t get_current_phase(const Control_Plan_Implementation* plan) const;
    // Outside controller's phase jump (1-based phase) on the current plan: the current phase restarts, or it
    // goes to yellow now and the update jumps to the requested phase once the next phase has begun.
    void _switch_to_phase(std::int32_t phase_number);
    // Starts the plan's next cycle; leftover (0 or negative) is minus the part of the interval past the old end.
    void _advance_signal_control_cycle(Control_Plan_Implementation* plan, std::int32_t leftover);

    // Time of day at the start of the interval being simulated, whole seconds in [0, 86400).
    std::int32_t time_of_day() const;
    // The number of intervals after the one starting at time of day t to the interval whose update runs the
    // plan switch test of a plan ending at ending_time (intervals of interval_length s); 0 when none ever does,
    // -1 when none does within three days.
    static std::int32_t intervals_to_plan_switch(std::int32_t t, std::int32_t ending_time, std::int32_t interval_length);

    Intersection* intersection;
    Control_Plan_Implementation* current_control_plan = nullptr;
    std::int32_t active_control_type = Types::NO_CONTROL;
    // An outside controller's copies of the current plan: the plan it took over, and the plan it prepares,
    // which is installed once its starting time is at most 1 s ahead.
    std::unique_ptr<Control_Plan_Implementation> api_base_plan;
    std::unique_ptr<Control_Plan_Implementation> api_pending_plan;
    bool phase_switch_requested = false;
    std::int32_t requested_phase = 0;
    // The plans in creation order.
    std::vector<std::unique_ptr<Control_Plan_Implementation>> control_plan_data_array;
    Network_Components::Implementations::Network_Implementation* network = nullptr;
    Traffic_Simulator::Intersection_Control_Agent* agent = nullptr; // once scheduled
    // The last update made another plan current: the next one writes its values.
    bool plan_switched = false;

private:
    // Aligns a signal plan's clock to a time of day inside its cycle: as if it had started at its start time.
    void _align_signal_clock(Control_Plan_Implementation* plan, std::int32_t t);
    void _set_movement_green_times_to_zero();
    void _install_api_pending_plan();
    // Sets the current plan's leftover and moves its cycle bounds by the change.
    void _move_cycle_to_leftover(Control_Plan_Implementation* plan, std::int32_t leftover);
    // When the current plan's end is reached or crossed in the interval from t, the plan in force at the
    // interval's end becomes current (with no plan in force there, the next plan to start), its signal clock
    // in step with its start.
    void _plan_switch_test(std::int32_t ending_time, std::int32_t t);
    void _make_current(Control_Plan_Implementation* plan);
    bool _uncontrolled_without_plan();
    bool _warned_without_plan = false;
};
} // namespace Implementations
} // namespace Intersection_Control_Components
