#pragma once
// A fare zone of a transit agency.
#include <cstdint>

#include "core/Memory_Allocation.h"
#include "transit_agencies_operations/Transit_Forward.h"

namespace Transit_Agency_Components
{
namespace Implementations
{
class Transit_Zone_Implementation
    : public velmora::Velmora_Component<MasterType_IntegratedModel,
                                        velmora::TypeList<Transit_Zone_Implementation, velmora::NULLTYPE>,
                                        velmora::Data_Object>
{
public:
    Transit_Zone_Implementation() = default;
    ~Transit_Zone_Implementation() override = default;

    std::int64_t zone_id = 0;
    // Position in the agency's zone list: the zone's row and column in the agency's zone fare table.
    std::int32_t index = -1;
    Transit_Agency_Implementation* agency = nullptr;
};
} // namespace Implementations
} // namespace Transit_Agency_Components
