/*
 * Checks the traveler vocabulary conversions: vehicle mode keys to text and back, the mode
 * predicates and skim modes, trip types, trip purposes, vintages, replan types and vehicle
 * attribute strings. A local table gives each listed mode its text, three flags, one group and its
 * expected skim mode. A sweep over every integer from -2 to 1100 then checks values missing from
 * the table as well. The error tests install a test logger and capture stdout, so the logged
 * output stays off the console. Each thrown runtime_error message is compared in full, prefix
 * included.
 */
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "core/Logger.h"
#include "traveler_vocabulary/Traveler_Simulator_Types.h"

namespace
{
using namespace Vehicle_Components::Types;
namespace Demand = Demand_Components::Types;

// Each row has exactly one group. The sweep checks each group predicate against equality with that
// group.
enum Group
{
    NONE,
    FREIGHT,
    WALK_TRANSIT,
    ACTIVE,
    DRIVE_TO,
    TNC_TRANSIT,
    DRIVE_FROM,
    MICRO,
    FAILED
};

// One expected row per mode key, with the key, its text, three flags, its group and its skim mode.
struct Mode_Row
{
    int value;
    const char* text;
    bool multimodal, transit, rail_enforced;
    Group group;
    // What get_skim_mode must return. Each DRIVE_FROM row maps to its DRIVE_TO counterpart, e.g.
    // 25 gives 11. Each MICRO row maps to 7, BIKE's key.
    int skim_mode;
};

// clang-format off
const Mode_Row modes[] = {
    {0, "SOV", 0, 0, 0, NONE, 0},                  {2, "HOV", 0, 0, 0, NONE, 2},
    {3, "TRUCK", 0, 0, 0, FREIGHT, 3},             {4, "BUS", 1, 1, 0, WALK_TRANSIT, 4},
    {5, "RAIL", 1, 1, 1, WALK_TRANSIT, 5},         {7, "BIKE", 1, 0, 0, ACTIVE, 7},
    {8, "WALK", 1, 0, 0, ACTIVE, 8},               {9, "TAXI", 0, 0, 0, NONE, 9},
    {10, "SCHOOLBUS", 0, 0, 0, NONE, 10},          {11, "PARK_AND_RIDE", 1, 1, 1, DRIVE_TO, 11},
    {12, "KISS_AND_RIDE", 1, 1, 1, DRIVE_TO, 12},  {13, "PARK_AND_RAIL", 1, 1, 1, DRIVE_TO, 13},
    {14, "KISS_AND_RAIL", 1, 1, 1, DRIVE_TO, 14},  {15, "TNC_AND_RIDE", 1, 1, 0, TNC_TRANSIT, 15},
    {17, "MD_TRUCK", 0, 0, 0, FREIGHT, 17},        {18, "HD_TRUCK", 0, 0, 0, FREIGHT, 18},
    {19, "BPLATE", 0, 0, 0, FREIGHT, 19},          {20, "LD_TRUCK", 0, 0, 0, FREIGHT, 20},
    {25, "RIDE_AND_UNPARK", 1, 1, 1, DRIVE_FROM, 11}, {26, "RIDE_AND_REKISS", 1, 1, 1, DRIVE_FROM, 12},
    {27, "RAIL_AND_UNPARK", 1, 1, 1, DRIVE_FROM, 13}, {28, "RAIL_AND_REKISS", 1, 1, 1, DRIVE_FROM, 14},
    {29, "MICROM", 1, 0, 0, MICRO, 7},             {30, "MICROM_NODOCK", 1, 0, 0, MICRO, 7},
    {31, "MICROM_AND_TRANSIT", 1, 0, 0, MICRO, 7}, {32, "MICROM_NODOCK_AND_TRANSIT", 1, 0, 0, MICRO, 7},
    {999, "FAIL_MODE", 0, 0, 0, FAILED, 999},      {1000, "FAIL_ROUTE", 0, 0, 0, FAILED, 1000},
    {1001, "FAIL_REROUTE", 0, 0, 0, FAILED, 1001}, {1002, "FAIL_UNPARK", 0, 0, 0, FAILED, 1002},
    {1003, "FAIL_UNPARK2", 0, 0, 0, FAILED, 1003}, {1004, "FAIL_MODE1", 0, 0, 0, FAILED, 1004},
    {1005, "FAIL_MODE2", 0, 0, 0, FAILED, 1005},   {1006, "FAIL_MODE3", 0, 0, 0, FAILED, 1006},
    {1007, "FAIL_ROUTE_ACTIVE", 0, 0, 0, FAILED, 1007},
    {1008, "FAIL_ROUTE_WALK_AND_TRANSIT", 0, 0, 0, FAILED, 1008},
    {1009, "FAIL_ROUTE_DRIVE_TO_TRANSIT", 0, 0, 0, FAILED, 1009},
    {1010, "FAIL_ROUTE_DRIVE_FROM_TRANSIT", 0, 0, 0, FAILED, 1010},
    {1011, "FAIL_ROUTE_TNC_AND_TRANSIT", 0, 0, 0, FAILED, 1011},
    {1012, "FAIL_ROUTE_TNC", 0, 0, 0, FAILED, 1012},
    {1013, "FAIL_ROUTE_SOV", 0, 0, 0, FAILED, 1013},
    {1014, "FAIL_ROUTE_MICROMOBILITY", 0, 0, 0, FAILED, 1014},
    {1015, "NO_MOVE", 0, 0, 0, FAILED, 1015},
};
// clang-format on

// Every value from -2 to 1100 against the table: listed keys by their row, every other value as no key.
TEST(ModeVocabulary, TextsPredicatesAndSkimModesFollowTheModeTable)
{
    // Keyed by value, so each integer in the sweep finds its row directly.
    std::map<int, Mode_Row> rows;
    for (const auto& row : modes) rows.emplace(row.value, row);
    for (int value = -2; value <= 1100; ++value)
    {
        const auto mode = static_cast<Vehicle_Type_Keys>(value);
        const auto found = rows.find(value);
        const bool listed = found != rows.end();
        // An unlisted value gets no flags and a skim mode equal to itself. Its group is FAILED
        // above 998 and NONE otherwise: 21 expects NONE and skim 21, while 1050 expects is_fail
        // true.
        const Mode_Row row = listed ? found->second : Mode_Row{value, "", 0, 0, 0, value > 998 ? FAILED : NONE, value};
        // Every failed expectation below reports the value that caused it.
        SCOPED_TRACE(value);
        if (listed)
        {
            EXPECT_EQ(Get_Vehicle_Mode_String(mode), row.text);
            // The text round trip is checked only for listed values, because unlisted ones have no
            // text of their own.
            EXPECT_EQ(vehicleTypeFromString(row.text), mode);
        }
        else
        {
            // An unlisted value turns into "FAIL: " and its number, e.g. "FAIL: -1" or "FAIL: 21".
            EXPECT_EQ(Get_Vehicle_Mode_String(mode), "FAIL: " + std::to_string(value));
        }
        EXPECT_EQ(is_multimodal(mode), row.multimodal);
        EXPECT_EQ(is_transit(mode), row.transit);
        EXPECT_EQ(is_rail_enforced(mode), row.rail_enforced);
        EXPECT_EQ(is_walk_and_transit(mode), row.group == WALK_TRANSIT);
        EXPECT_EQ(is_tnc_and_transit(mode), row.group == TNC_TRANSIT);
        EXPECT_EQ(is_drive_to_transit(mode), row.group == DRIVE_TO);
        EXPECT_EQ(is_drive_from_transit(mode), row.group == DRIVE_FROM);
        // The combined predicate must be true for both the DRIVE_TO and DRIVE_FROM groups.
        EXPECT_EQ(is_drive_to_from_transit(mode), row.group == DRIVE_TO || row.group == DRIVE_FROM);
        EXPECT_EQ(is_active(mode), row.group == ACTIVE);
        EXPECT_EQ(is_micromobility(mode), row.group == MICRO);
        EXPECT_EQ(is_freight_vehicle(mode), row.group == FREIGHT);
        EXPECT_EQ(is_fail(mode), row.group == FAILED);
        EXPECT_EQ(get_skim_mode(mode), row.skim_mode);
    }
    // TRUCK is in the FREIGHT group but not in this four-entry array.
    EXPECT_EQ(freight_modes, (std::array<Vehicle_Type_Keys, 4>{MD_TRUCK, HD_TRUCK, BPLATE, LD_TRUCK}));
}

TEST(ModeVocabulary, UnknownModeTextThrowsWithTheTextUnchanged)
{
    // Matching is exact, so lower case, a leading or trailing space, the "FAIL: " form and the
    // empty text all throw.
    for (const std::string text : {"sov", " SOV", "SOV ", "FAIL: 1", ""})
    {
        try
        {
            vehicleTypeFromString(text);
            // Reached only when the call does not throw.
            ADD_FAILURE() << text;
        }
        catch (const std::runtime_error& e)
        {
            // The message repeats the input exactly as given, spaces included.
            EXPECT_EQ(std::string(e.what()), "No such vehicle type: " + text);
        }
    }
}

// Fixture for conversions that log a message and then throw.
class Runtime_Errors : public testing::Test
{
protected:
    void SetUp() override
    {
        velmora::Velmora_Logging_Interface::setup_test_logger();
        // Keeps the logged text off the console. TearDown ends the capture and discards what was
        // captured.
        testing::internal::CaptureStdout();
    }
    void TearDown() override { testing::internal::GetCapturedStdout(); }

    static void expect_error(const std::function<void()>& call, const std::string& message)
    {
        try
        {
            call();
            ADD_FAILURE() << "no error for: " << message;
        }
        catch (const std::runtime_error& e)
        {
            // Each message carries the same prefix before the specific text.
            EXPECT_EQ(std::string(e.what()), "An exception occurred, check your logs: " + message);
        }
    }
};

TEST_F(Runtime_Errors, TripTypesConvertBothWaysAndRefuseUnknownValues)
{
    // Each pair must round-trip through all three converters. FREIGHT is checked on its own
    // because its two texts differ.
    const std::pair<Demand::Trip_Types, std::string> types[] = {
        {Demand::ABM, "ABM"},                 {Demand::EXTERNAL, "External"}, {Demand::TNC_VEHICLE, "TNC_Vehicle"},
        {Demand::TNC_REQUEST, "TNC_Request"}, {Demand::TRANSIT, "TRANSIT"},   {Demand::UNSIMULATED, "UNSIMULATED"},
        {Demand::NULL_TRIP, "NULL"}};
    for (const auto& [type, text] : types)
    {
        EXPECT_EQ(Demand::tripTypeToString(type), text);
        EXPECT_EQ(Demand::tripTypeFromString(text), type);
        EXPECT_EQ(Demand::tripTypeFromInt(type), type);
    }
    // FREIGHT's key is 44. Its text out is "Freight", but only "FREIGHT" is read back, so
    // "Freight" throws below.
    EXPECT_EQ(Demand::FREIGHT, 44);
    EXPECT_EQ(Demand::tripTypeToString(Demand::FREIGHT), "Freight");
    EXPECT_EQ(Demand::tripTypeFromString("FREIGHT"), Demand::FREIGHT);
    EXPECT_EQ(Demand::tripTypeFromInt(44), Demand::FREIGHT);

    expect_error([] { Demand::tripTypeFromString("Freight"); },
                 "Forgot to write string convert for Trip type 'Freight'");
    expect_error([] { Demand::tripTypeFromString("abm"); }, "Forgot to write string convert for Trip type 'abm'");
    // A value with no name fails with one message when converted to text and a different one when
    // read from an int.
    expect_error([] { Demand::tripTypeToString(static_cast<Demand::Trip_Types>(12)); },
                 "Forgot to write string convert for Trip type '12'");
    expect_error([] { Demand::tripTypeFromInt(12); }, "Trip type '12' is not a valid type of trip in our schema!");
}

TEST_F(Runtime_Errors, IntegerEnumerationsAcceptOnlyTheirRange)
{
    // Purposes 0 to 5 and vintages 0 to 2 come back unchanged. The value just past each range, and
    // -1 for purposes, throw.
    for (int v = 0; v <= 5; ++v) EXPECT_EQ(static_cast<int>(Demand::tripPurposeFromInt(v)), v);
    for (int v = 0; v <= 2; ++v) EXPECT_EQ(static_cast<int>(vintageFromInt(v)), v);
    expect_error([] { Demand::tripPurposeFromInt(6); },
                 "Trip purpose '6' is not a valid purpose of trip in our schema!");
    expect_error([] { Demand::tripPurposeFromInt(-1); },
                 "Trip purpose '-1' is not a valid purpose of trip in our schema!");
    expect_error([] { vintageFromInt(3); }, "Vintage type '3' is not a valid vintage type in our schema!");
}

TEST_F(Runtime_Errors, ReplanTypesByExactText)
{
    // Each text's position in this array is the replan value expected for it.
    const char* texts[] = {"workplaces",           "vehicle_ownership",     "transit_pass_holding",
                           "escooter_participation", "telecommute_frequency", "on_demand_delivery",
                           "ecommerce_delivery"};
    for (int v = 0; v < 7; ++v) EXPECT_EQ(Demand::replanTypeFromString(texts[v]), v);
    // Replan texts are case-sensitive, unlike the vehicle attributes below.
    expect_error([] { Demand::replanTypeFromString("Workplaces"); },
                 "Forgot to write string convert for Replan type 'Workplaces'");
}

TEST_F(Runtime_Errors, VehicleAttributesIgnoreCaseAndQuoteTheLowerCaseText)
{
    // Vehicle attribute texts are matched in any case, so "sMALL suv" gives the same class as
    // "Small SUV".
    EXPECT_EQ(vehClassFromString("Small SUV"), EPA_Vehicle_Class_Keys::WAGON_COMPACT);
    EXPECT_EQ(vehClassFromString("sMALL suv"), EPA_Vehicle_Class_Keys::WAGON_COMPACT);
    EXPECT_EQ(vehClassFromString("CLASS6P&D"), EPA_Vehicle_Class_Keys::CLASS6_PD);
    // The texts "bicylce" and "E-Bicycle" are both accepted as they stand.
    EXPECT_EQ(fleetTypeFromString("bicylce"), Fleet_Type_Keys::BIKE);
    EXPECT_EQ(fleetTypeFromString("E-Bicycle"), Fleet_Type_Keys::EBIKE);
    EXPECT_EQ(powertrainTypeFromString("H2"), Powertrain_Type_Keys::FCEV);
    // The same text "h2" converts to a different number in the powertrain and fuel enumerations.
    EXPECT_EQ(static_cast<int>(powertrainTypeFromString("h2")), 5);
    EXPECT_EQ(static_cast<int>(fuelTypeFromString("h2")), 3);
    EXPECT_EQ(fuelTypeFromString("Natural Gas"), Fuel_Type_Keys::CNG);
    EXPECT_EQ(automationLevelFromString("L3/4"), Automation_Type_Keys::LEVEL_3_4);
    EXPECT_EQ(automationLevelFromString("Level5"), Automation_Type_Keys::LEVEL_5);

    // Error messages quote the lower-cased input, so "LEVEL2" is reported as 'level2'.
    expect_error([] { automationLevelFromString("LEVEL2"); },
                 "unidentified automation type code found in distribution file: 'level2'.");
    expect_error([] { powertrainTypeFromString("Diesel"); }, "unidentified powertrain type: 'diesel'.");
    expect_error([] { fuelTypeFromString("Coal"); }, "unidentified fuel type code found in distribution file: 'coal'.");
    expect_error([] { vehClassFromString("Tank"); }, "Can't convert 'tank' to vehicle class");
    expect_error([] { fleetTypeFromString("Bus"); }, "Can't convert 'bus' to vehicle fleet type");

    // CLASS3_BOX and CLASS6_PD count as medium-duty, but CLASS8_LINEHAUL counts only as
    // heavy-duty.
    EXPECT_FALSE(is_mdt(EPA_Vehicle_Class_Keys::TRANSIT_SHUTTLE));
    EXPECT_TRUE(is_mdt(EPA_Vehicle_Class_Keys::CLASS3_BOX));
    EXPECT_TRUE(is_mdt(EPA_Vehicle_Class_Keys::CLASS6_PD));
    EXPECT_FALSE(is_mdt(EPA_Vehicle_Class_Keys::CLASS8_LINEHAUL));
    EXPECT_TRUE(is_hdt(EPA_Vehicle_Class_Keys::CLASS8_LINEHAUL));
    EXPECT_FALSE(is_hdt(EPA_Vehicle_Class_Keys::BIKE));
}
} // namespace
