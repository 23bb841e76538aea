// Plans made on several workers in the same step: the plan ids stay unique and no plan, trip or planning
// record is lost. Meant to be run under ThreadSanitizer as well.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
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

// Each person's event on a worker: an activity at home (no travel), a copy of it by the generator, and the
// activity's trip added to the person's schedule, which records the plan through the logger into that
// worker's buffer.
std::vector<Movement_Plan*>* trips = nullptr;
std::vector<Person*>* everyone = nullptr;
Location* home = nullptr;
std::atomic<std::uint32_t> workers_seen{0}; // a bit per worker that ran an event
// With fewer cores than workers, the first worker to wake can run every event before another one wakes: until
// this time an event waits for a second worker to have run one.
std::chrono::steady_clock::time_point wait_for_workers_until;

void plan_the_day(Person* p, velmora::Event_Response& response)
{
    const auto done = Activity_Components::Implementations::done_revision();
    response.set(done);
    workers_seen |= 1u << velmora::__thread_id;
    while (__builtin_popcount(workers_seen.load()) < 2 &&
           std::chrono::steady_clock::now() < wait_for_workers_until)
        std::this_thread::yield();
    auto* a = velmora::Allocate<Plan>();
    a->planner = p->planner;
    a->sequence_number = 1;
    a->activity_type = OTHER_ACTIVITY;
    a->active = true;
    a->location = home;
    a->mode = Vehicle_Components::Types::SOV;
    const auto index = static_cast<std::size_t>(std::find(everyone->begin(), everyone->end(), p) - everyone->begin());
    a->_Start_Time(1000.0f + static_cast<float>(index));
    a->_Duration(600);
    a->location_revision = a->mode_revision = a->start_revision = a->duration_revision =
        a->involved_persons_revision = a->route_revision = done;
    {
        velmora::ScopedLock lock(p->scheduler->container_lock);
        p->scheduler->activities.push_back(a);
    }
    p->planner->activity_generator->_Create_Activity(*a);
    Movement_Plan* trip = trips->at(index);
    trip->activity_plan = a;
    trip->origin_location = trip->destination_location = home;
    trip->departure_time = a->start_time;
    a->movement_plan = trip;
    p->scheduler->_Add_Movement_Plan<Plan>(trip);
}

// 1,000 persons whose events all run in the same step of a run on 4 workers.
TEST(Person_Concurrency, PlansOfAThousandPersonsOnFourWorkersGetUniqueIdsAndNoneIsLost)
{
    constexpr int persons = 1000;
    // The run ends before the trips leave: only their planning is looked at.
    Person_Harness harness(4, 900);
    harness.scenario->write_demand_to_database = true;
    harness.scenario->write_planned_activity_table = true;
    Demand_Output output(harness, "person_concurrency");
    // Households of 50: members add their activities in sub-iterations 25 + member index.
    Household* household = nullptr;
    std::vector<Person*> people;
    std::vector<Movement_Plan*> day_trips;
    for (int i = 0; i < persons; ++i)
    {
        if (i % 50 == 0)
            household = harness.household(0);
        people.push_back(harness.person(household, 30));
        day_trips.push_back(harness.movement_plan());
    }
    trips = &day_trips;
    everyone = &people;
    home = harness.location(0);
    output.add_person_rows(people);
    for (Person* p : people)
        p->Load_Event<Person>(&plan_the_day, 1, 0);
    const std::int32_t ids_before = Activity_Components::Implementations::activityCounter.load();
    wait_for_workers_until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    velmora::World::Instance()->Start_Turning();

    std::set<std::int32_t> ids;
    std::size_t plans = 0;
    for (Person* p : people)
    {
        ASSERT_EQ(p->scheduler->activities.size(), 2u);
        // The copy is planned too: routed a second later and added after it.
        ASSERT_EQ(p->scheduler->movement_plans.size(), 2u);
        for (const auto* plan : p->scheduler->activities)
            ids.insert(plan->unique_id);
        plans += p->scheduler->activities.size();
    }
    EXPECT_GT(__builtin_popcount(workers_seen.load()), 1); // the persons were planned in parallel
    // Every increment of the counter gave one plan its id.
    EXPECT_EQ(ids.size(), plans);
    EXPECT_EQ(*ids.begin(), ids_before + 1);
    EXPECT_EQ(*ids.rbegin(), ids_before + static_cast<std::int32_t>(plans));

    output.drain();
    EXPECT_EQ(output.rows("SELECT count(*) || '|' || count(DISTINCT person) || '|' || sum(status) FROM "
                          "Planned_Activity"),
              std::vector<std::string>{"2000|1000|0"});
}
} // namespace
