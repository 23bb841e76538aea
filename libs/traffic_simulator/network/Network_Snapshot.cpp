// The routing snapshot file: blocks of link and forward turn travel times, one block per snapshot time.
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"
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
    std::istream& in = scenario->outputs.input_network_snapshots_file;

    std::string line;
    for (int header = 0; header < 3; ++header) std::getline(in, line);

    // The values of the block being read; they go with the block.
    std::unordered_map<std::int32_t, float> link_travel_time;
    std::unordered_map<std::int32_t, float> turn_travel_time;
    bool has_block = false;
    std::int32_t block_time = 0;
    std::vector<std::string> tokens;
    const auto format_wrong = [] { Log::infoStream() << "snapshot file format wrong"; };
    while (in.good())
    {
        std::getline(in, line);
        string_split(tokens, line);
        if (tokens.size() == 2)
        {
            if (has_block) snapshot_times.push_back(block_time);
            link_travel_time.clear();
            turn_travel_time.clear();
            block_time = std::stoi(tokens[0]);
            static_cast<void>(std::stof(tokens[1])); // the maximum free-flow speed: checked, not kept
            has_block = true;
        }
        else if (tokens.size() == 5)
        {
            static_cast<void>(std::stoi(tokens[0])); // the link's uuid in the writing run: checked, not used
            const long id = std::stol(tokens[1]);
            const long direction = std::stol(tokens[2]);
            const float travel_time = std::stof(tokens[3]);
            const std::int32_t movements = std::stoi(tokens[4]);
            const bool known = id >= 0 && (direction == 0 || direction == 1);
            const Link* link =
                known ? get_link_ptr({static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(direction)}, true)
                      : nullptr;
            if (link != nullptr)
                link_travel_time[link->uuid] = travel_time;
            else
                Log::warnStream() << "snapshot file: no link with id " << id << " and direction " << direction
                                  << " in the network; its line is skipped";
            // The movement lines go with their link line, whether the link is known or not.
            for (std::int32_t m = 0; m < movements; ++m)
            {
                std::getline(in, line);
                string_split(tokens, line);
                if (tokens.size() < 2)
                {
                    format_wrong();
                    continue;
                }
                const std::int32_t movement = std::stoi(tokens[0]);
                const float turn_time = std::stof(tokens[1]);
                if (link != nullptr) turn_travel_time[movement] = turn_time;
            }
        }
        else
        {
            format_wrong();
        }
    }
    // A file without a time line has no snapshot time.
    if (has_block) snapshot_times.push_back(block_time);
}
} // namespace Implementations
} // namespace Network_Components
