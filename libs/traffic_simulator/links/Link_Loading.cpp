// A link's origin queue: vehicles that start their trip on the link wait there until the link's supply lets
// them on. Also the queries on the link's first vehicles that the routers and vehicles ask.
#include <algorithm>
#include <cmath>

#include "core/Random_Engine.h"
#include "core/Simulation_Thread.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/links/Link_Sleep.h"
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

namespace
{
// True for the five truck modes listed; _load_vehicles uses it to count freight departures.
bool is_freight(Modes::Vehicle_Type_Keys mode)
{
    return mode == Modes::TRUCK || mode == Modes::MD_TRUCK || mode == Modes::HD_TRUCK || mode == Modes::BPLATE ||
           mode == Modes::LD_TRUCK;
}

// A vehicle flagged as a passenger counts whatever its mode. Otherwise only an integrated vehicle
// with one of the driving modes below counts.
bool is_passenger(const Link_Data::Vehicle& vehicle)
{
    if (vehicle.passenger) return true;
    // Non-integrated vehicles stop here, so their movement_plan is never read.
    if (!vehicle.integrated) return false;
    switch (vehicle.movement_plan->mode)
    {
    case Modes::SOV:
    case Modes::PARK_AND_RIDE:
    case Modes::KISS_AND_RIDE:
    case Modes::PARK_AND_RAIL:
    case Modes::KISS_AND_RAIL:
    case Modes::RIDE_AND_UNPARK:
    case Modes::RIDE_AND_REKISS:
    case Modes::RAIL_AND_UNPARK:
    case Modes::RAIL_AND_REKISS: return true;
    default: return false;
    }
}
} // namespace

// Called when a vehicle starts its trip on this link. It wakes the link, appends the vehicle under
// origin_queue_lock because travellers of other threads append meanwhile, and then tells the
// vehicle it waits in the entry queue. The vehicle is counted as arrived only at the link's next
// _origin_link_loading, which compares the queue size with origin_queue_size_seen.
void Link_Implementation::_accept_vehicle_from_origin(Vehicle* vehicle)
{
    Traffic_Simulator::wake_link(*this);
    {
        velmora::ScopedLock lock(origin_queue_lock);
        link_origin_vehicle_queue.push_back(vehicle);
    }
    vehicle->_load(Vehicle_Components::Types::Load_To_Entry_Queue{});
}

// Wait of the longest-queued vehicle: how far the interval start lies past the front vehicle's
// departure time, floored at 0, and 0 for an empty queue. Example: start 600, departure 540 gives
// 60.
float Link_Implementation::_loading_delay() const
{
    if (link_origin_vehicle_queue.empty()) return 0;
    const float clock = network != nullptr ? network->interval_start : 0.0f;
    return std::max(clock - link_origin_vehicle_queue.front()->movement_plan->departure_time, 0.0f);
}

void Link_Implementation::_origin_link_loading()
{
    const auto queued = static_cast<std::int32_t>(link_origin_vehicle_queue.size());
    // Vehicles are pushed from elsewhere, so arrivals are the queue size now minus the size
    // recorded at the end of the previous call. Example: 3 left last time and 7 now gives 4.
    const std::int32_t arrived = queued - origin_queue_size_seen;
    // Departures are a per-call count; _load_vehicles adds to it below.
    link_origin_departed_vehicles = 0;
    link_origin_waiting_vehicles += arrived;
    link_origin_cumulative_arrived_vehicles += arrived;
    link_origin_arrived_vehicles = arrived;
    auto* scenario = network != nullptr ? network->scenario : nullptr;
    // Added into the calling thread's slot, and skipped when nothing arrived.
    if (scenario != nullptr && arrived != 0) scenario->network_cumulative_loaded_vehicles.add(velmora::__thread_id, arrived);

    if (traffic_model == Types::MESOSCOPIC && link_origin_waiting_vehicles > 0)
    {
        // Room for origin vehicles: the supply left after this step's upstream arrivals, plus the
        // origin supply. Example: 5.3 - 2 + 0 = 3.3.
        const float x = link_supply - float(link_upstream_arrived_vehicles) + link_origin_supply;
        std::int32_t n = 0;
        // Rounds the fraction up when it exceeds 0.005, else up with probability equal to it.
        // Example: x = 3.3 gives 4; x = 3.003 gives 3, or 4 with probability 0.003.
        if (flow_settings.rng_type == 1)
        {
            if (x > 0)
            {
                n = static_cast<std::int32_t>(x);
                const float rest = x - float(n);
                if (rest > 0.005f) n += 1;
                else if (rest > 0 && GLOBALS::global_re.engine().get_rand() < double(rest)) n += 1;
            }
        }
        else
        {
            // Deterministic rounding with a carry. A negative x is clamped to 0 first, so y falls
            // below 0 only through a negative carry left by earlier calls.
            const float y = std::max(x, 0.0f) + link_origin_loading_carry;
            // Nothing loads; the deficit stays in the carry until later supply covers it.
            if (y < 0)
            {
                link_origin_loading_carry = y;
            }
            else
            {
                // One vehicle more than the supply allows, paid back by the carry later.
                n = static_cast<std::int32_t>(y) + 1;
                // The carry lands in [-1, 0). Example: y = 2.4 loads 3 and leaves -0.6. Next x =
                // 0.5 gives y = -0.1, so nothing loads.
                link_origin_loading_carry = y - float(n);
            }
        }
        // Capped at the waiting count, since _load_vehicles pops that many from the queue front.
        if (n > 0) _load_vehicles(std::min(n, link_origin_waiting_vehicles));
    }
    // The Lagrangian model loads at most one vehicle per call, once the link has room at the loading point.
    if (traffic_model == Types::LAGRANGIAN && !link_origin_vehicle_queue.empty() && _has_room_to_load())
        _load_vehicles(1);
    // Recorded after loading, so vehicles popped here are not seen as negative arrivals next call.
    origin_queue_size_seen = static_cast<std::int32_t>(link_origin_vehicle_queue.size());
}

// Pops count vehicles from the queue front; count must not exceed the queue's length. It updates
// the link counters and hands each vehicle on, then adds the totals to the scenario. Without a
// network or scenario, only the link's own counters change.
void Link_Implementation::_load_vehicles(std::int32_t count)
{
    std::int32_t passengers = 0;
    std::int32_t freight = 0;
    for (std::int32_t i = 0; i < count; ++i)
    {
        Vehicle* vehicle;
        {
            // Travellers of other threads append to the queue meanwhile.
            velmora::ScopedLock lock(origin_queue_lock);
            vehicle = link_origin_vehicle_queue.front();
            link_origin_vehicle_queue.pop_front();
        }
        if (traffic_model == Types::LAGRANGIAN)
        {
            // Interval index, truncated. Example: start 120 s with 60 s intervals gives 2; with 10
            // sub-steps and current_sub_step 3, load_step = 3 + 20 + 1 = 24.
            const auto interval = static_cast<std::int32_t>(
                (network != nullptr ? network->interval_start : 0.0f) /
                float(flow_settings.simulation_interval_length_in_second));
            vehicle->load_step = current_sub_step + interval * flow_settings.lagrangian_coordinates_sub_steps + 1;
        }
        if (vehicle->is_cacc()) num_cacc_vehicles += 1;
        if (is_passenger(*vehicle)) passengers += 1;
        if (is_freight(vehicle->movement_plan->mode)) freight += 1;
        link_origin_cumulative_departed_vehicles += 1;
        link_origin_departed_vehicles += 1;
        link_origin_waiting_vehicles -= 1;
        // With vehicle_taking_action the vehicle is only flagged and moves on its own later;
        // otherwise it is put on the origin link now.
        if (flow_settings.vehicle_taking_action) vehicle->action_state = 1;
        else vehicle->_move_to_origin_link();
    }
    auto* scenario = network != nullptr ? network->scenario : nullptr;
    if (scenario == nullptr) return;
    const int slot = velmora::__thread_id;
    // Each departure also raises the matching in-network count, for vehicles, passengers and
    // freight alike.
    scenario->network_cumulative_departed_vehicles.add(slot, count);
    scenario->network_in_network_vehicles.add(slot, count);
    scenario->network_cumulative_departed_pax.add(slot, passengers);
    scenario->network_in_network_pax.add(slot, passengers);
    scenario->network_cumulative_departed_freight.add(slot, freight);
    scenario->network_in_network_freight.add(slot, freight);
}

// Lagrangian loading test. Without midblock starts, vehicles load at the upstream end behind the
// newest vehicle. With them, they load at a point inside the link, which needs a jam spacing clear
// on both sides.
bool Link_Implementation::_has_room_to_load() const
{
    if (!flow_settings.traffic_midblock_start_end)
    {
        // The most recent vehicle must have moved beyond the minimum spacing from the upstream end.
        Vehicle* last = !entering_vehicle_buffer.empty() ? entering_vehicle_buffer.back()
                        : !running_vehicles.empty()      ? running_vehicles.back()
                                                         : nullptr;
        // An empty link always has room. The newest vehicle must be on a link (link_id -1 fails)
        // and past the minimum spacing.
        if (last == nullptr) return true;
        const auto state = last->_get_state();
        return state.link_id != -1 && state.position > flow_settings.minimum_spacing_origin_loading;
    }
    // A vehicle still waiting in the midblock buffer blocks any further loading.
    if (!midblock_entering_buffer.empty()) return false;
    // One jam spacing of room on both sides of the loading point, half-way along the plan's origin link.
    const double spacing =
        1.0 / (double(num_lanes) * flow_settings.traffic_scale_factor * jam_density) * 201168.0 / 125.0;
    // The queue must be non-empty, as the caller checks. The loading point is half the plan's
    // origin-link length, or 0 when the trajectory is empty or there is no origin link.
    const auto& plan = *link_origin_vehicle_queue.front()->movement_plan;
    const float x0 = !plan.trajectory.empty() && plan.origin_link != nullptr ? 0.5f * plan.origin_link->length : 0.0f;
    const Vehicle* downstream = nullptr;
    const Vehicle* upstream = nullptr;
    float x_down = 0;
    float x_up = 0;
    // Finds the nearest vehicle at or past x0 and the nearest one before it.
    for (Vehicle* vehicle : running_vehicles)
    {
        const float x = vehicle->_get_state().position;
        if (x >= x0 && (downstream == nullptr || x < x_down))
        {
            downstream = vehicle;
            x_down = x;
        }
        if (x < x0 && (upstream == nullptr || x > x_up))
        {
            upstream = vehicle;
            x_up = x;
        }
    }
    // Each neighbour that exists must be at least one spacing away. A vehicle exactly at x0 counts
    // as downstream with a gap of 0, so it blocks.
    return !(upstream != nullptr && x0 - x_up < spacing) && !(downstream != nullptr && x_down - x0 < spacing);
}

// In the Lagrangian model this is the front running vehicle. Otherwise it is whichever queue front
// has the earlier earliest_exit_time, with ties going to the turning queue, or null when both
// queues are empty.
Link_Data::Vehicle* Link_Implementation::_get_first_vehicle_not_in_any_pocket() const
{
    if (traffic_model == Types::LAGRANGIAN) return running_vehicles.empty() ? nullptr : running_vehicles.front();
    if (turning_vehicle_queue.empty() && through_vehicle_queue.empty()) return nullptr;
    if (turning_vehicle_queue.empty() ||
        (!through_vehicle_queue.empty() &&
         through_vehicle_queue.front()->earliest_exit_time < turning_vehicle_queue.front()->earliest_exit_time))
        return through_vehicle_queue.front();
    return turning_vehicle_queue.front();
}

bool Link_Implementation::_is_close_to_gridlock() const
{
    // Only a link with at most one vehicle of storage left can be close to gridlock.
    if (storage_capacity - float(link_num_vehicles_in_link) > 1) return false;
    const float clock = network != nullptr ? network->interval_start : 0.0f;
    float wait = 0;
    for (const auto* queue : {&turning_vehicle_queue, &through_vehicle_queue})
    {
        if (queue->empty()) continue;
        const auto& plan = *queue->front()->movement_plan;
        const auto* unit = plan.trajectory.at(static_cast<std::size_t>(plan.current_position));
        // Excess wait of each queue front: time since it entered its current trajectory unit,
        // minus free-flow travel time, rounded. Because wait starts at 0, negative values never
        // count. Example: clock 900, entry 700, free flow 60 gives 140.
        wait = std::max(wait, std::round(clock - unit->enter_time - free_flow_travel_time));
    }
    return wait > flow_settings.minimum_delay_seconds_for_enroute_switching;
}
} // namespace Implementations
} // namespace Link_Components
