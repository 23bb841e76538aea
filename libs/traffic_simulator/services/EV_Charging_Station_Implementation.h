#pragma once
// An electric-vehicle charging station: plugs of several power types, hourly energy prices and, for ride-hailing
// fleets, service bays. Every station is an agent.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Memory_Allocation.h"
#include "core/Simulation_Control.h"
#include "traffic_simulator/Traffic_Simulator_Forward.h"

struct MasterType_IntegratedModel;

namespace velmora::io
{
class Vehicle;
class Person;
} // namespace velmora::io

namespace EV_Charging_Station_Components
{
namespace Types
{
enum Charging_Station_Type_Keys : std::int32_t
{
    PUBLIC = 0,
    PRIVATE_TNC = 1,
    PUBLIC_FREIGHT = 2,
    HOME = 3,
    WORK = 4,
    DEPOT = 5,
    DOCK = 6
};

enum Charging_Fleet_Type_Keys : std::int32_t
{
    PERSONAL = 0,
    TNC = 1,
    FREIGHT = 2
};

// A plug type of at least this power (W) charges fast (DC).
constexpr double fast_charging_power = 50000;

// The hour of the day's 24 prices at a time (s): its whole hours, and hour 23 from 23:00 on, also past midnight.
std::size_t price_hour(float seconds);

// "public", "private_tnc", "public_freight", "home", "work", "depot", "dock".
std::string chargingStationTypeToString(Charging_Station_Type_Keys type);
// "personal", "tnc", "freight".
std::string chargingFleetTypeToString(Charging_Fleet_Type_Keys type);
} // namespace Types

namespace Implementations
{
class EV_Charging_Station_Implementation;
class EV_Charging_Station_Generator_Implementation;

// What a station reads and writes of a vehicle's EV powertrain.
struct EV_Powertrain_Charge_State
{
    float _battery_capacity = 0;         // Wh
    float _battery_level = 0;            // Wh
    float _state_of_charge = 0;          // %
    float _target_state_of_charge = 100; // %
    bool _has_residential_charging = false;
    bool _waiting_for_charge = false; // a freight vehicle waits for this charge before it goes on
    // The station of the charge being planned or made; cleared when the vehicle leaves that station.
    EV_Charging_Station_Implementation* _station = nullptr;
};

// A vehicle as a station sees it: its powertrain (null for a vehicle without one), its kind, its link to the
// station and, for a ride-hailing vehicle, its range and its fleet's charging and servicing parameters.
class Charging_Vehicle
{
public:
    virtual ~Charging_Vehicle() = default;
    // A freight vehicle whose charge ended goes on with its trip.
    virtual void _resume_after_charging() = 0;
    // A ride-hailing vehicle leaves its charging or its servicing state.
    virtual void _end_charging() = 0;
    virtual void _end_servicing() = 0;

    EV_Powertrain_Charge_State* _powertrain = nullptr;
    bool _is_freight = false;
    EV_Charging_Station_Implementation* _charging_station = nullptr;
    float _full_range = 0;      // miles
    float _remaining_range = 0; // miles
    float _charge_to_level = 100;  // %
    float _service_duration = 0;   // s
    float _cleaning_duration = 0;  // s
    // The rows of the output demand database that the vehicle's records refer to (null: none).
    std::shared_ptr<velmora::io::Vehicle> _vehicle_record;
    std::shared_ptr<velmora::io::Person> _person_record;
};

// One vehicle at a station, charging, waiting for a plug or visiting a service bay.
struct Charging_and_Servicing_Info
{
    Charging_Vehicle* vehicle = nullptr;
    float time_in = 0;
    float charge_start = -1;
    float service_start = -1;
    float leave_by = 0;
    float range_in = -1;
    float charged_money = 0;
    float battery_in = 0; // %
    float energy_in = 0;  // Wh
    bool charging = false;
    bool in_service = false;
    bool waiting_for_bay = false;
    bool service_done = false;
    std::int32_t charger = -1;
    bool record_flag = false;
    bool is_tnc = false;
    Types::Charging_Fleet_Type_Keys fleet_type = Types::PERSONAL;
    bool is_freight = false;
    bool cleaning_only = false;
};

// One charging stay.
struct EV_Charging_Record_Implementation
{
    std::int32_t station_id = -1;
    std::int32_t location_id = -1;
    Types::Charging_Fleet_Type_Keys fleet_type = Types::PERSONAL;
    Types::Charging_Station_Type_Keys station_type = Types::PUBLIC;
    bool has_residential_charging = false;
    Charging_Vehicle* vehicle = nullptr;
    float input_power = -1; // W
    float time_in = 0;
    float time_start = 0;
    float time_out = 0;
    float energy_in = 0;  // Wh
    float energy_out = 0; // Wh
    float battery_in = 0; // %
    float battery_out = 0;
    float charged_money = 0;
    float range_in = -1;
    float range_out = -1;
    bool negative_battery = false;
};

// One servicing visit.
struct TNC_Service_Record
{
    std::int32_t station_id = -1;
    Charging_Vehicle* vehicle = nullptr;
    float time_in = 0;
    float time_start = 0;
    float time_out = 0;
    bool cleaning_only = false;
    bool artificial_move = false;
};

// Where stations hand their finished stays and visits: the run's demand recorder.
class Charging_Record_Sink
{
public:
    virtual ~Charging_Record_Sink() = default;
    virtual void _Add_EV_Station_Charging_Record(const EV_Charging_Record_Implementation& record) = 0;
    virtual void _Add_TNC_Service_Record(const TNC_Service_Record& record) = 0;
};

class EV_Charging_Station_Implementation
    : public velmora::Velmora_Component<MasterType_IntegratedModel,
                                        velmora::TypeList<EV_Charging_Station_Implementation, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
public:
    using Zone = Zone_Components::Implementations::Zone_Implementation;
    using Activity_Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;

    ~EV_Charging_Station_Implementation() override = default;

    std::int32_t _id = -1;
    std::int32_t _index = -1;
    // One entry per plug type, at the type's id - 1.
    std::vector<std::int32_t> _plug_type_ids;
    std::vector<std::int32_t> _plug_counts;
    std::vector<std::int32_t> _available_plugs;
    std::vector<float> _power_levels; // W
    std::vector<float> _range_rates;  // miles per minute of charging
    std::vector<float> _hourly_prices; // dollars per kWh, hours 0 to 23
    std::vector<std::string> _power_sources;
    velmora::Spin_Lock _lock{0};
    Types::Charging_Station_Type_Keys _station_type = Types::PUBLIC;
    Zone* _zone = nullptr;
    Activity_Location* _location = nullptr;
    float _update_interval = 300; // seconds
    std::int32_t _service_bays = 0;
    std::int32_t _free_service_bays = 0;
    std::vector<std::unique_ptr<Charging_and_Servicing_Info>> _queue; // arrival order
    // Receives the records of every station, under the station's lock; set once before the run (null: the
    // records are dropped).
    static inline Charging_Record_Sink* record_sink = nullptr;
    // The run's station generator (null: stations keep their plugs); set once before the run and asked only
    // with GENERATE_EVCS.
    static inline EV_Charging_Station_Generator_Implementation* generator = nullptr;

    void _add_to_charging_queue(Charging_Vehicle* vehicle, float leave_by, bool record_flag,
                                Types::Charging_Fleet_Type_Keys fleet_type);
    void _remove_from_charging_queue(Charging_Vehicle* vehicle);
    void _add_TNC_to_service_queue(Charging_Vehicle* vehicle, float time, bool record_flag, bool is_tnc,
                                   bool cleaning_only);
    void _remove_TNC_from_service_queue(Charging_Vehicle* vehicle);
    std::int32_t _find_available_charger();
    std::int32_t _get_number_of_vehicles_at_charger();
    float _get_wait_time(int extra_fast_plugs);
    bool _charge_vehicle(Charging_and_Servicing_Info& entry);
    bool _charge_TNC_vehicle(Charging_and_Servicing_Info& entry);
    void _update_battery_level_and_cost(Charging_and_Servicing_Info& entry);
    void _set_charging_record(const Charging_and_Servicing_Info& entry);
    void _set_tnc_service_record(const Charging_and_Servicing_Info& entry);
    static void update_charge_level(EV_Charging_Station_Implementation* self, velmora::Event_Response& response);
    // Free plugs go to the entries waiting for one, in queue order; the caller holds the lock.
    void _hand_free_plugs();
    // The index of the most powerful plug type (of those the station has plugs of, with_plugs); -1: none.
    std::int32_t _fastest_plug_type(bool with_plugs = true) const;

private:
    // Entries appended from here on; the caller holds the lock.
    Charging_and_Servicing_Info& _append(std::unique_ptr<Charging_and_Servicing_Info> entry);
    // A free service bay for the entry, with the most powerful plug type unless it is only cleaned.
    void _take_service_bay(Charging_and_Servicing_Info& entry);
    float _time_to_finish(const Charging_and_Servicing_Info& entry, std::int32_t plug) const;
    // A waiting entry asks the generator for fast plugs; the changed counts are taken over, also as free
    // plugs. True when plugs were added; the caller holds the lock.
    bool _plugs_added_for(const Charging_and_Servicing_Info& entry);
};
} // namespace Implementations
} // namespace EV_Charging_Station_Components
