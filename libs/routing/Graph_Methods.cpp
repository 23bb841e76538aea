/*
 * Orders, indexes and allocates graph blocks, and copies graph pools. graph_block_order gives each
 * edge a Hilbert-curve key from its point, sorts the edges by that key, and then emits each edge
 * with its neighbours directly behind it. The result is the rank permutation in which
 * Construct_Graph lays out the block. Blocks come from the page-block allocator at 64-byte
 * alignment and are returned through Graph_Block_Deleter. A pool copy first copies every graph and
 * points it at the new pool, and only then links them.
 */
#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>

#include "core/Page_Blocks.h"
#include "routing/Graph_Implementation.h"
#include "routing/Graph_Pool_Implementation.h"

namespace velmora
{
namespace
{
// Matches the 64-byte slots, so that every edge record begins a cache line.
constexpr size_t graph_block_alignment = 64;
// No edge id is this large: road ids are 2 x a 32-bit link id + direction.
constexpr uint64_t empty_edge_key = UINT64_MAX;

// Distance along a Hilbert curve filling a 2^16 x 2^16 grid of the cell (x, y).
uint64_t hilbert_distance(uint32_t x, uint32_t y)
{
    constexpr uint32_t side = 1u << 16;
    uint64_t distance = 0;
    // Walks the coordinate bits from the top. At each level it adds the quadrant's index times the
    // cells per quadrant, then reflects or swaps the coordinates so that the lower levels follow
    // that quadrant's orientation.
    for (uint32_t s = side / 2; s > 0; s /= 2)
    {
        const uint32_t rx = (x & s) ? 1 : 0;
        const uint32_t ry = (y & s) ? 1 : 0;
        distance += static_cast<uint64_t>(s) * s * ((3 * rx) ^ ry);
        if (ry == 0)
        {
            if (rx == 1)
            {
                x = side - 1 - x;
                y = side - 1 - y;
            }
            std::swap(x, y);
        }
    }
    return distance;
}

// Hilbert distance of each point in the grid over the points' bounding box; points without finite
// coordinates take cell (0, 0).
std::vector<uint64_t> hilbert_keys(const std::vector<float>& x, const std::vector<float>& y)
{
    float low_x = INFINITY, low_y = INFINITY, high_x = -INFINITY, high_y = -INFINITY;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::isfinite(x[i]) && std::isfinite(y[i]))
        {
            low_x = std::min(low_x, x[i]);
            high_x = std::max(high_x, x[i]);
            low_y = std::min(low_y, y[i]);
            high_y = std::max(high_y, y[i]);
        }
    // The larger side sets one scale for both axes, which keeps the grid square. If all finite
    // points coincide, or none is finite, the scale is 0 and every key is 0. Example: a span of
    // 1000 gives a scale of 65.535, so a point 500 past the low corner lands in cell 32767.
    const double span = std::max(static_cast<double>(high_x) - low_x, static_cast<double>(high_y) - low_y);
    const double scale = span > 0.0 ? 65535.0 / span : 0.0;
    std::vector<uint64_t> keys(x.size(), 0);
    for (size_t i = 0; i < x.size(); ++i)
        if (std::isfinite(x[i]) && std::isfinite(y[i]))
        {
            const auto cell = [scale](double value, float low)
            { return static_cast<uint32_t>(std::clamp((value - low) * scale, 0.0, 65535.0)); };
            keys[i] = hilbert_distance(cell(x[i], low_x), cell(y[i], low_y));
        }
    return keys;
}
} // namespace

std::vector<uint32_t> graph_block_order(const std::vector<float>& x, const std::vector<float>& y,
                                        const std::vector<uint32_t>& first_neighbor,
                                        const std::vector<uint32_t>& neighbors)
{
    const size_t count = x.size();
    const std::vector<uint64_t> keys = hilbert_keys(x, y);
    std::vector<uint32_t> by_key(count);
    std::iota(by_key.begin(), by_key.end(), 0u);
    // The stable sort keeps equal keys in position order, which keeps the result deterministic.
    std::stable_sort(by_key.begin(), by_key.end(), [&keys](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });

    // An edge that something reaches waits to be placed behind its first reacher in key order.
    // Every edge is either unreached or some edge's neighbour, so each position is placed exactly
    // once. Example: A reaches B and C, and nothing reaches A; the output then reads A, B, C, even
    // if B's key comes first.
    std::vector<uint8_t> reached(count, 0), placed(count, 0);
    for (uint32_t neighbor : neighbors)
        reached[neighbor] = 1;
    std::vector<uint32_t> order;
    order.reserve(count);
    const auto place = [&](uint32_t position)
    {
        if (!placed[position])
        {
            placed[position] = 1;
            order.push_back(position);
        }
    };
    for (uint32_t edge : by_key)
    {
        if (!reached[edge])
            place(edge);
        for (uint32_t n = first_neighbor[edge]; n < first_neighbor[edge + 1]; ++n)
            place(neighbors[n]);
    }
    return order;
}

// A dense_hash_map needs its empty key set before any insert or lookup.
Graph_Edge_Index::Graph_Edge_Index() { _position_of_id.set_empty_key(empty_edge_key); }

size_t Graph_Edge_Index::memory_bytes() const
{
    // Counts capacities, which is what the containers actually hold in memory.
    return sizeof(*this) + _position_of_id.bucket_count() * sizeof(std::pair<const uint64_t, uint32_t>) +
           _offsets.capacity() * sizeof(size_t) +
           (_rank_of_position.capacity() + _position_of_rank.capacity() + _first_neighbor.capacity() +
            _neighbor_ranks.capacity()) *
               sizeof(uint32_t);
}

void Graph_Block_Deleter::operator()(std::byte* block) const { free_page_block(block); }

// Each routing copy fills a block of its own: on huge pages where it is large.
Graph_Block allocate_graph_block(size_t bytes)
{
    return Graph_Block(static_cast<std::byte*>(allocate_page_block(bytes, graph_block_alignment)));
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
    // Linking runs after all graphs are copied, because Create_Graph_Copy leaves the copied groups
    // unlinked. Each graph then resolves its neighbour ids against its own copied block.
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
