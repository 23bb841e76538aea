/*
 * Holds one fare rule's links to its fare, route and fare zones as raw pointers. All of them start
 * null and index starts at -1 until the loader fills the rule in.
 */
#pragma once
// Where a fare applies: a route and origin, destination and contained fare zones, each optional.
#include <cstdint>

#include "core/Memory_Allocation.h"
#include "transit_agencies_operations/Transit_Forward.h"

namespace Transit_Agency_Components
{
namespace Implementations
{
class Transit_Fare_Rule_Implementation
    : public velmora::Velmora_Component<MasterType_IntegratedModel,
                                        velmora::TypeList<Transit_Fare_Rule_Implementation, velmora::NULLTYPE>,
                                        velmora::Data_Object>
{
public:
    using Transit_Route = Transit_Route_Components::Implementations::Transit_Route_Implementation;

    Transit_Fare_Rule_Implementation() = default;
    ~Transit_Fare_Rule_Implementation() override = default;

    // -1 until the rule is given its position.
    std::int32_t index = -1;
    // The fare this rule belongs to.
    Transit_Fare_Implementation* fare = nullptr;
    Transit_Route* route = nullptr;
    Transit_Zone_Implementation* origin = nullptr;
    Transit_Zone_Implementation* destination = nullptr;
    Transit_Zone_Implementation* contains = nullptr;
};
} // namespace Implementations
} // namespace Transit_Agency_Components
