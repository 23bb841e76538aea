#pragma once
// Record classes of the Demand schema: one class per table, one member per column in column order.
#include <memory>
#include <string>
#include <vector>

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

// A fleet; the transit fleet component holds one in memory, it is never stored.
class Fleet
{
public:
    unsigned int fleet = 0;
    std::string name;
};
VELMORA_ORM_RECORD(Fleet);

// Vehicle technology vocabulary: reference tables copied from the input demand database.
class Powertrain_Type
{
public:
    unsigned long type_id = 0;
    std::string type;
};
VELMORA_ORM_RECORD(Powertrain_Type);

class Vehicle_Class
{
public:
    unsigned long class_id = 0;
    std::string class_type;
    int capacity = 0;
    double length = 0;
    double max_speed = 0;
    double max_accel = 0;
    double max_decel = 0;
    int ev_ml_class = 0;
};
VELMORA_ORM_RECORD(Vehicle_Class);

class Fuel_Type
{
public:
    unsigned long type_id = 0;
    std::string type;
};
VELMORA_ORM_RECORD(Fuel_Type);

class Automation_Type
{
public:
    unsigned long type_id = 0;
    std::string type;
    bool acc = false;
    bool cacc = false;
    bool connected_signal = false;
    bool fully_autonomous = false;
};
VELMORA_ORM_RECORD(Automation_Type);

class Connectivity_Type
{
public:
    unsigned long type_id = 0;
    std::string type;
};
VELMORA_ORM_RECORD(Connectivity_Type);

class Vintage_Type
{
public:
    unsigned long type_id = 0;
    std::string type;
};
VELMORA_ORM_RECORD(Vintage_Type);

// Travel modes: a reference table copied from the input demand database.
class Mode
{
public:
    int mode_id = 0;
    std::string mode_description;
};
VELMORA_ORM_RECORD(Mode);

// Energy-model parameters of a combination of vehicle class, powertrain, fuel, automation and vintage.
class EV_Features
{
public:
    int ev_features_id = 0;
    std::shared_ptr<Vehicle_Class> veh_class;
    std::shared_ptr<Powertrain_Type> veh_pwt;
    std::shared_ptr<Fuel_Type> veh_fuel;
    std::shared_ptr<Automation_Type> veh_autolvl;
    std::shared_ptr<Vintage_Type> veh_vintagelvl;
    float veh_mass = 0;
    float veh_whl_roll1 = 0;
    float veh_chas_fa = 0;
    float veh_chas_cd = 0;
    float veh_accelec_pwr = 0;
    float veh_fd_ratio = 0;
    float veh_eng_pwrmax = 0;
    float veh_eng_effmax = 0;
    float veh_mot_pwrmax = 0;
    float veh_mot_effmax = 0;
    float veh_mot2_pwrmax = 0;
    float veh_mot2_effmax = 0;
    float veh_ess_pwrmax = 0;
    float veh_ess_energy = 0;
    float veh_gb_nb = 0;
    float veh_gb_effmax = 0;
};
VELMORA_ORM_RECORD(EV_Features);

// A vehicle type: a combination of the technology types, its EV features and operating cost.
class Vehicle_Type
{
public:
    unsigned long type_id = 0;
    std::shared_ptr<Vehicle_Class> vehicle_class;
    std::shared_ptr<Connectivity_Type> connectivity_type;
    std::shared_ptr<Powertrain_Type> powertrain_type;
    std::shared_ptr<Automation_Type> automation_type;
    std::shared_ptr<Fuel_Type> fuel_type;
    std::shared_ptr<Vintage_Type> vintage_type;
    std::shared_ptr<EV_Features> ev_features_id;
    double operating_cost_per_mile = 0;
};
VELMORA_ORM_RECORD(Vehicle_Type);

// A household or fleet vehicle; `type` and `fleet` are plain ids, not references.
class Vehicle
{
public:
    long long vehicle_id = 0;
    int hhold = 0;
    int parking = 0;
    int L3_wtp = 0;
    int L4_wtp = 0;
    unsigned int type = 0;
    unsigned int fleet = 0;
    int subtype = 0;
};
VELMORA_ORM_RECORD(Vehicle);

// An activity a person performed.
class Activity
{
public:
    int id = 0;
    int seq_num = 0;
    int location_id = 0;
    double start_time = 0;
    double duration = 0;
    std::string mode;
    std::string type;
    std::shared_ptr<Person> person;
    long long trip = 0;
    int origin_id = 0;
};
VELMORA_ORM_RECORD(Activity);

// An activity as planned: the columns of Activity, then its own.
class Planned_Activity : public Activity
{
public:
    int status = 0;
    int plan_time = 0;
};
VELMORA_ORM_RECORD(Planned_Activity);

// A travel plan with the values of one of its legs.
class Plan
{
public:
    unsigned long plan = 0;
    double depart = 0;
    double arrive = 0;
    double activity = 0;
    double walk = 0;
    double drive = 0;
    double transit = 0;
    double wait = 0;
    double other = 0;
    double length = 0;
    double cost = 0;
    int impedance = 0;
    int leg_mode = 0;
    int leg_type = 0;
    int leg_id = 0;
    double leg_time = 0;
    double leg_length = 0;
    double leg_cost = 0;
    int leg_imp = 0;
};
VELMORA_ORM_RECORD(Plan);

// A traveller's position on the network; `person`, `hhold`, `tour` and `trip` are plain numbers.
class Traveler
{
public:
    unsigned long traveler = 0;
    int hhold = 0;
    int person = 0;
    int tour = 0;
    int trip = 0;
    int mode = 0;
    double time = 0;
    double distance = 0;
    double speed = 0;
    int link = 0;
    int dir = 0;
    int lane = 0;
    double offset = 0;
    int route = 0;
};
VELMORA_ORM_RECORD(Traveler);

// A finished trip: the batch router's database output, one row per routed trip.
class Trip
{
public:
    int trip_id = 0;
    int hhold = 0;
    int path = -1;
    int path_multimodal = -1;
    int tour = 0;
    int trip = -1;
    double start = 0;
    double end = 0;
    double duration = 0;
    double experienced_gap = 0;
    int origin = 0;
    int destination = 0;
    int purpose = 0;
    int mode = 0;
    int constraint = 0;
    int priority = 0;
    std::shared_ptr<Vehicle> vehicle;
    int passengers = 0;
    int type = 0;
    int partition = 0;
    std::shared_ptr<Person> person;
    double value_of_travel_time = 0;
    double travel_distance = 0;
    double skim_travel_time = 0;
    double routed_travel_time = 0;
    double access_egress_ovtt = 0;
    double toll = 0;
    int has_artificial_trip = 0;
    int number_of_switches = 0;
    int request = 0;
    double monetary_cost = 0;
    double initial_energy_level = 0;
    double final_energy_level = 0;
};
VELMORA_ORM_RECORD(Trip);

// The values of one stop or link of a transit vehicle run.
class Transit_Vehicle_Links
{
public:
    long long transit_vehicle_trip = 0;
    int transit_vehicle_stop_sequence = 0;
    int link = 0;
    bool dir = false;
    int link_type = 0;
    int Est_Arrival_Time = 0;
    int Act_Arrival_Time = 0;
    int Est_Departure_Time = 0;
    int Act_Departure_Time = 0;
    float Est_Dwell_Time = 0;
    float Act_Dwell_Time = 0;
    float Est_Travel_Time = 0;
    float Act_Travel_Time = 0;
    int Boardings = 0;
    int Alightings = 0;
    int Seated_Load = 0;
    int Seated_Capacity = 0;
    int Standing_Load = 0;
    int Standing_Capacity = 0;
    float start_position = 0;
    float exit_position = 0;
    float length = 0;
    float speed = 0;
};
VELMORA_ORM_COMPOSITE(Transit_Vehicle_Links);

// One run of a transit vehicle, with one element per stop or link in "Transit_Vehicle_links".
class Transit_Vehicle
{
public:
    long long transit_vehicle_trip = 0;
    std::shared_ptr<Vehicle> vehicle;
    int mode = 0;
    int Est_Departure_Time = 0;
    int Act_Departure_Time = 0;
    int Est_Arrival_Time = 0;
    int Act_Arrival_Time = 0;
    int Est_Travel_Time = 0;
    int Act_Travel_Time = 0;
    int Seated_Capacity = 0;
    int Standing_Capacity = 0;
    std::vector<Transit_Vehicle_Links> links;
};
VELMORA_ORM_RECORD(Transit_Vehicle);

// A finished charging event of an electric vehicle (no key).
class EV_Charging
{
public:
    int Station_ID = -1;
    int Location = -1;
    std::string Charging_Fleet_Type;
    std::string Charging_Station_Type;
    int Has_Residential_Charging = 0;
    std::shared_ptr<Vehicle> vehicle;
    std::shared_ptr<Person> person;
    float Input_Power = 0;
    int Time_In = 0;
    int Time_Start = 0;
    int Time_Out = 0;
    float Energy_In_Wh = 0;
    float Energy_Out_Wh = 0;
    float Battery_In = 0;
    float Battery_Out = 0;
    float Charged_Money = 0;
    float Miles_In = 0;
    float Miles_Out = 0;
    int Is_Negative_Battery = 0;
};
VELMORA_ORM_RECORD(EV_Charging);

// A service stop of a ride-hailing vehicle at a charging station (no key).
class TNC_Servicing
{
public:
    int Station_ID = 0;
    float Latitude = 0;
    float Longitude = 0;
    std::shared_ptr<Vehicle> vehicle;
    int Time_In = 0;
    int Time_Out = 0;
    std::string Location_Type;
    int Is_TNC_Vehicle = 0;
    int Is_Cleaning_Only = 0;
    int Is_Artificial_Move = 0;
    int Time_Start = 0;
};
VELMORA_ORM_RECORD(TNC_Servicing);

// A trip leg of a ride-hailing vehicle; `TNC_trip_id` is a plain value beside the key.
class TNC_Trip
{
public:
    int TNC_trip_id_int = 0;
    long long TNC_trip_id = 0;
    int path = -1;
    int path_multimodal_id = -1;
    int tour = 0;
    double start = 0;
    double end = 0;
    double duration = 0;
    int origin = 0;
    int destination = 0;
    int purpose = 0;
    int mode = 9;
    int type = 1;
    std::shared_ptr<Vehicle> vehicle;
    int passengers = 0;
    double travel_distance = 0;
    double skim_travel_time = 0;
    double routed_travel_time = 0;
    double request_time = 0;
    int init_status = 0;
    int final_status = 0;
    double init_battery = -1;
    double final_battery = -1;
    double fare = 0;
    std::shared_ptr<Person> person;
    int request = 0;
    float toll = 0;
    std::string tnc_operator;
    int has_artificial_trip = 0;
};
VELMORA_ORM_RECORD(TNC_Trip);

// A ride-hailing request of a person.
class TNC_Request
{
public:
    int id = 0;
    std::string tnc_operator;
    int TNC_request_id = 0;
    float request_time = 0;
    float reserve_time = 0;
    float assignment_time = 0;
    float pickup_time = 0;
    float dropoff_time = 0;
    float access_walk_duration = 0;
    float egress_walk_duration = 0;
    int origin_location = 0;
    int destination_location = 0;
    int origin_link = 0;
    int destination_link = 0;
    int adjusted_origin_location = 0;
    int adjusted_destination_location = 0;
    int adjusted_origin_link = 0;
    int adjusted_destination_link = 0;
    int origin_zone = 0;
    int destination_zone = 0;
    int service_mode = 0;
    int pooled_service = 0;
    int party_size = 0;
    float estimated_od_travel_time = 0;
    std::shared_ptr<Person> person;
    std::shared_ptr<Vehicle> assigned_vehicle;
    int number_of_attempts = 0;
    float fare = 0;
    float distance = 0;
    float discount = 0;
    float added_time_for_pickup = 0;
    float added_time_for_dropoff = 0;
    int service_type = 0;
    int seating_type = 0;
    float prep_duration = 0;
};
VELMORA_ORM_RECORD(TNC_Request);

// A trip of a micromobility vehicle; `MM_trip_id` is a plain value beside the key.
class MM_Trip
{
public:
    int MM_trip_id_int = 0;
    long long MM_trip_id = 0;
    int path = -1;
    int path_multimodal = -1;
    double start = 0;
    double end = 0;
    int origin = 0;
    int destination = 0;
    int mode = 30;
    int type = 1;
    std::shared_ptr<Vehicle> vehicle;
    double travel_distance = 0;
    double skim_travel_time = 0;
    double routed_travel_time = 0;
    int status = 0;
    std::shared_ptr<Person> person;
};
VELMORA_ORM_RECORD(MM_Trip);

// A parking stay of a vehicle, or a failed search for parking.
class Parking_Records
{
public:
    int id = 0;
    int Parking_ID = -1;
    int Location_ID = -1;
    int Link_ID = -1;
    std::shared_ptr<Vehicle> vehicle;
    std::shared_ptr<Person> person;
    int Time_In = 0;
    int Time_Out = 0;
    int Is_TNC_Vehicle = 0;
    float Cost = 0;
    int Choice_ID = 0;
    bool Escooter_Borrowed = false;
};
VELMORA_ORM_RECORD(Parking_Records);

// One option of a parking choice set that a person weighed.
class Parking_Choice_Records
{
public:
    int id = 0;
    int choice_id = 0;
    std::shared_ptr<Person> person;
    int choice_event_time = 0;
    int is_depart_pk = 0;
    float act_dur_hr = 0;
    int female = 0;
    int hhsize = 0;
    float ln_hhinc = 0;
    int urgent = 0;
    int age_above_60 = 0;
    float ln_dest_empdens = 0;
    float ln_dest_popdens = 0;
    int destination = 0;
    int type = 0;
    float distance_to_G = 0;
    float parking_fee = 0;
    int chosen = 0;
    int garage_id = 0;
    int reserved_or_not = 0;
    int num_garage_choices = 0;
    int garage_choices_existed = 0;
    int can_use_escooter = 0;
};
VELMORA_ORM_RECORD(Parking_Choice_Records);
} // namespace velmora::io
