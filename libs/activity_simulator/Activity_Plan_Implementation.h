#pragma once
// Activity plans: one activity of one person with what is needed to plan it (where, by which mode, when, for
// how long, with whom, the trip that leads there) and a revision for each planning step still to run.
//
// Basic_Activity_Plan_Implementation<MasterType, Derived> is the one algorithm; the plan classes derive from
// it with themselves as Derived (the plain plan passes void) and differ only in their own type: which
// component manager they are scheduled with and the few fields they add. A step is done when its revision's
// iteration has reached the run's number of iterations.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include "activity_simulator/Activity_Simulator_Types.h"
#include "activity_simulator/PLOVAS_Person_Properties_Implementation.h"
#include "core/Memory_Allocation.h"
#include "core/Runtime_Error.h"
#include "core/World.h"
#include "core/m_array.h"
#include "repository/Distribution_Implementations.h"
#include "tnc_operator/TNC_Operator_Chooser_Implementation.h"
#include "traveler_simulator/Activity_Plan_Base.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_vocabulary/Traveler_Simulator_Types.h"

namespace Activity_Components::Implementations
{
// Plans made so far in this process; a new plan takes the next value as its unique id (the first plan gets
// 1). Plans are made on every worker thread, hence atomic.
extern std::atomic<std::int32_t> activityCounter;

// The revision of a step that is done: {sub-iteration 0xFFFFFFFF, the run's number of iterations}.
velmora::Revision done_revision();
// A step that is not scheduled: all bits set.
inline constexpr velmora::Revision unscheduled_revision = velmora::Revision::from_value(~std::uint64_t(0));
// The sub-iteration of a plan's free step.
inline constexpr std::uint32_t free_sub_iteration = 9823247;
// The sub-iteration at which a plan that has put its trip into the schedule hands it to the person's mover,
// in the iteration of the add step: after every add step (25 to 99) and ride-hailing vehicle event (90 to
// 108). No event of a mover runs there, nor anything else that reaches a person, so the hand-over never
// changes a mover while one of its events runs (the engine stores an event's answer after it returns).
inline constexpr std::uint32_t hand_over_sub_iteration = 110;

// What Display_Activity writes, one NOTICE entry a line.
struct Activity_Dump
{
    std::int32_t sequence_number, unique_id, activity_type;
    bool active;
    velmora::Revision involved_persons, mode, duration, location, start, route;
    float duration_seconds, start_seconds;
    std::int32_t mode_code;
};
void log_activity(const Activity_Dump& dump);

template <class MasterType, class Derived = void> class Basic_Activity_Plan_Implementation;

// The concrete plan class: Derived, or the plain plan itself.
template <class MasterType, class Derived> struct Plan_Class
{
    using type = Derived;
};
template <class MasterType> struct Plan_Class<MasterType, void>
{
    using type = Basic_Activity_Plan_Implementation<MasterType, void>;
};

// The state of a plan and the operations that need nothing of its class; the person's schedule lists plans of
// every class by it.
template <class MasterType> class Activity_Plan_State : public Activity_Plan_Base
{
public:
    using Planner = typename MasterType::person_planner_type;
    using Person = typename MasterType::person_type;
    using Movement_Plan = typename MasterType::movement_plan_type;
    using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;
    using Revision = velmora::Revision;

    std::int32_t unique_id = activityCounter.fetch_add(1) + 1;
    bool active = false;                    // shown as "valid"
    Planner* planner = nullptr;             // null for a plan of no person
    Movement_Plan* movement_plan = nullptr; // owned; null until the route step makes it
    std::int32_t sequence_number = 0;       // number within the person, set by the creator
    float creation_time = 0;                // seconds
    // 0 or 1 from the attribute model, 2 for plans whose attributes are given.
    std::int32_t location_flag = 0, mode_flag = 0, start_flag = 0, duration_flag = 0,
                 involved_persons_flag = 0;
    std::vector<Person*> involved_persons; // others taking part, e.g. the child of a pick-up
    float start_time = 0;                  // seconds
    float first_duration = -999;           // the first duration given while it was negative
    float expected_travel_time = 0;        // of the trip to this activity, seconds
    Revision location_revision = unscheduled_revision;
    Revision mode_revision = unscheduled_revision;
    Revision start_revision = unscheduled_revision;
    Revision duration_revision = unscheduled_revision;
    Revision involved_persons_revision = unscheduled_revision;
    Revision route_revision = unscheduled_revision;
    Revision free_revision = unscheduled_revision;

    // A plan that goes while it still holds its trip (its free step falls after the end of the run, and the
    // world's end destroys it) releases the trip with it.
    ~Activity_Plan_State() override
    {
        if (movement_plan != nullptr)
            Movement_Plan_Components::Implementations::Release_Movement_Plan(movement_plan);
    }

    float end_time() const { return start_time + duration; }

    // Ends the planning; each plan class moves its own event.
    virtual void _Free_Activity() = 0;
    // Retimes the trip here between the two places, leaving no earlier than `earliest`; each plan class
    // times it its own way. False when the trip cannot be made.
    virtual bool _Update_Movement_Plan(Activity_Location* origin, Activity_Location* destination, float earliest) = 0;

    // The traveller has arrived (every plan class alike): a ride-hailing trip of no person is recorded, a
    // person's arrival goes to the person's mover.
    void _Arrive_At_Activity() override
    {
        if (planner != nullptr)
        {
            planner->person->_Mover()->_Arrive_At_Destination();
            return;
        }
        if (MasterType::scenario->use_tnc_system && this->mode == Vehicle_Components::Types::TAXI &&
            MasterType::demand != nullptr && this->movement_plan != nullptr)
        {
            const bool write_path = this->movement_plan->vehicle != nullptr && this->movement_plan->vehicle->write_trajectory;
            MasterType::demand->_Add_Trip_Record(this->movement_plan, write_path);
        }
    }

    // The value of time of the person's mode chooser for the mode and this activity's type.
    std::optional<float> traveller_value_of_time(Mode trip_mode) const override
    {
        if (planner == nullptr || planner->mode_chooser == nullptr)
            return std::nullopt;
        return planner->mode_chooser->_Value_of_Travel_Time(trip_mode, this->activity_type);
    }

    // After the end of the run: twice the end; exactly zero: 0; now or later: t; in the past or negative: one
    // second after the current iteration (0 while the clock is negative).
    void _Start_Time(float t)
    {
        const float end = end_of_run();
        const float now = current_time();
        if (t > end)
            start_time = 2 * end;
        else if (std::abs(t) < std::numeric_limits<float>::min())
            start_time = t;
        else if (t >= 0 && t >= now)
            start_time = t;
        else
            start_time =
                now < 0 ? 0.0f : static_cast<float>(velmora::Future_Time(units::time::second_t(1)).value());
    }

    // Negative: 300 s; beyond the end of the run: the end. The first duration takes d while it is negative.
    void _Duration(float d)
    {
        duration = clamped_duration(d);
        if (first_duration < 0)
            first_duration = d;
    }

    // move_start: keep the duration and start at t - duration. Otherwise keep the start; an end before it
    // gives 300 s (or the run's end if shorter).
    void _End_Time(float t, bool move_start)
    {
        if (move_start)
        {
            _Start_Time(t - duration);
            return;
        }
        if (t < start_time)
        {
            duration = std::min(300.0f, end_of_run());
            if (first_duration < 0)
                first_duration = duration;
            return;
        }
        _Duration(t - start_time);
    }

    bool _Location_Is_Planned() const { return planned(location_revision); }
    bool _Mode_Is_Planned() const { return planned(mode_revision); }
    bool _Start_Is_Planned() const { return planned(start_revision); }
    bool _Route_Is_Planned() const { return planned(route_revision); }

    static bool _Is_Current_Iteration(const Revision& r)
    {
        const Revision& now = velmora::World::Instance()->current_revision();
        return r._iteration == now._iteration && r._sub_iteration == now._sub_iteration;
    }

    // Takes another plan's attributes and steps; this plan's unique id, movement plan, creation time and
    // expected travel time stay.
    template <class Other> void _Copy(const Other& other)
    {
        active = other.active;
        planner = other.planner;
        sequence_number = other.sequence_number;
        activity_type = other.activity_type;
        location_flag = other.location_flag;
        mode_flag = other.mode_flag;
        start_flag = other.start_flag;
        duration_flag = other.duration_flag;
        involved_persons_flag = other.involved_persons_flag;
        location = other.location;
        mode = other.mode;
        _Start_Time(other.start_time);
        _Duration(other.duration);
        involved_persons = other.involved_persons;
        location_revision = other.location_revision;
        mode_revision = other.mode_revision;
        start_revision = other.start_revision;
        duration_revision = other.duration_revision;
        involved_persons_revision = other.involved_persons_revision;
        route_revision = other.route_revision;
        free_revision = other.free_revision;
    }

    // The planning time of a pick-up or drop-off made for an escort whose generator has made n of them:
    // early in the day a slot spread by 3 s an escort activity, else three seconds from now.
    template <class Generator> static float _Set_Pickup_Plan_Time(const Generator& generator)
    {
        const std::int32_t n = 3 * generator.pickup_dropoff_count;
        const auto now = static_cast<std::int64_t>(current_time());
        if (now <= 300)
            return static_cast<float>(270 + n);
        if (now <= 396)
            return static_cast<float>(333 + n);
        return static_cast<float>(velmora::Future_Time(units::time::second_t(3)).value());
    }

    void Display_Activity(const char* /*prefix*/) const
    {
        log_activity({sequence_number, unique_id, activity_type, active, involved_persons_revision,
                      mode_revision, duration_revision, location_revision, start_revision, route_revision,
                      duration, start_time, static_cast<std::int32_t>(mode)});
    }

protected:
    static float current_time() { return static_cast<float>(velmora::Current_Time_t().value()); }
    static float end_of_run() { return static_cast<float>(velmora::End_Time_t().value()); }
    static float clamped_duration(float d)
    {
        if (d < 0)
            return 300.0f;
        const float end = end_of_run();
        return d > end ? end : d;
    }

private:
    bool planned(const Revision& r) const
    {
        return active && r._iteration >= velmora::World::Instance()->num_iterations();
    }
};

template <class MasterType, class Derived>
class Basic_Activity_Plan_Implementation
    : public velmora::Velmora_Component<
          MasterType, velmora::TypeList<typename Plan_Class<MasterType, Derived>::type, velmora::NULLTYPE>,
          velmora::Execution_Object>,
      public Activity_Plan_State<MasterType>
{
public:
    using Self = typename Plan_Class<MasterType, Derived>::type;
    using Revision = velmora::Revision;

    Basic_Activity_Plan_Implementation() = default;
    ~Basic_Activity_Plan_Implementation() override = default;

protected:
    // Where a plan that is made with its attributes given starts: no duration, its start kept, no place, SOV,
    // no trip, and the free step done.
    void _Reset_Attributes(Activity_Components::Types::ACTIVITY_TYPES type)
    {
        this->activity_type = type;
        this->duration = 0;
        if (this->first_duration < 0)
            this->first_duration = 0;
        this->_Start_Time(this->start_time);
        this->location = nullptr;
        this->mode = Vehicle_Components::Types::SOV;
        this->movement_plan = nullptr;
        this->free_revision = done_revision();
    }

    // Every attribute given (their flags set to `flag`), so only the route step is pending: at sub-iteration
    // `sub` of `iteration`.
    void _Route_Only(std::int32_t flag, velmora::Time_Step iteration, std::uint32_t sub)
    {
        this->location_flag = this->mode_flag = this->start_flag = this->duration_flag =
            this->involved_persons_flag = flag;
        this->active = true;
        this->location_revision = this->mode_revision = this->start_revision = this->duration_revision =
            this->involved_persons_revision = done_revision();
        this->route_revision = Revision::from_value((std::uint64_t(iteration) << 32) | sub);
    }

public:
    using Location = typename Activity_Plan_State<MasterType>::Activity_Location;
    using Movement_Plan = typename Activity_Plan_State<MasterType>::Movement_Plan;
    using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;

    // Ends the planning: every step done and the plan's event moved to its free step two seconds on, where
    // the event releases the movement plan. The plan may be reached through a base class: its own manager
    // (its block's) is told, so the free step runs.
    void _Free_Activity() override
    {
        this->active = false;
        const Revision done = done_revision();
        this->involved_persons_revision = this->mode_revision = this->duration_revision =
            this->location_revision = this->start_revision = this->route_revision = done;
        this->free_revision = Revision::from_value(
            (std::uint64_t(velmora::Future_Step(units::time::second_t(2))) << 32) | free_sub_iteration);
        this->privReschedule(this->free_revision, this->block()->manager());
    }

    // Starts the planning at the earliest pending step; a plan with no step left to plan stops the run.
    void _Schedule_Activity_Events()
    {
        this->active = true;
        if (_Earliest_Step()._iteration >= velmora::World::Instance()->num_iterations())
        {
            this->Display_Activity("");
            RAISE_ERROR(activity_source_path, __LINE__, "Invalid planning times set!");
        }
        const Revision r = _Get_Next_Revision();
        this->template Load_Event<Self>(&Activity_Planning_Event_Controller, static_cast<int>(r._iteration),
                                        static_cast<int>(r._sub_iteration));
    }

    // The earliest pending step; with every step done, the add-to-schedule step one second on, in the
    // sub-iteration of the person's place in the household.
    Revision _Get_Next_Revision() const
    {
        const Revision m = _Earliest_Step();
        if (m._iteration < velmora::World::Instance()->num_iterations())
            return m;
        const std::int32_t i = this->planner->person->member_index;
        if (i < 0 || static_cast<std::int64_t>(i) >= Activity_Components::Types::distinct_activity_planning_subiterations)
            RAISE_ERROR(activity_source_path, __LINE__, "TOO MANY PEOPLE");
        return Revision::from_value((std::uint64_t(velmora::Future_Step(units::time::second_t(1))) << 32) |
                                    std::uint32_t(first_add_sub_iteration + i));
    }

    // The smallest of the seven step revisions.
    Revision _Earliest_Step() const
    {
        Revision m = this->location_revision;
        for (const Revision& r : {this->mode_revision, this->start_revision, this->duration_revision,
                                  this->involved_persons_revision, this->route_revision, this->free_revision})
            m = velmora::min(m, r);
        return m;
    }

    // The plan's event: the steps due now, then the next one. Two steps due at once (a step given the route's
    // sub-iteration) run one after the other.
    static void Activity_Planning_Event_Controller(Self* plan, velmora::Event_Response& response)
    {
        const Revision now = velmora::World::Instance()->current_revision();
        Revision next = plan->_Planning_Step(now);
        while (next == now)
            next = plan->_Planning_Step(now);
        response.set(next);
    }

    // The first step due now; answers the plan's next revision.
    Revision _Planning_Step(const Revision& now)
    {
        const Revision done = done_revision();
        if (this->duration_revision == now)
        {
            this->duration_revision = done;
            return _Get_Next_Revision();
        }
        if (this->involved_persons_revision == now)
        {
            this->involved_persons_revision = done;
            return _Get_Next_Revision();
        }
        if (this->location_revision == now)
        {
            this->location_revision = done;
            self()._Location_Planning_Event_Handler();
            return _Get_Next_Revision();
        }
        if (this->mode_revision == now)
        {
            this->mode_revision = done;
            self()._Mode_Planning_Event_Handler();
            return _Get_Next_Revision();
        }
        if (this->start_revision == now)
        {
            this->start_revision = done;
            self()._Start_Time_Planning_Event_Handler();
            this->start_revision = done;
            return _Get_Next_Revision();
        }
        if (this->route_revision == now)
        {
            this->route_revision = done;
            _Route_Planning_Event_Handler();
            this->route_revision = done;
            return _Get_Next_Revision();
        }
        if (this->free_revision == now)
        {
            if (this->movement_plan != nullptr)
            {
                this->movement_plan->_clear_trajectory();
                Movement_Plan_Components::Implementations::Release_Movement_Plan(this->movement_plan);
                this->movement_plan = nullptr;
            }
            return done;
        }
        if (now._sub_iteration >= first_add_sub_iteration &&
            now._sub_iteration <
                first_add_sub_iteration + Activity_Components::Types::distinct_activity_planning_subiterations)
        {
            // The mover takes a trip put into the schedule later in this iteration.
            if (_Add_Activity_To_Schedule_Event_Handler())
                return Revision::from_value((std::uint64_t(now._iteration) << 32) | hand_over_sub_iteration);
            // A plan dropped here still has its free step, which releases its trip.
            return this->active ? done : this->free_revision;
        }
        if (now._sub_iteration == hand_over_sub_iteration)
        {
            this->planner->person->scheduler->_Hand_Over_Next_Trip();
            return this->active ? done : this->free_revision;
        }
        if (this->route_revision._iteration >= now._iteration &&
            this->route_revision._iteration < velmora::World::Instance()->num_iterations())
            return this->route_revision;
        return done;
    }

    // Steps that only the attribute model's plans work in; the others just mark them done.
    void _Location_Planning_Event_Handler() {}
    void _Mode_Planning_Event_Handler() {}
    void _Start_Time_Planning_Event_Handler() {}

    // Makes the trip to this activity: from the previous activity's place (or from home when a visit there
    // fits the gap), timed to arrive at the start, and asks the planner to route it.
    void _Route_Planning_Event_Handler()
    {
        using namespace Vehicle_Components::Types;
        auto* person = this->planner->person;
        Location* home = person->household->Home_Location();
        auto* mp = velmora::Allocate<Movement_Plan>();
        mp->mode = this->mode;
        mp->mode_history.push_back(this->mode);
        mp->trip_type = Demand_Components::Types::ABM;
        const auto& parameters = Movement_Plan::routing_parameters();
        mp->value_of_travel_time = is_freight_vehicle(this->mode) ? parameters.VOT_freight : parameters.VOT_sov;
        mp->routed = false;
        if (person->person_record != nullptr)
            mp->traveler_id = person->person_record->id;
        mp->activity_plan = this;
        mp->update_VOTT();

        Location* destination = this->location != nullptr ? this->location : home;
        Location* origin = home;
        auto* prev = person->scheduler->previous_activity_plan(this);
        if (prev != nullptr && prev->location != nullptr)
        {
            origin = prev->location;
            const float gap = this->start_time - prev->end_time();
            const Mode prev_mode = prev->_Mode_Is_Planned() ? prev->mode : SOV;
            const float t1 = travel_time(prev->location, home, prev_mode, prev->end_time(), false, true);
            const float t2 = travel_time(home, destination, this->mode, this->start_time, true, false);
            const float minimum = MasterType::scenario->min_return_home_activity_duration;
            if (gap - std::max(2 * std::min(t1, t2), minimum) > t1 + t2 && destination != home)
                origin = home;
        }

        if (this->movement_plan != nullptr)
        {
            this->movement_plan->_clear_trajectory();
            Movement_Plan_Components::Implementations::Release_Movement_Plan(this->movement_plan);
        }
        this->movement_plan = mp;
        if (origin == nullptr || destination == nullptr)
            return;
        if (!_Update_Movement_Plan(origin, destination, State::current_time()))
        {
            record(Activity_Components::Types::MOVEMENT_PLAN_UPDATE_FAILED, -1);
            remove();
            return;
        }
        if (origin == destination)
            return;
        if (MasterType::scenario->do_planner_routing)
            this->planner->_Schedule_New_Routing(
                static_cast<float>(velmora::Future_Time(units::time::second_t(1)).value()), mp);
    }

    // Sets the trip's places and times from the activity: it leaves in time to arrive at the start, or at
    // once (one second after `earliest`) with the start moved back. False when the trip cannot be made: no
    // access to a place, no travel time, or an arrival beyond the run.
    bool _Update_Movement_Plan(Location* origin, Location* destination, float earliest) override
    {
        using namespace Vehicle_Components::Types;
        Movement_Plan* mp = this->movement_plan;
        if (!mp->_Update_Locations(origin, destination))
            return false;
        auto* a = static_cast<Self*>(mp->activity_plan);
        float tt = 0;
        const bool transit_with_car = (mp->mode >= PARK_AND_RIDE && mp->mode <= KISS_AND_RAIL) ||
                                      (mp->mode >= RIDE_AND_UNPARK && mp->mode <= 28);
        if (origin == destination && !transit_with_car &&
            this->activity_type != Activity_Components::Types::EV_CHARGING_ACTIVITY)
        {
            this->mode = NO_MOVE;
            mp->set_mode(NO_MOVE);
        }
        else
        {
            const bool to_home = destination == this->planner->person->household->Home_Location();
            tt = travel_time(origin, destination, a->mode, this->start_time, true, to_home);
            if (tt < 0)
                return false;
        }
        if (tt > State::end_of_run())
            return false;
        this->expected_travel_time = tt;
        float departure = this->start_time - tt;
        if constexpr (has_return_home_departure<Self>::value)
            if (a->activity_type == Activity_Components::Types::HOME_ACTIVITY)
                departure = a->return_home_departure_time;
        if (departure < earliest)
        {
            departure = earliest + 1;
            if (tt + departure > 2 * State::end_of_run())
                return false;
            this->_Start_Time(tt + departure);
        }
        mp->departure_time = departure;
        return true;
    }

    // Fits the routed trip into the person's day: children travel with an escort or by a mode allowed at
    // their age, or the activity is dropped with the reason recorded. True when the trip went into the
    // schedule, for the person's mover to take.
    bool _Add_Activity_To_Schedule_Event_Handler()
    {
        using namespace Vehicle_Components::Types;
        using namespace Activity_Components::Types;
        if (!this->_Route_Is_Planned())
        {
            this->Display_Activity("");
            RAISE_ERROR(activity_source_path, __LINE__,
                        "attempting to add activity to schedule before the route handler is called.");
        }
        Movement_Plan* mp = this->movement_plan;
        if (mp == nullptr || mp->origin_location == nullptr || mp->destination_location == nullptr)
        {
            record(NO_TRIP_LOCATIONS, -1);
            return false;
        }
        auto* person = this->planner->person;
        auto* household = person->_Household();
        const std::int32_t age = person->properties.age;
        const std::int32_t origin_id = mp->origin_location->uuid;
        const auto* network = MasterType::network;
        const auto* origin_zone = mp->origin_location->zone;
        const auto* destination_zone = mp->destination_location->zone;
        const float departure = mp->departure_time;
        const auto minutes = [&](Mode m)
        { return network->Get_TTime(origin_zone, destination_zone, m, departure, false, false) / 60.0f; };
        const float walk = minutes(WALK), bike = minutes(BIKE), bus = minutes(BUS), rail = minutes(RAIL);
        const auto after_school = [&]
        {
            if (this->activity_type != HOME_ACTIVITY)
                return false;
            const auto* prev = person->scheduler->previous_activity_plan(this);
            return prev != nullptr && prev->activity_type == SCHOOL_ACTIVITY;
        };
        const auto set_mode = [&](Mode m)
        {
            this->mode = m;
            mp->set_mode(m);
        };
        // Step 6 directly (no school-bus check), or the school-bus check first.
        bool check_school_bus = true;
        // Under the household lock: an escort, or else the fallback picks the mode (false: none allowed).
        const auto escort_or = [&](auto fallback)
        {
            velmora::ScopedLock lock(household->lock);
            if (auto* escort =
                    household->Get_Free_Escort_impl(this->start_time, this->start_time + 300, escort_place()))
            {
                add_escort(*escort, *mp);
                return true;
            }
            if (fallback())
                return true;
            record(NO_ALLOWED_MODE_FOR_CHILD, origin_id);
            remove();
            return false;
        };
        const auto choose = [&](Mode m)
        {
            set_mode(m);
            return true;
        };
        const bool at_school = this->activity_type == SCHOOL_ACTIVITY;
        if (age <= 5)
        {
            if (this->mode == NO_MOVE)
                check_school_bus = false;
            else if (!escort_or(
                         [&]
                         {
                             if (at_school || after_school())
                                 return choose(SCHOOLBUS);
                             if (this->activity_type == HOME_ACTIVITY)
                                 return choose(HOV);
                             return false;
                         }))
                return false;
        }
        else if (age <= 9)
        {
            if (this->mode == NO_MOVE)
                check_school_bus = false;
            else if (this->mode != SCHOOLBUS && !escort_or(
                                                    [&]
                                                    {
                                                        if (at_school || after_school())
                                                            return choose(SCHOOLBUS);
                                                        if (walk < 5)
                                                            return choose(WALK);
                                                        if (bike < 10)
                                                            return choose(BIKE);
                                                        if (this->activity_type == HOME_ACTIVITY)
                                                            return choose(HOV);
                                                        return false;
                                                    }))
                return false;
        }
        else if (age <= 15)
        {
            if (this->activity_type == WORK_AT_HOME_ACTIVITY)
            {
                if (this->mode == SCHOOLBUS)
                {
                    record(SCHOOL_BUS_NOT_ALLOWED, origin_id);
                    remove();
                    return false;
                }
                check_school_bus = false;
            }
            else if (this->mode == HOV && !escort_or(
                                              [&]
                                              {
                                                  std::vector<typename MasterType::tnc_operator_type*> operators;
                                                  const bool served = TNC_Operator_Components::Implementations::
                                                      TNC_Operator_Lookup::_get_operators_in_service_area(
                                                          *MasterType::scenario, *network, origin_zone,
                                                          destination_zone, TNC_Operator_Components::Types::person,
                                                          operators);
                                                  if (at_school && served)
                                                      return choose(TAXI);
                                                  if (after_school())
                                                      return choose(SCHOOLBUS);
                                                  if (walk < 10)
                                                      return choose(WALK);
                                                  if (bike < 20)
                                                      return choose(BIKE);
                                                  if (bus < 60 && bus < rail)
                                                      return choose(BUS);
                                                  if (rail < 60 && rail < bus)
                                                      return choose(RAIL);
                                                  if (this->activity_type == HOME_ACTIVITY)
                                                      return choose(HOV);
                                                  return false;
                                              }))
                return false;
        }

        if (check_school_bus && this->mode == SCHOOLBUS && !at_school && !after_school())
        {
            record(SCHOOL_BUS_NOT_ALLOWED, origin_id);
            remove();
            return false;
        }

        const float bound = this->planner->time_bound;
        auto* scheduler = person->scheduler;
        bool stored = false;
        if (!MasterType::scenario->do_planner_routing)
        {
            if (bound > mp->departure_time && this->expected_travel_time > 0)
            {
                mp->departure_time = bound;
                this->_Start_Time(bound + this->expected_travel_time);
            }
            stored = scheduler->template _Add_Movement_Plan<Self>(mp);
        }
        else if (mp->routed || mp->origin_location == mp->destination_location)
        {
            const float tt = mp->routed_travel_time;
            float dep = this->start_time - tt;
            if (bound > dep)
            {
                this->_Start_Time(bound + tt);
                dep = bound;
            }
            this->expected_travel_time = tt;
            mp->departure_time = dep;
            stored = scheduler->template _Add_Movement_Plan<Self>(mp);
        }
        // The trip may be in the schedule already, where an arrival in this step reads its mode.
        velmora::ScopedLock moving(scheduler->movement_lock);
        mp->set_mode(this->mode);
        return stored;
    }

protected:
    using State = Activity_Plan_State<MasterType>;
    static constexpr std::uint32_t first_add_sub_iteration = 25;

    Self& self() { return *static_cast<Self*>(this); }
    static constexpr const char* activity_source_path = "libs/activity_simulator/Activity_Methods";

    template <class T, class = void> struct has_return_home_departure : std::false_type
    {
    };
    template <class T>
    struct has_return_home_departure<T, std::void_t<decltype(std::declval<T&>().return_home_departure_time)>>
        : std::true_type
    {
    };

    static float travel_time(const Location* from, const Location* to, Mode mode, float t, bool arrive, bool back)
    {
        return MasterType::network->Get_TTime(from, to, mode, t, arrive, back);
    }

    // The planning outcome for the data logger (none without one).
    void record(Activity_Components::Types::PLANNING_STATUS status, std::int32_t origin_id) const
    {
        if (MasterType::person_logger != nullptr)
            MasterType::person_logger->_Add_Planned_Record(*this, status, origin_id);
    }

    // Out of the person's schedule; the plan ends at its free step.
    void remove() { this->planner->person->scheduler->template _Remove_Activity_Plan<Self>(static_cast<Self*>(this)); }

    Location* escort_place() const
    {
        return this->location != nullptr ? this->location : this->movement_plan->destination_location;
    }

    // The escort takes the child there and back: a drop-off where the trip starts, as it leaves, and a
    // pick-up where it ends, at the activity's start; five minutes each.
    template <class Escort> void add_escort(Escort& escort, const Movement_Plan& mp)
    {
        auto* generator = escort.planner->activity_generator;
        const float t = State::_Set_Pickup_Plan_Time(*generator);
        auto* person = this->planner->person;
        auto* at_origin = generator->_Create_Activity(Activity_Components::Types::PICK_UP_OR_DROP_OFF_ACTIVITY, t,
                                                      mp.origin_location, mp.departure_time - 300, 300);
        auto* at_destination = generator->_Create_Activity(Activity_Components::Types::PICK_UP_OR_DROP_OFF_ACTIVITY,
                                                           t + 3, mp.destination_location, this->start_time, 300);
        at_origin->involved_persons.push_back(person);
        at_destination->involved_persons.push_back(person);
    }
};

// Planned by the attribute model: which attributes it plans (the flags of the basic plan), an ordered level
// and the order in which its steps run.
template <class MasterType>
class PLOVAS_Activity_Plan_Implementation
    : public Basic_Activity_Plan_Implementation<MasterType, PLOVAS_Activity_Plan_Implementation<MasterType>>
{
    using Base = Basic_Activity_Plan_Implementation<MasterType, PLOVAS_Activity_Plan_Implementation<MasterType>>;
    using State = Activity_Plan_State<MasterType>;

public:
    std::int32_t ordered_logit_level = 0; // 5, 4, 2 or 1
    // 5, 4, 2, 1 or 0: a lower key plans the attribute earlier.
    std::int32_t location_order_key = 0, mode_order_key = 0, start_order_key = 0, duration_order_key = 0,
                 involved_persons_order_key = 0;

    // Draws, for the person and the activity type, which attributes the person plans (the flags), the
    // activity's ordered level and the order keys of the attributes.
    void _Set_Meta_Attributes()
    {
        using namespace Activity_Components::Types;
        namespace N = Distributions::Normal_Distribution;
        auto& person = *this->planner->person;
        const auto& p = person.properties;
        const double G = p.gender == 1;
        const double A = p.age > 64;
        const double K1 = p.employment_status == 2 || p.employment_status == 3;
        const double K2 = p.education == 11;
        const double K3 = p.student_status == 1 || p.student_status == 4;
        const std::int32_t t = this->activity_type;
        const double M = t == WORK_AT_HOME_ACTIVITY || t == WORK_ACTIVITY || t == 3 || t == SCHOOL_ACTIVITY ||
                         t == PART_TIME_WORK_ACTIVITY;
        const double SH = t == MAJOR_SHOPPING_ACTIVITY || t == OTHER_SHOPPING_ACTIVITY;
        const double E1 = t == SERVICE_VEHICLE_ACTIVITY || t == ERRANDS_ACTIVITY || t == PICK_UP_OR_DROP_OFF_ACTIVITY;
        const double E2 = t == HEALTHCARE_ACTIVITY || t == PERSONAL_BUSINESS_ACTIVITY || t == RELIGIOUS_OR_CIVIC_ACTIVITY;
        const double E3 = t == EAT_OUT_ACTIVITY || t == LEISURE_ACTIVITY || t == RECREATION_ACTIVITY || t == SOCIAL_ACTIVITY;
        const auto averages = Person_Components::Implementations::PLOVAS_Person_Properties_Implementation::averages(t);
        const double F = averages.frequency;
        const double D = averages.duration / 1440.0;

        // Stage 1: whether each attribute is planned; in the order mode, persons, location, start, duration.
        const std::array<double, 5> U{
            -0.383692 + 0.362839 * K3 + 0.4215 * K1 - 0.217904 * G - 0.267344 * A + 0.691999 * G * A +
                0.231177 * F - 1.039075 * M * F,
            -0.338294 + 0.347752 * K1 - 0.536749 * G + 0.259776 * A + 0.478152 * G * A + 1.508163 * K2 -
                1.881027103098 * M * K2 - 0.598393 * E2 + 11.034344 * E2 * D + 6.708181 * E3 * D +
                0.437761 * F * E3 - 0.617948 * E1 + 1.727868 * F * E1 - 0.606538 * SH + 0.325567 * F * SH,
            -0.368786 - 1.174171 * G - 0.1914 * A + 1.346607 * G * A + 0.99392 * K2 + 1.023933 * M * K2 +
                2.325112 * M * F - 8.966545 * E2 * D - 1.02207 * F * E1 + 0.904036 * E3 + 0.637477 * F * E3 -
                8.32642 * E3 * D + 2.382859 * SH,
            1.326259 - 0.38711 * G - 0.226637 * A + 0.484623 * G * A + 0.196488 * K2 + 3.3758 * E2 * D -
                0.400564 * E1 + 1.301273 * F * E1 - 0.601686 * SH + 0.192867 * F * SH,
            -1.239259 + 1.294471 * K3 + 1.461113 * K1 - 0.246144 * A - 0.374409 * G * A + 1.30007 * D -
                1.124459 * M * K2 - 0.56222 * M * F - 2.070631 * M * D + 0.769745 * F * E3 + 0.487925 * F * SH};
        std::array<double, 5> Q{};
        for (std::size_t k = 0; k < 5; ++k)
            Q[k] = N::cdf(0 - U[k]);
        std::vector<double> u;
        N::get_correlated_rand(person.random_engine, u, correlation(stage_1_correlation));
        std::array<std::int32_t, 5> flags{};
        for (std::size_t k = 0; k < 5; ++k)
            flags[k] = Q[k] > u[k] ? 0 : 1;
        this->mode_flag = flags[0];
        this->involved_persons_flag = flags[1];
        this->location_flag = flags[2];
        this->start_flag = flags[3];
        this->duration_flag = flags[4];
        const double Q_location = Q[2], Q_start = Q[3], Q_duration = Q[4];

        // Stage 2: the activity's ordered level.
        const double L = 0.13 + 0.640303 * Q_location - 0.63621 * Q_start - 1.498554 * Q_duration + 0.767701 * K3 -
                         0.560652 * K2 + 1.049907 * M - 0.446779 * M * F - 0.789474 * M * Q_location -
                         0.892963 * M * K3 + 1.717603 * M * K1 + 2.241387 * M * Q_duration + 15.248565 * E2 * D +
                         1.497258 * Q_duration * E2 + 1.573672 * F * E1 + 0.633234 * Q_duration * E1 +
                         1.049812 * A * E1 - 0.745918 * K3 * E1 - 1.115487 * K1 * E1 - 0.593425 * G * E1 +
                         0.519961 * F * E3 + 2.200494 * D * E3 + 1.403807 * Q_duration * E3 + 0.681377 * A * E3 +
                         0.837724 * K1 * E3 - 0.793118 * G * E3 + 0.289143 * F * SH + 1.128966 * Q_duration * SH -
                         0.610606 * K3 * SH + 0.415577 * A * SH;
        const double p1 = 1 / (1 + std::exp(L));
        const double p2 = 1 / (1 + std::exp(L - 1.646398));
        const double p3 = 1 / (1 + std::exp(L - 3.505));
        const double draw = person.random_engine.get_rand();
        ordered_logit_level = p1 > draw ? 5 : draw < p2 ? 4 : draw < p3 ? 2 : 1;

        // Stage 3: the order keys.
        const double X = p2 - p1, Y = p3 - p2;
        const std::array<double, 5> V{
            0.618 - 0.951916 * p1 - 0.492435 * X - 0.271618 * Y + 0.353502 * Y * E1 + 0.262288 * E2 +
                0.376779 * E3 - 3.92232 * E3 * D + 0.195715 * SH + 0.785746 * M * D + 0.456054 * M * K2 +
                0.106084 * Q_duration + 0.633625 * K3 + 1.043977 * K1 - 0.115081 * A,
            4.096 - 5.532536 * p1 - 2.912268 * X - 1.231383 * Y + 0.825496 * E2 * K1 - 5.690886 * E3 * D,
            2.079 - 3.2086 * p1 - 1.40061 * X - 0.581665 * Y + 1.846201 * D + 0.951409 * M * Q_location +
                0.278635 * E3 * Q_location + 0.202875 * K3 + 0.350806 * K1,
            1.612 - 3.178382 * p1 - 1.570305 * X - 0.932677 * Y + 0.756115 * M * K2 + 0.163188 * Q_duration +
                0.206278 * SH + 0.359391 * K3 + 0.616433 * E1 * Q_start,
            -1.264 - 1.466871 * p1 - 0.518569 * X - 0.35598 * Y + 0.323092 * E2 - 0.395776 * E2 * Q_duration +
                0.742175 * K3 + 0.157659 * A + 0.130234 * G + 0.297442 * Q_start + 0.835193 * Q_duration +
                0.266187 * F - 0.282278 * SH * Q_duration - 0.338128 * SH * Q_start + 0.879233 * M * K2};
        N::get_correlated_rand(person.random_engine, u, correlation(stage_3_correlation));
        std::array<std::int32_t, 5> keys{};
        for (std::size_t k = 0; k < 5; ++k)
            for (std::size_t row = 1; row <= 5; ++row)
                if (N::cdf(stage_3_thresholds[row][k] - V[k]) > u[k])
                {
                    keys[k] = stage_3_levels[row - 1];
                    break;
                }
        mode_order_key = keys[0];
        involved_persons_order_key = keys[1];
        location_order_key = keys[2];
        start_order_key = keys[3];
        duration_order_key = keys[4];
    }

    // The planning steps in the order of the keys (the start always first, the route last) in the
    // iteration `step`, or one second from now when that has passed.
    void _Set_Attribute_Planning_Times(velmora::Time_Step step)
    {
        this->active = true;
        // Start, duration, location, mode, involved persons.
        const std::array<std::int32_t, 5> values{0, duration_order_key + 1, location_order_key + 1,
                                                 mode_order_key + 1, involved_persons_order_key + 1};
        std::array<std::size_t, 5> order{0, 1, 2, 3, 4};
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
        std::array<std::uint32_t, 5> rank{};
        for (std::size_t position = 0; position < 5; ++position)
            rank[order[position]] = static_cast<std::uint32_t>(position + 1);
        const velmora::Time_Step T = std::max(step, velmora::Future_Step(units::time::second_t(1)));
        const auto at = [T](std::uint32_t sub) { return velmora::Revision::from_value((std::uint64_t(T) << 32) | sub); };
        this->start_revision = at(rank[0]);
        this->duration_revision = done_revision();
        this->location_revision = at(rank[2]);
        this->mode_revision = at(rank[3]);
        this->involved_persons_revision = at(rank[4]);
        this->route_revision = at(6);
    }

    // Start and duration from the timing chooser, not sooner than the planner's lead time; with planner
    // routing, the route step moves to an hour before the start, or twice the trip from home when that is
    // half an hour or more.
    void _Start_Time_Planning_Event_Handler()
    {
        const auto chosen = this->planner->timing_chooser->Timing_Choice(this);
        _Plan_Start_And_Duration(chosen.first, chosen.second);
    }

    // The start step's rules for a chosen start and duration (seconds).
    void _Plan_Start_And_Duration(float start, float duration)
    {
        const float now = State::current_time();
        this->_Start_Time(std::max(std::trunc(start), std::trunc(now + this->planner->minimum_lead_time)));
        this->_Duration(std::max({duration, 330.0f, 0.5f * this->first_duration}));
        const auto& scenario = *MasterType::scenario;
        if (!scenario.do_planner_routing)
            return;
        float lead = 3600;
        if (this->_Location_Is_Planned())
        {
            const float minutes =
                MasterType::network->Get_TTime(this->planner->person->household->Home_Location(), this->location,
                                               Vehicle_Components::Types::SOV, this->start_time, true, false) /
                60.0f;
            if (minutes >= 30)
                lead = 2 * minutes * 60;
        }
        float route_time = this->start_time - lead;
        if (scenario.aggregate_routing)
            route_time = 60 * std::floor(route_time / 60);
        const velmora::Time_Step current = velmora::World::Instance()->current_revision()._iteration;
        this->route_revision._iteration =
            std::max(velmora::Time_To_Timestep(units::time::second_t(route_time)), current);
    }

    // The destination chooser's place; none drops the activity.
    void _Location_Planning_Event_Handler()
    {
        Location* chosen = this->planner->destination_chooser->Choose_Destination(this);
        if (chosen == nullptr)
        {
            this->record(Activity_Components::Types::NO_DESTINATION, -1);
            this->remove();
            return;
        }
        this->location = chosen;
    }

    // The mode chooser's mode, every mode allowed; a failed choice drops the activity.
    void _Mode_Planning_Event_Handler()
    {
        const auto chosen = this->planner->mode_chooser->_Choose_Mode(this, true, true, true, true, true, true);
        if (chosen == Vehicle_Components::Types::FAIL_MODE)
        {
            this->record(Activity_Components::Types::MODE_CHOICE_FAILED, -1);
            this->remove();
            return;
        }
        this->mode = chosen;
    }

private:
    using Location = typename Base::Location;
    using Lower_Triangle = std::array<std::array<double, 5>, 5>;

    static matrix<double> correlation(const Lower_Triangle& lower)
    {
        matrix<double> m(5, 5);
        for (std::size_t i = 0; i < 5; ++i)
            for (std::size_t j = 0; j < 5; ++j)
                m(i, j) = i == j ? 1.0 : j < i ? lower[i][j] : 0.0;
        return m;
    }

    static constexpr Lower_Triangle stage_1_correlation{{{0, 0, 0, 0, 0},
                                                         {0.099646, 0, 0, 0, 0},
                                                         {-0.053507, -0.03372, 0, 0, 0},
                                                         {0.095299, 0.305332, -0.113887, 0, 0},
                                                         {0.124233, 0.168151, 0.025553, -0.099794, 0}}};
    static constexpr Lower_Triangle stage_3_correlation{{{0, 0, 0, 0, 0},
                                                         {0.14308, 0, 0, 0, 0},
                                                         {0.148218, 0.104424, 0, 0, 0},
                                                         {0.159259, 0.180953, 0.352088, 0, 0},
                                                         {0.186676, 0.177994, 0.218223, 0.538872, 0}}};
    // Rows 0 to 5; columns mode, persons, location, start, duration.
    static constexpr std::array<std::array<double, 5>, 6> stage_3_thresholds{
        {{-99999999, -99999999, -99999999, -99999999, -99999999},
         {0, 0, 0, 0, 0},
         {0.835415, 2.029384, 1.305499, 1.151026, 0.434582},
         {1.486357, 3.614181, 2.316088, 2.026512, 0.879016},
         {1.794494, 4.401609, 2.796206, 2.643064, 1.095505},
         {99999999, 99999999, 99999999, 99999999, 99999999}}};
    static constexpr std::array<std::int32_t, 5> stage_3_levels{5, 4, 2, 1, 0};
};

// A stay at home: its place is the household's home and only its route remains to plan.
template <class MasterType>
class PLOVAS_At_Home_Activity_Plan_Implementation
    : public Basic_Activity_Plan_Implementation<MasterType,
                                                PLOVAS_At_Home_Activity_Plan_Implementation<MasterType>>
{
    using State = Activity_Plan_State<MasterType>;

public:
    // Departure of the trip whose destination is this stay, seconds.
    float return_home_departure_time = 0;

    // type, return-home departure R, start S, duration D, mode M, route delay T (seconds): every attribute is
    // given, so the route step, due T seconds from now at sub-iteration 5, is the only one pending.
    void _Initialize(Activity_Components::Types::ACTIVITY_TYPES type, float R, float S, float D,
                     Vehicle_Components::Types::Vehicle_Type_Keys M, float T)
    {
        this->_Reset_Attributes(type);
        this->duration = State::clamped_duration(D);
        this->_Start_Time(S);
        this->location = this->planner->person->household->Home_Location();
        this->mode = M;
        return_home_departure_time = R;

        const velmora::Revision current = velmora::World::Instance()->current_revision();
        velmora::Time_Step at = current._iteration + velmora::Time_To_Timestep(units::time::second_t(T));
        // Made after sub-iteration 5 (an arrival by car on a link): the next iteration's.
        if (at == current._iteration && current._sub_iteration > 5)
            ++at;
        this->_Route_Only(2, at, 5);
    }
};

// A stop at a charging station between two activities.
template <class MasterType>
class PLOVAS_Charge_Vehicle_Activity_Plan_Implementation
    : public Basic_Activity_Plan_Implementation<
          MasterType, PLOVAS_Charge_Vehicle_Activity_Plan_Implementation<MasterType>>
{
    using State = Activity_Plan_State<MasterType>;

public:
    float previous_activity_end = 0; // seconds

    // location, previous-activity end E, start S, duration D (seconds): every attribute is given, so only the
    // route step remains, at sub-iteration 17 of the next iteration.
    void _Initialize_Charge(typename State::Activity_Location* location, float E, float S, float D)
    {
        this->_Reset_Attributes(Activity_Components::Types::EV_CHARGING_ACTIVITY);
        const velmora::Time_Step now = velmora::World::Instance()->current_revision()._iteration;
        this->_Route_Only(0, now + 1, 17);

        this->duration = State::clamped_duration(D);
        this->_Start_Time(S);
        this->location = location;
        previous_activity_end = E;
    }
};

// Registered with a manager of its own; no operation makes one.
template <class MasterType>
class PLOVAS_Routine_Activity_Plan_Implementation
    : public Basic_Activity_Plan_Implementation<MasterType,
                                                PLOVAS_Routine_Activity_Plan_Implementation<MasterType>>
{
};
} // namespace Activity_Components::Implementations
