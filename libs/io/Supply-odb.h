#pragma once
// Record classes of the Supply schema: one class per table, one member per column in column order.
#include <cstdint>
#include <string>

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
    int node_a = 0;
    int node_b = 0;
    double length = 0;
    double setback_a = 0;
    double setback_b = 0;
    int bearing_a = 0;
    int bearing_b = 0;
    std::string type;
    int area_type = 0;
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
} // namespace velmora::io
