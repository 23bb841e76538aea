#pragma once
// A skim table updater: one per worker thread. At the end of a skim interval it rebuilds the records of its
// origin zones (skim index modulo the number of workers = its partition) from the skim routers' trees: means
// over the reached sampled location pairs, checked for coverage, optionally blended with the previous values.
// Unreachable road pairs are written to `problem_log`; the update event decides what they mean. It then sorts
// the destination lists of its origins in the tables that the update event names.
#include <cstdint>
#include <sstream>
#include <vector>

#include "core/Memory_Allocation.h"
#include "core/Simulation_Control.h"
#include "traffic_simulator/Traffic_Simulator_Forward.h"

namespace Network_Skimming_Components::Implementations
{
class Skim_Table_Implementation;

class Skim_Table_Updater_Implementation
    : public velmora::Velmora_Component<MasterType_IntegratedModel,
                                        velmora::TypeList<Skim_Table_Updater_Implementation, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
public:
    ~Skim_Table_Updater_Implementation() override = default;

    // Sub-iteration 22: updates the partition and sorts its origins' lists in tables_to_sort, then waits until
    // the update event schedules it again.
    static void Skim_Updater_Conditional(Skim_Table_Updater_Implementation* self, velmora::Event_Response& response);
    // Rebuilds the records of the owned rows of skim_table.
    void Update_LOS_For_Partition();

    Skim_Table_Implementation* skim_table = nullptr; // set by the update event before each step
    std::vector<Skim_Table_Implementation*> tables_to_sort; // likewise
    std::int32_t partition = 0;
    std::ostringstream problem_log;
    bool has_problems = false;
};
} // namespace Network_Skimming_Components::Implementations
