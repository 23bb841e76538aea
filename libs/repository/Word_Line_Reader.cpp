/*
 * Reads a word-separated text file one line at a time and turns words into checked values. The
 * constructor counts the lines once and rewinds; `next` then loads each line in turn and splits it
 * into `_words`. The accessors `word`, `integer`, `real` and `line_count` read from the current
 * line, and every rejection goes through `refuse`, which adds the file kind, name and current line
 * number to the message.
 */
#include "repository/Word_Line_Reader.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <sstream>
#include <utility>

#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"
#include "repository/File_Reader.h"

namespace File_IO
{
Word_Line_Reader::Word_Line_Reader(std::istream& in, std::string kind, std::filesystem::path file)
    : _in(in), _kind(std::move(kind)), _file(std::move(file))
{
    // `tellg` returns -1 on streams that cannot seek, such as pipes, and the count below needs to
    // rewind.
    const std::istream::pos_type start = in.tellg();
    if (start == std::istream::pos_type(-1))
        THROW_EXCEPTION(_kind << " " << quoted(_file) << " cannot be read from its start: it must be a regular file");
    // The count is one more than the number of newlines, so "a\nb\n" counts 3 lines, the last of
    // them empty.
    _lines = 1 + std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
    // Counting reads to end of file and sets eofbit; it is cleared before the seek back to the
    // start.
    in.clear();
    in.seekg(start);
}

bool Word_Line_Reader::next()
{
    // A stop signal ends a start-up that reads many lines as it goes.
    velmora::stop_point();
    _line.clear();
    _words.clear();
    ++_line_number;
    // `next` stops after the counted number of lines; the last line is read even when it has no
    // newline.
    if (_line_number > _lines) return false;
    cross_getline(_in, _line);
    string_split(_words, _line);
    return true;
}

const std::string& Word_Line_Reader::word(std::size_t index, const std::string& field) const
{
    if (index >= _words.size()) refuse(field + " is missing");
    return _words[index];
}

std::int64_t Word_Line_Reader::integer(std::size_t index, const std::string& field, std::int64_t lowest,
                                       std::int64_t highest) const
{
    const std::string& text = word(index, field);
    long long value = 0;
    // Parsed as `long long`, then range-checked against the inclusive bounds.
    if (!parse_token(text, value)) refuse(field + " \"" + escape_for_message(text) + "\" is not an integer");
    if (value < lowest) refuse(field + " " + text + " is below " + std::to_string(lowest));
    if (value > highest) refuse(field + " " + text + " is above " + std::to_string(highest));
    return value;
}

float Word_Line_Reader::real(std::size_t index, const std::string& field, float lowest) const
{
    const std::string& text = word(index, field);
    float value = 0;
    // Infinities and NaN are rejected together with text that is not a number.
    if (!parse_token(text, value) || !std::isfinite(value))
        refuse(field + " \"" + escape_for_message(text) + "\" is not a number");
    if (value < lowest)
    {
        std::ostringstream bound;
        bound << lowest;
        refuse(field + " " + text + " is below " + bound.str());
    }
    return value;
}

std::int64_t Word_Line_Reader::line_count(std::size_t index, const std::string& field) const
{
    // A count can be at most the number of lines still unread, so a negative count or one too
    // large is refused before anything loops on it.
    const std::int64_t count = integer(index, field, 0, std::numeric_limits<std::int64_t>::max());
    if (count > lines_left())
        refuse(field + " " + std::to_string(count) + " is more than the lines left in the file (" +
               std::to_string(lines_left()) + ")");
    return count;
}

std::string Word_Line_Reader::where() const
{
    std::ostringstream text;
    text << _kind << " " << quoted(_file) << ", line " << _line_number;
    return text.str();
}

void Word_Line_Reader::refuse(const std::string& message) const { THROW_EXCEPTION(where() << ": " << message); }
} // namespace File_IO
