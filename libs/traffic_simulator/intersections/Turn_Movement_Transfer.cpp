// The queue of a turn movement: accepting vehicles, the interval's transfer to the outbound link with its
// bookkeeping, congestion removal, and the end-of-run turn penalties by entry interval.
#include <algorithm>
#include <cmath>

#include "core/Random_Engine.h"
#include "core/Runtime_Error.h"
#include "routing/Routable_Network_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/intersections/Turn_Movement_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace Turn_Movement_Components
{
namespace Implementations
{
using Traffic_Simulator::flow_settings;
namespace Link_Types = Link_Components::Types;
namespace Modes = Vehicle_Components::Types;

namespace
{
// Source label passed to every RAISE_ERROR in this file.
constexpr const char* source_path = "libs/traffic_simulator/Turn_Movement_Methods";

// Whole seconds the vehicle has waited on its current link beyond its free-flow time.
float experienced_delay(Movement_Implementation::Vehicle* vehicle, const Movement_Implementation::Link* link)
{
    // Truncation drops fractions, so a delay of 12.7 s counts as 12.
    return std::trunc(vehicle->movement_plan->_get_current_link_experienced_delay(*link->network));
}

// The assignment interval in which the vehicle entered its current link.
std::size_t entry_interval(const Movement_Implementation::Vehicle* vehicle)
{
    const auto* plan = vehicle->movement_plan;
    // at() throws if current_position lies outside the trajectory.
    const auto enter = static_cast<std::int32_t>(plan->trajectory.at(static_cast<std::size_t>(plan->current_position))->enter_time);
    // Entry time in whole seconds divided by the interval length, clamped to the last interval:
    // with 900 s intervals and 4 intervals, entering at 1900 s gives 2, and entering at 5000 s
    // gives 5, clamped to 3.
    const std::int32_t k = std::min(enter / flow_settings.assignment_interval_length(),
                                    flow_settings.num_assignment_intervals() - 1);
    return static_cast<std::size_t>(std::max(k, 0));
}
} // namespace

void Movement_Implementation::_accept_vehicle(Vehicle* vehicle)
{
    // The lock covers the scan and the insert, so two threads cannot both choose the same index.
    velmora::ScopedLock lock(queue_lock);
    const float position = vehicle->_get_state().position;
    const auto* plan = vehicle->movement_plan;
    // Only a vehicle at the first unit of its trajectory, on a Lagrangian link with mid-block
    // starts enabled, is placed by position; every other vehicle goes to the back.
    if (flow_settings.traffic_midblock_start_end && inbound_link->traffic_model == Link_Types::LAGRANGIAN &&
        plan->current_position == 0)
    {
        // It starts mid-block: the queue stays in passing order, the most downstream vehicle first.
        for (std::size_t i = 0; i < vehicle_queue.size(); ++i)
            if (vehicle_queue[i]->_get_state().position < position)
            {
                // Inserted before the first vehicle further upstream: with queued positions 300,
                // 200 and 100, a vehicle at 150 goes to index 2.
                vehicle_queue.insert(i, vehicle);
                return;
            }
    }
    vehicle_queue.push_back(vehicle);
}

void Movement_Implementation::_transfer_vehicles()
{
    // The whole part of the flow is the count; with rng_type 1, the fractional part is compared
    // with a random draw that may add one vehicle.
    auto n = static_cast<std::int32_t>(movement_flow);
    if (flow_settings.rng_type == 1)
    {
        const float fraction = movement_flow - static_cast<float>(n);
        if (fraction > 0 && static_cast<double>(fraction) > GLOBALS::global_re.engine().get_rand()) ++n;
    }
    turn_penalty = 0;
    // Never more than are queued: a flow of 5 with 3 queued moves 3.
    const std::int32_t m = std::min(n, static_cast<std::int32_t>(vehicle_queue.size()));
    num_transferred_vehicles = m;
    if (m > 0)
    {
        // Only a mesoscopic inbound link moves vehicles here; on other models the count is
        // recorded and the queue is left as it is.
        if (inbound_link->traffic_model == Link_Types::MESOSCOPIC) _push_vehicles_to_outbound_link(m);
        // Runs after the push, so it clears wait_mark only on the vehicles still queued.
        for (Vehicle* vehicle : vehicle_queue)
        {
            const auto* plan = vehicle->movement_plan;
            plan->trajectory.at(static_cast<std::size_t>(plan->current_position))->wait_mark = 0;
        }
        // The penalty is the rounded mean delay set by the push, or stays 0 when the inbound link
        // is not mesoscopic.
        return;
    }
    // A prohibited movement that moved nothing reports 9999999.
    if (movement_rule == 0)
    {
        turn_penalty = 9999999;
        return;
    }
    const float clock = inbound_link->network != nullptr ? inbound_link->network->interval_start : 0.0f;
    // d is the index of the simulation interval, so it is 0 throughout the first interval.
    const auto d = static_cast<std::int32_t>(clock / static_cast<float>(flow_settings.simulation_interval_length_in_second));
    if (movement_demand != 0)
    {
        // In the first interval, or with nothing queued, the penalty stays 0.
        if (d <= 0 || vehicle_queue.empty()) return;
        Vehicle* front = vehicle_queue.front();
        turn_penalty = experienced_delay(front, inbound_link);
        // With a 10 s free-flow time and a ratio of 10, a front vehicle delayed 100 s triggers
        // removal.
        if (turn_penalty / inbound_link->free_flow_travel_time >= flow_settings.maximum_link_delay_ratio)
        {
            _push_delayed_vehicles_from_network();
            // If removal emptied the queue, the penalty keeps the removed front vehicle's delay.
            if (!vehicle_queue.empty()) turn_penalty = experienced_delay(vehicle_queue.front(), inbound_link);
        }
        return;
    }
    // Nothing waits here: when the inbound link is nearly full, the movement reports its blocked siblings' delay.
    const auto threshold = static_cast<std::int32_t>(inbound_link->length / 1000.0f * 250.0f *
                                                     static_cast<float>(inbound_link->num_lanes) *
                                                     static_cast<float>(flow_settings.traffic_scale_factor) * 0.67f);
    std::size_t queued = 0;
    for (const Movement_Implementation* sibling : inbound_link->outbound_turn_movements) queued += sibling->vehicle_queue.size();
    // The threshold is 250 vehicles per km per lane, scaled and taken at 0.67: for 0.5 km, 2 lanes
    // and scale 1, that is 167.5, truncated to 167; the queues of all outbound movements of the
    // link count together.
    if (static_cast<std::int64_t>(queued) < threshold) return;
    // The penalty becomes the largest front-vehicle delay among the other non-empty siblings.
    for (const Movement_Implementation* sibling : inbound_link->outbound_turn_movements)
        if (sibling != this && !sibling->vehicle_queue.empty())
            turn_penalty = std::max(turn_penalty, experienced_delay(sibling->vehicle_queue.front(), sibling->inbound_link));
}

namespace
{
// What every vehicle leaving the movement does, up to its move to the outbound link.
void account_leaving_vehicle(Movement_Implementation& movement, Movement_Implementation::Vehicle* vehicle, float delay)
{
    // k is the interval in which the vehicle entered the inbound link, so the delay is booked
    // there and not in the interval it leaves in.
    if (flow_settings.num_assignment_intervals() > 0)
    {
        const auto k = static_cast<std::int32_t>(entry_interval(vehicle));
        Traffic_Simulator::assignment_interval_slot(movement.count_by_entry_interval, k) += 1;
        Traffic_Simulator::assignment_interval_slot(movement.turn_penalty_by_entry, k) += delay;
    }
    movement.delay_sum += delay;
    movement.delay_count += 1;

    auto* in = movement.inbound_link;
    auto* out = movement.outbound_link;
    in->link_downstream_departed_vehicles += 1;
    in->link_downstream_cumulative_vehicles += 1;
    auto* plan = vehicle->movement_plan;
    // The toll of the link being left is charged by mode: medium and heavy trucks have their own
    // tolls, and every other mode pays link_toll.
    if (plan->mode == Modes::MD_TRUCK) plan->tolls_act += in->link_toll_md_truck;
    else if (plan->mode == Modes::HD_TRUCK) plan->tolls_act += in->link_toll_hd_truck;
    else plan->tolls_act += in->link_toll;
    out->link_upstream_arrived_vehicles += 1;
    out->link_upstream_cumulative_arrived_vehicles += 1;
    // The CACC count moves with the vehicle so that both links' counts stay consistent.
    if (vehicle->is_cacc())
    {
        in->num_cacc_vehicles -= 1;
        out->num_cacc_vehicles += 1;
    }
    vehicle->pending_extra_seconds = 0;
}

// The last step of a leaving vehicle: its move onto the outbound link, unless it takes its own action.
void hand_over(Movement_Implementation::Vehicle* vehicle)
{
    // With vehicle_taking_action, only action_state is reset and no move to the next link is made
    // here.
    if (flow_settings.vehicle_taking_action) vehicle->action_state = 0;
    else vehicle->_move_to_next_link();
}

// Reports the delays of every link the connected vehicle crossed since its last report.
void report_connected_vehicle(Movement_Implementation::Vehicle* vehicle, float delay)
{
    auto* plan = vehicle->movement_plan;
    const std::int64_t current = plan->current_position;
    // Walks from the first unreported unit through the current one; at(j + 1) needs a unit after
    // the current one and throws otherwise.
    for (std::int64_t j = plan->cv_reported_position; j <= current; ++j)
    {
        const auto* unit = plan->trajectory.at(static_cast<std::size_t>(j));
        const auto* next_unit = plan->trajectory.at(static_cast<std::size_t>(j + 1));
        // The current link uses the delay just measured; earlier links use their recorded delay,
        // truncated.
        const float unit_delay = j == current ? delay : std::trunc(unit->experienced_delay);
        auto* link = unit->link;
        // Only the first movement from this link to the next unit's link is credited.
        for (Movement_Implementation* turn : link->outbound_turn_movements)
            if (turn->outbound_link == next_unit->link)
            {
                turn->delay_count_cv += 1;
                turn->delay_sum_cv += unit_delay;
                turn->turn_moe_data[5] += 1; // turn_flow_rate_cv
                break;
            }
        link->realtime_delay_sum += unit_delay;
        link->realtime_delay_count += 1;
    }
    // max keeps the mark from moving backward, so a link is not reported twice.
    plan->cv_reported_position = std::max(plan->cv_reported_position, current + 1);
}
} // namespace

void Movement_Implementation::_push_vehicles_to_outbound_link(std::int32_t count)
{
    // A count of zero or less leaves the queue and turn_penalty untouched.
    if (count <= 0) return;
    float delays = 0;
    for (std::int32_t i = 0; i < count; ++i)
    {
        // Vehicles leave from the front; _transfer_vehicles caps count at the queue size.
        Vehicle* vehicle = vehicle_queue.front();
        vehicle_queue.pop_front();
        // Measured before hand_over, while the vehicle is still on the inbound link.
        const float delay = experienced_delay(vehicle, inbound_link);
        delays += delay;
        account_leaving_vehicle(*this, vehicle, delay);
        if (vehicle->is_connected() && inbound_link->has_road_side_unit) report_connected_vehicle(vehicle, delay);
        hand_over(vehicle);
    }
    // Rounded mean delay: delays of 3, 4 and 6 give 13 / 3 = 4.33, which rounds to 4.
    turn_penalty = std::nearbyint(delays / static_cast<float>(count));
}

void Movement_Implementation::_push_vehicle_to_outbound_link(Vehicle* vehicle)
{
    // A vehicle that is not queued here was counted by another movement or not at all: moving it would count
    // it twice.
    if (!vehicle_queue.erase_first(vehicle))
        RAISE_ERROR(source_path, __LINE__,
                    "not able to release vehicle " << vehicle->vehicle_id << ": it is not in the queue of turn movement "
                                                   << uuid << " from link " << inbound_link->uuid << " to link "
                                                   << outbound_link->uuid);
    // Unlike the batch push, this path reports no connected-vehicle delays.
    const float delay = experienced_delay(vehicle, inbound_link);
    account_leaving_vehicle(*this, vehicle, delay);
    hand_over(vehicle);
    // The penalty is this one vehicle's delay, and flow and volumes rise by one per call.
    turn_penalty = delay;
    turn_flow_rate += 1;
    outbound_link->link_moe_data.link_in_volume += 1;
    inbound_link->link_moe_data.link_out_volume += 1;
}

void Movement_Implementation::_push_delayed_vehicles_from_network()
{
    std::size_t removed = 0;
    // The loop ends at the first front vehicle below the ratio, or once the removed count reaches
    // the remaining queue size: with four delayed vehicles queued, two are removed.
    while (!vehicle_queue.empty() && removed < vehicle_queue.size())
    {
        Vehicle* vehicle = vehicle_queue.front();
        const float ratio = experienced_delay(vehicle, inbound_link) / inbound_link->free_flow_travel_time;
        if (ratio < flow_settings.maximum_link_delay_ratio) break;
        vehicle_queue.pop_front();
        inbound_link->link_downstream_cumulative_vehicles += 1;
        inbound_link->link_downstream_departed_vehicles += 1;
        inbound_link->_remove_delayed_vehicle(vehicle);
        if (vehicle->is_cacc()) inbound_link->num_cacc_vehicles -= 1;
        vehicle->pending_extra_seconds = 0;

        // The vehicle goes straight to the last road link of its trip.
        auto* plan = vehicle->movement_plan;
        auto& units = plan->trajectory;
        std::int64_t target = -1;
        // For drive-to-transit, the target is the last unit of the leading run of drive links, and
        // the scan stops at the first null or non-drive link.
        if (Vehicle_Components::Types::is_drive_to_transit(plan->mode))
        {
            for (std::size_t i = 0; i < units.size(); ++i)
            {
                if (units[i]->link == nullptr || !Link_Types::is_drive_link(units[i]->link->link_type)) break;
                target = static_cast<std::int64_t>(i);
            }
        }
        else target = static_cast<std::int64_t>(units.size()) - 1;
        // target is -1 when the trajectory is empty or, for drive-to-transit, its first unit is
        // not a drive link.
        if (target < 0 || units[static_cast<std::size_t>(target)]->link == nullptr)
            RAISE_ERROR(source_path, 740, "nullptr for last link in push_delayed_vehicles_from_network");
        // Set one before the target so that _move_to_next_link advances onto it.
        plan->current_position = target - 1;
        vehicle->has_artificial_trip = 2;
        // Read before the move: the trip ends there, and its plan may be released with it.
        Link* last = units[static_cast<std::size_t>(target)]->link;
        vehicle->_move_to_next_link();
        // The target link gets the arrival counts that account_leaving_vehicle gives an outbound
        // link.
        last->link_upstream_arrived_vehicles += 1;
        last->link_upstream_cumulative_arrived_vehicles += 1;
        if (vehicle->is_cacc()) last->num_cacc_vehicles += 1;
        ++removed;
    }
}

void Movement_Implementation::_blend_turn_times_with_history(std::size_t intervals, float width)
{
    using Routing_Components::Implementations::Routable_Network_Implementation;
    const velmora::H5_Data_Array<float>& history = Routable_Network_Implementation::_turn_moe_data;
    const std::int32_t rows = history.row_count();
    // With an empty history table, the simulated times are left unblended.
    if (rows <= 0) return;
    const auto column = Routable_Network_Implementation::_turn_id_to_moe_data.find(static_cast<std::uint32_t>(uuid));
    if (column == Routable_Network_Implementation::_turn_id_to_moe_data.end())
        RAISE_ERROR(source_path, __LINE__, "Turn UUID (" << uuid << ") not found in historic set.");
    const float weight = flow_settings.skim_averaging_factor;
    for (std::size_t i = 0; i < intervals; ++i)
    {
        // Interval start in whole seconds: i = 2 with width 900 gives 1800.
        const auto clock = static_cast<float>(static_cast<std::int32_t>(static_cast<float>(i) * width));
        // A time past the table's end wraps around it; whatever the time, the row stays inside the table.
        const std::int32_t row = std::clamp(history.time_step_of(clock), 0, rows - 1);
        // The table is row-major, with one row per time step and one column per turn, found
        // through _turn_id_to_moe_data.
        const float h = history._data[static_cast<std::size_t>(row) * static_cast<std::size_t>(history._num_records) +
                                      column->second];
        // weight is the share of the simulated value: weight 0.3, history 40 and simulated 60 give
        // 28 + 18 = 46.
        turn_time_by_interval[i] = h * (1 - weight) + weight * turn_time_by_interval[i];
    }
}

void Movement_Implementation::_calculate_moe_for_assignment_interval_from_outbound_link_end()
{
    const std::int32_t interval = flow_settings.simulation_interval_length_in_second;
    const std::int32_t steps = flow_settings.num_simulation_intervals_per_assignment_interval;
    // The number of whole assignment intervals in the run: 100 simulation intervals at 30 per
    // interval give 3.
    const auto n = static_cast<std::int32_t>(static_cast<float>(flow_settings.num_simulation_intervals) /
                                             static_cast<float>(steps));
    // Computed first because the link's entry delays act as a floor on each turn time below.
    inbound_link->_calculate_moe_for_assignment_interval_by_entry();
    const std::vector<float>& link_delay = inbound_link->entry_delay_by_assignment_interval;
    // Storage by assignment interval is empty while all its values are zero: with no value stored and nothing
    // queued, every turn time and penalty by entry is zero as well and stays unstored.
    if (vehicle_queue.empty() && count_by_entry_interval.empty() && turn_penalty_by_interval.empty() &&
        link_delay.empty() && !flow_settings.time_dependent_routing)
        return;
    const auto assignment_intervals = static_cast<std::size_t>(std::max(flow_settings.num_assignment_intervals(), 0));
    // Sized to the assignment-interval count only when first needed.
    for (auto* values : {&turn_penalty_by_entry, &turn_time_by_interval, &turn_penalty_by_interval})
        if (values->empty()) values->assign(assignment_intervals, 0.0f);
    if (count_by_entry_interval.empty()) count_by_entry_interval.assign(assignment_intervals, 0);

    // Vehicles still queued at the end of the run count with their current delay.
    for (Vehicle* vehicle : vehicle_queue)
    {
        const std::size_t k = entry_interval(vehicle);
        if (k >= count_by_entry_interval.size()) continue;
        count_by_entry_interval[k] += 1;
        turn_penalty_by_entry[k] += experienced_delay(vehicle, inbound_link);
    }

    const std::size_t intervals = std::min({static_cast<std::size_t>(std::max(n, 0)), turn_time_by_interval.size(),
                                            turn_penalty_by_entry.size()});
    const float width = static_cast<float>(steps) * static_cast<float>(interval);
    for (std::size_t i = 0; i < intervals; ++i)
    {
        // The mean penalty of the vehicles that entered in interval i, or 0 if none did.
        float v = count_by_entry_interval[i] > 0
                      ? turn_penalty_by_entry[i] / static_cast<float>(count_by_entry_interval[i])
                      : 0.0f;
        // A turn time cannot fall faster than time passes: a previous time of 1000 s with a 900 s
        // width gives a floor of 100.
        if (i > 0) v = std::max(turn_time_by_interval[i - 1] - width, v);
        // Further floors are the interval's own penalty and the link's entry delay, where one
        // exists.
        v = std::max(v, turn_penalty_by_interval[i]);
        if (i < link_delay.size()) v = std::max(v, link_delay[i]);
        turn_time_by_interval[i] = v;
    }
    // Blending happens after the floors, so blended values can fall below them.
    if (flow_settings.time_dependent_routing) _blend_turn_times_with_history(intervals, width);

    const std::int32_t g = flow_settings.num_assignment_intervals_per_aggregation_interval;
    const auto count = static_cast<std::int64_t>(intervals);
    for (std::int64_t i = 0; i < count; ++i)
    {
        float v = turn_time_by_interval[static_cast<std::size_t>(i)];
        if (g > 0)
        {
            // A centred window of g intervals, clipped at both ends: g = 3 and i = 5 average
            // intervals 4 to 6.
            const std::int64_t first = std::max<std::int64_t>(i - static_cast<std::int64_t>(g * 0.5), 0);
            const std::int64_t last = std::min<std::int64_t>(i - static_cast<std::int64_t>(g * 0.5) + g, count);
            if (first < last)
            {
                float sum = 0;
                for (std::int64_t j = first; j < last; ++j) sum += turn_time_by_interval[static_cast<std::size_t>(j)];
                v = sum / static_cast<float>(last - first);
            }
        }
        // turn_penalty_by_entry[i - 1] already holds the previous smoothed result, so this floor
        // chains through the intervals; the averages read only turn_time_by_interval, which stays
        // unchanged.
        if (i > 0) v = std::max(v, turn_penalty_by_entry[static_cast<std::size_t>(i - 1)] - width);
        turn_penalty_by_entry[static_cast<std::size_t>(i)] = v;
    }
}
} // namespace Implementations
} // namespace Turn_Movement_Components
