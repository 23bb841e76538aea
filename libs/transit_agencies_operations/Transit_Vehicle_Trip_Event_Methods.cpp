/*
 * Clears a transit trip's pending interruption when the engine fires that trip's event.
 */
#include "core/Runtime_Error.h"
#include "core/World.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Event_Implementation.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Implementation.h"

namespace Transit_Vehicle_Trip_Components
{
namespace Implementations
{
void Transit_Vehicle_Trip_Event_Implementation::manage_transit_vehicle_events_in_transit_network_conditional(
    Transit_Vehicle_Trip_Event_Implementation* self, velmora::Event_Response& response)
{
    velmora::World* world = velmora::World::Instance();
    // The event is scheduled only at sub-iteration 19; reaching it at any other sub-iteration
    // throws.
    if (world->current_revision()._sub_iteration != 19)
        THROW_EXCEPTION("Should never reach here in transit vehicle event conditional!");
    // trip must be set before the event fires.
    self->trip->interruption_pending = false;
    // The largest sub-iteration, together with the world's iteration count as the next iteration,
    // puts the next run past the end of the simulation, so the event is not scheduled again.
    response.next_sub_iteration = 0xFFFFFFFF;
    response.next_iteration = world->num_iterations();
}
} // namespace Implementations
} // namespace Transit_Vehicle_Trip_Components
