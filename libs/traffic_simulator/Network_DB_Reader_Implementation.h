#pragma once
// Builds the network from the supply database: every table reader, run in one fixed order.
#include <cstdint>
#include <map>

#include "traffic_simulator/Network_Types.h"

namespace Network_Components
{
namespace Implementations
{
class Network_Implementation;

class Network_DB_Reader_Implementation
{
public:
    using Movement = Turn_Movement_Components::Implementations::Movement_Implementation;

    Network_DB_Reader_Implementation(Network_Implementation& network, Types::Network_IO_Maps& maps)
        : io_maps_ref(&maps), _network(network)
    {
    }
    virtual ~Network_DB_Reader_Implementation() = default;

    // Registers a road movement: its links' lanes and rule, the road and all-movement lists and maps.
    void _add_turn_movement_to_containers(Movement* movement);

    Types::Network_IO_Maps* io_maps_ref;
    // Miles of road per zone, kept for the ride-hailing pooling model.
    std::map<std::int32_t, float> zone_mm_link_density;
    std::map<std::int32_t, float> zone_ped_link_density;

private:
    Network_Implementation& _network;
};
} // namespace Implementations
} // namespace Network_Components
