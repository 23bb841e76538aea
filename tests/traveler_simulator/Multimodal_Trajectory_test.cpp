/*
 * Turns a search answer, a set of per-edge series cumulative from the origin and built from
 * Edge_Row values by to_series, into a plan's multimodal trajectory with
 * _set_multimodal_trajectory, and checks the units, the plan's summary and the fatal consistency
 * errors. The fixture puts links 1 to 9 in the network, departs at 1000 s, names two trips and
 * saves the routing parameters, which tests change and TearDown restores. The expectations pair
 * edge 2 with link 1, 4 with 2, and so on, so in these rows an edge id is twice its link's dbid.
 */
#include <cmath>
#include <functional>
#include <vector>

#include "Plan_Test_Support.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Implementation.h"

namespace plan_test
{
namespace
{
using namespace Link_Components::Types;

//   walk 1 -> walk 2 -> bus 3 -> bus 4 -> walk 5, departing at 1000 s; both bus links ride trip A.
class Multimodal_Plan : public Plan_Test
{
protected:
    // Link 6 is a bikeway and link 9 a second bus link; only some tests route over them, as edges
    // 12 and 18.
    void SetUp() override
    {
        Plan_Test::SetUp();
        add_link(1, 0, WALK, 100);
        add_link(2, 0, WALK, 150);
        add_link(3, 0, BUS, 1000);
        add_link(4, 0, BUS, 1200);
        add_link(5, 0, WALK, 80);
        add_link(6, 0, BIKEWAY, 500);
        add_link(7, 0, ARTERIAL, 400);
        add_link(8, 0, ARTERIAL, 600);
        add_link(9, 0, BUS, 900);
        plan->departure_time = 1000;
        plan->mode = Vehicle_Components::Types::BUS;
        trips[0].trip_id = 7001;
        trips[1].trip_id = 7002;
        // Taken after Plan_Test::SetUp so that a transferPenalty set inside a test does not leak
        // into the next one.
        saved_parameters = Plan::routing_parameters();
    }
    void TearDown() override
    {
        Plan::routing_parameters() = saved_parameters;
        Plan_Test::TearDown();
    }

    // The bus edges 6 and 8 both ride trip_a, so the wait count and the 120 s wait appear once, on
    // the boarding edge, and stay flat along the ride.
    std::vector<Edge_Row> walk_bus_walk() const
    {
        //       edge cost time  arr   seq trip wc pen walk  bike wait ivt  money  status
        return {{2, 10, 100, 1100, -1, nullptr, 0, 0, 100, 0, 0, 0, 0, 2},
                {4, 20, 200, 1200, -1, nullptr, 0, 0, 200, 0, 0, 0, 0, 2},
                {6, 50, 500, 1500, 3, trip_a, 1, 0, 200, 0, 120, 180, 1.125f, 5},
                {8, 70, 700, 1700, 4, trip_a, 1, 0, 200, 0, 120, 380, 1.125f, 5},
                {10, 80, 800, 1800, -1, nullptr, 1, 0, 300, 0, 120, 380, 1.125f, 2}};
    }

    // at() throws std::out_of_range past the end; the cast holds because this plan's trajectory is
    // filled with Multimodal_Unit objects.
    const Multimodal_Unit& unit(std::size_t i) const
    {
        return static_cast<const Multimodal_Unit&>(*plan->trajectory.at(i));
    }

    // The fixture owns the trips, so their addresses stay valid for the whole test; trip_id is the
    // number the error messages print.
    Trip trips[2];
    Trip* trip_a = &trips[0];
    Trip* trip_b = &trips[1];
    velmora::Routing_Model_Parameters saved_parameters;
};

TEST_F(Multimodal_Plan, WalkBusWalkBecomesLegsWithWaitsFaresAndSummary)
{
    // A new trajectory resets the switch count, so a stale 3 must come back as 0.
    plan->number_of_switches = 3;
    plan->_set_multimodal_trajectory(network, to_series(walk_bus_walk()));
    ASSERT_EQ(plan->trajectory.size(), 5u);
    plan->_validate_multimodal_trajectory();

    const std::vector<std::int32_t> sequences{-1, -1, 2, 3, -1};
    // Each unit gets its edge's increment of the cumulative series: costs 10, 20, 50, 70, 80
    // become 10, 10, 30, 20, 10.
    const std::vector<float> cost{10, 10, 30, 20, 10};
    // A unit starts at the previous edge's arrival, and the first one starts at the departure
    // time.
    const std::vector<float> start{1000, 1100, 1200, 1500, 1700};
    const std::vector<float> bus_ivt{0, 0, 180, 200, 0};
    // The cumulative money 1.125 shows up on the boarding unit as 1.13, rounded to cents, and the
    // later units add nothing.
    const std::vector<float> money{0, 0, 1.13f, 0, 0};
    const std::vector<std::int32_t> wait_count{0, 0, 1, 1, 1};
    for (std::size_t i = 0; i < 5; ++i)
    {
        const auto& u = unit(i);
        EXPECT_EQ(u.link->dbid, static_cast<int>(i) + 1);
        EXPECT_EQ(u.sequence, sequences[i]) << i;
        EXPECT_FLOAT_EQ(u.routed_components.cost, cost[i]) << i;
        EXPECT_FLOAT_EQ(u.routed_components.start_time, start[i]) << i;
        EXPECT_FLOAT_EQ(u.routed_components.bus_ivt_time, bus_ivt[i]) << i;
        EXPECT_FLOAT_EQ(u.routed_components.monetary_cost, money[i]) << i;
        EXPECT_EQ(u.routed_components.wait_count, wait_count[i]) << i;
        EXPECT_EQ(u.transit_trip, i == 2 || i == 3 ? trip_a : nullptr);
        EXPECT_FLOAT_EQ(u.estimated_link_accepting_time, 0);
        EXPECT_FLOAT_EQ(u.experienced_components.time, 0);
    }
    EXPECT_FLOAT_EQ(unit(2).routed_components.bus_wait_time, 120);
    EXPECT_FLOAT_EQ(unit(3).routed_components.bus_wait_time, 0);
    EXPECT_EQ(unit(2).routed_status, 5);

    // The summary is the path up to the edge that enters the destination.
    EXPECT_FLOAT_EQ(plan->gen_cost, 70);
    // The summary stops at edge 8, the last bus edge, so it gives 700 s, arrival 1700 s and 380 s
    // in the vehicle rather than the totals of edge 10.
    EXPECT_FLOAT_EQ(plan->estimated_travel_time, 700);
    EXPECT_FLOAT_EQ(plan->mm_arrival_time, 1700);
    EXPECT_FLOAT_EQ(plan->bus_wait_time, 120);
    EXPECT_FLOAT_EQ(plan->bus_ivt_time, 380);
    EXPECT_FLOAT_EQ(plan->walk_time, 200);
    EXPECT_EQ(plan->wait_count, 1);
    EXPECT_FLOAT_EQ(plan->monetary_cost, 1.125f);
    EXPECT_FLOAT_EQ(plan->los_monetary_cost, 1.13f);
    EXPECT_FLOAT_EQ(plan->los_travel_time, 700);
    EXPECT_EQ(plan->los_wait_count, 1);
    EXPECT_EQ(plan->number_of_switches, 0);
    // 100 + 150 + 1000 + 1200 + 80, the lengths of every unit's link, including the last one.
    EXPECT_FLOAT_EQ(plan->route_length, 2530);
}

TEST_F(Multimodal_Plan, SingleEdgeLeavesTheSummaryAlone)
{
    // With only one edge there is no edge before the destination, so the preset gen_cost must
    // survive.
    plan->gen_cost = 42;
    plan->_set_multimodal_trajectory(network, to_series({{2, 10, 100, 1100, -1, nullptr, 0, 0, 100, 0, 0, 0, 0.124f, 2}}));
    ASSERT_EQ(plan->trajectory.size(), 1u);
    EXPECT_EQ(unit(0).sequence, -1);
    EXPECT_FLOAT_EQ(unit(0).routed_components.start_time, 1000);
    EXPECT_FLOAT_EQ(unit(0).routed_components.time, 100);
    EXPECT_FLOAT_EQ(unit(0).routed_components.walk_time, 100);
    // 0.124 rounds to 0.12 at cent precision.
    EXPECT_FLOAT_EQ(unit(0).routed_components.monetary_cost, 0.12f);
    EXPECT_FLOAT_EQ(plan->gen_cost, 42);
    EXPECT_FLOAT_EQ(plan->route_length, 100);
}

TEST_F(Multimodal_Plan, DriveLegsExpectEntryAtThePreviousCumulativeTime)
{
    // Edges 14 and 16 are the arterial links 7 and 8 with status 3; edge 2 is a walk.
    plan->_set_multimodal_trajectory(network, to_series({{14, 5, 40, 1040, -1, nullptr, 0, 0, 0, 0, 0, 0, 0, 3},
                                                         {16, 9, 90, 1090, -1, nullptr, 0, 0, 0, 0, 0, 0, 0, 3},
                                                         {2, 12, 120, 1120, -1, nullptr, 0, 0, 30, 0, 0, 0, 0, 2}}));
    EXPECT_FLOAT_EQ(unit(0).estimated_link_accepting_time, 0);
    // The second road unit expects entry at 40 s, the first edge's cumulative time; the first road
    // unit has no earlier time and gets 0.
    EXPECT_FLOAT_EQ(unit(1).estimated_link_accepting_time, 40);
    EXPECT_FLOAT_EQ(unit(2).estimated_link_accepting_time, 0); // walk link
}

TEST_F(Multimodal_Plan, InconsistentAnswersAreFatal)
{
    struct Case
    {
        const char* name;
        std::function<void(std::vector<Edge_Row>&)> change;
        std::string message;
    };
    const std::vector<Case> cases{
        // The transit messages name the trip of the edge by its database id.
        {"stop skipped on one trip", [](auto& r) { r[3].seq = 5; },
         "Sequence cannot be less than 0 for a transit trip!: 7001"},
        {"transit sequence 0", [this](auto& r) { r[2].seq = 0; r[2].trip = trip_b; },
         "Sequence cannot be less than 0 for a transit trip!: 7002"},
        {"transit sequence 0 without a trip", [](auto& r) { r[2].seq = 0; r[2].trip = nullptr; },
         "Sequence cannot be less than 0 for a transit trip!: -1"},
        {"boarding not counted", [](auto& r) { r[2].wait_count = r[3].wait_count = r[4].wait_count = 0; },
         "Boarding did not increase properly"},
        {"bus time stands still", [](auto& r) { r[3].bus_ivt = 180; }, "Bus travel time did not increase properly"},
        {"walk time stands still", [](auto& r) { r[1].walk = 100; }, "Walk travel time did not increase properly"},
        {"cost drops", [](auto& r) { r[4].cost = 60; }, "out_cost error"},
        {"arrival drops", [](auto& r) { r[4].arrival = 1600; }, "out_arr_time error"},
        {"boardings drop", [](auto& r) { r[4].wait_count = 0; }, "out_wait_count error"},
        {"money drops by 3 cents", [](auto& r) { r[4].money = 1.095f; }, "out_monetary_cost error"},
        {"sequence -4 off transit", [](auto& r) { r[4].seq = -4; }, "Sequence must be -1, -2, or -3 for active modes!"},
    };
    for (const Case& c : cases)
    {
        // Each case starts from fresh rows, so every change is judged alone.
        auto rows = walk_bus_walk();
        c.change(rows);
        SCOPED_TRACE(c.name);
        // expect_error checks that the failure carries c.message.
        expect_error([&] { plan->_set_multimodal_trajectory(network, to_series(rows)); }, c.message);
    }
}

TEST_F(Multimodal_Plan, ToleratedDeviations)
{
    auto rows = walk_bus_walk();
    // The cumulative money drops from 1.125 to 1.11, by 0.015, which the tolerance allows, while
    // the 3-cent case fails.
    rows[4].money = 1.11f; // within the 2 cents of rounding
    rows[4].seq = -3;      // docked micromobility
    plan->_set_multimodal_trajectory(network, to_series(rows));
    EXPECT_EQ(unit(4).sequence, -3);

    // A bike edge, not-a-number times never fail a comparison.
    rows[4].edge = 12;
    rows[4].walk = 200;
    rows[4].bike = 50;
    // Every comparison with NaN is false, so a check written as "fails when less" lets this row
    // through.
    rows[3].cost = std::nanf("");
    plan->_set_multimodal_trajectory(network, to_series(rows));
    EXPECT_EQ(plan->trajectory.size(), 5u);
}

TEST_F(Multimodal_Plan, SecondBoardingNeedsTheBaseTransferPenalty)
{
    //   walk 1 -> bus 3 (trip A) -> bus 9 (trip B)
    const std::vector<Edge_Row> rows{{2, 10, 100, 1100, -1, nullptr, 0, 0, 100, 0, 0, 0, 0, 2},
                                     {6, 50, 500, 1500, 3, trip_a, 1, 0, 100, 0, 120, 180, 2, 5},
                                     {18, 90, 900, 1900, 7, trip_b, 2, 100, 100, 0, 240, 400, 4, 5}};
    // The second boarding's row penalty is 100, below a base of 900.
    Plan::routing_parameters().transferPenalty = 900;
    expect_error([&] { plan->_set_multimodal_trajectory(network, to_series(rows)); },
                 "Transfer penalty cannot be less than base_transfer_penalty");
    // With the base at 0 the same rows are accepted.
    Plan::routing_parameters().transferPenalty = 0;
    plan->_set_multimodal_trajectory(network, to_series(rows));
    // The unit's sequence is the answer's seq minus one: 7 becomes 6, just as 3 became 2 in the
    // walk-bus-walk rows.
    EXPECT_EQ(unit(2).sequence, 6);
    EXPECT_EQ(unit(2).routed_components.wait_count, 2);

    auto same_boardings = rows;
    // Moving from trip A to trip B without raising the wait count is treated as an uncounted
    // boarding.
    same_boardings[2].wait_count = 1;
    same_boardings[2].transfer_penalty = 0;
    expect_error([&] { plan->_set_multimodal_trajectory(network, to_series(same_boardings)); },
                 "Boarding did not increase properly across two transit links and different trips");

    Plan::routing_parameters().transferPenalty = 50;
    auto no_penalty_growth = rows;
    // The first boarding now already holds 100, so the second boarding's 100 is no increase, and
    // with a base of 50 that is an error.
    no_penalty_growth[1].transfer_penalty = 100;
    expect_error([&] { plan->_set_multimodal_trajectory(network, to_series(no_penalty_growth)); },
                 "Transfer penalty did not increase properly");
}
} // namespace
} // namespace plan_test
