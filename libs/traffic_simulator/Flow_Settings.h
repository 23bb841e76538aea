#pragma once
// The run settings that links, turn movements, intersections and their controls read while the workers run.
// Defaults are the scenario's; the start-up copies the scenario's values in once, before the network is read.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace Traffic_Simulator
{
struct Flow_Settings
{
    std::int32_t simulation_interval_length_in_second = 6;
    std::int32_t num_simulation_intervals_per_assignment_interval = 10;
    // Run length / interval length: 172800 s from midnight when the scenario leaves the end out.
    std::int32_t num_simulation_intervals = 28800;
    float simulation_start_time = 0; // seconds of the day
    std::int32_t lagrangian_coordinates_sub_steps = 10;
    double traffic_scale_factor = 1;
    float minimum_pocket_length_lc = 40;
    bool force_no_street_parking_in_all_links = false;
    float threshold_conflicting_all_stop_seconds = 4;
    float threshold_conflicting_two_way_stop_seconds = 6;
    float threshold_conflicting_signalized_seconds = 2;
    std::int32_t pocket_size_expressway = 20;
    std::int32_t pocket_size_arterial = 12;
    std::int32_t pocket_size_local = 8;
    bool maximum_flow_rate_constraints_enforced = true;
    std::int32_t rng_type = 0;     // 0 deterministic carry, 1 random rounding
    std::int32_t merging_mode = 1; // 4: priority based
    bool calculate_realtime_moe = true;
    float maximum_link_delay_ratio = 99999;
    bool vehicle_taking_action = false;
    bool traffic_midblock_start_end = false;
    bool count_integrated_in_network_vehicles_only = false;
    // Off: the demand count of a movement passes over up to 3 vehicles that are not ready yet.
    bool run_buses_in_traffic = false;
    // Extra jam spacing (metres) by the plan's mode (Vehicle_Type_Keys); modes beyond the vector have 0.
    std::vector<float> spacing_shift_by_mode;
    // End-of-run turn penalties are blended with the historical turn table with time-dependent routing.
    bool time_dependent_routing = false;
    float skim_averaging_factor = 1;
    std::int32_t num_assignment_intervals_per_aggregation_interval = 50;
    // Speeds of the walk and bike networks (m/s), for the free-flow time of those links.
    float walk_speed = 1.34f;
    float bike_speed = 4.0f;
    // Link supply and capacity.
    bool jam_density_constraints_enforced = true;
    float capacity_adjustment_highway = 1;
    float capacity_adjustment_arterial = 1;
    bool simulate_cacc = false;
    float cacc_capacity_adjustment_alpha = 1.0121f;
    float cacc_capacity_adjustment_alpha_expressway = 1.0121f;
    float cacc_capacity_adjustment_alpha_arterial = 1;
    float cacc_capacity_adjustment_beta = 2.4697f;
    float jam_density = 220; // per mile, the CACC wave-speed adjustment's
    // Tolls at assignment-interval ends.
    bool congestion_pricing = false;
    std::int32_t num_assignment_intervals_to_toll = 1;
    float congestion_toll_rate_dollar_per_hour = 0;
    float max_congestion_toll_per_mi = 9999;
    bool cp_toll_on_highways_only = true;
    bool cp_toll_on_highways_and_arterials = false;
    bool managed_lanes = false;
    float managed_lanes_min_toll = 0.3f;
    float managed_lanes_max_toll = 8;
    float managed_lanes_toll_intercept = 4.3127646f;
    float managed_lanes_toll_speed_effect = -0.0605523f;
    bool enroute_switching_use_cv_info = false;
    float minimum_delay_seconds_for_enroute_switching = 300;
    // Run end: seconds of the day (172800 when the scenario leaves it out).
    float simulation_end_time = 172800;
    bool write_output_summary = false;
    // Vehicles: loading, moves and unloading, their Lagrangian state records and their trips' end.
    bool use_traffic_api = false;
    bool write_lc_traffic_trajectory = false;
    double speed_delta_logging = 0; // m/s; 0 keeps every recorded state
    std::int32_t EV_home_charging_strategy = 0;
    // Electric vehicles: energy per link, charging decisions and the station generator.
    bool use_ML_model_for_battery_discharge = false;
    bool EV_fixed_consumption = false;
    float EV_default_Wh_per_mile = 370;
    std::int32_t EV_station_selection_strategy = 5;
    bool EV_consumption_only = false;
    bool GENERATE_EVCS = false;
    bool use_retail_electricity_rates = false;
    bool Public_Charger_Access_For_Fleets = false;
    bool Private_Charger_Access_For_PVs = false;
    bool simulate_parking = false;
    bool enroute_switching_enabled = false;
    bool use_tnc_system = false;
    bool use_micromobility = false;
    bool multimodal_routing = false;
    // Lagrangian links: curb stops of trips ending mid-block, and the spacing that lets an origin vehicle load.
    bool curb_hold_for_curb_time = false;
    float curb_time_sov_seconds = 0;
    float curb_time_tnc_seconds = 30;
    float curb_time_freight_seconds = 60;
    double curb_lanes_blocked = 1;
    float minimum_spacing_origin_loading = 20; // metres
    // Vehicles en route: switching to a new route and balancing over parallel restricted lanes.
    bool enroute_switching_on_excessive_delay = true;
    float minimum_delay_ratio_for_enroute_switching = 3;
    float minimum_link_delay_ratio_for_enroute_switching = 5;
    float minimum_link_delay_seconds_for_enroute_switching = 120;
    bool look_ahead_switching = true;
    float minimum_time_between_look_ahead_switches_seconds = 900;
    float minimum_delay_ratio_for_look_ahead_enroute_switching = 3;
    float minimum_delay_seconds_for_look_ahead_enroute_switching = 300;
    bool rsu_enabled_switching = false;
    bool convergence_mode = false;
    bool use_heterogenous_VOT = false;
    float fuel_price = 3;       // dollars per gallon
    float fuel_efficiency = 25; // miles per gallon
    float parallel_balancing_minimum_tt_saving = 0; // share of the next link's time, 0 to 1
    bool parallel_balancing_avoid_managed_to_gp = false;
    bool parallel_balancing_avoid_gp_to_managed = false;
    std::int32_t restricted_lanes_link_id_offset = 10000000; // database ids from here on are managed lanes
    // Parking search of cars near the end of their trips: facilities tried per type when cruising on the last
    // link, whether the type must match, and how far away they may be (metres).
    std::int32_t n_choices_when_cruising = 5;
    bool exact_parking_search = true;
    float cruising_parking_dist_threshold = 201168.0f / 125.0f;

    std::int32_t num_assignment_intervals() const
    {
        return num_simulation_intervals / num_simulation_intervals_per_assignment_interval;
    }
    float spacing_shift(std::int32_t mode) const
    {
        return mode >= 0 && static_cast<std::size_t>(mode) < spacing_shift_by_mode.size()
                   ? spacing_shift_by_mode[static_cast<std::size_t>(mode)]
                   : 0.0f;
    }
    std::int32_t assignment_interval_length() const
    {
        return simulation_interval_length_in_second * num_simulation_intervals_per_assignment_interval;
    }
};

// Written during set-up only.
inline Flow_Settings flow_settings;

// Values kept per assignment interval of the run (entry counts and delays, control penalties) stay empty until
// their first write, as most links and movements of a metropolitan network never store one: a run of two days
// would otherwise hold gigabytes of zeros. Empty storage reads as zeros. The slot of interval k, with the
// storage sized to the run's intervals on first use; an index past the last interval counts in the last.
// The run must have at least one assignment interval.
template <class T>
T& assignment_interval_slot(std::vector<T>& values, std::int32_t k)
{
    if (values.empty()) values.assign(static_cast<std::size_t>(flow_settings.num_assignment_intervals()), T{});
    const auto last = static_cast<std::int32_t>(values.size()) - 1;
    return values[static_cast<std::size_t>(std::clamp(k, 0, last))];
}
} // namespace Traffic_Simulator
