/*
 * Lists the Supply schema's 73 tables and indexes as name/text pairs: 55 CREATE TABLE statements
 * and 18 CREATE INDEX statements, in the order they are created. Each index comes directly after
 * its table or after another index on the same table. The tests compare sqlite_master's stored sql
 * with these texts one entry at a time, so every quote, line break and two-space indent is part of
 * the expected value. Read forwards, the list gives the expected order of creation. Read backwards
 * and limited to CREATE TABLE entries, it gives the expected order of DROP TABLE IF EXISTS
 * statements, so moving an entry changes both.
 */
#pragma once
// The Supply schema's CREATE TABLE and CREATE INDEX texts in creation order, as stored in sqlite_master: a stored
// file format, kept here literally.
#include <utility>
#include <vector>

namespace supply_test
{
// Each raw string R"sql(...)sql" keeps quotes and newlines exactly as written. In the closing
// "))sql", the first parenthesis closes the column list and the second ends the raw string. The
// first element of each pair must match the quoted name inside its text. Every foreign key refers
// to a table that appears earlier in the list, for example Transit_Fare_Rules refers to
// Transit_Fare_Attributes, Transit_Routes and Transit_Zones. So the reverse order used for drops
// removes referring tables before the tables they refer to. Counties is last, so it is the first
// table dropped. As an inline const in a header, the list has one definition shared by every test
// that includes it.
inline const std::vector<std::pair<const char*, const char*>> supply_schema_texts = {
    {"Area_Type",
     R"sql(CREATE TABLE "Area_Type" (
  "area_type" INTEGER NOT NULL PRIMARY KEY,
  "name" TEXT NOT NULL DEFAULT '',
  "notes" TEXT NOT NULL DEFAULT ''))sql"},
    {"Zone",
     R"sql(CREATE TABLE "Zone" (
  "zone" INTEGER NOT NULL PRIMARY KEY,
  "x" REAL NULL DEFAULT 0,
  "y" REAL NULL DEFAULT 0,
  "z" REAL NULL DEFAULT 0,
  "area_type" INTEGER NOT NULL DEFAULT 0,
  "percent_white" REAL NULL DEFAULT 0,
  "percent_black" REAL NULL DEFAULT 0,
  "hh_inc_avg" REAL NULL DEFAULT 0,
  "area" REAL NULL DEFAULT 0,
  "entertainment_area" REAL NULL DEFAULT 0,
  "industrial_area" REAL NULL DEFAULT 0,
  "institutional_area" REAL NULL DEFAULT 0,
  "mixed_use_area" REAL NULL DEFAULT 0,
  "office_area" REAL NULL DEFAULT 0,
  "other_area" REAL NULL DEFAULT 0,
  "residential_area" REAL NULL DEFAULT 0,
  "retail_area" REAL NULL DEFAULT 0,
  "school_area" REAL NULL DEFAULT 0,
  "pop_households" INTEGER NOT NULL DEFAULT 0,
  "pop_persons" INTEGER NOT NULL DEFAULT 0,
  "pop_group_quarters" INTEGER NOT NULL DEFAULT 0,
  "employment_total" INTEGER NOT NULL DEFAULT 0,
  "employment_retail" INTEGER NOT NULL DEFAULT 0,
  "employment_government" INTEGER NOT NULL DEFAULT 0,
  "employment_manufacturing" INTEGER NOT NULL DEFAULT 0,
  "employment_services" INTEGER NOT NULL DEFAULT 0,
  "employment_industrial" INTEGER NOT NULL DEFAULT 0,
  "employment_other" INTEGER NOT NULL DEFAULT 0,
  "electric_grid_transmission" INTEGER NOT NULL DEFAULT 0,
  "electricity_provider" INTEGER NOT NULL DEFAULT 0))sql"},
    {"Zone_zone_i",
     R"sql(CREATE INDEX "Zone_zone_i"
  ON "Zone" ("zone"))sql"},
    {"Node",
     R"sql(CREATE TABLE "Node" (
  "node" INTEGER NOT NULL PRIMARY KEY,
  "x" REAL NULL DEFAULT 0,
  "y" REAL NULL DEFAULT 0,
  "z" REAL NULL DEFAULT 0,
  "zone" INTEGER NOT NULL DEFAULT 0))sql"},
    {"Node_node_i",
     R"sql(CREATE INDEX "Node_node_i"
  ON "Node" ("node"))sql"},
    {"Link",
     R"sql(CREATE TABLE "Link" (
  "link" INTEGER NOT NULL PRIMARY KEY,
  "node_a" INTEGER NOT NULL DEFAULT 0,
  "node_b" INTEGER NOT NULL DEFAULT 0,
  "length" REAL NULL DEFAULT 0,
  "setback_a" REAL NULL DEFAULT 0,
  "setback_b" REAL NULL DEFAULT 0,
  "bearing_a" INTEGER NOT NULL DEFAULT 0,
  "bearing_b" INTEGER NOT NULL DEFAULT 0,
  "type" TEXT NOT NULL DEFAULT '',
  "area_type" INTEGER NOT NULL DEFAULT 0,
  "use" TEXT NOT NULL DEFAULT '',
  "grade" REAL NULL DEFAULT 0,
  "lanes_ab" INTEGER NOT NULL DEFAULT 0,
  "fspd_ab" REAL NULL DEFAULT 0,
  "cap_ab" INTEGER NOT NULL DEFAULT 0,
  "lanes_ba" INTEGER NOT NULL DEFAULT 0,
  "fspd_ba" REAL NULL DEFAULT 0,
  "cap_ba" INTEGER NOT NULL DEFAULT 0,
  "toll_counterpart" INTEGER NOT NULL DEFAULT 0))sql"},
    {"Link_Overrides",
     R"sql(CREATE TABLE "Link_Overrides" (
  "link_change_id" INTEGER NOT NULL PRIMARY KEY,
  "link" INTEGER NOT NULL DEFAULT 0,
  "field" TEXT NOT NULL DEFAULT '',
  "data_value" INTEGER NOT NULL DEFAULT 0,
  "from_time" INTEGER NOT NULL DEFAULT 0))sql"},
    {"Restricted_Lanes",
     R"sql(CREATE TABLE "Restricted_Lanes" (
  "link" INTEGER NOT NULL DEFAULT 0,
  "direction" INTEGER NOT NULL DEFAULT 0,
  "use" TEXT NOT NULL DEFAULT '',
  "lanes" INTEGER NOT NULL DEFAULT 0,
  "speed" REAL NULL DEFAULT 0,
  "capacity" REAL NULL DEFAULT 0))sql"},
    {"Toll_Pricing",
     R"sql(CREATE TABLE "Toll_Pricing" (
  "link" INTEGER NOT NULL,
  "dir" INTEGER NOT NULL,
  "start_time" INTEGER NOT NULL DEFAULT 0,
  "end_time" INTEGER NOT NULL DEFAULT 0,
  "price" REAL NULL DEFAULT 0,
  "md_price" REAL NULL,
  "hd_price" REAL NULL))sql"},
    {"Traffic_Incident",
     R"sql(CREATE TABLE "Traffic_Incident" (
  "link" INTEGER NOT NULL,
  "dir" INTEGER NOT NULL,
  "start_time" INTEGER NOT NULL DEFAULT 0,
  "end_time" INTEGER NOT NULL DEFAULT 0,
  "capacity_scale" REAL NULL DEFAULT 0))sql"},
    {"Transit_Agencies",
     R"sql(CREATE TABLE "Transit_Agencies" (
  "agency_id" INTEGER NOT NULL PRIMARY KEY))sql"},
    {"Transit_Zones",
     R"sql(CREATE TABLE "Transit_Zones" (
  "transit_zone_id" INTEGER NOT NULL PRIMARY KEY,
  "agency_id" INTEGER NOT NULL DEFAULT 0))sql"},
    {"Transit_Routes",
     R"sql(CREATE TABLE "Transit_Routes" (
  "route_id" INTEGER NOT NULL PRIMARY KEY,
  "agency_id" INTEGER NOT NULL DEFAULT 0,
  "type" INTEGER NOT NULL DEFAULT 0,
  "seated_capacity" INTEGER NULL DEFAULT 0,
  "total_capacity" INTEGER NOT NULL DEFAULT 0,
  "design_capacity" INTEGER NOT NULL DEFAULT 0))sql"},
    {"Transit_Fare_Attributes",
     R"sql(CREATE TABLE "Transit_Fare_Attributes" (
  "fare_id" INTEGER NOT NULL PRIMARY KEY,
  "agency_id" INTEGER NOT NULL DEFAULT 0,
  "price" REAL NULL DEFAULT 0,
  "currency" TEXT NOT NULL DEFAULT '',
  "payment_method" INTEGER NOT NULL DEFAULT 0,
  "transfer" INTEGER NOT NULL DEFAULT 0,
  "transfer_duration" REAL NULL DEFAULT 0))sql"},
    {"Transit_Fare_Rules",
     R"sql(CREATE TABLE "Transit_Fare_Rules" (
  "fare_id" INTEGER NOT NULL,
  "route_id" INTEGER NOT NULL,
  "origin" INTEGER NOT NULL,
  "destination" INTEGER NOT NULL,
  "contains" INTEGER NOT NULL,
  CONSTRAINT "fare_id_fk"
    FOREIGN KEY ("fare_id")
    REFERENCES "Transit_Fare_Attributes" ("fare_id")
    DEFERRABLE INITIALLY DEFERRED,
  CONSTRAINT "route_id_fk"
    FOREIGN KEY ("route_id")
    REFERENCES "Transit_Routes" ("route_id")
    DEFERRABLE INITIALLY DEFERRED,
  CONSTRAINT "origin_fk"
    FOREIGN KEY ("origin")
    REFERENCES "Transit_Zones" ("transit_zone_id")
    DEFERRABLE INITIALLY DEFERRED,
  CONSTRAINT "destination_fk"
    FOREIGN KEY ("destination")
    REFERENCES "Transit_Zones" ("transit_zone_id")
    DEFERRABLE INITIALLY DEFERRED,
  CONSTRAINT "contains_fk"
    FOREIGN KEY ("contains")
    REFERENCES "Transit_Zones" ("transit_zone_id")
    DEFERRABLE INITIALLY DEFERRED))sql"},
    {"Transit_Stops",
     R"sql(CREATE TABLE "Transit_Stops" (
  "stop_id" INTEGER NOT NULL PRIMARY KEY,
  "agency_id" INTEGER NOT NULL DEFAULT 0,
  "zone" INTEGER NOT NULL DEFAULT 0,
  "transit_zone_id" INTEGER NOT NULL DEFAULT 0,
  "x" REAL NULL DEFAULT 0,
  "y" REAL NULL DEFAULT 0,
  "z" REAL NULL DEFAULT 0,
  "has_parking" INTEGER NOT NULL DEFAULT 0))sql"},
    {"Transit_Stops_stop_id_i",
     R"sql(CREATE INDEX "Transit_Stops_stop_id_i"
  ON "Transit_Stops" ("stop_id"))sql"},
    {"Transit_Links",
     R"sql(CREATE TABLE "Transit_Links" (
  "transit_link" INTEGER NOT NULL PRIMARY KEY,
  "from_node" INTEGER NOT NULL,
  "to_node" INTEGER NOT NULL,
  "pattern_id" INTEGER NOT NULL,
  "length" REAL NULL DEFAULT 0,
  "type" INTEGER NOT NULL DEFAULT 0))sql"},
    {"Transit_Walk",
     R"sql(CREATE TABLE "Transit_Walk" (
  "walk_link" INTEGER NOT NULL PRIMARY KEY,
  "from_node" INTEGER NULL,
  "to_node" INTEGER NOT NULL,
  "bearing_a" INTEGER NOT NULL DEFAULT 0,
  "bearing_b" INTEGER NOT NULL DEFAULT 0,
  "length" REAL NULL DEFAULT 0))sql"},
    {"Transit_Bike",
     R"sql(CREATE TABLE "Transit_Bike" (
  "bike_link" INTEGER NOT NULL PRIMARY KEY,
  "from_node" INTEGER NULL,
  "to_node" INTEGER NOT NULL,
  "bearing_a" INTEGER NOT NULL DEFAULT 0,
  "bearing_b" INTEGER NOT NULL DEFAULT 0,
  "length" REAL NULL DEFAULT 0))sql"},
    {"Transit_Patterns",
     R"sql(CREATE TABLE "Transit_Patterns" (
  "pattern_id" INTEGER NOT NULL PRIMARY KEY,
  "route_id" INTEGER NOT NULL,
  "seated_capacity" INTEGER NULL DEFAULT 0,
  "total_capacity" INTEGER NOT NULL DEFAULT 0,
  "design_capacity" INTEGER NOT NULL DEFAULT 0))sql"},
    {"Transit_Pattern_Links",
     R"sql(CREATE TABLE "Transit_Pattern_Links" (
  "pattern_id" INTEGER NOT NULL,
  "index" INTEGER NOT NULL DEFAULT 0,
  "transit_link" INTEGER NOT NULL))sql"},
    {"Transit_Pattern_Mapping",
     R"sql(CREATE TABLE "Transit_Pattern_Mapping" (
  "pattern_id" INTEGER NOT NULL,
  "index" INTEGER NOT NULL DEFAULT 0,
  "link" INTEGER NOT NULL DEFAULT 0,
  "dir" INTEGER NOT NULL DEFAULT 0,
  "stop_id" INTEGER NOT NULL,
  "offset" REAL NULL DEFAULT 0,
  CONSTRAINT "pattern_id_fk"
    FOREIGN KEY ("pattern_id")
    REFERENCES "Transit_Patterns" ("pattern_id")
    DEFERRABLE INITIALLY DEFERRED,
  CONSTRAINT "stop_id_fk"
    FOREIGN KEY ("stop_id")
    REFERENCES "Transit_Stops" ("stop_id")
    DEFERRABLE INITIALLY DEFERRED))sql"},
    {"Transit_Priors",
     R"sql(CREATE TABLE "Transit_Priors" (
  "pattern_id" INTEGER NOT NULL,
  "arrival_hour" REAL NULL DEFAULT 0,
  "link_id" INTEGER NOT NULL DEFAULT 0,
  "seq_num" INTEGER NOT NULL DEFAULT 0,
  "cnt" INTEGER NOT NULL DEFAULT 0,
  "alpha" REAL NULL DEFAULT 0,
  "beta" REAL NULL DEFAULT 0,
  CONSTRAINT "pattern_id_fk"
    FOREIGN KEY ("pattern_id")
    REFERENCES "Transit_Patterns" ("pattern_id")
    DEFERRABLE INITIALLY DEFERRED))sql"},
    {"Transit_Trips",
     R"sql(CREATE TABLE "Transit_Trips" (
  "trip_id" INTEGER NOT NULL PRIMARY KEY,
  "dir" INTEGER NULL DEFAULT 0,
  "pattern_id" INTEGER NOT NULL,
  "seated_capacity" INTEGER NOT NULL DEFAULT 0,
  "total_capacity" INTEGER NOT NULL DEFAULT 0,
  "design_capacity" INTEGER NOT NULL DEFAULT 0))sql"},
    {"Transit_Trips_Schedule",
     R"sql(CREATE TABLE "Transit_Trips_Schedule" (
  "trip_id" INTEGER NOT NULL,
  "index" INTEGER NOT NULL DEFAULT 0,
  "arrival" REAL NULL DEFAULT 0,
  "departure" REAL NULL DEFAULT 0))sql"},
    {"Transit_Trip_Mods",
     R"sql(CREATE TABLE "Transit_Trip_Mods" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "trip_id" INTEGER NOT NULL,
  "begin" INTEGER NULL DEFAULT 0,
  "end" INTEGER NOT NULL DEFAULT 0,
  CONSTRAINT "trip_id_fk"
    FOREIGN KEY ("trip_id")
    REFERENCES "Transit_Trips" ("trip_id")
    DEFERRABLE INITIALLY DEFERRED))sql"},
    {"Micromobility_Agencies",
     R"sql(CREATE TABLE "Micromobility_Agencies" (
  "agency_id" INTEGER NOT NULL PRIMARY KEY))sql"},
    {"Micromobility_Docks",
     R"sql(CREATE TABLE "Micromobility_Docks" (
  "dock_id" INTEGER NOT NULL PRIMARY KEY,
  "agency_id" INTEGER NOT NULL,
  "zone" INTEGER NULL,
  "x" REAL NULL DEFAULT 0,
  "y" REAL NULL DEFAULT 0,
  "z" REAL NULL DEFAULT 0,
  "regular_docks" INTEGER NOT NULL DEFAULT 0,
  "charging_docks" INTEGER NOT NULL DEFAULT 0,
  "has_parking" INTEGER NOT NULL DEFAULT 0,
  CONSTRAINT "agency_id_fk"
    FOREIGN KEY ("agency_id")
    REFERENCES "Micromobility_Agencies" ("agency_id")
    DEFERRABLE INITIALLY DEFERRED,
  CONSTRAINT "zone_fk"
    FOREIGN KEY ("zone")
    REFERENCES "Zone" ("zone")
    DEFERRABLE INITIALLY DEFERRED))sql"},
    {"Micromobility_Docks_dock_id_i",
     R"sql(CREATE INDEX "Micromobility_Docks_dock_id_i"
  ON "Micromobility_Docks" ("dock_id"))sql"},
    {"Pocket",
     R"sql(CREATE TABLE "Pocket" (
  "pocket" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "link" INTEGER NOT NULL,
  "dir" INTEGER NOT NULL,
  "type" TEXT NOT NULL DEFAULT '',
  "lanes" INTEGER NOT NULL DEFAULT 0,
  "length" REAL NULL DEFAULT 0,
  "offset" REAL NULL DEFAULT 0))sql"},
    {"Lane_Use",
     R"sql(CREATE TABLE "Lane_Use" (
  "lane_use" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "link" INTEGER NOT NULL DEFAULT 0,
  "dir" INTEGER NOT NULL DEFAULT 0,
  "lanes" INTEGER NOT NULL DEFAULT 0,
  "use" INTEGER NOT NULL DEFAULT 0,
  "type" INTEGER NOT NULL DEFAULT 0,
  "min_type" INTEGER NOT NULL DEFAULT 0,
  "max_type" INTEGER NOT NULL DEFAULT 0,
  "min_trav" INTEGER NOT NULL DEFAULT 0,
  "max_trav" INTEGER NOT NULL DEFAULT 0,
  "start" REAL NULL DEFAULT 0,
  "end" REAL NULL DEFAULT 0,
  "offset" REAL NULL DEFAULT 0,
  "length" REAL NULL DEFAULT 0,
  "toll" INTEGER NOT NULL DEFAULT 0,
  "rate" REAL NULL DEFAULT 0,
  "min_delay" REAL NULL DEFAULT 0,
  "max_delay" REAL NULL DEFAULT 0))sql"},
    {"Connection",
     R"sql(CREATE TABLE "Connection" (
  "conn" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "link" INTEGER NOT NULL,
  "dir" INTEGER NOT NULL,
  "to_link" INTEGER NOT NULL,
  "to_dir" INTEGER NOT NULL DEFAULT 0,
  "lanes" TEXT NOT NULL DEFAULT '',
  "to_lanes" TEXT NOT NULL DEFAULT '',
  "type" TEXT NOT NULL DEFAULT '',
  "penalty" INTEGER NOT NULL DEFAULT 0,
  "speed" REAL NULL DEFAULT 0,
  "capacity" INTEGER NOT NULL DEFAULT 0,
  "in_high" INTEGER NOT NULL DEFAULT 0,
  "out_high" INTEGER NOT NULL DEFAULT 0))sql"},
    {"Parking",
     R"sql(CREATE TABLE "Parking" (
  "zone" INTEGER NOT NULL DEFAULT 0,
  "space" INTEGER NOT NULL DEFAULT 0,
  "parking" INTEGER NOT NULL PRIMARY KEY,
  "setback" INTEGER NOT NULL DEFAULT 0,
  "walk_link" INTEGER NOT NULL,
  "link" INTEGER NOT NULL,
  "offset" REAL NULL DEFAULT 0,
  "walk_offset" REAL NULL DEFAULT 0,
  "type" TEXT NOT NULL DEFAULT '',
  "num_escooters" INTEGER NOT NULL DEFAULT 0,
  "close_time" INTEGER NOT NULL DEFAULT 0))sql"},
    {"Parking_parking_i",
     R"sql(CREATE INDEX "Parking_parking_i"
  ON "Parking" ("parking"))sql"},
    {"Parking_Rule",
     R"sql(CREATE TABLE "Parking_Rule" (
  "parking_rule" INTEGER NOT NULL PRIMARY KEY,
  "parking" INTEGER NOT NULL DEFAULT 0,
  "rule_type" INTEGER NOT NULL DEFAULT 0,
  "rule_priority" INTEGER NOT NULL DEFAULT 0,
  "min_cost" REAL NULL DEFAULT 0,
  "min_duration" REAL NULL DEFAULT 0,
  "max_duration" REAL NULL DEFAULT 0))sql"},
    {"Parking_Pricing",
     R"sql(CREATE TABLE "Parking_Pricing" (
  "parking" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "parking_rule" INTEGER NOT NULL DEFAULT 0,
  "entry_start" INTEGER NOT NULL DEFAULT 0,
  "entry_end" INTEGER NOT NULL DEFAULT 0,
  "price" REAL NULL DEFAULT 0))sql"},
    {"Land_Use",
     R"sql(CREATE TABLE "Land_Use" (
  "land_use" TEXT NOT NULL PRIMARY KEY,
  "is_home" INTEGER NOT NULL,
  "is_work" INTEGER NOT NULL,
  "is_school" INTEGER NOT NULL,
  "is_discretionary" INTEGER NOT NULL,
  "notes" TEXT NOT NULL DEFAULT ''))sql"},
    {"Location",
     R"sql(CREATE TABLE "Location" (
  "location" INTEGER NOT NULL PRIMARY KEY,
  "link" INTEGER NOT NULL,
  "offset" REAL NULL DEFAULT 0,
  "setback" REAL NULL DEFAULT 0,
  "zone" INTEGER NOT NULL DEFAULT 0,
  "area_type" INTEGER NOT NULL DEFAULT 0,
  "notes" TEXT NOT NULL DEFAULT '',
  "popsyn_region" INTEGER NOT NULL,
  "county" INTEGER NOT NULL DEFAULT 0,
  "x" REAL NULL DEFAULT 0,
  "y" REAL NULL DEFAULT 0,
  "avg_parking_cost" REAL NULL DEFAULT 0,
  "res_charging" REAL NULL DEFAULT 0,
  "land_use" TEXT NOT NULL DEFAULT '',
  "walk_link" INTEGER NOT NULL,
  "walk_offset" REAL NULL DEFAULT 0,
  "walk_setback" REAL NULL DEFAULT 0,
  "bike_link" INTEGER NOT NULL,
  "bike_offset" REAL NULL DEFAULT 0,
  "bike_setback" REAL NULL DEFAULT 0,
  "Stop_Flag" INTEGER NOT NULL DEFAULT 0))sql"},
    {"Location_location_i",
     R"sql(CREATE INDEX "Location_location_i"
  ON "Location" ("location"))sql"},
    {"Location_Parking",
     R"sql(CREATE TABLE "Location_Parking" (
  "distance" REAL NULL DEFAULT 0,
  "location" INTEGER NOT NULL DEFAULT 0,
  "parking" INTEGER NOT NULL DEFAULT 0))sql"},
    {"Location_Links",
     R"sql(CREATE TABLE "Location_Links" (
  "distance" REAL NULL DEFAULT 0,
  "location" INTEGER NOT NULL DEFAULT 0,
  "link" INTEGER NOT NULL DEFAULT 0))sql"},
    {"Sensor",
     R"sql(CREATE TABLE "Sensor" (
  "unit_id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "sensorType" TEXT NOT NULL DEFAULT '',
  "link" INTEGER NOT NULL DEFAULT 0,
  "dir" INTEGER NOT NULL DEFAULT 0,
  "position" REAL NULL DEFAULT 0,
  "collected_info" TEXT NOT NULL DEFAULT '',
  "logging_interval_seconds" INTEGER NOT NULL DEFAULT 0))sql"},
    {"RoadSideUnit",
     R"sql(CREATE TABLE "RoadSideUnit" (
  "unit_id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "link" INTEGER NOT NULL,
  "dir" INTEGER NOT NULL,
  "position" REAL NULL DEFAULT 0,
  "power" REAL NULL DEFAULT 0,
  "collected_info" TEXT NOT NULL DEFAULT '',
  "logging_interval_seconds" INTEGER NOT NULL DEFAULT 0))sql"},
    {"Sign",
     R"sql(CREATE TABLE "Sign" (
  "sign_id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "link" INTEGER NOT NULL DEFAULT 0,
  "dir" INTEGER NOT NULL DEFAULT 0,
  "sign" TEXT NOT NULL DEFAULT ''))sql"},
    {"Signal",
     R"sql(CREATE TABLE "Signal" (
  "signal" INTEGER NOT NULL PRIMARY KEY,
  "group" INTEGER NOT NULL DEFAULT 0,
  "times" INTEGER NOT NULL DEFAULT 0,
  "nodes" INTEGER NOT NULL DEFAULT 0,
  "type" TEXT NOT NULL DEFAULT '',
  "offset" INTEGER NOT NULL DEFAULT 0))sql"},
    {"Signal_signal_i",
     R"sql(CREATE INDEX "Signal_signal_i"
  ON "Signal" ("signal"))sql"},
    {"Signal_nested_records",
     R"sql(CREATE TABLE "Signal_nested_records" (
  "object_id" INTEGER NOT NULL,
  "index" INTEGER NOT NULL,
  "value_start" REAL NULL DEFAULT 0,
  "value_end" REAL NULL DEFAULT 0,
  "value_timing" INTEGER NOT NULL DEFAULT 0,
  "value_phasing" INTEGER NOT NULL DEFAULT 0,
  CONSTRAINT "object_id_fk"
    FOREIGN KEY ("object_id")
    REFERENCES "Signal" ("signal")
    ON DELETE CASCADE))sql"},
    {"Signal_nested_records_object_id_i",
     R"sql(CREATE INDEX "Signal_nested_records_object_id_i"
  ON "Signal_nested_records" ("object_id"))sql"},
    {"Signal_nested_records_index_i",
     R"sql(CREATE INDEX "Signal_nested_records_index_i"
  ON "Signal_nested_records" ("index"))sql"},
    {"Timing",
     R"sql(CREATE TABLE "Timing" (
  "timing_id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "signal" INTEGER NULL,
  "timing" INTEGER NOT NULL DEFAULT 0,
  "type" INTEGER NOT NULL DEFAULT 0,
  "cycle" INTEGER NOT NULL DEFAULT 0,
  "offset" INTEGER NOT NULL DEFAULT 0,
  "phases" INTEGER NOT NULL DEFAULT 0,
  CONSTRAINT "signal_fk"
    FOREIGN KEY ("signal")
    REFERENCES "Signal" ("signal")
    DEFERRABLE INITIALLY DEFERRED))sql"},
    {"Timing_nested_records",
     R"sql(CREATE TABLE "Timing_nested_records" (
  "object_id" INTEGER NOT NULL,
  "index" INTEGER NOT NULL,
  "value_phase" INTEGER NOT NULL DEFAULT 0,
  "value_barrier" INTEGER NOT NULL DEFAULT 0,
  "value_ring" INTEGER NOT NULL DEFAULT 0,
  "value_position" INTEGER NOT NULL DEFAULT 0,
  "value_minimum" INTEGER NOT NULL DEFAULT 0,
  "value_maximum" INTEGER NOT NULL DEFAULT 0,
  "value_extend" INTEGER NOT NULL DEFAULT 0,
  "value_yellow" INTEGER NOT NULL DEFAULT 0,
  "value_red" INTEGER NOT NULL DEFAULT 0,
  CONSTRAINT "object_id_fk"
    FOREIGN KEY ("object_id")
    REFERENCES "Timing" ("timing_id")
    ON DELETE CASCADE))sql"},
    {"Timing_nested_records_object_id_i",
     R"sql(CREATE INDEX "Timing_nested_records_object_id_i"
  ON "Timing_nested_records" ("object_id"))sql"},
    {"Timing_nested_records_index_i",
     R"sql(CREATE INDEX "Timing_nested_records_index_i"
  ON "Timing_nested_records" ("index"))sql"},
    {"Phasing",
     R"sql(CREATE TABLE "Phasing" (
  "phasing_id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "signal" INTEGER NULL,
  "phasing" INTEGER NOT NULL DEFAULT 0,
  "phase" INTEGER NOT NULL DEFAULT 0,
  "movements" INTEGER NOT NULL DEFAULT 0,
  CONSTRAINT "signal_fk"
    FOREIGN KEY ("signal")
    REFERENCES "Signal" ("signal")
    DEFERRABLE INITIALLY DEFERRED))sql"},
    {"Phasing_nested_records",
     R"sql(CREATE TABLE "Phasing_nested_records" (
  "object_id" INTEGER NOT NULL,
  "index" INTEGER NOT NULL,
  "value_movement" TEXT NOT NULL DEFAULT '',
  "value_link" INTEGER NOT NULL DEFAULT 0,
  "value_dir" INTEGER NOT NULL DEFAULT 0,
  "value_to_link" INTEGER NOT NULL DEFAULT 0,
  "value_protect" TEXT NOT NULL DEFAULT '',
  CONSTRAINT "object_id_fk"
    FOREIGN KEY ("object_id")
    REFERENCES "Phasing" ("phasing_id")
    ON DELETE CASCADE))sql"},
    {"Phasing_nested_records_object_id_i",
     R"sql(CREATE INDEX "Phasing_nested_records_object_id_i"
  ON "Phasing_nested_records" ("object_id"))sql"},
    {"Phasing_nested_records_index_i",
     R"sql(CREATE INDEX "Phasing_nested_records_index_i"
  ON "Phasing_nested_records" ("index"))sql"},
    {"Use_Code",
     R"sql(CREATE TABLE "Use_Code" (
  "use_code" TEXT NOT NULL PRIMARY KEY,
  "rank" INTEGER NOT NULL DEFAULT 0,
  "routable" INTEGER NOT NULL DEFAULT 0,
  "subset_of" TEXT NOT NULL DEFAULT '',
  "superset_of" TEXT NOT NULL DEFAULT '',
  "alternative_labels" TEXT NOT NULL DEFAULT '',
  "notes" TEXT NOT NULL DEFAULT ''))sql"},
    {"Electricity_Grid_Transmission",
     R"sql(CREATE TABLE "Electricity_Grid_Transmission" (
  "Transmission_Bus_ID" INTEGER NOT NULL PRIMARY KEY,
  "name" TEXT NOT NULL DEFAULT ''))sql"},
    {"Electricity_Grid_Transmission_Transmission_Bus_ID_i",
     R"sql(CREATE INDEX "Electricity_Grid_Transmission_Transmission_Bus_ID_i"
  ON "Electricity_Grid_Transmission" ("Transmission_Bus_ID"))sql"},
    {"Electricity_Provider",
     R"sql(CREATE TABLE "Electricity_Provider" (
  "Provider_ID" INTEGER NOT NULL PRIMARY KEY,
  "name" TEXT NOT NULL DEFAULT '',
  "fixed_fee_per_kWh" REAL NULL DEFAULT 0))sql"},
    {"Electricity_Provider_Provider_ID_i",
     R"sql(CREATE INDEX "Electricity_Provider_Provider_ID_i"
  ON "Electricity_Provider" ("Provider_ID"))sql"},
    {"Electricity_Provider_Pricing",
     R"sql(CREATE TABLE "Electricity_Provider_Pricing" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "Provider_ID" INTEGER NOT NULL DEFAULT 0,
  "type" TEXT NOT NULL DEFAULT '',
  "start_seconds" INTEGER NOT NULL DEFAULT 0,
  "end_seconds" INTEGER NOT NULL DEFAULT 0,
  "unit_price" REAL NULL DEFAULT 0))sql"},
    {"Electricity_Provider_Pricing_Provider_ID_i",
     R"sql(CREATE INDEX "Electricity_Provider_Pricing_Provider_ID_i"
  ON "Electricity_Provider_Pricing" ("Provider_ID"))sql"},
    {"EV_Charging_Stations",
     R"sql(CREATE TABLE "EV_Charging_Stations" (
  "ID" INTEGER NOT NULL PRIMARY KEY,
  "Station_Type" INTEGER NULL DEFAULT 0,
  "location" INTEGER NOT NULL DEFAULT 0,
  "zone" INTEGER NOT NULL DEFAULT 0))sql"},
    {"EV_Charging_Stations_ID_i",
     R"sql(CREATE INDEX "EV_Charging_Stations_ID_i"
  ON "EV_Charging_Stations" ("ID"))sql"},
    {"EV_Charging_Station_Plugs",
     R"sql(CREATE TABLE "EV_Charging_Station_Plugs" (
  "plug_count" INTEGER NOT NULL PRIMARY KEY,
  "Station_ID" INTEGER NOT NULL DEFAULT 0,
  "plug_type" INTEGER NOT NULL DEFAULT 0))sql"},
    {"EV_Charging_Station_Plug_Types",
     R"sql(CREATE TABLE "EV_Charging_Station_Plug_Types" (
  "power_source" TEXT NOT NULL DEFAULT '',
  "plug_type_id" INTEGER NOT NULL PRIMARY KEY,
  "power_level" REAL NULL DEFAULT 0))sql"},
    {"EV_Charging_Station_Plug_Types_plug_type_id_i",
     R"sql(CREATE INDEX "EV_Charging_Station_Plug_Types_plug_type_id_i"
  ON "EV_Charging_Station_Plug_Types" ("plug_type_id"))sql"},
    {"EV_Charging_Station_Service_Bays",
     R"sql(CREATE TABLE "EV_Charging_Station_Service_Bays" (
  "Station_ID" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "service_bay_count" INTEGER NOT NULL DEFAULT 0))sql"},
    {"EV_Charging_Station_Pricing",
     R"sql(CREATE TABLE "EV_Charging_Station_Pricing" (
  "Station_ID" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "time_hour" INTEGER NOT NULL DEFAULT 0,
  "unit_price" REAL NULL DEFAULT 0))sql"},
    {"Counties",
     R"sql(CREATE TABLE "Counties" (
  "county" INTEGER NULL DEFAULT 0,
  "x" REAL NULL DEFAULT 0,
  "y" REAL NULL DEFAULT 0,
  "name" TEXT NOT NULL DEFAULT '',
  "statefp" TEXT NOT NULL DEFAULT '',
  "state" TEXT NOT NULL DEFAULT ''))sql"},
};
} // namespace supply_test
