// The charging station of a ride-hailing vehicle: the cost of each station to its fleet (range to make up,
// waiting, energy and the drive there) and the cheapest of the stations near the vehicle, also when a run sends
// the vehicle to charge after midnight.
#include <deque>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Charging_Car.h"
#include "activity_simulator/Person_Harness.h"
#include "activity_simulator/fakes/Fake_TNC_Dispatch.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "traffic_simulator/services/EV_Charging_Station_Generator_Implementation.h"
#include "traveler_simulator/EV_Powertrain_Implementation.h"

namespace
{
using namespace person_test;
using Traffic_Simulator::flow_settings;
using Powertrain = Vehicle_Components::Implementations::EV_Powertrain_Implementation;
using Vehicle = Vehicle_Components::Implementations::Vehicle_Implementation;
using Station = EV_Charging_Station_Components::Implementations::EV_Charging_Station_Implementation;
using Generator =
    EV_Charging_Station_Components::Implementations::EV_Charging_Station_Generator_Implementation;
using Grid =
    Electricity_Grid_Transmission_Components::Implementations::Electricity_Grid_Transmission_Implementation;
using Provider = Electricity_Provider_Components::Implementations::Electricity_Provider_Implementation;

// A ride-hailing vehicle at location 0 (the origin of coordinates) with 150 of its 200 miles left, a 60000 Wh
// battery and 0.5 $ a mile; stations of three plug types (7, 19.2 and 50 kW, two fast plugs each) at 5000 m
// (location 1) and 8000 m (location 2). The grid charges 100 + 10 h per MWh in hour h; the clock is in
// hour 2 of a run that ends at 24:10.
class Fleet_Station : public Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        flow_settings = {};
        flow_settings.Public_Charger_Access_For_Fleets = true;
        auto& network = *harness.network;
        network.plug_types = {{1, {7000.0, "AC"}}, {2, {19200.0, "AC"}}, {3, {50000.0, "DC"}}};
        const float coordinates[3][2] = {{0, 0}, {3000, 4000}, {0, 8000}};
        for (std::size_t i = 0; i < 3; ++i)
        {
            harness.location(i)->x = coordinates[i][0];
            harness.location(i)->y = coordinates[i][1];
        }
        for (int hour = 0; hour < 24; ++hour)
            grid._hourly_values.push_back(100.0f + 10.0f * hour);
        provider._end_seconds = {86400};
        provider._pricing_types = {Electricity_Provider_Components::Types::FLAT};
        provider._unit_prices = {0.2f};
        provider._fixed_fee_per_kWh = 0.05f;
        for (Location* location : network.activity_locations)
        {
            location->zone->grid_transmission = &grid;
            location->zone->electricity_provider = &provider;
        }
        generator = std::make_unique<Generator>(network);
        near = generator->_Create_EVCS_and_add_to_RTree(harness.location(1));
        far = generator->_Create_EVCS_and_add_to_RTree(harness.location(2));

        car.is_tnc_vehicle = true;
        car._full_range = 200;
        car._remaining_range = 150;
        car.current_location = harness.location(0);
        car.vehicle_characteristics.operating_cost_per_mile = 0.5f;
        car.ev_powertrain = &battery;
        battery._vehicle = &car;
        battery._battery_capacity = 60000;
        Person_Harness::set_clock(7300);
    }

    void TearDown() override
    {
        for (Station* s : {near, far})
            for (Charging_Car& c : charging)
                s->_remove_from_charging_queue(&c);
        flow_settings = {};
        Runtime_Errors::TearDown();
    }

    // The station's fast plugs cut to one, which a car takes for 3024 s (50.4 minutes of waiting).
    void occupy(Station* station)
    {
        station->_plug_counts[2] = station->_available_plugs[2] = 1;
        station->_add_to_charging_queue(&charging.emplace_back(), 1e6f, false,
                                        EV_Charging_Station_Components::Types::PERSONAL);
    }

    static constexpr int run_seconds = 24 * 3600 + 600;
    Person_Harness harness{1, run_seconds};
    Grid grid;
    Provider provider;
    std::unique_ptr<Generator> generator;
    Station* near = nullptr;
    Station* far = nullptr;
    std::deque<Charging_Car> charging;
    Vehicle car;
    Powertrain battery;
};

// 5000 m is 3.106856 miles: 53.106856 miles to make up (15932.06 Wh), 23.579444 minutes at the fast plugs'
// 2.252252 miles a minute, 1.911847 $ of energy at 120 $/MWh and 1.553428 $ of driving. 8000 m is 4.970970
// miles: 54.970970 miles, 24.407111 minutes, 1.978955 $ and 2.485485 $. Past midnight the grid's price is
// that of hour 23, 330 $/MWh: 5.257580 $ at the near station.
struct Cost_Case
{
    const char* name;
    bool far, busy, retail, freight;
    float cost;
    int clock = 7300;
};

TEST_F(Fleet_Station, CostIsRangeToMakeUpWaitEnergyAndDrive)
{
    const Cost_Case cases[] = {
        {"near, free", false, false, false, false, 23.579444f + 1.911847f + 1.553428f},
        {"far, free", true, false, false, false, 24.407111f + 1.978955f + 2.485485f},
        {"near, a car on its only fast plug", false, true, false, false,
         23.579444f + 50.4f + 1.911847f + 1.553428f},
        {"near, at the retail price of 0.25 $/kWh", false, false, true, false,
         23.579444f + 3.983014f + 1.553428f},
        {"a freight vehicle counts the wait alone", false, true, false, true, 50.4f},
        {"near, free, at 24:10", false, false, false, false, 23.579444f + 5.257580f + 1.553428f, 24 * 3600 + 600},
    };
    for (const Cost_Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Person_Harness::set_clock(c.clock);
        Station* station = c.far ? far : near;
        if (c.busy)
            occupy(station);
        flow_settings.use_retail_electricity_rates = c.retail;
        car._is_freight = c.freight;
        EXPECT_NEAR(battery._get_fleet_veh_cost_to_evcs(station, false), c.cost, 2e-3);
        for (Charging_Car& parked : charging)
            station->_remove_from_charging_queue(&parked);
        charging.clear();
        station->_plug_counts[2] = station->_available_plugs[2] = 2;
    }
}

// The cheaper station is chosen, not the nearer one; when no cost is finite the nearest stands in, with a
// warning and an error logged.
TEST_F(Fleet_Station, SearchTakesTheCheapestNearbyStation)
{
    EXPECT_EQ(battery._find_nearest_charging_station_fleet<Model>(harness.location(0)), near);
    occupy(near);
    EXPECT_EQ(battery._find_nearest_charging_station_fleet<Model>(harness.location(0)), far);

    car._full_range = car._remaining_range = 0; // every cost is infinite
    Log_Capture log;
    EXPECT_EQ(battery._find_nearest_charging_station_fleet<Model>(harness.location(0)), near);
    EXPECT_NE(
        log.text().find("WARN Costs for nearest EVCS seems absurd. Suggesting nearest EVCS by distance"),
        std::string::npos)
        << log.text();
    EXPECT_NE(log.text().find("ERROR Please check if there are DCFC plugs in the Supply for fleet charging"),
              std::string::npos)
        << log.text();
}

// A dispatcher that sends its only vehicle to charge, at a station of the vehicle's choosing, at one iteration.
class Charging_Dispatch : public Fake_TNC_Dispatch
{
public:
    void dispatch() override
    {
        if (velmora::World::Instance()->current_revision()._iteration == at)
            fleet->front()->_tnc_schedule_charging_trip(false);
    }
    std::int64_t at = -1;
};

// In a run that goes on past midnight, a ride-hailing vehicle at location 0 sent to charge at 24:09:56 prices
// the grid's energy at hour 23, as a person's charge is priced, and takes the cheaper station, the near one.
// The run ends before the vehicle leaves.
TEST_F(Fleet_Station, AVehicleSentToChargeAfterMidnightTakesTheCheaperStation)
{
    Person_Harness::set_clock(0);
    Fake_TNC_Chooser<Person_Harness> chooser(harness, false);
    Fake_TNC_Fleet<Person_Harness, Charging_Dispatch> fleet(harness, 1, 4, harness.location(0));
    fleet.strategy.at = run_seconds - 4;
    Model::tnc_vehicle_type& taxi = *fleet.op._fleet.front();
    battery._vehicle = &taxi;
    taxi.ev_powertrain = &battery;
    taxi._full_range = 200;
    taxi._remaining_range = 150;
    taxi.vehicle_characteristics.operating_cost_per_mile = 0.5f;

    velmora::World::Instance()->Start_Turning();
    taxi.ev_powertrain = nullptr;
    Model::tnc_operators = nullptr;

    EXPECT_EQ(taxi.status, Vehicle_Components::Types::TO_CHARGING);
    EXPECT_EQ(taxi.charging_station, near);
    EXPECT_EQ(taxi.destination_location, near->_location);
}
} // namespace
