#pragma once
// The open set of a search: a 4-ary heap of edges keyed by (estimated cost, insertion sequence), each edge
// holding its position in the heap. It pops in the order of an ordered multiset whose equal keys keep
// insertion order: least estimate first, and among equal estimates the edge inserted first.
#include <cstdint>
#include <cstring>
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
        _heap.push_back(Item{key_of(edge->_estimated_cost_origin_destination), edge});
        sift_up(static_cast<uint32_t>(_heap.size() - 1));
    }

    void pop()
    {
        const Item last = _heap.back();
        _heap.pop_back();
        if (!_heap.empty())
            sift_down(0, last);
    }

    // Same order as erasing the member and inserting it again with its new estimate.
    void reinsert(A_Star_Edge_Implementation* edge)
    {
        const uint32_t position = edge->_open_set_index;
        const Item item{key_of(edge->_estimated_cost_origin_destination), edge};
        // A lower estimate moves the edge up; an equal one with its later sequence, down.
        if (item.key < _heap[position].key)
        {
            _heap[position] = item;
            sift_up(position);
        }
        else
        {
            sift_down(position, item);
        }
    }

    // Also restarts the insertion sequence, so a reused open set never wraps it.
    void clear()
    {
        _heap.clear();
        _next_sequence = 0;
    }

private:
    // The estimate in the high half, ordered as the floats are (negative ones too, -0 as +0), and the
    // insertion sequence in the low half: one integer comparison orders two members.
    struct Item
    {
        uint64_t key;
        A_Star_Edge_Implementation* edge;
    };
    static constexpr uint32_t arity = 4;

    uint64_t key_of(float estimate)
    {
        uint32_t bits = 0;
        const float value = estimate == 0.0f ? 0.0f : estimate;
        std::memcpy(&bits, &value, sizeof(bits));
        bits = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
        return (static_cast<uint64_t>(bits) << 32) | _next_sequence++;
    }

    void place(uint32_t position, const Item& item)
    {
        _heap[position] = item;
        item.edge->_open_set_index = position;
    }

    void sift_up(uint32_t position)
    {
        const Item item = _heap[position];
        while (position > 0)
        {
            const uint32_t parent = (position - 1) / arity;
            if (_heap[parent].key <= item.key)
                break;
            place(position, _heap[parent]);
            position = parent;
        }
        place(position, item);
    }

    // Places the item at the position or below it.
    void sift_down(uint32_t position, const Item& item)
    {
        const uint32_t count = static_cast<uint32_t>(_heap.size());
        while (true)
        {
            const uint32_t first_child = position * arity + 1;
            if (first_child >= count)
                break;
            uint32_t best = first_child;
            if (first_child + arity <= count)
            {
                // All four children: a branch-free tournament, as the comparisons are unpredictable.
                const Item* c = &_heap[first_child];
                const uint32_t left = c[1].key < c[0].key ? 1 : 0;
                const uint32_t right = c[3].key < c[2].key ? 3 : 2;
                best = first_child + (c[right].key < c[left].key ? right : left);
            }
            else
            {
                for (uint32_t child = first_child + 1; child < count; ++child)
                    if (_heap[child].key < _heap[best].key)
                        best = child;
            }
            if (item.key <= _heap[best].key)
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
