/*
 * Names the mode-choice parameters for log lines and error messages, maps a mode to the person
 * coefficient its value of travel time is read from, turns a time coefficient and a cost
 * coefficient into a bounded value of travel time, and holds the fixed mode shares used for
 * children's trips.
 */
#include <cmath>
#include <cstdio>
#include <string>

#include "activity_simulator/Mode_Chooser_Implementation.h"
#include "core/Runtime_Error.h"

namespace Activity_Components::Types
{
const char* asc_name(ASC_OFFSET offset)
{
    static constexpr const char* names[] = {"ASC_Auto",   "ASC_GetRide", "ASC_GetRide_HH", "ASC_Bike",
                                            "ASC_Walk",   "ASC_Taxi",    "ASC_PT_Walk",    "ASC_PT_PnR",
                                            "ASC_Rail_Walk", "ASC_Rail_PnR"};
    return names[offset];
}

std::string random_mode_parameter_name(std::int32_t key)
{
    static constexpr const char* groups[] = {"HBW_", "HBO_", "NHB_"};
    static constexpr const char* coefficients[] = {"b_IVTT_Auto", "b_IVTT_GetRide", "b_IVTT_Bike", "b_IVTT_Walk",
                                                   "b_IVTT_Taxi", "b_IVTT_PT",      "b_IVTT_Rail", "b_Wait_PT",
                                                   "b_Wait_Rail", "b_Wait_Taxi"};
    // Keys below b_IVTT_Auto come in groups of ten, one group per trip purpose: key 13 gives
    // groups[1] and offset 3, so the name is "HBO_ASC_Bike". Later keys name the time coefficients
    // in list order.
    if (key < b_IVTT_Auto)
        return std::string(groups[key / 10]) + asc_name(static_cast<ASC_OFFSET>(key % 10));
    return coefficients[key - b_IVTT_Auto];
}
} // namespace Activity_Components::Types

namespace Person_Components::Implementations
{
namespace
{
std::string printf_f(double value)
{
    char text[512];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}
} // namespace

std::optional<VOTT_Key> vott_key(Vehicle_Components::Types::Vehicle_Type_Keys mode)
{
    using namespace Vehicle_Components::Types;
    using namespace Activity_Components::Types;
    // The value 1 is the chooser's household-ride code, and it shares the get-ride coefficient
    // with HOV. A mode without a case gives nullopt, and the caller then uses the routing VOT_sov.
    switch (static_cast<std::int32_t>(mode))
    {
    case SOV: return VOTT_Key{b_IVTT_Auto, "SOV"};
    case 1: return VOTT_Key{b_IVTT_GetRide, "HH_HOV"};
    case HOV: return VOTT_Key{b_IVTT_GetRide, "HOV"};
    case BUS: return VOTT_Key{b_IVTT_PT, "BUS"};
    case RAIL: return VOTT_Key{b_IVTT_Rail, "RAIL"};
    case BIKE: return VOTT_Key{b_IVTT_Bike, "BICYCLE"};
    case WALK: return VOTT_Key{b_IVTT_Walk, "WALK"};
    case TAXI: return VOTT_Key{b_IVTT_Taxi, "TAXI"};
    case PARK_AND_RIDE:
    case RIDE_AND_UNPARK: return VOTT_Key{b_IVTT_PT, "PARK_AND_RIDE"};
    case KISS_AND_RIDE:
    case RIDE_AND_REKISS: return VOTT_Key{b_IVTT_Rail, "KISS_AND_RIDE"};
    case PARK_AND_RAIL:
    case KISS_AND_RAIL:
    case RAIL_AND_UNPARK:
    case RAIL_AND_REKISS: return VOTT_Key{b_IVTT_Rail, "PARK_AND_RAIL"};
    case TNC_AND_RIDE: return VOTT_Key{b_IVTT_Taxi, "TNC_AND_RIDE"};
    default: return std::nullopt;
    }
}

float value_of_travel_time(const char* name, double b, double c)
{
    if ((b < 0 && c > 0) || (b > 0 && c < 0))
        RAISE_ERROR(mode_choice_source, __LINE__,
                    "For " << name << " a negative VOT was detected from the division of " << printf_f(b) << "/"
                           << printf_f(c));
    if (c == 0)
        RAISE_ERROR(mode_choice_source, __LINE__,
                    "For " << name << " a division by zero was detected in the VOT calculation");
    // Minutes set against money give dollars an hour. With b = -0.03 and c = -0.004 the result is
    // 450, which is clamped to 150; with b = -0.02 and c = -0.1 the result is 12 and is kept.
    const auto v = static_cast<float>(b * 60 / c);
    if (std::isnan(v))
        RAISE_ERROR(mode_choice_source, __LINE__,
                    "For " << name << " the VOT was NaN - from the division of " << printf_f(b) << "/"
                           << printf_f(c));
    return v < 5.0f ? 5.0f : (v > 150.0f ? 150.0f : v);
}

Child_Mode_Shares child_mode_shares(float d, bool school_trip, std::int32_t age, std::int32_t area_type)
{
    // School shares sum to less than one, for example 0.674 from 1 km. The chooser's draw turns
    // whatever is left into a school bus or HOV.
    if (school_trip)
    {
        if (d < 0.5f)
            return {0.262f, 0.708f, 0.01f, 0.008f};
        if (d < 1.0f)
            return {0.557f, 0.274f, 0.026f, 0.015f};
        return {0.6086f, 0.0155f, 0.0115f, 0.0384f};
    }
    // BUS takes what the others leave where the area has it, nothing elsewhere.
    const auto rest = [](float hov, float walk, float bike) { return Child_Mode_Shares{hov, walk, bike, 1.0f - hov - walk - bike}; };
    const bool urban = area_type <= 3;
    // Example: a 1.2 km trip at age 12 in an urban zone gives bus 1 - 0.924 = 0.076. Outside an
    // urban zone, bike takes 0.34 and bus gets nothing.
    if (d < 0.5f)
        return {0, 1, 0, 0};
    if (d <= 2.0f)
    {
        if (age <= 4)
            return {0.9f, 0.02f, 0.08f, 0};
        if (age <= 10)
            return {0.71f, 0.13f, 0.16f, 0};
        return urban ? rest(0.52f, 0.14f, 0.264f) : Child_Mode_Shares{0.52f, 0.14f, 0.34f, 0};
    }
    if (age <= 4)
        return {1, 0, 0, 0};
    if (age <= 10)
        return urban ? rest(0.82f, 0.1f, 0.01f) : Child_Mode_Shares{0.82f, 0.1f, 0.08f, 0};
    return urban ? rest(0.72f, 0.004f, 0.034f) : Child_Mode_Shares{0.72f, 0.004f, 0.276f, 0};
}
} // namespace Person_Components::Implementations
