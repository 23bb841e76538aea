#pragma once
// An e-scooter of a micromobility agency: where it stands, who has reserved it and the record of its last trip.
#include <cstdint>
#include <memory>

#include "core/Simulation_Control.h"
#include "io/Demand-odb.h"
#include "micromobility_operations/Micromobility_Forward.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace Vehicle_Components
{
namespace Implementations
{
class Micromobility_Vehicle_Implementation : public Vehicle_Implementation
{
public:
    using Agency = Micromobility_Agency_Components::Implementations::Micromobility_Agency_Implementation;
    using Activity_Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;
    using Link = Link_Components::Implementations::Link_Implementation;

    // Where the scooter stands and the index of the zone there.
    struct Position
    {
        float x = 0;
        float y = 0;
        std::int32_t zone_index = -1;
    };
    // Set by the network where it places the scooter (Network_Components::locate_escooter).
    Position position;

    velmora::Spin_Lock lock{0};
    bool reserved = false;
    std::int32_t index = -1; // position in the agency's scooter list
    Agency* agency = nullptr;
    std::shared_ptr<velmora::io::MM_Trip> trip_record;
    Activity_Location* current_location = nullptr;
    Link* current_link = nullptr;
};
} // namespace Implementations
} // namespace Vehicle_Components
