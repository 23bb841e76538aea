/*
 * Carries a vehicle through its trip. _load puts it in its origin queue, _move_to_origin_link and
 * then _move_to_next_link move it link by link through _move_to_link, where the parking,
 * lane-balancing and switching checks run, and _unload takes it out at the destination.
 * _Assign_To_Person binds the vehicle to a person and a plan, and ends any home charging under
 * way. The Lagrangian state records share `lock` with the flow model that reads them. The
 * micromobility functions build a temporary bike plan to time and record a scooter trip, and place
 * a scooter for the placement model.
 */
#include "traveler_simulator/Vehicle_Implementation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Logger.h"
#include "core/Random_Engine.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Control.h"
#include "core/Simulation_Thread.h"
#include "traveler_simulator/Micromobility_Vehicle_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/intersections/Intersection_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/network/Micromobility_Placement.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "traffic_simulator/services/EV_Charging_Station_Implementation.h"
#include "traffic_simulator/services/Parking_Implementation.h"
#include "traveler_simulator/Demand_Implementation.h"
#include "traveler_simulator/EV_Powertrain_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_simulator/Movement_Plan_Path_Records.h"
#include "traveler_simulator/Person_Base.h"
#include "traveler_simulator/Vehicle_Callbacks.h"

namespace Vehicle_Components::Implementations
{
namespace
{
using Traffic_Simulator::flow_settings;
using API_Components::Implementations::Vehicle_Callbacks;
namespace Modes = Vehicle_Components::Types;

// The simulation time in seconds, used as the link entry time and for the end of a home charging
// session.
float now_seconds()
{
    return static_cast<float>(velmora::Current_Time_t().value());
}
} // namespace

void Vehicle_Implementation::_load(Types::Load_To_Entry_Queue)
{
    // Status 1 marks the vehicle as loaded into an origin queue.
    simulation_status = 1;
    Link* origin = movement_plan->origin_link;
    if (Modes::is_multimodal(movement_plan->mode))
    {
        const auto* unit = movement_plan->get_nth_unit(1);
        if (unit == nullptr || unit->link == nullptr)
            THROW_EXCEPTION("vehicle " << vehicle_id << " of a multimodal plan has no link after trajectory position "
                                       << movement_plan->current_position << " to load onto");
        // A multimodal plan loads onto the link of its next unit and throws if that unit has no
        // link.
        origin = unit->link;
    }
    {
        // Travellers of other threads append to the queue meanwhile.
        velmora::ScopedLock guard(origin->origin_queue_lock);
        // The link has already appended this vehicle, so the count includes it. The lock keeps
        // other threads from appending while the size is read.
        origin_queue_length = static_cast<std::int32_t>(origin->link_origin_vehicle_queue.size());
    }
    if (flow_settings.vehicle_taking_action) action_state = 2;
    if (flow_settings.use_traffic_api && Vehicle_Callbacks::load_callback != nullptr)
        Vehicle_Callbacks::load_callback(api_id);
}

void Vehicle_Implementation::_move_to_origin_link()
{
    Movement_Plan& plan = *movement_plan;
    has_artificial_trip = 0;
    Link* link = plan.origin_link;
    // A drive-from-transit plan starts on its next unit's link. Every other mode has its routed
    // flag cleared.
    if (Modes::is_drive_from_transit(plan.mode))
    {
        const auto* unit = plan.get_nth_unit(1);
        link = unit != nullptr ? unit->link : nullptr;
    }
    else
    {
        plan.routed = false;
    }
    if (link == nullptr) THROW_EXCEPTION("vehicle " << vehicle_id << " has no origin link to move to");

    // The vehicle is in the network with its first state before the link takes it: a trip that ends at once
    // leaves it out of the network.
    simulation_status = 2;
    curb_overtaken = false;
    curb_start_sub_step = -1;
    recorded_states.clear();
    // The initial energy is -1 when the vehicle has no powertrain, and the final energy stays -1
    // until unloading.
    plan.initial_energy_level = ev_powertrain != nullptr ? ev_powertrain->_battery_level : -1.0f;
    plan.final_energy_level = -1;
    const float start_length = plan.origin_link != nullptr ? plan.origin_link->length : link->length;
    // With midblock start on and a non-empty trajectory, the first position is half the origin
    // link's length; for example, 400 m gives 200 m.
    const float position =
        flow_settings.traffic_midblock_start_end && !plan.trajectory.empty() ? 0.5f * start_length : 0.0f;
    // The first state is recorded only on a Lagrangian link, and only when both trajectory
    // settings are on.
    const Types::Vehicle_State first{link->uuid, position, 0.0f, false, -1, load_step};
    if (write_trajectory && flow_settings.write_lc_traffic_trajectory &&
        link->traffic_model == Link_Components::Types::LAGRANGIAN)
        recorded_states.push_back(first);
    {
        velmora::ScopedLock guard(lock);
        // The previous record is invalidated so that _get_state(step) cannot return a record from
        // an earlier trip.
        previous_state.link_id = -1;
        current_state = first;
    }
    _move_to_link(link);
}

void Vehicle_Implementation::_move_to_next_link()
{
    const auto* unit = movement_plan->get_nth_unit(1);
    if (unit == nullptr || unit->link == nullptr)
        THROW_EXCEPTION("invalid next link in move_to_next_link of vehicle implementation");
    _move_to_link(unit->link);
}

void Vehicle_Implementation::_move_to_link(Link* link)
{
    Movement_Plan& plan = *movement_plan;
    current_link_length = link->length;
    float delay = 0;
    // Before the first link, current_position is -1 and no delay is measured. Otherwise the delay
    // on the link being left is read before the position advances.
    if (plan.current_position != -1 && link->network != nullptr)
        delay = plan._get_current_link_experienced_delay(*link->network);
    link_entry_hook(this, link);

    if (plan.trajectory.empty())
    {
        // Dumped first: the recorder may free the plan when the trip ends.
        velmora::Velmora_Logging_Interface::warnStream() << "WARNING, empty trajectory for vehicle " << vehicle_id;
        plan._Display_Movement();
        _unload();
        // The link accepts the vehicle only if the unload left a plan attached.
        if (movement_plan != nullptr) link->_accept_vehicle_from_network(this);
        return;
    }

    if (plan.current_position != -1)
        plan.trajectory.at(static_cast<std::size_t>(plan.current_position))->experienced_delay = delay;
    plan.current_position += 1;
    plan.trajectory.at(static_cast<std::size_t>(plan.current_position))->enter_time = now_seconds();

    if (flow_settings.use_tnc_system && plan.mode == Modes::TAXI && is_tnc_vehicle && tnc_enroute_switch)
    {
        _tnc_enroute_switching();
        tnc_enroute_switch = false;
    }

    bool parking_search = false;
    // Parking search applies only to an integrated single-occupancy trip. A vehicle searching for
    // parking skips en-route switching.
    if (flow_settings.simulate_parking && plan.mode == Modes::SOV && integrated) parking_search = _check_need_to_park();

    const auto* next = plan.get_nth_unit(1);
    if (next != nullptr && next->link != nullptr && !next->link->restricted_lane_twins.empty())
    {
        // No en-route switching on this link; the last two units do not balance either.
        if (plan.current_position < static_cast<std::int64_t>(plan.trajectory.size()) - 2)
            _balance_parallel_lanes(next->link);
    }
    else if (flow_settings.enroute_switching_enabled && !Modes::is_multimodal(plan.mode) && !parking_search)
    {
        _check_enroute_switching(link);
    }

    if (Modes::is_drive_to_transit(plan.mode) || Modes::is_drive_from_transit(plan.mode))
        if (person != nullptr && person->mover != nullptr) person->mover->_person_trajectory_update();

    // The link accepts the vehicle last, after every check has had the chance to change the plan.
    link->_accept_vehicle_from_network(this);
}

void Vehicle_Implementation::_unload()
{
    // A second unloading changes nothing: the trip has ended and its plan may be gone.
    if (simulation_status == 3)
    {
        velmora::Velmora_Logging_Interface::warnStream() << "Unload called twice?";
        return;
    }
    if (notify_unload && Vehicle_Callbacks::unload_callback != nullptr) Vehicle_Callbacks::unload_callback(api_id);
    // Energy use on the last link is counted before the plan's final energy level is recorded.
    if (ev_powertrain != nullptr)
    {
        ev_powertrain->calculate_energy_use_on_current_link();
        if (movement_plan != nullptr) movement_plan->final_energy_level = ev_powertrain->_battery_level;
    }
    // A traveller's car parks at the facility the person's mover confirms; its trip goes on on foot. A facility
    // that holds no reservation of the car and no space left refuses it.
    if (movement_plan != nullptr && integrated && movement_plan->mode == Modes::SOV && flow_settings.simulate_parking &&
        person != nullptr && person->mover != nullptr && person->mover->_check_if_parked_at_destination())
    {
        // A missing facility, or one that refuses the car, throws an exception.
        auto* facility = person->mover->parking_facility;
        if (facility == nullptr || !facility->_Park_Reserved_Vehicle(this))
            THROW_EXCEPTION("Parking lot we tried to park in wasn't able to park our vehicle.");
    }
    else if (movement_plan != nullptr)
    {
        // The plan is bound back to this vehicle before its arrival is handled.
        movement_plan->vehicle = this;
        movement_plan->_arrive_to_destination(write_trajectory);
    }
    if (unload_hook) unload_hook(this);
    // Status 4 (unloaded from an origin queue at the end of the run) is kept; any other status
    // becomes 3.
    if (simulation_status != 4) simulation_status = 3;
}

bool Vehicle_Implementation::_Assign_To_Person(Person* new_person, Movement_Plan* plan)
{
    velmora::ScopedLock guard(lock);
    // Rebinding to the same person succeeds, and so does binding a vehicle with no person. Only a
    // vehicle held by a different person refuses.
    if (person != nullptr && person != new_person) return false;
    person = new_person;
    new_person->vehicle = this;
    movement_plan = plan;
    plan->vehicle = this;
    // The vehicle takes the person's router.
    router = new_person->router;
    if (ev_powertrain != nullptr && ev_powertrain->_has_residential_charging && ev_powertrain->_charging_at_home &&
        ev_powertrain->_home_charging_record != nullptr)
        _end_home_charging();
    return true;
}

EV_Charging_Station_Components::Implementations::Charging_Vehicle* Vehicle_Implementation::_charging_view()
{
    // Copies the powertrain and records into the base-class fields that a charging station reads.
    _powertrain = ev_powertrain;
    _vehicle_record = vehicle_record;
    _person_record = person != nullptr ? person->person_record : nullptr;
    return this;
}

void Vehicle_Implementation::_end_home_charging()
{
    auto& battery = *ev_powertrain;
    auto& record = *battery._home_charging_record;
    // Strategy 1 writes no record and only clears the home-charging state.
    if (flow_settings.EV_home_charging_strategy != 1)
    {
        const float now = now_seconds();
        const float start = record.time_start;
        const float rate = record.input_power;
        const float start_energy = record.energy_in;
        const float capacity = battery._battery_capacity;
        // Energy grows by rate × elapsed seconds / 3600 and is capped at capacity. For example, a
        // start at 1000 s, now at 4600, a rate of 7, an energy_in of 50 and a capacity of 55 give
        // 57, which is capped at 55. time_out is then (55 − 50) / 7 × 3600 + 1000 ≈ 3571.4.
        const float reached = (now - start) * rate / 3600.0f + start_energy;
        const float final_energy = std::min(capacity, reached);
        record.energy_out = final_energy;
        record.time_out = reached > capacity ? (capacity - start_energy) / rate * 3600.0f + start : now;
        battery._battery_level = final_energy;
        battery._state_of_charge = final_energy / capacity * 100.0f;
        record.battery_out = battery._state_of_charge;
        if (auto* sink = EV_Charging_Station_Components::Implementations::EV_Charging_Station_Implementation::record_sink)
            sink->_Add_EV_Station_Charging_Record(record);
    }
    battery._charging_at_home = false;
    battery._home_charging_record.reset();
}

Types::Vehicle_State Vehicle_Implementation::_get_state()
{
    velmora::ScopedLock guard(lock);
    return current_state;
}

Types::Vehicle_State Vehicle_Implementation::_get_state(std::int32_t step)
{
    velmora::ScopedLock guard(lock);
    // Returns whichever valid record matches the step, checking current before previous. Otherwise
    // it returns an empty record with link_id -1.
    if (current_state.link_id != -1 && current_state.step == step) return current_state;
    if (previous_state.link_id != -1 && previous_state.step == step) return previous_state;
    return Types::Vehicle_State{};
}

void Vehicle_Implementation::_set_state(const Types::Vehicle_State& state)
{
    velmora::ScopedLock guard(lock);
    // The new state is recorded when trajectories are written, then the current state moves to
    // previous.
    if (write_trajectory && flow_settings.write_lc_traffic_trajectory) recorded_states.push_back(state);
    previous_state = current_state;
    current_state = state;
}

void Vehicle_Implementation::_clear_trajectory()
{
    // Swapping with an empty vector also releases the capacity.
    std::vector<Types::Vehicle_State>().swap(recorded_states);
}

void Vehicle_Implementation::_filter_lagrangian_trajectory()
{
    const double delta = flow_settings.speed_delta_logging;
    const std::size_t n = recorded_states.size();
    // Nothing is thinned with fewer than three records or with a delta of 0.
    if (n < 3 || delta == 0) return;
    std::size_t kept = 1;
    for (std::size_t i = 1; i < n; ++i)
    {
        const Types::Vehicle_State& state = recorded_states[i];
        const Types::Vehicle_State& last = recorded_states[kept - 1];
        // The first record is always kept, along with every change of link, every speed change
        // beyond delta from the last kept record, and the final record. For example, speeds 10,
        // 10.2, 10.4, 12 with delta 0.5 keep 10 and 12.
        if (state.link_id != last.link_id || std::fabs(double(state.speed) - double(last.speed)) > delta || i == n - 1)
            recorded_states[kept++] = state;
    }
    recorded_states.resize(kept);
}

// Builds a temporary bike plan from the scooter's location and link, with a destination taken from
// the rider's plan. It routes that plan through `route`, records the trip, releases the plan, and
// returns the routed travel time.
float Micromobility_Vehicle_Implementation::_schedule_trip(const Route_Function& route, float vot_sov,
                                                          const Trip_Record_Settings& settings)
{
    using namespace Vehicle_Components::Types;
    const float now = static_cast<float>(velmora::Current_Time_t().value());
    auto* plan = velmora::Allocate<Movement_Plan>();
    plan->mode = BIKE;
    plan->trip_type = static_cast<Demand_Components::Types::Trip_Types>(-1);
    plan->traveler_id = -1;
    plan->value_of_travel_time = vot_sov;
    plan->origin_location = current_location;
    plan->origin_link = current_link;
    movement_plan = plan;

    // With no rider or no rider plan, the mode is taken as single-occupancy, which is unsupported
    // and throws after the plan is released.
    Movement_Plan* ride = rider != nullptr ? rider->_rider_movement_plan() : nullptr;
    const Vehicle_Type_Keys rider_mode = ride != nullptr ? ride->mode : SOV;
    if (rider_mode == MICROM_NODOCK)
    {
        plan->destination_location = ride->destination_location;
        if (ride->destination_location != nullptr && !ride->destination_location->origin_links.empty())
            plan->destination_link = ride->destination_location->origin_links.front();
    }
    else if (rider_mode == MICROM_NODOCK_AND_TRANSIT)
    {
        // The destination is the link of the rider's reached unit. An index out of range leaves
        // the destination link unset.
        const std::int32_t reached = rider->_rider_unit_index();
        if (reached >= 0 && reached < static_cast<std::int32_t>(ride->trajectory.size()))
            plan->destination_link = ride->trajectory[reached]->link;
    }
    else
    {
        movement_plan = nullptr;
        Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
        velmora::Velmora_Logging_Interface::errorStream()
            << "Mode for which person is trying to use escooter is: " << static_cast<int>(rider_mode);
        THROW_EXCEPTION("Mode not supported in escooter model");
    }
    plan->departure_time = now;
    route(*plan, now);
    _create_trip_record(1, settings);
    const float travel_time = plan->routed_travel_time;
    // movement_plan is cleared before the plan is released, so the vehicle keeps no pointer to it.
    movement_plan = nullptr;
    Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
    return travel_time;
}

void Micromobility_Vehicle_Implementation::_create_trip_record(std::int32_t status, const Trip_Record_Settings& settings)
{
    // Each call replaces the previous trip record.
    trip_record = std::make_shared<velmora::io::MM_Trip>();
    trip_record->vehicle = vehicle_record;
    trip_record->status = status;
    trip_record->start = velmora::Current_Time_t().value();
    _extract_mm_trip_info_from_movement_plan(settings);
    if (rider != nullptr) trip_record->person = rider->_person_record;
}

void Micromobility_Vehicle_Implementation::_extract_mm_trip_info_from_movement_plan(
    const Trip_Record_Settings& settings)
{
    if (movement_plan == nullptr) return;
    const auto& demand = *settings.demand;
    // Nothing is extracted unless the demand is written to the database or the run is in
    // convergence mode.
    if (!demand.write_demand_to_database && !demand.convergence_mode) return;
    bool keep_path = write_trajectory;
    if (demand.convergence_mode)
    {
        float gap = demand.time_dependent_routing_use_msa ? 1.0f : movement_plan->_calculate_gap();
        if (demand.time_dependent_routing_weight_factor_affects_choice) gap *= demand.time_dependent_routing_weight_factor;
        // In convergence mode, the path is kept when a random draw is at least the gap, so a
        // larger gap keeps fewer paths.
        keep_path = GLOBALS::global_re.engine().get_rand() >= gap;
    }
    if (keep_path && settings.paths != nullptr)
        trip_record->path = velmora::h5::add_path_record(
            *settings.paths, static_cast<std::size_t>(velmora::__thread_id), *movement_plan);
    trip_record->travel_distance = movement_plan->route_length;
    trip_record->skim_travel_time = movement_plan->skim_travel_time;
    trip_record->routed_travel_time = movement_plan->estimated_travel_time;
    if (movement_plan->origin_location != nullptr) trip_record->origin = movement_plan->origin_location->uuid;
    if (movement_plan->destination_location != nullptr)
        trip_record->destination = movement_plan->destination_location->uuid;
}
} // namespace Vehicle_Components::Implementations

namespace Network_Components
{
// Places a scooter at its activity location's coordinates and zone, with -1 when the location has
// no zone. Without a location, it uses the link's zone and the coordinates of the link's upstream
// or downstream node. Both coordinates stay at the float maximum when the link has neither node.
void locate_escooter(Vehicle_Components::Implementations::Micromobility_Vehicle_Implementation& scooter)
{
    auto& position = scooter.position;
    if (const auto* location = scooter.current_location)
    {
        position = {location->x, location->y, location->zone ? location->zone->internal_id : -1};
        return;
    }
    const auto* link = scooter.current_link;
    position = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), link->zone_index};
    if (const auto* node = link->upstream_intersection ? link->upstream_intersection : link->downstream_intersection)
    {
        position.x = node->x;
        position.y = node->y;
    }
}
} // namespace Network_Components
