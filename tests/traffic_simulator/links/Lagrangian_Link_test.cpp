// The Lagrangian link with vehicles: car following into the exit queue and across the link end, ordered
// insertion of mid-block starters, loading with spacing, the speed function, curb stops, the entry class
// counts, and a vehicle without a turn to its next link under both flow models.
//
//   a (200 m, 1 lane, Lagrangian) --through--> b        d: a road link that no movement of a reaches
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Memory_Allocation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/services/Parking_Implementation.h"
#include "traffic_simulator/Test_World.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_simulator/Trajectory_Unit_Implementation.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace
{
using Network_Components::Implementations::Network_Implementation;
using Link = Network_Implementation::Link;
using Movement = Network_Implementation::Movement;
using Vehicle = Vehicle_Components::Implementations::Vehicle_Implementation;
using Plan = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;
using Unit = Movement_Plan_Components::Implementations::Trajectory_Unit_Implementation;
using State = Vehicle_Components::Types::Vehicle_State;
using Link_Data = Link_Components::Implementations::Link_Data;
namespace Link_Types = Link_Components::Types;
namespace Turn_Types = Turn_Movement_Components::Types;
using Traffic_Simulator::flow_settings;

constexpr float jam_spacing = 1609.0f / 220.0f; // metres, one lane at 220 vehicles per mile

class Lagrangian_Link : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        flow_settings = {};
        flow_settings.num_simulation_intervals = 600;
        Link_Data::_multi_class_impacts = {Link_Types::ClassSpecificImpact{}};
        Link_Data::_bounded_acc = false;
        Link_Data::_piecewise_linear_fd = false;
        for (int id = 1; id <= 3; ++id)
        {
            Link* link = network.create_link();
            link->dbid = id;
            link->link_type = Link_Types::ARTERIAL;
            link->traffic_model = Link_Types::LAGRANGIAN;
            link->num_lanes = 1;
            link->length = 200;
            // 1800 vehicles per hour, 220 per mile, 60 mph.
            link->_set_traffic_parameters(0.5f, 220.0f / 1609.344f, 26.8224f);
            network._add_link(link);
        }
        a = network.links[0];
        b = network.links[1];
        d = network.links[2];
        through = network.create_turn_movement();
        through->inbound_link = a;
        through->outbound_link = b;
        through->movement_type = Turn_Types::THROUGH_TURN;
        through->movement_rule = 1;
        a->outbound_turn_movements.push_back(through);
        b->inbound_turn_movements.push_back(through);
        for (Link* link : network.links) link->_initialize_features(&network);
        network.interval_start = 0;
    }
    void TearDown() override
    {
        for (auto& vehicle : vehicles)
            if (vehicle->movement_plan != nullptr)
            {
                vehicle->movement_plan->_clear_trajectory();
                velmora::Free(vehicle->movement_plan);
            }
        flow_settings = {};
        Link_Data::_multi_class_impacts = {Link_Types::ClassSpecificImpact{}};
        Link_Data::_bounded_acc = false;
        Link_Data::_piecewise_linear_fd = false;
        Runtime_Errors::TearDown();
    }

    // A vehicle on the first link of its route at the given position, standing.
    Vehicle* vehicle(std::vector<Link*> route, float position)
    {
        auto& v = vehicles.emplace_back(std::make_unique<Vehicle>());
        Plan* plan = velmora::Allocate<Plan>();
        for (Link* link : route)
        {
            Unit* unit = velmora::Allocate<Unit>();
            unit->link = link;
            plan->trajectory.push_back(unit);
        }
        plan->current_position = 0;
        plan->origin_link = route.front();
        plan->destination_link = route.back();
        v->movement_plan = plan;
        v->vehicle_id = static_cast<std::int32_t>(vehicles.size());
        v->simulation_status = 2;
        v->_set_state(State{route.front()->uuid, position, 0.0f, false, -1, -1});
        return v.get();
    }

    // Runs the link's sub-steps on, through the intervals.
    void run_sub_steps(Link* link, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            link->_run_step(sub_step);
            if (++sub_step == flow_settings.lagrangian_coordinates_sub_steps)
            {
                sub_step = 0;
                network.interval_start += float(flow_settings.simulation_interval_length_in_second);
            }
        }
    }

    static float position(Vehicle* v) { return v->_get_state().position; }

    Network_Implementation network;
    Link* a = nullptr;
    Link* b = nullptr;
    Link* d = nullptr;
    Movement* through = nullptr;
    std::int32_t sub_step = 0;
    std::vector<std::unique_ptr<Vehicle>> vehicles;
};

// Three standing vehicles drive on, pass the pocket start into the exit queue and close up behind the first,
// held at the link end while its movement has no vehicle allocated, at one jam spacing each. Once the
// movement has one allocated in every sub-step, at most one vehicle crosses per sub-step, onto b where its
// trip ends.
TEST_F(Lagrangian_Link, VehiclesFollowAtJamSpacingAndCrossOneAtATime)
{
    std::vector<Vehicle*> cars{vehicle({a, b}, 100), vehicle({a, b}, 80), vehicle({a, b}, 60)};
    for (Vehicle* car : cars) a->running_vehicles.push_back(car);
    run_sub_steps(a, 100);

    EXPECT_TRUE(a->running_vehicles.empty());
    ASSERT_EQ(a->exit_queue.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(a->exit_queue[i], cars[i]);
        EXPECT_NEAR(position(cars[i]), 200.0f - float(i) * jam_spacing, 1e-3) << "vehicle " << i;
    }
    EXPECT_EQ(a->delay_count, 3.0f); // every vehicle passing the pocket start counted its delay

    // The intersection queues them in their movement and allocates a vehicle to it.
    for (Vehicle* car : cars) through->vehicle_queue.push_back(car);
    through->priority_allocated_vehicles = 1;
    run_sub_steps(a, 1);
    EXPECT_EQ(a->exit_queue.size(), 2u);
    EXPECT_EQ(cars[0]->_get_state().link_id, b->uuid);
    EXPECT_EQ(cars[0]->simulation_status, 3);
    EXPECT_EQ(b->link_destination_arrived_vehicles, 1);
    EXPECT_EQ(a->link_downstream_cumulative_vehicles, 1);
    for (int i = 0; i < 20 && !a->exit_queue.empty(); ++i)
    {
        const std::size_t before = a->exit_queue.size();
        run_sub_steps(a, 1);
        EXPECT_LE(before - a->exit_queue.size(), 1u);
    }
    EXPECT_TRUE(a->exit_queue.empty());
    EXPECT_TRUE(through->vehicle_queue.empty());
    EXPECT_EQ(b->link_destination_arrived_vehicles, 3);
    EXPECT_EQ(a->link_downstream_cumulative_vehicles, 3);
}

// In one sub-step a follower reacts to where its leader was before the sub-step, not where the leader has
// just moved: 20 m behind a leader driving off at free-flow speed it moves at the wave speed of that gap.
TEST_F(Lagrangian_Link, AFollowerReactsToWhereItsLeaderWas)
{
    Vehicle* leader = vehicle({a, b}, 100);
    Vehicle* follower = vehicle({a, b}, 80);
    a->running_vehicles.push_back(leader);
    a->running_vehicles.push_back(follower);
    run_sub_steps(a, 1);
    const float v_f = a->free_flow_speed * (1397.0f / 3125.0f);
    const float w = a->backward_wave_speed * (1397.0f / 3125.0f);
    EXPECT_NEAR(leader->_get_state().speed, v_f, 1e-4);
    EXPECT_NEAR(follower->_get_state().speed, (20.0f / jam_spacing - 1.0f) * w, 1e-3);
    EXPECT_NEAR(position(follower), 80.0f + 0.6f * (20.0f / jam_spacing - 1.0f) * w, 1e-3);
}

// Running vehicles stay ordered with the most downstream first: a starter goes behind the vehicles at or
// ahead of its position; several starters are merged in order whatever their order in the buffer.
TEST_F(Lagrangian_Link, MidBlockStartersJoinInPositionOrder)
{
    struct Case
    {
        std::vector<float> starters;
        std::vector<float> expected;
    };
    const std::vector<Case> cases{
        {{60}, {100, 80, 60, 50, 20}},
        {{10}, {100, 80, 50, 20, 10}},
        {{80}, {100, 80, 80, 50, 20}},
        {{10, 90, 60, 120}, {120, 100, 90, 80, 60, 50, 20, 10}},
    };
    for (const Case& c : cases)
    {
        a->running_vehicles.clear();
        velmora::Pointer_Queue<Vehicle*> buffer;
        std::vector<Vehicle*> running;
        for (float x : {100.0f, 80.0f, 50.0f, 20.0f}) a->running_vehicles.push_back(running.emplace_back(vehicle({a, b}, x)));
        std::vector<Vehicle*> starters;
        for (float x : c.starters) buffer.push_back(starters.emplace_back(vehicle({a, b}, x)));
        a->_insert_entering_vehicles_in_order(buffer);

        std::vector<float> order;
        for (Vehicle* v : a->running_vehicles) order.push_back(position(v));
        EXPECT_EQ(order, c.expected) << "starting at " << c.starters.front();
        EXPECT_EQ(buffer.size(), c.starters.size());
        if (c.starters == std::vector<float>{80})
        {
            EXPECT_EQ(a->running_vehicles[2], starters[0]); // behind the running vehicle at 80 m
        }
    }
}

// Mid-block loading half-way along a (100 m) needs one jam spacing (7.3 m) to the nearest vehicles on both
// sides; without mid-block starts the most recent vehicle must be beyond the minimum loading spacing.
TEST_F(Lagrangian_Link, LoadingWaitsForSpacing)
{
    struct Case
    {
        bool midblock;
        float running_at;
        std::int32_t loaded;
    };
    const std::vector<Case> cases{{true, 105, 0}, {true, 95, 0}, {true, 110, 1}, {true, 90, 1},
                                  {false, 15, 0}, {false, 25, 1}};
    for (const Case& c : cases)
    {
        flow_settings.traffic_midblock_start_end = c.midblock;
        flow_settings.minimum_spacing_origin_loading = 20;
        a->running_vehicles.clear();
        a->midblock_entering_buffer.clear();
        a->entering_vehicle_buffer.clear();
        a->link_origin_vehicle_queue.clear();
        a->origin_queue_size_seen = 0;
        a->link_origin_waiting_vehicles = 0;
        a->link_origin_cumulative_departed_vehicles = 0;
        a->running_vehicles.push_back(vehicle({a, b}, c.running_at));
        Vehicle* starter = vehicle({a, b}, 0);
        starter->movement_plan->current_position = -1;
        a->_accept_vehicle_from_origin(starter);
        a->_origin_link_loading();

        EXPECT_EQ(a->link_origin_cumulative_departed_vehicles, c.loaded) << c.midblock << " " << c.running_at;
        auto& buffer = c.midblock ? a->midblock_entering_buffer : a->entering_vehicle_buffer;
        EXPECT_EQ(buffer.size(), std::size_t(c.loaded));
        if (c.loaded == 1 && c.midblock)
        {
            EXPECT_FLOAT_EQ(position(starter), 100.0f);
        }
    }
}

// The speed for the next sub-step (0.6 s; free flow 26.8 m/s, one jam spacing 7.3 m).
TEST_F(Lagrangian_Link, SpeedFollowsTheDiagramAndItsBounds)
{
    const float v_f = a->free_flow_speed * (1397.0f / 3125.0f);
    const float w = a->backward_wave_speed * (1397.0f / 3125.0f);
    struct Case
    {
        const char* name;
        bool piecewise;
        bool bounded;
        double spacing;
        float speed_factor;
        float expected;
    };
    const std::vector<Case> cases{
        {"shorter than a jam spacing", false, false, 5.0, 1, 0},
        {"piecewise above jam density", true, false, 5.0, 1, 0},
        {"piecewise at no spacing", true, false, 0.0, 1, 0},
        {"free road, class speed factor", false, false, 1000.0, 0.8f, 0.8f * v_f},
        {"two jam spacings: the backward wave speed", false, false, 2.0 * jam_spacing, 1, w},
        {"bounded acceleration from standstill", false, true, 1000.0, 1, 1.5f},
    };
    Link_Data::_max_acc = 2.5f;
    Link_Data::_max_dec = 4.5f;
    Vehicle* v = vehicle({a, b}, 0);
    for (const Case& c : cases)
    {
        Link_Data::_piecewise_linear_fd = c.piecewise;
        Link_Data::_bounded_acc = c.bounded;
        const Link_Types::ClassSpecificImpact impact{c.speed_factor, 1.0f};
        EXPECT_NEAR(a->_compute_speed(c.spacing, 1, impact, v, nullptr, true), c.expected, 1e-4) << c.name;
    }
}

// A controlled vehicle's speed function caps the model's speed; a negative answer, an unmarked vehicle or a
// call that does not admit the controller leave it.
float controller_answer = 0;
std::vector<float> controller_arguments;
float controller(float current, float spacing, float model, std::int32_t lanes, std::int32_t id)
{
    controller_arguments = {current, spacing, model, float(lanes), float(id)};
    return controller_answer;
}

TEST_F(Lagrangian_Link, AControlledVehicleIsCappedByItsSpeedFunction)
{
    const float v_f = a->free_flow_speed * (1397.0f / 3125.0f);
    Vehicle* v = vehicle({a, b}, 0);
    v->_set_state(State{a->uuid, 0, 4.0f, false, -1, 0});
    v->speed_hook = &controller;
    struct Case
    {
        bool marked;
        bool admitted;
        float answer;
        float expected;
    };
    const std::vector<Case> cases{{true, true, 3, 3}, {true, true, -1, v_f}, {true, true, 100, v_f},
                                  {false, true, 3, v_f}, {true, false, 3, v_f}};
    for (const Case& c : cases)
    {
        v->notify_unload = c.marked;
        controller_answer = c.answer;
        controller_arguments.clear();
        EXPECT_FLOAT_EQ(a->_compute_speed(1000.0, 1, {}, v, nullptr, c.admitted), c.expected)
            << c.marked << c.admitted << c.answer;
    }
    v->notify_unload = true;
    controller_answer = -1;
    a->_compute_speed(500.0, 1, {}, v, nullptr, true);
    const std::vector<float> expected{4.0f, 500.0f, v_f, 1.0f, float(v->vehicle_id)};
    EXPECT_EQ(controller_arguments, expected);
}

// A trip ending mid-block stops at the curb once past the middle of the link and ends after its curb time
// (in 0.5 s sub-steps): queued at the curb with street parking, or standing in the lane without; a stop
// without curb time ends at once, and only once.
TEST_F(Lagrangian_Link, ACurbStopEndsAfterItsCurbTime)
{
    flow_settings.simulation_interval_length_in_second = 5;
    flow_settings.traffic_midblock_start_end = true;
    flow_settings.curb_hold_for_curb_time = true;
    struct Case
    {
        bool street_parking;
        float curb_time;
        int sub_steps_stopped;
    };
    for (const Case& c : std::vector<Case>{{true, 2, 4}, {false, 2, 4}, {true, 0, 0}, {false, 0, 0}})
    {
        flow_settings.curb_time_sov_seconds = c.curb_time;
        a->sub_step_length = 0.5f;
        a->has_street_parking = c.street_parking;
        a->running_vehicles.clear();
        a->curb_queue.clear();
        a->link_destination_arrived_vehicles = 0;
        Vehicle* v = vehicle({a}, 95);
        a->running_vehicles.push_back(v);
        const auto start = static_cast<std::int32_t>(network.interval_start) / 5 * 10 + sub_step;
        run_sub_steps(a, 1);
        EXPECT_TRUE(v->curb_overtaken);
        EXPECT_EQ(v->curb_start_sub_step, start);
        if (c.sub_steps_stopped > 0)
        {
            EXPECT_EQ(a->curb_queue.size(), c.street_parking ? 1u : 0u);
            EXPECT_EQ(a->running_vehicles.size(), c.street_parking ? 0u : 1u);
            const float stopped_at = position(v);
            run_sub_steps(a, c.sub_steps_stopped - 1);
            EXPECT_EQ(a->link_destination_arrived_vehicles, 0) << c.street_parking;
            EXPECT_FLOAT_EQ(position(v), stopped_at);
            run_sub_steps(a, 1);
        }
        run_sub_steps(a, 2);
        EXPECT_EQ(a->link_destination_arrived_vehicles, 1) << c.street_parking << " " << c.curb_time;
        EXPECT_EQ(v->simulation_status, 3);
        EXPECT_TRUE(a->curb_queue.empty());
        EXPECT_TRUE(a->running_vehicles.empty());
    }
}

// A vehicle stopped at the curb without street parking stands in its lane: on one lane the vehicle behind
// waits behind it; on two lanes the curb lane's allowance lets it pass once it has come close.
TEST_F(Lagrangian_Link, AVehicleStoppedAtTheCurbIsOvertakenWhereThereIsALaneToSpare)
{
    flow_settings.traffic_midblock_start_end = true;
    flow_settings.curb_hold_for_curb_time = true;
    flow_settings.curb_time_sov_seconds = 100;
    for (const std::int32_t lanes : {1, 2})
    {
        a->num_lanes = lanes;
        a->_initialize_features(&network);
        a->has_street_parking = false;
        a->running_vehicles.clear();
        a->exit_queue.clear();
        Vehicle* stopping = vehicle({a}, 101);
        Vehicle* behind = vehicle({a, b}, 90);
        a->running_vehicles.push_back(stopping);
        a->running_vehicles.push_back(behind);
        run_sub_steps(a, 1);
        ASSERT_TRUE(stopping->curb_overtaken);
        const float stopped_at = position(stopping);
        run_sub_steps(a, 20);
        EXPECT_FLOAT_EQ(position(stopping), stopped_at) << lanes;
        if (lanes == 1)
        {
            EXPECT_NEAR(position(behind), stopped_at - jam_spacing, 1e-2);
            EXPECT_EQ(a->running_vehicles.back(), behind);
        }
        else
        {
            EXPECT_GT(position(behind), stopped_at);
            EXPECT_EQ(a->running_vehicles.back(), stopping);
        }
    }
}

// Curb time by mode, only while vehicles hold at the curb.
TEST_F(Lagrangian_Link, CurbTimeByMode)
{
    flow_settings.curb_time_sov_seconds = 5;
    flow_settings.curb_time_tnc_seconds = 30;
    flow_settings.curb_time_freight_seconds = 60;
    struct Case
    {
        Vehicle_Components::Types::Vehicle_Type_Keys mode;
        bool hold;
        float expected;
    };
    using namespace Vehicle_Components::Types;
    const std::vector<Case> cases{{SOV, true, 5},       {TAXI, true, 30}, {HD_TRUCK, true, 60}, {LD_TRUCK, true, 60},
                                  {TRUCK, true, 60},    {BUS, true, 0},   {TAXI, false, 0}};
    Vehicle* v = vehicle({a}, 0);
    for (const Case& c : cases)
    {
        flow_settings.curb_hold_for_curb_time = c.hold;
        v->movement_plan->mode = c.mode;
        EXPECT_EQ(a->_get_curb_time(v), c.expected) << c.mode << c.hold;
    }
}

// The last vehicle of the exit queue upstream of the pocket start cannot be there.
TEST_F(Lagrangian_Link, AnExitQueueBehindThePocketStartStopsTheRun)
{
    const float pocket_start = a->length - a->pocket_length;
    a->exit_queue.push_back(vehicle({a, b}, pocket_start - 1));
    expect_error([&] { a->_run_step(0); }, "gap negative here cannot happen");
}

// Entries by class code: 18 to 20 are class a, 21 class b.
TEST_F(Lagrangian_Link, EnteredVehiclesAreCountedByClass)
{
    for (const std::int32_t code : {17, 18, 19, 20, 21, 22})
    {
        Vehicle* v = vehicle({a, b}, 0);
        v->vehicle_characteristics.class_code = code;
        a->entered_vehicles.push_back(v);
    }
    a->_link_moving();
    EXPECT_EQ(a->num_entered_class_a, 3);
    EXPECT_EQ(a->num_entered_class_b, 1);
    EXPECT_TRUE(a->entered_vehicles.empty());
}

// A vehicle whose next link no movement of a reaches ends its trip on a, with a message naming it, under
// both models; a's counts and queues then agree at the interval's end.
TEST_F(Lagrangian_Link, AVehicleWithoutATurnEndsItsTripOnTheLink)
{
    struct Case
    {
        Link_Types::Traffic_Flow_Model_Keys model;
        std::string message;
    };
    const std::vector<Case> cases{
        {Link_Types::MESOSCOPIC, "WARN vehicle 7 on link 2 has no turn movement to its next link 6; its trip ends here\n"},
        {Link_Types::LAGRANGIAN, "NOTICE Sanity fail: no turn movement found for the vehicle\nNOTICE   Current link: "
                                 "2\nNOTICE   Vehicle with uuid 7\nNOTICE   expected outbound link 6\nNOTICE   vehicle "
                                 "ptr is null\n"},
    };
    for (const Case& c : cases)
    {
        for (Link* link : network.links) link->_initialize_features(&network);
        a->traffic_model = c.model;
        Vehicle* lost = vehicle({a, d}, 50);
        lost->vehicle_id = 7;
        // Counted onto a by the upstream movement, then handed to a.
        a->link_upstream_cumulative_arrived_vehicles += 1;
        traffic_test::Log_Capture log;
        a->_accept_vehicle_from_network(lost);
        if (c.model == Link_Types::LAGRANGIAN)
        {
            a->entering_vehicle_buffer.clear();
            a->running_vehicles.push_back(lost);
            run_sub_steps(a, 1);
        }
        EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
        EXPECT_EQ(lost->simulation_status, 3);
        EXPECT_EQ(a->link_destination_cumulative_arrived_vehicles, 1);
        a->_link_moving();
        a->_network_state_update();
        EXPECT_EQ(a->link_num_vehicles_in_link, 0);
        EXPECT_EQ(a->_get_number_of_vehicles_in_link(), 0);
    }
}

// Street parking: a street or metered facility on the link, unless the scenario forbids street parking.
TEST(Lagrangian_Link_Features, StreetParkingComesFromTheLinksFacilities)
{
    using Parking = Parking_Components::Implementations::Parking_Implementation;
    using Parking_Type = Parking_Components::Types::PARKING_TYPE;
    struct Case
    {
        std::vector<Parking_Type> facilities;
        bool forbidden;
        bool expected;
    };
    const std::vector<Case> cases{{{}, false, false},
                                  {{Parking_Type::GARAGE, Parking_Type::LOT}, false, false},
                                  {{Parking_Type::GARAGE, Parking_Type::STREET}, false, true},
                                  {{Parking_Type::METER}, false, true},
                                  {{Parking_Type::STREET}, true, false}};
    traffic_test::Test_World world;
    Network_Implementation network;
    flow_settings = {};
    Link* link = network.create_link();
    link->link_type = Link_Types::ARTERIAL;
    link->num_lanes = 1;
    link->length = 200;
    link->_set_traffic_parameters(0.5f, 220.0f / 1609.344f, 26.8224f);
    network._add_link(link);
    for (const Case& c : cases)
    {
        flow_settings.force_no_street_parking_in_all_links = c.forbidden;
        link->parking_facilities.clear();
        for (Parking_Type type : c.facilities)
        {
            Parking* facility = velmora::Allocate<Parking>();
            facility->_type = type;
            link->parking_facilities.push_back(facility);
        }
        link->has_street_parking = !c.expected;
        link->_initialize_features(&network);
        EXPECT_EQ(link->has_street_parking, c.expected) << c.facilities.size() << c.forbidden;
        for (Parking* facility : link->parking_facilities) velmora::Free(facility);
    }
    link->parking_facilities.clear();
    flow_settings = {};
}
} // namespace
