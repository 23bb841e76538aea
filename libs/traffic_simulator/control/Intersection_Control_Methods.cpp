/*
 * Computes, once per simulation interval, the seconds of green each turning movement at an
 * intersection gets, and moves each intersection between its time-of-day control plans.
 * Newells_Conditional is the scheduled event. It runs _intersection_control_update, which
 * dispatches on the control type to a no-control, sign, pre-timed, actuated or API routine; each
 * routine writes movement green_time and right_of_way_flag and then runs _plan_switch_test. Signal
 * plans keep a cycle clock (start, end, index and seconds left) that
 * _calculate_green_yellow_red_starting_times_and_green_cycle_ratio lays out, the green computation
 * advances by one interval, and actuation or API requests stretch or shift. Controls without
 * signals may sleep until the interval that switches their plan.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/World.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/control/Intersection_Control_Implementation.h"
#include "traffic_simulator/intersections/Intersection_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/links/Link_Sleep.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/intersections/Turn_Movement_Implementation.h"

namespace Intersection_Control_Components
{
namespace Implementations
{
using Traffic_Simulator::flow_settings;

namespace
{
constexpr std::int32_t seconds_per_day = 86400;

// Visits every movement that enters one of the intersection's outbound links, group by group.
template <class F>
void for_each_movement_feeding_outbound_links(Intersection* intersection, F f)
{
    for (const auto& group : intersection->outbound_movement_groups)
        for (Movement* movement : group->inbound_movements) f(movement);
}
} // namespace

// Linear search over the plan's approaches; nullptr when the plan made no approach for the link,
// and callers then skip the approach rules for that movement.
Approach_Implementation* Control_Plan_Implementation::approach_of(const Link* inbound_link) const
{
    for (const auto& approach : approaches)
        if (approach->inbound_link == inbound_link) return approach.get();
    return nullptr;
}

// Makes one approach per inbound link and points the link back at it. The approaches are held by
// shared_ptr, so the raw back pointers stay valid when the vector grows. Each call appends a new
// set, and each link's pointer ends at the approach of the last plan that called this.
void Control_Plan_Implementation::add_approaches(Intersection* intersection)
{
    for (Link* link : intersection->inbound_links)
    {
        auto& approach = approaches.emplace_back(std::make_shared<Approach_Implementation>());
        approach->inbound_link = link;
        link->approach = approach.get();
    }
}

// Seconds since midnight of the current interval: the start setting cut to whole seconds, plus the
// network clock, wrapped to one day. Example: start 82800 and interval_start 7200 give 90000 %
// 86400 = 3600. Without a network the clock counts as 0.
std::int32_t Intersection_Control_Implementation::time_of_day() const
{
    const float clock = network != nullptr ? network->interval_start : 0.0f;
    const float start = static_cast<float>(static_cast<std::int32_t>(flow_settings.simulation_start_time));
    return static_cast<std::int32_t>(start + clock) % seconds_per_day;
}

// Event conditional for the control: runs the update in sub-iteration 8 and schedules the next
// call one interval later, or later still when nothing the update writes can change before then.
void Intersection_Control_Implementation::Newells_Conditional(Intersection_Control_Implementation* control,
                                                              velmora::Event_Response& response)
{
    // Any other sub-iteration means the event was scheduled wrongly, and the run stops.
    if (velmora::World::Instance()->current_revision()._sub_iteration != 8)
        RAISE_ERROR("libs/traffic_simulator/Intersection_Control_Methods", 1391,
                    "Should never reach here in intersection control conditional!");
    // The intersection sleeps only while the values it reads are constant: the update after a plan switch
    // writes new ones, so it steps again.
    if (control->plan_switched && control->intersection != nullptr)
        Traffic_Simulator::wake_intersection(*control->intersection);
    // Plan and type before the update; comparing them afterwards tells whether this update
    // switched plans.
    const Control_Plan_Implementation* plan = control->current_control_plan;
    const std::int32_t type = control->active_control_type;
    control->_intersection_control_update();
    control->plan_switched = control->current_control_plan != plan || control->active_control_type != type;
    const std::int32_t L = flow_settings.simulation_interval_length_in_second;
    response.next_iteration = velmora::Future_Step(units::time::second_t(L));
    response.next_sub_iteration = 8;
    // A control without signals writes the same values in every interval of its plan: it sleeps until the
    // update that switches plans (an outside controller may take it over at any time: then it never sleeps).
    plan = control->current_control_plan;
    // Each of these keeps the control stepping every interval: no plan, a switch just made (so the
    // next update writes new values), or the traffic API in use.
    if (plan == nullptr || control->plan_switched || flow_settings.use_traffic_api) return;
    // Only the no-control and sign types, and type 6 (updated as no control), write the same
    // values in every interval; every signal type returns here and steps each interval.
    switch (control->active_control_type)
    {
    case Types::NO_CONTROL:
    case 6:
    case Types::YIELD_SIGN:
    case Types::ALL_WAY_STOP_SIGN:
    case Types::TWO_WAY_STOP_SIGN: break;
    default: return;
    }
    // The active type can differ from the plan's type, as under API control; the control then
    // stays awake.
    if (plan->control_type != control->active_control_type) return;
    // Number of intervals until the one whose update runs the plan-switch test: 0 when no interval
    // ever does, negative when it cannot be found within three days.
    const std::int32_t intervals =
        intervals_to_plan_switch(control->time_of_day(), static_cast<std::int32_t>(plan->ending_time), L);
    if (intervals < 0) return;
    const std::uint32_t end = velmora::World::Instance()->num_iterations();
    // Zero intervals means the plan never switches, so the control sleeps to the end of the run.
    // Example: 6 intervals of 600 s wake the control 3600 s ahead, in the interval whose update
    // switches plans.
    const std::uint64_t wake =
        intervals > 0 ? std::uint64_t(velmora::Future_Step(units::time::second_t(float(std::int64_t(intervals) * L))))
                      : std::uint64_t(end);
    // A wake time at or past the last iteration puts the event on the final iteration at
    // sub-iteration 0, not beyond the run.
    if (wake >= end)
    {
        response.next_iteration = end;
        response.next_sub_iteration = 0;
        return;
    }
    // The sub-iteration stays at 8, as set above.
    response.next_iteration = static_cast<std::uint32_t>(wake);
}

// Any interval it finds gives at least 1, because the search starts one interval after t. Example:
// t 3000, L 600, ending 7200: the window is [6600, 7200), from is 6600, the offset (3000 - 6600)
// mod 600 is 0, at is 6600, and the result is (6600 - 3000) / 600 = 6.
std::int32_t Intersection_Control_Implementation::intervals_to_plan_switch(std::int32_t t, std::int32_t ending_time,
                                                                          std::int32_t interval_length)
{
    // The test runs in the interval from d when d < ending_time <= d + interval_length, d the interval's time of
    // day: the one d in [ending_time - interval_length, ending_time) of the intervals' residue, day after day.
    const std::int64_t L = interval_length;
    // A non-positive interval length has no test interval. So does an empty window: an ending time
    // at or before midnight, or one a whole interval past the day's end.
    if (L <= 0) return 0;
    const std::int64_t lo = std::max<std::int64_t>(std::int64_t(ending_time) - L, 0);
    const std::int64_t hi = std::min<std::int64_t>(ending_time, seconds_per_day);
    if (lo >= hi) return 0;
    const std::int64_t first = std::int64_t(t) + L;
    // Days 0 to 2 are counted in seconds from today's midnight. A window on a later day is reached
    // when today's has passed or does not fall on the intervals' grid.
    for (std::int64_t day = 0; day <= 2; ++day)
    {
        // from is the earliest candidate in this day's window that is at least one interval ahead.
        // Adding (t - from) mod L, taken non-negative, moves it to the next time that differs from
        // t by whole intervals.
        const std::int64_t from = std::max(day * seconds_per_day + lo, first);
        const std::int64_t at = from + ((std::int64_t(t) - from) % L + L) % L;
        if (at < day * seconds_per_day + hi) return static_cast<std::int32_t>((at - t) / L);
    }
    // Intervals that divide the day fall on the same times every day: none falls in the window. Others may
    // reach it on a later day only: the control stays awake.
    return seconds_per_day % L == 0 ? 0 : -1;
}

// First plan in storage order whose [starting_time, ending_time) holds d, with times cut to whole
// seconds; nullptr before the first start or in a gap between windows.
Control_Plan_Implementation* Intersection_Control_Implementation::plan_in_force(std::int32_t d) const
{
    for (const auto& plan : control_plan_data_array)
        if (static_cast<std::int32_t>(plan->starting_time) <= d && d < static_cast<std::int32_t>(plan->ending_time))
            return plan.get();
    return nullptr;
}

// Sets each plan's end to the next plan's start in start order, capped at midnight; the last plan
// ends at midnight. Starts 0, 21600 and 64800 end at 21600, 64800 and 86400. stable_sort keeps
// storage order among equal starts, so of two plans with one start the first gets an empty window
// and only the later one can be in force. A start past midnight also gets an empty window.
void Intersection_Control_Implementation::_end_plans_at_next_start()
{
    std::vector<Control_Plan_Implementation*> by_start;
    for (const auto& plan : control_plan_data_array) by_start.push_back(plan.get());
    std::stable_sort(by_start.begin(), by_start.end(),
                     [](const auto* a, const auto* b) { return a->starting_time < b->starting_time; });
    const auto day_end = static_cast<float>(seconds_per_day);
    for (std::size_t i = 0; i < by_start.size(); ++i)
        by_start[i]->ending_time =
            i + 1 < by_start.size() ? std::min(by_start[i + 1]->starting_time, day_end) : day_end;
}

// Picks the plan in force at the run's start time of day and, for a signal, moves its cycle to
// where it would stand then. With no plan in force the current plan is left as it was, and a
// warning is logged only when the control has no plan at all.
void Intersection_Control_Implementation::_select_current_plan()
{
    const std::int32_t d = static_cast<std::int32_t>(flow_settings.simulation_start_time) % seconds_per_day;
    if (Control_Plan_Implementation* plan = plan_in_force(d))
    {
        _make_current(plan);
        _align_signal_clock(plan, d);
        return;
    }
    if (current_control_plan == nullptr)
    {
        velmora::Velmora_Logging_Interface::warnStream()
            << "Intersection control of node " << intersection->uuid
            << " has no control plan in force at the start time: its movements run uncontrolled.";
    }
}

void Intersection_Control_Implementation::_make_current(Control_Plan_Implementation* plan)
{
    current_control_plan = plan;
    active_control_type = plan->control_type;
}

// Only signal plans have a cycle clock. Example: start 21600, t 22000, cycle 90: since_start is
// 400 and in_cycle 40, so cycle 4 began at 21960, ends at 22050 and has 50 s left. A t before the
// start counts from the previous day's start, because of the wrap to one day.
void Intersection_Control_Implementation::_align_signal_clock(Control_Plan_Implementation* plan, std::int32_t t)
{
    if (plan->control_type != Types::PRE_TIMED_SIGNAL && plan->control_type != Types::ACTUATED_SIGNAL) return;
    // The clock is set up as at the plan's start, then moved to the cycle the plan would be in at t.
    _calculate_green_yellow_red_starting_times_and_green_cycle_ratio(plan);
    const std::int32_t cycle = plan->phases_cycle_length();
    // A plan without phase time keeps the layout from its start.
    if (cycle <= 0) return;
    const auto start = static_cast<std::int32_t>(plan->starting_time);
    const std::int32_t since_start = ((t - start) % seconds_per_day + seconds_per_day) % seconds_per_day;
    const std::int32_t in_cycle = since_start % cycle;
    // At the start itself the fresh layout is already right.
    if (in_cycle == 0 && since_start == 0) return;
    plan->cycle_index = since_start / cycle;
    plan->cycle_starting_time = start + plan->cycle_index * cycle;
    plan->cycle_ending_time = plan->cycle_starting_time + cycle;
    plan->cycle_leftover_time = cycle - in_cycle;
}

// Every branch with a current plan of a known type ends with the plan-switch test. With no plan,
// or with a plan of another type, the plan never changes.
void Intersection_Control_Implementation::_intersection_control_update()
{
    if (current_control_plan == nullptr)
    {
        // Warned about at plan selection: every allowed movement is green the whole interval.
        _calculate_turn_movement_green_time_no_control(intersection);
        return;
    }
    // Checked on the active type, not the plan's, so a plan of any stored type runs under API
    // control when the active type says so.
    if (active_control_type == Types::API_CONTROL)
    {
        _api_control_control_state_update();
        return;
    }
    switch (current_control_plan->control_type)
    {
    case Types::NO_CONTROL:
    case 6: _no_control_state_update(); break;
    case Types::YIELD_SIGN:
    {
        const auto ending = static_cast<std::int32_t>(current_control_plan->ending_time);
        _calculate_turn_movement_green_time_yield_control();
        _plan_switch_test(ending, time_of_day());
        break;
    }
    // All-way stops get their green exactly as uncontrolled movements do, with no movement given
    // right of way.
    case Types::ALL_WAY_STOP_SIGN:
    {
        const auto ending = static_cast<std::int32_t>(current_control_plan->ending_time);
        _calculate_turn_movement_green_time_no_control(intersection);
        _plan_switch_test(ending, time_of_day());
        break;
    }
    case Types::TWO_WAY_STOP_SIGN: _two_way_stop_control_state_update(); break;
    case Types::PRE_TIMED_SIGNAL: _pre_timed_signal_control_state_update(); break;
    case Types::ACTUATED_SIGNAL: _actuated_signal_control_state_update(); break;
    default: break;
    }
}

// Runs only in the interval whose span holds the plan's end, t < ending_time <= t + interval, and
// makes current the plan in force when the interval ends. Example: interval 300, t 86100, ending
// 86400: next_time wraps to 0, so the day's first plan takes over at midnight. A lone plan ending
// at midnight is made current again, which restarts a signal's cycle.
void Intersection_Control_Implementation::_plan_switch_test(std::int32_t ending_time, std::int32_t t)
{
    const std::int32_t interval = flow_settings.simulation_interval_length_in_second;
    if (!(ending_time == t + interval || (t < ending_time && ending_time < t + interval))) return;
    const std::int32_t next_time = (t + interval) % seconds_per_day;
    Control_Plan_Implementation* plan = plan_in_force(next_time);
    if (plan == nullptr)
    {
        // Before the day's first plan (none starts at midnight): the plan that starts next.
        const Control_Plan_Implementation* first = nullptr;
        for (const auto& candidate : control_plan_data_array)
            if (static_cast<std::int32_t>(candidate->starting_time) > next_time &&
                (first == nullptr || candidate->starting_time < first->starting_time))
                first = candidate.get();
        // Looking the start up again picks the plan actually in force then, which differs from the
        // candidate when an earlier stored plan shares its start. If neither lookup finds a plan,
        // the current plan carries on.
        if (first != nullptr) plan = plan_in_force(static_cast<std::int32_t>(first->starting_time));
        if (plan == nullptr) plan = current_control_plan;
    }
    _make_current(plan);
    // A plan that becomes current away from its start keeps its clock in step with its start time.
    _align_signal_clock(plan, next_time);
}

// Rule 1 movements get the whole interval as green and rule 0 movements none; other rules keep the
// green they had. No movement gets right of way.
void Intersection_Control_Implementation::_calculate_turn_movement_green_time_no_control(Intersection* controlled)
{
    const auto interval = static_cast<float>(flow_settings.simulation_interval_length_in_second);
    for_each_movement_feeding_outbound_links(controlled, [interval](Movement* movement) {
        if (movement->movement_rule == 1) movement->green_time = interval;
        else if (movement->movement_rule == 0) movement->green_time = 0;
        movement->right_of_way_flag = 0;
    });
}

void Intersection_Control_Implementation::_no_control_state_update()
{
    const auto ending = static_cast<std::int32_t>(current_control_plan->ending_time);
    _calculate_turn_movement_green_time_no_control(intersection);
    _plan_switch_test(ending, time_of_day());
}

void Intersection_Control_Implementation::_two_way_stop_control_state_update() { _no_control_state_update(); }

void Intersection_Control_Implementation::_calculate_turn_movement_green_time_yield_control()
{
    using Link_Components::Types::Link_Type_Keys;
    const auto interval = static_cast<float>(flow_settings.simulation_interval_length_in_second);
    // Number of yielding approaches, which share the interval among them.
    const auto yielding = static_cast<float>(current_control_plan->yield_approaches.size());
    Control_Plan_Implementation* plan = current_control_plan;
    for_each_movement_feeding_outbound_links(intersection, [&](Movement* movement) {
        if (movement->movement_rule == 1) movement->green_time = interval;
        else if (movement->movement_rule == 0) movement->green_time = 0;
        // Movements on an approach with right of way keep their green and are flagged. Others lose
        // right of way and split the interval among the yielding approaches. Example: interval 60
        // with 2 yielding approaches gives 30 s, and a U-turn 0.8 × 60 / 2 = 24 s.
        if (Approach_Implementation* approach = plan->approach_of(movement->inbound_link))
        {
            if (approach->has_right_of_way == 1) movement->right_of_way_flag = 1;
            else
            {
                movement->right_of_way_flag = 0;
                // Without yielding approaches to share the interval with, the movement keeps its whole green.
                if (movement->movement_rule == 1 && yielding > 0)
                {
                    const bool u_turn = movement->movement_type == Turn_Movement_Components::Types::U_TURN;
                    movement->green_time = (u_turn ? 0.8f * interval : interval) / yielding;
                }
            }
        }
        // The inbound link's type has the last word: freeway and expressway movements always get
        // right of way and on-ramp movements never do, whatever their approach.
        const Link_Type_Keys type = movement->inbound_link->link_type;
        if (type == Link_Components::Types::FREEWAY || type == Link_Components::Types::EXPRESSWAY)
            movement->right_of_way_flag = 1;
        else if (type == Link_Components::Types::ON_RAMP) movement->right_of_way_flag = 0;
    });
}

// Lays out a signal plan's cycle from its start. It copies the stored phase times into the cycle
// fields, places the phases back to back, restarts the cycle at the plan's start with the whole
// cycle left, and adds each phase's share of the cycle to the green_cycle_ratio of the approaches
// it serves.
void Intersection_Control_Implementation::_calculate_green_yellow_red_starting_times_and_green_cycle_ratio(
    Control_Plan_Implementation* plan)
{
    const bool actuated = plan->control_type == Types::ACTUATED_SIGNAL;
    for (const auto& phase : plan->phases)
    {
        if (plan->control_type == Types::PRE_TIMED_SIGNAL)
        {
            phase->cycle_green_time = phase->green_time;
            phase->cycle_yellow_time = phase->yellow_time;
        }
        else if (actuated)
        {
            phase->cycle_yellow_time = phase->yellow_time;
            phase->cycle_maximum_green_time = phase->maximum_green_time;
            phase->cycle_minimum_green_time = phase->minimum_green_time;
        }
    }
    std::int32_t cycle = plan->cycle_length;
    // An actuated plan starts each phase at minimum green. Its cycle is the sum of minimum green,
    // yellow and red, not the stored cycle length. Example: two phases of 20 s minimum, 3 s yellow
    // and 2 s red give a 50 s cycle.
    if (actuated)
    {
        cycle = 0;
        for (const auto& phase : plan->phases)
        {
            phase->cycle_green_time = phase->cycle_minimum_green_time;
            cycle += phase->cycle_minimum_green_time + phase->cycle_yellow_time + phase->red_time;
        }
    }
    plan->cycle_starting_time = static_cast<std::int32_t>(plan->starting_time);
    plan->cycle_index = 0;
    plan->cycle_ending_time = plan->cycle_starting_time + cycle;
    for (const auto& approach : plan->approaches) approach->green_cycle_ratio = 0;

    // Times are seconds from the cycle's start, and each phase's green begins at the previous
    // phase's end. Example: the first phase of that 50 s plan has green at 0, yellow at 20, red at
    // 23, and a share of 20 / 50 = 0.4.
    std::int32_t green_start = 0;
    for (const auto& phase : plan->phases)
    {
        phase->green_starting_time = green_start;
        phase->yellow_starting_time = green_start + phase->cycle_green_time;
        phase->red_starting_time = phase->yellow_starting_time + phase->cycle_yellow_time;
        green_start = phase->phase_end();
        const float share = cycle > 0 ? static_cast<float>(phase->cycle_green_time) / static_cast<float>(cycle) : 0.0f;
        // The approach's ratio grows by the share once for each of its movements in the phase, and
        // each movement takes the approach's running total.
        for (const auto& phase_movement : phase->phase_movements)
        {
            Approach_Implementation* approach = plan->approach_of(phase_movement->movement->inbound_link);
            if (approach == nullptr) continue;
            approach->green_cycle_ratio += share;
            phase_movement->movement->green_cycle_ratio = approach->green_cycle_ratio;
        }
    }
    // The whole cycle lies ahead.
    plan->cycle_leftover_time = cycle;
}

void Intersection_Control_Implementation::_set_movement_green_times_to_zero()
{
    for_each_movement_feeding_outbound_links(intersection, [](Movement* movement) { movement->green_time = 0; });
}

// Adds each phase's green seconds within the interval to its movements; the caller must zero green
// times first. a and b are the cycle seconds elapsed at the interval's start and end, with b cut
// at the cycle's end when the interval runs into the next cycle. That part is counted from the
// next cycle's start below, and then the clock moves on.
void Intersection_Control_Implementation::_calculate_turn_movement_green_time()
{
    Control_Plan_Implementation* plan = current_control_plan;
    if (plan->phases.empty()) return;
    const std::int32_t interval = flow_settings.simulation_interval_length_in_second;
    const std::int32_t cycle = plan->phases_cycle_length();
    const std::int32_t leftover = plan->cycle_leftover_time;
    const std::int32_t a = cycle - leftover;
    const std::int32_t b = leftover < interval ? cycle : a + interval;

    for (std::size_t i = 0; i < plan->phases.size(); ++i)
    {
        const Phase_Implementation& phase = *plan->phases[i];
        const std::int32_t gs = phase.green_starting_time;
        const std::int32_t ys = phase.yellow_starting_time;
        std::int32_t g;
        // Example: cycle 90, 70 s left, interval 10: a is 20 and b is 30, so a phase green from 0
        // to 40 gets 10 s.
        if (a >= gs) g = b <= ys ? b - a : (a <= ys ? ys - a : 0);
        else if (b <= ys) g = gs <= b ? b - gs : 0;
        else g = ys - a;
        g = std::min(g, interval);
        const auto amount = static_cast<float>(std::max(g, 0));
        for (const auto& phase_movement : phase.phase_movements)
        {
            Movement* movement = phase_movement->movement;
            const bool protected_movement = phase_movement->movement_priority_type == Types::PROTECTED;
            // Right of way follows this phase's priority even when the green below is skipped, so
            // the last phase that holds the movement sets it.
            movement->right_of_way_flag = protected_movement ? 1 : 0;
            // An earlier phase has already shown this movement green in the interval.
            if (i > 0 && movement->green_time > 0) continue;
            movement->signal_indication = g > 0 ? (protected_movement ? 1 : 2) : 4;
            movement->green_time += amount;
        }
    }

    if (leftover < interval)
    {
        // The end of the interval lies in the next cycle: count its green from the next cycle's start.
        const std::int32_t s = interval - leftover;
        for (std::size_t i = 0; i < plan->phases.size(); ++i)
        {
            const Phase_Implementation& phase = *plan->phases[i];
            const std::int32_t gs = phase.green_starting_time;
            const std::int32_t ys = phase.yellow_starting_time;
            std::int32_t g;
            if (gs > 0)
            {
                if (s > ys && ys >= 0) g = ys;
                else if (s >= gs) g = s - gs;
                else g = 0;
            }
            else g = s > ys ? std::max(ys, 0) : s;
            const auto amount = static_cast<float>(std::max(std::min(g, interval), 0));
            for (const auto& phase_movement : phase.phase_movements)
            {
                Movement* movement = phase_movement->movement;
                // The first phase always adds; later phases add only to movements no earlier phase
                // gave green in this interval.
                if (i == 0 || !(movement->green_time > 0)) movement->green_time += amount;
            }
        }
        // Passes the negative overrun, -40 in the example, so the new cycle is taken to have begun
        // 40 s before the interval's end.
        _advance_signal_control_cycle(plan, leftover - interval);
    }
    else if (leftover == interval) _advance_signal_control_cycle(plan, 0);
    else plan->cycle_leftover_time = leftover - interval;
}

// At the plan's start time the cycle is laid out afresh; then green is recomputed from zero and
// the switch test runs.
void Intersection_Control_Implementation::_pre_timed_signal_control_state_update()
{
    Control_Plan_Implementation* plan = current_control_plan;
    const auto ending = static_cast<std::int32_t>(plan->ending_time);
    const std::int32_t t = time_of_day();
    if (t == static_cast<std::int32_t>(plan->starting_time))
        _calculate_green_yellow_red_starting_times_and_green_cycle_ratio(plan);
    _set_movement_green_times_to_zero();
    _calculate_turn_movement_green_time();
    _plan_switch_test(ending, t);
}

void Intersection_Control_Implementation::_actuated_signal_control_state_update()
{
    Control_Plan_Implementation* plan = current_control_plan;
    const auto ending = static_cast<std::int32_t>(plan->ending_time);
    const std::int32_t t = time_of_day();
    if (t == static_cast<std::int32_t>(plan->starting_time))
        _calculate_green_yellow_red_starting_times_and_green_cycle_ratio(plan);
    // Actuation first stretches or shortens the current phase from its queues, so the green
    // computed next uses the new times.
    _actuated_signal_control_response();
    _set_movement_green_times_to_zero();
    _calculate_turn_movement_green_time();
    _plan_switch_test(ending, t);
}

void Intersection_Control_Implementation::_api_control_control_state_update()
{
    Control_Plan_Implementation* plan = current_control_plan;
    const auto ending = static_cast<std::int32_t>(plan->ending_time);
    const std::int32_t t = time_of_day();
    if (t == static_cast<std::int32_t>(plan->starting_time))
        _calculate_green_yellow_red_starting_times_and_green_cycle_ratio(plan);
    // A pending plan is installed when its start is at most one second away, including starts
    // already passed.
    if (api_pending_plan != nullptr && static_cast<std::int32_t>(api_pending_plan->starting_time) - t <= 1)
        _install_api_pending_plan();

    const auto phase_count = static_cast<std::int32_t>(plan->phases.size());
    // requested_phase is 1-based. A request out of range stays set but has no effect.
    if (phase_switch_requested && requested_phase >= 1 && requested_phase <= phase_count)
    {
        // The jump waits until the phase after the one cut short shows green.
        const Phase_Implementation& current = *plan->phases[static_cast<std::size_t>(get_current_phase(plan))];
        // The jump happens only while the current phase's yellow start still lies ahead. It puts
        // the cycle one second into the requested phase's green and clears the request. Example:
        // cycle length 100, requested green at 40: 59 s left, 41 s elapsed.
        if (current.yellow_starting_time > plan->cycle_length - plan->cycle_leftover_time)
        {
            const Phase_Implementation& requested = *plan->phases[static_cast<std::size_t>(requested_phase - 1)];
            _move_cycle_to_leftover(plan, plan->cycle_length - 1 - requested.green_starting_time);
            phase_switch_requested = false;
        }
    }

    _set_movement_green_times_to_zero();
    _calculate_turn_movement_green_time();
    _plan_switch_test(ending, t);
}

// Sums the pending plan's phase times into its cycle length with no time left, copies it over the
// current and base plans, and lays out the current plan's cycle anew. The current plan is never
// null here, because the update returns early without one.
void Intersection_Control_Implementation::_install_api_pending_plan()
{
    Control_Plan_Implementation& pending = *api_pending_plan;
    pending.cycle_leftover_time = 0;
    pending.cycle_length = 0;
    for (const auto& phase : pending.phases)
        pending.cycle_length += phase->green_time + phase->yellow_time + phase->red_time;
    // The current and base plans run on the pending plan's own phase and approach records.
    *current_control_plan = pending;
    if (api_base_plan != nullptr) *api_base_plan = pending;
    // Installed once: a later plan needs a new starting time.
    pending.starting_time = velmora::End_Time_t().value();
    _calculate_green_yellow_red_starting_times_and_green_cycle_ratio(current_control_plan);
}

// Sets the seconds left and shifts the cycle's start and end by the same change. cycle_ending_time
// - cycle_leftover_time, the present moment, is therefore unchanged, and only the position in the
// cycle jumps.
void Intersection_Control_Implementation::_move_cycle_to_leftover(Control_Plan_Implementation* plan,
                                                                  std::int32_t leftover)
{
    const std::int32_t change = leftover - plan->cycle_leftover_time;
    plan->cycle_leftover_time = leftover;
    plan->cycle_starting_time += change;
    plan->cycle_ending_time += change;
}

// Sizes the current phase's green to clear its longest queue within its minimum and maximum, and
// shifts later phases and the cycle's end by the change.
void Intersection_Control_Implementation::_actuated_signal_control_response()
{
    Control_Plan_Implementation* plan = current_control_plan;
    if (plan->phases.empty()) return;
    const std::int32_t interval = flow_settings.simulation_interval_length_in_second;
    const std::int32_t leftover = plan->cycle_leftover_time;
    const std::int32_t elapsed = plan->phases_cycle_length() - leftover;
    // Once the last phase's yellow has begun, no green is left to adjust in this cycle.
    if (elapsed >= plan->phases.back()->yellow_starting_time) return;

    std::size_t current = 0;
    while (current < plan->phases.size() && plan->phases[current]->yellow_starting_time < elapsed) ++current;
    Phase_Implementation& phase = *plan->phases[current];

    // Green the current phase needs to clear its longest queue.
    std::int32_t needed = 0;
    std::int32_t longest = -1;
    for (const auto& phase_movement : phase.phase_movements)
    {
        const Link* link = phase_movement->movement->inbound_link;
        // A link without lanes discharges nothing and asks for no green.
        if (link->num_lanes <= 0 || link->link_queue_length < longest) continue;
        longest = link->link_queue_length;
        // Green needed is queue over discharge per second, truncated. Example: queue 20, 2 lanes,
        // 1800 per hour gives 1 per second and 20 s. Of equal queues the later link is used.
        const float discharge = static_cast<float>(link->num_lanes) * link->maximum_flow_rate / 3600.0f;
        needed = static_cast<std::int32_t>(static_cast<float>(longest) / discharge);
    }

    const std::int32_t gs = phase.green_starting_time;
    const std::int32_t ys = phase.yellow_starting_time;
    const std::int32_t green = ys - gs;
    const std::int32_t g_max = phase.cycle_maximum_green_time;
    const std::int32_t g_min = phase.cycle_minimum_green_time;
    const std::int32_t clear_time = needed + elapsed;
    std::int32_t new_green;
    // A queue that clears before the yellow shortens the green: by a full interval if it clears an
    // interval or more early, otherwise to the clearing time. A queue that does not clear grows
    // the green by the seconds needed. Example: green 0 to 30, elapsed 10, needed 5, interval 10:
    // 15 + 10 - 30 <= 0, so the green drops by 10 to 20, but not below the minimum.
    if (clear_time < ys)
    {
        const std::int32_t change = clear_time + interval - ys <= 0 ? -interval : clear_time - ys;
        new_green = std::min(std::max(green + change, g_min), g_max);
    }
    else new_green = std::max(std::min(green + needed, g_max), g_min);

    // The step moves this phase's yellow and red, every later phase, the cycle's end and the
    // seconds left alike, so cycle_ending_time - cycle_leftover_time is unchanged.
    const std::int32_t step = new_green - green;
    if (step == 0) return;
    phase.yellow_starting_time += step;
    phase.red_starting_time += step;
    phase.cycle_green_time = phase.yellow_starting_time - gs;
    for (std::size_t i = current + 1; i < plan->phases.size(); ++i)
    {
        plan->phases[i]->green_starting_time += step;
        plan->phases[i]->yellow_starting_time += step;
        plan->phases[i]->red_starting_time += step;
    }
    plan->cycle_ending_time += step;
    plan->cycle_leftover_time = leftover + step;
    // Keeps the stored length in step with the phases; the API jump reads it.
    plan->cycle_length = plan->phases_cycle_length();
}

// Index of the first phase whose end is at or after the elapsed time; past every phase end it is
// the last phase.
std::int32_t Intersection_Control_Implementation::get_current_phase(const Control_Plan_Implementation* plan) const
{
    const std::int32_t elapsed = plan->phases_cycle_length() - plan->cycle_leftover_time;
    for (std::size_t i = 0; i < plan->phases.size(); ++i)
        if (plan->phases[i]->phase_end() >= elapsed) return static_cast<std::int32_t>(i);
    return static_cast<std::int32_t>(plan->phases.size()) - 1;
}

// Handles a request for phase_number, which is 1-based. Asking for the current phase restarts it
// one second into its green. Any other phase is recorded for the API update, and a current green
// is cut to yellow at once by putting elapsed at its yellow start.
void Intersection_Control_Implementation::_switch_to_phase(std::int32_t phase_number)
{
    Control_Plan_Implementation* plan = current_control_plan;
    if (plan == nullptr || plan->phases.empty()) return;
    const std::int32_t current = get_current_phase(plan);
    const Phase_Implementation& phase = *plan->phases[static_cast<std::size_t>(current)];
    if (phase_number - 1 == current)
    {
        _move_cycle_to_leftover(plan, plan->cycle_length - 1 - phase.green_starting_time);
        return;
    }
    phase_switch_requested = true;
    requested_phase = phase_number;
    const std::int32_t cycle = plan->phases_cycle_length();
    // A phase still green goes to yellow now.
    if (cycle - plan->cycle_leftover_time < phase.yellow_starting_time)
        _move_cycle_to_leftover(plan, cycle - phase.yellow_starting_time);
}

// Starts the next cycle where the old one ended; leftover is 0 or the negative overrun. Example: t
// 1000, interval 60, and 20 s were left, so leftover is -40: the cycle starts at 1020 and has its
// length minus 40 left.
void Intersection_Control_Implementation::_advance_signal_control_cycle(Control_Plan_Implementation* plan,
                                                                        std::int32_t leftover)
{
    const std::int32_t t = time_of_day();
    const std::int32_t cycle = plan->phases_cycle_length();
    plan->cycle_starting_time = t + leftover + flow_settings.simulation_interval_length_in_second;
    plan->cycle_index += 1;
    plan->cycle_ending_time = plan->cycle_starting_time + cycle;
    plan->cycle_leftover_time = cycle + leftover;
}
} // namespace Implementations
} // namespace Intersection_Control_Components
