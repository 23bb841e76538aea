// The road A*'s open set: live keys leave in (estimate, insertion) order whatever the pushes of improved members,
// and bare keys, equal ones too, leave as from a priority queue.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "routing/Road_Search_State.h"

namespace velmora::test
{
namespace
{
constexpr uint32_t settled = UINT32_MAX;

// Pops up to the first live item, as the A* does: an item whose sequence is no longer its member's is skipped.
// Returns the member, which is settled from then on, or -1 when the set runs empty.
int pop_live(Road_Open_Set& open_set, std::vector<uint32_t>& live, const std::vector<uint32_t>& member_of_sequence)
{
    while (!open_set.empty())
    {
        const auto sequence = static_cast<uint32_t>(open_set.top());
        open_set.pop();
        const uint32_t member = member_of_sequence[sequence];
        if (live[member] == sequence)
        {
            live[member] = settled;
            return static_cast<int>(member);
        }
    }
    return -1;
}
} // namespace

TEST(RoadOpenSet, KeysOrderEstimatesAsFloatsThenInsertion)
{
    // (estimate a, sequence a) sorts before (estimate b, sequence b).
    const struct
    {
        float a;
        uint32_t sequence_a;
        float b;
        uint32_t sequence_b;
    } before[] = {
        {-2.0f, 9, -1.0f, 0},        {-1.0f, 9, 0.0f, 0},       {-0.0f, 0, 0.0f, 1}, // -0 counts as +0
        {0.0f, 0, -0.0f, 1},         {0.0f, 9, 1e-45f, 0},      {1.0f, 3, 1.0f, 4},
        {1.0f, 4, std::nextafter(1.0f, 2.0f), 0}, {3.0e38f, 0, INFINITY, 0}};
    for (const auto& c : before)
        EXPECT_LT(open_set_key(c.a, c.sequence_a), open_set_key(c.b, c.sequence_b))
            << c.a << "/" << c.sequence_a << " before " << c.b << "/" << c.sequence_b;
    EXPECT_EQ(static_cast<uint32_t>(open_set_key(5.0f, 77)), 77u);
}

// Random estimates, either from a few values (ties everywhere) or spread over many magnitudes of both signs, a
// third of the pushes improving a member already in the set, pushes below the last key taken, enough members to
// grow the set past its first allocation and pops in between, the set moved midway; then the same set reused.
TEST(RoadOpenSet, LiveItemsLeaveLikeAnOrderedMultiset)
{
    std::mt19937 engine(20261214u);
    Road_Open_Set open_set;
    for (const bool spread : {false, true})
    for (const int members : {1, 5, 3000})
    {
        SCOPED_TRACE(testing::Message() << members << (spread ? " spread" : " few values"));
        open_set.clear();
        Road_Open_Set* set = &open_set;
        std::uniform_int_distribution<int> value(0, 20), member(0, members - 1), action(0, 5), exponent(-30, 30);
        const auto draw = [&] {
            const float few = static_cast<float>(value(engine)) - 5.0f;
            return spread ? std::ldexp(few, exponent(engine)) : few;
        };
        constexpr uint32_t unreached = UINT32_MAX - 1;
        std::vector<uint32_t> live(members, unreached), member_of_sequence;
        std::vector<float> estimate(members, INFINITY);
        // The model: an ordered multiset of (estimate, sequence) keys, erase and insert on improvement.
        std::map<std::pair<float, uint32_t>, int> model;
        std::vector<int> expected, found;
        const auto pop_both = [&]
        {
            expected.push_back(model.begin()->second);
            model.erase(model.begin());
            found.push_back(pop_live(*set, live, member_of_sequence));
        };
        for (int step = 0; step < 4 * members; ++step)
        {
            if (action(engine) == 0 && !model.empty())
            {
                pop_both();
                continue;
            }
            const int m = member(engine);
            const float e = draw();
            if (live[m] == settled || (live[m] != unreached && !(estimate[m] > e)))
                continue;
            if (live[m] != unreached)
                model.erase({estimate[m], live[m]});
            const auto sequence = static_cast<uint32_t>(member_of_sequence.size());
            member_of_sequence.push_back(static_cast<uint32_t>(m));
            live[m] = sequence;
            estimate[m] = e;
            model[{e, sequence}] = m;
            open_set.push(open_set_key(e, sequence));
        }
        // The members leave from another set the set was moved into, and the set is moved back for the next round.
        Road_Open_Set moved(std::move(open_set));
        open_set = Road_Open_Set();
        set = &moved;
        while (!model.empty())
            pop_both();
        EXPECT_EQ(pop_live(moved, live, member_of_sequence), -1);
        open_set = std::move(moved);
        EXPECT_EQ(found, expected);
    }
}

// Bare keys, pushed more than once: each leaves as often as it was pushed, in order. Pops marked 0 in a push list.
TEST(RoadOpenSet, EqualKeysLeaveAsOftenAsPushed)
{
    const std::vector<std::vector<uint64_t>> cases = {
        {1, 1, 2},
        {0, 0, 0},                          // equal to the first last-key-taken
        {7, 9, 7, 9, 7, 9},
        {16, 16, 17, 16},                   // equal keys in a bucket of a higher digit
        {5, UINT64_MAX, 5, UINT64_MAX, 5},
        {3, 3, 4, 4},
    };
    for (const auto& keys : cases)
    {
        Road_Open_Set open_set;
        std::vector<uint64_t> found;
        for (const uint64_t key : keys)
            open_set.push(key);
        // Take one, push it again and more of its value after it has been taken.
        found.push_back(open_set.top());
        open_set.pop();
        open_set.push(found.back());
        open_set.push(found.back());
        std::vector<uint64_t> expected = keys;
        expected.push_back(found.back());
        expected.push_back(found.back());
        std::sort(expected.begin(), expected.end());
        while (!open_set.empty())
        {
            found.push_back(open_set.top());
            open_set.pop();
        }
        EXPECT_EQ(found, expected) << "case starting " << keys.front();
    }
}

// Against std::priority_queue, keys as a Dijkstra search makes them: each pushed at or above the one just taken,
// many equal to it or to each other, steps small and large; in the second round a few keys also come in below
// the last one taken, as with a heuristic that overestimates.
TEST(RoadOpenSet, BareKeysLeaveAsFromAPriorityQueue)
{
    std::mt19937_64 engine(20261216u);
    for (const bool some_below : {false, true})
    {
        SCOPED_TRACE(some_below ? "some keys below the last taken" : "monotone keys");
        Road_Open_Set open_set;
        std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<uint64_t>> model;
        std::uniform_int_distribution<int> kind(0, 9), fan_out(0, 4);
        std::vector<uint64_t> found, expected;
        const auto push = [&](uint64_t key) {
            open_set.push(key);
            model.push(key);
        };
        push(1000);
        while (!model.empty() && expected.size() < 200000)
        {
            const uint64_t last = model.top();
            model.pop();
            expected.push_back(last);
            found.push_back(open_set.top());
            open_set.pop();
            for (int n = (expected.size() < 64 ? 3 : fan_out(engine)); n > 0; --n)
            {
                const int k = kind(engine);
                uint64_t step = 0; // k 0-2: equal to the key taken
                if (k >= 3 && k <= 6)
                    step = engine() % 16;
                else if (k >= 7 && k <= 8)
                    step = engine() % (uint64_t{1} << 20);
                else if (k == 9)
                    step = engine() % (uint64_t{1} << 40);
                if (some_below && k == 9 && (engine() & 1))
                    push(last - std::min<uint64_t>(last, engine() % 64));
                else
                    push(last + step);
            }
        }
        while (!model.empty())
        {
            expected.push_back(model.top());
            model.pop();
            found.push_back(open_set.top());
            open_set.pop();
        }
        EXPECT_TRUE(open_set.empty());
        ASSERT_EQ(found.size(), expected.size());
        const auto mismatch = std::mismatch(found.begin(), found.end(), expected.begin());
        EXPECT_TRUE(mismatch.first == found.end())
            << "pop " << (mismatch.first - found.begin()) << ": " << *mismatch.first << " for " << *mismatch.second;
    }
}
} // namespace velmora::test
