#pragma once
// A fare of a transit agency and the rules that say where it applies.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Memory_Allocation.h"
#include "core/units.h"
#include "transit_agencies_operations/Transit_Forward.h"

namespace Transit_Agency_Components
{
namespace Implementations
{
class Transit_Fare_Implementation
    : public velmora::Velmora_Component<MasterType_IntegratedModel,
                                        velmora::TypeList<Transit_Fare_Implementation, velmora::NULLTYPE>,
                                        velmora::Data_Object>
{
public:
    Transit_Fare_Implementation() = default;
    ~Transit_Fare_Implementation() override = default;

    std::vector<Transit_Fare_Rule_Implementation*> rules; // reading order
    std::int64_t fare_id = 0;
    std::uint32_t index = 0;
    Transit_Agency_Implementation* agency = nullptr;
    units::currency::dollar_t price{0.0f};
    std::string currency;
    std::int32_t payment_method = 0;
    // Transfers after which the fare applies: 0 is the first boarding.
    std::int32_t transfer = 0;
    units::time::second_t transfer_duration{0.0f};
};
} // namespace Implementations
} // namespace Transit_Agency_Components
