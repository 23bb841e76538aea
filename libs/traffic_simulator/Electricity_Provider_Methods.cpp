/*
 * Turns a pricing-type text into its enum: only the exact texts "flat" and "Uniform" match; an
 * empty text or any other text throws a runtime error.
 */
#include "core/Runtime_Error.h"
#include "traffic_simulator/Electricity_Provider_Implementation.h"

namespace Electricity_Provider_Components
{
namespace Types
{
Electricity_Pricing_Type electricity_pricing_type_from_string(const std::string& text)
{
    if (text == "flat") return FLAT;
    if (text == "Uniform") return UNIFORM;
    if (text.empty()) THROW_EXCEPTION("Need to specify one of the following pricing types:\n\tflat\n\tuniform");
    THROW_EXCEPTION("Unknown electricity pricing type: " << text);
}
} // namespace Types
} // namespace Electricity_Provider_Components
