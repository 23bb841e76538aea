// The test-network builder: generated turns, control, locations with their attributes, About_Model, TNTP
// networks and the shipped example.
#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "common/supply_builder.h"
#include "common/tntp_supply.h"
#include "core/Logger.h"
#include "supply_test_support.h"
#include "temp_folder.h"

using namespace velmora::io;
using supply_test::read_all;
using supply_test::single_text;
using velmora::test::Supply_Network;

namespace
{
// Each test gets a fresh temporary folder and the test logger, and file() puts the SQLite file
// inside that folder, so no two tests write to the same database.
class Supply_Builder : public ::testing::Test
{
protected:
    void SetUp() override { velmora::Velmora_Logging_Interface::setup_test_logger(); }
    std::filesystem::path file() const { return folder.path() / "run-Supply.sqlite"; }
    velmora::test::temp_folder folder;
};

// The turn types out of directed link (link, dir), by outbound link.
std::map<unsigned, std::string> turns_from(const std::vector<Connect>& turns, unsigned link, unsigned dir)
{
    // Keying the result by outbound link makes the comparison ignore turn order; if two turns
    // shared an outbound link, the later one's type would be kept.
    std::map<unsigned, std::string> out;
    for (const auto& t : turns)
        if (t.link == link && t.dir == dir)
            out[t.to_link] = t.type;
    return out;
}

TEST_F(Supply_Builder, GeneratedTurnsFollowTheGeometryAndLeaveOutUTurnsButAtDeadEnds)
{
    // 3 × 3 grid: links 1-6 run east (rows from the south), 7-12 north. Node 5 is the centre.
    Supply_Network grid = velmora::test::grid_network(3, 3, 100.0);
    const auto turns = grid.turns();
    // Eastbound into the centre on link 3 (node 4 -> 5): on east (4), left north (11), right south (8).
    EXPECT_EQ(turns_from(turns, 3, 0),
              (std::map<unsigned, std::string>{{4, "THRU"}, {8, "RIGHT"}, {11, "LEFT"}}));
    // Westbound into the centre on link 4 (node 6 -> 5, direction 1).
    EXPECT_EQ(turns_from(turns, 4, 1),
              (std::map<unsigned, std::string>{{3, "THRU"}, {8, "LEFT"}, {11, "RIGHT"}}));
    // Turns are numbered from 1 in vector order. In a 3 × 3 grid every node has at least two
    // links, so no approach is a dead end and no U-turn should appear.
    for (std::size_t i = 0; i < turns.size(); ++i)
    {
        EXPECT_EQ(turns[i].conn, i + 1);
        EXPECT_NE(turns[i].type, "UTURN");
    }

    // A line of three nodes: two-way link 1 between nodes 1 and 2, then one-way link 2 from node 2
    // to node 3.
    Supply_Network line;
    line.add_node(1, 0, 0);
    line.add_node(2, 100, 0);
    line.add_node(3, 200, 0);
    line.add_two_way(1, 1, 2);
    line.add_one_way(2, 2, 3);
    const auto line_turns = line.turns();
    // Link 1 forward reaches node 2, where link 2 goes on; the way back is left out there. Link 1
    // backward reaches node 1, a dead end, so its only turn is the U-turn. Link 2 ends at node 3
    // with no turns, which gives 2 in all.
    ASSERT_EQ(line_turns.size(), 2u);
    EXPECT_EQ(turns_from(line_turns, 1, 0), (std::map<unsigned, std::string>{{2, "THRU"}}));
    // Link 2 ends where nothing leaves; link 1 backwards ends at node 1, where only the way back leaves.
    EXPECT_EQ(turns_from(line_turns, 1, 1), (std::map<unsigned, std::string>{{1, "UTURN"}}));

    // Once a turn is added by hand, turns() returns only the added turns and no longer the
    // generated ones.
    line.add_turn({1, 0, 2, 0, ""});
    EXPECT_EQ(line.turns().size(), 1u);
    // This network has no link 9 and no zones, so adding the location throws invalid_argument.
    EXPECT_THROW(line.add_location(1, 9, 1), std::invalid_argument);
}

TEST_F(Supply_Builder, WritesARunnableNetworkWithLocationsControlAndModelInformation)
{
    Supply_Network n = velmora::test::grid_network(3, 3, 100.0);
    // grid_network already brings one zone, so adding this one makes two zones.
    n.add_zone(2, 200, 200);
    // Only location 1 sets enrolments (30), so location 2 reads 0 in that attribute column.
    n.add_location(1, 1, 1, "MIX", 30);
    n.add_location(2, 6, 2, "RES");
    // Location 1 sets no income, so its entry in the income column comes back as 0.
    n.location_attributes[2]["income"] = 5.5;
    // Node 5 is the centre, with four approaches, which yields the four Phasing rows checked
    // below.
    n.add_signal({5});
    n.add_all_way_stop(1);
    // Corner node 1 has two links in, giving two all-way signs; the two-way stop at node 9 signs
    // only minor link 6. That makes 3 signs.
    n.add_two_way_stop(9, {6});
    // The explicit entry wins over the fallback passed to read_about_model_tx.
    n.about_model.emplace_back("restricted_lanes_link_id_offset", "500");
    auto db = velmora::test::write_supply_database(n, file());

    EXPECT_EQ(read_all<Node>(db).size(), 9u);
    const auto links = read_all<Link>(db);
    ASSERT_EQ(links.size(), 12u);
    // Every grid link is 100 long, the spacing passed in, and lanes_ba of 1 shows the links are
    // built two-way.
    EXPECT_EQ(links[0]->length, 100.0);
    EXPECT_EQ(links[0]->lanes_ba, 1);
    EXPECT_EQ(read_all<Connect>(db).size(), n.turns().size());
    EXPECT_EQ(read_all<Zone>(db).size(), 2u);
    const auto locations = read_all<Location>(db);
    ASSERT_EQ(locations.size(), 2u);
    EXPECT_EQ(locations[1]->zone, 2);
    // 150 is the midpoint of link 6, the second eastbound link of the top row, which runs from x
    // 100 to x 200.
    EXPECT_EQ(locations[1]->x, 150.0);
    EXPECT_EQ(read_all<Location_Links>(db).size(), 2u);
    EXPECT_EQ(read_all<Land_Use>(db).size(), 2u);
    // Signs on both links into corner node 1, and on the minor link only at node 9.
    EXPECT_EQ(read_all<Sign>(db).size(), 3u);
    EXPECT_EQ(read_all<Phasing>(db).size(), 4u);

    // The test never sets hand_of_driving, so the stored value must come from the builder; the
    // fallback LEFT would show if the row were missing.
    EXPECT_EQ(read_about_model_tx(db, "hand_of_driving", "LEFT"), "RIGHT");
    EXPECT_EQ(read_about_model_tx(db, "restricted_lanes_link_id_offset", "10000000"), "500");
    ASSERT_TRUE(table_exists(db, "location_attributes"));
    const auto attributes = read_table_as_df(db, "location_attributes", "location");
    // Columns come back as float vectors ordered by the location key.
    EXPECT_EQ(attributes.at("location"), (std::vector<float>{1, 2}));
    EXPECT_EQ(attributes.at("enrolments"), (std::vector<float>{30, 0}));
    EXPECT_EQ(attributes.at("income"), (std::vector<float>{0, 5.5f}));
}

TEST_F(Supply_Builder, TntpNetworkBecomesZonesLocationsAndOneWayLinks)
{
    const auto tntp = velmora::test::read_tntp_network(VELMORA_SHARED_DATA "/networks/sioux-falls");
    const Supply_Network n = velmora::test::tntp_supply_network(tntp);
    // TNTP links are directed, so each one becomes exactly one link.
    ASSERT_EQ(n.links.size(), tntp.links.size());
    EXPECT_EQ(n.zones.size(), static_cast<std::size_t>(tntp.number_of_zones));
    EXPECT_EQ(n.locations.size(), n.zones.size());
    // lanes_ba of 0 on every link means each one is one-way.
    for (const auto& l : n.links)
        EXPECT_EQ(l.lanes_ba, 0);
    for (const auto& loc : n.locations)
    {
        // Each location must sit on a link touching the node whose number equals its zone.
        const Link* at = n.link(static_cast<int>(loc.link));
        ASSERT_NE(at, nullptr);
        EXPECT_TRUE(at->node_a == loc.zone || at->node_b == loc.zone);
    }
    auto db = velmora::test::write_supply_database(n, file());
    EXPECT_EQ(single_text(db, "SELECT count(*) FROM Link"), std::to_string(tntp.links.size()));
    // The builder generates turns for the TNTP links, so there are more turns than links.
    EXPECT_GT(read_all<Connect>(db).size(), tntp.links.size());
}

TEST_F(Supply_Builder, ShippedExampleHoldsTheGridWithTwoZones)
{
    // This reads the checked-in example file, not the builder's output, and pins its schema
    // version and migration.
    auto db = open_sqlite_database_single(VELMORA_SOURCE_DIR "/examples/grid-Supply.sqlite");
    EXPECT_EQ(single_text(db, "SELECT version || ',' || migration FROM schema_version WHERE name = 'Supply'"),
              "2,0");
    // A 4 × 4 grid: 16 nodes, and 4 rows × 3 east links plus 4 columns × 3 north links give 24
    // links.
    EXPECT_EQ(read_all<Node>(db).size(), 16u);
    EXPECT_EQ(read_all<Link>(db).size(), 24u);
    EXPECT_EQ(read_all<Zone>(db).size(), 2u);
    EXPECT_EQ(read_all<Location>(db).size(), 4u);
    EXPECT_EQ(read_all<Signal>(db).size(), 1u);
    EXPECT_TRUE(table_exists(db, "location_attributes"));
    EXPECT_TRUE(table_exists(db, "About_Model"));
}
} // namespace
