#pragma once
// The working state of the road A*, apart from the graph: one label per edge in a compact array indexed by the
// edge's rank in its graph's block (the block order, which keeps neighbours' labels together), and an open set of
// bare keys. A search stamps the labels it uses with its own generation, so nothing is reset between searches and
// nothing is allocated once the arrays have the size of the largest graph searched.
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
    const float value = estimate + 0.0f; // -0 + 0 is +0; every other value stays as it is
    std::memcpy(&bits, &value, sizeof(bits));
    // Negative: all bits flipped; else the sign bit set. Without a branch, which the compiler would otherwise make.
    bits ^= static_cast<uint32_t>(static_cast<int32_t>(bits) >> 31) | 0x80000000u;
    return (static_cast<uint64_t>(bits) << 32) | sequence;
}

// A 4-ary min-heap of 64-bit keys. The root is at index 3, which puts each node's four children in one half line.
class Key_Heap
{
public:
    bool empty() const { return _end == root; }
    uint64_t top() const { return _keys.get()[root]; }

    void clear() { _end = root; }

    void push(uint64_t key)
    {
        if (_end >= _capacity)
            grow();
        uint64_t* keys = _keys.get();
        uint32_t hole = _end++;
        while (hole > root)
        {
            const uint32_t parent = (hole >> 2) + 2;
            if (keys[parent] < key)
                break;
            keys[hole] = keys[parent];
            hole = parent;
        }
        keys[hole] = key;
    }

    // Moves the hole at the root down along the least children to a leaf, then the last key up from there:
    // the last key of a heap mostly belongs near the bottom.
    void pop()
    {
        uint64_t* keys = _keys.get();
        const uint64_t last = keys[--_end];
        if (_end == root)
            return;
        uint32_t hole = root;
        uint32_t first = 4 * hole - 8;
        while (first + 4 <= _end)
        {
            // Four children: a branch-free tournament, as the comparisons are unpredictable.
            const uint64_t* c = keys + first;
            const uint64_t c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3];
            const bool b1 = c1 < c0, b3 = c3 < c2;
            const uint64_t left = b1 ? c1 : c0, right = b3 ? c3 : c2;
            const bool b = right < left;
            keys[hole] = b ? right : left;
            hole = first + (b ? 2 + b3 : b1);
            first = 4 * hole - 8;
        }
        if (first < _end)
        {
            uint32_t best = first;
            for (uint32_t child = first + 1; child < _end; ++child)
                if (keys[child] < keys[best])
                    best = child;
            keys[hole] = keys[best];
            hole = best;
        }
        while (hole > root)
        {
            const uint32_t parent = (hole >> 2) + 2;
            if (keys[parent] < last)
                break;
            keys[hole] = keys[parent];
            hole = parent;
        }
        keys[hole] = last;
    }

private:
    static constexpr uint32_t root = 3;

    struct Free
    {
        void operator()(uint64_t* keys) const { ::operator delete[](keys, std::align_val_t{64}); }
    };

    void grow()
    {
        const uint32_t capacity = _capacity < 256 ? 256 : 2 * _capacity;
        std::unique_ptr<uint64_t[], Free> keys(
            static_cast<uint64_t*>(::operator new[](capacity * sizeof(uint64_t), std::align_val_t{64})));
        if (_keys)
            std::memcpy(keys.get(), _keys.get(), _end * sizeof(uint64_t));
        _keys = std::move(keys);
        _capacity = capacity;
    }

    std::unique_ptr<uint64_t[], Free> _keys;
    uint32_t _end = root;
    uint32_t _capacity = 0;
};

// The open set of a road search: a min-queue of open-set keys; the search finds an item's edge from the key's
// sequence. A member whose estimate improves is pushed again with a new key; its label then names the sequence
// of the live item and the others are skipped when they come up, so the live items leave in the order of an
// ordered multiset of (estimate, insertion) keys.
// The searches' keys mostly come in above the last one taken, so most live in a radix heap: buckets by the
// highest bit in which a key differs from the last key taken, each key moving only to lower buckets. The few
// that come in below it (a heuristic that overestimates) wait in a plain heap, below every bucket.
class Road_Open_Set
{
public:
    bool empty() const { return !_has_least && _bucket_mask == 0 && _below.empty(); }

    // The least key; not on an empty set.
    uint64_t top()
    {
        if (!_below.empty())
            return _below.top();
        if (!_has_least)
            refill();
        return _least;
    }

    // After top().
    void pop()
    {
        if (!_below.empty())
            _below.pop();
        else
            _has_least = false;
    }

    __attribute__((always_inline)) void push(uint64_t key)
    {
        if (key > _least)
        {
            const unsigned bucket = highest_bit(key ^ _least);
            _buckets[bucket].push_back(key);
            _bucket_mask |= uint64_t{1} << bucket;
        }
        else if (key == _least && !_has_least)
            _has_least = true;
        else
            _below.push(key);
    }

    void clear()
    {
        for (uint64_t mask = _bucket_mask; mask != 0; mask &= mask - 1)
            _buckets[__builtin_ctzll(mask)].clear();
        _bucket_mask = 0;
        _least = 0;
        _has_least = false;
        _below.clear();
    }

private:
    // 63 - clz, written so that it compiles to one bit scan.
    static unsigned highest_bit(uint64_t nonzero) { return 63u ^ static_cast<unsigned>(__builtin_clzll(nonzero)); }

    // Takes the least key of the lowest bucket as the last key taken and spreads the rest of that bucket over
    // the buckets below it.
    void refill()
    {
        const unsigned from = static_cast<unsigned>(__builtin_ctzll(_bucket_mask));
        std::vector<uint64_t>& keys = _buckets[from];
        uint64_t* const begin = keys.data();
        const size_t count = keys.size();
        // The least key and its place, by masks: the compiler would branch on the unpredictable comparison.
        uint64_t least = begin[0];
        size_t at = 0;
        for (size_t i = 1; i < count; ++i)
        {
            const uint64_t key = begin[i];
            const uint64_t below = uint64_t{0} - static_cast<uint64_t>(key < least);
            least ^= (least ^ key) & below;
            at ^= (at ^ i) & below;
        }
        // The least key's place takes the bucket's last one, so the keys spread are all above it.
        begin[at] = begin[count - 1];
        _least = least;
        _has_least = true;
        // The filled buckets' bits gather in a local, not through the member at every key.
        uint64_t filled = _bucket_mask & ~(uint64_t{1} << from);
        std::vector<uint64_t>* const buckets = _buckets;
        for (size_t i = 0; i + 1 < count; ++i)
        {
            const uint64_t key = begin[i];
            const unsigned bucket = highest_bit(key ^ least);
            buckets[bucket].push_back(key);
            filled |= uint64_t{1} << bucket;
        }
        _bucket_mask = filled;
        keys.clear();
    }

    std::vector<uint64_t> _buckets[64];
    uint64_t _bucket_mask = 0; // bit b: bucket b holds keys
    uint64_t _least = 0;       // the last key taken from the buckets, or 0 before the first
    bool _has_least = false;   // _least is still in the set
    Key_Heap _below;           // keys below _least
};

// An edge's labels in one search. `mark` holds the search's generation and two flags; a label whose generation
// is not the search's is unreached.
struct alignas(32) Road_Label
{
    uint32_t mark;
    uint32_t open;           // sequence of its live open-set item, not_open when it has none
    float cost;              // from the origin
    float heuristic;         // estimate of the cost to the destinations, once per search
    float time_from_origin;  // at the end of the edge
    float money_from_origin;
    uint32_t came_from;      // rank, no_rank at an origin
};
static_assert(sizeof(Road_Label) == 32);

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
            _labels.resize(edges, Road_Label{0, not_open, 0.0f, 0.0f, 0.0f, 0.0f, no_rank});
        if (++_generation == generation_limit)
        {
            for (Road_Label& label : _labels)
                label.mark = 0;
            _generation = 1;
        }
        _open_set.clear();
        _rank_of_sequence.clear();
    }

    bool reached(const Road_Label& label) const { return (label.mark >> 2) == _generation; }
    uint32_t generation() const { return _generation; }
    uint32_t fresh_mark(uint32_t flags) const { return (_generation << 2) | flags; }
    // The sequence of a new open-set item for the edge of a rank.
    uint32_t next_sequence(uint32_t rank)
    {
        _rank_of_sequence.push_back(rank);
        return static_cast<uint32_t>(_rank_of_sequence.size() - 1);
    }
    uint32_t rank_of_sequence(uint32_t sequence) const { return _rank_of_sequence[sequence]; }

    Road_Label* labels() { return _labels.data(); }
    const Road_Label* labels() const { return _labels.data(); }
    Road_Open_Set& open_set() { return _open_set; }

    // Lets a test bring the generation stamp near its wrap.
    void set_generation(uint32_t generation) { _generation = generation; }

    std::vector<float> _destination_x, _destination_y; // feet, one per destination edge in list order

private:
    static constexpr uint32_t generation_limit = 1u << 30;

    std::vector<Road_Label> _labels;
    std::vector<uint32_t> _rank_of_sequence;
    Road_Open_Set _open_set;
    uint32_t _generation = 0;
};
} // namespace velmora
