/*
 * Keeps the registry of component managers and implements the block managers shared by execution
 * and event types. Each thread allocates from its own deque of blocks. While a manager is being
 * stepped, a block that fills up again or empties is only queued, and its schedule goes to a
 * tentative revision. The last worker to finish the step runs Update, which applies the queues and
 * promotes the tentative revision and due count. Step gives each thread a fixed range of the
 * active blocks and hands out chunks of it through one atomic counter per range. Terminate frees
 * every block still held, wherever it is listed.
 */
#include "core/Execution_Component_Manager.h"

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <unordered_set>

#include "core/Event_Block.h"
#include "core/Event_Component_Manager.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Engine.h"
#include "core/Simulation_Thread.h"
#include "core/World.h"

namespace velmora
{
int __component_counter = -1;
// Pointers with constant initialisation are null before any dynamic initialiser runs. A
// registration from another file's static initialiser therefore sees null and creates the maps,
// instead of using a map that has not been constructed yet.
std::unordered_map<std::uint64_t, Component_Manager_Base*>* __all_components = nullptr;
std::unordered_map<std::uint64_t, std::string>* __component_names = nullptr;

// Falls back to the encoded name on any nonzero status or null result. The buffer that
// __cxa_demangle allocates is copied, then released with std::free.
std::string demangle(const char* encoded_name)
{
    int status = 0;
    char* text = abi::__cxa_demangle(encoded_name, nullptr, nullptr, &status);
    if (status != 0 || text == nullptr) return encoded_name;
    std::string name(text);
    std::free(text);
    return name;
}

// Registering again under an existing id replaces both the manager and the name, since operator[]
// assigns.
void register_manager(Component_Manager_Base* manager, std::uint64_t id, const std::string& name)
{
    // Created by whichever registration runs first and never destroyed: managers outlive every user.
    if (__all_components == nullptr)
    {
        __all_components = new std::unordered_map<std::uint64_t, Component_Manager_Base*>(1);
        __all_components->max_load_factor(1.0f);
    }
    if (__component_names == nullptr)
    {
        __component_names = new std::unordered_map<std::uint64_t, std::string>(1);
        __component_names->max_load_factor(1.0f);
    }
    (*__all_components)[id] = manager;
    (*__component_names)[id] = name;
}

namespace
{
// Until a type has been stepped, its blocks are taken to be worth a worker each.
constexpr double unknown_block_step_ns = 1e6;

// Deletes every exact occurrence of the empty type-list suffix, then turns each "MasterType" into
// "MT"; for example "A<MasterType>" becomes "A<MT>".
std::string shorten_type_name(const std::string& name)
{
    static const std::regex null_list(", velmora::TypeList<velmora::NULLTYPE, velmora::NULLTYPE>, void");
    static const std::regex master("MasterType");
    return std::regex_replace(std::regex_replace(name, null_list, ""), master, "MT");
}
} // namespace

// The short name is built from the member, not the moved-from parameter. This works because
// _type_name is declared before _short_type_name and is therefore already initialised.
Scheduled_Component_Manager_Base::Scheduled_Component_Manager_Base(std::uint64_t component_id, std::string type_name)
    : _type_name(std::move(type_name)), _short_type_name(shorten_type_name(_type_name)), _component_id(component_id)
{
}

// Per-run reset: nothing is due (omega) and the block cost is unknown. The empty-block counters
// get one slot per thread plus one and are indexed by __thread_id. The schedule lock is released
// last, so it is free whatever the previous run left.
void Scheduled_Component_Manager_Base::Initialize()
{
    World* world = World::Instance();
    _activated.store(false);
    _being_stepped.store(false);
    _next_revision.store(__revision_omega.value());
    _tentative_next_revision = __revision_omega;
    _due_blocks = _tentative_due_blocks = 0;
    _block_step_ns = unknown_block_step_ns;
    _step_ns = 0;
    _stepped_blocks = 0;
    _finished_threads.store(0);
    _objects_per_block = world->execution_objects_per_block();
    const std::uint32_t tables = world->num_threads() + 1;
    _empty_block_counts = std::make_unique<std::atomic<std::uint32_t>[]>(tables);
    for (std::uint32_t i = 0; i < tables; ++i) _empty_block_counts[i].store(0);
    spin_lock_release(_schedule_lock);
}

// While a step is in progress the revision goes to the tentative pair that Update promotes;
// otherwise it goes straight into the next revision. Example: next 10 with 3 due blocks; folding
// 10 gives 4 due, while folding 7 gives 7 with 1 due.
void Scheduled_Component_Manager_Base::Update_Schedule(const Revision& r)
{
    ScopedLock lock(_schedule_lock);
    if (being_stepped())
    {
        fold(_tentative_next_revision, _tentative_due_blocks, r, 1);
    }
    else
    {
        Revision next = next_revision();
        fold(next, _due_blocks, r, 1);
        _next_revision.store(next.value(), std::memory_order_relaxed);
    }
}

// Same fold as the idle branch of Update_Schedule but without the lock, so it relies on no other
// thread scheduling at the same time.
void Scheduled_Component_Manager_Base::Lower_Next_Revision(const Revision& r)
{
    Revision next = next_revision();
    fold(next, _due_blocks, r, 1);
    _next_revision.store(next.value(), std::memory_order_relaxed);
}

template <typename Block>
Block_Manager<Block>::Block_Manager(std::uint64_t component_id, std::string type_name)
    : Scheduled_Component_Manager_Base(component_id, std::move(type_name))
{
}

template <typename Block>
void Block_Manager<Block>::activate_in_engine()
{
    // if constexpr picks the engine's overload for the block type at compile time.
    if constexpr (std::is_same_v<Block, Execution_Block>)
        World::simulation_engine()->Activate_Type(static_cast<Execution_Component_Manager_Base*>(this));
    else
        World::simulation_engine()->Activate_Type(static_cast<Event_Component_Manager_Base*>(this));
}

template <typename Block>
void Block_Manager<Block>::Initialize()
{
    Scheduled_Component_Manager_Base::Initialize();
    // Thread deques get one slot per thread plus one, like the empty counts, but range claims get
    // one per thread, matching the ranges in Step.
    _thread_blocks.assign(World::Instance()->num_threads() + 1, {});
    _range_claims = std::make_unique<Range_Claims[]>(World::Instance()->num_threads());
}

// Example: 4 threads and 3 blocks per thread give 16 blocks; n=1000 then gives 62 objects per
// block (capped at the maximum), and n=10 gives 1. Once the world is running, the call does
// nothing.
template <typename Block>
void Block_Manager<Block>::set_expected_object_count(std::uint32_t n)
{
    World* world = World::Instance();
    if (world->running()) return;
    const std::uint32_t threads = world->num_threads();
    if (threads <= 1)
    {
        _objects_per_block = world->max_execution_objects_per_block();
        return;
    }
    const std::uint32_t blocks = std::uint32_t(world->execution_blocks_per_thread() + 1) * threads;
    if (n < blocks)
        _objects_per_block = 1;
    else
        _objects_per_block = int(std::min<std::uint32_t>(n / blocks, std::uint32_t(world->max_execution_objects_per_block())));
}

template <typename Block>
void Block_Manager<Block>::activate_block(Block* block)
{
    _active_blocks.push_back(block);
    block->_active = true;
}

template <typename Block>
void Block_Manager<Block>::remove_active(Block* block)
{
    auto it = std::find(_active_blocks.begin(), _active_blocks.end(), block);
    if (it != _active_blocks.end()) _active_blocks.erase(it);
    block->_active = false;
}

template <typename Block>
void Block_Manager<Block>::remove_deactivation(Block* block)
{
    auto it = std::find(_deactivation_queue.begin(), _deactivation_queue.end(), block);
    if (it != _deactivation_queue.end()) _deactivation_queue.erase(it);
    block->_in_deactivation_queue = false;
}

// Only a block with no objects in use goes through activation; a block that already has objects
// returns at once. The creation of the first block of the type registers the manager with the
// engine, once, through the exchange.
template <typename Block>
Block* Block_Manager<Block>::privAllocate()
{
    const int t = __thread_id;
    auto& queue = _thread_blocks[t];
    if (queue.empty())
    {
        if (!_activated.exchange(true)) activate_in_engine();
        Block* block = Block::Create(static_cast<typename Block::Manager_Type*>(this));
        block->_owner_thread.store(t);
        queue.push_back(block);
        // Counted empty here so that the decrement below balances it.
        ++_empty_block_counts[t];
    }
    Block* block = queue.front();
    // Test and take under the allocation lock: a release on another thread may empty the block meanwhile.
    spin_lock_acquire(block->_allocation_lock);
    if (block->objects_in_use() > 0) return block;

    // An empty block (new, or emptied earlier) rejoins the stepped blocks.
    if (!World::Instance()->running())
    {
        if (!block->_active) activate_block(block);
    }
    else
    {
        ScopedLock lock(_schedule_lock);
        // During a step the workers are indexing _active_blocks, so activation waits in the queue
        // for Update. Dropping a pending deactivation keeps Update from removing a block that has
        // an object again.
        if (being_stepped())
        {
            // It gets an object again: it must not be deactivated by this step's Update.
            if (block->_in_deactivation_queue) remove_deactivation(block);
            if (!block->_active && !block->_in_activation_queue)
            {
                _activation_queue.push_back(*block);
                block->_in_activation_queue = true;
                ++_activation_count;
            }
        }
        else if (!block->_active)
        {
            activate_block(block);
        }
    }
    --_empty_block_counts[t];
    return block;
}

template <typename Block>
void Block_Manager<Block>::Deactivate_Block(Block* block)
{
    ScopedLock lock(_schedule_lock);
    // Outside a run no step is in progress, even when the last one marked the manager due.
    if (World::Instance()->running() && being_stepped())
    {
        if (!block->_in_deactivation_queue)
        {
            _deactivation_queue.push_back(block);
            block->_in_deactivation_queue = true;
        }
    }
    else
    {
        remove_active(block);
    }
}

// Only blocks whose revision equals current are stepped, but every block's next revision is folded
// into m, so blocks that are not due still set the manager's revision.
template <typename Block>
std::uint32_t Block_Manager<Block>::step_blocks(std::size_t begin, std::size_t end, const Revision& current,
                                                Revision& m, std::uint32_t& due)
{
    std::uint32_t stepped = 0;
    for (std::size_t q = begin; q < end; ++q)
    {
        Block* block = _active_blocks[q];
        Revision next = block->next_revision();
        if (next == current)
        {
            block->Step(next);
            ++stepped;
        }
        fold(m, due, next, 1);
    }
    return stepped;
}

template <typename Block>
void Block_Manager<Block>::Step(Revision& r)
{
    World* world = World::Instance();
    const Revision current = world->current_revision();
    const std::uint32_t threads = world->num_threads();
    const std::uint32_t workers = world->step_workers();
    const std::uint32_t w = std::uint32_t(__thread_id);
    const std::size_t n = _active_blocks.size();
    Revision m = __revision_omega;
    std::uint32_t due = 0;
    std::uint64_t stepped = 0;
    const auto start = std::chrono::steady_clock::now();
    if (n > 0)
    {
        // Example: 100 active blocks, 4 threads and 5 blocks per thread give s=5, so each thread's
        // range of 25 blocks holds 5 chunks.
        std::size_t s = static_cast<std::size_t>(float(n) / float(threads * std::uint32_t(world->execution_blocks_per_thread())));
        if (s == 0) s = 1;
        // Each worker owns a fixed range of the active blocks, the same in every step, so a block and its
        // objects stay in one core's cache. The owner works through its range from the front in chunks of s
        // blocks; a worker done with its own range takes chunks from the back of the others' ranges, so the
        // work of a late or busy worker, and of the workers a small step leaves parked, is shared.
        auto range_begin = [&](std::uint32_t k) { return n * k / threads; };
        for (std::uint32_t i = 0; i < threads; ++i)
        {
            // Worker w takes its own range first (i=0), then the others in order w+1, w+2 and so
            // on.
            const std::uint32_t k = (w + i) % threads;
            const std::size_t begin = range_begin(k), end = range_begin(k + 1);
            const std::uint64_t chunks = (end - begin + s - 1) / s;
            auto& taken = _range_claims[k].taken;
            // The owner adds 1 to the low word and helpers add 1 to the high word.
            const std::uint64_t step = i == 0 ? 1 : std::uint64_t(1) << 32;
            while (true)
            {
                std::uint64_t t = taken.load(std::memory_order_relaxed);
                // A plain load first avoids incrementing a range that is already used up. The
                // fetch_add result is checked again because others may claim chunks in between.
                // Example: with 5 chunks, after the owner took 0-2 and a helper took 4, the sum is
                // 4. Whichever increment lands first takes chunk 3, and the other sees 5 and
                // stops.
                if ((t & 0xFFFFFFFFu) + (t >> 32) >= chunks) break;
                t = taken.fetch_add(step, std::memory_order_relaxed);
                const std::uint64_t front = t & 0xFFFFFFFFu, back = t >> 32;
                if (front + back >= chunks) break;
                const std::uint64_t c = i == 0 ? front : chunks - 1 - back;
                stepped += step_blocks(begin + c * s, std::min(begin + (c + 1) * s, end), current, m, due);
            }
        }
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    // Runs before the schedule lock is taken here, since it takes that lock itself.
    Clean_Up_Thread_Memory();

    ScopedLock lock(_schedule_lock);
    fold(_tentative_next_revision, _tentative_due_blocks, m, due);
    _step_ns += ns;
    _stepped_blocks += stepped;
    // Counts against step_workers, not threads: only the last worker to arrive resets the claims
    // and runs Update.
    if (++_finished_threads == workers)
    {
        // Every worker has left the ranges: the claims start again at the manager's next step.
        for (std::uint32_t k = 0; k < threads; ++k) _range_claims[k].taken.store(0, std::memory_order_relaxed);
        Update();
        _finished_threads.store(0);
        // The last worker returns the promoted revision. Earlier workers return the tentative one,
        // which holds only what the workers finished so far have folded in.
        r = next_revision();
    }
    else
    {
        r = _tentative_next_revision;
    }
}

// Deactivations go first: a block queued for both only leaves the activation queue and never
// enters the active set. The remaining activations are then appended, and the tentative revision
// and count become the next ones.
template <typename Block>
void Block_Manager<Block>::Update()
{
    for (Block* block : _deactivation_queue)
    {
        block->_in_deactivation_queue = false;
        if (block->_in_activation_queue)
        {
            _activation_queue.erase(_activation_queue.iterator_to(*block));
            block->_in_activation_queue = false;
            --_activation_count;
        }
        else
        {
            remove_active(block);
        }
    }
    _deactivation_queue.clear();
    while (!_activation_queue.empty())
    {
        Block& block = _activation_queue.front();
        _activation_queue.pop_front();
        block._in_activation_queue = false;
        activate_block(&block);
    }
    _activation_count = 0;
    _next_revision.store(_tentative_next_revision.value(), std::memory_order_relaxed);
    _due_blocks = _tentative_due_blocks;
    _tentative_next_revision = __revision_omega;
    _tentative_due_blocks = 0;
    if (_stepped_blocks > 0)
    {
        // A running average: handler costs drift over a run, and one slow step should not decide alone.
        const double sample = _step_ns / double(_stepped_blocks);
        // The first sample replaces the unknown value outright. After that, an average of 2000 and
        // a sample of 1000 give 1750.
        _block_step_ns = _block_step_ns == unknown_block_step_ns ? sample : 0.75 * _block_step_ns + 0.25 * sample;
    }
    _step_ns = 0;
    _stepped_blocks = 0;
    // From here on, Update_Schedule writes the next revision directly again.
    _being_stepped.store(false, std::memory_order_relaxed);
}

// Frees empty blocks only once the thread's count exceeds max_free_blocks, and stops when it falls
// to num_free_blocks_buffer. Example: with a maximum of 8, a buffer of 4 and a count of 9, it
// destroys idle blocks until 4 remain or the deque ends.
template <typename Block>
void Block_Manager<Block>::Clean_Up_Thread_Memory()
{
    const int t = __thread_id;
    World* world = World::Instance();
    if (_empty_block_counts[t].load() <= std::uint32_t(world->max_free_blocks())) return;
    const std::uint32_t keep = std::uint32_t(world->num_free_blocks_buffer());
    auto& queue = _thread_blocks[t];
    ScopedLock lock(_schedule_lock);
    for (auto it = queue.begin(); it != queue.end();)
    {
        Block* block = *it;
        // Blocks that are active or in either queue are skipped, because a listed block must not
        // be freed.
        if (block->objects_in_use() == 0 && !block->_active && !block->_in_activation_queue &&
            !block->_in_deactivation_queue)
        {
            it = queue.erase(it);
            Block::Destroy(block);
            if (--_empty_block_counts[t] <= keep) break;
        }
        else
        {
            ++it;
        }
    }
}

template <typename Block>
void Block_Manager<Block>::Terminate()
{
    // Sampled before the queues are cleared below.
    const bool queued = _activation_count != 0 || !_deactivation_queue.empty();
    // Every block the manager still holds is freed once, wherever it is listed.
    std::unordered_set<Block*> blocks(_active_blocks.begin(), _active_blocks.end());
    for (auto& block : _activation_queue) blocks.insert(&block);
    for (auto& queue : _thread_blocks) blocks.insert(queue.begin(), queue.end());
    _active_blocks.clear();
    _activation_queue.clear();
    _activation_count = 0;
    _deactivation_queue.clear();
    _thread_blocks.clear();
    _empty_block_counts.reset();
    for (Block* block : blocks)
    {
        block->Destroy_Objects();
        Block::Destroy(block);
    }
    // After a worker exception the interrupted step leaves its queues behind; that is no fault of the blocks.
    if (queued && !World::Instance()->run_aborted())
        RAISE_ERROR("libs/core/Execution_Component_Manager", 43,
                    "Execution_Component_Manager_Base::Terminate: There are still blocks in the activation or "
                    "deactivation queues. This indicates that some blocks were not properly deactivated before "
                    "termination.");
}
// The member definitions live in this file, so both block types are instantiated here for use from
// other files.
template class Block_Manager<Execution_Block>;
template class Block_Manager<Event_Block>;
} // namespace velmora
