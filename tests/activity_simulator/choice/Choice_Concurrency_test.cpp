// Persons choosing the place, mode, start and duration of an activity at the same step on 4 workers make the
// choices they make on 1 worker: each person draws from its own choosers' engines, and the shared data (skims,
// network, static coefficients and timing tables) is only read. Meant to be run under ThreadSanitizer as well,
// with fewer persons there.
#include <atomic>
#include <cstdint>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Example_Zones.h"
#include "core/Simulation_Thread.h"

namespace
{
using namespace person_test;
using namespace Activity_Components::Types;

#if defined(__SANITIZE_THREAD__)
constexpr int person_count = 200;
#else
constexpr int person_count = 10000;
#endif

struct Choice
{
    std::int32_t location = -1;
    std::int32_t mode = -1;
    float start = -1, duration = -1;
    bool operator==(const Choice& o) const
    {
        return std::tie(location, mode, start, duration) == std::tie(o.location, o.mode, o.start, o.duration);
    }
};

// The run under way: each person's plan and the slot of its choices, filled before the run starts.
std::unordered_map<const Person*, std::pair<Plan*, Choice*>>* run_slots = nullptr;
std::atomic<std::uint32_t> workers_seen{0}; // a bit per worker that ran an event

void choose(Person* p, velmora::Event_Response& response)
{
    response.set(Activity_Components::Implementations::done_revision());
    workers_seen |= 1u << velmora::__thread_id;
    const auto done = Activity_Components::Implementations::done_revision();
    auto [plan, choice] = run_slots->at(p);
    auto* planner = p->planner;
    Location* destination = planner->destination_chooser->Choose_Destination(plan);
    if (destination == nullptr)
        return;
    plan->location = destination;
    plan->location_revision = done;
    choice->location = destination->uuid;
    const auto mode = planner->mode_chooser->_Choose_Mode(plan, true, true, true, true, true, true);
    choice->mode = static_cast<std::int32_t>(mode);
    if (mode == Vehicle_Components::Types::FAIL_MODE)
        return;
    plan->mode = mode;
    plan->mode_revision = done;
    std::tie(choice->start, choice->duration) = planner->timing_chooser->Timing_Choice(plan);
}

// The choices of every person, made in one step on that many workers.
std::vector<Choice> choices_on(int workers)
{
    Example_Zones zones(workers, 2); // the step of iteration 1 and no other
    std::vector<Choice> made(person_count);
    std::unordered_map<const Person*, std::pair<Plan*, Choice*>> slots;
    std::vector<Person*> persons;
    for (int i = 0; i < person_count; ++i)
    {
        // Constants from -2 to 2 for the car: the persons differ in their modes.
        Person* p = zones.person(static_cast<std::uint64_t>(i + 1), static_cast<float>(i % 5 - 2));
        Plan* plan = zones.plan(p, Example_Zones::planned_types[i % 2]);
        p->scheduler->activities.push_back(plan);
        slots.emplace(p, std::make_pair(plan, &made[static_cast<std::size_t>(i)]));
        persons.push_back(p);
    }
    run_slots = &slots;
    workers_seen = 0;
    for (Person* p : persons)
        p->Load_Event<Person>(&choose, 1, 0);
    velmora::World::Instance()->Start_Turning();
    run_slots = nullptr;
    if (workers > 1)
    {
        EXPECT_GT(__builtin_popcount(workers_seen.load()), 1); // the persons chose in parallel
    }
    return made;
}

TEST(Choice_Concurrency, PersonsOnFourWorkersChooseAsOnOne)
{
    const std::vector<Choice> parallel = choices_on(4);
    const std::vector<Choice> serial = choices_on(1);
    std::unordered_map<std::int32_t, int> modes;
    int located = 0;
    for (std::size_t i = 0; i < serial.size(); ++i)
    {
        ASSERT_EQ(parallel[i], serial[i]) << "person " << i + 1;
        located += serial[i].location >= 0 ? 1 : 0;
        ++modes[serial[i].mode];
    }
    // The persons went to places and by modes of their own.
    EXPECT_EQ(located, person_count);
    EXPECT_GT(modes.size(), 2u);
}
} // namespace
