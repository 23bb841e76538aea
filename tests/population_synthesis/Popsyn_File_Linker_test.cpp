/*
 * Tests the population synthesis linker reader against a table of cases. Each case writes a linker
 * file and the files it names into a fresh temporary tree, then constructs the linker. It compares
 * the message error_of reports for that construction with the expected error, which is "" when
 * reading passes. It then turns each lookup into a string and compares it with the expected
 * answer. Expected texts use @C and @W for the control and working folders, and placed fills those
 * in. A second test checks that a named pipe is refused, both as the linker file and as a file it
 * names.
 */
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/error_of.h"
#include "common/named_pipe.h"
#include "core/Logger.h"
#include "core/log_capture.h"
#include "population_synthesis/Popsyn_File_Linker_Implementation.h"

namespace fs = std::filesystem;
using PopSyn::Implementations::Popsyn_File_Linker_Implementation;
using velmora::test::error_of;

namespace
{
// What a lookup asks of a linker that was read.
enum class Ask
{
    DIMENSIONS,  // number_of_dimensions
    CATEGORIES,  // number_of_categories (dimension)
    PUMS,        // get_pums_column (dimension)
    SF3,         // get_sf3_column (dimension, at = index)
    RANGE,       // low and high (dimension, at = index) as "low,high"
    INDEX,       // find_index_in_dimension (dimension, at = value)
    DATA,        // data_columns
    IDS,         // REGION columns (household) or PERSON columns (person)
    ZONE_IDS,    // ZONE columns
    FILES,       // household, person and zone files
    LOGGED,      // the INFO lines logged while reading
};

// One query against a linker that was read; which fields matter depends on ask, and the rest are
// left at zero.
struct Lookup
{
    Ask ask;
    // Chooses household (true) or person (false) dimensions and files; ZONE_IDS, FILES and LOGGED
    // ignore it.
    bool household;
    // Chooses the test dimensions instead of the main ones, where the method takes such a flag.
    bool test;
    int dimension;
    // A value for INDEX, passed as is; for SF3 and RANGE it is truncated to an integer index by
    // answer_of.
    double at;
    std::string answer;  // the value, or the message of the runtime error the lookup raises
};

// One scenario: the linker text, the files written around it, the expected reading error and the
// lookups run when reading passes.
struct Case
{
    std::string name;
    std::optional<std::string> linker;  // the linker file's text; none: there is no such file
    // Files written beside the linker file (control/...) or in the working directory (work/...).
    std::vector<std::pair<std::string, std::string>> files;
    std::string error;  // of reading the linker file; "" when it passes
    std::vector<Lookup> lookups;
    bool in_working_directory = false;  // the linker file is work/linker.txt, given by its bare name
};

// Names the two bool fields of Lookup so that table rows read as words; HH and TEST are both true,
// PERSON and MAIN both false.
constexpr bool HH = true, PERSON = false, TEST = true, MAIN = false;

// NP appears at columns 1 and 5, REGION at 3 and PUMA at 4; the full case expects NP to resolve to
// 5, the last one.
const std::string samples = "SERIALNO,NP,HINCP,REGION,PUMA,NP\n1,2,30000,3,100,2\n";
// Tab-separated, so PERSONVAR AGEP resolves to column 2 and PERSON,SERIALNO,SPORDER to 0 and 1.
const std::string persons = "SERIALNO\tSPORDER\tAGEP\n1\t1\t40\n";
// HHSIZE1 to HHSIZE3 are columns 1 to 3 and AGE1, AGE2 are 4 and 5, which gives the expected SF3
// answers 2 for household index 1 and 5 for person index 1.
const std::string zones = "ZONE,HHSIZE1,HHSIZE2,HHSIZE3,AGE1,AGE2\n1,10,20,30,40,50\n";

// Households by size in three categories [1,2) [2,3) [3,100), persons by age in two [0,18) [18,200).
const std::string full_linker = "# households\n"
                                "HHFILE,hh.csv\n"
                                "ZONEFILE\tzones.csv\n"
                                "HHDIMS,3\n"
                                "HHVAR,0,NP\n"
                                "HHMARGVAR,0,0,1,2,HHSIZE1\n"
                                "HHMARGVAR,0,1,2,3,HHSIZE2\n"
                                "HHMARGVAR\t0\t2\t3\t100\tHHSIZE3\n"
                                "REGION,REGION,PUMA, 7x\n"
                                "HHDATA,2,4\n"
                                "HHDATA,5\n"
                                "\n"
                                "# persons\n"
                                "PERSONFILE,pp.csv\n"
                                "PERSONDIMS,2\n"
                                "PERSONVAR,0,AGEP\n"
                                "PERSONMARGVAR,0,0,0,18,AGE1\n"
                                "PERSONMARGVAR,0,1,18,200,AGE2\n"
                                "PERSON,SERIALNO,SPORDER,2\n"
                                "ZONE,ZONE,-3\n";

// Places the three sample files beside the linker file, so the full case resolves every name to
// @C.
const std::vector<std::pair<std::string, std::string>> full_files{
    {"control/hh.csv", samples}, {"control/pp.csv", persons}, {"control/zones.csv", zones}};

// The shared middle of each end-of-file message about an unmapped dimension or category; each case
// adds the keyword and the closing text around it.
const std::string not_mapped = "' was not defined.  Please add to linker file using the '";
// Builds long HHDIMS lines; for example, repeated(",0", 3) gives ",0,0,0", and an n of zero or
// less gives "".
std::string repeated(const std::string& text, int n)
{
    std::string all;
    for (int i = 0; i < n; ++i) all += text;
    return all;
}

// HHVAR lines mapping household dimensions 0 to n - 1 to column 0.
std::string sample_columns(int n)
{
    std::string lines;
    // For n = 2 this yields "HHVAR,0,0\nHHVAR,1,0\n", giving every declared dimension a sample
    // column so the end-of-file check passes.
    for (int d = 0; d < n; ++d) lines += "HHVAR," + std::to_string(d) + ",0\n";
    return lines;
}

// The start of a message about the linker file, its line and field.
std::string in_linker(int line = 0, int field = 0)
{
    std::string text = "population synthesis linker file \"@C/linker.txt\"";
    if (line > 0) text += ", line " + std::to_string(line);
    if (field > 0) text += ", field " + std::to_string(field);
    return text + ": ";
}

// Cases run in order, each in a fresh tree. Cases with a non-empty error have no lookups, because
// a failed construction leaves no linker to ask. In the full case, " 7x" is expected to read as 7,
// HHDATA lines accumulate into 2,4,5, and an unset file reads back as an empty path.
const std::vector<Case> cases{
    {"comments and blank first fields only: no dimensions",
     "# a linker file\n\n#HHDIMS,3\n,HHDIMS,3\n\t\n",
     {},
     "",
     {{Ask::DIMENSIONS, HH, MAIN, 0, 0, "0"},
      {Ask::DIMENSIONS, PERSON, MAIN, 0, 0, "0"},
      {Ask::IDS, HH, MAIN, 0, 0, "-1,0,0"},
      {Ask::IDS, PERSON, MAIN, 0, 0, "-1,0,0"},
      {Ask::ZONE_IDS, HH, MAIN, 0, 0, "-1,-1"},
      {Ask::LOGGED, HH, MAIN, 0, 0, ""}}},
    {"full file: columns by name and number, half-open categories",
     full_linker,
     full_files,
     "",
     {{Ask::DIMENSIONS, HH, MAIN, 0, 0, "1"},
      {Ask::CATEGORIES, HH, MAIN, 0, 0, "3"},
      {Ask::PUMS, HH, MAIN, 0, 0, "5"},  // NP repeated: its last column
      {Ask::SF3, HH, MAIN, 0, 1, "2"},
      {Ask::RANGE, HH, MAIN, 0, 2, "3,100"},
      {Ask::INDEX, HH, MAIN, 0, 1, "0"},
      {Ask::INDEX, HH, MAIN, 0, 1.99, "0"},
      {Ask::INDEX, HH, MAIN, 0, 2, "1"},  // the high bound of a category belongs to the next
      {Ask::INDEX, HH, MAIN, 0, 99.5, "2"},
      {Ask::INDEX, HH, MAIN, 0, 100, "Data outside of specified range was observed for dimension='0' and value='100'."},
      {Ask::INDEX, HH, MAIN, 0, 0.5, "Data outside of specified range was observed for dimension='0' and value='0.5'."},
      {Ask::PUMS, PERSON, MAIN, 0, 0, "2"},
      {Ask::SF3, PERSON, MAIN, 0, 1, "5"},
      {Ask::INDEX, PERSON, MAIN, 0, 18, "1"},
      {Ask::IDS, HH, MAIN, 0, 0, "3,4,7"},
      {Ask::IDS, PERSON, MAIN, 0, 0, "0,1,2"},
      {Ask::ZONE_IDS, HH, MAIN, 0, 0, "0,-3"},
      {Ask::DATA, HH, MAIN, 0, 0, "2,4,5"},
      {Ask::DATA, PERSON, MAIN, 0, 0, ""},
      {Ask::FILES, HH, MAIN, 0, 0, "@C/hh.csv,@C/pp.csv,@C/zones.csv"},
      {Ask::LOGGED, HH, MAIN, 0, 0,
       "Population synthesis linker file \"@C/linker.txt\": \"hh.csv\" is read from \"@C/hh.csv\"\n"
       "Population synthesis linker file \"@C/linker.txt\": \"zones.csv\" is read from \"@C/zones.csv\"\n"
       "Population synthesis linker file \"@C/linker.txt\": \"pp.csv\" is read from \"@C/pp.csv\""},
      {Ask::PUMS, HH, MAIN, 1, 0, "population synthesis lookup: household dimension '1' outside of bounds '1'"},
      {Ask::RANGE, PERSON, MAIN, 0, 2,
       "population synthesis lookup: index '2' outside of dimension bounds '2' of person dimension '0'"}}},
    {"a file not beside the linker file is taken from the working directory, beside it first",
     "HHFILE,hh.csv\nPERSONFILE,pp.csv\n",
     {{"work/hh.csv", "SERIALNO,WORK\n"}, {"control/pp.csv", "A,B\n"}, {"work/pp.csv", "B,A\n"}},
     "",
     {{Ask::FILES, HH, MAIN, 0, 0, "@W/hh.csv,@C/pp.csv,"},
      {Ask::LOGGED, HH, MAIN, 0, 0,
       "Population synthesis linker file \"@C/linker.txt\": \"hh.csv\" is read from \"@W/hh.csv\"\n"
       "Population synthesis linker file \"@C/linker.txt\": \"pp.csv\" is read from \"@C/pp.csv\""}}},
    {"a linker file given by its bare name: its folder is the working directory",
     "HHFILE,hh.csv\n",
     {{"work/hh.csv", "SERIALNO\n"}},
     "",
     {{Ask::FILES, HH, MAIN, 0, 0, "@W/hh.csv,,"},
      {Ask::LOGGED, HH, MAIN, 0, 0, "Population synthesis linker file \"linker.txt\": \"hh.csv\" is read from \"@W/hh.csv\""}},
     true},
    {"a file found neither beside the linker file nor in the working directory",
     "HHFILE,nowhere.csv\n",
     {{"work/other.csv", "A\n"}},
     "Could not find file \"nowhere.csv\" relative to linker file \"@C/linker.txt\" or current working "
     "directory \"@W\".",
     {}},
    {"a linker file that cannot be opened", std::nullopt, {}, "file \"@C/linker.txt\" could not be opened", {}},
    {"a sample file without a header line", "PERSONFILE,empty.csv\n", {{"control/empty.csv", ""}},
     "Could not open sample file to read header: \"@C/empty.csv\"", {}},
    {"a keyword in lower case", "hhdims,2\n", {},
     in_linker(1, 1) + "Error, unrecognized keyword 'hhdims' in population synthesis settings file.", {}},
    {"HHVAR naming a column before HHFILE", "HHDIMS,1\nHHVAR,0,NP\nHHFILE,hh.csv\n", {{"control/hh.csv", samples}},
     in_linker(2, 3) + "Error: NP is not a valid integer or column name - valid lookups are {}", {}},
    {"HHVAR giving a column number before HHFILE", "HHDIMS,1\nHHVAR,0,4\nHHMARGVAR,0,0,0,5,7\nHHFILE,hh.csv\n",
     {{"control/hh.csv", samples}},
     "",
     {{Ask::PUMS, HH, MAIN, 0, 0, "4"}, {Ask::SF3, HH, MAIN, 0, 0, "7"}}},
    {"a column that is neither a header name nor a number", "HHFILE,hh.csv\nHHDIMS,1\nHHVAR,0,AGE\n",
     {{"control/hh.csv", "SERIALNO,NP,HINCP,NP\n"}},
     in_linker(3, 3) + "Error: AGE is not a valid integer or column name - valid lookups are {HINCP:2, NP:3, SERIALNO:0}",
     {}},
    {"a count that is not a number names the file, the line and the field", "# counts\nHHDIMS,2,two\n", {},
     "field 3 ('two') in line 2 of file \"@C/linker.txt\" is not a number", {}},
    // Counts are bounded by what a real population needs: one short line must not allocate gigabytes.
    {"a negative count", "PERSONDIMS,-1\n", {},
     in_linker(1, 2) + "PERSONDIMS count -1 is outside 0 to 1000, the categories a control dimension may have", {}},
    {"a hundred million categories", "# 20 bytes\nHHDIMS,3,100000000\n", {},
     in_linker(2, 3) + "HHDIMS count 100000000 is outside 0 to 1000, the categories a control dimension may have", {}},
    {"a test dimension of a hundred million categories", "TESTPERSONDIMS,100000000\n", {},
     in_linker(1, 2) + "TESTPERSONDIMS count 100000000 is outside 0 to 1000, the categories a control dimension may have",
     {}},
    {"a count beyond 32 bits", "HHDIMS,99999999999\n", {},
     "field 2 ('99999999999') in line 1 of file \"@C/linker.txt\" is outside the range -2147483648 to 2147483647", {}},
    {"more than 32 dimensions", "HHDIMS" + repeated(",0", 20) + "\nHHDIMS" + repeated(",0", 13) + "\n", {},
     in_linker(2, 14) + "HHDIMS declares more than 32 household dimensions", {}},
    {"a thousand categories and 32 dimensions are allowed",
     "TESTHHDIMS,1000\nHHDIMS" + repeated(",0", 32) + "\n" + sample_columns(32), {}, "",
     {{Ask::CATEGORIES, HH, TEST, 0, 0, "1000"}, {Ask::CATEGORIES, HH, MAIN, 31, 0, "0"},
      {Ask::DIMENSIONS, HH, MAIN, 0, 0, "32"}}},
    {"a dimension of no categories needs only its sample column", "HHDIMS,0,1\nHHVAR,0,3\nHHVAR,1,4\n"
     "HHMARGVAR,1,0,0,1,2\n",
     {},
     "",
     {{Ask::CATEGORIES, HH, MAIN, 0, 0, "0"},
      {Ask::INDEX, HH, MAIN, 0, 0, "Data outside of specified range was observed for dimension='0' and value='0'."}}},
    {"TESTHHDIMS given twice resizes and resets the sample column; test dimensions are not checked",
     "TESTHHDIMS,2\nTESTHHVAR,9,5\nTESTHHMARGVAR,9,1,10,20,3\nTESTHHDIMS,3\nTESTPERSONDIMS,4,1\n",
     {},
     "",
     {{Ask::PUMS, HH, TEST, 0, 0, "-1"},
      {Ask::CATEGORIES, HH, TEST, 0, 0, "3"},
      {Ask::RANGE, HH, TEST, 7, 1, "10,20"},
      {Ask::SF3, HH, TEST, 0, 1, "3"},
      {Ask::SF3, HH, TEST, 0, 2, "-1"},
      {Ask::INDEX, HH, TEST, 5, 19, "1"},
      {Ask::CATEGORIES, PERSON, TEST, 0, 0, "1"},
      {Ask::DIMENSIONS, HH, MAIN, 0, 0, "0"},
      {Ask::SF3, PERSON, TEST, 0, 1,
       "population synthesis lookup: index '1' outside of dimension bounds '1' of person test dimension"}}},
    {"end of file: a household dimension without HHVAR", "HHDIMS,2,1\nHHVAR,0,0\n", {},
     in_linker() + "household pums file dimension '1" + not_mapped + "HHVAR' keyword", {}},
    {"end of file: a household category without HHMARGVAR",
     "HHDIMS,1,2\nHHVAR,0,0\nHHVAR,1,1\nHHMARGVAR,0,0,0,1,1\nHHMARGVAR,1,0,0,1,1\n", {},
     in_linker() + "household sf3 file dimension,index= '1,1" + not_mapped + "HHMARGVAR' keyword", {}},
    {"end of file: a person dimension without PERSONVAR", "PERSONDIMS,1\n", {},
     in_linker() + "person pums file dimension '0" + not_mapped + "PERSONVAR' keyword", {}},
    {"end of file: a person category without PERSONMARGVAR", "PERSONDIMS,2\nPERSONVAR,0,0\n", {},
     in_linker() + "person sf3 file dimension,index= '0,0" + not_mapped + "PERSONMARGVAR' keyword", {}},
    {"end of file: households are checked before persons", "PERSONDIMS,1\nHHDIMS,1\nHHVAR,0,0\n", {},
     in_linker() + "household sf3 file dimension,index= '0,0" + not_mapped + "HHMARGVAR' keyword", {}},
    {"HHVAR: dimension out of bounds", "HHDIMS,1\nHHVAR,1,0\n", {},
     in_linker(2, 2) + "Error: dimension number '1' outside of bounds '1' when setting pums column.", {}},
    {"PERSONVAR: a negative dimension is out of bounds", "PERSONDIMS,1\nPERSONVAR,-1,0\n", {},
     in_linker(2, 2) + "dimension'-1' outside of bounds '1' when setting person pums column.", {}},
    {"HHMARGVAR: dimension out of bounds", "HHDIMS,2,2\nHHMARGVAR,2,0,0,1,1\n", {},
     in_linker(2, 2) + "dimension '2' outside of bounds '2' when setting sf3 column.", {}},
    {"PERSONMARGVAR: dimension out of bounds", "PERSONMARGVAR,0,0,0,1,1\n", {},
     in_linker(1, 2) + "Error: dimension '0' outside of bounds '0' when setting person sf3 column.", {}},
    {"HHMARGVAR: index out of bounds", "HHDIMS,2\nHHMARGVAR,0,2,0,1,1\n", {},
     in_linker(2, 3) + "index '2' outside of dimension bounds '2' when setting sf3 column for dimension '0'.", {}},
    {"PERSONMARGVAR: a negative index is out of bounds", "PERSONDIMS,1,3\nPERSONMARGVAR,1,-1,0,1,1\n", {},
     in_linker(2, 3) + "Error: index '-1' outside of dimension bounds '3' when setting person sf3 column for dimension '1'.",
     {}},
    {"TESTHHMARGVAR: index out of the test dimension", "TESTHHDIMS,1\nTESTHHMARGVAR,0,1,0,1,1\n", {},
     in_linker(2, 3) + "index outside of dimension bounds when setting test sf3 column.", {}},
    {"TESTPERSONMARGVAR: index out of the test dimension", "TESTPERSONMARGVAR,0,0,0,1,1\n", {},
     in_linker(1, 3) + "Error: index outside of dimension bounds when setting test sf3 column.", {}},
    {"a line without its column", "HHDIMS,1\nHHVAR,0\n", {},
     "requested token 2 is out of bounds for line 2 ('HHVAR,0') of file \"@C/linker.txt\"", {}},
};

// The separator goes only between items, so {"a","b"} with "," gives "a,b", and an empty vector
// gives "".
std::string joined(const std::vector<std::string>& items, const char* separator)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? separator : "") + items[i];
    return text;
}

// Prints integer columns, for example {3,4,7} as "3,4,7"; unset id columns show as -1, as in
// "-1,0,0".
std::string joined(const std::vector<int>& values)
{
    std::vector<std::string> items;
    for (int value : values) items.push_back(std::to_string(value));
    return joined(items, ",");
}

// Returns the printed answer, or the error message when the lookup throws, so one expected string
// in the table covers both outcomes.
std::string answer_of(const Popsyn_File_Linker_Implementation& linker, const Lookup& q,
                      const std::vector<std::string>& logged)
{
    std::ostringstream answer;
    // Running the switch inside error_of turns a thrown error into the answer instead of a test
    // failure; anything already printed is dropped, because a non-empty error wins.
    const std::string error = error_of([&] {
        // Truncation toward zero: an at of 2 gives index 2, while INDEX below uses the double
        // itself so values like 1.99 and 99.5 reach the linker unchanged.
        const int index = static_cast<int>(q.at);
        switch (q.ask)
        {
        case Ask::DIMENSIONS: answer << linker.number_of_dimensions(q.household); break;
        case Ask::CATEGORIES: answer << linker.number_of_categories(q.dimension, q.household, q.test); break;
        case Ask::PUMS: answer << linker.get_pums_column(q.dimension, q.household, q.test); break;
        case Ask::SF3: answer << linker.get_sf3_column(q.dimension, index, q.household, q.test); break;
        // Prints "low,high", so the category [3,100) of household dimension 0 gives "3,100".
        case Ask::RANGE:
            answer << linker.low(q.dimension, index, q.household, q.test) << ','
                   << linker.high(q.dimension, index, q.household, q.test);
            // range takes no test flag, so its agreement with low and high is checked only for
            // main dimensions.
            if (!q.test)
            {
                const PopSyn::High_Low& range = linker.range(q.dimension, index, q.household);
                EXPECT_EQ(range.low, linker.low(q.dimension, index, q.household, false));
                EXPECT_EQ(range.high, linker.high(q.dimension, index, q.household, false));
            }
            break;
        case Ask::INDEX: answer << linker.find_index_in_dimension(q.dimension, q.at, q.household, q.test); break;
        case Ask::DATA: answer << joined(linker.data_columns(q.household)); break;
        // One flag picks between two different accessors: households report their REGION columns
        // and persons their PERSON columns.
        case Ask::IDS: answer << joined(q.household ? linker.region_columns() : linker.person_columns()); break;
        case Ask::ZONE_IDS: answer << joined(linker.zone_columns()); break;
        // An unset file prints as an empty item, which is why a case naming only the household
        // file expects "@W/hh.csv,,".
        case Ask::FILES:
            answer << joined({linker.household_file().string(), linker.person_file().string(),
                              linker.zone_file().string()},
                             ",");
            break;
        // Asks nothing of the linker: it prints the INFO messages captured while the linker was
        // constructed, one per line.
        case Ask::LOGGED: answer << joined(logged, "\n"); break;
        }
    });
    return error.empty() ? answer.str() : error;
}

class PopsynFileLinkerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Sets up the test logger before any linker is built, so that the Log_Capture in each case
        // has a logger whose events it can collect.
        velmora::Velmora_Logging_Interface::setup_test_logger();
        // The process id in the folder name keeps separate test processes from sharing a tree.
        root = fs::temp_directory_path() / ("velmora_popsyn_linker_" + std::to_string(::getpid()));
        // Each case moves the working directory into root, so the starting directory is kept and
        // restored in TearDown.
        previous = fs::current_path();
    }
    void TearDown() override
    {
        // The directory is restored before the tree is removed, because the current directory lies
        // inside root.
        fs::current_path(previous);
        fs::remove_all(root);
    }

    // @C stands for the linker file's folder, @W for the working directory.
    std::string placed(std::string text) const
    {
        // Takes text by value and edits the copy, replacing every @C with root/control and every
        // @W with root/work.
        for (const auto& [mark, folder] : {std::pair{"@C", root / "control"}, std::pair{"@W", root / "work"}})
            for (auto p = text.find(mark); p != std::string::npos; p = text.find(mark, p))
                text.replace(p, 2, folder.string());
        return text;
    }

    // The temporary tree holding control and work; it is emptied before each case and removed
    // after the test.
    fs::path root;
    // The working directory from before the test, which TearDown returns to.
    fs::path previous;
};

TEST_F(PopsynFileLinkerTest, ReadsTheLinkerFileAndAnswersLookups)
{
    // Cases share one fixture, so each iteration rebuilds the tree itself rather than relying on
    // SetUp.
    for (const Case& c : cases)
    {
        // Adds the case name to any failure reported inside this iteration.
        SCOPED_TRACE(c.name);
        // Clears the previous case's files so that a lookup cannot find something written for
        // another case.
        fs::remove_all(root);
        fs::create_directories(root / "control");
        fs::create_directories(root / "work");
        // Makes root/work the working directory, which is what @W stands for and where a
        // bare-named linker file resolves.
        fs::current_path(root / "work");
        // A bare relative name makes the linker file's own folder the working directory, as the
        // in_working_directory case expects.
        const fs::path linker_file = c.in_working_directory ? "linker.txt" : root / "control" / "linker.txt";
        // A case without linker text writes no file, so construction fails to open it. Binary mode
        // writes the tabs and newlines exactly as given.
        if (c.linker) std::ofstream(linker_file, std::ios::binary) << *c.linker;
        // File names are relative to root and begin with control/ or work/, choosing which folder
        // each lands in.
        for (const auto& [name, text] : c.files) std::ofstream(root / name, std::ios::binary) << text;

        // Stays empty when construction throws, which is how the lookups get skipped below.
        std::optional<Popsyn_File_Linker_Implementation> linker;
        std::vector<std::string> logged;
        {
            // Scoped so that only events logged while constructing this linker are captured.
            Log_Capture log;
            // The construction's error message must match the case's placed error exactly; ""
            // means it must not throw.
            EXPECT_EQ(error_of([&] { linker.emplace(linker_file); }), placed(c.error));
            // Only INFO events count, so any messages at other priorities do not appear in the
            // LOGGED answer.
            for (const auto& event : log.events())
                if (event.priority == log4cpp::Priority::INFO) logged.push_back(event.message);
        }
        // A reading error leaves no linker; such cases list no lookups anyway.
        if (!linker) continue;
        // The extra text names the ask by its enum number, plus its dimension and at, to tell
        // apart lookups in the same case.
        for (const Lookup& q : c.lookups)
            EXPECT_EQ(answer_of(*linker, q, logged), placed(q.answer))
                << "ask " << static_cast<int>(q.ask) << " dimension " << q.dimension << " at " << q.at;
    }
}
} // namespace

namespace
{
// A named pipe would hold the reading at its opening until a writer came, a device would never end: the linker
// file and the files it names must be regular files.
TEST_F(PopsynFileLinkerTest, OnlyRegularFilesAreRead)
{
    // Only control is needed: the pipe stands beside the linker file that names it.
    fs::create_directories(root / "control");
    // Creates a named pipe at this path; made() reports whether that succeeded.
    const velmora::test::Named_Pipe pipe(root / "control" / "pipe.csv");
    // ASSERT stops the test here, because without a pipe the expectations below would test
    // nothing.
    ASSERT_TRUE(pipe.made());
    // The linker file itself is the pipe, so construction must refuse it by its type instead of
    // blocking on the open.
    EXPECT_EQ(error_of([&] { Popsyn_File_Linker_Implementation linker(pipe.path()); }),
              "population synthesis linker file \"" + pipe.path().string() + "\" is a named pipe, not a file");
    // A regular linker file that names the pipe, so the check also covers files found beside the
    // linker file.
    std::ofstream(root / "control" / "linker.txt") << "HHFILE,pipe.csv\n";
    // Construction is expected to fail on the named file, and the message names both the file and
    // the linker file.
    EXPECT_EQ(error_of([&] { Popsyn_File_Linker_Implementation linker(root / "control" / "linker.txt"); }),
              "File \"pipe.csv\" of linker file \"" + (root / "control" / "linker.txt").string() +
                  "\" is a named pipe, not a file");
}
} // namespace
