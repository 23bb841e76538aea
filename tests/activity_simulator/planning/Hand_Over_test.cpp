// Trips handed to the mover in the same step as the mover's own events. Members of a large household add
// activities at sub-iterations 25 + member index, which for member 16 is the sub-iteration of the mover's
// drive after the walk back to the car (41) and for member 15 that of the arrival after the walk from the
// garage (40). The trip added there goes to the mover only after the mover's event, in the same iteration,
// and the arrival and the add step take turns at the schedule. The fitting of the added activity into the day
// rewrites the trip to the next activity there as well. Meant to be run under ThreadSanitizer as well.
//
// The harness network: home is location 1 on link 1, work location 2 on link 7 (zone 2), where the garage is;
// the skims give 10 min between any two places. A lone car to work leaves 10 min before the start, parks 29 s
// later and the 300 s walk from the garage ends 331 s after the departure; the way home leaves at the end of
// work, the walk to the car ends at sub-iteration 41 a second later, and the drive takes 29 s.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Person_Day.h"

namespace
{
using namespace person_test;
using namespace Activity_Components::Types;
namespace Modes = Vehicle_Components::Types;

constexpr int households = 8;
constexpr int members = 20;
// Member, and seconds from the start of work of the step in which it adds an activity: member 16 as it
// walks back to its car after work (41), member 15 as it arrives at work from the garage (40). Member 15's day
// starts 30 s after member 16's.
struct Driver
{
    std::int32_t member;
    float start_offset;
    float added_at;
};
constexpr Driver drivers_of_household[] = {{16, 0, 8 * 3600 + 1}, {15, 30, -269}};
constexpr float hour = 3600;

// The harness network's garage moved to work's link, room for every car.
Day_Settings garage_at_work()
{
    Day_Settings settings;
    settings.workers = 4;
    settings.amend_supply = [](velmora::test::Supply_Network& supply)
    {
        supply.parking.clear();
        supply.parking_rules.clear();
        supply.parking_pricing.clear();
        supply.add_parking(20, 7, 2, 4 * households, "garage");
    };
    settings.scenario = [](Model::scenario_type& s) { s.simulate_parking = true; };
    return settings;
}

// Households of 20 whose members 15 and 16 drive to work; `plan` adds the rest of each driver's day, given
// the start of work and the step of the mover's event (start + added_at). Households start a minute apart, so
// that every car drives alone and the times are exact. Answers the drivers in the order of their person ids.
std::vector<Person*> drivers_to_work(Person_Day& day,
                                     const std::function<void(Person*, float, const Driver&)>& plan)
{
    std::vector<Person*> drivers;
    for (int k = 0; k < households; ++k)
    {
        Household* home = day.household(0);
        for (std::int32_t m = 0; m < members; ++m)
        {
            Person* p = day.person(home, 40);
            for (const Driver& d : drivers_of_household)
            {
                if (m != d.member)
                    continue;
                day.car(home);
                drivers.push_back(p);
                const float start = 8 * hour + static_cast<float>(k) * 60 + d.start_offset;
                day.activity(p, WORK_ACTIVITY, 1, start, 8 * hour);
                plan(p, start, d);
            }
        }
    }
    return drivers;
}

// Per driver "person|origin>destination@start-end ...", in order of departure.
std::vector<std::string> trips_by_person(Person_Day& day)
{
    return day.rows(
        "SELECT person || '|' || group_concat(origin || '>' || destination || '@' || CAST(start AS INT) "
        "|| '-' || CAST(end AS INT), ' ') FROM (SELECT * FROM Trip ORDER BY person, start) GROUP BY "
        "person ORDER BY person");
}

std::string trip(int from, int to, int departure, int arrival)
{
    return std::to_string(from) + ">" + std::to_string(to) + "@" + std::to_string(departure) + "-" +
           std::to_string(arrival);
}

// A driver's trips to work, parked on arrival, and home again after eight hours.
std::string to_work_and_home(int start)
{
    const int end = start + 8 * 3600;
    return trip(1, 2, start - 600, start - 269) + " " + trip(2, 1, end, end + 29);
}

// The rows of trips_by_person: each driver's trips, made by `trips_of` from its start of work.
template <class Day_Trips> std::vector<std::string> expected_days(const Day_Trips& trips_of)
{
    std::vector<std::string> expected;
    for (int k = 0; k < households; ++k)
        for (const Driver& d : {drivers_of_household[1], drivers_of_household[0]})
        {
            const int start = 8 * 3600 + k * 60 + static_cast<int>(d.start_offset);
            expected.push_back(std::to_string(k * members + d.member + 1) + "|" + trips_of(start));
        }
    return expected;
}

void expect_every_trip_taken(const std::vector<Person*>& drivers)
{
    for (const Person* p : drivers)
    {
        EXPECT_TRUE(p->scheduler->movement_plans.empty());
        EXPECT_FALSE(p->_Mover()->is_moving);
    }
}

// Members 15 and 16 plan an evening out in the step of one of their mover's events. Every trip added is made:
// none is left in a schedule, and each driver's day has all its trips.
TEST(Hand_Over, TripsAddedWhileTheMoverRunsAnEventAreAllMade)
{
    Person_Day day(garage_at_work());
    const std::vector<Person*> drivers =
        drivers_to_work(day,
                        [&](Person* p, float start, const Driver& d)
                        {
                            // Routed a second before the step of the mover's event, added in it.
                            day.activity(p, LEISURE_ACTIVITY, 2, 20 * hour, hour, Modes::HOV,
                                         static_cast<velmora::Time_Step>(start + d.added_at - 1));
                        });
    day.run();

    expect_every_trip_taken(drivers);
    // To work, home, out without simulation (no car to take), home again.
    EXPECT_EQ(trips_by_person(day), expected_days(
                                        [](int start)
                                        {
                                            return to_work_and_home(start) + " " + trip(1, 3, 71400, 72000) +
                                                   " " + trip(3, 1, 75600, 76200);
                                        }));
    std::vector<std::string> stays;
    for (int k = 0; k < households; ++k)
        for (const Driver& d : drivers_of_household)
        {
            const int start = 8 * 3600 + k * 60 + static_cast<int>(d.start_offset);
            // Parked on arrival; the walk back to the car ends a second after the end of work.
            stays.push_back(std::to_string(start - 571) + "|" + std::to_string(start + 8 * 3600 + 1));
        }
    std::sort(stays.begin(), stays.end());
    EXPECT_EQ(day.rows("SELECT Time_In || '|' || Time_Out FROM Parking_Records ORDER BY Time_In"), stays);
}

// The evening out is planned from the start of the day; an errand before it, too close to it for a visit home
// in between, is added in the step of the mover's event. Fitting the errand into the day rewrites the trip to
// the evening out, already in the schedule, to leave from the errand; the rewrite and the mover's arrival,
// which hands that trip to the mover, take turns at the schedule as the add step does.
TEST(Hand_Over, FittingATripAddedWhileTheMoverRunsAnEventRewritesTheNextTrip)
{
    Person_Day day(garage_at_work());
    const std::vector<Person*> drivers =
        drivers_to_work(day,
                        [&](Person* p, float start, const Driver& d)
                        {
                            day.activity(p, LEISURE_ACTIVITY, 2, 20 * hour, hour, Modes::HOV);
                            day.activity(p, ERRANDS_ACTIVITY, 3, 19 * hour, hour / 2, Modes::HOV,
                                         static_cast<velmora::Time_Step>(start + d.added_at - 1));
                        });
    day.run();

    expect_every_trip_taken(drivers);
    // To work, home, to the errand (location 4), from there to the evening out, home.
    EXPECT_EQ(trips_by_person(day), expected_days(
                                        [](int start)
                                        {
                                            return to_work_and_home(start) + " " + trip(1, 4, 67800, 68400) +
                                                   " " + trip(4, 3, 71400, 72000) + " " + trip(3, 1, 75600, 76320);
                                        }));
}
} // namespace
