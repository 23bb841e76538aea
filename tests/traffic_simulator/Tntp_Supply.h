#pragma once
// Writes a TNTP network into a supply test database: one node row per node, one one-way link row per TNTP
// link, and a THRU connection for every pair of links that meet at a node (U-turns left out).
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/tntp.h"
#include "traffic_simulator/Supply_Test_Database.h"

namespace traffic_test
{
inline void write_tntp_supply(const velmora::test::Tntp_Network& network, Supply_Test_Database& db)
{
    constexpr double meters_per_mile = 1609.344;
    constexpr double mps_per_mph = 0.44704;
    db.execute("BEGIN");
    std::unordered_map<int, bool> nodes;
    for (const auto& node : network.nodes)
    {
        db.node(node.id, node.x, node.y);
        nodes[node.id] = true;
    }
    for (const auto& link : network.links)
        for (int id : {link.init_node, link.term_node})
            if (nodes.emplace(id, true).second) db.node(id);

    std::unordered_map<int, std::vector<int>> outgoing; // node -> link indexes
    for (std::size_t i = 0; i < network.links.size(); ++i)
    {
        const auto& link = network.links[i];
        // Some files give no speed: take it from length and free-flow time (minutes), else 30 mph.
        double mph = link.speed;
        if (mph <= 0 && link.free_flow_time > 0) mph = link.length / (link.free_flow_time / 60.0);
        if (!(mph >= 10)) mph = 30; // a crawl this slow is a placeholder in these files
        // Zone connectors carry huge capacities: spread over up to six lanes of at most 2000 vehicles an hour.
        const double total = link.capacity > 0 ? link.capacity : 1800;
        const int lanes = std::clamp(static_cast<int>(std::ceil(total / 2000)), 1, 6);
        const int capacity = static_cast<int>(std::min(total, 2000.0 * lanes));
        db.link(static_cast<int>(i) + 1, link.init_node, link.term_node, mph >= 50 ? "FREEWAY" : "ARTERIAL",
                link.length * meters_per_mile, lanes, mph * mps_per_mph, capacity);
        outgoing[link.init_node].push_back(static_cast<int>(i));
    }
    long long conn = 0;
    for (std::size_t i = 0; i < network.links.size(); ++i)
    {
        const auto& in = network.links[i];
        for (int j : outgoing[in.term_node])
            if (network.links[j].term_node != in.init_node)
                db.connection(++conn, static_cast<int>(i) + 1, 0, j + 1, 0, "THRU");
    }
    db.execute("COMMIT");
}
} // namespace traffic_test
