// Skim updating during a run, through the run harness of the tests (Skim_Update_Run): the engine with N workers,
// the network read from a supply database and prepared per worker, the output Open Matrix files made
// beforehand, then the world run. Set-up is not timed; each case runs once (UseManualTime, Iterations(1)).
//
//   BM_RoadInterval/<network>/<workers>
//       One road skim interval on a TNTP network (Chicago regional by default, 1,790 zones): intervals
//       {1, 1440} minutes and a run of 61 iterations, so every road tree runs in iteration 0 and the update
//       step (updaters, sorting, writing) at iteration 60. Turns through centroids are allowed and locations
//       off the road graph's main strongly connected part are dropped, as an unreachable pair stops the first
//       interval. The manual time is the world run. Counters: trees (= auto_skim_routers.size()),
//       tree_s / trees_per_s / tree_cpu_s (iteration 0 alone, timed from inside the world; process CPU time),
//       update_step_s / update_step_cpu_s (iteration 60), idle_s (the empty iterations between), write_s
//       (Write_LOS alone: the table left after the run, filled with the interval's written values, written
//       again), parallel_efficiency (trees per second against one
//       worker) and cpu_parallel_efficiency (process CPU time per tree against one worker, which a busy
//       machine does not lower).
//       Goals: the interval (about 1,790 full trees) under 3 s with 4 workers, the write under 5 s, parallel
//       efficiency of at least 0.8 at 4 workers.
//
//   BM_MultimodalTrees/grid<side>/<workers>
//       Multimodal skim trees on the harness's bus grid (default 100 x 100 nodes 200 m apart, zones of
//       10 x 10 nodes with two locations each, walk links beside every road, two-way bus lines on every fifth
//       row and column with a stop at every other node and a bus every 10 minutes from 05:00 to 24:00).
//       Intervals {960, 1440}: the transit trees (one per zone and mode: BUS, RAIL, PARK_AND_RIDE, PARK_AND_RAIL,
//       RIDE_AND_UNPARK, TNC_AND_RIDE) depart at 08:00, all in one iteration as in a run; the road trees are
//       moved to 07:30, so each kind is timed alone. The manual time is that of the transit trees; run_s is the
//       whole world run (mostly the empty iterations). Counters: <MODE>_trees, road_trees, road_per_s,
//       transit_trees, transit_per_s, transit_cpu_s and the efficiencies against one worker.
//
// Extra arguments: --su_network=sketch|regional (default regional), --su_grid=N (grid side, default 100),
// --su_keep=<folder> (BM_RoadInterval keeps the highway file of each run there as road_<workers>.omx, to compare
// runs value by value).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <time.h>

#include <benchmark/benchmark.h>

#include "common/tntp.h"
#include "common/tntp_supply.h"
#include "io/temp_folder.h"
#include "omx-cpp/omxmatrix.h"
#include "traffic_simulator/Skim_Update_Run.h"

namespace
{
using namespace skim_update_test;
using velmora::Revision;
using velmora::test::Supply_Network;
using Clock = std::chrono::steady_clock;
using Road_Router = Routing_Components::Implementations::Skim_Routing_Implementation;
using Transit_Router = Routing_Components::Implementations::Multimodal_Skim_Routing_Implementation;
using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;
namespace Modes = Vehicle_Components::Types;

std::string network_name = "regional";
int grid_side = 100;
std::filesystem::path keep_folder;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Reads the wall and process CPU clocks at given revisions of the run, from inside the world.
class Phase_Clock
    : public velmora::Velmora_Component<velmora::NULLTYPE, velmora::TypeList<Phase_Clock, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
public:
    struct Mark
    {
        Clock::time_point wall;
        double cpu = 0;
    };

    static void Tick(Phase_Clock* self, velmora::Event_Response& response)
    {
        const velmora::World& world = *velmora::World::Instance();
        const Revision now = world.current_revision();
        self->marks[key(now)] = {Clock::now(), cpu_seconds()};
        const auto next = std::upper_bound(self->at.begin(), self->at.end(), now,
                                           [](const Revision& a, const Revision& b) { return key(a) < key(b); });
        response.set(next != self->at.end() ? *next : Revision(static_cast<int>(world.num_iterations()), 0));
    }

    // Starts the clock at the given revisions (any order).
    void start(std::vector<Revision> revisions)
    {
        std::sort(revisions.begin(), revisions.end(),
                  [](const Revision& a, const Revision& b) { return key(a) < key(b); });
        at = std::move(revisions);
        Load_Event<Phase_Clock>(&Tick, static_cast<int>(at.front()._iteration),
                                static_cast<int>(at.front()._sub_iteration));
    }

    const Mark& mark(int iteration, int sub_iteration) const
    {
        return marks.at(key(Revision(iteration, sub_iteration)));
    }

    static std::uint64_t key(const Revision& r) { return (std::uint64_t(r._iteration) << 32) | r._sub_iteration; }

    std::vector<Revision> at;
    std::map<std::uint64_t, Mark> marks;
};

// The wall and CPU seconds of the trees run in `iteration`: from before sub-iteration 21 to the next iteration.
struct Phase
{
    std::string name;
    int iteration = 0;
    std::size_t trees = 0;
    double wall = 0;
    double cpu = 0;
};

void add_phase_marks(const Phase& phase, std::vector<Revision>& revisions)
{
    revisions.emplace_back(phase.iteration, 20);
    revisions.emplace_back(phase.iteration + 1, 0);
}

void read_phase(const Phase_Clock& clock, Phase& phase)
{
    const auto& begin = clock.mark(phase.iteration, 20);
    const auto& end = clock.mark(phase.iteration + 1, 0);
    phase.wall = seconds(end.wall - begin.wall);
    phase.cpu = end.cpu - begin.cpu;
}

// Rates per worker count, for the efficiencies against one worker.
struct Rate
{
    double per_second = 0;
    double cpu_per_tree = 0;
};
std::map<std::string, Rate> single_worker;

void efficiency_counters(benchmark::State& state, const std::string& key, const std::string& prefix,
                         const Phase& phase, int workers)
{
    const Rate rate{static_cast<double>(phase.trees) / phase.wall, phase.cpu / static_cast<double>(phase.trees)};
    if (workers == 1)
        single_worker[key] = rate;
    if (const auto one = single_worker.find(key); one != single_worker.end())
    {
        state.counters[prefix + "parallel_efficiency"] = rate.per_second / one->second.per_second / workers;
        state.counters[prefix + "cpu_parallel_efficiency"] = one->second.cpu_per_tree / rate.cpu_per_tree;
    }
}

// ---- the road network ----

// The TNTP network with turns through centroids allowed and only the locations on the main part.
Supply_Network skimmable_tntp_network(const std::string& folder)
{
    Supply_Network supply = velmora::test::tntp_supply_network(
        velmora::test::read_tntp_network(std::filesystem::path(VELMORA_SHARED_DATA) / "networks" / folder), 0.3048);
    skimmable_network(supply);
    return supply;
}

const Supply_Network& road_network()
{
    static const Supply_Network supply = skimmable_tntp_network("chicago-" + network_name);
    return supply;
}

// Fills the road part of every record of `table` from the interval `period` of the highway file.
void fill_from_file(const std::filesystem::path& file, const std::string& period,
                    const Network_Skimming_Components::Implementations::Skim_Table_Implementation& table)
{
    velmora::OMXMatrix omx;
    omx.openFile(file.string());
    const auto n = static_cast<std::size_t>(omx.getRows());
    std::vector<float> minutes(n), metres(n), cost(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const int row = static_cast<int>(i + 1);
        omx.getRow("auto_" + period + "_time", row, minutes.data());
        omx.getRow("auto_" + period + "_distance", row, metres.data());
        omx.getRow("auto_" + period + "_cost", row, cost.data());
        for (std::size_t j = 0; j < n; ++j)
        {
            auto& road = table.los(i, j)->auto_los;
            road.auto_ttime = 60.0f * minutes[j];
            road.auto_distance = metres[j] / 1609.344f;
            road.auto_cost = cost[j];
        }
    }
    omx.closeFile();
}

void BM_RoadInterval(benchmark::State& state)
{
    const int workers = static_cast<int>(state.range(0));
    const Supply_Network& supply = road_network();
    for (auto _ : state)
    {
        velmora::test::temp_folder folder;
        Run_Options options;
        options.folder = folder.path();
        options.workers = workers;
        options.iterations = 61;
        options.skims.use_skim_intervals = true;
        options.skims.skim_interval_endpoint_minutes = {1.0f, 1440.0f};
        options.skims.generate_transit_skims = false;
        options.skims.skim_seed = 11;

        const auto start = Clock::now();
        Skim_Update_Run run(supply, options);
        const double setup = seconds(Clock::now() - start);
        Phase trees{"road", 0, run.skims->auto_skim_routers.size()};
        auto* clock = velmora::Allocate<Phase_Clock>();
        std::vector<Revision> revisions{Revision(60, 19)};
        add_phase_marks(trees, revisions);
        clock->start(revisions);

        const auto begin = Clock::now();
        run.run();
        const auto end = Clock::now();
        const double end_cpu = cpu_seconds();
        state.SetIterationTime(seconds(end - begin));
        read_phase(*clock, trees);
        if (!keep_folder.empty())
            std::filesystem::copy_file(run.options.highway_file(),
                                       keep_folder / ("road_" + std::to_string(workers) + ".omx"),
                                       std::filesystem::copy_options::overwrite_existing);
        const Clock::time_point trees_done = clock->mark(1, 0).wall;
        const Clock::time_point step = clock->mark(60, 19).wall;
        const double step_cpu = end_cpu - clock->mark(60, 19).cpu;
        velmora::Free(clock);

        // The write alone: the table left after the run holds the interval's values, then is written.
        const auto& table = *run.skims->skim_tables.front();
        fill_from_file(run.options.highway_file(), "1", table);
        const auto write_start = Clock::now();
        table.Write_LOS();
        const double write = seconds(Clock::now() - write_start);

        state.counters["zones"] = static_cast<double>(run.network->zones_by_index.size());
        state.counters["trees"] = static_cast<double>(trees.trees);
        state.counters["tree_s"] = trees.wall;
        state.counters["trees_per_s"] = static_cast<double>(trees.trees) / trees.wall;
        state.counters["tree_cpu_s"] = trees.cpu;
        state.counters["update_step_s"] = seconds(end - step);
        state.counters["update_step_cpu_s"] = step_cpu;
        state.counters["idle_s"] = seconds(step - trees_done);
        state.counters["write_s"] = write;
        state.counters["setup_s"] = setup;
        efficiency_counters(state, "road", "", trees, workers);
    }
}

// ---- the bus grid ----

Supply_Network bus_grid_network(int side)
{
    Supply_Network supply = bus_grid(side, std::max(2, side / 10));
    for (int line = 0; line < side; line += 5)
    {
        std::vector<int> along_row, up_column;
        for (int k = 0; k < side; k += 2)
        {
            along_row.push_back(grid_node(side, k, line));
            up_column.push_back(grid_node(side, line, k));
        }
        add_bus_line(supply, along_row);
        add_bus_line(supply, up_column);
    }
    return supply;
}

const Supply_Network& grid_network()
{
    static const Supply_Network supply = bus_grid_network(grid_side);
    return supply;
}

template <class Router>
void move_trees(const std::vector<Router*>& routers, int iteration)
{
    for (Router* router : routers)
        router->template Load_Event<Router>(&Router::Compute_Route_Event_Controller, iteration, 21);
}

void BM_MultimodalTrees(benchmark::State& state)
{
    const int workers = static_cast<int>(state.range(0));
    const Supply_Network& supply = grid_network();
    constexpr int road_iteration = 7 * 3600 + 1800;
    constexpr int transit_iteration = 8 * 3600;
    constexpr int step_iteration = 16 * 3600;
    for (auto _ : state)
    {
        velmora::test::temp_folder folder;
        Run_Options options;
        options.folder = folder.path();
        options.workers = workers;
        options.iterations = step_iteration + 1;
        options.multimodal = true;
        options.skims.use_skim_intervals = true;
        options.skims.skim_interval_endpoint_minutes = {960.0f, 1440.0f};
        options.skims.nodes_per_zone = 2;
        options.skims.skim_seed = 7;
        options.skims.generate_transit_skims = true;
        options.skims.multimodal_routing = true;

        const auto start = Clock::now();
        Skim_Update_Run run(supply, options);
        const double setup = seconds(Clock::now() - start);

        // Road trees alone, then every transit tree in one iteration, as the run has them.
        Phase road{"road", road_iteration, run.skims->auto_skim_routers.size()};
        move_trees(run.skims->auto_skim_routers, road_iteration);
        Phase transit{"transit", transit_iteration, 0};
        for (const auto& [mode, routers] : run.skims->transit_skim_routers)
        {
            move_trees(routers, transit_iteration);
            transit.trees += routers.size();
            state.counters[Vehicle_Components::Types::Get_Vehicle_Mode_String(mode) + std::string("_trees")] =
                static_cast<double>(routers.size());
        }
        std::vector<Revision> revisions;
        add_phase_marks(road, revisions);
        add_phase_marks(transit, revisions);
        auto* clock = velmora::Allocate<Phase_Clock>();
        clock->start(revisions);

        const auto begin = Clock::now();
        run.run();
        const double run_seconds = seconds(Clock::now() - begin);
        read_phase(*clock, road);
        read_phase(*clock, transit);
        state.counters["road_trees"] = static_cast<double>(road.trees);
        state.counters["road_per_s"] = static_cast<double>(road.trees) / road.wall;
        velmora::Free(clock);
        state.SetIterationTime(transit.wall);
        state.counters["run_s"] = run_seconds;
        state.counters["zones"] = static_cast<double>(run.network->zones_by_index.size());
        state.counters["transit_trees"] = static_cast<double>(transit.trees);
        state.counters["transit_per_s"] = static_cast<double>(transit.trees) / transit.wall;
        state.counters["transit_cpu_s"] = transit.cpu;
        state.counters["setup_s"] = setup;
        efficiency_counters(state, "transit", "transit_", transit, workers);
    }
}

// Takes --su_network=sketch|regional, --su_grid=N and --su_keep=<folder> out of the arguments.
void take_options(int& argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "--su_network=", 13) == 0)
            network_name = argv[i] + 13;
        else if (std::strncmp(argv[i], "--su_grid=", 10) == 0)
            grid_side = std::atoi(argv[i] + 10);
        else if (std::strncmp(argv[i], "--su_keep=", 10) == 0)
            keep_folder = argv[i] + 10;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
}
} // namespace

int main(int argc, char** argv)
{
    take_options(argc, argv);
    if (network_name != "sketch" && network_name != "regional")
    {
        std::fprintf(stderr, "--su_network must be sketch or regional\n");
        return 1;
    }
    // Before the first world starts, with the harness's own types.
    register_components();
    velmora::Register_Component<Phase_Clock>();

    benchmark::RegisterBenchmark(("BM_RoadInterval/chicago-" + network_name).c_str(), BM_RoadInterval)
        ->Arg(1)
        ->Arg(2)
        ->Arg(4)
        ->Arg(8)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_MultimodalTrees/grid" + std::to_string(grid_side)).c_str(),
                                 BM_MultimodalTrees)
        ->Arg(1)
        ->Arg(4)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
