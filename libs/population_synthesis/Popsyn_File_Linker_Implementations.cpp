// Finding the files a linker file names and reading their column names.
#include <sstream>
#include <stdexcept>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"
#include "population_synthesis/Popsyn_File_Linker_Implementation.h"
#include "repository/File_Reader.h"

namespace fs = std::filesystem;

namespace PopSyn
{
namespace Implementations
{
// Looks beside the linker file first, then in the working directory. The linker path is made
// absolute, so a relative linker path is resolved against the working directory. An absolute name
// replaces either base, because path's operator/ returns it unchanged. Example: linker
// "cfg/link.txt" and name "hh.csv" try "<cwd>/cfg/hh.csv" and then "<cwd>/hh.csv".
fs::path Popsyn_File_Linker_Implementation::get_file_relative(const fs::path& name, const fs::path& linker_file)
{
    fs::path found = fs::absolute(linker_file).parent_path() / name;
    if (!fs::exists(found))
    {
        const fs::path working_directory = fs::current_path();
        found = working_directory / name;
        if (!fs::exists(found))
            THROW_EXCEPTION("Could not find file " << quoted(name) << " relative to linker file "
                                                   << quoted(linker_file) << " or current working directory "
                                                   << quoted(working_directory) << ".");
    }
    // This runs after the search, so a directory found beside the linker file throws here rather
    // than falling back to the working directory.
    if (const char* kind = File_IO::not_a_regular_file(found))
        THROW_EXCEPTION("File " << quoted(name) << " of linker file " << quoted(linker_file) << " is " << kind
                                 << ", not a file");
    velmora::Velmora_Logging_Interface::info("Population synthesis linker file " + ::quoted(linker_file) +
                                             ": " + ::quoted(name) + " is read from " + ::quoted(found));
    return found;
}

Popsyn_File_Linker_Implementation::Column_Lookup
Popsyn_File_Linker_Implementation::read_column_lookup(const fs::path& path)
{
    File_IO::File_Reader reader;
    reader.Open(path, true, ",\t");
    // If the reader's line number is still 0 after Open, the open is treated as failed.
    if (reader.Get_Line_Number() == 0) THROW_EXCEPTION("Could not open sample file to read header: " << quoted(path));
    Column_Lookup lookup;
    const auto& header = reader.Get_Header();
    for (std::size_t column = 0; column < header.size(); ++column) lookup[header[column]] = static_cast<int>(column);
    return lookup;
}

int Popsyn_File_Linker_Implementation::get_col_index(const std::string& text, const Column_Lookup& lookup,
                                                     const std::string& where)
{
    // A header name wins over a number. A column literally named "3" gives its own position, not
    // 3.
    if (const auto known = lookup.find(text); known != lookup.end()) return known->second;
    try
    {
        // std::stoi parses a leading integer and ignores what follows, so "12abc" gives 12. Both
        // of its failures, std::invalid_argument and std::out_of_range, derive from
        // std::logic_error and are caught below.
        return std::stoi(text);
    }
    catch (const std::logic_error&)
    {
        // The message lists every known name with its column, in the map's sorted order.
        std::ostringstream names;
        const char* separator = "";
        for (const auto& [name, column] : lookup)
        {
            names << separator << escape_for_message(name) << ':' << column;
            separator = ", ";
        }
        THROW_EXCEPTION(where << "Error: " << escape_for_message(text)
                              << " is not a valid integer or column name - valid lookups are {" << names.str()
                              << "}");
    }
}
} // namespace Implementations
} // namespace PopSyn
