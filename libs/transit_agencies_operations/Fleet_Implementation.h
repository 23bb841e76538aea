#pragma once
// A fleet: its Fleet record and its vehicles. Kinds of fleet derive from it, naming themselves first in the
// inheritance list so that each kind is a component of its own.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Memory_Allocation.h"
#include "io/Demand-odb.h"
#include "transit_agencies_operations/Transit_Forward.h"

namespace Fleet_Components
{
namespace Implementations
{
template <class InheritanceList>
class Fleet_Implementation
    : public velmora::Velmora_Component<MasterType_IntegratedModel, InheritanceList, velmora::Data_Object>
{
public:
    using Vehicle = Vehicle_Components::Implementations::Vehicle_Implementation;

    ~Fleet_Implementation() override = default;

    std::int32_t num_vehicles = 0;
    std::shared_ptr<velmora::io::Fleet> fleet_record;
    std::vector<Vehicle*> vehicles;
};
} // namespace Implementations
} // namespace Fleet_Components
