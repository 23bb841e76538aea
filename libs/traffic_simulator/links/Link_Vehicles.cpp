// A link's vehicles as the turn movements hand them over: entry from an upstream movement, trip end, removal
// after congestion, the vehicle count, the class impact of a vehicle and the delays by entry interval.
#include <algorithm>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Thread.h"
#include "io/Demand-odb.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/links/Link_Sleep.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/intersections/Turn_Movement_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_simulator/Person_Base.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace Link_Components
{
namespace Implementations
{
using Traffic_Simulator::flow_settings;
namespace Modes = Vehicle_Components::Types;
namespace Turn_Types = Turn_Movement_Components::Types;

namespace
{
bool is_freight_mode(Modes::Vehicle_Type_Keys mode)
{
    return mode == Modes::TRUCK || std::find(Modes::freight_modes.begin(), Modes::freight_modes.end(), mode) !=
                                       Modes::freight_modes.end();
}

// Passenger if flagged as one, or integrated and driving by SOV or to or from transit.
bool is_passenger(const Link_Data::Vehicle* vehicle)
{
    if (vehicle->passenger) return true;
    if (!vehicle->integrated) return false;
    const auto mode = vehicle->movement_plan->mode;
    return mode == Modes::SOV || Modes::is_drive_to_transit(mode) || Modes::is_drive_from_transit(mode);
}

// The trip ends on the current link: it is the plan's last unit, or the next one is no road link.
bool trip_ends_here(const Movement_Plan_Components::Implementations::Movement_Plan_Implementation& plan)
{
    // The unit after the current one; null when the current unit is the last.
    const auto* next = plan.get_nth_unit(1);
    return next == nullptr || next->link == nullptr || !Types::is_drive_link(next->link->link_type);
}
} // namespace

// Entry from an upstream movement. The order of checks matters: a trip that ends here arrives at
// once, a vehicle in the artificial-trip state is logged and arrives, and a mesoscopic vehicle
// with no movement to its next link arrives. Every other vehicle is queued under the lock with its
// earliest exit time.
void Link_Implementation::_accept_vehicle_from_network(Vehicle* vehicle)
{
    Traffic_Simulator::wake_link(*this);
    auto& plan = *vehicle->movement_plan;
    const bool ends_here = trip_ends_here(plan);
    // A trip ending here still queues when it both starts and ends on this link, or when midblock
    // start and end are on.
    if (ends_here && plan.origin_link != plan.destination_link && !flow_settings.traffic_midblock_start_end)
    {
        _vehicle_arrived(vehicle);
        return;
    }
    if (vehicle->has_artificial_trip == 2)
    {
        using Log = velmora::Velmora_Logging_Interface;
        Log::infoStream() << "vehicle entering with status of congestion removed at link " << uuid
                          << " but the MP is so the trip would not have ended. ";
        Log::infoStream() << "  * Mode        " << plan.mode;
        Log::infoStream() << "  * Time        " << plan.departure_time;
        if (vehicle->vehicle_record) Log::infoStream() << "  * Vehicle ptr " << vehicle->vehicle_record->vehicle_id;
        if (vehicle->person != nullptr && vehicle->person->person_record)
            Log::infoStream() << "  * Traveler    " << vehicle->person->person_record->id;
        if (plan.origin_location != nullptr) Log::infoStream() << "  * origin      " << plan.origin_location->uuid;
        if (plan.destination_location != nullptr)
            Log::infoStream() << "  * destination " << plan.destination_location->uuid;
        _vehicle_arrived(vehicle);
        return;
    }

    // A mesoscopic vehicle queues for the movement to its next link; without one it would stay in no queue and be
    // lost to the link's counts, so its trip ends here.
    const Movement* turn = nullptr;
    // Lagrangian vehicles and ending trips need no turn movement.
    if (traffic_model != Types::LAGRANGIAN && !ends_here)
    {
        // Not null here, because ends_here is false only when a next unit with a road link exists.
        const Link_Implementation* next = plan.get_nth_unit(1)->link;
        for (const Movement* movement : outbound_turn_movements)
            if (movement->outbound_link == next && movement->inbound_link == this)
            {
                turn = movement;
                break;
            }
        if (turn == nullptr)
        {
            velmora::Velmora_Logging_Interface::warnStream()
                << "vehicle " << vehicle->vehicle_id << " on link " << uuid << " has no turn movement to its next link "
                << next->uuid << "; its trip ends here";
            _vehicle_arrived(vehicle);
            return;
        }
    }

    // Held to the end, guarding the buffers and queues against entries from other threads.
    velmora::ScopedLock lock(origin_queue_lock);
    // Both times are truncated to whole seconds, and so is the exit time. Example: start 14400.7
    // becomes 14400; with interval_start 60, free flow 12.5 and 3 extra seconds, 14475.5 becomes
    // 14475.
    const float start = static_cast<float>(static_cast<std::int32_t>(flow_settings.simulation_start_time));
    const float now = static_cast<float>(static_cast<std::int32_t>(start + network->interval_start));
    const auto exit_time = static_cast<std::int32_t>(now + free_flow_travel_time +
                                                     static_cast<float>(vehicle->pending_extra_seconds));
    if (traffic_model == Types::LAGRANGIAN)
    {
        // A vehicle still on its plan's first unit with midblock starts goes into the midblock
        // buffer, which _has_room_to_load checks.
        if (plan.current_position == 0 && flow_settings.traffic_midblock_start_end)
            midblock_entering_buffer.push_back(vehicle);
        else entering_vehicle_buffer.push_back(vehicle);
        entered_vehicles.push_back(vehicle);
    }
    else if (ends_here) through_vehicle_queue.push_back(vehicle);
    else
    {
        entered_vehicles.push_back(vehicle);
        // Only THROUGH_TURN goes to the through queue; every other movement type, U-turns
        // included, goes to the turning queue.
        if (turn->movement_type == Turn_Types::THROUGH_TURN) through_vehicle_queue.push_back(vehicle);
        else turning_vehicle_queue.push_back(vehicle);
    }
    vehicle->earliest_exit_time = exit_time;
}

void Link_Implementation::_vehicle_arrived(Vehicle* vehicle)
{
    // Destination counters, and a CACC count that undoes the increment made when the vehicle
    // loaded.
    link_destination_cumulative_arrived_vehicles += 1;
    link_destination_arrived_vehicles += 1;
    if (vehicle->is_cacc()) num_cacc_vehicles -= 1;

    const auto mode = vehicle->movement_plan->mode;
    if (auto* scenario = network != nullptr ? network->scenario : nullptr)
    {
        const int slot = velmora::__thread_id;
        scenario->network_cumulative_arrived_vehicles.add(slot, 1);
        // In-network vehicles drop unless only integrated vehicles are counted and this one is
        // not; the VHT count always drops.
        if (!flow_settings.count_integrated_in_network_vehicles_only || vehicle->integrated)
            scenario->network_in_network_vehicles.add(slot, -1);
        scenario->network_vht_vehicles.add(slot, -1);
        if (is_passenger(vehicle))
        {
            scenario->network_cumulative_arrived_pax.add(slot, 1);
            scenario->network_in_network_pax.add(slot, -1);
        }
        if (is_freight_mode(mode))
        {
            scenario->network_cumulative_arrived_freight.add(slot, 1);
            scenario->network_in_network_freight.add(slot, -1);
        }
    }
    // A drive-to-transit traveller continues on transit: the vehicle stays parked out of the network.
    if (Modes::is_drive_to_transit(mode)) vehicle->simulation_status = 3;
    else vehicle->_unload();
}

// Looks in the exit queue by default. When the turn to the next link is a left or right turn and
// the link has pockets for it, it looks in that pocket queue instead, and then falls back to the
// running vehicles. A vehicle found in neither is logged only in the Lagrangian model.
void Link_Implementation::_remove_delayed_vehicle(Vehicle* vehicle)
{
    Traffic_Simulator::wake_link(*this);
    const auto* next_unit = vehicle->movement_plan->get_nth_unit(1);
    velmora::Pointer_Queue<Vehicle*>* queue = &exit_queue;
    if (next_unit != nullptr && next_unit->link != nullptr)
    {
        // Keyed by this link's uuid and the next link's uuid.
        const auto found = turn_movement_map.find({uuid, next_unit->link->uuid});
        if (found != turn_movement_map.end())
        {
            // A U-turn is mapped to non_driving_side_turn, so it reaches a pocket queue only when
            // that type equals LEFT_TURN or RIGHT_TURN.
            const std::int32_t type = found->second->movement_type == Turn_Types::U_TURN
                                          ? Turn_Types::non_driving_side_turn
                                          : static_cast<std::int32_t>(found->second->movement_type);
            if (type == Turn_Types::LEFT_TURN && num_left_pocket_lanes > 0) queue = &left_pocket_queue;
            else if (type == Turn_Types::RIGHT_TURN && num_right_pocket_lanes > 0) queue = &right_pocket_queue;
        }
    }
    // Removes only the first match, and the running vehicles are searched only when the chosen
    // queue misses.
    if (queue->erase_first(vehicle) || running_vehicles.erase_first(vehicle)) return;
    if (traffic_model == Types::LAGRANGIAN)
        velmora::Velmora_Logging_Interface::noticeStream()
            << "could not find vehicle to be removed on congestion removal on link " << uuid << " for vehicle id "
            << vehicle->vehicle_id;
}

std::int32_t Link_Implementation::_get_number_of_vehicles_in_link() const
{
    if (traffic_model == Types::LAGRANGIAN)
        return static_cast<std::int32_t>(running_vehicles.size() + left_pocket_queue.size() + exit_queue.size() +
                                         right_pocket_queue.size());
    // The link's own two queues plus the vehicles held in each outbound movement's container. This
    // total must equal link_num_vehicles_in_link, or an error is raised.
    std::size_t count = turning_vehicle_queue.size() + through_vehicle_queue.size();
    for (const Movement* movement : outbound_turn_movements) count += movement->num_vehicles_on_container();
    const auto n = static_cast<std::int32_t>(count);
    if (n != link_num_vehicles_in_link)
        RAISE_ERROR("libs/traffic_simulator/Link_Methods", 1797,
                    "link counter different from the aggregated counter " << n << " " << link_num_vehicles_in_link);
    return n;
}

const Types::ClassSpecificImpact& Link_Implementation::_get_vehicle_impact(const Vehicle* vehicle) const
{
    // A single entry serves every vehicle.
    if (_multi_class_impacts.size() == 1) return _multi_class_impacts.front();
    // Within each group of three rows: highways, links into a signal, all others.
    const std::size_t place = link_type == Types::FREEWAY || link_type == Types::EXPRESSWAY ? 0
                              : downstream_is_signalized                                  ? 1
                                                                                          : 2;
    std::size_t row = 0;
    // Freight is checked before CACC. It takes rows 4-6, or rows 7-9 with class_impact; CACC takes
    // rows 1-3, and every other vehicle row 0. Example: class_impact freight into a signal gives
    // row 8. at() throws when the table is shorter.
    if (is_freight_mode(vehicle->movement_plan->mode)) row = (vehicle->vehicle_characteristics.class_impact ? 7 : 4) + place;
    else if (vehicle->is_cacc()) row = 1 + place;
    return _multi_class_impacts.at(row);
}

// Runs once per link. It turns each interval's summed entry delay into a mean over its entry
// count, then keeps each delay at least the previous interval's delay minus one interval width.
// Example: width 900, means 1200 then 100 give 1200 then 300.
void Link_Implementation::_calculate_moe_for_assignment_interval_by_entry()
{
    if (moe_by_entry_computed) return;
    moe_by_entry_computed = true;
    const auto width = static_cast<float>(flow_settings.assignment_interval_length());
    for (std::size_t a = 0; a < entry_delay_by_assignment_interval.size(); ++a)
    {
        // Intervals with no entries keep their sum undivided.
        if (a < entry_counts_by_assignment_interval.size() && entry_counts_by_assignment_interval[a] > 0)
            entry_delay_by_assignment_interval[a] /= static_cast<float>(entry_counts_by_assignment_interval[a]);
        // The previous entry is already final here, because the loop divides each interval before
        // comparing it with the next.
        if (a > 0)
            entry_delay_by_assignment_interval[a] =
                std::max(entry_delay_by_assignment_interval[a - 1] - width, entry_delay_by_assignment_interval[a]);
    }
}
} // namespace Implementations
} // namespace Link_Components
