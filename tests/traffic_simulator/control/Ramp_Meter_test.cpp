// Ramp meters: which on-ramps get one, the occupancy feedback of the rate update and the meter as an agent.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/World.h"
#include "routing/Routable_Network_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/Traffic_Agents.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/control/Ramp_Metering_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"

namespace
{
using Network_Components::Implementations::Network_Implementation;
using Ramp_Meter = Ramp_Metering_Components::Implementations::Ramp_Metering_Implementation;
using Link = Network_Implementation::Link;
using Traffic_Simulator::flow_settings;
namespace Link_Types = Link_Components::Types;

constexpr float feet_per_metre = 1250.0f / 381.0f;

class Ramp_Meters : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        flow_settings = {};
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
        Traffic_Simulator::register_ramp_meters();
        auto configuration = velmora::Simulation_Configuration::Standard(workers, iterations);
        velmora::World::Instance()->Initialize_Simulation(configuration);
        world_started = true;
    }

    // A road link at 1800 veh/h/lane, 60 mph, 0.124 veh/m/lane of jam density, with its own end nodes.
    Link* add_link(int id, Link_Types::Link_Type_Keys type, int lanes = 1, float length = 500)
    {
        Link* link = network.create_link();
        link->dbid = id;
        link->link_type = type;
        link->num_lanes = link->initial_num_lanes = lanes;
        link->length = length;
        link->speed_limit = link->initial_speed_limit = 60;
        link->_set_traffic_parameters(0.5f, 0.124f, 26.8224f);
        link->upstream_intersection = network.create_intersection();
        link->downstream_intersection = network.create_intersection();
        network._add_link(link);
        return link;
    }

    void connect(Link* from, Link* to)
    {
        auto* movement = network.create_turn_movement();
        movement->inbound_link = from;
        movement->outbound_link = to;
        movement->movement_type = Turn_Movement_Components::Types::THROUGH_TURN;
        movement->movement_rule = 1;
        movement->uuid = 100 + static_cast<int>(network.turn_movements.size());
        from->outbound_turn_movements.push_back(movement);
        to->inbound_turn_movements.push_back(movement);
        network.turn_movements.push_back(movement);
        network.all_turn_movements.push_back(movement);
    }

    // feeder -> ramp -> downstream
    Link* chain(int id, Link_Types::Link_Type_Keys feeder, Link_Types::Link_Type_Keys downstream, int lanes = 1,
                float downstream_length = 500)
    {
        Link* in = add_link(id, feeder);
        Link* ramp = add_link(id + 1, Link_Types::ON_RAMP, lanes);
        connect(in, ramp);
        connect(ramp, add_link(id + 2, downstream, 2, downstream_length));
        return ramp;
    }

    // A metered 1-lane ramp onto a 2-lane freeway link of 1000 ft, its factors as the links' initialisation
    // leaves them, uncontrolled rate 1800 veh/h/lane.
    Ramp_Meter& single_meter()
    {
        Link* ramp = chain(1, Link_Types::ARTERIAL, Link_Types::FREEWAY, 1, 1000.0f / feet_per_metre);
        for (Link* link : network.links) link->weather_capacity_factor = link->accident_capacity_factor = 1;
        Traffic_Simulator::create_ramp_meters(network);
        EXPECT_EQ(network.ramp_meters.size(), 1u);
        Ramp_Meter& meter = *network.ramp_meters.front();
        EXPECT_EQ(meter.ramp_link, ramp);
        meter.enabled = true;
        return meter;
    }

    // The update of the interval starting at t (seconds from the run's start).
    void update_at(Ramp_Meter& meter, float t)
    {
        network.interval_start = t;
        meter._ramp_metering_update();
    }

    Network_Implementation network;
    bool world_started = false;
};

TEST_F(Ramp_Meters, OnlyRampsFromTheLocalNetworkIntoAFreewayWithLanesGetAMeter)
{
    start_world(1, 100);
    traffic_test::Log_Capture log;
    const Link* two_lanes = chain(1, Link_Types::ARTERIAL, Link_Types::FREEWAY, 2, 800);
    Link* two_ways = chain(4, Link_Types::ARTERIAL, Link_Types::FREEWAY);
    connect(two_ways, add_link(7, Link_Types::ARTERIAL));
    chain(10, Link_Types::LOCAL, Link_Types::ARTERIAL);      // leads to an arterial
    chain(13, Link_Types::ON_RAMP, Link_Types::FREEWAY);     // fed from another ramp
    chain(16, Link_Types::FREEWAY, Link_Types::EXPRESSWAY);  // fed from a freeway
    const Link* from_local = chain(19, Link_Types::LOCAL, Link_Types::EXPRESSWAY);
    chain(22, Link_Types::ARTERIAL, Link_Types::FREEWAY, 0); // no lanes
    Link* unfed = add_link(25, Link_Types::ON_RAMP);         // no inbound movement
    connect(unfed, add_link(26, Link_Types::FREEWAY));

    Traffic_Simulator::create_ramp_meters(network);

    ASSERT_EQ(network.ramp_meters.size(), 2u);
    const Ramp_Meter& first = *network.ramp_meters[0];
    EXPECT_EQ(first.ramp_meter_id, 0);
    EXPECT_EQ(first.ramp_link, two_lanes);
    EXPECT_EQ(first.downstream_link->dbid, 3);
    EXPECT_FLOAT_EQ(first.alpha, 35.0f);
    EXPECT_FLOAT_EQ(first.detector_length, 800 * feet_per_metre);
    EXPECT_FALSE(first.enabled);
    EXPECT_EQ(first.starting_time, 0);
    EXPECT_EQ(first.ending_time, 86400);
    EXPECT_EQ(first.updating_interval, 60);
    EXPECT_FLOAT_EQ(first.target_occupancy, 0.2f);
    EXPECT_EQ(network.ramp_meters[1]->ramp_meter_id, 1);
    EXPECT_EQ(network.ramp_meters[1]->ramp_link, from_local);
    EXPECT_FLOAT_EQ(network.ramp_meters[1]->alpha, 70.0f);

    const std::string text = log.text();
    EXPECT_NE(text.find("NOTICE reading ramp metering data...\n"), std::string::npos);
    EXPECT_NE(text.find("WARN ramp link 23 direction 0 has no lanes: it gets no ramp meter\n"), std::string::npos);
    EXPECT_EQ(text.find("number of ramp meters"), std::string::npos);
}

TEST_F(Ramp_Meters, EveryTenthMeterLogsTheCount)
{
    start_world(1, 100);
    for (int i = 0; i < 21; ++i) chain(3 * i + 1, Link_Types::ARTERIAL, Link_Types::FREEWAY);
    traffic_test::Log_Capture log;
    Traffic_Simulator::create_ramp_meters(network);
    EXPECT_EQ(network.ramp_meters.size(), 21u);
    const std::string text = log.text();
    EXPECT_NE(text.find("INFO number of ramp meters = 10\n"), std::string::npos);
    EXPECT_NE(text.find("INFO number of ramp meters = 20\n"), std::string::npos);
    EXPECT_EQ(text.find("number of ramp meters = 21"), std::string::npos);
}

// 6 s intervals: the intervals starting up to 60 s only warm up; the first update comes in the interval
// starting at 114 s and averages the nine intervals since the warm-up, even though the freeway was fuller
// during it. 30 vehicles on 2 lanes of 1000 ft give 0.3, and alpha 70 takes 7 from the rate at every update.
// Later updates average ten intervals each.
TEST_F(Ramp_Meters, FirstUpdateAveragesTheIntervalsAfterTheWarmUp)
{
    start_world(1, 100);
    Ramp_Meter& meter = single_meter();
    Link& ramp = *meter.ramp_link;
    Link& freeway = *meter.downstream_link;
    std::vector<float> changed_at;
    float rate = ramp.maximum_flow_rate;
    ASSERT_FLOAT_EQ(rate, 1800.0f);
    for (int t = 0; t <= 234; t += 6)
    {
        freeway.link_num_vehicles_in_link = t <= 60 ? 100 : 30;
        update_at(meter, float(t));
        if (ramp.maximum_flow_rate != rate) changed_at.push_back(float(t));
        rate = ramp.maximum_flow_rate;
    }
    EXPECT_EQ(changed_at, (std::vector<float>{114, 174, 234}));
    EXPECT_NEAR(ramp.maximum_flow_rate, 1800.0f - 3 * 7.0f, 1e-2f);
    EXPECT_FLOAT_EQ(meter.accumulated_occupancy, 0.0f);
}

// One update from a given rate, with the freeway holding the same number of vehicles in every interval since
// the warm-up: the occupancy is vehicles x 20 ft / 2 lanes / 1000 ft, 1 at most. The rate stays between the
// minimum and the uncontrolled rate U.
struct Rate_Case
{
    const char* name;
    int vehicles; // on the freeway link
    float rate_before;
    float capacity_factor; // weather: U = 1800 x factor
    float rate_after;
};

class Ramp_Meter_Rates : public Ramp_Meters, public testing::WithParamInterface<Rate_Case>
{
};

TEST_P(Ramp_Meter_Rates, UpdateFollowsOccupancyWithinBounds)
{
    const Rate_Case& c = GetParam();
    start_world(1, 100);
    Ramp_Meter& meter = single_meter();
    meter.ramp_link->weather_capacity_factor = c.capacity_factor;
    meter.ramp_link->maximum_flow_rate = c.rate_before;
    meter.downstream_link->link_num_vehicles_in_link = c.vehicles;
    for (int t = 0; t <= 114; t += 6) update_at(meter, float(t));
    EXPECT_NEAR(meter.ramp_link->maximum_flow_rate, c.rate_after, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ramp_Meter_Rates,
    testing::Values(Rate_Case{"Occupancy03", 30, 1000, 1, 993},
                    Rate_Case{"OccupancyAboveOneCountsAsOne", 300, 1000, 1, 1000 - 0.8f * 70},
                    Rate_Case{"EmptyFreewayRaisesTheRate", 0, 1000, 1, 1014},
                    Rate_Case{"NeverAboveUncontrolled", 0, 1795, 1, 1800},
                    Rate_Case{"UncontrolledFollowsTheWeather", 0, 1795, 0.5f, 900},
                    Rate_Case{"NeverBelowTheMinimum", 300, 10, 1, 0.15f},
                    Rate_Case{"MinimumWhenUncontrolledIsBelowIt", 0, 1000, 0.00005f, 0.15f}),
    [](const testing::TestParamInfo<Rate_Case>& info) { return std::string(info.param.name); });

// Outside [starting_time, ending_time - L] as times of day, or disabled, the ramp gets its uncontrolled rate and
// nothing is summed; inside it the rate is left to the updates.
TEST_F(Ramp_Meters, OutsideTheActivePeriodTheRampIsUncontrolled)
{
    start_world(1, 100);
    Ramp_Meter& meter = single_meter();
    meter.starting_time = 7 * 3600;
    meter.ending_time = 9 * 3600;
    meter.downstream_link->link_num_vehicles_in_link = 30;
    // From 06:00:30, so that no interval below ends an updating interval.
    flow_settings.simulation_start_time = 6 * 3600 + 30;
    struct Case
    {
        float t; // from the run's start
        bool enabled;
        bool uncontrolled;
    };
    for (const Case& c : {Case{3564, true, true}, Case{3570, true, false}, Case{10764, true, false},
                          Case{10765, true, true}, Case{10770, true, true}, Case{4002, false, true},
                          Case{86400 + 3570, true, false}})
    {
        meter.enabled = c.enabled;
        meter.ramp_link->maximum_flow_rate = 500;
        meter.accumulated_occupancy = 0;
        update_at(meter, c.t);
        EXPECT_FLOAT_EQ(meter.ramp_link->maximum_flow_rate, c.uncontrolled ? 1800.0f : 500.0f) << c.t;
        EXPECT_FLOAT_EQ(meter.accumulated_occupancy, c.uncontrolled ? 0.0f : 600.0f) << c.t;
    }
}

// With the freeway link asleep (its vehicles and lanes fixed), a meter that rests for the intervals _rest gives
// and catches up when it steps again is, at every step, where the meter stepping every interval is: the sums
// after the catch-up match those of the interval before, and the rate never changes in an interval it skips.
struct Rest_Case
{
    const char* name;
    int vehicles; // on the freeway
    float rate;   // the ramp's rate at the start
    float occupancy; // summed before the start, over `intervals`
    int intervals;
    int ending_time; // of the active period
    int most_steps;  // the resting meter steps at most this often
};

class Ramp_Meter_Rest : public Ramp_Meters, public testing::WithParamInterface<Rest_Case>
{
};

TEST_P(Ramp_Meter_Rest, RestingMeterFollowsTheMeterSteppingEveryInterval)
{
    const Rest_Case& c = GetParam();
    start_world(1, 100);
    Ramp_Meter& meter = single_meter();
    Link& ramp = *meter.ramp_link;
    meter.downstream_link->asleep = true;
    meter.downstream_link->link_num_vehicles_in_link = c.vehicles;
    meter.ending_time = c.ending_time;
    const auto start = [&] {
        ramp.maximum_flow_rate = c.rate;
        meter.accumulated_occupancy = c.occupancy;
        meter.accumulated_intervals = c.intervals;
    };
    // From 72 s, after the warm-up, for an hour.
    constexpr int first = 72;
    constexpr int count = 600;
    const auto t_of = [](int i) { return float(first + 6 * i); };
    std::vector<Ramp_Meter::State> every;
    start();
    for (int i = 0; i < count; ++i)
    {
        update_at(meter, t_of(i));
        every.push_back(meter._state());
    }
    const auto same = [](const Ramp_Meter::State& a, const Ramp_Meter::State& b) {
        return a.rate == b.rate && a.occupancy == b.occupancy && a.intervals == b.intervals;
    };

    start();
    int steps = 0;
    int i = 0;
    while (i < count)
    {
        network.interval_start = t_of(i);
        if (meter.resting)
        {
            meter._catch_up(t_of(i));
            ASSERT_TRUE(same(meter._state(), every[static_cast<std::size_t>(i - 1)])) << "catching up at " << t_of(i);
        }
        meter._ramp_metering_update();
        ++steps;
        ASSERT_TRUE(same(meter._state(), every[static_cast<std::size_t>(i)])) << "step at " << t_of(i);
        const int rest = meter._rest(t_of(i));
        EXPECT_EQ(meter.resting, rest != 1) << t_of(i);
        const int next = rest == 0 ? count : std::min(count, i + rest);
        for (int j = i + 1; j < next; ++j)
            ASSERT_EQ(every[static_cast<std::size_t>(j)].rate, ramp.maximum_flow_rate) << "skipped " << t_of(j);
        if (rest == 0)
        {
            meter._catch_up(t_of(count));
            EXPECT_TRUE(same(meter._state(), every.back()));
        }
        i = next;
    }
    EXPECT_LE(steps, c.most_steps);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ramp_Meter_Rest,
    testing::Values(
        // Empty at the uncontrolled rate: the meter rests for good at once.
        Rest_Case{"EmptyAtUncontrolled", 0, 1800, 0, 0, 86400, 1},
        // Empty below it: a step at each update until the rate is back at 1800 (+14 per update).
        Rest_Case{"EmptyRecovering", 0, 1700, 0, 0, 86400, 10},
        // Vehicles summed before the freeway slept count in the first update.
        Rest_Case{"EarlierSumCounts", 0, 1800, 3000, 5, 86400, 3},
        // A steady 30 vehicles: the rate falls by 7 at every update.
        Rest_Case{"SteadyQueue", 30, 1800, 0, 0, 86400, 61},
        // The active period ends after half an hour: the rate returns to the uncontrolled one then, and the
        // meter looks two updates ahead at a time.
        Rest_Case{"PeriodEnds", 30, 1800, 0, 0, 1872, 50},
        // A rate below the minimum while the freeway is empty: every update raises it.
        Rest_Case{"LowRate", 0, 0.05f, 0, 0, 86400, 61}),
    [](const testing::TestParamInfo<Rest_Case>& info) { return std::string(info.param.name); });

// A meter does not rest while its freeway link is awake: its vehicles may change in any interval.
TEST_F(Ramp_Meters, NoRestWhileTheFreewayIsAwake)
{
    start_world(1, 100);
    Ramp_Meter& meter = single_meter();
    meter.downstream_link->asleep = false;
    update_at(meter, 72);
    EXPECT_EQ(meter._rest(72), 1);
    EXPECT_FALSE(meter.resting);
    meter.downstream_link->asleep = true;
    EXPECT_EQ(meter._rest(72), 0);
    EXPECT_TRUE(meter.resting);
}

// Scheduled by the start-up step, the meter runs at sub-iteration 7 of every interval: on an empty network it
// raises a lowered rate by 0.2 x 70 at 114 s and 174 s, and stops with the run. The empty ramp sleeps between
// the updates, which wake it: its capacity follows the last rate.
class Ramp_Meter_Agent : public Ramp_Meters, public testing::WithParamInterface<int>
{
};

TEST_P(Ramp_Meter_Agent, RunsEveryIntervalAtSubIterationSeven)
{
    flow_settings.num_simulation_intervals = 30;
    flow_settings.simulation_end_time = 180;
    start_world(GetParam(), 180);
    chain(1, Link_Types::ARTERIAL, Link_Types::FREEWAY);
    Routing_Components::Implementations::Routable_Network_Settings routing;
    routing.num_threads = velmora::World::Instance()->num_threads();
    network._simulation_initialize(routing);
    // The movements belong to no intersection here: their own preparation is left to the test.
    for (auto* movement : network.turn_movements) movement->_initialize_features();
    Traffic_Simulator::create_ramp_meters(network);
    for (Link* link : network.links) link->_Initialize();
    traffic_test::Log_Capture log;
    Traffic_Simulator::schedule_ramp_meters(network);
    ASSERT_EQ(network.ramp_meters.size(), 1u);
    Ramp_Meter& meter = *network.ramp_meters.front();
    EXPECT_TRUE(meter.enabled);
    EXPECT_EQ(meter.next_revision(), velmora::Revision(5, 7));
    EXPECT_NE(log.text().find("NOTICE initializing ramp metering agents...\n"), std::string::npos);
    meter.ramp_link->maximum_flow_rate = 1000;

    velmora::World::Instance()->Start_Turning();

    EXPECT_TRUE(network.run_finished);
    EXPECT_FLOAT_EQ(meter.ramp_link->maximum_flow_rate, 1028.0f);
    EXPECT_FLOAT_EQ(meter.ramp_link->capacity, 6.0f * 1028.0f / 3600.0f); // one lane, 6 s
}

INSTANTIATE_TEST_SUITE_P(Workers, Ramp_Meter_Agent, testing::Values(1, 4));

TEST_F(Ramp_Meters, HandlerAtAnyOtherSubIterationOnlyPrints)
{
    start_world(1, 100);
    Ramp_Meter& meter = single_meter();
    meter.ramp_link->maximum_flow_rate = 500;
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    velmora::World::Instance()->set_current_revision(velmora::Revision(5, 8));
    velmora::Event_Response response{};
    Ramp_Meter::Ramp_Metering_Conditional(&meter, response);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Should never reach here in ramp metering conditional!\n");
    testing::internal::CaptureStdout();
    EXPECT_FLOAT_EQ(meter.ramp_link->maximum_flow_rate, 500.0f);
}
} // namespace
