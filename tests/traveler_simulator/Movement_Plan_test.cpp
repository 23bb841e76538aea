/*
 * Checks how the movement plan keeps its trajectory on a small test network. A route of edges and
 * times becomes trajectory units with accepting times and a route length, and later calls query,
 * clear, copy, replace, switch and upgrade those units in place. The Road_Plan fixture builds
 * straight routes over links 1..n and reads their ids back; each test works on the shared plan and
 * network, and expect_error checks the messages the plan raises. Further tests cover the arrival
 * gap, the delay on the current link, mode history with value of time, and plan numbers across
 * threads.
 */
#include <algorithm>
#include <deque>
#include <thread>
#include <vector>

#include "Plan_Test_Support.h"

namespace plan_test
{
namespace
{
using namespace Link_Components::Types;
using Movement_Plan_Components::Types::NO_SWITCHING;
using Vehicle_Components::Types::Vehicle_Type_Keys;
// En-route switching causes of the scenario.
constexpr std::int32_t excessive_delay = 0;
// Both are passed to _update_trajectory as the switch cause, which each appended unit records in
// switch_cause.
constexpr std::int32_t gridlock = 11;

// Links 1..n (direction 0, edge 2 x id), each 100 m with a free-flow time of 10 s.
class Road_Plan : public Plan_Test
{
protected:
    // Gives the plan links 1..links in order, with time 10 x i for link i, so a test starts from a
    // known trajectory of that many units.
    void set_straight_route(int links)
    {
        std::vector<velmora::global_edge_id> edges;
        std::vector<float> times;
        for (int i = 1; i <= links; ++i)
        {
            // Links a test already added under these ids keep their own type, length and free-flow
            // time; only missing ones are created.
            if (network.get_link_ptr({static_cast<std::uint32_t>(i), 0}, true) == nullptr) add_link(i, 0);
            edges.push_back(edge(2 * static_cast<std::uint64_t>(i)));
            times.push_back(10.0f * static_cast<float>(i));
        }
        plan->_set_trajectory(network, edges, times);
    }

    // The dbids of the trajectory's links in order, so a test can compare a whole route at once.
    std::vector<std::int32_t> link_ids() const
    {
        std::vector<std::int32_t> ids;
        for (const Unit* unit : plan->trajectory)
            ids.push_back(unit->link->dbid);
        return ids;
    }
};

TEST_F(Road_Plan, RouteSeriesBecomesUnitsWithAcceptingTimesAndLength)
{
    // Edges 10, 7, 4: link 5 forward, link 3 backward, link 2 forward.
    Link* a = add_link(5, 0, ARTERIAL, 120, 30);
    Link* b = add_link(3, 1, LOCAL, 80.5f, 12);
    Link* c = add_link(2, 0, FREEWAY, 300, 20);
    // Set above zero so the test shows that setting a trajectory resets the switch count.
    plan->number_of_switches = 4;
    const std::deque<velmora::global_edge_id> edges{edge(10), edge(7), edge(4)};
    const std::deque<float> times{30, 45, 80};
    plan->_set_trajectory(network, edges, times);

    ASSERT_EQ(plan->trajectory.size(), 3u);
    const std::vector<Link*> links{a, b, c};
    // Each accepting time is the given time less that link's free-flow time, except the first
    // unit, accepted at 0: 45 - 12 = 33 and 80 - 20 = 60. The length is 120 + 80.5 + 300 = 500.5
    // m.
    const std::vector<float> accepting{0, 33, 60};
    for (std::size_t i = 0; i < 3; ++i)
    {
        const Unit* unit = plan->trajectory[i];
        EXPECT_EQ(unit->link, links[i]);
        EXPECT_EQ(unit->unit_kind, 0);
        EXPECT_FLOAT_EQ(unit->estimated_link_accepting_time, accepting[i]);
        EXPECT_EQ(unit->switch_number, 0);
        EXPECT_EQ(unit->switch_cause, NO_SWITCHING);
    }
    EXPECT_FLOAT_EQ(plan->route_length, 500.5f);
    EXPECT_EQ(plan->number_of_switches, 0);
    EXPECT_EQ(plan->current_position, -1);

    // A new route replaces the old one; one edge is entered at the departure.
    plan->_set_trajectory(network, std::vector<velmora::global_edge_id>{edge(7)}, std::vector<float>{99});
    ASSERT_EQ(plan->trajectory.size(), 1u);
    EXPECT_EQ(plan->trajectory[0]->link, b);
    EXPECT_FLOAT_EQ(plan->trajectory[0]->estimated_link_accepting_time, 0);
    EXPECT_FLOAT_EQ(plan->route_length, 80.5f);
}

TEST_F(Road_Plan, EdgeOfUnknownLinkIsFatal)
{
    add_link(5, 0);
    // Edge 11 is link 5 in direction 1; only direction 0 of link 5 was added.
    expect_error([&] { plan->_set_trajectory(network, std::vector{edge(10), edge(11)}, std::vector{1.0f, 2.0f}); },
                 "Link and direction does not exist!: 5,1");
}

TEST_F(Road_Plan, PositionQueries)
{
    // An empty plan has no current or next link, yet it counts as on its last road link.
    EXPECT_EQ(plan->current_link(), nullptr);
    EXPECT_EQ(plan->get_nth_unit(0), nullptr);
    EXPECT_EQ(plan->_next_link(), nullptr);
    EXPECT_TRUE(plan->is_on_last_road_link());

    set_straight_route(3);
    EXPECT_EQ(plan->current_link(), nullptr);
    EXPECT_EQ(plan->get_nth_unit(0), nullptr);
    // Position -1 counts from before the first unit: n = 3 reaches index 2, and n = 4 reaches
    // index 3, past the end, so null.
    EXPECT_EQ(plan->get_nth_unit(3), plan->trajectory[2]);
    EXPECT_EQ(plan->get_nth_unit(4), nullptr);
    EXPECT_EQ(plan->_next_link(), plan->trajectory[0]->link);

    plan->current_position = 2;
    EXPECT_EQ(plan->current_link(), plan->trajectory[2]->link);
    // From position 2, n = -2 reaches index 0 and n = -3 index -1, which is null; the last unit
    // has no next link.
    EXPECT_EQ(plan->get_nth_unit(-2), plan->trajectory[0]);
    EXPECT_EQ(plan->get_nth_unit(-3), nullptr);
    EXPECT_EQ(plan->_next_link(), nullptr);
}

TEST_F(Road_Plan, LastRoadLinkIsTheLastUnitOrBeforeANonRoadLink)
{
    // Edges 8, 2, 4, 6 order the links 4, 1, 2, 3: two road links, then walk and bus. A position
    // is on its last road link when the next unit is not a road link or there is none; -1 and 0
    // still have a road link ahead.
    add_link(1, 0, ARTERIAL);
    add_link(2, 0, WALK);
    add_link(3, 0, BUS);
    add_link(4, 0, ARTERIAL);
    plan->_set_trajectory(network, std::vector{edge(8), edge(2), edge(4), edge(6)}, std::vector<float>(4, 0));
    struct Case
    {
        std::int64_t position;
        bool expected;
    };
    for (const Case& c : {Case{-1, false}, Case{0, false}, Case{1, true}, Case{2, true}, Case{3, true}})
    {
        plan->current_position = c.position;
        EXPECT_EQ(plan->is_on_last_road_link(), c.expected) << c.position;
    }
    // Outside the trajectory is an error, not a read past its end.
    for (std::int64_t position : {-2, 4, 100})
    {
        plan->current_position = position;
        expect_error([&] { plan->is_on_last_road_link(); }, "Current position " + std::to_string(position) +
                                                                " is outside the trajectory of 4 units");
    }
}

TEST_F(Road_Plan, ClearingARangeKeepsTheOthersInOrder)
{
    plan->_clear_trajectory(0, 0);
    EXPECT_TRUE(plan->trajectory.empty());
    set_straight_route(5);
    // The range is half-open: (1, 3) removes indices 1 and 2, links 2 and 3.
    plan->_clear_trajectory(1, 3);
    EXPECT_EQ(link_ids(), (std::vector<std::int32_t>{1, 4, 5}));
    const std::string message = "Error, invalid begining or ending offset for clearing the trajectory";
    // Begin after end, a negative begin and an end past the three units are each refused, and the
    // trajectory stays as it was.
    for (auto [begin, end] : {std::pair{2, 1}, std::pair{-1, 0}, std::pair{0, 4}})
        expect_error([&, b = begin, e = end] { plan->_clear_trajectory(b, e); }, message);
    EXPECT_EQ(plan->trajectory.size(), 3u);
}

TEST_F(Road_Plan, MixedTrajectoryIsFreedByKindAndValidated)
{
    set_straight_route(2);
    plan->mode = Vehicle_Components::Types::BUS;
    // With the mode a bus, the copied unit is made multimodal, so the trajectory mixes kinds and
    // validation fails.
    plan->_copy_trajectory(1, 1, plan->trajectory);
    EXPECT_EQ(plan->trajectory[1]->unit_kind, 1);
    expect_error([&] { plan->_validate_multimodal_trajectory(); }, "Trajectory_unit is not multimodal...");
    // Once both road units are cleared only the multimodal copy is left and validation passes; an
    // empty trajectory passes too.
    plan->_clear_trajectory(0, 1);
    plan->_clear_trajectory(1, 2);
    plan->_validate_multimodal_trajectory();
    plan->_clear_trajectory();
    plan->_validate_multimodal_trajectory();
}

TEST_F(Road_Plan, PlanNumbersCountEveryPlanAcrossThreads)
{
    Plan* next = velmora::Allocate<Plan>();
    // A new plan's number is one past the fixture's plan, and it starts with these defaults.
    EXPECT_EQ(next->plan_number, plan->plan_number + 1);
    EXPECT_EQ(next->current_position, -1);
    EXPECT_EQ(next->trip_type, Demand_Components::Types::NULL_TRIP);
    EXPECT_FLOAT_EQ(next->routing_gap, 1.0f);
    EXPECT_EQ(next->passengers, 1);
    velmora::Free(next);

    // Four threads allocate 500 plans each; the 2000 sorted numbers hold no duplicate and span
    // 1999, so none is skipped or given twice.
    constexpr int per_thread = 500;
    std::vector<std::vector<std::int32_t>> numbers(4);
    std::vector<std::thread> threads;
    for (auto& mine : numbers)
        threads.emplace_back([&mine] {
            for (int i = 0; i < per_thread; ++i)
            {
                Plan* p = velmora::Allocate<Plan>();
                mine.push_back(p->plan_number);
                velmora::Free(p);
            }
        });
    for (auto& t : threads)
        t.join();
    std::vector<std::int32_t> all;
    for (const auto& mine : numbers)
        all.insert(all.end(), mine.begin(), mine.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.back() - all.front(), 4 * per_thread - 1);
}

TEST_F(Road_Plan, EnRouteSwitchKeepsTravelledUnitsAndAppendsTheNewRoute)
{
    set_straight_route(5);
    for (int id = 6; id <= 9; ++id)
        add_link(id, 0, ARTERIAL, 50, 5);
    // Departure at 100 and entry at 130 give the 30 s since departure that the new units'
    // accepting times start from.
    plan->departure_time = 100;
    plan->current_position = 1;
    plan->trajectory[1]->enter_time = 130;
    plan->trajectory[1]->experienced_delay = 7;
    // The first edge is the link the traveller is on.
    plan->_update_trajectory(network, std::vector{edge(2), edge(12), edge(14), edge(16)},
                             std::vector<float>{0, 20, 30, 40}, gridlock);
    // Units up to the current position are kept; the first edge stands for the current unit, so
    // edges 12, 14, 16 append links 6, 7, 8, for 100 + 100 + 3 x 50 = 350 m.
    EXPECT_EQ(link_ids(), (std::vector<std::int32_t>{1, 2, 6, 7, 8}));
    EXPECT_EQ(plan->number_of_switches, 1);
    EXPECT_FLOAT_EQ(plan->trajectory[1]->experienced_delay, 7);
    EXPECT_EQ(plan->trajectory[1]->switch_number, 0);
    const std::vector<float> accepting{45, 55, 65}; // 30 s since departure + time - 5 s free flow
    for (std::size_t i = 2; i < 5; ++i)
    {
        EXPECT_EQ(plan->trajectory[i]->switch_number, 1);
        EXPECT_EQ(plan->trajectory[i]->switch_cause, gridlock);
        EXPECT_FLOAT_EQ(plan->trajectory[i]->estimated_link_accepting_time, accepting[i - 2]);
    }
    EXPECT_FLOAT_EQ(plan->route_length, 350);

    // On the last unit nothing is cleared.
    plan->current_position = 4;
    plan->_update_trajectory(network, std::vector{edge(16), edge(18)}, std::vector<float>{0, 9},
                             excessive_delay);
    EXPECT_EQ(link_ids(), (std::vector<std::int32_t>{1, 2, 6, 7, 8, 9}));
    // The second switch numbers its appended unit 2.
    EXPECT_EQ(plan->trajectory[5]->switch_number, 2);

    // Position 6 is past the six units, and the update throws std::out_of_range instead of reading
    // beyond them.
    plan->current_position = 6;
    EXPECT_THROW(plan->_update_trajectory(network, std::vector{edge(16)}, std::vector<float>{0},
                                          excessive_delay),
                 std::out_of_range);
}

TEST_F(Road_Plan, ParallelLinkMustEndAtTheSameIntersection)
{
    set_straight_route(2); // both end at node 0
    // The last argument is the downstream node: the parallel link ends at node 0 like link 2, the
    // other at node 1.
    Link* parallel = add_link(20, 0, ARTERIAL, 100, 10, 0);
    Link* elsewhere = add_link(21, 0, ARTERIAL, 100, 10, 1);
    // n counts from the current position -1: n = 5 reaches past the end and changes nothing, while
    // n = 2 replaces unit 1.
    plan->_set_nth_link(5, elsewhere);
    plan->_set_nth_link(2, parallel);
    EXPECT_EQ(link_ids(), (std::vector<std::int32_t>{1, 20}));
    // From position 0, n = 0 is link 1, which ends at node 0, so a link ending at node 1 is
    // refused.
    plan->current_position = 0;
    expect_error([&] { plan->_set_nth_link(0, elsewhere); },
                 "Error, can not set link to a new link with different downstream intersection");
}

TEST_F(Road_Plan, CopiesCarryTraversalButNotEnergyUsedOrSwitchNumber)
{
    set_straight_route(3);
    Unit* source = plan->trajectory[0];
    source->enter_time = 11;
    source->energy_used = 3;
    source->entry_energy_level = 50;
    source->switch_number = 2;
    source->experienced_delay = 4;
    // A count of 0 copies nothing; a count of 1 appends a new unit at index 3.
    plan->_copy_trajectory(3, 0, plan->trajectory);
    EXPECT_EQ(plan->trajectory.size(), 3u);
    plan->_copy_trajectory(3, 1, std::vector<Unit*>{source});
    ASSERT_EQ(plan->trajectory.size(), 4u);
    const Unit* copy = plan->trajectory[3];
    EXPECT_NE(copy, source);
    EXPECT_EQ(copy->unit_kind, 0);
    EXPECT_EQ(copy->link, source->link);
    EXPECT_FLOAT_EQ(copy->enter_time, 11);
    EXPECT_FLOAT_EQ(copy->entry_energy_level, 50);
    EXPECT_FLOAT_EQ(copy->experienced_delay, 4);
    EXPECT_FLOAT_EQ(copy->energy_used, 0);
    EXPECT_EQ(copy->switch_number, 0);
}

TEST_F(Road_Plan, TaxiTrajectoryUpgradesToMultimodalUnits)
{
    set_straight_route(3);
    plan->mode = Vehicle_Components::Types::TAXI;
    const std::vector<float> enter{100, 130, 175};
    for (std::size_t i = 0; i < 3; ++i)
        plan->trajectory[i]->enter_time = enter[i];
    plan->_upgrade_trajectory_to_mm();
    ASSERT_EQ(plan->trajectory.size(), 3u);
    plan->_validate_multimodal_trajectory();
    // Each unit's experienced time is the next unit's entry less its own, 130 - 100 = 30 and 175 -
    // 130 = 45; the last unit has no next entry and gets 0.
    const std::vector<float> experienced{30, 45, 0};
    for (std::size_t i = 0; i < 3; ++i)
    {
        const auto* unit = static_cast<const Multimodal_Unit*>(plan->trajectory[i]);
        EXPECT_EQ(unit->link->dbid, static_cast<int>(i) + 1);
        EXPECT_EQ(unit->routed_status, 8);
        EXPECT_EQ(unit->experienced_status, 8);
        EXPECT_FLOAT_EQ(unit->routed_components.start_time, enter[i]);
        EXPECT_FLOAT_EQ(unit->experienced_components.start_time, enter[i]);
        EXPECT_FLOAT_EQ(unit->experienced_components.time, experienced[i]);
    }
}

TEST_F(Road_Plan, GapOfArrivalAgainstTheEstimate)
{
    struct Case
    {
        float estimate, departure, arrival, gap;
    };
    // The gap is (travel - estimate) / estimate: (900 - 600) / 600 = 0.5. A trip faster than the
    // estimate gives 0, and an estimate of 0 or below gives 2.
    for (const Case& c : {Case{600, 100, 1000, 0.5f}, Case{600, 100, 500, 0}, Case{0, 100, 1000, 2},
                          Case{-5, 0, 10, 2}})
    {
        plan->estimated_travel_time = c.estimate;
        plan->departure_time = c.departure;
        plan->arrival_time = c.arrival;
        EXPECT_FLOAT_EQ(plan->_calculate_gap(), c.gap) << c.estimate << " " << c.arrival;
    }
}

TEST_F(Road_Plan, DelayOnTheCurrentLinkInWholeSeconds)
{
    set_straight_route(2); // free-flow time 10 s
    plan->current_position = 1;
    plan->trajectory[1]->enter_time = 100;
    // The delay is time on the link past its free flow, rounded: 114.5 - 100 - 10 = 4.5 gives 5,
    // 0.4 gives 0, and -3 gives 0.
    for (auto [interval_start, delay] : {std::pair{114.5f, 5.0f}, std::pair{107.0f, 0.0f}, std::pair{110.4f, 0.0f}})
    {
        network.interval_start = interval_start;
        EXPECT_FLOAT_EQ(plan->_get_current_link_experienced_delay(network), delay) << interval_start;
    }
    // Position 2 is past the two units and throws.
    plan->current_position = 2;
    EXPECT_THROW(plan->_get_current_link_experienced_delay(network), std::out_of_range);
}

TEST_F(Road_Plan, ModeHistoryAndValueOfTime)
{
    using namespace Vehicle_Components::Types;
    const auto& parameters = Plan::routing_parameters();
    // Each set_mode appends to mode_history and returns that mode's value of time: VOT_freight for
    // HD_TRUCK, and VOT_sov for TAXI or FAIL_ROUTE_TNC.
    EXPECT_FLOAT_EQ(plan->set_mode(HD_TRUCK), parameters.VOT_freight);
    EXPECT_FLOAT_EQ(plan->set_mode(TAXI), parameters.VOT_sov);
    EXPECT_FLOAT_EQ(plan->set_mode(FAIL_ROUTE_TNC), parameters.VOT_sov);
    EXPECT_EQ(plan->mode_history, (std::vector<Vehicle_Type_Keys>{HD_TRUCK, TAXI, FAIL_ROUTE_TNC}));
    EXPECT_FLOAT_EQ(plan->value_of_travel_time, parameters.VOT_sov);
    // update_VOTT reads the plan's current mode, here TRUCK, which also takes VOT_freight.
    plan->mode = TRUCK;
    EXPECT_FLOAT_EQ(plan->update_VOTT(), parameters.VOT_freight);
}
} // namespace
} // namespace plan_test
