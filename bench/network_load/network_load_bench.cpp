// Loading the road networks of data/networks from a supply database: time per load, the network's
// size, and memory (the resident growth of one load and the process's peak).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include "common/supply_builder.h"
#include "common/tntp.h"
#include "common/tntp_supply.h"
#include "core/Logger.h"
#include "core/Memory_Allocation.h"
#include "core/World.h"
#include "io/Database.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/Traffic_Agents.h"

namespace
{
using Network_Components::Implementations::Integrated_Network_Implementation;

// Reads the second field of /proc/self/statm, the resident page count, and converts it to MiB with
// the system page size: 25,600 resident pages of 4,096 bytes give 100 MiB.
double resident_mib()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MiB; it is the whole process's
// high-water mark, including the supply writing and any benchmark run before.
double peak_mib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// The supply file of a network, written once per process.
const std::filesystem::path& supply_file(const std::string& folder)
{
    // Caches one database path per folder, so later runs of the same network reuse the file
    // instead of converting the TNTP data again.
    static std::map<std::string, std::filesystem::path> files;
    auto found = files.find(folder);
    if (found != files.end()) return found->second;
    // The process id in the name keeps two benchmark processes from writing the same temporary
    // file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("bench_network_" + folder + "_" + std::to_string(getpid()) + "-Supply.sqlite");
    const auto tntp =
        velmora::test::read_tntp_network(std::filesystem::path(VELMORA_SHARED_DATA) / "networks" / folder);
    velmora::test::write_supply_database(velmora::test::tntp_supply_network(tntp), path);
    return files.emplace(folder, path).first->second;
}

// Zones and parking facilities are agents: the world they live in is set up once.
void start_world()
{
    // A function-local static runs its initialiser only once per process, so agent registration
    // and world initialisation happen before the first load and never again.
    static const bool started = [] {
        Traffic_Simulator::register_traffic_agents();
        auto configuration = velmora::Simulation_Configuration::Standard(1, 86400);
        velmora::World::Instance()->Initialize_Simulation(configuration);
        return true;
    }();
    (void)started;
}

void load_network(benchmark::State& state, const std::string& folder)
{
    velmora::Velmora_Logging_Interface::setup_test_logger();
    start_world();
    const auto& path = supply_file(folder);
    // Keeps the largest resident growth seen over the iterations; the size counters keep the last
    // iteration's values.
    double growth = 0;
    std::size_t links = 0, intersections = 0, turns = 0;
    for (auto _ : state)
    {
        const double before = resident_mib();
        // Each iteration builds a fresh network and opens the database again, so connection
        // opening is part of the timed load.
        auto network = std::make_unique<Integrated_Network_Implementation>();
        auto db = velmora::io::open_sqlite_database_single(path);
        network->db_reader().read_network_data(db, Network_Components::Implementations::Supply_Reader_Settings());
        growth = std::max(growth, resident_mib() - before); // the first load grows; later ones reuse its pages
        links = network->links.size();
        intersections = network->intersections.size();
        turns = network->turn_movements.size();
        // The network is destroyed at the end of each iteration, inside the timed region, so its
        // teardown counts toward the load time.
        benchmark::DoNotOptimize(network.get());
    }
    state.counters["links"] = static_cast<double>(links);
    state.counters["intersections"] = static_cast<double>(intersections);
    state.counters["turns"] = static_cast<double>(turns);
    state.counters["load_MiB"] = growth;
    state.counters["peak_MiB"] = peak_mib();
    // Only the fixed size of one Link object, without any memory it points to.
    state.counters["link_bytes"] = sizeof(Network_Components::Implementations::Network_Implementation::Link);
}

// Three timed loads per network, reported in milliseconds.
BENCHMARK_CAPTURE(load_network, chicago_regional, std::string("chicago-regional"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(load_network, sydney, std::string("sydney"))->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

BENCHMARK_MAIN();
