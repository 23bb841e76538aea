#pragma once
// Start-up operations on the network that need more than the network reader: the intersection control data.
#include <string>

#include "io/Database.h"

namespace Network_Components::Implementations
{
class Network_Implementation;
}

namespace Operation_Components
{
namespace Implementations
{
class Operation_Implementation
{
public:
    virtual ~Operation_Implementation() = default;

    // Signals with their plans, phases and approaches, then signs, from the supply database set named by the
    // run's database name; every intersection ends with a control. Any inconsistency stops the run.
    void _read_intersection_control_data(Network_Components::Implementations::Network_Implementation& network,
                                         const std::string& database_name);
    // The same from an open database set.
    void _read_intersection_control_data(Network_Components::Implementations::Network_Implementation& network,
                                         velmora::io::db_handle& db);
};
} // namespace Implementations
} // namespace Operation_Components
