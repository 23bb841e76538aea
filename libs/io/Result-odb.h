/*
 * Declares plain data records for the Result output tables and registers each one with
 * VELMORA_ORM_RECORD right after its class. The classes hold public members only, call nothing and
 * share no state; each is just a set of typed, named columns. Every scalar member except four in
 * Parking_Occupancy starts at 0, and TNC_Statistics::tnc_operator starts empty, so a
 * default-constructed record is an all-zero row. Parking_Occupancy is the only class that declares
 * a constructor, and that removes its implicit default constructor.
 */
#pragma once
// Record classes of the Result schema: one class per table, one member per column in column order.
#include <string>

#include "io/orm/record.h"

namespace velmora::io
{
// Accessibility and average level of service of one zone, outbound then inbound; the key is the zone id.
class ZoneAccessibility
{
public:
    // The zone id is the only integer member; every other member of this record is a float.
    int zone = 0;
    // Six employment categories in alphabetical order (government, industrial, manufacturing,
    // other, retail, services); the transit_ accessibility members at the end repeat the same six
    // suffixes in the same order.
    float accessibility_employment_government = 0;
    float accessibility_employment_industrial = 0;
    float accessibility_employment_manufacturing = 0;
    float accessibility_employment_other = 0;
    float accessibility_employment_retail = 0;
    float accessibility_employment_services = 0;
    // Walk and bike times appear once and have no _inbound counterpart, unlike every member from
    // the next one through avg_ttime_var_auto_pmpeak.
    float avg_walk_ttime = 0;
    float avg_bike_ttime = 0;
    // Outbound block of 109 members sorted by name: each of the four periods (ampeak, night,
    // offpeak, pmpeak) has 24 members, four submodes (pnr, pnrail, rail, transit) times six
    // metrics (auto_ovtt, fare, ivtt, transfers, wait, walk_ovtt). Sorting by name places the auto
    // cost and distance members between ampeak and night, and the auto travel times last.
    float avg_ampeak_pnr_auto_ovtt = 0;
    float avg_ampeak_pnr_fare = 0;
    float avg_ampeak_pnr_ivtt = 0;
    float avg_ampeak_pnr_transfers = 0;
    float avg_ampeak_pnr_wait = 0;
    float avg_ampeak_pnr_walk_ovtt = 0;
    float avg_ampeak_pnrail_auto_ovtt = 0;
    float avg_ampeak_pnrail_fare = 0;
    float avg_ampeak_pnrail_ivtt = 0;
    float avg_ampeak_pnrail_transfers = 0;
    float avg_ampeak_pnrail_wait = 0;
    float avg_ampeak_pnrail_walk_ovtt = 0;
    float avg_ampeak_rail_auto_ovtt = 0;
    float avg_ampeak_rail_fare = 0;
    float avg_ampeak_rail_ivtt = 0;
    float avg_ampeak_rail_transfers = 0;
    float avg_ampeak_rail_wait = 0;
    float avg_ampeak_rail_walk_ovtt = 0;
    float avg_ampeak_transit_auto_ovtt = 0;
    float avg_ampeak_transit_fare = 0;
    float avg_ampeak_transit_ivtt = 0;
    float avg_ampeak_transit_transfers = 0;
    float avg_ampeak_transit_wait = 0;
    float avg_ampeak_transit_walk_ovtt = 0;
    // Auto cost per period, in the order ampeak, night, offpeak, pmpeak, which avg_ttime_auto_*
    // and avg_ttime_var_auto_* also follow.
    float avg_cost_auto_ampeak = 0;
    float avg_cost_auto_night = 0;
    float avg_cost_auto_offpeak = 0;
    float avg_cost_auto_pmpeak = 0;
    float avg_distance = 0;
    float avg_night_pnr_auto_ovtt = 0;
    float avg_night_pnr_fare = 0;
    float avg_night_pnr_ivtt = 0;
    float avg_night_pnr_transfers = 0;
    float avg_night_pnr_wait = 0;
    float avg_night_pnr_walk_ovtt = 0;
    float avg_night_pnrail_auto_ovtt = 0;
    float avg_night_pnrail_fare = 0;
    float avg_night_pnrail_ivtt = 0;
    float avg_night_pnrail_transfers = 0;
    float avg_night_pnrail_wait = 0;
    float avg_night_pnrail_walk_ovtt = 0;
    float avg_night_rail_auto_ovtt = 0;
    float avg_night_rail_fare = 0;
    float avg_night_rail_ivtt = 0;
    float avg_night_rail_transfers = 0;
    float avg_night_rail_wait = 0;
    float avg_night_rail_walk_ovtt = 0;
    float avg_night_transit_auto_ovtt = 0;
    float avg_night_transit_fare = 0;
    float avg_night_transit_ivtt = 0;
    float avg_night_transit_transfers = 0;
    float avg_night_transit_wait = 0;
    float avg_night_transit_walk_ovtt = 0;
    float avg_offpeak_pnr_auto_ovtt = 0;
    float avg_offpeak_pnr_fare = 0;
    float avg_offpeak_pnr_ivtt = 0;
    float avg_offpeak_pnr_transfers = 0;
    float avg_offpeak_pnr_wait = 0;
    float avg_offpeak_pnr_walk_ovtt = 0;
    float avg_offpeak_pnrail_auto_ovtt = 0;
    float avg_offpeak_pnrail_fare = 0;
    float avg_offpeak_pnrail_ivtt = 0;
    float avg_offpeak_pnrail_transfers = 0;
    float avg_offpeak_pnrail_wait = 0;
    float avg_offpeak_pnrail_walk_ovtt = 0;
    float avg_offpeak_rail_auto_ovtt = 0;
    float avg_offpeak_rail_fare = 0;
    float avg_offpeak_rail_ivtt = 0;
    float avg_offpeak_rail_transfers = 0;
    float avg_offpeak_rail_wait = 0;
    float avg_offpeak_rail_walk_ovtt = 0;
    float avg_offpeak_transit_auto_ovtt = 0;
    float avg_offpeak_transit_fare = 0;
    float avg_offpeak_transit_ivtt = 0;
    float avg_offpeak_transit_transfers = 0;
    float avg_offpeak_transit_wait = 0;
    float avg_offpeak_transit_walk_ovtt = 0;
    float avg_pmpeak_pnr_auto_ovtt = 0;
    float avg_pmpeak_pnr_fare = 0;
    float avg_pmpeak_pnr_ivtt = 0;
    float avg_pmpeak_pnr_transfers = 0;
    float avg_pmpeak_pnr_wait = 0;
    float avg_pmpeak_pnr_walk_ovtt = 0;
    float avg_pmpeak_pnrail_auto_ovtt = 0;
    float avg_pmpeak_pnrail_fare = 0;
    float avg_pmpeak_pnrail_ivtt = 0;
    float avg_pmpeak_pnrail_transfers = 0;
    float avg_pmpeak_pnrail_wait = 0;
    float avg_pmpeak_pnrail_walk_ovtt = 0;
    float avg_pmpeak_rail_auto_ovtt = 0;
    float avg_pmpeak_rail_fare = 0;
    float avg_pmpeak_rail_ivtt = 0;
    float avg_pmpeak_rail_transfers = 0;
    float avg_pmpeak_rail_wait = 0;
    float avg_pmpeak_rail_walk_ovtt = 0;
    float avg_pmpeak_transit_auto_ovtt = 0;
    float avg_pmpeak_transit_fare = 0;
    float avg_pmpeak_transit_ivtt = 0;
    float avg_pmpeak_transit_transfers = 0;
    float avg_pmpeak_transit_wait = 0;
    float avg_pmpeak_transit_walk_ovtt = 0;
    // Auto travel time and its variability close the outbound block: 96 period members + 4 costs +
    // 1 distance + 4 times + 4 variability = 109.
    float avg_ttime_auto_ampeak = 0;
    float avg_ttime_auto_night = 0;
    float avg_ttime_auto_offpeak = 0;
    float avg_ttime_auto_pmpeak = 0;
    float avg_ttime_var_auto_ampeak = 0;
    float avg_ttime_var_auto_night = 0;
    float avg_ttime_var_auto_offpeak = 0;
    float avg_ttime_var_auto_pmpeak = 0;
    // Inbound block: the same 109 names in the same order with _inbound appended, so position k
    // here pairs with position k of the outbound block. For example, avg_distance is the 29th
    // outbound member (24 ampeak + 4 costs + 1), and avg_distance_inbound is the 29th here. Adding
    // a metric to one block without the other breaks this pairing.
    float avg_ampeak_pnr_auto_ovtt_inbound = 0;
    float avg_ampeak_pnr_fare_inbound = 0;
    float avg_ampeak_pnr_ivtt_inbound = 0;
    float avg_ampeak_pnr_transfers_inbound = 0;
    float avg_ampeak_pnr_wait_inbound = 0;
    float avg_ampeak_pnr_walk_ovtt_inbound = 0;
    float avg_ampeak_pnrail_auto_ovtt_inbound = 0;
    float avg_ampeak_pnrail_fare_inbound = 0;
    float avg_ampeak_pnrail_ivtt_inbound = 0;
    float avg_ampeak_pnrail_transfers_inbound = 0;
    float avg_ampeak_pnrail_wait_inbound = 0;
    float avg_ampeak_pnrail_walk_ovtt_inbound = 0;
    float avg_ampeak_rail_auto_ovtt_inbound = 0;
    float avg_ampeak_rail_fare_inbound = 0;
    float avg_ampeak_rail_ivtt_inbound = 0;
    float avg_ampeak_rail_transfers_inbound = 0;
    float avg_ampeak_rail_wait_inbound = 0;
    float avg_ampeak_rail_walk_ovtt_inbound = 0;
    float avg_ampeak_transit_auto_ovtt_inbound = 0;
    float avg_ampeak_transit_fare_inbound = 0;
    float avg_ampeak_transit_ivtt_inbound = 0;
    float avg_ampeak_transit_transfers_inbound = 0;
    float avg_ampeak_transit_wait_inbound = 0;
    float avg_ampeak_transit_walk_ovtt_inbound = 0;
    float avg_cost_auto_ampeak_inbound = 0;
    float avg_cost_auto_night_inbound = 0;
    float avg_cost_auto_offpeak_inbound = 0;
    float avg_cost_auto_pmpeak_inbound = 0;
    float avg_distance_inbound = 0;
    float avg_night_pnr_auto_ovtt_inbound = 0;
    float avg_night_pnr_fare_inbound = 0;
    float avg_night_pnr_ivtt_inbound = 0;
    float avg_night_pnr_transfers_inbound = 0;
    float avg_night_pnr_wait_inbound = 0;
    float avg_night_pnr_walk_ovtt_inbound = 0;
    float avg_night_pnrail_auto_ovtt_inbound = 0;
    float avg_night_pnrail_fare_inbound = 0;
    float avg_night_pnrail_ivtt_inbound = 0;
    float avg_night_pnrail_transfers_inbound = 0;
    float avg_night_pnrail_wait_inbound = 0;
    float avg_night_pnrail_walk_ovtt_inbound = 0;
    float avg_night_rail_auto_ovtt_inbound = 0;
    float avg_night_rail_fare_inbound = 0;
    float avg_night_rail_ivtt_inbound = 0;
    float avg_night_rail_transfers_inbound = 0;
    float avg_night_rail_wait_inbound = 0;
    float avg_night_rail_walk_ovtt_inbound = 0;
    float avg_night_transit_auto_ovtt_inbound = 0;
    float avg_night_transit_fare_inbound = 0;
    float avg_night_transit_ivtt_inbound = 0;
    float avg_night_transit_transfers_inbound = 0;
    float avg_night_transit_wait_inbound = 0;
    float avg_night_transit_walk_ovtt_inbound = 0;
    float avg_offpeak_pnr_auto_ovtt_inbound = 0;
    float avg_offpeak_pnr_fare_inbound = 0;
    float avg_offpeak_pnr_ivtt_inbound = 0;
    float avg_offpeak_pnr_transfers_inbound = 0;
    float avg_offpeak_pnr_wait_inbound = 0;
    float avg_offpeak_pnr_walk_ovtt_inbound = 0;
    float avg_offpeak_pnrail_auto_ovtt_inbound = 0;
    float avg_offpeak_pnrail_fare_inbound = 0;
    float avg_offpeak_pnrail_ivtt_inbound = 0;
    float avg_offpeak_pnrail_transfers_inbound = 0;
    float avg_offpeak_pnrail_wait_inbound = 0;
    float avg_offpeak_pnrail_walk_ovtt_inbound = 0;
    float avg_offpeak_rail_auto_ovtt_inbound = 0;
    float avg_offpeak_rail_fare_inbound = 0;
    float avg_offpeak_rail_ivtt_inbound = 0;
    float avg_offpeak_rail_transfers_inbound = 0;
    float avg_offpeak_rail_wait_inbound = 0;
    float avg_offpeak_rail_walk_ovtt_inbound = 0;
    float avg_offpeak_transit_auto_ovtt_inbound = 0;
    float avg_offpeak_transit_fare_inbound = 0;
    float avg_offpeak_transit_ivtt_inbound = 0;
    float avg_offpeak_transit_transfers_inbound = 0;
    float avg_offpeak_transit_wait_inbound = 0;
    float avg_offpeak_transit_walk_ovtt_inbound = 0;
    float avg_pmpeak_pnr_auto_ovtt_inbound = 0;
    float avg_pmpeak_pnr_fare_inbound = 0;
    float avg_pmpeak_pnr_ivtt_inbound = 0;
    float avg_pmpeak_pnr_transfers_inbound = 0;
    float avg_pmpeak_pnr_wait_inbound = 0;
    float avg_pmpeak_pnr_walk_ovtt_inbound = 0;
    float avg_pmpeak_pnrail_auto_ovtt_inbound = 0;
    float avg_pmpeak_pnrail_fare_inbound = 0;
    float avg_pmpeak_pnrail_ivtt_inbound = 0;
    float avg_pmpeak_pnrail_transfers_inbound = 0;
    float avg_pmpeak_pnrail_wait_inbound = 0;
    float avg_pmpeak_pnrail_walk_ovtt_inbound = 0;
    float avg_pmpeak_rail_auto_ovtt_inbound = 0;
    float avg_pmpeak_rail_fare_inbound = 0;
    float avg_pmpeak_rail_ivtt_inbound = 0;
    float avg_pmpeak_rail_transfers_inbound = 0;
    float avg_pmpeak_rail_wait_inbound = 0;
    float avg_pmpeak_rail_walk_ovtt_inbound = 0;
    float avg_pmpeak_transit_auto_ovtt_inbound = 0;
    float avg_pmpeak_transit_fare_inbound = 0;
    float avg_pmpeak_transit_ivtt_inbound = 0;
    float avg_pmpeak_transit_transfers_inbound = 0;
    float avg_pmpeak_transit_wait_inbound = 0;
    float avg_pmpeak_transit_walk_ovtt_inbound = 0;
    float avg_ttime_auto_ampeak_inbound = 0;
    float avg_ttime_auto_night_inbound = 0;
    float avg_ttime_auto_offpeak_inbound = 0;
    float avg_ttime_auto_pmpeak_inbound = 0;
    float avg_ttime_var_auto_ampeak_inbound = 0;
    float avg_ttime_var_auto_night_inbound = 0;
    float avg_ttime_var_auto_offpeak_inbound = 0;
    float avg_ttime_var_auto_pmpeak_inbound = 0;
    // roadway_length follows the inbound block and comes before the transit accessibility members;
    // it has no outbound or inbound variant.
    float roadway_length = 0;
    float transit_accessibility_employment_government = 0;
    float transit_accessibility_employment_industrial = 0;
    float transit_accessibility_employment_manufacturing = 0;
    float transit_accessibility_employment_other = 0;
    float transit_accessibility_employment_retail = 0;
    float transit_accessibility_employment_services = 0;
};
VELMORA_ORM_RECORD(ZoneAccessibility);

// Average waiting time, trips and requests by zone, mode and time window.
class ZoneWaitTimes
{
public:
    int id = 0;
    // start and end bound the time window but are not adjacent members: end comes after the trip
    // and request counts. Nothing here checks that start does not exceed end.
    int start = 0;
    // Stored as double, unlike the float averages of ZoneAccessibility; a default-constructed row
    // reads 0 minutes with 0 trips and 0 requests.
    double avg_wait_minutes = 0;
    int trips = 0;
    int requests = 0;
    int end = 0;
    int mode = 0;
    int zone = 0;
};
VELMORA_ORM_RECORD(ZoneWaitTimes);

// Share of successful first-mile/last-mile connections by zone and time window.
class Zone_FMLM_Success
{
public:
    int id = 0;
    int start = 0;
    int end = 0;
    int zone = 0;
    // Origin-side (o_) and destination-side (d_) values are independent members. The record does
    // not derive either proportion from its attempt count, so 0 attempts with proportion 0 is
    // simply the default state, not a computed one.
    float o_success_prop = 0;
    float d_success_prop = 0;
    int o_attempts = 0;
    int d_attempts = 0;
};
VELMORA_ORM_RECORD(Zone_FMLM_Success);

// Average detour time of shared ride-hailing by zone pair, mode and time window.
class Zone_TNC_DRS_Detour_Times
{
public:
    int id = 0;
    int start = 0;
    double avg_detour_minutes = 0;
    int end = 0;
    int mode = 0;
    // The zone pair is ordered: o_zone and d_zone are separate members, so swapping them describes
    // the reverse direction rather than the same pair.
    int o_zone = 0;
    int d_zone = 0;
};
VELMORA_ORM_RECORD(Zone_TNC_DRS_Detour_Times);

// A charging station generated by a model; the key comes from the record.
class Generated_EVCS
{
public:
    int ID = 0;
    float Latitude = 0;
    float Longitude = 0;
    // Plug counts are kept per charging level and no total is stored. A station with 2 L1, 4 L2
    // and 1 DCFC plugs has 7 plugs only by summing the three.
    int num_plugs_L1 = 0;
    int num_plugs_L2 = 0;
    int num_plugs_DCFC = 0;
    // Both the location id and the zone id are stored; nothing in this record keeps them
    // consistent with each other.
    int location = 0;
    int zone = 0;
};
VELMORA_ORM_RECORD(Generated_EVCS);

// Counters, revenue and rating of a ride-hailing operator's vehicle.
class TNC_Statistics
{
public:
    int id = 0;
    // The only std::string member in this header; it starts empty, so a default-constructed record
    // has an empty operator name next to tnc_id 0.
    std::string tnc_operator;
    int tnc_id = 0;
    int vehicle_id = 0;
    int human_driver = 0;
    int driver_reloc_type = 0;
    int start = 0;
    int end = 0;
    // Counters start at 0; pickups, dropoffs, requests and rejections are separate members, and
    // none is derived from another here.
    int tot_pickups = 0;
    int tot_dropoffs = 0;
    int num_same_OD_trips = 0;
    int enroute_switches = 0;
    int charging_trips = 0;
    int maintenance_trips = 0;
    int cleaning_trips = 0;
    int parking_trips = 0;
    float revenue = 0;
    float target_income = 0;
    int initial_loc = 0;
    int final_loc = 0;
    int trip_requests = 0;
    int trip_rejections = 0;
    float driver_rating = 0;
    int service_type = 0;
    int num_seats = 0;
};
VELMORA_ORM_RECORD(TNC_Statistics);

// Idle vehicles, charge, plugs and repositioning trips by zone and time.
class Zone_TNC_Repositioning_Statistics
{
public:
    int id = 0;
    int time = 0;
    int zone = 0;
    int idle_veh = 0;
    double avg_soc_idle = 0;
    int avail_plugs = 0;
    // Repositioning and charging trips are each split into out and in counts for the zone rather
    // than stored as a net value. A zone sending 3 and receiving 5 stores 3 and 5, not +2.
    int out_repositioning_trips = 0;
    int in_repositioning_trips = 0;
    int out_charging_trips = 0;
    int in_charging_trips = 0;
    int slack = 0;
};
VELMORA_ORM_RECORD(Zone_TNC_Repositioning_Statistics);

// A vehicle's state of charge and charging trips by zone and time; the key is the last column.
class Zone_TNC_EV
{
public:
    int time = 0;
    int tnc_id = 0;
    int vehicle_id = 0;
    // SoC is a double, matching avg_soc_idle of the repositioning record.
    double SoC = 0;
    int charging_trips = 0;
    int zone = 0;
    int id = 0;
};
VELMORA_ORM_RECORD(Zone_TNC_EV);

// Walk time and trips by zone and period.
class Zone_Walk_Times
{
public:
    int id = 0;
    int start = 0;
    double walk_time_minutes = 0;
    int trips = 0;
    int end = 0;
    int zone = 0;
};
VELMORA_ORM_RECORD(Zone_Walk_Times);

// A person's mode-choice and destination-choice logsums.
class Traveler_Logsum
{
public:
    int id = 0;
    int person = 0;
    int household = 0;
    int origin_zone = 0;
    // Both logsums are double and default to 0, so a default-constructed row looks the same as a
    // computed logsum of exactly 0.
    double mc_logsum = 0;
    double dc_logsum = 0;
};
VELMORA_ORM_RECORD(Traveler_Logsum);

// Surge factor and revenue by zone and hour.
class Zone_TNC_Revenue
{
public:
    int id = 0;
    int zone = 0;
    int hour = 0;
    // surge_factor defaults to 0, not 1, so a default-constructed row carries a zero factor until
    // one is assigned.
    float surge_factor = 0;
    float revenue = 0;
};
VELMORA_ORM_RECORD(Zone_TNC_Revenue);

// E-scooter availability and walk access time by zone and hour.
class Zone_MM_Supply
{
public:
    int id = 0;
    int zone = 0;
    int hour = 0;
    // Availability is an int count, while the access time is a float.
    int escooter_availability = 0;
    float avg_walk_access_minutes = 0;
};
VELMORA_ORM_RECORD(Zone_MM_Supply);

// Occupancy of a parking facility over a period. Not default-constructible: rows load only into records
// the caller supplies.
class Parking_Occupancy
{
public:
    // Takes every value except id, which keeps its initializer 0; parking_id, start, end and
    // occupancy have no initializer, so their values come only from this constructor.
    Parking_Occupancy(int parking_id, int start, int end, float occupancy);

    int id = 0;
    int parking_id;
    int start;
    int end;
    float occupancy;
};
VELMORA_ORM_RECORD(Parking_Occupancy);
} // namespace velmora::io
