#pragma once
// The end of a vehicle trip's interruption window: an agent that clears the trip's pending flag once.
#include "core/Memory_Allocation.h"
#include "core/Simulation_Control.h"
#include "transit_agencies_operations/Transit_Forward.h"

namespace Transit_Vehicle_Trip_Components
{
namespace Implementations
{
class Transit_Vehicle_Trip_Event_Implementation
    : public velmora::Velmora_Component<
          MasterType_IntegratedModel, velmora::TypeList<Transit_Vehicle_Trip_Event_Implementation, velmora::NULLTYPE>,
          velmora::Execution_Object>
{
public:
    Transit_Vehicle_Trip_Event_Implementation() = default;
    ~Transit_Vehicle_Trip_Event_Implementation() override = default;

    // Runs at sub-iteration 19 of the window's end: the trip is no longer pending; never runs again.
    static void manage_transit_vehicle_events_in_transit_network_conditional(
        Transit_Vehicle_Trip_Event_Implementation* self, velmora::Event_Response& response);

    Transit_Vehicle_Trip_Implementation* trip = nullptr;
};
} // namespace Implementations
} // namespace Transit_Vehicle_Trip_Components
