#pragma once
// The demand recorder's container of distributions by truck mode for the freight model. Nothing fills or
// reads its maps in the batch router: it is created empty with a seeded random state.
#include <cstdint>
#include <map>
#include <random>

#include "core/Data_Component_Manager.h"
#include "core/Memory_Allocation.h"
#include "traveler_vocabulary/Traveler_Simulator_Types.h"

struct MasterType_IntegratedModel;

namespace Fleet_Components
{
namespace Implementations
{
class Freight_Vehicle_Chooser_Implementation
    : public velmora::Velmora_Component<
          MasterType_IntegratedModel,
          velmora::TypeList<Freight_Vehicle_Chooser_Implementation, velmora::NULLTYPE>, velmora::Data_Object>
{
public:
    using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;
    using Distribution = std::discrete_distribution<int>::param_type;

    // The seed for a clock reading in seconds: the reading modulo 2^31 - 1, or 1 where that is 0 (the
    // generator's state must not be 0).
    static std::uint32_t seed_from_clock(std::uint64_t seconds)
    {
        const auto seed = static_cast<std::uint32_t>(seconds % std::minstd_rand::modulus);
        return seed == 0 ? 1u : seed;
    }

    explicit Freight_Vehicle_Chooser_Implementation(std::uint32_t seed) : random_state(seed) {}
    ~Freight_Vehicle_Chooser_Implementation() override = default;

    std::minstd_rand random_state;
    std::map<Mode, Distribution> first_distributions;
    std::map<Mode, Distribution> second_distributions;
    std::map<Mode, Distribution> third_distributions;
    std::map<Mode, double> values;
};
} // namespace Implementations
} // namespace Fleet_Components
