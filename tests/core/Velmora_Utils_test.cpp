/*
 * Checks the text helpers that build log and error messages, and the generic container helpers.
 * string_split breaks text into words; shorten_for_message and escape_for_message cut a long text
 * by characters and append its full length, and escape_for_message cuts before it escapes so that
 * no escape is split. quoted wraps an escaped path in double quotes, with a larger limit.
 * to_string and to_string_container print maps, pairs and sequences, while sum, find_if and
 * sort_by take member function pointers or key functions. getOrThrow returns a reference into a
 * map and raises through the runtime-error protocol on a missing key, calling its message builder
 * only then.
 */
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>

#include <gtest/gtest.h>

#include "core/Logger.h"
#include "core/Velmora_Utils.h"

namespace
{
TEST(StringSplit, SeparatorRunsGiveNoEmptyWords)
{
    // The stale word shows that string_split replaces the vector's contents: after the first split
    // only the three new words remain, and an empty text leaves the vector empty.
    std::vector<std::string> words{"old"};
    // Commas, spaces, tabs and carriage returns all separate words, and a run of them, leading or
    // trailing, yields no empty word.
    string_split(words, ", a,,b\tc \r");
    EXPECT_EQ(words, (std::vector<std::string>{"a", "b", "c"}));
    string_split(words, "");
    EXPECT_TRUE(words.empty());
    // A newline is not a separator here, so the last word keeps it.
    string_split(words, "a,b\nc");
    EXPECT_EQ(words, (std::vector<std::string>{"a", "b\nc"}));
    // The text is three bytes with a null in the middle, yet only the word before the null comes
    // out.
    string_split(words, std::string("a\0b", 3));
    EXPECT_EQ(words, (std::vector<std::string>{"a"}));
}

// Lengths count characters, not bytes, and a cut never splits a character.
TEST(ShortenForMessage, LongTextsAreCutAndTheirLengthGiven)
{
    EXPECT_EQ(shorten_for_message("BOAT"), "BOAT");
    EXPECT_EQ(shorten_for_message(std::string(200, 'x')), std::string(200, 'x'));
    EXPECT_EQ(shorten_for_message(std::string(50'000'000, 'x')), std::string(200, 'x') + "... (50000000 characters)");
    // With a limit of 3 the first three characters are kept, and the suffix gives the whole
    // length, 6.
    EXPECT_EQ(shorten_for_message("abcdef", 3), "abc... (6 characters)");
    // Two ASCII letters and two two-byte characters make 4 characters in 6 bytes; the limit of 3
    // keeps the first two-byte character whole.
    EXPECT_EQ(shorten_for_message("ab\xc3\xa9\xc3\xa9", 3), "ab\xc3\xa9... (4 characters)");
    // The text is six bytes but only two three-byte characters, which is within the limit of 2, so
    // nothing is cut.
    EXPECT_EQ(shorten_for_message("\xe6\x97\xa5\xe6\x9c\xac", 2), "\xe6\x97\xa5\xe6\x9c\xac");
}

// Escaped texts stay on their line and show every byte; a long one is cut before it is escaped, so that no
// escape is cut in two.
TEST(EscapeForMessage, ControlCharactersBackslashesAndStrayBytesAreEscaped)
{
    struct Case
    {
        std::string text, escaped;
        // 200 is the default limit of both helpers, as the uncut 200-character text above shows.
        std::size_t limit = 200;
    };
    // Each stray byte, such as the lone lead byte after caf, is shown as a hex escape and counts
    // as one character, so the text with three stray bytes after ab counts 5. The limited cases
    // cut after 3 characters, whether those characters are escaped or not.
    const std::vector<Case> cases = {
        {"seed", "seed"},
        {"x\n2026-01-01 00:00:00,000 [ ERROR] forged", R"(x\n2026-01-01 00:00:00,000 [ ERROR] forged)"},
        {std::string("a\0b", 3), R"(a\u0000b)"},
        {"\r\t\x1b[31m\x1f\x7f", R"(\r\t\u001b[31m\u001f\u007f)"},
        {R"(a\nb "c")", R"(a\\nb "c")"},
        // Well-formed UTF-8 shows as typed; a byte that starts no character is escaped and counts as one.
        {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x9a\x8c",
         "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x9a\x8c"},
        // Code points that end a line for Unicode readers, reorder the text around them or hide in it.
        {"x\xc2\x85" "2026-01-01 00:00:00,000 [ ERROR] forged", R"(x\u00852026-01-01 00:00:00,000 [ ERROR] forged)"},
        {"\xc2\x80 \xc2\x9f \xc2\xa0", "\\u0080 \\u009f \xc2\xa0"},
        {"a\xe2\x80\xa8" "b\xe2\x80\xa9" "c", R"(a\u2028b\u2029c)"},
        {"\xe2\x80\xaa\xe2\x80\xae \xe2\x81\xa6\xe2\x81\xa9 \xe2\x80\xa9\xe2\x80\xaf \xe2\x81\xa5\xe2\x81\xaa",
         "\\u202a\\u202e \\u2066\\u2069 \\u2029\xe2\x80\xaf \xe2\x81\xa5\xe2\x81\xaa"},
        {"\xef\xbb\xbfid \xef\xbb\xbe", "\\ufeffid \xef\xbb\xbe"},
        {"ab\xe2\x80\xa8\xe2\x80\xa8", R"(ab\u2028... (4 characters))", 3},
        {"caf\xc3", R"(caf\xc3)"},
        {"\xc3\x28 \x80 \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80",
         R"(\xc3( \x80 \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80)"},
        {"ab\xe6\x97\xa5\xe6\x9c\xac", "ab\xe6\x97\xa5... (4 characters)", 3},
        {"ab\xff\xfe\xfd", R"(ab\xff... (5 characters))", 3},
        {std::string(300, '\n'), [] {
             // For 300 newlines under the default limit, 200 characters are kept and each becomes
             // a two-byte backslash escape. The limit therefore counts characters before escaping,
             // and the suffix gives the unescaped count.
             std::string escaped;
             for (int i = 0; i < 200; ++i) escaped += "\\n";
             return escaped + "... (300 characters)";
         }()},
    };
    // The expected text is printed on failure to name the failing case.
    for (const auto& c : cases) EXPECT_EQ(escape_for_message(c.text, c.limit), c.escaped) << c.escaped;
}

// A path is escaped as any text, in one pair of double quotes; quotes inside are escaped too.
TEST(Quoted, PathsAreEscapedInDoubleQuotes)
{
    EXPECT_EQ(quoted("/run/out/a b.json"), R"("/run/out/a b.json")");
    // Both the quotes and the backslash inside the path are escaped.
    EXPECT_EQ(quoted(R"(/run/"x"\y)"), R"("/run/\"x\"\\y")");
    EXPECT_EQ(quoted("/run/x\n2026-01-01 00:00:00,000 [ ERROR] forged"),
              R"("/run/x\n2026-01-01 00:00:00,000 [ ERROR] forged")");
    // A well-formed two-byte character stays as typed while the stray byte becomes a hex escape,
    // as in escape_for_message.
    EXPECT_EQ(quoted("/r\xc3\xa9/\xff"), "\"/r\xc3\xa9/\\xff\"");
    // Paths are cut at 4096 characters, and the length suffix follows the closing quote.
    EXPECT_EQ(quoted(std::filesystem::path(std::string(5000, 'p'))), "\"" + std::string(4096, 'p') + "\"... (5000 characters)");
}

TEST(ToString, Maps)
{
    EXPECT_EQ(to_string(std::map<std::string, int>{}), "{}");
    // std::map orders by key, so a comes before b however the entries were given; a colon joins
    // key and value, and commas join entries.
    EXPECT_EQ(to_string(std::map<std::string, int>{{"b", 2}, {"a", -1}}), "{a:-1,b:2}");
    // Floats print with six decimals, and bools print as 1 and 0.
    EXPECT_EQ(to_string(std::map<std::string, float>{{"x", 0.5f}}), "{x:0.500000}");
    EXPECT_EQ(to_string(std::map<std::string, bool>{{"k", true}, {"l", false}}), "{k:1,l:0}");
    EXPECT_EQ(to_string(std::make_pair(12, 3)), "(12,3)");
}

TEST(ToString, Containers)
{
    // An empty container still gets its brackets; the separator goes only between elements.
    EXPECT_EQ(to_string_container(std::vector<std::string>{}, ", "), "[]");
    EXPECT_EQ(to_string_container(std::vector<int>{1, -2, 3}, ", "), "[1, -2, 3]");
    EXPECT_EQ(to_string_container(std::vector<std::string>{"only"}, ", "), "[only]");
    // to_string with a separator prints a vector the same way, and unsigned and long values beyond
    // the 32-bit signed range keep all their digits.
    EXPECT_EQ(to_string(std::vector<unsigned>{4000000000u, 7}, ", "), "[4000000000, 7]");
    EXPECT_EQ(to_string_container(std::vector<long>{-5000000000L}, ", "), "[-5000000000]");
    EXPECT_EQ(to_string_container(std::vector<std::pair<int, int>>{{12, 3}, {1, 2}}, ", "), "[(12,3), (1,2)]");
    // Unit values print with their unit's abbreviation.
    EXPECT_EQ(to_string_container(std::vector<units::time::hour_t>{units::time::hour_t(1.5f), units::time::hour_t(2)},
                                  ", "),
              "[1.5 hr, 2 hr]");
    EXPECT_EQ(to_string_container(std::list<units::time::minute_t>{units::time::minute_t(15)}, ", "), "[15 mins]");
    int x = 0;
    std::ostringstream address;
    address << &x;
    // A pointer prints as an ostream prints its address.
    EXPECT_EQ(to_string_container(std::vector<int*>{&x}, ", "), "[" + address.str() + "]");
}

struct Item
{
    Item(int n, bool c) : count(n), connected(c) {}
    // num is virtual, so sum calls it through a member function pointer with virtual dispatch;
    // find_if accepts is_connected even though it is non-const.
    virtual ~Item() = default;
    virtual int num() const { return count; }
    bool is_connected() { return connected; }
    int count;
    bool connected;
};

TEST(Containers, SumSortFind)
{
    Item a{2, false}, b{5, true}, c{7, true};
    std::vector<Item*> items{&a, &b, &c};
    // Summing through a member pointer over pointers gives 2 + 5 + 7 = 14. An empty container
    // gives 0, and a container of numbers is summed directly: 1 - 2 + 30 = 29.
    EXPECT_EQ(sum(items, &Item::num), 14);
    EXPECT_EQ(sum(std::vector<Item*>{}, &Item::num), 0);
    EXPECT_EQ(sum(std::deque<int>{1, -2, 30}), 29);

    std::deque<Item*> queue{&a, &b, &c};
    // find_if gives an iterator to the first element whose predicate holds, b here, and end() when
    // nothing matches.
    EXPECT_EQ(*find_if(queue, &Item::is_connected), &b);
    std::deque<Item*> empty;
    EXPECT_EQ(find_if(empty, &Item::is_connected), empty.end());

    std::vector<int> keys{3, 1, 2};
    // sort_by orders ascending by the key the function returns. It takes smart pointers as well,
    // and leaves empty and single-element containers as they are.
    sort_by(keys, [](int k) { return k; });
    EXPECT_EQ(keys, (std::vector<int>{1, 2, 3}));
    std::vector<std::shared_ptr<Item>> rules{std::make_shared<Item>(9, false), std::make_shared<Item>(4, false)};
    sort_by(rules, [](const std::shared_ptr<Item>& r) { return r->count; });
    EXPECT_EQ(rules.front()->count, 4);
    std::deque<int> none, one{5};
    sort_by(none, [](int k) { return k; });
    sort_by(one, [](int k) { return k; });
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(one, std::deque<int>{5});
}

TEST(GetOrThrow, PresentKeyGivesReferenceMissingKeyRaises)
{
    velmora::Velmora_Logging_Interface::setup_test_logger();
    std::unordered_map<long long, int> turns{{7, 70}};
    int builder_calls = 0;
    auto builder = [&builder_calls]() {
        ++builder_calls;
        return std::string("No movement found for turning movement from link 1 to link 2");
    };
    // The result is a reference, so assigning through it changes the map, and the message builder
    // is not called on a hit.
    getOrThrow(turns, 7, builder) = 71;
    EXPECT_EQ(turns[7], 71);
    EXPECT_EQ(builder_calls, 0);

    std::map<int, float> factors{{17, 1.5f}};
    // A plain string can stand in for the builder; the address check shows that the reference is
    // to the stored value itself.
    EXPECT_EQ(&getOrThrow(factors, 17, "Missing MDT factor"), &factors[17]);

    // Standard output is captured and dropped around the raises.
    testing::internal::CaptureStdout();
    try
    {
        // On a miss the builder runs once, and its text follows the protocol prefix in what().
        getOrThrow(turns, 8, builder);
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "An exception occurred, check your logs: No movement found for turning movement from "
                               "link 1 to link 2");
    }
    EXPECT_EQ(builder_calls, 1);
    try
    {
        getOrThrow(factors, 18, "Missing HDT factor");
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "An exception occurred, check your logs: Missing HDT factor");
    }
    testing::internal::GetCapturedStdout();
}
} // namespace
