// The intersection's step of every simulation interval: movement capacities and demands, the split of each
// outbound link's supply and of each inbound link's discharge, the node models and the vehicle hand-over.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include <vector>

#include "core/Random_Engine.h"
#include "core/Runtime_Error.h"
#include "core/World.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/control/Intersection_Control_Implementation.h"
#include "traffic_simulator/intersections/Intersection_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/links/Link_Sleep.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/intersections/Turn_Movement_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace Intersection_Components
{
namespace Implementations
{
using Traffic_Simulator::flow_settings;
namespace Turn_Types = Turn_Movement_Components::Types;
namespace Link_Types = Link_Components::Types;

namespace
{
constexpr const char* source_path = "libs/traffic_simulator/Intersection_Methods";
// Floats from 2^23 on are whole numbers already.
constexpr float whole_limit = 8388608.0f;

float round_up(float x) { return std::fabs(x) < whole_limit ? std::ceil(x) : x; }
float round_down(float x) { return std::fabs(x) < whole_limit ? std::floor(x) : x; }

bool has_recent_flow(const Movement* movement)
{
    return std::any_of(movement->conflict_history.begin(), movement->conflict_history.end(),
                       [](std::int32_t entry) { return entry > 0; });
}

// One vehicle of the movement into its outbound link, in the node models.
void move_one_vehicle(Movement* movement)
{
    Link* out = movement->outbound_link;
    out->inflow_remaining -= 1;
    out->inflow_allocated += 1;
    movement->priority_eligible_vehicles -= 1;
    movement->priority_allocated_vehicles += 1;
}
} // namespace

float Intersection_Implementation::simulation_time() const { return network != nullptr ? network->interval_start : 0.0f; }

namespace
{
using Link_Components::Implementations::prefetch_lines;

template <class T>
void prefetch_buffer(const std::vector<T>& values)
{
    prefetch_lines(values.data(), values.data() + values.size());
}
} // namespace

// An intersection's step walks its movement groups, movements and links, each on its own place of the heap, so
// that one cache miss would wait for the other. The engine runs the intersections' agents in the order of the
// network's list: each call loads ahead the object of the intersection eight places on, the lists of the one
// six places on, the movements and groups of the one four places on, the links and group lists of the one two
// places on and the inbound links' movement lists of the next one; each stage reads only pointers that an
// earlier call has loaded. Only the lines that the current step reads are loaded (see the classes' layouts).
void Intersection_Implementation::_prefetch_following() const
{
    if (network == nullptr) return;
    const auto& list = network->intersections;
    const std::uint32_t step = velmora::World::Instance()->current_revision()._sub_iteration;
    const auto following = [&](std::size_t places) -> const Intersection_Implementation* {
        const auto i = static_cast<std::size_t>(internal_id) + places;
        return i < list.size() ? list[i] : nullptr;
    };
    if (const auto* n = following(8)) prefetch_lines(n, &n->all_movements + 1);
    if (const auto* n = following(6))
    {
        prefetch_buffer(n->all_movements);
        prefetch_buffer(n->outbound_movement_groups);
        prefetch_buffer(n->inbound_movement_groups);
    }
    if (const auto* n = following(4))
    {
        // The movement's first 128 bytes, and the node models' members after them.
        const bool node_model = step != 51 && (n->is_signalized || n->uses_node_model_structure);
        for (const Movement* m : n->all_movements)
            prefetch_lines(m, node_model ? static_cast<const void*>(&m->conflict_history + 1) : &m->priority_credit + 1);
        for (const auto& group : n->outbound_movement_groups) prefetch_lines(group.get(), &group->inbound_movements + 1);
        for (const auto& group : n->inbound_movement_groups) prefetch_lines(group.get(), group.get() + 1);
    }
    if (const auto* n = following(1))
        for (const auto& group : n->inbound_movement_groups) prefetch_buffer(group->inbound_link->outbound_turn_movements);
    if (const auto* n = following(2))
    {
        for (const auto& group : n->outbound_movement_groups)
        {
            group->outbound_link->_prefetch_node_state(step, false);
            prefetch_buffer(group->inbound_movements);
        }
        for (const auto& group : n->inbound_movement_groups)
        {
            group->inbound_link->_prefetch_node_state(step, true);
            prefetch_buffer(group->outbound_movements);
        }
    }
}

bool Intersection_Implementation::_closes_assignment_interval() const
{
    const std::int32_t interval = flow_settings.simulation_interval_length_in_second;
    const auto j = static_cast<std::int32_t>(simulation_time() / static_cast<float>(interval));
    return interval * (j + 1) % flow_settings.assignment_interval_length() == 0;
}

namespace
{
// The revisions an intersection's event answers with.
struct Intersection_Step_Answer
{
    velmora::Event_Response& response;
    std::uint32_t iteration;

    void at(std::uint32_t next_sub_iteration) const
    {
        response.next_iteration = iteration;
        response.next_sub_iteration = next_sub_iteration;
    }
    // Asleep: the measures of this interval when it closes an assignment interval, else those of the next
    // interval that does (the steps between would change nothing and their interval measures add zeros).
    void sleep(const Intersection_Implementation& intersection) const
    {
        if (intersection._closes_assignment_interval()) return at(52);
        const std::uint32_t end = velmora::World::Instance()->num_iterations();
        const std::uint32_t wake = Traffic_Simulator::next_assignment_interval_end(intersection.simulation_time());
        response.next_iteration = std::min(wake, end);
        response.next_sub_iteration = wake >= end ? 0 : 52;
    }
    // Resting after its assignment-interval measures, which it computes again at the next end, or, with them
    // kept, at the network's last interval (the kept ones stand for those of the ends between), or never when
    // the engine stops before that interval. After the last end it steps on as it would awake: past the
    // network's last interval it still computes that interval's measures again.
    void rest(const Intersection_Implementation& intersection, bool measures_kept) const
    {
        const std::uint32_t end = velmora::World::Instance()->num_iterations();
        if (measures_kept)
        {
            const std::uint32_t wake = Traffic_Simulator::last_assignment_interval_end().value_or(end);
            response.next_iteration = wake;
            response.next_sub_iteration = wake >= end ? 0 : 52;
            return;
        }
        const std::uint32_t wake = Traffic_Simulator::next_assignment_interval_end(intersection.simulation_time());
        if (wake >= end) return next_interval();
        response.next_iteration = wake;
        response.next_sub_iteration = 52;
    }
    void next_interval() const
    {
        response.next_iteration =
            velmora::Future_Step(units::time::second_t(flow_settings.simulation_interval_length_in_second));
        response.next_sub_iteration = 10;
    }
    // The measures (51) run only when real-time measures are on and 52 only when the interval closes an
    // assignment interval: in other intervals those calls would do nothing.
    void measures_from(std::uint32_t sub_iteration, const Intersection_Implementation& intersection) const
    {
        if (sub_iteration < 51 && flow_settings.calculate_realtime_moe) return at(51);
        if (intersection._closes_assignment_interval()) return at(52);
        next_interval();
    }
};
} // namespace

// The step flow (10) and the origin-loading step (11) run in one call: the origin-loading step reads only the
// intersection's own movements, which no other intersection writes, and the members of its links that the links
// wrote at 9 and no step flow writes, so the flows are those of two passes while the intersection's data are
// still in cache.
void Intersection_Implementation::Newells_Conditional(Intersection_Implementation* intersection,
                                                      velmora::Event_Response& response)
{
    const velmora::Revision now = velmora::World::Instance()->current_revision();
    const std::uint32_t sub_iteration = now._sub_iteration;
    const Intersection_Step_Answer answer{response, now._iteration};
    switch (sub_iteration)
    {
    case 10:
    {
        intersection->rested.store(false, std::memory_order_relaxed);
        intersection->_release_measures();
        intersection->_prefetch_following();
        thread_local std::vector<std::uint32_t> before;
        thread_local std::vector<std::uint32_t> after;
        const bool may_sleep = intersection->_may_sleep();
        if (may_sleep)
        {
            before.clear();
            intersection->_step_state(before);
        }
        intersection->_Compute_Step_Flow();
        intersection->_Origin_Loading_Step();
        if (may_sleep)
        {
            after.clear();
            intersection->_step_state(after);
            if (after == before)
            {
                intersection->rested.store(true, std::memory_order_relaxed);
                return answer.sleep(*intersection);
            }
            // Changed, but with its links still asleep and empty: this interval's measures would add zeros, as
            // those of a sleeper, unless a vehicle entering one of its links wakes it for them.
            if (intersection->_may_sleep())
            {
                // The next interval's step reads the same, unless something wakes it: taken now, a step that
                // leaves the new state as it is shows it settled, and the intersection sleeps from here. Else
                // the new state is put back for that step.
                intersection->_Compute_Step_Flow();
                intersection->_Origin_Loading_Step();
                before.clear();
                intersection->_step_state(before);
                if (before == after)
                {
                    intersection->rested.store(true, std::memory_order_relaxed);
                    return answer.sleep(*intersection);
                }
                intersection->_set_step_state(after);
                return answer.measures_from(51, *intersection);
            }
        }
        return answer.measures_from(sub_iteration, *intersection);
    }
    case 51:
        intersection->rested.store(false, std::memory_order_relaxed);
        intersection->_release_measures();
        intersection->_prefetch_following();
        intersection->_calculate_moe_for_simulation_interval();
        return answer.measures_from(sub_iteration, *intersection);
    case 52:
    {
        // Resting, it skips the step flows up to its next measures: they would leave it as it is. With nothing
        // counted into the sums they read, the measures of the later ends are these again, as long as nothing
        // wakes it (a step of one of its links that changed something, or a turn into one of them opening or
        // closing): they stay in place for the network.
        intersection->_release_measures();
        const bool may_stay = intersection->_measures_may_stay();
        const bool rest = may_stay || (intersection->rested.load(std::memory_order_relaxed) && intersection->_may_sleep());
        intersection->_Intersection_MOE_Update();
        const bool kept = may_stay && intersection->_keep_measures();
        if (rest) return answer.rest(*intersection, kept);
        return answer.next_interval();
    }
    default: RAISE_ERROR(source_path, 2120, "Should never reach here in intersection conditional!");
    }
}

// Under the Lagrangian model the sub-steps run between the origin loading and the node transfer, each
// sub-iteration after every intersection has finished the previous one: the step flow and the origin loading
// stay apart.
void Intersection_Implementation::Newells_Conditional_Lagrangian(Intersection_Implementation* intersection,
                                                                 velmora::Event_Response& response)
{
    const velmora::Revision now = velmora::World::Instance()->current_revision();
    const std::uint32_t sub_iteration = now._sub_iteration;
    const Intersection_Step_Answer answer{response, now._iteration};
    constexpr std::uint32_t first_sub_step = 12;
    switch (sub_iteration)
    {
    case 10:
        intersection->_prefetch_following();
        intersection->_Compute_Step_Flow();
        return answer.at(11);
    case 11: intersection->_Origin_Loading_Step(); return answer.at(first_sub_step);
    case 42: intersection->_node_transfer(); return answer.measures_from(sub_iteration, *intersection);
    case 51:
        intersection->_calculate_moe_for_simulation_interval();
        return answer.measures_from(sub_iteration, *intersection);
    case 52:
        intersection->_Intersection_MOE_Update();
        return answer.next_interval();
    default:
    {
        const auto last = first_sub_step +
                          3 * static_cast<std::uint32_t>(flow_settings.lagrangian_coordinates_sub_steps) - 1;
        if (sub_iteration < first_sub_step || sub_iteration > last)
            RAISE_ERROR(source_path, 2187, "Should never reach here in intersection conditional!");
        intersection->_turn_movement_flow_calculation();
        intersection->_turn_movement_capacity_update();
        return answer.at(sub_iteration == last ? 42 : sub_iteration + 1);
    }
    }
}

bool Intersection_Implementation::_may_sleep() const
{
    using Intersection_Control_Components::Types::API_CONTROL;
    using Intersection_Control_Components::Types::is_signal_type;
    if (agent == nullptr || traffic_model == Link_Types::LAGRANGIAN || is_signalized) return false;
    // Random rounding would draw from the run's stream.
    if (flow_settings.rng_type != 0 || flow_settings.use_traffic_api) return false;
    if (const auto* control = intersection_control)
    {
        if (is_signal_type(control->active_control_type) || control->active_control_type == API_CONTROL) return false;
        const auto* plan = control->current_control_plan;
        if (plan != nullptr && is_signal_type(plan->control_type)) return false;
    }
    for (const auto& group : outbound_movement_groups)
    {
        const Link* out = group->outbound_link;
        if (!out->asleep || out->link_queue_length != 0) return false;
        for (const Movement* movement : group->inbound_movements)
            if (!movement->vehicle_queue.empty() || movement->num_transferred_vehicles != 0) return false;
    }
    for (const auto& group : inbound_movement_groups)
    {
        // Asleep, the link held no vehicle at its last step; one that enters it later wakes the intersection
        // for the measures (51) of that interval. Its queues are not read here: an upstream intersection may be
        // handing it a vehicle now.
        if (!group->inbound_link->asleep) return false;
        for (const Movement* movement : group->outbound_movements)
            if (!movement->vehicle_queue.empty()) return false;
    }
    return true;
}

namespace
{
// Visits what the step flow, the origin-loading step and the hand-over write, in a fixed order: the step state
// is taken from these members and can be put back into them. A movement's queue length is visited as a value.
template <class Intersection, class Visit>
void visit_step_state(Intersection& intersection, Visit&& visit)
{
    const auto visit_movement = [&](Movement* m) {
        visit(m->movement_capacity);
        visit(m->movement_supply);
        visit(m->movement_demand);
        visit(m->movement_flow);
        visit(m->flow_carry);
        visit(m->turn_penalty);
        visit(m->priority_credit);
        visit(m->priority_eligible_vehicles);
        visit(m->priority_allocated_vehicles);
        visit(m->num_transferred_vehicles);
        visit(m->conflict_blocked);
        visit(m->conflict_history_position);
        for (auto& entry : m->conflict_history) visit(entry);
        visit(static_cast<std::int32_t>(m->vehicle_queue.size()));
    };
    for (const auto& group : intersection.outbound_movement_groups)
    {
        Link* out = group->outbound_link;
        visit(group->round_robin_position);
        visit(group->link_capacity);
        visit(group->capacity_carry);
        visit(out->inflow_carry);
        visit(out->inflow_remaining);
        visit(out->inflow_allocated);
        visit(out->link_destination_arrived_vehicles);
        visit(out->link_upstream_arrived_vehicles);
    }
    for (const auto& group : intersection.inbound_movement_groups)
    {
        Link* in = group->inbound_link;
        visit(in->link_downstream_departed_vehicles);
        visit(in->pocket_length);
        for (Movement* movement : group->outbound_movements) visit_movement(movement);
    }
    // The movements into the outbound links, in the order of their groups.
    for (Movement* movement : intersection.all_movements) visit_movement(movement);
    for (auto& position : intersection.priority_group_positions) visit(position);
}

struct Take_Step_State
{
    std::vector<std::uint32_t>& state;
    template <class T>
    void operator()(const T& value) const
    {
        if constexpr (std::is_same_v<T, bool>) Traffic_Simulator::append_bits(state, static_cast<std::int32_t>(value));
        else Traffic_Simulator::append_bits(state, value);
    }
};

struct Put_Step_State
{
    const std::vector<std::uint32_t>& state;
    std::size_t at = 0;
    template <class T>
    void operator()(T& member)
    {
        const std::uint32_t bits = state[at++];
        if constexpr (std::is_same_v<T, bool>) member = bits != 0;
        else std::memcpy(&member, &bits, sizeof bits);
    }
    // A value, not a member: nothing to put back.
    template <class T>
    void operator()(const T&)
    {
        ++at;
    }
};
} // namespace

void Intersection_Implementation::_step_state(std::vector<std::uint32_t>& state) const
{
    visit_step_state(*this, Take_Step_State{state});
}

void Intersection_Implementation::_set_step_state(const std::vector<std::uint32_t>& state)
{
    visit_step_state(*this, Put_Step_State{state});
}

void Intersection_Implementation::_Compute_Step_Flow()
{
    _turn_movement_capacity_update();
    // The Lagrangian demands are the ready queue heads of each sub-step.
    if (traffic_model == Link_Types::LAGRANGIAN) return;
    const auto now = static_cast<std::int32_t>(
        static_cast<float>(static_cast<std::int32_t>(flow_settings.simulation_start_time)) + simulation_time());
    const std::int32_t pass_over = flow_settings.run_buses_in_traffic ? 0 : 3;
    for (const auto& group : outbound_movement_groups)
        for (Movement* movement : group->inbound_movements)
        {
            std::int32_t ready = 0;
            std::int32_t passed = 0;
            for (const auto* vehicle : movement->vehicle_queue)
            {
                if (vehicle->ready_time <= now) ++ready;
                else if (++passed > pass_over) break;
            }
            movement->movement_demand = static_cast<float>(ready);
        }
}

void Intersection_Implementation::_turn_movement_capacity_update()
{
    for (const auto& group : outbound_movement_groups)
        for (Movement* movement : group->inbound_movements)
        {
            Link* in = movement->inbound_link;
            if (in->num_lanes <= 0)
            {
                // A link without lanes transfers nothing, and no credit is left to spend when it reopens.
                movement->movement_capacity = 0;
                movement->priority_credit = 0;
                continue;
            }
            float capacity = in->capacity;
            if (!movement->vehicle_queue.empty())
            {
                auto* first = movement->vehicle_queue.front();
                capacity = in->_get_capacity(in->_get_vehicle_impact(first),
                                             flow_settings.spacing_shift(first->movement_plan->mode));
            }
            if (intersection_type != 0 && movement->movement_type != Turn_Types::THROUGH_TURN)
                capacity = capacity / static_cast<float>(in->num_lanes) *
                           static_cast<float>(std::max<std::int32_t>(1, movement->num_lanes));
            movement->movement_capacity = capacity;
        }
}

void Intersection_Implementation::_Origin_Loading_Step()
{
    _turn_movement_supply_allocation();
    for (const auto& group : inbound_movement_groups) group->_link_capacity_allocation();
    // The Lagrangian flows and hand-over come with the sub-steps and the node transfer that follow.
    if (traffic_model == Link_Types::LAGRANGIAN) return;
    _turn_movement_flow_calculation();
    _node_transfer();
}

void Intersection_Implementation::_turn_movement_supply_allocation() { _supply_allocation_based_on_merging_model(); }

void Intersection_Implementation::_supply_allocation_based_on_merging_model()
{
    if (uses_node_model_structure) return;
    for (const auto& group : outbound_movement_groups)
    {
        switch (flow_settings.merging_mode)
        {
        case 1: group->_supply_allocation_proportion_to_demand(); break;
        case 2: group->_supply_allocation_proportion_to_link(); break;
        case 3: group->_supply_allocation_proportion_to_lane(); break;
        case 4: group->_supply_allocation_priority_sequence(); break;
        default: group->_supply_allocation_based_on_driving_rule(); break;
        }
    }
}

void Intersection_Implementation::_turn_movement_flow_calculation()
{
    if (traffic_model == Link_Types::LAGRANGIAN)
        return _lagrangian_sub_iteration(velmora::World::Instance()->current_revision()._sub_iteration);
    if (uses_node_model_structure) _compute_general_model_flows();
    else if (is_signalized) _compute_signalized_intersection_flows();
    else
        for (const auto& group : outbound_movement_groups)
            for (Movement* movement : group->inbound_movements) movement->_update_flow();
}

namespace
{
void open_node_model_step(const std::vector<std::unique_ptr<Outbound_Inbound_Movements_Implementation>>& groups,
                          const std::vector<Movement*>& movements, bool whole_inflow)
{
    for (const auto& group : groups)
    {
        Link* out = group->outbound_link;
        const float remaining = std::min(out->inflow_carry, out->link_supply);
        out->inflow_remaining = whole_inflow ? round_down(remaining) : remaining;
        out->inflow_allocated = 0;
    }
    for (Movement* movement : movements) movement->_open_node_model_step();
}

// Carries the unused receiving capacity of the outbound links and the unused capacity of the movements.
void close_node_model_step(const std::vector<std::unique_ptr<Outbound_Inbound_Movements_Implementation>>& groups,
                           const std::vector<Movement*>& movements)
{
    for (const auto& group : groups)
    {
        Link* out = group->outbound_link;
        out->inflow_carry =
            std::min(round_up(out->capacity + 1.0f), out->inflow_carry + out->capacity - out->inflow_allocated);
    }
    for (Movement* movement : movements)
    {
        const std::int32_t allocated = movement->priority_allocated_vehicles;
        movement->_record_allocation();
        movement->priority_credit =
            std::min(round_up(movement->movement_capacity + 1.0f),
                     movement->priority_credit + movement->movement_capacity - static_cast<float>(allocated));
    }
}
} // namespace

void Intersection_Implementation::_compute_signalized_intersection_flows()
{
    open_node_model_step(outbound_movement_groups, all_movements, true);
    for (std::int32_t level = 1; level <= 3; ++level)
        for (Movement* movement : all_movements)
        {
            if (movement->signal_indication != level) continue;
            if (level >= 2 &&
                std::any_of(movement->conflicting_movements.begin(), movement->conflicting_movements.end(),
                            [level](const Movement* c) { return c->signal_indication < level && has_recent_flow(c); }))
                continue;
            Link* out = movement->outbound_link;
            const auto allocated = static_cast<std::int32_t>(
                std::min(out->inflow_remaining, static_cast<float>(movement->priority_eligible_vehicles)));
            movement->priority_allocated_vehicles = allocated;
            out->inflow_remaining -= static_cast<float>(allocated);
            out->inflow_allocated += static_cast<float>(allocated);
        }
    close_node_model_step(outbound_movement_groups, all_movements);
}

void Intersection_Implementation::_compute_general_model_flows()
{
    open_node_model_step(outbound_movement_groups, all_movements, false);
    const auto can_move = [](const Movement* m) {
        return m->priority_eligible_vehicles > 0 && m->outbound_link->inflow_remaining >= 1.0f;
    };
    for (std::size_t g = 0; g < priority_groups.size(); ++g)
    {
        const std::vector<Movement*>& group = priority_groups[g];
        const std::vector<Movement*>& weighted = lane_weighted_priority_groups[g];
        if (group.empty() || weighted.empty()) continue;
        for (Movement* movement : group)
        {
            // A movement without lanes is never visited: it takes no part in the round robin.
            if (movement->num_lanes < 1) movement->conflict_blocked = true;
            if (std::any_of(movement->conflicting_movements.begin(), movement->conflicting_movements.end(),
                            has_recent_flow))
                movement->conflict_blocked = true;
        }
        const std::size_t n = weighted.size();
        auto p = static_cast<std::size_t>(priority_group_positions[g]) % n;
        while (!std::all_of(group.begin(), group.end(), [](const Movement* m) { return m->conflict_blocked; }))
        {
            Movement* m = weighted[p];
            if (can_move(m))
            {
                if (!m->conflict_blocked) move_one_vehicle(m);
            }
            else if (!m->conflict_blocked)
            {
                m->conflict_blocked = true;
                if (node_model_type == Types::ALL_STOP)
                {
                    for (std::size_t k = (p + 1) % n; k != p; k = (k + 1) % n)
                    {
                        Movement* other = weighted[k];
                        if (other->conflict_blocked || !can_move(other)) continue;
                        const auto& conflicts = m->conflicting_movements;
                        if (std::find(conflicts.begin(), conflicts.end(), other) != conflicts.end()) continue;
                        move_one_vehicle(other);
                        break;
                    }
                }
            }
            p = (p + 1) % n;
            priority_group_positions[g] = static_cast<std::int32_t>(p);
        }
    }
    close_node_model_step(outbound_movement_groups, all_movements);
}

void Intersection_Implementation::_node_transfer()
{
    // The Lagrangian sub-steps opened the interval's counts at their first sub-iteration and have moved the
    // interval's vehicles since.
    bool first = true;
    const bool open_counts = traffic_model != Link_Types::LAGRANGIAN;
    for (const auto& group : outbound_movement_groups)
    {
        if (open_counts)
        {
            group->outbound_link->link_destination_arrived_vehicles = 0;
            group->outbound_link->link_upstream_arrived_vehicles = 0;
            if (first)
                for (Movement* movement : group->inbound_movements)
                    movement->inbound_link->link_downstream_departed_vehicles = 0;
        }
        first = false;
        for (Movement* movement : group->inbound_movements) movement->_transfer_vehicles();
    }
}

void Outbound_Inbound_Movements_Implementation::_supply_allocation_based_on_driving_rule()
{
    if (inbound_movements.empty()) return;
    const float supply = outbound_link->link_supply;
    if (inbound_movements.size() == 1)
    {
        inbound_movements.front()->movement_supply = supply;
        return;
    }
    float demand = 0;
    Movement* priority = nullptr;
    for (Movement* movement : inbound_movements)
    {
        demand += movement->movement_demand;
        if (movement->right_of_way_flag == 1) priority = movement;
    }
    if (demand <= 0)
    {
        const auto allowed = std::count_if(inbound_movements.begin(), inbound_movements.end(),
                                           [](const Movement* m) { return m->movement_rule == 1; });
        for (Movement* movement : inbound_movements)
            movement->movement_supply = movement->movement_rule == 1 ? supply / static_cast<float>(allowed) : 0.0f;
    }
    else if (supply >= demand)
        for (Movement* movement : inbound_movements) movement->movement_supply = supply;
    else if (priority == nullptr)
        for (Movement* movement : inbound_movements) movement->movement_supply = movement->movement_demand * supply / demand;
    else
    {
        const float priority_demand = priority->movement_demand;
        for (Movement* movement : inbound_movements)
        {
            const bool is_priority = movement->internal_id == priority->internal_id;
            if (priority_demand >= supply) movement->movement_supply = is_priority ? supply : 0.0f;
            else
                movement->movement_supply = is_priority ? priority_demand
                                                        : movement->movement_demand * (supply - priority_demand) /
                                                              (demand - priority_demand);
        }
    }
}

void Outbound_Inbound_Movements_Implementation::_supply_allocation_proportion_to_demand()
{
    if (inbound_movements.empty()) return;
    const float supply = outbound_link->link_supply;
    if (inbound_movements.size() == 1)
    {
        inbound_movements.front()->movement_supply = supply;
        return;
    }
    float demand = 0;
    for (const Movement* movement : inbound_movements) demand += movement->movement_demand;
    for (Movement* movement : inbound_movements)
    {
        if (demand <= 0) movement->movement_supply = supply / static_cast<float>(inbound_movements.size());
        else if (supply >= demand) movement->movement_supply = movement->movement_demand;
        else movement->movement_supply = movement->movement_demand * supply / demand;
    }
}

void Outbound_Inbound_Movements_Implementation::_supply_allocation_proportion_to_link()
{
    const float share = outbound_link->link_supply / static_cast<float>(inbound_movements.size());
    for (Movement* movement : inbound_movements) movement->movement_supply = share;
}

void Outbound_Inbound_Movements_Implementation::_supply_allocation_proportion_to_lane()
{
    if (inbound_movements.empty()) return;
    const std::int32_t lanes = outbound_link->num_entering_turn_lanes;
    if (lanes <= 0)
    {
        std::cout << "link " << outbound_link->uuid << " does not have inbound link turn lanes. " << "\n";
        return;
    }
    const float per_lane = outbound_link->link_supply / static_cast<float>(lanes);
    for (Movement* movement : inbound_movements)
        movement->movement_supply = per_lane * static_cast<float>(movement->num_lanes);
}

void Outbound_Inbound_Movements_Implementation::_supply_allocation_priority_sequence()
{
    link_capacity = outbound_link->capacity;
    std::int32_t waiting = 0;
    for (Movement* movement : inbound_movements)
    {
        movement->movement_supply = 0;
        movement->priority_allocated_vehicles = 0;
        movement->priority_eligible_vehicles =
            static_cast<std::int32_t>(std::min(movement->priority_credit, movement->movement_demand));
        waiting += movement->priority_eligible_vehicles;
    }
    float remaining = std::min(capacity_carry, outbound_link->link_supply);
    std::int32_t given = 0;
    const auto size = static_cast<std::int32_t>(lane_weighted_movements.size());
    while (waiting > 0 && remaining >= 1.0f && size > 0)
    {
        Movement* movement = lane_weighted_movements[static_cast<std::size_t>(round_robin_position % size)];
        if (movement->priority_eligible_vehicles > 0)
        {
            movement->priority_allocated_vehicles += 1;
            movement->priority_eligible_vehicles -= 1;
            movement->movement_supply += 1;
            waiting -= 1;
            remaining -= 1;
            given += 1;
        }
        round_robin_position = (round_robin_position + 1) % size;
    }
    capacity_carry = std::min(round_up(link_capacity) + 1.0f, capacity_carry + link_capacity - static_cast<float>(given));
}

void Inbound_Outbound_Movements_Implementation::_link_capacity_allocation()
{
    if (inbound_link->link_type != Link_Types::ARTERIAL && inbound_link->link_type != Link_Types::LOCAL) return;
    if (inbound_link->pocket_length == 0) inbound_link->pocket_length = flow_settings.minimum_pocket_length_lc;
    const std::int32_t left_pockets = inbound_link->num_left_pocket_lanes;
    const std::int32_t right_pockets = inbound_link->num_right_pocket_lanes;
    if (left_pockets != 0 && right_pockets != 0) return;

    float demand = 0;
    for (const Movement* movement : outbound_movements)
        if (Turn_Types::is_road_movement(movement->movement_type)) demand += movement->movement_demand;
    if (demand <= 0.5f) return;

    const float lane_discharge = static_cast<float>(flow_settings.simulation_interval_length_in_second) * 0.5f;
    float discharge = static_cast<float>(inbound_link->num_lanes + left_pockets + right_pockets) * lane_discharge;
    const auto counted_type = [](const Movement* m) {
        return m->movement_type == Turn_Types::U_TURN ? Turn_Types::non_driving_side_turn
                                                      : static_cast<std::int32_t>(m->movement_type);
    };
    std::int32_t left_out = -1;
    if (left_pockets > 0)
    {
        discharge -= static_cast<float>(left_pockets) * lane_discharge;
        left_out = Turn_Types::LEFT_TURN;
    }
    else if (right_pockets > 0)
    {
        discharge -= static_cast<float>(right_pockets) * lane_discharge;
        left_out = Turn_Types::RIGHT_TURN;
    }

    float remainder = 0;
    for (Movement* movement : outbound_movements)
    {
        if (!Turn_Types::is_road_movement(movement->movement_type)) continue;
        const std::int32_t type = counted_type(movement);
        if (type == left_out) continue;
        float share = movement->movement_demand / demand * discharge;
        const float a = (share - std::floor(share)) + remainder;
        const auto u = static_cast<float>(random_engine.get_rand());
        if (a > u)
        {
            remainder -= share;
            share += 1.0f;
        }
        else remainder = a;
        float supply = std::min(movement->movement_supply, share);
        if (type != Turn_Types::THROUGH_TURN) supply = std::min(supply, lane_discharge);
        movement->movement_supply = std::floor(supply);
    }
}
} // namespace Implementations
} // namespace Intersection_Components
