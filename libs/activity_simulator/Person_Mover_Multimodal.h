/*
 * Moves one person through a multimodal trip as a chain of conditional events on the person mover.
 * _Do_Multimodal_Movement either ends the trip at once with an artificial arrival, hands it to
 * micromobility or replanning, or loads move_persons_in_multimodal_network_conditional. That
 * dispatcher picks a handler from the current sub-iteration and returns whatever next_event_time
 * and next_sub_iteration the handler left, so every handler must set both before returning.
 * Handlers advance plan->current_position through the trajectory units, closing each finished
 * unit's experienced time, cost and status; transit boarding goes through a pattern's per-stop
 * waiting list, and drive links take the person's vehicle. Ride-hailing and e-scooter
 * first/last-mile segments are bracketed by fmlm_start_index and fmlm_end_index, which go back to
 * -1 when the segment ends or the trip is rerouted.
 */
#pragma once
// The mover on a multimodal trip: link by link, waiting at stops, riding transit, rerouting.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <iterator>
#include <vector>

#include "activity_simulator/Person_Mover_Services.h"
#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Thread.h"
#include "core/World.h"
#include "micromobility_operations/Micromobility_Agency_Implementation.h"
#include "repository/Spatial_Index.h"
#include "routing/Routable_Network_Implementation.h"
#include "routing/Routing_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "transit_agencies_operations/Transit_Agency_Implementation.h"
#include "transit_agencies_operations/Transit_Pattern_Implementation.h"
#include "transit_agencies_operations/Transit_Route_Implementation.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Implementation.h"
#include "transit_agencies_operations/Transit_Zone_Implementation.h"
#include "traveler_simulator/Demand_Implementation.h"
#include "traveler_simulator/Micromobility_Vehicle_Implementation.h"
#include "traveler_simulator/Trajectory_Unit_Implementation.h"

namespace Person_Components::Implementations
{
namespace multimodal_movement
{
using MM_Unit = Movement_Plan_Components::Implementations::Multimodal_Trajectory_Unit_Implementation;
using Unit = Movement_Plan_Components::Implementations::Trajectory_Unit_Implementation;
namespace link_types = Link_Components::Types;
namespace modes = Vehicle_Components::Types;

// Movement states of the person on the way.
enum : std::int32_t
{
    // Stored both in person->movement_state and in each unit's experienced_status; 0 is not a
    // member, and _Do_Multimodal_Movement treats 0 like ARRIVED when deciding whether a person may
    // start a trajectory.
    ARRIVED = 1,
    WALKING = 2,
    DRIVING = 3,
    WAITING = 4,
    SEATED = 5,
    STANDING = 6,
    REROUTED = 7,
    IN_RIDE_HAILING = 8,
    DRIVING_HOME = 9,
    BIKING = 10,
    ON_ESCOOTER = 11,
    DOCKED_MICROMOBILITY = 12
};

// Engine times as float seconds; future_time returns an absolute time, so next_event_time always
// holds absolute seconds rather than a delay.
inline float now_s() { return static_cast<float>(velmora::Current_Time_t().value()); }
inline float end_of_run() { return static_cast<float>(velmora::End_Time_t().value()); }
inline float future_time(float dt) { return static_cast<float>(velmora::Future_Time(units::time::second_t(dt)).value()); }
// Rounds to the nearest hundredth: 1.234 becomes 123.4, rounds to 123 and returns 1.23.
inline float to_cents(float dollars) { return std::round(dollars * 100.0f) / 100.0f; }

// The revision (sub-iteration, iteration of `time`); a sub-iteration of -1 is the engine's "none".
inline velmora::Revision revision_at(std::int32_t sub_iteration, float time)
{
    // The sub-iteration is cast to unsigned, so -1 becomes the largest unsigned value rather than
    // a negative number.
    velmora::Revision r;
    r._iteration = velmora::Time_To_Timestep(units::time::second_t(time));
    r._sub_iteration = static_cast<std::uint32_t>(sub_iteration);
    return r;
}

// Returns null both for a null unit and for a unit whose unit_kind is not the multimodal kind, so
// the static_cast only runs on units that declare themselves multimodal.
inline MM_Unit* multimodal(Unit* unit) { return unit != nullptr && unit->unit_kind == Movement_Plan_Components::Types::MULTIMODAL_UNIT ? static_cast<MM_Unit*>(unit) : nullptr; }

// The rail in-vehicle weight of a trip that departed at `departure`: the peak weights inside the peaks.
inline float rail_ivt_weight(const velmora::Routing_Model_Parameters& p, float departure)
{
    // Both windows have inclusive bounds in seconds: a departure of 30000 takes the am weight,
    // 60000 the pm weight, and 40000 or 70000 the base rail weight.
    if (departure >= 23400.0f && departure <= 34200.0f)
        return p._rail_ivtWeight_ampeak;
    if (departure >= 55800.0f && departure <= 66600.0f)
        return p._rail_ivtWeight_pmpeak;
    return p._rail_ivtWeight;
}
} // namespace multimodal_movement

// Entry point for a planned multimodal trip: it decides whether the trip is simulated link by
// link, and either schedules the stepping event, delegates, or ends the trip at once.
template <class MasterType>
void Person_Mover_Implementation<MasterType>::_Do_Multimodal_Movement()
{
    using namespace Vehicle_Components::Types;
    namespace mm = multimodal_movement;
    Movement_Plan* plan = _Movement_Plan();
    Person* person = parent_person;
    // Set before any early return, so even trips that end artificially count as moving.
    is_moving = true;
    // leave_home_mode is only recorded for persons with a planner and household whose trip starts
    // at the home location.
    if (person->planner != nullptr && person->household != nullptr &&
        plan->origin_location == person->household->Home_Location())
        leave_home_mode = plan->mode;

    const Mode mode = plan->mode;
    // Unsimulated trips skip movement, except park-and-ride and park-and-rail, which still need
    // their car and transit legs simulated.
    if (plan->trip_type == Demand_Components::Types::UNSIMULATED && mode != PARK_AND_RIDE && mode != PARK_AND_RAIL)
    {
        _Schedule_Artificial_Arrival_Event();
        return;
    }
    // Locations only count as the same place when the origin is non-null; equal origin and
    // destination links count on their own.
    const bool same_place = (plan->origin_location != nullptr && plan->origin_location == plan->destination_location) ||
                            plan->origin_link == plan->destination_link;
    // The return park modes in the RIDE_AND_UNPARK..RAIL_AND_REKISS range still move when origin
    // equals destination because the parked car must be reached; BIKE and WALK never move through
    // this network.
    if ((same_place && !(mode >= RIDE_AND_UNPARK && mode <= RAIL_AND_REKISS)) || mode == BIKE || mode == WALK)
    {
        _Schedule_Artificial_Arrival_Event();
        return;
    }
    if (mode == MICROM_NODOCK)
    {
        // With micromobility disabled in the scenario the trip ends artificially instead of
        // failing.
        if (MasterType::scenario->use_micromobility)
            _schedule_person_movements_using_micromobility(plan);
        else
            _Schedule_Artificial_Arrival_Event();
        return;
    }
    // Only an idle or arrived person starts a valid trajectory; current_location is set to the
    // destination before any link is travelled.
    if (plan->valid_trajectory && (person->movement_state == 0 || person->movement_state == mm::ARRIVED))
    {
        person->current_location = plan->destination_location;
        plan->_validate_multimodal_trajectory();
        _schedule_person_movements_in_multimodal_network();
        return;
    }
    // A failed mode can only be replanned by a planner, so without one the trip simply ends.
    if (is_fail(mode) && person->planner == nullptr)
    {
        _Schedule_Artificial_Arrival_Event();
        return;
    }
    // Each route-failure mode replans with its own set of five flags; the other listed failures
    // end artificially, and any mode not listed, including a non-fail mode that reached here,
    // raises.
    switch (mode)
    {
    case FAIL_ROUTE_ACTIVE: _Replan_Movement(true, true, true, true, true); break;
    case FAIL_ROUTE_WALK_AND_TRANSIT: _Replan_Movement(true, false, true, false, true); break;
    case FAIL_ROUTE_DRIVE_TO_TRANSIT: _Replan_Movement(true, true, false, true, true); break;
    case FAIL_ROUTE_TNC_AND_TRANSIT: _Replan_Movement(true, false, false, false, true); break;
    case FAIL_ROUTE_TNC: _Replan_Movement(false, true, true, false, true); break;
    case FAIL_MODE:
    case FAIL_UNPARK:
    case FAIL_MODE1:
    case FAIL_MODE2:
    case FAIL_MODE3:
    case FAIL_ROUTE_DRIVE_FROM_TRANSIT:
    case FAIL_ROUTE_SOV:
    case FAIL_ROUTE_MICROMOBILITY:
    case NO_MOVE: _Schedule_Artificial_Arrival_Event(); break;
    default: RAISE_ERROR(mover_source_path, __LINE__, "Unknown fail condition for Do_Multimodal_Movement!");
    }
}

// The single conditional loaded for every multimodal step; it runs the handler for the current
// sub-iteration and answers with the revision that handler chose.
template <class MasterType>
void Person_Mover_Implementation<MasterType>::move_persons_in_multimodal_network_conditional(Self* mover,
                                                                                          velmora::Event_Response& response)
{
    namespace mm = multimodal_movement;
    // 22 runs the beginning-of-link decision, 24 joins a stop's waiting list, 26 reroutes with
    // code 4, 28 schedules the next link, and 5000 and 5001 run the two halves of an e-scooter
    // ride.
    switch (velmora::World::Instance()->current_revision()._sub_iteration)
    {
    case 22: mover->_person_action_at_beginning_of_link(); break;
    case 24: mover->_person_waiting_at_beginning_of_link(); break;
    case 26: mover->_person_rerouting(4); break;
    case 28: mover->_move_multimodal_person_to_next_link(); break;
    case 5000:
        // _person_boarded_escooter returns the ride duration in seconds; the 5001 step fires that
        // long after now.
        mover->next_event_time = mm::future_time(mover->_person_boarded_escooter(mover->parent_person));
        mover->next_sub_iteration = 5001;
        break;
    case 5001:
        // _fmlm_transfer_updates reads fmlm_end_index, so the indices are only cleared after it
        // runs.
        mover->_person_arrived_after_escooter();
        mover->_fmlm_transfer_updates();
        mover->fmlm_end_index = -1;
        mover->fmlm_start_index = -1;
        mover->fmlm_start_time = 0;
        // After the scooter leg, stepping resumes at the beginning-of-link step one second later.
        mover->next_event_time = mm::future_time(1);
        mover->next_sub_iteration = 22;
        break;
    default:
        RAISE_ERROR(mover_source_path, __LINE__, "Should never reach here in transit multimodal person mover conditional!");
    }
    // A handler that parks the person sets -1 and the end of the run, so this answer holds the
    // person until another component reloads the event.
    response.set(mm::revision_at(mover->next_sub_iteration, mover->next_event_time));
}

// Starts link stepping: resets per-trip agency fare state and loads the dispatcher at
// sub-iteration 22 for the next unit's estimated arrival time.
template <class MasterType>
void Person_Mover_Implementation<MasterType>::_schedule_person_movements_in_multimodal_network()
{
    namespace mm = multimodal_movement;
    Movement_Plan* plan = _Movement_Plan();
    // n is the index of the unit after the current one; a current_position of -1 gives n = 0, the
    // first unit.
    const std::int64_t n = plan->current_position + 1;
    if (n > static_cast<std::int64_t>(plan->trajectory.size()))
        RAISE_ERROR(mover_source_path, __LINE__, "multimodal trajectory position is out of range");
    const std::size_t agencies = MasterType::network->transit_agencies.size();
    // One slot per transit agency; a boarding zone of -1 means nothing was boarded with that
    // agency, and _person_alighting_transit_vehicle then charges no zone fare.
    agency_counters.assign(agencies, 0);
    agency_times.assign(agencies, 0.0f);
    boarding_fare_zones.assign(agencies, -1);
    next_sub_iteration = 22;
    next_event_time = plan->trajectory.at(static_cast<std::size_t>(n))->estimated_arrival_time;
    this->privLoad_Event(reinterpret_cast<velmora::Conditional>(&Self::move_persons_in_multimodal_network_conditional),
                         mm::revision_at(22, next_event_time), Self::component_manager);
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_person_action_at_beginning_of_link()
{
    using namespace Vehicle_Components::Types;
    namespace mm = multimodal_movement;
    namespace lt = Link_Components::Types;
    // Runs when the person reaches the start of the next unit and chooses what happens there:
    // drive, first/last mile, arrival, walking on, staying aboard, transferring or rerouting.
    Movement_Plan* plan = _Movement_Plan();
    Person* person = parent_person;
    const Mode m = plan->mode;
    const float now = mm::now_s();
    Link* next = plan->_next_link();

    // A null next link is only legal when a first/last-mile segment finishes the trajectory; any
    // other mode raises after printing the movement.
    if (next == nullptr)
    {
        if (m != TNC_AND_RIDE && m != MICROM_NODOCK_AND_TRANSIT)
        {
            plan->_Display_Movement();
            RAISE_ERROR(mover_source_path, __LINE__, "Reached end of multi-modal trajectory without determining next action");
        }
        next_sub_iteration = -1;
        next_event_time = mm::end_of_run();
        const auto size = static_cast<std::int64_t>(plan->trajectory.size());
        // With 10 units, the end is accepted when fmlm_end_index is 9 or current_position is 9;
        // otherwise the trajectory did not really end in a first/last-mile segment.
        if (size != fmlm_end_index + 1 && size != plan->current_position + 1)
            RAISE_ERROR(mover_source_path, __LINE__, "next_link should only be null if end of trajectory is FMLM");
        plan->_arrive_to_mm_destination(person->write_trajectory, now);
        fmlm_end_index = -1;
        fmlm_start_index = -1;
        return;
    }

    // Drive links are not stepped here: a ride-hailing trip starts its ride, and any other trip
    // hands its vehicle to the link and parks the person's event at the end of the run.
    if (lt::is_drive_link(next->link_type))
    {
        if (m == TNC_AND_RIDE)
        {
            _start_first_last_mile_ride(next, now);
            return;
        }
        next_sub_iteration = -1;
        next_event_time = mm::end_of_run();
        person->movement_state = mm::DRIVING;
        if (person->vehicle == nullptr)
            RAISE_ERROR(mover_source_path, __LINE__,
                        "No vehicle is assigned for a multimodal with driving trip with mode: " << m);
        // The enter time is stamped on the next unit before the vehicle is handed over, because
        // current_position is not advanced on this path.
        plan->trajectory.at(static_cast<std::size_t>(plan->current_position + 1))->enter_time = now;
        next->_accept_vehicle_from_origin(person->vehicle);
        return;
    }

    // An e-scooter segment only starts when none is active; while fmlm_end_index is set, bikeway
    // units inside the segment do not start another.
    if (next->link_type == lt::BIKEWAY && m == MICROM_NODOCK_AND_TRANSIT && fmlm_end_index == -1)
    {
        _start_escooter_first_last_mile(now);
        return;
    }

    // From here on the current unit is the link just reached; the person's state is still the one
    // from the previous unit.
    ++plan->current_position;
    auto* unit = mm::multimodal(plan->trajectory.at(static_cast<std::size_t>(plan->current_position)));
    Link* link = unit->link;
    // The previous unit is closed before movement_state changes, so its standing penalty still
    // sees whether the person stood on that ride.
    _person_trajectory_update();
    const std::int32_t old_state = person->movement_state;
    const bool on_transit = old_state == mm::SEATED || old_state == mm::STANDING;

    // The destination matches by pointer or by dbid, so a link object of the opposite direction
    // with the same dbid also counts as arrival.
    if (link == plan->destination_link || link->dbid == plan->destination_link->dbid)
    {
        // On a return park trip, reaching the walk link to the parked car starts the drive from
        // the car instead of ending the trip.
        if (m >= RIDE_AND_UNPARK && m <= RAIL_AND_REKISS && parked_car_walk_link != nullptr &&
            link->dbid == parked_car_walk_link->dbid)
        {
            if (on_transit)
                _person_alighting_transit_vehicle(-1);
            _person_unparking();
            return;
        }
        next_sub_iteration = -1;
        next_event_time = mm::end_of_run();
        if (on_transit)
            _person_alighting_transit_vehicle(-1);
        person->movement_state = mm::ARRIVED;
        unit->experienced_status = mm::ARRIVED;
        _arrive_by_multimodal_trip(now);
        return;
    }

    // Reaching a walking or riding link: the state comes from the mode and from the unit's
    // sequence value, where -2 marks an e-scooter leg and -3 a docked micromobility leg.
    if (!lt::is_transit_link(link->link_type))
    {
        std::int32_t state = mm::WALKING;
        if (m == BIKE)
            state = mm::BIKING;
        else if (unit->sequence == -2)
            state = mm::ON_ESCOOTER;
        else if (unit->sequence == -3)
            state = mm::DOCKED_MICROMOBILITY;
        if (on_transit)
            _person_alighting_transit_vehicle(-1);
        // Schedules the next-link step at the current time, so the time spent on this link is
        // added by _move_multimodal_person_to_next_link.
        next_sub_iteration = 28;
        next_event_time = now;
        person->movement_state = state;
        unit->experienced_status = state;
        // Off a transit vehicle nothing else schedules the next step; otherwise the handler's answer does.
        if (on_transit)
            this->privLoad_Event(
                reinterpret_cast<velmora::Conditional>(&Self::move_persons_in_multimodal_network_conditional),
                mm::revision_at(28, now), Self::component_manager);
        return;
    }

    // The next transit unit is on the vehicle already being ridden: with an interruption pending
    // the person stays parked aboard, otherwise the person gets off and reroutes with code 6.
    if (on_transit && unit->transit_trip == person->transit_vehicle)
    {
        if (unit->transit_trip->interruption_pending)
        {
            next_sub_iteration = -1;
            next_event_time = mm::end_of_run();
            unit->experienced_status = old_state;
        }
        else
        {
            _person_alighting_transit_vehicle(-1);
            _person_rerouting(6);
        }
        return;
    }
    // A different trip at this link is a transfer: get off the old vehicle, then queue at this
    // stop.
    if (on_transit)
        _person_alighting_transit_vehicle(-1);
    _person_waiting_at_beginning_of_link();
}

// Finds the run of consecutive drive units after the current position and requests a ride-hailing
// trip over it; e.g. at position 3 with drive units 4, 5 and 6 and a walk unit 7, the segment is 4
// to 6.
template <class MasterType>
void Person_Mover_Implementation<MasterType>::_start_first_last_mile_ride(Link* first, float now)
{
    namespace mm = multimodal_movement;
    Movement_Plan* plan = _Movement_Plan();
    const auto units = static_cast<std::int32_t>(plan->trajectory.size());
    fmlm_start_index = static_cast<std::int32_t>(plan->current_position) + 1;
    fmlm_end_index = fmlm_start_index;
    while (fmlm_end_index + 1 < units &&
           Link_Components::Types::is_drive_link(plan->trajectory[static_cast<std::size_t>(fmlm_end_index + 1)]->link->link_type))
        ++fmlm_end_index;
    multimodal_movement::Unit* end_unit = plan->trajectory.at(static_cast<std::size_t>(fmlm_end_index));
    Link* last = end_unit->link;
    fmlm_start_time = now;
    // A link with no activity locations passes a null location to the request.
    const auto first_location = [](Link* link) {
        return link->activity_locations.empty() ? nullptr : link->activity_locations.front();
    };
    // The expected in-vehicle time covers the units up to fmlm_end_index, counted from now.
    TNC_Request* request = _make_tnc_request(
        first_location(first), first, first_location(last), last,
        mover_services::expected_in_vehicle_time(*plan, fmlm_end_index, now), Vehicle_Components::Types::TNC_AND_RIDE,
        fmlm_start_time);
    tnc_request = request;
    // With no operator, the request is freed and cleared from tnc_request before rerouting with
    // code 13, which leaves ride-hailing links out of the new destinations.
    if (!mover_services::choose_tnc_operator<MasterType>(*request))
    {
        tnc_request = nullptr;
        velmora::Free(request);
        _log_bad_fmlm_and_reroute(13);
        return;
    }
    // An unsimulated operator jumps the person to the last drive unit at its estimated arrival
    // time and resumes the beginning-of-link step there, so the ride takes exactly the planned
    // time.
    if (request->_operator->_unsimulated_fmlm)
    {
        plan->current_position = fmlm_end_index;
        end_unit->enter_time = end_unit->estimated_arrival_time;
        next_event_time = end_unit->estimated_arrival_time;
        next_sub_iteration = 22;
        parent_person->movement_state = mm::IN_RIDE_HAILING;
        return;
    }
    // For a simulated ride the person waits with no scheduled step; the assigned operator moves
    // the person on.
    next_sub_iteration = -1;
    next_event_time = mm::end_of_run();
    parent_person->movement_state = mm::WAITING;
    request->_operator->_assign_TNC(request);
}

// Reserves the nearest free scooter for the run of bikeway units after the current position; when
// none is free the trip reroutes or replans.
template <class MasterType>
void Person_Mover_Implementation<MasterType>::_start_escooter_first_last_mile(float now)
{
    namespace mm = multimodal_movement;
    namespace bgi = boost::geometry::index;
    Movement_Plan* plan = _Movement_Plan();
    Person* person = parent_person;
    if (person->movement_state == mm::SEATED || person->movement_state == mm::STANDING)
        _person_alighting_transit_vehicle(0);
    const auto units = static_cast<std::int32_t>(plan->trajectory.size());
    fmlm_start_index = static_cast<std::int32_t>(plan->current_position) + 1;
    Link* start = plan->trajectory.at(static_cast<std::size_t>(fmlm_start_index))->link;
    if (start->link_type != Link_Components::Types::BIKEWAY)
        RAISE_ERROR(mover_source_path, __LINE__, "Cannot start at a non-bike link for e-scooter FMLM");
    fmlm_end_index = fmlm_start_index;
    while (fmlm_end_index + 1 < units &&
           plan->trajectory[static_cast<std::size_t>(fmlm_end_index + 1)]->link->link_type == Link_Components::Types::BIKEWAY)
        ++fmlm_end_index;
    fmlm_start_time = now;

    using Agency = Micromobility_Agency_Components::Implementations::Micromobility_Agency_Implementation;
    typename Agency::Scooter* scooter = nullptr;
    auto& agencies = MasterType::network->micromobility_agencies;
    // Only the first micromobility agency is searched, and only when it has a spatial index.
    if (!agencies.empty() && agencies.front()->rtree != nullptr)
    {
        Agency& agency = *agencies.front();
        // The agency lock is held across the search and the removal, so the scooter is taken out
        // of the index before another search can see it.
        velmora::ScopedLock agency_lock(agency.lock);
        const typename Agency::Point at(start->upstream_intersection->x, start->upstream_intersection->y);
        std::vector<typename Agency::Indexed_Point> nearest;
        // Up to five scooters nearest the upstream intersection of the first bikeway are tried,
        // nearest first.
        agency.rtree->query(bgi::nearest(at, 5), std::back_inserter(nearest));
        for (const auto& [point, index] : nearest)
        {
            auto* candidate = agency.scooters.at(static_cast<std::size_t>(index));
            // The reserved flag is tested and set under each scooter's own lock; a reserved
            // scooter is skipped rather than waited for.
            velmora::ScopedLock scooter_lock(candidate->lock);
            if (candidate->reserved)
                continue;
            candidate->reserved = true;
            scooter = candidate;
            break;
        }
        if (scooter != nullptr)
        {
            // The zone index is read before removal because the zone structure is searched by it.
            const std::int32_t zone = scooter->position.zone_index;
            agency._remove_escooter_from_rtree(scooter);
            agency._remove_from_current_structure(scooter, zone);
        }
    }
    if (scooter == nullptr)
    {
        // With at least one unit travelled, current_position is stepped onto the bikeway and the
        // trip reroutes with code 17; otherwise the whole movement is replanned.
        if (fmlm_start_index > 1)
        {
            ++plan->current_position;
            _log_bad_fmlm_and_reroute(17);
        }
        else
        {
            _Replan_Movement(true, true, false, true, false);
        }
        return;
    }
    person->vehicle = scooter;
    plan->vehicle = scooter;
    // The reservation is cleared once the scooter is assigned, since it is no longer in the
    // agency's index or zone structure.
    scooter->reserved = false;
    next_event_time = mm::future_time(_person_boarded_escooter(person));
    // The dispatcher's 5001 step ends the ride when the returned duration has passed.
    next_sub_iteration = 5001;
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_person_waiting_at_beginning_of_link()
{
    namespace mm = multimodal_movement;
    // Joins the waiting list of the current unit's stop when its trip can still be caught there,
    // and otherwise reroutes with code 7.
    Movement_Plan* plan = _Movement_Plan();
    auto* unit = mm::multimodal(plan->trajectory.at(static_cast<std::size_t>(plan->current_position)));
    Link* link = unit->link;
    auto* trip = unit->transit_trip;
    // The link's attributes give its pattern and the stop's index in that pattern; the unit's trip
    // must run on that same pattern or the move raises.
    const auto* attributes = MasterType::network->multimodal_links.find(link->uuid);
    auto* pattern = attributes != nullptr ? attributes->pattern : nullptr;
    if (trip == nullptr || pattern != trip->pattern)
        RAISE_ERROR(mover_source_path, __LINE__,
                    "Link pattern: " << (pattern != nullptr ? pattern->pattern_id : -1)
                                     << " does not equal trip pattern: "
                                     << (trip != nullptr && trip->pattern != nullptr ? trip->pattern->pattern_id : -1));
    const std::int32_t s = attributes->pattern_index;
    if (s < 0)
        RAISE_ERROR(mover_source_path, __LINE__, "The traveler is supposed to find a valid pattern!");
    const float now = mm::now_s();
    // The person waits only if the vehicle has not passed stop s and its scheduled departure there
    // is not past; e.g. with s = 3, the vehicle at stop 2, now 100 and departure 120, the person
    // waits.
    if (s >= trip->current_stop_index(now) &&
        now <= static_cast<float>(trip->scheduled_departures.at(static_cast<std::size_t>(s))))
    {
        {
            velmora::ScopedLock lock(pattern->waiting_lock);
            // The per-stop lists are grown on first use to one list per pattern link, under the
            // pattern's waiting lock.
            if (pattern->waiting_persons.size() < pattern->links.size())
                pattern->waiting_persons.resize(pattern->links.size());
            pattern->waiting_persons.at(static_cast<std::size_t>(s)).push_back(parent_person);
        }
        // The waiting person has no scheduled step until the boarding code moves them.
        next_sub_iteration = -1;
        next_event_time = mm::end_of_run();
        parent_person->movement_state = mm::WAITING;
        unit->experienced_status = mm::WAITING;
        return;
    }
    _person_rerouting(7);
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_move_multimodal_person_to_next_link()
{
    namespace mm = multimodal_movement;
    namespace lt = Link_Components::Types;
    // Chooses when the beginning-of-link step for the next unit runs: walking and bikeway units
    // take their routed time from now, others use the next unit's estimated arrival time.
    Movement_Plan* plan = _Movement_Plan();
    const std::int64_t next = plan->current_position + 1;
    if (next < static_cast<std::int64_t>(plan->trajectory.size()))
    {
        next_sub_iteration = 22;
        multimodal_movement::Unit* current = plan->trajectory.at(static_cast<std::size_t>(plan->current_position));
        const auto type = current->link->link_type;
        if (type == lt::BIKEWAY || type == lt::WALK)
        {
            auto* unit = mm::multimodal(current);
            // A non-multimodal unit gives a delay of 0, so the next step runs at the current time.
            next_event_time = mm::future_time(unit != nullptr ? unit->routed_components.time : 0.0f);
        }
        else
        {
            next_event_time = plan->trajectory[static_cast<std::size_t>(next)]->estimated_arrival_time;
        }
        return;
    }
    // Having no next unit here means the trajectory ended without an arrival step, so the trip is
    // logged and arrived anyway.
    plan->_Display_Movement();
    velmora::Velmora_Logging_Interface::errorStream() << "Person should never reach here! Person ID = " << _Person_Id();
    next_sub_iteration = -1;
    next_event_time = mm::end_of_run();
    _arrive_by_multimodal_trip(mm::now_s());
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_arrive_by_multimodal_trip(float now)
{
    // Records arrival at now and hands it to the activity plan, or when there is none, to the
    // demand recorder if one exists.
    Movement_Plan* plan = _Movement_Plan();
    plan->arrival_time = now;
    if (Activity_Plan* activity = _Activity_Plan())
    {
        // Travel time is measured from the plan's departure time, so waits and reroutes all count
        // in it.
        activity->actual_travel_time = now - plan->departure_time;
        activity->_Arrive_At_Activity();
        return;
    }
    if (auto* recorder = Demand_Components::Implementations::Demand_Implementation::recorder)
    {
        auto* recorded = plan;
        recorder->_Add_MM_Trip_Record(recorded, parent_person->write_trajectory);
    }
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_person_switching_to_transit()
{
    namespace mm = multimodal_movement;
    // After a ride-hailing leg, waits the current drive link's free-flow time before the next
    // beginning-of-link step.
    Movement_Plan* plan = _Movement_Plan();
    multimodal_movement::Unit* current = plan->trajectory.at(static_cast<std::size_t>(plan->current_position));
    next_sub_iteration = 22;
    next_event_time = mm::future_time(current->link->free_flow_travel_time);
    this->privLoad_Event(reinterpret_cast<velmora::Conditional>(&Self::move_persons_in_multimodal_network_conditional),
                         mm::revision_at(22, next_event_time), Self::component_manager);
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_person_alighting_transit_vehicle(int offset)
{
    namespace mm = multimodal_movement;
    // Closes the fare for one ridden transit unit, chosen by offset from current_position, and
    // clears the person's transit vehicle.
    Movement_Plan* plan = _Movement_Plan();
    Person* person = parent_person;
    // Remember whether the person sat or stood on the ride that is ending.
    seated_on_last_ride = person->movement_state == mm::SEATED;
    standing_on_last_ride = person->movement_state == mm::STANDING;
    auto* unit = mm::multimodal(plan->trajectory.at(static_cast<std::size_t>(plan->current_position + offset)));
    // The unit's own trip is used when it has one, otherwise the vehicle the person was on.
    auto* trip = unit->transit_trip != nullptr ? unit->transit_trip : person->transit_vehicle;
    person->transit_vehicle = nullptr;

    float fare = 0;
    // The unit is the last ridden link: the person alights at its downstream stop.
    const auto* stop = unit->link->downstream_intersection;
    const auto* stop_zone = stop != nullptr ? stop->fare_zone : nullptr;
    const auto* agency = trip != nullptr && trip->pattern != nullptr && trip->pattern->route != nullptr
                             ? trip->pattern->route->agency
                             : nullptr;
    // A zone fare is only charged by a zone-based agency whose index fits the per-trip arrays and
    // when both the alighting zone and a boarding zone are known.
    if (stop_zone != nullptr && stop_zone->index >= 0 && agency != nullptr && agency->zone_based && agency->index >= 0 &&
        static_cast<std::size_t>(agency->index) < boarding_fare_zones.size())
    {
        const std::int32_t boarded = boarding_fare_zones[static_cast<std::size_t>(agency->index)];
        if (boarded >= 0)
            fare = static_cast<float>(agency->zone_fares(static_cast<std::size_t>(boarded),
                                                         static_cast<std::size_t>(stop_zone->index))
                                          .value());
    }
    auto& paid = unit->experienced_components.monetary_cost;
    // The fare is added to what the unit already cost and rounded, e.g. 1.25 plus 2.004 gives
    // 3.254, stored as 3.25.
    paid = mm::to_cents(fare + paid);
    plan->total_money += paid;
    // The person is left parked; each caller schedules or overrides the next step afterwards.
    next_sub_iteration = -1;
    next_event_time = mm::end_of_run();
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_person_trajectory_update()
{
    namespace mm = multimodal_movement;
    namespace lt = Link_Components::Types;
    using namespace Vehicle_Components::Types;
    // Stamps the enter time of the current unit and closes the previous unit: its time,
    // mode-specific time, generalized cost and money.
    Movement_Plan* plan = _Movement_Plan();
    const float now = mm::now_s();
    multimodal_movement::Unit* current = plan->trajectory.at(static_cast<std::size_t>(plan->current_position));
    current->enter_time = now;
    // The first unit has no predecessor to close.
    if (plan->current_position <= 0)
        return;
    auto* previous = mm::multimodal(plan->trajectory.at(static_cast<std::size_t>(plan->current_position - 1)));
    auto* unit = mm::multimodal(current);
    if (previous == nullptr)
        return;
    // d is the whole time spent on the previous unit, from its enter time to now.
    const float d = now - previous->enter_time;
    auto& leg = previous->experienced_components;
    leg.time = d;
    if (unit != nullptr)
    {
        // Wait count and transfer penalty are carried forward, so the newest unit holds the
        // running totals.
        unit->experienced_components.wait_count = leg.wait_count;
        unit->experienced_components.transfer_penalty = leg.transfer_penalty;
    }
    const auto& p = Routing_Components::Implementations::Routable_Network_Implementation::_routing_model_parameters;
    const Mode m = plan->mode;
    const Link* link = previous->link;
    const auto type = link->link_type;
    float t = 0;
    if (type == lt::WALK)
    {
        leg.walk_time = d;
        leg.cost += d * (is_rail_enforced(m) ? p._rail_walkWeight : p._walkWeight);
        return;
    }
    if (type == lt::BIKEWAY)
    {
        leg.bike_time = d;
        leg.cost += d * (is_rail_enforced(m) ? p._rail_bikeWeight : p._bikeWeight);
        return;
    }
    if (lt::is_drive_link(type))
    {
        leg.car_time = d;
        // The toll becomes time through VOT_sov: a toll of 2.0 with VOT_sov 20 adds 2 / 20 * 3600
        // = 360 to the cost.
        leg.cost += d * p._carWeight + link->link_toll / p.VOT_sov * 3600.0f;
        leg.monetary_cost = mm::to_cents(link->link_toll);
        plan->total_money += leg.monetary_cost;
        // In the park modes and the return park modes a driven unit is marked DRIVING.
        if ((m >= PARK_AND_RIDE && m <= KISS_AND_RAIL) || (m >= RIDE_AND_UNPARK && m <= RAIL_AND_REKISS))
            previous->experienced_status = mm::DRIVING;
        // On an outbound park trip, the first walk after a drive unit records the drive link, the
        // walk link and the vehicle; the beginning-of-link step and _person_unparking read them
        // later.
        if (m >= PARK_AND_RIDE && m <= KISS_AND_RAIL && current->link->link_type == lt::WALK)
        {
            parked_car_walk_link = current->link;
            parked_car_drive_link = previous->link;
            parked_vehicle = parent_person->vehicle;
        }
        return;
    }
    if (!lt::is_transit_link(type))
        RAISE_ERROR(mover_source_path, __LINE__,
                    "Previous link on multimodal trajectory has a type that is not allowed! Link uuid is: " << link->uuid);
    if (type == lt::BUS || type == lt::TROLLEY_BUS)
    {
        // In-vehicle time is the unit's time minus the wait already recorded on it, e.g. 600 on
        // the unit with 120 waited gives 480.
        t = d - leg.bus_wait_time;
        leg.bus_ivt_time = t;
        leg.cost += t * p._ivtWeight;
    }
    else if (link->_is_rail_link())
    {
        t = d - leg.rail_wait_time;
        leg.rail_ivt_time = t;
        leg.cost += t * mm::rail_ivt_weight(p, plan->departure_time);
    }
    else if (type == lt::COMMUTER_RAIL)
    {
        t = d - leg.comm_rail_wait_time;
        leg.comm_rail_ivt_time = t;
        leg.cost += t * mm::rail_ivt_weight(p, plan->departure_time);
    }
    // The standing penalty is weighted in-vehicle time, and only charged when the person is still
    // STANDING; walking, biking and driving units returned earlier and get none.
    leg.standing_penalty = parent_person->movement_state == mm::STANDING ? p._standWeight * t : 0.0f;
    leg.cost += leg.standing_penalty;
}

// The transit part of a return park-and-ride trip ended at the parked car: the drive on from there.
template <class MasterType>
void Person_Mover_Implementation<MasterType>::_person_unparking()
{
    using namespace Vehicle_Components::Types;
    namespace mm = multimodal_movement;
    // The transit part must end at the recorded car walk link, or the trip raises.
    Movement_Plan* plan = _Movement_Plan();
    Person* person = parent_person;
    auto* network = MasterType::network;
    const auto* scenario = MasterType::scenario;
    mm::Unit* here = plan->trajectory.at(static_cast<std::size_t>(plan->current_position));
    if (parked_car_walk_link == nullptr || here->link->dbid != parked_car_walk_link->dbid)
        RAISE_ERROR(mover_source_path, __LINE__,
                    "Transit portion of the return PNR, PNRAIL etc. should terminate at parking walk link");
    // Steps past the walk link onto the unit after it, which may lie beyond the trajectory.
    ++plan->current_position;

    // The drive from the parked car, in either direction of its link, to the destination's drive links.
    Link* parked = parked_car_drive_link;
    // Both directions of the parked drive link are origins; the second id comes from dbid and
    // direction, e.g. dbid 10 with direction 0 gives 21.
    std::vector<std::uint32_t> origin_ids{static_cast<std::uint32_t>(parked->uuid),
                                          static_cast<std::uint32_t>(2 * parked->dbid - parked->direction + 1)};
    // The car is at the link itself, so both origins start with distance 0.
    const std::vector<float> origin_distances(2, 0.0f);
    std::vector<std::uint32_t> destination_ids;
    const Activity_Location* destination = plan->destination_location;
    for (const Link* link : destination->destination_links)
        destination_ids.push_back(static_cast<std::uint32_t>(link->uuid));
    const std::vector<float> destination_distances(destination_ids.size(), 0.0f);
    Movement_Plan_Components::Types::Multimodal_Path_Series series;
    if (!destination_ids.empty())
    {
        const auto& routable = *network->routable_networks.at(static_cast<std::size_t>(velmora::__thread_id));
        std::deque<float> heuristics;
        const auto context = Routing_Components::Implementations::multimodal_search_context(*network, *scenario);
        // A single-occupancy search departing one second from now.
        routable._compute_multimodal_network_path(_search_agent(), origin_ids, origin_distances, destination_ids,
                                                  destination_distances, mm::future_time(1), series, heuristics,
                                                  SOV, 0, false, context, mm::now_s());
    }

    const float now = mm::now_s();
    // No route from the car ends the trip as FAIL_UNPARK2, and the event is reloaded with
    // sub-iteration -1 at the end of the run.
    if (series.path.empty())
    {
        next_sub_iteration = -1;
        next_event_time = mm::end_of_run();
        person->movement_state = mm::ARRIVED;
        // A trajectory that ends at the car's walk link has no unit past it.
        const auto position = static_cast<std::size_t>(plan->current_position);
        if (position < plan->trajectory.size())
            if (auto* unit = mm::multimodal(plan->trajectory[position]))
                unit->experienced_status = mm::ARRIVED;
        this->privLoad_Event(
            reinterpret_cast<velmora::Conditional>(&Self::move_persons_in_multimodal_network_conditional),
            mm::revision_at(-1, next_event_time), Self::component_manager);
        plan->set_mode(FAIL_UNPARK2);
        _arrive_by_multimodal_trip(now);
        return;
    }
    // The drive path is spliced into the plan as an unparking update, which changes the units
    // after current_position.
    plan->_update_multimodal_trajectory(*network, std::move(series), Scenario_Components::Types::UNPARKING);
    // The destination link becomes the destination drive link whose uuid equals the first
    // destination id.
    const auto first = static_cast<std::int32_t>(destination_ids.front());
    for (Link* link : destination->destination_links)
        if (link->uuid == first)
        {
            plan->destination_link = link;
            break;
        }
    // The drive resumes one second later through the next-link step.
    next_sub_iteration = 28;
    next_event_time = mm::future_time(1);
    person->movement_state = mm::DRIVING_HOME;
    if (auto* unit = mm::multimodal(plan->trajectory.at(static_cast<std::size_t>(plan->current_position))))
        unit->experienced_status = mm::DRIVING_HOME;
    this->privLoad_Event(reinterpret_cast<velmora::Conditional>(&Self::move_persons_in_multimodal_network_conditional),
                         mm::revision_at(28, next_event_time), Self::component_manager);
}
// Builds the routing agent shared by the unparking and rerouting searches.
template <class MasterType>
velmora::Routable_Agent_Implementation Person_Mover_Implementation<MasterType>::_search_agent() const
{
    const auto* scenario = MasterType::scenario;
    const auto& parameters = Routing_Components::Implementations::Routable_Network_Implementation::_routing_model_parameters;
    velmora::Routable_Agent_Implementation agent;
    agent._value_of_time = parameters.VOT_sov;
    // Cost per mile is fuel price over fuel efficiency, e.g. 3.0 / 30 = 0.1.
    agent._cost_per_mile = scenario->fuel_price / scenario->fuel_efficiency;
    agent._gap = _Movement_Plan()->routing_gap;
    agent._mode_mask = 128;
    return agent;
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_person_rerouting(int code)
{
    using namespace Vehicle_Components::Types;
    namespace mm = multimodal_movement;
    namespace lt = Link_Components::Types;
    // Searches a new route from the last travelled unit to the destination with a mode derived
    // from the trip and the reroute code, then splices it in and resumes, or ends the trip as
    // FAIL_REROUTE.
    Movement_Plan* plan = _Movement_Plan();
    Person* person = parent_person;
    auto* network = MasterType::network;
    const auto* scenario = MasterType::scenario;
    const auto& routable = *network->routable_networks.at(static_cast<std::size_t>(velmora::__thread_id));
    // Nothing travelled yet (a first mile that found no service): there is no link to search from, and the
    // trip ends as one that cannot be rerouted.
    const bool travelled = plan->current_position >= 1;
    Link* origin = travelled ? plan->trajectory.at(static_cast<std::size_t>(plan->current_position - 1))->link
                             : nullptr;

    Mode w0 = plan->mode;
    // Code 3 only clears the first/last-mile indices; every other code also leaves the waiting
    // list and clears the segment start time.
    if (code == 3)
    {
        fmlm_end_index = -1;
        fmlm_start_index = -1;
    }
    else
    {
        if (person->movement_state == mm::WAITING && plan->current_position >= 0)
            _leave_waiting_list();
        fmlm_end_index = -1;
        fmlm_start_index = -1;
        fmlm_start_time = 0;
        // Code 17 (no scooter found) picks the search mode from the origin link type; with nothing
        // travelled the type is taken as WALK, giving BIKE.
        if (code == 17)
        {
            switch (travelled ? origin->link_type : lt::WALK)
            {
            case lt::BIKEWAY:
            case lt::WALK:
            case lt::BUS: w0 = BIKE; break;
            case lt::LIGHT_RAIL:
            case lt::RAIL:
            case lt::COMMUTER_RAIL: w0 = RAIL; break;
            default:
                RAISE_ERROR(mover_source_path, __LINE__,
                            "Unaccounted transit type associated with MICROM_NODOCK_AND_TRANSIT routing.");
            }
        }
    }

    std::vector<std::uint32_t> origin_ids;
    std::vector<float> origin_distances;
    if (travelled)
    {
        origin_ids.push_back(static_cast<std::uint32_t>(origin->uuid));
        // Walking and bikeway origins start with their full length as distance; other origin types
        // start at 0.
        origin_distances.push_back(origin->link_type == lt::BIKEWAY || origin->link_type == lt::WALK ? origin->length
                                                                                                     : 0.0f);
    }
    const velmora::Routable_Agent_Implementation agent = _search_agent();
    // The search departs one second from now unless a missed vehicle pushes it later.
    float departure = mm::future_time(1);
    // The vehicle that left this stop without the person is still in the timetable: search from after its
    // scheduled departure, so that the new route does not wait for it again.
    if (code == 7 && travelled)
        if (auto* missed = mm::multimodal(plan->trajectory.at(static_cast<std::size_t>(plan->current_position))))
            if (const auto* trip = missed->transit_trip)
                if (const auto* attributes = network->multimodal_links.find(missed->link->uuid);
                    attributes != nullptr && attributes->pattern_index >= 0)
                    departure = std::max(
                        departure, static_cast<float>(trip->scheduled_departures.at(
                                       static_cast<std::size_t>(attributes->pattern_index))) + 1.0f);

    Movement_Plan_Components::Types::Multimodal_Path_Series series;
    std::vector<std::uint32_t> destination_ids;
    std::vector<float> destination_distances;
    Mode w = w0;
    const Activity_Location* destination = plan->destination_location;
    // Appends destination links with their distances, using 0 where a link has no distance listed.
    const auto add = [&](const std::vector<Link*>& links, const std::vector<float>& distances) {
        for (std::size_t i = 0; i < links.size(); ++i)
        {
            destination_ids.push_back(static_cast<std::uint32_t>(links[i]->uuid));
            destination_distances.push_back(i < distances.size() ? distances[i] : 0.0f);
        }
    };
    // The search is skipped when nothing was travelled or the plan has already switched more than
    // once.
    const bool give_up = !travelled || plan->number_of_switches > 1;
    if (!give_up)
    {
        // An outbound park trip continues by transit, RAIL for the rail variants and BUS
        // otherwise, toward the destination's walk links.
        if (w0 >= PARK_AND_RIDE && w0 <= KISS_AND_RAIL)
        {
            w = w0 == PARK_AND_RAIL || w0 == KISS_AND_RAIL ? RAIL : BUS;
            add(destination->destination_walk_links, destination->destination_walk_distances);
        }
        else if (w0 == TNC_AND_RIDE && code != 13)
        {
            for (Link* link : destination->destination_links)
                if (network->_Evaluate_FMLM_Availability(link))
                {
                    destination_ids.push_back(static_cast<std::uint32_t>(link->uuid));
                    destination_distances.push_back(1.0f);
                }
            add(destination->destination_walk_links, destination->destination_walk_distances);
        }
        else if (w0 == TNC_AND_RIDE)
        {
            w = BUS;
            add(destination->destination_walk_links, destination->destination_walk_distances);
        }
        else if (w0 >= RIDE_AND_UNPARK && w0 <= RAIL_AND_REKISS)
        {
            w = w0 == RAIL_AND_UNPARK || w0 == RAIL_AND_REKISS ? RAIL : BUS;
            // The trip ends on foot at the parked car, as its first route did.
            if (plan->unpark_link == nullptr)
                RAISE_ERROR(mover_source_path, __LINE__, "We should never have routed this trip in the first place!");
            // Both directions of the unpark link are destinations, each half its length away; the
            // second id flips the low bit of the uuid, e.g. 40 becomes 41.
            const float half = 0.5f * plan->unpark_link->length;
            destination_ids.push_back(static_cast<std::uint32_t>(plan->unpark_link->uuid));
            destination_ids.push_back(static_cast<std::uint32_t>(plan->unpark_link->uuid ^ 1));
            destination_distances.assign(2, half);
        }
        else if (w0 == BIKE || w0 == MICROM_NODOCK || w0 == MICROM_NODOCK_AND_TRANSIT)
        {
            add(destination->destination_bike_links, destination->destination_bike_distances);
        }
        else if (w0 == BUS || w0 == RAIL || w0 == WALK || w0 == MICROM || w0 == MICROM_AND_TRANSIT)
        {
            add(destination->destination_walk_links, destination->destination_walk_distances);
        }
        else
        {
            RAISE_ERROR(mover_source_path, __LINE__, "Missed a type of multimodal routing" << static_cast<int>(w0));
        }
    }

    if (!give_up)
    {
        std::deque<float> heuristics;
        const auto context = Routing_Components::Implementations::multimodal_search_context(*network, *scenario);
        routable._compute_multimodal_network_path(agent, origin_ids, origin_distances, destination_ids,
                                                          destination_distances, departure, series, heuristics, w, 0,
                                                          false, context, mm::now_s());
    }
    const float now = mm::now_s();
    multimodal_movement::Unit* here =
        plan->current_position >= 0 ? plan->trajectory.at(static_cast<std::size_t>(plan->current_position)) : nullptr;
    // Failure parks the person with sub-iteration -1 and ends the trip through
    // _arrive_to_mm_destination, not through _arrive_by_multimodal_trip.
    if (give_up || series.path.empty())
    {
        next_sub_iteration = -1;
        next_event_time = mm::end_of_run();
        person->movement_state = mm::ARRIVED;
        if (auto* unit = mm::multimodal(here))
            unit->experienced_status = mm::ARRIVED;
        this->privLoad_Event(
            reinterpret_cast<velmora::Conditional>(&Self::move_persons_in_multimodal_network_conditional),
            mm::revision_at(-1, next_event_time), Self::component_manager);
        plan->set_mode(FAIL_REROUTE);
        plan->_arrive_to_mm_destination(person->write_trajectory, now);
        return;
    }
    const Mode trip_mode = plan->mode;
    // The plan mode becomes the search mode except for park modes and ride-hailing trips, which
    // keep their own.
    if (!(trip_mode >= PARK_AND_RIDE && trip_mode <= KISS_AND_RAIL) &&
        !(trip_mode >= RIDE_AND_UNPARK && trip_mode <= RAIL_AND_REKISS))
        plan->set_mode(trip_mode == TNC_AND_RIDE ? TNC_AND_RIDE : w);
    plan->_update_multimodal_trajectory(*network, std::move(series), code);

    // The destination link is chosen by the first destination id, looked up in the unpark link,
    // then walk links, then bike links after code 17.
    const auto first = static_cast<std::int32_t>(destination_ids.front());
    bool matched = false;
    if (trip_mode >= RIDE_AND_UNPARK && trip_mode <= RAIL_AND_REKISS)
    {
        if (plan->unpark_link != nullptr && plan->unpark_link->uuid == first)
        {
            plan->destination_link = plan->unpark_link;
            matched = true;
        }
    }
    if (!matched)
    {
        for (Link* link : destination->destination_walk_links)
            if (!matched && link->uuid == first)
            {
                plan->destination_link = link;
                matched = true;
            }
        if (code == 17)
            for (Link* link : destination->destination_bike_links)
                if (!matched && link->uuid == first)
                {
                    plan->destination_link = link;
                    matched = true;
                }
    }
    if (code == 6)
        person->write_trajectory = true;
    plan->_validate_multimodal_trajectory();

    auto* unit = mm::multimodal(plan->trajectory.at(static_cast<std::size_t>(plan->current_position)));
    Link* link = unit->link;
    // If the new route leaves the person already on the non-transit destination link, the trip
    // arrives here.
    if (!lt::is_transit_link(link->link_type) && link == plan->destination_link)
    {
        // The arrival may hand the next trip to the mover and schedule it: nothing is loaded after it.
        next_sub_iteration = -1;
        next_event_time = mm::end_of_run();
        person->movement_state = mm::ARRIVED;
        plan->_arrive_to_mm_destination(person->write_trajectory, now);
        return;
    }
    // Otherwise stepping resumes one second later: at the waiting step when the current unit is a
    // transit link, else at the next-link step.
    next_sub_iteration = 28;
    next_event_time = mm::future_time(1);
    person->movement_state = mm::REROUTED;
    if (lt::is_transit_link(link->link_type))
    {
        unit->experienced_status = mm::REROUTED;
        next_sub_iteration = 24;
    }
    this->privLoad_Event(reinterpret_cast<velmora::Conditional>(&Self::move_persons_in_multimodal_network_conditional),
                         mm::revision_at(next_sub_iteration, next_event_time), Self::component_manager);
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_leave_waiting_list()
{
    namespace mm = multimodal_movement;
    // Removes the person from the current stop's waiting list; a missing pattern, index, list or
    // entry is ignored.
    Movement_Plan* plan = _Movement_Plan();
    Link* link = plan->trajectory.at(static_cast<std::size_t>(plan->current_position))->link;
    const auto* attributes = MasterType::network->multimodal_links.find(link->uuid);
    if (attributes == nullptr || attributes->pattern == nullptr || attributes->pattern_index < 0)
        return;
    auto* pattern = attributes->pattern;
    velmora::ScopedLock lock(pattern->waiting_lock);
    const auto s = static_cast<std::size_t>(attributes->pattern_index);
    if (s >= pattern->waiting_persons.size())
        return;
    auto& waiting = pattern->waiting_persons[s];
    const auto found = std::find(waiting.begin(), waiting.end(), parent_person);
    if (found != waiting.end())
        waiting.erase(found);
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_log_bad_fmlm_and_reroute(int code)
{
    // Only code 13 logs the trajectory, marking where the untravelled part starts; every code then
    // reroutes.
    if (code == 13)
    {
        Movement_Plan* plan = _Movement_Plan();
        auto log = [] { return velmora::Velmora_Logging_Interface::infoStream(); };
        log() << "==== Start Issue ====";
        log() << "FMLM mode: " << plan->mode;
        log() << "Current Pos in Traj: " << plan->current_position;
        for (std::size_t i = 0; i < plan->trajectory.size(); ++i)
        {
            if (static_cast<std::int64_t>(i) == plan->current_position + 1)
                log() << "\t == Following traj not traversed ==";
            const Link* link = plan->trajectory[i]->link;
            log() << "Pos: " << i << "\t Link DBID: " << link->dbid << "\t link type: " << link->link_type;
        }
        log() << "==== End Issue ====";
    }
    _person_rerouting(code);
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_fmlm_transfer_updates()
{
    namespace mm = multimodal_movement;
    // Ends a first/last-mile segment by jumping to its last unit and stamping its enter time.
    Movement_Plan* plan = _Movement_Plan();
    plan->current_position = fmlm_end_index;
    auto* unit = mm::multimodal(plan->trajectory.at(static_cast<std::size_t>(plan->current_position)));
    if (unit == nullptr)
        RAISE_ERROR(mover_source_path, __LINE__, "ERROR: trajectory unit after TNC arrival is not multimodal...");
    const float now = mm::now_s();
    unit->enter_time = now;
    // Only ride-hailing continues from here; the e-scooter path resumes through the dispatcher's
    // 5001 step.
    if (plan->mode != Vehicle_Components::Types::TNC_AND_RIDE)
        return;
    // If the ride reached the last unit the trip arrives; otherwise the person waits the link's
    // free-flow time before continuing.
    if (plan->current_position + 1 == static_cast<std::int64_t>(plan->trajectory.size()))
        _arrive_by_multimodal_trip(now);
    else
        _person_switching_to_transit();
}
} // namespace Person_Components::Implementations
