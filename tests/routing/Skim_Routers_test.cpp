// The skim routers' schedule and results, and the skim tree's relaxation on a small transit line.
#include <cfloat>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "multimodal_search_fixtures.h"
#include "routing/Multimodal_Neighbors.h"
#include "routing/Skim_Routing_Implementation.h"

namespace
{
using namespace Routing_Components::Implementations;
using velmora::multimodal_attributes;
using velmora::Routing_Data;
using velmora::test::Transit_Line;
namespace Modes = Vehicle_Components::Types;

TEST(Skim_Schedule, NextRunTimes)
{
    const std::vector<float> ends = {360.0f, 720.4f, 1440.0f};
    const float end_of_run = 86400.0f;
    struct Case
    {
        const char* name;
        std::int32_t current;
        bool road;
        float low, high; // the run falls in [low, high]
    };
    const Case cases[] = {
        {"road, first interval", 0, true, 21600.0f, 43200.0f},
        {"road, rounded interval end", 1, true, 43200.0f, 86400.0f},
        {"road, last interval: between its end and the end of the run", 2, true, 86400.0f, 86400.0f},
        {"multimodal: the middle", 0, false, 32400.0f, 32400.0f},
        {"multimodal: the middle, rounded down", 1, false, 64800.0f, 64800.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (std::int32_t origin : {1, 7, 12345})
        {
            const float t = next_skim_run_time(ends, c.current, end_of_run, c.road, origin, 42, 60.0f);
            EXPECT_GE(t, c.low);
            EXPECT_LE(t, c.high);
            EXPECT_EQ(t, std::floor(t / 60.0f) * 60.0f) << "a whole minute";
            EXPECT_EQ(t, next_skim_run_time(ends, c.current, end_of_run, c.road, origin, 42, 60.0f));
        }
    }
    // A road run time depends on the origin and the seed.
    std::vector<float> times;
    for (std::int32_t origin = 1; origin <= 20; ++origin)
        times.push_back(next_skim_run_time(ends, 0, end_of_run, true, origin, 42, 60.0f));
    EXPECT_NE(std::count(times.begin(), times.end(), times.front()), 20);
}

TEST(Skim_Results, UnreportedDestinationsAreUnreachable)
{
    Skim_Routing_Implementation road;
    road._travel_times = {12.0f};
    road._tolls = {1.0f};
    road._distances = {100.0f};
    road._destination_index = {{4, 0}};
    EXPECT_TRUE(road.road_skim(4).reached());
    EXPECT_EQ(road.road_skim(4).travel_time, 12.0f);
    EXPECT_FALSE(road.road_skim(5).reached());
    EXPECT_EQ(road.road_skim(5).travel_time, FLT_MAX);

    Multimodal_Skim_Routing_Implementation transit;
    transit._bus_ivt_times = {100.0f};
    transit._rail_ivt_times = {20.0f};
    transit._comm_rail_ivt_times = {3.0f};
    transit._destination_index = {{8, 0}};
    EXPECT_EQ(transit._Get_Transit_IVTT_To_Destination(8), 123.0f);
    EXPECT_EQ(transit._Get_Transit_IVTT_To_Destination(9), FLT_MAX);
}

// Relaxes the neighbours of W1 (at time 0, no boarding yet) with the skim tree's moves.
class Skim_Relaxation : public testing::Test
{
protected:
    Routing_Data& relax_from_w1(Modes::Vehicle_Type_Keys mode)
    {
        line.build();
        data = Routing_Data{};
        data._mode = mode;
        data._start_time = 0;
        data._value_of_time = 18.0f;
        data._direct_time_estimate = FLT_MAX;
        data.waitWeight = 1.0f;
        data.ivtWeight = 1.0f;
        data.capacityBeta = line.parameters()._capacityBeta;
        data.capacityAlpha = 1.0f;
        data.transitWaitCountThreshold = 5.0f;
        data.maxWalkTime = FLT_MAX;
        data.walkWeight = 1.0f;
        multimodal_attributes& w1 = line.edge(line.w1);
        w1._cost_from_origin = 0.0f;
        w1._time_from_origin = 0.0f;
        velmora::clear_transit_label(w1);
        velmora::touch(w1, data);
        velmora::for_each_connection_group(w1, [&](velmora::Multimodal_Connection_Group& group) {
            velmora::Visit_Multimodal_Neighbors_Skim(group, agent, w1, data, line.context, 0.0f);
        });
        return data;
    }
    Transit_Line line;
    velmora::Multimodal_Skim_Tree_Agent_Implementation agent;
    Routing_Data data;
};

TEST_F(Skim_Relaxation, FirstWaitFromTheHeadway)
{
    struct Case
    {
        const char* name;
        std::vector<float> loads; // of the trips at 600, 1200 and 1800 s; 80 fills a 40-seat bus
        std::int32_t taken;       // index of the trip boarded
    };
    const Case cases[] = {
        {"first trip: half its wait", {0, 0, 0}, 1},
        {"middle trip: a quarter of the gap between its neighbours", {80, 0, 0}, 2},
        {"last trip: half the gap to the one before", {80, 80, 0}, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        line.trips.clear();
        line.patterns[0].trips.clear();
        line.add_trip(0, 600, 900, c.loads[0]);
        line.add_trip(0, 1200, 1500, c.loads[1]);
        line.add_trip(0, 1800, 2100, c.loads[2]);
        velmora::Search_State_Guard guard(relax_from_w1(Modes::BUS));
        const multimodal_attributes& t1 = line.edge(line.t1);
        ASSERT_NE(t1._transit_trip, nullptr);
        EXPECT_EQ(t1._transit_trip->index, c.taken);
        EXPECT_EQ(t1._bus_wait_time, 300.0f);
        EXPECT_EQ(t1._estimated_cost_origin_destination, t1._cost_from_origin) << "no heuristic";
    }
}

TEST_F(Skim_Relaxation, RoomIsTwiceTheSeats)
{
    struct Case
    {
        float load;
        bool boarded, crowded;
    };
    for (const Case& c : {Case{55.0f, true, true}, Case{60.0f, false, false}, Case{40.0f, true, false}})
    {
        SCOPED_TRACE(c.load);
        line.trips.clear();
        line.patterns[0].trips.clear();
        line.add_trip(0, 600, 900, c.load, 30, 0);
        line.parameters()._capacityBeta = 0.8f;
        velmora::Search_State_Guard guard(relax_from_w1(Modes::BUS));
        const multimodal_attributes& t1 = line.edge(line.t1);
        EXPECT_EQ(t1._transit_trip != nullptr, c.boarded);
        if (c.boarded)
            EXPECT_EQ(t1._capacity_penalty > 0.0f, c.crowded);
    }
}
} // namespace
