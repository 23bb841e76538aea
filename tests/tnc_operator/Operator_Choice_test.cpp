// The operator choice of a request between two served zones, the operators' generalised costs, the service
// options' utilities and the nested service choice.
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/error_of.h"
#include "core/Logger.h"
#include "core/Simulation_Thread.h"
#include "core/World.h"
#include "core/log_capture.h"
#include "tnc_operator/Ride_Hailing_Fakes.h"

namespace
{
using namespace ride_hailing_test;
using velmora::test::error_of;
using Option = Service_Option;

// Counts captured events at priority 300 whose message equals text exactly, so one message can be
// told apart from others of the same priority.
std::size_t errors_with(const Log_Capture& log, const std::string& text)
{
    std::size_t count = 0;
    for (const auto& event : log.events())
        count += event.priority == 300 && event.message == text;
    return count;
}

// Fares of the standard and the luxury service.
std::function<float(int, float, float)> fares(float standard, float luxury)
{
    // The two float arguments are ignored: service 0 gets the standard fare and every other
    // service the luxury fare, e.g. fares(10, 20) prices service 1 at 20.
    return [standard, luxury](int service, float, float) { return service == 0 ? standard : luxury; };
}

// Operators A and B serve both zones and are the network's person operators in that order.
class Operator_Choice : public ::testing::Test
{
protected:
    // Puts A, then B, into lists 0 and 1 of the fake network and leaves C out, so C serves neither
    // zone; the chooser is reachable through Master::tnc_operators.
    void SetUp() override
    {
        velmora::Velmora_Logging_Interface::setup_test_logger();
        for (Operator* op : {&A, &B})
        {
            w.network.tnc_operators[0].push_back(op);
            w.network.tnc_operators[1].push_back(op);
        }
        // Income 0 removes the income term that GeneralisedCost shows for service 1.
        w.household.properties.income = 0;
        // false here and true in Service_Choice select whether the nested service choice runs; 0.5
        // is the per-minute wait weight that GeneralisedCost checks.
        chooser._Initialize(false, 0.5f);
        Master::tnc_operators = &chooser;
    }
    // Clears the global pointer so that no later test reaches this fixture's chooser after it is
    // gone.
    void TearDown() override { Master::tnc_operators = nullptr; }

public:
    World w;
    Operator A, B, C;
    Chooser chooser;
};

TEST_F(Operator_Choice, CheapestService)
{
    // Costs at or above this value count as unavailable; the rows probe it from both sides, so
    // 9999999 can be chosen and 10000000 cannot.
    constexpr float bound = 10000000.0f;
    struct Row
    {
        const char* what;
        Operator* (*preferred)(Operator_Choice&);
        float a0, a1, b0, b1;
        char op; // '-': none
        int service;
    };
    const auto own_a = [](Operator_Choice& t) { return &t.A; };
    const auto none = [](Operator_Choice&) -> Operator* { return nullptr; };
    // C is in no network list, so as the person's own operator it counts as none.
    const auto outside = [](Operator_Choice& t) { return &t.C; };
    // With an own operator only its services compete, and the operator stays even when all of them
    // are at the bound (service -1). Without one, the cheapest of all services wins, and ties keep
    // the earlier service and the earlier listed operator. In row five, B's 11.0 beats A's 11.5
    // and 12.0.
    const Row rows[] = {
        {"own operator's cheaper service, whatever the other costs", own_a, 12.0f, 11.5f, 1.0f, 1.0f, 'A', 1},
        {"equal costs keep the first service", own_a, 11.5f, 11.5f, 1.0f, 1.0f, 'A', 0},
        {"a cost at the bound is never chosen", own_a, bound, 2 * bound, 1.0f, 1.0f, 'A', -1},
        {"a cost below the bound is", own_a, 9999999.0f, bound, 1.0f, 1.0f, 'A', 0},
        {"without own operator: the cheapest of all", none, 12.0f, 11.5f, 11.0f, 13.0f, 'B', 0},
        {"equal costs across operators keep the first listed", none, 5.0f, 6.0f, 7.0f, 5.0f, 'A', 0},
        {"an own operator that serves neither zone counts as none", outside, 12.0f, 11.5f, 11.0f, 13.0f, 'B',
         0},
        {"all at the bound: no operator, no service", none, bound, bound, 2 * bound, bound, '-', -1},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        A.fares().price = fares(r.a0, r.a1);
        B.fares().price = fares(r.b0, r.b1);
        w.person.tnc_operator = r.preferred(*this);
        // Pooling and seating are set before each call to show that the choice resets them:
        // seating to -1 and pooling to false.
        w.request._pooled = false;
        w.request._seating_type = 6;
        chooser._Choose_Operator(w.request, TNC_Operator_Components::Types::person);
        Operator* expected = r.op == 'A' ? &A : r.op == 'B' ? &B : nullptr;
        EXPECT_EQ(w.request._operator, expected);
        EXPECT_EQ(w.request._service_type, r.service);
        EXPECT_EQ(w.request._seating_type, -1);
        EXPECT_FALSE(w.request._pooled);
    }
}

TEST_F(Operator_Choice, SingleOperatorWithoutServiceChoice)
{
    // A is the only operator, so no operator choice is left.
    w.network.tnc_operators[1] = {&A};
    w.network.tnc_operators[0] = {&A};
    for (const bool pooling : {true, false})
    {
        // The request takes A's pooling availability whatever it held before; it is set to the
        // opposite first so that the change shows.
        A.dispatch()._pooling_available = pooling;
        w.request._pooled = !pooling;
        w.request._seating_type = 4;
        w.request._service_type = 1;
        chooser._Choose_Operator(w.request, TNC_Operator_Components::Types::person);
        EXPECT_EQ(w.request._operator, &A);
        EXPECT_EQ(w.request._service_type, 0);
        EXPECT_EQ(w.request._seating_type, -1);
        EXPECT_EQ(w.request._pooled, pooling);
        // Thread 0's current-request slot is empty again after the choice.
        EXPECT_EQ(chooser._current_requests.at(0), nullptr);
    }
    // With one operator and no service choice, A's fares are never asked for.
    EXPECT_EQ(A.fares().fares_given.load(), 0);
}

TEST_F(Operator_Choice, NoOperator)
{
    // With the system off no operator is found, and the chooser raises this error.
    w.scenario.use_tnc_system = false;
    EXPECT_EQ(error_of([&] { chooser._Choose_Operator(w.request, TNC_Operator_Components::Types::person); }),
              "No operator available, but should not have reached here.");
}

TEST_F(Operator_Choice, GeneralisedCost)
{
    // A knows the waits at zones 0 and 1 and B only at zone 1, so B has no wait at the origin zone
    // 0.
    A._zone_wait_minutes = {{0, 5.0f}, {1, 9.0f}};
    B._zone_wait_minutes = {{1, 9.0f}};
    w.household.properties.income = 150000;
    struct Row
    {
        int service;
        const Operator* op;
        float cost;
    };
    // Only service 0 adds the origin wait at 0.5 a minute, so A costs 20 + 2.5 = 22.5. Only
    // service 1 subtracts the income in 100000s, so 150000 takes off 1.5. Services 2 and -1 return
    // the base cost unchanged.
    const Row rows[] = {
        {0, &A, 20.0f + 5.0f * 0.5f}, // the wait at the origin zone (0) at 0.5 a minute
        {0, &B, 20.0f},               // no wait known at zone 0
        {1, &A, 20.0f - 1.5f},        // less the income in 100000s
        {2, &A, 20.0f},
        {-1, &A, 20.0f},
    };
    for (const Row& r : rows)
        EXPECT_FLOAT_EQ(chooser._Get_Gen_Cost_of_Operator(w.request, r.service, *r.op, 20.0f), r.cost)
            << "service " << r.service;
    // B's map keeps its one entry: asking for the missing zone 0 does not insert it.
    EXPECT_EQ(B._zone_wait_minutes.size(), 1u);
}

// The options price the thread's current request with its operator's fares.
class Service_Utility : public Operator_Choice
{
protected:
    // A is priced at 10 for standard and 20 for luxury, and the 900 seconds of travel are 15
    // minutes; the request goes into thread 0's current-request slot.
    void SetUp() override
    {
        Operator_Choice::SetUp();
        A.fares().price = fares(10.0f, 20.0f);
        w.request._operator = &A;
        w.request._estimated_travel_time = 900.0f;
        chooser._current_requests.at(0) = &w.request;
    }
    void TearDown() override
    {
        // The slot is emptied before the base TearDown so that it does not point at this fixture's
        // request.
        chooser._current_requests.at(0) = nullptr;
        Operator_Choice::TearDown();
    }
};

TEST_F(Service_Utility, LeavesAndNests)
{
    // Combinations outside the tree, such as five seats or service 2, get this utility.
    const float lowest = std::numeric_limits<float>::lowest();
    struct Row
    {
        const char* what;
        bool pooled;
        int service;
        int seating;
        float* constant;
        float constant_value;
        float utility; // NaN: not a number
        const char* error;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Leaves: constant + 0.5 x fare + 0.1 x 15 minutes (the cost and time coefficients set below).
    const Row rows[] = {
        {"pooled four-seat standard", true, 0, 4, &Option::_ASC_DRS_YES_FOUR_SEATER_STANDARD, 1.0f, 7.5f,
         nullptr},
        {"a utility of 1000 is kept and logged", true, 0, 4, &Option::_ASC_DRS_YES_FOUR_SEATER_STANDARD,
         993.5f, 1000.0f, "Utilities for TNC service choice out of whack."},
        {"so is -1000", true, 0, 4, &Option::_ASC_DRS_YES_FOUR_SEATER_STANDARD, -1006.5f, -1000.0f,
         "Utilities for TNC service choice out of whack."},
        {"999 is in range", true, 0, 4, &Option::_ASC_DRS_YES_FOUR_SEATER_STANDARD, 992.5f, 999.0f, nullptr},
        {"not a number", true, 0, 4, &Option::_ASC_DRS_YES_FOUR_SEATER_STANDARD, nan, nan,
         "Utilities for TNC service choice is invalid."},
        {"solo six-seat luxury", false, 1, 6, &Option::_ASC_DRS_NO_SIX_SEATER_LUX, 2.0f, 2.0f + 10.0f + 1.5f,
         nullptr},
        {"a leaf of five seats", true, 0, 5, &Option::_ASC_DRS_YES_FOUR_SEATER_STANDARD, 0.0f, lowest,
         "Utilities for TNC service choice out of whack."},
        {"a leaf of service 2", true, 2, 4, &Option::_ASC_DRS_YES_FOUR_SEATER_STANDARD, 0.0f, lowest,
         "Utilities for TNC service choice out of whack."},
        {"the pooled side", true, -1, -1, &Option::_ASC_DRS_YES, 0.25f, 0.25f, nullptr},
        {"the solo side", false, -1, -1, &Option::_ASC_DRS_NO, -0.25f, -0.25f, nullptr},
        {"the solo six-seat nest", false, -1, 6, &Option::_ASC_DRS_NO_SIX_SEATER, 0.75f, 0.75f, nullptr},
        {"a nest of five seats, without a message", false, -1, 5, &Option::_ASC_DRS_NO_SIX_SEATER, 0.0f,
         lowest, nullptr},
    };
    // Only these two leaves get cost and time coefficients; being static, they are zeroed after
    // the loop so that they do not carry into other tests.
    Option::_B_COST_DRS_YES_FOUR_SEATER_STANDARD = 0.5f;
    Option::_B_IVTT_DRS_YES_FOUR_SEATER_STANDARD = 0.1f;
    Option::_B_COST_DRS_NO_SIX_SEATER_LUX = 0.5f;
    Option::_B_IVTT_DRS_NO_SIX_SEATER_LUX = 0.1f;
    // Pooled four-seat standard gives 1 + 0.5 × 10 + 0.1 × 15 = 7.5, and solo six-seat luxury 2 +
    // 10 + 1.5 = 13.5. Constants 993.5 and -1006.5 land on 1000 and -1000, which are logged but
    // kept, while 999 passes silently.
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        *r.constant = r.constant_value;
        // Service -1 builds a nest rather than a leaf: a side when seating is also -1, otherwise a
        // seating nest.
        Option option(r.pooled, r.service, r.seating);
        // The capture starts after construction, so only messages from the utility calculation are
        // counted.
        Log_Capture log;
        const float u = option._Calculate_Utility_Specific();
        // NaN never compares equal, so the NaN row is checked with isnan.
        if (std::isnan(r.utility))
            EXPECT_TRUE(std::isnan(u));
        else
            EXPECT_FLOAT_EQ(u, r.utility);
        std::size_t errors = 0;
        for (const auto& event : log.events())
            errors += event.priority == 300;
        // Exactly one priority-300 event is expected when a message is given, and none otherwise;
        // the five-seat nest returns lowest silently, unlike the five-seat leaf.
        EXPECT_EQ(errors, r.error == nullptr ? 0u : 1u);
        if (r.error != nullptr)
        {
            EXPECT_EQ(errors_with(log, r.error), 1u);
        }
        *r.constant = 0.0f;
    }
    Option::_B_COST_DRS_YES_FOUR_SEATER_STANDARD = 0;
    Option::_B_IVTT_DRS_YES_FOUR_SEATER_STANDARD = 0;
    Option::_B_COST_DRS_NO_SIX_SEATER_LUX = 0;
    Option::_B_IVTT_DRS_NO_SIX_SEATER_LUX = 0;
}

// The nested choice over the service tree: sides at nest coefficient 0.8, seating nests at 0.6.
class Service_Choice : public Operator_Choice
{
protected:
    struct Leaf
    {
        bool pooled;
        int seating;
        int service;
        float* constant;
        float value;
    };

    // Turns the service choice on with coefficient 0.8 for the sides and 0.6 for the seating
    // nests. A stays the only operator, so only the service tree is drawn, and all leaf and nest
    // constants are written.
    void SetUp() override
    {
        Operator_Choice::SetUp();
        chooser._Initialize(true, 0.5f, 0.8f, 0.6f);
        w.network.tnc_operators[1] = {&A};
        w.network.tnc_operators[0] = {&A};
        for (const Leaf& l : leaves)
            *l.constant = l.value;
        for (auto [c, v] : nests)
            *c = v;
    }
    // The constants are static, so they are zeroed to keep them from later tests.
    void TearDown() override
    {
        for (const Leaf& l : leaves)
            *l.constant = 0;
        for (auto [c, v] : nests)
            *c = 0;
        Operator_Choice::TearDown();
    }

    // Joint probabilities by hand, in the tree's order: pooled then solo, four then six seats, standard then
    // luxury.
    std::vector<std::pair<std::tuple<bool, int, int>, double>> joint_probabilities() const
    {
        // The log of the summed exponentials, used as the inclusive value of a nest.
        const auto logsum = [](const std::vector<double>& v)
        {
            double s = 0;
            for (double x : v)
                s += std::exp(x);
            return std::log(s);
        };
        std::vector<double> side_utility;
        std::vector<std::vector<double>> seat_utility(2);
        for (int side = 0; side < 2; ++side)
        {
            for (int seat = 0; seat < 2; ++seat)
            {
                // Leaves are indexed as side × 4 + seat × 2, plus 1 for luxury; for example, solo
                // six-seat standard is leaves[6].
                const Leaf& standard = leaves[side * 4 + seat * 2];
                const Leaf& luxury = leaves[side * 4 + seat * 2 + 1];
                // A seating nest's utility is its constant plus 0.6 × the logsum of its two
                // leaves. Pooled four-seat: 0.05 + 0.6 × ln(e^0.2 + e^-0.3) ≈ 0.05 + 0.6 × 0.674 ≈
                // 0.454.
                seat_utility[side].push_back(*nests[2 + side * 2 + seat].first +
                                             0.6 * logsum({standard.value, luxury.value}));
            }
            // A side's utility is its constant plus 0.8 × the logsum of its two seating nests.
            side_utility.push_back(*nests[side].first + 0.8 * logsum(seat_utility[side]));
        }
        std::vector<std::pair<std::tuple<bool, int, int>, double>> joint;
        for (int side = 0; side < 2; ++side)
        {
            // The joint probability is the side's share times the seating nest's share within the
            // side times the leaf's share within the nest; the eight values sum to 1.
            const double p_side = std::exp(side_utility[side] - logsum(side_utility));
            for (int seat = 0; seat < 2; ++seat)
            {
                const double p_seat = std::exp(seat_utility[side][seat] - logsum(seat_utility[side]));
                const Leaf& standard = leaves[side * 4 + seat * 2];
                const Leaf& luxury = leaves[side * 4 + seat * 2 + 1];
                for (const Leaf* leaf : {&standard, &luxury})
                    joint.emplace_back(std::make_tuple(leaf->pooled, leaf->seating, leaf->service),
                                       p_side * p_seat *
                                           std::exp(leaf->value - logsum({standard.value, luxury.value})));
            }
        }
        return joint;
    }

    // The order must match the indexing in joint_probabilities: pooled before solo, four seats
    // before six, standard before luxury.
    const std::vector<Leaf> leaves{
        {true, 4, 0, &Option::_ASC_DRS_YES_FOUR_SEATER_STANDARD, 0.2f},
        {true, 4, 1, &Option::_ASC_DRS_YES_FOUR_SEATER_LUX, -0.3f},
        {true, 6, 0, &Option::_ASC_DRS_YES_SIX_SEATER_STANDARD, 0.1f},
        {true, 6, 1, &Option::_ASC_DRS_YES_SIX_SEATER_LUX, 0.5f},
        {false, 4, 0, &Option::_ASC_DRS_NO_FOUR_SEATER_STANDARD, 0.7f},
        {false, 4, 1, &Option::_ASC_DRS_NO_FOUR_SEATER_LUX, -0.1f},
        {false, 6, 0, &Option::_ASC_DRS_NO_SIX_SEATER_STANDARD, 0.0f},
        {false, 6, 1, &Option::_ASC_DRS_NO_SIX_SEATER_LUX, 0.4f},
    };
    // Sides, then the seating nests of the pooled and the solo side.
    const std::vector<std::pair<float*, float>> nests{
        {&Option::_ASC_DRS_YES, 0.1f},
        {&Option::_ASC_DRS_NO, -0.2f},
        {&Option::_ASC_DRS_YES_FOUR_SEATER, 0.05f},
        {&Option::_ASC_DRS_YES_SIX_SEATER, -0.05f},
        {&Option::_ASC_DRS_NO_FOUR_SEATER, 0.15f},
        {&Option::_ASC_DRS_NO_SIX_SEATER, 0.0f},
    };
};

// Evenly spaced draws through the chooser choose each outcome (pooling, seating, service) as often as the
// tree's joint probability of its side, seating nest and service says.
TEST_F(Service_Choice, SharesOfEvenlySpacedDrawsAreTheJointProbabilities)
{
    constexpr int draws = 8000;
    std::map<std::tuple<bool, int, int>, int> counts;
    for (int k = 0; k < draws; ++k)
    {
        // Midpoint draws (k + 0.5) / 8000 cover the interval from 0 to 1 evenly, one per choice.
        w.person.random_engine.next_draw = (k + 0.5) / draws;
        chooser._Choose_Operator(w.request, TNC_Operator_Components::Types::person);
        ++counts[std::make_tuple(w.request._pooled, w.request._seating_type, w.request._service_type)];
    }
    // The chooser leaves thread 0's slot empty after its last choice.
    EXPECT_EQ(chooser._current_requests.at(0), nullptr);
    const auto joint = joint_probabilities();
    ASSERT_EQ(joint.size(), 8u);
    // Evenly spaced draws keep each share within 1.5 draws of its probability times 8000.
    for (const auto& [outcome, p] : joint)
        EXPECT_NEAR(double(counts[outcome]) / draws, p, 1.5 / draws)
            << std::get<0>(outcome) << " " << std::get<1>(outcome) << " " << std::get<2>(outcome);
}

// Four workers choosing at once, each on its own model and current-request slot, answer what one worker
// answers for the same persons.
TEST_F(Service_Choice, WorkersChooseAtOnce)
{
    constexpr int workers = 4;
    constexpr int choices = 50;
    // The world is set up for four workers before the chooser is initialised again, so that thread
    // ids 1 to 3 also have a model and a current-request slot.
    auto configuration = velmora::Simulation_Configuration::Standard(workers, 10);
    velmora::World::Instance()->Initialize_Simulation(configuration);
    chooser._Initialize(true, 0.5f, 0.8f, 0.6f);
    using Answer = std::tuple<bool, int, int>;
    // Choices on the thread id's model for persons seeded from `persons`.
    const auto run = [&](int thread, int persons, std::vector<Answer>& out)
    {
        // run sets the thread id that the chooser reads and restores it when done, so the main
        // thread ends on its own id.
        const int saved = velmora::__thread_id;
        velmora::__thread_id = thread;
        // Each run works on its own copies, so concurrent runs share no person or request.
        Person person = w.person;
        Request request = w.request;
        request._person = &person;
        for (int i = 0; i < choices; ++i)
        {
            // The seed depends only on persons and i, so the solo and the concurrent runs draw the
            // same numbers for the same persons.
            person.random_engine.seed(1000 * persons + i, 7, 7);
            chooser._Choose_Operator(request, TNC_Operator_Components::Types::person);
            out.emplace_back(request._pooled, request._seating_type, request._service_type);
        }
        velmora::__thread_id = saved;
    };
    std::vector<std::vector<Answer>> alone(workers), together(workers);
    for (int t = 0; t < workers; ++t)
        run(0, t, alone[t]);
    std::vector<std::thread> threads;
    for (int t = 0; t < workers; ++t)
        threads.emplace_back([&, t] { run(t, t, together[t]); });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < workers; ++t)
        EXPECT_EQ(together[t], alone[t]) << "worker " << t;
    // Different persons give different answers, so the equality above is not met by a constant
    // answer.
    EXPECT_NE(together[0], together[1]);
    velmora::World::Instance()->Terminate_Simulation();
}

// A draw that single precision rounds to 1 (the first of this seed is 1 - 1.8e-8) still chooses: the last
// service with a positive probability, also when the last of the tree has none.
TEST_F(Service_Choice, DrawNearOneChoosesTheLastServiceWithAProbability)
{
    const struct
    {
        float last_constant;
        int service;
    } rows[] = {{0.4f, 1}, {std::numeric_limits<float>::lowest(), 0}};
    for (const auto& r : rows)
    {
        // In the first row, luxury at 0.4 keeps the last leaf (solo, six seats, luxury) possible,
        // so it is chosen. In the second, lowest removes it, so the standard service before it is
        // chosen.
        Option::_ASC_DRS_NO_SIX_SEATER_LUX = r.last_constant;
        w.person.random_engine.seed(5207451, 7, 7);
        // A copy shows the first draw without using it up, so the person's engine still holds it
        // for the choice.
        auto copy = w.person.random_engine;
        ASSERT_EQ(static_cast<float>(copy.get_rand()), 1.0f);
        chooser._Choose_Operator(w.request, TNC_Operator_Components::Types::person);
        EXPECT_EQ(std::make_tuple(w.request._pooled, w.request._seating_type, w.request._service_type),
                  std::make_tuple(false, 6, r.service));
    }
}

TEST_F(Service_Choice, NothingDrawnIsFatal)
{
    // With both sides at lowest, no side can be drawn, and the chooser raises this error.
    Option::_ASC_DRS_YES = std::numeric_limits<float>::lowest();
    Option::_ASC_DRS_NO = std::numeric_limits<float>::lowest();
    Log_Capture log;
    EXPECT_EQ(error_of([&] { chooser._Choose_Operator(w.request, TNC_Operator_Components::Types::person); }),
              "Cannot have no choices made in service choice model.");
}
} // namespace
