#pragma once
// Mode, trip and vehicle-attribute vocabulary. The numeric values appear in the trips file, result files,
// demand database and path records, so none of them may change.
#include <array>
#include <cstdint>
#include <string>

namespace Vehicle_Components
{
namespace Types
{
// The mode of a trip or the kind of a vehicle; 1, 6, 16 and 21 to 24 are not keys.
enum Vehicle_Type_Keys : std::int32_t
{
    SOV = 0,
    HOV = 2,
    TRUCK = 3,
    BUS = 4,
    RAIL = 5,
    BIKE = 7,
    WALK = 8,
    TAXI = 9,
    SCHOOLBUS = 10,
    PARK_AND_RIDE = 11,
    KISS_AND_RIDE = 12,
    PARK_AND_RAIL = 13,
    KISS_AND_RAIL = 14,
    TNC_AND_RIDE = 15,
    MD_TRUCK = 17,
    HD_TRUCK = 18,
    BPLATE = 19,
    LD_TRUCK = 20,
    RIDE_AND_UNPARK = 25,
    RIDE_AND_REKISS = 26,
    RAIL_AND_UNPARK = 27,
    RAIL_AND_REKISS = 28,
    MICROM = 29,
    MICROM_NODOCK = 30,
    MICROM_AND_TRANSIT = 31,
    MICROM_NODOCK_AND_TRANSIT = 32,
    // Written into a plan's mode by a router or chooser that could not serve the trip.
    FAIL_MODE = 999,
    FAIL_ROUTE = 1000,
    FAIL_REROUTE = 1001,
    FAIL_UNPARK = 1002,
    FAIL_UNPARK2 = 1003,
    FAIL_MODE1 = 1004,
    FAIL_MODE2 = 1005,
    FAIL_MODE3 = 1006,
    FAIL_ROUTE_ACTIVE = 1007,
    FAIL_ROUTE_WALK_AND_TRANSIT = 1008,
    FAIL_ROUTE_DRIVE_TO_TRANSIT = 1009,
    FAIL_ROUTE_DRIVE_FROM_TRANSIT = 1010,
    FAIL_ROUTE_TNC_AND_TRANSIT = 1011,
    FAIL_ROUTE_TNC = 1012,
    FAIL_ROUTE_SOV = 1013,
    FAIL_ROUTE_MICROMOBILITY = 1014,
    // The mode of a plan that makes no move.
    NO_MOVE = 1015
};

// Freight modes in the order the freight models walk them; TRUCK is not one of them.
inline constexpr std::array<Vehicle_Type_Keys, 4> freight_modes{MD_TRUCK, HD_TRUCK, BPLATE, LD_TRUCK};

// The modes the multimodal router serves: 4, 5, 7, 8, 11 to 15 and 25 to 32.
constexpr bool is_multimodal(Vehicle_Type_Keys mode)
{
    return mode >= 0 && mode <= 32 && ((std::uint64_t{0x1FE00F9B0} >> mode) & 1u);
}
constexpr bool is_walk_and_transit(Vehicle_Type_Keys mode) { return mode == BUS || mode == RAIL; }
constexpr bool is_tnc_and_transit(Vehicle_Type_Keys mode) { return mode == TNC_AND_RIDE; }
constexpr bool is_drive_to_transit(Vehicle_Type_Keys mode) { return mode >= PARK_AND_RIDE && mode <= KISS_AND_RAIL; }
constexpr bool is_drive_from_transit(Vehicle_Type_Keys mode)
{
    return mode >= RIDE_AND_UNPARK && mode <= RAIL_AND_REKISS;
}
constexpr bool is_drive_to_from_transit(Vehicle_Type_Keys mode)
{
    return is_drive_to_transit(mode) || is_drive_from_transit(mode);
}
constexpr bool is_transit(Vehicle_Type_Keys mode)
{
    return is_walk_and_transit(mode) || is_tnc_and_transit(mode) || is_drive_to_from_transit(mode);
}
// Transit modes whose path must use rail: all but BUS and TNC_AND_RIDE.
constexpr bool is_rail_enforced(Vehicle_Type_Keys mode) { return mode == RAIL || is_drive_to_from_transit(mode); }
constexpr bool is_active(Vehicle_Type_Keys mode) { return mode == BIKE || mode == WALK; }
constexpr bool is_micromobility(Vehicle_Type_Keys mode) { return mode >= MICROM && mode <= MICROM_NODOCK_AND_TRANSIT; }
constexpr bool is_freight_vehicle(Vehicle_Type_Keys mode)
{
    return mode == TRUCK || (mode >= MD_TRUCK && mode <= LD_TRUCK);
}
// Failure codes, NO_MOVE and anything above them.
constexpr bool is_fail(Vehicle_Type_Keys mode) { return mode > 998; }

// The mode whose skims serve a trip: driving away from transit uses the skims of the matching drive to
// transit, micromobility those of the bicycle.
constexpr Vehicle_Type_Keys get_skim_mode(Vehicle_Type_Keys mode)
{
    if (is_drive_from_transit(mode)) return static_cast<Vehicle_Type_Keys>(mode - (RIDE_AND_UNPARK - PARK_AND_RIDE));
    if (is_micromobility(mode)) return BIKE;
    return mode;
}

// The key's name; "FAIL: <value>" for a value that is no key.
std::string Get_Vehicle_Mode_String(Vehicle_Type_Keys mode);

// Exact, case-sensitive key name. Throws std::runtime_error without logging, so callers may try a text.
Vehicle_Type_Keys vehicleTypeFromString(std::string text);

enum class Vintage_Type_Keys : std::int32_t
{
};
Vintage_Type_Keys vintageFromInt(int value);

enum class Automation_Type_Keys : std::int32_t
{
    NONE = 0,
    LEVEL_3_4 = 1,
    LEVEL_5 = 2
};

enum class Powertrain_Type_Keys : std::int32_t
{
    CONVENTIONAL = 0,
    HEV = 1,
    PHEV = 2,
    BEV_SHORT = 3,
    BEV = 4,
    FCEV = 5,
    CONVENTIONAL_48V = 6,
    BEV_MICRO = 7,
    MECHANICAL = 8
};

enum class Fuel_Type_Keys : std::int32_t
{
    GASOLINE = 0,
    DIESEL = 1,
    CNG = 2,
    HYDROGEN = 3,
    ELECTRIC = 4,
    HUMAN = 5
};

// Body class.
enum class EPA_Vehicle_Class_Keys : std::int32_t
{
    CAR_MINI_COMPACT = 0,
    CAR_SUB_COMPACT = 1,
    CAR_COMPACT = 2,
    CAR_MID_SIZE = 3,
    CAR_FULL_SIZE = 4,
    WAGON_COMPACT = 5,
    WAGON_MID_SIZE = 6,
    WAGON_FULL_SIZE = 7,
    SUV_COMPACT = 8,
    SUV_MID_SIZE = 9,
    SUV_FULL_SIZE = 10,
    PICKUP_MID_SIZE = 11,
    PICKUP_FULL_SIZE = 12,
    VAN_MID_SIZE = 13,
    VAN_FULL_SIZE = 14,
    TRANSIT_BUS_40 = 15,
    TRANSIT_BUS_60 = 16,
    TRANSIT_SHUTTLE = 17,
    CLASS3_BOX = 18,
    CLASS4_DELIVERY = 19,
    CLASS6_PD = 20,
    CLASS8_LINEHAUL = 21,
    BIKE = 22,
    EBIKE = 23,
    SCOOTER = 24,
    ESCOOTER = 25
};
constexpr bool is_mdt(EPA_Vehicle_Class_Keys cls)
{
    return cls >= EPA_Vehicle_Class_Keys::CLASS3_BOX && cls <= EPA_Vehicle_Class_Keys::CLASS6_PD;
}
constexpr bool is_hdt(EPA_Vehicle_Class_Keys cls) { return cls == EPA_Vehicle_Class_Keys::CLASS8_LINEHAUL; }

enum class Fleet_Type_Keys : std::int32_t
{
    MDT = 0,
    HDT = 1,
    LDT = 2,
    BPLATE = 3,
    TRANSIT40 = 4,
    TRANSIT60 = 5,
    TRANSIT_SHUTTLE = 6,
    SAV = 7,
    SCOOTER = 8,
    ESCOOTER = 9,
    EBIKE = 10,
    BIKE = 11
};

// Fleet and vehicle distribution inputs: the text is compared lower-cased, and a failure quotes it lower-cased.
Automation_Type_Keys automationLevelFromString(std::string text);
Powertrain_Type_Keys powertrainTypeFromString(std::string text);
Fuel_Type_Keys fuelTypeFromString(std::string text);
EPA_Vehicle_Class_Keys vehClassFromString(std::string text);
Fleet_Type_Keys fleetTypeFromString(std::string text);
} // namespace Types
} // namespace Vehicle_Components

namespace Demand_Components
{
namespace Types
{
// The kind of a trip record.
enum Trip_Types : std::int32_t
{
    ABM = 11,
    EXTERNAL = 22,
    TNC_VEHICLE = 32,
    TNC_REQUEST = 33,
    FREIGHT = 44,
    TRANSIT = 55,
    UNSIMULATED = 99,
    NULL_TRIP = -1
};

Trip_Types tripTypeFromInt(int value);
// FREIGHT is written "Freight" but read as "FREIGHT"; the stored scenario files rely on both.
std::string tripTypeToString(Trip_Types type);
Trip_Types tripTypeFromString(std::string text);

// Replanning models the scenario switches on and off.
enum ReplanableType : std::int32_t
{
    WORKPLACES = 0,
    VEHICLE_OWNERSHIP = 1,
    TRANSIT_PASS_HOLDING = 2,
    ESCOOTER_PARTICIPATION = 3,
    TELECOMMUTE_FREQUENCY = 4,
    ON_DEMAND_DELIVERY = 5,
    ECOMMERCE_DELIVERY = 6
};
ReplanableType replanTypeFromString(std::string text);

// Trip purposes 0 to 5.
enum class Trip_Purposes : std::int32_t
{
};
Trip_Purposes tripPurposeFromInt(int value);
} // namespace Types
} // namespace Demand_Components
