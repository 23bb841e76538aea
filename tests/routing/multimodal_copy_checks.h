#pragma once
// Checks of the per-worker copies of the multimodal graph (graph id 1), for any network built with multimodal
// routing: each copy in its own block with its neighbours inside it, and search labels and fare state written
// on one copy staying there.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "routing/Routable_Network_Implementation.h"
#include "routing/Routable_Network_Methods.h"
#include "traffic_simulator/network/Network_Implementation.h"

namespace velmora::test
{
inline Routing_Components::Types::multimodal_attributes*
multimodal_edge_of(const Routing_Components::Implementations::Routable_Network_Implementation& routable,
                   const Network_Components::Implementations::Network_Implementation::Link& link)
{
    using Routing_Components::Implementations::Routable_Network_Implementation;
    return routable._graph_pool->Get_Edge<Routing_Components::Types::multimodal_attributes>(
        {Routable_Network_Implementation::_multimodal_network_graph_id, static_cast<uint64_t>(link.uuid)});
}

// The network's routable networks: `copies` of them, each holding the road graph and the multimodal graph
// with one edge per link and, over all edges, `connections` neighbours, every one in the copy's own block.
// Then writes a label and the last agency's fare state on the edge of `written` in copy 2 and expects
// the source and the other copies untouched, and copy 2 clean again after cleaning.
inline void expect_separate_multimodal_copies(const Network_Components::Implementations::Network_Implementation& network,
                                              size_t copies, size_t connections,
                                              const Network_Components::Implementations::Network_Implementation::Link& written)
{
    using Routing_Components::Types::multimodal_attributes;
    using Routing_Components::Implementations::Routable_Network_Implementation;
    ASSERT_GE(copies, 3u);
    ASSERT_EQ(Routable_Network_Implementation::_multimodal_network_graph_id, 1u);
    const auto& networks = network.routable_networks;
    ASSERT_EQ(networks.size(), copies);

    std::vector<const std::byte*> blocks;
    for (const Routable_Network_Implementation* copy : networks)
    {
        ASSERT_EQ(copy->_graph_pool->_graphs.size(), 2u);
        const auto& graph = *copy->_graph_pool->_graphs[1];
        EXPECT_EQ(graph._graph_id, 1);
        EXPECT_EQ(graph.edge_type(), typeid(multimodal_attributes));
        ASSERT_EQ(graph.edge_count(), network.links.size());
        const std::byte* block = graph._graph_memory.get();
        for (const std::byte* other : blocks)
            EXPECT_NE(block, other);
        blocks.push_back(block);
        size_t seen = 0;
        size_t outside = 0;
        for (size_t e = 0; e < graph.edge_count(); ++e)
            for_each_connection_group(*static_cast<multimodal_attributes*>(graph.edge_at(e)),
                                      [&](auto& group)
                                      {
                                          for (const auto& entry : group)
                                          {
                                              ++seen;
                                              const auto* neighbour = reinterpret_cast<const std::byte*>(entry._neighbor);
                                              if (neighbour < block || neighbour >= block + graph._graph_size)
                                                  ++outside;
                                          }
                                      });
        EXPECT_EQ(seen, connections);
        EXPECT_EQ(outside, 0u) << "neighbours outside the copy's block";
    }

    const size_t agencies = network.transit_agencies.size();
    ASSERT_GE(agencies, 1u);
    const std::vector<int32_t> no_boardings(agencies, 0), no_zones(agencies, -1);
    multimodal_attributes* label = multimodal_edge_of(*networks[2], written);
    ASSERT_NE(label, nullptr);
    label->_cost_from_origin = 5.0f;
    label->_bus_ivt = 7.0f;
    label->_agency_boardings->back() = 1;
    label->_agency_boarding_zone->back() = 2;
    for (size_t i = 0; i < networks.size(); ++i)
    {
        if (i == 2)
            continue;
        SCOPED_TRACE(testing::Message() << "copy " << i);
        const multimodal_attributes* edge = multimodal_edge_of(*networks[i], written);
        ASSERT_NE(edge, nullptr);
        EXPECT_EQ(edge->_cost_from_origin, UNREACHED_COST);
        EXPECT_EQ(edge->_bus_ivt, 0.0f);
        EXPECT_EQ(*edge->_agency_boardings, no_boardings);
        EXPECT_EQ(*edge->_agency_boarding_zone, no_zones);
    }
    // Cleaning a copy gives it fresh fare state.
    networks[2]->_clean_routable_network_copy();
    EXPECT_EQ(*label->_agency_boardings, no_boardings);
    EXPECT_EQ(*label->_agency_boarding_zone, no_zones);
}
} // namespace velmora::test
