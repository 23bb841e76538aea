#pragma once
// The base of every agent: its component id, the revision at which it is due next, the event handler to
// call then, and the block whose cell holds it.
#include <atomic>
#include <cstdint>

#include "core/Simulation_Control.h"

namespace velmora
{
class Execution_Block;
class Execution_Component_Manager_Base;

class Base_Object
{
public:
    virtual ~Base_Object() = default;
};

// An event handler as the block calls it: (the object, the answer to fill in).
using Conditional = void (*)(void*, Event_Response&);

class Execution_Object : public Base_Object
{
public:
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

    std::uint64_t object_component_id() const { return _component_id; }
    Execution_Block* block() const { return _block; }

    // The revision is kept inverted: a cell that is being value-initialised (all bytes zero) then reads
    // as the free revision, which is never due, should a worker scan it during its construction.
    Revision next_revision() const { return Revision::from_value(~_next_revision_bits.load(std::memory_order_acquire)); }
    // The release store publishes the conditional written before it to the worker that finds the object due.
    void set_next_revision(const Revision& r) { _next_revision_bits.store(~r.value(), std::memory_order_release); }
    Conditional conditional() const { return reinterpret_cast<Conditional>(_slot.load(std::memory_order_relaxed)); }
    void set_conditional(Conditional c) { _slot.store(reinterpret_cast<std::uintptr_t>(c), std::memory_order_relaxed); }

    // While the cell is free, the conditional slot links it to the next free cell.
    Execution_Object* next_free() const { return reinterpret_cast<Execution_Object*>(_slot.load(std::memory_order_relaxed)); }
    void set_next_free(Execution_Object* cell) { _slot.store(reinterpret_cast<std::uintptr_t>(cell), std::memory_order_relaxed); }
    void set_block(Execution_Block* block) { _block = block; }

protected:
    Execution_Object(std::uint64_t component_id, Execution_Block* block) : _component_id(component_id), _block(block)
    {
        set_next_revision(__revision_omega);
    }

private:
    [[noreturn]] static void raise_negative_start();
    void schedule(const Revision& r, Execution_Component_Manager_Base* manager);

    std::uint64_t _component_id;
    std::atomic<std::uint64_t> _next_revision_bits;
    std::atomic<std::uintptr_t> _slot;
    Execution_Block* _block;
};
} // namespace velmora
