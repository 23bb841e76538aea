/*
 * Keeps event objects in a pointer-linked binary min-heap ordered by next revision, and steps a
 * block by running its root while it is due now. Nodes live in the objects' headers: a swap moves
 * tree positions while objects stay put. A level-order thread through the nodes lets insert and
 * removal reach the next slot and the last node directly.
 */
#include "core/Event_Block.h"

#include "core/Event_Component_Manager.h"
#include "core/Memory_Allocation.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Engine.h"
#include "core/Simulation_Thread.h"
#include "core/World.h"

namespace velmora
{
void Event_Object::privLoad_Event(Conditional conditional, const Revision& r, Event_Component_Manager_Base* manager)
{
    if (World::Instance()->running()) THROW_EXCEPTION("Event objects are scheduled during set-up only");
    set_conditional(conditional);
    set_next_revision(r);
    // The revision is set before insertion because the sift-up compares next revisions; r is then
    // passed to the block, its manager and the engine.
    block()->heap().insert(this);
    block()->Lower_Next_Revision(r);
    manager->Lower_Next_Revision(r);
    World::simulation_engine()->Lower_Minimum_Unlocked(r);
}

void Event_Object::operator delete(void* object, std::size_t size)
{
    // The destructor has run: the cell holds no object, only the words it left; they are read through the
    // cell's address.
    DecrementMemory(static_cast<std::uint32_t>(header_of(object)->component_id), static_cast<std::uint32_t>(size));
    Schedule* words = schedule_of(object);
    // The cell is left with revision omega, so nothing is pending in it, before privFree links it
    // into the block's free list.
    words->set_next_revision(__revision_omega);
    words->block->privFree(static_cast<Event_Object*>(object));
}

void Intrusive_Binary_Heap::swap_nodes(Event_Object* a, Event_Object* b)
{
    ibh_node& na = a->node();
    ibh_node& nb = b->node();
    // Both nodes are copied before either is overwritten. Example: if b is a's left child, b takes
    // a's old node, whose left link b becomes a, and a takes b's old node, whose parent link a
    // becomes b.
    const ibh_node old_a = na;
    const ibh_node old_b = nb;
    auto swapped = [a, b](Event_Object* p) { return p == a ? b : p == b ? a : p; };

    // Each node takes the other's position; a link to itself (adjacent nodes) becomes a link to the other.
    na = old_b;
    nb = old_a;
    for (ibh_node* n : {&na, &nb})
    {
        n->left = swapped(n->left);
        n->right = swapped(n->right);
        n->parent = swapped(n->parent);
        n->prev = swapped(n->prev);
        n->next = swapped(n->next);
    }
    // The neighbours of both positions point at the node now there.
    for (Event_Object* x : {a, b})
    {
        ibh_node& n = x->node();
        // The side copied with the node tells which child slot of the parent to repoint; a
        // parentless node is the root.
        if (n.parent == nullptr)
            n.side = 'N';
        else if (n.side == 'L')
            n.parent->node().left = x;
        else
            n.parent->node().right = x;
        if (n.left) n.left->node().parent = x;
        if (n.right) n.right->node().parent = x;
        if (n.prev) n.prev->node().next = x;
        if (n.next) n.next->node().prev = x;
    }
    // Bookkeeping pointers follow positions, not objects: after the root and last swap, _root
    // names the former last object.
    track(_root, a, b);
    track(_first_above, a, b);
    track(_first_deepest, a, b);
    track(_insertion_parent, a, b);
    track(_last, a, b);
}

void Intrusive_Binary_Heap::insert(Event_Object* e)
{
    // n stays bound to e's own node across swaps, so the closing loop's n.parent is always e's
    // current parent.
    ibh_node& n = e->node();
    n = ibh_node{};
    n.side = 'N';
    n.level = -1;
    // _first_above is null only for an empty heap; a lone root keeps _first_deepest and _last
    // null.
    if (_first_above == nullptr)
    {
        n.level = 1;
        _levels = 1;
        _root = _first_above = _insertion_parent = e;
        _first_deepest = _last = nullptr;
        return;
    }
    if (_first_deepest == nullptr)
    {
        _levels = 2;
        n.parent = _insertion_parent;
        _insertion_parent->node().left = e;
        n.level = 2;
        n.side = 'L';
        _insertion_parent->node().next = e;
        n.prev = _insertion_parent;
        _last = _first_deepest = e;
    }
    else
    {
        // A parent with two children passes the slot to the next node of its level or, at the
        // level's end, to a new level. Example: with three nodes, the root's next is on level 2,
        // so level 3 starts under it.
        if (_insertion_parent->node().right != nullptr)
        {
            Event_Object* next = _insertion_parent->node().next;
            if (next != nullptr && next->node().level == _insertion_parent->node().level)
            {
                _insertion_parent = next;
            }
            else
            {
                // The deepest level is full: a new one starts under its first node.
                ++_levels;
                _first_above = _first_deepest;
                _insertion_parent = _first_deepest;
                _first_deepest = e;
            }
        }
        ibh_node& p = _insertion_parent->node();
        if (p.left == nullptr)
        {
            p.left = e;
            n.side = 'L';
        }
        else
        {
            p.right = e;
            n.side = 'R';
        }
        n.parent = _insertion_parent;
        n.level = _levels;
        _last->node().next = e;
        n.prev = _last;
        _last = e;
    }
    // Sift up; equal keys do not move.
    while (n.parent != nullptr && e->next_revision() < n.parent->next_revision()) swap_nodes(e, n.parent);
}

void Intrusive_Binary_Heap::remove_root()
{
    if (_root == nullptr) return;
    if (_last == nullptr)
    {
        _levels = 0;
        _root = _first_above = _first_deepest = _insertion_parent = _last = nullptr;
        return;
    }
    Event_Object* old = _root;
    swap_nodes(_last, _root);
    // The old root now holds the last position: detach it.
    ibh_node& n = old->node();
    Event_Object* predecessor = n.prev;
    if (n.side == 'L')
    {
        n.parent->node().left = nullptr;
        // Removing a left child leaves its parent childless, so the next insert's slot steps back
        // one node in level order.
        _insertion_parent = _insertion_parent->node().prev;
    }
    else
    {
        n.parent->node().right = nullptr;
    }
    if (predecessor->node().level < n.level)
    {
        // It was the only node of the deepest level.
        --_levels;
        _first_deepest = _first_above;
        _first_above = _first_above->node().parent;
    }
    predecessor->node().next = nullptr;
    _last = predecessor;
    n.parent = n.prev = n.next = nullptr;

    if (_last == _root)
    {
        _levels = 1;
        _first_above = _insertion_parent = _root;
        _first_deepest = _last = nullptr;
    }

    // Sift down: towards the smaller child, the left one on equal keys.
    Event_Object* e = _root;
    while (true)
    {
        ibh_node& en = e->node();
        Event_Object* child = en.left;
        // In a complete tree a right child implies a left one, so en.left is never null when
        // compared here.
        if (en.right != nullptr && en.right->next_revision() < en.left->next_revision()) child = en.right;
        if (child == nullptr || !(child->next_revision() < e->next_revision())) break;
        swap_nodes(e, child);
    }
}

void Event_Block::Step(Revision& r)
{
    _stepping_thread.exchange(__thread_id);
    World* world = World::Instance();
    const Revision current = world->current_revision();
    Revision m = __revision_omega;
    Event_Response response;
    response.set(__revision_omega);
    std::uint64_t calls = 0;
    while (Event_Object* root = _heap.root())
    {
        // Only objects due exactly at the current revision run; the first root that is not due
        // gives the block's earliest later revision.
        const Revision t = root->next_revision();
        if (t != current)
        {
            if (t < m) m = t;
            break;
        }
        // The root leaves the heap before its handler runs, so it can be reinserted at whatever
        // revision it answers.
        _heap.remove_root();
        root->conditional()(root, response);
        ++calls;
        const Revision k = response.revision();
        response.set(__revision_omega);
        if (k < current)
            THROW_EXCEPTION("Event handler of component " << root->object_component_id() << " answered " << to_string(k)
                                                          << ", earlier than the current revision "
                                                          << to_string(current));
        root->set_next_revision(k);
        // If an answer whose iteration equals the world's iteration count empties the heap, the
        // step reports __revision_free instead of a revision.
        if (k._iteration == world->num_iterations())
        {
            // Answered into the stopping iteration: it leaves the schedule for good.
            if (_heap.root() == nullptr)
            {
                m = __revision_free;
                break;
            }
        }
        else
        {
            _heap.insert(root);
        }
        // An answer at the current revision runs again within this loop; it needs no further step.
        if (k != current && k < m) m = k;
    }
    world->count_handler_calls(calls);
    // finish_step lowers m to anything scheduled into the block during the step, stores it as the
    // block's next revision and returns it.
    r = finish_step(m);
    _stepping_thread.exchange(-1);
}
} // namespace velmora
