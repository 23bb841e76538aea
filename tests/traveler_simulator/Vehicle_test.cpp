// The vehicle: its loading into an origin queue, its moves along the plan and its unloading, the controller's
// callbacks, the binding to a person with the end of a charging at home, and its Lagrangian state records.
//
//   a ----> b        a movement leads from a to b; q is another origin link
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/World.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/intersections/Turn_Movement_Implementation.h"
#include "traveler_simulator/EV_Powertrain_Implementation.h"
#include "traveler_simulator/Person_Base.h"
#include "traveler_simulator/Plan_Test_Support.h"
#include "traveler_simulator/Vehicle_Callbacks.h"

namespace
{
using namespace plan_test;
using Vehicle = Vehicle_Components::Implementations::Vehicle_Implementation;
using State = Vehicle_Components::Types::Vehicle_State;
using Person = Person_Components::Implementations::Person_Base;
using Powertrain = Vehicle_Components::Implementations::EV_Powertrain_Implementation;
using Callbacks = API_Components::Implementations::Vehicle_Callbacks;
using Movement = Network::Movement;
using Traffic_Simulator::flow_settings;
namespace Modes = Vehicle_Components::Types;
namespace Charging = EV_Charging_Station_Components::Implementations;

// The controller's callbacks record the ids they are given.
std::vector<std::int32_t> loaded_ids;
std::vector<std::int32_t> unloaded_ids;
void on_load(std::int32_t id)
{
    loaded_ids.push_back(id);
}
void on_unload(std::int32_t id)
{
    unloaded_ids.push_back(id);
}

// Collects the charging records handed to the recorder.
class Record_Sink : public Charging::Charging_Record_Sink
{
public:
    void _Add_EV_Station_Charging_Record(const Charging::EV_Charging_Record_Implementation& record) override
    {
        records.push_back(record);
    }
    void _Add_TNC_Service_Record(const Charging::TNC_Service_Record&) override {}

    std::vector<Charging::EV_Charging_Record_Implementation> records;
};

constexpr std::uint32_t clock_iteration = 36000; // 10:00 with one-second iterations

class Vehicle_Agent : public Plan_Test
{
protected:
    void SetUp() override
    {
        Plan_Test::SetUp();
        flow_settings = {};
        saved_revision = velmora::World::Instance()->current_revision();
        velmora::World::Instance()->set_current_revision(velmora::Revision(clock_iteration, 0));
        a = road_link(1);
        b = road_link(2);
        q = road_link(3);
        Movement* m = network.create_turn_movement();
        m->inbound_link = a;
        m->outbound_link = b;
        m->movement_type = Turn_Movement_Components::Types::THROUGH_TURN;
        a->outbound_turn_movements.push_back(m);
        b->inbound_turn_movements.push_back(m);
        a->turn_movement_map[{a->uuid, b->uuid}] = m;
        network.interval_start = 36000;
        Callbacks::load_callback = on_load;
        Callbacks::unload_callback = on_unload;
        loaded_ids.clear();
        unloaded_ids.clear();
    }
    void TearDown() override
    {
        Callbacks::load_callback = nullptr;
        Callbacks::unload_callback = nullptr;
        Charging::EV_Charging_Station_Implementation::record_sink = nullptr;
        for (auto& v : vehicles)
            if (v->movement_plan != nullptr && v->movement_plan != plan)
                Movement_Plan_Components::Implementations::Release_Movement_Plan(v->movement_plan);
        velmora::World::Instance()->set_current_revision(saved_revision);
        flow_settings = {};
        Plan_Test::TearDown();
    }

    Link* road_link(std::int32_t id)
    {
        Link* link = add_link(id, 0, Link_Components::Types::ARTERIAL, 400, 10, id);
        link->network = &network;
        link->entry_counts_by_assignment_interval.assign(10, 0);
        link->entry_delay_by_assignment_interval.assign(10, 0);
        return link;
    }

    // A vehicle with the fixture's plan over the given links, not yet on its first one.
    Vehicle* vehicle_on(const std::vector<Link*>& route)
    {
        for (Link* link : route)
        {
            Unit* unit = velmora::Allocate<Unit>();
            unit->link = link;
            plan->trajectory.push_back(unit);
        }
        plan->origin_link = route.empty() ? a : route.front();
        plan->destination_link = route.empty() ? b : route.back();
        plan->trip_type = Demand_Components::Types::ABM;
        Vehicle* v = vehicles.emplace_back(std::make_unique<Vehicle>()).get();
        v->vehicle_id = 7;
        v->api_id = 70;
        v->movement_plan = plan;
        return v;
    }

    Link* a = nullptr;
    Link* b = nullptr;
    Link* q = nullptr;
    std::vector<std::unique_ptr<Vehicle>> vehicles;
    velmora::Revision saved_revision;
};

// _get_state(k): the record whose step is k, the current one first; an empty record otherwise, also when the
// matching record is itself empty.
TEST_F(Vehicle_Agent, StateOfAStepIsTheCurrentOrThePreviousRecord)
{
    struct Case
    {
        State current;
        State previous;
        std::int32_t step;
        std::int32_t expected_link;
        float expected_position;
    };
    const State on_a{a->uuid, 40, 5, false, -1, 12};
    const State on_b{b->uuid, 10, 6, false, -1, 13};
    const State empty_at_12{-1, 99, 0, false, -1, 12};
    const std::vector<Case> cases{
        {on_b, on_a, 13, b->uuid, 10},
        {on_b, on_a, 12, a->uuid, 40},
        {on_b, on_a, 14, -1, 0},
        {on_b, empty_at_12, 12, -1, 0},
        {on_a, on_a, 12, a->uuid, 40},
    };
    for (const Case& c : cases)
    {
        Vehicle v;
        v.current_state = c.current;
        v.previous_state = c.previous;
        const State got = v._get_state(c.step);
        EXPECT_EQ(got.link_id, c.expected_link) << "step " << c.step;
        EXPECT_EQ(got.position, c.expected_position) << "step " << c.step;
    }
}

// _set_state shifts the current record into the previous one, and records it only when both the vehicle and
// the scenario write trajectories.
TEST_F(Vehicle_Agent, NewStatesShiftAndAreRecordedOnlyWhenBothWriteTrajectories)
{
    for (const bool vehicle_writes : {false, true})
        for (const bool scenario_writes : {false, true})
        {
            flow_settings.write_lc_traffic_trajectory = scenario_writes;
            Vehicle v;
            v.write_trajectory = vehicle_writes;
            v._set_state({a->uuid, 1, 2, false, -1, 1});
            v._set_state({a->uuid, 3, 4, true, 0, 2});
            EXPECT_EQ(v._get_state().step, 2);
            EXPECT_TRUE(v._get_state().in_pocket);
            EXPECT_EQ(v.previous_state.step, 1);
            EXPECT_EQ(v.recorded_states.size(), vehicle_writes && scenario_writes ? 2u : 0u);
            v._clear_trajectory();
            EXPECT_TRUE(v.recorded_states.empty());
            EXPECT_EQ(v.recorded_states.capacity(), 0u);
        }
}

// Thinning keeps the first record, every change of link, every speed more than the delta from the last kept
// record, and the last record.
TEST_F(Vehicle_Agent, ThinningKeepsChangesOfLinkAndOfSpeedBeyondTheDelta)
{
    struct Case
    {
        double delta;
        std::vector<std::pair<std::int32_t, float>> states; // link, speed
        std::vector<float> kept_speeds;
    };
    const std::vector<Case> cases{
        {1, {{1, 10}, {1, 10.5f}, {1, 11.2f}, {1, 11.4f}}, {10, 11.2f, 11.4f}},
        {0, {{1, 10}, {1, 10.5f}, {1, 11.2f}, {1, 11.4f}}, {10, 10.5f, 11.2f, 11.4f}},
        {1, {{1, 10}, {1, 10.5f}}, {10, 10.5f}},
        {1, {{1, 10}, {1, 10.2f}, {2, 10.4f}, {2, 10.6f}, {2, 10.7f}}, {10, 10.4f, 10.7f}},
        // Compared with the last kept record, not with the one before: slow drifts are kept once they add up.
        {1, {{1, 10}, {1, 10.6f}, {1, 11.2f}, {1, 11.3f}, {1, 11.4f}}, {10, 11.2f, 11.4f}},
    };
    for (const Case& c : cases)
    {
        flow_settings.speed_delta_logging = c.delta;
        Vehicle v;
        for (std::size_t i = 0; i < c.states.size(); ++i)
            v.recorded_states.push_back({c.states[i].first, 0, c.states[i].second, false, -1, std::int32_t(i)});
        v._filter_lagrangian_trajectory();
        std::vector<float> kept;
        for (const State& s : v.recorded_states)
            kept.push_back(s.speed);
        EXPECT_EQ(kept, c.kept_speeds) << "delta " << c.delta << ", " << c.states.size() << " records";
    }
}

// Loading counts the queue with the vehicle in it, marks the controller's action and tells the controller
// only when its interface is used; a multimodal plan loads onto the link after its current position.
TEST_F(Vehicle_Agent, LoadingCountsTheOriginQueueAndCallsTheControllerOnlyThroughItsInterface)
{
    Vehicle* v = vehicle_on({a, b});
    Vehicle waiting;
    a->link_origin_vehicle_queue.push_back(&waiting);
    a->link_origin_vehicle_queue.push_back(&waiting);

    a->_accept_vehicle_from_origin(v);
    EXPECT_EQ(v->simulation_status, 1);
    EXPECT_EQ(v->origin_queue_length, 3);
    EXPECT_EQ(v->action_state, 0);
    EXPECT_TRUE(loaded_ids.empty());

    flow_settings.use_traffic_api = true;
    flow_settings.vehicle_taking_action = true;
    v->_load(Vehicle_Components::Types::Load_To_Entry_Queue{});
    EXPECT_EQ(v->action_state, 2);
    EXPECT_EQ(loaded_ids, std::vector<std::int32_t>{70});

    // Multimodal: the unit after the current position names the queue, whatever the origin link.
    plan->mode = Modes::PARK_AND_RIDE;
    plan->current_position = 0;
    q->link_origin_vehicle_queue.push_back(&waiting);
    plan->trajectory[1]->link = q;
    v->_load(Vehicle_Components::Types::Load_To_Entry_Queue{});
    EXPECT_EQ(v->origin_queue_length, 1);

    plan->current_position = 1;
    expect_error([&] { v->_load(Vehicle_Components::Types::Load_To_Entry_Queue{}); },
                 "vehicle 7 of a multimodal plan has no link after trajectory position 1 to load onto");
    a->link_origin_vehicle_queue.clear();
    q->link_origin_vehicle_queue.clear();
}

// Entering the network, moving on and arriving: the first state, the entry times, the delay measured on the
// link being left, the arrival at the clock, and no move past the last unit.
TEST_F(Vehicle_Agent, MovesAlongItsPlanAndArrivesAtTheLastLink)
{
    Vehicle* v = vehicle_on({a, b});
    v->load_step = 40;
    v->curb_overtaken = true;
    v->has_artificial_trip = 2;
    v->recorded_states.push_back({});
    v->previous_state = {b->uuid, 1, 1, false, -1, 39};
    plan->routed = true;

    v->_move_to_origin_link();
    EXPECT_EQ(v->simulation_status, 2);
    EXPECT_EQ(v->has_artificial_trip, 0);
    EXPECT_FALSE(v->curb_overtaken);
    EXPECT_FALSE(plan->routed);
    EXPECT_TRUE(v->recorded_states.empty()); // mesoscopic link: nothing recorded
    EXPECT_EQ(v->previous_state.link_id, -1);
    const State first = v->_get_state();
    EXPECT_EQ(first.link_id, a->uuid);
    EXPECT_EQ(first.position, 0);
    EXPECT_EQ(first.step, 40);
    EXPECT_EQ(plan->initial_energy_level, -1);
    EXPECT_EQ(plan->current_position, 0);
    EXPECT_EQ(plan->trajectory[0]->enter_time, 36000);
    EXPECT_EQ(v->current_link_length, 400);
    ASSERT_EQ(a->through_vehicle_queue.size(), 1u);

    // Ten seconds of free flow on a, entered at 36000: at the interval starting 36025 it lost 15 s there.
    velmora::World::Instance()->set_current_revision(velmora::Revision(clock_iteration + 25, 0));
    network.interval_start = 36025;
    v->_move_to_next_link();
    EXPECT_EQ(plan->trajectory[0]->experienced_delay, 15);
    EXPECT_EQ(plan->current_position, 1);
    EXPECT_EQ(plan->trajectory[1]->enter_time, 36025);
    EXPECT_EQ(v->simulation_status, 3);
    EXPECT_EQ(plan->arrival_time, 36025);
    EXPECT_EQ(plan->vehicle, v);
    EXPECT_EQ(b->link_destination_cumulative_arrived_vehicles, 1);

    expect_error([&] { v->_move_to_next_link(); },
                 "invalid next link in move_to_next_link of vehicle implementation");
    a->through_vehicle_queue.clear();
}

// A trip that starts mid-block on a Lagrangian link records its first state halfway along the origin link.
TEST_F(Vehicle_Agent, MidBlockStartOnALagrangianLinkIsRecordedHalfwayAlong)
{
    flow_settings.traffic_midblock_start_end = true;
    flow_settings.write_lc_traffic_trajectory = true;
    a->traffic_model = Link_Components::Types::LAGRANGIAN;
    Vehicle* v = vehicle_on({a, b});
    v->write_trajectory = true;
    v->load_step = 8;
    v->_move_to_origin_link();
    ASSERT_EQ(v->recorded_states.size(), 1u);
    EXPECT_EQ(v->recorded_states[0].position, 200);
    EXPECT_EQ(v->recorded_states[0].step, 8);
    EXPECT_EQ(v->_get_state().position, 200);
    a->midblock_entering_buffer.clear();
    a->entering_vehicle_buffer.clear();
    a->entered_vehicles.clear();
}

// A vehicle moved along an empty plan is unloaded, still handed to the link (which ends the trip once more)
// and the plan is dumped.
TEST_F(Vehicle_Agent, EmptyPlanUnloadsWithAWarning)
{
    traffic_test::Log_Capture log;
    Vehicle* v = vehicle_on({});
    v->_move_to_link(a);
    EXPECT_EQ(v->simulation_status, 3);
    EXPECT_EQ(plan->current_position, -1);
    const std::string text = log.text();
    EXPECT_NE(text.find("WARN WARNING, empty trajectory for vehicle 7"), std::string::npos) << text;
    EXPECT_NE(text.find("NOTICE num links     = 0"), std::string::npos) << text;
    EXPECT_NE(text.find("WARN Unload called twice?"), std::string::npos) << text;
    EXPECT_EQ(a->link_destination_cumulative_arrived_vehicles, 1);
}

// Unloading: the controller hears of vehicles under its control only; a second unloading only warns; a parked
// vehicle stays parked.
TEST_F(Vehicle_Agent, UnloadingCallsTheControllerForControlledVehiclesAndWarnsTheSecondTime)
{
    struct Case
    {
        bool notify_unload;
        std::int32_t status_before;
        std::vector<std::int32_t> unloaded;
        std::int32_t status_after;
    };
    const std::vector<Case> cases{
        {false, 2, {}, 3},
        {true, 2, {70}, 3},
        {true, 4, {70}, 4},
    };
    Vehicle* v = vehicle_on({a});
    plan->current_position = 0;
    int hooked = 0;
    v->unload_hook = [&](Vehicle* self) { hooked += self == v; };
    for (const Case& c : cases)
    {
        unloaded_ids.clear();
        hooked = 0;
        v->notify_unload = c.notify_unload;
        v->simulation_status = c.status_before;
        v->_unload();
        EXPECT_EQ(unloaded_ids, c.unloaded);
        EXPECT_EQ(v->simulation_status, c.status_after);
        EXPECT_EQ(hooked, 1);
    }

    traffic_test::Log_Capture log;
    unloaded_ids.clear();
    v->simulation_status = 3;
    plan->arrival_time = -5;
    v->_unload();
    EXPECT_NE(log.text().find("WARN Unload called twice?"), std::string::npos) << log.text();
    EXPECT_TRUE(unloaded_ids.empty());
    EXPECT_EQ(plan->arrival_time, -5);
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(v->simulation_status, 3);
}

// The energy used on the last link is booked before the trip ends.
TEST_F(Vehicle_Agent, ElectricVehicleBooksItsLastLinkOnUnloading)
{
    Vehicle* v = vehicle_on({a});
    plan->current_position = 0;
    Powertrain battery;
    battery._vehicle = v;
    battery._battery_capacity = 60000;
    battery._battery_level = 30000;
    battery._state_of_charge = 50;
    flow_settings.use_ML_model_for_battery_discharge = true;
    flow_settings.EV_fixed_consumption = true;
    flow_settings.EV_default_Wh_per_mile = 1609.344f; // one Wh per metre
    v->ev_powertrain = &battery;
    v->_unload();
    EXPECT_EQ(plan->trajectory[0]->entry_energy_level, 30000);
    EXPECT_EQ(plan->trajectory[0]->entry_state_of_charge, 50);
    EXPECT_FLOAT_EQ(plan->trajectory[0]->energy_used, 400);
    EXPECT_FLOAT_EQ(plan->final_energy_level, 29600);
    EXPECT_FLOAT_EQ(battery._state_of_charge, 29600.0f / 600);
}

// A vehicle serves one person at a time; its own person takes it again with a new plan.
TEST_F(Vehicle_Agent, AssignmentRefusesAnotherPersonAndRebindsItsOwn)
{
    Vehicle v;
    Person owner;
    Person other;
    owner.router = reinterpret_cast<Person::Router*>(&owner); // only stored
    Plan* second = velmora::Allocate<Plan>();

    EXPECT_TRUE(v._Assign_To_Person(&owner, plan));
    EXPECT_EQ(v.person, &owner);
    EXPECT_EQ(owner.vehicle, &v);
    EXPECT_EQ(v.movement_plan, plan);
    EXPECT_EQ(plan->vehicle, &v);
    EXPECT_EQ(v.router, owner.router);

    EXPECT_FALSE(v._Assign_To_Person(&other, second));
    EXPECT_EQ(v.person, &owner);
    EXPECT_EQ(other.vehicle, nullptr);
    EXPECT_EQ(v.movement_plan, plan);
    EXPECT_EQ(second->vehicle, nullptr);

    EXPECT_TRUE(v._Assign_To_Person(&owner, second));
    EXPECT_EQ(v.movement_plan, second);
    EXPECT_EQ(second->vehicle, &v);
    EXPECT_EQ(v.lock.load(), 0u);
    Movement_Plan_Components::Implementations::Release_Movement_Plan(second);
}

// Taking the vehicle ends its charging at home: the energy reached at the rate since the start, capped by the
// battery, and the end time at which the battery filled up; strategy 1 drops the charging unrecorded.
TEST_F(Vehicle_Agent, TakingTheVehicleClosesItsChargingAtHome)
{
    struct Case
    {
        std::int32_t strategy;
        float hours;
        float energy;
        float seconds_to_end;
        float state_of_charge;
        std::size_t records;
    };
    const std::vector<Case> cases{
        {0, 2, 20, 1 * 3600 + 25 * 60 + 43, 100, 1}, // full after 10 / 7 h
        {2, 1, 17, 3600, 85, 1},                      // not full: ends now
        {1, 2, 10, 0, 50, 0},
    };
    const float now = 36000;
    for (const Case& c : cases)
    {
        flow_settings.EV_home_charging_strategy = c.strategy;
        Record_Sink sink;
        Charging::EV_Charging_Station_Implementation::record_sink = &sink;
        Vehicle v;
        Person owner;
        Powertrain battery;
        battery._battery_capacity = 20;
        battery._battery_level = 10;
        battery._state_of_charge = 50;
        battery._has_residential_charging = true;
        battery._charging_at_home = true;
        battery._home_charging_record = std::make_unique<Powertrain::Charging_Record>();
        battery._home_charging_record->time_start = now - c.hours * 3600;
        battery._home_charging_record->input_power = 7;
        battery._home_charging_record->energy_in = 10;
        v.ev_powertrain = &battery;

        ASSERT_TRUE(v._Assign_To_Person(&owner, plan));
        EXPECT_FALSE(battery._charging_at_home);
        EXPECT_EQ(battery._home_charging_record, nullptr);
        EXPECT_FLOAT_EQ(battery._battery_level, c.energy) << "strategy " << c.strategy;
        EXPECT_FLOAT_EQ(battery._state_of_charge, c.state_of_charge);
        ASSERT_EQ(sink.records.size(), c.records);
        if (c.records == 0) continue;
        const auto& record = sink.records[0];
        EXPECT_FLOAT_EQ(record.energy_out, c.energy);
        EXPECT_FLOAT_EQ(record.battery_out, c.state_of_charge);
        EXPECT_EQ(std::lround(record.time_out - record.time_start), std::lround(c.seconds_to_end));
        plan->vehicle = nullptr;
    }
}
} // namespace
