#include "core/Logger.h"
#include "routing/Routable_Network_Methods.h"
#include "traffic_simulator/network/Network_Implementation.h"

namespace Network_Components
{
namespace Implementations
{
void Network_Implementation::_construct_routable_networks(
    const Routing_Components::Implementations::Routable_Network_Settings& settings)
{
    using Log = velmora::Velmora_Logging_Interface;
    if (settings.time_dependent_routing)
        Routable_Network::initialize_moe_data(settings.input_result_database_name, link_uids, turn_uids);

    routable_networks.clear();
    cv_routable_networks.clear();
    _owned_routable_networks.clear();
    Routable_Network::_clear_graph_ids();

    // Graph ids follow the order of construction: static road, multimodal, time-dependent road.
    auto first = std::make_unique<Routable_Network>();
    first->_graph_pool = std::make_unique<velmora::Graph_Pool_Implementation>();
    first->_construct_routable_network(*this);
    if (settings.multimodal_routing) first->_construct_multimodal_routable_network(*this);
    if (settings.time_dependent_routing)
        first->_construct_time_dependent_routable_network(*this);
    if (settings.build_link_to_link_trees)
        Log::warn("build_link_to_link_trees: this version builds no link-to-link trees");
    first->_graph_pool->Link_Graphs();

    const auto keep = [this](std::unique_ptr<Routable_Network> network, std::vector<Routable_Network*>& list)
    {
        list.push_back(network.get());
        _owned_routable_networks.push_back(std::move(network));
    };
    // A block copy of the network made last, its per-search fare state reset.
    const auto copy_of_last = [this] {
        auto copy = routable_networks.back()->_create_routable_network_copy();
        copy->_clean_routable_network_copy();
        return copy;
    };
    keep(std::move(first), routable_networks);
    if (settings.enroute_switching_use_cv_info) keep(copy_of_last(), cv_routable_networks);
    for (std::uint32_t thread = 1; thread < settings.num_threads; ++thread)
    {
        keep(copy_of_last(), routable_networks);
        if (settings.enroute_switching_use_cv_info) keep(copy_of_last(), cv_routable_networks);
    }
}
} // namespace Implementations
} // namespace Network_Components
