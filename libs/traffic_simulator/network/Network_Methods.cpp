/*
 * Holds the network's constructor, its keyed lookups and the factories and registration steps that
 * build its links, intersections, movements, zones, locations and parking. The create_ methods
 * return raw pointers; the objects stay owned by the network's own containers. _add_link and
 * add_intersection then put those objects into the keyed maps that the get_ lookups search.
 * Lookups raise an error when the key is missing, unless the caller passes no_throw where that is
 * offered. TNC operators read zones_by_index.size() when they are registered, so zones must be
 * loaded before any operator is added.
 */
#include "core/World.h"
#include "routing/Routable_Network_Implementation.h"
#include "tnc_operator/TNC_Operator_Chooser_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Network_Spatial_Indexes.h"
#include "traffic_simulator/services/Parking_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"

namespace Network_Components
{
namespace Implementations
{
namespace
{
// The source tag that this file's error reports carry.
constexpr const char* source_path = "libs/traffic_simulator/Network_Methods";
}

Network_Implementation::Network_Implementation()
    : indexes(std::make_unique<Types::Spatial_Indexes>()),
      _db_reader(std::make_unique<Network_DB_Reader_Implementation>(*this, io_maps))
{
}

Network_Implementation::~Network_Implementation() = default;

void Network_Implementation::_add_tnc_operator(TNC_Operator* op)
{
    namespace tnc = TNC_Operator_Components;
    // Every operator joins the mixed list. An operator of another delivery type also joins the
    // list at its type's index, so a mixed operator is stored only once.
    tnc_operators[tnc::Types::mixed].push_back(op);
    if (op->_delivery_type != tnc::Types::mixed)
        tnc_operators.at(static_cast<std::size_t>(op->_delivery_type)).push_back(op);
    // The operator's per-zone structures are sized to the zones loaded at this moment, so zones
    // added later are not covered.
    op->_size_structures(zones_by_index.size());
    // Called only to make sure the shared statistics exist once an operator does; the returned
    // pointer is ignored.
    _tnc_statistics();
}

TNC_Operator_Components::Implementations::TNC_Zone_Statistics* Network_Implementation::_tnc_statistics()
{
    // Built lazily on first use and then reused. Its zone count is fixed by the zones present at
    // that first call.
    if (tnc_zone_statistics == nullptr)
    {
        owned_tnc_zone_statistics = std::make_unique<TNC_Operator_Components::Implementations::TNC_Zone_Statistics>(
            zones_by_index.size(), velmora::World::Instance()->num_threads() + 1);
        tnc_zone_statistics = owned_tnc_zone_statistics.get();
    }
    return tnc_zone_statistics;
}

void Network_Implementation::_update_tnc_wait_series()
{
    std::vector<float> default_waits;
    default_waits.reserve(zones_by_index.size());
    for (const Zone* zone : zones_by_index)
        default_waits.push_back(2.0f * zone->tnc_wait_time);
    // Only operators of the person delivery type feed the hourly series; the current simulation
    // time is passed as a float.
    tnc_wait_series = TNC_Operator_Components::Implementations::tnc_hourly_waits(
        tnc_operators[TNC_Operator_Components::Types::person], default_waits,
        static_cast<float>(velmora::Current_Time_t().value()));
}

Network_Implementation::Link* Network_Implementation::get_link_ptr(Types::Link_ID_Dir key, bool no_throw) const
{
    // The map is keyed by the link id and direction folded into one hash key.
    if (Link* const* link = links_by_id_dir.find(key.hash_key())) return *link;
    if (no_throw) return nullptr;
    RAISE_ERROR(source_path, 114, "Link and direction does not exist!: " << key.id << "," << key.dir);
}

Network_Implementation::Intersection* Network_Implementation::get_intersection_by_uuid(std::uint32_t uuid,
                                                                                       bool no_throw) const
{
    if (Intersection* const* intersection = intersections_by_uuid.find(uuid)) return *intersection;
    if (no_throw) return nullptr;
    RAISE_ERROR(source_path, 153, "Intersection does not exist!: " << uuid);
}

Network_Implementation::Activity_Location* Network_Implementation::get_location_by_uuid(std::int32_t id) const
{
    const auto found = location_index_by_id.find(id);
    // An index of -1 counts as absent, the same as a missing key.
    if (found == location_index_by_id.end() || found->second == -1)
        RAISE_ERROR(source_path, 1507, "Location " << id << " does not exist");
    return activity_locations.at(static_cast<std::size_t>(found->second));
}

Network_Implementation::Parking* Network_Implementation::get_parking_by_uuid(std::uint32_t id) const
{
    // Parking is keyed by a signed id, so the unsigned id is cast before the search.
    if (Parking* const* parking = parking_by_id.find(static_cast<std::int32_t>(id))) return *parking;
    RAISE_ERROR(source_path, 1495, "Parking " << id << " does not exist");
}

std::uint64_t Network_Implementation::link_pair_key(const Link* inbound, const Link* outbound)
{
    // Inbound uuid in the high 32 bits, outbound in the low 32 bits. For uuids 5 and 7 the key is
    // (5 << 32) | 7 = 21474836487, so the pair (7, 5) gets a different key.
    return (std::uint64_t(static_cast<std::uint32_t>(inbound->uuid)) << 32) |
           static_cast<std::uint32_t>(outbound->uuid);
}

Network_Implementation::Movement* Network_Implementation::get_turn(const Link* inbound, const Link* outbound) const
{
    if (Movement* const* turn = turns_by_link_pair.find(link_pair_key(inbound, outbound))) return *turn;
    RAISE_ERROR("libs/core/Velmora_Utils", 227,
                "No movement found for turning movement from link " << std::to_string(inbound->uuid) << " to link "
                                                                    << std::to_string(outbound->uuid));
}

Network_Implementation::Zone* Network_Implementation::find_zone(std::int32_t id) const
{
    Zone* const* zone = zones.find(id);
    return zone ? *zone : nullptr;
}

void Network_Implementation::_add_link(Link* link)
{
    // The same database id may appear once per direction; only a repeated id-and-direction pair is
    // rejected.
    const Types::Link_ID_Dir key{static_cast<std::uint32_t>(link->dbid), static_cast<std::uint32_t>(link->direction)};
    if (links_by_id_dir.contains(key.hash_key()))
        RAISE_ERROR(source_path, 75, "Duplicate link added: " << link->dbid << ", " << link->direction);
    links_by_id_dir.insert_or_assign(key.hash_key(), link);
    // uuid comes from the key, while internal_id is the link's position in links; the trajectory
    // writer sorts links by that position.
    link->uuid = key.internal_id();
    link->internal_id = static_cast<std::int32_t>(links.size());
    links.push_back(link);
    // Both directions of one database id are grouped under that id.
    links_by_db_id.get_or_create(link->dbid).push_back(link);
}

void Network_Implementation::add_intersection(Intersection* intersection)
{
    intersections.push_back(intersection);
    // A second intersection with the same uuid replaces the map entry, but both stay in
    // intersections.
    intersections_by_uuid.insert_or_assign(static_cast<std::uint32_t>(intersection->uuid), intersection);
}

Network_Implementation::Link* Network_Implementation::create_link()
{
    return _owned_links.create();
}

Network_Implementation::Intersection* Network_Implementation::create_intersection()
{
    // Each object sits behind its own unique_ptr, so the returned address stays valid when the
    // vector grows.
    return _owned_intersections.emplace_back(std::make_unique<Intersection>()).get();
}

Network_Implementation::Movement* Network_Implementation::create_turn_movement()
{
    return _owned_turn_movements.create();
}

Network_Implementation::Intersection_Control* Network_Implementation::create_intersection_control(
    Intersection* intersection)
{
    return _owned_intersection_controls.emplace_back(std::make_unique<Intersection_Control>(intersection)).get();
}
Network_Implementation::Road_Side_Unit* Network_Implementation::create_road_side_unit()
{
    return _owned_road_side_units.emplace_back(std::make_unique<Road_Side_Unit>()).get();
}

namespace
{
// Zones and parking facilities live in the engine's blocks: their types must be registered and the world set up.
template <class Agent>
void require_agent_type(const char* what)
{
    // A null component manager means the agent type was never registered with the engine.
    if (Agent::component_manager == nullptr)
        THROW_EXCEPTION(what << " are engine agents: register the traffic agents and initialise the world before "
                                "reading the network");
}
} // namespace

Network_Implementation::Zone* Network_Implementation::create_zone()
{
    require_agent_type<Zone>("Zones");
    // velmora::Allocate places the zone in engine storage, and the network keeps the owning
    // handle.
    return _owned_zones.emplace_back(velmora::Allocate<Zone>()).get();
}

Network_Implementation::Activity_Location* Network_Implementation::create_activity_location()
{
    return _owned_locations.emplace_back(velmora::Allocate<Activity_Location>()).get();
}

Network_Implementation::Parking* Network_Implementation::create_parking()
{
    require_agent_type<Parking>("Parking facilities");
    return _owned_parking.emplace_back(velmora::Allocate<Parking>()).get();
}
} // namespace Implementations
} // namespace Network_Components
