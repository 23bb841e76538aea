/*
 * Turns land-use text read from the database into LAND_USE values through one fixed lookup table,
 * and raises an error that quotes the escaped text when no entry matches.
 */
#include "traffic_vocabulary/Traffic_Simulator_Types.h"

#include <map>

#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"

namespace Activity_Location_Components
{
namespace Types
{
LAND_USE landUseFromString(const std::string& text)
{
    // The table is a function-local static, so it is built on the first call only;
    // "RESIDENTIAL-MULTI" takes a hyphen, so the enum's own spelling "RESIDENTIAL_MULTI" is not a
    // key.
    static const std::map<std::string, LAND_USE> land_uses = {
        {"AGRICULTURE", AGRICULTURE},
        {"ALL", ALL},
        {"BUSINESS", BUSINESS},
        {"CIVIC", CIVIC},
        {"CULTURE", CULTURE},
        {"DISTRIBUTION", DISTRIBUTION},
        {"INTERMODAL", INTERMODAL},
        {"EDUCATION_PREK", EDUCATION_PREK},
        {"EDUCATION_K_8", EDUCATION_K_8},
        {"EDUCATION_9_12", EDUCATION_9_12},
        {"HIGHER_EDUCATION", HIGHER_EDUCATION},
        {"HOTEL", HOTEL},
        {"INDUSTRY", INDUSTRY},
        {"MANUFACTURING", MANUFACTURING},
        {"MAJ_SHOP", MAJ_SHOP},
        {"MEDICAL", MEDICAL},
        {"MIX", MIX},
        {"NONE", NONE},
        {"NON_RESIDENTIAL", NON_RESIDENTIAL},
        {"RES", RES},
        {"RESIDENTIAL-SINGLE", RES},
        {"RESIDENTIAL-MULTI", RESIDENTIAL_MULTI},
        {"RECREATION", RECREATION},
        {"SPECIAL_GEN", SPECIAL_GEN},
        {"TRANSIT_STOP", TRANSIT_STOP},
        {"SERVICES", SERVICES},
        {"RETAIL", RETAIL},
        {"RESTAURANT", RESTAURANT},
        {"EXTERNAL", EXTERNAL}};
    const auto found = land_uses.find(text);
    // Unknown text raises instead of falling back to NONE or another default.
    if (found == land_uses.end())
        RAISE_ERROR("libs/traffic_simulator/Traffic_Simulator_Types", 116,
                    "Error: undefined land use code '" << escape_for_message(text) << "' found in database.");
    return found->second;
}
} // namespace Types
} // namespace Activity_Location_Components
