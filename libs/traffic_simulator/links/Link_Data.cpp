/*
 * Converts link types between their database text, their enumeration and GTFS route-type numbers,
 * groups types into highways and ramps, and defines the static settings that every Link_Data
 * shares. linkTypeToString indexes the name table by enum value. linkTypeFromString instead
 * matches a separate list of accepted spellings and folds synonyms into one type, so not every
 * name the table returns is read back. The statics start at neutral values, with one default class
 * impact.
 */
#include "traffic_simulator/links/Link_Data.h"

#include <array>

#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"

namespace Link_Components
{
namespace Types
{
namespace
{
// The names follow the enum's values, FREEWAY 0 to MONO_RAIL 18. A new type needs its name at the
// same position and a larger array size.
constexpr std::array<std::string_view, 19> type_names = {
    "FREEWAY",  "ON_RAMP",     "OFF_RAMP",   "EXPRESSWAY", "ARTERIAL",  "LOCAL",       "EXTERNAL",
    "BIKEWAY",  "WALK",        "LIGHT_RAIL", "RAIL",       "COMMUTER_RAIL", "BUS",     "FERRY",
    "CABLE_TRAM", "AERIAL_LIFT", "FUNICULAR", "TROLLEY_BUS", "MONO_RAIL"};
}

Link_Type_Keys linkTypeFromString(const std::string& text)
{
    if (text == "FREEWAY") return FREEWAY;
    if (text == "EXPRESSWAY") return EXPRESSWAY;
    // "RAMP" becomes ON_RAMP. No text gives OFF_RAMP or a transit type, and "ON_RAMP" raises here
    // even though linkTypeToString returns it.
    if (text == "RAMP") return ON_RAMP;
    if (text == "BIKEWAY") return BIKEWAY;
    if (text == "FERRY") return FERRY;
    if (text == "EXTERNAL") return EXTERNAL;
    if (text == "WALK") return WALK;
    if (text == "LOCAL" || text == "COLLECTOR") return LOCAL;
    if (text == "ARTERIAL" || text == "MAJOR" || text == "MINOR" || text == "OTHER" || text == "BUSWAY" ||
        text == "PRINCIPAL")
        return ARTERIAL;
    // Matching is exact, so "freeway" or a padded " FREEWAY" reaches this error just as unknown
    // text does.
    RAISE_ERROR("libs/traffic_simulator/Link_Data", 56, "Unknown link type: " << escape_for_message(text));
}

std::string_view linkTypeToString(Link_Type_Keys type)
{
    const auto value = static_cast<std::int32_t>(type);
    // Negative values and values of 19 or more throw instead of indexing past the table.
    if (value < 0 || value >= static_cast<std::int32_t>(type_names.size()))
        THROW_EXCEPTION("Unknown link type: " << value);
    return type_names[value];
}

std::optional<Link_Type_Keys> findLinkTypeFromGtfsId(int route_type)
{
    // Route types 8 to 10, anything above 12 and negatives fall to the default and give no link
    // type.
    switch (route_type)
    {
    case 0: return LIGHT_RAIL;
    case 1: return RAIL;
    case 2: return COMMUTER_RAIL;
    case 3: return BUS;
    case 4: return FERRY;
    case 5: return CABLE_TRAM;
    case 6: return AERIAL_LIFT;
    case 7: return FUNICULAR;
    case 11: return TROLLEY_BUS;
    case 12: return MONO_RAIL;
    default: return std::nullopt;
    }
}

Link_Type_Keys linkTypeFromGtfsId(int route_type)
{
    // Throws for every route type that findLinkTypeFromGtfsId leaves empty.
    if (const auto type = findLinkTypeFromGtfsId(route_type)) return *type;
    THROW_EXCEPTION("Unknown GTFS type ID: " << route_type);
}

Traffic_Flow_Model_Keys trafficFlowModelFromString(const std::string& text)
{
    // Only the exact text "LAGRANGIAN" selects that model; empty, misspelled or lower-case text
    // silently gives MESOSCOPIC.
    return text == "LAGRANGIAN" ? LAGRANGIAN : MESOSCOPIC;
}

// EXTERNAL counts as highway, while ramps and arterials do not.
bool is_highway(Link_Type_Keys type) { return type == FREEWAY || type == EXPRESSWAY || type == EXTERNAL; }
bool is_ramp(Link_Type_Keys type) { return type == ON_RAMP || type == OFF_RAMP; }
} // namespace Types

namespace Implementations
{
// One impact with factors 1 keeps index 0 valid before the scenario defines its classes.
std::vector<Types::ClassSpecificImpact> Link_Data::_multi_class_impacts{Types::ClassSpecificImpact{}};
std::int32_t Link_Data::_impact_definition_type = 0;
bool Link_Data::_bounded_acc = false;
float Link_Data::_max_acc = 0;
float Link_Data::_max_dec = 0;
bool Link_Data::_piecewise_linear_fd = false;
float Link_Data::_beta_piecewise_linear_fd = 0;
float Link_Data::_gamma_piecewise_linear_fd = 0;
} // namespace Implementations
} // namespace Link_Components
