#pragma once
// The open set of a search: a 4-ary heap of edges keyed by (estimated cost, insertion sequence), each edge
// holding its position in the heap. It pops in the order of an ordered multiset whose equal keys keep
// insertion order: least estimate first, and among equal estimates the edge inserted first.
#include <cstdint>
#include <vector>

#include "routing/Edge_Records.h"

namespace velmora
{
class Open_Set
{
public:
    Open_Set() { _heap.reserve(256); }

    bool empty() const { return _heap.empty(); }
    size_t size() const { return _heap.size(); }

    // The edge with the least key.
    A_Star_Edge_Implementation* top() const { return _heap.front().edge; }

    // Inserts the edge after every member with an equal `_estimated_cost_origin_destination`.
    void push(A_Star_Edge_Implementation* edge)
    {
        _heap.push_back(Item{edge->_estimated_cost_origin_destination, _next_sequence++, edge});
        sift_up(static_cast<uint32_t>(_heap.size() - 1));
    }

    void pop() { remove_at(0); }

    // Same order as erasing the member and inserting it again with its new estimate.
    void reinsert(A_Star_Edge_Implementation* edge)
    {
        const uint32_t position = edge->_open_set_index;
        _heap[position].key = edge->_estimated_cost_origin_destination;
        _heap[position].sequence = _next_sequence++;
        sift_up(position);
        sift_down(edge->_open_set_index);
    }

    void clear() { _heap.clear(); }

private:
    struct Item
    {
        float key;
        uint32_t sequence;
        A_Star_Edge_Implementation* edge;
    };
    static constexpr uint32_t arity = 4;

    static bool before(const Item& a, const Item& b)
    {
        return a.key < b.key || (a.key == b.key && a.sequence < b.sequence);
    }

    void place(uint32_t position, const Item& item)
    {
        _heap[position] = item;
        item.edge->_open_set_index = position;
    }

    void remove_at(uint32_t position)
    {
        const Item last = _heap.back();
        _heap.pop_back();
        if (position == _heap.size())
            return;
        place(position, last);
        sift_up(position);
        sift_down(last.edge->_open_set_index);
    }

    void sift_up(uint32_t position)
    {
        const Item item = _heap[position];
        while (position > 0)
        {
            const uint32_t parent = (position - 1) / arity;
            if (!before(item, _heap[parent]))
                break;
            place(position, _heap[parent]);
            position = parent;
        }
        place(position, item);
    }

    void sift_down(uint32_t position)
    {
        const Item item = _heap[position];
        const uint32_t count = static_cast<uint32_t>(_heap.size());
        while (true)
        {
            const uint32_t first_child = position * arity + 1;
            if (first_child >= count)
                break;
            const uint32_t last_child = first_child + arity < count ? first_child + arity : count;
            uint32_t best = first_child;
            for (uint32_t child = first_child + 1; child < last_child; ++child)
                if (before(_heap[child], _heap[best]))
                    best = child;
            if (!before(_heap[best], item))
                break;
            place(position, _heap[best]);
            position = best;
        }
        place(position, item);
    }

    std::vector<Item> _heap;
    uint32_t _next_sequence = 0;
};
} // namespace velmora
