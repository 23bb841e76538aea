// Persons' days on Sioux Falls, as the population day test runs them: 1,000 persons (VELMORA_BENCH_PERSONS
// changes it) drive home-work-home in a four-hour day on 1, 2 and 4 workers. Reports the wall time per
// simulated day (set-up excluded: the network, routing copies and persons are made before the clock starts)
// and the trips the day ended with.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "activity_simulator/Population_Day.h"

namespace
{
int persons()
{
    const char* value = std::getenv("VELMORA_BENCH_PERSONS");
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : 1000;
}

void population_day(benchmark::State& state)
{
    const int workers = static_cast<int>(state.range(0));
    double trips = 0;
    person_test::Log_Capture quiet; // the run's log stays out of the report
    for (auto _ : state)
    {
        state.PauseTiming();
        auto day = std::make_unique<person_test::Population_Day>(workers, persons());
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        day->run();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.PauseTiming();
        trips = std::stod(day->demand().rows("SELECT count(*) FROM Trip").at(0));
        day.reset();
        state.ResumeTiming();
    }
    state.counters["persons"] = persons();
    state.counters["trips"] = trips;
    state.counters["simulated_hours"] = person_test::Population_Day::whole_day_seconds / 3600.0;
}
} // namespace

BENCHMARK(population_day)->Arg(1)->Arg(2)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
