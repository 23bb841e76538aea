/*
 * Exercises the reader that builds the traffic network from a supply database. A fixture writes a
 * small SQLite supply file, reads it into an integrated network, and the tests then check the
 * intersections, directed links, turn movements and side tables built from it. Each test makes its
 * row or settings changes first and calls read() afterwards, because the read sees only what was
 * written before it. Loops that need a clean file per case call TearDown and SetUp, which deletes
 * and rebuilds the file and the error support, and then read into a fresh network. Fatal inputs
 * are expected to stop the read with an exact message, and non-fatal ones are checked through a
 * log capture.
 */
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "io/Database.h"
#include "common/supply_builder.h"
#include "common/data_path.h"
#include "common/tntp.h"
#include "common/tntp_supply.h"
#include "io/Supply-odb.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/control/Operation_Implementation.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/reader/Supply_Test_Database.h"
#include "traffic_vocabulary/Traffic_Simulator_Types.h"
#include "micromobility_operations/Micromobility_Agency_Implementation.h"
#include "traffic_simulator/Test_World.h"
#include "traffic_simulator/Traffic_Test_Support.h"

namespace
{
using namespace Network_Components::Implementations;
using Link = Network_Implementation::Link;
using Movement = Network_Implementation::Movement;
using namespace Turn_Movement_Components::Types;

// The road network of most cases (node 5 has no link; the walkway is left out):
//
//        10 (2 lanes each way)       11 (3 lanes, one way)
//   1 <=========================> 2 ----------------------> 3
//    \__________ 13 walkway _____/ \  (12: ramp, 1 lane each way)
//                                    \_
//                                     4                        5
class Network_Reader : public traffic_test::Runtime_Errors
{
protected:
    // Rebuilds the fixture file for every test. The runtime-error support is set up first, then
    // the nodes and the links. A link is read in both directions when its second
    // lanes/speed/capacity triple is given. Connections, zones, locations and enrolments follow.
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        // The process id in the name keeps parallel test processes from sharing a file. The
        // "-Supply.sqlite" suffix is what the database-name test strips to reach the same file.
        path = std::filesystem::temp_directory_path() /
               ("network_reader_" + std::to_string(::getpid()) + "-Supply.sqlite");
        db = std::make_unique<traffic_test::Supply_Test_Database>(path);
        db->node(1, 0, 0);
        db->node(2, 100, 0);
        db->node(3, 200, 0);
        db->node(4, 100, -100, 2);
        db->node(5, 500, 500);
        // Link 10 gives the second triple, so both directions exist. 26.8224 m/s is exactly 60
        // mph, which the first test reads back as the free-flow speed.
        db->link(10, 1, 2, "FREEWAY", 500, 2, 26.8224, 3000, 2, 26.8224, 3000);
        // Link 11 gives only one triple, so only direction 0 is built. Its 10 m length is below
        // the minimum the reader enforces, as the first test shows.
        db->link(11, 2, 3, "ARTERIAL", 10, 3, 13.4112, 1000);
        // The ramp has capacity 0 both ways yet ends with a positive flow rate (1700). A zero
        // capacity falls back to the type's default, and the bad-rows test refuses it only when
        // that default is itself 0.
        db->link(12, 2, 4, "RAMP", 300, 1, 15, 0, 1, 15, 0);
        // Without multimodal input this walkway is left out of the road links, so it gives nodes 1
        // and 3 no link.
        db->link(13, 1, 3, "WALKWAY", 100, 1, 1.4, 0);
        // Each connection joins a from-link and direction to a to-link and direction. The
        // from-link must end where the to-link starts, or the reader reports inconsistent turns.
        // L_MERGE is read as a left turn, and UTURN joins the two directions of link 10.
        db->connection(1, 10, 0, 11, 0, "THRU");
        db->connection(2, 10, 0, 12, 0, "RIGHT");
        db->connection(3, 12, 1, 11, 0, "L_MERGE");
        db->connection(4, 10, 1, 10, 0, "UTURN");
        db->zone(1);
        db->zone(2);
        db->location(1, 11, 1);
        db->location(2, 12, 2);
        db->enrolments({{1, 0}, {2, 0}});
    }
    void TearDown() override
    {
        // The database object is released before its file is removed, and the error support is
        // torn down last, the reverse of SetUp.
        db.reset();
        std::filesystem::remove(path);
        Runtime_Errors::TearDown();
    }

    // Tests that read twice, or that need an empty network, use read_into with a freshly
    // constructed one instead of the fixture network.
    void read() { read_into(network); }
    void read_into(Network_Implementation& target)
    {
        // The file is opened anew on every read, after all of the test's edits through db.
        auto handle = velmora::io::open_sqlite_database_single(path);
        target.db_reader().read_network_data(handle, settings);
    }
    // Looks a directed link up by (link id, direction). Elsewhere a second argument of true makes
    // a missing link come back as nullptr.
    Link* link(unsigned id, unsigned dir) { return network.get_link_ptr({id, dir}); }

    std::filesystem::path path;
    std::unique_ptr<traffic_test::Supply_Test_Database> db;
    // Default reader settings. Tests change fields before reading, and the case loops reset it to
    // a default-constructed value after each case.
    Supply_Reader_Settings settings;
    // Agencies that the reader allocates; registered before the world starts.
    bool registered = (velmora::Register_Component<Micromobility_Agency_Components::Implementations::Micromobility_Agency_Implementation>(), true);
    traffic_test::Test_World world;
    // Declared after world, so the network is destroyed before the world.
    Integrated_Network_Implementation network;
};

TEST_F(Network_Reader, BuildsIntersectionsAndDirectedLinks)
{
    read();
    // Node 5 has no road link: pruned from the list, still found by id.
    ASSERT_EQ(network.intersections.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        // Intersections keep database order: uuid is the node id and internal_id the position, so
        // nodes 1 to 4 map to 0 to 3.
        EXPECT_EQ(network.intersections[i]->uuid, i + 1);
        EXPECT_EQ(network.intersections[i]->internal_id, i);
    }
    // Node 5 keeps the internal id 4 it was numbered with, although it is no longer in the list.
    EXPECT_EQ(network.get_intersection_by_uuid(5)->internal_id, 4);
    EXPECT_EQ(network.intersections[1]->area_type, 3);
    // With default settings no control is attached here. The default-control test sets
    // node_control_flag to 0 to get one.
    EXPECT_EQ(network.intersections[0]->intersection_control, nullptr);

    std::vector<int> uuids;
    for (const Link* l : network.links) uuids.push_back(l->uuid);
    // A link's uuid is 2 x link id + direction. Link 10 gives 20 and 21, one-way 11 gives 22, and
    // 12 gives 24 and 25. Walkway 13 would be 26 and is absent.
    EXPECT_EQ(uuids, (std::vector<int>{20, 21, 22, 24, 25}));
    EXPECT_EQ(network.get_link_ptr({13, 0}, true), nullptr);
    // Link 11 has no second triple, so its direction 1 was never built.
    EXPECT_EQ(network.get_link_ptr({11, 1}, true), nullptr);

    const Link* freeway = link(10, 0);
    EXPECT_EQ(freeway->internal_id, 0);
    EXPECT_EQ(freeway->num_lanes, 2);
    // The two directions of one link differ by 180 degrees in bearing.
    EXPECT_EQ(freeway->bearing, 270);
    EXPECT_EQ(link(10, 1)->bearing, 90);
    EXPECT_EQ(freeway->link_type, Link_Components::Types::FREEWAY);
    // 3000 veh/h over 2 lanes is 1500 per lane, below the expressway figure, so that figure (1900)
    // is taken.
    EXPECT_FLOAT_EQ(freeway->maximum_flow_rate, 1900); // max(3000 / 2, capacity_expressway)
    // 26.8224 m/s converted to mph is 60.
    EXPECT_NEAR(freeway->free_flow_speed, 60, 1e-4);
    EXPECT_EQ(freeway->speed_limit, 55);
    EXPECT_EQ(freeway->initial_speed_limit, 55);
    EXPECT_FLOAT_EQ(freeway->length, 500);
    EXPECT_EQ(freeway->zone, 1);
    EXPECT_EQ(freeway->mode_mask, 128u);
    EXPECT_EQ(freeway->upstream_intersection, network.get_intersection_by_uuid(1));
    EXPECT_EQ(freeway->downstream_intersection, network.get_intersection_by_uuid(2));

    // 10 m is raised to the larger of 80 m and one interval at free-flow speed.
    const Link* arterial = link(11, 0);
    // As with the freeway, the per-lane value of 1000 / 3, about 333, is below the figure the
    // arterial is given, and 1600 is read.
    EXPECT_FLOAT_EQ(arterial->maximum_flow_rate, 1600);
    EXPECT_EQ(arterial->speed_limit, 30);
    // 13.4112 m/s x 6 = 80.467 m, just above 80 m, so the interval-based length replaces both the
    // stored 10 m and the 80 m floor.
    EXPECT_NEAR(arterial->length, 13.4112 * 6, 1e-3);

    EXPECT_FLOAT_EQ(link(12, 0)->maximum_flow_rate, 1700); // ramp at 15 m/s: capacity_expressway - 200
    // Class 0 reads 60 mph, the freeway's speed in both directions, and class 1 reads 30 mph, the
    // arterial's 13.4112 m/s.
    EXPECT_NEAR(network.link_speed_class_mph[0], 60, 1e-4);
    EXPECT_NEAR(network.link_speed_class_mph[1], 30, 1e-4);
    EXPECT_NEAR(network.max_free_flow_speed, 60, 1e-4);

    const auto* node2 = network.get_intersection_by_uuid(2);
    // Links appear in internal-id order. Node 2 is entered by freeway AB and ramp BA, and left by
    // freeway BA, the arterial and ramp AB.
    EXPECT_EQ(node2->inbound_links, (std::vector<Link*>{link(10, 0), link(12, 1)}));
    EXPECT_EQ(node2->outbound_links, (std::vector<Link*>{link(10, 1), link(11, 0), link(12, 0)}));
}

TEST_F(Network_Reader, TurnMovementsWithTheirIndexesAndGroups)
{
    read();
    // There is one movement per Connection row, in table order; uuid is the conn id and
    // internal_id the position.
    ASSERT_EQ(network.turn_movements.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(network.turn_movements[i]->internal_id, i);
        EXPECT_EQ(network.turn_movements[i]->uuid, i + 1);
        EXPECT_EQ(network.turn_movements[i]->movement_rule, 1);
    }
    const Movement* through = network.get_turn(link(10, 0), link(11, 0));
    EXPECT_EQ(through->movement_type, THROUGH_TURN);
    // The through movement carries two lanes, the freeway's count.
    EXPECT_EQ(through->num_lanes, 2);
    EXPECT_EQ(network.get_turn(link(10, 0), link(12, 0))->movement_type, RIGHT_TURN);
    // The ramp's L_MERGE into the arterial is typed as a left turn.
    EXPECT_EQ(network.get_turn(link(12, 1), link(11, 0))->movement_type, LEFT_TURN);
    EXPECT_EQ(network.get_turn(link(10, 1), link(10, 0))->movement_type, U_TURN);
    // 3 entering lanes match the two lanes of the through movement plus the one lane of the merge.
    EXPECT_EQ(link(11, 0)->num_entering_turn_lanes, 3);
    // Freeway AB leaves by the through and the right turn, and the arterial is entered by the
    // through and the merge.
    EXPECT_EQ(link(10, 0)->outbound_turn_movements.size(), 2u);
    EXPECT_EQ(link(11, 0)->inbound_turn_movements.size(), 2u);
    // With no multimodal connections the "all" lists equal the road-only lists. The multimodal
    // connections test shows them differing.
    EXPECT_EQ(link(10, 0)->all_outbound_turn_movements, link(10, 0)->outbound_turn_movements);
    EXPECT_EQ(network.all_turn_movements, network.turn_movements);

    const auto* node2 = network.get_intersection_by_uuid(2);
    // Node 2 has one outbound group per outbound link and one inbound group per inbound link, in
    // link order. Index 1 outbound is therefore the arterial, and index 0 inbound is freeway AB.
    ASSERT_EQ(node2->outbound_movement_groups.size(), 3u);
    EXPECT_EQ(node2->outbound_movement_groups[1]->outbound_link, link(11, 0));
    EXPECT_EQ(node2->outbound_movement_groups[1]->inbound_movements, link(11, 0)->inbound_turn_movements);
    ASSERT_EQ(node2->inbound_movement_groups.size(), 2u);
    EXPECT_EQ(node2->inbound_movement_groups[0]->inbound_link, link(10, 0));
    EXPECT_EQ(node2->inbound_movement_groups[0]->outbound_movements.size(), 2u);
}

TEST_F(Network_Reader, RestrictedLanesBecomeParallelLinksWithCopiedMovements)
{
    // Restricted_Lanes columns as inserted are link, dir, type, lanes, speed and capacity. The
    // first row is an HOV lane beside freeway AB and the second an all_vehicles lane beside the
    // arterial.
    db->execute("INSERT INTO Restricted_Lanes VALUES (10, 0, 'HOV', 1, 26.8224, 1800)");
    db->execute("INSERT INTO Restricted_Lanes VALUES (11, 0, 'all_vehicles', 1, 13.4112, 900)");
    read();
    // The new link id is the offset plus the parent id: 10000000 + 10 under the default offset.
    // Its uuid is then 2 x 10000010 + 0 = 20000020.
    Link* hov = link(10000010, 0);
    Link* lane = link(10000011, 0);
    EXPECT_EQ(hov->uuid, 20000020);
    EXPECT_EQ(hov->link_type, Link_Components::Types::FREEWAY);
    // The HOV lane gets mode mask 1, while the all_vehicles lane keeps the parent's 128.
    EXPECT_EQ(hov->mode_mask, 1u);
    EXPECT_EQ(lane->mode_mask, 128u);
    // Parent and lane list each other as twins, and the lane shares the parent's end
    // intersections.
    EXPECT_EQ(hov->restricted_lane_parent, link(10, 0));
    EXPECT_EQ(hov->restricted_lane_twins, (std::vector<Link*>{link(10, 0)}));
    EXPECT_EQ(link(10, 0)->restricted_lane_twins, (std::vector<Link*>{hov}));
    EXPECT_EQ(hov->upstream_intersection, link(10, 0)->upstream_intersection);
    EXPECT_FLOAT_EQ(lane->length, link(11, 0)->length);

    // Copies in order: (10,0)->(11,0) gives three, (10,0)->(12,0), (12,1)->(11,0) and (10,1)->(10,0) one each.
    ASSERT_EQ(network.turn_movements.size(), 10u);
    // Copies follow the four originals, so their internal ids start at 4. Each copy's uuid is its
    // outbound link's uuid rather than a conn id; the copy into the arterial lane, for example,
    // gets 2 x 10000011 = 20000022.
    const std::pair<Link*, Link*> copies[] = {{hov, link(11, 0)},     {link(10, 0), lane}, {hov, lane},
                                              {hov, link(12, 0)},     {link(12, 1), lane}, {link(10, 1), hov}};
    for (int i = 0; i < 6; ++i)
    {
        const Movement* m = network.turn_movements[4 + i];
        EXPECT_EQ(m->inbound_link, copies[i].first) << i;
        EXPECT_EQ(m->outbound_link, copies[i].second) << i;
        EXPECT_EQ(m->internal_id, 4 + i);
        EXPECT_EQ(m->uuid, copies[i].second->uuid);
    }
    // The HOV-to-lane copy has one lane and keeps the original's through type.
    EXPECT_EQ(network.get_turn(hov, lane)->num_lanes, 1);
    EXPECT_EQ(network.get_turn(hov, lane)->movement_type, THROUGH_TURN);
}

TEST_F(Network_Reader, OverridesQueueOnTheDirectionTheirFieldNames)
{
    // Columns as inserted are link_change_id, link, field, data_value and from_time. A field
    // ending in _ab goes to direction 0. Plain 'speed' lands only on direction 1, as the record
    // counts below show.
    db->execute("INSERT INTO Link_Overrides VALUES (1, 10, 'lanes_ab', 1, 3600)");
    db->execute("INSERT INTO Link_Overrides VALUES (2, 10, 'speed', 20, 7200)");
    db->execute("INSERT INTO Link_Overrides VALUES (3, 10, 'speed_ab', 30, 9000)");
    // An unknown link is dropped without stopping the read, unlike an unknown field, which stops
    // it.
    db->execute("INSERT INTO Link_Overrides VALUES (4, 42, 'capacity', 30, 9000)"); // no such link: ignored
    read();
    Link* ab = link(10, 0);
    // Direction 0 gets ids 1 and 3 in that order, first at 3600 s. Direction 1 gets only id 2, at
    // 7200 s.
    ASSERT_EQ(ab->override_records.size(), 2u);
    EXPECT_EQ(ab->override_times.front(), 3600u);
    EXPECT_EQ(ab->override_records.back()->link_change_id, 3);
    ASSERT_EQ(link(10, 1)->override_records.size(), 1u);
    EXPECT_EQ(link(10, 1)->override_times.front(), 7200u);
}

TEST_F(Network_Reader, TollSchedulesWithTruckFactorsAndChecks)
{
    // Columns as inserted are link, dir, start, end, price, a medium-truck price and a heavy-truck
    // price. A NULL truck price is derived from the price and that truck's factor.
    db->execute("INSERT INTO Toll_Pricing VALUES (10, 0, 0, 25200, 1.0, NULL, NULL)");
    db->execute("INSERT INTO Toll_Pricing VALUES (10, 0, 25200, 86400, 0.5, NULL, 3.0)");
    // Rows are counted from 0 in the log, so this third insert is reported as row 2.
    db->execute("INSERT INTO Toll_Pricing VALUES (99, 0, 0, 86400, 9.0, NULL, NULL)"); // unknown link: skipped
    // Direction 1's rows come out of order and leave 36000 to 39600 s uncovered. That gap is only
    // logged, unlike the overlap in the bad-rows test, which stops the read.
    db->execute("INSERT INTO Toll_Pricing VALUES (10, 1, 39600, 86400, 2.0, NULL, NULL)");
    db->execute("INSERT INTO Toll_Pricing VALUES (10, 1, 0, 36000, 1.0, NULL, NULL)"); // gap: logged only
    traffic_test::Log_Capture log;
    read();
    EXPECT_NE(log.text().find("ERROR If provided, the Toll_Pricing entries for a link should span the entire period "
                              "from 00:00:00 (0) to 24:00:00 (86400) without any gaps.\n"
                              "ERROR The following links had inconsistencies in their tolling schedules:"
                              "[(10,1), (10,1), (10,1)]\n"),
              std::string::npos)
        << log.text();
    // The row on a missing link is reported by its position and skipped.
    EXPECT_NE(log.text().find("Toll_Pricing row 2 names link, dir 99,0, which is no link of the network"),
              std::string::npos)
        << log.text();
    const auto& md = link(10, 0)->md_truck_tolls_by_time.entries;
    const auto& hd = link(10, 0)->hd_truck_tolls_by_time.entries;
    ASSERT_EQ(md.size(), 2u);
    // Medium-truck NULLs become price x 1.5 (1.0 gives 1.5, 0.5 gives 0.75). The heavy-truck NULL
    // becomes price x 2.0 (1.0 gives 2.0), while the given 3.0 is kept as is.
    EXPECT_FLOAT_EQ(md[0].value.value(), 1.5f);
    EXPECT_FLOAT_EQ(md[1].value.value(), 0.75f);
    EXPECT_FLOAT_EQ(hd[0].value.value(), 2.0f);
    EXPECT_FLOAT_EQ(hd[1].value.value(), 3.0f);
    // 30000 s falls in the second window, 25200 to 86400, so its 0.5 price applies.
    EXPECT_FLOAT_EQ(link(10, 0)->tolls_by_time.get_value(30000).value(), 0.5f);
    const auto& gap = link(10, 1)->tolls_by_time.entries;
    ASSERT_EQ(gap.size(), 2u);
    // The 0 to 36000 row, inserted second, comes first.
    EXPECT_EQ(gap[0].start, 0); // kept sorted by start
    // A link with no Toll_Pricing rows has no entries at all.
    EXPECT_TRUE(link(11, 0)->tolls_by_time.entries.empty());
}

TEST_F(Network_Reader, PocketsAddLanesAndLengthInMetres)
{
    // The LEFT_MERGE row of 0 lanes is counted as one left pocket lane, which with the two
    // RIGHT_TURN lanes makes 3.
    db->execute("INSERT INTO Pocket (link, dir, type, lanes, length) VALUES (10, 0, 'LEFT_MERGE', 0, 0)");
    db->execute("INSERT INTO Pocket (link, dir, type, lanes, length) VALUES (10, 0, 'RIGHT_TURN', 2, 30)");
    read();
    const Link* l = link(10, 0);
    EXPECT_EQ(l->num_pocket_lanes, 3);
    EXPECT_EQ(l->num_left_pocket_lanes, 1);
    EXPECT_EQ(l->num_right_pocket_lanes, 2);
    EXPECT_FLOAT_EQ(l->pocket_length, 30.0f); // the later row's length, in metres
}

TEST_F(Network_Reader, PocketWithoutLengthIsSixtyTwoMetres)
{
    // A length of 0 takes the 62 m default instead.
    db->execute("INSERT INTO Pocket (link, dir, type, lanes, length) VALUES (10, 0, 'LEFT_TURN', 1, 0)");
    read();
    EXPECT_FLOAT_EQ(link(10, 0)->pocket_length, 62.0f);
}

TEST_F(Network_Reader, DefaultControlWithoutSignalData)
{
    // With node_control_flag 0, every intersection gets a single all-day plan of control type 0
    // whose control points back to it.
    settings.node_control_flag = 0;
    read();
    for (const auto* intersection : network.intersections)
    {
        ASSERT_NE(intersection->intersection_control, nullptr);
        EXPECT_EQ(intersection->intersection_control->intersection, intersection);
        const auto& plans = intersection->intersection_control->control_plan_data_array;
        ASSERT_EQ(plans.size(), 1u);
        EXPECT_EQ(plans[0]->starting_time, 0);
        EXPECT_EQ(plans[0]->ending_time, 86400);
        EXPECT_EQ(plans[0]->control_type, 0);
    }
}

TEST_F(Network_Reader, IncidentsAndRoadSideUnitsUnderConnectivity)
{
    // Set so that the road-side unit and incident rows are read. The bad-rows cases for those
    // tables set it as well.
    settings.fix_connectivity_penetration_rate_cv = true;
    db->execute("INSERT INTO RoadSideUnit (unit_id, link, dir, position, power, collected_info, "
                "logging_interval_seconds) VALUES (7, 11, 0, 5.5, 2.5, 'speed', 60)");
    // Columns as inserted are link, dir, start, end and capacity scale. The row on link 99 is
    // logged as row 1, counting from 0, and skipped.
    db->execute("INSERT INTO Traffic_Incident VALUES (10, 1, 100, 200, 0.5)");
    db->execute("INSERT INTO Traffic_Incident VALUES (99, 0, 100, 200, 0.5)"); // unknown link: skipped
    traffic_test::Log_Capture log;
    read();
    EXPECT_NE(log.text().find("Traffic_Incident row 1 names link, dir 99,0, which is no link of the network"),
              std::string::npos)
        << log.text();
    ASSERT_EQ(link(10, 1)->incidents.size(), 1u);
    const auto& incident = link(10, 1)->incidents[0];
    EXPECT_EQ(incident.start_time, 100);
    EXPECT_EQ(incident.end_time, 200);
    EXPECT_EQ(incident.link, 10);
    EXPECT_EQ(incident.dir, 1);
    EXPECT_EQ(incident.capacity_scale, 0.5f);
    // Only the arterial carries a unit, so the freeway's flag stays false.
    EXPECT_TRUE(link(11, 0)->has_road_side_unit);
    ASSERT_EQ(link(11, 0)->road_side_units.size(), 1u);
    const auto* unit = link(11, 0)->road_side_units[0];
    EXPECT_EQ(unit->unit_id, 7);
    EXPECT_EQ(unit->link, link(11, 0));
    EXPECT_EQ(unit->position, 5.5f);
    EXPECT_EQ(unit->power, 2.5f);
    EXPECT_EQ(unit->logging_interval, 60);
    EXPECT_FALSE(link(10, 0)->has_road_side_unit);
}

TEST_F(Network_Reader, NoFreewayGivesAZeroClassAverage)
{
    // Removing link 10 and every connection that starts or ends on it leaves no freeway. Class 0
    // then reads 0, while the arterial keeps class 1 at 30 mph.
    db->execute("DELETE FROM Link WHERE link = 10");
    db->execute("DELETE FROM Connection WHERE link = 10 OR to_link = 10");
    read();
    EXPECT_EQ(network.link_speed_class_mph[0], 0.0f);
    EXPECT_NEAR(network.link_speed_class_mph[1], 30, 1e-4);
}

TEST_F(Network_Reader, MultimodalInputKeepsFerriesAndStopsOnWalkways)
{
    // Multimodal input keeps non-road link types and prunes no intersection, so node 5 stays in
    // the list.
    settings.multimodal_network_input = true;
    // A nonzero capacity is given so the ferry passes the capacity check that refuses 0 when the
    // type's default is 0.
    db->execute("UPDATE Link SET type = 'FERRY', cap_ab = 500 WHERE link = 13");
    read();
    EXPECT_EQ(link(13, 0)->link_type, Link_Components::Types::FERRY);
    EXPECT_EQ(network.intersections.size(), 5u); // nothing pruned

    // A second, empty network, since the fixture network already holds the first read.
    Integrated_Network_Implementation walkways;
    db->execute("UPDATE Link SET type = 'WALKWAY' WHERE link = 13");
    // Under multimodal input WALKWAY is not a known type (WALK is, as the multimodal connections
    // test uses), so the read stops.
    expect_error([&] { read_into(walkways); }, "Unknown link type: WALKWAY");
}

// The Link table made again without its NOT NULL constraints, as a file from elsewhere may have it, then changed.
void without_not_null(traffic_test::Supply_Test_Database& d, const std::string& change)
{
    // In SQLite, CREATE TABLE ... AS SELECT copies columns and rows but not constraints, so the
    // change can then write NULLs the original columns refused. Errors found this way are worded
    // "Link N: column" rather than "Link row with link N".
    d.execute("CREATE TABLE Link_copy AS SELECT * FROM Link; DROP TABLE Link; ALTER TABLE Link_copy RENAME TO Link;");
    d.execute(change);
}

// Each bad input stops the reading with its message.
TEST_F(Network_Reader, BadRowsStopTheReading)
{
    // Each case names itself for the trace, edits the file or the settings, and gives the exact
    // message the read must stop with.
    struct Case
    {
        const char* name;
        std::function<void(traffic_test::Supply_Test_Database&, Supply_Reader_Settings&)> change;
        std::string message;
    };
    // Only speed and lanes fields, with or without a direction suffix, are accepted.
    const std::string override_field = "Link override field does not match either 'speed' or 'lanes' changes. "
                                       "Field 'capacity_ab' is not supported.";
    // 4294967297 is 2^32 + 1, whose low 32 bits equal conn 1's, so the movement ids derived from
    // them would collide. Range messages print the value and both bounds of the allowed interval.
    const Case cases[] = {
        {"inconsistent connection", [](auto& d, auto&) { d.connection(5, 11, 0, 12, 0, "THRU"); },
         "Connection 5 has inconsistent turns"},
        {"lower-case connect type", [](auto& d, auto&) { d.connection(5, 10, 0, 11, 0, "thru"); },
         "Unknown connect_type: thru"},
        {"connection on a missing link", [](auto& d, auto&) { d.connection(5, 99, 0, 11, 0, "THRU"); },
         "Connection row with conn 5 names link, dir 99,0, which is no link of the network"},
        {"connection to a missing link", [](auto& d, auto&) { d.connection(5, 10, 0, 99, 1, "THRU"); },
         "Connection row with conn 5 names to_link, to_dir 99,1, which is no link of the network"},
        {"override field", [](auto& d, auto&) { d.execute("INSERT INTO Link_Overrides VALUES (1, 10, 'capacity_ab', 1, 0)"); },
         override_field},
        {"override without its direction",
         [](auto& d, auto&) { d.execute("INSERT INTO Link_Overrides VALUES (8, 11, 'lanes', 1, 0)"); },
         "Link_Overrides row 8: link 11 has no direction 1 to receive the 'lanes' override"},
        {"restricted lane without parent",
         [](auto& d, auto&) { d.execute("INSERT INTO Restricted_Lanes VALUES (99, 0, 'HOV', 1, 20, 1000)"); },
         "Restricted lanes must use existing links, couldn't find: 99 dir: 0"},
        {"restricted lane without lanes",
         [](auto& d, auto&) { d.execute("INSERT INTO Restricted_Lanes VALUES (10, 1, 'HOV', 0, 20, 1000)"); },
         "Restricted_Lanes row of link 10 dir 1: lanes is 0, below 1 (allowed 1 to 20)"},
        {"restricted lane id taken",
         [](auto& d, auto& s) {
             // With offset 1, the lane beside link 10 gets id 11, and direction 0 of link 11 was
             // already read from Link, so it is refused as a duplicate.
             s.restricted_lanes_link_id_offset = 1;
             d.execute("INSERT INTO Restricted_Lanes VALUES (10, 0, 'HOV', 1, 20, 1000)");
         },
         "Duplicate link added: 11, 0 (Restricted_Lanes row of link 10 dir 0; a link of this id and direction was "
         "read from Link)"},
        {"zero speed", [](auto& d, auto&) { d.link(14, 3, 4, "LOCAL", 100, 1, 0, 500); },
         "Link row with link 14: fspd_ab is 0, below 0.1 (allowed 0.1 to 150)"},
        {"negative speed the other way", [](auto& d, auto&) { d.link(14, 3, 4, "LOCAL", 100, 1, 10, 500, 1, -2, 500); },
         "Link row with link 14: fspd_ba is -2, below 0.1 (allowed 0.1 to 150)"},
        {"NULL speed", [](auto& d, auto&) { d.execute("UPDATE Link SET fspd_ab = NULL WHERE link = 10"); },
         "Link row with link 10: fspd_ab is missing (NULL)"},
        {"NULL speed the other way", [](auto& d, auto&) { d.execute("UPDATE Link SET fspd_ba = NULL WHERE link = 12"); },
         "Link row with link 12: fspd_ba is missing (NULL)"},
        {"infinite speed", [](auto& d, auto&) { d.execute("UPDATE Link SET fspd_ab = 1e999 WHERE link = 11"); },
         "Link row with link 11: fspd_ab is not a finite number"},
        {"NULL length", [](auto& d, auto&) { d.execute("UPDATE Link SET length = NULL WHERE link = 11"); },
         "Link row with link 11: length is missing (NULL)"},
        {"infinite length", [](auto& d, auto&) { d.execute("UPDATE Link SET length = -1e999 WHERE link = 11"); },
         "Link row with link 11: length is not a finite number"},
        {"zero capacity without a default",
         [](auto& d, auto& s) {
             // Multimodal input makes link 13 a WALK link with capacity 0. WALK's default capacity
             // is also 0, so there is nothing to fall back on.
             s.multimodal_network_input = true;
             d.execute("UPDATE Link SET type = 'WALK' WHERE link = 13");
         },
         "Capacity cannot be 0 or negative (0 veh/h; the default capacity of type WALK is 0) at link 13 dir 0 "
         "(Link.cap_ab)"},
        {"NULL lanes", [](auto& d, auto&) { without_not_null(d, "UPDATE Link SET lanes_ba = NULL WHERE link = 10"); },
         "Link 10: lanes_ba is missing (NULL)"},
        {"NULL capacity", [](auto& d, auto&) { without_not_null(d, "UPDATE Link SET cap_ab = NULL WHERE link = 11"); },
         "Link 11: cap_ab is missing (NULL)"},
        {"NULL node", [](auto& d, auto&) { without_not_null(d, "UPDATE Link SET node_b = NULL WHERE link = 12"); },
         "Link 12: node_b is missing (NULL)"},
        {"restricted lane with NULL speed",
         [](auto& d, auto&) { d.execute("INSERT INTO Restricted_Lanes VALUES (10, 1, 'HOV', 1, NULL, 1000)"); },
         "Restricted_Lanes row of link 10 dir 1: speed is missing (NULL)"},
        {"restricted lane with zero speed",
         [](auto& d, auto&) { d.execute("INSERT INTO Restricted_Lanes VALUES (10, 0, 'HOV', 1, 0, 1000)"); },
         "Restricted_Lanes row of link 10 dir 0: speed is 0, below 0.1 (allowed 0.1 to 150)"},
        {"restricted lane with NULL capacity",
         [](auto& d, auto&) { d.execute("INSERT INTO Restricted_Lanes VALUES (10, 0, 'HOV', 1, 20, NULL)"); },
         "Restricted_Lanes row of link 10 dir 0: capacity is missing (NULL)"},
        // Values outside their column's plausible range, one per row.
        {"free-flow speed of 1e30", [](auto& d, auto&) { d.execute("UPDATE Link SET fspd_ab = 1e30 WHERE link = 10"); },
         "Link row with link 10: fspd_ab is 1e+30, above 150 (allowed 0.1 to 150)"},
        {"two billion lanes", [](auto& d, auto&) { d.execute("UPDATE Link SET lanes_ba = 2000000000 WHERE link = 10"); },
         "Link row with link 10: lanes_ba is 2e+09, above 20 (allowed 0 to 20)"},
        {"negative lanes", [](auto& d, auto&) { d.execute("UPDATE Link SET lanes_ab = -1 WHERE link = 11"); },
         "Link row with link 11: lanes_ab is -1, below 0 (allowed 0 to 20)"},
        {"a million vehicles an hour", [](auto& d, auto&) { d.execute("UPDATE Link SET cap_ab = 1000000 WHERE link = 11"); },
         "Link row with link 11: cap_ab is 1e+06, above 50000 (allowed 0 to 50000)"},
        {"negative capacity", [](auto& d, auto&) { d.execute("UPDATE Link SET cap_ba = -5 WHERE link = 10"); },
         "Link row with link 10: cap_ba is -5, below 0 (allowed 0 to 50000)"},
        {"a link of 2000 km", [](auto& d, auto&) { d.execute("UPDATE Link SET length = 2e6 WHERE link = 12"); },
         "Link row with link 12: length is 2e+06, above 1e+06 (allowed 0 to 1e+06)"},
        {"a bearing of 1000 degrees", [](auto& d, auto&) { d.execute("UPDATE Link SET bearing_b = 1000 WHERE link = 12"); },
         "Link row with link 12: bearing_b is 1000, above 720 (allowed -720 to 720)"},
        {"a node at 1e12", [](auto& d, auto&) { d.execute("UPDATE Node SET x = 1e12 WHERE node = 5"); },
         "Node row with node 5: x is 1e+12, above 1e+09 (allowed -1e+09 to 1e+09)"},
        {"an override of two billion lanes",
         [](auto& d, auto&) { d.execute("INSERT INTO Link_Overrides VALUES (3, 10, 'lanes_ab', 2000000000, 0)"); },
         "Link_Overrides row with link_change_id 3: data_value is 2e+09, above 20 (allowed 0 to 20)"},
        {"an override after the week",
         [](auto& d, auto&) { d.execute("INSERT INTO Link_Overrides VALUES (4, 10, 'speed_ab', 40, 1000000)"); },
         "Link_Overrides row with link_change_id 4: from_time is 1e+06, above 604800 (allowed 0 to 604800)"},
        {"restricted lane at 1e30 m/s",
         [](auto& d, auto&) { d.execute("INSERT INTO Restricted_Lanes VALUES (10, 0, 'HOV', 1, 1e30, 1000)"); },
         "Restricted_Lanes row of link 10 dir 0: speed is 1e+30, above 150 (allowed 0.1 to 150)"},
        {"restricted lane of two billion lanes",
         [](auto& d, auto&) { d.execute("INSERT INTO Restricted_Lanes VALUES (10, 0, 'HOV', 2000000000, 20, 1000)"); },
         "Restricted_Lanes row of link 10 dir 0: lanes is 2e+09, above 20 (allowed 1 to 20)"},
        {"negative toll",
         [](auto& d, auto&) { d.execute("INSERT INTO Toll_Pricing VALUES (10, 0, 0, 86400, -1.0, NULL, NULL)"); },
         "Toll_Pricing row of link 10 dir 0: price is -1, below 0 (allowed 0 to 10000)"},
        {"toll past the day's end",
         [](auto& d, auto&) { d.execute("INSERT INTO Toll_Pricing VALUES (10, 0, 0, 90000, 1.0, NULL, NULL)"); },
         "Toll_Pricing row of link 10 dir 0: end_time is 90000, above 86400 (allowed 0 to 86400)"},
        {"NULL heavy-truck toll is the factor's, an infinite one stops",
         [](auto& d, auto&) { d.execute("INSERT INTO Toll_Pricing VALUES (10, 0, 0, 86400, 1.0, NULL, 9e999)"); },
         "Toll_Pricing row of link 10 dir 0: hd_price is not a finite number"},
        {"connection penalty of two days",
         [](auto& d, auto&) { d.execute("UPDATE Connection SET penalty = 172800 WHERE conn = 2"); },
         "Connection row with conn 2: penalty is 172800, above 86400 (allowed 0 to 86400)"},
        {"pocket of 2000 km",
         [](auto& d, auto&) { d.execute("INSERT INTO Pocket (pocket, link, dir, type, lanes, length) VALUES (4, 10, 0, 'LEFT_TURN', 1, 2e6)"); },
         "Pocket row with pocket 4: length is 2e+06, above 1e+06 (allowed 0 to 1e+06)"},
        {"zone of negative persons", [](auto& d, auto&) { d.execute("UPDATE Zone SET pop_persons = -3 WHERE zone = 2"); },
         "Zone row with zone 2: pop_persons is -3, below 0 (allowed 0 to 1e+08)"},
        {"zone of 250 percent", [](auto& d, auto&) { d.execute("UPDATE Zone SET percent_white = 250 WHERE zone = 1"); },
         "Zone row with zone 1: percent_white is 250, above 100 (allowed 0 to 100)"},
        {"location parking cost of 1e9",
         [](auto& d, auto&) { d.execute("UPDATE Location SET avg_parking_cost = 1e9 WHERE location = 2"); },
         "Location row with location 2: avg_parking_cost is 1e+09, above 10000 (allowed 0 to 10000)"},
        {"parking of a million spaces",
         [](auto& d, auto&) { d.execute("INSERT INTO Parking (parking, link, walk_link, zone, space) VALUES (6, 10, 0, 1, 1000000)"); },
         "Parking row with parking 6: space is 1e+06, above 100000 (allowed 0 to 100000)"},
        {"road-side unit logging every two days",
         [](auto& d, auto& s) {
             // Without this flag the RoadSideUnit table would not be read, and its range check
             // would never run.
             s.fix_connectivity_penetration_rate_cv = true;
             d.execute("INSERT INTO RoadSideUnit (unit_id, link, dir, logging_interval_seconds) VALUES (8, 10, 0, 172800)");
         },
         "RoadSideUnit row with unit_id 8: logging_interval_seconds is 172800, above 86400 (allowed 0 to 86400)"},
        {"incident that triples capacity",
         [](auto& d, auto& s) {
             s.fix_connectivity_penetration_rate_cv = true;
             // A capacity scale above 1 is refused; the allowed range is 0 to 1.
             d.execute("INSERT INTO Traffic_Incident VALUES (10, 0, 0, 3600, 3.0)");
         },
         "Traffic_Incident row of link 10 dir 0: capacity_scale is 3, above 1 (allowed 0 to 1)"},
        {"unknown node", [](auto& d, auto&) { d.link(14, 3, 77, "LOCAL", 100, 1, 10, 500); },
         "Intersection does not exist!: 77"},
        {"pocket type", [](auto& d, auto&) { d.execute("INSERT INTO Pocket (link, dir, type) VALUES (10, 0, 'THRU')"); },
         "Unknown pocket type: THRU"},
        {"pocket on a missing link",
         [](auto& d, auto&) { d.execute("INSERT INTO Pocket (pocket, link, dir, type) VALUES (3, 99, 0, 'LEFT_TURN')"); },
         "Pocket row with pocket 3 names link, dir 99,0, which is no link of the network"},
        {"connection ids sharing 32 bits",
         [](auto& d, auto&) { d.connection(4294967297LL, 10, 0, 11, 0, "LEFT"); },
         "Connection ids 1 and 4294967297 share their low 32 bits; movement ids would collide"},
        {"overlapping tolls",
         [](auto& d, auto&) {
             // 0 to 36000 and 32400 to 86400 overlap from 32400 to 36000. An overlap stops the
             // read, while a gap is only logged.
             d.execute("INSERT INTO Toll_Pricing VALUES (10, 0, 0, 36000, 1.0, NULL, NULL)");
             d.execute("INSERT INTO Toll_Pricing VALUES (10, 0, 32400, 86400, 1.0, NULL, NULL)");
         },
         "Fatal inconsistencies found in link dynamic tolls"},
        {"road-side unit on a missing link",
         [](auto& d, auto& s) {
             s.fix_connectivity_penetration_rate_cv = true;
             d.execute("INSERT INTO RoadSideUnit (unit_id, link, dir) VALUES (7, 99, 1)");
         },
         "RoadSideUnit row with unit_id 7 names link, dir 99,1, which is no link of the network"},
        {"missing truck factor", [](auto&, auto& s) { s.toll_mdt_hdt_factors.erase(Vehicle_Components::Types::HD_TRUCK); },
         "Missing HDT factor"},
    };
    // Every case starts from a freshly written file: TearDown removes it, SetUp rebuilds it and
    // the error support, and then the case edits it.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.change(*db, settings);
        // A fresh network per case, so an aborted read leaves nothing for the next one.
        Integrated_Network_Implementation fresh;
        expect_error([&] { read_into(fresh); }, c.message);
        // Reset after the read because several cases change settings and SetUp leaves them alone.
        settings = Supply_Reader_Settings();
    }
}
} // namespace

namespace
{
// A restricted lane's link id is the offset plus the link id; its internal id, 2 x id + direction, must fit 32 bits.
TEST_F(Network_Reader, RestrictedLaneIdsStayInTheLinkIdRange)
{
    struct Case
    {
        std::int32_t offset;
        std::string message; // empty: the lane is read
    };
    // Builds the expected message. The sum is passed as long long so that a value past the int32
    // range prints in full: 2147483647 + 10 gives 2147483657.
    const auto outside = [](std::int32_t offset, long long id) {
        return "Restricted_Lanes row of link 10 dir 0: restricted_lanes_link_id_offset " + std::to_string(offset) +
               " + link 10 = " + std::to_string(id) +
               " is outside the link id range 0 to 1073741823 (2 x id + direction must fit a 32-bit signed integer); "
               "change the About_Model value 'restricted_lanes_link_id_offset'";
    };
    // 1073741813 + 10 = 1073741823, the top of the range, and is read with uuid 2 x 1073741823 =
    // 2147483646. One more gives 1073741824, which is refused, and -100 + 10 = -90 is below 0.
    const Case cases[] = {
        {1073741813, ""},
        {1073741814, outside(1073741814, 1073741824)},
        {2147483647, outside(2147483647, 2147483657)},
        {-100, outside(-100, -90)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.offset);
        TearDown();
        SetUp();
        db->execute("INSERT INTO Restricted_Lanes VALUES (10, 0, 'HOV', 1, 20, 1000)");
        settings.restricted_lanes_link_id_offset = c.offset;
        Integrated_Network_Implementation fresh;
        // An empty message means the lane must read; it is then looked up under the derived id.
        if (!c.message.empty())
        {
            expect_error([&] { read_into(fresh); }, c.message);
            continue;
        }
        read_into(fresh);
        const Link* lane = fresh.get_link_ptr({1073741823, 0});
        EXPECT_EQ(lane->uuid, 2147483646);
        EXPECT_EQ(lane->restricted_lane_parent, fresh.get_link_ptr({10, 0}));
    }
}

// A caller that routes trips refuses the tables every route needs when they have no rows: nodes and links,
// and locations for trips between locations. Turns and location links are refused only when the trips that
// need them ask; a caller that routes none reads such networks.
TEST_F(Network_Reader, RoutedTripsNeedRowsInTheTablesTheirRoutesUse)
{
    // Says where a case's error appears: during reading itself, or only when the reader's row
    // check for one trip need runs afterwards.
    enum Refused
    {
        nothing,
        reading,
        road_turns, // the need Trip_Need::road_turns
        locations   // the need Trip_Need::locations
    };
    struct Case
    {
        Routed_Trips trips;
        const char* emptied; // empty: none
        Refused refused;
        std::string without_rows;
    };
    const std::string no_turn = "no turn is allowed between links, so no road route can be found";
    // Each case empties at most one table. The same message text is expected whether the read
    // raises it or the later check does.
    const Case cases[] = {
        {Routed_Trips::none, "Connection", nothing, ""},
        {Routed_Trips::none, "Location_Links", nothing, ""},
        {Routed_Trips::between_links, "Location_Links", nothing, ""},
        // The fixture's transit, parking and charging tables are empty.
        {Routed_Trips::between_locations, "", nothing, ""},
        {Routed_Trips::between_links, "Node", reading,
         "the network has no node, so no link can be built and no route found"},
        {Routed_Trips::between_links, "Link", reading, "the network has no link, so no route can be found"},
        {Routed_Trips::between_locations, "Location", reading,
         "the network has no activity location, so no trip between locations can be routed"},
        {Routed_Trips::between_links, "Connection", road_turns, no_turn},
        {Routed_Trips::between_locations, "Connection", road_turns, no_turn},
        {Routed_Trips::between_locations, "Location_Links", locations,
         "no location reaches a link, so no trip between locations can be routed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.emptied) + " emptied, routed trips " + std::to_string(int(c.trips)));
        TearDown();
        SetUp();
        // An empty table name leaves every table as written.
        if (*c.emptied) db->execute(std::string("DELETE FROM ") + c.emptied);
        settings.routed_trips = c.trips;
        Integrated_Network_Implementation fresh;
        // Names the emptied table and the file path exactly. Cases that expect no error never use
        // it.
        const std::string message = std::string("Table ") + c.emptied + " of supply database \"" +
                                    path.string() + "\" has no rows: " + c.without_rows;
        if (c.refused == reading)
        {
            expect_error([&] { read_into(fresh); }, message);
            continue;
        }
        read_into(fresh);
        // After a successful read each need is checked: it must raise the message only where the
        // case refuses that need, and pass otherwise. Emptied Connection with trips between links,
        // for example, fails road_turns and passes locations.
        for (const auto& [need, refused] : {std::pair{Trip_Need::road_turns, road_turns},
                                            std::pair{Trip_Need::locations, locations}})
        {
            SCOPED_TRACE(int(need));
            if (c.refused == refused)
                expect_error([&, need = need] { fresh.db_reader()._require_rows(need); }, message);
            else
                fresh.db_reader()._require_rows(need);
        }
    }
}

// A view in place of a table is read as the table, also when its rows are required.
TEST_F(Network_Reader, AViewStandsForItsTable)
{
    // The table is renamed and a view of the same name takes its place. Trips between locations
    // require Connection rows, and the view's four rows meet that requirement.
    db->execute("ALTER TABLE Connection RENAME TO Connection_Rows; "
                "CREATE VIEW Connection AS SELECT * FROM Connection_Rows");
    settings.routed_trips = Routed_Trips::between_locations;
    read();
    EXPECT_EQ(network.turn_movements.size(), 4u);
}

// A table the file lacks is named by its own name, whichever way it is read, with the file.
TEST_F(Network_Reader, AMissingTableIsNamedWithTheFile)
{
    // Each table is dropped from a freshly built file, and the error must name that table and the
    // file.
    for (const char* table : {"Connection", "Link_Overrides", "Pocket", "Zone", "Location_Links"})
    {
        SCOPED_TRACE(table);
        TearDown();
        SetUp();
        db->execute(std::string("DROP TABLE ") + table);
        Integrated_Network_Implementation fresh;
        expect_error([&] { read_into(fresh); }, "Database \"" + path.string() + "\" has no table " + table +
                                                    "; every table the run reads must exist, even without rows");
    }
}

// Node 3 gets a walkway in (21: 1 -> 3) and a walkway, a bikeway and the road out (22, 23, 14).
TEST_F(Network_Reader, MultimodalConnectionsJoinLinksOfDifferentKinds)
{
    // Both flags are set: the first makes the reader generate connections between links of
    // different kinds, and the second lets WALK and BIKEWAY links be read.
    settings.multimodal_routing = true;
    settings.multimodal_network_input = true;
    // The walkway is removed so the only walk link into node 3 is 21.
    db->execute("DELETE FROM Link WHERE link = 13");
    db->link(21, 1, 3, "WALK", 100, 1, 1.4, 500);
    db->link(14, 3, 4, "LOCAL", 100, 1, 10, 500);
    db->link(22, 3, 4, "WALK", 100, 1, 1.4, 500);
    db->link(23, 3, 4, "BIKEWAY", 100, 1, 4, 500);
    read();
    const Link* walk_in = link(21, 0);
    std::vector<int> types;
    for (const Movement* m : walk_in->all_outbound_turn_movements) types.push_back(m->movement_type);
    // The order follows node 3's outbound links: road 14, walkway 22, bikeway 23.
    EXPECT_EQ(types, (std::vector<int>{WALK_TO_DRIVE, WALK_TO_WALK, WALK_TO_BIKE}));
    // Generated connections appear only in the all_ lists, never in the road-only ones.
    EXPECT_TRUE(walk_in->outbound_turn_movements.empty());
    // The road link into node 3 joins the walkway and the bikeway; road to road comes from the table only.
    types.clear();
    for (const Movement* m : link(11, 0)->all_outbound_turn_movements) types.push_back(m->movement_type);
    // No road-to-road movement is generated: arterial to 14 has no Connection row.
    EXPECT_EQ(types, (std::vector<int>{DRIVE_TO_WALK, DRIVE_TO_BIKE}));
    const Movement* connection = walk_in->all_outbound_turn_movements[0];
    EXPECT_EQ(connection->movement_rule, 1);
    // Generated connections have uuid -1 and no lanes, unlike table movements, whose uuid is the
    // conn id.
    EXPECT_EQ(connection->uuid, -1);
    EXPECT_EQ(connection->num_lanes, 0);
    // turn_movements still holds only the four table rows.
    EXPECT_EQ(network.turn_movements.size(), 4u);
    // Five at node 3, (10,1) into the walkway at node 1, the walkway and the bikeway into (12,1) at node 4.
    EXPECT_EQ(network.all_turn_movements.size(), 4u + 8u);
}
} // namespace

namespace
{
TEST_F(Network_Reader, OpensTheSupplyFileNamedByTheDatabaseName)
{
    const std::string name = path.string();
    // database_name is the fixture path without "-Supply.sqlite". The reader is given no handle
    // and must find the same file from this name.
    settings.database_name = name.substr(0, name.size() - std::string("-Supply.sqlite").size());
    network.db_reader().read_network_data(settings);
    // The same five directed road links as in the first test.
    EXPECT_EQ(network.links.size(), 5u);
}
} // namespace

namespace
{
// Stops and docks become intersections numbered after the nodes; without links of their own they leave the
// intersection list at the end but stay found by id.
TEST_F(Network_Reader, TransitStopsAndDocksUnderMultimodalRouting)
{
    // With multimodal routing, stops and docks become intersections, and node_control_flag 0 gives
    // each of them a default plan too.
    settings.multimodal_routing = true;
    settings.node_control_flag = 0;
    // Zone 3, with a location in it, exists so that stop 101 can name it.
    db->zone(3);
    db->location(3, 11, 3);
    db->enrolments({{3, 0}});
    db->execute("INSERT INTO Micromobility_Agencies (agency_id) VALUES (1)");
    db->execute("INSERT INTO Transit_Agencies (agency_id) VALUES (1)");
    // Stops 100 and 101 get uuids 6 and 7, after the five nodes, and dock 200 gets 8.
    db->execute("INSERT INTO Transit_Stops (stop_id, agency_id, zone, transit_zone_id, x, y, has_parking) "
                "VALUES (100, 1, 0, 0, 10, 20, 1), (101, 1, 3, 0, 30, 40, 0)");
    db->execute("INSERT INTO Micromobility_Docks (dock_id, agency_id, zone, x, y, regular_docks, charging_docks) "
                "VALUES (200, 1, NULL, 50, 60, 4, 2)");
    read();
    const std::pair<int, int> uuid_and_index[] = {{6, 0}, {7, 1}, {8, 2}};
    for (const auto& [uuid, index] : uuid_and_index)
    {
        const auto* intersection = network.get_intersection_by_uuid(uuid);
        EXPECT_EQ(intersection->internal_id, index) << uuid;
        ASSERT_NE(intersection->intersection_control, nullptr);
        EXPECT_EQ(intersection->intersection_control->control_plan_data_array[0]->ending_time, 86400);
    }
    const auto* first_stop = *network.io_maps.transit_stop_id_to_ptr.find(100);
    EXPECT_EQ(first_stop->uuid, 6);
    EXPECT_EQ(first_stop->dbid, 100);
    // Stop 100's zone 0 and dock 200's NULL zone both read as -1, while stop 101's zone 3 is kept.
    EXPECT_EQ(first_stop->zone, -1);
    EXPECT_TRUE(first_stop->has_parking);
    EXPECT_EQ(first_stop->x, 10.0f);
    ASSERT_EQ(network.transit_agencies.size(), 1u);
    EXPECT_EQ(first_stop->transit_agency, network.transit_agencies[0]);
    EXPECT_EQ((*network.io_maps.transit_stop_id_to_ptr.find(101))->zone, 3);
    const auto* dock = *network.io_maps.micromobility_dock_id_to_ptr.find(200);
    EXPECT_EQ(dock->uuid, 8);
    EXPECT_EQ(dock->zone, -1);
    // The pair at index 2 holds the dock's regular and charging counts, 4 and 2.
    EXPECT_EQ(dock->dock_counts[2], (std::pair<std::int32_t, std::int32_t>{4, 2}));
    // Stops and docks have no links, so they leave the list, which keeps the four road nodes.
    EXPECT_EQ(network.intersections.size(), 4u);
}
} // namespace

namespace
{
TEST_F(Network_Reader, ElectricityProvidersWithTheirPricesAndGridBuses)
{
    db->execute("INSERT INTO Electricity_Grid_Transmission (Transmission_Bus_ID, name) VALUES (3, 'bus')");
    db->execute("UPDATE Zone SET electric_grid_transmission = 1, electricity_provider = 1");
    db->execute("INSERT INTO Electricity_Provider (Provider_ID, name, fixed_fee_per_kWh) VALUES "
                "(5, 'five', 0.5), (6, 'six', 0), (7, 'seven', 0)");
    db->execute("INSERT INTO Electricity_Provider_Pricing (id, Provider_ID, type, start_seconds, end_seconds, "
                "unit_price) VALUES (1, 5, 'flat', 0, 3600, 0.1), (2, 5, 'flat', 3600, 86400, 0.2), "
                "(3, 6, 'uniform', 0, 86400, 0.3)");
    traffic_test::Log_Capture log;
    read();
    ASSERT_EQ(network.grid_transmissions.size(), 1u);
    const auto& bus = *network.grid_transmissions[0];
    EXPECT_EQ(bus._id, 3);
    ASSERT_EQ(bus._hourly_values.size(), 24u);
    // Each of the 24 hourly values is checked to lie within 24 of 3020, not compared exactly.
    for (float value : bus._hourly_values)
    {
        EXPECT_GT(value, 3020 - 4 * 6);
        EXPECT_LT(value, 3020 + 4 * 6);
    }

    // Provider 6 names a pricing type that does not exist: reported and left out; indexes still count it.
    ASSERT_EQ(network.electricity_providers.size(), 2u);
    const auto& five = *network.electricity_providers[0];
    EXPECT_EQ(five._id, 5);
    EXPECT_EQ(five._index, 0);
    EXPECT_EQ(five._name, "five");
    EXPECT_EQ(five._fixed_fee_per_kWh, 0.5f);
    EXPECT_EQ(five._end_seconds, (std::vector<std::int32_t>{3600, 86400}));
    // Provider 5's two pricing rows give two end times, two types and two prices, in row order.
    EXPECT_EQ(five._pricing_types.size(), 2u);
    EXPECT_EQ(five._pricing_types[1], Electricity_Provider_Components::Types::FLAT);
    EXPECT_EQ(five._unit_prices, (std::vector<float>{0.1f, 0.2f}));
    const auto& seven = *network.electricity_providers[1];
    // Provider 7 keeps index 2, its position among the three rows, though it is second in the
    // list. With no pricing rows, its end times stay empty.
    EXPECT_EQ(seven._index, 2);
    EXPECT_TRUE(seven._end_seconds.empty());
    EXPECT_NE(log.text().find("Unknown electricity pricing type: uniform. error in "
                              "libs/traffic_simulator/Network_DB_Reader_Methods, line 1981"),
              std::string::npos)
        << log.text();
}
} // namespace

namespace
{
TEST_F(Network_Reader, LandUsesByValueWithTheLastRowWinning)
{
    // RES and RESIDENTIAL-SINGLE map to the same RES value, so the map holds two entries and the
    // later row's fields replace the earlier row's.
    db->execute("INSERT INTO Land_Use (land_use, is_home, is_work, is_school, is_discretionary, notes) VALUES "
                "('RES', 1, 0, 0, 0, 'homes'), ('RETAIL', 0, 1, 0, 1, ''), "
                "('RESIDENTIAL-SINGLE', 1, 0, 0, 1, 'single')");
    read();
    const auto& land_uses = network.io_maps.land_use_by_value;
    EXPECT_EQ(land_uses.size(), 2u);
    const auto* residential = land_uses.find(Activity_Location_Components::Types::RES);
    ASSERT_NE(residential, nullptr);
    EXPECT_EQ(residential->land_use, "RESIDENTIAL-SINGLE");
    EXPECT_TRUE(residential->is_discretionary);
    EXPECT_EQ(residential->notes, "single");
    EXPECT_TRUE(land_uses.find(Activity_Location_Components::Types::RETAIL)->is_work);

    Integrated_Network_Implementation unknown;
    // Codes are matched case-sensitively: 'RES' is accepted, but lower-case 'res' is undefined and
    // stops the read.
    db->execute("INSERT INTO Land_Use (land_use, is_home, is_work, is_school, is_discretionary, notes) VALUES "
                "('res', 0, 0, 0, 0, '')");
    expect_error([&] { read_into(unknown); }, "Error: undefined land use code 'res' found in database.");
}
} // namespace

namespace
{
// A 4 x 3 grid from the shared builder: every two-way link in both directions, every generated turn, and each
// turn joining two links that meet at one intersection.
TEST_F(Network_Reader, GridFromTheSupplyBuilder)
{
    // 12 nodes: 3 links in each of 3 rows of 4 nodes plus 2 links in each of 4 columns of 3 nodes
    // gives 17 two-way links, 34 directed.
    auto grid = velmora::test::grid_network(4, 3);
    grid.add_location(1, 1, 1);
    velmora::test::write_supply_database(grid, path);
    read();
    EXPECT_EQ(network.intersections.size(), 12u);
    EXPECT_EQ(network.links.size(), 2 * grid.links.size());
    EXPECT_EQ(network.links.size(), 2u * (3 * 3 + 4 * 2));
    ASSERT_EQ(network.turn_movements.size(), grid.turns().size());
    for (const Movement* m : network.turn_movements)
    {
        // Every movement joins two links meeting at one node, and get_turn returns it for its
        // pair.
        EXPECT_EQ(m->inbound_link->downstream_intersection, m->outbound_link->upstream_intersection);
        EXPECT_EQ(network.get_turn(m->inbound_link, m->outbound_link), m);
    }
    std::size_t groups = 0;
    for (const auto* intersection : network.intersections)
    {
        // One inbound group per inbound link at each node. Outbound groups summed over all nodes
        // equal the directed link count, one per link at its upstream node.
        EXPECT_EQ(intersection->inbound_movement_groups.size(), intersection->inbound_links.size());
        groups += intersection->outbound_movement_groups.size();
    }
    EXPECT_EQ(groups, network.links.size());
}

// The road networks of the data folder, written as the tests and benchmarks write them, and the example run's
// supply read clean: every value lies in its column's plausible range.
TEST_F(Network_Reader, EveryNetworkOfTheDataFolderAndTheExampleReadsClean)
{
    // write produces a case's file. A links value of 0 leaves its link count unchecked.
    struct Case
    {
        std::string name;
        std::function<void(const std::filesystem::path&)> write;
        std::size_t links;
    };
    std::vector<Case> cases;
    // Sioux Falls and Sydney place their nodes in degrees, Chicago in state-plane feet.
    for (const auto& [folder, metres_per_unit] : {std::pair<const char*, double>{"sioux-falls", 1.0},
                                                  {"chicago-sketch", 0.3048},
                                                  {"chicago-regional", 0.3048},
                                                  {"sydney", 1.0}})
    {
        const auto data = std::filesystem::path(VELMORA_SHARED_DATA) / "networks" / folder;
        ASSERT_TRUE(velmora::test::data_found(data));
        // metres_per_unit scales the TNTP coordinates: 0.3048 turns feet into metres, and 1.0
        // leaves them as they are. The shared_ptr keeps the parsed network alive inside the copied
        // lambda.
        auto supply = std::make_shared<velmora::test::Supply_Network>(
            velmora::test::tntp_supply_network(velmora::test::read_tntp_network(data), metres_per_unit));
        cases.push_back({folder, [supply](const std::filesystem::path& file)
                         { velmora::test::write_supply_database(*supply, file); },
                         supply->links.size()});
    }
    const auto example = std::filesystem::path(VELMORA_EXAMPLES) / "grid-Supply.sqlite";
    ASSERT_TRUE(velmora::test::data_found(example));
    // The example file is copied over the target. Its link count is not checked.
    cases.push_back({"example", [example](const std::filesystem::path& file)
                     { std::filesystem::copy_file(example, file, std::filesystem::copy_options::overwrite_existing); },
                     0});

    // A file name distinct from the fixture's, in the same folder and tagged with the process id.
    const auto file = path.parent_path() / ("reads_clean_" + std::to_string(::getpid()) + "-Supply.sqlite");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Removed first so each case writes a new file.
        std::filesystem::remove(file);
        c.write(file);
        {
            Integrated_Network_Implementation fresh;
            auto handle = velmora::io::open_sqlite_database_single(file);
            EXPECT_NO_THROW(fresh.db_reader().read_network_data(handle, settings));
            // Intersection control is read from the same handle into the network just built.
            EXPECT_NO_THROW(
                Operation_Components::Implementations::Operation_Implementation()._read_intersection_control_data(
                    fresh, handle));
            EXPECT_GT(fresh.links.size(), 0u);
            if (c.links > 0) { EXPECT_EQ(fresh.links.size(), c.links); }
        }
        std::filesystem::remove(file);
    }
}
} // namespace
