#pragma once
// Activity plans: one activity of one person with what is needed to plan it (where, by which mode, when, for
// how long, with whom, the trip that leads there) and a revision for each planning step still to run.
//
// Basic_Activity_Plan_Implementation<MasterType, Derived> is the one algorithm; the plan classes derive from
// it with themselves as Derived (the plain plan passes void) and differ only in their own type: which
// component manager they are scheduled with and the few fields they add. A step is done when its revision's
// iteration has reached the run's number of iterations.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include "activity_simulator/Activity_Simulator_Types.h"
#include "core/Memory_Allocation.h"
#include "core/World.h"
#include "traveler_simulator/Activity_Plan_Base.h"
#include "traveler_simulator/Traveler_Simulator_Types.h"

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
    Mode mode = Vehicle_Components::Types::SOV;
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

    float end_time() const { return start_time + duration; }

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
    // Ends the planning: every step done and the plan's event moved to its free step two seconds on, where
    // the event releases the movement plan.
    void _Free_Activity()
    {
        this->active = false;
        const Revision done = done_revision();
        this->involved_persons_revision = this->mode_revision = this->duration_revision =
            this->location_revision = this->start_revision = this->route_revision = done;
        this->free_revision = Revision::from_value(
            (std::uint64_t(velmora::Future_Step(units::time::second_t(2))) << 32) | free_sub_iteration);
        this->privReschedule(this->free_revision, Self::component_manager);
    }
};

// Planned by the attribute model: which attributes it plans (the flags of the basic plan), an ordered level
// and the order in which its steps run.
template <class MasterType>
class PLOVAS_Activity_Plan_Implementation
    : public Basic_Activity_Plan_Implementation<MasterType, PLOVAS_Activity_Plan_Implementation<MasterType>>
{
public:
    std::int32_t ordered_logit_level = 0;
    std::int32_t location_order_key = 0, mode_order_key = 0, start_order_key = 0, duration_order_key = 0,
                 involved_persons_order_key = 0;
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

        const velmora::Time_Step now = velmora::World::Instance()->current_revision()._iteration;
        this->_Route_Only(2, now + velmora::Time_To_Timestep(units::time::second_t(T)), 5);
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
