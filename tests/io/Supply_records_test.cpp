// Supply record classes: what the builder writes reads back through every class, with the NULL rules,
// unsigned and wide values, key-less duplicates, database-assigned keys, containers and object pointers.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "common/supply_builder.h"
#include "core/Logger.h"
#include "supply_test_support.h"
#include "temp_folder.h"

namespace orm = velmora::orm;
using namespace velmora::io;
using supply_test::read_all;
using supply_test::single_text;
using velmora::test::Supply_Network;

namespace
{
// write() stores a network in the fixture's folder, so each test starts from a new database
// holding only what it builds.
class Supply_Records : public ::testing::Test
{
protected:
    void SetUp() override { velmora::Velmora_Logging_Interface::setup_test_logger(); }

    db_handle write(const Supply_Network& network)
    {
        return velmora::test::write_supply_database(network, file());
    }
    std::filesystem::path file() const { return folder.path() / "run-Supply.sqlite"; }

    // A two-node network with one link and one location: enough for rows that name links and zones.
    static Supply_Network small()
    {
        // Two nodes, one two-way link, zone 1, and location 1 on link 1: enough for other records
        // to name a link, zone or location that exists.
        Supply_Network n;
        n.add_node(1, 0, 0, 1);
        n.add_node(2, 100, 0, 1);
        n.add_two_way(1, 1, 2);
        n.add_zone(1, 50, 0);
        n.add_location(1, 1, 1);
        return n;
    }

    velmora::test::temp_folder folder;
};

template <class T> bool float_bits_equal(T a, T b)
{
    // Comparing bytes lets a NaN match a NaN with the same bit pattern, which == never does.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Turns any column value into text so that every column type is compared with one EXPECT_EQ.
// Strings are quoted, so an empty string differs from NULL, and doubles go through std::to_string
// at six decimals.
std::string text_of(const orm::value& v)
{
    if (const auto* i = std::get_if<long long>(&v))
        return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v))
        return std::to_string(*d);
    if (const auto* t = std::get_if<std::string>(&v))
        return "'" + *t + "'";
    return "NULL";
}

// The records of T's table, in table order, hold the written records' values in every column (pointers by the
// key of their targets).
template <class T> void expect_read_back(db_handle& db, const std::vector<T>& written)
{
    // Rows are paired with written records by position, so the table must return rows in the order
    // they were written.
    const auto read = read_all<T>(db);
    const orm::mapping& m = orm::mapping_of<T>();
    // The size assertion stops the test before the loop could index past the rows read.
    ASSERT_EQ(read.size(), written.size()) << m.table();
    // Each column's getter is applied to both the read record and the written one, so a column
    // missing from the mapping is never compared.
    for (std::size_t i = 0; i < written.size(); ++i)
        for (const orm::column* c : m.columns())
            EXPECT_EQ(text_of(c->get(read[i].get())), text_of(c->get(&written[i])))
                << m.table() << "." << c->name();
}

TEST_F(Supply_Records, EveryRecordClassReadsBackWhatWasWritten)
{
    Supply_Network n = small();
    n.add_node(3, 100, 100, 1);
    // A one-way link with an explicit attribute set, next to the default two-way link from
    // small().
    n.add_one_way(2, 2, 3, {"FREEWAY", 3, 30.5, 5400, 0, 1});
    n.zones[0].percent_white = 0.25f;
    n.zones[0].employment_total = 12;
    n.locations[0].avg_parking_cost = 3.5;
    n.locations[0].bike_link = 9;
    n.area_types = {{1, "urban", "dense"}};
    n.link_overrides = {{1, 2, "lanes_ab", 3, 3600}};
    n.restricted_lanes = {{1, 1, "all_vehicles", 1, 11.5, 900.0}};
    n.tolls = {{1, 0, 0, 86400, 1.25, 2.0, 3.0}};
    n.incidents = {{2, 0, 100, 200, 0.5}};
    n.pockets = {{1, 1, 0, "RIGHT_TURN", 1, 50.0, 2.0}};
    n.roadside_units = {{1, 2, 0, 10.5f, 3.0f, "speed", 60}};
    n.parking = {{1, 20, 5, 3, 0, 1, 12.5, 0.0, "garage", 2, 72000}};
    n.parking_rules = {{1, 5, 2, 1, 1.5f, 600.0f, 7200.0f}};
    n.parking_pricing = {{5, 1, 0, 3600, 2.25f}};
    n.location_parking = {{15.0, 1, 5}};
    n.land_uses = {{"MIX", true, false, true, false, "mixed"}};
    n.grid_transmission = {{1, "bus one"}};
    n.electricity_providers = {{1, "provider", 0.125f}};
    n.electricity_pricing = {{1, 1, "flat", 0, 86400, 0.2f}};
    n.charging_stations = {{1, 4, 1, 1}};
    n.charging_plugs = {{2, 1, 1}};
    n.plug_types = {{"DC", 1, 50000.0f}};
    n.service_bays = {{1, 4}};
    n.charging_pricing = {{1, 8, 0.35f}};
    n.transit_agencies = {{1}};
    // 3000000000 is above the signed 32-bit maximum, so the Transit_Zones key must be stored and
    // read at full width.
    n.transit_zones = {{3000000000, 1}};
    n.transit_routes = {{7, 1, 3, 40, 80, 90}};
    n.transit_fares = {{8, 1, 2.5, "USD", 1, 0, 5400.0}};
    n.transit_stops = {{9, 1, 1, 3, 10.0, 20.0, 0.0, 1}};
    n.transit_links = {{11, 9, 10, 70, 250.0, 3}};
    n.transit_walk = {{12, 9, 1, 90, 270, 30.0}};
    n.transit_bike = {{13, 9, 2, 0, 180, 40.0}};
    n.transit_patterns = {{70, 7, 30, 60, 70}};
    n.transit_pattern_links = {{70, 0, 11}};
    n.transit_trips = {{700, 1, 70, 30, 60, 70}};
    n.transit_schedule = {{700, 0, 25200.0, 25230.0}};
    n.micromobility_agencies = {{4}};
    auto db = write(n);

    // These records are not written by the builder. They are persisted by hand below and compared
    // as one-element vectors.
    Lane_Use lane_use{1, 1, 0, 1, 2, 3, 1, 2, 0, 5, 0.0, 50.0, 1.0, 50.0, 1, 0.5, 1.0, 2.0};
    Sensor sensor{1, "loop", 1, 1, 20.5f, "counts", 300};
    const Counties county{17031, 1.0, 2.0, "Cook", "17", "IL"};
    const Use_Code use_code{"AUTO", 1, 1, "", "ANY", "car", "cars"};
    // Pointer members hold copies of builder records. They are written and compared by the
    // target's key, so the copies need to carry only matching keys.
    const Transit_Priors prior{
        std::make_shared<Transit_Patterns>(n.transit_patterns[0]), 7.5, 11, 1, 4, 2.0, 3.0};
    Transit_Trip_Mods mod{1, std::make_shared<Transit_Trips>(n.transit_trips[0]), 100, 200};
    const Transit_Pattern_Mapping mapping{
        std::make_shared<Transit_Patterns>(n.transit_patterns[0]), 0,   1, 0,
        std::make_shared<Transit_Stops>(n.transit_stops[0]),       12.5};
    const Transit_Fare_Rules rule{std::make_shared<Transit_Fare_Attributes>(n.transit_fares[0]),
                                  std::make_shared<Transit_Routes>(n.transit_routes[0]),
                                  std::make_shared<Transit_Zones>(n.transit_zones[0]),
                                  std::make_shared<Transit_Zones>(n.transit_zones[0]),
                                  std::make_shared<Transit_Zones>(n.transit_zones[0])};
    Micromobility_Docks dock{5,
                             std::make_shared<Micromobility_Agencies>(n.micromobility_agencies[0]),
                             std::make_shared<Zone>(n.zones[0]),
                             1.0,
                             2.0,
                             0.0,
                             10,
                             2,
                             1};
    {
        // All hand-persisted records go in one transaction, which is committed before the
        // read-back checks.
        orm::transaction t(*db);
        // Database-assigned keys: the first row of each table gets 1, the key these records hold.
        db->persist(lane_use);
        db->persist(sensor);
        db->persist(county);
        db->persist(use_code);
        db->persist(prior);
        db->persist(mod);
        db->persist(mapping);
        db->persist(rule);
        db->persist(dock);
        t.commit();
    }

    expect_read_back(db, n.area_types);
    expect_read_back(db, n.zones);
    expect_read_back(db, n.nodes);
    expect_read_back(db, n.links);
    expect_read_back(db, n.link_overrides);
    expect_read_back(db, n.restricted_lanes);
    expect_read_back(db, n.tolls);
    expect_read_back(db, n.incidents);
    expect_read_back(db, n.pockets);
    // turns() regenerates the turns from the same links, so it yields the records the builder
    // wrote.
    expect_read_back(db, n.turns());
    expect_read_back(db, n.roadside_units);
    expect_read_back(db, n.parking);
    expect_read_back(db, n.parking_rules);
    expect_read_back(db, n.parking_pricing);
    expect_read_back(db, n.land_uses);
    expect_read_back(db, n.locations);
    expect_read_back(db, n.location_parking);
    expect_read_back(db, n.location_links);
    expect_read_back(db, n.grid_transmission);
    expect_read_back(db, n.electricity_providers);
    expect_read_back(db, n.electricity_pricing);
    expect_read_back(db, n.charging_stations);
    expect_read_back(db, n.charging_plugs);
    expect_read_back(db, n.plug_types);
    expect_read_back(db, n.service_bays);
    expect_read_back(db, n.charging_pricing);
    expect_read_back(db, n.transit_agencies);
    expect_read_back(db, n.transit_zones);
    expect_read_back(db, n.transit_routes);
    expect_read_back(db, n.transit_fares);
    expect_read_back(db, n.transit_stops);
    expect_read_back(db, n.transit_links);
    expect_read_back(db, n.transit_walk);
    expect_read_back(db, n.transit_bike);
    expect_read_back(db, n.transit_patterns);
    expect_read_back(db, n.transit_pattern_links);
    expect_read_back(db, n.transit_trips);
    expect_read_back(db, n.transit_schedule);
    expect_read_back(db, n.micromobility_agencies);
    // Hand-persisted records are wrapped in vectors to match expect_read_back's signature.
    expect_read_back(db, std::vector<Lane_Use>{lane_use});
    expect_read_back(db, std::vector<Sensor>{sensor});
    expect_read_back(db, std::vector<Counties>{county});
    expect_read_back(db, std::vector<Use_Code>{use_code});
    expect_read_back(db, std::vector<Transit_Priors>{prior});
    expect_read_back(db, std::vector<Transit_Trip_Mods>{mod});
    expect_read_back(db, std::vector<Transit_Pattern_Mapping>{mapping});
    expect_read_back(db, std::vector<Transit_Fare_Rules>{rule});
    expect_read_back(db, std::vector<Micromobility_Docks>{dock});
}

TEST_F(Supply_Records, TollPricesKeepAbsentAndZeroTruckPricesApart)
{
    Supply_Network n = small();
    // A price with md_price reset and hd_price NaN, expected to store both truck prices as NULL.
    Toll_Pricing absent;
    absent.link = 1;
    absent.dir = 0;
    absent.end_time = 86400;
    absent.price = 2.5;
    absent.md_price.reset();
    absent.hd_price = std::numeric_limits<double>::quiet_NaN(); // a present NaN is stored as NULL
    // The same row in direction 1 with both truck prices explicitly 0.0, which must stay apart
    // from the NULL row.
    Toll_Pricing zero = absent;
    zero.dir = 1;
    zero.md_price = 0.0;
    zero.hd_price = 0.0;
    // A third, default-made record checks what defaults write.
    n.tolls = {absent, zero, Toll_Pricing{}};
    auto db = write(n);
    // Only the first of the three rows has both truck prices NULL.
    EXPECT_EQ(
        single_text(db, "SELECT count(*) FROM Toll_Pricing WHERE md_price IS NULL AND hd_price IS NULL"),
        "1");
    const auto tolls = read_all<Toll_Pricing>(db);
    ASSERT_EQ(tolls.size(), 3u);
    EXPECT_TRUE(tolls[0]->md_price.null());
    EXPECT_TRUE(tolls[0]->hd_price.null());
    EXPECT_DOUBLE_EQ(tolls[0]->price, 2.5);
    // The zero row reads back as a present 0.0, not as NULL.
    ASSERT_FALSE(tolls[1]->md_price.null());
    EXPECT_EQ(*tolls[1]->md_price, 0.0);
    // A default-made record writes 0, not NULL.
    EXPECT_FALSE(tolls[2]->md_price.null());
    EXPECT_FALSE(tolls[2]->hd_price.null());
}

TEST_F(Supply_Records, UnsignedMembersKeepTheFullThirtyTwoBitsAndWiderIdsAreRefused)
{
    Supply_Network n = small();
    Pocket pocket;
    // 4294967295 is the largest unsigned 32-bit value; it must not come back negative.
    pocket.link = 4294967295u;
    pocket.type = "LEFT_TURN";
    n.pockets = {pocket};
    RoadSideUnit unit;
    unit.link = 4294967295u;
    unit.position = 2.5f;
    n.roadside_units = {unit};
    auto db = write(n);
    EXPECT_EQ(single_text(db, "SELECT link FROM Pocket"), "4294967295");
    EXPECT_EQ(read_all<Pocket>(db).at(0)->link, 4294967295u);
    EXPECT_EQ(read_all<RoadSideUnit>(db).at(0)->link, 4294967295u);
    EXPECT_EQ(read_all<RoadSideUnit>(db).at(0)->position, 2.5f);

    // The columns are set with SQL, bypassing the builder. popsyn_region gets 2^40, wider than 32
    // bits, and walk_link gets the unsigned 32-bit maximum.
    db->execute("UPDATE Location SET walk_link = 4294967295, popsyn_region = 1099511627776");
    const auto location = read_all<Location>(db).at(0);
    EXPECT_EQ(location->walk_link, 4294967295u);
    EXPECT_EQ(location->popsyn_region, 1099511627776);
    // A stop names its fare zone by the full key of Transit_Zones.
    db->execute("INSERT INTO Transit_Stops (stop_id, transit_zone_id) VALUES (5, 4294967297)");
    EXPECT_EQ(read_all<Transit_Stops>(db).back()->transit_zone_id, 4294967297);

    // What a member cannot hold is refused, not cut to its low bits.
    const auto refusal = [&db](auto read)
    {
        try
        {
            read();
        }
        catch (const orm::value_out_of_range& e)
        {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    // Sign.link is signed 32-bit, as the range in the message shows, so 4294967295 is refused even
    // though Pocket.link holds it.
    db->execute("INSERT INTO Sign (sign_id, link, dir) VALUES (3, 4294967295, 0)");
    EXPECT_EQ(refusal([&] { read_all<Sign>(db); }),
              "Sign row with sign_id 3 holds link 4294967295, which is outside -2147483648..2147483647");
    // A negative value is refused for an unsigned member rather than wrapped.
    db->execute("UPDATE Location SET walk_link = -1");
    EXPECT_EQ(refusal([&] { read_all<Location>(db); }),
              "Location row with location 1 holds walk_link -1, which is outside 0..4294967295");
    // Transit_Pattern_Links has no key, so the message names no row. The 2^40 in the first column
    // is accepted, and only transit_link (2^32 + 5) is refused.
    db->execute("INSERT INTO Transit_Pattern_Links VALUES (1099511627776, 5, 4294967301)");
    EXPECT_EQ(refusal([&] { read_all<Transit_Pattern_Links>(db); }),
              "Transit_Pattern_Links row holds transit_link 4294967301, which is outside 0..4294967295");
}

TEST_F(Supply_Records, NullAndDefaultColumnsReadAsZeroOrNanNotAsTheRecordsOwnDefaults)
{
    auto db = write(small());
    // Rows written by other tools: columns left out take their DEFAULT, nullable ones may hold NULL.
    db->execute("INSERT INTO Location (location, link, popsyn_region, walk_link, bike_link, x) "
                "VALUES (7, 1, 0, 0, 0, NULL)");
    db->execute("INSERT INTO Parking (parking, walk_link, link) VALUES (1, 0, 1)");
    db->execute("INSERT INTO Parking_Rule (parking_rule, min_duration, min_cost) VALUES (1, NULL, 0.1)");
    db->execute("INSERT INTO Land_Use (land_use, is_home, is_work, is_school, is_discretionary) "
                "VALUES ('X', 2, 0, 0, 1)");
    db->execute("INSERT INTO Transit_Routes (route_id, seated_capacity) VALUES (1, NULL)");
    db->execute("INSERT INTO Transit_Trips_Schedule (trip_id, arrival) VALUES (1, NULL)");
    db->execute("INSERT INTO EV_Charging_Stations (ID, Station_Type) VALUES (1, NULL)");

    // A default-made Location holds -1 for zone and county, which shows the rows read above are
    // not filled from member defaults.
    const Location defaults;
    EXPECT_EQ(defaults.zone, -1);
    EXPECT_EQ(defaults.county, -1);
    for (const auto& l : read_all<Location>(db))
        if (l->location == 7)
        {
            EXPECT_EQ(l->zone, 0);
            EXPECT_EQ(l->county, 0);
            EXPECT_TRUE(float_bits_equal(l->x, std::numeric_limits<double>::quiet_NaN()));
            EXPECT_EQ(l->notes, "");
        }
    // Parking's member default is 86400, but a row that omits close_time reads the column default,
    // 0.
    EXPECT_EQ(Parking().close_time, 86400);
    EXPECT_EQ(read_all<Parking>(db).at(0)->close_time, 0);
    const auto rule = read_all<Parking_Rule>(db).at(0);
    // A NULL float column reads as a quiet NaN.
    EXPECT_TRUE(float_bits_equal(rule->min_duration, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(rule->min_cost, 0.1f);
    const auto land_uses = read_all<Land_Use>(db);
    for (const auto& u : land_uses)
        if (u->land_use == "X")
        {
            // is_home was stored as 2; any nonzero value reads as true.
            EXPECT_TRUE(u->is_home);
            EXPECT_FALSE(u->is_work);
            EXPECT_TRUE(u->is_discretionary);
        }
    // NULL integer columns read as 0 and a NULL double as NaN.
    EXPECT_EQ(read_all<Transit_Routes>(db).at(0)->seated_capacity, 0);
    EXPECT_TRUE(std::isnan(read_all<Transit_Trips_Schedule>(db).at(0)->arrival));
    EXPECT_EQ(read_all<EV_Charging_Stations>(db).at(0)->Station_Type, 0);
}

TEST_F(Supply_Records, KeylessTablesReturnEqualRowsTwice)
{
    Supply_Network n = small();
    Restricted_Lanes lane;
    lane.link = 1;
    lane.use = "HOV";
    lane.lanes = 1;
    // Two identical restricted-lane rows and two identical parking rows; without a key nothing
    // merges them.
    n.restricted_lanes = {lane, lane};
    n.location_parking = {{10.0, 1, 1}, {10.0, 1, 1}};
    // small() writes one location link; copying it makes two equal rows.
    n.location_links.push_back(n.location_links.front());
    auto db = write(n);
    EXPECT_EQ(read_all<Restricted_Lanes>(db).size(), 2u);
    EXPECT_EQ(read_all<Location_Parking>(db).size(), 2u);
    EXPECT_EQ(read_all<Location_Links>(db).size(), 2u);
}

TEST_F(Supply_Records, KeysAssignedByTheDatabaseOnPersistAreKeptByTheBuilderWhereTheyNameAStation)
{
    Supply_Network n = small();
    // Parking 17 and station 42 are written as given, even though small() defines no such parking
    // or station.
    n.parking_pricing = {{17, 1, 0, 3600, 2.0f}};
    n.service_bays = {{42, 3}};
    n.charging_pricing = {{42, 9, 0.3f}};
    // A default record: the database assigns id 1, while Provider_ID -1 and type "default" come
    // from the record's member defaults.
    n.electricity_pricing = {Electricity_Provider_Pricing{}};
    auto db = write(n);
    EXPECT_EQ(read_all<Parking_Pricing>(db).at(0)->parking, 17);
    EXPECT_EQ(read_all<EV_Charging_Station_Service_Bays>(db).at(0)->Station_ID, 42);
    EXPECT_EQ(read_all<EV_Charging_Station_Pricing>(db).at(0)->Station_ID, 42);
    const auto price = read_all<Electricity_Provider_Pricing>(db).at(0);
    EXPECT_EQ(price->id, 1);
    EXPECT_EQ(price->Provider_ID, -1);
    EXPECT_EQ(price->type, "default");

    // persist itself ignores the key member and writes the assigned key back; plug counts are unique keys.
    orm::transaction t(*db);
    // Station_ID is this table's key, so persist ignores the 42 it holds and writes back 43, the
    // next key after 42.
    EV_Charging_Station_Pricing second{42, 10, 0.4f};
    db->persist(second);
    EXPECT_EQ(second.Station_ID, 43);
    // The plug's key member is Station_ID; persisting again with key 2, which already exists,
    // throws object_already_persistent.
    EV_Charging_Station_Plugs plug{2, 1, 1};
    db->persist(plug);
    plug.Station_ID = 2;
    EXPECT_THROW(db->persist(plug), orm::object_already_persistent);
    t.commit();
}

TEST_F(Supply_Records, ObjectPointersLoadTheirTargets)
{
    Supply_Network n = small();
    auto fare = std::make_shared<Transit_Fare_Attributes>();
    // 5000000000 is wider than 32 bits, so the pointer target must be found by its full key.
    fare->fare_id = 5000000000;
    fare->agency_id = 1;
    fare->price = 1.75;
    fare->currency = "USD";
    auto route = std::make_shared<Transit_Routes>();
    route->route_id = 7;
    auto zone_a = std::make_shared<Transit_Zones>();
    zone_a->transit_zone_id = 1;
    auto zone_b = std::make_shared<Transit_Zones>();
    zone_b->transit_zone_id = 2;
    auto pattern = std::make_shared<Transit_Patterns>();
    pattern->pattern_id = 70;
    pattern->route_id = 7;
    auto trip = std::make_shared<Transit_Trips>();
    trip->trip_id = 700;
    trip->pattern_id = 70;
    auto stop = std::make_shared<Transit_Stops>();
    stop->stop_id = 9;
    n.transit_agencies = {{1}};
    n.transit_fares = {*fare};
    n.transit_routes = {*route};
    n.transit_zones = {*zone_a, *zone_b};
    n.transit_stops = {*stop};
    n.transit_patterns = {*pattern};
    n.transit_trips = {*trip};
    // The rule points at fare, route and both zones; zone_a serves as both origin and contains.
    n.transit_fare_rules = {{fare, route, zone_a, zone_b, zone_a}};
    n.micromobility_agencies = {{3}};
    Micromobility_Docks with_zone;
    with_zone.dock_id = 1;
    with_zone.agency_id = std::make_shared<Micromobility_Agencies>(Micromobility_Agencies{3});
    with_zone.zone = std::make_shared<Zone>(n.zones.front());
    Micromobility_Docks without_zone = with_zone;
    without_zone.dock_id = 2;
    // A dock with no zone, which must store NULL in the zone column and read back as an empty
    // pointer.
    without_zone.zone.reset();
    without_zone.has_parking = 2;
    n.micromobility_docks = {with_zone, without_zone};
    auto db = write(n);
    {
        orm::transaction t(*db);
        Transit_Priors prior;
        prior.pattern_id = pattern;
        prior.seq_num = 2;
        db->persist(prior);
        Transit_Trip_Mods mod;
        mod.trip_id = trip;
        mod.end = 60;
        db->persist(mod);
        // Persisting the same record twice inserts two rows with database-assigned ids 1 and 2.
        db->persist(mod);
        Transit_Pattern_Mapping mapping;
        mapping.pattern_id = pattern;
        mapping.stop_id = stop;
        db->persist(mapping);
        // stop_id must not be empty: persisting a mapping without it throws null_pointer, while a
        // dock's zone may be empty.
        mapping.stop_id.reset();
        EXPECT_THROW(db->persist(mapping), orm::null_pointer);
        t.commit();
    }

    const auto rule = read_all<Transit_Fare_Rules>(db).at(0);
    ASSERT_TRUE(rule->fare_id && rule->route_id && rule->origin && rule->destination && rule->contains);
    EXPECT_EQ(rule->fare_id->fare_id, 5000000000);
    EXPECT_EQ(rule->fare_id->currency, "USD");
    EXPECT_EQ(rule->route_id->route_id, 7);
    EXPECT_EQ(rule->destination->transit_zone_id, 2);
    // Without a session every pointer loads a record of its own.
    EXPECT_NE(rule->origin, rule->contains);
    EXPECT_EQ(rule->origin->transit_zone_id, rule->contains->transit_zone_id);

    const auto docks = read_all<Micromobility_Docks>(db);
    ASSERT_EQ(docks.size(), 2u);
    EXPECT_EQ(docks[0]->agency_id->agency_id, 3);
    ASSERT_TRUE(docks[0]->zone);
    EXPECT_EQ(docks[0]->zone->zone, 1);
    EXPECT_FALSE(docks[1]->zone);
    EXPECT_EQ(docks[1]->has_parking, 2);
    EXPECT_EQ(single_text(db, "SELECT zone FROM Micromobility_Docks WHERE dock_id = 2"), "NULL");

    EXPECT_EQ(read_all<Transit_Priors>(db).at(0)->pattern_id->route_id, 7);
    const auto mods = read_all<Transit_Trip_Mods>(db);
    ASSERT_EQ(mods.size(), 2u);
    EXPECT_EQ(mods[1]->id, 2);
    EXPECT_EQ(mods[1]->trip_id->pattern_id, 70);
    EXPECT_EQ(read_all<Transit_Pattern_Mapping>(db).at(0)->stop_id->stop_id, 9);
}

TEST_F(Supply_Records, DanglingPointerTargetsRaiseNotPersistent)
{
    auto db = write(small());
    // Foreign keys are turned off so rows can name targets that do not exist.
    db->execute("PRAGMA foreign_keys=OFF");
    db->execute("INSERT INTO Micromobility_Agencies VALUES (1)");
    // The dock's agency exists but zone 999 does not.
    db->execute("INSERT INTO Micromobility_Docks (dock_id, agency_id, zone) VALUES (1, 1, 999)");
    db->execute("INSERT INTO Transit_Priors (pattern_id) VALUES (12)");
    // Neither pattern 12 nor signal 4 exists, so reading either row must throw
    // object_not_persistent.
    db->execute("INSERT INTO Timing (signal) VALUES (4)");
    db->execute("INSERT INTO Phasing (signal) VALUES (NULL)");
    EXPECT_THROW(read_all<Micromobility_Docks>(db), orm::object_not_persistent);
    EXPECT_THROW(read_all<Transit_Priors>(db), orm::object_not_persistent);
    EXPECT_THROW(read_all<Timing>(db), orm::object_not_persistent);
    // A NULL signal column reads as an empty pointer instead of throwing.
    EXPECT_FALSE(read_all<Phasing>(db).at(0)->signal);
}

TEST_F(Supply_Records, SignalTimingAndPhasingLoadTheirEntriesInIndexOrderAndTheirSignal)
{
    Supply_Network n = velmora::test::grid_network(3, 3);
    // Signal at centre node 5, whose timing is expected below with a cycle of 4 × 25 and four
    // timing entries.
    n.add_signal({5, 20, 4, 1});
    auto db = write(n);
    // Signal 99 is inserted by hand, with its entries written out of index order (5, 2, 9) to show
    // that reading sorts them.
    db->execute("INSERT INTO Signal (signal, nodes) VALUES (99, 1)");
    for (int index : {5, 2, 9})
        db->execute("INSERT INTO Signal_nested_records (object_id, \"index\", value_start, value_timing) "
                    "VALUES (99, " +
                    std::to_string(index) + ", " + std::to_string(index * 100) + ", " +
                    std::to_string(index) + ")");

    const auto signals = read_all<Signal>(db);
    ASSERT_EQ(signals.size(), 2u);
    EXPECT_EQ(signals[0]->nodes, 5);
    ASSERT_EQ(signals[0]->nested_records.size(), 1u);
    // The builder's signal has one entry, which runs to the end of the day, 86400 seconds.
    EXPECT_EQ(signals[0]->nested_records[0].end, 86400.0);
    ASSERT_EQ(signals[1]->nested_records.size(), 3u);
    // Sorted by index the entries are 2, 5, 9: timing 2 first, start 500 second, timing 9 third.
    EXPECT_EQ(signals[1]->nested_records[0].timing, 2);
    EXPECT_EQ(signals[1]->nested_records[1].start, 500.0);
    EXPECT_EQ(signals[1]->nested_records[2].timing, 9);

    const auto timing = read_all<Timing>(db).at(0);
    ASSERT_TRUE(timing->signal);
    EXPECT_EQ(timing->signal->nodes, 5);
    EXPECT_EQ(timing->cycle, 4 * 25);
    ASSERT_EQ(timing->nested_records.size(), 4u);
    EXPECT_EQ(timing->nested_records[3].phase, 4);
    EXPECT_EQ(timing->nested_records[3].yellow, 4);

    // Four approaches, three turns each, every one protected in its approach's phase.
    const auto phasings = read_all<Phasing>(db);
    ASSERT_EQ(phasings.size(), 4u);
    for (const auto& p : phasings)
    {
        EXPECT_EQ(p->signal->signal, 5);
        ASSERT_EQ(p->nested_records.size(), 3u);
        for (const auto& m : p->nested_records)
        {
            EXPECT_EQ(m.protect, "PROTECTED");
            // All three turns in a phasing share one approach link.
            EXPECT_EQ(m.link, p->nested_records[0].link);
        }
    }

    // Erasing a signal removes its entries; an update replaces them.
    orm::transaction t(*db);
    // Erasing Signal 99 must also delete its rows in Signal_nested_records.
    db->erase<Signal>(99);
    EXPECT_EQ(single_text(db, "SELECT count(*) FROM Signal_nested_records WHERE object_id = 99"), "0");
    Phasing first = *phasings[0];
    // Cut to one entry before the update, so only index 0 must remain in Phasing_nested_records.
    first.nested_records.resize(1);
    db->update(first);
    EXPECT_EQ(
        single_text(db, "SELECT group_concat(\"index\") FROM Phasing_nested_records WHERE object_id = " +
                            std::to_string(first.phasing_id)),
        "0");
    t.commit();
}
} // namespace
