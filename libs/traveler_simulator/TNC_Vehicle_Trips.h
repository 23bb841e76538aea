/*
 * Builds the ride-hailing vehicle's legs and their records. A trip record is pushed first, then a
 * movement plan is made for it and its route event is loaded for the next second; on arrival the
 * plan's times, distance, tolls and optional path are copied into that same record, and the fare
 * is booked to the request, the vehicle and the origin zone. _create_tnc_trip_record must run
 * before _make_tnc_movement_plan and _extract_tnc_trip_info_from_movement_plan, since both write
 * trip_records.back(). At the end of the day pending events are served at once and the remaining
 * stops are served in a loop.
 */
#pragma once
// The ride-hailing vehicle's legs: plans, trip records, fares, and the end of the simulated day.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "core/Logger.h"
#include "core/Random_Engine.h"
#include "core/Simulation_Thread.h"
#include "core/World.h"
#include "traveler_simulator/Movement_Plan_Path_Records.h"

namespace Vehicle_Components::Implementations
{
namespace TNC_Vehicle_Times
{
// Events at or after this iteration fall into the end of the day: they are served at once, and plans made
// for them are not routed.
inline std::int64_t end_of_day_iteration()
{
    // For example, with 1000 iterations, every iteration from 997 on counts as the end of the day.
    return static_cast<std::int64_t>(velmora::World::Instance()->num_iterations()) - 3;
}

// The iteration one second from now: the iteration of a leg's route event.
inline std::int64_t next_second_iteration()
{
    return velmora::Time_To_Timestep(velmora::Current_Time_t() + units::time::second_t(1.0));
}

inline float now_seconds() { return static_cast<float>(velmora::Current_Time_t().value()); }
} // namespace TNC_Vehicle_Times

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_create_tnc_trip_record()
{
    // The -1 values mark fields not yet known: path stays -1 unless a path is written, and the
    // battery fields stay -1 for a vehicle without an electric powertrain.
    auto record = std::make_shared<Trip_Record>();
    record->TNC_trip_id = trip_id_counter;
    record->path = -1;
    record->path_multimodal_id = -1;
    record->mode = Vehicle_Components::Types::TAXI;
    record->type = Demand_Components::Types::TNC_VEHICLE;
    record->init_battery = -1;
    record->final_battery = -1;
    record->tnc_operator = tnc_operator->_name;
    record->vehicle = vehicle_record;
    trip_records.push_back(std::move(record));
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_create_tnc_movement_plan(Action purpose, Location* destination)
{
    // at(0) throws std::out_of_range when the location has no destination links.
    _make_tnc_movement_plan(purpose, destination, destination->destination_links.at(0));
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_create_tnc_movement_plan(Action purpose, Link* destination)
{
    _make_tnc_movement_plan(purpose, nullptr, destination);
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_make_tnc_movement_plan(Action purpose, Location* destination,
                                                                     Link* destination_link)
{
    using namespace TNC_Vehicle_Times;
    const float now = now_seconds();
    auto* plan = velmora::Allocate<Movement_Plan>();
    plan->set_mode(Vehicle_Components::Types::TAXI);
    plan->trip_type = Demand_Components::Types::TNC_VEHICLE;
    plan->routed = false;
    plan->vehicle = this;
    // The purpose is stored negated; init_status and final_status of the record use the same
    // negation, so the two match the plan.
    plan->purpose = -static_cast<std::int32_t>(purpose);
    plan->origin_location = current_location;
    plan->origin_link = current_link;
    if (current_location != nullptr)
    {
        const auto& origins = current_location->origin_links;
        const auto& arrivals = current_location->destination_links;
        const bool own = current_link != nullptr &&
                         (std::find(origins.begin(), origins.end(), current_link) != origins.end() ||
                          std::find(arrivals.begin(), arrivals.end(), current_link) != arrivals.end());
        // When the current link belongs to neither the location's origin nor destination links,
        // the leg starts from the location's first origin link; at(0) throws if there is none.
        if (!own) plan->origin_link = origins.at(0);
    }
    plan->destination_location = destination;
    plan->destination_link = destination_link;
    plan->departure_time = now;
    // The plan becomes the current plan of both the vehicle and its router, replacing any earlier
    // pointer without freeing it here.
    movement_plan = plan;
    _router()->movement_plan = plan;
    _router()->departure_time = now;

    // Needs a trip record already pushed; back() on an empty list is undefined.
    Trip_Record& record = *trip_records.back();
    record.init_status = -static_cast<std::int32_t>(purpose);
    if (ev_powertrain != nullptr) record.init_battery = ev_powertrain->_battery_level;
    // The plan is kept in run_plans even when no route event is loaded below.
    run_plans.push_back(plan);

    // The route event runs in the next second, unless that falls into the end of the day, where no leg
    // departs any more.
    const std::int64_t route_iteration = next_second_iteration();
    // At the end of the day the plan stays unrouted, with its departure time left at now and no
    // event loaded.
    if (route_iteration >= end_of_day_iteration()) return;
    // The departure moves one second ahead to match the iteration of the route event.
    _router()->departure_time = now + 1.0f;
    using Router_Type = typename MasterType::routing_type;
    // The last argument is 3 for a plan with a destination location and 4 for a link-only plan.
    _router()->Load_Event(&Router_Type::Compute_Route_Condition, static_cast<int>(route_iteration),
                       destination != nullptr ? 3 : 4);
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_extract_tnc_trip_info_from_movement_plan(Action purpose)
{
    const auto* scenario = MasterType::scenario;
    Trip_Record& record = *trip_records.back();
    // The path reset and the final battery level are written before the early return, so records
    // made without database writing or convergence mode carry only these.
    record.path = -1;
    if (ev_powertrain != nullptr) record.final_battery = ev_powertrain->_battery_level;
    Movement_Plan* plan = movement_plan;
    if (plan == nullptr || !(scenario->write_demand_to_database || scenario->convergence_mode)) return;

    bool write_path = false;
    if (scenario->convergence_mode)
    {
        float gap = scenario->time_dependent_routing_use_msa ? 1.0f : plan->_calculate_gap();
        if (scenario->time_dependent_routing_weight_factor_affects_choice)
            gap *= scenario->time_dependent_routing_weight_factor;
        // In convergence mode a smaller gap makes writing the path more likely, since it is
        // written whenever the gap does not exceed the random draw.
        write_path = gap <= GLOBALS::global_re.engine().get_rand();
    }
    else
        write_path = write_trajectory;
    if (write_path)
        record.path = velmora::h5::add_path_record(MasterType::scenario->path_writer,
                                                   static_cast<std::size_t>(velmora::__thread_id), *plan);

    // A leg taken over before it arrived (at the end of the day, or by the end of the simulation) ends now.
    if (has_artificial_trip == 3 || plan->arrival_time < plan->departure_time)
        plan->arrival_time = TNC_Vehicle_Times::now_seconds();
    // Only the whole part of the starting time is added to the simulated start and end times.
    const double start_of_day = std::floor(scenario->starting_time_hh_mm);
    record.start = plan->departure_time + start_of_day;
    record.end = plan->arrival_time + start_of_day;
    record.travel_distance = plan->route_length;
    record.skim_travel_time = plan->skim_travel_time;
    record.routed_travel_time = plan->estimated_travel_time;
    record.final_status = -static_cast<std::int32_t>(purpose);
    if (plan->origin_location != nullptr) record.origin = plan->origin_location->uuid;
    if (plan->destination_location != nullptr) record.destination = plan->destination_location->uuid;
    record.has_artificial_trip = has_artificial_trip;
    // Multimodal legs are recorded with no toll.
    record.toll = Vehicle_Components::Types::is_multimodal(plan->mode) ? 0.0f : plan->tolls_act;
    record.type = plan->trip_type;
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_store_revenue_earned()
{
    Request* request = _front_request();
    Strategy* fare_strategy = _strategy(Operator::fare_strategy);
    // The fare uses the ride's duration, from the pickup time to the last drop-off time, and the
    // request's distance.
    const float fare = fare_strategy->_get_fare(request, request->_service_type,
                                                last_dropoff_time - request->_pickup_time, request->_distance);
    trip_records.back()->fare = fare;
    request->_fare = fare;
    // Booked under the zone index, the numbering every ride-hailing lookup of zones uses.
    Zone* zone = MasterType::network->zones_by_index.at(static_cast<std::size_t>(request->_origin_zone));
    revenue_by_zone[zone->internal_id] += fare;
    // The whole hour of the simulation, e.g. 7300 s gives hour 2; at() throws when the hour runs
    // past the zone's hourly array.
    const auto hour = static_cast<std::size_t>(TNC_Vehicle_Times::now_seconds() / 3600.0f);
    // The lock is held only for the zone's hourly total, after the vehicle's own per-zone sum is
    // updated.
    velmora::ScopedLock guard(zone->revenue_lock);
    zone->hourly_tnc_revenue.at(hour) += fare;
}

template <class MasterType>
bool TNC_Vehicle_Implementation<MasterType>::_check_for_end_of_simulation(std::int32_t artificial_trip_code) const
{
    // True when the next second's iteration reaches the end of the day, or when the artificial
    // trip code is 3.
    return TNC_Vehicle_Times::next_second_iteration() >= TNC_Vehicle_Times::end_of_day_iteration() ||
           artificial_trip_code == 3;
}

template <class MasterType>
bool TNC_Vehicle_Implementation<MasterType>::_short_circuit_at_eod()
{
    // Before the end of the day the caller handles the event normally.
    if (static_cast<std::int64_t>(next_event_revision._iteration) < TNC_Vehicle_Times::end_of_day_iteration())
        return false;
    if (!pickup_and_dropoff_order.empty()) pickup_and_dropoff_order.front()->request->_walk_after_dropoff = false;
    // The pending sub-iteration is read before _set_no_next_event clears the event.
    const std::uint32_t pending = next_event_revision._sub_iteration;
    _set_no_next_event();
    // Only sub-iterations 90 and 92 serve a stop; any other pending event is just cleared.
    if (pending == 90)
    {
        velmora::Velmora_Logging_Interface::debugStream() << "Skipping pickup for veh " << vehicle_id;
        _finish_pickup();
    }
    else if (pending == 92)
    {
        velmora::Velmora_Logging_Interface::debugStream() << "Skipping dropoff for veh " << vehicle_id;
        _finish_dropoff();
    }
    // Serving the stop may have sent the vehicle on to its next stop: that leg's event stands.
    return true;
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_dump_planned_trips_at_end()
{
    // Each stop served decides the next one; the loop serves them all.
    dumping_at_end = true;
    // The loop ends only as serving a stop removes labels from the order.
    while (!pickup_and_dropoff_order.empty())
    {
        // The copied pointer keeps the label alive after serving the stop removes it from the
        // order.
        const Label_Ptr label = pickup_and_dropoff_order.front();
        // A plan is made only when no leg is in progress; at the end of the day it is never
        // routed.
        if (movement_plan == nullptr)
        {
            _create_tnc_trip_record();
            const Action purpose = Types::getTNCStateFromChar(label->type);
            if (label->location != nullptr)
                _create_tnc_movement_plan(purpose, label->location);
            else
                _create_tnc_movement_plan(purpose, label->link);
        }
        Location* previous = current_location;
        const bool moves_zone = label->location != nullptr && previous != nullptr &&
                                label->location->zone != previous->zone;
        // The vehicle leaves the operator's structure before its location changes and rejoins
        // after, so it is filed under the new zone.
        if (moves_zone) tnc_operator->_remove_tnc_from_current_structure(this);
        if (label->type == 'p')
            _finish_pickup();
        else if (label->type == 'd')
            _finish_dropoff();
        else
            RAISE_ERROR("libs/tnc_operator/TNC_Vehicle_Methods", __LINE__,
                        "Can only be pickup or dropoff when dumping vehicles at the end of the simulation, got: "
                            << label->type);
        // A link-only label leaves the current location unchanged.
        if (label->location != nullptr) current_location = label->location;
        if (moves_zone) tnc_operator->_insert_tnc_into_current_structure(this);
    }
    dumping_at_end = false;
}
} // namespace Vehicle_Components::Implementations
