// Activities planned by the engine: each plan's event runs its steps at their sub-iterations and adds the
// activity in the sub-iteration of its person's place in the household; probes (events of persons outside
// the households) look at the plans between the steps.
#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Person_Harness.h"
#include "activity_simulator/Set_Skims.h"
#include "activity_simulator/fakes/Demand_Output.h"
#include "core/Simulation_Thread.h"

namespace
{
using namespace person_test;
using namespace Activity_Components::Types;
namespace Modes = Vehicle_Components::Types;
using velmora::Revision;
using Destination_Chooser = Person_Components::Implementations::PLOVAS_Destination_Chooser_Implementation<Model>;
using Timing_Chooser = Person_Components::Implementations::Activity_Timing_Chooser_Implementation<Model>;
using Mode_Chooser = Model::mode_chooser_type;
using Mode_Option = Model::mode_choice_option_type;

// What a probe does when its event runs, by probe.
std::map<const Person*, std::function<void()>> probes;

void run_probe(Person* self, velmora::Event_Response& response)
{
    probes.at(self)();
    response.set(Activity_Components::Implementations::done_revision());
}

// A world of one worker with skims of 10 minutes and 5 miles by car between any places,
// the person side's records stored, and a family whose members have all three choosers (every coefficient 0).
class Planning_Run : public ::testing::Test
{
protected:
    Planning_Run() : h(1, 86400), skims(h)
    {
        h.scenario->write_demand_to_database = true;
        h.scenario->write_planned_activity_table = true;
        h.scenario->min_return_home_activity_duration = 1800;
        h.scenario->zone_sample_fraction = 1;
        h.scenario->fuel_price = 3;
        h.scenario->fuel_efficiency = 25;
        output = std::make_unique<Demand_Output>(h, "planning_run");
        // A value of time for every mode (of time coefficient 0), and shopping at 10:00 for an hour.
        Mode_Option::_b_Monetary_Cost = Mode_Option::_b_Monetary_Cost_Mandatory = -0.1f;
        Timing_Chooser::_start_time_duration_container[OTHER_SHOPPING_ACTIVITY] = {{1.0f, {600, 60}}};
        Destination_Chooser::_choice_set_size = 40;
        family = h.household(0);
        family->properties.income = 50000;
        family->properties.number_of_vehicles = 1;
        probe_household = h.household(0);
    }
    ~Planning_Run() override
    {
        if (HasFailure())
            std::cout << log.text();
        probes.clear();
        output.reset();
        Mode_Option::_b_Monetary_Cost = saved_cost;
        Mode_Option::_b_Monetary_Cost_Mandatory = saved_mandatory_cost;
        Timing_Chooser::_start_time_duration_container.clear();
        Destination_Chooser::_choice_set_size = 0;
    }

    Person* member(std::int32_t age)
    {
        Person* p = h.person(family, age, 5 + family->members.size());
        output->add_person_rows({p});
        auto& c = choosers.emplace_back(std::make_unique<Choosers>());
        c->mode.owner = p;
        c->mode._random_engine.seed(7, 7, 7);
        for (std::int32_t key = 0; key < 40; ++key)
            c->mode._random_parameters[static_cast<RANDOM_MODE_PARAMETERS>(key)] = 0;
        c->destination._planner = p->planner;
        c->destination._rng.seed(7, 7, 7);
        c->timing._planner = p->planner;
        c->timing._rng.seed(7, 7, 7);
        p->planner->mode_chooser = &c->mode;
        p->planner->destination_chooser = &c->destination;
        p->planner->timing_chooser = &c->timing;
        return p;
    }

    // Runs `look` at the revision.
    void probe(Revision at, std::function<void()> look)
    {
        Person* p = h.person(probe_household, 30);
        probes[p] = std::move(look);
        p->Load_Event<Person>(&run_probe, static_cast<int>(at._iteration), static_cast<int>(at._sub_iteration));
    }

    std::vector<std::string> outcomes()
    {
        output->drain();
        return output->rows("SELECT type || '|' || status || '|' || plan_time FROM Planned_Activity ORDER BY id");
    }

    struct Choosers
    {
        Mode_Chooser mode;
        Destination_Chooser destination;
        Timing_Chooser timing;
    };

    Person_Harness h;
    Log_Capture log;
    Set_Skims skims;
    std::unique_ptr<Demand_Output> output;
    Household* family = nullptr;
    Household* probe_household = nullptr;
    std::vector<std::unique_ptr<Choosers>> choosers;
    const float saved_cost = Mode_Option::_b_Monetary_Cost;
    const float saved_mandatory_cost = Mode_Option::_b_Monetary_Cost_Mandatory;
};

// An activity of the attribute model planned at iteration 100: its start at sub-iteration 1, location, mode
// and involved persons at 2 to 4 in the order of their keys, its route at 6, all within that iteration;
// added at sub-iteration 25 + 2 of iteration 101 for the household's third member.
TEST_F(Planning_Run, PlannedActivityPassesItsStepsThenIsAddedInItsMembersSubIteration)
{
    member(45);
    member(43);
    Person* p = member(40);
    auto* a = h.plan<PLOVAS_Plan>(p->planner);
    a->sequence_number = 1;
    a->activity_type = OTHER_SHOPPING_ACTIVITY;
    a->free_revision = Activity_Components::Implementations::done_revision();
    a->location_order_key = 0;
    a->mode_order_key = 1;
    a->involved_persons_order_key = 2;
    a->duration_order_key = 4;
    a->_Set_Attribute_Planning_Times(100);
    p->scheduler->activities.push_back(a);
    a->_Schedule_Activity_Events();
    EXPECT_EQ(a->location_revision, Revision(100, 2));
    EXPECT_EQ(a->mode_revision, Revision(100, 3));
    EXPECT_EQ(a->involved_persons_revision, Revision(100, 4));

    bool before = false, after = false, waiting = false, added = false, handed_over = false;
    probe(Revision(100, 0), [&] { before = !a->_Start_Is_Planned() && a->location == nullptr; });
    probe(Revision(100, 7),
          [&]
          {
              after = a->_Start_Is_Planned() && a->_Location_Is_Planned() && a->location != nullptr &&
                      a->_Mode_Is_Planned() && a->_Route_Is_Planned() && a->movement_plan != nullptr;
          });
    probe(Revision(101, 26), [&] { waiting = a->next_revision() == Revision(101, 27); });
    // In the schedule at 27; the trip goes to the mover at 110, where no event of the mover runs.
    probe(Revision(101, 28), [&] { added = a->next_revision() == Revision(101, 110); });
    probe(Revision(101, 111),
          [&]
          {
              handed_over = a->next_revision()._iteration == velmora::World::Instance()->num_iterations() &&
                            p->_Mover()->movement_plan == a->movement_plan;
          });
    velmora::World::Instance()->Start_Turning();

    EXPECT_TRUE(before);
    EXPECT_TRUE(after);
    EXPECT_TRUE(waiting);
    EXPECT_TRUE(added);
    EXPECT_TRUE(handed_over);
    const auto rows = outcomes();
    ASSERT_FALSE(rows.empty());
    // Added (0) or dropped by its timing against the day (2), in either case recorded at 101 s. An added
    // activity's trip is made, and the arrival plans the way home after the shopping.
    EXPECT_TRUE(rows[0] == "SHOP-OTHER|0|101" || rows[0] == "SHOP-OTHER|2|101") << rows[0];
    if (rows[0] == "SHOP-OTHER|0|101")
    {
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].rfind("HOME|0|", 0), 0u) << rows[1];
        EXPECT_GT(std::stof(rows[1].substr(7)), 36000) << rows[1];
    }
    else
        EXPECT_EQ(rows.size(), 1u);
}

// A 4-year-old alone at home: the shop trip is dropped with status 1 when it is to be added; the school trip
// goes by school bus, and the arrival at school plans the way home.
TEST_F(Planning_Run, ChildWithoutAnEscortIsDroppedUnlessBySchoolBus)
{
    Person* child = member(4);
    auto* generator = child->planner->activity_generator;
    velmora::__thread_id = 0;
    auto* shop = generator->_Create_Activity(MAJOR_SHOPPING_ACTIVITY, 100, h.location(1), 3600, 1800);
    auto* school = generator->_Create_Activity(SCHOOL_ACTIVITY, 150, h.location(1), 28800, 3600);
    velmora::__thread_id = static_cast<int>(velmora::World::Instance()->num_threads());
    velmora::World::Instance()->Start_Turning();

    EXPECT_EQ(school->mode, Modes::SCHOOLBUS);
    const auto& listed = child->scheduler->activities;
    EXPECT_EQ(std::count(listed.begin(), listed.end(), shop), 0);
    EXPECT_EQ(outcomes(), (std::vector<std::string>{"SHOP-MAJOR|1|101", "SCHOOL|0|151", "HOME|0|28801"}));
}
} // namespace

namespace
{
// A stay at home taken out of the schedule by another agent's event, as an arrival closes it: its free step
// runs two seconds on in its own class's step, and the run goes on to the next stay's route step.
TEST_F(Planning_Run, AStayAtHomeRemovedByAnotherAgentIsFreedByItsOwnClass)
{
    Person* p = member(40);
    At_Home_Plan* stay = nullptr;
    At_Home_Plan* later = nullptr;
    probe(Revision(10, 0),
          [&]
          {
              auto* generator = p->planner->activity_generator;
              stay = generator->_Create_Home_Activity(500, 600, 600, Modes::SOV, 0);
              later = generator->_Create_Home_Activity(4000, 4100, 600, Modes::SOV, 300);
          });
    probe(Revision(100, 30),
          [&] { p->scheduler->_Remove_Activity_Plan(static_cast<Model::activity_plan_state_type*>(stay)); });
    bool routed = false, freed = false, later_routed = false;
    probe(Revision(99, 0), [&] { routed = stay->movement_plan != nullptr; });
    probe(Revision(103, 0), [&] { freed = !stay->active && stay->movement_plan == nullptr; });
    probe(Revision(400, 0), [&] { later_routed = later->movement_plan != nullptr; });
    velmora::World::Instance()->Start_Turning();

    EXPECT_TRUE(routed);
    EXPECT_TRUE(freed);
    EXPECT_TRUE(later_routed);
}
} // namespace
