/*
 * Keeps the managers whose types have objects in intrusive lists: pending until the next Update,
 * active after it. Workers call Step in parallel. Each worker runs its share of every manager
 * being stepped and folds every manager's next revision into a minimum kept under _minimum_lock,
 * which event loading can also lower. Update runs alone between steps. It moves pending managers
 * into the active lists, makes that minimum the world's current revision, resets the minimum to
 * omega and begins each manager's step. It also counts the due blocks that step_workers uses to
 * size the next release.
 */
#include "core/Simulation_Engine.h"

#include <algorithm>
#include <fstream>

#include "core/Event_Component_Manager.h"
#include "core/Memory_Allocation.h"
#include "core/Runtime_Error.h"
#include "core/Step_Profile.h"
#include "core/World.h"

namespace velmora
{
void Simulation_Engine::Initialize()
{
    // Managers of an earlier run in this process rejoin when their types get a block again.
    _active_execution.clear();
    _pending_execution.clear();
    _active_event.clear();
    _pending_event.clear();
    _active_execution_count = _pending_execution_count = _active_event_count = _pending_event_count = 0;
    // Lower_Minimum only ever lowers this value, so the first Update selects Rev(0,0).
    _minimum_next_revision = Revision(0, 0);
    // Storing 0 frees a lock word that an earlier run left held.
    spin_lock_release(_minimum_lock);
    spin_lock_release(_activation_lock);
}

void Simulation_Engine::Activate_Type(Execution_Component_Manager_Base* manager)
{
    // Pending lists are guarded so that several threads may activate types at once. Managers reach
    // the active lists only at the next Update, so the lists that workers walk in Step stay
    // unchanged during a step.
    ScopedLock lock(_activation_lock);
    // The intrusive list links the manager object itself, not a copy, so the manager must outlive
    // its membership.
    _pending_execution.push_back(*manager);
    ++_pending_execution_count;
}

void Simulation_Engine::Activate_Type(Event_Component_Manager_Base* manager)
{
    ScopedLock lock(_activation_lock);
    _pending_event.push_back(*manager);
    ++_pending_event_count;
}

void Simulation_Engine::Lower_Minimum(const Revision& r)
{
    ScopedLock lock(_minimum_lock);
    // A revision later than the current minimum changes nothing.
    if (r < _minimum_next_revision) _minimum_next_revision = r;
}

namespace
{
// The calling worker's share of a manager's step, profiled when the profile is on.
template <typename Manager>
void step_manager(Manager& manager, Revision& r)
{
    if (!Step_Profile::on()) return manager.Step(r);
    const World* world = World::Instance();
    // The sub-iteration picks the profile cell. Handler calls are counted as the rise of this
    // thread's counter across the step.
    const std::uint32_t sub_iteration = world->current_revision()._sub_iteration;
    const std::uint64_t calls = world->thread_handler_calls();
    const std::uint64_t start = Step_Profile::thread_cpu_ns();
    manager.Step(r);
    manager.profile_cell(sub_iteration).add(Step_Profile::thread_cpu_ns() - start, world->thread_handler_calls() - calls);
}
} // namespace

void Simulation_Engine::Step(Revision& out)
{
    // With no managers, the step reports omega, never due.
    Revision m = __revision_omega;
    for (auto& base : _active_execution)
    {
        auto& manager = static_cast<Execution_Component_Manager_Base&>(base);
        // Managers with nothing due still add their next revision, so the minimum covers the whole
        // schedule.
        if (manager.being_stepped())
        {
            // Step may move r on to the revision that follows this worker's share.
            Revision r = manager.next_revision();
            step_manager(manager, r);
            m = min(m, r);
        }
        else
        {
            m = min(m, manager.next_revision());
        }
    }
    for (auto& base : _active_event)
    {
        auto& manager = static_cast<Event_Component_Manager_Base&>(base);
        if (manager.being_stepped())
        {
            Revision r = manager.next_revision();
            step_manager(manager, r);
            m = min(m, r);
        }
        else
        {
            m = min(m, manager.next_revision());
        }
    }
    // Each worker merges its local minimum under the lock. out receives the minimum seen so far,
    // which workers that finish later may lower further.
    ScopedLock lock(_minimum_lock);
    if (m < _minimum_next_revision) _minimum_next_revision = m;
    out = _minimum_next_revision;
}

void Simulation_Engine::Update()
{
    // Moves every pending manager to the end of the active list and leaves the pending list empty.
    _active_execution.splice(_active_execution.end(), _pending_execution);
    _active_execution_count += _pending_execution_count;
    _pending_execution_count = 0;
    _active_event.splice(_active_event.end(), _pending_event);
    _active_event_count += _pending_event_count;
    _pending_event_count = 0;

    World* world = World::Instance();
    // An event loaded at a revision already passed would send the world back in time.
    if (_minimum_next_revision < world->current_revision())
        THROW_EXCEPTION("An event was scheduled at revision " << to_string(_minimum_next_revision)
                                                              << ", earlier than the current revision "
                                                              << to_string(world->current_revision()));
    world->set_current_revision(_minimum_next_revision);
    // Reset so that the next step's workers build a fresh minimum.
    _minimum_next_revision = __revision_omega;

    const Revision current = world->current_revision();
    _due_block_count = 0;
    _due_work_ns = 0;
    for (Manager_List* list : {&_active_execution, &_active_event})
        for (auto& m : *list)
        {
            auto& manager = static_cast<Scheduled_Component_Manager_Base&>(m);
            manager.Begin_Step(current);
            // Managers with nothing due add no blocks or cost.
            if (!manager.being_stepped()) continue;
            _due_block_count += manager.due_block_count();
            _due_work_ns += manager.due_block_count() * manager.block_step_ns();
        }

    Collect_Core_Diagnostics();
}

std::uint32_t Simulation_Engine::step_workers(std::uint32_t threads) const
{
    // Expected work that makes one more worker worth waking.
    constexpr double work_per_worker_ns = 25000;
    // For example, 100000 ns of due work gives worth 5. With 8 threads and 3 due blocks, 3 workers
    // are released. Zero due blocks gives 0, which the max raises to 1.
    const double worth = 1 + _due_work_ns / work_per_worker_ns;
    const double workers = std::min({double(threads), double(_due_block_count), worth});
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(workers));
}

void Simulation_Engine::Terminate()
{
    _active_execution.clear();
    _active_execution_count = 0;
}

void Simulation_Engine::Enable_Core_Diagnostics(std::uint32_t interval)
{
    _diagnostics = true;
    _diagnostics_interval = interval;
}

void Simulation_Engine::Collect_Core_Diagnostics()
{
    if (!_diagnostics) return;
    const Time_Step k = World::Instance()->current_revision()._iteration;
    // The set keeps one report per iteration, even when Update runs several times within it for
    // its sub-iterations.
    if (k % _diagnostics_interval != 0) return;
    if (!_reported_iterations.insert(k).second) return;
    // Opened in append mode, so all reports of a run accumulate in one file.
    std::ofstream out(_folder / "core.diagnostics", std::ios::app);
    out << "iteration: Step(" << k << ") component_types: " << _active_execution_count << std::endl;
    for (auto& m : _active_execution)
    {
        out << static_cast<Execution_Component_Manager_Base&>(m);
        out << std::endl;
    }
}
} // namespace velmora
