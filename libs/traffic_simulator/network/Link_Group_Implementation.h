#pragma once
// Link groups named by an analyst: each writes the measures of its links, assignment interval by assignment
// interval, to a CSV file of its own in the output folder.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/Memory_Allocation.h"
#include "core/Output_Files.h"
#include "traffic_simulator/Traffic_Simulator_Forward.h"

namespace Link_Components::Implementations
{
class Link_Implementation;
}

namespace Analyze_Link_Group_Components
{
namespace Implementations
{
class Analyze_Link_Group_Implementation
    : public velmora::Velmora_Component<velmora::NULLTYPE,
                                        velmora::TypeList<Analyze_Link_Group_Implementation, velmora::NULLTYPE>,
                                        velmora::Data_Object>
{
public:
    using Link = Link_Components::Implementations::Link_Implementation;

    // The group's analysis period (seconds) as read; it restricts nothing.
    struct Time_Window
    {
        float start_time = 0;
        float end_time = 0;
    };

    // Closes the group's file: it is written no further.
    virtual ~Analyze_Link_Group_Implementation() = default;

    // Sets group_index, opens "moe_analyze_link_group_<index>.csv" in the folder (replacing a file there) and
    // writes the header. A file that cannot be opened takes no output. Both operations flush the file. The file is
    // one of the run's outputs (Output_Stream): a failed open, write or close names it among the run's incomplete
    // outputs at the end of the run. The network is never destroyed: the program closes `output` at the main
    // loop's end.
    void _initialize(std::int32_t index, const std::filesystem::path& output_directory);
    // One row per link of the group, in order, for the assignment interval starting at `start` (seconds of the
    // day). After vmt each row carries two values the header does not name: the link's cumulative medium- and
    // heavy-truck volumes.
    void _output_moe(std::int32_t start);

    std::vector<Link*> links;
    Time_Window time_window;
    velmora::Output_Stream output;
    std::filesystem::path output_path;
    std::int32_t group_index = 0;
};
} // namespace Implementations
} // namespace Analyze_Link_Group_Components

namespace Traffic_Simulator
{
// Registers the link group as a component type; before the world is initialised. Repeated calls do nothing.
void register_link_groups();
} // namespace Traffic_Simulator
