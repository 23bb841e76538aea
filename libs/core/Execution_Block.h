#pragma once
// Blocks of equal cells holding the objects of one type. A block keeps the earliest revision at which one
// of its objects is due, runs the due handlers in its step, and keeps its free cells in address order.
// Scheduled_Block holds what execution blocks and event blocks share.
#include <atomic>
#include <cstdint>

#include <boost/intrusive/list_hook.hpp>

#include "core/Execution_Object.h"
#include "core/Simulation_Control.h"

namespace velmora
{
inline constexpr std::uint32_t __cache_line_size = 64;
inline constexpr std::uint32_t __page_size = 4096;

// Byte size and cell count of a new block for a cell size, an objects-per-block target and a header offset.
struct Block_Geometry
{
    std::uint32_t bytes;
    std::uint32_t cells;
};
Block_Geometry block_geometry(std::uint32_t cell_size, std::uint32_t objects_per_block, std::uint32_t data_offset);

// The first multiple of the cache line strictly above a header size.
constexpr std::uint32_t data_offset_for(std::size_t header_size)
{
    return static_cast<std::uint32_t>((header_size / __cache_line_size + 1) * __cache_line_size);
}

template <typename Block>
class Block_Manager;

template <typename Derived, typename Object, typename Manager>
class Scheduled_Block : public boost::intrusive::list_base_hook<>
{
public:
    using Cell = Object;
    using Manager_Type = Manager;

    // Allocates and initialises a block of the manager's current geometry.
    static Derived* Create(Manager* manager);
    static void Destroy(Derived* block);

    // End of the run: destroys the objects still living in the block (through their virtual destructors),
    // so that what they own is released with the block.
    void Destroy_Objects();

    void Initialize(Manager* manager);
    // Folds a revision scheduled for one of its objects into the block.
    void Update_Schedule(const Revision& r);
    // Set-up only (the world is not running): lowers the next revision without the lock.
    void Lower_Next_Revision(const Revision& r)
    {
        _next_revision.store(min(next_revision(), r).value(), std::memory_order_relaxed);
    }
    // Unlinks the free-list head that the caller took under the allocation lock.
    void privAllocate();
    // Returns a cell to the block, from any thread.
    void privFree(Object* object);

    Object* cell(std::uint32_t i)
    {
        return reinterpret_cast<Object*>(reinterpret_cast<char*>(this) + Derived::_data_offset +
                                         std::size_t(i) * _cell_size);
    }
    Revision next_revision() const { return Revision::from_value(_next_revision.load(std::memory_order_relaxed)); }
    Revision tentative_next_revision() const { return _tentative_next_revision; }
    Object* free_list_head() const { return _free_list_head; }
    void release_allocation_lock() { spin_lock_release(_allocation_lock); }
    std::uint32_t cell_size() const { return _cell_size; }
    std::uint32_t cell_count() const { return _cell_count; }
    std::uint32_t objects_in_use() const { return _objects_in_use.load(std::memory_order_relaxed); }
    bool active() const { return _active; }
    int owner_thread() const { return _owner_thread.load(); }
    int stepping_thread() const { return _stepping_thread.load(); }
    Manager* manager() const { return _manager; }

protected:
    friend class Block_Manager<Derived>;

    Scheduled_Block() = default;
    // Stores the block's revision at the end of its step: the lesser of its minimum and the tentative one.
    Revision finish_step(const Revision& minimum);

    Manager* _manager = nullptr;
    std::atomic<std::uint64_t> _next_revision{__revision_free.value()};
    Revision _tentative_next_revision = __revision_free;
    Object* _free_list_head = nullptr;
    Spin_Lock _schedule_lock{0};
    std::atomic<int> _stepping_thread{-1};
    Spin_Lock _allocation_lock{0};
    std::uint32_t _cell_size = 0;
    std::uint32_t _cell_count = 0;
    std::atomic<std::uint32_t> _objects_in_use{0};
    // Membership of the manager's sets, changed under the manager's schedule lock: a block is listed at
    // most once in each, and a block that a queue holds is never freed.
    bool _active = false;
    bool _in_activation_queue = false;
    bool _in_deactivation_queue = false;
    std::atomic<int> _owner_thread{-1};
};

class Execution_Component_Manager_Base;

class Execution_Block : public Scheduled_Block<Execution_Block, Execution_Object, Execution_Component_Manager_Base>
{
public:
    static const std::uint32_t _data_offset;

    // Runs the handlers of the due objects in address order; leaves the block's next revision in r.
    void Step(Revision& r);
};

inline const std::uint32_t Execution_Block::_data_offset = data_offset_for(sizeof(Execution_Block));
} // namespace velmora
