/*
 * Converts a provider row's pricing-type text into its enum. It also finds the unit price for the
 * current simulation time by walking the provider's pricing rows in order.
 */
#include <cstdint>

#include "core/Runtime_Error.h"
#include "core/Simulation_Control.h"
#include "core/Velmora_Utils.h"
#include "core/World.h"
#include "traffic_simulator/services/Electricity_Provider_Implementation.h"

namespace Electricity_Provider_Components
{
namespace Types
{
Electricity_Pricing_Type electricity_pricing_type_from_string(const std::string& text)
{
    if (text == "flat") return FLAT;
    if (text == "Uniform") return UNIFORM;
    // Only an exact, case-sensitive match passes. An empty text gets its own message, and any
    // other text is quoted escaped.
    if (text.empty()) THROW_EXCEPTION("Need to specify one of the following pricing types:\n\tflat\n\tuniform");
    THROW_EXCEPTION("Unknown electricity pricing type: " << escape_for_message(text));
}
} // namespace Types

namespace Implementations
{
float Electricity_Provider_Implementation::_get_pricing_cost_by_type() const
{
    const std::uint32_t iteration = velmora::World::Instance()->current_revision()._iteration;
    const std::uint32_t milliseconds = iteration * static_cast<std::uint32_t>(velmora::miliseconds_per_iteration);
    // Whole seconds of simulation time, truncated. For example, at 250 ms per iteration, iteration
    // 10 is 2500 ms, so now is 2.
    const std::int64_t now = milliseconds / 1000;
    for (std::size_t i = 0; i < _end_seconds.size(); ++i)
    {
        // Rows whose end has already passed are skipped. With ends {3600, 7200}, now 3600 takes
        // row 0 and now 3601 takes row 1.
        if (now > _end_seconds[i]) continue;
        if (_pricing_types[i] == Types::FLAT || _pricing_types[i] == Types::UNIFORM) return _unit_prices[i];
    }
    THROW_EXCEPTION("Provider pricing poorly defined");
}
} // namespace Implementations
} // namespace Electricity_Provider_Components
