#pragma once
// The working state of the road A*, apart from the graph: one label per edge in a compact array indexed by the
// edge's rank in its graph's block (the block order, which keeps neighbours' labels together), and an open set of
// bare keys. A search stamps the labels it uses with its own generation, so nothing is reset between searches and
// nothing is allocated once the arrays have the size of the largest graph searched.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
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
// The searches' keys mostly come in above the last one taken, so most live in a radix heap of hexadecimal digits:
// a key's bucket is the highest digit in which it differs from the last key taken and its own value of that digit.
// Taking the least key of the lowest bucket moves only the rest of that bucket, each key to a lower digit, so a
// key moves about twice where buckets by single bits move it four times. Each bucket knows its least key and where
// it lies, so taking it needs no pass over the bucket. The few keys that come in below the last one taken (a
// heuristic that overestimates), and keys equal to it, wait in a plain heap, below every bucket; so any keys may
// be pushed, equal ones as often as wanted.
class Road_Open_Set
{
public:
    Road_Open_Set() = default;
    Road_Open_Set(Road_Open_Set&& other) noexcept { swap(other); }
    Road_Open_Set& operator=(Road_Open_Set&& other) noexcept
    {
        swap(other);
        return *this;
    }
    ~Road_Open_Set()
    {
        for (Bucket& bucket : _buckets)
            std::free(bucket.keys);
    }

    void swap(Road_Open_Set& other) noexcept
    {
        std::swap(_buckets, other._buckets);
        std::swap(_filled, other._filled);
        std::swap(_least, other._least);
        std::swap(_has_least, other._has_least);
        std::swap(_below, other._below);
    }

    bool empty() const
    {
        static_assert(filled_words == 4);
        return !_has_least && (_filled[0] | _filled[1] | _filled[2] | _filled[3]) == 0 && _below.empty();
    }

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
            const unsigned bucket = bucket_of(key, _least);
            add(_buckets[bucket], key);
            _filled[bucket >> 6] |= uint64_t{1} << (bucket & 63);
        }
        else if (key == _least && !_has_least)
            _has_least = true;
        else
            _below.push(key);
    }

    void clear()
    {
        for (unsigned word = 0; word < filled_words; ++word)
        {
            for (uint64_t mask = _filled[word]; mask != 0; mask &= mask - 1)
                empty_bucket(_buckets[word * 64 + __builtin_ctzll(mask)]);
            _filled[word] = 0;
        }
        _least = 0;
        _has_least = false;
        _below.clear();
    }

private:
    struct Bucket
    {
        uint64_t* keys = nullptr;
        uint32_t size = 0;
        uint32_t capacity = 0;
        uint64_t least = UINT64_MAX; // of the keys, UINT64_MAX when empty
        uint32_t least_at = 0;       // its place among them
    };
    static constexpr unsigned digit_bits = 4;
    static constexpr unsigned digit_places = (64 + digit_bits - 1) / digit_bits;
    static constexpr unsigned bucket_count = digit_places << digit_bits;
    static constexpr unsigned filled_words = (bucket_count + 63) / 64;

    // 63 - clz, written so that it compiles to one bit scan.
    static unsigned highest_bit(uint64_t nonzero) { return 63u ^ static_cast<unsigned>(__builtin_clzll(nonzero)); }

    // The bucket of a key above the last key taken: the highest digit in which they differ, and the key's value of
    // that digit. Buckets of a higher digit, or of the same digit and a higher value, hold only higher keys.
    static unsigned bucket_of(uint64_t key, uint64_t least)
    {
        const unsigned digit = highest_bit(key ^ least) / digit_bits;
        return (digit << digit_bits) | static_cast<unsigned>((key >> (digit * digit_bits)) & ((1u << digit_bits) - 1));
    }

    static void empty_bucket(Bucket& bucket)
    {
        bucket.size = 0;
        bucket.least = UINT64_MAX;
    }

    // Appends the key and keeps the bucket's least, by masks: the comparison is unpredictable.
    __attribute__((always_inline)) static void add(Bucket& bucket, uint64_t key)
    {
        if (bucket.size == bucket.capacity)
            grow(bucket);
        const uint32_t at = bucket.size++;
        bucket.keys[at] = key;
        const uint64_t lower = uint64_t{0} - static_cast<uint64_t>(key < bucket.least);
        bucket.least ^= (bucket.least ^ key) & lower;
        bucket.least_at ^= (bucket.least_at ^ at) & static_cast<uint32_t>(lower);
    }

    static void grow(Bucket& bucket)
    {
        const uint32_t capacity = bucket.capacity < 64 ? 64 : 2 * bucket.capacity;
        void* keys = std::realloc(bucket.keys, capacity * sizeof(uint64_t));
        if (keys == nullptr)
            throw std::bad_alloc();
        bucket.keys = static_cast<uint64_t*>(keys);
        bucket.capacity = capacity;
    }

    // Takes the least key of the lowest bucket as the last key taken and spreads the rest of that bucket over
    // the buckets below it. About half the buckets taken hold that key alone.
    __attribute__((always_inline)) void refill()
    {
        unsigned word = 0;
        while (_filled[word] == 0)
            ++word;
        Bucket& source = _buckets[word * 64 + static_cast<unsigned>(__builtin_ctzll(_filled[word]))];
        _filled[word] &= _filled[word] - 1;
        _least = source.least;
        _has_least = true;
        if (source.size > 1)
            spread(source);
        empty_bucket(source);
    }

    // Moves the keys of the bucket but its least over the buckets below it, by the new last key taken. Out of
    // line: inlined, it crowds the search loop's registers.
    __attribute__((noinline)) void spread(const Bucket& source)
    {
        uint64_t* const keys = source.keys;
        const uint32_t count = source.size;
        const uint64_t least = _least;
        // The least key's place takes the bucket's last one, so the keys spread are all above it.
        keys[source.least_at] = keys[count - 1];
        Bucket* const buckets = _buckets;
        uint64_t* const filled = _filled;
        for (uint32_t i = 0; i + 1 < count; ++i)
        {
            const uint64_t key = keys[i];
            // A key equal to the one taken has no digit that differs: it waits below, and leaves next.
            if (__builtin_expect(key == least, 0))
            {
                _below.push(key);
                continue;
            }
            const unsigned bucket = bucket_of(key, least);
            add(buckets[bucket], key);
            filled[bucket >> 6] |= uint64_t{1} << (bucket & 63);
        }
    }

    Bucket _buckets[bucket_count];
    uint64_t _filled[filled_words] = {}; // bit b: bucket b holds keys
    uint64_t _least = 0;                 // the last key taken from the buckets, or 0 before the first
    bool _has_least = false;             // _least is still in the set
    Key_Heap _below;                     // keys below _least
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
