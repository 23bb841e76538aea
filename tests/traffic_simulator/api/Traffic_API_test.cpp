/*
 * Exercises the traffic API functions, used by signal and vehicle controllers, against one small
 * network built in memory by the fixture. SetUp points the API's static network pointer at the
 * fixture's own network and clears both static callback slots. TearDown resets them again, so
 * tests see the same shared state in any order. Plain tests call the API functions directly. The
 * Traffic_API_Controller tests load a controller library once per suite and reach the functions
 * only through the table that library holds. Error cases go through the base fixture's
 * expect_error.
 */
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Memory_Allocation.h"
#include "core/World.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/api/Traffic_API.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/operations/Traffic_Management_Center_Implementation.h"
#include "traffic_simulator/Test_World.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace
{
using namespace Network_Components::Implementations;
using namespace Intersection_Control_Components::Implementations;
namespace Control_Types = Intersection_Control_Components::Types;
namespace Turn_Types = Turn_Movement_Components::Types;
using Api = API_Components::Implementations::TrafficAPIFunctionsImpl;
using Link = Network_Implementation::Link;
using Movement = Network_Implementation::Movement;
using Intersection = Network_Implementation::Intersection;
using Vehicle = Vehicle_Components::Implementations::Vehicle_Implementation;
using Trip_Plan = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;
using Unit = Movement_Plan_Components::Implementations::Trajectory_Unit_Implementation;
using Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;
using Sensor = Sensor_Components::Implementations::Traffic_Sensor_Implementation;
using Traffic_Simulator::flow_settings;

// Node 5, a pre-timed signal, built in memory: link 2 (eastbound) and link 4 (northbound) enter it, link 7
// leaves it; movement 101 goes through from 2, movement 102 turns left from 4. Its plan has two phases, (green,
// yellow, red onsets, red time) = (0, 30, 34, 2) serving 101 and (36, 60, 64, 2) serving 102: a 66 s cycle.
class Traffic_API : public traffic_test::Runtime_Errors
{
protected:
    // Runs the base setup first, then resets the statics these tests change: flow settings to
    // their defaults, the API network pointer to this fixture's network, and both callbacks to
    // null. Without this, state left by an earlier test would leak in.
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        flow_settings = {};
        Api::network = &network;
        Api::load_callback = nullptr;
        Api::unload_callback = nullptr;

        // The upstream node exists so link 2 has an upstream node id (1) for the static-data test;
        // link 4 has no upstream node and link 7 no downstream node.
        upstream = add_node(1);
        node = add_node(5);
        east_in = add_link(1, 0, upstream, node); // uuid 2
        north_in = add_link(2, 0, nullptr, node); // uuid 4
        out = add_link(3, 1, node, nullptr);      // uuid 7
        through = connect(east_in, out, Turn_Types::THROUGH_TURN, Turn_Types::EASTBOUND, 101);
        left = connect(north_in, out, Turn_Types::LEFT_TURN, Turn_Types::NORTHBOUND, 102);

        // The control is both created for the node and attached to it; every API call below names
        // the signal only by the node id 5.
        control = network.create_intersection_control(node);
        node->intersection_control = control;
        // The control owns the plan through the unique_ptr in its plan array; the fixture keeps
        // only a raw pointer to it.
        plan = control->control_plan_data_array.emplace_back(std::make_unique<Control_Plan_Implementation>()).get();
        plan->control_type = Control_Types::PRE_TIMED_SIGNAL;
        plan->cycle_length = 66;
        // Cycle ending time 66 is what get_current_plan reports as the cycle end. Leftover 40
        // places the signal at 66 - 40 = 26 s into the cycle, inside phase 1's green.
        plan->cycle_ending_time = 66;
        plan->cycle_leftover_time = 40;
        add_phase(0, 30, 34, 2, through, Control_Types::PROTECTED);
        add_phase(36, 60, 64, 2, left, Control_Types::PERMITTED);
        // This current plan and pre-timed type are the state enable_api_control starts from and
        // disable_api_control is expected to restore.
        control->current_control_plan = plan;
        control->active_control_type = Control_Types::PRE_TIMED_SIGNAL;
    }
    // Movement plans came from velmora::Allocate, so each is released with velmora::Free after its
    // trajectory is cleared. A vehicle whose plan a test already freed and nulled is skipped.
    void TearDown() override
    {
        for (auto& vehicle : vehicles)
            if (vehicle->movement_plan != nullptr)
            {
                vehicle->movement_plan->_clear_trajectory();
                velmora::Free(vehicle->movement_plan);
            }
        // The network is a fixture member destroyed with the fixture, so the static pointer to it
        // is cleared here.
        Api::network = nullptr;
        Api::load_callback = nullptr;
        Api::unload_callback = nullptr;
        Runtime_Errors::TearDown();
    }

    Intersection* add_node(std::int32_t id)
    {
        Intersection* intersection = network.create_intersection();
        intersection->uuid = id;
        network.add_intersection(intersection);
        return intersection;
    }
    Link* add_link(std::int32_t dbid, std::int32_t direction, Intersection* from, Intersection* to)
    {
        Link* link = network.create_link();
        link->dbid = dbid;
        link->direction = direction;
        // Every link is 200 m long with 2 lanes, which is why the expected distances below are 200
        // minus the position on the link.
        link->length = 200;
        link->num_lanes = 2;
        link->upstream_intersection = from;
        link->downstream_intersection = to;
        // _add_link gives each link its uuid; SetUp's inline comments give the results 2, 4 and 7.
        network._add_link(link);
        return link;
    }
    // Registers a movement on both its inbound link and the node. The pocket test relies on the
    // link's list: it adds the left movement to link 2's list to have that movement's queue
    // counted.
    Movement* connect(Link* in, Link* to, Turn_Types::Turn_Movement_Type_Keys type,
                      Turn_Types::Turn_Movement_Direction_Keys direction, std::int32_t id)
    {
        Movement* movement = network.create_turn_movement();
        movement->inbound_link = in;
        movement->outbound_link = to;
        movement->movement_type = type;
        movement->movement_direction = direction;
        // Through movements get 2 lanes and the others 1, the num_lanes values the junction
        // description reports.
        movement->num_lanes = type == Turn_Types::THROUGH_TURN ? 2 : 1;
        movement->uuid = id;
        in->outbound_turn_movements.push_back(movement);
        node->all_movements.push_back(movement);
        return movement;
    }
    // Timing is given as onsets within the cycle, and green and yellow durations are differences
    // of consecutive onsets. So (0, 30, 34, 2) gives green 30, yellow 4 and red 2.
    void add_phase(std::int32_t green, std::int32_t yellow, std::int32_t red, std::int32_t red_time, Movement* movement,
                   Control_Types::Movement_Priority_Type_Keys priority)
    {
        auto phase = std::make_shared<Phase_Implementation>();
        // Phases are numbered from 1 in the order added, so this needs plan already set by SetUp.
        phase->phase_number = static_cast<std::int32_t>(plan->phases.size()) + 1;
        phase->green_starting_time = green;
        phase->yellow_starting_time = yellow;
        phase->red_starting_time = red;
        phase->green_time = yellow - green;
        phase->yellow_time = red - yellow;
        phase->red_time = red_time;
        // Minimum green is 10 plus the phase number (11 for phase 1), as the junction description
        // expects.
        phase->minimum_green_time = 10 + phase->phase_number;
        auto& phase_movement = phase->phase_movements.emplace_back(std::make_unique<Phase_Movement_Implementation>());
        phase_movement->movement = movement;
        phase_movement->movement_priority_type = priority;
        plan->phases.push_back(phase);
    }
    // A vehicle of the network's vehicle table moving along the links, on route[position] at `at` metres
    // (position -1: not yet on its first link).
    Vehicle* add_vehicle(std::int32_t id, const std::vector<Link*>& route, std::int64_t position, float at,
                         float speed)
    {
        // The fixture owns the vehicle; the network's vehicle table gets only a raw pointer to it.
        Vehicle* vehicle = vehicles.emplace_back(std::make_unique<Vehicle>()).get();
        vehicle->vehicle_id = id;
        // With status 2 a vehicle is reported in the network; the trip-data test sets 3 for one
        // whose trip has ended.
        vehicle->simulation_status = 2;
        // The plan and each trajectory unit come from velmora::Allocate; TearDown releases the
        // plan.
        auto* trip = velmora::Allocate<Trip_Plan>();
        for (Link* link : route)
        {
            Unit* unit = velmora::Allocate<Unit>();
            unit->link = link;
            trip->trajectory.push_back(unit);
        }
        // current_position indexes the trajectory; -1 puts the vehicle before its first link and
        // leaves current_state unset.
        trip->current_position = position;
        vehicle->movement_plan = trip;
        if (position >= 0)
            vehicle->current_state = {route[static_cast<std::size_t>(position)]->uuid, at, speed, false, -1, 0};
        // Keyed by the id, which is the id the API calls use to find the vehicle.
        network.vehicle_table[id] = vehicle;
        return vehicle;
    }
    // The engine's current iteration (1 s each).
    static void world_time(std::int32_t iteration)
    {
        // Revision (iteration, 0). The time fields the tests expect, such as 120 or 300, are this
        // iteration.
        velmora::World::Instance()->set_current_revision(velmora::Revision(iteration, 0));
    }
    // Reads each phase's green_time in phase order, to see whether set_next_plan wrote through to
    // the shared phases.
    std::vector<std::int32_t> greens(const Control_Plan_Implementation& of) const
    {
        std::vector<std::int32_t> values;
        for (const auto& phase : of.phases) values.push_back(phase->green_time);
        return values;
    }

    traffic_test::Test_World world; // 86400 iterations of 1 s: the run ends at 86400 s
    Network_Implementation network;
    Intersection* upstream = nullptr;
    Intersection* node = nullptr;
    Link* east_in = nullptr;
    Link* north_in = nullptr;
    Link* out = nullptr;
    Movement* through = nullptr;
    Movement* left = nullptr;
    Intersection_Control_Implementation* control = nullptr;
    Control_Plan_Implementation* plan = nullptr;
    std::vector<std::unique_ptr<Vehicle>> vehicles;
};

// Checks the table's layout: slot i, read as a raw pointer, must hold the i-th function of the
// list below.
TEST_F(Traffic_API, RegisterCallsFillsEachSlotWithItsFunctionInTableOrder)
{
    velmora::TrafficAPIFunctions table;
    // The 0xAB pattern makes any slot register_calls leaves unwritten differ from its expected
    // pointer.
    std::memset(&table, 0xAB, sizeof(table));
    Api::register_calls(table);
    const void* expected[] = {
        reinterpret_cast<const void*>(&Api::get_simulation_dir),
        reinterpret_cast<const void*>(&Api::enable_api_control),
        reinterpret_cast<const void*>(&Api::disable_api_control),
        reinterpret_cast<const void*>(&Api::get_current_plan),
        reinterpret_cast<const void*>(&Api::set_next_plan),
        reinterpret_cast<const void*>(&Api::switch_to_phase),
        reinterpret_cast<const void*>(&Api::get_number_of_vehicles_in_link),
        reinterpret_cast<const void*>(&Api::get_number_of_vehicles_in_pocket),
        reinterpret_cast<const void*>(&Api::get_number_of_vehicles_heading_left_pocket),
        reinterpret_cast<const void*>(&Api::get_number_of_vehicles_heading_right_pocket),
        reinterpret_cast<const void*>(&Api::get_number_of_vehicles_heading_thru_pocket),
        reinterpret_cast<const void*>(&Api::get_loop_detector_occupancy),
        reinterpret_cast<const void*>(&Api::get_loop_detector_count),
        reinterpret_cast<const void*>(&Api::get_traffic_signal_state),
        reinterpret_cast<const void*>(&Api::get_vehicle_states_at_link),
        reinterpret_cast<const void*>(&Api::get_vehicle_state),
        reinterpret_cast<const void*>(&Api::get_junction_configuration),
        reinterpret_cast<const void*>(&Api::get_link_static_data),
        reinterpret_cast<const void*>(&Api::enable_vehicle_control),
        reinterpret_cast<const void*>(&Api::register_load_callback),
        reinterpret_cast<const void*>(&Api::register_unload_callback),
        reinterpret_cast<const void*>(&Api::disable_vehicle_control),
        reinterpret_cast<const void*>(&Api::is_vehicle_controlled),
        reinterpret_cast<const void*>(&Api::get_vehicles_static_data),
        reinterpret_cast<const void*>(&Api::get_vehicle_trip_data),
    };
    // Pins the list at 25 entries, so a change in the table's length has to be made here on
    // purpose.
    static_assert(std::size(expected) == 25);
    // Reads the table as an array of pointer-sized slots, which holds only while every member of
    // TrafficAPIFunctions is a function pointer.
    const auto* slots = reinterpret_cast<const void* const*>(&table);
    for (std::size_t slot = 0; slot < std::size(expected); ++slot)
        EXPECT_EQ(slots[slot], expected[slot]) << "slot " << slot;
    // Filling the table registers nothing.
    EXPECT_EQ(Api::load_callback, nullptr);
    EXPECT_EQ(Api::unload_callback, nullptr);
}

// The controller library, loaded once, reaches the functions only through the entry it resolves by name.
class Traffic_API_Controller : public Traffic_API
{
protected:
    // Opened once for the whole suite. RTLD_NOW resolves the library's symbols before dlopen
    // returns, so an unresolved symbol fails here rather than in a test.
    static void SetUpTestSuite()
    {
        library = dlopen(TEST_CONTROLLER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
    }
    static void TearDownTestSuite()
    {
        // Guarded because a failed SetUpTestSuite leaves the handle null.
        if (library != nullptr) dlclose(library);
        library = nullptr;
    }
    void SetUp() override
    {
        // Base setup clears both callbacks, so the controller must connect after it. The callback
        // test then finds them set by these controller calls.
        Traffic_API::SetUp();
        ASSERT_NE(library, nullptr);
        ASSERT_TRUE(call<bool (*)()>("controller_connect")()) << "the controller did not find register_calls";
        // The library stays loaded across tests, so its counters would carry over unless zeroed
        // here for each test.
        call<void (*)()>("controller_reset_counts")();
        // The tests call the API through this table, the one the controller library uses.
        table = call<const velmora::TrafficAPIFunctions* (*)()>("controller_table")();
    }

    // Resolves a symbol by name and casts it to the requested function type. If the symbol is
    // missing, it records a failure and returns null.
    template <class Function>
    static Function call(const char* name)
    {
        auto* symbol = dlsym(library, name);
        if (symbol == nullptr) ADD_FAILURE() << "controller lacks " << name;
        return reinterpret_cast<Function>(symbol);
    }

    // One handle shared by the whole suite, set in SetUpTestSuite and cleared in
    // TearDownTestSuite.
    static inline void* library = nullptr;
    const velmora::TrafficAPIFunctions* table = nullptr;
};

TEST_F(Traffic_API_Controller, TakesOverASignalKeepingItsPlanAndPreparesTheNextOne)
{
    // Take-over switches the type to API control, keeps the current plan, and builds two copies,
    // base and pending.
    table->enable_api_control(5);
    EXPECT_EQ(control->active_control_type, Control_Types::API_CONTROL);
    ASSERT_EQ(control->current_control_plan, plan);
    ASSERT_NE(control->api_base_plan, nullptr);
    ASSERT_NE(control->api_pending_plan, nullptr);
    // Both copies name the current plan's phases and are not due before the run's end.
    for (const auto* copy : {control->api_base_plan.get(), control->api_pending_plan.get()})
    {
        // phases holds shared pointers, so equality means both copies point at the running plan's
        // own phase objects.
        EXPECT_EQ(copy->phases, plan->phases);
        EXPECT_EQ(copy->cycle_length, 66);
        // 86400 is the run's end from Test_World. Neither copy is due before the run finishes
        // until set_next_plan moves the pending one.
        EXPECT_EQ(copy->starting_time, 86400.0f);
    }

    std::int32_t cycle_length = 0;
    std::int32_t cycle_end = 0;
    std::vector<std::int32_t> green_times;
    table->get_current_plan(5, cycle_length, cycle_end, green_times);
    EXPECT_EQ(cycle_length, 66);
    EXPECT_EQ(cycle_end, 66);
    // Greens are yellow onset minus green onset: 30 - 0 for phase 1 and 60 - 36 for phase 2.
    EXPECT_EQ(green_times, (std::vector<std::int32_t>{30, 24}));

    const auto* pending = control->api_pending_plan.get();
    table->set_next_plan(5, 3600, {30, 25});
    // Starting at 3600 with the 66 s cycle gives a cycle end of 3600 + 66 = 3666.
    EXPECT_EQ(pending->starting_time, 3600.0f);
    EXPECT_EQ(pending->cycle_starting_time, 3600);
    EXPECT_EQ(pending->cycle_ending_time, 3666);
    // The phases are shared: the running plan's greens change at once.
    EXPECT_EQ(greens(*pending), (std::vector<std::int32_t>{30, 25}));
    EXPECT_EQ(greens(*plan), (std::vector<std::int32_t>{30, 25}));
    // A later plan is prepared in the same pending plan.
    table->set_next_plan(5, 3700, {20, 35, 99});
    // Three greens for two phases are accepted: only the first two land on the phases, and the end
    // moves to 3700 + 66 = 3766.
    EXPECT_EQ(control->api_pending_plan.get(), pending);
    EXPECT_EQ(pending->cycle_ending_time, 3766);
    EXPECT_EQ(greens(*plan), (std::vector<std::int32_t>{20, 35}));

    // Taking over again replaces (and frees) the two copies.
    table->enable_api_control(5);
    // The fresh pending copy is due only at the run's end again, so the 3700 start set above no
    // longer applies.
    EXPECT_EQ(control->api_pending_plan->starting_time, 86400.0f);

    table->disable_api_control(5);
    EXPECT_EQ(control->active_control_type, Control_Types::PRE_TIMED_SIGNAL);
    // Giving control back restores pre-timed control but leaves the pending copy in place.
    EXPECT_NE(control->api_pending_plan, nullptr);
}

TEST_F(Traffic_API_Controller, GivingControlBackAlwaysLeavesAPreTimedSignal)
{
    // Starting from actuated shows that disable_api_control does not bring back the type that was
    // active before the take-over.
    control->active_control_type = Control_Types::ACTUATED_SIGNAL;
    table->enable_api_control(5);
    table->disable_api_control(5);
    EXPECT_EQ(control->active_control_type, Control_Types::PRE_TIMED_SIGNAL);
}

TEST_F(Traffic_API_Controller, ReadsTheLightOfTheCurrentPhase)
{
    // time_of_day is expected as 3642: the start 3600.7 plus interval_start 42, with the fraction
    // dropped.
    flow_settings.simulation_start_time = 3600.7f;
    network.interval_start = 42;
    struct Case
    {
        std::int32_t leftover;
        std::int32_t phase;
        std::int32_t light;
        std::int32_t duration;
        std::int32_t remaining;
    };
    // Each case has elapsed = 66 - leftover. For example, 29 gives 37, one second into phase 2's
    // green (36 to 60), so the duration is 24 and the remaining time 60 - 37 = 23.
    const Case cases[] = {
        {40, 1, 0, 30, 4},  // elapsed 26: green of phase 1
        {34, 1, 1, 4, 2},   // elapsed 32: its yellow
        {30, 1, 2, 2, 0},   // elapsed 36, phase 1's end: still phase 1, red
        {29, 2, 0, 24, 23}, // elapsed 37: green of phase 2
    };
    for (const Case& c : cases)
    {
        // Only the leftover changes between cases; everything else the state reports comes from
        // the fixture's plan.
        plan->cycle_leftover_time = c.leftover;
        velmora::VelmoraSignalState state;
        table->get_traffic_signal_state(5, state);
        SCOPED_TRACE("leftover " + std::to_string(c.leftover));
        EXPECT_EQ(state.time_of_day, 3642);
        EXPECT_EQ(state.cycle_length, 66);
        EXPECT_EQ(state.cycle_leftover_time, c.leftover);
        EXPECT_EQ(state.current_phase, c.phase);
        EXPECT_EQ(state.light, c.light);
        EXPECT_EQ(state.light_duration, c.duration);
        EXPECT_EQ(state.remaining_time, c.remaining);
    }
}

TEST_F(Traffic_API_Controller, CapsTheSpeedOfAVehicleUnderItsControl)
{
    // Vehicle 8 has the same route but is never capped, which shows control is per vehicle.
    Vehicle* vehicle = add_vehicle(7, {east_in, out}, 0, 50, 12);
    add_vehicle(8, {east_in, out}, 0, 20, 12);
    // The library's helper puts vehicle 7 under control with cap 5. The vehicle then holds a speed
    // hook and has notify_unload set.
    call<void (*)(std::int32_t, float)>("controller_cap_speed")(7, 5.0f);
    ASSERT_NE(vehicle->speed_hook, nullptr);
    EXPECT_TRUE(vehicle->notify_unload);
    EXPECT_TRUE(table->is_vehicle_controlled(7));
    EXPECT_FALSE(table->is_vehicle_controlled(8));
    // With 12 as the first argument the hook returns the cap 5; with 3 it returns a negative
    // value. The other arguments are the same in both calls.
    EXPECT_EQ(vehicle->speed_hook(12, 30, 12, 2, 7), 5.0f);
    EXPECT_LT(vehicle->speed_hook(3, 30, 3, 2, 7), 0.0f);

    table->disable_vehicle_control(7);
    EXPECT_FALSE(table->is_vehicle_controlled(7));
    // Releasing clears only the controlled state, so is_vehicle_controlled, not the presence of
    // the hook, tells whether control is on.
    EXPECT_NE(vehicle->speed_hook, nullptr); // the function stays stored
}

TEST_F(Traffic_API_Controller, HearsOfLoadedVehiclesAndOfControlledVehiclesLeaving)
{
    // Both callbacks are already set, by the controller calls in SetUp and not by this test.
    ASSERT_NE(Api::load_callback, nullptr);
    ASSERT_NE(Api::unload_callback, nullptr);
    // Called through the static entry points: loading 7 and 8 and unloading 8 should give counts 2
    // and 1.
    Api::invoke_api_load_callback(7);
    Api::invoke_api_load_callback(8);
    Api::invoke_api_unload_callback(8);
    EXPECT_EQ(call<std::int32_t (*)()>("controller_loads")(), 2);
    EXPECT_EQ(call<std::int32_t (*)()>("controller_unloads")(), 1);
    EXPECT_EQ(call<std::int32_t (*)()>("controller_last_unloaded")(), 8);

    // A null callback switches it off.
    table->register_load_callback(nullptr);
    // After the load callback is cleared through the table, invoking it reaches nothing and the
    // count stays 2.
    Api::invoke_api_load_callback(9);
    EXPECT_EQ(call<std::int32_t (*)()>("controller_loads")(), 2);
}

// The vehicle's own loading and unloading call the controller: loading only with use_traffic_api, unloading
// only for a vehicle under its speed control, whatever use_traffic_api says.
TEST_F(Traffic_API_Controller, VehiclesCallTheControllerWhenLoadedAndWhenControlledOnesLeave)
{
    struct Case
    {
        bool use_traffic_api;
        bool controlled;
        bool released; // control given back before the trip ends
        std::int32_t loads;
        std::int32_t unloads;
    };
    // Columns follow Case. For example, {true, true, true, 1, 0} loads with use_traffic_api, caps
    // the vehicle, then releases it before unloading, so no unload reaches the controller.
    const Case cases[] = {
        {false, false, false, 0, 0}, {true, false, false, 1, 0}, {false, true, false, 0, 1},
        {true, true, false, 1, 1},   {true, true, true, 1, 0},
    };
    // Ids start at 10 and grow per case, so each case gets its own vehicle table entry and
    // controller_last_unloaded can name it.
    std::int32_t id = 10;
    for (const Case& c : cases)
    {
        SCOPED_TRACE("vehicle " + std::to_string(id));
        // Counts are zeroed per case so each row's expected loads and unloads are its own.
        call<void (*)()>("controller_reset_counts")();
        flow_settings.use_traffic_api = c.use_traffic_api;
        // Position -1 leaves the vehicle off its route before _load.
        Vehicle* vehicle = add_vehicle(id, {east_in, out}, -1, 0, 0);
        vehicle->api_id = id; // the id the controller knows it by: its key in the vehicle table
        vehicle->movement_plan->origin_link = east_in;
        // The controller hears of this load only when use_traffic_api is set.
        vehicle->_load(Vehicle_Components::Types::Load_To_Entry_Queue{});
        if (c.controlled) call<void (*)(std::int32_t, float)>("controller_cap_speed")(id, 5.0f);
        if (c.released) table->disable_vehicle_control(id);
        // The unload callback fires only for a vehicle still under speed control, as the released
        // row shows.
        vehicle->_unload();
        EXPECT_EQ(call<std::int32_t (*)()>("controller_loads")(), c.loads);
        EXPECT_EQ(call<std::int32_t (*)()>("controller_unloads")(), c.unloads);
        if (c.unloads > 0)
        {
            EXPECT_EQ(call<std::int32_t (*)()>("controller_last_unloaded")(), id);
        }
        ++id;
    }
}

TEST_F(Traffic_API_Controller, RefusesFewerGreenTimesThanPhases)
{
    table->enable_api_control(5);
    // One green for two phases is refused with an error naming the node and both counts.
    expect_error([&] { table->set_next_plan(5, 3600, {30}); },
                 "set_next_plan: intersection 5 needs one green time per phase: 2 phases, 1 green times given");
    // Nothing of the refused plan was written.
    EXPECT_EQ(greens(*plan), (std::vector<std::int32_t>{30, 24}));
    // A pending start still at 86400 shows the refused call changed neither the shared greens nor
    // the pending copy.
    EXPECT_EQ(control->api_pending_plan->starting_time, 86400.0f);
}

TEST_F(Traffic_API, UnmetPreconditionsRaiseErrorsThatNameTheObject)
{
    // Vehicle 7's plan is freed and nulled here, so TearDown skips it and the trip-data case meets
    // a vehicle without a plan.
    Vehicle* planless = add_vehicle(7, {east_in}, 0, 0, 0);
    planless->movement_plan->_clear_trajectory();
    velmora::Free(planless->movement_plan);
    planless->movement_plan = nullptr;
    // Node 9's control has a plan in its array but no current plan, so calls that need a current
    // plan fail for it.
    Intersection* bare = add_node(9);
    bare->intersection_control = network.create_intersection_control(bare);
    auto* no_phases = bare->intersection_control->control_plan_data_array
                          .emplace_back(std::make_unique<Control_Plan_Implementation>())
                          .get();

    struct Case
    {
        const char* what;
        std::function<void()> call;
        std::string message;
    };
    std::int32_t length = 0;
    std::int32_t end = 0;
    std::vector<std::int32_t> green_times;
    velmora::VelmoraSignalState state;
    velmora::API_Vehicle_State vehicle_state;
    velmora::API_Vehicle_Trip_Data trip;
    const Case cases[] = {
        {"plan before take-over", [] { Api::set_next_plan(5, 3600, {30, 25}); },
         "set_next_plan: intersection 5 has no pending plan: call enable_api_control for it first"},
        {"take-over without plan", [] { Api::enable_api_control(9); },
         "enable_api_control: intersection 9 has no current control plan"},
        {"plan read without plan", [&] { Api::get_current_plan(9, length, end, green_times); },
         "get_current_plan: intersection 9 has no current control plan"},
        {"state without plan", [&] { Api::get_traffic_signal_state(9, state); },
         "get_traffic_signal_state: intersection 9 has no current control plan"},
        {"state without phases",
         [&] {
             // Only this case makes the empty plan current. Because cases run in array order, the
             // earlier node 9 cases still see no current plan.
             bare->intersection_control->current_control_plan = no_phases;
             Api::get_traffic_signal_state(9, state);
         },
         "get_traffic_signal_state: the current control plan of intersection 9 has no phases"},
        {"phase beyond the plan", [] { Api::switch_to_phase(5, 3); },
         "switch_to_phase: phase 3 is not a phase of the current plan of intersection 5, which has 2 phases"},
        {"unknown intersection", [] { Api::disable_api_control(77); }, "Intersection does not exist!: 77"},
        {"unknown link", [] { Api::get_number_of_vehicles_in_link(9); }, "Link and direction does not exist!: 4,1"},
        {"unknown vehicle", [&] { Api::get_vehicle_state(99, vehicle_state); },
         "get_vehicle_state: no vehicle with id 99 in the network's vehicle table"},
        {"unknown vehicle to control", [] { Api::enable_vehicle_control(99, nullptr); },
         "enable_vehicle_control: no vehicle with id 99 in the network's vehicle table"},
        {"unknown sensor", [] { Api::get_loop_detector_count(3); },
         "get_loop_detector_count: no traffic sensor with id 3 in the network's sensor table"},
        {"trip without plan", [&] { Api::get_vehicle_trip_data(7, trip); },
         "get_vehicle_trip_data: vehicle 7 has no movement plan"},
    };
    // The unknown-link message reports 9 as "4,1", matching how uuids 2, 4 and 7 pair with (dbid,
    // direction) (1,0), (2,0) and (3,1).
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        expect_error(c.call, c.message);
    }
    // None of the refused calls touched node 5, so its control is still pre-timed.
    EXPECT_EQ(control->active_control_type, Control_Types::PRE_TIMED_SIGNAL);
}

TEST_F(Traffic_API, CountsVehiclesInTheLinksQueuesAndPockets)
{
    Vehicle* a = add_vehicle(1, {north_in, out}, 0, 180, 0);
    Vehicle* b = add_vehicle(2, {north_in, out}, 0, 175, 0);
    Vehicle* c = add_vehicle(3, {north_in, out}, 0, 90, 0);
    north_in->left_pocket_queue.push_back(a);
    north_in->left_pocket_queue.push_back(b);
    north_in->running_vehicles.push_back(c);
    // Set to 3 to match the two queued vehicles and the one running vehicle placed above.
    north_in->link_num_vehicles_in_link = 3;
    // Only the left pocket holds vehicles, so left gives 2 and through and right give 0.
    EXPECT_EQ(Api::get_number_of_vehicles_heading_thru_pocket(4), 0);
    EXPECT_EQ(Api::get_number_of_vehicles_heading_left_pocket(4), 2);
    EXPECT_EQ(Api::get_number_of_vehicles_heading_right_pocket(4), 0);
    EXPECT_EQ(Api::get_number_of_vehicles_in_link(4), 3);

    // The mesoscopic holders: the movements' queues and the link's turning and through queues.
    east_in->outbound_turn_movements.push_back(left); // a second movement leaving the link
    // The pocket count sums both movements' queues (1 + 1) with the link's turning (1) and through
    // (2) queues, 5 in all. A vehicle in two holders is counted twice.
    through->vehicle_queue.push_back(a);
    left->vehicle_queue.push_back(b);
    east_in->turning_vehicle_queue.push_back(c);
    east_in->through_vehicle_queue.push_back(a);
    east_in->through_vehicle_queue.push_back(b);
    EXPECT_EQ(Api::get_number_of_vehicles_in_pocket(2, 0), 5);
    // A second argument of 123 gives the same 5 as 0 for this link.
    EXPECT_EQ(Api::get_number_of_vehicles_in_pocket(2, 123), 5);
}

TEST_F(Traffic_API, ListsTheVehiclesOfALinkQueueByQueue)
{
    world_time(120);
    Vehicle* running = add_vehicle(1, {north_in, out}, 0, 90, 11);
    Vehicle* first = add_vehicle(2, {north_in, out}, 0, 180, 0.5f);
    Vehicle* second = add_vehicle(3, {north_in}, 0, 172, 2);
    Vehicle* ahead = add_vehicle(4, {north_in, out}, 0, 195, 1);
    first->vehicle_characteristics.connected = true;
    ahead->vehicle_characteristics.connected = true;
    north_in->running_vehicles.push_back(running);
    north_in->left_pocket_queue.push_back(first);
    north_in->left_pocket_queue.push_back(second);
    north_in->right_pocket_queue.push_back(ahead);

    // The pre-existing entry stays at index 0 because results are appended, hence states[i + 1]
    // below.
    std::vector<velmora::API_Vehicle_State> states(1); // appended to
    Api::get_vehicle_states_at_link(4, states);
    ASSERT_EQ(states.size(), 5u);
    struct Expected
    {
        std::int32_t id;
        std::int32_t location;
        std::int32_t next_link;
        double distance;
        double speed;
    };
    // Order is left pocket, right pocket, then running vehicles, marked as locations 2, 3 and 0.
    // Distance is 200 minus the position, e.g. 200 - 172 = 28. Vehicle 3's one-link route gives
    // next_link -1.
    const Expected expected[] = {{2, 2, 7, 20, 0.5}, {3, 2, -1, 28, 2}, {4, 3, 7, 5, 1}, {1, 0, 7, 110, 11}};
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        const auto& state = states[i + 1];
        SCOPED_TRACE("vehicle " + std::to_string(expected[i].id));
        EXPECT_EQ(state.vehicle_id, expected[i].id);
        EXPECT_EQ(state.location, expected[i].location);
        EXPECT_EQ(state.current_link, 4);
        EXPECT_EQ(state.next_link, expected[i].next_link);
        EXPECT_DOUBLE_EQ(state.distance, expected[i].distance);
        EXPECT_DOUBLE_EQ(state.speed, expected[i].speed);
        EXPECT_EQ(state.time, 120);
    }

    // Only connected vehicles with api_strict_cv.
    Scenario_Components::Implementations::Scenario_Implementation scenario{std::filesystem::path()};
    // With api_strict_cv set, only the connected vehicles 2 and 4 are listed. The vector was
    // cleared first, so no earlier entry remains.
    scenario.api_strict_cv = true;
    network.scenario = &scenario;
    states.clear();
    Api::get_vehicle_states_at_link(4, states);
    // Unset at once because the scenario is a local that ends with this test.
    network.scenario = nullptr;
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].vehicle_id, 2);
    EXPECT_EQ(states[1].vehicle_id, 4);
}

TEST_F(Traffic_API, DetectorsAnswerTheirNewestValueOrMinusOne)
{
    Sensor empty;
    Sensor counted;
    // The newest value is the last history entry, 5 and 0.5. The sensor with empty histories
    // answers -1 for both.
    counted.count_history = {3, 5};
    counted.occupancy_history = {0.25f, 0.5f};
    network.traffic_sensor_table[1] = &empty;
    network.traffic_sensor_table[2] = &counted;
    EXPECT_EQ(Api::get_loop_detector_count(1), -1.0f);
    EXPECT_EQ(Api::get_loop_detector_occupancy(1), -1.0f);
    EXPECT_EQ(Api::get_loop_detector_count(2), 5.0f);
    EXPECT_EQ(Api::get_loop_detector_occupancy(2), 0.5f);
}

TEST_F(Traffic_API, CurrentPlanGreensAreAppendedToTheCallersVector)
{
    std::int32_t length = 0;
    std::int32_t end = 0;
    std::vector<std::int32_t> green_times;
    Api::get_current_plan(5, length, end, green_times);
    // A second call appends again rather than replacing, so a caller reading twice must clear the
    // vector in between.
    Api::get_current_plan(5, length, end, green_times);
    EXPECT_EQ(green_times, (std::vector<std::int32_t>{30, 24, 30, 24}));
}

TEST_F(Traffic_API, JunctionConfigurationDescribesMovementsAndPhases)
{
    // A phase movement of another intersection is described by the default connection.
    Movement* foreign = network.create_turn_movement();
    foreign->uuid = 555;
    // Movement 555 is on no link or node of this network; it is added to phase 2 as a stop-permit
    // movement.
    auto& extra = plan->phases[1]->phase_movements.emplace_back(std::make_unique<Phase_Movement_Implementation>());
    extra->movement = foreign;
    extra->movement_priority_type = Control_Types::STOP_PERMIT;

    velmora::API_Intersection_Configuration configuration;
    Api::get_junction_configuration(5, configuration);
    EXPECT_EQ(configuration.node_id, 5);
    EXPECT_EQ(configuration.junction_type, 0);
    ASSERT_EQ(configuration.connections.size(), 2u);
    const auto& t = configuration.connections[0];
    EXPECT_EQ((std::vector<std::int32_t>{t.inbound_link, t.outbound_link, t.movement_id, t.turn_type, t.direction,
                                         t.num_lanes, t.index}),
              (std::vector<std::int32_t>{2, 7, 101, 0, 0, 2, 0})); // through 0, eastbound 0
    const auto& l = configuration.connections[1];
    EXPECT_EQ((std::vector<std::int32_t>{l.inbound_link, l.outbound_link, l.movement_id, l.turn_type, l.direction,
                                         l.num_lanes, l.index}),
              (std::vector<std::int32_t>{4, 7, 102, 1, 1, 1, 1})); // left 1, northbound 1

    ASSERT_EQ(configuration.phases.size(), 2u);
    const auto& first = configuration.phases[0];
    // minimum_green 11 is 10 + phase 1; clearance 6 is yellow 4 plus red 2.
    EXPECT_EQ((std::vector<std::int32_t>{first.index, first.phase_number, first.minimum_green, first.clearance,
                                         first.yellow}),
              (std::vector<std::int32_t>{0, 1, 11, 6, 4}));
    ASSERT_EQ(first.protected_connections.size(), 1u);
    EXPECT_EQ(first.protected_connections[0].movement_id, 101);
    EXPECT_TRUE(first.permitted_connections.empty());
    const auto& second = configuration.phases[1];
    EXPECT_EQ(second.phase_number, 2);
    ASSERT_EQ(second.permitted_connections.size(), 1u);
    // Phase entries refer to connections by index: movement 102 is connection 1, the second in the
    // node's list.
    EXPECT_EQ(second.permitted_connections[0].index, 1);
    ASSERT_EQ(second.stop_permit_connections.size(), 1u);
    const auto& unknown = second.stop_permit_connections[0];
    // The foreign movement gets -1 for links, id, lanes and index, with turn type 3 and direction
    // 0, rather than a description of its own.
    EXPECT_EQ((std::vector<std::int32_t>{unknown.inbound_link, unknown.outbound_link, unknown.movement_id,
                                         unknown.turn_type, unknown.direction, unknown.num_lanes, unknown.index}),
              (std::vector<std::int32_t>{-1, -1, -1, 3, 0, -1, -1}));
}

TEST_F(Traffic_API, MovementOfUnknownDirectionOrTurnStopsTheDescription)
{
    struct Case
    {
        std::int32_t turn_type;
        std::int32_t direction;
        std::string message;
    };
    const Case cases[] = {
        {5, 7, "Invalid direction type"}, // the direction is checked first
        {5, 3, "Invalid turn type"},
        {1, -1, "Invalid direction type"},
    };
    // Each case rewrites movement 102's turn type and direction. The direction is checked first,
    // so 5/7 reports the direction while 5/3 reaches the turn check.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message + " " + std::to_string(c.turn_type) + "/" + std::to_string(c.direction));
        left->movement_type = static_cast<Turn_Types::Turn_Movement_Type_Keys>(c.turn_type);
        left->movement_direction = static_cast<Turn_Types::Turn_Movement_Direction_Keys>(c.direction);
        velmora::API_Intersection_Configuration configuration;
        expect_error([&] { Api::get_junction_configuration(5, configuration); }, c.message);
        // Taking over node 5 stops with the same message as describing it.
        expect_error([] { Api::enable_api_control(5); }, c.message);
    }
}

TEST_F(Traffic_API, LinkStaticDataInMetresPerSecondAndScaledJamDensity)
{
    flow_settings.traffic_scale_factor = 0.5;
    east_in->free_flow_speed = 60;
    east_in->backward_wave_speed = 10.616f;
    east_in->jam_density = 199.56f;
    east_in->downstream_is_signalized = true;
    velmora::API_Link_Static_Data data;
    data.spare_1 = 41;
    data.spare_2 = 42;
    Api::get_link_static_data(2, data);
    EXPECT_DOUBLE_EQ(data.length, 200);
    // Speeds are scaled by 1397/3125, so 60 becomes 26.8224.
    EXPECT_DOUBLE_EQ(data.free_flow_speed, 60 * 1397.0 / 3125.0);
    EXPECT_DOUBLE_EQ(data.backward_wave_speed, static_cast<double>(10.616f) * 1397.0 / 3125.0);
    // Jam density is multiplied by the traffic scale factor 0.5 and rounded through float, so
    // 199.56 gives about 99.78.
    EXPECT_DOUBLE_EQ(data.jam_density, static_cast<double>(static_cast<float>(199.56f * 0.5)));
    EXPECT_EQ(data.num_lanes, 2);
    EXPECT_EQ(data.downstream_is_signalized, 1);
    EXPECT_EQ(data.upstream_node, 1);
    EXPECT_EQ(data.downstream_node, 5);
    // The spare fields keep the caller's 41 and 42: the call does not write them.
    EXPECT_EQ(data.spare_1, 41);
    EXPECT_EQ(data.spare_2, 42);
}

TEST_F(Traffic_API, VehicleStateStaticAndTripData)
{
    world_time(300);
    // Vehicle 7 is 150 m into the 200 m link 2. Vehicle 8 sits on link 7, the last link of its
    // route, and gets status 3.
    Vehicle* moving = add_vehicle(7, {east_in, out}, 0, 150, 9);
    Vehicle* done = add_vehicle(8, {north_in, out}, 1, 200, 0);
    done->simulation_status = 3;
    Location origin;
    origin.uuid = 31;
    moving->movement_plan->origin_location = &origin;
    moving->movement_plan->departure_time = 250.5f;

    velmora::API_Vehicle_State state;
    state.location = 3; // not written
    Api::get_vehicle_state(7, state);
    EXPECT_EQ((std::vector<std::int32_t>{state.time, state.vehicle_id, state.current_link, state.next_link,
                                         state.location}),
              (std::vector<std::int32_t>{300, 7, 2, 7, 3}));
    // Distance is what remains of the 200 m link: 200 - 150.
    EXPECT_DOUBLE_EQ(state.distance, 50);
    EXPECT_DOUBLE_EQ(state.speed, 9);
    Api::get_vehicle_state(8, state); // its trip has ended
    // A vehicle whose trip has ended still reports the current time, with -1 for both links and
    // zero distance and speed.
    EXPECT_EQ((std::vector<std::int32_t>{state.time, state.vehicle_id, state.current_link, state.next_link}),
              (std::vector<std::int32_t>{300, 8, -1, -1}));
    EXPECT_EQ(state.distance, 0);
    EXPECT_EQ(state.speed, 0);

    std::vector<velmora::API_Vehicle_Static_Data> all;
    // Both table vehicles are listed; the loop checks each entry by id, not by its place in the
    // list.
    Api::get_vehicles_static_data(all);
    ASSERT_EQ(all.size(), 2u);
    for (const auto& data : all)
    {
        SCOPED_TRACE("vehicle " + std::to_string(data.vehicle_id));
        if (data.vehicle_id == 7)
        {
            EXPECT_EQ(data.in_network, 1);
            EXPECT_EQ(data.current_link, 2);
            EXPECT_EQ(data.next_link, 7);
            EXPECT_DOUBLE_EQ(data.position, 150);
            EXPECT_DOUBLE_EQ(data.speed, 9);
        }
        else
        {
            EXPECT_EQ(data.vehicle_id, 8);
            EXPECT_EQ(data.in_network, 0);
        }
    }

    velmora::API_Vehicle_Trip_Data trip;
    trip.route = {99};
    // The route is appended to as well: the caller's 99 stays ahead of the trajectory's links 2
    // and 7.
    Api::get_vehicle_trip_data(7, trip);
    EXPECT_EQ(trip.vehicle_id, 7);
    EXPECT_EQ(trip.departure_time, 250.5f);
    EXPECT_EQ(trip.origin_location, 31);
    // No destination location was set on the plan, so -1.
    EXPECT_EQ(trip.destination_location, -1);
    EXPECT_EQ(trip.current_link, 2);
    EXPECT_EQ(trip.route, (std::vector<std::int32_t>{99, 2, 7}));
}

TEST_F(Traffic_API, SimulationDirectoryIsTheScenariosOutputFolder)
{
    // With no scenario on the network, the directory is empty.
    EXPECT_EQ(Api::get_simulation_dir(), "");
    Scenario_Components::Implementations::Scenario_Implementation scenario{std::filesystem::path()};
    scenario.output_directory = "/tmp/run_output";
    network.scenario = &scenario;
    EXPECT_EQ(Api::get_simulation_dir(), "/tmp/run_output");
    // Cleared before the local scenario goes out of scope.
    network.scenario = nullptr;
}
} // namespace
