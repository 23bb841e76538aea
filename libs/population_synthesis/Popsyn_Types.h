#pragma once
// Vocabulary of population synthesis: a category's value range and the settings of the fitting.

namespace PopSyn
{
// A category of a control dimension: the values v with low <= v < high.
struct High_Low
{
    double low = 0.0;
    double high = 0.0;

    bool contains(double value) const { return low <= value && value < high; }
};

namespace Types
{
// Settings of the iterative proportional fitting; the synthesis itself reads them.
struct IPF_Solver_Settings
{
    inline static float Percentage_to_synthesize = 100.0f;
    inline static int Iterations = 100;
    inline static float Tolerance = 0.001f;
};
} // namespace Types
} // namespace PopSyn
