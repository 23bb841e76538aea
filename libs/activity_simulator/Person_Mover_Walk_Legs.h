/*
 * Computes the time of a walking or biking leg and, when the scenario enables the walk router,
 * splices the routed leg into the person's current movement plan. Both
 * _Get_Walking_Trajectory_and_TTime overloads pass end coordinates and a routing step to
 * _Walk_Leg. _Walk_Leg starts from a straight-line estimate, replaces it with the routed time when
 * routing yields a trajectory, and adds the result to the plan's access and egress time.
 */
#pragma once
// The walking and biking legs spliced into a trip while the person travels: between a parking facility and
// the activity, to a car parked away, after a ride-hailing drop-off.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Memory_Allocation.h"
#include "core/Runtime_Error.h"

namespace Person_Components::Implementations
{
namespace Walk_Legs
{
inline bool is_bike(Person_Components::Types::Movement_Status_Keys status)
{
    return status == Person_Components::Types::BIKE_EGRESS || status == Person_Components::Types::BIKE_ACCESS;
}

inline bool is_access(Person_Components::Types::Movement_Status_Keys status)
{
    return status == Person_Components::Types::BIKE_ACCESS || status == Person_Components::Types::WALK_ACCESS;
}

// The straight-line estimate: never less than five minutes.
inline float straight_line_seconds(float x1, float y1, float x2, float y2, float speed)
{
    // Distance 1000 at speed 2 gives 500; distance 200 at speed 2 gives 100, which is raised to
    // 300.
    return std::max(300.0f, std::hypot(x2 - x1, y2 - y1) / speed);
}
} // namespace Walk_Legs

template <class MasterType>
float Person_Mover_Implementation<MasterType>::_Get_Walking_Trajectory_and_TTime(Activity_Location* from,
                                                                                 Activity_Location* to,
                                                                                 Leg_Status status)
{
    return _Walk_Leg(from->x, from->y, to->x, to->y, status, [&](Movement_Plan& leg, auto& router) {
        leg.origin_location = from;
        leg.destination_location = to;
        router._Compute_Route();
    });
}

template <class MasterType>
float Person_Mover_Implementation<MasterType>::_Get_Walking_Trajectory_and_TTime(Link* from, Link* to,
                                                                                 Leg_Status status)
{
    // The estimate runs from the upstream node of the first link to the downstream node of the
    // last, as the link-based route does.
    const auto* start = from->upstream_intersection;
    const auto* end = to->downstream_intersection;
    return _Walk_Leg(start->x, start->y, end->x, end->y, status, [&](Movement_Plan& leg, auto& router) {
        leg.origin_link = from;
        leg.destination_link = to;
        router._Compute_LinkBased_Route();
    });
}

template <class MasterType>
template <class Route>
float Person_Mover_Implementation<MasterType>::_Walk_Leg(float x1, float y1, float x2, float y2, Leg_Status status,
                                                         const Route& route)
{
    using namespace Vehicle_Components::Types;
    using Router = typename MasterType::routing_type;
    const auto& parameters = Movement_Plan::routing_parameters();
    const float speed = Walk_Legs::is_bike(status) ? parameters.bikeSpeed : parameters.walkSpeed;
    Movement_Plan* plan = _Movement_Plan();
    // The straight-line estimate is kept when the walk router is off or returns an empty
    // trajectory.
    float t = Walk_Legs::straight_line_seconds(x1, y1, x2, y2, speed);

    if (MasterType::scenario->use_walk_router_for_parking)
    {
        // The range check relies on the status keys running from BIKE_EGRESS to WALK_ACCESS in
        // order.
        if (status < Person_Components::Types::BIKE_EGRESS || status > Person_Components::Types::WALK_ACCESS)
            RAISE_ERROR(mover_source_path, __LINE__, "Uknown status for walk/bike access");
        // The temporary leg and router are freed both when routing throws and after the splice.
        Movement_Plan* leg = velmora::Allocate<Movement_Plan>();
        Router* router = velmora::Allocate<Router>();
        leg->trip_type = Demand_Components::Types::ABM;
        leg->set_mode(Walk_Legs::is_bike(status) ? BIKE : WALK);
        leg->value_of_travel_time = parameters.VOT_sov;
        leg->departure_time = Mover_Time::now();
        router->movement_plan = leg;
        router->departure_time = leg->departure_time;
        try
        {
            route(*leg, *router);
        }
        catch (...)
        {
            velmora::Free(router);
            Movement_Plan_Components::Implementations::Release_Movement_Plan(leg);
            throw;
        }

        const auto& units = leg->trajectory;
        if (!units.empty())
        {
            t = leg->routed_travel_time;
            const auto n = static_cast<std::int32_t>(units.size());
            // For access, 0 and n - 1 are passed to _copy_trajectory and current_position becomes
            // n - 2, so five routed units give position 3.
            if (Walk_Legs::is_access(status))
            {
                plan->_copy_trajectory(0, n - 1, units);
                plan->current_position = n - 2;
            }
            else
            {
                // For egress, the first routed unit is dropped, the rest are appended after the
                // plan's existing units, and current_position points to the plan's last unit.
                const std::vector<typename Movement_Plan::Unit*> after_first(units.begin() + 1, units.end());
                plan->_copy_trajectory(static_cast<std::int32_t>(plan->trajectory.size()), n - 1, after_first);
                plan->current_position = static_cast<std::int64_t>(plan->trajectory.size()) - 1;
            }
        }
        velmora::Free(router);
        Movement_Plan_Components::Implementations::Release_Movement_Plan(leg);
    }

    // The current unit is estimated to arrive t seconds from now; a negative position skips this.
    if (plan->current_position >= 0)
        plan->trajectory.at(static_cast<std::size_t>(plan->current_position))->estimated_arrival_time =
            Mover_Time::now() + t;
    // Repeated legs add up, so two 300-second walks leave 600 here.
    plan->access_egress_ovtt += t;
    return t;
}
} // namespace Person_Components::Implementations
