/*
 * Choosing when an activity happens runs in two stages. Timing_Choice first builds one utility per
 * period from regrets over travel time, travel-time variability and schedule occupancy, plus
 * person, household and purpose terms, and draws a period by logit. Get_Start_Time_and_Duration
 * then narrows a per-activity-type cumulative start table to that period and draws a (start,
 * duration) pair from the joint table. It adds random seconds and moves the start into a free
 * schedule gap through fit_start. All coefficients and both tables are static, shared by every
 * chooser of one MasterType; each chooser holds only its planner and random engine.
 */
#pragma once
// The person's timing chooser: a period of the day by random regret over travel time, its variability and how
// busy the schedule is, then a start and duration inside that period from per-activity-type tables, fitted
// into a free gap of the schedule.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <string>
#include <vector>

#include "activity_simulator/Activity_Simulator_Types.h"
#include "core/Random_Engine.h"
#include "core/Runtime_Error.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "traveler_vocabulary/Traveler_Simulator_Types.h"

namespace Person_Components::Implementations
{
namespace Timing_Choice_Types
{
// The periods in the order of period_bounds, of the utility arrays and of the rows of the purpose
// constant table; PERIODS is their count and sizes those arrays.
enum Period : std::int32_t
{
    AMPEAK,
    AMOFFPEAK,
    PMOFFPEAK,
    PMPEAK,
    EVENING,
    NIGHT,
    PERIODS
};

struct Period_Bounds
{
    float from, to;           // seconds of the day
    float from_hour, to_hour; // hours of the generalised-cost statistics
};

// Indexed by Period, so the entries must stay in enum order: NIGHT, hours 0 to 6, comes last
// though it is earliest in the day. Each pair in seconds equals its hour pair times 3600, e.g.
// AMPEAK 21600 = 6 × 3600.
inline constexpr std::array<Period_Bounds, PERIODS> period_bounds{{{21600, 32400, 6, 9},
                                                                   {32400, 43200, 9, 12},
                                                                   {43200, 57600, 12, 16},
                                                                   {57600, 68400, 16, 19},
                                                                   {68400, 86400, 19, 24},
                                                                   {0, 21600, 0, 6}}};

// The column order of the purpose constant rows, with PURPOSES the column count; NO_PURPOSE is
// negative and purpose_constant checks for it before indexing.
enum Purpose : std::int32_t
{
    NO_PURPOSE = -1,
    SOCIAL,
    EAT_OUT,
    SHOP_MAJOR,
    SHOP_OTHER,
    PERSONAL,
    LEISURE,
    RELIGIOUS,
    SERVICE,
    HEALTHCARE,
    ERRANDS,
    PURPOSES
};

// Leisure and recreation share the LEISURE column, and any other activity type, work and school
// included, gets NO_PURPOSE, so its period constants count as 0.
inline Purpose purpose_of(std::int32_t activity_type)
{
    using namespace Activity_Components::Types;
    switch (activity_type)
    {
    case MAJOR_SHOPPING_ACTIVITY:
        return SHOP_MAJOR;
    case OTHER_SHOPPING_ACTIVITY:
        return SHOP_OTHER;
    case SERVICE_VEHICLE_ACTIVITY:
        return SERVICE;
    case HEALTHCARE_ACTIVITY:
        return HEALTHCARE;
    case PERSONAL_BUSINESS_ACTIVITY:
        return PERSONAL;
    case ERRANDS_ACTIVITY:
        return ERRANDS;
    case EAT_OUT_ACTIVITY:
        return EAT_OUT;
    case RELIGIOUS_OR_CIVIC_ACTIVITY:
        return RELIGIOUS;
    case LEISURE_ACTIVITY:
    case RECREATION_ACTIVITY:
        return LEISURE;
    case SOCIAL_ACTIVITY:
        return SOCIAL;
    default:
        return NO_PURPOSE;
    }
}

// Sum over the other periods q of ln(1 + exp(beta (x_q - x_p))): the exponential in single precision, the
// logarithm in double.
inline float regret(const std::array<float, PERIODS>& x, std::int32_t p, float beta)
{
    // Only differences to period p enter, so adding one amount to every x leaves the regret
    // unchanged. With beta 0 each of the five terms is ln 2, about 3.47 for every p, which then
    // cancels in the logit.
    double sum = 0;
    for (std::int32_t q = 0; q < PERIODS; ++q)
        if (q != p)
            sum += std::log(1.0 + static_cast<double>(std::exp(beta * (x[q] - x[p]))));
    return static_cast<float>(sum);
}

// The period drawn by u: the first of AMPEAK to EVENING whose cumulative logit probability exceeds u; NIGHT
// when none does (also when the probabilities are NaN).
inline Period draw_period(const std::array<float, PERIODS>& utilities, double u)
{
    // Probabilities are exp(u) / sum of exp(u); a utility of -FLT_MAX gives a weight of 0.
    std::array<float, PERIODS> weights{};
    float total = 0;
    for (std::int32_t p = 0; p < PERIODS; ++p)
        total += weights[p] = std::exp(utilities[p]);
    float cumulative = 0;
    // NIGHT is never tested; it takes whatever the first five leave, including any float shortfall
    // of the cumulative sum below u. Example: six equal utilities and u = 0.4 give 1/6, 2/6, 3/6,
    // so PMOFFPEAK is drawn at the third step.
    for (std::int32_t p = 0; p < NIGHT; ++p)
    {
        cumulative += weights[p] / total;
        if (cumulative > u)
            return static_cast<Period>(p);
    }
    return NIGHT;
}

// Equal within a relative float epsilon, or both within the smallest normal float of each other.
inline bool same_minute(float a, float b)
{
    // FLT_MIN covers differences near zero, where the relative test fails: for a = b = 0 the
    // product is 0 and only the first test holds. At 540 minutes the relative tolerance is about
    // 540 × 1.2e-7, roughly 6e-5 minutes.
    const float difference = std::fabs(a - b);
    return difference < FLT_MIN || difference <= FLT_EPSILON * std::max(std::fabs(a), std::fabs(b));
}

// The start (seconds) of a drawn activity of `duration` minutes starting at minute `start` after fitting it
// into the free gaps (minutes) of the range [lo, hi] (minutes); `drawn` (seconds) when no gap takes it.
inline float fit_start(float start, float duration, float drawn,
                       const std::vector<std::pair<float, float>>& gaps, float lo, float hi)
{
    // True when the activity's start is farther from the gap's start than its end is from the
    // gap's end; the activity is then pushed against the gap's end.
    const auto closer_to_end = [&](float a, float z)
    { return std::fabs(start - a) > std::fabs(z - (start + duration)); };
    // With one gap, a gap spanning the whole range [lo, hi] keeps the drawn time; a gap touching
    // only lo puts the activity against the gap's end, and one touching only hi against its start.
    // Results are seconds, while gaps, start and duration are minutes, hence the × 60.
    if (gaps.size() == 1)
    {
        const auto [a, z] = gaps.front();
        // The gap must hold the whole duration and contain the table's start minute; otherwise the
        // drawn seconds, with their random offset, are returned unchanged.
        if (z - a < duration || start < a || start > z)
            return drawn;
        if (same_minute(a, lo))
            return same_minute(z, hi) ? drawn : (z - duration) * 60;
        // Example: range 540–720, gap 600–700, start 620, duration 30: |620 − 600| = 20 is not
        // greater than |700 − 650| = 50, so the start becomes 600 × 60 = 36000 s.
        if (!same_minute(z, hi) && closer_to_end(a, z))
            return (z - duration) * 60;
        return a * 60;
    }
    // With several gaps, each one that holds the activity overwrites the result, so the last
    // qualifying gap in the vector decides.
    float fitted = drawn;
    for (const auto& [a, z] : gaps)
    {
        if (z - a < duration || start < a || start > z)
            continue;
        if (same_minute(a, lo))
            fitted = (z - duration) * 60;
        else if (same_minute(z, hi))
            fitted = a * 60;
        else
            fitted = closer_to_end(a, z) ? (z - duration) * 60 : a * 60;
    }
    return fitted;
}
} // namespace Timing_Choice_Types

// Declares period P's ten purpose constants as static members, all 0 until the model sets them;
// the ROW macro must list the same names in Purpose order.
#define VELMORA_TIMING_PURPOSE_CONSTANTS(P)                                                                  \
    static inline float _C_##P##_SOCIAL = 0, _C_##P##_EAT_OUT = 0, _C_##P##_SHOP_MAJOR = 0,                  \
                        _C_##P##_SHOP_OTHER = 0, _C_##P##_PERSONAL = 0, _C_##P##_LEISURE = 0,                \
                        _C_##P##_RELIGIOUS = 0, _C_##P##_SERVICE = 0, _C_##P##_HEALTHCARE = 0,               \
                        _C_##P##_ERRANDS = 0;
// The addresses of period P's ten constants in Purpose column order, forming one row of the
// purpose constant table; a different order would pair a purpose with another purpose's constant.
#define VELMORA_TIMING_PURPOSE_ROW(P)                                                                        \
    {                                                                                                        \
        &_C_##P##_SOCIAL, &_C_##P##_EAT_OUT, &_C_##P##_SHOP_MAJOR, &_C_##P##_SHOP_OTHER, &_C_##P##_PERSONAL, \
            &_C_##P##_LEISURE, &_C_##P##_RELIGIOUS, &_C_##P##_SERVICE, &_C_##P##_HEALTHCARE,                 \
            &_C_##P##_ERRANDS                                                                                \
    }

// Chooses a time for one activity plan of the planner's person. _planner, with its person,
// household, scheduler and mode chooser, must be set before Timing_Choice. Each call draws _rng
// four times, once for the period and three times for start and duration, so reordering the draws
// changes every result for a given seed.
template <class MasterType> class Activity_Timing_Chooser_Implementation
{
public:
    using Planner = typename MasterType::person_planner_type;
    using Activity_Plan = typename MasterType::activity_plan_state_type;
    using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;
    using Period = Timing_Choice_Types::Period;
    using Periods = std::array<float, Timing_Choice_Types::PERIODS>;

    // Non-owning; supplies the person, household, scheduler and mode chooser.
    Planner* _planner = nullptr;
    RNG_Components::Implementations::RandomEngine _rng;

    // By activity type: minute of day -> cumulative probability of starting by then, and cumulative
    // probability -> (start minute, duration minutes). Filled before the run; only read while it runs.
    static inline std::unordered_map<std::int32_t, std::map<std::int32_t, float>> _start_time_container;
    static inline std::unordered_map<std::int32_t, std::map<float, std::pair<std::int32_t, std::int32_t>>>
        _start_time_duration_container;

    // Ten constants for each of the six periods, reached through purpose_constant.
    VELMORA_TIMING_PURPOSE_CONSTANTS(AMPEAK)
    VELMORA_TIMING_PURPOSE_CONSTANTS(AMOFFPEAK)
    VELMORA_TIMING_PURPOSE_CONSTANTS(PMOFFPEAK)
    VELMORA_TIMING_PURPOSE_CONSTANTS(PMPEAK)
    VELMORA_TIMING_PURPOSE_CONSTANTS(EVENING)
    VELMORA_TIMING_PURPOSE_CONSTANTS(NIGHT)

    static inline float _S_AMPEAK_TT = 0, _S_AMPEAK_AGE_60 = 0, _S_AMPEAK_FLEX_DURATION = 0,
                        _S_AMPEAK_FLEX_START = 0, _S_AMPEAK_HH_WORKERS = 0, _S_AMPEAK_PARTY_JOINT = 0;
    // TT, TTV and OCCUPANCY scale the regret terms and the others multiply 0/1 indicators from
    // _Period_Utilities; AMPEAK and NIGHT have no CONSTANT.
    static inline float _S_AMOFFPEAK_CONSTANT = 0, _S_AMOFFPEAK_TT = 0, _S_AMOFFPEAK_TTV = 0,
                        _S_AMOFFPEAK_OCCUPANCY = 0, _S_AMOFFPEAK_MODE_PASSENGER = 0,
                        _S_AMOFFPEAK_STUDENT_FULLTIME = 0, _S_AMOFFPEAK_WORK_PARTTIME = 0;
    static inline float _S_PMOFFPEAK_CONSTANT = 0, _S_PMOFFPEAK_TT = 0, _S_PMOFFPEAK_OCCUPANCY = 0,
                        _S_PMOFFPEAK_INCOME_LOW = 0, _S_PMOFFPEAK_MODE_TRANSIT = 0;
    static inline float _S_PMPEAK_CONSTANT = 0, _S_PMPEAK_TT = 0, _S_PMPEAK_OCCUPANCY = 0,
                        _S_PMPEAK_FLEX_START = 0, _S_PMPEAK_HH_WORKERS = 0, _S_PMPEAK_INCOME_HIGH = 0,
                        _S_PMPEAK_WORK_FULLTIME = 0;
    static inline float _S_EVENING_CONSTANT = 0, _S_EVENING_TT = 0, _S_EVENING_INCOME_LOW = 0,
                        _S_EVENING_TELEWORK = 0, _S_EVENING_DEGREE_COLLEGE = 0;

    // The purpose constant of the period, or null without a purpose.
    static float* purpose_constant(std::int32_t period, Timing_Choice_Types::Purpose purpose)
    {
        // Built once, on the first call, from pointers rather than values, so constants assigned
        // to the statics afterwards are still read.
        static const std::array<std::array<float*, Timing_Choice_Types::PURPOSES>,
                                Timing_Choice_Types::PERIODS>
            table{{VELMORA_TIMING_PURPOSE_ROW(AMPEAK), VELMORA_TIMING_PURPOSE_ROW(AMOFFPEAK),
                   VELMORA_TIMING_PURPOSE_ROW(PMOFFPEAK), VELMORA_TIMING_PURPOSE_ROW(PMPEAK),
                   VELMORA_TIMING_PURPOSE_ROW(EVENING), VELMORA_TIMING_PURPOSE_ROW(NIGHT)}};
        // period must be 0 to 5 and purpose 0 to 9; only NO_PURPOSE is checked.
        return purpose == Timing_Choice_Types::NO_PURPOSE ? nullptr : table[period][purpose];
    }

    // (start, duration) in seconds inside the drawn period.
    std::pair<float, float> Timing_Choice(Activity_Plan* plan)
    {
        // One uniform draw picks the period, whose bounds in seconds become the range for start
        // and duration.
        const Period period = Timing_Choice_Types::draw_period(_Period_Utilities(plan), _rng.get_rand());
        const auto& bounds = Timing_Choice_Types::period_bounds[period];
        return Get_Start_Time_and_Duration(plan, bounds.from, bounds.to);
    }

    // The regret utilities of the six periods for the plan, in period order.
    Periods _Period_Utilities(const Activity_Plan* plan) const
    {
        using namespace Timing_Choice_Types;
        using namespace Vehicle_Components::Types;
        // Indicators are floats of 0 or 1 so they multiply coefficients directly.
        const auto* person = _planner->person;
        const auto* household = person->_Household();
        const auto& who = person->properties;
        const auto& home = household->properties;

        // Without a planned mode, travel times use SOV, while passenger and transit stay 0 because
        // both also require mode_planned.
        const Mode m = plan->_Mode_Is_Planned() ? plan->mode : SOV;
        const bool mode_planned = plan->_Mode_Is_Planned();
        const float passenger = mode_planned && (m == HOV || m == TAXI);
        const float transit =
            mode_planned && (m == BUS || m == RAIL || m == PARK_AND_RIDE || m == PARK_AND_RAIL);
        const float party_joint = plan->involved_persons.empty();
        const float flex_start = plan->start_flag == 0;
        const float flex_duration = plan->duration_flag == 0;
        const float age_60 = who.age >= 60;
        // The income bands are exclusive: below 50000 is low, 100000 and up is high, neither in
        // between.
        const float income_low = home.income < 50000;
        const float income_high = home.income >= 100000;
        const float student_fulltime = who.student_status == 2 || who.student_status == 3;
        // Status codes 1 and 4 count as employed; a work share of 0.5 splits full-time from
        // part-time, so exactly 0.5 is full-time.
        const bool employed = who.employment_status == 1 || who.employment_status == 4;
        const float work_fulltime = employed && who.work_share >= 0.5f;
        const float work_parttime = employed && who.work_share < 0.5f;
        const float hh_workers = home.number_of_workers >= 2;
        const float degree_college = who.education == 21 || who.education == 22;
        const float telework = who.telework >= 1 && who.telework <= 5;

        // Free time from _Percent_Free_Time_In_Schedule over each period's window; only AMOFFPEAK,
        // PMOFFPEAK and PMPEAK use it.
        Periods occupancy{};
        for (std::int32_t p = 0; p < PERIODS; ++p)
            occupancy[p] =
                person->scheduler->_Percent_Free_Time_In_Schedule(period_bounds[p].from, period_bounds[p].to);
        const auto [tt, ttv] = _Travel_Times(plan);

        const Purpose purpose = purpose_of(plan->activity_type);
        // Activity types without a purpose get 0 instead of a purpose constant.
        const auto constant = [purpose](std::int32_t p)
        {
            const float* c = purpose_constant(p, purpose);
            return c == nullptr ? 0.0f : *c;
        };
        Periods u{};
        u[AMPEAK] = -regret(tt, AMPEAK, _S_AMPEAK_TT) + _S_AMPEAK_FLEX_DURATION * flex_duration +
                    _S_AMPEAK_HH_WORKERS * hh_workers + _S_AMPEAK_AGE_60 * age_60 +
                    _S_AMPEAK_FLEX_START * flex_start + _S_AMPEAK_PARTY_JOINT * party_joint +
                    constant(AMPEAK);
        // AMOFFPEAK is the only period with a regret over travel-time variability.
        u[AMOFFPEAK] = -regret(tt, AMOFFPEAK, _S_AMOFFPEAK_TT) - regret(ttv, AMOFFPEAK, _S_AMOFFPEAK_TTV) -
                       regret(occupancy, AMOFFPEAK, _S_AMOFFPEAK_OCCUPANCY) + _S_AMOFFPEAK_CONSTANT +
                       _S_AMOFFPEAK_WORK_PARTTIME * work_parttime +
                       _S_AMOFFPEAK_STUDENT_FULLTIME * student_fulltime +
                       _S_AMOFFPEAK_MODE_PASSENGER * passenger + constant(AMOFFPEAK);
        u[PMOFFPEAK] = -regret(tt, PMOFFPEAK, _S_PMOFFPEAK_TT) -
                       regret(occupancy, PMOFFPEAK, _S_PMOFFPEAK_OCCUPANCY) + _S_PMOFFPEAK_CONSTANT +
                       _S_PMOFFPEAK_INCOME_LOW * income_low + _S_PMOFFPEAK_MODE_TRANSIT * transit +
                       constant(PMOFFPEAK);
        u[PMPEAK] = -regret(tt, PMPEAK, _S_PMPEAK_TT) - regret(occupancy, PMPEAK, _S_PMPEAK_OCCUPANCY) +
                    _S_PMPEAK_CONSTANT + _S_PMPEAK_WORK_FULLTIME * work_fulltime +
                    _S_PMPEAK_HH_WORKERS * hh_workers + _S_PMPEAK_INCOME_HIGH * income_high +
                    _S_PMPEAK_FLEX_START * flex_start + constant(PMPEAK);
        u[EVENING] = -regret(tt, EVENING, _S_EVENING_TT) + _S_EVENING_CONSTANT +
                     _S_EVENING_TELEWORK * telework + _S_EVENING_INCOME_LOW * income_low +
                     _S_EVENING_DEGREE_COLLEGE * degree_college + constant(EVENING);
        // NIGHT has only its purpose constant; a night tt of FLT_MAX gives -FLT_MAX, so its logit
        // weight becomes 0.
        u[NIGHT] = tt[NIGHT] < FLT_MAX ? constant(NIGHT) : -FLT_MAX;
        return u;
    }

    // A start and duration (seconds) inside [range_start, range_end) from the activity type's tables, fitted
    // into the schedule's free gaps of the range; the duration is never changed by the fitting.
    std::pair<float, float> Get_Start_Time_and_Duration(const Activity_Plan* plan, float range_start,
                                                        float range_end)
    {
        const std::int32_t type = plan->activity_type;
        // A type with no joint table is passed to require_choice_model before any random draw is
        // taken.
        if (_start_time_duration_container.count(type) == 0)
            Activity_Components::Types::require_choice_model(
                "Activity timing choice", {"the start-time / duration table of activity type '" +
                                           std::to_string(type) + "'"});
        // The cumulative start table is keyed by whole minutes, so the range is converted to
        // minutes and floored at the look-ups.
        const float lo = range_start / 60, hi = range_end / 60;
        const double u1 = _rng.get_rand();

        // p_start and p_end are the cumulative probabilities at the first table minute at or after
        // the range's start and end; if the type has no start table, or a look-up runs past its
        // last minute, the default 0 or 1 stays.
        float p_start = 0, p_end = 1;
        if (const auto starts = _start_time_container.find(type); starts != _start_time_container.end())
        {
            const auto& table = starts->second;
            if (const auto first = table.lower_bound(static_cast<std::int32_t>(std::floor(lo)));
                first != table.end())
                p_start = first->second;
            if (const auto last = table.lower_bound(static_cast<std::int32_t>(std::floor(hi)));
                last != table.end())
                p_end = last->second;
        }
        // w falls uniformly between them, aiming the joint-table draw at the period's slice.
        // Example: p_start 0.2, p_end 0.5 and u1 0.5 give w = 0.35.
        const float w = static_cast<float>(p_start + u1 * (p_end - p_start));

        const std::pair<std::int32_t, std::int32_t>* pair = nullptr;
        // lower_bound finds the first pair whose cumulative probability is at least w; a w above
        // the last key leaves pair null and raises the error below with every draw value.
        if (const auto pairs = _start_time_duration_container.find(type);
            pairs != _start_time_duration_container.end())
            if (const auto entry = pairs->second.lower_bound(w); entry != pairs->second.end())
                pair = &entry->second;
        if (pair == nullptr)
            RAISE_ERROR(source_path, __LINE__,
                        "no valid start-time / duration pair found for activity type '"
                            << type << "' and rand=" << u1 << " rand2=" << w << " start=" << range_start
                            << " end=" << range_end << " p_start=" << p_start << " p_end=" << p_end);
        const auto start_minute = static_cast<float>(pair->first);
        const auto duration_minutes = static_cast<float>(pair->second);

        const double u2 = _rng.get_rand();
        const double u3 = _rng.get_rand();
        // Adds 60 × u2 + 396 seconds to the table's start minute: start minute 480 and u2 0.5 give
        // 28800 + 30 + 396 = 29226 s.
        const auto drawn = static_cast<float>((start_minute + (60 * u2 + 396) / 60) * 60);
        // The duration gets 0 to 60 random seconds on top of its whole minutes.
        const auto duration = static_cast<float>((duration_minutes + u3) * 60);
        // The range is passed in seconds, but fit_start compares the returned gaps with lo and hi
        // in minutes.
        const auto gaps = _planner->person->scheduler->_Schedule_Gaps_In_Range(range_start, range_end);
        return {Timing_Choice_Types::fit_start(start_minute, duration_minutes, drawn, gaps, lo, hi),
                duration};
    }

    // Travel time (minutes) and its variability by period: from the home zone to the planned destination
    // through the skims, else the home zone's averages for the planned mode (SOV when none is planned).
    std::pair<Periods, Periods> _Travel_Times(const Activity_Plan* plan) const
    {
        using namespace Timing_Choice_Types;
        using namespace Vehicle_Components::Types;
        using Accessibility = Zone_Components::Types::Zone_Accessibility;
        // Both branches measure travel from the home zone.
        const auto* home = _planner->person->_Household()->Home_Location()->zone;
        const Mode m = plan->_Mode_Is_Planned() ? plan->mode : SOV;
        Periods tt{}, ttv{};
        // A planned but null location falls through to the zone averages.
        if (plan->_Location_Is_Planned() && plan->location != nullptr)
        {
            // One value of time is taken and passed unchanged to all six periods' statistics.
            const float vot = _planner->mode_chooser->_Value_of_Travel_Time(m, plan->activity_type);
            for (std::int32_t p = 0; p < PERIODS; ++p)
                std::tie(tt[p], ttv[p]) = MasterType::network->_Get_GenCost_Statistics(
                    home, plan->location->zone, m, period_bounds[p].from_hour, period_bounds[p].to_hour, vot);
            return {tt, ttv};
        }
        const auto& a = home->accessibility;
        // Maps the six periods onto the zone's averaged periods: both off-peak periods share
        // OFF_PEAK, and EVENING and NIGHT share NIGHT.
        static constexpr std::array<Accessibility::Period, PERIODS> averaged{
            Accessibility::AM_PEAK, Accessibility::OFF_PEAK, Accessibility::OFF_PEAK,
            Accessibility::PM_PEAK, Accessibility::NIGHT,    Accessibility::NIGHT};
        const auto transit = [&](Accessibility::Transit_Kind kind)
        {
            for (std::int32_t p = 0; p < PERIODS; ++p)
            {
                const auto& t = a.transit[kind][averaged[p]];
                // The four transit time components are summed and divided by 60; ttv stays 0 for
                // transit, bike and walk.
                tt[p] = (t.ivtt + t.walk_ovtt + t.auto_ovtt + t.wait) / 60;
            }
        };
        ttv.fill(0);
        switch (m)
        {
        case BUS:
            transit(Accessibility::TRANSIT);
            break;
        case RAIL:
            transit(Accessibility::RAIL);
            break;
        case PARK_AND_RIDE:
            transit(Accessibility::PARK_AND_RIDE);
            break;
        case PARK_AND_RAIL:
            transit(Accessibility::PARK_AND_RAIL);
            break;
        case BIKE:
            // Bike and walk use the night auto average for every period, three and ten times as
            // long: an auto time of 600 gives 30 and 100.
            tt.fill(a.avg_ttime_auto[Accessibility::NIGHT] * 3 / 60);
            break;
        case WALK:
            tt.fill(a.avg_ttime_auto[Accessibility::NIGHT] * 10 / 60);
            break;
        // SOV, HOV, taxi and every other unlisted mode use the auto averages; only here does ttv
        // get values, taken without the division by 60 applied to tt.
        default:
            for (std::int32_t p = 0; p < PERIODS; ++p)
            {
                tt[p] = a.avg_ttime_auto[averaged[p]] / 60;
                ttv[p] = a.avg_ttime_var_auto[averaged[p]];
            }
        }
        return {tt, ttv};
    }

private:
    // The source location that RAISE_ERROR reports in Get_Start_Time_and_Duration.
    static constexpr const char* source_path = "libs/activity_simulator/Activity_Timing_Choice_Methods";
};
#undef VELMORA_TIMING_PURPOSE_CONSTANTS
#undef VELMORA_TIMING_PURPOSE_ROW
} // namespace Person_Components::Implementations
