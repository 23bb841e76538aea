// Road path queries between links.
#include <cfloat>

#include <gtest/gtest.h>

#include "routing/Routable_Network_Implementation.h"
#include "road_graph_fixtures.h"

namespace velmora::test
{
// 10 (5 s) --> 20 (1 s)
// 11 (1 s) --> 21 (2 s)
TEST(PathQuery, IdListsAreCutToThePathsFirstAndLastLink)
{
    // Two separate pairs of connected links: 10 leads only to 20, and 11 leads only to 21.
    auto network = make_static_network({{10, 5.0f}, {11, 1.0f}, {20, 1.0f}, {21, 2.0f}}, {{10, 20}, {11, 21}});
    Routable_Agent_Implementation agent;
    struct Query_Case
    {
        const char* name;
        std::vector<uint32_t> closed;
        std::vector<uint32_t> expected_origins, expected_destinations;
        float expected_result;
    };
    // In each reachable case the result is the time of the origin link alone, 1 s for 11 and 5 s
    // for 10, without the destination link's time. With 20 and 21 both closed, nothing is
    // reachable.
    const Query_Case cases[] = {
        {"cheapest pair", {}, {11}, {21}, 1.0f},
        {"other pair when one is closed", {21}, {10}, {20}, 5.0f},
        {"unreachable", {20, 21}, {10}, {20}, FLT_MAX},
    };
    for (const Query_Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::vector<uint32_t> origins{10, 11}, destinations{20, 21};
        std::vector<global_edge_id> path;
        std::vector<float> times;
        float money = -1.0f;
        const float result = network->_compute_static_network_path(agent, origins, {0.0f, 0.0f}, destinations,
                                                                   test.closed, Vehicle_Components::Types::SOV, path, times, money);
        EXPECT_EQ(result, test.expected_result);
        // The search cuts the origin and destination lists, in place, to the path's first and last
        // link; when nothing is reachable they are still cut, to 10 and 20.
        EXPECT_EQ(origins, test.expected_origins);
        EXPECT_EQ(destinations, test.expected_destinations);
        // The path is empty exactly when the result is FLT_MAX.
        EXPECT_EQ(path.empty(), result == FLT_MAX);
    }
}

TEST(PathQuery, FmapKeepsLengthAndOrder)
{
    const std::vector<uint32_t> links{4, 2, 9};
    // Each link id becomes an edge of graph 3, in input order.
    const auto edges = fmap(links, [](uint32_t link) { return global_edge_id{3, link}; });
    EXPECT_EQ(edges, (std::vector<global_edge_id>{{3, 4}, {3, 2}, {3, 9}}));
}
} // namespace velmora::test
