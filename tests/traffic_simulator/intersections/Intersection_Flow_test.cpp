#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Memory_Allocation.h"
#include "core/Random_Engine.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace
{
using namespace Network_Components::Implementations;
namespace Link_Types = Link_Components::Types;
namespace Turn_Types = Turn_Movement_Components::Types;
using Link = Network_Implementation::Link;
using Movement = Network_Implementation::Movement;
using Intersection = Network_Implementation::Intersection;
using Vehicle = Vehicle_Components::Implementations::Vehicle_Implementation;
using Plan = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;
using Unit = Movement_Plan_Components::Implementations::Trajectory_Unit_Implementation;
using Outbound_Group = Intersection_Components::Implementations::Outbound_Inbound_Movements_Implementation;
using Inbound_Group = Intersection_Components::Implementations::Inbound_Outbound_Movements_Implementation;
using Traffic_Simulator::flow_settings;

// One node built in memory: inbound links feed movements into outbound links; nothing is read from a database.
class Intersection_Flow : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        flow_settings = {};
        Turn_Types::configure_conflicting_matrix(false, true);
        node = network.create_intersection();
    }
    void TearDown() override
    {
        for (Vehicle* vehicle : vehicles)
        {
            Plan* plan = vehicle->movement_plan;
            plan->_clear_trajectory();
            velmora::Free(plan);
        }
        Runtime_Errors::TearDown();
    }

    Link* make_link(float capacity, float supply, Link_Types::Link_Type_Keys type = Link_Types::ARTERIAL)
    {
        Link* link = network.create_link();
        link->uuid = static_cast<std::int32_t>(network.links.size());
        link->link_type = type;
        link->num_lanes = 1;
        link->length = 500;
        link->capacity = capacity;
        link->link_supply = supply;
        link->inflow_carry = capacity;
        link->free_flow_travel_time = 10;
        link->network = &network;
        network.links.push_back(link);
        return link;
    }

    // A movement from in to out, filed in the node's groups.
    Movement* connect(Link* in, Link* out, Turn_Types::Turn_Movement_Type_Keys type = Turn_Types::THROUGH_TURN)
    {
        Movement* m = network.create_turn_movement();
        m->inbound_link = in;
        m->outbound_link = out;
        m->movement_type = type;
        m->num_lanes = 1;
        m->movement_rule = 1;
        m->internal_id = static_cast<std::int32_t>(node->all_movements.size());
        m->conflict_history.assign(1, 0);
        m->conflict_history_length = 1;
        in->downstream_intersection = node;
        in->outbound_turn_movements.push_back(m);
        out->inbound_turn_movements.push_back(m);
        outbound_group(out)->inbound_movements.push_back(m);
        inbound_group(in)->outbound_movements.push_back(m);
        node->all_movements.push_back(m);
        return m;
    }
    Outbound_Group* outbound_group(Link* out)
    {
        for (auto& group : node->outbound_movement_groups)
            if (group->outbound_link == out) return group.get();
        auto& group = node->outbound_movement_groups.emplace_back(std::make_unique<Outbound_Group>());
        group->outbound_link = out;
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
    // A vehicle waiting in the movement's queue, on its inbound link since `entered` (s from the start).
    Vehicle* queue_vehicle(Movement* m, float entered)
    {
        Vehicle* vehicle = owned.emplace_back(std::make_unique<Vehicle>()).get();
        vehicles.push_back(vehicle);
        vehicle->action_state = 1;
        Plan* plan = velmora::Allocate<Plan>();
        for (Link* link : {m->inbound_link, m->outbound_link})
        {
            Unit* unit = velmora::Allocate<Unit>();
            unit->link = link;
            plan->trajectory.push_back(unit);
        }
        plan->trajectory[0]->enter_time = entered;
        plan->current_position = 0;
        plan->origin_link = m->inbound_link;
        plan->destination_link = m->outbound_link;
        vehicle->movement_plan = plan;
        m->vehicle_queue.push_back(vehicle);
        return vehicle;
    }

    Network_Implementation network;
    Intersection* node = nullptr;
    std::vector<Vehicle*> vehicles;
    std::vector<std::unique_ptr<Vehicle>> owned;
};

TEST_F(Intersection_Flow, SignalHoldsPermittedMovementWhileAConflictingProtectedOneHasRecentFlow)
{
    Link* a = make_link(10, 10);
    Link* b = make_link(10, 10);
    Link* out = make_link(10, 10);
    Movement* protected_turn = connect(a, out);
    Movement* permitted_turn = connect(b, out, Turn_Types::LEFT_TURN);
    permitted_turn->conflicting_movements.push_back(protected_turn);
    protected_turn->signal_indication = 1;
    permitted_turn->signal_indication = 2;
    for (Movement* m : node->all_movements)
    {
        m->movement_demand = 3;
        m->priority_credit = 5;
        m->movement_capacity = 5;
    }
    // No recent protected flow: both move.
    node->_compute_signalized_intersection_flows();
    EXPECT_EQ(protected_turn->movement_flow, 3.0f);
    EXPECT_EQ(permitted_turn->movement_flow, 3.0f);
    EXPECT_EQ(protected_turn->conflict_history[0], 3);
    // The protected movement moved in its history: the permitted one waits.
    node->_compute_signalized_intersection_flows();
    EXPECT_EQ(protected_turn->movement_flow, 3.0f);
    EXPECT_EQ(permitted_turn->movement_flow, 0.0f);
    EXPECT_EQ(out->inflow_allocated, 3.0f);
    // A red movement never moves.
    protected_turn->signal_indication = 4;
    node->_compute_signalized_intersection_flows();
    EXPECT_EQ(protected_turn->movement_flow, 0.0f);
}

TEST_F(Intersection_Flow, SignalCarriesFractionalReceivingCapacityToTheNextStep)
{
    Link* in = make_link(10, 10);
    Link* out = make_link(0.6f, 100);
    Movement* m = connect(in, out);
    out->inflow_carry = 0.6f;
    m->movement_demand = 1;
    m->priority_credit = 2;
    m->movement_capacity = 2;
    node->_compute_signalized_intersection_flows();
    EXPECT_EQ(m->movement_flow, 0.0f);
    EXPECT_FLOAT_EQ(out->inflow_carry, 1.2f);
    node->_compute_signalized_intersection_flows();
    EXPECT_EQ(m->movement_flow, 1.0f);
    // Credit is carried too, capped at the capacity rounded up plus one.
    EXPECT_EQ(m->priority_credit, 3.0f);
}

TEST_F(Intersection_Flow, AllWayStopLetsTheFirstNonConflictingMovementUseABlockedTurn)
{
    // At an all-way stop m0 cannot move and hands its turn to m2 (m1 conflicts with m0), which takes the
    // single place left in the outbound link; at a two-way stop m1 gets it at its own visit. A group ends once
    // every movement is blocked, and the next step starts where this one stopped.
    struct Case
    {
        Intersection_Components::Types::Node_Model_Type_Keys model;
        float m1_flow, m2_flow;
        std::int32_t next_position;
    };
    for (const Case& c : {Case{Intersection_Components::Types::ALL_STOP, 0, 1, 0},
                          Case{Intersection_Components::Types::TWO_WAY_STOP, 1, 0, 2}})
    {
        node = network.create_intersection();
        Link* out = make_link(10, 1);
        out->inflow_carry = 1;
        Movement* m0 = connect(make_link(10, 10), out);
        Movement* m1 = connect(make_link(10, 10), out);
        Movement* m2 = connect(make_link(10, 10), out);
        m0->conflicting_movements.push_back(m1);
        m1->movement_demand = m2->movement_demand = 1;
        for (Movement* m : node->all_movements) m->priority_credit = 5;
        node->node_model_type = c.model;
        node->priority_groups = {{m0, m1, m2}};
        node->lane_weighted_priority_groups = {{m0, m1, m2}};
        node->priority_group_positions = {0};
        node->_compute_general_model_flows();
        EXPECT_EQ(m1->movement_flow, c.m1_flow) << c.model;
        EXPECT_EQ(m2->movement_flow, c.m2_flow) << c.model;
        EXPECT_EQ(node->priority_group_positions[0], c.next_position) << c.model;
    }
}

TEST_F(Intersection_Flow, MergingRulesSplitTheOutboundSupply)
{
    Link* out = make_link(10, 10);
    Movement* priority = connect(make_link(10, 10), out);
    Movement* other = connect(make_link(10, 10), out);
    Outbound_Group* group = outbound_group(out);

    // Driving rule: the right of way first, the rest shares what is left in proportion to demand.
    priority->right_of_way_flag = 1;
    priority->movement_demand = 4;
    other->movement_demand = 8;
    group->_supply_allocation_based_on_driving_rule();
    EXPECT_EQ(priority->movement_supply, 4.0f);
    EXPECT_EQ(other->movement_supply, 6.0f);

    // No demand: the allowed movements share the supply.
    Movement* prohibited = connect(make_link(10, 10), out);
    prohibited->movement_rule = 0;
    for (Movement* m : node->all_movements) m->movement_demand = 0;
    group->_supply_allocation_based_on_driving_rule();
    EXPECT_EQ(priority->movement_supply, 5.0f);
    EXPECT_EQ(other->movement_supply, 5.0f);
    EXPECT_EQ(prohibited->movement_supply, 0.0f);

    // Proportion to demand with enough supply gives each its own demand, not the supply.
    priority->movement_demand = 2;
    other->movement_demand = 3;
    group->_supply_allocation_proportion_to_demand();
    EXPECT_EQ(priority->movement_supply, 2.0f);
    EXPECT_EQ(other->movement_supply, 3.0f);
    EXPECT_EQ(prohibited->movement_supply, 0.0f);

    // Proportion to lanes on a link without entering lanes says so and changes nothing.
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    group->_supply_allocation_proportion_to_lane();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "link " + std::to_string(out->uuid) + " does not have inbound link turn lanes. \n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(other->movement_supply, 3.0f);
    out->num_entering_turn_lanes = 5;
    group->_supply_allocation_proportion_to_lane();
    EXPECT_EQ(other->movement_supply, 2.0f);
}

TEST_F(Intersection_Flow, PriorityBasedMergingStopsWhenLessThanOneVehicleOfSupplyIsLeft)
{
    Link* out = make_link(2.5f, 10);
    Movement* a = connect(make_link(10, 10), out);
    Movement* b = connect(make_link(10, 10), out);
    Outbound_Group* group = outbound_group(out);
    group->lane_weighted_movements = {a, b};
    group->capacity_carry = 2.5f;
    for (Movement* m : {a, b})
    {
        m->movement_demand = 5;
        m->priority_credit = 5;
    }
    group->_supply_allocation_priority_sequence();
    EXPECT_EQ(a->movement_supply, 1.0f);
    EXPECT_EQ(b->movement_supply, 1.0f);
    EXPECT_EQ(group->round_robin_position, 0);
    EXPECT_FLOAT_EQ(group->capacity_carry, 3.0f); // min(ceil(2.5) + 1, 2.5 + 2.5 - 2)
}

TEST_F(Intersection_Flow, DischargeOfAnArterialLinkWithALeftPocketGoesToItsOtherMovements)
{
    GLOBALS::global_re.Initialize();
    Link* in = make_link(10, 10);
    in->num_left_pocket_lanes = 1;
    in->num_lanes = 2;
    Movement* left = connect(in, make_link(10, 10), Turn_Types::LEFT_TURN);
    Movement* through = connect(in, make_link(10, 10), Turn_Types::THROUGH_TURN);
    Movement* right = connect(in, make_link(10, 10), Turn_Types::RIGHT_TURN);
    left->movement_demand = 10;
    through->movement_demand = 20;
    right->movement_demand = 10;
    for (Movement* m : node->all_movements) m->movement_supply = 100;
    inbound_group(in)->_link_capacity_allocation();
    // C = (2 + 1) x 3 - 3 = 6 vehicles: the through movement's share is 3 or 4, the right turn at most h = 3.
    EXPECT_EQ(left->movement_supply, 100.0f);
    EXPECT_GE(through->movement_supply, 3.0f);
    EXPECT_LE(through->movement_supply, 4.0f);
    EXPECT_GE(right->movement_supply, 1.0f);
    EXPECT_LE(right->movement_supply, 3.0f);
    // Both pockets: the merging split stands.
    in->num_right_pocket_lanes = 1;
    for (Movement* m : node->all_movements) m->movement_supply = 100;
    inbound_group(in)->_link_capacity_allocation();
    EXPECT_EQ(through->movement_supply, 100.0f);
}

// The rounding draws of the discharge shares come from the link's own stream: whatever the worker's engine
// drew before, the same seed gives the same supplies.
TEST_F(Intersection_Flow, DischargeSharesDoNotDependOnTheWorkersRandomStream)
{
    GLOBALS::global_re.Initialize();
    Link* in = make_link(10, 10);
    in->num_lanes = 3;
    std::vector<Movement*> movements;
    for (auto type : {Turn_Types::LEFT_TURN, Turn_Types::THROUGH_TURN, Turn_Types::RIGHT_TURN})
        movements.push_back(connect(in, make_link(10, 10), type));
    std::vector<float> first;
    for (int run = 0; run < 20; ++run)
    {
        for (int i = 0; i < run; ++i) GLOBALS::global_re.engine().get_rand();
        inbound_group(in)->random_engine.seed(7, static_cast<std::uint32_t>(in->uuid), 1);
        std::vector<float> supplies;
        for (int interval = 0; interval < 5; ++interval)
        {
            for (std::size_t k = 0; k < movements.size(); ++k)
            {
                movements[k]->movement_demand = 7.0f + static_cast<float>(k);
                movements[k]->movement_supply = 100;
            }
            inbound_group(in)->_link_capacity_allocation();
            for (Movement* m : movements) supplies.push_back(m->movement_supply);
        }
        if (run == 0) first = supplies;
        else ASSERT_EQ(supplies, first) << "after " << run << " draws of the worker's engine";
    }
}

TEST_F(Intersection_Flow, TransferMovesWholeVehiclesAndReportsTheirMeanDelay)
{
    flow_settings.vehicle_taking_action = true; // vehicles take their own action: no move to the next link
    Link* in = make_link(10, 10);
    Link* out = make_link(10, 10);
    Movement* m = connect(in, out);
    m->_initialize_features();
    network.interval_start = 60;
    // Delays of 10, 11 and 12 s on a link with a free-flow time of 10 s; 2.7 allowed vehicles are 2.
    for (float entered : {40.0f, 39.0f, 38.0f}) queue_vehicle(m, entered);
    m->movement_flow = 2.7f;
    m->_transfer_vehicles();
    EXPECT_EQ(m->num_transferred_vehicles, 2);
    EXPECT_EQ(m->turn_penalty, 10.0f); // mean 10.5, ties to even
    EXPECT_EQ(m->vehicle_queue.size(), 1u);
    EXPECT_EQ(in->link_downstream_cumulative_vehicles, 2);
    EXPECT_EQ(out->link_upstream_cumulative_arrived_vehicles, 2);
    EXPECT_EQ(m->delay_sum, 21.0f);
    EXPECT_EQ(m->count_by_entry_interval[0], 2);
    EXPECT_EQ(vehicles[0]->action_state, 0);

    queue_vehicle(m, 40);
    queue_vehicle(m, 39);
    m->movement_flow = 3;
    m->_transfer_vehicles();
    EXPECT_EQ(m->turn_penalty, 11.0f); // 12, 10, 11
    EXPECT_EQ(m->vehicle_queue.size(), 0u);
}

TEST_F(Intersection_Flow, TransferWithoutVehiclesSetsTheTurnPenaltyByItsState)
{
    Link* in = make_link(10, 10);
    in->num_lanes = 2;
    Movement* m = connect(in, make_link(10, 10));
    Movement* sibling = connect(in, make_link(10, 10));
    m->_initialize_features();
    sibling->_initialize_features();
    network.interval_start = 600;

    m->movement_rule = 0;
    m->_transfer_vehicles();
    EXPECT_EQ(m->turn_penalty, 9999999.0f);
    m->movement_rule = 1;

    // 500 m, 2 lanes, scale 1: 167 queued vehicles on the link make an idle movement report its siblings'
    // largest front delay.
    for (int i = 0; i < 166; ++i) queue_vehicle(sibling, 600 - 10 - 25);
    m->_transfer_vehicles();
    EXPECT_EQ(m->turn_penalty, 0.0f);
    queue_vehicle(sibling, 0);
    m->_transfer_vehicles();
    EXPECT_EQ(m->turn_penalty, 25.0f);
}

TEST_F(Intersection_Flow, CongestionRemovalSendsExcessivelyDelayedVehiclesToTheirTripEnd)
{
    flow_settings.maximum_link_delay_ratio = 2;
    Link* in = make_link(10, 10);
    Link* out = make_link(10, 10);
    Movement* m = connect(in, out);
    m->_initialize_features();
    network.interval_start = 600;
    for (int i = 0; i < 5; ++i) queue_vehicle(m, 0); // 590 s of delay: 59 free-flow times
    m->movement_demand = 5;
    m->_transfer_vehicles();
    // The count removed reaches the count remaining after the third.
    EXPECT_EQ(m->vehicle_queue.size(), 2u);
    EXPECT_EQ(in->link_downstream_cumulative_vehicles, 3);
    EXPECT_EQ(out->link_upstream_cumulative_arrived_vehicles, 3);
    EXPECT_EQ(out->link_destination_cumulative_arrived_vehicles, 3);
    EXPECT_EQ(vehicles[0]->has_artificial_trip, 2);
    EXPECT_EQ(vehicles[0]->simulation_status, 3);
    EXPECT_EQ(m->turn_penalty, 590.0f);
}
} // namespace
