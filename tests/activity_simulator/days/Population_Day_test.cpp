// 1,000 persons' days on Sioux Falls in engine runs: each person drives from home to work and back. Every
// person ends the day at home or with a recorded failure, the Trip rows are the trips the persons made, and
// the day on 4 workers is the day on 1. Meant to be run under ThreadSanitizer as well.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Population_Day.h"
#include "common/data_path.h"

namespace
{
using namespace person_test;

constexpr int persons = 1000;

// What a day leaves: the persons' outcomes, the Trip rows and the Activity rows (ids left out).
struct Day_Result
{
    std::vector<Person_Outcome> outcomes;
    std::vector<std::string> trips;      // person|trip|origin|destination|mode|start|end|artificial
    std::vector<std::string> activities; // person|seq|location|type|start|duration|mode
    std::string log;
};

Day_Result run_day(int workers)
{
    Log_Capture log;
    Population_Day day(workers, persons);
    try
    {
        day.run();
    }
    catch (...)
    {
        std::cout << log.text().substr(0, 20000);
        throw;
    }
    Day_Result result;
    result.outcomes = day.outcomes();
    result.trips = day.demand().rows(
        "SELECT person || '|' || trip || '|' || origin || '|' || destination || '|' || mode || '|' || start || "
        "'|' || end || '|' || has_artificial_trip FROM Trip ORDER BY person, start, trip");
    result.activities = day.demand().rows(
        "SELECT person || '|' || seq_num || '|' || location_id || '|' || type || '|' || start_time || '|' || "
        "duration || '|' || mode FROM Activity ORDER BY person, start_time, seq_num");
    result.log = log.text();
    return result;
}

class Population_Day_Run : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(velmora::test::data_found(std::filesystem::path(VELMORA_SHARED_DATA) / "networks" /
                                              "sioux-falls"));
        one = std::make_unique<Day_Result>(run_day(1));
        four = std::make_unique<Day_Result>(run_day(4));
    }
    static void TearDownTestSuite()
    {
        one.reset();
        four.reset();
    }
    void TearDown() override
    {
        if (HasFailure() && four != nullptr)
            std::cout << four->log.substr(0, 20000);
    }

    static std::vector<std::string> split(const std::string& row)
    {
        std::vector<std::string> fields;
        std::stringstream in(row);
        for (std::string field; std::getline(in, field, '|');)
            fields.push_back(field);
        return fields;
    }

    inline static std::unique_ptr<Day_Result> one;
    inline static std::unique_ptr<Day_Result> four;
};

// Each person drove to work and home again, and is at home when the day ends; a person elsewhere would need a
// recorded failure (an artificial arrival or a failure mode in its trips).
TEST_F(Population_Day_Run, EveryPersonEndsTheDayAtHomeOrWithARecordedFailure)
{
    ASSERT_EQ(four->outcomes.size(), static_cast<std::size_t>(persons));
    std::map<std::string, std::vector<std::vector<std::string>>> trips_by_person;
    for (const auto& row : four->trips)
    {
        auto fields = split(row);
        trips_by_person[fields.at(0)].push_back(fields);
    }
    int at_home = 0;
    for (std::size_t i = 0; i < four->outcomes.size(); ++i)
    {
        const Person_Outcome& o = four->outcomes[i];
        const auto& trips = trips_by_person[std::to_string(i + 1)];
        EXPECT_FALSE(o.moving) << "person " << i + 1;
        EXPECT_FALSE(o.left_in_schedule) << "person " << i + 1;
        // The place is set when a trip leaves: at home counts once the trip home has ended.
        if (o.at == o.home && o.arrivals == 2)
        {
            ++at_home;
            continue;
        }
        bool failure = false;
        for (const auto& t : trips)
            failure |= t.at(7) != "0" || std::atoi(t.at(4).c_str()) > 998;
        EXPECT_TRUE(failure) << "person " << i + 1 << " at location " << o.at << " without a recorded failure";
    }
    // The day is long enough for everybody.
    EXPECT_EQ(at_home, persons);
}

// One Trip row per trip the mover ended, with its Activity row: out from home to work, then back home, each
// ending before the next starts.
TEST_F(Population_Day_Run, TheTripRowsAreTheCompletedTrips)
{
    std::map<std::string, std::vector<std::vector<std::string>>> trips_by_person;
    for (const auto& row : four->trips)
    {
        auto fields = split(row);
        trips_by_person[fields.at(0)].push_back(fields);
    }
    ASSERT_EQ(four->activities.size(), four->trips.size());
    std::size_t arrivals = 0;
    for (std::size_t i = 0; i < four->outcomes.size(); ++i)
    {
        const Person_Outcome& o = four->outcomes[i];
        const std::string person = std::to_string(i + 1);
        const auto& trips = trips_by_person[person];
        arrivals += static_cast<std::size_t>(o.arrivals);
        ASSERT_EQ(trips.size(), static_cast<std::size_t>(o.arrivals)) << "person " << person;
        ASSERT_EQ(trips.size(), 2u) << "person " << person;
        const auto& out = trips[0];
        const auto& back = trips[1];
        EXPECT_EQ(out.at(2), std::to_string(o.home)) << "person " << person;
        EXPECT_EQ(out.at(3), std::to_string(o.work)) << "person " << person;
        EXPECT_EQ(back.at(2), std::to_string(o.work)) << "person " << person;
        EXPECT_EQ(back.at(3), std::to_string(o.home)) << "person " << person;
        EXPECT_LT(std::stod(out.at(5)), std::stod(out.at(6))) << "person " << person;
        EXPECT_LE(std::stod(out.at(6)), std::stod(back.at(5))) << "person " << person;
        EXPECT_LT(std::stod(back.at(5)), std::stod(back.at(6))) << "person " << person;
        // Home before the day ends, not unloaded by its end.
        EXPECT_LT(std::stod(back.at(6)), Population_Day::whole_day_seconds - 60) << "person " << person;
    }
    EXPECT_EQ(four->trips.size(), arrivals);
}

// Each person draws from its own stream, so the workers change nothing: the same outcomes, trips and
// activities, to the second. (Which workers move the cars is the engine's choice and may be one on a busy
// machine.)
TEST_F(Population_Day_Run, FourWorkersEndTheDayAsOne)
{
    EXPECT_TRUE(one->outcomes == four->outcomes);
    EXPECT_EQ(one->trips, four->trips);
    EXPECT_EQ(one->activities, four->activities);
}
} // namespace

namespace
{
// A day that ends while persons drive home (2.5 hours): the cars still on the road are unloaded at the end and
// their persons arrive with the trip recorded, ending with the day; persons who have not left work keep their
// trip home in the schedule. Nobody is lost: each person's two trips are recorded or still to come.
TEST(Population_Day_Cut_Short, PersonsOnTheRoadAtTheEndArriveAndTheOthersKeepTheirTripHome)
{
    constexpr int seconds = 9000;
    Log_Capture log;
    Population_Day day(4, persons, seconds);
    day.run();
    std::map<std::string, int> rows_by_person;
    for (const auto& row : day.demand().rows("SELECT person || '|' || count(*) FROM Trip GROUP BY person"))
    {
        const auto bar = row.find('|');
        rows_by_person[row.substr(0, bar)] = std::stoi(row.substr(bar + 1));
    }
    int still_at_work = 0;
    const auto outcomes = day.outcomes();
    for (std::size_t i = 0; i < outcomes.size(); ++i)
    {
        const Person_Outcome& o = outcomes[i];
        const Person* p = day.persons()[i];
        const int recorded = rows_by_person[std::to_string(i + 1)];
        const int pending = static_cast<int>(p->scheduler->movement_plans.size());
        EXPECT_FALSE(o.moving) << "person " << i + 1;
        EXPECT_EQ(recorded + pending, 2) << "person " << i + 1;
        if (pending > 0)
        {
            ++still_at_work;
            EXPECT_EQ(o.at, o.work) << "person " << i + 1;
        }
    }
    const auto cut = day.demand().rows("SELECT count(*) FROM Trip WHERE end >= " + std::to_string(seconds - 1));
    EXPECT_GT(std::stoi(cut.at(0)), 0); // trips cut by the end of the day
    // Their rows say so with the unloaded car's mark; trips that ended before carry none.
    const auto marked = day.demand().rows("SELECT count(*) FROM Trip WHERE has_artificial_trip IN (3, 4)");
    EXPECT_GT(std::stoi(marked.at(0)), 0);
    const auto early = day.demand().rows("SELECT count(*) FROM Trip WHERE has_artificial_trip != 0 AND end < " +
                                         std::to_string(seconds - 1));
    EXPECT_EQ(early.at(0), "0");
    EXPECT_GT(still_at_work, 0);
    if (HasFailure())
        std::cout << log.text().substr(0, 20000);
}
} // namespace
