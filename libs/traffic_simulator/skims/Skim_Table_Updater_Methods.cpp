#include "traffic_simulator/skims/Skim_Table_Updater_Implementation.h"

#include "core/Runtime_Error.h"
#include "traffic_simulator/skims/Network_Skimming_Implementation.h"

namespace Network_Skimming_Components::Implementations
{
void Basic_Network_Skimming_Implementation::Allocate_Skim_Updaters() { THROW_EXCEPTION("not built yet"); }
void Skim_Table_Updater_Implementation::Skim_Updater_Conditional(Skim_Table_Updater_Implementation*, velmora::Event_Response&) { THROW_EXCEPTION("not built yet"); }
void Skim_Table_Updater_Implementation::Update_LOS_For_Partition() { THROW_EXCEPTION("not built yet"); }
} // namespace Network_Skimming_Components::Implementations
