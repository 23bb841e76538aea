// The harness's fakes answer through the model's own queries: skims set by zone pair and hour reach the
// network's travel times and generalised-cost statistics; the canned router leaves a trip as a route event
// would, so that the person's mover drives it or lets it arrive without simulation.
#include <string>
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

// A trip the canned router found is driven by the person's mover from the first link of the canned route; one it
// did not find arrives without simulation after the skimmed time. The router keeps each trip with its departure.
TEST(Person_Fakes, TheMoverDrivesACannedRouteAndLetsALostTripArriveWithoutSimulation)
{
    for (const bool found : {true, false})
    {
        SCOPED_TRACE(found);
        Person_Harness harness;
        Fake_Skims skims(*harness.network, 60);
        skims.both_ways(0, 1, 10);
        Household* household = harness.household(0);
        Person* person = harness.person(household, 40);
        Model::vehicle_type car;
        person->vehicle = &car;
        car.person = person;
        Movement_Plan* trip = harness.movement_plan();
        trip->_Update_Locations(harness.location(0), harness.location(1));
        trip->set_mode(Modes::SOV);
        trip->departure_time = 1000;
        Plan* activity = harness.plan<Plan>(person->planner);
        activity->activity_type = Activity_Components::Types::SOCIAL_ACTIVITY;
        activity->location = trip->destination_location;
        activity->start_time = 1600;
        activity->movement_plan = trip;
        trip->activity_plan = activity;
        person->scheduler->activities.push_back(activity);
        person->_Mover()->movement_plan = trip;

        Canned_Router router;
        router.answer = {found, 130, std::vector<velmora::global_edge_id>{{0, 2}, {0, 4}},
                         std::vector<float>{60, 130}};
        router.route(*trip);
        ASSERT_EQ(router.requests.size(), 1u);
        EXPECT_EQ(router.requests[0].trip, trip);
        EXPECT_EQ(router.requests[0].departure, 1000);

        Log_Capture log;
        Person_Harness::set_clock(1000, 18);
        velmora::Event_Response response;
        Mover::Movement_Event_Controller(person->_Mover(), response);
        Mover* mover = person->_Mover();
        if (found)
        {
            ASSERT_EQ(trip->trajectory.size(), 2u);
            auto* first = trip->trajectory.front()->link;
            EXPECT_EQ(first->dbid, 1);
            EXPECT_EQ(first->link_origin_vehicle_queue.size(), 1u) << "the car enters the canned route";
            EXPECT_EQ(car.movement_plan, trip);
            EXPECT_FALSE(mover->artificial_arrival_pending);
            first->link_origin_vehicle_queue.clear();
        }
        else
        {
            EXPECT_TRUE(trip->trajectory.empty());
            EXPECT_NE(log.text().find("invalid movement trajectory specified.  Trip advanced to end-point without "
                                      "simulation."),
                      std::string::npos);
            EXPECT_TRUE(mover->artificial_arrival_pending);
            EXPECT_EQ(mover->artificial_arrival_time, 1600) << "ten skimmed minutes after now";
        }
        EXPECT_EQ(person->current_location, harness.location(1));
        person->vehicle = nullptr;
        car.person = nullptr;
        car.movement_plan = nullptr;
    }
}
} // namespace
