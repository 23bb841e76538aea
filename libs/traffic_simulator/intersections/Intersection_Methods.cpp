/*
 * Sets up an intersection before simulation. _Initialize maps each pair of inbound and outbound
 * links to its movement and schedules the events of the control and intersection agents.
 * _initialize_features classifies the node model from the signal plan or the signs, seeds a random
 * engine per approach, and builds the lane-weighted, conflict and priority lists the node model
 * uses. node_model_type must be set before each movement's own initialization, which reads it, and
 * conflicts are built after that initialization, which sets each movement's direction.
 * _Validate_Control reports every drive movement that some control plan serves in no phase.
 */
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "core/Logger.h"
#include "traffic_simulator/intersections/Intersection_Agents.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/control/Intersection_Control_Implementation.h"
#include "traffic_simulator/intersections/Intersection_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/intersections/Turn_Movement_Implementation.h"

namespace Intersection_Components
{
namespace Implementations
{
using Traffic_Simulator::flow_settings;
namespace Turn_Types = Turn_Movement_Components::Types;

void Intersection_Implementation::_Initialize()
{
    // Keys are pairs of inbound and outbound link uuids, so a later movement with the same pair
    // replaces the earlier one.
    for (Link* link : inbound_links)
        for (Movement* movement : link->outbound_turn_movements)
            movement_map[{movement->inbound_link->uuid, movement->outbound_link->uuid}] = movement;
    // An intersection lacking inbound or outbound groups gets no agent and no scheduled events.
    if (!outbound_movement_groups.empty() && !inbound_movement_groups.empty())
    {
        // Both events first run in the last second of the first simulation interval.
        const auto first = static_cast<int>(velmora::Time_To_Timestep(
            units::time::second_t(static_cast<float>(flow_settings.simulation_interval_length_in_second - 1))));
        // A control agent is made only when there is a control, and the control keeps a pointer
        // back to it.
        if (intersection_control != nullptr)
        {
            auto* control_agent = velmora::Allocate<Traffic_Simulator::Intersection_Control_Agent>();
            control_agent->control = intersection_control;
            control_agent->Load_Event<Traffic_Simulator::Intersection_Control_Agent>(
                &Traffic_Simulator::Intersection_Control_Agent::Newells_Conditional, first, 8);
            intersection_control->agent = control_agent;
        }
        agent = velmora::Allocate<Traffic_Simulator::Intersection_Agent>();
        agent->intersection = this;
        agent->Load_Event<Traffic_Simulator::Intersection_Agent>(
            traffic_model == Link_Components::Types::LAGRANGIAN
                ? &Traffic_Simulator::Intersection_Agent::Newells_Conditional_Lagrangian
                : &Traffic_Simulator::Intersection_Agent::Newells_Conditional,
            first, 10);
    }
    // A 6-second interval with 3 sub-steps gives sub-steps of 2 seconds. This is set even when no
    // agent was made.
    sub_step_length = static_cast<float>(flow_settings.simulation_interval_length_in_second) /
                      static_cast<float>(flow_settings.lagrangian_coordinates_sub_steps);
}

void Intersection_Implementation::_initialize_features()
{
    using Intersection_Control_Components::Types::is_signal_type;
    const auto* plan = intersection_control != nullptr ? intersection_control->current_control_plan : nullptr;
    if (plan != nullptr && is_signal_type(plan->control_type)) node_model_type = Types::SIGNALIZED;
    else
    {
        std::size_t signed_links = 0;
        for (const auto& group : inbound_movement_groups)
            if (group->inbound_link->has_sign) ++signed_links;
        // No signed approach gives UNCONTROLLED, every approach signed gives ALL_STOP, and a mix
        // gives TWO_WAY_STOP; for example, 2 signed of 4 is TWO_WAY_STOP. With no inbound groups
        // the count is 0, so the node is UNCONTROLLED.
        if (signed_links == 0) node_model_type = Types::UNCONTROLLED;
        else if (signed_links == inbound_movement_groups.size()) node_model_type = Types::ALL_STOP;
        else node_model_type = Types::TWO_WAY_STOP;
    }

    // Each seed depends only on the global seed and the link uuid, so draws do not depend on the
    // order in which intersections are set up.
    for (const auto& group : inbound_movement_groups)
        group->random_engine.seed(GLOBALS::global_re.seed, static_cast<std::uint32_t>(group->inbound_link->uuid), 1);

    // node_model_type is already set here, which each movement's _initialize_features needs
    // because it reads that value.
    all_movements.clear();
    for (const auto& group : outbound_movement_groups)
    {
        group->round_robin_position = 0;
        group->capacity_carry = 0;
        group->link_capacity = group->outbound_link->capacity;
        for (Movement* movement : group->inbound_movements)
            for (std::int32_t lane = 0; lane < movement->num_lanes; ++lane) group->lane_weighted_movements.push_back(movement);
        for (Movement* movement : group->inbound_movements)
        {
            movement->_initialize_features();
            all_movements.push_back(movement);
        }
    }

    // This runs after every movement's _initialize_features, which sets the movement_direction
    // used in the key. Only types from LEFT_TURN to RIGHT_TURN get a conflict list, filled with
    // every movement whose type and direction appear in the matrix entry.
    for (Movement* m : all_movements)
    {
        if (m->movement_type > Turn_Types::RIGHT_TURN || m->movement_type < Turn_Types::LEFT_TURN) continue;
        const auto& conflicts = Turn_Types::Conflicting_matrix[{m->movement_type, m->movement_direction}];
        for (Movement* n : all_movements)
        {
            const Turn_Types::Turn_And_Direction key{n->movement_type, n->movement_direction};
            if (std::find(conflicts.begin(), conflicts.end(), key) != conflicts.end())
                m->conflicting_movements.push_back(n);
        }
    }

    // is_signalized is cleared first so that only the SIGNALIZED case sets it.
    is_signalized = false;
    switch (node_model_type)
    {
    case Types::TWO_WAY_STOP:
        uses_node_model_structure = true;
        _initialize_node_model_structure();
        break;
    case Types::ALL_STOP:
        uses_node_model_structure = true;
        _initialize_node_model_structure_all_stop();
        break;
    case Types::SIGNALIZED: is_signalized = true; break;
    // An UNCONTROLLED intersection gets the single-group structure only when it is Lagrangian;
    // otherwise it gets no priority groups.
    default:
        if (traffic_model == Link_Components::Types::LAGRANGIAN)
        {
            uses_node_model_structure = true;
            _initialize_node_model_structure_all_stop();
        }
        break;
    }
}

// Every movement goes into one group with index 0 and into the lane-weighted group once per lane.
// A 2-lane on-ramp onto a freeway stands 3 times in priority_groups[0] and twice in the
// lane-weighted group.
void Intersection_Implementation::_initialize_node_model_structure_all_stop()
{
    using Link_Components::Types::EXPRESSWAY;
    using Link_Components::Types::FREEWAY;
    priority_groups.assign(1, {});
    lane_weighted_priority_groups.assign(1, {});
    priority_group_positions.push_back(0);
    for (Movement* movement : all_movements)
    {
        priority_groups[0].push_back(movement);
        movement->priority_group_index = 0;
        const auto out_type = movement->outbound_link->link_type;
        // A ramp merge stands once more per lane in the unweighted group.
        const bool ramp_merge = (out_type == FREEWAY || out_type == EXPRESSWAY) &&
                                movement->inbound_link->link_type == Link_Components::Types::ON_RAMP;
        for (std::int32_t lane = 0; lane < movement->num_lanes; ++lane)
        {
            lane_weighted_priority_groups[0].push_back(movement);
            if (ramp_merge) priority_groups[0].push_back(movement);
        }
    }
}

// Four groups are built in order: unsigned driving-side and through turns, unsigned
// non-driving-side and U-turns, then the same two classes on signed approaches. A movement of any
// other type joins no group.
void Intersection_Implementation::_initialize_node_model_structure()
{
    priority_groups.assign(4, {});
    lane_weighted_priority_groups.assign(4, {});
    const auto major_turn = [](const Movement* m) {
        return m->movement_type == Turn_Types::driving_side_turn || m->movement_type == Turn_Types::THROUGH_TURN;
    };
    const auto minor_turn = [](const Movement* m) {
        return m->movement_type == Turn_Types::non_driving_side_turn || m->movement_type == Turn_Types::U_TURN;
    };
    for (Movement* m : all_movements)
        if (!m->inbound_link->has_sign && major_turn(m)) priority_groups[0].push_back(m);
    for (Movement* m : all_movements)
        if (!m->inbound_link->has_sign && minor_turn(m)) priority_groups[1].push_back(m);
    for (Movement* m : all_movements)
        if (m->inbound_link->has_sign && major_turn(m)) priority_groups[2].push_back(m);
    for (Movement* m : all_movements)
        if (m->inbound_link->has_sign && minor_turn(m)) priority_groups[3].push_back(m);

    for (std::size_t i = 0; i < priority_groups.size(); ++i)
    {
        priority_group_positions.push_back(0);
        for (std::size_t position = 0; position < priority_groups[i].size(); ++position)
        {
            Movement* m = priority_groups[i][position];
            // Here priority_group_index is the movement's position within its group, not the group
            // number.
            m->priority_group_index = static_cast<std::int32_t>(position);
            for (std::int32_t lane = 0; lane < m->num_lanes; ++lane) lane_weighted_priority_groups[i].push_back(m);
        }
    }
}

namespace
{
using Plan = Intersection_Control_Components::Implementations::Control_Plan_Implementation;

// Which rows make the signal at the node serve the movement in the plans that leave it out.
void describe_missing_phasing(std::ostream& messages, const Movement& movement, std::int32_t node,
                              const std::vector<const Plan*>& plans)
{
    // Plans with no phases each get a Timing message. The rest are gathered so that one Phasing
    // message lists all their indices, comma-separated.
    std::vector<std::int32_t> phasings;
    for (const Plan* plan : plans)
    {
        if (plan->phases.empty())
            messages << "  To fix: the plan of phasing " << plan->control_plan_index
                     << " has no phases: the signal at node " << node << " needs a Timing row with timing "
                     << plan->cycle_index << "\n";
        else
            phasings.push_back(plan->control_plan_index);
    }
    if (!phasings.empty())
    {
        messages << "  To fix: add a Phasing_nested_records row with value_link " << movement.inbound_link->dbid
                 << ", value_dir " << movement.inbound_link->direction << " and value_to_link "
                 << movement.outbound_link->dbid << " to a phase of the Phasing rows of the signal at node " << node
                 << " with phasing ";
        for (std::size_t i = 0; i < phasings.size(); ++i) messages << (i == 0 ? "" : ", ") << phasings[i];
        messages << "\n";
    }
    // Either end of the movement that is the restricted lane of another link gets a note naming
    // that parent link.
    for (const Link* link : {movement.inbound_link, movement.outbound_link})
    {
        const Link* parent = link->restricted_lane_parent;
        if (parent == nullptr) continue;
        messages << "  Link " << link->dbid << " dir " << link->direction
                 << " is the restricted lane of the Restricted_Lanes row of link " << parent->dbid << " direction "
                 << parent->direction
                 << ": list its turns in Phasing_nested_records as well, or delete that Restricted_Lanes row\n";
    }
}
} // namespace

// With a control and inbound groups, every movement is checked and each failure is written before
// returning, so one call reports all missing phasings.
bool Intersection_Implementation::_Validate_Control(std::ostream& messages) const
{
    if (intersection_control == nullptr || inbound_movement_groups.empty()) return true;
    bool valid = true;
    const auto& plans = intersection_control->control_plan_data_array;
    for (const auto& group : inbound_movement_groups)
        for (const Movement* movement : group->outbound_movements)
        {
            // A movement without a link is logged and skipped without making the control invalid.
            if (movement->inbound_link == nullptr || movement->outbound_link == nullptr)
            {
                velmora::Velmora_Logging_Interface::noticeStream() << "nullptr on in/out link";
                continue;
            }
            if (!Link_Components::Types::is_drive_link(movement->inbound_link->link_type) ||
                !Link_Components::Types::is_drive_link(movement->outbound_link->link_type))
                continue;
            // The plans that serve the movement in no phase.
            std::vector<const Plan*> missing;
            // A plan misses the movement when no phase holds a phase movement pointing to this
            // exact movement, so a plan with no phases always misses it.
            for (const auto& plan : plans)
                if (std::none_of(plan->phases.begin(), plan->phases.end(), [movement](const auto& phase) {
                        return std::any_of(phase->phase_movements.begin(), phase->phase_movements.end(),
                                           [movement](const auto& pm) { return pm->movement == movement; });
                    }))
                    missing.push_back(plan.get());
            if (missing.empty()) continue;
            messages << "Movement " << movement->uuid << " at signalized intersection " << uuid
                     << " was not found in phasing control plan." << "\n"
                     << movement->inbound_link->dbid << "\t" << movement->outbound_link->dbid << "\n";
            describe_missing_phasing(messages, *movement, uuid, missing);
            valid = false;
        }
    return valid;
}
} // namespace Implementations
} // namespace Intersection_Components
