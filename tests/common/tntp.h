#pragma once
// Reader of road networks in the TNTP text format: `*_net.tntp` (metadata, then one directed link per row)
// and `*_node.tntp` (node id and coordinates). Plain structs; graph builders adapt them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora::test
{
struct Tntp_Link
{
    int32_t init_node = 0;
    int32_t term_node = 0;
    double capacity = 0.0;
    double length = 0.0;
    double free_flow_time = 0.0;
    double b = 0.0;
    double power = 0.0;
    double speed = 0.0;
    double toll = 0.0;
    int32_t link_type = 0;
};

struct Tntp_Node
{
    int32_t id = 0;
    double x = 0.0;
    double y = 0.0;
};

struct Tntp_Network
{
    int32_t number_of_zones = 0;
    int32_t number_of_nodes = 0;
    int32_t first_thru_node = 1; // nodes below it are zones: trips start and end there but do not pass
    std::vector<Tntp_Link> links;
    std::vector<Tntp_Node> nodes; // empty when no node file was read
};

// Reads the links of a `*_net.tntp` file; a row that does not parse, or a link count that differs from the
// metadata, throws std::runtime_error naming the file and line.
Tntp_Network read_tntp_links(const std::filesystem::path& net_file);

// Reads the rows of a `*_node.tntp` file (a header row is skipped).
std::vector<Tntp_Node> read_tntp_nodes(const std::filesystem::path& node_file);

// Both files of a network folder: the first `*_net.tntp` and, when present, the first `*_node.tntp`.
Tntp_Network read_tntp_network(const std::filesystem::path& folder);
} // namespace velmora::test
