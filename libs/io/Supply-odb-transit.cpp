// Mappings of the transit and micromobility records of the Supply schema.
#include "io/Supply-odb.h"

namespace velmora::io
{
// A one-column table whose key the data supplies; the agency_id columns of the zone, route, fare
// and stop tables hold this value as a plain integer.
VELMORA_ORM_MAP(Transit_Agencies, "Transit_Agencies")
{
    t.column("agency_id", &Transit_Agencies::agency_id, "INTEGER NOT NULL PRIMARY KEY");
}

// The key is a 64-bit member given by the data; the origin, destination and contains columns of
// Transit_Fare_Rules all refer to this key.
VELMORA_ORM_MAP(Transit_Zones, "Transit_Zones")
{
    t.column("transit_zone_id", &Transit_Zones::transit_zone_id, "INTEGER NOT NULL PRIMARY KEY");
    t.column("agency_id", &Transit_Zones::agency_id, "INTEGER NOT NULL DEFAULT 0");
}

// Of the three capacities only seated_capacity accepts NULL; all three default to 0, and agency_id
// defaults to 0 in the table though the member starts at -1.
VELMORA_ORM_MAP(Transit_Routes, "Transit_Routes")
{
    t.column("route_id", &Transit_Routes::route_id, "INTEGER NOT NULL PRIMARY KEY");
    t.column("agency_id", &Transit_Routes::agency_id, "INTEGER NOT NULL DEFAULT 0");
    t.column("type", &Transit_Routes::type, "INTEGER NOT NULL DEFAULT 0");
    t.column("seated_capacity", &Transit_Routes::seated_capacity, "INTEGER NULL DEFAULT 0");
    t.column("total_capacity", &Transit_Routes::total_capacity, "INTEGER NOT NULL DEFAULT 0");
    t.column("design_capacity", &Transit_Routes::design_capacity, "INTEGER NOT NULL DEFAULT 0");
}

// price and transfer_duration are REAL columns that accept NULL; currency is text defaulting to
// empty, and payment_method and transfer are integers defaulting to 0.
VELMORA_ORM_MAP(Transit_Fare_Attributes, "Transit_Fare_Attributes")
{
    t.column("fare_id", &Transit_Fare_Attributes::fare_id, "INTEGER NOT NULL PRIMARY KEY");
    t.column("agency_id", &Transit_Fare_Attributes::agency_id, "INTEGER NOT NULL DEFAULT 0");
    t.column("price", &Transit_Fare_Attributes::price, "REAL NULL DEFAULT 0");
    t.column("currency", &Transit_Fare_Attributes::currency, "TEXT NOT NULL DEFAULT ''");
    t.column("payment_method", &Transit_Fare_Attributes::payment_method, "INTEGER NOT NULL DEFAULT 0");
    t.column("transfer", &Transit_Fare_Attributes::transfer, "INTEGER NOT NULL DEFAULT 0");
    t.column("transfer_duration", &Transit_Fare_Attributes::transfer_duration, "REAL NULL DEFAULT 0");
}

// No primary key is declared, so nothing here keeps two identical rules out. All five columns are
// object pointers, NOT NULL with no default, so every rule needs a fare, a route and three zones
// set before it is written; each referenced table comes earlier in the schema list.
VELMORA_ORM_MAP(Transit_Fare_Rules, "Transit_Fare_Rules")
{
    t.column("fare_id", &Transit_Fare_Rules::fare_id, "INTEGER NOT NULL");
    t.column("route_id", &Transit_Fare_Rules::route_id, "INTEGER NOT NULL");
    t.column("origin", &Transit_Fare_Rules::origin, "INTEGER NOT NULL");
    t.column("destination", &Transit_Fare_Rules::destination, "INTEGER NOT NULL");
    t.column("contains", &Transit_Fare_Rules::contains, "INTEGER NOT NULL");
}

// zone is an int and transit_zone_id a separate 64-bit column; x, y and z accept NULL and default
// to 0. The index is declared on stop_id, the primary key column.
VELMORA_ORM_MAP(Transit_Stops, "Transit_Stops")
{
    t.column("stop_id", &Transit_Stops::stop_id, "INTEGER NOT NULL PRIMARY KEY");
    t.column("agency_id", &Transit_Stops::agency_id, "INTEGER NOT NULL DEFAULT 0");
    t.column("zone", &Transit_Stops::zone, "INTEGER NOT NULL DEFAULT 0");
    t.column("transit_zone_id", &Transit_Stops::transit_zone_id, "INTEGER NOT NULL DEFAULT 0");
    t.column("x", &Transit_Stops::x, "REAL NULL DEFAULT 0");
    t.column("y", &Transit_Stops::y, "REAL NULL DEFAULT 0");
    t.column("z", &Transit_Stops::z, "REAL NULL DEFAULT 0");
    t.column("has_parking", &Transit_Stops::has_parking, "INTEGER NOT NULL DEFAULT 0");
    t.index("stop_id");
}

// from_node, to_node and pattern_id have no default, so every insert must give them; they are
// 64-bit members, wider than the int transit_link key.
VELMORA_ORM_MAP(Transit_Links, "Transit_Links")
{
    t.column("transit_link", &Transit_Links::transit_link, "INTEGER NOT NULL PRIMARY KEY");
    t.column("from_node", &Transit_Links::from_node, "INTEGER NOT NULL");
    t.column("to_node", &Transit_Links::to_node, "INTEGER NOT NULL");
    t.column("pattern_id", &Transit_Links::pattern_id, "INTEGER NOT NULL");
    t.column("length", &Transit_Links::length, "REAL NULL DEFAULT 0");
    t.column("type", &Transit_Links::type, "INTEGER NOT NULL DEFAULT 0");
}

// Only from_node accepts NULL; to_node must be given. The layout matches Transit_Bike column for
// column.
VELMORA_ORM_MAP(Transit_Walk, "Transit_Walk")
{
    t.column("walk_link", &Transit_Walk::walk_link, "INTEGER NOT NULL PRIMARY KEY");
    t.column("from_node", &Transit_Walk::from_node, "INTEGER NULL");
    t.column("to_node", &Transit_Walk::to_node, "INTEGER NOT NULL");
    t.column("bearing_a", &Transit_Walk::bearing_a, "INTEGER NOT NULL DEFAULT 0");
    t.column("bearing_b", &Transit_Walk::bearing_b, "INTEGER NOT NULL DEFAULT 0");
    t.column("length", &Transit_Walk::length, "REAL NULL DEFAULT 0");
}

// Same columns as Transit_Walk, keyed by bike_link instead, with the same NULL rule on from_node.
VELMORA_ORM_MAP(Transit_Bike, "Transit_Bike")
{
    t.column("bike_link", &Transit_Bike::bike_link, "INTEGER NOT NULL PRIMARY KEY");
    t.column("from_node", &Transit_Bike::from_node, "INTEGER NULL");
    t.column("to_node", &Transit_Bike::to_node, "INTEGER NOT NULL");
    t.column("bearing_a", &Transit_Bike::bearing_a, "INTEGER NOT NULL DEFAULT 0");
    t.column("bearing_b", &Transit_Bike::bearing_b, "INTEGER NOT NULL DEFAULT 0");
    t.column("length", &Transit_Bike::length, "REAL NULL DEFAULT 0");
}

// route_id is a plain 64-bit id with no default, as wide as Transit_Routes::route_id;
// seated_capacity alone accepts NULL.
VELMORA_ORM_MAP(Transit_Patterns, "Transit_Patterns")
{
    t.column("pattern_id", &Transit_Patterns::pattern_id, "INTEGER NOT NULL PRIMARY KEY");
    t.column("route_id", &Transit_Patterns::route_id, "INTEGER NOT NULL");
    t.column("seated_capacity", &Transit_Patterns::seated_capacity, "INTEGER NULL DEFAULT 0");
    t.column("total_capacity", &Transit_Patterns::total_capacity, "INTEGER NOT NULL DEFAULT 0");
    t.column("design_capacity", &Transit_Patterns::design_capacity, "INTEGER NOT NULL DEFAULT 0");
}

// No key is declared, so the mapping puts no uniqueness on pattern_id and index together; several
// links of one pattern written with index left at 0 are not refused.
VELMORA_ORM_MAP(Transit_Pattern_Links, "Transit_Pattern_Links")
{
    t.column("pattern_id", &Transit_Pattern_Links::pattern_id, "INTEGER NOT NULL");
    t.column("index", &Transit_Pattern_Links::index, "INTEGER NOT NULL DEFAULT 0");
    t.column("transit_link", &Transit_Pattern_Links::transit_link, "INTEGER NOT NULL");
}

// pattern_id and stop_id are object pointers, NOT NULL with no default, so both must be set; link
// and dir name a road link by plain integers, and offset is REAL.
VELMORA_ORM_MAP(Transit_Pattern_Mapping, "Transit_Pattern_Mapping")
{
    t.column("pattern_id", &Transit_Pattern_Mapping::pattern_id, "INTEGER NOT NULL");
    t.column("index", &Transit_Pattern_Mapping::index, "INTEGER NOT NULL DEFAULT 0");
    t.column("link", &Transit_Pattern_Mapping::link, "INTEGER NOT NULL DEFAULT 0");
    t.column("dir", &Transit_Pattern_Mapping::dir, "INTEGER NOT NULL DEFAULT 0");
    t.column("stop_id", &Transit_Pattern_Mapping::stop_id, "INTEGER NOT NULL");
    t.column("offset", &Transit_Pattern_Mapping::offset, "REAL NULL DEFAULT 0");
}

// pattern_id is an object pointer and must be set; the remaining six columns all have defaults,
// with arrival_hour, alpha and beta as REAL.
VELMORA_ORM_MAP(Transit_Priors, "Transit_Priors")
{
    t.column("pattern_id", &Transit_Priors::pattern_id, "INTEGER NOT NULL");
    t.column("arrival_hour", &Transit_Priors::arrival_hour, "REAL NULL DEFAULT 0");
    t.column("link_id", &Transit_Priors::link_id, "INTEGER NOT NULL DEFAULT 0");
    t.column("seq_num", &Transit_Priors::seq_num, "INTEGER NOT NULL DEFAULT 0");
    t.column("cnt", &Transit_Priors::cnt, "INTEGER NOT NULL DEFAULT 0");
    t.column("alpha", &Transit_Priors::alpha, "REAL NULL DEFAULT 0");
    t.column("beta", &Transit_Priors::beta, "REAL NULL DEFAULT 0");
}

// Here dir is the column that accepts NULL, while all three capacities are NOT NULL; pattern_id is
// a plain 64-bit id with no default.
VELMORA_ORM_MAP(Transit_Trips, "Transit_Trips")
{
    t.column("trip_id", &Transit_Trips::trip_id, "INTEGER NOT NULL PRIMARY KEY");
    t.column("dir", &Transit_Trips::dir, "INTEGER NULL DEFAULT 0");
    t.column("pattern_id", &Transit_Trips::pattern_id, "INTEGER NOT NULL");
    t.column("seated_capacity", &Transit_Trips::seated_capacity, "INTEGER NOT NULL DEFAULT 0");
    t.column("total_capacity", &Transit_Trips::total_capacity, "INTEGER NOT NULL DEFAULT 0");
    t.column("design_capacity", &Transit_Trips::design_capacity, "INTEGER NOT NULL DEFAULT 0");
}

// No key column; trip_id is a plain 64-bit id rather than an object pointer, and arrival and
// departure are REAL defaulting to 0.
VELMORA_ORM_MAP(Transit_Trips_Schedule, "Transit_Trips_Schedule")
{
    t.column("trip_id", &Transit_Trips_Schedule::trip_id, "INTEGER NOT NULL");
    t.column("index", &Transit_Trips_Schedule::index, "INTEGER NOT NULL DEFAULT 0");
    t.column("arrival", &Transit_Trips_Schedule::arrival, "REAL NULL DEFAULT 0");
    t.column("departure", &Transit_Trips_Schedule::departure, "REAL NULL DEFAULT 0");
}

// The only AUTOINCREMENT key among the transit tables. trip_id is an object pointer to
// Transit_Trips and must be set; begin accepts NULL, end does not.
VELMORA_ORM_MAP(Transit_Trip_Mods, "Transit_Trip_Mods")
{
    t.column("id", &Transit_Trip_Mods::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("trip_id", &Transit_Trip_Mods::trip_id, "INTEGER NOT NULL");
    t.column("begin", &Transit_Trip_Mods::begin, "INTEGER NULL DEFAULT 0");
    t.column("end", &Transit_Trip_Mods::end, "INTEGER NOT NULL DEFAULT 0");
}

// A one-column table like Transit_Agencies, with the key given by the data.
VELMORA_ORM_MAP(Micromobility_Agencies, "Micromobility_Agencies")
{
    t.column("agency_id", &Micromobility_Agencies::agency_id, "INTEGER NOT NULL PRIMARY KEY");
}

// agency_id is an object pointer that must be set, while zone, also an object pointer, sits in a
// column that accepts NULL. The index is declared on the dock_id key column.
VELMORA_ORM_MAP(Micromobility_Docks, "Micromobility_Docks")
{
    t.column("dock_id", &Micromobility_Docks::dock_id, "INTEGER NOT NULL PRIMARY KEY");
    t.column("agency_id", &Micromobility_Docks::agency_id, "INTEGER NOT NULL");
    t.column("zone", &Micromobility_Docks::zone, "INTEGER NULL");
    t.column("x", &Micromobility_Docks::x, "REAL NULL DEFAULT 0");
    t.column("y", &Micromobility_Docks::y, "REAL NULL DEFAULT 0");
    t.column("z", &Micromobility_Docks::z, "REAL NULL DEFAULT 0");
    t.column("regular_docks", &Micromobility_Docks::regular_docks, "INTEGER NOT NULL DEFAULT 0");
    t.column("charging_docks", &Micromobility_Docks::charging_docks, "INTEGER NOT NULL DEFAULT 0");
    t.column("has_parking", &Micromobility_Docks::has_parking, "INTEGER NOT NULL DEFAULT 0");
    t.index("dock_id");
}
} // namespace velmora::io
