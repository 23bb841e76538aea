/*
 * Carries a person through the ride-hailing and e-scooter legs of a movement plan. For
 * ride-hailing, the scheduling step builds a request from the plan's ends and stores it in
 * tnc_request. It then has an operator chosen and assigned, and the wait, board, deboard and
 * arrival callbacks move the person through the ride; withdrawing unassigns the vehicle and
 * records the request. For e-scooters, scheduling reserves a nearby unreserved scooter under the
 * agency lock and removes it from the agency's spatial index, boarding hands routing to the
 * scooter's trip scheduler, and arrival puts the scooter back in the index where the leg ends.
 * Per-zone access and walk statistics go into per-thread slots indexed by the simulation thread
 * id.
 */
#pragma once
// The mover's ride-hailing and e-scooter legs.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Thread.h"
#include "traffic_simulator/network/Micromobility_Placement.h"
#include "traveler_simulator/Demand_Implementation.h"

namespace Person_Components::Implementations
{
namespace mover_services
{
// Straight-line miles from the upstream node of one link to the downstream node of another.
template <class Link>
float straight_line_miles(const Link* from, const Link* to)
{
    const auto* a = from->upstream_intersection;
    const auto* b = to->downstream_intersection;
    const double dx = double(a->x) - double(b->x);
    const double dy = double(a->y) - double(b->y);
    // The scale 125/201168 equals 1/1609.344; for example dx = 3000 and dy = 4000 give 5000, about
    // 3.107 miles.
    return static_cast<float>(std::sqrt(dx * dx + dy * dy) * 125.0 / 201168.0);
}

template <class Location>
std::int32_t zone_index(const Location* location)
{
    // -1 marks a null location or one without a zone, and choose_tnc_operator rejects a request
    // whose zone is negative.
    return location != nullptr && location->zone != nullptr ? location->zone->internal_id : -1;
}

// Seconds a ride-hailing leg is expected to take in the vehicle: from its start to the estimated arrival of
// its end unit, which is defined for the last unit of a trajectory as for any other.
template <class Plan>
float expected_in_vehicle_time(const Plan& plan, std::int32_t end_index, float start_time)
{
    // at() throws for an end index outside the trajectory; the result is negative if that unit's
    // estimate is earlier than start_time.
    return plan.trajectory.at(static_cast<std::size_t>(end_index))->estimated_arrival_time - start_time;
}

// Index of this thread's slot in the per-thread statistics vectors, so each thread adds only to
// its own slot; the additions in this file take no lock.
inline std::size_t thread() { return static_cast<std::size_t>(velmora::__thread_id); }

// The person's vehicle as the e-scooter the person rides; a person without one (no vehicle, or a car) is fatal.
template <class Scooter, class Vehicle>
Scooter* ridden_escooter(Vehicle* vehicle)
{
    // dynamic_cast yields null both for a null vehicle and for a vehicle of another dynamic type,
    // so both raise the error.
    auto* scooter = dynamic_cast<Scooter*>(vehicle);
    if (scooter == nullptr)
        RAISE_ERROR("libs/activity_simulator/Person_Mover_Methods", __LINE__, "Person->vehicle is not an e-scooter.");
    return scooter;
}

// Records the request and has the operator chooser pick one of the operators serving both its zones; false
// when none does (no chooser, an end outside the zones, or no operator there).
template <class MasterType, class Request>
bool choose_tnc_operator(Request& request)
{
    // The record is initialised before any check, so a request rejected here still has one.
    request._initialize_request_record();
    auto* chooser = MasterType::tnc_operators;
    if (chooser == nullptr || request._origin_zone < 0 || request._destination_zone < 0)
        return false;
    std::vector<typename std::remove_pointer_t<decltype(chooser)>::Operator*> candidates;
    // Candidates only tell whether any operator can serve both zones; _Choose_Operator makes its
    // own pick, and success is read back from request._operator.
    chooser->_check_for_corner_case_issues_in_zones(*MasterType::scenario, *MasterType::network, request,
                                                    TNC_Operator_Components::Types::person, candidates);
    if (candidates.empty())
        return false;
    chooser->_Choose_Operator(request, TNC_Operator_Components::Types::person);
    return request._operator != nullptr;
}
} // namespace mover_services

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_schedule_person_movements_using_TNC(Movement_Plan* plan)
{
    // Only one ride-hailing request may be held at a time; _withdraw_tnc_request is what clears
    // tnc_request.
    if (tnc_request != nullptr)
        RAISE_ERROR(mover_source_path, __LINE__, "Already have a TAXI request, why am I creating another one?");
    Activity_Location* origin = plan->origin_location;
    Activity_Location* destination = plan->destination_location;
    Link* origin_link = plan->origin_link;
    // The destination's first listed link is preferred; the plan's destination link is used when
    // there is no destination location or it lists no links.
    Link* destination_link = destination != nullptr && !destination->destination_links.empty()
                                 ? destination->destination_links.front()
                                 : plan->destination_link;
    // A taxi trip is requested at the plan's planning time; any other ride-hailing mode is
    // requested at fmlm_start_time.
    const bool taxi = plan->mode == Vehicle_Components::Types::TAXI;
    TNC_Request* request = _make_tnc_request(origin, origin_link, destination, destination_link,
                                             plan->routed_travel_time, plan->mode,
                                             taxi ? plan->planning_time : fmlm_start_time);
    _hand_over_tnc_request(request);
}

template <class MasterType>
typename Person_Mover_Implementation<MasterType>::TNC_Request*
Person_Mover_Implementation<MasterType>::_make_tnc_request(Activity_Location* origin, Link* origin_link,
                                                           Activity_Location* destination, Link* destination_link,
                                                           float estimated_travel_time, Mode mode, float request_time)
{
    auto* request = velmora::Allocate<TNC_Request>();
    request->_has_person = true;
    // The adjusted ends start equal to the requested ones.
    request->_origin_location = request->_adjusted_origin_location = origin;
    request->_origin_link = request->_adjusted_origin_link = origin_link;
    // With no location the zone comes from the link, so the link must then be non-null;
    // straight_line_miles below dereferences both links in every case.
    request->_origin_zone = origin != nullptr ? mover_services::zone_index(origin) : origin_link->zone_index;
    request->_destination_location = request->_adjusted_destination_location = destination;
    request->_destination_link = request->_adjusted_destination_link = destination_link;
    request->_destination_zone =
        destination != nullptr ? mover_services::zone_index(destination) : destination_link->zone_index;
    request->_estimated_travel_time = estimated_travel_time;
    request->_person = parent_person;
    request->_party_size = 1;
    request->_service_mode = mode;
    request->_straight_line_distance = mover_services::straight_line_miles(origin_link, destination_link);
    request->_request_time = request_time;
    return request;
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_hand_over_tnc_request(TNC_Request* request)
{
    // Stored before the operator is chosen, so the request is held here even when the error below
    // is raised.
    tnc_request = request;
    if (!mover_services::choose_tnc_operator<MasterType>(*request))
    {
        velmora::Velmora_Logging_Interface::errorStream()
            << "An operator should be chosen, or it won't get this into scheduling a TNC trip";
        RAISE_ERROR(mover_source_path, __LINE__, "TNC Operator Chooser error likely.");
    }
    request->_operator->_assign_TNC(request);
    // If the mover's pending event is due now or already past, it is moved to the end of the run
    // with sub-iteration -1.
    if (Mover_Time::now() >= next_event_time)
    {
        next_sub_iteration = -1;
        next_event_time = Mover_Time::end_of_run();
    }
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_person_boarded_tnc()
{
    using namespace Vehicle_Components::Types;
    Person* person = parent_person;
    Movement_Plan* plan = _Movement_Plan();
    is_moving = true;
    person->movement_state = 8;
    // A taxi trip departs at boarding; for ride-hailing feeding transit the plan advances one
    // unit, which must exist or at() throws, and that unit is entered and estimated to arrive now.
    if (plan->mode == TAXI)
        plan->departure_time = Mover_Time::now();
    else if (plan->mode == TNC_AND_RIDE)
    {
        plan->current_position += 1;
        auto* unit = plan->trajectory.at(static_cast<std::size_t>(plan->current_position));
        unit->enter_time = unit->estimated_arrival_time = Mover_Time::now();
    }
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_person_deboarded_tnc()
{
    Person* person = parent_person;
    if (person->vehicle == nullptr || !person->vehicle->is_tnc_vehicle)
        RAISE_ERROR(mover_source_path, __LINE__, "Person->vehicle is not a TNC.");
    // The static_cast relies on the is_tnc_vehicle check above.
    auto* vehicle = static_cast<typename MasterType::tnc_vehicle_type*>(person->vehicle);
    person->current_location = vehicle->current_location;
    TNC_Request* request = tnc_request;
    // Without a walk after drop-off the person arrives at once; otherwise arrival waits for the
    // load event scheduled below.
    if (!request->_walk_after_dropoff)
    {
        _person_arrived_after_tnc();
        return;
    }
    float walk = 0;
    // Equal drop-off and walk-target links mean no walk, so walk stays 0 and the event is
    // scheduled with no delay.
    if (request->_dropoff_link != request->_walk_target_link)
    {
        walk = _Get_Walking_Trajectory_and_TTime(request->_dropoff_link, request->_walk_target_link,
                                                 Types::WALK_EGRESS);
        person->movement_state = 2;
        // Walk statistics for all operators go to the first operator of the first list, indexed by
        // destination zone, which must be non-negative; choose_tnc_operator already required that.
        auto* first = MasterType::network->tnc_operators.at(0).at(0);
        const auto zone = static_cast<std::size_t>(request->_destination_zone);
        // Seconds are summed as minutes, so a 300-second walk adds 5.0.
        first->_walk_minute_sums.at(zone).at(mover_services::thread()) += walk / 60.0f;
        ++first->_walk_counts.at(zone).at(mover_services::thread());
    }
    request->_walk_time = walk;
    _Schedule_Load_Event(velmora::Future_Step(units::time::second_t(walk)), 99);
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_person_arrived_after_tnc()
{
    using namespace Vehicle_Components::Types;
    Person* person = parent_person;
    Movement_Plan* plan = _Movement_Plan();
    // Only a taxi trip is closed at its destination here; a ride-hailing-to-transit trip continues
    // through _fmlm_transfer_updates below.
    if (plan->mode == TAXI) plan->_arrive_to_destination(person->write_trajectory);
    person->current_location = plan->destination_location;
    if (auto* vehicle = person->vehicle; vehicle != nullptr)
    {
        vehicle->person = nullptr;
        // The vehicle's router is detached only when it is the person's own router.
        if (vehicle->router == person->router) vehicle->router = nullptr;
    }
    person->vehicle = nullptr;
    person->movement_state = 1;
    if (plan->mode == TNC_AND_RIDE) _fmlm_transfer_updates();
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_wait_for_tnc_pickup()
{
    auto* vehicle = parent_person->vehicle;
    // Has no effect until a ride-hailing vehicle is attached to the person.
    if (vehicle == nullptr || !vehicle->is_tnc_vehicle) return;
    static_cast<typename MasterType::tnc_vehicle_type*>(vehicle)->_traveler_at_pickup(tnc_request);
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_withdraw_tnc_request()
{
    Person* person = parent_person;
    TNC_Request* request = tnc_request;
    // The person's vehicle is one of the fleet of the operator that holds the request; without a request or
    // its operator there is no vehicle to unassign.
    using Fleet = std::remove_reference_t<decltype(request->_operator->_fleet)>;
    // When there is no request or operator, this empty static fleet is searched instead, so
    // nothing is found and the error below is raised without dereferencing null.
    static const Fleet no_fleet;
    const Fleet& fleet = request != nullptr && request->_operator != nullptr ? request->_operator->_fleet : no_fleet;
    const auto found = std::find_if(fleet.begin(), fleet.end(),
                                    [person](const auto* v) { return v != nullptr && v == person->vehicle; });
    if (person->vehicle == nullptr || found == fleet.end())
        RAISE_ERROR("libs/tnc_operator/TNC_Operator_Methods", __LINE__, "TRYING TO UNASSIGN FROM A NON-EXISTENT TNC");
    auto* vehicle = *found;
    // The vehicle drops the request before the person and vehicle links are cleared.
    vehicle->_withdraw_request(request);
    if (vehicle->person == person) vehicle->person = nullptr;
    person->vehicle = nullptr;
    tnc_request = nullptr;
    // The withdrawn request ends with its record, as a served one does.
    auto* owner = vehicle->tnc_operator;
    owner->_strategies.at(owner->dispatch_strategy)->_create_tnc_request_record(request);
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_schedule_person_movements_using_micromobility(Movement_Plan* plan)
{
    Person* person = parent_person;
    person->current_location = plan->origin_location;
    // Scooters are taken only from the first agency.
    auto* agency = MasterType::network->micromobility_agencies.at(0);
    Scooter* scooter = nullptr;
    {
        // The agency lock spans the nearest-neighbour query and the removal, so the chosen scooter
        // leaves the index before another person can query it.
        velmora::ScopedLock agency_guard(agency->lock);
        namespace bgi = boost::geometry::index;
        const typename std::remove_reference_t<decltype(*agency)>::Point point(plan->origin_location->x,
                                                                                plan->origin_location->y);
        if (agency->rtree)
            for (auto it = agency->rtree->qbegin(bgi::nearest(point, 5)); it != agency->rtree->qend(); ++it)
            {
                Scooter* candidate = agency->scooters.at(static_cast<std::size_t>(it->second));
                // Each candidate's reserved flag is checked and set under that scooter's own lock.
                velmora::ScopedLock guard(candidate->lock);
                if (candidate->reserved) continue;
                candidate->reserved = true;
                scooter = candidate;
                break;
            }
        if (scooter != nullptr)
        {
            agency->_remove_escooter_from_rtree(scooter);
            agency->_remove_from_current_structure(scooter, scooter->position.zone_index);
        }
    }
    // With no scooter the leg is not ridden; an artificial arrival is scheduled and the mover's
    // next event is set to artificial_arrival_time.
    if (scooter == nullptr)
    {
        is_moving = true;
        _Schedule_Artificial_Arrival_Event();
        next_sub_iteration = 0;
        next_event_time = artificial_arrival_time;
        return;
    }
    person->vehicle = scooter;
    plan->vehicle = scooter;
    scooter->rider = this;
    _person_record = person->person_record;
    {
        velmora::ScopedLock guard(scooter->lock);
        // The reservation is lifted once the scooter is the person's vehicle and is out of the
        // index.
        scooter->reserved = false;
    }
    // The origin location must have a zone here, since its internal_id is read without a check.
    const auto origin_zone = static_cast<std::size_t>(plan->origin_location->zone->internal_id);
    // A fixed 0.5 is added to the origin zone's access-time sum for every scooter taken.
    agency->access_time_sums.at(origin_zone).at(mover_services::thread()) += 0.5f;
    ++agency->access_counts.at(origin_zone).at(mover_services::thread());
    // The mover's next event is 30 seconds ahead, at sub-iteration 5000.
    next_event_time = static_cast<float>(velmora::Future_Time(units::time::second_t(30)).value());
    next_sub_iteration = 5000;
}

template <class MasterType>
float Person_Mover_Implementation<MasterType>::_person_boarded_escooter(Person* person)
{
    auto* scooter = mover_services::ridden_escooter<Scooter>(person->vehicle);
    person->movement_state = 11;
    // A scooter that already has a movement plan is on a trip and cannot be boarded.
    if (scooter->movement_plan != nullptr) RAISE_ERROR(mover_source_path, __LINE__, "Vehicle already moving?");
    scooter->rider = this;
    _person_record = person->person_record;
    auto* router = static_cast<typename MasterType::routing_type*>(person->router);
    // Borrows the person's router: its plan and departure time are swapped for the scooter's, the
    // route is computed, and the earlier values are put back.
    auto route = [router](typename Scooter::Movement_Plan& plan, float departure) {
        auto* held = router->movement_plan;
        const float held_departure = router->departure_time;
        router->movement_plan = &plan;
        router->departure_time = departure;
        router->_Compute_Route();
        router->movement_plan = held;
        router->departure_time = held_departure;
    };
    // With no demand object, the settings point at a default-constructed Demand_Settings and carry
    // no path writer.
    static const Demand_Components::Types::Demand_Settings no_recording;
    typename Scooter::Trip_Record_Settings settings;
    settings.demand = &no_recording;
    if (MasterType::demand != nullptr)
    {
        settings.demand = &MasterType::demand->settings();
        settings.paths = MasterType::demand->path_writer();
    }
    return scooter->_schedule_trip(route, Movement_Plan::routing_parameters().VOT_sov, settings);
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_person_arrived_after_escooter()
{
    using namespace Vehicle_Components::Types;
    Person* person = parent_person;
    person->movement_state = 1;
    auto* scooter = mover_services::ridden_escooter<Scooter>(person->vehicle);
    Movement_Plan* plan = _Movement_Plan();
    std::int32_t zone = -1;
    // A scooter-only trip leaves the scooter at the destination; a scooter-to-transit leg leaves
    // it on the link of unit fmlm_end_index with no location; any other mode keeps zone -1.
    if (plan->mode == MICROM_NODOCK)
    {
        scooter->current_link = plan->destination_link;
        scooter->current_location = plan->destination_location;
        zone = mover_services::zone_index(plan->destination_location);
    }
    else if (plan->mode == MICROM_NODOCK_AND_TRANSIT)
    {
        scooter->current_location = nullptr;
        scooter->current_link = plan->trajectory.at(static_cast<std::size_t>(fmlm_end_index))->link;
        zone = scooter->current_link->zone_index;
    }
    // The scooter is located, then reinserted into the index and zone structure, undoing the
    // removal made when it was taken.
    Network_Components::locate_escooter(*scooter);
    auto* agency = scooter->agency;
    agency->_insert_escooter_into_rtree(scooter);
    agency->_add_to_current_structure(scooter, zone);
    if (scooter->trip_record != nullptr)
    {
        // End time in seconds is the iteration count times milliseconds per iteration over 1000;
        // iteration 3600 at 1000 ms gives 3600 seconds.
        scooter->trip_record->end = static_cast<double>(velmora::World::Instance()->current_revision()._iteration) *
                                    velmora::miliseconds_per_iteration / 1000.0;
        agency->trip_records.at(mover_services::thread()).push_back(scooter->trip_record);
    }
    // Releasing rider, router and vehicle makes the scooter free for the next query.
    scooter->rider = nullptr;
    scooter->router = nullptr;
    person->vehicle = nullptr;
}
} // namespace Person_Components::Implementations
