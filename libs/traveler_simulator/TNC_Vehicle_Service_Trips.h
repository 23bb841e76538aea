/*
 * Sends a ride-hailing vehicle on empty trips to a charging, service or cleaning station or to a
 * repositioning target, and decides when and where a driver repositions. The three station methods
 * share schedule_station_trip, which checks the stop lists under the stop-list lock, leaves the
 * operator's idle structure, opens a trip record, sets the station and destination, builds the
 * movement plan and sets the departure event. Each station method passes its own constants and
 * station finder. Driver repositioning weighs the network's zones, draws one and hands a location
 * in it to _tnc_schedule_reposition_trip.
 */
#pragma once
// The ride-hailing vehicle's trips between runs: charging, service, cleaning and repositioning.
#include <cmath>
#include <numeric>
#include <random>

#include "traveler_simulator/EV_Powertrain_Implementation.h"

namespace Vehicle_Components::Implementations
{
namespace service_trips
{
// The kinds of station trip: their purpose, status, departure sub-iteration and the fatal message of a
// vehicle that still has stops.
struct Station_Trip
{
    // Action passed to _create_tnc_movement_plan when the trip is planned.
    Types::Type_Vehicle_TNC_Action purpose;
    // Status the vehicle takes when the trip is scheduled; TO_CHARGING also makes the station go
    // to charging_station rather than service_station.
    Types::TNC_Status status;
    // Sub-iteration handed to _set_next_event, two time units after scheduling.
    std::uint32_t departure;
    // Raised when the vehicle still has any pickup or drop-off listed.
    const char* busy_message;
};
inline constexpr Station_Trip charging{Types::CHARGING, Types::TO_CHARGING, 101,
                                       "Cannot have accepted or ongoing trips and also charge"};
// Service and cleaning differ only in these constants; both store their station in
// service_station.
inline constexpr Station_Trip service{Types::SERVICE, Types::TO_SERVICE, 104,
                                      "Cannot have accepted or ongoing trips and also service"};
inline constexpr Station_Trip cleaning{Types::CLEANING, Types::TO_CLEANING, 106,
                                       "Cannot have accepted or ongoing trips and also clean"};

// Current simulation time as a float, compared against hour windows of 3600 and against the
// repositioning interval.
inline float now_seconds()
{
    return static_cast<float>(velmora::Current_Time_t().value());
}

// Plans the trip to the station (found by `find` when none is given) and sets its departure; `load` says
// whether the departure is loaded here or answered by the calling event.
template <class Vehicle, class Find>
void schedule_station_trip(Vehicle& vehicle, const Station_Trip& trip, typename Vehicle::Station* station,
                           bool load, Find find)
{
    // The lists are only read under the lock; the error is raised after the lock is released.
    bool busy = false;
    {
        velmora::ScopedLock guard(vehicle.stop_list_lock);
        busy = !vehicle.pickup_list.empty() || !vehicle.dropoff_list.empty();
    }
    if (busy)
        RAISE_ERROR("libs/tnc_operator/TNC_Vehicle_Methods", __LINE__, trip.busy_message);

    auto* owner = vehicle.tnc_operator;
    // Only an operator that keeps idle vehicles has one to leave.
    if (owner->_zone_idle_switch || owner->_position_idle_switch)
        owner->_remove_tnc_from_idle_structure(&vehicle);
    // The record is opened before the plan is built, so request_time can be set on
    // trip_records.back() afterwards.
    vehicle._create_tnc_trip_record();
    // The finder runs only when no station was given; the charging finder raises an error rather
    // than return null.
    if (station == nullptr)
        station = find();
    if (trip.status == Types::TO_CHARGING)
        vehicle.charging_station = station;
    else
        vehicle.service_station = station;
    vehicle.status = trip.status;
    vehicle.destination_location = station->_location;
    // The destination link is the first link of the station's location.
    vehicle.destination_link = stop_list::first_link(station->_location);
    vehicle._create_tnc_movement_plan(trip.purpose, vehicle.destination_location);
    // Same -1 request time that _skipping_pickup_or_dropoff records when no request is at the
    // front.
    vehicle.trip_records.back()->request_time = -1;
    vehicle._set_next_event(2, trip.departure);
    // _short_circuit_at_eod is evaluated first, so it runs on every call; the event is loaded only
    // when load is true and it returns false.
    if (!vehicle._short_circuit_at_eod() && load)
        vehicle._load_next_event();
}
} // namespace service_trips

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_tnc_schedule_charging_trip(bool from_event, Station* station)
{
    // Under EV_consumption_only no charging trip is planned and the vehicle is left with no next
    // event.
    if (MasterType::scenario->EV_consumption_only)
    {
        _set_no_next_event();
        return;
    }
    // A call from the event passes load false, leaving the new departure to that event.
    service_trips::schedule_station_trip(
        *this, service_trips::charging, station, !from_event,
        [this]()
        {
            // The powertrain searches fleet charging stations from current_location; a vehicle
            // without a powertrain gets null and so reaches the error below.
            Station* nearest = ev_powertrain != nullptr
                                   ? ev_powertrain->template _find_nearest_charging_station_fleet<MasterType>(
                                         current_location)
                                   : nullptr;
            // Before the fatal error it logs the sizes of the all-stations and fleet R-trees and,
            // if present, the battery state.
            if (nearest == nullptr)
            {
                using Index = EV_Powertrain_Implementation::Station_Index;
                const auto& trees = MasterType::network->indexes->evcs_rtrees;
                using Log = velmora::Velmora_Logging_Interface;
                Log::errorStream() << "RTree for all EVCS size: " << trees[Index::ALL_STATIONS].size();
                Log::errorStream() << "RTree for all private/fleet EVCS size: "
                                   << trees[Index::TNC_STATIONS].size();
                if (ev_powertrain != nullptr)
                    Log::errorStream() << "TNC vehicle EV param; SOC= " << ev_powertrain->_state_of_charge
                                       << " max cap: " << ev_powertrain->_battery_capacity
                                       << " current level: " << ev_powertrain->_battery_level;
                RAISE_ERROR("libs/tnc_operator/TNC_Vehicle_Methods", __LINE__,
                            "No charging station found nearby? But Rtree spans entire network.");
            }
            return nearest;
        });
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_tnc_schedule_service_trip(Station* station)
{
    // Service and cleaning use the same operator finder, called with false; only their trip
    // constants differ.
    service_trips::schedule_station_trip(
        *this, service_trips::service, station, true,
        [this]() { return tnc_operator->_find_nearest_service_station(this, false); });
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_tnc_schedule_clean_service_trip(Station* station)
{
    service_trips::schedule_station_trip(
        *this, service_trips::cleaning, station, true,
        [this]() { return tnc_operator->_find_nearest_service_station(this, false); });
}

// A vehicle that is not idle and has no plan leaves its charger or its parking space first.
template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_tnc_schedule_reposition_trip(Location* target)
{
    // An idle vehicle plans straight away; a non-idle vehicle that is already driving a plan is
    // left unchanged.
    if (status != Types::IDLE)
    {
        if (movement_plan != nullptr)
            return;
        // A vehicle bound for a charger leaves its charging queue before it is sent elsewhere.
        if (status == Types::TO_CHARGING && charging_station != nullptr)
            charging_station->_remove_from_charging_queue(this);
        // A non-idle vehicle without a plan must have simulation_status 4 and a parking facility,
        // else the run stops.
        if (simulation_status != 4 || parking_facility == nullptr)
            RAISE_ERROR(
                "libs/tnc_operator/TNC_Vehicle_Methods", __LINE__,
                "Vehicle should not be moving before repositioning and have an assigned parking spot.");
        parking_facility->_Unpark_Vehicle(this, false);
        // Cleared so later steps such as the pickup scheduler do not unpark it again.
        parking_facility = nullptr;
    }
    _create_tnc_trip_record();
    destination_location = target;
    destination_link = stop_list::first_link(target);
    status = Types::REPOSITIONING;
    _create_tnc_movement_plan(Types::REPOSITION, target);
    trip_records.back()->request_time = -1;
    // Departure two units later at sub-iteration 94, loaded unless the end-of-day check cuts it
    // short.
    _set_next_event(2, 94);
    if (!_short_circuit_at_eod())
        _load_next_event();
}

// True within the vehicle's service hour when the service strategy says a service is due.
template <class MasterType> bool TNC_Vehicle_Implementation<MasterType>::_service_hour_check()
{
    // Only a strategy with a fixed service hour can make a service due here.
    Strategy* strategy = _strategy(Operator::service_strategy);
    if (!strategy->_fixed_service_hour)
        return false;
    const float now = service_trips::now_seconds();
    // Open window in seconds: with service_hour 7 the time must lie strictly between 25200 and
    // 28800 before _service_due is asked.
    return 3600.0f * service_hour < now && now < 3600.0f * (service_hour + 1) &&
           strategy->_service_due(0, completed_runs, maintenance_trips);
}

// Rule 1 weighs every zone by its attractiveness over its distance, rule 2 by the driver's above-average
// revenue there plus its weight above 1. Zones are numbered and weighed in the network's zone list order.
template <class MasterType> void TNC_Vehicle_Implementation<MasterType>::_driver_reposition_decision()
{
    const float now = service_trips::now_seconds();
    const float interval = driver_shift.reposition_interval;
    // Exits when the last reposition is at most one interval old or the relocation type is neither
    // 1 nor 2.
    if (now - last_repositioning_time <= interval || (driver_reloc_type != 1 && driver_reloc_type != 2))
    {
        // From the repositioning event it asks again one interval later; otherwise it waits for the
        // dispatcher.
        if (velmora::World::Instance()->current_revision()._sub_iteration == 108)
        {
            // The result of _short_circuit_at_eod is not used; the event is only set, not loaded.
            _set_next_event(interval, 108);
            _short_circuit_at_eod();
        }
        else
            _set_no_next_event();
        return;
    }

    const auto& zones = MasterType::network->zones_by_index;
    // at() throws if the current zone id is outside zones_by_index.
    const Zone* here = zones.at(static_cast<std::size_t>(_get_current_zone_id()));
    // Straight-line distance between zone coordinates divided by 1609.344; dx 3000 and dy 4000
    // give 5000 / 1609.344 ≈ 3.107. The vehicle's own zone gets 1, which keeps the divisions below
    // finite.
    auto distance = [here](const Zone* zone)
    {
        if (zone == here)
            return 1.0f;
        const double dx = double(zone->x) - double(here->x);
        const double dy = double(zone->y) - double(here->y);
        return static_cast<float>(std::sqrt(dx * dx + dy * dy) * 125.0 / 201168.0);
    };

    std::vector<double> weights;
    weights.reserve(zones.size());
    if (driver_reloc_type == 1)
        for (const Zone* zone : zones)
            weights.push_back(zone->tnc_reposition_attractiveness / distance(zone));
    else
    {
        // The average is taken over zones with non-zero revenue only, with the total raised to at
        // least 1.
        float total = 0;
        int earning = 0;
        for (const auto& [zone, revenue] : revenue_by_zone)
        {
            total += revenue;
            if (revenue != 0)
                ++earning;
        }
        // Revenues 10, 30 and 0 give total 40, earning 2 and average 20; a zone with 30 then adds
        // 30 / (20·d), and a zone with 10 adds nothing from revenue.
        const float average = std::max(total, 1.0f) / static_cast<float>(earning);
        for (const Zone* zone : zones)
        {
            const float revenue = revenue_by_zone[zone->internal_id];
            const float above_average = revenue > average ? revenue : 0.0f;
            // A zone weight counts only when it is above 1; weights of 1 or less add nothing.
            const float weight = zone->tnc_reposition_weight > 1 ? zone->tnc_reposition_weight : 0.0f;
            const float d = distance(zone);
            weights.push_back(above_average / (average * d) + weight / d);
        }
    }

    // A draw needs a positive, finite total weight; without one the first zone is taken.
    std::size_t index = 0;
    const double sum = std::accumulate(weights.begin(), weights.end(), 0.0);
    if (sum > 0 && std::isfinite(sum))
        index = static_cast<std::size_t>(
            std::discrete_distribution<int>(weights.begin(), weights.end())(random_engine));
    const Zone* zone = zones.at(index);
    // A location is drawn from the chosen zone's activity locations with the vehicle's random
    // engine.
    Location* target = Zone_Components::Implementations::getNextLocation(zone->activity_locations, nullptr,
                                                                         random_engine.get_rand());
    if (target == nullptr)
    {
        // With no location the repositioning time is not stamped, so the next call is not held
        // back by the interval.
        _set_no_next_event();
        return;
    }
    last_repositioning_time = now;
    _tnc_schedule_reposition_trip(target);
}

} // namespace Vehicle_Components::Implementations
