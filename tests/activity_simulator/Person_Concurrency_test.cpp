// Plans made on several workers at once: the plan ids stay unique and no plan, trip or planning record is
// lost. Meant to be run under ThreadSanitizer as well.
#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Person_Harness.h"
#include "activity_simulator/fakes/Demand_Output.h"
#include "core/Simulation_Thread.h"

namespace
{
using namespace person_test;
using namespace Activity_Components::Types;

// 1,000 persons, one household each, split over 4 workers that start together: each worker makes every one
// of its persons an activity at home (no travel), has the generator copy it, and adds its trip to the
// person's schedule, which records the plan through the logger into that worker's buffer.
TEST(Person_Concurrency, PlansOfAThousandPersonsOnFourWorkersGetUniqueIdsAndNoneIsLost)
{
    constexpr int workers = 4;
    constexpr int persons = 1000;
    Person_Harness harness(workers);
    harness.scenario->write_demand_to_database = true;
    harness.scenario->write_planned_activity_table = true;
    Demand_Output output(harness, "person_concurrency");
    std::vector<Person*> people;
    std::vector<Movement_Plan*> trips;
    for (int i = 0; i < persons; ++i)
    {
        people.push_back(harness.person(harness.household(0), 30));
        trips.push_back(harness.movement_plan());
    }
    output.add_person_rows(people);
    Person_Harness::set_clock(100);
    const std::int32_t ids_before = Activity_Components::Implementations::activityCounter.load();

    std::atomic<int> waiting{workers};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back(
            [&, w]
            {
                velmora::__thread_id = w;
                --waiting;
                while (waiting.load() > 0)
                    std::this_thread::yield();
                for (int i = w; i < persons; i += workers)
                {
                    Person* p = people[static_cast<std::size_t>(i)];
                    auto* a = velmora::Allocate<Plan>();
                    a->planner = p->planner;
                    a->sequence_number = 1;
                    a->activity_type = OTHER_ACTIVITY;
                    a->active = true;
                    a->location = harness.location(0);
                    a->mode = Vehicle_Components::Types::SOV;
                    a->_Start_Time(1000.0f + static_cast<float>(i));
                    a->_Duration(600);
                    const auto done = Activity_Components::Implementations::done_revision();
                    a->location_revision = a->mode_revision = a->start_revision = a->duration_revision =
                        a->involved_persons_revision = a->route_revision = done;
                    {
                        velmora::ScopedLock lock(p->scheduler->container_lock);
                        p->scheduler->activities.push_back(a);
                    }
                    p->planner->activity_generator->_Create_Activity(*a);
                    Movement_Plan* trip = trips[static_cast<std::size_t>(i)];
                    trip->activity_plan = a;
                    trip->origin_location = trip->destination_location = a->location;
                    trip->departure_time = a->start_time;
                    a->movement_plan = trip;
                    p->scheduler->_Add_Movement_Plan<Plan>(trip);
                }
            });
    for (auto& t : threads)
        t.join();

    std::set<std::int32_t> ids;
    std::size_t plans = 0;
    for (Person* p : people)
    {
        ASSERT_EQ(p->scheduler->activities.size(), 2u);
        ASSERT_EQ(p->scheduler->movement_plans.size(), 1u);
        for (const auto* plan : p->scheduler->activities)
            ids.insert(plan->unique_id);
        plans += p->scheduler->activities.size();
    }
    // Every increment of the counter gave one plan its id.
    EXPECT_EQ(ids.size(), plans);
    EXPECT_EQ(*ids.begin(), ids_before + 1);
    EXPECT_EQ(*ids.rbegin(), ids_before + static_cast<std::int32_t>(plans));

    output.drain();
    EXPECT_EQ(output.rows("SELECT count(*) || '|' || count(DISTINCT person) || '|' || sum(status) FROM "
                          "Planned_Activity"),
              std::vector<std::string>{"1000|1000|0"});
}
} // namespace
