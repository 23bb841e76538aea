/*
 * Gives the standard normal density, distribution and quantile, correlated uniform draws, the
 * bivariate normal upper probability and a triangular variate, all as free functions without
 * shared state. The bivariate code builds its result from the univariate cdf and, when neither
 * limit is zero, from two half-problems in the anonymous namespace, so its accuracy is bounded by
 * that of cdf. icdf picks one of three rational approximations by the region of p.
 * get_correlated_rand chains a Cholesky factor, the engine's normal draws and cdf.
 */
#include "repository/Distribution_Implementations.h"

#include <algorithm>
#include <cmath>

#include "core/Runtime_Error.h"

namespace Distributions
{
namespace
{
constexpr double two_pi = 6.283185307179587;

// Keeps a sum built from several rounded terms, or a difference such as 2(gh + gk) - 1, inside [0,
// 1] when rounding pushes it slightly past a bound.
double clamp_probability(double p)
{
    return std::min(std::max(p, 0.0), 1.0);
}

// Acklam's coefficients as published, held in single precision.
constexpr float central_numerator[] = {-3.969683028665376e+01f, 2.209460984245205e+02f,
                                       -2.759285104469687e+02f, 1.383577518672690e+02f,
                                       -3.066479806614716e+01f, 2.506628277459239e+00f};
constexpr float central_denominator[] = {-5.447609879822406e+01f, 1.615858368580409e+02f,
                                         -1.556989798598866e+02f, 6.680131188771972e+01f,
                                         -1.328068155288572e+01f};
constexpr float tail_numerator[] = {-7.784894002430293e-03f, -3.223964580411365e-01f, -2.400758277161838e+00f,
                                    -2.549732539343734e+00f, 4.374664141464968e+00f,  2.938163982698783e+00f};
constexpr float tail_denominator[] = {7.784695709041462e-03f, 3.224671290700398e-01f, 2.445134137142996e+00f,
                                      3.754408661907416e+00f};
constexpr float lower_region = 0.02425f;
constexpr float upper_region = 1.0f - 0.02425f;

// The lower-tail quantile for q = sqrt(-2 ln p).
double lower_tail(double q)
{
    const float* c = tail_numerator;
    const float* d = tail_denominator;
    return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
           ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
}

// One of Donnelly's two half-problems: the part of the upper probability on the side of h, with
// w = (the other limit / h - r) / sqrt(1 - r^2) and gw = P(X > h); adds it to result.
void add_half_problem(double& result, double h, double w, double gw, double tolerance)
{
    // With w == 0 the other limit sits exactly on the line through the origin, and this half adds
    // nothing.
    if (w == 0.0)
        return;
    double sign = -1.0;
    if (std::fabs(w) == 1.0)
    {
        result = result + sign * (w * gw * (1.0 - gw) / 2.0);
        return;
    }
    double wh = -h;
    if (std::fabs(w) > 1.0)
    {
        // For |w| > 1 the half-problem is recast with 1/w and the limit h*w; the sign flips so the
        // series term is added rather than subtracted, and the closed-form terms in gw and g2 make
        // up the difference.
        sign = -sign;
        wh = wh * w;
        const double g2 = Normal_Distribution::cdf(wh);
        w = 1.0 / w;
        if (w < 0.0)
            result = result + 0.5;
        result = result - (gw + g2) / 2.0 + gw * g2;
    }
    const double h2 = wh * wh;
    const double a2 = w * w;
    const double h4 = h2 / 2.0;
    const double ex = std::exp(-h4);
    double w2 = h4 * ex;
    double ap = 1.0;
    double s2 = ap - ex;
    double sp = ap;
    double s1 = 0.0;
    double sn = s1;
    const double limit = std::fabs(tolerance / w);
    // Sums an alternating series in powers of w^2 (ap takes the sign and the power) until a term
    // falls below tolerance / |w|, which bounds the error of the final w * s1.
    for (;;)
    {
        const double cn = ap * s2 / (sn + sp);
        s1 = s1 + cn;
        if (std::fabs(cn) <= limit)
            break;
        sn = sp;
        sp = sp + 1.0;
        s2 = s2 - w2;
        w2 = w2 * h4 / sp;
        ap = -ap * a2;
    }
    result = result + sign * ((std::atan(w) - w * s1) / two_pi);
}
} // namespace

namespace Normal_Distribution
{
double pdf(double x)
{
    return std::exp(-0.5 * x * x) * 0.3989422804014327;
}

double pdf(double x, double mean, double deviation)
{
    return pdf((x - mean) / deviation);
}

double cdf(double x)
{
    // Works on |x| to get the upper tail q, then reflects for positive x. At x = 0, t = 1 and s is
    // about 1.2533, so q = 0.3989 * 1.2533, about 0.5.
    const double t = 1.0 / (1.0 + 0.2316419 * std::fabs(x));
    const double s =
        t * (0.31938153 + t * (-0.356563782 + t * (1.781477937 + t * (-1.821255978 + t * 1.330274429))));
    const double q = pdf(x) * s;
    return x > 0.0 ? 1.0 - q : q;
}

double cdf(double x, double mean, double deviation)
{
    return cdf((x - mean) / deviation);
}

double cdf_slow(double x)
{
    // Uses Phi(x) = erfc(-x / sqrt 2) / 2, which keeps full double precision where the polynomial
    // does not.
    return 0.5 * std::erfc(-x * 0.7071067811865476);
}

double icdf(double p)
{
    if (p <= 0.0 || p >= 1.0)
        THROW_EXCEPTION("ERROR: inverse cumulative normal function only valid on 0<p<1 range.");
    // Example: p = 0.01 lies in the lower region, so q = sqrt(-2 ln 0.01), about 3.035. The upper
    // region reuses the lower formula on 1 - p and negates the result.
    if (p < lower_region)
        return lower_tail(std::sqrt(-2.0 * std::log(p)));
    if (p > upper_region)
        return -lower_tail(std::sqrt(-2.0 * std::log(1.0 - p)));
    const float* a = central_numerator;
    const float* b = central_denominator;
    // In the central region the approximation is odd in q = p - 0.5, so p = 0.5 gives exactly 0.
    const double q = p - 0.5;
    const double r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
}

double icdf(double p, double mean, double deviation)
{
    return icdf(p) * deviation + mean;
}

void get_correlated_rand(RNG_Components::Implementations::RandomEngine& engine, std::vector<double>& out,
                         const matrix<double>& correlation)
{
    // out is emptied first and receives exactly correlation.rows() values, each in the order of
    // the matrix rows.
    out.clear();
    matrix<double> factor;
    correlation.cholesky(factor);
    const auto n = correlation.rows();
    matrix<double> independent(n, 1);
    for (matrix<double>::size_type i = 0; i < n; ++i)
        independent(i, 0) = RNG_Components::Implementations::global_normal(engine);
    const matrix<double> correlated = factor * independent;
    for (matrix<double>::size_type i = 0; i < n; ++i)
        out.push_back(cdf(correlated(i, 0)));
}
} // namespace Normal_Distribution

namespace Bivariate_Normal_Distribution
{
double bivnor(double a, double b, double r)
{
    // rr = 1 - r^2; it is negative only for |r| > 1 and zero for perfect correlation.
    const double rr = (1.0 + r) * (1.0 - r);
    if (rr < 0.0)
        THROW_EXCEPTION("BIVNOR - Fatal error! 1 < |R|: R = " << r);
    const double gh = Normal_Distribution::cdf(-a) / 2.0;
    const double gk = Normal_Distribution::cdf(-b) / 2.0;
    // Independent variables: the probability is the product cdf(-a) * cdf(-b), each being 2 * gh
    // and 2 * gk.
    if (r == 0.0)
        return clamp_probability(4.0 * gh * gk);
    if (rr == 0.0)
    {
        // With r = -1, Y = -X, so the event is a < X < -b, empty unless a + b < 0. With r = 1 it
        // is X > max(a, b), the smaller of the two tail probabilities.
        if (r < 0.0)
            return clamp_probability(a + b < 0.0 ? 2.0 * (gh + gk) - 1.0 : 0.0);
        return clamp_probability(a - b < 0.0 ? 2.0 * gk : 2.0 * gh);
    }
    if (a == 0.0 && b == 0.0)
        return clamp_probability(0.25 + std::asin(r) / two_pi);

    const double root = std::sqrt(rr);
    // The series sum is divided by two_pi at the end, so the tolerance is scaled by it to give
    // about 1e-15 in the result.
    const double tolerance = two_pi * 1.0e-15 / 2.0;
    double result = 0.0;
    if (a != 0.0)
        result = result + gh;
    if (b != 0.0)
        result = result + gk;
    // Limits of opposite sign need this correction to the sum of the half-problems.
    if (a * b < 0.0)
        result = result - 0.5;
    if (a != 0.0)
        add_half_problem(result, a, (b / a - r) / root, 2.0 * gh, tolerance);
    if (b != 0.0)
        add_half_problem(result, b, (a / b - r) / root, 2.0 * gk, tolerance);
    return clamp_probability(result);
}

double cdf(double a, double b, double r)
{
    return bivnor(-a, -b, r);
}
} // namespace Bivariate_Normal_Distribution

double triangular_random_variate(double u, double minimum, double maximum, double mean)
{
    if (mean == 0.0)
        return 0.0;
    // Solves mean = (minimum + maximum + mode) / 3 for the mode. Example: 0, 6 and mean 3 give
    // mode 3; u = 0.5 is not below 3/6, so the result is 6 - sqrt(0.5 * 6 * 3) = 3.
    const double mode = 3.0 * mean - minimum - maximum;
    const double range = maximum - minimum;
    if (u < (mode - minimum) / range)
        return minimum + std::sqrt(u * range * (mode - minimum));
    return maximum - std::sqrt((1.0 - u) * range * (maximum - mode));
}
} // namespace Distributions
