#pragma once
// Text and container helpers: containers written into messages, word splitting, and sums, sorts and searches
// through a member function or a key function.
#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <iterator>
#include <vector>

#include "core/Runtime_Error.h"
#include "core/units.h"

// Replaces the list by the words of the text: runs of tab, carriage return, blank and comma separate words;
// no word is empty.
void string_split(std::vector<std::string>& list, const std::string& text);

// A text inside a message: at most limit characters (UTF-8 code points; a byte that is part of none counts as
// one), a longer text cut there and followed by "... (<n> characters)". For a text that messages made; a text the
// user gave is escaped as below.
std::string shorten_for_message(const std::string& text, std::size_t limit = 200);

// A text the user or a data file gave (a key, a value, a path, an argument, a type code) as a message quotes it:
// shortened as above, with backslashes, control characters (C0, DEL, C1), the line and paragraph separators, the
// bidirectional controls and the byte order mark written as JSON escapes ("\\", "\n", "\u0000", "\u2028") and
// bytes that are no UTF-8 as "\xc3", so that it cannot end the message's line, reorder what a reader sees or put
// a byte the log cannot show. Other UTF-8 text shows as typed.
std::string escape_for_message(const std::string& text, std::size_t limit = 200);

// The characters of a path that messages show: only a path longer than any the system can open is cut.
inline constexpr std::size_t message_path_limit = 4096;

// A path as messages write it: escaped as above, in double quotes, inner double quotes escaped ("\"").
std::string quoted(const std::filesystem::path& path, std::size_t limit = message_path_limit);

// "{key:value,...}" in key order: ints in decimal, floats with six decimals, bools as 1 or 0.
template <class V>
std::string to_string(const std::map<std::string, V>& map)
{
    std::string text = "{";
    for (auto it = map.begin(); it != map.end(); ++it)
    {
        if (it != map.begin()) text += ',';
        text += it->first + ':' + std::to_string(it->second);
    }
    return text + '}';
}

// "(first,second)".
std::string to_string(const std::pair<int, int>& pair);

namespace velmora_utils_detail
{
inline std::string element_text(const std::string& s) { return s; }
inline std::string element_text(const std::pair<int, int>& p) { return to_string(p); }
template <class U, class T>
std::string element_text(const units::unit_t<U, T>& q)
{
    return units::to_string(q);
}
template <class T>
std::string element_text(const T& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}
} // namespace velmora_utils_detail

// "[a<separator>b...]"; "[]" when empty.
template <class Container>
std::string to_string_container(const Container& container, const std::string& separator)
{
    std::string text = "[";
    bool first = true;
    for (const auto& element : container)
    {
        if (!first) text += separator;
        first = false;
        text += velmora_utils_detail::element_text(element);
    }
    return text + ']';
}

template <class Container>
std::string to_string(const Container& container, const std::string& separator)
{
    return to_string_container(container, separator);
}

// Sum of the member function over a container of object pointers.
template <class Container, class Member_Function>
int sum(const Container& container, Member_Function function)
{
    int total = 0;
    for (const auto& element : container) total += std::invoke(function, element);
    return total;
}

inline int sum(const std::deque<int>& values)
{
    int total = 0;
    for (int v : values) total += v;
    return total;
}

// Sorts in place so that the keys ascend; elements with equal keys end in no particular order.
template <class Container, class Key>
void sort_by(Container& container, Key key)
{
    if (container.empty()) return;
    std::sort(container.begin(), container.end(), [&key](const auto& a, const auto& b) { return key(a) < key(b); });
}

// The first element of a container of object pointers whose member function holds; end() when none does.
template <class Container, class Member_Function>
auto find_if(Container& container, Member_Function predicate)
{
    return std::find_if(container.begin(), container.end(),
                        [&predicate](const auto& element) { return std::invoke(predicate, element); });
}

// The mapped value of the key; a missing key is a runtime error whose message the builder makes.
namespace velmora
{
// The function applied to each element, in order.
template <class Sequence, class Function>
auto fmap(const Sequence& sequence, Function function)
{
    std::vector<std::decay_t<decltype(function(*std::begin(sequence)))>> result;
    result.reserve(std::size(sequence));
    for (const auto& element : sequence) result.push_back(function(element));
    return result;
}
} // namespace velmora

template <class Map, class Message_Builder, std::enable_if_t<std::is_invocable_v<Message_Builder&>, int> = 0>
auto& getOrThrow(Map& map, const typename Map::key_type& key, Message_Builder message)
{
    auto it = map.find(key);
    if (it == map.end()) RAISE_ERROR("libs/core/Velmora_Utils", 227, message());
    return it->second;
}

// The mapped value of the key; a missing key is a runtime error with the given message.
template <class Map>
auto& getOrThrow(Map& map, const typename Map::key_type& key, const std::string& message)
{
    auto it = map.find(key);
    if (it == map.end()) RAISE_ERROR("libs/core/Velmora_Utils", 234, message);
    return it->second;
}
