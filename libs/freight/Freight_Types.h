#pragma once
// Freight model codes: commodities, modes, shipment sizes, legs, trades, industry groups, copula sectors and
// the land uses freight establishments lie on. The freight database stores them as integers, so none of the
// values may change.
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "traffic_vocabulary/Traffic_Simulator_Types.h"

namespace Freight_Components
{
namespace Types
{
enum class COMMODITY_TYPE : std::int32_t
{
    NONE = 0,
    BULK = 1,
    INTERMEDIATE = 2,
    FINISHED = 3,
    ANIMAL = 4
};

enum class FREIGHTMODE_TYPE : std::int32_t
{
    TRUCK = 0,
    RAIL = 1,
    AIR = 2,
    COURIER = 3,
    NONE = -99
};

// Shipment size classes, by weight; NO_SIZE is the class without a size.
enum class SHIPMENTSIZE_TYPE : std::int32_t
{
    SIZE_UP_TO_200 = 0,
    SIZE_200_TO_1000 = 1,
    SIZE_1000_TO_4000 = 2,
    SIZE_4000_TO_30000 = 3,
    SIZE_OVER_30000 = 4,
    NO_SIZE = -99
};

// 0 is no value.
enum class COMMATTRIBUTE_TYPE : std::int32_t
{
    FRAGILE = 1,
    PERISHABLE = 2,
    EXPEDITED = 3,
    HAZARDOUS = 4,
    TIMESENSITIVE = 5,
    DRYBULK = 6,
    LIQUIDBULK = 7,
    NONE = -99
};

// Plain integer codes: groups 1 to 15, leg kinds 0 to 5, trades 1 to 5.
enum class COMMODITY_GROUP : std::int32_t
{
};
enum class LEG_TYPE : std::int32_t
{
};
enum class TRADE_TYPE : std::int32_t
{
};

// Industry group of a three-digit NAICS code: 1, 3, 21, 22, 23, 42, 44, 48 or 72.
enum class NAICS_GROUP : std::int32_t
{
};

// Sector 0 to 7 under which a commodity group enters the Frank copula.
enum class COPULA_SECTOR : std::int32_t
{
};

namespace Land = Activity_Location_Components::Types;
inline constexpr std::array<Land::LAND_USE, 15> all_freight_landuses{
    Land::ALL,        Land::AGRICULTURE,     Land::BUSINESS, Land::DISTRIBUTION, Land::INTERMODAL,
    Land::INDUSTRY,   Land::MANUFACTURING,   Land::MAJ_SHOP, Land::MIX,          Land::RETAIL,
    Land::RESTAURANT, Land::NON_RESIDENTIAL, Land::SERVICES, Land::HOTEL,        Land::NONE};

COMMODITY_TYPE commTypeFromInt(int value);
std::string commTypeToString(COMMODITY_TYPE type);
std::string freightModeToString(FREIGHTMODE_TYPE mode);
std::string freightShipmentsizeToString(SHIPMENTSIZE_TYPE size);
std::string freightCommattributeToString(COMMATTRIBUTE_TYPE attribute);

// (lower, upper) size of a class for a mode. The largest class has no room above the air limit, so for AIR
// (and any mode without its own bound) it is the single size 10000.
std::pair<float, float> get_size_bounds(SHIPMENTSIZE_TYPE size, FREIGHTMODE_TYPE mode);

COMMODITY_GROUP comm_group_from_int(int value);
TRADE_TYPE trade_type_from_int(int value);
LEG_TYPE LegTypeFromInt(int value);

// A code outside every group is printed on the standard output before the error.
NAICS_GROUP sectorFrom3Int(int code);

// Groups without a sector of their own, invalid ones included, fall into sector 7.
COPULA_SECTOR frankCopulaSectorFromCommodityGroup(COMMODITY_GROUP group);
} // namespace Types
} // namespace Freight_Components
