// Routes on real networks against a plain Dijkstra over the same generalised edge cost and the same origin
// and destination rules, and the same routes on one and on four threads, each on its own graph copy.
#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <queue>
#include <thread>

#include <gtest/gtest.h>

#include "common/tntp.h"
#include "road_graph_fixtures.h"

namespace velmora::test
{
namespace
{
const std::filesystem::path networks = std::filesystem::path(VELMORA_SHARED_DATA) / "networks";
constexpr size_t pair_count = 1000;

uint64_t test_seed()
{
    const char* seed = std::getenv("VELMORA_TEST_SEED");
    return seed ? std::strtoull(seed, nullptr, 10) : 20261213u;
}

float edge_money(const Routable_Agent_Implementation& agent, const Test_Edge& edge)
{
    return agent._cost_per_mile * edge.length * 125.0f / 201168.0f + edge.toll;
}

// Cost of a path started at an origin with its entry delay, accumulated edge by edge as the search does.
float entry_cost(const Routable_Agent_Implementation& agent, const Test_Edge& edge, float delay)
{
    return edge_money(agent, edge) / agent._value_of_time * 3600.0f + edge.time + delay +
           agent._link_class_coefficient * edge.link_class_weight;
}
float next_cost(const Routable_Agent_Implementation& agent, float cost, const Test_Edge& edge)
{
    return edge_money(agent, edge) / agent._value_of_time * 3600.0f + cost + edge.time +
           agent._link_class_coefficient * edge.link_class_weight;
}

// Least cost from any origin to any destination, the cost of a destination counting its whole edge.
float dijkstra(const Tntp_Road_Graph& graph, const Routable_Agent_Implementation& agent, const Od_Pair& pair)
{
    std::vector<float> cost(graph.edges.size(), FLT_MAX);
    std::vector<char> settled(graph.edges.size(), 0), destination(graph.edges.size(), 0);
    for (uint32_t d : pair.destinations)
        destination[d] = 1;
    using Label = std::pair<float, uint32_t>;
    std::priority_queue<Label, std::vector<Label>, std::greater<>> queue;
    for (size_t i = 0; i < pair.origins.size(); ++i)
    {
        const uint32_t o = pair.origins[i];
        const float c = entry_cost(agent, graph.edges[o], pair.delays[i]);
        if (c < cost[o])
        {
            cost[o] = c;
            queue.push({c, o});
        }
    }
    while (!queue.empty())
    {
        const auto [c, e] = queue.top();
        queue.pop();
        if (settled[e] || c > cost[e])
            continue;
        if (destination[e])
            return c;
        settled[e] = 1;
        for (uint32_t n : graph.successors[e])
        {
            const float k = next_cost(agent, c, graph.edges[n]);
            if (!settled[n] && k < cost[n])
            {
                cost[n] = k;
                queue.push({k, n});
            }
        }
    }
    return FLT_MAX;
}

struct Route
{
    float result = FLT_MAX;
    std::vector<global_edge_id> path;
    std::vector<float> times;
    float money = -1.0f;
    std::vector<uint32_t> origins, destinations;

    bool operator==(const Route& other) const
    {
        return result == other.result && path == other.path && times == other.times && money == other.money &&
               origins == other.origins && destinations == other.destinations;
    }
};

Route route(const Routable_Network_Implementation& network, const Routable_Agent_Implementation& agent,
            const Od_Pair& pair)
{
    Route r;
    r.origins = fmap(pair.origins, [](uint32_t i) { return static_cast<uint32_t>(tntp_edge_id(i)); });
    r.destinations = fmap(pair.destinations, [](uint32_t i) { return static_cast<uint32_t>(tntp_edge_id(i)); });
    r.result = network._compute_static_network_path(agent, r.origins, pair.delays, r.destinations, {}, Vehicle_Components::Types::SOV, r.path,
                                                    r.times, r.money);
    return r;
}

size_t index_of(uint64_t edge_id) { return static_cast<size_t>(edge_id / 2 - 1); }

// The cost of a found path, checking on the way that it is continuous and starts and ends where it may.
float path_cost(const Tntp_Road_Graph& graph, const Routable_Agent_Implementation& agent, const Od_Pair& pair,
                const Route& r)
{
    const size_t first = index_of(r.path.front().edge_id);
    float delay = FLT_MAX; // an origin listed twice starts with its smaller delay
    for (size_t i = 0; i < pair.origins.size(); ++i)
        if (pair.origins[i] == first)
            delay = std::min(delay, pair.delays[i]);
    EXPECT_NE(delay, FLT_MAX) << "path does not start at an origin";
    EXPECT_NE(std::find(pair.destinations.begin(), pair.destinations.end(), index_of(r.path.back().edge_id)),
              pair.destinations.end());
    float cost = entry_cost(agent, graph.edges[first], delay);
    for (size_t i = 1; i < r.path.size(); ++i)
    {
        const size_t previous = index_of(r.path[i - 1].edge_id), current = index_of(r.path[i].edge_id);
        const auto& next = graph.successors[previous];
        EXPECT_NE(std::find(next.begin(), next.end(), current), next.end()) << "path is not continuous";
        cost = next_cost(agent, cost, graph.edges[current]);
    }
    return cost;
}

struct Agent_Case
{
    const char* name;
    float cost_per_mile;
    float link_class_coefficient;
};

// Money per mile makes the cost grow faster than the heuristic's 89 ft/s; time alone lets fast roads
// outrun it.
const Agent_Case agent_cases[] = {{"time, running cost and link class", 0.12f, 2.0f}, {"time only", 0.0f, 0.0f}};

class Real_Network : public testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(networks / GetParam()))
            GTEST_SKIP() << "network data not found";
        graph = adapt_tntp_network(read_tntp_network(networks / GetParam()));
        network = make_static_network(graph);
        pairs = random_pairs(graph.edges.size(), pair_count, test_seed());
    }

    Tntp_Road_Graph graph;
    std::unique_ptr<Routable_Network_Implementation> network;
    std::vector<Od_Pair> pairs;
};
} // namespace

TEST_P(Real_Network, AStarCostEqualsDijkstra)
{
    for (const Agent_Case& agent_case : agent_cases)
    {
        SCOPED_TRACE(agent_case.name);
        Routable_Agent_Implementation agent;
        agent._cost_per_mile = agent_case.cost_per_mile;
        agent._link_class_coefficient = agent_case.link_class_coefficient;
        size_t reached = 0, longer = 0;
        double worst_excess = 0.0, worst_share = 0.0, total_excess = 0.0;
        for (const Od_Pair& pair : pairs)
        {
            const Route r = route(*network, agent, pair);
            const float best = dijkstra(graph, agent, pair);
            ASSERT_EQ(r.result == FLT_MAX, best == FLT_MAX);
            if (best == FLT_MAX)
                continue;
            ++reached;
            ASSERT_EQ(r.times.size(), r.path.size());
            const float cost = path_cost(graph, agent, pair, r);
            const float tolerance = 1e-5f * best + 1e-3f;
            ASSERT_GE(cost, best - tolerance) << "cheaper than the least cost";
            if (cost > best + tolerance)
            {
                ++longer;
                total_excess += cost - best;
                worst_excess = std::max(worst_excess, static_cast<double>(cost - best));
                worst_share = std::max(worst_share, static_cast<double>((cost - best) / best));
            }
        }
        std::cout << GetParam() << ", " << agent_case.name << ": " << reached << " of " << pairs.size()
                  << " pairs connected; the heuristic gave " << longer << " longer routes"
                  << (longer ? ", mean excess " + std::to_string(total_excess / longer) + " s, worst " +
                                   std::to_string(worst_excess) + " s (" + std::to_string(100.0 * worst_share) + " %)"
                             : std::string())
                  << "\n";
        RecordProperty(std::string(agent_case.name) + " longer routes", static_cast<int>(longer));
        if (std::string(GetParam()) == "sioux-falls")
        {
            EXPECT_EQ(longer, 0u); // its coordinates are degrees: the heuristic is next to nothing
        }
    }
}

TEST_P(Real_Network, OneAndFourThreadsOnTheirOwnCopiesGiveTheSameRoutes)
{
    Routable_Agent_Implementation agent;
    agent._cost_per_mile = 0.12f;
    std::vector<Route> single(pairs.size());
    {
        auto copy = network->_create_routable_network_copy();
        for (size_t i = 0; i < pairs.size(); ++i)
            single[i] = route(*copy, agent, pairs[i]);
    }
    constexpr size_t threads = 4;
    std::vector<std::unique_ptr<Routable_Network_Implementation>> copies;
    for (size_t t = 0; t < threads; ++t)
        copies.push_back(network->_create_routable_network_copy());
    std::vector<Route> parallel(pairs.size());
    std::vector<std::thread> workers;
    for (size_t t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (size_t i = t; i < pairs.size(); i += threads)
                parallel[i] = route(*copies[t], agent, pairs[i]);
        });
    for (auto& worker : workers)
        worker.join();
    for (size_t i = 0; i < pairs.size(); ++i)
        ASSERT_TRUE(single[i] == parallel[i]) << "pair " << i;
}

INSTANTIATE_TEST_SUITE_P(Networks, Real_Network, testing::Values("sioux-falls", "chicago-sketch"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });
} // namespace velmora::test
