// The pooling chooser's four models on a request between two zones: the model selection, the draw side of
// each model, the time-of-day, trip-length and density indicators, and requests whose utility is not a
// number.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/error_of.h"
#include "core/Logger.h"
#include "core/Simulation_Thread.h"
#include "core/World.h"
#include "core/log_capture.h"
#include "tnc_operator/Ride_Hailing_Fakes.h"
#include "tnc_operator/TNC_Request_Implementation.h"
#include "tnc_operator/TNC_Strategy_Interface.h"

namespace
{
using namespace ride_hailing_test;
using velmora::test::error_of;

// Sets a static coefficient for a scope.
class Coefficient
{
public:
    Coefficient(float& c, float value) : _c(c), _old(c) { _c = value; }
    ~Coefficient() { _c = _old; }
    Coefficient(const Coefficient&) = delete;
    Coefficient& operator=(const Coefficient&) = delete;

private:
    float& _c;
    float _old;
};

void at_time(int seconds)
{
    velmora::World::Instance()->set_current_revision(velmora::Revision(seconds, 0));
}

std::size_t warnings_with(const Log_Capture& log, const std::string& text)
{
    std::size_t count = 0;
    for (const auto& event : log.events())
        count += event.priority == 400 && event.message.find(text) != std::string::npos;
    return count;
}

class Pooling_Choice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        velmora::Velmora_Logging_Interface::setup_test_logger();
        at_time(0);
        op._random_engine.seed(5, 6, 7);
        chooser._Initialize(&op);
        Pooling::_model_name = "zonebased";
        Pooling::_num_warnings = 0;
    }
    void TearDown() override { Pooling::_model_name.clear(); }

    World w;
    Operator op;
    Pooling chooser;
};

TEST_F(Pooling_Choice, ModelNames)
{
    const std::string unknown = "Uninitialized pooling model, defaulting to no individual-based pooling";
    for (const char* name : {"ZoneBased", "", "zone", "WTP"})
    {
        Pooling::_model_name = name;
        EXPECT_EQ(error_of([&] { chooser._Calculate_TNC_Pooling_Choice(w.request); }), unknown) << name;
    }
    // Every model answers; the threshold model with U = 0 solo.
    for (const char* name : {"zonebased", "uw", "cu"})
    {
        Pooling::_model_name = name;
        EXPECT_EQ(error_of([&] { chooser._Calculate_TNC_Pooling_Choice(w.request); }), "") << name;
    }
    Pooling::_model_name = "wtp";
    EXPECT_FALSE(chooser._Calculate_TNC_Pooling_Choice(w.request));

    // A person without a planner pools without any model, even an unknown one.
    w.person.planner = nullptr;
    Pooling::_model_name = "ZoneBased";
    EXPECT_TRUE(chooser._Calculate_TNC_Pooling_Choice(w.request));
    EXPECT_EQ(op.fares().fares_given.load(), 2);
}

TEST_F(Pooling_Choice, WillingnessThreshold)
{
    Pooling::_model_name = "wtp";
    const Coefficient detour(Pooling::_B_WTP_TT_DIFF, 1.0f);
    // U = constant + 5 detour minutes (300 s).
    for (const auto& [constant, pooled] :
         std::vector<std::pair<float, bool>>{{-5.0f, false}, {-4.99f, true}, {-5.01f, false}})
    {
        const Coefficient c(Pooling::_B_WTP_CONSTANT, constant);
        EXPECT_EQ(chooser._Calculate_TNC_Pooling_Choice(w.request), pooled) << constant;
    }
    // With feedback the detour comes from the network's table: 4 minutes.
    w.scenario.tnc_feedback = true;
    const Coefficient c(Pooling::_B_WTP_CONSTANT, -4.0f);
    EXPECT_FALSE(chooser._Calculate_TNC_Pooling_Choice(w.request));
}

// The detour minutes of the three models that read them: the zone's 5 (300 s) without feedback, the table's 4
// with it, and the zone's again when the table is empty (nothing fills it), with one warning naming the model.
// The coefficients make 4 minutes pool and 5 ride solo (a 20-minute trip, a draw of 0.5).
TEST_F(Pooling_Choice, DetourMinutesUnderFeedback)
{
    struct Row
    {
        const char* model;
        std::vector<std::pair<float*, float>> coefficients;
    };
    const Row rows[] = {
        {"wtp", {{&Pooling::_B_WTP_TT_DIFF, -1.0f}, {&Pooling::_B_WTP_CONSTANT, 4.5f}}},
        {"uw", {{&Pooling::_TRAVEL_TIME_MINUTE_POOLED, -1.0f}, {&Pooling::_ASC_POOLED, 24.5f}}},
        {"cu", {{&Pooling::_CU_X_TIME_P_M, -10.0f}, {&Pooling::_CU_Constant_M, 2.25f}}},
    };
    const auto pooled = [&](const std::string& model)
    {
        return model == "wtp" ? chooser._Calculate_TNC_Pooling_Choice(w.request)
               : model == "uw" ? chooser._Calculate_UW_Pooling_Choice(w.request, 0.5)
                               : chooser._Calculate_CU_Pooling_Choice(w.request, 0.5);
    };
    const auto table = w.network.tnc_detour_minutes;
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.model);
        Pooling::_model_name = r.model;
        std::vector<std::unique_ptr<Coefficient>> set;
        for (const auto& [c, v] : r.coefficients)
            set.push_back(std::make_unique<Coefficient>(*c, v));
        w.network.tnc_detour_minutes = table;
        w.scenario.tnc_feedback = false;
        EXPECT_FALSE(pooled(r.model));
        w.scenario.tnc_feedback = true;
        EXPECT_TRUE(pooled(r.model));
        w.network.tnc_detour_minutes.clear();
        Pooling::_empty_detour_table_warned = false;
        Log_Capture log;
        EXPECT_FALSE(pooled(r.model));
        EXPECT_FALSE(pooled(r.model));
        EXPECT_EQ(warnings_with(log, "tnc_feedback is set, but no pooled-ride detour table is filled: the \"" +
                                         std::string(r.model) + "\" pooling model takes each origin zone's "
                                                                 "area-type detour time"),
                  1u);
        EXPECT_EQ(log.events().size(), 1u);
    }
}

// With every coefficient 0 each logit gives 0.5: the zone-based model pools at or above it, the other two
// below.
TEST_F(Pooling_Choice, DrawSideOfEachModel)
{
    struct Row
    {
        const char* model;
        double u;
        bool pooled;
    };
    const Row rows[] = {
        {"zonebased", 0.5, true}, {"zonebased", 0.4999999, false}, {"zonebased", 0.9, true},
        {"uw", 0.5, false},       {"uw", 0.4999999, true},         {"uw", 0.0, true},
        {"cu", 0.5, false},       {"cu", 0.4999999, true},
    };
    for (const Row& r : rows)
    {
        const std::string model = r.model;
        const bool pooled = model == "zonebased" ? chooser._Calculate_ZoneBased_Pooling_Choice(w.request, r.u)
                            : model == "uw"      ? chooser._Calculate_UW_Pooling_Choice(w.request, r.u)
                                                 : chooser._Calculate_CU_Pooling_Choice(w.request, r.u);
        EXPECT_EQ(pooled, r.pooled) << r.model << " u " << r.u;
    }
}

// A large coefficient on one indicator moves the probability to 1; a draw of 0.7 then tells whether it was
// set (zone-based: solo when set; person-based: pooled when set).
TEST_F(Pooling_Choice, Indicators)
{
    struct Row
    {
        const char* what;
        float* coefficient;
        bool person_based;
        int time;
        std::function<void(World&)> change;
        bool set;
    };
    const auto none = [](World&) {};
    const auto minutes = [](float m)
    { return [m](World& w) { w.skims.table.level.auto_los.auto_ttime = m * 60.0f; }; };
    const Row rows[] = {
        {"25200 s is the morning peak", &Pooling::_B_PEAK_AM, false, 25200, none, true},
        {"36000 s is not", &Pooling::_B_PEAK_AM, false, 36000, none, false},
        {"50400 s is the evening peak", &Pooling::_B_PEAK_PM, false, 50400, none, true},
        {"64800 s is not", &Pooling::_B_PEAK_PM, false, 64800, none, false},
        {"64800 s is night", &Pooling::_CU_TOD_NIGH, true, 64800, none, true},
        {"64799 s is not", &Pooling::_CU_TOD_NIGH, true, 64799, none, false},
        {"14.9 minutes is a medium trip", &Pooling::_CU_TRIP_LEN_MED, true, 0, minutes(14.9f), true},
        {"15 minutes is not medium", &Pooling::_CU_TRIP_LEN_MED, true, 0, minutes(15.0f), false},
        {"15 minutes is not long", &Pooling::_CU_TRIP_LEN_LONG, true, 0, minutes(15.0f), false},
        {"25 minutes is long", &Pooling::_CU_TRIP_LEN_LONG, true, 0, minutes(25.0f), true},
        {"25.5 minutes is not long", &Pooling::_CU_TRIP_LEN_LONG, true, 0, minutes(25.5f), false},
        {"25.5 minutes is not medium", &Pooling::_CU_TRIP_LEN_MED, true, 0, minutes(25.5f), false},
        {"a zone of area 0 is rural", &Pooling::_CU_LIV_RU, true, 0, [](World& w) { w.zones[0].area = 0; },
         true},
        {"500 persons per km2 are not rural", &Pooling::_CU_LIV_RU, true, 0, none, false},
        {"500 persons per km2 are suburban", &Pooling::_CU_LIV_SUB, true, 0, none, true},
        {"a zone of area 0 is not suburban", &Pooling::_CU_LIV_SUB, true, 0,
         [](World& w) { w.zones[0].area = 0; }, false},
        {"a zone of area 0 has density 0", &Pooling::_B_POP_DENS, false, 0,
         [](World& w) { w.zones[0].area = 0; }, false},
        {"age 54 counts in the 35 band", &Pooling::_CU_AGE_35, true, 0,
         [](World& w) { w.person.properties.age = 54; }, true},
        {"and in the 55 band", &Pooling::_CU_AGE_55, true, 0, [](World& w) { w.person.properties.age = 54; },
         true},
        {"age 50 counts in the 45 band", &Pooling::_CU_AGE_45, true, 0,
         [](World& w) { w.person.properties.age = 50; }, true},
        {"a work trip is urgent", &Pooling::_CU_PUR_URG, true, 0,
         [](World& w) { w.activity.activity_type = 2; }, true},
        {"a trip without an activity is not", &Pooling::_CU_PUR_URG, true, 0,
         [](World& w) { w.plan.activity_plan = nullptr; }, false},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        World w;
        r.change(w);
        at_time(r.time);
        const Coefficient c(*r.coefficient, 50.0f);
        if (r.person_based)
            EXPECT_EQ(chooser._Calculate_CU_Pooling_Choice(w.request, 0.7), r.set);
        else
            EXPECT_EQ(chooser._Calculate_ZoneBased_Pooling_Choice(w.request, 0.7), !r.set);
    }
}

// The model's operator over the same fakes, with its own pooling chooser: the path of a mover's request.
struct Operator_Master;
using Model_Operator = TNC_Operator_Components::Implementations::TNC_Operator_Implementation<Operator_Master>;
using Model_Request = TNC_Operator_Components::Implementations::TNC_Request_Implementation<Operator_Master>;
using Model_Pooling =
    TNC_Operator_Components::Implementations::TNC_Pooling_Mode_Chooser_Implementation<Operator_Master,
                                                                                      Model_Operator>;
struct Operator_Master
{
    using activity_location_type = Location;
    using link_type = Link;
    using person_type = Person;
    using tnc_vehicle_type = Vehicle_Components::Implementations::TNC_Vehicle_Implementation<Operator_Master>;
    static inline Network* network = nullptr;
    static inline Scenario* scenario = nullptr;
};

// Dispatch and fare of that operator: a fare of 10; dispatching does nothing.
class Fixed_Fare : public TNC_Operator_Components::Implementations::TNC_Strategy_Implementation<Operator_Master>
{
public:
    void _assign(Request*) override {}
    float _get_fare(Request*, std::int32_t, float, float) override { return 10.0f; }
    bool _charging_decision(float, bool, bool, bool) override { return false; }
    bool _service_due(std::int32_t, std::int32_t, std::int32_t) override { return false; }
    void _reposition(Vehicle*) override {}
};

// A household without income, a trip of no travel time or a zone without households would divide by zero:
// the request the operator receives rides solo and the warning names it by the id the operator gave it.
TEST_F(Pooling_Choice, UtilityThatIsNotANumberRidesSolo)
{
    struct Row
    {
        const char* what;
        const char* model;
        float* coefficient;
        std::function<void(World&)> change;
    };
    const Row rows[] = {
        {"no household income", "uw", &Model_Pooling::_ASC_POOLED,
         [](World& w) { w.household.properties.income = 0; }},
        {"no travel time", "cu", &Model_Pooling::_CU_Constant_M,
         [](World& w) { w.skims.table.level.auto_los.auto_ttime = 0; }},
        {"no households in the zone", "zonebased", &Model_Pooling::_B_CONSTANT,
         [](World& w) { w.zones[0].pop_households = 0; }},
    };
    Fixed_Fare strategy;
    Model_Operator op;
    op._strategies = {nullptr, &strategy, &strategy};
    op._size_structures(2);
    // The world's request, received by the operator with the pooling model on.
    const auto receive = [&op](World& world, Model_Request& request)
    {
        Operator_Master::network = &world.network;
        Operator_Master::scenario = &world.scenario;
        world.scenario.use_TNC_pooling_model = true;
        request._origin_zone = world.request._origin_zone;
        request._destination_zone = world.request._destination_zone;
        request._service_type = world.request._service_type;
        request._estimated_travel_time = world.request._estimated_travel_time;
        request._straight_line_distance = world.request._straight_line_distance;
        request._person = &world.person;
        op._assign_TNC(&request);
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        Model_Pooling::_model_name = r.model;
        // The constant makes the request pool (zone-based: ride solo) while the inputs are sound.
        const bool zone_based = std::string(r.model) == "zonebased";
        const Coefficient c(*r.coefficient, zone_based ? -50.0f : 50.0f);
        Model_Request sound;
        receive(w, sound);
        EXPECT_TRUE(sound._pooled);
        World bad;
        r.change(bad);
        Model_Request request;
        Log_Capture log;
        receive(bad, request);
        EXPECT_FALSE(request._pooled);
        EXPECT_EQ(request._id, op._request_count);
        EXPECT_EQ(warnings_with(log, "of request " + std::to_string(request._id) + " is not a number"), 1u);
    }
    Model_Pooling::_model_name.clear();
    Operator_Master::network = nullptr;
    Operator_Master::scenario = nullptr;
}

TEST_F(Pooling_Choice, ZeroTravelTimeIsAlsoReported)
{
    w.skims.table.level.auto_los.auto_ttime = 0;
    Log_Capture log;
    EXPECT_FALSE(chooser._Calculate_CU_Pooling_Choice(w.request, 0.0));
    EXPECT_EQ(warnings_with(log, "Travel time cannot be 0, expecting arithmetic error crash."), 1u);
}

// Large utilities do not overflow the exponential.
TEST_F(Pooling_Choice, LargeUtilities)
{
    {
        const Coefficient c(Pooling::_CU_Constant_M, 1000.0f);
        EXPECT_TRUE(chooser._Calculate_CU_Pooling_Choice(w.request, 0.999));
    }
    {
        const Coefficient c(Pooling::_ASC_POOLED, 1000.0f);
        EXPECT_TRUE(chooser._Calculate_UW_Pooling_Choice(w.request, 0.999));
    }
    const Coefficient c(Pooling::_B_CONSTANT, 1000.0f);
    EXPECT_FALSE(chooser._Calculate_ZoneBased_Pooling_Choice(w.request, 0.999));
}

TEST_F(Pooling_Choice, HouseholdsWithoutAdultsAreReportedFourTimes)
{
    w.person.properties.age = 16;
    Log_Capture log;
    for (int i = 0; i < 6; ++i)
        chooser._Calculate_CU_Pooling_Choice(w.request, 0.5);
    EXPECT_EQ(warnings_with(log, "Pooling chooser using household with no adults."), 4u);
    EXPECT_EQ(Pooling::_num_warnings.load(), 6);
}

// Each thread draws from its own engine, seeded from the operator's: choices made on two threads at once give
// what each thread gives alone.
TEST_F(Pooling_Choice, EachThreadDrawsFromItsOwnEngine)
{
    const auto run = [&](Pooling& p, int thread, std::vector<bool>& out)
    {
        velmora::__thread_id = thread;
        for (int i = 0; i < 200; ++i)
            out.push_back(p._Calculate_TNC_Pooling_Choice(w.request));
        velmora::__thread_id = 0;
    };
    std::vector<bool> alone0, alone1;
    {
        Pooling p;
        p._Initialize(&op);
        run(p, 0, alone0);
    }
    {
        Pooling p;
        p._Initialize(&op);
        run(p, 1, alone1);
    }
    EXPECT_NE(alone0, alone1);

    Pooling shared;
    shared._Initialize(&op);
    std::vector<bool> together0, together1;
    std::thread t0([&] { run(shared, 0, together0); });
    std::thread t1([&] { run(shared, 1, together1); });
    t0.join();
    t1.join();
    EXPECT_EQ(together0, alone0);
    EXPECT_EQ(together1, alone1);
}
} // namespace
