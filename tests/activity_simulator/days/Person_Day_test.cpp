// One person's day in an engine run: the work trip routed by the road router and driven on the links, the car
// parked in the garage it reserved and the walk from there, the trip home, and the rows the day leaves.
//
// The harness network: home is location 1 on link 1, work location 2 on link 7 (zone 2). The skims give 10 min
// between any two places, so the trip to work at 8:00 leaves at 7:50 (28200 s); the road takes 29 s.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Person_Day.h"

namespace
{
using namespace person_test;
using namespace Activity_Components::Types;
using Vehicle = Person_Day::Vehicle;
using Parking = Parking_Components::Implementations::Parking_Implementation;

// start|end|duration|origin|destination|mode|vehicle|person|trip|length|routed time|artificial|access-egress
const std::string trip_rows =
    "SELECT start||'|'||end||'|'||duration||'|'||origin||'|'||destination||'|'||mode||'|'||ifnull(vehicle,'-')||'|'||"
    "person||'|'||trip||'|'||travel_distance||'|'||routed_travel_time||'|'||has_artificial_trip||'|'||"
    "access_egress_ovtt FROM Trip ORDER BY start";
// seq_num|location|start|duration|mode|type
const std::string activity_rows = "SELECT seq_num||'|'||location_id||'|'||start_time||'|'||duration||'|'||mode||'|'||"
                                  "type FROM Activity ORDER BY start_time";
// facility|link|vehicle|person|in|out|cost
const std::string parking_rows = "SELECT Parking_ID||'|'||Link_ID||'|'||ifnull(vehicle,'-')||'|'||ifnull(person,'-')||"
                                 "'|'||Time_In||'|'||Time_Out||'|'||Cost FROM Parking_Records ORDER BY Time_In";

constexpr float work_start = 8 * 3600;
constexpr float work_length = 8 * 3600;

// The harness network's garage moved to work's link, the only parking there is.
Day_Settings garage_at_work(std::int32_t spaces)
{
    Day_Settings settings;
    settings.amend_supply = [spaces](velmora::test::Supply_Network& supply)
    {
        supply.parking.clear();
        supply.parking_rules.clear();
        supply.parking_pricing.clear();
        supply.add_parking(20, 7, 2, spaces, "garage");
    };
    settings.scenario = [](Model::scenario_type& s) { s.simulate_parking = true; };
    return settings;
}

TEST(Person_Day, DrivesToWorkOnTheRoadsAndHomeAgain)
{
    Person_Day day;
    Household* home = day.household(0);
    Person* worker = day.person(home, 40);
    Vehicle* car = day.car(home);
    day.activity(worker, WORK_ACTIVITY, 1, work_start, work_length);
    std::int32_t on_the_road = -1;
    day.at(28210, 0, [&] { on_the_road = car->simulation_status; });
    day.run();

    EXPECT_EQ(on_the_road, 2);
    // The car arrives at work at 28229 and home at 57629; the stay at home is planned from the skims.
    EXPECT_EQ(day.rows(trip_rows), (std::vector<std::string>{
                                       "28200.0|28229.0|28800.0|1|2|0|1|1|1|300.0|14.0|0|0.0",
                                       "57600.0|57629.0|28200.0|2|1|0|1|1|101|300.0|14.0|0|0.0",
                                   }));
    EXPECT_EQ(day.rows(activity_rows), (std::vector<std::string>{
                                           "1|2|28800.0|28800.0|SOV|WORK",
                                           "101|1|58200.0|28200.0|SOV|HOME",
                                       }));
    EXPECT_TRUE(day.rows(parking_rows).empty());
    // Left at home, free for the household.
    EXPECT_EQ(car->person, nullptr);
    EXPECT_EQ(worker->vehicle, nullptr);
    EXPECT_EQ(car->simulation_status, 3);
    EXPECT_EQ(worker->current_location, home->Home_Location());
    EXPECT_TRUE(worker->scheduler->movement_plans.empty());
}

TEST(Person_Day, ParksInTheGarageItReservedWalksFromThereAndUnparksForTheTripHome)
{
    Person_Day day(garage_at_work(5));
    Household* home = day.household(0);
    Person* worker = day.person(home, 40);
    Vehicle* car = day.car(home);
    day.activity(worker, WORK_ACTIVITY, 1, work_start, work_length);
    Parking* garage = day.h.network->parking_facilities.at(0);
    std::int32_t status_at_work = -1;
    bool walking = false, at_work = false;
    day.at(28300, 0, [&] {
        status_at_work = car->simulation_status;
        walking = worker->movement_state == 2 && worker->_Mover()->parking_facility == garage;
    });
    day.at(28531, 41, [&] { at_work = worker->movement_state == 1; });
    day.run();

    EXPECT_EQ(status_at_work, 4);
    EXPECT_TRUE(walking);
    EXPECT_TRUE(at_work);
    // Parked at 28229, the 300 s walk ends in the arrival at sub-iteration 40 of 28531. At 16:00 the person
    // walks to the car (1 s: the garage is at work's link), unparks it and drives home.
    EXPECT_EQ(day.rows(trip_rows), (std::vector<std::string>{
                                       "28200.0|28531.0|28800.0|1|2|0|1|1|1|300.0|14.0|0|300.0",
                                       "57600.0|57629.0|28200.0|2|1|0|1|1|101|300.0|14.0|0|0.0",
                                   }));
    EXPECT_EQ(day.rows(activity_rows), (std::vector<std::string>{
                                           "1|2|28800.0|28800.0|SOV|WORK",
                                           "101|1|58200.0|28200.0|SOV|HOME",
                                       }));
    EXPECT_EQ(day.rows(parking_rows), (std::vector<std::string>{"20|7|1|1|28229|57601|2.0"}));
    EXPECT_EQ(worker->_Mover()->parking_facility, nullptr);
    EXPECT_EQ(car->simulation_status, 3);
    EXPECT_EQ(car->person, nullptr);
}

// A garage on a link with no place (link 4, beside work's link 7) in a network without walk links: the car
// parks there and the person walks the straight line from the garage's road link to work's.
TEST(Person_Day, AGarageOnALinkWithoutPlacesIsLeftOnFootWithoutAWalkNetwork)
{
    Day_Settings settings = garage_at_work(5);
    const auto at_work = settings.amend_supply;
    settings.amend_supply = [at_work](velmora::test::Supply_Network& supply)
    {
        at_work(supply);
        supply.parking.front().link = 4;
    };
    Person_Day day(settings);
    Household* home = day.household(0);
    Person* worker = day.person(home, 40);
    Vehicle* car = day.car(home);
    day.activity(worker, WORK_ACTIVITY, 1, work_start, work_length);
    Parking* garage = day.h.network->parking_facilities.at(0);
    ASSERT_TRUE(garage->_links.at(0)->activity_locations.empty());
    ASSERT_EQ(garage->_walk_link, nullptr);
    std::int32_t status_at_work = -1;
    day.at(28300, 0, [&] { status_at_work = car->simulation_status; });
    day.run();

    EXPECT_EQ(status_at_work, 4);
    // Parked at 28229, the walk of five minutes (the straight-line estimate's least) ends in the arrival at
    // 28531; at 16:00 the walk back to the garage takes as long before the drive home.
    EXPECT_EQ(day.rows(trip_rows), (std::vector<std::string>{
                                       "28200.0|28531.0|28800.0|1|2|0|1|1|1|300.0|14.0|0|300.0",
                                       "57600.0|57929.0|28200.0|2|1|0|1|1|101|300.0|14.0|0|300.0",
                                   }));
    EXPECT_EQ(day.rows(parking_rows), (std::vector<std::string>{"20|4|1|1|28229|57900|2.0"}));
    EXPECT_EQ(worker->current_location, home->Home_Location());
}

// The garage fills up while the car is on its way: the space it reserved is still its own.
TEST(Person_Day, AGarageFilledAfterTheReservationStillTakesTheCar)
{
    Person_Day day(garage_at_work(1));
    Household* home = day.household(0);
    Person* worker = day.person(home, 40);
    Vehicle* car = day.car(home);
    day.activity(worker, WORK_ACTIVITY, 1, work_start, work_length);
    Parking* garage = day.h.network->parking_facilities.at(0);
    Household* neighbours = day.household(2);
    Vehicle* other = day.car(neighbours);
    bool reserved = false;
    day.at(28210, 0, [&] {
        reserved = garage->_reservations.size() == 1;
        garage->_Park_Vehicle(other);
    });
    std::int32_t status_at_work = -1;
    day.at(28300, 0, [&] { status_at_work = car->simulation_status; });
    day.run();

    EXPECT_TRUE(reserved);
    EXPECT_EQ(status_at_work, 4);
    EXPECT_EQ(day.rows(trip_rows).size(), 2u);
    // The other car stays to the end of the run.
    EXPECT_EQ(day.rows(parking_rows), (std::vector<std::string>{"20|7|2|-|28210|86397|2.0",
                                                                 "20|7|1|1|28229|57601|2.0"}));
}

// A car driven to the garage of its reservation, which the garage no longer holds while another car has filled
// it: the garage cannot take the car and the run stops.
TEST(Person_Day, AFullGarageWithoutTheCarsReservationRefusesItAndTheRunStops)
{
    Person_Day day(garage_at_work(1));
    Household* home = day.household(0);
    Person* worker = day.person(home, 40);
    Vehicle* car = day.car(home);
    day.activity(worker, WORK_ACTIVITY, 1, work_start, work_length);
    Parking* garage = day.h.network->parking_facilities.at(0);
    Vehicle* other = day.car(day.household(2));
    bool reserved = false;
    day.at(28210, 0, [&] {
        {
            velmora::ScopedLock lock(garage->_lock);
            reserved = garage->_is_reserved(car) != nullptr;
        }
        garage->_Park_Vehicle(other);
    });
    EXPECT_THROW(day.run(), std::runtime_error);

    EXPECT_TRUE(reserved);
    EXPECT_NE(day.log.text().find("Parking lot we tried to park in wasn't able to park our vehicle."),
              std::string::npos);
    // Not parked: the garage holds the other car only.
    ASSERT_EQ(garage->_parked.size(), 1u);
    EXPECT_EQ(garage->_parked[0]->vehicle, other);
    EXPECT_NE(car->simulation_status, 4);
}

// The run ends while the car drives to work (the skims give 10 s, the road 29 s): the car is taken out of the
// network at the end and the person arrives, but the Trip row carries the car's mark of a trip cut off.
TEST(Person_Day, ATripCutOffByTheEndOfTheRunIsRecordedAsCutOff)
{
    Day_Settings settings;
    settings.iterations = 28810;
    Person_Day day(settings);
    day.skims.set([](Set_Skims::LOS& los, bool) { los.auto_los = {10, 0, 5}; });
    Household* home = day.household(0);
    Person* worker = day.person(home, 40);
    Vehicle* car = day.car(home);
    day.activity(worker, WORK_ACTIVITY, 1, work_start, work_length);
    day.run();

    EXPECT_EQ(car->has_artificial_trip, 3);
    EXPECT_EQ(day.rows(trip_rows), (std::vector<std::string>{"28790.0|28805.0|28800.0|1|2|0|1|1|1|300.0|14.0|3|0.0"}));
}
} // namespace
