#include "core/Execution_Block.h"

#include <new>

#include "core/Event_Block.h"
#include "core/Event_Component_Manager.h"
#include "core/Execution_Component_Manager.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Thread.h"
#include "core/World.h"

namespace velmora
{
namespace
{
// The revision a handler answered. Handlers write the two 32-bit words apart; reading them back as one
// 64-bit word, as the compiler would, makes the load wait until both stores have left the store buffer.
Revision answer_of(const Event_Response& response)
{
    const volatile Event_Response& written = response;
    Revision r;
    r._iteration = written.next_iteration;
    r._sub_iteration = written.next_sub_iteration;
    return r;
}
} // namespace

Block_Geometry block_geometry(std::uint32_t cell_size, std::uint32_t objects_per_block, std::uint32_t data_offset)
{
    std::uint32_t g = cell_size * objects_per_block + data_offset;
    if (g > __page_size / 2)
        g = (g / __page_size + 1) * __page_size;
    else if (objects_per_block == 1)
        g = (g + __cache_line_size - 1) / __cache_line_size * __cache_line_size;
    else if (g > 1024)
        g = 2048;
    else if (g > 512)
        g = 1024;
    else if (g > 256)
        g = 512;
    else
        g = 256;
    return {g, (g - data_offset) / cell_size};
}

template <typename Derived, typename Object, typename Manager>
Derived* Scheduled_Block<Derived, Object, Manager>::Create(Manager* manager)
{
    const Block_Geometry geometry =
        block_geometry(manager->cell_size(), std::uint32_t(manager->objects_per_block()), Derived::_data_offset);
    void* memory = ::operator new(geometry.bytes, std::align_val_t{__cache_line_size});
    auto* block = new (memory) Derived();
    block->_cell_size = manager->cell_size();
    block->_cell_count = geometry.cells;
    block->Initialize(manager);
    return block;
}

template <typename Derived, typename Object, typename Manager>
void Scheduled_Block<Derived, Object, Manager>::Destroy(Derived* block)
{
    block->~Derived();
    ::operator delete(static_cast<void*>(block), std::align_val_t{__cache_line_size});
}

template <typename Derived, typename Object, typename Manager>
void Scheduled_Block<Derived, Object, Manager>::Destroy_Objects()
{
    // The free list runs in address order: walking the cells alongside it tells the free cells apart.
    Object* next_free = _free_list_head;
    std::uint32_t live = _objects_in_use.load();
    for (std::uint32_t i = 0; i < _cell_count && live > 0; ++i)
    {
        Object* c = cell(i);
        if (c == next_free)
        {
            next_free = Object::schedule_of(c)->next_free();
            continue;
        }
        static_cast<Base_Object*>(c)->~Base_Object();
        Object::Schedule::make_free(Object::schedule_of(c), static_cast<Derived*>(this), nullptr);
        --live;
    }
}

template <typename Derived, typename Object, typename Manager>
void Scheduled_Block<Derived, Object, Manager>::Initialize(Manager* manager)
{
    _manager = manager;
    _active = false;
    _in_activation_queue = false;
    _in_deactivation_queue = false;
    _next_revision.store(__revision_omega.value());
    _tentative_next_revision = __revision_omega;
    spin_lock_release(_schedule_lock);
    _stepping_thread.store(-1);
    _owner_thread.store(-1);
    _objects_in_use.store(0);
    spin_lock_release(_allocation_lock);

    _free_list_head = cell(0);
    if (std::size_t(_cell_size) * _cell_count == 0) return;
    // The cells hold no objects yet: each gets the words of a free cell.
    for (std::uint32_t i = 0; i < _cell_count; ++i)
        Object::Schedule::make_free(Object::schedule_of(cell(i)), static_cast<Derived*>(this),
                                    i + 1 < _cell_count ? cell(i + 1) : nullptr);
}

template <typename Derived, typename Object, typename Manager>
void Scheduled_Block<Derived, Object, Manager>::Update_Schedule(const Revision& r)
{
    ScopedLock lock(_schedule_lock);
    // Being stepped: due at the current revision; what is scheduled meanwhile waits in the tentative revision.
    if (next_revision() == World::Instance()->current_revision())
        _tentative_next_revision = min(_tentative_next_revision, r);
    else
        _next_revision.store(min(next_revision(), r).value(), std::memory_order_relaxed);
}

template <typename Derived, typename Object, typename Manager>
Revision Scheduled_Block<Derived, Object, Manager>::finish_step(const Revision& minimum)
{
    ScopedLock lock(_schedule_lock);
    const Revision r = min(minimum, _tentative_next_revision);
    _next_revision.store(r.value(), std::memory_order_relaxed);
    _tentative_next_revision = __revision_omega;
    return r;
}

template <typename Derived, typename Object, typename Manager>
void Scheduled_Block<Derived, Object, Manager>::privAllocate()
{
    _free_list_head = Object::schedule_of(_free_list_head)->next_free();
    if (++_objects_in_use == _cell_count)
    {
        // Full: it leaves the front of the calling thread's queue, from which the manager handed it out.
        _manager->thread_blocks(__thread_id).pop_front();
        _owner_thread.store(-1);
    }
}

template <typename Derived, typename Object, typename Manager>
void Scheduled_Block<Derived, Object, Manager>::privFree(Object* object)
{
    const bool running = World::Instance()->running();
    spin_lock_acquire(_allocation_lock);
    // The object is destroyed: its cell gets the words of a free cell again, and the free list is walked
    // through the words of the free cells.
    if (_objects_in_use.load() == _cell_count)
    {
        Object::Schedule::make_free(Object::schedule_of(object), static_cast<Derived*>(this), nullptr);
        _free_list_head = object;
        _manager->thread_blocks(__thread_id).push_back(static_cast<Derived*>(this));
        _owner_thread.store(__thread_id);
    }
    else if (_free_list_head == nullptr || object < _free_list_head)
    {
        Object::Schedule::make_free(Object::schedule_of(object), static_cast<Derived*>(this), _free_list_head);
        _free_list_head = object;
    }
    else
    {
        auto* previous = Object::schedule_of(_free_list_head);
        while (previous->next_free() != nullptr && previous->next_free() < object)
            previous = Object::schedule_of(previous->next_free());
        Object::Schedule::make_free(Object::schedule_of(object), static_cast<Derived*>(this), previous->next_free());
        previous->set_next_free(object);
    }
    if (--_objects_in_use == 0)
    {
        _manager->Increment_Empty_Blocks(_owner_thread.load());
        _manager->Deactivate_Block(static_cast<Derived*>(this));
        if (running)
        {
            ScopedLock lock(_schedule_lock);
            _next_revision.store(__revision_omega.value(), std::memory_order_relaxed);
            _tentative_next_revision = __revision_omega;
        }
    }
    spin_lock_release(_allocation_lock);
}

void Execution_Block::Step(Revision& r)
{
    _stepping_thread.exchange(__thread_id);
    const Revision current = World::Instance()->current_revision();
    Revision m = __revision_omega;
    Event_Response response;
    response.set(__revision_omega);
    // Handlers do not change the block's geometry: it is read once.
    char* const first = reinterpret_cast<char*>(cell(0));
    const std::uint32_t count = _cell_count;
    const std::size_t size = _cell_size;
    std::uint64_t calls = 0;
    // Free cells are scanned too: they are reached through their schedule words only.
    for (std::uint32_t i = 0; i < count; ++i)
    {
        auto* object = reinterpret_cast<Execution_Object*>(first + i * size);
        Execution_Object::Schedule* words = Execution_Object::schedule_of(object);
        Revision n = words->next_revision();
        if (n == current)
        {
            words->conditional()(object, response);
            ++calls;
            n = answer_of(response);
            response.set(__revision_omega);
            if (n == __revision_free)
            {
                // The handler is done with its object: released here, once nothing writes into its cell.
                delete object;
                n = __revision_omega;
                continue;
            }
            // An answer before the current revision would send the world back in time.
            if (n < current)
                THROW_EXCEPTION("Event handler of component " << object->object_component_id() << " answered "
                                                              << to_string(n) << ", earlier than the current revision "
                                                              << to_string(current));
            words->set_next_revision(n);
        }
        if (n < m) m = n;
    }
    World::Instance()->count_handler_calls(calls);
    r = finish_step(m);
    _stepping_thread.exchange(-1);
}

template class Scheduled_Block<Execution_Block, Execution_Object, Execution_Component_Manager_Base>;
template class Scheduled_Block<Event_Block, Event_Object, Event_Component_Manager_Base>;
} // namespace velmora
