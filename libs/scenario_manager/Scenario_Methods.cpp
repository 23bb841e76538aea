/*
 * Reads a scenario options file into the scenario's fields. It resolves the model, input and
 * output folders, finds the input databases, reads a long run of keys with defaults, forces
 * dependent switches, and checks clock lengths and their products so they stay positive and fit
 * 32-bit seconds. Helpers in the unnamed namespace locate and vet files. A database look-up tries
 * the name as written, then under the input directory, then the "<name>-<kind>.sqlite" form;
 * pipes, devices and folders are refused or named for what they are. read_scenario_data keeps a
 * fixed order: folders before database names, the supply database before
 * read_supply_database_values, replan defaults before the forced replan switches, and the
 * trajectory sample rate before the tracking list that overrides it.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "core/Execution_Component_Manager.h"
#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Control.h"
#include "core/Output_Files.h"
#include "core/Velmora_Utils.h"
#include "core/World.h"
#include "io/Database.h"
#include "repository/File_Reader.h"
#include "scenario_manager/Scenario_Implementation.h"

namespace fs = std::filesystem;
using velmora::Velmora_Logging_Interface;
using namespace Scenario_Components::Types;
using Demand_Components::Types::ReplanableType;

namespace
{
// Source label that each RAISE_ERROR in this file passes along with its message and number.
const char* const methods_source = "libs/scenario_manager/Scenario_Methods";

// "a character device" and the like for an entry that is neither a folder nor a regular file, else null.
const char* special_file_kind(fs::file_type type)
{
    // Types here come from fs::status, which follows symbolic links, so a link to a pipe reports
    // fifo. A directory, a regular file or a missing entry falls to the default and gives null.
    switch (type)
    {
    case fs::file_type::character: return "a character device";
    case fs::file_type::block: return "a block device";
    case fs::file_type::fifo: return "a named pipe";
    case fs::file_type::socket: return "a socket";
    default: return nullptr;
    }
}

// The error_code overload throws nothing: a path the system cannot stat (missing, too long, no
// permission) counts as no regular file, and a symbolic link counts by what it points at.
bool exists_as_regular_file(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The paths in their order, each place once.
std::vector<fs::path> distinct(const std::vector<fs::path>& paths)
{
    // The comparison is lexical only: "/m/in/../db" and "/m/db" are one place, but two names that
    // reach one file through a symbolic link stay two. The first spelling of a place is the one
    // kept, so the search order of the candidates survives.
    std::vector<fs::path> places;
    const auto same = [](const fs::path& a, const fs::path& b) { return a.lexically_normal() == b.lexically_normal(); };
    for (const fs::path& path : paths)
        if (std::none_of(places.begin(), places.end(), [&](const fs::path& place) { return same(place, path); }))
            places.push_back(path);
    return places;
}

// Where a database look-up searches, in order: the name as written, under the input directory, then as a
// prefix under the input directory.
// A place that two of them name (an absolute name under any directory, say) is kept once.
std::vector<fs::path> database_candidates(const fs::path& file, const std::string& kind,
                                          const fs::path& input_directory)
{
    // Example: file "city", kind "Supply", input directory "/m/in" and working directory "/run"
    // give "/run/city", "/m/in/city" and "/m/in/city-Supply.sqlite". For an absolute file,
    // input_directory / file equals the file itself, because path's operator/ with an absolute
    // right side replaces the left. The second candidate is then dropped as a repeat.
    return distinct({fs::absolute(file), fs::absolute(input_directory / file),
                     fs::absolute(input_directory / (file.string() + "-" + kind + ".sqlite"))});
}

// The candidates of a look-up as its messages list them: "[a, b, c]".
std::string listed(const std::vector<fs::path>& candidates)
{
    std::string text;
    // The separator is added only once text holds a name, so one candidate gives "[a]" and none
    // gives "[]".
    for (const fs::path& candidate : candidates) text += (text.empty() ? "" : ", ") + quoted(candidate);
    return "[" + text + "]";
}

// A name the system cannot look up (too long, say) does not exist either.
bool exists_quietly(const fs::path& path)
{
    // With the error_code overload, an unreadable or over-long name returns false instead of
    // throwing, so a failed look-up simply moves on to the next folder tried.
    std::error_code error;
    return fs::exists(path, error);
}

// "a directory", "a named pipe" and the like for an entry that exists and is not a regular file, else null.
const char* not_a_file(fs::file_type type)
{
    // A missing entry, a status error (type none) and a regular file all give null, so callers
    // treat "absent" and "fine" alike and leave absence to other checks. A type that
    // special_file_kind does not know (unknown, say) is still refused as "no regular file".
    if (type == fs::file_type::directory) return "a directory";
    if (type == fs::file_type::not_found || type == fs::file_type::none || type == fs::file_type::regular)
        return nullptr;
    const char* kind = special_file_kind(type);
    return kind != nullptr ? kind : "no regular file";
}

// A file that a scenario key names and the run reads may be absent (its reader says so), but what is there
// must be a regular file: a named pipe would hold the start-up at its opening, a device would never end.
void refuse_special_file(const std::string& key, const fs::path& file)
{
    // An empty name means the key named nothing, and nothing is checked.
    if (file.empty()) return;
    // A relative name is checked against the working directory, where an open of that same
    // relative name would also look.
    const fs::path where = fs::absolute(file);
    std::error_code error;
    // A status error leaves the type none and an absent file gives not_found, and not_a_file
    // passes both, so only an existing non-file throws here.
    if (const char* kind = not_a_file(fs::status(where, error).type()))
        THROW_EXCEPTION("Scenario key '" << key << "' names " << quoted(where) << ", which is " << kind
                                         << ", not a file");
}

// A file that a scenario key names must be there and open for reading.
void require_readable_file(const std::string& key, const fs::path& file)
{
    const fs::path where = fs::absolute(file);
    // Existence is reported first and the kind of entry next. The file is opened only after that,
    // so a named pipe is refused before the open that would block on it.
    require_existing_file(key, where);
    refuse_special_file(key, where);
    // The stream is a temporary and closes at the end of this statement. By this point a failed
    // open (no permission, say) is the only case left to report.
    if (!std::ifstream(where).is_open())
        THROW_EXCEPTION("Scenario key '" << key << "' names " << quoted(where) << ", which cannot be read");
}

// A model file that the switch `needed_by` asks for must be named, readable, and hold one JSON object.
void require_model_file(const std::string& key, const fs::path& file, const std::string& needed_by)
{
    // An empty name is reported against the switch that asked for the file, before any file check
    // is tried on it.
    if (file.empty())
        THROW_EXCEPTION("Scenario key '" << needed_by << "' is set, but '" << key << "' names no file");
    require_readable_file(key, file);
    const fs::path where = fs::absolute(file);
    std::ifstream in(where, std::ios::binary);
    std::ostringstream content;
    // The whole file is read into memory through rdbuf in binary mode, so line endings stay as
    // they are and the parse error offset counts bytes of the file.
    content << in.rdbuf();
    const std::string text = content.str();
    rapidjson::Document document;
    // kParseIterativeFlag makes rapidjson parse with its own stack instead of recursion, so deeply
    // nested input cannot exhaust the call stack. The text is passed with its length, so no
    // terminating null is relied on.
    document.Parse<rapidjson::kParseDefaultFlags | rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document.HasParseError())
        THROW_EXCEPTION("Scenario key '" << key << "' names " << quoted(where) << ", which is not valid JSON (byte "
                                         << document.GetErrorOffset() << ": "
                                         << rapidjson::GetParseError_En(document.GetParseError()) << ")");
    // Valid JSON whose top level is an array, number or string still fails here. Beyond being one
    // object, nothing of the content is checked.
    if (!document.IsObject())
        THROW_EXCEPTION("Scenario key '" << key << "' names " << quoted(where) << ", which holds no JSON object");
}

// Seconds since midnight of a scenario time of day.
float time_of_day(const std::string& key, const std::string& text)
{
    float seconds = 0;
    // A value the parser rejects stops the run, naming the key and the text as given, escaped for
    // the message.
    if (!parse_hhmm_to_seconds(text, seconds))
        THROW_EXCEPTION("Scenario key '" << key
                                         << "' must be hours:minutes (minutes 00 to 59), e.g. 07:30, got: '"
                                         << escape_for_message(text) << "'");
    return seconds;
}

// Lengths that later divide or multiply the clock must be positive.
int read_positive(Options_File& options, const std::string& key, int default_value)
{
    // The default is checked too, so every default passed in must be positive. Zero would give a
    // period of length zero and a zero divisor in the interval counts further down; a negative
    // value would run the clock backwards.
    const int value = options.get_parameter<int>(key, default_value);
    if (value <= 0) THROW_EXCEPTION("Scenario key '" << key << "' must be greater than 0, got: " << value);
    return value;
}

// The length of a period made of b intervals of a seconds each, the two named by the keys that set them.
std::int32_t checked_product(const std::string& what, const std::string& a_key, std::int64_t a,
                             const std::string& b_key, std::int64_t b)
{
    // Both factors arrive as int64, so their product cannot overflow here. Example: 6 s x 10
    // intervals gives 60; 6 x 400000000 gives 2400000000, which is above 2147483647 and throws,
    // naming both keys and values. Only the upper bound is tested, because both callers pass
    // factors that read_positive has checked.
    const std::int64_t product = a * b;
    if (product > std::numeric_limits<std::int32_t>::max())
        THROW_EXCEPTION(what << " of " << product << " seconds is too long ('" << a_key << "' " << a << " x '"
                             << b_key << "' " << b << ")");
    // The bound just tested keeps this narrowing exact.
    return static_cast<std::int32_t>(product);
}

// The whole text (surrounding blanks aside) as a 32-bit integer.
std::int32_t parse_link_id_offset(const std::string& text)
{
    // operator>> skips leading blanks, std::ws eats trailing ones, and the stream must then be at
    // its end. " 42 " gives 42; "42x" and "" fail. "3000000000" reads as a long long but is out of
    // the 32-bit range and throws.
    std::istringstream in(text);
    long long value = 0;
    in >> value;
    const bool whole = !in.fail() && (in >> std::ws).eof();
    if (!whole || value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        THROW_EXCEPTION("About_Model value of 'restricted_lanes_link_id_offset' is not a 32-bit integer: '"
                        << escape_for_message(text) << "'");
    // The range check above keeps this cast exact.
    return static_cast<std::int32_t>(value);
}

unsigned long seed_or_clock(unsigned long seed)
{
    // Zero means "no seed", and the current time in seconds is used instead, so two such runs
    // started in different seconds draw differently. Any nonzero seed is kept as given.
    return seed != 0 ? seed : static_cast<unsigned long>(std::time(nullptr));
}

// Objects per block of the registered component types that the people hint sizes; types that this program
// does not register are left alone.
void size_component_blocks(const std::string& type_name, std::uint32_t count)
{
    // Without either registry, nothing is sized and nothing fails.
    if (!velmora::__all_components || !velmora::__component_names) return;
    for (const auto& [id, name] : *velmora::__component_names)
    {
        // A name matches when it starts with type_name and either ends there or goes on with '<'.
        // So "...Person_Implementation<T>" matches while "...Person_Implementation_Extra" does
        // not, and every template instance of the type is sized.
        if (name.compare(0, type_name.size(), type_name) != 0) continue;
        if (name.size() > type_name.size() && name[type_name.size()] != '<') continue;
        // The dynamic_cast yields null for a component that is not an
        // Execution_Component_Manager_Base, and that component is left alone.
        auto* manager = dynamic_cast<velmora::Execution_Component_Manager_Base*>(velmora::__all_components->at(id));
        if (manager) manager->set_expected_object_count(count);
    }
}

// The time-dependent cost prices an entered link at its historical cost at entry (the current cost where there is
// no history or the departure lies past the assignment horizon); these keys are stored but no router reads them,
// so a scenario that names them is told that they change no route.
void warn_unread_time_dependent_weights(const Options_File& options)
{
    // The keys the scenario names are gathered in the order listed, comma separated, so one
    // warning covers them all.
    std::string named;
    for (const char* key :
         {"time_dependent_routing_weight_shape", "time_dependent_routing_weight_scale",
          "time_dependent_routing_weight_location", "time_dependent_routing_gap_cap",
          "time_dependent_routing_link_based_gap", "time_dependent_routing_weight_factor_affects_calculation",
          "time_dependent_routing_gap_calculation_strategy", "time_dependent_routing_weight_shape_cv",
          "time_dependent_routing_weight_scale_cv", "time_dependent_routing_weight_factor_cv",
          "time_dependent_routing_weight_location_cv", "time_dependent_routing_gap_cap_cv"})
        if (options.has_parameter(key)) named += (named.empty() ? "" : ", ") + std::string(key);
    // Nothing is logged when none of the keys is set, so a scenario that leaves them out runs
    // without this warning.
    if (!named.empty())
        Velmora_Logging_Interface::warn("time_dependent_routing is set and the scenario names " + named +
                                        ": no router reads them, so they change no route (a link entered is "
                                        "priced at its historical cost at entry)");
}
} // namespace

void require_existing_file(const std::string& key, const fs::path& file, const std::string& needed_for)
{
    // The error_code overload of status makes an unreadable or over-long name count as absent
    // instead of throwing. needed_for, when given, follows the message after ": " to say why the
    // file is wanted.
    const fs::path where = fs::absolute(file);
    std::error_code error;
    if (!fs::exists(fs::status(where, error)))
        THROW_EXCEPTION("Scenario key '" << key << "' names " << quoted(where) << ", which does not exist"
                                         << (needed_for.empty() ? "" : ": ") << needed_for);
}

namespace Scenario_Components
{
namespace Implementations
{
fs::path Scenario_Implementation::database_file_name(const std::string& kind) const
{
    // Example: database_name "city" and kind "Demand" give the relative name "city-Demand.sqlite",
    // which callers then search for or place in the output folder.
    return database_name + "-" + kind + ".sqlite";
}

std::optional<fs::path> Scenario_Implementation::find_database_file(const fs::path& file, const std::string& kind) const
{
    // An empty name comes back as found, still empty, with no search and no warning.
    if (file.empty()) return file;
    const auto candidates = database_candidates(file, kind, input_directory);
    // The first candidate that is a regular file wins, in this order: the name as written, then
    // the same name under the input directory, then the "-kind.sqlite" form. A folder or pipe of
    // that name is skipped, not returned.
    for (const fs::path& candidate : candidates)
        if (exists_as_regular_file(candidate)) return candidate;
    // This only warns; the caller gets nullopt and decides whether a missing database stops the
    // run.
    Velmora_Logging_Interface::warn("Can't find file " + kind + ", looked for " + listed(candidates));
    return std::nullopt;
}

fs::path Scenario_Implementation::find_required_database_file(const fs::path& file, const std::string& kind) const
{
    const auto found = find_database_file(file, kind);
    // An empty name passes through here as found, so no error is raised for it.
    if (found) return *found;
    // Something that is there but no file (a named pipe, a folder) is named as what it is.
    const auto candidates = database_candidates(file, kind, input_directory);
    for (const fs::path& candidate : candidates)
    {
        std::error_code error;
        if (const char* what = not_a_file(fs::status(candidate, error).type()))
            RAISE_ERROR(methods_source, 376,
                        "DB of type " << kind << " is required, but " << quoted(candidate) << " is " << what
                                      << ", not a database file");
    }
    RAISE_ERROR(methods_source, 376,
                "DB of type " << kind << " is required and couldn't be found, looked for " << listed(candidates));
}

fs::path Scenario_Implementation::find_input_file(const fs::path& file) const
{
    // This is a database look-up without the "-kind.sqlite" form: the name as written (against the
    // working directory), then under the input directory. Example: "skim.omx" with working
    // directory "/run" and input "/m/in" tries "/run/skim.omx", then "/m/in/skim.omx".
    const auto candidates = distinct({fs::absolute(file), fs::absolute(input_directory / file)});
    for (const fs::path& candidate : candidates)
        if (exists_as_regular_file(candidate)) return candidate;
    RAISE_ERROR(methods_source, 710,
                "Can't find file " << ::quoted(file) << ", looked for " << listed(candidates));
}

Options_File Scenario_Implementation::read_scenario_data(fs::path scenario_path, bool read_without_outputs,
                                                         bool scenario_in_model_subfolder)
{
    // canonical resolves symbolic links and "..", and throws filesystem_error if the scenario file
    // does not exist, so the default folders below come from its real location.
    scenario_path = fs::canonical(scenario_path);
    Velmora_Logging_Interface::notice("reading scenario data from " + quoted(scenario_path) + "...");

    // Every key below is read from this object, which is returned at the end with the renames and
    // forced values made here.
    Options_File options(scenario_path, "Scenario File", Options_File::OUTER_LEVEL);
    // The deprecation and the rename are set up before any key is read, so output_dir_name is
    // handled before output_directory is read further down.
    options.deprecate_parameter("output_dir_path_name", "Use output_directory to set the output location");
    options.rename_parameter("output_dir_name", "output_directory");

    // Folders.
    fs::path default_model_directory = scenario_path.parent_path();
    // Example: a scenario at "/m/scenarios/s.json" gives "/m/scenarios" as the default model
    // folder, or "/m" when the scenario sits in a model subfolder. An explicit model_directory key
    // overrides either.
    if (scenario_in_model_subfolder) default_model_directory = default_model_directory.parent_path();
    model_directory = fs::absolute(options.get_parameter("model_directory", default_model_directory, fs::path()));

    // The value is tried first as written, against the working directory, then under the model
    // folder. Example: "inputs" with working directory "/run" and model "/m" tries "/run/inputs",
    // then "/m/inputs". The default is the model folder itself. Any existing entry counts, whether
    // folder or not.
    const fs::path input_value = options.get_parameter("input_directory", model_directory, fs::path());
    const fs::path input_a = fs::absolute(input_value);
    const fs::path input_b = fs::absolute(model_directory / input_value);
    if (exists_quietly(input_a))
        input_directory = input_a;
    else if (exists_quietly(input_b))
        input_directory = input_b;
    else
        RAISE_ERROR(methods_source, 270,
                    "Coudn't find input directory, tried [" << quoted(input_a) << "," << quoted(input_b)
                                                            << "]");

    // database_name has no default here, and it seeds every default database and output name
    // below, so it is read before all of them.
    database_name = options.get_parameter<std::string>("database_name");

    // Neither mode creates an output folder. output_directory is not assigned in this branch.
    if (read_without_outputs || scenario_in_model_subfolder)
    {
        Velmora_Logging_Interface::notice("we skipped the file creatings and such because we are in the batch router");
    }
    else
    {
        // Without the key, the output folder takes the database name: "city" with model "/m"
        // becomes "/m/city".
        const std::string output_name = options.get_parameter<std::string>("output_directory", database_name);
        // An empty name would put the outputs in a numbered folder beside the scenario, a blank one in a folder
        // whose name cannot be seen.
        if (output_name.find_first_not_of(" \t\n\v\f\r") == std::string::npos)
            THROW_EXCEPTION("Scenario key 'output_directory' is empty or blank: name a folder for the run's outputs, "
                            "or leave the key out to use the default, the database name '"
                            << escape_for_message(database_name) << "'");
        fs::path output = output_name;
        // A relative name goes under the model folder, not the working directory: "out" with model
        // "/m" becomes "/m/out". A name with a root directory is kept as given.
        if (!output.has_root_directory()) output = fs::absolute(model_directory / output);
        // A regular file there gets a numbered folder beside it; a device, pipe or socket is no place for a run.
        std::error_code error;
        // With the error_code overload, a missing target gives not_found and an existing folder
        // gives directory, and both pass. Devices, pipes and sockets throw; a regular file only
        // warns.
        const fs::file_type type = fs::status(output, error).type();
        if (const char* kind = special_file_kind(type))
            THROW_EXCEPTION("Scenario key 'output_directory' names " << quoted(output) << ", which is " << kind
                                                                     << ", not a folder: name a folder for the run's "
                                                                        "outputs");
        if (type == fs::file_type::regular)
            Velmora_Logging_Interface::warn("Scenario key 'output_directory' names " + quoted(output) +
                                            ", which is a file: the run's outputs go to a numbered folder beside it");
        output_directory = output;
        // The folder actually created replaces the requested name, so every output path set below
        // is built on it and not on the key's value.
        output_directory = create_output_folder();
        Velmora_Logging_Interface::notice("Key File Locations");
        Velmora_Logging_Interface::notice("  model_directory  -> " + quoted(model_directory));
        Velmora_Logging_Interface::notice("  input_directory  -> " + quoted(input_directory));
        Velmora_Logging_Interface::notice("  output_directory -> " + quoted(output_directory));
        Velmora_Logging_Interface::notice("");
    }

    // Block sizing of the person-related managers.
    people_hint = options.get_parameter<int>("people_hint", 0);
    // A hint of zero or less leaves these managers at their own block sizes. Example: 1000 people
    // give blocks of 1500 activity plans, 2000 at-home plans and 1000 of each other person-related
    // type.
    if (people_hint > 0)
    {
        const auto hint = static_cast<std::uint32_t>(people_hint);
        size_component_blocks("Activity_Components::Implementations::PLOVAS_Activity_Plan_Implementation",
                              static_cast<std::uint32_t>(people_hint * 1.5));
        size_component_blocks("Activity_Components::Implementations::PLOVAS_Routine_Activity_Plan_Implementation", hint);
        size_component_blocks("Activity_Components::Implementations::PLOVAS_At_Home_Activity_Plan_Implementation",
                              hint * 2);
        size_component_blocks("Routing_Components::Implementations::Routing_Implementation", hint);
        size_component_blocks("Person_Components::Implementations::Person_Implementation", hint);
        size_component_blocks("Person_Components::Implementations::Person_Mover_Implementation", hint);
    }
    // These four types are sized to one object per block whatever the hint is.
    size_component_blocks("TNC_Operator_Components::Implementations::TNC_Strategy_Worker_Implementation", 1);
    size_component_blocks("Network_Skimming_Components::Implementations::Skim_Table_Updater_Implementation", 1);
    size_component_blocks("Freight_Components::Implementations::Truck_Tour_Generation_Implementation", 1);
    size_component_blocks("Freight_Components::Implementations::ALNS_Implementation", 1);

    // Simulated period and clock. An empty period simulates nothing.
    const std::string start_text = options.get_parameter<std::string>("starting_time_hh_mm", "00:00");
    // Example: "07:30" gives 27000 seconds. Without ending_time_hh_mm the end is 172800 (48
    // hours), so the period is 172800 - 27000 = 145800 seconds.
    starting_time_hh_mm = time_of_day("starting_time_hh_mm", start_text);
    // end_text only feeds error messages: the quoted value when the key is set, otherwise a note
    // that the 48:00 default applies.
    std::string end_text = "48:00 when not set";
    if (options.has_parameter("ending_time_hh_mm"))
    {
        end_text = options.get_parameter<std::string>("ending_time_hh_mm");
        ending_time_hh_mm = time_of_day("ending_time_hh_mm", end_text);
        end_text = "'" + escape_for_message(end_text) + "'";
    }
    else
    {
        ending_time_hh_mm = 172800.0f;
    }
    // The test is a negation, so equal times are refused along with reversed ones: "08:00" to
    // "08:00" throws.
    if (!(starting_time_hh_mm < ending_time_hh_mm))
        THROW_EXCEPTION("Scenario key 'starting_time_hh_mm' must be earlier than 'ending_time_hh_mm' ("
                        << end_text << "), got: '" << escape_for_message(start_text) << "'");
    // The cast truncates any fraction of a second toward zero.
    simulation_length = static_cast<std::int32_t>(ending_time_hh_mm - starting_time_hh_mm);

    // The network, its links and intersections step through each simulation interval second by second: a
    // longer iteration would leave them behind the clock, or never move them on.
    miliseconds_per_iteration = read_positive(options, "miliseconds_per_iteration", 1000);
    // Example: 500 gives two iterations per second and passes; 2000 is refused.
    if (miliseconds_per_iteration > 1000)
        THROW_EXCEPTION("Scenario key 'miliseconds_per_iteration' must be at most 1000 (one second), got: "
                        << miliseconds_per_iteration);
    // The iteration length is set globally before the intervals are turned into time steps just
    // below and again further down.
    velmora::set_miliseconds_per_iteration(miliseconds_per_iteration);
    simulation_interval_length_in_second = read_positive(options, "simulation_interval_length_in_second", 6);
    // The interval in seconds, 6 by default, is converted to time steps only after the iteration
    // length above is in place.
    simulation_interval_timesteps =
        velmora::Time_To_Timestep(units::time::second_t(static_cast<float>(simulation_interval_length_in_second)));

    Velmora_Logging_Interface::info("read trip factors:");
    // Without the key, only "External" trips are read, at factor 1.
    const auto trip_factors =
        options.get_parameter<std::map<std::string, float>>("read_trip_factors", {{"External", 1.0f}});
    for (const auto& [name, factor] : trip_factors)
    {
        char text[512];
        // %f prints six decimals, e.g. 1.000000. Even FLT_MAX printed this way takes well under
        // the 512 bytes of the buffer.
        std::snprintf(text, sizeof(text), "%f", factor);
        Velmora_Logging_Interface::info("  " + escape_for_message(name) + ": " + text);
        // Each name goes through tripTypeFromString, so two names that map to one trip type keep
        // the later one in the map's ascending name order.
        read_trip_factors[Demand_Components::Types::tripTypeFromString(name)] = factor;
    }

    // early_exit is read here but acted on only after all other keys, where it forces routing, TNC
    // and skimming switches off.
    early_exit = earlyExitFromString(options.get_parameter<std::string>("early_exit", "none"));
    use_link_based_routing = options.get_parameter<bool>("use_link_based_routing", false);
    rng_type = rngTypeFromString(options.get_parameter<std::string>("rng_type", "DETERMINISTIC"));
    merging_mode = mergingModeFromString(options.get_parameter<std::string>("merging_mode", "PROPORTION_TO_DEMAND"));

    // Each seed defaults to 0, which seed_or_clock replaces with the current time. Only nonzero
    // seeds come from the scenario itself.
    seed = seed_or_clock(options.get_parameter<unsigned long>("seed", 0));
    skim_seed = seed_or_clock(options.get_parameter<unsigned long>("skim_seed", 0));

    node_control_flag = options.get_parameter<int>("node_control_flag", 1);
    ramp_metering_flag = options.get_parameter<bool>("ramp_metering_flag", false);
    zone_sample_fraction = options.get_parameter<float>("zone_sample_fraction", 1.0f);

    // Input databases. The freight switch is read in its own turn below; its value is needed here already.
    options.rename_parameter("historical_results_database_name", "input_result_database_name");
    // The defaults are built from database_name, e.g. "city-Demand.sqlite", and are searched for
    // just after.
    input_demand_database_name = options.get_parameter<fs::path>("input_demand_database_name", database_file_name("Demand"));
    input_supply_database_name = options.get_parameter<fs::path>("input_supply_database_name", database_file_name("Supply"));
    input_freight_database_name =
        options.get_parameter<fs::path>("input_freight_database_name", database_file_name("Freight"));
    // Demand and supply must be found. A missing one stops the run with every place looked at; the
    // name is replaced by the place found.
    input_demand_database_name = find_required_database_file(input_demand_database_name, "Demand");
    input_supply_database_name = find_required_database_file(input_supply_database_name, "Supply");
    // peek_parameter reads the freight switch ahead of its own read further down. Without it, the
    // freight name stays the unsearched default.
    if (options.peek_parameter<bool>("use_freight_model", false))
        input_freight_database_name = find_required_database_file(input_freight_database_name, "Freight");

    time_dependent_routing = options.get_parameter<bool>("time_dependent_routing", false);
    use_person_gaps = options.get_parameter<bool>("use_person_gaps", false);
    // use_person_gaps forces convergence_mode false, and convergence_mode forces read_trajectories
    // true. The second rule reads the result of the first, so with person gaps read_trajectories
    // is left to the scenario, default false.
    convergence_mode = use_person_gaps ? options.assert_parameter("convergence_mode", false)
                                       : options.get_parameter<bool>("convergence_mode", false);
    read_trajectories = convergence_mode ? options.assert_parameter("read_trajectories", true)
                                         : options.get_parameter<bool>("read_trajectories", false);
    // Either switch needs a result database. When it is missing, find_database_file has already
    // warned with the places searched, and the error here only names the switches.
    if (time_dependent_routing || read_trajectories)
    {
        const fs::path result =
            options.get_parameter<fs::path>("input_result_database_name", database_file_name("Result"));
        const auto found = find_database_file(result, "Result");
        if (!found)
            RAISE_ERROR(methods_source, 419, "Time-dependent routing/trajectory reading enabled: a Result DB is required");
        // The name is replaced by the place actually found, or stays empty when the key was given
        // empty.
        input_result_database_name = *found;
    }
    time_dependent_routing_use_msa = options.get_parameter<bool>("time_dependent_routing_use_msa", false);
    build_link_to_link_trees = options.get_parameter<bool>("build_link_to_link_trees", false);

    // A popsyn database is searched for only when the key is named and outputs are written.
    // Otherwise input_popsyn_database_name is not assigned here, yet the notice below still prints
    // it.
    if (options.has_parameter("input_popsyn_database_name") && !read_without_outputs)
        input_popsyn_database_name =
            find_required_database_file(options.get_parameter<fs::path>("input_popsyn_database_name"), "Popsyn");

    if (!read_without_outputs)
    {
        // output_directory is passed along for each name, so it has to be final by now: it was
        // replaced by the folder actually created.
        output_demand_database_name =
            options.get_parameter("output_demand_database_name", database_file_name("Demand"), output_directory);
        output_supply_database_name =
            options.get_parameter("output_supply_database_name", database_file_name("Supply"), output_directory);
        output_freight_database_name =
            options.get_parameter("output_freight_database_name", database_file_name("Freight"), output_directory);
        output_result_database_name =
            options.get_parameter("output_result_database_name", database_file_name("Result"), output_directory);
        // The result file name is always derived, never read: "city" gives "<output
        // folder>/city-Result.h5".
        output_result_h5_name = output_directory / (database_name + "-Result.h5");
        Velmora_Logging_Interface::notice("  input_supply_database_name:  " + quoted(input_supply_database_name));
        Velmora_Logging_Interface::notice("  input_demand_database_name:  " + quoted(input_demand_database_name));
        Velmora_Logging_Interface::notice("  input_popsyn_database_name:  " + quoted(input_popsyn_database_name));
        Velmora_Logging_Interface::notice("  output_supply_database_name: " + quoted(output_supply_database_name));
        Velmora_Logging_Interface::notice("  output_demand_database_name: " + quoted(output_demand_database_name));
        Velmora_Logging_Interface::notice("  output_freight_database_name: " + quoted(output_freight_database_name));
        Velmora_Logging_Interface::notice("  output_result_database_name: " + quoted(output_result_database_name));
        Velmora_Logging_Interface::notice("  output_result_h5_name:       " + quoted(output_result_h5_name));
    }

    // Out-of-range levels are pulled into 1..9 instead of being refused: 0 becomes 1 and 12
    // becomes 9.
    deflate_level = std::clamp(options.get_parameter<int>("deflate_level", 4), 1, 9);
    // Both counts later multiply the simulation interval into assignment intervals, so they must
    // be positive. The aggregation count just below is not checked.
    num_simulation_intervals_per_assignment_interval =
        read_positive(options, "num_simulation_intervals_per_assignment_interval", 10);
    num_simulation_intervals_per_assignment_interval_cv =
        read_positive(options, "num_simulation_intervals_per_assignment_interval_cv", 10);
    num_assignment_intervals_per_aggregation_interval = options.get_parameter<int>("num_assignment_intervals_per_aggregation_interval", 50);

    // There is one slot more than the thread count: with 8 threads each counter gets 9 zero slots.
    const std::size_t slots = velmora::World::Instance()->num_threads() + 1;
    for (Thread_Counter* counter :
         {&network_cumulative_loaded_vehicles, &network_cumulative_departed_vehicles, &network_in_network_vehicles,
          &network_cumulative_arrived_vehicles, &network_cumulative_switched_decisions, &network_vht_vehicles,
          &network_cumulative_switched_decisions_excessive_delay,
          &network_cumulative_switched_decisions_realtime_informed,
          &network_cumulative_switched_decisions_ITS_informed, &network_cumulative_departed_pax,
          &network_in_network_pax, &network_cumulative_arrived_pax, &network_cumulative_departed_freight,
          &network_in_network_freight, &network_cumulative_arrived_freight})
        counter->assign_zeros(slots);

    tile_imagery_file = options.get_parameter<std::string>("tile_imagery_file", "");
    // An empty file name turns tile imagery off. The alpha level is read only when it is on, so
    // without a file a given alpha key stays unread.
    use_tile_imagery = !tile_imagery_file.empty();
    if (use_tile_imagery) tile_imagery_alpha_level = options.get_parameter<int>("tile_imagery_alpha_level", 255);

    // Demand-side outputs, deprecated demand keys and vehicle technology.
    write_activity_output = options.get_parameter<bool>("write_activity_output", false);
    write_demand_to_database = options.get_parameter<bool>("write_demand_to_database", false);
    color_cars_randomly = options.get_parameter<bool>("color_cars_randomly", true);
    write_planned_activity_table = options.get_parameter<bool>("write_planned_activity_table", false);
    write_visualizer_snapshot = options.get_parameter<bool>("write_visualizer_snapshot", true);
    count_integrated_in_network_vehicles_only = options.get_parameter<bool>("count_integrated_in_network_vehicles_only", false);
    write_db_input_to_files = options.get_parameter<bool>("write_db_input_to_files", false);
    run_simulation_for_db_input = options.get_parameter<bool>("run_simulation_for_db_input", true);
    // Both demand keys are only deprecated here, and nothing reads their values; read_trip_factors
    // above stands in for them.
    options.deprecate_parameter("read_demand_from_database", "use read_trip_factors instead");
    options.deprecate_parameter("demand_reduction_factor", "use read_trip_factors instead");
    vehicle_ownership_reduction = options.get_parameter<bool>("vehicle_ownership_reduction", false);
    update_vehicle_technology_choices = options.get_parameter<bool>("update_vehicle_technology_choices", false);
    vehicle_distribution_file_name = options.get_parameter<std::string>("vehicle_distribution_file_name", "vehicle_distribution.txt");
    fleet_vehicle_distribution_file_name = options.get_parameter<std::string>("fleet_vehicle_distribution_file_name", "fleet_vehicle_distribution.txt");
    L3_automation_cost = options.get_parameter<float>("L3_automation_cost", FLT_MAX);
    L5_automation_cost = options.get_parameter<float>("L5_automation_cost", FLT_MAX);
    l3_type_availability_list = options.get_parameter<std::vector<int>>("l3_type_availability_list", {});
    l5_type_availability_list = options.get_parameter<std::vector<int>>("l5_type_availability_list", {});
    // An empty availability list turns its use off, so a list is used only when the scenario gives
    // at least one type.
    use_l3_type_availability_list = !l3_type_availability_list.empty();
    use_l5_type_availability_list = !l5_type_availability_list.empty();

    // Population synthesis.
    read_population_from_database = options.get_parameter<bool>("read_population_from_database", false);
    read_population_from_urbansim = options.get_parameter<bool>("read_population_from_urbansim", false);
    ignore_sample_of_sample_errors = options.get_parameter<bool>("ignore_sample_of_sample_errors", false);
    percent_to_synthesize = options.get_parameter<float>("percent_to_synthesize", 1.0f);
    ipf_tolerance = options.get_parameter<float>("ipf_tolerance", 0.01f);
    marginal_tolerance = options.get_parameter<int>("marginal_tolerance", 5);
    maximum_iterations = options.get_parameter<int>("maximum_iterations", 100);
    write_marginal_output = options.get_parameter<bool>("write_marginal_output", false);
    write_full_output = options.get_parameter<bool>("write_full_output", false);
    popsyn_control_file = options.get_parameter("popsyn_control_file", fs::path("popsyn_control_file.txt"), fs::path());
    // Replan switches get their defaults here, before the forced values further down. The other
    // order would let replan.clear() wipe those forced values.
    get_params_for_replanable_options(options);
    use_external_popsyn_solver = options.get_parameter<bool>("use_external_popsyn_solver", false);
    external_popsyn_solver_filename = options.get_parameter<std::string>("external_popsyn_solver_filename", "PopSyn.dll");
    // A pipe or device named as the solver is refused before loading. A missing file passes this
    // check and is left to Load_Library.
    if (use_external_popsyn_solver)
    {
        refuse_special_file("external_popsyn_solver_filename", external_popsyn_solver_filename);
        load_external_popsyn_solver();
    }
    // UrbanSim input goes through the database path, so it forces read_population_from_database
    // true before the test below.
    if (read_population_from_urbansim)
        read_population_from_database = options.assert_parameter("read_population_from_database", true);
    // Without a population database, all seven listed replan choices are forced on, overriding
    // whatever the replan key or the deprecated keys set earlier.
    if (!read_population_from_database)
    {
        const std::pair<const char*, ReplanableType> forced[] = {
            {"replan['escooter_participation']", Demand_Components::Types::ESCOOTER_PARTICIPATION},
            {"replan['telecommute_frequency']", Demand_Components::Types::TELECOMMUTE_FREQUENCY},
            {"replan['transit_pass_holding']", Demand_Components::Types::TRANSIT_PASS_HOLDING},
            {"replan['vehicle_ownership']", Demand_Components::Types::VEHICLE_OWNERSHIP},
            {"replan['workplaces']", Demand_Components::Types::WORKPLACES},
            {"replan['ecommerce_delivery']", Demand_Components::Types::ECOMMERCE_DELIVERY},
            {"replan['on_demand_delivery']", Demand_Components::Types::ON_DEMAND_DELIVERY}};
        // Each name is the form the forced value is recorded under, e.g. "replan['workplaces']".
        for (const auto& [name, type] : forced) replan[type] = options.assert_parameter(name, true);
    }

    // Activities, outputs, snapshots, capacities and trajectories.
    activity_start_time_model_file_name = options.get_parameter<std::string>("activity_start_time_model_file_name", "start_time_duration_data.txt");
    min_return_home_activity_duration = options.get_parameter<float>("min_return_home_activity_duration", 1800.0f);
    flexible_work_percentage = options.get_parameter<float>("flexible_work_percentage", 0.12f);
    write_node_control_state = options.get_parameter<bool>("write_node_control_state", false);
    write_network_link_flow = options.get_parameter<bool>("write_network_link_flow", false);
    write_network_link_turn_time = options.get_parameter<bool>("write_network_link_turn_time", false);
    write_output_summary = options.get_parameter<bool>("write_output_summary", true);
    output_link_moe_for_simulation_interval = options.get_parameter<bool>("output_link_moe_for_simulation_interval", false);
    output_turn_movement_moe_for_simulation_interval = options.get_parameter<bool>("output_turn_movement_moe_for_simulation_interval", false);
    output_network_moe_for_simulation_interval = options.get_parameter<bool>("output_network_moe_for_simulation_interval", false);
    write_network_snapshots = options.get_parameter<bool>("write_network_snapshots", false);
    read_network_snapshots = options.get_parameter<bool>("read_network_snapshots", false);
    routing_with_snapshots = options.get_parameter<bool>("routing_with_snapshots", false);
    input_network_snapshots_file_path_name = options.get_parameter<std::string>("input_network_snapshots_file_path_name", "input_network_snapshots");
    capacity_adjustment_highway = options.get_parameter<float>("capacity_adjustment_highway", 1.0f);
    capacity_adjustment_arterial = options.get_parameter<float>("capacity_adjustment_arterial", 1.0f);
    simulate_cacc = options.get_parameter<bool>("simulate_cacc", false);
    cacc_capacity_adjustment_alpha = options.get_parameter<float>("cacc_capacity_adjustment_alpha", 1.0121f);
    cacc_capacity_adjustment_beta = options.get_parameter<float>("cacc_capacity_adjustment_beta", 2.4697f);
    cacc_capacity_adjustment_alpha_expressway = options.get_parameter<float>("cacc_capacity_adjustment_alpha_expressway", 1.0121f);
    cacc_capacity_adjustment_alpha_arterial = options.get_parameter<float>("cacc_capacity_adjustment_alpha_arterial", 1.0f);
    use_tmc = options.get_parameter<bool>("use_tmc", false);
    use_network_events = options.get_parameter<bool>("use_network_events", false);
    write_vehicle_trajectory = options.get_parameter<bool>("write_vehicle_trajectory", false);
    write_transit_trajectory = options.get_parameter<bool>("write_transit_trajectory", false);
    write_lc_traffic_trajectory = options.get_parameter<bool>("write_lc_traffic_trajectory", false);
    vehicle_trajectory_sample_rate = options.get_parameter<float>("vehicle_trajectory_sample_rate", 1.0f);
    trajectory_write_interval = static_cast<float>(options.get_parameter<double>("trajectory_write_interval", 4.0));
    // This runs after vehicle_trajectory_sample_rate is read, because a tracking list forces that
    // rate to 0.
    read_vehicle_tracking_list(options);

    // Fuel and skims.
    fuel_price = options.get_parameter<float>("fuel_price", 3.0f);
    fuel_efficiency = options.get_parameter<float>("fuel_efficiency", 25.0f);
    write_skim_tables = options.get_parameter<bool>("write_skim_tables", false);
    read_skim_tables = options.get_parameter<bool>("read_skim_tables", false);
    generate_transit_skims = options.get_parameter<bool>("generate_transit_skims", true);
    skim_averaging_factor = options.get_parameter<float>("skim_averaging_factor", 1.0f);
    skim_nodes_per_zone = options.get_parameter<int>("skim_nodes_per_zone", 1);
    // The default is 1440 minutes, one whole day; zero or less is refused.
    skim_interval_length_minutes = read_positive(options, "skim_interval_length_minutes", 1440);
    skim_minimum_sov_speed = static_cast<float>(options.get_parameter<double>("skim_minimum_sov_speed", 5.0));
    // The renames come before the reads just below, so the older *_path_name keys still name the
    // skim files.
    options.rename_parameter("input_highway_skim_file_path_name", "input_highway_skim_file");
    options.rename_parameter("output_highway_skim_file_path_name", "output_highway_skim_file");
    options.rename_parameter("input_transit_skim_file_path_name", "input_transit_skim_file");
    options.rename_parameter("output_transit_skim_file_path_name", "output_transit_skim_file");
    input_highway_skim_file = options.get_parameter<std::string>("input_highway_skim_file", "");
    input_transit_skim_file = options.get_parameter<std::string>("input_transit_skim_file", "");
    output_highway_skim_file =
        options.get_parameter("output_highway_skim_file", fs::path("highway_skim_file.omx"), output_directory);
    output_transit_skim_file =
        options.get_parameter("output_transit_skim_file", fs::path("transit_skim_file.omx"), output_directory);
    // Every skim name gets the .omx extension: "skims" and "skims.csv" both become "skims.omx". An
    // empty input name becomes ".omx", which the check below catches.
    for (fs::path* skim : {&input_highway_skim_file, &input_transit_skim_file, &output_highway_skim_file,
                           &output_transit_skim_file})
        skim->replace_extension(".omx");
    if (read_skim_tables)
    {
        // A key left out or empty would be looked for as a file called ".omx".
        for (const auto& [key, file] : {std::pair{"input_highway_skim_file", &input_highway_skim_file},
                                        std::pair{"input_transit_skim_file", &input_transit_skim_file}})
            if (!options.has_parameter(key) || *file == ".omx")
                THROW_EXCEPTION("read_skim_tables is set, but the scenario sets no " << key);
        // Each name is replaced by the place it was found, either as written or under the input
        // directory. A missing file stops the run.
        input_highway_skim_file = find_input_file(input_highway_skim_file);
        input_transit_skim_file = find_input_file(input_transit_skim_file);
        Velmora_Logging_Interface::notice("  input_highway_skim_file:     " + quoted(input_highway_skim_file));
        Velmora_Logging_Interface::notice("  input_transit_skim_file:     " + quoted(input_transit_skim_file));
    }
    Velmora_Logging_Interface::notice("  output_highway_skim_file:    " + quoted(output_highway_skim_file));
    Velmora_Logging_Interface::notice("  output_transit_skim_file:    " + quoted(output_transit_skim_file));

    using units::time::hour_t;
    // The five default endpoints, 6, 9, 15, 19 and 24 hours, close the morning, AM peak, off-peak,
    // PM peak and night periods named in the error below.
    time_of_day_period_endpoint_hours = options.get_parameter<std::vector<hour_t>>(
        "time_of_day_period_endpoint_hours", {hour_t(6), hour_t(9), hour_t(15), hour_t(19), hour_t(24)});
    // Only the count is checked here, not the order or range of the values.
    if (time_of_day_period_endpoint_hours.size() != 5)
        RAISE_ERROR(methods_source, 730,
                    "time of day periods are currently defined as morning, ampeak, offpeak, pmpeak, night. Make sure "
                    "only 5 values of end are specified.");

    // Skimming switches are never read, only derived.
    if (read_skim_tables)
    {
        do_skimming = options.assert_parameter("do_skimming", true);
        use_skim_intervals_from_previous = options.assert_parameter("use_skim_intervals_from_previous", true);
    }
    else if (options.has_parameter("skim_interval_endpoint_minutes"))
    {
        do_skimming = options.assert_parameter("do_skimming", true);
        use_skim_intervals = options.assert_parameter("use_skim_intervals", true);
        use_skim_intervals_from_previous = options.assert_parameter("use_skim_intervals_from_previous", false);
        skim_interval_endpoint_minutes =
            options.get_parameter<std::vector<units::time::minute_t>>("skim_interval_endpoint_minutes");
    }
    else
    {
        use_skim_intervals = options.assert_parameter("use_skim_intervals", false);
        if (options.has_parameter("skim_interval_length_minutes"))
            do_skimming = options.assert_parameter("do_skimming", true);
    }
    // These early exits override the three cases above and force skimming off.
    if (early_exit == AFTER_FREIGHT_MODE_CHOICE || early_exit == AFTER_POP_SYNTH)
        do_skimming = options.assert_parameter("do_skimming", false);

    // Historic measures, assignment-interval outputs, link groups and traveller information.
    compare_with_historic_moe = options.get_parameter<bool>("compare_with_historic_moe", false);
    historic_network_moe_file_path_name = options.get_parameter<std::string>("historic_network_moe_file_path_name", "historic_realtime_moe_network.csv");
    historic_link_moe_file_path_name = options.get_parameter<std::string>("historic_link_moe_file_path_name", "historic_moe_link.csv");
    read_normal_day_link_moe = options.get_parameter<bool>("read_normal_day_link_moe", false);
    normal_day_link_moe_file_path_name = options.get_parameter<std::string>("normal_day_link_moe_file_path_name", "normal_day_moe_link.csv");
    historic_demand_moe_directory = options.get_parameter<std::string>("historic_demand_moe_directory", "");
    output_link_moe_for_assignment_interval = options.get_parameter<bool>("output_link_moe_for_assignment_interval", false);
    output_turn_movement_moe_for_assignment_interval = options.get_parameter<bool>("output_turn_movement_moe_for_assignment_interval", false);
    output_network_moe_for_assignment_interval = options.get_parameter<bool>("output_network_moe_for_assignment_interval", false);
    output_analzye_link_group_moe_for_assignment_interval = options.get_parameter<bool>("output_analzye_link_group_moe_for_assignment_interval", false);
    load_analyze_link_groups_from_file = options.get_parameter<bool>("load_analyze_link_groups_from_file", false);
    analyze_link_groups_file_path_name = options.get_parameter<std::string>("analyze_link_groups_file_path_name", "analyze_link_groups");
    write_ttime_distribution_from_network_model = options.get_parameter<bool>("write_ttime_distribution_from_network_model", false);
    calculate_realtime_moe = options.get_parameter<bool>("calculate_realtime_moe", true);
    log_traveler_utility = options.get_parameter<bool>("log_traveler_utility", false);
    speed_delta_logging = options.get_parameter<double>("speed_delta_logging", 5.0);
    aggregate_routing = options.get_parameter<bool>("aggregate_routing", false);
    do_planner_routing = options.get_parameter<bool>("do_planner_routing", false);
    pretrip_informed_market_share = options.get_parameter<float>("pretrip_informed_market_share", 0.5f);
    realtime_informed_vehicle_market_share =
        options.get_parameter<float>("realtime_informed_vehicle_market_share", 0.5f);
    information_compliance_rate_mean = options.get_parameter<float>("information_compliance_rate_mean", 1.0f);
    information_compliance_rate_standard_deviation = options.get_parameter<float>("information_compliance_rate_standard_deviation", 0.5f);
    relative_indifference_band_route_choice_mean = options.get_parameter<float>("relative_indifference_band_route_choice_mean", 0.1f);
    minimum_travel_time_saving_mean = options.get_parameter<float>("minimum_travel_time_saving_mean", 1.0f);
    minimum_travel_time_saving_standard_deviation = options.get_parameter<float>("minimum_travel_time_saving_standard_deviation", 1.0f);
    tt_estimate_non_delayed_vehicles_factor = options.get_parameter<float>("tt_estimate_non_delayed_vehicles_factor", 0.0f);

    if (options.has_parameter("parallel_balancing_minimum_tt_saving"))
    {
        percentage_t saving = percentage_t::from_float(0.0f, "parallel_balancing_minimum_tt_saving");
        options.set_parameter("parallel_balancing_minimum_tt_saving", saving);
        parallel_balancing_minimum_tt_saving = saving.value();
    }
    else
    {
        parallel_balancing_minimum_tt_saving = options.get_parameter<float>("parallel_balancing_minimum_tt_saving", 0.0f);
    }

    // En-route switching.
    enroute_switching_enabled = options.get_parameter<bool>("enroute_switching_enabled", true);
    use_realtime_travel_time_for_enroute_switching = options.get_parameter<bool>("use_realtime_travel_time_for_enroute_switching", false);
    minimum_delay_ratio_for_enroute_switching = options.get_parameter<float>("minimum_delay_ratio_for_enroute_switching", 3.0f);
    minimum_delay_ratio_for_look_ahead_enroute_switching = options.get_parameter<float>("minimum_delay_ratio_for_look_ahead_enroute_switching", 3.0f);
    minimum_link_delay_ratio_for_enroute_switching = options.get_parameter<float>("minimum_link_delay_ratio_for_enroute_switching", 5.0f);
    maximum_link_delay_ratio = options.get_parameter<float>("maximum_link_delay_ratio", 99999.0f);
    minimum_delay_seconds_for_enroute_switching = options.get_parameter<float>("minimum_delay_seconds_for_enroute_switching", 300.0f);
    minimum_delay_seconds_for_look_ahead_enroute_switching = options.get_parameter<float>("minimum_delay_seconds_for_look_ahead_enroute_switching", 300.0f);
    minimum_link_delay_seconds_for_enroute_switching = options.get_parameter<float>("minimum_link_delay_seconds_for_enroute_switching", 120.0f);
    look_ahead_switching = options.get_parameter<bool>("look_ahead_switching", true);
    minimum_time_between_look_ahead_switches_seconds = options.get_parameter<float>("minimum_time_between_look_ahead_switches_seconds", 900.0f);
    enroute_switching_on_excessive_delay = options.get_parameter<bool>("enroute_switching_on_excessive_delay", true);
    enroute_switching_use_cv_info = options.get_parameter<bool>("enroute_switching_use_cv_info", false);
    rsu_enabled_switching = options.get_parameter<bool>("rsu_enabled_switching", false);
    parallel_balancing_avoid_managed_to_gp = options.get_parameter<bool>("parallel_balancing_avoid_managed_to_gp", false);
    parallel_balancing_avoid_gp_to_managed = options.get_parameter<bool>("parallel_balancing_avoid_gp_to_managed", false);
    multimodal_network_input = options.get_parameter<bool>("multimodal_network_input", false);
    enroute_excessive_delay_factor = options.get_parameter<float>("enroute_excessive_delay_factor", 1.0f);
    minimum_seconds_from_arrival_for_enroute_switching = options.get_parameter<float>("minimum_seconds_from_arrival_for_enroute_switching", 300.0f);
    // look_ahead_switching is on by default, so any scenario that sets the realtime share to
    // exactly 0 without turning look-ahead off gets this warning.
    if (look_ahead_switching && realtime_informed_vehicle_market_share == 0.0f)
        Velmora_Logging_Interface::warn(
            "look_ahead_switching has no effect if realtime_informed_vehicle_market_share is zero");

    // Time-dependent routing weights; the connected-vehicle variants default to the values just read.
    time_dependent_routing_weight_shape = options.get_parameter<float>("time_dependent_routing_weight_shape", 2.5f);
    time_dependent_routing_weight_scale = options.get_parameter<float>("time_dependent_routing_weight_scale", 1800.0f);
    time_dependent_routing_weight_factor = options.get_parameter<float>("time_dependent_routing_weight_factor", 1.0f);
    time_dependent_routing_weight_location =
        options.get_parameter<float>("time_dependent_routing_weight_location", 0.0f);
    time_dependent_routing_gap_cap = options.get_parameter<float>("time_dependent_routing_gap_cap", 3.0f);
    time_dependent_routing_link_based_gap = options.get_parameter<bool>("time_dependent_routing_link_based_gap", true);
    // Example: shape set to 3.0 with no shape_cv gives shape_cv 3.0. A shape_cv that is given is
    // kept apart from shape.
    time_dependent_routing_weight_shape_cv =
        options.get_parameter<float>("time_dependent_routing_weight_shape_cv", time_dependent_routing_weight_shape);
    time_dependent_routing_weight_scale_cv =
        options.get_parameter<float>("time_dependent_routing_weight_scale_cv", time_dependent_routing_weight_scale);
    time_dependent_routing_weight_factor_cv =
        options.get_parameter<float>("time_dependent_routing_weight_factor_cv", time_dependent_routing_weight_factor);
    time_dependent_routing_weight_location_cv = options.get_parameter<float>(
        "time_dependent_routing_weight_location_cv", time_dependent_routing_weight_location);
    time_dependent_routing_gap_cap_cv =
        options.get_parameter<float>("time_dependent_routing_gap_cap_cv", time_dependent_routing_gap_cap);
    time_dependent_routing_weight_factor_affects_calculation = options.get_parameter<bool>("time_dependent_routing_weight_factor_affects_calculation", true);
    // MSA forces the choice switch true; without MSA the scenario may turn it off.
    time_dependent_routing_weight_factor_affects_choice =
        time_dependent_routing_use_msa
            ? options.assert_parameter("time_dependent_routing_weight_factor_affects_choice", true)
            : options.get_parameter<bool>("time_dependent_routing_weight_factor_affects_choice", true);
    // The default is "use_max"; the helper decides which other strings are accepted.
    time_dependent_routing_gap_calculation_strategy = gap_calculation_strategy_from_string(
        options.get_parameter<std::string>("time_dependent_routing_gap_calculation_strategy", "use_max"));
    time_dependent_routing_allow_experienced_tt = options.get_parameter<bool>("time_dependent_routing_allow_experienced_tt", true);

    // The old penetration keys are renamed before the reads just below.
    options.rename_parameter("use_fixed_penetration_rates_for_cv", "fix_connectivity_penetration_rate_cv");
    options.rename_parameter("penetration_rate_cv", "connectivity_penetration_rate_cv");
    fix_connectivity_penetration_rate_cv = options.get_parameter<bool>("fix_connectivity_penetration_rate_cv", false);
    connectivity_penetration_rate_cv = options.get_parameter<float>("connectivity_penetration_rate_cv", 0.0f);
    penetration_rate_auto_l3l4 = options.get_parameter<float>("penetration_rate_auto_l3l4", -1.0f);

    // Multimodal routing, micromobility, electric vehicles and long distance.
    multimodal_routing = options.get_parameter<bool>("multimodal_routing", false);
    multimodal_trip_interruption_scenario = options.get_parameter<bool>("multimodal_trip_interruption_scenario", false);
    use_heterogenous_VOT = options.get_parameter<bool>("use_heterogenous_VOT", false);
    multimodal_routing_model_file = options.get_parameter<std::string>("multimodal_routing_model_file", "");
    // Only pipes, devices and folders are refused here. A missing or unnamed routing model file
    // passes.
    refuse_special_file("multimodal_routing_model_file", multimodal_routing_model_file);
    batch_router_use_link_for_od = options.get_parameter<bool>("batch_router_use_link_for_od", false);
    use_micromobility = options.get_parameter<bool>("use_micromobility", false);
    micromobility_fleet_model_file = options.get_parameter<std::string>("micromobility_fleet_model_file", "");
    EV_charging = options.get_parameter<bool>("EV_charging", false);
    EV_consumption_only = options.get_parameter<bool>("EV_consumption_only", false);
    EV_fixed_consumption = options.get_parameter<bool>("EV_fixed_consumption", false);
    EV_station_selection_strategy = options.get_parameter<int>("EV_station_selection_strategy", 5);
    EV_home_charging_strategy = options.get_parameter<int>("EV_home_charging_strategy", 0);
    EV_default_Wh_per_mile = options.get_parameter<units::energy_per_length::watt_hours_per_mile_t>(
        "EV_default_Wh_per_mile", units::energy_per_length::watt_hours_per_mile_t(370.0f));
    EV_write_all_trajectories = options.get_parameter<bool>("EV_write_all_trajectories", false);
    use_retail_electricity_rates = options.get_parameter<bool>("use_retail_electricity_rates", false);
    ML_model_filename = options.get_parameter<std::string>("ML_model_filename", "");
    use_ML_model_for_battery_discharge = options.get_parameter<bool>("use_ML_model_for_battery_discharge", false);
    long_distance_trip_threshold_in_miles = options.get_parameter<float>("long_distance_trip_threshold_in_miles", 50.0f);
    long_distance_freight_stopping_penalty = options.get_parameter<float>("long_distance_freight_stopping_penalty", 0.0f);
    long_distance_passenger_stopping_penalty = options.get_parameter<float>("long_distance_passenger_stopping_penalty", 0.0f);

    // Tolls and managed lanes.
    congestion_pricing = options.get_parameter<bool>("congestion_pricing", false);
    // Without the key, HD_TRUCK gets factor 2.0 and MD_TRUCK 1.5.
    const auto truck_factors = options.get_parameter<std::map<std::string, float>>(
        "toll_mdt_hdt_factors", {{"HD_TRUCK", 2.0f}, {"MD_TRUCK", 1.5f}});
    // The map is cleared first, so vehicle types from an earlier read do not linger.
    toll_mdt_hdt_factors.clear();
    for (const auto& [name, factor] : truck_factors)
        toll_mdt_hdt_factors[Vehicle_Components::Types::vehicleTypeFromString(name)] = factor;
    // Without congestion pricing, the toll period is forced to one assignment interval whatever
    // the scenario says.
    if (congestion_pricing)
        num_assignment_intervals_to_toll = options.get_parameter<int>("num_assignment_intervals_to_toll", 1);
    else
        num_assignment_intervals_to_toll = options.assert_parameter("num_assignment_intervals_to_toll", 1);
    congestion_toll_rate_dollar_per_hour = options.get_parameter<float>("congestion_toll_rate_dollar_per_hour", 0.0f);
    max_congestion_toll_per_mi = options.get_parameter<float>("max_congestion_toll_per_mi", 9999.0f);
    cp_toll_on_highways_only = options.get_parameter<bool>("cp_toll_on_highways_only", true);
    cp_toll_on_highways_and_arterials = options.get_parameter<bool>("cp_toll_on_highways_and_arterials", false);
    managed_lanes = options.get_parameter<bool>("managed_lanes", false);
    // The four managed-lane toll values are read only when managed lanes are on. Otherwise the
    // members are not assigned here and the keys stay unread.
    if (managed_lanes)
    {
        managed_lanes_min_toll = options.get_parameter<float>("managed_lanes_min_toll", 0.3f);
        managed_lanes_max_toll = options.get_parameter<float>("managed_lanes_max_toll", 8.0f);
        managed_lanes_toll_intercept = options.get_parameter<float>("managed_lanes_toll_intercept", 4.3127646f);
        managed_lanes_toll_speed_effect = options.get_parameter<float>("managed_lanes_toll_speed_effect", -0.0605523f);
    }

    // Transit skims default on but are forced off without multimodal routing.
    if (!multimodal_routing) generate_transit_skims = options.assert_parameter("generate_transit_skims", false);

    buildings_geometry_file = options.get_parameter<std::string>("buildings_geometry_file", "");
    // The building switch is derived from the file name: it is on exactly when a geometry file is
    // named.
    use_buildings = options.assert_parameter("use_buildings", !buildings_geometry_file.empty());

    // Choice models and their files.
    utility_based_choice = options.get_parameter<bool>("utility_based_choice", false);
    cav_market_penetration = options.get_parameter<float>("cav_market_penetration", 0.0f);
    cav_vott_adjustment = options.get_parameter<float>("cav_vott_adjustment", 1.0f);
    rideshare_vott_adjustment = options.get_parameter<float>("rideshare_vott_adjustment", 1.0f);
    do_cav_vott_adjustment = options.get_parameter<bool>("do_cav_vott_adjustment", false);
    non_car_propensity = options.get_parameter<float>("non_car_propensity", 1.0f);
    rideshare_cost_per_mile = options.get_parameter<float>("rideshare_cost_per_mile", 2.25f);
    rideshare_cost_per_minute = options.get_parameter<float>("rideshare_cost_per_minute", 0.33f);
    rideshare_base_fare = options.get_parameter<float>("rideshare_base_fare", 0.0f);
    tncandride_vott_adjustment = options.get_parameter<float>("tncandride_vott_adjustment", 1.0f);
    tncandride_cost_per_mile = options.get_parameter<float>("tncandride_cost_per_mile", 2.25f);
    tncandride_cost_per_minute = options.get_parameter<float>("tncandride_cost_per_minute", 0.33f);
    tncandride_base_fare = options.get_parameter<float>("tncandride_base_fare", 0.0f);
    mode_choice_model_file = options.get_parameter<std::string>("mode_choice_model_file", "");
    activity_generation_model_file = options.get_parameter<std::string>("activity_generation_model_file", "");
    destination_choice_model_file = options.get_parameter<std::string>("destination_choice_model_file", "");
    telecommute_choice_model_file = options.get_parameter<std::string>("telecommute_choice_model_file", "");
    transit_pass_choice_model_file = options.get_parameter<std::string>("transit_pass_choice_model_file", "");
    ecommerce_choice_model_file = options.get_parameter<std::string>("ecommerce_choice_model_file", "");
    use_on_demand_delivery = options.get_parameter<bool>("use_on_demand_delivery", false);
    delivery_choice_model_file = options.get_parameter<std::string>("delivery_choice_model_file", "");
    household_transactions_model_file = options.get_parameter<std::string>("household_transactions_model_file", "");
    cav_wtp_model_file = options.get_parameter<std::string>("cav_wtp_model_file", "");
    vehicle_reduction_model_file = options.get_parameter<std::string>("vehicle_reduction_model_file", "");
    timing_choice_model_file = options.get_parameter<std::string>("timing_choice_model_file", "");
    intrahousehold_vehicle_sharing_model_file = options.get_parameter<std::string>("intrahousehold_vehicle_sharing_model_file", "");
    escooter_use_level_choice_model_file = options.get_parameter<std::string>("escooter_use_level_choice_model_file", "");
    use_ihvs = options.get_parameter<bool>("use_ihvs", false);
    use_router_on_mode_choice = options.get_parameter<bool>("use_router_on_mode_choice", false);
    threshold_share_accessibility = options.get_parameter<float>("threshold_share_accessibility", 0.01f);
    micromobility_fleet_model_file = options.get_parameter<std::string>("micromobility_fleet_model_file", "");
    // Micromobility needs its fleet model named, readable and holding one JSON object. The other
    // model files named above are not checked here.
    if (use_micromobility)
        require_model_file("micromobility_fleet_model_file", micromobility_fleet_model_file, "use_micromobility");

    // Ride-hailing and parking.
    use_tnc_system = options.get_parameter<bool>("use_tnc_system", false);
    // Without a TNC system, tnc_feedback is forced false. The warning below tells a scenario that
    // set the key anyway.
    tnc_feedback = use_tnc_system ? options.get_parameter<bool>("tnc_feedback", false)
                                  : options.assert_parameter("tnc_feedback", false);
    if (!use_tnc_system && options.has_parameter("tnc_feedback"))
        Velmora_Logging_Interface::warn("Scenario key 'tnc_feedback' is given without 'use_tnc_system', so it is taken "
                                        "as false: each zone's ride-hailing wait is twice its area-type wait");
    tnc_operator_chooser_model_file = options.get_parameter("tnc_operator_chooser_model_file", fs::path(), fs::path());
    tnc_fleet_model_file = options.get_parameter<std::string>("tnc_fleet_model_file", "");
    write_tnc_acc_egr_time = options.get_parameter<bool>("write_tnc_acc_egr_time", true);
    fmlm_success_prop_cutoff = options.get_parameter<float>("fmlm_success_prop_cutoff", 0.25f);
    fmlm_min_attempts_cutoff = options.get_parameter<int>("fmlm_min_attempts_cutoff", 5);
    tnc_driver_model_file = options.get_parameter<std::string>("tnc_driver_model_file", "");
    tnc_surge_change_duration_minutes = options.get_parameter<float>("tnc_surge_change_duration_minutes", 15.0f);
    use_TNC_pooling_model = options.get_parameter<bool>("use_TNC_pooling_model", false);
    pooling_model_file = options.get_parameter<std::string>("pooling_model_file", "");
    simulate_parking = options.get_parameter<bool>("simulate_parking", false);
    parking_choice_model_file = options.get_parameter<std::string>("parking_choice_model_file", "");
    exact_parking_search = options.get_parameter<bool>("exact_parking_search", true);
    dump_parking_choices = options.get_parameter<bool>("dump_parking_choices", true);
    // 201168 / 125 is 1609.344, so both distance thresholds below are stored in metres whatever
    // their names say: the default 5 miles gives 8046.72 and 1 mile gives 1609.344.
    const float metres_per_mile = 201168.0f / 125.0f;
    garage_dist_threshold_miles = options.get_parameter<float>("garage_dist_threshold_miles", 5.0f) * metres_per_mile;
    onstreet_parking_cost = options.get_parameter<units::currency::dollars_per_hour_t>(
        "onstreet_parking_cost", units::currency::dollars_per_hour_t(2.5f));
    n_garage_choices = options.get_parameter<int>("n_garage_choices", 5);
    n_choices_when_cruising = options.get_parameter<int>("n_choices_when_cruising", 5);
    cruising_parking_dist_threshold_miles =
        options.get_parameter<float>("cruising_parking_dist_threshold_miles", 1.0f) * metres_per_mile;
    use_walk_router_for_parking = options.get_parameter<bool>("use_walk_router_for_parking", false);
    // Minutes are stored as seconds: the default 15 becomes 900.
    parking_result_logging_interval_minutes =
        options.get_parameter<float>("parking_result_logging_interval_minutes", 15.0f) * 60.0f;
    GENERATE_EVCS = options.get_parameter<bool>("GENERATE_EVCS", false);
    evcs_generator_file_name = options.get_parameter<std::string>("evcs_generator_file_name", "");
    Public_Charger_Access_For_Fleets = options.get_parameter<bool>("Public_Charger_Access_For_Fleets", false);
    Private_Charger_Access_For_PVs = options.get_parameter<bool>("Private_Charger_Access_For_PVs", false);

    use_freight_model = options.get_parameter<bool>("use_freight_model", false);
    // Freight options are read only with the freight model on. Otherwise the members are not
    // assigned here.
    if (use_freight_model)
    {
        chain_fixed_freight_trips = options.get_parameter<bool>("chain_fixed_freight_trips", false);
        synthesize_b2b_demand = options.get_parameter<bool>("synthesize_b2b_demand", false);
        model_b2b_delivery = options.get_parameter<bool>("model_b2b_delivery", false);
        model_b2c_delivery = options.get_parameter<bool>("model_b2c_delivery", false);
        freight_config_file = options.get_parameter<fs::path>("freight_config_file", fs::path());
    }

    // Traffic flow.
    jam_density_constraints_enforced = options.get_parameter<bool>("jam_density_constraints_enforced", true);
    maximum_flow_rate_constraints_enforced = options.get_parameter<bool>("maximum_flow_rate_constraints_enforced", true);
    vehicle_taking_action = options.get_parameter<bool>("vehicle_taking_action", false);
    jam_density = options.get_parameter<float>("jam_density", 220.0f);
    accident_event_duration_reduction = options.get_parameter<float>("accident_event_duration_reduction", 1.0f);
    // Sub-steps run from 1 to 10: zero or less fails in read_positive, and more than 10 fails just
    // below.
    lagrangian_coordinates_sub_steps = read_positive(options, "lagrangian_coordinates_sub_steps", 10);
    // The sub-steps take three sub-iterations each between the intersection's 11 and 42.
    if (lagrangian_coordinates_sub_steps > 10)
        THROW_EXCEPTION("Scenario key 'lagrangian_coordinates_sub_steps' must be at most 10, got: "
                        << lagrangian_coordinates_sub_steps);
    // Only the exact string "LAGRANGIAN" selects 1. "MESOSCOPIC", a misspelling or "lagrangian" in
    // lower case all give 0.
    traffic_model = options.get_parameter<std::string>("traffic_model", "MESOSCOPIC") == "LAGRANGIAN" ? 1 : 0;
    traffic_scale_factor = options.get_parameter<double>("traffic_scale_factor", 1.0);
    // The flows divide by it.
    if (!(traffic_scale_factor > 0) || !std::isfinite(traffic_scale_factor))
        THROW_EXCEPTION("Scenario key 'traffic_scale_factor' must be greater than 0, got: " << traffic_scale_factor);
    // The default follows the factor: 1.0 leaves flows unscaled unless the key says so, while 0.5
    // scales them.
    scale_traffic_flow_to_demand =
        options.get_parameter<bool>("scale_traffic_flow_to_demand", !(traffic_scale_factor == 1.0));
    use_traffic_api = options.get_parameter<bool>("use_traffic_api", false);
    api_strict_cv = options.get_parameter<bool>("api_strict_cv", false);
    // The library name has no default, so it is demanded only when the traffic API is used and is
    // left unread otherwise.
    if (use_traffic_api) traffic_api_dll = options.get_parameter<std::string>("traffic_api_dll");
    traffic_midblock_start_end = options.get_parameter<bool>("traffic_midblock_start_end", false);
    force_no_street_parking_in_all_links = options.get_parameter<bool>("force_no_street_parking_in_all_links", false);
    curb_hold_for_curb_time = options.get_parameter<bool>("curb_hold_for_curb_time", false);
    curb_time_sov_seconds = options.get_parameter<float>("curb_time_sov_seconds", 0.0f);
    curb_time_tnc_seconds = options.get_parameter<float>("curb_time_tnc_seconds", 30.0f);
    curb_time_freight_seconds = options.get_parameter<float>("curb_time_freight_seconds", 60.0f);
    curb_lanes_blocked = options.get_parameter<float>("curb_lanes_blocked", 1.0f);
    capacity_expressway = options.get_parameter<double>("capacity_expressway", 1900.0);
    capacity_arterial = options.get_parameter<double>("capacity_arterial", 1600.0);
    capacity_local = options.get_parameter<double>("capacity_local", 1400.0);
    pocket_size_expressway = options.get_parameter<int>("pocket_size_expressway", 20);
    pocket_size_arterial = options.get_parameter<int>("pocket_size_arterial", 12);
    pocket_size_local = options.get_parameter<int>("pocket_size_local", 8);
    threshold_conflicting_all_stop_seconds = options.get_parameter<float>("threshold_conflicting_all_stop_seconds", 4.0f);
    threshold_conflicting_two_way_stop_seconds = options.get_parameter<float>("threshold_conflicting_two_way_stop_seconds", 6.0f);
    threshold_conflicting_signalized_seconds = options.get_parameter<float>("threshold_conflicting_signalized_seconds", 2.0f);
    multiclass_definition = options.get_parameter<std::string>("multiclass_definition", "ALL_HOMOGENEOUS");
    piecewise_linear_fd = options.get_parameter<bool>("piecewise_linear_fd", false);
    if (piecewise_linear_fd)
    {
        beta_piecewise_linear_fd = options.get_parameter<float>("beta_piecewise_linear_fd", 1.5f);
        gamma_piecewise_linear_fd = options.get_parameter<float>("gamma_piecewise_linear_fd", 0.5f);
    }
    else
    {
        // Without the piecewise-linear diagram, both parameters are forced to 0.
        beta_piecewise_linear_fd = options.assert_parameter("beta_piecewise_linear_fd", 0.0f);
        gamma_piecewise_linear_fd = options.assert_parameter("gamma_piecewise_linear_fd", 0.0f);
    }
    minimum_pocket_length_lc = static_cast<float>(options.get_parameter<double>("minimum_pocket_length_lc", 40.0));
    minimum_link_length_meters = options.get_parameter<float>("minimum_link_length_meters", 80.0f);
    minimum_spacing_origin_loading = static_cast<float>(options.get_parameter<double>("minimum_spacing_origin_loading", 20.0));
    lc_bounds_in_acceleration = options.get_parameter<bool>("lc_bounds_in_acceleration", false);
    if (lc_bounds_in_acceleration)
    {
        max_acc_meters_per_sec_square =
            static_cast<float>(options.get_parameter<double>("max_acc_meters_per_sec_square", 2.5));
        max_dec_meters_per_sec_square =
            static_cast<float>(options.get_parameter<double>("max_dec_meters_per_sec_square", 4.5));
    }
    else
    {
        // Without acceleration bounds, both limits are forced to -1.
        max_acc_meters_per_sec_square = static_cast<float>(options.assert_parameter("max_acc_meters_per_sec_square", -1.0));
        max_dec_meters_per_sec_square = static_cast<float>(options.assert_parameter("max_dec_meters_per_sec_square", -1.0));
    }

    static const char* const multiclass_names[] = {"av_reaction_multiplier_expressway",
                                                   "av_reaction_multiplier_signalized",
                                                   "av_reaction_multiplier_local",
                                                   "freight_speed_multiplier_expressway",
                                                   "freight_speed_multiplier_signalized",
                                                   "freight_speed_multiplier_local",
                                                   "freight_cacc_reaction_time_multiplier_expressway",
                                                   "freight_cacc_reaction_time_multiplier_signalized",
                                                   "freight_cacc_reaction_time_multiplier_local"};
    std::map<std::string, float> multiclass_default;
    // Each of the nine multiclass parameters defaults to 1.0 when the map key is left out.
    for (const char* name : multiclass_names) multiclass_default[name] = 1.0f;
    traffic_multiclass_parameters =
        options.get_parameter<std::map<std::string, float>>("traffic_multiclass_parameters", multiclass_default);
    // This is recorded before the old keys are looked at, because an old key given together with
    // the map is an error.
    const bool has_multiclass_map = options.has_parameter("traffic_multiclass_parameters");

    // This reads the supply database found above, so it must come after that search. It also
    // writes the link-id offset and the driving side into options.
    read_supply_database_values(options);

    turn_on_red = options.get_parameter<bool>("turn_on_red", true);

    // Old multiclass keys, in ascending name order.
    for (const auto& [name, one] : multiclass_default)
    {
        const std::string old_key = "multiclass_" + name;
        options.deprecate_parameter(old_key, "A key value dictionary with name 'traffic_multiclass_parameters' and same "
                                             "parameter names but without the 'multiclass_' at the beginning of the "
                                             "variable name should be inputted.");
        if (!options.has_parameter(old_key)) continue;
        if (has_multiclass_map)
            RAISE_ERROR(methods_source, 1193, "Mixing old and and syntax for traffic_multiclass_parameters");
        // An old key's value overwrites the entry taken from the default map.
        traffic_multiclass_parameters[name] = options.get_parameter<float>(old_key);
    }

    // Each mode name is mapped by vehicleTypeFromString, and modes not named get no entry.
    if (options.has_parameter("spacing_shift_by_mode"))
        for (const auto& [name, shift] : options.get_parameter<std::map<std::string, float>>("spacing_shift_by_mode"))
            spacing_shift_by_mode[Vehicle_Components::Types::vehicleTypeFromString(name)] = shift;

    // Derived intervals; the products are checked so that a long interval cannot wrap.
    assignment_interval_length = checked_product(
        "An assignment interval", "simulation_interval_length_in_second",
        simulation_interval_length_in_second, "num_simulation_intervals_per_assignment_interval",
        num_simulation_intervals_per_assignment_interval);
    assignment_interval_length_cv = checked_product(
        "An assignment interval", "simulation_interval_length_in_second",
        simulation_interval_length_in_second, "num_simulation_intervals_per_assignment_interval_cv",
        num_simulation_intervals_per_assignment_interval_cv);
    // Values kept by assignment interval are sized by the run's count of them, which must not be zero.
    if (assignment_interval_length > simulation_length)
        THROW_EXCEPTION("The assignment interval of "
                        << assignment_interval_length << " seconds ('simulation_interval_length_in_second' "
                        << simulation_interval_length_in_second
                        << " x 'num_simulation_intervals_per_assignment_interval' "
                        << num_simulation_intervals_per_assignment_interval
                        << ") is longer than the simulated period of " << simulation_length
                        << " seconds ('starting_time_hh_mm' '" << escape_for_message(start_text)
                        << "' to 'ending_time_hh_mm' " << end_text << ")");
    // Tolls change at the end of every toll period, a whole number of assignment intervals that divides the
    // clock.
    if (static_cast<std::int64_t>(assignment_interval_length) *
            std::max(1, num_assignment_intervals_to_toll) >
        std::numeric_limits<std::int32_t>::max())
        THROW_EXCEPTION(
            "Scenario key 'num_assignment_intervals_to_toll' is too large for assignment intervals of "
            << assignment_interval_length
            << " seconds: the toll period passes 32-bit seconds, got: " << num_assignment_intervals_to_toll);
    // Both assignment lengths are turned into steps with the iteration length set near the top of
    // this method.
    assignment_interval_timesteps =
        velmora::Time_To_Timestep(units::time::second_t(static_cast<float>(assignment_interval_length)));
    assignment_interval_timesteps_cv =
        velmora::Time_To_Timestep(units::time::second_t(static_cast<float>(assignment_interval_length_cv)));
    // Integer division drops any remainder: 145800 s gives 24300 simulation intervals of 6 s.
    num_simulation_intervals = simulation_length / simulation_interval_length_in_second;
    // The check above keeps this at least 1: 145800 s gives 2430 assignment intervals of 60 s.
    num_assignment_intervals = simulation_length / assignment_interval_length;
    // Lagrangian steps are numbered through the run: interval index x sub-steps + sub-step.
    if (static_cast<std::int64_t>(num_simulation_intervals + 1) * lagrangian_coordinates_sub_steps >
        std::numeric_limits<std::int32_t>::max())
        THROW_EXCEPTION("Scenario key 'lagrangian_coordinates_sub_steps' is too large for "
                        << num_simulation_intervals
                        << " simulation intervals: their sub-steps cannot be numbered "
                        << "in 32 bits, got: " << lagrangian_coordinates_sub_steps);

    if (early_exit == AFTER_POP_SYNTH || early_exit == AFTER_LOC_CHOICE)
    {
        // These early exits force time-dependent routing, multimodal routing and the TNC system
        // off.
        time_dependent_routing = options.assert_parameter("time_dependent_routing", false);
        multimodal_routing = options.assert_parameter("multimodal_routing", false);
        use_tnc_system = options.assert_parameter("use_tnc_system", false);
        ending_time_hh_mm = 6.0f;
    }
    else if (early_exit == AFTER_ACTIVITY_GEN)
    {
        // After activity generation, only time-dependent routing is forced off.
        time_dependent_routing = options.assert_parameter("time_dependent_routing", false);
    }
    if (early_exit != NO_EARLY_EXIT)
        Velmora_Logging_Interface::notice("Early exit mode is set - run will be terminated after " +
                                          earlyExitToString(early_exit));
    // The warning comes only while time-dependent routing is still on, after the early-exit cases
    // above may have turned it off.
    if (time_dependent_routing) warn_unread_time_dependent_weights(options);

    if (read_without_outputs)
    {
        // These come last of all, so without outputs they override any value set above for these
        // writing and TNC switches.
        write_demand_to_database = options.assert_parameter("write_demand_to_database", false);
        write_activity_output = options.assert_parameter("write_activity_output", false);
        write_skim_tables = options.assert_parameter("write_skim_tables", false);
        generate_transit_skims = options.assert_parameter("generate_transit_skims", false);
        use_tnc_system = options.assert_parameter("use_tnc_system", false);
        tnc_feedback = options.assert_parameter("tnc_feedback", false);
    }
    // The caller gets the options with every rename, deprecation and forced value recorded above.
    return options;
}

// Builds the replan table in three layers, each overriding the one before: everything off, then
// the 'replan' map, then the deprecated keys. Filling from WORKPLACES to ECOMMERCE_DELIVERY
// assumes the enumeration runs contiguously between those two values.
void Scenario_Implementation::get_params_for_replanable_options(Options_File& options)
{
    using namespace Demand_Components::Types;
    // Clearing first keeps entries from an earlier call from surviving this one.
    replan.clear();
    for (int type = WORKPLACES; type <= ECOMMERCE_DELIVERY; ++type) replan[static_cast<ReplanableType>(type)] = false;
    // Example: replan {"workplaces": true} turns on WORKPLACES only. replanTypeFromString decides
    // which names are accepted.
    for (const auto& [name, value] : options.get_parameter<std::map<std::string, bool>>("replan", {}))
        replan[replanTypeFromString(name)] = value;
    // Each deprecated key sets every choice it stands for at once; replan_delivery_options true,
    // say, turns on both delivery choices.
    apply_old_replan_key(options, "replan_mobility_options",
                         {TRANSIT_PASS_HOLDING, ESCOOTER_PARTICIPATION, VEHICLE_OWNERSHIP});
    apply_old_replan_key(options, "replan_workplaces", {WORKPLACES});
    apply_old_replan_key(options, "replan_delivery_options", {ON_DEMAND_DELIVERY, ECOMMERCE_DELIVERY});
}

// Marks old_name as deprecated and, when it is set, copies its one boolean onto each listed
// choice. It then raises an error if the new 'replan' key is also present. The message lists the
// new subkey names, e.g. "[on_demand_delivery, ecommerce_delivery]".
void Scenario_Implementation::apply_old_replan_key(Options_File& options, const std::string& old_name,
                                                   const std::vector<ReplanableType>& subkeys)
{
    // These names are indexed by each choice's enumeration value, so their order must follow the
    // ReplanableType values.
    static const char* const names[] = {"workplaces",           "vehicle_ownership",     "transit_pass_holding",
                                        "escooter_participation", "telecommute_frequency", "on_demand_delivery",
                                        "ecommerce_delivery"};
    std::string listed = "[";
    for (std::size_t i = 0; i < subkeys.size(); ++i) listed += (i ? ", " : "") + std::string(names[subkeys[i]]);
    options.deprecate_parameter(old_name, "Replaced by the new 'replan' parameter, with subkey(s): " + listed + "]");
    // The deprecation is registered even when the old key is absent; only after that does the
    // function return.
    if (!options.has_parameter(old_name)) return;
    for (const ReplanableType subkey : subkeys) replan[subkey] = options.get_parameter<bool>(old_name);
    // The mix is detected after the old value has been applied, so the replan table has already
    // changed when the error is raised.
    if (options.has_parameter("replan"))
        RAISE_ERROR(methods_source, 1277, "Mixing old and and syntax for replan");
}

// Creates a new handler, which destroys any handler loaded before, and passes the solver name to
// Load_Library unchanged, with no search under the model or input folder.
void Scenario_Implementation::load_external_popsyn_solver()
{
    Velmora_Logging_Interface::info("Using shared PopSyn library: " + quoted(external_popsyn_solver_filename));
    popsyn_api = std::make_unique<velmora::DllSoHandler>();
    Velmora_Logging_Interface::notice("Attempting to load " + ::quoted(external_popsyn_solver_filename));
    popsyn_api->Load_Library(external_popsyn_solver_filename);
}

// Copies each model file into folder at most once per resolved path. It warns about files that are
// named but missing, or that are not regular files. When a name clashes in folder, the key is
// added as a prefix, then a counter.
void Scenario_Implementation::copy_model_files(const fs::path& folder, const std::vector<Model_File>& files)
{
    std::vector<fs::path> copied;
    for (const auto& [key, file, named] : files)
    {
        // An empty path names nothing and is skipped without a word.
        if (file.empty()) continue;
        std::error_code error;
        const fs::file_type type = fs::status(file, error).type();
        // A status error counts as missing too. A missing file that is not flagged as named is
        // skipped silently; a named one is warned about below.
        const bool missing = type == fs::file_type::not_found || type == fs::file_type::none;
        if (missing && !named) continue;
        // An empty key stands for the scenario file itself, which is quoted as given and not made
        // absolute.
        const std::string named_by = key.empty() ? "The scenario file " + quoted(file)
                                                 : "Scenario key '" + key + "' names " + quoted(fs::absolute(file));
        if (missing)
        {
            Velmora_Logging_Interface::warn(named_by + ", which does not exist: no copy of it is kept in " +
                                            quoted(folder));
            continue;
        }
        if (const char* kind = not_a_file(type))
        {
            Velmora_Logging_Interface::warn(named_by + ", which is " + kind + ", not a file: no copy of it is kept in " +
                                            quoted(folder));
            continue;
        }
        // weakly_canonical resolves links and ".." as far as the path exists, so one file reached
        // through two keys is copied once.
        const fs::path source = fs::weakly_canonical(file, error);
        if (std::find(copied.begin(), copied.end(), source) != copied.end()) continue;
        const std::string name = file.filename().string();
        // The prefix used for a clash is the key, or "scenario" for the scenario file.
        const std::string prefix = key.empty() ? "scenario" : key;
        fs::path target = folder / name;
        // symlink_status also sees a dangling link as taken. Example with "mode.json" from key
        // "mode_choice_model_file": "mode.json" first, then "mode_choice_model_file_mode.json",
        // then "mode_choice_model_file_2_mode.json", and so on.
        for (int n = 1; fs::exists(fs::symlink_status(target, error)); ++n)
            target = folder / (prefix + (n > 1 ? "_" + std::to_string(n) : "") + "_" + name);
        // The output is registered with its target before the copy, and a failure is handed to it
        // through failed().
        velmora::Output_Files::Output copy(target);
        // copy_options::none makes the copy fail with file_exists instead of overwriting, so a
        // file created at the target since the check above is left alone.
        if (!fs::copy_file(file, target, fs::copy_options::none, error))
        {
            const std::string warning =
                named_by + ", which could not be copied to " + quoted(target) + ": " + error.message();
            // A copy refused or cut short (a full disk) is a lost output; a name taken meanwhile is not.
            if (error != std::errc::file_exists)
                copy.failed(warning);
            else
                Velmora_Logging_Interface::warn(warning);
            continue;
        }
        // Only a copy that succeeds is remembered, so after a failure the same source may be tried
        // again under a later key.
        copied.push_back(source);
    }
}

void Scenario_Implementation::read_vehicle_tracking_list(Options_File& options)
{
    vehicle_tracking_list_file_name = options.get_parameter<std::string>("vehicle_tracking_list_file_name", "");
    // An empty or absent file name turns tracking off, and nothing else is read.
    if (vehicle_tracking_list_file_name.empty())
    {
        use_vehicle_tracking_list = false;
        return;
    }
    // A tracking list forces the sampling rate to 0 and the tracking switch on, replacing the rate
    // read before this call.
    vehicle_trajectory_sample_rate = options.assert_parameter("vehicle_trajectory_sample_rate", 0.0f);
    use_vehicle_tracking_list = options.assert_parameter("use_vehicle_tracking_list", true);
    // The list file must exist, be a regular file and open for reading before the reader touches
    // it.
    require_readable_file("vehicle_tracking_list_file_name", vehicle_tracking_list_file_name);
    File_IO::File_Reader reader;
    // Fields are split on commas or tabs, and only the first field of each record is read, as an
    // int vehicle id.
    reader.Open(vehicle_tracking_list_file_name, false, ",\t");
    while (reader.Read()) vehicle_tracking_list.insert(reader.Get_Data<int>(0));
    // The count logged is the list's size after every record has been read.
    Velmora_Logging_Interface::info("Tracking " + std::to_string(vehicle_tracking_list.size()) + " vehicles.");
}

void Scenario_Implementation::read_supply_database_values(Options_File& options)
{
    // The file opened is the one find_required_database_file returned, so this must run after that
    // search.
    auto database = velmora::io::open_sqlite_database_single(
        input_supply_database_name, "the input supply database, scenario key input_supply_database_name");
    // The defaults may be written into the input supply file: keep that write durable.
    database->execute("PRAGMA synchronous = FULL");
    // "10000000" and "RIGHT" are the defaults handed to read_about_model_tx for the two
    // About_Model values.
    const std::string offset_text =
        velmora::io::read_about_model_tx(database, "restricted_lanes_link_id_offset", "10000000");
    // The offset must be a whole 32-bit integer, surrounding blanks aside, or the run stops here.
    restricted_lanes_link_id_offset = parse_link_id_offset(offset_text);
    std::string hand = velmora::io::read_about_model_tx(database, "hand_of_driving", "RIGHT");
    // Each byte is lowered through unsigned char, which std::tolower requires, so "Right" and
    // "RIGHT" both become "right".
    std::transform(hand.begin(), hand.end(), hand.begin(), [](unsigned char c) { return std::tolower(c); });
    // The offset goes back in its parsed form, so an About_Model value of " 42 " is stored as
    // "42".
    options.assert_parameter("restricted_lanes_link_id_offset", std::to_string(restricted_lanes_link_id_offset));
    options.assert_parameter("hand_of_driving", hand);
    // After lowering, only "right" and "left" are accepted; "both" or an empty value raises an
    // error.
    if (hand != "right" && hand != "left")
        RAISE_ERROR(methods_source, 1176,
                    "Unknown 'hand_of_driving' value '" << escape_for_message(hand) << "'");
    // Any side other than "left" that got this far is "right", so it gives false.
    left_hand_driving = hand == "left";
}
} // namespace Implementations
} // namespace Scenario_Components
