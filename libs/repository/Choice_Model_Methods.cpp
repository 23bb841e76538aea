/*
 * Out-of-line helpers for the choice models: the error raised when a nest offers nothing to
 * choose, and the log line that stands in for a missing utility printout.
 */
#include "repository/Choice_Model_Methods.h"

#include "core/Logger.h"
#include "core/Runtime_Error.h"

namespace Choice_Model_Components
{
namespace Implementations
{
void raise_no_option_selected()
{
    THROW_EXCEPTION("Needs to select some option, right?.");
}

void log_unprintable_utility()
{
    velmora::Velmora_Logging_Interface::info("Too lazy to print right now.");
}
} // namespace Implementations
} // namespace Choice_Model_Components
