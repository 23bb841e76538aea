#pragma once
// A run with skim updating, for tests and benchmarks: the engine with N workers, a network read from a supply
// database written by the test-network builder and initialised for the simulation (one routable network per
// worker), the output Open Matrix files made beforehand with every table and the interval attributes, the
// skimming object created with updating on and initialised, then the whole run and the teardown.
//
//   Skim_Update_Run run(supply, options);  // everything up to the start of the run
//   run.run();                             // the world to its last iteration (throws when a step fails)
//   run.skims()->skim_tables ...           // what the run left; files at options.highway_file() ...
//
// Also here: a grid with walk links beside its roads and two-way bus lines, whose zones each hold a few
// locations with a road and a walk link.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <queue>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/supply_builder.h"
#include "core/Logger.h"
#include "core/Memory_Allocation.h"
#include "core/World.h"
#include "routing/Connection_Group_Implementation.h"
#include "routing/Graph_Pool_Implementation.h"
#include "routing/Routable_Network_Implementation.h"
#include "routing/Routing_Implementation.h"
#include "routing/Skim_Routing_Implementation.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/Skim_Test_Support.h"
#include "traffic_simulator/Traffic_Agents.h"
#include "traffic_simulator/Transit_Test_Support.h"
#include "traffic_simulator/control/Operation_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traffic_simulator/skims/Network_Skimming_Implementation.h"
#include "traffic_simulator/skims/Skim_Table_Updater_Implementation.h"

namespace skim_update_test
{
using Network = Network_Components::Implementations::Integrated_Network_Implementation;
using Skims = Network_Skimming_Components::Implementations::Basic_Network_Skimming_Implementation;
using Skim_Settings = Network_Skimming_Components::Types::Skim_Settings;
using Routing_Components::Implementations::Routable_Network_Implementation;

// Every engine type a run with skim updating allocates; registered before the world starts.
inline void register_components()
{
    using namespace Routing_Components::Implementations;
    Traffic_Simulator::register_traffic_agents();
    transit_test::Transit_Types transit_types;
    skim_test::register_skim_components();
    velmora::Register_Component<
        Activity_Location_Components::Implementations::Activity_Location_Implementation>();
    velmora::Register_Component<Skim_Routing_Implementation>();
    velmora::Register_Component<Multimodal_Skim_Routing_Implementation>();
    velmora::Register_Component<
        Network_Skimming_Components::Implementations::Skim_Table_Updater_Implementation>();
}

struct Run_Options
{
    int workers = 1;
    int iterations = 86400;
    // Skim settings of the run: intervals, seed, sample size, flags. The output files are set by the run.
    Skim_Settings skims;
    // Builds the multimodal graph (walk, transit) beside the road graph.
    bool multimodal = false;
    // Where the output skim files go; they are made there before the run.
    std::filesystem::path folder;

    std::filesystem::path highway_file() const { return folder / "highway_skims.omx"; }
    std::filesystem::path transit_file() const { return folder / "transit_skims.omx"; }
};

class Skim_Update_Run
{
public:
    Skim_Update_Run(const velmora::test::Supply_Network& supply, Run_Options run_options)
        : options(std::move(run_options))
    {
        try
        {
            set_up(supply);
        }
        catch (...)
        {
            tear_down();
            throw;
        }
    }
    ~Skim_Update_Run() { tear_down(); }
    Skim_Update_Run(const Skim_Update_Run&) = delete;
    Skim_Update_Run& operator=(const Skim_Update_Run&) = delete;

    // The world from its first to its last iteration; a failed step is rethrown here.
    void run() { velmora::World::Instance()->Start_Turning(); }

    Run_Options options;
    std::unique_ptr<Network> network;
    skim_test::Skims_Holder skims;

private:
    using Scenario = Scenario_Components::Implementations::Scenario_Implementation;

    void set_up(const velmora::test::Supply_Network& supply)
    {
        velmora::Velmora_Logging_Interface::setup_test_logger();
        register_components();
        // The network agent's day: the run's length in intervals of 6 s.
        Traffic_Simulator::flow_settings = {};
        Traffic_Simulator::flow_settings.simulation_end_time = static_cast<float>(options.iterations);
        Traffic_Simulator::flow_settings.num_simulation_intervals = options.iterations / 6;
        // The zone lower-bound tables only serve point-to-point searches: not built.
        auto& parameters = Routable_Network_Implementation::_routing_model_parameters;
        kept_zone_tables = parameters._multimodal_dijkstra;
        parameters._multimodal_dijkstra = false;

        auto configuration = velmora::Simulation_Configuration::Standard(options.workers, options.iterations);
        velmora::World::Instance()->Initialize_Simulation(configuration);
        world_up = true;

        read_network(supply);
        scenario = std::make_unique<Scenario>("");
        scenario->multimodal_routing = options.multimodal;
        // Only for the multimodal search's context: the network itself runs without one (no result files).
        scenario->do_skimming = true;
        Routing_Components::Implementations::Routable_Network_Settings routing;
        routing.num_threads = static_cast<std::uint32_t>(options.workers);
        routing.multimodal_routing = options.multimodal;
        network->_simulation_initialize(routing);

        options.skims.output_highway_skim_file = options.highway_file();
        options.skims.output_transit_skim_file = options.transit_file();
        skims.skims = Skims::Create(*network, options.skims, false, true);
        network->skims = skims.skims;
        search = Routing_Components::Implementations::multimodal_search_context(*network, *scenario);
        Routing_Components::Implementations::Skim_Routing_Context::search = &search;
        skims->Initialize();
        // Written first at the end of the first interval, after the intervals are set up.
        make_output_files();
    }

    void tear_down()
    {
        using namespace Routing_Components::Implementations;
        Skim_Routing_Context::search = nullptr;
        Skim_Routing_Context::network = nullptr;
        Skim_Routing_Context::settings = {};
        if (network)
            network->skims = nullptr;
        if (skims.skims)
            Skims::Release(skims.skims);
        // Zones and locations live in the engine's blocks: the network goes before the world.
        network.reset();
        if (world_up)
            velmora::World::Instance()->Terminate_Simulation();
        Routable_Network_Implementation::_clear_graph_ids();
        Routable_Network_Implementation::_routing_model_parameters._multimodal_dijkstra = kept_zone_tables;
        Traffic_Simulator::flow_settings = {};
        world_up = false;
    }

    void read_network(const velmora::test::Supply_Network& supply)
    {
        const auto path = options.folder / "skim_update-Supply.sqlite";
        network = std::make_unique<Network>();
        velmora::io::db_handle db = velmora::test::write_supply_database(supply, path);
        Network_Components::Implementations::Supply_Reader_Settings settings;
        settings.multimodal_routing = options.multimodal;
        network->db_reader().read_network_data(db, settings);
        Operation_Components::Implementations::Operation_Implementation()._read_intersection_control_data(
            *network, db);
    }

    // Both files with every table of the skimming object's intervals, filled with NaN, and the interval
    // attributes.
    void make_output_files() const
    {
        const std::vector<float>& ends = skims->skim_intervals;
        const auto n = static_cast<std::int64_t>(network->zones_by_index.size());
        std::vector<int> zone_numbers;
        for (const auto* zone : network->zones_by_index)
            zone_numbers.push_back(zone->uuid);
        const auto unwritten = [n](const std::string&, std::int64_t, float* values)
        { std::fill(values, values + n, std::numeric_limits<float>::quiet_NaN()); };
        skim_test::write_skim_file(options.highway_file(), n, n, skim_test::highway_table_names(ends),
                                   unwritten, zone_numbers, &ends);
        skim_test::write_skim_file(options.transit_file(), n, n, skim_test::transit_table_names(ends),
                                   unwritten, zone_numbers);
    }

    std::unique_ptr<Scenario> scenario;
    velmora::Multimodal_Search_Context search;
    bool kept_zone_tables = Routable_Network_Implementation::_routing_model_parameters._multimodal_dijkstra;
    bool world_up = false;
};

// ---- real networks ----

// Directed links (2 x link + direction) of the largest strongly connected part of the road graph that the
// supply's turns make.
inline std::unordered_set<std::uint32_t> main_strong_part(const velmora::test::Supply_Network& supply)
{
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> next, previous;
    std::set<std::uint32_t> links;
    for (const auto& turn : supply.turns())
    {
        const std::uint32_t from = 2 * turn.link + turn.dir,
                            to = 2 * turn.to_link + static_cast<std::uint32_t>(turn.to_dir);
        next[from].push_back(to);
        previous[to].push_back(from);
        links.insert(from);
        links.insert(to);
    }
    // Kosaraju, both passes without recursion.
    std::vector<std::uint32_t> finished;
    std::unordered_set<std::uint32_t> seen;
    for (std::uint32_t root : links)
    {
        if (!seen.insert(root).second)
            continue;
        std::vector<std::pair<std::uint32_t, std::size_t>> stack{{root, 0}};
        while (!stack.empty())
        {
            auto& [link, child] = stack.back();
            const auto& out = next[link];
            if (child < out.size())
            {
                const std::uint32_t to = out[child++];
                if (seen.insert(to).second)
                    stack.emplace_back(to, 0);
            }
            else
            {
                finished.push_back(link);
                stack.pop_back();
            }
        }
    }
    std::unordered_map<std::uint32_t, std::size_t> part;
    std::vector<std::size_t> sizes;
    for (auto it = finished.rbegin(); it != finished.rend(); ++it)
    {
        if (part.count(*it))
            continue;
        const std::size_t id = sizes.size();
        sizes.push_back(0);
        std::vector<std::uint32_t> stack{*it};
        part[*it] = id;
        while (!stack.empty())
        {
            const std::uint32_t link = stack.back();
            stack.pop_back();
            ++sizes[id];
            for (std::uint32_t from : previous[link])
                if (part.emplace(from, id).second)
                    stack.push_back(from);
        }
    }
    const std::size_t main =
        static_cast<std::size_t>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    std::unordered_set<std::uint32_t> result;
    for (const auto& [link, id] : part)
        if (id == main)
            result.insert(link);
    return result;
}

// The TNTP network with each zone's location on a link leaving its centroid. Turns through centroids are
// allowed, else those links could be entered from nowhere. Locations outside the main strongly connected part
// are dropped, so their zones are not skimmed; answers the zone ids that keep a location.
inline std::set<int> skimmable_network(velmora::test::Supply_Network& supply)
{
    supply.no_turn_nodes.clear();
    const auto main = main_strong_part(supply);
    std::set<int> zones;
    std::vector<velmora::io::Location> kept;
    std::vector<velmora::io::Location_Links> kept_links;
    for (const auto& location : supply.locations)
        if (main.count(2 * location.link))
        {
            kept.push_back(location);
            zones.insert(location.zone);
        }
        else
        {
            supply.location_attributes.erase(location.location);
        }
    for (const auto& row : supply.location_links)
        if (supply.location_attributes.count(row.location))
            kept_links.push_back(row);
    supply.locations = kept;
    supply.location_links = kept_links;
    return zones;
}

// ---- road times by a plain search ----

// The static road graph of the first routable network as a plain adjacency list: each edge's time and length,
// and per successor the turn's penalty. Searched with its own Dijkstra, for checking the skims.
class Road_Reference
{
public:
    struct Label
    {
        float time = FLT_MAX; // s, at the end of the link
        float distance = 0;   // m
    };

    explicit Road_Reference(const Network& network)
    {
        using Edge = Routing_Components::Types::static_attributes;
        const auto& pool = *network.routable_networks.at(0)->_graph_pool;
        const auto graph = Routable_Network_Implementation::_static_network_graph_id;
        for (const auto* link : network.links)
        {
            auto* edge = pool.Get_Edge<Edge>({graph, static_cast<std::uint64_t>(link->uuid)});
            if (edge == nullptr)
                continue;
            Node& node = nodes[static_cast<std::uint32_t>(link->uuid)];
            node.time = edge->_time_cost;
            node.length = edge->_length;
            velmora::for_each_connection_group(
                *edge,
                [&](velmora::Custom_Connection_Group<Edge>& group)
                {
                    for (const auto& entry : group)
                        node.next.emplace_back(static_cast<std::uint32_t>(entry._neighbor->_edge_id),
                                               entry._attributes._turn_penalty);
                });
        }
    }

    // Least times from the origin links (each counted whole) to every link reached.
    std::unordered_map<std::uint32_t, Label> tree(const std::vector<std::uint32_t>& origins) const
    {
        std::unordered_map<std::uint32_t, Label> labels;
        std::unordered_map<std::uint32_t, bool> settled;
        using Entry = std::pair<float, std::uint32_t>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
        for (std::uint32_t origin : origins)
        {
            const auto found = nodes.find(origin);
            if (found == nodes.end())
                continue;
            Label& label = labels[origin];
            if (found->second.time < label.time)
                label = {found->second.time, found->second.length};
            open.emplace(label.time, origin);
        }
        while (!open.empty())
        {
            const auto [time, id] = open.top();
            open.pop();
            if (settled[id] || time > labels[id].time)
                continue;
            settled[id] = true;
            const Label from = labels[id];
            for (const auto& [next, turn] : nodes.at(id).next)
            {
                const Node& to = nodes.at(next);
                const float t = from.time + (to.time + turn);
                Label& label = labels[next];
                if (!settled[next] && t < label.time)
                {
                    label = {t, from.distance + to.length};
                    open.emplace(t, next);
                }
            }
        }
        return labels;
    }

private:
    struct Node
    {
        float time = 0;
        float length = 0;
        std::vector<std::pair<std::uint32_t, float>> next; // successor id, turn penalty
    };
    std::unordered_map<std::uint32_t, Node> nodes;
};

// The road skim of each zone pair expected from the run's sampled locations: per pair of sampled locations
// the reference time to the destination's first drive link, capped at the time at the minimum speed (a
// location to itself counts with nothing added), averaged over the pairs; unreached when any pair was not
// reached.
struct Expected_Road_Skim
{
    std::size_t zones = 0;
    std::vector<double> minutes; // row-major by skim index; FLT_MAX when a pair was not reached
    std::vector<double> metres;
};

inline Expected_Road_Skim expected_road_skim(const Skims& skims, const Road_Reference& reference,
                                             float minimum_mph = 5.0f)
{
    Expected_Road_Skim expected;
    const std::size_t n = skims.network->zones_by_index.size();
    expected.zones = n;
    expected.minutes.assign(n * n, 0.0);
    expected.metres.assign(n * n, 0.0);
    std::vector<int> count(n, 0);
    for (const auto* location : skims.sampled_driving_locations)
        ++count[static_cast<std::size_t>(location->zone->internal_id)];
    std::vector<char> unreached(n * n, 0);
    for (const auto* origin : skims.sampled_driving_locations)
    {
        std::vector<std::uint32_t> starts;
        for (const auto* link : origin->origin_links)
            starts.push_back(static_cast<std::uint32_t>(link->uuid));
        const auto labels = reference.tree(starts);
        const auto i = static_cast<std::size_t>(origin->zone->internal_id);
        for (const auto* destination : skims.sampled_driving_locations)
        {
            const std::size_t k = i * n + static_cast<std::size_t>(destination->zone->internal_id);
            if (destination == origin || destination->destination_links.empty())
                continue;
            const auto found =
                labels.find(static_cast<std::uint32_t>(destination->destination_links.front()->uuid));
            if (found == labels.end() || found->second.time == FLT_MAX)
            {
                unreached[k] = 1;
                continue;
            }
            const double cap = found->second.distance / 1609.344 / minimum_mph * 60.0;
            expected.minutes[k] += std::min(cap, found->second.time / 60.0);
            expected.metres[k] += found->second.distance;
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
        {
            const std::size_t k = i * n + j;
            const double pairs = static_cast<double>(count[i]) * count[j];
            if (unreached[k] || pairs == 0)
            {
                expected.minutes[k] = FLT_MAX;
                continue;
            }
            expected.minutes[k] /= pairs;
            expected.metres[k] /= pairs;
        }
    return expected;
}

// ---- a grid with bus lines ----

// Link ids of grid_network(nx, ny): horizontal links first, row by row, then vertical ones.
inline int east_link(int nx, int column, int row)
{
    return row * (nx - 1) + column + 1;
}
inline int north_link(int nx, int ny, int column, int row)
{
    return ny * (nx - 1) + row * nx + column + 1;
}
inline int grid_node(int nx, int column, int row)
{
    return row * nx + column + 1;
}

// The walk link beside road link `link` (same ends).
constexpr int walk_link_base = 100000;
constexpr int stop_base = 200000;
constexpr int transit_link_base = 300000;

// A grid of side x side nodes 200 m apart cut into zones of block x block nodes (block >= 2), each zone with
// two locations: on the road east from its first node and on the road north from the node east of that (each
// with the walk link beside its road). Every road has a walk link beside it.
inline velmora::test::Supply_Network bus_grid(int side, int block)
{
    using velmora::test::Supply_Network;
    Supply_Network supply = velmora::test::grid_network(side, side, 200.0);
    const int blocks = side / block;
    supply.zones.clear();
    for (auto& node : supply.nodes)
    {
        const int column = (node.node - 1) % side, row = (node.node - 1) / side;
        node.zone = std::min(row / block, blocks - 1) * blocks + std::min(column / block, blocks - 1) + 1;
    }
    for (const auto& road : std::vector<velmora::io::Link>(supply.links))
        supply.transit_walk.push_back(
            {walk_link_base + road.link, road.node_a, road.node_b, 0, 180, road.length});
    int location = 0;
    for (int j = 0; j < blocks; ++j)
        for (int i = 0; i < blocks; ++i)
        {
            const int zone = j * blocks + i + 1;
            supply.add_zone(zone, (block * i + 0.5 * block) * 200.0, (block * j + 0.5 * block) * 200.0).area =
                static_cast<float>(block * block * 200.0 * 200.0);
            for (int link :
                 {east_link(side, block * i, block * j), north_link(side, side, block * i + 1, block * j)})
                supply.add_location(++location, link, zone).walk_link =
                    static_cast<unsigned>(walk_link_base + link);
        }
    supply.transit_agencies.push_back({1});
    return supply;
}

// A two-way bus line through the grid nodes given (a stop 20 m off each, with a walk link to it, with parking
// when asked), a trip every `headway` seconds each way from 05:00 to 24:00, `run` seconds between stops.
inline void add_bus_line(velmora::test::Supply_Network& supply, const std::vector<int>& nodes,
                         bool parking = false, int headway = 600, int run = 60)
{
    std::vector<std::int64_t> stops;
    for (int node : nodes)
    {
        const velmora::io::Node& at = *supply.node(node);
        const std::int64_t stop = stop_base + static_cast<std::int64_t>(supply.transit_stops.size()) + 1;
        supply.transit_stops.push_back({stop, 1, at.zone, 0, at.x + 20.0, at.y + 20.0, 0, parking ? 1 : 0});
        supply.transit_walk.push_back({static_cast<int>(stop), stop, node, 0, 180, 28.3});
        stops.push_back(stop);
    }
    const std::int64_t route = static_cast<std::int64_t>(supply.transit_routes.size()) + 1;
    supply.transit_routes.push_back({route, 1, Link_Components::Types::BUS, 30, 60, 60});
    for (int direction = 0; direction < 2; ++direction)
    {
        if (direction == 1)
            std::reverse(stops.begin(), stops.end());
        const std::int64_t pattern = static_cast<std::int64_t>(supply.transit_patterns.size()) + 1;
        supply.transit_patterns.push_back({pattern, route, 0, 0, 0});
        for (std::size_t s = 0; s + 1 < stops.size(); ++s)
        {
            const auto* a = &supply.transit_stops[static_cast<std::size_t>(stops[s] - stop_base - 1)];
            const auto* b = &supply.transit_stops[static_cast<std::size_t>(stops[s + 1] - stop_base - 1)];
            const int link = transit_link_base + static_cast<int>(supply.transit_links.size()) + 1;
            supply.transit_links.push_back(
                {link, stops[s], stops[s + 1], pattern, std::hypot(b->x - a->x, b->y - a->y), 3});
            supply.transit_pattern_links.push_back(
                {pattern, static_cast<int>(s), static_cast<unsigned>(link)});
        }
        for (int start = 5 * 3600; start <= 24 * 3600; start += headway)
        {
            const std::int64_t trip = static_cast<std::int64_t>(supply.transit_trips.size()) + 1;
            supply.transit_trips.push_back({trip, direction, pattern, 0, 0, 0});
            for (std::size_t s = 0; s < stops.size(); ++s)
            {
                const double time = start + static_cast<double>(s) * run;
                supply.transit_schedule.push_back({trip, static_cast<int>(s), time, time});
            }
        }
    }
}
} // namespace skim_update_test
