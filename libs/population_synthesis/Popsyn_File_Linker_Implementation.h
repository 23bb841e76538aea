#pragma once
// The linker file of a population synthesis: names the household sample, person sample and zone marginals
// files, declares the control dimensions with their categories, and maps each dimension to its sample column
// and each category (a value range) to its marginals column.
#include <array>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "population_synthesis/Popsyn_Types.h"

namespace File_IO
{
class File_Reader;
}

namespace PopSyn
{
namespace Implementations
{
class Popsyn_File_Linker_Implementation
{
public:
    // Header field name -> 0-based column.
    using Column_Lookup = std::map<std::string, int>;

    // Reads the control file; every declared dimension and category must be mapped.
    explicit Popsyn_File_Linker_Implementation(const std::filesystem::path& linker_file);

    void Read_Linker_File(const std::filesystem::path& linker_file);

    // The header of a sample or marginals file (fields separated by ',' or tab); a repeated name keeps its last
    // column.
    static Column_Lookup read_column_lookup(const std::filesystem::path& path);
    // The column of a header name, else the text as a decimal integer; `where` starts the message of an error.
    static int get_col_index(const std::string& text, const Column_Lookup& lookup, const std::string& where = "");
    // The name beside the linker file, else in the working directory; the path found is logged.
    static std::filesystem::path get_file_relative(const std::filesystem::path& name,
                                                   const std::filesystem::path& linker_file);

    void set_pums_data_column(int dimension, int column, bool household, bool test);
    void set_sf3_data_column(int dimension, int index, int low, int high, int column, bool household, bool test);

    const High_Low& range(int dimension, int index, bool household) const;
    double low(int dimension, int index, bool household, bool test) const;
    double high(int dimension, int index, bool household, bool test) const;
    int get_pums_column(int dimension, bool household, bool test) const;
    int get_sf3_column(int dimension, int index, bool household, bool test) const;
    // The first category, in order, whose range holds the value.
    int find_index_in_dimension(int dimension, double value, bool household, bool test) const;

    // The most categories a control dimension may have. Each category is a value range of the sample variable and
    // a column of the marginals file: census tables split a variable into tens of ranges (a hundred for single
    // years of age), so a thousand is far beyond what a real population needs, and a count that is not one of
    // a real population cannot allocate gigabytes.
    static constexpr int most_categories = 1000;
    // The most control dimensions of households, or of persons. The fitting's table has one cell per combination
    // of their categories: with two categories each, 32 dimensions make four billion cells, where real syntheses
    // control five to ten.
    static constexpr int most_dimensions = 32;

    std::size_t number_of_dimensions(bool household) const { return kind(household).categories.size(); }
    std::size_t number_of_categories(int dimension, bool household, bool test) const;
    const std::vector<int>& data_columns(bool household) const { return kind(household).data_columns; }
    const std::filesystem::path& household_file() const { return _files[HOUSEHOLD]; }
    const std::filesystem::path& person_file() const { return _files[PERSON]; }
    const std::filesystem::path& zone_file() const { return _files[ZONE]; }
    // The columns given by REGION, PERSON and ZONE.
    const std::vector<int>& region_columns() const { return _id_columns[HOUSEHOLD]; }
    const std::vector<int>& person_columns() const { return _id_columns[PERSON]; }
    const std::vector<int>& zone_columns() const { return _id_columns[ZONE]; }

private:
    // The three files; households and persons also index the two dimension sets.
    enum File_Kind
    {
        HOUSEHOLD,
        PERSON,
        ZONE
    };

    // Categories of one dimension: their ranges and marginals columns (-1 until mapped).
    struct Categories
    {
        std::vector<High_Low> ranges;
        std::vector<int> marginal_columns;

        Categories() = default;
        explicit Categories(std::size_t count) : ranges(count), marginal_columns(count, -1) {}
        void resize(std::size_t count);
    };

    // The control dimensions of households or of persons, in declaration order.
    struct Dimension_Set
    {
        std::vector<Categories> categories;
        std::vector<int> sample_columns;  // -1 until mapped
        std::vector<int> data_columns;
        Categories test;
        int test_sample_column = -1;
    };

    struct Category
    {
        const High_Low& range;
        int marginal_column;
    };

    void read_line(const File_IO::File_Reader& reader, const std::filesystem::path& linker_file);
    // Appends dimensions (or sizes the test dimension) from the counts of a DIMS line, each within its bound.
    void add_dimensions(const File_IO::File_Reader& reader, bool household, bool test);
    void check_mapped(bool household) const;
    // While the file is read: "population synthesis linker file <path>, line <n>, field <field>: " (no field
    // when 0); after it: "population synthesis linker file <path>: "; empty for calls outside the reading.
    std::string where(int field = 0) const;

    const Dimension_Set& kind(bool household) const { return _sets[household ? HOUSEHOLD : PERSON]; }
    Dimension_Set& kind(bool household) { return _sets[household ? HOUSEHOLD : PERSON]; }
    // The categories of a dimension, or of the test dimension; a dimension out of bounds is a runtime error.
    const Categories& categories(int dimension, bool household, bool test) const;
    // An index out of the dimension's bounds is a runtime error.
    Category category(int dimension, int index, bool household, bool test) const;

    // The file being read and its reader, for the messages of its errors.
    std::filesystem::path _linker_file;
    const File_IO::File_Reader* _reader = nullptr;

    std::array<Dimension_Set, 2> _sets;
    std::array<std::filesystem::path, 3> _files;
    std::array<Column_Lookup, 3> _lookups;
    // REGION, PERSON and ZONE columns of the household, person and zone files.
    std::array<std::vector<int>, 3> _id_columns{std::vector<int>{-1, 0, 0}, std::vector<int>{-1, 0, 0},
                                                std::vector<int>{-1, -1}};
};
} // namespace Implementations
} // namespace PopSyn
