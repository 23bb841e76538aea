/*
 * Turns a movement plan's trajectory into the path writer's rows and passes them to the writer
 * under the caller's thread id. The road form copies each unit's link id, entry time, energy used
 * and accepting time into one road unit per trajectory unit. The multimodal form builds one path
 * row from the plan's routed totals plus experienced totals gathered from the units. With detail
 * it also builds one link row per unit, with its routed and experienced values side by side. Every
 * multimodal read goes through a kind check, so a plan holding a unit of another kind throws
 * rather than being cast wrongly.
 */
#include "traveler_simulator/Movement_Plan_Path_Records.h"

#include <algorithm>
#include <limits>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Implementation.h"

namespace velmora::h5
{
namespace
{
using Movement_Plan_Components::Implementations::Multimodal_Trajectory_Unit_Implementation;
using Movement_Plan_Components::Types::Leg_Cost_Components;

// Guards the static_cast below: a unit of any other kind throws instead of being read as
// multimodal.
const Multimodal_Trajectory_Unit_Implementation& multimodal(const Movement_Plan::Unit* unit)
{
    if (unit->unit_kind != Movement_Plan_Components::Types::MULTIMODAL_UNIT)
        THROW_EXCEPTION("Trajectory_unit is not multimodal...");
    return static_cast<const Multimodal_Trajectory_Unit_Implementation&>(*unit);
}

// The link row has a single wait column, filled with the largest of the three wait kinds; e.g. bus
// 0, rail 120 and commuter rail 0 give 120.
float largest_wait(const Leg_Cost_Components& leg)
{
    return std::max({leg.bus_wait_time, leg.rail_wait_time, leg.comm_rail_wait_time});
}

// The database id of the transit trip the unit rides, -1 off transit.
std::int32_t transit_trip_id(const Multimodal_Trajectory_Unit_Implementation& unit)
{
    if (unit.transit_trip == nullptr) return -1;
    const std::int64_t id = unit.transit_trip->trip_id;
    // The trip id is held in 64 bits but the row column has 32, so an id outside the int32 range
    // throws instead of being truncated.
    if (id < std::numeric_limits<std::int32_t>::min() || id > std::numeric_limits<std::int32_t>::max())
        THROW_EXCEPTION("Transit_Trips trip_id " << id
                                                 << " does not fit the 32-bit transit_vehicle_trip_id of the "
                                                    "path records");
    return static_cast<std::int32_t>(id);
}

// Complete means the traveller stands on the last unit: a plan of 5 units is complete only at
// position 4, and an empty plan never is.
bool is_complete(const Movement_Plan& plan)
{
    return !plan.trajectory.empty() &&
           plan.current_position == static_cast<std::int64_t>(plan.trajectory.size()) - 1;
}
} // namespace

std::int32_t add_path_record(PathWriter& writer, std::size_t thread_id, Movement_Plan& plan)
{
    // For an empty trajectory nothing is written and path_id is left unchanged.
    if (plan.trajectory.empty()) return -1;
    std::vector<Road_Trajectory_Unit> units;
    units.reserve(plan.trajectory.size());
    for (const Movement_Plan::Unit* unit : plan.trajectory)
        units.push_back({unit->link->uuid, unit->enter_time, unit->energy_used, unit->estimated_link_accepting_time});
    // The plan's arrival time and estimated travel time go to the writer together with the
    // per-unit records, to build the link records from.
    const auto links = PathWriter::road_link_records(units, plan.arrival_time, plan.estimated_travel_time);
    const std::int32_t id = writer.add_path_record(thread_id, links, {});
    // The id is stored back on the plan as well as returned.
    plan.path_id = id;
    // Vehicles record their states along the path; a plan routed without one has only its link rows.
    if (plan.trip_type == Demand_Components::Types::ABM)
        Velmora_Logging_Interface::warn("No vehicle associated with movement plan when writing path records.");
    return id;
}

Path_MM_H5_Record mm_path_row(const Movement_Plan& plan, float start_time)
{
    // Legs hold their own share of each value, except the cumulative boardings and transfer penalty.
    Leg_Cost_Components sum;
    // Experienced totals come from the units, not from the plan; e.g. two legs costing 2.0 and 3.5
    // give experienced_gen_cost scaled_wide(5.5).
    for (const Movement_Plan::Unit* unit : plan.trajectory)
    {
        const auto& leg = multimodal(unit).experienced_components;
        sum.cost += leg.cost;
        sum.time += leg.time;
        sum.bus_wait_time += leg.bus_wait_time;
        sum.rail_wait_time += leg.rail_wait_time;
        sum.comm_rail_wait_time += leg.comm_rail_wait_time;
        sum.walk_time += leg.walk_time;
        sum.bike_time += leg.bike_time;
        sum.bus_ivt_time += leg.bus_ivt_time;
        sum.rail_ivt_time += leg.rail_ivt_time;
        sum.comm_rail_ivt_time += leg.comm_rail_ivt_time;
        sum.car_time += leg.car_time;
        sum.standing_penalty += leg.standing_penalty;
        sum.capacity_penalty += leg.capacity_penalty;
        sum.monetary_cost += leg.monetary_cost;
    }
    Leg_Cost_Components last;
    // The last unit carries the running boarding count and transfer penalty, and its start time
    // serves as the experienced arrival; on an empty trajectory it stays default-constructed.
    if (!plan.trajectory.empty()) last = multimodal(plan.trajectory.back()).experienced_components;

    Path_MM_H5_Record row;
    row.mode = plan.mode;
    row.number_of_switches = plan.number_of_switches;
    row.gen_cost = scaled_wide(plan.gen_cost);
    row.estimated_travel_time = scaled_wide(plan.estimated_travel_time);
    // Plan times count from the simulation start, so adding start_time gives seconds since
    // midnight; e.g. 1800 with a start of 21600 gives 23400.
    row.arrival_time = scaled_wide(plan.mm_arrival_time + start_time);
    row.bus_wait_time = scaled_wide(plan.bus_wait_time);
    row.rail_wait_time = scaled_wide(plan.rail_wait_time);
    row.comm_rail_wait_time = scaled_wide(plan.comm_rail_wait_time);
    row.walk_time = scaled_wide(plan.walk_time);
    row.bike_time = scaled_wide(plan.bike_time);
    row.bus_ivt_time = scaled_wide(plan.bus_ivt_time);
    row.rail_ivt_time = scaled_wide(plan.rail_ivt_time);
    row.comm_rail_ivt_time = scaled_wide(plan.comm_rail_ivt_time);
    row.car_time = scaled_wide(plan.car_time);
    row.wait_count = plan.wait_count;
    row.transfer_penalty = scaled_wide(plan.transfer_penalty);
    row.standing_penalty = scaled_wide(plan.standing_penalty);
    row.capacity_penalty = scaled_wide(plan.capacity_penalty);
    row.monetary_cost = scaled_wide(plan.monetary_cost);
    row.tnc_leg_count = plan.tnc_leg_count;
    row.tnc_wait_time = scaled_wide(plan.tnc_wait_time);
    row.experienced_gen_cost = scaled_wide(sum.cost);
    row.experienced_travel_time = scaled_wide(sum.time);
    row.experienced_arrival_time = scaled_wide(last.start_time + start_time);
    row.experienced_bus_wait_time = scaled_wide(sum.bus_wait_time);
    row.experienced_rail_wait_time = scaled_wide(sum.rail_wait_time);
    row.experienced_comm_rail_wait_time = scaled_wide(sum.comm_rail_wait_time);
    row.experienced_walk_time = scaled_wide(sum.walk_time);
    row.experienced_bike_time = scaled_wide(sum.bike_time);
    row.experienced_bus_ivt_time = scaled_wide(sum.bus_ivt_time);
    row.experienced_rail_ivt_time = scaled_wide(sum.rail_ivt_time);
    row.experienced_comm_rail_ivt_time = scaled_wide(sum.comm_rail_ivt_time);
    row.experienced_car_time = scaled_wide(sum.car_time);
    // Summing these would count earlier boardings again, because each leg already holds the
    // running total.
    row.experienced_wait_count = last.wait_count;
    row.experienced_transfer_penalty = scaled_wide(last.transfer_penalty);
    row.experienced_standing_penalty = scaled_wide(sum.standing_penalty);
    row.experienced_capacity_penalty = scaled_wide(sum.capacity_penalty);
    row.experienced_monetary_cost = scaled_wide(sum.monetary_cost);
    // Legs keep no experienced TNC values, so the plan's routed ones are copied into the
    // experienced columns.
    row.experienced_tnc_leg_count = plan.tnc_leg_count;
    row.experienced_tnc_wait_time = scaled_wide(plan.tnc_wait_time);
    return row;
}

std::vector<Path_MM_Link_H5_Record> mm_link_rows(const Movement_Plan& plan, float start_time)
{
    std::vector<Path_MM_Link_H5_Record> rows;
    // One row per unit, in trajectory order.
    rows.reserve(plan.trajectory.size());
    for (const Movement_Plan::Unit* base : plan.trajectory)
    {
        const auto& unit = multimodal(base);
        const auto& routed = unit.routed_components;
        const auto& experienced = unit.experienced_components;
        Path_MM_Link_H5_Record& row = rows.emplace_back();
        row.link_id = unit.link->uuid;
        row.entering_time = scaled(unit.enter_time);
        // Units that ride no transit trip get -1.
        row.transit_vehicle_trip_id = transit_trip_id(unit);
        row.stop_sequence = unit.sequence;
        row.routed_travel_time = scaled(routed.time);
        row.experienced_travel_time = scaled(experienced.time);
        row.routed_arrival_time = scaled(routed.start_time + start_time);
        row.experienced_arrival_time = scaled(experienced.start_time + start_time);
        row.routed_gen_cost = scaled(routed.cost);
        row.experienced_gen_cost = scaled(experienced.cost);
        row.routed_wait_count = routed.wait_count;
        row.experienced_wait_count = experienced.wait_count;
        row.tnc_leg_count = unit.tnc_leg_count;
        row.experienced_wait_time = scaled(largest_wait(experienced));
        row.routed_wait_time = scaled(largest_wait(routed));
        row.routed_transfer_penalty = scaled(routed.transfer_penalty);
        row.experienced_transfer_penalty = scaled(experienced.transfer_penalty);
        row.routed_standing_penalty = scaled(routed.standing_penalty);
        row.experienced_standing_penalty = scaled(experienced.standing_penalty);
        row.routed_capacity_penalty = scaled(routed.capacity_penalty);
        row.experienced_capacity_penalty = scaled(experienced.capacity_penalty);
        // Cents x 1000.
        row.routed_monetary_cost = scaled(routed.monetary_cost * 100.0f);
        // The same conversion applies to the experienced cost; e.g. 2.50 becomes 250 cents before
        // scaling.
        row.experienced_monetary_cost = scaled(experienced.monetary_cost * 100.0f);
    }
    return rows;
}

std::int32_t add_mm_path_record(PathWriter& writer, std::size_t thread_id, const Movement_Plan& plan, bool detail,
                                float start_time)
{
    // An unfinished plan writes nothing and returns -1.
    if (!is_complete(plan)) return -1;
    const Path_MM_H5_Record row = mm_path_row(plan, start_time);
    // Without detail an empty list of link rows is passed, and the link rows are never built.
    return writer.add_mm_path_record(thread_id, row, detail ? mm_link_rows(plan, start_time)
                                                            : std::vector<Path_MM_Link_H5_Record>{});
}
} // namespace velmora::h5
