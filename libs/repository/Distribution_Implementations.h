#pragma once
// Standard normal density, distribution and quantile, correlated uniform draws, the bivariate normal
// distribution and a triangular variate. Stateless; all in double precision.
#include <vector>

#include "core/Random_Engine.h"
#include "core/m_array.h"

namespace Distributions
{
namespace Normal_Distribution
{
// 1/sqrt(2 pi) exp(-x^2 / 2).
double pdf(double x);
// The standard density at (x - mean) / deviation, not divided by the deviation.
double pdf(double x, double mean, double deviation);
// Zelen and Severo's polynomial (Abramowitz and Stegun 26.2.17), absolute error below 7.5e-8.
double cdf(double x);
double cdf(double x, double mean, double deviation);
// Through the complementary error function.
double cdf_slow(double x);
// Acklam's rational approximation (no refinement step); 0 < p < 1, else a runtime error.
double icdf(double p);
double icdf(double p, double mean, double deviation);
// n uniform values whose normal scores have the n x n correlation matrix: the Cholesky factor times n
// independent normal draws (RNG_Components::Implementations::global_normal driven by engine), each through
// cdf.
void get_correlated_rand(RNG_Components::Implementations::RandomEngine& engine, std::vector<double>& out,
                         const matrix<double>& correlation);
} // namespace Normal_Distribution

namespace Bivariate_Normal_Distribution
{
// P(X > a, Y > b) for standard normals of correlation r (Donnelly's algorithm, 15 digits, with cdf as the
// univariate distribution), clamped to [0, 1]. |r| > 1 raises a runtime error.
double bivnor(double a, double b, double r);
// P(X < a, Y < b).
double cdf(double a, double b, double r);
} // namespace Bivariate_Normal_Distribution

// A triangular variate for u in [0, 1) with the mode that gives the mean; a mean of exactly 0 gives 0.
double triangular_random_variate(double u, double minimum, double maximum, double mean);
} // namespace Distributions
