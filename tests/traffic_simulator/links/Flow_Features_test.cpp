/*
 * Tests that a link's and a turn movement's prepared features come out as expected on a small
 * network built in memory: one 100 m arterial into a node and one out of it, joined by a single
 * one-lane through movement. SetUp resets the global flow settings and rebuilds the network for
 * every test, so each test changes settings only for itself. Each test then changes a setting or
 * field, calls one preparation or update step (`_initialize_features`, `_reset_features`,
 * `_update_flow`, the end-of-run measures) and checks the derived values with worked numbers.
 */
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/World.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/control/Intersection_Control_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/Traffic_Test_Support.h"

namespace
{
using namespace Network_Components::Implementations;
namespace Link_Types = Link_Components::Types;
namespace Turn_Types = Turn_Movement_Components::Types;
using Link = Network_Implementation::Link;
using Movement = Network_Implementation::Movement;
using Intersection = Network_Implementation::Intersection;
using Traffic_Simulator::flow_settings;

// Two links through one node, built in memory: 0.5 veh/s/lane, 0.124 veh/m/lane, 26.8224 m/s (60 mph).
class Flow_Features : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        // `flow_settings` is global, so it is reset here; a setting changed in one test would
        // otherwise leak into the next.
        flow_settings = {};
        Turn_Types::configure_conflicting_matrix(false, true);
        node = network.create_intersection();
        in = make_link(Link_Types::ARTERIAL, 100);
        out = make_link(Link_Types::ARTERIAL, 100);
        // The movement is registered on both links; the turn map checked at the end of the first
        // test is built from these lists.
        in->downstream_intersection = node;
        out->upstream_intersection = node;
        turn = network.create_turn_movement();
        turn->inbound_link = in;
        turn->outbound_link = out;
        turn->movement_type = Turn_Types::THROUGH_TURN;
        turn->num_lanes = 1;
        in->outbound_turn_movements.push_back(turn);
        out->inbound_turn_movements.push_back(turn);
    }

    Link* make_link(Link_Types::Link_Type_Keys type, float length)
    {
        Link* link = network.create_link();
        link->link_type = type;
        link->length = length;
        link->num_lanes = 1;
        // Capacity, jam density and free-flow speed per lane, in metres and seconds.
        link->_set_traffic_parameters(0.5f, 0.124f, 26.8224f);
        return link;
    }

    Network_Implementation network;
    Intersection* node = nullptr;
    Link* in = nullptr;
    Link* out = nullptr;
    Movement* turn = nullptr;
};

TEST_F(Flow_Features, LinkPreparationDerivesTimesStorageAndPockets)
{
    in->_initialize_features(&network);
    // 100 m at 26.8224 m/s is about 3.73 s; the link holds it as a whole 4 s, which fits in one
    // interval and one ring slot.
    EXPECT_EQ(in->free_flow_travel_time, 4.0f);
    EXPECT_EQ(in->num_intervals_free_flow, 1);
    EXPECT_EQ(in->upstream_cumulative_ring.size(), 1u);
    // 1397/3125 is 0.44704, the m/s of one mph, so the wave speed is turned into m/s; the time is
    // then rounded to whole seconds and kept at least 1.
    EXPECT_EQ(in->backward_wave_travel_time, std::max(1.0f, std::nearbyint(100 / (in->backward_wave_speed * 1397.0f / 3125.0f))));
    EXPECT_TRUE(in->entry_counts_by_assignment_interval.empty()); // sized when the first vehicle leaves
    EXPECT_EQ(in->weather_capacity_factor, 1.0f);
    // 125/201168 is 1/1609.344, so this is the length in miles times the jam density.
    EXPECT_NEAR(in->storage_capacity, 100.0 * 125 / 201168 * in->jam_density, 1e-4);
    // No turning movement: no pocket lanes, but the pocket is at least the minimum length.
    EXPECT_EQ(in->num_left_pocket_lanes, 0);
    EXPECT_EQ(in->pocket_length, 40.0f);

    // A 50 m pocket lane (metres, like the link) adds half the link's length of storage.
    Link* pocketed = make_link(Link_Types::ARTERIAL, 100);
    pocketed->pocket_length = 50;
    pocketed->num_pocket_lanes = 1;
    pocketed->_initialize_features(&network);
    EXPECT_NEAR(pocketed->storage_capacity, 1.5 * 100.0 * 125 / 201168 * pocketed->jam_density, 1e-4);
    EXPECT_EQ(pocketed->pocket_length, 50.0f);

    Link* tiny = make_link(Link_Types::ARTERIAL, 10);
    tiny->_initialize_features(&network);
    // The formula above gives about 1.2 vehicles for 10 m; storage is held at 2.
    EXPECT_EQ(tiny->storage_capacity, 2.0f);

    Link* walk = make_link(Link_Types::WALK, 134);
    walk->_initialize_features(&network);
    // Walk links ignore the link speed: 134 m takes 100 s, and the cost equals that time.
    EXPECT_EQ(walk->free_flow_travel_time, 100.0f);
    EXPECT_EQ(walk->free_flow_cost, 100.0f);
    Link* rail = make_link(Link_Types::RAIL, 5000);
    rail->_initialize_features(&network);
    // Rail takes 1 s whatever the 5000 m length.
    EXPECT_EQ(rail->free_flow_travel_time, 1.0f);

    // The map is keyed by the inbound and outbound link uuids.
    EXPECT_EQ(in->turn_movement_map.at({in->uuid, out->uuid}), turn);
}

TEST_F(Flow_Features, ResetAndClassCapacity)
{
    in->_initialize_features(&network);
    in->speed_limit = 45;
    in->_reset_features();
    // On reset the speed limit replaces the configured speed: 45 gives 52.
    EXPECT_EQ(in->free_flow_speed, 52.0f);
    in->speed_limit = 0;
    in->_reset_features();
    // A zero limit is held at 0.0001 rather than zero, so the travel time grows very large instead
    // of dividing by zero.
    EXPECT_FLOAT_EQ(in->free_flow_speed, 0.0001f);
    EXPECT_GT(in->free_flow_travel_time, 3600.0f);

    in->capacity = 5;
    // With a zero last argument the class capacity is the link capacity unchanged.
    EXPECT_FLOAT_EQ(in->_get_capacity({1, 1}, 0), 5.0f);
    in->free_flow_speed = 60;
    EXPECT_LT(in->_get_capacity({1, 1}, 3), 5.0f);
}

TEST_F(Flow_Features, MovementPreparationSizesHistoryAndStorage)
{
    // The all-stop threshold is in seconds; the history length counts steps.
    flow_settings.threshold_conflicting_all_stop_seconds = 10;
    node->node_model_type = Intersection_Components::Types::ALL_STOP;
    in->bearing = 45;
    turn->_initialize_features();
    // The same 10 s threshold gives a ten times longer history under the Lagrangian model below.
    EXPECT_EQ(turn->conflict_history_length, 2);
    EXPECT_EQ(turn->movement_direction, Turn_Types::EASTBOUND);
    // Storage is 12 per lane: 12 here, 48 for four lanes.
    EXPECT_EQ(turn->movement_storage, 12);
    in->traffic_model = Link_Types::LAGRANGIAN;
    turn->_initialize_features();
    EXPECT_EQ(turn->conflict_history_length, 20);

    // A two-way stop approach of 4 lanes halves the history before it is rounded up.
    in->traffic_model = Link_Types::MESOSCOPIC;
    node->node_model_type = Intersection_Components::Types::TWO_WAY_STOP;
    flow_settings.threshold_conflicting_two_way_stop_seconds = 18;
    turn->num_lanes = 4;
    turn->_initialize_features();
    EXPECT_EQ(turn->conflict_history_length, 2);
    EXPECT_EQ(turn->movement_storage, 48);

    struct Bearing
    {
        int bearing;
        Turn_Types::Turn_Movement_Direction_Keys direction;
    };
    // North takes bearings above 315 and below 45; 45 is already east and 315 still west.
    for (const Bearing& b : {Bearing{45, Turn_Types::EASTBOUND}, Bearing{135, Turn_Types::SOUTHBOUND},
                             Bearing{225, Turn_Types::WESTBOUND}, Bearing{315, Turn_Types::WESTBOUND},
                             Bearing{316, Turn_Types::NORTHBOUND}, Bearing{44, Turn_Types::NORTHBOUND}})
        EXPECT_EQ(Turn_Types::direction_from_bearing(b.bearing), b.direction) << b.bearing;
}

// Values by assignment interval are stored from their first non-zero value on: at the end of the run a turn
// with nothing measured stays unstored (all zeros), and one whose inbound link measured delays gets them.
TEST_F(Flow_Features, EndOfRunPenaltiesByEntryStoredWhereSomethingWasMeasured)
{
    flow_settings.num_simulation_intervals = 30; // three assignment intervals of 60 s
    flow_settings.num_assignment_intervals_per_aggregation_interval = 0;
    turn->_initialize_features();
    turn->_calculate_moe_for_assignment_interval_from_outbound_link_end();
    // Nothing was measured, so both vectors stay empty instead of holding zeros.
    EXPECT_TRUE(turn->turn_penalty_by_entry.empty());
    EXPECT_TRUE(in->entry_delay_by_assignment_interval.empty());

    // Two vehicles that entered in the second interval left with 100 s of delay together.
    in->moe_by_entry_computed = false;
    Traffic_Simulator::assignment_interval_slot(in->entry_counts_by_assignment_interval, 1) += 2;
    Traffic_Simulator::assignment_interval_slot(in->entry_delay_by_assignment_interval, 1) += 100;
    turn->_calculate_moe_for_assignment_interval_from_outbound_link_end();
    // 100 s over 2 vehicles is 50 in slot 1; the vector spans all three intervals, zeros
    // elsewhere.
    EXPECT_EQ(turn->turn_penalty_by_entry, (std::vector<float>{0, 50, 0}));
}

TEST_F(Flow_Features, DeterministicFlowsCarryTheirFraction)
{
    turn->_initialize_features();
    // Three queued vehicles, so the queue does not limit the flow below the demand of 3.
    turn->vehicle_queue.push_back(nullptr);
    turn->vehicle_queue.push_back(nullptr);
    turn->vehicle_queue.push_back(nullptr);
    turn->movement_capacity = turn->movement_supply = 2.004f;
    turn->movement_demand = 3;
    turn->_update_flow();
    EXPECT_EQ(turn->movement_flow, 2.0f);
    EXPECT_NEAR(turn->flow_carry, 0.004f, 1e-6);
    // 2.008 passes the 0.005 threshold: a third vehicle goes now, and the carry turns negative.
    turn->_update_flow();
    EXPECT_EQ(turn->movement_flow, 3.0f);
    EXPECT_NEAR(turn->flow_carry, -0.992f, 1e-5);

    // Without the capacity constraint a red movement at a controlled node passes nothing.
    flow_settings.maximum_flow_rate_constraints_enforced = false;
    // A signal makes the node controlled; zero capacity stands for red.
    node->intersection_type = Intersection_Control_Components::Types::PRE_TIMED_SIGNAL;
    turn->movement_capacity = 0;
    turn->movement_supply = turn->movement_demand = 3;
    turn->flow_carry = 0;
    turn->_update_flow();
    EXPECT_EQ(turn->movement_flow, 0.0f);
}

TEST_F(Flow_Features, ControlEventRunsOnlyAtItsSubIteration)
{
    Intersection_Control_Components::Implementations::Intersection_Control_Implementation control(node);
    // Sub-iteration 7 is not the one this conditional handles, so it stops with the error below.
    velmora::World::Instance()->set_current_revision(velmora::Revision(5, 7));
    velmora::Event_Response response{};
    expect_error([&] { decltype(control)::Newells_Conditional(&control, response); },
                 "Should never reach here in intersection control conditional!");
    velmora::World::Instance()->set_current_revision(velmora::Revision(5, 8));
    decltype(control)::Newells_Conditional(&control, response);
    // The next event keeps sub-iteration 8 and moves on to iteration 11.
    EXPECT_EQ(response.next_iteration, 11u);
    EXPECT_EQ(response.next_sub_iteration, 8u);
}
} // namespace
