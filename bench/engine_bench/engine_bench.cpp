// Engine overhead: the gates of a step, and the dispatch of due objects, on 1, 2, 4 and 8 workers.
//   EmptyDay:   86400 iterations, no agent: the run ends after the first step.
//   DayOfSteps: 86400 iterations, one agent re-arming every iteration: one step per iteration, so the
//               time per step is the gate overhead.
//   ReArming:   40,000 agents re-arming every 6 iterations (staggered, so every iteration is a step with
//               about 6,700 due agents) over one simulated hour: the time per handler call.
//   NetworkDay: the traffic network's pattern: 40,000 link agents at sub-iteration 2 and 12,000 intersection
//               agents at sub-iteration 3, every agent due once in every iteration, over 600 iterations (two
//               steps per iteration, 31.2 million handler calls): the time per handler call when whole
//               populations are due at once.
//   RoutingMoments: the batch router's pattern: 100,000 single-shot agents, each due once at a random
//               iteration of the day (sub-iteration 3) and once more one iteration later (sub-iteration 19),
//               so nearly every step holds one or two objects among hundreds of active blocks: the time per
//               near-empty step.
#include <chrono>
#include <cstdint>

#include <benchmark/benchmark.h>

#include "core/Logger.h"
#include "core/Memory_Allocation.h"
#include "core/Simulation_Engine.h"
#include "core/World.h"

using namespace velmora;

namespace
{
struct Bench_Master
{
};

class Stepping_Agent
    : public Velmora_Component<Bench_Master, TypeList<Stepping_Agent, NULLTYPE>, Execution_Object>
{
public:
    static void Handler(Stepping_Agent* self, Event_Response& response)
    {
        ++self->calls;
        self->next += self->period;
        response.next_iteration = self->next;
        response.next_sub_iteration = self->sub_iteration;
    }
    std::uint32_t next;
    std::uint32_t period;
    std::uint32_t sub_iteration;
    std::uint64_t calls;
};

const bool registered = [] {
    Register_Component<Stepping_Agent>();
    return true;
}();

Simulation_Configuration configuration(int workers, int iterations)
{
    return Simulation_Configuration::Standard(workers, iterations);
}

// A second type, due one sub-iteration after the first, as intersections follow links.
class Crossing_Agent
    : public Velmora_Component<Bench_Master, TypeList<Crossing_Agent, NULLTYPE>, Execution_Object>
{
public:
    static void Handler(Crossing_Agent* self, Event_Response& response)
    {
        ++self->calls;
        response.next_iteration = World::Instance()->current_revision()._iteration + 1;
        response.next_sub_iteration = 3;
    }
    std::uint64_t calls;
};

const bool registered_crossing = [] {
    Register_Component<Crossing_Agent>();
    return true;
}();

// Due at its moment, then once more one iteration later, then never again.
class Moment_Agent : public Velmora_Component<Bench_Master, TypeList<Moment_Agent, NULLTYPE>, Execution_Object>
{
public:
    static void Handler(Moment_Agent* self, Event_Response& response)
    {
        ++self->calls;
        if (self->calls == 1)
        {
            response.next_iteration = World::Instance()->current_revision()._iteration + 1;
            response.next_sub_iteration = 19;
        }
    }
    std::uint64_t calls;
};

const bool registered_moment = [] {
    Register_Component<Moment_Agent>();
    return true;
}();

// One run per benchmark iteration; only Start_Turning is timed.
void run(benchmark::State& state, int iterations, int agents, std::uint32_t period, int crossings = 0,
         std::uint32_t sub_iteration = 0, int moments = 0)
{
    Velmora_Logging_Interface::setup_test_logger();
    std::uint64_t steps = 0, calls = 0;
    double seconds = 0;
    for (auto _ : state)
    {
        auto c = configuration(int(state.range(0)), iterations);
        World* world = World::Instance();
        world->Initialize_Simulation(c);
        std::vector<Stepping_Agent*> all;
        for (int i = 0; i < agents; ++i)
        {
            auto* a = Allocate<Stepping_Agent>();
            a->period = period;
            a->next = std::uint32_t(i) % period;
            a->sub_iteration = sub_iteration;
            a->Load_Event<Stepping_Agent>(&Stepping_Agent::Handler, int(a->next), int(sub_iteration));
            all.push_back(a);
        }
        std::vector<Crossing_Agent*> crossing;
        for (int i = 0; i < crossings; ++i)
        {
            auto* a = Allocate<Crossing_Agent>();
            a->Load_Event<Crossing_Agent>(&Crossing_Agent::Handler, 0, 3);
            crossing.push_back(a);
        }
        std::vector<Moment_Agent*> moment;
        std::uint64_t seed = 88172645463325252ull;
        for (int i = 0; i < moments; ++i)
        {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            auto* a = Allocate<Moment_Agent>();
            a->calls = 0;
            a->Load_Event<Moment_Agent>(&Moment_Agent::Handler, 1 + int(seed % std::uint64_t(iterations - 2)), 3);
            moment.push_back(a);
        }
        const auto start = std::chrono::steady_clock::now();
        world->Start_Turning();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        steps += world->step_count();
        for (auto* a : all) calls += a->calls;
        for (auto* a : crossing) calls += a->calls;
        for (auto* a : moment) calls += a->calls;
        world->Terminate_Simulation();
    }
    state.counters["steps"] = double(steps) / double(state.iterations());
    state.counters["ns_per_step"] = seconds * 1e9 / double(steps);
    if (calls > 0)
    {
        state.counters["handler_calls"] = double(calls) / double(state.iterations());
        state.counters["ns_per_handler_call"] = seconds * 1e9 / double(calls);
    }
}

void EmptyDay(benchmark::State& state) { run(state, 86400, 0, 1); }
void DayOfSteps(benchmark::State& state) { run(state, 86400, 1, 1); }
void ReArming(benchmark::State& state) { run(state, 3600, 40000, 6); }
void NetworkDay(benchmark::State& state) { run(state, 600, 40000, 1, 12000, 2); }
void RoutingMoments(benchmark::State& state) { run(state, 86400, 0, 1, 0, 0, 100000); }

BENCHMARK(EmptyDay)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(DayOfSteps)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReArming)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(NetworkDay)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RoutingMoments)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

BENCHMARK_MAIN();
