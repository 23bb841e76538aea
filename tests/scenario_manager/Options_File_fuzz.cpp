// Fuzz target: any bytes as an option file, read with each flattening and with a section filter and asked for
// values of every kind; then the same bytes as the texts of a file that parses. A runtime error is a normal
// outcome; a crash or a sanitizer report is a finding.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/units.h"
#include "io/temp_folder.h"
#include "scenario_manager/Options_File.h"

namespace fs = std::filesystem;
using Float_Map = std::map<std::string, float>;
using Bool_Map = std::map<std::string, bool>;

namespace
{
// Each read on its own: a value of the wrong kind stops that read only.
void attempt(const std::function<void()>& read)
{
    try
    {
        read();
    }
    catch (const std::exception&)
    {
    }
}

// Keys of the seeds, at the top level or inside a section, read as every kind the reader converts to.
void read_values(Options_File& options)
{
    using units::time::hour_t;
    attempt([&] { options.get_parameter<int>("miliseconds_per_iteration", 1000); });
    attempt([&] { options.get_parameter<int>("seed"); });
    attempt([&] { options.get_parameter<unsigned long>("seed", 0); });
    attempt([&] { options.get_parameter<float>("walkSpeed", 1.3888889f); });
    attempt([&] { options.get_parameter<double>("VOT", 18.0); });
    attempt([&] { options.get_parameter<bool>("write_demand_to_database", false); });
    attempt([&] { options.get_parameter<std::string>("database_name"); });
    attempt([&] { options.get_parameter<fs::path>("output_directory", fs::path("out")); });
    attempt([&] { options.get_parameter("multimodal_routing_model_file", fs::path("x.json"), fs::path()); });
    attempt([&] { options.get_parameter<units::time::second_t>("transferPenalty", units::time::second_t(900)); });
    attempt([&] { options.get_parameter<units::velocity::kilometers_per_hour_t>("bikeSpeed", {}); });
    attempt([&] { options.get_parameter<std::vector<int>>("l3_type_availability_list", {}); });
    attempt([&] { options.get_parameter<std::vector<hour_t>>("time_of_day_period_endpoint_hours", {}); });
    attempt([&] { options.get_parameter<Float_Map>("read_trip_factors", {}); });
    attempt([&] { options.get_parameter<Bool_Map>("replan", {}); });
    attempt([&] {
        percentage_t share = percentage_t::from_float(0.0f, "VOT_freight");
        options.set_parameter("VOT_freight", share);
    });
    attempt([&] { options.peek_parameter<bool>("seed", false); });
    attempt([&] { options.rename_parameter("seed", "skim_seed"); });
    attempt([&] { options.get_parameter<unsigned long>("skim_seed", 0); });
    options.key_names();
    options.get_usage_report();
}

// The bytes as a JSON string, quotes included: escaped where JSON requires it, other bytes as they are.
std::string json_string(const std::uint8_t* data, std::size_t size)
{
    static const char hex[] = "0123456789abcdef";
    std::string text = "\"";
    for (std::size_t i = 0; i < size; ++i)
    {
        const unsigned char c = data[i];
        if (c == '"' || c == '\\')
            text += {'\\', static_cast<char>(c)};
        else if (c < 0x20)
            text += {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
        else
            text += static_cast<char>(c);
    }
    return text + "\"";
}

// A file that always parses: the bytes are the text of the values that read_texts reads and a key of its maps.
std::string file_of_texts(const std::uint8_t* data, std::size_t size)
{
    const std::string text = json_string(data, size);
    return "{\"General\": {\"seed\": " + text + ", \"output_directory\": " + text +
           ", \"multimodal_routing_model_file\": " + text + ", \"read_trip_factors\": {" + text +
           ": 1.5}, \"replan\": {" + text + ": true}}, \"a\": {\"database_name\": " + text + "}}";
}

// Any text where a number is due, as a string, as a path from the file's folder and from the working folder,
// and as a key of a map. Every failure logs a stack trace, which is slow: the reads are few.
void read_texts(Options_File& options)
{
    attempt([&] { options.get_parameter<int>("seed", 0); });
    attempt([&] { options.get_parameter<std::string>("database_name", ""); });
    attempt([&] { options.get_parameter<fs::path>("output_directory", fs::path("out")); });
    attempt([&] { options.get_parameter("multimodal_routing_model_file", fs::path(), fs::current_path()); });
    attempt([&] { options.get_parameter<Float_Map>("read_trip_factors", {}); });
    attempt([&] { options.get_parameter<Bool_Map>("replan", {}); });
    options.get_usage_report();
}

struct Reading
{
    Options_File::Simplify mode;
    const char* filter;
};

// Writes the text as the option file and reads it once per reading.
void read_file(const fs::path& path, const std::string& text, std::initializer_list<Reading> readings,
               void (*read)(Options_File&))
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    for (const Reading& reading : readings)
        attempt([&] {
            Options_File options(path, "Fuzz", reading.mode, "", reading.filter);
            read(options);
        });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool logger = velmora::Velmora_Logging_Interface::setup_test_logger();
    static const velmora::test::temp_folder folder;
    (void)logger;
    const fs::path path = folder.path() / "options.json";
    // Most mutants are no longer JSON, so the bytes are also read as the texts of a file that parses.
    read_file(path, std::string(reinterpret_cast<const char*>(data), size),
              {{Options_File::OUTER_LEVEL, ""}, {Options_File::ALL_LEVELS, ""}, {Options_File::OUTER_LEVEL, "a"}},
              read_values);
    read_file(path, file_of_texts(data, size), {{Options_File::OUTER_LEVEL, ""}}, read_texts);
    return 0;
}
