/*
 * Per-movement flow and penalty logic for turn movements. Initialization sizes the penalty arrays,
 * the conflict history and the storage; _update_flow turns supply, capacity and demand into the
 * whole vehicles moved each step. The signal and sign formulas give the control penalty, which
 * _update_state folds into the turn delays at each assignment-interval end while smoothing a
 * per-step penalty. _later_ends_keep_penalty_history and _end_state report whether the penalty
 * history would change and the bits of that state.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/control/Intersection_Control_Implementation.h"
#include "traffic_simulator/intersections/Intersection_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/intersections/Turn_Movement_Implementation.h"
#include "traffic_simulator/links/Link_Sleep.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace Turn_Movement_Components
{
namespace Types
{
Turn_Movement_Direction_Keys direction_from_bearing(std::int32_t bearing)
{
    // Above 315 or below 45 is northbound, 225 to 315 westbound, 45 to 134 eastbound and 135 to
    // 224 southbound; for example, 90 is EASTBOUND and 316 NORTHBOUND.
    if (bearing < 45 || bearing > 315) return NORTHBOUND;
    if (bearing >= 225) return WESTBOUND;
    if (bearing < 135) return EASTBOUND;
    return SOUTHBOUND;
}
} // namespace Types

namespace Implementations
{
using Traffic_Simulator::flow_settings;
namespace Control_Types = Intersection_Control_Components::Types;
namespace Link_Types = Link_Components::Types;
using Node_Model = Intersection_Components::Types::Node_Model_Type_Keys;

namespace
{
// Signal and sign penalties apply to arterial and local approaches and to ramps that do not join a highway.
bool control_penalty_applies(const Link_Components::Implementations::Link_Implementation& in,
                             const Link_Components::Implementations::Link_Implementation& out)
{
    // Every other inbound type, and an on-ramp into a freeway or expressway, gets no control
    // penalty.
    if (in.link_type == Link_Types::ARTERIAL || in.link_type == Link_Types::LOCAL) return true;
    return in.link_type == Link_Types::ON_RAMP && out.link_type != Link_Types::FREEWAY &&
           out.link_type != Link_Types::EXPRESSWAY;
}

using Vehicle = Movement_Implementation::Vehicle;

// Returns nullptr when the queue is empty or holds no connected vehicle.
const Vehicle* first_connected(const velmora::Pointer_Queue<Vehicle*>& queue)
{
    for (const auto* vehicle : queue)
        if (vehicle->is_connected()) return vehicle;
    return nullptr;
}

// Seconds the vehicle has spent on its current link beyond the free-flow time.
float waited(const Vehicle* vehicle, const Link_Components::Implementations::Link_Implementation& link)
{
    // A link without a network reports no wait, so the delay estimates fall back to their other
    // sources.
    if (link.network == nullptr) return 0;
    return vehicle->movement_plan->_get_current_link_experienced_delay(*link.network);
}

std::int32_t pocket_size(Link_Types::Link_Type_Keys type)
{
    switch (type)
    {
    case Link_Types::FREEWAY:
    case Link_Types::ON_RAMP:
    case Link_Types::OFF_RAMP:
    case Link_Types::EXPRESSWAY:
    case Link_Types::EXTERNAL: return flow_settings.pocket_size_expressway;
    case Link_Types::ARTERIAL: return flow_settings.pocket_size_arterial;
    default: return flow_settings.pocket_size_local;
    }
}
} // namespace

void Movement_Implementation::_initialize_features()
{
    movement_capacity = movement_supply = movement_demand = movement_flow = 0;
    num_transferred_vehicles = 0;
    flow_carry = turn_penalty = delay_sum = delay_count = delay_sum_cv = delay_count_cv = 0;

    const std::int32_t steps = flow_settings.num_simulation_intervals_per_assignment_interval;
    // Both arrays hold one entry per simulation interval of an assignment interval, indexed by the
    // step e of _update_state.
    penalty_by_step.assign(static_cast<std::size_t>(steps), 0.0f);
    raw_penalty_by_step.assign(static_cast<std::size_t>(steps), 0.0f);
    // Sized at their first non-zero value.
    count_by_entry_interval.clear();
    turn_penalty_by_entry.clear();
    turn_time_by_interval.clear();
    turn_penalty_by_interval.clear();

    movement_direction = Types::direction_from_bearing(inbound_link->bearing);

    const std::int32_t node_class = inbound_link->downstream_intersection->node_model_type;
    const double scale = flow_settings.traffic_scale_factor;
    const double interval = flow_settings.simulation_interval_length_in_second;
    double history;
    // The history spans the node type's threshold in simulation intervals, unscaled; two-way stops
    // shrink it by the square root of the lane count. The downstream intersection's
    // node_model_type must be set before this call.
    if (node_class == Node_Model::ALL_STOP)
        history = flow_settings.threshold_conflicting_all_stop_seconds / scale / interval;
    else if (node_class == Node_Model::SIGNALIZED)
        history = flow_settings.threshold_conflicting_signalized_seconds / scale / interval;
    else
        history = flow_settings.threshold_conflicting_two_way_stop_seconds / scale / interval /
                  std::sqrt(static_cast<double>(num_lanes));
    // A 30-second two-way threshold at scale 1, with 6-second intervals and 4 lanes, gives 30 / 6
    // / 2 = 2.5, which rounds up to 3 entries; a Lagrangian link with 3 sub-steps keeps 9. A
    // result of 0 becomes 1, and a negative result leaves the history empty.
    auto entries = static_cast<std::int32_t>(std::ceil(history));
    if (entries == 0) entries = 1;
    if (inbound_link->traffic_model == Link_Types::LAGRANGIAN) entries *= flow_settings.lagrangian_coordinates_sub_steps;
    conflict_history.assign(static_cast<std::size_t>(std::max(entries, 0)), 0);
    conflict_history_length = static_cast<std::int32_t>(conflict_history.size());
    conflict_history_position = 0;

    // Truncated and at least 1: pocket 10, 2 lanes and scale 0.5 give 10.
    movement_storage = static_cast<std::int32_t>(static_cast<float>(pocket_size(inbound_link->link_type)) *
                                                 static_cast<float>(num_lanes) * static_cast<float>(scale));
    if (movement_storage == 0) movement_storage = 1;

    // The previous count is what the two-way-stop penalty reads as conflicting flow and what
    // no_turn_counts checks.
    previous_turn_flow_rate = turn_flow_rate;
    turn_flow_rate = 0;
    std::fill(std::begin(turn_moe_data), std::end(turn_moe_data), 0.0f);
}

void Movement_Implementation::_update_flow()
{
    if (flow_settings.merging_mode == 4)
    {
        // Priority-based merging: the node model's allocation is the flow; capacity accrues as credit.
        movement_flow = static_cast<float>(priority_allocated_vehicles);
        // The weight is 1 unsigned, 1/3 at a two-way stop and 0.5 at other signs, and credit is
        // capped at ceil(capacity) + 1. For example, credit 0, capacity 2.4 and 1 allocated at a
        // two-way stop give 0 - 1 + 0.8 = -0.2. This mode skips the queue cap below.
        float weight = 1.0f;
        if (inbound_link->has_sign)
            weight = inbound_link->downstream_intersection->intersection_type == Control_Types::TWO_WAY_STOP_SIGN
                         ? 1.0f / 3.0f
                         : 0.5f;
        priority_credit = priority_credit - static_cast<float>(priority_allocated_vehicles) + weight * movement_capacity;
        priority_credit = std::min(priority_credit, std::ceil(movement_capacity) + 1.0f);
        return;
    }
    if (inbound_link->num_lanes <= 0)
    {
        // A link without lanes transfers nothing, whatever the control.
        movement_flow = 0;
        return;
    }

    // Capacity caps the flow only when the constraint is enforced; otherwise it only stops a
    // controlled movement whose capacity is 0.
    if (flow_settings.maximum_flow_rate_constraints_enforced)
        movement_flow = std::min({movement_supply, movement_capacity, movement_demand});
    else if (inbound_link->downstream_intersection->intersection_type != Control_Types::NO_CONTROL &&
             movement_capacity == 0)
        movement_flow = 0;
    else
        movement_flow = std::min(movement_supply, movement_demand);

    // The total is rounded up when its fraction exceeds 0.005 and capped at demand, and the
    // possibly negative remainder carries on. For example, carry 0.3 and flow 1.4 give 2 vehicles
    // and carry -0.3; next, 1.4 gives 1.1, so 2 vehicles and carry -0.9. A negative total moves
    // nothing and keeps the deficit.
    if (flow_settings.rng_type == 0)
    {
        const float x = flow_carry + movement_flow;
        if (x < 0)
        {
            movement_flow = 0;
            flow_carry = x;
        }
        else
        {
            auto whole = static_cast<std::int32_t>(x);
            if (x - static_cast<float>(whole) > 0.005f) ++whole;
            movement_flow = std::min(movement_demand, static_cast<float>(whole));
            flow_carry = x - movement_flow;
        }
    }
    // No more vehicles move than wait in the movement's queue.
    movement_flow = std::min(movement_flow, static_cast<float>(vehicle_queue.size()));
}

float Movement_Implementation::_compute_signal_penalty() const
{
    // green sums every phase listing this movement by uuid, so a movement in two phases counts
    // both green times.
    if (!control_penalty_applies(*inbound_link, *outbound_link)) return 0;
    const auto* control = inbound_link->downstream_intersection->intersection_control;
    const auto* plan = control != nullptr ? control->current_control_plan : nullptr;
    std::int32_t cycle = 0;
    std::int32_t green = 0;
    if (plan != nullptr)
    {
        cycle = plan->cycle_length;
        for (const auto& phase : plan->phases)
            for (const auto& phase_movement : phase->phase_movements)
                if (phase_movement->movement->uuid == uuid) green += phase->green_time;
    }
    const double x = inbound_link->link_moe_data.link_out_flow_ratio;
    // Cycle 90, green 30 and ratio 0.5 give a = 31.5 + 3.4 - 11.7 - 4.5 = 18.7 and b ≈ 0.98, so
    // the penalty is about 19.7; anything under 8 is raised to 8.
    const double a = 0.35 * cycle + (6.8 * x - 0.39 * green) - 4.5;
    const float green_share = static_cast<float>(green) / static_cast<float>(cycle);
    const double b = 2.7 * std::pow(x, 8) - 7.3 * green_share + 3.4;
    const float first = static_cast<float>(std::max(a, 0.0));
    const float second = b > 0 ? static_cast<float>(b) : 0.0f; // NaN (no cycle, no green) counts as 0
    const float penalty = first + second;
    return penalty > 8.0f ? penalty : 8.0f;
}

float Movement_Implementation::_compute_sign_penalty() const
{
    if (!control_penalty_applies(*inbound_link, *outbound_link)) return 0;
    const bool crossing_turn = movement_type == Types::non_driving_side_turn || movement_type == Types::U_TURN;
    // Called from _control_penalty this means an all-way stop: 8 seconds for crossing turns and 6
    // otherwise.
    if (inbound_link->downstream_intersection->intersection_type != Control_Types::TWO_WAY_STOP_SIGN)
        return crossing_turn ? 8.0f : 6.0f;

    const auto assignment_interval = static_cast<float>(flow_settings.assignment_interval_length());
    const auto scale = static_cast<float>(flow_settings.traffic_scale_factor);
    float conflicting_flow = 0;
    // 100 vehicles over a 900-second interval on 4 lanes at scale 1 add 3600 / 900 * 100 / 2 = 200
    // per hour.
    for (const Movement_Implementation* other : conflicting_movements)
        conflicting_flow += 3600.0f / assignment_interval * other->previous_turn_flow_rate / scale /
                            std::sqrt(static_cast<float>(other->num_lanes));

    const bool driving_side = movement_type == Types::driving_side_turn;
    float base;
    // An unsigned through movement, or any other unsigned type that is neither crossing nor
    // driving-side, returns the zero-flow term with no base.
    if (inbound_link->has_sign) base = crossing_turn ? 10.0f : (driving_side ? 8.0f : 6.0f);
    else if (crossing_turn) base = 6.0f;
    else if (driving_side) base = 3.0f;
    else return 5.0f * std::pow(300.0f / 1100.0f, 6.0f);
    // 800 conflicting vehicles per hour give 5 * 1^6 = 5, so a signed through movement gets 11
    // seconds; the result never exceeds 3600.
    const float penalty = 5.0f * std::pow((conflicting_flow + 300.0f) / 1100.0f, 6.0f) + base;
    return std::min(penalty, 3600.0f);
}

bool Movement_Implementation::_is_closed() const
{
    return movement_rule == 0 || inbound_link->num_lanes <= 0 || outbound_link->num_lanes <= 0;
}

float Movement_Implementation::_closed_penalty() const
{
    // Both values exceed the intersection's counted_delay_limit, so closed movements stay out of
    // link delay averages.
    return inbound_link->num_lanes <= 0 || outbound_link->num_lanes <= 0 ? FLT_MAX : 9999999.0f;
}

float Movement_Implementation::_control_penalty() const
{
    const std::int32_t type = inbound_link->downstream_intersection->intersection_type;
    if (Control_Types::is_signal_type(type)) return _compute_signal_penalty();
    if (type == Control_Types::ALL_WAY_STOP_SIGN || type == Control_Types::TWO_WAY_STOP_SIGN)
        return _compute_sign_penalty();
    return 0;
}

// Signals and two-way stops never qualify. An empty history qualifies only at a zero penalty,
// since _update_state writes nothing then. Otherwise every slot from the next assignment interval
// on, or the last slot if the history is shorter, must already hold the penalty bit for bit.
bool Movement_Implementation::_later_ends_keep_penalty_history() const
{
    const std::int32_t type = inbound_link->downstream_intersection->intersection_type;
    // A signal's penalty follows its plan and the measured outflow, a two-way stop's the conflicting flows.
    if (Control_Types::is_signal_type(type) || type == Control_Types::TWO_WAY_STOP_SIGN) return false;
    const float penalty = std::min(_control_penalty(), 600.0f);
    if (turn_penalty_by_interval.empty()) return penalty == 0;
    const std::int32_t interval = flow_settings.simulation_interval_length_in_second;
    const float clock = inbound_link->network != nullptr ? inbound_link->network->interval_start : 0.0f;
    // With 6-second intervals, 150 per assignment interval and a clock of 1800, d = 300 and next =
    // 3, so a 2-slot history checks only slot 1.
    const auto d = static_cast<std::int32_t>(clock / static_cast<float>(interval));
    const auto next = static_cast<std::size_t>(
        std::max(0, d / flow_settings.num_simulation_intervals_per_assignment_interval + 1));
    for (std::size_t k = std::min(next, turn_penalty_by_interval.size() - 1); k < turn_penalty_by_interval.size(); ++k)
        if (std::memcmp(&turn_penalty_by_interval[k], &penalty, sizeof penalty) != 0) return false;
    return true;
}

void Movement_Implementation::_end_state(std::vector<std::uint32_t>& state) const
{
    // Appends the scalar penalty and delay values in this fixed order, then the raw and smoothed
    // step arrays.
    const auto put = [&state](float value) { Traffic_Simulator::append_bits(state, value); };
    for (const float value : {avg_turn_penalty, avg_link_turn_time, last_delay_sum, delay_sum, delay_count,
                              avg_turn_penalty_cv, avg_link_turn_time_cv, last_delay_sum_cv, delay_sum_cv,
                              delay_count_cv, turn_penalty})
        put(value);
    Traffic_Simulator::append_bits(state, raw_penalty_by_step);
    Traffic_Simulator::append_bits(state, penalty_by_step);
}

void Movement_Implementation::_update_state()
{
    const std::int32_t interval = flow_settings.simulation_interval_length_in_second;
    const std::int32_t steps = flow_settings.num_simulation_intervals_per_assignment_interval;
    const std::int32_t assignment_intervals = flow_settings.num_assignment_intervals();
    const float clock = inbound_link->network != nullptr ? inbound_link->network->interval_start : 0.0f;
    const auto d = static_cast<std::int32_t>(clock / static_cast<float>(interval));
    const std::int32_t k = std::min(d / steps, assignment_intervals - 1);
    // With 6-second intervals, 10 per assignment interval and a clock of 54: d = 9, k = 0 and e =
    // 9, and (9 + 1) * 6 = 60 is a multiple of 60, so this step closes an interval.
    const std::int32_t e = d >= 1 ? d % steps : 0;

    if ((d + 1) * interval % (interval * steps) == 0)
    {
        const float control_penalty = _control_penalty();
        const float interval_penalty = std::min(control_penalty, 600.0f);
        // No slot is written while the penalty is zero and the history is empty, so a movement
        // without a control penalty keeps an empty history.
        if (k >= 0 && (interval_penalty != 0 || !turn_penalty_by_interval.empty()))
            Traffic_Simulator::assignment_interval_slot(turn_penalty_by_interval, k) = interval_penalty;

        // A queued front vehicle raises the delay to its own wait, even before any vehicle has moved.
        float delay = std::max(inbound_link->average_delay, std::min(control_penalty, 600.0f));
        // The movement's mean is raised by the front vehicle's wait. Without counts, the front
        // vehicle's wait is used, or failing that the link's mean delay.
        if (delay_count > 0)
        {
            float mean = delay_sum / delay_count;
            if (!vehicle_queue.empty()) mean = std::max(mean, waited(vehicle_queue.front(), *inbound_link));
            delay = std::max(delay, mean);
        }
        else if (!vehicle_queue.empty()) delay = std::max(delay, waited(vehicle_queue.front(), *inbound_link));
        else if (inbound_link->delay_count > 0)
            delay = std::max(delay, inbound_link->delay_sum / inbound_link->delay_count);
        // A closed movement stays closed to routing until it reopens, whatever its measured delay.
        if (_is_closed()) delay = _closed_penalty();
        avg_turn_penalty = delay;
        avg_link_turn_time = delay + inbound_link->free_flow_travel_time;
        last_delay_sum = delay_sum;
        delay_sum = delay_count = 0;

        // The connected delay starts from the uncapped control penalty and checks waits only when
        // connected vehicles were counted, using the movement queue first and then the link's
        // turning queue.
        float delay_cv = std::max(inbound_link->realtime_average_delay, control_penalty);
        if (delay_count_cv > 0)
        {
            delay_cv = std::max(delay_cv, delay_sum_cv / delay_count_cv);
            const Vehicle* connected = first_connected(vehicle_queue);
            if (connected == nullptr) connected = first_connected(inbound_link->turning_vehicle_queue);
            if (connected != nullptr) delay_cv = std::max(delay_cv, waited(connected, *inbound_link));
        }
        avg_turn_penalty_cv = delay_cv;
        avg_link_turn_time_cv = delay_cv + inbound_link->free_flow_travel_time;
        last_delay_sum_cv = delay_sum_cv;
        delay_sum_cv = delay_count_cv = 0;
    }

    // The penalty falls by at most one interval length from one step to the next.
    const auto step = static_cast<std::size_t>(e);
    raw_penalty_by_step[step] = turn_penalty;
    // Step 0 wraps to the last entry. With a previous value of 30 and a 6-second interval, a new
    // penalty of 10 becomes 24, while 40 stays 40.
    const float previous = e > 0 ? penalty_by_step[step - 1] : penalty_by_step[static_cast<std::size_t>(steps - 1)];
    turn_penalty = std::round(std::max(previous - static_cast<float>(interval), turn_penalty));
    penalty_by_step[step] = turn_penalty;
}
} // namespace Implementations
} // namespace Turn_Movement_Components
