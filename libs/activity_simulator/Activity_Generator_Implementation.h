#pragma once
// The person's activity generator: it creates the person's activity plans and counts the pick-ups and
// drop-offs it has made for the person, which limits how often the person serves as an escort.
#include <cstdint>

#include "activity_simulator/Activity_Plan_Implementation.h"
#include "core/Memory_Allocation.h"
#include "core/Simulation_Control.h"

namespace Person_Components::Implementations
{
template <class MasterType> class General_Activity_Generator_Implementation
{
public:
    using Planner = typename MasterType::person_planner_type;
    using Basic_Plan = typename MasterType::basic_activity_plan_type;
    using PLOVAS_Plan = typename MasterType::activity_plan_type;
    using At_Home_Plan = typename MasterType::at_home_activity_plan_type;
    using Location = typename MasterType::activity_location_type;
    using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;

    Planner* planner = nullptr;
    std::int32_t pickup_dropoff_count = 0; // PICKUP-DROPOFF activities created for the person

    // A new activity of the type at the location from start for duration (seconds): its planning attributes
    // are drawn, its mode is chosen at the plan time (sub-iteration 1) and its trip routed right after
    // (sub-iteration 2).
    PLOVAS_Plan* _Create_Activity(Activity_Components::Types::ACTIVITY_TYPES type, float plan_time,
                                  Location* location, float start, float duration)
    {
        if (type == Activity_Components::Types::PICK_UP_OR_DROP_OFF_ACTIVITY)
            ++pickup_dropoff_count;
        auto* plan = velmora::Allocate<PLOVAS_Plan>();
        plan->planner = planner;
        plan->sequence_number = planner->person->scheduler->activity_count + 1;
        plan->activity_type = type;
        plan->creation_time = now();
        plan->_Duration(0);
        plan->location = nullptr;
        plan->mode = Vehicle_Components::Types::SOV;
        plan->free_revision = Activity_Components::Implementations::done_revision();
        const velmora::Time_Step T = velmora::Time_To_Timestep(units::time::second_t(plan_time));
        plan->_Set_Meta_Attributes();
        plan->_Set_Attribute_Planning_Times(T);
        plan->location = location;
        plan->_Start_Time(start);
        plan->_Duration(duration);
        const auto done = Activity_Components::Implementations::done_revision();
        plan->location_revision = plan->start_revision = plan->duration_revision = done;
        plan->mode_revision = velmora::Revision(static_cast<int>(T), 1);
        plan->route_revision = velmora::Revision(static_cast<int>(T), 2);
        return add(plan);
    }

    PLOVAS_Plan* Create_Activity_impl(Activity_Components::Types::ACTIVITY_TYPES type, float plan_time,
                                      Location* location, float start, float duration)
    {
        return _Create_Activity(type, plan_time, location, start, duration);
    }

    // A copy of a plan in the person's schedule, numbered 1000 after it and routed again a second from now.
    template <class Source> Basic_Plan* _Create_Activity(const Source& source)
    {
        Basic_Plan* copy = velmora::Allocate<Basic_Plan>();
        copy->_Copy(source);
        copy->sequence_number = source.sequence_number + 1000;
        copy->creation_time = now();
        copy->route_revision = velmora::Revision(velmora::Future_Step(units::time::second_t(1)), 0);
        copy->free_revision = Activity_Components::Implementations::done_revision();
        return add(copy);
    }

    // A stay at home whose only step left is its route, route_delay seconds from now (see _Initialize).
    At_Home_Plan* _Create_Home_Activity(float return_home_departure, float start, float duration, Mode mode,
                                        float route_delay)
    {
        auto* plan = velmora::Allocate<At_Home_Plan>();
        plan->planner = planner;
        plan->sequence_number = planner->person->scheduler->activity_count + 100;
        plan->creation_time = now();
        plan->_Initialize(Activity_Components::Types::HOME_ACTIVITY, return_home_departure, start, duration, mode,
                          route_delay);
        return add(plan);
    }

private:
    static float now() { return static_cast<float>(velmora::Current_Time_t().value()); }

    // Starts the plan's planning and puts it into the person's schedule.
    template <class Plan> Plan* add(Plan* plan)
    {
        plan->_Schedule_Activity_Events();
        auto* scheduler = planner->person->scheduler;
        {
            velmora::ScopedLock lock(scheduler->container_lock);
            scheduler->activities.push_back(plan);
        }
        ++scheduler->activity_count;
        return plan;
    }
};
} // namespace Person_Components::Implementations
