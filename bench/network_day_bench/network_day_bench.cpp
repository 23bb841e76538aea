// The empty-network simulated day on Chicago regional: the network, link, intersection and control agents run
// every 6 s interval of 86,400 one-second iterations with no vehicle, on 1, 2, 4 and 8 workers. Reports the wall
// time of the day and the time per handler call (every agent's calls, counted from their schedules), and the
// CPU time of all threads per call, which a busy machine inflates less than the wall time.
//   VELMORA_BENCH_NETWORK selects another network folder of ../shared/data/networks.
//   VELMORA_BENCH_SECONDS simulates only the first seconds of the day (for profiling).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include "common/supply_builder.h"
#include "common/tntp.h"
#include "common/tntp_supply.h"
#include "core/Logger.h"
#include "core/World.h"
#include "io/Database.h"
#include "routing/Routable_Network_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/control/Intersection_Control_Implementation.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/control/Operation_Implementation.h"
#include "traffic_simulator/Traffic_Agents.h"

namespace
{
using Network_Components::Implementations::Integrated_Network_Implementation;
constexpr int interval = 6;
// Handler calls per simulation interval: the network opens and closes it; a road link without network events
// or overrides wakes at sub-iterations 9, 44 and 46 (the other steps of its schedule would do nothing); an
// intersection agent at 10 (step flow and origin loading) and 51, and at 52 when the interval closes an
// assignment interval; a control agent at 8.
constexpr double network_calls = 2;
constexpr double link_calls = 3;
constexpr double control_calls = 1;
double intersection_calls()
{
    const auto& settings = Traffic_Simulator::flow_settings;
    return (settings.calculate_realtime_moe ? 2.0 : 1.0) + 1.0 / settings.num_simulation_intervals_per_assignment_interval;
}

int day_seconds()
{
    const char* chosen = std::getenv("VELMORA_BENCH_SECONDS");
    const int seconds = chosen != nullptr ? std::atoi(chosen) : 86400;
    return seconds >= interval ? seconds / interval * interval : 86400;
}

// CPU seconds of every thread of the process so far.
double process_cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string network_folder()
{
    const char* chosen = std::getenv("VELMORA_BENCH_NETWORK");
    return chosen != nullptr ? chosen : "chicago-regional";
}

const std::filesystem::path& supply_file()
{
    static const std::filesystem::path path = [] {
        const auto file = std::filesystem::temp_directory_path() /
                          ("bench_network_day_" + std::to_string(getpid()) + "-Supply.sqlite");
        const auto tntp =
            velmora::test::read_tntp_network(std::filesystem::path(VELMORA_SHARED_DATA) / "networks" / network_folder());
        velmora::test::write_supply_database(velmora::test::tntp_supply_network(tntp), file);
        return file;
    }();
    return path;
}

void empty_day(benchmark::State& state)
{
    velmora::Velmora_Logging_Interface::setup_test_logger();
    Traffic_Simulator::register_traffic_agents();
    const int day = day_seconds();
    auto& settings = Traffic_Simulator::flow_settings;
    settings = {};
    settings.simulation_interval_length_in_second = interval;
    settings.num_simulation_intervals = day / interval;
    settings.simulation_end_time = day;

    const int workers = static_cast<int>(state.range(0));
    double seconds = 0, calls = 0, cpu = 0;
    double road_links = 0, intersection_agents = 0, control_agents = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto configuration = velmora::Simulation_Configuration::Standard(workers, day);
        velmora::World* world = velmora::World::Instance();
        world->Initialize_Simulation(configuration);
        auto network = std::make_unique<Integrated_Network_Implementation>();
        auto db = velmora::io::open_sqlite_database_single(supply_file());
        network->db_reader().read_network_data(db, Network_Components::Implementations::Supply_Reader_Settings());
        // As the program does: every intersection without a signal or sign gets an uncontrolled plan.
        Operation_Components::Implementations::Operation_Implementation()._read_intersection_control_data(*network, db);
        Routing_Components::Implementations::Routable_Network_Settings routing;
        routing.num_threads = static_cast<std::uint32_t>(workers);
        network->_simulation_initialize(routing);
        for (auto* link : network->links) link->_Initialize();
        for (auto* intersection : network->intersections) intersection->_Initialize();
        road_links = intersection_agents = control_agents = 0;
        for (auto* link : network->links) road_links += link->agent != nullptr ? 1 : 0;
        for (auto* intersection : network->intersections)
        {
            intersection_agents += intersection->agent != nullptr ? 1 : 0;
            const auto* control = intersection->intersection_control;
            control_agents += control != nullptr && control->agent != nullptr ? 1 : 0;
        }
        state.ResumeTiming();

        const double cpu_start = process_cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        world->Start_Turning();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += process_cpu_seconds() - cpu_start;
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        calls += (network_calls + link_calls * road_links + intersection_calls() * intersection_agents +
                  control_calls * control_agents) *
                 double(day / interval);
        if (!network->run_finished) state.SkipWithError("the network did not reach the end of the day");
        network.reset(); // its zones live in the engine's blocks
        world->Terminate_Simulation();
    }
    state.counters["link_agents"] = road_links;
    state.counters["intersection_agents"] = intersection_agents;
    state.counters["control_agents"] = control_agents;
    state.counters["handler_calls"] = calls / double(state.iterations());
    state.counters["ns_per_handler_call"] = seconds * 1e9 / calls;
    state.counters["cpu_ns_per_handler_call"] = cpu * 1e9 / calls;
    state.counters["load_average"] = [] {
        double load[1] = {0};
        return getloadavg(load, 1) == 1 ? load[0] : -1.0;
    }();
}

BENCHMARK(empty_day)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
} // namespace

BENCHMARK_MAIN();
