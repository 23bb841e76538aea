#pragma once
// A routing graph: edges added one by one with their input connection groups, then compiled into one
// contiguous block (each edge record followed by its compiled groups, in slots of whole 64-byte lines),
// then linked by its pool. A per-thread copy is one block copy, a pointer shift per edge and a relink.
// The block holds the edges in locality order (see graph_block_order); an edge's position, the order in
// which it was added, is what the index and the callers use, whatever its place in the block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include <sparsehash/dense_hash_map>

#include "core/Memory_Allocation.h"
#include "core/Runtime_Error.h"
#include "routing/Connection_Group_Implementation.h"
#include "routing/Edge_Records.h"

namespace velmora
{
class Graph_Pool_Implementation;

// Where each edge lies in the block. The same for a graph and all its copies, so the copies share it.
struct Graph_Edge_Index
{
    Graph_Edge_Index();

    google::dense_hash_map<uint64_t, uint32_t> _position_of_id;
    std::vector<size_t> _offsets; // byte offset of each edge record, by position

    // The block order: an edge's rank is its place in the block. The road A* keeps its labels by rank.
    std::vector<uint32_t> _rank_of_position;
    std::vector<uint32_t> _position_of_rank;
    // The neighbours of the edge of rank r by rank, in the order of its compiled groups' entries:
    // _neighbor_ranks[_first_neighbor[r] .. _first_neighbor[r + 1]); no_neighbor_rank for an id the graph does
    // not hold (linking reports it).
    std::vector<uint32_t> _first_neighbor;
    std::vector<uint32_t> _neighbor_ranks;
    static constexpr uint32_t no_neighbor_rank = UINT32_MAX;

    size_t memory_bytes() const;
};

struct Graph_Block_Deleter
{
    void operator()(std::byte* block) const;
};
using Graph_Block = std::unique_ptr<std::byte[], Graph_Block_Deleter>;

// Every edge record starts a 64-byte line relative to the block start, and the block itself is aligned.
Graph_Block allocate_graph_block(size_t bytes);

// Block order of a graph's edges (positions 0..n-1, as added) for the searches' locality: nodes along a Hilbert
// curve of the edges' points, the point being an edge's downstream node; the neighbours of an edge (the edges
// leaving its downstream node) placed together when the first edge that reaches them is; edges no other edge
// reaches placed just before their own neighbours. Edge e's neighbours are
// neighbors[first_neighbor[e] .. first_neighbor[e + 1]). Deterministic.
std::vector<uint32_t> graph_block_order(const std::vector<float>& x, const std::vector<float>& y,
                                        const std::vector<uint32_t>& first_neighbor,
                                        const std::vector<uint32_t>& neighbors);

// What the road A* reads of an edge, by the edge's rank: copies of its record's fields. The trucks' tolls lie
// apart (Road_Truck_Tolls), so every other search reads one 32-byte record per edge.
struct alignas(32) Road_Edge_Costs
{
    float time_cost;
    float toll;
    float length; // metres
    float link_class_weight;
    float x; // feet
    float y; // feet
    uint64_t mode_mask;
};
static_assert(sizeof(Road_Edge_Costs) == 32);

struct Road_Truck_Tolls
{
    float toll_mdt;
    float toll_hdt;
};

// A connection as the road A* relaxes it: the neighbour's rank beside the connection's attributes, so the
// neighbours of an edge and what it costs to enter them lie together.
template <class Connection> struct Road_Connection
{
    uint32_t neighbor_rank;
    Connection attributes;
};

// The compact copy of a road graph that its A* reads instead of the records: the edges' costs and truck tolls by
// rank, and the connections in the order of Graph_Edge_Index::_neighbor_ranks. Each graph copy keeps its own,
// which whoever writes those fields of a compiled record refreshes (Copy_Search_Costs).
template <class Connection> struct Road_Search_Costs
{
    std::vector<Road_Edge_Costs> _edges;
    std::vector<Road_Truck_Tolls> _truck_tolls;
    std::vector<Road_Connection<Connection>> _connections;

    size_t bytes() const
    {
        return sizeof(*this) + _edges.capacity() * sizeof(Road_Edge_Costs) +
               _truck_tolls.capacity() * sizeof(Road_Truck_Tolls) +
               _connections.capacity() * sizeof(Road_Connection<Connection>);
    }
};

// Slot length of an edge whose record and groups take `bytes`: a slot whose content is already a multiple
// of 64 still gets 64 further bytes.
inline size_t graph_slot_length(size_t bytes) { return 64 * (bytes / 64 + 1); }

// The part of a graph that does not depend on its edge record type: what the pool and the searches see.
class Graph_Implementation
    : public Velmora_Component<NULLTYPE, TypeList<Graph_Implementation, NULLTYPE>, Data_Object>
{
public:
    int32_t _graph_id = -1;
    bool _compiled = false;
    bool _linked = false;
    Graph_Pool_Implementation* _graph_pool = nullptr;
    std::shared_ptr<const Graph_Edge_Index> _edge_index; // set by compilation
    size_t _graph_size = 0;                               // bytes of the compiled block
    Graph_Block _graph_memory;

    size_t edge_count() const { return _edge_index ? _edge_index->_offsets.size() : 0; }

    // The edge at a position (the order in which the edges were added).
    A_Star_Edge_Implementation* edge_at(size_t position) const
    {
        return reinterpret_cast<A_Star_Edge_Implementation*>(_graph_memory.get() + _edge_index->_offsets[position]);
    }

    // Null when the graph does not hold the id; never inserts.
    A_Star_Edge_Implementation* find_edge(uint64_t edge_id) const
    {
        if (!_edge_index)
            return nullptr;
        const auto found = _edge_index->_position_of_id.find(edge_id);
        return found == _edge_index->_position_of_id.end() ? nullptr : edge_at(found->second);
    }

    // Bytes that one more copy of this graph costs (the edge index is shared).
    size_t copy_bytes() const { return sizeof(*this) + _graph_size + owned_state_bytes(); }

    virtual size_t owned_state_bytes() const = 0;
    virtual const std::type_info& edge_type() const = 0;
    virtual std::unique_ptr<Graph_Implementation> Create_Graph_Copy() const = 0;
    // Resolves every neighbour id of every group in this graph.
    virtual void Link_Edges() = 0;
};

// An edge while its graph is being built: the record and the input connection groups it owns.
template <class StoredEdge> struct Input_Edge
{
    StoredEdge _record;
    std::vector<Input_Connection_Group_Implementation<StoredEdge>> _connection_groups;
};

template <class StoredEdge> class Typed_Graph_Implementation final : public Graph_Implementation
{
public:
    using stored_edge_type = StoredEdge;
    using input_edge_type = Input_Edge<StoredEdge>;
    using connection_group_type = Custom_Connection_Group<StoredEdge>;
    using connection_attributes = typename StoredEdge::connection_attributes;
    // The road graphs keep the compact copy their A* reads.
    static constexpr bool has_search_costs =
        std::is_same_v<StoredEdge, Routing_Components::Types::static_attributes> ||
        std::is_same_v<StoredEdge, Routing_Components::Types::time_dependent_attributes>;
    static constexpr bool has_edge_facts = std::is_same_v<StoredEdge, Routing_Components::Types::multimodal_attributes>;

    size_t owned_state_bytes() const override
    {
        return _owned_state.bytes() + (_search_costs ? _search_costs->bytes() : 0);
    }
    const std::type_info& edge_type() const override { return typeid(StoredEdge); }

    stored_edge_type* edge(size_t position) const { return static_cast<stored_edge_type*>(edge_at(position)); }
    stored_edge_type* find_typed_edge(uint64_t edge_id) const
    {
        return static_cast<stored_edge_type*>(find_edge(edge_id));
    }

    // Stores a copy of the edge; the caller keeps its argument and may reuse it.
    void Add_Edge(const input_edge_type& input)
    {
        const uint64_t id = input._record._edge_id;
        if (!_input_edge_position.emplace(id, _input_edges.size()).second)
            RAISE_ERROR("libs/routing/Graph_Methods", 66, "Duplicate Edge Added: " << id);
        _input_edges.push_back(input);
        _input_edges.back()._record._open_set_index = 0;
        _owned_state.adopt(_input_edges.back()._record);
    }

    size_t Compute_Graph_Size() const
    {
        size_t size = 0;
        for (const auto& input : _input_edges)
            size += graph_slot_length(content_size(input));
        return size;
    }

    // Lays the edges into one block and drops the input phase; a second call does nothing.
    void Compile_Graph()
    {
        if (_compiled)
            return;
        _graph_size = Compute_Graph_Size();
        _graph_memory = allocate_graph_block(_graph_size);
        _edge_index = Construct_Graph();
        _input_edge_position.clear();
        _input_edges.clear();
        _compiled = true;
        if constexpr (has_search_costs)
        {
            _search_costs = std::make_unique<Road_Search_Costs<connection_attributes>>();
            _search_costs->_edges.resize(edge_count());
            _search_costs->_truck_tolls.resize(edge_count());
            _search_costs->_connections.resize(_edge_index->_neighbor_ranks.size());
            for (size_t position = 0; position < edge_count(); ++position)
                Copy_Search_Costs(*edge(position));
        }
        if constexpr (has_edge_facts)
        {
            auto facts = std::make_shared<std::vector<Multimodal_Edge_Facts>>(edge_count());
            for (size_t position = 0; position < edge_count(); ++position)
                (*facts)[_edge_index->_rank_of_position[position]] =
                    Multimodal_Edge_Facts{edge(position)->_link_type, edge(position)->_link_flags};
            _edge_facts = std::move(facts);
        }
    }

    // Copies what the road A* reads of a compiled edge (its costs, mode mask and connection attributes) from its
    // record into the compact copy: every write into those fields is followed by this call.
    void Copy_Search_Costs(stored_edge_type& edge) const
    {
        if (!_search_costs)
            return;
        const uint32_t rank = _edge_index->_rank_of_position[edge._graph_position];
        _search_costs->_edges[rank] = Road_Edge_Costs{edge._time_cost, edge._toll, edge._length,
                                                      edge._link_class_weight, edge._x, edge._y, edge._mode_mask};
        _search_costs->_truck_tolls[rank] = Road_Truck_Tolls{edge._toll_mdt, edge._toll_hdt};
        uint32_t n = _edge_index->_first_neighbor[rank];
        for_each_connection_group(edge, [&](connection_group_type& group) {
            for (const auto& entry : group)
            {
                _search_costs->_connections[n] = {_edge_index->_neighbor_ranks[n], entry._attributes};
                ++n;
            }
        });
    }

    // Null for graphs that keep none (has_search_costs) and before compilation.
    const Road_Search_Costs<connection_attributes>* search_costs() const { return _search_costs.get(); }
    // The multimodal graph's edge facts by rank, shared with its copies; null elsewhere and before compilation.
    const Multimodal_Edge_Facts* edge_facts() const { return _edge_facts ? _edge_facts->data() : nullptr; }

    // The multimodal graph's departure table, shared with its copies: for each transit edge the scheduled
    // departures (s) of its pattern's trips from its upstream stop, in the pattern's order, from the edge's
    // _first_departure on; INT32_MAX where a trip has no departure there.
    std::shared_ptr<const std::vector<int32_t>> _departures;

    std::unique_ptr<Graph_Implementation> Create_Graph_Copy() const override
    {
        auto copy = std::make_unique<Typed_Graph_Implementation>();
        copy->_graph_id = _graph_id;
        copy->_compiled = true;
        copy->_edge_index = _edge_index;
        copy->_graph_size = _graph_size;
        copy->_graph_memory = allocate_graph_block(_graph_size);
        if (_search_costs)
            copy->_search_costs = std::make_unique<Road_Search_Costs<connection_attributes>>(*_search_costs);
        copy->_edge_facts = _edge_facts;
        copy->_departures = _departures;
        if (_graph_size > 0)
            std::memcpy(copy->_graph_memory.get(), _graph_memory.get(), _graph_size);
        const std::byte* source_block = _graph_memory.get();
        std::byte* copy_block = copy->_graph_memory.get();
        for (size_t position = 0; position < edge_count(); ++position)
        {
            stored_edge_type* copied = copy->edge(position);
            copied->_begin_connection_groups = copy_block + (copied->_begin_connection_groups - source_block);
            copied->_end_connection_groups = copy_block + (copied->_end_connection_groups - source_block);
            copy->_owned_state.adopt(*copied);
            // The copied pointers still refer to this graph's edges, whose records give the ids back.
            if (_linked)
                for_each_connection_group(*copied, [](connection_group_type& group) { group.Unlink_Edges(); });
        }
        return copy;
    }

    void Link_Edges() override
    {
        const auto find = [this](uint64_t id) { return find_typed_edge(id); };
        for (size_t position = 0; position < edge_count(); ++position)
            for_each_connection_group(*edge(position), [&](connection_group_type& group) { group.Link_Edges(find); });
        _linked = true;
    }

private:
    static size_t content_size(const input_edge_type& input)
    {
        size_t size = sizeof(stored_edge_type);
        for (const auto& group : input._connection_groups)
            size += group.Connection_Group_Size();
        return size;
    }

    // The order of the input edges in the block, from their points and neighbours; neighbours the graph does not
    // hold are left out here (linking reports them).
    std::vector<uint32_t> Block_Order() const
    {
        const size_t count = _input_edges.size();
        std::vector<float> x(count), y(count);
        std::vector<uint32_t> first_neighbor(count + 1, 0), neighbors;
        for (size_t position = 0; position < count; ++position)
        {
            const input_edge_type& input = _input_edges[position];
            x[position] = input._record._x;
            y[position] = input._record._y;
            for (const auto& group : input._connection_groups)
                for (uint64_t id : group._neighbors)
                {
                    const auto found = _input_edge_position.find(id);
                    if (found != _input_edge_position.end())
                        neighbors.push_back(static_cast<uint32_t>(found->second));
                }
            first_neighbor[position + 1] = static_cast<uint32_t>(neighbors.size());
        }
        return graph_block_order(x, y, first_neighbor, neighbors);
    }

    std::shared_ptr<const Graph_Edge_Index> Construct_Graph()
    {
        auto index = std::make_shared<Graph_Edge_Index>();
        index->_offsets.resize(_input_edges.size());
        index->_position_of_rank = Block_Order();
        index->_rank_of_position.resize(_input_edges.size());
        for (uint32_t rank = 0; rank < index->_position_of_rank.size(); ++rank)
            index->_rank_of_position[index->_position_of_rank[rank]] = rank;
        index->_first_neighbor.reserve(_input_edges.size() + 1);
        index->_first_neighbor.push_back(0);
        std::byte* const block = _graph_memory.get();
        size_t cursor = 0;
        for (const uint32_t position : index->_position_of_rank)
        {
            const input_edge_type& input = _input_edges[position];
            for (const auto& group : input._connection_groups)
                for (uint64_t id : group._neighbors)
                {
                    const auto found = _input_edge_position.find(id);
                    index->_neighbor_ranks.push_back(found == _input_edge_position.end()
                                                         ? Graph_Edge_Index::no_neighbor_rank
                                                         : index->_rank_of_position[found->second]);
                }
            index->_first_neighbor.push_back(static_cast<uint32_t>(index->_neighbor_ranks.size()));
            auto* record = new (block + cursor) stored_edge_type(input._record);
            record->_open_set_index = 0;
            record->_graph_position = position;
            index->_position_of_id[record->_edge_id] = position;
            index->_offsets[position] = cursor;
            std::byte* group_address = reinterpret_cast<std::byte*>(record + 1);
            record->_begin_connection_groups = group_address;
            for (const auto& group : input._connection_groups)
                group_address = group.Construct_Connection_Group(group_address)->Next_Connection_Group();
            record->_end_connection_groups = group_address;
            if constexpr (has_edge_facts)
            {
                const auto rank = static_cast<uint32_t>(index->_first_neighbor.size() - 2);
                record->_rank = rank;
                uint32_t n = index->_first_neighbor[rank];
                for_each_connection_group(*record, [&](connection_group_type& group) {
                    for (auto& entry : group)
                        entry._attributes._neighbor_rank = index->_neighbor_ranks[n++];
                });
            }
            cursor += graph_slot_length(content_size(input));
        }
        return index;
    }

    std::unique_ptr<Road_Search_Costs<connection_attributes>> _search_costs;
    std::shared_ptr<const std::vector<Multimodal_Edge_Facts>> _edge_facts;
    Edge_Owned_State<StoredEdge> _owned_state; // outlives the input phase: the compiled records point into it
    std::unordered_map<uint64_t, size_t> _input_edge_position;
    std::vector<input_edge_type> _input_edges;
};

namespace Routing_Graphs
{
using Static_Graph = Typed_Graph_Implementation<Routing_Components::Types::static_attributes>;
using Time_Dependent_Graph = Typed_Graph_Implementation<Routing_Components::Types::time_dependent_attributes>;
using Multimodal_Graph = Typed_Graph_Implementation<Routing_Components::Types::multimodal_attributes>;
} // namespace Routing_Graphs
} // namespace velmora
