// A household's day through the person's schedule: two adults and a child whose activities are routed one by
// one and fitted into their days, with the planning outcomes the data logger stores in an output demand
// database. Every time below is worked out by hand from the skimmed times.
#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Person_Harness.h"
#include "activity_simulator/fakes/Canned_Router.h"
#include "activity_simulator/fakes/Demand_Output.h"
#include "activity_simulator/fakes/Fake_Skims.h"
#include "core/Simulation_Thread.h"

namespace
{
using namespace person_test;
using namespace Activity_Components::Types;
namespace Modes = Vehicle_Components::Types;
using Basic_Plan = Model::basic_activity_plan_type;

// Locations 0 (home) and 2 lie in the first zone, 1 and 3 in the second. Within a zone 5 minutes, between the
// zones 10, from a location to itself nothing.
constexpr float within_zone = 300;
constexpr float across_zones = 600;

class Household_Day : public ::testing::Test
{
protected:
    Household_Day() : skims(*harness.network)
    {
        harness.scenario->min_return_home_activity_duration = 1800;
        harness.scenario->write_demand_to_database = true;
        harness.scenario->write_planned_activity_table = true;
        skims.minutes(0, 0, within_zone / 60);
        skims.minutes(1, 1, within_zone / 60);
        skims.both_ways(0, 1, across_zones / 60);
        output = std::make_unique<Demand_Output>(harness, "household_day");
        velmora::__thread_id = 0;
    }
    ~Household_Day() override
    {
        velmora::__thread_id = main_thread;
        output.reset();
    }

    Person* member(Household* household, std::int32_t age)
    {
        Person* p = harness.person(household, age);
        output->add_person_rows({p});
        return p;
    }

    // An activity whose location, mode, start and duration are planned and whose route is still to come: it is
    // in the person's schedule but no neighbour of anything yet.
    Plan* activity(Person* p, std::int32_t sequence, ACTIVITY_TYPES type, std::size_t where, float start,
                   float duration)
    {
        return harness.planned<Plan>(p, sequence, type, where, start, duration, velmora::Revision(1, 2), false);
    }

    // The route step: a trip from `from` timed by the skims, departing in time for the planned start but not
    // before now, routed by the canned router and handed to the schedule.
    template <class Activity> Movement_Plan* route(Activity* a, std::size_t from)
    {
        Movement_Plan* trip = harness.movement_plan();
        trip->activity_plan = a;
        trip->origin_location = harness.location(from);
        trip->destination_location = a->location;
        const float seconds = harness.network->Get_TTime(trip->origin_location, trip->destination_location,
                                                         a->mode, a->start_time, true, false);
        const float now = static_cast<float>(velmora::Current_Time_t().value());
        trip->departure_time = std::max(a->start_time - seconds, now);
        router.answer.seconds = seconds;
        router.route(*trip);
        a->movement_plan = trip;
        a->route_revision = Activity_Components::Implementations::done_revision();
        a->planner->person->scheduler->template _Add_Movement_Plan<Activity>(trip);
        return trip;
    }

    static bool scheduled(const Person* p, const Plan* a)
    {
        const auto& all = p->scheduler->activities;
        return std::find(all.begin(), all.end(), a) != all.end();
    }

    Person_Harness harness;
    Fake_Skims skims;
    Canned_Router router;
    std::unique_ptr<Demand_Output> output;
    const int main_thread = velmora::__thread_id;
};

TEST_F(Household_Day, ActivitiesAreMovedSplitShortenedOrDroppedAndTheOutcomesStored)
{
    Household* household = harness.household(0);
    Person* worker = member(household, 40);
    Person* parent = member(household, 38);
    Person* child = member(household, 10);
    Person_Harness::set_clock(300);

    // The worker: a day at work, then an errand in its middle that splits it.
    Plan* work = activity(worker, 1, WORK_ACTIVITY, 1, 28800, 32400);
    Movement_Plan* to_work = route(work, 0);
    Plan* errand = activity(worker, 2, ERRANDS_ACTIVITY, 3, 43200, 1800);
    Movement_Plan* to_errand = route(errand, 1);
    ASSERT_EQ(worker->scheduler->activities.size(), 3u);
    auto* rest_of_work = static_cast<Basic_Plan*>(worker->scheduler->activities.back());

    // The parent: shopping planned before the day may start, an errand planned while still shopping, leisure
    // after a visit home, and a meal out planned too long for the gap before the leisure.
    Plan* shop = activity(parent, 1, OTHER_SHOPPING_ACTIVITY, 2, 200, 3600);
    Movement_Plan* to_shop = route(shop, 0);
    Plan* business = activity(parent, 2, PERSONAL_BUSINESS_ACTIVITY, 3, 3000, 3600);
    Movement_Plan* to_business = route(business, 2);
    Plan* leisure = activity(parent, 4, LEISURE_ACTIVITY, 2, 12000, 3600);
    Movement_Plan* to_leisure = route(leisure, 0);
    Plan* meal = activity(parent, 3, EAT_OUT_ACTIVITY, 1, 9000, 3600);
    Movement_Plan* to_meal = route(meal, 3);

    // The child: school, a recreation planned during school, and a leisure far too long for the rest of the day.
    Plan* school = activity(child, 1, SCHOOL_ACTIVITY, 3, 28800, 25200);
    Movement_Plan* to_school = route(school, 0);
    Plan* recreation = activity(child, 2, RECREATION_ACTIVITY, 1, 36000, 3600);
    Movement_Plan* to_recreation = route(recreation, 3);
    Plan* long_leisure = activity(child, 3, LEISURE_ACTIVITY, 2, 55000, 60000);
    route(long_leisure, 1);

    // The second part of the work day is routed a second after the split.
    Person_Harness::set_clock(301);
    Movement_Plan* back_to_work = route(rest_of_work, 3);

    // Work: 8:00 to the errand's departure; the second part resumes after the errand with the length it had
    // at the split (work's end 61200 less the departure 42900).
    EXPECT_EQ(work->start_time, 28800);
    EXPECT_EQ(work->end_time(), 42900);
    EXPECT_EQ(to_work->departure_time, 28800 - across_zones);
    EXPECT_EQ(errand->start_time, 43200);
    EXPECT_EQ(to_errand->departure_time, 42900);
    EXPECT_EQ(rest_of_work->activity_type, WORK_ACTIVITY);
    EXPECT_EQ(rest_of_work->sequence_number, 1001);
    EXPECT_EQ(rest_of_work->start_time, 45000 + within_zone);
    EXPECT_EQ(rest_of_work->duration, 61200 - 42900);
    EXPECT_EQ(back_to_work->departure_time, 45000);
    EXPECT_EQ(worker->scheduler->movement_plans, (std::list<Movement_Plan*>{to_work, to_errand, back_to_work}));

    // Shopping cannot start before 396 s plus the trip; the errand waits for the end of shopping and the trip;
    // leisure keeps its time (a visit home fits before it); the meal is cut to the room left before the trip
    // to leisure, which now leaves from the meal.
    EXPECT_EQ(shop->start_time, 396 + within_zone);
    EXPECT_EQ(to_shop->departure_time, 396);
    EXPECT_EQ(business->start_time, 4296 + across_zones);
    EXPECT_EQ(to_business->departure_time, 4296);
    EXPECT_EQ(leisure->start_time, 12000);
    EXPECT_EQ(meal->start_time, 8496 + within_zone);
    EXPECT_EQ(meal->end_time(), 12000 - across_zones);
    EXPECT_EQ(to_meal->departure_time, 8496);
    EXPECT_EQ(to_leisure->departure_time, 12000 - across_zones);
    EXPECT_EQ(to_leisure->origin_location, harness.location(1));
    EXPECT_EQ(parent->scheduler->movement_plans,
              (std::list<Movement_Plan*>{to_shop, to_business, to_meal, to_leisure}));

    // School is never split: the recreation follows it; the long leisure is dropped.
    EXPECT_EQ(school->start_time, 28800);
    EXPECT_EQ(recreation->start_time, 54000 + within_zone);
    EXPECT_EQ(to_recreation->departure_time, 54000);
    EXPECT_FALSE(scheduled(child, long_leisure));
    EXPECT_FALSE(long_leisure->active);
    EXPECT_EQ(child->scheduler->movement_plans, (std::list<Movement_Plan*>{to_school, to_recreation}));

    EXPECT_EQ(router.requests.size(), 10u);
    output->drain();
    EXPECT_EQ(output->rows("SELECT id || '|' || seq_num || '|' || location_id || '|' || start_time || '|' || "
                           "duration || '|' || mode || '|' || type || '|' || person || '|' || trip || '|' || "
                           "origin_id || '|' || status || '|' || plan_time FROM Planned_Activity ORDER BY id"),
              (std::vector<std::string>{
                  "1|1|2|28800.0|32400.0|SOV|WORK|1|0|1|0|300",
                  "2|2|4|43200.0|1800.0|SOV|ERRANDS|1|0|2|0|300",
                  "3|1|3|696.0|3600.0|SOV|SHOP-OTHER|2|0|1|0|300",
                  "4|2|4|4896.0|3600.0|SOV|PERSONAL|2|0|3|0|300",
                  "5|4|3|12000.0|3600.0|SOV|LEISURE|2|0|1|0|300",
                  "6|3|2|8796.0|2604.0|SOV|EAT OUT|2|0|4|0|300",
                  "7|1|4|28800.0|25200.0|SOV|SCHOOL|3|0|1|0|300",
                  "8|2|2|54300.0|3600.0|SOV|RECREATION|3|0|4|0|300",
                  "9|3|3|55000.0|60000.0|SOV|LEISURE|3|0|2|2|300",
                  "10|1001|2|45300.0|18300.0|SOV|WORK|1|0|4|0|301",
              }));
}

// The schedule records each outcome through the model's data logger when there is one, with the origin of
// the trip (-1 without one); without a logger the same outcomes record nothing and change nothing else.
TEST_F(Household_Day, TheScheduleRecordsThroughTheModelsLoggerWhenOneIsSet)
{
    Person* p = member(harness.household(0), 40);
    Person_Harness::set_clock(1000);
    Plan* placed = activity(p, 1, WORK_ACTIVITY, 1, 5000, 3600);
    route(placed, 0);
    Plan* late = activity(p, 2, SOCIAL_ACTIVITY, 1, 20000, 600);
    Movement_Plan* late_trip = harness.movement_plan();
    late_trip->activity_plan = late;
    late_trip->departure_time = 900; // already gone
    late->movement_plan = late_trip;
    late->route_revision = Activity_Components::Implementations::done_revision();
    p->scheduler->_Add_Movement_Plan<Plan>(late_trip);

    output->drain();
    EXPECT_EQ(output->rows("SELECT seq_num || '|' || origin_id || '|' || status || '|' || plan_time FROM "
                           "Planned_Activity ORDER BY id"),
              (std::vector<std::string>{"1|1|0|1000", "2|-1|2|1000"}));

    Model::person_logger = nullptr;
    Plan* unlogged = activity(p, 3, SOCIAL_ACTIVITY, 1, 30000, 600);
    route(unlogged, 1);
    EXPECT_TRUE(scheduled(p, unlogged));
    EXPECT_EQ(output->logger->planned_activity_buffers.buffered(), 0u);
}
} // namespace
