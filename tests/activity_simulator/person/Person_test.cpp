// Activity plans, persons and households: the attribute setters and their clamps, the at-home plan's
// initialisation, copying, the escort search, a person's availability and the routing request, one harness
// (a fresh world and network) per case.
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Person_Harness.h"

namespace
{
using namespace person_test;
using namespace Activity_Components::Types;
using Vehicle_Components::Types::Vehicle_Type_Keys;
using velmora::Revision;

// One named check; the name is passed to SCOPED_TRACE so that a failed expectation reports which
// case it came from.
struct Case
{
    const char* name;
    // Receives a harness built just for this case by the loop in PlansPersonsAndHouseholds, so no
    // plan, person or household carries over from one case to the next.
    std::function<void(Person_Harness&)> check;
};

// The cases run in array order. Each builds what it needs through the harness it is given.
const Case cases[] = {
    {"type 3 has no text and stops the run; 22 and 23 have theirs",
     [](Person_Harness&)
     {
         // expect_error runs the call and requires it to stop the run with exactly this message;
         // value 3 has no string mapping, while 22 and 23 do.
         Runtime_Errors::expect_error([] { activityTypeToString(static_cast<ACTIVITY_TYPES>(3)); },
                                      "Forgot to write string convert for activity type '3'");
         EXPECT_EQ(activityTypeToString(static_cast<ACTIVITY_TYPES>(22)), "PART_WORK");
         EXPECT_EQ(activityTypeToString(static_cast<ACTIVITY_TYPES>(23)), "EV_CHARGING");
         // Work counts as routine; part-time work does not.
         EXPECT_TRUE(is_routine(WORK_ACTIVITY));
         EXPECT_FALSE(is_routine(PART_TIME_WORK_ACTIVITY));
     }},
    {"a negative duration gives 300 s and is kept as the first duration",
     [](Person_Harness& h)
     {
         Plan* plan = h.plan<Plan>();
         // -999 marks a first duration that has never been set.
         EXPECT_EQ(plan->first_duration, -999);
         // Worked: -5 is clamped to 300, but first_duration records the raw -5. Because -5 is
         // still negative, the next call overwrites it.
         plan->_Duration(-5);
         EXPECT_EQ(plan->duration, 300);
         EXPECT_EQ(plan->first_duration, -5);
         // A first duration that is still negative takes the next value given.
         plan->_Duration(200000); // beyond the run's end
         // 200000 is clamped to 86400. first_duration now holds the raw 200000, a positive value,
         // so the later call with 60 leaves it alone.
         EXPECT_EQ(plan->duration, 86400);
         EXPECT_EQ(plan->first_duration, 200000);
         plan->_Duration(60);
         EXPECT_EQ(plan->first_duration, 200000);
     }},
    {"a start in the past becomes one second after the current iteration; 0 stays 0",
     [](Person_Harness& h)
     {
         // Current revision: iteration 100, sub-iteration 7.
         Person_Harness::set_clock(100, 7);
         Plan* plan = h.plan<Plan>();
         // Worked: 50 lies before iteration 100, so it becomes 101; -20 does too. 0 is exempt, 100
         // (the current time) is kept, and 90000 is capped at 2 × 86400.
         plan->_Start_Time(50);
         EXPECT_EQ(plan->start_time, 101);
         plan->_Start_Time(-20);
         EXPECT_EQ(plan->start_time, 101);
         plan->_Start_Time(0);
         EXPECT_EQ(plan->start_time, 0);
         plan->_Start_Time(100);
         EXPECT_EQ(plan->start_time, 100);
         plan->_Start_Time(90000); // after the run: twice its end
         EXPECT_EQ(plan->start_time, 2 * 86400);
     }},
    {"an end before the start gives 300 s; moving the start keeps the duration",
     [](Person_Harness& h)
     {
         Plan* plan = h.plan<Plan>();
         plan->_Start_Time(1000);
         // With false the start stays fixed. An end of 500 before the start of 1000 gives a
         // duration of 300, and the unset first duration takes that 300.
         plan->_End_Time(500, false);
         EXPECT_EQ(plan->start_time, 1000);
         EXPECT_EQ(plan->duration, 300);
         EXPECT_EQ(plan->first_duration, 300);
         plan->_End_Time(1600, false);
         EXPECT_EQ(plan->duration, 600);
         // With true the duration is kept at 600 and the start moves instead: 2000 − 600 = 1400.
         plan->_End_Time(2000, true);
         EXPECT_EQ(plan->start_time, 1400);
         EXPECT_EQ(plan->duration, 600);
     }},
    {"at home with a route delay of 0: only the route is pending, at sub-iteration 5 of this iteration",
     [](Person_Harness& h)
     {
         Person_Harness::set_clock(100, 4);
         // Household 0's home is location 0 of the network, as the location check below confirms.
         Person* p = h.person(h.household(0), 40);
         At_Home_Plan* plan = h.plan<At_Home_Plan>(p->planner);
         // From the expectations: 90 becomes return_home_departure_time, 200 the start, -1 the
         // duration (clamped to 300), HOV the mode; the last argument is the route delay.
         plan->_Initialize(HOME_ACTIVITY, 90, 200, -1, Vehicle_Components::Types::HOV, 0);
         EXPECT_EQ(plan->activity_type, HOME_ACTIVITY);
         EXPECT_EQ(plan->location, h.location(0));
         EXPECT_EQ(plan->mode, Vehicle_Components::Types::HOV);
         EXPECT_EQ(plan->start_time, 200);
         EXPECT_EQ(plan->duration, 300);
         EXPECT_EQ(plan->first_duration, 0);
         EXPECT_EQ(plan->return_home_departure_time, 90);
         // Only the sum of the five flags is pinned, not how it splits among them.
         EXPECT_EQ(plan->location_flag + plan->mode_flag + plan->start_flag + plan->duration_flag +
                       plan->involved_persons_flag,
                   10);
         EXPECT_TRUE(plan->active);
         EXPECT_TRUE(plan->_Location_Is_Planned() && plan->_Mode_Is_Planned() && plan->_Start_Is_Planned());
         EXPECT_FALSE(plan->_Route_Is_Planned());
         // The route event sits at sub-iteration 5 of iteration 100. That is after the current
         // sub-iteration 4, so it is still ahead in this iteration.
         EXPECT_EQ(plan->route_revision, Revision(100, 5));
         // Only the exact current revision (100,4) counts as current; (100,5) does not.
         EXPECT_TRUE(Plan::_Is_Current_Iteration(Revision(100, 4)));
         EXPECT_FALSE(Plan::_Is_Current_Iteration(plan->route_revision));
     }},
    {"at home with a route delay of 0 made after sub-iteration 5 (a car's arrival): routed in the next "
     "iteration",
     [](Person_Harness& h)
     {
         Person* p = h.person(h.household(0), 40);
         // Both 6 and 30 lie past sub-iteration 5, so the route moves to sub-iteration 5 of the
         // next iteration, 101.
         for (const std::uint32_t sub : {6u, 30u})
         {
             Person_Harness::set_clock(100, static_cast<int>(sub));
             At_Home_Plan* plan = h.plan<At_Home_Plan>(p->planner);
             plan->_Initialize(HOME_ACTIVITY, 90, 200, 60, Vehicle_Components::Types::SOV, 0);
             EXPECT_EQ(plan->route_revision, Revision(101, 5)) << sub;
         }
         Person_Harness::set_clock(100, 30);
         At_Home_Plan* later = h.plan<At_Home_Plan>(p->planner);
         // A delay of 60 from iteration 100 gives iteration 160 at sub-iteration 5; the delay
         // replaces the +1 shift rather than adding to it.
         later->_Initialize(HOME_ACTIVITY, 90, 200, 60, Vehicle_Components::Types::SOV, 60);
         EXPECT_EQ(later->route_revision, Revision(160, 5));
     }},
    {"a home index outside the network's locations is the range error",
     [](Person_Harness& h)
     {
         // Household 7 names a home index beyond the network's locations, so _Initialize throws
         // std::out_of_range when it looks up the home.
         Person* p = h.person(h.household(7), 40);
         At_Home_Plan* plan = h.plan<At_Home_Plan>(p->planner);
         EXPECT_THROW(plan->_Initialize(HOME_ACTIVITY, 0, 200, 60, Vehicle_Components::Types::SOV, 0),
                      std::out_of_range);
     }},
    {"a copy keeps its own unique id and movement plan",
     [](Person_Harness& h)
     {
         Person_Harness::set_clock(10);
         PLOVAS_Plan* source = h.plan<PLOVAS_Plan>();
         source->sequence_number = 4;
         source->activity_type = OTHER_SHOPPING_ACTIVITY;
         source->location = h.location(1);
         source->mode = Vehicle_Components::Types::BIKE;
         source->_Start_Time(3600);
         source->_Duration(1800);
         source->route_revision = Revision(50, 2);
         // A plain Plan receives the fields of a PLOVAS_Plan.
         Plan* copy = h.plan<Plan>();
         Movement_Plan* trip = h.movement_plan();
         copy->movement_plan = trip;
         const std::int32_t id = copy->unique_id;
         // _Copy takes the activity fields, times and revisions, but leaves the target's own
         // unique_id and movement_plan untouched.
         copy->_Copy(*source);
         EXPECT_EQ(copy->unique_id, id);
         EXPECT_NE(copy->unique_id, source->unique_id);
         EXPECT_EQ(copy->movement_plan, trip);
         EXPECT_EQ(copy->sequence_number, 4);
         EXPECT_EQ(copy->activity_type, OTHER_SHOPPING_ACTIVITY);
         EXPECT_EQ(copy->location, h.location(1));
         EXPECT_EQ(copy->mode, Vehicle_Components::Types::BIKE);
         EXPECT_EQ(copy->start_time, 3600);
         EXPECT_EQ(copy->duration, 1800);
         EXPECT_EQ(copy->route_revision, Revision(50, 2));
     }},
    {"no escort among members of 15 or younger; an older one escorts",
     [](Person_Harness& h)
     {
         Household* home = h.household();
         // Neither 15 nor 9 qualifies; only a member older than 15 can escort.
         h.person(home, 15);
         h.person(home, 9);
         EXPECT_EQ(home->Get_Free_Escort_impl(600, 900, h.location(1)), nullptr);
         Person* adult = h.person(home, 16);
         EXPECT_EQ(home->Get_Free_Escort_impl(600, 900, h.location(1)), adult);
     }},
    {"a member who made 9 pick-ups or drop-offs is never the escort",
     [](Person_Harness& h)
     {
         Household* home = h.household();
         Person* busy = h.person(home, 40);
         Person* other = h.person(home, 41);
         // 9 is the cap: busy is skipped and other, at 8, is returned. Once other also reaches 9,
         // no one is free.
         busy->planner->activity_generator->pickup_dropoff_count = 9;
         other->planner->activity_generator->pickup_dropoff_count = 8;
         EXPECT_EQ(home->Get_Free_Escort_impl(600, 900, h.location(1)), other);
         other->planner->activity_generator->pickup_dropoff_count = 9;
         EXPECT_EQ(home->Get_Free_Escort_impl(600, 900, h.location(1)), nullptr);
     }},
    {"a person whose last trip left home by park-and-ride or kiss-and-ride, or who travels, is never free",
     [](Person_Harness& h)
     {
         Person* p = h.person(h.household(), 40);
         // Each of the four mode values 11 to 14 in leave_home_mode on its own makes the person
         // unavailable.
         for (int mode = 11; mode <= 14; ++mode)
         {
             p->mover->leave_home_mode = static_cast<Vehicle_Type_Keys>(mode);
             EXPECT_FALSE(p->_Is_Free(600, 900, h.location(1))) << mode;
         }
         // TNC_AND_RIDE is outside that blocked range, so the same window is free again.
         p->mover->leave_home_mode = Vehicle_Components::Types::TNC_AND_RIDE;
         EXPECT_TRUE(p->_Is_Free(600, 900, h.location(1)));
         // Being in motion blocks availability even with an allowed mode.
         p->mover->is_moving = true;
         EXPECT_FALSE(p->_Is_Free(600, 900, h.location(1)));
     }},
    {"with neither a previous nor a next activity a person is free when start > 0 and end < 86400",
     [](Person_Harness& h)
     {
         Person* p = h.person(h.household(), 40);
         struct Window
         {
             float start, end;
             bool free;
         };
         // With no activity around the window, it must lie strictly inside (0, 86400): a start of
         // 0 or an end of 86400 fails, while 10 to 86399 passes.
         for (const Window& w : {Window{10, 100, true}, Window{0, 100, false}, Window{10, 86399, true},
                                 Window{10, 86400, false}})
             EXPECT_EQ(p->_Is_Free(w.start, w.end, h.location(1)), w.free) << w.start << " to " << w.end;
     }},
    {"a trip of no activity planned at time 0 is routed at its departure, else at its plan time",
     [](Person_Harness& h)
     {
         Person* p = h.person(h.household(), 40);
         Movement_Plan* trip = h.movement_plan();
         trip->departure_time = 500;
         // A plan time of 0 routes at the trip's departure, 500, at sub-iteration 3, and
         // planning_time stays 0.
         p->planner->_Schedule_New_Routing(0, trip);
         Router* router = p->router;
         EXPECT_EQ(router->movement_plan, trip);
         EXPECT_EQ(router->departure_time, 500);
         EXPECT_EQ(trip->planning_time, 0);
         EXPECT_EQ(router->next_revision(), Revision(500, 3));
         // A non-zero plan time of 700 is stored on the trip and used as the routing iteration.
         p->planner->_Schedule_New_Routing(700, trip);
         EXPECT_EQ(trip->planning_time, 700);
         EXPECT_EQ(router->next_revision(), Revision(700, 3));
     }},
    {"an activity by another mode than SOV is routed only with multimodal routing, or by TAXI with "
     "ride-hailing",
     [](Person_Harness& h)
     {
         Person* p = h.person(h.household(), 40);
         PLOVAS_Plan* activity = h.plan<PLOVAS_Plan>(p->planner);
         Movement_Plan* trip = h.movement_plan();
         trip->activity_plan = activity;
         trip->departure_time = 800;
         activity->mode = Vehicle_Components::Types::TAXI;
         // TAXI without use_tnc_system is not scheduled, so the router's next revision stays
         // __revision_omega.
         p->planner->_Schedule_New_Routing(300, trip);
         EXPECT_EQ(p->router->next_revision(), velmora::__revision_omega);
         h.scenario->use_tnc_system = true;
         // With ride-hailing on, the trip is scheduled at its departure, 800, not at the plan time
         // of 300.
         p->planner->_Schedule_New_Routing(300, trip); // an activity's trip goes at its departure
         EXPECT_EQ(p->router->next_revision(), Revision(800, 3));
         activity->mode = Vehicle_Components::Types::BUS;
         trip->departure_time = 900;
         // BUS without multimodal routing schedules nothing new, so the router still holds 800
         // from the TAXI call. The new departure of 900 appears only once multimodal_routing is
         // set.
         p->planner->_Schedule_New_Routing(300, trip);
         EXPECT_EQ(p->router->next_revision(), Revision(800, 3));
         h.scenario->multimodal_routing = true;
         p->planner->_Schedule_New_Routing(300, trip);
         EXPECT_EQ(p->router->next_revision(), Revision(900, 3));
     }},
    {"freeing ends every step and moves the plan's event to its free step two seconds on",
     [](Person_Harness& h)
     {
         Person_Harness::set_clock(100, 4);
         Plan* plan = h.plan<Plan>();
         plan->active = true;
         plan->route_revision = Revision(120, 2);
         plan->_Free_Activity();
         EXPECT_FALSE(plan->active);
         // All six step revisions take the same packed value, so no step stays pending.
         for (const Revision& step :
              {plan->involved_persons_revision, plan->mode_revision, plan->duration_revision,
               plan->location_revision, plan->start_revision, plan->route_revision})
             EXPECT_EQ(step, Revision::from_value((std::uint64_t(86400) << 32) | 0xFFFFFFFFu));
         // The free step comes two iterations after the current 100, at a fixed sub-iteration, and
         // next_revision now reports it as the plan's event.
         EXPECT_EQ(plan->free_revision, Revision(102, 9823247));
         EXPECT_EQ(plan->next_revision(), Revision(102, 9823247));
     }},
    {"an escort's pick-up is planned in the early slots, 3 s apart per earlier pick-up, else in 3 s",
     [](Person_Harness& h)
     {
         Person* escort = h.person(h.household(), 40);
         // Two earlier pick-ups set which slots apply below.
         escort->planner->activity_generator->pickup_dropoff_count = 2;
         struct Slot
         {
             int now;
             float planned;
         };
         // Worked: now 0 or 300 gives 276; now 301 to 396 gives 339; from 397 the early slots are
         // over and the time is now + 3 = 400.
         for (const Slot& s : {Slot{0, 276}, Slot{300, 276}, Slot{301, 339}, Slot{396, 339}, Slot{397, 400}})
         {
             Person_Harness::set_clock(s.now);
             EXPECT_EQ(Plan::_Set_Pickup_Plan_Time(*escort->planner->activity_generator), s.planned) << s.now;
         }
     }},
    {"the dump names the step, the plan and its pending steps",
     [](Person_Harness& h)
     {
         Person_Harness::set_clock(12, 3);
         Plan* plan = h.plan<Plan>();
         plan->sequence_number = 101;
         plan->activity_type = HOME_ACTIVITY;
         plan->_Start_Time(600);
         plan->_Duration(900);
         plan->mode = Vehicle_Components::Types::WALK;
         plan->route_revision = Revision(40, 5);
         // Collects the log output written while it lives, for the comparison below.
         Log_Capture log;
         // The argument does not appear anywhere in the expected output.
         plan->Display_Activity("ignored");
         // Steps never set print as Rev(4294967295,4294967295); only the route shows the (40,5)
         // given to it.
         const std::string expected = "NOTICE current_step: Step(12),3\n"
                                      "NOTICE act_id:       101/" +
                                      std::to_string(plan->unique_id) +
                                      "\n"
                                      "NOTICE type:         HOME\n"
                                      "NOTICE valid:        0\n"
                                      "NOTICE person:       Rev(4294967295,4294967295)\n"
                                      "NOTICE mode:         Rev(4294967295,4294967295)\n"
                                      "NOTICE duration:     Rev(4294967295,4294967295)\n"
                                      "NOTICE location:     Rev(4294967295,4294967295)\n"
                                      "NOTICE start:        Rev(4294967295,4294967295)\n"
                                      "NOTICE route:        Rev(40,5)\n"
                                      "NOTICE Duration:     900 s\n"
                                      "NOTICE Start time:   600 s\n"
                                      "NOTICE Mode:         8\n";
         EXPECT_EQ(log.text(), expected);
     }},
};

TEST(Person_Side, PlansPersonsAndHouseholds)
{
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh harness per case keeps cases independent of one another's world and network.
        Person_Harness harness;
        c.check(harness);
    }
}

// Plans are made on every worker at once: each still gets an id of its own.
TEST(Person_Side, PlansMadeOnFourThreadsAtOnceGetUniqueIds)
{
    // The harness is set up for four workers, matching the four threads below.
    Person_Harness harness(4);
    constexpr int per_thread = 1000;
    std::vector<std::vector<std::int32_t>> ids(4);
    // All threads wait on this flag, so their constructions overlap instead of running one after
    // another.
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back(
            [&, t]
            {
                while (!go.load())
                    std::this_thread::yield();
                // The id is taken at construction, wherever the plan lives.
                for (int i = 0; i < per_thread; ++i)
                    ids[t].push_back(PLOVAS_Plan().unique_id);
            });
    // Set only after all four threads exist, so they start their loops together.
    go = true;
    for (std::thread& w : workers)
        w.join();
    // The set drops duplicates, so its size reaches 4 × 1000 = 4000 only if every id is distinct.
    std::set<std::int32_t> distinct;
    for (const auto& list : ids)
        distinct.insert(list.begin(), list.end());
    EXPECT_EQ(distinct.size(), 4u * per_thread);
}
} // namespace
