// The intersection's description for an outside traffic controller: its movements as connections and the
// phases of its current plan.
#include <cstdint>
#include <utility>

#include "core/Runtime_Error.h"
#include "traffic_simulator/api/Traffic_API.h"
#include "traffic_simulator/control/Intersection_Control_Implementation.h"
#include "traffic_simulator/intersections/Intersection_Implementation.h"
#include "traffic_simulator/intersections/Turn_Movement_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"

namespace Intersection_Components::Implementations
{
namespace
{
using Priority = Intersection_Control_Components::Types::Movement_Priority_Type_Keys;

// The controller's direction code: eastbound 0, northbound 1, westbound 2, southbound 3.
std::int32_t connection_direction(std::int32_t direction)
{
    // The simulator's direction codes are remapped one to one: 2 becomes 0, 0 becomes 1, 1 becomes
    // 2, and 3 stays 3.
    switch (direction)
    {
    case 2: return 0;
    case 0: return 1;
    case 1: return 2;
    case 3: return 3;
    // Any code outside 0–3 raises an error, which aborts the whole configuration read.
    default: RAISE_ERROR("libs/traffic_simulator/Intersection_Methods", 2380, "Invalid direction type");
    }
}

// The controller's turn code: through 0, left 1, right 2, U-turn 3.
std::int32_t connection_turn_type(std::int32_t turn_type)
{
    // Codes 1 and 0 swap places, while 2 and 3 pass through unchanged.
    switch (turn_type)
    {
    case 1: return 0;
    case 0: return 1;
    case 2: return 2;
    case 3: return 3;
    default: RAISE_ERROR("libs/traffic_simulator/Intersection_Methods", 2403, "Invalid turn type");
    }
}
} // namespace

// Connections are appended after any entries already in the vector, one for each movement in
// all_movements. Phases are added only when a control with a current plan exists.
void Intersection_Implementation::_get_intersection_configuration(
    velmora::API_Intersection_Configuration& configuration) const
{
    configuration.node_id = uuid;
    configuration.junction_type = junction_type;

    auto& connections = configuration.connections;
    // This marks where this intersection's connections begin, so phase lookups search only the
    // entries appended here.
    const auto first = static_cast<std::int32_t>(connections.size());
    for (const Movement* movement : all_movements)
    {
        velmora::API_Connection connection;
        connection.inbound_link = movement->inbound_link->uuid;
        connection.outbound_link = movement->outbound_link->uuid;
        connection.movement_id = movement->uuid;
        connection.direction = connection_direction(movement->movement_direction);
        connection.turn_type = connection_turn_type(movement->movement_type);
        connection.num_lanes = movement->num_lanes;
        // The index is the position in the whole vector. With 3 earlier entries, the first
        // movement gets index 3.
        connection.index = static_cast<std::int32_t>(connections.size());
        connections.push_back(connection);
    }

    // Without a control or a current plan, the configuration carries connections but no phases.
    const auto* plan = intersection_control != nullptr ? intersection_control->current_control_plan : nullptr;
    if (plan == nullptr) return;
    // A phase movement is described by the first connection of this intersection's movement with its id.
    auto connection_of = [&](const Movement* movement) {
        // A null or unmatched movement yields a default-constructed connection, so each listed
        // phase movement still adds one entry.
        if (movement != nullptr)
            for (std::size_t i = static_cast<std::size_t>(first); i < connections.size(); ++i)
                if (connections[i].movement_id == movement->uuid) return connections[i];
        return velmora::API_Connection{};
    };
    for (std::size_t i = 0; i < plan->phases.size(); ++i)
    {
        const auto& phase = *plan->phases[i];
        velmora::API_Phase record;
        record.index = static_cast<std::int32_t>(i);
        // Phase numbers are 1-based: the phase at position 0 is number 1.
        record.phase_number = record.index + 1;
        record.minimum_green = phase.minimum_green_time;
        // For example, yellow 3 and red 2 give a clearance of 5.
        record.clearance = phase.yellow_time + phase.red_time;
        record.yellow = phase.yellow_time;
        for (const auto& phase_movement : phase.phase_movements)
        {
            switch (phase_movement->movement_priority_type)
            {
            case Priority::PROTECTED: record.protected_connections.push_back(connection_of(phase_movement->movement)); break;
            case Priority::PERMITTED: record.permitted_connections.push_back(connection_of(phase_movement->movement)); break;
            case Priority::STOP_PERMIT:
                record.stop_permit_connections.push_back(connection_of(phase_movement->movement));
                break;
            // Phase movements with any other priority type are left out of the record.
            default: break;
            }
        }
        configuration.phases.push_back(std::move(record));
    }
}
} // namespace Intersection_Components::Implementations
