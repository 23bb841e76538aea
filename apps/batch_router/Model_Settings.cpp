/*
 * Turns a Scenario into the separate settings structs used by the supply reader, the traffic flow
 * model, the demand and the batch router, and applies the link and turn rules through one function
 * with side effects. Each builder copies scenario fields one to one into a fresh struct. A few
 * values come instead from the routing model parameters held statically on
 * Routable_Network_Implementation, and a few are converted to another type. The supply database
 * name is validated and reduced to its prefix before the reader gets it.
 */
#include "Model_Settings.h"

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"
#include "routing/Routable_Network_Implementation.h"
#include "traffic_simulator/intersections/Turn_Movement_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"

namespace Batch_Router_Components
{
namespace
{
// Returns a reference to the static parameter block, not a copy. The builders therefore read
// whatever values it holds at the moment they are called.
const velmora::Routing_Model_Parameters& routing_model()
{
    return Routing_Components::Implementations::Routable_Network_Implementation::_routing_model_parameters;
}
} // namespace

// Strips the required suffix from the full path string, keeping any directory. For example,
// "in/base-Supply.sqlite" gives "in/base". The comparison is exact and case sensitive.
std::string supply_database_prefix(const Scenario& scenario)
{
    const std::string suffix = "-Supply.sqlite";
    const std::string file = scenario.input_supply_database_name.string();
    // The first test rejects names no longer than the suffix, so a file named exactly
    // "-Supply.sqlite" throws and the prefix is never empty. The second test rejects names that
    // end differently.
    if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
        THROW_EXCEPTION("the supply database " << ::quoted(file) << " must be named <prefix>" << suffix);
    return file.substr(0, file.size() - suffix.size());
}

Network_Components::Implementations::Supply_Reader_Settings supply_reader_settings(const Scenario& scenario)
{
    Network_Components::Implementations::Supply_Reader_Settings s;
    // The reader receives the prefix, not the file name that the scenario holds.
    s.database_name = supply_database_prefix(scenario);
    // The scenario flag picks the origin-destination kind: link-to-link when set, otherwise
    // location-to-location.
    s.routed_trips = scenario.batch_router_use_link_for_od
                         ? Network_Components::Implementations::Routed_Trips::between_links
                         : Network_Components::Implementations::Routed_Trips::between_locations;
    s.multimodal_routing = scenario.multimodal_routing;
    s.multimodal_trip_interruption_scenario = scenario.multimodal_trip_interruption_scenario;
    s.multimodal_network_input = scenario.multimodal_network_input;
    s.fix_connectivity_penetration_rate_cv = scenario.fix_connectivity_penetration_rate_cv;
    s.EV_charging = scenario.EV_charging;
    s.use_TNC_pooling_model = scenario.use_TNC_pooling_model;
    // Taken from the routing model parameters rather than the scenario, as is multimodal_dijkstra
    // below.
    s.real_time_load_estimation = routing_model()._real_time_load_estimation;
    s.node_control_flag = scenario.node_control_flag;
    s.traffic_model = scenario.traffic_model;
    s.simulation_interval_length_in_second = scenario.simulation_interval_length_in_second;
    s.minimum_link_length_meters = scenario.minimum_link_length_meters;
    s.capacity_expressway = scenario.capacity_expressway;
    s.capacity_arterial = scenario.capacity_arterial;
    s.capacity_local = scenario.capacity_local;
    s.jam_density = scenario.jam_density;
    s.traffic_scale_factor = scenario.traffic_scale_factor;
    s.scale_traffic_flow_to_demand = scenario.scale_traffic_flow_to_demand;
    s.starting_time_hh_mm = scenario.starting_time_hh_mm;
    s.ending_time_hh_mm = scenario.ending_time_hh_mm;
    s.restricted_lanes_link_id_offset = scenario.restricted_lanes_link_id_offset;
    // Narrowed to a 32-bit unsigned seed. For an integer seed wider than 32 bits, the cast keeps
    // the value modulo 2^32.
    s.electricity_seed = static_cast<std::uint32_t>(scenario.seed);
    s.toll_mdt_hdt_factors = scenario.toll_mdt_hdt_factors;
    s.multimodal_dijkstra = routing_model()._multimodal_dijkstra;
    s.use_link_based_routing = scenario.use_link_based_routing;
    s.output_link_moe_for_assignment_interval = scenario.output_link_moe_for_assignment_interval;
    s.num_simulation_intervals_per_assignment_interval = scenario.num_simulation_intervals_per_assignment_interval;
    s.use_tnc_system = scenario.use_tnc_system;
    s.tnc_surge_change_duration_minutes = scenario.tnc_surge_change_duration_minutes;
    // The settings store the plain number returned by value(), not the scenario's own field type;
    // traffic_flow_settings does the same.
    s.EV_default_Wh_per_mile = scenario.EV_default_Wh_per_mile.value();
    s.GENERATE_EVCS = scenario.GENERATE_EVCS;
    s.EV_consumption_only = scenario.EV_consumption_only;
    s.Public_Charger_Access_For_Fleets = scenario.Public_Charger_Access_For_Fleets;
    s.output_directory = scenario.output_directory;
    return s;
}

// Unlike the builders, this returns nothing. Its effect lies entirely in the two configuration
// calls, followed by a log notice of the chosen driving side and turn-on-red setting.
void configure_traffic_rules(const Scenario& scenario)
{
    Link_Components::Implementations::set_link_acceleration_bounds(scenario.lc_bounds_in_acceleration,
                                                                   scenario.max_acc_meters_per_sec_square,
                                                                   scenario.max_dec_meters_per_sec_square);
    Turn_Movement_Components::Types::configure_conflicting_matrix(scenario.left_hand_driving, scenario.turn_on_red);
    // For example, right-hand driving with turn on red logs "Configured conflicting matrix with
    // right hand driving, turn on red: YES".
    velmora::Velmora_Logging_Interface::notice(std::string("Configured conflicting matrix with ") +
                                               (scenario.left_hand_driving ? "left" : "right") +
                                               " hand driving, turn on red: " + (scenario.turn_on_red ? "YES" : "NO"));
}

// Builds the flow settings field by field. Start and end times come from the scenario's hh_mm
// fields, and walk and bike speeds come from the routing model.
Traffic_Simulator::Flow_Settings traffic_flow_settings(const Scenario& scenario)
{
    Traffic_Simulator::Flow_Settings f;
    f.simulation_interval_length_in_second = scenario.simulation_interval_length_in_second;
    f.num_simulation_intervals_per_assignment_interval = scenario.num_simulation_intervals_per_assignment_interval;
    f.num_simulation_intervals = scenario.num_simulation_intervals;
    f.simulation_start_time = scenario.starting_time_hh_mm;
    f.lagrangian_coordinates_sub_steps = scenario.lagrangian_coordinates_sub_steps;
    f.traffic_scale_factor = scenario.traffic_scale_factor;
    f.minimum_pocket_length_lc = scenario.minimum_pocket_length_lc;
    f.force_no_street_parking_in_all_links = scenario.force_no_street_parking_in_all_links;
    f.threshold_conflicting_all_stop_seconds = scenario.threshold_conflicting_all_stop_seconds;
    f.threshold_conflicting_two_way_stop_seconds = scenario.threshold_conflicting_two_way_stop_seconds;
    f.threshold_conflicting_signalized_seconds = scenario.threshold_conflicting_signalized_seconds;
    f.pocket_size_expressway = scenario.pocket_size_expressway;
    f.pocket_size_arterial = scenario.pocket_size_arterial;
    f.pocket_size_local = scenario.pocket_size_local;
    f.maximum_flow_rate_constraints_enforced = scenario.maximum_flow_rate_constraints_enforced;
    // Both enums are stored as their underlying int32 values, so reordering the scenario's
    // enumerators changes what the flow model receives.
    f.rng_type = static_cast<std::int32_t>(scenario.rng_type);
    f.merging_mode = static_cast<std::int32_t>(scenario.merging_mode);
    // Walk and bike speeds are the routing model's values, not scenario fields.
    f.walk_speed = routing_model().walkSpeed;
    f.bike_speed = routing_model().bikeSpeed;
    f.jam_density_constraints_enforced = scenario.jam_density_constraints_enforced;
    f.capacity_adjustment_highway = scenario.capacity_adjustment_highway;
    f.capacity_adjustment_arterial = scenario.capacity_adjustment_arterial;
    f.simulate_cacc = scenario.simulate_cacc;
    f.cacc_capacity_adjustment_alpha = scenario.cacc_capacity_adjustment_alpha;
    f.cacc_capacity_adjustment_alpha_expressway = scenario.cacc_capacity_adjustment_alpha_expressway;
    f.cacc_capacity_adjustment_alpha_arterial = scenario.cacc_capacity_adjustment_alpha_arterial;
    f.cacc_capacity_adjustment_beta = scenario.cacc_capacity_adjustment_beta;
    f.jam_density = scenario.jam_density;
    f.congestion_pricing = scenario.congestion_pricing;
    f.num_assignment_intervals_to_toll = scenario.num_assignment_intervals_to_toll;
    f.congestion_toll_rate_dollar_per_hour = scenario.congestion_toll_rate_dollar_per_hour;
    f.max_congestion_toll_per_mi = scenario.max_congestion_toll_per_mi;
    f.cp_toll_on_highways_only = scenario.cp_toll_on_highways_only;
    f.cp_toll_on_highways_and_arterials = scenario.cp_toll_on_highways_and_arterials;
    f.managed_lanes = scenario.managed_lanes;
    f.managed_lanes_min_toll = scenario.managed_lanes_min_toll;
    f.managed_lanes_max_toll = scenario.managed_lanes_max_toll;
    f.managed_lanes_toll_intercept = scenario.managed_lanes_toll_intercept;
    f.managed_lanes_toll_speed_effect = scenario.managed_lanes_toll_speed_effect;
    f.enroute_switching_use_cv_info = scenario.enroute_switching_use_cv_info;
    f.minimum_delay_seconds_for_enroute_switching = scenario.minimum_delay_seconds_for_enroute_switching;
    f.simulation_end_time = scenario.ending_time_hh_mm;
    f.write_output_summary = scenario.write_output_summary;
    f.calculate_realtime_moe = scenario.calculate_realtime_moe;
    f.maximum_link_delay_ratio = scenario.maximum_link_delay_ratio;
    f.vehicle_taking_action = scenario.vehicle_taking_action;
    f.traffic_midblock_start_end = scenario.traffic_midblock_start_end;
    f.count_integrated_in_network_vehicles_only = scenario.count_integrated_in_network_vehicles_only;
    // Converts the scenario's mode-to-shift pairs into a vector indexed by the mode's numeric
    // value. The vector grows to index + 1 when needed, new slots are filled with 0.0f, and modes
    // without an entry keep 0. For example, a single pair for mode 3 with shift 1.5 on an empty
    // vector gives [0, 0, 0, 1.5]. The vector never shrinks.
    for (const auto& [mode, shift] : scenario.spacing_shift_by_mode)
    {
        const auto index = static_cast<std::size_t>(mode);
        if (f.spacing_shift_by_mode.size() <= index) f.spacing_shift_by_mode.resize(index + 1, 0.0f);
        f.spacing_shift_by_mode[index] = shift;
    }
    f.time_dependent_routing = scenario.time_dependent_routing;
    f.skim_averaging_factor = scenario.skim_averaging_factor;
    f.num_assignment_intervals_per_aggregation_interval = scenario.num_assignment_intervals_per_aggregation_interval;
    f.use_traffic_api = scenario.use_traffic_api;
    f.write_lc_traffic_trajectory = scenario.write_lc_traffic_trajectory;
    f.speed_delta_logging = scenario.speed_delta_logging;
    f.EV_home_charging_strategy = scenario.EV_home_charging_strategy;
    f.use_ML_model_for_battery_discharge = scenario.use_ML_model_for_battery_discharge;
    f.EV_fixed_consumption = scenario.EV_fixed_consumption;
    f.EV_default_Wh_per_mile = scenario.EV_default_Wh_per_mile.value();
    f.EV_station_selection_strategy = scenario.EV_station_selection_strategy;
    f.EV_consumption_only = scenario.EV_consumption_only;
    f.GENERATE_EVCS = scenario.GENERATE_EVCS;
    f.use_retail_electricity_rates = scenario.use_retail_electricity_rates;
    f.Public_Charger_Access_For_Fleets = scenario.Public_Charger_Access_For_Fleets;
    f.Private_Charger_Access_For_PVs = scenario.Private_Charger_Access_For_PVs;
    f.simulate_parking = scenario.simulate_parking;
    f.enroute_switching_enabled = scenario.enroute_switching_enabled;
    f.use_tnc_system = scenario.use_tnc_system;
    f.use_micromobility = scenario.use_micromobility;
    f.multimodal_routing = scenario.multimodal_routing;
    f.curb_hold_for_curb_time = scenario.curb_hold_for_curb_time;
    f.curb_time_sov_seconds = scenario.curb_time_sov_seconds;
    f.curb_time_tnc_seconds = scenario.curb_time_tnc_seconds;
    f.curb_time_freight_seconds = scenario.curb_time_freight_seconds;
    f.curb_lanes_blocked = scenario.curb_lanes_blocked;
    f.minimum_spacing_origin_loading = scenario.minimum_spacing_origin_loading;
    // Vehicles en route.
    f.enroute_switching_on_excessive_delay = scenario.enroute_switching_on_excessive_delay;
    f.minimum_delay_ratio_for_enroute_switching = scenario.minimum_delay_ratio_for_enroute_switching;
    f.minimum_link_delay_ratio_for_enroute_switching = scenario.minimum_link_delay_ratio_for_enroute_switching;
    f.minimum_link_delay_seconds_for_enroute_switching = scenario.minimum_link_delay_seconds_for_enroute_switching;
    f.look_ahead_switching = scenario.look_ahead_switching;
    f.minimum_time_between_look_ahead_switches_seconds = scenario.minimum_time_between_look_ahead_switches_seconds;
    f.minimum_delay_ratio_for_look_ahead_enroute_switching = scenario.minimum_delay_ratio_for_look_ahead_enroute_switching;
    f.minimum_delay_seconds_for_look_ahead_enroute_switching = scenario.minimum_delay_seconds_for_look_ahead_enroute_switching;
    f.rsu_enabled_switching = scenario.rsu_enabled_switching;
    f.convergence_mode = scenario.convergence_mode;
    f.use_heterogenous_VOT = scenario.use_heterogenous_VOT;
    f.fuel_price = scenario.fuel_price;
    f.fuel_efficiency = scenario.fuel_efficiency;
    f.parallel_balancing_minimum_tt_saving = scenario.parallel_balancing_minimum_tt_saving;
    f.parallel_balancing_avoid_managed_to_gp = scenario.parallel_balancing_avoid_managed_to_gp;
    f.parallel_balancing_avoid_gp_to_managed = scenario.parallel_balancing_avoid_gp_to_managed;
    f.restricted_lanes_link_id_offset = scenario.restricted_lanes_link_id_offset;
    // Parking search.
    f.n_choices_when_cruising = scenario.n_choices_when_cruising;
    f.exact_parking_search = scenario.exact_parking_search;
    // The source field is in miles while the destination name carries no unit, so the threshold
    // stays in miles.
    f.cruising_parking_dist_threshold = scenario.cruising_parking_dist_threshold_miles;
    return f;
}

// Only the output, trajectory and time-dependent routing fields are passed to the demand.
Demand_Components::Types::Demand_Settings demand_settings(const Scenario& scenario)
{
    Demand_Components::Types::Demand_Settings d;
    d.write_demand_to_database = scenario.write_demand_to_database;
    d.trajectory_write_interval = scenario.trajectory_write_interval;
    d.deflate_level = scenario.deflate_level;
    d.starting_time = scenario.starting_time_hh_mm;
    d.convergence_mode = scenario.convergence_mode;
    d.write_vehicle_trajectory = scenario.write_vehicle_trajectory;
    d.write_transit_trajectory = scenario.write_transit_trajectory;
    d.time_dependent_routing_use_msa = scenario.time_dependent_routing_use_msa;
    d.time_dependent_routing_weight_factor = scenario.time_dependent_routing_weight_factor;
    d.time_dependent_routing_weight_factor_affects_choice = scenario.time_dependent_routing_weight_factor_affects_choice;
    return d;
}

// The batch router gets the simulation window and output switches from the scenario. The values of
// time for single-occupancy and freight trips come from the routing model.
Batch_Router_Settings batch_router_settings(const Scenario& scenario)
{
    Batch_Router_Settings b;
    b.simulation_start = scenario.starting_time_hh_mm;
    b.simulation_end = scenario.ending_time_hh_mm;
    b.write_demand_to_database = scenario.write_demand_to_database;
    b.write_vehicle_trajectory = scenario.write_vehicle_trajectory;
    b.multimodal_routing = scenario.multimodal_routing;
    b.VOT_sov = routing_model().VOT_sov;
    b.VOT_freight = routing_model().VOT_freight;
    return b;
}
} // namespace Batch_Router_Components
