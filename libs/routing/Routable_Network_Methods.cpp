#include "routing/Routable_Network_Implementation.h"

#include "core/Runtime_Error.h"
#include "scenario_manager/Options_File.h"

namespace Routing_Components::Implementations
{
using velmora::global_edge_id;

void Routable_Network_Implementation::static_initialize(const std::filesystem::path& option_file,
                                                        const std::filesystem::path& usage_report)
{
    if (option_file.empty())
        RAISE_ERROR("libs/routing/Routable_Network_Methods", 126,
                    "option file for 'multimodal_routing_model_file' was not specified");
    Options_File options(option_file, "Routing Model", Options_File::ALL_LEVELS);
    velmora::Routing_Model_Parameters parameters;
    parameters.read(options);
    _routing_model_parameters = parameters;
    options.write_usage_report(usage_report, true);
    _static_network_graph_id = NO_GRAPH;
    _time_dep_network_graph_id = NO_GRAPH;
    _multimodal_network_graph_id = NO_GRAPH;
}

std::unique_ptr<Routable_Network_Implementation> Routable_Network_Implementation::_create_routable_network_copy() const
{
    auto copy = std::make_unique<Routable_Network_Implementation>();
    copy->_graph_pool = _graph_pool->Create_Copy();
    return copy;
}

template <class Cost>
float Routable_Network_Implementation::compute_road_path(
    uint32_t graph_id, const velmora::Routable_Agent_Implementation& agent, std::vector<uint32_t>& origin_links,
    const std::vector<float>& origin_delays, std::vector<uint32_t>& destination_links,
    const std::vector<uint32_t>& closed_links, uint32_t start_time, Vehicle_Components::Types::Vehicle_Type_Keys mode,
    std::vector<global_edge_id>& out_path, std::vector<float>& out_times, float& out_money, const Cost& cost) const
{
    const auto to_edge = [graph_id](uint32_t link) { return global_edge_id{graph_id, link}; };
    std::vector<global_edge_id> start_ids = velmora::fmap(origin_links, to_edge);
    std::vector<global_edge_id> end_ids = velmora::fmap(destination_links, to_edge);
    const std::vector<global_edge_id> closed_ids = velmora::fmap(closed_links, to_edge);

    const float result = velmora::A_Star(agent, *_graph_pool, start_ids, origin_delays, end_ids, closed_ids,
                                         start_time, mode, out_path, out_times, out_money, cost);
    if (!start_ids.empty())
        origin_links.assign(1, static_cast<uint32_t>(start_ids.front().edge_id));
    if (!end_ids.empty())
        destination_links.assign(1, static_cast<uint32_t>(end_ids.front().edge_id));
    return result;
}

float Routable_Network_Implementation::_compute_static_network_path(
    const velmora::Routable_Agent_Implementation& agent, std::vector<uint32_t>& origin_links,
    const std::vector<float>& origin_delays, std::vector<uint32_t>& destination_links,
    const std::vector<uint32_t>& closed_links, Vehicle_Components::Types::Vehicle_Type_Keys mode, std::vector<global_edge_id>& out_path,
    std::vector<float>& out_times, float& out_money) const
{
    return compute_road_path(_static_network_graph_id, agent, origin_links, origin_delays, destination_links,
                             closed_links, 0, mode, out_path, out_times, out_money, velmora::Static_Road_Cost{});
}

float Routable_Network_Implementation::_compute_time_dependent_network_path(
    const velmora::Routable_Agent_Implementation& agent, std::vector<uint32_t>& origin_links,
    const std::vector<float>& origin_delays, std::vector<uint32_t>& destination_links,
    const std::vector<uint32_t>& closed_links, float departure_time, Vehicle_Components::Types::Vehicle_Type_Keys mode,
    std::vector<global_edge_id>& out_path, std::vector<float>& out_times, float& out_money, float current_time) const
{
    const velmora::Time_Dependent_Road_Cost cost{
        agent, velmora::Routable_Agent_Implementation::_time_dependent_parameters, current_time};
    return compute_road_path(_time_dep_network_graph_id, agent, origin_links, origin_delays, destination_links,
                             closed_links, static_cast<uint32_t>(departure_time), mode, out_path, out_times,
                             out_money, cost);
}
} // namespace Routing_Components::Implementations
