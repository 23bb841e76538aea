/*
 * Reads the routing model parameters from an options file, loads historical link and turn costs
 * from an HDF5 results file, makes and resets copies of the routing graph pool, and runs road
 * searches on the static or time-dependent graph. static_initialize resets the graph ids, so it
 * has to come before the graphs are built, or their ids are lost. initialize_moe_data fills the
 * uid-to-column maps that the graph construction later reads. Both road path methods go through
 * compute_road_path, which hands A_Star the chosen cost.
 */
#include "routing/Routable_Network_Implementation.h"

#include <algorithm>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"
#include "repository/HDF5_Read_Write.h"
#include "scenario_manager/Options_File.h"
#include "scenario_manager/Scenario_Implementation.h"

namespace Routing_Components::Implementations
{
using velmora::global_edge_id;

// The parameters are assigned to the shared member only after read returns, so a failed read
// leaves the earlier parameters in place.
void Routable_Network_Implementation::static_initialize(const std::filesystem::path& option_file,
                                                        const std::filesystem::path& usage_report)
{
    // An empty path is caught here, before the existence check, so that the message can name the
    // missing key.
    if (option_file.empty())
        RAISE_ERROR("libs/routing/Routable_Network_Methods", 126,
                    "option file for 'multimodal_routing_model_file' was not specified");
    require_existing_file("multimodal_routing_model_file", option_file, "the routing parameters are read from it");
    Options_File options(option_file, "Routing Model", Options_File::ALL_LEVELS);
    velmora::Routing_Model_Parameters parameters;
    parameters.read(options);
    _routing_model_parameters = parameters;
    options.write_usage_report(usage_report, true);
    // With every id set to NO_GRAPH, _clean_routable_network_copy returns early until a multimodal
    // graph is built.
    _clear_graph_ids();
}

void Routable_Network_Implementation::_clear_graph_ids()
{
    _static_network_graph_id = NO_GRAPH;
    _time_dep_network_graph_id = NO_GRAPH;
    _multimodal_network_graph_id = NO_GRAPH;
}

// Every field is copied from the scenario except num_threads, which comes from the caller.
Routable_Network_Settings Routable_Network_Settings::from_scenario(
    const Scenario_Components::Implementations::Scenario_Implementation& scenario, uint32_t num_threads)
{
    Routable_Network_Settings settings;
    settings.time_dependent_routing = scenario.time_dependent_routing;
    settings.multimodal_routing = scenario.multimodal_routing;
    settings.build_link_to_link_trees = scenario.build_link_to_link_trees;
    settings.enroute_switching_use_cv_info = scenario.enroute_switching_use_cv_info;
    settings.input_result_database_name = scenario.input_result_database_name;
    settings.num_threads = num_threads;
    return settings;
}

namespace
{
// Maps the file's uids, in column order, to their columns after checking them against the network's ids.
void map_uids(const std::vector<int>& file_uids, const std::vector<int32_t>& network_ids, int mismatch_line,
              const char* mismatch_message, std::unordered_map<uint32_t, uint32_t>& columns)
{
    // Clearing first means a second read keeps no entries from an earlier file.
    columns.clear();
    for (size_t n = 0; n < file_uids.size(); ++n)
    {
        // network_ids must be at least as long as file_uids. Example for turns: network [5,7,9]
        // and file [5,7] give {5:0, 7:1}, and turn 9 has no column. A file [5,8] raises the
        // mismatch at n=1.
        if (file_uids[n] != network_ids[n])
        {
            velmora::Velmora_Logging_Interface::errorStream() << "from supply: \n" << network_ids[n];
            velmora::Velmora_Logging_Interface::errorStream() << "from moe   : \n" << file_uids[n];
            RAISE_ERROR("libs/routing/Routable_Network_Methods", mismatch_line, mismatch_message);
        }
        columns[static_cast<uint32_t>(file_uids[n])] = static_cast<uint32_t>(n);
    }
}
} // namespace

void Routable_Network_Implementation::initialize_moe_data(
    const std::filesystem::path& input_result_database_name, const std::vector<int32_t>& road_link_uids,
    const std::vector<int32_t>& turn_uids)
{
    namespace HDF5 = velmora::HDF5_Read_Write;
    velmora::Velmora_Logging_Interface::info("reading historical moes");
    if (input_result_database_name.empty())
        RAISE_ERROR("libs/routing/Routable_Network_Methods", 195,
                    "historical results database name is required for time-dependent routing.  Use the "
                    "'historical_results_database_name' key in the scenario file.");
    // Only the extension is swapped, so "results" and "results.sqlite" both open "results.h5".
    std::filesystem::path file_name = input_result_database_name;
    file_name.replace_extension("h5");
    // A missing file, group, table or attribute stops the run through the same protocol as a mismatch.
    try
    {
        // The library is set up before the file is opened, inside the try, so its failures are
        // reported with the file name as well.
        velmora::h5::initialize_library();
        velmora::h5::File file(file_name, velmora::h5::Open_Mode::Read_Only);

        _moe_data.Read_From_File(file, "link_moe", "link_travel_time", "");
        const std::vector<int> link_uids = HDF5::Read_Matrix_Into_Array<int>(file, "link_moe", "link_uids");
        // The count check comes before the per-uid comparison because map_uids indexes the network
        // list by the file's positions.
        if (link_uids.size() != road_link_uids.size())
            RAISE_ERROR("libs/routing/Routable_Network_Methods", 212,
                        "There is a Link UID mismatch between MOE data size ("
                            << link_uids.size() << ") and existing network (" << road_link_uids.size() << ")");
        // Every column of the travel-time table is a link: another count would shift the links' columns.
        if (static_cast<size_t>(_moe_data._num_records) != link_uids.size())
            THROW_EXCEPTION("Historical table link_moe/link_travel_time of "
                            << ::quoted(file.getName()) << " has " << _moe_data._num_records << " columns for "
                            << link_uids.size() << " links");
        map_uids(link_uids, road_link_uids, 223,
                 "There is a Link UID mismatch between MOE data and existing network", _link_id_to_moe_data);

        // Turns are looser than links: the table may have more columns than the file lists uids.
        // With 3 uids, 5 columns pass; with 5 uids, 3 columns throw.
        _turn_moe_data.Read_From_File(file, "turn_moe", "turn_penalty_by_entry", "");
        const std::vector<int> file_turn_uids = HDF5::Read_Matrix_Into_Array<int>(file, "turn_moe", "turn_uids");
        // Network turns beyond the file's last uid get no column; columns beyond it are not turns of the list.
        if (file_turn_uids.size() > turn_uids.size())
            THROW_EXCEPTION("There is a Turn UID mismatch between MOE data size ("
                            << file_turn_uids.size() << ") and existing network (" << turn_uids.size() << ")");
        if (file_turn_uids.size() > static_cast<size_t>(_turn_moe_data._num_records))
            THROW_EXCEPTION("Historical table turn_moe/turn_penalty_by_entry of "
                            << ::quoted(file.getName()) << " has " << _turn_moe_data._num_records
                            << " columns for " << file_turn_uids.size() << " turns");
        map_uids(file_turn_uids, turn_uids, 246,
                 "There is a Turn UID mismatch between MOE data and existing network", _turn_id_to_moe_data);
        // Closing inside the try means an error on close is also turned into the message below.
        file.close();
    }
    catch (const velmora::h5::Exception& e)
    {
        THROW_EXCEPTION("Historical link and turn times could not be read from " << ::quoted(file_name) << ": "
                                                                                 << e.what());
    }
}

// The counter is cumulative, so callers read it before and after a search and use the difference.
std::uint64_t Routable_Network_Implementation::settled_edges() { return velmora::road_scratch()._settled_edges; }

// Only the graph pool is duplicated, through Create_Copy; every other member of the copy is left
// as the default constructor makes it.
std::unique_ptr<Routable_Network_Implementation> Routable_Network_Implementation::_create_routable_network_copy() const
{
    auto copy = std::make_unique<Routable_Network_Implementation>();
    copy->_graph_pool = _graph_pool->Create_Copy();
    return copy;
}

void Routable_Network_Implementation::_clean_routable_network_copy()
{
    // The write is noted before the early return, so it is recorded even when there is no
    // multimodal graph.
    note_copy_write();
    if (_multimodal_network_graph_id == NO_GRAPH)
        return;
    // The id is set only by the multimodal construction, which makes a Multimodal_Graph, so the
    // cast matches the stored graph.
    const auto& graph =
        static_cast<const velmora::Routing_Graphs::Multimodal_Graph&>(*_graph_pool->graph(_multimodal_network_graph_id));
    // Each edge's fare state goes back to the values the construction starts from: no boardings,
    // ticket start 0, boarding zone -1.
    for (size_t position = 0; position < graph.edge_count(); ++position)
    {
        Types::multimodal_attributes& edge = *graph.edge(position);
        std::fill(edge._agency_boardings->begin(), edge._agency_boardings->end(), 0);
        std::fill(edge._agency_ticket_start_time->begin(), edge._agency_ticket_start_time->end(), 0.0f);
        std::fill(edge._agency_boarding_zone->begin(), edge._agency_boarding_zone->end(), -1);
    }
}

template <class Cost>
float Routable_Network_Implementation::compute_road_path(
    uint32_t graph_id, const velmora::Routable_Agent_Implementation& agent, std::vector<uint32_t>& origin_links,
    const std::vector<float>& origin_delays, std::vector<uint32_t>& destination_links,
    const std::vector<uint32_t>& closed_links, uint32_t start_time, Vehicle_Components::Types::Vehicle_Type_Keys mode,
    std::vector<global_edge_id>& out_path, std::vector<float>& out_times, float& out_money, const Cost& cost) const
{
    // Closed links are given the searched graph's id, so that A_Star can compare them with its own
    // edge ids; link 12 in graph 1 becomes {1, 12}.
    const std::vector<global_edge_id> closed_ids =
        velmora::fmap(closed_links, [graph_id](uint32_t link) { return global_edge_id{graph_id, link}; });
    // search_between_links receives the origin and destination links and calls back with edge id
    // lists. A_Star then fills out_path, out_times and out_money, and its float result is returned
    // unchanged.
    return search_between_links(graph_id, origin_links, destination_links,
                                [&](std::vector<global_edge_id>& start_ids, std::vector<global_edge_id>& end_ids) {
                                    return velmora::A_Star(agent, *_graph_pool, start_ids, origin_delays, end_ids,
                                                           closed_ids, start_time, mode, out_path, out_times,
                                                           out_money, cost);
                                });
}

float Routable_Network_Implementation::_compute_static_network_path(
    const velmora::Routable_Agent_Implementation& agent, std::vector<uint32_t>& origin_links,
    const std::vector<float>& origin_delays, std::vector<uint32_t>& destination_links,
    const std::vector<uint32_t>& closed_links, Vehicle_Components::Types::Vehicle_Type_Keys mode, std::vector<global_edge_id>& out_path,
    std::vector<float>& out_times, float& out_money) const
{
    // The static search is given start time 0 and a default-constructed Static_Road_Cost.
    return compute_road_path(_static_network_graph_id, agent, origin_links, origin_delays, destination_links,
                             closed_links, 0, mode, out_path, out_times, out_money, velmora::Static_Road_Cost{});
}

float Routable_Network_Implementation::_compute_time_dependent_network_path(
    const velmora::Routable_Agent_Implementation& agent, std::vector<uint32_t>& origin_links,
    const std::vector<float>& origin_delays, std::vector<uint32_t>& destination_links,
    const std::vector<uint32_t>& closed_links, float departure_time, Vehicle_Components::Types::Vehicle_Type_Keys mode,
    std::vector<global_edge_id>& out_path, std::vector<float>& out_times, float& out_money, float current_time) const
{
    // The cost carries current_time apart from the departure time, so the search can be told when
    // it is being made as well as when the trip leaves.
    const velmora::Time_Dependent_Road_Cost cost{
        agent, velmora::Routable_Agent_Implementation::_time_dependent_parameters, current_time};
    // The departure time is truncated to whole seconds for the search start, so 3600.9 becomes
    // 3600.
    return compute_road_path(_time_dep_network_graph_id, agent, origin_links, origin_delays, destination_links,
                             closed_links, static_cast<uint32_t>(departure_time), mode, out_path, out_times,
                             out_money, cost);
}
} // namespace Routing_Components::Implementations
