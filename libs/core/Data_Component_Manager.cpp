/*
 * Reports a null pointer given to Free as a second release; never returns.
 */
#include "core/Data_Component_Manager.h"

#include "core/Runtime_Error.h"

namespace velmora
{
void raise_double_free()
{
    RAISE_ERROR("libs/core/Data_Component_Manager", 46, "We should not free already freed memory!");
}
} // namespace velmora
