/*
 * Implements the profile's switch, the thread CPU clock and the report. switch_on clears the three
 * global cells and every scheduled manager's cells. rows gathers the managers' cells that hold a
 * share into rows sorted by type name and sub-iteration.
 */
#include "core/Step_Profile.h"

#include <algorithm>
#include <ctime>
#include <tuple>

#include "core/Execution_Component_Manager.h"

namespace velmora
{
std::atomic<bool> Step_Profile::_on{false};
Step_Profile_Cell Step_Profile::idle_shares;
Step_Profile_Cell Step_Profile::updates;
Step_Profile_Cell Step_Profile::waits;

void Step_Profile::switch_on(bool on)
{
    idle_shares.reset();
    updates.reset();
    waits.reset();
    // Before any component registry exists, only the global cells are cleared.
    if (__all_components != nullptr)
        for (auto& entry : *__all_components)
            if (auto* manager = dynamic_cast<Scheduled_Component_Manager_Base*>(entry.second))
                manager->reset_profile();
    // The flag is stored after the clearing, so no share is taken into cells that are still being
    // cleared.
    _on.store(on);
}

std::uint64_t Step_Profile::thread_cpu_ns()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Folds seconds into nanoseconds: 2 s and 5 ns give 2000000005.
    return std::uint64_t(now.tv_sec) * 1'000'000'000u + std::uint64_t(now.tv_nsec);
}

std::vector<Step_Profile_Row> Step_Profile::rows()
{
    std::vector<Step_Profile_Row> rows;
    if (__all_components == nullptr) return rows;
    for (auto& entry : *__all_components)
    {
        const auto* manager = dynamic_cast<const Scheduled_Component_Manager_Base*>(entry.second);
        if (manager == nullptr) continue;
        for (std::uint32_t s = 0; s < profiled_sub_iterations; ++s)
        {
            const Step_Profile_Cell& cell = manager->profile_cell(s);
            // Cells without a share are skipped, so a manager that never stepped gives no row.
            if (cell.shares.load() == 0) continue;
            rows.push_back({manager->short_type_name(), s, double(cell.cpu_ns.load()) * 1e-9, cell.shares.load(),
                            cell.calls.load()});
        }
    }
    std::sort(rows.begin(), rows.end(), [](const Step_Profile_Row& a, const Step_Profile_Row& b) {
        return std::tie(a.type, a.sub_iteration) < std::tie(b.type, b.sub_iteration);
    });
    return rows;
}
} // namespace velmora
