// Writes the answer of every random query on a network: one line per query with its index, cost, money and
// path (edge ids), floats in hexadecimal so two dumps compare exactly. Used to check that graph changes keep
// routes, and under callgrind (--instr-atstart=no) to count the cache misses of the queries alone.
//   bench_routing_routes <network folder> <metres per unit> <static|time_dependent> <queries> <seed> <out file>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "bench_networks.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

namespace
{
using namespace velmora;
using namespace velmora::bench;

// The path of answer i as text.
std::string describe(size_t i, float cost, float money, const Query_Ids& q)
{
    char head[96];
    std::snprintf(head, sizeof(head), "%zu %a %a", i, static_cast<double>(cost), static_cast<double>(money));
    std::string line = head;
    for (const auto& id : q.path)
        line += " " + std::to_string(id.edge_id);
    return line;
}

uint64_t answer_queries(const Bench_Network& n, bool time_dependent, std::vector<std::string>& lines)
{
    const Graph_Pool_Implementation& pool = *n.network->routable_networks[0]->_graph_pool;
    const Routable_Agent_Implementation agent = bench_agent();
    Routing_Data data;
    Query_Ids q;
    CALLGRIND_START_INSTRUMENTATION;
    for (size_t i = 0; i < n.pairs.size(); ++i)
    {
        float money = -1.0f;
        const float cost = route_query(n, pool, agent, time_dependent, i, q, data, money);
        lines.push_back(describe(i, cost, money, q));
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    return data._settled_edges;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 7)
    {
        std::cerr << "usage: " << argv[0]
                  << " <network folder> <metres per unit> <static|time_dependent> <queries> <seed> <out file>\n";
        return 2;
    }
    const std::string mode = argv[3];
    auto n = load_bench_network(argv[1], std::atof(argv[2]), 1, std::strtoull(argv[4], nullptr, 10),
                                std::strtoull(argv[5], nullptr, 10));
    if (!n)
    {
        std::cerr << "no network at " << argv[1] << "\n";
        return 1;
    }
    std::vector<std::string> lines;
    lines.reserve(n->pairs.size());
    const uint64_t settled = answer_queries(*n, mode == "time_dependent", lines);
    FILE* out = std::fopen(argv[6], "w");
    if (out == nullptr)
        return 1;
    for (const auto& line : lines)
        std::fprintf(out, "%s\n", line.c_str());
    std::fclose(out);
    std::cout << n->pairs.size() << " queries, " << static_cast<double>(settled) / static_cast<double>(n->pairs.size())
              << " settled edges per query\n";
    return 0;
}
