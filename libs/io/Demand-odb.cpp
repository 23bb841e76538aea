#include "io/Demand-odb.h"

#include "io/orm/schema_catalog.h"

namespace velmora::io
{
Migrations::~Migrations() = default;

VELMORA_ORM_MAP(About_Model, "About_Model")
{
    t.column("infoname", &About_Model::infoname, "TEXT NOT NULL PRIMARY KEY");
    t.column("infovalue", &About_Model::infovalue, "TEXT NOT NULL DEFAULT ''");
}

VELMORA_ORM_MAP(Migrations, "Migrations")
{
    t.column("migration_id", &Migrations::migration_id, "TEXT NOT NULL PRIMARY KEY");
    t.column("description", &Migrations::description, "TEXT NOT NULL DEFAULT ''");
    t.column("applied_at", &Migrations::applied_at, "TEXT NOT NULL DEFAULT ''");
}

VELMORA_ORM_MAP(Selection, "Selection")
{
    t.column("selection", &Selection::selection, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("hhold", &Selection::hhold, "INTEGER NOT NULL DEFAULT 0");
    t.column("person", &Selection::person, "INTEGER NOT NULL DEFAULT 0");
    t.column("tour", &Selection::tour, "INTEGER NOT NULL DEFAULT 0");
    t.column("trip", &Selection::trip, "INTEGER NOT NULL DEFAULT 0");
    t.column("type", &Selection::type, "INTEGER NOT NULL DEFAULT 0");
    t.column("partition", &Selection::partition, "INTEGER NOT NULL DEFAULT 0");
}

VELMORA_ORM_MAP(Household, "Household")
{
    t.column("household", &Household::household, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("hhold", &Household::hhold, "INTEGER NOT NULL");
    t.column("location", &Household::location, "INTEGER NOT NULL");
    t.column("persons", &Household::persons, "INTEGER NOT NULL DEFAULT 0");
    t.column("workers", &Household::workers, "INTEGER NOT NULL DEFAULT 0");
    t.column("vehicles", &Household::vehicles, "INTEGER NOT NULL DEFAULT 0");
    t.column("type", &Household::type, "INTEGER NOT NULL DEFAULT 0");
    t.column("income", &Household::income, "INTEGER NOT NULL DEFAULT 0");
    t.column("bikes", &Household::bikes, "INTEGER NOT NULL DEFAULT 0");
    t.column("housing_unit_type", &Household::housing_unit_type, "INTEGER NOT NULL DEFAULT 0");
    t.column("ecom", &Household::ecom, "INTEGER NOT NULL DEFAULT 0");
    t.column("delRat", &Household::delRat, "REAL NULL DEFAULT 0");
    t.column("dispose_veh", &Household::dispose_veh, "INTEGER NOT NULL");
    t.column("Has_Residential_Charging", &Household::Has_Residential_Charging, "INTEGER NOT NULL DEFAULT 0");
    t.column("num_groceries", &Household::num_groceries, "INTEGER NOT NULL DEFAULT 0");
    t.column("num_meals", &Household::num_meals, "INTEGER NOT NULL DEFAULT 0");
    t.column("time_in_home", &Household::time_in_home, "REAL NULL DEFAULT 0");
}

VELMORA_ORM_MAP(Person_Gaps, "Person_Gaps")
{
    t.column("id", &Person_Gaps::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("person", &Person_Gaps::person, "INTEGER NULL");
    t.column("avg_gap", &Person_Gaps::avg_gap, "REAL NULL DEFAULT 0");
}

VELMORA_ORM_MAP(Person, "Person")
{
    t.column("person", &Person::person, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("id", &Person::id, "INTEGER NOT NULL DEFAULT 0");
    t.column("school_location_id", &Person::school_location_id, "INTEGER NOT NULL DEFAULT 0");
    t.column("work_location_id", &Person::work_location_id, "INTEGER NOT NULL DEFAULT 0");
    t.column("age", &Person::age, "INTEGER NOT NULL DEFAULT 0");
    t.column("worker_class", &Person::worker_class, "INTEGER NOT NULL DEFAULT 0");
    t.column("education", &Person::education, "INTEGER NOT NULL DEFAULT 0");
    t.column("industry", &Person::industry, "INTEGER NOT NULL DEFAULT 0");
    t.column("employment", &Person::employment, "INTEGER NOT NULL DEFAULT 0");
    t.column("gender", &Person::gender, "INTEGER NOT NULL DEFAULT 0");
    t.column("income", &Person::income, "INTEGER NOT NULL DEFAULT 0");
    t.column("journey_to_work_arrival_time", &Person::journey_to_work_arrival_time,
             "INTEGER NOT NULL DEFAULT 0");
    t.column("journey_to_work_mode", &Person::journey_to_work_mode, "INTEGER NOT NULL DEFAULT 0");
    t.column("journey_to_work_travel_time", &Person::journey_to_work_travel_time,
             "INTEGER NOT NULL DEFAULT 0");
    t.column("journey_to_work_vehicle_occupancy", &Person::journey_to_work_vehicle_occupancy,
             "INTEGER NOT NULL DEFAULT 0");
    t.column("marital_status", &Person::marital_status, "INTEGER NOT NULL DEFAULT 0");
    t.column("race", &Person::race, "INTEGER NOT NULL DEFAULT 0");
    t.column("school_enrollment", &Person::school_enrollment, "INTEGER NOT NULL DEFAULT 0");
    t.column("school_grade_level", &Person::school_grade_level, "INTEGER NOT NULL DEFAULT 0");
    t.column("work_hours", &Person::work_hours, "INTEGER NOT NULL DEFAULT 0");
    t.column("telecommute_level", &Person::telecommute_level, "INTEGER NOT NULL DEFAULT 0");
    t.column("transit_pass", &Person::transit_pass, "INTEGER NOT NULL");
    t.column("disability", &Person::disability, "INTEGER NOT NULL DEFAULT 0");
    t.column("time_in_job", &Person::time_in_job, "REAL NULL DEFAULT 0");
    t.column("is_long_term_chooser", &Person::is_long_term_chooser, "INTEGER NOT NULL");
    t.column("escooter_use_level", &Person::escooter_use_level, "INTEGER NOT NULL DEFAULT 0");
    t.column("household", &Person::household, "INTEGER NOT NULL");
}

namespace
{
// The Demand schema, tables in creation order; each table's indexes and containers follow it.
const orm::record_schema demand_schema("Demand", 2,
                                       {
                                           &orm::mapping_of<About_Model>,
                                           &orm::mapping_of<Migrations>,
                                           &orm::mapping_of<Selection>,
                                           &orm::mapping_of<Household>,
                                           &orm::mapping_of<Person_Gaps>,
                                           &orm::mapping_of<Person>,
                                       });
} // namespace
} // namespace velmora::io
