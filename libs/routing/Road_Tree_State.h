#pragma once
// The working state of the road travel-time trees, apart from the graph: one label per edge by the edge's rank in
// its graph's block, stamped with the tree's generation as the road A*'s labels are (nothing is reset between
// trees), the open set of bare keys the road A* uses, and the ranks the tree labelled in the order it first did.
#include <cstdint>
#include <vector>

#include "routing/Road_Search_State.h"

namespace velmora
{
// An edge's label in one tree, what a relaxation reads: `mark` holds the tree's generation and three flags; a
// label whose generation is not the tree's is unreached.
struct alignas(8) Road_Tree_Label
{
    uint32_t mark;
    float cost; // from the origin
};
static_assert(sizeof(Road_Tree_Label) == 8);

// The rest of a reached edge's label, written when its cost improves and read when it is settled.
struct alignas(16) Road_Tree_Values
{
    uint32_t open;              // sequence of its live open-set item, not_open when it has none
    float time_from_origin;     // at the end of the edge
    float money_from_origin;    // tolls
    float distance_from_origin; // metres
};
static_assert(sizeof(Road_Tree_Values) == 16);

class Road_Tree_State
{
public:
    static constexpr uint32_t not_open = UINT32_MAX;
    static constexpr uint32_t no_rank = UINT32_MAX;
    static constexpr uint32_t closed_flag = 1; // never improved again: settled or closed to the tree's vehicle
    static constexpr uint32_t listed_flag = 2; // in labelled()
    static constexpr uint32_t wanted_flag = 4; // reported by the tree
    static constexpr uint32_t generation_shift = 3;
    static constexpr uint32_t generation_limit = 1u << (32 - generation_shift);

    // Starts a tree over a graph of `edges` edges: every label becomes unreached.
    void start(size_t edges)
    {
        if (_labels.size() < edges)
        {
            _labels.resize(edges, Road_Tree_Label{0, 0.0f});
            _values.resize(edges, Road_Tree_Values{not_open, 0.0f, 0.0f, 0.0f});
            _came_from.resize(edges, no_rank);
        }
        if (++_generation == generation_limit)
        {
            for (Road_Tree_Label& label : _labels)
                label.mark = 0;
            _generation = 1;
        }
        _open_set.clear();
        _rank_of_sequence.clear();
        _labelled.clear();
    }

    bool reached(const Road_Tree_Label& label) const { return (label.mark >> generation_shift) == _generation; }
    uint32_t generation() const { return _generation; }
    uint32_t fresh_mark(uint32_t flags) const { return (_generation << generation_shift) | flags; }
    // The sequence of a new open-set item for the edge of a rank.
    uint32_t next_sequence(uint32_t rank)
    {
        _rank_of_sequence.push_back(rank);
        return static_cast<uint32_t>(_rank_of_sequence.size() - 1);
    }
    uint32_t rank_of_sequence(uint32_t sequence) const { return _rank_of_sequence[sequence]; }

    // Lists a label given a cost for the first time.
    void list(Road_Tree_Label& label, uint32_t rank)
    {
        if (!(label.mark & listed_flag))
        {
            label.mark |= listed_flag;
            _labelled.push_back(rank);
        }
    }
    const std::vector<uint32_t>& labelled() const { return _labelled; }

    // By rank; the values and predecessor of a rank are its tree's only while its label is reached.
    Road_Tree_Label* labels() { return _labels.data(); }
    Road_Tree_Values* values() { return _values.data(); }
    uint32_t* came_from() { return _came_from.data(); } // rank, no_rank at an origin
    Road_Open_Set& open_set() { return _open_set; }

    // Lets a test bring the generation stamp near its wrap.
    void set_generation(uint32_t generation) { _generation = generation; }

private:
    std::vector<Road_Tree_Label> _labels;
    std::vector<Road_Tree_Values> _values;
    std::vector<uint32_t> _came_from;
    std::vector<uint32_t> _rank_of_sequence;
    std::vector<uint32_t> _labelled;
    Road_Open_Set _open_set;
    uint32_t _generation = 0;
};

// The road tree state of the calling thread, reused from tree to tree.
inline Road_Tree_State& road_tree_scratch()
{
    static thread_local Road_Tree_State state;
    return state;
}
} // namespace velmora
