#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/supply_builder.h"
#include "routing/Routable_Network_Implementation.h"
#include "core/log_capture.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/control/Intersection_Control_Implementation.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/control/Operation_Implementation.h"
#include "traffic_simulator/Test_World.h"
#include "traffic_simulator/Traffic_Test_Support.h"

namespace
{
using namespace Network_Components::Implementations;
using namespace Intersection_Control_Components::Implementations;
namespace Control_Types = Intersection_Control_Components::Types;
namespace Turn_Types = Turn_Movement_Components::Types;
using Intersection_Components::Types::Node_Model_Type_Keys;
using Link = Network_Implementation::Link;
using Movement = Network_Implementation::Movement;
using Intersection = Network_Implementation::Intersection;
using Traffic_Simulator::flow_settings;

// A 3 x 3 grid, 200 m between nodes, one lane each way at 15 m/s (free-flow time 13 s):
//
//   7 --- 8 --- 9
//   |     |     |
//   4 --- 5 --- 6        5: signal, one 35 s phase per approach (cycle 140 s)
//   |     |     |        2: stop signs on all three approaches
//   1 --- 2 --- 3        4: stop sign on the approach from 5 only (link 3)
class Intersection_Control : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        flow_settings = {};
        Turn_Types::configure_conflicting_matrix(false, true);
        path = std::filesystem::temp_directory_path() /
               ("intersection_control_" + std::to_string(::getpid()) + "-Supply.sqlite");
        supply = velmora::test::grid_network(3, 3);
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
        Runtime_Errors::TearDown();
    }

    // The signal at 5 with these plans of the day in place of its single plan from midnight.
    void signal_day(const std::vector<velmora::test::Signal_Day_Plan>& plans)
    {
        supply.signals.front().day_plans = plans;
        db.reset();
        db = velmora::test::write_supply_database(supply, path);
    }

    // Reads the network and its control data, as the start-up does with node_control_flag 1.
    void read()
    {
        network = std::make_unique<Network_Implementation>();
        network->db_reader().read_network_data(db, Supply_Reader_Settings{});
        Operation_Components::Implementations::Operation_Implementation().
            _read_intersection_control_data(*network, db);
    }

    // The simulation initialisation's control, link and intersection steps.
    void initialize()
    {
        network->_initialize_intersection_control();
        for (Link* link : network->links) link->_initialize_features(network.get());
        for (Intersection* intersection : network->intersections)
        {
            intersection->_Initialize();
            intersection->_initialize_features();
        }
        network->_construct_network_cost();
    }

    Intersection* node(int id) const { return network->get_intersection_by_uuid(static_cast<std::uint32_t>(id)); }
    Link* link(int id, int dir) const
    {
        return network->get_link_ptr({static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(dir)});
    }
    // The movement from the directed link into the one leaving the same node towards `to_node`.
    Movement* movement(int from_link, int from_dir, int to_link, int to_dir) const
    {
        return network->get_turn(link(from_link, from_dir), link(to_link, to_dir));
    }
    // Runs the control's update for the interval starting at clock seconds after the start.
    void update(Intersection_Control_Implementation* control, float clock)
    {
        network->interval_start = clock;
        control->_intersection_control_update();
    }

    // Outside control as taking over an intersection sets it up: type 7, base and pending plans copying the
    // current plan (sharing its phases), not due before the run's end.
    static void take_over(Intersection_Control_Implementation* control)
    {
        control->active_control_type = Control_Types::API_CONTROL;
        control->api_base_plan = std::make_unique<Control_Plan_Implementation>(*control->current_control_plan);
        control->api_pending_plan = std::make_unique<Control_Plan_Implementation>(*control->current_control_plan);
        control->api_base_plan->starting_time = velmora::End_Time_t().value();
        control->api_pending_plan->starting_time = velmora::End_Time_t().value();
    }
    // Green seconds of the interval for the movements of phase k (1-based) of the control's current plan.
    static float phase_green(const Intersection_Control_Implementation* control, std::size_t k)
    {
        return control->current_control_plan->phases[k - 1]->phase_movements.front()->movement->green_time;
    }

    std::filesystem::path path;
    velmora::test::Supply_Network supply;
    velmora::io::db_handle db;
    traffic_test::Test_World world;
    std::unique_ptr<Network_Implementation> network;
};

TEST_F(Intersection_Control, ReaderBuildsSignalPlansSignsAndDefaultControls)
{
    read();
    Intersection* signal = node(5);
    EXPECT_EQ(signal->intersection_type, Control_Types::PRE_TIMED_SIGNAL);
    const auto& plans = signal->intersection_control->control_plan_data_array;
    ASSERT_EQ(plans.size(), 1u);
    const Control_Plan_Implementation& plan = *plans[0];
    EXPECT_EQ(plan.control_type, Control_Types::PRE_TIMED_SIGNAL);
    EXPECT_EQ(plan.control_plan_index, 1);
    EXPECT_EQ(plan.cycle_length, 140);
    EXPECT_EQ(plan.ending_time, 86400.0f);
    ASSERT_EQ(plan.phases.size(), 4u);
    ASSERT_EQ(plan.approaches.size(), 4u);
    std::size_t served = 0;
    for (const auto& phase : plan.phases)
    {
        EXPECT_EQ(phase->green_time, 30);
        EXPECT_EQ(phase->yellow_time, 3);
        EXPECT_EQ(phase->red_time, 2);
        ASSERT_FALSE(phase->phase_movements.empty());
        // One approach per phase, every movement protected.
        const Link* approach = phase->phase_movements.front()->movement->inbound_link;
        for (const auto& pm : phase->phase_movements)
        {
            EXPECT_EQ(pm->movement->inbound_link, approach);
            EXPECT_EQ(pm->movement_priority_type, Control_Types::PROTECTED);
        }
        EXPECT_EQ(approach->approach, plan.approach_of(approach));
        served += phase->phase_movements.size();
    }
    std::size_t movements = 0;
    for (const auto& group : signal->inbound_movement_groups) movements += group->outbound_movements.size();
    EXPECT_EQ(served, movements);

    EXPECT_EQ(node(2)->intersection_type, Control_Types::ALL_WAY_STOP_SIGN);
    EXPECT_TRUE(link(1, 0)->has_sign); // 1 -> 2
    EXPECT_TRUE(link(2, 1)->has_sign); // 3 -> 2
    EXPECT_TRUE(link(8, 1)->has_sign); // 5 -> 2
    EXPECT_EQ(node(4)->intersection_type, Control_Types::TWO_WAY_STOP_SIGN);
    for (const auto& p : node(4)->intersection_control->control_plan_data_array)
        EXPECT_EQ(p->control_type, Control_Types::TWO_WAY_STOP_SIGN);
    EXPECT_TRUE(link(3, 1)->has_sign);
    EXPECT_FALSE(link(7, 0)->has_sign);

    for (int id : {1, 3, 6, 7, 8, 9})
    {
        EXPECT_EQ(node(id)->intersection_type, Control_Types::NO_CONTROL) << id;
        const auto& control = node(id)->intersection_control;
        ASSERT_NE(control, nullptr);
        ASSERT_EQ(control->control_plan_data_array.size(), 1u);
        EXPECT_EQ(control->control_plan_data_array[0]->control_type, Control_Types::NO_CONTROL);
        EXPECT_TRUE(control->control_plan_data_array[0]->approaches.empty());
    }
}

TEST_F(Intersection_Control, InitialisationGivesNodeModelsMovementsAndLinks)
{
    read();
    initialize();
    EXPECT_EQ(node(5)->node_model_type, Node_Model_Type_Keys::SIGNALIZED);
    EXPECT_TRUE(node(5)->is_signalized);
    EXPECT_EQ(node(2)->node_model_type, Node_Model_Type_Keys::ALL_STOP);
    ASSERT_EQ(node(2)->priority_groups.size(), 1u);
    EXPECT_EQ(node(2)->priority_groups[0].size(), node(2)->all_movements.size());
    EXPECT_EQ(node(4)->node_model_type, Node_Model_Type_Keys::TWO_WAY_STOP);
    EXPECT_EQ(node(4)->priority_groups.size(), 4u);
    EXPECT_EQ(node(1)->node_model_type, Node_Model_Type_Keys::UNCONTROLLED);
    EXPECT_FALSE(node(1)->uses_node_model_structure);

    // Through movement 4 -> 5 -> 6 travels east; it conflicts with the north-south through movements.
    Movement* east = movement(3, 0, 4, 0);
    EXPECT_EQ(east->movement_type, Turn_Types::THROUGH_TURN);
    EXPECT_EQ(east->movement_direction, Turn_Types::EASTBOUND);
    Movement* north = movement(8, 0, 11, 0);
    EXPECT_EQ(north->movement_direction, Turn_Types::NORTHBOUND);
    EXPECT_NE(std::find(east->conflicting_movements.begin(), east->conflicting_movements.end(), north),
              east->conflicting_movements.end());
    EXPECT_EQ(east->movement_storage, 12); // arterial pocket size x 1 lane
    EXPECT_EQ(east->conflict_history_length, 1);
    EXPECT_EQ(east->penalty_by_step.size(), 10u);
    EXPECT_TRUE(east->turn_penalty_by_interval.empty()); // stored from its first non-zero penalty

    const Link* l = link(3, 0);
    EXPECT_EQ(l->free_flow_travel_time, 13.0f);
    EXPECT_EQ(l->num_intervals_free_flow, 3);
    EXPECT_TRUE(l->downstream_is_signalized);
    EXPECT_FALSE(link(1, 0)->downstream_is_signalized);
    // A left turn gives the link a left pocket lane of the minimum length.
    EXPECT_EQ(l->num_left_pocket_lanes, 1);
    EXPECT_EQ(l->pocket_length, 40.0f); // the minimum: above 15 m/s x a 0.6 s sub-step
    EXPECT_EQ(l->turn_movement_map.at({l->uuid, link(4, 0)->uuid}), east);
    EXPECT_NEAR(l->storage_capacity, 200.0 * 125 / 201168 * l->jam_density, 1e-3);
    EXPECT_EQ(node(5)->movement_map.at({l->uuid, link(4, 0)->uuid}), east);
}

TEST_F(Intersection_Control, PhasingThatLeavesOutAMovementStopsTheRun)
{
    db->execute("DELETE FROM Phasing_nested_records WHERE rowid = (SELECT MIN(rowid) FROM Phasing_nested_records)");
    try
    {
        read();
        FAIL() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("An exception occurred, check your logs: Movement ", 0), 0u) << text;
        EXPECT_NE(text.find(" at signalized intersection 5 was not found in phasing control plan.\n"),
                  std::string::npos);
        EXPECT_EQ(text.find("Movement ", 50), std::string::npos) << "one movement only: " << text;
    }
}

// The turns of a restricted lane are movements of their own: a signal serves them only where Phasing rows list
// them. Without such rows the message names the rows to add and the Restricted_Lanes row that made the lane.
TEST_F(Intersection_Control, RestrictedLaneOnASignalApproachNeedsPhasingRowsOfItsOwn)
{
    db->execute("INSERT INTO Restricted_Lanes VALUES (3, 0, 'HOV', 1, 15, 1800)");
    try
    {
        read();
        FAIL() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        const std::string text = e.what();
        EXPECT_NE(text.find(" at signalized intersection 5 was not found in phasing control plan.\n10000003\t4\n"
                            "  To fix: add a Phasing_nested_records row with value_link 10000003, value_dir 0 and "
                            "value_to_link 4 to a phase of the Phasing rows of the signal at node 5 with phasing 1\n"
                            "  Link 10000003 dir 0 is the restricted lane of the Restricted_Lanes row of link 3 "
                            "direction 0: list its turns in Phasing_nested_records as well, or delete that "
                            "Restricted_Lanes row\n"),
                  std::string::npos)
            << text;
    }

    // The rows of the lane's parent, copied for the lane, make the supply valid: the lane turns with its parent.
    db->execute("INSERT INTO Phasing_nested_records SELECT object_id, \"index\" + 100, value_movement, 10000003, "
                "value_dir, value_to_link, value_protect FROM Phasing_nested_records WHERE value_link = 3 AND "
                "value_dir = 0");
    read();
    const auto& phases = node(5)->intersection_control->control_plan_data_array[0]->phases;
    const auto phase_of = [&phases](const Movement* m) {
        for (std::size_t k = 0; k < phases.size(); ++k)
            for (const auto& pm : phases[k]->phase_movements)
                if (pm->movement == m) return static_cast<int>(k + 1);
        return 0;
    };
    const int parent_phase = phase_of(movement(3, 0, 4, 0));
    EXPECT_NE(parent_phase, 0);
    EXPECT_EQ(phase_of(movement(10000003, 0, 4, 0)), parent_phase);
    EXPECT_EQ(phase_of(movement(10000003, 0, 11, 0)), parent_phase);
}

// A plan without phases can serve no movement: the message names the Timing row the signal lacks.
TEST_F(Intersection_Control, SignalWithoutTimingNamesTheMissingTimingRow)
{
    db->execute("DELETE FROM Timing");
    try
    {
        read();
        FAIL() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        const std::string text = e.what();
        EXPECT_NE(text.find(" was not found in phasing control plan.\n3\t4\n  To fix: the plan of phasing 1 has no "
                            "phases: the signal at node 5 needs a Timing row with timing 1\n"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("Phasing_nested_records"), std::string::npos) << text;
    }
}

// Signal times outside their plausible range stop the reading, naming the table, the row and the column.
TEST_F(Intersection_Control, SignalTimesOutsideTheirRangeStopTheRun)
{
    struct Case
    {
        const char* sql;
        const char* message;
    };
    const Case cases[] = {
        {"UPDATE Timing SET cycle = 1000000", "Timing row with timing_id 1: cycle is 1e+06, above 3600 (allowed 0 to 3600)"},
        {"UPDATE Timing SET \"offset\" = -10", "Timing row with timing_id 1: offset is -10, below 0 (allowed 0 to 3600)"},
        {"UPDATE Timing_nested_records SET value_yellow = -3 WHERE \"index\" = 1",
         "Timing row with timing_id 1 phase 2: yellow is -3, below 0 (allowed 0 to 3600)"},
        {"UPDATE Timing_nested_records SET value_maximum = 2000000000 WHERE \"index\" = 0",
         "Timing row with timing_id 1 phase 1: maximum is 2e+09, above 3600 (allowed 0 to 3600)"},
        {"UPDATE Signal_nested_records SET value_start = 1e9",
         "Signal row with signal 5: start is 1e+09, above 604800 (allowed 0 to 604800)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sql);
        TearDown();
        SetUp();
        db->execute(c.sql);
        expect_error([&] { read(); }, c.message);
    }
}

TEST_F(Intersection_Control, DatabaseErrorInPhasingRowsStopsTheRun)
{
    // A column the rows are read from is missing (a missing table is named by the table check before).
    db->execute("ALTER TABLE Phasing_nested_records DROP COLUMN value_protect");
    try
    {
        read();
        FAIL() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find("'Phasing' table"), std::string::npos) << e.what();
    }
}

// Green seconds of every movement of the signal over a run, by the phase that serves it.
std::map<Movement*, float> green_over(Intersection_Control_Implementation* control, Network_Implementation& network,
                                      float from, float to)
{
    std::map<Movement*, float> green;
    for (float clock = from; clock < to; clock += 6)
    {
        network.interval_start = clock;
        control->_intersection_control_update();
        for (const auto& group : control->intersection->outbound_movement_groups)
            for (Movement* m : group->inbound_movements) green[m] += m->green_time;
    }
    return green;
}

TEST_F(Intersection_Control, SignalCyclesGiveEachPhaseItsGreen)
{
    read();
    initialize();
    auto* control = node(5)->intersection_control;
    const Control_Plan_Implementation& plan = *control->current_control_plan;
    update(control, 0);
    for (std::size_t i = 0; i < plan.phases.size(); ++i)
    {
        // The approach's ratio is summed once per phase movement; each movement keeps the running sum.
        float running = 0;
        for (const auto& pm : plan.phases[i]->phase_movements)
        {
            running += 30.0f / 140.0f;
            EXPECT_EQ(pm->movement->green_time, i == 0 ? 6.0f : 0.0f);
            EXPECT_EQ(pm->movement->signal_indication, i == 0 ? 1 : 4);
            EXPECT_FLOAT_EQ(pm->movement->green_cycle_ratio, running);
        }
        EXPECT_FLOAT_EQ(plan.approach_of(plan.phases[i]->phase_movements[0]->movement->inbound_link)->green_cycle_ratio,
                        running);
    }
    // Three whole cycles from the start: 90 s of green for every movement.
    control->_select_current_plan();
    for (const auto& [m, seconds] : green_over(control, *network, 0, 420)) EXPECT_EQ(seconds, 90.0f);
    EXPECT_EQ(plan.cycle_index, 3);
    EXPECT_EQ(plan.cycle_leftover_time, 140);
}

TEST_F(Intersection_Control, RunStartingMidPlanIsInStepWithThePlanStart)
{
    // 08:00:20 lies 120 s into a cycle of the plan that started at midnight: phase 4 is green.
    flow_settings.simulation_start_time = 28820;
    read();
    initialize();
    auto* control = node(5)->intersection_control;
    const Control_Plan_Implementation& plan = *control->current_control_plan;
    EXPECT_EQ(plan.cycle_leftover_time, 20);
    update(control, 0);
    for (std::size_t i = 0; i < plan.phases.size(); ++i)
        for (const auto& pm : plan.phases[i]->phase_movements) EXPECT_EQ(pm->movement->green_time, i == 3 ? 6.0f : 0.0f);
    control->_select_current_plan();
    for (const auto& [m, seconds] : green_over(control, *network, 0, 420)) EXPECT_EQ(seconds, 90.0f);
}

TEST_F(Intersection_Control, PlansSwitchWhenTheIntervalReachesOrCrossesTheirEnd)
{
    read();
    initialize();
    auto* control = node(2)->intersection_control;
    // The node's plan from noon, a two-way stop plan from midnight.
    control->control_plan_data_array[0]->starting_time = 43200;
    auto& second = control->control_plan_data_array.emplace_back(std::make_unique<Control_Plan_Implementation>());
    second->control_plan_index = 1;
    second->control_type = Control_Types::TWO_WAY_STOP_SIGN;
    control->_end_plans_at_next_start();
    struct Case
    {
        float start;
        bool switched;
    };
    for (const Case& c : {Case{86388, false}, Case{86394, true}, Case{86397, true}})
    {
        flow_settings.simulation_start_time = c.start;
        control->_select_current_plan();
        ASSERT_EQ(control->current_control_plan, control->control_plan_data_array[0].get());
        update(control, 0);
        EXPECT_EQ(control->current_control_plan == second.get(), c.switched) << c.start;
        EXPECT_EQ(control->active_control_type, c.switched ? 3 : 0) << c.start;
    }
}

TEST_F(Intersection_Control, SignalPlanMadeCurrentAtTheSwitchRunsInStepWithItsStart)
{
    // The morning plan from 06:00 and an evening plan from 18:00: none is in force from midnight, and the
    // switch at midnight goes to the morning plan, the next to start.
    flow_settings.simulation_start_time = 86394;
    read();
    auto* control = node(5)->intersection_control;
    auto& plans = control->control_plan_data_array;
    plans[0]->starting_time = 21600;
    auto& evening = plans.emplace_back(std::make_unique<Control_Plan_Implementation>(*plans[0]));
    evening->control_plan_index = 2;
    evening->starting_time = 64800;
    control->_end_plans_at_next_start();
    initialize();
    ASSERT_EQ(control->current_control_plan, evening.get());
    update(control, 0);
    ASSERT_EQ(control->current_control_plan, plans[0].get());
    // Midnight lies 64800 s after the plan's start: 120 s into its 140 s cycle, in phase 4's green.
    EXPECT_EQ(plans[0]->cycle_leftover_time, 20);
    update(control, 6);
    for (std::size_t k = 1; k <= 4; ++k) EXPECT_EQ(phase_green(control, k), k == 4 ? 6.0f : 0.0f) << k;
}

TEST_F(Intersection_Control, ReaderEndsEachSignalPlanWhereTheNextOneStarts)
{
    using Day = std::vector<velmora::test::Signal_Day_Plan>;
    struct Case
    {
        Day day;
        std::vector<float> ends; // by plan, in the order listed
    };
    const Case cases[] = {
        // Listed out of order: the latest plan runs to midnight.
        {Day{{61200, 25}, {0, 20}, {25200, 30}}, {86400, 25200, 61200}},
        // Two plans from 07:00: the later listed one is in force, the other never.
        {Day{{0, 20}, {25200, 30}, {25200, 25}}, {25200, 25200, 86400}},
        {Day{{21600, 30}}, {86400}},
    };
    for (const Case& c : cases)
    {
        signal_day(c.day);
        // Stored files may hold anything as the entries' end: it is not read.
        db->execute("UPDATE Signal_nested_records SET value_end = 0");
        read();
        const auto& plans = node(5)->intersection_control->control_plan_data_array;
        ASSERT_EQ(plans.size(), c.day.size());
        for (std::size_t k = 0; k < plans.size(); ++k)
        {
            SCOPED_TRACE("plan " + std::to_string(k + 1) + " of " + std::to_string(c.day.size()));
            EXPECT_EQ(plans[k]->control_plan_index, static_cast<std::int32_t>(k + 1));
            EXPECT_EQ(plans[k]->starting_time, static_cast<float>(c.day[k].start));
            EXPECT_EQ(plans[k]->ending_time, c.ends[k]);
            ASSERT_EQ(plans[k]->phases.size(), 4u);
            EXPECT_EQ(plans[k]->phases[0]->green_time, c.day[k].green);
            EXPECT_FALSE(plans[k]->phases[0]->phase_movements.empty());
        }
    }
}

// A run starting 12 or 9 s before a plan's end: the first interval keeps the plan, the second reaches or
// crosses the end and makes current the plan in force at its end, on its clock from its own start. Three of
// its cycles then give every movement three of its greens.
TEST_F(Intersection_Control, SignalSwitchesToThePlanInForceAtEachPlanEnd)
{
    using Day = std::vector<velmora::test::Signal_Day_Plan>;
    // Phasings 1 to 3: a day plan from 07:00, an evening plan from 19:00 and a night plan from midnight.
    const Day three_plans{{25200, 30}, {68400, 25}, {0, 20}};
    struct Case
    {
        Day day;
        float start;
        std::int32_t before; // phasing of the plan in force at the start
        std::int32_t after;  // and after the second interval
        std::int32_t leftover;
    };
    const Case cases[] = {
        {three_plans, 25188, 3, 1, 140},
        {three_plans, 25191, 3, 1, 137}, // the interval crosses 07:00: the plan is 3 s into its cycle
        {three_plans, 68388, 1, 2, 120},
        {three_plans, 86388, 2, 3, 100}, // back to the night plan at midnight
        {three_plans, 86391, 2, 3, 97},
        // No plan from midnight: the next one to start, as if it had run since its start the day before
        // (64800 s, 120 s into its cycle).
        {Day{{21600, 30}, {64800, 25}}, 86388, 2, 1, 20},
        // A single plan stays, its clock set from its start.
        {Day{{0, 30}}, 86388, 1, 1, 140},
        {Day{{21600, 30}}, 86388, 1, 1, 20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("start " + std::to_string(c.start) + ", " + std::to_string(c.day.size()) + " plans");
        signal_day(c.day);
        flow_settings.simulation_start_time = c.start;
        read();
        initialize();
        auto* control = node(5)->intersection_control;
        ASSERT_NE(control->current_control_plan, nullptr);
        EXPECT_EQ(control->current_control_plan->control_plan_index, c.before);
        const Control_Plan_Implementation* first = control->current_control_plan;
        update(control, 0);
        EXPECT_EQ(control->current_control_plan, first);
        update(control, 6);
        const Control_Plan_Implementation& plan = *control->current_control_plan;
        EXPECT_EQ(plan.control_plan_index, c.after);
        EXPECT_EQ(control->active_control_type, Control_Types::PRE_TIMED_SIGNAL);
        EXPECT_EQ(plan.cycle_leftover_time, c.leftover);

        const std::int32_t green = plan.phases[0]->green_time;
        const float cycles = 3.0f * static_cast<float>(plan.cycle_length);
        for (const auto& [m, seconds] : green_over(control, *network, 12, 12 + cycles))
            EXPECT_EQ(seconds, 3.0f * static_cast<float>(green));
        EXPECT_EQ(control->current_control_plan, &plan);
        network.reset();
    }
}

TEST_F(Intersection_Control, ControlWithoutPlanRunsUncontrolledAndWarns)
{
    read();
    auto* control = node(5)->intersection_control;
    control->control_plan_data_array.clear();
    Log_Capture log;
    initialize();
    ASSERT_EQ(control->current_control_plan, nullptr);
    bool warned = false;
    for (const auto& event : log.events())
        warned = warned || (event.priority == 400 && event.message.find("node 5") != std::string::npos);
    EXPECT_TRUE(warned);
    EXPECT_EQ(node(5)->node_model_type, Node_Model_Type_Keys::UNCONTROLLED);
    update(control, 0);
    for (const auto& group : node(5)->outbound_movement_groups)
        for (Movement* m : group->inbound_movements) EXPECT_EQ(m->green_time, 6.0f);
}

TEST_F(Intersection_Control, YieldWithoutYieldingApproachesKeepsTheWholeGreen)
{
    read();
    initialize();
    auto* control = node(2)->intersection_control;
    Control_Plan_Implementation& plan = *control->current_control_plan;
    plan.control_type = Control_Types::YIELD_SIGN;
    plan.add_approaches(node(2)); // the sign reader leaves the node's plan without approaches
    plan.approach_of(link(1, 0))->has_right_of_way = 0;
    update(control, 0);
    for (Movement* m : link(1, 0)->outbound_turn_movements)
    {
        EXPECT_EQ(m->green_time, 6.0f);
        EXPECT_EQ(m->right_of_way_flag, 0);
    }
    plan.yield_approaches.push_back(plan.approach_of(link(1, 0)));
    plan.yield_approaches.push_back(plan.approach_of(link(2, 1)));
    update(control, 6);
    for (Movement* m : link(1, 0)->outbound_turn_movements) EXPECT_EQ(m->green_time, 3.0f);
}

TEST_F(Intersection_Control, TurnTimeAtAssignmentIntervalEndIsFreeFlowPlusLargerOfDelayAndPenalty)
{
    read();
    initialize();
    Movement* east = movement(3, 0, 4, 0);
    // C = 140, G = 30, no outflow: 0.35 C - 0.39 G - 4.5 plus 3.4 - 7.3 G / C.
    const float expected = static_cast<float>(0.35 * 140 - 0.39 * 30 - 4.5) + static_cast<float>(3.4 - 7.3 * (30.0f / 140.0f));
    EXPECT_NEAR(east->_compute_signal_penalty(), expected, 1e-4);

    struct Case
    {
        float link_delay;
        float turn_time;
    };
    for (const Case& c : {Case{0, expected + 13}, Case{50, 63}})
    {
        link(3, 0)->average_delay = c.link_delay;
        network->interval_start = 54; // the last interval of the first assignment interval
        east->_update_state();
        EXPECT_NEAR(east->avg_link_turn_time, c.turn_time, 1e-4);
        EXPECT_NEAR(east->turn_penalty_by_interval[0], expected, 1e-4);
        EXPECT_EQ(east->turn_penalty_by_interval.size(), 2880u);
    }

    // Full green and full outflow: both terms vanish and the floor of 8 s holds.
    for (const auto& phase : node(5)->intersection_control->current_control_plan->phases) phase->green_time = 140;
    link(3, 0)->link_moe_data.link_out_flow_ratio = 1;
    EXPECT_EQ(east->_compute_signal_penalty(), 8.0f);
}

TEST_F(Intersection_Control, SignPenaltiesByNodeAndApproach)
{
    read();
    initialize();
    const float base = 5 * std::pow(300.0f / 1100.0f, 6.0f);
    struct Case
    {
        Movement* m;
        Turn_Types::Turn_Movement_Type_Keys type;
        float penalty;
    };
    const Case cases[] = {
        {movement(1, 0, 8, 0), Turn_Types::LEFT_TURN, 8},     // all-way stop at 2: 1 -> 2 -> 5
        {movement(1, 0, 2, 0), Turn_Types::THROUGH_TURN, 6},  // 1 -> 2 -> 3
        {movement(7, 0, 10, 0), Turn_Types::THROUGH_TURN, base},      // two-way stop at 4, free approach
        {movement(3, 1, 7, 1), Turn_Types::LEFT_TURN, base + 10},     // stop approach from 5, left to 1
        {movement(3, 1, 10, 0), Turn_Types::RIGHT_TURN, base + 8},    // stop approach from 5, right to 7
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.m->movement_type, c.type);
        EXPECT_NEAR(c.m->_compute_sign_penalty(), c.penalty, 1e-5);
    }
}

TEST_F(Intersection_Control, ProhibitedMovementsStartAtTheProhibitiveCost)
{
    read();
    Movement* banned = movement(3, 0, 4, 0);
    banned->movement_rule = 0;
    initialize();
    EXPECT_EQ(banned->avg_turn_penalty, 9999999.0f);
    EXPECT_EQ(banned->avg_link_turn_time, 9999999.0f + 13.0f);
    Movement* allowed = movement(3, 0, 11, 0);
    EXPECT_EQ(allowed->avg_turn_penalty, 0.0f);
    EXPECT_EQ(allowed->avg_link_turn_time, 13.0f);
}

TEST_F(Intersection_Control, UncontrolledNodeGivesAllowedMovementsTheWholeInterval)
{
    read();
    Movement* banned = movement(4, 0, 12, 0); // 5 -> 6 -> 9
    banned->movement_rule = 0;
    initialize();
    update(node(6)->intersection_control, 0);
    for (Movement* m : link(4, 0)->outbound_turn_movements) EXPECT_EQ(m->green_time, m == banned ? 0.0f : 6.0f);
}
TEST_F(Intersection_Control, OutsideControlInstallsThePendingPlanOnlyWhenItIsDue)
{
    // Interval starting at 08:00:00 (t = 28800); the plan's own cycle started at midnight.
    flow_settings.simulation_start_time = 28800;
    struct Case
    {
        float pending_start;
        bool installed;
    };
    for (const Case& c : {Case{28802, false}, Case{28801, true}, Case{28800, true}, Case{20000, true}})
    {
        read();
        initialize();
        auto* control = node(5)->intersection_control;
        take_over(control);
        Control_Plan_Implementation& pending = *control->api_pending_plan;
        pending.starting_time = c.pending_start;
        // The outside controller's greens land in the phases the current plan shares.
        for (const auto& phase : pending.phases) phase->green_time = 20;
        update(control, 0);

        const Control_Plan_Implementation& plan = *control->current_control_plan;
        EXPECT_EQ(control->active_control_type, Control_Types::API_CONTROL) << c.pending_start;
        EXPECT_EQ(plan.phases.front(), pending.phases.front());
        if (c.installed)
        {
            EXPECT_EQ(plan.starting_time, c.pending_start);
            EXPECT_EQ(plan.cycle_length, 4 * (20 + 3 + 2));
            EXPECT_EQ(plan.cycle_starting_time, static_cast<std::int32_t>(c.pending_start));
            EXPECT_EQ(plan.cycle_leftover_time, 100 - 6); // set up, then one interval run
            EXPECT_EQ(phase_green(control, 1), 6.0f);
            EXPECT_EQ(phase_green(control, 4), 0.0f);
            EXPECT_EQ(control->api_base_plan->starting_time, c.pending_start);
            EXPECT_EQ(control->api_base_plan->phases, plan.phases);
            EXPECT_EQ(pending.starting_time, velmora::End_Time_t().value()); // not installed again
        }
        else
        {
            // Still the reader's plan, on its clock from midnight: 28800 s is 100 s into its 140 s cycle.
            EXPECT_EQ(plan.starting_time, 0.0f);
            EXPECT_EQ(plan.cycle_length, 140);
            EXPECT_EQ(plan.cycle_leftover_time, 40 - 6);
            EXPECT_EQ(pending.starting_time, c.pending_start);
        }
        network.reset();
    }
}

TEST_F(Intersection_Control, OutsideControlJumpsToTheRequestedPhase)
{
    read();
    initialize();
    auto* control = node(5)->intersection_control;
    take_over(control);
    const Control_Plan_Implementation& plan = *control->current_control_plan;
    update(control, 0); // elapsed 0 -> 6, phase 1 green
    ASSERT_EQ(plan.cycle_leftover_time, 134);

    // Phase 1 is cut to yellow at once (elapsed 30); the jump waits for phase 2's green.
    control->_switch_to_phase(3);
    EXPECT_TRUE(control->phase_switch_requested);
    EXPECT_EQ(control->requested_phase, 3);
    EXPECT_EQ(plan.cycle_leftover_time, 110);
    EXPECT_EQ(plan.cycle_ending_time, 140 - 24);
    update(control, 6); // [30, 36): phase 1 yellow and red, phase 2 green from 35
    EXPECT_TRUE(control->phase_switch_requested);
    EXPECT_EQ(phase_green(control, 1), 0.0f);
    EXPECT_EQ(phase_green(control, 2), 1.0f);
    update(control, 12); // phase 2 green at elapsed 36: jump to 1 s into phase 3's green (elapsed 71)
    EXPECT_FALSE(control->phase_switch_requested);
    EXPECT_EQ(phase_green(control, 2), 0.0f);
    EXPECT_EQ(phase_green(control, 3), 6.0f);
    EXPECT_EQ(plan.cycle_leftover_time, 140 - 77);

    // Asking for the phase in force restarts it 1 s into its green.
    control->_switch_to_phase(3);
    EXPECT_FALSE(control->phase_switch_requested);
    EXPECT_EQ(plan.cycle_leftover_time, 140 - 71);
    // A requested phase the plan does not have is never jumped to.
    control->phase_switch_requested = true;
    control->requested_phase = 5;
    update(control, 18);
    EXPECT_TRUE(control->phase_switch_requested);
    EXPECT_EQ(plan.cycle_leftover_time, 140 - 77);
}

TEST_F(Intersection_Control, OutsideControlEndsAtThePlanSwitch)
{
    struct Case
    {
        float start;
        std::int32_t control_type;
    };
    // The interval reaching midnight switches to the next plan (here the same one) and its own type.
    for (const Case& c : {Case{86388, Control_Types::API_CONTROL}, Case{86394, Control_Types::PRE_TIMED_SIGNAL}})
    {
        flow_settings.simulation_start_time = c.start;
        read();
        initialize();
        auto* control = node(5)->intersection_control;
        take_over(control);
        update(control, 0);
        EXPECT_EQ(control->active_control_type, c.control_type) << c.start;
        EXPECT_EQ(control->current_control_plan, control->control_plan_data_array[0].get());
        network.reset();
    }
}

// End-of-run turn times mixed with a historical turn table of two hourly rows from 01:00 (the table ends
// at 03:00); a weight of 0.25 keeps a quarter of the run's own value.
TEST_F(Intersection_Control, EndOfRunTurnTimesBlendWithTheHistoricalTable)
{
    using Routing_Components::Implementations::Routable_Network_Implementation;
    read();
    initialize();
    Movement* east = movement(3, 0, 4, 0);
    auto& table = Routable_Network_Implementation::_turn_moe_data;
    auto& columns = Routable_Network_Implementation::_turn_id_to_moe_data;
    struct Reset
    {
        ~Reset()
        {
            Routable_Network_Implementation::_turn_moe_data = {};
            Routable_Network_Implementation::_turn_id_to_moe_data.clear();
        }
    } reset;
    table._num_records = 2;
    table._start_time = 3600;
    table._timestep = 3600;
    table._num_timesteps = 2;
    table._end_time = 10800;
    table._data = {1, 100, 2, 200};
    columns[static_cast<std::uint32_t>(east->uuid) + 1000] = 0;
    flow_settings.time_dependent_routing = true;
    flow_settings.skim_averaging_factor = 0.25f;
    flow_settings.num_assignment_intervals_per_aggregation_interval = 0;

    const auto run_end = [&] {
        east->turn_penalty_by_interval.assign(static_cast<std::size_t>(flow_settings.num_assignment_intervals()), 40.0f);
        east->_calculate_moe_for_assignment_interval_from_outbound_link_end();
    };
    expect_error(run_end, "Turn UUID (" + std::to_string(east->uuid) + ") not found in historic set.");

    columns[static_cast<std::uint32_t>(east->uuid)] = 1;
    run_end();
    struct Case
    {
        std::size_t interval; // of 60 s
        float historical;
    };
    const Case cases[] = {
        {0, 100},   // before the table's start: its first row
        {60, 100},  // 01:00
        {120, 200}, // 02:00
        {180, 100}, // 03:00 wraps to 00:00, before the start: first row, not row -1
        {240, 100}, // 04:00 wraps to 01:00
        {300, 200}, // 05:00 wraps to 02:00
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(east->turn_time_by_interval[c.interval], 0.75f * c.historical + 0.25f * 40) << c.interval;

    flow_settings.time_dependent_routing = false;
    run_end();
    EXPECT_EQ(east->turn_time_by_interval[180], 40.0f);
}

// A control without signals sleeps until the update that runs its plan switch test: the number of intervals to
// it is the first interval from t on, day after day, whose time of day d has d < ending <= d + interval, as the
// test itself decides; none when no interval of the day ever has it.
TEST(Plan_Switch_Wake, IntervalsToTheUpdateThatSwitchesAreThoseTheTestAwaits)
{
    constexpr std::int32_t day = 86400;
    const auto awaited = [](std::int32_t t, std::int32_t ending, std::int32_t interval) {
        for (std::int32_t j = 1; j <= 3 * day / interval; ++j)
        {
            const std::int32_t d = (t + j * interval) % day;
            if (d < ending && ending <= d + interval) return j;
        }
        return 0;
    };
    struct Case
    {
        std::int32_t t, ending, interval;
    };
    const std::vector<Case> cases = {
        {0, 21600, 6},       // a morning plan end on the interval grid
        {21594, 21600, 6},   // the interval just before it runs the test
        {21600, 21600, 6},   // just after: tomorrow's
        {0, 21603, 6},       // an end inside an interval
        {86394, 86400, 6},   // the day's last interval, run from itself: the next day's
        {86388, 86400, 6},   // and from the one before
        {100, 86400, 6},     // a start off midnight's grid reaches the day's end with its own residue
        {5, 3, 6},           // an end before the first interval's end: only an interval from 0 reaches it
        {0, 3, 6},
        {0, 0, 6},           // nothing ends at midnight's start
        {30000, 90000, 6},   // an end after the day: never
        {7, 21600, 7},       // intervals that divide no hour
        {0, 43200, 3600},
    };
    for (const Case& c : cases)
    {
        const std::int32_t expected = awaited(c.t, c.ending, c.interval);
        const std::int32_t intervals = Intersection_Control_Implementation::intervals_to_plan_switch(c.t, c.ending, c.interval);
        // Intervals that do not divide the day may leave it undecided; then the control stays awake.
        if (intervals < 0) EXPECT_NE(day % c.interval, 0) << c.t << " " << c.ending << " " << c.interval;
        else EXPECT_EQ(intervals, expected) << c.t << " " << c.ending << " " << c.interval;
    }
}
} // namespace
