#pragma once
// Trajectory units: one link of a movement plan's route. A road unit carries the link and the times of its
// traversal; a multimodal unit adds the leg's costs as the search predicted them and as they were travelled.
#include <cstdint>

#include "core/Memory_Allocation.h"
#include "traffic_simulator/Traffic_Simulator_Forward.h"

// The program's master type; components name it as their owner.
struct MasterType_IntegratedModel;

namespace Movement_Plan_Components
{
namespace Types
{
// The values of one multimodal leg. wait_count and transfer_penalty are cumulative along the trajectory,
// start_time is absolute; the others are the leg's own share (money in dollars, rounded to cents).
struct Leg_Cost_Components
{
    float cost = 0;
    float time = 0;
    float start_time = 0;
    float bus_wait_time = 0;
    float rail_wait_time = 0;
    float comm_rail_wait_time = 0;
    float walk_time = 0;
    float bike_time = 0;
    float bus_ivt_time = 0;
    float rail_ivt_time = 0;
    float comm_rail_ivt_time = 0;
    float car_time = 0;
    std::int32_t wait_count = 0;
    float transfer_penalty = 0;
    float standing_penalty = 0;
    float capacity_penalty = 0;
    float monetary_cost = 0;
};

// The en-route switching cause of a first route (the scenario's NO_SWITCHING).
inline constexpr std::int32_t NO_SWITCHING = 8;

enum Trajectory_Unit_Kind : std::int32_t
{
    ROAD_UNIT = 0,
    MULTIMODAL_UNIT = 1
};
} // namespace Types

namespace Implementations
{
class Trajectory_Unit_Implementation
    : public velmora::Velmora_Component<MasterType_IntegratedModel,
                                        velmora::TypeList<Trajectory_Unit_Implementation, velmora::NULLTYPE>,
                                        velmora::Data_Object>
{
public:
    using Link = Link_Components::Implementations::Link_Implementation;

    Trajectory_Unit_Implementation() = default;
    ~Trajectory_Unit_Implementation() override = default;
    Trajectory_Unit_Implementation(const Trajectory_Unit_Implementation&) = delete;
    Trajectory_Unit_Implementation& operator=(const Trajectory_Unit_Implementation&) = delete;

    // Read when a unit is released, to report the size of its own kind.
    std::int32_t unit_kind = Types::ROAD_UNIT;
    float experienced_delay = 0;
    // Cleared when the vehicle waits in a turn movement's queue after an interval's transfer.
    std::int32_t wait_mark = 0;
    float enter_time = 0;
    // Seconds after departure at which the route expects the traveller to enter the link.
    float estimated_link_accepting_time = 0;
    // Simulation seconds at which the traveller is expected at this unit (legs added while travelling).
    float estimated_arrival_time = 0;
    float entry_energy_level = 0;
    float energy_used = 0;
    float entry_state_of_charge = 0;
    std::int32_t switch_number = 0;
    // Why the route that holds the unit was chosen: an en-route switching cause of the scenario.
    std::int32_t switch_cause = 0;
    Link* link = nullptr;
};

// A multimodal unit is a road unit by pointer, so one trajectory holds either kind; it is still a component
// of its own, with its own id and manager for the memory accounting.
class Multimodal_Trajectory_Unit_Implementation : public Trajectory_Unit_Implementation
{
public:
    using Component_Type = Multimodal_Trajectory_Unit_Implementation;
    using Manager_Type = velmora::Data_Component_Manager<Multimodal_Trajectory_Unit_Implementation>;
    static inline std::uint64_t component_id = 0;
    static inline Manager_Type* component_manager = nullptr;

    using Transit_Trip = Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Implementation;

    Multimodal_Trajectory_Unit_Implementation() { unit_kind = Types::MULTIMODAL_UNIT; }

    Transit_Trip* transit_trip = nullptr;
    // Transit: the trip's stop sequence from 0; otherwise -1 (walk, bike, drive), -2 (dockless) or -3 (docked
    // micromobility).
    std::int32_t sequence = 0;
    Types::Leg_Cost_Components routed_components;
    // 2 walk, 3 other non-transit, 5 transit, 8 converted ride-hailing, 10 bike, 11 and 12 micromobility bike.
    std::int32_t routed_status = 0;
    std::int32_t tnc_leg_count = 0;
    float tnc_wait_time = 0;
    Types::Leg_Cost_Components experienced_components;
    std::int32_t experienced_status = 0;
};
} // namespace Implementations
} // namespace Movement_Plan_Components
