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

    Planner* planner = nullptr;
    std::int32_t pickup_dropoff_count = 0; // PICKUP-DROPOFF activities created for the person

    // A copy of a plan in the person's schedule, numbered 1000 after it and routed again a second from now.
    template <class Source> Basic_Plan* _Create_Activity(const Source& source)
    {
        Basic_Plan* copy = velmora::Allocate<Basic_Plan>();
        copy->_Copy(source);
        copy->sequence_number = source.sequence_number + 1000;
        copy->creation_time = static_cast<float>(velmora::Current_Time_t().value());
        copy->route_revision = velmora::Revision(velmora::Future_Step(units::time::second_t(1)), 0);
        copy->free_revision = Activity_Components::Implementations::done_revision();
        auto* scheduler = planner->person->scheduler;
        {
            velmora::ScopedLock lock(scheduler->container_lock);
            scheduler->activities.push_back(copy);
        }
        ++scheduler->activity_count;
        return copy;
    }
};
} // namespace Person_Components::Implementations
