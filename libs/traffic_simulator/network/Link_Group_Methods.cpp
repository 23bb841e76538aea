// Link groups: reading the group file, each group's CSV file and its rows at assignment-interval ends.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"
#include "core/units.h"
#include "repository/Word_Line_Reader.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "traffic_simulator/network/Link_Group_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"

namespace Analyze_Link_Group_Components
{
namespace Implementations
{
// The index is both group_index and the number in the file name, so the reader's groups 0, 1 and 2
// write files ending _0.csv, _1.csv and _2.csv.
void Analyze_Link_Group_Implementation::_initialize(std::int32_t index, const std::filesystem::path& output_directory)
{
    group_index = index;
    output_path = output_directory / ("moe_analyze_link_group_" + std::to_string(index) + ".csv");
    output.open(output_path);
    output << "clock,time,link,dbid,direction,unode,dnode,link_type,travel_time_in_min,travel_time_sd_in_min,"
              "travel_delay_in_min,travel_delay_sd_in_min,queue_length,speed_in_mph,density_in_vpmpl,"
              "in_flow_rate_in_vphpl,out_flow_rate_in_vphpl,in_volume,out_volume,travel_time_ratio,speed_ratio,"
              "density_ratio,in_flow_ratio,out_flow_ratio,vht,vmt"
           << "\n";
    // The program may end without destroying the network: what is written must not wait in the buffer.
    output.flush();
}

void Analyze_Link_Group_Implementation::_output_moe(std::int32_t start)
{
    // The clock text is made once per call and shared by every row of the interval. The second
    // column repeats start as a plain number of seconds.
    const std::string clock = convert_seconds_to_hhmmss(static_cast<double>(start), false);
    for (const Link* link : links)
    {
        const auto& moe = link->link_moe_data;
        // A link end without an intersection is written as node -1.
        const auto node = [](const auto* intersection) { return intersection != nullptr ? intersection->uuid : -1; };
        // Four time fields carry the text " s" and the speed field " mps", so a travel time of
        // 42.5 is written as "42.5 s". Vht and vmt come from the link itself, not from its measure
        // record.
        output << clock << "," << start << "," << link->uuid << "," << link->dbid << "," << link->direction << ","
               << node(link->upstream_intersection) << "," << node(link->downstream_intersection) << ","
               << static_cast<std::int32_t>(link->link_type) << "," << moe.link_travel_time << " s"
               << "," << moe.link_travel_time_standard_deviation << " s"
               << "," << moe.link_travel_delay << " s"
               << "," << moe.link_travel_delay_standard_deviation << " s"
               << "," << moe.link_queue_length << "," << moe.link_speed << " mps"
               << "," << moe.link_density << "," << moe.link_in_flow_rate << "," << moe.link_out_flow_rate << ","
               << moe.link_in_volume << "," << moe.link_out_volume << "," << moe.link_travel_time_ratio << ","
               << moe.link_speed_ratio << "," << moe.link_density_ratio << "," << moe.link_in_flow_ratio << ","
               << moe.link_out_flow_ratio << "," << link->interval_vehicle_hours << ","
               << link->interval_vehicle_miles << "," << moe.volume_cum_MDT << "," << moe.volume_cum_HDT << "\n";
    }
    // Flushed once per interval, after all of the group's rows, for the same reason as the header
    // in _initialize.
    output.flush();
}
} // namespace Implementations
} // namespace Analyze_Link_Group_Components

namespace Network_Components
{
namespace Implementations
{
using Analyze_Link_Group = Analyze_Link_Group_Components::Implementations::Analyze_Link_Group_Implementation;

// Pairs with velmora::Allocate in _read_analyze_link_groups, which creates every group.
void Network_Implementation::Analyze_Link_Group_Deleter::operator()(Analyze_Link_Group* group) const
{
    velmora::Free(group);
}

// Each value is read after two calls to next(). The words of the line reached give, in turn, the
// group count, then for each group its start and end times and its link ids.
void Network_Implementation::_read_analyze_link_groups()
{
    using Log = velmora::Velmora_Logging_Interface;
    // A missing scenario and an unopened file both raise a runtime error before anything is read.
    if (scenario == nullptr || !scenario->outputs.analyze_link_groups_file.is_open())
        RAISE_ERROR("libs/traffic_simulator/Network_Methods", 1760, "Cannot open analyze link groups file");
    // Lines missing at the end of the file read as empty lines.
    File_IO::Word_Line_Reader lines(scenario->outputs.analyze_link_groups_file, "Link group file",
                                    scenario->analyze_link_groups_file_path_name);

    lines.next();
    lines.next();
    const std::int64_t count = lines.integer(0, "the number of groups", 0);
    // Groups are numbered by their position in the file, from 0, and that number names each
    // group's CSV file.
    for (std::int32_t i = 0; i < count; ++i)
    {
        const std::string period = "the analysis period of group " + std::to_string(i);
        lines.next();
        lines.next();
        // Also what a group count larger than the file's groups runs into.
        if (lines.words().size() < 2)
            lines.refuse(period + " needs a start and an end time, found \"" + escape_for_message(lines.line()) +
                         "\"");
        const std::int64_t start = lines.integer(0, "the start time of group " + std::to_string(i), 0);
        const std::int64_t end = lines.integer(1, "the end time of group " + std::to_string(i));
        // Equal times pass: start 3600 with end 3600 is accepted, while start 3600 with end 1800
        // is refused.
        if (end < start)
            lines.refuse(period + " ends at " + std::to_string(end) + ", before it starts at " +
                         std::to_string(start));
        // The unique_ptr in owned_analyze_link_groups owns the group and frees it through
        // Analyze_Link_Group_Deleter. analyze_link_groups keeps only the raw pointer.
        owned_analyze_link_groups.emplace_back(velmora::Allocate<Analyze_Link_Group>());
        Analyze_Link_Group* group = owned_analyze_link_groups.back().get();
        group->time_window.start_time = static_cast<float>(start);
        group->time_window.end_time = static_cast<float>(end);
        group->_initialize(i, scenario->output_directory);
        // Listed once its file is open, so that a run that ends while its links are read closes the file too.
        analyze_link_groups.push_back(group);

        lines.next();
        lines.next();
        // Every word of the link line is an id. An empty line leaves the group with no links, so
        // its file gets the header and no rows.
        for (std::size_t w = 0; w < lines.words().size(); ++w)
        {
            const auto id = static_cast<std::int32_t>(
                lines.integer(w, "a link id of group " + std::to_string(i)));
            // links_by_db_id holds every directed link of an id, so an id with two directions adds
            // two rows per interval, and an id listed twice is added twice. An unknown id only
            // draws a warning.
            if (const std::vector<Link*>* directed = links_by_db_id.find(id))
                group->links.insert(group->links.end(), directed->begin(), directed->end());
            else
                Log::warnStream() << lines.where() << ": no link with id " << id << " in the network; group " << i
                                  << " leaves it out";
        }
    }
}
} // namespace Implementations
} // namespace Network_Components

namespace Traffic_Simulator
{
void register_link_groups() { velmora::Register_Component<Network_Components::Implementations::Analyze_Link_Group>(); }
} // namespace Traffic_Simulator
