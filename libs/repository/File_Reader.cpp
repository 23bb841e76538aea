/*
 * Reads delimited text line by line into tokens checked against a header, and writes text buffers
 * to files. File_Reader::Open resets the reader and optionally takes the first line as the header;
 * each Read then fills _line and _tokens through next_line and split_line, and Get_Token and
 * Get_Data read from those. The buffer's may_wait flag, set in Open before the file is opened,
 * decides whether later refills are marked as interruptible waits. The free path helpers report
 * non-regular entries and compare paths; File_Info splits a name into its parts.
 */
#include "repository/File_Reader.h"

#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <optional>

namespace File_IO
{
std::istream& cross_getline(std::istream& in, std::string& line)
{
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return in;
}

void split_line(const std::string& line, const std::string& delimiters, std::vector<std::string>& tokens)
{
    tokens.clear();
    std::string::size_type start = 0;
    for (;;)
    {
        const auto p = line.find_first_of(delimiters, start);
        if (p == std::string::npos) break;
        // Example: "a,,b" with "," gives "a", "" and "b"; an empty line gives one empty token.
        tokens.emplace_back(line, start, p - start);
        start = p + 1;
    }
    tokens.emplace_back(line, start);
}

Integer_Token parse_integer(const std::string& token, long long lowest, long long highest, long long& value)
{
    const char* begin = token.c_str();
    char* end = nullptr;
    // strtoll sets errno only on overflow, so a value left from an earlier call would otherwise
    // read as out of range.
    errno = 0;
    const long long parsed = std::strtoll(begin, &end, 10);
    // strtoll skips leading blanks itself; end == begin means no digits were found.
    if (end == begin) return Integer_Token::not_integer;
    while (*end && std::isspace(static_cast<unsigned char>(*end))) ++end;
    // The second test catches an embedded NUL, after which the C string ends before the token
    // does.
    if (*end || end != begin + token.size()) return Integer_Token::not_integer;
    // On overflow strtoll returns LLONG_MIN or LLONG_MAX with ERANGE, so any number of excess
    // digits is reported as out of range.
    if (errno == ERANGE || parsed < lowest || parsed > highest) return Integer_Token::out_of_range;
    value = parsed;
    return Integer_Token::valid;
}

const char* not_a_regular_file(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // The error_code overload does not throw; a missing entry or a failed query gives null, which
    // leaves the error to the opening itself.
    switch (fs::status(path, error).type())
    {
    case fs::file_type::regular:
    case fs::file_type::not_found:
    case fs::file_type::none: return nullptr;
    case fs::file_type::directory: return "a directory";
    case fs::file_type::character: return "a character device";
    case fs::file_type::block: return "a block device";
    case fs::file_type::fifo: return "a named pipe";
    case fs::file_type::socket: return "a socket";
    default: return "no regular file";
    }
}

std::filesystem::path resolved_path(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error).lexically_normal();
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    // weakly_canonical resolves links in the part of the path that exists; on failure the
    // normalised absolute path is returned instead.
    return error ? absolute : resolved;
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code error;
    if (std::filesystem::exists(a, error) && std::filesystem::exists(b, error))
    {
        const bool same = std::filesystem::equivalent(a, b, error);
        if (!error) return same;
    }
    // Used when either file is missing or equivalent fails, so two paths to a file not yet created
    // compare by their resolved spelling.
    return resolved_path(a) == resolved_path(b);
}

bool File_Reader::Open(const std::filesystem::path& path, bool has_header, const std::string& delimiters)
{
    Close();
    // Clears eof and fail left over from the previous file, which would otherwise end Read at
    // once.
    _in.clear();
    _file_name = path.string();
    _delimiters = delimiters;
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        RAISE_ERROR("libs/repository/File_Reader", 183, "file " << quoted(path) << " is a directory, not a file");
    // Set before opening, because opening a named pipe blocks until a writer appears, and
    // underflow reads the flag on every later refill.
    _buffer.may_wait = not_a_regular_file(path) != nullptr;
    {
        // A named pipe waits here for its writer.
        const velmora::Interruptible_Wait wait;
        _buffer.open(path, std::ios::in);
    }
    if (!_buffer.is_open())
        RAISE_ERROR("libs/repository/File_Reader", 183, "file " << quoted(path) << " could not be opened");
    _open = true;
    _line_number = 0;
    _header.clear();
    if (!has_header) return true;
    // The header is split with the same delimiters, and its size becomes the least token count of
    // a record.
    next_line();
    split_line(_line, _delimiters, _tokens);
    _header = _tokens;
    return true;
}

bool File_Reader::Read()
{
    // Without a header every line, even an empty one, is a record, since any token count is at
    // least zero.
    while (_open && !_in.eof())
    {
        // A stop signal ends a start-up that reads many rows as it goes.
        velmora::stop_point();
        if (!next_line()) return false;
        split_line(_line, _delimiters, _tokens);
        if (_tokens.size() >= _header.size()) return true;
        if (_on_short_line) _on_short_line(*this);
    }
    return false;
}

bool File_Reader::next_line()
{
    // Read in pieces, so that a line without end is refused after max_line_length characters.
    char piece[4096];
    _line.clear();
    for (;;)
    {
        _in.getline(piece, sizeof(piece));
        const auto count = static_cast<std::size_t>(_in.gcount());
        const bool line_feed = _in.good(); // read, and counted, but not stored
        // getline sets failbit both when the piece is full with no line feed yet and when nothing
        // was read; only a full piece short of the end continues the line.
        const bool goes_on = count == sizeof(piece) - 1 && _in.fail() && !_in.eof();
        // A line of exactly 4095 characters followed by a line feed still ends here: getline
        // consumes the line feed, so gcount is 4096.
        _line.append(piece, line_feed ? count - 1 : count);
        if (_line.size() > max_line_length)
            THROW_EXCEPTION("line " << _line_number + 1 << " of file " << ::quoted(_file_name)
                                    << " is longer than " << max_line_length
                                    << " characters (1 MiB), the most a line may have");
        if (!goes_on) break;
        // Clears the failbit from a full piece so that the next getline reads on.
        _in.clear();
    }
    // At the end of the file nothing is extracted and failbit is set; an empty line read through
    // its line feed still returns true.
    if (_line.empty() && _in.fail()) return false;
    if (!_line.empty() && _line.back() == '\r') _line.pop_back();
    ++_line_number;
    return true;
}

const std::string& File_Reader::Get_Token(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= _tokens.size())
        RAISE_ERROR("libs/repository/File_Reader", 240,
                    "requested token " << index << " is out of bounds for line " << _line_number << " ('"
                                       << escape_for_message(_line) << "') of file " << ::quoted(_file_name));
    return _tokens[static_cast<std::size_t>(index)];
}

void File_Reader::raise_bad_field(int index, const std::string& what) const
{
    // Get_Token raises its own out-of-bounds error first when index is not a token of the current
    // line.
    RAISE_ERROR("libs/repository/File_Reader", 240,
                "field " << index + 1 << " ('" << escape_for_message(Get_Token(index)) << "') in line "
                         << _line_number << " of file " << ::quoted(_file_name) << " " << what);
}

File_Reader::Waiting_File_Buffer::int_type File_Reader::Waiting_File_Buffer::underflow()
{
    // Only a read that may wait for its data can be claimed: a regular file always has data or its end at hand.
    std::optional<velmora::Interruptible_Wait> wait;
    // The wait lasts only for the refill, since the optional is destroyed on return.
    if (may_wait) wait.emplace();
    return std::filebuf::underflow();
}

void File_Reader::Close()
{
    if (_buffer.is_open()) _buffer.close();
    _open = false;
}

bool File_Writer::Open(const std::string& file_name)
{
    Close();
    outfile.clear();
    // Truncates an existing file; the result is true whenever no exception is thrown.
    outfile.open(file_name, std::ios::out | std::ios::trunc);
    _open = outfile.is_open();
    if (!_open)
        THROW_EXCEPTION("file " << ::quoted(file_name) << " could not be opened");
    return true;
}

void File_Writer::Close()
{
    if (outfile.is_open()) outfile.close();
    _open = false;
}

File_Info::File_Info(const char* given)
{
    full_path = std::filesystem::absolute(given).string();
    const auto separator = full_path.find_last_of("/\\");
    // Example: "/data/run-3.sqlite" gives directory "/data", name "run-3", extension "sqlite" and
    // db_prefix "/data/run". "a.tar.gz" gives extension "tar.gz", which is not treated as sqlite.
    directory = full_path.substr(0, separator);
    const std::string file_name = full_path.substr(separator + 1);
    const auto dot = file_name.find('.');
    // An empty file name, or one that starts with a dot (".", "..", ".sqlite"), has no name to split off.
    if (file_name.empty() || dot == 0)
        RAISE_ERROR("libs/repository/File_Reader", 47,
                    "ERROR: file " << ::quoted(given) << " improperly specified.");
    name = file_name.substr(0, dot);
    if (dot != std::string::npos) extension = file_name.substr(dot + 1);
    if (extension == "sqlite")
    {
        const auto dash = name.find_last_of('-');
        if (dash != std::string::npos) db_prefix = full_path.substr(0, separator + 1 + dash);
    }
}
} // namespace File_IO
