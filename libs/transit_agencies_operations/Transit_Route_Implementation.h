#pragma once
// A transit route of an agency, with the capacity of its vehicles.
#include <cstdint>

#include "core/Memory_Allocation.h"
#include "transit_agencies_operations/Transit_Forward.h"

namespace Transit_Route_Components
{
namespace Implementations
{
class Transit_Route_Implementation
    : public velmora::Velmora_Component<MasterType_IntegratedModel,
                                        velmora::TypeList<Transit_Route_Implementation, velmora::NULLTYPE>,
                                        velmora::Data_Object>
{
public:
    using Transit_Agency = Transit_Agency_Components::Implementations::Transit_Agency_Implementation;

    Transit_Route_Implementation() = default;
    ~Transit_Route_Implementation() override = default;

    std::int64_t route_id = 0;
    std::int32_t index = -1;
    Transit_Agency* agency = nullptr;
    std::int32_t type = 0; // GTFS route type
    std::int32_t seated_capacity = 0;
    std::int32_t standing_capacity = 0;
};
} // namespace Implementations
} // namespace Transit_Route_Components
