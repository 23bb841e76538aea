/*
 * Binds each freight record class to its database table through VELMORA_ORM_MAP, where every
 * `t.column` call pairs a column name with a member pointer and one of the shared SQL definition
 * strings declared just below. The tables hold reference data (NAICS land uses, county distances,
 * rail, air, truck and international port data), then establishments, firms, trade flows,
 * shipments, shipment legs and deliveries, and the tables that join them. Tables refer to each
 * other only through plain integer columns such as trade_pair, shipment, leg and tour, because no
 * reference between tables is declared in these mappings. All mappings are then gathered into one
 * schema named "Freight" with version 2, with the tables listed in a fixed order.
 */
#include "io/Freight-odb.h"

#include "io/orm/schema_catalog.h"

namespace velmora::io::freight
{
namespace
{
// Ordinary integer columns reject NULL, and DEFAULT 0 fills any such column that an insert leaves
// out.
constexpr const char* integer = "INTEGER NOT NULL DEFAULT 0";
// Admits NULL and still defaults to 0. It is used only for the leading id column of
// Naics_Landuses, Establishment, Firm, Trade_Flow and Shipment.
constexpr const char* nullable_integer = "INTEGER NULL DEFAULT 0";
// Unlike the other definitions, this one has no default. An insert that leaves a flag column out
// therefore fails instead of storing a value, so every writer must supply is_rail, is_air, the
// three shipment flags and the two delivery flags.
constexpr const char* flag = "INTEGER NOT NULL";
// Every real column may hold NULL, even though an omitted value becomes 0. A stored row can
// therefore carry NULL in capacities, coordinates, sizes, costs and volumes.
constexpr const char* real = "REAL NULL DEFAULT 0";
// Text columns reject NULL, and an omitted value is stored as the empty string.
constexpr const char* text = "TEXT NOT NULL DEFAULT ''";
} // namespace

// Both columns are text, so every model value is stored as a string and must be parsed by whoever
// reads it.
VELMORA_ORM_MAP(About_Model, "About_Model")
{
    t.column("infoname", &About_Model::infoname, text);
    t.column("infovalue", &About_Model::infovalue, text);
}

VELMORA_ORM_MAP(Migrations, "Migrations")
{
    t.column("migration_id", &Migrations::migration_id, text);
    t.column("description", &Migrations::description, text);
    t.column("applied_at", &Migrations::applied_at, text);
}

// naics is the only key-like column in the reference tables that is allowed to be NULL. land_use
// falls back to the empty string.
VELMORA_ORM_MAP(Naics_Landuses, "Naics_Landuses")
{
    t.column("naics", &Naics_Landuses::naics, nullable_integer);
    t.column("land_use", &Naics_Landuses::land_use, text);
}

// Each row holds two nullable distance values for an ordered county_orig, county_dest pair. Both
// county columns default to 0 when left out.
VELMORA_ORM_MAP(County_Skims, "County_Skims")
{
    t.column("county_orig", &County_Skims::county_orig, integer);
    t.column("county_dest", &County_Skims::county_dest, integer);
    t.column("gcd_miles", &County_Skims::gcd_miles, real);
    t.column("hwy_miles", &County_Skims::hwy_miles, real);
}

// The class is Railport_DB but the table is "Railport". The same class-to-table naming holds for
// Rail_Operator, Airport, International_Port, Establishment, Firm, Trade_Flow and Shipment, so SQL
// must use the table names.
VELMORA_ORM_MAP(Railport_DB, "Railport")
{
    t.column("railport", &Railport_DB::railport, integer);
    t.column("name", &Railport_DB::name, text);
    t.column("capacity", &Railport_DB::capacity, real);
    t.column("x", &Railport_DB::x, real);
    t.column("y", &Railport_DB::y, real);
}

// A two-column join of railport id to location id. Airport_Locations and
// International_Port_Locations have the same shape.
VELMORA_ORM_MAP(Railport_Locations, "Railport_Locations")
{
    t.column("railport", &Railport_Locations::railport, integer);
    t.column("location", &Railport_Locations::location, integer);
}

VELMORA_ORM_MAP(Rail_Operator_DB, "Rail_Operator")
{
    t.column("rail_operator", &Rail_Operator_DB::rail_operator, integer);
    t.column("name", &Rail_Operator_DB::name, text);
    t.column("short_name", &Rail_Operator_DB::short_name, text);
}

// This table and Rail_Operator_Railports link an operator id, under the same rail_operator column
// name used in Rail_Operator, to counties and to railports.
VELMORA_ORM_MAP(Rail_Operator_Counties, "Rail_Operator_Counties")
{
    t.column("rail_operator", &Rail_Operator_Counties::rail_operator, integer);
    t.column("county", &Rail_Operator_Counties::county, integer);
}

VELMORA_ORM_MAP(Rail_Operator_Railports, "Rail_Operator_Railports")
{
    t.column("rail_operator", &Rail_Operator_Railports::rail_operator, integer);
    t.column("railport", &Rail_Operator_Railports::railport, integer);
}

// The columns are listed as x, y, name, capacity, unlike Railport's name, capacity, x, y order.
VELMORA_ORM_MAP(Airport_DB, "Airport")
{
    t.column("airport", &Airport_DB::airport, integer);
    t.column("x", &Airport_DB::x, real);
    t.column("y", &Airport_DB::y, real);
    t.column("name", &Airport_DB::name, text);
    t.column("capacity", &Airport_DB::capacity, real);
}

VELMORA_ORM_MAP(Airport_Locations, "Airport_Locations")
{
    t.column("airport", &Airport_Locations::airport, integer);
    t.column("location", &Airport_Locations::location, integer);
}

// Each row ties an internal_county and an external_county to a location id, all as defaulted
// integers.
VELMORA_ORM_MAP(Truck_Poe, "Truck_Poe")
{
    t.column("internal_county", &Truck_Poe::internal_county, integer);
    t.column("external_county", &Truck_Poe::external_county, integer);
    t.column("location", &Truck_Poe::location, integer);
}

// is_rail and is_air use flag, so an insert must supply both. imports and exports are nullable
// reals.
VELMORA_ORM_MAP(International_Port_DB, "International_Port")
{
    t.column("international_port", &International_Port_DB::international_port, integer);
    t.column("name", &International_Port_DB::name, text);
    t.column("county", &International_Port_DB::county, integer);
    t.column("x", &International_Port_DB::x, real);
    t.column("y", &International_Port_DB::y, real);
    t.column("imports", &International_Port_DB::imports, real);
    t.column("exports", &International_Port_DB::exports, real);
    t.column("is_rail", &International_Port_DB::is_rail, flag);
    t.column("is_air", &International_Port_DB::is_air, flag);
}

VELMORA_ORM_MAP(International_Port_Locations, "International_Port_Locations")
{
    t.column("international_port", &International_Port_Locations::international_port, integer);
    t.column("location", &International_Port_Locations::location, integer);
}

// establishment admits NULL. The firm column is a NOT NULL integer that matches Firm.firm only by
// value.
VELMORA_ORM_MAP(Establishment_DB, "Establishment")
{
    t.column("establishment", &Establishment_DB::establishment, nullable_integer);
    t.column("firm", &Establishment_DB::firm, integer);
    t.column("naics", &Establishment_DB::naics, integer);
    t.column("county", &Establishment_DB::county, integer);
    t.column("location", &Establishment_DB::location, integer);
    t.column("employees", &Establishment_DB::employees, integer);
    t.column("medium_duty_trucks", &Establishment_DB::medium_duty_trucks, integer);
    t.column("heavy_duty_trucks", &Establishment_DB::heavy_duty_trucks, integer);
    t.column("production", &Establishment_DB::production, real);
    t.column("consumption", &Establishment_DB::consumption, real);
}

VELMORA_ORM_MAP(Firm_DB, "Firm")
{
    t.column("firm", &Firm_DB::firm, nullable_integer);
    t.column("naics", &Firm_DB::naics, integer);
    t.column("total_establishments", &Firm_DB::total_establishments, integer);
    t.column("total_employees", &Firm_DB::total_employees, integer);
    t.column("dc_total_area", &Firm_DB::dc_total_area, real);
    t.column("revenue", &Firm_DB::revenue, real);
}

// trade_pair is the value that Shipment rows repeat in their own trade_pair column. supplier,
// receiver and commodity are plain integers.
VELMORA_ORM_MAP(Trade_Flow_DB, "Trade_Flow")
{
    t.column("trade_pair", &Trade_Flow_DB::trade_pair, nullable_integer);
    t.column("supplier", &Trade_Flow_DB::supplier, integer);
    t.column("receiver", &Trade_Flow_DB::receiver, integer);
    t.column("commodity", &Trade_Flow_DB::commodity, integer);
    t.column("annual_demand", &Trade_Flow_DB::annual_demand, real);
    t.column("trade_type", &Trade_Flow_DB::trade_type, integer);
    t.column("external_zone", &Trade_Flow_DB::external_zone, integer);
}

// The three flag columns must be supplied on insert, while trade_pair and mode fall back to 0.
VELMORA_ORM_MAP(Shipment_DB, "Shipment")
{
    t.column("shipment", &Shipment_DB::shipment, nullable_integer);
    t.column("trade_pair", &Shipment_DB::trade_pair, integer);
    t.column("mode", &Shipment_DB::mode, integer);
    t.column("total_cost", &Shipment_DB::total_cost, real);
    t.column("shipment_size", &Shipment_DB::shipment_size, real);
    t.column("order_interval", &Shipment_DB::order_interval, real);
    t.column("use_distribution", &Shipment_DB::use_distribution, flag);
    t.column("is_in_simulation_day", &Shipment_DB::is_in_simulation_day, flag);
    t.column("is_sampled", &Shipment_DB::is_sampled, flag);
}

// A leg is addressed by the shipment and leg pair. Port_Share and Shipment_Delivery refer to legs
// by the same two values.
VELMORA_ORM_MAP(Shipment_Legs, "Shipment_Legs")
{
    t.column("carrier", &Shipment_Legs::carrier, integer);
    t.column("carrier_location", &Shipment_Legs::carrier_location, integer);
    t.column("shipment", &Shipment_Legs::shipment, integer);
    t.column("leg", &Shipment_Legs::leg, integer);
    t.column("truckload", &Shipment_Legs::truckload, integer);
    t.column("leg_type", &Shipment_Legs::leg_type, integer);
    t.column("origin_location", &Shipment_Legs::origin_location, integer);
    t.column("destination_location", &Shipment_Legs::destination_location, integer);
    t.column("truckload_size", &Shipment_Legs::truckload_size, real);
}

// Legs are numbered within a tour. off_hour_delivery is a defaulted integer, while is_e_commerce
// and pickup_trip are flags that must be supplied.
VELMORA_ORM_MAP(Delivery, "Delivery")
{
    t.column("tour", &Delivery::tour, integer);
    t.column("leg", &Delivery::leg, integer);
    t.column("origin_location", &Delivery::origin_location, integer);
    t.column("destination_location", &Delivery::destination_location, integer);
    t.column("volume", &Delivery::volume, real);
    t.column("is_e_commerce", &Delivery::is_e_commerce, flag);
    t.column("pickup_trip", &Delivery::pickup_trip, flag);
    t.column("off_hour_delivery", &Delivery::off_hour_delivery, integer);
}

// Links a shipment leg, given as shipment and shipment_leg, to a delivery leg, given as tour and
// tour_leg. Those pairs match the shipment, leg columns of Shipment_Legs and the tour, leg columns
// of Delivery.
VELMORA_ORM_MAP(Shipment_Delivery, "Shipment_Delivery")
{
    t.column("shipment", &Shipment_Delivery::shipment, integer);
    t.column("shipment_leg", &Shipment_Delivery::shipment_leg, integer);
    t.column("tour", &Shipment_Delivery::tour, integer);
    t.column("tour_leg", &Shipment_Delivery::tour_leg, integer);
}

// Ties a port to a shipment leg by shipment and leg. weight is the only nullable column here.
VELMORA_ORM_MAP(Port_Share, "Port_Share")
{
    t.column("port", &Port_Share::port, integer);
    t.column("shipment", &Port_Share::shipment, integer);
    t.column("leg", &Port_Share::leg, integer);
    t.column("weight", &Port_Share::weight, real);
    t.column("mode", &Port_Share::mode, integer);
}

namespace
{
// The Freight schema, tables in creation order (firms and shipments after the reference tables).
const orm::record_schema freight_schema("Freight", 2,
                                        {
                                            &orm::mapping_of<About_Model>,
                                            &orm::mapping_of<Migrations>,
                                            &orm::mapping_of<Naics_Landuses>,
                                            &orm::mapping_of<County_Skims>,
                                            &orm::mapping_of<Railport_DB>,
                                            &orm::mapping_of<Railport_Locations>,
                                            &orm::mapping_of<Rail_Operator_DB>,
                                            &orm::mapping_of<Rail_Operator_Counties>,
                                            &orm::mapping_of<Rail_Operator_Railports>,
                                            &orm::mapping_of<Airport_DB>,
                                            &orm::mapping_of<Airport_Locations>,
                                            &orm::mapping_of<Truck_Poe>,
                                            &orm::mapping_of<International_Port_DB>,
                                            &orm::mapping_of<International_Port_Locations>,
                                            &orm::mapping_of<Establishment_DB>,
                                            &orm::mapping_of<Firm_DB>,
                                            &orm::mapping_of<Trade_Flow_DB>,
                                            &orm::mapping_of<Shipment_DB>,
                                            &orm::mapping_of<Shipment_Legs>,
                                            &orm::mapping_of<Delivery>,
                                            &orm::mapping_of<Shipment_Delivery>,
                                            &orm::mapping_of<Port_Share>,
                                        });
} // namespace
} // namespace velmora::io::freight
