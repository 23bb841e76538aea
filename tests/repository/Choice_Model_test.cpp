#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "common/error_of.h"
#include "core/Logger.h"
#include "core/log_capture.h"
#include "repository/Choice_Test_Options.h"

using namespace choice_test;
using velmora::test::error_of;

namespace
{
const float nan_utility = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();
// The largest valid draw: the largest double below 1.
const double largest_draw = std::nextafter(1.0, 0.0);

// A multinomial model over plain options of the given utilities, evaluated as a chooser does.
struct Multinomial
{
    explicit Multinomial(const std::vector<float>& utilities)
    {
        for (const float u : utilities)
            model._choice_options.push_back(&options.emplace_back(u));
        logsum = model._Evaluate_Utilities();
        model._Evaluate_Probabilities();
    }
    std::deque<Plain_Option> options;
    MNL_Model model;
    float logsum;
};

// log of the summed exponentials, in double precision.
double logsum_of(const std::vector<double>& utilities)
{
    double largest = utilities.front();
    for (const double u : utilities)
        largest = std::max(largest, u);
    double sum = 0;
    for (const double u : utilities)
        sum += std::exp(u - largest);
    return largest + std::log(sum);
}

struct Multinomial_Case
{
    const char* name;
    std::vector<float> utilities;
    std::vector<float> probabilities;
    float logsum;
};

void PrintTo(const Multinomial_Case& c, std::ostream* out)
{
    *out << c.name;
}

class MultinomialEvaluation : public testing::TestWithParam<Multinomial_Case>
{
};

// Top-level probabilities and logsum; each option's _probability equals its entry.
TEST_P(MultinomialEvaluation, ProbabilitiesAndLogsum)
{
    const Multinomial_Case& c = GetParam();
    Multinomial m(c.utilities);
    ASSERT_EQ(m.model._probabilities.size(), c.probabilities.size());
    for (std::size_t i = 0; i < c.probabilities.size(); ++i)
    {
        EXPECT_NEAR(m.model._probabilities[i], c.probabilities[i], 1e-6) << "option " << i;
        EXPECT_EQ(m.options[i]._probability, m.model._probabilities[i]) << "option " << i;
    }
    if (std::isinf(c.logsum))
        EXPECT_EQ(m.logsum, c.logsum);
    else
        EXPECT_NEAR(m.logsum, c.logsum, std::fabs(c.logsum) * 1e-6 + 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    ChoiceModel, MultinomialEvaluation,
    testing::Values(Multinomial_Case{"Empty", {}, {}, 0.0f},
                    Multinomial_Case{"ZeroAndNaN", {0, nan_utility}, {1, 0}, 0.0f},
                    // exp(-200) underflows to 0 in single precision.
                    Multinomial_Case{
                        "BothVeryNegative", {-200, -200}, {0.5f, 0.5f}, float(-200 + std::log(2.0))},
                    // exp(100) overflows in single precision.
                    Multinomial_Case{"OneVeryLarge", {100, 0}, {1, 0}, float(logsum_of({100, 0}))},
                    Multinomial_Case{"ThreeOrdinary",
                                     {1, 2, 3},
                                     {float(std::exp(1 - logsum_of({1, 2, 3}))),
                                      float(std::exp(2 - logsum_of({1, 2, 3}))),
                                      float(std::exp(3 - logsum_of({1, 2, 3})))},
                                     float(logsum_of({1, 2, 3}))},
                    Multinomial_Case{"InfiniteUtility", {0, infinity, 5}, {0, 1, 0}, infinity},
                    Multinomial_Case{"NegativeInfinityBesideFinite", {-infinity, -150}, {0, 1}, -150.0f}),
    [](const testing::TestParamInfo<Multinomial_Case>& info) { return std::string(info.param.name); });

// Options of which none has weight (NaN or -infinity utilities): every utility is printed, the model emptied.
TEST(ChoiceModel, ModelWithoutWeightPrintsEveryOptionAndEmpties)
{
    velmora::Velmora_Logging_Interface::setup_test_logger();
    Log_Capture log;
    Plain_Option plain(nan_utility);
    Printed_Nest printed(-infinity);
    Silent_Nest silent(nan_utility);
    NL_Model model;
    model._choice_options = {&plain, &printed, &silent};

    EXPECT_EQ(model._Evaluate_Utilities(), 0.0f);
    EXPECT_TRUE(model._choice_options.empty());
    EXPECT_TRUE(model._utilities.empty());
    EXPECT_TRUE(model._probabilities.empty());
    EXPECT_EQ(plain.prints, 1);
    EXPECT_EQ(printed.prints, 1);
    ASSERT_EQ(log.events().size(), 1u);
    EXPECT_EQ(log.events()[0].priority, log4cpp::Priority::INFO);
    EXPECT_EQ(log.events()[0].message, "Too lazy to print right now.");
    EXPECT_EQ(model._Choose<Silent_Nest>(0.0f), nullptr);
}

// The multinomial draw: cumulative probabilities in double precision; the first that exceeds u is chosen.
TEST(ChoiceModel, MultinomialDraw)
{
    Multinomial m({0, float(std::log(3.0))}); // 0.25 and 0.75
    const struct
    {
        double u;
        int chosen;
    } draws[] = {{0.0, 0}, {0.2499, 0}, {0.25, 1}, {0.9999, 1}};
    for (const auto& d : draws)
        EXPECT_EQ(m.model._Choose<Plain_Option>(d.u), &m.options[d.chosen]) << d.u;

    EXPECT_EQ(Multinomial({}).model._Choose<Plain_Option>(0.0), nullptr);

    // 25 probabilities of 1/25 in single precision add up to less than 1: a valid u at or above their sum
    // takes the last option with a positive probability.
    std::vector<float> utilities(25, 0.0f);
    Multinomial equal(utilities);
    double cumulative = 0;
    for (const float p : equal.model._probabilities)
        cumulative += p;
    ASSERT_LT(cumulative, 1.0);
    utilities.push_back(-infinity);
    Multinomial last_without(utilities);
    for (const double u : {std::nextafter(cumulative, 0.0), cumulative, largest_draw})
    {
        EXPECT_EQ(equal.model._Choose<Plain_Option>(u), &equal.options[24]) << u;
        EXPECT_EQ(last_without.model._Choose<Plain_Option>(u), &last_without.options[24]) << u;
    }

    // The chosen option is read out as the chooser's kind.
    Printed_Nest other;
    MNL_Model mixed;
    mixed._choice_options = {&other};
    mixed._Evaluate_Utilities();
    EXPECT_THROW(mixed._Choose<Plain_Option>(0.5), std::bad_variant_access);
}

// A nest of leaves with the given utilities under one top-level option, which is alone in its model.
struct Nest
{
    Nest(float specific, float coefficient, const std::vector<float>& member_utilities) : top(specific)
    {
        top._nest_coefficient = coefficient;
        for (const float u : member_utilities)
            top._sub_choice_options.push_back(&members.emplace_back(u));
        model._choice_options = {&top};
        logsum = model._Evaluate_Utilities();
        model._Evaluate_Probabilities();
    }
    std::deque<Silent_Nest> members;
    Silent_Nest top;
    NL_Model model;
    float logsum;
};

struct Nest_Case
{
    const char* name;
    float specific;
    float coefficient;
    std::vector<float> members;
};

void PrintTo(const Nest_Case& c, std::ostream* out)
{
    *out << c.name;
}

class NestUtility : public testing::TestWithParam<Nest_Case>
{
};

// A nest's utility: its specific utility plus its coefficient times the log of its members' summed
// exponentials; the members' probabilities given the nest are their shares of that sum.
TEST_P(NestUtility, SpecificPlusCoefficientTimesLogsum)
{
    const Nest_Case& c = GetParam();
    Nest nest(c.specific, c.coefficient, c.members);
    const std::vector<double> members(c.members.begin(), c.members.end());
    const double logsum = logsum_of(members);
    const double expected = c.specific + c.coefficient * logsum;
    EXPECT_NEAR(nest.top._utility, expected, std::fabs(expected) * 1e-6 + 1e-6);
    EXPECT_FLOAT_EQ(nest.logsum, nest.top._utility);
    EXPECT_EQ(nest.top._probability, 1.0f);
    for (std::size_t i = 0; i < members.size(); ++i)
        EXPECT_NEAR(nest.members[i]._probability, std::exp(members[i] - logsum), 1e-6) << "member " << i;
}

INSTANTIATE_TEST_SUITE_P(ChoiceModel, NestUtility,
                         testing::Values(Nest_Case{"OneMemberOfUtilityZero", 1.5f, 0.7f, {0}},
                                         Nest_Case{"TwoMembers", -1.0f, 0.5f, {1, 2}},
                                         Nest_Case{"ThreeMembersNoSpecific", 0.0f, 0.3f, {-1, 0, 2.5f}},
                                         // exp(100) overflows in single precision.
                                         Nest_Case{"VeryLargeMembers", 2.0f, 0.5f, {100, 100}},
                                         // exp(-200) underflows to 0 in single precision.
                                         Nest_Case{"VeryNegativeMembers", 2.0f, 0.5f, {-200, -201}}),
                         [](const testing::TestParamInfo<Nest_Case>& info)
                         { return std::string(info.param.name); });

// A member alone in its nest gets probability 1 without an exponential (its NaN utility would give NaN, hence
// 0), down a chain of single members to the first nest of two.
TEST(ChoiceModel, SingleMemberChainGetsProbabilityOne)
{
    Printed_Nest top, first, second, left, right;
    top._sub_choice_options = {&first};
    first._sub_choice_options = {&second};
    second._sub_choice_options = {&left, &right};
    first._utility = second._utility = nan_utility;
    left._utility = 0.0f;
    right._utility = float(std::log(3.0));

    top._Evaluate_Probabilities();
    EXPECT_EQ(first._probability, 1.0f);
    EXPECT_EQ(second._probability, 1.0f);
    EXPECT_FLOAT_EQ(left._probability, 0.25f);
    EXPECT_FLOAT_EQ(right._probability, 0.75f);
}

// Members of which none has weight keep the probabilities they held; a NaN member gives its nest no
// probabilities.
TEST(ChoiceModel, NestWithoutWeightKeepsProbabilities)
{
    Silent_Nest nest, a, b;
    nest._sub_choice_options = {&a, &b};
    a._utility = b._utility = -infinity;
    a._probability = 0.3f;
    b._probability = 0.6f;
    nest._Evaluate_Probabilities();
    EXPECT_EQ(a._probability, 0.3f);
    EXPECT_EQ(b._probability, 0.6f);

    b._utility = nan_utility;
    nest._Evaluate_Probabilities();
    EXPECT_EQ(a._probability, 0.0f);
    EXPECT_EQ(b._probability, 0.0f);
}

// The nested draw: one u over the whole tree. Top level: a leaf of probability 0.5 and a nest of 0.5 whose
// members (0.25 and 0.75 given the nest) are a leaf and a nest of two equal leaves.
TEST(ChoiceModel, NestedDraw)
{
    // The member nest: log 3 - log 2 + log(1 + 1) = log 3 beside the member leaf's 0; the nest: log(1 + 3) =
    // log 4, as the top-level leaf.
    Silent_Nest leaf(float(std::log(4.0))), nest, member_leaf,
        member_nest(float(std::log(3.0) - std::log(2.0)));
    Silent_Nest deep_a, deep_b;
    nest._nest_coefficient = 1.0f;
    nest._sub_choice_options = {&member_leaf, &member_nest};
    member_nest._nest_coefficient = 1.0f;
    member_nest._sub_choice_options = {&deep_a, &deep_b};
    NL_Model model;
    model._choice_options = {&leaf, &nest};
    model._Evaluate_Utilities();
    model._Evaluate_Probabilities();
    ASSERT_NEAR(model._probabilities[0], 0.5f, 1e-6);
    ASSERT_NEAR(member_leaf._probability, 0.25f, 1e-6);
    ASSERT_NEAR(deep_a._probability, 0.5f, 1e-6);

    const struct
    {
        float u;
        Silent_Nest* chosen;
    } draws[] = {{0.0f, &leaf},
                 {0.49f, &leaf},
                 {0.51f, &member_leaf},
                 // The member nest's band is [0.625, 1): below it u's position in the band, (u - 0.625) /
                 // 0.375, meets 0.5, then 1.
                 {0.63f, &deep_a},
                 {0.75f, &deep_a},
                 {0.85f, &deep_b},
                 {0.99f, &deep_b}};
    for (const auto& d : draws)
        EXPECT_EQ(model._Choose<Silent_Nest>(d.u), d.chosen) << d.u;

    // Every top-level option on the way is read as the chooser's kind.
    Plain_Option other;
    NL_Model mixed;
    mixed._choice_options = {&other, &leaf};
    mixed._Evaluate_Utilities();
    EXPECT_THROW(mixed._Choose<Silent_Nest>(0.99f), std::bad_variant_access);
}

// Three levels, two nests of two nests of two leaves: over evenly spaced draws each leaf is drawn as often as
// its joint probability says (its draws fill one band of that width).
TEST(ChoiceModel, NestedDrawSharesAreTheJointProbabilities)
{
    const float side_utilities[2] = {0.2f, -0.1f};
    const float mid_utilities[4] = {0.1f, -0.2f, 0.4f, 0.0f};
    const float leaf_utilities[8] = {0.3f, -0.4f, 1.1f, 0.0f, -0.7f, 0.5f, 0.2f, 0.9f};
    std::deque<Silent_Nest> sides, mids, leaves;
    NL_Model model;
    for (int side = 0; side < 2; ++side)
    {
        Silent_Nest& s = sides.emplace_back(side_utilities[side]);
        s._nest_coefficient = 0.8f;
        for (int mid = 0; mid < 2; ++mid)
        {
            Silent_Nest& m = mids.emplace_back(mid_utilities[side * 2 + mid]);
            m._nest_coefficient = 0.6f;
            for (int leaf = 0; leaf < 2; ++leaf)
                m._sub_choice_options.push_back(
                    &leaves.emplace_back(leaf_utilities[side * 4 + mid * 2 + leaf]));
            s._sub_choice_options.push_back(&m);
        }
        model._choice_options.push_back(&s);
    }
    model._Evaluate_Utilities();
    model._Evaluate_Probabilities();

    constexpr int draws = 10000;
    std::vector<int> counts(leaves.size(), 0);
    for (int k = 0; k < draws; ++k)
    {
        const Silent_Nest* chosen = model._Choose<Silent_Nest>((k + 0.5) / draws);
        for (std::size_t i = 0; i < leaves.size(); ++i)
            counts[i] += chosen == &leaves[i];
    }
    for (std::size_t i = 0; i < leaves.size(); ++i)
    {
        const double joint =
            double(model._probabilities[i / 4]) * mids[i / 2]._probability * leaves[i]._probability;
        EXPECT_NEAR(double(counts[i]) / draws, joint, 1.5 / draws) << "leaf " << i;
    }
    // The largest draw stays in the last band at every level.
    EXPECT_EQ(model._Choose<Silent_Nest>(largest_draw), &leaves[7]);
}

// Trees of two levels, as the parking choice builds them (an on-street leaf beside a nest of garages, or the
// nest alone), draw exactly what the first-level draw gives: the first candidate, a top-level leaf or a
// member at its probability given the nest times the nest's, whose running sum exceeds u, else the last one
// with a positive probability. Checked over evenly spaced draws and on both sides of every band edge.
TEST(ChoiceModel, TwoLevelDrawIsTheFirstLevelDraw)
{
    const struct
    {
        const char* name;
        bool on_street;
        std::vector<float> garages;
        float coefficient;
    } trees[] = {{"OnStreetAndThreeGarages", true, {0.4f, -0.3f, 0.9f}, 0.6f},
                 {"OnStreetAndOneGarage", true, {0.2f}, 0.6f},
                 {"GaragesAlone", false, {-0.5f, 0.7f}, 1.0f},
                 {"GarageWithoutWeight", true, {0.1f, -infinity, 0.3f}, 0.5f}};
    for (const auto& tree : trees)
    {
        SCOPED_TRACE(tree.name);
        Silent_Nest on_street(0.25f), nest(-0.2f);
        std::deque<Silent_Nest> garages;
        nest._nest_coefficient = tree.coefficient;
        for (const float u : tree.garages)
            nest._sub_choice_options.push_back(&garages.emplace_back(u));
        NL_Model model;
        if (tree.on_street)
            model._choice_options.push_back(&on_street);
        model._choice_options.push_back(&nest);
        model._Evaluate_Utilities();
        model._Evaluate_Probabilities();

        std::vector<std::pair<const Silent_Nest*, double>> bands;
        if (tree.on_street)
            bands.emplace_back(&on_street, model._probabilities[0]);
        for (const Silent_Nest& garage : garages)
            bands.emplace_back(&garage, double(garage._probability) * model._probabilities.back());
        const auto first_level = [&](double u)
        {
            const Silent_Nest* last = nullptr;
            double cumulative = 0;
            for (const auto& [option, p] : bands)
            {
                if (!(p > 0))
                    continue;
                last = option;
                cumulative += p;
                if (u < cumulative)
                    return option;
            }
            return last;
        };

        std::vector<double> draws{0.0, largest_draw};
        for (int k = 0; k < 1000; ++k)
            draws.push_back((k + 0.5) / 1000);
        double cumulative = 0;
        for (const auto& band : bands)
        {
            cumulative += band.second;
            for (const double u :
                 {std::nextafter(cumulative, 0.0), cumulative, std::nextafter(cumulative, 1.0)})
                if (u < 1.0)
                    draws.push_back(u);
        }
        for (const double u : draws)
            EXPECT_EQ(model._Choose<Silent_Nest>(u), first_level(u)) << u;
    }
}

// 25 probabilities of 1/25 in single precision add up to less than 1, at the top level and below a nest: a
// valid u at or above their sum takes the last option with a positive probability (the 25th, also when a 26th
// without weight follows), there and in the descent.
TEST(ChoiceModel, NestedDrawAboveTheProbabilitiesTakesTheLastPositiveOption)
{
    for (const bool below_a_nest : {false, true})
        for (const bool last_without_weight : {false, true})
        {
            SCOPED_TRACE(::testing::Message() << "below a nest " << below_a_nest << ", last without weight "
                                              << last_without_weight);
            std::deque<Silent_Nest> leaves(25);
            if (last_without_weight)
                leaves.emplace_back(-infinity);
            Silent_Nest top, nest;
            top._sub_choice_options = {&nest};
            nest._nest_coefficient = 1.0f;
            NL_Model model;
            for (auto& leaf : leaves)
            {
                if (below_a_nest)
                    nest._sub_choice_options.push_back(&leaf);
                else
                    model._choice_options.push_back(&leaf);
            }
            if (below_a_nest)
                model._choice_options = {&top};
            model._Evaluate_Utilities();
            model._Evaluate_Probabilities();
            double cumulative = 0;
            for (std::size_t i = 0; i < leaves.size(); ++i)
                cumulative += below_a_nest ? leaves[i]._probability : model._probabilities[i];
            ASSERT_LT(cumulative, 1.0);
            for (const double u : {cumulative, largest_draw})
                EXPECT_EQ(model._Choose<Silent_Nest>(u), &leaves[24]) << u;
        }
}

// The descent into a nest none of whose members has a positive probability finds no member.
TEST(ChoiceModel, DescentWithoutPositiveMemberRaises)
{
    Silent_Nest top, nest, a, b;
    top._sub_choice_options = {&nest};
    nest._sub_choice_options = {&a, &b};
    NL_Model model;
    model._choice_options = {&top};
    model._probabilities = {1.0f};
    nest._probability = 1.0f;
    EXPECT_EQ(error_of([&] { model._Choose<Silent_Nest>(0.5); }), "Needs to select some option, right?.");
}
} // namespace
