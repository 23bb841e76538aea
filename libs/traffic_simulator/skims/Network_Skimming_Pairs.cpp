// Who is skimmed: sampled driving locations, transit origins and destinations, and their skim routers.
#include "traffic_simulator/skims/Network_Skimming_Implementation.h"

#include "core/Runtime_Error.h"

namespace Network_Skimming_Components::Implementations
{
bool Basic_Network_Skimming_Implementation::valid_location(const Activity_Location&) { THROW_EXCEPTION("not built yet"); }
std::pair<float, float> Basic_Network_Skimming_Implementation::interval_bounds(std::int32_t) const { THROW_EXCEPTION("not built yet"); }
void Basic_Network_Skimming_Implementation::Choose_OD_Routing_Pairs() { THROW_EXCEPTION("not built yet"); }
void Basic_Network_Skimming_Implementation::Allocate_Skim_Trees() { THROW_EXCEPTION("not built yet"); }
void Basic_Network_Skimming_Implementation::Allocate_Modal_Skim(
    Mode, std::vector<Routing_Components::Implementations::Multimodal_Skim_Routing_Implementation*>&)
{
    THROW_EXCEPTION("not built yet");
}
} // namespace Network_Skimming_Components::Implementations
