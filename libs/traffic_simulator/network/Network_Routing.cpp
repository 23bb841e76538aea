/*
 * Builds the routing graphs for the network and the per-thread copies that searches use. A first
 * routable network is constructed with its graph pool, optionally extended with multimodal and
 * time-dependent graphs, then link-to-link trees are created, the pool's graphs are linked, and,
 * for multimodal routing, walk links meeting transit are flagged and their tree routers created.
 * Further networks are block copies, one per extra thread plus a connected-vehicle copy for each
 * when enabled. The owned list holds the networks, while routable_networks and
 * cv_routable_networks hold non-owning pointers into it.
 */
#include "core/Logger.h"
#include "routing/One_Shot_Trees.h"
#include "routing/Routable_Network_Methods.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"

namespace Network_Components
{
namespace Implementations
{
namespace
{
namespace Link_Types = Link_Components::Types;

// Transit links whose upstream stop has parking carry the flag on the link, as walk and drive links do.
void flag_transit_parking(Network_Implementation& network)
{
    // Must run before walk links are examined, because their parking flag is copied from the
    // transit links set here.
    for (Network_Implementation::Link* link : network.links)
        if (Link_Types::is_transit_link(link->link_type))
        {
            // Links without multimodal attributes are left unflagged.
            const auto* attributes = network.multimodal_links.find(link->uuid);
            if (attributes != nullptr && attributes->stop_has_parking)
                link->_park_and_ride_access.store(1, std::memory_order_relaxed);
        }
}

// Flags the walk links that meet transit, then creates and schedules the multimodal tree routers.
void schedule_multimodal_trees(Network_Implementation& network)
{
    using Log = velmora::Velmora_Logging_Interface;
    using Link = Network_Implementation::Link;
    using namespace Routing_Components::Implementations;
    flag_transit_parking(network);

    // Walk links meeting transit: into a transit link at their downstream node, out of one at their upstream node.
    struct Heading
    {
        std::size_t touching = 0;
        std::size_t with_parking = 0;
    };
    Heading into, out_of;
    const auto meet = [](Link& walk, const std::vector<Link*>& candidates, Heading& heading)
    {
        bool touches = false;
        bool parking = false;
        for (const Link* candidate : candidates)
            if (Link_Types::is_transit_link(candidate->link_type))
            {
                touches = true;
                // Any one transit neighbour with park-and-ride access is enough to flag the walk
                // link.
                parking = parking || candidate->_park_and_ride_access.load(std::memory_order_relaxed) != 0;
            }
        if (touches)
        {
            walk._touches_transit = 1;
            ++heading.touching;
        }
        if (parking)
        {
            walk._park_and_ride_access.store(1, std::memory_order_relaxed);
            ++heading.with_parking;
        }
    };
    for (Link* link : network.links)
        if (link->link_type == Link_Types::WALK)
        {
            // A walk link can be counted in both directions and is flagged once per property
            // whichever direction matches.
            meet(*link, link->downstream_intersection->all_outbound_links, into);
            meet(*link, link->upstream_intersection->all_inbound_links, out_of);
        }
    Log::infoStream() << "  # walk links into transit link:                " << into.touching;
    Log::infoStream() << "  # walk links into transit link (w/parking):    " << into.with_parking;
    Log::infoStream() << "  # walk links out of transit link:              " << out_of.touching;
    Log::infoStream() << "  # walk links out of transit link (w/parking):  " << out_of.with_parking;

    std::size_t unparking = 0;
    // The count covers every walk link carrying the flag, including any flagged before this
    // function ran.
    for (Link* link : network.links)
        if (link->link_type == Link_Types::WALK && link->_park_and_ride_access.load(std::memory_order_relaxed))
        {
            Dijkstra_for_Unparking_Implementation::Create(link);
            ++unparking;
        }
    Log::infoStream() << "  # walk links scheduled for routing to detect drive links with parking:\t" << unparking;

    const auto& parameters = Network_Implementation::Routable_Network::_routing_model_parameters;
    if (parameters._multimodal_dijkstra_walk_to_transit)
        for (Link* link : network.links)
            if (link->link_type == Link_Types::WALK)
                Dijkstra_for_Walk_to_Transit_Implementation::Create(link);
    if (parameters._multimodal_dijkstra_walk_truncated)
        for (Link* link : network.links)
            if (link->link_type == Link_Types::WALK)
                Dijkstra_for_Walking_Truncated_Implementation::Create(link);
    // Driving trees are created only for arterial, local and external links.
    if (parameters._multimodal_dijkstra_drive)
        for (Link* link : network.links)
            if (link->link_type == Link_Types::ARTERIAL || link->link_type == Link_Types::LOCAL ||
                link->link_type == Link_Types::EXTERNAL)
                Dijkstra_for_Driving_Implementation::Create(link);
    if (parameters._multimodal_dijkstra)
        network.zones.for_each([](std::int32_t, Network_Implementation::Zone* zone)
                               { Dijkstra_for_Heuristics_Implementation::Create(zone); });
}
} // namespace

void Network_Implementation::_construct_routable_networks(
    const Routing_Components::Implementations::Routable_Network_Settings& settings)
{
    if (settings.time_dependent_routing)
        Routable_Network::initialize_moe_data(settings.input_result_database_name, link_uids, turn_uids);

    // The pointer lists are cleared before the owning list so they never outlive the networks they
    // point to; graph ids are reset so the rebuild numbers them from the start.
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
    // Set before the first tree is created below.
    Routing_Components::Implementations::Tree_Routing_Context::network = this;
    if (settings.build_link_to_link_trees)
        for (Link* link : links)
            Routing_Components::Implementations::Driving_Tree_Truncated_Implementation::Create(link);
    // Runs after every graph of the first network has been constructed and before the multimodal
    // trees are scheduled.
    first->_graph_pool->Link_Graphs();
    if (settings.multimodal_routing)
        schedule_multimodal_trees(*this);

    // Pointer lists stay valid because the owning vector holds unique_ptrs, so moving them on
    // growth does not move the networks.
    const auto keep = [this](std::unique_ptr<Routable_Network> network, std::vector<Routable_Network*>& list)
    {
        list.push_back(network.get());
        _owned_routable_networks.push_back(std::move(network));
    };
    // A block copy of the network made last, its per-search fare state reset.
    const auto copy_of_last = [this] {
        // Copies whatever was last appended to routable_networks, so each thread's copy is made
        // from the previous one, and CV copies never become the source.
        auto copy = routable_networks.back()->_create_routable_network_copy();
        copy->_clean_routable_network_copy();
        return copy;
    };
    keep(std::move(first), routable_networks);
    if (settings.enroute_switching_use_cv_info) keep(copy_of_last(), cv_routable_networks);
    // Thread 0 uses the first network, so with num_threads 4 and CV switching on both lists end
    // with four entries; zero or one thread leaves only the first network.
    for (std::uint32_t thread = 1; thread < settings.num_threads; ++thread)
    {
        keep(copy_of_last(), routable_networks);
        if (settings.enroute_switching_use_cv_info) keep(copy_of_last(), cv_routable_networks);
    }
}
} // namespace Implementations
} // namespace Network_Components
