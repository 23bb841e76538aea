#pragma once
// A truck of the freight model: it drives its shipment legs one after another. For each leg it fills its
// movement plan with the leg's locations, has its router compute the route and is loaded into the origin
// link; on the leg it moves through the network as any vehicle. Another component schedules its
// sub-iteration-2 events, which plan the next leg. The batch router creates no truck.
//
// MasterType names the network (`network`, with get_location_by_uuid), the router type (`routing_type`) and
// the activity location type.
#include <cstdint>
#include <vector>

#include "core/Memory_Allocation.h"
#include "core/Simulation_Control.h"
#include "core/World.h"
#include "freight/Shipment_Leg.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace Vehicle_Components
{
namespace Types
{
// The truck is handed to its origin link's loading queue.
inline constexpr std::int32_t FREIGHT_LOADING = 1;
// A leg is planned and being driven.
inline constexpr std::int32_t FREIGHT_ON_LEG = 3;
// No leg is left.
inline constexpr std::int32_t FREIGHT_DONE = 4;

// The answer of an agent with no further event: sub-iteration 0xFFFFFFFF of the run's last iteration.
velmora::Revision freight_done_revision();
// Departure of a leg planned in the current iteration: the start of the next one, in seconds.
float next_leg_departure();
// The revision of the route event of a leg planned at `now` (seconds) that departs at `departure`:
// sub-iteration 3 of now's iteration, or of the departure's at time 0.
velmora::Revision leg_route_revision(float now, float departure);
} // namespace Types

namespace Implementations
{
template <typename MasterType>
class Freight_Vehicle_Implementation
    : public velmora::Velmora_Component<
          MasterType, velmora::TypeList<Freight_Vehicle_Implementation<MasterType>, velmora::NULLTYPE>,
          velmora::Execution_Object>,
      public Vehicle_Implementation
{
public:
    using Router = typename MasterType::routing_type;
    using Location = typename MasterType::activity_location_type;
    using Shipment_Leg = Freight_Components::Types::Shipment_Leg;

    Freight_Vehicle_Implementation() = default;
    // The legs belong to whoever filled the list.
    ~Freight_Vehicle_Implementation() override = default;

    // Sub-iteration 0: into the origin link's loading queue; sub-iteration 2: plans the next leg and comes
    // back at sub-iteration 0 of the next iteration, or, with no leg left, is done and is released after this
    // call.
    static void event_controller(Freight_Vehicle_Implementation* self, velmora::Event_Response& response)
    {
        const velmora::Revision now = velmora::World::Instance()->current_revision();
        response.set(Types::freight_done_revision());
        if (now._sub_iteration == 0)
        {
            self->freight_status = Types::FREIGHT_LOADING;
            self->router->movement_plan->origin_link->_accept_vehicle_from_origin(self);
        }
        else if (now._sub_iteration == 2)
        {
            // Out of legs, the engine releases the truck once this call has returned.
            response.set(self->_plan_next_leg() ? velmora::Revision(static_cast<int>(now._iteration) + 1, 0)
                                                : velmora::__revision_free);
        }
    }

    // Prepares the next leg and schedules its route; false when no leg is left.
    bool _plan_next_leg()
    {
        if (leg_index >= static_cast<std::int32_t>(shipment_legs.size()))
        {
            freight_status = Types::FREIGHT_DONE;
            finished = 1;
            return false;
        }
        freight_status = Types::FREIGHT_ON_LEG;
        auto* network = MasterType::network;
        const Shipment_Leg& leg = *shipment_legs[static_cast<std::size_t>(leg_index)];
        origin_location = network->get_location_by_uuid(leg.origin_location);
        destination_location = network->get_location_by_uuid(leg.destination_location);
        leg_start_time = leg.start_time;

        const float now = static_cast<float>(velmora::Current_Time_t().value());
        if (now > latest_time)
        {
            // Late: straight to the last leg's destination.
            leg_start_time = 0;
            leg_index = static_cast<std::int32_t>(shipment_legs.size()) - 1;
            destination_location = network->get_location_by_uuid(
                shipment_legs.at(shipment_legs.size() - 1)->destination_location);
        }
        origin_link = origin_location->origin_links.at(0);
        destination_link = destination_location->destination_links.at(0);

        Movement_Plan& plan = *movement_plan;
        plan.destination_location = destination_location;
        plan.origin_link = origin_link;
        plan.origin_location = origin_location;
        plan.destination_link = destination_link;
        plan.routed = false;
        plan.current_position = -1;

        departure_time = Types::next_leg_departure();
        plan.departure_time = departure_time;
        router->departure_time = departure_time;
        router->privLoad_Event(reinterpret_cast<velmora::Conditional>(&Router::Compute_Route_Condition),
                               Types::leg_route_revision(now, departure_time), Router::component_manager);
        leg_index += 1;
        return true;
    }

    std::vector<Shipment_Leg*> shipment_legs;
    std::int32_t leg_index = 0;
    std::int32_t freight_status = 0;
    Location* origin_location = nullptr;
    Location* destination_location = nullptr;
    Link* origin_link = nullptr;
    Link* destination_link = nullptr;
    float leg_start_time = 0;  // seconds; 0 when the legs are cut short
    float departure_time = 0;  // seconds
    float latest_time = 0;     // seconds; later than this the truck goes straight to its last destination
    std::int32_t finished = 0; // 1 when no leg is left
    // The router of its legs, which routes the movement plan; of the model's router type (the vehicle part's
    // `router` is the integrated model's).
    Router* router = nullptr;
};
} // namespace Implementations
} // namespace Vehicle_Components
