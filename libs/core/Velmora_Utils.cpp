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
