// Charging stations: the reader of the charging tables with its plug scaling, prices, spatial indexes, log lines
// and fatal inputs.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "traffic_simulator/services/Charging_Grid.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Network_Spatial_Indexes.h"

namespace
{
using namespace Network_Components::Implementations;
using traffic_test::Station;

// Positions in evcs_rtrees, in the order the assertions use them.
enum
{
    PUBLIC_INDEX,
    PRIVATE_INDEX,
    FREIGHT_INDEX,
    ALL_INDEX
};

// The charging grid with charging read.
class Charging_Reader : public traffic_test::Charging_Grid
{
protected:
    Charging_Reader() : Charging_Grid("charging") {}
    void SetUp() override
    {
        Charging_Grid::SetUp();
        // Stations are read only with EV_charging on; InputsThatStopTheRun turns it off to read
        // none.
        settings.EV_charging = true;
    }
    // Location 1 and zone 1 are the only ones the grid supplies; InputsThatStopTheRun points a row
    // at 99 to reach the errors.
    void add_station(int id, int type, int location = 1, int zone = 1)
    {
        supply.charging_stations.push_back({id, type, location, zone});
    }
    // Writes the current supply and reads a fresh network on each call, so a test can edit supply
    // between reads.
    void read()
    {
        auto db = write();
        read_network(db, settings);
    }
    // Looks the station up by its ID in the reader's map.
    Station* station(int id) { return *network->db_reader().io_maps_ref->ev_charging_station_id_to_ptr.find(id); }

    Supply_Reader_Settings settings;
};

// At scale 0.3, the two plugs of a row scale to ceil(0.6) = 1. Type 2 is the 50 kW plug. A private
// TNC station with only type 1 plugs stays out of the private index, with a warning, unless
// stations are generated; in every case it still enters the all index.
TEST_F(Charging_Reader, PrivateStationsByTheirFastPlugs)
{
    struct Case
    {
        int plug_type;
        bool generate;
        std::size_t private_entries;
        bool warned;
    };
    const Case cases[] = {
        {2, false, 1, false}, // a fast plug
        {1, false, 0, true},  // only slow plugs: skipped
        {1, true, 1, false},  // generated stations take every private station
    };
    settings.traffic_scale_factor = 0.3;
    for (const Case& c : cases)
    {
        // The supply outlives the loop, so each case clears the previous case's rows.
        supply.charging_stations.clear();
        supply.charging_plugs.clear();
        add_station(7, EV_Charging_Station_Components::Types::PRIVATE_TNC);
        supply.charging_plugs.push_back({2, 7, c.plug_type});
        settings.GENERATE_EVCS = c.generate;
        traffic_test::Log_Capture log;
        read();
        Station* s = station(7);
        // Plug type ids 1 and 2 sit at positions 0 and 1.
        const std::size_t at = static_cast<std::size_t>(c.plug_type) - 1;
        EXPECT_EQ(s->_plug_counts.size(), 2u);
        EXPECT_EQ(s->_plug_counts[at], 1) << "ceil(0.6)";
        EXPECT_EQ(s->_available_plugs, s->_plug_counts);
        EXPECT_EQ(s->_plug_counts[1 - at], 0);
        EXPECT_EQ(s->_plug_type_ids, (std::vector<std::int32_t>{1, 2})); // of every type, with plugs or not
        EXPECT_EQ(network->indexes->evcs_rtrees[PRIVATE_INDEX].size(), c.private_entries) << c.plug_type;
        EXPECT_EQ(network->indexes->evcs_rtrees[ALL_INDEX].size(), 1u);
        EXPECT_EQ(network->indexes->evcs_rtrees[PUBLIC_INDEX].size(), 0u);
        EXPECT_EQ(log.text().find("WARN Skipping 1 private EVCS due to lack of DCFC plugs. Please fix input.") !=
                      std::string::npos,
                  c.warned)
            << log.text();
    }
}

// Plug rows are count, station and type: station 3 gets 4 plugs of type 2 and 1 of type 1, stored
// in type order as {1, 4}.
TEST_F(Charging_Reader, PlugsPricesBaysAndCounts)
{
    add_station(3, EV_Charging_Station_Components::Types::PUBLIC);
    add_station(4, EV_Charging_Station_Components::Types::PUBLIC_FREIGHT);
    add_station(5, EV_Charging_Station_Components::Types::HOME);
    supply.charging_plugs.push_back({4, 3, 2});
    supply.charging_plugs.push_back({1, 3, 1});
    // The price given for hour 24 lands in slot 23 while other hours stay 0; a station with no
    // pricing row gets 24 zeros.
    supply.charging_pricing.push_back({3, 24, 0.4f});
    supply.service_bays.push_back({3, 2});
    traffic_test::Log_Capture log;
    read();

    ASSERT_EQ(network->ev_charging_stations.size(), 3u);
    Station* s = station(3);
    // Indexes follow reading order: stations 3, 4 and 5 take 0, 1 and 2.
    EXPECT_EQ(s->_index, 0);
    EXPECT_EQ(station(5)->_index, 2);
    EXPECT_EQ(s->_plug_counts, (std::vector<std::int32_t>{1, 4}));
    EXPECT_EQ(s->_power_levels, (std::vector<float>{7200, 50000}));
    EXPECT_EQ(s->_power_sources, (std::vector<std::string>{"grid", "solar"}));
    // 50000 / (370 x 60) = 2.252.
    EXPECT_NEAR(s->_range_rates[1], 50000.0 / (370 * 60), 1e-5);
    EXPECT_NEAR(s->_range_rates[1], 2.252, 1e-3);
    ASSERT_EQ(s->_hourly_prices.size(), 24u);
    EXPECT_FLOAT_EQ(s->_hourly_prices[23], 0.4f);
    EXPECT_EQ(s->_hourly_prices[0], 0.0f);
    EXPECT_EQ(station(4)->_hourly_prices, std::vector<float>(24, 0.0f));
    EXPECT_EQ(s->_service_bays, 2);
    EXPECT_EQ(s->_free_service_bays, 2);
    EXPECT_EQ(station(4)->_service_bays, 0);
    EXPECT_EQ(s->_zone, network->find_zone(1));
    EXPECT_EQ(s->_location->uuid, 1);
    EXPECT_EQ(network->plug_types.at(2), (std::pair<double, std::string>{50000, "solar"}));

    // The freight index holds station 4, index 1, at its location's x.
    EXPECT_EQ(network->indexes->evcs_rtrees[PUBLIC_INDEX].size(), 1u);
    EXPECT_EQ(network->indexes->evcs_rtrees[FREIGHT_INDEX].size(), 1u);
    EXPECT_EQ(network->indexes->evcs_rtrees[ALL_INDEX].size(), 1u);
    for (const auto& [point, index] : network->indexes->evcs_rtrees[FREIGHT_INDEX])
    {
        EXPECT_EQ(index, 1);
        EXPECT_EQ(point.get<0>(), s->_location->x);
    }
    const std::string text = log.text();
    EXPECT_NE(text.find("INFO \t# EVCS Read Overall: 3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("INFO \t#Public-Only EVCS: 1\n"), std::string::npos);
    EXPECT_NE(text.find("INFO \t#Private EVCS for TNCs: 0\n"), std::string::npos);
}

TEST_F(Charging_Reader, InputsThatStopTheRun)
{
    // A network of freight stations alone stops the run, unless only EV consumption is wanted;
    // that setting also accepts no stations at all.
    add_station(4, EV_Charging_Station_Components::Types::PUBLIC_FREIGHT);
    expect_error([&] { read(); }, "EVCSs is empty or unable to build RTree. Fix input: EV_Charging_Stations holds 1 "
                                  "station(s), none with Station_Type 0 (public) or 1 (private_tnc)");
    settings.EV_consumption_only = true;
    read();
    supply.charging_stations.clear();
    read();
    EXPECT_TRUE(network->ev_charging_stations.empty());

    settings.EV_consumption_only = false;
    add_station(4, EV_Charging_Station_Components::Types::PUBLIC);
    // Using the TNC system needs a private charger, unless fleets may use public ones.
    settings.use_tnc_system = true;
    expect_error([&] { read(); }, "No private charger in network for TNC, unable to build RTree, please fix input.");
    settings.Public_Charger_Access_For_Fleets = true;
    read();

    // A row naming an unread location or zone stops the run; after the zone error the network
    // still holds its one zone.
    supply.charging_stations[0].location = 99;
    expect_error([&] { read(); }, "EV_Charging_Stations row with ID 4 names location 99, which was not read");
    supply.charging_stations[0].location = 1;
    supply.charging_stations[0].zone = 99;
    expect_error([&] { read(); }, "EV_Charging_Stations row with ID 4 names zone 99, which was not read");
    EXPECT_EQ(network->zones.size(), 1u);

    supply.charging_stations[0].zone = 1;
    // With EV_charging off the station rows are not read.
    settings.EV_charging = false;
    read();
    EXPECT_TRUE(network->ev_charging_stations.empty());
}
} // namespace
