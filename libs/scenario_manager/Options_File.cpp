/*
 * Loads one JSON options file into a document, checks it and flattens its sections into one level
 * of keys. It then serves typed reads of those keys and logs each read for a CSV usage report. The
 * constructor keeps a fixed order: file checks, a nesting-depth pass, the parse, the
 * required-field check, filtering to one section, flattening, and a warning for repeated keys.
 * Every read goes through find, which takes the first root member of a name, then through a
 * convert specialization for the target type and a text_of specialization for the log.
 * get_usage_report and write_usage_report turn the accumulated log into sorted rows.
 */
#include "scenario_manager/Options_File.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>
#include <unordered_map>

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Output_Files.h"
#include "core/Velmora_Utils.h"
#include "core/units.h"

namespace fs = std::filesystem;
using velmora::Velmora_Logging_Interface;

percentage_t percentage_t::from_float(float value, const std::string& name)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is refused along
    // with values like 1.5 or -0.1; both ends, 0 and 1, are accepted.
    if (!(value >= 0.0f && value <= 1.0f))
        RAISE_ERROR("libs/scenario_manager/Options_File", 26,
                    "Parameter '" << name << "' must be a percentage in range [0, 1], got: " << value);
    return percentage_t(value);
}

namespace
{
// "%f" gives six decimals, e.g. 0.5 becomes "0.500000" and 0.1f, promoted to double, "0.100000";
// snprintf cuts any longer text at the buffer size.
std::string fixed6(double value)
{
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), "%f", value);
    return buffer;
}

// The parser keeps its own stack instead of recursing, so that no nesting depth overflows the call stack.
constexpr unsigned parse_flags = rapidjson::kParseDefaultFlags | rapidjson::kParseIterativeFlag;

// Follows the nesting while a reader walks the text and stops the reader one level beyond the limit.
struct Nesting_Limit : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Nesting_Limit>
{
    // Counts open objects and arrays; every other reader event keeps the base handler's default,
    // which lets the parse go on.
    std::size_t depth = 0;
    // Returning false makes the reader stop with kParseErrorTermination; with a limit of N, the
    // (N+1)-th open container is the one refused.
    bool StartObject() { return ++depth <= Options_File::max_nesting_depth; }
    bool EndObject(rapidjson::SizeType)
    {
        --depth;
        return true;
    }
    bool StartArray() { return ++depth <= Options_File::max_nesting_depth; }
    bool EndArray(rapidjson::SizeType)
    {
        --depth;
        return true;
    }
};

// The offset at which the text passes the nesting limit, or -1 when it stays within it (or stops for another
// reason, which the parse of the document reports).
long long nesting_overflow_offset(const std::string& text)
{
    // A separate SAX pass runs before the document is built, because walk_all_levels recurses once
    // per nested object and so needs the depth bounded.
    rapidjson::MemoryStream memory(text.data(), text.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(memory);
    rapidjson::Reader reader;
    Nesting_Limit limit;
    reader.Parse<parse_flags>(stream, limit);
    // Only a stop raised by the handler counts; a syntax error also ends this pass but yields -1,
    // so that the document parse reports it with its own message.
    if (reader.HasParseError() && reader.GetParseErrorCode() == rapidjson::kParseErrorTermination)
        return static_cast<long long>(reader.GetErrorOffset());
    return -1;
}

// The text of an offending value inside a message, escaped: a string's own text, anything else as JSON; a
// long text is cut.
std::string offending_text(const rapidjson::Value& json)
{
    if (json.IsString())
        return escape_for_message(std::string(json.GetString(), json.GetStringLength()));
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    json.Accept(writer);
    return escape_for_message(std::string(buffer.GetString(), buffer.GetSize()));
}

// The prefix ends in an open parenthesis that the closing one here balances, so a message reads as
// key name, prefix, offending value and ")"; it never returns, so callers need no else branch.
[[noreturn]] void wrong_kind(const std::string& name, const char* prefix, const rapidjson::Value& json)
{
    THROW_EXCEPTION(name << prefix << offending_text(json) << ")");
}

// Options_File::canonicalize for the path of a key: a path the system cannot look up (a name too long, a
// folder that cannot be searched) stops the run with the key's name.
fs::path resolved(const std::string& name, const fs::path& path, const fs::path& base)
{
    // Only relative paths are joined to base, e.g. "data/x.csv" with base "/run/s1" becomes
    // "/run/s1/data/x.csv" once weakly_canonical drops "." and ".." parts and follows links in the
    // part that exists.
    if (path.empty() || path.has_root_directory())
        return path;
    std::error_code error;
    // The error_code overload lets the failure be rethrown with the key's name, where canonicalize
    // would throw a filesystem_error without it.
    fs::path result = fs::weakly_canonical(base / path, error);
    if (error)
        THROW_EXCEPTION(name << " cannot be resolved as a path: " << error.message() << ". (" << ::quoted(path) << ")");
    return result;
}

// A double-stored number is rounded to single precision when it fits; integers are exact.
double rule_n1(const rapidjson::Value& json)
{
    // RapidJSON marks a number as double only when it is written with a fraction or an exponent,
    // or is too large for a 64-bit integer.
    if (json.IsDouble())
    {
        const double d = json.GetDouble();
        // The round trip through float gives doubles single precision, e.g. 0.1 comes back as
        // 0.100000001490116; magnitudes above FLT_MAX are kept as they are, since the float cast
        // would overflow.
        if (std::fabs(d) <= FLT_MAX) return static_cast<double>(static_cast<float>(d));
        return d;
    }
    // Callers reach this only for int or double values; an integer literal outside the int range
    // is neither and is refused before it gets here.
    return static_cast<double>(json.GetInt());
}

// Integers beyond the int range, stored as int64 or uint64, do not count, so a key set to
// 3000000000 fails a double read.
bool is_double_like(const rapidjson::Value& json) { return json.IsDouble() || json.IsInt(); }

// Unlike rule_n1, this checks the kind itself and serves the unit types; a double is cast straight
// to float.
float rule_n3(const rapidjson::Value& json, const std::string& name)
{
    if (json.IsDouble()) return static_cast<float>(json.GetDouble());
    if (json.IsInt()) return static_cast<float>(json.GetInt());
    wrong_kind(name, " is not set as double value. (", json);
}

// RFC 4180: a field already between double quotes needs only its own double quotes doubled.
std::string csv_quoted(const std::string& field)
{
    // e.g. the field a"b becomes "a""b"; the result always carries the outer quotes, so an empty
    // field is written as "".
    std::string text = "\"";
    for (char c : field)
    {
        if (c == '"') text += '"';
        text += c;
    }
    return text + "\"";
}

// get_usage_report indexes this by an entry's source taken as an int; the order here fixes the
// word for sources 0 to 4.
const char* const report_words[] = {"default", "set", "failed", "missing", "asserted"};
} // namespace

Options_File::Options_File(const fs::path& path, const std::string& label, Simplify mode,
                           const std::string& required_field, const std::string& filter_key)
{
    if (path.empty()) THROW_EXCEPTION("option file for " << label << " was not specified");
    std::error_code error;
    // The error_code overloads turn filesystem failures into this code's exceptions, which name
    // the file, instead of filesystem_error.
    const bool exists = fs::exists(path, error);
    if (error)
        THROW_EXCEPTION("option file " << quoted(path) << " cannot be read: " << error.message());
    if (!exists)
        THROW_EXCEPTION("option file " << quoted(path) << " does not exist");
    // A named pipe would hold the reading at its opening, a device would never end.
    if (!fs::is_regular_file(path, error))
        THROW_EXCEPTION("option file " << quoted(path) << " is not a regular file");
    // The canonical parent folder becomes the base for every relative path read later; _file_path
    // keeps the path as given, and messages and the report show that one.
    _directory = fs::canonical(path, error).parent_path();
    if (error)
        THROW_EXCEPTION("option file " << quoted(path) << " cannot be read: " << error.message());

    // Binary mode hands the bytes to the parser unchanged, so the error offsets reported below
    // count bytes of the file.
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open())
        THROW_EXCEPTION("unable to open option file " << quoted(path));
    _file_path = path;

    std::ostringstream content;
    content << file.rdbuf();
    const std::string text = content.str();
    const long long too_deep = nesting_overflow_offset(text);
    if (too_deep >= 0)
        THROW_EXCEPTION("JSON Parse error while reading file " << quoted(path) << ":" << too_deep
                                                               << " - Arrays and objects nested deeper than "
                                                               << max_nesting_depth << " levels.");
    _document.Parse<parse_flags>(text.data(), text.size());
    if (_document.HasParseError())
        THROW_EXCEPTION("JSON Parse error while reading file "
                        << quoted(path) << ":" << _document.GetErrorOffset() << " - "
                        << rapidjson::GetParseError_En(_document.GetParseError()));
    // A top-level array or scalar parses fine but has no keys to read, so it is refused here.
    if (!_document.IsObject()) THROW_EXCEPTION(quoted(path) << " is not a valid options file");

    // The required field is looked up before filtering and flattening, so it must be a root member
    // of the file as written, possibly the name of a section.
    check_required_field(required_field);
    // Filtering comes before flattening so that only the kept section's members are lifted to the
    // root.
    filter_to_key(filter_key);
    // An unknown mode is caught only after the two steps above have already changed the document.
    if (mode == OUTER_LEVEL)
        simplify_outer_level();
    else if (mode == ALL_LEVELS)
        simplify_all_levels();
    else
        THROW_EXCEPTION("Unknown simplify level: " << static_cast<int32_t>(mode));
    // Runs last, on the final key space that reads will see.
    warn_repeated_keys();
}

// Reads take a repeated key's first member in the flattened key space, which need not be its first in the file
// (a section's members move on flattening): each such key is named with the value reads take.
void Options_File::warn_repeated_keys() const
{
    struct Seen
    {
        int count;
        const rapidjson::Value* taken; // the first in the key space, which reads take
    };
    // try_emplace keeps the first member's value pointer for a name; later members of that name
    // only raise the count.
    std::unordered_map<std::string, Seen> seen;
    std::vector<const std::string*> repeated;
    for (auto it = _document.MemberBegin(); it != _document.MemberEnd(); ++it)
    {
        auto& entry = *seen.try_emplace(std::string(it->name.GetString(), it->name.GetStringLength()),
                                        Seen{0, &it->value}).first;
        // A name is queued when its count reaches 2, so each repeated key is warned once, in the
        // order of its second appearance; references to unordered_map keys stay valid across
        // rehashing.
        if (++entry.second.count == 2) repeated.push_back(&entry.first);
    }
    for (const std::string* name : repeated)
    {
        const Seen& key = seen.at(*name);
        Velmora_Logging_Interface::warn("Option file " + quoted(_file_path) + ": key '" + escape_for_message(*name) +
                                        "' is given " + std::to_string(key.count) +
                                        " times; the value taken is: " + offending_text(*key.taken));
    }
}

fs::path Options_File::canonicalize(const fs::path& path, const fs::path& base)
{
    // Same rule as resolved, but the throwing overload of weakly_canonical is used, so failures
    // surface as filesystem_error without a key name.
    if (path.empty() || path.has_root_directory()) return path;
    return fs::weakly_canonical(base / path);
}

const rapidjson::Value* Options_File::find(const std::string& name) const
{
    // A linear scan that compares by stored length, so keys sharing a prefix or holding NUL bytes
    // do not match wrongly; the first match wins. The returned pointer points into the document
    // and goes stale once members are added or removed.
    for (auto it = _document.MemberBegin(); it != _document.MemberEnd(); ++it)
    {
        const auto& key = it->name;
        if (key.GetStringLength() == name.size() && std::equal(name.begin(), name.end(), key.GetString()))
            return &it->value;
    }
    return nullptr;
}

bool Options_File::has_parameter(const std::string& name) const { return find(name) != nullptr; }

std::vector<std::string> Options_File::key_names() const
{
    std::vector<std::string> names;
    for (auto it = _document.MemberBegin(); it != _document.MemberEnd(); ++it)
        names.emplace_back(it->name.GetString(), it->name.GetStringLength());
    return names;
}

// Removes the first member of the name; the root's last member moves into its slot.
void Options_File::remove_by_name(const std::string& name)
{
    // Does nothing when the name is absent.
    for (auto it = _document.MemberBegin(); it != _document.MemberEnd(); ++it)
    {
        const auto& key = it->name;
        if (key.GetStringLength() == name.size() && std::equal(name.begin(), name.end(), key.GetString()))
        {
            _document.RemoveMember(it);
            return;
        }
    }
}

void Options_File::append_member(const std::string& name, const rapidjson::Value& value)
{
    // Key and value are deep-copied into the document's allocator because the flattening source is
    // a snapshot that is destroyed afterwards; AddMember does not look for an existing key, so
    // duplicates can arise here.
    auto& allocator = _document.GetAllocator();
    rapidjson::Value key(name.data(), static_cast<rapidjson::SizeType>(name.size()), allocator);
    rapidjson::Value copy(value, allocator);
    _document.AddMember(key, copy, allocator);
}

void Options_File::check_required_field(const std::string& field)
{
    // An empty field name means that no field is required.
    if (field.empty()) return;
    if (!has_parameter(field)) THROW_EXCEPTION("Expected that " << quoted(_file_path) << " would have field " << field);
}

void Options_File::filter_to_key(const std::string& key)
{
    if (key.empty()) return;
    Velmora_Logging_Interface::debug("Simplifying to section: " + key);
    // Names are gathered first and removed afterwards, because each removal moves the last member
    // into the removed slot and would make a live iteration skip members.
    std::vector<std::string> sections;
    for (auto it = _document.MemberBegin(); it != _document.MemberEnd(); ++it)
    {
        std::string name(it->name.GetString(), it->name.GetStringLength());
        // Only object-valued members other than the key are dropped; scalars and arrays at the
        // root stay, and when no section has the key's name every section goes without notice. A
        // name shared by several sections is pushed once per section, so each removal takes one of
        // them.
        if (it->value.IsObject() && name != key) sections.push_back(std::move(name));
    }
    for (const auto& name : sections) remove_by_name(name);
}

// The walk visits the members the root held when it started, in their order then; each section's
// members are appended and the section's name is removed, so the moves of removal decide clashes.
void Options_File::simplify_outer_level()
{
    // Iterating a copy keeps the walk stable while append_member and remove_by_name change
    // _document underneath.
    rapidjson::Document snapshot;
    snapshot.CopyFrom(_document, snapshot.GetAllocator());
    // Trace for {"a":1,"s":{"b":2},"c":3}: b is appended, giving a,s,c,b; removing s then moves b
    // into its slot, leaving a,b,c.
    for (auto it = snapshot.MemberBegin(); it != snapshot.MemberEnd(); ++it)
    {
        // Non-object root members stay where they are.
        if (!it->value.IsObject()) continue;
        // Only one level is lifted: an object inside a section is appended as an object and stays
        // nested.
        for (auto member = it->value.MemberBegin(); member != it->value.MemberEnd(); ++member)
            append_member(std::string(member->name.GetString(), member->name.GetStringLength()), member->value);
        remove_by_name(std::string(it->name.GetString(), it->name.GetStringLength()));
    }
}

void Options_File::simplify_all_levels()
{
    rapidjson::Document snapshot;
    // As with the outer level, the walk reads a copy while the document changes.
    snapshot.CopyFrom(_document, snapshot.GetAllocator());
    walk_all_levels(snapshot, true);
}

void Options_File::walk_all_levels(const rapidjson::Value& object, bool is_root)
{
    // Trace for {"a":1,"s":{"b":2,"t":{"c":3}}}: b and then c are appended, giving a,s,b,c;
    // removing s moves c into its slot, leaving a,c,b.
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it)
    {
        const std::string name(it->name.GetString(), it->name.GetStringLength());
        // Objects at any depth are descended into but never appended; only the root's objects are
        // removed, since the inner ones never sit at the root. The nesting check made at load
        // bounds this recursion.
        if (it->value.IsObject())
        {
            walk_all_levels(it->value, false);
            if (is_root) remove_by_name(name);
        }
        else if (!is_root)
        {
            // Leaves inside sections at any depth land at the root; a non-object root member is
            // already there and is skipped by the branch above.
            append_member(name, it->value);
        }
    }
}

void Options_File::rename_parameter(const std::string& old_name, const std::string& new_name)
{
    const rapidjson::Value* old_value = find(old_name);
    // Nothing happens and nothing is logged when the old name is absent.
    if (!old_value) return;
    Velmora_Logging_Interface::warn("Outdated parameter '" + old_name + "' found in scenario file, use new parameter '" +
                                    new_name + "' instead");
    auto& allocator = _document.GetAllocator();
    rapidjson::Value key(new_name.data(), static_cast<rapidjson::SizeType>(new_name.size()), allocator);
    rapidjson::Value moved;
    // The value is swapped out before AddMember, because adding may reallocate the member array
    // and leave old_value dangling; the old member is left holding null.
    moved.Swap(*const_cast<rapidjson::Value*>(old_value));
    _document.AddMember(key, moved, allocator);
    // Removing the first old_name member, now the null one, moves the appended last member into
    // its slot, so the new key takes the old key's position.
    remove_by_name(old_name);
}

void Options_File::deprecate_parameter(const std::string& name, const std::string& hint)
{
    // Only warns; the parameter stays in the document and can still be read.
    if (has_parameter(name))
        Velmora_Logging_Interface::warn("Deprecated parameter " + name + " found in scenario file, " + hint);
}

// ---- conversions of single JSON values -------------------------------------------------------------

template <> void Options_File::convert(const rapidjson::Value& json, const std::string& name, bool& value) const
{
    // Only JSON true and false are accepted; numbers such as 0 or 1 are refused.
    if (!json.IsBool()) wrong_kind(name, " is not set as bool value. (", json);
    value = json.GetBool();
}

template <> void Options_File::convert(const rapidjson::Value& json, const std::string& name, int& value) const
{
    if (json.IsInt())
    {
        value = json.GetInt();
        return;
    }
    // Integer literals beyond the int range are not doubles, so they end here too.
    if (!json.IsDouble()) wrong_kind(name, " is not set as integer (or float) value. (", json);
    // The double is first rounded to single precision, so a value like 16777217.0 becomes 16777216
    // and is accepted as that integer.
    const double rounded = rule_n1(json);
    const double truncated = std::trunc(rounded);
    const bool in_range = truncated >= static_cast<double>(INT_MIN) && truncated <= static_cast<double>(INT_MAX);
    // e.g. 2.5 is refused with "would be converted to 2", and 1e10, outside the int range, with
    // INT_MIN; 3.0 passes and gives 3.
    if (!in_range || truncated != rounded)
    {
        // What a plain conversion would have produced: the integer part, or INT_MIN when out of range.
        const int converted = in_range ? static_cast<int>(truncated) : INT_MIN;
        std::ostringstream shown;
        shown << rounded;
        THROW_EXCEPTION(name << "is not an integer value and converting to int results in information loss. Value "
                             << shown.str() << " would be converted to " << converted);
    }
    value = static_cast<int>(truncated);
}

template <>
void Options_File::convert(const rapidjson::Value& json, const std::string& name, unsigned long& value) const
{
    // Any non-negative integer literal up to 2^64-1 is accepted; negative numbers, and numbers
    // written with a fraction or exponent, even 1.0, are refused.
    if (!json.IsUint64() || json.IsDouble()) wrong_kind(name, " is not set as unsigned long value. (", json);
    value = json.GetUint64();
}

template <> void Options_File::convert(const rapidjson::Value& json, const std::string& name, double& value) const
{
    if (!is_double_like(json)) wrong_kind(name, " is not set as double value. (", json);
    // Ints are exact; doubles carry single precision through rule_n1, so 0.1 is stored as
    // 0.100000001490116.
    value = rule_n1(json);
}

template <> void Options_File::convert(const rapidjson::Value& json, const std::string& name, float& value) const
{
    if (!is_double_like(json)) wrong_kind(name, " is not set as double value. (", json);
    value = static_cast<float>(rule_n1(json));
}

template <>
void Options_File::convert(const rapidjson::Value& json, const std::string& name, percentage_t& value) const
{
    if (!is_double_like(json)) wrong_kind(name, " is not set as double value. (", json);
    // The range is checked on the rounded float, e.g. 0.25 passes, while -0.1 or 1.5 stop the run
    // naming the key.
    value = percentage_t::from_float(static_cast<float>(rule_n1(json)), name);
}

template <>
void Options_File::convert(const rapidjson::Value& json, const std::string& name, std::string& value) const
{
    if (!json.IsString()) wrong_kind(name, " is not set as string value. (", json);
    value = json.GetString();
}

template <> void Options_File::convert(const rapidjson::Value& json, const std::string& name, fs::path& value) const
{
    if (!json.IsString()) wrong_kind(name, " is not a string/path. (", json);
    // A relative path is resolved against the options file's folder, not the working directory.
    value = resolved(name, fs::path(json.GetString()), _directory);
}

// Each unit type takes the number, int or double, as a count of the unit its type names, e.g. 50
// for a kilometers_per_hour_t key means 50 km/h.
#define VELMORA_UNIT_OPTION(type)                                                                                   \
    template <>                                                                                                     \
    void Options_File::convert(const rapidjson::Value& json, const std::string& name, type& value) const            \
    {                                                                                                               \
        value = type(rule_n3(json, name));                                                                          \
    }
VELMORA_UNIT_OPTION(units::velocity::kilometers_per_hour_t)
VELMORA_UNIT_OPTION(units::length::meter_t)
VELMORA_UNIT_OPTION(units::time::second_t)
VELMORA_UNIT_OPTION(units::energy_per_length::watt_hours_per_mile_t)
VELMORA_UNIT_OPTION(units::currency::dollars_per_hour_t)
#undef VELMORA_UNIT_OPTION

template <>
void Options_File::convert(const rapidjson::Value& json, const std::string& name, std::vector<int>& value) const
{
    if (!json.IsArray()) wrong_kind(name, " is not set as Array value. (", json);
    // The target is cleared first so a default list is replaced, not extended; each element goes
    // through the int rules, and errors name the list's key, not the element's index.
    value.clear();
    for (const auto& element : json.GetArray())
    {
        int item = 0;
        convert(element, name, item);
        value.push_back(item);
    }
}

template <typename Unit>
static void convert_unit_list(const rapidjson::Value& json, const std::string& name, std::vector<Unit>& value)
{
    if (!json.IsArray()) wrong_kind(name, " is not set as Array value. (", json);
    value.clear();
    // Each element is read with rule_n3, so ints and doubles are both accepted.
    for (const auto& element : json.GetArray()) value.emplace_back(rule_n3(element, name));
}

template <>
void Options_File::convert(const rapidjson::Value& json, const std::string& name,
                           std::vector<units::time::hour_t>& value) const
{
    convert_unit_list(json, name, value);
}

template <>
void Options_File::convert(const rapidjson::Value& json, const std::string& name,
                           std::vector<units::time::minute_t>& value) const
{
    convert_unit_list(json, name, value);
}

template <typename Mapped, typename Options>
static void convert_map(const Options& options, const rapidjson::Value& json, const std::string& name,
                        std::map<std::string, Mapped>& value)
{
    if (!json.IsObject()) wrong_kind(name, " is not set as Key,Value object. (", json);
    value.clear();
    for (auto it = json.MemberBegin(); it != json.MemberEnd(); ++it)
    {
        // Conversion errors name the whole map's key, not the entry's.
        Mapped item{};
        options(it->value, name, item);
        // A key repeated inside the object overwrites the earlier entry, so here the last one
        // wins, unlike root keys, where reads take the first.
        value[std::string(it->name.GetString(), it->name.GetStringLength())] = item;
    }
}

template <>
void Options_File::convert(const rapidjson::Value& json, const std::string& name,
                           std::map<std::string, float>& value) const
{
    // The lambda lets the generic helper call the member convert on this object.
    convert_map(
        [this](const rapidjson::Value& v, const std::string& n, float& out) { convert(v, n, out); }, json, name,
        value);
}

template <>
void Options_File::convert(const rapidjson::Value& json, const std::string& name,
                           std::map<std::string, bool>& value) const
{
    convert_map([this](const rapidjson::Value& v, const std::string& n, bool& out) { convert(v, n, out); }, json,
                name, value);
}

// ---- texts of values in the usage log ---------------------------------------------------------------

template <> std::string Options_File::text_of(const bool& value) const { return value ? "1" : "0"; }
template <> std::string Options_File::text_of(const int& value) const { return std::to_string(value); }
template <> std::string Options_File::text_of(const unsigned long& value) const { return std::to_string(value); }
// Doubles and floats are logged with six decimals through fixed6, so the report shows 0.1 as
// 0.100000 and hides any digits beyond.
template <> std::string Options_File::text_of(const double& value) const { return fixed6(value); }
template <> std::string Options_File::text_of(const float& value) const { return fixed6(value); }
// A percentage is logged as its fraction, e.g. 0.25 as 0.250000.
template <> std::string Options_File::text_of(const percentage_t& value) const { return fixed6(value.value()); }
template <> std::string Options_File::text_of(const std::string& value) const { return value; }
// Paths read by convert are logged after resolution, so the log shows the absolute form.
template <> std::string Options_File::text_of(const fs::path& value) const { return value.string(); }
#define VELMORA_UNIT_TEXT(type)                                                                                     \
    template <> std::string Options_File::text_of(const type& value) const { return units::to_string(value); }
VELMORA_UNIT_TEXT(units::velocity::kilometers_per_hour_t)
VELMORA_UNIT_TEXT(units::length::meter_t)
VELMORA_UNIT_TEXT(units::time::second_t)
VELMORA_UNIT_TEXT(units::energy_per_length::watt_hours_per_mile_t)
VELMORA_UNIT_TEXT(units::currency::dollars_per_hour_t)
#undef VELMORA_UNIT_TEXT
template <> std::string Options_File::text_of(const std::vector<int>& value) const
{
    return to_string_container(value, ", ");
}
template <> std::string Options_File::text_of(const std::vector<units::time::hour_t>& value) const
{
    return to_string_container(value, ", ");
}
template <> std::string Options_File::text_of(const std::vector<units::time::minute_t>& value) const
{
    return to_string_container(value, ", ");
}
template <> std::string Options_File::text_of(const std::map<std::string, float>& value) const
{
    return to_string(value);
}
template <> std::string Options_File::text_of(const std::map<std::string, bool>& value) const
{
    return to_string(value);
}

// ---- the read family ----------------------------------------------------------------------------------

template <typename T> T Options_File::assert_parameter(const std::string& name, T value)
{
    // The value is logged as the caller fixes it, not as read from the file, and is returned
    // unchanged so the call can wrap an expression.
    _usage_log.push_back({ASSERTED, name, text_of(value)});
    return value;
}

template <typename T> bool Options_File::set_parameter(const std::string& name, T& value)
{
    const rapidjson::Value* json = find(name);
    if (!json)
    {
        // A missing key leaves value untouched and logs an empty text.
        _usage_log.push_back({MISSING, name, ""});
        return false;
    }
    // A conversion error throws before anything is logged, so a failed read leaves no log entry.
    convert(*json, name, value);
    _usage_log.push_back({SET, name, text_of(value)});
    return true;
}

template <typename T> T Options_File::get_parameter(const std::string& name, const T& default_value)
{
    // Each call logs one entry: DEFAULT here, or SET through set_parameter.
    if (!has_parameter(name))
    {
        _usage_log.push_back({DEFAULT, name, text_of(default_value)});
        return default_value;
    }
    T value = default_value;
    set_parameter(name, value);
    return value;
}

// Path defaults are resolved against the file's directory before they are logged and returned.
template <> fs::path Options_File::get_parameter(const std::string& name, const fs::path& default_value)
{
    // The default is resolved even when the key is present, so a default that cannot be resolved
    // stops the run either way.
    const fs::path resolved_default = resolved(name, default_value, _directory);
    if (!has_parameter(name))
    {
        _usage_log.push_back({DEFAULT, name, resolved_default.string()});
        return resolved_default;
    }
    fs::path value = resolved_default;
    set_parameter(name, value);
    return value;
}

template <typename T> T Options_File::peek_parameter(const std::string& name, const T& default_value) const
{
    // Reads without logging and without changing state, so a key can be examined before its logged
    // read.
    const rapidjson::Value* json = find(name);
    if (!json) return default_value;
    T value = default_value;
    convert(*json, name, value);
    return value;
}

template <typename T> T Options_File::get_parameter(const std::string& name)
{
    if (!has_parameter(name))
        THROW_EXCEPTION("Required key '" << name << "' missing in file " << quoted(_file_path));
    // Presence is already checked, so set_parameter always fills this value-initialized T or
    // throws.
    T value{};
    set_parameter(name, value);
    return value;
}

fs::path Options_File::get_parameter(const std::string& name, const fs::path& default_value, const fs::path& base)
{
    // An empty base falls back to the options file's folder.
    const fs::path root = base.empty() ? _directory : base;
    const fs::path resolved_default = resolved(name, default_value, root);
    const rapidjson::Value* json = find(name);
    if (!json)
    {
        _usage_log.push_back({DEFAULT, name, resolved_default.string()});
        return resolved_default;
    }
    std::string text;
    convert(*json, name, text);
    // Unlike the two-argument path read, the log keeps the text as written in the file, while the
    // returned path is resolved against root.
    _usage_log.push_back({SET, name, text});
    return resolved(name, fs::path(text), root);
}

// The templates are defined in this file, so callers can link only the types instantiated here;
// each listed type gets set_parameter and both get_parameter forms.
#define VELMORA_OPTION_TYPE(type)                                                                                   \
    template bool Options_File::set_parameter<type>(const std::string&, type&);                                     \
    template type Options_File::get_parameter<type>(const std::string&, const type&);                               \
    template type Options_File::get_parameter<type>(const std::string&);
VELMORA_OPTION_TYPE(bool)
VELMORA_OPTION_TYPE(int)
VELMORA_OPTION_TYPE(unsigned long)
VELMORA_OPTION_TYPE(double)
VELMORA_OPTION_TYPE(float)
VELMORA_OPTION_TYPE(std::string)
VELMORA_OPTION_TYPE(units::velocity::kilometers_per_hour_t)
VELMORA_OPTION_TYPE(units::length::meter_t)
VELMORA_OPTION_TYPE(units::time::second_t)
VELMORA_OPTION_TYPE(units::energy_per_length::watt_hours_per_mile_t)
VELMORA_OPTION_TYPE(units::currency::dollars_per_hour_t)
VELMORA_OPTION_TYPE(std::vector<int>)
VELMORA_OPTION_TYPE(std::vector<units::time::hour_t>)
VELMORA_OPTION_TYPE(std::vector<units::time::minute_t>)
using Float_Map = std::map<std::string, float>;
using Bool_Map = std::map<std::string, bool>;
VELMORA_OPTION_TYPE(Float_Map)
VELMORA_OPTION_TYPE(Bool_Map)
#undef VELMORA_OPTION_TYPE
template bool Options_File::set_parameter<percentage_t>(const std::string&, percentage_t&);
// percentage_t has only set_parameter; the defaulted fs::path read is the explicit specialization
// above and needs no instantiation here.
template bool Options_File::set_parameter<fs::path>(const std::string&, fs::path&);
template fs::path Options_File::get_parameter<fs::path>(const std::string&);
// peek_parameter exists only for bool, and assert_parameter for five types.
template bool Options_File::peek_parameter<bool>(const std::string&, const bool&) const;
template bool Options_File::assert_parameter<bool>(const std::string&, bool);
template float Options_File::assert_parameter<float>(const std::string&, float);
template double Options_File::assert_parameter<double>(const std::string&, double);
template int Options_File::assert_parameter<int>(const std::string&, int);
template std::string Options_File::assert_parameter<std::string>(const std::string&, std::string);

// ---- usage report -------------------------------------------------------------------------------------

std::vector<std::string> Options_File::get_usage_report()
{
    // The sort is in place, so _usage_log keeps this order afterwards; entries compare by the
    // source's numeric value, then name, then value text, and duplicates stay.
    std::sort(_usage_log.begin(), _usage_log.end(), [](const Usage_Entry& a, const Usage_Entry& b) {
        return std::tie(a.source, a.name, a.value) < std::tie(b.source, b.name, b.value);
    });
    std::vector<std::string> rows;
    rows.reserve(_usage_log.size());
    const std::string file = csv_quoted(_file_path.string());
    for (const auto& entry : _usage_log)
    {
        const int source = static_cast<int>(entry.source);
        // A source outside 0 to 4 gets an empty word.
        const char* word = source >= 0 && source <= 4 ? report_words[source] : "";
        // e.g. an entry whose word is set, named speed with value 50.000000, gives
        // "<path>",set,"speed","50.000000"; only the source word goes unquoted.
        rows.push_back(file + "," + word + "," + csv_quoted(entry.name) + "," + csv_quoted(entry.value));
    }
    return rows;
}

void Options_File::write_usage_report(const fs::path& report_path, bool append)
{
    // An empty path only warns and writes nothing; the run goes on.
    if (report_path.empty())
    {
        Velmora_Logging_Interface::warn("Bad usage filename when logging params for " + quoted(_file_path));
        return;
    }
    // A failed open or write is named among the run's incomplete outputs too; a refused open is the one message.
    velmora::Output_Stream out(report_path, append ? std::ios::out | std::ios::app : std::ios::out | std::ios::trunc,
                               false);
    if (!out.is_open())
        THROW_EXCEPTION("Can't open output file " << ::quoted(report_path));
    // The header is written only when truncating, so appending calls add rows under one header.
    if (!append) out << "filename,source,param_name,value\n";
    // Each row is flushed as it is written, so rows already written reach the file even if a later
    // write fails.
    for (const auto& row : get_usage_report()) out << row << '\n' << std::flush;
    out.close();
    // close flushes what remains, so checking fail afterwards also catches errors raised while
    // closing.
    if (out.fail())
        THROW_EXCEPTION("Failed writing output file " << ::quoted(report_path));
}
