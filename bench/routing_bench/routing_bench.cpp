// Road queries on the Chicago regional network (12,982 nodes, 39,018 links), read from a supply database
// written by the test-network builder and prepared as a run prepares it: graph build from the network,
// per-thread copies and 10,000 random static and time-dependent queries on 1, 2, 4 and 8 threads, each thread
// on its own routable network. The static queries also run as a plain Dijkstra over a compact array copy of the
// static graph, the reference for the A*'s time per settled edge.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <queue>
#include <thread>

#include <time.h>

#include <benchmark/benchmark.h>

#include "bench_networks.h"

namespace
{
using namespace velmora;
using namespace velmora::bench;
using Routing_Components::Types::static_attributes;

constexpr size_t query_count = 10000;
constexpr uint32_t max_threads = 8;

using Chicago = Bench_Network;

Chicago* chicago()
{
    static std::unique_ptr<Chicago> loaded =
        load_bench_network(std::filesystem::path(VELMORA_SHARED_DATA) / "networks" / "chicago-regional",
                           0.3048 /* feet */, max_threads, query_count, 20261213u);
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
    // Locality of the block: how far from an edge its neighbours lie, and the share of them in its 4 KB page.
    double gap = 0.0;
    size_t connections = 0, same_page = 0;
    for (size_t position = 0; position < static_graph.edge_count(); ++position)
    {
        auto& edge = static_cast<static_attributes&>(*static_graph.edge_at(position));
        for_each_connection_group(edge, [&](Custom_Connection_Group<static_attributes>& group) {
            for (const auto& entry : group)
            {
                const auto from = reinterpret_cast<uintptr_t>(&edge), to = reinterpret_cast<uintptr_t>(entry._neighbor);
                gap += static_cast<double>(from > to ? from - to : to - from);
                same_page += from / 4096 == to / 4096 ? 1 : 0;
                ++connections;
            }
        });
    }
    state.counters["neighbour_gap_kb"] = gap / static_cast<double>(connections) / 1024.0;
    state.counters["neighbours_in_page"] = static_cast<double>(same_page) / static_cast<double>(connections);
}

// CPU time of the calling thread, ns.
uint64_t thread_cpu_ns()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

// Runs the pairs split over `threads` workers; make(t) gives worker t, whose route(i) answers pair i and whose
// settled() counts the labels it settled. `unit` names what is settled: edge for the road A*, node for the
// reference.
template <class Make> void run_queries(benchmark::State& state, const Chicago& c, const char* unit, Make&& make)
{
    const auto threads = static_cast<size_t>(state.range(0));
    uint64_t settled = 0, reached = 0, queries = 0, cpu_ns = 0;
    for (auto _ : state)
    {
        std::atomic<uint64_t> settled_now{0}, reached_now{0}, cpu_now{0};
        std::vector<std::thread> workers;
        for (size_t t = 0; t < threads; ++t)
            workers.emplace_back(
                [&, t]
                {
                    auto worker = make(t);
                    const uint64_t start = thread_cpu_ns();
                    uint64_t found = 0;
                    for (size_t i = t; i < c.pairs.size(); i += threads)
                        if (worker.route(i) < FAILED_SEARCH_COST)
                            ++found;
                    cpu_now += thread_cpu_ns() - start;
                    settled_now += worker.settled();
                    reached_now += found;
                });
        for (auto& worker : workers)
            worker.join();
        settled += settled_now;
        reached += reached_now;
        cpu_ns += cpu_now;
        queries += c.pairs.size();
    }
    state.counters["queries_per_s_per_thread"] = benchmark::Counter(
        static_cast<double>(queries) / static_cast<double>(threads), benchmark::Counter::kIsRate);
    state.counters["settled_per_query"] = static_cast<double>(settled) / static_cast<double>(queries);
    // Worker time per settled label: wall time x threads / settled labels.
    state.counters[std::string("ns_per_settled_") + unit] =
        benchmark::Counter(static_cast<double>(settled) / static_cast<double>(threads) / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The workers' own CPU time per settled label: on a machine shared with other work, the measure of how the
    // workers slow each other (memory, shared caches) without the time they wait for a core.
    state.counters[std::string("cpu_ns_per_settled_") + unit] =
        static_cast<double>(cpu_ns) / static_cast<double>(settled);
    state.counters["reached_share"] = static_cast<double>(reached) / static_cast<double>(queries);
}

// The road A* of worker t on routable network t.
struct Road_Worker
{
    const Chicago& c;
    const Graph_Pool_Implementation& pool;
    bool time_dependent;
    Routable_Agent_Implementation agent = bench_agent();
    Routing_Data data;
    Query_Ids q;

    float route(size_t i)
    {
        float money = -1.0f;
        return route_query(c, pool, agent, time_dependent, i, q, data, money);
    }
    uint64_t settled() const { return data._settled_edges; }
};

void BM_StaticQueries(benchmark::State& state)
{
    Chicago* c = chicago();
    if (!c)
        return state.SkipWithError("no Chicago regional network");
    run_queries(state, *c, "edge",
                [c](size_t t) { return Road_Worker{*c, *c->network->routable_networks[t]->_graph_pool, false, bench_agent(), {}, {}}; });
}

void BM_TimeDependentQueries(benchmark::State& state)
{
    Chicago* c = chicago();
    if (!c)
        return state.SkipWithError("no Chicago regional network");
    run_queries(state, *c, "edge",
                [c](size_t t) { return Road_Worker{*c, *c->network->routable_networks[t]->_graph_pool, true, bench_agent(), {}, {}}; });
}

// The reference: the static road graph copied into plain arrays, one node per edge and one arc per connection
// (arcs into edges the bench traveller may not use are left out), each arc costing what the A* adds when it
// enters the arc's head.
struct Compact_Graph
{
    struct Arc
    {
        uint32_t head;
        float cost;
    };
    std::vector<uint32_t> first_arc; // node n's arcs are [first_arc[n], first_arc[n + 1])
    std::vector<Arc> arcs;
    std::vector<float> entry_cost;     // of each node as an origin, before its delay
    std::vector<uint32_t> node_of_link; // by position in the bench's road-link list

    explicit Compact_Graph(const Chicago& c)
    {
        const auto& graph = static_cast<const Routing_Graphs::Static_Graph&>(
            *c.network->routable_networks[0]->_graph_pool->_graphs[Routable_Network_Implementation::_static_network_graph_id]);
        const Routable_Agent_Implementation agent = bench_agent();
        const auto position = [&graph](uint64_t id) { return graph._edge_index->_position_of_id.find(id)->second; };
        const size_t count = graph.edge_count();
        entry_cost.resize(count);
        for (size_t n = 0; n < count; ++n)
        {
            const static_attributes& edge = *graph.edge(n);
            entry_cost[n] = edge_money(agent, edge, Vehicle_Components::Types::SOV) / agent._value_of_time * 3600.0f +
                            edge._time_cost + agent._link_class_coefficient * edge._link_class_weight;
        }
        first_arc.push_back(0);
        for (size_t n = 0; n < count; ++n)
        {
            for_each_connection_group(*graph.edge(n), [&](Custom_Connection_Group<static_attributes>& group) {
                for (const auto& entry : group)
                    if ((entry._neighbor->_mode_mask & agent._mode_mask) != 0)
                    {
                        const uint32_t head = position(entry._neighbor->_edge_id);
                        arcs.push_back(Arc{head, entry_cost[head] + entry._attributes._turn_penalty});
                    }
            });
            first_arc.push_back(static_cast<uint32_t>(arcs.size()));
        }
        for (uint32_t link : c.road_links)
            node_of_link.push_back(position(link));
    }
};

// Dijkstra with a binary heap (lazy deletion) over the compact graph, from the pair's origins to the first of
// its destinations settled.
struct Reference_Worker
{
    Reference_Worker(const Chicago& chicago, const Compact_Graph& graph) : c(chicago), g(graph) {}

    const Chicago& c;
    const Compact_Graph& g;
    std::vector<float> distance = std::vector<float>(g.entry_cost.size(), UNREACHED_COST);
    std::vector<uint8_t> done = std::vector<uint8_t>(g.entry_cost.size(), 0);
    std::vector<uint8_t> target = std::vector<uint8_t>(g.entry_cost.size(), 0);
    std::vector<uint32_t> reached;
    using Label = std::pair<float, uint32_t>;
    std::priority_queue<Label, std::vector<Label>, std::greater<Label>> heap;
    uint64_t settled_nodes = 0;

    void label(uint32_t node, float cost)
    {
        if (distance[node] == UNREACHED_COST)
            reached.push_back(node);
        distance[node] = cost;
        heap.emplace(cost, node);
    }

    float route(size_t i)
    {
        const Od_Pair& pair = c.pairs[i];
        for (uint32_t d : pair.destinations)
            target[g.node_of_link[d]] = 1;
        for (size_t k = 0; k < pair.origins.size(); ++k)
        {
            const uint32_t node = g.node_of_link[pair.origins[k]];
            const float cost = g.entry_cost[node] + pair.delays[k];
            if (cost < distance[node])
                label(node, cost);
        }
        float result = FAILED_SEARCH_COST;
        while (!heap.empty())
        {
            const auto [cost, node] = heap.top();
            heap.pop();
            if (done[node])
                continue;
            done[node] = 1;
            ++settled_nodes;
            if (target[node])
            {
                result = cost;
                break;
            }
            for (uint32_t a = g.first_arc[node]; a < g.first_arc[node + 1]; ++a)
            {
                const Compact_Graph::Arc arc = g.arcs[a];
                const float candidate = cost + arc.cost;
                if (!done[arc.head] && candidate < distance[arc.head])
                    label(arc.head, candidate);
            }
        }
        for (uint32_t node : reached)
        {
            distance[node] = UNREACHED_COST;
            done[node] = 0;
        }
        reached.clear();
        for (uint32_t d : pair.destinations)
            target[g.node_of_link[d]] = 0;
        heap = {};
        return result;
    }
    uint64_t settled() const { return settled_nodes; }
};

void BM_ReferenceDijkstra(benchmark::State& state)
{
    Chicago* c = chicago();
    if (!c)
        return state.SkipWithError("no Chicago regional network");
    static const Compact_Graph graph(*c);
    run_queries(state, *c, "node", [c](size_t) { return Reference_Worker{*c, graph}; });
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
BENCHMARK(BM_ReferenceDijkstra)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

BENCHMARK_MAIN();
