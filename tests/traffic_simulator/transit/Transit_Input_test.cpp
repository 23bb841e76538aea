// Transit, walk and bike rows that cannot be right, and references to walk links that were not read, stop the
// reading at start-up with a message that names the table, the row and the column.
#include <filesystem>
#include <ostream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/supply_builder.h"
#include "io/Database.h"
#include "io/Supply-odb.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/Test_World.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/Transit_Test_Support.h"

namespace
{
using namespace Network_Components::Implementations;
using Network = Integrated_Network_Implementation;

// Bus line 10 of agency 1 (30 seated, 50 in all): transit link 50 (200 m) from stop 101 (zone 1) to stop 102 (in
// no zone), trip 1000 at both stops; walk link 60 from road node 1 to stop 101, bike link 61 from stop 102 to
// road node 2; fare 1 at 2 dollars. Walk 60 is 0 m long and the route's seats fill it: values at their bounds.
velmora::test::Supply_Network bus_line()
{
    // Starts from the shared bus line and replaces its stops, schedule and capacities with the
    // values that the messages below name.
    velmora::test::Supply_Network supply = transit_test::bus_line_network();
    // Seats are raised to the route's total of 50, the most the checks allow;
    // RouteSeatsAboveTotal's 60 steps past it.
    supply.transit_routes[0].seated_capacity = 50;
    supply.transit_stops = {{101, 1, 1, 0, 0, 10, 0, 0}, {102, 1, 0, 0, 200, 10, 0, 0}};
    // Transit link 50 runs from stop 101 to stop 102; the 32-bit and duplicate-id cases rewrite
    // its id and its from_node.
    supply.transit_links.push_back({50, 101, 102, 100, 200, 3});
    // Pattern 100 has one link, at index 0, to match the trip's two stop rows; PatternLinkIndexGap
    // moves it to index 1.
    supply.transit_pattern_links.push_back({100, 0, 50});
    // Trip 1000 arrives at 0 and leaves at 10 at index 0, then arrives at 60 and leaves at 70 at
    // index 1. For example, DeparturesNotAscending moves index 0's departure to 70, which ties
    // index 1.
    supply.transit_schedule = {{1000, 0, 0.0, 10.0}, {1000, 1, 60.0, 70.0}};
    // Walk link 60 runs from road node 1 to stop 101; WalkLengthNull, WalkBearingAbsurd and the
    // walk_link cases edit this row.
    supply.transit_walk.push_back({60, 1, 101, 0, 0, 0.0});
    // Bike link 61 ends on road node 2; StopIdIsARoadNodeId adds a stop with that id, so the node
    // maps to two tables.
    supply.transit_bike.push_back({61, 102, 2, 0, 0, 10});
    // Fare 1 at 2.0; FarePriceNull, FarePriceNegative and FareTransferDurationNegative edit this
    // row.
    supply.transit_fares.push_back({1, 1, 2.0, "USD", 0, 0, 0});
    return supply;
}

// Each test starts from a freshly written bus line database, edits it with SQL where needed, and
// reads it without rewriting it.
class Transit_Input : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        path = std::filesystem::temp_directory_path() /
               ("transit_input_" + std::to_string(::getpid()) + "-Supply.sqlite");
        settings.multimodal_routing = true;
        settings.multimodal_trip_interruption_scenario = true;
        settings.real_time_load_estimation = true;
        // Written once per test in SetUp; after this the tests edit the database directly rather
        // than the supply rows.
        db = velmora::test::write_supply_database(bus_line(), path);
        // With SQLite's foreign keys off, statements can name rows that do not exist, such as
        // agency_id 9 or pattern_id 999, so the reader's own checks are the ones that reject them.
        db->execute("PRAGMA foreign_keys = OFF");
    }
    void TearDown() override
    {
        db.reset();
        std::filesystem::remove(path);
        Runtime_Errors::TearDown();
    }
    // Reads the database as it stands, including any statements run on db after SetUp.
    void read() { network.db_reader().read_network_data(db, settings); }

    std::filesystem::path path;
    Supply_Reader_Settings settings;
    velmora::io::db_handle db;
    transit_test::Transit_Types types;
    traffic_test::Test_World world{2, 7200};
    // Declared last, so it is built after world and destroyed before it.
    Network network;
};

// The unchanged fixture must read: a 0 m walk link and seats equal to the total are within bounds.
TEST_F(Transit_Input, ValuesAtTheirBoundsRead)
{
    read();
    // Walk link 60 is looked up by id and direction 0, the same pair that the duplicate-link
    // messages name.
    EXPECT_EQ(network.get_link_ptr({60, 0})->length, 0.0f);
    EXPECT_EQ(network.transit_vehicle_trips.at(0)->trip_id, 1000);
}

// A bad row, made by one statement on the fixture, and the message the reading stops with.
struct Bad_Row
{
    // The suffix of the test name; it must be unique and hold only letters, digits and
    // underscores, as gtest requires of generated names.
    const char* name;
    // One statement, run on the fixture database before the reading.
    const char* sql;
    // The message that expect_error must see when the reading stops.
    const char* error;
};

// Each statement changes one value of bus_line, so the messages name its ids: walk_link 60,
// bike_link 61, transit_link 50, fare_id 1, route 10, pattern 100, trip 1000 and stop 101. 9e999
// overflows to infinity in SQLite, which gives the non-finite cases, and ids above 2147483647 give
// the 32-bit cases. Rows that put seats above a total also check a total taken from the route or
// the pattern, as with pattern seats of 60 against the route's 50.
const Bad_Row bad_rows[] = {
    {"WalkLengthNull", "UPDATE Transit_Walk SET length = NULL",
     "Transit_Walk row with walk_link 60: length is missing (NULL)"},
    {"BikeLengthNegative", "UPDATE Transit_Bike SET length = -5",
     "Transit_Bike row with bike_link 61: length is -5, below 0 (allowed 0 to 1e+06)"},
    {"TransitLengthAbsurd", "UPDATE Transit_Links SET length = 1e30",
     "Transit_Links row with transit_link 50: length is 1e+30, above 1e+06 (allowed 0 to 1e+06)"},
    {"TransitLengthInfinite", "UPDATE Transit_Links SET length = 9e999",
     "Transit_Links row with transit_link 50: length is not a finite number"},
    {"FarePriceNull", "UPDATE Transit_Fare_Attributes SET price = NULL",
     "Transit_Fare_Attributes row with fare_id 1: price is missing (NULL)"},
    {"FarePriceNegative", "UPDATE Transit_Fare_Attributes SET price = -1",
     "Transit_Fare_Attributes row with fare_id 1: price is -1, below 0 (allowed 0 to 10000)"},
    {"RouteWithoutRoom", "UPDATE Transit_Routes SET seated_capacity = 0, total_capacity = 0",
     "Transit_Routes row with route_id 10: total_capacity is 0, below 1 (allowed 1 to 10000)"},
    {"RouteSeatsAboveTotal", "UPDATE Transit_Routes SET seated_capacity = 60",
     "Transit_Routes row with route_id 10: seated_capacity 60 exceeds total_capacity 50"},
    {"RouteSeatsNegative", "UPDATE Transit_Routes SET seated_capacity = -1",
     "Transit_Routes row with route_id 10: seated_capacity is -1, below 0 (allowed 0 to 10000)"},
    {"PatternTotalNegative", "UPDATE Transit_Patterns SET total_capacity = -5",
     "Transit_Patterns row with pattern_id 100: total_capacity is -5, below 0 (allowed 0 to 10000)"},
    {"TripSeatsNegative", "UPDATE Transit_Trips SET seated_capacity = -1",
     "Transit_Trips row with trip_id 1000: seated_capacity is -1, below 0 (allowed 0 to 10000)"},
    {"ArrivalNull", "UPDATE Transit_Trips_Schedule SET arrival = NULL WHERE \"index\" = 1",
     "Transit_Trips_Schedule row with trip_id 1000 and index 1: arrival is missing (NULL)"},
    {"DepartureFarBelowZero", "UPDATE Transit_Trips_Schedule SET departure = -1e10 WHERE \"index\" = 0",
     "Transit_Trips_Schedule row with trip_id 1000 and index 0: departure is -1e+10, below 0 (allowed 0 to "
     "604800)"},
    {"DepartureAbsurd", "UPDATE Transit_Trips_Schedule SET departure = 1e9 WHERE \"index\" = 1",
     "Transit_Trips_Schedule row with trip_id 1000 and index 1: departure is 1e+09, above 604800 (allowed 0 "
     "to 604800)"},
    {"TripDesignCapacityAbsurd", "UPDATE Transit_Trips SET design_capacity = 2000000000",
     "Transit_Trips row with trip_id 1000: design_capacity is 2e+09, above 10000 (allowed 0 to 10000)"},
    {"FareTransferDurationNegative", "UPDATE Transit_Fare_Attributes SET transfer_duration = -60",
     "Transit_Fare_Attributes row with fare_id 1: transfer_duration is -60, below 0 (allowed 0 to 86400)"},
    {"WalkBearingAbsurd", "UPDATE Transit_Walk SET bearing_a = 100000",
     "Transit_Walk row with walk_link 60: bearing_a is 100000, above 720 (allowed -720 to 720)"},
    {"StopXInfinite", "UPDATE Transit_Stops SET x = 9e999 WHERE stop_id = 101",
     "Transit_Stops row with stop_id 101: x is not a finite number"},
    {"ArrivalText", "UPDATE Transit_Trips_Schedule SET arrival = '00:01:00' WHERE \"index\" = 1",
     "Encountered an error while reading row 1 of the 'Transit_Trips_Schedule' table: Transit_Trips_Schedule row "
     "holds arrival '00:01:00', which is not a number"},
    {"RouteTypeUnknown", "UPDATE Transit_Routes SET type = -1",
     "Transit_Routes row with route_id 10: type -1 is an unknown GTFS type ID"},
    // Seats above the total a row gives, or takes from its route or pattern.
    {"PatternSeatsAboveTotal", "UPDATE Transit_Patterns SET seated_capacity = 40, total_capacity = 30",
     "total_capacity < seated_capacity for pattern 100 Transit_Patterns row with pattern_id 100: seated_capacity "
     "40 exceeds total_capacity 30"},
    {"PatternSeatsAboveRouteTotal", "UPDATE Transit_Patterns SET seated_capacity = 60",
     "total_capacity < seated_capacity for pattern 100 Transit_Patterns row with pattern_id 100: seated_capacity "
     "60 exceeds total_capacity 50, the route's"},
    {"TripSeatsAboveTotal", "UPDATE Transit_Trips SET seated_capacity = 40, total_capacity = 30",
     "Total capacity must be greater than seated capacity! Transit_Trips row with trip_id 1000: seated_capacity "
     "40 exceeds total_capacity 30"},
    {"TripSeatsAbovePatternTotal", "UPDATE Transit_Trips SET seated_capacity = 60",
     "Total capacity must be greater than seated capacity! Transit_Trips row with trip_id 1000: seated_capacity "
     "60 exceeds total_capacity 50, the pattern's"},
    {"StopAgencyNotRead", "UPDATE Transit_Stops SET agency_id = 9 WHERE stop_id = 101",
     "Transit_Stops row with stop_id 101 names agency_id 9, which was not read"},
    {"StopFareZoneNotRead", "UPDATE Transit_Stops SET transit_zone_id = 9 WHERE stop_id = 101",
     "Transit_Stops row with stop_id 101 names transit_zone_id 9, which was not read"},
    {"TripModBeginAfterEnd", "INSERT INTO Transit_Trip_Mods (id, trip_id, begin, end) VALUES (4, 1000, 7200, 3600)",
     "Transit_Trip_Mods row with id 4: begin 7200 is after end 3600"},
    {"PriorOfAPatternNotRead",
     "INSERT INTO Transit_Priors (pattern_id, arrival_hour, seq_num, alpha, beta) VALUES (999, 8, 0, 1, 1)",
     "Encountered an error while reading row 0 of the 'Transit_Priors' table: Transit_Priors row names pattern_id "
     "999, which is not in Transit_Patterns"},
    // Messages that say where to look.
    {"PatternLinkIndexGap", "UPDATE Transit_Pattern_Links SET \"index\" = 1",
     "The pattern 100 has an index inconsistency: 1 (Transit_Pattern_Links row with pattern_id 100 and index 1, "
     "where index 0 comes next)"},
    {"ArrivalsNotAscending", "UPDATE Transit_Trips_Schedule SET arrival = 0, departure = 80 WHERE \"index\" = 1",
     "Arrival sequence timing error! Transit_Trips_Schedule rows with trip_id 1000 and index 0 and 1: arrival 0 is "
     "not after 0"},
    {"DeparturesNotAscending", "UPDATE Transit_Trips_Schedule SET departure = 70 WHERE \"index\" = 0",
     "Departure sequence timing error! Transit_Trips_Schedule rows with trip_id 1000 and index 0 and 1: departure "
     "70 is not after 70"},
    {"DepartureBeforeArrival", "UPDATE Transit_Trips_Schedule SET departure = 50 WHERE \"index\" = 1",
     "Departure before arrival error! Transit_Trips_Schedule row with trip_id 1000 and index 1: departure 50 is "
     "before arrival 60"},
    {"StopsBeyondThePatternsLinks", "INSERT INTO Transit_Trips_Schedule VALUES (1000, 2, 100.0, 110.0)",
     "Inconsistency between the pattern's links and the trip's stops: Transit_Trips row with trip_id 1000 has 3 "
     "Transit_Trips_Schedule row(s), its pattern 100 has 1 Transit_Pattern_Links row(s): a trip stops once more "
     "than its pattern has links"},
    {"StopIdIsARoadNodeId", "INSERT INTO Transit_Stops (stop_id, agency_id, x, y) VALUES (2, 1, 300, 10)",
     "Bike link's node B maps to multiple node tables (transit, drive, micromobility). Naming conflict! "
     "Transit_Bike row with bike_link 61: to_node 2 is a transit stop (Transit_Stops) and a road node (Node)"},
    {"WalkLinkIdOfATransitLink", "UPDATE Transit_Links SET transit_link = 60",
     "Duplicate link added: 60, 0 (Transit_Links row with transit_link 60; a link of this id and direction was "
     "read from Transit_Walk)"},
    {"WalkLinkIdOfARoadLink", "UPDATE Transit_Walk SET walk_link = 1",
     "Duplicate link added: 1, 0 (Transit_Walk row with walk_link 1; a link of this id and direction was read "
     "from Link)"},
    {"StopInUnknownZone", "UPDATE Transit_Stops SET zone = 7 WHERE stop_id = 101",
     "Transit_Stops row with stop_id 101 names zone 7, which is not in the Zone table"},
    {"StopIdBeyond32Bits", "UPDATE Transit_Stops SET stop_id = 4294967297 WHERE stop_id = 101",
     "Transit_Stops row with stop_id 4294967297: stop_id 4294967297 is outside the 32-bit range"},
    {"WalkNodeBeyond32Bits", "UPDATE Transit_Walk SET to_node = 4294967397",
     "Transit_Walk row with walk_link 60: to_node 4294967397 is outside the 32-bit range"},
    {"TransitNodeBeyond32Bits", "UPDATE Transit_Links SET from_node = 4294967397",
     "Transit_Links row with transit_link 50: from_node 4294967397 is outside the 32-bit range"},
    {"WalkLinkIdBeyond32Bits", "UPDATE Transit_Walk SET walk_link = 4294967397",
     "Encountered an error while reading row 0 of the 'Transit_Walk' table: Transit_Walk row with walk_link "
     "4294967397 holds walk_link 4294967397, which is outside -2147483648..2147483647"},
    {"BikeLinkIdBeyond32Bits", "UPDATE Transit_Bike SET bike_link = 4294967397",
     "Encountered an error while reading row 0 of the 'Transit_Bike' table: Transit_Bike row with bike_link "
     "4294967397 holds bike_link 4294967397, which is outside -2147483648..2147483647"},
    {"TransitLinkIdBeyond32Bits", "UPDATE Transit_Links SET transit_link = 4294967346",
     "Encountered an error while reading row 0 of the 'Transit_Links' table: Transit_Links row with transit_link "
     "4294967346 holds transit_link 4294967346, which is outside -2147483648..2147483647"},
    {"LocationWalkLinkNotRead", "UPDATE Location SET walk_link = 88888",
     "Location 1 names walk_link 88888, which was not read"},
    {"ParkingWalkLinkNotRead", "INSERT INTO Parking (parking, link, walk_link, zone) VALUES (5, 1, 88888, 1)",
     "Parking 5 names walk_link 88888, which was not read"},
};

// gtest finds this by argument-dependent lookup and prints a failing parameter by its name rather
// than as raw bytes.
void PrintTo(const Bad_Row& row, std::ostream* out) { *out << row.name; }

// The bus line fixture, run once for each bad_rows entry.
class Transit_Bad_Rows : public Transit_Input, public testing::WithParamInterface<Bad_Row>
{
};

TEST_P(Transit_Bad_Rows, StopTheReading)
{
    // The edit runs after SetUp has written the database and before the reading.
    db->execute(GetParam().sql);
    expect_error([&] { read(); }, GetParam().error);
}

// Test names come from each row's name, for example
// Transit/Transit_Bad_Rows.StopTheReading/WalkLengthNull.
INSTANTIATE_TEST_SUITE_P(Transit, Transit_Bad_Rows, testing::ValuesIn(bad_rows),
                         [](const testing::TestParamInfo<Bad_Row>& info) { return std::string(info.param.name); });
} // namespace
