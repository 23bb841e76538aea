/*
 * Reads TNTP networks: a link file whose metadata header ends at <END OF METADATA> and is followed
 * by one ten-field row per link, plus an optional node file of ids and coordinates. Every data row
 * is trimmed by row_content before parsing, and a malformed row, a bad metadata value or a link
 * count mismatch throws a runtime_error naming the file and line.
 */
#include "common/tntp.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velmora::test
{
namespace
{
[[noreturn]] void fail(const std::filesystem::path& file, size_t line, const std::string& what)
{
    // Messages take the form path:12: message.
    throw std::runtime_error(file.string() + ":" + std::to_string(line) + ": " + what);
}

std::ifstream open(const std::filesystem::path& file)
{
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("cannot open TNTP file " + file.string());
    return in;
}

// The row without its trailing ';' and comment, or empty when nothing is left.
std::string row_content(const std::string& line)
{
    // Cuts at the first '~', then at the first ';', then drops leading blanks: "  1 2 3 ; ~ x"
    // becomes "1 2 3 ".
    std::string row = line.substr(0, line.find('~'));
    row = row.substr(0, row.find(';'));
    const auto first = row.find_first_not_of(" \t\r");
    return first == std::string::npos ? std::string() : row.substr(first);
}

int32_t metadata_value(const std::string& line, const std::filesystem::path& file, size_t line_number)
{
    // Reads the number after the tag's closing '>': "<NUMBER OF LINKS> 76" gives 76; a value that
    // does not start with a number throws.
    std::istringstream value(line.substr(line.find('>') + 1));
    int32_t number = 0;
    if (!(value >> number))
        fail(file, line_number, "metadata value is not a number: " + line);
    return number;
}
} // namespace

Tntp_Network read_tntp_links(const std::filesystem::path& net_file)
{
    std::ifstream in = open(net_file);
    Tntp_Network network;
    // Stays -1 unless the metadata declares a count, in which case the check at the end is
    // skipped.
    int32_t declared_links = -1;
    std::string line;
    size_t line_number = 0;
    bool in_metadata = true;
    while (std::getline(in, line))
    {
        ++line_number;
        if (in_metadata)
        {
            // Metadata lines other than these tags are ignored.
            if (line.find("<END OF METADATA>") != std::string::npos)
                in_metadata = false;
            else if (line.find("<NUMBER OF ZONES>") != std::string::npos)
                network.number_of_zones = metadata_value(line, net_file, line_number);
            else if (line.find("<NUMBER OF NODES>") != std::string::npos)
                network.number_of_nodes = metadata_value(line, net_file, line_number);
            else if (line.find("<FIRST THRU NODE>") != std::string::npos)
                network.first_thru_node = metadata_value(line, net_file, line_number);
            else if (line.find("<NUMBER OF LINKS>") != std::string::npos)
                declared_links = metadata_value(line, net_file, line_number);
            continue;
        }
        const std::string row = row_content(line);
        if (row.empty())
            continue;
        std::istringstream fields(row);
        Tntp_Link link;
        // All ten fields must parse in this order; any extra fields after them are ignored.
        if (!(fields >> link.init_node >> link.term_node >> link.capacity >> link.length >> link.free_flow_time >>
              link.b >> link.power >> link.speed >> link.toll >> link.link_type))
            fail(net_file, line_number, "link row does not have ten numeric fields");
        network.links.push_back(link);
    }
    // A file that never ends its metadata fails at its last line.
    if (in_metadata)
        fail(net_file, line_number, "no <END OF METADATA> line");
    if (declared_links >= 0 && static_cast<size_t>(declared_links) != network.links.size())
        fail(net_file, line_number,
             "metadata declares " + std::to_string(declared_links) + " links, file has " +
                 std::to_string(network.links.size()));
    return network;
}

std::vector<Tntp_Node> read_tntp_nodes(const std::filesystem::path& node_file)
{
    std::ifstream in = open(node_file);
    std::vector<Tntp_Node> nodes;
    std::string line;
    size_t line_number = 0;
    while (std::getline(in, line))
    {
        ++line_number;
        const std::string row = row_content(line);
        if (row.empty())
            continue;
        std::istringstream fields(row);
        Tntp_Node node;
        if (!(fields >> node.id >> node.x >> node.y))
        {
            // Only an unparsable row before the first node counts as a header; any later one
            // throws.
            if (nodes.empty())
                continue; // header row
            fail(node_file, line_number, "node row does not have an id and two coordinates");
        }
        nodes.push_back(node);
    }
    return nodes;
}

Tntp_Network read_tntp_network(const std::filesystem::path& folder)
{
    std::filesystem::path net_file, node_file;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    // Sorted, so when several files match, the alphabetically first one wins.
    std::sort(files.begin(), files.end());
    for (const auto& file : files)
    {
        const std::string name = file.filename().string();
        const auto ends_with = [&name](const std::string& suffix) {
            return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
        };
        if (net_file.empty() && ends_with("_net.tntp"))
            net_file = file;
        if (node_file.empty() && ends_with("_node.tntp"))
            node_file = file;
    }
    if (net_file.empty())
        throw std::runtime_error("no *_net.tntp file in " + folder.string());
    Tntp_Network network = read_tntp_links(net_file);
    // A node file is optional; without one, nodes stays empty.
    if (!node_file.empty())
        network.nodes = read_tntp_nodes(node_file);
    return network;
}
} // namespace velmora::test
