#pragma once
// The output set-up of a run: the path writer's file, the output Result and Demand databases with the copy of
// the demand reference tables (and, with the freight model, the output Freight database with the copy of the
// freight tables), the CSV outputs of the network model and its optional input files. The scenario object
// holds a Scenario_Outputs and runs these steps once at start, on the main thread.
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/Output_Files.h"
#include "io/Database.h"
#include "io/Path_Writer.h"

namespace velmora
{
// Where the output databases go and what they are copied from, as the scenario resolved them.
struct Output_Database_Settings
{
    std::filesystem::path output_result_database_name;
    std::filesystem::path output_demand_database_name;
    std::filesystem::path input_demand_database_name;
    // Every other database file the run reads, by scenario key (supply, historical result, population,
    // freight): no output may be one of them. Empty paths are skipped.
    std::vector<std::pair<std::string, std::filesystem::path>> other_input_databases;

    // The freight model's databases, used only when use_freight_model is on; synthesize_b2b_demand and
    // model_b2b_delivery leave the tables the model makes itself empty in the output.
    bool use_freight_model = false;
    bool synthesize_b2b_demand = false;
    bool model_b2b_delivery = false;
    std::filesystem::path input_freight_database_name;
    std::filesystem::path output_freight_database_name;
};

// The switches of the CSV outputs, named after their scenario keys.
struct Output_File_Switches
{
    bool write_network_link_flow = false;
    bool write_network_link_turn_time = false;
    bool write_node_control_state = false;
    bool write_output_summary = false;
    bool output_network_moe_for_simulation_interval = false;
    bool output_link_moe_for_simulation_interval = false;
    bool output_turn_movement_moe_for_simulation_interval = false;
    bool output_network_moe_for_assignment_interval = false;
    bool write_network_snapshots = false;
};

// The optional input text files and their switches, named after their scenario keys.
struct Input_File_Settings
{
    bool compare_with_historic_moe = false;
    std::filesystem::path historic_network_moe_file_path_name;
    std::filesystem::path historic_link_moe_file_path_name;
    bool read_network_snapshots = false;
    bool routing_with_snapshots = false;
    std::filesystem::path input_network_snapshots_file_path_name;
    bool read_normal_day_link_moe = false;
    std::filesystem::path normal_day_link_moe_file_path_name;
    bool load_analyze_link_groups_from_file = false;
    std::filesystem::path analyze_link_groups_file_path_name;
};

// Points the path writer at the run's HDF5 result file and records the duration of one Lagrangian sub-step
// (interval length / sub-steps, as floats) as its "lc_step_duration" attribute.
void set_up_path_writer(h5::PathWriter& writer, const std::filesystem::path& output_result_h5_name,
                        int simulation_interval_length_in_second, int lagrangian_coordinates_sub_steps);

// Copies About_Model, Migrations and the vehicle and mode type tables from the input demand database into
// the output one: everything read in one transaction on the input, everything written in one transaction on
// the output. Database errors stop the run naming the table and the database file (a failed commit, every table
// written).
void copy_demand_reference_tables(const std::filesystem::path& input_demand_database_name,
                                  const std::filesystem::path& output_demand_database_name,
                                  io::db_handle& output_demand_database);

// Copies the 22 tables of the input Freight database into the output one, in the same two transactions.
// Every table is read; synthesize_b2b_demand leaves Establishment, Shipment, Shipment_Legs and Port_Share
// unwritten, model_b2b_delivery Delivery and Shipment_Delivery.
void copy_freight_tables(const std::filesystem::path& input_freight_database_name,
                         const std::filesystem::path& output_freight_database_name,
                         io::db_handle& output_freight_database, bool synthesize_b2b_demand,
                         bool model_b2b_delivery);

class Scenario_Outputs
{
public:
    // Creates the Result, then the Demand database, then with the freight model the Freight database (each
    // file's schema tables dropped and created empty) and copies the demand reference tables, then the
    // freight tables. An output path that is one of the input databases or another output stops the run
    // before any file is touched.
    void open_output_databases(const Output_Database_Settings& settings);
    // Opens each enabled CSV output in the output folder and writes its header, flushed; a file that cannot
    // be opened is reported at WARN, skipped, and named among the run's incomplete outputs (Output_Files).
    void open_output_files(const std::filesystem::path& output_directory,
                           const Output_File_Switches& switches);
    // Opens each enabled input file; one that cannot be opened stops the run.
    void open_input_files(const Input_File_Settings& settings);
    // Closes each open output stream, on the thread that ends the writing: one whose writing failed, at this
    // close or at an earlier write, is one of the run's incomplete outputs.
    void close_output_files();

    Scenario_Outputs() = default;
    Scenario_Outputs(const Scenario_Outputs&) = delete;
    Scenario_Outputs& operator=(const Scenario_Outputs&) = delete;

    io::db_handle output_result_database;
    io::db_handle output_demand_database;
    io::db_handle output_freight_database; // empty without the freight model

    Output_Stream network_link_flow_file;
    Output_Stream network_link_turn_time_file;
    Output_Stream node_control_state_file;
    Output_Stream output_summary_file;
    Output_Stream realtime_moe_network_file;
    Output_Stream realtime_moe_link_file;
    Output_Stream realtime_moe_movement_file;
    Output_Stream moe_network_file;
    Output_Stream network_snapshots_file;
    std::filesystem::path network_link_flow_file_path;
    std::filesystem::path network_link_turn_time_file_path;
    std::filesystem::path node_control_state_file_path;
    std::filesystem::path output_summary_file_path;
    std::filesystem::path output_directory; // where the output streams were opened

    std::ifstream historic_network_moe_file;
    std::ifstream historic_link_moe_file;
    std::ifstream input_network_snapshots_file;
    std::ifstream normal_day_link_moe_file;
    std::ifstream analyze_link_groups_file;
};
} // namespace velmora
