// Writes the multimodal variant of the example in examples/multimodal: the example's 4 × 4 grid with a bus line
// along its bottom row (stops beside nodes 1 and 4, a bus every 5 minutes eastbound), walk links from the nodes to
// the stops and along the row, the two zones' locations reachable on foot, persons and jobs in both zones, and a
// skim pair for the two zones whose road times and distances are the grid's.
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>

#include "common/supply_builder.h"
#include "traffic_simulator/Skim_Test_Support.h"

namespace
{
void set_people(velmora::io::Zone& zone, int persons, int retail_jobs, int service_jobs)
{
    zone.pop_persons = persons;
    zone.employment_retail = retail_jobs;
    zone.employment_services = service_jobs;
    zone.employment_total = retail_jobs + service_jobs;
}
} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path folder = argc > 1 ? argv[1] : "examples/multimodal";
    velmora::test::Supply_Network network = velmora::test::grid_network(4, 4, 200.0);
    network.zones.clear();
    // Persons and jobs weigh the zones' accessibility measures.
    set_people(network.add_zone(1, 100.0, 300.0), 120, 40, 0);
    set_people(network.add_zone(2, 500.0, 300.0), 30, 50, 150);
    for (auto& node : network.nodes)
        node.zone = node.x < 300.0 ? 1 : 2;
    // Location 1 lies on the road from node 1 to node 2, location 2 on the road from node 3 to node 4.
    network.add_location(1, 1, 1).walk_link = 62;
    network.add_location(2, 5, 2).walk_link = 64;
    network.transit_agencies.push_back({1});
    network.transit_routes.push_back({10, 1, 3, 30, 50, 0});
    network.transit_patterns.push_back({100, 10, 0, 0, 0});
    network.transit_stops = {{101, 1, 1, 0, 0, 10, 0, 0}, {102, 1, 2, 0, 600, 10, 0, 0}};
    network.transit_links.push_back({50, 101, 102, 100, 600, 3});
    network.transit_pattern_links.push_back({100, 0, 50});
    for (int k = 0; k < 12; ++k)
    {
        const double departs = 300.0 * k;
        network.transit_trips.push_back({1000 + k, 0, 100, 0, 0, 0});
        network.transit_schedule.push_back({1000 + k, 0, departs, departs});
        network.transit_schedule.push_back({1000 + k, 1, departs + 60, departs + 60});
    }
    network.transit_walk = {{60, 1, 101, 0, 180, 10}, {61, 102, 4, 0, 180, 10},
                            {62, 1, 2, 90, 270, 200}, {63, 2, 3, 90, 270, 200}, {64, 3, 4, 90, 270, 200}};
    network.about_model.emplace_back("network_name", "grid 4x4 with a bus line");
    // The model information a run would otherwise add to the file.
    network.about_model.emplace_back("restricted_lanes_link_id_offset", "10000000");
    std::filesystem::create_directories(folder);
    auto db = velmora::test::write_supply_database(network, folder / "grid-Supply.sqlite");
    db->execute("PRAGMA page_size = 1024");
    db->execute("VACUUM");

    skim_test::Skim_Pair skims(2);
    skims.zone_numbers = {1, 2};
    // Between the zones, 400 m by road in a minute; the transit tables say no service.
    for (float end : skims.interval_ends)
        for (const auto& [origin, destination] : {std::pair{0, 1}, std::pair{1, 0}})
        {
            const std::string table = "auto_" + skim_test::interval_text(end);
            skims.cell(table + "_time", origin, destination) = 1.0f;
            skims.cell(table + "_distance", origin, destination) = 400.0f;
        }
    skims.write(folder / "highway.omx", folder / "transit.omx");
    std::cout << "wrote " << folder << "\n";
    return 0;
}
