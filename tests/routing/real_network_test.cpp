// Routes on real networks, built from their supply databases as a run builds them, against a plain Dijkstra
// over the network's own links and turn movements with the same generalised edge cost and the same origin and
// destination rules; and the same routes on one and on four threads, each on its own routable network.
#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <queue>
#include <thread>

#include <gtest/gtest.h>

#include "common/tntp.h"
#include "common/tntp_supply.h"
#include "network_fixtures.h"
#include "routing/A_Star.h"
#include "traffic_simulator/Test_World.h"

namespace velmora::test
{
namespace
{
using Link = Network_Implementation::Link;
const std::filesystem::path networks = std::filesystem::path(VELMORA_SHARED_DATA) / "networks";
constexpr size_t pair_count = 1000;

uint64_t test_seed()
{
    const char* seed = std::getenv("VELMORA_TEST_SEED");
    return seed ? std::strtoull(seed, nullptr, 10) : 20261213u;
}

// The road network as the reference search sees it: links by list position and their successors through the
// links' outbound turn movements.
struct Reference_Network
{
    explicit Reference_Network(const Network_Implementation& network)
    {
        for (const Link* link : network.links)
            if (Link_Components::Types::is_drive_link(link->link_type))
                links.push_back(link);
        successors.resize(links.size());
        for (size_t i = 0; i < links.size(); ++i)
            for (const auto* movement : links[i]->outbound_turn_movements)
                successors[i].push_back(static_cast<uint32_t>(movement->outbound_link->internal_id));
    }

    std::vector<const Link*> links; // road links come first in the network's list: position = internal_id
    std::vector<std::vector<uint32_t>> successors;
};

// The weight of the link-class term: a controlled downstream end, else the class of road.
float class_weight(const Link& link)
{
    namespace Types = Link_Components::Types;
    if (link.has_sign)
        return 1.0f;
    if (link.downstream_is_signalized)
        return 0.5f;
    return link.link_type >= Types::ARTERIAL ? 0.1f : 0.0f;
}

float money(const Routable_Agent_Implementation& agent, const Link& link)
{
    return agent._cost_per_mile * link.length * 125.0f / 201168.0f + link.link_toll;
}

// Cost of a path started at an origin with its entry delay, accumulated link by link as the search does.
float entry_cost(const Routable_Agent_Implementation& agent, const Link& link, float delay)
{
    return money(agent, link) / agent._value_of_time * 3600.0f + link.free_flow_cost + delay +
           agent._link_class_coefficient * class_weight(link);
}
float next_cost(const Routable_Agent_Implementation& agent, float cost, const Link& link)
{
    return money(agent, link) / agent._value_of_time * 3600.0f + cost + link.free_flow_cost +
           agent._link_class_coefficient * class_weight(link);
}

// Least cost from any origin to any destination, the cost of a destination counting its whole link.
float dijkstra(const Reference_Network& graph, const Routable_Agent_Implementation& agent,
               const Od_Pair& pair)
{
    std::vector<float> cost(graph.links.size(), FLT_MAX);
    std::vector<char> settled(graph.links.size(), 0), destination(graph.links.size(), 0);
    for (uint32_t d : pair.destinations)
        destination[d] = 1;
    using Label = std::pair<float, uint32_t>;
    std::priority_queue<Label, std::vector<Label>, std::greater<>> queue;
    for (size_t i = 0; i < pair.origins.size(); ++i)
    {
        const uint32_t o = pair.origins[i];
        const float c = entry_cost(agent, *graph.links[o], pair.delays[i]);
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
            const float k = next_cost(agent, c, *graph.links[n]);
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

Route route(const Reference_Network& graph, const Routable_Network_Implementation& network,
            const Routable_Agent_Implementation& agent, const Od_Pair& pair)
{
    Route r;
    const auto uuid = [&graph](uint32_t i) { return static_cast<uint32_t>(graph.links[i]->uuid); };
    r.origins = fmap(pair.origins, uuid);
    r.destinations = fmap(pair.destinations, uuid);
    r.result = network._compute_static_network_path(agent, r.origins, pair.delays, r.destinations, {},
                                                    Vehicle_Components::Types::SOV, r.path, r.times, r.money);
    return r;
}

// The cost of a found path, checking on the way that it is continuous and starts and ends where it may.
float path_cost(const Reference_Network& graph, const Network_Implementation& network,
                const Routable_Agent_Implementation& agent, const Od_Pair& pair, const Route& r)
{
    const auto index_of = [&network](const global_edge_id& id)
    {
        const uint64_t uuid = id.edge_id;
        return static_cast<uint32_t>(
            network.get_link_ptr({static_cast<uint32_t>(uuid / 2), static_cast<uint32_t>(uuid % 2)})
                ->internal_id);
    };
    const uint32_t first = index_of(r.path.front());
    float delay = FLT_MAX; // an origin listed twice starts with its smaller delay
    for (size_t i = 0; i < pair.origins.size(); ++i)
        if (pair.origins[i] == first)
            delay = std::min(delay, pair.delays[i]);
    EXPECT_NE(delay, FLT_MAX) << "path does not start at an origin";
    EXPECT_NE(std::find(pair.destinations.begin(), pair.destinations.end(), index_of(r.path.back())),
              pair.destinations.end());
    float cost = entry_cost(agent, *graph.links[first], delay);
    for (size_t i = 1; i < r.path.size(); ++i)
    {
        const uint32_t previous = index_of(r.path[i - 1]), current = index_of(r.path[i]);
        const auto& next = graph.successors[previous];
        EXPECT_NE(std::find(next.begin(), next.end(), current), next.end()) << "path is not continuous";
        cost = next_cost(agent, cost, *graph.links[current]);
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
const Agent_Case agent_cases[] = {{"time, running cost and link class", 0.12f, 2.0f},
                                  {"time only", 0.0f, 0.0f}};

struct Network_Case
{
    const char* folder;
    double metres_per_unit; // of the node coordinates
};

class Real_Network : public testing::TestWithParam<Network_Case>
{
protected:
    void SetUp() override
    {
        const Network_Case& test = GetParam();
        ASSERT_TRUE(std::filesystem::exists(networks / test.folder))
            << "no data at " << networks / test.folder;
        Velmora_Logging_Interface::setup_test_logger();
        network =
            load_network(tntp_supply_network(read_tntp_network(networks / test.folder), test.metres_per_unit),
                         test.folder);
        network->_construct_routable_networks(threads(4));
        reference = std::make_unique<Reference_Network>(*network);
        pairs = random_pairs(reference->links.size(), pair_count, test_seed());
    }

    traffic_test::Test_World world;
    std::unique_ptr<Network_Implementation> network;
    std::unique_ptr<Reference_Network> reference;
    std::vector<Od_Pair> pairs;
};
} // namespace

TEST_P(Real_Network, AStarCostEqualsDijkstra)
{
    ASSERT_EQ(network->routable_networks[0]->_graph_pool->_graphs[0]->edge_count(), reference->links.size());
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
            const Route r = route(*reference, *network->routable_networks[0], agent, pair);
            const float best = dijkstra(*reference, agent, pair);
            ASSERT_EQ(r.result == FLT_MAX, best == FLT_MAX);
            if (best == FLT_MAX)
                continue;
            ++reached;
            ASSERT_EQ(r.times.size(), r.path.size());
            const float cost = path_cost(*reference, *network, agent, pair, r);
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
        std::cout << GetParam().folder << ", " << agent_case.name << ": " << reached << " of " << pairs.size()
                  << " pairs connected; the heuristic gave " << longer << " longer routes"
                  << (longer ? ", mean excess " + std::to_string(total_excess / longer) + " s, worst " +
                                   std::to_string(worst_excess) + " s (" +
                                   std::to_string(100.0 * worst_share) + " %)"
                             : std::string())
                  << "\n";
        RecordProperty(std::string(agent_case.name) + " longer routes", static_cast<int>(longer));
        if (std::string(GetParam().folder) == "sioux-falls")
        {
            EXPECT_EQ(longer, 0u); // its coordinates are degrees: the heuristic is next to nothing
        }
    }
}

TEST_P(Real_Network, OneAndFourThreadsOnTheirOwnCopiesGiveTheSameRoutes)
{
    Routable_Agent_Implementation agent;
    agent._cost_per_mile = 0.12f;
    agent._link_class_coefficient = 2.0f;
    const auto& copies = network->routable_networks;
    ASSERT_EQ(copies.size(), 4u);
    std::vector<Route> single(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i)
        single[i] = route(*reference, *copies[0], agent, pairs[i]);
    std::vector<Route> parallel(pairs.size());
    std::vector<std::thread> workers;
    for (size_t t = 0; t < copies.size(); ++t)
        workers.emplace_back(
            [&, t]
            {
                for (size_t i = t; i < pairs.size(); i += copies.size())
                    parallel[i] = route(*reference, *copies[t], agent, pairs[i]);
            });
    for (auto& worker : workers)
        worker.join();
    for (size_t i = 0; i < pairs.size(); ++i)
        ASSERT_TRUE(single[i] == parallel[i]) << "pair " << i;
}

// Sioux Falls has its nodes in degrees, Chicago in state-plane feet.
INSTANTIATE_TEST_SUITE_P(Networks, Real_Network,
                         testing::Values(Network_Case{"sioux-falls", 1.0},
                                         Network_Case{"chicago-sketch", 0.3048}),
                         [](const testing::TestParamInfo<Network_Case>& info)
                         {
                             std::string name = info.param.folder;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });
} // namespace velmora::test
