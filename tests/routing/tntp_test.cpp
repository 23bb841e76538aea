// The TNTP reader on a real network and on broken files.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "common/tntp.h"

namespace velmora::test
{
namespace
{
// VELMORA_SHARED_DATA is a macro defined outside this file, and each network is a folder below
// networks.
const std::filesystem::path networks = std::filesystem::path(VELMORA_SHARED_DATA) / "networks";
}

TEST(Tntp, ReadsSiouxFalls)
{
    const Tntp_Network network = read_tntp_network(networks / "sioux-falls");
    EXPECT_EQ(network.number_of_zones, 24);
    EXPECT_EQ(network.number_of_nodes, 24);
    EXPECT_EQ(network.first_thru_node, 1);
    ASSERT_EQ(network.links.size(), 76u);
    EXPECT_EQ(network.links[0].init_node, 1);
    EXPECT_EQ(network.links[0].term_node, 2);
    EXPECT_DOUBLE_EQ(network.links[0].capacity, 25900.20064);
    EXPECT_DOUBLE_EQ(network.links[0].free_flow_time, 6.0);
    EXPECT_EQ(network.links[0].link_type, 1);
    ASSERT_EQ(network.nodes.size(), 24u);
    // Nodes keep file order: the second entry has id 2.
    EXPECT_EQ(network.nodes[1].id, 2);
    EXPECT_DOUBLE_EQ(network.nodes[1].x, -96.71125063);
}

TEST(Tntp, ReadsChicagoRegionalWithZoneNodes)
{
    const Tntp_Network network = read_tntp_network(networks / "chicago-regional");
    // In TNTP, nodes numbered below the first through node can start or end trips but cannot be
    // passed through.
    EXPECT_EQ(network.first_thru_node, 1791);
    EXPECT_EQ(network.links.size(), 39018u);
    EXPECT_EQ(network.nodes.size(), 12982u);
}

TEST(Tntp, BrokenFilesNameFileAndLine)
{
    const auto folder = std::filesystem::temp_directory_path() / "velmora_tntp_test";
    std::filesystem::create_directories(folder);
    const auto write = [&](const std::string& name, const std::string& text) {
        // The temporary stream is flushed and closed at the end of the statement, before any
        // reader opens the file.
        std::ofstream(folder / name) << text;
        return folder / name;
    };
    const std::string header = "<NUMBER OF LINKS> 2\n<END OF METADATA>\n~ init term ;\n";
    const auto short_row = write("short_net.tntp", header + "\t1\t2\t100\t1\t1\t0.15\t4\t0\t0\t1\t;\n\t2\t1\t100\t;\n");
    const auto wrong_count = write("count_net.tntp", header + "\t1\t2\t100\t1\t1\t0.15\t4\t0\t0\t1\t;\n");
    const auto no_metadata = write("meta_net.tntp", "\t1\t2\t100\t1\t1\t0.15\t4\t0\t0\t1\t;\n");
    EXPECT_THROW(
        {
            try
            {
                read_tntp_links(short_row);
            }
            catch (const std::runtime_error& error)
            {
                // The message gives the path and the line as path:line before the reason.
                EXPECT_EQ(std::string(error.what()), short_row.string() + ":5: link row does not have ten numeric fields");
                throw;
            }
        },
        std::runtime_error);
    // The three cases are one row where the header declares two, a file with no metadata, and a
    // file that does not exist.
    EXPECT_THROW(read_tntp_links(wrong_count), std::runtime_error);
    EXPECT_THROW(read_tntp_links(no_metadata), std::runtime_error);
    EXPECT_THROW(read_tntp_links(folder / "missing_net.tntp"), std::runtime_error);
    std::filesystem::remove_all(folder);
}
} // namespace velmora::test
