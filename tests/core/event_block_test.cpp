// The event variant: the intrusive heap of an event block and the steps of an event manager.
#include <deque>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/Logger.h"
#include "engine_test_agents.h"

using namespace velmora;

namespace
{
struct Heap_Node : Event_Object
{
    Heap_Node() : Event_Object(0, nullptr) {}
};

// Checks the heap's shape against the level-order numbering of a complete binary tree (root 1, children
// of i at 2i and 2i + 1) and the order of the keys.
void expect_valid(const Intrusive_Binary_Heap& heap, std::size_t expected_size)
{
    // The null at index 0 makes order[i] the node numbered i, so the parent and child indices
    // below work without any offset.
    std::vector<Event_Object*> order{nullptr};
    // The next links from the root must thread every node in level order, and each prev link must
    // point back to the node before it.
    for (Event_Object* n = heap.root(); n != nullptr; n = n->node().next)
    {
        if (order.size() > 1)
        {
            ASSERT_EQ(n->node().prev, order.back());
        }
        order.push_back(n);
    }
    const std::size_t n = order.size() - 1;
    ASSERT_EQ(n, expected_size);
    if (n == 0)
    {
        EXPECT_EQ(heap.levels(), 0);
        return;
    }
    // levels is the bit length of n: for n = 6 the shifts give 1, 2 and 4, which are at most 6,
    // and then 8, so the heap has 3 levels.
    int levels = 0;
    while ((std::size_t(1) << levels) <= n) ++levels;
    EXPECT_EQ(heap.levels(), levels);
    EXPECT_EQ(heap.root()->node().side, 'N');
    EXPECT_EQ(heap.root()->node().parent, nullptr);
    for (std::size_t i = 1; i <= n; ++i)
    {
        const ibh_node& node = order[i]->node();
        // Node i sits at the bit length of i, so node 5 (binary 101) is on level 3.
        int level = 0;
        while ((std::size_t(1) << level) <= i) ++level;
        EXPECT_EQ(node.level, level) << i;
        EXPECT_EQ(node.left, 2 * i <= n ? order[2 * i] : nullptr) << i;
        EXPECT_EQ(node.right, 2 * i + 1 <= n ? order[2 * i + 1] : nullptr) << i;
        if (i > 1)
        {
            EXPECT_EQ(node.parent, order[i / 2]) << i;
            EXPECT_EQ(node.side, i % 2 == 0 ? 'L' : 'R') << i;
            // Heap order holds when no parent's key exceeds its child's key.
            EXPECT_LE(order[i / 2]->next_revision(), order[i]->next_revision()) << i;
        }
    }
    EXPECT_EQ(heap.last_node(), n == 1 ? nullptr : order[n]);
    // For n = 6 the deepest level starts at node 4 and the level above it at node 2; with the root
    // alone there is no deepest level below it.
    EXPECT_EQ(heap.first_of_deepest(), levels == 1 ? nullptr : order[std::size_t(1) << (levels - 1)]);
    EXPECT_EQ(heap.first_above_deepest(), levels <= 2 ? order[1] : order[std::size_t(1) << (levels - 2)]);
    // The next node, n + 1, hangs under node (n + 1) / 2: for n = 6, node 7 goes under node 3. The
    // node before it is also accepted.
    const std::size_t taker = (n + 1) / 2;
    EXPECT_TRUE(heap.insertion_parent() == order[taker] || (taker > 1 && heap.insertion_parent() == order[taker - 1]))
        << "size " << n;
}

TEST(IntrusiveBinaryHeap, KeepsItsShapeAndOrderThroughInsertsAndRemovals)
{
    std::mt19937 random(7);
    // A deque of fixed size never moves its elements, so the pointers in out and in the heap stay
    // valid.
    std::deque<Heap_Node> nodes(300);
    std::vector<Event_Object*> out;
    for (auto& node : nodes) out.push_back(&node);
    Intrusive_Binary_Heap heap;
    std::size_t size = 0;
    for (int op = 0; op < 3000; ++op)
    {
        // About three operations in five insert. An empty heap always inserts, and once all 300
        // nodes are in, the operation always removes.
        const bool insert = !out.empty() && (size == 0 || random() % 5 < 3);
        if (insert)
        {
            Event_Object* e = out.back();
            out.pop_back();
            // Few distinct keys, so that equal keys meet often.
            e->set_next_revision(Revision(int(random() % 8), int(random() % 3)));
            heap.insert(e);
            ++size;
        }
        else
        {
            Event_Object* root = heap.root();
            // A node counts as being in the heap when it has a level and is not in out; before
            // each removal, the root's key must not exceed any of theirs.
            for (const auto& node : nodes)
            {
                if (&node != root && node.node().level > 0 && std::find(out.begin(), out.end(), &node) == out.end())
                {
                    ASSERT_LE(root->next_revision(), node.next_revision());
                }
            }
            heap.remove_root();
            out.push_back(root);
            --size;
        }
        expect_valid(heap, size);
        // Stop at the first broken invariant rather than repeat failures for every later
        // operation.
        if (HasFailure()) return;
    }
}

TEST(IntrusiveBinaryHeap, EqualKeysNeverMove)
{
    std::deque<Heap_Node> nodes(7);
    Intrusive_Binary_Heap heap;
    for (auto& node : nodes)
    {
        node.set_next_revision(Revision(3, 0));
        heap.insert(&node);
    }
    // Level order is insertion order when every key is equal.
    Event_Object* n = heap.root();
    for (auto& node : nodes)
    {
        EXPECT_EQ(n, &node);
        n = n->node().next;
    }
    heap.remove_root();
    expect_valid(heap, 6);
    // With all seven keys equal, the last node moves up into the root and stays there.
    EXPECT_EQ(heap.root(), &nodes[6]);
}

// An event-variant component whose handler runs the script the test sets.
class Test_Event
    : public Velmora_Component<engine_test::Test_Master, TypeList<Test_Event, NULLTYPE>, Event_Object>
{
public:
    static inline std::function<void(Test_Event*, Event_Response&)> script;
    static void Handler(Test_Event* self, Event_Response& response) { script(self, response); }
    int id;
    int calls;
};

// Registering during static initialization creates the manager before any test runs.
const bool registered = [] {
    Register_Component<Test_Event>();
    return true;
}();

TEST(EventManager, StepsDueObjectsInHeapOrder)
{
    Velmora_Logging_Interface::setup_test_logger();
    auto config = engine_test::configuration(2, 20);
    World::Instance()->Initialize_Simulation(config);
    EXPECT_EQ(Test_Event::component_manager->Component_Manager_Type(), 1);
    std::vector<std::pair<int, Revision>> seen;
    // Object 0 reloads once at its own revision (2,0), object 1 at iteration 20, and object 2 once
    // at (5,1).
    Test_Event::script = [&](Test_Event* self, Event_Response& response) {
        seen.emplace_back(self->id, World::Instance()->current_revision());
        ++self->calls;
        if (self->id == 0 && self->calls == 1) response.set(Revision(2, 0));  // again within the step
        if (self->id == 1) response.set(Revision(20, 0));                       // the stopping iteration
        if (self->id == 2 && self->calls == 1) response.set(Revision(5, 1));
    };
    for (int i = 0; i < 3; ++i)
    {
        Test_Event* e = Allocate<Test_Event>();
        e->id = i;
        e->Load_Event<Test_Event>(&Test_Event::Handler, 2, 0);
    }
    // Before the run, the manager reports the earliest loaded revision.
    EXPECT_EQ(Test_Event::component_manager->next_revision(), Revision(2, 0));
    World::Instance()->Start_Turning();
    std::vector<std::pair<int, Revision>> expected{
        {0, Revision(2, 0)}, {1, Revision(2, 0)}, {2, Revision(2, 0)}, {0, Revision(2, 0)}, {2, Revision(5, 1)}};
    // The first four calls are all at (2,0), so only their set is compared; the fifth must be
    // object 2 at (5,1).
    std::sort(seen.begin(), seen.begin() + 4);
    std::sort(expected.begin(), expected.begin() + 4);
    EXPECT_EQ(seen, expected);
    // (0,0), (2,0) once, (5,1): the repeated object ran within its step.
    EXPECT_EQ(World::Instance()->step_count(), 3u);
    // Object 1's reload at iteration 20 never runs, so there are five calls in all.
    EXPECT_EQ(World::Instance()->handler_calls(), 5u);
    // The world is a process singleton, so the test ends the simulation itself.
    World::Instance()->Terminate_Simulation();
}
} // namespace
