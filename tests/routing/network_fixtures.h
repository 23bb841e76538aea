#pragma once
// Networks for the routing tests and benchmark built the way a run builds them: a supply description written
// to a supply database, read into the network with its intersection control, and prepared as the simulation
// initialisation prepares it before the routable networks are constructed.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/supply_builder.h"
#include "routing/Routable_Network_Implementation.h"
#include "traffic_simulator/intersections/Intersection_Implementation.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/control/Operation_Implementation.h"

namespace velmora::test
{
using Network_Components::Implementations::Network_Implementation;
using Routing_Components::Implementations::Routable_Network_Implementation;
using Routing_Components::Implementations::Routable_Network_Settings;

// A file name in the temporary folder, unique to this process.
inline std::filesystem::path temporary_file(const std::string& stem, const std::string& suffix)
{
    return std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(::getpid()) + suffix);
}

// Control, link and intersection features, the road-link and turn id lists and the link costs: what the
// simulation initialisation does before it constructs the routable networks.
inline void prepare_network(Network_Implementation& network)
{
    network._initialize_intersection_control();
    network.link_uids.clear();
    for (auto* link : network.links)
    {
        link->_initialize_features(&network);
        if (Link_Components::Types::is_drive_link(link->link_type))
            network.link_uids.push_back(link->uuid);
    }
    for (auto* intersection : network.intersections)
    {
        intersection->_Initialize();
        intersection->_initialize_features();
    }
    network.turn_uids.clear();
    for (auto* movement : network.turn_movements)
        network.turn_uids.push_back(movement->uuid);
    network._construct_network_cost();
}

// The network of a supply description, read from a supply database written for it and removed afterwards.
inline std::unique_ptr<Network_Implementation> load_network(const Supply_Network& supply,
                                                            const std::string& name)
{
    const auto path = temporary_file(name, "-Supply.sqlite");
    auto network = std::make_unique<Network_Implementation>();
    {
        io::db_handle db = write_supply_database(supply, path);
        network->db_reader().read_network_data(db,
                                               Network_Components::Implementations::Supply_Reader_Settings{});
        Operation_Components::Implementations::Operation_Implementation()._read_intersection_control_data(
            *network, db);
    }
    std::filesystem::remove(path);
    prepare_network(*network);
    return network;
}

// Origin and destination links of one trip, as positions in a list of road links, with entry delays.
struct Od_Pair
{
    std::vector<uint32_t> origins;
    std::vector<float> delays;
    std::vector<uint32_t> destinations;
};

// One or two origins (delays up to a minute) and one or two destinations per pair, from a fixed seed.
inline std::vector<Od_Pair> random_pairs(size_t link_count, size_t count, uint64_t seed)
{
    std::mt19937_64 engine(seed);
    std::uniform_int_distribution<uint32_t> link(0, static_cast<uint32_t>(link_count - 1));
    std::uniform_int_distribution<int> how_many(1, 2);
    std::uniform_real_distribution<float> delay(0.0f, 60.0f);
    std::vector<Od_Pair> pairs(count);
    for (Od_Pair& pair : pairs)
    {
        for (int i = how_many(engine); i > 0; --i)
        {
            pair.origins.push_back(link(engine));
            pair.delays.push_back(delay(engine));
        }
        for (int i = how_many(engine); i > 0; --i)
            pair.destinations.push_back(link(engine));
    }
    return pairs;
}

inline Routable_Network_Settings threads(uint32_t count)
{
    Routable_Network_Settings settings;
    settings.num_threads = count;
    return settings;
}
} // namespace velmora::test
