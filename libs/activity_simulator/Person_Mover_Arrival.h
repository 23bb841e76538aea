/*
 * Finishes a trip when the person reaches the activity. `_Arrive_At_Destination` moves the
 * activity's end and drops later activities that no longer fit. It then picks the next trip's
 * mode, adds return-home activities, lets go of the car at home and returns home only when the
 * person, now without a car, still has to be moved there. `_Schedule_Artificial_Arrival_Event`
 * estimates a travel time and sets `artificial_arrival_pending` and `artificial_arrival_time` for
 * a trip that is not simulated. The parking methods share the mover's facility state in this
 * order: `_plan_for_parking_at_destination` fills `reserved_parking_facility`, and
 * `_check_if_parked_at_destination` moves it into `parking_facility` and loads event 40.
 * `_walk_to_parking_lot` later reads `parking_facility` and loads event 41.
 */
#pragma once
// The mover's arrival at the activity and its parking legs.
#include <algorithm>
#include <cmath>

#include "activity_simulator/Activity_Simulator_Types.h"
#include "activity_simulator/Parking_Chooser_Implementation.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Control.h"
#include "tnc_operator/TNC_Operator_Chooser_Implementation.h"

namespace Person_Components::Implementations
{
namespace arrival_detail
{
// Turns skim distances in miles into route lengths in metres in the artificial arrival (201168 /
// 125 = 1609.344).
constexpr float metres_per_mile = 201168.0f / 125.0f;
// Shortest home activity put between two activities away from home; when the gap is shorter, the
// activity being left is cut to make room.
constexpr float min_home_stay = 300.0f; // s

// Current simulation time in seconds as a float, the unit every time comparison in this file uses.
inline float now_seconds() { return static_cast<float>(velmora::Current_Time_t().value()); }
// Turns seconds into the time step that `_Schedule_Load_Event` takes.
inline velmora::Time_Step step_at(float seconds) { return velmora::Time_To_Timestep(units::time::second_t(seconds)); }
// Absolute time `dt` seconds from now, e.g. now 3600 and dt 120 give 3720.
inline float future(float dt) { return static_cast<float>(velmora::Future_Time(units::time::second_t(dt)).value()); }

// The shortest useful stay at an activity whose first planned duration is `first`.
inline float min_stay(float first) { return std::max(0.5f * first, 330.0f); }

// Drive-to-transit tour modes and the return modes that fetch the car or the ride again.
inline Vehicle_Components::Types::Vehicle_Type_Keys return_mode(Vehicle_Components::Types::Vehicle_Type_Keys m)
{
    using namespace Vehicle_Components::Types;
    // Any mode other than these four comes back unchanged, so callers may pass any mode.
    switch (m)
    {
    case PARK_AND_RIDE: return RIDE_AND_UNPARK;
    case KISS_AND_RIDE: return RIDE_AND_REKISS;
    case PARK_AND_RAIL: return RAIL_AND_UNPARK;
    case KISS_AND_RAIL: return RAIL_AND_REKISS;
    default: return m;
    }
}
} // namespace arrival_detail

// Each return path ends with `close()` run once, except a trip through a charging decision, which
// returns early after `close()`. It returns home only when the person has no car after a TAXI or
// TNC_AND_RIDE trip, or after an SOV, WALK or NO_MOVE trip away from home with a facility still
// set. Otherwise it returns nullptr.
template <class MasterType>
typename Person_Mover_Implementation<MasterType>::Activity_Location* Person_Mover_Implementation<MasterType>::_Arrive_At_Destination()
{
    using namespace Vehicle_Components::Types;
    using namespace Activity_Components::Types;
    namespace d = arrival_detail;

    Movement_Plan* plan = _Movement_Plan();
    Activity_Plan* X = _Activity_Plan();
    Person* person = parent_person;
    auto* scheduler = person->scheduler;
    // The next trip of the day is handed over once this arrival has rescheduled it.
    struct Next_Trip
    {
        Self* mover;
        // Declared before the lock below, so C++ destroys it after the lock on every return:
        // `_Schedule_Next_Trip` thus always runs with `movement_lock` already released.
        ~Next_Trip() { mover->_Schedule_Next_Trip(); }
    } next_trip{this};
    // The schedule is edited here as the add-to-schedule step edits it, which may run in this step for another
    // activity of the person: the two take turns (the next trip is handed over after the lock is let go).
    velmora::ScopedLock scheduling(scheduler->movement_lock);
    auto* network = MasterType::network;
    Activity_Location* home = person->household->Home_Location();
    const float now = d::now_seconds();
    // Kept before anything later can change the plan's mode.
    const Mode trip_mode = plan->mode;

    // 1. The person is there.
    replanned = false;
    is_moving = false;
    person->current_location = X->location;
    // The recorded arrival is the current time less the plan's arrival offset.
    plan->arrival_time = now - plan->arrival_time_offset;
    person->movement_state = 1;
    const bool home_activity = X->activity_type == WORK_AT_HOME_ACTIVITY || X->activity_type == HOME_ACTIVITY;
    const bool ends_at_home = plan->destination_location == home;
    // Back home for a home activity, the tour ends: with WALK, T is neither a kept tour mode nor
    // drive-to-transit, so the next mode is chosen afresh.
    if (ends_at_home && home_activity)
        leave_home_mode = WALK;
    // T is the mode with which the person last left home, recorded by `_Do_Movement`.
    const Mode T = leave_home_mode;
    const bool T_drive_to_transit = is_drive_to_transit(T);

    // 2. The activity's new end.
    const float S = X->start_time;
    const float g = d::min_stay(X->first_duration);
    float end;
    // On time: the activity keeps its planned start, and the end is start plus duration. E.g. S =
    // 3600, duration 1800, now 3500 gives end 5400.
    if (now <= S)
        end = S + X->duration;
    else
    {
        // Late: the end depends on when the next activity needs the person.
        Activity_Plan* N = scheduler->next_activity_plan(X, true);
        if (N == nullptr)
            end = now + X->duration;
        else
        {
            // The next trip's departure if it is routed, else the next activity's start.
            const float t_N = N->_Route_Is_Planned() && N->movement_plan != nullptr ? N->movement_plan->departure_time
                                                                                     : N->start_time;
            // With now 10000, duration 3600 and g 600: t_N 15000 gives end 13600, t_N 12000 gives
            // 12000, and t_N 10400 (≤ 10600) gives end 10600 and trims the following activities.
            if (t_N > now + X->duration)
                end = now + X->duration;
            else if (t_N > now + g)
                end = t_N;
            else
            {
                // The following activities that no longer fit go.
                end = now + g;
                bool first_pass = true;
                // Each pass either breaks or removes n, so asking again for X's successor moves on
                // to the next activity.
                for (Activity_Plan* n = N; n != nullptr; n = scheduler->next_activity_plan(X, true))
                {
                    // After a removal, n's trip no longer comes from the removed activity, so it
                    // is planned again from X's place leaving at `end`.
                    if (!first_pass && n->movement_plan != nullptr)
                        n->_Update_Movement_Plan(X->location, n->location, end);
                    const float n_end = n->end_time();
                    // n is kept if it still fits its own shortest stay and travel. E.g. n_end
                    // 20000, first 3600 (stay 1800) and travel 900 keep n when end ≤ 17300.
                    // Otherwise n is removed.
                    if (end <= n_end - d::min_stay(n->first_duration) - n->expected_travel_time)
                    {
                        float departure = n->movement_plan != nullptr ? n->movement_plan->departure_time : n->start_time;
                        // X still ends before n's trip leaves: n stays as it is, unless it is the
                        // same activity type at the same place, which then starts at `end`.
                        if (end <= departure)
                        {
                            if (n->activity_type == X->activity_type && n->location == X->location)
                            {
                                if (n->movement_plan != nullptr)
                                    n->movement_plan->departure_time = end;
                                n->_Start_Time(end);
                            }
                        }
                        else
                        {
                            // Only n's trip still leaving from X (the first pass) is moved to
                            // leave at `end`, with n starting one travel time later.
                            if (first_pass)
                            {
                                if (n->movement_plan != nullptr)
                                    n->movement_plan->departure_time = end;
                                n->_Start_Time(end + n->expected_travel_time);
                            }
                            // Sets n's end back to the value read before its start moved.
                            n->_End_Time(n_end, false);
                        }
                        break;
                    }
                    scheduler->_Remove_Activity_Plan(n);
                    first_pass = false;
                }
            }
        }
        // The late arrival becomes the activity's start.
        X->_Start_Time(now);
        X->_End_Time(end, false);
    }
    if (now <= S)
        X->_End_Time(end, false);

    auto* chooser = X->planner->mode_chooser;
    // 3. The mode of the next trip.
    Mode m = T;
    // A tour left by car, bus, rail, bike or drive-to-transit keeps that mode. Any other is chosen
    // again, falling back to T when the choice gives FAIL_MODE.
    if (!(T == SOV || T == BUS || T == RAIL || T == BIKE || T_drive_to_transit))
    {
        const Mode chosen = chooser->_Choose_Mode(X, false, true, true, false, true, true);
        m = chosen == FAIL_MODE ? T : chosen;
    }

    // Runs once on each path that finishes the activity: it logs the summary, forgets the parked
    // car at a home activity, and marks X current before removing it from the schedule.
    auto close = [&]
    {
        if (MasterType::person_logger != nullptr)
            MasterType::person_logger->Add_Summary_Record(*X, true, artificial_arrival_pending);
        if (home_activity)
        {
            parked_car_drive_link = nullptr;
            parked_car_walk_link = nullptr;
            // The parked vehicle is cleared only together with a facility.
            if (parking_facility != nullptr)
            {
                parking_facility = nullptr;
                parked_vehicle = nullptr;
            }
        }
        scheduler->_Update_Current_Activity(X);
        scheduler->_Remove_Activity_Plan(X);
    };
    // R: the mode of the next trip N.
    auto next_trip_mode = [&](Activity_Plan* N)
    {
        Movement_Plan* mp = N->movement_plan;
        const Mode n = mp != nullptr ? mp->mode : N->mode;
        Mode r = n;
        if (T_drive_to_transit && n == T)
            r = d::return_mode(T);
        else if (N->activity_type != EV_CHARGING_ACTIVITY)
        {
            r = T;
            if (r == TAXI && mp != nullptr)
            {
                const auto* from = mp->origin_location != nullptr ? mp->origin_location->zone : nullptr;
                const auto* to = mp->destination_location != nullptr ? mp->destination_location->zone : nullptr;
                std::vector<typename MasterType::tnc_operator_type*> operators;
                if (!TNC_Operator_Components::Implementations::TNC_Operator_Lookup::_get_operators_in_service_area(
                        *MasterType::scenario, *network, from, to, TNC_Operator_Components::Types::person, operators))
                    r = HOV;
            }
        }
        N->mode = r;
        if (mp != nullptr)
            mp->set_mode(r);
    };
    // The home mode of a return trip by m.
    auto home_mode = [&](Mode fail)
    {
        if (T_drive_to_transit && m != T)
            return fail;
        return d::return_mode(m);
    };

    // Asked before `close()` removes X from the schedule.
    Activity_Plan* N = scheduler->next_activity_plan(X, true);
    bool stop = false;

    // 4. Charging.
    Vehicle* car = person->vehicle;
    auto* powertrain = car != nullptr ? car->ev_powertrain : nullptr;
    // Arriving at the car's own charging station joins its queue. The car may stay until X ends,
    // or until the end of the run when nothing follows.
    if (X->activity_type == EV_CHARGING_ACTIVITY)
    {
        if (powertrain != nullptr && powertrain->_station != nullptr && powertrain->_station->_location == X->location)
        {
            const float leave_by = N != nullptr ? X->end_time() : static_cast<float>(velmora::End_Time_t().value());
            powertrain->_station->_add_to_charging_queue(car->_charging_view(), leave_by,
                                                         powertrain->_battery_level < 0,
                                                         EV_Charging_Station_Components::Types::PERSONAL);
        }
    }
    else if (trip_mode == SOV && powertrain != nullptr)
    {
        // An SOV arrival by an EV may decide to charge. Once a station is set, the activity is
        // closed and no home activity is added and no car is let go.
        if (auto* station = powertrain->template _make_charging_decision<MasterType>())
        {
            powertrain->template _schedule_charging_activity<MasterType>(station);
            if (powertrain->_station != nullptr)
            {
                close();
                return nullptr;
            }
        }
    }

    // 6. and 7.
    if (X->location == home)
    {
        if (N == nullptr)
        {
            // The last activity at home lasts until 86400 s, which is 24 h.
            X->_End_Time(86400.0f, false);
            close();
        }
        else
        {
            // X ends when the next trip leaves. A next trip ending at home also gets its mode set.
            if (N->movement_plan != nullptr)
                X->_End_Time(N->movement_plan->departure_time, false);
            if (N->location == home)
                next_trip_mode(N);
            close();
            // A following charging trip keeps the car with the person (step 9 is skipped).
            stop = N->activity_type == EV_CHARGING_ACTIVITY;
        }
    }
    else
    {
        // Travel time home by the given mode, leaving when X ends.
        const auto time_home = [&](Mode mode)
        { return network->Get_TTime(X->location, home, mode, X->end_time(), false, true); };
        const auto time_home_rechosen = [&]
        {
            float t = time_home(m);
            // A time over 86400 s counts as no way home: the mode is chosen again once and the
            // time taken again.
            if (t > 86400.0f)
            {
                const Mode again = chooser->_Choose_Mode(X, m == SOV, true, true, false, true, true);
                if (again != FAIL_MODE)
                    m = again;
                t = time_home(m);
            }
            return t;
        };
        if (N == nullptr)
        {
            float t = time_home_rechosen();
            Mode h;
            if (t > 86400.0f)
            {
                // Still no way home: the time is taken with FAIL_MODE, and the home activity gets
                // a fail mode.
                t = time_home(FAIL_MODE);
                h = T_drive_to_transit ? FAIL_MODE2 : FAIL_MODE;
            }
            else
                h = home_mode(FAIL_MODE2);
            const float a = X->end_time() + t;
            // E.g. X ends 70000 and t is 1200: a = 71200, and a home activity of 15200 s fills the
            // rest of the day.
            if (a < 86400.0f && 86400.0f - a > 0)
                X->planner->activity_generator->_Create_Home_Activity(X->end_time(), a, 86400.0f - a, h, 0);
            close();
        }
        else if (N->location == home)
        {
            // The next activity is at home, so no home activity is added and the trip home is the
            // next trip.
            next_trip_mode(N);
            if (N->movement_plan != nullptr)
                X->_End_Time(N->movement_plan->departure_time, false);
            close();
            stop = N->activity_type == EV_CHARGING_ACTIVITY;
        }
        else
        {
            float t = time_home_rechosen();
            const Mode n_mode = N->movement_plan != nullptr ? N->movement_plan->mode : N->mode;
            // E is the travel time from home to N, arriving for N's start.
            const float E = network->Get_TTime(home, N->location, n_mode, N->start_time, true, false);
            const float gap = N->start_time - X->end_time();
            const float min_home = MasterType::scenario->min_return_home_activity_duration;
            // Going straight to N when the gap is too short for a home visit. E.g. min_home 1800,
            // t 600 and E 900 give a bound of max(1800, 1200) + 1500 = 3300: a gap of 3000 goes
            // on, a gap of 4000 goes home. Drive-to-transit trips and SOV trips without a car
            // always go home.
            const bool go_on = gap <= std::max(min_home, 2 * std::min(E, t)) + E + t && !is_drive_to_transit(n_mode) &&
                               (n_mode != SOV || person->vehicle != nullptr);
            if (go_on)
            {
                if (N->movement_plan != nullptr)
                {
                    // N's trip is planned again to start where this trip ended.
                    if (N->movement_plan->origin_location != plan->destination_location)
                        N->_Update_Movement_Plan(plan->destination_location, N->location, X->end_time());
                    // After a car trip to an activity other than work or school, the person drives
                    // on with the same car.
                    if (trip_mode == SOV && X->activity_type != WORK_ACTIVITY && X->activity_type != SCHOOL_ACTIVITY &&
                        X->activity_type != PART_TIME_WORK_ACTIVITY)
                    {
                        N->mode = SOV;
                        N->movement_plan->set_mode(SOV);
                        N->_Update_Movement_Plan(plan->destination_location, N->location, X->end_time());
                    }
                    // X lasts until N's trip leaves.
                    X->_End_Time(N->movement_plan->departure_time, false);
                }
            }
            else if (N->activity_type != EV_CHARGING_ACTIVITY)
            {
                const Mode h = home_mode(FAIL_MODE3);
                float a = X->end_time() + t;
                // The home stay is what remains before leaving home for N.
                float stay = N->start_time - E - a;
                if (stay < d::min_home_stay)
                {
                    // A stay under 300 s is lengthened by cutting X by the shortfall, though not
                    // below its start plus g. E.g. end 40000, t 600, N start 41500 and E 700 give
                    // stay 200, and X ends 39900 when start + g allows.
                    const float shortened = std::max(X->end_time() - (d::min_home_stay - stay), X->start_time + g);
                    X->_End_Time(shortened, false);
                    a = X->end_time() + t;
                    stay = d::min_home_stay;
                }
                X->planner->activity_generator->_Create_Home_Activity(X->end_time(), a, stay, h, 0);
            }
            close();
            stop = N->activity_type == EV_CHARGING_ACTIVITY;
        }
    }

    // 9. Leaving the car at home.
    if (!stop && trip_mode != TAXI && trip_mode != TNC_AND_RIDE && ends_at_home && home_activity &&
        person->vehicle != nullptr)
    {
        // Step 9 runs only on arrival home for a home activity with a car and not by TAXI or
        // TNC_AND_RIDE, and only when no charging trip follows. A private EV with home charging is
        // recorded as charging at home unless the scenario tracks consumption only.
        if (!car->is_tnc_vehicle && powertrain != nullptr && powertrain->_has_residential_charging &&
            !MasterType::scenario->EV_consumption_only)
        {
            powertrain->_charging_at_home = true;
            person->_Household()->_create_charging_record(powertrain);
        }
        // The car is unlinked both ways, including the router when it is the person's.
        car->person = nullptr;
        if (car->router == person->router)
            car->router = nullptr;
        person->vehicle = nullptr;
    }

    if (person->vehicle == nullptr)
    {
        // Without a car after a ride service, home is returned.
        if (trip_mode == TAXI || trip_mode == TNC_AND_RIDE)
            return home;
        // After SOV, WALK or NO_MOVE away from home with the car still in a facility, home is also
        // returned.
        if ((trip_mode == SOV || trip_mode == WALK || trip_mode == NO_MOVE) && parking_facility != nullptr && !ends_at_home)
            return home;
    }
    return nullptr;
}

// A trip finished without traffic simulation. The person is placed at the destination at once, a
// travel time c of at least 1 s is estimated, and the arrival is flagged for the event controller.
template <class MasterType>
void Person_Mover_Implementation<MasterType>::_Schedule_Artificial_Arrival_Event()
{
    using namespace Vehicle_Components::Types;
    namespace d = arrival_detail;
    Movement_Plan* plan = _Movement_Plan();
    Activity_Plan* activity = _Activity_Plan();
    auto* network = MasterType::network;
    const auto& parameters = Movement_Plan::routing_parameters();

    parent_person->current_location = plan->destination_location;
    reserved_parking_facility = nullptr;

    float c;
    // A trip to the same place becomes NO_MOVE and lasts 1 s.
    if (plan->origin_location != nullptr && plan->origin_location == plan->destination_location)
    {
        plan->set_mode(NO_MOVE);
        plan->valid_trajectory = false;
        plan->route_length = 0;
        c = 1;
    }
    else if (plan->origin_link != nullptr && plan->origin_link == plan->destination_link)
    {
        const float length = plan->origin_link->length;
        const Mode mode = plan->mode;
        // A trip on one link shorter than half the walk threshold becomes a walk. E.g. 200 m at
        // 1.4 m/s takes 143 s. Car and truck modes take the link's free-flow time, and any other
        // mode becomes a bike trip.
        if (length < 0.5f * parameters.walkThreshold)
        {
            plan->set_mode(WALK);
            c = length / parameters.walkSpeed;
        }
        else if (mode == SOV || mode == HOV || mode == TAXI || (mode >= MD_TRUCK && mode <= LD_TRUCK))
            c = std::max(1.0f, plan->origin_link->free_flow_travel_time);
        else
        {
            plan->set_mode(BIKE);
            c = length / parameters.bikeSpeed;
        }
        plan->valid_trajectory = false;
        plan->route_length = length;
        c = std::max(1.0f, c);
    }
    else
    {
        // Otherwise the network's travel time at the activity's start, or at departure without an
        // activity. The last flag is set for trips home, and places are preferred over links when
        // both ends have one.
        const float at = activity != nullptr ? activity->start_time : plan->departure_time;
        const bool back = activity != nullptr && plan->destination_location == parent_person->household->Home_Location();
        float t = plan->origin_location != nullptr && plan->destination_location != nullptr
                      ? network->Get_TTime(plan->origin_location, plan->destination_location, plan->mode, at, true, back)
                      : network->Get_TTime(plan->origin_link, plan->destination_link, plan->mode, at, true, back);
        const auto zone_of = [&](Activity_Location* location, Link* link)
        { return location != nullptr ? location->zone : link != nullptr ? network->find_zone(link->zone) : nullptr; };
        const auto* origin_zone = zone_of(plan->origin_location, plan->origin_link);
        const auto* destination_zone = zone_of(plan->destination_location, plan->destination_link);
        const auto* skims = network->skims;
        // The route length comes from the skim's auto distance when both zones and a level of
        // service are found, else it stays as it was.
        if (skims != nullptr && origin_zone != nullptr && destination_zone != nullptr)
            if (const auto* los = skims->GetSkimTableForTime(at, false)->los(skims->Get_Zone_IDX(origin_zone),
                                                                             skims->Get_Zone_IDX(destination_zone)))
                plan->route_length = los->auto_los.auto_distance * d::metres_per_mile;
        // A routed trajectory's time replaces the network estimate.
        if (plan->valid_trajectory)
            t = plan->routed_travel_time;
        c = std::max(1.0f, t);
    }

    artificial_arrival_pending = true;
    const float iteration = static_cast<float>(velmora::miliseconds_per_iteration) / 1000.0f;
    const int before_end = plan->trip_type == Demand_Components::Types::TNC_REQUEST ? 3 : 1;
    // The arrival is kept before the run's last iteration, or three iterations before it for TNC
    // requests. E.g. 1000 ms iterations and 86400 iterations give 86399 s.
    const float last = static_cast<float>(velmora::World::Instance()->num_iterations() - before_end) * iteration;
    artificial_arrival_time = std::min(d::future(c), last);
}

// Reserves parking for the plan's activity. Without a facility it only draws the parking search
// lead and leaves the plan as it is.
template <class MasterType>
void Person_Mover_Implementation<MasterType>::_plan_for_parking_at_destination()
{
    Movement_Plan* plan = _Movement_Plan();
    reserved_parking_facility = parent_person->parking_chooser->_Choose_Parking(_Activity_Plan());
    if (reserved_parking_facility == nullptr)
    {
        _draw_parking_search_lead(parent_person->random_engine.get_rand());
        return;
    }
    // The facility's first link is where the car is driven. It must be a drive link.
    Link* access = reserved_parking_facility->_links.at(0);
    if (access->link_type == Link_Components::Types::WALK)
        RAISE_ERROR(mover_source_path, __LINE__, "Need to drive to here. Cannot be walk");
    const auto& locations = access->activity_locations;
    // The trip ends at a place on that link: the current destination if it is among them, else the
    // first, or none when the link has no places.
    if (locations.empty())
        plan->destination_location = nullptr;
    else if (std::find(locations.begin(), locations.end(), plan->destination_location) == locations.end())
        plan->destination_location = locations.front();
    plan->destination_link = access;
    plan->park_link = access;
    // The walk link is kept as the unpark link, from which `_check_if_parked_at_destination`
    // starts the walk.
    plan->unpark_link = reserved_parking_facility->_walk_link;
}

// Returns false when the person drove without any facility. Otherwise it takes the reservation as
// the facility the car now stands in, records where the car is, and starts the walk or scooter leg
// to the activity. Event 40 fires 2 s after the leg's time, e.g. 122 s from now for a 120 s walk.
template <class MasterType>
bool Person_Mover_Implementation<MasterType>::_check_if_parked_at_destination()
{
    namespace d = arrival_detail;
    if (parking_facility == nullptr && reserved_parking_facility == nullptr)
        return false;
    if (reserved_parking_facility != nullptr)
    {
        parking_facility = reserved_parking_facility;
        reserved_parking_facility = nullptr;
    }
    Movement_Plan* plan = _Movement_Plan();
    Activity_Plan* activity = _Activity_Plan();
    parked_car_drive_link = plan->park_link;
    parked_car_walk_link = plan->unpark_link;
    parked_vehicle = parent_person->vehicle;

    const Leg_Status status = escooter_parking_access ? Person_Components::Types::BIKE_EGRESS
                                                      : Person_Components::Types::WALK_EGRESS;
    Activity_Location* target = activity->location;
    float t;
    if (plan->destination_location != nullptr)
        t = _Get_Walking_Trajectory_and_TTime(plan->destination_location, target, status);
    else
    {
        Link* from = plan->unpark_link;
        Link* to = target->origin_walk_links.empty() ? nullptr : target->origin_walk_links.front();
        // Without a walk network the walk runs between the facility's road link and the place's.
        if (from == nullptr || to == nullptr)
        {
            from = plan->park_link;
            // The activity's first road link. `at` raises when the place has none.
            to = target->origin_links.at(0);
        }
        t = _Get_Walking_Trajectory_and_TTime(from, to, status);
    }
    // The destination is set back to the activity's place, overriding the facility's place chosen
    // when parking was planned.
    plan->destination_location = target;
    parent_person->movement_state = 2;
    _Schedule_Load_Event(d::step_at(d::future(t + 2)), 40);
    return true;
}

// Random draws can reject the scooter. Since `&&` tests its left side first, a number is drawn
// only when the person matches, so the count of draws varies. A person matching all three passes
// with 0.72 × 0.6 × 0.4 = 0.1728.
template <class MasterType>
bool Person_Mover_Implementation<MasterType>::_use_escooter_for_parking_access(
    RNG_Components::Implementations::RandomEngine& random)
{
    using namespace Activity_Components::Types;
    const auto& properties = parent_person->properties;
    const auto* household = parent_person->_Household();
    // Checked access: a home outside the network's locations is an error, not a read past the end.
    household->activity_locations->at(static_cast<std::size_t>(household->home_location_index));
    if (properties.gender == 1 && random.get_rand() < 0.28)
        return false;
    if (properties.age >= 21 && properties.age <= 44 && random.get_rand() < 0.4)
        return false;
    if (household->properties.income > 100000 && random.get_rand() < 0.6)
        return false;
    const Activity_Plan* activity = _Activity_Plan();
    if (activity == nullptr)
        return false;
    // Only work, recreation and social activities use a scooter.
    return activity->activity_type == WORK_ACTIVITY || activity->activity_type == RECREATION_ACTIVITY ||
           activity->activity_type == SOCIAL_ACTIVITY;
}

// Starts the walk or scooter leg from where the person is to the parked car. Event 41, which
// unparks the car and starts the drive, fires after the leg's time.
template <class MasterType>
void Person_Mover_Implementation<MasterType>::_walk_to_parking_lot()
{
    namespace d = arrival_detail;
    const Leg_Status status = escooter_parking_access ? Person_Components::Types::BIKE_ACCESS
                                                      : Person_Components::Types::WALK_ACCESS;
    Link* access = parking_facility->_links.at(0);
    Activity_Location* here = parent_person->current_location;
    float t;
    // Place-to-place when the facility's link has places and the person is not already at its
    // first place.
    if (!access->activity_locations.empty() && here != access->activity_locations.front())
        t = _Get_Walking_Trajectory_and_TTime(here, access->activity_locations.front(), status);
    else
    {
        if (here == nullptr)
            RAISE_ERROR(mover_source_path, __LINE__, "How to identify a suitable walk link?");
        Link* from = here->origin_walk_links.empty() ? nullptr : here->origin_walk_links.front();
        Link* to = parking_facility->_walk_link;
        // Without a walk network the walk runs between the place's road link and the facility's.
        if (from == nullptr || to == nullptr)
        {
            from = here->origin_links.empty() ? nullptr : here->origin_links.front();
            to = access;
        }
        // A leg from and to the same link, or with no start link, takes 1 s.
        t = from == to || from == nullptr ? 1.0f : _Get_Walking_Trajectory_and_TTime(from, to, status);
    }
    _Movement_Plan()->origin_location = here;
    parent_person->movement_state = 2;
    _Schedule_Load_Event(d::step_at(d::future(t)), 41);
}
} // namespace Person_Components::Implementations
