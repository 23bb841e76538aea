// The same agents on 1, 2, 4 and 8 workers: every scheduled (agent, revision) runs exactly once, in
// revision order, whatever the number of workers. Each worker count is its own test, so ctest runs it in
// a process of its own (the world is a process singleton).
#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/Logger.h"
#include "core/Random_Engine.h"
#include "core/Simulation_Thread.h"
#include "core/Step_Profile.h"
#include "engine_test_agents.h"

using namespace velmora;
using engine_test::configuration;

namespace
{
struct Call
{
    int agent;
    Revision revision;
    bool operator<(const Call& o) const { return std::tie(agent, revision._iteration, revision._sub_iteration) < std::tie(o.agent, o.revision._iteration, o.revision._sub_iteration); }
    bool operator==(const Call& o) const { return agent == o.agent && revision == o.revision; }
};

class Re_Arming_Agent
    : public Velmora_Component<engine_test::Test_Master, TypeList<Re_Arming_Agent, NULLTYPE>, Execution_Object>
{
public:
    static inline std::vector<std::vector<Call>>* calls = nullptr;
    static inline std::vector<std::vector<Revision>>* plans = nullptr;

    static void Handler(Re_Arming_Agent* self, Event_Response& response)
    {
        const Revision now = World::Instance()->current_revision();
        (*calls)[__thread_id].push_back({self->id, now});
        const auto& plan = (*plans)[self->id];
        if (++self->step < plan.size()) response.set(plan[self->step]);
    }

    int id;
    std::size_t step;
};

// Schedules its successor for the next iteration from inside its handler. The agents due at one iteration
// are every tenth, spread over all blocks, so loads from one worker land in blocks that other workers are
// stepping at the same time; a successor is never due in the iteration that loads it.
class Relay_Agent
    : public Velmora_Component<engine_test::Test_Master, TypeList<Relay_Agent, NULLTYPE>, Execution_Object>
{
public:
    static inline std::vector<std::vector<Call>>* calls = nullptr;
    static inline std::vector<Relay_Agent*>* ring = nullptr;

    static void Handler(Relay_Agent* self, Event_Response&)
    {
        const Revision now = World::Instance()->current_revision();
        (*calls)[__thread_id].push_back({self->id, now});
        Relay_Agent* next = (*ring)[(self->id + 1) % ring->size()];
        next->Load_Event<Relay_Agent>(&Relay_Agent::Handler, int(now._iteration) + 1, 0);
    }

    int id;
};

const bool registered = [] {
    Register_Component<Re_Arming_Agent>();
    Register_Component<Relay_Agent>();
    return true;
}();

class Worker_Counts : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        Velmora_Logging_Interface::setup_test_logger();
        auto c = configuration(GetParam(), 4000);
        World::Instance()->Initialize_Simulation(c);
        calls.assign(World::Instance()->num_threads() + 1, {});
    }
    void TearDown() override { World::Instance()->Terminate_Simulation(); }

    // Every call in one list, after checking that each thread saw non-decreasing revisions.
    std::vector<Call> merged_calls()
    {
        std::vector<Call> all;
        for (const auto& per_thread : calls)
        {
            for (std::size_t i = 1; i < per_thread.size(); ++i)
                EXPECT_LE(per_thread[i - 1].revision, per_thread[i].revision);
            all.insert(all.end(), per_thread.begin(), per_thread.end());
        }
        return all;
    }

    std::vector<std::vector<Call>> calls;
};

TEST_P(Worker_Counts, EveryScheduledRevisionRunsOnceInOrder)
{
    constexpr int agents = 10000;
    // The plans come from the main thread's engine with a fixed seed: the same for every worker count.
    auto& engine = GLOBALS::global_re.engines.emplace_back();
    engine.seed(20240601, 20240601, 0);
    std::vector<std::vector<Revision>> plans(agents);
    std::vector<Call> expected;
    for (int a = 0; a < agents; ++a)
    {
        std::set<std::uint64_t> revisions;
        const int count = 2 + int(engine.get_rand() * 4);
        while (int(revisions.size()) < count)
        {
            const Revision r(int(engine.get_rand() * 1000), int(engine.get_rand() * 5));
            revisions.insert(r.value());
        }
        for (std::uint64_t v : revisions)
        {
            plans[a].push_back(Revision::from_value(v));
            expected.push_back({a, Revision::from_value(v)});
        }
    }
    Re_Arming_Agent::calls = &calls;
    Re_Arming_Agent::plans = &plans;
    for (int a = 0; a < agents; ++a)
    {
        auto* agent = Allocate<Re_Arming_Agent>();
        agent->id = a;
        const Revision first = plans[a][0];
        agent->Load_Event<Re_Arming_Agent>(&Re_Arming_Agent::Handler, int(first._iteration), int(first._sub_iteration));
    }
    World::Instance()->Start_Turning();

    // Each call is recorded with the world's revision at the time: equal to the planned one, and never
    // decreasing on any thread, so every agent ran its plan in revision order.
    std::vector<Call> all = merged_calls();
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all.size(), expected.size());
    EXPECT_TRUE(all == expected);
}

TEST_P(Worker_Counts, LoadsFromOtherWorkersAreNeitherLostNorRepeated)
{
    constexpr int agents = 10000, iterations = 60;
    std::vector<Relay_Agent*> ring;
    for (int a = 0; a < agents; ++a)
    {
        ring.push_back(Allocate<Relay_Agent>());
        ring.back()->id = a;
    }
    Relay_Agent::calls = &calls;
    Relay_Agent::ring = &ring;
    for (int a = 0; a < agents; a += 10) ring[a]->Load_Event<Relay_Agent>(&Relay_Agent::Handler, 1, 0);
    World::Instance()->Update_Num_Iterations(iterations + 1);
    World::Instance()->Start_Turning();

    std::vector<Call> all = merged_calls();
    std::sort(all.begin(), all.end());
    std::vector<Call> expected;
    for (int k = 1; k <= iterations; ++k)
        for (int a = (k - 1) % 10; a < agents; a += 10) expected.push_back({a, Revision(k, 0)});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all.size(), expected.size());
    EXPECT_TRUE(all == expected);
}

TEST_P(Worker_Counts, StepProfileCountsEveryCallAtItsSubIteration)
{
    constexpr int agents = 3000;
    std::vector<std::vector<Revision>> plans(agents);
    std::vector<std::uint64_t> expected(5, 0);
    for (int a = 0; a < agents; ++a)
    {
        plans[a] = {Revision(a % 50 + 1, a % 5), Revision(a % 50 + 60, (a + 1) % 5)};
        ++expected[std::size_t(a % 5)];
        ++expected[std::size_t((a + 1) % 5)];
    }
    Re_Arming_Agent::calls = &calls;
    Re_Arming_Agent::plans = &plans;
    for (int a = 0; a < agents; ++a)
    {
        auto* agent = Allocate<Re_Arming_Agent>();
        agent->id = a;
        agent->step = 0;
        agent->Load_Event<Re_Arming_Agent>(&Re_Arming_Agent::Handler, int(plans[a][0]._iteration),
                                           int(plans[a][0]._sub_iteration));
    }
    Step_Profile::switch_on(true);
    World::Instance()->Update_Num_Iterations(200);
    World::Instance()->Start_Turning();

    const auto& manager = *Re_Arming_Agent::component_manager;
    std::uint64_t shares = 0;
    for (std::uint32_t s = 0; s < 5; ++s)
    {
        EXPECT_EQ(manager.profile_cell(s).calls.load(), expected[s]) << "sub-iteration " << s;
        shares += manager.profile_cell(s).shares.load();
    }
    // Every step ran one share per released worker, and each step was followed by one update.
    EXPECT_GE(shares, World::Instance()->step_count() - 1);
    EXPECT_GE(Step_Profile::updates.shares.load(), World::Instance()->step_count() - 1);
    EXPECT_EQ(manager.profile_cell(5).shares.load(), 0u);
    const auto rows = Step_Profile::rows();
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [&](const Step_Profile_Row& row) {
                  return row.type == manager.short_type_name();
              }),
              5);
    Step_Profile::switch_on(false);
}

INSTANTIATE_TEST_SUITE_P(Workers, Worker_Counts, ::testing::Values(1, 2, 4, 8),
                         [](const auto& info) { return std::to_string(info.param) + "_workers"; });
} // namespace
