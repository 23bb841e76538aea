#pragma once
// The base of every agent: its component id, the revision at which it is due next, the event handler to
// call then, and the block whose cell holds it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "core/Simulation_Control.h"

namespace velmora
{
class Execution_Block;
class Execution_Object;
class Execution_Component_Manager_Base;

class Base_Object
{
public:
    virtual ~Base_Object() = default;
};

// An event handler as the block calls it: (the object, the answer to fill in).
using Conditional = void (*)(void*, Event_Response&);

// The words through which a block schedules a cell and links it while it is free. Every cell holds them at
// a fixed offset, whether an object lives in it or not: the block reaches them through the cell's address
// (`schedule_of`) and makes no member call on a cell that may hold no object. The block constructs them in
// free cells; in a live object they are part of its header.
template <typename Object, typename Block>
struct Cell_Schedule
{
    // The revision is kept inverted: a cell that is being value-initialised (all bytes zero) then reads
    // as the free revision, which is never due, should a worker scan it during its construction.
    std::atomic<std::uint64_t> next_revision_bits;
    // The conditional while an object lives in the cell, the next free cell while it is free.
    std::atomic<std::uintptr_t> slot;
    Block* block;

    Revision next_revision() const { return Revision::from_value(~next_revision_bits.load(std::memory_order_acquire)); }
    // The release store publishes the conditional written before it to the worker that finds the object due.
    void set_next_revision(const Revision& r) { next_revision_bits.store(~r.value(), std::memory_order_release); }
    Conditional conditional() const { return reinterpret_cast<Conditional>(slot.load(std::memory_order_relaxed)); }
    void set_conditional(Conditional c) { slot.store(reinterpret_cast<std::uintptr_t>(c), std::memory_order_relaxed); }
    Object* next_free() const { return reinterpret_cast<Object*>(slot.load(std::memory_order_relaxed)); }
    void set_next_free(Object* cell) { slot.store(reinterpret_cast<std::uintptr_t>(cell), std::memory_order_relaxed); }

    // Starts the words of a free cell in raw storage: free revision omega, linked to next.
    static Cell_Schedule* make_free(void* address, Block* owner, Object* next)
    {
        // Default-initialised: the atomics get no plain write that a scanning worker could race with.
        auto* words = ::new (address) Cell_Schedule;
        words->block = owner;
        words->set_next_revision(__revision_omega);
        words->set_next_free(next);
        return words;
    }
};

// The header of an agent after its virtual table pointer.
struct Execution_Header
{
    std::uint64_t component_id;
    Cell_Schedule<Execution_Object, Execution_Block> schedule;
};

class Execution_Object : public Base_Object
{
public:
    using Schedule = Cell_Schedule<Execution_Object, Execution_Block>;

    Execution_Object(const Execution_Object&) = delete;
    Execution_Object& operator=(const Execution_Object&) = delete;

    // Objects live in block cells: they are made by velmora::Allocate and released by velmora::Free;
    // deleting one runs its destructor and gives the cell back to its block.
    static void* operator new(std::size_t) = delete;
    static void operator delete(void* object, std::size_t size);

    // From now on the object runs `conditional` at revision r.
    void privLoad_Event(Conditional conditional, const Revision& r, Execution_Component_Manager_Base* manager);
    // Moves the object to revision r, keeping its conditional.
    void privReschedule(const Revision& r, Execution_Component_Manager_Base* manager);

    // Schedules the handler of T (this object's component type) at (start_iteration, sub_iteration).
    template <typename T>
    void Load_Event(void (*conditional)(T*, Event_Response&), int start_iteration, int sub_iteration)
    {
        if (start_iteration < 0) raise_negative_start();
        privLoad_Event(reinterpret_cast<Conditional>(conditional), Revision(start_iteration, sub_iteration),
                       T::component_manager);
    }

    std::uint64_t object_component_id() const { return _header.component_id; }
    Execution_Block* block() const { return _header.schedule.block; }
    Revision next_revision() const { return _header.schedule.next_revision(); }
    void set_next_revision(const Revision& r) { _header.schedule.set_next_revision(r); }
    Conditional conditional() const { return _header.schedule.conditional(); }
    void set_conditional(Conditional c) { _header.schedule.set_conditional(c); }

    // The header of a cell whose object is alive or has just been destroyed, from its address.
    static Execution_Header* header_of(void* cell)
    {
        return static_cast<Execution_Header*>(static_cast<void*>(static_cast<char*>(cell) + sizeof(Base_Object)));
    }
    // The schedule words of a cell, free or not, from its address.
    static Schedule* schedule_of(void* cell)
    {
        return reinterpret_cast<Schedule*>(static_cast<char*>(cell) + schedule_offset);
    }
    static const Schedule* schedule_of(const void* cell) { return schedule_of(const_cast<void*>(cell)); }
    // The header follows the virtual table pointer (the object's only other word).
    static constexpr std::size_t schedule_offset = sizeof(Base_Object) + offsetof(Execution_Header, schedule);

protected:
    Execution_Object(std::uint64_t component_id, Execution_Block* block)
    {
        _header.component_id = component_id;
        _header.schedule.block = block;
        set_next_revision(__revision_omega);
    }

private:
    [[noreturn]] static void raise_negative_start();
    void schedule(const Revision& r, Execution_Component_Manager_Base* manager);

    Execution_Header _header;
};
static_assert(std::is_standard_layout_v<Execution_Header>);
static_assert(sizeof(Execution_Object) == sizeof(Base_Object) + sizeof(Execution_Header),
              "the header must follow the virtual table pointer directly");
} // namespace velmora
