/*
 * Carries a ride-hailing vehicle through its stops: sending it to the front pickup or drop-off,
 * dwelling there, boarding and alighting travellers, and handling cancelled or withdrawn pickups.
 * Every step finds its stop through front_stop, which reads the order or drop-off list under the
 * stop-list lock. Most steps end by setting a next event at a sub-iteration and loading it unless
 * _short_circuit_at_eod stops it. The pickup and drop-off handlers branch on pickup_reached,
 * dropoff_reached and at_stop: a reached stop calls tnc_unload_callback, a vehicle at the stop
 * finishes it, and otherwise the vehicle enters its origin link to drive. Cancellations and
 * withdrawals both continue through _go_on_after_cancellation.
 */
#pragma once
// The ride-hailing vehicle's pickups and drop-offs: sending, dwelling, boarding and alighting.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <numeric>

#include "core/Logger.h"
#include "core/Simulation_Thread.h"
#include "traffic_simulator/network/Micromobility_Placement.h"
#include "traveler_simulator/Micromobility_Vehicle_Implementation.h"

namespace Vehicle_Components::Implementations
{
namespace serving
{
// Source path passed to every RAISE_ERROR in this file.
inline constexpr const char* source = "libs/tnc_operator/TNC_Vehicle_Methods";

inline float now_seconds() { return static_cast<float>(velmora::Current_Time_t().value()); }

// The front stop: the first label of the order, else the first pending drop-off. Its record is the label's own,
// else the pending record of the request's stop of that type. The caller holds the stop-list lock.
template <class Vehicle>
struct Front_Stop
{
    typename Vehicle::Request* request = nullptr;
    // 'p' or 'd' for a stop; stays ' ' when both the order and the drop-off list are empty.
    char type = ' ';
    typename Vehicle::Info* info = nullptr;
};

template <class Vehicle>
Front_Stop<Vehicle> front_stop_unlocked(Vehicle& vehicle)
{
    // With an empty order and empty drop-off list all fields keep their defaults, so callers must
    // check request and info.
    Front_Stop<Vehicle> front;
    if (!vehicle.pickup_and_dropoff_order.empty())
    {
        const auto& label = *vehicle.pickup_and_dropoff_order.front();
        front.request = label.request;
        front.type = label.type;
        front.info = label.info;
    }
    else if (!vehicle.dropoff_list.empty())
    {
        front.info = vehicle.dropoff_list.front();
        front.request = front.info->request;
        front.type = 'd';
    }
    // A label without its own record is matched by request in pickup_list for 'p' and in
    // dropoff_list otherwise; no match leaves info null.
    if (front.info == nullptr && front.request != nullptr)
    {
        auto& list = front.type == 'p' ? vehicle.pickup_list : vehicle.dropoff_list;
        auto found = stop_list::find_record(list, front.request);
        if (found != list.end()) front.info = *found;
    }
    return front;
}

template <class Vehicle>
Front_Stop<Vehicle> front_stop(Vehicle& vehicle)
{
    velmora::ScopedLock guard(vehicle.stop_list_lock);
    // For callers not holding the lock; _remove_from_occupant_list holds it and calls
    // front_stop_unlocked instead.
    return front_stop_unlocked(vehicle);
}

template <class Vehicle>
std::int32_t load(const Vehicle& vehicle)
{
    // Sum of the onboard party sizes; 0 with nobody aboard.
    return std::accumulate(vehicle.onboard_party_sizes.begin(), vehicle.onboard_party_sizes.end(), 0);
}

template <class Location>
std::int32_t location_id(const Location* location)
{
    // -1 marks a missing location in logs and trip records.
    return location != nullptr ? static_cast<std::int32_t>(location->uuid) : -1;
}

template <class Link>
std::int32_t link_id(const Link* link)
{
    return link != nullptr ? static_cast<std::int32_t>(link->dbid) : -1;
}

// 201168 / 125 is 1609.344 metres per mile, so 3218.688 metres gives 2.
inline float metres_to_miles(float metres) { return metres * 125.0f / 201168.0f; }
} // namespace serving

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_tnc_schedule_traveler_pickup()
{
    const auto front = serving::front_stop(*this);
    // Only valid when the front stop is a pickup with a record.
    if (front.type != 'p' || front.info == nullptr) RAISE_ERROR(serving::source, __LINE__, "Wrong call.");
    if (!_has_no_next_event())
    {
        const std::uint32_t pending = next_event_revision._sub_iteration;
        // A pending event at sub-iteration 102, 103, 106 or 108 is replaced by the pickup; any
        // other pending event leaves the vehicle as it is.
        if (pending != 102 && pending != 103 && pending != 106 && pending != 108) return;
    }
    if (status == Types::TO_CHARGING && charging_station != nullptr) charging_station->_remove_from_charging_queue(this);
    if (parking_facility != nullptr)
    {
        // It is unparked only when not driving, but the facility is cleared either way.
        if (movement_plan == nullptr) parking_facility->_Unpark_Vehicle(this, false);
        parking_facility = nullptr;
    }
    Location* target_location = front.info->origin_location;
    Link* target_link = front.info->origin_link;
    Request* request = front.request;

    // A vehicle already driving is turned in place: no new record or event, and tnc_enroute_switch
    // marks the plan for rerouting.
    if (movement_plan != nullptr)
    {
        if (movement_plan->current_position < 0) RAISE_ERROR(serving::source, __LINE__, "Something is wrong");
        status = Types::TO_PICKUP;
        // Already heading to the pickup link: only the status changes.
        if (target_link == movement_plan->destination_link) return;
        destination_location = movement_plan->destination_location = target_location;
        destination_link = movement_plan->destination_link = target_link;
        // Purpose is stored negated, matching the statuses written by _skipping_pickup_or_dropoff.
        movement_plan->purpose = -static_cast<std::int32_t>(Types::PICKUP);
        trip_records.back()->request_time = request->_reserve_time;
        tnc_enroute_switch = true;
        return;
    }

    _create_tnc_trip_record();
    trip_records.back()->request = request->_id;
    status = Types::TO_PICKUP;
    destination_location = target_location;
    destination_link = target_link;
    // Already on the pickup link: no plan is built and the stop is handled as reached.
    if (target_link == current_link)
    {
        _skipping_pickup_or_dropoff('p');
        return;
    }
    // Routes to the link when there is no location or the dispatch strategy asks for link routing.
    if (target_location == nullptr || _strategy(Operator::dispatch_strategy)->_route_to_links)
        _create_tnc_movement_plan(Types::PICKUP, target_link);
    else
        _create_tnc_movement_plan(Types::PICKUP, target_location);
    trip_records.back()->request_time = request->_reserve_time;
    _set_next_event(2, 90);
    if (!_short_circuit_at_eod()) _load_next_event();
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_tnc_schedule_traveler_dropoff()
{
    // Unlike pickups, a drop-off is not scheduled while any event is pending.
    if (!_has_no_next_event()) return;
    const auto front = serving::front_stop(*this);
    if (front.type != 'd' || front.info == nullptr) RAISE_ERROR(serving::source, __LINE__, "Wrong call.");
    Request* request = front.request;
    Location* target_location = front.info->origin_location;
    Link* target_link = front.info->origin_link;
    // Taxi drop-offs move to the operator's nearest stop and its first link when the nearest-stop
    // switch is on.
    if (request->_service_mode == Vehicle_Components::Types::TAXI && tnc_operator->_nearest_stop_switch &&
        target_location != nullptr)
    {
        target_location = tnc_operator->_find_nearest_stop(target_location);
        target_link = stop_list::first_link(target_location);
    }

    if (movement_plan != nullptr)
    {
        if (movement_plan->current_position < 0) RAISE_ERROR(serving::source, __LINE__, "Something is wrong");
        status = Types::TO_DROPOFF;
        if (target_link == movement_plan->destination_link) return;
        destination_location = movement_plan->destination_location = target_location;
        destination_link = movement_plan->destination_link = target_link;
        movement_plan->purpose = -static_cast<std::int32_t>(Types::DROPOFF);
        tnc_enroute_switch = true;
        return;
    }

    _create_tnc_trip_record();
    trip_records.back()->request = request->_id;
    destination_location = target_location;
    destination_link = target_link;
    status = Types::TO_DROPOFF;
    if (target_link == current_link)
    {
        _skipping_pickup_or_dropoff('d');
        return;
    }
    trip_records.back()->request_time = request->_reserve_time;
    // Here the event is set before the plan is built, while the pickup builds the plan first.
    _set_next_event(2, 92);
    if (target_location == nullptr || _strategy(Operator::dispatch_strategy)->_route_to_links)
        _create_tnc_movement_plan(Types::DROPOFF, target_link);
    else
        _create_tnc_movement_plan(Types::DROPOFF, target_location);
    if (!_short_circuit_at_eod()) _load_next_event();
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_skipping_pickup_or_dropoff(char type)
{
    const auto front = serving::front_stop(*this);
    Trip_Record& record = *trip_records.back();
    if (ev_powertrain != nullptr) record.init_battery = ev_powertrain->_battery_level;
    const Location* at = front.info != nullptr ? front.info->origin_location : nullptr;
    // A reached stop is recorded as a zero-length leg: origin equals destination and start equals
    // end.
    record.origin = record.destination = serving::location_id(at);
    const double start_of_day = std::floor(MasterType::scenario->starting_time_hh_mm);
    // Time is current time plus the floored scenario starting_time_hh_mm.
    record.start = record.end = serving::now_seconds() + start_of_day;
    // A null entry keeps a slot for this leg in run_plans; stitching and delivery distances skip
    // nulls.
    run_plans.push_back(nullptr);

    if (!_has_no_next_event())
    {
        // Only logs when a pickup or drop-off event is already pending; the event set below
        // follows either way.
        if (next_event_revision._sub_iteration == 90)
            std::cout << "Already doing pickup: Should come up only for common ODs across travelers" << std::endl;
        else if (next_event_revision._sub_iteration == 92)
            std::cout << "Already doing dropoff: Should come up only for common ODs across travelers" << std::endl;
    }
    record.request_time = front.request != nullptr ? front.request->_reserve_time : -1.0f;
    // Pickups set pickup_reached and an event one unit later at 90; drop-offs set dropoff_reached
    // and an event two units later at 92.
    if (Types::getTNCStateFromChar(type) == Types::PICKUP)
    {
        pickup_reached = true;
        record.init_status = record.final_status = -static_cast<std::int32_t>(Types::PICKUP);
        _set_next_event(1, 90);
    }
    else
    {
        dropoff_reached = true;
        record.init_status = record.final_status = -static_cast<std::int32_t>(Types::DROPOFF);
        _set_next_event(2, 92);
    }
    if (!_short_circuit_at_eod()) _load_next_event();
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_tnc_traveler_pickup()
{
    // A stop reached by skipping needs no driving; the unload callback takes over.
    if (pickup_reached)
    {
        _set_no_next_event();
        tnc_unload_callback();
        return;
    }
    // The dwell is over, so the pickup completes.
    if (at_stop)
    {
        _finish_pickup();
        return;
    }
    _set_no_next_event();
    if (movement_plan != nullptr && movement_plan->routed && !movement_plan->trajectory.empty())
    {
        movement_plan->origin_link->_accept_vehicle_from_origin(this);
        return;
    }
    const Movement_Plan* plan = movement_plan;
    velmora::Velmora_Logging_Interface::errorStream()
        << "Could not find a route from location uuid " << serving::location_id(plan ? plan->origin_location : nullptr)
        << " origin_link uuid " << serving::link_id(plan ? plan->origin_link : nullptr)
        << " destination location : " << serving::location_id(plan ? plan->destination_location : nullptr)
        << " destination link: " << serving::link_id(plan ? plan->destination_link : nullptr);
    // Without a route the pickup is logged, cancelled and removed, and the vehicle moves on.
    status = Types::CANCELLED;
    _remove_from_pickup_dropoff_list(serving::front_stop(*this).request, 'p', ' ');
    _go_on_after_cancellation();
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_go_on_after_cancellation()
{
    // The current plan is dropped before deciding what comes next.
    _drop_plan();
    bool stops_left = false;
    {
        velmora::ScopedLock guard(stop_list_lock);
        stops_left = !dropoff_list.empty() || !pickup_list.empty();
    }
    if (!stops_left)
    {
        // No stops left: the trip is completed.
        _tnc_complete_trip();
        return;
    }
    // The order is made again without the cancelled request; its front is the next stop.
    routing_recheck = true;
    _decide_pickup_or_dropoff_next();
}

template <class MasterType>
typename TNC_Vehicle_Implementation<MasterType>::Request* TNC_Vehicle_Implementation<MasterType>::_front_request()
{
    return serving::front_stop(*this).request;
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_traveler_at_pickup(Request* request)
{
    velmora::ScopedLock traveller(traveller_lock);
    // Ignored unless the vehicle dwells at a pickup for this very request; then it is woken one
    // unit later at sub-iteration 90.
    if (!at_stop || status != Types::TO_PICKUP || _front_request() != request) return;
    _set_next_event(1, 90);
    if (!_short_circuit_at_eod()) _load_next_event();
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_withdraw_request(Request* request)
{
    velmora::ScopedLock traveller(traveller_lock);
    // Another stop is being served: the request just leaves the stops and the order.
    if (status != Types::TO_PICKUP || _front_request() != request)
    {
        _remove_from_pickup_dropoff_list(request, 'p', ' ');
        return;
    }
    // Status is set before removal so the cancelled leg is visible to the steps below.
    status = Types::CANCELLED;
    _remove_from_pickup_dropoff_list(request, 'p', ' ');
    // On the road (or arriving in this step) the vehicle drives on; its arrival ends the leg.
    const bool driving = movement_plan != nullptr && !at_stop &&
                         (_has_no_next_event() || next_event_revision._sub_iteration == 100);
    if (driving) return;
    // Waiting to leave, or dwelling at the pickup: the leg ends here and now.
    _withdraw_next_event();
    at_stop = false;
    pickup_reached = false;
    if (movement_plan != nullptr) _extract_tnc_trip_info_from_movement_plan(Types::PICKUP);
    _go_on_after_cancellation();
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_tnc_traveler_dropoff()
{
    // Same three-way branch as the pickup handler.
    if (dropoff_reached)
    {
        _set_no_next_event();
        tnc_unload_callback();
        return;
    }
    if (at_stop)
    {
        _finish_dropoff();
        return;
    }
    Movement_Plan* plan = movement_plan;
    // A drop-off without a route is fatal, whereas a pickup without one is cancelled.
    if (plan == nullptr || !plan->routed || plan->trajectory.empty())
    {
        velmora::Velmora_Logging_Interface::errorStream()
            << "could not find a route from location uuid "
            << serving::location_id(plan ? plan->origin_location : nullptr) << " origin_link uuid "
            << serving::link_id(plan ? plan->origin_link : nullptr) << " destination location : "
            << serving::location_id(plan ? plan->destination_location : nullptr)
            << " destination link: " << serving::link_id(plan ? plan->destination_link : nullptr);
        RAISE_ERROR(serving::source, __LINE__, "Something is wrong");
    }
    const auto front = serving::front_stop(*this);
    // The record's estimated_leg_time is the plan's estimated arrival rounded.
    if (front.info != nullptr) front.info->estimated_leg_time = std::round(plan->estimated_arrival_time);
    _set_no_next_event();
    plan->origin_link->_accept_vehicle_from_origin(this);
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_start_and_wait_to_pickup_on_unload()
{
    // Marks the vehicle as dwelling, so the next pickup event finishes the pickup.
    at_stop = true;
    pickup_reached = false;
    Request* request = serving::front_stop(*this).request;
    // Waits for the traveller when movement_state is 2 and has_artificial_trip is not 3.
    if (request->_has_person && request->_person->movement_state == 2 && has_artificial_trip != 3)
    {
        // The traveller's mover wakes the vehicle once the traveller is at the pickup.
        _set_no_next_event();
        return;
    }
    if (request->_has_preparation)
        request->_added_time_for_pickup =
            std::max(30.0f, request->_prep_duration - (serving::now_seconds() - request->_request_time));
    _set_next_event(request->_added_time_for_pickup, 90);
    if (!_short_circuit_at_eod()) _load_next_event();
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_finish_pickup()
{
    at_stop = false;
    _set_no_next_event();
    const auto front = serving::front_stop(*this);
    Request* request = front.request;
    // Reset to 30 before the wait is computed, so prepared orders subtract only 30 from the wait.
    if (request->_has_preparation) request->_added_time_for_pickup = 30;

    const float now = serving::now_seconds();
    // Wait in minutes from reservation, less the added dwell: now 1000, reserve 400, added 30
    // gives 9.5.
    const float wait_minutes = (now - request->_reserve_time - request->_added_time_for_pickup) / 60.0f;
    _extract_tnc_trip_info_from_movement_plan(Types::PICKUP);
    const auto zone = static_cast<std::size_t>(_get_current_zone_id());
    const auto thread = static_cast<std::size_t>(velmora::__thread_id);
    // Pickup waits are summed per zone and thread, into the shared zone statistics when present
    // and always into the operator's own.
    if (MasterType::tnc_operators != nullptr && MasterType::tnc_operators->_zone_statistics != nullptr)
    {
        auto& statistics = *MasterType::tnc_operators->_zone_statistics;
        statistics._pickup_wait_sums.at(zone).at(thread) += wait_minutes;
        ++statistics._pickup_counts.at(zone).at(thread);
    }
    tnc_operator->_pickup_wait_sums.at(zone).at(thread) += wait_minutes;
    ++tnc_operator->_pickup_counts.at(zone).at(thread);

    request->_pickup_time = now;
    const std::int32_t before = serving::load(*this);
    // Boarding must not take the load beyond seats.
    if (static_cast<float>(before + request->_party_size) > seats)
        RAISE_ERROR(serving::source, __LINE__, "Number of people onboard exceeds capacity in TNC vehicle");
    {
        velmora::ScopedLock guard(stop_list_lock);
        onboard_requests.push_back(request);
        onboard_party_sizes.push_back(request->_party_size);
        // The front pending party size is consumed as this party boards.
        if (!pending_party_sizes.empty()) pending_party_sizes.pop_front();
        // The drop-off made from this record starts the traveller's path at the plans driven so far.
        if (front.info != nullptr) front.info->value = static_cast<std::int32_t>(run_plans.size());
    }
    ++tot_pickups;
    // Called with 'p' and 'd', unlike the cancellation calls, which pass ' '.
    _remove_from_pickup_dropoff_list(request, 'p', 'd');

    Trip_Record& record = *trip_records.back();
    if (request->_has_person) record.person = request->_person->person_record;
    // Passengers counts the load before this party boards.
    record.passengers = before;

    // The plan is dropped after its pickup leg was recorded above and before the next stop is
    // chosen.
    _drop_plan();
    if (request->_has_person)
    {
        // The traveller rides in this vehicle until the drop-off.
        request->_person->vehicle = this;
        request->_person->_Mover()->_person_boarded_tnc();
    }
    _decide_pickup_or_dropoff_next();
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_finish_dropoff()
{
    at_stop = false;
    _set_no_next_event();
    Request* request = serving::front_stop(*this).request;
    Trip_Record& record = *trip_records.back();
    // Passengers counts the load at arrival, before anyone leaves.
    record.passengers = serving::load(*this);
    if (request->_has_person) record.person = request->_person->person_record;
    _extract_tnc_trip_info_from_movement_plan(Types::DROPOFF);
    // Stitching needs the front stop to still be this request, since it reads the record's value.
    _stitch_movement_plans();

    const float now = serving::now_seconds();
    ++tot_dropoffs;
    last_dropoff_time = now;
    request->_dropoff_time = now;
    _store_revenue_earned();

    if (request->_has_person)
    {
        auto* mover = request->_person->_Mover();
        // The fare is added to the traveller's plan money.
        if (auto* plan = mover->_Movement_Plan(); plan != nullptr) plan->total_money += request->_fare;
        mover->_person_deboarded_tnc();
        mover->tnc_request = nullptr;
    }
    if (request->_carries_scooter && request->_scooter != nullptr)
    {
        auto* scooter = request->_scooter;
        Location* location = request->_adjusted_destination_location;
        scooter->current_location = location;
        scooter->current_link = request->_adjusted_destination_link;
        const std::int32_t zone = location != nullptr && location->zone != nullptr ? location->zone->internal_id : -1;
        Network_Components::locate_escooter(*scooter);
        scooter->agency->_insert_escooter_into_rtree(scooter);
        scooter->agency->_add_to_current_structure(scooter, zone);
    }
    _strategy(Operator::dispatch_strategy)->_create_tnc_request_record(request);
    // Completing the trip comes last, after every record is written.
    _tnc_complete_trip();
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_remove_from_occupant_list()
{
    velmora::ScopedLock guard(stop_list_lock);
    const auto front = serving::front_stop_unlocked(*this);
    const auto found = std::find(onboard_requests.begin(), onboard_requests.end(), front.request);
    // A front request not aboard leaves both lists unchanged.
    if (found == onboard_requests.end()) return;
    if (front.type != 'd')
        RAISE_ERROR(serving::source, __LINE__, "Strategy should not dropoff traveler before pickup");
    // onboard_requests and onboard_party_sizes are parallel and are erased at the same position.
    const auto position = found - onboard_requests.begin();
    onboard_requests.erase(found);
    onboard_party_sizes.erase(onboard_party_sizes.begin() + position);
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_tnc_enroute_switching()
{
    ++enroute_switches;
    // Static routing is forced only when a router exists and asks for it.
    const bool force_static = router != nullptr && _router()->force_static_routing;
    if (_reroute_to_destination(force_static) >= 0) return;
    const Movement_Plan& plan = *movement_plan;
    // On failure the error names the link at the plan's current position.
    const Link* origin = plan.trajectory.at(static_cast<std::size_t>(plan.current_position))->link;
    RAISE_ERROR(serving::source, __LINE__,
                "no path between origin link uuid " << serving::link_id(origin) << " and destination link uuid "
                                                    << serving::link_id(plan.destination_link));
}

// At a drop-off the run's legs since the pickup become the traveller's path; a delivery counts the distance of
// every leg of the run.
template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_stitch_movement_plans()
{
    const auto front = serving::front_stop(*this);
    Request* request = front.request;
    // Without a traveller, only prepared deliveries gain distance, summed over every non-empty run
    // plan in miles.
    if (!request->_has_person)
    {
        if (!request->_has_preparation) return;
        for (const Movement_Plan* plan : run_plans)
            if (plan != nullptr && !plan->trajectory.empty())
                request->_distance += serving::metres_to_miles(plan->route_length);
        return;
    }

    auto* mover = request->_person->_Mover();
    auto* traveller_plan = mover->_Movement_Plan();
    const bool taxi = request->_service_mode == Vehicle_Components::Types::TAXI;
    auto& units = traveller_plan->trajectory;
    const auto after = static_cast<std::int32_t>(traveller_plan->current_position + 1);
    if (!units.empty())
    {
        // A taxi clears the traveller's units after the current one; other modes clear them up to
        // fmlm_end_index inclusive.
        if (taxi)
        {
            if (after < static_cast<std::int32_t>(units.size()))
                traveller_plan->_clear_trajectory(after, static_cast<std::int32_t>(units.size()));
        }
        else
            traveller_plan->_clear_trajectory(after, mover->fmlm_end_index + 1);
    }

    const std::size_t first =
        front.info != nullptr && front.info->value >= 0 ? static_cast<std::size_t>(front.info->value) : 0;
    for (std::size_t i = first; i < run_plans.size(); ++i)
    {
        Movement_Plan* leg = run_plans[i];
        if (leg == nullptr) continue;
        if (!taxi) leg->_upgrade_trajectory_to_mm();
        if (leg->trajectory.empty()) continue;
        request->_distance += serving::metres_to_miles(leg->route_length);
        const bool last = i + 1 == run_plans.size();
        // Each leg but the last copies one unit fewer than it holds: legs of 5 and 4 units add 4 +
        // 4 = 8 units.
        const auto count = static_cast<std::int32_t>(leg->trajectory.size()) - (last ? 0 : 1);
        traveller_plan->_copy_trajectory(static_cast<std::int32_t>(traveller_plan->current_position + 1), count,
                                         leg->trajectory);
        traveller_plan->current_position += count;
    }
    // For non-taxi modes the end index follows the stitched path.
    if (!taxi) mover->fmlm_end_index = static_cast<std::int32_t>(traveller_plan->current_position);
    traveller_plan->routed = false;
    float length = 0;
    for (const auto* unit : units)
        if (unit->link != nullptr) length += unit->link->length;
    // Route length is summed again from the lengths of the units' links.
    traveller_plan->route_length = length;
    // An empty traveller path counts as a same-OD trip.
    if (units.empty()) ++num_same_OD_trips;
}

} // namespace Vehicle_Components::Implementations
