// The weekday Caltrain feed imported, written to a supply database and read under multimodal routing: its
// agency, zone fares, patterns, trips and train links; a broken timetable stopping the reading; and the
// multimodal graph of its network copied per worker.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/data_path.h"
#include "common/gtfs_import.h"
#include "common/supply_builder.h"
#include "common/zip_reader.h"
#include "core/World.h"
#include "io/temp_folder.h"
#include "routing/Routable_Network_Methods.h"
#include "routing/multimodal_copy_checks.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/Test_World.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/Transit_Test_Support.h"
#include "transit_agencies_operations/Transit_Agency_Implementation.h"
#include "transit_agencies_operations/Transit_Pattern_Implementation.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Event_Implementation.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Implementation.h"
#include "transit_agencies_operations/Transit_Zone_Implementation.h"

namespace
{
using namespace Network_Components::Implementations;
using Routing_Components::Implementations::Routable_Network_Implementation;
using Routing_Components::Implementations::Routable_Network_Settings;
using velmora::test::Supply_Network;
using transit_test::Transit_Types;
using transit_test::Trip;
using Network = Integrated_Network_Implementation;
namespace link_types = Link_Components::Types;

// Each test asserts in SetUp that this archive exists before feed() is first called, so a missing
// data folder fails the test instead of failing inside the import.
const std::filesystem::path caltrain = VELMORA_SHARED_DATA "/gtfs/caltrain-2016/caltrain_20160406.zip";

// The feed's Wednesday, imported once for the whole suite.
struct Caltrain_Feed
{
    // Rows as the import produced them; fixtures copy these and never write to them.
    Supply_Network supply;
    // Maps feed identifiers, such as trip "198" or zone "1", to the ids the import gave them in
    // supply.
    velmora::test::Gtfs_Summary summary;
    // Imports only the services that run on a Wednesday, so every count checked below is for that
    // one day.
    Caltrain_Feed()
    {
        velmora::test::Gtfs_Options options;
        options.service_day = "Wednesday";
        summary = velmora::test::import_gtfs(caltrain, options, supply);
    }
};

// A function-local static: the feed is imported on the first call and shared by every later test
// in the process, and the const reference makes tests take their own copy to edit.
const Caltrain_Feed& feed()
{
    static const Caltrain_Feed imported;
    return imported;
}

class Transit_Caltrain : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        ASSERT_TRUE(velmora::test::data_found(caltrain));
        // A copy per test, so a test that swaps stop times leaves the shared import unchanged for
        // the tests after it.
        supply = feed().supply;
        // The process id in the name keeps test processes that run at the same time from writing
        // the same file.
        path = std::filesystem::temp_directory_path() /
               ("transit_caltrain_" + std::to_string(::getpid()) + "-Supply.sqlite");
        settings.multimodal_routing = true;
    }
    void TearDown() override
    {
        // The handle is dropped before the file it refers to is removed.
        db.reset();
        std::filesystem::remove(path);
        // Graph ids are class-wide state of Routable_Network_Implementation, so they are cleared
        // here or the next test would start from this test's ids.
        Routable_Network_Implementation::_clear_graph_ids();
        Runtime_Errors::TearDown();
    }

    // Writes the current supply, edits included, and then reads it; edits made after this call
    // never reach the network.
    void read()
    {
        db = velmora::test::write_supply_database(supply, path);
        network.db_reader().read_network_data(db, settings);
    }

    // The pattern link at a position of a pattern, by the rows written.
    unsigned pattern_link(std::int64_t pattern_id, int index) const
    {
        // A linear scan. With no matching row the test gets a non-fatal failure and 0, so the
        // expected log can still be built and compared.
        for (const auto& row : supply.transit_pattern_links)
            if (row.pattern_id == pattern_id && row.index == index)
                return row.transit_link;
        ADD_FAILURE() << "no link " << index << " on pattern " << pattern_id;
        return 0;
    }

    // The reading stops, logging that the trip's fourth stop (position 3) is reached at `fourth_arrival`, after
    // its fifth at `fifth_arrival`.
    void expect_timing_error(std::int64_t trip_id, std::int64_t pattern_id, std::int64_t fourth_arrival,
                             std::int64_t fifth_arrival)
    {
        // Created before the reading so that the ERROR lines the reading logs are captured.
        traffic_test::Log_Capture log;
        std::ostringstream message;
        // The thrown message: the later row, index 4, carries fifth_arrival, which is not greater
        // than fourth_arrival from index 3.
        message << "Arrival sequence timing error! Transit_Trips_Schedule rows with trip_id " << trip_id
                << " and index 3 and 4: arrival " << fifth_arrival << " is not after " << fourth_arrival;
        expect_error([&] { read(); }, message.str());
        std::ostringstream expected;
        // The log must hold these nine lines together and in this order, with the link ids found
        // from the pattern's rows at positions 3 and 4.
        expected << "ERROR Arrival sequence timing error!\n"
                 << "ERROR Trip ID: " << trip_id << "\n"
                 << "ERROR Pattern ID: " << pattern_id << "\n"
                 << "ERROR Internal sequence number (0 start): 3\n"
                 << "ERROR Link ID: " << pattern_link(pattern_id, 3) << "\n"
                 << "ERROR Arrival: " << fourth_arrival << "\n"
                 << "ERROR Internal sequence number (0 start): 4\n"
                 << "ERROR Link ID: " << pattern_link(pattern_id, 4) << "\n"
                 << "ERROR Arrival: " << fifth_arrival << "\n";
        EXPECT_NE(log.text().find(expected.str()), std::string::npos) << log.text();
    }

    std::filesystem::path path;
    Supply_Network supply;
    Supply_Reader_Settings settings;
    velmora::io::db_handle db;
    Transit_Types types;
    traffic_test::Test_World world{2, 86400};
    Network network;
};

TEST_F(Transit_Caltrain, WeekdayReadsWithZoneFaresPatternsTripsAndTrainLinks)
{
    read();

    // One zone-based agency; the fare of zones i and j is the price of the rule's fare, 3.75 within a zone
    // and 13.75 from one end to the other.
    ASSERT_EQ(network.transit_agencies.size(), 1u);
    const auto& agency = *network.transit_agencies[0];
    EXPECT_TRUE(agency.zone_based);
    EXPECT_TRUE(agency.boarding_fares.empty());
    // Six zones and a 6 by 6 matrix of fares, one cell for each ordered pair of zones.
    ASSERT_EQ(agency.zones.size(), 6u);
    ASSERT_EQ(agency.zone_fares.rows(), 6u);
    ASSERT_EQ(agency.zone_fares.columns(), 6u);
    // Maps each zone_id to its position, which must equal the zone's own index, so matrix cells
    // can be found from the zones a rule names.
    std::map<std::int64_t, std::size_t> zone_index;
    for (std::size_t i = 0; i < agency.zones.size(); ++i)
    {
        EXPECT_EQ(agency.zones[i]->index, static_cast<std::int32_t>(i));
        zone_index[agency.zones[i]->zone_id] = i;
    }
    // Keyed by (origin position, destination position); a second rule for the same pair replaces
    // the first.
    std::map<std::pair<std::size_t, std::size_t>, double> rule_price;
    for (const auto& rule : supply.transit_fare_rules)
        rule_price[{zone_index.at(rule.origin->transit_zone_id), zone_index.at(rule.destination->transit_zone_id)}] =
            rule.fare_id->price;
    // 36 = 6 × 6: the feed has a rule for every ordered pair, so the whole matrix is compared.
    ASSERT_EQ(rule_price.size(), 36u);
    for (const auto& [zones, price] : rule_price)
        EXPECT_FLOAT_EQ(agency.zone_fares(zones.first, zones.second).value(), static_cast<float>(price))
            << zones.first << " to " << zones.second;
    // Feed zone names go through the summary and then zone_index to reach matrix positions.
    const std::size_t one = zone_index.at(feed().summary.transit_zones.at("1"));
    const std::size_t six = zone_index.at(feed().summary.transit_zones.at("6"));
    EXPECT_FLOAT_EQ(agency.zone_fares(one, one).value(), 3.75f);
    EXPECT_FLOAT_EQ(agency.zone_fares(one, six).value(), 13.75f);
    EXPECT_FLOAT_EQ(agency.zone_fares(six, one).value(), 13.75f);

    // 92 trips over 37 patterns, each pattern's trips on it and in first-departure order; every pattern link
    // a train link that knows its pattern and position.
    EXPECT_EQ(network.transit_vehicle_trips.size(), 92u);
    ASSERT_EQ(network.transit_patterns.size(), 37u);
    std::size_t trips = 0, pattern_links = 0;
    for (const auto* pattern : network.transit_patterns)
    {
        SCOPED_TRACE(testing::Message() << "pattern " << pattern->pattern_id);
        EXPECT_FALSE(pattern->trips.empty());
        trips += pattern->trips.size();
        for (const Trip* trip : pattern->trips)
        {
            EXPECT_EQ(trip->pattern, pattern);
            // A pattern of n links joins n + 1 stops, so each trip has one arrival per stop; for
            // example, 5 links give 6 arrivals.
            EXPECT_EQ(trip->scheduled_arrivals.size(), pattern->links.size() + 1);
        }
        // Sorted by each trip's departure from its first stop; equal departures pass, since
        // is_sorted rejects only a strictly smaller successor.
        EXPECT_TRUE(std::is_sorted(pattern->trips.begin(), pattern->trips.end(),
                                   [](const Trip* a, const Trip* b)
                                   { return a->scheduled_departures[0] < b->scheduled_departures[0]; }));
        for (std::size_t i = 0; i < pattern->links.size(); ++i)
        {
            const auto* link = pattern->links[i];
            ++pattern_links;
            EXPECT_EQ(link->link_type, link_types::COMMUTER_RAIL) << "link " << link->dbid;
            // The attributes are looked up by the link's uuid; a null result stops this test,
            // since the next lines dereference it.
            const auto* attributes = network.multimodal_links.find(link->uuid);
            ASSERT_NE(attributes, nullptr) << "link " << link->dbid;
            EXPECT_EQ(attributes->pattern, pattern) << "link " << link->dbid;
            EXPECT_EQ(attributes->pattern_index, static_cast<std::int32_t>(i)) << "link " << link->dbid;
        }
    }
    EXPECT_EQ(trips, 92u);
    // 548 pattern-link positions over the 37 patterns, the same number as the network's commuter
    // rail links counted below.
    EXPECT_EQ(pattern_links, 548u);
    const auto trains = std::count_if(network.links.begin(), network.links.end(),
                                      [](const auto* link) { return link->link_type == link_types::COMMUTER_RAIL; });
    EXPECT_EQ(trains, 548);
}

TEST_F(Transit_Caltrain, TwoSwappedStopTimesStopTheReadingNamingTheTrip)
{
    // Local 198's fourth and fifth stop times trade places.
    const std::int64_t trip_id = feed().summary.trips.at("198");
    std::int64_t pattern_id = 0;
    for (const auto& trip : supply.transit_trips)
        if (trip.trip_id == trip_id)
            pattern_id = trip.pattern_id;
    std::vector<velmora::io::Transit_Trips_Schedule*> times;
    // Rows are edited through pointers into the fixture's supply, so the swap reaches the database
    // that read() writes.
    for (auto& row : supply.transit_schedule)
        if (row.trip_id == trip_id && (row.index == 3 || row.index == 4))
            times.push_back(&row);
    ASSERT_EQ(times.size(), 2u);
    // Ordered by index, so times[0] is position 3 and times[1] is position 4.
    std::sort(times.begin(), times.end(), [](const auto* a, const auto* b) { return a->index < b->index; });
    // Taken before the swap: third is position 3's original arrival and fourth is position 4's.
    const auto third = static_cast<std::int32_t>(times[0]->arrival);
    const auto fourth = static_cast<std::int32_t>(times[1]->arrival);
    std::swap(times[0]->arrival, times[1]->arrival);
    // Departures move with their arrivals, so each row still departs no earlier than it arrives
    // and only the order between the two rows is broken.
    std::swap(times[0]->departure, times[1]->departure);

    // After the swap, position 3 arrives at fourth and position 4 at third, so they go in as
    // fourth_arrival and fifth_arrival.
    expect_timing_error(trip_id, pattern_id, fourth, third);
}

TEST_F(Transit_Caltrain, TwoStopTimesSwappedInTheFeedStopTheReadingNamingTheTrip)
{
    // Local 198's fourth and fifth stop times trade places in stop_times.txt of an unpacked copy of the feed.
    velmora::test::temp_folder unpacked;
    const velmora::test::Zip_Reader zip(caltrain);
    // Every entry is copied out; only stop_times.txt is rewritten.
    for (const auto& entry : zip.entries())
    {
        std::string text = zip.read(entry);
        if (entry.name == "stop_times.txt")
        {
            auto rows = velmora::test::parse_csv(text);
            std::vector<std::vector<std::string>*> local_198;
            for (auto& row : rows)
                if (row[0] == "198" && (row[4] == "4" || row[4] == "5"))
                    local_198.push_back(&row);
            ASSERT_EQ(local_198.size(), 2u);
            // The times in columns 1 and 2 trade rows, like the arrival and departure swap in the
            // test above.
            std::swap((*local_198[0])[1], (*local_198[1])[1]);
            std::swap((*local_198[0])[2], (*local_198[1])[2]);
            // The text is rebuilt from every parsed row, with fields joined by commas and one
            // newline per row.
            text.clear();
            for (const auto& row : rows)
            {
                for (std::size_t i = 0; i < row.size(); ++i)
                    text += (i == 0 ? "" : ",") + row[i];
                text += '\n';
            }
        }
        // Binary mode writes the text byte for byte, with no newline translation.
        std::ofstream(unpacked.path() / entry.name, std::ios::binary) << text;
    }
    // A fresh supply, so the rows imported from the edited copy are not added to the ones copied
    // from feed().
    supply = Supply_Network();
    velmora::test::Gtfs_Options options;
    options.service_day = "Wednesday";
    const auto summary = velmora::test::import_gtfs(unpacked.path(), options, supply);
    // The import adjusted no times, so the swapped order reaches the database as written.
    EXPECT_EQ(summary.adjusted_times, 0);

    const std::int64_t trip_id = summary.trips.at("198");
    std::int64_t pattern_id = 0;
    for (const auto& trip : supply.transit_trips)
        if (trip.trip_id == trip_id)
            pattern_id = trip.pattern_id;
    // Both are the edited feed's times past 24:00. third lands on position 4 and fourth on
    // position 3, so the call passes them the same way as the test above.
    const auto third = velmora::test::parse_gtfs_time("24:17:00").value();
    const auto fourth = velmora::test::parse_gtfs_time("24:21:00").value();

    expect_timing_error(trip_id, pattern_id, fourth, third);
}

TEST_F(Transit_Caltrain, FourWorkersGetSeparateCopiesOfTheMultimodalGraph)
{
    read();
    Routable_Network_Settings routing;
    routing.num_threads = 4;
    routing.multimodal_routing = true;
    // Builds the routable networks for four threads with multimodal routing, after read() has
    // loaded the network.
    network._construct_routable_networks(routing);

    // The outbound turn movements of every link, summed; each copy is checked against this total.
    std::size_t movements = 0;
    for (const auto* link : network.links)
        movements += link->all_outbound_turn_movements.size();
    // The first link of the first pattern, used as a sample train link in the copy checks.
    const Network_Implementation::Link* first_train = network.transit_patterns.at(0)->links.at(0);
    velmora::test::expect_separate_multimodal_copies(network, 4, movements, *first_train);

    // A train link's lower bound: its fastest scheduled run over its pattern's trips, by the rows written,
    // unless the 50 mph bound is slower.
    std::map<std::int64_t, std::int64_t> pattern_of_trip;
    for (const auto& trip : supply.transit_trips)
        pattern_of_trip[trip.trip_id] = trip.pattern_id;
    // The arrival of each (trip, index) schedule row.
    std::map<std::pair<std::int64_t, int>, double> arrival; // (trip, index)
    for (const auto& row : supply.transit_schedule)
        arrival[{row.trip_id, row.index}] = row.arrival;
    std::map<unsigned, float> fastest; // by transit link id
    // For each trip, every pattern-link row of its pattern gives one run: the arrival at index + 1
    // less the arrival at index. For example, arrivals 600 and 840 give a run of 240.
    for (const auto& [trip, pattern] : pattern_of_trip)
        for (const auto& row : supply.transit_pattern_links)
            if (row.pattern_id == pattern)
            {
                const auto run = static_cast<float>(arrival.at({trip, row.index + 1}) - arrival.at({trip, row.index}));
                // A link's first run is stored, and later runs only lower it, which leaves the
                // fastest.
                auto [it, added] = fastest.emplace(row.transit_link, run);
                if (!added)
                    it->second = std::min(it->second, run);
            }
    const float ivt_weight = Routable_Network_Implementation::_routing_model_parameters._ivtWeight;
    std::size_t checked = 0;
    for (const auto* link : network.links)
    {
        if (link->link_type != link_types::COMMUTER_RAIL)
            continue;
        ++checked;
        // 22.352 is 50 mph in metres per second. A 2000 m link gives 2000 / 22.352 ≈ 89.5, so a
        // fastest run of 120 sets the cost at 120 × ivt_weight.
        EXPECT_FLOAT_EQ(link->_mm_weighted_cost,
                        std::max(link->length / 22.352f, fastest.at(static_cast<unsigned>(link->dbid))) * ivt_weight)
            << "link " << link->dbid;
    }
    // Every commuter rail link was checked: 548, as in the first test.
    EXPECT_EQ(checked, 548u);
}
} // namespace
