// Reading skims from OMX files and the zone accessibility pass over them: the time to read and sort every table,
// the resident growth of one read and the process's peak, then the time of both accessibility passes alone.
// Cases: the 485-zone pair made from the real transit skims of data/omx/osplanning-example/example.omx,
// and synthetic skims of 1,790 zones with one and four intervals. Goals: 485 zones under 1 s for each;
// 1,790 zones with one interval read in under 5 s, the pass under 5 s on one thread, 2 GiB at the peak.
// Run one case per process (--benchmark_filter) to read its own peak.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include "core/Logger.h"
#include "core/World.h"
#include "traffic_simulator/Skim_Test_Support.h"
#include "traffic_simulator/Traffic_Agents.h"
#include "traffic_simulator/skims/Zone_Accessibility_Implementation.h"

namespace
{
using Network_Components::Implementations::Integrated_Network_Implementation;
using skim_test::Basic_Network_Skimming_Implementation;

double resident_mib()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double peak_mib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Zones are agents and the skimming object is one: the world they live in is set up once.
void start_world()
{
    static const bool started = [] {
        velmora::Velmora_Logging_Interface::setup_test_logger();
        skim_test::register_skim_components();
        Traffic_Simulator::register_traffic_agents();
        auto configuration = velmora::Simulation_Configuration::Standard(1, 86400);
        velmora::World::Instance()->Initialize_Simulation(configuration);
        return true;
    }();
    (void)started;
}

struct Skim_Files
{
    std::filesystem::path highway;
    std::filesystem::path transit;
    std::vector<std::int32_t> zone_ids;
};

// A file in the system's temporary folder, removed when the process ends.
std::filesystem::path temporary(const std::string& name)
{
    struct Written
    {
        ~Written()
        {
            std::error_code ignored;
            for (const auto& path : paths) std::filesystem::remove(path, ignored);
        }
        std::vector<std::filesystem::path> paths;
    };
    static Written written;
    written.paths.push_back(std::filesystem::temp_directory_path() /
                            ("bench_skims_" + std::to_string(getpid()) + "_" + name));
    return written.paths.back();
}

const Skim_Files& example_files()
{
    static const Skim_Files files = [] {
        const auto source = skim_test::example_skim_pair(std::filesystem::path(VELMORA_SHARED_DATA) / "omx" /
                                                         "osplanning-example" / "example.omx");
        Skim_Files written{temporary("example_highway.omx"), temporary("example_transit.omx"),
                           {source.zone_numbers.begin(), source.zone_numbers.end()}};
        source.pair.write(written.highway, written.transit);
        return written;
    }();
    return files;
}

// Synthetic skims: road times of 5 to 94 minutes at 30 mph; a bus for two pairs in three, rail for one in five,
// the drive and ride-hailing modes for one in four, with their access, wait, transfers and fare.
void fill_synthetic(const std::string& table, std::int64_t origin, float* values, std::int64_t zones)
{
    const auto kind_of = [&](const std::string& suffix) {
        return table.size() > suffix.size() && table.compare(table.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    const bool road = table.rfind("auto_", 0) == 0;
    const bool bus = table.rfind("BUS_", 0) == 0;
    const bool rail = table.rfind("RAIL_", 0) == 0;
    for (std::int64_t d = 0; d < zones; ++d)
    {
        const float minutes = 5.0f + static_cast<float>((origin * 31 + d * 17) % 90);
        const std::int64_t pair = origin + d;
        const bool served = bus ? pair % 3 != 0 : rail ? pair % 5 == 0 : pair % 4 == 0;
        float value = 0;
        if (road)
            value = kind_of("_time") ? minutes : kind_of("_distance") ? minutes * 804.672f : minutes * 0.25f;
        else if (served)
            value = kind_of("_walk_access_time") ? 6.0f
                    : kind_of("_auto_access_time") ? 4.0f
                    : kind_of("_wait_time")        ? 3.5f
                    : kind_of("_transfers")        ? static_cast<float>(pair % 3)
                    : kind_of("_fare")             ? 2.25f
                                                   : 1.4f * minutes;
        else
            value = kind_of("_transfers") || kind_of("_fare") ? 0.0f : skim_test::no_service;
        values[d] = value;
    }
}

const Skim_Files& synthetic_files(std::int64_t zones, int intervals)
{
    static std::map<std::pair<std::int64_t, int>, Skim_Files> written;
    auto found = written.find({zones, intervals});
    if (found != written.end()) return found->second;
    std::vector<float> ends;
    for (int i = 1; i <= intervals; ++i) ends.push_back(1440.0f * static_cast<float>(i) / static_cast<float>(intervals));
    const std::string name = "synthetic_" + std::to_string(zones) + "_" + std::to_string(intervals);
    Skim_Files files{temporary(name + "_highway.omx"), temporary(name + "_transit.omx"), {}};
    std::vector<int> numbers;
    for (std::int64_t z = 0; z < zones; ++z)
    {
        files.zone_ids.push_back(static_cast<std::int32_t>(1000 + z));
        numbers.push_back(static_cast<int>(1000 + z));
    }
    const auto fill = [zones](const std::string& table, std::int64_t row, float* values) {
        fill_synthetic(table, row, values, zones);
    };
    skim_test::write_skim_file(files.highway, zones, zones, skim_test::highway_table_names(ends), fill, numbers, &ends);
    skim_test::write_skim_file(files.transit, zones, zones, skim_test::transit_table_names(ends), fill, numbers);
    return written.emplace(std::make_pair(zones, intervals), files).first->second;
}

// Reads the pair of files for their zones once per iteration: tables, intrazonal repair and sorted lists.
void read_skims(benchmark::State& state, const Skim_Files& files)
{
    Integrated_Network_Implementation network;
    skim_test::add_zones(network, files.zone_ids);
    const auto settings = skim_test::file_settings(files.highway, files.transit);
    double growth = 0;
    std::size_t tables = 0;
    for (auto _ : state)
    {
        const double before = resident_mib();
        auto* skims = Basic_Network_Skimming_Implementation::Create(network, settings, true, false);
        skims->transit_skims = true;
        skims->Initialize();
        growth = resident_mib() - before;
        tables = skims->skim_tables.size();
        state.PauseTiming();
        Basic_Network_Skimming_Implementation::Release(skims);
        state.ResumeTiming();
    }
    state.counters["zones"] = static_cast<double>(files.zone_ids.size());
    state.counters["tables"] = static_cast<double>(tables);
    state.counters["read_growth_MiB"] = growth;
    state.counters["peak_MiB"] = peak_mib();
}

void BM_Read_Example_485(benchmark::State& state)
{
    start_world();
    read_skims(state, example_files());
}

void BM_Read_Synthetic(benchmark::State& state)
{
    start_world();
    read_skims(state, synthetic_files(state.range(0), static_cast<int>(state.range(1))));
}

BENCHMARK(BM_Read_Example_485)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Read_Synthetic)->Args({1790, 1})->Args({1790, 4})->Unit(benchmark::kMillisecond)->Iterations(1);

// Both accessibility passes over skims read once, without the database write.
void time_accessibility(benchmark::State& state, const Skim_Files& files)
{
    using Network_Skimming_Components::Implementations::Zone_Accessibility_Implementation;
    Integrated_Network_Implementation network;
    skim_test::add_zones(network, files.zone_ids);
    auto* skims = Basic_Network_Skimming_Implementation::Create(
        network, skim_test::file_settings(files.highway, files.transit), true, false);
    skims->transit_skims = true;
    skims->Initialize();
    const std::shared_ptr<velmora::orm::database> no_database;
    Zone_Accessibility_Implementation accessibility(*skims, {}, no_database);
    for (auto _ : state) accessibility.compute_zone_accessibilities();
    Basic_Network_Skimming_Implementation::Release(skims);
    state.counters["zones"] = static_cast<double>(files.zone_ids.size());
    state.counters["peak_MiB"] = peak_mib();
}

void BM_Accessibility_Example_485(benchmark::State& state)
{
    start_world();
    time_accessibility(state, example_files());
}

void BM_Accessibility_Synthetic(benchmark::State& state)
{
    start_world();
    time_accessibility(state, synthetic_files(state.range(0), static_cast<int>(state.range(1))));
}

BENCHMARK(BM_Accessibility_Example_485)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Accessibility_Synthetic)->Args({1790, 1})->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

BENCHMARK_MAIN();
