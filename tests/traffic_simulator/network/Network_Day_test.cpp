// An empty-network run on the test network: at every assignment-interval end each worker's routing copy (as the
// network's initialisation builds them) receives the links' free-flow times, tolls and turn costs, the same
// whatever the number of workers.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/supply_builder.h"
#include "core/World.h"
#include "routing/Graph_Pool_Implementation.h"
#include "routing/Routable_Network_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/control/Operation_Implementation.h"
#include "traffic_simulator/Traffic_Agents.h"
#include "traffic_simulator/Traffic_Test_Support.h"

namespace
{
using namespace Network_Components::Implementations;
using Routing_Components::Implementations::Routable_Network_Implementation;
using Link = Network_Implementation::Link;
using Traffic_Simulator::flow_settings;
using Static_Edge = Routing_Components::Types::static_attributes;

// What one copy's edge of a road link holds: time, general toll and the cost of each outbound turn.
struct Edge_State
{
    float time;
    float toll;
    std::vector<float> turn_costs;
    bool operator==(const Edge_State& other) const
    {
        return time == other.time && toll == other.toll && turn_costs == other.turn_costs;
    }
};

// The delay an empty network's turn adds, worked out by hand from the controls of the grid below (every link an
// arterial, nothing flowing, so no measured delay and no conflicting flow).
float expected_turn_cost(const Network_Implementation::Movement& turn, bool with_controls)
{
    if (!with_controls) return 0.0f;
    using namespace Turn_Movement_Components::Types;
    const int node = turn.inbound_link->downstream_intersection->dbid;
    const bool left = turn.movement_type == LEFT_TURN || turn.movement_type == U_TURN;
    const bool right = turn.movement_type == RIGHT_TURN;
    // 5 * (300 / 1100)^6: the two-way stop's term at no conflicting flow.
    const float minor_term = 0.0020549f;
    switch (node)
    {
    case 5:
        // Four approaches, one phase each: cycle 4 x (30 + 3 + 2) = 140 s, green 30 s, flow ratio 0:
        // (0.35 x 140 - 0.39 x 30 - 4.5) + (3.4 - 7.3 x 30 / 140) = 32.8 + 1.835714.
        return 34.635714f;
    case 2:
        return left ? 8.0f : 6.0f; // all-way stop
    case 4:
        // Two-way stop: only the approach on link 3 (from node 5) has a sign.
        if (turn.inbound_link->has_sign) return minor_term + (left ? 10.0f : right ? 8.0f : 6.0f);
        return left ? minor_term + 6.0f : right ? minor_term + 3.0f : minor_term;
    default:
        return 0.0f;
    }
}

// The 3 x 3 grid of the control tests (signal at node 5, all-way stop at 2, two-way stop at 4), run for
// two assignment intervals of 60 s.
class Network_Day : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        Traffic_Simulator::register_traffic_agents();
        Turn_Movement_Components::Types::configure_conflicting_matrix(false, true);
        path = std::filesystem::temp_directory_path() / ("network_day_" + std::to_string(::getpid()) + "-Supply.sqlite");
        auto supply = velmora::test::grid_network(3, 3);
        supply.add_location(1, 1, 1);
        supply.add_signal({5, 30, 3, 2, 0});
        supply.add_all_way_stop(2);
        supply.add_two_way_stop(4, {3});
        db = velmora::test::write_supply_database(supply, path);
    }
    void TearDown() override
    {
        db.reset();
        std::filesystem::remove(path);
        flow_settings = {};
        Runtime_Errors::TearDown();
    }

    // Runs the network with the given workers through a period of `intervals` intervals of 6 s, the engine
    // turning `iterations` seconds, and returns every copy's edge states, copy by copy; `check` sees the network
    // after the run.
    std::vector<std::vector<Edge_State>> run(int workers, bool with_controls = true,
                                             const std::function<void(const Network_Implementation&)>& check = {},
                                             int intervals = 20, int iterations = 130)
    {
        flow_settings = {};
        flow_settings.num_simulation_intervals = intervals;
        flow_settings.simulation_end_time = float(intervals * 6);
        auto configuration = velmora::Simulation_Configuration::Standard(workers, iterations);
        velmora::World::Instance()->Initialize_Simulation(configuration);

        auto owner = std::make_unique<Network_Implementation>();
        Network_Implementation& network = *owner;
        network.db_reader().read_network_data(db, Supply_Reader_Settings{});
        if (with_controls)
            Operation_Components::Implementations::Operation_Implementation()._read_intersection_control_data(network, db);
        for (auto* intersection : network.intersections) intersection->_Initialize();
        network.links.front()->tolls_by_time.add(0, 86400, units::currency::dollar_t(2.5f));
        network.links.front()->md_truck_tolls_by_time.add(0, 86400, units::currency::dollar_t(5.0f));
        network.links.front()->hd_truck_tolls_by_time.add(0, 86400, units::currency::dollar_t(7.5f));

        Routing_Components::Implementations::Routable_Network_Settings routing;
        routing.num_threads = static_cast<std::uint32_t>(workers);
        network._simulation_initialize(routing);
        for (Link* link : network.links) link->_Initialize();
        velmora::World::Instance()->Start_Turning();
        EXPECT_EQ(network.run_finished, intervals * 6 <= iterations);

        std::vector<std::vector<Edge_State>> states;
        EXPECT_EQ(network.routable_networks.size(), std::size_t(workers));
        for (const auto* copy : network.routable_networks)
        {
            auto& edges = states.emplace_back();
            for (const Link* link : network.links)
            {
                const auto* edge = copy->_graph_pool->Get_Edge<Static_Edge>(
                    {Routable_Network_Implementation::_static_network_graph_id, static_cast<std::uint64_t>(link->uuid)});
                Edge_State state{edge->_time_cost, edge->_toll, {}};
                velmora::for_each_connection_group(*const_cast<Static_Edge*>(edge), [&](auto& group) {
                    for (const auto& entry : group) state.turn_costs.push_back(entry._attributes._turn_penalty);
                });
                EXPECT_EQ(state.time, link->free_flow_travel_time) << link->uuid;
                EXPECT_EQ(state.turn_costs.size(), link->outbound_turn_movements.size()) << link->uuid;
                for (std::size_t j = 0; j < std::min(state.turn_costs.size(), link->outbound_turn_movements.size()); ++j)
                {
                    const auto* turn = link->outbound_turn_movements[j];
                    EXPECT_NEAR(state.turn_costs[j], expected_turn_cost(*turn, with_controls), 1e-3)
                        << link->uuid << " turn " << j << " type " << turn->movement_type;
                }
                edges.push_back(state);
            }
        }
        if (check) check(network);
        // The toll of the first link is pushed to every copy.
        EXPECT_EQ(states.front().front().toll, 2.5f);
        EXPECT_EQ(network.links.front()->link_toll_hd_truck, 7.5f);
        // The network's zones live in the engine's blocks: it goes first.
        owner.reset();
        velmora::World::Instance()->Terminate_Simulation();
        return states;
    }

    std::filesystem::path path;
    velmora::io::db_handle db;
};

TEST_F(Network_Day, EveryWorkersRoutingCopyHoldsTheSameLinkTimesTollsAndTurnCosts)
{
    const auto one = run(1);
    const auto four = run(4);
    ASSERT_EQ(four.size(), 4u);
    for (const auto& copy : four) EXPECT_TRUE(copy == one.front());
}

// Intersections without a control keep the network's clock: their measures close each assignment interval, so
// every road link into an intersection has its last interval's travel time and every turn its travel time.
TEST_F(Network_Day, IntersectionsWithoutControlsCloseTheirAssignmentIntervals)
{
    run(2, false, [](const Network_Implementation& network) {
        for (const auto* intersection : network.intersections)
        {
            EXPECT_EQ(intersection->intersection_control, nullptr);
            for (const auto& group : intersection->inbound_movement_groups)
            {
                const Link* in = group->inbound_link;
                EXPECT_EQ(in->link_moe_data.link_travel_time, in->free_flow_travel_time) << in->uuid;
                for (const auto* turn : group->outbound_movements)
                    EXPECT_EQ(turn->turn_moe_data[2], in->free_flow_travel_time + turn->turn_moe_data[0]) << turn->uuid;
            }
        }
    });
}

// The engine may stop before the period's end (the program turns a day of iterations while the default period
// ends at 48:00). Resting intersections then keep their measures up to the engine's end, as they do up to a last
// interval of the period that the engine reaches: the network writes the same measures at every
// assignment-interval end, and the intersections take no step more.
TEST_F(Network_Day, APeriodEndingPastTheEnginesEndRestsAsOneEndingWithIt)
{
    struct Day
    {
        std::uint64_t handler_calls = 0;
        std::vector<Network_Components::Types::Network_MOE_Data> measures;
    };
    const auto day = [this](int intervals) {
        Day day;
        run(2, false,
            [&day](const Network_Implementation& network) {
                day.handler_calls = velmora::World::Instance()->handler_calls();
                day.measures = network.network_moe_history;
            },
            intervals, 3600);
        return day;
    };
    const Day ending = day(600);   // the period ends with the engine's last iteration
    const Day longer = day(1200);  // an hour after it
    ASSERT_EQ(ending.measures.size(), 60u);
    ASSERT_EQ(longer.measures.size(), 60u);
    for (std::size_t k = 0; k < 60; ++k)
        EXPECT_EQ(std::memcmp(&ending.measures[k], &longer.measures[k], sizeof(Network_Components::Types::Network_MOE_Data)), 0)
            << "assignment interval " << k;
    // Measuring every assignment interval, the 8 intersections with links would take 8 x 59 calls more.
    EXPECT_LE(longer.handler_calls, ending.handler_calls);
}
} // namespace
