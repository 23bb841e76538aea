// The person's mode chooser: values of travel time, the utilities of the mode options and the drawn mode, on
// the harness network with skims of set values. Coefficients are set per case; choices are forced with
// extreme constants.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>

#include <log4cpp/Category.hh>
#include <log4cpp/Priority.hh>

#include <gtest/gtest.h>

#include "activity_simulator/Person_Harness.h"
#include "activity_simulator/Set_Skims.h"
#include "core/Simulation_Thread.h"

namespace
{
using namespace person_test;
using namespace Activity_Components::Types;
using namespace Vehicle_Components::Types;
using Chooser = Model::mode_chooser_type;
using Option = Model::mode_choice_option_type;
using LOS = Set_Skims::LOS;
using Vehicle = Model::vehicle_type;
using Operator = Model::tnc_operator_type;
using Agency = Micromobility_Agency_Components::Implementations::Micromobility_Agency_Implementation;

constexpr auto household_ride = static_cast<Vehicle_Type_Keys>(1);

std::string printf_f(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// A person of 40 at home (location 0) with a mode chooser whose coefficients are all 0, and a shopping
// activity at location 1 (the other zone) at 10:00 for an hour.
class Mode_Choice : public Runtime_Errors
{
public:
    // Choices run on worker threads: the test runs as worker 0.
    Mode_Choice() : main_thread(velmora::__thread_id)
    {
        // The worker id is switched to 0 before the skims are built and any choice runs; the
        // destructor puts back the id saved in main_thread.
        velmora::__thread_id = 0;
        skims.emplace(h);
        // The chooser and the person are linked both ways: the chooser reads the person as its
        // owner, and Movement_Plan::update_VOTT reaches the chooser through the person's planner.
        chooser.owner = person;
        person->planner->mode_chooser = &chooser;
        // A fixed seed makes every draw repeat from run to run, so a drawn mode can be asserted
        // exactly.
        chooser._random_engine.seed(7, 7, 7);
        // All 40 keys get a value, because a missing key stops the chooser with an error naming
        // it, as AModelWithoutItsCoefficientsStopsNamingWhatIsMissing shows.
        for (std::int32_t key = 0; key < 40; ++key)
            chooser._random_parameters[static_cast<RANDOM_MODE_PARAMETERS>(key)] = 0;
        // The money coefficients are static members of Option, shared by every option and every
        // test, so each fixture sets them back to 0.
        Option::_b_Monetary_Cost = Option::_b_Monetary_Cost_Mandatory = 0;
        household->properties.income = 50000;
        // A fuel price of 3 over 25 per unit of fuel gives 0.12 $ a mile, the per_mile of
        // UtilitiesOfCarCosts.
        h.scenario->fuel_price = 3;
        h.scenario->fuel_efficiency = 25;
        // A start of 36000 s is 10:00, the hour that the fed-back tables below fill in.
        activity = plan(OTHER_SHOPPING_ACTIVITY, 36000, h.location(1));
    }
    ~Mode_Choice() override
    {
        // The context is dropped so that no level of service built on this fixture's skims
        // outlives it.
        chooser._los.reset();
        // The routing parameters are static and many cases change thresholds and speeds, so they
        // are put back here, or later tests would see them.
        routing() = saved_routing;
        velmora::__thread_id = main_thread;
    }

    // One shared set of routing parameters, read by the chooser and by Movement_Plan alike.
    static velmora::Routing_Model_Parameters& routing() { return Movement_Plan::routing_parameters(); }

    // A plan with its location and start planned, in the person's schedule.
    Plan* plan(ACTIVITY_TYPES type, float start, Location* where)
    {
        // The plan is tied to the person's planner so that the chooser reaches its person through
        // it.
        Plan* p = h.plan<Plan>(person->planner);
        p->activity_type = type;
        p->active = true;
        // With the location, start and duration revisions all set to done, the plan counts as
        // planned; UnplannedPlaceTakesTheOriginZonesAveragesOfThePeriod moves location_revision
        // off done to get the unplanned case.
        const auto done = Activity_Components::Implementations::done_revision();
        p->location_revision = p->start_revision = p->duration_revision = done;
        p->start_time = start;
        p->duration = 3600;
        p->location = where;
        // The plan joins the scheduler's list, where the chooser can find it as a next activity,
        // as in the case "a context that offers nothing fails".
        person->scheduler->activities.push_back(p);
        return p;
    }

    // A ride-hailing operator for persons serving the zones of these indexes, last in the network's lists; the
    // ride-hailing system is switched on.
    Operator& tnc_operator(std::initializer_list<std::size_t> zones, bool replaces_private_auto, bool fmlm = false)
    {
        namespace Kinds = TNC_Operator_Components::Types;
        // A deque keeps every element at its address when more are added, so the pointers handed
        // to the network's lists stay valid across calls.
        Operator& op = operators.emplace_back();
        // The service area has one bit per zone index; a zone not passed here stays unserved.
        op._service_area.resize(h.network->zones_by_index.size());
        for (std::size_t zone : zones)
            op._service_area.set(zone);
        op._replaces_private_auto = replaces_private_auto;
        op._fmlm_flag = fmlm;
        // The operator is registered under both the mixed and the person kind.
        h.network->tnc_operators[Kinds::mixed].push_back(&op);
        h.network->tnc_operators[Kinds::person].push_back(&op);
        h.scenario->use_tnc_system = true;
        return op;
    }

    void set_parameter(std::int32_t key, float value)
    {
        // The key is cast to the enum so that plain numbers and enum names can both be used as
        // keys.
        chooser._random_parameters[static_cast<RANDOM_MODE_PARAMETERS>(key)] = value;
    }

    // The zone-to-zone level of service; the same zone keeps 10 minutes and 5 miles by car.
    void set_trip(const std::function<void(LOS&)>& fill)
    {
        // Only pairs of different zones are filled, so the trip from location 0 to location 1
        // takes the case's values while same-zone pairs keep their defaults.
        skims->set([&fill](LOS& los, bool same_zone) { if (!same_zone) fill(los); });
    }

    Vehicle_Type_Keys choose(bool sov = true, bool taxi = true, bool walk_transit = true, bool pnr = true,
                             bool tnc = true, bool micromobility = true)
    {
        // Every mode group is permitted by default; a case passes false to shut a group out.
        return chooser._Choose_Mode(activity, sov, taxi, walk_transit, pnr, tnc, micromobility);
    }

    // The option's utility in the context of the activity's trip, without expected parking cost.
    float utility(Vehicle_Type_Keys mode)
    {
        // The context is defined first, and the parking cost is zeroed after it, so the utility
        // holds only the terms of the option's own row.
        chooser.Define_Travel_Context(activity);
        chooser._expected_parking_cost = 0;
        Option option;
        option._mode = mode;
        option._mode_chooser = &chooser;
        return option.__Calculate_Utility_Specific(false);
    }

    // Declared first, so it is initialized, from the thread id still in place, before anything
    // else.
    const int main_thread;
    // The harness comes before household and person, whose initializers call it.
    Person_Harness h;
    std::optional<Set_Skims> skims;
    Household* household = h.household();
    Person* person = h.person(household, 40);
    // The chooser is declared after the person, so person is set when the constructor body links
    // them.
    Chooser chooser;
    Plan* activity = nullptr;
    std::deque<Operator> operators;
    // Declared last and copied before the constructor body runs, so it holds the routing
    // parameters as they were before this test.
    const velmora::Routing_Model_Parameters saved_routing = routing();
};

TEST_F(Mode_Choice, ValueOfTravelTimeByModePurposeAndIncome)
{
    // The expected values are in dollars an hour: the time coefficient times 60 over the money
    // coefficient. With -0.05 and -0.5 / ln 1000 this is 3 / 0.07238, about 41.45.
    const float ln1000 = std::log(1000.0f);
    const auto vott = [](double b, float cost) { return static_cast<float>(b * 60 / static_cast<double>(cost)); };
    struct Case
    {
        const char* name;
        Vehicle_Type_Keys mode;
        ACTIVITY_TYPES type;
        float income;
        std::int32_t key; // the only key in the map
        float b;
        float cost, cost_mandatory; // the static money coefficients
        float expected;
    };
    // The three incomes 0, 500 and 1000 all expect this same money coefficient, so an income of
    // 1000 or less is divided by ln 1000.
    const float c = -0.5f / ln1000;
    const Case cases[] = {
        {"income 0", SOV, OTHER_SHOPPING_ACTIVITY, 0, 30, -0.05f, -0.5f, -9, vott(-0.05f, c)},
        {"income 500", SOV, OTHER_SHOPPING_ACTIVITY, 500, 30, -0.05f, -0.5f, -9, vott(-0.05f, c)},
        {"income 1000", SOV, OTHER_SHOPPING_ACTIVITY, 1000, 30, -0.05f, -0.5f, -9, vott(-0.05f, c)},
        {"work takes the mandatory coefficient", HOV, WORK_ACTIVITY, 0, 31, -0.05f, -9, -0.5f, vott(-0.05f, c)},
        {"part-time work too", household_ride, PART_TIME_WORK_ACTIVITY, 0, 31, -0.05f, -9, -0.5f, vott(-0.05f, c)},
        {"a zero time coefficient gives 5", WALK, OTHER_SHOPPING_ACTIVITY, 0, 33, 0, -0.5f, 0, 5},
        {"3000 is returned as 150", BIKE, OTHER_SHOPPING_ACTIVITY, 0, 32, -0.05f, -0.001f * ln1000, 0, 150},
        {"RIDE_AND_UNPARK reads the park-and-ride key", RIDE_AND_UNPARK, OTHER_SHOPPING_ACTIVITY, 0, 35, -0.02f, -0.5f,
         0, vott(-0.02f, c)},
        {"KISS_AND_RIDE reads the rail key", KISS_AND_RIDE, OTHER_SHOPPING_ACTIVITY, 0, 36, -0.03f, -0.5f, 0,
         vott(-0.03f, c)},
        {"TNC_AND_RIDE reads the taxi key", TNC_AND_RIDE, OTHER_SHOPPING_ACTIVITY, 0, 34, -0.04f, -0.5f, 0,
         vott(-0.04f, c)},
        {"a truck takes VOT_sov from no key", TRUCK, OTHER_SHOPPING_ACTIVITY, 0, -1, 0, -0.5f, 0, routing().VOT_sov},
        {"an unlisted mode too", MICROM_NODOCK, OTHER_SHOPPING_ACTIVITY, 0, -1, 0, -0.5f, 0, routing().VOT_sov},
    };
    for (const Case& k : cases)
    {
        // Clearing the map leaves only the case's key, so each case shows which key its mode
        // reads; a key of -1 leaves the map empty.
        chooser._random_parameters.clear();
        if (k.key >= 0)
            set_parameter(k.key, k.b);
        household->properties.income = k.income;
        // Work and part-time work read the mandatory coefficient, so each case sets the
        // coefficient it does not read to -9, which would change the result if it were read.
        Option::_b_Monetary_Cost = k.cost;
        Option::_b_Monetary_Cost_Mandatory = k.cost_mandatory;
        // In the case "3000 is returned as 150", the money coefficient is -0.001, so -0.05 × 60 /
        // -0.001 = 3000, and 150 is expected back. A time coefficient of 0 gives 0, and 5 is
        // expected back.
        EXPECT_FLOAT_EQ(chooser._Value_of_Travel_Time(k.mode, k.type), k.expected) << k.name;
    }
}

TEST_F(Mode_Choice, ValueOfTravelTimeStopsOnOppositeSignsAndZeroCost)
{
    household->properties.income = 0;
    Option::_b_Monetary_Cost = -0.5f;
    const float c = -0.5f / std::log(1000.0f);
    // A positive time coefficient over a negative money coefficient gives a negative value, here
    // 0.05 × 60 / (-0.5 / ln 1000), about -41, so the chooser stops.
    set_parameter(35, 0.05f);
    // The message names PARK_AND_RIDE although RIDE_AND_UNPARK is asked for, and prints both
    // numbers with %f.
    expect_error([&] { chooser._Value_of_Travel_Time(RIDE_AND_UNPARK, OTHER_SHOPPING_ACTIVITY); },
                 "For PARK_AND_RIDE a negative VOT was detected from the division of " + printf_f(0.05f) + "/" +
                     printf_f(c));
}

// A choice model used without its coefficients stops at once, naming the model and what it lacks.
TEST_F(Mode_Choice, AModelWithoutItsCoefficientsStopsNamingWhatIsMissing)
{
    Option::_b_Monetary_Cost = 0;
    // A money coefficient of 0 is reported before any key is looked up.
    expect_error([&] { chooser._Value_of_Travel_Time(WALK, OTHER_SHOPPING_ACTIVITY); },
                 "Value of travel time is used without what it needs: _b_Monetary_Cost");
    Option::_b_Monetary_Cost = -0.5f;
    // With the auto time key gone, SOV stops, naming the person coefficient it lacks.
    chooser._random_parameters.erase(b_IVTT_Auto);
    expect_error([&] { chooser._Value_of_Travel_Time(SOV, OTHER_SHOPPING_ACTIVITY); },
                 "Value of travel time is used without what it needs: person coefficient b_IVTT_Auto");
    chooser._random_parameters.clear();
    // With only b_IVTT_Auto in the map, a full choice lists the other 39 keys in key order, each
    // named by random_mode_parameter_name and joined by ", ".
    set_parameter(b_IVTT_Auto, 0);
    std::string all_but_one;
    for (std::int32_t key = 0; key < 40; ++key)
        if (key != b_IVTT_Auto)
            all_but_one += (all_but_one.empty() ? "person coefficient " : ", person coefficient ") +
                           Activity_Components::Types::random_mode_parameter_name(key);
    expect_error([&] { choose(); }, "Mode choice is used without what it needs: " + all_but_one);
    // The names of the first key, key 29 and the last key pin down the order that the message
    // follows.
    EXPECT_EQ(Activity_Components::Types::random_mode_parameter_name(0), "HBW_ASC_Auto");
    EXPECT_EQ(Activity_Components::Types::random_mode_parameter_name(29), "NHB_ASC_Rail_PnR");
    EXPECT_EQ(Activity_Components::Types::random_mode_parameter_name(39), "b_Wait_Taxi");
}

TEST_F(Mode_Choice, ATripOfAnActivityIsRoutedWithThePersonsValueOfTime)
{
    Option::_b_Monetary_Cost = -0.5f;
    set_parameter(35, -0.02f);
    set_parameter(33, -0.04f);
    Movement_Plan* trip = h.movement_plan();
    trip->activity_plan = activity;
    trip->mode = BUS;
    // update_VOTT reaches the chooser through the activity's person and returns the chooser's
    // value for the trip's mode.
    EXPECT_FLOAT_EQ(trip->update_VOTT(), chooser._Value_of_Travel_Time(BUS, OTHER_SHOPPING_ACTIVITY));
    // set_mode both changes the mode and returns the value for the new mode, which is also stored
    // on the trip.
    EXPECT_FLOAT_EQ(trip->set_mode(WALK), chooser._Value_of_Travel_Time(WALK, OTHER_SHOPPING_ACTIVITY));
    EXPECT_NE(trip->value_of_travel_time, routing().VOT_sov);

    Plan* nobodys = h.plan<Plan>();
    // A plan made without a planner has no person, so the trip falls back to the routing default
    // VOT_sov.
    trip->activity_plan = nobodys;
    EXPECT_FLOAT_EQ(trip->update_VOTT(), routing().VOT_sov);
}

TEST_F(Mode_Choice, InVehicleTimeAdjustment)
{
    // Walk and the multimodal modes expect this propensity whether or not the CAV switch is on.
    h.scenario->non_car_propensity = 0.8f;
    h.scenario->cav_vott_adjustment = 1;
    // The trip's skimmed 5 miles in 10 minutes is 30 mph, a quarter of the way from 20 to 60: (30
    // - 20) / (60 - 20) = 0.25, which gives the expected 1 - 0.55 × 0.25 = 0.8625 for automation
    // level 1.
    h.network->link_speed_class_mph = {60, 20}; // the trip's 5 miles in 10 minutes: 30 mph
    Vehicle car;
    struct Case
    {
        const char* name;
        bool cav;
        Vehicle_Type_Keys mode;
        std::int32_t automation; // of the household's car; -1: no car
        float expected;
    };
    const Case cases[] = {
        {"without the CAV switch a car trip", false, SOV, 2, 1},
        {"without the CAV switch a taxi", false, TAXI, -1, 1},
        {"a multimodal mode takes the propensity", false, BUS, -1, 0.8f},
        {"whatever the switch", true, WALK, 2, 0.8f},
        {"a taxi with the switch", true, TAXI, 2, 1},
        {"a household without automation", true, SOV, 0, 1},
        {"a fully autonomous car, uncongested, planned start", true, SOV, 2, 0.5f},
        {"an automated car at 30 mph between 20 and 60", true, SOV, 1, 1 - 0.55f * 0.25f},
    };
    for (const Case& k : cases)
    {
        h.scenario->do_cav_vott_adjustment = k.cav;
        // The household's vehicles are cleared for each case so that only the case's car, if any,
        // is seen.
        household->vehicles.clear();
        if (k.automation >= 0)
        {
            car.vehicle_characteristics.automation_level = k.automation;
            household->vehicles.push_back(&car);
        }
        const float adj = Person_Components::Implementations::_Value_of_Travel_Time_Adjustment<Model>(
            *person, k.mode, 36000.0f, static_cast<const Plan*>(nullptr), h.location(0), h.location(1));
        EXPECT_FLOAT_EQ(adj, k.expected) << k.name;
    }
    // The car is a local of this test, so the household must not keep a pointer to it after the
    // test ends.
    household->vehicles.clear();
}

TEST_F(Mode_Choice, UtilitiesOfCarCosts)
{
    Option::_b_Monetary_Cost = 1;
    const float per_mile = 3.0f / 25.0f;
    // With the money coefficient at 1 and incomes of 1000 or less, the coefficient is 1 / ln 1000,
    // about 0.1448; SOV's 5 miles at 0.12 $ give 0.6 $ and a utility of about 0.0869.
    const float c = 1 / std::log(1000.0f);
    struct Case
    {
        const char* name;
        Vehicle_Type_Keys mode;
        float income;
        float expected;
    };
    const Case cases[] = {
        {"SOV pays fuel per mile at income 0", SOV, 0, c * per_mile * 5},
        {"at income 500", SOV, 500, c * per_mile * 5},
        {"at income 1000", SOV, 1000, c * per_mile * 5},
        {"HOV pays half", HOV, 0, c * per_mile * 5 / 2},
        {"a household ride too", household_ride, 0, c * per_mile * 5 / 2},
    };
    for (const Case& k : cases)
    {
        household->properties.income = k.income;
        EXPECT_FLOAT_EQ(utility(k.mode), k.expected) << k.name;
    }
    Vehicle car;
    car.vehicle_characteristics.operating_cost_per_mile = 0.5f;
    person->vehicle = &car;
    // The person's own vehicle's cost per mile takes the place of fuel price over efficiency: 0.5
    // × 5 = 2.5 $, about 0.362.
    EXPECT_FLOAT_EQ(utility(SOV), c * 0.5f * 5) << "the person's car's own cost per mile";
    // Cleared again, because the local car ends with the test.
    person->vehicle = nullptr;
}

struct Row_Case
{
    Vehicle_Type_Keys mode;
    bool suburb; // the destination zone's area type is above 3
    float expected;
};

// The transit, park-and-ride, bike and walk rows with every term non-zero, worked out by hand: a person of 30
// with a degree (gender 2) on a home-based shopping trip of 5 miles; the destination zone has 10 miles of road
// in a square mile (road density 0.2) and 5000 households and jobs on 30 developed acres (activity density 0.5);
// non-car propensity 0.5, transfer penalty 5 minutes, money at -0.5 / ln(50000), 0.12 $ a mile.
// BUS 20 min in vehicle, 10 walking, 5 waiting, 2 $, 1 transfer; RAIL 30, 8, 4, 3 $, 2 transfers; PARK_AND_RIDE
// 15, 2, 3, 6 by car, 1.25 $; PARK_AND_RAIL 25, 1, 2, 10 by car, 4 $, 1 transfer.
TEST_F(Mode_Choice, TransitBikeAndWalkUtilities)
{
    const Row_Case cases[] = {
        {BUS, false, -2.092423f}, {BUS, true, -2.942423f},    {RAIL, false, -2.588635f},
        {RAIL, true, -2.588635f}, {PARK_AND_RIDE, false, -2.078173f}, {PARK_AND_RAIL, false, -2.825149f},
        {BIKE, false, -3.016016f}, {WALK, false, -2.484102f},
    };
    const auto coefficients = []
    {
        // std::tie yields references to the 17 static coefficients, so one assignment can set them
        // all and another can put them back.
        return std::tie(Option::_b_Age_PT_Walk, Option::_b_ActivityDensityAtDestBG_PT_Walk, Option::_b_Age_Rail_Walk,
                        Option::_b_EduBachGradProf_Bike, Option::_b_RoadNtwkDensityAtDestBG_Bike, Option::_b_Age_Bike,
                        Option::_b_female_bike, Option::_b_ActivityDensityAtDestBG_Bike,
                        Option::_b_EduBachGradProf_Walk, Option::_b_RoadNtwkDensityAtDestBG_Walk, Option::_b_Age_Walk,
                        Option::_b_ActivityDensityAtDestBG_PT_PnR, Option::_b_ActivityDensityAtDestBG_Rail_PnR,
                        Option::_HBW_PT_Walk_In_Suburbs, Option::_HBO_PT_Walk_In_Suburbs,
                        Option::_NHB_PT_Walk_In_Suburbs, Option::_bTT_multiplier_suburb);
    };
    // A copy of the 17 values, put back at the end, because the destructor does not restore these
    // statics.
    const std::tuple<float, float, float, float, float, float, float, float, float, float, float, float, float,
                     float, float, float, float>
        saved = coefficients();
    coefficients() = std::make_tuple(0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, -0.7f, 0.8f, 0.9f, 1.1f, 1.2f, 1.3f, 1.4f,
                                   -9.0f, -0.25f, -8.0f, 1.5f);
    Option::_b_Monetary_Cost = -0.5f;
    const std::pair<std::int32_t, float> keyed[] = {{30, -0.03f}, {32, -0.05f}, {33, -0.07f}, {35, -0.02f},
                                                   {36, -0.015f}, {37, -0.04f}, {38, -0.06f}};
    for (const auto& [key, value] : keyed)
        set_parameter(key, value);
    // The trip from home to shopping is home-based other, so its constants sit in the HBO block,
    // at HBO_ASC_Auto plus each mode's offset.
    set_parameter(HBO_ASC_Auto + ASC_PT_Walk, -1);
    set_parameter(HBO_ASC_Auto + ASC_Rail_Walk, -1.5f);
    set_parameter(HBO_ASC_Auto + ASC_PT_PnR, -2);
    set_parameter(HBO_ASC_Auto + ASC_Rail_PnR, -2.5f);
    set_parameter(HBO_ASC_Auto + ASC_Bike, -3);
    set_parameter(HBO_ASC_Auto + ASC_Walk, 0.5f);
    person->properties.age = 30;
    person->properties.gender = 2;
    person->properties.education = 21;
    h.scenario->non_car_propensity = 0.5f;
    routing().transferPenalty = 300;
    auto& zone = *h.location(1)->zone;
    // 1609.344 m squared, in square metres.
    zone.area = 2589988.110336f;        // a square mile
    zone.road_length = 16093.44f;        // 10 miles
    // 30 acres of 4046.856 square metres each.
    zone.residential_area = 4046.856f * 30;
    // 3000 households and 2000 jobs make the 5000 of the activity density.
    zone.pop_households = 3000;
    zone.employment_total = 2000;
    const auto part = [](LOS& los, Vehicle_Type_Keys m, float ivt, float walk, float by_car, float wait, float fare,
                         float transfers)
    {
        auto* t = los.GetOrAllocateTransitLOS(m);
        // The rows are given in minutes and dollars; times are stored in seconds.
        t->ivttime = ivt * 60;
        t->walk_acc_egr_time = walk * 60;
        t->auto_acc_egr_time = by_car * 60;
        t->wait_time = wait * 60;
        t->fare = fare;
        t->transfers = transfers;
    };
    set_trip(
        [&](LOS& los)
        {
            los.auto_los = {600, 1, 5};
            part(los, BUS, 20, 10, 0, 5, 2, 1);
            part(los, RAIL, 30, 8, 0, 4, 3, 2);
            part(los, PARK_AND_RIDE, 15, 2, 6, 3, 1.25f, 0);
            part(los, PARK_AND_RAIL, 25, 1, 10, 2, 4, 1);
            part(los, RIDE_AND_UNPARK, 10, 0, 0, 0, 0, 0); // the way back to the car, so that it can be taken
        });
    // Only the destination's area type changes between the rows of a mode, so any difference
    // between them comes from the suburban terms.
    for (const Row_Case& k : cases)
    {
        zone.area_type = k.suburb ? 4 : 3;
        // The expected values are worked to six decimals, so a tolerance of 1e-4 is used rather
        // than a float comparison.
        EXPECT_NEAR(utility(k.mode), k.expected, 1e-4) << "mode " << k.mode << (k.suburb ? " in the suburbs" : "");
    }
    coefficients() = saved;
}

struct Period_Case
{
    float hour;                          // of the start
    std::int32_t transit_block, auto_block; // 1 to 4
};

// A trip to a place not yet chosen takes the origin zone's averages of the start's time-of-day period (periods
// from 6, 9, 15 and 19 h): transit and car blocks swap in the two middle periods, ride-hailing-and-ride always
// takes the park-and-ride block 4.
TEST_F(Mode_Choice, UnplannedPlaceTakesTheOriginZonesAveragesOfThePeriod)
{
    using Measures = std::remove_reference_t<decltype(person->household->Home_Location()->zone->accessibility)>;
    // Five endpoints make four periods; a start before 6 h falls into the last block, as the case
    // at 3 h expects.
    h.scenario->time_of_day_period_endpoint_hours = {units::time::hour_t(6), units::time::hour_t(9),
                                                     units::time::hour_t(15), units::time::hour_t(19),
                                                     units::time::hour_t(24)};
    Measures& m = h.location(0)->zone->accessibility;
    for (std::size_t b = 0; b < 4; ++b)
    {
        // Each block gets its own value, 100 s times the block number, so a wrong block shows in
        // the result.
        m.avg_ttime_auto[b] = 100.0f * (b + 1);
        m.avg_cost_auto[b] = float(b + 1);
        for (std::size_t kind = 0; kind < 4; ++kind)
        {
            // The value carries both the transit kind and the block, for example 2030 for the
            // second kind in block 3, so any mix-up of either shows.
            m.transit[kind][b].ivtt = 1000.0f * (kind + 1) + 10.0f * (b + 1);
            m.transit[kind][b].wait = 2000.0f * (kind + 1) + 10.0f * (b + 1);
        }
    }
    // 5 miles, in metres.
    m.avg_distance = 8046.72f; // 5 miles
    m.avg_bike_ttime = 100;
    m.avg_walk_ttime = 1000;
    // A revision other than done_revision makes the place count as not yet chosen, so the chooser
    // takes the origin zone's averages instead of the skims.
    activity->location_revision = velmora::Revision(100, 2);
    // At 12 h, transit reads block 2 and the car block 3; at 17 h, 3 and 2. The two middle periods
    // swap.
    const Period_Case cases[] = {{7, 1, 1}, {12, 2, 3}, {17, 3, 2}, {21, 4, 4}, {3, 4, 4}};
    for (const Period_Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << "start at " << k.hour << " h");
        activity->start_time = k.hour * 3600;
        chooser.Define_Travel_Context(activity);
        const LOS& los = *chooser._los;
        EXPECT_FLOAT_EQ(los.auto_los.auto_ttime, 100.0f * k.auto_block);
        EXPECT_FLOAT_EQ(los.auto_los.auto_cost, float(k.auto_block));
        EXPECT_NEAR(los.auto_los.auto_distance, 5, 1e-5);
        std::int32_t kind = 0;
        for (Vehicle_Type_Keys mode : {BUS, RAIL, PARK_AND_RIDE, PARK_AND_RAIL})
        {
            ++kind;
            EXPECT_FLOAT_EQ(los._ivttime(mode), 1000.0f * kind + 10.0f * k.transit_block) << mode;
            EXPECT_FLOAT_EQ(los._wait_time(mode), 2000.0f * kind + 10.0f * k.transit_block) << mode;
        }
        // 3040 is kind 3 in block 4, whatever the hour.
        EXPECT_FLOAT_EQ(los._ivttime(TNC_AND_RIDE), 3040);
        // The bike and walk distances are the zone's average times times the routing speeds.
        EXPECT_FLOAT_EQ(chooser._bike_distance, 100 * routing().bikeSpeed);
        EXPECT_FLOAT_EQ(chooser._walk_distance, 1000 * routing().walkSpeed);
    }
}

TEST_F(Mode_Choice, AnOutlyingUtilityIsLoggedAndKept)
{
    // A constant of 150 is far enough out that the utility is logged, and it is kept as it is.
    set_parameter(HBO_ASC_Auto + ASC_Auto, 150);
    auto& root = log4cpp::Category::getRoot();
    const auto priority = root.getPriority();
    // The record is written at DEBUG, so the root priority is lowered for the capture and put back
    // afterwards.
    root.setPriority(log4cpp::Priority::DEBUG);
    std::string text;
    {
        // The capture lives only in this block; its text is copied before it goes out of scope.
        Log_Capture log;
        EXPECT_FLOAT_EQ(utility(SOV), 150);
        text = log.text();
    }
    root.setPriority(priority);
    EXPECT_NE(text.find("DEBUG  # Person=-1, mode=SOV, u=150\n"), std::string::npos) << text;
    EXPECT_NE(text.find(", IVT_Bike="), std::string::npos) << text;
    // The trip's constants (home-based other: the auto constant is 150) by name, the time coefficients and
    // the class's 37 coefficients in their order.
    const auto third = text.find("DEBUG  # Person=-1, paramaters: ASC_Bike=0, ASC_Walk=0, ASC_Taxi=0, ");
    ASSERT_NE(third, std::string::npos) << text;
    const std::string line = text.substr(third, text.find('\n', third) - third);
    EXPECT_NE(line.find(", ASC_Auto=150, ASC_GetRide=0, ASC_GetRide_HH=0, b_IVTT_Auto=0, "), std::string::npos) << line;
    EXPECT_NE(line.find(", b_Wait_Taxi=0, HBW_ASC_TNC_AND_RIDE=0, "), std::string::npos) << line;
    EXPECT_NE(line.find(", b_Monetary_Cost=0, b_Monetary_Cost_Mandatory=0, bTT_multiplier_suburb=1, "),
              std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - std::string(", b_Has_License_Taxi=0").size()), ", b_Has_License_Taxi=0");
    // One "=" for Person, 10 constants, 10 time coefficients and 37 class coefficients: 58 in all.
    EXPECT_EQ(std::count(line.begin(), line.end(), '='), 1 + 10 + 10 + 37) << line; // with "Person="
    // A mode without a row of its own stops the utility.
    expect_error([&] { utility(TRUCK); }, "UNKNOWN MODE TYPE.");
}

TEST_F(Mode_Choice, AnOperatorReplacingPrivateCarsTakesTheCarRidesAway)
{
    // One car in the household, and a second member of 45, so car trips and household rides are
    // both on offer before an operator is added.
    household->properties.number_of_vehicles = 1;
    h.person(household, 45, 3);
    struct Case
    {
        const char* name;
        std::initializer_list<std::size_t> served;
        bool replaces;
        bool taxi, cars;
    };
    const Case cases[] = {
        {"serving both zones and replacing cars", {0, 1}, true, true, false},
        {"serving both zones, keeping cars", {0, 1}, false, true, true},
        {"serving the origin only", {0}, true, false, true},
    };
    for (const Case& k : cases)
    {
        // The network's lists are emptied for each case; the operators from earlier cases stay in
        // the deque but are no longer registered.
        h.network->tnc_operators = {};
        tnc_operator(k.served, k.replaces);
        chooser.Define_Travel_Context(activity);
        EXPECT_EQ(chooser._taxi_available, k.taxi) << k.name;
        EXPECT_EQ(chooser._sov_available, k.cars) << k.name;
        EXPECT_EQ(chooser._hov_available, k.cars) << k.name;
        EXPECT_EQ(chooser._hh_hov_available, k.cars) << k.name;
    }
}

// The ride-hailing waits and first/last-mile access under tnc_feedback, from the network's hourly tables.
TEST_F(Mode_Choice, FedBackRideHailingWaitsAndAccess)
{
    // Below, a share of 0.25 and 5 attempts are each at their cutoff and give no failure.
    h.scenario->fmlm_success_prop_cutoff = 0.25f;
    h.scenario->fmlm_min_attempts_cutoff = 5;
    // 300 s is the 5 minutes that the taxi waits without feedback.
    h.network->zones_by_index.at(0)->tnc_wait_time = 300;
    set_trip(
        [](LOS& los)
        {
            los.auto_los = {600, 0, 5};
            auto* part = los.GetOrAllocateTransitLOS(TNC_AND_RIDE);
            part->ivttime = 600;
            part->auto_acc_egr_time = 600;
        });
    // With both coefficients at 1 and the adjustments at 1, the utility is the sum of the minutes.
    set_parameter(b_Wait_Taxi, 1);
    set_parameter(b_IVTT_Taxi, 1);
    h.scenario->rideshare_vott_adjustment = 1;
    h.scenario->tncandride_vott_adjustment = 1;
    // 2 zones by 24 hours, all zero, the shape of every hourly table here.
    const std::vector<std::vector<float>> hours(2, std::vector<float>(24, 0.0f));
    struct Case
    {
        const char* name;
        bool feedback;
        float start;
        std::function<void(Mode_Choice&)> tables;
        Vehicle_Type_Keys mode;
        float expected;
    };
    // The table is indexed series, then zone index, then hour; at 10:00 the origin zone has 7 and
    // 9 minutes, of which the larger, 9, is expected.
    const auto waits = [hours](Mode_Choice& f)
    {
        auto& series = f.h.network->tnc_wait_series;
        series = {hours, hours};
        // Seconds, taken as minutes by the utility.
        series[0][0][10] = 7 * 60;
        series[1][0][10] = 9 * 60;
        series[0][0][23] = 4 * 60;
        series[1][1][10] = 99 * 60; // the destination zone's
    };
    // The origin (zone index 0) or the destination (1) serves few of its many first/last-mile requests at 10:00.
    const auto failing = [hours](std::size_t zone, float share, float attempts)
    {
        return [=](Mode_Choice& f)
        {
            // Attempts stay 0 and shares 1 everywhere except the one zone and hour, so only that
            // cell can fail.
            f.h.network->fmlm_attempts = hours;
            f.h.network->fmlm_success_share = std::vector<std::vector<float>>(2, std::vector<float>(24, 1.0f));
            f.h.network->fmlm_success_share[zone][10] = share;
            f.h.network->fmlm_attempts[zone][10] = attempts;
            // The operator gives first/last-mile service; the last case registers one without it.
            f.tnc_operator({0, 1}, false, true);
        };
    };
    const Case cases[] = {
        {"without feedback the taxi waits the zone's default", false, 36000, waits, TAXI, 5},
        {"with it the larger series of the origin zone at the hour", true, 36000, waits, TAXI, 9},
        {"an hour past the day's end reads hour 23", true, 90000, waits, TAXI, 4},
        {"without feedback the access takes its skimmed minutes", false, 36000, failing(0, 0.1f, 10), TNC_AND_RIDE,
         10},
        {"with it a failing origin gives 1000", true, 36000, failing(0, 0.1f, 10), TNC_AND_RIDE, 1000},
        {"or a failing destination", true, 36000, failing(1, 0.1f, 10), TNC_AND_RIDE, 1000},
        {"a share at the cutoff is no failure", true, 36000, failing(0, 0.25f, 10), TNC_AND_RIDE, 10},
        {"attempts at the cutoff are too few to tell", true, 36000, failing(0, 0.1f, 5), TNC_AND_RIDE, 10},
        {"another hour is not failing", true, 39600, failing(0, 0.1f, 10), TNC_AND_RIDE, 10},
        {"without an operator of first/last-mile service", true, 36000,
         [&](Mode_Choice& f)
         {
             failing(0, 0.1f, 10)(f);
             f.h.network->tnc_operators = {};
             f.tnc_operator({0, 1}, false, false);
         },
         TNC_AND_RIDE, 10},
    };
    for (const Case& k : cases)
    {
        // A case's tables function may add an operator, so the lists are emptied first and
        // ride-hailing is switched on again.
        h.network->tnc_operators = {};
        h.scenario->use_tnc_system = true;
        h.scenario->tnc_feedback = k.feedback;
        activity->start_time = k.start;
        // The tables are filled after the start is set and before the utility is computed, so they
        // are read for the case's hour.
        k.tables(*this);
        // The taxi's in-vehicle term (P[34] x 10 minutes) comes along with the wait.
        const float in_vehicle = k.mode == TAXI ? 10.0f : 0.0f;
        EXPECT_FLOAT_EQ(utility(k.mode), k.expected + in_vehicle) << k.name;
    }
    // With empty tables, the zone's lookup throws std::out_of_range under feedback.
    h.network->tnc_wait_series = {};
    EXPECT_THROW(utility(TAXI), std::out_of_range) << "a zone outside the tables";
}

// Under tnc_feedback an e-scooter takes the place of the drawn mode only where the network's hourly e-scooter
// value of the origin zone is not 0.
TEST_F(Mode_Choice, FedBackScooterValueGatesTheScooterInPlaceOfTheDrawnMode)
{
    Agency agency;
    // The agency serves both zones.
    agency.service_area = {true, true};
    h.network->micromobility_agencies.push_back(&agency);
    h.scenario->use_micromobility = true;
    h.scenario->use_tnc_system = true;
    person->properties._micromobility_user_type = 3;
    // 0.3 km converted to miles; with the walk constant at 50, the logit picks WALK.
    set_trip([](LOS& los) { los.auto_los = {600, 0, 0.3f / 1.609344f}; }); // walked
    set_parameter(HBO_ASC_Auto + ASC_Walk, 50);
    routing().walkThreshold = 1000;
    // 1 in every zone and hour, except the origin zone at 10:00.
    std::vector<std::vector<float>> scooters(2, std::vector<float>(24, 1.0f));
    scooters[0][10] = 0;
    h.network->micromobility_feedback = scooters;
    struct Case
    {
        const char* name;
        bool feedback;
        float start;
        bool may_ride;
    };
    const Case cases[] = {
        {"without feedback", false, 36000, true},
        {"with feedback, a zone-hour with scooters", true, 39600, true},
        {"with feedback, a zone-hour without", true, 36000, false},
    };
    int rides = 0;
    for (const Case& k : cases)
        for (std::uint64_t seed = 1; seed <= 20; ++seed)
        {
            h.scenario->tnc_feedback = k.feedback;
            activity->start_time = k.start;
            chooser._random_engine.seed(seed, seed, seed);
            // A copy of the engine, seeded like the chooser's, replays its draws without moving
            // the chooser's own engine.
            auto draws = chooser._random_engine;
            draws.get_rand(); // the logit's
            // The second draw decides the scooter: below 0.6, the walk becomes MICROM_NODOCK, when
            // the case allows it.
            const bool rides_scooter = k.may_ride && draws.get_rand() < 0.6;
            rides += rides_scooter ? 1 : 0;
            EXPECT_EQ(choose(), rides_scooter ? MICROM_NODOCK : WALK) << k.name << ", seed " << seed;
        }
    // At least one of the seeds must actually take a scooter, so the gate is tested in both
    // directions.
    EXPECT_GT(rides, 0);
    // The agency is a local, so the network must not keep its pointer past the test.
    h.network->micromobility_agencies.clear();
}

// A case of the drawn mode: what to set, whether all modes are permitted, and the mode expected.
struct Draw_Case
{
    const char* name;
    std::function<void(Mode_Choice&)> setup;
    Vehicle_Type_Keys expected;
    // When false, every mode group is shut out of the choice.
    bool all_permitted = true;
};

void trip_of_km(Mode_Choice& f, float km)
{
    // The kilometres are converted to miles for the car's skimmed distance; 600 s of travel time.
    f.set_trip([km](LOS& los) { los.auto_los = {600, 0, km / 1.609344f}; });
}

void with_cars(Mode_Choice& f, std::int32_t cars, std::int32_t bicycles = 0)
{
    f.household->properties.number_of_vehicles = cars;
    f.household->properties.number_of_bicycles = bicycles;
}

// Static, so the pointer pushed into a household's vehicles stays valid after setup returns; level
// 2 is the level that the in-vehicle cases call fully autonomous.
Vehicle& fully_autonomous_car()
{
    static Vehicle car;
    car.vehicle_characteristics.automation_level = 2;
    return car;
}

const Draw_Case draw_cases[] = {
    {"a 15-year-old's 0.3 km trip walks below the walking limit",
     [](Mode_Choice& f)
     {
         f.person->properties.age = 15;
         trip_of_km(f, 0.3f);
     },
     WALK},
    {"and rides along above it",
     [](Mode_Choice& f)
     {
         f.person->properties.age = 15;
         trip_of_km(f, 0.3f);
         Mode_Choice::routing().walkThreshold = 500;
         Mode_Choice::routing().rail_walkThreshold = 500;
     },
     HOV},
    {"a 16-year-old's goes through the logit",
     [](Mode_Choice& f)
     {
         f.person->properties.age = 16;
         trip_of_km(f, 0.3f);
         // At 16, the same trip is no longer settled by the walking limit, and the taxi constant
         // of 50 decides it.
         f.set_parameter(HBO_ASC_Auto + ASC_Taxi, 50);
     },
     TAXI},
    {"a household without a car gets no SOV",
     [](Mode_Choice& f)
     {
         // The household has no car, so SOV is not offered despite its higher constant, and the
         // ride at 25 wins.
         f.set_parameter(HBO_ASC_Auto + ASC_Auto, 50);
         f.set_parameter(HBO_ASC_Auto + ASC_GetRide, 25);
     },
     HOV},
    {"a fully autonomous car is offered although no car is free",
     [](Mode_Choice& f)
     {
         // The household still has no free car; only the autonomous vehicle in its list makes SOV
         // available.
         f.household->vehicles.push_back(&fully_autonomous_car());
         f.set_parameter(HBO_ASC_Auto + ASC_Auto, 50);
         f.set_parameter(HBO_ASC_Auto + ASC_GetRide, 25);
     },
     SOV},
    {"a drawn car trip of 0.15 miles is cycled with a bicycle",
     [](Mode_Choice& f)
     {
         // 0.15 miles, with the car constant at 50, is drawn as a car trip and then replaced: by
         // BIKE when the household has a bicycle, by WALK when it has none.
         with_cars(f, 1, 1);
         trip_of_km(f, 0.15f * 1.609344f);
         f.set_parameter(HBO_ASC_Auto + ASC_Auto, 50);
     },
     BIKE},
    {"and walked without",
     [](Mode_Choice& f)
     {
         with_cars(f, 1, 0);
         trip_of_km(f, 0.15f * 1.609344f);
         f.set_parameter(HBO_ASC_Auto + ASC_Auto, 50);
     },
     WALK},
    {"a drawn household ride is returned as HOV",
     [](Mode_Choice& f)
     {
         with_cars(f, 1);
         // A second member makes the household ride possible; its constant of 50 draws it, and it
         // is returned as HOV.
         f.h.person(f.household, 45, 3);
         f.set_parameter(HBO_ASC_Auto + ASC_GetRide_HH, 50);
     },
     HOV},
    {"a context that offers nothing fails",
     [](Mode_Choice& f)
     {
         // The next activity, driven to, leaves no time for a visit home: no ride and no bicycle.
         Plan* next = f.plan(OTHER_SHOPPING_ACTIVITY, 40000, f.h.location(1));
         // The next activity at 40000 s, with its mode already done as SOV.
         next->mode = SOV;
         next->mode_revision = Activity_Components::Implementations::done_revision();
         // With every group shut out and this bike threshold, nothing is left, and FAIL_MODE is
         // returned.
         Mode_Choice::routing().bikeThreshold = 1000;
     },
     FAIL_MODE, false},
    {"walking to the bus is decided before the bus is routed",
     [](Mode_Choice& f)
     {
         f.skims.reset();
         // The skims are rebuilt with the extra flag, after the old ones are destroyed.
         f.skims.emplace(f.h, true);
         // In-vehicle times of a day and more are kept as skimmed, not routed.
         f.set_trip(
             [](LOS& los)
             {
                 los.auto_los = {600, 0, 5};
                 for (auto mode : {BUS, RAIL})
                 {
                     auto* part = los.GetOrAllocateTransitLOS(mode);
                     // 90000 s is more than a day.
                     part->ivttime = 90000;
                     part->walk_acc_egr_time = 300;
                 }
             });
         // The router is switched on for mode choice, and the walk time coefficient makes walking
         // to the bus count; BUS is expected.
         f.h.scenario->use_router_on_mode_choice = true;
         f.set_parameter(b_IVTT_Walk, -0.05f);
         f.set_parameter(HBO_ASC_Auto + ASC_PT_Walk, 50);
     },
     BUS},
    {"an operator serving the trip that replaces private cars leaves the car out",
     [](Mode_Choice& f)
     {
         with_cars(f, 1);
         f.tnc_operator({0, 1}, true);
         f.set_parameter(HBO_ASC_Auto + ASC_Auto, 50);
         // The walk constant of -50 keeps WALK from winning once the car is left out, so TAXI is
         // drawn.
         f.set_parameter(HBO_ASC_Auto + ASC_Walk, -50);
     },
     TAXI},
    {"one that keeps them leaves the car",
     [](Mode_Choice& f)
     {
         with_cars(f, 1);
         f.tnc_operator({0, 1}, false);
         f.set_parameter(HBO_ASC_Auto + ASC_Auto, 50);
     },
     SOV},
    {"an operator that does not serve the destination offers no taxi",
     [](Mode_Choice& f)
     {
         with_cars(f, 1);
         // The operator serves the origin only, so it offers no taxi and takes no cars away; SOV
         // at 25 wins over the taxi's 50.
         f.tnc_operator({0}, true);
         f.set_parameter(HBO_ASC_Auto + ASC_Taxi, 50);
         f.set_parameter(HBO_ASC_Auto + ASC_Auto, 25);
     },
     SOV},
    {"a drawn household ride becomes a taxi when the network's first operator replaces cars",
     [](Mode_Choice& f)
     {
         with_cars(f, 1);
         f.h.person(f.household, 45, 3);
         // Only the network's first operator decides whether the drawn household ride becomes a
         // taxi, and the second one serves the trip.
         f.tnc_operator({0}, true); // first, but not serving the trip: the ride stays on offer
         f.tnc_operator({0, 1}, false);
         f.set_parameter(HBO_ASC_Auto + ASC_GetRide_HH, 50);
     },
     TAXI},
    {"a child's ride along becomes a taxi of an operator replacing cars on the way there and back",
     [](Mode_Choice& f)
     {
         f.person->properties.age = 15;
         trip_of_km(f, 0.3f);
         Mode_Choice::routing().walkThreshold = 500;
         Mode_Choice::routing().rail_walkThreshold = 500;
         // The operator replaces cars and serves both zones, so the child's ride along becomes
         // TAXI.
         f.tnc_operator({0, 1}, true);
     },
     TAXI},
    {"not with an operator that keeps private cars",
     [](Mode_Choice& f)
     {
         f.person->properties.age = 15;
         trip_of_km(f, 0.3f);
         Mode_Choice::routing().walkThreshold = 500;
         Mode_Choice::routing().rail_walkThreshold = 500;
         f.tnc_operator({0, 1}, false);
     },
     HOV},
    {"and a child's walk stays a walk",
     [](Mode_Choice& f)
     {
         f.person->properties.age = 15;
         trip_of_km(f, 0.3f);
         // No thresholds are changed here, so the 0.3 km trip walks and the operator does not
         // change it.
         f.tnc_operator({0, 1}, true);
     },
     WALK},
};

// The fixture combined with a case parameter, so every entry of draw_cases runs on a fresh
// fixture.
class Mode_Draw : public Mode_Choice, public testing::WithParamInterface<Draw_Case>
{
};

// gtest prints a case by its name rather than by its bytes.
void PrintTo(const Draw_Case& k, std::ostream* out) { *out << k.name; }

TEST_P(Mode_Draw, DrawnMode)
{
    const Draw_Case& k = GetParam();
    k.setup(*this);
    // Either all groups are permitted or none is.
    const auto m = k.all_permitted ? choose() : choose(false, false, false, false, false, false);
    EXPECT_EQ(m, k.expected) << k.name;
    // After the choice, the chooser holds no context.
    EXPECT_EQ(chooser._los, nullptr);
}

// Each entry of draw_cases becomes one test, named by PrintTo.
INSTANTIATE_TEST_SUITE_P(Cases, Mode_Draw, testing::ValuesIn(draw_cases));
} // namespace
