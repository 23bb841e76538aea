#pragma once
// A TNTP network read from a supply database written by the test-network builder and prepared as a run prepares
// it: graph build from the network, per-thread copies, historical times for the time-dependent graph, and
// seeded random queries over its road links, or the link trips of the batch-router trips file named by
// VELMORA_BENCH_TRIPS. Shared by the routing benchmark and its route dump.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/tntp.h"
#include "common/tntp_supply.h"
#include "historical_file.h"
#include "network_fixtures.h"
#include "routing/A_Star.h"
#include "routing/Routable_Network_Methods.h"
#include "traffic_simulator/Test_World.h"

namespace velmora::bench
{
using namespace velmora::test;

struct Bench_Network
{
    traffic_test::Test_World world; // zones and parking facilities are agents
    std::unique_ptr<Network_Implementation> network;
    std::vector<uint32_t> road_links; // uuids
    std::vector<Od_Pair> pairs;
    std::vector<float> departures; // s of the day, one per pair
    std::filesystem::path history;
    double load_seconds = 0;

    ~Bench_Network()
    {
        if (!history.empty())
            std::filesystem::remove(history);
    }
};

// Historical times that vary over the day: links up to half again their free-flow time, turns up to 30 s.
inline void write_history(const Network_Implementation& network, const std::filesystem::path& path)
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

// The queries of a batch router's trips file of link trips ("trip_id,mode,origin,destination,departure_time",
// ends coded 2 x link id + direction, as the links' uuids): one origin without delay and one destination each.
inline void read_trip_pairs(Bench_Network& n, const std::filesystem::path& file)
{
    std::unordered_map<uint32_t, uint32_t> index_of;
    for (size_t i = 0; i < n.road_links.size(); ++i)
        index_of.emplace(n.road_links[i], static_cast<uint32_t>(i));
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("cannot read the trips file " + file.string());
    std::string line;
    std::getline(in, line); // header
    const auto end = [&](const std::string& field) {
        const auto found = index_of.find(static_cast<uint32_t>(std::stoul(field)));
        if (found == index_of.end())
            throw std::runtime_error("trip end " + field + " is not a road link of the network");
        return found->second;
    };
    while (std::getline(in, line))
    {
        std::vector<std::string> fields;
        std::stringstream row(line);
        for (std::string field; std::getline(row, field, ',');)
            fields.push_back(field);
        if (fields.size() < 5)
            continue;
        n.pairs.push_back(Od_Pair{{end(fields[2])}, {0.0f}, {end(fields[3])}});
        n.departures.push_back(std::stof(fields[4]));
    }
}

// Null when the folder is missing. Departures spread over the day in steps of 8,641 s.
inline std::unique_ptr<Bench_Network> load_bench_network(const std::filesystem::path& folder, double metres_per_unit,
                                                         uint32_t thread_count, size_t query_count, uint64_t seed)
{
    if (!std::filesystem::exists(folder))
        return nullptr;
    auto n = std::make_unique<Bench_Network>();
    const std::string name = "bench_routing_" + folder.filename().string();
    n->history = temporary_file(name, "-Result.h5");
    const auto start = std::chrono::steady_clock::now();
    n->network = load_network(tntp_supply_network(read_tntp_network(folder), metres_per_unit), name);
    n->load_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    write_history(*n->network, n->history);
    Routable_Network_Settings settings = threads(thread_count);
    settings.time_dependent_routing = true;
    settings.input_result_database_name = n->history;
    n->network->_construct_routable_networks(settings);
    for (const auto* link : n->network->links)
        if (Link_Components::Types::is_drive_link(link->link_type))
            n->road_links.push_back(static_cast<uint32_t>(link->uuid));
    if (const char* trips = std::getenv("VELMORA_BENCH_TRIPS"))
    {
        read_trip_pairs(*n, trips);
        return n;
    }
    n->pairs = random_pairs(n->road_links.size(), query_count, seed);
    for (size_t i = 0; i < n->pairs.size(); ++i)
        n->departures.push_back(static_cast<float>((i * 8641) % 86400));
    return n;
}

// One pair's origin and destination edges on a graph, and the path of its answer.
struct Query_Ids
{
    std::vector<global_edge_id> start, end, path;
    std::vector<float> times;

    void set(const Bench_Network& n, const Od_Pair& pair, uint32_t graph_id)
    {
        start.clear();
        end.clear();
        path.clear();
        times.clear();
        for (uint32_t o : pair.origins)
            start.push_back(global_edge_id{graph_id, n.road_links[o]});
        for (uint32_t d : pair.destinations)
            end.push_back(global_edge_id{graph_id, n.road_links[d]});
    }
};

inline Routable_Agent_Implementation bench_agent()
{
    Routable_Agent_Implementation agent;
    agent._cost_per_mile = 0.12f;
    return agent;
}

// Query i of the network on one pool, static or time-dependent; the answer's path lands in q.
inline float route_query(const Bench_Network& n, const Graph_Pool_Implementation& pool, const Routable_Agent_Implementation& agent,
                         bool time_dependent, size_t i, Query_Ids& q, Routing_Data& data, float& money)
{
    using Routing_Components::Implementations::Routable_Network_Implementation;
    money = -1.0f;
    if (!time_dependent)
    {
        q.set(n, n.pairs[i], Routable_Network_Implementation::_static_network_graph_id);
        return A_Star(agent, pool, q.start, n.pairs[i].delays, q.end, {}, 0, Vehicle_Components::Types::SOV, q.path,
                      q.times, money, Static_Road_Cost{}, data);
    }
    const Time_Dependent_Road_Cost cost{agent, Routable_Agent_Implementation::_time_dependent_parameters, 0.0f};
    q.set(n, n.pairs[i], Routable_Network_Implementation::_time_dep_network_graph_id);
    return A_Star(agent, pool, q.start, n.pairs[i].delays, q.end, {}, static_cast<uint32_t>(n.departures[i]),
                  Vehicle_Components::Types::SOV, q.path, q.times, money, cost, data);
}
} // namespace velmora::bench
