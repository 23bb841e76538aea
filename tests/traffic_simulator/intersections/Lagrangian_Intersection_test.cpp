#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/Memory_Allocation.h"
#include "core/World.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/Test_World.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace
{
using namespace Network_Components::Implementations;
namespace Link_Types = Link_Components::Types;
namespace Turn_Types = Turn_Movement_Components::Types;
namespace Node_Types = Intersection_Components::Types;
using Link = Network_Implementation::Link;
using Movement = Network_Implementation::Movement;
using Intersection = Network_Implementation::Intersection;
using Vehicle = Vehicle_Components::Implementations::Vehicle_Implementation;
using Plan = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;
using Unit = Movement_Plan_Components::Implementations::Trajectory_Unit_Implementation;
using Outbound_Group = Intersection_Components::Implementations::Outbound_Inbound_Movements_Implementation;
using Inbound_Group = Intersection_Components::Implementations::Inbound_Outbound_Movements_Implementation;
using Traffic_Simulator::flow_settings;

// 10 m/s: a 0.6 s sub-step covers 6 m at free-flow speed.
constexpr float ten_mps_in_mph = 10.0f * 3125.0f / 1397.0f;

// One Lagrangian node built in memory: links of 100 m with one lane, a jam spacing of 8 m and a 0.6 s sub-step;
// vehicles are placed on them by hand.
class Lagrangian_Intersection : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        flow_settings = {};
        Turn_Types::configure_conflicting_matrix(false, true);
        node = network.create_intersection();
        node->traffic_model = Link_Types::LAGRANGIAN;
        node->network = &network;
        node->is_signalized = true;
        node->node_model_type = Node_Types::SIGNALIZED;
    }
    void TearDown() override
    {
        for (const auto& vehicle : owned)
        {
            Plan* plan = vehicle->movement_plan;
            plan->_clear_trajectory();
            velmora::Free(plan);
        }
        Runtime_Errors::TearDown();
    }

    Link* make_link(float length = 100)
    {
        Link* link = network.create_link();
        link->uuid = static_cast<std::int32_t>(network.links.size()) + 1;
        link->link_type = Link_Types::ARTERIAL;
        link->traffic_model = Link_Types::LAGRANGIAN;
        link->num_lanes = 1;
        link->length = length;
        link->capacity = 3;
        link->maximum_flow_rate = 1800; // 3 vehicles in a 6 s interval
        link->free_flow_speed = ten_mps_in_mph;
        link->backward_wave_speed = 12;
        link->jam_density = 201.125f; // 8 m per vehicle
        link->storage_capacity = 10;
        link->num_intervals_free_flow = 1;
        link->num_intervals_backward_wave = 1;
        link->sub_step_length = 0.6f;
        link->free_flow_travel_time = 10;
        link->network = &network;
        network.links.push_back(link);
        return link;
    }

    // A movement from in to out with ample capacity and credit, filed in the node's groups and map.
    Movement* connect(Link* in, Link* out, Turn_Types::Turn_Movement_Type_Keys type = Turn_Types::THROUGH_TURN)
    {
        Movement* m = network.create_turn_movement();
        m->uuid = 100 + static_cast<std::int32_t>(node->all_movements.size());
        m->inbound_link = in;
        m->outbound_link = out;
        m->movement_type = type;
        m->num_lanes = 1;
        m->movement_rule = 1;
        m->movement_capacity = 3;
        m->priority_credit = 3;
        m->conflict_history.assign(1, 0);
        m->conflict_history_length = 1;
        in->downstream_intersection = node;
        out->upstream_intersection = node;
        in->outbound_turn_movements.push_back(m);
        in->turn_movement_map[{in->uuid, out->uuid}] = m;
        out->inbound_turn_movements.push_back(m);
        outbound_group(out)->inbound_movements.push_back(m);
        inbound_group(in)->outbound_movements.push_back(m);
        node->all_movements.push_back(m);
        node->movement_map[{in->uuid, out->uuid}] = m;
        return m;
    }
    Outbound_Group* outbound_group(Link* out)
    {
        for (auto& group : node->outbound_movement_groups)
            if (group->outbound_link == out) return group.get();
        auto& group = node->outbound_movement_groups.emplace_back(std::make_unique<Outbound_Group>());
        group->outbound_link = out;
        out->inflow_carry = 1;
        return group.get();
    }
    Inbound_Group* inbound_group(Link* in)
    {
        for (auto& group : node->inbound_movement_groups)
            if (group->inbound_link == in) return group.get();
        auto& group = node->inbound_movement_groups.emplace_back(std::make_unique<Inbound_Group>());
        group->inbound_link = in;
        return group.get();
    }
    // A vehicle at `position` on `on`, bound for `next` (none: its trip ends on `on`); `first_unit` false puts
    // it at the second unit of its plan, as a vehicle that came from upstream.
    Vehicle* make_vehicle(Link* on, Link* next, float position, bool first_unit = true)
    {
        Vehicle* vehicle = owned.emplace_back(std::make_unique<Vehicle>()).get();
        vehicle->vehicle_id = static_cast<std::int32_t>(owned.size());
        Plan* plan = velmora::Allocate<Plan>();
        std::vector<Link*> links{on};
        if (!first_unit) links.insert(links.begin(), on);
        if (next != nullptr) links.push_back(next);
        for (Link* link : links)
        {
            Unit* unit = velmora::Allocate<Unit>();
            unit->link = link;
            unit->enter_time = 40;
            plan->trajectory.push_back(unit);
        }
        plan->current_position = first_unit ? 0 : 1;
        vehicle->movement_plan = plan;
        vehicle->_set_state({on->uuid, position, 0, false, -1, 0});
        return vehicle;
    }

    traffic_test::Test_World world;
    Network_Implementation network;
    Intersection* node = nullptr;
    std::vector<std::unique_ptr<Vehicle>> owned;
};

TEST_F(Lagrangian_Intersection, OutboundLinkAdmitsOneVehicleOnlyWithWholeCarryAndAJamSpacingOfRoom)
{
    // The ready head of the inbound exit queue wants the outbound link, whose last running vehicle (if any)
    // stands at the given distance from its upstream end; one jam spacing is 8 m.
    struct Case
    {
        float carry;
        float last_running; // < 0: no running vehicle
        float admitted;
    };
    for (const Case& c : {Case{0.9f, -1, 0}, Case{5, -1, 1}, Case{5, 7.5f, 0}, Case{5, 8, 1}})
    {
        node = network.create_intersection();
        node->network = &network;
        node->is_signalized = true;
        Link* in = make_link();
        Link* out = make_link();
        Movement* m = connect(in, out);
        in->exit_queue.push_back(make_vehicle(in, out, 99));
        out->inflow_carry = c.carry;
        if (c.last_running >= 0) out->running_vehicles.push_back(make_vehicle(out, nullptr, c.last_running));
        node->_process_pockets(0);
        EXPECT_EQ(m->movement_demand, 1.0f) << c.carry << " " << c.last_running;
        EXPECT_EQ(m->movement_flow, c.admitted) << c.carry << " " << c.last_running;
        // The carry grows by the capacity and pays for the admitted vehicle, up to the capacity plus one.
        EXPECT_FLOAT_EQ(out->inflow_carry, std::min(4.0f, c.carry + 3 - c.admitted)) << c.carry;
    }
}

TEST_F(Lagrangian_Intersection, QueueHeadsThatReachTheStopLineInTheSubStepMakeTheDemand)
{
    Link* in = make_link();
    Link* through_link = make_link();
    Link* left_link = make_link();
    Link* right_link = make_link();
    Movement* through = connect(in, through_link);
    Movement* left = connect(in, left_link, Turn_Types::LEFT_TURN);
    Movement* right = connect(in, right_link, Turn_Types::RIGHT_TURN);
    in->num_left_pocket_lanes = 1;
    // 6 m per sub-step: a head at 93 m stops 1 m short of the 100 m stop line.
    struct Case
    {
        float position;
        float demand;
    };
    for (const Case& c : {Case{93, 0}, Case{94.5f, 1}, Case{100, 1}})
    {
        in->exit_queue.clear();
        in->left_pocket_queue.clear();
        in->right_pocket_queue.clear();
        in->exit_queue.push_back(make_vehicle(in, through_link, c.position));
        in->exit_queue.push_back(make_vehicle(in, through_link, 99)); // not a head
        in->left_pocket_queue.push_back(make_vehicle(in, left_link, c.position));
        // A link without right pocket lanes keeps no right pocket demand.
        in->right_pocket_queue.push_back(make_vehicle(in, right_link, 100));
        node->_process_pockets(0);
        EXPECT_EQ(through->movement_demand, c.demand) << c.position;
        EXPECT_EQ(left->movement_demand, c.demand) << c.position;
        EXPECT_EQ(right->movement_demand, 0.0f) << c.position;
    }
    // A head whose trip ends here has no movement to want; the demands start again from 0.
    in->exit_queue.clear();
    in->exit_queue.push_back(make_vehicle(in, nullptr, 100));
    in->left_pocket_queue.clear();
    node->_process_pockets(1);
    for (Movement* m : node->all_movements) EXPECT_EQ(m->movement_demand, 0.0f) << m->uuid;
}

TEST_F(Lagrangian_Intersection, SignalServesProtectedThenPermittedThenStopPermitMovements)
{
    // Three movements (indications 1, 2 and 3) want the single place of one outbound link. The permitted and
    // the stop-permit movement are passed over while a movement conflicting with them moved in its history,
    // although that one shows red now.
    struct Case
    {
        std::int32_t demand_1, demand_2, demand_3;
        bool conflicting_red_moved;
        float flow_1, flow_2, flow_3;
    };
    for (const Case& c : {Case{1, 1, 1, false, 1, 0, 0}, Case{0, 1, 1, false, 0, 1, 0}, Case{0, 1, 1, true, 0, 0, 0},
                          Case{0, 0, 1, false, 0, 0, 1}})
    {
        node = network.create_intersection();
        node->network = &network;
        node->is_signalized = true;
        Link* out = make_link();
        std::vector<Movement*> turns;
        for (std::int32_t level = 1; level <= 3; ++level)
        {
            Link* in = make_link();
            turns.push_back(connect(in, out));
            turns.back()->signal_indication = level;
            for (std::int32_t i = 0; i < (level == 1 ? c.demand_1 : level == 2 ? c.demand_2 : c.demand_3); ++i)
                in->exit_queue.push_back(make_vehicle(in, out, 100));
        }
        Link* red_in = make_link();
        Movement* red = connect(red_in, make_link());
        red->signal_indication = 4;
        red->conflict_history[0] = c.conflicting_red_moved ? 1 : 0;
        red_in->exit_queue.push_back(make_vehicle(red_in, red->outbound_link, 100));
        for (Movement* m : {turns[1], turns[2]}) m->conflicting_movements.push_back(red);
        node->_process_pockets(0);
        EXPECT_EQ(turns[0]->movement_flow, c.flow_1) << c.demand_1 << c.demand_2 << c.conflicting_red_moved;
        EXPECT_EQ(turns[1]->movement_flow, c.flow_2) << c.demand_1 << c.demand_2 << c.conflicting_red_moved;
        EXPECT_EQ(turns[2]->movement_flow, c.flow_3) << c.demand_1 << c.demand_2 << c.conflicting_red_moved;
        EXPECT_EQ(red->movement_flow, 0.0f);
        EXPECT_EQ(out->inflow_allocated, c.flow_1 + c.flow_2 + c.flow_3);
    }
}

TEST_F(Lagrangian_Intersection, TwoWayStopMinorMovementWaitsWhileAConflictingMovementMoved)
{
    // The major movement moved in its history, or moves now: either way the minor movement waits.
    struct Case
    {
        std::int32_t major_history;
        bool major_demand;
        float major_flow, minor_flow;
    };
    for (const Case& c : {Case{0, true, 1, 0}, Case{1, false, 0, 0}, Case{0, false, 0, 1}})
    {
        node = network.create_intersection();
        node->network = &network;
        node->node_model_type = Node_Types::TWO_WAY_STOP;
        node->uses_node_model_structure = true;
        network.interval_start = 60;
        Link* major_in = make_link();
        Link* minor_in = make_link();
        minor_in->has_sign = true;
        Movement* major = connect(major_in, make_link());
        Movement* minor = connect(minor_in, make_link(), Turn_Types::LEFT_TURN);
        major->conflicting_movements.push_back(minor);
        minor->conflicting_movements.push_back(major);
        major->conflict_history[0] = c.major_history;
        if (c.major_demand) major_in->exit_queue.push_back(make_vehicle(major_in, major->outbound_link, 100));
        minor_in->exit_queue.push_back(make_vehicle(minor_in, minor->outbound_link, 100));
        node->priority_groups = {{major}, {}, {minor}, {}};
        node->lane_weighted_priority_groups = node->priority_groups;
        node->priority_group_positions = {0, 0, 0, 0};
        node->_process_pockets(3);
        EXPECT_EQ(major->movement_flow, c.major_flow) << c.major_history << c.major_demand;
        EXPECT_EQ(minor->movement_flow, c.minor_flow) << c.major_history << c.major_demand;
        // The sub-step of the last flow is numbered through the run: 3 + 10 intervals x 10 sub-steps.
        Movement* moved = c.major_flow > 0 ? major : c.minor_flow > 0 ? minor : nullptr;
        if (moved != nullptr)
        {
            EXPECT_EQ(moved->last_flow_sub_step, 103);
        }
    }
}

TEST_F(Lagrangian_Intersection, RoundRobinLetsOthersPassAMovementWithoutRoom)
{
    // m0 comes first but its outbound link has no room; m1 and m2 lead to links with room, and m2 conflicts
    // with m1. Without control both pass m0; at an all-way stop a movement conflicting with m0 (which moved
    // nothing) waits, and one conflicting with a movement that moved in this sub-step waits too.
    struct Case
    {
        Node_Types::Node_Model_Type_Keys model;
        bool m1_conflicts_with_m0;
        float m1_flow, m2_flow;
    };
    for (const Case& c : {Case{Node_Types::UNCONTROLLED, true, 1, 1}, Case{Node_Types::ALL_STOP, false, 1, 0},
                          Case{Node_Types::ALL_STOP, true, 0, 1}})
    {
        node = network.create_intersection();
        node->network = &network;
        node->node_model_type = c.model;
        node->uses_node_model_structure = true;
        std::vector<Movement*> m;
        for (int i = 0; i < 3; ++i)
        {
            Link* in = make_link();
            m.push_back(connect(in, make_link()));
            in->exit_queue.push_back(make_vehicle(in, m.back()->outbound_link, 100));
        }
        m[0]->outbound_link->inflow_carry = 0.5f;
        m[1]->conflicting_movements.push_back(m[2]);
        m[2]->conflicting_movements.push_back(m[1]);
        if (c.m1_conflicts_with_m0)
        {
            m[0]->conflicting_movements.push_back(m[1]);
            m[1]->conflicting_movements.push_back(m[0]);
        }
        node->priority_groups = {m};
        node->lane_weighted_priority_groups = {m};
        node->priority_group_positions = {0};
        node->_process_pockets(0);
        EXPECT_EQ(m[0]->movement_flow, 0.0f) << c.model << c.m1_conflicts_with_m0;
        EXPECT_EQ(m[1]->movement_flow, c.m1_flow) << c.model << c.m1_conflicts_with_m0;
        EXPECT_EQ(m[2]->movement_flow, c.m2_flow) << c.model << c.m1_conflicts_with_m0;
        // The next sub-step starts again at the movement that found no room.
        EXPECT_EQ(node->priority_group_positions[0], 0);
    }
}

TEST_F(Lagrangian_Intersection, EventRunsItsSubStepsBetweenOriginLoadingAndNodeTransfer)
{
    // K sub-steps of I / K seconds, three sub-iterations each: pockets (the history ring advances), the
    // inbound links' sub-steps, the hand-over; the movement capacities are renewed after each.
    struct Case
    {
        std::int32_t sub_steps, interval;
        float sub_step_length;
    };
    for (const Case& c : {Case{10, 6, 0.6f}, Case{4, 2, 0.5f}})
    {
        flow_settings.lagrangian_coordinates_sub_steps = c.sub_steps;
        flow_settings.simulation_interval_length_in_second = c.interval;
        node = network.create_intersection();
        node->network = &network;
        node->traffic_model = Link_Types::LAGRANGIAN;
        node->is_signalized = true;
        Link* in = make_link();
        Link* out = make_link();
        Movement* m = connect(in, out);
        m->conflict_history.assign(64, 0);
        m->conflict_history_length = 64;
        node->inbound_links = {in};
        node->_Initialize();
        EXPECT_FLOAT_EQ(node->sub_step_length, c.sub_step_length);
        out->link_upstream_arrived_vehicles = 4;
        in->link_downstream_departed_vehicles = 4;

        std::vector<std::uint32_t> order;
        std::vector<std::uint32_t> pockets_at;
        constexpr std::uint32_t iteration = 5;
        velmora::Event_Response response{10, iteration};
        while (response.next_iteration == iteration)
        {
            const std::uint32_t sub_iteration = response.next_sub_iteration;
            order.push_back(sub_iteration);
            velmora::World::Instance()->set_current_revision(velmora::Revision(iteration, static_cast<int>(sub_iteration)));
            const std::int32_t history_position = m->conflict_history_position;
            m->movement_capacity = -1;
            Intersection::Newells_Conditional_Lagrangian(node, response);
            if (m->conflict_history_position != history_position) pockets_at.push_back(sub_iteration);
            if (sub_iteration >= 12 && sub_iteration <= 41)
            {
                EXPECT_EQ(m->movement_capacity, 3.0f) << sub_iteration;
            }
            if (sub_iteration == 12)
            {
                // The interval's counts open with the first sub-step; what the sub-steps count stays.
                EXPECT_EQ(out->link_upstream_arrived_vehicles, 0);
                EXPECT_EQ(in->link_downstream_departed_vehicles, 0);
                out->link_upstream_arrived_vehicles = 2;
            }
        }
        EXPECT_EQ(out->link_upstream_arrived_vehicles, 2);

        std::vector<std::uint32_t> expected_order{10, 11};
        std::vector<std::uint32_t> expected_pockets;
        for (std::int32_t s = 0; s < 3 * c.sub_steps; ++s)
        {
            expected_order.push_back(static_cast<std::uint32_t>(12 + s));
            if (s % 3 == 0) expected_pockets.push_back(static_cast<std::uint32_t>(12 + s));
        }
        expected_order.insert(expected_order.end(), {42, 51});
        EXPECT_EQ(order, expected_order) << c.sub_steps;
        EXPECT_EQ(pockets_at, expected_pockets) << c.sub_steps;
    }
    // With four sub-steps, sub-iteration 30 belongs to none.
    flow_settings.lagrangian_coordinates_sub_steps = 4;
    velmora::World::Instance()->set_current_revision(velmora::Revision(5, 30));
    velmora::Event_Response response{30, 5};
    expect_error([&] { Intersection::Newells_Conditional_Lagrangian(node, response); },
                 "Should never reach here in intersection conditional!");
    velmora::World::Instance()->set_current_revision(velmora::Revision(0, 0));
}

TEST_F(Lagrangian_Intersection, EnteredVehiclesJoinTheirMovementAndTheRunningVehicles)
{
    Link* in = make_link();
    Link* out = make_link();
    Movement* m = connect(in, out);
    velmora::World::Instance()->set_current_revision(velmora::Revision(5, 14));
    Vehicle* from_upstream = make_vehicle(in, out, 0, false);
    Vehicle* ends_here = make_vehicle(in, nullptr, 0, false);
    Vehicle* mid_block = make_vehicle(in, out, 50);
    Vehicle* mid_block_single_unit = make_vehicle(in, nullptr, 60);
    in->entering_vehicle_buffer.push_back(from_upstream);
    in->entering_vehicle_buffer.push_back(ends_here);
    in->midblock_entering_buffer.push_back(mid_block);
    in->midblock_entering_buffer.push_back(mid_block_single_unit);
    node->_lagrangian_sub_iteration(14); // the hand-over phase of the first sub-step
    velmora::World::Instance()->set_current_revision(velmora::Revision(0, 0));
    EXPECT_EQ(std::vector<Vehicle*>(m->vehicle_queue.begin(), m->vehicle_queue.end()),
              (std::vector<Vehicle*>{mid_block, from_upstream}));
    EXPECT_TRUE(in->entering_vehicle_buffer.empty());
    EXPECT_TRUE(in->midblock_entering_buffer.empty());
    for (Vehicle* v : {from_upstream, ends_here})
        EXPECT_NE(std::find(in->running_vehicles.begin(), in->running_vehicles.end(), v), in->running_vehicles.end());
}

TEST_F(Lagrangian_Intersection, PushOfAVehicleThatIsNotQueuedIsAnErrorAndCountsNothing)
{
    flow_settings.vehicle_taking_action = true; // the vehicle takes its own action: no move to the next link
    network.interval_start = 60;
    Link* in = make_link();
    Link* out = make_link();
    Movement* m = connect(in, out);
    m->_initialize_features();
    Vehicle* queued = make_vehicle(in, out, 100);
    Vehicle* stranger = make_vehicle(in, out, 100);
    m->vehicle_queue.push_back(queued);
    expect_error([&] { m->_push_vehicle_to_outbound_link(stranger); },
                 "not able to release vehicle 2: it is not in the queue of turn movement 100 from link 1 to link 2");
    EXPECT_EQ(m->vehicle_queue.size(), 1u);
    EXPECT_EQ(m->turn_flow_rate, 0.0f);
    EXPECT_EQ(in->link_downstream_cumulative_vehicles, 0);
    EXPECT_EQ(out->link_upstream_cumulative_arrived_vehicles, 0);
    EXPECT_EQ(out->link_moe_data.link_in_volume, 0.0f);

    m->_push_vehicle_to_outbound_link(queued);
    EXPECT_TRUE(m->vehicle_queue.empty());
    EXPECT_EQ(m->turn_flow_rate, 1.0f);
    EXPECT_EQ(m->turn_penalty, 10.0f); // on the link since 40 s, 10 s free-flow time, now 60 s
    EXPECT_EQ(in->link_downstream_cumulative_vehicles, 1);
    EXPECT_EQ(out->link_upstream_cumulative_arrived_vehicles, 1);
    EXPECT_EQ(out->link_moe_data.link_in_volume, 1.0f);
    EXPECT_EQ(in->link_moe_data.link_out_volume, 1.0f);
}

TEST_F(Lagrangian_Intersection, MidBlockStarterJoinsTheMovementInPassingOrder)
{
    flow_settings.traffic_midblock_start_end = true;
    Link* in = make_link(400);
    Link* out = make_link();
    struct Case
    {
        float position;
        bool starts_here;
        std::size_t place;
    };
    // Queued at 300, 200 and 50 m: a starter goes before the first vehicle behind it (behind one at its own
    // position); a vehicle from upstream goes to the back wherever it is.
    for (const Case& c : {Case{100, true, 2}, Case{20, true, 3}, Case{200, true, 2}, Case{350, true, 0},
                          Case{350, false, 3}})
    {
        Movement* m = connect(in, out);
        for (float position : {300.0f, 200.0f, 50.0f}) m->vehicle_queue.push_back(make_vehicle(in, out, position, false));
        Vehicle* joining = make_vehicle(in, out, c.position, c.starts_here);
        m->_accept_vehicle(joining);
        ASSERT_EQ(m->vehicle_queue.size(), 4u);
        EXPECT_EQ(m->vehicle_queue[c.place], joining) << c.position << " " << c.starts_here;
    }
}

TEST_F(Lagrangian_Intersection, ConcurrentMidBlockStartersKeepTheMovementInPassingOrder)
{
    flow_settings.traffic_midblock_start_end = true;
    Link* in = make_link(1000);
    Movement* m = connect(in, make_link());
    constexpr std::size_t threads = 4;
    constexpr std::size_t per_thread = 50;
    std::vector<Vehicle*> starters;
    for (std::size_t i = 0; i < threads * per_thread; ++i)
        starters.push_back(make_vehicle(in, m->outbound_link, static_cast<float>((i * 37) % (threads * per_thread))));
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (std::size_t i = t; i < starters.size(); i += threads) m->_accept_vehicle(starters[i]);
        });
    go = true;
    for (std::thread& worker : workers) worker.join();

    std::vector<Vehicle*> queue(m->vehicle_queue.begin(), m->vehicle_queue.end());
    ASSERT_EQ(queue.size(), starters.size());
    for (std::size_t i = 0; i < queue.size(); ++i)
        EXPECT_EQ(queue[i]->_get_state().position, static_cast<float>(queue.size() - 1 - i)) << i;
}
} // namespace
