#pragma once
// Connection groups: an edge's neighbours with the attributes of each connection. While a graph is built
// an input group collects neighbour ids; compilation writes it into the graph block right after its edge
// as a compiled group, a count followed by packed entries. Linking turns each neighbour id into a pointer
// to the neighbour's record, unlinking turns it back, which is how a block copy is re-pointed at itself.
#include <cstddef>
#include <cstdint>
#include <vector>
#include <new>
#include <typeinfo>

#include "core/Runtime_Error.h"
#include "routing/Edge_Records.h"

namespace velmora
{
template <class StoredEdge> struct Custom_Connection_Group
{
    using attributes_type = typename StoredEdge::connection_attributes;

    struct Entry
    {
        attributes_type _attributes;
        union
        {
            StoredEdge* _neighbor;  // linked
            uint64_t _neighbor_id; // unlinked: right after compilation and after Unlink_Edges
        };
    };

    uint64_t _num_neighbors = 0;

    static size_t size_for(size_t num_neighbors) { return sizeof(Custom_Connection_Group) + num_neighbors * sizeof(Entry); }

    Entry* begin() { return reinterpret_cast<Entry*>(this + 1); }
    Entry* end() { return begin() + _num_neighbors; }
    const Entry* begin() const { return reinterpret_cast<const Entry*>(this + 1); }
    const Entry* end() const { return begin() + _num_neighbors; }

    // The address just past this group: the edge's next group or its end of groups.
    std::byte* Next_Connection_Group() { return reinterpret_cast<std::byte*>(end()); }

    void Unlink_Edges()
    {
        for (Entry& entry : *this)
        {
            const uint64_t id = entry._neighbor->_edge_id;
            entry._neighbor_id = id;
        }
    }

    // find(edge id) gives the neighbour's record in the linked graph, or null.
    template <class Find> void Link_Edges(Find&& find)
    {
        for (Entry& entry : *this)
        {
            const uint64_t id = entry._neighbor_id;
            entry._neighbor = find(id);
            if (entry._neighbor == nullptr)
            {
                const char* type_name = typeid(StoredEdge).name();
                RAISE_ERROR("libs/routing/Connection_Group_Implementation", 130,
                            "Failed to create a link from graph:\n\t" << type_name << "\n\tto graph: " << type_name
                                                                       << "\n\tusing link: " << id);
            }
        }
    }
};

template <class StoredEdge> struct Input_Connection_Group_Implementation
{
    using attributes_type = typename StoredEdge::connection_attributes;
    using compiled_type = Custom_Connection_Group<StoredEdge>;

    std::vector<uint64_t> _neighbors;
    std::vector<attributes_type> _neighbor_attributes;

    void add_neighbor(uint64_t edge_id, const attributes_type& attributes)
    {
        _neighbors.push_back(edge_id);
        _neighbor_attributes.push_back(attributes);
    }

    void clear()
    {
        _neighbors.clear();
        _neighbor_attributes.clear();
    }

    // Bytes Construct_Connection_Group writes; an empty group still has its header.
    size_t Connection_Group_Size() const { return compiled_type::size_for(_neighbors.size()); }

    compiled_type* Construct_Connection_Group(std::byte* address) const
    {
        auto* group = new (address) compiled_type();
        group->_num_neighbors = _neighbors.size();
        auto* entry = group->begin();
        for (size_t i = 0; i < _neighbors.size(); ++i, ++entry)
        {
            new (entry) typename compiled_type::Entry();
            entry->_attributes = _neighbor_attributes[i];
            entry->_neighbor_id = _neighbors[i];
        }
        return group;
    }
};

// Walks the compiled groups of an edge: f(group) for each, in block order.
template <class StoredEdge, class F> void for_each_connection_group(StoredEdge& edge, F&& f)
{
    std::byte* group = edge._begin_connection_groups;
    while (group != edge._end_connection_groups)
    {
        auto* compiled = std::launder(reinterpret_cast<Custom_Connection_Group<StoredEdge>*>(group));
        f(*compiled);
        group = compiled->Next_Connection_Group();
    }
}
} // namespace velmora
