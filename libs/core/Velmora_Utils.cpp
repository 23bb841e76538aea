#include "core/Velmora_Utils.h"

#include <cstring>

std::string quoted(const std::filesystem::path& path)
{
    std::ostringstream out;
    out << path;
    return out.str();
}

std::string shorten_for_message(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit) return text;
    return text.substr(0, limit) + "... (" + std::to_string(text.size()) + " characters)";
}

std::string escape_for_message(const std::string& text, std::size_t limit)
{
    static const char hex[] = "0123456789abcdef";
    std::string escaped;
    for (const char c : shorten_for_message(text, limit))
    {
        const auto byte = static_cast<unsigned char>(c);
        switch (c)
        {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        case '\t': escaped += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7f)
                escaped += std::string("\\u00") + hex[byte >> 4] + hex[byte & 15];
            else
                escaped += c;
        }
    }
    return escaped;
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
