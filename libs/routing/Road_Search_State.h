#pragma once
// The working state of the road A*, apart from the graph: one label per edge in compact arrays indexed by the
// edge's rank in its graph's block, and an open set whose items carry their key. A search stamps the labels it
// uses with its own generation, so nothing is reset between searches and nothing is allocated once the arrays
// have the size of the largest graph searched.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace velmora
{
// An edge's key in an open set: its estimate in the high half, ordered as the floats are (negative ones too, -0
// as +0), and the insertion sequence in the low half, so one integer comparison orders two members and equal
// estimates leave in insertion order.
inline uint64_t open_set_key(float estimate, uint32_t sequence)
{
    uint32_t bits = 0;
    const float value = estimate == 0.0f ? 0.0f : estimate;
    std::memcpy(&bits, &value, sizeof(bits));
    bits = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    return (static_cast<uint64_t>(bits) << 32) | sequence;
}

// A 4-ary min-heap of (key, edge rank, record line) items. A member whose estimate improves is pushed again
// with a new key; its label then names the sequence of the live item and the others are skipped when they
// come up, so the live items leave in the order of an ordered multiset of (estimate, insertion) keys. The
// root is at index 3, which puts each node's four children on one 64-byte line.
class Road_Open_Set
{
public:
    struct Item
    {
        uint64_t key;
        uint32_t rank;
        uint32_t line; // the record's offset in its block, in 64-byte lines
    };

    bool empty() const { return _end == root; }
    const Item& top() const { return _items.get()[root]; }

    void clear() { _end = root; }

    void push(const Item& item)
    {
        if (_end >= _capacity)
            grow();
        Item* items = _items.get();
        uint32_t hole = _end++;
        while (hole > root)
        {
            const uint32_t parent = (hole >> 2) + 2;
            if (items[parent].key < item.key)
                break;
            items[hole] = items[parent];
            hole = parent;
        }
        items[hole] = item;
    }

    void pop()
    {
        Item* items = _items.get();
        const Item last = items[--_end];
        if (_end == root)
            return;
        uint32_t hole = root;
        while (true)
        {
            const uint32_t first = 4 * hole - 8;
            if (first >= _end)
                break;
            uint32_t best = first;
            if (first + 4 <= _end)
            {
                // Four children: a branch-free tournament, as the comparisons are unpredictable.
                const Item* c = items + first;
                const uint32_t left = c[1].key < c[0].key ? 1 : 0;
                const uint32_t right = c[3].key < c[2].key ? 3 : 2;
                best = first + (c[right].key < c[left].key ? right : left);
            }
            else
            {
                for (uint32_t child = first + 1; child < _end; ++child)
                    if (items[child].key < items[best].key)
                        best = child;
            }
            if (last.key < items[best].key)
                break;
            items[hole] = items[best];
            hole = best;
        }
        items[hole] = last;
    }

private:
    static constexpr uint32_t root = 3;

    struct Free
    {
        void operator()(Item* items) const { ::operator delete[](items, std::align_val_t{64}); }
    };

    void grow()
    {
        const uint32_t capacity = _capacity < 256 ? 256 : 2 * _capacity;
        std::unique_ptr<Item[], Free> items(
            static_cast<Item*>(::operator new[](capacity * sizeof(Item), std::align_val_t{64})));
        if (_items)
            std::memcpy(items.get(), _items.get(), _end * sizeof(Item));
        _items = std::move(items);
        _capacity = capacity;
    }

    std::unique_ptr<Item[], Free> _items;
    uint32_t _end = root;
    uint32_t _capacity = 0;
};

// What a relaxation reads of an edge, filled from its record when the search first meets it: its cost of
// entry except the turn, the heuristic, and its cost from the origin. `mark` holds the search's generation and
// two flags; a label whose generation is not the search's is unreached.
struct alignas(32) Road_Label
{
    uint32_t mark;
    uint32_t open;       // sequence of its live open-set item, not_open when it has none
    float cost;          // from the origin
    float heuristic;     // estimate of the cost to the destinations
    float time_cost;     // the edge's own time
    float money;         // running cost plus toll of traversing it
    float money_cost;    // money / value of time x 3600
    float class_cost;    // link-class coefficient x weight
};
static_assert(sizeof(Road_Label) == 32);

// What only an improvement writes, and the path extraction reads.
struct Road_Trail
{
    float time_from_origin;
    float money_from_origin;
    uint32_t came_from; // rank, no_rank at an origin
    uint32_t unused;
};

class Road_Search_State
{
public:
    static constexpr uint32_t not_open = UINT32_MAX;
    static constexpr uint32_t no_rank = UINT32_MAX;
    static constexpr uint32_t closed_flag = 1;      // never improved again: listed closed, excluded or settled
    static constexpr uint32_t destination_flag = 2;

    // Starts a search over a graph of `edges` edges: every label becomes unreached.
    void start(size_t edges)
    {
        if (_labels.size() < edges)
        {
            _labels.resize(edges, Road_Label{0, not_open, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
            _trails.resize(edges);
        }
        if (++_generation == generation_limit)
        {
            for (Road_Label& label : _labels)
                label.mark = 0;
            _generation = 1;
        }
        _open_set.clear();
        _next_sequence = 0;
    }

    bool reached(uint32_t rank) const { return (_labels[rank].mark >> 2) == _generation; }
    uint32_t fresh_mark(uint32_t flags) const { return (_generation << 2) | flags; }
    uint32_t next_sequence() { return _next_sequence++; }

    Road_Label* labels() { return _labels.data(); }
    Road_Trail* trails() { return _trails.data(); }
    const Road_Trail* trails() const { return _trails.data(); }
    Road_Open_Set& open_set() { return _open_set; }

    // Lets a test bring the generation stamp near its wrap.
    void set_generation(uint32_t generation) { _generation = generation; }

    std::vector<uint32_t> _destination_ranks;
    std::vector<float> _destination_x, _destination_y; // feet, one per destination edge in list order

private:
    static constexpr uint32_t generation_limit = 1u << 30;

    std::vector<Road_Label> _labels;
    std::vector<Road_Trail> _trails;
    Road_Open_Set _open_set;
    uint32_t _generation = 0;
    uint32_t _next_sequence = 0;
};
} // namespace velmora
