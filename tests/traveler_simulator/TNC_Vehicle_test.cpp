// The ride-hailing vehicle's event loop, its end of a run, its leg plans and trip records, its fares and the end
// of the simulated day, on the person harness's small network with a fake operator.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Random_Engine.h"
#include "traveler_simulator/TNC_Vehicle_Test_Support.h"

namespace
{
using namespace tnc_vehicle_test::model;
using Status = Vehicle_Components::Types::TNC_Status;
using Action = Vehicle_Components::Types::Type_Vehicle_TNC_Action;
using Powertrain = Vehicle_Components::Implementations::EV_Powertrain_Implementation;
namespace T = Vehicle_Components::Types;

// Adds helpers that build legs, whole runs and stops the way the vehicle's own trip code does, on
// top of the model fixture's vehicle at location 0 and clock 36000.
class TNC_Vehicle_Test : public tnc_vehicle_test::model::Vehicle_Test
{
protected:
    void SetUp() override
    {
        Vehicle_Test::SetUp();
        vehicle->vehicle_id = 7;
    }

    // A leg of the current run to the location, as the trips of the vehicle start it.
    void start_leg(Action purpose, std::size_t location)
    {
        // The record comes before the plan, the same order the later plan test uses when it starts
        // a second leg by hand.
        vehicle->_create_tnc_trip_record();
        vehicle->_create_tnc_movement_plan(purpose, harness.location(location));
    }

    // A repositioning leg that arrives now: the simplest whole run.
    void reposition_and_arrive(std::size_t location)
    {
        vehicle->status = T::REPOSITIONING;
        start_leg(T::REPOSITION, location);
        // The arrival moves the vehicle to destination_location: the end-of-run test finds
        // current_location equal to it afterwards.
        vehicle->destination_location = harness.location(location);
        vehicle->tnc_unload_callback();
    }

    // Puts a label at the front of the stop order, where the drop-off arrival reads its dwell time
    // and the fare code reads its request; `type` is 'p' or 'd'.
    void put_front_stop(Request* r, char type)
    {
        auto label = std::make_shared<Vehicle::Label>();
        label->request = r;
        label->type = type;
        vehicle->pickup_and_dropoff_order.push_front(label);
    }
};

// --- The vehicle's loop ---

TEST_F(TNC_Vehicle_Test, AnEventForAnotherStatusStopsTheRun)
{
    // Each sub-iteration is paired with a status that does not match it, so the event must stop
    // the run and log the status it actually found, by its number.
    const struct
    {
        int sub_iteration;
        Status status;
    } cases[] = {{90, T::TO_DROPOFF}, {92, T::TO_PICKUP},   {94, T::IDLE},       {95, T::TO_PICKUP},
                 {101, T::IDLE},      {104, T::TO_CHARGING}, {106, T::TO_SERVICE}, {107, T::TO_CLEANING}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sub_iteration);
        vehicle->status = c.status;
        Log_Capture log;
        Runtime_Errors::expect_error([&] { run_event(36000, c.sub_iteration); }, "Status do not match subiteration.");
        EXPECT_NE(log.text().find("Current TNC vehicle status: " + std::to_string(c.status)), std::string::npos);
    }
}

TEST_F(TNC_Vehicle_Test, ArrivalsInStatusesWithoutATripStopTheRun)
{
    // An arrival in either status stops the run, each status with its own message.
    const struct
    {
        Status status;
        const char* message;
    } cases[] = {{T::IDLE, "Idle unload"}, {T::OFF_SHIFT, "Something is wrong in callback"}};
    for (const auto& c : cases)
    {
        vehicle->status = c.status;
        Runtime_Errors::expect_error([&] { vehicle->tnc_unload_callback(); }, c.message);
    }
}

TEST_F(TNC_Vehicle_Test, ARepositioningArrivalWithRidersOnBoardStopsTheRun)
{
    vehicle->status = T::REPOSITIONING;
    start_leg(T::REPOSITION, 2);
    // One party aboard is enough to make a repositioning arrival fatal.
    vehicle->onboard_party_sizes = {1};
    Runtime_Errors::expect_error([&] { vehicle->tnc_unload_callback(); }, "Why are people in the vehicle during repositioning");
}

TEST_F(TNC_Vehicle_Test, IdleDecisionsOfABusyVehicleAnswerNoneAndScheduleNothing)
{
    // Lives on the stack, so it is taken off the pickup list before the test ends: the fixture's
    // teardown deletes every pickup-list entry.
    Vehicle::Info pending;
    for (int sub_iteration : {102, 103, 105, 108})
        for (bool pickup_pending : {false, true})
        {
            SCOPED_TRACE(sub_iteration);
            // Busy means heading to a pickup with nothing pending, or idle with one pickup already
            // waiting; both must decline the idle decision.
            vehicle->status = pickup_pending ? T::IDLE : T::TO_PICKUP;
            // Cleared each round so the list holds at most the one pending entry.
            vehicle->pickup_list.clear();
            if (pickup_pending) vehicle->pickup_list.push_back(&pending);
            const velmora::Event_Response answer = run_event(36000, sub_iteration);
            EXPECT_EQ(answer.revision(), Vehicle::no_event());
            // No event answered and none scheduled: next_revision stays at omega.
            EXPECT_EQ(vehicle->next_revision(), velmora::__revision_omega);
        }
    vehicle->pickup_list.clear();
}

TEST_F(TNC_Vehicle_Test, AnIdleStayOfAnIdleVehicleBeforeTheEndStopsTheRun)
{
    vehicle->status = T::IDLE;
    Log_Capture log;
    Runtime_Errors::expect_error([&] { run_event(36000, 95); }, "Shouldn't come here in the current control flow.");
    // The log line is checked as well as the error, so the status read at the failure is the one
    // shown.
    EXPECT_NE(log.text().find("Status should be idle (0), but is: 0"), std::string::npos);
}

TEST_F(TNC_Vehicle_Test, ARunEndsWithTheVehicleIdleInItsNewZoneAndItsRecordsWithTheOperator)
{
    // With the switch on, the arrival also files the vehicle among its zone's idle vehicles.
    op._zone_idle_switch = true;
    reposition_and_arrive(1); // zone index 1
    EXPECT_EQ(vehicle->status, T::IDLE);
    EXPECT_EQ(vehicle->completed_runs, 1);
    EXPECT_EQ(vehicle->current_location, harness.location(1));
    // The zone structure holds the vehicle by its tnc_index, 0 here.
    EXPECT_EQ(op._current_structure.at(1).count(0), 1u);
    EXPECT_EQ(op._idle_vehicles_by_zone.at(1).size(), 1u);
    // The operator keeps one list of trip records per thread, indexed by __thread_id; the run's
    // record moves there and the vehicle's own list empties.
    EXPECT_EQ(op._trip_records.at(static_cast<std::size_t>(velmora::__thread_id)).size(), 1u);
    EXPECT_TRUE(vehicle->trip_records.empty());
    EXPECT_TRUE(vehicle->run_plans.empty());
    // The run's plan is not freed at once but waits in plans_to_release.
    EXPECT_EQ(vehicle->plans_to_release.size(), 1u);
    EXPECT_EQ(vehicle->movement_plan, nullptr);
    EXPECT_EQ(router->movement_plan, nullptr);
    EXPECT_EQ(vehicle->next_event_revision, Vehicle::no_event());
}

TEST_F(TNC_Vehicle_Test, ADropOffArrivalDwellsForTheRequestsDropOffTime)
{
    Request* r = request();
    // The arrival schedules the next event 45 s on: 36000 + 45 = 36045, at sub-iteration 92.
    r->_added_time_for_dropoff = 45;
    put_front_stop(r, 'd');
    vehicle->status = T::TO_DROPOFF;
    // The flag is consumed by the arrival, which leaves the vehicle at its stop.
    vehicle->dropoff_reached = true;
    vehicle->tnc_unload_callback();
    EXPECT_TRUE(vehicle->at_stop);
    EXPECT_FALSE(vehicle->dropoff_reached);
    EXPECT_EQ(vehicle->next_event_revision, rev(36045, 92));
    EXPECT_EQ(vehicle->next_revision(), rev(36045, 92));
}

TEST_F(TNC_Vehicle_Test, AnElectricVehicleToldToWaitDecidesOnChargingAgainAfterTheInterval)
{
    Powertrain battery;
    battery._battery_level = 5000;
    vehicle->ev_powertrain = &battery;
    // The test strategy answers its charging decision with `later && recheck`, so only the
    // wait-and-ask-again branch is taken.
    strategy.recheck = true;
    // 5 minutes are 300 s: the next decision falls at 36000 + 300 = 36300, sub-iteration 102.
    strategy._recheck_interval = 5; // minutes
    reposition_and_arrive(2);
    EXPECT_EQ(vehicle->next_event_revision, rev(36300, 102));
    EXPECT_EQ(vehicle->next_revision(), rev(36300, 102));
    // Cleared so the vehicle holds no pointer to the stack battery after the test.
    vehicle->ev_powertrain = nullptr;
}

TEST_F(TNC_Vehicle_Test, AtAStationTheVehicleQueuesAndStaysUntilTheStationLetsItGo)
{
    using Station = EV_Charging_Station_Components::Implementations::EV_Charging_Station_Implementation;
    // One case per station visit; the battery levels cover below zero, zero and above zero.
    const struct
    {
        Status status;
        Action purpose;
        float battery;
    } cases[] = {{T::TO_CHARGING, T::CHARGING, -100}, {T::TO_SERVICE, T::SERVICE, 0}, {T::TO_CLEANING, T::CLEANING, 50}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.status);
        Station* station = velmora::Allocate<Station>();
        station->_plug_counts = {1};
        station->_available_plugs = {1};
        station->_power_levels = {50000};
        station->_service_bays = station->_free_service_bays = 1;
        Powertrain battery;
        battery._battery_level = c.battery;
        vehicle->ev_powertrain = &battery;
        (c.status == T::TO_CHARGING ? vehicle->charging_station : vehicle->service_station) = station;
        vehicle->status = c.status;
        start_leg(c.purpose, 2);
        vehicle->tnc_unload_callback();

        ASSERT_EQ(station->_queue.size(), 1u);
        const auto& entry = *station->_queue.front();
        EXPECT_EQ(entry.vehicle, static_cast<EV_Charging_Station_Components::Implementations::Charging_Vehicle*>(vehicle));
        EXPECT_TRUE(entry.is_tnc);
        // Only the negative battery level is flagged, and it is raised to 0: −100 becomes 0, while
        // 0 and 50 stay.
        EXPECT_EQ(entry.record_flag, c.battery < 0);
        EXPECT_EQ(entry.cleaning_only, c.status == T::TO_CLEANING);
        EXPECT_EQ(battery._battery_level, std::max(c.battery, 0.0f));
        EXPECT_EQ(vehicle->status, c.status); // waits at the station
        EXPECT_EQ(vehicle->movement_plan, nullptr);
        // The same vehicle runs all three cases, so the trip counters together grow by one per
        // case: &c − cases + 1 is the case's 1-based position.
        EXPECT_EQ(vehicle->charging_trips + vehicle->maintenance_trips + vehicle->cleaning_trips,
                  &c - cases + 1);

        // Leaving the queue is what sets the vehicle idle again.
        if (c.status == T::TO_CHARGING)
            station->_remove_from_charging_queue(vehicle);
        else
            station->_remove_TNC_from_service_queue(vehicle);
        EXPECT_EQ(vehicle->status, T::IDLE);
        EXPECT_TRUE(station->_queue.empty());
        vehicle->ev_powertrain = nullptr;
        // The powertrain pointer is cleared first, as the stack battery ends with this iteration.
        velmora::Free(station);
    }
}

// The range a station gives back while charging is the vehicle's own: its next station choice reads it.
TEST_F(TNC_Vehicle_Test, ChargingAtAStationRaisesTheVehiclesOwnRange)
{
    using Station = EV_Charging_Station_Components::Implementations::EV_Charging_Station_Implementation;
    Station* station = velmora::Allocate<Station>();
    // Chained assignment: one plug, and it is free.
    station->_plug_counts = station->_available_plugs = {1};
    station->_power_levels = {50000};
    // A zero price for each of the 24 hours.
    station->_hourly_prices.assign(24, 0);
    Powertrain battery;
    battery._battery_capacity = 60000;
    battery._battery_level = 15000;
    // Level, capacity and state of charge agree: 15000 of 60000 Wh is 25 %.
    battery._state_of_charge = 25;
    vehicle->ev_powertrain = &battery;
    vehicle->_full_range = 200;
    vehicle->_remaining_range = 50;
    vehicle->charging_station = station;
    vehicle->status = T::TO_CHARGING;
    start_leg(T::CHARGING, 2);
    vehicle->tnc_unload_callback();
    ASSERT_EQ(station->_queue.size(), 1u);

    // A full 300-s step at 50 kW adds 4166.7 Wh: 19166.7 of 60000 Wh.
    Person_Harness::set_clock(36300, 2000);
    velmora::Event_Response response;
    Station::update_charge_level(station, response);

    EXPECT_NEAR(battery._battery_level, 15000 + 50000.0f * 300 / 3600, 1e-2);
    // 19166.7 / 60000 × 200 ≈ 63.9: the range follows the battery's share of capacity, not the 50
    // it held before.
    EXPECT_NEAR(vehicle->_remaining_range, battery._battery_level / 60000 * 200, 1e-3);
    station->_remove_from_charging_queue(vehicle);
    EXPECT_EQ(station->_queue.size(), 0u);
    // Leaving the charging queue also clears the vehicle's link to the station.
    EXPECT_EQ(vehicle->_charging_station, nullptr);
    vehicle->ev_powertrain = nullptr;
    velmora::Free(station);
}

TEST_F(TNC_Vehicle_Test, TheDriversShiftEndsByTheHourTheSimulationsEndAndTheIncome)
{
    const struct
    {
        // Arguments in the order the call takes: clock hour, shift end hour, simulation end hour,
        // revenue earned, income target.
        float hour, end_of_shift, end_of_simulation, revenue, target;
        bool off;
    } cases[] = {
        {10, 12, 24, 100, 50, false}, // before the shift's end
        {10, 30, 24, 0, 0, true},     // the shift outlasts the simulation: the clock hour against the overlap
        {5, 30, 24, 0, 0, false},
        {31, 30, 24, 0, 0, true},
        {25, 24, 24, 100, 50, false}, // ends with the simulation
        {13, 12, 24, 100, 50, true},  // target earned
        {13, 12, 24, 50, 50, true},
        {13, 12, 24, 40, 50, false},
        {13, 12, 24, 100, 0, false},  // no target: the driver keeps repositioning
    };
    // Reading the second group as the case comment does, the overlap is 30 − 24 = 6: hours 10 and
    // 31 go off, hour 5 does not. Revenue equal to the target (50 of 50) counts as earned.
    for (const auto& c : cases)
        EXPECT_EQ(Vehicle::_driver_goes_off_shift(c.hour, c.end_of_shift, c.end_of_simulation, c.revenue, c.target),
                  c.off)
            << c.hour << " " << c.end_of_shift << " " << c.revenue << " " << c.target;
}

TEST_F(TNC_Vehicle_Test, ADriverWhoEarnedTheTargetAfterTheShiftGoesOffShiftWithNothingScheduled)
{
    // 13 × 3600 = 46800 s is hour 13, past the shift's end at 12 h.
    Person_Harness::set_clock(13 * 3600);
    vehicle->human_driver = true;
    vehicle->driver_shift = {4, 50, 8, 600}; // ends at 12 h, well before the simulation
    // The revenue is spread over two zones, 30 in each.
    vehicle->revenue_by_zone = {{0, 30}, {1, 30}};
    reposition_and_arrive(2);
    EXPECT_EQ(vehicle->status, T::OFF_SHIFT);
    EXPECT_EQ(vehicle->next_event_revision, Vehicle::no_event());
    // Off shift schedules nothing: no event stored, none with the engine.
    EXPECT_EQ(vehicle->next_revision(), velmora::__revision_omega);
}

TEST_F(TNC_Vehicle_Test, UsedPlansAreFreedHourlyAndHeldPlansStayFlatOverADayOfRuns)
{
    // The largest count of plans waiting to be freed, seen after any run.
    std::size_t most_held = 0;
    for (int run = 0; run < 1000; ++run)
    {
        // One run every 86 s; the last starts at 999 × 86 = 85914, inside the day.
        Person_Harness::set_clock(run * 86);
        // Cycling through four locations makes every run an actual move.
        reposition_and_arrive(static_cast<std::size_t>(run % 4));
        vehicle->_release_used_plans();
        most_held = std::max(most_held, vehicle->plans_to_release.size());
    }
    EXPECT_EQ(vehicle->completed_runs, 1000);
    // One hour of runs at most, never the day's.
    EXPECT_LE(most_held, 3600u / 86u + 1u);
    // 86000 + 3601 is more than an hour after the last run, so every plan is old enough to go;
    // release_counter then counts all 1000.
    Person_Harness::set_clock(1000 * 86 + 3601);
    vehicle->_release_used_plans();
    EXPECT_TRUE(vehicle->plans_to_release.empty());
    EXPECT_EQ(vehicle->release_counter, 1000);
}

// --- Trips, records and the end of the day ---

TEST_F(TNC_Vehicle_Test, LegsOfARunShareATripIdAndTheNextRunTakesTheNext)
{
    start_leg(T::PICKUP, 1);
    start_leg(T::DROPOFF, 2);
    EXPECT_EQ(vehicle->trip_records.at(0)->TNC_trip_id, 0);
    EXPECT_EQ(vehicle->trip_records.at(1)->TNC_trip_id, 0);
    // Clearing leaves the whole run's own record as the only one taken to the operator.
    vehicle->trip_records.clear();
    reposition_and_arrive(3);
    start_leg(T::REPOSITION, 1);
    // The trip id counts completed runs: 0 for every leg before the first arrival, 1 after it.
    EXPECT_EQ(vehicle->trip_records.back()->TNC_trip_id, 1);
    const auto& record = *vehicle->trip_records.back();
    EXPECT_EQ(record.mode, 9);
    EXPECT_EQ(record.type, 32);
    EXPECT_EQ(record.path_multimodal_id, -1);
    EXPECT_EQ(record.init_status, -3);
    // The operator's name set in the fixture.
    EXPECT_EQ(record.tnc_operator, "fleet");
    // The record shares the vehicle's record object.
    EXPECT_EQ(record.vehicle, vehicle->vehicle_record);
}

TEST_F(TNC_Vehicle_Test, ALegPlanLeavesFromTheCurrentLocationAndIsRoutedInTheNextSecond)
{
    start_leg(T::CHARGING, 2);
    const Movement_Plan& plan = *vehicle->movement_plan;
    EXPECT_EQ(plan.mode, Vehicle_Components::Types::TAXI);
    EXPECT_EQ(plan.trip_type, Demand_Components::Types::TNC_VEHICLE);
    EXPECT_EQ(plan.purpose, -4);
    EXPECT_EQ(plan.origin_location, harness.location(0));
    EXPECT_EQ(plan.origin_link, vehicle->current_link);
    EXPECT_EQ(plan.destination_location, harness.location(2));
    EXPECT_EQ(plan.destination_link, harness.location(2)->destination_links.at(0));
    // Routing is handed to the vehicle's router with this plan, at the next second, 36001.
    EXPECT_EQ(router->movement_plan, &plan);
    EXPECT_EQ(router->next_revision(), rev(36001, 3));

    vehicle->_create_tnc_trip_record();
    // Given a link rather than a location, the plan has no destination location; this second plan,
    // made in the same second, is routed at sub-iteration 4 rather than 3.
    vehicle->_create_tnc_movement_plan(T::PICKUP, harness.location(3)->destination_links.at(0));
    EXPECT_EQ(vehicle->movement_plan->destination_location, nullptr);
    EXPECT_EQ(router->next_revision(), rev(36001, 4));
    EXPECT_EQ(vehicle->run_plans.size(), 2u);
}

TEST_F(TNC_Vehicle_Test, NearTheEndEveryLegIsEitherRoutedBeforeItLeavesOrTakenOverByTheEndOfTheDay)
{
    for (int iteration = day - 10; iteration < day; ++iteration)
    {
        SCOPED_TRACE(iteration);
        Person_Harness::set_clock(iteration);
        // Reset each round so a schedule left by the previous round cannot pass as routed.
        router->set_next_revision(velmora::__revision_omega);
        start_leg(T::REPOSITION, 1);
        const bool routed = router->next_revision() == rev(iteration + 1, 3);
        vehicle->_set_next_event(2, 94);
        const bool taken_over = vehicle->_short_circuit_at_eod();
        EXPECT_TRUE(routed || taken_over);
        // The event set 2 s ahead is taken over once it lands in the last three iterations: from
        // 86395, 86397 = day − 3 qualifies, while the end check at 86396 does not yet hold.
        EXPECT_EQ(taken_over, iteration + 2 >= day - 3);
        EXPECT_EQ(vehicle->_check_for_end_of_simulation(0), iteration + 1 >= day - 3);
        if (taken_over)
        {
            EXPECT_EQ(vehicle->next_event_revision, Vehicle::no_event());
        }
    }
}

TEST_F(TNC_Vehicle_Test, WithoutOutputsACompletedRowKeepsOnlyPathAndFinalBattery)
{
    Powertrain battery;
    battery._battery_level = 4321;
    vehicle->ev_powertrain = &battery;
    start_leg(T::REPOSITION, 2);
    vehicle->movement_plan->route_length = 800;
    vehicle->movement_plan->arrival_time = 36100;
    vehicle->_extract_tnc_trip_info_from_movement_plan(T::REPOSITION);
    const auto& row = *vehicle->trip_records.back();
    EXPECT_EQ(row.path, -1);
    // Even without outputs the final battery is read from the powertrain.
    EXPECT_EQ(row.final_battery, 4321);
    EXPECT_EQ(row.init_battery, 4321);
    EXPECT_EQ(row.start, 0);
    EXPECT_EQ(row.end, 0);
    EXPECT_EQ(row.travel_distance, 0);
    EXPECT_EQ(row.final_status, 0);

    Model::scenario->write_demand_to_database = true;
    vehicle->_extract_tnc_trip_info_from_movement_plan(T::REPOSITION);
    // Times are written offset by the scenario's starting time, rounded down.
    const double start_of_day = std::floor(Model::scenario->starting_time_hh_mm);
    EXPECT_EQ(row.start, 36000 + start_of_day);
    EXPECT_EQ(row.end, 36100 + start_of_day);
    // The distance comes from the plan's route_length.
    EXPECT_EQ(row.travel_distance, 800);
    EXPECT_EQ(row.final_status, -3);
    EXPECT_EQ(row.origin, harness.location(0)->uuid);
    EXPECT_EQ(row.destination, harness.location(2)->uuid);
    EXPECT_EQ(row.path, -1); // no trajectory flag
    vehicle->ev_powertrain = nullptr;
}

TEST_F(TNC_Vehicle_Test, InConvergenceModeTheGapDecidesWhichLegsKeepTheirPath)
{
    const std::int32_t main_thread = velmora::__thread_id;
    // The real thread id is restored at the end.
    velmora::__thread_id = 0; // as worker 0, whose path buffers exist
    Model::scenario->convergence_mode = true;
    Model::scenario->time_dependent_routing_use_msa = false;
    Model::scenario->time_dependent_routing_weight_factor_affects_choice = false;
    // The copy taken right after initialising replays the engine's draws, one per leg, in the
    // order the model makes them.
    GLOBALS::global_re.Initialize();
    auto predicted = GLOBALS::global_re.engine();
    int kept = 0;
    const int legs = 400;
    for (int leg = 0; leg < legs; ++leg)
    {
        start_leg(T::REPOSITION, 2);
        Movement_Plan& plan = *vehicle->movement_plan;
        plan.departure_time = 0;
        plan.estimated_travel_time = 100;
        // The gap is (125 − 0 − 100) / 100 = 0.25, and a leg keeps its path when its draw is at
        // least that.
        plan.arrival_time = 125; // gap 0.25
        auto* unit = velmora::Allocate<Movement_Plan_Components::Implementations::Trajectory_Unit_Implementation>();
        // A one-unit trajectory on the origin link gives each leg a path to keep.
        unit->link = plan.origin_link;
        plan.trajectory.push_back(unit);
        vehicle->_extract_tnc_trip_info_from_movement_plan(T::REPOSITION);
        const bool expected = predicted.get_rand() >= 0.25;
        EXPECT_EQ(vehicle->trip_records.back()->path >= 0, expected) << leg;
        kept += expected ? 1 : 0;
    }
    // About three quarters of 400 legs, 300, within 40.
    EXPECT_NEAR(kept, legs * 3 / 4, legs / 10);
    velmora::__thread_id = main_thread;
}

TEST_F(TNC_Vehicle_Test, AFareIsBookedUnderTheZoneIndexTheVehicleUsesForItsZone)
{
    // 7 × 3600 + 10 = 25210 s, in hour 7.
    Person_Harness::set_clock(7 * 3600 + 10);
    Request* r = request(1);
    // Picked up at 24610 and dropped off at 25210: a 600 s ride, the time the strategy is asked
    // about.
    r->_pickup_time = 7 * 3600 - 590;
    r->_distance = 3;
    put_front_stop(r, 'd');
    vehicle->_create_tnc_trip_record();
    vehicle->last_dropoff_time = 7 * 3600 + 10;
    vehicle->_store_revenue_earned();
    EXPECT_EQ(strategy.asked_ride_time, 600);
    EXPECT_EQ(strategy.asked_distance, 3);
    EXPECT_EQ(r->_fare, 12.5f);
    EXPECT_EQ(vehicle->trip_records.back()->fare, 12.5f);
    auto* zone = harness.network->zones_by_index.at(1);
    // The fare is booked in the origin zone's hourly revenue, under hour 7 of the clock.
    EXPECT_EQ(zone->hourly_tnc_revenue.at(7), 12.5f);
    vehicle->current_location = harness.location(1);
    const std::int32_t own_zone = vehicle->_get_current_zone_id();
    // The vehicle's revenue is keyed by _get_current_zone_id, read once it stands in zone 1.
    ASSERT_EQ(vehicle->revenue_by_zone.count(own_zone), 1u);
    EXPECT_EQ(vehicle->revenue_by_zone.at(own_zone), 12.5f);
    EXPECT_NE(zone->uuid, own_zone); // the zone's database id is not the key
}

TEST_F(TNC_Vehicle_Test, AVehicleWhoseTripWasEndedArtificiallyTreatsEveryArrivalAsTheEndOfTheDay)
{
    EXPECT_FALSE(vehicle->_check_for_end_of_simulation(0));
    // At 36000, an argument of 3 already makes the end-of-day check true.
    EXPECT_TRUE(vehicle->_check_for_end_of_simulation(3));
    // Setting the field to 3 routes the arrival down the end-of-day path.
    vehicle->has_artificial_trip = 3;
    vehicle->status = T::IDLE;
    vehicle->tnc_unload_callback(); // the idle status would be fatal outside the end of the day
    EXPECT_EQ(vehicle->next_event_revision, Vehicle::no_event());
}

TEST_F(TNC_Vehicle_Test, OnlyEventsInTheLastThreeIterationsAreTakenOver)
{
    Person_Harness::set_clock(day - 10);
    vehicle->next_event_revision = rev(day - 4, 94);
    // day − 4 is outside the last three iterations: the event is kept.
    EXPECT_FALSE(vehicle->_short_circuit_at_eod());
    EXPECT_EQ(vehicle->next_event_revision, rev(day - 4, 94));
    vehicle->next_event_revision = rev(day - 3, 94);
    // At day − 3 the event is taken over and cleared.
    EXPECT_TRUE(vehicle->_short_circuit_at_eod());
    EXPECT_EQ(vehicle->next_event_revision, Vehicle::no_event());
}

TEST(TNC_Vehicle_Types, OnlyPickupsAndDropOffsAreDumpedAtTheEnd)
{
    EXPECT_EQ(Vehicle_Components::Types::getTNCStateFromChar('p'), Vehicle_Components::Types::PICKUP);
    EXPECT_EQ(Vehicle_Components::Types::getTNCStateFromChar('d'), Vehicle_Components::Types::DROPOFF);
    // Any other character stops the run.
    Runtime_Errors::expect_error([] { Vehicle_Components::Types::getTNCStateFromChar('x'); },
                                 "Should we support other end of day dump?");
}
} // namespace
