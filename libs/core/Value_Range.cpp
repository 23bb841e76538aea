/*
 * Describes a value that lies outside its range in words, and raises a fatal error naming the
 * place, the value's name and the problem.
 */
#include "core/Value_Range.h"

#include <cmath>
#include <sstream>

#include "core/Runtime_Error.h"

namespace velmora
{
std::string range_problem(double value, Value_Range range)
{
    if (std::isnan(value))
        return "is missing (NULL)";
    if (std::isinf(value))
        return "is not a finite number";
    // Both bounds are inclusive, and an empty text means the value is in range. Example: 12 in 0
    // to 10 gives "is 12, above 10 (allowed 0 to 10)".
    if (value >= range.low && value <= range.high)
        return {};
    std::ostringstream text;
    text << "is " << value << (value < range.low ? ", below " : ", above ")
         << (value < range.low ? range.low : range.high) << " (allowed " << range.low << " to " << range.high
         << ")";
    return text.str();
}

void check_ranges(const std::string& where, std::initializer_list<Ranged_Value> values)
{
    // The first value with a problem raises, and the values after it go unchecked.
    for (const Ranged_Value& checked : values)
        if (const std::string problem = range_problem(checked.value, checked.range); !problem.empty())
            THROW_EXCEPTION(where << ": " << checked.name << " " << problem);
}
} // namespace velmora
