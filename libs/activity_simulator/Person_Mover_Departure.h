/*
 * Runs each mover through sub-iterations of one event: pre-trip information (14), a wait until the
 * departure step (15), routing (16) and the movement (18). Further sub-iterations handle the TNC
 * pickup (24, 96, 98, 99), the arrival after parking (40), fetching a parked car (41) and scooter
 * legs (5000, 5001). `next_event_time` and `next_sub_iteration` mirror the event loaded last. End
 * of run or -1 mean none is pending. `_Schedule_Load_Event` loads only into that free slot.
 * `_Schedule_Next_Trip` takes the scheduler's first trip and loads 14 or 16 two steps before it
 * leaves. `_Replan_Movement` and `_Do_Movement` also start trips, and many paths end in an arrival
 * without simulation.
 */
#pragma once
// The mover's event controller and the departure of a trip: pre-trip information, routing, replanning and
// the start of a unimodal trip.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <vector>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/World.h"
#include "traffic_simulator/operations/Network_Event_Implementation.h"
#include "traffic_simulator/services/Parking_Implementation.h"

namespace Person_Components::Implementations
{
namespace Mover_Time
{
inline float now() { return static_cast<float>(velmora::Current_Time_t().value()); }
inline float end_of_run() { return static_cast<float>(velmora::End_Time_t().value()); }
inline velmora::Time_Step step_of(float seconds) { return velmora::Time_To_Timestep(units::time::second_t(seconds)); }
inline velmora::Revision at(velmora::Time_Step iteration, std::int32_t sub_iteration)
{
    // Iteration in the high 32 bits, sub-iteration in the low ones: iteration 5, sub 16 is 5·2³² +
    // 16. A sub-iteration of -1 becomes 4294967295, the latest value.
    return velmora::Revision::from_value((std::uint64_t(iteration) << 32) | std::uint32_t(sub_iteration));
}
// Not run again until something loads a new event.
inline velmora::Revision done() { return at(velmora::World::Instance()->num_iterations(), -1); }
// Equal as dimensioned times are compared.
inline bool same_time(float a, float b)
{
    const float d = std::fabs(a - b);
    // Relative tolerance of 2⁻²³ of |a + b|, plus an absolute 2⁻¹²⁶ (smallest normal float) so
    // that two zeros compare equal.
    return d < std::ldexp(1.0f, -23) * std::fabs(a + b) || d < std::ldexp(1.0f, -126);
}
} // namespace Mover_Time

template <class MasterType>
void Person_Mover_Implementation<MasterType>::Movement_Event_Controller(Self* mover, velmora::Event_Response& response)
{
    using namespace Vehicle_Components::Types;
    using namespace Mover_Time;
    const velmora::Revision current = velmora::World::Instance()->current_revision();
    const auto& scenario = *MasterType::scenario;
    Movement_Plan* plan = mover->_Movement_Plan();
    Person* person = mover->parent_person;

    // The departure wait: to the whole minute of the departure with aggregated routing, else to one second
    // before it, never before now.
    const float wait_until = scenario.aggregate_routing ? std::floor(plan->departure_time / 60.0f) * 60.0f
                                                        : plan->departure_time - 1.0f;
    // E.g. departure 3725 waits until 3720 with aggregated routing, else until 3724. A step
    // already past gives the current iteration.
    const velmora::Time_Step departure_step = std::max(step_of(wait_until), current._iteration);

    // After an arrival: the trip handed over meanwhile, else nothing.
    const auto answer_idle = [&]() {
        // `before_arrival` cleared the slot beforehand, so a sub-iteration here means the arrival
        // loaded the next trip, which is answered. Otherwise the mover rests.
        if (mover->next_sub_iteration == -1)
        {
            mover->next_event_time = end_of_run();
            response.set(done());
        }
        else
            response.set(at(step_of(mover->next_event_time), mover->next_sub_iteration));
    };
    const auto before_arrival = [&]() {
        mover->next_event_time = end_of_run();
        mover->next_sub_iteration = -1;
    };

    // An arrival without simulation comes first, whatever the sub-iteration.
    if (mover->artificial_arrival_pending)
    {
        before_arrival();
        if (Activity_Plan* activity = mover->_Activity_Plan())
            activity->_Arrive_At_Activity();
        else if (plan->trip_type == Demand_Components::Types::TNC_REQUEST)
        {
            // A TNC request without an activity is recorded with its planning time as departure
            // and now as arrival.
            plan->departure_time = plan->planning_time;
            plan->arrival_time = now();
            if (MasterType::demand != nullptr)
            {
                MasterType::demand->_Add_Trip_Record(plan, false);
                mover->movement_plan = plan;
            }
        }
        mover->artificial_arrival_pending = false;
        // Called with `artificial_arrival_pending` cleared, so the next trip can be loaded.
        mover->_Schedule_Next_Trip();
        answer_idle();
        return;
    }

    const auto answer_after_movement = [&]() {
        // A movement that ended without simulation is answered at its arrival time, sub-iteration
        // 0.
        if (mover->artificial_arrival_pending)
            response.set(at(step_of(mover->artificial_arrival_time), 0));
        else
            response.set(at(step_of(mover->next_event_time), mover->next_sub_iteration));
    };
    const auto answer_done = [&]() {
        mover->next_event_time = end_of_run();
        response.set(done());
    };

    switch (current._sub_iteration)
    {
    case 14:
        // Only persons with pre-trip information look for events.
        if (person->pretrip_information)
            mover->_Do_Pretrip_Information_Acquisition();
        response.set(at(current._iteration, 15));
        return;
    case 15:
        response.set(at(departure_step, 16));
        return;
    case 16:
        // Routing needs the departure at least 1 s ahead.
        if (now() + 1.0f > plan->departure_time)
            plan->departure_time = now() + 1.0f;
        mover->_Do_Pretrip_Routing();
        response.set(at(step_of(plan->departure_time), 18));
        return;
    case 18:
        // Marks the mover idle before the movement, so only what the movement loads remains.
        // `answer_after_movement` then gives the response.
        answer_done();
        if (scenario.multimodal_routing && (is_multimodal(plan->mode) || is_fail(plan->mode)))
            mover->_Do_Multimodal_Movement();
        else
            mover->_Do_Movement();
        answer_after_movement();
        return;
    case 24:
        // Sub-iterations 24 and 96 are only valid for TAXI trips. Others reach the error below.
        if (plan->mode != TAXI)
            break;
        if (mover->is_moving || mover->tnc_request == nullptr)
        {
            response.set(done());
            return;
        }
        // Nobody picked the person up: the request is withdrawn and the person arrives without simulation (in
        // the next iteration at the earliest: an arrival kept before the end of the day may lie behind).
        mover->_Schedule_Artificial_Arrival_Event();
        response.set(at(std::max(step_of(mover->artificial_arrival_time), current._iteration + 1), 0));
        mover->_withdraw_tnc_request();
        return;
    case 96:
        if (plan->mode != TAXI)
            break;
        // Books the TNC trip for the plan and leaves the mover without an event of its own.
        mover->_schedule_person_movements_using_TNC(plan);
        answer_done();
        return;
    case 98:
        // Already on board, or served: nothing to wait for.
        if (mover->is_moving || mover->tnc_request == nullptr)
        {
            answer_done();
            return;
        }
        // The person is marked with movement state 4 while waiting for the pickup.
        person->movement_state = 4;
        mover->_wait_for_tnc_pickup();
        // The pickup is given up at the last iteration of the run, which still runs (in that iteration
        // itself there is no later step to give up in).
        mover->next_event_time = end_of_run();
        if (const velmora::Time_Step last = velmora::World::Instance()->num_iterations() - 1; current._iteration < last)
            response.set(at(last, 24));
        else
            response.set(done());
        return;
    case 99:
        // The slot is cleared before the arrival, so `answer_idle` sees only trips loaded during
        // it.
        before_arrival();
        mover->_person_arrived_after_tnc();
        answer_idle();
        return;
    // Loaded by `_check_if_parked_at_destination` when the walk from the facility ends.
    case 40:
    {
        Activity_Plan* activity = mover->_Activity_Plan();
        if (activity != nullptr)
            person->current_location = activity->location;
        plan->vehicle = person->vehicle;
        before_arrival();
        // Trajectory output follows the person's car, if any.
        plan->_arrive_to_destination(person->vehicle != nullptr && person->vehicle->write_trajectory);
        answer_idle();
        return;
    }
    case 41:
        // Loaded by `_walk_to_parking_lot`: the car leaves the facility. With `parking_facility`
        // cleared, `_Do_Movement` does not send the person walking again.
        mover->parking_facility->_Unpark_Vehicle(person->vehicle, 0);
        mover->parked_car_drive_link = nullptr;
        mover->parked_car_walk_link = nullptr;
        mover->parked_vehicle = nullptr;
        mover->parking_facility = nullptr;
        // Answered as after the start at 18: a drive that cannot start arrives without simulation.
        answer_done();
        mover->_Do_Movement();
        answer_after_movement();
        return;
    case 5000:
    {
        // The scooter ride lasts t seconds, after which 5001 lands the person.
        person->movement_state = 11;
        const float t = mover->_person_boarded_escooter(person);
        response.set(at(velmora::Future_Step(units::time::second_t(t)), 5001));
        return;
    }
    case 5001:
        before_arrival();
        mover->_person_arrived_after_escooter();
        plan->_arrive_to_destination(person->write_trajectory);
        answer_idle();
        return;
    default:
        break;
    }
    // Reached by unknown sub-iterations, and by 24 or 96 on a trip that is not TAXI.
    RAISE_ERROR(mover_source_path, __LINE__,
                "should not reach this point in conditional, improper response.revision set at some point.");
}

// Loads the mover's event only when nothing is pending (time at end of run or 0) or the pending
// one is sub-iteration 22, 24, 26 or 28. A different request is otherwise dropped with a warning,
// and a request for -1 is dropped silently.
template <class MasterType>
void Person_Mover_Implementation<MasterType>::_Schedule_Load_Event(velmora::Time_Step step, int sub_iteration)
{
    using namespace Mover_Time;
    const bool free = same_time(next_event_time, end_of_run()) || same_time(next_event_time, 0.0f) ||
                      next_sub_iteration == 22 || next_sub_iteration == 24 || next_sub_iteration == 26 ||
                      next_sub_iteration == 28;
    if (free)
    {
        this->template Load_Event<Self>(&Movement_Event_Controller, static_cast<int>(step), sub_iteration);
        next_sub_iteration = sub_iteration;
        // The slot's time is the step's start in seconds, e.g. step 3600 at 1000 ms gives 3600.
        next_event_time = static_cast<float>(static_cast<double>(step) * velmora::miliseconds_per_iteration / 1000.0);
        return;
    }
    if (sub_iteration != next_sub_iteration && sub_iteration != -1)
        velmora::Velmora_Logging_Interface::warnStream()
            << "Changing from: " << next_sub_iteration << "; to: " << sub_iteration;
}

// Reads the network events on the trip's first link. Weather may send the person elsewhere, while
// an accident on any link of the trajectory only prints an advisory.
template <class MasterType>
void Person_Mover_Implementation<MasterType>::_Do_Pretrip_Information_Acquisition()
{
    using Accident_Event = Network_Event_Components::Implementations::Accident_Network_Event;
    Movement_Plan* plan = _Movement_Plan();
    const auto* record = plan->origin_link != nullptr ? plan->origin_link->network_event_record : nullptr;
    if (record == nullptr)
        return;
    std::vector<Weather_Event*> weather;
    record->_Get_Network_Events(weather);
    for (Weather_Event* event : weather)
        _Evaluate_Network_Event_sfinae(event);

    std::vector<Accident_Event*> accidents;
    record->_Get_Network_Events(accidents);
    for (const Accident_Event* event : accidents)
    {
        const bool on_route = std::any_of(plan->trajectory.begin(), plan->trajectory.end(), [&](const auto* unit) {
            return std::find(event->affected_links.begin(), event->affected_links.end(), unit->link) !=
                   event->affected_links.end();
        });
        if (on_route)
            std::cout << "\nACCIDENT_ADVISORY: there is an accident along your route.";
    }
}

// Returns 0 when the trip is left as it is, else the activity's new start. Only an activity other
// than home, work or school whose destination zone the weather affects is moved.
template <class MasterType>
float Person_Mover_Implementation<MasterType>::_Evaluate_Network_Event_sfinae(Weather_Event* event)
{
    using namespace Vehicle_Components::Types;
    using namespace Activity_Components::Types;
    Movement_Plan* plan = _Movement_Plan();
    Activity_Plan* activity = _Activity_Plan();
    if (activity == nullptr)
        return 0;
    const auto* zone = plan->destination_zone();
    switch (activity->activity_type)
    {
    case WORK_AT_HOME_ACTIVITY:
    case HOME_ACTIVITY:
    case WORK_ACTIVITY:
    case SCHOOL_ACTIVITY:
    case PART_TIME_WORK_ACTIVITY:
        return 0;
    default:
        break;
    }
    const auto& zones = event->affected_zones;
    if (zone == nullptr || std::find(zones.begin(), zones.end(), zone) == zones.end())
        return 0;

    informed_by_network_event = true;
    parent_person->informed_by_network_event = true;
    if (zone->internal_id == -1)
        std::cout << "\nWhy is this destination null? personid=" << _Person_Id() << ": type=" << activity->activity_type;
    const float now = Mover_Time::now();
    const auto* previous = parent_person->scheduler->previous_activity_plan_by_time(now, true);
    // Travel is timed from the previous activity's place, or from home when there is none.
    Activity_Location* from = previous != nullptr ? previous->location : parent_person->household->Home_Location();
    // Only the places the weather leaves alone are offered.
    Activity_Location* destination =
        parent_person->planner->destination_chooser->Choose_Destination(activity, &event->unaffected_locations);
    if (destination == nullptr)
        return 0;
    plan->destination_location = destination;
    activity->location = destination;
    switch (plan->mode)
    {
    case BUS:
    case RAIL:
    case BIKE:
    case WALK:
    case PARK_AND_RIDE:
    case KISS_AND_RIDE:
    case PARK_AND_RAIL:
    case KISS_AND_RAIL:
        // Walk, bike and transit trips end on the new place's first walk link, others on its first
        // road link. `at` raises when there is none.
        plan->destination_link = destination->destination_walk_links.at(0);
        break;
    default:
        plan->destination_link = destination->destination_links.at(0);
        break;
    }
    // The new start is now plus the travel time from there by the activity's mode.
    const float t = MasterType::network->Get_TTime(from, destination, activity->mode, now, false, false);
    activity->_Start_Time(now + t);
    return activity->start_time;
}

// Prepares the trip before it leaves. Not-routed trips return early and start with an arrival
// without simulation. Routed ones get routing scheduled 1 s ahead.
template <class MasterType>
void Person_Mover_Implementation<MasterType>::_Do_Pretrip_Routing()
{
    using namespace Vehicle_Components::Types;
    using namespace Activity_Components::Types;
    const auto& scenario = *MasterType::scenario;
    Movement_Plan* plan = _Movement_Plan();
    Person* person = parent_person;
    // The person's factor is the information gap that every search of the trip hands to its agent.
    if (!scenario.convergence_mode)
        plan->routing_gap = person->route_cost_factor;

    Mode mode = plan->mode;
    if (person->household == nullptr)
    {
        // A person without a household skips the planner: bike, walk and HOV are not routed. Other
        // modes load the person's router directly at the departure step, sub-iteration 3.
        if (mode == BIKE || mode == WALK || mode == HOV)
            return;
        auto* router = person->router;
        router->movement_plan = plan;
        router->departure_time = plan->departure_time;
        router->template Load_Event<std::remove_pointer_t<decltype(router)>>(
            &std::remove_pointer_t<decltype(router)>::Compute_Route_Condition,
            static_cast<int>(Mover_Time::step_of(plan->departure_time)), 3);
        return;
    }

    const auto* origin_zone = _Origin_Zone();
    const auto* destination_zone = plan->destination_zone();
    constexpr std::int32_t unsimulated_area = 98;
    // Both ends in the unsimulated area type make the trip unsimulated unless it parks for
    // transit. `_Do_Movement` then arrives without simulation.
    if (origin_zone != nullptr && destination_zone != nullptr && origin_zone->area_type == unsimulated_area &&
        destination_zone->area_type == unsimulated_area && mode != PARK_AND_RIDE && mode != PARK_AND_RAIL)
    {
        plan->trip_type = Demand_Components::Types::UNSIMULATED;
        return;
    }

    // A return leg of a drive-to-transit tour takes back the parked car and its links.
    if (mode >= RIDE_AND_UNPARK && mode <= RAIL_AND_REKISS && parked_vehicle != nullptr)
    {
        plan->park_link = parked_car_drive_link;
        plan->unpark_link = parked_car_walk_link;
        parked_vehicle->_Assign_To_Person(person, plan);
    }

    Activity_Location* home = person->household->Home_Location();
    // Drive-to-transit is only started from home. Elsewhere it becomes BUS.
    if (is_drive_to_transit(mode) && plan->origin_location != home)
    {
        plan->set_mode(BUS);
        mode = BUS;
    }

    if (mode == SOV)
    {
        Activity_Plan* activity = _Activity_Plan();
        // Parking is wanted for a trip without an activity, or to another place. Pickups,
        // charging, home and the unsimulated area never want it.
        const bool wants_parking =
            activity == nullptr ||
            (plan->origin_location != plan->destination_location && activity->activity_type != PICK_UP_OR_DROP_OFF_ACTIVITY &&
             activity->activity_type != EV_CHARGING_ACTIVITY && activity->location != home &&
             (destination_zone == nullptr || destination_zone->area_type != unsimulated_area));
        // The car stands in a facility: the trip starts from the facility's drive link and place.
        if (parking_facility != nullptr)
        {
            Link* access = parking_facility->_links.at(0);
            if (access->link_type == Link_Components::Types::WALK)
                RAISE_ERROR(mover_source_path, __LINE__, "Cannot be walk link");
            plan->origin_link = access;
            plan->origin_location = access->activity_locations.empty() ? nullptr : access->activity_locations.front();
            if (person->vehicle == nullptr)
                RAISE_ERROR(mover_source_path, __LINE__, "No vehicle with person after parking it in the previous trip?");
            if (wants_parking)
                _plan_for_parking_at_destination();
            Vehicle* car = parked_vehicle != nullptr ? parked_vehicle : person->vehicle;
            // When the car will not take the person, the person's own car or no car at all raises
            // an error. A different own car gets this plan.
            if (car->_Assign_To_Person(person, plan))
                person->vehicle = car;
            else if (person->vehicle == car || person->vehicle == nullptr)
                RAISE_ERROR(mover_source_path, __LINE__, "Vehicle got assigned to somebody else!!");
            else
                person->vehicle->movement_plan = plan;
        }
        else
        {
            // A car trip from where no car of the person stands takes a free car of the household.
            if (person->vehicle == nullptr)
                if (Vehicle* car = _Free_Household_Vehicle(); car != nullptr && car->_Assign_To_Person(person, plan))
                    person->vehicle = car;
        }
        // Away from a facility, parking is reserved only when the scenario simulates it. From a
        // facility it was reserved above regardless.
        if (parking_facility == nullptr && wants_parking && scenario.simulate_parking)
        {
            if (person->vehicle == nullptr)
                RAISE_ERROR(mover_source_path, __LINE__, "No vehicle with person to start a new SOV trip");
            _plan_for_parking_at_destination();
        }
    }
    else if (!scenario.multimodal_routing || is_fail(mode) || mode == BIKE || mode == WALK || mode == HOV)
    {
        // Not routed: the trip arrives without simulation when it starts.
        return;
    }
    // Every trip not returned above is routed by the planner 1 s from now.
    person->planner->_Schedule_New_Routing(Mover_Time::now() + 1.0f, plan);
}

// Chooses the trip's mode again from now, with the choices the car's whereabouts allow. It then
// restarts the trip at 14 or 16 on the next whole second.
template <class MasterType>
void Person_Mover_Implementation<MasterType>::_Replan_Movement(bool taxi, bool walk_transit, bool park_and_ride,
                                                               bool tnc_and_ride, bool micromobility)
{
    using namespace Vehicle_Components::Types;
    Person* person = parent_person;
    Movement_Plan* plan = _Movement_Plan();
    person->movement_state = 0;

    auto* household = person->_Household();
    Vehicle* free_vehicle = _Free_Household_Vehicle();

    const bool holds = person->vehicle != nullptr;
    const bool parked = parking_facility != nullptr;
    const bool free = free_vehicle != nullptr;
    const bool at_home = person->current_location == household->Home_Location();

    // The choice the person has, and the car a car mode takes.
    bool choose = true;
    bool sov_available = true;
    bool park_and_ride_available = park_and_ride;
    Mode mode = SOV;
    Vehicle* car = nullptr;
    if (holds)
    {
        // With the car parked and a household car free, the held car is not used.
        car = parked && free ? nullptr : person->vehicle;
        if (parked)
        {
            // A parked car decides without a choice: HOV when a free household car exists, SOV
            // otherwise.
            choose = false;
            mode = free ? HOV : SOV;
        }
    }
    else if (free)
    {
        car = free_vehicle;
        if (parked)
            choose = false;
        else if (!at_home)
            sov_available = park_and_ride_available = false;
    }
    else if (parked)
    {
        choose = false;
        mode = HOV;
    }
    else
        sov_available = park_and_ride_available = false;

    Activity_Plan* activity = _Activity_Plan();
    // A reserved facility keeps the trip by car.
    if (reserved_parking_facility != nullptr)
        mode = SOV;
    else if (choose && activity != nullptr)
        mode = person->planner->mode_chooser->_Choose_Mode(activity, sov_available, taxi, walk_transit,
                                                            park_and_ride_available, tnc_and_ride, micromobility);
    else if (choose)
        mode = plan->mode;

    // A car mode needs a usable car. A free household car must have status 0 or 3 and accept the
    // person, and anything else turns the trip to HOV.
    if (mode == SOV || mode == PARK_AND_RIDE || mode == PARK_AND_RAIL)
    {
        bool usable = false;
        if (car != nullptr && car == free_vehicle)
            usable = (car->simulation_status == 0 || car->simulation_status == 3) && car->_Assign_To_Person(person, plan);
        else if (car != nullptr)
        {
            car->movement_plan = plan;
            // A held car in a facility must have status 4.
            if (car->simulation_status != 4 && parked)
                RAISE_ERROR(mover_source_path, __LINE__, "Was previously assuming assigned vehicle is not used by others.");
            usable = true;
        }
        if (!usable)
            mode = HOV;
    }

    plan->departure_time = static_cast<float>(velmora::Future_Time(units::time::second_t(1)).value());
    plan->set_mode(mode);
    plan->valid_trajectory = false;
    plan->_Update_Locations(plan->origin_location, plan->destination_location);
    replanned = true;

    const float now = Mover_Time::now();
    // Pre-trip information (14) only when leaving more than 2 s from now, else routing at once
    // (16).
    const int sub_iteration = plan->departure_time > now + 2.0f ? 14 : 16;
    _Schedule_Load_Event(Mover_Time::step_of(std::round(now) + 1.0f), sub_iteration);
}

// Starts the trip. A free car on a valid trajectory enters its first link. A car waiting in a
// facility away from the person is fetched on foot first. Most other cases arrive without
// simulation.
template <class MasterType>
void Person_Mover_Implementation<MasterType>::_Do_Movement()
{
    using namespace Vehicle_Components::Types;
    const auto& scenario = *MasterType::scenario;
    Movement_Plan* plan = _Movement_Plan();
    Person* person = parent_person;
    Activity_Plan* activity = _Activity_Plan();
    const Mode mode = plan->mode;

    // Leaving home records the tour mode read by `_Arrive_At_Destination`.
    if (person->planner != nullptr && person->household != nullptr &&
        plan->origin_location == person->household->Home_Location())
        leave_home_mode = mode;
    Vehicle* vehicle = person->vehicle;
    // The car may move when its status is 0 or 3, or 4 while it stands in the facility.
    const bool vehicle_free =
        vehicle != nullptr && (vehicle->simulation_status == 0 || vehicle->simulation_status == 3 ||
                               (vehicle->simulation_status == 4 && parking_facility != nullptr));

    is_moving = true;
    next_event_time = Mover_Time::end_of_run();
    // Clears the slot so that events loaded from here, or the arrival, find it free.
    next_sub_iteration = -1;

    // Unsimulated trips, and trips to the same place other than charging, arrive without
    // simulation.
    if (plan->trip_type == Demand_Components::Types::UNSIMULATED ||
        (activity != nullptr && activity->activity_type != Activity_Components::Types::EV_CHARGING_ACTIVITY &&
         plan->origin_location == plan->destination_location))
    {
        _Schedule_Artificial_Arrival_Event();
        return;
    }

    const bool drive_mode = mode == SOV || mode == TRUCK || is_freight_vehicle(mode);
    // On a single link, only driving is still simulated.
    if (activity != nullptr && plan->origin_link == plan->destination_link)
    {
        if (!drive_mode)
        {
            _Schedule_Artificial_Arrival_Event();
            return;
        }
    }
    else if (mode == TAXI)
    {
        const std::int32_t state = person->movement_state;
        // These movement states mean the person is already being served, and nothing is started.
        if (state == 2 || state == 4 || state == 10 || state == 11 || state == 12)
            return;
        if (scenario.use_tnc_system)
        {
            // With the TNC system the person waits for a vehicle instead of moving.
            is_moving = false;
            _schedule_person_movements_using_TNC(plan);
        }
        else
            _Schedule_Artificial_Arrival_Event();
        return;
    }
    else if (!drive_mode && activity != nullptr)
    {
        _Schedule_Artificial_Arrival_Event();
        return;
    }

    if (plan->valid_trajectory && vehicle_free)
    {
        // The car stands in a facility away from the person: walk there first. A network without walk links
        // gives the facility none, and the car is fetched all the same.
        if (parking_facility != nullptr && parked_car_drive_link != nullptr && parked_vehicle != nullptr)
        {
            _walk_to_parking_lot();
            return;
        }
        person->current_location = plan->destination_location;
        // A car queued at a charging station leaves the queue (a car not in it is not found there).
        if (auto* powertrain = vehicle->ev_powertrain; powertrain != nullptr && powertrain->_station != nullptr)
            powertrain->_station->_remove_from_charging_queue(vehicle->_charging_view());
        Link* first = plan->_next_link();
        // The first link must be a drive link: its type must not come after EXTERNAL in the
        // enumeration.
        if (first != nullptr && first->link_type <= Link_Components::Types::EXTERNAL)
        {
            vehicle->movement_plan = plan;
            plan->vehicle = vehicle;
            first->_accept_vehicle_from_origin(vehicle);
            return;
        }
        velmora::Velmora_Logging_Interface::warnStream()
            << "invalid movement trajectory specified.  Trip advanced to end-point without simulation.";
        velmora::Velmora_Logging_Interface::warnStream()
            << "The origin link on the movement plan does not match with the first link on the trajectory.";
        _Schedule_Artificial_Arrival_Event();
        return;
    }
    // A trip without activity or planner neither moves nor arrives.
    if (activity == nullptr || person->planner == nullptr)
    {
        velmora::Velmora_Logging_Interface::warnStream()
            << "invalid movement trajectory specified for generic trip. This trip will be ignored in the simulation.";
        return;
    }
    velmora::Velmora_Logging_Interface::warnStream()
        << "invalid movement trajectory specified.  Trip advanced to end-point without simulation.";
    _Schedule_Artificial_Arrival_Event();
}

// Loads the scheduler's first trip unless the person is moving or has no scheduler. `removed` is
// the plan just taken off the schedule.
template <class MasterType>
void Person_Mover_Implementation<MasterType>::_Schedule_Next_Trip(const Movement_Plan* removed)
{
    using namespace Mover_Time;
    if (is_moving || parent_person->scheduler == nullptr)
        return;
    const velmora::Time_Step current = velmora::World::Instance()->current_revision()._iteration;
    // Waiting to start a trip: its first event (14, or 16 when it leaves at once) has not run yet.
    const bool waiting =
        (next_sub_iteration == 14 || next_sub_iteration == 16) && step_of(next_event_time) > current;
    if (waiting && removed != nullptr && removed == movement_plan)
    {
        // The trip waited for left the schedule: its event is dropped, and the next trip, if any, taken.
        movement_plan = nullptr;
        next_event_time = end_of_run();
        next_sub_iteration = -1;
        // The old event is loaded again at the iteration count, which lies after the run.
        this->template Load_Event<Self>(&Movement_Event_Controller,
                                        static_cast<int>(velmora::World::Instance()->num_iterations()), 0);
    }
    auto* scheduler = parent_person->scheduler;
    Movement_Plan* next = nullptr;
    {
        // The front is read under the scheduler's container lock.
        velmora::ScopedLock lock(scheduler->container_lock);
        if (!scheduler->movement_plans.empty())
            next = static_cast<Movement_Plan*>(scheduler->movement_plans.front());
    }
    if (next == nullptr)
        return;
    // An earlier trip takes the place of the one waited for.
    if (waiting && movement_plan != nullptr)
    {
        // The trip waited for is kept unless the front leaves earlier. Freeing the slot lets the
        // earlier trip take over.
        if (next == _Movement_Plan() || next->departure_time >= _Movement_Plan()->departure_time)
            return;
        next_event_time = end_of_run();
    }
    const float departure = next->departure_time;
    const float clock = now();
    const velmora::Time_Step departure_step = step_of(departure);
    // Two steps before departure, but not before the next iteration. E.g. departure step 3600 at
    // iteration 100 gives 3598, and departure step 1 gives 101.
    const velmora::Time_Step step =
        std::max<velmora::Time_Step>(current + 1, departure_step > 2 ? departure_step - 2 : 0);
    // Any other pending event keeps its place.
    const bool free = same_time(next_event_time, end_of_run()) || same_time(next_event_time, 0.0f);
    if (!free)
        return;
    movement_plan = next;
    // Pre-trip information (14) only when leaving more than 2 s from now, else routing at once
    // (16).
    _Schedule_Load_Event(step, departure > clock + 2.0f ? 14 : 16);
}

// First household car, in the household's order, that has no person and status 0 or 3, found under
// the household lock. Returns nullptr when there is none or no household.
template <class MasterType>
typename Person_Mover_Implementation<MasterType>::Vehicle*
Person_Mover_Implementation<MasterType>::_Free_Household_Vehicle() const
{
    auto* household = parent_person->_Household();
    if (household == nullptr)
        return nullptr;
    velmora::ScopedLock lock(household->lock);
    for (Vehicle* v : household->vehicles)
        if (v->person == nullptr && (v->simulation_status == 0 || v->simulation_status == 3))
            return v;
    return nullptr;
}

} // namespace Person_Components::Implementations
