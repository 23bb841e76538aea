/*
 * Binds the core network records (area types, zones, nodes, use codes, counties, links and the
 * tables tied to a link) to their table names and columns, and gathers the mappings of all 52
 * record classes of the header into the Supply schema at version 2. Each map block names a table
 * and lists its columns in member order, each with the SQL definition the column is declared with.
 * A composite block describes a value type that other tables embed; it is not a table of its own.
 * A new record class needs both a map block and an entry in the schema list, placed after every
 * table it points to, since the list order is the creation order.
 */
#include "io/Supply-odb.h"

#include "io/orm/schema_catalog.h"

namespace velmora::io
{
// area_type is a key given by the data, with no AUTOINCREMENT, so the database never picks it;
// name and notes are NOT NULL text that default to the empty string.
VELMORA_ORM_MAP(Area_Type, "Area_Type")
{
    t.column("area_type", &Area_Type::area_type, "INTEGER NOT NULL PRIMARY KEY");
    t.column("name", &Area_Type::name, "TEXT NOT NULL DEFAULT ''");
    t.column("notes", &Area_Type::notes, "TEXT NOT NULL DEFAULT ''");
}

// Thirty columns in the order of the Zone members. The percent, income and area values are float
// members written to REAL columns, so a value read back keeps only float precision. The last two
// columns hold plain integers, not object pointers.
VELMORA_ORM_MAP(Zone, "Zone")
{
    t.column("zone", &Zone::zone, "INTEGER NOT NULL PRIMARY KEY");
    t.column("x", &Zone::x, "REAL NULL DEFAULT 0");
    t.column("y", &Zone::y, "REAL NULL DEFAULT 0");
    t.column("z", &Zone::z, "REAL NULL DEFAULT 0");
    t.column("area_type", &Zone::area_type, "INTEGER NOT NULL DEFAULT 0");
    t.column("percent_white", &Zone::percent_white, "REAL NULL DEFAULT 0");
    t.column("percent_black", &Zone::percent_black, "REAL NULL DEFAULT 0");
    t.column("hh_inc_avg", &Zone::hh_inc_avg, "REAL NULL DEFAULT 0");
    t.column("area", &Zone::area, "REAL NULL DEFAULT 0");
    t.column("entertainment_area", &Zone::entertainment_area, "REAL NULL DEFAULT 0");
    t.column("industrial_area", &Zone::industrial_area, "REAL NULL DEFAULT 0");
    t.column("institutional_area", &Zone::institutional_area, "REAL NULL DEFAULT 0");
    t.column("mixed_use_area", &Zone::mixed_use_area, "REAL NULL DEFAULT 0");
    t.column("office_area", &Zone::office_area, "REAL NULL DEFAULT 0");
    t.column("other_area", &Zone::other_area, "REAL NULL DEFAULT 0");
    t.column("residential_area", &Zone::residential_area, "REAL NULL DEFAULT 0");
    t.column("retail_area", &Zone::retail_area, "REAL NULL DEFAULT 0");
    t.column("school_area", &Zone::school_area, "REAL NULL DEFAULT 0");
    t.column("pop_households", &Zone::pop_households, "INTEGER NOT NULL DEFAULT 0");
    t.column("pop_persons", &Zone::pop_persons, "INTEGER NOT NULL DEFAULT 0");
    t.column("pop_group_quarters", &Zone::pop_group_quarters, "INTEGER NOT NULL DEFAULT 0");
    t.column("employment_total", &Zone::employment_total, "INTEGER NOT NULL DEFAULT 0");
    t.column("employment_retail", &Zone::employment_retail, "INTEGER NOT NULL DEFAULT 0");
    t.column("employment_government", &Zone::employment_government, "INTEGER NOT NULL DEFAULT 0");
    t.column("employment_manufacturing", &Zone::employment_manufacturing, "INTEGER NOT NULL DEFAULT 0");
    t.column("employment_services", &Zone::employment_services, "INTEGER NOT NULL DEFAULT 0");
    t.column("employment_industrial", &Zone::employment_industrial, "INTEGER NOT NULL DEFAULT 0");
    t.column("employment_other", &Zone::employment_other, "INTEGER NOT NULL DEFAULT 0");
    t.column("electric_grid_transmission", &Zone::electric_grid_transmission, "INTEGER NOT NULL DEFAULT 0");
    t.column("electricity_provider", &Zone::electricity_provider, "INTEGER NOT NULL DEFAULT 0");
    // The index is declared on zone, the same column that is the primary key.
    t.index("zone");
}

// node is a key given by the data; x, y and z are double members in REAL columns that accept NULL
// and default to 0.
VELMORA_ORM_MAP(Node, "Node")
{
    t.column("node", &Node::node, "INTEGER NOT NULL PRIMARY KEY");
    t.column("x", &Node::x, "REAL NULL DEFAULT 0");
    t.column("y", &Node::y, "REAL NULL DEFAULT 0");
    t.column("z", &Node::z, "REAL NULL DEFAULT 0");
    t.column("zone", &Node::zone, "INTEGER NOT NULL DEFAULT 0");
    // As for Zone, the index is on the primary key column.
    t.index("node");
}

// The only TEXT primary key in this file, so the use code string itself identifies a row and two
// rows may not share it; the label and note columns default to the empty string.
VELMORA_ORM_MAP(Use_Code, "Use_Code")
{
    t.column("use_code", &Use_Code::use_code, "TEXT NOT NULL PRIMARY KEY");
    t.column("rank", &Use_Code::rank, "INTEGER NOT NULL DEFAULT 0");
    t.column("routable", &Use_Code::routable, "INTEGER NOT NULL DEFAULT 0");
    t.column("subset_of", &Use_Code::subset_of, "TEXT NOT NULL DEFAULT ''");
    t.column("superset_of", &Use_Code::superset_of, "TEXT NOT NULL DEFAULT ''");
    t.column("alternative_labels", &Use_Code::alternative_labels, "TEXT NOT NULL DEFAULT ''");
    t.column("notes", &Use_Code::notes, "TEXT NOT NULL DEFAULT ''");
}

// No primary key is declared and county itself accepts NULL, so this mapping neither requires a
// county number nor makes one unique; name, statefp and state default to empty text.
VELMORA_ORM_MAP(Counties, "Counties")
{
    t.column("county", &Counties::county, "INTEGER NULL DEFAULT 0");
    t.column("x", &Counties::x, "REAL NULL DEFAULT 0");
    t.column("y", &Counties::y, "REAL NULL DEFAULT 0");
    t.column("name", &Counties::name, "TEXT NOT NULL DEFAULT ''");
    t.column("statefp", &Counties::statefp, "TEXT NOT NULL DEFAULT ''");
    t.column("state", &Counties::state, "TEXT NOT NULL DEFAULT ''");
}

// Unlike most columns in this file, these three have no default, so a row written without a
// coordinate holds NULL there.
VELMORA_ORM_MAP_COMPOSITE(shape_geometry)
{
    c.column("x", &shape_geometry::x, "REAL NULL");
    c.column("y", &shape_geometry::y, "REAL NULL");
    c.column("z", &shape_geometry::z, "REAL NULL");
}

// Nineteen columns. lanes, fspd and cap each come as an _ab and a _ba column, so one row carries
// both sets of values; node_a and node_b are plain integers, not object pointers to Node, and type
// and use are text.
VELMORA_ORM_MAP(Link, "Link")
{
    t.column("link", &Link::link, "INTEGER NOT NULL PRIMARY KEY");
    t.column("node_a", &Link::node_a, "INTEGER NOT NULL DEFAULT 0");
    t.column("node_b", &Link::node_b, "INTEGER NOT NULL DEFAULT 0");
    t.column("length", &Link::length, "REAL NULL DEFAULT 0");
    t.column("setback_a", &Link::setback_a, "REAL NULL DEFAULT 0");
    t.column("setback_b", &Link::setback_b, "REAL NULL DEFAULT 0");
    t.column("bearing_a", &Link::bearing_a, "INTEGER NOT NULL DEFAULT 0");
    t.column("bearing_b", &Link::bearing_b, "INTEGER NOT NULL DEFAULT 0");
    t.column("type", &Link::type, "TEXT NOT NULL DEFAULT ''");
    t.column("area_type", &Link::area_type, "INTEGER NOT NULL DEFAULT 0");
    t.column("use", &Link::use, "TEXT NOT NULL DEFAULT ''");
    t.column("grade", &Link::grade, "REAL NULL DEFAULT 0");
    t.column("lanes_ab", &Link::lanes_ab, "INTEGER NOT NULL DEFAULT 0");
    t.column("fspd_ab", &Link::fspd_ab, "REAL NULL DEFAULT 0");
    t.column("cap_ab", &Link::cap_ab, "INTEGER NOT NULL DEFAULT 0");
    t.column("lanes_ba", &Link::lanes_ba, "INTEGER NOT NULL DEFAULT 0");
    t.column("fspd_ba", &Link::fspd_ba, "REAL NULL DEFAULT 0");
    t.column("cap_ba", &Link::cap_ba, "INTEGER NOT NULL DEFAULT 0");
    t.column("toll_counterpart", &Link::toll_counterpart, "INTEGER NOT NULL DEFAULT 0");
}

// field is free text while data_value is an INTEGER, so an override value is always stored as an
// integer; link is a plain id that defaults to 0, and the key is given by the data.
VELMORA_ORM_MAP(Link_Overrides, "Link_Overrides")
{
    t.column("link_change_id", &Link_Overrides::link_change_id, "INTEGER NOT NULL PRIMARY KEY");
    t.column("link", &Link_Overrides::link, "INTEGER NOT NULL DEFAULT 0");
    t.column("field", &Link_Overrides::field, "TEXT NOT NULL DEFAULT ''");
    t.column("data_value", &Link_Overrides::data_value, "INTEGER NOT NULL DEFAULT 0");
    t.column("from_time", &Link_Overrides::from_time, "INTEGER NOT NULL DEFAULT 0");
}

// No key is declared, so the mapping allows any number of rows for the same link, direction and
// use; this table spells its direction column out where the other link tables use dir, and speed
// and capacity are REAL.
VELMORA_ORM_MAP(Restricted_Lanes, "Restricted_Lanes")
{
    t.column("link", &Restricted_Lanes::link, "INTEGER NOT NULL DEFAULT 0");
    t.column("direction", &Restricted_Lanes::direction, "INTEGER NOT NULL DEFAULT 0");
    t.column("use", &Restricted_Lanes::use, "TEXT NOT NULL DEFAULT ''");
    t.column("lanes", &Restricted_Lanes::lanes, "INTEGER NOT NULL DEFAULT 0");
    t.column("speed", &Restricted_Lanes::speed, "REAL NULL DEFAULT 0");
    t.column("capacity", &Restricted_Lanes::capacity, "REAL NULL DEFAULT 0");
}

// lane_use is a 64-bit member under an AUTOINCREMENT key, so the database assigns it; unlike
// Link::use the use column here is an INTEGER. start, end, offset, length, rate and both delays
// are REAL, every other column an integer defaulting to 0.
VELMORA_ORM_MAP(Lane_Use, "Lane_Use")
{
    t.column("lane_use", &Lane_Use::lane_use, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("link", &Lane_Use::link, "INTEGER NOT NULL DEFAULT 0");
    t.column("dir", &Lane_Use::dir, "INTEGER NOT NULL DEFAULT 0");
    t.column("lanes", &Lane_Use::lanes, "INTEGER NOT NULL DEFAULT 0");
    t.column("use", &Lane_Use::use, "INTEGER NOT NULL DEFAULT 0");
    t.column("type", &Lane_Use::type, "INTEGER NOT NULL DEFAULT 0");
    t.column("min_type", &Lane_Use::min_type, "INTEGER NOT NULL DEFAULT 0");
    t.column("max_type", &Lane_Use::max_type, "INTEGER NOT NULL DEFAULT 0");
    t.column("min_trav", &Lane_Use::min_trav, "INTEGER NOT NULL DEFAULT 0");
    t.column("max_trav", &Lane_Use::max_trav, "INTEGER NOT NULL DEFAULT 0");
    t.column("start", &Lane_Use::start, "REAL NULL DEFAULT 0");
    t.column("end", &Lane_Use::end, "REAL NULL DEFAULT 0");
    t.column("offset", &Lane_Use::offset, "REAL NULL DEFAULT 0");
    t.column("length", &Lane_Use::length, "REAL NULL DEFAULT 0");
    t.column("toll", &Lane_Use::toll, "INTEGER NOT NULL DEFAULT 0");
    t.column("rate", &Lane_Use::rate, "REAL NULL DEFAULT 0");
    t.column("min_delay", &Lane_Use::min_delay, "REAL NULL DEFAULT 0");
    t.column("max_delay", &Lane_Use::max_delay, "REAL NULL DEFAULT 0");
}

// pocket is assigned by the database; link and dir are NOT NULL with no default, so an insert that
// leaves either out is refused, while the other columns fall back to their defaults.
VELMORA_ORM_MAP(Pocket, "Pocket")
{
    t.column("pocket", &Pocket::pocket, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("link", &Pocket::link, "INTEGER NOT NULL");
    t.column("dir", &Pocket::dir, "INTEGER NOT NULL");
    t.column("type", &Pocket::type, "TEXT NOT NULL DEFAULT ''");
    t.column("lanes", &Pocket::lanes, "INTEGER NOT NULL DEFAULT 0");
    t.column("length", &Pocket::length, "REAL NULL DEFAULT 0");
    t.column("offset", &Pocket::offset, "REAL NULL DEFAULT 0");
}

// Connect rows live in the table named "Connection", so SQL that refers to them by hand must use
// that name. conn is database-assigned; link, dir and to_link have no default and must be given,
// while to_dir defaults to 0, and lanes and to_lanes are text.
VELMORA_ORM_MAP(Connect, "Connection")
{
    t.column("conn", &Connect::conn, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("link", &Connect::link, "INTEGER NOT NULL");
    t.column("dir", &Connect::dir, "INTEGER NOT NULL");
    t.column("to_link", &Connect::to_link, "INTEGER NOT NULL");
    t.column("to_dir", &Connect::to_dir, "INTEGER NOT NULL DEFAULT 0");
    t.column("lanes", &Connect::lanes, "TEXT NOT NULL DEFAULT ''");
    t.column("to_lanes", &Connect::to_lanes, "TEXT NOT NULL DEFAULT ''");
    t.column("type", &Connect::type, "TEXT NOT NULL DEFAULT ''");
    t.column("penalty", &Connect::penalty, "INTEGER NOT NULL DEFAULT 0");
    t.column("speed", &Connect::speed, "REAL NULL DEFAULT 0");
    t.column("capacity", &Connect::capacity, "INTEGER NOT NULL DEFAULT 0");
    t.column("in_high", &Connect::in_high, "INTEGER NOT NULL DEFAULT 0");
    t.column("out_high", &Connect::out_high, "INTEGER NOT NULL DEFAULT 0");
}

// No key is declared, so the mapping allows many rows for one link and direction. link and dir
// must be given. md_price and hd_price are the only nullable members among the mappings in this
// file; their REAL NULL columns have no default.
VELMORA_ORM_MAP(Toll_Pricing, "Toll_Pricing")
{
    t.column("link", &Toll_Pricing::link, "INTEGER NOT NULL");
    t.column("dir", &Toll_Pricing::dir, "INTEGER NOT NULL");
    t.column("start_time", &Toll_Pricing::start_time, "INTEGER NOT NULL DEFAULT 0");
    t.column("end_time", &Toll_Pricing::end_time, "INTEGER NOT NULL DEFAULT 0");
    t.column("price", &Toll_Pricing::price, "REAL NULL DEFAULT 0");
    t.column("md_price", &Toll_Pricing::md_price, "REAL NULL");
    t.column("hd_price", &Toll_Pricing::hd_price, "REAL NULL");
}

// Same keyless link-and-direction shape as Toll_Pricing: link and dir must be given, start and end
// times are integers, and capacity_scale is a REAL that defaults to 0.
VELMORA_ORM_MAP(Traffic_Incident, "Traffic_Incident")
{
    t.column("link", &Traffic_Incident::link, "INTEGER NOT NULL");
    t.column("dir", &Traffic_Incident::dir, "INTEGER NOT NULL");
    t.column("start_time", &Traffic_Incident::start_time, "INTEGER NOT NULL DEFAULT 0");
    t.column("end_time", &Traffic_Incident::end_time, "INTEGER NOT NULL DEFAULT 0");
    t.column("capacity_scale", &Traffic_Incident::capacity_scale, "REAL NULL DEFAULT 0");
}

namespace
{
// The Supply schema at version 2: 52 record tables and 3 container tables in creation order, each table's
// indexes and containers right after it; drops run in the exact reverse order, so a table goes before those
// it refers to.
const orm::record_schema supply_schema("Supply", 2,
                                       {
                                           &orm::mapping_of<Area_Type>,
                                           &orm::mapping_of<Zone>,
                                           &orm::mapping_of<Node>,
                                           &orm::mapping_of<Link>,
                                           &orm::mapping_of<Link_Overrides>,
                                           &orm::mapping_of<Restricted_Lanes>,
                                           &orm::mapping_of<Toll_Pricing>,
                                           &orm::mapping_of<Traffic_Incident>,
                                           &orm::mapping_of<Transit_Agencies>,
                                           &orm::mapping_of<Transit_Zones>,
                                           &orm::mapping_of<Transit_Routes>,
                                           &orm::mapping_of<Transit_Fare_Attributes>,
                                           &orm::mapping_of<Transit_Fare_Rules>,
                                           &orm::mapping_of<Transit_Stops>,
                                           &orm::mapping_of<Transit_Links>,
                                           &orm::mapping_of<Transit_Walk>,
                                           &orm::mapping_of<Transit_Bike>,
                                           &orm::mapping_of<Transit_Patterns>,
                                           &orm::mapping_of<Transit_Pattern_Links>,
                                           &orm::mapping_of<Transit_Pattern_Mapping>,
                                           &orm::mapping_of<Transit_Priors>,
                                           &orm::mapping_of<Transit_Trips>,
                                           &orm::mapping_of<Transit_Trips_Schedule>,
                                           &orm::mapping_of<Transit_Trip_Mods>,
                                           &orm::mapping_of<Micromobility_Agencies>,
                                           &orm::mapping_of<Micromobility_Docks>,
                                           &orm::mapping_of<Pocket>,
                                           &orm::mapping_of<Lane_Use>,
                                           &orm::mapping_of<Connect>,
                                           &orm::mapping_of<Parking>,
                                           &orm::mapping_of<Parking_Rule>,
                                           &orm::mapping_of<Parking_Pricing>,
                                           &orm::mapping_of<Land_Use>,
                                           &orm::mapping_of<Location>,
                                           &orm::mapping_of<Location_Parking>,
                                           &orm::mapping_of<Location_Links>,
                                           &orm::mapping_of<Sensor>,
                                           &orm::mapping_of<RoadSideUnit>,
                                           &orm::mapping_of<Sign>,
                                           &orm::mapping_of<Signal>,
                                           &orm::mapping_of<Timing>,
                                           &orm::mapping_of<Phasing>,
                                           &orm::mapping_of<Use_Code>,
                                           &orm::mapping_of<Electricity_Grid_Transmission>,
                                           &orm::mapping_of<Electricity_Provider>,
                                           &orm::mapping_of<Electricity_Provider_Pricing>,
                                           &orm::mapping_of<EV_Charging_Stations>,
                                           &orm::mapping_of<EV_Charging_Station_Plugs>,
                                           &orm::mapping_of<EV_Charging_Station_Plug_Types>,
                                           &orm::mapping_of<EV_Charging_Station_Service_Bays>,
                                           &orm::mapping_of<EV_Charging_Station_Pricing>,
                                           &orm::mapping_of<Counties>,
                                       });
} // namespace
} // namespace velmora::io
