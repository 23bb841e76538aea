// The update step at the end of every skim interval, and writing a table to the output skim files.
#include "traffic_simulator/skims/Network_Skimming_Implementation.h"

#include "core/Runtime_Error.h"

namespace Network_Skimming_Components::Implementations
{
void Basic_Network_Skimming_Implementation::Skim_Table_Update_Conditional(Basic_Network_Skimming_Implementation*, velmora::Event_Response&) { THROW_EXCEPTION("not built yet"); }
float Basic_Network_Skimming_Implementation::update_increment(std::int32_t) const { THROW_EXCEPTION("not built yet"); }
void Skim_Table_Implementation::Write_LOS() const { THROW_EXCEPTION("not built yet"); }
} // namespace Network_Skimming_Components::Implementations
