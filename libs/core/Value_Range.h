#pragma once
// Plausible ranges of numeric inputs: one check for every column of the supply tables and every key of the
// model files, so that a value that cannot be right stops the start-up naming where it was read.
#include <initializer_list>
#include <string>

namespace velmora
{
// The values a column or key may hold, both ends included.
struct Value_Range
{
    double low;
    double high;
};

// A value read from a named column or key, with its range.
struct Ranged_Value
{
    const char* name;
    double value;
    Value_Range range;
};

// What is wrong with the value ("is missing (NULL)", "is not a finite number", "is -1, below 0 (allowed 0 to
// 20)"), or empty when it lies in the range. A NULL of a REAL column reads as NaN.
std::string range_problem(double value, Value_Range range);

// Stops the run at the first value outside its range: "<where>: <name> is 2e+09, above 20 (allowed 0 to 20)".
// `where` names the table and the row, or the file.
void check_ranges(const std::string& where, std::initializer_list<Ranged_Value> values);
} // namespace velmora
