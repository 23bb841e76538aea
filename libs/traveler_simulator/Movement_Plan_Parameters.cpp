// Kept apart from the plan's methods: the routable network's header and the network's header cannot share a
// translation unit.
#include "routing/Routable_Network_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"

namespace Movement_Plan_Components::Implementations
{
velmora::Routing_Model_Parameters& Movement_Plan_Implementation::routing_parameters()
{
    return Routing_Components::Implementations::Routable_Network_Implementation::_routing_model_parameters;
}
} // namespace Movement_Plan_Components::Implementations
