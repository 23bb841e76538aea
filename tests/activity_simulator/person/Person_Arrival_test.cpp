// A person's arrival: the activity's new end when late, the trip home fitted in before the next activity, the
// return mode of a tour, the arrival of a trip that is not simulated, and the e-scooter choice for the walk
// from a parking facility. One harness (a fresh world and network) per case.
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Person_Harness.h"
#include "activity_simulator/fakes/Fake_Skims.h"
#include "core/Simulation_Thread.h"
#include "traveler_simulator/EV_Powertrain_Implementation.h"

namespace
{
using namespace person_test;
using namespace Activity_Components::Types;
namespace Modes = Vehicle_Components::Types;

// A person living at location 0 (zone index 0) and a day of plans; locations 1 and 3 lie in zone index 1,
// ten minutes from home by every mode and five minutes from each other.
struct Day
{
    // Gives the person (age 40, in a new household) the skims every case relies on: zone 0 and
    // zone 1 ten minutes apart both ways, and zone 1 to itself five minutes, which is the time
    // between locations 1 and 3.
    explicit Day(Person_Harness& harness) : h(harness), person(h.person(h.household(), 40))
    {
        // Set before any plan is made, so the arrival logic of every case sees the same minimum
        // for a stay at home.
        h.scenario->min_return_home_activity_duration = 1800;
        skims = std::make_unique<Fake_Skims>(*h.network);
        skims->both_ways(0, 1, 10);
        skims->minutes(1, 1, 5);
    }

    // T defaults to Plan; the home-stay case passes At_Home_Plan to get its return-time field.
    // Every planning revision is set to done_revision, and first_duration copies duration because
    // the minimum-stay case derives its bound from half of it.
    template <class T = Plan> T* plan(ACTIVITY_TYPES type, float start, float duration, Location* where)
    {
        T* p = h.plan<T>(person->planner);
        p->activity_type = type;
        p->active = true;
        const auto done = Activity_Components::Implementations::done_revision();
        p->location_revision = p->mode_revision = p->start_revision = p->duration_revision = p->route_revision =
            done;
        p->start_time = start;
        p->duration = duration;
        p->first_duration = duration;
        p->location = where;
        // Appended in call order; each case creates its plans in order of start time.
        person->scheduler->activities.push_back(p);
        return p;
    }

    // The trip to the plan by the mode, leaving at the time.
    Movement_Plan* trip(Model::activity_plan_state_type* p, Location* from, float departure,
                        Modes::Vehicle_Type_Keys mode = Modes::SOV)
    {
        // Links trip and plan both ways (m->activity_plan and p->movement_plan), and takes the
        // destination from the plan's location, so plan() must have set that location first.
        Movement_Plan* m = h.movement_plan();
        m->activity_plan = p;
        m->departure_time = departure;
        m->origin_location = from;
        m->destination_location = p->location;
        m->set_mode(mode);
        p->movement_plan = m;
        return m;
    }

    // The person arrives by the plan's trip now.
    void arrive(Plan* p, int now)
    {
        // The arrival reads the clock, so it is set before the mover is given the trip and marked
        // as moving; p must already have a trip from trip().
        Person_Harness::set_clock(now);
        Mover* mover = person->_Mover();
        mover->movement_plan = p->movement_plan;
        mover->is_moving = true;
        mover->_Arrive_At_Destination();
    }

    // Linear search of the scheduler's list; false once the arrival has removed the plan.
    bool scheduled(const Model::activity_plan_state_type* p) const
    {
        const auto& all = person->scheduler->activities;
        return std::find(all.begin(), all.end(), p) != all.end();
    }
    // The stays at home the arrival added.
    std::vector<const Model::activity_plan_state_type*> home_stays() const
    {
        // Collects every HOME_ACTIVITY in the schedule; the cases that call this create no home
        // plan themselves, so anything found was added by the arrival.
        std::vector<const Model::activity_plan_state_type*> found;
        for (const auto* p : person->scheduler->activities)
            if (p->activity_type == HOME_ACTIVITY)
                found.push_back(p);
        return found;
    }

    // Held by reference: the harness must outlive the Day, as it does inside each case's lambda.
    Person_Harness& h;
    Person* person;
    std::unique_ptr<Fake_Skims> skims;
};

// Each case gets a fresh harness from the parameterised test below.
const std::vector<Case> arrivals = {
    {"ten minutes late with the next trip leaving in four: the minimum stay, the activity that no longer fits goes",
     [](Person_Harness& h)
     {
         Day day(h);
         Location* home = h.location(0);
         Plan* x = day.plan(SOCIAL_ACTIVITY, 36000, 3600, h.location(1));
         day.trip(x, home, 35400);
         Plan* squeezed = day.plan(OTHER_SHOPPING_ACTIVITY, 36900, 600, h.location(3));
         day.trip(squeezed, h.location(1), 36840);
         Plan* later = day.plan(LEISURE_ACTIVITY, 50000, 7200, h.location(3));
         day.trip(later, h.location(1), 49700);

         // 600 s after the planned start of 36000; squeezed's trip leaves at 36840, 240 s after
         // arrival, well before the new end of 38400.
         day.arrive(x, 36600);
         EXPECT_FLOAT_EQ(x->start_time, 36600);
         EXPECT_FLOAT_EQ(x->end_time(), 36600 + 1800); // max(0.5 x 3600, 330)
         EXPECT_FALSE(day.scheduled(squeezed));
         EXPECT_TRUE(day.scheduled(later));
         EXPECT_FALSE(day.scheduled(x));
         // Retimed from the new end: it still starts at 50000, five minutes away.
         EXPECT_FLOAT_EQ(later->movement_plan->departure_time, 50000 - 300);
     }},
    {"a stay at home reached after a removed activity is retimed by its own class: it leaves at its return time",
     [](Person_Harness& h)
     {
         Day day(h);
         Location* home = h.location(0);
         Plan* x = day.plan(SOCIAL_ACTIVITY, 36000, 3600, h.location(1));
         day.trip(x, home, 35400);
         Plan* squeezed = day.plan(OTHER_SHOPPING_ACTIVITY, 36900, 600, h.location(3));
         day.trip(squeezed, h.location(1), 36840);
         At_Home_Plan* stay = day.plan<At_Home_Plan>(HOME_ACTIVITY, 50000, 7200, home);
         stay->return_home_departure_time = 45000;
         // Planned from the removed activity's place, location 3, at 49400, which is 50000 minus
         // the ten minutes to home.
         day.trip(stay, h.location(3), 49400);

         day.arrive(x, 36600);
         EXPECT_FALSE(day.scheduled(squeezed));
         ASSERT_TRUE(day.scheduled(stay));
         // From the activity's place, ten minutes from home; not 50000 - 600.
         EXPECT_EQ(stay->movement_plan->origin_location, h.location(1));
         EXPECT_FLOAT_EQ(stay->movement_plan->departure_time, 45000);
         EXPECT_FLOAT_EQ(stay->start_time, 50000);
     }},
    {"a home stay under 300 s is stretched by ending the activity earlier",
     [](Person_Harness& h)
     {
         Day day(h);
         Plan* x = day.plan(SOCIAL_ACTIVITY, 36000, 3600, h.location(1));
         day.trip(x, h.location(0), 35400);
         // Home at 40200, 600 s to the next place: a stay of 200 s before leaving at 40400.
         Plan* next = day.plan(OTHER_SHOPPING_ACTIVITY, 41000, 3600, h.location(3));
         day.trip(next, h.location(1), 40700);
         day.arrive(x, 36000);
         // Trace: x would end at 39600 and reach home at 40200; next must leave home at 40400
         // (41000 - 600), a stay of only 200 s. Ending x 100 s earlier gives home at 40100 and a
         // 300 s stay.
         EXPECT_FLOAT_EQ(x->end_time(), 39500);
         const auto stays = day.home_stays();
         ASSERT_EQ(stays.size(), 1u);
         EXPECT_FLOAT_EQ(stays[0]->start_time, 40100);
         EXPECT_FLOAT_EQ(stays[0]->duration, 300);
     }},
    {"the stretch never ends the activity before its minimum stay",
     [](Person_Harness& h)
     {
         Day day(h);
         Plan* x = day.plan(SOCIAL_ACTIVITY, 36000, 1900, h.location(1));
         day.trip(x, h.location(0), 35400);
         // A 300 s stay would need x to end at 36800 (38300 - 600 - 300 - 600), which is before
         // its minimum end of 36950.
         Plan* next = day.plan(OTHER_SHOPPING_ACTIVITY, 38300, 3600, h.location(3));
         day.trip(next, h.location(1), 38000);
         day.arrive(x, 36000);
         EXPECT_FLOAT_EQ(x->end_time(), 36000 + 950); // its start plus half its first duration
         const auto stays = day.home_stays();
         ASSERT_EQ(stays.size(), 1u);
         EXPECT_FLOAT_EQ(stays[0]->start_time, 36950 + 600);
         EXPECT_FLOAT_EQ(stays[0]->duration, 300);
     }},
    {"the last activity away from home ends with a trip home and a stay to midnight",
     [](Person_Harness& h)
     {
         Day day(h);
         Plan* x = day.plan(SOCIAL_ACTIVITY, 72000, 3600, h.location(1));
         day.trip(x, h.location(0), 71400);
         // Arriving 100 s early leaves the planned end of 75600; home is reached 600 s later at
         // 76200, and the stay fills the rest of the 86400 s day.
         day.arrive(x, 71900);
         const auto stays = day.home_stays();
         ASSERT_EQ(stays.size(), 1u);
         EXPECT_FLOAT_EQ(stays[0]->start_time, 75600 + 600);
         EXPECT_FLOAT_EQ(stays[0]->duration, 86400 - 76200);
         EXPECT_EQ(stays[0]->mode, Modes::SOV);
     }},
    {"a park-and-ride tour returns by ride-and-unpark",
     [](Person_Harness& h)
     {
         Day day(h);
         Plan* x = day.plan(SOCIAL_ACTIVITY, 36000, 3600, h.location(1));
         day.trip(x, h.location(0), 35400, Modes::PARK_AND_RIDE);
         Plan* back = day.plan(HOME_ACTIVITY, 40200, 3600, h.location(0));
         day.trip(back, h.location(1), 39600, Modes::PARK_AND_RIDE);
         // The tour left home by park-and-ride, which decides the return mode.
         day.person->_Mover()->leave_home_mode = Modes::PARK_AND_RIDE;
         day.arrive(x, 36000);
         EXPECT_EQ(back->movement_plan->mode, Modes::RIDE_AND_UNPARK);
         EXPECT_EQ(back->mode, Modes::RIDE_AND_UNPARK);
         // The return trip's departure, 39600, is x's planned end, so that end is unchanged.
         EXPECT_FLOAT_EQ(x->end_time(), 39600);
     }},
};

class Arrival : public testing::TestWithParam<Case>
{
};

TEST_P(Arrival, ReschedulesTheDay)
{
    Person_Harness h;
    GetParam().check(h);
}

// Names are built from the index, because gtest test names may hold only letters, digits and
// underscores, which the case descriptions do not.
INSTANTIATE_TEST_SUITE_P(Cases, Arrival, testing::ValuesIn(arrivals),
                         [](const testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

// A trip that is not simulated arrives after a time of its own kind, never after the end of the run.
TEST(Artificial_Arrival, TimeAndModeByKindOfTrip)
{
    // The bounds checked at the end, 3599 and 3597, come from this one-hour run.
    Person_Harness h(1, 3600);
    Day day(h);
    // A reference to routing parameters held outside this harness; the copy is restored at the end
    // of the rows so changed walk thresholds do not reach other tests.
    auto& parameters = Movement_Plan::routing_parameters();
    const auto saved = parameters;
    // Each trip below departs at 100, so expected arrivals are 100 plus the travel seconds.
    Person_Harness::set_clock(100);
    Mover* mover = day.person->_Mover();
    Location* home = h.location(0);
    Location* away = h.location(1);
    Model::link_type* link = home->origin_links.front();
    const float length = link->length;

    struct Row
    {
        const char* name;
        float walk_threshold;
        Modes::Vehicle_Type_Keys mode;
        bool same_place;
        Modes::Vehicle_Type_Keys expected_mode;
        float expected_seconds;
    };
    // walk_threshold is set relative to the link's length: four times it makes a same-link trip
    // short, equal to it makes it long. A long car trip keeps its mode at free-flow time, while a
    // long bus trip becomes a bike trip.
    const Row rows[] = {
        {"same place", 2500, Modes::SOV, true, Modes::NO_MOVE, 1},
        {"same link, short: walk", 4 * length, Modes::SOV, false, Modes::WALK, length / parameters.walkSpeed},
        {"same link, long, by car", length, Modes::SOV, false, Modes::SOV,
         std::max(1.0f, link->free_flow_travel_time)},
        {"same link, long, by bus: bike", length, Modes::BUS, false, Modes::BIKE, length / parameters.bikeSpeed},
    };
    for (const Row& row : rows)
    {
        parameters.walkThreshold = row.walk_threshold;
        // A new plan each row; plans from earlier rows stay in the schedule.
        Plan* x = day.plan(SOCIAL_ACTIVITY, 200, 600, home);
        Movement_Plan* m = day.trip(x, home, 100, row.mode);
        if (!row.same_place)
        {
            // Clearing the origin location and giving both ends the same link makes a trip within
            // one link, not a trip within the same place.
            m->origin_location = nullptr;
            m->origin_link = m->destination_link = link;
        }
        m->valid_trajectory = true;
        mover->movement_plan = m;
        // Cleared so that each row's scheduling is seen on its own.
        mover->artificial_arrival_pending = false;
        mover->_Schedule_Artificial_Arrival_Event();
        EXPECT_EQ(m->mode, row.expected_mode) << row.name;
        EXPECT_FALSE(m->valid_trajectory) << row.name;
        EXPECT_TRUE(mover->artificial_arrival_pending) << row.name;
        // The expected time is floored at 1 s, as the same-place row shows, and allowed to be 1 s
        // off.
        EXPECT_NEAR(mover->artificial_arrival_time, 100 + std::max(1.0f, row.expected_seconds), 1) << row.name;
        EXPECT_EQ(day.person->current_location, home) << row.name;
    }
    parameters = saved;

    // Two hours away in a run of one hour: one iteration before the end, three for a ride-hailing request.
    day.skims->both_ways(0, 1, 120);
    for (const auto& [type, last] : {std::pair{Demand_Components::Types::NULL_TRIP, 3599.0f},
                                     std::pair{Demand_Components::Types::TNC_REQUEST, 3597.0f}})
    {
        // The destination is away from home, so the trip crosses zones and uses the 120-minute
        // skim.
        Plan* x = day.plan(SOCIAL_ACTIVITY, 3000, 600, away);
        Movement_Plan* m = day.trip(x, home, 100);
        m->trip_type = type;
        mover->movement_plan = m;
        mover->_Schedule_Artificial_Arrival_Event();
        EXPECT_FLOAT_EQ(mover->artificial_arrival_time, last);
    }
}

// Each veto that applies draws one number from the person's stream, in order; the activity decides the rest.
TEST(Escooter_Parking_Access, VetoesDrawFromThePersonsStream)
{
    Person_Harness h;
    Day day(h);
    Person* person = day.person;
    Mover* mover = person->_Mover();
    struct Row
    {
        std::int32_t gender, age;
        float income;
        ACTIVITY_TYPES type;
        int draws;
    };
    const Row rows[] = {
        {2, 50, 50000, WORK_ACTIVITY, 0},           {2, 50, 50000, OTHER_SHOPPING_ACTIVITY, 0},
        {2, 50, 50000, RECREATION_ACTIVITY, 0},     {1, 30, 150000, SOCIAL_ACTIVITY, 3},
        {1, 50, 50000, WORK_ACTIVITY, 1},           {2, 21, 50000, WORK_ACTIVITY, 1},
        {2, 44, 100001, WORK_ACTIVITY, 2},          {2, 45, 100000, WORK_ACTIVITY, 0},
    };
    // Veto thresholds in order of the applies array: gender 1, age 21 to 44, income above 100000.
    const double limits[] = {0.28, 0.4, 0.6};
    for (std::uint64_t seed = 1; seed <= 40; ++seed)
        for (const Row& row : rows)
        {
            person->properties.gender = row.gender;
            person->properties.age = row.age;
            person->_Household()->properties.income = row.income;
            Plan* x = day.plan(row.type, 36000, 600, h.location(1));
            mover->movement_plan = day.trip(x, h.location(0), 35000);
            // The engine is copied after seeding, so replay yields the same draws the function is
            // expected to take.
            person->random_engine.seed(seed, seed, seed);
            auto replay = person->random_engine;
            // Only work, recreation and social activities can lead to true; any other type decides
            // without a draw.
            bool expected = row.type == WORK_ACTIVITY || row.type == RECREATION_ACTIVITY || row.type == SOCIAL_ACTIVITY;
            int drawn = 0;
            // The last row tests the edges: age 45 lies outside the range and an income of exactly
            // 100000 is not above the bound.
            const bool applies[] = {row.gender == 1, row.age >= 21 && row.age <= 44, row.income > 100000};
            for (int k = 0; k < 3 && expected; ++k)
                if (applies[k])
                {
                    ++drawn;
                    if (replay.get_rand() < limits[k])
                        expected = false;
                }
            if (expected)
            {
                // Checked only when no veto fired; then every veto that applies was drawn, for
                // example three for the row that meets all three conditions.
                EXPECT_EQ(drawn, row.draws);
            }
            EXPECT_EQ(mover->_use_escooter_for_parking_access(), expected) << "seed " << seed;
            // Equal next draws show the function took exactly as many numbers as replay did,
            // stopping at the first veto.
            EXPECT_EQ(person->random_engine.get_rand(), replay.get_rand()) << "seed " << seed << ": draws";
        }
}

// Back home for the night, the person leaves the car: an electric car with a home charger starts charging
// there, recorded as the household's home charging; any car loses its rider.
TEST(Home_Arrival, ElectricCarWithAHomeChargerStartsChargingAndIsLeft)
{
    for (const bool consumption_only : {false, true})
    {
        SCOPED_TRACE(consumption_only ? "consumption only" : "charging simulated");
        Person_Harness h;
        Day day(h);
        Person* person = day.person;
        // The chooser's engine is seeded and its random parameters for keys 0 to 39 are set to
        // zero, so each run of the loop starts from the same chooser state.
        Model::mode_chooser_type chooser;
        chooser.owner = person;
        chooser._random_engine.seed(7, 7, 7);
        for (std::int32_t key = 0; key < 40; ++key)
            chooser._random_parameters[static_cast<RANDOM_MODE_PARAMETERS>(key)] = 0;
        person->_Household()->properties.income = 50000;
        h.scenario->fuel_price = 3;
        h.scenario->fuel_efficiency = 25;
        h.scenario->EV_consumption_only = consumption_only;

        Model::vehicle_type car;
        Vehicle_Components::Implementations::EV_Powertrain_Implementation battery;
        battery._vehicle = &car;
        battery._has_residential_charging = true;
        // The record's energy_in of 30000 and battery_in of 50 come from this battery level and
        // state of charge.
        battery._battery_capacity = 60000;
        battery._battery_level = 30000;
        battery._state_of_charge = 50;
        car.ev_powertrain = &battery;
        car.person = person;
        // Set so the test can see the arrival clear it.
        car.router = person->router;
        person->vehicle = &car;

        Plan* home = day.plan(HOME_ACTIVITY, 64800, 3600, h.location(0));
        day.trip(home, h.location(1), 64200);
        person->planner->mode_chooser = &chooser; // after the trip's value of time
        // Restored right after the arrival, so code run later on this thread sees its own id
        // again.
        const int main_thread = velmora::__thread_id;
        velmora::__thread_id = 0; // choices run on a worker thread
        day.arrive(home, 64800);
        velmora::__thread_id = main_thread;

        EXPECT_EQ(person->vehicle, nullptr);
        EXPECT_EQ(car.person, nullptr);
        EXPECT_EQ(car.router, nullptr);
        // With consumption only, no charging starts and no record is made, though the car is still
        // left.
        if (consumption_only)
        {
            EXPECT_FALSE(battery._charging_at_home);
            EXPECT_EQ(battery._home_charging_record, nullptr);
            continue;
        }
        EXPECT_TRUE(battery._charging_at_home);
        ASSERT_NE(battery._home_charging_record, nullptr);
        const auto& record = *battery._home_charging_record;
        EXPECT_EQ(record.location_id, h.location(0)->uuid);
        EXPECT_EQ(record.station_type, EV_Charging_Station_Components::Types::HOME);
        EXPECT_FLOAT_EQ(record.input_power, 7200);
        // The charging starts at the arrival time, 64800; time_out is still -1 when it starts.
        EXPECT_FLOAT_EQ(record.time_start, 64800);
        EXPECT_FLOAT_EQ(record.energy_in, 30000);
        EXPECT_FLOAT_EQ(record.battery_in, 50);
        EXPECT_FLOAT_EQ(record.time_out, -1);
        ASSERT_NE(record.vehicle, nullptr);
        EXPECT_EQ(record.vehicle->_powertrain, &battery);
    }
}
} // namespace
