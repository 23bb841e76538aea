/*
 * Tests the freight vocabulary: conversions between integer codes, enum values and texts, and the
 * failures just outside each accepted range. It also covers shipment size bounds by size class and
 * mode, the grouping of three-digit NAICS codes, and the copula sector of each commodity group.
 * The remaining checks cover the fixed list of freight land uses and where failures are logged.
 * Out-of-range enum values are built by casting integers with as.
 */
#include <string>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "traffic_simulator/Traffic_Test_Support.h"
#include "freight/Freight_Types.h"

namespace
{
using namespace Freight_Components::Types;
using testing::HasSubstr;
using testing::StartsWith;

class Freight_Vocabulary : public traffic_test::Runtime_Errors
{
protected:
    // What went to the standard output since the last call; capturing goes on.
    static std::string take_stdout()
    {
        // GetCapturedStdout ends the running capture, so a new one is started at once; a capture
        // must already be running when this is called.
        std::string text = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        return text;
    }
};

template <typename E> E as(int value)
{
    // A plain cast lets tests build enum values that the type has no name for, so they can reach
    // the refusal paths.
    return static_cast<E>(value);
}

struct Text_Row
{
    int value;
    const char* text;
};

// The stored codes and their texts, and the first values on either side that have none.
TEST_F(Freight_Vocabulary, CodesConvertToTheirTextsAndRefuseTheOthers)
{
    const Text_Row commodities[] = {
        {0, "NONE"}, {1, "BULK"}, {2, "INTERMEDIATE"}, {3, "FINISHED"}, {4, "ANIMAL"}};
    // Commodity types 0 to 4 convert both ways; -1 and 5, tried below, are the first values
    // refused.
    for (const auto& [value, text] : commodities)
    {
        EXPECT_EQ(commTypeFromInt(value), as<COMMODITY_TYPE>(value));
        EXPECT_EQ(commTypeToString(commTypeFromInt(value)), text);
    }
    const Text_Row modes[] = {{0, "TRUCK"}, {1, "RAIL"}, {2, "AIR"}, {3, "COURIER"}, {-99, "NONE"}};
    for (const auto& [value, text] : modes)
        EXPECT_EQ(freightModeToString(as<FREIGHTMODE_TYPE>(value)), text);
    const Text_Row sizes[] = {{0, "shipsize<=200"},       {1, "200<shipsize<=1000"},
                              {2, "1000<shipsize<=4000"}, {3, "4000<shipsize<=30000"},
                              {4, "shipsize>30000"},      {-99, "NONE"}};
    for (const auto& [value, text] : sizes)
        EXPECT_EQ(freightShipmentsizeToString(as<SHIPMENTSIZE_TYPE>(value)), text);
    const Text_Row attributes[] = {{1, "Fragile"},    {2, "Perishable"},    {3, "Expedited"},
                                   {4, "Hazardous"},  {5, "Timesensitive"}, {6, "Drybulk"},
                                   {7, "Liquidbulk"}, {-99, "NONE"}};
    for (const auto& [value, text] : attributes)
        EXPECT_EQ(freightCommattributeToString(as<COMMATTRIBUTE_TYPE>(value)), text);

    // Each case is the first value past one end of an accepted range: 5 and -1 for commodities, 4
    // and -1 for modes, 5 and -98 for sizes, and 0 and 8 for attributes.
    const std::pair<std::function<void()>, std::string> failures[] = {
        {[] { commTypeFromInt(-1); }, "Commodity type '-1' is not a valid type of commodity in our schema!"},
        {[] { commTypeFromInt(5); }, "Commodity type '5' is not a valid type of commodity in our schema!"},
        {[] { commTypeToString(as<COMMODITY_TYPE>(5)); },
         "Forgot to write string convert for commodity type '5'"},
        {[] { commTypeToString(as<COMMODITY_TYPE>(-1)); },
         "Forgot to write string convert for commodity type '-1'"},
        {[] { freightModeToString(as<FREIGHTMODE_TYPE>(4)); },
         "Forgot to write string convert for Mode type '4'"},
        {[] { freightModeToString(as<FREIGHTMODE_TYPE>(-1)); },
         "Forgot to write string convert for Mode type '-1'"},
        {[] { freightShipmentsizeToString(as<SHIPMENTSIZE_TYPE>(5)); },
         "Forgot to write string convert for Shipment Size type '5'"},
        {[] { freightShipmentsizeToString(as<SHIPMENTSIZE_TYPE>(-98)); },
         "Forgot to write string convert for Shipment Size type '-98'"},
        {[] { freightCommattributeToString(as<COMMATTRIBUTE_TYPE>(0)); },
         "Forgot to write string convert for Commodity attribute type '0'"},
        {[] { freightCommattributeToString(as<COMMATTRIBUTE_TYPE>(8)); },
         "Forgot to write string convert for Commodity attribute type '8'"},
    };
    for (const auto& [call, message] : failures)
        expect_error(call, message);
}

// The integer codes pass through unchanged inside their range and fail just outside it.
TEST_F(Freight_Vocabulary, IntegerCodesAcceptExactlyTheirRange)
{
    // Groups 1 to 15, trade types 1 to 5 and leg types 0 to 5 pass through unchanged; groups and
    // trades start at 1, legs at 0.
    for (int v = 1; v <= 15; ++v)
        EXPECT_EQ(comm_group_from_int(v), as<COMMODITY_GROUP>(v));
    for (int v = 1; v <= 5; ++v)
        EXPECT_EQ(trade_type_from_int(v), as<TRADE_TYPE>(v));
    for (int v = 0; v <= 5; ++v)
        EXPECT_EQ(LegTypeFromInt(v), as<LEG_TYPE>(v));

    const std::pair<std::function<void()>, std::string> failures[] = {
        {[] { comm_group_from_int(0); },
         "Commodity group '0' is not a valid type of commodity group in our schema!"},
        {[] { comm_group_from_int(16); },
         "Commodity group '16' is not a valid type of commodity group in our schema!"},
        {[] { trade_type_from_int(0); }, "Trade type '0' is not a valid type of trade in our schema!"},
        {[] { trade_type_from_int(6); }, "Trade type '6' is not a valid type of trade in our schema!"},
        {[] { LegTypeFromInt(-1); }, "Leg type '-1' is not a valid type of leg type"},
        {[] { LegTypeFromInt(6); }, "Leg type '6' is not a valid type of leg type"},
    };
    for (const auto& [call, message] : failures)
        expect_error(call, message);
}

TEST_F(Freight_Vocabulary, SizeBoundsDependOnTheModeOnlyForTheLargeClasses)
{
    struct Row
    {
        int size, mode;
        float lower, upper;
    };
    // Modes 7 and -99 have no bound of their own.
    const Row rows[] = {
        {0, 0, 0, 200},         {0, 2, 0, 200},        {0, -99, 0, 200},     {1, 3, 200, 1000},
        {1, 7, 200, 1000},      {2, 1, 1000, 4000},    {2, 2, 1000, 4000},   {3, 2, 4000, 10000},
        {3, 0, 4000, 30000},    {3, 1, 4000, 30000},   {3, 3, 4000, 30000},  {3, -99, 4000, 30000},
        {4, 0, 30000, 88000},   {4, 1, 30000, 160000}, {4, 3, 30000, 45000}, {4, 2, 10000, 10000},
        {4, -99, 10000, 10000}, {4, 7, 10000, 10000},
    };
    // In the table, classes 0 to 2 keep one range for every mode. Class 3 narrows to 10000 only
    // for mode 2. Class 4 depends on the mode, and mode 2 and the modes without a bound of their
    // own get the degenerate range 10000 to 10000.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "size " << row.size << " mode " << row.mode);
        const auto bounds = get_size_bounds(as<SHIPMENTSIZE_TYPE>(row.size), as<FREIGHTMODE_TYPE>(row.mode));
        EXPECT_EQ(bounds, std::make_pair(row.lower, row.upper));
    }
    // NO_SIZE has no bounds for any mode, while 5 and -1, which name no class, fail with a
    // different message.
    for (int mode : {0, 2, -99})
        expect_error([mode] { get_size_bounds(SHIPMENTSIZE_TYPE::NO_SIZE, as<FREIGHTMODE_TYPE>(mode)); },
                     "Not defined for 'NO_SIZE'");
    for (int size : {5, -1})
        expect_error([size] { get_size_bounds(as<SHIPMENTSIZE_TYPE>(size), FREIGHTMODE_TYPE::TRUCK); },
                     "Should never reach here");
}

// Each range by its ends and the codes just outside them; 0 marks a code in no group.
TEST_F(Freight_Vocabulary, NaicsCodesFallIntoInclusiveRangesAndOthersArePrintedBeforeFailing)
{
    // Group 1 covers 100 to 199 and group 3 covers 310 to 339. The other groups are named by the
    // first two digits they cover, such as 21 for 210 to 219, with 44 spanning 440 to 459.
    const std::pair<int, int> codes[] = {
        {99, 0},   {100, 1},  {199, 1},  {200, 0},  {209, 0},  {210, 21}, {219, 21}, {220, 22}, {229, 22},
        {230, 23}, {239, 23}, {240, 0},  {309, 0},  {310, 3},  {339, 3},  {340, 0},  {419, 0},  {420, 42},
        {429, 42}, {430, 0},  {439, 0},  {440, 44}, {459, 44}, {460, 0},  {479, 0},  {480, 48}, {489, 48},
        {490, 0},  {719, 0},  {720, 72}, {729, 72}, {730, 0},  {-1, 0},
    };
    // Drops whatever was printed before the loop, so each check sees only the output of its own
    // code.
    take_stdout();
    for (const auto& [code, group] : codes)
    {
        SCOPED_TRACE(code);
        if (group != 0)
        {
            EXPECT_EQ(sectorFrom3Int(code), as<NAICS_GROUP>(group));
            EXPECT_EQ(take_stdout(), "");
            continue;
        }
        // The structured binding is copied into a name of its own, since before C++20 a lambda
        // cannot capture a structured binding.
        expect_error([code = code] { sectorFrom3Int(code); },
                     "NAICS Group '" + std::to_string(code) +
                         "' is not a valid type of naics grouppings in our schema!");
        // A refused code is printed on its own line before the error is raised.
        EXPECT_THAT(take_stdout(), StartsWith(std::to_string(code) + "\n"));
    }
}

TEST(FreightCopula, SectorsOfCommodityGroupsIncludingInvalidOnes)
{
    // Group -1 to 16; groups 3, 7, 11, 12, 14, 15 and the invalid ones share sector 7.
    const int sectors[] = {7, 7, 0, 4, 7, 1, 6, 6, 7, 3, 2, 5, 7, 7, 6, 7, 7, 7};
    for (int group = -1; group <= 16; ++group)
        EXPECT_EQ(frankCopulaSectorFromCommodityGroup(as<COMMODITY_GROUP>(group)),
                  as<COPULA_SECTOR>(sectors[group + 1]))
            << "group " << group;
}

TEST(FreightLandUses, NonResidentialUsesInTheirFixedOrder)
{
    const int codes[] = {1, 0, 2, 5, 6, 12, 13, 14, 16, 25, 26, 18, 24, 11, 17};
    // The size check comes first, so the loop below never reads past either list.
    ASSERT_EQ(all_freight_landuses.size(), std::size(codes));
    for (std::size_t i = 0; i < std::size(codes); ++i)
        EXPECT_EQ(all_freight_landuses[i], codes[i]) << i;
}

// Failures name the freight source path, wherever this code is built.
TEST_F(Freight_Vocabulary, FailuresAreLoggedUnderTheFreightSourcePath)
{
    traffic_test::Log_Capture log;
    expect_error([] { trade_type_from_int(0); },
                 "Trade type '0' is not a valid type of trade in our schema!");
    // Only the start of the path is checked, so the test holds wherever the code is built and
    // whatever follows the colon.
    EXPECT_THAT(log.text(), HasSubstr("RUNTIME_ERROR at libs/freight/Freight_Types:"));
}
} // namespace
