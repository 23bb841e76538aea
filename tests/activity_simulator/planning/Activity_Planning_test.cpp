// The planning events of activity plans and the attribute model of planned activities: each step called at
// its revision on the harness's world, the outcomes read from the schedule and from the Planned_Activity rows
// the data logger stores.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Person_Harness.h"
#include "activity_simulator/fakes/Demand_Output.h"
#include "activity_simulator/fakes/Fake_Skims.h"
#include "core/Simulation_Thread.h"

namespace
{
using namespace person_test;
using namespace Activity_Components::Types;
namespace Modes = Vehicle_Components::Types;
using velmora::Revision;
using Properties = Person_Components::Implementations::PLOVAS_Person_Properties_Implementation;

const Revision done = Revision::from_value((std::uint64_t(86400) << 32) | 0xFFFFFFFFu);

// Locations 0 (home) and 2 lie in zone index 0, 1 and 3 in zone index 1: 5 minutes within a zone, 10 across.
class Activity_Planning : public ::testing::Test
{
protected:
    Activity_Planning() : skims(*harness.network)
    {
        harness.scenario->min_return_home_activity_duration = 1800;
        harness.scenario->write_demand_to_database = true;
        harness.scenario->write_planned_activity_table = true;
        skims.minutes(0, 0, 5);
        skims.minutes(1, 1, 5);
        skims.both_ways(0, 1, 10);
        output = std::make_unique<Demand_Output>(harness, "activity_planning");
        household = harness.household(0);
        velmora::__thread_id = 0;
    }
    ~Activity_Planning() override
    {
        velmora::__thread_id = main_thread;
        output.reset();
    }

    Person* member(std::int32_t age)
    {
        Person* p = harness.person(household, age);
        output->add_person_rows({p});
        return p;
    }

    // A plan of the person's schedule with everything but its route planned; the route is due at `route`.
    template <class T = Plan>
    T* activity(Person* p, ACTIVITY_TYPES type, std::size_t where, float start, float duration, Revision route,
                Modes::Vehicle_Type_Keys mode = Modes::SOV)
    {
        T* a = harness.plan<T>(p->planner);
        a->sequence_number = static_cast<std::int32_t>(p->scheduler->activities.size()) + 1;
        a->activity_type = type;
        a->active = true;
        a->location = harness.location(where);
        a->mode = mode;
        a->_Start_Time(start);
        a->_Duration(duration);
        a->location_revision = a->mode_revision = a->start_revision = a->duration_revision =
            a->involved_persons_revision = a->free_revision = done;
        a->route_revision = route;
        if (route == done) // routed: a neighbour of the plans to come
            a->movement_plan = harness.movement_plan();
        p->scheduler->activities.push_back(a);
        return a;
    }

    // The plan's event as the engine would call it at the revision; answers the next revision.
    template <class T> static Revision step(T* plan, Revision at)
    {
        Person_Harness::set_clock(static_cast<int>(at._iteration), static_cast<int>(at._sub_iteration));
        velmora::Event_Response response{};
        T::Activity_Planning_Event_Controller(plan, response);
        return response.revision();
    }

    // The route step, then the add-to-schedule step it answers with and the hand-over to the mover.
    template <class T> void route_and_add(T* plan)
    {
        const Revision add = step(plan, plan->route_revision);
        ASSERT_EQ(add._sub_iteration, 25u + static_cast<std::uint32_t>(plan->planner->person->member_index));
        const Revision hand_over = step(plan, add);
        EXPECT_EQ(hand_over, Revision(static_cast<int>(add._iteration), 110));
        EXPECT_EQ(step(plan, hand_over), done);
    }

    template <class T> static bool scheduled(const Person* p, const T* a)
    {
        const auto& all = p->scheduler->activities;
        return std::find(all.begin(), all.end(), a) != all.end();
    }

    // "status|origin" of the stored Planned_Activity rows of the type.
    std::vector<std::string> outcomes(ACTIVITY_TYPES type)
    {
        output->drain();
        return output->rows("SELECT status || '|' || origin_id FROM Planned_Activity WHERE type = '" +
                            activityTypeToString(type) + "' ORDER BY id");
    }

    // Distance in miles between the zone indexes, both ways (walking takes 18 min a mile, biking 4).
    void miles(std::uint32_t a, std::uint32_t b, float distance)
    {
        skims.los(a, b, 0)->auto_los.auto_distance = distance;
        skims.los(b, a, 0)->auto_los.auto_distance = distance;
    }

    Person_Harness harness;
    Fake_Skims skims;
    std::unique_ptr<Demand_Output> output;
    Household* household = nullptr;
    const int main_thread = velmora::__thread_id;
};

// --- Scheduling the events and the next revision ----------------------------------------------------------

TEST_F(Activity_Planning, APlanWithNothingLeftToPlanCannotBeScheduled)
{
    Person* p = member(40);
    Plan* a = activity(p, OTHER_ACTIVITY, 1, 3600, 600, done);
    Runtime_Errors::expect_error([&] { a->_Schedule_Activity_Events(); }, "Invalid planning times set!");
}

// A stay at home whose route is the only step left: routed at sub-iteration 5, added one second later in the
// sub-iteration of the person's place in the household, leaving when the trip home was said to leave.
TEST_F(Activity_Planning, AtHomePlanIsRoutedThenAddedInItsMembersSubIteration)
{
    member(40);
    Person* p = member(38); // member index 1
    Person_Harness::set_clock(100);
    activity(p, WORK_ACTIVITY, 1, 1000, 2000, done); // ends at 3000 s in the other zone
    auto* home = p->planner->activity_generator->_Create_Home_Activity(3100, 3700, 5000, Modes::SOV, 0);
    EXPECT_EQ(home->sequence_number, 100);
    EXPECT_EQ(home->location_flag, 2);
    EXPECT_EQ(home->next_revision(), Revision(100, 5));

    EXPECT_EQ(step(home, Revision(100, 5)), Revision(101, 26));
    Movement_Plan* trip = home->movement_plan;
    ASSERT_NE(trip, nullptr);
    EXPECT_EQ(trip->origin_location, harness.location(1));
    EXPECT_EQ(trip->destination_location, harness.location(0));
    EXPECT_EQ(trip->departure_time, 3100);
    EXPECT_EQ(home->expected_travel_time, 600);
    EXPECT_EQ(trip->trip_type, Demand_Components::Types::ABM);
    EXPECT_TRUE(p->scheduler->movement_plans.empty());

    // Into the schedule at the add step; to the mover only at sub-iteration 110, where no event of the mover
    // runs.
    EXPECT_EQ(step(home, Revision(101, 26)), Revision(101, 110));
    EXPECT_EQ(p->scheduler->movement_plans, std::list<Movement_Plan*>{trip});
    EXPECT_EQ(p->_Mover()->movement_plan, nullptr);
    EXPECT_EQ(step(home, Revision(101, 110)), done);
    EXPECT_EQ(p->_Mover()->movement_plan, trip);
    EXPECT_EQ(p->_Mover()->next_revision(), Revision(3098, 14));
    EXPECT_EQ(outcomes(HOME_ACTIVITY), std::vector<std::string>{"0|2"});
}

TEST_F(Activity_Planning, MemberIndexGivesTheAddSubIterationUpTo99)
{
    Person* p = member(40);
    Person_Harness::set_clock(10, 4);
    Plan* a = activity(p, OTHER_ACTIVITY, 1, 3600, 600, done);
    p->member_index = 74;
    EXPECT_EQ(a->_Get_Next_Revision(), Revision(11, 99));
    p->member_index = 75;
    Runtime_Errors::expect_error([&] { a->_Get_Next_Revision(); }, "TOO MANY PEOPLE");
    // A pending step comes first.
    a->mode_revision = Revision(10, 9);
    EXPECT_EQ(a->_Get_Next_Revision(), Revision(10, 9));
}

// --- The route step ---------------------------------------------------------------------------------------

TEST_F(Activity_Planning, ActivityWhereThePreviousOneIsMakesNoMove)
{
    Person* p = member(40);
    Person_Harness::set_clock(100);
    activity(p, WORK_ACTIVITY, 1, 1000, 2000, done);
    Plan* lunch = activity(p, EAT_OUT_ACTIVITY, 1, 3100, 1200, Revision(100, 2));
    Plan* charge = activity(p, EV_CHARGING_ACTIVITY, 1, 4400, 1200, Revision(100, 2));
    route_and_add(lunch);
    EXPECT_EQ(lunch->mode, Modes::NO_MOVE);
    EXPECT_EQ(lunch->movement_plan->mode, Modes::NO_MOVE);
    EXPECT_EQ(lunch->expected_travel_time, 0);
    EXPECT_EQ(lunch->movement_plan->departure_time, 3100);
    // A charging stop keeps its mode.
    route_and_add(charge);
    EXPECT_EQ(charge->mode, Modes::SOV);
    EXPECT_EQ(charge->movement_plan->mode, Modes::SOV);
    EXPECT_EQ(outcomes(EAT_OUT_ACTIVITY), std::vector<std::string>{"0|2"});
}

// A place without access links: the trip cannot be set up, so the activity is dropped with status 6 instead
// of being routed and scheduled as if all were well.
TEST_F(Activity_Planning, PlanWhoseLocationsCannotBeSetIsRecordedAndRemoved)
{
    Person* p = member(40);
    Person_Harness::set_clock(100);
    harness.scenario->do_planner_routing = true;
    Location* cut_off = harness.location(3);
    cut_off->origin_links.clear();
    cut_off->destination_links.clear();
    Plan* a = activity(p, OTHER_ACTIVITY, 3, 3600, 600, Revision(100, 2));
    EXPECT_EQ(step(a, Revision(100, 2)), Revision(102, 9823247)); // its free step
    EXPECT_FALSE(scheduled(p, a));
    EXPECT_EQ(p->router->next_revision(), velmora::__revision_omega); // nothing asked to be routed
    EXPECT_EQ(outcomes(OTHER_ACTIVITY), std::vector<std::string>{"6|-1"});
    EXPECT_EQ(step(a, Revision(102, 9823247)), done);
    EXPECT_EQ(a->movement_plan, nullptr);
}

// With planner routing the route step asks the person's router one second from now.
TEST_F(Activity_Planning, RouteStepAsksForRoutingWithPlannerRouting)
{
    Person* p = member(40);
    Person_Harness::set_clock(100);
    harness.scenario->do_planner_routing = true;
    Plan* a = activity(p, OTHER_ACTIVITY, 1, 3600, 600, Revision(100, 2));
    EXPECT_EQ(step(a, Revision(100, 2)), Revision(101, 25));
    EXPECT_EQ(p->router->movement_plan, a->movement_plan);
    EXPECT_EQ(p->router->next_revision(), Revision(3000, 3));
    EXPECT_EQ(a->movement_plan->planning_time, 101);
    // Not routed yet: the add step leaves it out of the schedule.
    EXPECT_EQ(step(a, Revision(101, 25)), done);
    EXPECT_TRUE(p->scheduler->movement_plans.empty());
}

struct Home_Visit_Case
{
    float min_home_stay; // seconds
    float gap;           // seconds between the end of the previous activity and this start
    bool from_home;
};

// Between an activity at location 2 (5 minutes from home) and one at location 3 (10 minutes from home) the
// person goes home when the gap, less the longer of twice the shorter trip and the shortest stay at home,
// exceeds both trips (15 minutes).
TEST_F(Activity_Planning, HomeVisitIsInsertedWhenItFitsTheGap)
{
    const Home_Visit_Case cases[] = {
        {1800, 2700, false}, {1800, 2701, true}, {300, 1500, false}, {300, 1501, true}};
    for (const Home_Visit_Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "shortest stay " << c.min_home_stay << " s, gap " << c.gap << " s");
        harness.scenario->min_return_home_activity_duration = c.min_home_stay;
        Person* p = member(40);
        Person_Harness::set_clock(100);
        activity(p, WORK_ACTIVITY, 2, 1000, 2000, done);
        Plan* a = activity(p, OTHER_ACTIVITY, 3, 3000 + c.gap, 600, Revision(100, 2));
        step(a, Revision(100, 2));
        ASSERT_NE(a->movement_plan, nullptr);
        EXPECT_EQ(a->movement_plan->origin_location, harness.location(c.from_home ? 0 : 2));
        EXPECT_EQ(a->movement_plan->destination_location, harness.location(3));
    }
    // Never home on the way home.
    harness.scenario->min_return_home_activity_duration = 300;
    Person* p = member(40);
    activity(p, WORK_ACTIVITY, 2, 1000, 2000, done);
    Plan* home = activity(p, HOME_ACTIVITY, 0, 9000, 600, Revision(100, 2));
    step(home, Revision(100, 2));
    EXPECT_EQ(home->movement_plan->origin_location, harness.location(2));
}

// The add step of a trip without both places records status 3 and keeps the plan; one whose route has not been
// planned stops the run.
TEST_F(Activity_Planning, AddStepNeedsARoutedTripWithBothPlaces)
{
    Person* p = member(40);
    Person_Harness::set_clock(101, 25);
    Plan* placeless = activity(p, OTHER_ACTIVITY, 1, 3600, 600, done);
    EXPECT_EQ(step(placeless, Revision(101, 25)), done);
    EXPECT_TRUE(scheduled(p, placeless));
    EXPECT_TRUE(p->scheduler->movement_plans.empty());
    EXPECT_EQ(outcomes(OTHER_ACTIVITY), std::vector<std::string>{"3|-1"});

    Plan* unrouted = activity(p, LEISURE_ACTIVITY, 1, 7200, 600, Revision(200, 6));
    testing::internal::CaptureStdout(); // the plan's dump
    Runtime_Errors::expect_error([&] { step(unrouted, Revision(101, 26)); },
                                 "attempting to add activity to schedule before the route handler is called.");
    testing::internal::GetCapturedStdout();
}

// Without planner routing a trip that would leave before the planner's bound leaves at the bound, and the
// activity starts that much later.
TEST_F(Activity_Planning, PlannersBoundMovesTheStart)
{
    Person* p = member(40);
    Person_Harness::set_clock(100);
    p->planner->time_bound = 3200;
    Plan* a = activity(p, OTHER_ACTIVITY, 1, 3600, 600, Revision(100, 2));
    route_and_add(a);
    EXPECT_EQ(a->movement_plan->departure_time, 3200);
    EXPECT_EQ(a->start_time, 3800);
}

// The location and mode steps of a planned activity drop it when their chooser finds nothing: here no option
// has any weight (a destination utility of -infinity, mode utilities that are not numbers).
TEST_F(Activity_Planning, ChoosersFindingNothingDropTheActivity)
{
    using Destination_Option = Model::destination_choice_option_type;
    Person* p = member(40);
    household->properties.number_of_vehicles = 1;
    harness.scenario->zone_sample_fraction = 1;
    harness.scenario->fuel_price = 3;
    harness.scenario->fuel_efficiency = 25;
    using Destination_Chooser = Person_Components::Implementations::PLOVAS_Destination_Chooser_Implementation<Model>;
    Destination_Chooser destinations;
    destinations._planner = p->planner;
    destinations._rng.seed(7, 7, 7);
    const auto saved_set_size = Destination_Chooser::_choice_set_size;
    Destination_Chooser::_choice_set_size = 40;
    Model::mode_chooser_type modes;
    modes.owner = p;
    modes._random_engine.seed(7, 7, 7);
    for (std::int32_t key = 0; key < 40; ++key) // the constants not numbers; times against money: a value of time
        modes._random_parameters[static_cast<RANDOM_MODE_PARAMETERS>(key)] =
            key < 30 ? std::numeric_limits<float>::quiet_NaN() : -0.01f;
    using Mode_Option = Model::mode_choice_option_type;
    const auto saved_cost = std::pair{Mode_Option::_b_Monetary_Cost, Mode_Option::_b_Monetary_Cost_Mandatory};
    Mode_Option::_b_Monetary_Cost = Mode_Option::_b_Monetary_Cost_Mandatory = -1;
    p->planner->destination_chooser = &destinations;
    p->planner->mode_chooser = &modes;
    for (auto* zone : harness.network->zones_by_index)
        zone->accessibility.employment = {3e38f, 0, 0, 0, 0, 0}; // government
    const float saved_theta = Destination_Option::_THETAG_OTHER;
    Destination_Option::_THETAG_OTHER = -1e4f;

    Person_Harness::set_clock(100);
    PLOVAS_Plan* nowhere = activity<PLOVAS_Plan>(p, OTHER_ACTIVITY, 1, 3600, 600, Revision(100, 6));
    nowhere->location = nullptr;
    nowhere->location_revision = Revision(100, 2);
    EXPECT_EQ(step(nowhere, Revision(100, 2)), Revision(102, 9823247));
    EXPECT_FALSE(scheduled(p, nowhere));

    PLOVAS_Plan* no_mode = activity<PLOVAS_Plan>(p, LEISURE_ACTIVITY, 1, 7200, 600, Revision(100, 6));
    no_mode->mode_revision = Revision(100, 3);
    EXPECT_EQ(step(no_mode, Revision(100, 3)), Revision(102, 9823247));
    EXPECT_FALSE(scheduled(p, no_mode));

    EXPECT_EQ(outcomes(OTHER_ACTIVITY), std::vector<std::string>{"5|-1"});
    EXPECT_EQ(outcomes(LEISURE_ACTIVITY), std::vector<std::string>{"4|-1"});
    Destination_Option::_THETAG_OTHER = saved_theta;
    Destination_Chooser::_choice_set_size = saved_set_size;
    std::tie(Mode_Option::_b_Monetary_Cost, Mode_Option::_b_Monetary_Cost_Mandatory) = saved_cost;
    p->planner->destination_chooser = nullptr;
    p->planner->mode_chooser = nullptr;
}

// --- Children's travel --------------------------------------------------------------------------------------

struct Child_Case
{
    const char* name;
    std::int32_t age;
    ACTIVITY_TYPES type;
    Modes::Vehicle_Type_Keys mode;
    float miles;         // between the zones: walking 18 minutes a mile, biking 4
    float bus, rail;     // minutes between the zones
    ACTIVITY_TYPES before; // the activity before a HOME one
    bool served;         // a ride-hailing operator serves both zones
    Modes::Vehicle_Type_Keys travels_by; // when added
    const char* outcome;                 // status|origin
};

TEST_F(Activity_Planning, ChildrenWithoutAnEscortTravelByWhatTheirAgeAllows)
{
    constexpr auto other = OTHER_ACTIVITY, school = SCHOOL_ACTIVITY;
    const Child_Case cases[] = {
        {"a 4-year-old's shopping without a free adult is dropped", 4, MAJOR_SHOPPING_ACTIVITY, Modes::HOV, 1, 10, 10,
         other, false, Modes::HOV, "1|1"},
        {"the same child goes to school by school bus", 4, SCHOOL_ACTIVITY, Modes::HOV, 1, 10, 10, other, false,
         Modes::SCHOOLBUS, "0|1"},
        {"a 4-year-old gets home by car", 4, HOME_ACTIVITY, Modes::WALK, 1, 10, 10, other, false, Modes::HOV, "0|2"},
        {"a 4-year-old gets home from school by school bus", 4, HOME_ACTIVITY, Modes::HOV, 1, 10, 10, school, false,
         Modes::SCHOOLBUS, "0|2"},
        {"an 8-year-old walks under 5 minutes", 8, OTHER_ACTIVITY, Modes::HOV, 0.25f, 10, 10, other, false,
         Modes::WALK, "0|1"},
        {"an 8-year-old bikes 8 minutes", 8, OTHER_ACTIVITY, Modes::HOV, 2, 10, 10, other, false, Modes::BIKE, "0|1"},
        {"an 8-year-old does not bike 15 minutes", 8, OTHER_ACTIVITY, Modes::HOV, 3.75f, 10, 20, other, false,
         Modes::HOV, "1|1"},
        {"an 8-year-old gets home from school by school bus", 8, HOME_ACTIVITY, Modes::HOV, 0.25f, 10, 10, school,
         false, Modes::SCHOOLBUS, "0|2"},
        {"a 12-year-old walks 9 minutes", 12, OTHER_ACTIVITY, Modes::HOV, 0.5f, 10, 10, other, false, Modes::WALK,
         "0|1"},
        {"a 12-year-old bikes 15 minutes when walking takes over an hour", 12, OTHER_ACTIVITY, Modes::HOV, 3.75f, 10,
         10, other, false, Modes::BIKE, "0|1"},
        {"a 12-year-old takes the bus when biking takes 20 minutes", 12, OTHER_ACTIVITY, Modes::HOV, 5, 59, 60, other,
         false, Modes::BUS, "0|1"},
        {"a 12-year-old takes the train when it is quicker than the bus", 12, OTHER_ACTIVITY, Modes::HOV, 6, 40, 30,
         other, false, Modes::RAIL, "0|1"},
        {"a 12-year-old with an hour's bus and a longer train is dropped", 12, OTHER_ACTIVITY, Modes::HOV, 6, 60, 70,
         other, false, Modes::HOV, "1|1"},
        {"a 12-year-old with neither, bus and rail alike, is dropped", 12, OTHER_ACTIVITY, Modes::HOV, 6, 10, 10,
         other, false, Modes::HOV, "1|1"},
        {"a 12-year-old goes to school by ride-hailing where it serves", 12, SCHOOL_ACTIVITY, Modes::HOV, 0.5f, 10, 10,
         other, true, Modes::TAXI, "0|1"},
        {"and walks to school where it does not", 12, SCHOOL_ACTIVITY, Modes::HOV, 0.5f, 10, 10, other, false,
         Modes::WALK, "0|1"},
        {"a 12-year-old gets home from school by school bus", 12, HOME_ACTIVITY, Modes::HOV, 0.5f, 10, 10, school,
         true, Modes::SCHOOLBUS, "0|2"},
        {"a 12-year-old gets home from elsewhere by car", 12, HOME_ACTIVITY, Modes::HOV, 6, 10, 10, other, false,
         Modes::HOV, "0|2"},
        {"a 12-year-old's own mode other than HOV stands", 12, OTHER_ACTIVITY, Modes::SOV, 6, 10, 10, other, false,
         Modes::SOV, "0|1"},
        {"a 12-year-old's work at home by school bus is refused", 12, WORK_AT_HOME_ACTIVITY, Modes::SCHOOLBUS, 1, 10,
         10, other, false, Modes::SCHOOLBUS, "7|1"},
        {"a 12-year-old's school bus to a shop is refused", 12, MAJOR_SHOPPING_ACTIVITY, Modes::SCHOOLBUS, 1, 10, 10,
         other, false, Modes::SCHOOLBUS, "7|1"},
        {"an 8-year-old's school bus to a shop is refused", 8, MAJOR_SHOPPING_ACTIVITY, Modes::SCHOOLBUS, 1, 10, 10,
         other, false, Modes::SCHOOLBUS, "7|1"},
    };
    Model::tnc_operator_type serving;
    serving._service_area.resize(harness.network->zones_by_index.size());
    serving._service_area.set(0);
    serving._service_area.set(1);
    auto& operators = harness.network->tnc_operators[TNC_Operator_Components::Types::person];
    for (const Child_Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        miles(0, 1, c.miles);
        for (const auto& [from, to] : {std::pair{0u, 1u}, std::pair{1u, 0u}})
        {
            skims.los(from, to, 0)->GetOrAllocateTransitLOS(Modes::BUS)->ivttime = c.bus * 60;
            skims.los(from, to, 0)->GetOrAllocateTransitLOS(Modes::RAIL)->ivttime = c.rail * 60;
        }
        harness.scenario->use_tnc_system = c.served;
        operators.assign(c.served ? 1 : 0, &serving);
        Household* family = harness.household(0);
        Person* child = harness.person(family, c.age);
        output->add_person_rows({child});
        Person_Harness::set_clock(100);
        const bool home = c.type == HOME_ACTIVITY;
        if (home)
            activity(child, c.before, 1, 1000, 1000, done);
        Plan* a = activity(child, c.type, home ? 0 : 1, home ? 3000 : 3600, 600, Revision(100, 2), c.mode);
        EXPECT_EQ(step(a, Revision(100, 2)), Revision(101, 25));
        const Revision after = step(a, Revision(101, 25));

        // A dropped plan goes on to its free step, which releases its trip.
        const bool added = std::string(c.outcome).front() == '0';
        EXPECT_EQ(after, added ? Revision(101, 110) : Revision(103, 9823247));
        EXPECT_EQ(a->mode, c.travels_by);
        EXPECT_EQ(scheduled(child, a), added);
        output->drain();
        EXPECT_EQ(output->rows("SELECT status || '|' || origin_id FROM Planned_Activity ORDER BY id DESC LIMIT 1"),
                  std::vector<std::string>{c.outcome});
    }
    operators.clear();
}

// A free adult of the household takes the child: a drop-off where the trip starts, as it leaves, and a
// pick-up where it ends, at the activity's start, both naming the child.
TEST_F(Activity_Planning, FreeAdultEscortsTheChild)
{
    Person* parent = member(40);
    Person* child = member(4);
    Person_Harness::set_clock(100);
    Plan* a = activity(child, MAJOR_SHOPPING_ACTIVITY, 1, 3600, 600, Revision(100, 2), Modes::HOV);
    route_and_add(a);
    EXPECT_EQ(outcomes(MAJOR_SHOPPING_ACTIVITY), std::vector<std::string>{"0|1"});
    auto* generator = parent->planner->activity_generator;
    EXPECT_EQ(generator->pickup_dropoff_count, 2);
    std::vector<PLOVAS_Plan*> escorts;
    for (auto* plan : parent->scheduler->activities)
        escorts.push_back(static_cast<PLOVAS_Plan*>(plan));
    ASSERT_EQ(escorts.size(), 2u);
    EXPECT_EQ(escorts[0]->activity_type, PICK_UP_OR_DROP_OFF_ACTIVITY);
    EXPECT_EQ(escorts[0]->location, harness.location(0));
    EXPECT_EQ(escorts[0]->start_time, a->movement_plan->departure_time - 300);
    EXPECT_EQ(escorts[1]->location, harness.location(1));
    EXPECT_EQ(escorts[1]->start_time, 3600);
    for (PLOVAS_Plan* e : escorts)
    {
        EXPECT_EQ(e->duration, 300);
        EXPECT_EQ(e->involved_persons, std::vector<Person*>{child});
        EXPECT_EQ(e->mode_revision._sub_iteration, 1u);
        EXPECT_EQ(e->route_revision._sub_iteration, 2u);
    }
    // Planned at 270 s and 273 s (the first escort activities of the day).
    EXPECT_EQ(escorts[0]->mode_revision._iteration, 270u);
    EXPECT_EQ(escorts[1]->mode_revision._iteration, 273u);
}

// --- The attribute model ----------------------------------------------------------------------------------

struct Order_Case
{
    const char* name;
    std::int32_t duration, location, mode, persons; // order keys
    std::uint32_t location_sub, mode_sub, persons_sub;
};

TEST_F(Activity_Planning, OrderKeysGiveTheStepsTheirSubIterations)
{
    const Order_Case cases[] = {
        {"equal keys keep location, mode, persons", 4, 2, 2, 2, 2, 3, 4},
        {"after the duration when its key is equal too", 2, 2, 2, 2, 3, 4, 5},
        {"lower keys first", 5, 4, 1, 0, 4, 3, 2},
    };
    Person* p = member(40);
    Person_Harness::set_clock(1000, 7);
    for (const Order_Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PLOVAS_Plan* a = harness.plan<PLOVAS_Plan>(p->planner);
        a->duration_order_key = c.duration;
        a->location_order_key = c.location;
        a->mode_order_key = c.mode;
        a->involved_persons_order_key = c.persons;
        a->_Set_Attribute_Planning_Times(2000);
        EXPECT_TRUE(a->active);
        EXPECT_EQ(a->start_revision, Revision(2000, 1));
        EXPECT_EQ(a->location_revision, Revision(2000, c.location_sub));
        EXPECT_EQ(a->mode_revision, Revision(2000, c.mode_sub));
        EXPECT_EQ(a->involved_persons_revision, Revision(2000, c.persons_sub));
        EXPECT_EQ(a->duration_revision, done);
        EXPECT_EQ(a->route_revision, Revision(2000, 6));
        // A plan time in the past: one second from now.
        a->_Set_Attribute_Planning_Times(500);
        EXPECT_EQ(a->start_revision, Revision(1001, 1));
        EXPECT_EQ(a->route_revision, Revision(1001, 6));
    }
}

struct Timing_Case
{
    const char* name;
    float first_duration, chosen_duration, expected_duration;
    float minutes_from_home; // by car to the activity's place
    bool location_planned;
    float route_at;          // seconds, with planner routing
};

// The start step's rules after the timing chooser has answered (start 36000 s).
TEST_F(Activity_Planning, StartStepKeepsHalfTheFirstDurationAndRoutesAheadOfTheStart)
{
    const Timing_Case cases[] = {
        {"half of a long first duration", 1000, 100, 500, 10, true, 36000 - 3600},
        {"at least 330 s", 200, 100, 330, 45, true, 36000 - 5400},
        {"the chosen duration when longer", 200, 900, 900, 30, true, 36000 - 3600},
        {"an hour ahead while the place is open", 200, 900, 900, 45, false, 36000 - 3600},
    };
    Person* p = member(40);
    harness.scenario->do_planner_routing = true;
    Person_Harness::set_clock(100, 1);
    for (const Timing_Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        skims.both_ways(0, 1, c.minutes_from_home);
        PLOVAS_Plan* a = harness.plan<PLOVAS_Plan>(p->planner);
        a->active = true;
        a->first_duration = c.first_duration;
        a->location = harness.location(1);
        a->location_revision = c.location_planned ? done : Revision(100, 2);
        a->route_revision = Revision(100, 6);
        a->_Plan_Start_And_Duration(36000.7f, c.chosen_duration);
        EXPECT_EQ(a->start_time, 36000);
        EXPECT_EQ(a->duration, c.expected_duration);
        EXPECT_EQ(a->route_revision, Revision(static_cast<int>(c.route_at), 6));
    }
    // Never sooner than the planner's lead time, and never routed in the past.
    p->planner->minimum_lead_time = 7200;
    PLOVAS_Plan* soon = harness.plan<PLOVAS_Plan>(p->planner);
    soon->route_revision = Revision(100, 6);
    soon->_Plan_Start_And_Duration(600, 600);
    EXPECT_EQ(soon->start_time, 7300);
    EXPECT_EQ(soon->route_revision, Revision(3700, 6));
    p->planner->minimum_lead_time = 0;
    soon->_Plan_Start_And_Duration(600, 600);
    EXPECT_EQ(soon->route_revision, Revision(100, 6));
}

struct Attribute_Case
{
    const char* name;
    ACTIVITY_TYPES type;
    std::int32_t gender, age, employment, education, student;
    float frequency, minutes; // the type's averages; a negative frequency leaves the type out of the map
    // Worked out by hand from the model for this person and type, in the order mode, persons, location,
    // start, duration: the stage-1 utilities, the stage-2 utility and the stage-3 utilities.
    std::array<double, 5> U;
    double L;
    std::array<double, 5> V;
};

// Every draw of the three stages, replayed from a copy of the person's engine, gives the flags, level and keys
// that the hand-computed utilities give for it.
TEST_F(Activity_Planning, AttributeModelFollowsItsUtilitiesForEveryDraw)
{
    namespace N = Distributions::Normal_Distribution;
    namespace RNG = RNG_Components::Implementations;
    const Attribute_Case cases[] = {
        {"work: a man with a job and education 11", WORK_ACTIVITY, 1, 40, 2, 11, 0, 1, 480,
         {-0.987994, -0.900155, 2.800008, 1.135637, -1.721679}, 2.519444,
         {2.184429, 2.508845, 2.248078, 1.537503, 0.471602}},
        {"major shopping: a woman over 64 at school", MAJOR_SHOPPING_ACTIVITY, 2, 70, 0, 0, 1, 3, 60,
         {0.405334, 0.291645, 1.822673, 1.076537, 1.327013}, 1.468283,
         {0.895541, 1.601103, 1.059954, 0.719509, -0.101268}},
        {"leisure: a man over 64 with a job, at school", LEISURE_ACTIVITY, 1, 70, 3, 0, 4, 2, 120,
         {1.069752, 1.645174, 1.097372, 1.197135, 2.543601}, 2.860132,
         {1.977419, 2.287248, 2.157513, 1.127451, 0.015346}},
        {"errands: a woman with education 11", ERRANDS_ACTIVITY, 2, 30, 0, 11, 0, 0.5f, 30,
         {-0.268103, 1.415855, 0.114099, 1.772820, -1.212174}, -0.144784,
         {0.053359, 0.050366, -0.120682, -0.537384, -1.373244}},
        {"healthcare, a type without averages: a man", HEALTHCARE_ACTIVITY, 1, 30, 0, 0, 0, -1, 0,
         {-0.601596, -1.473436, -1.542957, 0.939149, -1.239259}, 0.619228,
         {0.394294, 0.774980, 0.292320, -0.158035, -1.155598}},
    };
    const auto correlation = [](const std::array<double, 10>& lower)
    {
        matrix<double> m(5, 5);
        std::size_t n = 0;
        for (std::size_t i = 0; i < 5; ++i)
            for (std::size_t j = 0; j < 5; ++j)
                m(i, j) = i == j ? 1.0 : j < i ? lower[n++] : 0.0;
        return m;
    };
    const matrix<double> stage_1 = correlation(
        {0.099646, -0.053507, -0.03372, 0.095299, 0.305332, -0.113887, 0.124233, 0.168151, 0.025553, -0.099794});
    const matrix<double> stage_3 = correlation(
        {0.14308, 0.148218, 0.104424, 0.159259, 0.180953, 0.352088, 0.186676, 0.177994, 0.218223, 0.538872});
    // Rows 1 to 4 of the stage-3 thresholds (row 5 always qualifies), and the key of each row.
    const double thresholds[4][5] = {{0, 0, 0, 0, 0},
                                     {0.835415, 2.029384, 1.305499, 1.151026, 0.434582},
                                     {1.486357, 3.614181, 2.316088, 2.026512, 0.879016},
                                     {1.794494, 4.401609, 2.796206, 2.643064, 1.095505}};
    const std::int32_t row_keys[5] = {5, 4, 2, 1, 0};

    Person* p = member(40);
    PLOVAS_Plan* a = harness.plan<PLOVAS_Plan>(p->planner);
    auto& averages = Properties::_average_activity_frequency_and_duration_container;
    for (const Attribute_Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        p->properties.gender = c.gender;
        p->properties.age = c.age;
        p->properties.employment_status = c.employment;
        p->properties.education = c.education;
        p->properties.student_status = c.student;
        averages.clear();
        if (c.frequency >= 0)
            averages[c.type] = {c.frequency, c.minutes};
        a->activity_type = c.type;
        const double p1 = 1 / (1 + std::exp(c.L)), p2 = 1 / (1 + std::exp(c.L - 1.646398)),
                     p3 = 1 / (1 + std::exp(c.L - 3.505));
        for (std::uint64_t draw = 0; draw < 300; ++draw)
        {
            p->random_engine.seed(draw, 17, 5);
            RNG::RandomEngine engine = p->random_engine;
            const auto normal = RNG::global_normal;
            std::vector<double> u1, u3;
            N::get_correlated_rand(engine, u1, stage_1);
            const double u2 = engine.get_rand();
            N::get_correlated_rand(engine, u3, stage_3);
            RNG::global_normal = normal;

            // flags, level, keys: mode, persons, location, start, duration each
            std::array<std::int32_t, 11> expected{};
            for (std::size_t k = 0; k < 5; ++k)
            {
                expected[k] = N::cdf(-c.U[k]) > u1[k] ? 0 : 1;
                std::size_t row = 0;
                while (row < 4 && !(N::cdf(thresholds[row][k] - c.V[k]) > u3[k]))
                    ++row;
                expected[6 + k] = row_keys[row];
            }
            expected[5] = p1 > u2 ? 5 : u2 < p2 ? 4 : u2 < p3 ? 2 : 1;

            a->_Set_Meta_Attributes();
            const std::array<std::int32_t, 11> drawn{
                a->mode_flag,        a->involved_persons_flag,      a->location_flag,     a->start_flag,
                a->duration_flag,    a->ordered_logit_level,        a->mode_order_key,    a->involved_persons_order_key,
                a->location_order_key, a->start_order_key,          a->duration_order_key};
            ASSERT_EQ(drawn, expected) << "draw " << draw;
            EXPECT_EQ(p->random_engine.state(), engine.state()) << "draw " << draw;
        }
    }
    averages.clear();
}

// A new activity: its place, start and duration given, its mode chosen at the plan time and its route right
// after; numbered after the person's activities.
TEST_F(Activity_Planning, GeneratorMakesANewActivity)
{
    Person* p = member(40);
    Person_Harness::set_clock(100);
    p->scheduler->activity_count = 4;
    auto* a = p->planner->activity_generator->_Create_Activity(OTHER_ACTIVITY, 500, harness.location(1), 3600, -1);
    EXPECT_EQ(a->sequence_number, 5);
    EXPECT_EQ(p->scheduler->activity_count, 5);
    EXPECT_EQ(p->scheduler->activities.back(), a);
    EXPECT_EQ(a->location, harness.location(1));
    EXPECT_EQ(a->start_time, 3600);
    EXPECT_EQ(a->duration, 300);
    EXPECT_EQ(a->first_duration, 0);
    EXPECT_EQ(p->planner->activity_generator->pickup_dropoff_count, 0);
    EXPECT_TRUE(a->_Location_Is_Planned() && a->_Start_Is_Planned());
    EXPECT_EQ(a->mode_revision, Revision(500, 1));
    EXPECT_EQ(a->route_revision, Revision(500, 2));
    EXPECT_EQ(a->next_revision(), Revision(500, 1));
    // A copy is routed again one second from now.
    auto* copy = p->planner->activity_generator->_Create_Activity(*a);
    EXPECT_EQ(copy->sequence_number, 1005);
    EXPECT_EQ(copy->next_revision(), Revision(101, 0));
}
} // namespace
