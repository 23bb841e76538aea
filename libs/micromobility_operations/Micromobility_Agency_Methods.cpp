/*
 * Maintains an agency's lookups of available scooters: a spatial index of positions with per-zone
 * counts, and per-zone scooter lists, along with sizing of per-zone, per-thread statistics and
 * seeding of its engines. The insert and add methods take the agency lock; the remove methods
 * expect the caller to hold it.
 */
#include <algorithm>

#include "core/Runtime_Error.h"
#include "core/World.h"
#include "micromobility_operations/Micromobility_Agency_Implementation.h"

namespace Micromobility_Agency_Components
{
namespace Implementations
{
namespace
{
// Remove builds the same entry as insert, so it matches only while the filing's position and index
// are unchanged.
Micromobility_Agency_Implementation::Indexed_Point entry(const Types::Scooter_Filing* scooter, std::int32_t& zone_index)
{
    zone_index = scooter->position.zone_index;
    return {{scooter->position.x, scooter->position.y}, scooter->index};
}
} // namespace

Micromobility_Agency_Implementation::Micromobility_Agency_Implementation()
{
    // One list per worker thread plus one more.
    trip_records.resize(velmora::World::Instance()->num_threads() + 1);
}

void Micromobility_Agency_Implementation::_size_zone_structures(std::size_t zones)
{
    const std::size_t threads = velmora::World::Instance()->num_threads() + 1;
    available_by_zone.assign(zones, 0);
    zone_structure.assign(zones, {});
    access_time_sums.assign(zones, std::vector<float>(threads, 0.0f));
    access_counts.assign(zones, std::vector<std::int32_t>(threads, 0));
}

void Micromobility_Agency_Implementation::_seed_random_engines(std::uint64_t run_seed)
{
    // The 32-bit cast keeps a negative id from sign-extending, e.g. -1 gives 4294967295; the
    // agency and its fleet get the third arguments 0 and 1.
    const auto agency = static_cast<std::uint64_t>(static_cast<std::uint32_t>(id));
    random_engine.seed(run_seed, agency, 0);
    fleet.random_engine.seed(run_seed, agency, 1);
}

void Micromobility_Agency_Implementation::_insert_escooter_into_rtree(Types::Scooter_Filing* scooter)
{
    velmora::ScopedLock guard(lock);
    std::int32_t zone_index = -1;
    const Indexed_Point point = entry(scooter, zone_index);
    // The index is created on the first insert.
    if (!rtree) rtree = std::make_unique<Rtree>();
    rtree->insert(point);
    // at throws std::out_of_range for the default zone index -1 or a zone beyond the size given to
    // _size_zone_structures.
    ++available_by_zone.at(static_cast<std::size_t>(zone_index));
}

void Micromobility_Agency_Implementation::_remove_escooter_from_rtree(Types::Scooter_Filing* scooter)
{
    std::int32_t zone_index = -1;
    const Indexed_Point point = entry(scooter, zone_index);
    // The count drops only when an entry was actually removed, so removing an unfiled scooter
    // leaves the counts unchanged.
    if (rtree && rtree->remove(point) > 0) --available_by_zone.at(static_cast<std::size_t>(zone_index));
}

void Micromobility_Agency_Implementation::_add_to_current_structure(Scooter* scooter, std::int32_t zone_index)
{
    velmora::ScopedLock guard(lock);
    zone_structure.at(static_cast<std::size_t>(zone_index)).push_back(scooter);
}

void Micromobility_Agency_Implementation::_remove_from_current_structure(Scooter* scooter, std::int32_t zone_index)
{
    auto& zone = zone_structure.at(static_cast<std::size_t>(zone_index));
    // Only the first matching pointer is erased.
    const auto found = std::find(zone.begin(), zone.end(), scooter);
    if (found == zone.end())
        THROW_EXCEPTION(" Vehicle not found in zone structure? Not using current structure well in Micromobility_Agency.");
    zone.erase(found);
}
} // namespace Implementations
} // namespace Micromobility_Agency_Components
