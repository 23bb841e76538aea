// Writes a batch-router run folder for a TNTP road network: the supply database built from the network (one
// activity location per zone), the input demand database, the scenario, the routing model and a trips file of
// random SOV trips between locations (or, with "links", between directed links) departing within the
// simulation period (the whole day, or the first hours when given), plus an empty trips file with the same header.
// With "events" the run also has network events and the traffic management centre: snow on every link from
// 00:30 to 01:30, an accident closing one lane of the first link from 00:20 to 01:00, a speed sign and a radio.
//   make_tntp_run <tntp folder> <run folder> <trips> <seed> [locations|links] [hours] [events]
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "common/supply_builder.h"
#include "common/tntp.h"
#include "common/tntp_supply.h"

int main(int argc, char** argv)
{
    if (argc < 5)
    {
        std::cerr << "usage: " << argv[0]
                  << " <tntp folder> <run folder> <trips> <seed> [locations|links] [hours] [events]\n";
        return 2;
    }
    const std::filesystem::path run = argv[2];
    const long trips = std::atol(argv[3]);
    std::mt19937_64 random(std::strtoull(argv[4], nullptr, 10));
    const bool links = argc > 5 && std::string(argv[5]) == "links";
    const int hours = argc > 6 ? std::atoi(argv[6]) : 24;
    const bool events = argc > 7 && std::string(argv[7]) == "events";
    std::filesystem::create_directories(run);

    auto network = velmora::test::tntp_supply_network(velmora::test::read_tntp_network(argv[1]));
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
        << "\t\"ending_time_hh_mm\" : \"" << (hours < 10 ? "0" : "") << hours << ":00\",\n"
        << (events ? "\t\"use_network_events\" : true,\n\t\"use_tmc\" : true,\n" : "")
        << "\t\"batch_router_use_link_for_od\" : " << (links ? "true" : "false") << "\n}\n";
    std::ofstream(run / "RoutingModel.json") << "{\n\t\"VOT\" : 18.0,\n\t\"VOT_freight\" : 60.0\n}\n";

    const std::string header = "trip_id,mode,origin,destination,departure_time\n";
    std::ofstream(run / "empty_trips.csv") << header;
    std::ofstream out(run / "trips.csv");
    out << header;
    // Ends: location ids, or directed links coded 2 × link id + direction (TNTP links are one-way, direction 0).
    std::uniform_int_distribution<std::size_t> end(0, (links ? network.links.size() : network.locations.size()) - 1);
    std::uniform_int_distribution<int> departure(0, hours * 3600 - 1);
    auto pick = [&] {
        const std::size_t i = end(random);
        return links ? 2L * network.links[i].link : long(network.locations[i].location);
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
