// Writes a batch-router run folder for a TNTP road network: the supply database built from the network (one
// activity location per zone), the input demand database, the scenario, the routing model and a trips file of
// random SOV trips between locations (or, with "links", between directed links off the zone centroids) departing
// within the simulation period (the whole day, or the first hours when given), plus an empty trips file with the
// same header. With the hours "default" the scenario leaves the period's end out (the program's default, 48:00)
// and trips depart within the day.
// With "events" the run also has network events and the traffic management centre: snow on every link from
// 00:30 to 01:30, an accident closing one lane of the first link from 00:20 to 01:00, a speed sign and a radio.
// With "feet" the node coordinates are state-plane feet (as Chicago's), else metres.
//   make_tntp_run <tntp folder> <run folder> <trips> <seed> [locations|links] [hours] [events] [feet]
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/supply_builder.h"
#include "common/tntp.h"
#include "common/tntp_supply.h"

namespace
{
// The directed links, coded 2 x link id + direction, of the largest strongly connected component of the graph
// whose vertices are the directed links and whose arcs are the turns (Kosaraju, iterative): every one of them
// reaches every other.
std::vector<long> largest_strong_component(const velmora::test::Supply_Network& network)
{
    std::map<long, int> index;
    std::vector<long> code;
    const auto vertex = [&](long c) {
        const auto [at, added] = index.emplace(c, int(code.size()));
        if (added) code.push_back(c);
        return at->second;
    };
    std::vector<std::pair<int, int>> arcs;
    for (const auto& turn : network.turns())
        arcs.emplace_back(vertex(2L * turn.link + turn.dir), vertex(2L * turn.to_link + turn.to_dir));
    const int n = int(code.size());
    std::vector<std::vector<int>> out(n), in(n);
    for (const auto& [a, b] : arcs)
    {
        out[a].push_back(b);
        in[b].push_back(a);
    }
    // First pass: vertices by finishing order on the forward graph.
    std::vector<int> order;
    std::vector<char> seen(n, 0);
    for (int root = 0; root < n; ++root)
    {
        if (seen[root]) continue;
        std::vector<std::pair<int, std::size_t>> stack{{root, 0}};
        seen[root] = 1;
        while (!stack.empty())
        {
            auto& [v, next] = stack.back();
            if (next < out[v].size())
            {
                const int w = out[v][next++];
                if (!seen[w])
                {
                    seen[w] = 1;
                    stack.emplace_back(w, 0);
                }
                continue;
            }
            order.push_back(v);
            stack.pop_back();
        }
    }
    // Second pass on the reverse graph, in reverse finishing order: one component per tree.
    std::vector<int> component(n, -1);
    std::vector<int> size;
    for (auto it = order.rbegin(); it != order.rend(); ++it)
    {
        if (component[*it] >= 0) continue;
        const int c = int(size.size());
        size.push_back(0);
        std::vector<int> stack{*it};
        component[*it] = c;
        while (!stack.empty())
        {
            const int v = stack.back();
            stack.pop_back();
            ++size[c];
            for (int w : in[v])
                if (component[w] < 0)
                {
                    component[w] = c;
                    stack.push_back(w);
                }
        }
    }
    std::vector<long> result;
    if (size.empty()) return result;
    const int largest = int(std::max_element(size.begin(), size.end()) - size.begin());
    for (int v = 0; v < n; ++v)
        if (component[v] == largest) result.push_back(code[v]);
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
    {
        std::cerr << "usage: " << argv[0]
                  << " <tntp folder> <run folder> <trips> <seed> [locations|links] [hours] [events] [feet]\n";
        return 2;
    }
    const std::filesystem::path run = argv[2];
    const long trips = std::atol(argv[3]);
    std::mt19937_64 random(std::strtoull(argv[4], nullptr, 10));
    const bool links = argc > 5 && std::string(argv[5]) == "links";
    const bool default_period = argc > 6 && std::string(argv[6]) == "default";
    const int hours = argc > 6 && !default_period ? std::atoi(argv[6]) : 24;
    bool events = false;
    double metres_per_unit = 1.0;
    for (int i = 7; i < argc; ++i)
    {
        events = events || std::string(argv[i]) == "events";
        if (std::string(argv[i]) == "feet") metres_per_unit = 0.3048;
    }
    std::filesystem::create_directories(run);

    auto network = velmora::test::tntp_supply_network(velmora::test::read_tntp_network(argv[1]), metres_per_unit);
    // No route passes through a zone's centroid (the node of the zone's id), so a location reached only by a
    // link leaving its centroid could never be a destination: each location gets every link into and out of it.
    const auto first_links = network.location_links;
    for (const auto& location : first_links)
    {
        const int centroid = location.location;
        for (const auto& link : network.links)
            if (link.link != location.link && (link.node_a == centroid || link.node_b == centroid))
                network.location_links.push_back({0.0, location.location, link.link});
    }
    velmora::test::write_supply_database(network, run / "net-Supply.sqlite");
    if (events)
        velmora::test::write_network_operations(run / "net-Network_Event.sqlite", run / "net-Supply.sqlite",
                                                network.links.front().link, {1800, 5400, 1200, 3600});
    {
        auto demand = velmora::io::create_sqlite_database(run / "net-Demand.sqlite", "Demand");
        demand->execute("INSERT INTO Mode (mode_id, mode_description) VALUES (0, 'SOV')");
    }
    std::ofstream(run / "scenario_router.json")
        << "{\n\t\"database_name\" : \"net\",\n\t\"output_directory\" : \"out\",\n\t\"seed\" : 1234567,\n"
           "\t\"multimodal_routing_model_file\" : \"RoutingModel.json\",\n"
        << (default_period ? "" : "\t\"ending_time_hh_mm\" : \"" + std::string(hours < 10 ? "0" : "") +
                                      std::to_string(hours) + ":00\",\n")
        << (events ? "\t\"use_network_events\" : true,\n\t\"use_tmc\" : true,\n" : "")
        << "\t\"batch_router_use_link_for_od\" : " << (links ? "true" : "false") << "\n}\n";
    std::ofstream(run / "RoutingModel.json") << "{\n\t\"VOT\" : 18.0,\n\t\"VOT_freight\" : 60.0\n}\n";

    const std::string header = "trip_id,mode,origin,destination,departure_time\n";
    std::ofstream(run / "empty_trips.csv") << header;
    std::ofstream out(run / "trips.csv");
    out << header;
    // Ends: location ids, or directed links coded 2 × link id + direction.
    // A link trip that cannot be routed stops the run, so link ends are drawn from the largest set of links that
    // all reach each other.
    const std::vector<long> through_links = links ? largest_strong_component(network) : std::vector<long>{};
    std::uniform_int_distribution<std::size_t> end(0, (links ? through_links.size() : network.locations.size()) - 1);
    std::uniform_int_distribution<int> departure(0, hours * 3600 - 1);
    auto pick = [&] {
        const std::size_t i = end(random);
        return links ? through_links[i] : long(network.locations[i].location);
    };
    for (long id = 1; id <= trips; ++id)
    {
        const long origin = pick();
        const long destination = pick();
        out << id << ",SOV," << origin << ',' << destination << ',' << departure(random) << '\n';
    }
    std::cout << "wrote " << run << ": " << network.links.size() << " links, " << network.locations.size()
              << " locations, " << trips << " trips\n";
    return 0;
}
