#pragma once
// An e-scooter agency: its fleet, its available scooters by position and by zone, and its riders' trip records.
// It is an agent that is never scheduled.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Memory_Allocation.h"
#include "core/Random_Engine.h"
#include "core/Simulation_Control.h"
#include "io/Demand-odb.h"
#include "micromobility_operations/Micromobility_Fleet_Implementation.h"
#include "micromobility_operations/Micromobility_Forward.h"
#include "repository/Spatial_Index.h"

namespace Micromobility_Agency_Components
{
namespace Types
{
// What an agency files an e-scooter under: where it stands, with the index of the zone there, and its position
// in the agency's scooter list. The scooter, a vehicle of the traveller model, derives from it.
struct Scooter_Filing
{
    struct Position
    {
        float x = 0;
        float y = 0;
        std::int32_t zone_index = -1;
    };
    // Set by the network where it places the scooter (Network_Components::locate_escooter).
    Position position;
    std::int32_t index = -1; // position in the agency's scooter list
};
} // namespace Types

namespace Implementations
{
class Micromobility_Agency_Implementation
    : public velmora::Velmora_Component<MasterType_IntegratedModel,
                                        velmora::TypeList<Micromobility_Agency_Implementation, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
public:
    using Scooter = Vehicle_Components::Implementations::Micromobility_Vehicle_Implementation;
    using Fleet = Fleet_Components::Implementations::Micromobility_Fleet_Implementation;
    using Point = boost::geometry::model::point<float, 2, boost::geometry::cs::cartesian>;
    using Indexed_Point = std::pair<Point, std::int32_t>; // the scooter's index
    using Rtree = boost::geometry::index::rtree<Indexed_Point, boost::geometry::index::quadratic<16, 4>>;

    // One trip-record list per thread, the main thread's last.
    Micromobility_Agency_Implementation();
    ~Micromobility_Agency_Implementation() override = default;
    Micromobility_Agency_Implementation(const Micromobility_Agency_Implementation&) = delete;
    Micromobility_Agency_Implementation& operator=(const Micromobility_Agency_Implementation&) = delete;

    // Seeds the agency's and its fleet's engines from the run seed and the agency id.
    void _seed_random_engines(std::uint64_t run_seed);

    // Files the scooter at its position and counts it in its zone; takes the lock.
    void _insert_escooter_into_rtree(Types::Scooter_Filing* scooter);
    // Takes the scooter out of the index and its zone's count when it was filed; the caller holds the lock.
    void _remove_escooter_from_rtree(Types::Scooter_Filing* scooter);
    // Appends the scooter to the zone's list; takes the lock.
    void _add_to_current_structure(Scooter* scooter, std::int32_t zone_index);
    // Removes the scooter's first entry from the zone's list; the caller holds the lock.
    void _remove_from_current_structure(Scooter* scooter, std::int32_t zone_index);
    // Sizes the by-zone counts, lists and access statistics for this many zones, every thread a column.
    void _size_zone_structures(std::size_t zones);

    Fleet fleet;
    std::int32_t id = -1;
    std::int32_t index = -1; // 1-based reading order
    velmora::Spin_Lock lock{0};
    std::vector<bool> service_area;                    // by zone index
    std::vector<std::int32_t> available_by_zone;       // scooters in the index, by zone index
    std::vector<std::vector<Scooter*>> zone_structure; // by zone index
    RNG_Components::Implementations::RandomEngine random_engine;
    std::vector<std::vector<std::shared_ptr<velmora::io::MM_Trip>>> trip_records; // by thread id
    // Travellers' access to a scooter they found: minutes and count by [origin zone index][thread id], each
    // thread adding to its own column.
    std::vector<std::vector<float>> access_time_sums;
    std::vector<std::vector<std::int32_t>> access_counts;
    std::unique_ptr<Rtree> rtree;
    std::vector<Scooter*> scooters; // by scooter index
};
} // namespace Implementations
} // namespace Micromobility_Agency_Components
