#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "Plan_Test_Support.h"
#include "traffic_vocabulary/Traffic_Simulator_Types.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Implementation.h"

namespace plan_test
{
namespace
{
using namespace Link_Components::Types;
using testing::HasSubstr;
namespace causes = Scenario_Components::Types;

// One edge of a new search's answer, cumulative from the link the traveller is on; other series are 0.
struct Edge_Values
{
    std::uint64_t edge;
    float arrival, time, cost;
    std::int32_t seq;
    Trip* trip;
    std::int32_t wait_count;
    float transfer_penalty, bus_wait;
    std::int32_t status;
};

Series answer(const std::vector<Edge_Values>& edges)
{
    std::vector<Edge_Row> rows;
    for (const Edge_Values& e : edges)
        rows.push_back({e.edge, e.cost, e.time, e.arrival, e.seq, e.trip, e.wait_count, e.transfer_penalty, 0, 0,
                        e.bus_wait, 0, 0, e.status});
    return to_series(rows);
}

// A traveller rerouted on an eight-unit trip: every travelled unit is a 100 s walk on link 1, the first one
// from the departure at 1000 s. tp = 10, wait weights 2 (bus) and 3 (rail).
class Multimodal_Reroute : public Plan_Test
{
protected:
    void SetUp() override
    {
        Plan_Test::SetUp();
        add_link(1, 0, WALK, 100);
        add_link(2, 0, WALK, 150);
        add_link(3, 0, BUS, 1000);
        add_link(4, 0, BUS, 1200);
        add_link(5, 0, WALK, 80);
        add_link(6, 0, ARTERIAL, 400);
        add_link(7, 0, ARTERIAL, 600);
        add_link(8, 0, RAIL, 700);
        add_link(9, 0, COMMUTER_RAIL, 800);
        add_link(10, 0, TROLLEY_BUS, 500);
        add_link(11, 0, BUS, 900);
        plan->departure_time = 1000;
        plan->mode = Vehicle_Components::Types::BUS;
        trips[0].trip_id = 7001;
        trips[1].trip_id = 7002;
        saved_parameters = Plan::routing_parameters();
        auto& parameters = Plan::routing_parameters();
        parameters.transferPenalty = 10;
        parameters._waitWeight = 2;
        parameters._rail_waitWeight = 3;
        fresh_trajectory();
    }
    void TearDown() override
    {
        Plan::routing_parameters() = saved_parameters;
        Plan_Test::TearDown();
    }

    // From link 1, where the traveller stands until 1450 s (50 s after the last travelled unit ends): walk 2,
    // board trip A on bus 3, ride on to bus 4, walk 5.
    std::vector<Edge_Values> walk_bus_walk() const
    {
        //     edge  arr   time cost  seq trip  wc pen wait status
        return {{2, 1450, 50, 50, -1, nullptr, 0, 0, 0, 2},
                {4, 1600, 200, 200, -1, nullptr, 0, 0, 0, 2},
                {6, 1900, 500, 600, 3, trip_a, 1, 0, 120, 5},
                {8, 2100, 700, 800, 4, trip_a, 1, 0, 120, 5},
                {10, 2200, 800, 900, -1, nullptr, 1, 0, 120, 2}};
    }

    // Eight travelled units, the traveller at position 4.
    void fresh_trajectory()
    {
        plan->_clear_trajectory();
        for (int i = 0; i < 8; ++i)
        {
            auto* travelled = velmora::Allocate<Multimodal_Unit>();
            travelled->link = network.get_link_ptr({1, 0});
            travelled->experienced_components.start_time = 1000.0f + 100.0f * static_cast<float>(i);
            travelled->experienced_components.time = 100;
            plan->trajectory.push_back(travelled);
        }
        plan->current_position = 4;
        plan->number_of_switches = 0;
    }

    const Multimodal_Unit& unit(std::size_t i) const
    {
        return static_cast<const Multimodal_Unit&>(*plan->trajectory.at(i));
    }
    Multimodal_Unit& travelled(std::size_t i)
    {
        return static_cast<Multimodal_Unit&>(*plan->trajectory.at(i));
    }

    void update(const std::vector<Edge_Values>& edges, std::int32_t cause = causes::EXCESSIVE_WAIT)
    {
        plan->_update_multimodal_trajectory(network, answer(edges), cause);
    }

    Trip trips[2];
    Trip* trip_a = &trips[0];
    Trip* trip_b = &trips[1];
    velmora::Routing_Model_Parameters saved_parameters;
};

TEST_F(Multimodal_Reroute, ReroutingReplacesTheUnitsAhead)
{
    const std::vector<Unit*> kept(plan->trajectory.begin(), plan->trajectory.begin() + 4);
    plan->number_of_switches = 1;
    update(walk_bus_walk());

    ASSERT_EQ(plan->trajectory.size(), 8u);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), plan->trajectory.begin()));
    EXPECT_EQ(plan->current_position, 4);
    EXPECT_EQ(plan->number_of_switches, 2);
    plan->_validate_multimodal_trajectory();

    const std::vector<int> links{2, 3, 4, 5};
    const std::vector<std::int32_t> sequences{-1, 2, 3, -1};
    const std::vector<float> start{1400, 1600, 1900, 2100};
    const std::vector<float> time{200, 300, 200, 100}; // the first new unit holds the 50 s still on link 1
    const std::vector<float> bus_wait{0, 120, 0, 0};
    for (std::size_t i = 0; i < 4; ++i)
    {
        const auto& u = unit(4 + i);
        EXPECT_EQ(u.link->dbid, links[i]) << i;
        EXPECT_EQ(u.sequence, sequences[i]) << i;
        EXPECT_EQ(u.transit_trip, i == 1 || i == 2 ? trip_a : nullptr) << i;
        EXPECT_EQ(u.routed_status, i == 1 || i == 2 ? 5 : 2) << i;
        EXPECT_FLOAT_EQ(u.routed_components.start_time, start[i]) << i;
        EXPECT_FLOAT_EQ(u.routed_components.time, time[i]) << i;
        EXPECT_FLOAT_EQ(u.routed_components.bus_wait_time, bus_wait[i]) << i;
        EXPECT_EQ(u.switch_number, 2) << i;
        EXPECT_EQ(u.switch_cause, causes::EXCESSIVE_WAIT) << i;
    }
    EXPECT_FLOAT_EQ(plan->route_length, 4 * 100 + 150 + 1000 + 1200 + 80);
}

TEST_F(Multimodal_Reroute, UnparkingAppendsBehindTheKeptUnits)
{
    // The traveller stands on unit 3, not travelled yet, routed for 30 s.
    const std::vector<Unit*> kept = plan->trajectory;
    travelled(3).experienced_components.time = 0;
    travelled(3).routed_components.time = 30;
    plan->number_of_switches = 1;
    auto edges = walk_bus_walk();
    edges.resize(3);
    update(edges, causes::UNPARKING);

    ASSERT_EQ(plan->trajectory.size(), 11u);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), plan->trajectory.begin()));
    EXPECT_EQ(plan->current_position, 3);
    EXPECT_EQ(plan->number_of_switches, 1);
    // Every edge of the answer becomes a unit, the first one as it is; all start after the unit stood on.
    const std::vector<int> links{1, 2, 3};
    const std::vector<float> start{1330, 1480, 1630};
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(unit(8 + i).link->dbid, links[i]) << i;
        EXPECT_FLOAT_EQ(unit(8 + i).routed_components.start_time, start[i]) << i;
        EXPECT_EQ(unit(8 + i).switch_cause, causes::UNPARKING) << i;
        EXPECT_EQ(unit(8 + i).switch_number, 1) << i;
    }
    EXPECT_FLOAT_EQ(unit(8).routed_components.time, 50);
    EXPECT_FLOAT_EQ(unit(8).routed_components.cost, 50);
    EXPECT_EQ(unit(10).sequence, 2);
    EXPECT_EQ(unit(10).routed_components.wait_count, 1);
    EXPECT_FLOAT_EQ(plan->route_length, 9 * 100 + 150 + 1000);
}

TEST_F(Multimodal_Reroute, BoardingsCarryOverIntoWaitCountAndTransferPenalty)
{
    struct Case
    {
        const char* name;
        std::int32_t k;
        std::function<void(std::vector<Edge_Values>&)> change;
        std::size_t boarding; // the edge that boards
        std::int32_t wait_count;
        float transfer_penalty;
        float cost; // the edge's own cost share is 400
    };
    const auto no_change = [](std::vector<Edge_Values>&) {};
    const std::vector<Case> cases{
        {"first boarding", 0, no_change, 2, 1, 0, 400},
        {"second boarding", 1, no_change, 2, 2, 10, 410},
        // The search charged 4 for its boarding; the third boarding costs 20.
        {"third boarding", 2,
         [](auto& e) { e[2].transfer_penalty = e[3].transfer_penalty = e[4].transfer_penalty = 4; }, 2, 3, 30,
         416},
        // Two boardings on the new path after two made: the second new one is the fourth, costing 40.
        {"fourth boarding", 2,
         [this](auto& e)
         {
             e[3] = {22, 2100, 700, 800, 7, trip_b, 2, 10, 120, 5};
             e[4].wait_count = 2;
             e[4].transfer_penalty = 10;
         },
         3, 4, 70, 200 + 40 - 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fresh_trajectory();
        travelled(2).experienced_components.wait_count = c.k;
        travelled(3).experienced_components.wait_count = c.k;
        auto edges = walk_bus_walk();
        c.change(edges);
        update(edges);
        const auto& boarding = unit(3 + c.boarding).routed_components;
        EXPECT_EQ(boarding.wait_count, c.wait_count);
        EXPECT_FLOAT_EQ(boarding.transfer_penalty, c.transfer_penalty);
        EXPECT_FLOAT_EQ(boarding.cost, c.cost);
        // Walking on after the boarding keeps the count and costs only its share.
        const auto& after = unit(7).routed_components;
        EXPECT_EQ(after.wait_count, c.wait_count);
        EXPECT_FLOAT_EQ(after.transfer_penalty, c.transfer_penalty);
        EXPECT_FLOAT_EQ(after.cost, 100);
        EXPECT_FLOAT_EQ(travelled(3).experienced_components.cost, 0); // no boarding on the travelled leg
    }
}

// The leg the traveller has just left began with a boarding: its wait by the link's kind, weighted, and the
// boarding's transfer penalty are charged to it. The first new unit's 50 s on the current link weigh the
// same.
TEST_F(Multimodal_Reroute, LastLegBegunWithABoardingIsChargedItsWait)
{
    struct Case
    {
        const char* name;
        std::uint32_t link; // of the leg left
        std::int64_t position;
        std::int32_t before, k; // boardings before the leg and after it
        float charged, weight;
    };
    const std::vector<Case> cases{
        {"bus", 3, 4, 1, 2, 120 * 2 + 10, 2},
        {"trolley bus", 10, 4, 1, 2, 120 * 2 + 10, 2},
        {"rail", 8, 4, 1, 2, 60 * 3 + 10, 3},
        {"commuter rail", 9, 4, 0, 1, 30 * 3, 3},
        {"fourth boarding onto a walk", 1, 4, 2, 3, 20, 2},
        {"no boarding on the leg", 3, 4, 2, 2, 0, 2},
        {"first leg", 3, 1, 0, 2, 0, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fresh_trajectory();
        plan->current_position = c.position;
        auto& left = travelled(static_cast<std::size_t>(c.position - 1));
        left.link = network.get_link_ptr({c.link, 0});
        left.experienced_components = {};
        left.experienced_components.cost = 1000;
        left.experienced_components.start_time = 1000.0f + 100.0f * static_cast<float>(c.position - 1);
        left.experienced_components.time = 100;
        left.experienced_components.bus_wait_time = 120;
        left.experienced_components.rail_wait_time = 60;
        left.experienced_components.comm_rail_wait_time = 30;
        left.experienced_components.wait_count = c.k;
        if (c.position > 1)
            travelled(static_cast<std::size_t>(c.position - 2)).experienced_components.wait_count = c.before;

        auto edges = walk_bus_walk();
        edges[0].arrival = left.experienced_components.start_time + 150; // 50 s not yet travelled
        update(edges);
        EXPECT_FLOAT_EQ(left.experienced_components.cost, 1000 + c.charged);
        const auto& first = unit(static_cast<std::size_t>(c.position)).routed_components;
        EXPECT_FLOAT_EQ(first.cost, 150 + 50 * c.weight);
        EXPECT_EQ(first.wait_count, c.k);
    }
}

TEST_F(Multimodal_Reroute, FirstNewUnitContinuesWhereTheTravelledTimeEnds)
{
    // The traveller left its last unit at 1400 s and stands on link 1 until 1450 s; the new path boards at
    // once.
    auto edges = walk_bus_walk();
    edges.erase(edges.begin() + 1);
    auto series = answer(edges);
    series.out_comm_rail_wait_time = {0, 40, 40, 40};
    plan->_update_multimodal_trajectory(network, series, causes::EXCESSIVE_WAIT);
    const auto& first = unit(4);
    EXPECT_FLOAT_EQ(first.routed_components.start_time, 1400);
    EXPECT_FLOAT_EQ(first.experienced_components.start_time, 1400);
    EXPECT_FLOAT_EQ(unit(5).routed_components.start_time, 1900);
    // The 50 s join every wait the leg has, and its time and cost.
    EXPECT_FLOAT_EQ(first.routed_components.bus_wait_time, 170);
    EXPECT_FLOAT_EQ(first.routed_components.comm_rail_wait_time, 90);
    EXPECT_FLOAT_EQ(first.routed_components.rail_wait_time, 0);
    EXPECT_FLOAT_EQ(first.routed_components.time, 500);
    EXPECT_FLOAT_EQ(first.routed_components.cost, 550 + 50 * 2);
    EXPECT_FLOAT_EQ(first.estimated_link_accepting_time, 0); // no road link

    // Road links expect to be entered where the travelled time ends, later ones at the answer's arrivals.
    fresh_trajectory();
    update({{2, 1450, 50, 50, -1, nullptr, 0, 0, 0, 2},
            {12, 1500, 100, 100, -1, nullptr, 0, 0, 0, 3},
            {14, 1580, 180, 180, -1, nullptr, 0, 0, 0, 3}});
    EXPECT_FLOAT_EQ(unit(4).estimated_link_accepting_time, 400);
    EXPECT_FLOAT_EQ(unit(5).estimated_link_accepting_time, 500);
}

TEST_F(Multimodal_Reroute, TravellerOnItsFirstUnitCannotBeRerouted)
{
    for (const std::int64_t position : {0, 9})
    {
        SCOPED_TRACE(position);
        plan->current_position = position;
        EXPECT_THROW(update(walk_bus_walk()), std::out_of_range);
        EXPECT_EQ(plan->trajectory.size(), 8u);
        EXPECT_EQ(plan->number_of_switches, 0);
    }
    // Standing past the last unit still reroutes from it.
    plan->current_position = 8;
    update(walk_bus_walk());
    EXPECT_EQ(plan->trajectory.size(), 12u);
}

TEST_F(Multimodal_Reroute, InconsistentSequencesAreFatal)
{
    struct Case
    {
        const char* name;
        std::function<void(std::vector<Edge_Values>&)> change;
        std::string message;
    };
    const std::vector<Case> cases{
        {"stop skipped on one trip", [](auto& e) { e[3].seq = 5; },
         "Sequencing is not consistent for transit trip: 7001 Sequences are: 2 and: 4"},
        {"transit sequence 0", [](auto& e) { e[2].seq = 0; },
         "Sequence cannot be less than 0 for a transit trip!: 7001"},
        {"sequence -4 off transit", [](auto& e) { e[4].seq = -4; },
         "Sequence must be -1, -2, or -3 for active modes!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fresh_trajectory();
        auto edges = walk_bus_walk();
        c.change(edges);
        traffic_test::Log_Capture log;
        expect_error([&] { update(edges); }, c.message);
        EXPECT_THAT(log.text(), HasSubstr("RUNTIME_ERROR at libs/traveler_simulator/Movement_Plan_Methods:"));
    }

    // Boarding the same trip again after skipping stops is no inconsistency.
    fresh_trajectory();
    auto edges = walk_bus_walk();
    edges[3].seq = 5;
    edges[3].wait_count = edges[4].wait_count = 2;
    edges[3].transfer_penalty = edges[4].transfer_penalty = 10;
    update(edges);
    EXPECT_EQ(unit(6).sequence, 4);
    EXPECT_EQ(unit(6).routed_components.wait_count, 2);
}
} // namespace
} // namespace plan_test
