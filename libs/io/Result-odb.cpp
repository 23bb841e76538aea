/*
 * Declares how each Result record type is stored as a database table. Each VELMORA_ORM_MAP block
 * ties one record type to a table of the same name and registers every column as a triple: the SQL
 * column name, a pointer to the member that supplies and receives the value, and the column
 * definition text. The thirteen mappings are then gathered into result_schema, so a table is part
 * of the Result schema only if its mapping is also listed there. Columns are bound through
 * pointers to members, so renaming or removing a member breaks compilation here. Changing a column
 * string only changes the table's column name and leaves the C++ type untouched. Only
 * Parking_Occupancy gets a constructor in this file; every other type is used purely through its
 * mapping.
 */
#include "io/Result-odb.h"

#include "io/orm/schema_catalog.h"

namespace velmora::io
{
// Fills the four data members from the arguments and leaves id out of the initializer list, so id
// keeps whatever its declaration gives it. The mapping below declares id as an AUTOINCREMENT key,
// so the database numbers it. Each parameter has the same name as its member. In
// parking_id(parking_id) the outer name is the member and the inner one is the parameter, so the
// argument is copied in. The float occupancy ends up in a REAL column.
Parking_Occupancy::Parking_Occupancy(int parking_id, int start, int end, float occupancy)
    : parking_id(parking_id), start(start), end(end), occupancy(occupancy)
{
}

// One row per zone with 234 columns: zone, six employment columns, the walk and bike averages, 109
// unsuffixed and 109 _inbound travel averages, roadway_length and six transit employment columns.
// Every column after zone is REAL. When adding a member, register it here or it is never stored.
// Also keep the outbound and inbound lists symmetric, since each outbound column has an _inbound
// twin.
VELMORA_ORM_MAP(ZoneAccessibility, "ZoneAccessibility")
{
    // zone is the primary key without AUTOINCREMENT, so the writer must supply each zone number
    // itself. A second row with the same zone violates the key instead of creating a new record.
    t.column("zone", &ZoneAccessibility::zone, "INTEGER NOT NULL PRIMARY KEY");
    // This is the only column in this table besides zone declared NOT NULL, so writing NULL here
    // is rejected. The later columns accept NULL. By SQL rules, DEFAULT 0 is used only when an
    // insert omits the column, not when it writes NULL explicitly.
    t.column("accessibility_employment_government", &ZoneAccessibility::accessibility_employment_government,
             "REAL NOT NULL DEFAULT 0");
    // The employment columns use six suffixes: government, industrial, manufacturing, other,
    // retail and services. The same six reappear with a transit_ prefix at the end of the table,
    // so a new suffix needs adding in both places.
    t.column("accessibility_employment_industrial", &ZoneAccessibility::accessibility_employment_industrial,
             "REAL NULL DEFAULT 0");
    t.column("accessibility_employment_manufacturing",
             &ZoneAccessibility::accessibility_employment_manufacturing, "REAL NULL DEFAULT 0");
    t.column("accessibility_employment_other", &ZoneAccessibility::accessibility_employment_other,
             "REAL NULL DEFAULT 0");
    t.column("accessibility_employment_retail", &ZoneAccessibility::accessibility_employment_retail,
             "REAL NULL DEFAULT 0");
    t.column("accessibility_employment_services", &ZoneAccessibility::accessibility_employment_services,
             "REAL NULL DEFAULT 0");
    // The walk and bike averages carry no period suffix and, unlike most columns that follow, have
    // no _inbound counterpart.
    t.column("avg_walk_ttime", &ZoneAccessibility::avg_walk_ttime, "REAL NULL DEFAULT 0");
    t.column("avg_bike_ttime", &ZoneAccessibility::avg_bike_ttime, "REAL NULL DEFAULT 0");
    // This starts the repeating pattern: six fields (auto_ovtt, fare, ivtt, transfers, wait,
    // walk_ovtt) for each of pnr, pnrail, rail and transit, giving 24 columns per period. That
    // 24-column block is written for ampeak, night, offpeak and pmpeak, giving 96 columns.
    t.column("avg_ampeak_pnr_auto_ovtt", &ZoneAccessibility::avg_ampeak_pnr_auto_ovtt, "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_pnr_fare", &ZoneAccessibility::avg_ampeak_pnr_fare, "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_pnr_ivtt", &ZoneAccessibility::avg_ampeak_pnr_ivtt, "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_pnr_transfers", &ZoneAccessibility::avg_ampeak_pnr_transfers, "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_pnr_wait", &ZoneAccessibility::avg_ampeak_pnr_wait, "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_pnr_walk_ovtt", &ZoneAccessibility::avg_ampeak_pnr_walk_ovtt, "REAL NULL DEFAULT 0");
    // The pnrail block uses the same six field suffixes and order as the pnr block above it.
    t.column("avg_ampeak_pnrail_auto_ovtt", &ZoneAccessibility::avg_ampeak_pnrail_auto_ovtt,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_pnrail_fare", &ZoneAccessibility::avg_ampeak_pnrail_fare, "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_pnrail_ivtt", &ZoneAccessibility::avg_ampeak_pnrail_ivtt, "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_pnrail_transfers", &ZoneAccessibility::avg_ampeak_pnrail_transfers,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_pnrail_wait", &ZoneAccessibility::avg_ampeak_pnrail_wait, "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_pnrail_walk_ovtt", &ZoneAccessibility::avg_ampeak_pnrail_walk_ovtt,
             "REAL NULL DEFAULT 0");
    // The rail block again uses the six suffixes in the same order.
    t.column("avg_ampeak_rail_auto_ovtt", &ZoneAccessibility::avg_ampeak_rail_auto_ovtt,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_rail_fare", &ZoneAccessibility::avg_ampeak_rail_fare, "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_rail_ivtt", &ZoneAccessibility::avg_ampeak_rail_ivtt, "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_rail_transfers", &ZoneAccessibility::avg_ampeak_rail_transfers,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_rail_wait", &ZoneAccessibility::avg_ampeak_rail_wait, "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_rail_walk_ovtt", &ZoneAccessibility::avg_ampeak_rail_walk_ovtt,
             "REAL NULL DEFAULT 0");
    // The transit block closes the ampeak group of 24 columns.
    t.column("avg_ampeak_transit_auto_ovtt", &ZoneAccessibility::avg_ampeak_transit_auto_ovtt,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_transit_fare", &ZoneAccessibility::avg_ampeak_transit_fare, "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_transit_ivtt", &ZoneAccessibility::avg_ampeak_transit_ivtt, "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_transit_transfers", &ZoneAccessibility::avg_ampeak_transit_transfers,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_transit_wait", &ZoneAccessibility::avg_ampeak_transit_wait, "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_transit_walk_ovtt", &ZoneAccessibility::avg_ampeak_transit_walk_ovtt,
             "REAL NULL DEFAULT 0");
    // The unsuffixed avg_ columns run in alphabetical order. That is why the four auto cost
    // columns and avg_distance sit between the ampeak and night blocks rather than after all
    // periods. The cost columns exist only for auto, one per period.
    t.column("avg_cost_auto_ampeak", &ZoneAccessibility::avg_cost_auto_ampeak, "REAL NULL DEFAULT 0");
    t.column("avg_cost_auto_night", &ZoneAccessibility::avg_cost_auto_night, "REAL NULL DEFAULT 0");
    t.column("avg_cost_auto_offpeak", &ZoneAccessibility::avg_cost_auto_offpeak, "REAL NULL DEFAULT 0");
    t.column("avg_cost_auto_pmpeak", &ZoneAccessibility::avg_cost_auto_pmpeak, "REAL NULL DEFAULT 0");
    // avg_distance is a single column without a period or mode; it has one _inbound twin later.
    t.column("avg_distance", &ZoneAccessibility::avg_distance, "REAL NULL DEFAULT 0");
    // The night block repeats the same 24 mode and field combinations as ampeak.
    t.column("avg_night_pnr_auto_ovtt", &ZoneAccessibility::avg_night_pnr_auto_ovtt, "REAL NULL DEFAULT 0");
    t.column("avg_night_pnr_fare", &ZoneAccessibility::avg_night_pnr_fare, "REAL NULL DEFAULT 0");
    t.column("avg_night_pnr_ivtt", &ZoneAccessibility::avg_night_pnr_ivtt, "REAL NULL DEFAULT 0");
    t.column("avg_night_pnr_transfers", &ZoneAccessibility::avg_night_pnr_transfers, "REAL NULL DEFAULT 0");
    t.column("avg_night_pnr_wait", &ZoneAccessibility::avg_night_pnr_wait, "REAL NULL DEFAULT 0");
    t.column("avg_night_pnr_walk_ovtt", &ZoneAccessibility::avg_night_pnr_walk_ovtt, "REAL NULL DEFAULT 0");
    t.column("avg_night_pnrail_auto_ovtt", &ZoneAccessibility::avg_night_pnrail_auto_ovtt,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_pnrail_fare", &ZoneAccessibility::avg_night_pnrail_fare, "REAL NULL DEFAULT 0");
    t.column("avg_night_pnrail_ivtt", &ZoneAccessibility::avg_night_pnrail_ivtt, "REAL NULL DEFAULT 0");
    t.column("avg_night_pnrail_transfers", &ZoneAccessibility::avg_night_pnrail_transfers,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_pnrail_wait", &ZoneAccessibility::avg_night_pnrail_wait, "REAL NULL DEFAULT 0");
    t.column("avg_night_pnrail_walk_ovtt", &ZoneAccessibility::avg_night_pnrail_walk_ovtt,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_rail_auto_ovtt", &ZoneAccessibility::avg_night_rail_auto_ovtt, "REAL NULL DEFAULT 0");
    t.column("avg_night_rail_fare", &ZoneAccessibility::avg_night_rail_fare, "REAL NULL DEFAULT 0");
    t.column("avg_night_rail_ivtt", &ZoneAccessibility::avg_night_rail_ivtt, "REAL NULL DEFAULT 0");
    t.column("avg_night_rail_transfers", &ZoneAccessibility::avg_night_rail_transfers, "REAL NULL DEFAULT 0");
    t.column("avg_night_rail_wait", &ZoneAccessibility::avg_night_rail_wait, "REAL NULL DEFAULT 0");
    t.column("avg_night_rail_walk_ovtt", &ZoneAccessibility::avg_night_rail_walk_ovtt, "REAL NULL DEFAULT 0");
    t.column("avg_night_transit_auto_ovtt", &ZoneAccessibility::avg_night_transit_auto_ovtt,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_transit_fare", &ZoneAccessibility::avg_night_transit_fare, "REAL NULL DEFAULT 0");
    t.column("avg_night_transit_ivtt", &ZoneAccessibility::avg_night_transit_ivtt, "REAL NULL DEFAULT 0");
    t.column("avg_night_transit_transfers", &ZoneAccessibility::avg_night_transit_transfers,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_transit_wait", &ZoneAccessibility::avg_night_transit_wait, "REAL NULL DEFAULT 0");
    t.column("avg_night_transit_walk_ovtt", &ZoneAccessibility::avg_night_transit_walk_ovtt,
             "REAL NULL DEFAULT 0");
    // The offpeak block repeats the same 24 combinations.
    t.column("avg_offpeak_pnr_auto_ovtt", &ZoneAccessibility::avg_offpeak_pnr_auto_ovtt,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_pnr_fare", &ZoneAccessibility::avg_offpeak_pnr_fare, "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_pnr_ivtt", &ZoneAccessibility::avg_offpeak_pnr_ivtt, "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_pnr_transfers", &ZoneAccessibility::avg_offpeak_pnr_transfers,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_pnr_wait", &ZoneAccessibility::avg_offpeak_pnr_wait, "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_pnr_walk_ovtt", &ZoneAccessibility::avg_offpeak_pnr_walk_ovtt,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_pnrail_auto_ovtt", &ZoneAccessibility::avg_offpeak_pnrail_auto_ovtt,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_pnrail_fare", &ZoneAccessibility::avg_offpeak_pnrail_fare, "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_pnrail_ivtt", &ZoneAccessibility::avg_offpeak_pnrail_ivtt, "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_pnrail_transfers", &ZoneAccessibility::avg_offpeak_pnrail_transfers,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_pnrail_wait", &ZoneAccessibility::avg_offpeak_pnrail_wait, "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_pnrail_walk_ovtt", &ZoneAccessibility::avg_offpeak_pnrail_walk_ovtt,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_rail_auto_ovtt", &ZoneAccessibility::avg_offpeak_rail_auto_ovtt,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_rail_fare", &ZoneAccessibility::avg_offpeak_rail_fare, "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_rail_ivtt", &ZoneAccessibility::avg_offpeak_rail_ivtt, "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_rail_transfers", &ZoneAccessibility::avg_offpeak_rail_transfers,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_rail_wait", &ZoneAccessibility::avg_offpeak_rail_wait, "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_rail_walk_ovtt", &ZoneAccessibility::avg_offpeak_rail_walk_ovtt,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_transit_auto_ovtt", &ZoneAccessibility::avg_offpeak_transit_auto_ovtt,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_transit_fare", &ZoneAccessibility::avg_offpeak_transit_fare, "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_transit_ivtt", &ZoneAccessibility::avg_offpeak_transit_ivtt, "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_transit_transfers", &ZoneAccessibility::avg_offpeak_transit_transfers,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_transit_wait", &ZoneAccessibility::avg_offpeak_transit_wait, "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_transit_walk_ovtt", &ZoneAccessibility::avg_offpeak_transit_walk_ovtt,
             "REAL NULL DEFAULT 0");
    // The pmpeak block is the last of the four period blocks. After it come the auto travel-time
    // columns.
    t.column("avg_pmpeak_pnr_auto_ovtt", &ZoneAccessibility::avg_pmpeak_pnr_auto_ovtt, "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_pnr_fare", &ZoneAccessibility::avg_pmpeak_pnr_fare, "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_pnr_ivtt", &ZoneAccessibility::avg_pmpeak_pnr_ivtt, "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_pnr_transfers", &ZoneAccessibility::avg_pmpeak_pnr_transfers, "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_pnr_wait", &ZoneAccessibility::avg_pmpeak_pnr_wait, "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_pnr_walk_ovtt", &ZoneAccessibility::avg_pmpeak_pnr_walk_ovtt, "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_pnrail_auto_ovtt", &ZoneAccessibility::avg_pmpeak_pnrail_auto_ovtt,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_pnrail_fare", &ZoneAccessibility::avg_pmpeak_pnrail_fare, "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_pnrail_ivtt", &ZoneAccessibility::avg_pmpeak_pnrail_ivtt, "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_pnrail_transfers", &ZoneAccessibility::avg_pmpeak_pnrail_transfers,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_pnrail_wait", &ZoneAccessibility::avg_pmpeak_pnrail_wait, "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_pnrail_walk_ovtt", &ZoneAccessibility::avg_pmpeak_pnrail_walk_ovtt,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_rail_auto_ovtt", &ZoneAccessibility::avg_pmpeak_rail_auto_ovtt,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_rail_fare", &ZoneAccessibility::avg_pmpeak_rail_fare, "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_rail_ivtt", &ZoneAccessibility::avg_pmpeak_rail_ivtt, "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_rail_transfers", &ZoneAccessibility::avg_pmpeak_rail_transfers,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_rail_wait", &ZoneAccessibility::avg_pmpeak_rail_wait, "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_rail_walk_ovtt", &ZoneAccessibility::avg_pmpeak_rail_walk_ovtt,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_transit_auto_ovtt", &ZoneAccessibility::avg_pmpeak_transit_auto_ovtt,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_transit_fare", &ZoneAccessibility::avg_pmpeak_transit_fare, "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_transit_ivtt", &ZoneAccessibility::avg_pmpeak_transit_ivtt, "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_transit_transfers", &ZoneAccessibility::avg_pmpeak_transit_transfers,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_transit_wait", &ZoneAccessibility::avg_pmpeak_transit_wait, "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_transit_walk_ovtt", &ZoneAccessibility::avg_pmpeak_transit_walk_ovtt,
             "REAL NULL DEFAULT 0");
    // There are four auto travel-time averages, one per period. With the four cost columns, the
    // four travel-time variance columns, avg_distance and the 96 period columns, they make 109
    // unsuffixed averages: 96 + 4 + 1 + 4 + 4.
    t.column("avg_ttime_auto_ampeak", &ZoneAccessibility::avg_ttime_auto_ampeak, "REAL NULL DEFAULT 0");
    t.column("avg_ttime_auto_night", &ZoneAccessibility::avg_ttime_auto_night, "REAL NULL DEFAULT 0");
    t.column("avg_ttime_auto_offpeak", &ZoneAccessibility::avg_ttime_auto_offpeak, "REAL NULL DEFAULT 0");
    t.column("avg_ttime_auto_pmpeak", &ZoneAccessibility::avg_ttime_auto_pmpeak, "REAL NULL DEFAULT 0");
    // The auto travel-time variance columns follow the plain travel-time columns, one per period,
    // in the same period order.
    t.column("avg_ttime_var_auto_ampeak", &ZoneAccessibility::avg_ttime_var_auto_ampeak,
             "REAL NULL DEFAULT 0");
    t.column("avg_ttime_var_auto_night", &ZoneAccessibility::avg_ttime_var_auto_night, "REAL NULL DEFAULT 0");
    t.column("avg_ttime_var_auto_offpeak", &ZoneAccessibility::avg_ttime_var_auto_offpeak,
             "REAL NULL DEFAULT 0");
    t.column("avg_ttime_var_auto_pmpeak", &ZoneAccessibility::avg_ttime_var_auto_pmpeak,
             "REAL NULL DEFAULT 0");
    // The _inbound half starts here and mirrors the 109 unsuffixed columns in the same order. The
    // pattern is the ampeak block, then cost, distance, the night, offpeak and pmpeak blocks, then
    // the travel-time and variance columns. Only the suffix differs.
    t.column("avg_ampeak_pnr_auto_ovtt_inbound", &ZoneAccessibility::avg_ampeak_pnr_auto_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_pnr_fare_inbound", &ZoneAccessibility::avg_ampeak_pnr_fare_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_pnr_ivtt_inbound", &ZoneAccessibility::avg_ampeak_pnr_ivtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_pnr_transfers_inbound", &ZoneAccessibility::avg_ampeak_pnr_transfers_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_pnr_wait_inbound", &ZoneAccessibility::avg_ampeak_pnr_wait_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_pnr_walk_ovtt_inbound", &ZoneAccessibility::avg_ampeak_pnr_walk_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_pnrail_auto_ovtt_inbound", &ZoneAccessibility::avg_ampeak_pnrail_auto_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_pnrail_fare_inbound", &ZoneAccessibility::avg_ampeak_pnrail_fare_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_pnrail_ivtt_inbound", &ZoneAccessibility::avg_ampeak_pnrail_ivtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_pnrail_transfers_inbound", &ZoneAccessibility::avg_ampeak_pnrail_transfers_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_pnrail_wait_inbound", &ZoneAccessibility::avg_ampeak_pnrail_wait_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_pnrail_walk_ovtt_inbound", &ZoneAccessibility::avg_ampeak_pnrail_walk_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_rail_auto_ovtt_inbound", &ZoneAccessibility::avg_ampeak_rail_auto_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_rail_fare_inbound", &ZoneAccessibility::avg_ampeak_rail_fare_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_rail_ivtt_inbound", &ZoneAccessibility::avg_ampeak_rail_ivtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_rail_transfers_inbound", &ZoneAccessibility::avg_ampeak_rail_transfers_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_rail_wait_inbound", &ZoneAccessibility::avg_ampeak_rail_wait_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_rail_walk_ovtt_inbound", &ZoneAccessibility::avg_ampeak_rail_walk_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_transit_auto_ovtt_inbound", &ZoneAccessibility::avg_ampeak_transit_auto_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_transit_fare_inbound", &ZoneAccessibility::avg_ampeak_transit_fare_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_transit_ivtt_inbound", &ZoneAccessibility::avg_ampeak_transit_ivtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_transit_transfers_inbound", &ZoneAccessibility::avg_ampeak_transit_transfers_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_transit_wait_inbound", &ZoneAccessibility::avg_ampeak_transit_wait_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ampeak_transit_walk_ovtt_inbound", &ZoneAccessibility::avg_ampeak_transit_walk_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    // As in the outbound half, the inbound auto cost columns sit right after the ampeak block,
    // keeping the alphabetical position of their outbound twins.
    t.column("avg_cost_auto_ampeak_inbound", &ZoneAccessibility::avg_cost_auto_ampeak_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_cost_auto_night_inbound", &ZoneAccessibility::avg_cost_auto_night_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_cost_auto_offpeak_inbound", &ZoneAccessibility::avg_cost_auto_offpeak_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_cost_auto_pmpeak_inbound", &ZoneAccessibility::avg_cost_auto_pmpeak_inbound,
             "REAL NULL DEFAULT 0");
    // This is the inbound twin of avg_distance, followed directly by the inbound night block.
    t.column("avg_distance_inbound", &ZoneAccessibility::avg_distance_inbound, "REAL NULL DEFAULT 0");
    // The inbound night block has the same 24 columns as the outbound night block, each with
    // _inbound appended.
    t.column("avg_night_pnr_auto_ovtt_inbound", &ZoneAccessibility::avg_night_pnr_auto_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_pnr_fare_inbound", &ZoneAccessibility::avg_night_pnr_fare_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_pnr_ivtt_inbound", &ZoneAccessibility::avg_night_pnr_ivtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_pnr_transfers_inbound", &ZoneAccessibility::avg_night_pnr_transfers_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_pnr_wait_inbound", &ZoneAccessibility::avg_night_pnr_wait_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_pnr_walk_ovtt_inbound", &ZoneAccessibility::avg_night_pnr_walk_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_pnrail_auto_ovtt_inbound", &ZoneAccessibility::avg_night_pnrail_auto_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_pnrail_fare_inbound", &ZoneAccessibility::avg_night_pnrail_fare_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_pnrail_ivtt_inbound", &ZoneAccessibility::avg_night_pnrail_ivtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_pnrail_transfers_inbound", &ZoneAccessibility::avg_night_pnrail_transfers_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_pnrail_wait_inbound", &ZoneAccessibility::avg_night_pnrail_wait_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_pnrail_walk_ovtt_inbound", &ZoneAccessibility::avg_night_pnrail_walk_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_rail_auto_ovtt_inbound", &ZoneAccessibility::avg_night_rail_auto_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_rail_fare_inbound", &ZoneAccessibility::avg_night_rail_fare_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_rail_ivtt_inbound", &ZoneAccessibility::avg_night_rail_ivtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_rail_transfers_inbound", &ZoneAccessibility::avg_night_rail_transfers_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_rail_wait_inbound", &ZoneAccessibility::avg_night_rail_wait_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_rail_walk_ovtt_inbound", &ZoneAccessibility::avg_night_rail_walk_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_transit_auto_ovtt_inbound", &ZoneAccessibility::avg_night_transit_auto_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_transit_fare_inbound", &ZoneAccessibility::avg_night_transit_fare_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_transit_ivtt_inbound", &ZoneAccessibility::avg_night_transit_ivtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_transit_transfers_inbound", &ZoneAccessibility::avg_night_transit_transfers_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_transit_wait_inbound", &ZoneAccessibility::avg_night_transit_wait_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_night_transit_walk_ovtt_inbound", &ZoneAccessibility::avg_night_transit_walk_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    // The inbound offpeak block has 24 columns.
    t.column("avg_offpeak_pnr_auto_ovtt_inbound", &ZoneAccessibility::avg_offpeak_pnr_auto_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_pnr_fare_inbound", &ZoneAccessibility::avg_offpeak_pnr_fare_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_pnr_ivtt_inbound", &ZoneAccessibility::avg_offpeak_pnr_ivtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_pnr_transfers_inbound", &ZoneAccessibility::avg_offpeak_pnr_transfers_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_pnr_wait_inbound", &ZoneAccessibility::avg_offpeak_pnr_wait_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_pnr_walk_ovtt_inbound", &ZoneAccessibility::avg_offpeak_pnr_walk_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_pnrail_auto_ovtt_inbound", &ZoneAccessibility::avg_offpeak_pnrail_auto_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_pnrail_fare_inbound", &ZoneAccessibility::avg_offpeak_pnrail_fare_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_pnrail_ivtt_inbound", &ZoneAccessibility::avg_offpeak_pnrail_ivtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_pnrail_transfers_inbound", &ZoneAccessibility::avg_offpeak_pnrail_transfers_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_pnrail_wait_inbound", &ZoneAccessibility::avg_offpeak_pnrail_wait_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_pnrail_walk_ovtt_inbound", &ZoneAccessibility::avg_offpeak_pnrail_walk_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_rail_auto_ovtt_inbound", &ZoneAccessibility::avg_offpeak_rail_auto_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_rail_fare_inbound", &ZoneAccessibility::avg_offpeak_rail_fare_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_rail_ivtt_inbound", &ZoneAccessibility::avg_offpeak_rail_ivtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_rail_transfers_inbound", &ZoneAccessibility::avg_offpeak_rail_transfers_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_rail_wait_inbound", &ZoneAccessibility::avg_offpeak_rail_wait_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_rail_walk_ovtt_inbound", &ZoneAccessibility::avg_offpeak_rail_walk_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_transit_auto_ovtt_inbound",
             &ZoneAccessibility::avg_offpeak_transit_auto_ovtt_inbound, "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_transit_fare_inbound", &ZoneAccessibility::avg_offpeak_transit_fare_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_transit_ivtt_inbound", &ZoneAccessibility::avg_offpeak_transit_ivtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_transit_transfers_inbound",
             &ZoneAccessibility::avg_offpeak_transit_transfers_inbound, "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_transit_wait_inbound", &ZoneAccessibility::avg_offpeak_transit_wait_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_offpeak_transit_walk_ovtt_inbound",
             &ZoneAccessibility::avg_offpeak_transit_walk_ovtt_inbound, "REAL NULL DEFAULT 0");
    // The inbound pmpeak block has 24 columns. It completes the 96 inbound period columns.
    t.column("avg_pmpeak_pnr_auto_ovtt_inbound", &ZoneAccessibility::avg_pmpeak_pnr_auto_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_pnr_fare_inbound", &ZoneAccessibility::avg_pmpeak_pnr_fare_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_pnr_ivtt_inbound", &ZoneAccessibility::avg_pmpeak_pnr_ivtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_pnr_transfers_inbound", &ZoneAccessibility::avg_pmpeak_pnr_transfers_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_pnr_wait_inbound", &ZoneAccessibility::avg_pmpeak_pnr_wait_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_pnr_walk_ovtt_inbound", &ZoneAccessibility::avg_pmpeak_pnr_walk_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_pnrail_auto_ovtt_inbound", &ZoneAccessibility::avg_pmpeak_pnrail_auto_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_pnrail_fare_inbound", &ZoneAccessibility::avg_pmpeak_pnrail_fare_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_pnrail_ivtt_inbound", &ZoneAccessibility::avg_pmpeak_pnrail_ivtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_pnrail_transfers_inbound", &ZoneAccessibility::avg_pmpeak_pnrail_transfers_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_pnrail_wait_inbound", &ZoneAccessibility::avg_pmpeak_pnrail_wait_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_pnrail_walk_ovtt_inbound", &ZoneAccessibility::avg_pmpeak_pnrail_walk_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_rail_auto_ovtt_inbound", &ZoneAccessibility::avg_pmpeak_rail_auto_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_rail_fare_inbound", &ZoneAccessibility::avg_pmpeak_rail_fare_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_rail_ivtt_inbound", &ZoneAccessibility::avg_pmpeak_rail_ivtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_rail_transfers_inbound", &ZoneAccessibility::avg_pmpeak_rail_transfers_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_rail_wait_inbound", &ZoneAccessibility::avg_pmpeak_rail_wait_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_rail_walk_ovtt_inbound", &ZoneAccessibility::avg_pmpeak_rail_walk_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_transit_auto_ovtt_inbound", &ZoneAccessibility::avg_pmpeak_transit_auto_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_transit_fare_inbound", &ZoneAccessibility::avg_pmpeak_transit_fare_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_transit_ivtt_inbound", &ZoneAccessibility::avg_pmpeak_transit_ivtt_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_transit_transfers_inbound", &ZoneAccessibility::avg_pmpeak_transit_transfers_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_transit_wait_inbound", &ZoneAccessibility::avg_pmpeak_transit_wait_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_pmpeak_transit_walk_ovtt_inbound", &ZoneAccessibility::avg_pmpeak_transit_walk_ovtt_inbound,
             "REAL NULL DEFAULT 0");
    // These are the inbound auto travel-time columns, one per period, in the same period order as
    // the outbound set.
    t.column("avg_ttime_auto_ampeak_inbound", &ZoneAccessibility::avg_ttime_auto_ampeak_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ttime_auto_night_inbound", &ZoneAccessibility::avg_ttime_auto_night_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ttime_auto_offpeak_inbound", &ZoneAccessibility::avg_ttime_auto_offpeak_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ttime_auto_pmpeak_inbound", &ZoneAccessibility::avg_ttime_auto_pmpeak_inbound,
             "REAL NULL DEFAULT 0");
    // The last four inbound columns bring the inbound half to 109, matching the outbound count.
    t.column("avg_ttime_var_auto_ampeak_inbound", &ZoneAccessibility::avg_ttime_var_auto_ampeak_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ttime_var_auto_night_inbound", &ZoneAccessibility::avg_ttime_var_auto_night_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ttime_var_auto_offpeak_inbound", &ZoneAccessibility::avg_ttime_var_auto_offpeak_inbound,
             "REAL NULL DEFAULT 0");
    t.column("avg_ttime_var_auto_pmpeak_inbound", &ZoneAccessibility::avg_ttime_var_auto_pmpeak_inbound,
             "REAL NULL DEFAULT 0");
    // roadway_length is the only column here that is neither an average nor an accessibility
    // value, and it has no _inbound twin.
    t.column("roadway_length", &ZoneAccessibility::roadway_length, "REAL NULL DEFAULT 0");
    // These mirror the six employment accessibility columns near the top with a transit_ prefix
    // and the same suffix order. Unlike the government column at the top, the transit_ government
    // column accepts NULL.
    t.column("transit_accessibility_employment_government",
             &ZoneAccessibility::transit_accessibility_employment_government, "REAL NULL DEFAULT 0");
    t.column("transit_accessibility_employment_industrial",
             &ZoneAccessibility::transit_accessibility_employment_industrial, "REAL NULL DEFAULT 0");
    t.column("transit_accessibility_employment_manufacturing",
             &ZoneAccessibility::transit_accessibility_employment_manufacturing, "REAL NULL DEFAULT 0");
    t.column("transit_accessibility_employment_other",
             &ZoneAccessibility::transit_accessibility_employment_other, "REAL NULL DEFAULT 0");
    t.column("transit_accessibility_employment_retail",
             &ZoneAccessibility::transit_accessibility_employment_retail, "REAL NULL DEFAULT 0");
    t.column("transit_accessibility_employment_services",
             &ZoneAccessibility::transit_accessibility_employment_services, "REAL NULL DEFAULT 0");
}

// Each row belongs to one zone, mode and interval between start and end. The key is a surrogate
// AUTOINCREMENT id, and this mapping declares no uniqueness over zone, mode, start and end.
// Writing the same interval twice therefore stores two rows, and readers must aggregate or pick
// between them.
VELMORA_ORM_MAP(ZoneWaitTimes, "ZoneWaitTimes")
{
    t.column("id", &ZoneWaitTimes::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    // start and end are stored as INTEGER. The columns are not registered next to each other,
    // since end comes after requests. Match columns by name, not by their position in this list.
    t.column("start", &ZoneWaitTimes::start, "INTEGER NOT NULL DEFAULT 0");
    // The average wait accepts NULL, while the trips and requests counts below are NOT NULL. A
    // reader combining them must handle a NULL average even when the counts are present.
    t.column("avg_wait_minutes", &ZoneWaitTimes::avg_wait_minutes, "REAL NULL DEFAULT 0");
    t.column("trips", &ZoneWaitTimes::trips, "INTEGER NOT NULL DEFAULT 0");
    t.column("requests", &ZoneWaitTimes::requests, "INTEGER NOT NULL DEFAULT 0");
    t.column("end", &ZoneWaitTimes::end, "INTEGER NOT NULL DEFAULT 0");
    t.column("mode", &ZoneWaitTimes::mode, "INTEGER NOT NULL DEFAULT 0");
    t.column("zone", &ZoneWaitTimes::zone, "INTEGER NOT NULL DEFAULT 0");
}

// Each row holds per-zone, per-interval figures split into an o_ pair and a d_ pair. Each pair has
// a nullable REAL proportion and a NOT NULL integer attempt count. Like the other interval tables,
// it uses a surrogate AUTOINCREMENT id with no uniqueness over zone and interval.
VELMORA_ORM_MAP(Zone_FMLM_Success, "Zone_FMLM_Success")
{
    t.column("id", &Zone_FMLM_Success::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("start", &Zone_FMLM_Success::start, "INTEGER NOT NULL DEFAULT 0");
    t.column("end", &Zone_FMLM_Success::end, "INTEGER NOT NULL DEFAULT 0");
    t.column("zone", &Zone_FMLM_Success::zone, "INTEGER NOT NULL DEFAULT 0");
    // The two proportions are separate columns with no constraint tying them to the attempt
    // counts. Any range such as zero to one is up to the writer.
    t.column("o_success_prop", &Zone_FMLM_Success::o_success_prop, "REAL NULL DEFAULT 0");
    t.column("d_success_prop", &Zone_FMLM_Success::d_success_prop, "REAL NULL DEFAULT 0");
    t.column("o_attempts", &Zone_FMLM_Success::o_attempts, "INTEGER NOT NULL DEFAULT 0");
    t.column("d_attempts", &Zone_FMLM_Success::d_attempts, "INTEGER NOT NULL DEFAULT 0");
}

// Unlike the single-zone tables, each row is keyed in practice by an origin and destination zone
// pair, plus mode and interval. The only declared key is the surrogate id.
VELMORA_ORM_MAP(Zone_TNC_DRS_Detour_Times, "Zone_TNC_DRS_Detour_Times")
{
    t.column("id", &Zone_TNC_DRS_Detour_Times::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("start", &Zone_TNC_DRS_Detour_Times::start, "INTEGER NOT NULL DEFAULT 0");
    // The average detour is the only REAL column in this table and the only one that accepts NULL.
    t.column("avg_detour_minutes", &Zone_TNC_DRS_Detour_Times::avg_detour_minutes, "REAL NULL DEFAULT 0");
    t.column("end", &Zone_TNC_DRS_Detour_Times::end, "INTEGER NOT NULL DEFAULT 0");
    t.column("mode", &Zone_TNC_DRS_Detour_Times::mode, "INTEGER NOT NULL DEFAULT 0");
    t.column("o_zone", &Zone_TNC_DRS_Detour_Times::o_zone, "INTEGER NOT NULL DEFAULT 0");
    t.column("d_zone", &Zone_TNC_DRS_Detour_Times::d_zone, "INTEGER NOT NULL DEFAULT 0");
}

// ID is a caller-supplied primary key without AUTOINCREMENT, so every inserted row needs a
// distinct ID. The column names here are capitalised (ID, Latitude, Longitude), unlike most other
// tables, and the strings must keep that spelling. The three plug counts, location and zone are
// NOT NULL integers.
VELMORA_ORM_MAP(Generated_EVCS, "Generated_EVCS")
{
    t.column("ID", &Generated_EVCS::ID, "INTEGER NOT NULL PRIMARY KEY");
    // Latitude and Longitude are nullable REAL columns. A row written without them gets 0 for
    // both, which a reader cannot tell apart from a real coordinate of 0.
    t.column("Latitude", &Generated_EVCS::Latitude, "REAL NULL DEFAULT 0");
    t.column("Longitude", &Generated_EVCS::Longitude, "REAL NULL DEFAULT 0");
    t.column("num_plugs_L1", &Generated_EVCS::num_plugs_L1, "INTEGER NOT NULL DEFAULT 0");
    t.column("num_plugs_L2", &Generated_EVCS::num_plugs_L2, "INTEGER NOT NULL DEFAULT 0");
    t.column("num_plugs_DCFC", &Generated_EVCS::num_plugs_DCFC, "INTEGER NOT NULL DEFAULT 0");
    t.column("location", &Generated_EVCS::location, "INTEGER NOT NULL DEFAULT 0");
    t.column("zone", &Generated_EVCS::zone, "INTEGER NOT NULL DEFAULT 0");
    // The index is named by the column string rather than by a member pointer, so it must match
    // the ID spelling given above. Renaming that column without changing this string leaves the
    // index pointing at a name the table no longer has.
    t.index("ID");
}

// There are 25 columns of per-operator and per-vehicle counts, money values and locations over an
// interval from start to end. The key is a surrogate AUTOINCREMENT id, and there is no uniqueness
// over tnc_id, vehicle_id or the interval.
VELMORA_ORM_MAP(TNC_Statistics, "TNC_Statistics")
{
    t.column("id", &TNC_Statistics::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    // tnc_operator is the only TEXT column in all thirteen tables; every other column is INTEGER
    // or REAL.
    t.column("tnc_operator", &TNC_Statistics::tnc_operator, "TEXT NOT NULL DEFAULT ''");
    t.column("tnc_id", &TNC_Statistics::tnc_id, "INTEGER NOT NULL DEFAULT 0");
    t.column("vehicle_id", &TNC_Statistics::vehicle_id, "INTEGER NOT NULL DEFAULT 0");
    // human_driver and driver_reloc_type are stored as INTEGER columns whatever the member types
    // are.
    t.column("human_driver", &TNC_Statistics::human_driver, "INTEGER NOT NULL DEFAULT 0");
    t.column("driver_reloc_type", &TNC_Statistics::driver_reloc_type, "INTEGER NOT NULL DEFAULT 0");
    t.column("start", &TNC_Statistics::start, "INTEGER NOT NULL DEFAULT 0");
    t.column("end", &TNC_Statistics::end, "INTEGER NOT NULL DEFAULT 0");
    // The trip counters from tot_pickups through parking_trips are all NOT NULL integers, so each
    // row carries a value for each of them.
    t.column("tot_pickups", &TNC_Statistics::tot_pickups, "INTEGER NOT NULL DEFAULT 0");
    t.column("tot_dropoffs", &TNC_Statistics::tot_dropoffs, "INTEGER NOT NULL DEFAULT 0");
    t.column("num_same_OD_trips", &TNC_Statistics::num_same_OD_trips, "INTEGER NOT NULL DEFAULT 0");
    t.column("enroute_switches", &TNC_Statistics::enroute_switches, "INTEGER NOT NULL DEFAULT 0");
    t.column("charging_trips", &TNC_Statistics::charging_trips, "INTEGER NOT NULL DEFAULT 0");
    t.column("maintenance_trips", &TNC_Statistics::maintenance_trips, "INTEGER NOT NULL DEFAULT 0");
    t.column("cleaning_trips", &TNC_Statistics::cleaning_trips, "INTEGER NOT NULL DEFAULT 0");
    t.column("parking_trips", &TNC_Statistics::parking_trips, "INTEGER NOT NULL DEFAULT 0");
    // revenue, target_income and driver_rating are the only REAL columns here, and the only ones
    // that accept NULL.
    t.column("revenue", &TNC_Statistics::revenue, "REAL NULL DEFAULT 0");
    t.column("target_income", &TNC_Statistics::target_income, "REAL NULL DEFAULT 0");
    // initial_loc and final_loc are stored as plain integers. No foreign key to another table is
    // declared.
    t.column("initial_loc", &TNC_Statistics::initial_loc, "INTEGER NOT NULL DEFAULT 0");
    t.column("final_loc", &TNC_Statistics::final_loc, "INTEGER NOT NULL DEFAULT 0");
    t.column("trip_requests", &TNC_Statistics::trip_requests, "INTEGER NOT NULL DEFAULT 0");
    t.column("trip_rejections", &TNC_Statistics::trip_rejections, "INTEGER NOT NULL DEFAULT 0");
    t.column("driver_rating", &TNC_Statistics::driver_rating, "REAL NULL DEFAULT 0");
    t.column("service_type", &TNC_Statistics::service_type, "INTEGER NOT NULL DEFAULT 0");
    t.column("num_seats", &TNC_Statistics::num_seats, "INTEGER NOT NULL DEFAULT 0");
}

// Each row is a snapshot at a single time rather than a start and end interval. It holds idle
// vehicles, available plugs and paired out_ and in_ trip counts for repositioning and charging.
// slack is stored as an integer.
VELMORA_ORM_MAP(Zone_TNC_Repositioning_Statistics, "Zone_TNC_Repositioning_Statistics")
{
    t.column("id", &Zone_TNC_Repositioning_Statistics::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("time", &Zone_TNC_Repositioning_Statistics::time, "INTEGER NOT NULL DEFAULT 0");
    t.column("zone", &Zone_TNC_Repositioning_Statistics::zone, "INTEGER NOT NULL DEFAULT 0");
    t.column("idle_veh", &Zone_TNC_Repositioning_Statistics::idle_veh, "INTEGER NOT NULL DEFAULT 0");
    // avg_soc_idle is the only REAL column in this table and the only one that accepts NULL. Every
    // count is NOT NULL.
    t.column("avg_soc_idle", &Zone_TNC_Repositioning_Statistics::avg_soc_idle, "REAL NULL DEFAULT 0");
    t.column("avail_plugs", &Zone_TNC_Repositioning_Statistics::avail_plugs, "INTEGER NOT NULL DEFAULT 0");
    t.column("out_repositioning_trips", &Zone_TNC_Repositioning_Statistics::out_repositioning_trips,
             "INTEGER NOT NULL DEFAULT 0");
    t.column("in_repositioning_trips", &Zone_TNC_Repositioning_Statistics::in_repositioning_trips,
             "INTEGER NOT NULL DEFAULT 0");
    t.column("out_charging_trips", &Zone_TNC_Repositioning_Statistics::out_charging_trips,
             "INTEGER NOT NULL DEFAULT 0");
    t.column("in_charging_trips", &Zone_TNC_Repositioning_Statistics::in_charging_trips,
             "INTEGER NOT NULL DEFAULT 0");
    t.column("slack", &Zone_TNC_Repositioning_Statistics::slack, "INTEGER NOT NULL DEFAULT 0");
}

// The primary key is registered last here, while every other table with an AUTOINCREMENT id
// registers it first. A reader that relies on column position rather than name would see a
// different layout for this table.
VELMORA_ORM_MAP(Zone_TNC_EV, "Zone_TNC_EV")
{
    t.column("time", &Zone_TNC_EV::time, "INTEGER NOT NULL DEFAULT 0");
    // tnc_id and vehicle_id have the same names as in TNC_Statistics, but no foreign key links the
    // two tables. Matching rows is up to the reader.
    t.column("tnc_id", &Zone_TNC_EV::tnc_id, "INTEGER NOT NULL DEFAULT 0");
    t.column("vehicle_id", &Zone_TNC_EV::vehicle_id, "INTEGER NOT NULL DEFAULT 0");
    // SoC is the only nullable REAL column here. charging_trips and zone are NOT NULL integers.
    t.column("SoC", &Zone_TNC_EV::SoC, "REAL NULL DEFAULT 0");
    t.column("charging_trips", &Zone_TNC_EV::charging_trips, "INTEGER NOT NULL DEFAULT 0");
    t.column("zone", &Zone_TNC_EV::zone, "INTEGER NOT NULL DEFAULT 0");
    t.column("id", &Zone_TNC_EV::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
}

// Each row holds per-zone, per-interval walk times. Like the wait times table, it pairs a nullable
// REAL average with a NOT NULL trips count, has no mode column and has no uniqueness over zone and
// interval.
VELMORA_ORM_MAP(Zone_Walk_Times, "Zone_Walk_Times")
{
    t.column("id", &Zone_Walk_Times::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("start", &Zone_Walk_Times::start, "INTEGER NOT NULL DEFAULT 0");
    t.column("walk_time_minutes", &Zone_Walk_Times::walk_time_minutes, "REAL NULL DEFAULT 0");
    t.column("trips", &Zone_Walk_Times::trips, "INTEGER NOT NULL DEFAULT 0");
    t.column("end", &Zone_Walk_Times::end, "INTEGER NOT NULL DEFAULT 0");
    t.column("zone", &Zone_Walk_Times::zone, "INTEGER NOT NULL DEFAULT 0");
}

// Each row pairs a person and household with an origin zone and two nullable REAL values. With
// only a surrogate id, the same person can appear in several rows.
VELMORA_ORM_MAP(Traveler_Logsum, "Traveler_Logsum")
{
    t.column("id", &Traveler_Logsum::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("person", &Traveler_Logsum::person, "INTEGER NOT NULL DEFAULT 0");
    t.column("household", &Traveler_Logsum::household, "INTEGER NOT NULL DEFAULT 0");
    t.column("origin_zone", &Traveler_Logsum::origin_zone, "INTEGER NOT NULL DEFAULT 0");
    t.column("mc_logsum", &Traveler_Logsum::mc_logsum, "REAL NULL DEFAULT 0");
    t.column("dc_logsum", &Traveler_Logsum::dc_logsum, "REAL NULL DEFAULT 0");
}

// Rows are indexed in practice by zone and hour instead of start and end. surge_factor and revenue
// are nullable REAL columns, and nothing limits the hour column's range.
VELMORA_ORM_MAP(Zone_TNC_Revenue, "Zone_TNC_Revenue")
{
    t.column("id", &Zone_TNC_Revenue::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("zone", &Zone_TNC_Revenue::zone, "INTEGER NOT NULL DEFAULT 0");
    t.column("hour", &Zone_TNC_Revenue::hour, "INTEGER NOT NULL DEFAULT 0");
    t.column("surge_factor", &Zone_TNC_Revenue::surge_factor, "REAL NULL DEFAULT 0");
    t.column("revenue", &Zone_TNC_Revenue::revenue, "REAL NULL DEFAULT 0");
}

// Like the revenue table, rows are keyed in practice by zone and hour. escooter_availability is a
// NOT NULL integer, and the access-walk average is a nullable REAL.
VELMORA_ORM_MAP(Zone_MM_Supply, "Zone_MM_Supply")
{
    t.column("id", &Zone_MM_Supply::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("zone", &Zone_MM_Supply::zone, "INTEGER NOT NULL DEFAULT 0");
    t.column("hour", &Zone_MM_Supply::hour, "INTEGER NOT NULL DEFAULT 0");
    t.column("escooter_availability", &Zone_MM_Supply::escooter_availability, "INTEGER NOT NULL DEFAULT 0");
    t.column("avg_walk_access_minutes", &Zone_MM_Supply::avg_walk_access_minutes, "REAL NULL DEFAULT 0");
}

// The constructor above fills every column here except id. A row built with it supplies all four
// data columns, and the database numbers id.
VELMORA_ORM_MAP(Parking_Occupancy, "Parking_Occupancy")
{
    t.column("id", &Parking_Occupancy::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("parking_id", &Parking_Occupancy::parking_id, "INTEGER NOT NULL DEFAULT 0");
    t.column("start", &Parking_Occupancy::start, "INTEGER NOT NULL DEFAULT 0");
    t.column("end", &Parking_Occupancy::end, "INTEGER NOT NULL DEFAULT 0");
    // The float occupancy member is stored in a REAL column that accepts NULL. Values written from
    // the constructor are never NULL, since a float always holds a number.
    t.column("occupancy", &Parking_Occupancy::occupancy, "REAL NULL DEFAULT 0");
}
namespace
{
// The Result schema, tables in creation order; the index of Generated_EVCS follows its table.
const orm::record_schema result_schema("Result", 2,
                                       {
                                           &orm::mapping_of<ZoneAccessibility>,
                                           &orm::mapping_of<ZoneWaitTimes>,
                                           &orm::mapping_of<Zone_FMLM_Success>,
                                           &orm::mapping_of<Zone_TNC_DRS_Detour_Times>,
                                           &orm::mapping_of<Generated_EVCS>,
                                           &orm::mapping_of<TNC_Statistics>,
                                           &orm::mapping_of<Zone_TNC_Repositioning_Statistics>,
                                           &orm::mapping_of<Zone_TNC_EV>,
                                           &orm::mapping_of<Zone_Walk_Times>,
                                           &orm::mapping_of<Traveler_Logsum>,
                                           &orm::mapping_of<Zone_TNC_Revenue>,
                                           &orm::mapping_of<Zone_MM_Supply>,
                                           &orm::mapping_of<Parking_Occupancy>,
                                       });
} // namespace
} // namespace velmora::io
