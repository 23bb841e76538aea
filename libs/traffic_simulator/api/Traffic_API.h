#pragma once
// The function table through which an outside traffic controller, loaded into the same process, reads link,
// signal, detector and vehicle states, takes over signals and prepares their plans, caps the speed of single
// vehicles and hears of vehicles entering and leaving the network. A controller is compiled against the
// records and the table below: their layout must not change.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "traveler_simulator/Vehicle_Callbacks.h"

namespace Network_Components::Implementations
{
class Network_Implementation;
}

namespace velmora
{
// One entry of a connection's row list; the system leaves the list empty.
using API_ROW_TYPE = std::int32_t;

// Speed asked of the controller for a vehicle under its control: current speed, spacing to the leader, the
// speed the link's model computed (m/s), lane count and vehicle id; a non-negative answer caps the model's speed.
using API_Speed_Function = float (*)(float, float, float, std::int32_t, std::int32_t);
// Told the id of a vehicle.
using API_Vehicle_Callback = void (*)(std::int32_t);

// Seconds throughout.
struct VelmoraSignalState
{
    std::int32_t time_of_day = 0;
    std::int32_t light_duration = 0;
    std::int32_t cycle_length = 0;
    std::int32_t current_phase = 0; // 1-based
    std::int32_t light = 0;         // 0 green, 1 yellow, 2 red
    std::int32_t remaining_time = 0;
    std::int32_t cycle_leftover_time = 0;
};

struct API_Link_Static_Data
{
    double length = 0;              // metres
    double free_flow_speed = 0;     // m/s
    double backward_wave_speed = 0; // m/s
    double jam_density = 0;         // per mile per lane, scaled
    std::int32_t num_lanes = 0;
    std::int32_t spare_1 = 0; // not filled
    std::int32_t spare_2 = 0; // not filled
    std::int32_t downstream_is_signalized = 0;
    std::int32_t upstream_node = 0;
    std::int32_t downstream_node = 0;
};

struct API_Vehicle_State
{
    std::int32_t time = 0; // seconds since the simulation start
    std::int32_t vehicle_id = 0;
    std::int32_t current_link = -1;
    std::int32_t next_link = -1;
    // 0 running on the main lanes, 1 exit queue (heading through), 2 left-turn pocket, 3 right-turn pocket.
    std::int32_t location = 0;
    double distance = 0; // metres to the downstream end of the current link
    double speed = 0;    // m/s
};

struct API_Vehicle_Static_Data
{
    std::int32_t vehicle_id = 0;
    std::int32_t in_network = 0;
    std::int32_t spare_1 = 0; // not filled
    std::int32_t spare_2 = 0; // not filled
    std::int32_t current_link = -1;
    std::int32_t next_link = -1;
    std::int32_t spare_3 = 0; // not filled
    std::int32_t spare_4 = 0; // not filled
    double position = 0; // metres from the upstream end of the current link
    double speed = 0;    // m/s
};

struct API_Vehicle_Trip_Data
{
    std::int32_t vehicle_id = 0;
    float departure_time = 0; // seconds
    std::int32_t origin_location = -1;
    std::int32_t destination_location = -1;
    std::int32_t current_link = -1;
    std::vector<std::int32_t> route; // link uuids in trip order
};

// One turn movement of an intersection.
struct API_Connection
{
    std::int32_t inbound_link = -1;
    std::int32_t outbound_link = -1;
    std::int32_t movement_id = -1;
    std::vector<API_ROW_TYPE> rows;
    std::int32_t turn_type = 3; // 0 through, 1 left, 2 right, 3 U-turn
    std::int32_t direction = 0;
    std::int32_t num_lanes = -1;
    std::int32_t index = -1; // position in the configuration's connections
};

struct API_Phase
{
    std::int32_t index = 0;
    std::int32_t phase_number = 0; // index + 1
    std::int32_t minimum_green = 0;
    std::int32_t clearance = 0; // yellow + red
    std::int32_t yellow = 0;
    std::vector<API_Connection> protected_connections;
    std::vector<API_Connection> permitted_connections;
    std::vector<API_Connection> stop_permit_connections;
};

struct API_Intersection_Configuration
{
    std::int32_t node_id = -1;
    std::vector<API_Phase> phases;
    std::vector<API_Connection> connections;
    std::int32_t junction_type = 0;
};

// The controller's table, slot by slot.
struct TrafficAPIFunctions
{
    std::string (*get_simulation_dir)();
    void (*enable_api_control)(std::int32_t node);
    void (*disable_api_control)(std::int32_t node);
    void (*get_current_plan)(std::int32_t node, std::int32_t& cycle_length, std::int32_t& cycle_end,
                             std::vector<std::int32_t>& green_times);
    void (*set_next_plan)(std::int32_t node, std::int32_t start_time, std::vector<std::int32_t> green_times);
    void (*switch_to_phase)(std::int32_t node, std::int32_t phase_number);
    std::int32_t (*get_number_of_vehicles_in_link)(std::int32_t link);
    std::int32_t (*get_number_of_vehicles_in_pocket)(std::int32_t link, std::int32_t unused);
    std::int32_t (*get_number_of_vehicles_heading_left_pocket)(std::int32_t link);
    std::int32_t (*get_number_of_vehicles_heading_right_pocket)(std::int32_t link);
    std::int32_t (*get_number_of_vehicles_heading_thru_pocket)(std::int32_t link);
    float (*get_loop_detector_occupancy)(std::int32_t sensor);
    float (*get_loop_detector_count)(std::int32_t sensor);
    void (*get_traffic_signal_state)(std::int32_t node, VelmoraSignalState& state);
    void (*get_vehicle_states_at_link)(std::int32_t link, std::vector<API_Vehicle_State>& states);
    void (*get_vehicle_state)(std::int32_t vehicle, API_Vehicle_State& state);
    void (*get_junction_configuration)(std::int32_t node, API_Intersection_Configuration& configuration);
    void (*get_link_static_data)(std::int32_t link, API_Link_Static_Data& data);
    void (*enable_vehicle_control)(std::int32_t vehicle, API_Speed_Function speed_function);
    void (*register_load_callback)(API_Vehicle_Callback callback);
    void (*register_unload_callback)(API_Vehicle_Callback callback);
    void (*disable_vehicle_control)(std::int32_t vehicle);
    bool (*is_vehicle_controlled)(std::int32_t vehicle);
    void (*get_vehicles_static_data)(std::vector<API_Vehicle_Static_Data>& vehicles);
    void (*get_vehicle_trip_data)(std::int32_t vehicle, API_Vehicle_Trip_Data& trip);
};

// The layout a controller is compiled against (64-bit, the standard library's three-pointer vector).
namespace api_layout
{
static_assert(sizeof(void*) == 8 && sizeof(std::vector<std::int32_t>) == 24, "layout fixed for LP64");
static_assert(sizeof(API_ROW_TYPE) == 4);
static_assert(std::is_standard_layout_v<VelmoraSignalState> && sizeof(VelmoraSignalState) == 28);
static_assert(offsetof(VelmoraSignalState, time_of_day) == 0 && offsetof(VelmoraSignalState, light_duration) == 4 &&
              offsetof(VelmoraSignalState, cycle_length) == 8 && offsetof(VelmoraSignalState, current_phase) == 12 &&
              offsetof(VelmoraSignalState, light) == 16 && offsetof(VelmoraSignalState, remaining_time) == 20 &&
              offsetof(VelmoraSignalState, cycle_leftover_time) == 24);
static_assert(std::is_standard_layout_v<API_Link_Static_Data> && sizeof(API_Link_Static_Data) == 56);
static_assert(offsetof(API_Link_Static_Data, length) == 0 && offsetof(API_Link_Static_Data, free_flow_speed) == 8 &&
              offsetof(API_Link_Static_Data, backward_wave_speed) == 16 &&
              offsetof(API_Link_Static_Data, jam_density) == 24 && offsetof(API_Link_Static_Data, num_lanes) == 32 &&
              offsetof(API_Link_Static_Data, spare_1) == 36 && offsetof(API_Link_Static_Data, spare_2) == 40 &&
              offsetof(API_Link_Static_Data, downstream_is_signalized) == 44 &&
              offsetof(API_Link_Static_Data, upstream_node) == 48 &&
              offsetof(API_Link_Static_Data, downstream_node) == 52);
static_assert(std::is_standard_layout_v<API_Vehicle_State> && sizeof(API_Vehicle_State) == 40);
static_assert(offsetof(API_Vehicle_State, time) == 0 && offsetof(API_Vehicle_State, vehicle_id) == 4 &&
              offsetof(API_Vehicle_State, current_link) == 8 && offsetof(API_Vehicle_State, next_link) == 12 &&
              offsetof(API_Vehicle_State, location) == 16 && offsetof(API_Vehicle_State, distance) == 24 &&
              offsetof(API_Vehicle_State, speed) == 32);
static_assert(std::is_standard_layout_v<API_Vehicle_Static_Data> && sizeof(API_Vehicle_Static_Data) == 48);
static_assert(offsetof(API_Vehicle_Static_Data, vehicle_id) == 0 && offsetof(API_Vehicle_Static_Data, in_network) == 4 &&
              offsetof(API_Vehicle_Static_Data, current_link) == 16 &&
              offsetof(API_Vehicle_Static_Data, next_link) == 20 && offsetof(API_Vehicle_Static_Data, position) == 32 &&
              offsetof(API_Vehicle_Static_Data, speed) == 40);
static_assert(std::is_standard_layout_v<API_Vehicle_Trip_Data> && sizeof(API_Vehicle_Trip_Data) == 48);
static_assert(offsetof(API_Vehicle_Trip_Data, vehicle_id) == 0 && offsetof(API_Vehicle_Trip_Data, departure_time) == 4 &&
              offsetof(API_Vehicle_Trip_Data, origin_location) == 8 &&
              offsetof(API_Vehicle_Trip_Data, destination_location) == 12 &&
              offsetof(API_Vehicle_Trip_Data, current_link) == 16 && offsetof(API_Vehicle_Trip_Data, route) == 24);
static_assert(std::is_standard_layout_v<API_Connection> && sizeof(API_Connection) == 56);
static_assert(offsetof(API_Connection, inbound_link) == 0 && offsetof(API_Connection, outbound_link) == 4 &&
              offsetof(API_Connection, movement_id) == 8 && offsetof(API_Connection, rows) == 16 &&
              offsetof(API_Connection, turn_type) == 40 && offsetof(API_Connection, direction) == 44 &&
              offsetof(API_Connection, num_lanes) == 48 && offsetof(API_Connection, index) == 52);
static_assert(std::is_standard_layout_v<API_Phase> && sizeof(API_Phase) == 96);
static_assert(offsetof(API_Phase, index) == 0 && offsetof(API_Phase, phase_number) == 4 &&
              offsetof(API_Phase, minimum_green) == 8 && offsetof(API_Phase, clearance) == 12 &&
              offsetof(API_Phase, yellow) == 16 && offsetof(API_Phase, protected_connections) == 24 &&
              offsetof(API_Phase, permitted_connections) == 48 && offsetof(API_Phase, stop_permit_connections) == 72);
static_assert(std::is_standard_layout_v<API_Intersection_Configuration> &&
              sizeof(API_Intersection_Configuration) == 64);
static_assert(offsetof(API_Intersection_Configuration, node_id) == 0 &&
              offsetof(API_Intersection_Configuration, phases) == 8 &&
              offsetof(API_Intersection_Configuration, connections) == 32 &&
              offsetof(API_Intersection_Configuration, junction_type) == 56);
static_assert(std::is_standard_layout_v<TrafficAPIFunctions> && sizeof(TrafficAPIFunctions) == 25 * sizeof(void*));
static_assert(offsetof(TrafficAPIFunctions, get_simulation_dir) == 0 * 8 &&
              offsetof(TrafficAPIFunctions, enable_api_control) == 1 * 8 &&
              offsetof(TrafficAPIFunctions, disable_api_control) == 2 * 8 &&
              offsetof(TrafficAPIFunctions, get_current_plan) == 3 * 8 &&
              offsetof(TrafficAPIFunctions, set_next_plan) == 4 * 8 &&
              offsetof(TrafficAPIFunctions, switch_to_phase) == 5 * 8 &&
              offsetof(TrafficAPIFunctions, get_number_of_vehicles_in_link) == 6 * 8 &&
              offsetof(TrafficAPIFunctions, get_number_of_vehicles_in_pocket) == 7 * 8 &&
              offsetof(TrafficAPIFunctions, get_number_of_vehicles_heading_left_pocket) == 8 * 8 &&
              offsetof(TrafficAPIFunctions, get_number_of_vehicles_heading_right_pocket) == 9 * 8 &&
              offsetof(TrafficAPIFunctions, get_number_of_vehicles_heading_thru_pocket) == 10 * 8 &&
              offsetof(TrafficAPIFunctions, get_loop_detector_occupancy) == 11 * 8 &&
              offsetof(TrafficAPIFunctions, get_loop_detector_count) == 12 * 8 &&
              offsetof(TrafficAPIFunctions, get_traffic_signal_state) == 13 * 8 &&
              offsetof(TrafficAPIFunctions, get_vehicle_states_at_link) == 14 * 8 &&
              offsetof(TrafficAPIFunctions, get_vehicle_state) == 15 * 8 &&
              offsetof(TrafficAPIFunctions, get_junction_configuration) == 16 * 8 &&
              offsetof(TrafficAPIFunctions, get_link_static_data) == 17 * 8 &&
              offsetof(TrafficAPIFunctions, enable_vehicle_control) == 18 * 8 &&
              offsetof(TrafficAPIFunctions, register_load_callback) == 19 * 8 &&
              offsetof(TrafficAPIFunctions, register_unload_callback) == 20 * 8 &&
              offsetof(TrafficAPIFunctions, disable_vehicle_control) == 21 * 8 &&
              offsetof(TrafficAPIFunctions, is_vehicle_controlled) == 22 * 8 &&
              offsetof(TrafficAPIFunctions, get_vehicles_static_data) == 23 * 8 &&
              offsetof(TrafficAPIFunctions, get_vehicle_trip_data) == 24 * 8);
} // namespace api_layout
} // namespace velmora

// The program's entry for a controller: fills the controller's table. A controller resolves it by this name.
extern "C" void register_calls(velmora::TrafficAPIFunctions* table);

namespace velmora
{
// The entry's type, for a controller that resolves it at run time.
using Register_Calls_Entry = void (*)(TrafficAPIFunctions*);
} // namespace velmora

namespace API_Components::Implementations
{
// The table's functions. They take no lock of their own and act on the network between engine steps; a
// missing object or an unmet precondition raises a runtime error, which reaches the controller as an
// exception. The two vehicle callbacks are the vehicle's own storage, `load_callback` and `unload_callback`.
struct TrafficAPIFunctionsImpl : Vehicle_Callbacks
{
    using Network = Network_Components::Implementations::Network_Implementation;

    // The network the functions act on; the program sets it once the network is read.
    static inline Network* network = nullptr;

    // Stores the 25 functions in the table, slot by slot; changes nothing else.
    static void register_calls(velmora::TrafficAPIFunctions& table);
    // Call the stored callback with the vehicle's id, when one is stored.
    static void invoke_api_load_callback(std::int32_t vehicle_id);
    static void invoke_api_unload_callback(std::int32_t vehicle_id);

    static std::string get_simulation_dir();
    static void enable_api_control(std::int32_t node);
    static void disable_api_control(std::int32_t node);
    static void get_current_plan(std::int32_t node, std::int32_t& cycle_length, std::int32_t& cycle_end,
                                 std::vector<std::int32_t>& green_times);
    static void set_next_plan(std::int32_t node, std::int32_t start_time, std::vector<std::int32_t> green_times);
    static void switch_to_phase(std::int32_t node, std::int32_t phase_number);
    static std::int32_t get_number_of_vehicles_in_link(std::int32_t link);
    static std::int32_t get_number_of_vehicles_in_pocket(std::int32_t link, std::int32_t unused);
    static std::int32_t get_number_of_vehicles_heading_left_pocket(std::int32_t link);
    static std::int32_t get_number_of_vehicles_heading_right_pocket(std::int32_t link);
    static std::int32_t get_number_of_vehicles_heading_thru_pocket(std::int32_t link);
    static float get_loop_detector_occupancy(std::int32_t sensor);
    static float get_loop_detector_count(std::int32_t sensor);
    static void get_traffic_signal_state(std::int32_t node, velmora::VelmoraSignalState& state);
    static void get_vehicle_states_at_link(std::int32_t link, std::vector<velmora::API_Vehicle_State>& states);
    static void get_vehicle_state(std::int32_t vehicle, velmora::API_Vehicle_State& state);
    static void get_junction_configuration(std::int32_t node, velmora::API_Intersection_Configuration& configuration);
    static void get_link_static_data(std::int32_t link, velmora::API_Link_Static_Data& data);
    static void enable_vehicle_control(std::int32_t vehicle, velmora::API_Speed_Function speed_function);
    static void register_load_callback(velmora::API_Vehicle_Callback callback);
    static void register_unload_callback(velmora::API_Vehicle_Callback callback);
    static void disable_vehicle_control(std::int32_t vehicle);
    static bool is_vehicle_controlled(std::int32_t vehicle);
    static void get_vehicles_static_data(std::vector<velmora::API_Vehicle_Static_Data>& vehicles);
    static void get_vehicle_trip_data(std::int32_t vehicle, velmora::API_Vehicle_Trip_Data& trip);
};
} // namespace API_Components::Implementations
