#pragma once
// Record classes of the Demand schema: one class per table, one member per column in column order.
#include <memory>
#include <string>

#include "io/orm/nullable.h"
#include "io/orm/record.h"

namespace velmora::io
{
// Model information: a key-value table.
class About_Model
{
public:
    std::string infoname;
    std::string infovalue;
};
VELMORA_ORM_RECORD(About_Model);

class Migrations
{
public:
    Migrations() = default;
    Migrations(const Migrations&) = default;
    Migrations& operator=(const Migrations&) = default;
    ~Migrations();

    std::string migration_id;
    std::string description;
    std::string applied_at;
};
VELMORA_ORM_RECORD(Migrations);

class Selection
{
public:
    unsigned long selection = 0;
    int hhold = 0;
    int person = 0;
    int tour = 0;
    int trip = 0;
    int type = 0;
    int partition = 0;
};
VELMORA_ORM_RECORD(Selection);

class Household
{
public:
    orm::nullable<long long> household;
    long long hhold = 0;
    long long location = 0;
    int persons = 0;
    int workers = 0;
    int vehicles = 0;
    int type = 0;
    int income = 0;
    int bikes = 0;
    int housing_unit_type = 0;
    int ecom = 0;
    float delRat = 0;
    bool dispose_veh = false;
    int Has_Residential_Charging = 0;
    int num_groceries = 0;
    int num_meals = 0;
    float time_in_home = 0;
};
VELMORA_ORM_RECORD(Household);

class Person;

class Person_Gaps
{
public:
    int id = 0;
    std::shared_ptr<Person> person;
    float avg_gap = 1.0f;
};
VELMORA_ORM_RECORD(Person_Gaps);

class Person
{
public:
    orm::nullable<long long> person;
    int id = 0;
    int school_location_id = 0;
    int work_location_id = 0;
    int age = 0;
    int worker_class = 0;
    int education = 0;
    int industry = 0;
    int employment = 0;
    int gender = 0;
    int income = 0;
    int journey_to_work_arrival_time = 0;
    int journey_to_work_mode = 0;
    int journey_to_work_travel_time = 0;
    int journey_to_work_vehicle_occupancy = 0;
    int marital_status = 0;
    int race = 0;
    int school_enrollment = 0;
    int school_grade_level = 0;
    int work_hours = 0;
    int telecommute_level = 0;
    bool transit_pass = false;
    int disability = 2;
    float time_in_job = 0;
    bool is_long_term_chooser = true;
    int escooter_use_level = 0;
    std::shared_ptr<Household> household;
};
VELMORA_ORM_RECORD(Person);
} // namespace velmora::io
