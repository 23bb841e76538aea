// Trips handed to the mover in the same step as the mover's own events. Members of a large household add
// activities at sub-iterations 25 + member index, which for member 16 is the sub-iteration of the mover's
// drive after the walk back to the car (41) and for member 15 that of the arrival after the walk from the
// garage (40). The trip added there goes to the mover only after the mover's event, in the same iteration,
// and the arrival and the add step take turns at the schedule. Meant to be run under ThreadSanitizer as well.
//
// The harness network: home is location 1 on link 1, work location 2 on link 7 (zone 2), where the garage is;
// the skims give 10 min between any two places. A lone car to work leaves 10 min before the start, parks 29 s
// later and the 300 s walk from the garage ends 331 s after the departure; the way home leaves at the end of
// work, the walk to the car ends at sub-iteration 41 a second later, and the drive takes 29 s.
#include <algorithm>
#include <cstdint>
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
// Member, and seconds from the start of work of the step in which it adds its evening out: member 16 as it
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

// Households of 20 whose members 15 and 16 drive to work and plan an evening out in the step of one of their
// mover's events. Households start a minute apart, so that every car drives alone and the times are exact.
// Every trip added is made: none is left in a schedule, and each driver's day has all its trips.
TEST(Hand_Over, TripsAddedWhileTheMoverRunsAnEventAreAllMade)
{
    Person_Day day(garage_at_work());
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
                // Routed a second before the step of the mover's event, added in it.
                day.activity(p, LEISURE_ACTIVITY, 2, 20 * hour, hour, Modes::HOV,
                             static_cast<velmora::Time_Step>(start + d.added_at - 1));
            }
        }
    }
    day.run();

    for (const Person* p : drivers)
    {
        EXPECT_TRUE(p->scheduler->movement_plans.empty());
        EXPECT_FALSE(p->_Mover()->is_moving);
    }
    // Per driver "origin>destination@start-end": to work, home, out without simulation (no car to take), home
    // again.
    const std::vector<std::string> trips = day.rows("SELECT person || '|' || group_concat(origin || '>' || "
                                                    "destination || '@' || CAST(start AS INT) || '-' || "
                                                    "CAST(end AS INT), ' ') FROM (SELECT * FROM Trip ORDER "
                                                    "BY person, start) GROUP BY person ORDER BY person");
    const auto trip = [](int from, int to, int departure, int arrival)
    {
        return std::to_string(from) + ">" + std::to_string(to) + "@" + std::to_string(departure) + "-" +
               std::to_string(arrival);
    };
    std::vector<std::string> expected;
    std::vector<std::string> stays;
    for (int k = 0; k < households; ++k)
        for (const Driver& d : {drivers_of_household[1], drivers_of_household[0]})
        {
            const int start = 8 * 3600 + k * 60 + static_cast<int>(d.start_offset);
            const int end = start + 8 * 3600;
            expected.push_back(std::to_string(k * members + d.member + 1) + "|" + trip(1, 2, start - 600, start - 269) +
                               " " + trip(2, 1, end, end + 29) + " " + trip(1, 3, 71400, 72000) + " " +
                               trip(3, 1, 75600, 76200));
            // Parked on arrival; the walk back to the car ends a second after the end of work.
            stays.push_back(std::to_string(start - 571) + "|" + std::to_string(end + 1));
        }
    EXPECT_EQ(trips, expected);
    std::sort(stays.begin(), stays.end());
    EXPECT_EQ(day.rows("SELECT Time_In || '|' || Time_Out FROM Parking_Records ORDER BY Time_In"), stays);
}
} // namespace
