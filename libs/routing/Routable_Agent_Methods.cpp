#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "routing/Routable_Agent_Implementation.h"

namespace velmora
{
float get_gap(const Routable_Agent_Implementation& agent, float link_gap, const Time_Dependent_Cost_Parameters& parameters)
{
    float gap = agent._gap;
    if (parameters._use_person_gaps || parameters._convergence_mode)
    {
        if (parameters._link_based_gap)
        {
            switch (parameters._ttime_gap_calculation_strategy)
            {
            case Gap_Calculation_Strategy::use_max:
                gap = std::max(agent._gap, link_gap);
                break;
            case Gap_Calculation_Strategy::use_average:
                gap = (link_gap + agent._gap) * 0.5f;
                break;
            case Gap_Calculation_Strategy::use_min:
                gap = std::min(agent._gap, link_gap);
                break;
            case Gap_Calculation_Strategy::use_link_based_only:
                gap = link_gap;
                break;
            default:
                Velmora_Logging_Interface::error("get_gap: Gap calc strategy not defined");
                gap = INVALID_GAP;
            }
        }
    }
    else if (parameters._link_based_gap)
    {
        gap = link_gap;
    }
    if (gap == INVALID_GAP)
        RAISE_ERROR("libs/routing/Routable_Agent_Methods", 239, "INVALID_GAP");
    return gap;
}

float time_dep_cost_between(const Routable_Agent_Implementation& agent, const A_Star_Edge_Implementation& left,
                            const A_Star_Edge_Implementation& entered, const float* turn_penalty_series,
                            float turn_penalty, float entry_time, const H5_Data_Array<float>* turn_table,
                            const Time_Dependent_Cost_Parameters& parameters, float current_time)
{
    return time_dep_cost_between(agent, left._time_from_origin, entered._time_cost, turn_penalty_series,
                                 turn_penalty, entry_time, turn_table, parameters, current_time);
}

float time_dep_cost_between(const Routable_Agent_Implementation& agent, float left_time_from_origin,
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

    float link_gap = std::abs(historical_at_departure - current_cost) /
                     ((current_cost + historical_at_departure) * 0.5f);
    link_gap = std::min(parameters._ttime_weight_gap_cap, link_gap);

    if (historical_at_entry <= 0.0f || historical_at_departure <= 0.0f)
        return current_cost;

    const bool departs_now = parameters._aggregate_routing && departure_time - current_time <= 60.0f;
    if (!departs_now && departure_time - current_time > static_cast<float>(parameters._assignment_horizon))
        return historical_at_entry;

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
