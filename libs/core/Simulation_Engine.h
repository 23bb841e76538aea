#pragma once
// The engine: the lists of managers whose types have objects, one worker's share of a step, and the
// update between steps that makes the earliest scheduled revision the world's current one.
#include <cstdint>
#include <filesystem>
#include <set>

#include <boost/intrusive/list.hpp>

#include "core/Execution_Component_Manager.h"
#include "core/Simulation_Control.h"

namespace velmora
{
class Event_Component_Manager_Base;

class Simulation_Engine
{
public:
    void Initialize();
    void Activate_Type(Execution_Component_Manager_Base* manager);
    void Activate_Type(Event_Component_Manager_Base* manager);
    // One worker's share of a step; writes the engine's minimum into out.
    void Step(Revision& out);
    // Between steps, while no worker runs one: the main thread before the first step, then the last
    // worker to finish each step.
    void Update();
    void Terminate();
    void Collect_Core_Diagnostics();
    void Enable_Core_Diagnostics(std::uint32_t interval);

    // Event loading: lowers the minimum next revision (under the lock while the world runs).
    void Lower_Minimum(const Revision& r);
    void Lower_Minimum_Unlocked(const Revision& r) { _minimum_next_revision = min(_minimum_next_revision, r); }

    Revision minimum_next_revision() const { return _minimum_next_revision; }
    // Workers to release for the step that the last Update selected, out of `threads`: one per block that
    // can be due (a block runs on one worker), and no more than the step's expected work is worth, since
    // waking a worker costs microseconds (tens when it sleeps) whether or not it finds work.
    std::uint32_t step_workers(std::uint32_t threads) const;
    std::size_t active_execution_count() const { return _active_execution_count; }
    std::size_t pending_execution_count() const { return _pending_execution_count; }
    std::size_t active_event_count() const { return _active_event_count; }
    std::size_t pending_event_count() const { return _pending_event_count; }
    void set_folder(const std::filesystem::path& folder) { _folder = folder; }

    template <typename F>
    void for_each_active_execution_manager(F&& f)
    {
        for (auto& m : _active_execution) f(static_cast<Execution_Component_Manager_Base&>(m));
    }

private:
    using Manager_List = boost::intrusive::list<Component_Manager_Base>;

    Spin_Lock _minimum_lock{0};
    Spin_Lock _activation_lock{0};
    std::size_t _active_execution_count = 0;
    Manager_List _active_execution;
    std::size_t _pending_execution_count = 0;
    Manager_List _pending_execution;
    std::size_t _active_event_count = 0;
    Manager_List _active_event;
    std::size_t _pending_event_count = 0;
    Manager_List _pending_event;
    Revision _minimum_next_revision = __revision_free;
    // Of the step that the last Update selected: blocks that can be due, and their expected cost.
    std::uint64_t _due_block_count = 0;
    double _due_work_ns = 0;

    std::filesystem::path _folder;
    std::uint32_t _diagnostics_interval = 0;
    bool _diagnostics = false;
    std::set<Time_Step> _reported_iterations;
};
} // namespace velmora
