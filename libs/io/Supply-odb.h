#pragma once
// Record classes of the Supply schema: one class per table, one member per column in column order.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/orm/nullable.h"
#include "io/orm/record.h"

namespace velmora::io
{
class Area_Type
{
public:
    int area_type = 0;
    std::string name;
    std::string notes;
};
VELMORA_ORM_RECORD(Area_Type);

class Zone
{
public:
    int zone = 0;
    double x = 0;
    double y = 0;
    double z = 0;
    int area_type = 0;
    float percent_white = 0;
    float percent_black = 0;
    float hh_inc_avg = 0;
    float area = 0;
    float entertainment_area = 0;
    float industrial_area = 0;
    float institutional_area = 0;
    float mixed_use_area = 0;
    float office_area = 0;
    float other_area = 0;
    float residential_area = 0;
    float retail_area = 0;
    float school_area = 0;
    int pop_households = 0;
    int pop_persons = 0;
    int pop_group_quarters = 0;
    int employment_total = 0;
    int employment_retail = 0;
    int employment_government = 0;
    int employment_manufacturing = 0;
    int employment_services = 0;
    int employment_industrial = 0;
    int employment_other = 0;
    int electric_grid_transmission = 0;
    int electricity_provider = 0;
};
VELMORA_ORM_RECORD(Zone);

class Node
{
public:
    int node = 0;
    double x = 0;
    double y = 0;
    double z = 0;
    // A node made by the program, not loaded, lies in no zone.
    int zone = -1;
};
VELMORA_ORM_RECORD(Node);

class Use_Code
{
public:
    std::string use_code;
    int rank = 0;
    int routable = 0;
    std::string subset_of;
    std::string superset_of;
    std::string alternative_labels;
    std::string notes;
};
VELMORA_ORM_RECORD(Use_Code);

class Counties
{
public:
    int county = 0;
    double x = 0;
    double y = 0;
    std::string name;
    std::string statefp;
    std::string state;
};
VELMORA_ORM_RECORD(Counties);

// A point of a shape: three coordinates, mapped as three REAL columns wherever a table embeds it.
class shape_geometry
{
public:
    double x = 0;
    double y = 0;
    double z = 0;
};
VELMORA_ORM_COMPOSITE(shape_geometry);

// Road links, their scheduled changes, restricted lanes, turn connections, tolls, incidents and pockets. Directed
// links are named by plain link and direction columns, never by object pointers.
class Link
{
public:
    int link = 0;
    int node_a = -1;
    int node_b = -1;
    double length = 0;
    double setback_a = 0;
    double setback_b = 0;
    int bearing_a = 0;
    int bearing_b = 0;
    std::string type;
    int area_type = -1;
    std::string use;
    double grade = 0;
    int lanes_ab = 0;
    double fspd_ab = 0;
    int cap_ab = 0;
    int lanes_ba = 0;
    double fspd_ba = 0;
    int cap_ba = 0;
    int toll_counterpart = 0;
};
VELMORA_ORM_RECORD(Link);

class Link_Overrides
{
public:
    int link_change_id = 0;
    int link = 0;
    std::string field;
    int data_value = 0;
    int from_time = 0;
};
VELMORA_ORM_RECORD(Link_Overrides);

class Restricted_Lanes
{
public:
    int link = 0;
    int direction = 0;
    std::string use;
    int lanes = 0;
    double speed = 0;
    double capacity = 0;
};
VELMORA_ORM_RECORD(Restricted_Lanes);

// Lane-use rules of a directed link; mapped for completeness, nothing reads them.
class Lane_Use
{
public:
    std::uint64_t lane_use = 0;
    int link = 0;
    int dir = 0;
    int lanes = 0;
    int use = 0;
    int type = 0;
    int min_type = 0;
    int max_type = 0;
    int min_trav = 0;
    int max_trav = 0;
    double start = 0;
    double end = 0;
    double offset = 0;
    double length = 0;
    int toll = 0;
    double rate = 0;
    double min_delay = 0;
    double max_delay = 0;
};
VELMORA_ORM_RECORD(Lane_Use);

class Pocket
{
public:
    std::uint64_t pocket = 0;
    unsigned link = 0;
    unsigned dir = 0;
    std::string type;
    int lanes = 0;
    double length = 0;
    double offset = 0;
};
VELMORA_ORM_RECORD(Pocket);

// Table "Connection".
class Connect
{
public:
    std::uint64_t conn = 0;
    unsigned link = 0;
    unsigned dir = 0;
    unsigned to_link = 0;
    int to_dir = 0;
    std::string lanes;
    std::string to_lanes;
    std::string type;
    int penalty = 0;
    double speed = 0;
    int capacity = 0;
    int in_high = 0;
    int out_high = 0;
};
VELMORA_ORM_RECORD(Connect);

class Toll_Pricing
{
public:
    unsigned link = 0;
    unsigned dir = 0;
    int start_time = 0;
    int end_time = 0;
    double price = 0;
    orm::nullable<double> md_price = 0.0;
    orm::nullable<double> hd_price = 0.0;
};
VELMORA_ORM_RECORD(Toll_Pricing);

class Traffic_Incident
{
public:
    unsigned link = 0;
    unsigned dir = 0;
    int start_time = 0;
    int end_time = 0;
    double capacity_scale = 0;
};
VELMORA_ORM_RECORD(Traffic_Incident);

// ---- Transit: agencies, fare zones, routes and fares. References between them are plain ids, except the
// fare rules, whose columns are object pointers backed by foreign keys. ----

class Transit_Agencies
{
public:
    int agency_id = 0;
};
VELMORA_ORM_RECORD(Transit_Agencies);

class Transit_Zones
{
public:
    std::int64_t transit_zone_id = 0;
    int agency_id = -1;
};
VELMORA_ORM_RECORD(Transit_Zones);

class Transit_Routes
{
public:
    std::int64_t route_id = 0;
    int agency_id = -1;
    int type = 0;
    int seated_capacity = 0;
    int total_capacity = 0;
    int design_capacity = 0;
};
VELMORA_ORM_RECORD(Transit_Routes);

class Transit_Fare_Attributes
{
public:
    std::int64_t fare_id = 0;
    int agency_id = -1;
    double price = 0;
    std::string currency;
    int payment_method = 0;
    int transfer = 0;
    double transfer_duration = 0;
};
VELMORA_ORM_RECORD(Transit_Fare_Attributes);

class Transit_Fare_Rules
{
public:
    std::shared_ptr<Transit_Fare_Attributes> fare_id;
    std::shared_ptr<Transit_Routes> route_id;
    std::shared_ptr<Transit_Zones> origin;
    std::shared_ptr<Transit_Zones> destination;
    std::shared_ptr<Transit_Zones> contains;
};
VELMORA_ORM_RECORD(Transit_Fare_Rules);

// ---- Transit stops, transit links and the walk and bike links of the multimodal network. ----

class Transit_Stops
{
public:
    std::int64_t stop_id = 0;
    int agency_id = -1;
    int zone = -1;
    // As wide as the Transit_Zones key it names.
    std::int64_t transit_zone_id = -1;
    double x = 0;
    double y = 0;
    double z = 0;
    int has_parking = 0;
};
VELMORA_ORM_RECORD(Transit_Stops);

class Transit_Links
{
public:
    int transit_link = 0;
    std::int64_t from_node = 0;
    std::int64_t to_node = 0;
    std::int64_t pattern_id = 0;
    double length = 0;
    int type = 0;
};
VELMORA_ORM_RECORD(Transit_Links);

class Transit_Walk
{
public:
    int walk_link = 0;
    std::int64_t from_node = 0;
    std::int64_t to_node = 0;
    int bearing_a = 0;
    int bearing_b = 0;
    double length = 0;
};
VELMORA_ORM_RECORD(Transit_Walk);

class Transit_Bike
{
public:
    int bike_link = 0;
    std::int64_t from_node = 0;
    std::int64_t to_node = 0;
    int bearing_a = 0;
    int bearing_b = 0;
    double length = 0;
};
VELMORA_ORM_RECORD(Transit_Bike);

// ---- Transit patterns, trips and schedules. ----

class Transit_Patterns
{
public:
    std::int64_t pattern_id = 0;
    std::int64_t route_id = 0;
    int seated_capacity = 0;
    int total_capacity = 0;
    int design_capacity = 0;
};
VELMORA_ORM_RECORD(Transit_Patterns);

class Transit_Pattern_Links
{
public:
    std::int64_t pattern_id = 0;
    int index = 0;
    unsigned transit_link = 0;
};
VELMORA_ORM_RECORD(Transit_Pattern_Links);

class Transit_Pattern_Mapping
{
public:
    std::shared_ptr<Transit_Patterns> pattern_id;
    int index = 0;
    int link = 0;
    int dir = 0;
    std::shared_ptr<Transit_Stops> stop_id;
    double offset = 0;
};
VELMORA_ORM_RECORD(Transit_Pattern_Mapping);

class Transit_Priors
{
public:
    std::shared_ptr<Transit_Patterns> pattern_id;
    double arrival_hour = 0;
    int link_id = 0;
    int seq_num = 0;
    int cnt = 0;
    double alpha = 0;
    double beta = 0;
};
VELMORA_ORM_RECORD(Transit_Priors);

class Transit_Trips
{
public:
    std::int64_t trip_id = 0;
    int dir = 0;
    std::int64_t pattern_id = 0;
    int seated_capacity = 0;
    int total_capacity = 0;
    int design_capacity = 0;
};
VELMORA_ORM_RECORD(Transit_Trips);

class Transit_Trips_Schedule
{
public:
    std::int64_t trip_id = 0;
    int index = 0;
    double arrival = 0;
    double departure = 0;
};
VELMORA_ORM_RECORD(Transit_Trips_Schedule);

class Transit_Trip_Mods
{
public:
    int id = 0;
    std::shared_ptr<Transit_Trips> trip_id;
    int begin = 0;
    int end = 0;
};
VELMORA_ORM_RECORD(Transit_Trip_Mods);

// ---- Micromobility agencies and docks. ----

class Micromobility_Agencies
{
public:
    int agency_id = 0;
};
VELMORA_ORM_RECORD(Micromobility_Agencies);

class Micromobility_Docks
{
public:
    int dock_id = 0;
    std::shared_ptr<Micromobility_Agencies> agency_id;
    // Empty for a dock outside every zone.
    std::shared_ptr<Zone> zone;
    double x = 0;
    double y = 0;
    double z = 0;
    int regular_docks = 0;
    int charging_docks = 0;
    int has_parking = 0;
};
VELMORA_ORM_RECORD(Micromobility_Docks);

// ---- Parking facilities with their rules and prices. ----

class Parking
{
public:
    int zone = -1;
    int space = 0;
    int parking = 0;
    int setback = 0;
    unsigned walk_link = 0;
    unsigned link = 0;
    double offset = 0;
    double walk_offset = 0;
    std::string type;
    int num_escooters = 0;
    int close_time = 86400;
};
VELMORA_ORM_RECORD(Parking);

class Parking_Rule
{
public:
    int parking_rule = 0;
    int parking = 0;
    int rule_type = 0;
    int rule_priority = 0;
    float min_cost = 0;
    float min_duration = 0;
    float max_duration = 0;
};
VELMORA_ORM_RECORD(Parking_Rule);

// The key is the facility id, assigned by the database on insert: one price row per facility.
class Parking_Pricing
{
public:
    int parking = 0;
    int parking_rule = 0;
    int entry_start = 0;
    int entry_end = 0;
    float price = 0;
};
VELMORA_ORM_RECORD(Parking_Pricing);

// ---- Land uses and activity locations with the links and parking that serve them. ----

class Land_Use
{
public:
    std::string land_use;
    bool is_home = false;
    bool is_work = false;
    bool is_school = false;
    bool is_discretionary = false;
    std::string notes;
};
VELMORA_ORM_RECORD(Land_Use);

class Location
{
public:
    int location = 0;
    unsigned link = 0;
    double offset = 0;
    double setback = 0;
    int zone = -1;
    int area_type = 0;
    std::string notes;
    std::int64_t popsyn_region = 0;
    int county = -1;
    double x = 0;
    double y = 0;
    double avg_parking_cost = 0;
    double res_charging = 0;
    std::string land_use;
    unsigned walk_link = 0;
    double walk_offset = 0;
    double walk_setback = 0;
    unsigned bike_link = 0;
    double bike_offset = 0;
    double bike_setback = 0;
    int Stop_Flag = 0;
};
VELMORA_ORM_RECORD(Location);

class Location_Parking
{
public:
    double distance = 0;
    int location = 0;
    int parking = 0;
};
VELMORA_ORM_RECORD(Location_Parking);

class Location_Links
{
public:
    double distance = 0;
    int location = 0;
    int link = 0;
};
VELMORA_ORM_RECORD(Location_Links);

// ---- Sensors, road-side units and signs. ----

class Sensor
{
public:
    int unit_id = 0;
    std::string sensorType;
    int link = 0;
    int dir = 0;
    float position = 0;
    std::string collected_info;
    int logging_interval_seconds = 0;
};
VELMORA_ORM_RECORD(Sensor);

class RoadSideUnit
{
public:
    int unit_id = 0;
    unsigned link = 0;
    unsigned dir = 0;
    float position = 0;
    float power = 0;
    std::string collected_info;
    int logging_interval_seconds = 0;
};
VELMORA_ORM_RECORD(RoadSideUnit);

class Sign
{
public:
    std::uint64_t sign_id = 0;
    int link = 0;
    int dir = 0;
    std::string sign;
};
VELMORA_ORM_RECORD(Sign);

// ---- Signals with their timing and phasing plans; each keeps its entries in a container table. ----

// A time-of-day entry of a signal: the timing and phasing plans in force from `start`.
class signal_time
{
public:
    double start = 0;
    double end = 0;
    int timing = 0;
    int phasing = 0;
};
VELMORA_ORM_COMPOSITE(signal_time);

class Signal
{
public:
    std::vector<signal_time> nested_records;
    int signal = 0;
    int group = 0;
    int times = 0;
    int nodes = 0;
    std::string type;
    int offset = 0;
};
VELMORA_ORM_RECORD(Signal);

// A phase of a timing plan; the k-th entry of a plan is its phase k (from 1).
class timing_phase
{
public:
    int phase = 0;
    int barrier = 0;
    int ring = 0;
    int position = 0;
    int minimum = 0;
    int maximum = 0;
    int extend = 0;
    int yellow = 0;
    int red = 0;
};
VELMORA_ORM_COMPOSITE(timing_phase);

class Timing
{
public:
    std::vector<timing_phase> nested_records;
    std::uint64_t timing_id = 0;
    std::shared_ptr<Signal> signal;
    int timing = 0;
    int type = 0;
    int cycle = 0;
    int offset = 0;
    int phases = 0;
};
VELMORA_ORM_RECORD(Timing);

// A movement served by a phase; `protect` is "PROTECTED", "PERMITTED" or "STOP_PERMIT".
class phase_movement
{
public:
    std::string movement;
    int link = 0;
    int dir = 0;
    int to_link = 0;
    std::string protect;
};
VELMORA_ORM_COMPOSITE(phase_movement);

class Phasing
{
public:
    std::vector<phase_movement> nested_records;
    std::uint64_t phasing_id = 0;
    std::shared_ptr<Signal> signal;
    int phasing = 0;
    int phase = 0;
    int movements = 0;
};
VELMORA_ORM_RECORD(Phasing);

// ---- Electricity grid and providers. ----

class Electricity_Grid_Transmission
{
public:
    int Transmission_Bus_ID = 0;
    std::string name;
};
VELMORA_ORM_RECORD(Electricity_Grid_Transmission);

class Electricity_Provider
{
public:
    int Provider_ID = 0;
    std::string name;
    float fixed_fee_per_kWh = 0;
};
VELMORA_ORM_RECORD(Electricity_Provider);

class Electricity_Provider_Pricing
{
public:
    int id = 0;
    int Provider_ID = -1;
    std::string type = "default";
    int start_seconds = 0;
    int end_seconds = 0;
    float unit_price = 0;
};
VELMORA_ORM_RECORD(Electricity_Provider_Pricing);

// ---- EV charging stations. The plug table is keyed by the plug count, and the service-bay and price tables
// by a database-assigned station id: the stored format allows one row of each per station. ----

class EV_Charging_Stations
{
public:
    int ID = 0;
    int Station_Type = 0;
    int location = 0;
    int zone = 0;
};
VELMORA_ORM_RECORD(EV_Charging_Stations);

class EV_Charging_Station_Plugs
{
public:
    int plug_count = 0;
    int Station_ID = -1;
    int plug_type = -1;
};
VELMORA_ORM_RECORD(EV_Charging_Station_Plugs);

class EV_Charging_Station_Plug_Types
{
public:
    std::string power_source;
    int plug_type_id = 0;
    float power_level = 0;
};
VELMORA_ORM_RECORD(EV_Charging_Station_Plug_Types);

class EV_Charging_Station_Service_Bays
{
public:
    int Station_ID = -1;
    int service_bay_count = 0;
};
VELMORA_ORM_RECORD(EV_Charging_Station_Service_Bays);

class EV_Charging_Station_Pricing
{
public:
    int Station_ID = -1;
    int time_hour = 0;
    float unit_price = 0;
};
VELMORA_ORM_RECORD(EV_Charging_Station_Pricing);
} // namespace velmora::io
