// The network and its road links as engine agents: preparation for the run, the interval clock, measures
// at assignment-interval ends, the end of the run and the scheduled overrides.
#include <cfloat>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/Memory_Allocation.h"
#include "core/World.h"
#include "io/Supply-odb.h"
#include "routing/Routable_Network_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/links/Link_Sleep.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/Traffic_Agents.h"
#include "traffic_simulator/Traffic_Test_Support.h"

namespace
{
using Network_Components::Implementations::Network_Implementation;
using Link = Network_Implementation::Link;
using Movement = Network_Implementation::Movement;
using Traffic_Simulator::flow_settings;
namespace Link_Types = Link_Components::Types;

// Interval length 6 s, 10 intervals per assignment interval (60 s).
class Network_Simulation : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        flow_settings = {};
        flow_settings.num_simulation_intervals = 600;
    }
    void TearDown() override
    {
        if (world_started) velmora::World::Instance()->Terminate_Simulation();
        flow_settings = {};
        Runtime_Errors::TearDown();
    }

    void start_world(int workers, int iterations)
    {
        Traffic_Simulator::register_traffic_agents();
        auto configuration = velmora::Simulation_Configuration::Standard(workers, iterations);
        velmora::World::Instance()->Initialize_Simulation(configuration);
        world_started = true;
    }

    // A 2-lane road link of the given length (m): 1800 veh/h/lane, 60 mph, jam density 0.124 veh/m/lane.
    Link* add_link(int id, Link_Types::Link_Type_Keys type, float length = 500)
    {
        Link* link = network.create_link();
        link->dbid = id;
        link->link_type = type;
        link->num_lanes = link->initial_num_lanes = 2;
        link->length = length;
        link->speed_limit = link->initial_speed_limit = 55;
        link->_set_traffic_parameters(0.5f, 0.124f, 26.8224f);
        if (node == nullptr) node = network.create_intersection();
        link->downstream_intersection = node; // where the routing graph places the link
        network._add_link(link);
        return link;
    }

    Movement* add_movement(Link* from, Link* to)
    {
        Movement* movement = network.create_turn_movement();
        movement->inbound_link = from;
        movement->outbound_link = to;
        movement->movement_type = Turn_Movement_Components::Types::THROUGH_TURN;
        movement->movement_rule = 1;
        movement->uuid = 100 + static_cast<int>(network.turn_movements.size());
        from->outbound_turn_movements.push_back(movement);
        to->inbound_turn_movements.push_back(movement);
        network.turn_movements.push_back(movement);
        network.all_turn_movements.push_back(movement);
        return movement;
    }

    // Prepares the network and schedules every link, as the start-up does.
    void initialize()
    {
        simulation_initialize();
        for (Link* link : network.links) link->_Initialize();
    }

    // Prepares the network with one routable network per worker, as the start-up does.
    void simulation_initialize()
    {
        Routing_Components::Implementations::Routable_Network_Settings routing;
        routing.num_threads = velmora::World::Instance()->num_threads();
        network._simulation_initialize(routing);
    }

    Network_Implementation network;
    Network_Implementation::Intersection* node = nullptr;
    bool world_started = false;
};

TEST_F(Network_Simulation, InitializationOrdersRoadLinksByTypeAndSchedulesTheNetworkAgent)
{
    start_world(2, 100);
    // Walk links between road links: the measure columns are the road links only, in list order.
    add_link(1, Link_Types::FREEWAY);
    add_link(2, Link_Types::WALK);
    add_link(3, Link_Types::ARTERIAL);
    add_link(4, Link_Types::BIKEWAY);
    add_link(5, Link_Types::LOCAL);
    add_movement(network.links[0], network.links[2]);
    simulation_initialize();

    EXPECT_EQ(network.link_uids, (std::vector<std::int32_t>{2, 6, 10}));
    EXPECT_EQ(network.turn_uids, (std::vector<std::int32_t>{100}));
    EXPECT_EQ(network.thread_counters, (std::vector<std::int32_t>(3, 0)));
    EXPECT_EQ(network.partial_vehicle_seconds.size(), 3u);
    ASSERT_NE(network.agent, nullptr);
    EXPECT_EQ(network.agent->next_revision(), velmora::Revision(5, 1));
    // The supply update ran once: a 500 m, 2-lane link discharges 6 s x 2 lanes x 0.5 veh/s.
    EXPECT_FLOAT_EQ(network.links[0]->capacity, 6.0f);
    EXPECT_FLOAT_EQ(network.links[0]->link_supply, network.links[0]->storage_capacity);
}

// One hour from 07:30 with start-relative assignment intervals: the agents open and close every interval,
// stamp the link measures [07:30, 07:31), ... [08:29, 08:30) and stop after the run's last interval.
class Network_Day : public Network_Simulation, public testing::WithParamInterface<int>
{
};

TEST_P(Network_Day, IntervalsAndAssignmentIntervalsFromAStartOtherThanMidnight)
{
    flow_settings.simulation_start_time = 7.5f * 3600;
    flow_settings.simulation_end_time = 8.5f * 3600;
    flow_settings.num_simulation_intervals = 600;
    start_world(GetParam(), 7200);
    for (int id = 1; id <= 40; ++id) add_link(id, id % 4 == 0 ? Link_Types::WALK : Link_Types::ARTERIAL);
    initialize();
    traffic_test::Log_Capture log;
    velmora::World::Instance()->Start_Turning();

    EXPECT_TRUE(network.run_finished);
    // The run's end: no vehicle left to unload, and the closing progress line.
    EXPECT_NE(log.text().find("INFO 0\t cars are printed!\n"), std::string::npos);
    EXPECT_NE(log.text().find("NOTICE 08:29:54, departed=      0, arrived=      0, in_network=      0, "
                              "VMT=   0.00, VHT=   0.00\n"),
              std::string::npos);
    EXPECT_FLOAT_EQ(network.interval_start, 3594.0f);
    EXPECT_EQ(network.network_moe_history.size(), 60u);
    for (const Link* link : network.links)
    {
        EXPECT_EQ(link->link_moe_data.start_time, 8 * 3600 + 1740) << link->uuid;
        EXPECT_EQ(link->link_moe_data.end_time, 8 * 3600 + 1800) << link->uuid;
    }
    const Link& road = *network.links[0];
    // No vehicle: every interval leaves the counts at zero and adds the capacity to the carry, up to its bound.
    EXPECT_EQ(road.link_upstream_cumulative_vehicles, 0);
    EXPECT_FLOAT_EQ(road.outflow_carry, 7.0f);
    EXPECT_FLOAT_EQ(road.capacity, 6.0f);
    // After the last interval the agents lie beyond the run.
    EXPECT_GE(network.agent->next_revision()._iteration, 7200u);
    EXPECT_GE(road.agent->next_revision()._iteration, 7200u);
    EXPECT_EQ(network.links[3]->agent, nullptr); // walk links get no event
}

INSTANTIATE_TEST_SUITE_P(Workers, Network_Day, testing::Values(1, 4));

TEST_F(Network_Simulation, NetworkEventAtAnyOtherSubIterationStopsTheRun)
{
    start_world(1, 100);
    simulation_initialize();
    velmora::World::Instance()->set_current_revision(velmora::Revision(5, 7));
    velmora::Event_Response response{};
    expect_error([&] { Traffic_Simulator::Network_Agent::End_Iteration_Conditional(network.agent, response); },
                 "Should never reach here in network conditional!");
    velmora::World::Instance()->set_current_revision(velmora::Revision(4, 1));
    expect_error([&] { network._get_start_of_current_simulation_interval_relative(); },
                 "iteration() must start from (simulation_interval_length - 1)");
}

// Two lanes overrides due at the same second are applied in two intervals; a link without lanes closes its
// turns to routing (the largest float) and reopening it clears that. A field of neither kind stops the run.
TEST_F(Network_Simulation, OverridesOneEveryIntervalInQueueOrder)
{
    start_world(2, 30);
    Link* a = add_link(1, Link_Types::ARTERIAL);
    Link* b = add_link(2, Link_Types::ARTERIAL);
    Movement* turn = add_movement(a, b);
    const auto queue = [a](const char* field, int value, std::uint32_t at) {
        auto record = std::make_shared<velmora::io::Link_Overrides>();
        record->field = field;
        record->data_value = value;
        a->override_records.push_back(record);
        a->override_times.push_back(at);
    };
    queue("num_lanes", 0, 3);
    queue("lanes_ab", 3, 3);
    queue("speed_limit", 40, 20);
    initialize();

    auto& world = *velmora::World::Instance();
    world.Update_Num_Iterations(6);
    world.Start_Turning();
    EXPECT_EQ(a->num_lanes, 0);
    EXPECT_EQ(turn->avg_turn_penalty, FLT_MAX);
    // Without lanes the link has no capacity, for any class, and its carry stays a number.
    a->_link_supply_update();
    a->_movement_container_update();
    EXPECT_EQ(a->capacity, 0.0f);
    EXPECT_EQ(a->_get_capacity({0.9f, 1.2f}, 2.0), 0.0f);
    EXPECT_FLOAT_EQ(a->outflow_carry, 1.0f); // at most one vehicle more than the capacity
    world.Terminate_Simulation();
    world_started = false;

    EXPECT_FLOAT_EQ(a->speed_limit, 55.0f);
    EXPECT_EQ(a->override_times.size(), 2u);

    Link* c = add_link(3, Link_Types::LOCAL);
    auto record = std::make_shared<velmora::io::Link_Overrides>();
    record->field = "width";
    c->override_records.push_back(record);
    expect_error([&] { c->Set_Link_Override(); }, "Overriding a Link field that has not been programmed for!");
    c->override_records.clear();
    expect_error([&] { c->Set_Link_Override(); }, "Trying to override a link with no overrides in its queue!");
    a->Set_Link_Override();
    EXPECT_EQ(a->num_lanes, 3);
    EXPECT_EQ(turn->avg_turn_penalty, 0.0f);
    a->Set_Link_Override();
    EXPECT_FLOAT_EQ(a->speed_limit, 40.0f);
}

// An idle link sleeps between assignment-interval ends and wakes for each override in the interval it is due
// in (links step in the last second of an interval: an override from 400 s is applied at 401 s, one from
// 1000 s at 1001 s), as it would awake. Runs ending just before and just after each of them.
struct Sleeper_Override_Case
{
    int iterations;
    std::int32_t lanes;
    std::size_t queued;
};

class Sleeper_Overrides : public Network_Simulation, public testing::WithParamInterface<Sleeper_Override_Case>
{
};

TEST_P(Sleeper_Overrides, AnIdleLinkWakesForItsOverrideInTheIntervalItIsDue)
{
    const Sleeper_Override_Case& c = GetParam();
    start_world(2, c.iterations);
    Link* a = add_link(1, Link_Types::ARTERIAL, 100);
    for (const auto& [lanes, at] : {std::pair{1, 400u}, std::pair{3, 1000u}})
    {
        auto record = std::make_shared<velmora::io::Link_Overrides>();
        record->field = "lanes_ab";
        record->data_value = lanes;
        a->override_records.push_back(record);
        a->override_times.push_back(at);
    }
    initialize();
    velmora::World::Instance()->Start_Turning();

    EXPECT_EQ(a->num_lanes, c.lanes);
    EXPECT_EQ(a->override_times.size(), c.queued);
    // The network's agent runs twice an interval; awake, the link would add at least one call an interval more.
    const auto intervals = std::uint64_t(c.iterations / 6);
    EXPECT_LT(velmora::World::Instance()->handler_calls(), 3 * intervals);
}

INSTANTIATE_TEST_SUITE_P(Runs, Sleeper_Overrides,
                         testing::Values(Sleeper_Override_Case{401, 2, 2}, Sleeper_Override_Case{402, 1, 1},
                                         Sleeper_Override_Case{1001, 1, 1}, Sleeper_Override_Case{1002, 3, 0}));
} // namespace
