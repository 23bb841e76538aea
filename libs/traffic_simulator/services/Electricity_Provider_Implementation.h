#pragma once
// Electricity providers with their time-of-day tariffs, and the buses of the electricity grid. Passive records
// that the network reader creates and the charging models read.
#include <cstdint>
#include <string>
#include <vector>

namespace Electricity_Provider_Components
{
namespace Types
{
enum Electricity_Pricing_Type : std::int32_t
{
    FLAT = 0,
    UNIFORM = 1
};

// "flat" or "Uniform", exactly.
Electricity_Pricing_Type electricity_pricing_type_from_string(const std::string& text);
} // namespace Types

namespace Implementations
{
class Electricity_Provider_Implementation
{
public:
    virtual ~Electricity_Provider_Implementation() = default;

    // The unit price (dollars per kWh) of the first pricing row that ends at or after the current simulation
    // time; rows are kept in reading order, so they must come in increasing order of their end. A time after
    // every row's end is a runtime error.
    float _get_pricing_cost_by_type() const;

    std::string _name;
    std::int32_t _id = -1;
    std::int32_t _index = -1;
    // One entry per pricing row of the provider, in reading order.
    std::vector<std::int32_t> _end_seconds;
    std::vector<Types::Electricity_Pricing_Type> _pricing_types;
    std::vector<float> _unit_prices; // dollars per kWh
    float _fixed_fee_per_kWh = 0;
};
} // namespace Implementations
} // namespace Electricity_Provider_Components

namespace Electricity_Grid_Transmission_Components
{
namespace Implementations
{
class Electricity_Grid_Transmission_Implementation
{
public:
    virtual ~Electricity_Grid_Transmission_Implementation() = default;

    std::int32_t _id = 0;
    std::int32_t _index = 0;
    std::vector<float> _hourly_values; // 24 values
};
} // namespace Implementations
} // namespace Electricity_Grid_Transmission_Components
