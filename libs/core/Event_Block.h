#pragma once
// Event blocks: the twin of execution blocks whose scheduled objects sit in an intrusive binary heap
// ordered by their next revision, so that a step visits only the due objects, earliest first.
#include <atomic>
#include <cstdint>

#include "core/Execution_Block.h"
#include "core/Execution_Object.h"
#include "core/Simulation_Control.h"

namespace velmora
{
class Event_Block;
class Event_Component_Manager_Base;
class Event_Object;

// A node of the heap: tree links, level-order links, level (1 for the root) and side ('L', 'R', 'N' root).
struct ibh_node
{
    Event_Object* left = nullptr;
    Event_Object* right = nullptr;
    Event_Object* parent = nullptr;
    Event_Object* prev = nullptr;
    Event_Object* next = nullptr;
    std::int32_t level = 0;
    char side = 'N';
};

// The header of an event object after its virtual table pointer.
struct Event_Header
{
    std::uint64_t component_id;
    ibh_node node;
    Cell_Schedule<Event_Object, Event_Block> schedule;
};

class Event_Object : public Base_Object
{
public:
    using Schedule = Cell_Schedule<Event_Object, Event_Block>;

    Event_Object(const Event_Object&) = delete;
    Event_Object& operator=(const Event_Object&) = delete;
    static void* operator new(std::size_t) = delete;
    static void operator delete(void* object, std::size_t size);

    // Gives the object its handler and first revision and puts it into its block's heap. Event objects are
    // scheduled during set-up only: while the world runs, their block's step alone touches the heap.
    void privLoad_Event(Conditional conditional, const Revision& r, Event_Component_Manager_Base* manager);

    template <typename T>
    void Load_Event(void (*conditional)(T*, Event_Response&), int start_iteration, int sub_iteration)
    {
        privLoad_Event(reinterpret_cast<Conditional>(conditional), Revision(start_iteration, sub_iteration),
                       T::component_manager);
    }

    std::uint64_t object_component_id() const { return _header.component_id; }
    Event_Block* block() const { return _header.schedule.block; }
    ibh_node& node() { return _header.node; }
    const ibh_node& node() const { return _header.node; }

    Revision next_revision() const { return _header.schedule.next_revision(); }
    void set_next_revision(const Revision& r) { _header.schedule.set_next_revision(r); }
    Conditional conditional() const { return _header.schedule.conditional(); }
    void set_conditional(Conditional c) { _header.schedule.set_conditional(c); }

    // The header of a cell whose object is alive or has just been destroyed, from its address.
    static Event_Header* header_of(void* cell)
    {
        return static_cast<Event_Header*>(static_cast<void*>(static_cast<char*>(cell) + sizeof(Base_Object)));
    }
    // The schedule words of a cell, free or not, from its address.
    static Schedule* schedule_of(void* cell)
    {
        return reinterpret_cast<Schedule*>(static_cast<char*>(cell) + schedule_offset);
    }
    static const Schedule* schedule_of(const void* cell) { return schedule_of(const_cast<void*>(cell)); }
    static constexpr std::size_t schedule_offset = sizeof(Base_Object) + offsetof(Event_Header, schedule);

protected:
    Event_Object(std::uint64_t component_id, Event_Block* block)
    {
        _header.component_id = component_id;
        _header.node = ibh_node();
        _header.schedule.block = block;
        set_next_revision(__revision_omega);
    }

private:
    Event_Header _header;
};
static_assert(std::is_standard_layout_v<Event_Header>);
static_assert(sizeof(Event_Object) == sizeof(Base_Object) + sizeof(Event_Header),
              "the header must follow the virtual table pointer directly");

// Complete binary tree threaded in level order, smallest key at the root; keys are the objects' revisions.
class Intrusive_Binary_Heap
{
public:
    void insert(Event_Object* object);
    void remove_root();
    // Exchanges the tree positions of two nodes; keys and objects stay where they are.
    void swap_nodes(Event_Object* a, Event_Object* b);

    Event_Object* root() const { return _root; }
    std::int32_t levels() const { return _levels; }
    Event_Object* last_node() const { return _last; }
    Event_Object* insertion_parent() const { return _insertion_parent; }
    Event_Object* first_of_deepest() const { return _first_deepest; }
    Event_Object* first_above_deepest() const { return _first_above; }

private:
    void track(Event_Object*& pointer, Event_Object* a, Event_Object* b)
    {
        pointer = pointer == a ? b : pointer == b ? a : pointer;
    }

    std::int32_t _levels = 0;
    Event_Object* _first_above = nullptr;
    Event_Object* _first_deepest = nullptr;
    Event_Object* _insertion_parent = nullptr;
    Event_Object* _last = nullptr;
    Event_Object* _root = nullptr;
};

class Event_Block : public Scheduled_Block<Event_Block, Event_Object, Event_Component_Manager_Base>
{
public:
    static const std::uint32_t _data_offset;

    // Runs the due objects in heap order; leaves the block's next revision in r.
    void Step(Revision& r);
    Intrusive_Binary_Heap& heap() { return _heap; }

private:
    Intrusive_Binary_Heap _heap;
};

inline const std::uint32_t Event_Block::_data_offset = data_offset_for(sizeof(Event_Block));
} // namespace velmora
