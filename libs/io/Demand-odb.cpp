/*
 * Maps the Demand metadata, migration, selection, household, person, fleet and vehicle lookup
 * records to tables, and gathers them with the mappings of Demand-odb-trips.cpp into one
 * orm::record_schema named "Demand". Each VELMORA_ORM_MAP block binds a record's members to column
 * names and SQL definition text. demand_schema holds the addresses of orm::mapping_of<T> for 30
 * record types, with no entry for Transit_Vehicle_Links. demand_schema sits in an anonymous
 * namespace and is never named again, so its effect comes from its constructor during static
 * initialization, and a mapping joins this schema only once it is listed there.
 */
#include "io/Demand-odb.h"

#include "io/orm/schema_catalog.h"

namespace velmora::io
{
// The defaulted destructor of Migrations is defined out of line, so this translation unit holds
// its single definition.
Migrations::~Migrations() = default;

// infoname is a TEXT primary key, so About_Model keeps at most one infovalue per name. infovalue
// defaults to the empty string.
VELMORA_ORM_MAP(About_Model, "About_Model")
{
    t.column("infoname", &About_Model::infoname, "TEXT NOT NULL PRIMARY KEY");
    t.column("infovalue", &About_Model::infovalue, "TEXT NOT NULL DEFAULT ''");
}

// migration_id is a TEXT primary key, so a given migration id can be recorded only once.
// applied_at is stored as TEXT with an empty default rather than as a numeric value.
VELMORA_ORM_MAP(Migrations, "Migrations")
{
    t.column("migration_id", &Migrations::migration_id, "TEXT NOT NULL PRIMARY KEY");
    t.column("description", &Migrations::description, "TEXT NOT NULL DEFAULT ''");
    t.column("applied_at", &Migrations::applied_at, "TEXT NOT NULL DEFAULT ''");
}

// Selection's auto-incremented key is selection. hhold, person, tour, trip, type and partition are
// NOT NULL integers defaulting to 0.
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

// Household's key is the auto-incremented household column. hhold, location and dispose_veh are
// NOT NULL with no default, so a row must supply all three, and hhold has no uniqueness
// constraint.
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
    // delRat and time_in_home are the only REAL columns in Household, both nullable with a 0
    // default.
    t.column("delRat", &Household::delRat, "REAL NULL DEFAULT 0");
    t.column("dispose_veh", &Household::dispose_veh, "INTEGER NOT NULL");
    t.column("Has_Residential_Charging", &Household::Has_Residential_Charging, "INTEGER NOT NULL DEFAULT 0");
    t.column("num_groceries", &Household::num_groceries, "INTEGER NOT NULL DEFAULT 0");
    t.column("num_meals", &Household::num_meals, "INTEGER NOT NULL DEFAULT 0");
    t.column("time_in_home", &Household::time_in_home, "REAL NULL DEFAULT 0");
}

// Person_Gaps has its own auto-incremented id, a person column that is nullable with no default,
// and an avg_gap REAL that defaults to 0.
VELMORA_ORM_MAP(Person_Gaps, "Person_Gaps")
{
    t.column("id", &Person_Gaps::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("person", &Person_Gaps::person, "INTEGER NULL");
    t.column("avg_gap", &Person_Gaps::avg_gap, "REAL NULL DEFAULT 0");
}

// Person's key is the person column, while id is a separate integer defaulting to 0. household,
// transit_pass and is_long_term_chooser are NOT NULL with no default, so every row must set them,
// whereas the other attributes fall back to 0.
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
    // time_in_job is the only REAL column in Person.
    t.column("time_in_job", &Person::time_in_job, "REAL NULL DEFAULT 0");
    t.column("is_long_term_chooser", &Person::is_long_term_chooser, "INTEGER NOT NULL");
    t.column("escooter_use_level", &Person::escooter_use_level, "INTEGER NOT NULL DEFAULT 0");
    t.column("household", &Person::household, "INTEGER NOT NULL");
}

// Fleet's key is auto-incremented, and name defaults to the empty string.
VELMORA_ORM_MAP(Fleet, "Fleet")
{
    t.column("fleet", &Fleet::fleet, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("name", &Fleet::name, "TEXT NOT NULL DEFAULT ''");
}

// Powertrain_Type, Fuel_Type, Connectivity_Type and Vintage_Type share one shape: an integer
// type_id primary key declared without AUTOINCREMENT and a TEXT type defaulting to the empty
// string.
VELMORA_ORM_MAP(Powertrain_Type, "Powertrain_Type")
{
    t.column("type_id", &Powertrain_Type::type_id, "INTEGER NOT NULL PRIMARY KEY");
    t.column("type", &Powertrain_Type::type, "TEXT NOT NULL DEFAULT ''");
}

// Vehicle_Class keys on class_id, also without AUTOINCREMENT. length, max_speed, max_accel and
// max_decel are nullable REAL, while capacity and ev_ml_class are NOT NULL integers.
VELMORA_ORM_MAP(Vehicle_Class, "Vehicle_Class")
{
    t.column("class_id", &Vehicle_Class::class_id, "INTEGER NOT NULL PRIMARY KEY");
    t.column("class_type", &Vehicle_Class::class_type, "TEXT NOT NULL DEFAULT ''");
    t.column("capacity", &Vehicle_Class::capacity, "INTEGER NOT NULL DEFAULT 0");
    t.column("length", &Vehicle_Class::length, "REAL NULL DEFAULT 0");
    t.column("max_speed", &Vehicle_Class::max_speed, "REAL NULL DEFAULT 0");
    t.column("max_accel", &Vehicle_Class::max_accel, "REAL NULL DEFAULT 0");
    t.column("max_decel", &Vehicle_Class::max_decel, "REAL NULL DEFAULT 0");
    t.column("ev_ml_class", &Vehicle_Class::ev_ml_class, "INTEGER NOT NULL DEFAULT 0");
}

VELMORA_ORM_MAP(Fuel_Type, "Fuel_Type")
{
    t.column("type_id", &Fuel_Type::type_id, "INTEGER NOT NULL PRIMARY KEY");
    t.column("type", &Fuel_Type::type, "TEXT NOT NULL DEFAULT ''");
}

// Automation_Type adds acc, cacc, connected_signal and fully_autonomous to the shared type_id and
// type shape. All four are NOT NULL with no default, so each row must state all four.
VELMORA_ORM_MAP(Automation_Type, "Automation_Type")
{
    t.column("type_id", &Automation_Type::type_id, "INTEGER NOT NULL PRIMARY KEY");
    t.column("type", &Automation_Type::type, "TEXT NOT NULL DEFAULT ''");
    t.column("acc", &Automation_Type::acc, "INTEGER NOT NULL");
    t.column("cacc", &Automation_Type::cacc, "INTEGER NOT NULL");
    t.column("connected_signal", &Automation_Type::connected_signal, "INTEGER NOT NULL");
    t.column("fully_autonomous", &Automation_Type::fully_autonomous, "INTEGER NOT NULL");
}

VELMORA_ORM_MAP(Connectivity_Type, "Connectivity_Type")
{
    t.column("type_id", &Connectivity_Type::type_id, "INTEGER NOT NULL PRIMARY KEY");
    t.column("type", &Connectivity_Type::type, "TEXT NOT NULL DEFAULT ''");
}

VELMORA_ORM_MAP(Vintage_Type, "Vintage_Type")
{
    t.column("type_id", &Vintage_Type::type_id, "INTEGER NOT NULL PRIMARY KEY");
    t.column("type", &Vintage_Type::type, "TEXT NOT NULL DEFAULT ''");
}

// Mode keys on mode_id without AUTOINCREMENT and pairs it with a TEXT mode_description.
VELMORA_ORM_MAP(Mode, "Mode")
{
    t.column("mode_id", &Mode::mode_id, "INTEGER NOT NULL PRIMARY KEY");
    t.column("mode_description", &Mode::mode_description, "TEXT NOT NULL DEFAULT ''");
}

// The integer columns veh_class, veh_pwt, veh_fuel, veh_autolvl and veh_vintagelvl are nullable
// with no default, and every other veh_ column is a nullable REAL defaulting to 0. In
// demand_schema, EV_Features comes before Vintage_Type and after the other type tables.
VELMORA_ORM_MAP(EV_Features, "EV_Features")
{
    t.column("ev_features_id", &EV_Features::ev_features_id, "INTEGER NOT NULL PRIMARY KEY");
    t.column("veh_class", &EV_Features::veh_class, "INTEGER NULL");
    t.column("veh_pwt", &EV_Features::veh_pwt, "INTEGER NULL");
    t.column("veh_fuel", &EV_Features::veh_fuel, "INTEGER NULL");
    t.column("veh_autolvl", &EV_Features::veh_autolvl, "INTEGER NULL");
    t.column("veh_vintagelvl", &EV_Features::veh_vintagelvl, "INTEGER NULL");
    t.column("veh_mass", &EV_Features::veh_mass, "REAL NULL DEFAULT 0");
    t.column("veh_whl_roll1", &EV_Features::veh_whl_roll1, "REAL NULL DEFAULT 0");
    t.column("veh_chas_fa", &EV_Features::veh_chas_fa, "REAL NULL DEFAULT 0");
    t.column("veh_chas_cd", &EV_Features::veh_chas_cd, "REAL NULL DEFAULT 0");
    t.column("veh_accelec_pwr", &EV_Features::veh_accelec_pwr, "REAL NULL DEFAULT 0");
    t.column("veh_fd_ratio", &EV_Features::veh_fd_ratio, "REAL NULL DEFAULT 0");
    t.column("veh_eng_pwrmax", &EV_Features::veh_eng_pwrmax, "REAL NULL DEFAULT 0");
    t.column("veh_eng_effmax", &EV_Features::veh_eng_effmax, "REAL NULL DEFAULT 0");
    t.column("veh_mot_pwrmax", &EV_Features::veh_mot_pwrmax, "REAL NULL DEFAULT 0");
    t.column("veh_mot_effmax", &EV_Features::veh_mot_effmax, "REAL NULL DEFAULT 0");
    t.column("veh_mot2_pwrmax", &EV_Features::veh_mot2_pwrmax, "REAL NULL DEFAULT 0");
    t.column("veh_mot2_effmax", &EV_Features::veh_mot2_effmax, "REAL NULL DEFAULT 0");
    t.column("veh_ess_pwrmax", &EV_Features::veh_ess_pwrmax, "REAL NULL DEFAULT 0");
    t.column("veh_ess_energy", &EV_Features::veh_ess_energy, "REAL NULL DEFAULT 0");
    t.column("veh_gb_nb", &EV_Features::veh_gb_nb, "REAL NULL DEFAULT 0");
    t.column("veh_gb_effmax", &EV_Features::veh_gb_effmax, "REAL NULL DEFAULT 0");
}

// Besides type_id, Vehicle_Type's seven integer columns are nullable with no default, and
// operating_cost_per_mile is a nullable REAL. In demand_schema, Vehicle_Type follows every type
// table and EV_Features and comes immediately before Vehicle.
VELMORA_ORM_MAP(Vehicle_Type, "Vehicle_Type")
{
    t.column("type_id", &Vehicle_Type::type_id, "INTEGER NOT NULL PRIMARY KEY");
    t.column("vehicle_class", &Vehicle_Type::vehicle_class, "INTEGER NULL");
    t.column("connectivity_type", &Vehicle_Type::connectivity_type, "INTEGER NULL");
    t.column("powertrain_type", &Vehicle_Type::powertrain_type, "INTEGER NULL");
    t.column("automation_type", &Vehicle_Type::automation_type, "INTEGER NULL");
    t.column("fuel_type", &Vehicle_Type::fuel_type, "INTEGER NULL");
    t.column("vintage_type", &Vehicle_Type::vintage_type, "INTEGER NULL");
    t.column("ev_features_id", &Vehicle_Type::ev_features_id, "INTEGER NULL");
    t.column("operating_cost_per_mile", &Vehicle_Type::operating_cost_per_mile, "REAL NULL DEFAULT 0");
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
                                           &orm::mapping_of<Fleet>,
                                           &orm::mapping_of<Powertrain_Type>,
                                           &orm::mapping_of<Vehicle_Class>,
                                           &orm::mapping_of<Fuel_Type>,
                                           &orm::mapping_of<Automation_Type>,
                                           &orm::mapping_of<Connectivity_Type>,
                                           &orm::mapping_of<EV_Features>,
                                           &orm::mapping_of<Mode>,
                                           &orm::mapping_of<Vintage_Type>,
                                           &orm::mapping_of<Vehicle_Type>,
                                           &orm::mapping_of<Vehicle>,
                                           &orm::mapping_of<Activity>,
                                           &orm::mapping_of<Planned_Activity>,
                                           &orm::mapping_of<Plan>,
                                           &orm::mapping_of<Traveler>,
                                           &orm::mapping_of<Trip>,
                                           &orm::mapping_of<Transit_Vehicle>,
                                           &orm::mapping_of<EV_Charging>,
                                           &orm::mapping_of<TNC_Servicing>,
                                           &orm::mapping_of<TNC_Trip>,
                                           &orm::mapping_of<TNC_Request>,
                                           &orm::mapping_of<MM_Trip>,
                                           &orm::mapping_of<Parking_Records>,
                                           &orm::mapping_of<Parking_Choice_Records>,
                                       });
} // namespace
} // namespace velmora::io
