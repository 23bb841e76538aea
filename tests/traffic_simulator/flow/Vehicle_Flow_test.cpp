// Vehicles through the flow models: routed vehicles loaded at their departures cross a corridor through a
// signal and an all-way stop and arrive; turn delays of vehicles still queued; the link's vehicle count
// check; the unloading of the vehicles left at the end of the run.
//
//                 n5
//                 | 4 (origin B)
//                 v
//   n1 ---1---> n2 (signal) ---2---> n3 (all-way stop) ---3---> n4
//   (origin A)                                         (destination C)
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Memory_Allocation.h"
#include "core/Step_Profile.h"
#include "traffic_simulator/Test_World.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/Vehicle_Flow_Run.h"
#include "traffic_simulator/intersections/Intersection_Implementation.h"
#include "traffic_simulator/intersections/Turn_Movement_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"

namespace
{
using namespace vehicle_flow;
using Movement = Network::Movement;
using Plan = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;
using Unit = Movement_Plan_Components::Implementations::Trajectory_Unit_Implementation;
using Traffic_Simulator::flow_settings;

// 300 m one-way links at 15 m/s (20 s free flow), one lane of 1800 veh/h.
velmora::test::Supply_Network corridor()
{
    velmora::test::Supply_Network supply;
    supply.add_node(1, 0, 0, 1);
    supply.add_node(2, 300, 0, 1);
    supply.add_node(3, 600, 0, 1);
    supply.add_node(4, 900, 0, 1);
    supply.add_node(5, 300, -300, 1);
    supply.add_zone(1, 450, 0);
    supply.add_one_way(1, 1, 2);
    supply.add_one_way(2, 2, 3);
    supply.add_one_way(3, 3, 4);
    supply.add_one_way(4, 5, 2);
    supply.add_location(1, 1, 1); // A
    supply.add_location(2, 4, 1); // B
    supply.add_location(3, 3, 1); // C
    supply.add_signal({2, 30, 3, 2, 0});
    supply.add_all_way_stop(3);
    return supply;
}

class Vehicle_Flow : public traffic_test::Runtime_Errors
{
};

// A movement from `in` into `out` at an intersection without control, and vehicles that entered `in` at given
// times (s from the start), built in memory.
class Queued_Vehicles : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        flow_settings = {};
        node = network.create_intersection();
        in = make_link();
        out = make_link();
        movement = network.create_turn_movement();
        movement->inbound_link = in;
        movement->outbound_link = out;
        movement->movement_type = Turn_Movement_Components::Types::THROUGH_TURN;
        movement->num_lanes = 1;
        movement->movement_rule = 1;
        in->outbound_turn_movements.push_back(movement);
        out->inbound_turn_movements.push_back(movement);
        network.turn_movements.push_back(movement);
        movement->_initialize_features();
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

    Link* make_link()
    {
        Link* link = network.create_link();
        link->uuid = static_cast<std::int32_t>(network.links.size());
        link->link_type = Link_Components::Types::ARTERIAL;
        link->num_lanes = 1;
        link->length = 500;
        link->free_flow_travel_time = 10;
        link->network = &network;
        link->downstream_intersection = node;
        network.links.push_back(link);
        return link;
    }

    Vehicle* vehicle(float entered, bool connected = false)
    {
        Vehicle* v = vehicles.emplace_back(std::make_unique<Vehicle>()).get();
        v->vehicle_characteristics.connected = connected;
        Plan* plan = velmora::Allocate<Plan>();
        for (Link* link : {in, out})
        {
            Unit* unit = velmora::Allocate<Unit>();
            unit->link = link;
            plan->trajectory.push_back(unit);
        }
        plan->trajectory[0]->enter_time = entered;
        plan->current_position = 0;
        v->movement_plan = plan;
        return v;
    }

    Network network;
    Network::Intersection* node = nullptr;
    Link* in = nullptr;
    Link* out = nullptr;
    Movement* movement = nullptr;
    std::vector<std::unique_ptr<Vehicle>> vehicles;
};

// At the end of the first assignment interval (the interval from 54 s), a vehicle that entered at 0 s on a
// link of 10 s free flow has waited 44 s: the turn delay is at least that, whether or not a vehicle has
// passed the movement, and an idle movement's link mean counts only when nothing is queued.
TEST_F(Queued_Vehicles, TheFrontVehicleRaisesTheTurnDelayToItsOwnWait)
{
    struct Case
    {
        const char* what;
        float delay_sum, delay_count; // of the vehicles the movement passed in the interval
        bool queued;
        float link_delay_sum, link_delay_count;
        float penalty;
    };
    for (const Case& c : {Case{"queued, none passed", 0, 0, true, 0, 0, 44},
                          Case{"queued behind a mean of 10", 20, 2, true, 0, 0, 44},
                          Case{"queued behind a mean of 50", 100, 2, true, 0, 0, 50},
                          Case{"queued, link mean 70 ignored", 0, 0, true, 140, 2, 44},
                          Case{"empty, link mean 7", 0, 0, false, 14, 2, 7}})
    {
        movement->vehicle_queue.clear();
        if (c.queued)
            movement->vehicle_queue.push_back(vehicle(0));
        movement->delay_sum = c.delay_sum;
        movement->delay_count = c.delay_count;
        in->delay_sum = c.link_delay_sum;
        in->delay_count = c.link_delay_count;
        network.interval_start = 54;
        movement->_update_state();
        EXPECT_EQ(movement->avg_turn_penalty, c.penalty) << c.what;
        EXPECT_EQ(movement->avg_link_turn_time, c.penalty + 10) << c.what;
    }
}

// The connected-vehicle delay takes the first connected vehicle of the movement's queue, else of the link's
// turning queue, once connected vehicles have passed.
TEST_F(Queued_Vehicles, TheFirstConnectedVehicleRaisesTheConnectedDelay)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<float, bool>> movement_queue, turning_queue; // entered, connected
        float penalty;
    };
    const std::vector<Case> cases = {
        {"behind an unconnected front", {{0, false}, {4, true}}, {{2, true}}, 40},
        {"connected front", {{0, true}}, {}, 44},
        {"only in the turning queue", {{0, false}}, {{2, true}}, 42},
        {"none connected", {{0, false}}, {{2, false}}, 10},
    };
    for (const Case& c : cases)
    {
        movement->vehicle_queue.clear();
        in->turning_vehicle_queue.clear();
        for (const auto& [entered, connected] : c.movement_queue)
            movement->vehicle_queue.push_back(vehicle(entered, connected));
        for (const auto& [entered, connected] : c.turning_queue)
            in->turning_vehicle_queue.push_back(vehicle(entered, connected));
        movement->delay_sum_cv = 10;
        movement->delay_count_cv = 1;
        network.interval_start = 54;
        movement->_update_state();
        EXPECT_EQ(movement->avg_turn_penalty_cv, c.penalty) << c.what;
    }
}

// The link's queues and its movements' queues hold the vehicles its counter says; a difference stops the run.
TEST_F(Queued_Vehicles, ALinkCounterDifferentFromItsQueuesStopsTheRun)
{
    for (int i = 0; i < 4; ++i)
        in->through_vehicle_queue.push_back(vehicle(0));
    in->turning_vehicle_queue.push_back(vehicle(0));
    movement->vehicle_queue.push_back(vehicle(0));
    movement->vehicle_queue.push_back(vehicle(0));
    in->link_num_vehicles_in_link = 7;
    EXPECT_EQ(in->_get_number_of_vehicles_in_link(), 7);
    in->link_num_vehicles_in_link = 6;
    expect_error([&] { in->_get_number_of_vehicles_in_link(); },
                 "link counter different from the aggregated counter 7 6");
}

// Ten vehicles from each origin, one from each every 12 s from 1 s on, all to C. A vehicle is loaded at the
// end of its departure's interval (iteration t + 5 of the interval from t) and may leave its link from the
// first interval that starts 20 s or more after t. It crosses the signal in an interval that sees its
// approach's green (A: intervals from 0-24, 72-96 and 144 s on; B: 30-60 and 102-132), 3 to an interval (1800
// veh/h over 6 s) or 4 with the capacity an idle approach carries, and the all-way stop 3 to an interval; its
// trip ends on entering C's link.
TEST_F(Vehicle_Flow, CorridorVehiclesLoadCrossAndArriveWithTheDelaysOfTheSignal)
{
    Run_Options options;
    options.workers = 2;
    options.seconds = 600;
    options.settings = [](Traffic_Simulator::Flow_Settings& settings)
    {
        settings.num_assignment_intervals_per_aggregation_interval = 0; // turn times unsmoothed
    };
    Vehicle_Flow_Run run(corridor(), options);
    for (int i = 0; i < 10; ++i)
    {
        run.add_trip(1, 3, 1 + 12 * i);
        run.add_trip(2, 3, 1 + 12 * i);
    }
    run.run();

    const Counts counts = run.counts();
    EXPECT_EQ(counts.loaded, 20);
    EXPECT_EQ(counts.arrived, 20);
    EXPECT_EQ(counts.in_network, 0);
    EXPECT_EQ(counts.removed, 0);
    EXPECT_EQ(run.link_traversals(), 60);
    // Link uuids are 2 x id + direction: A's link 2, B's 8, the middle link 4, C's 6. Departures from an
    // origin queue count as entries; a trip that ends on entering a link counts as an arrival only.
    const std::vector<Link_Count> links = {
        {2, 10, 10, 10, 0}, {4, 0, 20, 20, 0}, {6, 0, 0, 0, 20}, {8, 10, 10, 10, 0}};
    EXPECT_TRUE(run.link_counts() == links);

    // Seconds at which each vehicle (A, B, A, B, ...) entered the middle link and C's link.
    const std::vector<float> middle = {29, 35,  77,  41,  77,  53,  77,  65,  77,  107,
                                       89, 107, 101, 107, 149, 113, 149, 125, 149, 137};
    const std::vector<float> end = {53,  59,  101, 65,  101, 77,  101, 89,  107, 131,
                                    113, 131, 125, 131, 173, 137, 173, 149, 173, 161};
    for (std::size_t i = 0; i < run.vehicles().size(); ++i)
    {
        const Plan& plan = *run.vehicles()[i]->movement_plan;
        ASSERT_EQ(plan.trajectory.size(), 3u);
        EXPECT_EQ(plan.trajectory[1]->enter_time, middle[i]) << "vehicle " << i;
        EXPECT_EQ(plan.trajectory[2]->enter_time, end[i]) << "vehicle " << i;
        EXPECT_EQ(plan.current_position, 2) << "vehicle " << i;
    }

    Link* a = run.link(1, 0);
    Link* b = run.link(4, 0);
    Link* middle_link = run.link(2, 0);
    // Entries by assignment interval of 60 s, and no delay before the vehicles reached the stop lines but
    // one: at the all-way stop the fourth vehicle of 77 s waited an interval (5 s); 5 / 11 by entry.
    EXPECT_EQ(a->entry_counts_by_assignment_interval,
              (std::vector<std::int32_t>{5, 5, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(b->entry_counts_by_assignment_interval,
              (std::vector<std::int32_t>{5, 5, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(middle_link->entry_counts_by_assignment_interval,
              (std::vector<std::int32_t>{4, 11, 5, 0, 0, 0, 0, 0, 0, 0}));

    // Control penalties: the signal's 0.35 x 70 - 0.39 x 30 - 4.5 + 3.4 - 7.3 x 30 / 70 (no out-flow) and the
    // all-way stop's 6 s for a through movement.
    const float signal = 0.35f * 70 - 0.39f * 30 - 4.5f + 3.4f - 7.3f * 30 / 70;
    ASSERT_EQ(a->outbound_turn_movements.size(), 1u);
    ASSERT_EQ(b->outbound_turn_movements.size(), 1u);
    ASSERT_EQ(middle_link->outbound_turn_movements.size(), 1u);
    const Movement* from_a = a->outbound_turn_movements.front();
    const Movement* from_b = b->outbound_turn_movements.front();
    const Movement* stop = middle_link->outbound_turn_movements.front();
    for (const Movement* m : {from_a, from_b})
        for (float penalty : m->turn_penalty_by_interval)
            EXPECT_NEAR(penalty, signal, 1e-4f);
    for (float penalty : stop->turn_penalty_by_interval)
        EXPECT_EQ(penalty, 6.0f);
    EXPECT_NEAR(from_a->avg_turn_penalty, signal, 1e-4f);

    // Turn times by entry: A's vehicles of the first minute waited 0, 35, 23, 11 and 0 s at the signal, those
    // of the second minute 0, 0, 35, 23 and 11 s: 13.8 s each; then the signal's penalty. B's waits (5, 0, 0,
    // 0, 29 and 17, 5, 0, 0, 0) average below it, and so do the all-way stop's.
    const std::vector<float> a_times = {13.8f,  13.8f,  signal, signal, signal,
                                        signal, signal, signal, signal, signal};
    ASSERT_EQ(from_a->turn_penalty_by_entry.size(), a_times.size());
    for (std::size_t i = 0; i < a_times.size(); ++i)
    {
        EXPECT_NEAR(from_a->turn_penalty_by_entry[i], a_times[i], 1e-4f) << i;
        EXPECT_NEAR(from_b->turn_penalty_by_entry[i], signal, 1e-4f) << i;
        EXPECT_EQ(stop->turn_penalty_by_entry[i], 6.0f) << i;
    }
    EXPECT_EQ(from_a->count_by_entry_interval, (std::vector<std::int32_t>{5, 5, 0, 0, 0, 0, 0, 0, 0, 0}));
}
// Links, intersections and controls with nothing to do sleep and wake when a vehicle comes: trips leaving once
// the corridor has long been empty cross it as the same trips at the start do, a whole number of signal cycles
// (70 s) and intervals later, and the links count both. Shifts: 420 s (an assignment interval's end), 630 s
// (inside one), 2100 s (after many assignment-interval ends with everything asleep).
struct Idle_Corridor_Case
{
    int shift;
    int seconds;
};

class Idle_Corridor : public Vehicle_Flow, public testing::WithParamInterface<Idle_Corridor_Case>
{
};

TEST_P(Idle_Corridor, TripsIntoTheIdleCorridorCrossItAsAtTheStart)
{
    const Idle_Corridor_Case& c = GetParam();
    Run_Options options;
    options.workers = 2;
    options.seconds = c.seconds;
    Vehicle_Flow_Run run(corridor(), options);
    const int shift = c.shift;
    for (int departure : {1, 1 + shift})
    {
        run.add_trip(1, 3, departure);
        run.add_trip(2, 3, departure);
    }
    run.run();

    const Counts counts = run.counts();
    EXPECT_EQ(counts.arrived, 4);
    EXPECT_EQ(counts.lost(), 0);
    const std::vector<Link_Count> links = {{2, 2, 2, 2, 0}, {4, 0, 4, 4, 0}, {6, 0, 0, 0, 4}, {8, 2, 2, 2, 0}};
    EXPECT_TRUE(run.link_counts() == links);
    ASSERT_EQ(run.vehicles().size(), 4u);
    for (std::size_t i = 0; i < 2; ++i)
    {
        const Plan& early = *run.vehicles()[i]->movement_plan;
        const Plan& late = *run.vehicles()[i + 2]->movement_plan;
        ASSERT_EQ(early.trajectory.size(), 3u);
        ASSERT_EQ(late.trajectory.size(), 3u);
        for (std::size_t unit = 0; unit < 3; ++unit)
            EXPECT_EQ(late.trajectory[unit]->enter_time, early.trajectory[unit]->enter_time + float(shift))
                << "vehicle " << i << ", unit " << unit;
    }
}

INSTANTIATE_TEST_SUITE_P(Shifts, Idle_Corridor,
                         testing::Values(Idle_Corridor_Case{420, 900}, Idle_Corridor_Case{630, 1500},
                                         Idle_Corridor_Case{2100, 2700}));

// With no trip, the corridor's links have nothing to do from the start: each takes the supply steps of its
// first intervals only and sleeps before its travel-time rings have turned once.
TEST_F(Vehicle_Flow, IdleLinksSleepBeforeTheirRingsTurn)
{
    Run_Options options;
    options.workers = 2;
    options.seconds = 600;
    Vehicle_Flow_Run run(corridor(), options);
    velmora::Step_Profile::switch_on(true);
    run.run();
    std::uint64_t supply_steps = 0;
    for (const velmora::Step_Profile_Row& row : velmora::Step_Profile::rows())
        if (row.type == "Traffic_Simulator::Link_Agent" && row.sub_iteration == 9) supply_steps += row.calls;
    velmora::Step_Profile::switch_on(false);
    std::uint64_t ring_turns = 0;
    for (const Link* link : run.network().links)
        ring_turns += static_cast<std::uint64_t>(std::min(link->num_intervals_free_flow, link->num_intervals_backward_wave));
    EXPECT_GT(supply_steps, 0u);
    EXPECT_LT(supply_steps, ring_turns);
}

// The same trips under the Lagrangian model: every vehicle loads, crosses both intersections and arrives, and
// the links count them as under the mesoscopic model.
TEST_F(Vehicle_Flow, LagrangianCorridorVehiclesLoadCrossAndArrive)
{
    Run_Options options;
    options.workers = 2;
    options.seconds = 600;
    options.model = Flow_Model::LAGRANGIAN;
    Vehicle_Flow_Run run(corridor(), options);
    for (int i = 0; i < 10; ++i)
    {
        run.add_trip(1, 3, 1 + 12 * i);
        run.add_trip(2, 3, 1 + 12 * i);
    }
    run.run();

    const Counts counts = run.counts();
    EXPECT_EQ(counts.loaded, 20);
    EXPECT_EQ(counts.arrived, 20);
    EXPECT_EQ(counts.lost(), 0);
    EXPECT_EQ(run.link_traversals(), 60);
    const std::vector<Link_Count> links = {
        {2, 10, 10, 10, 0}, {4, 0, 20, 20, 0}, {6, 0, 0, 0, 20}, {8, 10, 10, 10, 0}};
    EXPECT_TRUE(run.link_counts() == links);
    // Vehicles of one origin keep their order through the corridor.
    for (std::size_t i = 2; i < run.vehicles().size(); ++i)
        EXPECT_LE(run.vehicles()[i - 2]->movement_plan->trajectory[2]->enter_time,
                  run.vehicles()[i]->movement_plan->trajectory[2]->enter_time)
            << "vehicle " << i;
}

// The run's last interval unloads every vehicle still held by a link or a movement, of either model, once:
// status 4 from an origin queue, 3 from anywhere else.
TEST_F(Queued_Vehicles, TheEndOfTheRunUnloadsAndCountsTheVehiclesOfBothModels)
{
    traffic_test::Test_World world(1, 10);
    flow_settings.simulation_end_time = 6;
    std::vector<std::pair<Vehicle*, std::int32_t>> expected; // vehicle, status
    const auto hold = [&](velmora::Pointer_Queue<Vehicle*>& queue, std::int32_t status)
    {
        Vehicle* v = vehicle(0);
        v->simulation_status = status == 4 ? 1 : 2;
        queue.push_back(v);
        expected.emplace_back(v, status);
    };
    hold(in->link_origin_vehicle_queue, 4);
    for (auto* queue :
         {&in->turning_vehicle_queue, &in->through_vehicle_queue, &in->curb_queue,
          &in->entering_vehicle_buffer, &in->midblock_entering_buffer, &in->running_vehicles,
          &in->left_pocket_queue, &in->exit_queue, &in->right_pocket_queue, &movement->vehicle_queue})
        hold(*queue, 3);
    // Also in the entry list of the interval.
    in->entered_vehicles.push_back(in->running_vehicles.front());
    movement->movement_flow = 2;

    traffic_test::Log_Capture log;
    network._End_Iteration_Handler();
    EXPECT_NE(log.text().find("INFO 11\t cars are printed!\n"), std::string::npos) << log.text();
    for (const auto& [v, status] : expected)
    {
        EXPECT_EQ(v->simulation_status, 3);
        EXPECT_EQ(v->has_artificial_trip, status);
    }
    EXPECT_TRUE(movement->vehicle_queue.empty());
    EXPECT_EQ(movement->movement_flow, 0.0f);
    EXPECT_TRUE(network.run_finished);
}
} // namespace
