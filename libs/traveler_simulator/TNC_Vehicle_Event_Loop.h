/*
 * Runs the ride-hailing vehicle's event loop and closes each leg it drives. Every scheduled step
 * enters move_TNC_in_network, which picks an action by the current sub-iteration, lets it store
 * the next revision in next_event_revision, and hands that revision back through the response.
 * Afterwards, finished plans are freed when an hour has passed. An arrival at the end of a route
 * loads sub-iteration 100, where tnc_unload_callback moves the vehicle to its destination and acts
 * on its status. Through _tnc_complete_trip it then either chooses the next stop or closes the
 * run, going idle and on to the end-of-trip decisions. A revision packs the iteration in its upper
 * 32 bits and the sub-iteration in its lower 32.
 */
#pragma once
// The ride-hailing vehicle's event handler, arrival, end of a run and release of used plans.
#include <cstdint>
#include <numeric>

#include "core/Logger.h"
#include "core/World.h"

namespace Vehicle_Components::Implementations
{
template <class MasterType>
velmora::Revision TNC_Vehicle_Implementation<MasterType>::no_event()
{
    // The none revision packs the run's iteration count with the largest sub-iteration. For
    // example, with 86400 iterations it is (86400 << 32) | 0xFFFFFFFF.
    const std::uint64_t end = velmora::World::Instance()->num_iterations();
    return velmora::Revision::from_value((end << 32) | 0xFFFFFFFFu);
}

template <class MasterType>
typename TNC_Vehicle_Implementation<MasterType>::Strategy*
TNC_Vehicle_Implementation<MasterType>::_strategy(std::size_t entry) const
{
    // at() turns an entry the operator does not hold into a range error rather than a read past
    // the list.
    return tnc_operator->_strategies.at(entry);
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::move_TNC_in_network(TNC_Vehicle_Implementation* self,
                                                                 velmora::Event_Response& response)
{
    using namespace Types;
    TNC_Vehicle_Implementation& v = *self;
    // The sub-iteration now being run selects the action. Each action stores the next revision,
    // and the response passes that revision back.
    const std::uint32_t sub_iteration = velmora::World::Instance()->current_revision()._sub_iteration;
    // The idle decisions run only for a vehicle still idle with no pickup waiting; dispatch adds pickups from
    // other threads under the stop-list lock.
    bool free_for_decision = false;
    {
        // The snapshot is taken once, under the lock. A pickup added by dispatch after this point
        // does not stop this step's idle decision.
        velmora::ScopedLock guard(v.stop_list_lock);
        free_for_decision = v.status == IDLE && v.pickup_list.empty();
    }
    switch (sub_iteration)
    {
    case 90:
        // Each stop action first requires its matching status, so a stale event cannot act on a
        // vehicle that has moved on.
        v._check_status(TO_PICKUP);
        v._tnc_traveler_pickup();
        response.set(v.next_event_revision);
        break;
    case 92:
        v._check_status(TO_DROPOFF);
        v._tnc_traveler_dropoff();
        response.set(v.next_event_revision);
        break;
    case 94:
        v._check_status(REPOSITIONING);
        // The next event is cleared before the vehicle enters its origin link. Unless that entry
        // schedules something, the response carries none, and the vehicle waits for its arrival to
        // load sub-iteration 100.
        v._set_no_next_event();
        v.movement_plan->origin_link->_accept_vehicle_from_origin(self);
        response.set(v.next_event_revision);
        break;
    case 95:
        v._check_status(IDLE);
        v._set_no_next_event();
        v._tnc_idle_stay();
        // Whatever the idle stay scheduled; none otherwise.
        response.set(v.next_event_revision);
        break;
    case 100:
        // The arrival was stored as the next event while it waited; what the arrival schedules replaces it.
        v._set_no_next_event();
        v.tnc_unload_callback();
        response.set(v.next_event_revision);
        break;
    case 101:
    case 104:
    case 106:
    case 107:
        // Each departure sub-iteration demands its own status. For example, 106 passes only for
        // TO_CLEANING (7).
        v._check_status(sub_iteration == 101   ? TO_CHARGING
                        : sub_iteration == 104 ? TO_SERVICE
                        : sub_iteration == 106 ? TO_CLEANING
                                               : TO_PARKING);
        v._tnc_goes_to_xxx();
        response.set(v.next_event_revision);
        break;
    case 102:
    case 103:
    case 105:
    case 108:
        // A vehicle that took a pickup or left idle since the decision was scheduled drops the
        // decision by answering with the none revision.
        if (!free_for_decision)
        {
            response.set(no_event());
            break;
        }
        // 102 schedules a charging trip and tells it that it came from an event, 103 a service
        // trip, 105 a cleaning trip, and 108 the driver's repositioning.
        if (sub_iteration == 102)
            v._tnc_schedule_charging_trip(true);
        else if (sub_iteration == 103)
            v._tnc_schedule_service_trip();
        else if (sub_iteration == 105)
            v._tnc_schedule_clean_service_trip();
        else
            v._driver_reposition_decision();
        response.set(v.next_event_revision);
        break;
    default:
        break;
    }
    // This runs after every step, including unknown sub-iterations. It returns at once unless more
    // than 3600 s have passed since the last release.
    v._release_used_plans();
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_arrival_event()
{
    const auto iteration = static_cast<int>(velmora::World::Instance()->current_revision()._iteration);
    // The arrival is stored as the next event and loaded in the current iteration at sub-iteration
    // 100. Case 100 clears it again before the unload schedules what follows.
    next_event_revision = velmora::Revision(iteration, 100);
    this->Load_Event(&move_TNC_in_network, iteration, 100);
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::tnc_unload_callback()
{
    using namespace Types;
    // At the end of the day, only the planned trips are dumped and legs without a rider are
    // closed. Nothing else is done.
    if (_check_for_end_of_simulation(has_artificial_trip))
    {
        _dump_planned_trips_at_end();
        // A leg without a rider to serve (to a withdrawn pickup, repositioning, to a station or to parking)
        // ends where the day ends it, and its run with it.
        if ((status == CANCELLED || (status >= REPOSITIONING && status <= TO_PARKING)) && movement_plan != nullptr)
        {
            // status - 1 turns a leg status into its action: REPOSITIONING 4 becomes REPOSITION 3,
            // TO_CHARGING 5 becomes CHARGING 4, and so on up to TO_PARKING 8, which becomes
            // PARKING 7. A cancelled leg was heading to a pickup, so it becomes PICKUP.
            _extract_tnc_trip_info_from_movement_plan(status == CANCELLED ? PICKUP : static_cast<Action>(status - 1));
            _tnc_complete_trip();
        }
        return;
    }
    // The vehicle is unloaded at the route's end, so its current link becomes the plan's
    // destination link.
    if (movement_plan != nullptr && movement_plan->destination_link != nullptr &&
        movement_plan->destination_link != current_link)
        current_link = movement_plan->destination_link;
    if (destination_location != nullptr)
    {
        // On a zone change, the vehicle is removed from the operator's structure while
        // current_location is still the old location. It is inserted again after the location is
        // updated.
        if (current_location != nullptr && destination_location->zone != current_location->zone)
        {
            tnc_operator->_remove_tnc_from_current_structure(this);
            current_location = destination_location;
            tnc_operator->_insert_tnc_into_current_structure(this);
        }
        else
            current_location = destination_location;
    }

    switch (status)
    {
    case IDLE:
        RAISE_ERROR("libs/tnc_operator/TNC_Vehicle_Methods", __LINE__, "Idle unload");
    case TO_PICKUP:
        _start_and_wait_to_pickup_on_unload();
        return;
    case TO_DROPOFF:
    {
        // Drop-off dwell: sub-iteration 92 runs after the front request's added drop-off time.
        // When the end-of-day handling takes the event over, nothing is loaded here.
        at_stop = true;
        dropoff_reached = false;
        _set_next_event(_front_request()->_added_time_for_dropoff, 92);
        if (!_short_circuit_at_eod()) _load_next_event();
        return;
    }
    case CANCELLED:
        // The traveller gave up while the vehicle drove to the pickup: the leg ends here.
        _extract_tnc_trip_info_from_movement_plan(PICKUP);
        _go_on_after_cancellation();
        return;
    case REPOSITIONING:
        _extract_tnc_trip_info_from_movement_plan(REPOSITION);
        // accumulate with an int 0 sums the on-board party sizes. A repositioning leg must carry
        // nobody.
        if (std::accumulate(onboard_party_sizes.begin(), onboard_party_sizes.end(), 0) != 0)
            RAISE_ERROR("libs/tnc_operator/TNC_Vehicle_Methods", __LINE__,
                        "Why are people in the vehicle during repositioning");
        break;
    case TO_CHARGING:
    case TO_SERVICE:
    case TO_CLEANING:
    {
        const Action purpose = status == TO_CHARGING ? CHARGING : status == TO_SERVICE ? SERVICE : CLEANING;
        _extract_tnc_trip_info_from_movement_plan(purpose);
        _drop_plan();
        // negative is read before the level is reset to 0, so the station queue still learns that
        // the battery ran below zero.
        bool negative = false;
        if (ev_powertrain != nullptr)
        {
            negative = ev_powertrain->_battery_level < 0;
            if (status == TO_CHARGING ? ev_powertrain->_battery_level <= 0 : negative)
                ev_powertrain->_battery_level = 0;
        }
        if (status == TO_CHARGING)
        {
            // These counters feed the strategies. For example, maintenance_trips goes to
            // _service_due in the end-of-trip decisions.
            ++charging_trips;
            // The vehicle is prepared for the station before it joins the station's queue.
            _prepare_for_station(charging_station);
            charging_station->_add_to_charging_queue(this, -1.0f, negative,
                                                     EV_Charging_Station_Components::Types::TNC);
        }
        else
        {
            if (status == TO_SERVICE)
                ++maintenance_trips;
            else
                ++cleaning_trips;
            _prepare_for_station(service_station);
            service_station->_add_TNC_to_service_queue(this, -1.0f, negative, true, status == TO_CLEANING);
        }
        break;
    }
    case TO_PARKING:
        _extract_tnc_trip_info_from_movement_plan(PARKING);
        _drop_plan();
        ++parking_trips;
        parking_facility->_Park_Vehicle(this);
        break;
    default:
        RAISE_ERROR("libs/tnc_operator/TNC_Vehicle_Methods", __LINE__, "Something is wrong in callback");
    }
    // Every branch that breaks out of the switch closes its leg here. Pickups, drop-offs and
    // cancellations returned above with their own follow-up.
    _tnc_complete_trip();
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_tnc_goes_to_xxx()
{
    // A departure needs a routed plan, because the vehicle enters the plan's origin link next.
    if (movement_plan == nullptr || !movement_plan->routed)
        RAISE_ERROR("libs/tnc_operator/TNC_Vehicle_Methods", __LINE__, "Not sure what is wrong");
    // As with repositioning, the next event is cleared before entering the link, so the later
    // arrival decides what comes next.
    _set_no_next_event();
    movement_plan->origin_link->_accept_vehicle_from_origin(this);
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_tnc_complete_trip()
{
    // Dispatch adds stops from other threads: the lists are read under the stop-list lock.
    bool dropoffs = false;
    {
        velmora::ScopedLock guard(stop_list_lock);
        dropoffs = !dropoff_list.empty();
    }
    // With a pending drop-off, the leg just ended is that drop-off. The front request leaves the
    // occupants and the drop-off list.
    if (dropoffs)
    {
        Request* request = _front_request();
        _remove_from_occupant_list();
        _remove_from_pickup_dropoff_list(request, 'd', ' ');
    }
    bool stops_left = false;
    {
        // The lists are read again, because the removals above change them and dispatch may have
        // added stops meanwhile.
        velmora::ScopedLock guard(stop_list_lock);
        stops_left = !pickup_list.empty() || !dropoff_list.empty();
    }
    if (stops_left)
    {
        // The run goes on. The finished leg's plan is dropped (run_plans still holds it) and the
        // next stop is chosen.
        _drop_plan();
        _decide_pickup_or_dropoff_next();
        return;
    }
    ++completed_runs;
    // The run is closed. The trip id advances so the next run's records get a new one, and this
    // run's records go to the operator.
    ++trip_id_counter;
    tnc_operator->_tnc_vehicle_record(trip_records);
    // The run's plans wait in plans_to_release until the hourly release frees them. Then the
    // orders and records are emptied for the next run.
    plans_to_release.insert(plans_to_release.end(), run_plans.begin(), run_plans.end());
    run_plans.clear();
    pickup_and_dropoff_order.clear();
    temporary_order.clear();
    trip_records.clear();
    _tnc_idle_stay();
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_tnc_idle_stay()
{
    using namespace Types;
    const bool end = _check_for_end_of_simulation(has_artificial_trip);
    if (status == IDLE && !end)
    {
        velmora::Velmora_Logging_Interface::errorStream() << "Status should be idle (0), but is: " << status;
        RAISE_ERROR("libs/tnc_operator/TNC_Vehicle_Methods", __LINE__,
                    "Shouldn't come here in the current control flow.");
    }
    // A vehicle queued at a charger, service or cleaning station keeps its TO_* status until the
    // station calls _end_charging or _end_servicing. Every other status becomes IDLE.
    if (status != TO_CHARGING && status != TO_SERVICE && status != TO_CLEANING) status = IDLE;
    ride_sharing_available = true;
    // The operator keeps an idle structure only when one of its idle switches is on.
    if (tnc_operator->_zone_idle_switch || tnc_operator->_position_idle_switch)
        tnc_operator->_insert_tnc_into_idle_structure(this);
    _drop_plan();
    // No decisions are made when has_artificial_trip is 3, at the end of the day, or while the
    // vehicle waits at a station.
    if (has_artificial_trip == 3 || end || status != IDLE) return;
    _decisions_at_end_of_trip();
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_decisions_at_end_of_trip()
{
    using Operator_Type = Operator;
    // The first rule that holds wins: a fixed service hour, then a due service (which schedules a
    // cleaning trip), then charging now, then a later charging recheck, then the repositioning
    // strategy, and then a human driver's shift.
    Strategy* service = _strategy(Operator_Type::service_strategy);
    if (service->_fixed_service_hour && _service_hour_check())
    {
        _tnc_schedule_service_trip();
        return;
    }
    if (service->_service_due(1, completed_runs, maintenance_trips))
    {
        _tnc_schedule_clean_service_trip();
        return;
    }
    if (ev_powertrain != nullptr)
    {
        Strategy* charging = _strategy(Operator_Type::charging_strategy);
        const float level = ev_powertrain->_battery_level;
        if (charging->_charging_decision(level, false, true, false))
        {
            _tnc_schedule_charging_trip(false);
            return;
        }
        if (charging->_charging_decision(level, false, false, true))
        {
            // The recheck interval is in minutes. For example, 5 schedules sub-iteration 102 after
            // 300 s.
            _set_next_event(60.0f * charging->_recheck_interval, 102);
            if (!_short_circuit_at_eod()) _load_next_event();
            return;
        }
    }
    Strategy* repositioning = _strategy(Operator_Type::repositioning_strategy);
    // The strategy's repositioning applies only to a vehicle that is not in a parking facility.
    if (repositioning->_repositioning && parking_facility == nullptr)
    {
        repositioning->_reposition(this);
        return;
    }
    // A vehicle without a human driver that met no rule stays idle and has no event.
    if (!human_driver) return;

    float revenue = 0;
    for (const auto& [zone, earned] : revenue_by_zone)
        revenue += earned;
    // The hour of the day as a fraction: for example, 27000 s gives 7.5.
    const float hour = static_cast<float>(velmora::Current_Time_t().value()) / 3600.0f;
    // The scenario's ending time is divided by 3600, like the current time, so that all three
    // times are in hours.
    if (_driver_goes_off_shift(hour, driver_shift.shift_start + driver_shift.shift_length,
                               MasterType::scenario->ending_time_hh_mm / 3600.0f, revenue, driver_shift.target_income))
        status = Types::OFF_SHIFT;
    else
        _driver_reposition_decision();
}

// A shift that outlasts the simulation ends once the hour passes the overlap; one that ends before it ends
// after its end once a non-zero target is earned.
template <class MasterType>
bool TNC_Vehicle_Implementation<MasterType>::_driver_goes_off_shift(float hour, float end_of_shift,
                                                                   float end_of_simulation, float revenue,
                                                                   float target_income)
{
    // For example, a shift ending at 28 h in a simulation ending at 24 h ends once the hour passes
    // 4.
    if (end_of_shift > end_of_simulation) return hour > end_of_shift - end_of_simulation;
    // For example, with the shift's end at 16, the simulation's end at 24, the hour at 17, revenue
    // of 210 and a target of 200, the shift ends. A target of 0 never ends it here.
    if (hour > end_of_shift && end_of_shift < end_of_simulation)
        return revenue >= target_income && target_income != 0;
    return false;
}

template <class MasterType>
std::int32_t TNC_Vehicle_Implementation<MasterType>::_get_current_zone_id() const
{
    // The location's zone comes first. The link's zone index is used only when the vehicle has no
    // location.
    if (current_location != nullptr) return current_location->zone->internal_id;
    if (current_link != nullptr) return current_link->zone_index;
    RAISE_ERROR("libs/tnc_operator/TNC_Vehicle_Methods", __LINE__, "Should not come here");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_check_status(Status required) const
{
    if (status == required) return;
    // Both statuses are logged before the error, so the log shows which status met which
    // sub-iteration.
    velmora::Velmora_Logging_Interface::errorStream() << "Current TNC vehicle status: " << status;
    velmora::Velmora_Logging_Interface::errorStream() << "Correct TNC vehicle status: " << required;
    RAISE_ERROR("libs/tnc_operator/TNC_Vehicle_Methods", __LINE__, "Status do not match subiteration.");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_release_used_plans()
{
    const float now = static_cast<float>(velmora::Current_Time_t().value());
    // For example, with the last release at 7200, the time 10800 still returns and 10801 releases.
    if (now - last_release_time <= 3600.0f) return;
    // Every plan waiting here belongs to a completed run.
    for (Movement_Plan* plan : plans_to_release)
        if (plan != nullptr) Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
    plans_to_release.clear();
    // release_counter records how many completed runs have had their plans freed.
    release_counter = completed_runs;
    last_release_time = now;
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_load_next_event()
{
    // The handler is loaded at whatever revision is stored, the none revision included.
    this->privLoad_Event(reinterpret_cast<velmora::Conditional>(&move_TNC_in_network), next_event_revision,
                         TNC_Vehicle_Implementation::component_manager);
}

template <class MasterType>
bool TNC_Vehicle_Implementation<MasterType>::_has_no_next_event() const
{
    return next_event_revision == no_event();
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_set_no_next_event()
{
    next_event_revision = no_event();
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_set_next_event(float seconds, std::uint32_t sub_iteration)
{
    const std::uint32_t iteration = velmora::Future_Step(units::time::second_t(seconds));
    // For example, 30 s ahead at sub-iteration 92 packs (Future_Step(30 s) << 32) | 92.
    next_event_revision = velmora::Revision::from_value((std::uint64_t(iteration) << 32) | sub_iteration);
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_drop_plan()
{
    if (router != nullptr)
    {
        // A leg served before its route event ran (the end of the day takes it over) has no plan to route.
        using Router_Type = typename MasterType::routing_type;
        Router_Type* leg_router = _router();
        const std::uint64_t end = velmora::World::Instance()->num_iterations();
        // This is sub-iteration 3 of the run's final iteration count. A pending route event
        // earlier than that is pushed there, so a plan that was dropped before being routed is not
        // routed during the day.
        const auto routed = velmora::Revision::from_value((end << 32) | 3u);
        if (movement_plan != nullptr && !movement_plan->routed && leg_router->next_revision() < routed)
            leg_router->privReschedule(routed, Router_Type::component_manager);
        // The router lets go of the plan as well as the vehicle, so neither side refers to the
        // dropped plan.
        leg_router->movement_plan = nullptr;
    }
    movement_plan = nullptr;
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_withdraw_next_event()
{
    // When nothing is stored there is nothing to withdraw. Otherwise the handler is reloaded at
    // the none revision.
    if (_has_no_next_event()) return;
    _set_no_next_event();
    _load_next_event();
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_end_charging()
{
    // A station's call changes the status only for a vehicle in the matching state, so the vehicle
    // can be dispatched again.
    if (status == Types::TO_CHARGING) status = Types::IDLE;
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_end_servicing()
{
    if (status == Types::TO_SERVICE || status == Types::TO_CLEANING) status = Types::IDLE;
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_prepare_for_station(Station* station)
{
    // The vehicle takes its charging view before the station is recorded.
    _charging_view();
    _charging_station = station;
}
} // namespace Vehicle_Components::Implementations
