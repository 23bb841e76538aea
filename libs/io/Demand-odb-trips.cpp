// Mappings of the Demand records of vehicles, activities, plans, trips and service events.
#include "io/Demand-odb.h"

namespace velmora::io
{
// Each t.column call pairs a column name with a Vehicle member and that column's SQL definition
// text. The key, vehicle_id, is declared as an auto-incremented integer primary key.
VELMORA_ORM_MAP(Vehicle, "Vehicle")
{
    t.column("vehicle_id", &Vehicle::vehicle_id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("hhold", &Vehicle::hhold, "INTEGER NOT NULL DEFAULT 0");
    t.column("parking", &Vehicle::parking, "INTEGER NOT NULL DEFAULT 0");
    t.column("L3_wtp", &Vehicle::L3_wtp, "INTEGER NOT NULL DEFAULT 0");
    t.column("L4_wtp", &Vehicle::L4_wtp, "INTEGER NOT NULL DEFAULT 0");
    // Apart from the key, type and fleet are the only Vehicle columns declared NOT NULL with no
    // DEFAULT. A row written without them therefore fails the constraint, while hhold, parking,
    // L3_wtp, L4_wtp and subtype fall back to 0.
    t.column("type", &Vehicle::type, "INTEGER NOT NULL");
    t.column("fleet", &Vehicle::fleet, "INTEGER NOT NULL");
    t.column("subtype", &Vehicle::subtype, "INTEGER NOT NULL DEFAULT 0");
}

// Activity stores mode and type as TEXT with an empty-string default. Trip and Traveler declare
// mode as INTEGER, so a mode read from this table is text, not an integer.
VELMORA_ORM_MAP(Activity, "Activity")
{
    t.column("id", &Activity::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("seq_num", &Activity::seq_num, "INTEGER NOT NULL DEFAULT 0");
    t.column("location_id", &Activity::location_id, "INTEGER NOT NULL DEFAULT 0");
    // start_time and duration are nullable REAL columns that still default to 0. NULL therefore
    // appears only when it is written explicitly, and readers can meet either 0 or NULL.
    t.column("start_time", &Activity::start_time, "REAL NULL DEFAULT 0");
    t.column("duration", &Activity::duration, "REAL NULL DEFAULT 0");
    t.column("mode", &Activity::mode, "TEXT NOT NULL DEFAULT ''");
    t.column("type", &Activity::type, "TEXT NOT NULL DEFAULT ''");
    // person and trip are NOT NULL with no default, so every Activity row must name both.
    // origin_id, seq_num and location_id default to 0 instead.
    t.column("person", &Activity::person, "INTEGER NOT NULL");
    t.column("trip", &Activity::trip, "INTEGER NOT NULL");
    t.column("origin_id", &Activity::origin_id, "INTEGER NOT NULL DEFAULT 0");
}

// Planned_Activity attaches to Activity's mapping through t.base<Activity>() before adding its own
// status and plan_time, both integers defaulting to 0. In demand_schema, Activity is listed
// immediately before Planned_Activity.
VELMORA_ORM_MAP(Planned_Activity, "Planned_Activity")
{
    t.base<Activity>();
    t.column("status", &Planned_Activity::status, "INTEGER NOT NULL DEFAULT 0");
    t.column("plan_time", &Planned_Activity::plan_time, "INTEGER NOT NULL DEFAULT 0");
}

// Plan's key is the auto-incremented plan column. The depart, arrive and duration-like figures
// that follow are nullable REAL columns defaulting to 0.
VELMORA_ORM_MAP(Plan, "Plan")
{
    t.column("plan", &Plan::plan, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("depart", &Plan::depart, "REAL NULL DEFAULT 0");
    t.column("arrive", &Plan::arrive, "REAL NULL DEFAULT 0");
    // activity is declared REAL with a 0 default, like walk, drive and transit beside it, and not
    // as an INTEGER id column.
    t.column("activity", &Plan::activity, "REAL NULL DEFAULT 0");
    t.column("walk", &Plan::walk, "REAL NULL DEFAULT 0");
    t.column("drive", &Plan::drive, "REAL NULL DEFAULT 0");
    t.column("transit", &Plan::transit, "REAL NULL DEFAULT 0");
    t.column("wait", &Plan::wait, "REAL NULL DEFAULT 0");
    t.column("other", &Plan::other, "REAL NULL DEFAULT 0");
    t.column("length", &Plan::length, "REAL NULL DEFAULT 0");
    t.column("cost", &Plan::cost, "REAL NULL DEFAULT 0");
    // impedance is INTEGER NOT NULL, while the neighbouring length and cost are nullable REAL.
    t.column("impedance", &Plan::impedance, "INTEGER NOT NULL DEFAULT 0");
    // leg_mode, leg_type and leg_id are NOT NULL integers. leg_time, leg_length and leg_cost are
    // nullable REAL, and leg_imp is INTEGER like impedance.
    t.column("leg_mode", &Plan::leg_mode, "INTEGER NOT NULL DEFAULT 0");
    t.column("leg_type", &Plan::leg_type, "INTEGER NOT NULL DEFAULT 0");
    t.column("leg_id", &Plan::leg_id, "INTEGER NOT NULL DEFAULT 0");
    t.column("leg_time", &Plan::leg_time, "REAL NULL DEFAULT 0");
    t.column("leg_length", &Plan::leg_length, "REAL NULL DEFAULT 0");
    t.column("leg_cost", &Plan::leg_cost, "REAL NULL DEFAULT 0");
    t.column("leg_imp", &Plan::leg_imp, "INTEGER NOT NULL DEFAULT 0");
}

// Traveler's key is traveler. hhold, person, tour, trip and mode are NOT NULL integers whose
// default is 0, so these columns never hold NULL.
VELMORA_ORM_MAP(Traveler, "Traveler")
{
    t.column("traveler", &Traveler::traveler, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("hhold", &Traveler::hhold, "INTEGER NOT NULL DEFAULT 0");
    t.column("person", &Traveler::person, "INTEGER NOT NULL DEFAULT 0");
    t.column("tour", &Traveler::tour, "INTEGER NOT NULL DEFAULT 0");
    t.column("trip", &Traveler::trip, "INTEGER NOT NULL DEFAULT 0");
    t.column("mode", &Traveler::mode, "INTEGER NOT NULL DEFAULT 0");
    t.column("time", &Traveler::time, "REAL NULL DEFAULT 0");
    t.column("distance", &Traveler::distance, "REAL NULL DEFAULT 0");
    t.column("speed", &Traveler::speed, "REAL NULL DEFAULT 0");
    // link, dir and lane are NOT NULL integers defaulting to 0. offset is the only REAL column
    // among the position fields and may be NULL.
    t.column("link", &Traveler::link, "INTEGER NOT NULL DEFAULT 0");
    t.column("dir", &Traveler::dir, "INTEGER NOT NULL DEFAULT 0");
    t.column("lane", &Traveler::lane, "INTEGER NOT NULL DEFAULT 0");
    t.column("offset", &Traveler::offset, "REAL NULL DEFAULT 0");
    t.column("route", &Traveler::route, "INTEGER NOT NULL DEFAULT 0");
}

// Trip's key is trip_id. The separate trip column is an ordinary integer defaulting to 0 with no
// uniqueness constraint, so several rows may share a trip value.
VELMORA_ORM_MAP(Trip, "Trip")
{
    t.column("trip_id", &Trip::trip_id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("hhold", &Trip::hhold, "INTEGER NOT NULL DEFAULT 0");
    t.column("path", &Trip::path, "INTEGER NOT NULL DEFAULT 0");
    t.column("path_multimodal", &Trip::path_multimodal, "INTEGER NOT NULL DEFAULT 0");
    t.column("tour", &Trip::tour, "INTEGER NOT NULL DEFAULT 0");
    t.column("trip", &Trip::trip, "INTEGER NOT NULL DEFAULT 0");
    // start, end, duration and experienced_gap are nullable REAL columns defaulting to 0, so a row
    // written without them reads 0.
    t.column("start", &Trip::start, "REAL NULL DEFAULT 0");
    t.column("end", &Trip::end, "REAL NULL DEFAULT 0");
    t.column("duration", &Trip::duration, "REAL NULL DEFAULT 0");
    t.column("experienced_gap", &Trip::experienced_gap, "REAL NULL DEFAULT 0");
    t.column("origin", &Trip::origin, "INTEGER NOT NULL DEFAULT 0");
    t.column("destination", &Trip::destination, "INTEGER NOT NULL DEFAULT 0");
    t.column("purpose", &Trip::purpose, "INTEGER NOT NULL DEFAULT 0");
    t.column("mode", &Trip::mode, "INTEGER NOT NULL DEFAULT 0");
    t.column("constraint", &Trip::constraint, "INTEGER NOT NULL DEFAULT 0");
    t.column("priority", &Trip::priority, "INTEGER NOT NULL DEFAULT 0");
    // vehicle is INTEGER NULL with no default, unlike the NOT NULL integers around it. A row that
    // omits it stores NULL, not 0.
    t.column("vehicle", &Trip::vehicle, "INTEGER NULL");
    t.column("passengers", &Trip::passengers, "INTEGER NOT NULL DEFAULT 0");
    t.column("type", &Trip::type, "INTEGER NOT NULL DEFAULT 0");
    t.column("partition", &Trip::partition, "INTEGER NOT NULL DEFAULT 0");
    // person is declared the same way as vehicle: nullable with no default, so an omitted person
    // is NULL.
    t.column("person", &Trip::person, "INTEGER NULL");
    t.column("value_of_travel_time", &Trip::value_of_travel_time, "REAL NULL DEFAULT 0");
    t.column("travel_distance", &Trip::travel_distance, "REAL NULL DEFAULT 0");
    t.column("skim_travel_time", &Trip::skim_travel_time, "REAL NULL DEFAULT 0");
    t.column("routed_travel_time", &Trip::routed_travel_time, "REAL NULL DEFAULT 0");
    t.column("access_egress_ovtt", &Trip::access_egress_ovtt, "REAL NULL DEFAULT 0");
    t.column("toll", &Trip::toll, "REAL NULL DEFAULT 0");
    // has_artificial_trip, number_of_switches and request are NOT NULL integers defaulting to 0.
    // The cost and energy level columns around them are nullable REAL.
    t.column("has_artificial_trip", &Trip::has_artificial_trip, "INTEGER NOT NULL DEFAULT 0");
    t.column("number_of_switches", &Trip::number_of_switches, "INTEGER NOT NULL DEFAULT 0");
    t.column("request", &Trip::request, "INTEGER NOT NULL DEFAULT 0");
    t.column("monetary_cost", &Trip::monetary_cost, "REAL NULL DEFAULT 0");
    t.column("initial_energy_level", &Trip::initial_energy_level, "REAL NULL DEFAULT 0");
    t.column("final_energy_level", &Trip::final_energy_level, "REAL NULL DEFAULT 0");
}

// VELMORA_ORM_MAP_COMPOSITE takes no table name and binds columns through c rather than t.
// Transit_Vehicle_Links declares no key column and has no entry of its own in demand_schema.
VELMORA_ORM_MAP_COMPOSITE(Transit_Vehicle_Links)
{
    // transit_vehicle_trip and dir are the only columns here declared NOT NULL with no default.
    // Every other column either defaults to 0 or is nullable.
    c.column("transit_vehicle_trip", &Transit_Vehicle_Links::transit_vehicle_trip, "INTEGER NOT NULL");
    c.column("transit_vehicle_stop_sequence", &Transit_Vehicle_Links::transit_vehicle_stop_sequence,
             "INTEGER NOT NULL DEFAULT 0");
    c.column("link", &Transit_Vehicle_Links::link, "INTEGER NOT NULL DEFAULT 0");
    c.column("dir", &Transit_Vehicle_Links::dir, "INTEGER NOT NULL");
    c.column("link_type", &Transit_Vehicle_Links::link_type, "INTEGER NOT NULL DEFAULT 0");
    // The estimated and actual arrival and departure columns are INTEGER, while the dwell and
    // travel time columns further down are nullable REAL.
    c.column("Est_Arrival_Time", &Transit_Vehicle_Links::Est_Arrival_Time, "INTEGER NOT NULL DEFAULT 0");
    c.column("Act_Arrival_Time", &Transit_Vehicle_Links::Act_Arrival_Time, "INTEGER NOT NULL DEFAULT 0");
    c.column("Est_Departure_Time", &Transit_Vehicle_Links::Est_Departure_Time, "INTEGER NOT NULL DEFAULT 0");
    c.column("Act_Departure_Time", &Transit_Vehicle_Links::Act_Departure_Time, "INTEGER NOT NULL DEFAULT 0");
    c.column("Est_Dwell_Time", &Transit_Vehicle_Links::Est_Dwell_Time, "REAL NULL DEFAULT 0");
    c.column("Act_Dwell_Time", &Transit_Vehicle_Links::Act_Dwell_Time, "REAL NULL DEFAULT 0");
    c.column("Est_Travel_Time", &Transit_Vehicle_Links::Est_Travel_Time, "REAL NULL DEFAULT 0");
    c.column("Act_Travel_Time", &Transit_Vehicle_Links::Act_Travel_Time, "REAL NULL DEFAULT 0");
    // Boardings, Alightings and the seated and standing load and capacity columns are NOT NULL
    // integers defaulting to 0.
    c.column("Boardings", &Transit_Vehicle_Links::Boardings, "INTEGER NOT NULL DEFAULT 0");
    c.column("Alightings", &Transit_Vehicle_Links::Alightings, "INTEGER NOT NULL DEFAULT 0");
    c.column("Seated_Load", &Transit_Vehicle_Links::Seated_Load, "INTEGER NOT NULL DEFAULT 0");
    c.column("Seated_Capacity", &Transit_Vehicle_Links::Seated_Capacity, "INTEGER NOT NULL DEFAULT 0");
    c.column("Standing_Load", &Transit_Vehicle_Links::Standing_Load, "INTEGER NOT NULL DEFAULT 0");
    c.column("Standing_Capacity", &Transit_Vehicle_Links::Standing_Capacity, "INTEGER NOT NULL DEFAULT 0");
    // start_position, exit_position, length and speed are nullable REAL columns defaulting to 0.
    c.column("start_position", &Transit_Vehicle_Links::start_position, "REAL NULL DEFAULT 0");
    c.column("exit_position", &Transit_Vehicle_Links::exit_position, "REAL NULL DEFAULT 0");
    c.column("length", &Transit_Vehicle_Links::length, "REAL NULL DEFAULT 0");
    c.column("speed", &Transit_Vehicle_Links::speed, "REAL NULL DEFAULT 0");
}

// transit_vehicle_trip is the primary key but, unlike most keys in these mappings, is not declared
// AUTOINCREMENT. It shares its column name with the first column of Transit_Vehicle_Links.
VELMORA_ORM_MAP(Transit_Vehicle, "Transit_Vehicle")
{
    t.column("transit_vehicle_trip", &Transit_Vehicle::transit_vehicle_trip, "INTEGER NOT NULL PRIMARY KEY");
    t.column("vehicle", &Transit_Vehicle::vehicle, "INTEGER NULL");
    t.column("mode", &Transit_Vehicle::mode, "INTEGER NOT NULL DEFAULT 0");
    t.column("Est_Departure_Time", &Transit_Vehicle::Est_Departure_Time, "INTEGER NOT NULL DEFAULT 0");
    t.column("Act_Departure_Time", &Transit_Vehicle::Act_Departure_Time, "INTEGER NOT NULL DEFAULT 0");
    t.column("Est_Arrival_Time", &Transit_Vehicle::Est_Arrival_Time, "INTEGER NOT NULL DEFAULT 0");
    t.column("Act_Arrival_Time", &Transit_Vehicle::Act_Arrival_Time, "INTEGER NOT NULL DEFAULT 0");
    // Est_Travel_Time and Act_Travel_Time are INTEGER in this table, whereas the per-link travel
    // time columns in Transit_Vehicle_Links are REAL.
    t.column("Est_Travel_Time", &Transit_Vehicle::Est_Travel_Time, "INTEGER NOT NULL DEFAULT 0");
    t.column("Act_Travel_Time", &Transit_Vehicle::Act_Travel_Time, "INTEGER NOT NULL DEFAULT 0");
    t.column("Seated_Capacity", &Transit_Vehicle::Seated_Capacity, "INTEGER NOT NULL DEFAULT 0");
    t.column("Standing_Capacity", &Transit_Vehicle::Standing_Capacity, "INTEGER NOT NULL DEFAULT 0");
    // links is mapped with t.container rather than t.column, so it carries no SQL definition
    // string and no column type here.
    t.container("links", &Transit_Vehicle::links);
}

// EV_Charging declares no primary key column. Station_ID is nullable yet defaults to 0.
VELMORA_ORM_MAP(EV_Charging, "EV_Charging")
{
    t.column("Station_ID", &EV_Charging::Station_ID, "INTEGER NULL DEFAULT 0");
    t.column("Location", &EV_Charging::Location, "INTEGER NOT NULL DEFAULT 0");
    t.column("Charging_Fleet_Type", &EV_Charging::Charging_Fleet_Type, "TEXT NOT NULL DEFAULT ''");
    t.column("Charging_Station_Type", &EV_Charging::Charging_Station_Type, "TEXT NOT NULL DEFAULT ''");
    t.column("Has_Residential_Charging", &EV_Charging::Has_Residential_Charging,
             "INTEGER NOT NULL DEFAULT 0");
    // vehicle and person are nullable with no default, as in Trip, so an omitted one is NULL
    // rather than 0.
    t.column("vehicle", &EV_Charging::vehicle, "INTEGER NULL");
    t.column("person", &EV_Charging::person, "INTEGER NULL");
    t.column("Input_Power", &EV_Charging::Input_Power, "REAL NULL DEFAULT 0");
    // Time_In, Time_Start and Time_Out are NOT NULL integers defaulting to 0. The energy, battery,
    // money and mileage columns that follow are nullable REAL.
    t.column("Time_In", &EV_Charging::Time_In, "INTEGER NOT NULL DEFAULT 0");
    t.column("Time_Start", &EV_Charging::Time_Start, "INTEGER NOT NULL DEFAULT 0");
    t.column("Time_Out", &EV_Charging::Time_Out, "INTEGER NOT NULL DEFAULT 0");
    t.column("Energy_In_Wh", &EV_Charging::Energy_In_Wh, "REAL NULL DEFAULT 0");
    t.column("Energy_Out_Wh", &EV_Charging::Energy_Out_Wh, "REAL NULL DEFAULT 0");
    t.column("Battery_In", &EV_Charging::Battery_In, "REAL NULL DEFAULT 0");
    t.column("Battery_Out", &EV_Charging::Battery_Out, "REAL NULL DEFAULT 0");
    t.column("Charged_Money", &EV_Charging::Charged_Money, "REAL NULL DEFAULT 0");
    t.column("Miles_In", &EV_Charging::Miles_In, "REAL NULL DEFAULT 0");
    t.column("Miles_Out", &EV_Charging::Miles_Out, "REAL NULL DEFAULT 0");
    t.column("Is_Negative_Battery", &EV_Charging::Is_Negative_Battery, "INTEGER NOT NULL DEFAULT 0");
    // t.index names its column by string, so renaming the Station_ID column means changing both
    // this string and the one in its t.column call.
    t.index("Station_ID");
}

// Like EV_Charging, TNC_Servicing has no primary key column and indexes Station_ID by name. Here
// too, Station_ID is nullable with a 0 default.
VELMORA_ORM_MAP(TNC_Servicing, "TNC_Servicing")
{
    t.column("Station_ID", &TNC_Servicing::Station_ID, "INTEGER NULL DEFAULT 0");
    // Latitude and Longitude are nullable REAL columns defaulting to 0. The Location_Type column
    // further down is TEXT with an empty-string default.
    t.column("Latitude", &TNC_Servicing::Latitude, "REAL NULL DEFAULT 0");
    t.column("Longitude", &TNC_Servicing::Longitude, "REAL NULL DEFAULT 0");
    t.column("vehicle", &TNC_Servicing::vehicle, "INTEGER NULL");
    t.column("Time_In", &TNC_Servicing::Time_In, "INTEGER NOT NULL DEFAULT 0");
    t.column("Time_Out", &TNC_Servicing::Time_Out, "INTEGER NOT NULL DEFAULT 0");
    t.column("Location_Type", &TNC_Servicing::Location_Type, "TEXT NOT NULL DEFAULT ''");
    t.column("Is_TNC_Vehicle", &TNC_Servicing::Is_TNC_Vehicle, "INTEGER NOT NULL DEFAULT 0");
    t.column("Is_Cleaning_Only", &TNC_Servicing::Is_Cleaning_Only, "INTEGER NOT NULL DEFAULT 0");
    t.column("Is_Artificial_Move", &TNC_Servicing::Is_Artificial_Move, "INTEGER NOT NULL DEFAULT 0");
    // Time_Start is declared after the Is_ columns rather than beside Time_In and Time_Out. Like
    // them, it is a NOT NULL integer defaulting to 0.
    t.column("Time_Start", &TNC_Servicing::Time_Start, "INTEGER NOT NULL DEFAULT 0");
    t.index("Station_ID");
}

// TNC_Trip's key is the auto-incremented TNC_trip_id_int. TNC_trip_id is a separate NOT NULL
// integer with no default and no uniqueness constraint, so the schema lets it repeat across rows
// but requires it on every row.
VELMORA_ORM_MAP(TNC_Trip, "TNC_Trip")
{
    t.column("TNC_trip_id_int", &TNC_Trip::TNC_trip_id_int, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("TNC_trip_id", &TNC_Trip::TNC_trip_id, "INTEGER NOT NULL");
    t.column("path", &TNC_Trip::path, "INTEGER NOT NULL DEFAULT 0");
    // Trip and MM_Trip name this column path_multimodal, but TNC_Trip names it path_multimodal_id.
    t.column("path_multimodal_id", &TNC_Trip::path_multimodal_id, "INTEGER NOT NULL DEFAULT 0");
    t.column("tour", &TNC_Trip::tour, "INTEGER NOT NULL DEFAULT 0");
    t.column("start", &TNC_Trip::start, "REAL NULL DEFAULT 0");
    t.column("end", &TNC_Trip::end, "REAL NULL DEFAULT 0");
    t.column("duration", &TNC_Trip::duration, "REAL NULL DEFAULT 0");
    t.column("origin", &TNC_Trip::origin, "INTEGER NOT NULL DEFAULT 0");
    t.column("destination", &TNC_Trip::destination, "INTEGER NOT NULL DEFAULT 0");
    t.column("purpose", &TNC_Trip::purpose, "INTEGER NOT NULL DEFAULT 0");
    t.column("mode", &TNC_Trip::mode, "INTEGER NOT NULL DEFAULT 0");
    t.column("type", &TNC_Trip::type, "INTEGER NOT NULL DEFAULT 0");
    t.column("vehicle", &TNC_Trip::vehicle, "INTEGER NULL");
    t.column("passengers", &TNC_Trip::passengers, "INTEGER NOT NULL DEFAULT 0");
    t.column("travel_distance", &TNC_Trip::travel_distance, "REAL NULL DEFAULT 0");
    t.column("skim_travel_time", &TNC_Trip::skim_travel_time, "REAL NULL DEFAULT 0");
    t.column("routed_travel_time", &TNC_Trip::routed_travel_time, "REAL NULL DEFAULT 0");
    t.column("request_time", &TNC_Trip::request_time, "REAL NULL DEFAULT 0");
    // init_status and final_status are NOT NULL integers, while init_battery, final_battery, fare
    // and toll are nullable REAL.
    t.column("init_status", &TNC_Trip::init_status, "INTEGER NOT NULL DEFAULT 0");
    t.column("final_status", &TNC_Trip::final_status, "INTEGER NOT NULL DEFAULT 0");
    t.column("init_battery", &TNC_Trip::init_battery, "REAL NULL DEFAULT 0");
    t.column("final_battery", &TNC_Trip::final_battery, "REAL NULL DEFAULT 0");
    t.column("fare", &TNC_Trip::fare, "REAL NULL DEFAULT 0");
    // person and vehicle are the only nullable integer columns in TNC_Trip, and both default to
    // NULL rather than 0.
    t.column("person", &TNC_Trip::person, "INTEGER NULL");
    t.column("request", &TNC_Trip::request, "INTEGER NOT NULL DEFAULT 0");
    t.column("toll", &TNC_Trip::toll, "REAL NULL DEFAULT 0");
    // tnc_operator is TEXT with an empty-string default, the same definition TNC_Request gives its
    // own tnc_operator column.
    t.column("tnc_operator", &TNC_Trip::tnc_operator, "TEXT NOT NULL DEFAULT ''");
    t.column("has_artificial_trip", &TNC_Trip::has_artificial_trip, "INTEGER NOT NULL DEFAULT 0");
}

// TNC_Request's key is the auto-incremented id. TNC_request_id is an ordinary integer defaulting
// to 0 and is not unique by this definition.
VELMORA_ORM_MAP(TNC_Request, "TNC_Request")
{
    t.column("id", &TNC_Request::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("tnc_operator", &TNC_Request::tnc_operator, "TEXT NOT NULL DEFAULT ''");
    t.column("TNC_request_id", &TNC_Request::TNC_request_id, "INTEGER NOT NULL DEFAULT 0");
    t.column("request_time", &TNC_Request::request_time, "REAL NULL DEFAULT 0");
    t.column("reserve_time", &TNC_Request::reserve_time, "REAL NULL DEFAULT 0");
    t.column("assignment_time", &TNC_Request::assignment_time, "REAL NULL DEFAULT 0");
    t.column("pickup_time", &TNC_Request::pickup_time, "REAL NULL DEFAULT 0");
    t.column("dropoff_time", &TNC_Request::dropoff_time, "REAL NULL DEFAULT 0");
    t.column("access_walk_duration", &TNC_Request::access_walk_duration, "REAL NULL DEFAULT 0");
    t.column("egress_walk_duration", &TNC_Request::egress_walk_duration, "REAL NULL DEFAULT 0");
    // Origin and destination appear as a location, a link, an adjusted_ location and link, and a
    // zone. All of these are NOT NULL integers defaulting to 0, so an unset one is 0, not NULL.
    t.column("origin_location", &TNC_Request::origin_location, "INTEGER NOT NULL DEFAULT 0");
    t.column("destination_location", &TNC_Request::destination_location, "INTEGER NOT NULL DEFAULT 0");
    t.column("origin_link", &TNC_Request::origin_link, "INTEGER NOT NULL DEFAULT 0");
    t.column("destination_link", &TNC_Request::destination_link, "INTEGER NOT NULL DEFAULT 0");
    t.column("adjusted_origin_location", &TNC_Request::adjusted_origin_location,
             "INTEGER NOT NULL DEFAULT 0");
    t.column("adjusted_destination_location", &TNC_Request::adjusted_destination_location,
             "INTEGER NOT NULL DEFAULT 0");
    t.column("adjusted_origin_link", &TNC_Request::adjusted_origin_link, "INTEGER NOT NULL DEFAULT 0");
    t.column("adjusted_destination_link", &TNC_Request::adjusted_destination_link,
             "INTEGER NOT NULL DEFAULT 0");
    t.column("origin_zone", &TNC_Request::origin_zone, "INTEGER NOT NULL DEFAULT 0");
    t.column("destination_zone", &TNC_Request::destination_zone, "INTEGER NOT NULL DEFAULT 0");
    // service_mode, pooled_service and party_size are NOT NULL integers defaulting to 0, as are
    // service_type and seating_type further down.
    t.column("service_mode", &TNC_Request::service_mode, "INTEGER NOT NULL DEFAULT 0");
    t.column("pooled_service", &TNC_Request::pooled_service, "INTEGER NOT NULL DEFAULT 0");
    t.column("party_size", &TNC_Request::party_size, "INTEGER NOT NULL DEFAULT 0");
    t.column("estimated_od_travel_time", &TNC_Request::estimated_od_travel_time, "REAL NULL DEFAULT 0");
    // person and assigned_vehicle are the only nullable integer columns in TNC_Request, and
    // neither has a default.
    t.column("person", &TNC_Request::person, "INTEGER NULL");
    t.column("assigned_vehicle", &TNC_Request::assigned_vehicle, "INTEGER NULL");
    t.column("number_of_attempts", &TNC_Request::number_of_attempts, "INTEGER NOT NULL DEFAULT 0");
    // fare, distance, discount, the two added_time columns and prep_duration are nullable REAL
    // columns defaulting to 0.
    t.column("fare", &TNC_Request::fare, "REAL NULL DEFAULT 0");
    t.column("distance", &TNC_Request::distance, "REAL NULL DEFAULT 0");
    t.column("discount", &TNC_Request::discount, "REAL NULL DEFAULT 0");
    t.column("added_time_for_pickup", &TNC_Request::added_time_for_pickup, "REAL NULL DEFAULT 0");
    t.column("added_time_for_dropoff", &TNC_Request::added_time_for_dropoff, "REAL NULL DEFAULT 0");
    t.column("service_type", &TNC_Request::service_type, "INTEGER NOT NULL DEFAULT 0");
    t.column("seating_type", &TNC_Request::seating_type, "INTEGER NOT NULL DEFAULT 0");
    t.column("prep_duration", &TNC_Request::prep_duration, "REAL NULL DEFAULT 0");
}

// MM_Trip follows TNC_Trip's layout. It has an auto-incremented MM_trip_id_int key plus a separate
// MM_trip_id that is NOT NULL, with no default and no uniqueness constraint.
VELMORA_ORM_MAP(MM_Trip, "MM_Trip")
{
    t.column("MM_trip_id_int", &MM_Trip::MM_trip_id_int, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("MM_trip_id", &MM_Trip::MM_trip_id, "INTEGER NOT NULL");
    t.column("path", &MM_Trip::path, "INTEGER NOT NULL DEFAULT 0");
    t.column("path_multimodal", &MM_Trip::path_multimodal, "INTEGER NOT NULL DEFAULT 0");
    t.column("start", &MM_Trip::start, "REAL NULL DEFAULT 0");
    t.column("end", &MM_Trip::end, "REAL NULL DEFAULT 0");
    t.column("origin", &MM_Trip::origin, "INTEGER NOT NULL DEFAULT 0");
    t.column("destination", &MM_Trip::destination, "INTEGER NOT NULL DEFAULT 0");
    t.column("mode", &MM_Trip::mode, "INTEGER NOT NULL DEFAULT 0");
    t.column("type", &MM_Trip::type, "INTEGER NOT NULL DEFAULT 0");
    // vehicle and person are nullable with no default. Apart from the key and MM_trip_id, every
    // other integer column is NOT NULL with a 0 default.
    t.column("vehicle", &MM_Trip::vehicle, "INTEGER NULL");
    t.column("travel_distance", &MM_Trip::travel_distance, "REAL NULL DEFAULT 0");
    t.column("skim_travel_time", &MM_Trip::skim_travel_time, "REAL NULL DEFAULT 0");
    t.column("routed_travel_time", &MM_Trip::routed_travel_time, "REAL NULL DEFAULT 0");
    t.column("status", &MM_Trip::status, "INTEGER NOT NULL DEFAULT 0");
    t.column("person", &MM_Trip::person, "INTEGER NULL");
}

// Parking_Records' key is the auto-incremented id, and t.index("id") requests an index on that
// same column by name.
VELMORA_ORM_MAP(Parking_Records, "Parking_Records")
{
    t.column("id", &Parking_Records::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("Parking_ID", &Parking_Records::Parking_ID, "INTEGER NOT NULL DEFAULT 0");
    t.column("Location_ID", &Parking_Records::Location_ID, "INTEGER NOT NULL DEFAULT 0");
    t.column("Link_ID", &Parking_Records::Link_ID, "INTEGER NOT NULL DEFAULT 0");
    // vehicle and person are nullable. Time_In and Time_Out are NOT NULL integers defaulting to 0,
    // and Cost is a nullable REAL.
    t.column("vehicle", &Parking_Records::vehicle, "INTEGER NULL");
    t.column("person", &Parking_Records::person, "INTEGER NULL");
    t.column("Time_In", &Parking_Records::Time_In, "INTEGER NOT NULL DEFAULT 0");
    t.column("Time_Out", &Parking_Records::Time_Out, "INTEGER NOT NULL DEFAULT 0");
    t.column("Is_TNC_Vehicle", &Parking_Records::Is_TNC_Vehicle, "INTEGER NOT NULL DEFAULT 0");
    t.column("Cost", &Parking_Records::Cost, "REAL NULL DEFAULT 0");
    t.column("Choice_ID", &Parking_Records::Choice_ID, "INTEGER NOT NULL DEFAULT 0");
    // Escooter_Borrowed is NOT NULL with no default, so unlike every other non-key column here, a
    // row must supply it.
    t.column("Escooter_Borrowed", &Parking_Records::Escooter_Borrowed, "INTEGER NOT NULL");
    t.index("id");
}

// Parking_Choice_Records has its own auto-incremented id, indexed by name as in Parking_Records.
// Its separate choice_id integer defaults to 0 and is not required to be unique.
VELMORA_ORM_MAP(Parking_Choice_Records, "Parking_Choice_Records")
{
    t.column("id", &Parking_Choice_Records::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("choice_id", &Parking_Choice_Records::choice_id, "INTEGER NOT NULL DEFAULT 0");
    t.column("person", &Parking_Choice_Records::person, "INTEGER NULL");
    t.column("choice_event_time", &Parking_Choice_Records::choice_event_time, "INTEGER NOT NULL DEFAULT 0");
    t.column("is_depart_pk", &Parking_Choice_Records::is_depart_pk, "INTEGER NOT NULL DEFAULT 0");
    // act_dur_hr, ln_hhinc, ln_dest_empdens, ln_dest_popdens, distance_to_G and parking_fee are
    // nullable REAL columns. Every other non-key column is a NOT NULL integer defaulting to 0,
    // except person, which is nullable.
    t.column("act_dur_hr", &Parking_Choice_Records::act_dur_hr, "REAL NULL DEFAULT 0");
    t.column("female", &Parking_Choice_Records::female, "INTEGER NOT NULL DEFAULT 0");
    t.column("hhsize", &Parking_Choice_Records::hhsize, "INTEGER NOT NULL DEFAULT 0");
    t.column("ln_hhinc", &Parking_Choice_Records::ln_hhinc, "REAL NULL DEFAULT 0");
    t.column("urgent", &Parking_Choice_Records::urgent, "INTEGER NOT NULL DEFAULT 0");
    t.column("age_above_60", &Parking_Choice_Records::age_above_60, "INTEGER NOT NULL DEFAULT 0");
    t.column("ln_dest_empdens", &Parking_Choice_Records::ln_dest_empdens, "REAL NULL DEFAULT 0");
    t.column("ln_dest_popdens", &Parking_Choice_Records::ln_dest_popdens, "REAL NULL DEFAULT 0");
    t.column("destination", &Parking_Choice_Records::destination, "INTEGER NOT NULL DEFAULT 0");
    t.column("type", &Parking_Choice_Records::type, "INTEGER NOT NULL DEFAULT 0");
    t.column("distance_to_G", &Parking_Choice_Records::distance_to_G, "REAL NULL DEFAULT 0");
    t.column("parking_fee", &Parking_Choice_Records::parking_fee, "REAL NULL DEFAULT 0");
    t.column("chosen", &Parking_Choice_Records::chosen, "INTEGER NOT NULL DEFAULT 0");
    t.column("garage_id", &Parking_Choice_Records::garage_id, "INTEGER NOT NULL DEFAULT 0");
    t.column("reserved_or_not", &Parking_Choice_Records::reserved_or_not, "INTEGER NOT NULL DEFAULT 0");
    t.column("num_garage_choices", &Parking_Choice_Records::num_garage_choices, "INTEGER NOT NULL DEFAULT 0");
    t.column("garage_choices_existed", &Parking_Choice_Records::garage_choices_existed,
             "INTEGER NOT NULL DEFAULT 0");
    t.column("can_use_escooter", &Parking_Choice_Records::can_use_escooter, "INTEGER NOT NULL DEFAULT 0");
    t.index("id");
}
} // namespace velmora::io
