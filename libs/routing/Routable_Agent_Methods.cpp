/*
 * Picks the information gap that the time-dependent cost blends with, and wraps the inline
 * edge-to-edge cost for callers that hold whole edge records. get_gap starts from the traveller's
 * own gap. With person gaps or convergence mode on and a link-based gap, a strategy combines the
 * two. Otherwise a link-based setting alone swaps in the link's gap. The record overload reads
 * only the left edge's time from origin and the entered edge's time cost, and passes everything
 * else through.
 */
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
            // E.g. traveller 0.2 and link 0.5: use_max gives 0.5, use_average 0.35, use_min 0.2,
            // use_link_based_only 0.5.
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
    // The test compares against the sentinel, so a traveller's or link's gap that equals it
    // exactly also stops the run.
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
} // namespace velmora
