// Revisions, time conversions, configuration checks, block geometry, typed allocation and the world's
// step protocol on one and two workers.
#include <algorithm>
#include <csignal>
#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Thread.h"
#include "engine_test_agents.h"
#include "log_capture.h"

using namespace velmora;
using engine_test::configuration;
using engine_test::Other_Agent;
using engine_test::Script_Agent;

namespace
{
// Runs f and returns the what() text of any std::exception it throws, or an empty string when it
// throws none; other thrown types pass through.
std::string error_text(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "";
}

// The prefix that the raise macros put before every message, as the runtime error tests show.
const std::string protocol = "An exception occurred, check your logs: ";

// Initialises a world for the test and terminates it at the end, whatever the test did.
class World_Run : public ::testing::Test
{
protected:
    // Logging is set up before the world is initialised with the helper configuration for the
    // given worker and iteration counts.
    void start(int threads, int iterations)
    {
        Velmora_Logging_Interface::setup_test_logger();
        auto c = configuration(threads, iterations);
        World::Instance()->Initialize_Simulation(c);
    }
    // The scripts are lambdas that capture a test's locals, so they are cleared before
    // termination. Termination destroys the objects still living, so each test starts from an
    // empty world.
    void TearDown() override
    {
        Script_Agent::script = nullptr;
        Other_Agent::script = nullptr;
        World::Instance()->Terminate_Simulation();
    }
    // Allocates an agent and schedules its handler at the given revision; the id lets a script
    // tell agents apart.
    Script_Agent* agent_at(int iteration, int sub_iteration, int id = 0)
    {
        auto* a = Allocate<Script_Agent>();
        a->id = id;
        a->Load_Event<Script_Agent>(&Script_Agent::Handler, iteration, sub_iteration);
        return a;
    }
};

TEST(Revision, TextOrderAndChecks)
{
    EXPECT_EQ(to_string(Revision(3600, 19)), "Rev(3600,19)");
    EXPECT_EQ(to_string(Revision(0, 0)), "Rev(0,0)");
    // Omega holds the largest 32-bit iteration and subiteration 0.
    EXPECT_EQ(to_string(__revision_omega), "Rev(4294967295,0)");
    // Both fields are negative, but the iteration is the one reported, so it is checked first;
    // these errors carry no protocol prefix.
    EXPECT_EQ(error_text([] { Revision(-1, -1); }), "bad iteration -1");
    EXPECT_EQ(error_text([] { Revision(5, -2); }), "bad subiteration -2");
    // Revisions order by iteration, then by subiteration, and the free revision sorts after omega.
    EXPECT_LT(Revision(3, 99), Revision(4, 0));
    EXPECT_LT(Revision(4, 0), Revision(4, 1));
    EXPECT_LT(__revision_omega, __revision_free);
    // Even the largest pair of ints stays below omega, whose iteration is 2^32 - 1.
    EXPECT_LT(Revision(std::numeric_limits<int>::max(), std::numeric_limits<int>::max()), __revision_omega);
    // value shows the iteration in the high 32 bits and the subiteration 0 in the low 32 bits.
    EXPECT_EQ(__revision_omega.value(), 0xFFFFFFFF00000000ULL);
    EXPECT_EQ(sizeof(Revision), 8u);
    EXPECT_EQ(sizeof(Event_Response), 8u);
}

TEST(Revision, TimeConversions)
{
    using units::time::millisecond_t;
    using units::time::second_t;
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        int ms_per_iteration;
        float seconds;
        Time_Step expected;
    };
    // Seconds are floored to whole iterations: 0.999 s gives 0 and 3599.9 s gives 3599, and at 500
    // ms 1.25 s is 2.5 iterations, floored to 2. Negative times give 0, while NaN, both infinities
    // and 1e30 s, past the 32-bit range, give 0xFFFFFFFF.
    const Case cases[] = {{1000, -0.5f, 0},        {1000, 0.999f, 0},  {1000, 1.0f, 1},          {1000, 3599.9f, 3599},
                          {1000, NAN, 0xFFFFFFFFu}, {1000, inf, 0xFFFFFFFFu}, {1000, -inf, 0xFFFFFFFFu},
                          {500, 1.25f, 2},          {1000, 1e30f, 0xFFFFFFFFu}};
    for (const auto& c : cases)
    {
        // The iteration length is process-wide, so it is set back to 1000 ms after the table.
        set_miliseconds_per_iteration(c.ms_per_iteration);
        EXPECT_EQ(Time_To_Timestep(second_t(c.seconds)), c.expected) << c.seconds << " s at " << c.ms_per_iteration;
    }
    set_miliseconds_per_iteration(1000);
    EXPECT_EQ(Rev(millisecond_t(0), 1), Revision(0, 1));
    // 2500 ms at 1000 ms per iteration falls in iteration 2, and the subiteration is passed
    // through.
    EXPECT_EQ(Rev(millisecond_t(2500), 7), Revision(2, 7));

    World* world = World::Instance();
    // The world's iteration count and current revision are set directly, without a run, to test
    // the time helpers at iteration 10.
    world->Update_Num_Iterations(86400);
    world->set_current_revision(Revision(10, 0));
    EXPECT_FLOAT_EQ(Current_Time_t().value(), 10.0f);
    EXPECT_FLOAT_EQ(Future_Time(second_t(5)).value(), 15.0f);
    EXPECT_EQ(Future_Step(second_t(5)), 15u);
    // A negative offset does not move the step below the current one: -3 s from step 10 stays at
    // 10.
    EXPECT_EQ(Future_Step(second_t(-3)), 10u);
    // The end time is the iteration count times one second per iteration.
    EXPECT_FLOAT_EQ(End_Time_t().value(), 86400.0f);
    // The product of iteration length and iteration is taken in 64 bits: no wrap after 2^32 ms.
    world->set_current_revision(Revision(4294968, 0));
    EXPECT_FLOAT_EQ(Current_Time_t().value(), 4294968.0f);
}

TEST(Configuration, FirstFieldOutOfRangeIsReported)
{
    Velmora_Logging_Interface::setup_test_logger();
    struct Case
    {
        std::function<void(Simulation_Configuration&)> change;
        std::string message;
    };
    // Each case changes one or two fields of a valid two-worker configuration. Only the first
    // field out of range is reported, so the last case names num_iterations and not
    // max_free_blocks. Zero and negative thread counts both fail.
    const Case cases[] = {
        {[](auto& c) { c.num_threads = 0; }, "num_threads not configured"},
        {[](auto& c) { c.num_threads = -1; }, "num_threads not configured"},
        {[](auto& c) { c.pre_allocation_amount = -1; }, "pre_allocation_amount not configured"},
        {[](auto& c) { c.num_iterations = 0; }, "num_iterations not configured"},
        {[](auto& c) { c.execution_blocks_per_thread = 0; }, "execution_blocks_per_thread not configured"},
        {[](auto& c) { c.execution_objects_per_block = 0; }, "execution_objects_per_block not configured"},
        {[](auto& c) { c.max_execution_objects_per_block = 0; }, "max_execution_objects_per_block not configured"},
        {[](auto& c) { c.max_free_blocks = 0; }, "max_free_blocks not configured"},
        {[](auto& c) { c.num_free_blocks_buffer = 0; }, "num_free_blocks_buffer not configured"},
        {[](auto& c) { c.num_iterations = 0; c.max_free_blocks = 0; }, "num_iterations not configured"},
    };
    // Standard output is captured and dropped around the raises.
    testing::internal::CaptureStdout();
    for (const auto& c : cases)
    {
        auto config = configuration(2, 10);
        c.change(config);
        EXPECT_EQ(error_text([&] { config.Check_Configuration(); }), protocol + c.message);
    }
    auto config = configuration(1, 1);
    // A negative diagnostics interval passes the check.
    config.core_diagnostics_interval = -5;
    EXPECT_NO_THROW(config.Check_Configuration());
    testing::internal::GetCapturedStdout();
}

TEST(Block, GeometryFollowsTheSizeClasses)
{
    struct Case
    {
        std::uint32_t cell, objects, offset, bytes, cells;
    };
    // The fields are cell size, object count and header offset, then the expected block bytes and
    // cells. In every case, cells is (bytes - offset) / cell rounded down. For example, 64 x 100 +
    // 128 = 6528 bytes are needed, the block is 8192 bytes, and it holds (8192 - 128) / 64 = 126
    // cells, more than asked. Small requests get blocks below a page, such as 192 bytes for one
    // 64-byte object.
    const Case cases[] = {
        {64, 100, 128, 8192, 126},   {128, 100, 128, 16384, 127}, {4864, 100, 128, 119 * 4096, 100},
        {3968, 1, 128, 8192, 2},     {64, 1, 128, 192, 1},        {64, 3, 128, 512, 6},
        {64, 30, 128, 2048, 30},     {192, 100, 128, 20480, 106}, {64, 2, 128, 256, 2},
        {128, 1, 128, 256, 1},       {64, 100, 192, 8192, 125},
    };
    for (const auto& c : cases)
    {
        const Block_Geometry g = block_geometry(c.cell, c.objects, c.offset);
        EXPECT_EQ(g.bytes, c.bytes) << c.cell << " x " << c.objects;
        EXPECT_EQ(g.cells, c.cells) << c.cell << " x " << c.objects;
    }
    // These are the offsets used in the table: 128 for execution blocks and 192 for event blocks,
    // where 64 x 100 gives one cell fewer, 125.
    EXPECT_EQ(Execution_Block::_data_offset, 128u);
    EXPECT_EQ(Event_Block::_data_offset, 192u);
}

TEST_F(World_Run, ExpectedObjectCountWithFourWorkers)
{
    start(4, 10);
    auto* manager = Script_Agent::component_manager;
    // Before any count is set, the manager uses 100 objects per block.
    EXPECT_EQ(manager->objects_per_block(), 100);
    const std::pair<std::uint32_t, int> cases[] = {{1500, 17}, {50, 1}, {10000000, 1000}, {0, 1}};
    for (const auto& [n, expected] : cases)
    {
        manager->Set_Expected_Object_Count(n);
        EXPECT_EQ(manager->objects_per_block(), expected) << n;
    }
}

TEST_F(World_Run, ExpectedObjectCountWithOneWorker)
{
    start(1, 10);
    Script_Agent::component_manager->Set_Expected_Object_Count(50);
    // The same count of 50 gives 1000 here against 1 with four workers, so the worker count enters
    // the result.
    EXPECT_EQ(Script_Agent::component_manager->objects_per_block(), 1000);
}

TEST_F(World_Run, RegistryAndTypeNames)
{
    start(1, 10);
    // Script_Agent objects take 64-byte cells, and their manager is of type 0; the data-object
    // manager further down is type 2.
    EXPECT_EQ(Script_Agent::component_manager->cell_size(), 64u);
    EXPECT_EQ(Script_Agent::component_manager->Component_Manager_Type(), 0);
    EXPECT_EQ(type_name<Script_Agent>(), "engine_test::Script_Agent");
    // Component ids index the global manager and name tables, ids follow registration order, and
    // registering a type again returns its existing manager.
    EXPECT_EQ(__all_components->at(Script_Agent::component_id), Script_Agent::component_manager);
    EXPECT_EQ(__component_names->at(Other_Agent::component_id), "engine_test::Other_Agent");
    EXPECT_EQ(Other_Agent::component_id, Script_Agent::component_id + 1);
    EXPECT_EQ(Register_Component<Script_Agent>(), Script_Agent::component_manager);
}

TEST_F(World_Run, FreeListGivesCellsBackInAddressOrder)
{
    start(1, 10);
    std::vector<Script_Agent*> agents;
    // 126 agents exactly fill one block of 64-byte cells, the count the geometry gives for 64 x
    // 100.
    for (int i = 0; i < 126; ++i) agents.push_back(Allocate<Script_Agent>());
    Execution_Block* block = agents[0]->block();
    EXPECT_EQ(block->cell_count(), 126u);
    for (int i = 0; i < 126; ++i)
    {
        // A new block hands out cells in order. Every new object is unscheduled, at omega, and its
        // calls counter starts at 0.
        EXPECT_EQ(static_cast<Execution_Object*>(agents[i]), block->cell(i));
        EXPECT_EQ(agents[i]->block(), block);
        EXPECT_EQ(agents[i]->next_revision(), __revision_omega);
        EXPECT_EQ(agents[i]->object_component_id(), Script_Agent::component_id);
        EXPECT_EQ(agents[i]->calls, 0);
    }
    EXPECT_EQ(block->free_list_head(), nullptr);
    // A block that no thread has freed from yet has no owner, shown as -1.
    EXPECT_EQ(block->owner_thread(), -1);

    // The thread running the test is numbered after the workers, so its id equals the worker
    // count.
    const int main_thread = int(World::Instance()->num_threads());
    for (int i : {5, 2, 9})
    {
        Script_Agent* a = agents[i];
        // Free takes the pointer by reference and nulls it.
        Free(a);
        EXPECT_EQ(a, nullptr);
    }
    // Freeing claims the block for the freeing thread.
    EXPECT_EQ(block->owner_thread(), main_thread);
    EXPECT_EQ(block->objects_in_use(), 123u);
    // The cells were freed as 5, 2, 9 but come back as 2, 5, 9: the free list is kept in address
    // order, not last in, first out.
    for (int i : {2, 5, 9}) EXPECT_EQ(static_cast<Execution_Object*>(Allocate<Script_Agent>()), block->cell(i));
    EXPECT_EQ(block->free_list_head(), nullptr);
    // Full again: the next object opens a second block.
    EXPECT_NE(Allocate<Script_Agent>()->block(), block);
}

TEST_F(World_Run, NewBlockHasItsCellsFreeInAddressOrder)
{
    start(1, 10);
    Script_Agent* a = Allocate<Script_Agent>();
    Execution_Block* block = a->block();
    Free(a);
    int n = 0;
    // The free list runs through each cell's schedule record via next_free. A block opened by the
    // first allocation and emptied again lists all 126 cells, each unscheduled and pointing back
    // to its block.
    for (Execution_Object* c = block->free_list_head(); c != nullptr; c = Execution_Object::schedule_of(c)->next_free(), ++n)
    {
        EXPECT_EQ(c, block->cell(n));
        EXPECT_EQ(Execution_Object::schedule_of(c)->next_revision(), __revision_omega);
        EXPECT_EQ(Execution_Object::schedule_of(c)->block, block);
    }
    EXPECT_EQ(n, 126);
}

TEST_F(World_Run, FirstStepIsAtZeroAndHandlersReArm)
{
    start(2, 100);
    std::vector<Revision> seen;
    Script_Agent::script = [&](Script_Agent* self, Event_Response& response) {
        seen.push_back(World::Instance()->current_revision());
        // The first call re-arms at (10,4) and the second at (20,4). The third sets no answer, so
        // the object stays unscheduled and the run ends.
        if (++self->calls < 3) response.set(Revision(self->calls * 10, 4));
    };
    agent_at(5, 3);
    // Before the run, the engine's earliest revision is (0,0) although the only event is at (5,3),
    // while the manager reports its object's revision.
    EXPECT_EQ(World::simulation_engine()->minimum_next_revision(), Revision(0, 0));
    EXPECT_EQ(Script_Agent::component_manager->next_revision(), Revision(5, 3));
    World::Instance()->Start_Turning();
    EXPECT_EQ(seen, (std::vector<Revision>{Revision(5, 3), Revision(10, 4), Revision(20, 4)}));
    // (0,0), then one step per scheduled revision.
    EXPECT_EQ(World::Instance()->step_count(), 4u);
    // With nothing left scheduled, the run ends at omega, not at the last iteration.
    EXPECT_EQ(World::Instance()->current_revision(), __revision_omega);
}

// A stop signal that comes during a step ends the run after that step: the later events do not run.
TEST_F(World_Run, AStopSignalEndsTheRunAfterItsStep)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // start runs before the death test, and the threadsafe style reruns the whole test in the
    // child, so the child turns its own initialised world.
    start(2, 100);
    EXPECT_EXIT(
        {
            install_stop_signal_handlers();
            std::vector<std::uint32_t> seen;
            Script_Agent::script = [&](Script_Agent* self, Event_Response& response) {
                seen.push_back(World::Instance()->current_revision()._iteration);
                // The signal arrives during iteration 10's step. That handler still answers
                // (20,4), but the run ends after the step, so seen holds only 5 and 10.
                if (++self->calls == 2) std::raise(SIGTERM);
                response.set(Revision(self->calls * 10, 4));
            };
            agent_at(5, 3);
            World::Instance()->Start_Turning();
            std::exit(seen == std::vector<std::uint32_t>{5, 10} && stop_signal() == SIGTERM ? 0 : 1);
        },
        testing::ExitedWithCode(0), "Stop requested");
}

TEST_F(World_Run, AStepReleasesOneWorkerPerDueBlockAtMost)
{
    start(4, 100);
    struct Run
    {
        Revision revision;
        int thread;
        std::uint32_t workers;
    };
    // There is one list per thread id, 0 to 4, so no two threads push to the same vector.
    std::vector<std::vector<Run>> runs(5);
    Script_Agent::script = [&](Script_Agent* self, Event_Response& response) {
        runs[__thread_id].push_back({World::Instance()->current_revision(), __thread_id, World::Instance()->step_workers()});
        // Only agent 0 re-arms, at (2,0) through (6,0), which gives the five calls after the first
        // step.
        if (self->id == 0 && ++self->calls < 6) response.set(Revision(1 + self->calls, 0));
    };
    // Three full blocks due at (1,0); afterwards only the first agent, one block, for five iterations.
    const int per_block = int(agent_at(1, 0, 0)->block()->cell_count());
    // The size of the first agent's block fixes how many agents fill exactly three blocks.
    for (int i = 1; i < 3 * per_block; ++i) agent_at(1, 0, i);
    ASSERT_EQ(Script_Agent::component_manager->active_blocks().size(), 3u);
    World::Instance()->Start_Turning();

    std::size_t total = 0;
    for (const auto& per_thread : runs)
        for (const Run& run : per_thread)
        {
            ++total;
            // Only workers numbered below the released count run handlers.
            EXPECT_LT(std::uint32_t(run.thread), run.workers);
            // Three due blocks release at least three workers at (1,0); the later steps, each with
            // one due block, release one.
            if (run.revision == Revision(1, 0))
                EXPECT_GE(run.workers, 3u);
            else
                EXPECT_EQ(run.workers, 1u) << to_string(run.revision);
        }
    // Every agent runs once at (1,0), and agent 0 adds its five re-armed calls.
    EXPECT_EQ(total, std::size_t(3 * per_block + 5));
    // Every call is counted once, whichever worker made it.
    EXPECT_EQ(World::Instance()->handler_calls(), total);
}

TEST_F(World_Run, NoAnswerLeavesTheObjectUnscheduledAndTheLastIterationNeverRuns)
{
    start(1, 10);
    int runs = 0;
    Script_Agent::script = [&](Script_Agent* self, Event_Response& response) {
        ++runs;
        if (self->id == 1) response.set(Revision(10, 0));  // the stopping iteration
        // Agent 2 answers only on its first call, so after (9,99) it has no revision left.
        if (self->id == 2 && self->calls++ == 0) response.set(Revision(9, 99));
    };
    agent_at(1, 0, 0);
    agent_at(2, 0, 1);
    // Agent 0 answers nothing and runs once. Agent 1's answer at (10,0) equals the iteration count
    // of 10, so that step never comes.
    Script_Agent* last = agent_at(3, 0, 2);
    World::Instance()->Start_Turning();
    // Agent 0 once, agent 1 once, agent 2 at (3,0) and (9,99).
    EXPECT_EQ(runs, 4);
    EXPECT_EQ(last->next_revision(), __revision_omega);
    // The run ends at the stopping iteration rather than at omega because an object was still
    // scheduled there.
    EXPECT_EQ(World::Instance()->current_revision(), Revision(10, 0));
}

TEST_F(World_Run, LoadAtTheCurrentRevisionForcesOneMoreStep)
{
    start(2, 100);
    std::vector<std::pair<int, Revision>> seen;
    Other_Agent* other = Allocate<Other_Agent>();
    Other_Agent::script = [&](Other_Agent*, Event_Response&) {
        seen.emplace_back(1, World::Instance()->current_revision());
    };
    Script_Agent::script = [&](Script_Agent*, Event_Response&) {
        seen.emplace_back(0, World::Instance()->current_revision());
        // The other agent is loaded at the revision being stepped, so it cannot join this step; an
        // extra step at the same revision runs it.
        other->Load_Event<Other_Agent>(&Other_Agent::Handler, 7, 2);
    };
    agent_at(7, 2);
    World::Instance()->Start_Turning();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(0, Revision(7, 2)));
    EXPECT_EQ(seen[1], std::make_pair(1, Revision(7, 2)));
    // (0,0), (7,2), and (7,2) once more for the object loaded during its step.
    EXPECT_EQ(World::Instance()->step_count(), 3u);
}

TEST_F(World_Run, TypeActivatedDuringAStepRunsFromTheNextStep)
{
    start(1, 100);
    std::vector<Revision> seen;
    Other_Agent::script = [&](Other_Agent*, Event_Response&) { seen.push_back(World::Instance()->current_revision()); };
    Script_Agent::script = [&](Script_Agent*, Event_Response&) {
        Other_Agent* other = Allocate<Other_Agent>();
        // Other_Agent had no block in this step, so the new one waits as a pending execution and
        // joins from the next step, which is still (4,0).
        other->Load_Event<Other_Agent>(&Other_Agent::Handler, 4, 0);
        EXPECT_EQ(World::simulation_engine()->pending_execution_count(), 1u);
    };
    agent_at(4, 0);
    World::Instance()->Start_Turning();
    EXPECT_EQ(seen, std::vector<Revision>{Revision(4, 0)});
    // The steps are (0,0), (4,0), and (4,0) again for the newly active type.
    EXPECT_EQ(World::Instance()->step_count(), 3u);
}

TEST_F(World_Run, BlockEmptiedAndRefilledWithinOneStepStaysScheduled)
{
    start(1, 100);
    std::vector<Revision> seen;
    Other_Agent::script = [&](Other_Agent*, Event_Response&) { seen.push_back(World::Instance()->current_revision()); };
    Script_Agent::script = [&](Script_Agent*, Event_Response&) {
        // A new block enters the activation queue, empties, and gets an object again.
        Other_Agent* first = Allocate<Other_Agent>();
        Free(first);
        Other_Agent* second = Allocate<Other_Agent>();
        second->Load_Event<Other_Agent>(&Other_Agent::Handler, 6, 0);
        auto* manager = Other_Agent::component_manager;
        // One activation entry and no deactivation: the emptied block is not dropped when it is
        // refilled.
        EXPECT_EQ(manager->activation_queue_size(), 1u);
        EXPECT_EQ(manager->deactivation_queue_size(), 0u);
    };
    // Both types are due at (5,0); the script type comes first, so the other manager is being stepped.
    agent_at(5, 0);
    Allocate<Other_Agent>()->Load_Event<Other_Agent>(&Other_Agent::Handler, 5, 0);
    World::Instance()->Start_Turning();
    // Both Other_Agent objects run: the first at (5,0) and the refilled block's object at (6,0).
    EXPECT_EQ(seen, (std::vector<Revision>{Revision(5, 0), Revision(6, 0)}));
}

struct Thrown_Kind
{
    // Used as the suffix of the instantiated test name.
    const char* name;
    std::function<void()> raise;
    const char* reported; // how the worker's report ends
};

// The run's error carries the text of the first worker's report: "<who> stopped by an exception<reported>".
void expect_worker_error(const std::string& text, const std::string& reported)
{
    // rfind from position 0 tests that the text starts with the run's error prefix.
    EXPECT_EQ(text.rfind("There was an exception on a worker thread - aborting simulation: ", 0), 0u) << text;
    EXPECT_NE(text.find(" stopped by an exception" + reported), std::string::npos) << text;
}

class Worker_Exception : public World_Run, public ::testing::WithParamInterface<Thrown_Kind>
{
};

TEST_P(Worker_Exception, EndsTheRunCleanly)
{
    start(2, 100);
    int after = 0;
    // Agent 1 raises in iteration 3 after allocating, so the interrupted step leaves work behind;
    // otherwise every agent re-arms one iteration later.
    Script_Agent::script = [&](Script_Agent* self, Event_Response& response) {
        if (self->id == 1 && World::Instance()->current_revision()._iteration == 3)
        {
            // Leave a block in the activation queue when the step is interrupted.
            Allocate<Script_Agent>();
            GetParam().raise();
        }
        if (World::Instance()->current_revision()._iteration > 3) ++after;
        response.set(Revision(World::Instance()->current_revision()._iteration + 1, 0));
    };
    Allocate<Other_Agent>();
    // 300 agents need three blocks of 126 cells, so both workers get blocks to run.
    for (int i = 0; i < 300; ++i) agent_at(1, 0, i);
    testing::internal::CaptureStdout();
    const std::string error = error_text([] { World::Instance()->Start_Turning(); });
    testing::internal::GetCapturedStdout();
    expect_worker_error(error, GetParam().reported);
    // No handler ran past iteration 3, so the run stopped after the failing step.
    EXPECT_EQ(after, 0);
    EXPECT_FALSE(World::Instance()->running());
    EXPECT_TRUE(World::Instance()->worker_exception());
    // Both workers have ended. Terminate_Simulation then resets the counters and clears the
    // exception flag for the next run.
    EXPECT_EQ(World::Instance()->terminated_threads(), 2u);
    EXPECT_NO_THROW(World::Instance()->Terminate_Simulation());
    EXPECT_EQ(World::Instance()->worker_count(), 0u);
    EXPECT_EQ(World::Instance()->finish_countdown(), 0u);
    EXPECT_EQ(World::Instance()->terminated_threads(), 0u);
    EXPECT_FALSE(World::Instance()->worker_exception());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Worker_Exception,
    ::testing::Values(Thrown_Kind{"runtime_error_protocol", [] { THROW_EXCEPTION("handler failed"); },
                                  ": An exception occurred, check your logs: handler failed"},
                      Thrown_Kind{"logic_error", [] { throw std::logic_error("broken"); }, ": broken"},
                      Thrown_Kind{"non_standard", [] { throw 42; }, " of unknown type"}),
    [](const auto& info) { return std::string(info.param.name); });

// A handler done with its object answers the free revision: the engine releases the object after the call,
// so nothing is written into a released cell, and the object never runs again.
TEST_F(World_Run, AnObjectAnsweringFreeIsReleasedAfterItsHandler)
{
    start(2, 100);
    std::vector<int> calls(3, 0);
    Script_Agent::script = [&](Script_Agent* self, Event_Response& response) {
        ++calls[std::size_t(self->id)];
        const auto k = World::Instance()->current_revision()._iteration;
        // Agent 1 answers free in iteration 2, so it runs twice. Agents 0 and 2 run at 1 through 4
        // and answer omega at 4, four calls each.
        if (self->id == 1 && k == 2) return response.set(__revision_free);
        response.set(k < 4 ? Revision(k + 1, 0) : __revision_omega);
    };
    Script_Agent* first = agent_at(1, 0, 0);
    Script_Agent* freed = agent_at(1, 0, 1);
    agent_at(1, 0, 2);
    Execution_Block* block = first->block();
    ASSERT_EQ(block->objects_in_use(), 3u);
    World::Instance()->Start_Turning();
    EXPECT_EQ(calls, (std::vector<int>{4, 2, 4}));
    // The freed cell is released after its handler: the block holds two objects, and the freed
    // cell's schedule is back at omega.
    EXPECT_EQ(block->objects_in_use(), 2u);
    EXPECT_EQ(Execution_Object::schedule_of(freed)->next_revision(), __revision_omega);
    // The released cell is the next one handed out.
    EXPECT_EQ(static_cast<void*>(Allocate<Script_Agent>()), static_cast<void*>(freed));
}

TEST_F(World_Run, AnswerBeforeTheCurrentRevisionIsAnError)
{
    start(1, 100);
    // Every call answers (2,0), earlier than the current (5,0).
    Script_Agent::script = [](Script_Agent*, Event_Response& response) { response.set(Revision(2, 0)); };
    agent_at(5, 0);
    testing::internal::CaptureStdout();
    const std::string error = error_text([] { World::Instance()->Start_Turning(); });
    testing::internal::GetCapturedStdout();
    // The report ends with the protocol prefix; the test does not fix the text after it.
    expect_worker_error(error, ": An exception occurred, check your logs: ");
}

// The step update runs on the last worker to finish a step: when it raises, the run ends cleanly as for a
// raising handler instead of the process.
TEST_F(World_Run, AnEventLoadedInThePastEndsTheRunFromTheStepUpdate)
{
    for (const int threads : {1, 2})
    {
        SCOPED_TRACE(threads);
        // Each round initialises its own world, and TearDown only ends the last one, so each round
        // terminates its world at its end.
        start(threads, 100);
        auto* other = Allocate<Other_Agent>();
        int after = 0;
        Other_Agent::script = [&](Other_Agent*, Event_Response& response) {
            ++after;
            response.set(__revision_omega);
        };
        Script_Agent::script = [&](Script_Agent*, Event_Response& response) {
            if (World::Instance()->current_revision()._iteration == 5)
                other->Load_Event<Other_Agent>(&Other_Agent::Handler, 2, 0);
            else if (World::Instance()->current_revision()._iteration > 5)
                ++after;
            response.set(Revision(World::Instance()->current_revision()._iteration + 1, 0));
        };
        agent_at(4, 0);
        Log_Capture log;
        testing::internal::CaptureStdout();
        const std::string error = error_text([] { World::Instance()->Start_Turning(); });
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(error.rfind("There was an exception on a worker thread - aborting simulation: The step update stopped "
                              "by an exception: ",
                              0),
                  0u)
            << error;
        // Neither the past event nor any step after iteration 5 ran.
        EXPECT_EQ(after, 0);
        EXPECT_FALSE(World::Instance()->running());
        EXPECT_EQ(World::Instance()->terminated_threads(), std::uint32_t(threads));
        const auto& events = log.events();
        // The log holds the step-update report together with the scheduling error's text.
        EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const Log_Capture::Event& e) {
            return e.message.find("The step update stopped by an exception: ") != std::string::npos &&
                   e.message.find("An event was scheduled at revision ") != std::string::npos;
        }));
        EXPECT_NO_THROW(World::Instance()->Terminate_Simulation());
    }
}

TEST_F(World_Run, StartingTwiceAndStoppingWhenNotRunningAreErrors)
{
    start(1, 100);
    testing::internal::CaptureStdout();
    Script_Agent::script = [](Script_Agent*, Event_Response&) {
        // Inside a handler both calls raise; the handler catches them, so the run carries on.
        EXPECT_EQ(error_text([] { World::Instance()->Start_Turning(); }), protocol + "Simulation Has Already Started!");
        EXPECT_EQ(error_text([] { World::Instance()->Update_Num_Iterations(5); }),
                  protocol + "Don't try to change the number of iterations while simulation is running");
    };
    agent_at(1, 0);
    World::Instance()->Start_Turning();
    // After the run has ended, stopping is an error because nothing is running.
    EXPECT_EQ(error_text([] { World::Instance()->Stop_Mid_Simulation(); }),
              protocol + "Can't stop, simulation is not running");
    testing::internal::GetCapturedStdout();
}

TEST_F(World_Run, TerminateReleasesWorkersOfARunThatNeverTurned)
{
    start(4, 100);
    // An agent is loaded but the world never turns; termination still ends all four workers and
    // leaves no active execution.
    agent_at(1, 0);
    World::Instance()->Terminate_Simulation();
    EXPECT_EQ(World::Instance()->worker_count(), 0u);
    EXPECT_EQ(World::simulation_engine()->active_execution_count(), 0u);
}

TEST_F(World_Run, LoadEventRejectsNegativeTimes)
{
    start(1, 100);
    Script_Agent* a = Allocate<Script_Agent>();
    testing::internal::CaptureStdout();
    // A negative iteration is caught by Load_Event with a protocol error. A negative subiteration
    // reaches the Revision check, whose message has no prefix.
    EXPECT_EQ(error_text([&] { a->Load_Event<Script_Agent>(&Script_Agent::Handler, -1, 0); }), protocol + "sstart < 0");
    EXPECT_EQ(error_text([&] { a->Load_Event<Script_Agent>(&Script_Agent::Handler, 0, -1); }), "bad subiteration -1");
    testing::internal::GetCapturedStdout();
}

class Plain_Data
    : public Velmora_Component<engine_test::Test_Master, TypeList<Plain_Data, NULLTYPE>, Data_Object>
{
public:
    // Counts destructor runs across the whole process, since static inline members are not reset
    // between tests.
    static inline int destroyed = 0;
    ~Plain_Data() override { ++destroyed; }
    double value = 1.5;
};

class Counted_Agent
    : public Velmora_Component<engine_test::Test_Master, TypeList<Counted_Agent, NULLTYPE>, Execution_Object>
{
public:
    static inline int destroyed = 0;
    ~Counted_Agent() override { ++destroyed; }
};

// Both types are registered during static initialisation, before any test initialises the world.
const bool more_registered = [] {
    Register_Component<Plain_Data>();
    Register_Component<Counted_Agent>();
    return true;
}();

TEST_F(World_Run, ReleaseNullsThePointerAndASecondReleaseIsReported)
{
    start(1, 10);
    // Data objects have manager type 2.
    EXPECT_EQ(Plain_Data::component_manager->Component_Manager_Type(), 2);
    Plain_Data* data = Allocate<Plain_Data>();
    EXPECT_EQ(data->object_component_id(), Plain_Data::component_id);
    EXPECT_EQ(data->value, 1.5);
    Free(data);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(Plain_Data::destroyed, 1);
    testing::internal::CaptureStdout();
    // Free nulled the pointer, so the second Free sees null and raises; the failed frees run no
    // destructor.
    EXPECT_EQ(error_text([&] { Free(data); }), protocol + "We should not free already freed memory!");
    Counted_Agent* agent = Allocate<Counted_Agent>();
    Free(agent);
    EXPECT_EQ(agent, nullptr);
    EXPECT_EQ(error_text([&] { Free(agent); }), protocol + "We should not free already freed memory!");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Plain_Data::destroyed, 1);
    EXPECT_EQ(Counted_Agent::destroyed, 1);

    // Deleting an agent runs its destructor once and gives the cell back.
    Counted_Agent* deleted = Allocate<Counted_Agent>();
    Execution_Block* block = deleted->block();
    // delete on an agent runs its destructor and returns its cell, so the block is empty and the
    // next allocation takes cell 0.
    delete deleted;
    EXPECT_EQ(Counted_Agent::destroyed, 2);
    EXPECT_EQ(block->objects_in_use(), 0u);
    EXPECT_EQ(static_cast<Execution_Object*>(Allocate<Counted_Agent>()), block->cell(0));
}

TEST_F(World_Run, TerminationDestroysTheObjectsStillLiving)
{
    start(1, 10);
    // The counter is reset because the previous test already counted destructions.
    Counted_Agent::destroyed = 0;
    std::vector<Counted_Agent*> agents;
    for (int i = 0; i < 130; ++i) agents.push_back(Allocate<Counted_Agent>());
    for (int i : {0, 7, 129}) Free(agents[i]);
    ASSERT_EQ(Counted_Agent::destroyed, 3);
    // Termination destroys the 127 agents still living, which brings the total to 130.
    World::Instance()->Terminate_Simulation();
    EXPECT_EQ(Counted_Agent::destroyed, 130);
}

TEST_F(World_Run, DiagnosticsReportQualifyingIterationsOnce)
{
    Velmora_Logging_Interface::setup_test_logger();
    // The folder name carries the process id so that parallel runs do not share it.
    const auto folder = std::filesystem::temp_directory_path() / ("engine_diagnostics_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The folder and interval are set before initialisation, so this test initialises the world
    // itself instead of calling start.
    World::simulation_engine()->set_folder(folder);
    auto c = configuration(1, 100);
    c.core_diagnostics_interval = 60;
    World::Instance()->Initialize_Simulation(c);
    Script_Agent::script = [](Script_Agent* self, Event_Response& response) {
        // The agent runs at (0,5), then at (30,0), (60,0) and (61,0).
        const int next[] = {30, 60, 61};
        if (self->calls < 3) response.set(Revision(next[self->calls++], 0));
    };
    agent_at(0, 5);
    World::Instance()->Start_Turning();
    std::ifstream in(folder / "core.diagnostics");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only iterations 0 and 60 are multiples of the 60-iteration interval, and each is written
    // once, although iteration 0 had two steps.
    EXPECT_EQ(text, "iteration: Step(0) component_types: 1\n\"engine_test::Script_Agent\"," +
                        std::to_string(Script_Agent::component_id) + ",1,64\n1,1,126,8000\n\n"
                        "iteration: Step(60) component_types: 1\n\"engine_test::Script_Agent\"," +
                        std::to_string(Script_Agent::component_id) + ",1,64\n1,1,126,8000\n\n");
    // The diagnostics stay on in this process: later runs write into the removed folder, that is nowhere.
    std::filesystem::remove_all(folder);
}
} // namespace

namespace
{
std::string file_text(const std::filesystem::path& path)
{
    // A missing file reads as empty.
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(MemoryAccounting, WritersWithNothingRecorded)
{
    const auto folder = std::filesystem::temp_directory_path() / ("engine_memory_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    WriteMemoryFileHeaders(folder);
    EXPECT_EQ(file_text(folder / "object_allocations.csv"), "Typeid,Typename,Iteration,KBytes\n");
    EXPECT_EQ(file_text(folder / "block_allocations.csv"), "Typename,iteration,blk_size,num_cells,cell_size\n");
    // With nothing recorded, the footprint adds no row under the header.
    WriteMemoryFootprint(3600);
    EXPECT_EQ(file_text(folder / "object_allocations.csv"), "Typeid,Typename,Iteration,KBytes\n");
    // The history writer truncates: with no record the file ends empty.
    WriteBlockAllocationHistory();
    EXPECT_EQ(file_text(folder / "block_allocations.csv"), "");
    std::filesystem::remove_all(folder);

    std::ostringstream report;
    // A manager built directly with id 7 and no blocks prints one row: a quoted name, the id and
    // two zeros.
    Execution_Component_Manager<Script_Agent> manager(7, "MasterType, velmora::TypeList<velmora::NULLTYPE, velmora::NULLTYPE>, void");
    report << manager;
    EXPECT_EQ(report.str(), "\"MT\",7,0,0\n");
}
} // namespace
