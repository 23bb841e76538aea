// Time-dependent edge costs, information gaps and the time-dependent road search.
#include <cfloat>
#include <cmath>

#include <gtest/gtest.h>

#include "routing/A_Star.h"
#include "routing/Routable_Network_Implementation.h"

namespace velmora::test
{
namespace
{
using Routing_Components::Implementations::Routable_Network_Implementation;
using Routing_Components::Types::time_dependent_attributes;
using Routing_Components::Types::time_dependent_to_time_dependent;

// Builds a zero-filled table of rows timesteps by columns records, with its end one full span past
// the start: start 0, step 900 and 3 rows end at 2700. The data holds rows times columns floats,
// and the fixture below writes it as row times columns plus column.
H5_Data_Array<float> make_table(int32_t start, int32_t step, int32_t rows, int32_t columns)
{
    H5_Data_Array<float> table;
    table._num_records = columns;
    table._start_time = start;
    table._timestep = step;
    table._num_timesteps = rows;
    table._end_time = rows * step + start;
    table._data.assign(static_cast<size_t>(rows * columns), 0.0f);
    return table;
}

// One time_step_of probe: the table's shape, the clock time asked for and the bin expected back.
struct Bin_Case
{
    int32_t start, step, rows;
    float clock_time;
    int32_t expected_bin;
};

// Restores the class-wide parameters a test changes.
struct Parameters_Scope
{
    // Copies the class-wide parameters when the scope opens, and the destructor writes them back
    // when the test body ends, so an invalid strategy set by one test does not reach the tests
    // after it.
    Time_Dependent_Cost_Parameters saved = Routable_Agent_Implementation::_time_dependent_parameters;
    ~Parameters_Scope() { Routable_Agent_Implementation::_time_dependent_parameters = saved; }
};
} // namespace

TEST(TimeDependentCost, TimeBins)
{
    // With start 0, step 900 and 3 rows the table spans 0 to 2700: times before the start give bin
    // 0, 2700 wraps to bin 0, and 3700 lands in bin 1 as 1000 would. With start 600 and 2 rows it
    // ends at 2400, and 1500 gives (1500 - 600) / 900, bin 1.
    const Bin_Case cases[] = {
        {0, 900, 3, -5.0f, 0},     {0, 900, 3, 100.0f, 0},    {0, 900, 3, 900.0f, 1},
        {0, 900, 3, 2699.9f, 2},   {0, 900, 3, 2700.0f, 0},   {0, 900, 3, 3700.0f, 1},
        {600, 900, 2, 100.0f, 0},  {600, 900, 2, -1000.0f, 0}, {600, 900, 2, 1500.0f, 1},
        {600, 900, 2, 2500.0f, 0}, // wraps to a time before the table's start
    };
    for (const Bin_Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "start " << test.start << " time " << test.clock_time);
        EXPECT_EQ(make_table(test.start, test.step, test.rows, 1).time_step_of(test.clock_time), test.expected_bin);
    }
    EXPECT_EQ(make_table(0, 900, 3, 1)._end_time, 2700);
}

// The agent's gap is 0.2 and the link gap passed in is 0.5. The cases expect the strategy to
// matter only when the link-based gap is on and person gaps or convergence mode is on. With the
// link-based gap off the agent's 0.2 comes back, and with it on but both of the others off the
// link's 0.5 comes back, whatever the strategy.
TEST(TimeDependentCost, GapCombinations)
{
    struct Gap_Case
    {
        bool person_gaps, convergence, link_based;
        Gap_Calculation_Strategy strategy;
        float expected;
    };
    const Gap_Case cases[] = {
        {true, false, true, Gap_Calculation_Strategy::use_min, 0.2f},
        {true, false, true, Gap_Calculation_Strategy::use_max, 0.5f},
        {false, true, true, Gap_Calculation_Strategy::use_average, (0.5f + 0.2f) * 0.5f},
        {true, false, true, Gap_Calculation_Strategy::use_link_based_only, 0.5f},
        {true, false, false, Gap_Calculation_Strategy::use_max, 0.2f},
        {false, false, true, Gap_Calculation_Strategy::use_min, 0.5f},
        {false, false, false, Gap_Calculation_Strategy::use_max, 0.2f},
    };
    Routable_Agent_Implementation agent;
    agent._gap = 0.2f;
    for (const Gap_Case& test : cases)
    {
        Time_Dependent_Cost_Parameters parameters;
        parameters._use_person_gaps = test.person_gaps;
        parameters._convergence_mode = test.convergence;
        parameters._link_based_gap = test.link_based;
        parameters._ttime_gap_calculation_strategy = test.strategy;
        EXPECT_EQ(get_gap(agent, 0.5f, parameters), test.expected);
    }
    Time_Dependent_Cost_Parameters undefined;
    undefined._use_person_gaps = true;
    // A value outside the enumerators, reached with person gaps on, makes get_gap throw.
    undefined._ttime_gap_calculation_strategy = static_cast<Gap_Calculation_Strategy>(7);
    EXPECT_THROW(
        {
            try
            {
                get_gap(agent, 0.5f, undefined);
            }
            catch (const std::runtime_error& error)
            {
                // The message is checked inside the catch and the exception rethrown, so
                // EXPECT_THROW still sees it.
                EXPECT_STREQ(error.what(), "An exception occurred, check your logs: INVALID_GAP");
                throw;
            }
        },
        std::runtime_error);
}

TEST(TimeDependentCost, CurrentHistoricalAndBlendedCosts)
{
    H5_Data_Array<float> table = make_table(0, 3600, 24, 1);
    for (int hour = 0; hour < 24; ++hour)
        table._data[static_cast<size_t>(hour)] = 10.0f * static_cast<float>(hour);
    // entered is the edge being entered, with 30 s of travel. left's 100 s from origin is the time
    // since departure that the weight curve below divides.
    A_Star_Edge_Implementation left, entered;
    entered._time_cost = 30.0f;
    left._time_from_origin = 100.0f;
    const float* series = table._data.data();
    const Routable_Agent_Implementation agent;
    Time_Dependent_Cost_Parameters parameters;
    // Departure at 08:00:50 and entry 100 s later at 08:02:30 both fall in hourly bin 8, whose
    // historical value is 80.
    const float departure = 8 * 3600.0f + 50.0f;
    const float entry = departure + 100.0f;

    // No series: the current cost.
    EXPECT_EQ(time_dep_cost_between(agent, left, entered, nullptr, 2.0f, entry, &table, parameters, 0.0f), 32.0f);
    // A departure beyond the horizon: the historical cost at entry.
    EXPECT_EQ(time_dep_cost_between(agent, left, entered, series, 2.0f, entry, &table, parameters, 0.0f), 80.0f + 30.0f);
    // A departure now with no weight curve: still the historical cost at entry.
    EXPECT_EQ(time_dep_cost_between(agent, left, entered, series, 2.0f, entry, &table, parameters, departure), 110.0f);
    // A historical value that is not positive falls back to the current cost.
    table._data[8] = -30.0f;
    EXPECT_EQ(time_dep_cost_between(agent, left, entered, series, 2.0f, entry, &table, parameters, 0.0f), 32.0f);
    // Restored so the blended case below sees 80 again.
    table._data[8] = 80.0f;

    // A departure now with a weight curve blends current and historical cost by the time since departure.
    parameters._ttime_weight_scale = 1800.0f;
    parameters._ttime_weight_shape = 2.5f;
    parameters._ttime_weight_factor = 1.0f;
    parameters._ttime_weight_gap_cap = 3.0f;
    const float current = 2.0f + 30.0f;
    const float historical = 80.0f + 30.0f;
    // The relative difference of the two costs, capped at 3: |110 - 32| / 71 is about 1.099.
    const float link_gap = std::min(3.0f, std::abs(historical - current) / ((current + historical) * 0.5f));
    // Time since departure over the scaled gap: 100 / (1 × 1.099 × 1800) is about 0.0506.
    const float ratio = 100.0f / (1.0f * link_gap * 1800.0f);
    // exp(-0.0506^2.5) is about 0.9994, so the blend is about 32.04, almost all current cost this
    // soon after departure. EXPECT_EQ compares floats exactly, so the expected value repeats each
    // float step.
    const float weight = static_cast<float>(std::exp(-static_cast<double>(std::pow(ratio, 2.5f))));
    EXPECT_EQ(time_dep_cost_between(agent, left, entered, series, 2.0f, entry, &table, parameters, departure),
              current * weight + historical * (1.0f - weight));
}

namespace
{
// Two ways from edge 1 to edge 4, through 2 or 3 (times in seconds):
//
//          +--> 2 (50) --+
//     1 ---+             +--> 4
//          +--> 3 (50) --+
//
// Turn 1->2 has a historical penalty of 600 s from 08:00 to 09:00 and none otherwise; turn 1->3 always 100 s.
struct Peak_Fixture
{
    // An hourly turn table with two columns: column 0 for turn 1->2 and column 1 for turn 1->3.
    H5_Data_Array<float> turns = make_table(0, 3600, 24, 2);
    Routable_Network_Implementation network;

    Peak_Fixture()
    {
        for (int hour = 0; hour < 24; ++hour)
        {
            turns._data[static_cast<size_t>(hour * 2)] = hour == 8 ? 600.0f : 0.0f;
            turns._data[static_cast<size_t>(hour * 2 + 1)] = 100.0f;
        }
        // The pointer is class-wide, so the destructor clears it, and the destructor body runs
        // before the member turns is destroyed.
        time_dependent_to_time_dependent::_turn_moe_data = &turns;
        network._graph_pool = std::make_unique<Graph_Pool_Implementation>();
        auto& graph = network._graph_pool->Create_New_Graph<time_dependent_attributes>();
        // Stored class-wide. td_ids reads it, so td_ids is only called once a fixture has been
        // built.
        Routable_Network_Implementation::_time_dep_network_graph_id = static_cast<uint32_t>(graph._graph_id);
        // Each edge gets one connection group. A neighbour's series points at its turn column, or
        // is null, which the cost test above answers with the current cost only.
        const auto add = [&graph](uint64_t id, float time,
                                  std::vector<std::pair<uint64_t, const float*>> neighbours) {
            Input_Edge<time_dependent_attributes> input;
            input._record._edge_id = id;
            input._record._time_cost = time;
            input._connection_groups.emplace_back();
            for (const auto& [neighbour, series] : neighbours)
                input._connection_groups.back().add_neighbor(neighbour, time_dependent_to_time_dependent{0.0f, 0.0f, series});
            graph.Add_Edge(input);
        };
        add(1, 10.0f, {{2, turns._data.data()}, {3, turns._data.data() + 1}});
        add(2, 50.0f, {{4, nullptr}});
        add(3, 50.0f, {{4, nullptr}});
        add(4, 10.0f, {});
        // The graph is compiled and the pool linked before any search runs.
        graph.Compile_Graph();
        network._graph_pool->Link_Graphs();
    }
    ~Peak_Fixture() { time_dependent_to_time_dependent::_turn_moe_data = nullptr; }

    // Searches from edge 1 to edge 4 with zero origin cost and no destination costs. The times and
    // money are filled in, but only the path is returned.
    std::vector<global_edge_id> route(float departure, float now)
    {
        Routable_Agent_Implementation agent;
        std::vector<uint32_t> origins{1}, destinations{4};
        std::vector<global_edge_id> path;
        std::vector<float> times;
        float money = -1.0f;
        network._compute_time_dependent_network_path(agent, origins, {0.0f}, destinations, {}, departure, Vehicle_Components::Types::SOV, path,
                                                     times, money, now);
        return path;
    }
};

std::vector<global_edge_id> td_ids(std::initializer_list<uint64_t> edges)
{
    std::vector<global_edge_id> result;
    for (uint64_t edge : edges)
        result.push_back(global_edge_id{Routable_Network_Implementation::_time_dep_network_graph_id, edge});
    return result;
}
} // namespace

// At 03:00 turn 1->2 costs 0 against 100 for 1->3, so the route runs through 2. At 08:00 it costs
// 600, so the route turns to 3. now is 0, which the cost test above answers with the historical
// cost at entry.
TEST(TimeDependentSearch, RouteFollowsTheHistoricalCostsOfTheDepartureHour)
{
    Peak_Fixture fixture;
    EXPECT_EQ(fixture.route(3 * 3600.0f, 0.0f), td_ids({1, 2, 4}));
    EXPECT_EQ(fixture.route(8 * 3600.0f, 0.0f), td_ids({1, 3, 4}));
}

// An error raised midway through a search leaves no edge of the graph copy marked.
TEST(TimeDependentSearch, ErrorMidwayLeavesTheGraphReset)
{
    Parameters_Scope scope;
    Peak_Fixture fixture;
    auto& parameters = Routable_Agent_Implementation::_time_dependent_parameters;
    parameters._use_person_gaps = true;
    parameters._ttime_gap_calculation_strategy = static_cast<Gap_Calculation_Strategy>(7);
    // With the invalid strategy set class-wide, the search throws partway through. Every edge must
    // then be back in its unreached state.
    EXPECT_THROW(fixture.route(8 * 3600.0f, 8 * 3600.0f), std::runtime_error);

    // _graphs[0] is the one graph the fixture created.
    const Graph_Implementation& graph = *fixture.network._graph_pool->_graphs[0];
    for (size_t i = 0; i < graph.edge_count(); ++i)
    {
        const A_Star_Edge_Implementation& edge = *graph.edge_at(i);
        EXPECT_EQ(edge._cost_from_origin, UNREACHED_COST);
        EXPECT_EQ(edge._estimated_cost_origin_destination, UNREACHED_COST);
        EXPECT_EQ(edge._touched + edge._closed + edge._in_open_set, 0);
        EXPECT_EQ(edge._came_from, nullptr);
    }
    // With person gaps off, the same search on the same network completes and takes 1->3 at 08:00.
    parameters._use_person_gaps = false;
    EXPECT_EQ(fixture.route(8 * 3600.0f, 8 * 3600.0f), td_ids({1, 3, 4}));
}
} // namespace velmora::test
