#include "io/Supply-odb.h"

#include "io/orm/schema_catalog.h"

namespace velmora::io
{
VELMORA_ORM_MAP(Area_Type, "Area_Type")
{
    t.column("area_type", &Area_Type::area_type, "INTEGER NOT NULL PRIMARY KEY");
    t.column("name", &Area_Type::name, "TEXT NOT NULL DEFAULT ''");
    t.column("notes", &Area_Type::notes, "TEXT NOT NULL DEFAULT ''");
}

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
    t.index("zone");
}

VELMORA_ORM_MAP(Node, "Node")
{
    t.column("node", &Node::node, "INTEGER NOT NULL PRIMARY KEY");
    t.column("x", &Node::x, "REAL NULL DEFAULT 0");
    t.column("y", &Node::y, "REAL NULL DEFAULT 0");
    t.column("z", &Node::z, "REAL NULL DEFAULT 0");
    t.column("zone", &Node::zone, "INTEGER NOT NULL DEFAULT 0");
    t.index("node");
}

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

VELMORA_ORM_MAP(Counties, "Counties")
{
    t.column("county", &Counties::county, "INTEGER NULL DEFAULT 0");
    t.column("x", &Counties::x, "REAL NULL DEFAULT 0");
    t.column("y", &Counties::y, "REAL NULL DEFAULT 0");
    t.column("name", &Counties::name, "TEXT NOT NULL DEFAULT ''");
    t.column("statefp", &Counties::statefp, "TEXT NOT NULL DEFAULT ''");
    t.column("state", &Counties::state, "TEXT NOT NULL DEFAULT ''");
}

VELMORA_ORM_MAP_COMPOSITE(shape_geometry)
{
    c.column("x", &shape_geometry::x, "REAL NULL");
    c.column("y", &shape_geometry::y, "REAL NULL");
    c.column("z", &shape_geometry::z, "REAL NULL");
}

namespace
{
// The Supply schema, tables in creation order; each table's indexes and containers follow it.
const orm::record_schema supply_schema("Supply", 2,
                                       {
                                           &orm::mapping_of<Area_Type>,
                                           &orm::mapping_of<Zone>,
                                           &orm::mapping_of<Node>,
                                           &orm::mapping_of<Use_Code>,
                                           &orm::mapping_of<Counties>,
                                       });
} // namespace
} // namespace velmora::io
