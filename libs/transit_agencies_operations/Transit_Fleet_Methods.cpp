/*
 * Gives the default transit bus fleet a fresh chooser and fleet record.
 */
#include <memory>

#include "transit_agencies_operations/Transit_Fleet_Implementation.h"

namespace Fleet_Components
{
namespace Implementations
{
void Transit_Fleet_Implementation::_Initialize()
{
    // The chooser keeps this pointer, so the fleet must stay where it is; copying is deleted.
    vehicle_chooser = std::make_unique<Transit_Fleet_Vehicle_Chooser_Implementation>(this);
    num_vehicles = 0;
    // A new shared record replaces any earlier one.
    fleet_record = std::make_shared<velmora::io::Fleet>();
    fleet_record->fleet = 0;
    fleet_record->name = "Default transit bus fleet";
}
} // namespace Implementations
} // namespace Fleet_Components
