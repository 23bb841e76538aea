#include "core/Velmora_Utils.h"

#include <algorithm>
#include <cstring>

namespace
{
enum class Message_Form
{
    plain,
    escaped,
    quoted
};

// The length of the well-formed UTF-8 character that starts at the byte, or 0 when none does.
std::size_t character_length(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    if (first < 0x80) return 1;
    const std::size_t length = first < 0xc2 ? 0 : first < 0xe0 ? 2 : first < 0xf0 ? 3 : first < 0xf5 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    // The second byte's range also excludes overlong forms, surrogates and code points past U+10FFFF.
    const unsigned char low = first == 0xe0 ? 0xa0 : first == 0xf0 ? 0x90 : 0x80;
    const unsigned char high = first == 0xed ? 0x9f : first == 0xf4 ? 0x8f : 0xbf;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = at + 2; i < at + length; ++i)
        if ((byte(i) & 0xc0) != 0x80) return 0;
    return length;
}

// The code point of the well-formed UTF-8 character of the given length that starts at the byte.
char32_t code_point(const std::string& text, std::size_t at, std::size_t length)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    char32_t point = length == 1 ? byte(at) : byte(at) & (0x7f >> length);
    for (std::size_t i = at + 1; i < at + length; ++i) point = point << 6 | (byte(i) & 0x3f);
    return point;
}

// Code points that end a line for some readers or change how the text around them shows: C0 and C1 controls,
// DEL, the line and paragraph separators, the bidirectional controls and the byte order mark.
bool is_escaped_code_point(char32_t point)
{
    return point < 0x20 || (point >= 0x7f && point <= 0x9f) || point == 0x2028 || point == 0x2029 ||
           (point >= 0x202a && point <= 0x202e) || (point >= 0x2066 && point <= 0x2069) || point == 0xfeff;
}

// Appends the character of the given length (0: a byte that is part of none) as the form shows it.
void append_shown(std::string& shown, const std::string& text, std::size_t at, std::size_t length, Message_Form form)
{
    static const char hex[] = "0123456789abcdef";
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    const char32_t point = length == 0 ? 0 : code_point(text, at, length);
    if (form == Message_Form::plain)
        shown.append(text, at, std::max<std::size_t>(length, 1));
    else if (length == 0)
        shown += std::string("\\x") + hex[byte >> 4] + hex[byte & 15];
    else if (c == '\\')
        shown += "\\\\";
    else if (c == '"' && form == Message_Form::quoted)
        shown += "\\\"";
    else if (c == '\n')
        shown += "\\n";
    else if (c == '\r')
        shown += "\\r";
    else if (c == '\t')
        shown += "\\t";
    else if (is_escaped_code_point(point))
    {
        shown += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) shown += hex[point >> shift & 15];
    }
    else
        shown.append(text, at, length);
}

// The one way a text enters a message: its first limit characters as the form shows them (quoted: in double
// quotes), then, for a longer text, "... (<n> characters)".
std::string for_message(const std::string& text, std::size_t limit, Message_Form form)
{
    std::string shown = form == Message_Form::quoted ? "\"" : "";
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++characters)
    {
        const std::size_t length = character_length(text, at);
        if (characters < limit) append_shown(shown, text, at, length, form);
        at += std::max<std::size_t>(length, 1);
    }
    if (form == Message_Form::quoted) shown += '"';
    if (characters > limit) shown += "... (" + std::to_string(characters) + " characters)";
    return shown;
}
} // namespace

std::string shorten_for_message(const std::string& text, std::size_t limit)
{
    return for_message(text, limit, Message_Form::plain);
}

std::string escape_for_message(const std::string& text, std::size_t limit)
{
    return for_message(text, limit, Message_Form::escaped);
}

std::string quoted(const std::filesystem::path& path, std::size_t limit)
{
    return for_message(path.string(), limit, Message_Form::quoted);
}

void string_split(std::vector<std::string>& list, const std::string& text)
{
    list.clear();
    static const char separators[] = "\t\r ,";
    // Walked as a C string: an embedded NUL ends the text.
    const char* p = text.c_str();
    while (*p)
    {
        p += std::strspn(p, separators);
        const std::size_t length = std::strcspn(p, separators);
        if (length > 0) list.emplace_back(p, length);
        p += length;
    }
}

std::string to_string(const std::pair<int, int>& pair)
{
    return "(" + std::to_string(pair.first) + "," + std::to_string(pair.second) + ")";
}
