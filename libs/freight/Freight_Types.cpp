/*
 * Converts the freight enumerations to and from numeric codes and text labels, checking each code
 * against its accepted range and raising an error through RAISE_ERROR when it falls outside. It
 * also maps shipment size classes to bounds that depend on the freight mode. Three-digit industry
 * codes map to sector groups, and commodity groups map to copula sectors. Every function is a
 * standalone lookup with no shared state.
 */
#include "freight/Freight_Types.h"

#include <iostream>

#include "core/Runtime_Error.h"

namespace Freight_Components
{
namespace Types
{
namespace
{
// Every error of this file names this source path, whichever folder holds it.
constexpr const char* source_path = "libs/freight/Freight_Types";

// Gives the underlying number of an enumerator for use in the error messages below.
constexpr int as_int(COMMODITY_TYPE v)
{
    return static_cast<int>(v);
}
constexpr int as_int(FREIGHTMODE_TYPE v)
{
    return static_cast<int>(v);
}
constexpr int as_int(SHIPMENTSIZE_TYPE v)
{
    return static_cast<int>(v);
}
constexpr int as_int(COMMATTRIBUTE_TYPE v)
{
    return static_cast<int>(v);
}
} // namespace

COMMODITY_TYPE commTypeFromInt(int value)
{
    // Accepts 0 through 4 inclusive; any other code raises before the cast.
    if (value < 0 || value > 4)
        RAISE_ERROR(source_path, __LINE__,
                    "Commodity type '" << value << "' is not a valid type of commodity in our schema!");
    return static_cast<COMMODITY_TYPE>(value);
}

std::string commTypeToString(COMMODITY_TYPE type)
{
    // Here and in the three functions below there is no default case. An enumerator without a
    // case, or any value outside the listed ones, falls out of the switch into the error below it.
    switch (type)
    {
    case COMMODITY_TYPE::NONE:
        return "NONE";
    case COMMODITY_TYPE::BULK:
        return "BULK";
    case COMMODITY_TYPE::INTERMEDIATE:
        return "INTERMEDIATE";
    case COMMODITY_TYPE::FINISHED:
        return "FINISHED";
    case COMMODITY_TYPE::ANIMAL:
        return "ANIMAL";
    }
    RAISE_ERROR(source_path, __LINE__,
                "Forgot to write string convert for commodity type '" << as_int(type) << "'");
}

std::string freightModeToString(FREIGHTMODE_TYPE mode)
{
    switch (mode)
    {
    case FREIGHTMODE_TYPE::TRUCK:
        return "TRUCK";
    case FREIGHTMODE_TYPE::RAIL:
        return "RAIL";
    case FREIGHTMODE_TYPE::AIR:
        return "AIR";
    case FREIGHTMODE_TYPE::COURIER:
        return "COURIER";
    case FREIGHTMODE_TYPE::NONE:
        return "NONE";
    }
    RAISE_ERROR(source_path, __LINE__,
                "Forgot to write string convert for Mode type '" << as_int(mode) << "'");
}

std::string freightShipmentsizeToString(SHIPMENTSIZE_TYPE size)
{
    switch (size)
    {
    case SHIPMENTSIZE_TYPE::SIZE_UP_TO_200:
        return "shipsize<=200";
    case SHIPMENTSIZE_TYPE::SIZE_200_TO_1000:
        return "200<shipsize<=1000";
    case SHIPMENTSIZE_TYPE::SIZE_1000_TO_4000:
        return "1000<shipsize<=4000";
    case SHIPMENTSIZE_TYPE::SIZE_4000_TO_30000:
        return "4000<shipsize<=30000";
    case SHIPMENTSIZE_TYPE::SIZE_OVER_30000:
        return "shipsize>30000";
    case SHIPMENTSIZE_TYPE::NO_SIZE:
        return "NONE";
    }
    RAISE_ERROR(source_path, __LINE__,
                "Forgot to write string convert for Shipment Size type '" << as_int(size) << "'");
}

std::string freightCommattributeToString(COMMATTRIBUTE_TYPE attribute)
{
    switch (attribute)
    {
    case COMMATTRIBUTE_TYPE::FRAGILE:
        return "Fragile";
    case COMMATTRIBUTE_TYPE::PERISHABLE:
        return "Perishable";
    case COMMATTRIBUTE_TYPE::EXPEDITED:
        return "Expedited";
    case COMMATTRIBUTE_TYPE::HAZARDOUS:
        return "Hazardous";
    case COMMATTRIBUTE_TYPE::TIMESENSITIVE:
        return "Timesensitive";
    case COMMATTRIBUTE_TYPE::DRYBULK:
        return "Drybulk";
    case COMMATTRIBUTE_TYPE::LIQUIDBULK:
        return "Liquidbulk";
    case COMMATTRIBUTE_TYPE::NONE:
        return "NONE";
    }
    RAISE_ERROR(source_path, __LINE__,
                "Forgot to write string convert for Commodity attribute type '" << as_int(attribute) << "'");
}

// Returns the lower and upper bound of the size class; only the two largest classes depend on the
// mode.
std::pair<float, float> get_size_bounds(SHIPMENTSIZE_TYPE size, FREIGHTMODE_TYPE mode)
{
    switch (size)
    {
    case SHIPMENTSIZE_TYPE::SIZE_UP_TO_200:
        return {0.0f, 200.0f};
    case SHIPMENTSIZE_TYPE::SIZE_200_TO_1000:
        return {200.0f, 1000.0f};
    case SHIPMENTSIZE_TYPE::SIZE_1000_TO_4000:
        return {1000.0f, 4000.0f};
    case SHIPMENTSIZE_TYPE::SIZE_4000_TO_30000:
        // Air caps the 4000–30000 class at 10000; every other mode keeps 30000.
        return mode == FREIGHTMODE_TYPE::AIR ? std::pair{4000.0f, 10000.0f} : std::pair{4000.0f, 30000.0f};
    case SHIPMENTSIZE_TYPE::SIZE_OVER_30000:
        switch (mode)
        {
        case FREIGHTMODE_TYPE::TRUCK:
            return {30000.0f, 88000.0f};
        case FREIGHTMODE_TYPE::RAIL:
            return {30000.0f, 160000.0f};
        case FREIGHTMODE_TYPE::COURIER:
            return {30000.0f, 45000.0f};
        // Air and any other unlisted mode get the zero-width pair {10000, 10000}.
        default:
            return {10000.0f, 10000.0f};
        }
    case SHIPMENTSIZE_TYPE::NO_SIZE:
        // NO_SIZE has no bounds and raises; the final error catches values outside the listed
        // enumerators.
        RAISE_ERROR(source_path, __LINE__, "Not defined for 'NO_SIZE'");
    }
    RAISE_ERROR(source_path, __LINE__, "Should never reach here");
}

COMMODITY_GROUP comm_group_from_int(int value)
{
    // Accepts 1 through 15; unlike the commodity type, 0 is rejected.
    if (value < 1 || value > 15)
        RAISE_ERROR(source_path, __LINE__,
                    "Commodity group '" << value
                                        << "' is not a valid type of commodity group in our schema!");
    return static_cast<COMMODITY_GROUP>(value);
}

TRADE_TYPE trade_type_from_int(int value)
{
    if (value < 1 || value > 5)
        RAISE_ERROR(source_path, __LINE__,
                    "Trade type '" << value << "' is not a valid type of trade in our schema!");
    return static_cast<TRADE_TYPE>(value);
}

LEG_TYPE LegTypeFromInt(int value)
{
    // Accepts 0 through 5, so 0 is a valid leg type, unlike trade types, which start at 1.
    if (value < 0 || value > 5)
        RAISE_ERROR(source_path, __LINE__, "Leg type '" << value << "' is not a valid type of leg type");
    return static_cast<LEG_TYPE>(value);
}

NAICS_GROUP sectorFrom3Int(int code)
{
    struct Range
    {
        int first, last, group;
    };
    // Inclusive ranges of three-digit codes, each mapped to its group number; the loop returns the
    // first range that contains the code. Example: 325 falls in 310–339 and gives group 3, 445
    // gives 44, and 200 or 250 matches none and raises.
    static constexpr Range ranges[] = {{100, 199, 1},  {210, 219, 21}, {220, 229, 22},
                                       {230, 239, 23}, {310, 339, 3},  {420, 429, 42},
                                       {440, 459, 44}, {480, 489, 48}, {720, 729, 72}};
    for (const auto& range : ranges)
        if (code >= range.first && code <= range.last)
            return static_cast<NAICS_GROUP>(range.group);
    std::cout << code << std::endl;
    RAISE_ERROR(source_path, __LINE__,
                "NAICS Group '" << code << "' is not a valid type of naics grouppings in our schema!");
}

COPULA_SECTOR frankCopulaSectorFromCommodityGroup(COMMODITY_GROUP group)
{
    // Switches on the group's number: groups 5, 6 and 13 share sector 6, and every group not
    // listed, such as 3, 7 or 11, falls to sector 7.
    switch (static_cast<int>(group))
    {
    case 1:
        return static_cast<COPULA_SECTOR>(0);
    case 4:
        return static_cast<COPULA_SECTOR>(1);
    case 9:
        return static_cast<COPULA_SECTOR>(2);
    case 8:
        return static_cast<COPULA_SECTOR>(3);
    case 2:
        return static_cast<COPULA_SECTOR>(4);
    case 10:
        return static_cast<COPULA_SECTOR>(5);
    case 5:
    case 6:
    case 13:
        return static_cast<COPULA_SECTOR>(6);
    default:
        return static_cast<COPULA_SECTOR>(7);
    }
}
} // namespace Types
} // namespace Freight_Components
