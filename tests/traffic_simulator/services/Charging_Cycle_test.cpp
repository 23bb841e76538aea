// Charging stations at work: plugs handed out and passed on, the energy and cost of a step, leaving, the
// station event stopping and restarting, servicing visits and the wait estimate.
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/World.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "traffic_simulator/services/EV_Charging_Station_Generator_Implementation.h"
#include "traffic_simulator/services/EV_Charging_Station_Implementation.h"
#include "traffic_simulator/services/Electricity_Provider_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/Test_World.h"
#include "traffic_simulator/Traffic_Test_Support.h"

namespace
{
using namespace EV_Charging_Station_Components::Implementations;
using Station = EV_Charging_Station_Implementation;
using EV_Charging_Station_Components::Types::PERSONAL;

// A charging vehicle that carries its own battery state and counts each callback the station makes
// on it, so tests can check which way a visit ended.
class Test_Vehicle : public Charging_Vehicle
{
public:
    explicit Test_Vehicle(float level = 10000, float capacity = 100000)
    {
        battery._battery_capacity = capacity;
        battery._battery_level = level;
        // State of charge is a percentage: the defaults of 10000 of 100000 Wh give 10.
        battery._state_of_charge = level / capacity * 100;
        // The powertrain pointer is what marks the vehicle as an EV; NonEvIsRefused sets it to
        // null to get the refusal.
        _powertrain = &battery;
    }
    void _resume_after_charging() override { ++resumed; }
    void _end_charging() override { ++ended_charging; }
    void _end_servicing() override { ++ended_servicing; }

    EV_Powertrain_Charge_State battery;
    int resumed = 0;
    int ended_charging = 0;
    int ended_servicing = 0;
};

// Runs an action at a fixed revision and remembers the station's next revision after it.
class Probe
    : public velmora::Velmora_Component<velmora::NULLTYPE, velmora::TypeList<Probe, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
public:
    // Reads the station's next revision on both sides of the action, so a test can see whether the
    // action stopped or restarted the station's event.
    static void Act(Probe* self, velmora::Event_Response& response)
    {
        self->before = self->station->next_revision();
        if (self->action) self->action();
        self->after = self->station->next_revision();
        response.next_sub_iteration = 0;
        // Moves the probe's next event to the world's iteration count, the end of the run, so each
        // probe acts only at the iteration it was loaded for.
        response.next_iteration = velmora::World::Instance()->num_iterations();
    }

    Station* station = nullptr;
    std::function<void()> action;
    velmora::Revision before;
    velmora::Revision after;
};

// Keeps what the station hands to the recorder.
class Kept_Records : public Charging_Record_Sink
{
public:
    // Stores a copy of each charging record so record_of can look it up after the run.
    void _Add_EV_Station_Charging_Record(const EV_Charging_Record_Implementation& record) override
    {
        charging.push_back(record);
    }
    void _Add_TNC_Service_Record(const TNC_Service_Record& record) override { service.push_back(record); }

    std::vector<EV_Charging_Record_Implementation> charging;
    std::vector<TNC_Service_Record> service;
};

// Registers the two component types; the fixture declares it ahead of world, and members are built
// in declaration order, so registration comes first.
struct Registration
{
    Registration()
    {
        velmora::Register_Component<Station>();
        velmora::Register_Component<Probe>();
    }
};

// A station with 2 plugs of 7 kW (index 0) and 1 of 50 kW (index 1), price = hour / 100 per kWh.
class Charging_Cycle : public traffic_test::Runtime_Errors
{
protected:
    // Plug counts and available plugs both start at {2, 1}, so every plug is free; the price table
    // makes hour 10 cost 0.10 per kWh and hour 23 cost 0.23.
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        station = velmora::Allocate<Station>();
        station->_id = 7;
        station->_plug_counts = {2, 1};
        station->_available_plugs = {2, 1};
        station->_power_levels = {7000, 50000};
        for (int h = 0; h < 24; ++h) station->_hourly_prices.push_back(h / 100.0f);
        // The sink is static and shared by every station, so it points at this test's records and
        // TearDown clears it before records is destroyed.
        Station::record_sink = &records;
    }
    void TearDown() override
    {
        Station::record_sink = nullptr;
        // Probes and the station were allocated through the framework and are freed through it as
        // well.
        for (Probe* probe : probes) velmora::Free(probe);
        velmora::Free(station);
        Runtime_Errors::TearDown();
    }

    // Sets the clock directly, for tests that call the station's step methods without running the
    // world.
    static void at(int iteration) { velmora::World::Instance()->set_current_revision(velmora::Revision(iteration, 0)); }
    // Schedules the action at sub-iteration 0 of the given iteration and keeps the probe so
    // TearDown can free it.
    Probe* probe(int iteration, std::function<void()> action = {})
    {
        auto* p = velmora::Allocate<Probe>();
        p->station = station;
        p->action = std::move(action);
        p->Load_Event<Probe>(&Probe::Act, iteration, 0);
        probes.push_back(p);
        return p;
    }
    void run() { velmora::World::Instance()->Start_Turning(); }
    // Finds the vehicle's first charging record by its address and throws when there is none, so a
    // missing record fails the test instead of leaving a dangling reference.
    const EV_Charging_Record_Implementation& record_of(const Test_Vehicle& v) const
    {
        for (const auto& r : records.charging)
            if (r.vehicle == &v) return r;
        throw std::runtime_error("no record");
    }

    Registration registration;
    // The 4000 is the iteration that EmptyQueueStopsTheEventAndTheNextVehicleRestartsIt expects a
    // stopped station event to hold.
    traffic_test::Test_World world{1, 4000};
    Station* station = nullptr;
    Kept_Records records;
    std::vector<Probe*> probes;
};

// The leave-by values are 200 for first and 1000 for the rest. Plugs go to the fastest type first:
// first takes the 50 kW plug, second and third take the two 7 kW plugs, and fourth waits without
// one.
TEST_F(Charging_Cycle, PlugsGoHighestTypeFirstAndPassToTheWaitingVehicle)
{
    Test_Vehicle first, second, third, fourth;
    station->_add_to_charging_queue(&first, 200, false, PERSONAL);
    station->_add_to_charging_queue(&second, 1000, false, PERSONAL);
    station->_add_to_charging_queue(&third, 1000, false, PERSONAL);
    station->_add_to_charging_queue(&fourth, 1000, false, PERSONAL);
    EXPECT_EQ(station->_queue[0]->charger, 1);
    EXPECT_EQ(station->_queue[1]->charger, 0);
    EXPECT_EQ(station->_queue[2]->charger, 0);
    EXPECT_FALSE(station->_queue[3]->charging);
    EXPECT_EQ(station->_available_plugs, (std::vector<std::int32_t>{0, 0}));
    // Updates come every 300 s from iteration 1 (1, 301, 601, ...). First's leave-by of 200 falls
    // before 301, so it leaves at 1, and fourth takes its 50 kW plug at that same iteration.
    run();
    EXPECT_TRUE(station->_queue.empty());
    EXPECT_EQ(record_of(first).input_power, 50000);
    EXPECT_EQ(record_of(first).time_out, 1);
    EXPECT_EQ(record_of(second).input_power, 7000);
    EXPECT_EQ(record_of(third).input_power, 7000);
    EXPECT_EQ(record_of(fourth).input_power, 50000);
    EXPECT_EQ(record_of(fourth).time_start, 1);
    // Every plug comes back once all four vehicles have left.
    EXPECT_EQ(station->_available_plugs, (std::vector<std::int32_t>{2, 1}));
}

// One charging step at a given simulation second, with the hourly price that second should pay.
struct Step_Case
{
    const char* name;
    int iteration;
    float expected_hour_price;
};

class Charging_Step : public Charging_Cycle, public testing::WithParamInterface<Step_Case>
{
};

// charge_start lies 600 s before the update, yet the expected energy is 7000 W x 300 s / 3600 =
// 583.333 Wh, so one step adds at most 300 s. State of charge goes from 10 to 10.58333 %, and the
// cost is the hour price times 0.583333 kWh.
TEST_P(Charging_Step, AddsEnergyAndPaysTheHourPrice)
{
    Test_Vehicle vehicle;
    at(0);
    station->_add_to_charging_queue(&vehicle, 100000, false, PERSONAL);
    auto& entry = *station->_queue[0];
    // Forces the 7 kW plug; the station gave this lone vehicle the 50 kW one.
    entry.charger = 0; // 7 kW
    entry.charge_start = GetParam().iteration - 600.0f;
    at(GetParam().iteration);
    station->_update_battery_level_and_cost(entry);
    EXPECT_NEAR(vehicle.battery._battery_level, 10000 + 583.333f, 0.01);
    EXPECT_NEAR(vehicle.battery._state_of_charge, 10.58333f, 1e-4);
    EXPECT_NEAR(entry.charged_money, GetParam().expected_hour_price * 0.583333f, 1e-6);
}

// 37800 s falls in hour 10 (0.10) and 82800 s in hour 23 (0.23). At 88200 s, past 24 h, the
// expected price is still hour 23's 0.23, not hour 0's 0.00.
INSTANTIATE_TEST_SUITE_P(Hours, Charging_Step,
                         testing::Values(Step_Case{"HalfPastTen", 10 * 3600 + 1800, 0.10f},
                                         Step_Case{"FromElevenPm", 23 * 3600, 0.23f},
                                         Step_Case{"AfterMidnight", 24 * 3600 + 1800, 0.23f}),
                         [](const testing::TestParamInfo<Step_Case>& info) { return info.param.name; });

// Added at 0 and updated at 1, the first step covers 1 s: 50000 W / 3600 = 13.89 Wh. At 301
// another 300 s (4166.7 Wh) would overfill the 86 Wh left, so the level stops at capacity and
// _charge_vehicle returns true.
TEST_F(Charging_Cycle, StepNeverOverfillsTheBatteryAndIsShortOnTheFirstUpdate)
{
    Test_Vehicle nearly_full(99900);
    at(0);
    station->_add_to_charging_queue(&nearly_full, 100000, false, PERSONAL);
    at(1);
    station->_update_battery_level_and_cost(*station->_queue[0]);
    EXPECT_NEAR(nearly_full.battery._battery_level, 99900 + 50000.0f / 3600, 0.01);
    at(301);
    EXPECT_TRUE(station->_charge_vehicle(*station->_queue[0]));
    EXPECT_EQ(nearly_full.battery._battery_level, 100000);
    EXPECT_EQ(nearly_full.battery._state_of_charge, 100);
}

// A leave-by of 500 lies between the updates at 301 and 601, so the vehicle leaves at 301. It has
// charged 1 s plus 300 s at 50 kW, which is 50000 x 301 / 3600 = 4180.6 Wh, far short of full.
TEST_F(Charging_Cycle, VehicleLeavesUnfullWhenItsLeaveByFallsBeforeTheNextUpdate)
{
    Test_Vehicle vehicle;
    station->_add_to_charging_queue(&vehicle, 500, false, PERSONAL);
    run();
    ASSERT_EQ(records.charging.size(), 1u);
    EXPECT_EQ(record_of(vehicle).time_out, 301);
    EXPECT_LT(vehicle.battery._state_of_charge, 100);
    EXPECT_NEAR(record_of(vehicle).energy_out - record_of(vehicle).energy_in, 50000.0f * 301 / 3600, 0.05);
}

// First leaves at 1 (leave-by 100), the queue empties and the event is retired. The probe at 1000
// sees the retired revision, adds second, and sees a restart at (1001, 2000). Second's leave-by of
// 1100 comes before 1301, so it leaves at 1001.
TEST_F(Charging_Cycle, EmptyQueueStopsTheEventAndTheNextVehicleRestartsIt)
{
    Test_Vehicle first, second;
    station->_add_to_charging_queue(&first, 100, false, PERSONAL);
    EXPECT_EQ(station->next_revision(), velmora::Revision(1, 2000));
    Probe* stopped = probe(1000, [&] { station->_add_to_charging_queue(&second, 1100, false, PERSONAL); });
    run();
    // Iteration 4000 sits in the high 32 bits and all ones in the low 32: the revision a stopped
    // event holds.
    const auto retired = velmora::Revision::from_value((std::uint64_t(4000) << 32) | 0xFFFFFFFFu);
    EXPECT_EQ(stopped->before, retired);
    EXPECT_EQ(stopped->after, velmora::Revision(1001, 2000));
    EXPECT_EQ(record_of(second).time_out, 1001);
}

// With no plug free the vehicle leaves with input power -1, no time and no energy; the third
// argument, true here, comes back as negative_battery.
TEST_F(Charging_Cycle, VehicleWithoutPlugLeavesRecordWithoutPower)
{
    station->_available_plugs = {0, 0};
    Test_Vehicle vehicle;
    station->_add_to_charging_queue(&vehicle, 100, true, PERSONAL);
    run();
    const auto& record = record_of(vehicle);
    EXPECT_EQ(record.input_power, -1);
    EXPECT_EQ(record.time_start, record.time_out);
    EXPECT_EQ(record.energy_out, record.energy_in);
    EXPECT_TRUE(record.negative_battery);
}

// Two vehicles on three plugs leave a plug free, so the wait with no extra plug (argument 0) is 0.
TEST_F(Charging_Cycle, NoWaitWithFewerVehiclesThanPlugs)
{
    Test_Vehicle a, b;
    station->_add_to_charging_queue(&a, 1000, false, PERSONAL);
    station->_add_to_charging_queue(&b, 1000, false, PERSONAL);
    EXPECT_EQ(station->_get_wait_time(0), 0);
}

TEST_F(Charging_Cycle, WaitingVehicleTakesTheFirstFreedPlugBeforeANewcomer)
{
    Test_Vehicle a, b, c, d;
    a.battery._target_state_of_charge = 11; // 1000 Wh on 50 kW: 72 s
    b.battery._target_state_of_charge = 11; // 1000 Wh on 7 kW: 514.29 s
    at(0);
    // In adding order, a takes the 50 kW plug, b and c take the 7 kW ones, and d waits. The
    // estimate seats d on a's freed plug, so the next plug to free is b's at 514.29 s.
    for (Test_Vehicle* v : {&a, &b, &c, &d}) station->_add_to_charging_queue(v, 3000, false, PERSONAL);
    // d takes a's plug at 72 s and stays until 3072 s; c leaves by 3000 s.
    EXPECT_NEAR(station->_get_wait_time(0), 514.29, 0.01);
}

TEST_F(Charging_Cycle, NonEvIsRefused)
{
    Test_Vehicle vehicle;
    // With no powertrain the add raises the error and leaves the queue empty.
    vehicle._powertrain = nullptr;
    expect_error([&] { station->_add_to_charging_queue(&vehicle, 100, false, PERSONAL); },
                 "Do not add non-EVs to charging queue");
    EXPECT_TRUE(station->_queue.empty());
}

// 100 vehicles from 4 threads, 25 per thread, compete for 80 plugs. Exactly 80 may charge and both
// available counts must end at 0; two adds taking the same plug would break these counts.
TEST_F(Charging_Cycle, VehiclesQueuedFromManyThreadsNeverShareAPlug)
{
    station->_plug_counts = {40, 40};
    station->_available_plugs = {40, 40};
    std::vector<Test_Vehicle> vehicles(100);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = t; i < 100; i += 4) station->_add_to_charging_queue(&vehicles[i], 1000, false, PERSONAL);
        });
    for (auto& thread : threads) thread.join();
    int charging = 0;
    for (const auto& entry : station->_queue) charging += entry->charging;
    EXPECT_EQ(charging, 80);
    EXPECT_EQ(station->_available_plugs, (std::vector<std::int32_t>{0, 0}));
}

// expected_charger is the plug type index the servicing visit should charge on, or -1 when it
// should not charge.
struct Service_Case
{
    const char* name;
    std::vector<float> power_levels;
    bool cleaning_only;
    int expected_charger;
};

class Servicing : public Charging_Cycle, public testing::WithParamInterface<Service_Case>
{
};

// The station has one plug of each type and one service bay. With 600 s for service and cleaning,
// the visit is expected to end at 601, free the bay again and leave one charging record only when
// it charged.
TEST_P(Servicing, ChargesOnTheMostPowerfulPlugTypeAsFleetType1)
{
    station->_power_levels = GetParam().power_levels;
    station->_plug_counts.assign(GetParam().power_levels.size(), 1);
    station->_available_plugs = station->_plug_counts;
    station->_service_bays = station->_free_service_bays = 1;
    Test_Vehicle vehicle;
    vehicle._service_duration = vehicle._cleaning_duration = 600;
    station->_add_TNC_to_service_queue(&vehicle, 0, false, true, GetParam().cleaning_only);
    const auto& entry = *station->_queue[0];
    EXPECT_EQ(entry.fleet_type, EV_Charging_Station_Components::Types::TNC);
    EXPECT_TRUE(entry.in_service);
    EXPECT_EQ(entry.charger, GetParam().expected_charger);
    EXPECT_EQ(entry.charging, GetParam().expected_charger >= 0);
    // Charging during a servicing visit leaves the available plug counts untouched.
    EXPECT_EQ(station->_available_plugs, station->_plug_counts);
    run();
    EXPECT_EQ(vehicle.ended_servicing, 1);
    ASSERT_EQ(records.service.size(), 1u);
    EXPECT_EQ(records.service[0].time_out, 601);
    EXPECT_EQ(station->_free_service_bays, 1);
    EXPECT_EQ(records.charging.size(), GetParam().expected_charger >= 0 ? 1u : 0u);
    if (GetParam().expected_charger >= 0)
    {
        EXPECT_EQ(record_of(vehicle).input_power, GetParam().power_levels[GetParam().expected_charger]);
    }
}

// The fastest type wins wherever it sits: index 0 for FastFirst, 2 for FastLast and 1 for
// TwoTypes. With no plug types, or with a cleaning-only visit, nothing charges.
INSTANTIATE_TEST_SUITE_P(Stations, Servicing,
                         testing::Values(Service_Case{"FastFirst", {150000, 7000}, false, 0},
                                         Service_Case{"FastLast", {7000, 22000, 50000}, false, 2},
                                         Service_Case{"TwoTypes", {7000, 50000}, false, 1},
                                         Service_Case{"NoPlugs", {}, false, -1},
                                         Service_Case{"CleaningOnly", {7000, 50000}, true, -1}),
                         [](const testing::TestParamInfo<Service_Case>& info) { return info.param.name; });
// A station whose plugs (one of 7 kW, one of 50 kW) are taken has a car waiting when the generator, weighing
// the station against an added fast plug, adds one; a car that comes later waits its turn. The waiting car
// charges on the added plug from that moment; the later one gets a plug only when the first two leave.
TEST_F(Charging_Cycle, APlugAddedWhileACarWaitsGoesToThatCarBeforeALaterOne)
{
    // One 7 kW plug and one 50 kW plug, plus a 22 kW type with no plugs.
    station->_plug_counts = {1, 0, 1};
    station->_available_plugs = {1, 0, 1};
    station->_power_levels = {7000, 22000, 50000};
    Network_Components::Implementations::Network_Implementation network;
    // Plug type ids map to the power in W and the current kind.
    network.plug_types = {{1, {7000.0, "AC"}}, {2, {22000.0, "AC"}}, {3, {50000.0, "DC"}}};
    Electricity_Grid_Transmission_Components::Implementations::Electricity_Grid_Transmission_Implementation grid;
    grid._hourly_values.assign(24, 100.0f);
    Zone_Components::Implementations::Zone_Implementation zone;
    zone.area_type = 1;
    zone.grid_transmission = &grid;
    Activity_Location_Components::Implementations::Activity_Location_Implementation here;
    here.zone = &zone;
    EV_Charging_Station_Generator_Implementation generator(network);
    generator._site_costs = {1e9f}; // no new station
    generator._max_fast_plugs = 3;
    // The existing station costs 20 a day, with an added plug 12.
    const EVCS_Request searching{60000, 60000, [](Station*, bool extra) { return extra ? 12.0f : 20.0f; }};

    Test_Vehicle first, second, waiting, later;
    // At 10, first and second take the two plugs and waiting is left without one.
    probe(10, [&] {
        for (Test_Vehicle* v : {&first, &second, &waiting}) station->_add_to_charging_queue(v, 3000, false, PERSONAL);
    });
    // The generator returns nullptr because the site cost rules out a new station; the count check
    // at the end shows the extra 50 kW plug went to this station.
    probe(100, [&] { EXPECT_EQ(generator._generate_evcs(&here, station, searching), nullptr); });
    // later arrives at 150, when all three plugs are taken.
    probe(150, [&] { station->_add_to_charging_queue(&later, 3000, false, PERSONAL); });
    run();

    EXPECT_EQ(station->_plug_counts, (std::vector<std::int32_t>{1, 0, 2}));
    EXPECT_EQ(record_of(waiting).input_power, 50000);
    EXPECT_EQ(record_of(waiting).time_start, 100) << "the waiting car takes the added plug";
    EXPECT_GT(record_of(waiting).energy_out, record_of(waiting).energy_in);
    EXPECT_GE(record_of(later).time_start, 2700) << "the later car waits for a plug that frees";
    // The added plug ends up free along with the others: available plugs equal the new counts {1,
    // 0, 2}.
    EXPECT_EQ(station->_available_plugs, (std::vector<std::int32_t>{1, 0, 2}));
}
// Pricing a new station's energy needs the zone's electricity records: a zone without the grid price (the
// table is empty) or, with retail rates, without a provider stops naming the zone and the record.
TEST_F(Charging_Cycle, ANewStationInAZoneWithoutElectricityRecordsStopsNamingThem)
{
    Network_Components::Implementations::Network_Implementation network;
    network.plug_types = {{1, {7000.0, "AC"}}, {2, {22000.0, "AC"}}, {3, {50000.0, "DC"}}};
    Zone_Components::Implementations::Zone_Implementation zone;
    zone.uuid = 17;
    zone.area_type = 1;
    Activity_Location_Components::Implementations::Activity_Location_Implementation here;
    here.zone = &zone;
    EV_Charging_Station_Generator_Implementation generator(network);
    generator._site_costs = {1.0f};
    const EVCS_Request searching{60000, 60000, [](Station*, bool) { return 20.0f; }};
    // Zone 17 has no grid record, so pricing fails on that record first; switching to retail rates
    // moves the failure to the missing provider.
    expect_error([&] { generator._generate_evcs(&here, station, searching); },
                 "zone 17 has no electricity grid transmission record (Electricity_Grid_Transmission is empty or the "
                 "zone's electric_grid_transmission names none): the energy price of a charge is unknown; fill the "
                 "table or turn use_retail_electricity_rates on");
    auto& flow_settings = Traffic_Simulator::flow_settings;
    // flow_settings is global, so the flag is saved here and restored at the end to keep later
    // tests unaffected.
    const bool retail = flow_settings.use_retail_electricity_rates;
    flow_settings.use_retail_electricity_rates = true;
    expect_error([&] { generator._generate_evcs(&here, station, searching); },
                 "zone 17 has no electricity provider (Electricity_Provider): the retail energy price of a charge is "
                 "unknown; fill the table or turn use_retail_electricity_rates off");
    flow_settings.use_retail_electricity_rates = retail;
}
} // namespace
