// Road queries on the Chicago regional network (12,982 nodes, 39,018 links), read from a supply database
// written by the test-network builder and prepared as a run prepares it: graph build from the network,
// per-thread copies and 10,000 random static and time-dependent queries on 1, 2, 4 and 8 threads, each thread
// on its own routable network.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <benchmark/benchmark.h>

#include "common/tntp.h"
#include "common/tntp_supply.h"
#include "historical_file.h"
#include "network_fixtures.h"
#include "routing/A_Star.h"
#include "routing/Routable_Network_Methods.h"
#include "traffic_simulator/Test_World.h"

namespace
{
using namespace velmora;
using namespace velmora::test;
using Routing_Components::Types::static_attributes;

constexpr size_t query_count = 10000;
constexpr uint32_t max_threads = 8;

struct Chicago
{
    traffic_test::Test_World world; // zones and parking facilities are agents
    std::unique_ptr<Network_Implementation> network;
    std::vector<uint32_t> road_links; // uuids
    std::vector<Od_Pair> pairs;
    std::vector<float> departures; // s of the day, one per pair
    std::filesystem::path history = temporary_file("bench_routing_history", "-Result.h5");
    double load_seconds = 0;

    ~Chicago() { std::filesystem::remove(history); }
};

// Historical times that vary over the day: links up to half again their free-flow time, turns up to 30 s.
void write_history(const Network_Implementation& network, const std::filesystem::path& path)
{
    Historical_File history;
    history.timestep = 900;
    history.link_uids = network.link_uids;
    history.turn_uids = network.turn_uids;
    uint32_t state = 12345;
    const auto draw = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (int row = 0; row < 96; ++row)
    {
        std::vector<float> times, penalties;
        for (const auto* link : network.links)
            if (Link_Components::Types::is_drive_link(link->link_type))
                times.push_back(link->free_flow_cost * (1.0f + 0.5f * draw()));
        for (size_t t = 0; t < network.turn_uids.size(); ++t)
            penalties.push_back(30.0f * draw());
        history.link_times.push_back(std::move(times));
        history.turn_penalties.push_back(std::move(penalties));
    }
    history.write(path);
}

Chicago* chicago()
{
    static std::unique_ptr<Chicago> loaded = []
    {
        const auto folder = std::filesystem::path(VELMORA_SHARED_DATA) / "networks" / "chicago-regional";
        if (!std::filesystem::exists(folder))
            return std::unique_ptr<Chicago>();
        auto c = std::make_unique<Chicago>();
        const auto start = std::chrono::steady_clock::now();
        c->network =
            load_network(tntp_supply_network(read_tntp_network(folder), 0.3048), "bench_routing"); // feet
        c->load_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        write_history(*c->network, c->history);
        Routable_Network_Settings settings = threads(max_threads);
        settings.time_dependent_routing = true;
        settings.input_result_database_name = c->history;
        c->network->_construct_routable_networks(settings);
        for (const auto* link : c->network->links)
            if (Link_Components::Types::is_drive_link(link->link_type))
                c->road_links.push_back(static_cast<uint32_t>(link->uuid));
        c->pairs = random_pairs(c->road_links.size(), query_count, 20261213u);
        for (size_t i = 0; i < c->pairs.size(); ++i)
            c->departures.push_back(static_cast<float>((i * 8641) % 86400));
        return c;
    }();
    return loaded.get();
}

// Bytes of the static edge records and their connections without slot padding.
size_t raw_edge_bytes(const Network_Implementation& network)
{
    size_t edges = 0, connections = 0;
    for (const auto* link : network.links)
        if (Link_Components::Types::is_drive_link(link->link_type))
        {
            ++edges;
            connections += link->outbound_turn_movements.size();
        }
    return edges * (sizeof(static_attributes) + Custom_Connection_Group<static_attributes>::size_for(0)) +
           connections * sizeof(Custom_Connection_Group<static_attributes>::Entry);
}

void BM_GraphBuild(benchmark::State& state)
{
    Chicago* c = chicago();
    if (!c)
        return state.SkipWithError("no Chicago regional network");
    for (auto _ : state)
    {
        Routable_Network_Implementation routable;
        routable._graph_pool = std::make_unique<Graph_Pool_Implementation>();
        routable._construct_routable_network(*c->network);
        routable._graph_pool->Link_Graphs();
        benchmark::DoNotOptimize(routable._graph_pool.get());
    }
    state.counters["edges"] = static_cast<double>(c->road_links.size());
    state.counters["turns"] = static_cast<double>(c->network->turn_movements.size());
    state.counters["network_load_s"] = c->load_seconds;
}

void BM_GraphCopy(benchmark::State& state)
{
    Chicago* c = chicago();
    if (!c)
        return state.SkipWithError("no Chicago regional network");
    const auto& first = *c->network->routable_networks[0];
    for (auto _ : state)
    {
        auto copy = first._create_routable_network_copy();
        benchmark::DoNotOptimize(copy.get());
    }
    const auto& static_graph =
        *first._graph_pool->_graphs[Routable_Network_Implementation::_static_network_graph_id];
    const double copy_bytes = static_cast<double>(static_graph.copy_bytes());
    const double raw = static_cast<double>(raw_edge_bytes(*c->network));
    state.counters["static_copy_bytes"] = copy_bytes;
    state.counters["raw_edge_bytes"] = raw;
    state.counters["copy_to_raw"] = copy_bytes / raw;
    state.counters["bytes_per_thread_copy"] = static_cast<double>(first._graph_pool->copy_bytes());
    state.counters["shared_index_bytes"] = static_cast<double>(static_graph._edge_index->memory_bytes());
}

// Runs the pairs split over `threads` workers, worker t on routable network t; `search` routes one pair.
template <class Search> void run_queries(benchmark::State& state, Chicago& c, Search&& search)
{
    const auto threads = static_cast<size_t>(state.range(0));
    uint64_t settled = 0, reached = 0, queries = 0;
    for (auto _ : state)
    {
        std::atomic<uint64_t> settled_now{0}, reached_now{0};
        std::vector<std::thread> workers;
        for (size_t t = 0; t < threads; ++t)
            workers.emplace_back(
                [&, t]
                {
                    const Graph_Pool_Implementation& pool = *c.network->routable_networks[t]->_graph_pool;
                    Routing_Data data;
                    uint64_t found = 0;
                    for (size_t i = t; i < c.pairs.size(); i += threads)
                        if (search(pool, data, i) < FAILED_SEARCH_COST)
                            ++found;
                    settled_now += data._settled_edges;
                    reached_now += found;
                });
        for (auto& worker : workers)
            worker.join();
        settled += settled_now;
        reached += reached_now;
        queries += c.pairs.size();
    }
    state.counters["queries_per_s_per_thread"] = benchmark::Counter(
        static_cast<double>(queries) / static_cast<double>(threads), benchmark::Counter::kIsRate);
    state.counters["settled_per_query"] = static_cast<double>(settled) / static_cast<double>(queries);
    // Worker time per settled edge: wall time x threads / settled edges.
    state.counters["ns_per_settled_edge"] =
        benchmark::Counter(static_cast<double>(settled) / static_cast<double>(threads) / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["reached_share"] = static_cast<double>(reached) / static_cast<double>(queries);
}

// One pair's origin and destination edges on a graph.
struct Query_Ids
{
    std::vector<global_edge_id> start, end, path;
    std::vector<float> times;

    void set(const Chicago& c, const Od_Pair& pair, uint32_t graph_id)
    {
        start.clear();
        end.clear();
        path.clear();
        times.clear();
        for (uint32_t o : pair.origins)
            start.push_back(global_edge_id{graph_id, c.road_links[o]});
        for (uint32_t d : pair.destinations)
            end.push_back(global_edge_id{graph_id, c.road_links[d]});
    }
};

Routable_Agent_Implementation bench_agent()
{
    Routable_Agent_Implementation agent;
    agent._cost_per_mile = 0.12f;
    return agent;
}

void BM_StaticQueries(benchmark::State& state)
{
    Chicago* c = chicago();
    if (!c)
        return state.SkipWithError("no Chicago regional network");
    const Routable_Agent_Implementation agent = bench_agent();
    const uint32_t graph_id = Routable_Network_Implementation::_static_network_graph_id;
    run_queries(state, *c,
                [&](const Graph_Pool_Implementation& pool, Routing_Data& data, size_t i)
                {
                    thread_local Query_Ids q;
                    q.set(*c, c->pairs[i], graph_id);
                    float money = -1.0f;
                    return A_Star(agent, pool, q.start, c->pairs[i].delays, q.end, {}, 0,
                                  Vehicle_Components::Types::SOV, q.path, q.times, money, Static_Road_Cost{},
                                  data);
                });
}

void BM_TimeDependentQueries(benchmark::State& state)
{
    Chicago* c = chicago();
    if (!c)
        return state.SkipWithError("no Chicago regional network");
    const Routable_Agent_Implementation agent = bench_agent();
    const Time_Dependent_Road_Cost cost{agent, Routable_Agent_Implementation::_time_dependent_parameters,
                                        0.0f};
    const uint32_t graph_id = Routable_Network_Implementation::_time_dep_network_graph_id;
    run_queries(state, *c,
                [&](const Graph_Pool_Implementation& pool, Routing_Data& data, size_t i)
                {
                    thread_local Query_Ids q;
                    q.set(*c, c->pairs[i], graph_id);
                    float money = -1.0f;
                    return A_Star(agent, pool, q.start, c->pairs[i].delays, q.end, {},
                                  static_cast<uint32_t>(c->departures[i]), Vehicle_Components::Types::SOV,
                                  q.path, q.times, money, cost, data);
                });
}
} // namespace

BENCHMARK(BM_GraphBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StaticQueries)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_TimeDependentQueries)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

BENCHMARK_MAIN();
