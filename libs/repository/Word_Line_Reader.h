#pragma once
// A text input file read a line at a time, each line split into words (string_split), for readers that stop at
// the first line that cannot be right: every refusal names the file, the line and the field, and a count of
// lines that follow is bounded by the lines the file still holds.
#include <cstdint>
#include <filesystem>
#include <istream>
#include <limits>
#include <string>
#include <vector>

namespace File_IO
{
class Word_Line_Reader
{
public:
    // Reads the stream from its position on; the lines are the texts between line feeds, so a file that ends
    // with a line feed ends with an empty line. The stream is read once to count them and must be seekable.
    // kind names the file in messages ("Snapshot file"). A stream that cannot be positioned (a pipe) stops the run.
    Word_Line_Reader(std::istream& in, std::string kind, std::filesystem::path file);

    // The next line and its words; false when no line is left, the line and its words then being empty.
    bool next();

    const std::string& line() const { return _line; }
    const std::vector<std::string>& words() const { return _words; }
    // Of the line last read, counting from 1.
    std::int64_t line_number() const { return _line_number; }
    // The lines after the one last read.
    std::int64_t lines_left() const { return _lines - _line_number; }

    // The word at index as an integer between lowest and highest, by default those of 32 bits.
    std::int64_t integer(std::size_t index, const std::string& field,
                         std::int64_t lowest = std::numeric_limits<std::int32_t>::min(),
                         std::int64_t highest = std::numeric_limits<std::int32_t>::max()) const;
    // The word at index as a finite single-precision number, not below lowest.
    float real(std::size_t index, const std::string& field,
               float lowest = std::numeric_limits<float>::lowest()) const;
    // The word at index as the number of lines that follow this one: from 0 to lines_left().
    std::int64_t line_count(std::size_t index, const std::string& field) const;

    // "<kind> <file>, line <n>", for messages.
    std::string where() const;
    // Stops the run with "<where>: <message>".
    [[noreturn]] void refuse(const std::string& message) const;

private:
    const std::string& word(std::size_t index, const std::string& field) const;

    std::istream& _in;
    std::string _kind;
    std::filesystem::path _file;
    std::int64_t _lines = 0;
    std::int64_t _line_number = 0;
    std::string _line;
    std::vector<std::string> _words;
};
} // namespace File_IO
