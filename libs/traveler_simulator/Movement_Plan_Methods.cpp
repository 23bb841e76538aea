/*
 * Turns routes into a plan's trajectory and reads it back. Road and multimodal search answers
 * become heap-allocated units held in the plan's trajectory vector, and every removed range is
 * freed through _clear_trajectory. Multimodal answers carry cumulative series; they are split into
 * per-edge shares and then checked pair by pair, and the first inconsistency raises. Position
 * queries count from current_position, which is -1 before the first link. The arrival methods pass
 * the finished plan to its activity or to the demand recorder, and may detach it from its vehicle.
 */
#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Control.h"
#include "routing/Routing_Model_Parameters.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Implementation.h"
#include "traveler_simulator/Activity_Plan_Base.h"
#include "traveler_simulator/Demand_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_simulator/Movement_Plan_Multimodal.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace Movement_Plan_Components::Implementations
{
namespace
{
using Link_Components::Types::Link_Type_Keys;
using velmora::Velmora_Logging_Interface;
namespace link_types = Link_Components::Types;

// Dollars rounded to whole cents, halves away from zero.
float round_to_cents(float dollars)
{
    // Example: 0.125 becomes 12.5 cents, rounds to 13 and returns 0.13; -0.125 returns -0.13.
    return std::round(dollars * 100.0f) / 100.0f;
}

// The six types treated as rail for in-vehicle time checks; COMMUTER_RAIL is not among them and
// has its own series.
bool is_rail_link(Link_Type_Keys type)
{
    switch (type)
    {
    case link_types::LIGHT_RAIL:
    case link_types::RAIL:
    case link_types::CABLE_TRAM:
    case link_types::AERIAL_LIFT:
    case link_types::FUNICULAR:
    case link_types::MONO_RAIL:
        return true;
    default:
        return false;
    }
}

// Names the transit trip by its database id.
[[noreturn]] void raise_transit_sequence_error(const Types::Multimodal_Path_Series::Transit_Trip* trip)
{
    // Uses trip_id_of, so an edge with no transit trip reports -1.
    THROW_EXCEPTION("Sequence cannot be less than 0 for a transit trip!: " << multimodal::trip_id_of(trip));
}
} // namespace

namespace multimodal
{
bool is_bus_link(Link_Type_Keys type)
{
    // Bus in-vehicle time applies to both bus and trolley bus edges.
    return type == link_types::BUS || type == link_types::TROLLEY_BUS;
}

std::int64_t trip_id_of(const Series::Transit_Trip* trip)
{
    // Active-mode edges carry a null trip, which shows as -1 in error messages.
    return trip ? trip->trip_id : -1;
}

void fill_routed_shares(Types::Leg_Cost_Components& leg, const Series& s, std::size_t i)
{
    // The search reports running totals, so an edge's own share is its total minus the previous
    // total. Example: out_time 30 then 90 gives edge 1 a time of 60, and edge 0 keeps its own 30.
    const auto share = [i](const std::deque<float>& series) {
        return i == 0 ? series[0] : series[i] - series[i - 1];
    };
    leg.cost = share(s.out_cost);
    leg.time = share(s.out_time);
    leg.bus_wait_time = share(s.out_bus_wait_time);
    leg.rail_wait_time = share(s.out_rail_wait_time);
    leg.comm_rail_wait_time = share(s.out_comm_rail_wait_time);
    leg.walk_time = share(s.out_walk_time);
    leg.bike_time = share(s.out_bike_time);
    leg.bus_ivt_time = share(s.out_bus_ivt_time);
    leg.rail_ivt_time = share(s.out_rail_ivt_time);
    leg.comm_rail_ivt_time = share(s.out_comm_rail_ivt_time);
    leg.car_time = share(s.out_car_time);
    leg.standing_penalty = share(s.out_standing_pen);
    leg.capacity_penalty = share(s.out_capacity_pen);
    // Each leg's money is rounded on its own, so the legs may not add up exactly to the cumulative
    // total.
    leg.monetary_cost = round_to_cents(share(s.out_monetary_cost));
    // Boarding count and transfer penalty are copied as totals and are not differenced like the
    // other fields.
    leg.wait_count = s.out_wait_count[i];
    leg.transfer_penalty = s.out_transfer_pen[i];
}

void set_sequence(Multimodal_Trajectory_Unit_Implementation& unit, Link_Type_Keys type, const Series& s,
                  std::size_t i)
{
    // Transit sequences arrive counting from 1 and are stored counting from 0. A stored value
    // below 0, meaning the search sent 0 or less, names the trip and raises.
    if (link_types::is_transit_link(type))
    {
        unit.sequence = s.out_seq[i] - 1;
        if (unit.sequence < 0) raise_transit_sequence_error(s.out_trip[i]);
    }
    else
    {
        // Active-mode sequences are stored as given. Only values below -3 are rejected here.
        unit.sequence = s.out_seq[i];
        if (unit.sequence < -3) THROW_EXCEPTION("Sequence must be -1, -2, or -3 for active modes!");
    }
}

bool skips_stops_on_same_trip(const Series& s, std::size_t i)
{
    // True when two consecutive edges ride the same trip without a new boarding but their stop
    // sequence jumps by something other than 1. Example: sequences 4 and 6 on one trip with equal
    // boarding counts.
    return s.out_seq[i] - s.out_seq[i - 1] != 1 && s.out_trip[i - 1] == s.out_trip[i] &&
           s.out_wait_count[i] == s.out_wait_count[i - 1];
}
} // namespace multimodal

namespace
{
using multimodal::is_bus_link;

// Raises `message` when the series decreases from p to c; not-a-number never fails.
void check_not_decreasing(const std::deque<float>& series, std::size_t p, std::size_t c, const char* message)
{
    // A comparison with not-a-number is false, so such a value passes this check.
    if (series[p] > series[c]) THROW_EXCEPTION(message);
}

void check_increasing(const std::deque<float>& series, std::size_t p, std::size_t c, const char* message)
{
    // Requires strict growth: an in-vehicle or active-mode edge must add some time. A not-a-number
    // value also passes, for the same reason as above.
    if (series[c] <= series[p]) THROW_EXCEPTION(message);
}

// The consistency of each pair of consecutive edges of a multimodal answer.
void check_multimodal_pair(const Types::Multimodal_Path_Series& s, const std::vector<Link_Type_Keys>& types,
                           std::size_t p, std::size_t c, float base_transfer_penalty)
{
    // p is the previous edge and c the current one; the caller passes consecutive indexes.
    const auto& wc = s.out_wait_count;
    const auto& pen = s.out_transfer_pen;
    // Once more than one boarding has happened, the cumulative transfer penalty must have reached
    // at least the base penalty.
    if (wc[c] > 1 && base_transfer_penalty > pen[c])
        THROW_EXCEPTION("Transfer penalty cannot be less than base_transfer_penalty");

    if (link_types::is_transit_link(types[c]))
    {
        if (link_types::is_transit_link(types[p]))
        {
            // Staying on one trip means moving to the very next stop, so the stored sequence must
            // rise by exactly 1.
            if (s.out_trip[c] == s.out_trip[p])
            {
                if (s.out_seq[c] - s.out_seq[p] != 1) raise_transit_sequence_error(s.out_trip[c]);
            }
            else
            {
                // A change of trip between two transit edges counts as a new boarding, so the
                // boarding count must grow.
                if (wc[c] <= wc[p])
                    THROW_EXCEPTION("Boarding did not increase properly across two transit links and different trips");
                if (wc[c] > 1 && base_transfer_penalty > 0 && pen[p] >= pen[c])
                    THROW_EXCEPTION("Transfer penalty did not increase properly");
            }
        }
        else
        {
            // Entering transit from a walk, bike or drive edge is a boarding too.
            if (wc[c] <= wc[p]) THROW_EXCEPTION("Boarding did not increase properly");
            if (wc[c] > 1 && base_transfer_penalty > 0 && pen[p] > pen[c])
                THROW_EXCEPTION("Transfer penalty did not increase properly");
        }
        if (is_bus_link(types[c]))
            check_increasing(s.out_bus_ivt_time, p, c, "Bus travel time did not increase properly");
    }

    // Relies on the order of the link type keys: only types at or before MONO_RAIL get the
    // per-mode time checks below.
    if (types[c] <= link_types::MONO_RAIL)
    {
        if (is_rail_link(types[c]))
            check_increasing(s.out_rail_ivt_time, p, c, "Rail travel time did not increase properly");
        else if (types[c] == link_types::COMMUTER_RAIL)
            check_increasing(s.out_comm_rail_ivt_time, p, c, "Commuter rail travel time did not increase properly");
        else if (types[c] == link_types::WALK)
            check_increasing(s.out_walk_time, p, c, "Walk travel time did not increase properly");
        else if (types[c] == link_types::BIKEWAY)
            check_increasing(s.out_bike_time, p, c, "Bike travel time did not increase properly");
    }

    // Cumulative series may stay flat across an edge but may never fall.
    if (wc[c] < wc[p]) THROW_EXCEPTION("out_wait_count error");
    check_not_decreasing(pen, p, c, "Wait error");
    check_not_decreasing(s.out_arr_time, p, c, "out_arr_time error");
    check_not_decreasing(s.out_cost, p, c, "out_cost error");
    check_not_decreasing(s.out_bus_wait_time, p, c, "out_bus_wait_time error");
    check_not_decreasing(s.out_rail_wait_time, p, c, "out_rail_wait_time error");
    check_not_decreasing(s.out_comm_rail_wait_time, p, c, "out_comm_rail_wait_time error");
    check_not_decreasing(s.out_time, p, c, "out_time error");
    check_not_decreasing(s.out_walk_time, p, c, "out_walk_time error");
    check_not_decreasing(s.out_bike_time, p, c, "out_bike_time error");
    check_not_decreasing(s.out_bus_ivt_time, p, c, "out_bus_ivt_time error");
    check_not_decreasing(s.out_rail_ivt_time, p, c, "out_rail_ivt_time error");
    check_not_decreasing(s.out_comm_rail_ivt_time, p, c, "out_comm_rail_ivt_time error");
    check_not_decreasing(s.out_car_time, p, c, "out_car_time error");
    check_not_decreasing(s.out_standing_pen, p, c, "out_standing_pen error");
    check_not_decreasing(s.out_capacity_pen, p, c, "out_capacity_pen error");
    // Per-leg money is rounded to cents, so the cumulative series may dip by a rounding step.
    if (s.out_monetary_cost[p] > s.out_monetary_cost[c] + 0.02f) THROW_EXCEPTION("out_monetary_cost error");
}
} // namespace

// Starts at 0 so that the first fetch_add returns 0 and the first plan gets number 1.
std::atomic<std::int32_t> movementPlanCount{0};

// Relaxed order is enough because only the uniqueness of each number matters, not its ordering
// with other memory.
Movement_Plan_Implementation::Movement_Plan_Implementation()
    : plan_number(movementPlanCount.fetch_add(1, std::memory_order_relaxed) + 1)
{
}

Movement_Plan_Implementation::Link* Movement_Plan_Implementation::current_link() const
{
    const Unit* unit = get_nth_unit(0);
    return unit == nullptr ? nullptr : unit->link;
}

Movement_Plan_Implementation::Unit* Movement_Plan_Implementation::get_nth_unit(std::int64_t offset) const
{
    // Offsets count from the current unit. Example: at position -1, offset 1 gives index 0, the
    // first unit; offset 0 gives null.
    const std::int64_t index = current_position + offset;
    if (index < 0 || index >= static_cast<std::int64_t>(trajectory.size())) return nullptr;
    return trajectory[static_cast<std::size_t>(index)];
}

Movement_Plan_Implementation::Link* Movement_Plan_Implementation::_next_link() const
{
    const Unit* unit = get_nth_unit(1);
    return unit == nullptr ? nullptr : unit->link;
}

bool Movement_Plan_Implementation::is_on_last_road_link() const
{
    const auto size = static_cast<std::int64_t>(trajectory.size());
    // Position -1 is accepted so that a plan not yet on the network can be asked.
    if (current_position < -1 || current_position > size - 1)
        THROW_EXCEPTION("Current position " << current_position << " is outside the trajectory of " << size
                                            << " units");
    // An empty trajectory at position -1 also counts as being on the last link, since size - 1 is
    // then -1.
    if (current_position == size - 1) return true;
    const Link* next = trajectory[static_cast<std::size_t>(current_position + 1)]->link;
    // Relies on the order of the link type keys: a next link of a type after EXTERNAL counts as
    // non-road.
    return next != nullptr && next->link_type > link_types::EXTERNAL;
}

void Movement_Plan_Implementation::_clear_trajectory(std::int32_t begin, std::int32_t end)
{
    // Checks the whole range before anything is freed, so a bad range leaves the trajectory
    // untouched.
    if (begin < 0 || end > static_cast<std::int64_t>(trajectory.size()) || begin > end)
        THROW_EXCEPTION("Error, invalid begining or ending offset for clearing the trajectory");
    for (std::int32_t i = begin; i < end; ++i)
    {
        Unit*& unit = trajectory[static_cast<std::size_t>(i)];
        // A multimodal unit is freed through its own type so that the allocator releases the
        // larger object.
        if (unit->unit_kind == Types::MULTIMODAL_UNIT)
        {
            auto* multimodal = static_cast<Multimodal_Unit*>(unit);
            velmora::Free(multimodal);
            unit = nullptr;
        }
        else
        {
            velmora::Free(unit);
        }
    }
    // Erasing after freeing keeps later units in their order and drops the dangling pointers of
    // the range.
    trajectory.erase(trajectory.begin() + begin, trajectory.begin() + end);
}

void Movement_Plan_Implementation::_clear_trajectory()
{
    _clear_trajectory(0, static_cast<std::int32_t>(trajectory.size()));
}

void Movement_Plan_Implementation::_validate_multimodal_trajectory() const
{
    for (const Unit* unit : trajectory)
        if (unit->unit_kind != Types::MULTIMODAL_UNIT) THROW_EXCEPTION("Trajectory_unit is not multimodal...");
}

float Movement_Plan_Implementation::set_mode(Mode new_mode, bool keep_activity_mode)
{
    // Every call appends to mode_history, failure codes included, so the history records each
    // attempt in order.
    mode = new_mode;
    mode_history.push_back(new_mode);
    if (activity_plan != nullptr && !keep_activity_mode) activity_plan->mode = new_mode;
    return update_VOTT();
}

float Movement_Plan_Implementation::update_VOTT()
{
    // A value of time from the traveller behind the activity wins. Otherwise freight modes take
    // the freight value and all other modes the SOV value.
    if (activity_plan != nullptr)
        if (const auto value = activity_plan->traveller_value_of_time(mode))
            return value_of_travel_time = *value;
    const auto& parameters = routing_parameters();
    value_of_travel_time =
        Vehicle_Components::Types::is_freight_vehicle(mode) ? parameters.VOT_freight : parameters.VOT_sov;
    return value_of_travel_time;
}

bool Movement_Plan_Implementation::_Update_Locations(Activity_Location* origin, Activity_Location* destination)
{
    using namespace Vehicle_Components::Types;
    // Returns false with nothing changed when a location is missing.
    if (origin == nullptr || destination == nullptr) return false;
    // The locations are stored before the link checks, so a later false return leaves the new
    // locations with the old links.
    origin_location = origin;
    destination_location = destination;
    // Both ends need drive links even for walking or transit trips, because these lists are
    // checked before the mode is.
    if (origin->origin_links.empty() || destination->origin_links.empty()) return false;
    const bool multimodal = Traffic_Simulator::flow_settings.multimodal_routing;
    if (multimodal && (mode == BUS || mode == RAIL || mode == BIKE || mode == WALK))
    {
        // Transit, bike and walk trips under multimodal routing start and end on the first walk
        // link of each location.
        if (origin->origin_walk_links.empty() || destination->origin_walk_links.empty()) return false;
        origin_link = origin->origin_walk_links.front();
        destination_link = destination->origin_walk_links.front();
    }
    else if (multimodal && is_drive_to_transit(mode))
    {
        // Drive-to-transit trips start on a drive link and end on a walk link, so only the
        // destination needs walk links.
        if (destination->origin_walk_links.empty()) return false;
        origin_link = origin->origin_links.front();
        destination_link = destination->origin_walk_links.front();
    }
    else
    {
        origin_link = origin->origin_links.front();
        destination_link = destination->origin_links.front();
    }
    return true;
}

Movement_Plan_Implementation::Zone* Movement_Plan_Implementation::destination_zone() const
{
    if (destination_location != nullptr) return destination_location->zone;
    // Without a location, the destination link's network maps the link's zone to a zone object.
    if (destination_link == nullptr || destination_link->network == nullptr) return nullptr;
    return destination_link->network->find_zone(destination_link->zone);
}

float Movement_Plan_Implementation::_calculate_gap() const
{
    // Written as a negated test so that a not-a-number estimate also returns 2.
    if (!(estimated_travel_time > 0)) return 2.0f;
    // Example: estimate 600, departure 0, arrival 900 gives 300 / 600 = 0.5. Arriving early gives
    // 0.
    const float gap = std::max(arrival_time - departure_time - estimated_travel_time, 0.0f) / estimated_travel_time;
    // An artificially ended trip never reports a gap below 2, whatever its times were.
    if (vehicle != nullptr && vehicle->has_artificial_trip != 0) return std::max(gap, 2.0f);
    return gap;
}

float Movement_Plan_Implementation::_get_current_link_experienced_delay(const Network& network) const
{
    // Throws std::out_of_range when current_position is -1 or past the end.
    const Unit* unit = trajectory.at(static_cast<std::size_t>(current_position));
    if (unit->link == nullptr) return 0;
    // Example: entered at 100 with a free-flow time of 30 and an interval start of 160 gives a
    // delay of 30. Negative delays give 0.
    const float delay = network.interval_start - unit->enter_time - unit->link->free_flow_travel_time;
    return delay > 0 ? std::round(delay) : 0.0f;
}

void Movement_Plan_Implementation::_Display_Movement() const
{
    // Each field goes out as its own notice line.
    const auto line = [](const char* label, const auto& value) {
        Velmora_Logging_Interface::noticeStream() << label << value;
    };
    line("traveler id   = ", traveler_id);
    line("mode          = ", static_cast<int>(mode));
    line("dep time      = ", departure_time);
    line("integrated    = ", activity_plan != nullptr ? 1 : 0);
    line("plan time     = ", planning_time);
    if (origin_location != nullptr) line("origin        = ", origin_location->uuid);
    if (destination_location != nullptr) line("dest          = ", destination_location->uuid);
    line("position      = ", current_position);
    line("num links     = ", trajectory.size());
    line("length (m)    = ", route_length * 125.0f / 201168.0f);
    line("routed TT     = ", routed_travel_time);
    line("skim TT       = ", skim_travel_time);
    line("access egress OVTT = ", access_egress_ovtt);
    line("number of switches = ", number_of_switches);
    line("tolls_act     = ", tolls_act);
    line("tolls_est     = ", tolls_est);
    line("total_money   = ", total_money);
    std::ostringstream links;
    links << "[";
    for (std::size_t i = 0; i < trajectory.size(); ++i)
        links << (i == 0 ? "" : ", ") << (trajectory[i]->link == nullptr ? 0 : trajectory[i]->link->dbid);
    links << "]";
    line("links         = ", links.str());
    line("current_pos   = ", current_position);
}

void Movement_Plan_Implementation::_arrive_to_destination(bool write_path)
{
    // The offset lets a trip's recorded arrival be set earlier than the simulation clock.
    arrival_time = static_cast<float>(velmora::Current_Time_t().value()) - arrival_time_offset;
    // Trips that serve an activity report their travel time to it and never reach the recorder.
    if (activity_plan != nullptr)
    {
        activity_plan->actual_travel_time = arrival_time - departure_time;
        activity_plan->_Arrive_At_Activity();
        return;
    }
    // TNC vehicle trips and dockless micromobility trips end without a trip record.
    if (trip_type == Demand_Components::Types::TNC_VEHICLE) return;
    if (Traffic_Simulator::flow_settings.use_micromobility && mode == Vehicle_Components::Types::MICROM_NODOCK)
        return;
    auto* recorder = Demand_Components::Implementations::Demand_Implementation::recorder;
    if (recorder == nullptr) return;
    // The path is written only when the traveller actually reached the final unit.
    const bool on_last_unit = static_cast<std::int64_t>(trajectory.size()) == current_position + 1;
    // The vehicle is read before the call because the recorder may free this plan.
    Vehicle* carrier = vehicle;
    Movement_Plan_Implementation* self = this;
    // The recorder receives the pointer variable and may null it when it frees the plan; only the
    // address of this is compared afterwards.
    recorder->_Add_Trip_Record(self, write_path && on_last_unit);
    // A plan freed by the recorder must not stay reachable from its vehicle.
    if (self == nullptr && carrier != nullptr && carrier->movement_plan == this) carrier->movement_plan = nullptr;
}

void Movement_Plan_Implementation::_arrive_to_mm_destination(bool detail, float arrival)
{
    arrival_time = arrival;
    if (activity_plan != nullptr)
    {
        activity_plan->actual_travel_time = arrival - departure_time;
        activity_plan->_Arrive_At_Activity();
        return;
    }
    auto* recorder = Demand_Components::Implementations::Demand_Implementation::recorder;
    if (recorder == nullptr) return;
    Vehicle* carrier = vehicle;
    Movement_Plan_Implementation* self = this;
    recorder->_Add_MM_Trip_Record(self, detail);
    // Unlike the road case, a multimodal plan is detached from its vehicle whether or not the
    // recorder freed it.
    if (carrier != nullptr && carrier->movement_plan == this) carrier->movement_plan = nullptr;
}

void Movement_Plan_Implementation::_set_nth_link(std::int32_t n, Link* new_link)
{
    // n counts from current_position, so 1 is the next link. A position outside the trajectory is
    // ignored.
    Unit* unit = get_nth_unit(n);
    if (unit == nullptr) return;
    // A parallel link has to end at the same intersection, or the links after it would no longer
    // connect.
    if (new_link->downstream_intersection != unit->link->downstream_intersection)
    {
        Velmora_Logging_Interface::errorStream() << "old_link: " << unit->link->dbid;
        Velmora_Logging_Interface::errorStream() << "new_link: " << new_link->dbid;
        _Display_Movement();
        THROW_EXCEPTION("Error, can not set link to a new link with different downstream intersection");
    }
    unit->link = new_link;
}

void Movement_Plan_Implementation::_copy_trajectory(std::int32_t position, std::int32_t count,
                                                     const std::vector<Unit*>& source)
{
    if (position < 0 || position > static_cast<std::int64_t>(trajectory.size()))
        THROW_EXCEPTION("Error, invalid position " << position << " for copying into a trajectory of "
                                                   << trajectory.size() << " units");
    // A count of 0 or less copies nothing, and a count above the source size is clipped to it.
    const std::size_t copies = count > 0 ? std::min(static_cast<std::size_t>(count), source.size()) : 0;
    const bool multimodal = Vehicle_Components::Types::is_multimodal(mode);
    std::vector<Unit*> made;
    made.reserve(copies);
    for (std::size_t i = 0; i < copies; ++i)
    {
        const Unit& from = *source[i];
        Unit* copy;
        // The copies follow this plan's mode. A road unit copied into a multimodal plan keeps the
        // default multimodal fields.
        if (multimodal)
        {
            auto* mm = velmora::Allocate<Multimodal_Unit>();
            if (from.unit_kind == Types::MULTIMODAL_UNIT)
            {
                const auto& mm_from = static_cast<const Multimodal_Unit&>(from);
                mm->transit_trip = mm_from.transit_trip;
                mm->sequence = mm_from.sequence;
                mm->routed_components = mm_from.routed_components;
                mm->routed_status = mm_from.routed_status;
                mm->tnc_leg_count = mm_from.tnc_leg_count;
                mm->tnc_wait_time = mm_from.tnc_wait_time;
                mm->experienced_components = mm_from.experienced_components;
                mm->experienced_status = mm_from.experienced_status;
            }
            copy = mm;
        }
        else
        {
            copy = velmora::Allocate<Unit>();
        }
        // The energy used and the switch number belong to the original traversal, not to the copy.
        copy->link = from.link;
        copy->experienced_delay = from.experienced_delay;
        copy->enter_time = from.enter_time;
        copy->estimated_link_accepting_time = from.estimated_link_accepting_time;
        copy->estimated_arrival_time = from.estimated_arrival_time;
        copy->entry_energy_level = from.entry_energy_level;
        copy->entry_state_of_charge = from.entry_state_of_charge;
        copy->switch_cause = from.switch_cause;
        made.push_back(copy);
    }
    // All copies are inserted in one step, so the later units shift only once.
    trajectory.insert(trajectory.begin() + position, made.begin(), made.end());
}

void Movement_Plan_Implementation::_upgrade_trajectory_to_mm()
{
    std::vector<Unit*> made;
    made.reserve(trajectory.size());
    // Each road unit is replaced by a multimodal unit at the same link and entry time. The switch
    // history is reset to no switching.
    for (std::size_t i = 0; i < trajectory.size(); ++i)
    {
        const Unit& from = *trajectory[i];
        auto* mm = velmora::Allocate<Multimodal_Unit>();
        mm->link = from.link;
        mm->enter_time = from.enter_time;
        mm->switch_cause = Types::NO_SWITCHING;
        mm->routed_components.start_time = from.enter_time;
        mm->experienced_components.start_time = from.enter_time;
        // Experienced time is the gap to the next unit's entry. The last unit has no successor, so
        // its time is left at the default.
        if (i + 1 < trajectory.size()) mm->experienced_components.time = trajectory[i + 1]->enter_time - from.enter_time;
        // Taxi trips give each upgraded unit status 8, both routed and experienced.
        if (mode == Vehicle_Components::Types::TAXI)
        {
            mm->routed_status = 8;
            mm->experienced_status = 8;
        }
        made.push_back(mm);
    }
    // Clearing happens only after the replacements are built, because the loop reads the old
    // units.
    _clear_trajectory();
    trajectory = std::move(made);
}

void Movement_Plan_Implementation::_set_multimodal_trajectory(const Network& network,
                                                               const Types::Multimodal_Path_Series& s)
{
    // Any previous route is freed first, so a plan that is routed again does not leak its old
    // units.
    _clear_trajectory();
    const std::size_t n = s.path.size();
    trajectory.reserve(n);
    std::vector<Link_Type_Keys> types;
    types.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        // Owned by the plan from the start, so a failed check leaves nothing behind.
        auto* unit = velmora::Allocate<Multimodal_Unit>();
        trajectory.push_back(unit);
        // Raises through link_of_edge for an edge whose link the network does not hold. The unit
        // stays in the trajectory and is freed with it.
        unit->link = link_of_edge(network, s.path[i].edge_id);
        unit->transit_trip = s.out_trip[i];
        unit->switch_cause = Types::NO_SWITCHING;
        const Link_Type_Keys type = unit->link->link_type;
        types.push_back(type);

        multimodal::set_sequence(*unit, type, s, i);
        // Catches a same-trip stop skip before the pair checks below run.
        if (link_types::is_transit_link(type) && i > 0 && multimodal::skips_stops_on_same_trip(s, i))
            raise_transit_sequence_error(s.out_trip[i]);

        multimodal::fill_routed_shares(unit->routed_components, s, i);
        // A unit's routed start is the departure for the first edge and the previous edge's
        // cumulative arrival after that.
        unit->routed_components.start_time = i == 0 ? departure_time : s.out_arr_time[i - 1];
        unit->estimated_arrival_time = unit->routed_components.start_time;
        unit->routed_status = s.out_status[i];
        unit->tnc_leg_count = s.out_tnc_leg[i];
        unit->tnc_wait_time = s.out_tnc_wait[i];

        // The last edge enters the destination; the summary is the path up to it.
        if (n >= 2 && i == n - 2)
        {
            gen_cost = los_gen_cost = s.out_cost[i];
            estimated_travel_time = los_travel_time = s.out_time[i];
            mm_arrival_time = los_arrival_time = s.out_arr_time[i];
            bus_wait_time = los_bus_wait_time = s.out_bus_wait_time[i];
            rail_wait_time = los_rail_wait_time = s.out_rail_wait_time[i];
            comm_rail_wait_time = los_comm_rail_wait_time = s.out_comm_rail_wait_time[i];
            walk_time = los_walk_time = s.out_walk_time[i];
            bike_time = los_bike_time = s.out_bike_time[i];
            bus_ivt_time = los_bus_ivt_time = s.out_bus_ivt_time[i];
            rail_ivt_time = los_rail_ivt_time = s.out_rail_ivt_time[i];
            comm_rail_ivt_time = los_comm_rail_ivt_time = s.out_comm_rail_ivt_time[i];
            car_time = los_car_time = s.out_car_time[i];
            wait_count = los_wait_count = s.out_wait_count[i];
            transfer_penalty = los_transfer_penalty = s.out_transfer_pen[i];
            standing_penalty = los_standing_penalty = s.out_standing_pen[i];
            capacity_penalty = los_capacity_penalty = s.out_capacity_pen[i];
            // The summary keeps the search's raw money, while the copy for the mode chooser is
            // rounded to cents.
            monetary_cost = s.out_monetary_cost[i];
            los_monetary_cost = round_to_cents(s.out_monetary_cost[i]);
            tnc_leg_count = los_tnc_leg_count = s.out_tnc_leg[i];
            tnc_wait_time = los_tnc_wait_time = s.out_tnc_wait[i];
        }

        // A drive edge is accepted once the cumulative time up to the previous edge has passed;
        // the first edge at 0.
        if (link_types::is_drive_link(type)) unit->estimated_link_accepting_time = i == 0 ? 0.0f : s.out_time[i - 1];
    }

    const float base_transfer_penalty = routing_parameters().transferPenalty;
    // The checks run only after all units are built. A failure raises with the new trajectory left
    // in place.
    for (std::size_t c = 1; c < n; ++c)
        check_multimodal_pair(s, types, c - 1, c, base_transfer_penalty);

    // A fresh multimodal route starts with no en-route switches.
    number_of_switches = 0;
    update_route_length();
}

Movement_Plan_Implementation::Link* Movement_Plan_Implementation::link_of_edge(const Network& network,
                                                                              std::uint64_t edge_id)
{
    // Example: edge 13 is link 6 in direction 1.
    const Network_Components::Types::Link_ID_Dir key{static_cast<std::uint32_t>(edge_id / 2),
                                                      static_cast<std::uint32_t>(edge_id & 1)};
    return network.get_link_ptr(key);
}

float Movement_Plan_Implementation::free_flow_travel_time(const Link* link)
{
    return link->free_flow_travel_time;
}

Movement_Plan_Implementation::Unit* Movement_Plan_Implementation::make_road_unit(Link* link,
                                                                               float estimated_link_accepting_time,
                                                                               std::int32_t switch_number, Cause cause)
{
    // The unit is returned unowned: the caller must place it in a trajectory or free it.
    Unit* unit = velmora::Allocate<Unit>();
    unit->link = link;
    unit->estimated_link_accepting_time = estimated_link_accepting_time;
    unit->switch_number = switch_number;
    unit->switch_cause = cause;
    return unit;
}

void Movement_Plan_Implementation::append_road_unit(Link* link, float estimated_link_accepting_time,
                                                    std::int32_t switch_number, Cause cause)
{
    trajectory.push_back(make_road_unit(link, estimated_link_accepting_time, switch_number, cause));
}

void Movement_Plan_Implementation::_take_trajectory(std::vector<Unit*>& units, float length)
{
    // The old units are freed first, so the swap hands the caller an empty vector.
    _clear_trajectory();
    trajectory.swap(units);
    number_of_switches = 0;
    route_length = length;
}

float Movement_Plan_Implementation::_route_length(const std::vector<Unit*>& units)
{
    float length = 0;
    for (const Unit* unit : units)
        length += unit->link->length;
    return length;
}

void Movement_Plan_Implementation::update_route_length()
{
    route_length = _route_length(trajectory);
}

void Release_Movement_Plan(Movement_Plan_Implementation*& plan)
{
    // The trajectory has to be cleared first because the destructor releases only the vector, not
    // the units.
    plan->_clear_trajectory();
    velmora::Free(plan);
}
} // namespace Movement_Plan_Components::Implementations
