// Zones and activity locations read from a supply database built by the test-network builder, the zone agent's
// event and the location picks.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/supply_builder.h"
#include "core/World.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Network_Spatial_Indexes.h"
#include "traffic_simulator/Test_World.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/network/Zone_Implementation.h"

namespace
{
using namespace Network_Components::Implementations;
using Zone = Zone_Components::Implementations::Zone_Implementation;
using Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;
using Link = Network_Implementation::Link;
using velmora::test::Supply_Network;

// A 3 x 2 grid 100 m apart: nodes 1 2 3 on y = 0 and 4 5 6 on y = 100; links 1 (1-2), 2 (2-3), 3 (4-5),
// 4 (5-6), then the verticals 5 (1-4), 6 (2-5), 7 (3-6), all two-way. Nodes 1, 2, 4 and 5 lie in zone 1,
// nodes 3 and 6 in zone 2.
Supply_Network two_zone_grid()
{
    // The builder's grid supplies the nodes and links. Its zones are dropped so that only the two
    // zones below exist, and the test grid is 3 nodes wide with a 100 m spacing.
    Supply_Network n = velmora::test::grid_network(3, 2, 100.0);
    n.zones.clear();
    n.add_zone(1, 50, 50);
    n.add_zone(2, 200, 50);
    // Nodes are split at x = 150. The columns at x = 0 and x = 100 go to zone 1, and the column at
    // x = 200 goes to zone 2. Any node added later keeps whatever zone it is given.
    for (auto& node : n.nodes) node.zone = node.x > 150 ? 2 : 1;
    return n;
}

// Each test edits `supply` and then calls read(). read() writes `supply` to a fresh SQLite file
// and loads it into a new network. This lets one test read several variants in turn.
class Zones_And_Locations : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        // The folder name carries the process id, so test processes that run at the same time get
        // separate databases and outputs.
        folder = std::filesystem::temp_directory_path() / ("zones_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        supply = two_zone_grid();
    }
    void TearDown() override
    {
        // The network is released before its folder is deleted and before the base teardown runs.
        network.reset();
        std::filesystem::remove_all(folder);
        Runtime_Errors::TearDown();
    }

    void read()
    {
        // The database is rewritten from the current `supply` on every call. Edits made to
        // `supply` between two reads take effect at the second read.
        auto db = velmora::test::write_supply_database(supply, folder / "grid-Supply.sqlite");
        // A new network replaces the previous one, so nothing from an earlier read leaks into the
        // next.
        network = std::make_unique<Integrated_Network_Implementation>();
        network->db_reader().read_network_data(db, settings);
    }
    void expect_read_error(const std::string& message)
    {
        expect_error([this] { read(); }, message);
    }
    // Direction 0 and direction 1 are the two directions of a two-way link.
    Link* link(unsigned id, unsigned dir) { return network->get_link_ptr({id, dir}); }
    Zone* zone(int id) { return network->find_zone(id); }

    std::filesystem::path folder;
    Supply_Network supply;
    Supply_Reader_Settings settings;
    traffic_test::Test_World world;
    std::unique_ptr<Integrated_Network_Implementation> network;
};

TEST_F(Zones_And_Locations, ZonesWithTheirAttributesLinksAndFirstEvent)
{
    // 2589988.11 m² is one square mile, which is why the CSV below reports 1 for zone 1. Zone 2
    // keeps area 0.
    supply.zones[0].area_type = 3;
    supply.zones[0].area = 2589988.11f;
    supply.zones[0].pop_persons = 120;
    supply.zones[1].area_type = 7;
    supply.add_location(1, 1, 1);
    supply.add_location(2, 7, 2);
    // Node 7 sits at (300, 0) in zone 70. One-way link 8 then starts at it, which gives a link
    // whose upstream node has an unknown zone.
    supply.add_node(7, 300, 0, 70); // in a zone the Zone table does not have
    supply.add_one_way(8, 7, 3);
    settings.output_directory = folder;
    traffic_test::Log_Capture log;
    read();

    // The node in zone 70 adds no zone. Only the two rows of the Zone table become zones.
    ASSERT_EQ(network->zones_by_index.size(), 2u);
    Zone* one = zone(1);
    Zone* two = zone(2);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(network->zones_by_index[1], two);
    // Internal ids follow reading order from 0, and zones_by_index is indexed by them.
    EXPECT_EQ(one->internal_id, 0);
    EXPECT_EQ(two->internal_id, 1);
    EXPECT_EQ(one->pop_persons, 120);
    EXPECT_EQ(one->x, 50.0f);
    EXPECT_EQ(zone(3), nullptr);

    // Area types 1 to 5 have their own ride-hailing times; every other value the remote ones.
    EXPECT_EQ(one->tnc_wait_time, 480.0f);
    // Zone 1 has area type 3 and gets 480 s. Zone 2 has area type 7, which is outside 1 to 5, so
    // it takes the remote 1200 s and 360 s.
    EXPECT_EQ(one->tnc_pooling_extra_time, 180.0f);
    EXPECT_EQ(two->tnc_wait_time, 1200.0f);
    EXPECT_EQ(two->tnc_pooling_extra_time, 360.0f);
    // Each area type maps to a wait time: 1, 2, 4 and 5 give 120, 240, 720 and 900 s, while 0 and
    // -1 fall outside 1 to 5 and give 1200 s.
    const std::pair<int, float> waits[] = {{1, 120}, {2, 240}, {4, 720}, {5, 900}, {0, 1200}, {-1, 1200}};
    for (const auto& [area_type, wait] : waits) EXPECT_EQ(Zone::tnc_wait_time_for(area_type), wait) << area_type;

    // Before any event has run, the surge history holds one factor of 1.0, and there is one
    // revenue slot per hour of the day.
    EXPECT_EQ(one->surge_factor_history, std::vector<float>{1.0f});
    EXPECT_EQ(one->hourly_tnc_revenue, std::vector<float>(24, 0.0f));
    EXPECT_EQ(one->avg_speed, 25.0f);
    EXPECT_EQ(one->simulation_interval, 6.0f);
    // Accessibility starts at sentinel values: infinite auto travel times, and employment at the
    // largest float.
    EXPECT_TRUE(std::isinf(one->accessibility.avg_ttime_auto[0]));
    EXPECT_EQ(one->accessibility.employment[0], 3.4028235e38f);
    EXPECT_EQ(one->grid_transmission, nullptr);
    EXPECT_TRUE(one->links.empty()); // multimodal routing off

    // Links lie in their upstream node's zone: the two directions of link 2 (2-3) in zones 1 and 2.
    EXPECT_EQ(link(2, 0)->zone_index, 0);
    // Direction 1 of link 2 runs 3 to 2. Node 3 lies in zone 2, so that direction takes zone index
    // 1.
    EXPECT_EQ(link(2, 1)->zone_index, 1);
    // A link whose zone is unknown lies in no zone, and no zone is made up for it.
    EXPECT_EQ(link(8, 0)->zone, 70);
    // An index of -1 marks a link whose zone number matched no read zone.
    EXPECT_EQ(link(8, 0)->zone_index, -1);
    EXPECT_EQ(network->zones.size(), 2u);
    EXPECT_EQ(zone(70), nullptr);
    // The log line names the columns that were read from location_attributes. It is captured
    // because `log` was created before read().
    EXPECT_NE(log.text().find("Loaded the following location attributes: [enrolments, location]"), std::string::npos);
    // The expected length is summed from the links' own zone numbers. On this grid those links are
    // 3 to 2, 6 to 5, and both directions of 3–6, which is four links of 100 m.
    float zone_two_length = 0;
    for (const Link* l : network->links)
        if (l->zone == 2) zone_two_length += l->length;
    EXPECT_FLOAT_EQ(two->road_length, zone_two_length);

    // The first event at 120 s, sub-iteration 0.
    EXPECT_EQ(one->next_revision(), velmora::Revision(120, 0));

    // The CSV exists because settings.output_directory was set before reading.
    std::ifstream file(folder / "model_files" / "zone_attributes.csv");
    std::stringstream text;
    text << file.rdbuf();
    std::ostringstream expected;
    // Road length is printed through a double. Both link densities are 0 here, and the area column
    // is in square miles.
    expected << "uuid,road_length (m),mm_link_density,ped_link_density,area(sq. mi)\n"
             << "1," << static_cast<double>(one->road_length) << ",0,0,1\n"
             << "2," << static_cast<double>(two->road_length) << ",0,0,0\n";
    EXPECT_EQ(text.str(), expected.str());
}

TEST_F(Zones_And_Locations, LocationsWithTheirLinksNearestFirstAndPurposeLists)
{
    // Location 7 has land use MIX. Its default link row is replaced below by two rows at different
    // distances.
    supply.add_location(7, 1, 1, "MIX");
    // Each location link row holds a distance, a location and a link. This row moves location 7's
    // link to link 3 at 50 m.
    supply.location_links.back() = {50.0, 7, 3}; // far: link 3
    supply.location_links.push_back({20.0, 7, 6}); // near: link 6
    supply.add_location(8, 4, 1, "HOTEL");
    supply.add_location(9, 2, 1, "EDUCATION_K_8", 2.0);
    supply.add_location(10, 7, 2, "RESIDENTIAL-SINGLE");
    supply.location_links.back().distance = 10;
    supply.add_location(11, 5, 1, "HIGHER_EDUCATION", 6.0);
    supply.add_location(12, 6, 1, "EDUCATION_K_8", 6.0);
    // One-way link 8 runs from node 3 to node 6, alongside direction 0 of two-way link 7.
    supply.add_one_way(8, 3, 6);
    // Location 10 is 5 m from link 8 and 10 m from link 7, so link 8 comes first.
    supply.location_links.push_back({5.0, 10, 8});
    read();

    // Six locations are read, with uuids 7 to 12.
    ASSERT_EQ(network->activity_locations.size(), 6u);
    Location* seven = network->get_location_by_uuid(7);
    EXPECT_EQ(seven->internal_id, 0);
    EXPECT_EQ(seven->zone, zone(1));
    // Links are sorted by distance, 20 m before 50 m. A two-way link adds direction 0 and then
    // direction 1.
    EXPECT_EQ(seven->origin_links, (std::vector<Link*>{link(6, 0), link(6, 1), link(3, 0), link(3, 1)}));
    EXPECT_EQ(seven->destination_links, seven->origin_links);
    EXPECT_EQ(seven->land_use, Activity_Location_Components::Types::MIX);
    // The uuid map lets a lookup by uuid return the same object as get_location_by_uuid.
    EXPECT_EQ(network->io_maps.activity_location_id_to_ptr.find(7)[0], seven);

    // A one-way link serves in its one direction; here it is nearer than the two-way link 7.
    Location* ten = network->get_location_by_uuid(10);
    // Link 8 is one-way and so adds only its direction 0, ahead of both directions of link 7.
    EXPECT_EQ(ten->origin_links, (std::vector<Link*>{link(8, 0), link(7, 0), link(7, 1)}));
    EXPECT_EQ(ten->land_use, Activity_Location_Components::Types::RES);

    // Each link lists its locations nearest first.
    EXPECT_EQ(link(6, 1)->activity_locations, (std::vector<Location*>{network->get_location_by_uuid(12), seven}));

    // Zone lists are filled by land use. MIX counts as home, work and discretionary. HOTEL appears
    // only in the full list. Both education types count as work and also feed the school lists.
    Zone* one = zone(1);
    Location* hotel = network->get_location_by_uuid(8);
    Location* school = network->get_location_by_uuid(9);
    Location* college = network->get_location_by_uuid(11);
    Location* other_school = network->get_location_by_uuid(12);
    EXPECT_EQ(one->activity_locations, (std::vector<Location*>{seven, hotel, school, college, other_school}));
    EXPECT_EQ(one->home_locations, (std::vector<Location*>{seven}));
    EXPECT_EQ(one->work_locations, (std::vector<Location*>{seven, school, college, other_school}));
    EXPECT_EQ(one->discretionary_locations, (std::vector<Location*>{seven}));
    // Index 1 holds the K-8 schools and index 3 holds higher education, as the lookup by type
    // below confirms.
    EXPECT_EQ(one->school_locations[1], (std::vector<Location*>{school, other_school}));
    EXPECT_EQ(one->school_locations[3], (std::vector<Location*>{college}));
    EXPECT_EQ(zone(2)->home_locations, (std::vector<Location*>{ten}));

    // School weights from the enrolments: 2 and 6 share 1/4 and 3/4; a single school has no distribution.
    using Person_Components::Types::SCHOOL_TYPE;
    // The weights come from enrolments. Schools 9 and 12 have enrolments 2 and 6, so the weights
    // are 2 / 8 = 0.25 and 6 / 8 = 0.75.
    const auto& k_8 = one->_School_Location_Weights(SCHOOL_TYPE::K_8);
    EXPECT_EQ(k_8.probabilities(), (std::vector<double>{0.25, 0.75}));
    EXPECT_EQ(&one->_School_Locations(SCHOOL_TYPE::HIGHER_EDUCATION), &one->school_locations[3]);
    EXPECT_EQ(one->_School_Location_Weights(SCHOOL_TYPE::HIGHER_EDUCATION).probabilities(),
              std::vector<double>{1.0});
    // 4 is no named school type, so the lookup refuses it with the message below.
    expect_error([&] { one->_School_Locations(static_cast<SCHOOL_TYPE>(4)); },
                 "Unknown school type - should be impossible with switch on enum class");

    // Every location enters the spatial index, and the enrolments column holds one value per
    // location.
    EXPECT_EQ(network->indexes->location_rtree.size(), 6u);
    EXPECT_EQ(network->location_attributes.at("enrolments").size(), 6u);
    // An unknown uuid stops the run instead of returning null.
    expect_error([&] { network->get_location_by_uuid(99); }, "Location 99 does not exist");
}

TEST_F(Zones_And_Locations, WalkAndBikeLinksWithTheDistancesToTheirEnds)
{
    // Walk and bike links are read only with multimodal routing on.
    settings.multimodal_routing = true;
    supply.add_location(1, 1, 1);
    supply.add_location(2, 7, 2);
    auto& walk_row = supply.locations[0];
    // Location 1 sits 30 m along link 1 and 5 m off it. It bikes from link 2 at its 100 m end with
    // no setback.
    walk_row.walk_link = 1;
    walk_row.walk_offset = 30;
    walk_row.walk_setback = 5;
    walk_row.bike_link = 2;
    walk_row.bike_offset = 100;
    walk_row.bike_setback = 0;
    read();

    const Location* location = network->get_location_by_uuid(1);
    // The distances below assume that link 1 is 100 m long.
    ASSERT_FLOAT_EQ(link(1, 0)->length, 100.0f);
    EXPECT_EQ(location->origin_walk_links, (std::vector<Link*>{link(1, 0), link(1, 1)}));
    EXPECT_EQ(location->destination_walk_links, location->origin_walk_links);
    // To leave by direction 0 (1 to 2), the distance is the setback plus the rest of the link: 5 +
    // (100 − 30) = 75. To leave by direction 1, it is 5 + 30 = 35. Arrivals swap the two values.
    EXPECT_EQ(location->origin_walk_distances, (std::vector<float>{75, 35}));
    EXPECT_EQ(location->destination_walk_distances, (std::vector<float>{35, 75}));
    // The bike point is at the end of direction 0, so (100 − 100) + 0 = 0, which reads as 1 m. The
    // other direction is the full 100 m.
    EXPECT_EQ(location->origin_bike_distances, (std::vector<float>{1, 100}));
    EXPECT_EQ(location->destination_bike_distances, (std::vector<float>{100, 1}));
    // Location 2 has no walk link set, so its list stays empty.
    EXPECT_TRUE(network->get_location_by_uuid(2)->origin_walk_links.empty());
    // With multimodal routing, zones list their links.
    EXPECT_EQ(zone(1)->links.size() + zone(2)->links.size(), network->links.size());

    // The second read() rebuilds the network. With link-based routing, only direction 0 of the
    // walk link remains.
    settings.use_link_based_routing = true;
    read();
    EXPECT_EQ(network->get_location_by_uuid(1)->origin_walk_links, (std::vector<Link*>{link(1, 0)}));
}

TEST_F(Zones_And_Locations, BadZonesLocationsAndAttributesStopTheRun)
{
    // Zones 4 and 9 have no location: one message holds both, in reading order.
    supply.add_zone(4, 0, 0);
    supply.add_zone(9, 0, 0);
    // Zones 4 and 9 have no location rows. Every such zone is gathered into one message before the
    // run stops, with the parts joined directly and no separator.
    supply.add_location(1, 1, 1);
    supply.add_location(2, 7, 2);
    expect_read_error("Zone '4' has no activity locations, correct by adding a Location row in that zone with its "
                      "Location_Links and location_attributes rows."
                      "Zone '9' has no activity locations, correct by adding a Location row in that zone with its "
                      "Location_Links and location_attributes rows.");

    // Resetting `supply` drops zones 4 and 9. Each step below then fixes the previous error and
    // introduces one new one, so each read fails in exactly one place.
    supply = two_zone_grid();
    supply.add_location(1, 1, 1);
    supply.add_location(2, 7, 5);
    // Location 2's zone is checked against the zones that were read.
    expect_read_error("Location 2 lies in zone 5, which does not exist");

    supply.locations[1].zone = 2;
    supply.locations[1].land_use = "res";
    // Land use codes are matched exactly, so "res" is refused and "RES" is accepted.
    expect_read_error("Error: undefined land use code 'res' found in database.");

    supply.locations[1].land_use = "RES";
    // Location 2 is pointed at a link id that has neither direction in the network.
    supply.location_links.push_back({1.0, 2, 40});
    expect_read_error("Neither direction of link 40 exist for location 2");
    supply.location_links.pop_back();
    // This row names location 3, which has no Location row. The row is popped afterwards so
    // `supply` stays valid.
    supply.location_links.push_back({1.0, 3, 1});
    expect_read_error("Location 3 does not exist");
    supply.location_links.pop_back();
}

TEST_F(Zones_And_Locations, LocationAttributesMustCoverEveryLocationAndHoldEnrolments)
{
    supply.add_location(1, 1, 1);
    supply.add_location(2, 7, 2);
    // The database is written once and then changed by SQL between reads. read_db builds a fresh
    // network each time.
    auto db = velmora::test::write_supply_database(supply, folder / "grid-Supply.sqlite");
    auto read_db = [&] {
        network = std::make_unique<Integrated_Network_Implementation>();
        network->db_reader().read_network_data(db, settings);
    };

    // Deleting one row leaves one attribute row for two locations. The count check reports both
    // numbers.
    db->execute("DELETE FROM location_attributes WHERE location = 2");
    expect_error(read_db, "Location attributes not defined for all locations, expected: 2, found: 1");

    // A replacement table without an enrolments column is refused because school choice needs that
    // column.
    db->execute("DROP TABLE location_attributes");
    db->execute("CREATE TABLE location_attributes (location INTEGER PRIMARY KEY, income REAL)");
    db->execute("INSERT INTO location_attributes VALUES (1, 5), (2, 6)");
    expect_error(read_db, "Error: location attribute 'enrolments' not found, required for school choice");

    // A missing table gives the same message as a table without enrolments.
    db->execute("DROP TABLE location_attributes");
    expect_error(read_db, "Error: location attribute 'enrolments' not found, required for school choice");
}

// A Location or Location_Links row holding a value its member cannot hold stops the run, naming the row by
// its position in table order (Location_Links is read sorted by location), the column and the value.
TEST_F(Zones_And_Locations, ValuesBeyondTheirMembersStopTheRunNamingTheRow)
{
    supply.add_location(1, 1, 1);
    supply.add_location(2, 7, 2);
    // read_after wraps a fresh write of `supply` plus one SQL change into a closure, so every case
    // starts from an untouched database.
    const auto read_after = [this](const std::string& sql)
    {
        return [this, sql]
        {
            auto db = velmora::test::write_supply_database(supply, folder / "grid-Supply.sqlite");
            db->execute(sql);
            network = std::make_unique<Integrated_Network_Implementation>();
            network->db_reader().read_network_data(db, settings);
        };
    };
    const std::string int_range = ", which is outside -2147483648..2147483647";
    // 4294967298 does not fit a 32-bit signed zone. Location 2 is the second Location row,
    // reported as row 1 because positions count from 0.
    expect_error(
        read_after("UPDATE Location SET zone = 4294967298 WHERE location = 2"),
        "Encountered an error while reading row 1 of the 'Location' table: Location row with location 2 "
        "holds zone 4294967298" +
            int_range);
    // Location_Links is read sorted by location, so location 2's row is again at position 1.
    expect_error(
        read_after("UPDATE Location_Links SET location = -4294967295 WHERE location = 2"),
        "Encountered an error while reading row 1 of the 'Location_Links' table: Location_Links row holds "
        "location -4294967295" +
            int_range);
}
} // namespace

namespace
{
// The zone event on its own: the world's current revision is set by hand between calls.
class Zone_Event : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        // Event settings are static and shared by every zone. They are saved here and restored in
        // TearDown so one test cannot change another.
        saved_settings = Zone::event_settings;
        // The zone comes from the engine's allocator and goes back through velmora::Free in
        // TearDown.
        zone = velmora::Allocate<Zone>();
        zone->simulation_interval = 6;
        // The sampled link is one mile long and carries 10.7 vehicles at 13.4112 m/s, which is 30
        // mph.
        sampled.length = 1609.344f;
        sampled.assignment_interval_vehicle_count = 10.7f;
        sampled.assignment_interval_speed = 13.4112f;
        // The event samples only the links in the zone's own list.
        zone->links.push_back(&sampled);
    }
    void TearDown() override
    {
        velmora::Free(zone);
        Zone::event_settings = saved_settings;
        // The world's revision is reset so the next test starts from zero.
        velmora::World::Instance()->set_current_revision(velmora::Revision());
        Runtime_Errors::TearDown();
    }
    velmora::Event_Response run_at(std::uint32_t iteration)
    {
        // The iteration goes into the upper 32 bits and sub-iteration 0 into the lower bits.
        velmora::World::Instance()->set_current_revision(velmora::Revision::from_value(std::uint64_t(iteration) << 32));
        velmora::Event_Response response{};
        // The zone's conditional is called directly, without the engine, and its answer is
        // returned.
        Zone::Default_Zone_Conditional(zone, response);
        return response;
    }

    traffic_test::Test_World world;
    Zone_Components::Types::Zone_Event_Settings saved_settings;
    Link_Components::Implementations::Link_Implementation sampled;
    Zone* zone = nullptr;
};

// The event comes back at sub-iteration 20 of the next simulation interval in which it has work: an
// assignment interval's or an hour's start with link measures on, a surge period's start with ride-hailing on;
// with neither, never before the run's end.
TEST_F(Zone_Event, RecursAtSubIterationTwentyOfTheNextIntervalWithWork)
{
    // With the default settings, the event at 120 s changes no measure.
    run_at(120);
    EXPECT_EQ(zone->vmt_sum, 0.0f); // link measures are off
    EXPECT_EQ(zone->avg_speed, 25.0f);

    // A next iteration equal to `end` means the event does not come back within the run.
    const std::uint32_t end = velmora::World::Instance()->num_iterations();
    // Some worked cases: with 60 s intervals, 120 s goes to 180 s and 3594 s goes to 3600 s. With
    // 7200 s intervals, the next work is at the hour start, 3600 s. Ride-hailing alone at 906 s
    // goes to the next surge period at 1800 s. At 86340 s, the next boundary is not before the
    // end.
    const struct
    {
        bool link_measures, ride_hailing;
        std::int32_t assignment_interval;
        std::uint32_t at, next, sub_iteration;
    } cases[] = {
        {false, false, 60, 120, end, 0},   {true, false, 60, 120, 180, 20},  {true, false, 60, 3594, 3600, 20},
        {true, false, 7200, 120, 3600, 20}, {false, true, 60, 906, 1800, 20}, {true, true, 7200, 906, 1800, 20},
        {true, false, 60, 86340, end, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "at " << c.at << ", link measures " << c.link_measures
                                        << ", ride-hailing " << c.ride_hailing);
        // Only the settings change between cases. Zone state left by earlier calls is kept.
        Zone::event_settings.output_link_moe_for_assignment_interval = c.link_measures;
        Zone::event_settings.use_tnc_system = c.ride_hailing;
        Zone::event_settings.assignment_interval_length = c.assignment_interval;
        const auto response = run_at(c.at);
        EXPECT_EQ(response.next_iteration, c.next);
        EXPECT_EQ(response.next_sub_iteration, c.sub_iteration);
    }
}

TEST_F(Zone_Event, SpeedSamplesAtAssignmentIntervalsAndTheAverageEveryHour)
{
    Zone::event_settings.output_link_moe_for_assignment_interval = true;
    Zone::event_settings.assignment_interval_length = 60;
    // At 3540 s the sample is 10 vehicles × 1 mile = 10 vehicle-miles, and 10 × 30 mph = 300 for
    // the speed sum.
    run_at(3540);
    EXPECT_FLOAT_EQ(zone->vmt_sum, 10.0f); // 10 whole vehicles over one mile
    EXPECT_NEAR(zone->speed_vmt_sum, 300.0f, 1e-3);
    run_at(3546); // not an assignment-interval boundary
    EXPECT_FLOAT_EQ(zone->vmt_sum, 10.0f);
    // The second sample brings the sums to 20 and 600, so the hourly average is 600 / 20 = 30 mph.
    // Both sums are then cleared.
    run_at(3600); // both: one more sample, then the hourly average
    EXPECT_NEAR(zone->avg_speed, 30.0f, 1e-4);
    EXPECT_EQ(zone->vmt_sum, 0.0f);
    EXPECT_EQ(zone->speed_vmt_sum, 0.0f);

    // An hour without vehicles keeps the average.
    sampled.assignment_interval_vehicle_count = 0.5f;
    // 0.5 vehicle counts as no whole vehicle, so no vehicle-miles are added and the last average
    // of 30 stays.
    run_at(7200);
    EXPECT_NEAR(zone->avg_speed, 30.0f, 1e-4);

    // An infinite speed sum over 1 vehicle-mile cannot produce a valid average, so the update
    // throws.
    zone->speed_vmt_sum = std::numeric_limits<float>::infinity();
    zone->vmt_sum = 1;
    expect_error([&] { zone->_update_zonal_avg_speed(); }, "Speed cannot be nan");
}

TEST_F(Zone_Event, SurgeHistoryOnlyWithRideHailingEverySurgePeriod)
{
    Zone::event_settings.tnc_surge_change_duration_minutes = 15;
    zone->surge_factor = 1.5f;
    // 900 s starts a 15-minute surge period, but with ride-hailing off nothing is recorded.
    run_at(900);
    EXPECT_EQ(zone->surge_factor_history.size(), 1u); // ride-hailing off

    Zone::event_settings.use_tnc_system = true;
    run_at(900);
    run_at(906);
    // 900 s and 1800 s each append the surge factor of 1.5. 906 s is not a period start and adds
    // nothing.
    run_at(1800);
    EXPECT_EQ(zone->surge_factor_history, (std::vector<float>{1.0f, 1.5f, 1.5f}));
}

// Periods the event takes remainders by must not be 0; they are refused when the zones are set up.
TEST_F(Zone_Event, ZeroPeriodsAreRefused)
{
    using Zone_Components::Types::check_zone_event_settings;
    // The check runs on a local settings object, so the shared zone settings are not touched.
    Zone_Components::Types::Zone_Event_Settings settings;
    // 0.01 minute is 0.6 s, less than one second.
    settings.tnc_surge_change_duration_minutes = 0.01f; // under a second
    EXPECT_NO_THROW(check_zone_event_settings(settings)); // ride-hailing off: the period is never used
    settings.use_tnc_system = true;
    EXPECT_THROW(check_zone_event_settings(settings), std::runtime_error);
    // 1/60 minute is exactly one second, which is accepted.
    settings.tnc_surge_change_duration_minutes = 1.0f / 60;
    EXPECT_NO_THROW(check_zone_event_settings(settings));

    const int saved = velmora::miliseconds_per_iteration;
    // A 60 s assignment interval is shorter than a two-minute iteration. It becomes a zero period
    // only once link measures turn it on. The global iteration length is restored at the end.
    velmora::set_miliseconds_per_iteration(120000); // two-minute iterations, one-minute assignment intervals
    settings.assignment_interval_length = 60;
    EXPECT_NO_THROW(check_zone_event_settings(settings));
    settings.output_link_moe_for_assignment_interval = true;
    EXPECT_THROW(check_zone_event_settings(settings), std::runtime_error);
    velmora::set_miliseconds_per_iteration(saved);
}

TEST(Zone_Locations, NextLocationByTheDrawWithExcludedLinks)
{
    velmora::Velmora_Logging_Interface::setup_test_logger();
    // Logger output is captured so it does not print, and it is thrown away at the end.
    testing::internal::CaptureStdout();
    std::vector<Link_Components::Implementations::Link_Implementation> links(4);
    std::vector<std::unique_ptr<Location>> owned;
    std::vector<Location*> locations;
    for (int i = 0; i < 4; ++i)
    {
        // Location i has one origin link with uuid 10 + i. Exclusion lists are matched against
        // those uuids.
        links[static_cast<std::size_t>(i)].uuid = 10 + i;
        owned.push_back(std::make_unique<Location>());
        owned.back()->origin_links.push_back(&links[static_cast<std::size_t>(i)]);
        locations.push_back(owned.back().get());
    }
    using Zone_Components::Implementations::getNextLocation;
    const std::vector<std::int32_t> third_and_fourth{12, 13};
    const std::vector<std::int32_t> all{10, 11, 12, 13};
    // The draw starts at index floor(u × n). With n = 4, 0.99 gives 3 and 0.0 gives 0.
    EXPECT_EQ(getNextLocation(locations, nullptr, 0.99), locations[3]);
    EXPECT_EQ(getNextLocation(locations, nullptr, 0.0), locations[0]);
    // From the start index, the search moves forward past excluded locations and wraps round. 0.6
    // × 4 = 2 starts on link 12, skips 12 and 13, and wraps to location 0. 0.3 starts at 1, which
    // is allowed.
    EXPECT_EQ(getNextLocation(locations, &third_and_fourth, 0.6), locations[0]);
    EXPECT_EQ(getNextLocation(locations, &third_and_fourth, 0.3), locations[1]);
    // When every location is excluded, or the list is empty, the result is null. With an empty
    // list even a draw of 7 is not checked.
    EXPECT_EQ(getNextLocation(locations, &all, 0.3), nullptr);
    EXPECT_EQ(getNextLocation({}, nullptr, 7.0), nullptr);
    // A location without links has nothing to compare: it is passed over.
    locations[1]->origin_links.clear();
    // The start at index 1 now has no links and is skipped. Locations 2 and 3 are excluded, so the
    // search wraps to 0.
    EXPECT_EQ(getNextLocation(locations, &third_and_fourth, 0.3), locations[0]);

    // Draws must lie in [0, 1). Both 1.0 and -0.1 must throw, and reaching ADD_FAILURE means one
    // did not.
    for (double u : {1.0, -0.1})
    {
        try
        {
            getNextLocation(locations, nullptr, u);
            ADD_FAILURE() << u;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE(std::string(e.what()).find("Need standard uniform random to pick location."), std::string::npos);
        }
    }
    testing::internal::GetCapturedStdout();
}
} // namespace

namespace
{
// Read zones run their event in the engine: first at 120 s, then every simulation interval.
TEST(Zone_Agents, RunInTheEngineFromTwoMinutes)
{
    // The process id keeps this folder apart from other test processes.
    const auto folder = std::filesystem::temp_directory_path() / ("zone_run_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    Supply_Network supply = two_zone_grid();
    supply.add_location(1, 1, 1);
    supply.add_location(2, 7, 2);
    Supply_Reader_Settings settings;
    // Ride-hailing with one-minute surge periods makes each 60 s boundary record a surge sample.
    settings.use_tnc_system = true;
    settings.tnc_surge_change_duration_minutes = 1;
    {
        // The world lives only inside this block, so it and the network are gone before the folder
        // is removed.
        traffic_test::Test_World world(2, 200);
        testing::internal::CaptureStdout();
        auto db = velmora::test::write_supply_database(supply, folder / "run-Supply.sqlite");
        Integrated_Network_Implementation network;
        network.db_reader().read_network_data(db, settings);
        // The engine runs the whole simulation here, and the zones' events fire on their own.
        velmora::World::Instance()->Start_Turning();
        testing::internal::GetCapturedStdout();
        // Surge samples at 120 s and 180 s, after the one of the start.
        for (const Zone* zone : network.zones_by_index) EXPECT_EQ(zone->surge_factor_history.size(), 3u);
    }
    // The folder is removed after the world and network have been destroyed.
    std::filesystem::remove_all(folder);
}
} // namespace

namespace
{
// Needs a process in which no test has registered the zones yet (ctest runs each test on its own).
TEST(Zone_Agents, ReadingZonesWithoutTheWorldIsAClearError)
{
    // The manager is set once zones are registered in this process, and then the error path cannot
    // be reached.
    if (Zone::component_manager != nullptr) GTEST_SKIP() << "zones already registered in this process";
    velmora::Velmora_Logging_Interface::setup_test_logger();
    testing::internal::CaptureStdout();
    Integrated_Network_Implementation network;
    // Creating a zone before the world has registered zones throws.
    EXPECT_THROW(network.create_zone(), std::runtime_error);
    testing::internal::GetCapturedStdout();
}
} // namespace
