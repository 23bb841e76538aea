#pragma once
// The scenario object: every run setting read from "scenario_router.json", the output folder of the run and
// the per-thread counters and spin-lock words that several subsystems share.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/DllSoHandler.h"
#include "scenario_manager/Scenario_Outputs.h"
#include "core/units.h"
#include "io/Path_Writer.h"
#include "scenario_manager/Options_File.h"
#include "traffic_vocabulary/Traffic_Simulator_Types.h"
#include "traveler_vocabulary/Traveler_Simulator_Types.h"

namespace Scenario_Components
{
namespace Types
{
enum EarlyExit : std::int32_t
{
    AFTER_FREIGHT_MODE_CHOICE = 0,
    AFTER_POP_SYNTH = 1,
    AFTER_LOC_CHOICE = 2,
    AFTER_ACTIVITY_GEN = 3,
    NO_EARLY_EXIT = 4
};

EarlyExit earlyExitFromString(const std::string& text);
std::string earlyExitToString(EarlyExit value);
} // namespace Types

namespace Implementations
{
// One slot per thread (workers 0 to n - 1, the main thread n). A slot is changed only by its own thread;
// relaxed atomics make the concurrent reads of the sums well defined without ordering anything else.
class Thread_Counter
{
public:
    void assign_zeros(std::size_t slots);
    std::size_t size() const { return _slots.size(); }
    void add(int slot, std::int32_t amount) { _slots[slot].fetch_add(amount, std::memory_order_relaxed); }
    std::int32_t operator[](std::size_t slot) const { return _slots[slot].load(std::memory_order_relaxed); }

private:
    std::vector<std::atomic<std::int32_t>> _slots;
};

class Scenario_Implementation
{
public:
    using path = std::filesystem::path;

    // Reads the scenario and, when both switches are false, prepares the output folder. An empty path
    // leaves every member empty.
    Scenario_Implementation(const path& scenario_path, bool read_without_outputs = false,
                            bool scenario_in_model_subfolder = false);
    Scenario_Implementation(const Scenario_Implementation&) = delete;
    Scenario_Implementation& operator=(const Scenario_Implementation&) = delete;

    Options_File read_scenario_data(path scenario_path, bool read_without_outputs, bool scenario_in_model_subfolder);
    void get_params_for_replanable_options(Options_File& options);

    // Picks and creates a folder that did not exist: output_directory, then output_directory followed by
    // 1, 2, ... ("_" in between when the text ends in a digit).
    std::string create_output_folder();
    void setup_outputs(const path& scenario_path, Options_File& options);

    // A file copied into "model_files" for the record, and who names it: a scenario key, or the scenario file
    // itself (empty key). `named` is false for a key the scenario leaves at its default.
    struct Model_File
    {
        std::string key;
        path file;
        bool named = true;
    };
    // Copies each file into the folder once (a file named by several keys is copied for the first), under its
    // own name, else, when that is taken, under "<key>_<name>" (then "<key>_2_<name>", ...). An empty path is
    // skipped, and so is a default path that names nothing; a named path that names nothing or what is not a
    // regular file, and a copy that fails, are logged at WARN naming the key: the run reads the files
    // themselves, never these copies.
    static void copy_model_files(const path& folder, const std::vector<Model_File>& files);

    // The sum of a counter's slots under thread_counter_lock.
    std::int32_t thread_safe_sum(const Thread_Counter& counter);
    void increase_network_cumulative_switched_decisions(std::int32_t cause, std::int32_t slot);

    // Database look-ups: as written, under the input directory, then as a prefix under the input directory.
    path database_file_name(const std::string& kind) const;
    std::optional<path> find_database_file(const path& file, const std::string& kind) const;
    path find_required_database_file(const path& file, const std::string& kind) const;
    path find_input_file(const path& file) const;

    // ---- Shared run state -------------------------------------------------------------------------------
    std::atomic<std::uint32_t> result_h5_lock{0};
    std::atomic<std::uint32_t> thread_counter_lock{0};

    Thread_Counter network_cumulative_loaded_vehicles;
    Thread_Counter network_cumulative_departed_vehicles;
    Thread_Counter network_in_network_vehicles;
    Thread_Counter network_cumulative_arrived_vehicles;
    Thread_Counter network_cumulative_switched_decisions;
    Thread_Counter network_vht_vehicles;
    Thread_Counter network_cumulative_switched_decisions_excessive_delay;
    Thread_Counter network_cumulative_switched_decisions_realtime_informed;
    Thread_Counter network_cumulative_switched_decisions_ITS_informed;
    Thread_Counter network_cumulative_departed_pax;
    Thread_Counter network_in_network_pax;
    Thread_Counter network_cumulative_arrived_pax;
    Thread_Counter network_cumulative_departed_freight;
    Thread_Counter network_in_network_freight;
    Thread_Counter network_cumulative_arrived_freight;
    // Reported by the summary output; set by the traveller code.
    float avg_travel_time = 0;

    // Path records of the run; its file name and attributes are set with the output databases.
    velmora::h5::PathWriter path_writer;
    // The run's output databases, CSV outputs and optional input files, opened with the output folder.
    velmora::Scenario_Outputs outputs;
    path option_usage_report_path;
    // The external population-synthesis library, kept loaded for the whole run.
    std::unique_ptr<velmora::DllSoHandler> popsyn_api;

    // ---- Folders, databases and derived clock values -------------------------------------------------
    path model_directory;
    path input_directory;
    std::string database_name;
    path output_directory;
    int people_hint{};
    float starting_time_hh_mm{};  // seconds since midnight
    float ending_time_hh_mm{};    // seconds since midnight
    int miliseconds_per_iteration{};
    int simulation_interval_length_in_second{};
    Types::EarlyExit early_exit{};
    unsigned long seed{};
    path input_demand_database_name;
    path input_supply_database_name;
    path input_freight_database_name;
    path input_result_database_name;
    path input_popsyn_database_name;
    path output_demand_database_name;
    path output_supply_database_name;
    path output_freight_database_name;
    path output_result_database_name;
    path output_result_h5_name;
    int deflate_level{};
    int num_simulation_intervals_per_assignment_interval{};
    int num_simulation_intervals_per_assignment_interval_cv{};

    std::int32_t simulation_length{};
    std::uint32_t simulation_interval_timesteps{};
    std::int32_t assignment_interval_length{};
    std::int32_t assignment_interval_length_cv{};
    std::uint32_t assignment_interval_timesteps{};
    std::uint32_t assignment_interval_timesteps_cv{};
    std::int32_t num_simulation_intervals{};
    std::int32_t num_assignment_intervals{};

    // ---- Keys with special handling ----------------------------------------------------------------------
    path tile_imagery_file;
    bool use_tile_imagery{};
    int tile_imagery_alpha_level{};
    bool write_activity_output{};
    bool write_demand_to_database{};
    float vehicle_trajectory_sample_rate{};
    path vehicle_tracking_list_file_name;
    bool use_vehicle_tracking_list{};
    std::unordered_set<std::int32_t> vehicle_tracking_list;
    path buildings_geometry_file;
    bool use_buildings{};

    Types::RNG_Type rng_type{};
    Types::Merging_Mode merging_mode{};
    int node_control_flag{};
    bool ramp_metering_flag{};
    int lagrangian_coordinates_sub_steps{};
    std::int32_t traffic_model{};  // 1 Lagrangian, 0 otherwise
    double traffic_scale_factor{1.0};
    bool scale_traffic_flow_to_demand{};
    bool use_traffic_api{};
    path traffic_api_dll;
    bool piecewise_linear_fd{};
    float beta_piecewise_linear_fd{};
    float gamma_piecewise_linear_fd{};
    bool lc_bounds_in_acceleration{};
    float max_acc_meters_per_sec_square{};
    float max_dec_meters_per_sec_square{};
    std::map<std::string, float> traffic_multiclass_parameters;
    std::int32_t restricted_lanes_link_id_offset{};
    bool left_hand_driving{};
    bool turn_on_red{};
    std::map<Vehicle_Components::Types::Vehicle_Type_Keys, float> spacing_shift_by_mode;

    bool use_link_based_routing{};
    bool time_dependent_routing{};
    bool use_person_gaps{};
    bool convergence_mode{};
    bool read_trajectories{};
    bool time_dependent_routing_use_msa{};
    float realtime_informed_vehicle_market_share{};
    float parallel_balancing_minimum_tt_saving{};
    bool look_ahead_switching{};
    float time_dependent_routing_weight_shape{};
    float time_dependent_routing_weight_scale{};
    float time_dependent_routing_weight_factor{};
    float time_dependent_routing_weight_location{};
    float time_dependent_routing_gap_cap{};
    float time_dependent_routing_weight_shape_cv{};
    float time_dependent_routing_weight_scale_cv{};
    float time_dependent_routing_weight_factor_cv{};
    float time_dependent_routing_weight_location_cv{};
    float time_dependent_routing_gap_cap_cv{};
    bool time_dependent_routing_weight_factor_affects_choice{};
    Types::Gap_Calculation_Strategy time_dependent_routing_gap_calculation_strategy{};
    bool fix_connectivity_penetration_rate_cv{};
    float connectivity_penetration_rate_cv{};
    bool multimodal_routing{};

    std::map<Demand_Components::Types::Trip_Types, float> read_trip_factors;
    float zone_sample_fraction{};
    std::vector<int> l3_type_availability_list;
    std::vector<int> l5_type_availability_list;
    bool use_l3_type_availability_list{};
    bool use_l5_type_availability_list{};
    bool read_population_from_database{};
    bool read_population_from_urbansim{};
    path popsyn_control_file;
    std::map<Demand_Components::Types::ReplanableType, bool> replan;
    bool use_external_popsyn_solver{};
    path external_popsyn_solver_filename;

    std::vector<units::time::hour_t> time_of_day_period_endpoint_hours;

    path micromobility_fleet_model_file;
    units::energy_per_length::watt_hours_per_mile_t EV_default_Wh_per_mile{};
    bool use_tnc_system{};
    bool tnc_feedback{};
    path tnc_operator_chooser_model_file;
    float garage_dist_threshold_miles{};              // metres
    units::currency::dollars_per_hour_t onstreet_parking_cost{};
    float cruising_parking_dist_threshold_miles{};    // metres
    float parking_result_logging_interval_minutes{};  // seconds
    bool use_freight_model{};
    bool chain_fixed_freight_trips{};
    bool synthesize_b2b_demand{};
    bool model_b2b_delivery{};
    bool model_b2c_delivery{};
    path freight_config_file;

    unsigned long skim_seed{};
    bool write_skim_tables{};
    bool read_skim_tables{};
    bool generate_transit_skims{};
    path input_highway_skim_file;
    path input_transit_skim_file;
    path output_highway_skim_file;
    path output_transit_skim_file;
    bool do_skimming{};
    bool use_skim_intervals{};
    bool use_skim_intervals_from_previous{};
    std::vector<units::time::minute_t> skim_interval_endpoint_minutes;
    bool congestion_pricing{};
    std::map<Vehicle_Components::Types::Vehicle_Type_Keys, float> toll_mdt_hdt_factors;
    int num_assignment_intervals_to_toll{};
    bool managed_lanes{};
    float managed_lanes_min_toll{};
    float managed_lanes_max_toll{};
    float managed_lanes_toll_intercept{};
    float managed_lanes_toll_speed_effect{};

    // Run control, time and databases: keys read as they stand.
    int num_assignment_intervals_per_aggregation_interval{};

    // Outputs, measures and visualisation: keys read as they stand.
    bool color_cars_randomly{};
    bool write_planned_activity_table{};
    bool write_visualizer_snapshot{};
    bool count_integrated_in_network_vehicles_only{};
    bool write_db_input_to_files{};
    bool run_simulation_for_db_input{};
    bool write_node_control_state{};
    bool write_network_link_flow{};
    bool write_network_link_turn_time{};
    bool write_output_summary{};
    bool output_link_moe_for_simulation_interval{};
    bool output_turn_movement_moe_for_simulation_interval{};
    bool output_network_moe_for_simulation_interval{};
    bool write_network_snapshots{};
    bool read_network_snapshots{};
    bool routing_with_snapshots{};
    path input_network_snapshots_file_path_name{};
    bool write_vehicle_trajectory{};
    bool write_transit_trajectory{};
    bool write_lc_traffic_trajectory{};
    float trajectory_write_interval{};
    bool compare_with_historic_moe{};
    path historic_network_moe_file_path_name{};
    path historic_link_moe_file_path_name{};
    bool read_normal_day_link_moe{};
    path normal_day_link_moe_file_path_name{};
    path historic_demand_moe_directory{};
    bool output_link_moe_for_assignment_interval{};
    bool output_turn_movement_moe_for_assignment_interval{};
    bool output_network_moe_for_assignment_interval{};
    bool output_analzye_link_group_moe_for_assignment_interval{};
    bool load_analyze_link_groups_from_file{};
    path analyze_link_groups_file_path_name{};
    bool write_ttime_distribution_from_network_model{};
    bool calculate_realtime_moe{};
    bool log_traveler_utility{};
    double speed_delta_logging{};

    // Traffic flow and network: keys read as they stand.
    float capacity_adjustment_highway{};
    float capacity_adjustment_arterial{};
    bool simulate_cacc{};
    float cacc_capacity_adjustment_alpha{};
    float cacc_capacity_adjustment_beta{};
    float cacc_capacity_adjustment_alpha_expressway{};
    float cacc_capacity_adjustment_alpha_arterial{};
    bool use_tmc{};
    bool use_network_events{};
    bool jam_density_constraints_enforced{};
    bool maximum_flow_rate_constraints_enforced{};
    bool vehicle_taking_action{};
    float jam_density{};
    float accident_event_duration_reduction{};
    bool api_strict_cv{};
    bool traffic_midblock_start_end{};
    bool force_no_street_parking_in_all_links{};
    bool curb_hold_for_curb_time{};
    float curb_time_sov_seconds{};
    float curb_time_tnc_seconds{};
    float curb_time_freight_seconds{};
    double curb_lanes_blocked{};
    double capacity_expressway{};
    double capacity_arterial{};
    double capacity_local{};
    int pocket_size_expressway{};
    int pocket_size_arterial{};
    int pocket_size_local{};
    float threshold_conflicting_all_stop_seconds{};
    float threshold_conflicting_two_way_stop_seconds{};
    float threshold_conflicting_signalized_seconds{};
    std::string multiclass_definition{};
    float minimum_pocket_length_lc{};
    float minimum_link_length_meters{};
    float minimum_spacing_origin_loading{};

    // Routing, traveller information and en-route switching: keys read as they stand.
    bool build_link_to_link_trees{};
    bool aggregate_routing{};
    bool do_planner_routing{};
    float pretrip_informed_market_share{};
    float information_compliance_rate_mean{};
    float information_compliance_rate_standard_deviation{};
    float relative_indifference_band_route_choice_mean{};
    float minimum_travel_time_saving_mean{};
    float minimum_travel_time_saving_standard_deviation{};
    float tt_estimate_non_delayed_vehicles_factor{};
    bool enroute_switching_enabled{};
    bool use_realtime_travel_time_for_enroute_switching{};
    float minimum_delay_ratio_for_enroute_switching{};
    float minimum_delay_ratio_for_look_ahead_enroute_switching{};
    float minimum_link_delay_ratio_for_enroute_switching{};
    float maximum_link_delay_ratio{};
    float minimum_delay_seconds_for_enroute_switching{};
    float minimum_delay_seconds_for_look_ahead_enroute_switching{};
    float minimum_link_delay_seconds_for_enroute_switching{};
    float minimum_time_between_look_ahead_switches_seconds{};
    bool enroute_switching_on_excessive_delay{};
    bool enroute_switching_use_cv_info{};
    bool rsu_enabled_switching{};
    bool parallel_balancing_avoid_managed_to_gp{};
    bool parallel_balancing_avoid_gp_to_managed{};
    bool multimodal_network_input{};
    float enroute_excessive_delay_factor{};
    float minimum_seconds_from_arrival_for_enroute_switching{};
    bool time_dependent_routing_link_based_gap{};
    bool time_dependent_routing_weight_factor_affects_calculation{};
    bool time_dependent_routing_allow_experienced_tt{};
    float penetration_rate_auto_l3l4{};
    bool multimodal_trip_interruption_scenario{};
    float long_distance_trip_threshold_in_miles{};
    float long_distance_freight_stopping_penalty{};
    float long_distance_passenger_stopping_penalty{};
    bool use_heterogenous_VOT{};
    path multimodal_routing_model_file{};
    bool batch_router_use_link_for_od{};

    // Demand and population synthesis: keys read as they stand.
    bool vehicle_ownership_reduction{};
    bool update_vehicle_technology_choices{};
    path vehicle_distribution_file_name{};
    path fleet_vehicle_distribution_file_name{};
    float L3_automation_cost{};
    float L5_automation_cost{};
    bool ignore_sample_of_sample_errors{};
    float percent_to_synthesize{};
    float ipf_tolerance{};
    int marginal_tolerance{};
    int maximum_iterations{};
    bool write_marginal_output{};
    bool write_full_output{};
    path activity_start_time_model_file_name{};
    float min_return_home_activity_duration{};
    float flexible_work_percentage{};
    float fuel_price{};
    float fuel_efficiency{};

    // Choice models and their files: keys read as they stand.
    bool utility_based_choice{};
    float cav_market_penetration{};
    float cav_vott_adjustment{};
    float rideshare_vott_adjustment{};
    bool do_cav_vott_adjustment{};
    float non_car_propensity{};
    float rideshare_cost_per_mile{};
    float rideshare_cost_per_minute{};
    float rideshare_base_fare{};
    float tncandride_vott_adjustment{};
    float tncandride_cost_per_mile{};
    float tncandride_cost_per_minute{};
    float tncandride_base_fare{};
    path mode_choice_model_file{};
    path activity_generation_model_file{};
    path destination_choice_model_file{};
    path telecommute_choice_model_file{};
    path transit_pass_choice_model_file{};
    path ecommerce_choice_model_file{};
    bool use_on_demand_delivery{};
    path delivery_choice_model_file{};
    path household_transactions_model_file{};
    path cav_wtp_model_file{};
    path vehicle_reduction_model_file{};
    path timing_choice_model_file{};
    path intrahousehold_vehicle_sharing_model_file{};
    path escooter_use_level_choice_model_file{};
    bool use_ihvs{};
    bool use_router_on_mode_choice{};
    float threshold_share_accessibility{};

    // Mobility services, energy and freight: keys read as they stand.
    bool use_micromobility{};
    bool EV_charging{};
    bool EV_consumption_only{};
    bool EV_fixed_consumption{};
    int EV_station_selection_strategy{};
    int EV_home_charging_strategy{};
    bool EV_write_all_trajectories{};
    bool use_retail_electricity_rates{};
    path ML_model_filename{};
    bool use_ML_model_for_battery_discharge{};
    path tnc_fleet_model_file{};
    bool write_tnc_acc_egr_time{};
    float fmlm_success_prop_cutoff{};
    int fmlm_min_attempts_cutoff{};
    path tnc_driver_model_file{};
    float tnc_surge_change_duration_minutes{};
    bool use_TNC_pooling_model{};
    path pooling_model_file{};
    bool simulate_parking{};
    std::string parking_choice_model_file{};
    bool exact_parking_search{};
    bool dump_parking_choices{};
    int n_garage_choices{};
    int n_choices_when_cruising{};
    bool use_walk_router_for_parking{};
    bool GENERATE_EVCS{};
    path evcs_generator_file_name{};
    bool Public_Charger_Access_For_Fleets{};
    bool Private_Charger_Access_For_PVs{};

    // Skims, tolls and pricing: keys read as they stand.
    float skim_averaging_factor{};
    int skim_nodes_per_zone{};
    int skim_interval_length_minutes{};
    float skim_minimum_sov_speed{};
    float congestion_toll_rate_dollar_per_hour{};
    float max_congestion_toll_per_mi{};
    bool cp_toll_on_highways_only{};
    bool cp_toll_on_highways_and_arterials{};

private:
    void apply_old_replan_key(Options_File& options, const std::string& old_name,
                              const std::vector<Demand_Components::Types::ReplanableType>& subkeys);
    void read_supply_database_values(Options_File& options);
    void load_external_popsyn_solver();
    void read_vehicle_tracking_list(Options_File& options);
};
} // namespace Implementations
} // namespace Scenario_Components

// "hh:mm" (hours may pass 24, minutes 00 to 59) to seconds since midnight; any other text stops the run.
float convert_hhmm_to_seconds(const std::string& text);
// The same conversion into seconds; false, leaving seconds alone, for any other text.
bool parse_hhmm_to_seconds(const std::string& text, float& seconds);

// Stops the run when nothing exists at the file that the scenario key names: "Scenario key '<key>' names
// "<the file made absolute>", which does not exist", followed by ": " and needed_for when that is given.
void require_existing_file(const std::string& key, const std::filesystem::path& file,
                           const std::string& needed_for = "");
