// The road link's simulation interval: its event, supply and capacity, the mesoscopic outflow, the state at
// the interval's end with the routing updates, and the scheduled overrides.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/World.h"
#include "io/Supply-odb.h"
#include "routing/Routable_Network_Implementation.h"
#include "traffic_simulator/control/Ramp_Metering_Implementation.h"
#include "traffic_simulator/intersections/Intersection_Agents.h"
#include "traffic_simulator/intersections/Intersection_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/links/Link_Sleep.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/services/Parking_Implementation.h"
#include "traffic_simulator/Traffic_Agents.h"
#include "traffic_simulator/intersections/Turn_Movement_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_simulator/Trajectory_Unit_Implementation.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace Link_Components
{
namespace Implementations
{
using Traffic_Simulator::flow_settings;

namespace
{
constexpr const char* source_path = "libs/traffic_simulator/Link_Methods";
constexpr float mps_per_mph = 1397.0f / 3125.0f;
constexpr double miles_per_meter = 125.0 / 201168.0;

float clock_of(const Network_Components::Implementations::Network_Implementation* network)
{
    return network != nullptr ? network->interval_start : 0.0f;
}

std::int32_t interval_index(float clock)
{
    return static_cast<std::int32_t>(clock / float(flow_settings.simulation_interval_length_in_second));
}

bool is_turn(const Turn_Movement_Components::Implementations::Movement_Implementation* movement)
{
    return Turn_Movement_Components::Types::is_road_movement(movement->movement_type);
}

float round_half_away(float x) { return std::round(x); }

// The trip ends on the current link: it is the plan's last unit, or the next one is no road link.
bool trip_ends_here(const Movement_Plan_Components::Implementations::Movement_Plan_Implementation& plan)
{
    const auto* next = plan.get_nth_unit(1);
    return next == nullptr || next->link == nullptr || !Types::is_drive_link(next->link->link_type);
}
} // namespace

void Link_Implementation::_Initialize()
{
    if (!Types::is_drive_link(link_type)) return;
    agent = velmora::Allocate<Traffic_Simulator::Link_Agent>();
    agent->link = this;
    const auto handler = traffic_model == Types::LAGRANGIAN ? &Traffic_Simulator::Link_Agent::Newells_Conditional
                                                            : &Traffic_Simulator::Link_Agent::Newells_Conditional_Meso;
    const auto first = velmora::Time_To_Timestep(
        units::time::second_t(float(flow_settings.simulation_interval_length_in_second - 1)));
    // Nothing is pending yet: an event's notification brings the link forward to its event step.
    agent->Load_Event<Traffic_Simulator::Link_Agent>(handler, static_cast<int>(first), 9);
}

// The lines are those of Link_Data's and Link_Implementation's per-interval groups, named by a member of each.
void Link_Implementation::_prefetch_interval_state(std::uint32_t sub_iteration) const
{
    switch (sub_iteration)
    {
    case 9: prefetch_lines(&upstream_cumulative_ring, &outbound_turn_movements + 1); break;
    case 44:
        __builtin_prefetch(&traffic_model);
        __builtin_prefetch(&internal_id);
        __builtin_prefetch(&link_origin_vehicle_queue);
        break;
    case 46:
        prefetch_lines(&link_origin_cumulative_departed_vehicles, &downstream_cumulative_ring + 1);
        __builtin_prefetch(&internal_id);
        break;
    default: __builtin_prefetch(&internal_id); break;
    }
}

void Link_Implementation::_prefetch_node_state(std::uint32_t sub_iteration, bool inbound) const
{
    if (sub_iteration == 51)
    {
        __builtin_prefetch(&traffic_model);
        __builtin_prefetch(&internal_id);
        if (!inbound) return;
        __builtin_prefetch(&turning_vehicle_queue);
        __builtin_prefetch(&link_origin_vehicle_queue);
        return;
    }
    __builtin_prefetch(&incidents);
    if (!inbound) return;
    __builtin_prefetch(&traffic_model);
    __builtin_prefetch(&internal_id);
    __builtin_prefetch(&link_origin_vehicle_queue);
}

void Link_Implementation::_prefetch_ring_counts(std::uint32_t sub_iteration) const
{
    if (sub_iteration != 9 && sub_iteration != 46) return;
    // The supply step reads the upstream count of the previous interval, the state update that of the current
    // one; both read the downstream count at the current interval's place.
    const std::int32_t k = interval_index(clock_of(network));
    const std::int32_t upstream = sub_iteration == 9 ? k - 1 : k;
    if (upstream >= 0) upstream_cumulative_ring.prefetch(static_cast<std::size_t>(upstream % num_intervals_free_flow));
    downstream_cumulative_ring.prefetch(static_cast<std::size_t>(k % num_intervals_backward_wave));
}

// A woken link starts here; the first interval and a link that steps on start at 9.
std::uint32_t Link_Implementation::_first_sub_iteration() const
{
    return network != nullptr && network->network_event_manager != nullptr ? 2 : 9;
}

void Link_Implementation::_link_supply_update()
{
    const Supply_Values values = _next_supply_values();
    link_supply = values.link_supply;
    link_origin_supply = values.link_origin_supply;
    capacity = values.capacity;
    current_backward_wave_speed = values.backward_wave_speed;
}

Link_Implementation::Supply_Values Link_Implementation::_next_supply_values() const
{
    Supply_Values values{};
    const auto L = float(flow_settings.simulation_interval_length_in_second);
    const std::int32_t k = interval_index(clock_of(network));
    const std::int32_t up_ring = num_intervals_free_flow;
    const std::int32_t down_ring = num_intervals_backward_wave;

    const float upstream_previous =
        k < 1 ? 0.0f : float(upstream_cumulative_ring[static_cast<std::size_t>((k - 1) % up_ring)]);
    float downstream_lagged = 0;
    if (k >= down_ring)
    {
        std::int32_t look_back = down_ring;
        if (flow_settings.simulate_cacc)
        {
            const float r = std::nearbyint(length / (current_backward_wave_speed * mps_per_mph));
            look_back = static_cast<std::int32_t>(std::ceil(std::max(1.0f, r) / L));
            look_back = std::min(std::max(look_back, 1), down_ring - 1);
        }
        downstream_lagged = float(downstream_cumulative_ring[static_cast<std::size_t>((k - look_back) % down_ring)]);
    }

    float supply = downstream_lagged + storage_capacity - upstream_previous;
    if (flow_settings.jam_density_constraints_enforced)
        supply = std::min(supply, storage_capacity - float(link_num_vehicles_in_link));
    supply = std::max(supply, 0.0f);
    values.link_origin_supply = std::min(supply, float(link_origin_vehicle_queue.size()));
    values.link_supply = std::max(supply - values.link_origin_supply, 0.0f);

    float f = 1;
    if (flow_settings.simulate_cacc && link_num_vehicles_in_link > 0)
    {
        float alpha = 0;
        if (link_type == Types::FREEWAY || link_type == Types::EXPRESSWAY)
            alpha = std::max(flow_settings.cacc_capacity_adjustment_alpha_expressway,
                             flow_settings.cacc_capacity_adjustment_alpha);
        else if (link_type == Types::ARTERIAL)
            alpha = flow_settings.cacc_capacity_adjustment_alpha_arterial;
        const float share = std::min(1.0f, float(num_cacc_vehicles) / float(link_num_vehicles_in_link));
        f = 1 + alpha * std::pow(share, flow_settings.cacc_capacity_adjustment_beta);
    }
    if (link_type == Types::FREEWAY || link_type == Types::EXPRESSWAY) f *= flow_settings.capacity_adjustment_highway;
    else if (link_type == Types::ARTERIAL) f *= flow_settings.capacity_adjustment_arterial;

    float incident_factor = 1;
    const float now = float(velmora::Current_Time_t().value());
    for (const Types::TrafficIncident& incident : incidents)
    {
        if (float(incident.start_time) <= now && now < float(incident.end_time))
        {
            incident_factor = incident.capacity_scale;
            break;
        }
    }

    values.backward_wave_speed = current_backward_wave_speed;
    if (flow_settings.simulate_cacc)
    {
        const float w = f * maximum_flow_rate * free_flow_speed /
                        (free_flow_speed * flow_settings.jam_density - f * maximum_flow_rate);
        values.backward_wave_speed = w > backward_wave_speed ? w : backward_wave_speed;
    }
    values.capacity = (L * float(num_lanes)) * maximum_flow_rate / 3600.0f *
                      static_cast<float>(double(f) * flow_settings.traffic_scale_factor) * incident_factor;
    return values;
}

void Link_Implementation::_movement_container_update()
{
    const float clock = clock_of(network);
    const auto now = static_cast<std::int32_t>(
        float(static_cast<std::int32_t>(flow_settings.simulation_start_time)) + clock);
    const float C = capacity;
    float carry = outflow_carry;
    std::int32_t moved = 0;
    // A full turning movement blocks the turning queue for the rest of the interval.
    bool blocked = false;
    // A head vehicle whose turn is missing holds its queue until the next interval.
    bool through_held = false;
    bool turning_held = false;
    bool waiting = false; // the pass ended for want of a vehicle due now
    constexpr std::int32_t never = std::numeric_limits<std::int32_t>::max();
    while (true)
    {
        const bool turning_open = !blocked && !turning_held && !turning_vehicle_queue.empty();
        const bool through_open = !through_held && !through_vehicle_queue.empty();
        const std::int32_t turning_exit = turning_open ? turning_vehicle_queue.front()->earliest_exit_time : never;
        const std::int32_t through_exit = through_open ? through_vehicle_queue.front()->earliest_exit_time : never;
        if ((!turning_open && !through_open) || std::min(turning_exit, through_exit) > now)
        {
            waiting = true;
            break;
        }
        const bool from_turning = turning_open && turning_exit < through_exit;
        auto& queue = from_turning ? turning_vehicle_queue : through_vehicle_queue;
        Vehicle* vehicle = queue.front();
        auto& plan = *vehicle->movement_plan;
        if (trip_ends_here(plan))
        {
            // Ending trips are never held back by capacity.
            carry -= 1;
            moved += 1;
            queue.pop_front();
            _vehicle_arrived(vehicle);
            continue;
        }
        const Link_Implementation* next = plan.get_nth_unit(1)->link;
        const auto found = turn_movement_map.find({uuid, next->uuid});
        if (found == turn_movement_map.end())
        {
            velmora::Velmora_Logging_Interface::noticeStream()
                << "the combination of inbound link " << plan.get_nth_unit(0)->link->uuid << " outbound link "
                << next->uuid << "that defines a turn"
                << " could not be found across the outbound links of link " << uuid
                << " as we test for thru FIFO violation rule ";
            plan._Display_Movement();
            (from_turning ? turning_held : through_held) = true;
            continue;
        }
        Movement* movement = found->second;
        const bool full = static_cast<std::int32_t>(movement->num_vehicles_on_container()) >= movement->movement_storage;
        if (movement->movement_type == Turn_Movement_Components::Types::THROUGH_TURN)
        {
            if (carry <= 1 || full) break;
            carry -= 1;
            moved += 1;
        }
        else if (blocked || full)
        {
            blocked = true;
            continue;
        }
        queue.pop_front();
        movement->_accept_vehicle(vehicle);
        const float entered = plan.get_nth_unit(0)->enter_time;
        const float delay = std::max(0.0f, std::round(clock - entered - free_flow_travel_time));
        delay_sum += delay;
        delay_count += 1;
        if (flow_settings.num_assignment_intervals() > 0)
        {
            const std::int32_t a = static_cast<std::int32_t>(entered) / flow_settings.assignment_interval_length();
            Traffic_Simulator::assignment_interval_slot(entry_counts_by_assignment_interval, a) += 1;
            Traffic_Simulator::assignment_interval_slot(entry_delay_by_assignment_interval, a) += delay;
        }
    }
    // One lane of a link with lanes is given to the queue behind a full turning movement.
    float usable = C;
    if (blocked && waiting) usable = num_lanes > 0 ? C * float(num_lanes - 1) / float(num_lanes) : 0.0f;
    outflow_carry = std::min(outflow_carry + usable - float(moved), std::ceil(usable) + 1.0f);
}

void Link_Implementation::_link_moving()
{
    for (const Vehicle* vehicle : entered_vehicles)
    {
        const std::int32_t code = vehicle->vehicle_characteristics.class_code;
        if (code >= 18 && code <= 20) num_entered_class_a += 1;
        else if (code == 21) num_entered_class_b += 1;
    }
    entered_vehicles.clear();
}

float Link_Implementation::get_delay_time(const Movement_Plan_Components::Implementations::Movement_Plan_Implementation& plan,
                                          float free_flow_time) const
{
    const auto* unit = plan.trajectory.at(static_cast<std::size_t>(plan.current_position));
    return std::max(0.0f, round_half_away(clock_of(network) - unit->enter_time - free_flow_time));
}

void Link_Implementation::_network_state_update()
{
    if (!Types::is_drive_link(link_type)) return;
    const std::int32_t L = flow_settings.simulation_interval_length_in_second;
    const std::int32_t A = flow_settings.assignment_interval_length();
    const std::int32_t k = interval_index(clock_of(network));
    const std::int32_t up_ring = num_intervals_free_flow;
    const std::int32_t down_ring = num_intervals_backward_wave;

    const std::int32_t upstream_lagged =
        k >= up_ring ? upstream_cumulative_ring[static_cast<std::size_t>((k - up_ring) % up_ring)] : 0;
    std::int32_t n = std::max(0, link_origin_cumulative_departed_vehicles + link_upstream_cumulative_arrived_vehicles -
                                     link_destination_cumulative_arrived_vehicles);
    max_upstream_cumulative = float(link_upstream_cumulative_vehicles) + capacity;
    if (k < down_ring)
    {
        upstream_cumulative_limit = storage_capacity;
    }
    else
    {
        const std::int32_t downstream_lagged =
            downstream_cumulative_ring[static_cast<std::size_t>((k - down_ring) % down_ring)];
        upstream_cumulative_limit = storage_capacity + float(downstream_lagged);
        if (!flow_settings.jam_density_constraints_enforced)
        {
            const auto jam_storage = static_cast<std::int32_t>(double(length) * miles_per_meter * num_lanes *
                                                               jam_density * flow_settings.traffic_scale_factor);
            n = std::min(n, downstream_lagged + std::max(2 * num_lanes, jam_storage));
        }
    }
    link_upstream_cumulative_vehicles = n;
    upstream_cumulative_ring[static_cast<std::size_t>(k % up_ring)] = link_upstream_cumulative_vehicles;
    downstream_cumulative_ring[static_cast<std::size_t>(k % down_ring)] = link_downstream_cumulative_vehicles;
    link_queue_length = upstream_lagged - link_downstream_cumulative_vehicles;
    link_upstream_cumulative_vehicles_lagged = upstream_lagged;
    link_num_vehicles_in_link = link_upstream_cumulative_vehicles - link_downstream_cumulative_vehicles;

    const std::int32_t interval_end = (k + 1) * L;
    if (A <= 0 || interval_end % A != 0) return;

    if (delay_count > 0)
    {
        average_delay = delay_sum / delay_count;
    }
    else
    {
        const Vehicle* first = _get_first_vehicle_not_in_any_pocket();
        average_delay = first != nullptr ? get_delay_time(*first->movement_plan, free_flow_travel_time) : 0.0f;
    }
    delay_sum = delay_count = 0;
    // Without connected vehicles leaving in the interval, the road-side unit reports the longest delay of the
    // first connected vehicle of either queue; no report keeps the last estimate.
    if (realtime_delay_count > 0) realtime_average_delay = realtime_delay_sum / realtime_delay_count;
    else if (!has_road_side_unit || (turning_vehicle_queue.empty() && through_vehicle_queue.empty()))
        realtime_average_delay = 0;
    else
    {
        float reported = -1;
        for (const auto* queue : {&turning_vehicle_queue, &through_vehicle_queue})
            for (const Vehicle* vehicle : *queue)
                if (vehicle->is_connected())
                {
                    reported = std::max(reported, get_delay_time(*vehicle->movement_plan, free_flow_travel_time));
                    break;
                }
        if (reported > 0) realtime_average_delay = reported;
    }
    realtime_delay_sum = realtime_delay_count = 0;

    const std::int32_t toll_period = A * std::max(1, flow_settings.num_assignment_intervals_to_toll);
    const bool toll_update = interval_end % toll_period == 0;
    float congestion_toll = 0;
    if (flow_settings.congestion_pricing && toll_update)
    {
        float flow = 0;
        float delay = 0;
        for (const Movement* movement : outbound_turn_movements)
        {
            if (!is_turn(movement)) continue;
            if (movement->num_transferred_vehicles > 0)
            {
                flow += float(movement->num_transferred_vehicles);
                delay += movement->delay_sum;
            }
            else if (!movement->vehicle_queue.empty())
            {
                const auto queued = float(movement->vehicle_queue.size());
                flow += queued;
                delay += float(static_cast<std::int32_t>(
                             get_delay_time(*movement->vehicle_queue.front()->movement_plan, free_flow_travel_time))) *
                         queued;
            }
        }
        const float average = flow > 0 && flow < previous_toll_flow ? delay / flow : 0.0f;
        previous_toll_flow = flow;
        congestion_toll =
            std::min(average * flow_settings.congestion_toll_rate_dollar_per_hour / 3600.0f,
                     flow_settings.max_congestion_toll_per_mi * static_cast<float>(double(length) * miles_per_meter));
    }

    for (std::size_t j = 0; j < outbound_turn_movements.size(); ++j)
    {
        Movement* movement = outbound_turn_movements[j];
        if (!is_turn(movement)) continue;
        movement->_update_state();
        float general = 0, md_truck = 0, hd_truck = 0;
        if (toll_update)
        {
            if (flow_settings.congestion_pricing)
            {
                const Types::Link_Type_Keys below = flow_settings.cp_toll_on_highways_only         ? Types::ARTERIAL
                                                    : flow_settings.cp_toll_on_highways_and_arterials ? Types::LOCAL
                                                                                                      : Types::BIKEWAY;
                if (link_type < below) general = md_truck = hd_truck = congestion_toll;
            }
            else if (flow_settings.managed_lanes && toll_counterpart != nullptr)
            {
                const float toll = flow_settings.managed_lanes_toll_speed_effect *
                                       toll_counterpart->assignment_interval_speed +
                                   flow_settings.managed_lanes_toll_intercept;
                general = md_truck = hd_truck = std::clamp(toll, flow_settings.managed_lanes_min_toll,
                                                           flow_settings.managed_lanes_max_toll);
            }
            else if (!tolls_by_time.entries.empty())
            {
                const float now = float(velmora::Current_Time_t().value());
                general = tolls_by_time.get_value(now).value();
                md_truck = md_truck_tolls_by_time.get_value(now).value();
                hd_truck = hd_truck_tolls_by_time.get_value(now).value();
            }
        }
        link_toll = general;
        link_toll_md_truck = md_truck;
        link_toll_hd_truck = hd_truck;
        if (network == nullptr) continue;
        // A closed movement reaches every copy as a cost no search takes (a prohibited one's penalty of
        // 9999999 alone would still be routable).
        const float turn_cost = movement->_is_closed() ? Movement::closed_turn_cost
                                                       : movement->avg_link_turn_time - free_flow_travel_time;
        const auto update = [&](Routing_Components::Implementations::Routable_Network_Implementation* copy) {
            copy->_update_edge_turn_cost(static_cast<std::uint32_t>(uuid), static_cast<std::uint32_t>(j),
                                         free_flow_travel_time, turn_cost, general, md_truck, hd_truck);
        };
        for (auto* copy : network->routable_networks) update(copy);
        if (flow_settings.enroute_switching_use_cv_info)
            for (auto* copy : network->cv_routable_networks) update(copy);
    }
}

void Link_Implementation::_set_lanes(std::int32_t lanes)
{
    const std::int32_t old_lanes = num_lanes;
    num_lanes = lanes;
    if (old_lanes > 0 && num_lanes > 0) return;
    // A link without lanes closes its turns; reopening it clears that for the turns not closed otherwise
    // (prohibited, or the link at their other end without lanes). The routers' copies follow at the next
    // assignment-interval end and at every one after it while the turn stays closed.
    const auto update = [](const std::vector<Movement*>& movements) {
        for (Movement* movement : movements)
            movement->avg_turn_penalty = movement->_is_closed() ? movement->_closed_penalty() : 0.0f;
    };
    update(inbound_turn_movements);
    update(outbound_turn_movements);
    // The links whose turns into this one open or close step at their next assignment-interval end, which
    // passes them on to the routing copies, and their downstream intersection's next measures read them.
    for (Movement* movement : inbound_turn_movements) Traffic_Simulator::wake_link_end(*movement->inbound_link);
}

void Link_Implementation::Set_Link_Override()
{
    if (override_records.empty()) RAISE_ERROR(source_path, 905, "Trying to override a link with no overrides in its queue!");
    const std::shared_ptr<velmora::io::Link_Overrides> record = override_records.front();
    override_records.pop_front();
    if (record->field.find("lanes") != std::string::npos)
    {
        _set_lanes(record->data_value);
    }
    else if (record->field.find("speed") != std::string::npos)
    {
        speed_limit = static_cast<float>(record->data_value);
    }
    else
    {
        RAISE_ERROR(source_path, 934, "Overriding a Link field that has not been programmed for!");
    }
}
} // namespace Implementations
} // namespace Link_Components

namespace Traffic_Simulator
{
namespace
{
using Link_Components::Implementations::Link_Implementation;

// Trips end on a link in its moving step: a link left holding arrivals has the network's trajectory pass visit it.
void note_arrivals(Link_Implementation& link)
{
    if (!link.arrived_vehicle_queue.empty() && link.network != nullptr) link.network->_note_arrivals(link);
}

// The index of the link's current interval.
std::int32_t interval_of(const Link_Implementation& link)
{
    return static_cast<std::int32_t>(link.network->interval_start /
                                     float(flow_settings.simulation_interval_length_in_second));
}

// The origin-loading step would change nothing: no vehicle in or counted at the origin queue since the last
// one. A vehicle that enters the queue wakes the link for it.
bool origin_is_idle(const Link_Implementation& link)
{
    return link.link_origin_vehicle_queue.empty() && link.origin_queue_size_seen == 0 &&
           link.link_origin_waiting_vehicles == 0 && link.link_origin_arrived_vehicles == 0 &&
           link.link_origin_departed_vehicles == 0;
}

// The outflow carry after a supply step that moves no vehicle: it grows by the capacity up to its cap.
float carry_after_supply(float carry, float capacity)
{
    return std::min(carry + capacity, std::ceil(capacity) + 1.0f);
}

// The outflow carry after the link's next supply step, with no vehicle to move.
float next_outflow_carry(const Link_Implementation& link)
{
    return carry_after_supply(link.outflow_carry, link.capacity);
}

// The link's steps of the following intervals would change nothing (mesoscopic links at the end of step 46):
// no vehicle in its queues, its origin queue or its outbound movements, nothing waiting to load, no incident
// that changes it with time and no event notification waiting (a queued override wakes it, as do network events
// when they switch and its ramp meter when it changes the rate), an outflow carry that the next supply step
// leaves as it is or settles for good (a capacity that changed), every slot of both rings holding the current
// cumulative counts, with the rings already in use at every lag, and the supply and capacity those rings give.
bool link_is_steady(const Link_Implementation& link)
{
    const auto* network = link.network;
    if (network == nullptr) return false;
    if (!link.incidents.empty() || link.weather_event_pending || link.accident_event_pending) return false;
    if (!link.entered_vehicles.empty()) return false;
    for (const auto* queue : {&link.turning_vehicle_queue, &link.through_vehicle_queue, &link.curb_queue,
                              &link.arrived_vehicle_queue, &link.entering_vehicle_buffer, &link.midblock_entering_buffer,
                              &link.running_vehicles, &link.left_pocket_queue, &link.exit_queue, &link.right_pocket_queue})
        if (!queue->empty()) return false;
    if (!origin_is_idle(link)) return false;
    for (const auto* movement : link.outbound_turn_movements)
        if (movement->num_vehicles_on_container() != 0) return false;
    const std::int32_t up_ring = link.num_intervals_free_flow;
    const std::int32_t down_ring = link.num_intervals_backward_wave;
    const std::int32_t k = interval_of(link);
    // Until the rings have turned once, the supply and state steps read zero for their lagged counts: a link
    // that has counted no vehicle and has lanes reads the same from its rings, so it may sleep from the start.
    const bool counted = link.link_upstream_cumulative_vehicles != 0 || link.link_downstream_cumulative_vehicles != 0;
    if (k < std::max(up_ring, down_ring) && (counted || link.num_lanes < 0)) return false;
    const float carry = next_outflow_carry(link);
    if (carry != carry_after_supply(carry, link.capacity)) return false;
    for (std::int32_t i = 0; i < up_ring; ++i)
        if (link.upstream_cumulative_ring[static_cast<std::size_t>(i)] != link.link_upstream_cumulative_vehicles)
            return false;
    for (std::int32_t i = 0; i < down_ring; ++i)
        if (link.downstream_cumulative_ring[static_cast<std::size_t>(i)] != link.link_downstream_cumulative_vehicles)
            return false;
    // The supply step of this interval read the rings before this step wrote their last slot: it must
    // already hold what the next one would set, as a sleeper's supply is read by the upstream intersection.
    return link._next_supply_values() == link._supply_values();
}

// The link's assignment-interval ends do not depend on the clock: no toll time table, congestion pricing or
// managed-lane toll, and every movement's penalty history would keep its later slots.
bool link_ends_are_timeless(const Link_Implementation& link)
{
    if (flow_settings.congestion_pricing || flow_settings.use_traffic_api) return false;
    if (flow_settings.managed_lanes && link.toll_counterpart != nullptr) return false;
    if (!link.tolls_by_time.entries.empty()) return false;
    if (link.downstream_intersection == nullptr) return false;
    for (const auto* movement : link.outbound_turn_movements)
        if (Turn_Movement_Components::Types::is_road_movement(movement->movement_type) &&
            !movement->_later_ends_keep_penalty_history())
            return false;
    return true;
}

// Nothing counted into the delay sums of the link and its road movements since the last end (bit for bit, as
// an end passes a sum on). The end then reads, besides them, only what a sleeping link keeps as it is.
bool end_sums_are_empty(const Link_Implementation& link)
{
    using Traffic_Simulator::zero_bits;
    if (!zero_bits(link.delay_sum) || !zero_bits(link.delay_count) || !zero_bits(link.realtime_delay_sum) ||
        !zero_bits(link.realtime_delay_count))
        return false;
    for (const auto* movement : link.outbound_turn_movements)
        if (Turn_Movement_Components::Types::is_road_movement(movement->movement_type) &&
            (!zero_bits(movement->delay_sum) || !zero_bits(movement->delay_count) ||
             !zero_bits(movement->delay_sum_cv) || !zero_bits(movement->delay_count_cv)))
            return false;
    return true;
}

// What the intersections at the link's ends read of step 46 and, at an assignment-interval end, what the end
// writes into the link and its movements, as bits. Returns the length of the first part, which the steps of
// the intersections read; the end's other values are read by the measures of the downstream intersection only.
std::size_t link_state_46(const Link_Implementation& link, bool closes, std::vector<std::uint32_t>& state)
{
    const auto put = [&state](auto value) { Traffic_Simulator::append_bits(state, value); };
    put(link.link_upstream_cumulative_vehicles);
    put(link.link_downstream_cumulative_vehicles);
    put(link.link_upstream_cumulative_vehicles_lagged);
    put(link.max_upstream_cumulative);
    put(link.upstream_cumulative_limit);
    put(link.link_queue_length);
    put(link.link_num_vehicles_in_link);
    put(link.num_entered_class_a);
    put(link.num_entered_class_b);
    put(static_cast<std::int32_t>(link.entered_vehicles.size()));
    for (std::int32_t i = 0; i < link.num_intervals_free_flow; ++i)
        put(link.upstream_cumulative_ring[static_cast<std::size_t>(i)]);
    for (std::int32_t i = 0; i < link.num_intervals_backward_wave; ++i)
        put(link.downstream_cumulative_ring[static_cast<std::size_t>(i)]);
    // An end rounds the movements' penalties, which belong to the state of the downstream intersection's step.
    for (const auto* movement : link.outbound_turn_movements) put(movement->turn_penalty);
    const std::size_t step_part = state.size();
    if (!closes) return step_part;
    for (const float value : {link.average_delay, link.delay_sum, link.delay_count, link.realtime_average_delay,
                              link.realtime_delay_sum, link.realtime_delay_count, link.previous_toll_flow,
                              link.link_toll, link.link_toll_md_truck, link.link_toll_hd_truck})
        put(value);
    for (const auto* movement : link.outbound_turn_movements)
        if (Turn_Movement_Components::Types::is_road_movement(movement->movement_type)) movement->_end_state(state);
    return step_part;
}

// Whether the interval starting at the clock closes an assignment interval.
bool closes_assignment_interval(float interval_start)
{
    const std::int32_t A = flow_settings.assignment_interval_length();
    const auto k = static_cast<std::int32_t>(interval_start / float(flow_settings.simulation_interval_length_in_second));
    return A > 0 && (k + 1) * flow_settings.simulation_interval_length_in_second % A == 0;
}

// The iteration of the first interval from iteration t on that closes an assignment interval and whose
// sub-iteration is still ahead of now, or the run's last iteration when none is left.
std::uint32_t assignment_interval_end_from(std::uint32_t t, std::uint32_t sub_iteration, const velmora::Revision& now)
{
    const std::uint32_t end = velmora::World::Instance()->num_iterations();
    const std::int32_t L = flow_settings.simulation_interval_length_in_second;
    const std::int32_t A = flow_settings.assignment_interval_length();
    if (A <= 0) return end;
    const auto steps = static_cast<std::int64_t>(velmora::Time_To_Timestep(units::time::second_t(float(L))));
    const auto first = static_cast<std::int64_t>(velmora::Time_To_Timestep(units::time::second_t(float(L - 1))));
    std::int64_t iteration = link_step_iteration_from(t);
    if (iteration == static_cast<std::int64_t>(now._iteration) && now._sub_iteration >= sub_iteration)
        iteration += steps;
    std::int64_t j = (iteration - first) / steps;
    const std::int64_t last = flow_settings.num_simulation_intervals;
    while (j < last && (j + 1) * L % A != 0) ++j;
    if (j >= last) return end;
    return static_cast<std::uint32_t>(std::min<std::int64_t>(first + j * steps, end));
}

// The intersections at both ends of a link whose step has changed something they read step again from their
// next step flow on.
void wake_end_intersections(Link_Implementation& link)
{
    // The two intersections and their agents lie apart on the heap: their lines are asked for together, the
    // intersections' first and then the agents' schedules, so that the misses overlap.
    Link_Implementation::Intersection* const nodes[] = {link.upstream_intersection, link.downstream_intersection};
    using Link_Components::Implementations::prefetch_lines;
    for (const auto* node : nodes)
        if (node != nullptr)
        {
            prefetch_lines(&node->traffic_model, &node->agent + 1);
            __builtin_prefetch(&node->rested);
        }
    for (const auto* node : nodes)
        if (node != nullptr && node->agent != nullptr) prefetch_lines(node->agent, node->agent + 1);
    for (auto* node : nodes)
        if (node != nullptr) wake_intersection(*node);
}
} // namespace

std::uint32_t link_step_iteration_from(std::uint32_t t)
{
    const auto L = static_cast<std::int64_t>(velmora::Time_To_Timestep(
        units::time::second_t(float(flow_settings.simulation_interval_length_in_second))));
    const auto first = static_cast<std::int64_t>(velmora::Time_To_Timestep(
        units::time::second_t(float(flow_settings.simulation_interval_length_in_second - 1))));
    const auto i = static_cast<std::int64_t>(t);
    return static_cast<std::uint32_t>(i <= first ? first : i + (L - (i - first) % L) % L);
}

std::uint32_t next_assignment_interval_end(float interval_start)
{
    const std::int32_t L = flow_settings.simulation_interval_length_in_second;
    const std::int32_t A = flow_settings.assignment_interval_length();
    const std::uint32_t end = velmora::World::Instance()->num_iterations();
    if (A <= 0) return end;
    const auto k = static_cast<std::int32_t>(interval_start / float(L));
    const std::int32_t last = flow_settings.num_simulation_intervals;
    std::int32_t j = k + 1;
    while (j < last && (j + 1) * L % A != 0) ++j;
    if (j >= last) return end;
    const std::uint32_t iteration = velmora::Future_Step(units::time::second_t(float((j - k) * L)));
    return std::min(iteration, end);
}

namespace
{

// The interval's steps common to both models; the two handlers differ at sub-iteration 9 only. A link wakes
// only where it has work: at 2 when a network event has notified it (the notification brings it forward), at
// 44 when its origin queue has vehicles or counts (a vehicle entering it brings the link forward), and at 49
// while an override is queued (no override is added during the run). A steady mesoscopic link sleeps after 46,
// or after 9 outside an assignment-interval end, until 46 of the interval that closes the next assignment
// interval or 49 of the interval its next override is due in, unless a vehicle wakes it first. The steps it
// skips would do nothing, so the results are the same.
template <bool mesoscopic>
void link_step(Link_Agent* self, velmora::Event_Response& response)
{
    Link_Components::Implementations::Link_Implementation& link = *self->link;
    const velmora::Revision now = velmora::World::Instance()->current_revision();
    // The engine runs the links' agents in the order of the network's links: the link six places on is
    // loaded while this one runs, as the links lie apart in memory, and the ring counts on the heap of the link
    // three places on, whose ring lines an earlier call has loaded.
    if (link.network != nullptr)
    {
        const auto& links = link.network->links;
        const auto ahead = static_cast<std::size_t>(link.internal_id) + 6;
        if (ahead < links.size()) links[ahead]->_prefetch_interval_state(now._sub_iteration);
        if (ahead - 3 < links.size()) links[ahead - 3]->_prefetch_ring_counts(now._sub_iteration);
    }
    const auto answer = [&response](std::uint32_t iteration, std::uint32_t sub_iteration) {
        response.set(velmora::Revision::from_value(std::uint64_t(iteration) << 32 | sub_iteration));
    };
    // The next interval starts at its supply step: an event notification brings the link forward to its event
    // step (2) first.
    const auto next_interval = [&] {
        const std::uint32_t iteration =
            velmora::Future_Step(units::time::second_t(float(flow_settings.simulation_interval_length_in_second)));
        answer(iteration, 9);
    };
    // Steps 9 and 44 of a steady link change nothing: asleep, it wakes for the assignment interval's end (46),
    // or the run's end when it sleeps through the ends, or for its next override (49), whichever comes first.
    const auto sleep = [&](bool through_ends) {
        link.asleep = true;
        const std::uint32_t end = velmora::World::Instance()->num_iterations();
        velmora::Revision wake(
            static_cast<int>(through_ends ? end : next_assignment_interval_end(link.network->interval_start)), 46);
        if (!link.override_times.empty())
            wake = velmora::min(wake, velmora::Revision(static_cast<int>(link_step_iteration_from(
                                                            std::max(link.override_times.front(), now._iteration))),
                                                        49));
        if (wake._iteration >= end) return answer(end, 0);
        return answer(wake._iteration, wake._sub_iteration);
    };
    // After the network's last interval the link is done as well.
    if (now._sub_iteration <= 9 && link.network != nullptr && link.network->run_finished)
        return answer(velmora::World::Instance()->num_iterations(), 0);
    // Any step of the link may change what the intersections at its ends read: they step again from their next
    // step flow on. Step 46 wakes them only when it changed what they read; the event step (2) leaves that to
    // the supply step (9) that follows it in the same second, before any intersection steps.
    const bool was_asleep = link.asleep;
    link.asleep = false;
    if (link.carry_settles_after >= 0)
    {
        if (interval_of(link) > link.carry_settles_after) link.outflow_carry = next_outflow_carry(link);
        link.carry_settles_after = -1;
    }
    // The meters reading the link rest only while it sleeps, or until its event step changes the ramp's rate.
    if (was_asleep || now._sub_iteration == 2)
        for (auto* meter : link.ramp_meters) wake_ramp_meter(*meter);
    if constexpr (mesoscopic)
        if (now._sub_iteration != 46 && now._sub_iteration != 2) wake_end_intersections(link);
    switch (now._sub_iteration)
    {
    case 2:
        link._handle_events();
        return answer(now._iteration, 9);
    case 9:
        if constexpr (mesoscopic) link._movement_container_update();
        link._link_supply_update();
        if constexpr (mesoscopic)
        {
            // Steps 44 and 46 of a steady link outside an assignment-interval end would only write its counts
            // again as they are and the bounds of its upstream count, which no other step reads: it takes its
            // state step now and sleeps from here. A vehicle handed to it in this interval wakes it for those
            // steps with its outflow carry as it is.
            if (link.network != nullptr && !closes_assignment_interval(link.network->interval_start) &&
                link_is_steady(link))
            {
                link._network_state_update();
                link.carry_settles_after = interval_of(link);
                return sleep(false);
            }
        }
        if (origin_is_idle(link)) return answer(now._iteration, 46);
        return answer(now._iteration, 44);
    case 44:
        link._origin_link_loading();
        return answer(now._iteration, 46);
    case 46:
        // A sleeper due after the network's last interval is done (an awake link stops at 9).
        if (link.network != nullptr && link.network->run_finished)
            return answer(velmora::World::Instance()->num_iterations(), 0);
        if constexpr (!mesoscopic)
        {
            link._link_moving();
            note_arrivals(link);
            link._network_state_update();
        }
        else
        {
            // A sleeper's step compares its results with the state before it, as does every link's step at an
            // assignment-interval end.
            const bool closes = link.network != nullptr && closes_assignment_interval(link.network->interval_start);
            const bool compare = was_asleep || closes;
            thread_local std::vector<std::uint32_t> before;
            thread_local std::vector<std::uint32_t> after;
            std::size_t step_part = 0;
            bool sums_empty = false;
            if (compare)
            {
                before.clear();
                step_part = link_state_46(link, closes, before);
                sums_empty = closes && end_sums_are_empty(link);
            }
            link._link_moving();
            note_arrivals(link);
            link._network_state_update();
            bool unchanged = false;
            bool step_unchanged = false;
            if (compare)
            {
                after.clear();
                link_state_46(link, closes, after);
                unchanged = after == before;
                step_unchanged = std::equal(before.begin(), before.begin() + std::ptrdiff_t(step_part), after.begin());
            }
            const bool steady = link_is_steady(link);
            // An end that changed only what the measures read leaves the intersections' steps as they were: the
            // downstream intersection computes this end's measures again.
            if (!(step_unchanged && steady)) wake_end_intersections(link);
            else if (!unchanged && link.downstream_intersection != nullptr)
                wake_end_measures(*link.downstream_intersection);
            if (steady)
            {
                // Only the link's own supply step reads the carry, and the first one it runs or skips from here
                // on sets this value (its capacity is that of this interval).
                link.outflow_carry = next_outflow_carry(link);
                // An end whose values do not follow the clock and that left the link as it was, or that read no
                // delay sum and left the penalties the intersection's steps hold as they were, would give the
                // copies the same values at the later ends (they hold them now, whether or not this end changed
                // them): the link sleeps through them.
                return sleep(closes && (unchanged || (step_unchanged && sums_empty)) && link_ends_are_timeless(link));
            }
        }
        if (!link.override_times.empty()) return answer(now._iteration, 49);
        return next_interval();
    case 49:
        // A sleeper woken for an override after the network's last interval is done.
        if (link.network != nullptr && link.network->run_finished)
            return answer(velmora::World::Instance()->num_iterations(), 0);
        if (link.override_times.front() <= now._iteration)
        {
            link.Set_Link_Override();
            link.override_times.pop_front();
        }
        return next_interval();
    default:
        if constexpr (mesoscopic)
            RAISE_ERROR("libs/traffic_simulator/Link_Methods", 1164, "Should never reach here in Mesoscopic link conditional!");
        else
            RAISE_ERROR("libs/traffic_simulator/Link_Methods", 1112, "Should never reach here in Lagrangian link conditional!");
    }
}
} // namespace


void wake_link(Link_Components::Implementations::Link_Implementation& link)
{
    Link_Agent* agent = link.agent;
    velmora::World* world = velmora::World::Instance();
    if (agent == nullptr || !world->running()) return;
    const velmora::Revision now = world->current_revision();
    // Links step in the last second of each interval: the step due next is in the current interval's one
    // when its sub-iteration is still ahead, else in the following interval's one.
    const auto L = static_cast<std::int64_t>(velmora::Time_To_Timestep(
        units::time::second_t(float(flow_settings.simulation_interval_length_in_second))));
    const auto t = static_cast<std::int64_t>(now._iteration);
    std::int64_t iteration = link_step_iteration_from(now._iteration);
    int sub_iteration = static_cast<int>(link._first_sub_iteration());
    if (iteration == t && now._sub_iteration >= 9)
    {
        if (now._sub_iteration < 44) sub_iteration = 44;
        else if (now._sub_iteration < 46) sub_iteration = 46;
        else iteration += L;
    }
    else if (iteration == t && now._sub_iteration >= static_cast<std::uint32_t>(sub_iteration))
        sub_iteration = 9;
    const velmora::Revision wake(static_cast<int>(iteration), sub_iteration);
    // Only a sleeper, or with network events an awake link due at its next supply step, is due later than its
    // next step; every waker of one revision computes the same step.
    if (!(wake < agent->next_revision())) return;
    const auto handler = link.traffic_model == Link_Components::Types::LAGRANGIAN ? &Link_Agent::Newells_Conditional
                                                                                 : &Link_Agent::Newells_Conditional_Meso;
    agent->Load_Event<Link_Agent>(handler, static_cast<int>(wake._iteration), static_cast<int>(wake._sub_iteration));
}

void wake_intersection(Intersection_Components::Implementations::Intersection_Implementation& intersection)
{
    Intersection_Agent* agent = intersection.agent;
    velmora::World* world = velmora::World::Instance();
    if (agent == nullptr || !world->running()) return;
    if (intersection.traffic_model == Link_Components::Types::LAGRANGIAN) return; // never asleep
    // Most wakers find it awake: its line is then left clean for the other workers reading it.
    if (intersection.rested.load(std::memory_order_relaxed)) intersection.rested.store(false, std::memory_order_relaxed);
    const velmora::Revision now = world->current_revision();
    // Intersections step in the same second as the links. Woken after its step flow, a sleeper still adds this
    // interval's measures (51), which count the vehicles that entered its links in the interval, and computes
    // those of an assignment interval it closes (52), which its kept ones no longer stand for.
    const auto L = static_cast<std::int64_t>(velmora::Time_To_Timestep(
        units::time::second_t(float(flow_settings.simulation_interval_length_in_second))));
    std::int64_t iteration = link_step_iteration_from(now._iteration);
    int sub_iteration = 10;
    if (iteration == static_cast<std::int64_t>(now._iteration) && now._sub_iteration >= 10)
    {
        if (flow_settings.calculate_realtime_moe && now._sub_iteration < 51) sub_iteration = 51;
        else if (now._sub_iteration < 52 && assignment_interval_end_from(now._iteration, 52, now) == now._iteration)
            sub_iteration = 52;
        else iteration += L;
    }
    const velmora::Revision wake(static_cast<int>(iteration), sub_iteration);
    // Only a sleeper is due later; every waker of one revision computes the same step.
    if (!(wake < agent->next_revision())) return;
    agent->Load_Event<Intersection_Agent>(&Intersection_Agent::Newells_Conditional, static_cast<int>(wake._iteration),
                                          sub_iteration);
}

namespace
{
// Brings an agent forward to a sub-iteration of the next assignment-interval end, unless it is due before it or
// the run ends first.
template <class Agent, class Handler>
void bring_to_end(Agent& agent, Handler handler, int sub_iteration, const velmora::World& world)
{
    const velmora::Revision now = world.current_revision();
    const std::uint32_t iteration =
        assignment_interval_end_from(now._iteration, static_cast<std::uint32_t>(sub_iteration), now);
    if (iteration < world.num_iterations() &&
        velmora::Revision(static_cast<int>(iteration), sub_iteration) < agent.next_revision())
        agent.template Load_Event<Agent>(handler, static_cast<int>(iteration), sub_iteration);
}
} // namespace

void wake_link_end(Link_Components::Implementations::Link_Implementation& link)
{
    Link_Agent* agent = link.agent;
    velmora::World* world = velmora::World::Instance();
    if (agent == nullptr || !world->running()) return;
    if (link.traffic_model == Link_Components::Types::LAGRANGIAN) return; // never asleep
    bring_to_end(*agent, &Link_Agent::Newells_Conditional_Meso, 46, *world);
    if (link.downstream_intersection != nullptr) wake_end_measures(*link.downstream_intersection);
}

void wake_end_measures(Intersection_Components::Implementations::Intersection_Implementation& intersection)
{
    Intersection_Agent* agent = intersection.agent;
    velmora::World* world = velmora::World::Instance();
    if (agent == nullptr || !world->running()) return;
    if (intersection.traffic_model == Link_Components::Types::LAGRANGIAN) return; // never asleep
    bring_to_end(*agent, &Intersection_Agent::Newells_Conditional, 52, *world);
}

std::optional<std::uint32_t> last_assignment_interval_end()
{
    const std::uint32_t end = velmora::World::Instance()->num_iterations();
    const std::int32_t L = flow_settings.simulation_interval_length_in_second;
    const std::int32_t A = flow_settings.assignment_interval_length();
    const std::int32_t last = flow_settings.num_simulation_intervals;
    if (A <= 0 || last <= 0) return std::nullopt;
    const auto iteration = static_cast<std::uint32_t>(
        velmora::Time_To_Timestep(units::time::second_t(float(static_cast<std::int64_t>(last) * L - 1))));
    if (iteration >= end) return end;
    if (last * L % A != 0) return std::nullopt;
    return iteration;
}

void Link_Agent::Newells_Conditional_Meso(Link_Agent* self, velmora::Event_Response& response)
{
    link_step<true>(self, response);
}

void Link_Agent::Newells_Conditional(Link_Agent* self, velmora::Event_Response& response)
{
    link_step<false>(self, response);
}

void register_traffic_agents()
{
    velmora::Register_Component<Network_Agent>();
    velmora::Register_Component<Link_Agent>();
    velmora::Register_Component<Zone_Components::Implementations::Zone_Implementation>();
    velmora::Register_Component<Parking_Components::Implementations::Parking_Implementation>();
    register_intersection_agents();
}
} // namespace Traffic_Simulator
