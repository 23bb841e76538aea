#pragma once
// Typed reader of one strict JSON option file. Sections of the root object are flattened into one key
// space; every typed read leaves a usage entry that becomes a row of "option_usage.csv".
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <rapidjson/document.h>

// A single-precision fraction in [0, 1]; made only through from_float, which stops the run otherwise.
class percentage_t
{
public:
    static percentage_t from_float(float value, const std::string& name);
    float value() const { return _value; }
    operator float() const { return _value; }

private:
    explicit percentage_t(float value) : _value(value) {}
    float _value;
};

class Options_File
{
public:
    enum WhereFrom : int32_t
    {
        DEFAULT = 0,
        SET = 1,
        FAILED = 2,
        MISSING = 3,
        ASSERTED = 4
    };

    enum Simplify : int32_t
    {
        OUTER_LEVEL = 0,
        ALL_LEVELS = 1
    };

    // The deepest nesting of arrays and objects a file may have; a deeper file stops the run. Copies, the
    // flattening walk and the writing of values recurse once per level.
    static constexpr std::size_t max_nesting_depth = 1000;

    struct Usage_Entry
    {
        WhereFrom source;
        std::string name;
        std::string value;
    };

    // Loads, parses and flattens the file; every failure stops the run.
    Options_File(const std::filesystem::path& path, const std::string& label, Simplify mode,
                 const std::string& required_field = "", const std::string& filter_key = "");
    Options_File(Options_File&&) = default;
    Options_File& operator=(Options_File&&) = default;

    // The path unchanged when empty or rooted, otherwise base / path weakly canonical.
    static std::filesystem::path canonicalize(const std::filesystem::path& path, const std::filesystem::path& base);

    void check_required_field(const std::string& field);
    void filter_to_key(const std::string& key);
    void simplify_outer_level();
    void simplify_all_levels();

    void rename_parameter(const std::string& old_name, const std::string& new_name);
    void deprecate_parameter(const std::string& name, const std::string& hint);
    // Presence test: the same lookup as the reads, recording nothing.
    bool has_parameter(const std::string& name) const;
    // The value a later read will give, without recording anything (for keys needed before their turn).
    template <typename T> T peek_parameter(const std::string& name, const T& default_value) const;

    // Records a value the caller fixes itself (bool, int, float, double, text); the file is not consulted.
    template <typename T> T assert_parameter(const std::string& name, T value);

    // Present: converts into value, records SET, returns true. Absent: records MISSING, returns false.
    template <typename T> bool set_parameter(const std::string& name, T& value);
    // Optional read: the converted value, or the default recorded as DEFAULT.
    template <typename T> T get_parameter(const std::string& name, const T& default_value);
    // Required read: an absent key stops the run.
    template <typename T> T get_parameter(const std::string& name);
    // Path read against a base directory (empty base: the option file's directory).
    std::filesystem::path get_parameter(const std::string& name, const std::filesystem::path& default_value,
                                        const std::filesystem::path& base);

    // Sorts the usage log and returns one CSV row per entry.
    std::vector<std::string> get_usage_report();
    void write_usage_report(const std::filesystem::path& report_path, bool append);

    const std::filesystem::path& file_path() const { return _file_path; }
    const std::filesystem::path& directory() const { return _directory; }
    const std::vector<Usage_Entry>& usage_log() const { return _usage_log; }
    // Member names of the key space in their current order.
    std::vector<std::string> key_names() const;

private:
    const rapidjson::Value* find(const std::string& name) const;
    void remove_by_name(const std::string& name);
    void append_member(const std::string& name, const rapidjson::Value& value);
    void walk_all_levels(const rapidjson::Value& object, bool is_root);
    void warn_repeated_keys() const;
    template <typename T> void convert(const rapidjson::Value& json, const std::string& name, T& value) const;
    template <typename T> std::string text_of(const T& value) const;

    std::filesystem::path _file_path;
    std::filesystem::path _directory;
    rapidjson::Document _document;
    std::vector<Usage_Entry> _usage_log;
};

// Path defaults are resolved against the file's directory before they are logged and returned.
template <>
std::filesystem::path Options_File::get_parameter(const std::string& name, const std::filesystem::path& default_value);
