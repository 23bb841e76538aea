// Vehicles through Chicago regional: 100,000 vehicles routed between random activity locations and departing
// uniformly over the first two simulated hours, moved by each flow model on 1, 2, 4 and 8 workers. Reports
// the wall time per simulated hour (routing excluded: it takes the run's first second) and the nanoseconds
// per vehicle-link traversal (links entered, origin links included), with the counts the run ends with. Goal:
// at least 0.7 parallel efficiency at 4 workers (the 1-worker time over four times the 4-worker time).
//   VELMORA_BENCH_NETWORK selects another network folder of data/networks.
//   VELMORA_BENCH_VEHICLES and VELMORA_BENCH_SECONDS change the vehicle count and the simulated seconds
//   (default 7200; departures spread over the same period).
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/tntp.h"
#include "common/tntp_supply.h"
#include "traffic_simulator/Skim_Update_Run.h"
#include "traffic_simulator/Vehicle_Flow_Run.h"

namespace
{
using vehicle_flow::Flow_Model;

int environment(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

std::string network_folder()
{
    const char* chosen = std::getenv("VELMORA_BENCH_NETWORK");
    return chosen != nullptr ? chosen : "chicago-regional";
}

// The network with each zone's location, locations outside the main strongly connected part dropped.
const velmora::test::Supply_Network& supply()
{
    static const velmora::test::Supply_Network network = []
    {
        auto supply = velmora::test::tntp_supply_network(
            velmora::test::read_tntp_network(std::filesystem::path(VELMORA_SHARED_DATA) / "networks" /
                                             network_folder()),
            0.3048);
        skim_update_test::skimmable_network(supply);
        return supply;
    }();
    return network;
}

void vehicle_flow(benchmark::State& state, Flow_Model model)
{
    const int vehicles = environment("VELMORA_BENCH_VEHICLES", 100000);
    const int seconds = environment("VELMORA_BENCH_SECONDS", 7200) / 60 * 60;
    const auto& locations = supply().locations;
    if (locations.size() < 2)
    {
        state.SkipWithError("fewer than two connected locations");
        return;
    }
    double simulated = 0, routing = 0;
    std::int64_t traversals = 0;
    vehicle_flow::Counts counts;
    for (auto _ : state)
    {
        vehicle_flow::Run_Options options;
        options.workers = static_cast<int>(state.range(0));
        options.seconds = seconds;
        options.model = model;
        std::unique_ptr<vehicle_flow::Vehicle_Flow_Run> run;
        try
        {
            run = std::make_unique<vehicle_flow::Vehicle_Flow_Run>(supply(), options);
        }
        catch (const std::exception& e)
        {
            state.SkipWithError(e.what());
            return;
        }
        std::mt19937_64 engine(20261214);
        std::uniform_int_distribution<std::size_t> pick(0, locations.size() - 1);
        std::uniform_int_distribution<int> departure(1, seconds - 1);
        for (int i = 0; i < vehicles; ++i)
        {
            const std::size_t origin = pick(engine);
            std::size_t destination = pick(engine);
            while (destination == origin)
                destination = pick(engine);
            run->add_trip(locations[origin].location, locations[destination].location, departure(engine));
        }
        run->run();
        state.SetIterationTime(run->simulation_seconds());
        simulated += run->simulation_seconds();
        routing += run->routing_seconds();
        traversals += run->link_traversals();
        counts = run->counts();
    }
    const double iterations = double(state.iterations());
    state.counters["wall_s_per_simulated_hour"] = simulated / iterations / (seconds / 3600.0);
    state.counters["ns_per_link_traversal"] = traversals > 0 ? simulated * 1e9 / double(traversals) : 0;
    state.counters["routing_s"] = routing / iterations;
    state.counters["traversals"] = double(traversals) / iterations;
    state.counters["loaded"] = counts.loaded;
    state.counters["arrived"] = counts.arrived;
    state.counters["in_network"] = counts.in_network;
    state.counters["removed"] = counts.removed;
    state.counters["lost"] = counts.lost();
}

void mesoscopic(benchmark::State& state)
{
    vehicle_flow(state, Flow_Model::MESOSCOPIC);
}
void lagrangian(benchmark::State& state)
{
    vehicle_flow(state, Flow_Model::LAGRANGIAN);
}
BENCHMARK(mesoscopic)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(lagrangian)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
} // namespace

BENCHMARK_MAIN();
