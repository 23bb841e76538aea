// Plugs of stations the supply reader builds: servicing visits at a station without plugs, plugs passed on
// while servicing visits wait for a bay, and the wait estimate with an extra fast plug.
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "traffic_simulator/services/Charging_Grid.h"

namespace
{
using namespace EV_Charging_Station_Components::Implementations;
using Station = EV_Charging_Station_Implementation;
using EV_Charging_Station_Components::Types::PERSONAL;

class Car : public Charging_Vehicle
{
public:
    explicit Car(float level = 10000)
    {
        battery._battery_capacity = 100000;
        battery._battery_level = level;
        battery._state_of_charge = level / 1000;
        _powertrain = &battery;
    }
    void _resume_after_charging() override {}
    void _end_charging() override {}
    void _end_servicing() override {}

    EV_Powertrain_Charge_State battery;
};

class Kept_Records : public Charging_Record_Sink
{
public:
    void _Add_EV_Station_Charging_Record(const EV_Charging_Record_Implementation& record) override
    {
        charging.push_back(record);
    }
    void _Add_TNC_Service_Record(const TNC_Service_Record&) override {}

    std::vector<EV_Charging_Record_Implementation> charging;
};

// The charging grid with station 1 at location 1: fewer than three plug types.
class Station_Plugs : public traffic_test::Charging_Grid
{
protected:
    Station_Plugs() : Charging_Grid("station_plugs") {}
    void SetUp() override
    {
        Charging_Grid::SetUp();
        supply.charging_stations.push_back({1, 0, 1, 1});
        Station::record_sink = &records;
        velmora::World::Instance()->set_current_revision(velmora::Revision(100, 0));
    }
    void TearDown() override
    {
        Station::record_sink = nullptr;
        Charging_Grid::TearDown();
    }
    // Station 1 with the plugs of the types and the service bays.
    Station& read(const std::vector<std::pair<int, int>>& plugs, int bays)
    {
        for (const auto& [type, count] : plugs) supply.charging_plugs.push_back({count, 1, type});
        if (bays > 0) supply.service_bays.push_back({1, bays});
        auto db = write();
        Network_Components::Implementations::Supply_Reader_Settings settings;
        settings.EV_charging = true;
        read_network(db, settings);
        return *network->ev_charging_stations.at(0);
    }

    Kept_Records records;
};

// A station with plug types but no plugs services a ride-hailing car without charging it: no charging row.
TEST_F(Station_Plugs, ServicingAtAStationWithoutPlugsDoesNotCharge)
{
    Station& station = read({}, 1);
    ASSERT_EQ(station._power_levels.size(), 2u);
    Car taxi;
    station._add_TNC_to_service_queue(&taxi, 0, false, true, false);
    ASSERT_TRUE(station._queue.front()->in_service);
    EXPECT_FALSE(station._queue.front()->charging);
    station._remove_TNC_from_service_queue(&taxi);
    EXPECT_TRUE(records.charging.empty());
    EXPECT_EQ(taxi.battery._battery_level, 10000);
}

// A plug freed while a servicing visit waits for a bay stays with the charging cars: a later car gets it and
// the station ends with all its plugs free.
TEST_F(Station_Plugs, PlugFreedWhileServicingWaitsIsNotLost)
{
    Station& station = read({{2, 1}}, 1);
    Car first, serviced, waiting, later;
    station._add_to_charging_queue(&first, 1e6f, false, PERSONAL);
    station._add_TNC_to_service_queue(&serviced, 0, false, true, false);
    station._add_TNC_to_service_queue(&waiting, 0, false, true, false);
    station._remove_from_charging_queue(&first);
    station._remove_TNC_from_service_queue(&serviced);
    station._remove_TNC_from_service_queue(&waiting);

    station._add_to_charging_queue(&later, 1e6f, false, PERSONAL);
    EXPECT_TRUE(station._queue.back()->charging);
    station._remove_from_charging_queue(&later);
    EXPECT_EQ(station._available_plugs, station._plug_counts);
}

// With two plug types the extra plug of the estimate is of the fastest type: one car charging and one
// waiting at the only plug (50 kW) wait 90000 Wh / 50000 W = 6480 s for the first slot.
TEST_F(Station_Plugs, WaitWithAnExtraPlugAtAStationOfTwoPlugTypes)
{
    Station& station = read({{2, 1}}, 0);
    Car charging, queued;
    station._add_to_charging_queue(&charging, 1e6f, false, PERSONAL);
    station._add_to_charging_queue(&queued, 1e6f, false, PERSONAL);
    EXPECT_NEAR(station._get_wait_time(1), 6480, 1e-2);
    EXPECT_NEAR(station._get_wait_time(0), 12960, 1e-2); // the queued car after the charging one
    station._remove_from_charging_queue(&charging);
    station._remove_from_charging_queue(&queued);
}
} // namespace
