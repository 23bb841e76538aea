#pragma once
// Record classes of the Supply schema: one class per table, one member per column in column order.
#include <string>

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
} // namespace velmora::io
