#pragma once
// The search agent: the traveller's cost parameters for one search, and the time-dependent edge cost that
// blends an edge's current cost with its historical time-of-day cost.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "routing/Edge_Records.h"
#include "routing/H5_Data_Array.h"

namespace velmora
{
enum class Gap_Calculation_Strategy : int32_t
{
    use_max = 0,
    use_average = 1,
    use_min = 2,
    use_link_based_only = 3
};

// The gap value of a failed gap query.
inline constexpr float INVALID_GAP = 9999999.0f;

// What the time-dependent cost reads besides the edges: the weight curve of current against historical
// cost and the scenario's gap and horizon settings. Set once at set-up; read-only during the run.
struct Time_Dependent_Cost_Parameters
{
    float _ttime_weight_gap_cap = 0.0f;
    float _ttime_weight_location = 0.0f;
    float _ttime_weight_factor = 0.0f;
    float _ttime_weight_scale = 0.0f;
    float _ttime_weight_shape = 0.0f;
    bool _ttime_weight_factor_affects_calculation = true;
    Gap_Calculation_Strategy _ttime_gap_calculation_strategy = Gap_Calculation_Strategy::use_max;

    // num_simulation_intervals_per_assignment_interval x simulation_interval_length_in_second, s
    int32_t _assignment_horizon = 60;
    bool _aggregate_routing = false;
    bool _link_based_gap = true; // time_dependent_routing_link_based_gap
    bool _use_person_gaps = false;
    bool _convergence_mode = false;
};

class Routable_Agent_Implementation
{
public:
    float _value_of_time = 18.0f; // currency per hour
    float _cost_per_mile = 0.0f;
    float _gap = 0.0f; // the traveller's own information gap
    float _link_class_coefficient = 0.0f;
    uint64_t _mode_mask = ~uint64_t{0}; // an edge is usable when its mask shares a bit with this one

    // Class-wide parameters of this agent kind's time-dependent cost.
    static inline Time_Dependent_Cost_Parameters _time_dependent_parameters;
};

// The information gap to use: the traveller's, the link's, or their combination by strategy. A failed
// combination stops the run.
float get_gap(const Routable_Agent_Implementation& agent, float link_gap, const Time_Dependent_Cost_Parameters& parameters);

// Cost in seconds of entering `entered` from `left` at clock time `entry_time` through a connection with the
// given turn-penalty series (null: no history) and current turn penalty; `current_time` is the simulation
// clock, against which the departure decides between current and historical costs.
float time_dep_cost_between(const Routable_Agent_Implementation& agent, const A_Star_Edge_Implementation& left,
                            const A_Star_Edge_Implementation& entered, const float* turn_penalty_series,
                            float turn_penalty, float entry_time, const H5_Data_Array<float>* turn_table,
                            const Time_Dependent_Cost_Parameters& parameters, float current_time);

// The same cost from the two values it reads of the edges: the time from the origin at the end of `left` and the
// entered edge's own time. Inline, as the road A* calls it at every relaxation; the current and historical
// costs' gap is only worked out when the blend needs it.
inline float time_dep_cost_between(const Routable_Agent_Implementation& agent, float left_time_from_origin,
                                   float entered_time_cost, const float* turn_penalty_series, float turn_penalty,
                                   float entry_time, const H5_Data_Array<float>* turn_table,
                                   const Time_Dependent_Cost_Parameters& parameters, float current_time)
{
    const float current_cost = turn_penalty + entered_time_cost;
    // A closed turn stays closed whatever the history says.
    if (turn_penalty_series == nullptr || turn_table == nullptr || turn_penalty == FLT_MAX)
        return current_cost;

    const float departure_time = entry_time - left_time_from_origin;
    const float historical_at_entry = turn_table->value_at(turn_penalty_series, entry_time) + entered_time_cost;
    const float historical_at_departure =
        turn_table->value_at(turn_penalty_series, departure_time) + entered_time_cost;

    if (historical_at_entry <= 0.0f || historical_at_departure <= 0.0f)
        return current_cost;

    const bool departs_now = parameters._aggregate_routing && departure_time - current_time <= 60.0f;
    if (!departs_now && departure_time - current_time > static_cast<float>(parameters._assignment_horizon))
        return historical_at_entry;

    float link_gap = std::abs(historical_at_departure - current_cost) /
                     ((current_cost + historical_at_departure) * 0.5f);
    link_gap = std::min(parameters._ttime_weight_gap_cap, link_gap);

    const float factor =
        parameters._ttime_weight_factor_affects_calculation ? parameters._ttime_weight_factor : 1.0f;
    const float gap = get_gap(agent, link_gap, parameters);
    if (parameters._ttime_weight_scale > 0.0f && factor * gap > 0.0f)
    {
        // Whole seconds since departure beyond the curve's location.
        const int32_t elapsed = std::abs(static_cast<int32_t>(std::round(entry_time) - departure_time));
        const int32_t x = std::max(0, elapsed - static_cast<int32_t>(parameters._ttime_weight_location));
        const float ratio = static_cast<float>(x) / (factor * gap * parameters._ttime_weight_scale);
        const float power = std::pow(ratio, parameters._ttime_weight_shape);
        const float weight = static_cast<float>(std::exp(-static_cast<double>(power)));
        return current_cost * weight + historical_at_entry * (1.0f - weight);
    }
    return historical_at_entry;
}
} // namespace velmora
