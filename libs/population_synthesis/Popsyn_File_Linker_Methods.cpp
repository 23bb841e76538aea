// Reading a linker file and answering lookups by dimension and category.
#include <map>
#include <sstream>

#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"
#include "population_synthesis/Popsyn_File_Linker_Implementation.h"
#include "repository/File_Reader.h"

namespace fs = std::filesystem;

namespace PopSyn
{
namespace Implementations
{
namespace
{
// What a keyword line does; the file it concerns and whether it is about the test dimension complete it.
enum class Action
{
    FILE_NAME,   // the file's path and the column names of its header
    DIMENSIONS,  // one dimension per field, with that many categories
    DATA,        // integers appended to the data columns
    VARIABLE,    // dimension, sample column
    MARGINAL,    // dimension, category index, low, high, marginals column
    ID_COLUMNS   // REGION, PERSON, ZONE: the file's own columns
};

// The file field uses File_Kind's numbering, so read_line compares it with HOUSEHOLD and indexes
// _files, _lookups and _id_columns with it directly.
struct Keyword
{
    Action action;
    int file;  // 0 households, 1 persons, 2 zones
    bool test;
};

// The table is built once, on first use. Keywords are matched exactly and case-sensitively, and
// any other first field makes read_line throw.
const std::map<std::string, Keyword>& keywords()
{
    static const std::map<std::string, Keyword> table{
        {"HHFILE", {Action::FILE_NAME, 0, false}},
        {"PERSONFILE", {Action::FILE_NAME, 1, false}},
        {"ZONEFILE", {Action::FILE_NAME, 2, false}},
        {"HHDIMS", {Action::DIMENSIONS, 0, false}},
        {"PERSONDIMS", {Action::DIMENSIONS, 1, false}},
        {"TESTHHDIMS", {Action::DIMENSIONS, 0, true}},
        {"TESTPERSONDIMS", {Action::DIMENSIONS, 1, true}},
        {"REGION", {Action::ID_COLUMNS, 0, false}},
        {"PERSON", {Action::ID_COLUMNS, 1, false}},
        {"ZONE", {Action::ID_COLUMNS, 2, false}},
        {"HHDATA", {Action::DATA, 0, false}},
        {"PERSONDATA", {Action::DATA, 1, false}},
        {"HHVAR", {Action::VARIABLE, 0, false}},
        {"TESTHHVAR", {Action::VARIABLE, 0, true}},
        {"PERSONVAR", {Action::VARIABLE, 1, false}},
        {"TESTPERSONVAR", {Action::VARIABLE, 1, true}},
        {"HHMARGVAR", {Action::MARGINAL, 0, false}},
        {"TESTHHMARGVAR", {Action::MARGINAL, 0, true}},
        {"PERSONMARGVAR", {Action::MARGINAL, 1, false}},
        {"TESTPERSONMARGVAR", {Action::MARGINAL, 1, true}},
    };
    return table;
}

// Dimension numbers and category indices are compared unsigned: a negative one is out of bounds.
bool outside(int value, std::size_t count)
{
    // Example: -1 converts to the largest size_t, so outside(-1, 5) is true, as is outside(5, 5).
    return static_cast<std::size_t>(value) >= count;
}
} // namespace

void Popsyn_File_Linker_Implementation::Categories::resize(std::size_t count)
{
    // Indices that remain keep their ranges and columns. New marginal columns start at -1, and new
    // ranges are {0, 0}, which hold no value.
    ranges.resize(count);
    marginal_columns.resize(count, -1);
}

Popsyn_File_Linker_Implementation::Popsyn_File_Linker_Implementation(const fs::path& linker_file)
{
    Read_Linker_File(linker_file);
}

// Lines are handled in file order, so the lines a keyword needs must come first. For example, a
// file line must precede any line that names its columns, and a DIMS line must precede the VAR and
// MARGVAR lines of its dimensions. Nothing is cleared before reading, so a second call appends
// dimensions and data columns to those already held.
void Popsyn_File_Linker_Implementation::Read_Linker_File(const fs::path& linker_file)
{
    if (const char* kind = File_IO::not_a_regular_file(linker_file))
        THROW_EXCEPTION("population synthesis linker file " << quoted(linker_file) << " is " << kind << ", not a file");
    File_IO::File_Reader reader;
    reader.Open(linker_file, false, ",\t");
    // The messages name the file (and the line) only while it is read, also when reading it fails.
    struct Reading
    {
        Popsyn_File_Linker_Implementation& linker;
        // The destructor also runs when an exception leaves the function, so where() stops naming
        // the file or line once reading ends either way.
        ~Reading()
        {
            linker._reader = nullptr;
            linker._linker_file.clear();
        }
    } reading{*this};
    _linker_file = linker_file;
    _reader = &reader;
    while (reader.Read())
    {
        const std::string& keyword = reader.Get_Token(0);
        // A comment's '#' must be the first character of the first field.
        if (keyword.empty() || keyword[0] == '#') continue;
        read_line(reader, linker_file);
    }
    // With the reader cleared, check_mapped's messages name the file but no line. _linker_file
    // stays set until the destructor of reading runs.
    _reader = nullptr;
    reader.Close();
    // Only the declared dimensions are checked. The test dimensions may stay unmapped.
    check_mapped(true);
    check_mapped(false);
}

std::string Popsyn_File_Linker_Implementation::where(int field) const
{
    // Field numbers count the keyword as field 1, so callers pass the token index plus 1. Example:
    // in "HHVAR 0 AGE", an unknown AGE (token 2) is reported as field 3.
    if (_linker_file.empty()) return "";
    std::ostringstream text;
    text << "population synthesis linker file " << quoted(_linker_file);
    if (_reader != nullptr)
    {
        text << ", line " << _reader->Get_Line_Number();
        if (field > 0) text << ", field " << field;
    }
    text << ": ";
    return text.str();
}

// Each field after the keyword is one dimension's category count. Example: "HHDIMS 3 5" appends
// two household dimensions, with 3 and 5 categories, all unmapped. On a test line every count
// resizes the same test dimension, so only the last count takes effect.
void Popsyn_File_Linker_Implementation::add_dimensions(const File_IO::File_Reader& reader, bool household, bool test)
{
    Dimension_Set& set = kind(household);
    const int fields = static_cast<int>(reader.Get_Tokens().size());
    const std::string& keyword = reader.Get_Token(0);
    for (int field = 1; field < fields; ++field)
    {
        const int count = reader.Get_Data<int>(field);
        if (count < 0 || count > most_categories)
            THROW_EXCEPTION(where(field + 1) << keyword << " count " << count << " is outside 0 to " << most_categories
                                             << ", the categories a control dimension may have");
        if (test)
        {
            set.test.resize(static_cast<std::size_t>(count));
            continue;
        }
        // The bound covers dimensions declared on earlier lines too, so the 33rd dimension throws
        // whichever DIMS line declares it.
        if (set.categories.size() >= static_cast<std::size_t>(most_dimensions))
            THROW_EXCEPTION(where(field + 1) << keyword << " declares more than " << most_dimensions << " "
                                             << (household ? "household" : "person") << " dimensions");
        set.categories.emplace_back(static_cast<std::size_t>(count));
        set.sample_columns.push_back(-1);
    }
    // A test DIMS line unmaps the test sample column, even when it has no counts.
    if (test) set.test_sample_column = -1;
}

void Popsyn_File_Linker_Implementation::read_line(const File_IO::File_Reader& reader, const fs::path& linker_file)
{
    const std::string& word = reader.Get_Token(0);
    const auto found = keywords().find(word);
    if (found == keywords().end())
        THROW_EXCEPTION(where(1) << "Error, unrecognized keyword '" << escape_for_message(word)
                                 << "' in population synthesis settings file.");
    const Keyword& keyword = found->second;
    const bool household = keyword.file == HOUSEHOLD;
    const int fields = static_cast<int>(reader.Get_Tokens().size());
    const auto number = [&reader](int field) { return reader.Get_Data<int>(field); };
    // Resolves the field's text in the header of the given file. Callers pass the zone file for
    // marginals columns and the keyword's own sample file for variables and identifier columns.
    const auto column = [&reader, this](int field, int file) {
        return get_col_index(reader.Get_Token(field), _lookups[file], where(field + 1));
    };
    switch (keyword.action)
    {
    case Action::FILE_NAME:
        // A later line for the same file replaces its path and lookup. Columns resolved earlier
        // keep the numbers they got from the old header.
        _files[keyword.file] = get_file_relative(reader.Get_Token(1), linker_file);
        _lookups[keyword.file] = read_column_lookup(_files[keyword.file]);
        break;
    case Action::DIMENSIONS:
        add_dimensions(reader, household, keyword.test);
        break;
    case Action::DATA:
        // Data fields are taken as integers only, never as header names.
        for (int field = 1; field < fields; ++field) kind(household).data_columns.push_back(number(field));
        break;
    case Action::VARIABLE:
        set_pums_data_column(number(1), column(2, keyword.file), household, keyword.test);
        break;
    case Action::MARGINAL:
        // Dimension, index, low and high are plain integers. Only the fifth field may be a
        // zone-file header name.
        set_sf3_data_column(number(1), number(2), number(3), number(4), column(5, ZONE), household, keyword.test);
        break;
    case Action::ID_COLUMNS:
    {
        std::vector<int>& columns = _id_columns[keyword.file];
        // The stored vector's size fixes how many fields are read: three for households and
        // persons, two for zones. Any further fields are ignored.
        for (std::size_t i = 0; i < columns.size(); ++i) columns[i] = column(static_cast<int>(i) + 1, keyword.file);
        break;
    }
    }
}

// Dimension and category numbers in the messages are 0-based.
void Popsyn_File_Linker_Implementation::check_mapped(bool household) const
{
    const Dimension_Set& set = kind(household);
    const std::string name = household ? "household" : "person";
    for (std::size_t d = 0; d < set.sample_columns.size(); ++d)
        if (set.sample_columns[d] == -1)
            THROW_EXCEPTION(where() << name << " pums file dimension '" << d
                                 << "' was not defined.  Please add to linker file using the '"
                                 << (household ? "HHVAR" : "PERSONVAR") << "' keyword");
    for (std::size_t d = 0; d < set.categories.size(); ++d)
        for (std::size_t i = 0; i < set.categories[d].marginal_columns.size(); ++i)
            if (set.categories[d].marginal_columns[i] == -1)
                THROW_EXCEPTION(where() << name << " sf3 file dimension,index= '" << d << "," << i
                                     << "' was not defined.  Please add to linker file using the '"
                                     << (household ? "HHMARGVAR" : "PERSONMARGVAR") << "' keyword");
}

// A test mapping ignores the dimension number. Mapping the same dimension twice keeps the last
// column.
void Popsyn_File_Linker_Implementation::set_pums_data_column(int dimension, int column, bool household, bool test)
{
    Dimension_Set& set = kind(household);
    if (test)
    {
        set.test_sample_column = column;
        return;
    }
    const std::size_t count = set.sample_columns.size();
    if (outside(dimension, count))
    {
        if (household)
            THROW_EXCEPTION(where(2) << "Error: dimension number '" << dimension << "' outside of bounds '" << count
                                     << "' when setting pums column.");
        THROW_EXCEPTION(where(2) << "dimension'" << dimension << "' outside of bounds '" << count
                                 << "' when setting person pums column.");
    }
    set.sample_columns[static_cast<std::size_t>(dimension)] = column;
}

// Low and high become doubles, and the range holds low up to but not including high. Example:
// "HHMARGVAR 0 2 18 65 POP18_64" makes household dimension 0, category 2 hold values 18 through
// just under 65. For the test dimension only the index is checked, and the dimension number is
// ignored.
void Popsyn_File_Linker_Implementation::set_sf3_data_column(int dimension, int index, int low, int high,
                                                            int column, bool household, bool test)
{
    Dimension_Set& set = kind(household);
    const std::string error = household ? "" : "Error: ";
    const std::string person = household ? "" : "person ";
    Categories* categories = &set.test;
    if (test)
    {
        if (outside(index, set.test.ranges.size()))
            THROW_EXCEPTION(where(3) << error << "index outside of dimension bounds when setting test sf3 column.");
    }
    else
    {
        if (outside(dimension, set.categories.size()))
            THROW_EXCEPTION(where(2) << error << "dimension '" << dimension << "' outside of bounds '"
                                     << set.categories.size() << "' when setting " << person << "sf3 column.");
        categories = &set.categories[static_cast<std::size_t>(dimension)];
        if (outside(index, categories->ranges.size()))
            THROW_EXCEPTION(where(3) << error << "index '" << index << "' outside of dimension bounds '"
                                  << categories->ranges.size() << "' when setting " << person
                                  << "sf3 column for dimension '" << dimension << "'.");
    }
    const auto i = static_cast<std::size_t>(index);
    categories->ranges[i] = High_Low{static_cast<double>(low), static_cast<double>(high)};
    categories->marginal_columns[i] = column;
}

// For the test dimension, the dimension number is not looked at.
const Popsyn_File_Linker_Implementation::Categories&
Popsyn_File_Linker_Implementation::categories(int dimension, bool household, bool test) const
{
    const Dimension_Set& set = kind(household);
    if (test) return set.test;
    if (outside(dimension, set.categories.size()))
        THROW_EXCEPTION("population synthesis lookup: " << (household ? "household" : "person") << " dimension '"
                                                        << dimension << "' outside of bounds '"
                                                        << set.categories.size() << "'");
    return set.categories[static_cast<std::size_t>(dimension)];
}

// The returned range is a reference into the stored vector. It stays valid only while that
// dimension's categories are not resized.
Popsyn_File_Linker_Implementation::Category
Popsyn_File_Linker_Implementation::category(int dimension, int index, bool household, bool test) const
{
    const Categories& all = categories(dimension, household, test);
    if (outside(index, all.ranges.size()))
    {
        const std::string owner = test ? "test dimension" : "dimension '" + std::to_string(dimension) + "'";
        THROW_EXCEPTION("population synthesis lookup: index '" << index << "' outside of dimension bounds '"
                                                               << all.ranges.size() << "' of "
                                                               << (household ? "household " : "person ") << owner);
    }
    const auto i = static_cast<std::size_t>(index);
    return {all.ranges[i], all.marginal_columns[i]};
}

std::size_t Popsyn_File_Linker_Implementation::number_of_categories(int dimension, bool household, bool test) const
{
    return categories(dimension, household, test).ranges.size();
}

const High_Low& Popsyn_File_Linker_Implementation::range(int dimension, int index, bool household) const
{
    // This always looks up a declared dimension, never the test one.
    return category(dimension, index, household, false).range;
}

double Popsyn_File_Linker_Implementation::low(int dimension, int index, bool household, bool test) const
{
    return category(dimension, index, household, test).range.low;
}

double Popsyn_File_Linker_Implementation::high(int dimension, int index, bool household, bool test) const
{
    return category(dimension, index, household, test).range.high;
}

// The test sample column is -1 until a test VAR line sets it.
int Popsyn_File_Linker_Implementation::get_pums_column(int dimension, bool household, bool test) const
{
    const Dimension_Set& set = kind(household);
    if (test) return set.test_sample_column;
    categories(dimension, household, false);  // the bounds check
    // Indexing sample_columns is in bounds because add_dimensions grows it together with
    // categories.
    return set.sample_columns[static_cast<std::size_t>(dimension)];
}

int Popsyn_File_Linker_Implementation::get_sf3_column(int dimension, int index, bool household, bool test) const
{
    return category(dimension, index, household, test).marginal_column;
}

// When ranges overlap, the lowest index wins. Unmapped {0, 0} ranges never match, and a NaN value
// matches no range and throws. Example: with ranges [0,18), [18,65) and [65,200), the value 18
// gives 1.
int Popsyn_File_Linker_Implementation::find_index_in_dimension(int dimension, double value, bool household,
                                                               bool test) const
{
    const std::vector<High_Low>& ranges = categories(dimension, household, test).ranges;
    for (std::size_t i = 0; i < ranges.size(); ++i)
        if (ranges[i].contains(value)) return static_cast<int>(i);
    THROW_EXCEPTION("Data outside of specified range was observed for dimension='" << dimension << "' and value='"
                                                                                   << value << "'.");
}
} // namespace Implementations
} // namespace PopSyn
