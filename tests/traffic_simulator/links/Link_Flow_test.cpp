// The mesoscopic link with vehicles: outflow by earliest exit time and capacity carry, trip ends, a vehicle
// whose turn is missing, a full turning movement, and origin loading with the deterministic carry.
//
//          +--> b (through)
//   a -----+
//          +--> c (left turn)        d: a road link that no movement of a reaches
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Memory_Allocation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/network/Network_Implementation.h"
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
namespace Turn_Types = Turn_Movement_Components::Types;
using Traffic_Simulator::flow_settings;

class Link_Flow : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        flow_settings = {};
        flow_settings.num_simulation_intervals = 600;
        for (int id = 1; id <= 4; ++id)
        {
            Link* link = network.create_link();
            link->dbid = id;
            link->link_type = Link_Components::Types::ARTERIAL;
            link->num_lanes = 2;
            link->length = 500;
            link->free_flow_travel_time = 10;
            link->network = &network;
            link->entry_counts_by_assignment_interval.assign(10, 0);
            link->entry_delay_by_assignment_interval.assign(10, 0);
            network._add_link(link);
        }
        a = network.links[0];
        through = connect(network.links[1], Turn_Types::THROUGH_TURN);
        left = connect(network.links[2], Turn_Types::LEFT_TURN);
        network.interval_start = 105;
    }
    void TearDown() override
    {
        for (auto& vehicle : vehicles)
        {
            vehicle->movement_plan->_clear_trajectory();
            velmora::Free(vehicle->movement_plan);
        }
        flow_settings = {};
        Runtime_Errors::TearDown();
    }

    Movement* connect(Link* out, Turn_Types::Turn_Movement_Type_Keys type)
    {
        Movement* m = network.create_turn_movement();
        m->inbound_link = a;
        m->outbound_link = out;
        m->movement_type = type;
        m->movement_rule = 1;
        m->movement_storage = 10;
        a->outbound_turn_movements.push_back(m);
        out->inbound_turn_movements.push_back(m);
        a->turn_movement_map[{a->uuid, out->uuid}] = m;
        return m;
    }

    // A vehicle on a, entered at `entered` and due to leave at `exit`, following the given links.
    Vehicle* vehicle(std::vector<Link*> route, std::int32_t exit, float entered = 80)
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
        plan->trajectory[0]->enter_time = entered;
        plan->origin_link = route.front();
        plan->destination_link = route.back();
        v->movement_plan = plan;
        v->earliest_exit_time = exit;
        v->simulation_status = 2;
        return v.get();
    }

    Network_Implementation network;
    Link* a = nullptr;
    Movement* through = nullptr;
    Movement* left = nullptr;
    std::vector<std::unique_ptr<Vehicle>> vehicles;
};

// Equal exit times: the through queue first; a turn uses no capacity; a through vehicle needs a carry above 1.
TEST_F(Link_Flow, VehiclesLeaveByExitTimeWithinTheCarry)
{
    Link* b = network.links[1];
    Link* c = network.links[2];
    Vehicle* t1 = vehicle({a, b}, 100);
    Vehicle* l1 = vehicle({a, c}, 100);
    Vehicle* t2 = vehicle({a, b}, 101);
    Vehicle* t3 = vehicle({a, b}, 200);
    a->through_vehicle_queue.push_back(t1);
    a->through_vehicle_queue.push_back(t2);
    a->through_vehicle_queue.push_back(t3);
    a->turning_vehicle_queue.push_back(l1);
    a->capacity = 2;
    a->outflow_carry = 2;
    a->_movement_container_update();

    EXPECT_EQ(through->vehicle_queue.size(), 1u);
    EXPECT_EQ(through->vehicle_queue.front(), t1);
    EXPECT_EQ(left->vehicle_queue.size(), 1u);
    EXPECT_EQ(a->through_vehicle_queue.front(), t2);
    EXPECT_TRUE(a->turning_vehicle_queue.empty());
    EXPECT_FLOAT_EQ(a->outflow_carry, 3.0f); // 2 + 2 - 1, at most ceil(2) + 1
    // Delay 105 - 80 - 10 for both vehicles handed on, by their entry interval.
    EXPECT_FLOAT_EQ(a->delay_sum, 30.0f);
    EXPECT_EQ(a->entry_counts_by_assignment_interval[1], 2);
}

// Trips that end here leave whatever the capacity, and drive the carry below zero.
TEST_F(Link_Flow, EndingTripsAreNotHeldBackByCapacity)
{
    a->through_vehicle_queue.push_back(vehicle({a}, 100));
    a->through_vehicle_queue.push_back(vehicle({a}, 104));
    a->capacity = 0;
    a->outflow_carry = 0.5f;
    a->_movement_container_update();
    EXPECT_TRUE(a->through_vehicle_queue.empty());
    EXPECT_EQ(a->link_destination_arrived_vehicles, 2);
    EXPECT_EQ(vehicles[0]->simulation_status, 3);
    EXPECT_FLOAT_EQ(a->outflow_carry, -1.5f);
}

// A vehicle bound for a link without a movement from a is reported and skipped for the interval; the queue it
// heads waits, the other queue does not, and the next interval reports it again.
TEST_F(Link_Flow, AVehicleWhoseTurnIsMissingIsSkippedForTheInterval)
{
    Vehicle* lost = vehicle({a, network.links[3]}, 100);
    Vehicle* behind = vehicle({a, network.links[1]}, 100);
    Vehicle* turning = vehicle({a, network.links[2]}, 101);
    a->through_vehicle_queue.push_back(lost);
    a->through_vehicle_queue.push_back(behind);
    a->turning_vehicle_queue.push_back(turning);
    a->capacity = 4;
    traffic_test::Log_Capture log;
    a->_movement_container_update();
    a->_movement_container_update();

    const std::string notice = "NOTICE the combination of inbound link 2 outbound link 8that defines a turn could not "
                               "be found across the outbound links of link 2 as we test for thru FIFO violation rule \n";
    const std::string text = log.text();
    const auto first = text.find(notice);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find(notice, first + 1), std::string::npos);
    EXPECT_EQ(a->through_vehicle_queue.front(), lost);
    EXPECT_EQ(a->through_vehicle_queue.size(), 2u);
    EXPECT_EQ(left->vehicle_queue.front(), turning);
}

// A full turning movement blocks the turning queue: one of the two lanes is lost to the interval's capacity.
TEST_F(Link_Flow, AFullTurningMovementBlocksALane)
{
    left->movement_storage = 0;
    a->turning_vehicle_queue.push_back(vehicle({a, network.links[2]}, 100));
    a->capacity = 4;
    a->outflow_carry = 0;
    a->_movement_container_update();
    EXPECT_EQ(a->turning_vehicle_queue.size(), 1u);
    EXPECT_FLOAT_EQ(a->outflow_carry, 2.0f); // 4 x (2 - 1) / 2
}

// Deterministic loading: a supply of 0.3 loads one vehicle and carries -0.7; the next interval's 0.3 loads
// none and carries -0.4.
TEST_F(Link_Flow, OriginLoadingCarriesTheFractionDeterministically)
{
    for (int i = 0; i < 3; ++i)
    {
        Vehicle* v = vehicle({a, network.links[1]}, 0);
        v->simulation_status = 0;
        v->movement_plan->current_position = -1; // not yet on its first link
        v->movement_plan->departure_time = 90;
        a->_accept_vehicle_from_origin(v);
    }
    EXPECT_EQ(vehicles[2]->simulation_status, 1);
    EXPECT_FLOAT_EQ(a->_loading_delay(), 15.0f);

    a->link_supply = 0.3f;
    a->_origin_link_loading();
    EXPECT_EQ(a->link_origin_arrived_vehicles, 3);
    EXPECT_EQ(a->link_origin_departed_vehicles, 1);
    EXPECT_EQ(a->link_origin_waiting_vehicles, 2);
    EXPECT_FLOAT_EQ(a->link_origin_loading_carry, -0.7f);
    EXPECT_EQ(vehicles[0]->simulation_status, 2);
    EXPECT_EQ(a->through_vehicle_queue.front(), vehicles[0].get());
    EXPECT_EQ(a->_get_first_vehicle_not_in_any_pocket(), vehicles[0].get());

    a->_origin_link_loading();
    EXPECT_EQ(a->link_origin_arrived_vehicles, 0);
    EXPECT_EQ(a->link_origin_departed_vehicles, 0);
    EXPECT_FLOAT_EQ(a->link_origin_loading_carry, -0.4f);
    EXPECT_EQ(a->origin_queue_size_seen, 2);
}
} // namespace
