#pragma once
// Record classes of the Freight schema: one class per table, one member per column in column order. No table
// has a key, an index or a foreign key, and rows may repeat. A class named with "_DB" maps the table named
// without it.
#include <string>

#include "io/orm/record.h"

namespace velmora::io::freight
{
// Model information as name and value pairs; a name may occur in several rows.
class About_Model
{
public:
    std::string infoname;
    std::string infovalue;
};
VELMORA_ORM_RECORD(About_Model);

// One row per applied migration.
class Migrations
{
public:
    std::string migration_id;
    std::string description;
    std::string applied_at;
};
VELMORA_ORM_RECORD(Migrations);

// Land use of a NAICS industry code.
class Naics_Landuses
{
public:
    int naics = 0;
    std::string land_use;
};
VELMORA_ORM_RECORD(Naics_Landuses);

// Distances between an origin and a destination county.
class County_Skims
{
public:
    int county_orig = 0;
    int county_dest = 0;
    double gcd_miles = 0;
    double hwy_miles = 0;
};
VELMORA_ORM_RECORD(County_Skims);

class Railport_DB
{
public:
    int railport = -1;
    std::string name;
    double capacity = 0;
    double x = 0;
    double y = 0;
};
VELMORA_ORM_RECORD(Railport_DB);

// A location served by a rail port.
class Railport_Locations
{
public:
    int railport = -1;
    int location = -1;
};
VELMORA_ORM_RECORD(Railport_Locations);

class Rail_Operator_DB
{
public:
    int rail_operator = -1;
    std::string name;
    std::string short_name;
};
VELMORA_ORM_RECORD(Rail_Operator_DB);

class Rail_Operator_Counties
{
public:
    int rail_operator = -1;
    int county = -1;
};
VELMORA_ORM_RECORD(Rail_Operator_Counties);

class Rail_Operator_Railports
{
public:
    int rail_operator = -1;
    int railport = -1;
};
VELMORA_ORM_RECORD(Rail_Operator_Railports);

// Coordinates come before the name here, unlike Railport.
class Airport_DB
{
public:
    int airport = -1;
    double x = 0;
    double y = 0;
    std::string name;
    double capacity = 0;
};
VELMORA_ORM_RECORD(Airport_DB);

class Airport_Locations
{
public:
    int airport = -1;
    int location = -1;
};
VELMORA_ORM_RECORD(Airport_Locations);

// A location for a pair of an internal and an external county.
class Truck_Poe
{
public:
    int internal_county = -1;
    int external_county = -1;
    int location = -1;
};
VELMORA_ORM_RECORD(Truck_Poe);

// An international port with its import and export volumes.
class International_Port_DB
{
public:
    int international_port = -1;
    std::string name;
    int county = -1;
    double x = 0;
    double y = 0;
    double imports = 0;
    double exports = 0;
    bool is_rail = true;
    bool is_air = true;
};
VELMORA_ORM_RECORD(International_Port_DB);

class International_Port_Locations
{
public:
    int international_port = -1;
    int location = -1;
};
VELMORA_ORM_RECORD(International_Port_Locations);

class Establishment_DB
{
public:
    int establishment = 0;
    int firm = 0;
    int naics = 0;
    int county = 0;
    int location = -1;
    int employees = 0;
    int medium_duty_trucks = 0;
    int heavy_duty_trucks = 0;
    double production = 0;
    double consumption = 0;
};
VELMORA_ORM_RECORD(Establishment_DB);

class Firm_DB
{
public:
    int firm = 0;
    int naics = 0;
    int total_establishments = 0;
    int total_employees = 0;
    double dc_total_area = 0;
    double revenue = 0;
};
VELMORA_ORM_RECORD(Firm_DB);

// Annual demand of a commodity between a supplier and a receiver.
class Trade_Flow_DB
{
public:
    int trade_pair = 0;
    int supplier = 0;
    int receiver = 0;
    int commodity = 0;
    double annual_demand = 0;
    int trade_type = 0;
    int external_zone = 0;
};
VELMORA_ORM_RECORD(Trade_Flow_DB);

class Shipment_DB
{
public:
    int shipment = -1;
    int trade_pair = -1;
    int mode = -1;
    double total_cost = 0;
    double shipment_size = 0;
    double order_interval = 0;
    bool use_distribution = false;
    bool is_in_simulation_day = false;
    bool is_sampled = false;
};
VELMORA_ORM_RECORD(Shipment_DB);

// A leg of a shipment with its carrier.
class Shipment_Legs
{
public:
    int carrier = -1;
    int carrier_location = -1;
    int shipment = -1;
    int leg = -1;
    int truckload = 0;
    int leg_type = -1;
    int origin_location = -1;
    int destination_location = -1;
    double truckload_size = 0;
};
VELMORA_ORM_RECORD(Shipment_Legs);

// A leg of a delivery tour.
class Delivery
{
public:
    int tour = 0;
    int leg = 0;
    int origin_location = 0;
    int destination_location = 0;
    double volume = 0;
    bool is_e_commerce = false;
    bool pickup_trip = false;
    int off_hour_delivery = -1;
};
VELMORA_ORM_RECORD(Delivery);

// Links a shipment leg to a tour leg.
class Shipment_Delivery
{
public:
    int shipment = -1;
    int shipment_leg = -1;
    int tour = -1;
    int tour_leg = -1;
};
VELMORA_ORM_RECORD(Shipment_Delivery);

// A port with a shipment leg, its weight and its mode.
class Port_Share
{
public:
    int port = -1;
    int shipment = -1;
    int leg = -1;
    double weight = 0;
    int mode = -1;
};
VELMORA_ORM_RECORD(Port_Share);
} // namespace velmora::io::freight
