// Multimodal queries on two networks read from supply databases written by the test-network builder, with
// multimodal routing and the zone lower-bound tables on, and prepared as a run prepares them:
//   grid      a square grid (default 100 x 100 nodes, 200 m links) with walk links both ways beside every
//   road,
//             two-way bus lines on every fifth row and column (stops every 400 m, a bus every 10 minutes from
//             05:00 to 24:00) and one two-way rail line with park-and-ride stations every 2 km; WALK trips of
//             up to 1.5 km, BUS trips of 2 to 10 km between walk links, PARK_AND_RIDE trips from a road link
//             to a walk link 3 km or more away;
//   caltrain  the weekday Caltrain feed; BUS and RAIL trips between the walk links beside the platforms.
// Departures are spread over 06:00 to 20:00. Measured: the per-thread graph copy, the heuristic trees of all
// zones, and the queries on 1, 2, 4 and 8 threads, each thread on its own routable network, with the zone
// lower-bound heuristic (multimodal_dijkstra) on and off. A query is the multimodal A* the path query runs,
// called with the thread's own working space so that its settled-edge count can be read; the heuristic trees
// are those the set-up schedules, run here by the benchmark's threads instead of the engine's workers.
//
// BM_HeuristicRoutes routes the trips once with the heuristic tables on and off, and with no heuristic, and
// reports how the routes differ: shares of same and other routes (by trip mode too) and the distribution of the
// cost differences; the first trips that a search routes cheaper than the one it is compared with go to stderr.
//
// Extra arguments: --mm_queries=N (queries per run, default 600), --mm_grid=N (grid side, default 100),
// --mm_dump=FILE (writes every route of both networks, heuristic tables on and off, and exits: one line per trip
// with every series of the path, floats in hexadecimal, so that two dumps compare exactly; the settled edges of
// each set of routes go to stdout, and under callgrind (--instr-atstart=no) only the searches are counted).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

#include <benchmark/benchmark.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include "common/gtfs_import.h"
#include "common/supply_builder.h"
#include "core/Simulation_Thread.h"
#include "network_fixtures.h"
#include "routing/Multimodal_A_Star.h"
#include "routing/One_Shot_Trees.h"
#include "routing/Routable_Network_Methods.h"
#include "traffic_simulator/Test_World.h"
#include "traffic_simulator/Transit_Test_Support.h"
#include "traffic_simulator/network/Zone_Implementation.h"

namespace
{
using namespace velmora;
using namespace velmora::test;
using Network = Network_Components::Implementations::Integrated_Network_Implementation;
using Link = Network_Implementation::Link;
using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;
using Heuristic_Tree = Routing_Components::Implementations::Dijkstra_for_Heuristics_Implementation;
namespace Modes = Vehicle_Components::Types;
namespace Link_Types = Link_Components::Types;

constexpr uint32_t max_threads = 8;
size_t query_count = 600;
int grid_side = 100;
std::string dump_file;

// The engine types the reader and the routable-network set-up create, registered before the world starts.
struct Engine
{
    transit_test::Transit_Types types;
    traffic_test::Test_World world{1, 86400};
};

void start_engine()
{
    static Engine engine;
}

struct Trip
{
    uint32_t origin = 0;      // link uuid
    uint32_t destination = 0; // link uuid
    float origin_distance = 0.0f;
    float destination_distance = 0.0f;
    Mode mode = Modes::WALK;
    uint32_t departure = 0; // s of the day
};

struct Workload
{
    std::unique_ptr<Network> network;
    Multimodal_Search_Context context;
    std::vector<Trip> trips;
    std::vector<Heuristic_Tree*> trees; // one per zone
    double load_seconds = 0;
};

std::unique_ptr<Network> read_multimodal_network(const Supply_Network& supply, const std::string& name)
{
    const auto path = temporary_file(name, "-Supply.sqlite");
    auto network = std::make_unique<Network>();
    {
        io::db_handle db = write_supply_database(supply, path);
        Network_Components::Implementations::Supply_Reader_Settings settings;
        settings.multimodal_routing = true;
        settings.multimodal_dijkstra = true;
        network->db_reader().read_network_data(db, settings);
        Operation_Components::Implementations::Operation_Implementation()._read_intersection_control_data(
            *network, db);
    }
    std::filesystem::remove(path);
    prepare_network(*network);
    return network;
}

// ---- the grid ----

constexpr double spacing = 200.0;
constexpr int stop_base = 1000000;
constexpr int transit_link_base = 1000000;
constexpr int walk_link_base = 2000000;

class Grid_Builder
{
public:
    explicit Grid_Builder(int side) : _side(side), _supply(grid_network(side, side, spacing))
    {
        // Zones of 10 x 10 nodes, each with a location on the road leaving its first node eastwards.
        const int blocks = (side + 9) / 10;
        _supply.zones.clear();
        for (int j = 0; j < blocks; ++j)
            for (int i = 0; i < blocks; ++i)
            {
                const int zone = j * blocks + i + 1;
                _supply.add_zone(zone, (10 * i + 4.5) * spacing, (10 * j + 4.5) * spacing);
                _supply.add_location(zone, 10 * j * (side - 1) + std::min(10 * i, side - 2) + 1, zone);
            }
        for (io::Node& node : _supply.nodes)
        {
            const int i = (node.node - 1) % side;
            const int j = (node.node - 1) / side;
            node.zone = (j / 10) * blocks + i / 10 + 1;
        }
        const std::vector<io::Link> roads = _supply.links;
        for (const io::Link& road : roads)
            add_walk(road.node_a, road.node_b, road.length > 0.0 ? road.length : spacing);

        _supply.transit_agencies.push_back({1});
        for (int line = 0; line < side; line += 5)
        {
            add_line(3, Link_Types::BUS, 2, 60, 20, false, [&](int k) { return node_at(k, line); });
            add_line(3, Link_Types::BUS, 2, 60, 20, false, [&](int k) { return node_at(line, k); });
        }
        const int rail_row = std::min(side - 1, side / 2 + 2);
        add_line(1, Link_Types::RAIL, 10, 120, 30, true, [&](int k) { return node_at(k, rail_row); });
    }

    Supply_Network& supply() { return _supply; }

private:
    int node_at(int column, int row) const { return row * _side + column + 1; }

    void add_walk(int64_t from, int64_t to, double length)
    {
        _supply.transit_walk.push_back({_next_walk++, from, to, 0, 180, length});
    }

    // A two-way line over the nodes node(0), node(step), ...: a stop 20 m off each, walk links to the node,
    // one pattern per direction and a trip every 10 minutes from 05:00 to 24:00.
    template <class Node_Of>
    void add_line(int gtfs_type, Link_Types::Link_Type_Keys route_type, int step, int run, int dwell,
                  bool parking, Node_Of&& node)
    {
        std::vector<int64_t> stops;
        std::vector<std::pair<double, double>> places;
        for (int k = 0; k < _side; k += step)
        {
            const io::Node& at = *_supply.node(node(k));
            const int64_t stop = _next_stop++;
            _supply.transit_stops.push_back(
                {stop, 1, at.zone, 0, at.x + 20.0, at.y + 20.0, 0, parking ? 1 : 0});
            add_walk(stop, at.node, 28.3);
            stops.push_back(stop);
            places.emplace_back(at.x, at.y);
        }
        const int64_t route = static_cast<int64_t>(_supply.transit_routes.size()) + 1;
        _supply.transit_routes.push_back({route, 1, route_type, 30, 60, 60});
        for (int direction = 0; direction < 2; ++direction)
        {
            if (direction == 1)
            {
                std::reverse(stops.begin(), stops.end());
                std::reverse(places.begin(), places.end());
            }
            const int64_t pattern = static_cast<int64_t>(_supply.transit_patterns.size()) + 1;
            _supply.transit_patterns.push_back({pattern, route, 0, 0, 0});
            for (size_t s = 0; s + 1 < stops.size(); ++s)
            {
                const double length = std::hypot(places[s + 1].first - places[s].first,
                                                 places[s + 1].second - places[s].second);
                const int link = _next_transit_link++;
                _supply.transit_links.push_back({link, stops[s], stops[s + 1], pattern, length, gtfs_type});
                _supply.transit_pattern_links.push_back(
                    {pattern, static_cast<int>(s), static_cast<unsigned>(link)});
            }
            for (int start = 5 * 3600; start <= 24 * 3600; start += 600)
            {
                const int64_t trip = static_cast<int64_t>(_supply.transit_trips.size()) + 1;
                _supply.transit_trips.push_back({trip, direction, pattern, 0, 0, 0});
                for (size_t s = 0; s < stops.size(); ++s)
                {
                    const double departure = start + static_cast<double>(s) * (run + dwell);
                    _supply.transit_schedule.push_back(
                        {trip, static_cast<int>(s), s == 0 ? departure : departure - dwell, departure});
                }
            }
        }
    }

    int _side;
    Supply_Network _supply;
    int _next_walk = walk_link_base;
    int _next_transit_link = transit_link_base;
    int64_t _next_stop = stop_base;
};

// ---- trips ----

struct Placed_Link
{
    const Link* link;
    float x, y; // middle, m
};

Placed_Link placed(const Link* link)
{
    return {link, 0.5f * (link->upstream_intersection->x + link->downstream_intersection->x),
            0.5f * (link->upstream_intersection->y + link->downstream_intersection->y)};
}

// The whole origin link still to travel, the destination point halfway along its link.
Trip make_trip(const Link& origin, const Link& destination, Mode mode, uint32_t departure)
{
    return {static_cast<uint32_t>(origin.uuid),
            static_cast<uint32_t>(destination.uuid),
            origin.length,
            0.5f * destination.length,
            mode,
            departure};
}

uint32_t draw_departure(std::mt19937& random)
{
    return std::uniform_int_distribution<uint32_t>(6 * 3600, 20 * 3600)(random);
}

// Trips in turn WALK, BUS and PARK_AND_RIDE, each destination drawn until it lies in the trip's distance
// band.
std::vector<Trip> grid_trips(const Network& network, size_t count)
{
    std::vector<Placed_Link> walks, roads;
    for (const Link* link : network.links)
        if (link->link_type == Link_Types::WALK)
            walks.push_back(placed(link));
        else if (Link_Types::is_drive_link(link->link_type))
            roads.push_back(placed(link));
    std::mt19937 random(20240611u);
    const auto pick = [&random](const std::vector<Placed_Link>& from) -> const Placed_Link&
    { return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)]; };
    const auto destination = [&](const Placed_Link& origin, float near, float far) -> const Placed_Link&
    {
        for (;;)
        {
            const Placed_Link& d = pick(walks);
            const float distance = std::hypot(d.x - origin.x, d.y - origin.y);
            if (distance >= near && distance <= far)
                return d;
        }
    };
    std::vector<Trip> trips;
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t departure = draw_departure(random);
        switch (i % 3)
        {
        case 0:
        {
            const Placed_Link& o = pick(walks);
            trips.push_back(
                make_trip(*o.link, *destination(o, 200.0f, 1500.0f).link, Modes::WALK, departure));
            break;
        }
        case 1:
        {
            const Placed_Link& o = pick(walks);
            trips.push_back(
                make_trip(*o.link, *destination(o, 2000.0f, 10000.0f).link, Modes::BUS, departure));
            break;
        }
        default:
        {
            const Placed_Link& o = pick(roads);
            trips.push_back(
                make_trip(*o.link, *destination(o, 3000.0f, 1e9f).link, Modes::PARK_AND_RIDE, departure));
        }
        }
    }
    return trips;
}

// ---- set-up ----

// Routable networks for every thread, then the heuristic trees of all zones once so that the tables are
// filled.
void prepare_routing(Workload& w)
{
    Routable_Network_Settings settings;
    settings.num_threads = max_threads;
    settings.multimodal_routing = true;
    w.network->_construct_routable_networks(settings);
    w.context.network = w.network.get();
    for (auto* zone : w.network->zones_by_index)
    {
        auto* tree = Allocate<Heuristic_Tree>();
        tree->set_origin(zone);
        w.trees.push_back(tree);
    }
}

// The trees of all zones on `threads` threads, each on its own routable network, taking zones in turn.
void run_trees(Workload& w, size_t threads)
{
    Routing_Components::Implementations::Tree_Routing_Context::network = w.network.get();
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (size_t t = 0; t < threads; ++t)
        workers.emplace_back(
            [&, t]
            {
                __thread_id = static_cast<int>(t);
                for (size_t z = next++; z < w.trees.size(); z = next++)
                    w.trees[z]->_Compute_MM_Dijkstra_Tree();
            });
    for (auto& worker : workers)
        worker.join();
}

template <class Build> Workload* load(Build&& build)
{
    start_engine();
    auto w = std::make_unique<Workload>();
    const auto start = std::chrono::steady_clock::now();
    if (!build(*w))
        return nullptr;
    prepare_routing(*w);
    run_trees(*w, max_threads);
    w->load_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return w.release();
}

Workload* grid()
{
    static Workload* loaded = load(
        [](Workload& w)
        {
            Grid_Builder builder(grid_side);
            w.network = read_multimodal_network(builder.supply(), "bench_mm_grid");
            w.trips = grid_trips(*w.network, query_count);
            return true;
        });
    return loaded;
}

Workload* caltrain()
{
    static Workload* loaded = load(
        [](Workload& w)
        {
            const std::filesystem::path feed = std::filesystem::path(VELMORA_SHARED_DATA) / "gtfs" /
                                               "caltrain-2016" / "caltrain_20160406.zip";
            if (!std::filesystem::exists(feed))
                return false;
            Supply_Network supply;
            Gtfs_Options options;
            options.service_day = "Wednesday";
            const Gtfs_Summary summary = import_gtfs(feed, options, supply);
            w.network = read_multimodal_network(supply, "bench_mm_caltrain");
            // The walk link beside each platform: direction 1 leads onto the platform, direction 0 off it.
            std::map<std::pair<int, int>, const Link*> by_id;
            for (const Link* link : w.network->links)
                by_id[{link->dbid, link->direction}] = link;
            std::vector<int> platform_walks;
            for (const io::Location& location : supply.locations)
                platform_walks.push_back(static_cast<int>(location.walk_link));
            std::mt19937 random(20160406u);
            std::uniform_int_distribution<size_t> platform(0, platform_walks.size() - 1);
            for (size_t i = 0; i < query_count; ++i)
            {
                const size_t o = platform(random);
                size_t d = platform(random);
                while (d == o)
                    d = platform(random);
                w.trips.push_back(make_trip(*by_id.at({platform_walks[o], 1}),
                                            *by_id.at({platform_walks[d], 0}),
                                            i % 2 == 0 ? Modes::BUS : Modes::RAIL, draw_departure(random)));
            }
            return !w.trips.empty();
        });
    return loaded;
}

using Loader = Workload* (*)();

// ---- benchmarks ----

void BM_GraphCopy(benchmark::State& state, Loader loader)
{
    Workload* w = loader();
    if (!w)
        return state.SkipWithError("network not available");
    const auto& first = *w->network->routable_networks[0];
    for (auto _ : state)
    {
        auto copy = first._create_routable_network_copy();
        copy->_clean_routable_network_copy();
        benchmark::DoNotOptimize(copy.get());
    }
    const auto& graph =
        *first._graph_pool->_graphs[Routable_Network_Implementation::_multimodal_network_graph_id];
    state.counters["links"] = static_cast<double>(w->network->links.size());
    state.counters["zones"] = static_cast<double>(w->network->zones_by_index.size());
    state.counters["mm_edges"] = static_cast<double>(graph.edge_count());
    state.counters["bytes_per_thread_copy"] = static_cast<double>(first._graph_pool->copy_bytes());
    state.counters["mm_copy_bytes"] = static_cast<double>(graph.copy_bytes());
    state.counters["mm_bytes_per_edge"] =
        static_cast<double>(graph.copy_bytes()) / static_cast<double>(graph.edge_count());
    state.counters["load_and_prepare_s"] = w->load_seconds;
}

void BM_HeuristicTrees(benchmark::State& state, Loader loader)
{
    Workload* w = loader();
    if (!w)
        return state.SkipWithError("network not available");
    const auto threads = static_cast<size_t>(state.range(0));
    for (auto _ : state)
        run_trees(*w, threads);
    state.counters["zones"] = static_cast<double>(w->trees.size());
}

// One query as the multimodal path query makes it, on this thread's own working space, whose record counts
// the settled edges.
struct Query_Space
{
    Multimodal_Search_Scratch scratch;
    std::vector<global_edge_id> start, end;
    std::vector<float> start_distances, end_distances;
    Multimodal_Path_Series series;
    std::deque<float> heuristics;

    bool run(const Graph_Pool_Implementation& pool, const Routable_Agent_Implementation& agent,
             const Multimodal_Search_Context& context, const Trip& trip)
    {
        const uint32_t graph = Routable_Network_Implementation::_multimodal_network_graph_id;
        start.assign(1, global_edge_id{graph, trip.origin});
        end.assign(1, global_edge_id{graph, trip.destination});
        start_distances.assign(1, trip.origin_distance);
        end_distances.assign(1, trip.destination_distance);
        return Multimodal_A_Star(agent, pool, start, start_distances, end, end_distances, trip.departure,
                                 series, heuristics, trip.mode, false, false, context,
                                 static_cast<float>(trip.departure), scratch) < FAILED_SEARCH_COST;
    }
};

struct Mode_Count
{
    uint64_t queries = 0;
    uint64_t failed = 0;
};

struct Worker_Count
{
    uint64_t settled = 0;
    uint64_t found = 0;
    uint64_t scan_stopped = 0;
    double cpu_seconds = 0;
    std::map<Mode, Mode_Count> by_mode;
};

// CPU time of the calling thread, s.
double thread_cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

std::string mode_name(Mode mode)
{
    switch (mode)
    {
    case Modes::WALK:
        return "WALK";
    case Modes::BUS:
        return "BUS";
    case Modes::RAIL:
        return "RAIL";
    case Modes::PARK_AND_RIDE:
        return "PARK_AND_RIDE";
    default:
        return std::to_string(static_cast<int>(mode));
    }
}

// Queries per second of one thread and CPU seconds per query, by workload and heuristic, at one thread.
struct Single_Thread
{
    double rate = 0;
    double cpu_per_query = 0;
};
std::map<std::string, Single_Thread> single_thread;

void BM_Queries(benchmark::State& state, Loader loader, const std::string& key, bool tables)
{
    Workload* w = loader();
    if (!w)
        return state.SkipWithError("network not available");
    auto& parameters = Routable_Network_Implementation::_routing_model_parameters;
    const bool kept = parameters._multimodal_dijkstra;
    parameters._multimodal_dijkstra = tables;
    // A search stopped by the scan limit has settled one edge fewer than the limit.
    const auto scan_stop = static_cast<uint64_t>(std::trunc(parameters._scanThreshold)) - 1;
    const auto threads = static_cast<size_t>(state.range(0));
    const auto agent = Routable_Agent_Implementation();
    uint64_t settled = 0, found = 0, scan_stopped = 0, queries = 0;
    std::map<Mode, Mode_Count> by_mode;
    double seconds = 0, cpu_seconds = 0;
    for (auto _ : state)
    {
        std::vector<Worker_Count> counts(threads);
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> workers;
        for (size_t t = 0; t < threads; ++t)
            workers.emplace_back(
                [&, t]
                {
                    const Graph_Pool_Implementation& pool = *w->network->routable_networks[t]->_graph_pool;
                    auto space = std::make_unique<Query_Space>();
                    Worker_Count& count = counts[t];
                    const double cpu_start = thread_cpu_seconds();
                    for (size_t i = t; i < w->trips.size(); i += threads)
                    {
                        const Trip& trip = w->trips[i];
                        const uint64_t before = space->scratch.data._settled_edges;
                        Mode_Count& mode = count.by_mode[trip.mode];
                        ++mode.queries;
                        if (space->run(pool, agent, w->context, trip))
                            ++count.found;
                        else
                        {
                            ++mode.failed;
                            if (space->scratch.data._settled_edges - before == scan_stop)
                                ++count.scan_stopped;
                        }
                    }
                    count.settled = space->scratch.data._settled_edges;
                    count.cpu_seconds = thread_cpu_seconds() - cpu_start;
                });
        for (auto& worker : workers)
            worker.join();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (const Worker_Count& count : counts)
        {
            settled += count.settled;
            found += count.found;
            scan_stopped += count.scan_stopped;
            cpu_seconds += count.cpu_seconds;
            for (const auto& [mode, c] : count.by_mode)
            {
                by_mode[mode].queries += c.queries;
                by_mode[mode].failed += c.failed;
            }
        }
        queries += w->trips.size();
    }
    parameters._multimodal_dijkstra = kept;

    const double n = static_cast<double>(queries);
    const double rate = n / static_cast<double>(threads) / seconds;
    const double cpu_per_query = cpu_seconds / n;
    if (threads == 1)
        single_thread[key] = {rate, cpu_per_query};
    state.counters["queries_per_s_per_thread"] = rate;
    state.counters["settled_per_query"] = static_cast<double>(settled) / n;
    // Worker time (wall time x threads) and worker CPU time per settled edge; they part when the machine is
    // busy.
    state.counters["ns_per_settled_edge"] =
        seconds * static_cast<double>(threads) * 1e9 / static_cast<double>(settled);
    state.counters["cpu_ns_per_settled_edge"] = cpu_seconds * 1e9 / static_cast<double>(settled);
    state.counters["failed_share"] = 1.0 - static_cast<double>(found) / n;
    state.counters["scan_limit_share"] = static_cast<double>(scan_stopped) / n;
    for (const auto& [mode, c] : by_mode)
        state.counters["failed_share_" + mode_name(mode)] =
            static_cast<double>(c.failed) / static_cast<double>(c.queries);
    // Wall-time efficiency against one thread, and the same from CPU time per query, which a busy machine
    // does not lower.
    if (const auto one = single_thread.find(key); one != single_thread.end())
    {
        state.counters["parallel_efficiency"] = rate / one->second.rate;
        state.counters["cpu_parallel_efficiency"] = one->second.cpu_per_query / cpu_per_query;
    }
}

// ---- route comparison ----

// What one search found: its generalised cost and time at the end of the destination edge, its edges, and the
// cost and heuristic of its origin edge.
struct Found_Route
{
    bool found = false;
    float cost = 0;
    float time = 0;
    std::vector<uint64_t> edges;
    float origin_cost = 0;
    float origin_heuristic = 0;
};

// How a second search's routes stand against a first's over the trips both found: the share of trips with the
// same route and with another, by trip mode too, and the distribution of the second's cost and time minus the
// first's (s). Below a hundredth of a second the two are one cost summed in another order.
struct Route_Difference
{
    struct By_Mode
    {
        uint64_t compared = 0;
        uint64_t differ = 0;
    };
    uint64_t compared = 0;
    uint64_t differ = 0;
    uint64_t same_cost_differ = 0; // another route of the same cost
    uint64_t costlier = 0; // the second's cost above the first's
    uint64_t cheaper = 0;  // below it
    double max_cost_share = 0;
    std::vector<double> costs, times, differing_costs;
    std::map<Mode, By_Mode> by_mode;
    std::vector<std::string> cheaper_trips; // the first few, described

    void add(const Found_Route& first, const Found_Route& second, const Trip& trip)
    {
        if (!first.found || !second.found)
            return;
        ++compared;
        By_Mode& mode = by_mode[trip.mode];
        ++mode.compared;
        const double cost = static_cast<double>(second.cost) - first.cost;
        if (first.edges != second.edges)
        {
            ++differ;
            ++mode.differ;
            differing_costs.push_back(cost);
            same_cost_differ += std::fabs(cost) <= 0.01;
        }
        if (cost > 0.01)
            ++costlier;
        else if (cost < -0.01)
        {
            ++cheaper;
            if (cheaper_trips.size() < 10)
                cheaper_trips.push_back(describe(trip) + ": cost " + std::to_string(first.cost) + " -> " +
                                        std::to_string(second.cost) + ", time " + std::to_string(first.time) +
                                        " -> " + std::to_string(second.time) + ", edges " +
                                        std::to_string(first.edges.size()) + " -> " +
                                        std::to_string(second.edges.size()));
        }
        costs.push_back(cost);
        times.push_back(static_cast<double>(second.time) - first.time);
        if (first.cost > 0)
            max_cost_share = std::max(max_cost_share, cost / first.cost);
    }

    static std::string describe(const Trip& trip)
    {
        return "trip " + mode_name(trip.mode) + " link " + std::to_string(trip.origin) + " -> link " +
               std::to_string(trip.destination) + " at " + std::to_string(trip.departure) + " s";
    }

    // The value below which a share q of the values lie (nearest rank); 0 without values.
    static double quantile(std::vector<double> values, double q)
    {
        if (values.empty())
            return 0;
        const auto rank = static_cast<size_t>(std::ceil(q * static_cast<double>(values.size())));
        const size_t at = std::min(values.size() - 1, rank == 0 ? 0 : rank - 1);
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
        return values[at];
    }

    void report(benchmark::State& state, const std::string& name) const
    {
        const double n = std::max<double>(1.0, static_cast<double>(compared));
        const auto share = [n](size_t count) { return static_cast<double>(count) / n; };
        state.counters[name + "_compared"] = static_cast<double>(compared);
        state.counters[name + "_same_route_share"] = share(compared - differ);
        state.counters[name + "_other_route_share"] = share(differ);
        state.counters[name + "_other_route_same_cost_share"] = share(same_cost_differ);
        state.counters[name + "_costlier_share"] = share(costlier);
        state.counters[name + "_cheaper_share"] = share(cheaper);
        // Shares of the compared trips by cost difference (s): cheaper beyond 300, 60, 10, 1, then equal, then
        // costlier up to 1, 10, 60, 300 and beyond.
        const double bounds[] = {-300.0, -60.0, -10.0, -1.0, -0.01, 0.01, 1.0, 10.0, 60.0, 300.0};
        const char* bands[] = {"cheaper_over_300s", "cheaper_60_300s", "cheaper_10_60s", "cheaper_1_10s",
                               "cheaper_to_1s",     "equal",           "costlier_to_1s", "costlier_1_10s",
                               "costlier_10_60s",   "costlier_60_300s", "costlier_over_300s"};
        size_t in_band[std::size(bands)] = {};
        for (const double c : costs)
            ++in_band[static_cast<size_t>(std::upper_bound(std::begin(bounds), std::end(bounds), c) -
                                          std::begin(bounds))];
        for (size_t b = 0; b < std::size(bands); ++b)
            state.counters[name + "_cost_diff_" + bands[b] + "_share"] = share(in_band[b]);
        state.counters[name + "_cost_diff_min_s"] = costs.empty() ? 0 : *std::min_element(costs.begin(), costs.end());
        state.counters[name + "_cost_diff_max_s"] = costs.empty() ? 0 : *std::max_element(costs.begin(), costs.end());
        double sum = 0;
        for (const double c : costs)
            sum += c;
        state.counters[name + "_cost_diff_mean_s"] = sum / n;
        state.counters[name + "_cost_diff_max_share"] = max_cost_share;
        // Over the trips whose routes differ.
        state.counters[name + "_other_route_cost_diff_p50_s"] = quantile(differing_costs, 0.5);
        state.counters[name + "_other_route_cost_diff_p90_s"] = quantile(differing_costs, 0.9);
        state.counters[name + "_other_route_cost_diff_p99_s"] = quantile(differing_costs, 0.99);
        state.counters[name + "_time_diff_min_s"] = times.empty() ? 0 : *std::min_element(times.begin(), times.end());
        state.counters[name + "_time_diff_max_s"] = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
        double time_sum = 0;
        for (const double t : times)
            time_sum += t;
        state.counters[name + "_time_diff_mean_s"] = time_sum / n;
        for (const auto& [mode, c] : by_mode)
            state.counters[name + "_other_route_share_" + mode_name(mode)] =
                static_cast<double>(c.differ) / std::max<double>(1.0, static_cast<double>(c.compared));
        for (const std::string& trip : cheaper_trips)
            std::fprintf(stderr, "%s: second search cheaper: %s\n", name.c_str(), trip.c_str());
    }
};

// The route of every trip on thread 0's routable network, with the zone tables as the heuristic or the straight
// line.
std::vector<Found_Route> route_all(Workload& w, bool tables)
{
    auto& parameters = Routable_Network_Implementation::_routing_model_parameters;
    const bool kept = parameters._multimodal_dijkstra;
    parameters._multimodal_dijkstra = tables;
    const Graph_Pool_Implementation& pool = *w.network->routable_networks[0]->_graph_pool;
    const auto agent = Routable_Agent_Implementation();
    auto space = std::make_unique<Query_Space>();
    std::vector<Found_Route> routes;
    for (const Trip& trip : w.trips)
    {
        Found_Route& route = routes.emplace_back();
        route.found = space->run(pool, agent, w.context, trip);
        if (!route.found)
            continue;
        route.cost = space->series.out_cost.back();
        route.time = space->series.out_time.back();
        route.origin_cost = space->series.out_cost.front();
        route.origin_heuristic = space->heuristics.front();
        for (const global_edge_id& id : space->series.path)
            route.edges.push_back(id.edge_id);
    }
    parameters._multimodal_dijkstra = kept;
    return routes;
}

// The same trips routed with multimodal_dijkstra on (the zone lower-bound tables) and off (the straight-line
// heuristic), and, as the reference, with tables of zeros: no heuristic, a plain Dijkstra search. Counts where
// the routes part and by how much (second minus first, s of generalised cost and of travel time). A report, not
// a timing: one iteration.
void BM_HeuristicRoutes(benchmark::State& state, Loader loader)
{
    Workload* w = loader();
    if (!w)
        return state.SkipWithError("network not available");
    Route_Difference off_vs_on, on_vs_exact, off_vs_exact;
    uint64_t found_on = 0, found_off = 0, found_exact = 0;
    // Trips whose origin heuristic exceeds the cost the search without heuristic still had to pay from there.
    uint64_t tables_overestimate = 0, straight_line_overestimate = 0;
    for (auto _ : state)
    {
        const std::vector<Found_Route> on = route_all(*w, true);
        const std::vector<Found_Route> off = route_all(*w, false);
        std::vector<std::vector<float>> tables;
        for (Link* link : w->network->links)
        {
            tables.push_back(link->heuristic_cost_by_zone);
            std::fill(link->heuristic_cost_by_zone.begin(), link->heuristic_cost_by_zone.end(), 0.0f);
        }
        const std::vector<Found_Route> exact = route_all(*w, true);
        for (size_t i = 0; i < tables.size(); ++i)
            w->network->links[i]->heuristic_cost_by_zone = std::move(tables[i]);
        for (size_t i = 0; i < w->trips.size(); ++i)
        {
            found_on += on[i].found;
            found_off += off[i].found;
            found_exact += exact[i].found;
            off_vs_on.add(on[i], off[i], w->trips[i]);
            on_vs_exact.add(exact[i], on[i], w->trips[i]);
            off_vs_exact.add(exact[i], off[i], w->trips[i]);
            if (exact[i].found)
            {
                const float rest = exact[i].cost - exact[i].origin_cost + 0.01f;
                tables_overestimate += on[i].found && on[i].origin_heuristic > rest;
                straight_line_overestimate += off[i].found && off[i].origin_heuristic > rest;
            }
        }
    }
    state.counters["trips"] = static_cast<double>(w->trips.size());
    state.counters["found_on"] = static_cast<double>(found_on);
    state.counters["found_off"] = static_cast<double>(found_off);
    state.counters["found_exact"] = static_cast<double>(found_exact);
    state.counters["on_origin_heuristic_above_exact"] = static_cast<double>(tables_overestimate);
    state.counters["off_origin_heuristic_above_exact"] = static_cast<double>(straight_line_overestimate);
    off_vs_on.report(state, "off_vs_on");
    on_vs_exact.report(state, "on_vs_exact");
    off_vs_exact.report(state, "off_vs_exact");
}

// Every route of the workload's trips as text, with the heuristic tables on or off.
void dump_routes(FILE* out, const char* name, Workload& w, bool tables)
{
    auto& parameters = Routable_Network_Implementation::_routing_model_parameters;
    const bool kept = parameters._multimodal_dijkstra;
    parameters._multimodal_dijkstra = tables;
    const Graph_Pool_Implementation& pool = *w.network->routable_networks[0]->_graph_pool;
    const auto agent = Routable_Agent_Implementation();
    auto space = std::make_unique<Query_Space>();
    const auto floats = [out](const char* key, const auto& values) {
        std::fprintf(out, " %s", key);
        for (const float v : values)
            std::fprintf(out, " %a", static_cast<double>(v));
    };
    const auto integers = [out](const char* key, const auto& values) {
        std::fprintf(out, " %s", key);
        for (const auto v : values)
            std::fprintf(out, " %lld", static_cast<long long>(v));
    };
    for (size_t i = 0; i < w.trips.size(); ++i)
    {
        CALLGRIND_START_INSTRUMENTATION;
        const bool found = space->run(pool, agent, w.context, w.trips[i]);
        CALLGRIND_STOP_INSTRUMENTATION;
        std::fprintf(out, "%s %s %zu %d", name, tables ? "tables" : "straight_line", i, found ? 1 : 0);
        const Multimodal_Path_Series& s = space->series;
        std::vector<uint64_t> edges;
        for (const global_edge_id& id : s.path)
            edges.push_back(id.edge_id);
        std::vector<int64_t> trips;
        for (const auto* trip : s.out_trip)
            trips.push_back(trip == nullptr ? -1 : static_cast<int64_t>(trip->index));
        integers("path", edges);
        integers("trip", trips);
        integers("seq", s.out_seq);
        integers("status", s.out_status);
        integers("waits", s.out_wait_count);
        integers("tnc_legs", s.out_tnc_leg);
        floats("cost", s.out_cost);
        floats("time", s.out_time);
        floats("arrival", s.out_arr_time);
        floats("money", s.out_monetary_cost);
        floats("walk", s.out_walk_time);
        floats("bike", s.out_bike_time);
        floats("car", s.out_car_time);
        floats("bus_wait", s.out_bus_wait_time);
        floats("rail_wait", s.out_rail_wait_time);
        floats("comm_rail_wait", s.out_comm_rail_wait_time);
        floats("bus_ivt", s.out_bus_ivt_time);
        floats("rail_ivt", s.out_rail_ivt_time);
        floats("comm_rail_ivt", s.out_comm_rail_ivt_time);
        floats("transfer", s.out_transfer_pen);
        floats("standing", s.out_standing_pen);
        floats("capacity", s.out_capacity_pen);
        floats("tnc_wait", s.out_tnc_wait);
        floats("heuristic", space->heuristics);
        std::fprintf(out, "\n");
    }
    parameters._multimodal_dijkstra = kept;
    std::printf("%s %s: %zu routes, %llu settled edges\n", name, tables ? "tables" : "straight_line", w.trips.size(),
                static_cast<unsigned long long>(space->scratch.data._settled_edges));
}

// Takes --mm_queries=N and --mm_grid=N out of the arguments.
void take_options(int& argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "--mm_queries=", 13) == 0)
            query_count = std::strtoul(argv[i] + 13, nullptr, 10);
        else if (std::strncmp(argv[i], "--mm_grid=", 10) == 0)
            grid_side = std::atoi(argv[i] + 10);
        else if (std::strncmp(argv[i], "--mm_dump=", 10) == 0)
            dump_file = argv[i] + 10;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
}

void register_benchmarks(const std::string& name, Loader loader)
{
    benchmark::RegisterBenchmark(("BM_GraphCopy/" + name).c_str(), BM_GraphCopy, loader)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_HeuristicTrees/" + name).c_str(), BM_HeuristicTrees, loader)
        ->Arg(1)
        ->Arg(2)
        ->Arg(4)
        ->Arg(8)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime();
    benchmark::RegisterBenchmark(("BM_HeuristicRoutes/" + name).c_str(), BM_HeuristicRoutes, loader)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    for (const bool tables : {true, false})
    {
        const std::string key = name + (tables ? "/tables" : "/straight_line");
        benchmark::RegisterBenchmark(("BM_Queries/" + key).c_str(), BM_Queries, loader, key, tables)
            ->Arg(1)
            ->Arg(2)
            ->Arg(4)
            ->Arg(8)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
    }
}
} // namespace

int main(int argc, char** argv)
{
    take_options(argc, argv);
    if (!dump_file.empty())
    {
        FILE* out = std::fopen(dump_file.c_str(), "w");
        if (out == nullptr)
            return 1;
        for (const auto& [name, loader] : {std::pair<const char*, Loader>{"grid", grid}, {"caltrain", caltrain}})
            if (Workload* w = loader())
                for (const bool tables : {true, false})
                    dump_routes(out, name, *w, tables);
        std::fclose(out);
        return 0;
    }
    register_benchmarks("grid", grid);
    register_benchmarks("caltrain", caltrain);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
