/*
 * Turns early-exit options between scenario text and enum values, sums and updates the per-thread
 * counters, picks and creates the run's output folder, wires the outputs and parses "hh:mm" times.
 * The constructor reads the scenario through read_scenario_data and, only when both switches are
 * false, hands the resulting Options_File to setup_outputs. setup_outputs points logging at
 * output_directory, opens the databases, output files and optional input files, and writes the
 * option usage report into "model_files". It then copies the model files there. Summing callers of
 * a counter are serialized by the spin word thread_counter_lock.
 */
#include "scenario_manager/Scenario_Implementation.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"
#include "core/World.h"

namespace fs = std::filesystem;

namespace Scenario_Components
{
namespace Types
{
namespace
{
// Both tables are indexed by the EarlyExit value, so their order must match the enum from 0 to 4.
// The first table holds the enum identifiers and the second the scenario spellings.
const char* const early_exit_names[] = {"AFTER_FREIGHT_MODE_CHOICE", "AFTER_POP_SYNTH", "AFTER_LOC_CHOICE",
                                        "AFTER_ACTIVITY_GEN", "NO_EARLY_EXIT"};
const char* const early_exit_texts[] = {"after_freight_mode_choice", "after_pop_synth", "after_loc_choice",
                                        "after_activity_gen", "none"};
} // namespace

EarlyExit earlyExitFromString(const std::string& text)
{
    // The match is exact and case-sensitive over all five spellings, "none" included. For example,
    // "after_pop_synth" gives 1 (AFTER_POP_SYNTH), while "After_Pop_Synth" falls through to the
    // error.
    for (int i = 0; i < 5; ++i)
        if (text == early_exit_texts[i]) return static_cast<EarlyExit>(i);
    RAISE_ERROR("libs/scenario_manager/Scenario_Implementation", 44,
                "Early exit '" << escape_for_message(text) << "' is not a valid early exit option!");
}

std::string earlyExitToString(EarlyExit value)
{
    // Any value outside 0 to 3, whether NO_EARLY_EXIT itself or a cast integer such as 7, is named
    // "NO_EARLY_EXIT".
    const int index = static_cast<int>(value);
    return index >= 0 && index <= 3 ? early_exit_names[index] : early_exit_names[NO_EARLY_EXIT];
}
} // namespace Types

namespace Implementations
{
void Thread_Counter::assign_zeros(std::size_t slots)
{
    // std::atomic can be neither copied nor moved, so the vector cannot be resized in place; a new
    // vector is built and swapped in instead. The explicit store gives zero whatever default
    // construction yields. Calling this while other threads add to the old slots would touch
    // destroyed storage.
    std::vector<std::atomic<std::int32_t>> fresh(slots);
    for (auto& slot : fresh) slot.store(0, std::memory_order_relaxed);
    _slots.swap(fresh);
}

Scenario_Implementation::Scenario_Implementation(const path& scenario_path, bool read_without_outputs,
                                                 bool scenario_in_model_subfolder)
    : path_writer(velmora::World::Instance()->num_threads())
{
    // The lock word is cleared before the early return, so even an empty scenario leaves it
    // usable.
    thread_counter_lock.exchange(0);
    if (scenario_path.empty()) return;
    // The options object lives only through setup_outputs, so the usage report covers the reads
    // made while reading the scenario.
    Options_File options = read_scenario_data(scenario_path, read_without_outputs, scenario_in_model_subfolder);
    if (!read_without_outputs && !scenario_in_model_subfolder) setup_outputs(scenario_path, options);
}

std::int32_t Scenario_Implementation::thread_safe_sum(const Thread_Counter& counter)
{
    // This is a busy spin with no yield that waits until the previous value was 0. The acquire
    // here pairs with the release when the word is cleared below. add() takes no lock, so slots
    // may still change while they are summed.
    while (thread_counter_lock.exchange(1, std::memory_order_acquire) != 0)
    {
    }
    std::int32_t total = 0;
    for (std::size_t slot = 0; slot < counter.size(); ++slot) total += counter[slot];
    thread_counter_lock.exchange(0, std::memory_order_release);
    return total;
}

void Scenario_Implementation::increase_network_cumulative_switched_decisions(std::int32_t cause, std::int32_t slot)
{
    // Every switch counts in the total first, and then in at most one per-cause counter. For
    // example, GRIDLOCK on slot 2 adds 1 to the total and 1 to the excessive-delay counter.
    // TNC_REROUTE through ENROUTE_CHARGING count only in the total. An unknown cause is logged
    // after the total has already grown.
    network_cumulative_switched_decisions.add(slot, 1);
    switch (cause)
    {
    case Types::EXCESSIVE_DELAY:
    case Types::GRIDLOCK:
    case Types::EXCESSIVE_LOOK_AHEAD_DELAY:
        network_cumulative_switched_decisions_excessive_delay.add(slot, 1);
        break;
    case Types::REALTIME_INFORMED:
        network_cumulative_switched_decisions_realtime_informed.add(slot, 1);
        break;
    case Types::ITS_INFORMED:
        network_cumulative_switched_decisions_ITS_informed.add(slot, 1);
        break;
    case Types::TNC_REROUTE:
    case Types::RSU_INFORMED:
    case Types::PARKING_SEARCH:
    case Types::ENROUTE_CHARGING:
        break;
    default:
        velmora::Velmora_Logging_Interface::error("Unknown cause for switching.");
    }
}

// Creating the last component is the existence test, so two runs started together never share a folder.
std::string Scenario_Implementation::create_output_folder()
{
    const std::string text = output_directory.string();
    // The "_" keeps suffixes apart. "out/run" tries "out/run", then "out/run1", "out/run2".
    // "out/run5" tries "out/run5", then "out/run5_1", because "out/run51" could clash with another
    // base.
    const bool ends_in_digit = !text.empty() && std::isdigit(static_cast<unsigned char>(text.back()));
    const std::string base = ends_in_digit ? text + "_" : text;
    std::string candidate = text;
    for (int counter = 1;; ++counter)
    {
        const fs::path folder(candidate);
        // Parents are created on each try, so only the last component decides whether the
        // candidate is taken.
        if (folder.has_parent_path()) fs::create_directories(folder.parent_path());
        std::error_code error;
        if (fs::create_directory(folder, error)) return candidate;
        // A candidate that already exists moves on to the next number; any other error ends the
        // search by throwing.
        if (error && error != std::errc::file_exists)
            throw fs::filesystem_error("cannot create the output folder", folder, error);
        candidate = base + std::to_string(counter);
    }
}

void Scenario_Implementation::setup_outputs(const path& scenario_path, Options_File& options)
{
    const path folder = output_directory;
    velmora::Velmora_Logging_Interface::set_output_folder(folder);

    // The path writer is set up before the databases open, using the same interval length and
    // sub-step count the simulation reads.
    velmora::set_up_path_writer(path_writer, output_result_h5_name, simulation_interval_length_in_second,
                                lagrangian_coordinates_sub_steps);
    velmora::Output_Database_Settings databases;
    databases.output_result_database_name = output_result_database_name;
    databases.output_demand_database_name = output_demand_database_name;
    databases.input_demand_database_name = input_demand_database_name;
    databases.other_input_databases = {{"input_supply_database_name", input_supply_database_name},
                                       {"input_result_database_name", input_result_database_name},
                                       {"input_popsyn_database_name", input_popsyn_database_name},
                                       {"input_freight_database_name", input_freight_database_name}};
    databases.use_freight_model = use_freight_model;
    databases.synthesize_b2b_demand = synthesize_b2b_demand;
    databases.model_b2b_delivery = model_b2b_delivery;
    databases.input_freight_database_name = input_freight_database_name;
    databases.output_freight_database_name = output_freight_database_name;
    outputs.open_output_databases(databases);
    velmora::Output_File_Switches out;
    out.write_network_link_flow = write_network_link_flow;
    out.write_network_link_turn_time = write_network_link_turn_time;
    out.write_node_control_state = write_node_control_state;
    out.write_output_summary = write_output_summary;
    out.output_network_moe_for_simulation_interval = output_network_moe_for_simulation_interval;
    out.output_link_moe_for_simulation_interval = output_link_moe_for_simulation_interval;
    out.output_turn_movement_moe_for_simulation_interval = output_turn_movement_moe_for_simulation_interval;
    out.output_network_moe_for_assignment_interval = output_network_moe_for_assignment_interval;
    out.write_network_snapshots = write_network_snapshots;
    outputs.open_output_files(folder, out);
    velmora::Input_File_Settings in;
    in.compare_with_historic_moe = compare_with_historic_moe;
    in.historic_network_moe_file_path_name = historic_network_moe_file_path_name;
    in.historic_link_moe_file_path_name = historic_link_moe_file_path_name;
    in.read_network_snapshots = read_network_snapshots;
    in.routing_with_snapshots = routing_with_snapshots;
    in.input_network_snapshots_file_path_name = input_network_snapshots_file_path_name;
    in.read_normal_day_link_moe = read_normal_day_link_moe;
    in.normal_day_link_moe_file_path_name = normal_day_link_moe_file_path_name;
    in.load_analyze_link_groups_from_file = load_analyze_link_groups_from_file;
    in.analyze_link_groups_file_path_name = analyze_link_groups_file_path_name;
    outputs.open_input_files(in);

    // An existing "model_files" folder is accepted, since the result of create_directory is not
    // checked.
    const path model_files = folder / "model_files";
    fs::create_directory(model_files);
    option_usage_report_path = model_files / "option_usage.csv";
    options.write_usage_report(option_usage_report_path, false);

    // The empty key stands for the scenario file itself. parking_choice_model_file is a
    // std::string, hence the explicit conversion to path.
    std::vector<Model_File> files{
        {"", scenario_path},
        {"mode_choice_model_file", mode_choice_model_file},
        {"activity_generation_model_file", activity_generation_model_file},
        {"activity_start_time_model_file_name", activity_start_time_model_file_name},
        {"destination_choice_model_file", destination_choice_model_file},
        {"telecommute_choice_model_file", telecommute_choice_model_file},
        {"cav_wtp_model_file", cav_wtp_model_file},
        {"vehicle_reduction_model_file", vehicle_reduction_model_file},
        {"multimodal_routing_model_file", multimodal_routing_model_file},
        {"transit_pass_choice_model_file", transit_pass_choice_model_file},
        {"intrahousehold_vehicle_sharing_model_file", intrahousehold_vehicle_sharing_model_file},
        {"tnc_fleet_model_file", tnc_fleet_model_file},
        {"tnc_operator_chooser_model_file", tnc_operator_chooser_model_file},
        {"timing_choice_model_file", timing_choice_model_file},
        {"fleet_vehicle_distribution_file_name", fleet_vehicle_distribution_file_name},
        {"vehicle_distribution_file_name", vehicle_distribution_file_name},
        {"tnc_driver_model_file", tnc_driver_model_file},
        {"ecommerce_choice_model_file", ecommerce_choice_model_file},
        {"escooter_use_level_choice_model_file", escooter_use_level_choice_model_file},
        {"micromobility_fleet_model_file", micromobility_fleet_model_file},
        {"delivery_choice_model_file", delivery_choice_model_file},
        {"evcs_generator_file_name", evcs_generator_file_name},
        {"freight_config_file", freight_config_file},
        {"pooling_model_file", pooling_model_file},
        {"parking_choice_model_file", path(parking_choice_model_file)}};
    // Keys absent from the scenario are marked unnamed, so copy_model_files skips a default path
    // that names nothing without a warning. The scenario file is always named.
    for (auto& file : files)
        file.named = file.key.empty() || options.has_parameter(file.key);
    copy_model_files(model_files, files);
}
} // namespace Implementations
} // namespace Scenario_Components

bool parse_hhmm_to_seconds(const std::string& text, float& seconds)
{
    const auto colon = text.find(':');
    const auto is_digits = [](const std::string& s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
    };
    // With no colon both parts are empty and the text is rejected. Only the first colon splits, so
    // "1:2:3" gives minutes "2:3" and fails the length test.
    const std::string hours = colon == std::string::npos ? std::string() : text.substr(0, colon);
    const std::string minutes = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    // The five-digit cap keeps the sum within int: 99999 * 3600 + 59 * 60 = 359,999,940. Hours may
    // pass 24, so "25:05" gives 90,300.
    if (!is_digits(hours) || hours.size() > 5 || minutes.size() != 2 || !is_digits(minutes) || std::stoi(minutes) > 59)
        return false;
    // For example, "07:30" gives 7 * 3600 + 30 * 60 = 27,000 seconds.
    seconds = static_cast<float>(std::stoi(hours) * 3600 + std::stoi(minutes) * 60);
    return true;
}

float convert_hhmm_to_seconds(const std::string& text)
{
    float seconds = 0;
    // The offending text is escaped before it goes into the message.
    if (!parse_hhmm_to_seconds(text, seconds))
        THROW_EXCEPTION("Time of day '" << escape_for_message(text)
                                        << "' is not hours:minutes (minutes 00 to 59), e.g. 07:30");
    return seconds;
}
