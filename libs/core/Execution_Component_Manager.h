#pragma once
// Component managers: the root of every manager, the scheduled managers shared with the event variant,
// the execution managers that own the blocks of one agent type and step them, and the component registry.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include <boost/intrusive/list.hpp>

#include "core/Execution_Block.h"
#include "core/Simulation_Control.h"
#include "core/Step_Profile.h"

namespace velmora
{
class Component_Manager_Base : public boost::intrusive::list_base_hook<>
{
public:
    virtual ~Component_Manager_Base() = default;
    virtual void Initialize() = 0;
    virtual void Terminate() = 0;
    // 0 execution manager, 1 event manager, 2 data manager, 3 the base.
    virtual int Component_Manager_Type() { return 3; }
};

// Registry: component id -> manager and id -> type name; filled at static initialisation, then read only.
extern int __component_counter;
extern std::unordered_map<std::uint64_t, Component_Manager_Base*>* __all_components;
extern std::unordered_map<std::uint64_t, std::string>* __component_names;

// The demangled name of a type (its encoded name when demangling fails).
std::string demangle(const char* encoded_name);
template <typename T>
std::string type_name()
{
    return demangle(typeid(T).name());
}

// Enters a manager and its type's name under the id.
void register_manager(Component_Manager_Base* manager, std::uint64_t id, const std::string& name);

class Scheduled_Component_Manager_Base : public Component_Manager_Base
{
public:
    Scheduled_Component_Manager_Base(std::uint64_t component_id, std::string type_name);
    void Initialize() override;

    // Folds a newly scheduled revision into the manager.
    void Update_Schedule(const Revision& r);
    // Set-up only (the world is not running): lowers the next revision without the lock.
    void Lower_Next_Revision(const Revision& r);
    // The engine marks the managers due at the revision it selected, while the workers are parked.
    void Begin_Step(const Revision& current) { _being_stepped.store(next_revision() == current, std::memory_order_relaxed); }
    // Being stepped: due at the current step and its Update not run yet. Revisions scheduled meanwhile go to
    // the tentative revision. The flag is fixed for a step, so every worker takes the same decision.
    bool being_stepped() const { return _being_stepped.load(std::memory_order_relaxed); }

    const std::string& type_name() const { return _type_name; }
    const std::string& short_type_name() const { return _short_type_name; }
    std::uint64_t component_id() const { return _component_id; }
    Revision next_revision() const { return Revision::from_value(_next_revision.load(std::memory_order_relaxed)); }
    Revision tentative_next_revision() const { return _tentative_next_revision; }
    // How many blocks can be due at the next revision: at least the number that are (a block counted once
    // per revision folded in at that revision). Read by the engine between steps.
    std::uint32_t due_block_count() const { return _due_blocks; }
    // Measured cost of stepping one due block of this type (with its share of the scan), in nanoseconds;
    // unknown (taken as high) until the type's first step.
    double block_step_ns() const { return _block_step_ns; }
    int objects_per_block() const { return _objects_per_block; }
    std::uint32_t cell_size() const { return _cell_size; }
    std::uint32_t empty_block_count(int thread) const { return _empty_block_counts[thread].load(); }
    // The workers' shares of this type's steps at a sub-iteration (Step_Profile).
    Step_Profile_Cell& profile_cell(std::uint32_t sub_iteration)
    {
        return _profile[std::min(sub_iteration, profiled_sub_iterations - 1)];
    }
    const Step_Profile_Cell& profile_cell(std::uint32_t sub_iteration) const
    {
        return _profile[std::min(sub_iteration, profiled_sub_iterations - 1)];
    }
    void reset_profile()
    {
        for (auto& cell : _profile) cell.reset();
    }

protected:
    std::string _type_name;
    std::string _short_type_name;
    std::uint64_t _component_id;
    // Folds revision r, reported for `blocks` blocks, into a revision and its count of due blocks.
    static void fold(Revision& into, std::uint32_t& due, const Revision& r, std::uint32_t blocks)
    {
        if (r < into)
        {
            into = r;
            due = blocks;
        }
        else if (r == into)
        {
            due += blocks;
        }
    }

    std::atomic<std::uint64_t> _next_revision{__revision_free.value()};
    Revision _tentative_next_revision = __revision_free;
    std::uint32_t _due_blocks = 0;
    std::uint32_t _tentative_due_blocks = 0;
    double _block_step_ns = 0;
    // The current step's time spent in the blocks by all workers, and the blocks stepped.
    double _step_ns = 0;
    std::uint64_t _stepped_blocks = 0;
    std::atomic<std::uint32_t> _finished_threads{0};
    Spin_Lock _schedule_lock{0};
    int _objects_per_block = -1;
    std::uint32_t _cell_size = 0;
    std::atomic<bool> _activated{false};
    std::atomic<bool> _being_stepped{false};
    std::unique_ptr<std::atomic<std::uint32_t>[]> _empty_block_counts;
    std::array<Step_Profile_Cell, profiled_sub_iterations> _profile;
};

// The block sets of a scheduled manager and its step, shared by the execution and the event managers.
template <typename Block>
class Block_Manager : public Scheduled_Component_Manager_Base
{
public:
    Block_Manager(std::uint64_t component_id, std::string type_name);
    void Initialize() override;
    void Terminate() override;

    // A block of this type with at least one free cell, for the calling thread, returned with its
    // allocation lock held: the caller takes a cell and releases it.
    Block* privAllocate();
    // Called by a block when its last object is released.
    void Deactivate_Block(Block* block);
    // The calling worker's share of the manager's step; leaves the manager's next revision in r.
    void Step(Revision& r);
    // End of the manager's step, by the last worker to finish, under the schedule lock.
    void Update();
    void Clean_Up_Thread_Memory();

    const std::vector<Block*>& active_blocks() const { return _active_blocks; }
    std::size_t activation_queue_size() const { return _activation_count; }
    std::size_t deactivation_queue_size() const { return _deactivation_queue.size(); }
    const std::deque<Block*>& thread_blocks(int thread) const { return _thread_blocks[thread]; }
    std::deque<Block*>& thread_blocks(int thread) { return _thread_blocks[thread]; }
    void Increment_Empty_Blocks(int thread) { ++_empty_block_counts[thread]; }

    // Public for callers that reach a manager through the registry by its type name.
    void set_expected_object_count(std::uint32_t n);

private:
    void activate_in_engine();
    void activate_block(Block* block);
    void remove_active(Block* block);
    void remove_deactivation(Block* block);

    // Chunks of one worker's range of the active blocks taken in the current step: the owner counts from
    // the front in the low word, the others from the back in the high word, so one atomic increment claims
    // a chunk and the two ends never meet on one chunk.
    struct alignas(64) Range_Claims
    {
        std::atomic<std::uint64_t> taken{0};
    };
    // Runs the blocks of one chunk; folds their next revisions into m and counts those at m.
    // Returns the number of blocks stepped.
    std::uint32_t step_blocks(std::size_t begin, std::size_t end, const Revision& current, Revision& m,
                              std::uint32_t& due);

    std::vector<Block*> _active_blocks;
    std::unique_ptr<Range_Claims[]> _range_claims;
    std::size_t _activation_count = 0;
    boost::intrusive::list<Block> _activation_queue;
    std::deque<Block*> _deactivation_queue;
    std::vector<std::deque<Block*>> _thread_blocks;
};

class Execution_Component_Manager_Base : public Block_Manager<Execution_Block>
{
public:
    Execution_Component_Manager_Base(std::uint64_t component_id, std::string type_name)
        : Block_Manager<Execution_Block>(component_id, std::move(type_name))
    {
    }
    int Component_Manager_Type() override { return 0; }
};

// The manager of agent type T.
template <typename T>
class Execution_Component_Manager : public Execution_Component_Manager_Base
{
public:
    Execution_Component_Manager(std::uint64_t component_id, std::string name)
        : Execution_Component_Manager_Base(component_id, std::move(name))
    {
    }

    void Initialize() override
    {
        Execution_Component_Manager_Base::Initialize();
        _cell_size = static_cast<std::uint32_t>((sizeof(T) / __cache_line_size + 1) * __cache_line_size);
    }

    // Sizes the type's blocks for an expected population; only before the world turns.
    void Set_Expected_Object_Count(std::uint32_t n) { set_expected_object_count(n); }
};
} // namespace velmora
