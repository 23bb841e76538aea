// The person's schedule: neighbour order, adding and removing trips and activities, fitting an activity
// between its neighbours, and the trip ends of a tour; one harness (a fresh world and network) per case.
#include <algorithm>
#include <functional>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Person_Harness.h"
#include "activity_simulator/fakes/Fake_Skims.h"

namespace
{
using namespace person_test;
using namespace Activity_Components::Types;
using Vehicle_Components::Types::Vehicle_Type_Keys;
namespace Modes = Vehicle_Components::Types;

// A person living at location 0 and the plans of their day.
struct Day
{
    // Binds the Day to the harness and creates its one person there. The 1800 s minimum stay at
    // home is what the home-visit case adds to two 600 s trips to get its 3000 s threshold.
    explicit Day(Person_Harness& harness) : h(harness), person(h.person(h.household(), 40))
    {
        h.scenario->min_return_home_activity_duration = 1800; // the scenario file's default
    }
    Day(const Day&) = delete;
    Day& operator=(const Day&) = delete;

    // A plan in the schedule with every step done; routed ones make no move unless given a trip.
    Plan* plan(ACTIVITY_TYPES type, float start, float duration, Location* where = nullptr,
               bool routed = true)
    {
        // The plan is made through the person's planner but not scheduled yet; the push onto the
        // activity list below does that.
        Plan* p = h.plan<Plan>(person->planner);
        p->activity_type = type;
        p->active = true;
        const auto done = Activity_Components::Implementations::done_revision();
        // Marking the location, mode, start and duration revisions as done makes the scheduler
        // treat them as planned. The unplanned-start case undoes only start_revision to show the
        // difference.
        p->location_revision = p->mode_revision = p->start_revision = p->duration_revision = done;
        // The route revision is the only one that `routed` controls. Plans left unrouted are not
        // neighbours of each other, so several can be added without fitting them around one
        // another.
        p->route_revision = routed ? done : velmora::Revision(1, 2);
        // NO_MOVE holds until trip() gives the plan a trip and switches it to SOV.
        p->mode = Modes::NO_MOVE;
        p->start_time = start;
        p->duration = duration;
        // first_duration starts equal to duration. Cases that must not be shortened raise it to
        // 200000 s instead.
        p->first_duration = duration;
        p->location = where != nullptr ? where : h.location(0);
        // Appended straight onto the activity list, with no conflict resolution, so a case can
        // build any neighbours it wants. The scheduler's queries order by start, end and plan id,
        // not by list position.
        person->scheduler->activities.push_back(p);
        return p;
    }

    // The trip to the plan, departing at the time.
    Movement_Plan* trip(Plan* p, float departure)
    {
        // The trip and the plan point at each other. Both trip ends are location 0; the cases vary
        // only the plans' locations.
        Movement_Plan* m = h.movement_plan();
        m->activity_plan = p;
        m->departure_time = departure;
        m->origin_location = m->destination_location = h.location(0);
        p->movement_plan = m;
        // The cases that say "by car" rely on this SOV.
        p->mode = Modes::SOV;
        return m;
    }

    bool scheduled(const Plan* p) const
    {
        // A linear search over the activity list. It is how a case checks that a plan was dropped
        // from the schedule.
        const auto& all = person->scheduler->activities;
        return std::find(all.begin(), all.end(), p) != all.end();
    }

    // Skims with `minutes` between the zones of locations 0 and 1, by car and on transit (the return leg of
    // park-and-ride tours included).
    void travel_minutes(float minutes)
    {
        // Replaces any earlier skims. 10 minutes gives the 600 s legs used in the traces below.
        skims = std::make_unique<Fake_Skims>(*h.network);
        skims->both_ways(0, 1, minutes);
    }

    Scheduler& schedule() const { return *person->scheduler; }

    Person_Harness& h;
    Person* person;
    std::unique_ptr<Fake_Skims> skims;
};

const std::vector<Case> cases = {
    {"equal starts are ordered by end, then by plan id",
     [](Person_Harness& h)
     {
         Day day(h);
         Plan* shorter = day.plan(OTHER_ACTIVITY, 1000, 100);
         Plan* longer = day.plan(OTHER_ACTIVITY, 1000, 200);
         Plan* same_later_id = day.plan(OTHER_ACTIVITY, 1000, 200);
         Scheduler& s = day.schedule();
         // Shorter ends at 1100 s and longer at 1200 s, so shorter comes first. Longer and
         // same_later_id both end at 1200 s, so the plan id decides.
         EXPECT_EQ(s.next_activity_plan(shorter, true), longer);
         EXPECT_EQ(s.next_activity_plan(longer, true), same_later_id);
         // The last of the three equal starts has no next plan.
         EXPECT_EQ(s.next_activity_plan(same_later_id, true), nullptr);
         // Before the last of three equal starts: the first in the list of those before it.
         EXPECT_EQ(s.previous_activity_plan(same_later_id), shorter);
         EXPECT_EQ(s.previous_activity_plan(longer), shorter);
         EXPECT_EQ(s.previous_activity_plan(shorter), nullptr);
     }},
    {"a plan at 86400 s or later is never the next of anything",
     [](Person_Harness& h)
     {
         Day day(h);
         Plan* first = day.plan(OTHER_ACTIVITY, 1000, 100);
         // This plan starts at 86400 s, so it is skipped both after `first` and when searching
         // from 2000 s, although it is the only later plan.
         day.plan(OTHER_ACTIVITY, 86400, 100);
         EXPECT_EQ(day.schedule().next_activity_plan(first, true), nullptr);
         EXPECT_EQ(day.schedule().next_activity_plan_by_time(2000, true), nullptr);
     }},
    {"equal departures keep insertion order",
     [](Person_Harness& h)
     {
         Day day(h);
         // Unrouted plans are no neighbours of each other, so each fits as it is.
         std::vector<Movement_Plan*> trips;
         // Four plans with starts 5000, 5000, 4000 and 5000. The 4000 s trip goes first, and the
         // three 5000 s trips stay in the order they were added: trips[0], [1], [3].
         for (float start : {5000.0f, 5000.0f, 4000.0f, 5000.0f})
         {
             Plan* p = day.plan(OTHER_ACTIVITY, start, 100, nullptr, false);
             trips.push_back(day.trip(p, start));
             day.schedule()._Add_Movement_Plan<Plan>(trips.back());
         }
         const std::list<Movement_Plan*> expected{trips[2], trips[0], trips[1], trips[3]};
         EXPECT_EQ(day.schedule().movement_plans, expected);
     }},
    {"removing a plan whose trip names another plan stops the run",
     [](Person_Harness& h)
     {
         Day day(h);
         Plan* p = day.plan(OTHER_ACTIVITY, 1000, 100);
         Plan* other = day.plan(OTHER_ACTIVITY, 2000, 100);
         // The trip is attached to p, but its activity_plan is then pointed at `other`. Removing p
         // then finds a trip that names a different plan.
         day.trip(p, 900)->activity_plan = other;
         Runtime_Errors::expect_error(
             [&] { day.schedule()._Remove_Activity_Plan(p); },
             "mismatch between movement and activity references when deleting activity "
             "plan.");
     }},
    {"the day's first activity starts no earlier than max(next whole second, 396) plus its travel time",
     [](Person_Harness& h)
     {
         Day day(h);
         day.travel_minutes(10);
         struct Start
         {
             int clock;
             float planned, earliest_departure;
         };
         // Before 396 s the bound is 396; later, the next whole second.
         for (const Start& c : {Start{100, 200, 396}, Start{1000, 1000, 1001}})
         {
             SCOPED_TRACE(c.clock);
             // Sets the harness clock for the _Add_Movement_Plan below.
             Person_Harness::set_clock(c.clock);
             Plan* a = day.plan(OTHER_ACTIVITY, c.planned, 600, h.location(1));
             Movement_Plan* to_a = day.trip(a, c.planned);
             day.schedule()._Add_Movement_Plan<Plan>(to_a);
             // Trace: with the clock at 100, the departure planned at 200 is raised to 396 and the
             // start becomes 396 + 600 = 996. With the clock at 1000, the departure becomes 1001
             // and the start 1601.
             EXPECT_EQ(a->start_time, c.earliest_departure + 600);
             EXPECT_EQ(to_a->departure_time, c.earliest_departure);
             // Removing `a` leaves the next iteration's plan as the day's first activity again.
             day.schedule()._Remove_Activity_Plan(a);
         }
     }},
    {"a previous activity over 7200 s with room on both sides is split, SCHOOL never",
     [](Person_Harness& h)
     {
         for (ACTIVITY_TYPES type : {WORK_ACTIVITY, SCHOOL_ACTIVITY})
         {
             SCOPED_TRACE(type);
             // A fresh Day per type makes a new person, so the two runs share no schedule.
             Day day(h);
             // prev runs from 1000 to 21000 s and covers a's 10000–11000 s, which is the conflict.
             Plan* prev = day.plan(type, 1000, 20000);
             Plan* a = day.plan(OTHER_ACTIVITY, 10000, 1000, nullptr, false);
             day.trip(a, 10000);
             // The conflict resolves for both types, by moving a for school and by splitting the
             // work.
             EXPECT_TRUE(day.schedule()._Resolve_Timing_Conflict(a, true));
             if (type == SCHOOL_ACTIVITY)
             {
                 EXPECT_EQ(day.schedule().activities.size(), 2u);
                 EXPECT_EQ(prev->end_time(), 21000);
                 EXPECT_EQ(a->start_time, 21000); // after the school day
                 continue;
             }
             ASSERT_EQ(day.schedule().activities.size(), 3u);
             const auto* second = day.schedule().activities.back();
             EXPECT_EQ(prev->end_time(), 10000);
             EXPECT_EQ(second->activity_type, WORK_ACTIVITY);
             EXPECT_EQ(second->sequence_number, prev->sequence_number + 1000);
             EXPECT_EQ(second->start_time, 11000); // after a, keeping the rest of the work
             // The copy keeps the 11000 s of work left after 10000 s in full. The work now ends at
             // 22000 s, 1000 s later than before.
             EXPECT_EQ(second->duration, 11000);
             EXPECT_EQ(a->start_time, 10000);
             EXPECT_EQ(a->movement_plan->departure_time, 10000);
         }
     }},
    {"a dropped activity after a home stay with nothing next extends the stay to 86400 s",
     [](Person_Harness& h)
     {
         Day day(h);
         Plan* home = day.plan(HOME_ACTIVITY, 1000, 500);
         // `a` starts inside the home stay (1000–1500 s) and would end at 87200 s, past the day.
         Plan* a = day.plan(OTHER_ACTIVITY, 1200, 86000);
         a->first_duration = 200000; // too long to shorten
         Movement_Plan* to_a = day.trip(a, 1200);
         day.schedule()._Add_Movement_Plan<Plan>(to_a);
         EXPECT_FALSE(day.scheduled(a));
         EXPECT_FALSE(a->active);
         // Dropping `a` also takes its trip out of the schedule.
         EXPECT_TRUE(day.schedule().movement_plans.empty());
         // The home stay is stretched from its 1500 s end to the end of the day.
         EXPECT_EQ(home->end_time(), 86400);
     }},
    {"a home visit fits a gap only when it is strictly longer than the stay and both trips",
     [](Person_Harness& h)
     {
         Day day(h);
         day.travel_minutes(10);
         // 600 s each way and a 1800 s stay: 3000 s.
         Plan* p = day.plan(OTHER_ACTIVITY, 1000, 1000, h.location(1));
         // The gap from p's end at 2000 s to a's start at 5000 s is exactly 3000 s. Since that is
         // not strictly longer, the previous location is p's, location 1.
         Plan* a = day.plan(OTHER_ACTIVITY, 2000 + 3000, 500, h.location(1));
         day.trip(p, 400);
         day.trip(a, 4400); // by car
         EXPECT_EQ(day.schedule()._previous_location(a), h.location(1));
         a->start_time += 1;
         // With a gap of 3001 s a home visit fits, so the trip to `a` starts at location 0.
         EXPECT_EQ(day.schedule()._previous_location(a), h.location(0));
     }},
    {"a car trip after another mode goes home first unless the next activity is WORK reached by car",
     [](Person_Harness& h)
     {
         Day day(h);
         day.travel_minutes(10);
         // The tour leaves home by car, because trip() sets SOV.
         Plan* left_by_car = day.plan(OTHER_ACTIVITY, 1000, 100, h.location(1));
         day.trip(left_by_car, 400);
         Plan* a = day.plan(OTHER_ACTIVITY, 1200, 100, h.location(1));
         day.trip(a, 1100);
         a->mode = Modes::BUS;
         Plan* n = day.plan(WORK_ACTIVITY, 1400, 100, h.location(1));
         day.trip(n, 1300); // by car
         // `a` is reached by bus and `n` is WORK by car, so the car trip after `a` leaves from n's
         // location, not from home.
         EXPECT_EQ(day.schedule()._next_location(a), h.location(1));
         n->activity_type = OTHER_ACTIVITY;
         // Once `n` is no longer WORK, the car trip goes home first.
         EXPECT_EQ(day.schedule()._next_location(a), h.location(0));
         // The tour left home by bus: home first, even to work.
         n->activity_type = WORK_ACTIVITY;
         left_by_car->mode = Modes::BUS;
         EXPECT_EQ(day.schedule()._next_location(a), h.location(0));
     }},
    {"the busy share and the free gaps of a window count non-home activities only",
     [](Person_Harness& h)
     {
         Day day(h);
         day.plan(HOME_ACTIVITY, 0, 3600);
         day.plan(OTHER_ACTIVITY, 3600, 1800);
         day.plan(HOME_ACTIVITY, 5400, 1800);
         Scheduler& s = day.schedule();
         // Only the OTHER activity, 3600–5400 s, counts: 1800 s out of the 7200 s window gives
         // 0.25. The home stays count for nothing.
         EXPECT_EQ(s._Percent_Free_Time_In_Schedule(0, 7200), 0.25f);
         EXPECT_EQ(s._Percent_Free_Time_In_Schedule(7200, 7200), 0);
         using Gaps = std::vector<std::pair<float, float>>;
         // The gaps come back in minutes: 0–3600 s is {0, 60} and 5400–7200 s is {90, 120}.
         EXPECT_EQ(s._Schedule_Gaps_In_Range(0, 7200), (Gaps{{0, 60}, {90, 120}}));
         // A window inside the activity has no gap.
         EXPECT_EQ(s._Schedule_Gaps_In_Range(3700, 5000), Gaps{});
     }},
    {"removing a plan that is not in the schedule names it and the plans that are",
     [](Person_Harness& h)
     {
         Day day(h);
         Plan* kept = day.plan(OTHER_ACTIVITY, 1000, 100);
         // Made by the planner but never pushed onto the activity list.
         Plan* stray = h.plan<Plan>(day.person->planner);
         std::ostringstream expected;
         expected
             << "Activity pointer not found - this will cause problems when deleting later: act ID="
             << static_cast<const void*>(static_cast<person_test::Model::activity_plan_state_type*>(stray))
             << ". Activity ID in schedule: ["
             << static_cast<const void*>(static_cast<person_test::Model::activity_plan_state_type*>(kept))
             << "]";
         Runtime_Errors::expect_error([&] { day.schedule()._Remove_Activity_Plan(stray); }, expected.str());
     }},
    {"a null activity stops the run with the message of the query that got it",
     [](Person_Harness& h)
     {
         Day day(h);
         Scheduler& s = day.schedule();
         // A valid home plan is passed as the second argument, so only the null first argument can
         // raise the error.
         Plan* home = day.plan(HOME_ACTIVITY, 1000, 100);
         Plan* none = nullptr;
         const std::pair<const char*, std::function<void()>> calls[] = {
             {"next_activity_plan", [&] { s.next_activity_plan(none, true); }},
             {"previous_activity_plan", [&] { s.previous_activity_plan(none); }},
             {"resolve_timing_conflict", [&] { s._Resolve_Timing_Conflict(none, true); }},
             {"resolve_at_home_timing_conflict", [&] { s._Resolve_At_Home_Timing_Conflict(none, home); }},
             {"_Resolve_Next_At_Home_Timing_Conflict",
              [&] { s._Resolve_Next_At_Home_Timing_Conflict(none, home); }},
             {"previous_location", [&] { s._previous_location(none); }},
             {"next_location", [&] { s._next_location(none); }},
         };
         // Each message must name the function exactly as the scheduler spells it, mixed casing
         // included.
         for (const auto& [function, call] : calls)
             Runtime_Errors::expect_error(call, std::string("ERROR: can not pass a null activity to the ") +
                                                    function + " function");
         // Setting the current activity to null has a message of its own.
         Runtime_Errors::expect_error([&] { s._Update_Current_Activity(none); },
                                      "ERROR: trying to set the person current activity to nullptr");
     }},
    {"a split that leaves too little room after it is given up: the copy goes and the first part is restored",
     [](Person_Harness& h)
     {
         // Work from 1000 to 21000 s split around a 1000 s activity at 10000 s (at least 500 s, half of it);
         // the next activity leaves 500 s after the work's end for it (not more than half: the work ends as
         // before), or 600 s (more than half: the copy is moved to end at the latest departure, where the
         // work then ends).
         for (const float next_start : {21500.0f, 21600.0f})
         {
             SCOPED_TRACE(next_start);
             Day day(h);
             Plan* prev = day.plan(WORK_ACTIVITY, 1000, 20000);
             Plan* a = day.plan(OTHER_ACTIVITY, 10000, 1000, nullptr, false);
             day.trip(a, 10000);
             day.plan(OTHER_ACTIVITY, next_start, 100);
             // The conflict is left unresolved, and the schedule ends with just the work, a and
             // the next activity.
             EXPECT_FALSE(day.schedule()._Resolve_Timing_Conflict(a, true));
             EXPECT_EQ(day.schedule().activities.size(), 3u);
             EXPECT_EQ(prev->start_time, 1000);
             // At 21500 s the work keeps its 21000 s end. At 21600 s it ends where the copy was
             // moved, at the next activity's start.
             EXPECT_EQ(prev->end_time(), next_start == 21500 ? 21000 : 21600);
             for (const auto* p : day.schedule().activities)
                 EXPECT_TRUE(p == prev || p->activity_type != WORK_ACTIVITY) << "a copy of the work is left";
         }
     }},
    {"an activity whose start is not planned has home at both ends of its trips",
     [](Person_Harness& h)
     {
         Day day(h);
         day.travel_minutes(10);
         // The neighbours at location 1 leave only 100 s gaps around `a`, so while a's start is
         // planned its trips start and end at location 1.
         day.trip(day.plan(OTHER_ACTIVITY, 1000, 100, h.location(1)), 400);
         Plan* a = day.plan(OTHER_ACTIVITY, 1200, 100, h.location(1));
         day.trip(a, 1100);
         day.trip(day.plan(OTHER_ACTIVITY, 1400, 100, h.location(1)), 1300);
         EXPECT_EQ(day.schedule()._previous_location(a), h.location(1));
         EXPECT_EQ(day.schedule()._next_location(a), h.location(1));
         // A start revision that is not done is enough to send both trip ends home.
         a->start_revision = velmora::Revision(1, 1);
         EXPECT_EQ(day.schedule()._previous_location(a), h.location(0));
         EXPECT_EQ(day.schedule()._next_location(a), h.location(0));
     }},
    {"a trip by a park-and-ride mode starts at home",
     [](Person_Harness& h)
     {
         Day day(h);
         day.travel_minutes(10);
         day.trip(day.plan(OTHER_ACTIVITY, 1000, 100, h.location(1)), 400);
         Plan* a = day.plan(OTHER_ACTIVITY, 1200, 100, h.location(1));
         day.trip(a, 1100);
         EXPECT_EQ(day.schedule()._previous_location(a), h.location(1));
         // Every one of these four modes makes the trip start at home, although the previous
         // activity is at location 1 and ends right at the departure.
         for (Vehicle_Type_Keys mode :
              {Modes::PARK_AND_RIDE, Modes::KISS_AND_RIDE, Modes::PARK_AND_RAIL, Modes::KISS_AND_RAIL})
         {
             a->mode = mode;
             EXPECT_EQ(day.schedule()._previous_location(a), h.location(0)) << mode;
         }
     }},
    {"the day's first activity left home by its own mode; other modes return home without a lookup",
     [](Person_Harness& h)
     {
         Day day(h); // no skims: a travel-time lookup would stop the run
         Plan* first = day.plan(OTHER_ACTIVITY, 1000, 100, h.location(1));
         first->mode = Modes::BUS;
         // The plan's own mode is answered without a lookup even though its mode revision is not
         // done.
         first->mode_revision = velmora::Revision(1, 1); // even when not planned
         // `first` is the day's first activity, so its own BUS is answered rather than the SOV
         // passed in.
         EXPECT_EQ(day.schedule()._Get_Leave_Home_Mode_For_Current_Activity(first, Modes::SOV), Modes::BUS);
         for (Vehicle_Type_Keys mode :
              {Modes::SOV, Modes::BUS, Modes::RAIL, Modes::WALK, Modes::TNC_AND_RIDE})
             EXPECT_TRUE(day.schedule()._Can_I_Return_Home_By_Mode_From_Current_Tour(first, mode)) << mode;
     }},
    // Mended faults.
    {"a trip whose departure has passed drops its activity as a conflict",
     [](Person_Harness& h)
     {
         Day day(h);
         // By a clock of 1000 s, the trip's 500 s departure has already passed.
         Person_Harness::set_clock(1000);
         Plan* a = day.plan(OTHER_ACTIVITY, 2000, 100);
         day.schedule()._Add_Movement_Plan<Plan>(day.trip(a, 500));
         EXPECT_FALSE(day.scheduled(a));
         EXPECT_FALSE(a->active);
         // The dropped activity's trip is gone from the schedule too.
         EXPECT_TRUE(day.schedule().movement_plans.empty());
     }},
    {"a home stay in conflict whose next activity has no routed trip is dropped",
     [](Person_Harness& h)
     {
         Day day(h);
         // The stay would end at 87300 s, past the day, and the raised first_duration blocks
         // shortening it. No later activity has a routed trip.
         Plan* home = day.plan(HOME_ACTIVITY, 1000, 86300);
         home->first_duration = 200000;
         day.schedule()._Add_Movement_Plan<Plan>(day.trip(home, 1000));
         EXPECT_FALSE(day.scheduled(home));
         EXPECT_FALSE(home->active);
     }},
    {"a dropped first activity before a home stay starts the stay at the current planned end",
     [](Person_Harness& h)
     {
         Day day(h);
         // `a` would run from 300 s to 83200 s, over the home stay at 5000 s. Its raised
         // first_duration keeps it from being shortened.
         Plan* a = day.plan(OTHER_ACTIVITY, 300, 82900);
         a->first_duration = 200000;
         Movement_Plan* to_a = day.trip(a, 300);
         Plan* home = day.plan(HOME_ACTIVITY, 5000, 80000);
         Movement_Plan* to_home = day.trip(home, 4000);
         day.schedule()._Add_Movement_Plan<Plan>(to_a);
         EXPECT_FALSE(day.scheduled(a));
         // The home stay and its trip are moved to 0 s.
         EXPECT_EQ(home->start_time, 0);
         EXPECT_EQ(to_home->departure_time, 0);
     }},
    {"a park-and-ride tour can return home on a trip longer than 24 minutes",
     [](Person_Harness& h)
     {
         Day day(h);
         // 30 minutes is 1800 s each way, past the 24 minutes (1440 s) the case names.
         day.travel_minutes(30);
         Plan* x = day.plan(OTHER_ACTIVITY, 1000, 100, h.location(1));
         EXPECT_TRUE(day.schedule()._Can_I_Return_Home_By_Mode_From_Current_Tour(x, Modes::PARK_AND_RIDE));
         x->location = h.location(0);
         // At location 0, the same question is answered false.
         EXPECT_FALSE(day.schedule()._Can_I_Return_Home_By_Mode_From_Current_Tour(x, Modes::PARK_AND_RIDE));
     }},
};

TEST(Person_Schedule, NeighboursTripsAndConflicts)
{
    run_cases(cases);
}

// Trips are inserted on one thread while another removes trips from the same schedule: every insertion stays
// and every removal takes effect, round after round.
TEST(Person_Schedule, TripInsertionsAndRemovalsOnTwoThreads)
{
    Person_Harness harness(2);
    constexpr int rounds = 20;
    constexpr int count = 2000;
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE(round);
        Day day(harness);
        // These trips depart at 50000 s, after every new trip, and have no activity plan. They go
        // straight into the trip list, so the remover has 2000 entries to take out.
        std::vector<Movement_Plan*> old_trips;
        for (int i = 0; i < count; ++i)
        {
            old_trips.push_back(harness.movement_plan());
            old_trips.back()->departure_time = 50000;
            day.schedule().movement_plans.push_back(old_trips.back());
        }
        std::vector<Movement_Plan*> new_trips;
        for (int i = 0; i < count; ++i)
            new_trips.push_back(day.trip(day.plan(OTHER_ACTIVITY, 1000 + i, 10, nullptr, false), 1000 + i));
        day.schedule().activities.clear(); // no neighbours: each fits as it is
        // The remover runs while the loop below adds trips, so both threads work on movement_plans
        // at once.
        std::thread remover(
            [&]
            {
                for (Movement_Plan* m : old_trips)
                    day.schedule()._Remove_Movement_Plan(m);
            });
        for (Movement_Plan* m : new_trips)
            day.schedule()._Add_Movement_Plan<Plan>(m);
        remover.join();
        const std::list<Movement_Plan*> expected(new_trips.begin(), new_trips.end());
        // After the join, only the 2000 new trips may remain, in departure order. A lost insertion
        // or a missed removal fails the round.
        ASSERT_EQ(day.schedule().movement_plans, expected);
    }
}
} // namespace
