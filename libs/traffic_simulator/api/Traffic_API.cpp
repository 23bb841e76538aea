/*
 * Implements the traffic API that an outside controller calls with intersection node uuids, link
 * uuids, sensor ids and vehicle ids. A C entry point fills the controller's table of function
 * pointers with the static members of TrafficAPIFunctionsImpl. Each call reaches the network
 * through the shared TrafficAPIFunctionsImpl::network pointer by way of lookup helpers. These
 * throw a runtime error naming the calling function when the network, control, plan, vehicle or
 * sensor is missing. For a node, enable_api_control must come before set_next_plan, as it creates
 * the pending plan that set_next_plan edits. The load and unload callbacks live in static members
 * and are skipped while unset.
 */
#include "traffic_simulator/api/Traffic_API.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/Runtime_Error.h"
#include "core/Simulation_Control.h"
#include "core/World.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/control/Intersection_Control_Implementation.h"
#include "traffic_simulator/intersections/Intersection_Implementation.h"
#include "traffic_simulator/intersections/Turn_Movement_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/operations/Traffic_Management_Center_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_simulator/Vehicle_Implementation.h"

// extern "C" keeps the name unmangled, so a loader can find the entry point by its plain name. A
// null table is ignored.
extern "C" void register_calls(velmora::TrafficAPIFunctions* table)
{
    if (table != nullptr) API_Components::Implementations::TrafficAPIFunctionsImpl::register_calls(*table);
}

namespace API_Components::Implementations
{
namespace
{
using Network = TrafficAPIFunctionsImpl::Network;
using Link = Network::Link;
using Intersection = Network::Intersection;
using Vehicle = Network::Vehicle;
using Control = Intersection_Control_Components::Implementations::Intersection_Control_Implementation;
using Plan = Intersection_Control_Components::Implementations::Control_Plan_Implementation;
using Sensor = Sensor_Components::Implementations::Traffic_Sensor_Implementation;
using Link_ID_Dir = Network_Components::Types::Link_ID_Dir;
// Exactly 0.44704 m/s per mph. For example, 30 mph becomes 13.4112 m/s.
constexpr double mph_to_mps = 1397.0 / 3125.0;

// Every other lookup helper goes through this one, so any API call made before a network is set
// throws, naming its caller.
Network& the_network(const char* function)
{
    if (TrafficAPIFunctionsImpl::network == nullptr)
        THROW_EXCEPTION(function << ": the traffic API has no network to act on");
    return *TrafficAPIFunctionsImpl::network;
}

// Looked up by the link's uuid: 2 x database id + direction.
Link* link_of(const char* function, std::int32_t uuid)
{
    return the_network(function).get_link_ptr(Link_ID_Dir::from_internal_id(uuid));
}

// The node is cast to an unsigned uuid before the lookup. An intersection without a control throws
// here, so callers can use the returned reference directly.
Control& control_of(const char* function, std::int32_t node)
{
    Intersection* intersection = the_network(function).get_intersection_by_uuid(static_cast<std::uint32_t>(node));
    if (intersection->intersection_control == nullptr)
        THROW_EXCEPTION(function << ": intersection " << node << " has no control");
    return *intersection->intersection_control;
}

// Takes the control the caller already looked up, so the intersection is not looked up a second
// time.
Plan& current_plan_of(const char* function, std::int32_t node, const Control& control)
{
    if (control.current_control_plan == nullptr)
        THROW_EXCEPTION(function << ": intersection " << node << " has no current control plan");
    return *control.current_control_plan;
}

// A missing id and an id mapped to null both throw the same error.
Vehicle& vehicle_of(const char* function, std::int32_t id)
{
    const auto& table = the_network(function).vehicle_table;
    const auto found = table.find(id);
    if (found == table.end() || found->second == nullptr)
        THROW_EXCEPTION(function << ": no vehicle with id " << id << " in the network's vehicle table");
    return *found->second;
}

Sensor& sensor_of(const char* function, std::int32_t id)
{
    const auto& table = the_network(function).traffic_sensor_table;
    const auto found = table.find(id);
    if (found == table.end() || found->second == nullptr)
        THROW_EXCEPTION(function << ": no traffic sensor with id " << id << " in the network's sensor table");
    return *found->second;
}

// The last value of a history, -1 when it is empty.
float last_or_minus_one(const std::vector<float>& history) { return history.empty() ? -1.0f : history.back(); }

// -1 stands for "no link" in every API record that this file fills.
std::int32_t uuid_or_minus_one(const Link* link) { return link == nullptr ? -1 : link->uuid; }

// The link of the plan's current and following trajectory units; null where the position or the unit is missing.
std::pair<Link*, Link*> current_and_next_link(const Vehicle& vehicle)
{
    // Without a movement plan, there is no position to read, so both links are null.
    if (vehicle.movement_plan == nullptr) return {nullptr, nullptr};
    return {vehicle.movement_plan->current_link(), vehicle.movement_plan->_next_link()};
}

// Seconds since the simulation start at the current iteration: iteration x iteration length (an unsigned 32-bit
// product) / 1000.
std::int32_t iteration_seconds()
{
    // With 1000 ms per iteration, iteration 500 gives 500000 ms, which is 500 s. Integer division
    // drops part-seconds, so 2500 ms gives 2 s.
    const std::uint32_t iteration = velmora::World::Instance()->current_revision()._iteration;
    const std::uint32_t ms = iteration * static_cast<std::uint32_t>(velmora::miliseconds_per_iteration);
    return static_cast<std::int32_t>(ms / 1000u);
}

// May be null. Callers that read scenario fields check for that first.
const Scenario_Components::Implementations::Scenario_Implementation* scenario_of(const Network& network)
{
    return network.scenario;
}
} // namespace

// Each slot gets the static member of the same name. invoke_api_load_callback and
// invoke_api_unload_callback are not put in the table.
void TrafficAPIFunctionsImpl::register_calls(velmora::TrafficAPIFunctions& table)
{
    table.get_simulation_dir = &get_simulation_dir;
    table.enable_api_control = &enable_api_control;
    table.disable_api_control = &disable_api_control;
    table.get_current_plan = &get_current_plan;
    table.set_next_plan = &set_next_plan;
    table.switch_to_phase = &switch_to_phase;
    table.get_number_of_vehicles_in_link = &get_number_of_vehicles_in_link;
    table.get_number_of_vehicles_in_pocket = &get_number_of_vehicles_in_pocket;
    table.get_number_of_vehicles_heading_left_pocket = &get_number_of_vehicles_heading_left_pocket;
    table.get_number_of_vehicles_heading_right_pocket = &get_number_of_vehicles_heading_right_pocket;
    table.get_number_of_vehicles_heading_thru_pocket = &get_number_of_vehicles_heading_thru_pocket;
    table.get_loop_detector_occupancy = &get_loop_detector_occupancy;
    table.get_loop_detector_count = &get_loop_detector_count;
    table.get_traffic_signal_state = &get_traffic_signal_state;
    table.get_vehicle_states_at_link = &get_vehicle_states_at_link;
    table.get_vehicle_state = &get_vehicle_state;
    table.get_junction_configuration = &get_junction_configuration;
    table.get_link_static_data = &get_link_static_data;
    table.enable_vehicle_control = &enable_vehicle_control;
    table.register_load_callback = &register_load_callback;
    table.register_unload_callback = &register_unload_callback;
    table.disable_vehicle_control = &disable_vehicle_control;
    table.is_vehicle_controlled = &is_vehicle_controlled;
    table.get_vehicles_static_data = &get_vehicles_static_data;
    table.get_vehicle_trip_data = &get_vehicle_trip_data;
}

// Does nothing until register_load_callback has stored a callback.
void TrafficAPIFunctionsImpl::invoke_api_load_callback(std::int32_t vehicle_id)
{
    if (load_callback != nullptr) load_callback(vehicle_id);
}

void TrafficAPIFunctionsImpl::invoke_api_unload_callback(std::int32_t vehicle_id)
{
    if (unload_callback != nullptr) unload_callback(vehicle_id);
}

// Replaces any earlier callback. Passing null turns the notifications off, because the invoke
// functions check for null.
void TrafficAPIFunctionsImpl::register_load_callback(velmora::API_Vehicle_Callback callback)
{
    load_callback = callback;
}

void TrafficAPIFunctionsImpl::register_unload_callback(velmora::API_Vehicle_Callback callback)
{
    unload_callback = callback;
}

// Throws when there is no network. Returns an empty string when the network has no scenario.
std::string TrafficAPIFunctionsImpl::get_simulation_dir()
{
    const auto* scenario = scenario_of(the_network("get_simulation_dir"));
    return scenario == nullptr ? std::string() : scenario->output_directory.string();
}

// Both lookups run before any change, so a node without a control or a current plan is left
// untouched.
void TrafficAPIFunctionsImpl::enable_api_control(std::int32_t node)
{
    const char* function = "enable_api_control";
    Control& control = control_of(function, node);
    const Plan& current = current_plan_of(function, node, control);
    // Set before the plans and the configuration call, so a throw from the configuration call
    // leaves the control in API mode with both plans in place.
    control.active_control_type = Intersection_Control_Components::Types::API_CONTROL;
    // Copies of the current plan that name its phase and approach records; plans of an earlier call are freed.
    control.api_base_plan = std::make_unique<Plan>(current);
    control.api_pending_plan = std::make_unique<Plan>(current);
    // Not installed before set_next_plan gives the pending plan an earlier start.
    const float run_end = static_cast<float>(velmora::End_Time_t().value());
    // Both copies start at the run's end time, which keeps them from taking over until
    // set_next_plan moves the pending start earlier.
    control.api_base_plan->starting_time = run_end;
    control.api_pending_plan->starting_time = run_end;
    // An intersection that cannot describe itself to the controller stops here.
    velmora::API_Intersection_Configuration configuration;
    // The configuration is filled and then discarded. The call only checks that the intersection
    // can describe itself.
    control.intersection->_get_intersection_configuration(configuration);
}

// Sets pre-timed control whatever the type was before enabling. The API plans made by
// enable_api_control are left allocated.
void TrafficAPIFunctionsImpl::disable_api_control(std::int32_t node)
{
    control_of("disable_api_control", node).active_control_type =
        Intersection_Control_Components::Types::PRE_TIMED_SIGNAL;
}

// Reads the current plan, not the pending one. Green times are appended one per phase in phase
// order, so the caller should pass an empty vector.
void TrafficAPIFunctionsImpl::get_current_plan(std::int32_t node, std::int32_t& cycle_length, std::int32_t& cycle_end,
                                               std::vector<std::int32_t>& green_times)
{
    const char* function = "get_current_plan";
    const Plan& plan = current_plan_of(function, node, control_of(function, node));
    cycle_length = plan.cycle_length;
    cycle_end = plan.cycle_ending_time;
    for (const auto& phase : plan.phases) green_times.push_back(phase->green_time);
}

// Needs the pending plan from enable_api_control and at least one green time per phase. Green
// times beyond the phase count are ignored.
void TrafficAPIFunctionsImpl::set_next_plan(std::int32_t node, std::int32_t start_time,
                                            std::vector<std::int32_t> green_times)
{
    const char* function = "set_next_plan";
    Control& control = control_of(function, node);
    if (control.api_pending_plan == nullptr)
        THROW_EXCEPTION(function << ": intersection " << node
                                 << " has no pending plan: call enable_api_control for it first");
    Plan& plan = *control.api_pending_plan;
    if (green_times.size() < plan.phases.size())
        THROW_EXCEPTION(function << ": intersection " << node << " needs one green time per phase: "
                                 << plan.phases.size() << " phases, " << green_times.size() << " green times given");
    plan.starting_time = static_cast<float>(start_time);
    // The cycle starts at the whole second of the start time. For example, a start of 3600 with a
    // 90 s cycle gives a cycle of 3600 to 3690.
    plan.cycle_starting_time = static_cast<std::int32_t>(plan.starting_time);
    plan.cycle_ending_time = plan.cycle_starting_time + plan.cycle_length;
    // The phases are the current plan's too: its greens change at once.
    for (std::size_t i = 0; i < plan.phases.size(); ++i) plan.phases[i]->green_time = green_times[i];
}

// Phase numbers are 1-based, as in get_traffic_signal_state. With 4 phases, 0 and 5 throw, and 1
// to 4 are passed on unchanged.
void TrafficAPIFunctionsImpl::switch_to_phase(std::int32_t node, std::int32_t phase_number)
{
    const char* function = "switch_to_phase";
    Control& control = control_of(function, node);
    const Plan& plan = current_plan_of(function, node, control);
    const auto phases = static_cast<std::int32_t>(plan.phases.size());
    if (phase_number < 1 || phase_number > phases)
        THROW_EXCEPTION(function << ": phase " << phase_number << " is not a phase of the current plan of intersection "
                                 << node << ", which has " << phases << " phases");
    control._switch_to_phase(phase_number);
}

// Returns the link's own vehicle count, with no scan of its queues.
std::int32_t TrafficAPIFunctionsImpl::get_number_of_vehicles_in_link(std::int32_t link)
{
    return link_of("get_number_of_vehicles_in_link", link)->link_num_vehicles_in_link;
}

// The second argument is unused. The count adds the vehicles on every outbound movement's
// container to the turning and through queues.
std::int32_t TrafficAPIFunctionsImpl::get_number_of_vehicles_in_pocket(std::int32_t link, std::int32_t)
{
    const Link* inbound = link_of("get_number_of_vehicles_in_pocket", link);
    std::int32_t count = 0;
    for (const auto* movement : inbound->outbound_turn_movements)
        count += static_cast<std::int32_t>(movement->num_vehicles_on_container());
    count += static_cast<std::int32_t>(inbound->turning_vehicle_queue.size());
    count += static_cast<std::int32_t>(inbound->through_vehicle_queue.size());
    return count;
}

std::int32_t TrafficAPIFunctionsImpl::get_number_of_vehicles_heading_left_pocket(std::int32_t link)
{
    return static_cast<std::int32_t>(link_of("get_number_of_vehicles_heading_left_pocket", link)->left_pocket_queue.size());
}

std::int32_t TrafficAPIFunctionsImpl::get_number_of_vehicles_heading_right_pocket(std::int32_t link)
{
    return static_cast<std::int32_t>(
        link_of("get_number_of_vehicles_heading_right_pocket", link)->right_pocket_queue.size());
}

// The through pocket is counted as the link's exit queue.
std::int32_t TrafficAPIFunctionsImpl::get_number_of_vehicles_heading_thru_pocket(std::int32_t link)
{
    return static_cast<std::int32_t>(link_of("get_number_of_vehicles_heading_thru_pocket", link)->exit_queue.size());
}

// The latest occupancy record of the sensor, or -1 before its first record.
float TrafficAPIFunctionsImpl::get_loop_detector_occupancy(std::int32_t sensor)
{
    return last_or_minus_one(sensor_of("get_loop_detector_occupancy", sensor).occupancy_history);
}

// The latest count record of the sensor, or -1 before its first record.
float TrafficAPIFunctionsImpl::get_loop_detector_count(std::int32_t sensor)
{
    return last_or_minus_one(sensor_of("get_loop_detector_count", sensor).count_history);
}

// Throws when the current plan has no phases, since a phase is indexed below.
void TrafficAPIFunctionsImpl::get_traffic_signal_state(std::int32_t node, velmora::VelmoraSignalState& state)
{
    const char* function = "get_traffic_signal_state";
    const Control& control = control_of(function, node);
    const Plan& plan = current_plan_of(function, node, control);
    if (plan.phases.empty())
        THROW_EXCEPTION(function << ": the current control plan of intersection " << node << " has no phases");
    const Network& network = the_network(function);
    // The start time is cut to whole seconds before the interval start is added. A start of 0 and
    // an interval start of 3600 give 3600.
    state.time_of_day = static_cast<std::int32_t>(
        static_cast<float>(static_cast<std::int32_t>(Traffic_Simulator::flow_settings.simulation_start_time)) +
        network.interval_start);

    const std::int32_t cycle = plan.phases_cycle_length();
    const std::int32_t leftover = plan.cycle_leftover_time;
    // Seconds since the cycle began. For example, a 90 s cycle with 70 s left gives 20.
    const std::int32_t elapsed = cycle - leftover;
    const std::int32_t k = control.get_current_phase(&plan);
    state.cycle_length = cycle;
    state.cycle_leftover_time = leftover;
    // The control's phase index is 0-based. The API reports it 1-based.
    state.current_phase = k + 1;

    const auto& phase = *plan.phases[static_cast<std::size_t>(k)];
    const std::int32_t green = phase.green_starting_time;
    const std::int32_t yellow = phase.yellow_starting_time;
    const std::int32_t red = phase.red_starting_time;
    // Colour codes: 0 is green, 1 is yellow, 2 is red. Example: green at 0, yellow at 30, red at
    // 34, red time 56. Elapsed 20 gives green, duration 30, 10 s left. Elapsed 50 gives red,
    // duration 56, and 34 + 56 - 50 = 40 s left.
    if (elapsed < yellow)
    {
        state.light = 0;
        state.light_duration = yellow - green;
        state.remaining_time = yellow - elapsed;
    }
    else if (elapsed < red)
    {
        state.light = 1;
        state.light_duration = red - yellow;
        state.remaining_time = red - elapsed;
    }
    else
    {
        state.light = 2;
        state.light_duration = phase.red_time;
        state.remaining_time = red + phase.red_time - elapsed;
    }
}

// States are appended queue by queue: exit queue (location 1), left pocket (2), right pocket (3),
// then running vehicles (0). Every state gets one shared time.
void TrafficAPIFunctionsImpl::get_vehicle_states_at_link(std::int32_t link,
                                                         std::vector<velmora::API_Vehicle_State>& states)
{
    const char* function = "get_vehicle_states_at_link";
    const Link* on = link_of(function, link);
    const auto* scenario = scenario_of(the_network(function));
    // In strict connected-vehicle mode, vehicles that are not connected are left out.
    const bool connected_only = scenario != nullptr && scenario->api_strict_cv;
    const std::int32_t time = iteration_seconds();
    const std::pair<const velmora::Pointer_Queue<Vehicle*>*, std::int32_t> queues[] = {
        {&on->exit_queue, 1}, {&on->left_pocket_queue, 2}, {&on->right_pocket_queue, 3}, {&on->running_vehicles, 0}};
    for (const auto& [queue, location] : queues)
        for (Vehicle* vehicle : *queue)
        {
            if (connected_only && !vehicle->is_connected()) continue;
            const auto [current, next] = current_and_next_link(*vehicle);
            const auto record = vehicle->_get_state();
            velmora::API_Vehicle_State state;
            state.time = time;
            state.vehicle_id = vehicle->vehicle_id;
            state.current_link = uuid_or_minus_one(current);
            state.next_link = uuid_or_minus_one(next);
            state.location = location;
            // The vehicle stands on this link when its plan names none.
            const Link* measured = current != nullptr ? current : on;
            // The distance left to the end of the link, in the link's length units.
            state.distance = static_cast<double>(measured->length - record.position);
            state.speed = record.speed;
            states.push_back(state);
        }
}

// With no plan or a simulation status of 3, the state holds -1 links, zero distance and speed, and
// the engine's current time instead of the iteration seconds.
void TrafficAPIFunctionsImpl::get_vehicle_state(std::int32_t vehicle_id, velmora::API_Vehicle_State& state)
{
    Vehicle& vehicle = vehicle_of("get_vehicle_state", vehicle_id);
    state.vehicle_id = vehicle_id;
    if (vehicle.movement_plan != nullptr && vehicle.simulation_status != 3)
    {
        const auto [current, next] = current_and_next_link(vehicle);
        const auto record = vehicle._get_state();
        state.current_link = uuid_or_minus_one(current);
        state.next_link = uuid_or_minus_one(next);
        // Without a current link, the raw position is reported instead of the distance left.
        state.distance = current != nullptr ? static_cast<double>(current->length - record.position) : record.position;
        state.speed = record.speed;
        state.time = iteration_seconds();
        return;
    }
    state.current_link = -1;
    state.next_link = -1;
    state.distance = 0;
    state.speed = 0;
    state.time = static_cast<std::int32_t>(velmora::Current_Time_t().value());
}

// Unlike enable_api_control, this needs no control or plan, only the intersection.
void TrafficAPIFunctionsImpl::get_junction_configuration(std::int32_t node,
                                                         velmora::API_Intersection_Configuration& configuration)
{
    the_network("get_junction_configuration")
        .get_intersection_by_uuid(static_cast<std::uint32_t>(node))
        ->_get_intersection_configuration(configuration);
}

void TrafficAPIFunctionsImpl::get_link_static_data(std::int32_t link, velmora::API_Link_Static_Data& data)
{
    const Link* of = link_of("get_link_static_data", link);
    data.length = of->length;
    // Free-flow and backward-wave speeds are converted from mph to m/s.
    data.free_flow_speed = static_cast<double>(of->free_flow_speed) * mph_to_mps;
    data.backward_wave_speed = static_cast<double>(of->backward_wave_speed) * mph_to_mps;
    // Jam density is scaled like the demand. For example, 220 at a traffic scale factor of 0.25
    // gives 55.
    data.jam_density = static_cast<float>(static_cast<double>(of->jam_density) *
                                          Traffic_Simulator::flow_settings.traffic_scale_factor);
    data.num_lanes = of->num_lanes;
    data.downstream_is_signalized = of->downstream_is_signalized ? 1 : 0;
    // -1 marks a missing end node.
    data.upstream_node = of->upstream_intersection != nullptr ? of->upstream_intersection->uuid : -1;
    data.downstream_node = of->downstream_intersection != nullptr ? of->downstream_intersection->uuid : -1;
}

// notify_unload is also the flag that is_vehicle_controlled reads.
void TrafficAPIFunctionsImpl::enable_vehicle_control(std::int32_t vehicle_id, velmora::API_Speed_Function speed_function)
{
    Vehicle& vehicle = vehicle_of("enable_vehicle_control", vehicle_id);
    vehicle.notify_unload = true;
    vehicle.speed_hook = speed_function;
}

void TrafficAPIFunctionsImpl::disable_vehicle_control(std::int32_t vehicle_id)
{
    // Clears only the flag. The speed hook stays set on the vehicle.
    vehicle_of("disable_vehicle_control", vehicle_id).notify_unload = false;
}

bool TrafficAPIFunctionsImpl::is_vehicle_controlled(std::int32_t vehicle_id)
{
    return vehicle_of("is_vehicle_controlled", vehicle_id).notify_unload;
}

// Every table entry gives one appended record. Only vehicles with status 2 get a position, speed
// and links. Null or other entries carry just the id and in_network 0.
void TrafficAPIFunctionsImpl::get_vehicles_static_data(std::vector<velmora::API_Vehicle_Static_Data>& vehicles)
{
    for (const auto& [id, vehicle] : the_network("get_vehicles_static_data").vehicle_table)
    {
        velmora::API_Vehicle_Static_Data data;
        data.vehicle_id = static_cast<std::int32_t>(id);
        data.in_network = vehicle != nullptr && vehicle->simulation_status == 2 ? 1 : 0;
        if (data.in_network == 1)
        {
            const auto [current, next] = current_and_next_link(*vehicle);
            const auto record = vehicle->_get_state();
            data.position = record.position;
            data.speed = record.speed;
            data.current_link = uuid_or_minus_one(current);
            data.next_link = uuid_or_minus_one(next);
        }
        vehicles.push_back(data);
    }
}

// Throws when the vehicle has no plan. The route appends one link uuid per trajectory unit, with
// -1 for a unit without a link.
void TrafficAPIFunctionsImpl::get_vehicle_trip_data(std::int32_t vehicle_id, velmora::API_Vehicle_Trip_Data& trip)
{
    const char* function = "get_vehicle_trip_data";
    const Vehicle& vehicle = vehicle_of(function, vehicle_id);
    const auto* plan = vehicle.movement_plan;
    if (plan == nullptr) THROW_EXCEPTION(function << ": vehicle " << vehicle_id << " has no movement plan");
    trip.vehicle_id = vehicle_id;
    trip.departure_time = plan->departure_time;
    trip.origin_location = plan->origin_location != nullptr ? plan->origin_location->uuid : -1;
    trip.destination_location = plan->destination_location != nullptr ? plan->destination_location->uuid : -1;
    trip.current_link = uuid_or_minus_one(plan->current_link());
    for (const auto* unit : plan->trajectory) trip.route.push_back(uuid_or_minus_one(unit->link));
}
} // namespace API_Components::Implementations
