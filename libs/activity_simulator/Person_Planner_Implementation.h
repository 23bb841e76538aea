#pragma once
// The person's planner: its activity generator, its choosers, and the routing of the person's trips.
#include "core/World.h"
#include "traveler_vocabulary/Traveler_Simulator_Types.h"

namespace Person_Components::Implementations
{
template <class MasterType> class PLOVAS_Destination_Chooser_Implementation;
template <class MasterType> class PLOVAS_Mode_Chooser_Implementation;
template <class MasterType> class Activity_Timing_Chooser_Implementation;

template <class MasterType> class General_Person_Planner_Implementation
{
public:
    using Person = typename MasterType::person_type;
    using Generator = typename MasterType::activity_generator_type;
    using Movement_Plan = typename MasterType::movement_plan_type;
    using Activity_Plan = typename MasterType::activity_plan_state_type;

    Person* person = nullptr;
    Generator* activity_generator = nullptr;
    PLOVAS_Destination_Chooser_Implementation<MasterType>* destination_chooser = nullptr;
    PLOVAS_Mode_Chooser_Implementation<MasterType>* mode_chooser = nullptr;
    Activity_Timing_Chooser_Implementation<MasterType>* timing_chooser = nullptr;
    // No planned activity starts sooner than this after its start step runs, seconds.
    float minimum_lead_time = 0;
    // No trip added to the schedule leaves before this time, seconds.
    float time_bound = 0;

    // Hands the trip to the person's router, whose route event runs at sub-iteration 3 of the departure's
    // iteration; a trip of no activity runs at the plan time unless that is 0. An activity by another mode
    // than SOV is routed only with multimodal routing, or as a TAXI trip with the ride-hailing system.
    void _Schedule_New_Routing(float plan_time, Movement_Plan* movement_plan)
    {
        using namespace Vehicle_Components::Types;
        using Router = std::remove_pointer_t<decltype(person->router)>;
        Router* router = person->router;
        router->movement_plan = movement_plan;
        movement_plan->planning_time = plan_time;
        const auto* activity = static_cast<const Activity_Plan*>(movement_plan->activity_plan);
        if (activity != nullptr && activity->mode != SOV)
        {
            const auto& scenario = *MasterType::scenario;
            if (!(scenario.use_tnc_system && activity->mode == TAXI) && !scenario.multimodal_routing)
                return;
        }
        router->departure_time = movement_plan->departure_time;
        float event_time = movement_plan->departure_time;
        if (activity == nullptr && plan_time != 0)
            event_time = plan_time;
        router->template Load_Event<Router>(
            &Router::Compute_Route_Condition,
            static_cast<int>(velmora::Time_To_Timestep(units::time::second_t(event_time))), 3);
    }
};
} // namespace Person_Components::Implementations
