/*
 * Sets up a scenario run's outputs and the reference inputs it reads. Output SQLite databases are
 * first checked against the inputs and against each other, then created, then seeded with tables
 * copied from the input demand database and, when the freight model is on, the input freight
 * database. Each copy reads every table in one transaction on the input, commits it, and only then
 * writes in one transaction on the output. CSV outputs and reference input files are driven by two
 * static tables that pair a file name or setting with a `Scenario_Outputs` member pointer, so
 * opening them is a loop over a table. `close_output_files` closes the nine streams the output
 * table can open.
 */
#include "scenario_manager/Scenario_Outputs.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <utility>

#include "core/Logger.h"
#include "core/Output_Files.h"
#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"
#include "io/Demand-odb.h"
#include "io/Freight-odb.h"
#include "repository/File_Reader.h"

namespace velmora
{
namespace fs = std::filesystem;

namespace
{
// Creating an output database empties its schema's tables: an output must not be an input of the run or
// another output.
void refuse_shared_files(const Output_Database_Settings& s)
{
    // Output keys are string literals and input keys are strings, because `other_input_databases`
    // supplies its own key/path pairs, appended after input demand; the keys only label the error
    // message.
    std::vector<std::pair<const char*, fs::path>> outputs{
        {"output_result_database_name", s.output_result_database_name},
        {"output_demand_database_name", s.output_demand_database_name}};
    std::vector<std::pair<std::string, fs::path>> inputs{
        {"input_demand_database_name", s.input_demand_database_name}};
    inputs.insert(inputs.end(), s.other_input_databases.begin(), s.other_input_databases.end());
    // Freight paths join both lists only when the freight model is on; otherwise they are never
    // compared.
    if (s.use_freight_model)
    {
        outputs.emplace_back("output_freight_database_name", s.output_freight_database_name);
        inputs.emplace_back("input_freight_database_name", s.input_freight_database_name);
    }

    // Each output is compared with each input, and an empty input path counts as unset. With
    // freight off and inputs {demand, A, B}, that is 2 outputs × 3 inputs = 6 checks.
    for (const auto& [key, output] : outputs)
        for (const auto& [input_key, input] : inputs)
            if (!input.empty() && File_IO::same_file(output, input))
                THROW_EXCEPTION("The output database "
                                << key << " " << quoted(output) << " is the same file as the input " << input_key
                                << " " << quoted(input) << ": refusing to overwrite an input database.");
    // Each unordered pair is checked once because j starts after i. With freight on, that is
    // (result, demand), (result, freight) and (demand, freight).
    for (std::size_t i = 0; i < outputs.size(); ++i)
        for (std::size_t j = i + 1; j < outputs.size(); ++j)
            if (File_IO::same_file(outputs[i].second, outputs[j].second))
                THROW_EXCEPTION(outputs[i].first << " and " << outputs[j].first << " name the same file "
                                                 << quoted(outputs[j].second)
                                                 << ": each output database needs a file of its own.");
}

// Every row of T's table, in the order the database returns them, in the caller's transaction; an error names
// the table and the database file.
template <class T> std::vector<std::shared_ptr<T>> read_reference_table(io::db_handle& db)
{
    std::vector<std::shared_ptr<T>> records;
    try
    {
        // `query<T>()` with no condition selects the whole table, and `it.load()` builds one
        // shared object per row.
        auto rows = db->query<T>();
        for (auto it = rows.begin(); it != rows.end(); ++it)
            records.push_back(it.load());
    }
    catch (const orm::database_exception& e)
    {
        // The table name comes from T's ORM mapping, so it is the schema's name and not a caller's
        // label.
        RAISE_ERROR("libs/scenario_manager/Scenario_Methods", 1403,
                    "DB Error '" << e.what() << "' while reading table " << orm::mapping_of<T>().table()
                                 << " of database " << quoted(db->name()));
    }
    return records;
}

// The tables copied into an output database, in one transaction. A refused row names its table, a refused commit
// every table written, each with the database file.
class Copy_Transaction
{
public:
    // The transaction begins here, on the handle held by reference, so the handle must outlive
    // this object.
    explicit Copy_Transaction(io::db_handle& db) : _db(db), _transaction(*db) {}

    // Persists the records in list order.
    template <class T> void write(const std::vector<std::shared_ptr<T>>& records, const std::string& table)
    {
        // Names are recorded before any row is written, so a later commit error lists every table
        // attempted, e.g. "About_Model, Migrations".
        _tables += (_tables.empty() ? "" : ", ") + table;
        // `row` counts rows already persisted, so in the message it is the zero-based index of the
        // refused row. A failure on the third record reports row 2.
        std::size_t row = 0;
        try
        {
            for (const auto& record : records)
            {
                _db->persist(record);
                ++row;
            }
        }
        catch (const orm::database_exception& e)
        {
            RAISE_ERROR("libs/scenario_manager/Scenario_Methods", 1421,
                        "DB Error '" << e.what() << "' on row " << row << " while copying table: " << table
                                     << " into database " << quoted(_db->name()));
        }
    }

    // Checks made only at commit, such as the references noted in the demand copy, fail here, so
    // the message names all tables rather than one row.
    void commit()
    {
        try
        {
            _transaction.commit();
        }
        catch (const orm::database_exception& e)
        {
            THROW_EXCEPTION("DB Error '" << e.what() << "' while copying tables: " << _tables << " into database "
                                         << quoted(_db->name()));
        }
    }

private:
    // Held by reference: `write` and `commit` both use the caller's handle.
    io::db_handle& _db;
    orm::transaction _transaction;
    // Comma-separated names of every table passed to `write`, used only in the commit error.
    std::string _tables;
};

// One row of the output table: the file name under the output directory, the switch that enables
// it, the stream to open, where to record its path, and the header line written on opening.
struct Output_File
{
    const char* name;
    // Pointer to the `bool` in `Output_File_Switches` that decides whether the file is opened at
    // all.
    bool Output_File_Switches::*enabled;
    Output_Stream Scenario_Outputs::*stream;
    fs::path Scenario_Outputs::*kept_path; // nullptr: the path is not kept
    const char* header;
};

// The first four rows record their path in a `Scenario_Outputs` field. The realtime MOE,
// assignment MOE and snapshot rows keep only the stream.
const Output_File output_files[] = {
    {"network_link_flow.csv", &Output_File_Switches::write_network_link_flow,
     &Scenario_Outputs::network_link_flow_file, &Scenario_Outputs::network_link_flow_file_path,
     "time,link,fftt,bwtt,origin_A,origin_D,destination_A,upstream_A,upstream_D,downstream_A,downstream_D,"
     "queue_length\n"},
    {"network_link_turn_time.csv", &Output_File_Switches::write_network_link_turn_time,
     &Scenario_Outputs::network_link_turn_time_file, &Scenario_Outputs::network_link_turn_time_file_path,
     "clock,time,node,turn_movement,inbound_link,outbound_link,fftt,inbound_link_fftt,inbound_link_supply,"
     "outbound_link_supply,inbound_link_origin_arrived_vehicles,outbound_link_origin_arrived_vehicles,"
     "inbound_link_origin_departed_vehicles,outbound_link_origin_departed_vehicles,turn_penalty,green_time,"
     "capacity,demand,supply,flow,transfered_veicles,avg_turn_penalty,avg_link_turn_time\n"},
    {"node_control_state.csv", &Output_File_Switches::write_node_control_state,
     &Scenario_Outputs::node_control_state_file, &Scenario_Outputs::node_control_state_file_path,
     "time,sim_int,sim_time,node,control_plan_id,control_time,cp_s_time,cp_e_time,n_approaches,cycle_index,"
     "cycle_length,c_s_time,c_e_time,n_phases,"
     "phase,green_s_time,yellow_s_time,red_s_time,phase_end_time,"
     "phase,green_s_time,yellow_s_time,red_s_time,phase_end_time,"
     "phase,green_s_time,yellow_s_time,red_s_time,phase_end_time,"
     "phase,green_s_time,yellow_s_time,red_s_time,phase_end_time\n"},
    {"summary.csv", &Output_File_Switches::write_output_summary, &Scenario_Outputs::output_summary_file,
     &Scenario_Outputs::output_summary_file_path,
     "time,loaded,departed,arrived,in_network,switched,VMT,VHT,pax_departed,pax_arrived,pax_in_network,"
     "freight_departed,freight_arrived,freight_in_network,avg_travel_time,delay_inducted_switches,"
     "realtime_inducted_switches,its_inducted_switches,wallclock_time,wallclock_time(ms),simulated_time,"
     "physical_memory_usage,physical_memory_percentage\n"},
    {"realtime_moe_network.csv", &Output_File_Switches::output_network_moe_for_simulation_interval,
     &Scenario_Outputs::realtime_moe_network_file, nullptr,
     "clock,time,num_loaded_vehicle,num_departed_vehicle,num_arrived_vehicle,avg_link_time_in_min,"
     "avg_link_speed_in_mph,avg_link_density_in_vpmpl,avg_link_in_volume,avg_link_out_volume,avg_link_time_"
     "ratio,"
     "avg_link_speed_ratio,avg_link_density_ratio,avg_link_queue_length,network_vmt,network_vht,"
     "network_cumulative_loaded_vehicles,network_cumulative_departed_vehicles,network_in_network_vehicles,"
     "network_cumulative_arrived_vehicles\n"},
    {"realtime_moe_link.csv", &Output_File_Switches::output_link_moe_for_simulation_interval,
     &Scenario_Outputs::realtime_moe_link_file, nullptr,
     "clock,time,link,dbid,direction,unode,dnode,link_type,travel_time_in_min,travel_delay_in_min,queue_"
     "length,"
     "speed_in_mph,density_in_vpmpl,in_volume,out_volume,travel_time_ratio,speed_ratio,density_ratio\n"},
    {"realtime_moe_movement.csv", &Output_File_Switches::output_turn_movement_moe_for_simulation_interval,
     &Scenario_Outputs::realtime_moe_movement_file, nullptr,
     "clock,time,turn_movement,inbound_link,outbound_link,node,turn_penalty_in_min,turn_penalty_sd_in_min,"
     "inbound_link_turn_time_in_min,outbound_link_turn_time_in_min,movement_flow_rate_in_vphpl\n"},
    {"moe_network.csv", &Output_File_Switches::output_network_moe_for_assignment_interval,
     &Scenario_Outputs::moe_network_file, nullptr,
     "clock,time,num_loaded_vehicle,num_departed_vehicle,num_arrived_vehicle,avg_link_time_in_min,"
     "avg_link_speed_in_mph,avg_link_density_in_vpmpl,avg_link_in_flow_rate_in_vphpl,"
     "avg_link_out_flow_rate_in_vphpl,avg_link_in_volume,avg_link_out_volume,avg_link_time_ratio,"
     "avg_link_speed_ratio,avg_link_density_ratio,avg_link_in_flow_ratio,avg_link_out_flow_ratio,vmt,vht\n"},
    // The network model continues the last line with the movements of each interval.
    {"output_network_snapshots", &Output_File_Switches::write_network_snapshots,
     &Scenario_Outputs::network_snapshots_file, nullptr,
     "time\t maximum_free_flow_speed\n"
     "inbound_link_uuid\t inbound_link_dbid\t inbound_link_direction\t inbound_link_travel_time\t "
     "number_of_movements\n"
     "movement_uuid\t movement_forward_link_turn_travel_time"},
};

// One row of the input table: the error number and the message parts used when the file cannot be
// used, plus the stream to open and the settings field holding its path.
struct Input_File
{
    // Passed to `RAISE_ERROR` as its number, so each input file reports a code of its own.
    int line;
    const char* message; // before the quoted path
    const char* failure; // after it
    std::ifstream Scenario_Outputs::*stream;
    fs::path Input_File_Settings::*file;
    // When true, the first line is read and discarded right after opening.
    bool skip_header;
};

// Order matters: `open_input_files` matches this table by index with its `enabled` array.
const Input_File input_files[] = {
    {1702, "compare_with_historic_moe is enabled but reference network MOE file ", " cannot be openned.",
     &Scenario_Outputs::historic_network_moe_file, &Input_File_Settings::historic_network_moe_file_path_name,
     false},
    {1709, "compare_with_historic_moe is enabled but reference link MOE file ", " cannot be openned.",
     &Scenario_Outputs::historic_link_moe_file, &Input_File_Settings::historic_link_moe_file_path_name, true},
    {1723, "read_network_snapshots/routing_with_snapshots is enabled but network snapshots file ",
     " cannot be opened.", &Scenario_Outputs::input_network_snapshots_file,
     &Input_File_Settings::input_network_snapshots_file_path_name, false},
    {1733, "read_normal_day_link_moe is enabled but reference link MOE file ", " cannot be openned.",
     &Scenario_Outputs::normal_day_link_moe_file, &Input_File_Settings::normal_day_link_moe_file_path_name,
     true},
    {1747, "load_analyze_link_groups_from_file is enabled but analyze link groups file ",
     " cannot be openned.", &Scenario_Outputs::analyze_link_groups_file,
     &Input_File_Settings::analyze_link_groups_file_path_name, false},
};
} // namespace

// Points the path writer at the result file and records how long each Lagrangian sub-step lasts.
void set_up_path_writer(h5::PathWriter& writer, const fs::path& output_result_h5_name,
                        int simulation_interval_length_in_second, int lagrangian_coordinates_sub_steps)
{
    writer.set_file_name(output_result_h5_name);
    // Computed in float so a fraction survives: a 6-second interval with 4 sub-steps gives 1.5.
    writer.set_attribute("lc_step_duration", static_cast<float>(simulation_interval_length_in_second) /
                                                 static_cast<float>(lagrangian_coordinates_sub_steps));
}

// Copies the demand reference tables from the input demand database into the freshly created
// output demand database.
void copy_demand_reference_tables(const fs::path& input_demand_database_name,
                                  const fs::path& output_demand_database_name,
                                  io::db_handle& output_demand_database)
{
    Velmora_Logging_Interface::info("Copying tables from  input demand: " +
                                    quoted(input_demand_database_name));
    Velmora_Logging_Interface::info("                 to output demand: " +
                                    quoted(output_demand_database_name));
    // The label names the scenario key in any error from opening the input.
    auto input = io::open_sqlite_database_single(
        input_demand_database_name, "the input demand database, scenario key input_demand_database_name");

    // The read transaction is committed before `Copy_Transaction` starts one on the output, so the
    // two never overlap.
    orm::transaction read(*input);
    const auto about_model = read_reference_table<io::About_Model>(input);
    const auto migrations = read_reference_table<io::Migrations>(input);
    const auto automation_types = read_reference_table<io::Automation_Type>(input);
    const auto connectivity_types = read_reference_table<io::Connectivity_Type>(input);
    const auto fuel_types = read_reference_table<io::Fuel_Type>(input);
    const auto powertrain_types = read_reference_table<io::Powertrain_Type>(input);
    const auto vehicle_classes = read_reference_table<io::Vehicle_Class>(input);
    const auto vintage_types = read_reference_table<io::Vintage_Type>(input);
    const auto vehicle_types = read_reference_table<io::Vehicle_Type>(input);
    const auto ev_features = read_reference_table<io::EV_Features>(input);
    const auto modes = read_reference_table<io::Mode>(input);
    read.commit();

    // Vehicle types are written before the EV features they refer to: the references are checked at commit.
    Copy_Transaction copy(output_demand_database);
    // The rows reach the output in this order, all in the one transaction that `copy.commit()`
    // ends.
    copy.write(about_model, "About_Model");
    copy.write(migrations, "Migrations");
    copy.write(automation_types, "Automation_Type");
    copy.write(connectivity_types, "Connectivity_Type");
    copy.write(fuel_types, "Fuel_Type");
    copy.write(powertrain_types, "Powertrain_Type");
    copy.write(vehicle_classes, "Vehicle_Class");
    copy.write(vintage_types, "Vintage_Type");
    copy.write(vehicle_types, "Vehicle_Type");
    copy.write(ev_features, "EV_Features");
    copy.write(modes, "Mode");
    // A refused row raises inside `write`, so this commit is never reached.
    copy.commit();
}

// Copies the freight tables from the input freight database into the output freight database,
// leaving empty those the run will fill itself.
void copy_freight_tables(const fs::path& input_freight_database_name,
                         const fs::path& output_freight_database_name, io::db_handle& output_freight_database,
                         bool synthesize_b2b_demand, bool model_b2b_delivery)
{
    namespace freight = io::freight;
    Velmora_Logging_Interface::info("Copying tables from  input freight: " +
                                    quoted(input_freight_database_name));
    Velmora_Logging_Interface::info("                 to output freight: " +
                                    quoted(output_freight_database_name));
    // Opened only when the freight model is on; `open_output_databases` calls this under that
    // condition.
    auto input = io::open_sqlite_database_single(
        input_freight_database_name, "the input freight database, scenario key input_freight_database_name");

    // Every table is read, also those the freight model makes itself in this run.
    orm::transaction read(*input);
    const auto about_model = read_reference_table<freight::About_Model>(input);
    const auto migrations = read_reference_table<freight::Migrations>(input);
    const auto establishments = read_reference_table<freight::Establishment_DB>(input);
    const auto firms = read_reference_table<freight::Firm_DB>(input);
    const auto trade_flows = read_reference_table<freight::Trade_Flow_DB>(input);
    const auto naics_landuses = read_reference_table<freight::Naics_Landuses>(input);
    const auto county_skims = read_reference_table<freight::County_Skims>(input);
    const auto railports = read_reference_table<freight::Railport_DB>(input);
    const auto railport_locations = read_reference_table<freight::Railport_Locations>(input);
    const auto rail_operators = read_reference_table<freight::Rail_Operator_DB>(input);
    const auto rail_operator_counties = read_reference_table<freight::Rail_Operator_Counties>(input);
    const auto rail_operator_railports = read_reference_table<freight::Rail_Operator_Railports>(input);
    const auto airports = read_reference_table<freight::Airport_DB>(input);
    const auto airport_locations = read_reference_table<freight::Airport_Locations>(input);
    const auto truck_poes = read_reference_table<freight::Truck_Poe>(input);
    const auto international_ports = read_reference_table<freight::International_Port_DB>(input);
    const auto international_port_locations =
        read_reference_table<freight::International_Port_Locations>(input);
    // Shipment, delivery and establishment tables are read even when the flags below keep them
    // from being written.
    const auto shipments = read_reference_table<freight::Shipment_DB>(input);
    const auto shipment_legs = read_reference_table<freight::Shipment_Legs>(input);
    const auto port_shares = read_reference_table<freight::Port_Share>(input);
    const auto deliveries = read_reference_table<freight::Delivery>(input);
    const auto shipment_deliveries = read_reference_table<freight::Shipment_Delivery>(input);
    read.commit();

    // The table names given here are schema names, e.g. "Firm" for `Firm_DB`, and appear only in
    // error messages.
    Copy_Transaction copy(output_freight_database);
    copy.write(about_model, "About_Model");
    copy.write(migrations, "Migrations");
    copy.write(firms, "Firm");
    copy.write(trade_flows, "Trade_Flow");
    copy.write(naics_landuses, "Naics_Landuses");
    copy.write(county_skims, "County_Skims");
    copy.write(railports, "Railport");
    copy.write(railport_locations, "Railport_Locations");
    copy.write(rail_operators, "Rail_Operator");
    copy.write(rail_operator_counties, "Rail_Operator_Counties");
    copy.write(rail_operator_railports, "Rail_Operator_Railports");
    copy.write(airports, "Airport");
    copy.write(airport_locations, "Airport_Locations");
    copy.write(truck_poes, "Truck_Poe");
    copy.write(international_ports, "International_Port");
    copy.write(international_port_locations, "International_Port_Locations");
    // With `synthesize_b2b_demand` set, these four tables stay empty in the just-created output.
    // With it clear, they are copied as read.
    if (!synthesize_b2b_demand)
    {
        copy.write(establishments, "Establishment");
        copy.write(shipments, "Shipment");
        copy.write(shipment_legs, "Shipment_Legs");
        copy.write(port_shares, "Port_Share");
    }
    // The same holds for the two delivery tables under `model_b2b_delivery`, independently of the
    // flag above.
    if (!model_b2b_delivery)
    {
        copy.write(deliveries, "Delivery");
        copy.write(shipment_deliveries, "Shipment_Delivery");
    }
    copy.commit();
}

// Creates the result, demand and (optionally) freight output databases and fills them from the
// inputs, in a fixed order.
void Scenario_Outputs::open_output_databases(const Output_Database_Settings& settings)
{
    // Runs before any create call, since the check must happen while the files still hold their
    // inputs.
    refuse_shared_files(settings);
    // The handles are kept as members; the demand and freight handles are then passed on to the
    // copy functions.
    output_result_database = io::create_sqlite_database(settings.output_result_database_name, "Result");
    output_demand_database = io::create_sqlite_database(settings.output_demand_database_name, "Demand");
    // With freight off, `output_freight_database` is left as it was and no freight file is opened
    // or read.
    if (settings.use_freight_model)
        output_freight_database =
            io::create_sqlite_database(settings.output_freight_database_name, "Freight");
    copy_demand_reference_tables(settings.input_demand_database_name, settings.output_demand_database_name,
                                 output_demand_database);
    if (settings.use_freight_model)
        copy_freight_tables(settings.input_freight_database_name, settings.output_freight_database_name,
                            output_freight_database, settings.synthesize_b2b_demand,
                            settings.model_b2b_delivery);
}

// Opens each enabled CSV output under `output_directory`, truncating it, and writes its header.
void Scenario_Outputs::open_output_files(const fs::path& output_directory,
                                         const Output_File_Switches& switches)
{
    this->output_directory = output_directory;
    // Set even when `write_output_summary` is off; when it is on, the loop sets the same value
    // again.
    output_summary_file_path = output_directory / "summary.csv";
    for (const auto& file : output_files)
    {
        // `switches.*file.enabled` reads the `bool` this row points to; a disabled file leaves its
        // stream and path untouched.
        if (!(switches.*file.enabled))
            continue;
        const fs::path p = output_directory / file.name;
        // Only rows with a `kept_path` member record it; the others pass `nullptr`.
        if (file.kept_path)
            this->*file.kept_path = p;
        // `this->*file.stream` selects this object's stream for the row, e.g. `moe_network_file`
        // for "moe_network.csv".
        Output_Stream& stream = this->*file.stream;
        // Every output is checked: one that cannot be opened is named, from the WARN at its opening to the run's
        // end.
        stream.open(p, std::ios::out | std::ios::trunc);
        // A stream that did not open gets no header, and the loop moves on to the next file.
        if (!stream.is_open())
            continue;
        // On disk at once: nothing waits in a buffer while the start-up goes on.
        stream << file.header;
        stream.flush();
    }
}

// Opens each enabled reference input, raising an error that names the path when it cannot be used.
void Scenario_Outputs::open_input_files(const Input_File_Settings& settings)
{
    // Indices 0 and 1 are the two historic MOE files, both controlled by
    // `compare_with_historic_moe`. Index 2 opens the snapshots file when either snapshot flag is
    // set.
    const bool enabled[] = {settings.compare_with_historic_moe, settings.compare_with_historic_moe,
                            settings.read_network_snapshots || settings.routing_with_snapshots,
                            settings.read_normal_day_link_moe, settings.load_analyze_link_groups_from_file};
    for (std::size_t i = 0; i < std::size(input_files); ++i)
    {
        if (!enabled[i])
            continue;
        const Input_File& file = input_files[i];
        const fs::path& p = settings.*file.file;
        std::ifstream& stream = this->*file.stream;
        // The `error_code` overload does not throw. A missing path gets a not-found status, passes
        // both checks below, and is reported by the failed open with `file.failure`.
        std::error_code error;
        const fs::file_status status = fs::status(p, error);
        // A directory opens as a stream that reads nothing; a named pipe waits for a writer at the opening.
        if (fs::is_directory(status))
            RAISE_ERROR("libs/scenario_manager/Scenario_Methods", file.line,
                        file.message << quoted(p) << " is a directory, not a file.");
        // A missing path has `exists` false, so this rejects only existing non-regular entries,
        // such as pipes or devices.
        if (fs::exists(status) && !fs::is_regular_file(status))
            RAISE_ERROR("libs/scenario_manager/Scenario_Methods", file.line,
                        file.message << quoted(p) << " is not a regular file.");
        stream.open(p);
        if (!stream.is_open())
            RAISE_ERROR("libs/scenario_manager/Scenario_Methods", file.line,
                        file.message << quoted(p) << file.failure);
        // The two link MOE inputs, historic and normal day, skip their first line, so the first
        // read after this gets a data row.
        if (file.skip_header)
        {
            std::string header;
            std::getline(stream, header);
        }
    }
}

// Closes all nine streams in `output_files`, whether or not their switch opened them.
void Scenario_Outputs::close_output_files()
{
    for (Output_Stream* stream :
         {&network_link_flow_file, &network_link_turn_time_file, &node_control_state_file,
          &output_summary_file, &realtime_moe_link_file, &realtime_moe_movement_file,
          &realtime_moe_network_file, &moe_network_file, &network_snapshots_file})
        stream->close();
}
} // namespace velmora
