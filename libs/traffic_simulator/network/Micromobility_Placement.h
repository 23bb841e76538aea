#pragma once
// Where an e-scooter stands, from the location or link it is at; defined with the scooter's other operations.
#include "micromobility_operations/Micromobility_Forward.h"

namespace Network_Components
{
// At its location: the location's point and zone; otherwise its link's upstream node (else the downstream node,
// else the largest floats) and the zone of the link's upstream node. Stored in the scooter's position.
void locate_escooter(Vehicle_Components::Implementations::Micromobility_Vehicle_Implementation& scooter);
} // namespace Network_Components
