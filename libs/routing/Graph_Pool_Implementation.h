#pragma once
// The graphs of one routable network; a graph's position in the pool is its graph id.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Memory_Allocation.h"
#include "core/Runtime_Error.h"
#include "routing/Edge_Records.h"
#include "routing/Graph_Implementation.h"

namespace velmora
{
class Graph_Pool_Implementation
    : public Velmora_Component<NULLTYPE, TypeList<Graph_Pool_Implementation, NULLTYPE>, Data_Object>
{
public:

    std::vector<std::unique_ptr<Graph_Implementation>> _graphs;
    int32_t _graph_count = 0; // the id of the next graph created

    // Creates an empty graph of a record type with the next graph id.
    template <class StoredEdge> Typed_Graph_Implementation<StoredEdge>& Create_New_Graph()
    {
        auto graph = std::make_unique<Typed_Graph_Implementation<StoredEdge>>();
        graph->_graph_id = _graph_count++;
        graph->_graph_pool = this;
        auto& created = *graph;
        _graphs.push_back(std::move(graph));
        return created;
    }

    Graph_Implementation* graph(uint32_t graph_id) const
    {
        return graph_id < _graphs.size() ? _graphs[graph_id].get() : nullptr;
    }

    // The edge head, or null when the pool does not hold the id; never inserts.
    A_Star_Edge_Implementation* Get_Edge(const global_edge_id& id) const
    {
        const Graph_Implementation* holder = graph(id.graph_id);
        return holder ? holder->find_edge(id.edge_id) : nullptr;
    }

    // The edge as the record type of its graph; asking a graph for another record type is a caller's error.
    template <class StoredEdge> StoredEdge* Get_Edge(const global_edge_id& id) const
    {
        const Graph_Implementation* holder = graph(id.graph_id);
        if (holder == nullptr)
            return nullptr;
        if (holder->edge_type() != typeid(StoredEdge))
            THROW_EXCEPTION("graph " << id.graph_id << " does not hold edges of kind " << StoredEdge::kind_name);
        return static_cast<StoredEdge*>(holder->find_edge(id.edge_id));
    }

    // Resolves the neighbour ids of every group of every graph into pointers.
    void Link_Graphs();

    // A pool holding block copies of every graph, linked among themselves; this pool is not changed.
    std::unique_ptr<Graph_Pool_Implementation> Create_Copy() const;

    // Bytes that one more copy of the pool costs.
    size_t copy_bytes() const;
};
} // namespace velmora
