#pragma once
// The person's schedule: every activity plan of the person, a copy of the current activity, and the
// neighbour queries by time. Plans are appended and walked under the container lock, since household members
// and the charging logic reach one person's schedule from other threads.
#include <cstdint>
#include <list>

#include "activity_simulator/Activity_Plan_Implementation.h"
#include "core/Simulation_Control.h"

namespace Person_Components::Implementations
{
template <class MasterType> class General_Person_Scheduler_Implementation
{
public:
    using Person = typename MasterType::person_type;
    using Plan = Activity_Components::Implementations::Activity_Plan_State<MasterType>;

    Person* person = nullptr;
    // Plans created for the person; the generator numbers a new plan from it.
    std::int32_t activity_count = 0;
    // Every plan of the person; appended at the end, the order carries no meaning.
    std::list<Plan*> activities;
    // The current activity, copied in; never null while the person exists. Type -1: there is none.
    Plan* _Current_Activity = nullptr;
    velmora::Spin_Lock container_lock{0};

    // The eligible plan starting latest at or before t (ties: first in the list), unless the current
    // activity starts later.
    Plan* previous_activity_plan_by_time(float t, bool routed_only)
    {
        Plan* found = nullptr;
        {
            velmora::ScopedLock lock(container_lock);
            for (Plan* p : activities)
                if (eligible(*p, routed_only) && p->start_time <= t &&
                    (found == nullptr || p->start_time > found->start_time))
                    found = p;
        }
        Plan* current = _Current_Activity;
        const bool has_current = current->activity_type != -1;
        if (found == nullptr)
            return has_current ? current : nullptr;
        return has_current && current->start_time > found->start_time ? current : found;
    }

    // The eligible plan starting earliest after t and before the end of the day (ties: first in the list).
    Plan* next_activity_plan_by_time(float t, bool routed_only)
    {
        Plan* found = nullptr;
        float bound = 86400.0f;
        velmora::ScopedLock lock(container_lock);
        for (Plan* p : activities)
            if (eligible(*p, routed_only) && t < p->start_time && p->start_time < bound)
            {
                found = p;
                bound = p->start_time;
            }
        return found;
    }

private:
    // Its start is planned; for routed-only queries its route too, and it has a trip or makes no move.
    static bool eligible(const Plan& p, bool routed_only)
    {
        if (!p._Start_Is_Planned())
            return false;
        if (!routed_only)
            return true;
        return p._Route_Is_Planned() &&
               (p.movement_plan != nullptr || p.mode == Vehicle_Components::Types::NO_MOVE);
    }
};
} // namespace Person_Components::Implementations
