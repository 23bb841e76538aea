// Static road queries on the Chicago regional network (12,982 nodes, 39,018 links): graph build, per-thread
// copies and 10,000 random queries on 1, 2, 4 and 8 threads, each thread on its own copy.
#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include <benchmark/benchmark.h>

#include "common/tntp.h"
#include "road_graph_fixtures.h"

namespace
{
using namespace velmora;
using namespace velmora::test;

constexpr size_t query_count = 10000;

struct Chicago
{
    Tntp_Network tntp;
    Tntp_Road_Graph graph;
    std::unique_ptr<Routable_Network_Implementation> network;
    std::vector<Od_Pair> pairs;
    std::map<int64_t, std::vector<std::unique_ptr<Routable_Network_Implementation>>> copies; // by thread count
};

Chicago* chicago()
{
    static std::unique_ptr<Chicago> loaded = [] {
        const auto folder = std::filesystem::path(VELMORA_SHARED_DATA) / "networks" / "chicago-regional";
        if (!std::filesystem::exists(folder))
            return std::unique_ptr<Chicago>();
        auto c = std::make_unique<Chicago>();
        c->tntp = read_tntp_network(folder);
        c->graph = adapt_tntp_network(c->tntp);
        c->network = make_static_network(c->graph);
        c->pairs = random_pairs(c->graph.edges.size(), query_count, 20261213u);
        return c;
    }();
    return loaded.get();
}

// Bytes of the edge records and their connections without slot padding.
size_t raw_edge_bytes(const Tntp_Road_Graph& graph)
{
    return graph.edges.size() * (sizeof(static_attributes) + Custom_Connection_Group<static_attributes>::size_for(0)) +
           graph.connections.size() * sizeof(Custom_Connection_Group<static_attributes>::Entry);
}

void BM_GraphBuild(benchmark::State& state)
{
    Chicago* c = chicago();
    if (!c)
        return state.SkipWithError("no Chicago regional network");
    for (auto _ : state)
    {
        auto network = make_static_network(c->graph);
        benchmark::DoNotOptimize(network.get());
    }
    state.counters["edges"] = static_cast<double>(c->graph.edges.size());
    state.counters["connections"] = static_cast<double>(c->graph.connections.size());
}

void BM_GraphCopy(benchmark::State& state)
{
    Chicago* c = chicago();
    if (!c)
        return state.SkipWithError("no Chicago regional network");
    for (auto _ : state)
    {
        auto copy = c->network->_create_routable_network_copy();
        benchmark::DoNotOptimize(copy.get());
    }
    const double copy_bytes = static_cast<double>(c->network->_graph_pool->copy_bytes());
    const double raw = static_cast<double>(raw_edge_bytes(c->graph));
    state.counters["bytes_per_thread_copy"] = copy_bytes;
    state.counters["raw_edge_bytes"] = raw;
    state.counters["copy_to_raw"] = copy_bytes / raw;
    state.counters["shared_index_bytes"] =
        static_cast<double>(c->network->_graph_pool->_graphs[0]->_edge_index->memory_bytes());
}

void BM_StaticQueries(benchmark::State& state)
{
    Chicago* c = chicago();
    if (!c)
        return state.SkipWithError("no Chicago regional network");
    const int64_t threads = state.range(0);
    auto& copies = c->copies[threads];
    while (copies.size() < static_cast<size_t>(threads))
        copies.push_back(c->network->_create_routable_network_copy());

    const uint32_t graph_id = Routable_Network_Implementation::_static_network_graph_id;
    Routable_Agent_Implementation agent;
    agent._cost_per_mile = 0.12f;
    uint64_t settled = 0, reached = 0, queries = 0;
    for (auto _ : state)
    {
        std::atomic<uint64_t> settled_now{0}, reached_now{0};
        std::vector<std::thread> workers;
        for (int64_t t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                const Graph_Pool_Implementation& pool = *copies[static_cast<size_t>(t)]->_graph_pool;
                Routing_Data data;
                std::vector<global_edge_id> start, end, path;
                std::vector<float> times;
                uint64_t found = 0;
                for (size_t i = static_cast<size_t>(t); i < c->pairs.size(); i += static_cast<size_t>(threads))
                {
                    const Od_Pair& pair = c->pairs[i];
                    start.clear();
                    end.clear();
                    path.clear();
                    times.clear();
                    for (uint32_t o : pair.origins)
                        start.push_back(global_edge_id{graph_id, tntp_edge_id(o)});
                    for (uint32_t d : pair.destinations)
                        end.push_back(global_edge_id{graph_id, tntp_edge_id(d)});
                    float money = -1.0f;
                    if (A_Star(agent, pool, start, pair.delays, end, {}, 0, Vehicle_Components::Types::SOV, path, times, money, Static_Road_Cost{},
                               data) < FAILED_SEARCH_COST)
                        ++found;
                }
                settled_now += data._settled_edges;
                reached_now += found;
            });
        for (auto& worker : workers)
            worker.join();
        settled += settled_now;
        reached += reached_now;
        queries += c->pairs.size();
    }
    state.counters["queries_per_s_per_thread"] =
        benchmark::Counter(static_cast<double>(queries) / static_cast<double>(threads), benchmark::Counter::kIsRate);
    state.counters["settled_per_query"] = static_cast<double>(settled) / static_cast<double>(queries);
    // Worker time per settled edge: wall time x threads / settled edges.
    state.counters["ns_per_settled_edge"] = benchmark::Counter(
        static_cast<double>(settled) / static_cast<double>(threads) / 1e9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["reached_share"] = static_cast<double>(reached) / static_cast<double>(queries);
}
} // namespace

BENCHMARK(BM_GraphBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StaticQueries)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

BENCHMARK_MAIN();
