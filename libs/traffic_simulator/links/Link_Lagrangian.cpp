// The Lagrangian link model: vehicles move along the link in sub-steps by a car-following rule, queue in the
// turn pockets and the exit queue, and stop at the curb when their trip ends mid-block.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "io/Demand-odb.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/intersections/Intersection_Implementation.h"
#include "traffic_simulator/intersections/Turn_Movement_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_simulator/Trajectory_Unit_Implementation.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace Link_Components
{
namespace Implementations
{
using Traffic_Simulator::flow_settings;
namespace Modes = Vehicle_Components::Types;
namespace Turn_Types = Turn_Movement_Components::Types;
using State = Vehicle_Components::Types::Vehicle_State;
using Vehicle = Link_Data::Vehicle;
using Queue = velmora::Pointer_Queue<Vehicle*>;

namespace
{
constexpr const char* source_path = "libs/traffic_simulator/Link_Methods";
// Converts the link's mph-style speed inputs into the per-second position units used by the
// sub-step updates; for example, 60 becomes 60 × 1397 / 3125 ≈ 26.82.
constexpr float mps_per_mph = 1397.0f / 3125.0f;

// Reads the vehicle's current record, which is the moved position if the vehicle has already been
// updated in this sub-step.
float position_of(Vehicle* vehicle) { return vehicle->_get_state().position; }

// Replaces the vehicle's current record without shifting it into the previous one.
void replace_state(Vehicle* vehicle, const State& state)
{
    // Holds the vehicle's lock so this write cannot interleave with another thread reading or
    // writing the same record.
    velmora::ScopedLock guard(vehicle->lock);
    vehicle->current_state = state;
}

// Position of the vehicle as of the sub-step before `step`: a vehicle already moved in `step` leads with its
// record of the sub-step before, or with its current one when it has none on this link (it has just come on).
float leading_position(Vehicle* vehicle, std::int32_t step, std::int32_t link_uuid)
{
    const State current = vehicle->_get_state();
    // The vehicle has not moved yet in this sub-step, so its current record already holds its
    // pre-move position.
    if (current.step != step) return current.position;
    const State before = vehicle->_get_state(step - 1);
    // A step-1 record on another link, or no such record, means the vehicle came onto this link
    // during the step. In that case its current position is used as the leader position.
    return before.link_id == link_uuid ? before.position : current.position;
}

// The road link of the plan's next unit, or null when the trip ends on its current link.
const Link_Implementation* next_road_link(const Vehicle* vehicle)
{
    // Unit 1 is the unit after the current one. Because the plan is read relative to its current
    // position, the answer changes as the vehicle advances.
    const auto* next = vehicle->movement_plan->get_nth_unit(1);
    // A missing unit, a unit without a link, or a link that is not a drive link all mean the trip
    // ends on the current link.
    if (next == nullptr || next->link == nullptr || !Types::is_drive_link(next->link->link_type)) return nullptr;
    return next->link;
}

float global_sub_step_clock(const Network_Components::Implementations::Network_Implementation* network)
{
    // Without a network, the clock reads zero. That places every sub-step in interval 0 and every
    // delay against an entry time measured from zero.
    return network != nullptr ? network->interval_start : 0.0f;
}
} // namespace

// Advances every vehicle on the link by one sub-step. The order is: drop vehicles that fail the
// sanity check, run car following on the running queue, end trips, release curb stops, derive
// discharge capacity and the outflow carry, let one through vehicle bypass a blocking pocket,
// record the delay of the vehicle discharged this sub-step, and then move the left pocket, right
// pocket and exit queues.
void Link_Implementation::_run_step(std::int32_t sub_step)
{
    current_sub_step = sub_step;
    const std::int32_t K = flow_settings.lagrangian_coordinates_sub_steps;
    const float clock = global_sub_step_clock(network);
    const auto interval = static_cast<std::int32_t>(clock / float(flow_settings.simulation_interval_length_in_second));
    // T is a sub-step index that counts across intervals. For example, with a 6 s interval, a
    // clock of 120 and K = 5, interval is 20, so sub_step 3 gives T = 103.
    const std::int32_t T = interval * K + sub_step;
    const float dt = sub_step_length;
    const float v_f = free_flow_speed * mps_per_mph;
    // P is where the pockets and the exit queue begin. A running vehicle past P is handed to one
    // of those queues, or ends its trip there.
    const float P = length - pocket_length;
    const std::int32_t N = num_lanes;
    const auto scale = static_cast<float>(flow_settings.traffic_scale_factor);

    {
        velmora::ScopedLock origin(origin_queue_lock);
        velmora::ScopedLock entry(entry_lock);
        // last_vehicle is the most upstream vehicle on the link: the newest entering vehicle, or
        // else the last running one. Upstream links read it under entry_lock in _run_step_pocket,
        // to place a crossing vehicle at jam spacing behind it.
        last_vehicle = !entering_vehicle_buffer.empty() ? entering_vehicle_buffer.back()
                       : !running_vehicles.empty()      ? running_vehicles.back()
                                                        : nullptr;
    }

    for (Queue* queue : {&running_vehicles, &left_pocket_queue, &right_pocket_queue, &exit_queue})
    {
        // Failures are collected first and erased afterwards, so the queue is not modified while
        // it is being iterated.
        std::vector<Vehicle*> failed;
        for (Vehicle* vehicle : *queue)
            if (!_vehicle_sanity_check(vehicle)) failed.push_back(vehicle);
        for (Vehicle* vehicle : failed)
        {
            queue->erase_first(vehicle);
            // A vehicle that cannot turn towards its next link ends its trip here, so that the link's counts
            // keep it; one without a plan or on another link is only taken out.
            if (vehicle->movement_plan != nullptr &&
                vehicle->movement_plan->trajectory.at(std::size_t(vehicle->movement_plan->current_position))->link ==
                    this)
                _vehicle_arrived(vehicle);
        }
    }

    // Car following, from the most downstream vehicle back.
    Vehicle* discharged = nullptr;
    Queue* discharged_into = nullptr;
    bool blocked = false;
    float x_ahead = 0;
    double h_ahead = 0;
    // running_vehicles is ordered downstream first. Each follower is therefore computed against
    // the leader handled just before it.
    for (std::size_t i = 0; i < running_vehicles.size(); ++i)
    {
        Vehicle* vehicle = running_vehicles[i];
        const double shift = _get_vehicle_spacing_shift(vehicle);
        State state = vehicle->_get_state();
        // A record already stamped T means the vehicle was moved earlier in this sub-step. It is
        // not moved again, but it still leads the next vehicle, from its pre-move position.
        if (state.step == T)
        {
            x_ahead = leading_position(vehicle, T, uuid);
            h_ahead = shift;
            continue;
        }
        const float x = state.position;
        const auto& impact = _get_vehicle_impact(vehicle);
        float speed = 0;
        float x_new = x;
        // Only the front vehicle looks past P. Its gap is measured to the queue it will join: a
        // turn pocket when the movement turns and that pocket has lanes, otherwise the exit queue
        // with all N lanes.
        if (i == 0)
        {
            const Link_Implementation* next = next_road_link(vehicle);
            Queue* target = &exit_queue;
            std::int32_t n = N;
            if (next != nullptr)
            {
                const auto found = turn_movement_map.find({uuid, next->uuid});
                if (found != turn_movement_map.end())
                {
                    // A U-turn is treated as the non-driving-side turn type before the pocket is
                    // chosen.
                    const std::int32_t type = found->second->movement_type == Turn_Types::U_TURN
                                                  ? Turn_Types::non_driving_side_turn
                                                  : static_cast<std::int32_t>(found->second->movement_type);
                    if (type == Turn_Types::LEFT_TURN && num_left_pocket_lanes > 0)
                    {
                        target = &left_pocket_queue;
                        n = num_left_pocket_lanes;
                    }
                    else if (type == Turn_Types::RIGHT_TURN && num_right_pocket_lanes > 0)
                    {
                        target = &right_pocket_queue;
                        n = num_right_pocket_lanes;
                    }
                }
            }
            double gap;
            Vehicle* leader = nullptr;
            // With nobody in the target queue, the gap is the free-flow distance covered since the
            // last discharge plus the distance left to P. For example, 3 sub-steps × 1 s × 20
            // gives 60 + (P − x).
            if (target->empty()) gap = double(T - last_discharge_sub_step) * dt * v_f + (P - x);
            else
            {
                leader = target->back();
                const float x_l = position_of(leader);
                // The leader's distance into the pocket is scaled by the pocket's share of lanes.
                // For example, with n = 1, N = 3 and x_l − P = 30, this contributes 10 to the gap,
                // before the leader's spacing shift per scaled lane is subtracted.
                gap = double(n) / N * (x_l - P) + (P - x) - _get_vehicle_spacing_shift(leader) / scale / N;
            }
            // A vehicle stopped at the curb keeps speed zero, whatever its gap.
            speed = vehicle->curb_overtaken ? 0.0f : _compute_speed(gap, N, impact, vehicle, leader, true);
            x_new = x + speed * dt;

            const bool uncontrolled_street = (link_type == Types::ARTERIAL || link_type == Types::LOCAL) &&
                                             downstream_intersection != nullptr &&
                                             downstream_intersection->intersection_control == nullptr;
            const bool waiting_downstream =
                !left_pocket_queue.empty() || !right_pocket_queue.empty() || !exit_queue.empty();
            bool held = false;
            if (uncontrolled_street && waiting_downstream)
            {
                // On an uncontrolled arterial or local street, the front vehicle waits at P while
                // any downstream queue is occupied. It is clamped there and not discharged.
                x_new = std::min(x_new, P);
                held = true;
            }
            else if (x_new > P)
            {
                // The discharge time is stamped even for a vehicle ending its trip. That vehicle
                // stays in running_vehicles and is handled by the trip-end step below.
                last_discharge_sub_step = T;
                if (next != nullptr)
                {
                    // The vehicle is now in both queues. It leaves running_vehicles only after its
                    // delay is recorded further down, which is also why the trip-end check skips
                    // it.
                    target->push_back(vehicle);
                    discharged = vehicle;
                    discharged_into = target;
                }
            }
            // A front vehicle bound for a pocket that neither entered it nor is being held, and
            // runs below free-flow speed, marks the link as blocked. This cuts the capacity by one
            // lane below and allows the bypass.
            if (target != &exit_queue && !held && discharged == nullptr && speed < v_f) blocked = true;
        }
        else
        {
            // The gap runs from the leader's pre-move position to this vehicle, minus the leader's
            // spacing shift spread over the scaled lanes.
            const double gap = double(x_ahead - x) - h_ahead / scale / N;
            speed = vehicle->curb_overtaken ? 0.0f : _compute_speed(gap, N, impact, vehicle, nullptr, true);
            x_new = x + speed * dt;
        }
        state.link_id = uuid;
        state.position = x_new;
        state.speed = speed;
        state.step = T;
        vehicle->_set_state(state);
        // The pre-move position, not x_new, is passed on, so every follower reacts to where its
        // leader was at the start of the sub-step.
        x_ahead = x;
        h_ahead = shift;
    }

    // Trip ends.
    if (flow_settings.traffic_midblock_start_end) _process_curb_overtakes(T);
    else if (!running_vehicles.empty())
    {
        Vehicle* front = running_vehicles.front();
        // The vehicle discharged this sub-step is still at the front until it is erased below, so
        // it is excluded here.
        if (front != discharged && next_road_link(front) == nullptr && position_of(front) >= P)
        {
            running_vehicles.pop_front();
            _vehicle_arrived(front);
        }
    }

    // Curb stops that have lasted their curb time.
    for (std::size_t i = 0; i < curb_queue.size();)
    {
        Vehicle* vehicle = curb_queue[i];
        // Curb time is turned into whole sub-steps. For example, 60 s with dt = 0.5 means 120
        // sub-steps after curb_start_sub_step.
        if (T - vehicle->curb_start_sub_step >= static_cast<std::int32_t>(_get_curb_time(vehicle) / dt))
        {
            // The index is not advanced after an erase, because the next vehicle slides into slot
            // i.
            curb_queue.erase_first(vehicle);
            _vehicle_arrived(vehicle);
        }
        else ++i;
    }

    // Discharge capacity, from the first through vehicle or the first vehicle ending its trip.
    float C = capacity;
    Vehicle* through_candidate = nullptr;
    for (Vehicle* vehicle : running_vehicles)
    {
        if (vehicle->curb_overtaken) continue;
        const Link_Implementation* next = next_road_link(vehicle);
        if (next == nullptr) break;
        const auto found = turn_movement_map.find({uuid, next->uuid});
        if (found == turn_movement_map.end() || found->second->movement_type != Turn_Types::THROUGH_TURN) continue;
        if (_impact_definition_type != 0)
        {
            Vehicle* spacing_of = exit_queue.empty() ? vehicle : exit_queue.back();
            // The class-specific capacity uses the spacing of the exit queue's tail, or of the
            // candidate itself when the exit queue is empty.
            C = _get_capacity(_get_vehicle_impact(vehicle), _get_vehicle_spacing_shift(spacing_of));
        }
        through_candidate = vehicle;
        break;
    }
    // A blocked link loses one lane's share of capacity. For example, with N = 3 and C = 1.2, C
    // becomes 0.8; with no lanes, C is zero.
    if (blocked) C = N > 0 ? C * float(N - 1) / float(N) : 0.0f;

    const float r = outflow_carry + C - (discharged_into == &exit_queue ? 1.0f : 0.0f);
    const float ceiling = std::ceil(C) + 1.0f;
    // The carry gains C each sub-step and loses 1 when a vehicle entered the exit queue. It is
    // kept between 0 and ceil(C) + 1. For example, 0.5 + 0.8 − 1 gives 0.3.
    outflow_carry = r > ceiling ? ceiling : std::max(r, 0.0f);

    // Room behind the exit queue at the pocket start.
    bool room = true;
    if (!exit_queue.empty())
    {
        Vehicle* last = exit_queue.back();
        const float x_e = position_of(last);
        // Every exit-queue vehicle is expected to be at or past P. A tail behind P raises an error
        // rather than giving a negative gap.
        if (x_e < P) RAISE_ERROR(source_path, 1390, "gap negative here cannot happen");
        const double jam_spacing = 1.0 / (double(N) * scale * jam_density / 1609.0);
        // There is room when the tail's distance past P covers its own spacing shift per scaled
        // lane plus one jam spacing, which is the inverse of the per-link jam density.
        room = _get_vehicle_spacing_shift(last) / scale / N + jam_spacing <= double(x_e - P);
    }

    // A through vehicle passes a pocket that blocks the link.
    if (blocked && outflow_carry > 1 && through_candidate != nullptr && room &&
        clock - std::trunc(through_candidate->movement_plan->trajectory
                               .at(std::size_t(through_candidate->movement_plan->current_position))
                               ->enter_time) >=
            std::trunc(free_flow_travel_time))
    {
        // The bypass uses up one unit of the carry. It also needs the candidate to have been on
        // the link for at least the free-flow travel time, compared in whole seconds.
        outflow_carry -= 1;
        State before = through_candidate->_get_state(T - 1);
        if (before.link_id == -1)
        {
            before = through_candidate->_get_state();
            // With no record for T − 1, the current record is restamped T − 1. Either way, the
            // stamp below T lets the exit-queue step move the vehicle again in this sub-step.
            before.step = T - 1;
        }
        before.link_id = uuid;
        // The vehicle is placed just past P, so the exit-queue room check still holds for the next
        // arrival.
        before.position = P + 0.1f;
        replace_state(through_candidate, before);
        running_vehicles.erase_first(through_candidate);
        if (next_road_link(through_candidate) != nullptr) exit_queue.push_back(through_candidate);
        else _vehicle_arrived(through_candidate);
    }

    // Delay of the vehicle discharged into a downstream queue.
    if (discharged != nullptr)
    {
        const auto& plan = *discharged->movement_plan;
        const float entered = plan.trajectory.at(std::size_t(plan.current_position))->enter_time;
        // The delay is the time on the link beyond free flow, rounded and never negative. For
        // example, clock 130, entry 100 and free-flow time 25.4 give round(4.6) = 5.
        const float delay = std::max(0.0f, std::round(clock - entered - free_flow_travel_time));
        delay_sum += delay;
        delay_count += 1;
        if (flow_settings.num_assignment_intervals() > 0)
        {
            // The delay is counted against the assignment interval of the entry time, not of the
            // current clock.
            const std::int32_t a = static_cast<std::int32_t>(entered) / flow_settings.assignment_interval_length();
            Traffic_Simulator::assignment_interval_slot(entry_counts_by_assignment_interval, a) += 1;
            Traffic_Simulator::assignment_interval_slot(entry_delay_by_assignment_interval, a) += delay;
        }
        running_vehicles.erase_first(discharged);
    }

    // The pockets move before the exit queue, and each keeps its own last-exit stamp for its front
    // gap.
    if (num_left_pocket_lanes > 0) _run_step_pocket(T, left_pocket_queue, num_left_pocket_lanes, left_pocket_last_exit);
    if (num_right_pocket_lanes > 0)
        _run_step_pocket(T, right_pocket_queue, num_right_pocket_lanes, right_pocket_last_exit);
    _run_step_pocket(T, exit_queue, N, exit_queue_last_exit);
}

// Moves one pocket or the exit queue by a sub-step, front vehicle first. At most one vehicle
// crosses onto its outbound link per sub-step; the others stop at the link end. Delayed vehicles
// of every outbound movement are pushed afterwards, even when the queue is empty.
void Link_Implementation::_run_step_pocket(std::int32_t T, Queue& queue, std::int32_t lanes, std::int32_t& last_exit)
{
    if (!queue.empty())
    {
        const float dt = sub_step_length;
        const float v_f = free_flow_speed * mps_per_mph;
        const auto scale = static_cast<float>(flow_settings.traffic_scale_factor);
        Vehicle* crossing = nullptr;
        Movement* crossing_movement = nullptr;
        float x_ahead = 0;
        double h_ahead = 0;
        for (std::size_t i = 0; i < queue.size(); ++i)
        {
            Vehicle* vehicle = queue[i];
            const double shift = _get_vehicle_spacing_shift(vehicle);
            State state = vehicle->_get_state();
            if (state.step == T)
            {
                x_ahead = leading_position(vehicle, T, uuid);
                h_ahead = shift;
                continue;
            }
            const float x = state.position;
            const auto& impact = _get_vehicle_impact(vehicle);
            const Link_Implementation* next = next_road_link(vehicle);
            Movement* movement = nullptr;
            if (next != nullptr)
            {
                const auto found = turn_movement_map.find({uuid, next->uuid});
                if (found != turn_movement_map.end()) movement = found->second;
            }
            float speed;
            if (i == 0)
            {
                // The front vehicle's gap is the free-flow distance covered since the last
                // crossing plus the distance to the link end. A recent crossing therefore slows
                // the next vehicle.
                const double gap = double(T - last_exit) * v_f * dt + (length - x);
                speed = _compute_speed(gap, lanes, impact, vehicle, nullptr, true);
                // For signal indications 3 and 4 at a signalized end, with bounded acceleration,
                // and for a vehicle not flagged notify_unload, the speed is capped so the vehicle
                // can stop at the link end. For example, 20 m left and a deceleration of 5 give
                // √200 ≈ 14.1.
                if (downstream_is_signalized && movement != nullptr &&
                    (movement->signal_indication == 3 || movement->signal_indication == 4) && _bounded_acc &&
                    !vehicle->notify_unload)
                    speed = std::min(speed, std::sqrt(std::max(0.0f, 2.0f * (length - x) * _max_dec)));
            }
            else
            {
                const double gap = double(x_ahead - x) - h_ahead / scale / lanes;
                // Followers pass their leader to _compute_speed so its stopping bound applies, and
                // a negative result is clamped to zero.
                speed = std::max(0.0f, _compute_speed(gap, lanes, impact, vehicle, queue[i - 1], true));
            }
            const float x_new = x + speed * dt;
            state.link_id = uuid;
            state.position = x_new;
            state.speed = speed;
            state.step = T;
            if (x_new >= length)
            {
                // One vehicle per sub-step crosses, when its movement has a vehicle allocated.
                if (crossing != nullptr || movement == nullptr || movement->priority_allocated_vehicles < 1)
                {
                    // A vehicle that cannot cross is held exactly at the link end, with the speed
                    // that just reaches it.
                    state.position = length;
                    state.speed = (length - x) / dt;
                }
                else
                {
                    // A crossing is allowed only when no other vehicle has crossed in this
                    // sub-step and its movement has at least one allocated vehicle.
                    Link_Implementation* out = movement->outbound_link;
                    float position = x_new - length;
                    Vehicle* last = nullptr;
                    {
                        // entry_lock is the lock the outbound link's _run_step holds while it
                        // writes last_vehicle.
                        velmora::ScopedLock entry(out->entry_lock);
                        last = out->last_vehicle;
                    }
                    if (last != nullptr)
                    {
                        const float jam_spacing =
                            1.0f / (float(out->num_lanes) * scale * out->jam_density / 1609.0f);
                        // The overshoot is carried onto the outbound link but kept at least one
                        // jam spacing behind that link's last vehicle, and never below 0.
                        position = std::max(0.0f, std::min(position, position_of(last) - jam_spacing));
                    }
                    state.link_id = out->uuid;
                    state.position = position;
                    crossing = vehicle;
                    crossing_movement = movement;
                }
            }
            vehicle->_set_state(state);
            x_ahead = x;
            h_ahead = shift;
        }
        if (crossing != nullptr)
        {
            // last_exit feeds the front vehicle's gap in the next sub-step.
            last_exit = T;
            queue.erase_first(crossing);
            // The crossing vehicle is removed only after the loop, so the indices stay valid while
            // the queue is being walked.
            crossing_movement->_push_vehicle_to_outbound_link(crossing);
        }
    }
    for (Movement* movement : outbound_turn_movements) movement->_push_delayed_vehicles_from_network();
}

// Speed for a gap under the link's fundamental diagram: triangular by default, or piecewise-linear
// in flow. It can be narrowed by bounded acceleration, a leader's stopping distance and an
// external speed hook. The result is never negative.
float Link_Implementation::_compute_speed(double spacing, std::int32_t lanes, const Types::ClassSpecificImpact& impact,
                                          Vehicle* vehicle, Vehicle* leader, bool admit_controller) const
{
    const double g = spacing;
    const double dt = sub_step_length;
    const double v_f = free_flow_speed * mps_per_mph;
    // The backward wave is slowed by the vehicle class's reaction factor.
    const double w = backward_wave_speed * mps_per_mph / impact.reaction_factor;
    // kappa is the link's jam density over the given lanes, so 1/kappa is the jam spacing
    // subtracted from gaps below.
    const double kappa = double(lanes) * flow_settings.traffic_scale_factor * jam_density / 1609.0;
    const double v_p = vehicle->_get_state().speed;
    const double a = impact.speed_factor;

    double lower = v_f;
    // A vehicle above free-flow speed may lose at most dt × _max_dec per sub-step, so its lower
    // bound stays above v_f.
    if (_bounded_acc && v_p > v_f) lower = std::max(v_f, v_p - dt * _max_dec);

    double v;
    if (!_piecewise_linear_fd)
    {
        // This is the smallest of the class free speed, the congested branch and the speed that
        // closes the gap down to jam spacing. For example, v_f 26.8, w 5.36, kappa 0.3, g 20 and
        // dt 1 give min(26.8, 26.8, 16.67) = 16.67.
        v = std::min({a * v_f, (kappa * g - 1.0) * w, (g - 1.0 / kappa) / dt});
        if (_bounded_acc) v = std::min(v, v_p + dt * _max_acc);
    }
    else
    {
        const double k = 1.0 / g;
        const double q =
            std::min({a * v_f * k, (piecewise_density_offset + k) * piecewise_speed, (kappa - k) * w});
        // This also catches NaN. A zero gap gives infinite density and a negative flow, so the
        // speed is zero.
        if (!(q >= 0)) return 0;
        v = std::min(q / k, (g - 1.0 / kappa) / dt);
    }

    if (_bounded_acc)
    {
        const auto stopping_bound = [&](double speed) {
            if (leader == nullptr) return speed;
            const double v_l = leader->_get_state().speed;
            // The speed is limited to what lets the vehicle stop behind a leader braking at the
            // same rate. A non-positive term means speed zero.
            const double term = 2.0 * _max_dec * (v_l * v_l / (2.0 * _max_dec) + g - 1.0 / kappa);
            return term > 0 ? std::min(speed, std::sqrt(term)) : 0.0;
        };
        if (lower <= v_f || v < v_f + double(std::numeric_limits<float>::epsilon())) v = stopping_bound(v);
        else
        {
            // Slowing down from above free-flow speed.
            v = std::max(lower, v);
            if (leader != nullptr)
            {
                const double k = 1.0 / g;
                // The gap left after one sub-step at the slower of free-flow and congested speed
                // bounds a vehicle coming down from above free flow.
                v = std::min(v, (g - std::min(v_f, w * (kappa - k) / k) * dt) / dt);
            }
            v = stopping_bound(v);
        }
    }

    if (admit_controller && vehicle->notify_unload && vehicle->speed_hook != nullptr)
    {
        const float answer = vehicle->speed_hook(float(v_p), float(g), float(v), lanes, vehicle->vehicle_id);
        // The hook can only lower the speed; a negative answer is ignored.
        if (answer >= 0) v = std::min(v, double(answer));
    }
    return static_cast<float>(std::max(v, 0.0));
}

// Inserts entering vehicles into running_vehicles, keeping the downstream-first order. For
// example, running [50, 30, 10] with entering [40, 5] gives [50, 40, 30, 10, 5].
void Link_Implementation::_insert_entering_vehicles_in_order(const Queue& entering)
{
    std::vector<std::pair<float, Vehicle*>> sorted;
    sorted.reserve(entering.size());
    for (Vehicle* vehicle : entering) sorted.emplace_back(position_of(vehicle), vehicle);
    // A stable descending sort keeps vehicles at equal positions in their entering order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& x, const auto& y) { return x.first > y.first; });

    std::size_t walk = 0;
    for (const auto& [position, vehicle] : sorted)
    {
        while (walk < running_vehicles.size() && !(position_of(running_vehicles[walk]) < position)) ++walk;
        running_vehicles.insert(walk, vehicle);
        ++walk; // the walked vehicle is now behind the inserted one
    }
}

// Checks three things: the vehicle has a plan, the plan's current unit is this link, and a turn
// movement exists toward its next road link. It logs the reason for the first check that fails.
bool Link_Implementation::_vehicle_sanity_check(Vehicle* vehicle) const
{
    using Log = velmora::Velmora_Logging_Interface;
    const auto record_line = [&] {
        if (vehicle->vehicle_record) Log::noticeStream() << "  vehicle ptr id " << vehicle->vehicle_record->vehicle_id;
        else Log::noticeStream() << "  vehicle ptr is null";
    };
    const auto* plan = vehicle->movement_plan;
    if (plan == nullptr)
    {
        Log::noticeStream() << "Sanity fail: vehicle with uuid " << vehicle->vehicle_id << " has no movement plan";
        record_line();
        return false;
    }
    // at() throws if current_position lies outside the trajectory.
    const Link_Implementation* current = plan->trajectory.at(std::size_t(plan->current_position))->link;
    if (current != this)
    {
        Log::noticeStream() << "Sanity fail: current link " << uuid << " has vehicle in queue which thinks it is on link "
                            << (current != nullptr ? current->uuid : -1);
        return false;
    }
    const Link_Implementation* next = next_road_link(vehicle);
    if (next != nullptr && turn_movement_map.find({uuid, next->uuid}) == turn_movement_map.end())
    {
        Log::noticeStream() << "Sanity fail: no turn movement found for the vehicle";
        Log::noticeStream() << "  Current link: " << uuid;
        Log::noticeStream() << "  Vehicle with uuid " << vehicle->vehicle_id;
        Log::noticeStream() << "  expected outbound link " << next->uuid;
        record_line();
        return false;
    }
    return true;
}

// g is the sub-step index. The method marks vehicles ending their trip past the stop point as
// curb-stopped, lets one follower per stopped vehicle pass it when there is space and allowance,
// and then ends the trips whose curb time has run out.
void Link_Implementation::_process_curb_overtakes(std::int32_t g)
{
    const float v_ff = free_flow_speed * mps_per_mph;
    const double k = double(num_lanes) * flow_settings.traffic_scale_factor * jam_density / 1609.0;
    // s is the jam spacing, used as the clearance needed for a pass.
    const auto s = static_cast<float>(1.0 / k);
    const bool hold = flow_settings.curb_hold_for_curb_time;
    const bool to_curb_queue = has_street_parking && hold;
    const auto curb_time_over = [&](Vehicle* vehicle) {
        return g - vehicle->curb_start_sub_step >= static_cast<std::int32_t>(_get_curb_time(vehicle) / sub_step_length);
    };

    bool marked = false;
    for (Vehicle* vehicle : running_vehicles)
    {
        if (vehicle->curb_overtaken || next_road_link(vehicle) != nullptr) continue;
        const auto& plan = *vehicle->movement_plan;
        // The stop point is half the destination link's length, not this link's.
        const float x0 = flow_settings.traffic_midblock_start_end && plan.destination_link != nullptr
                             ? 0.5f * plan.destination_link->length
                             : 0.0f;
        if (!(position_of(vehicle) > x0)) continue;
        vehicle->curb_overtaken = true;
        vehicle->curb_start_sub_step = g;
        vehicle->overtake_allowance = 0;
        if (to_curb_queue) curb_queue.push_back(vehicle);
        // marked makes the release pass below run. When curb time is not held, _get_curb_time is
        // zero, so a newly marked vehicle arrives in this same sub-step.
        if (has_street_parking || !hold) marked = true;
    }

    const float K = float(flow_settings.lagrangian_coordinates_sub_steps);
    const float lane_share =
        num_lanes > 0 ? float((double(num_lanes) - flow_settings.curb_lanes_blocked) / num_lanes) : 0.0f;
    for (std::size_t i = 0; i < running_vehicles.size();)
    {
        Vehicle* stopped = running_vehicles[i];
        if (!stopped->curb_overtaken)
        {
            ++i;
            continue;
        }
        bool overtaken = false;
        if (i + 1 < running_vehicles.size())
        {
            Vehicle* behind = running_vehicles[i + 1];
            const float x_v = position_of(stopped);
            State state = behind->_get_state();
            const bool room_ahead = i == 0 || position_of(running_vehicles[i - 1]) - x_v >= 2 * s;
            // A pass needs the follower within 2s of the stopped vehicle and below its class free
            // speed, a full allowance, and 2s of room before the next vehicle ahead.
            if (x_v - state.position < 2 * s && state.speed < v_ff * _get_vehicle_impact(behind).speed_factor &&
                stopped->overtake_allowance >= 1 && room_ahead)
            {
                running_vehicles[i] = behind;
                running_vehicles[i + 1] = stopped;
                // The follower jumps to one jam spacing ahead of the stopped vehicle, with the
                // speed that covers that distance in one sub-step.
                state.speed = (x_v - state.position + s) / sub_step_length;
                state.position = x_v + s;
                replace_state(behind, state);
                overtaken = true;
            }
        }
        stopped->overtake_allowance =
            std::min(1.0f, stopped->overtake_allowance + lane_share * capacity / K - (overtaken ? 1.0f : 0.0f));
        if (curb_time_over(stopped)) marked = true;
        // After a swap the stopped vehicle sits at i + 1, so it is skipped.
        i += overtaken ? 2 : 1;
    }

    if (!marked) return;
    for (std::size_t i = 0; i < running_vehicles.size();)
    {
        Vehicle* vehicle = running_vehicles[i];
        if (!vehicle->curb_overtaken)
        {
            ++i;
            continue;
        }
        if (curb_time_over(vehicle))
        {
            // Its stop is over: the trip ends, also for a vehicle queued at the curb.
            running_vehicles.erase_first(vehicle);
            curb_queue.erase_first(vehicle);
            _vehicle_arrived(vehicle);
        }
        else if (to_curb_queue) running_vehicles.erase_first(vehicle);
        else ++i;
    }
}

float Link_Implementation::_get_curb_time(const Vehicle* vehicle) const
{
    // Without curb holding, every stop lasts zero time; modes other than SOV, TAXI and freight
    // also get zero.
    if (!flow_settings.curb_hold_for_curb_time) return 0;
    const auto mode = vehicle->movement_plan->mode;
    if (mode == Modes::SOV) return flow_settings.curb_time_sov_seconds;
    if (mode == Modes::TAXI) return flow_settings.curb_time_tnc_seconds;
    if (Modes::is_freight_vehicle(mode)) return flow_settings.curb_time_freight_seconds;
    return 0;
}

double Link_Implementation::_get_vehicle_spacing_shift(const Vehicle* vehicle) const
{
    // The shift depends only on the plan's mode, as configured in the flow settings.
    return flow_settings.spacing_shift(static_cast<std::int32_t>(vehicle->movement_plan->mode));
}

float Link_Implementation::_get_prevailing_upstream_capacity() const
{
    // The capacity comes from the class of the most upstream running vehicle, or is the link's
    // capacity when none is running.
    if (running_vehicles.empty()) return capacity;
    Vehicle* back = running_vehicles.back();
    return _get_capacity(_get_vehicle_impact(back), _get_vehicle_spacing_shift(back));
}
} // namespace Implementations
} // namespace Link_Components
