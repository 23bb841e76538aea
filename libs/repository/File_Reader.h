#pragma once
// Delimited text files: a line reader that splits at any character of a delimiter set, a writer of
// string-stream buffers, the split of a file name into its parts, and whether two paths name one file.
#include <filesystem>
#include <fstream>
#include <functional>
#include <istream>
#include <sstream>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"

namespace File_IO
{
// Reads the next line and drops one trailing carriage return, so that Windows line ends read like Unix ones.
std::istream& cross_getline(std::istream& in, std::string& line);

// Splits at every delimiter character; adjacent delimiters give empty tokens, so n delimiters give n + 1 tokens.
void split_line(const std::string& line, const std::string& delimiters, std::vector<std::string>& tokens);

// How a token reads as a decimal integer of a range.
enum class Integer_Token
{
    valid,
    not_integer,
    out_of_range
};

// The whole token (surrounding blanks aside) as a decimal integer in [lowest, highest]; `value` is set only when
// it is valid. Digits past the range, however many, are out of range rather than no integer.
Integer_Token parse_integer(const std::string& token, long long lowest, long long highest, long long& value);

// The whole token (surrounding blanks aside) by stream extraction.
template <class T>
bool parse_token(const std::string& token, T& value)
{
    std::istringstream in(token);
    in >> value;
    if (in.fail()) return false;
    in >> std::ws;
    return in.eof();
}

// "a named pipe", "a directory", "a character device" and the like for an entry that is there and is not a
// regular file; null for a regular file or when nothing is there.
const char* not_a_regular_file(const std::filesystem::path& path);

// The path made absolute and resolved as far as it exists; only made absolute where the system cannot resolve it.
std::filesystem::path resolved_path(const std::filesystem::path& path);

// Whether two paths name one file: the same file when both exist, else the same path once resolved.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// The longest line a File_Reader takes, in characters (1 MiB): a longer one is a runtime error naming the
// file and the line, so that input without line ends (/dev/zero, a binary file) cannot fill the memory.
inline constexpr std::size_t max_line_length = std::size_t(1) << 20;

class File_Reader
{
public:
    File_Reader() = default;
    ~File_Reader() { Close(); }
    File_Reader(const File_Reader&) = delete;
    File_Reader& operator=(const File_Reader&) = delete;

    // A file that cannot be opened, or a directory, is a runtime error, so the result is always true. A named pipe
    // is read as it comes (a trips file from a process substitution); callers that must not wait for a writer
    // check not_a_regular_file first.
    bool Open(const std::filesystem::path& path, bool has_header, const std::string& delimiters);

    // The next record; lines with fewer tokens than a non-empty header are skipped, each after a call of the
    // short-line handler (when set), which sees the skipped line through the reader.
    bool Read();
    void On_Short_Line(std::function<void(const File_Reader&)> handler) { _on_short_line = std::move(handler); }

    const std::string& Get_Token(int index) const;

    // A token that is not wholly a value of T, or an integer outside T's range, is a runtime error naming the file,
    // the line and the field (counted from 1).
    template <class T>
    T Get_Data(int index) const
    {
        const std::string& token = Get_Token(index);
        if constexpr (std::is_integral_v<T>)
        {
            static_assert(sizeof(T) < sizeof(long long) || std::is_signed_v<T>, "read wider integers as long long");
            long long value = 0;
            const auto read = parse_integer(token, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), value);
            if (read == Integer_Token::out_of_range)
                raise_bad_field(index, "is outside the range " + std::to_string(std::numeric_limits<T>::min()) + " to " +
                                           std::to_string(std::numeric_limits<T>::max()));
            if (read != Integer_Token::valid) raise_bad_field(index, "is not a number");
            return static_cast<T>(value);
        }
        else
        {
            T value{};
            if (!parse_token(token, value)) raise_bad_field(index, "is not a number");
            return value;
        }
    }

    const std::vector<std::string>& Get_Header() const { return _header; }
    const std::vector<std::string>& Get_Tokens() const { return _tokens; }
    const std::string& Get_Line() const { return _line; }
    const std::string& Get_File_Name() const { return _file_name; }
    // Number of the current line in the file, counting from 1 and including the header and skipped lines.
    long long Get_Line_Number() const { return _line_number; }
    bool Is_Open() const { return _open; }

    void Close();

private:
    // The next line, counted, without its line feed (nor a carriage return before it); false when none is
    // left. A line longer than max_line_length is a runtime error.
    bool next_line();

    // "field <index + 1> ('<token>') in line <n> of file <name> <what>" as a runtime error.
    [[noreturn]] void raise_bad_field(int index, const std::string& what) const;

    // A file buffer whose every refill from a file that may keep the reader waiting (a named pipe) is a marked
    // wait, so that a run ending on a stop signal can claim it.
    class Waiting_File_Buffer : public std::filebuf
    {
    public:
        bool may_wait = false;

    protected:
        int_type underflow() override;
    };

    Waiting_File_Buffer _buffer;
    std::istream _in{&_buffer};
    std::string _file_name;
    std::string _line;
    std::vector<std::string> _tokens;
    std::vector<std::string> _header;
    bool _open = false;
    std::string _delimiters;
    long long _line_number = 0;
    std::function<void(const File_Reader&)> _on_short_line;
};

class File_Writer
{
public:
    File_Writer() = default;
    ~File_Writer() { Close(); }
    File_Writer(const File_Writer&) = delete;
    File_Writer& operator=(const File_Writer&) = delete;

    // Creates or truncates the file. A file that cannot be opened is a runtime error: results must not be
    // lost while the run carries on.
    bool Open(const std::string& file_name);

    // Writes the buffer's text unchanged and empties the buffer for further appending.
    template <class Buffer>
    void Write(Buffer& buffer)
    {
        outfile << buffer.str();
        buffer.str("");
        buffer.clear();
    }

    // As Write, followed by one line feed.
    template <class Buffer>
    void Write_Line(Buffer& buffer)
    {
        Write(buffer);
        outfile << '\n';
    }

    void Close();
    bool Is_Open() const { return _open; }

    // Callers may write to the file directly (e.g. header lines).
    std::ofstream outfile;

private:
    bool _open = false;
};

// A file name split into directory, name, extension and database prefix. Only the file name is split, so
// dots and hyphens in directory names do not matter.
class File_Info
{
public:
    explicit File_Info(const char* name);

    std::string directory;  // the full path up to its last separator
    std::string name;       // the file name without its extension
    std::string extension;  // after the file name's first '.'; empty when there is none
    std::string full_path;  // the given name made absolute (not normalised)
    std::string db_prefix;  // for "sqlite" files: the full path up to the file name's last '-'
};
} // namespace File_IO
