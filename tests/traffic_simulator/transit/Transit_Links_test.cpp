// Walk, bike and transit links read from the supply database, the patterns' links and trips with the checks
// of their timetables, and the load priors of the patterns.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/supply_builder.h"
#include "core/Memory_Allocation.h"
#include "io/Database.h"
#include "io/Supply-odb.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/Test_World.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/Transit_Test_Support.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "transit_agencies_operations/Transit_Pattern_Implementation.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Event_Implementation.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Implementation.h"

namespace
{
using namespace Network_Components::Implementations;
using namespace Link_Components::Types;
using namespace Turn_Movement_Components::Types;
using velmora::test::Supply_Network;
using Network = Integrated_Network_Implementation;
using Link = Network_Implementation::Link;
using Intersection = Network_Implementation::Intersection;
using transit_test::Transit_Types;
using transit_test::Trip;

// Road nodes 1 (0, 0) and 2 (200, 0) in zone 1 with road link 1 between them. Stops 101 (zone 1, with
// parking) and 102 (zone 0: in none), dock 300 (in no zone, 4 regular docks). Pattern 100 of bus route 10 is
// transit link 50 from stop 101 to stop 102; trip 1000 runs it. Walk link 60 joins node 1 and stop 101
// (bearings 10, 20); bike link 61 joins stop 102 and dock 300 (bearings 10, 20).
Supply_Network multimodal_network()
{
    Supply_Network supply = transit_test::bus_line_network();
    // The stop list replaces the base network's stops. The third field is 1 for stop 101 and 0 for
    // stop 102, matching the zones the cases check. The last field is 1 only for stop 101, which
    // the transit link's stop_has_parking reflects.
    supply.transit_stops = {{101, 1, 1, 0, 0, 10, 0, 1}, {102, 1, 0, 0, 200, 10, 0, 0}};
    // The fields are link 50, from stop 101, to stop 102, pattern 100, length 200 and type 3. The
    // type is a GTFS route type: the cases read 3 as BUS and 2 as COMMUTER_RAIL.
    supply.transit_links.push_back({50, 101, 102, 100, 200, 3});
    // This pattern link row puts link 50 at index 0 of pattern 100. A pattern's indexes must run
    // 0, 1, 2 with no gap, as the gap case shows.
    supply.transit_pattern_links.push_back({100, 0, 50});
    // Each schedule row is (trip, index, arrival, departure), one row per stop. A pattern of one
    // link has two stops, so it has two rows; a third row stops the reading.
    supply.transit_schedule = {{1000, 0, 0.0, 10.0}, {1000, 1, 60.0, 70.0}};
    // Walk link 60 runs from road node 1 to stop 101 with length 10. The forward link takes
    // bearing 20 from the second bearing field, and its return gets 200, that is 20 + 180.
    supply.transit_walk.push_back({60, 1, 101, 10, 20, 10});
    supply.micromobility_agencies.push_back({1});
    velmora::io::Micromobility_Docks dock;
    dock.dock_id = 300;
    // The dock refers to its agency through a shared record built from a copy of agency 1's row.
    dock.agency_id = std::make_shared<velmora::io::Micromobility_Agencies>(supply.micromobility_agencies[0]);
    dock.x = 200;
    dock.y = 20;
    // Only regular docks are set, so the link into the dock reports 0 charging docks.
    dock.regular_docks = 4;
    supply.micromobility_docks.push_back(dock);
    // Bike link 61 runs from stop 102 to dock 300. The forward link keeps bearing 20, and the
    // return gets 190, which is the first bearing field 10 plus 180.
    supply.transit_bike.push_back({61, 102, 300, 10, 20, 10});
    return supply;
}

// Stop 103 and transit link 52 from stop 102 to it extend pattern 100 to two links and three stops; the
// trip's timetable is replaced by the given (arrival, departure) pairs.
void two_link_pattern(Supply_Network& s, const std::vector<std::pair<double, double>>& times)
{
    // Stop 103 lies 200 past stop 102, as stop 102 lies past stop 101; it is in zone 1 and has no
    // parking.
    s.transit_stops.push_back({103, 1, 1, 0, 400, 10, 0, 0});
    // Link 52 runs from stop 102 to stop 103 on pattern 100, with the same length and type as link
    // 50.
    s.transit_links.push_back({52, 102, 103, 100, 200, 3});
    s.transit_pattern_links.push_back({100, 1, 52});
    // The old two-row timetable is dropped, so the rows come only from times. Callers give one
    // pair per stop, one more than the pattern's links, unless a case means to break that rule.
    s.transit_schedule.clear();
    // Each pair's position in the vector becomes its row's index, so the rows are written with
    // indexes 0, 1, 2 in order.
    for (std::size_t i = 0; i < times.size(); ++i)
        s.transit_schedule.push_back({1000, static_cast<int>(i), times[i].first, times[i].second});
}

// Three links: stop 104 and link 53 after the two-link pattern.
void three_link_pattern(Supply_Network& s)
{
    // Four stops for three links. Each stop is reached 60 s after the one before, with no dwell,
    // so the strict rise of arrivals and of departures holds.
    two_link_pattern(s, {{0, 0}, {60, 60}, {120, 120}, {180, 180}});
    s.transit_stops.push_back({104, 1, 1, 0, 600, 10, 0, 0});
    s.transit_links.push_back({53, 103, 104, 100, 200, 3});
    // Link 53 takes index 2, so prior seq_num values 0 to 2 are valid and 3 is one past the end.
    s.transit_pattern_links.push_back({100, 2, 53});
}

// Cases append one or more comma-separated value tuples to make the whole statement; each tuple
// follows the column order given here.
const char* const prior_row =
    "INSERT INTO Transit_Priors (pattern_id, arrival_hour, link_id, seq_num, cnt, alpha, beta) VALUES ";

// One case: the supply (with SQL run on the written file, foreign keys off), the settings, and either the
// message of the runtime error the reading stops with, with lines its log must hold, or a check of the
// network.
struct Case
{
    // The name becomes the test's name at the instantiation below and is what PrintTo shows. Each
    // name must therefore be unique and made only of letters and digits.
    std::string name;
    // Edits the fixture's supply and settings before the database is written; null leaves both as
    // the fixture made them.
    std::function<void(Supply_Network&, Supply_Reader_Settings&)> build;
    // Extra statements run on the written file after foreign keys are turned off; an empty string
    // skips them.
    std::string sql;
    // Empty means the reading must succeed. Otherwise this is the message the runtime error that
    // stops the reading must carry.
    std::string error;
    // Each entry must appear in the captured log, ending at a line end. One entry may span several
    // lines joined by newlines.
    std::vector<std::string> logged;
    // Runs on the network after a successful read; it is used only when error is empty.
    std::function<void(const Network&)> check;
};

// Lets gtest print a case by its name in failure output instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// gtest builds a fresh fixture for every case: supply, settings, world and network. No case sees
// another's edits.
class Transit_Links : public traffic_test::Runtime_Errors, public testing::WithParamInterface<Case>
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        // The process id in the file name keeps test processes that run at once from writing the
        // same file in the shared temp directory.
        path = std::filesystem::temp_directory_path() /
               ("transit_links_" + std::to_string(::getpid()) + "-Supply.sqlite");
        // Walk, bike and transit tables are read only with multimodal routing, as the last case
        // shows by turning it off.
        settings.multimodal_routing = true;
    }
    void TearDown() override
    {
        // The handle is released before its file is removed, so the database is closed when the
        // file goes.
        db.reset();
        std::filesystem::remove(path);
        Runtime_Errors::TearDown();
    }

    void write(const std::string& sql)
    {
        // Writes the supply to a new database file at path and keeps the handle that the reading
        // uses.
        db = velmora::test::write_supply_database(supply, path);
        if (sql.empty())
            return;
        // With foreign keys off, SQLite accepts rows that name patterns absent from every table.
        // That is how the prior cases reach the reader's own checks.
        db->execute("PRAGMA foreign_keys = OFF");
        std::istringstream statements(sql);
        // Statements are split at every semicolon, so SQL here must not hold a semicolon inside a
        // string. Pieces of only spaces, such as the one after the last semicolon, are skipped.
        for (std::string statement; std::getline(statements, statement, ';');)
            if (statement.find_first_not_of(' ') != std::string::npos)
                db->execute(statement);
    }

    std::filesystem::path path;
    Supply_Network supply = multimodal_network();
    Supply_Reader_Settings settings;
    velmora::io::db_handle db;
    // Members are built in declaration order: the engine types are registered before the test
    // world, and the network is built after the world. They are destroyed in reverse order.
    Transit_Types types;
    traffic_test::Test_World world{2, 7200};
    Network network;
};

TEST_P(Transit_Links, Reads)
{
    const Case& c = GetParam();
    if (c.build)
        c.build(supply, settings);
    // The database is written after build runs, so edits to supply reach the file; edits to
    // settings matter only for the read.
    write(c.sql);
    traffic_test::Log_Capture log;
    // The reading is wrapped in a lambda so that expect_error can run it and catch the error it
    // stops with.
    const auto read = [&] { network.db_reader().read_network_data(db, settings); };
    // A success case runs its check and returns, so its logged list is never looked at.
    if (c.error.empty() && c.check)
    {
        read();
        c.check(network);
        return;
    }
    // On the error path the message must match first, and then each expected log line must be
    // found.
    expect_error(read, c.error);
    for (const std::string& line : c.logged)
        EXPECT_NE(log.text().find(line + "\n"), std::string::npos) << line << "\n" << log.text();
}

// Links are keyed by id and direction: 0 is the row's from-to direction, and 1 is the return built
// for walk and bike links.
const Link* link(const Network& n, unsigned id, unsigned dir)
{
    return n.get_link_ptr({id, dir});
}
const Intersection* stop(const Network& n, int id)
{
    // The result of find is dereferenced without a check, so the stop must have been read.
    return *n.io_maps.transit_stop_id_to_ptr.find(id);
}
const Multimodal_Link_Attributes* attributes(const Network& n, const Link* l)
{
    // Multimodal attributes are kept by link uuid; a link without them, such as a walk link, gives
    // null.
    return n.multimodal_links.find(l->uuid);
}

const Case cases[] = {
    {"WalkBikeAndTransitLinks",
     nullptr,
     "",
     "",
     {},
     [](const Network& n)
     {
         const Intersection* node_1 = n.get_intersection_by_uuid(1);
         const Link* walk = link(n, 60, 0);
         EXPECT_EQ(walk->link_type, WALK);
         EXPECT_EQ(walk->bearing, 20);
         EXPECT_EQ(walk->upstream_intersection, node_1);
         EXPECT_EQ(walk->downstream_intersection, stop(n, 101));
         EXPECT_EQ(walk->length, 10.0f);
         EXPECT_EQ(walk->uuid, 120);
         // The walk link carries no multimodal attributes.
         EXPECT_EQ(attributes(n, walk), nullptr);
         const Link* walk_back = link(n, 60, 1);
         // The return bearing is the forward 20 plus 180.
         EXPECT_EQ(walk_back->bearing, 200);
         EXPECT_EQ(walk_back->upstream_intersection, stop(n, 101));
         // The return leaves stop 101, which lies in zone 1, and takes that zone.
         EXPECT_EQ(walk_back->zone, 1);

         const Link* bike = link(n, 61, 0);
         EXPECT_EQ(bike->link_type, BIKEWAY);
         EXPECT_EQ(bike->bearing, 20);
         // The bike return bearing is 10 + 180, taken from the row's first bearing field.
         EXPECT_EQ(link(n, 61, 1)->bearing, 190);
         // Into the dock: its 4 regular docks, three times; no charging docks.
         ASSERT_NE(attributes(n, bike), nullptr);
         for (const auto& [regular, charging] : attributes(n, bike)->dock_counts)
         {
             EXPECT_EQ(regular, 4);
             EXPECT_EQ(charging, 0);
         }
         // Only the link that ends at the dock carries dock counts; the link from dock 300 back to
         // stop 102 has no attributes.
         EXPECT_EQ(attributes(n, link(n, 61, 1)), nullptr);

         const Link* transit = link(n, 50, 0);
         // Type 3 in the row makes this a bus link.
         EXPECT_EQ(transit->link_type, BUS);
         EXPECT_EQ(transit->bearing, 0);
         EXPECT_EQ(transit->length, 200.0f);
         // Link 50 leaves stop 101 and so lies in zone 1.
         EXPECT_EQ(transit->zone, 1);
         // Link 50 has no return: asking for direction 1 gives null.
         EXPECT_EQ(n.get_link_ptr({50, 1}, true), nullptr);
         const Multimodal_Link_Attributes* on_pattern = attributes(n, transit);
         ASSERT_NE(on_pattern, nullptr);
         // Pattern 100 is the only pattern, so it sits at index 0.
         const auto* pattern = n.transit_patterns.at(0);
         EXPECT_EQ(on_pattern->pattern, pattern);
         EXPECT_EQ(on_pattern->pattern_index, 0);
         EXPECT_FALSE(on_pattern->first_transit);
         // Stop 101, where link 50 begins, has its parking flag set.
         EXPECT_TRUE(on_pattern->stop_has_parking);
         EXPECT_EQ(pattern->links, (std::vector<Link*>{n.get_link_ptr({50, 0})}));
         EXPECT_EQ(pattern->num_links, 1);
         EXPECT_EQ(pattern->trips, (std::vector<Trip*>{n.transit_vehicle_trips.at(0)}));
         // The prior matrices have 24 rows, one per hour of arrival, and one column per pattern
         // link; this one-link pattern has one column.
         EXPECT_EQ(pattern->prior_alpha.rows(), 24u);
         EXPECT_EQ(pattern->prior_alpha.columns(), 1u);
         EXPECT_EQ(pattern->prior_beta.columns(), 1u);

         // The stop's lists of every kind hold the new links.
         EXPECT_EQ(stop(n, 101)->all_outbound_links,
                   (std::vector<Link*>{n.get_link_ptr({60, 1}), n.get_link_ptr({50, 0})}));
         // Return walk link (60, 1) leaves stop 101 and forward link (60, 0) arrives there, both
         // in the stop's all-kinds lists.
         EXPECT_EQ(stop(n, 101)->all_inbound_links, (std::vector<Link*>{n.get_link_ptr({60, 0})}));
         // Stop 101's plain outbound list stays empty while its walk and transit links sit in the
         // all-kinds lists.
         EXPECT_TRUE(stop(n, 101)->outbound_links.empty());
         // At the stop the walk link meets the transit link and its own return.
         std::vector<int> types;
         for (const auto* m : walk->all_outbound_turn_movements)
             types.push_back(m->movement_type);
         // The movements follow the order of stop 101's outbound links: first the walk return,
         // then transit link 50.
         EXPECT_EQ(types, (std::vector<int>{WALK_TO_WALK, WALK_TO_TRANSIT}));
         types.clear();
         for (const auto* m : transit->all_outbound_turn_movements)
             types.push_back(m->movement_type);
         // Link 50 ends at stop 102, where bike link 61 leaves. The pattern has no second link, so
         // no transit-to-transit movement follows.
         EXPECT_EQ(types, (std::vector<int>{TRANSIT_TO_BIKE}));
     }},
    {"LinksLeavingAStopOrDockInNoZoneBelongToNoZone",
     nullptr,
     "",
     "",
     {},
     [](const Network& n)
     {
         // Bike link 61 leaves stop 102 (zone 0) forward and dock 300 backward. Both lie outside
         // any zone, so neither direction gets a zone.
         for (const Link* l : {link(n, 61, 0), link(n, 61, 1)})
         {
             EXPECT_EQ(l->zone, no_zone);
             EXPECT_EQ(l->zone_index, -1);
         }
         // No zone object exists for the no-zone id.
         EXPECT_EQ(n.find_zone(no_zone), nullptr);
         const auto* zone = n.find_zone(1);
         ASSERT_NE(zone, nullptr);
         EXPECT_EQ(zone->links.size(), 2u + 3u); // road link 1 both ways; walk 60 both ways; transit 50
         // A link's zone_index holds the internal id of its zone, not the zone's own id.
         EXPECT_EQ(link(n, 50, 0)->zone_index, zone->internal_id);
     }},
    {"ZoneIdOfNoZoneStops",
     [](Supply_Network& s, Supply_Reader_Settings&) { s.add_zone(-1, 0, 0); },
     "",
     "Zone -1: the id is kept for stops and docks that lie in no zone",
     {},
     nullptr},
    {"WalkLinkAfterRoadLinkOfTheSameIdStops",
     [](Supply_Network& s, Supply_Reader_Settings&)
     {
         // Road link 7 runs both ways between nodes 1 and 2. Walk link 7, from node 2 to stop 102,
         // then needs the key (7, 0) that the road link already holds.
         s.add_two_way(7, 1, 2);
         s.transit_walk.push_back({7, 2, 102, 0, 0, 10});
     },
     "",
     "Duplicate link added: 7, 0 (Transit_Walk row with walk_link 7; a link of this id and direction was read from "
     "Link)",
     {},
     nullptr},
    {"BearingsKeepTheSignOfTheirDegrees",
     [](Supply_Network& s, Supply_Reader_Settings&)
     {
         // Walk 60 has bearing 370 and walk 62 has -30; bike 63 has -200 in its first field.
         s.transit_walk = {{60, 1, 101, 0, 370, 10}, {62, 2, 102, 0, -30, 10}};
         s.transit_bike.push_back({63, 2, 101, -200, 0, 10});
     },
     "",
     "",
     {},
     [](const Network& n)
     {
         // 370 is reduced to 10, and the return adds 180 to give 190.
         EXPECT_EQ(link(n, 60, 0)->bearing, 10);
         EXPECT_EQ(link(n, 60, 1)->bearing, 190);
         // A negative bearing keeps its sign: -30, with return -30 + 180 = 150.
         EXPECT_EQ(link(n, 62, 0)->bearing, -30);
         EXPECT_EQ(link(n, 62, 1)->bearing, 150);
         // The bike return takes the first field: -200 + 180 = -20, again with its sign kept.
         EXPECT_EQ(link(n, 63, 1)->bearing, -20);
     }},
    {"NodeThatIsAStopAndARoadNodeStops",
     [](Supply_Network& s, Supply_Reader_Settings&)
     {
         // Stop 1 shares its id with road node 1, so walk link 60's from_node 1 matches two node
         // tables.
         s.transit_stops.push_back({1, 1, 1, 0, 0, 0, 0, 0});
         // The walk table is replaced so that only link 60 names the shared id.
         s.transit_walk = {{60, 1, 101, 0, 0, 10}};
     },
     "",
     "Walk link's node A maps to multiple node tables (transit, drive, micromobility). Naming conflict! "
     "Transit_Walk row with walk_link 60: from_node 1 is a transit stop (Transit_Stops) and a road node (Node)",
     {"WARN Link ID: 60", "WARN Node A: 1", "WARN Node B: 101", "WARN downstream2: 0"},
     nullptr},
    {"StopIdEqualToAnotherStopsUuidStops",
     [](Supply_Network& s, Supply_Reader_Settings&)
     {
         // Stops 4, 101 and 102 take uuids 3, 4 and 5: stop 4 is found by its id and, as uuid 4, as stop 101.
         s.transit_stops.push_back({4, 1, 1, 0, 0, 0, 0, 0});
         // Only to_node names the clashing id 4, so the error speaks of node B.
         s.transit_walk = {{60, 1, 4, 0, 0, 10}};
     },
     "",
     "Walk link's node B maps to multiple node tables (transit, drive, micromobility). Naming conflict! "
     "Transit_Walk row with walk_link 60: to_node 4 is a transit stop (Transit_Stops) and the uuid of transit stop "
     "101",
     {},
     nullptr},
    {"WalkNodeOfNoTableStops",
     [](Supply_Network& s, Supply_Reader_Settings&) {
         // Node B is 999, which no stop, road node or dock has.
         s.transit_walk = {{60, 1, 999, 0, 0, 10}};
     },
     "",
     "Walk link 60 to node B maps to nothing: Transit_Walk.to_node 999 is no transit stop, road node or dock",
     {"WARN Node B: 999", "WARN downstream1: 0"},
     nullptr},
    {"BikeNodeOfNoTableStops",
     [](Supply_Network& s, Supply_Reader_Settings&) {
         // from_node 998 matches nothing, so the message names node A.
         s.transit_bike = {{61, 998, 300, 0, 0, 10}};
     },
     "",
     "Bike link 61 to node A maps to nothing: Transit_Bike.from_node 998 is no transit stop, road node or "
     "dock",
     {},
     nullptr},
    {"CommuterRailFromItsGtfsType",
     [](Supply_Network& s, Supply_Reader_Settings&) { s.transit_links[0].type = 2; },
     "",
     "",
     {},
     [](const Network& n) { EXPECT_EQ(link(n, 50, 0)->link_type, COMMUTER_RAIL); }},
    {"UnknownGtfsTypeStops",
     [](Supply_Network& s, Supply_Reader_Settings&) { s.transit_links[0].type = 9; },
     "",
     "Transit_Links row with transit_link 50: type 9 is an unknown GTFS type ID",
     {},
     nullptr},
    {"TransitLinkToAStopNotReadStops",
     [](Supply_Network& s, Supply_Reader_Settings&) { s.transit_links[0].to_node = 109; },
     "",
     "Transit_Links row with transit_link 50 names to_node 109, which was not read",
     {},
     nullptr},
    {"TransitLinkFromARoadNodeStops",
     [](Supply_Network& s, Supply_Reader_Settings&) { s.transit_links[0].from_node = 1; },
     "",
     "Transit_Links row with transit_link 50 names from_node 1, which was not read",
     {},
     nullptr},
    {"TransitLinkOfAPatternNotReadStops",
     [](Supply_Network& s, Supply_Reader_Settings&) { s.transit_links[0].pattern_id = 999; },
     "",
     "Transit_Links row with transit_link 50 names pattern_id 999, which was not read",
     {},
     nullptr},
    {"PatternLinkOfAPatternNotReadStops",
     [](Supply_Network& s, Supply_Reader_Settings&) { s.transit_pattern_links[0].pattern_id = 999; },
     "",
     "Transit_Pattern_Links row with index 0 names pattern_id 999, which was not read",
     {},
     nullptr},
    {"PatternLinkOfALinkNotReadStops",
     [](Supply_Network& s, Supply_Reader_Settings&) { s.transit_pattern_links[0].transit_link = 77; },
     "",
     "Transit_Pattern_Links row with pattern_id 100 and index 0 names transit_link 77, which was not read",
     {},
     nullptr},
    {"PatternLinksWithAGapStop",
     [](Supply_Network& s, Supply_Reader_Settings&)
     {
         // Three stops for two links is a valid timetable, so only the index gap is left to stop
         // the reading.
         two_link_pattern(s, {{0, 0}, {60, 60}, {120, 120}});
         // The indexes become 0 and 2. The message names 2 and the index 1 it expected.
         s.transit_pattern_links[1].index = 2;
     },
     "",
     "The pattern 100 has an index inconsistency: 2 (Transit_Pattern_Links row with pattern_id 100 and index 2, "
     "where index 1 comes next)",
     {},
     nullptr},
    {"PatternLinkOfAnotherPatternStops",
     [](Supply_Network& s, Supply_Reader_Settings&)
     {
         // Pattern 101, on route 10, owns link 51 from stop 102 back to stop 101.
         s.transit_patterns.push_back({101, 10, 0, 0, 0});
         s.transit_links.push_back({51, 102, 101, 101, 200, 3});
         // Pattern 100's only pattern link now names link 51, which the link table gives to
         // pattern 101.
         s.transit_pattern_links[0].transit_link = 51;
     },
     "",
     "The pattern link on link table:101 does not match the pattern on the pattern links table: 100",
     {},
     nullptr},
    {"PatternLinkOnAWalkLinkStops",
     [](Supply_Network& s, Supply_Reader_Settings&) { s.transit_pattern_links[0].transit_link = 60; },
     "",
     "The pattern link on link table:none does not match the pattern on the pattern links table: 100",
     {},
     nullptr},
    {"TripWithOneStopTooManyStops",
     [](Supply_Network& s, Supply_Reader_Settings&) {
         // Three schedule rows for a pattern of one link, one more than the two its stops allow.
         s.transit_schedule.push_back({1000, 2, 120.0, 120.0});
     },
     "",
     "Inconsistency between the pattern's links and the trip's stops: Transit_Trips row with trip_id 1000 has 3 "
     "Transit_Trips_Schedule row(s), its pattern 100 has 1 Transit_Pattern_Links row(s): a trip stops once more "
     "than its pattern has links",
     {"ERROR Inconsistency between at least two of the following:", "ERROR Trip ID: 1000",
      "ERROR Pattern ID: 100", "ERROR Links sequence size of the pattern: 1",
      "ERROR Arrival times sequence size of the trip: 3",
      "ERROR Departure times sequence size of the trip: 3"},
     nullptr},
    {"PatternWithoutLinksTakesOneStopTrips",
     [](Supply_Network& s, Supply_Reader_Settings&)
     {
         // With no pattern links and no transit links the pattern has no links, so a single stop
         // row is the timetable that fits.
         s.transit_pattern_links.clear();
         s.transit_links.clear();
         s.transit_schedule = {{1000, 0, 0.0, 0.0}};
     },
     "",
     "",
     {},
     [](const Network& n)
     {
         const auto* pattern = n.transit_patterns.at(0);
         EXPECT_EQ(pattern->num_links, 0);
         EXPECT_EQ(pattern->prior_alpha.rows(), 24u);
         // With no links the prior matrices keep their 24 rows but have no columns.
         EXPECT_EQ(pattern->prior_alpha.columns(), 0u);
         EXPECT_EQ(pattern->trips.size(), 1u);
     }},
    {"ArrivalsNotIncreasingStop",
     [](Supply_Network& s, Supply_Reader_Settings&) {
         // Arrivals 0, 60, 60 repeat at indexes 1 and 2; arrivals must rise strictly. The log
         // names link 52 at index 1, the link that leaves that stop, and no link at index 2, the
         // last stop.
         two_link_pattern(s, {{0, 0}, {60, 60}, {60, 70}});
     },
     "",
     "Arrival sequence timing error! Transit_Trips_Schedule rows with trip_id 1000 and index 1 and 2: arrival 60 "
     "is not after 60",
     {"ERROR Arrival sequence timing error!\nERROR Trip ID: 1000\nERROR Pattern ID: 100\n"
      "ERROR Internal sequence number (0 start): 1\nERROR Link ID: 52\nERROR Arrival: 60\n"
      "ERROR Internal sequence number (0 start): 2\nERROR Arrival: 60"},
     nullptr},
    {"DeparturesNotIncreasingStop",
     [](Supply_Network& s, Supply_Reader_Settings&) {
         // Departures at indexes 0 and 1 are both 50, so the departure check fails while the
         // arrivals 0, 40, 60 still rise.
         two_link_pattern(s, {{0, 50}, {40, 50}, {60, 70}});
     },
     "",
     "Departure sequence timing error! Transit_Trips_Schedule rows with trip_id 1000 and index 0 and 1: departure "
     "50 is not after 50",
     {"ERROR Departure sequence timing error!\nERROR Trip ID: 1000\nERROR Pattern ID: 100\n"
      "ERROR Internal sequence number (0 start): 0\nERROR Link ID: 50\nERROR Departure: 50\n"
      "ERROR Internal sequence number (0 start): 1\nERROR Link ID: 52\nERROR Departure: 50"},
     nullptr},
    {"DepartureBeforeArrivalAtTheLastStopStops",
     [](Supply_Network& s, Supply_Reader_Settings&) {
         // At the last stop, departure 59 comes before arrival 60.
         s.transit_schedule[1] = {1000, 1, 60.0, 59.0};
     },
     "",
     "Departure before arrival error! Transit_Trips_Schedule row with trip_id 1000 and index 1: departure 59 is "
     "before arrival 60",
     {"ERROR Departure before arrival error!\nERROR Trip ID: 1000\nERROR Pattern ID: 100\n"
      "ERROR Internal sequence number (0 start): 1\nERROR Arrival: 60\nERROR Departure: 59"},
     nullptr},
    {"TripsByFirstDepartureInReadingOrderOnTies",
     [](Supply_Network& s, Supply_Reader_Settings&)
     {
         // Trip 1000 leaves its first stop at 5 s.
         s.transit_schedule = {{1000, 0, 0.0, 5.0}, {1000, 1, 60.0, 60.0}};
         // Trip 1001 leaves at 9 s; trips 1002 and 1003 leave at 5 s, tying with trip 1000.
         for (std::int64_t trip : {1001, 1002, 1003})
         {
             s.transit_trips.push_back({trip, 0, 100, 0, 0, 0});
             s.transit_schedule.push_back({trip, 0, 0.0, trip == 1001 ? 9.0 : 5.0});
             s.transit_schedule.push_back({trip, 1, 60.0, 60.0});
         }
         // Equal arrival and departure at a stop are accepted.
         s.transit_schedule.push_back({1004, 0, 0.0, 0.0});
         s.transit_schedule.push_back({1004, 1, 60.0, 60.0});
         // Trip 1004 is the last trip row read but leaves first, at 0 s.
         s.transit_trips.push_back({1004, 0, 100, 0, 0, 0});
     },
     "",
     "",
     {},
     [](const Network& n)
     {
         std::vector<std::int64_t> order;
         for (const Trip* trip : n.transit_patterns.at(0)->trips)
             order.push_back(trip->trip_id);
         // Trips are sorted by first departure: 1004 at 0, then 1000, 1002 and 1003 at 5 in the
         // order their rows were read, then 1001 at 9.
         EXPECT_EQ(order, (std::vector<std::int64_t>{1004, 1000, 1002, 1003, 1001}));
     }},
    {"PriorAtHourAndSequence",
     [](Supply_Network& s, Supply_Reader_Settings& settings)
     {
         // Three links give sequence columns 0 to 2. Priors are read only with real-time load
         // estimation, as a later case shows.
         three_link_pattern(s);
         settings.real_time_load_estimation = true;
     },
     std::string(prior_row) + "(100, 23.9, 0, 2, 7, 1.5, 2.5), (100, 0.2, 0, 0, 0, 3, 4)",
     "",
     {},
     [](const Network& n)
     {
         const auto* pattern = n.transit_patterns.at(0);
         ASSERT_EQ(pattern->prior_alpha.columns(), 3u);
         // Row (23.9, seq 2) lands at row 23, column 2, and row (0.2, seq 0) at row 0, column 0:
         // the hour is cut down to its whole hour.
         EXPECT_EQ(pattern->prior_alpha(23, 2), 1.5f);
         EXPECT_EQ(pattern->prior_beta(23, 2), 2.5f);
         EXPECT_EQ(pattern->prior_alpha(0, 0), 3.0f);
         // Cells that no row fills stay at 0.
         EXPECT_EQ(pattern->prior_alpha(23, 1), 0.0f);
     }},
    {"PriorBeyondTheLinksStops",
     [](Supply_Network& s, Supply_Reader_Settings& settings)
     {
         // seq_num 3 is one past the last of the three links.
         three_link_pattern(s);
         settings.real_time_load_estimation = true;
     },
     std::string(prior_row) + "(100, 23.9, 0, 3, 7, 1.5, 2.5)",
     "Transit_Priors row with position 0: seq_num is 3, above 2 (allowed 0 to 2)",
     {},
     nullptr},
    {"PriorAtHour24Stops",
     [](Supply_Network& s, Supply_Reader_Settings& settings)
     {
         // Hour 24 would need a 25th row; the upper limit is 23.999.
         three_link_pattern(s);
         settings.real_time_load_estimation = true;
     },
     std::string(prior_row) + "(100, 24, 0, 2, 7, 1.5, 2.5)",
     "Transit_Priors row with position 0: arrival_hour is 24, above 23.999 (allowed 0 to 23.999)",
     {},
     nullptr},
    {"PriorsOnlyWithRealTimeLoadEstimation",
     [](Supply_Network& s, Supply_Reader_Settings&) { three_link_pattern(s); },
     std::string(prior_row) + "(100, 23.9, 0, 3, 7, 1.5, 2.5)",
     "",
     {},
     [](const Network& n) { EXPECT_EQ(n.transit_patterns.at(0)->prior_alpha(23, 2), 0.0f); }},
    {"PriorOfAPatternNotReadStops",
     [](Supply_Network&, Supply_Reader_Settings& settings) { settings.real_time_load_estimation = true; },
     std::string(prior_row) + "(999, 1, 0, 0, 0, 1, 1)",
     "Encountered an error while reading row 0 of the 'Transit_Priors' table: Transit_Priors row names pattern_id "
     "999, which is not in Transit_Patterns",
     {},
     nullptr},
    {"NoLinksOfTheseTablesWithoutMultimodalRouting",
     [](Supply_Network& s, Supply_Reader_Settings& settings)
     {
         // Without multimodal routing, walk link 1 is not read, so it never meets road link 1,
         // even with real-time load estimation on.
         settings.multimodal_routing = false;
         settings.real_time_load_estimation = true;
         s.transit_walk.push_back({1, 1, 2, 0, 0, 10}); // would collide with road link 1
     },
     "",
     "",
     {},
     [](const Network& n)
     {
         // Only road link 1 remains, in its two directions.
         EXPECT_EQ(n.links.size(), 2u);
         EXPECT_TRUE(n.multimodal_links.empty());
     }},
};

// Each case becomes one test named after its case.
INSTANTIATE_TEST_SUITE_P(Multimodal, Transit_Links, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });
} // namespace
