// The intersection's Lagrangian sub-steps: inside each simulation interval its outbound links recompute their
// supplies, the heads of its inbound links' pockets and exit queues compete for the outbound links one vehicle
// at a time, the inbound links advance and newly entered vehicles join their turn movements.
#include <algorithm>
#include <cmath>

#include "core/Simulation_Control.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/intersections/Intersection_Implementation.h"
#include "traffic_simulator/intersections/Turn_Movement_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace Intersection_Components
{
namespace Implementations
{
using Traffic_Simulator::flow_settings;
using Vehicle = Vehicle_Components::Implementations::Vehicle_Implementation;

namespace
{
// Floats from 2^23 on are whole numbers already.
float round_up(float x) { return std::fabs(x) < 8388608.0f ? std::ceil(x) : x; }

// Converts the jam density, taken per mile, into vehicles per metre, so that its reciprocal in the
// receiving-room test is a spacing in metres; the vehicle-spacing shift there is added to it
// directly.
constexpr float metres_per_mile = 1609.0f;
// Exactly 0.44704: turns a free-flow speed in miles per hour into metres per second for the reach
// of a sub-step.
constexpr float mps_per_mph = 1397.0f / 3125.0f;
// Sub-iteration numbers must be at least this, since _lagrangian_sub_iteration subtracts it from
// an unsigned value.
constexpr std::uint32_t first_sub_iteration = 12;

// True when any entry of the movement's conflict history is positive; an empty history counts as
// no recent flow.
bool has_recent_flow(const Movement* movement)
{
    return std::any_of(movement->conflict_history.begin(), movement->conflict_history.end(),
                       [](std::int32_t entry) { return entry > 0; });
}

// Looks only in the first movement's list, so the relation is only as symmetric as the lists
// themselves are.
bool conflicts_with(const Movement* movement, const Movement* other)
{
    const auto& conflicts = movement->conflicting_movements;
    return std::find(conflicts.begin(), conflicts.end(), other) != conflicts.end();
}

// Books one vehicle from the movement to its outbound link: the link's remaining room and the
// movement's eligible count drop by one while both allocations rise by one. It checks nothing, so
// callers test eligible > 0 and remaining >= 1 first.
void move_one_vehicle(Movement* movement)
{
    Link* out = movement->outbound_link;
    out->inflow_remaining -= 1;
    out->inflow_allocated += 1;
    movement->priority_eligible_vehicles -= 1;
    movement->priority_allocated_vehicles += 1;
}

// Offers the vehicle to the link's movement that leads from its plan's current link to its next link.
void offer_to_movement(Link* link, Vehicle* vehicle)
{
    // A vehicle whose plan has no next link is offered nowhere; a movement must match both the
    // plan's current link and its next one.
    const auto* plan = vehicle->movement_plan;
    const Link* current = plan->current_link();
    const Link* next = plan->_next_link();
    if (next == nullptr) return;
    for (Movement* movement : link->outbound_turn_movements)
        if (movement->outbound_link == next && movement->inbound_link == current) movement->_accept_vehicle(vehicle);
}
} // namespace

void Intersection_Implementation::_lagrangian_sub_iteration(std::uint32_t sub_iteration)
{
    // Example: sub-iteration 20 gives offset 8, sub-step 2 and phase 2, the hand-over; 12 to 41
    // give offsets 0 to 29, that is sub-steps 0 to 9.
    const auto offset = static_cast<std::int32_t>(sub_iteration - first_sub_iteration);
    const std::int32_t sub_step = offset / 3;
    const std::int32_t phase = offset % 3;

    // The interval's counts open before the first sub-step moves a vehicle. Later sub-iterations leave them:
    // the downstream intersections count trip ends on the outbound links from the second one on.
    if (offset == 0 && !outbound_movement_groups.empty())
    {
        for (const auto& group : outbound_movement_groups)
        {
            group->outbound_link->link_destination_arrived_vehicles = 0;
            group->outbound_link->link_upstream_arrived_vehicles = 0;
        }
        // front() is reached only behind the emptiness test; the links reset here are the inbound
        // links of the movements feeding the first outbound link.
        for (Movement* movement : outbound_movement_groups.front()->inbound_movements)
            movement->inbound_link->link_downstream_departed_vehicles = 0;
    }
    // The outbound links' capacities follow their share of CACC vehicles from sub-step to sub-step. Without
    // CACC the update would repeat the links' own one of this interval: it is left out, as its writes would meet
    // the downstream intersections' reads of the same links in this sub-iteration. It runs at the pocket phase,
    // never at the hand-over phase, in which the downstream intersection takes vehicles out of the origin queue
    // that it reads.
    if (flow_settings.simulate_cacc && phase == 0)
        for (const auto& group : outbound_movement_groups) group->outbound_link->_link_supply_update();

    switch (phase)
    {
    case 0: _process_pockets(sub_step); break;
    case 1:
        // Phase 1 advances only the links entering this node, by the local sub-step number.
        for (const auto& group : inbound_movement_groups) group->inbound_link->_run_step(sub_step);
        break;
    default:
        for (const auto& group : inbound_movement_groups)
        {
            Link* link = group->inbound_link;
            // Origin loading runs before the buffers are read; the scoped lock then covers both
            // buffers until this link's turn ends.
            link->_origin_link_loading();
            velmora::ScopedLock lock(link->origin_queue_lock);
            if (!link->midblock_entering_buffer.empty())
            {
                // Midblock entrants join a movement only when their plan has more than one link;
                // all of them, offered or not, are then inserted into the link in order and the
                // buffer is emptied.
                for (Vehicle* vehicle : link->midblock_entering_buffer)
                    if (vehicle->movement_plan->trajectory.size() > 1) offer_to_movement(link, vehicle);
                link->_insert_entering_vehicles_in_order(link->midblock_entering_buffer);
                link->midblock_entering_buffer.clear();
            }
            // Vehicles entering at the upstream end are offered to their movements, then appended
            // to the running vehicles in buffer order.
            for (Vehicle* vehicle : link->entering_vehicle_buffer)
            {
                offer_to_movement(link, vehicle);
                link->running_vehicles.push_back(vehicle);
            }
            link->entering_vehicle_buffer.clear();
        }
        break;
    }
}

void Intersection_Implementation::_process_pockets(std::int32_t sub_step)
{
    // Example: 10 sub-steps per interval, 6-second intervals and simulation time 60 s give
    // interval 10, so local sub-step 3 is global sub-step 103; this number stamps the movements'
    // last flow below.
    const std::int32_t steps = flow_settings.lagrangian_coordinates_sub_steps;
    const auto interval = static_cast<std::int32_t>(simulation_time() /
                                                    static_cast<float>(flow_settings.simulation_interval_length_in_second));
    const std::int32_t global_sub_step = sub_step + interval * steps;
    const auto scale = static_cast<float>(flow_settings.traffic_scale_factor);

    // Demand: the queue heads that reach the stop line within the sub-step at free-flow speed.
    for (Movement* movement : all_movements) movement->movement_demand = 0;
    // Each inbound link adds at most one demand per queue head: the left pocket and the right
    // pocket (each only when it has lanes) and the exit queue.
    for (const auto& group : inbound_movement_groups)
    {
        Link* link = group->inbound_link;
        // Distance covered in one sub-step at free-flow speed; e.g. 30 mph over a 2 s sub-step
        // reaches 26.8 m.
        const float reach = link->sub_step_length * link->free_flow_speed * mps_per_mph;
        const auto count_head = [&](const velmora::Pointer_Queue<Vehicle*>& queue) {
            if (queue.empty()) return;
            Vehicle* head = queue.front();
            // A head at 180 m on a 200 m link with that 26.8 m reach gets to 206.8 m and counts;
            // at 170 m it would not.
            if (head->_get_state().position + reach < link->length) return;
            const Link* next = head->movement_plan->_next_link();
            if (next == nullptr) return;
            // Heads whose next link has no movement from this link are left uncounted, as are
            // those whose plan ends here.
            const auto found = movement_map.find({link->uuid, next->uuid});
            if (found != movement_map.end()) found->second->movement_demand += 1;
        };
        if (link->num_left_pocket_lanes > 0) count_head(link->left_pocket_queue);
        if (link->num_right_pocket_lanes > 0) count_head(link->right_pocket_queue);
        count_head(link->exit_queue);
    }

    // Receiving space: one vehicle at most, once the last entered vehicle has left a jam spacing behind it.
    for (const auto& group : outbound_movement_groups)
    {
        Link* out = group->outbound_link;
        // The room is 0 or 1, or the carry when that is below one; a fraction never passes the
        // later whole-vehicle tests, so at most one vehicle enters each outbound link per
        // sub-step.
        float room = out->inflow_carry;
        if (room >= 1.0f)
        {
            if (out->running_vehicles.empty()) room = 1;
            else
            {
                Vehicle* last = out->running_vehicles.back();
                const auto lanes = static_cast<float>(out->num_lanes);
                // Jam spacing per lane in metres plus the last vehicle's spacing shift, both
                // scaled by the traffic scale and the lanes; e.g. 200 vehicles per mile, one lane,
                // scale 1 and no shift give 1609 / 200 ≈ 8.0 m.
                const float spacing = 1.0f / (lanes * scale * out->jam_density / metres_per_mile) +
                                      static_cast<float>(out->_get_vehicle_spacing_shift(last)) / scale / lanes;
                room = last->_get_state().position >= spacing ? 1.0f : 0.0f;
            }
        }
        out->inflow_remaining = room;
        out->inflow_allocated = 0;
    }

    // Runs after demands and room are set and before either node model reads the eligible counts.
    for (Movement* movement : all_movements) movement->_open_node_model_step();

    if (is_signalized)
    {
        // Levels 1, 2, 3 in turn, so protected movements take room before permitted and
        // stop-permit ones. The allocation is a truncated minimum: room 1 with three eligible
        // gives 1, room 0.6 gives 0. It replaces the movement's allocation and leaves its eligible
        // count unchanged.
        for (std::int32_t level = 1; level <= 3; ++level)
            for (Movement* movement : all_movements)
            {
                if (movement->priority_eligible_vehicles <= 0 || movement->signal_indication != level) continue;
                if (level >= 2 && std::any_of(movement->conflicting_movements.begin(),
                                              movement->conflicting_movements.end(), has_recent_flow))
                    continue;
                Link* out = movement->outbound_link;
                const auto allocated = static_cast<std::int32_t>(
                    std::min(out->inflow_remaining, static_cast<float>(movement->priority_eligible_vehicles)));
                movement->priority_allocated_vehicles = allocated;
                out->inflow_remaining -= static_cast<float>(allocated);
                out->inflow_allocated += static_cast<float>(allocated);
            }
    }
    else
    {
        const bool stop_node = node_model_type == Types::ALL_STOP || node_model_type == Types::TWO_WAY_STOP;
        const auto block_conflicts = [](const Movement* m) {
            for (Movement* c : m->conflicting_movements) c->conflict_blocked = true;
        };
        // Groups are taken in order; each round robin runs over the group's lane-weighted list
        // from the position stored by earlier sub-steps, wrapped into range first.
        for (std::size_t g = 0; g < priority_groups.size() && g < lane_weighted_priority_groups.size(); ++g)
        {
            const std::vector<Movement*>& group = priority_groups[g];
            const std::vector<Movement*>& weighted = lane_weighted_priority_groups[g];
            if (group.empty() || weighted.empty()) continue;
            for (Movement* m : group)
            {
                // A movement without lanes is never visited: it takes no part in the round robin.
                if (m->num_lanes < 1) m->conflict_blocked = true;
                // At stop-controlled nodes a movement with any recently flowing conflict sits out
                // this group.
                if (stop_node &&
                    std::any_of(m->conflicting_movements.begin(), m->conflicting_movements.end(), has_recent_flow))
                    m->conflict_blocked = true;
            }
            const std::size_t n = weighted.size();
            auto& stored = priority_group_positions[g];
            // While first is set, p equals stored: both start equal and move on together whenever
            // the lead passes.
            stored = static_cast<std::int32_t>(static_cast<std::size_t>(stored) % n);
            std::size_t p = static_cast<std::size_t>(stored);
            bool first = true;
            std::int64_t last = -1;
            std::int32_t misses = 0;
            const auto advance_stored = [&] {
                stored = static_cast<std::int32_t>((static_cast<std::size_t>(stored) + 1) % n);
            };
            while (!std::all_of(group.begin(), group.end(), [](const Movement* m) { return m->conflict_blocked; }))
            {
                // Stops after a full lap back to the position that ended the lead: with four
                // positions and the lead held at 1, it visits 2, 3 and 0 and ends on reaching 1.
                // It also ends once the whole group is blocked, as each visit blocks the movement
                // visited.
                if (!first && static_cast<std::int64_t>(p) == last && misses > 0) break;
                Movement* m = weighted[p];
                if (m->priority_eligible_vehicles > 0 && m->outbound_link->inflow_remaining >= 1.0f &&
                    !m->conflict_blocked)
                {
                    // The lead moves one vehicle unconditionally; if that empties it, the stored
                    // position passes on and the next eligible movement leads too. Otherwise the
                    // lead keeps the stored position for the next sub-step.
                    if (first)
                    {
                        move_one_vehicle(m);
                        if (stop_node) block_conflicts(m);
                        m->conflict_blocked = true;
                        if (m->priority_eligible_vehicles <= 0) advance_stored();
                        else
                        {
                            last = static_cast<std::int64_t>(p);
                            first = false;
                        }
                    }
                    else
                    {
                        // A follower moves only into an outbound link other than the leader's; at
                        // stop nodes also only with no conflict flowing recently or allocated now,
                        // and only if it does not conflict with the leader or the leader has a
                        // conflict already allocated in this or an earlier group.
                        ++misses;
                        const Movement* leader = weighted[static_cast<std::size_t>(stored)];
                        bool moves = m->outbound_link != leader->outbound_link;
                        if (moves && stop_node)
                        {
                            const bool conflict_active =
                                std::any_of(m->conflicting_movements.begin(), m->conflicting_movements.end(),
                                            [](const Movement* c) {
                                                return has_recent_flow(c) || c->priority_allocated_vehicles > 0;
                                            });
                            const bool leader_compatible =
                                !conflicts_with(m, leader) ||
                                std::any_of(leader->conflicting_movements.begin(), leader->conflicting_movements.end(),
                                            [g](const Movement* c) {
                                                return c->priority_allocated_vehicles > 0 &&
                                                       c->priority_group_index <= static_cast<std::int32_t>(g);
                                            });
                            moves = !conflict_active && leader_compatible;
                        }
                        if (moves)
                        {
                            move_one_vehicle(m);
                            if (stop_node) block_conflicts(m);
                        }
                        m->conflict_blocked = true;
                    }
                }
                else if (m->priority_eligible_vehicles <= 0)
                {
                    // An empty movement met before any lead moves the stored position on, so it
                    // never holds the round robin.
                    m->conflict_blocked = true;
                    if (first) advance_stored();
                    else ++misses;
                }
                else
                {
                    // A movement with vehicles but no room, or blocked, still ends the lead when
                    // met first, and the stored position stays with it.
                    m->conflict_blocked = true;
                    if (first)
                    {
                        last = static_cast<std::int64_t>(p);
                        first = false;
                    }
                    else ++misses;
                }
                p = (p + 1) % n;
            }
        }
    }

    for (const auto& group : outbound_movement_groups)
    {
        Link* out = group->outbound_link;
        const float capacity = out->_get_prevailing_upstream_capacity();
        // Unused capacity accumulates in the carry, capped at capacity plus one rounded up.
        // Example: capacity 0.3, carry 0.9 and nothing allocated give min(2, 1.2) = 1.2, room for
        // a vehicle next sub-step; with one allocated it falls to 0.2.
        out->inflow_carry = std::min(round_up(capacity + 1.0f), out->inflow_carry + capacity - out->inflow_allocated);
    }
    for (Movement* movement : all_movements)
    {
        // Read before _record_allocation, so the last-flow stamp and the credit use this
        // sub-step's allocation whatever that call does to the field.
        const std::int32_t allocated = movement->priority_allocated_vehicles;
        movement->_record_allocation();
        if (allocated > 0) movement->last_flow_sub_step = global_sub_step;
        float capacity = movement->movement_capacity;
        Link* in = movement->inbound_link;
        // With a vehicle queued, the capacity is the inbound link's capacity for that first
        // vehicle, per link lane, times the movement's lanes (at least one); e.g. 0.6 over three
        // lanes for a one-lane movement gives 0.2. The lane test keeps the division off zero.
        if (!movement->vehicle_queue.empty() && in->num_lanes > 0)
        {
            Vehicle* first = movement->vehicle_queue.front();
            capacity = in->_get_capacity(in->_get_vehicle_impact(first), in->_get_vehicle_spacing_shift(first)) /
                       static_cast<float>(in->num_lanes) *
                       static_cast<float>(std::max<std::int32_t>(1, movement->num_lanes));
        }
        // Credit gains the capacity less the allocation, capped at the movement's own capacity
        // plus one rounded up, whichever capacity fed the gain.
        movement->priority_credit =
            std::min(round_up(movement->movement_capacity + 1.0f),
                     movement->priority_credit + capacity - static_cast<float>(allocated));
    }
}
} // namespace Implementations
} // namespace Intersection_Components
