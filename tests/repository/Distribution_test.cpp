#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/error_of.h"
#include "core/Logger.h"
#include "repository/Distribution_Implementations.h"

using namespace Distributions;
using velmora::test::error_of;

namespace
{
// The error a call raises. A call that ends the process instead (bivnor once did, with status 0) ends the
// test binary with status 1.
bool inside_call = false;
template <class Call> std::string error_not_exit_of(Call call)
{
    static const int registered = std::atexit(
        []
        {
            if (inside_call)
                std::_Exit(1);
        });
    (void)registered;
    inside_call = true;
    std::string message = error_of(call);
    inside_call = false;
    return message;
}

double upper_normal(double z)
{
    return 0.5 * std::erfc(z / std::sqrt(2.0));
}

class NormalDistribution : public testing::TestWithParam<double>
{
protected:
    void SetUp() override { velmora::Velmora_Logging_Interface::setup_test_logger(); }
};

// The polynomial stays within its published error of the exact distribution and is symmetric.
TEST_P(NormalDistribution, CdfWithinPolynomialError)
{
    const double x = GetParam();
    EXPECT_NEAR(Normal_Distribution::cdf(x), Normal_Distribution::cdf_slow(x), 7.5e-8);
    EXPECT_NEAR(Normal_Distribution::cdf(x) + Normal_Distribution::cdf(-x), 1.0, 2 * 7.5e-8);
    EXPECT_NEAR(Normal_Distribution::cdf_slow(x), 1.0 - upper_normal(x), 1e-15);
}

// The quantile inverts the exact distribution. Its coefficients in single precision cost up to about 1e-4
// near the edges of the central region (2e-8 in the tails).
TEST_P(NormalDistribution, IcdfInvertsCdf)
{
    const double p = Normal_Distribution::cdf_slow(GetParam());
    EXPECT_NEAR(Normal_Distribution::icdf(p), GetParam(), 1.5e-4);
}

INSTANTIATE_TEST_SUITE_P(Distributions, NormalDistribution,
                         testing::Values(0.0, 0.3, -0.5, 1.0, 1.96, -1.9728, -2.5, 3.0, 4.5, -6.0));

TEST(Distributions, NormalEdges)
{
    velmora::Velmora_Logging_Interface::setup_test_logger();
    // The polynomial at 0, not exactly 0.5.
    EXPECT_NEAR(Normal_Distribution::cdf(0.0), 0.5, 7.5e-8);
    EXPECT_EQ(Normal_Distribution::icdf(0.5), 0.0);
    // 0.02425 in double precision lies below the single-precision limit of the lower tail: the tail function
    // gives -1.972961, the central one -1.972860.
    EXPECT_NEAR(Normal_Distribution::icdf(0.02425), -1.972961, 1e-6);
    for (const double p : {0.0, 1.0, -0.5, 1.5})
        EXPECT_EQ(error_of([p] { Normal_Distribution::icdf(p); }),
                  "ERROR: inverse cumulative normal function only valid on 0<p<1 range.")
            << p;

    // The shifted forms: the density is not divided by the deviation.
    EXPECT_EQ(Normal_Distribution::pdf(3.0, 1.0, 2.0), Normal_Distribution::pdf(1.0));
    EXPECT_EQ(Normal_Distribution::cdf(3.0, 1.0, 2.0), Normal_Distribution::cdf(1.0));
    EXPECT_EQ(Normal_Distribution::icdf(0.9, 1.0, 2.0), Normal_Distribution::icdf(0.9) * 2.0 + 1.0);
}

// P(X > a, Y > b) by Simpson's rule over x of the density times P(Y > b | X = x).
double upper_orthant(double a, double b, double r)
{
    const int intervals = 20000;
    const double h = 16.0 / intervals;
    const double root = std::sqrt(1 - r * r);
    const auto f = [&](double x)
    { return std::exp(-0.5 * x * x) / std::sqrt(2 * M_PI) * upper_normal((b - r * x) / root); };
    double sum = f(a) + f(a + 16.0);
    for (int i = 1; i < intervals; ++i)
        sum += f(a + i * h) * (i % 2 ? 4 : 2);
    return sum * h / 3;
}

struct Bivariate_Case
{
    double a, b, r;
};

void PrintTo(const Bivariate_Case& c, std::ostream* out)
{
    *out << c.a << ", " << c.b << ", " << c.r;
}

class BivariateNormal : public testing::TestWithParam<Bivariate_Case>
{
};

// Donnelly's series against integration; its univariate distribution is the polynomial, hence the tolerance.
TEST_P(BivariateNormal, MatchesIntegration)
{
    const auto [a, b, r] = GetParam();
    EXPECT_NEAR(Bivariate_Normal_Distribution::bivnor(a, b, r), upper_orthant(a, b, r), 2e-7);
    EXPECT_EQ(Bivariate_Normal_Distribution::cdf(-a, -b, r), Bivariate_Normal_Distribution::bivnor(a, b, r));
}

INSTANTIATE_TEST_SUITE_P(Distributions, BivariateNormal,
                         testing::Values(Bivariate_Case{0.5, -0.3, 0.6}, Bivariate_Case{1.0, 1.0, -0.4},
                                         Bivariate_Case{-1.2, 0.7, 0.9}, Bivariate_Case{0.0, 1.5, 0.3},
                                         Bivariate_Case{2.0, 0.0, -0.7}, Bivariate_Case{0.3, 0.4, 0.99},
                                         Bivariate_Case{-0.2, 2.5, -0.95}, Bivariate_Case{1.0, -1.0, 0.5}));

TEST(Distributions, BivariateClosedForms)
{
    velmora::Velmora_Logging_Interface::setup_test_logger();
    using Bivariate_Normal_Distribution::bivnor;
    using Normal_Distribution::cdf;
    // Through the polynomial distribution: 4 (cdf(0) / 2)^2.
    EXPECT_NEAR(bivnor(0, 0, 0), 0.25, 1e-9);
    EXPECT_DOUBLE_EQ(bivnor(0, 0, 0.5), 1.0 / 3);
    EXPECT_DOUBLE_EQ(bivnor(0, 0, -0.5), 1.0 / 6);
    for (const auto& [a, b] : {std::pair{0.5, -1.0}, std::pair{2.0, 0.0}, std::pair{-3.0, -0.1}})
        EXPECT_DOUBLE_EQ(bivnor(a, b, 0), cdf(-a) * cdf(-b)) << a << ' ' << b;
    // Perfect correlation: X = Y; perfect anticorrelation: X = -Y.
    EXPECT_DOUBLE_EQ(bivnor(0.5, 1.0, 1.0), cdf(-1.0));
    EXPECT_DOUBLE_EQ(bivnor(1.0, 0.5, 1.0), cdf(-1.0));
    EXPECT_DOUBLE_EQ(bivnor(-0.5, 0.2, -1.0), cdf(0.5) + cdf(-0.2) - 1);
    EXPECT_EQ(bivnor(0.5, 0.2, -1.0), 0.0);

    // A correlation outside [-1, 1] is an error of the caller's, reported through the runtime-error protocol.
    EXPECT_EQ(error_not_exit_of([] { bivnor(0, 0, 1.5); }), "BIVNOR - Fatal error! 1 < |R|: R = 1.5");
    EXPECT_EQ(error_not_exit_of([] { bivnor(0.3, -0.2, -1.0001); }),
              "BIVNOR - Fatal error! 1 < |R|: R = -1.0001");
}

struct Triangular_Case
{
    double u, minimum, maximum, mean, expected;
};

void PrintTo(const Triangular_Case& c, std::ostream* out)
{
    *out << c.u << ", " << c.minimum << ", " << c.maximum << ", " << c.mean;
}

class TriangularVariate : public testing::TestWithParam<Triangular_Case>
{
};

TEST_P(TriangularVariate, Value)
{
    const auto& c = GetParam();
    EXPECT_DOUBLE_EQ(triangular_random_variate(c.u, c.minimum, c.maximum, c.mean), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Distributions, TriangularVariate,
                         testing::Values(
                             // A mean of 0 gives 0 whatever the rest.
                             Triangular_Case{0.7, -1.0, 5.0, 0.0, 0.0},
                             // Mode 0 at the minimum.
                             Triangular_Case{0.0, 0.0, 3.0, 1.0, 0.0},
                             Triangular_Case{0.75, 0.0, 3.0, 1.0, 1.5},
                             // Mode 1 in the middle of [0, 2]: the median is the mode; F(0.5) = 0.125.
                             Triangular_Case{0.5, 0.0, 2.0, 1.0, 1.0},
                             Triangular_Case{0.125, 0.0, 2.0, 1.0, 0.5},
                             Triangular_Case{0.875, 0.0, 2.0, 1.0, 1.5}));

// The correlated uniforms are the cdf of the Cholesky factor times the engine's next normal draws.
TEST(Distributions, CorrelatedDraws)
{
    using RNG_Components::Implementations::global_normal;
    RNG_Components::Implementations::RandomEngine engine;
    engine.seed(7, 11, 13);

    RNG_Components::Implementations::RandomEngine replay = engine;
    global_normal.reset();
    const double z0 = global_normal(replay);
    const double z1 = global_normal(replay);

    std::vector<double> out = {9.0, 9.0, 9.0};
    matrix<double> one(1, 1);
    one(0, 0) = 1.0;
    global_normal.reset();
    RNG_Components::Implementations::RandomEngine first = engine;
    Normal_Distribution::get_correlated_rand(first, out, one);
    EXPECT_EQ(out, std::vector<double>{Normal_Distribution::cdf(z0)});

    matrix<double> pair(2, 2);
    pair(0, 0) = pair(1, 1) = 1.0;
    pair(0, 1) = pair(1, 0) = 0.6;
    global_normal.reset();
    RNG_Components::Implementations::RandomEngine second = engine;
    Normal_Distribution::get_correlated_rand(second, out, pair);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_DOUBLE_EQ(out[0], Normal_Distribution::cdf(z0));
    EXPECT_DOUBLE_EQ(out[1], Normal_Distribution::cdf(0.6 * z0 + 0.8 * z1));
}

// The normal deviates come in pairs and the second waits for the next draw: a thread never takes the one another
// thread left waiting.
TEST(Distributions, EachThreadDrawsItsOwnNormalPairs)
{
    using RNG_Components::Implementations::global_normal;
    RNG_Components::Implementations::RandomEngine engine;
    engine.seed(7, 11, 13);
    RNG_Components::Implementations::RandomEngine replay = engine;
    global_normal.reset();
    const double first = global_normal(replay); // this thread now keeps the pair's second deviate
    double other = 0;
    std::thread([&] {
        RNG_Components::Implementations::RandomEngine own = engine;
        other = global_normal(own);
    }).join();
    EXPECT_EQ(other, first);
}
} // namespace
