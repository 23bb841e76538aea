#include "common/tntp_supply.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace velmora::test
{
namespace
{
constexpr double meters_per_mile = 1609.344;
constexpr double mps_per_mph = 0.44704;

// TNTP lengths are miles, free-flow times minutes and speeds miles per hour; capacities are per direction.
Road road_of(const Tntp_Link& link)
{
    double mph = link.speed;
    if (mph <= 0 && link.free_flow_time > 0)
        mph = link.length / (link.free_flow_time / 60.0);
    // Slower figures are placeholders in these files.
    if (!(mph >= 10))
        mph = 30;
    // Zone connectors carry huge capacities: spread over up to six lanes of at most 2000 vehicles an hour.
    const double total = link.capacity > 0 ? link.capacity : 1800;
    Road road;
    road.lanes = std::clamp(static_cast<int>(std::ceil(total / 2000)), 1, 6);
    road.capacity = static_cast<int>(std::min(total, 2000.0 * road.lanes));
    road.speed = mph * mps_per_mph;
    road.type = mph >= 50 ? "FREEWAY" : "ARTERIAL";
    road.length = link.length > 0 ? link.length * meters_per_mile : 1.0;
    return road;
}
} // namespace

Supply_Network tntp_supply_network(const Tntp_Network& tntp, double metres_per_unit)
{
    Supply_Network network;
    std::map<int, std::pair<double, double>> position;
    for (const auto& n : tntp.nodes)
        position[n.id] = {n.x * metres_per_unit, n.y * metres_per_unit};
    // Nodes without coordinates (no node file) line up on the x axis.
    for (const auto& l : tntp.links)
        for (int id : {l.init_node, l.term_node})
            position.emplace(id, std::make_pair(static_cast<double>(id), 0.0));

    const int zones = std::max(tntp.number_of_zones, 0);
    std::vector<int> centroids;
    for (int z = 1; z <= zones; ++z)
        if (position.count(z))
            centroids.push_back(z);
    for (const auto& [id, xy] : position)
    {
        int zone = centroids.empty() ? 1 : centroids.front();
        double best = std::numeric_limits<double>::infinity();
        for (int c : centroids)
        {
            const auto& cxy = position[c];
            const double d = std::hypot(cxy.first - xy.first, cxy.second - xy.second);
            if (d < best)
            {
                best = d;
                zone = c;
            }
        }
        network.add_node(id, xy.first, xy.second, zone);
    }
    for (std::size_t i = 0; i < tntp.links.size(); ++i)
        network.add_one_way(static_cast<int>(i) + 1, tntp.links[i].init_node, tntp.links[i].term_node,
                            road_of(tntp.links[i]));

    for (int c = 1; c < tntp.first_thru_node; ++c)
        network.no_turn_nodes.insert(c);
    if (centroids.empty())
        centroids.push_back(0);
    for (int c : centroids)
    {
        const int zone = c == 0 ? 1 : c;
        const auto& xy = c == 0 ? position.begin()->second : position[c];
        network.add_zone(zone, xy.first, xy.second);
        // A link leaving the centroid, else one entering it, else the link nearest to it.
        const io::Link* at = nullptr;
        for (const auto& l : network.links)
            if (l.node_a == c && (!at || at->node_a != c))
                at = &l;
            else if (!at && l.node_b == c)
                at = &l;
        if (!at)
        {
            double best = std::numeric_limits<double>::infinity();
            for (const auto& l : network.links)
            {
                const auto& a = position[l.node_a];
                const auto& b = position[l.node_b];
                const double d =
                    std::hypot((a.first + b.first) / 2 - xy.first, (a.second + b.second) / 2 - xy.second);
                if (d < best)
                {
                    best = d;
                    at = &l;
                }
            }
        }
        if (at)
            network.add_location(zone, at->link, zone, "MIX", 1.0);
    }
    return network;
}
} // namespace velmora::test
