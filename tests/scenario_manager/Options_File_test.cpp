/*
 * Checks how Options_File reads a JSON options file written into a temporary folder. It covers the
 * parse and argument errors with their offsets, how sections are flattened and filtered into one
 * list of keys, and what each typed read returns and writes to the usage log. Wrong or lossy
 * kinds, nesting past the depth limit, long offending values and unusable paths are checked by the
 * exact text of the runtime error they raise. Every load writes to the same options.json in the
 * test's folder.
 */
#include <cfloat>
#include <map>
#include <vector>

#include "Scenario_Test_Support.h"
#include "core/Logger.h"
#include "core/units.h"
#include "scenario_manager/Options_File.h"

namespace fs = std::filesystem;
using scenario_test::quoted;
using scenario_test::runtime_error_of;
using scenario_test::Temporary_Folder;
using scenario_test::write_file;
using Float_Map = std::map<std::string, float>;
using Bool_Map = std::map<std::string, bool>;

namespace
{
// Each test gets its own Temporary_Folder and, in SetUp, the test logger, before any file is
// loaded.
class OptionsFile : public testing::Test
{
protected:
    void SetUp() override { velmora::Velmora_Logging_Interface::setup_test_logger(); }

    // Writes json to options.json and opens it under the label Scenario File; required names a
    // top-level field the file must have, and filter names the one section whose keys are kept.
    Options_File load(const std::string& json, Options_File::Simplify mode = Options_File::OUTER_LEVEL,
                      const std::string& required = "", const std::string& filter = "")
    {
        return Options_File(write_file(folder / "options.json", json), "Scenario File", mode, required, filter);
    }
    std::string load_error(const std::string& json)
    {
        return runtime_error_of([&] { load(json); });
    }

    Temporary_Folder folder;
};

TEST_F(OptionsFile, MalformedFilesStopWithTheirMessages)
{
    const fs::path file = folder / "options.json";
    const std::string q = quoted(file);
    // The number after the quoted path is the byte offset where parsing stopped: 8 in the first
    // case is the slash of the comment, so comments are refused; a root that parses but is an
    // array or a string is refused as no options file.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{\"a\": 1 // note\n}", "JSON Parse error while reading file " + q + ":8 - Missing a comma or '}' after an object member."},
        {"{\"a\": 1,}", "JSON Parse error while reading file " + q + ":8 - Missing a name for object member."},
        {"{\"a\": 1} {\"b\": 2}", "JSON Parse error while reading file " + q + ":9 - The document root must not be followed by other values."},
        {"", "JSON Parse error while reading file " + q + ":0 - The document is empty."},
        {"  \n", "JSON Parse error while reading file " + q + ":3 - The document is empty."},
        {"{\"a\": NaN}", "JSON Parse error while reading file " + q + ":6 - Invalid value."},
        {"[1, 2]", q + " is not a valid options file"},
        {"\"text\"", q + " is not a valid options file"},
    };
    for (const auto& [json, message] : cases) EXPECT_EQ(load_error(json), message) << json;
}

TEST_F(OptionsFile, MissingFilesAndBadArguments)
{
    // An empty path fails before any file is looked for, and the message names the label instead
    // of a path.
    EXPECT_EQ(runtime_error_of([] { Options_File("", "Routing Model", Options_File::ALL_LEVELS); }),
              "option file for Routing Model was not specified");
    const fs::path nothing = folder / "no \"such\".json";
    EXPECT_EQ(runtime_error_of([&] { Options_File(nothing, "x", Options_File::OUTER_LEVEL); }),
              "option file " + quoted(nothing) + " does not exist");
    // Quotes inside the name come back escaped with a backslash, so a message shows where the path
    // begins and ends.
    EXPECT_EQ(quoted(nothing), "\"" + (folder / "no \\\"such\\\".json").string() + "\"");
    const fs::path file = write_file(folder / "a.json", "{}");
    EXPECT_EQ(runtime_error_of([&] { Options_File(file, "x", static_cast<Options_File::Simplify>(2)); }),
              "Unknown simplify level: 2");
    // The required field is looked for at the top level before flattening: k inside section S
    // fails, while S itself passes.
    EXPECT_EQ(runtime_error_of([&] { load("{\"S\": {\"k\": 1}}", Options_File::OUTER_LEVEL, "k"); }),
              "Expected that " + quoted(file.parent_path() / "options.json") + " would have field k");
    EXPECT_NO_THROW(load("{\"S\": {\"k\": 1}}", Options_File::OUTER_LEVEL, "S"));
}

TEST_F(OptionsFile, FlatteningOrderAndClashes)
{
    struct Case
    {
        std::string json;
        Options_File::Simplify mode;
        std::vector<std::string> keys;
    };
    // The expected orders match this: a section's members are appended at the end, and the last
    // member then moves into the section's place. So [A, k, B] becomes [A, k, B, x, y], then [y,
    // k, B, x], then [y, k, z, x]. Arrays are not entered, so list stays one key, and an empty
    // section leaves nothing.
    const std::vector<Case> cases = {
        {R"({"A": {"x": 1, "y": 2}, "k": 3, "B": {"z": 4}})", Options_File::OUTER_LEVEL, {"y", "k", "z", "x"}},
        {R"({"E": {}, "k": 1})", Options_File::OUTER_LEVEL, {"k"}},
        {R"({"S": {"inner": {"m": 1}}})", Options_File::OUTER_LEVEL, {"inner"}},
        {R"({"S": 0, "S": {"a": 1}})", Options_File::OUTER_LEVEL, {"a", "S"}},
        {R"({"R": {"walkSpeed": 5, "N": {"waitWeight": 2}}})", Options_File::ALL_LEVELS, {"waitWeight", "walkSpeed"}},
        {R"({"R": {"list": [{"a": 1}], "N": {"M": {"deep": true}}}, "top": 1})", Options_File::ALL_LEVELS,
         {"deep", "top", "list"}},
    };
    for (const auto& c : cases) EXPECT_EQ(load(c.json, c.mode).key_names(), c.keys) << c.json;

    // With k twice, the first k in the flattened order wins: [S, k=1] becomes [S, k=1, k=2, m=5],
    // then [m=5, k=1, k=2], so the third case reads 1. Without m, the inner k=2 moves to the
    // front, so the second case reads 2.
    auto first_k = [&](const std::string& json) { return load(json).get_parameter<int>("k", 0); };
    EXPECT_EQ(first_k(R"({"k": 1, "S": {"k": 2}})"), 1);
    EXPECT_EQ(first_k(R"({"S": {"k": 2}, "k": 1})"), 2);
    EXPECT_EQ(first_k(R"({"S": {"k": 2, "m": 5}, "k": 1})"), 1);

    // OUTER_LEVEL flattens one level only, so inner stays a map and reads whole as a Float_Map.
    auto nested = load(R"({"S": {"inner": {"m": 1}}})");
    EXPECT_EQ(nested.get_parameter<Float_Map>("inner"), (Float_Map{{"m", 1}}));
    // A map written at the top level of the scenario file is taken for a section.
    EXPECT_EQ(load(R"({"weights": {"a": 1}})").key_names(), std::vector<std::string>{"a"});
}

TEST_F(OptionsFile, FilterKeepsOneSectionAndPlainValues)
{
    // With a filter, only the named section's keys join the list and other sections are dropped
    // with their keys; plain values stay, so a filter naming no section leaves just the plain
    // values.
    EXPECT_EQ(load(R"({"A": {"x": 1}, "v": 2, "B": {"y": 3}})", Options_File::OUTER_LEVEL, "", "B").key_names(),
              (std::vector<std::string>{"y", "v"}));
    EXPECT_EQ(load(R"({"A": {"x": 1}, "v": 2, "B": {"y": 3}})", Options_File::OUTER_LEVEL, "", "C").key_names(),
              std::vector<std::string>{"v"});
}

TEST_F(OptionsFile, RenameAndDeprecate)
{
    auto options = load(R"({"a": 1, "output_dir_name": "out", "b": 2})");
    // A rename keeps the key's place in the list, a rename of an absent key does nothing, and a
    // deprecated key stays readable with its value.
    options.rename_parameter("output_dir_name", "output_directory");
    options.rename_parameter("absent", "other");
    options.deprecate_parameter("a", "hint");
    EXPECT_EQ(options.key_names(), (std::vector<std::string>{"a", "output_directory", "b"}));
    EXPECT_EQ(options.get_parameter<std::string>("output_directory", ""), "out");
    EXPECT_EQ(options.get_parameter<int>("a", 0), 1);
    // Only the two reads are logged, not the rename or the deprecation, in the order they were
    // made.
    ASSERT_EQ(options.usage_log().size(), 2u);
    EXPECT_EQ(options.usage_log()[0].name, "output_directory");
}

TEST_F(OptionsFile, TypedReadsReturnTheStatedValues)
{
    auto options = load(R"({"S": {
        "b": true, "i": 7.0, "neg": -3, "d": 0.1, "big": 3000000000.0, "f": 2, "u": 18446744073709551615,
        "s": "a,b", "p": "sub/../file.txt", "abs": "/x/../y", "speed": 50, "len": 2.5, "whpm": 370,
        "ints": [1, 2, 3], "hours": [6, 9.5], "mins": [], "fm": {"b": 2, "a": 1, "b": 3}, "bm": {"z": false, "y": true},
        "pct": 1, "huge": 1e300}})");
    EXPECT_TRUE(options.get_parameter<bool>("b", false));
    EXPECT_EQ(options.get_parameter<int>("i", 0), 7);
    EXPECT_EQ(options.get_parameter<int>("neg", 0), -3);
    // A double read equals 0.1f widened to double, so 0.1 is not kept exactly, yet 1e300, far
    // beyond float range, comes back whole.
    EXPECT_EQ(options.get_parameter<double>("d", 0), static_cast<double>(0.1f));
    EXPECT_EQ(options.get_parameter<double>("big", 0), 3000000000.0);
    EXPECT_EQ(options.get_parameter<double>("huge", 0), 1e300);
    EXPECT_EQ(options.get_parameter<float>("f", 0), 2.0f);
    EXPECT_EQ(options.get_parameter<unsigned long>("u", 0), 18446744073709551615ul);
    EXPECT_EQ(options.get_parameter<std::string>("s"), "a,b");
    // A relative path is resolved against the options file's folder and made weakly canonical, so
    // sub/.. drops out; an absolute path stays as written, dots included.
    EXPECT_EQ(options.get_parameter<fs::path>("p", ""), fs::weakly_canonical(folder / "file.txt"));
    EXPECT_EQ(options.get_parameter<fs::path>("abs"), fs::path("/x/../y"));
    // A missing key's default path is resolved the same way, against the file's folder unless a
    // base is given as the third argument.
    EXPECT_EQ(options.get_parameter<fs::path>("q", "d/x"), fs::weakly_canonical(folder / "d/x"));
    EXPECT_EQ(options.get_parameter("q", fs::path("x"), fs::path("/base")), fs::path("/base/x"));
    EXPECT_EQ(options.get_parameter<units::velocity::kilometers_per_hour_t>("speed", {}).value(), 50.0f);
    EXPECT_EQ(options.get_parameter<units::length::meter_t>("len", {}).value(), 2.5f);
    EXPECT_EQ(options.get_parameter<units::energy_per_length::watt_hours_per_mile_t>("whpm", {}).value(), 370.0f);
    EXPECT_EQ(options.get_parameter<std::vector<int>>("ints", {9}), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(options.get_parameter<std::vector<units::time::hour_t>>("hours", {}).size(), 2u);
    EXPECT_TRUE(options.get_parameter<std::vector<units::time::minute_t>>("mins").empty());
    // With b twice in the object, the later 3 wins; the file's map replaces the default rather
    // than merging with it, and keys come out sorted.
    EXPECT_EQ(options.get_parameter<Float_Map>("fm", {{"c", 5}}),
              (Float_Map{{"a", 1}, {"b", 3}}));
    EXPECT_EQ(options.get_parameter<Bool_Map>("bm", {}),
              (Bool_Map{{"y", true}, {"z", false}}));
    percentage_t pct = percentage_t::from_float(0, "pct");
    // set_parameter reports whether the key was found and writes into its argument only then.
    EXPECT_TRUE(options.set_parameter("pct", pct));
    EXPECT_EQ(pct.value(), 1.0f);
    int untouched = 42;
    EXPECT_FALSE(options.set_parameter("absent", untouched));
    EXPECT_EQ(untouched, 42);
    EXPECT_EQ(options.get_parameter<double>("absent_double", 0.5), 0.5);

    std::vector<std::string> texts;
    for (const auto& entry : options.usage_log())
        if (entry.name != "huge") texts.push_back(entry.name + "=" + entry.value);
    // Each read logs one entry, from the file or from a default: bools as 1 or 0, floats and
    // doubles with six decimals, units with their symbol, lists in brackets, maps sorted by key,
    // and an empty value for the absent set_parameter.
    const std::vector<std::string> expected = {
        "b=1", "i=7", "neg=-3", "d=0.100000", "big=3000000000.000000", "f=2.000000", "u=18446744073709551615", "s=a,b", "p=" + fs::weakly_canonical(folder / "file.txt").string(),
        "abs=/x/../y", "q=" + fs::weakly_canonical(folder / "d/x").string(), "q=/base/x", "speed=50 kph",
        "len=2.5 m", "whpm=370 whpm", "ints=[1, 2, 3]", "hours=[6 hr, 9.5 hr]", "mins=[]",
        "fm={a:1.000000,b:3.000000}", "bm={y:1,z:0}", "pct=1.000000", "absent=", "absent_double=0.500000"};
    EXPECT_EQ(texts, expected);
    // Counting huge, the log holds 24 entries, b at 0 and huge at 5, so entry 22 is the
    // set_parameter on absent.
    EXPECT_EQ(options.usage_log()[22].source, Options_File::MISSING);
}

TEST_F(OptionsFile, DefaultsAreLoggedInTheirTextForm)
{
    // The object is empty, so every read falls back to its default, and defaults are logged in the
    // same text form as read values, a path default resolved against the file's folder.
    auto options = load("{}");
    options.get_parameter<bool>("b", true);
    options.get_parameter<int>("i", -4);
    options.get_parameter<float>("f", 0.25f);
    options.get_parameter<units::time::second_t>("t", units::time::second_t(30));
    options.get_parameter<units::currency::dollars_per_hour_t>("c", units::currency::dollars_per_hour_t(2.5f));
    options.get_parameter<std::vector<units::time::hour_t>>("h", {units::time::hour_t(6), units::time::hour_t(24)});
    options.get_parameter<Float_Map>("m", {{"HD_TRUCK", 2}, {"MD_TRUCK", 1.5}});
    options.get_parameter<fs::path>("p", "x.txt");
    options.assert_parameter("forced", true);
    options.assert_parameter("ratio", 0.5);
    std::vector<std::string> texts;
    for (const auto& entry : options.usage_log()) texts.push_back(entry.name + "=" + entry.value);
    EXPECT_EQ(texts, (std::vector<std::string>{"b=1", "i=-4", "f=0.250000", "t=30 s", "c=2.5 dph", "h=[6 hr, 24 hr]",
                                                "m={HD_TRUCK:2.000000,MD_TRUCK:1.500000}",
                                                "p=" + fs::weakly_canonical(folder / "x.txt").string(), "forced=1",
                                                "ratio=0.500000"}));
    EXPECT_EQ(options.usage_log().front().source, Options_File::DEFAULT);
    EXPECT_EQ(options.usage_log().back().source, Options_File::ASSERTED);
}

TEST_F(OptionsFile, WrongKindsAndLossyValuesStop)
{
    // One value of a wrong or lossy kind per key, each read once, and each read must throw its own
    // message.
    auto options = load(R"({"S": {"b1": 1, "b2": "true", "b3": null, "i1": 7.5, "i2": "7", "i3": 3000000000,
        "i4": 1e10, "d1": 3000000000, "d2": "fast", "u1": -1, "u2": 1.0, "s": 5, "p": false, "l": {"a": 1},
        "l2": [1, "x"], "m": [1], "m2": {"a": "x"}, "pct": 1.0001, "pct2": -0.5, "sp": true, "h": [6, "x"],
        "l3": ["a\u2028b"]}})");
    struct Case
    {
        std::function<void()> read;
        std::string message;
    };
    // Bools accept only JSON true and false. Ints refuse strings, fractions and values outside
    // int, and the loss message shows what conversion would give, such as 1e10 as -2147483648. An
    // integer beyond int range is refused as a double, unsigned long takes neither -1 nor 1.0, and
    // percentages must lie in [0, 1].
    const std::vector<Case> cases = {
        {[&] { options.get_parameter<bool>("b1", false); }, "b1 is not set as bool value. (1)"},
        {[&] { options.get_parameter<bool>("b2", false); }, "b2 is not set as bool value. (true)"},
        {[&] { options.get_parameter<bool>("b3", false); }, "b3 is not set as bool value. (null)"},
        {[&] { options.get_parameter<int>("i1", 0); },
         "i1is not an integer value and converting to int results in information loss. Value 7.5 would be converted to 7"},
        {[&] { options.get_parameter<int>("i2", 0); }, "i2 is not set as integer (or float) value. (7)"},
        {[&] { options.get_parameter<int>("i3", 0); }, "i3 is not set as integer (or float) value. (3000000000)"},
        {[&] { options.get_parameter<int>("i4", 0); },
         "i4is not an integer value and converting to int results in information loss. Value 1e+10 would be converted to -2147483648"},
        {[&] { options.get_parameter<double>("d1", 0); }, "d1 is not set as double value. (3000000000)"},
        {[&] { options.get_parameter<double>("d2", 0); }, "d2 is not set as double value. (fast)"},
        {[&] { options.get_parameter<unsigned long>("u1", 0); }, "u1 is not set as unsigned long value. (-1)"},
        {[&] { options.get_parameter<unsigned long>("u2", 0); }, "u2 is not set as unsigned long value. (1.0)"},
        {[&] { options.get_parameter<std::string>("s", ""); }, "s is not set as string value. (5)"},
        {[&] { options.get_parameter<fs::path>("p", ""); }, "p is not a string/path. (false)"},
        {[&] { options.get_parameter<std::vector<int>>("l", {}); }, "l is not set as Array value. ({\"a\":1})"},
        {[&] { options.get_parameter<std::vector<int>>("l2", {}); }, "l2 is not set as integer (or float) value. (x)"},
        // A value that is no string shows as JSON, escaped as a string is.
        {[&] { options.get_parameter<std::string>("l3", ""); }, R"(l3 is not set as string value. (["a\u2028b"]))"},
        {[&] { options.get_parameter<Float_Map>("m", {}); }, "m is not set as Key,Value object. ([1])"},
        {[&] { options.get_parameter<Float_Map>("m2", {}); }, "m2 is not set as double value. (x)"},
        {[&] { percentage_t p = percentage_t::from_float(0, "x"); options.set_parameter("pct", p); },
         "Parameter 'pct' must be a percentage in range [0, 1], got: 1.0001"},
        {[&] { percentage_t p = percentage_t::from_float(0, "x"); options.set_parameter("pct2", p); },
         "Parameter 'pct2' must be a percentage in range [0, 1], got: -0.5"},
        {[&] { options.get_parameter<units::velocity::kilometers_per_hour_t>("sp", {}); },
         "sp is not set as double value. (true)"},
        {[&] { options.get_parameter<std::vector<units::time::hour_t>>("h", {}); }, "h is not set as double value. (x)"},
        {[&] { options.get_parameter<int>("required"); },
         "Required key 'required' missing in file " + quoted(folder / "options.json")},
    };
    for (const auto& c : cases) EXPECT_EQ(runtime_error_of(c.read), c.message);
    // A read that throws leaves no entry in the usage log.
    EXPECT_TRUE(options.usage_log().empty());
}

// Arrays or objects nested depth levels deep, the root object counted: {"k":[[...]]} or {"a":{"a":...1}}.
std::string nested_arrays(std::size_t depth)
{
    // The five characters of {"k": put the first bracket at offset 5, so the bracket that opens
    // level n, the root being level 1, sits at offset n + 3.
    return "{\"k\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}
std::string nested_objects(std::size_t depth)
{
    std::string text;
    // Each level adds five characters, so the brace that opens level n sits at offset 5(n - 1).
    for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
    return text + "1" + std::string(depth, '}');
}

TEST_F(OptionsFile, NestingBeyondTheLimitStopsWithoutExhaustingTheStack)
{
    const std::string q = quoted(folder / "options.json");
    const std::string too_deep = " - Arrays and objects nested deeper than 1000 levels.";
    // With the limit at 1000 levels, level 1001 opens at offset 1000 in a bare run of brackets, at
    // 1004 behind {"k": and at 5000 among nested objects, whatever the input's full depth.
    const std::vector<std::pair<std::string, std::string>> cases = {
        // The offset is that of the bracket one level too deep.
        {std::string(150000, '['), "JSON Parse error while reading file " + q + ":1000" + too_deep},
        {std::string(150000, '[') + std::string(150000, ']'),
         "JSON Parse error while reading file " + q + ":1000" + too_deep},
        {nested_arrays(150000), "JSON Parse error while reading file " + q + ":1004" + too_deep},
        {nested_objects(150000), "JSON Parse error while reading file " + q + ":5000" + too_deep},
        {nested_objects(1001), "JSON Parse error while reading file " + q + ":5000" + too_deep},
        {nested_arrays(1001), "JSON Parse error while reading file " + q + ":1004" + too_deep},
    };
    // Both flattening modes must give the same parse message, since the limit stops the parse
    // itself.
    for (const auto& [json, message] : cases)
        for (const auto mode : {Options_File::OUTER_LEVEL, Options_File::ALL_LEVELS})
            EXPECT_EQ(runtime_error_of([&] { load(json, mode); }), message) << json.substr(0, 40);
}

// At the limit, the copies, the flattening walk and the writing of a value into a message still work.
TEST_F(OptionsFile, NestingAtTheLimitIsReadCopiedAndWritten)
{
    const std::size_t depth = Options_File::max_nesting_depth;
    // ALL_LEVELS flattens all the inner objects down to the single a = 1.
    EXPECT_EQ(load(nested_objects(depth), Options_File::ALL_LEVELS).get_parameter<int>("a", 0), 1);
    // OUTER_LEVEL flattens only the root's section a, so one key a remains, its value still
    // nested.
    EXPECT_EQ(load(nested_objects(depth), Options_File::OUTER_LEVEL).key_names(),
              std::vector<std::string>{"a"});
    auto options = load(nested_arrays(depth), Options_File::ALL_LEVELS);
    // The value of k is 999 opening and 999 closing brackets, 1998 characters, shown by its first
    // 200.
    const std::string inner = std::string(depth - 1, '[') + std::string(depth - 1, ']');
    EXPECT_EQ(runtime_error_of([&] { options.get_parameter<std::string>("k", ""); }),
              "k is not set as string value. (" + inner.substr(0, 200) + "... (1998 characters))");
}

// A long offending value is quoted by its first 200 characters and its length.
TEST_F(OptionsFile, LongOffendingValuesAreShortenedInMessages)
{
    const std::string text(1'000'000, 'x');
    const std::string shown = std::string(200, 'x') + "... (1000000 characters)";
    auto options = load("{\"S\": {\"s\": \"" + text + "\", \"l\": [\"" + text + "\"], \"m\": {\"a\": \"" +
                        text + "\"}}}");
    EXPECT_EQ(runtime_error_of([&] { options.get_parameter<int>("s", 0); }),
              "s is not set as integer (or float) value. (" + shown + ")");
    EXPECT_EQ(runtime_error_of([&] { options.get_parameter<bool>("s", false); }),
              "s is not set as bool value. (" + shown + ")");
    EXPECT_EQ(runtime_error_of([&] { options.get_parameter<std::vector<int>>("l", {}); }),
              "l is not set as integer (or float) value. (" + shown + ")");
    EXPECT_EQ(runtime_error_of([&] { options.get_parameter<Float_Map>("m", {}); }),
              "m is not set as double value. (" + shown + ")");
    // Read as a string, the array shows as its JSON text [" followed by the x run and "], 1000004
    // characters, whose first 200 are the bracket, the quote and 198 x.
    EXPECT_EQ(runtime_error_of([&] { options.get_parameter<std::string>("l", ""); }),
              "l is not set as string value. ([\"" + std::string(198, 'x') + "... (1000004 characters))");
}

// A path the system cannot look up stops through the run's error protocol, naming the key and the path, cut
// where no path the system can open would be.
TEST_F(OptionsFile, UnusablePathsStopWithTheirMessages)
{
    const std::string name(100'000, 'n');
    // The lookup of this 100000-character name fails with File name too long, and the message
    // keeps the path's first 4096 characters followed by its full length.
    const fs::path long_file = folder / name;
    EXPECT_EQ(runtime_error_of([&] { Options_File(long_file, "Routing Model", Options_File::ALL_LEVELS); }),
              "option file \"" + long_file.string().substr(0, 4096) + "\"... (" +
                  std::to_string(long_file.string().size()) + " characters) cannot be read: File name too long");

    // p is the name with /x after it, 100002 characters; q and the default for absent are the name
    // alone, 100000 characters.
    auto options = load("{\"p\": \"" + name + "/x\", \"q\": \"" + name + "\"}");
    const auto cut = [&](std::size_t characters) {
        return "\"" + name.substr(0, 4096) + "\"... (" + std::to_string(characters) + " characters)";
    };
    EXPECT_EQ(runtime_error_of([&] { options.get_parameter<fs::path>("p", ""); }),
              "p cannot be resolved as a path: File name too long. (" + cut(100002) + ")");
    EXPECT_EQ(runtime_error_of([&] { options.get_parameter("q", fs::path(), fs::path()); }),
              "q cannot be resolved as a path: File name too long. (" + cut(100000) + ")");
    EXPECT_EQ(runtime_error_of([&] { options.get_parameter<fs::path>("absent", name); }),
              "absent cannot be resolved as a path: File name too long. (" + cut(100000) + ")");
}

TEST_F(OptionsFile, CanonicalizeKeepsEmptyAndRootedPaths)
{
    // An empty path stays empty and a rooted one is kept as written; only a relative path is
    // joined to the base and made weakly canonical.
    EXPECT_EQ(Options_File::canonicalize("", "/base"), fs::path());
    EXPECT_EQ(Options_File::canonicalize("/a/../b", "/base"), fs::path("/a/../b"));
    EXPECT_EQ(Options_File::canonicalize("x/./y/../z", folder.path()), fs::weakly_canonical(folder / "x/z"));
}
} // namespace
