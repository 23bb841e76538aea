/*
 * Converts between text or integers and the enum keys of the vehicle and demand vocabularies. Each
 * conversion is a static table of text and key pairs, searched front to back by the helpers in the
 * anonymous namespace. Most parsers lower-case their input first, so those tables hold lower-case
 * texts; the mode, trip and replan parsers compare the text exactly as given. Parsers that find no
 * match raise an error that names source_path; the vocabulary modes instead fall back to a "FAIL:
 * " text.
 */
#include "traveler_vocabulary/Traveler_Simulator_Types.h"

#include <cctype>
#include <stdexcept>
#include <utility>

#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"

namespace
{
// Every error of this file names this source path, whichever build folder compiled it.
constexpr const char* source_path = "libs/traveler_simulator/Traveler_Simulator_Types";

// One row of a lookup table. Several rows may share a key as aliases, so one key can have many
// accepted texts.
template <typename Key> struct Text_Entry
{
    const char* text;
    Key key;
};

// Linear scan that returns the first row whose text equals the input exactly, case included, or
// nullptr when no row matches. Because the scan stops at the first match, only the first of two
// rows with the same text can ever be found.
template <typename Key, std::size_t N>
const Text_Entry<Key>* find_text(const Text_Entry<Key> (&table)[N], const std::string& text)
{
    for (const auto& entry : table)
        if (text == entry.text) return &entry;
    return nullptr;
}

// Reverse lookup that returns the text of the first row holding the key, or nullptr when no row
// does. Row order therefore decides which alias is written out: for automation_texts, NONE yields
// "no", not "none" or "l0".
template <typename Key, std::size_t N> const char* find_key(const Text_Entry<Key> (&table)[N], Key key)
{
    for (const auto& entry : table)
        if (entry.key == key) return entry.text;
    return nullptr;
}

// Each char is cast to unsigned char before std::tolower, because passing a negative char value to
// tolower is undefined. Only the case of letters changes; spaces and punctuation stay, so inputs
// are not trimmed.
std::string lower_case(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
} // namespace

namespace Vehicle_Components
{
namespace Types
{
namespace
{
// The macro stringizes the enumerator name, so each mode's text is its exact upper-case spelling;
// SOV becomes {"SOV", SOV}. Get_Vehicle_Mode_String and vehicleTypeFromString therefore map back
// and forth without loss.
#define VELMORA_MODE(key) {#key, key}
const Text_Entry<Vehicle_Type_Keys> mode_texts[] = {
    VELMORA_MODE(SOV),
    VELMORA_MODE(HOV),
    VELMORA_MODE(TRUCK),
    VELMORA_MODE(BUS),
    VELMORA_MODE(RAIL),
    VELMORA_MODE(BIKE),
    VELMORA_MODE(WALK),
    VELMORA_MODE(TAXI),
    VELMORA_MODE(SCHOOLBUS),
    VELMORA_MODE(PARK_AND_RIDE),
    VELMORA_MODE(KISS_AND_RIDE),
    VELMORA_MODE(PARK_AND_RAIL),
    VELMORA_MODE(KISS_AND_RAIL),
    VELMORA_MODE(TNC_AND_RIDE),
    VELMORA_MODE(MD_TRUCK),
    VELMORA_MODE(HD_TRUCK),
    VELMORA_MODE(BPLATE),
    VELMORA_MODE(LD_TRUCK),
    VELMORA_MODE(RIDE_AND_UNPARK),
    VELMORA_MODE(RIDE_AND_REKISS),
    VELMORA_MODE(RAIL_AND_UNPARK),
    VELMORA_MODE(RAIL_AND_REKISS),
    VELMORA_MODE(MICROM),
    VELMORA_MODE(MICROM_NODOCK),
    VELMORA_MODE(MICROM_AND_TRANSIT),
    VELMORA_MODE(MICROM_NODOCK_AND_TRANSIT),
    VELMORA_MODE(FAIL_MODE),
    VELMORA_MODE(FAIL_ROUTE),
    VELMORA_MODE(FAIL_REROUTE),
    VELMORA_MODE(FAIL_UNPARK),
    VELMORA_MODE(FAIL_UNPARK2),
    VELMORA_MODE(FAIL_MODE1),
    VELMORA_MODE(FAIL_MODE2),
    VELMORA_MODE(FAIL_MODE3),
    VELMORA_MODE(FAIL_ROUTE_ACTIVE),
    VELMORA_MODE(FAIL_ROUTE_WALK_AND_TRANSIT),
    VELMORA_MODE(FAIL_ROUTE_DRIVE_TO_TRANSIT),
    VELMORA_MODE(FAIL_ROUTE_DRIVE_FROM_TRANSIT),
    VELMORA_MODE(FAIL_ROUTE_TNC_AND_TRANSIT),
    VELMORA_MODE(FAIL_ROUTE_TNC),
    VELMORA_MODE(FAIL_ROUTE_SOV),
    VELMORA_MODE(FAIL_ROUTE_MICROMOBILITY),
    VELMORA_MODE(NO_MOVE),
};
#undef VELMORA_MODE

// Input is lower-cased before the search, so "L3", "l3" and "Level3" all give LEVEL_3_4.
const Text_Entry<Automation_Type_Keys> automation_texts[] = {
    {"no", Automation_Type_Keys::NONE},         {"none", Automation_Type_Keys::NONE},
    {"l0", Automation_Type_Keys::NONE},         {"l3/4", Automation_Type_Keys::LEVEL_3_4},
    {"level3", Automation_Type_Keys::LEVEL_3_4}, {"level4", Automation_Type_Keys::LEVEL_3_4},
    {"l3", Automation_Type_Keys::LEVEL_3_4},    {"l4", Automation_Type_Keys::LEVEL_3_4},
    {"l5", Automation_Type_Keys::LEVEL_5},      {"level5", Automation_Type_Keys::LEVEL_5},
};

// The texts "h1", "h2" and "bev" also appear in fuel_texts. Each table is searched on its own, so
// the same text yields a powertrain key here and a fuel key there.
const Text_Entry<Powertrain_Type_Keys> powertrain_texts[] = {
    {"ice", Powertrain_Type_Keys::CONVENTIONAL},
    {"conventional", Powertrain_Type_Keys::CONVENTIONAL},
    {"hev", Powertrain_Type_Keys::HEV},
    {"phev", Powertrain_Type_Keys::PHEV},
    {"lsev", Powertrain_Type_Keys::BEV_SHORT},
    {"bev_short", Powertrain_Type_Keys::BEV_SHORT},
    {"bevshortrange", Powertrain_Type_Keys::BEV_SHORT},
    {"ev", Powertrain_Type_Keys::BEV},
    {"bev", Powertrain_Type_Keys::BEV},
    {"bev_long", Powertrain_Type_Keys::BEV},
    {"h1", Powertrain_Type_Keys::FCEV},
    {"h2", Powertrain_Type_Keys::FCEV},
    {"fcv", Powertrain_Type_Keys::FCEV},
    {"fcev", Powertrain_Type_Keys::FCEV},
    {"conventional_48v", Powertrain_Type_Keys::CONVENTIONAL_48V},
    {"conv_48v", Powertrain_Type_Keys::CONVENTIONAL_48V},
    {"isg", Powertrain_Type_Keys::CONVENTIONAL_48V},
    {"bev_micro", Powertrain_Type_Keys::BEV_MICRO},
    {"mechanical", Powertrain_Type_Keys::MECHANICAL},
};

// "natural gas" matches only with exactly one space between the words, since nothing trims or
// collapses whitespace.
const Text_Entry<Fuel_Type_Keys> fuel_texts[] = {
    {"gas", Fuel_Type_Keys::GASOLINE},   {"gasoline", Fuel_Type_Keys::GASOLINE}, {"diesel", Fuel_Type_Keys::DIESEL},
    {"cng", Fuel_Type_Keys::CNG},        {"natural gas", Fuel_Type_Keys::CNG},   {"h1", Fuel_Type_Keys::HYDROGEN},
    {"h2", Fuel_Type_Keys::HYDROGEN},    {"hydrogen", Fuel_Type_Keys::HYDROGEN}, {"electric", Fuel_Type_Keys::ELECTRIC},
    {"bev", Fuel_Type_Keys::ELECTRIC},   {"elec", Fuel_Type_Keys::ELECTRIC},     {"human", Fuel_Type_Keys::HUMAN},
};

using Class = EPA_Vehicle_Class_Keys;
// "default" is an alias for CAR_MINI_COMPACT. Texts such as "class6p&d" must match character for
// character after lower-casing.
const Text_Entry<Class> class_texts[] = {
    {"car_mini_compact", Class::CAR_MINI_COMPACT},
    {"default", Class::CAR_MINI_COMPACT},
    {"car_sub_compact", Class::CAR_SUB_COMPACT},
    {"car_compact", Class::CAR_COMPACT},
    {"compact", Class::CAR_COMPACT},
    {"car_mid_size", Class::CAR_MID_SIZE},
    {"car_full_size", Class::CAR_FULL_SIZE},
    {"small suv", Class::WAGON_COMPACT},
    {"wagon_compact", Class::WAGON_COMPACT},
    {"wagon_mid_size", Class::WAGON_MID_SIZE},
    {"wagon_full_size", Class::WAGON_FULL_SIZE},
    {"suv_compact", Class::SUV_COMPACT},
    {"suv_mid_size", Class::SUV_MID_SIZE},
    {"midsize suv", Class::SUV_MID_SIZE},
    {"suv_full_size", Class::SUV_FULL_SIZE},
    {"pickup", Class::PICKUP_MID_SIZE},
    {"pickup_mid_size", Class::PICKUP_MID_SIZE},
    {"truck_mid_size", Class::PICKUP_MID_SIZE},
    {"truck_full_size", Class::PICKUP_FULL_SIZE},
    {"pickup_full_size", Class::PICKUP_FULL_SIZE},
    {"van", Class::VAN_MID_SIZE},
    {"van_mid_size", Class::VAN_MID_SIZE},
    {"van_full_size", Class::VAN_FULL_SIZE},
    {"transit_bus_40", Class::TRANSIT_BUS_40},
    {"transit_bus_60", Class::TRANSIT_BUS_60},
    {"transit_shuttle", Class::TRANSIT_SHUTTLE},
    {"class3shuttle", Class::TRANSIT_SHUTTLE},
    {"class3box", Class::CLASS3_BOX},
    {"truck3", Class::CLASS3_BOX},
    {"class4delivery", Class::CLASS4_DELIVERY},
    {"truck4", Class::CLASS4_DELIVERY},
    {"class6p&d", Class::CLASS6_PD},
    {"truck6", Class::CLASS6_PD},
    {"class8_linehaul", Class::CLASS8_LINEHAUL},
    {"truck8", Class::CLASS8_LINEHAUL},
    {"bike", Class::BIKE},
    {"ebike", Class::EBIKE},
    {"e_bike", Class::EBIKE},
    {"scooter", Class::SCOOTER},
    {"escooter", Class::ESCOOTER},
    {"e_scooter", Class::ESCOOTER},
};

// Several spellings, hyphenated or not, lead to the same fleet key; "tnc" and "sav" both give SAV.
const Text_Entry<Fleet_Type_Keys> fleet_texts[] = {
    {"mdt", Fleet_Type_Keys::MDT},
    {"hdt", Fleet_Type_Keys::HDT},
    {"ldt", Fleet_Type_Keys::LDT},
    {"bplate", Fleet_Type_Keys::BPLATE},
    {"transit40", Fleet_Type_Keys::TRANSIT40},
    {"transit", Fleet_Type_Keys::TRANSIT40},
    {"transit60", Fleet_Type_Keys::TRANSIT60},
    {"transitshuttle", Fleet_Type_Keys::TRANSIT_SHUTTLE},
    {"sav", Fleet_Type_Keys::SAV},
    {"tnc", Fleet_Type_Keys::SAV},
    {"scooter", Fleet_Type_Keys::SCOOTER},
    {"escooter", Fleet_Type_Keys::ESCOOTER},
    {"e-scooter", Fleet_Type_Keys::ESCOOTER},
    {"ebike", Fleet_Type_Keys::EBIKE},
    {"ebicycle", Fleet_Type_Keys::EBIKE},
    {"e-bike", Fleet_Type_Keys::EBIKE},
    {"e-bicycle", Fleet_Type_Keys::EBIKE},
    {"bike", Fleet_Type_Keys::BIKE},
    {"bicycle", Fleet_Type_Keys::BIKE},
    // Misspelling present in existing fleet inputs.
    {"bicylce", Fleet_Type_Keys::BIKE},
};
} // namespace

// Never throws. A mode with no row is rendered as "FAIL: " plus its integer value, so a value of
// 99 gives "FAIL: 99".
std::string Get_Vehicle_Mode_String(Vehicle_Type_Keys mode)
{
    if (const char* text = find_key(mode_texts, mode)) return text;
    return "FAIL: " + std::to_string(static_cast<std::int32_t>(mode));
}

// The match is case-sensitive, so "sov" fails even though "SOV" is listed. Unlike the other
// parsers, this one throws std::runtime_error directly rather than using RAISE_ERROR.
Vehicle_Type_Keys vehicleTypeFromString(std::string text)
{
    if (const auto* entry = find_text(mode_texts, text)) return entry->key;
    throw std::runtime_error("No such vehicle type: " + escape_for_message(text));
}

// Accepts only 0, 1 and 2; any other value raises an error before the cast.
Vintage_Type_Keys vintageFromInt(int value)
{
    if (value < 0 || value > 2)
        RAISE_ERROR(source_path, __LINE__, "Vintage type '" << value << "' is not a valid vintage type in our schema!");
    return static_cast<Vintage_Type_Keys>(value);
}

Automation_Type_Keys automationLevelFromString(std::string text)
{
    // The input is lower-cased before the search, so the error message shows the lower-cased text
    // rather than the original.
    text = lower_case(std::move(text));
    if (const auto* entry = find_text(automation_texts, text)) return entry->key;
    RAISE_ERROR(source_path, __LINE__,
                "unidentified automation type code found in distribution file: '" << escape_for_message(text)
                                                                                  << "'.");
}

Powertrain_Type_Keys powertrainTypeFromString(std::string text)
{
    text = lower_case(std::move(text));
    if (const auto* entry = find_text(powertrain_texts, text)) return entry->key;
    RAISE_ERROR(source_path, __LINE__, "unidentified powertrain type: '" << escape_for_message(text) << "'.");
}

Fuel_Type_Keys fuelTypeFromString(std::string text)
{
    text = lower_case(std::move(text));
    if (const auto* entry = find_text(fuel_texts, text)) return entry->key;
    RAISE_ERROR(source_path, __LINE__,
                "unidentified fuel type code found in distribution file: '" << escape_for_message(text)
                                                                            << "'.");
}

EPA_Vehicle_Class_Keys vehClassFromString(std::string text)
{
    text = lower_case(std::move(text));
    if (const auto* entry = find_text(class_texts, text)) return entry->key;
    RAISE_ERROR(source_path, __LINE__, "Can't convert '" << escape_for_message(text) << "' to vehicle class");
}

Fleet_Type_Keys fleetTypeFromString(std::string text)
{
    text = lower_case(std::move(text));
    if (const auto* entry = find_text(fleet_texts, text)) return entry->key;
    RAISE_ERROR(source_path, __LINE__,
                "Can't convert '" << escape_for_message(text) << "' to vehicle fleet type");
}
} // namespace Types
} // namespace Vehicle_Components

namespace Demand_Components
{
namespace Types
{
namespace
{
// Used for writing and for checking integers: FREIGHT is written as "Freight".
const Text_Entry<Trip_Types> trip_texts_written[] = {
    {"ABM", ABM},         {"External", EXTERNAL}, {"TNC_Vehicle", TNC_VEHICLE},   {"TNC_Request", TNC_REQUEST},
    {"Freight", FREIGHT}, {"TRANSIT", TRANSIT},   {"UNSIMULATED", UNSIMULATED}, {"NULL", NULL_TRIP},
};
// Used for reading: the same keys, except that FREIGHT is read only from "FREIGHT". The match is
// case-sensitive, as in every lookup of this table.
const Text_Entry<Trip_Types> trip_texts_read[] = {
    {"ABM", ABM},         {"External", EXTERNAL}, {"TNC_Vehicle", TNC_VEHICLE},   {"TNC_Request", TNC_REQUEST},
    {"FREIGHT", FREIGHT}, {"TRANSIT", TRANSIT},   {"UNSIMULATED", UNSIMULATED}, {"NULL", NULL_TRIP},
};

const Text_Entry<ReplanableType> replan_texts[] = {
    {"workplaces", WORKPLACES},
    {"vehicle_ownership", VEHICLE_OWNERSHIP},
    {"transit_pass_holding", TRANSIT_PASS_HOLDING},
    {"escooter_participation", ESCOOTER_PARTICIPATION},
    {"telecommute_frequency", TELECOMMUTE_FREQUENCY},
    {"on_demand_delivery", ON_DEMAND_DELIVERY},
    {"ecommerce_delivery", ECOMMERCE_DELIVERY},
};
} // namespace

// An integer is valid exactly when its cast value has a row in trip_texts_written. For any other
// value the error is raised before the value is returned.
Trip_Types tripTypeFromInt(int value)
{
    const auto type = static_cast<Trip_Types>(value);
    if (!find_key(trip_texts_written, type))
        RAISE_ERROR(source_path, __LINE__, "Trip type '" << value << "' is not a valid type of trip in our schema!");
    return type;
}

// Every key that has a row returns its text; the error is reached only for a key with no row.
std::string tripTypeToString(Trip_Types type)
{
    if (const char* text = find_key(trip_texts_written, type)) return text;
    RAISE_ERROR(source_path, __LINE__, "Forgot to write string convert for Trip type '" << static_cast<int>(type) << "'");
}

// No lower-casing is done here, so "abm" fails while "ABM" gives ABM.
Trip_Types tripTypeFromString(std::string text)
{
    if (const auto* entry = find_text(trip_texts_read, text)) return entry->key;
    RAISE_ERROR(source_path, 136,
                "Forgot to write string convert for Trip type '" << escape_for_message(text) << "'");
}

// The match is exact and case-sensitive, against the lower-case texts of replan_texts.
ReplanableType replanTypeFromString(std::string text)
{
    if (const auto* entry = find_text(replan_texts, text)) return entry->key;
    RAISE_ERROR(source_path, 166,
                "Forgot to write string convert for Replan type '" << escape_for_message(text) << "'");
}

// Accepts only 0 to 5 inclusive; any other value raises an error before the cast.
Trip_Purposes tripPurposeFromInt(int value)
{
    if (value < 0 || value > 5)
        RAISE_ERROR(source_path, __LINE__, "Trip purpose '" << value << "' is not a valid purpose of trip in our schema!");
    return static_cast<Trip_Purposes>(value);
}
} // namespace Types
} // namespace Demand_Components
