// E-scooter agencies read from the supply database, and their scooters kept by position and by zone.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/supply_builder.h"
#include "core/Memory_Allocation.h"
#include "core/Random_Engine.h"
#include "io/Database.h"
#include "micromobility_operations/Micromobility_Agency_Implementation.h"
#include "traveler_simulator/Micromobility_Vehicle_Implementation.h"
#include "traffic_simulator/intersections/Intersection_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/network/Micromobility_Placement.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/Test_World.h"
#include "traffic_simulator/Traffic_Test_Support.h"

namespace
{
using namespace Network_Components::Implementations;
using Agency = Micromobility_Agency_Components::Implementations::Micromobility_Agency_Implementation;
using Scooter = Vehicle_Components::Implementations::Micromobility_Vehicle_Implementation;
using Network = Integrated_Network_Implementation;

// Built as a fixture member declared ahead of the Test_World member. Members initialize in
// declaration order, so the agency type is registered before the world is constructed.
struct Agency_Types
{
    Agency_Types() { velmora::Register_Component<Agency>(); }
};

// Each test reads the shared supply database into a fresh Network. The database is written once
// per test: a 2 x 1 grid with one location and two agency rows.
class Micromobility_Supply : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        // The process id in the name keeps test processes that run at the same time from writing
        // to the same file.
        path = std::filesystem::temp_directory_path() /
               ("micromobility_supply_" + std::to_string(::getpid()) + "-Supply.sqlite");
        // Agencies are read only with multimodal routing on. NoAgencyWithoutMultimodalRouting
        // turns it off on the same database and finds none.
        settings.multimodal_routing = true;
        supply.add_location(1, 1, 1);
        // The rows are added as 7 and then 3. The first test expects them back as 3 and then 7, so
        // the read order does not follow insertion order.
        supply.micromobility_agencies = {{7}, {3}};
        db = velmora::test::write_supply_database(supply, path);
    }
    void TearDown() override
    {
        // The database handle is released before the file it keeps open is removed.
        db.reset();
        std::filesystem::remove(path);
        Runtime_Errors::TearDown();
    }
    // The agencies' first draws after reading with the run seed.
    std::vector<double> draws(std::uint64_t seed)
    {
        // The global engine is reseeded before the network is built.
        // DrawsFollowTheRunSeedAndTheAgency shows that the agencies' draws depend on this seed.
        GLOBALS::global_re.Reseed(seed);
        Network network;
        network.db_reader().read_network_data(db, settings);
        std::vector<double> values;
        // Each agency adds two values: its own engine's draw, then its fleet's. In read order,
        // agency 3 gives indexes 0 and 1, and agency 7 gives 2 and 3.
        for (Agency* agency : network.micromobility_agencies)
        {
            values.push_back(agency->random_engine.get_rand());
            values.push_back(agency->fleet.random_engine.get_rand());
        }
        return values;
    }

    std::filesystem::path path;
    velmora::test::Supply_Network supply = velmora::test::grid_network(2, 1);
    Supply_Reader_Settings settings;
    velmora::io::db_handle db;
    Agency_Types types;
    traffic_test::Test_World world{2, 7200};
};

// Trip records: one list per worker and one for the main thread.
TEST_F(Micromobility_Supply, OneAgencyPerRowWithTripRecordsPerThread)
{
    Network network;
    network.db_reader().read_network_data(db, settings);
    ASSERT_EQ(network.micromobility_agencies.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
    {
        const Agency* agency = network.micromobility_agencies[i];
        EXPECT_EQ(agency->id, i == 0 ? 3 : 7); // table order: by agency id
        // The index is 1-based: the agency at position 0 has index 1, and the one at position 1
        // has index 2.
        EXPECT_EQ(agency->index, static_cast<std::int32_t>(i) + 1);
        // The test's heading says these three lists are one per worker plus one for the main
        // thread.
        EXPECT_EQ(agency->trip_records.size(), 3u);
        // The id map must lead back to the very object held in the agency list.
        EXPECT_EQ(*network.io_maps.micromobility_agency_id_to_ptr.find(agency->id), agency);
    }
}

TEST_F(Micromobility_Supply, NoAgencyWithoutMultimodalRouting)
{
    settings.multimodal_routing = false;
    Network network;
    network.db_reader().read_network_data(db, settings);
    EXPECT_TRUE(network.micromobility_agencies.empty());
}

TEST_F(Micromobility_Supply, DrawsFollowTheRunSeedAndTheAgency)
{
    // Two reads with seed 42 must give equal draws, so reading is repeatable for a given seed.
    // With seed 43, at least one draw must differ.
    const std::vector<double> first = draws(42);
    EXPECT_EQ(draws(42), first);
    EXPECT_NE(draws(43), first);
    EXPECT_NE(first[0], first[2]); // agencies 7 and 3
    EXPECT_NE(first[0], first[1]); // an agency and its fleet
}

// A scooter on link 1 of zone index 1, from node (10, 20) to node (30, 40).
class Scooter_Index : public traffic_test::Runtime_Errors
{
protected:
    // The fixture files one scooter into an agency with two zones. The scooter's link lies in zone
    // index 1 and runs from (10, 20) to (30, 40).
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        upstream.x = 10;
        upstream.y = 20;
        downstream.x = 30;
        downstream.y = 40;
        link.upstream_intersection = &upstream;
        link.downstream_intersection = &downstream;
        link.zone_index = 1;
        scooter.current_link = &link;
        // The position is taken when locate_escooter is called. That is why the downstream test
        // calls it again after changing the link.
        Network_Components::locate_escooter(scooter);
        // This index is what the rtree stores as each entry's second value, as checked in
        // ScooterOnALinkTakesTheUpstreamNode.
        scooter.index = 0;
        // Both per-zone containers hold two slots, so the link's zone index 1 is in range.
        agency.available_by_zone.assign(2, 0);
        agency.zone_structure.resize(2);
    }

    // Copies the rtree's entries, or returns an empty list when the agency has no rtree.
    std::vector<Agency::Indexed_Point> filed() const
    {
        return agency.rtree ? std::vector<Agency::Indexed_Point>(agency.rtree->begin(), agency.rtree->end())
                            : std::vector<Agency::Indexed_Point>{};
    }

    Agency_Types types;
    traffic_test::Test_World world{2, 7200};
    Intersection_Components::Implementations::Intersection_Implementation upstream, downstream;
    Link_Components::Implementations::Link_Implementation link;
    Scooter scooter;
    // The agency comes from Allocate and is given back through Free by this deleter, so allocation
    // and release stay paired.
    std::unique_ptr<Agency, void (*)(Agency*)> owned{velmora::Allocate<Agency>(), [](Agency* a) { velmora::Free(a); }};
    // Declared after owned, so the reference binds to an agency that already exists.
    Agency& agency = *owned;
};

TEST_F(Scooter_Index, ScooterOnALinkTakesTheUpstreamNode)
{
    // Filing the scooter puts its upstream node (10, 20) into the tree and raises zone 1's count
    // from 0 to 1.
    agency._insert_escooter_into_rtree(&scooter);
    const auto points = filed();
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].first.get<0>(), 10.0f);
    EXPECT_EQ(points[0].first.get<1>(), 20.0f);
    EXPECT_EQ(points[0].second, 0);
    EXPECT_EQ(agency.available_by_zone, (std::vector<std::int32_t>{0, 1}));
}

TEST_F(Scooter_Index, ScooterOnALinkWithoutUpstreamNodeTakesTheDownstreamNode)
{
    // With the upstream node gone, locating again falls back to the downstream node at (30, 40).
    link.upstream_intersection = nullptr;
    Network_Components::locate_escooter(scooter);
    agency._insert_escooter_into_rtree(&scooter);
    ASSERT_EQ(filed().size(), 1u);
    EXPECT_EQ(filed()[0].first.get<0>(), 30.0f);
    EXPECT_EQ(filed()[0].first.get<1>(), 40.0f);
}

TEST_F(Scooter_Index, RemovalCountsOnlyWhatWasFiled)
{
    agency._insert_escooter_into_rtree(&scooter);
    Scooter other;
    other.current_link = &link;
    Network_Components::locate_escooter(other);
    other.index = 1;
    // The other scooter sits on the same point but has index 1. Its removal leaves the filed entry
    // and the counts unchanged, so entries are matched by index as well as by point.
    agency._remove_escooter_from_rtree(&other);
    EXPECT_EQ(filed().size(), 1u);
    EXPECT_EQ(agency.available_by_zone, (std::vector<std::int32_t>{0, 1}));
    agency._remove_escooter_from_rtree(&scooter);
    // The second removal finds nothing, and zone 1's count stays at 0 instead of going to -1.
    agency._remove_escooter_from_rtree(&scooter);
    EXPECT_TRUE(filed().empty());
    EXPECT_EQ(agency.available_by_zone, (std::vector<std::int32_t>{0, 0}));
}

TEST_F(Scooter_Index, RemovalFromAZoneTakesOnlyTheFirstEntry)
{
    Scooter other;
    agency._add_to_current_structure(&scooter, 1);
    agency._add_to_current_structure(&other, 1);
    agency._add_to_current_structure(&scooter, 1);
    // Zone 1 holds scooter, other and scooter. Removal drops only the first match, which leaves
    // {other, scooter}.
    agency._remove_from_current_structure(&scooter, 1);
    EXPECT_EQ(agency.zone_structure[1], (std::vector<Scooter*>{&other, &scooter}));
    // Zone 0 is empty, so removing from it raises the agency's error.
    expect_error([&] { agency._remove_from_current_structure(&other, 0); },
                 " Vehicle not found in zone structure? Not using current structure well in Micromobility_Agency.");
}
} // namespace
