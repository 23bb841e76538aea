#pragma once
// The search agent: the traveller's cost parameters for one search, and the time-dependent edge cost that
// blends an edge's current cost with its historical time-of-day cost.
#include <cstdint>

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
// entered edge's own time.
float time_dep_cost_between(const Routable_Agent_Implementation& agent, float left_time_from_origin,
                            float entered_time_cost, const float* turn_penalty_series, float turn_penalty,
                            float entry_time, const H5_Data_Array<float>* turn_table,
                            const Time_Dependent_Cost_Parameters& parameters, float current_time);
} // namespace velmora
