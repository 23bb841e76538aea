#pragma once
// A transit agency: its default bus fleet, its fare zones and fares, and the fare model derived from them (a
// zone-to-zone fare table, or a fare per boarding when no fare rule names both zones).
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Memory_Allocation.h"
#include "core/m_array.h"
#include "core/units.h"
#include "transit_agencies_operations/Transit_Fleet_Implementation.h"
#include "transit_agencies_operations/Transit_Forward.h"

namespace Transit_Agency_Components
{
namespace Implementations
{
class Transit_Agency_Implementation
    : public velmora::Velmora_Component<MasterType_IntegratedModel,
                                        velmora::TypeList<Transit_Agency_Implementation, velmora::NULLTYPE>,
                                        velmora::Data_Object>
{
public:
    using Transit_Fleet = Fleet_Components::Implementations::Transit_Fleet_Implementation;

    Transit_Agency_Implementation() = default;
    ~Transit_Agency_Implementation() override = default;
    Transit_Agency_Implementation(const Transit_Agency_Implementation&) = delete;
    Transit_Agency_Implementation& operator=(const Transit_Agency_Implementation&) = delete;

    std::unique_ptr<Transit_Fleet> fleet;
    std::vector<Transit_Fare_Implementation*> fares; // reading order
    std::vector<Transit_Zone_Implementation*> zones; // position = the zone's index
    std::int32_t index = -1;
    std::int32_t agency_id = -1;
    // Fare from an origin zone (row) to a destination zone (column).
    matrix<units::currency::dollar_t> zone_fares;
    // Fare of the boarding after n transfers (index n) over what was paid before, and its transfer allowance.
    std::vector<units::currency::dollar_t> boarding_fares;
    std::vector<units::time::second_t> transfer_durations;
    bool zone_based = false;
};
} // namespace Implementations
} // namespace Transit_Agency_Components
