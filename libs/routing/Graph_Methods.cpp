#include <new>

#include "routing/Graph_Implementation.h"
#include "routing/Graph_Pool_Implementation.h"

namespace velmora
{
namespace
{
constexpr std::align_val_t graph_block_alignment{64};
// No edge id is this large: road ids are 2 x a 32-bit link id + direction.
constexpr uint64_t empty_edge_key = UINT64_MAX;
} // namespace

Graph_Edge_Index::Graph_Edge_Index() { _position_of_id.set_empty_key(empty_edge_key); }

size_t Graph_Edge_Index::memory_bytes() const
{
    return sizeof(*this) + _position_of_id.bucket_count() * sizeof(std::pair<const uint64_t, uint32_t>) +
           _offsets.capacity() * sizeof(size_t);
}

void Graph_Block_Deleter::operator()(std::byte* block) const { ::operator delete[](block, graph_block_alignment); }

Graph_Block allocate_graph_block(size_t bytes)
{
    return Graph_Block(static_cast<std::byte*>(::operator new[](bytes, graph_block_alignment)));
}

void Graph_Pool_Implementation::Link_Graphs()
{
    for (auto& graph : _graphs)
        graph->Link_Edges();
}

std::unique_ptr<Graph_Pool_Implementation> Graph_Pool_Implementation::Create_Copy() const
{
    auto copy = std::make_unique<Graph_Pool_Implementation>();
    copy->_graph_count = _graph_count;
    for (const auto& graph : _graphs)
    {
        copy->_graphs.push_back(graph->Create_Graph_Copy());
        copy->_graphs.back()->_graph_pool = copy.get();
    }
    copy->Link_Graphs();
    return copy;
}

size_t Graph_Pool_Implementation::copy_bytes() const
{
    size_t bytes = sizeof(*this) + _graphs.capacity() * sizeof(_graphs[0]);
    for (const auto& graph : _graphs)
        bytes += graph->copy_bytes();
    return bytes;
}
} // namespace velmora
