// The parking chooser: which facilities make the choice set, the nest's coefficient, the option utilities,
// and the choice rows of a dumped choice down to the output demand database.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "activity_simulator/Parking_Chooser_Implementation.h"
#include "activity_simulator/Person_Harness.h"
#include "core/Simulation_Thread.h"
#include "io/Database.h"
#include "io/supply_test_support.h"

namespace
{
using namespace person_test;
using Parking = Parking_Components::Implementations::Parking_Implementation;
using Chooser = Person_Components::Implementations::Parking_Chooser_Implementation<Model>;
using Option = Model::parking_choice_option_type;
using Vehicle = Model::vehicle_type;
using Recorder = Model::demand_type;

// Location 1 stands at (50, 0). Beside the harness's garage 10 at node 1 (50 m, 5 spaces): meter 20 at node 2
// (50 m), street 21 at node 4 (111.8 m), garages 30 at node 5 (111.8 m), 31 at node 3 (150 m) and 32 at node
// 2 (50 m); every facility has 10 spaces but the meter (4) and costs 2 a stay.
const double street_metres = std::hypot(50.0, 100.0);

// Adds five facilities to zone 1 next to the harness's own garage. Each one gets a rule with id
// 100 + its id and a pricing row of 2.0 that refers to that rule, so every added facility has the
// same price.
void add_facilities(velmora::test::Supply_Network& supply)
{
    const struct
    {
        int id, link, spaces;
        const char* type;
    } added[] = {{20, 2, 4, "meter"},
                 {21, 3, 10, "street"},
                 {30, 4, 10, "garage"},
                 {31, 7, 10, "garage"},
                 {32, 6, 10, "garage"}};
    for (const auto& a : added)
    {
        velmora::io::Parking facility;
        facility.parking = a.id;
        facility.link = static_cast<unsigned>(a.link);
        facility.zone = 1;
        facility.space = a.spaces;
        facility.type = a.type;
        supply.parking.push_back(facility);
        // The rule id is offset by 100 so it cannot collide with a facility id. The pricing row on
        // the next line refers to the rule by this same 100 + id.
        supply.parking_rules.push_back({100 + a.id, a.id, 0, 1, 0, 0, 48 * 3600});
        supply.parking_pricing.push_back({a.id, 100 + a.id, 0, 86400, 2.0f});
    }
}

// The fixture owns one person, one leisure plan with its trip, and one chooser. Because the option
// coefficients are static, they are shared by all tests, so the constructor and destructor both
// reset them.
struct Parking_Choice : ::testing::Test
{
    // The threshold is set to twice the street distance (2 x 111.8 = 223.6 m), which puts every
    // facility, the farthest at 150 m, inside it. Five garage choices leave room for all four
    // garages. The household size of 3 feeds the hhsize term. The plan lasts 3600 s, so a dumped
    // row has act_dur_hr = 1.
    Parking_Choice()
    {
        reset_coefficients();
        // main_thread has already captured the previous id, because members are initialized before
        // this body runs. The destructor restores it.
        velmora::__thread_id = 0;
        auto& scenario = *h.scenario;
        scenario.garage_dist_threshold_miles = static_cast<float>(2 * street_metres);
        scenario.n_garage_choices = 5;
        scenario.dump_parking_choices = false;
        scenario.onstreet_parking_cost = units::currency::dollars_per_hour_t(2.5);
        person = h.person(h.household(0), 40);
        person->_Household()->properties.household_size = 3;
        person->vehicle = &car;
        chooser._person = person;
        plan = h.plan<PLOVAS_Plan>(person->planner);
        plan->activity_type = Activity_Components::Types::LEISURE_ACTIVITY;
        plan->location = h.location(0);
        plan->start_time = 40000;
        plan->duration = 3600;
        trip = h.movement_plan();
        trip->departure_time = 39000;
        plan->movement_plan = trip;
    }
    // Frees any options the chooser still holds before the coefficients and thread id are
    // restored. The database file is removed only if start_recorder created one.
    ~Parking_Choice() override
    {
        chooser._Free_Choice_Options();
        velmora::__thread_id = main_thread;
        reset_coefficients();
        if (!database_file.empty())
            std::filesystem::remove(database_file);
    }

    // Zeroing every coefficient leaves a utility with only the terms a test sets. lambda_G stays
    // at 0.5, and that is the nest coefficient expected once an on-street option exists.
    static void reset_coefficients()
    {
        for (float* c :
             {&Option::_Const_OS, &Option::_B_OS_dist, &Option::_B_OS_fee, &Option::_B_OS_depart_pk,
              &Option::_B_OS_female, &Option::_B_OS_hhsize, &Option::_B_OS_urg, &Option::_B_OS_age_60p,
              &Option::_B_OS_emp_dens, &Option::_B_OS_pop_dens, &Option::_B_G_dist, &Option::_B_G_fee,
              &Option::_B_G_depart_pk, &Option::_B_G_female, &Option::_B_G_hhsize, &Option::_B_G_urg,
              &Option::_B_G_age_60p, &Option::_B_G_emp_dens, &Option::_B_G_pop_dens})
            *c = 0;
        Option::_lambda_G = 0.5f;
    }

    Parking* facility(int id) const { return h.network->get_parking_by_uuid(static_cast<std::uint32_t>(id)); }

    // Occupies `count` spaces of the facility with reservations of other cars.
    void occupy(int id, int count)
    {
        // Each reservation uses a new vehicle from `others`, whose list nodes keep stable
        // addresses for the reservations that point to them.
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(facility(id)->_Reserve_Parking(&others.emplace_back(), 30000, 10));
    }

    // The choice set of the plan: the on-street facility (or none) and the ids of the nest's garages.
    struct Set
    {
        Parking* on_street = nullptr;
        std::vector<int> garages;
        // Stays at -1 when the set has no garage nest entry.
        float nest_coefficient = -1;
        Chooser::Choice_Set counts;
    };
    // Builds the plan's choice set into a local model and splits its entries into the on-street
    // facility and the nest's garage ids. It then frees the options so that the next build, or
    // _Choose_Parking, starts from an empty set.
    Set choice_set()
    {
        Chooser::Model model;
        Set set;
        set.counts = chooser._Build_Choice_Set(plan, model);
        for (auto& entry : model._choice_options)
        {
            Option* option = std::get<Option*>(entry);
            if (option->_choice_type == Person_Components::Implementations::Parking_Choice_Types::ON_STREET)
                set.on_street = option->_parking;
            else
            {
                // Any entry that is not on-street is taken as the garage nest. Its sub-options are
                // the individual garages.
                set.nest_coefficient = option->_nest_coefficient;
                for (Option* garage : option->_sub_choice_options)
                    set.garages.push_back(garage->_parking->_id);
            }
        }
        chooser._Free_Choice_Options();
        return set;
    }

    // A recorder over a fresh output demand database, with the person's row in it.
    void start_recorder()
    {
        h.scenario->write_demand_to_database = true;
        // The process id in the file name keeps concurrent test processes from sharing a database
        // file.
        database_file = std::filesystem::temp_directory_path() /
                        ("parking_choice_" + std::to_string(::getpid()) + "-Demand.sqlite");
        database = velmora::io::create_sqlite_database(database_file, "Demand");
        person->person_record = std::make_shared<velmora::io::Person>();
        person->person_record->household = std::make_shared<velmora::io::Household>();
        {
            // The household and then the person are stored in one transaction, so the person
            // record that the dumped rows point to exists in the database.
            velmora::orm::transaction stored(*database);
            database->persist(person->person_record->household);
            database->persist(person->person_record);
            stored.commit();
        }
        recorder = velmora::Allocate<Recorder>();
        Demand_Components::Types::Demand_Settings settings;
        settings.write_demand_to_database = true;
        // The recorder writes into the same database and takes the fixture's atomic lock.
        recorder->_Initialize(settings, database, h.scenario->path_writer, hdf5_lock);
    }

    // Declared first, so the harness, with its facilities added, exists before every other member
    // and before the constructor body uses it.
    Person_Harness h{1, 86400, add_facilities};
    const int main_thread = velmora::__thread_id;
    Vehicle car;
    std::list<Vehicle> others; // their addresses stay put
    Person* person = nullptr;
    PLOVAS_Plan* plan = nullptr;
    Movement_Plan* trip = nullptr;
    Chooser chooser;
    std::filesystem::path database_file;
    velmora::io::db_handle database;
    std::atomic<unsigned int> hdf5_lock{0};
    Recorder* recorder = nullptr;
};

TEST_F(Parking_Choice, StreetFacilitiesComeBeforeANearerMeter)
{
    // Half full, street 21 at 111.8 m is still offered as the on-street option ahead of meter 20
    // at 50 m.
    occupy(21, 5); // half full
    const Set set = choice_set();
    ASSERT_NE(set.on_street, nullptr);
    EXPECT_EQ(set.on_street->_id, 21);
    // Forced to the on-street option, the choice reserves a space there.
    Option::_Const_OS = 500;
    EXPECT_EQ(chooser._Choose_Parking(plan), facility(21));
    // The newest reservation at the chosen facility belongs to the person's own car.
    EXPECT_EQ(facility(21)->_reservations.back()->vehicle, &car);
}

TEST_F(Parking_Choice, NineTenthsFullIsAGarageButNotOnStreet)
{
    // With 9 of 10 spaces taken, both facilities are exactly 0.9 full.
    occupy(21, 9);
    occupy(30, 9);
    const Set set = choice_set();
    ASSERT_NE(set.on_street, nullptr);
    // Street 21 at 0.9 is dropped from on-street, and the meter takes its place.
    EXPECT_EQ(set.on_street->_id, 20); // the meter, as the street facility is 0.9 full
    // The same 0.9 occupancy still leaves garage 30 in the nest.
    EXPECT_NE(std::find(set.garages.begin(), set.garages.end(), 30), set.garages.end());
    occupy(30, 1); // a full garage is not offered at all
    const Set full = choice_set();
    EXPECT_EQ(std::find(full.garages.begin(), full.garages.end(), 30), full.garages.end());
}

TEST_F(Parking_Choice, AGarageBeyondTheThresholdNeedsEscooters)
{
    // A threshold of 120 puts garage 31 (150 m) beyond it but within twice it, at 240 m. The other
    // garages, at 50 m and 111.8 m, stay inside it.
    h.scenario->garage_dist_threshold_miles = 120; // garage 31 at 150 m: beyond it, within 2 x 120 m
    const struct
    {
        int escooters;
        std::vector<int> garages;
    } cases[] = {{0, {10, 32, 30}}, {3, {10, 32, 30, 31}}};
    for (const auto& c : cases)
    {
        facility(31)->_num_escooters = c.escooters;
        Set set = choice_set();
        // Both lists are sorted because the order of the garages is not part of the expectation.
        std::sort(set.garages.begin(), set.garages.end());
        auto expected = c.garages;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(set.garages, expected) << c.escooters << " e-scooters";
        // garages_existed holds in both cases, with or without garage 31.
        EXPECT_TRUE(set.counts.garages_existed);
    }
}

TEST_F(Parking_Choice, GarageUtilityDistanceIsScaledWithEscooters)
{
    // Only distance, fee and household-size terms are active. The constant, density and person
    // terms were zeroed by reset_coefficients.
    Option::_B_G_dist = -2;
    Option::_B_G_fee = -0.5f;
    Option::_B_G_hhsize = 0.1f;
    const auto& speeds = Movement_Plan::routing_parameters();
    const struct
    {
        int escooters;
        float distance_factor;
    } cases[] = {{0, 1.0f}, {2, speeds.walkSpeed / speeds.bikeSpeed}};
    for (const auto& c : cases)
    {
        Option* garage = velmora::Allocate<Option>();
        garage->_activity = plan;
        garage->_location = plan->location;
        garage->_parking = facility(31);
        // Choice type 2 is the garage type, and the dumped rows also use type 2 for garages.
        garage->_choice_type = 2;
        garage->_cost = 4;
        garage->_distance = 0.5f;
        facility(31)->_num_escooters = c.escooters;
        // Distance is converted from miles to km (0.5 x 1.609344). With no e-scooters this gives
        // -1.609344 - 2 + 0.3 = -3.309344. With e-scooters the distance term is multiplied by
        // walkSpeed / bikeSpeed.
        const float expected = -2 * 0.5f * 1.609344f * c.distance_factor - 0.5f * 4 + 0.1f * 3;
        EXPECT_NEAR(garage->_Calculate_Utility_Specific(), expected, 1e-5) << c.escooters;
        velmora::Free(garage);
    }
}

// The on-street utility with every term: a woman of 65 in a household of 3 going to work (urgent) at 8:25
// (the peak), in a zone of 10 acres with 90 persons and 40 jobs; 0.25 miles away. A facility's own price is
// the fee; without a facility the stay and the walk to and from the threshold distance are paid at 2.5 $/h.
TEST_F(Parking_Choice, OnStreetUtility)
{
    Option::_Const_OS = 0.5f;
    Option::_B_OS_dist = -2;
    Option::_B_OS_fee = -0.3f;
    Option::_B_OS_depart_pk = 0.7f;
    Option::_B_OS_female = 0.11f;
    Option::_B_OS_hhsize = 0.13f;
    Option::_B_OS_urg = 0.17f;
    Option::_B_OS_age_60p = 0.19f;
    Option::_B_OS_emp_dens = 0.23f;
    Option::_B_OS_pop_dens = 0.29f;
    person->properties.gender = 2;
    person->properties.age = 65;
    plan->activity_type = Activity_Components::Types::WORK_ACTIVITY;
    // 30300 s is 8:25, which falls in the peak.
    plan->start_time = 30300;
    plan->duration = 7200;
    auto& zone = *plan->location->zone;
    // 40468.56 m² is 10 acres, giving densities of 9 persons and 4 jobs per acre, which enter as
    // log(1 + 9) and log(1 + 4).
    zone.area = 40468.56f;
    zone.pop_persons = 90;
    zone.employment_total = 40;
    // Summing the terms gives about 2.293. The priced case subtracts 0.3 x 4 = 1.2, for about
    // 1.093.
    const float common = 0.5f - 2 * 0.25f * 1.609344f + 0.7f + 0.11f + 0.13f * 3 + 0.17f + 0.19f +
                         0.23f * std::log(1 + 4.0f) + 0.29f * std::log(1 + 9.0f);
    // Twice street_metres is the threshold distance, 223.6 m. It is stretched by 1.4, divided by
    // walkSpeed, counted twice (there and back) and converted to hours. The unpriced fee adds the
    // plan's 2-hour duration to these walk hours and charges the total at 2.5 $/h.
    const float walk_hours = static_cast<float>(2 * street_metres) * 1.4f /
                             Movement_Plan::routing_parameters().walkSpeed * 2 / 3600;
    const struct
    {
        Parking* facility;
        float expected;
    } cases[] = {{facility(21), common - 0.3f * 4}, {nullptr, common - 0.3f * (walk_hours + 2) * 2.5f}};
    for (const auto& c : cases)
    {
        Option* street = velmora::Allocate<Option>();
        street->_activity = plan;
        street->_location = plan->location;
        street->_parking = c.facility;
        // Choice type 0 is the on-street type, matching the type 0 rows that the dumped choice
        // writes first.
        street->_choice_type = 0;
        street->_cost = 4;
        street->_distance = 0.25f;
        EXPECT_NEAR(street->_Calculate_Utility_Specific(), c.expected, 1e-4)
            << (c.facility ? "priced" : "unpriced");
        velmora::Free(street);
    }
}

// What an option's utility needs, and a utility out of range: each stops the run with its message.
TEST_F(Parking_Choice, OptionUtilityErrors)
{
    // Has no zone set, so it triggers the zone error.
    Location* zoneless = velmora::Allocate<Location>();
    auto& zone = *plan->location->zone;
    const float infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* message;
        std::function<void(Option&)> spoil;
        std::function<void()> undo;
    } cases[] = {
        {"Activity doesn't exist for parking choice?", [](Option& o) { o._activity = nullptr; }, {}},
        {"Movement plan doesn't exist for parking choice?", [&](Option&) { plan->movement_plan = nullptr; },
         [&] { plan->movement_plan = trip; }},
        {"Destination not set?", [](Option& o) { o._location = nullptr; }, {}},
        {"Location not referenced by zone?", [&](Option& o) { o._location = zoneless; }, {}},
        {"Activity duration is infinf hr", [&](Option&) { plan->duration = infinity; },
         [&] { plan->duration = 3600; }},
        {"Zone area or pop emp desnity is inf",
         [&](Option&)
         {
             // One person on a subnormal area makes the density overflow to infinity.
             zone.area = 1e-40f;
             zone.pop_persons = 1;
         },
         [&]
         {
             zone.area = 0;
             zone.pop_persons = 0;
         }},
        {"Zone area or pop emp desnity is nan1",
         [&](Option&)
         {
             // On one acre, -10 persons give a density of -10, and log(1 - 10) is NaN.
             zone.area = 4046.856f;
             zone.pop_persons = -10;
         },
         [&]
         {
             zone.area = 0;
             zone.pop_persons = 0;
         }},
        {"Parking Location not set for garage?", [](Option& o) { o._parking = nullptr; }, {}},
        {"Distance is infinf", [&](Option& o) { o._distance = infinity; }, {}},
        {"Distance is nan", [](Option& o) { o._distance = std::numeric_limits<float>::quiet_NaN(); }, {}},
        {"Parking: Choice-related error.", [](Option& o) { o._cost = 2000; }, {}},
        {"Parking: Choice-related error.", [&](Option& o) { o._cost = infinity; }, {}},
    };
    // A fee coefficient of 1 makes a cost of 2000, or an infinite cost, yield an out-of-range
    // utility.
    Option::_B_G_fee = 1;
    for (const auto& c : cases)
    {
        Option* garage = velmora::Allocate<Option>();
        garage->_activity = plan;
        garage->_location = plan->location;
        garage->_parking = facility(31);
        garage->_choice_type = 2;
        garage->_cost = 4;
        garage->_distance = 0.5f;
        c.spoil(*garage);
        // Captures the output printed on the error path, keeping it out of the test log.
        testing::internal::CaptureStdout();
        Runtime_Errors::expect_error([&] { garage->_Calculate_Utility_Specific(); }, c.message);
        testing::internal::GetCapturedStdout();
        if (c.undo)
            c.undo();
        velmora::Free(garage);
    }
    velmora::Free(zoneless);
}

TEST_F(Parking_Choice, OnlyGaragesMakeTheNestAPlainLogit)
{
    // Filling the meter (4 of 4) and the street facility (10 of 10) leaves no on-street option.
    occupy(20, 4);
    occupy(21, 10);
    const Set only_garages = choice_set();
    EXPECT_EQ(only_garages.on_street, nullptr);
    // With only garages in the set, the nest coefficient becomes 1, a plain logit, over garages
    // 10, 30, 31 and 32.
    EXPECT_EQ(only_garages.nest_coefficient, 1.0f);
    EXPECT_EQ(only_garages.counts.garage_count, 4);

    // With an on-street option the nest keeps its coefficient.
    facility(21)->_reservations.clear();
    // Once facility 21 is empty again and offered on-street, the nest coefficient returns to
    // lambda_G (0.5).
    EXPECT_EQ(choice_set().nest_coefficient, 0.5f);
}

TEST_F(Parking_Choice, NothingAcceptableReservesNothing)
{
    // A 10 m threshold, even doubled to 20 m, is shorter than the nearest facility at 50 m.
    h.scenario->garage_dist_threshold_miles = 10;
    EXPECT_EQ(chooser._Choose_Parking(plan), nullptr);
    for (int id : {10, 20, 21, 30, 31, 32})
        EXPECT_TRUE(facility(id)->_reservations.empty()) << id;
}

TEST_F(Parking_Choice, ADumpedChoiceWritesOneRowPerAlternative)
{
    // With garage 10 full, garages 30, 31 and 32 remain, so the dump has four rows: one on-street
    // and three garages.
    occupy(10, 5); // the harness's garage is full: three garages remain
    start_recorder();
    h.scenario->dump_parking_choices = true;
    Option::_B_G_dist = -1;
    Parking* chosen = chooser._Choose_Parking(plan);
    ASSERT_NE(chosen, nullptr);

    // fill(0) is the record buffer of thread 0, the thread id the fixture set.
    const auto& rows = recorder->parking_choice_records.fill(0);
    ASSERT_EQ(rows.size(), 4u);
    int chosen_rows = 0;
    for (const auto& row : rows)
    {
        chosen_rows += row.chosen;
        EXPECT_EQ(row.choice_id, 0);
        EXPECT_EQ(row.num_garage_choices, 3);
        EXPECT_EQ(row.garage_choices_existed, 1);
        EXPECT_EQ(row.hhsize, 3);
        EXPECT_FLOAT_EQ(row.act_dur_hr, 1);
        EXPECT_EQ(row.person, person->person_record);
        // Only a chosen garage row counts as reserved. A chosen on-street row does not.
        EXPECT_EQ(row.reserved_or_not, row.chosen == 1 && row.type == 2 ? 1 : 0);
        // garage_id is 0 exactly on the on-street row.
        EXPECT_EQ(row.garage_id == 0, row.type == 0);
        if (row.chosen == 1)
        {
            EXPECT_EQ(row.garage_id, row.type == 2 ? chosen->_id : 0);
        }
    }
    EXPECT_EQ(chosen_rows, 1);
    EXPECT_EQ(rows.front().type, 0); // the on-street option comes first
    // The on-street row records no distance to a garage.
    EXPECT_FLOAT_EQ(rows.front().distance_to_G, 0);
    EXPECT_EQ(car.parking_choice_id, 0);
    EXPECT_EQ(chooser._dumped_choices, 1);

    // The next choice takes the next id; the rows reach the output database.
    chooser._Choose_Parking(plan);
    EXPECT_EQ(car.parking_choice_id, 1);
    recorder->_Write_Remaining_Records();
    EXPECT_EQ(supply_test::single_text(database, "SELECT count(*) || '|' || sum(chosen) || '|' || "
                                                 "count(DISTINCT choice_id) FROM Parking_Choice_Records"),
              "8|2|2");
}
} // namespace

namespace
{
// Every row of a dumped choice tells whether the person would ride an e-scooter between the facility and the
// activity: a person no veto draw applies to (not male, aged 50, income 50,000) would for a social activity,
// not for a leisure one.
TEST_F(Parking_Choice, ADumpedChoiceRecordsWhetherThePersonCanRideAnEscooterFromTheFacility)
{
    start_recorder();
    h.scenario->dump_parking_choices = true;
    // Age 50, gender 2 and income 50000 are the values for which no veto draw applies.
    person->properties.age = 50;
    person->properties.gender = 2;
    person->_Household()->properties.income = 50000;
    // Links the trip back to the plan and makes it the mover's current movement plan, because
    // these are the plan and trip that the e-scooter check in the dumped rows reads.
    trip->activity_plan = plan;
    person->_Mover()->movement_plan = trip;
    for (const auto& [type, expected] : {std::pair{Activity_Components::Types::SOCIAL_ACTIVITY, 1},
                                         std::pair{Activity_Components::Types::LEISURE_ACTIVITY, 0}})
    {
        SCOPED_TRACE(expected);
        plan->activity_type = type;
        // Clears the buffer before each pass, so only that choice's rows are checked.
        recorder->parking_choice_records.fill(0).clear();
        ASSERT_NE(chooser._Choose_Parking(plan), nullptr);
        const auto& rows = recorder->parking_choice_records.fill(0);
        ASSERT_FALSE(rows.empty());
        for (const auto& row : rows)
            EXPECT_EQ(row.can_use_escooter, expected);
    }
    // Unlinks the trip from the mover again before the fixture is torn down.
    person->_Mover()->movement_plan = nullptr;
}
} // namespace
