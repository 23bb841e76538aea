// Electric vehicles of persons: energy per link, the decision whether and where to charge, the charging stop
// put into the person's plan, and the station generator.
#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Charging_Car.h"
#include "activity_simulator/Person_Harness.h"
#include "activity_simulator/charging/Fake_Energy_Model.h"
#include "activity_simulator/fakes/Demand_Output.h"
#include "core/Simulation_Thread.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/network/Network_Spatial_Indexes.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "traffic_simulator/services/EV_Charging_Station_Generator_Implementation.h"
#include "traffic_simulator/skims/Network_Skimming_Implementation.h"
#include "traffic_simulator/skims/Skim_Table_Implementation.h"
#include "traveler_simulator/EV_Powertrain_Implementation.h"

namespace
{
using namespace person_test;
using Traffic_Simulator::flow_settings;
using Powertrain = Vehicle_Components::Implementations::EV_Powertrain_Implementation;
using Vehicle = Vehicle_Components::Implementations::Vehicle_Implementation;
using Station = EV_Charging_Station_Components::Implementations::EV_Charging_Station_Implementation;
using Generator = EV_Charging_Station_Components::Implementations::EV_Charging_Station_Generator_Implementation;
using EVCS_Request = EV_Charging_Station_Components::Implementations::EVCS_Request;
using EV_Components_Decision = EV_Charging_Station_Components::Types::EVCS_Decision;
using Charge_Plan = Model::charge_vehicle_activity_plan_type;
using Skims = Network_Skimming_Components::Implementations::Basic_Network_Skimming_Implementation;
using Grid = Electricity_Grid_Transmission_Components::Implementations::Electricity_Grid_Transmission_Implementation;
using Unit = Movement_Plan_Components::Implementations::Trajectory_Unit_Implementation;
using Link = Link_Components::Implementations::Link_Implementation;
using Zone = Zone_Components::Implementations::Zone_Implementation;

constexpr float miles_per_metre = 125.0f / 201168.0f;

// The harness's network with auto skims between its two zones (zone 1 holds location 0, the home; zone 2
// location 1): 1 -> 2 takes 900 s over 5 miles, 2 -> 1 600 s over 20 miles, within a zone 0 s and 0 miles.
// Three plug types (7, 19.2 and 50 kW), a person with a car, her current activity at location 1 and her next
// one at location 0, both driven.
class EV_Charging : public Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        flow_settings = {};
        auto& network = *harness.network;
        network.plug_types = {{1, {7000.0, "AC"}}, {2, {19200.0, "AC"}}, {3, {50000.0, "DC"}}};
        skims = Skims::Create(network, {}, false, false);
        skims->Initialize();
        network.skims = skims;
        home_zone = harness.location(0)->zone;
        other_zone = harness.location(1)->zone;
        skim(home_zone, other_zone, 900, 5);
        skim(other_zone, home_zone, 600, 20);
        skim(home_zone, home_zone, 0, 0);
        skim(other_zone, other_zone, 0, 0);
        grid._hourly_values.assign(24, 100.0f);
        for (Zone* zone : {home_zone, other_zone})
        {
            zone->grid_transmission = &grid;
            zone->area_type = 1;
        }
        generator = std::make_unique<Generator>(network);

        person = harness.person(harness.household(0), 40);
        current = activity(harness.location(1), 5, 3600);
        next = activity(harness.location(0), 6, 7200);
        trip = harness.movement_plan();
        trip->mode = Vehicle_Components::Types::SOV;
        trip->activity_plan = current;
        car.person = person;
        car.charging_decisions = true;
        car.movement_plan = trip;
        // She is still on that trip, so her mover takes none of the schedule's trips: the tests stand in for
        // its arrivals.
        person->_Mover()->movement_plan = trip;
        person->_Mover()->is_moving = true;
        car.ev_powertrain = &battery;
        battery._vehicle = &car;
        battery._battery_capacity = 60000;
        battery._reserve = 5;
        Person_Harness::set_clock(0);
    }

    void TearDown() override
    {
        for (auto* plan : person->scheduler->activities)
            if (plan->activity_type == 23)
            {
                auto* stop = static_cast<Charge_Plan*>(plan);
                velmora::Free(stop);
            }
        Station::generator = nullptr;
        harness.network->skims = nullptr;
        Skims::Release(skims);
        flow_settings = {};
        Runtime_Errors::TearDown();
    }

    void skim(const Zone* from, const Zone* to, float seconds, float miles)
    {
        auto* los = skims->GetSkimTableForTime(0, true)->los(skims->Get_Zone_IDX(from), skims->Get_Zone_IDX(to));
        los->auto_los.auto_ttime = seconds;
        los->auto_los.auto_distance = miles;
    }

    PLOVAS_Plan* activity(Location* where, std::int32_t type, float start)
    {
        auto* plan = harness.plan<PLOVAS_Plan>(person->planner);
        plan->active = true;
        plan->start_revision = Activity_Components::Implementations::done_revision();
        plan->activity_type = type;
        plan->location = where;
        plan->start_time = start;
        plan->duration = 1800;
        plan->mode = Vehicle_Components::Types::SOV;
        person->scheduler->activities.push_back(plan);
        return plan;
    }

    // A public station at the location, with two fast plugs.
    Station* station_at(std::size_t location) { return generator->_Create_EVCS_and_add_to_RTree(harness.location(location)); }

    Person_Harness harness;
    Skims* skims = nullptr;
    Grid grid;
    Zone* home_zone = nullptr;
    Zone* other_zone = nullptr;
    std::unique_ptr<Generator> generator;
    Person* person = nullptr;
    PLOVAS_Plan* current = nullptr;
    PLOVAS_Plan* next = nullptr;
    Movement_Plan* trip = nullptr;
    Vehicle car;
    Powertrain battery;
};

// --- Energy per link --------------------------------------------------------------------------------------

class EV_Energy : public EV_Charging
{
protected:
    // A trip over four road links; the car is on the second. Link 0: 200 m, 20 s free flow, 30 mph; link 1:
    // 100 m, 10 s, 20 mph; links 2 and 3: 50 m, 10 s, 10 mph. Delays: 4 s on unit 0, 5 s on unit 1.
    void SetUp() override
    {
        EV_Charging::SetUp();
        const std::array<std::array<float, 3>, 4> shape{{{200, 20, 30}, {100, 10, 20}, {50, 10, 10}, {50, 10, 10}}};
        for (std::size_t i = 0; i < shape.size(); ++i)
        {
            Link* link = harness.network->links.at(i);
            link->length = shape[i][0];
            link->free_flow_travel_time = shape[i][1];
            link->free_flow_speed = link->speed_limit = shape[i][2];
            link->link_type = Link_Components::Types::ARTERIAL;
            link->network = harness.network.get();
            Unit* unit = velmora::Allocate<Unit>();
            unit->link = link;
            trip->trajectory.push_back(unit);
        }
        trip->trajectory[0]->experienced_delay = 4;
        trip->trajectory[1]->experienced_delay = 5;
        trip->trajectory[1]->enter_time = 77;
        trip->current_position = 1;
        trip->departure_time = 3000;
        battery._battery_level = 30000;
        battery._state_of_charge = 50;
        for (std::size_t i = 0; i < 20; ++i) car.vehicle_characteristics.energy_features[i] = float(i + 1);
    }
};

// The link's energy by each of the three models; the battery, the unit and the totals follow it.
TEST_F(EV_Energy, LinkEnergyByRegressionFixedRateAndEnergyModel)
{
    struct Case
    {
        bool use_model, fixed;
        float expected;
    };
    // Regression with c1..c4 = 1000, 10, 100000, 0.5 (by hand from the coefficients), the fixed rate
    // 100 m x 370 Wh/mile, and the model's answer.
    for (const Case& c : {Case{false, false, -11.076848f}, Case{true, true, 22.990734f}, Case{true, false, 42.0f}})
    {
        flow_settings.use_ML_model_for_battery_discharge = c.use_model;
        flow_settings.EV_fixed_consumption = c.fixed;
        car.vehicle_characteristics.energy_regression_values = {1000, 10, 100000, 0.5f};
        harness.network->ml_interpreters.clear();
        for (int i = 0; i < 3; ++i) harness.network->ml_interpreters.push_back(std::make_unique<Fake_Energy_Model>(42.0f));
        Powertrain fresh;
        fresh._vehicle = &car;
        fresh._battery_capacity = 60000;
        fresh._battery_level = 30000;
        fresh._state_of_charge = 50;

        fresh.calculate_energy_use_on_current_link();

        const Unit& unit = *trip->trajectory[1];
        EXPECT_NEAR(unit.energy_used, c.expected, 1e-3) << c.use_model << c.fixed;
        EXPECT_EQ(unit.entry_energy_level, 30000);
        EXPECT_EQ(unit.entry_state_of_charge, 50);
        EXPECT_NEAR(fresh._battery_level, 30000 - c.expected, 1e-3);
        EXPECT_NEAR(fresh._state_of_charge, (30000 - c.expected) / 600, 1e-4);
        EXPECT_NEAR(fresh._miles_driven, 100 * miles_per_metre, 1e-6);
        EXPECT_NEAR(fresh._energy_used, c.expected, 1e-3);
        EXPECT_EQ(fresh._first_departure, 3000);
    }
}

// The model gets the 46 features in their order: the vehicle's twenty, position and entry time, the link's
// length, delay, free-flow time and speeds, the position flags, the neighbours' speeds and lengths, the delay flags.
TEST_F(EV_Energy, EnergyModelReceivesTheFeaturesInOrder)
{
    flow_settings.use_ML_model_for_battery_discharge = true;
    auto model = std::make_unique<Fake_Energy_Model>(42.0f);
    Fake_Energy_Model* seen = model.get();
    harness.network->ml_interpreters.clear();
    harness.network->ml_interpreters.push_back(std::move(model));
    harness.network->ml_interpreters.push_back(std::make_unique<Fake_Energy_Model>(42.0f));
    const int thread = velmora::__thread_id;
    velmora::__thread_id = 0;
    battery.calculate_energy_use_on_current_link();
    velmora::__thread_id = thread;

    ASSERT_EQ(seen->calls.size(), 1u);
    const std::vector<float>& x = seen->calls[0];
    const float m = 20 * 0.44704f;         // the link's free-flow speed, m/s
    const float s1 = m, s2 = 100.0f / 15;  // free-flow and experienced speed, capped at m
    const float p1 = m, p3 = 200.0f / 24;  // previous link
    const float x1 = 5;                    // next link
    std::vector<float> expected;
    for (int i = 1; i <= 20; ++i) expected.push_back(float(i));
    expected.insert(expected.end(), {1, 77, 100, 5, 10, s1, m, s2, 1 - s1 / m, 1 - s2 / m, 0, 0});
    expected.insert(expected.end(), {p1, x1, s1 - p1, s1 - x1, p3, x1, s2 - p3, s2 - x1, 200, 50, -100, 50});
    expected.insert(expected.end(), {1, 1});
    ASSERT_EQ(x.size(), expected.size());
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], expected[i], 1e-4) << "feature " << i + 1;
    EXPECT_FLOAT_EQ(battery._battery_level, 30000 - 42);
}

// A link that is not a road uses no energy by the model; a long link may leave the battery below zero.
TEST_F(EV_Energy, NoModelEnergyOffRoadAndBatteryMayGoNegative)
{
    flow_settings.use_ML_model_for_battery_discharge = true;
    harness.network->ml_interpreters.push_back(std::make_unique<Fake_Energy_Model>(42.0f));
    harness.network->links.at(1)->link_type = Link_Components::Types::WALK;
    battery.calculate_energy_use_on_current_link();
    EXPECT_EQ(trip->trajectory[1]->energy_used, 0);

    flow_settings.EV_fixed_consumption = true;
    harness.network->links.at(1)->length = 200000; // 124 miles at 370 Wh
    battery._battery_level = 1000;
    battery.calculate_energy_use_on_current_link();
    EXPECT_LT(battery._battery_level, 0);
    EXPECT_LT(battery._state_of_charge, 0);
}

// The rate of the decisions: the default until more than 5 miles are driven, then the measured one if higher.
TEST_F(EV_Charging, EnergyPerMileIsMeasuredAfterFiveMiles)
{
    struct Case
    {
        float miles, energy, rate;
    };
    for (const Case& c : {Case{4, 4 * 500, 370}, Case{6, 6 * 500, 500}, Case{6, 6 * 300, 370}})
    {
        battery._miles_driven = c.miles;
        battery._energy_used = c.energy;
        EXPECT_FLOAT_EQ(battery._wh_per_mile(), c.rate) << c.miles << " miles";
    }
}

// --- Charging decisions -------------------------------------------------------------------------------------

// The next trip (20 miles at 370 Wh) against a reserve of 3000 Wh: the car charges unless what remains after
// the trip is at least the reserve; without a home charger the target is 80 %.
TEST_F(EV_Charging, ChargesWhenTheNextTripEatsIntoTheReserve)
{
    Station* near_here = station_at(1);
    station_at(0);
    struct Case
    {
        float level;
        bool charges;
    };
    for (const Case& c : {Case{10000, true}, Case{10500, false}, Case{11000, false}})
    {
        battery._battery_level = c.level;
        battery._target_state_of_charge = 100;
        Station* chosen = battery._make_charging_decision<Model>();
        EXPECT_EQ(chosen != nullptr, c.charges) << c.level;
        if (c.charges)
        {
            // Only the station where the car is keeps the reserve reachable.
            EXPECT_EQ(chosen, near_here);
            EXPECT_EQ(battery._target_state_of_charge, 80);
        }
    }
}

// A next trip by another mode than the car: a station near the current place, target 80 %.
TEST_F(EV_Charging, NextTripNotByCarChargesNearHere)
{
    Station* near_here = station_at(1);
    station_at(0);
    battery._battery_level = 59000;
    next->mode = Vehicle_Components::Types::BUS;
    EXPECT_EQ(battery._make_charging_decision<Model>(), near_here);
    EXPECT_EQ(battery._target_state_of_charge, 80);
}

// No decision is made in these situations, even with an empty battery.
TEST_F(EV_Charging, NoChargingDecisionWhen)
{
    station_at(1);
    battery._battery_level = 0;
    struct Case
    {
        const char* what;
        std::function<void()> set, reset;
    };
    const std::vector<Case> cases{
        {"consumption only", [] { flow_settings.EV_consumption_only = true; },
         [] { flow_settings.EV_consumption_only = false; }},
        {"not admitted", [&] { car.charging_decisions = false; }, [&] { car.charging_decisions = true; }},
        {"park and ride", [&] { trip->mode = Vehicle_Components::Types::PARK_AND_RIDE; },
         [&] { trip->mode = Vehicle_Components::Types::SOV; }},
        {"charging now", [&] { current->activity_type = 23; }, [&] { current->activity_type = 5; }},
        {"charging next", [&] { next->activity_type = 23; }, [&] { next->activity_type = 6; }},
        {"home next with a home charger",
         [&]
         {
             next->activity_type = 1;
             battery._has_residential_charging = true;
         },
         [&]
         {
             next->activity_type = 6;
             battery._has_residential_charging = false;
         }},
        {"kiss and rail next", [&] { next->mode = Vehicle_Components::Types::KISS_AND_RAIL; },
         [&] { next->mode = Vehicle_Components::Types::SOV; }},
        {"no next activity", [&] { next->start_time = 1000; }, [&] { next->start_time = 7200; }},
    };
    for (const Case& c : cases)
    {
        c.set();
        EXPECT_EQ(battery._make_charging_decision<Model>(), nullptr) << c.what;
        c.reset();
    }
    EXPECT_NE(battery._make_charging_decision<Model>(), nullptr);
}

// With a home charger the target covers the trips up to the next stay at home, at most 80 %.
TEST_F(EV_Charging, HomeChargerTargetsTheTripsUntilHome)
{
    station_at(1);
    battery._has_residential_charging = true;
    battery._battery_level = 5000;
    activity(harness.location(1), 1, 10000); // home type at location 1: 5 miles from location 0
    activity(harness.location(0), 5, 20000); // after the stay at home: not counted
    ASSERT_NE(battery._make_charging_decision<Model>(), nullptr);
    // need = 370 x (20 + 5) Wh, reserve 3000 Wh of 60000 Wh.
    EXPECT_NEAR(battery._target_state_of_charge, (370.0f * 25 + 3000) * 100 / 60000, 1e-4);
}

// Station costs in minutes by strategy, from and to zone 1: a station in zone 2 is 15 min there, 10 min back
// (detour 25), an empty station waits 0; the price at 0.3 $/kWh for 80 % at 18 $/h.
TEST_F(EV_Charging, StationCostByStrategy)
{
    Station* here = station_at(0);
    Station* there = station_at(1);
    battery._battery_level = 30000;
    battery._target_state_of_charge = 80;
    const float price_there = (48000 - (30000 - 370 * 5)) * 0.3f / 1000 / 18 * 60; // 19.85 min
    const float price_here = 18000 * 0.3f / 1000 / 18 * 60;                        // 18 min
    struct Case
    {
        int strategy;
        Station* station;
        float minutes;
    };
    for (const Case& c : {Case{0, there, 15}, Case{1, there, 15}, Case{2, here, 0}, Case{2, there, 25},
                          Case{3, there, 25}, Case{4, there, 25 + price_there}, Case{5, there, 25 + price_there},
                          Case{5, here, price_here}})
    {
        flow_settings.EV_station_selection_strategy = c.strategy;
        EXPECT_NEAR(battery._get_evcs_cost<Model>(c.station, home_zone, home_zone, false), c.minutes, 1e-3)
            << "strategy " << c.strategy;
    }
    // A car on the station's only fast plug for 3024 s: the strategies that count waiting add 50.4 minutes.
    there->_plug_counts[2] = there->_available_plugs[2] = 1;
    Charging_Car charging;
    there->_add_to_charging_queue(&charging, 1e6f, false, EV_Charging_Station_Components::Types::PERSONAL);
    for (const Case& c : {Case{0, there, 15}, Case{1, there, 15 + 50.4f}, Case{2, there, 25},
                          Case{3, there, 25 + 50.4f}, Case{4, there, 25 + price_there},
                          Case{5, there, 25 + 50.4f + price_there}})
    {
        flow_settings.EV_station_selection_strategy = c.strategy;
        EXPECT_NEAR(battery._get_evcs_cost<Model>(c.station, home_zone, home_zone, false), c.minutes, 1e-3)
            << "strategy " << c.strategy << " with a car charging";
    }
    there->_remove_from_charging_queue(&charging);
    car._is_freight = true;
    EXPECT_NEAR(battery._get_evcs_cost<Model>(there, home_zone, home_zone, false), 15, 1e-4);
    flow_settings.EV_station_selection_strategy = 6;
    expect_error([&] { battery._get_evcs_cost<Model>(there, home_zone, home_zone, false); },
                 "Station selection strategy is not selected properly!");
}

TEST_F(EV_Charging, NoStationTheVehicleMayUseIsFatal)
{
    std::vector<Station*> found;
    expect_error([&] { battery._get_container_of_nearby_evcs<Model>(0, 0, found); },
                 "No private charging network AND no public_charger_access.");
    station_at(0);
    car.is_tnc_vehicle = true;
    battery._get_container_of_nearby_evcs<Model>(0, 0, found);
    EXPECT_EQ(found.size(), 1u);
}

// The charging stop: after the current activity (ends 5400 s) plus the 600 s drive, for the time the
// highest free plug needs to reach the target, at most two hours.
TEST_F(EV_Charging, ChargingStopIsPutIntoThePlan)
{
    struct Case
    {
        std::int32_t free_fast_plugs;
        float duration;
    };
    for (const Case& c : {Case{2, 48000.0f / 50000 * 3600}, Case{0, 7200}})
    {
        Station* station = station_at(0);
        station->_available_plugs[2] = c.free_fast_plugs;
        battery._battery_level = 0;
        battery._target_state_of_charge = 80;
        const std::int32_t count = person->scheduler->activity_count;
        const std::size_t listed = person->scheduler->activities.size();

        battery._schedule_charging_activity<Model>(station);

        ASSERT_EQ(person->scheduler->activities.size(), listed + 1);
        auto* stop = static_cast<Charge_Plan*>(person->scheduler->activities.back());
        EXPECT_EQ(stop->activity_type, 23);
        EXPECT_EQ(stop->location, station->_location);
        EXPECT_EQ(stop->sequence_number, count + 100);
        EXPECT_EQ(person->scheduler->activity_count, count + 1);
        EXPECT_EQ(stop->previous_activity_end, 5400);
        EXPECT_EQ(stop->start_time, 6000);
        EXPECT_NEAR(stop->duration, c.duration, 1e-2);
        EXPECT_EQ(stop->planner, person->planner);
        EXPECT_EQ(battery._station, station);
        // Its route step comes next, at sub-iteration 17 of the next iteration.
        EXPECT_EQ(stop->next_revision(), velmora::Revision(1, 17));
        person->scheduler->activities.pop_back();
        velmora::Free(stop);
    }
}

// A car with 2 kWh left before a 20-mile trip: strategy 5 chooses the station, the charging stop is routed
// at sub-iteration 17 and added at 25 one second later, and the car charges there when it arrives (the
// person's mover, which would bring it, stands in as an event at the stop's start): one EV_Charging row.
TEST_F(EV_Charging, LowBatteryCarStopsAtTheChosenStationAndCharges)
{
    struct Arriving : EV_Charging_Station_Components::Implementations::Charging_Vehicle
    {
        void _resume_after_charging() override {}
        void _end_charging() override {}
        void _end_servicing() override {}
    };
    static Arriving* arriving = nullptr;
    static Station* chosen = nullptr;
    static float leave_by = 0;
    harness.scenario->write_demand_to_database = true;
    harness.scenario->write_planned_activity_table = true;
    Demand_Output output(harness, "ev_charging_run");
    output.add_person_rows({person});
    Station::record_sink = output.recorder;
    flow_settings.EV_station_selection_strategy = 5;
    next->start_time = 30000;
    Station* here = station_at(1);
    station_at(0);
    battery._battery_level = 2000;
    chosen = battery._make_charging_decision<Model>();
    ASSERT_EQ(chosen, here); // no detour and no drive on an empty battery
    battery._schedule_charging_activity<Model>(chosen);
    auto* stop = static_cast<Charge_Plan*>(person->scheduler->activities.back());
    ASSERT_EQ(stop->activity_type, 23);
    EXPECT_EQ(stop->next_revision(), velmora::Revision(1, 17));

    Arriving car_at_station;
    car_at_station._powertrain = &battery;
    car_at_station._person_record = person->person_record;
    arriving = &car_at_station;
    leave_by = stop->end_time();
    Person* arrival = harness.person(harness.household(0), 30);
    arrival->Load_Event<Person>(
        [](Person*, velmora::Event_Response& response)
        {
            chosen->_add_to_charging_queue(arriving, leave_by, true, EV_Charging_Station_Components::Types::PERSONAL);
            response.set(Activity_Components::Implementations::done_revision());
        },
        static_cast<int>(stop->start_time), 30);
    velmora::World::Instance()->Start_Turning();

    ASSERT_NE(stop->movement_plan, nullptr);
    EXPECT_EQ(stop->movement_plan->destination_location, here->_location);
    EXPECT_EQ(person->scheduler->movement_plans, std::list<Movement_Plan*>{stop->movement_plan});
    EXPECT_GT(battery._battery_level, 2000);
    output.drain();
    EXPECT_EQ(output.rows("SELECT count(*) || '|' || Station_ID || '|' || Charging_Fleet_Type FROM EV_Charging"),
              std::vector<std::string>{"1|" + std::to_string(here->_id) + "|personal"});
    EXPECT_EQ(output.rows("SELECT type || '|' || status FROM Planned_Activity"),
              std::vector<std::string>{"EV_CHARGING|0"});
    Station::record_sink = nullptr;
}

// --- The charging plan ------------------------------------------------------------------------------------

// The mover removes the stop it arrived at through the plans' common class: the stop's own free step still runs
// and releases its trip, and the run goes on to plan the next stop.
TEST_F(EV_Charging, AStopRemovedThroughThePlansCommonClassIsFreedAndTheRunGoesOn)
{
    static Person* traveller = nullptr;
    static Powertrain* car_battery = nullptr;
    static Charge_Plan* first = nullptr;
    static Charge_Plan* second = nullptr;
    static Station* station = nullptr;
    traveller = person;
    car_battery = &battery;
    station = station_at(1);
    battery._target_state_of_charge = 80;
    battery._schedule_charging_activity<Model>(station);
    first = static_cast<Charge_Plan*>(person->scheduler->activities.back());
    Person* probe = harness.person(harness.household(0), 30);
    probe->Load_Event<Person>(
        [](Person*, velmora::Event_Response& response)
        {
            auto& scheduler = *traveller->scheduler;
            if (second == nullptr && velmora::Current_Time_t().value() < 20)
            {
                // As the mover's arrival hands it over.
                Model::activity_plan_state_type* arrived_at = first;
                scheduler._Remove_Activity_Plan(arrived_at);
                response.set(velmora::Revision(20, 30));
                return;
            }
            car_battery->_schedule_charging_activity<Model>(station);
            second = static_cast<Charge_Plan*>(scheduler.activities.back());
            response.set(Activity_Components::Implementations::done_revision());
        },
        10, 30);
    velmora::World::Instance()->Start_Turning();

    EXPECT_FALSE(first->active);
    EXPECT_EQ(first->movement_plan, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->movement_plan, nullptr);
    EXPECT_EQ(second->movement_plan->destination_location, station->_location);
    velmora::Free(first);
}


// Everything but the route is given; the route step waits for sub-iteration 17 of the next iteration.
TEST_F(EV_Charging, ChargePlanInitialisation)
{
    Person_Harness::set_clock(100, 3);
    const float end = static_cast<float>(velmora::End_Time_t().value());
    struct Case
    {
        float duration, expected;
    };
    for (const Case& c : {Case{-5, 300}, Case{1200, 1200}, Case{end + 10, end}})
    {
        auto* plan = harness.plan<Charge_Plan>(person->planner);
        plan->_Initialize_Charge(harness.location(1), 500, 700, c.duration);
        EXPECT_EQ(plan->duration, c.expected);
        EXPECT_EQ(plan->activity_type, 23);
        EXPECT_EQ(plan->location, harness.location(1));
        EXPECT_EQ(plan->mode, Vehicle_Components::Types::SOV);
        EXPECT_EQ(plan->start_time, 700);
        EXPECT_EQ(plan->previous_activity_end, 500);
        EXPECT_TRUE(plan->active);
        EXPECT_EQ(plan->route_revision, velmora::Revision(101, 17));
        EXPECT_TRUE(plan->_Location_Is_Planned() && plan->_Mode_Is_Planned() && plan->_Start_Is_Planned());
        EXPECT_FALSE(plan->_Route_Is_Planned());
        for (std::int32_t flag : {plan->location_flag, plan->mode_flag, plan->start_flag, plan->duration_flag,
                                  plan->involved_persons_flag})
            EXPECT_EQ(flag, 0);
    }
    auto* home = harness.plan<At_Home_Plan>(person->planner);
    home->_Initialize(Activity_Components::Types::HOME_ACTIVITY, 0, 700, 600, Vehicle_Components::Types::SOV, 0);
    EXPECT_EQ(home->location_flag, 2);
}

// --- The station generator ----------------------------------------------------------------------------------

TEST(EVCS_Decision, CheapestOfExistingAddedPlugAndNewStation)
{
    using EV_Charging_Station_Components::Types::evcs_decision;
    struct Case
    {
        float E, A, N;
        EV_Components_Decision decision;
    };
    for (const Case& c : {Case{20, 12, 15, EV_Components_Decision::ADD_PLUG},
                          Case{20, 16, 15, EV_Components_Decision::NEW_STATION},
                          Case{10, 12, 15, EV_Components_Decision::NONE},
                          Case{12, 12, 15, EV_Components_Decision::ADD_PLUG},
                          Case{15, 16, 15, EV_Components_Decision::NEW_STATION}})
        EXPECT_EQ(evcs_decision(c.E, c.A, c.N), c.decision) << c.E << " " << c.A << " " << c.N;
}

// A new station costs 15 a day here (site cost only: a full battery needs no energy). The nearest station
// gains a fast plug, is replaced by a new one, or stays as it is.
TEST_F(EV_Charging, GeneratorActsOnTheCheapest)
{
    generator->_site_costs = {15 * 365.0f};
    generator->_max_fast_plugs = 3;
    struct Case
    {
        float E, A;
        std::int32_t fast_plugs_before;
        bool builds;
        std::int32_t fast_plugs_after;
    };
    for (const Case& c : {Case{20, 12, 2, false, 3}, Case{20, 16, 2, true, 2}, Case{10, 12, 2, false, 2},
                          Case{20, 12, 3, true, 3}})
    {
        Station* nearest = station_at(0);
        nearest->_plug_counts[2] = nearest->_available_plugs[2] = c.fast_plugs_before;
        const std::size_t stations = harness.network->ev_charging_stations.size();
        EVCS_Request request{60000, 60000, [&](Station*, bool extra) { return extra ? c.A : c.E; }};

        Station* built = generator->_generate_evcs(harness.location(1), nearest, request);

        EXPECT_EQ(built != nullptr, c.builds) << c.E << " " << c.A;
        EXPECT_EQ(harness.network->ev_charging_stations.size(), stations + (c.builds ? 1 : 0));
        EXPECT_EQ(nearest->_plug_counts[2], c.fast_plugs_after);
        EXPECT_EQ(nearest->_available_plugs[2], c.fast_plugs_after);
    }
}

// Without a nearest station there is nothing to add a plug to: a new station whose cost is not finite (plug
// types of no power) builds nothing and changes nothing.
TEST_F(EV_Charging, NoNearestStationAndNoFiniteNewStationChangesNothing)
{
    harness.network->plug_types = {{1, {0.0, "AC"}}, {2, {0.0, "DC"}}};
    generator->_site_costs = {15 * 365.0f};
    EVCS_Request request{60000, 30000, [](Station*, bool) { return 0.0f; }};
    EXPECT_EQ(generator->_generate_evcs(harness.location(1), nullptr, request), nullptr);
    EXPECT_TRUE(harness.network->ev_charging_stations.empty());
}

// A new station's energy is priced at the grid's hour, and from 23:00 on, past midnight too, at hour 23's: 30 kWh
// cost 3 $ at 100 $/MWh, 12 $ at 400; with 36 minutes at the fast plugs and a site cost of 15 the new station
// costs 54 or 63 against the nearest station's 60.
TEST_F(EV_Charging, NewStationIsPricedAtTheGridsHourAndHour23PastMidnight)
{
    generator->_site_costs = {15 * 365.0f};
    grid._hourly_values.back() = 400.0f;
    EVCS_Request request{60000, 30000, [](Station*, bool extra) { return extra ? 1e9f : 60.0f; }};
    Station* nearest = station_at(0);
    for (const auto& [clock, builds] : {std::pair{22 * 3600 + 1800, true}, std::pair{23 * 3600 + 1800, false},
                                        std::pair{24 * 3600 + 600, false}})
    {
        Person_Harness::set_clock(clock);
        const std::size_t stations = harness.network->ev_charging_stations.size();
        EXPECT_EQ(generator->_generate_evcs(harness.location(1), nearest, request) != nullptr, builds)
            << clock;
        EXPECT_EQ(harness.network->ev_charging_stations.size(), stations + (builds ? 1 : 0)) << clock;
    }
}

// A built station: public, the next id, 24 default prices, fast plugs only on the fast plug types, in the
// public, ride-hailing and all-station indexes.
TEST_F(EV_Charging, GeneratedStationHasFastPlugsAndIsIndexed)
{
    Station* first = station_at(0);
    Station* second = station_at(1);
    EXPECT_EQ(second->_index, 1);
    EXPECT_EQ(second->_id, 2);
    EXPECT_EQ(second->_station_type, EV_Charging_Station_Components::Types::PUBLIC);
    EXPECT_EQ(second->_hourly_prices, std::vector<float>(24, 0.3f));
    EXPECT_EQ(second->_plug_counts, (std::vector<std::int32_t>{0, 0, 2}));
    EXPECT_EQ(second->_available_plugs, second->_plug_counts);
    EXPECT_FLOAT_EQ(second->_range_rates[2], 50000.0f / (370 * 60));
    EXPECT_EQ(harness.network->ev_charging_stations, (std::vector<Station*>{first, second}));
    for (std::size_t index : {0, 1, 3}) EXPECT_EQ(harness.network->indexes->evcs_rtrees[index].size(), 2u) << index;
    EXPECT_EQ(harness.network->indexes->evcs_rtrees[2].size(), 0u);
}

// Waiting adds a fast plug only from the threshold on and below the most fast plugs.
TEST_F(EV_Charging, WaitingAddsAFastPlug)
{
    generator->_wait_threshold = 30;
    generator->_max_fast_plugs = 4;
    struct Case
    {
        float minutes;
        std::int32_t fast, after;
        bool added;
    };
    for (const Case& c : {Case{29.9f, 1, 1, false}, Case{30, 1, 2, true}, Case{45, 4, 4, false}})
    {
        std::vector<std::int32_t> counts{3, 0, c.fast};
        EXPECT_EQ(generator->_update_plugs(c.minutes, counts), c.added) << c.minutes;
        EXPECT_EQ(counts, (std::vector<std::int32_t>{3, 0, c.after}));
    }
}

// Fast plugs are of the network's most powerful plug type wherever it stands, also among two types: a car that
// waited and a cheaper added plug add one of it, and a new station charges at its power (30000 Wh at 50 kW: 36
// minutes and 3 $ at 100 $/MWh, 39 in all), so it is built against an existing station of 40, not of 38.
TEST_F(EV_Charging, FastPlugsAreOfTheMostPowerfulOfTwoPlugTypes)
{
    generator->_site_costs = {0};
    const auto costing = [](float existing, float with_plug)
    { return EVCS_Request{60000, 30000, [=](Station*, bool extra) { return extra ? with_plug : existing; }}; };
    struct Case
    {
        const char* name;
        std::map<std::int32_t, std::pair<double, std::string>> types;
        std::size_t fast;
    };
    const Case cases[] = {{"50 kW second", {{1, {7000.0, "AC"}}, {2, {50000.0, "DC"}}}, 1},
                          {"50 kW first", {{1, {50000.0, "DC"}}, {2, {7000.0, "AC"}}}, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        harness.network->plug_types = c.types;
        std::vector<std::int32_t> counts{1, 1};
        EXPECT_TRUE(generator->_update_plugs(60, counts));
        EXPECT_EQ(counts[c.fast], 2);
        EXPECT_EQ(counts[1 - c.fast], 1);

        Station* nearest = station_at(0);
        EXPECT_EQ(generator->_generate_evcs(harness.location(1), nearest, costing(20, 12)), nullptr);
        EXPECT_EQ(nearest->_plug_counts[c.fast], 3);
        EXPECT_EQ(nearest->_available_plugs[c.fast], 3);
        EXPECT_EQ(nearest->_plug_counts[1 - c.fast], 0);

        EXPECT_EQ(generator->_generate_evcs(harness.location(1), nearest, costing(38, 45)), nullptr);
        EXPECT_NE(generator->_generate_evcs(harness.location(1), nearest, costing(40, 45)), nullptr);
    }
}

TEST_F(EV_Charging, GeneratorFailures)
{
    generator->_strategy = "greedy";
    std::vector<std::int32_t> counts{0, 0, 0};
    expect_error([&] { generator->_update_plugs(60, counts); }, "Unknown EVCS Generator strategy.");
    expect_error([&] { generator->_generate_evcs(harness.location(0), nullptr, {}); },
                 "Unknown EVCS Generator strategy.");
    auto* nowhere = velmora::Allocate<Location>();
    expect_error([&] { generator->_Create_EVCS_and_add_to_RTree(nowhere); },
                 "Why are we allowing this station location or was it a threading issue?");
    velmora::Free(nowhere);
}

// A car waiting for a plug makes its station add a fast plug once it has waited the threshold, and takes it.
TEST_F(EV_Charging, WaitingCarGetsAnAddedPlugAtTheStationEvent)
{
    flow_settings.GENERATE_EVCS = true;
    Station::generator = generator.get();
    generator->_wait_threshold = 30;
    struct Case
    {
        int waited_seconds;
        bool added;
    };
    for (const Case& c : {Case{600, false}, Case{1860, true}})
    {
        Person_Harness::set_clock(100);
        Station* station = station_at(0);
        station->_plug_counts[2] = station->_available_plugs[2] = 1;
        Charging_Car charging, waiting;
        station->_add_to_charging_queue(&charging, 1e6f, false, EV_Charging_Station_Components::Types::PERSONAL);
        station->_add_to_charging_queue(&waiting, 1e6f, false, EV_Charging_Station_Components::Types::PERSONAL);
        ASSERT_FALSE(station->_queue.back()->charging);

        Person_Harness::set_clock(100 + c.waited_seconds, 2000);
        velmora::Event_Response response;
        Station::update_charge_level(station, response);

        EXPECT_EQ(station->_queue.back()->charging, c.added) << c.waited_seconds;
        EXPECT_EQ(station->_plug_counts[2], c.added ? 2 : 1);
        EXPECT_EQ(station->_available_plugs[2], 0);
        station->_remove_from_charging_queue(&charging);
        station->_remove_from_charging_queue(&waiting);
    }
}

// With GENERATE_EVCS the first search of a personal car seeds one station; later searches find it instead of
// seeding again (new stations cost too much here to be built by the comparison).
TEST_F(EV_Charging, PersonalSeedingHappensOnce)
{
    flow_settings.GENERATE_EVCS = true;
    Station::generator = generator.get();
    generator->_site_costs = {1e9f};
    battery._battery_level = 50000;
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(battery._find_nearest_charging_station<Model>(home_zone, home_zone, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(harness.network->ev_charging_stations.size(), 1u);
    EXPECT_TRUE(generator->_personal_seeded);
    EXPECT_TRUE(generator->_fleet_seeded);
}

// Workers searching at the same moment while no station is seeded build one station between them: each
// round forgets the seeding, and four workers start together.
TEST_F(EV_Charging, WorkersSeedingAtOnceBuildOneStation)
{
    flow_settings.GENERATE_EVCS = true;
    Station::generator = generator.get();
    generator->_site_costs = {1e9f};
    const auto& stations = harness.network->ev_charging_stations;
    // One round per free location but one, so that every round finds a place.
    for (std::size_t round = 1; round < harness.network->activity_locations.size(); ++round)
    {
        generator->_personal_seeded = generator->_fleet_seeded = false;
        std::atomic<int> ready{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < 4; ++t)
            workers.emplace_back(
                [&, t]
                {
                    Vehicle own;
                    Powertrain searching;
                    searching._vehicle = &own;
                    searching._battery_capacity = 60000;
                    searching._battery_level = 50000;
                    ++ready;
                    while (ready < 4) {}
                    searching._check_for_no_evcs<Model>(home_zone, 60.0f * static_cast<float>(t), 0);
                });
        for (auto& w : workers) w.join();
        EXPECT_EQ(stations.size(), round);
        EXPECT_TRUE(generator->_personal_seeded);
    }
}

// A car that leaves the station of its charge, at its departure or released by the station's event at its
// leave-by time, no longer holds that station; leaving another station keeps the one planned.
TEST_F(EV_Charging, LeavingTheStationClearsTheCarsStation)
{
    struct Case
    {
        const char* name;
        bool released_by_station;
        bool at_planned_station;
    };
    for (const Case& c : {Case{"departure", false, true}, Case{"released at its leave-by", true, true},
                          Case{"another station", false, false}})
    {
        SCOPED_TRACE(c.name);
        Person_Harness::set_clock(100);
        Station* planned = station_at(0);
        Station* visited = c.at_planned_station ? planned : station_at(1);
        battery._station = planned;
        battery._battery_level = 6000;
        visited->_add_to_charging_queue(car._charging_view(), 400, false, EV_Charging_Station_Components::Types::PERSONAL);
        if (c.released_by_station)
        {
            Person_Harness::set_clock(200, 2000);
            velmora::Event_Response response;
            Station::update_charge_level(visited, response);
        }
        else
            visited->_remove_from_charging_queue(car._charging_view());
        EXPECT_TRUE(visited->_queue.empty());
        EXPECT_EQ(battery._station, c.at_planned_station ? nullptr : planned);
    }
}

// Stations are built while other threads search the indexes.
TEST_F(EV_Charging, StationsAreBuiltWhileOthersSearch)
{
    station_at(0);
    std::atomic<bool> building{true};
    std::vector<std::thread> searchers;
    std::atomic<int> searches{0};
    for (int t = 0; t < 4; ++t)
        searchers.emplace_back(
            [&]
            {
                Vehicle other;
                Powertrain reader;
                reader._vehicle = &other;
                while (building || searches < 100)
                {
                    std::vector<Station*> found;
                    reader._get_container_of_nearby_evcs<Model>(50, 50, found);
                    EXPECT_FALSE(found.empty());
                    for (Station* s : found) EXPECT_NE(s->_location, nullptr);
                    ++searches;
                }
            });
    for (int i = 0; i < 50; ++i) station_at(i % 2);
    building = false;
    for (auto& t : searchers) t.join();
    EXPECT_EQ(harness.network->ev_charging_stations.size(), 51u);
}

// A station that waits with a generator set but GENERATE_EVCS off keeps its plugs: the car waits on.
TEST_F(EV_Charging, AStationAsksTheGeneratorOnlyWithGenerateEvcs)
{
    Station::generator = generator.get();
    generator->_wait_threshold = 30;
    Person_Harness::set_clock(100);
    Station* station = station_at(0);
    station->_plug_counts[2] = station->_available_plugs[2] = 1;
    Charging_Car charging, waiting;
    station->_add_to_charging_queue(&charging, 1e6f, false, EV_Charging_Station_Components::Types::PERSONAL);
    station->_add_to_charging_queue(&waiting, 1e6f, false, EV_Charging_Station_Components::Types::PERSONAL);
    Person_Harness::set_clock(100 + 3600, 2000);
    velmora::Event_Response response;
    Station::update_charge_level(station, response);
    EXPECT_FALSE(station->_queue.back()->charging);
    EXPECT_EQ(station->_plug_counts[2], 1);
    station->_remove_from_charging_queue(&charging);
    station->_remove_from_charging_queue(&waiting);
}

// A ride-hailing car weighs a station of two plug types (7 and 50 kW) by the time to charge on its fast plugs.
TEST_F(EV_Charging, FleetStationCostAtAStationOfTwoPlugTypes)
{
    Station* station = station_at(1);
    station->_plug_counts = {1, 1};
    station->_available_plugs = {1, 1};
    station->_power_levels = {7000, 50000};
    station->_range_rates = {7000.0f / (370 * 60), 50000.0f / (370 * 60)};
    car.current_location = harness.location(0);
    car._full_range = 200;
    car._remaining_range = 150;
    car.vehicle_characteristics.operating_cost_per_mile = 0;
    const Location& here = *harness.location(0);
    const Location& there = *harness.location(1);
    const float d = std::hypot(here.x - there.x, here.y - there.y) * miles_per_metre;
    const float gap = 50 + d;
    const float energy_cost = 100.0f * (gap / 200 * battery._battery_capacity) / 1000000.0f;
    EXPECT_FLOAT_EQ(battery._get_fleet_veh_cost_to_evcs(station, false), gap / station->_range_rates[1] + energy_cost);
}
} // namespace
