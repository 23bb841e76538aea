/*
 * Checks the input and historical database arguments and the scenario file name, then writes a
 * fixed scenario JSON object to that file. Each database name is turned into a name by
 * database_name and escaped by json_string before it goes into the text. Any failed check raises
 * an error before the file is opened.
 */
#include "Scenario_File_Writer.h"

#include <sstream>
#include <string>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "core/Runtime_Error.h"

namespace Batch_Router_Components
{
namespace
{
// The database name of a .sqlite file is its prefix; an extensionless name stands for itself.
bool database_name(const File_IO::File_Info& db, std::string& name)
{
    // Any extension other than sqlite or none returns false and leaves name as it was, so the
    // caller raises the error.
    if (db.extension == "sqlite")
        name = db.db_prefix;
    else if (db.extension.empty())
        name = db.full_path;
    else
        return false;
    return true;
}

std::string json_string(const std::string& text)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    // The writer puts the text in quotes and escapes quotes, backslashes and control characters,
    // so a name holding a quote still yields valid JSON; the length is passed explicitly rather
    // than read up to a terminator.
    writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
    return buffer.GetString();
}
} // namespace

void write_scenario_file(const File_IO::File_Info& scenario, const File_IO::File_Info& input_db,
                         const File_IO::File_Info& historical_db)
{
    std::string db;
    if (!database_name(input_db, db))
        RAISE_ERROR("apps/batch_router/batch_router_exe", 333,
                    "ERROR, the input db should be specified as either a .sqlite file or an extensionless db name.");
    std::string hist;
    if (!database_name(historical_db, hist))
        RAISE_ERROR("apps/batch_router/batch_router_exe", 341,
                    "ERROR, the historical db should be specified as either a .sqlite file or an extensionless db "
                    "name.");
    // Checked after both databases, so a bad database name is reported first even when the
    // scenario name is also wrong.
    if (scenario.extension != "json")
        RAISE_ERROR("apps/batch_router/batch_router_exe", 345, "ERROR: scenario filename must be a .json file");

    File_IO::File_Writer writer;
    writer.Open(scenario.full_path);
    std::stringstream text;
    // Only the two database names vary; every other key is a constant written as it stands.
    text << "{\n"
         << "\t \"output_directory\" : \"batch_router\",\n"
         << "\t\"database_name\" : " << json_string(db) << ",\n"
         << "\t\"input_result_database_name\" : " << json_string(hist) << ",\n"
         << "\t\"seed\" : 1234567,\n"
         << "\t\"multimodal_routing\" : true,\n"
         << "\t\"multimodal_routing_model_file\" : \"MultiModalRoutingModel.json\",\n"
         << "\t\"time_dependent_routing_weight_shape\" : 0.0,\n"
         << "\t\"time_dependent_routing_weight_scale\" : 1.0,\n"
         << "\t\"time_dependent_routing_weight_factor\" : 0.0,\n"
         << "\t\"time_dependent_routing_weight_location\" : 0.0,\n"
         << "\t\"time_dependent_routing_gap_cap\" : 0.0,\n"
         << "\t\"time_dependent_routing_link_based_gap\" : true,\n"
         << "\t\"time_dependent_routing\" : true,\n"
         << "\t\"write_demand_to_database\" : true,\n"
         << "\t\"input_highway_skim_file\" : \"highway_skim_file.bin\",\n"
         << "\t\"input_transit_skim_file\" : \"transit_skim_file.bin\",\n"
         << "\t\"simulate_parking\" : false,\n"
         << "\t\"read_skim_tables\" : true\n"
         << "}";
    writer.Write_Line(text);
    writer.Close();
}
} // namespace Batch_Router_Components
