#pragma once
// An activity location: a place where trips start and end, with its zone, land use, position and the road,
// walk and bike links through which travellers leave and reach it.
#include <cstdint>
#include <vector>

#include "core/Memory_Allocation.h"
#include "traffic_simulator/Traffic_Simulator_Forward.h"
#include "traffic_vocabulary/Traffic_Simulator_Types.h"

struct MasterType_IntegratedModel;

namespace Activity_Location_Components
{
namespace Implementations
{
class Activity_Location_Implementation
    : public velmora::Velmora_Component<MasterType_IntegratedModel,
                                        velmora::TypeList<Activity_Location_Implementation, velmora::NULLTYPE>,
                                        velmora::Data_Object>
{
public:
    using Link = Link_Components::Implementations::Link_Implementation;
    using Zone = Zone_Components::Implementations::Zone_Implementation;
    using Parking = Parking_Components::Implementations::Parking_Implementation;

    Activity_Location_Implementation() = default;
    ~Activity_Location_Implementation() override = default;

    Zone* zone = nullptr;
    // Road links by which the location is left and reached: nearest first, direction 0 before direction 1.
    std::vector<Link*> origin_links;
    std::vector<Link*> destination_links;
    // Walk and bike links (only with multimodal routing) with the distance walked or ridden on each, in metres:
    // to the link's downstream end when leaving, from its upstream end when arriving.
    std::vector<Link*> origin_walk_links;
    std::vector<Link*> destination_walk_links;
    std::vector<float> origin_walk_distances;
    std::vector<float> destination_walk_distances;
    std::vector<Link*> origin_bike_links;
    std::vector<Link*> destination_bike_links;
    std::vector<float> origin_bike_distances;
    std::vector<float> destination_bike_distances;
    // Facilities that serve the location, split by the price of a day's stay, with their distances (metres).
    std::vector<Parking*> free_parking_facilities;
    std::vector<float> free_parking_distances;
    std::vector<Parking*> paid_parking_facilities;
    std::vector<float> paid_parking_distances;
    std::int32_t uuid = -1;
    std::int32_t internal_id = -1;
    std::int64_t popsyn_region = -1;
    std::int32_t county = 0;
    float res_charging = 0;
    Types::LAND_USE land_use = Types::NONE;
    float x = 0;
    float y = 0;
    float avg_parking_cost = 0;    // dollars, a 1-hour stay
    float avg_parking_cost_8h = 0; // dollars, an 8-hour stay
};
} // namespace Implementations
} // namespace Activity_Location_Components
