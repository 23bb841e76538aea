// The routing snapshot file: blocks of link and forward turn travel times, one block per snapshot time.
#include <cstdint>
#include <unordered_map>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "repository/Word_Line_Reader.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"

namespace Network_Components
{
namespace Implementations
{
void Network_Implementation::_read_snapshots()
{
    using Log = velmora::Velmora_Logging_Interface;
    Log::infoStream() << "reading snapshots";
    if (scenario == nullptr || !scenario->outputs.input_network_snapshots_file.is_open())
        RAISE_ERROR("libs/traffic_simulator/Network_Methods", 1729, "Cannot open snapshots file");
    File_IO::Word_Line_Reader lines(scenario->outputs.input_network_snapshots_file, "Snapshot file",
                                    scenario->input_network_snapshots_file_path_name);
    for (int header = 0; header < 3; ++header) lines.next();

    // The values of the block being read; they go with the block.
    std::unordered_map<std::int32_t, float> link_travel_time;
    std::unordered_map<std::int32_t, float> turn_travel_time;
    bool has_block = false;
    std::int32_t block_time = 0;
    while (lines.next())
    {
        const std::size_t words = lines.words().size();
        if (words == 2)
        {
            if (has_block) snapshot_times.push_back(block_time);
            link_travel_time.clear();
            turn_travel_time.clear();
            block_time = static_cast<std::int32_t>(lines.integer(0, "time", 0));
            static_cast<void>(lines.real(1, "maximum_free_flow_speed", 0)); // checked, not kept
            has_block = true;
        }
        else if (words == 5)
        {
            // The link's uuid in the writing run: checked, not used.
            static_cast<void>(lines.integer(0, "inbound_link_uuid"));
            const std::int64_t id = lines.integer(1, "inbound_link_dbid", 0);
            const std::int64_t direction = lines.integer(2, "inbound_link_direction", 0, 1);
            const float travel_time = lines.real(3, "inbound_link_travel_time", 0);
            const std::int64_t movements = lines.line_count(4, "number_of_movements");
            const Link* link =
                get_link_ptr({static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(direction)}, true);
            if (link != nullptr)
                link_travel_time[link->uuid] = travel_time;
            else
                Log::warnStream() << "snapshot file: no link with id " << id << " and direction " << direction
                                  << " in the network; its line is skipped";
            // The movement lines go with their link line, whether the link is known or not; each must hold both
            // values.
            for (std::int64_t m = 0; m < movements; ++m)
            {
                lines.next();
                const auto movement = static_cast<std::int32_t>(lines.integer(0, "movement_uuid"));
                const float turn_time = lines.real(1, "movement_forward_link_turn_travel_time", 0);
                if (link != nullptr) turn_travel_time[movement] = turn_time;
            }
        }
        else
        {
            Log::infoStream() << "snapshot file format wrong";
        }
    }
    // A file without a time line has no snapshot time.
    if (has_block) snapshot_times.push_back(block_time);
}
} // namespace Implementations
} // namespace Network_Components
