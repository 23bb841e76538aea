// The timing chooser: the period draw, the regret utilities and their travel times, the start and duration
// drawn from the type's tables and their fitting into the schedule's gaps.
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Person_Harness.h"
#include "activity_simulator/choice/Timing_Test_Model.h"
#include "traffic_simulator/Skim_Test_Support.h"

namespace
{
using namespace person_test;
using namespace Person_Components::Implementations::Timing_Choice_Types;
using namespace Activity_Components::Types;
namespace Modes = Vehicle_Components::Types;
using Accessibility = Zone_Components::Types::Zone_Accessibility;
using Skimming = Network_Skimming_Components::Implementations::Basic_Network_Skimming_Implementation;
// Regret of a period against one with the same travel time: ln(1 + e^0) = ln 2.
const float ln2 = std::log(2.0f);

// A person at home at location 0 (zone 1) with a timing chooser and a plan of the type, nothing planned.
struct Timing : ::testing::Test
{
    // The coefficients and tables are static members shared by every chooser, so they are zeroed
    // before each test; the chooser reaches the person and the fake mode chooser through the
    // planner wired here.
    Timing()
    {
        reset_timing_chooser();
        person = h.person(h.household(0), 40);
        planner.person = person;
        planner.mode_chooser = &modes;
        chooser._planner = &planner;
        // A fixed seed makes the draws repeat from run to run.
        chooser._rng.seed(7, 7, 7);
        plan = h.plan<Plan>(person->planner);
        plan->activity_type = OTHER_ACTIVITY;
        plan->active = true;
        // A default-constructed accessibility, so no travel time carries over from an earlier
        // test.
        home_zone().accessibility = Accessibility{};
    }
    ~Timing() override
    {
        // The skims member is declared last and so is destroyed first; clearing the network's
        // pointer in the body leaves the network pointing at nothing once the members go.
        h.network->skims = nullptr;
        reset_timing_chooser();
    }

    Zone_Components::Implementations::Zone_Implementation& home_zone() const { return *h.location(0)->zone; }

    // Marks the mode as decided; with a revision not yet done the travel times fall back to SOV,
    // as the travel-time test shows.
    void plan_mode(Modes::Vehicle_Type_Keys mode)
    {
        plan->mode = mode;
        plan->mode_revision = Activity_Components::Implementations::done_revision();
    }

    Person_Harness h;
    Person* person = nullptr;
    Fake_Mode_Chooser modes;
    Fake_Planner planner;
    Timing_Chooser chooser;
    Plan* plan = nullptr;
    skim_test::Skims_Holder skims;
};

// Equal utilities give each period 1/6: 0.17 passes 1/6 ≈ 0.167 and lands in AMOFFPEAK, 0.49 stays
// under 3/6 in PMOFFPEAK, and 0.8 stays under 5/6 in EVENING.
TEST(Timing_Period_Draw, TheFirstCumulativeSumAboveTheDrawWinsAndNightTakesTheRest)
{
    const std::array<float, PERIODS> equal{};
    // The five sixths are summed in float, so the boundary cases test the exact float cumulative
    // value: just below it gives EVENING and at it gives NIGHT, since the winning sum must lie
    // above the draw.
    float first_five = 0;
    for (int p = 0; p < NIGHT; ++p)
        first_five += 1.0f / 6.0f;
    // With NaN utilities no cumulative sum compares above the draw, so NIGHT takes it.
    const std::array<float, PERIODS> nan{NAN, NAN, NAN, NAN, NAN, NAN};
    const struct
    {
        std::array<float, PERIODS> utilities;
        double u;
        Period expected;
    } cases[] = {
        {equal, 0.0, AMPEAK},
        {equal, 0.17, AMOFFPEAK},
        {equal, 0.49, PMOFFPEAK},
        {equal, 0.51, PMPEAK},
        {equal, 0.8, EVENING},
        {equal, std::nextafter(static_cast<double>(first_five), 0.0), EVENING},
        {equal, first_five, NIGHT},
        {equal, 0.9999, NIGHT},
        {{-1e30f, -1e30f, -1e30f, -1e30f, 0, -1e30f}, 0.999, EVENING},
        {nan, 0.0, NIGHT},
    };
    // Utilities of -1e30 leave EVENING almost all the probability, so even a draw of 0.999 falls
    // in it.
    for (const auto& c : cases)
        EXPECT_EQ(draw_period(c.utilities, c.u), c.expected) << "u = " << c.u;
}

// Each other period j adds ln(1 + exp(beta·(x_j − x_i))) to period i's regret; equal times make
// every term ln 2 whatever beta is.
TEST(Timing_Period_Draw, RegretSumsOverTheOtherPeriods)
{
    const std::array<float, PERIODS> same{5, 5, 5, 5, 5, 5};
    for (float beta : {-2.0f, 0.0f, 0.7f})
        EXPECT_NEAR(regret(same, PMPEAK, beta), 5 * ln2, 1e-6);
    // One period 10 minutes slower than the other five: it regrets them, they barely regret it.
    const std::array<float, PERIODS> slow_evening{5, 5, 5, 5, 15, 5};
    // For EVENING each of the five others gives −1·(5 − 15) = 10, a term of ln(1 + e^10).
    EXPECT_NEAR(regret(slow_evening, EVENING, -1.0f), 5 * std::log(1 + std::exp(10.0)), 1e-3);
    // For AMPEAK the four equal periods give ln 2 each, and EVENING gives −1·(15 − 5) = −10.
    EXPECT_NEAR(regret(slow_evening, AMPEAK, -1.0f), 4 * ln2 + std::log(1 + std::exp(-10.0)), 1e-5);
}

// The multiples count each period's regret terms, entered negated: one for AMPEAK and EVENING, two
// for PMOFFPEAK and PMPEAK, three for AMOFFPEAK and none for NIGHT.
TEST_F(Timing, ZeroCoefficientsLeaveOnlyTheRegretCountsApart)
{
    home_zone().accessibility.avg_ttime_auto = {600, 900, 1200, 300};
    home_zone().accessibility.avg_ttime_var_auto = {0.1f, 0.2f, 0.3f, 0.4f};
    const auto u = chooser._Period_Utilities(plan);
    // With every coefficient 0 each regret term is 5 ln 2, whatever the travel times.
    const std::array<float, PERIODS> expected{-5 * ln2, -15 * ln2, -10 * ln2, -10 * ln2, -5 * ln2, 0};
    for (int p = 0; p < PERIODS; ++p)
        EXPECT_NEAR(u[p], expected[p], 1e-5) << p;
}

TEST_F(Timing, TravelTimesWithoutADestinationComeFromTheHomeZonesAverages)
{
    auto& a = home_zone().accessibility;
    // The four auto averages are seconds for AM peak, PM peak, off-peak and night; the six periods
    // read them as minutes, both off-peak periods from the third and EVENING and NIGHT from the
    // night one, so 600 s gives AMPEAK 10 minutes; the variances pass through unchanged.
    a.avg_ttime_auto = {600, 900, 1200, 300};
    a.avg_ttime_var_auto = {0.1f, 0.2f, 0.3f, 0.4f};
    // Transit time is the sum of the six components in seconds: 60 + 120 + 180 = 360 s gives BUS 6
    // minutes at AMPEAK. Transit carries no variance.
    a.transit[Accessibility::TRANSIT][Accessibility::AM_PEAK] = {60, 120, 0, 180, 0, 0};
    a.transit[Accessibility::TRANSIT][Accessibility::PM_PEAK] = {600, 0, 0, 0, 0, 0};
    a.transit[Accessibility::TRANSIT][Accessibility::OFF_PEAK] = {1200, 0, 0, 0, 0, 0};
    a.transit[Accessibility::TRANSIT][Accessibility::NIGHT] = {0, 0, 60, 0, 0, 0};
    // Park-and-rail has only AM peak components; periods whose components sum to 0 read as no
    // connection, which is INFINITY.
    a.transit[Accessibility::PARK_AND_RAIL][Accessibility::AM_PEAK] = {0, 0, 0, 3000, 0, 0};
    using P = std::array<float, PERIODS>;
    const struct
    {
        Modes::Vehicle_Type_Keys mode;
        bool planned;
        P tt, ttv;
    } cases[] = {
        // AMPEAK, AMOFFPEAK, PMOFFPEAK, PMPEAK, EVENING, NIGHT
        {Modes::SOV, false, {10, 20, 20, 15, 5, 5}, {0.1f, 0.3f, 0.3f, 0.2f, 0.4f, 0.4f}},
        {Modes::BUS, false, {10, 20, 20, 15, 5, 5}, {0.1f, 0.3f, 0.3f, 0.2f, 0.4f, 0.4f}}, // not planned: SOV
        {Modes::BUS, true, {6, 20, 20, 10, 1, 1}, {}},
        {Modes::PARK_AND_RAIL, true, {50, INFINITY, INFINITY, INFINITY, INFINITY, INFINITY}, {}},
        {Modes::BIKE, true, {15, 15, 15, 15, 15, 15}, {}},
        {Modes::WALK, true, {50, 50, 50, 50, 50, 50}, {}},
        {Modes::HOV, true, {10, 20, 20, 15, 5, 5}, {0.1f, 0.3f, 0.3f, 0.2f, 0.4f, 0.4f}},
    };
    // Bike and walk take fixed times of 15 and 50 minutes whatever the zone, while HOV reads the
    // auto averages as SOV does.
    for (const auto& c : cases)
    {
        plan->mode = c.mode;
        plan->mode_revision = c.planned ? Activity_Components::Implementations::done_revision()
                                        : velmora::Revision(1, 2); // still to run
        const auto [tt, ttv] = chooser._Travel_Times(plan);
        for (int p = 0; p < PERIODS; ++p)
        {
            EXPECT_FLOAT_EQ(tt[p], c.tt[p]) << c.mode << " " << c.planned << " period " << p;
            EXPECT_FLOAT_EQ(ttv[p], c.ttv[p]) << c.mode << " " << c.planned << " period " << p;
        }
    }
    // Without a destination no value of time is needed, so the mode chooser is never asked.
    EXPECT_TRUE(modes.asked.empty());
}

TEST_F(Timing, ABikePlanWithoutADestinationRegretsEveryPeriodsTravelTimeEqually)
{
    home_zone().accessibility.avg_ttime_auto = {600, 900, 1200, 300};
    plan_mode(Modes::BIKE);
    // Bike times are 15 minutes in every period, so each regret term is ln 2 whatever these
    // travel-time coefficients are, giving the zero-coefficient utilities.
    Timing_Chooser::_S_AMPEAK_TT = -0.3f;
    Timing_Chooser::_S_PMPEAK_TT = 0.2f;
    Timing_Chooser::_S_EVENING_TT = -1.5f;
    const auto u = chooser._Period_Utilities(plan);
    EXPECT_NEAR(u[AMPEAK], -5 * ln2, 1e-5);
    EXPECT_NEAR(u[PMPEAK], -10 * ln2, 1e-5); // travel time and occupancy
    EXPECT_NEAR(u[EVENING], -5 * ln2, 1e-5);
}

TEST_F(Timing, WithADestinationTravelTimesRunFromTheHomeZoneAtTheModesValueOfTime)
{
    skim_test::register_skim_components();
    Network_Skimming_Components::Types::Skim_Settings settings;
    // Skims built on the harness network; the fixture's destructor clears the network's pointer to
    // them.
    skims.skims = Skimming::Create(*h.network, settings, false, false);
    skims->Initialize();
    h.network->skims = skims.skims;
    const auto home = skims->Get_Zone_IDX(&home_zone());
    const auto away = skims->Get_Zone_IDX(h.location(1)->zone);
    // Every skim table gets the same cells, so each period reads the same level of service.
    for (auto* table : skims->skim_tables)
    {
        table->los(home, away)->auto_los.auto_ttime = 600;
        table->los(home, away)->auto_los.auto_cost = 2;
        // The away-to-away and away-to-home cells differ from home-to-away, so the expected 20
        // minutes shows which pair of zones is read.
        table->los(away, away)->auto_los.auto_ttime = 60;
        table->los(away, home)->auto_los.auto_ttime = 1200;
    }
    // The person is at the destination, yet the times still run from the home zone.
    person->current_location = h.location(1);
    plan->location = h.location(1);
    plan->location_revision = Activity_Components::Implementations::done_revision();
    plan->activity_type = SOCIAL_ACTIVITY;
    // Cost converts at 12 per hour: 2 / 12 · 60 = 10 minutes, added to the 600 s (10 minutes) of
    // driving.
    modes.value_of_time = 12;
    const auto [tt, ttv] = chooser._Travel_Times(plan);
    for (int p = 0; p < PERIODS; ++p)
    {
        EXPECT_FLOAT_EQ(tt[p], 10 + 2.0f / 12 * 60) << p; // minutes plus money at the value of time
        EXPECT_FLOAT_EQ(ttv[p], 0) << p;
    }
    // Once a destination is known, the value of time is asked of the mode chooser.
    ASSERT_FALSE(modes.asked.empty());
    EXPECT_EQ(modes.asked.front().first, Modes::SOV); // no mode planned
    EXPECT_EQ(modes.asked.front().second, SOCIAL_ACTIVITY);
}

TEST_F(Timing, PersonAndPlanTermsReachTheirPeriods)
{
    // Equal times make every regret term ln 2, so the multiples are the zero-coefficient counts
    // and the rest of each utility is the person and plan terms.
    home_zone().accessibility.avg_ttime_auto = {600, 600, 600, 600};
    home_zone().accessibility.avg_ttime_var_auto = {0, 0, 0, 0};
    // Age 61 takes the AMPEAK age term.
    person->properties.age = 61;
    // Two workers add the HH_WORKERS coefficient of 4 once, not once per worker.
    person->_Household()->properties.number_of_workers = 2;
    person->_Household()->properties.income = 120000;
    person->properties.employment_status = 1;
    // With employment status 1 and a work share of 0.5 the person takes the full-time PMPEAK term,
    // and neither the part-time nor the telework term.
    person->properties.work_share = 0.5f;
    person->properties.education = 22;
    plan->activity_type = EAT_OUT_ACTIVITY;
    // A start flag of 1 leaves out FLEX_START, and a duration flag of 0 takes FLEX_DURATION.
    plan->start_flag = 1;
    plan->duration_flag = 0;
    // Taxi takes the passenger term and not the transit one.
    plan_mode(Modes::TAXI);
    Timing_Chooser::_S_AMPEAK_AGE_60 = 1;
    Timing_Chooser::_S_AMPEAK_FLEX_DURATION = 2;
    Timing_Chooser::_S_AMPEAK_FLEX_START = 100; // start is not flexible
    Timing_Chooser::_S_AMPEAK_HH_WORKERS = 4;
    Timing_Chooser::_S_AMPEAK_PARTY_JOINT = 8; // nobody else involved: 1 (kept as it is)
    Timing_Chooser::_S_AMOFFPEAK_MODE_PASSENGER = 3;
    Timing_Chooser::_S_AMOFFPEAK_WORK_PARTTIME = 100;
    // Terms that must stay out are set to 100, so a wrong inclusion would move a utility far off.
    Timing_Chooser::_S_PMOFFPEAK_MODE_TRANSIT = 100;
    Timing_Chooser::_S_PMOFFPEAK_INCOME_LOW = 100;
    Timing_Chooser::_S_PMPEAK_INCOME_HIGH = 5;
    Timing_Chooser::_S_PMPEAK_WORK_FULLTIME = 6;
    Timing_Chooser::_S_EVENING_DEGREE_COLLEGE = 7;
    Timing_Chooser::_S_EVENING_TELEWORK = 100;
    // The eating-out constant is the only term in NIGHT; the evening social constant does not
    // apply to this activity type.
    Timing_Chooser::_C_NIGHT_EAT_OUT = 9;
    Timing_Chooser::_C_EVENING_SOCIAL = 100;
    const auto u = chooser._Period_Utilities(plan);
    EXPECT_NEAR(u[AMPEAK], -5 * ln2 + 1 + 2 + 4 + 8, 1e-4);
    EXPECT_NEAR(u[AMOFFPEAK], -15 * ln2 + 3, 1e-4);
    EXPECT_NEAR(u[PMOFFPEAK], -10 * ln2, 1e-4);
    EXPECT_NEAR(u[PMPEAK], -10 * ln2 + 5 + 6, 1e-4);
    EXPECT_NEAR(u[EVENING], -5 * ln2 + 7, 1e-4);
    EXPECT_NEAR(u[NIGHT], 9, 1e-6);

    // Without a night connection NIGHT cannot be drawn.
    home_zone().accessibility.avg_ttime_auto[Accessibility::NIGHT] = INFINITY;
    // The night average feeds NIGHT's travel time, and the unreachable period gets the most
    // negative finite float.
    EXPECT_EQ(chooser._Period_Utilities(plan)[NIGHT], -3.4028235e38f);
}

TEST(Timing_Gap_Fitting, TheDrawnStartMovesOnlyIntoAGapThatHoldsIt)
{
    // AMPEAK: lo 360, hi 540 minutes; the drawn start is B + 7 minutes in seconds.
    const float lo = 360, hi = 540;
    // A gap moves the start only when it holds B and is at least C long. A gap starting at lo ends
    // the activity at the gap's end, one ending at hi starts it at the gap's start, and one
    // spanning the whole range keeps the drawn start. Any other gap snaps the start to the nearer
    // edge: 410 in 400–500 goes to 400, and 460 goes to 500 − 30 = 470.
    const struct
    {
        const char* name;
        float B, C;
        std::vector<std::pair<float, float>> gaps;
        float expected; // seconds
    } cases[] = {
        {"no gap", 400, 30, {}, 407 * 60},
        {"too short", 400, 30, {{390, 410}}, 407 * 60},
        {"B before the gap", 380, 30, {{390, 500}}, 387 * 60},
        {"B after the gap", 505, 30, {{390, 500}}, 512 * 60},
        {"starting at lo: ends at the gap's end", 370, 30, {{360, 450}}, 420 * 60},
        {"the whole range", 370, 30, {{360, 540}}, 377 * 60},
        {"nearer the start", 410, 30, {{400, 500}}, 400 * 60},
        {"nearer the end", 460, 30, {{400, 500}}, 470 * 60},
        {"ending at hi", 500, 30, {{400, 540}}, 400 * 60},
        {"two gaps, the second holds it", 460, 30, {{360, 380}, {400, 500}}, 470 * 60},
        {"two gaps, the first at lo", 365, 10, {{360, 380}, {400, 500}}, 370 * 60},
        {"two gaps, the last ending at hi", 420, 30, {{360, 380}, {400, 540}}, 400 * 60},
        {"two gaps, neither", 385, 30, {{360, 380}, {400, 500}}, 392 * 60},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(fit_start(c.B, c.C, (c.B + 7) * 60, c.gaps, lo, hi), c.expected) << c.name;
}

TEST_F(Timing, TheDrawnStartLiesBetween396And456SecondsAfterTheTablesStart)
{
    // Cumulative probabilities by start minute; the range 21600–32400 s is minutes 360–540, which
    // sit at 0.2 and 0.6.
    Timing_Chooser::_start_time_container[OTHER_ACTIVITY] = {{360, 0.2f}, {540, 0.6f}, {1440, 1.0f}};
    // The first pair at or above any draw in 0.2–0.6 is the 0.6 one, {400, 30}, so the 900-minute
    // pair is never reached.
    Timing_Chooser::_start_time_duration_container[OTHER_ACTIVITY] = {{0.6f, {400, 30}}, {1.0f, {900, 60}}};
    for (int i = 0; i < 50; ++i)
    {
        // The empty schedule leaves the whole range one gap, which keeps the drawn pair.
        const auto [start, duration] = chooser.Get_Start_Time_and_Duration(plan, 21600, 32400);
        EXPECT_GE(start, 400 * 60 + 396);
        EXPECT_LT(start, 400 * 60 + 456);
        EXPECT_GE(duration, 30 * 60);
        EXPECT_LT(duration, 31 * 60);
    }
}

TEST_F(Timing, APlannedActivityInTheRangeMovesTheStartToItsGap)
{
    // There is only a pair table here; with no start table the one pair {370, 30} is still drawn.
    Timing_Chooser::_start_time_duration_container[OTHER_ACTIVITY] = {{1.0f, {370, 30}}};
    Plan* busy = h.plan<Plan>(person->planner);
    busy->activity_type = WORK_ACTIVITY;
    busy->active = true;
    const auto done = Activity_Components::Implementations::done_revision();
    busy->location_revision = busy->mode_revision = busy->start_revision = busy->duration_revision = done;
    busy->route_revision = done;
    busy->mode = Modes::NO_MOVE;
    // Work from minute 450 for 60 minutes leaves 360–450 as a gap starting at lo, and that gap
    // holds 370.
    busy->start_time = 450 * 60;
    busy->duration = 60 * 60;
    busy->location = h.location(1);
    person->scheduler->activities.push_back(busy);
    const auto [start, duration] = chooser.Get_Start_Time_and_Duration(plan, 21600, 32400);
    // A gap starting at lo moves the activity to end at the gap's end: 450 − 30 = 420 minutes.
    EXPECT_FLOAT_EQ(start, (450 - 30) * 60);
    EXPECT_GE(duration, 30 * 60);
}

TEST_F(Timing, NoPairAtOrAboveTheDrawStopsTheRunAndAbsentTypesStopTheModel)
{
    Timing_Chooser::_start_time_container[OTHER_ACTIVITY] = {{360, 0.5f}, {540, 0.9f}};
    // The start table gives 0.5 and 0.9 at the range's bounds, both above the only pair's 0.4, so
    // no pair is at or above the draw.
    Timing_Chooser::_start_time_duration_container[OTHER_ACTIVITY] = {{0.4f, {400, 30}}};
    // Runs the choice for the type and returns the error's text, or "no error" when it succeeds.
    const auto message_of = [&](std::int32_t type)
    {
        plan->activity_type = type;
        try
        {
            chooser.Get_Start_Time_and_Duration(plan, 21600, 32400);
        }
        catch (const std::runtime_error& e)
        {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_NE(message_of(OTHER_ACTIVITY)
                  .find("no valid start-time / duration pair found for activity type '18' and rand="),
              std::string::npos);
    // The message carries the range in seconds and the start table's values at its bounds.
    EXPECT_NE(message_of(OTHER_ACTIVITY).find(" start=21600 end=32400 p_start=0.5 p_end=0.9"),
              std::string::npos);
    // A type without its table: the model stops naming it, and neither table gains an entry.
    EXPECT_EQ(message_of(LEISURE_ACTIVITY),
              "An exception occurred, check your logs: Activity timing choice is used without what it needs: the "
              "start-time / duration table of activity type '14'");
    EXPECT_EQ(Timing_Chooser::_start_time_container.count(LEISURE_ACTIVITY), 0u);
    EXPECT_EQ(Timing_Chooser::_start_time_duration_container.count(LEISURE_ACTIVITY), 0u);
}

TEST_F(Timing, ManyChoosersReadTheSharedTablesAtOnce)
{
    Timing_Chooser::_start_time_duration_container[OTHER_ACTIVITY] = {{1.0f, {400, 30}}};
    std::vector<std::thread> threads;
    // Each thread counts in its own slot, so no counter is written by two threads.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                // Each thread has its own chooser and seed but shares the planner, the plan and
                // the static tables.
                Timing_Chooser own;
                own._planner = &planner;
                own._rng.seed(t + 1, 1, 1);
                for (int i = 0; i < 200; ++i)
                {
                    // Types without a start table are read side by side with the one that has a pair table.
                    const auto [start, duration] = own.Get_Start_Time_and_Duration(plan, 21600, 32400);
                    // A start before minute 400 or a duration under 30 minutes counts as a
                    // failure.
                    failures[t] += start < 400 * 60 || duration < 30 * 60;
                }
            });
    for (auto& thread : threads)
        thread.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
    // Reading a type that has no start table adds no entry to that table.
    EXPECT_TRUE(Timing_Chooser::_start_time_container.empty());
}

TEST_F(Timing, TimingChoiceDrawsAPeriodAndATimeInsideIt)
{
    home_zone().accessibility.avg_ttime_auto = {600, 600, 600, 600};
    home_zone().accessibility.avg_ttime_var_auto = {0, 0, 0, 0};
    Timing_Chooser::_S_PMPEAK_CONSTANT = 80; // forces PMPEAK
    // Entries at 960 and 1140 minutes bound the draw to 0.3–0.4, so the 0.4 pair {1000, 45} is
    // chosen; the 0.25 pair lies below, and the 1.0 pair is never reached.
    Timing_Chooser::_start_time_container[OTHER_ACTIVITY] = {{960, 0.3f}, {1140, 0.4f}};
    Timing_Chooser::_start_time_duration_container[OTHER_ACTIVITY] = {
        {0.25f, {500, 10}}, {0.4f, {1000, 45}}, {1.0f, {1300, 5}}};
    // Draws the period from the utilities, then the start and duration inside it.
    const auto [start, duration] = chooser.Timing_Choice(plan);
    EXPECT_GE(start, 1000 * 60 + 396);
    EXPECT_LT(start, 1000 * 60 + 456);
    EXPECT_GE(duration, 45 * 60);
    EXPECT_LT(duration, 46 * 60);
}
} // namespace
