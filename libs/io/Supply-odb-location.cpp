// Mappings of the parking, land-use, activity-location, electricity and charging-station records of the
// Supply schema.
#include "io/Supply-odb.h"

namespace velmora::io
{
// Each entry lists the SQL column name, the Parking member it binds and that column's SQL
// declaration. The key is the third entry, parking, which is also named in the index call.
VELMORA_ORM_MAP(Parking, "Parking")
{
    t.column("zone", &Parking::zone, "INTEGER NOT NULL DEFAULT 0");
    t.column("space", &Parking::space, "INTEGER NOT NULL DEFAULT 0");
    t.column("parking", &Parking::parking, "INTEGER NOT NULL PRIMARY KEY");
    t.column("setback", &Parking::setback, "INTEGER NOT NULL DEFAULT 0");
    // walk_link and link are NOT NULL with no DEFAULT, so any inserted row must supply them,
    // unlike the defaulted columns around them.
    t.column("walk_link", &Parking::walk_link, "INTEGER NOT NULL");
    t.column("link", &Parking::link, "INTEGER NOT NULL");
    // The two offsets are the only nullable columns of Parking; both default to 0 when omitted.
    t.column("offset", &Parking::offset, "REAL NULL DEFAULT 0");
    t.column("walk_offset", &Parking::walk_offset, "REAL NULL DEFAULT 0");
    t.column("type", &Parking::type, "TEXT NOT NULL DEFAULT ''");
    t.column("num_escooters", &Parking::num_escooters, "INTEGER NOT NULL DEFAULT 0");
    t.column("close_time", &Parking::close_time, "INTEGER NOT NULL DEFAULT 0");
    t.index("parking");
}

VELMORA_ORM_MAP(Parking_Rule, "Parking_Rule")
{
    t.column("parking_rule", &Parking_Rule::parking_rule, "INTEGER NOT NULL PRIMARY KEY");
    // parking is a plain INTEGER with default 0; no foreign key is declared, so the schema does
    // not tie a rule to an existing Parking row.
    t.column("parking", &Parking_Rule::parking, "INTEGER NOT NULL DEFAULT 0");
    t.column("rule_type", &Parking_Rule::rule_type, "INTEGER NOT NULL DEFAULT 0");
    t.column("rule_priority", &Parking_Rule::rule_priority, "INTEGER NOT NULL DEFAULT 0");
    t.column("min_cost", &Parking_Rule::min_cost, "REAL NULL DEFAULT 0");
    t.column("min_duration", &Parking_Rule::min_duration, "REAL NULL DEFAULT 0");
    t.column("max_duration", &Parking_Rule::max_duration, "REAL NULL DEFAULT 0");
}

VELMORA_ORM_MAP(Parking_Pricing, "Parking_Pricing")
{
    t.column("parking", &Parking_Pricing::parking, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("parking_rule", &Parking_Pricing::parking_rule, "INTEGER NOT NULL DEFAULT 0");
    // The entry window is two INTEGER columns that each default to 0, so an omitted window reads
    // as 0 to 0.
    t.column("entry_start", &Parking_Pricing::entry_start, "INTEGER NOT NULL DEFAULT 0");
    t.column("entry_end", &Parking_Pricing::entry_end, "INTEGER NOT NULL DEFAULT 0");
    t.column("price", &Parking_Pricing::price, "REAL NULL DEFAULT 0");
}

VELMORA_ORM_MAP(Land_Use, "Land_Use")
{
    // The key is TEXT: land uses are identified by name, which Location.land_use also stores as
    // TEXT with default ''.
    t.column("land_use", &Land_Use::land_use, "TEXT NOT NULL PRIMARY KEY");
    // The four is_ flags are NOT NULL without DEFAULT, so every Land_Use insert must give all
    // four.
    t.column("is_home", &Land_Use::is_home, "INTEGER NOT NULL");
    t.column("is_work", &Land_Use::is_work, "INTEGER NOT NULL");
    t.column("is_school", &Land_Use::is_school, "INTEGER NOT NULL");
    t.column("is_discretionary", &Land_Use::is_discretionary, "INTEGER NOT NULL");
    t.column("notes", &Land_Use::notes, "TEXT NOT NULL DEFAULT ''");
}

VELMORA_ORM_MAP(Location, "Location")
{
    // The columns an insert must supply (NOT NULL, no DEFAULT) are link, popsyn_region, walk_link
    // and bike_link; every REAL column here is nullable with default 0.
    t.column("location", &Location::location, "INTEGER NOT NULL PRIMARY KEY");
    t.column("link", &Location::link, "INTEGER NOT NULL");
    t.column("offset", &Location::offset, "REAL NULL DEFAULT 0");
    t.column("setback", &Location::setback, "REAL NULL DEFAULT 0");
    t.column("zone", &Location::zone, "INTEGER NOT NULL DEFAULT 0");
    t.column("area_type", &Location::area_type, "INTEGER NOT NULL DEFAULT 0");
    t.column("notes", &Location::notes, "TEXT NOT NULL DEFAULT ''");
    t.column("popsyn_region", &Location::popsyn_region, "INTEGER NOT NULL");
    t.column("county", &Location::county, "INTEGER NOT NULL DEFAULT 0");
    t.column("x", &Location::x, "REAL NULL DEFAULT 0");
    t.column("y", &Location::y, "REAL NULL DEFAULT 0");
    t.column("avg_parking_cost", &Location::avg_parking_cost, "REAL NULL DEFAULT 0");
    t.column("res_charging", &Location::res_charging, "REAL NULL DEFAULT 0");
    t.column("land_use", &Location::land_use, "TEXT NOT NULL DEFAULT ''");
    t.column("walk_link", &Location::walk_link, "INTEGER NOT NULL");
    t.column("walk_offset", &Location::walk_offset, "REAL NULL DEFAULT 0");
    t.column("walk_setback", &Location::walk_setback, "REAL NULL DEFAULT 0");
    t.column("bike_link", &Location::bike_link, "INTEGER NOT NULL");
    t.column("bike_offset", &Location::bike_offset, "REAL NULL DEFAULT 0");
    t.column("bike_setback", &Location::bike_setback, "REAL NULL DEFAULT 0");
    t.column("Stop_Flag", &Location::Stop_Flag, "INTEGER NOT NULL DEFAULT 0");
    t.index("location");
}

VELMORA_ORM_MAP(Location_Parking, "Location_Parking")
{
    // No primary key or index is declared, so these declarations do not reject two rows with the
    // same location and parking pair.
    t.column("distance", &Location_Parking::distance, "REAL NULL DEFAULT 0");
    t.column("location", &Location_Parking::location, "INTEGER NOT NULL DEFAULT 0");
    t.column("parking", &Location_Parking::parking, "INTEGER NOT NULL DEFAULT 0");
}

VELMORA_ORM_MAP(Location_Links, "Location_Links")
{
    // Declared like Location_Parking with link in place of parking: there is no key, so repeated
    // location and link pairs are accepted.
    t.column("distance", &Location_Links::distance, "REAL NULL DEFAULT 0");
    t.column("location", &Location_Links::location, "INTEGER NOT NULL DEFAULT 0");
    t.column("link", &Location_Links::link, "INTEGER NOT NULL DEFAULT 0");
}

VELMORA_ORM_MAP(Electricity_Grid_Transmission, "Electricity_Grid_Transmission")
{
    t.column("Transmission_Bus_ID", &Electricity_Grid_Transmission::Transmission_Bus_ID,
             "INTEGER NOT NULL PRIMARY KEY");
    t.column("name", &Electricity_Grid_Transmission::name, "TEXT NOT NULL DEFAULT ''");
    t.index("Transmission_Bus_ID");
}

VELMORA_ORM_MAP(Electricity_Provider, "Electricity_Provider")
{
    // Provider_ID is the key here, while in Electricity_Provider_Pricing it is a plain defaulted
    // INTEGER with no foreign key declared between the two.
    t.column("Provider_ID", &Electricity_Provider::Provider_ID, "INTEGER NOT NULL PRIMARY KEY");
    t.column("name", &Electricity_Provider::name, "TEXT NOT NULL DEFAULT ''");
    t.column("fixed_fee_per_kWh", &Electricity_Provider::fixed_fee_per_kWh, "REAL NULL DEFAULT 0");
    t.index("Provider_ID");
}

VELMORA_ORM_MAP(Electricity_Provider_Pricing, "Electricity_Provider_Pricing")
{
    // The index names Provider_ID, which is not the key, so several pricing rows can share one
    // provider and still be indexed by it.
    t.column("id", &Electricity_Provider_Pricing::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("Provider_ID", &Electricity_Provider_Pricing::Provider_ID, "INTEGER NOT NULL DEFAULT 0");
    t.column("type", &Electricity_Provider_Pricing::type, "TEXT NOT NULL DEFAULT ''");
    // start_seconds and end_seconds are INTEGER with default 0; no constraint orders them.
    t.column("start_seconds", &Electricity_Provider_Pricing::start_seconds, "INTEGER NOT NULL DEFAULT 0");
    t.column("end_seconds", &Electricity_Provider_Pricing::end_seconds, "INTEGER NOT NULL DEFAULT 0");
    t.column("unit_price", &Electricity_Provider_Pricing::unit_price, "REAL NULL DEFAULT 0");
    t.index("Provider_ID");
}

VELMORA_ORM_MAP(EV_Charging_Stations, "EV_Charging_Stations")
{
    t.column("ID", &EV_Charging_Stations::ID, "INTEGER NOT NULL PRIMARY KEY");
    // Station_Type is the only nullable INTEGER column in these mappings, while location and zone
    // are NOT NULL with default 0.
    t.column("Station_Type", &EV_Charging_Stations::Station_Type, "INTEGER NULL DEFAULT 0");
    t.column("location", &EV_Charging_Stations::location, "INTEGER NOT NULL DEFAULT 0");
    t.column("zone", &EV_Charging_Stations::zone, "INTEGER NOT NULL DEFAULT 0");
    t.index("ID");
}

VELMORA_ORM_MAP(EV_Charging_Station_Plugs, "EV_Charging_Station_Plugs")
{
    t.column("plug_count", &EV_Charging_Station_Plugs::plug_count, "INTEGER NOT NULL PRIMARY KEY");
    t.column("Station_ID", &EV_Charging_Station_Plugs::Station_ID, "INTEGER NOT NULL DEFAULT 0");
    t.column("plug_type", &EV_Charging_Station_Plugs::plug_type, "INTEGER NOT NULL DEFAULT 0");
}

VELMORA_ORM_MAP(EV_Charging_Station_Plug_Types, "EV_Charging_Station_Plug_Types")
{
    t.column("power_source", &EV_Charging_Station_Plug_Types::power_source, "TEXT NOT NULL DEFAULT ''");
    // The key is the second entry, plug_type_id; power_source comes before it and defaults to ''.
    t.column("plug_type_id", &EV_Charging_Station_Plug_Types::plug_type_id, "INTEGER NOT NULL PRIMARY KEY");
    t.column("power_level", &EV_Charging_Station_Plug_Types::power_level, "REAL NULL DEFAULT 0");
    t.index("plug_type_id");
}

VELMORA_ORM_MAP(EV_Charging_Station_Service_Bays, "EV_Charging_Station_Service_Bays")
{
    t.column("Station_ID", &EV_Charging_Station_Service_Bays::Station_ID,
             "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("service_bay_count", &EV_Charging_Station_Service_Bays::service_bay_count,
             "INTEGER NOT NULL DEFAULT 0");
}

VELMORA_ORM_MAP(EV_Charging_Station_Pricing, "EV_Charging_Station_Pricing")
{
    t.column("Station_ID", &EV_Charging_Station_Pricing::Station_ID,
             "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("time_hour", &EV_Charging_Station_Pricing::time_hour, "INTEGER NOT NULL DEFAULT 0");
    // unit_price is a nullable REAL with default 0, declared the same way as the unit_price of
    // Electricity_Provider_Pricing.
    t.column("unit_price", &EV_Charging_Station_Pricing::unit_price, "REAL NULL DEFAULT 0");
}
} // namespace velmora::io
