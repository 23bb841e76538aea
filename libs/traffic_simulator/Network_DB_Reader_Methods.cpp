/*
 * Registers one road movement with the network as the reader builds it: it adds lanes to the
 * outbound link, sets the rule and fills the lists and maps.
 */
#include "traffic_simulator/Network_DB_Reader_Implementation.h"
#include "traffic_simulator/Network_Implementation.h"

namespace Network_Components
{
namespace Implementations
{
void Network_DB_Reader_Implementation::_add_turn_movement_to_containers(Movement* movement)
{
    movement->outbound_link->num_entering_turn_lanes += movement->num_lanes;
    movement->movement_rule = 1;
    const auto key = Network_Implementation::link_pair_key(movement->inbound_link, movement->outbound_link);
    _network.turn_movements.push_back(movement);
    // insert_or_assign keeps only the latest movement of a link pair, while push_back keeps every
    // one, so a repeated pair is listed twice but mapped once.
    _network.turns_by_link_pair.insert_or_assign(key, movement);
    _network.all_turn_movements.push_back(movement);
    _network.all_turns_by_link_pair.insert_or_assign(key, movement);
}
} // namespace Implementations
} // namespace Network_Components
