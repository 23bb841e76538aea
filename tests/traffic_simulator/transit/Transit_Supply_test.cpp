// The transit supply read from the supply database: agencies and their fleets, fare zones, routes, fares and the
// fare models built from them, patterns, vehicle trips with their schedules, and trip interruptions.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/supply_builder.h"
#include "core/Memory_Allocation.h"
#include "core/World.h"
#include "io/Database.h"
#include "io/Supply-odb.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/Test_World.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/Transit_Test_Support.h"
#include "transit_agencies_operations/Transit_Agency_Implementation.h"
#include "transit_agencies_operations/Transit_Fare_Implementation.h"
#include "transit_agencies_operations/Transit_Fare_Rule_Implementation.h"
#include "transit_agencies_operations/Transit_Pattern_Implementation.h"
#include "transit_agencies_operations/Transit_Route_Implementation.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Event_Implementation.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Implementation.h"
#include "transit_agencies_operations/Transit_Zone_Implementation.h"

namespace
{
using namespace Network_Components::Implementations;
using velmora::test::Supply_Network;
using transit_test::Trip;
using Network = Integrated_Network_Implementation;

// Looks at the trips' pending flags at a fixed revision.
class Pending_Probe
    : public velmora::Velmora_Component<velmora::NULLTYPE, velmora::TypeList<Pending_Probe, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
public:
    // Records each trip's pending flag, in the order of trips, when the probe's event fires. It
    // then moves its next event to sub-iteration 0 of the iteration count the world reports. The
    // test expects each probe to record exactly once.
    static void Look(Pending_Probe* self, velmora::Event_Response& response)
    {
        for (const Trip* trip : self->trips) self->seen.push_back(trip->interruption_pending);
        response.next_sub_iteration = 0;
        response.next_iteration = velmora::World::Instance()->num_iterations();
    }

    // The trips to look at; they must be set before the event is loaded.
    std::vector<const Trip*> trips;
    // One flag per trip for each look, in the order of trips.
    std::vector<bool> seen;
};

// The engine types of the transit objects and the probe; registered before the world is initialised.
struct Transit_Types : transit_test::Transit_Types
{
    // Registering in the constructor makes the probe type ready when the fixture builds its types
    // member, which is built before its world.
    Transit_Types() { velmora::Register_Component<Pending_Probe>(); }
};

// Agency 1 runs route 10 (30 seated, 50 in all), pattern 100 on it and trip 1000 on the pattern, the last two
// taking their capacities from above. The pattern is transit link 50 from stop 1 to stop 2; the trip serves both.
Supply_Network transit_network()
{
    Supply_Network supply = transit_test::bus_line_network();
    // Both stops are in zone 1, 200 apart; they replace the base network's stops.
    supply.transit_stops = {{1, 1, 1, 0, 0, 10, 0, 0}, {2, 1, 1, 0, 200, 10, 0, 0}};
    supply.transit_links.push_back({50, 1, 2, 100, 200, 3});
    supply.transit_pattern_links.push_back({100, 0, 50});
    // Arrival equals departure at each stop, so there is no dwell.
    supply.transit_schedule = {{1000, 0, 0.0, 0.0}, {1000, 1, 60.0, 60.0}};
    return supply;
}

// Builds a fare record for agency 1 in USD. transfer is the transfer number the fare applies to,
// and duration is the transfer duration, 0 unless given.
velmora::io::Transit_Fare_Attributes fare(std::int64_t id, double price, int transfer, double duration = 0)
{
    return {id, 1, price, "USD", 0, transfer, duration};
}

// Only the id is set: a fare rule points to its zones through records that hold just the key.
std::shared_ptr<velmora::io::Transit_Zones> zone_record(std::int64_t id)
{
    auto zone = std::make_shared<velmora::io::Transit_Zones>();
    zone->transit_zone_id = id;
    return zone;
}

// One case: the supply (with SQL run on the written file, foreign keys off, for rows the schema refuses), the
// settings, and either the message of the runtime error the reading stops with or a check of the network.
struct Case
{
    std::string name;
    std::function<void(Supply_Network&, Supply_Reader_Settings&)> build;
    std::string sql;
    // Empty means the reading must succeed and check must run; otherwise this is the message the
    // stopping runtime error must carry.
    std::string error;
    std::function<void(const Network&)> check;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// A plain fixture that TEST_F can use without a parameter; the parameterised cases derive from it
// below.
class Transit_Supply : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        // The process id in the file name keeps test processes that run at once from sharing a
        // file.
        path = std::filesystem::temp_directory_path() /
               ("transit_supply_" + std::to_string(::getpid()) + "-Supply.sqlite");
        settings.multimodal_routing = true;
    }
    void TearDown() override
    {
        // The handle is released before its file is removed.
        db.reset();
        std::filesystem::remove(path);
        Runtime_Errors::TearDown();
    }

    // The default lets tests with no extra SQL call write().
    void write(const std::string& sql = {})
    {
        db = velmora::test::write_supply_database(supply, path);
        if (sql.empty()) return;
        // Rows such as a fare rule for fare 77 or a mod for trip 1001 can be stored only with
        // foreign keys off.
        db->execute("PRAGMA foreign_keys = OFF");
        std::istringstream statements(sql);
        for (std::string statement; std::getline(statements, statement, ';');)
            if (statement.find_first_not_of(' ') != std::string::npos) db->execute(statement);
    }
    // Reads the written database into the network with the current settings.
    void read() { network.db_reader().read_network_data(db, settings); }

    std::filesystem::path path;
    // Every test starts from this one-link network and edits its own copy.
    Supply_Network supply = transit_network();
    Supply_Reader_Settings settings;
    velmora::io::db_handle db;
    // Declared before world, so the engine types are registered before the world is built.
    Transit_Types types;
    traffic_test::Test_World world{2, 7200};
    Network network;
};

class Transit_Supply_Cases : public Transit_Supply, public testing::WithParamInterface<Case>
{
};

TEST_P(Transit_Supply_Cases, Reads)
{
    const Case& c = GetParam();
    if (c.build) c.build(supply, settings);
    write(c.sql);
    // Error cases end after the matching error, and their check is not run.
    if (!c.error.empty())
    {
        expect_error([&] { read(); }, c.error);
        return;
    }
    read();
    // check is called without a null test, so every success case must have one.
    c.check(network);
}

const Case cases[] = {
    {"BoardingFaresAreIncrements",
     [](Supply_Network& s, Supply_Reader_Settings&) {
         // The fares for transfers 0, 1 and 2 cost 2.0, 2.5 and 2.5; the last two allow 5400 s to
         // transfer.
         s.transit_fares = {fare(1, 2.0, 0, 0), fare(2, 2.5, 1, 5400), fare(3, 2.5, 2, 5400)};
     },
     "", "",
     [](const Network& n) {
         const auto* agency = n.transit_agencies.at(0);
         ASSERT_EQ(agency->boarding_fares.size(), 3u);
         EXPECT_FLOAT_EQ(agency->boarding_fares[0].value(), 2.0f);
         // Each boarding fare is the rise over the one before: 2.5 - 2.0 = 0.5, then 2.5 - 2.5 =
         // 0.
         EXPECT_FLOAT_EQ(agency->boarding_fares[1].value(), 0.5f);
         EXPECT_FLOAT_EQ(agency->boarding_fares[2].value(), 0.0f);
         // The duration is kept per transfer number, here 5400 for transfer 2.
         EXPECT_FLOAT_EQ(agency->transfer_durations[2].value(), 5400.0f);
         EXPECT_FALSE(agency->zone_based);
         // All three records stay in fares alongside the increments.
         EXPECT_EQ(agency->fares.size(), 3u);
     }},
    {"FallingBoardingFareStops",
     [](Supply_Network& s, Supply_Reader_Settings&) { s.transit_fares = {fare(1, 2.0, 0), fare(2, 1.5, 1)}; }, "",
     "Error in boarding based fare logic for agency: 1 and transfer number: 1", nullptr},
    {"TwoFirstBoardingFaresLeaveAGap",
     [](Supply_Network& s, Supply_Reader_Settings&) { s.transit_fares = {fare(1, 2.0, 0), fare(2, 2.5, 0)}; }, "",
     "Error in boarding based fare logic for agency: 1 and transfer number: 1", nullptr},
    {"NegativeTransferDurationStops",
     [](Supply_Network& s, Supply_Reader_Settings&) { s.transit_fares = {fare(1, 2.0, 0), fare(2, 2.5, 1, -1)}; },
     "", "Transit_Fare_Attributes row with fare_id 2: transfer_duration is -1, below 0 (allowed 0 to 86400)",
     nullptr},
    {"NegativeTransferNumberStops",
     [](Supply_Network& s, Supply_Reader_Settings&) { s.transit_fares = {fare(7, 2.0, -1)}; }, "",
     "Transit_Fare_Attributes row with fare_id 7 has transfer number -1; agency 1 has 1 fares, so it must lie in "
     "0 to 0",
     nullptr},
    {"TransferNumberBeyondTheFaresStops",
     [](Supply_Network& s, Supply_Reader_Settings&) { s.transit_fares = {fare(1, 2.0, 0), fare(8, 2.5, 2)}; }, "",
     "Transit_Fare_Attributes row with fare_id 8 has transfer number 2; agency 1 has 2 fares, so it must lie in "
     "0 to 1",
     nullptr},
    {"ZoneFaresMakeTheAgencyZoneBased",
     [](Supply_Network& s, Supply_Reader_Settings&) {
         // Agency 2 has no zones and no fares, for the check at the end.
         s.transit_agencies.push_back({2});
         // Zones 11 and 12, both of agency 1, in that order.
         s.transit_zones = {{11, 1}, {12, 1}};
         // A transfer number out of range does not matter to a zone-based agency.
         s.transit_fares = {fare(1, 3.0, 5)};
         velmora::io::Transit_Fare_Rules rule;
         rule.fare_id = std::make_shared<velmora::io::Transit_Fare_Attributes>(fare(1, 3.0, 5));
         // The rule names route 10 and runs from zone 12 to zone 11.
         rule.route_id = std::make_shared<velmora::io::Transit_Routes>(s.transit_routes[0]);
         rule.origin = zone_record(12);
         rule.destination = zone_record(11);
         rule.contains = zone_record(11);
         s.transit_fare_rules = {rule};
     },
     "", "",
     [](const Network& n) {
         const auto* agency = n.transit_agencies.at(0);
         EXPECT_TRUE(agency->zone_based);
         EXPECT_TRUE(agency->boarding_fares.empty());
         // Two zones give a 2 by 2 table, with rows by origin and columns by destination.
         ASSERT_EQ(agency->zone_fares.rows(), 2u);
         // Origin 12 was the second zone read (index 1) and destination 11 the first (index 0), so
         // the rule's 3.0 lands at (1, 0).
         EXPECT_FLOAT_EQ(agency->zone_fares(1, 0).value(), 3.0f);
         // The reverse pair has no rule and holds 0.
         EXPECT_FLOAT_EQ(agency->zone_fares(0, 1).value(), 0.0f);
         // The rule is reached through its fare and holds its route and zones as objects.
         const auto* rule = agency->fares.at(0)->rules.at(0);
         EXPECT_EQ(rule->route, n.transit_routes.at(0));
         EXPECT_EQ(rule->origin->zone_id, 12);
         EXPECT_EQ(rule->contains->zone_id, 11);
         // Agency 2 has neither zones nor fares.
         const auto* other = n.transit_agencies.at(1);
         // Agency 2's zone table is empty.
         EXPECT_EQ(other->zone_fares.rows(), 0u);
         EXPECT_EQ(other->zone_fares.columns(), 0u);
         EXPECT_TRUE(other->boarding_fares.empty());
     }},
    {"EveryAgencyHasTheDefaultBusFleet",
     [](Supply_Network& s, Supply_Reader_Settings&) { s.transit_agencies.push_back({2}); }, "", "",
     [](const Network& n) {
         ASSERT_EQ(n.transit_agencies.size(), 2u);
         for (const auto* agency : n.transit_agencies)
         {
             // Each agency gets a fleet with a record, and a vehicle chooser that points back at
             // that fleet.
             ASSERT_TRUE(agency->fleet && agency->fleet->fleet_record);
             EXPECT_EQ(agency->fleet->fleet_record->fleet, 0u);
             EXPECT_EQ(agency->fleet->fleet_record->name, "Default transit bus fleet");
             EXPECT_EQ(agency->fleet->vehicle_chooser->fleet, agency->fleet.get());
         }
         // Agencies are indexed in reading order, so agency 2 comes second.
         EXPECT_EQ(n.transit_agencies[1]->index, 1);
         EXPECT_EQ(n.transit_agencies[1]->agency_id, 2);
     }},
    {"HalfScaleTruncatesRouteCapacities",
     [](Supply_Network& s, Supply_Reader_Settings& settings) {
         s.transit_routes[0].seated_capacity = 41;
         s.transit_routes[0].total_capacity = 60;
         settings.scale_traffic_flow_to_demand = true;
         // The flow is halved, and capacities scale with it.
         settings.traffic_scale_factor = 0.5;
     },
     "", "",
     [](const Network& n) {
         // 41 × 0.5 = 20.5, cut down to 20 seats.
         EXPECT_EQ(n.transit_routes.at(0)->seated_capacity, 20);
         // Standing room is scaled on its own: (60 - 41) × 0.5 = 9.5, cut to 9, not 30 - 20 = 10.
         EXPECT_EQ(n.transit_routes.at(0)->standing_capacity, 9);
     }},
    {"RouteIdsKeepTheirWidth",
     [](Supply_Network& s, Supply_Reader_Settings&) {
         // Both ids share their low 32 bits.
         s.transit_routes.push_back({4294967306LL, 1, 3, 12, 20, 0});
         // Pattern 101 runs on the wide route with capacities 0, so it takes the route's 12 seats.
         s.transit_patterns.push_back({101, 4294967306LL, 0, 0, 0});
     },
     "", "",
     [](const Network& n) {
         ASSERT_EQ(n.transit_routes.size(), 2u);
         EXPECT_EQ(n.transit_routes[1]->route_id, 4294967306LL);
         // Pattern 100 still finds route 10, so the two ids were not merged into one.
         EXPECT_EQ(n.transit_patterns.at(0)->route->route_id, 10);
         EXPECT_EQ(n.transit_patterns.at(1)->route->route_id, 4294967306LL);
         EXPECT_EQ(n.transit_patterns.at(1)->seated_capacity, 12);
     }},
    {"RepeatedRouteIdStops", nullptr,
     "DROP TABLE Transit_Routes; CREATE TABLE Transit_Routes (route_id INTEGER NOT NULL, agency_id INTEGER NOT NULL, "
     "type INTEGER NOT NULL, seated_capacity INTEGER, total_capacity INTEGER NOT NULL, design_capacity INTEGER NOT "
     "NULL); INSERT INTO Transit_Routes VALUES (10, 1, 3, 30, 50, 0), (10, 1, 3, 40, 50, 0);",
     "Transit_Routes: route id 10 of row 1 collides with route id 10 of row 0", nullptr},
    {"PatternAndTripTakeCapacitiesFromAbove", nullptr, "", "",
     [](const Network& n) {
         const auto* pattern = n.transit_patterns.at(0);
         // The route's 30 seats of 50 give 30 seated and 50 - 30 = 20 standing, for the pattern
         // and then the trip.
         EXPECT_EQ(pattern->seated_capacity, 30);
         EXPECT_EQ(pattern->standing_capacity, 20);
         EXPECT_EQ(pattern->route, n.transit_routes.at(0));
         const auto* trip = n.transit_vehicle_trips.at(0);
         EXPECT_EQ(trip->seated_capacity, 30);
         EXPECT_EQ(trip->standing_capacity, 20);
         EXPECT_EQ(trip->pattern, pattern);
         // Without an interruption scenario the trip stays pending, and its interruption event has
         // no next revision.
         EXPECT_TRUE(trip->interruption_pending);
         EXPECT_EQ(trip->interruption_begin, 0);
         EXPECT_EQ(trip->interruption_end, 172801);
         EXPECT_EQ(trip->interruption_event->trip, trip);
         EXPECT_EQ(trip->next_revision(), velmora::__revision_omega);
     }},
    {"PatternTotalBelowTheRouteSeatsStops",
     [](Supply_Network& s, Supply_Reader_Settings&) {
         // Route 10 seats 41 of 60. Pattern 100 takes the route's 41 seats, which is more than its
         // own total of 30.
         s.transit_routes[0].seated_capacity = 41;
         s.transit_routes[0].total_capacity = 60;
         s.transit_patterns[0].total_capacity = 30;
     },
     "",
     "total_capacity < seated_capacity for pattern 100 Transit_Patterns row with pattern_id 100: seated_capacity 41 "
     "exceeds total_capacity 30",
     nullptr},
    {"PatternWithoutStandingRoom",
     [](Supply_Network& s, Supply_Reader_Settings&) {
         // Seats equal to places leave 0 standing, which is allowed.
         s.transit_patterns[0].seated_capacity = 40;
         s.transit_patterns[0].total_capacity = 40;
     },
     "", "",
     [](const Network& n) {
         EXPECT_EQ(n.transit_patterns.at(0)->seated_capacity, 40);
         EXPECT_EQ(n.transit_patterns.at(0)->standing_capacity, 0);
     }},
    {"PatternWithMoreSeatsThanPlacesStops",
     [](Supply_Network& s, Supply_Reader_Settings&) {
         // 41 seats for 40 places.
         s.transit_patterns[0].seated_capacity = 41;
         s.transit_patterns[0].total_capacity = 40;
     },
     "",
     "total_capacity < seated_capacity for pattern 100 Transit_Patterns row with pattern_id 100: seated_capacity 41 "
     "exceeds total_capacity 40",
     nullptr},
    {"DoubleScaleOnTripCapacities",
     [](Supply_Network& s, Supply_Reader_Settings& settings) {
         // The trip row sets 10 seats of 25 places.
         s.transit_trips[0].seated_capacity = 10;
         s.transit_trips[0].total_capacity = 25;
         settings.scale_traffic_flow_to_demand = true;
         // The flow is doubled, and capacities scale with it.
         settings.traffic_scale_factor = 2;
     },
     "", "",
     [](const Network& n) {
         // 10 × 2 = 20 seats; standing is (25 - 10) × 2 = 30.
         EXPECT_EQ(n.transit_vehicle_trips.at(0)->seated_capacity, 20);
         EXPECT_EQ(n.transit_vehicle_trips.at(0)->standing_capacity, 30);
     }},
    {"TripWithMoreSeatsThanPlacesStops",
     [](Supply_Network& s, Supply_Reader_Settings&) {
         // 30 seats in 20 places.
         s.transit_trips[0].seated_capacity = 30;
         s.transit_trips[0].total_capacity = 20;
     },
     "",
     "Total capacity must be greater than seated capacity! Transit_Trips row with trip_id 1000: seated_capacity 30 "
     "exceeds total_capacity 20",
     nullptr},
    {"ScheduleCountsFromTheStart",
     [](Supply_Network& s, Supply_Reader_Settings& settings) {
         // The run goes from 21600 to 36000, and schedule times are taken relative to the start.
         settings.starting_time_hh_mm = 21600;
         settings.ending_time_hh_mm = 36000;
         // Trip 1001 runs on pattern 100 with direction 1.
         s.transit_trips.push_back({1001, 1, 100, 0, 0, 0});
         // Both trips leave their first stop at once; the rows of the two trips interleave.
         s.transit_schedule = {{1000, 0, 21600.9, 21630.0},
                               {1001, 0, 21600.0, 21630.0},
                               {1000, 1, 21700.0, 21720.5},
                               {1001, 1, 21700.0, 21720.0}};
     },
     "", "",
     [](const Network& n) {
         ASSERT_EQ(n.transit_vehicle_trips.size(), 2u);
         const auto* first = n.transit_vehicle_trips[0];
         // Trip 1000 stays first even though 1001 arrives 0.9 s earlier. Both leave at 21630, and
         // the tie keeps reading order.
         EXPECT_EQ(first->trip_id, 1000);
         EXPECT_EQ(n.transit_vehicle_trips[1]->trip_id, 1001);
         EXPECT_EQ(n.transit_vehicle_trips[1]->index, 1);
         EXPECT_EQ(n.transit_vehicle_trips[1]->direction, 1);
         // 21600.9 - 21600 is cut to 0, and 21700 gives 100.
         EXPECT_EQ(first->scheduled_arrivals, (std::vector<std::int32_t>{0, 100}));
         // 21630 gives 30, and 21720.5 is cut to 120.
         EXPECT_EQ(first->scheduled_departures, (std::vector<std::int32_t>{30, 120}));
         EXPECT_EQ(first->num_stops, 2);
         // Actual times start at 36001, the ending time plus one.
         EXPECT_EQ(first->actual_arrivals, (std::vector<std::int32_t>{36001, 36001}));
         EXPECT_EQ(first->actual_departures, (std::vector<std::int32_t>{36001, 36001}));
         EXPECT_EQ(first->stop_counters[3], (std::vector<std::int32_t>{0, 0}));
         EXPECT_EQ(first->stop_values, (std::vector<float>{0, 0}));
         // The default interruption end takes the same 36001.
         EXPECT_EQ(first->interruption_end, 36001);
     }},
    {"ScheduleRowOutOfOrderStops",
     [](Supply_Network& s, Supply_Reader_Settings&) {
         // Index 0 is followed by 2, skipping 1.
         s.transit_schedule = {{1000, 0, 0.0, 10.0}, {1000, 2, 60.0, 70.0}};
     },
     "",
     "The trip 1000 has an index inconsistency: Transit_Trips_Schedule row with trip_id 1000 has index 2 where 1 "
     "comes next",
     nullptr},
    {"ZoneOfAnAgencyNotReadStops",
     [](Supply_Network& s, Supply_Reader_Settings&) { s.transit_zones = {{11, 9}}; }, "",
     "Transit_Zones row with transit_zone_id 11 names agency_id 9, which was not read", nullptr},
    {"RouteOfAnAgencyNotReadStops",
     [](Supply_Network& s, Supply_Reader_Settings&) { s.transit_routes[0].agency_id = 9; }, "",
     "Transit_Routes row with route_id 10 names agency_id 9, which was not read", nullptr},
    {"FareOfAnAgencyNotReadStops",
     [](Supply_Network& s, Supply_Reader_Settings&) {
         s.transit_fares = {fare(5, 2.0, 0)};
         // The fare names agency 9, which no row holds.
         s.transit_fares[0].agency_id = 9;
     },
     "", "Transit_Fare_Attributes row with fare_id 5 names agency_id 9, which was not read", nullptr},
    {"PatternOfARouteNotReadStops",
     [](Supply_Network& s, Supply_Reader_Settings&) { s.transit_patterns[0].route_id = 11; }, "",
     "Transit_Patterns row with pattern_id 100 names route_id 11, which was not read", nullptr},
    {"TripOfAPatternNotReadStops",
     [](Supply_Network& s, Supply_Reader_Settings&) { s.transit_trips[0].pattern_id = 101; }, "",
     "Transit_Trips row with trip_id 1000 names pattern_id 101, which was not read", nullptr},
    {"ScheduleOfATripNotReadStops",
     [](Supply_Network& s, Supply_Reader_Settings&) { s.transit_schedule = {{1001, 0, 0.0, 0.0}}; }, "",
     "Transit_Trips_Schedule row with index 0 names trip_id 1001, which was not read", nullptr},
    {"FareRuleOfAMissingFareStops", nullptr,
     "INSERT INTO Transit_Fare_Rules (fare_id, route_id, origin, destination, contains) VALUES (77, 10, 0, 0, 0)",
     "Encountered an error while reading row 0 of the 'Transit_Fare_Rules' table: Transit_Fare_Rules row names "
     "fare_id 77, which is not in Transit_Fare_Attributes",
     nullptr},
    {"InterruptionOfAMissingTripStops",
     [](Supply_Network&, Supply_Reader_Settings& settings) { settings.multimodal_trip_interruption_scenario = true; },
     "INSERT INTO Transit_Trip_Mods (id, trip_id, \"begin\", \"end\") VALUES (1, 1001, 0, 3600)",
     "Encountered an error while reading row 0 of the 'Transit_Trip_Mods' table: Transit_Trip_Mods row with id 1 "
     "names trip_id 1001, which is not in Transit_Trips",
     nullptr},
    {"InterruptionsAreReadOnlyInTheirScenario", nullptr,
     "INSERT INTO Transit_Trip_Mods (id, trip_id, \"begin\", \"end\") VALUES (1, 1001, 0, 3600)", "",
     [](const Network& n) { EXPECT_TRUE(n.transit_vehicle_trips.at(0)->interruption_pending); }},
    {"NoTransitWithoutMultimodalRouting",
     [](Supply_Network& s, Supply_Reader_Settings& settings) {
         settings.multimodal_routing = false;
         // Zone 11 names agency 9, which would stop the reading, but no transit table is read
         // without multimodal routing.
         s.transit_zones = {{11, 9}};
     },
     "", "",
     [](const Network& n) {
         EXPECT_TRUE(n.transit_agencies.empty());
         EXPECT_TRUE(n.transit_vehicle_trips.empty());
     }},
};

INSTANTIATE_TEST_SUITE_P(Transit, Transit_Supply_Cases, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST_F(Transit_Supply, InterruptionEndsAtSubIteration19OfItsLastIteration)
{
    // Interruptions are read only in this scenario.
    settings.multimodal_trip_interruption_scenario = true;
    // A second trip on pattern 100, with its two stops, is left uninterrupted.
    supply.transit_trips.push_back({1001, 0, 100, 0, 0, 0});
    supply.transit_schedule.push_back({1001, 0, 0.0, 0.0});
    supply.transit_schedule.push_back({1001, 1, 60.0, 60.0});
    write();
    auto trip = std::make_shared<velmora::io::Transit_Trips>(supply.transit_trips[0]);
    // The mod refers to trip 1000 through a copy of its record and interrupts it from 1800 to
    // 3600.
    velmora::io::Transit_Trip_Mods mods{0, trip, 1800, 3600};
    {
        // The row is persisted and committed before the read, so it is in the file when the reader
        // looks.
        velmora::orm::transaction transaction(*db);
        db->persist(mods);
        transaction.commit();
    }
    read();

    const Trip* interrupted = network.transit_vehicle_trips.at(0);
    const Trip* other = network.transit_vehicle_trips.at(1);
    EXPECT_EQ(interrupted->interruption_begin, 1800);
    EXPECT_EQ(interrupted->interruption_end, 3600);
    // The interruption event is due at sub-iteration 19 of iteration 3600, the interruption's end.
    EXPECT_EQ(interrupted->interruption_event->next_revision(), velmora::Revision(3600, 19));
    // The other trip's event has no next revision.
    EXPECT_EQ(other->interruption_event->next_revision(), velmora::__revision_omega);

    std::vector<Pending_Probe*> probes;
    // The probes at sub-iterations 18 and 20 look just before and just after the event at 19.
    for (int sub_iteration : {18, 20})
    {
        // Each probe is allocated by the engine and freed after the run.
        auto* probe = velmora::Allocate<Pending_Probe>();
        probe->trips = {interrupted, other};
        // Each probe's look is set for iteration 3600 at its own sub-iteration.
        probe->Load_Event<Pending_Probe>(&Pending_Probe::Look, 3600, sub_iteration);
        probes.push_back(probe);
    }
    // Runs the world; the probes have recorded their flags by the time it returns.
    velmora::World::Instance()->Start_Turning();
    // At sub-iteration 18 both trips are still pending.
    EXPECT_EQ(probes[0]->seen, (std::vector<bool>{true, true}));
    // At sub-iteration 20 only the interrupted trip has stopped pending.
    EXPECT_EQ(probes[1]->seen, (std::vector<bool>{false, true}));
    for (auto* probe : probes) velmora::Free(probe);
}
} // namespace
