// The harness's fakes answer through the model's own queries: skims set by zone pair and hour reach the
// network's travel times and generalised-cost statistics; the canned router leaves a trip as a route event
// would.
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Person_Harness.h"
#include "activity_simulator/fakes/Canned_Router.h"
#include "activity_simulator/fakes/Fake_Skims.h"

namespace
{
using namespace person_test;
namespace Modes = Vehicle_Components::Types;

TEST(Person_Fakes, SkimsSetInCodeReachTheNetworksQueries)
{
    Person_Harness harness;
    Fake_Skims skims(*harness.network, 60);
    skims.both_ways(0, 1, 10);
    // 7:00-8:00 and 8:00-9:00 differ: 10 and 20 minutes, $1 each, at $12 an hour (5 minutes).
    skims.minutes_at(7.5f * 3600, 0, 1, 10, 1);
    skims.minutes_at(8.5f * 3600, 0, 1, 20, 1);
    auto& network = *harness.network;
    EXPECT_EQ(network.Get_TTime(harness.location(0), harness.location(1), Modes::SOV, 3600, false, false), 600);
    EXPECT_EQ(network.Get_TTime(harness.location(1), harness.location(0), Modes::BUS, 3600, false, false), 600);
    EXPECT_EQ(network.Get_TTime(harness.location(0), harness.location(0), Modes::SOV, 3600, false, false), 0);
    EXPECT_EQ(network.Get_TTime(harness.location(0), harness.location(1), Modes::SOV, 8.5f * 3600, false, false),
              1200);
    EXPECT_EQ(skims.los(0, 1, 8.5f * 3600)->auto_los.auto_cost, 1);
    const auto [mean, spread] =
        network._Get_GenCost_Statistics(network.zones_by_index.at(0), network.zones_by_index.at(1), Modes::SOV, 7,
                                        9, 12);
    EXPECT_FLOAT_EQ(mean, 20);
    EXPECT_FLOAT_EQ(spread, 0.5f);
}

TEST(Person_Fakes, TheCannedRouterRecordsItsRequestsAndAnswersAsScripted)
{
    Person_Harness harness;
    Canned_Router router;
    Movement_Plan* found = harness.movement_plan();
    found->departure_time = 1000;
    router.answer = {true, 130, std::vector<velmora::global_edge_id>{{0, 2}, {0, 4}}, std::vector<float>{60, 130}};
    router.route(*found);
    Movement_Plan* lost = harness.movement_plan();
    lost->departure_time = 2000;
    router.answer.found = false;
    router.route(*lost);

    ASSERT_EQ(router.requests.size(), 2u);
    EXPECT_EQ(router.requests[0].trip, found);
    EXPECT_EQ(router.requests[1].departure, 2000);
    EXPECT_TRUE(found->routed);
    EXPECT_EQ(found->arrival_time, 1130);
    EXPECT_EQ(found->routed_travel_time, 130);
    ASSERT_EQ(found->trajectory.size(), 2u);
    EXPECT_FALSE(lost->routed);
    EXPECT_TRUE(lost->trajectory.empty());
}
} // namespace
