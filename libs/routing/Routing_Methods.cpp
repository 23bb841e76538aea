#include "routing/Routing_Implementation.h"

#include <sstream>

namespace Routing_Components
{
namespace Types
{
std::string join_ids(const std::vector<std::uint32_t>& ids)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < ids.size(); ++i)
        out << (i == 0 ? "" : ", ") << ids[i];
    return out.str();
}
} // namespace Types

namespace Implementations
{
void raise_wrong_route_sub_iteration()
{
    RAISE_ERROR("libs/routing/Routing_Methods", 80, "Should never reach here in routing conditional!");
}

void raise_undefined_plan(Demand_Components::Types::Trip_Types trip_type)
{
    velmora::Velmora_Logging_Interface::error(
        "Router for type " + Demand_Components::Types::tripTypeToString(trip_type) + " crashed");
    RAISE_ERROR("libs/routing/Routing_Methods", 420, "Movement plan is undefined.");
}

void raise_multimodal_routing_unavailable(Vehicle_Components::Types::Vehicle_Type_Keys mode)
{
    THROW_EXCEPTION("Multimodal routing is not available for mode "
                    << Vehicle_Components::Types::Get_Vehicle_Mode_String(mode)
                    << "; switch multimodal_routing off to route it on the road network");
}

void check_routable_network_count(std::size_t count, bool use_first_network)
{
    if (count == 0)
        RAISE_ERROR("libs/routing/Routing_Methods", 33, "_routable_networks is undefined.");
    // The main thread's id is the number of workers, past the last per-worker copy.
    if (static_cast<std::uint32_t>(velmora::__thread_id) >= count && !use_first_network)
        RAISE_ERROR("libs/routing/Routing_Methods", 35, "_routable_networks is not large enough.");
}
} // namespace Implementations
} // namespace Routing_Components
