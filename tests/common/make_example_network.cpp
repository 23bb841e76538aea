// Writes the example network of examples/: a 4 × 4 grid of two-way arterials 200 m apart with two zones (west
// and east half), two activity locations per zone, a signal at node 6 and an all-way stop at node 11.
#include <iostream>

#include "common/supply_builder.h"

int main(int argc, char** argv)
{
    const std::filesystem::path path = argc > 1 ? argv[1] : "examples/grid-Supply.sqlite";
    velmora::test::Supply_Network network = velmora::test::grid_network(4, 4, 200.0);
    network.zones.clear();
    network.add_zone(1, 100.0, 300.0);
    network.add_zone(2, 500.0, 300.0);
    for (auto& node : network.nodes)
        node.zone = node.x < 300.0 ? 1 : 2;
    // Horizontal links are 1 to 12, three per row from the south.
    network.add_location(1, 1, 1, "MIX", 100.0);
    network.add_location(2, 10, 1, "RES");
    network.add_location(3, 3, 2, "MIX", 50.0);
    network.add_location(4, 12, 2, "RETAIL");
    network.add_signal({6});
    network.add_all_way_stop(11);
    network.about_model.emplace_back("network_name", "grid 4x4");
    // The model information a run would otherwise add to the file.
    network.about_model.emplace_back("restricted_lanes_link_id_offset", "10000000");
    auto db = velmora::test::write_supply_database(network, path);
    // Small pages keep the committed file small: most of its 73 tables and indexes hold a row or none.
    db->execute("PRAGMA page_size = 1024");
    db->execute("VACUUM");
    std::cout << "wrote " << path << "\n";
    return 0;
}
