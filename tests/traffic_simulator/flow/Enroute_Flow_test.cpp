// Vehicles that change their route while driving: the real-time delay a road-side unit reports from the
// connected vehicles queued on its link, and an accident on the corridor that sends the delayed vehicles
// over a parallel road.
//
//                         n6
//                       5 ^  \ 6   (parallel road)
//                        /    v
//   n1 ---1---> n2 ------2------> n3 ---3---> n4
//   (origin A)   ^   (accident)        (destination C)
//                | 4 (origin B)
//                n5
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Memory_Allocation.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_vocabulary/Traffic_Simulator_Types.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/Vehicle_Flow_Run.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_simulator/Trajectory_Unit_Implementation.h"

namespace
{
using namespace vehicle_flow;
using Plan = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;
using Unit = Movement_Plan_Components::Implementations::Trajectory_Unit_Implementation;
using Traffic_Simulator::flow_settings;
namespace Causes = Scenario_Components::Types;

// ---- the real-time delay of a link at the end of an assignment interval ----

class Realtime_Delay : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        flow_settings = {};
        link = network.create_link();
        link->link_type = Link_Components::Types::ARTERIAL;
        link->num_lanes = 1;
        link->length = 500;
        link->free_flow_speed = 50;
        link->backward_wave_speed = 12;
        link->jam_density = 220;
        network.links.push_back(link);
        link->_initialize_features(&network);
    }
    void TearDown() override
    {
        for (auto& vehicle : vehicles)
            Movement_Plan_Components::Implementations::Release_Movement_Plan(vehicle->movement_plan);
        flow_settings = {};
        Runtime_Errors::TearDown();
    }

    // A vehicle on the link that has waited `delay` s beyond the link's free-flow time at `clock`.
    Vehicle* vehicle(float delay, bool connected)
    {
        Vehicle* v = vehicles.emplace_back(std::make_unique<Vehicle>()).get();
        v->vehicle_characteristics.connected = connected;
        Plan* plan = velmora::Allocate<Plan>();
        Unit* unit = velmora::Allocate<Unit>();
        unit->link = link;
        unit->enter_time = clock - link->free_flow_travel_time - delay;
        plan->trajectory.push_back(unit);
        plan->current_position = 0;
        v->movement_plan = plan;
        return v;
    }

    static constexpr float clock = 54; // the last interval of the first assignment interval
    Network network;
    Link* link = nullptr;
    std::vector<std::unique_ptr<Vehicle>> vehicles;
};

// Without connected vehicles leaving in the interval, the unit reports the larger delay of the first connected
// vehicle of the turning queue and that of the through queue; a report of no delay keeps the last estimate,
// and a link without a unit or without queued vehicles has none.
TEST_F(Realtime_Delay, TheUnitReportsTheFirstConnectedVehiclesOfTheQueues)
{
    struct Queued
    {
        float delay;
        bool connected;
    };
    struct Case
    {
        const char* what;
        bool unit;
        std::vector<Queued> turning, through;
        float reported_sum, reported_count; // by connected vehicles that left in the interval
        float clock;
        float expected; // the last estimate was 7
    };
    const std::vector<Case> cases = {
        {"behind an unconnected front", true, {{44, false}, {24, true}, {30, true}}, {}, 0, 0, clock, 24},
        {"through queue raises it", true, {{14, true}}, {{40, true}}, 0, 0, clock, 40},
        {"through queue does not lower it", true, {{40, true}}, {{14, true}}, 0, 0, clock, 40},
        {"only the through queue", true, {}, {{50, false}, {20, true}}, 0, 0, clock, 20},
        {"none connected", true, {{44, false}}, {{30, false}}, 0, 0, clock, 7},
        {"no delay yet", true, {{0, true}}, {}, 0, 0, clock, 7},
        {"vehicles left in the interval", true, {{44, true}}, {}, 30, 2, clock, 15},
        {"no unit", false, {{44, true}}, {}, 0, 0, clock, 0},
        {"empty queues", true, {}, {}, 0, 0, clock, 0},
        {"inside the assignment interval", true, {{44, true}}, {}, 0, 0, clock - 6, 7},
    };
    for (const Case& c : cases)
    {
        link->has_road_side_unit = c.unit;
        link->turning_vehicle_queue.clear();
        link->through_vehicle_queue.clear();
        for (const Queued& q : c.turning)
            link->turning_vehicle_queue.push_back(vehicle(q.delay, q.connected));
        for (const Queued& q : c.through)
            link->through_vehicle_queue.push_back(vehicle(q.delay, q.connected));
        link->realtime_delay_sum = c.reported_sum;
        link->realtime_delay_count = c.reported_count;
        link->realtime_average_delay = 7;
        network.interval_start = c.clock;
        link->_network_state_update();
        EXPECT_EQ(link->realtime_average_delay, c.expected) << c.what;
    }
    link->turning_vehicle_queue.clear();
    link->through_vehicle_queue.clear();
}

// ---- an accident on the corridor ----

// The corridor of the vehicle-flow tests without its controls, its middle link of two lanes, and a parallel
// road from n2 to n3 of 45 s (15 m/s links, 1800 veh/h per lane).
velmora::test::Supply_Network corridor_with_parallel_road()
{
    velmora::test::Supply_Network supply;
    supply.add_node(1, 0, 0, 1);
    supply.add_node(2, 300, 0, 1);
    supply.add_node(3, 600, 0, 1);
    supply.add_node(4, 900, 0, 1);
    supply.add_node(5, 300, -300, 1);
    supply.add_node(6, 450, 300, 1);
    supply.add_zone(1, 450, 0);
    supply.add_one_way(1, 1, 2);
    supply.add_one_way(2, 2, 3, velmora::test::Road{"ARTERIAL", 2, 15.0, 3600});
    supply.add_one_way(3, 3, 4);
    supply.add_one_way(4, 5, 2);
    supply.add_one_way(5, 2, 6);
    supply.add_one_way(6, 6, 3);
    supply.add_location(1, 1, 1); // A
    supply.add_location(2, 4, 1); // B
    supply.add_location(3, 3, 1); // C
    return supply;
}

// Link uuids are 2 x id + direction.
constexpr int middle = 4, parallel_in = 10, parallel_out = 12;

struct Trip
{
    std::vector<int> links; // uuids in order
    std::vector<float> entries;
    std::vector<int> causes; // of the units
    int switches = 0;
};

struct Outcome
{
    Counts counts;
    std::vector<Trip> trips;
    int switched = 0;                // the scenario's counter
    int switched_excessive_delay = 0;
};

Outcome drive(int workers, bool accident, bool switching)
{
    Run_Options options;
    options.workers = workers;
    options.seconds = 1800;
    options.scenario_counters = true;
    options.settings = [switching](Traffic_Simulator::Flow_Settings& settings) {
        settings.enroute_switching_enabled = switching;
    };
    if (accident)
        options.accidents.push_back({60, 900, 1, {2}});
    Vehicle_Flow_Run run(corridor_with_parallel_road(), options);
    for (int i = 0; i < 300; ++i)
        run.add_trip(1, 3, 1 + 2 * i);
    for (int i = 0; i < 60; ++i)
        run.add_trip(2, 3, 1 + 10 * i);
    run.run();

    Outcome outcome;
    outcome.counts = run.counts();
    for (const Vehicle* vehicle : run.vehicles())
    {
        const Plan& plan = *vehicle->movement_plan;
        Trip trip;
        for (const Unit* unit : plan.trajectory)
        {
            trip.links.push_back(unit->link->uuid);
            trip.entries.push_back(unit->enter_time);
            trip.causes.push_back(unit->switch_cause);
        }
        trip.switches = plan.number_of_switches;
        outcome.trips.push_back(trip);
    }
    auto& scenario = run.scenario();
    outcome.switched = scenario.thread_safe_sum(scenario.network_cumulative_switched_decisions);
    outcome.switched_excessive_delay =
        scenario.thread_safe_sum(scenario.network_cumulative_switched_decisions_excessive_delay);
    return outcome;
}

float last_arrival(const Outcome& outcome)
{
    float last = 0;
    for (const Trip& trip : outcome.trips)
        last = std::max(last, trip.entries.back());
    return last;
}

class Enroute_Flow : public traffic_test::Runtime_Errors
{
};

// 300 vehicles from A (one every 2 s) and 60 from B (one every 10 s) to C over the first 10 minutes. From
// 60 s to 900 s an accident closes one of the middle link's two lanes (35 % of its capacity left). Vehicles
// that see the prevailing times ahead of them far above their route's when entering their first link (which
// turns both ways) search again on their worker's routing copy and take the parallel road.
TEST_F(Enroute_Flow, AnAccidentSendsTheDelayedVehiclesOverTheParallelRoad)
{
    const Outcome clear = drive(1, false, true);
    const Outcome stuck = drive(1, true, false);
    const Outcome switched = drive(1, true, true);
    for (const Outcome* outcome : {&clear, &stuck, &switched})
    {
        EXPECT_EQ(outcome->counts.loaded, 360);
        EXPECT_EQ(outcome->counts.arrived, 360);
    }

    // Without the accident nobody is delayed enough to search; with it and without switching everybody stays
    // on the middle link and the last trips end minutes later.
    for (const Outcome* outcome : {&clear, &stuck})
    {
        EXPECT_EQ(outcome->switched, 0);
        for (const Trip& trip : outcome->trips)
        {
            EXPECT_EQ(trip.switches, 0);
            EXPECT_EQ(trip.links.size(), 3u);
            EXPECT_EQ(trip.links[1], middle);
        }
    }
    EXPECT_GT(last_arrival(stuck), last_arrival(clear) + 300);

    // With switching the delayed vehicles switch once, for excessive delay, on their first link: the units of
    // the new route carry the cause, the route runs over the parallel road, and the scenario counts each
    // switch.
    int switching_vehicles = 0;
    for (std::size_t i = 0; i < switched.trips.size(); ++i)
    {
        const Trip& trip = switched.trips[i];
        if (trip.switches == 0)
        {
            EXPECT_EQ(trip.links[1], middle) << "vehicle " << i;
            continue;
        }
        ++switching_vehicles;
        EXPECT_EQ(trip.switches, 1) << "vehicle " << i;
        EXPECT_GE(trip.entries[0], 60.0f) << "vehicle " << i << " switched before the accident";
        EXPECT_EQ(trip.links, (std::vector<int>{trip.links[0], parallel_in, parallel_out, 6})) << "vehicle " << i;
        EXPECT_EQ(trip.causes, (std::vector<int>{Causes::NO_SWITCHING, Causes::EXCESSIVE_DELAY,
                                                 Causes::EXCESSIVE_DELAY, Causes::EXCESSIVE_DELAY}))
            << "vehicle " << i;
    }
    EXPECT_GT(switching_vehicles, 100);
    EXPECT_EQ(switched.switched, switching_vehicles);
    EXPECT_EQ(switched.switched_excessive_delay, switching_vehicles);
    EXPECT_LT(last_arrival(switched), last_arrival(stuck) - 120);

    // Every worker routes on its own copy of the same network: four workers switch the same vehicles onto the
    // same routes and every vehicle enters every link in the same second.
    const Outcome four = drive(4, true, true);
    EXPECT_EQ(four.switched, switched.switched);
    ASSERT_EQ(four.trips.size(), switched.trips.size());
    for (std::size_t i = 0; i < four.trips.size(); ++i)
    {
        EXPECT_EQ(four.trips[i].links, switched.trips[i].links) << "vehicle " << i;
        EXPECT_EQ(four.trips[i].entries, switched.trips[i].entries) << "vehicle " << i;
    }
}
} // namespace
