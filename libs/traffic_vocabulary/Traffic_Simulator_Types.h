/*
 * Each enum is backed by std::int32_t and numbered from 0 without gaps. Every converter here
 * matches the exact text only and raises an error for anything else, never returning a default
 * value. Three converters find a value by its position in a name array, so each enum's order must
 * stay in step with its array.
 */
#pragma once
// Vocabulary of the network's places (the land use of activity locations) and the words of the scenario file
// that the traffic-flow model reads: random-number kind, merging rule, gap strategy of time-dependent routing
// and the causes of en-route switching.
#include <cstdint>
#include <string>

#include "core/Runtime_Error.h"

namespace Activity_Location_Components
{
namespace Types
{
// Values 0 to 27; two database texts map to RES, so converting back to text cannot tell them
// apart.
enum LAND_USE : std::int32_t
{
    AGRICULTURE = 0,
    ALL = 1,
    BUSINESS = 2,
    CIVIC = 3,
    CULTURE = 4,
    DISTRIBUTION = 5,
    INTERMODAL = 6,
    EDUCATION_PREK = 7,
    EDUCATION_K_8 = 8,
    EDUCATION_9_12 = 9,
    HIGHER_EDUCATION = 10,
    HOTEL = 11,
    INDUSTRY = 12,
    MANUFACTURING = 13,
    MAJ_SHOP = 14,
    MEDICAL = 15,
    MIX = 16,
    NONE = 17,
    NON_RESIDENTIAL = 18,
    RES = 19,
    RESIDENTIAL_MULTI = 20,
    RECREATION = 21,
    SPECIAL_GEN = 22,
    TRANSIT_STOP = 23,
    SERVICES = 24,
    RETAIL = 25,
    RESTAURANT = 26,
    EXTERNAL = 27
};

// The land use of a "land_use" text (exact, case-sensitive); "RES" and "RESIDENTIAL-SINGLE" are one value.
LAND_USE landUseFromString(const std::string& text);
} // namespace Types
} // namespace Activity_Location_Components

namespace Scenario_Components
{
namespace Types
{
// Read by rngTypeFromString from the words "DETERMINISTIC" and "RANDOM".
enum RNG_Type : std::int32_t
{
    DETERMINISTIC = 0,
    RANDOM = 1
};

// The values 0 to 4 are the positions in the name array of mergingModeFromString; inserting or
// reordering a mode shifts every later value and its text.
enum Merging_Mode : std::int32_t
{
    DRIVING_RULE = 0,
    PROPORTION_TO_DEMAND = 1,
    PROPORTION_TO_LINK = 2,
    PROPORTION_TO_LANE = 3,
    PRIORITY_BASED = 4
};

// The values 0 to 3 are the positions in the name array of gap_calculation_strategy_from_string,
// so the two must change together.
enum Gap_Calculation_Strategy : std::int32_t
{
    use_max = 0,
    use_average = 1,
    use_min = 2,
    use_link_based_only = 3
};

// The values 0 to 17 index the name array of causeForEnrouteSwitchingToString; a new cause needs
// its name at the same position and a wider range check there.
enum Cause_For_Enroute_Switching : std::int32_t
{
    EXCESSIVE_DELAY = 0,
    REALTIME_INFORMED = 1,
    ITS_INFORMED = 2,
    REJECTED_TO_BOARD = 3,
    EXCESSIVE_WAIT = 4,
    TNC_REROUTE = 5,
    EMERGENCY_ALIGHTING = 6,
    MISSED_TRIP = 7,
    NO_SWITCHING = 8,
    UNPARKING = 9,
    VEHICLE_PERSON_INCONSISTENCY = 10,
    GRIDLOCK = 11,
    RSU_INFORMED = 12,
    NO_TNC_TRANSFER = 13,
    PARKING_SEARCH = 14,
    EXCESSIVE_LOOK_AHEAD_DELAY = 15,
    ENROUTE_CHARGING = 16,
    NO_MICROM_NODOCK_TRANSFER = 17
};

// Only the two upper-case words are accepted; "random" or " RANDOM" raises.
inline RNG_Type rngTypeFromString(const std::string& text)
{
    if (text == "DETERMINISTIC") return DETERMINISTIC;
    if (text == "RANDOM") return RANDOM;
    RAISE_ERROR("libs/traffic_simulator/Traffic_Simulator_Types", 560, "Rng type not supported");
}

inline Merging_Mode mergingModeFromString(const std::string& text)
{
    static const char* const names[] = {"DRIVING_RULE", "PROPORTION_TO_DEMAND", "PROPORTION_TO_LINK",
                                        "PROPORTION_TO_LANE", "PRIORITY_BASED"};
    // The bound 5 is the number of names; a new mode needs both a name and a larger bound. For
    // example "PROPORTION_TO_LINK" matches at i = 2 and gives PROPORTION_TO_LINK.
    for (int i = 0; i < 5; ++i)
        if (text == names[i]) return static_cast<Merging_Mode>(i);
    RAISE_ERROR("libs/traffic_simulator/Traffic_Simulator_Types", 584, "Merging mode not supported");
}

inline Gap_Calculation_Strategy gap_calculation_strategy_from_string(const std::string& text)
{
    static const char* const names[] = {"use_max", "use_average", "use_min", "use_link_based_only"};
    // The bound 4 is the number of names; "use_min" matches at i = 2 and gives use_min.
    for (int i = 0; i < 4; ++i)
        if (text == names[i]) return static_cast<Gap_Calculation_Strategy>(i);
    RAISE_ERROR("libs/traffic_simulator/Traffic_Simulator_Types", 698,
                "Gap calculation strategy is either use_max or use_average!");
}

inline std::string causeForEnrouteSwitchingToString(Cause_For_Enroute_Switching cause)
{
    static const char* const names[] = {"EXCESSIVE_DELAY",
                                        "REALTIME_INFORMED",
                                        "ITS_INFORMED",
                                        "REJECTED_TO_BOARD",
                                        "EXCESSIVE_WAIT",
                                        "TNC_REROUTE",
                                        "EMERGENCY_ALIGHTING",
                                        "MISSED_TRIP",
                                        "NO_SWITCHING",
                                        "UNPARKING",
                                        "VEHICLE_PERSON_INCONSISTENCY",
                                        "GRIDLOCK",
                                        "RSU_INFORMED",
                                        "NO_TNC_TRANSFER",
                                        "PARKING_SEARCH",
                                        "EXCESSIVE_LOOK_AHEAD_DELAY",
                                        "ENROUTE_CHARGING",
                                        "NO_MICROM_NODOCK_TRANSFER"};
    // The value is checked as an int, so a cause cast from an out-of-range integer is caught
    // before it indexes the array.
    const int value = static_cast<int>(cause);
    // For example GRIDLOCK is 11 and gives "GRIDLOCK"; -1 or 18 falls through to the error, which
    // names the number.
    if (value >= 0 && value <= 17) return names[value];
    RAISE_ERROR("libs/traffic_simulator/Traffic_Simulator_Types", 650,
                "Forgot to write string convert for enroute switching cause '" << value << "'");
}
} // namespace Types
} // namespace Scenario_Components
