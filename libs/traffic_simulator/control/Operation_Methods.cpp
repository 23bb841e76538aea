/*
 * Reads intersection control data from the supply database into the network and ends with a
 * control on every intersection. Signal rows make a pre-timed control per node, with one plan per
 * time entry keyed by timing and phasing numbers. Timing rows then give those plans phases, and
 * Phasing rows attach turn movements to phases, so the reading order matters: a phase must exist
 * before a phasing row can fill it. Signals are validated together. Sign rows then mark links and
 * turn their nodes into stops, and any node still without a control gets a no-control plan.
 */
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Value_Range.h"
#include "io/Supply-odb.h"
#include "traffic_simulator/control/Intersection_Control_Implementation.h"
#include "traffic_simulator/control/Operation_Implementation.h"
#include "traffic_simulator/intersections/Intersection_Implementation.h"
#include "traffic_simulator/intersections/Turn_Movement_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"

namespace Operation_Components
{
namespace Implementations
{
namespace
{
using Log = velmora::Velmora_Logging_Interface;
using Network = Network_Components::Implementations::Network_Implementation;
using Intersection = Network::Intersection;
using Link = Network::Link;
using Link_ID_Dir = Network_Components::Types::Link_ID_Dir;
using namespace Intersection_Control_Components::Implementations;
namespace Control_Types = Intersection_Control_Components::Types;

constexpr const char* source_path = "libs/traffic_simulator/Operation_Methods";

// Reads every row of the named table.
template <class Record>
velmora::orm::result<Record> read_table(velmora::io::db_handle& db, const std::string& label)
{
    return velmora::io::query_table<void, Record>(db, label, velmora::orm::query<Record>());
}

// Signal times: plans start within the run's week; cycles, offsets and phase times are seconds within an
// hour.
constexpr velmora::Value_Range plan_start{0.0, 7.0 * 86400.0};
constexpr velmora::Value_Range signal_seconds{0.0, 3600.0};

// Key of a link by id and direction.
Link_ID_Dir link_key(int id, int dir) { return {static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(dir)}; }

// A control of one plan over the whole day, of the given type.
Intersection_Control_Implementation* add_single_plan_control(Network& network, Intersection* intersection,
                                                             std::int32_t control_type)
{
    // The plan gets no approaches; only its type is set.
    auto* control = network.create_intersection_control(intersection);
    auto& plan = control->control_plan_data_array.emplace_back(std::make_unique<Control_Plan_Implementation>());
    plan->control_type = control_type;
    intersection->intersection_control = control;
    return control;
}

// Makes one control per signal row. Each plan's cycle_index holds the timing number and
// control_plan_index the phasing number, which read_timings and read_phasings match on.
// cycle_index is reset to 0 when the signal clock is first laid out.
void read_signals(Network& network, velmora::io::db_handle& db)
{
    LogarithmicCountingLogger counter(Log::Log(), 10000, 0);
    for (auto& row : read_table<velmora::io::Signal>(db, "Signal"))
    {
        counter.increment();
        Intersection* intersection = network.get_intersection_by_uuid(static_cast<std::uint32_t>(row.nodes));
        auto* control = network.create_intersection_control(intersection);
        intersection->intersection_control = control;
        intersection->intersection_type = Control_Types::PRE_TIMED_SIGNAL;
        for (const auto& time : row.nested_records)
        {
            velmora::check_ranges("Signal row with signal " + std::to_string(row.signal),
                                  {{"start", time.start, plan_start}});
            auto& plan = control->control_plan_data_array.emplace_back(std::make_unique<Control_Plan_Implementation>());
            plan->starting_time = static_cast<float>(time.start);
            plan->control_type = Control_Types::PRE_TIMED_SIGNAL;
            plan->cycle_index = time.timing;
            plan->control_plan_index = time.phasing;
            plan->add_approaches(intersection);
        }
        // The entries' own ends are not read: stored files may hold 0 there.
        control->_end_plans_at_next_start();
    }
}

// Fills the phases of each plan whose timing number matches the row. Rows without a signal, or on
// a node without a control, are passed over. Green starts at the minimum, and cycle length and
// offset are set only when the row has phases.
void read_timings(Network& network, velmora::io::db_handle& db)
{
    Log::info("Reading Timing");
    LogarithmicCountingLogger counter(Log::Log(), 10000, 0);
    for (auto& row : read_table<velmora::io::Timing>(db, "Timing"))
    {
        counter.increment();
        if (row.signal == nullptr) continue;
        Intersection* intersection = network.get_intersection_by_uuid(static_cast<std::uint32_t>(row.signal->nodes));
        if (intersection->intersection_control == nullptr) continue;
        for (auto& plan : intersection->intersection_control->control_plan_data_array)
        {
            if (plan->cycle_index != row.timing) continue;
            // A later timing row of the same number is ignored.
            if (!plan->phases.empty()) break;
            const std::string name = "Timing row with timing_id " + std::to_string(row.timing_id);
            velmora::check_ranges(name, {{"cycle", double(row.cycle), signal_seconds},
                                         {"offset", double(row.offset), signal_seconds}});
            for (const auto& timing_phase : row.nested_records)
            {
                velmora::check_ranges(name + " phase " + std::to_string(timing_phase.phase),
                                      {{"minimum", double(timing_phase.minimum), signal_seconds},
                                       {"maximum", double(timing_phase.maximum), signal_seconds},
                                       {"yellow", double(timing_phase.yellow), signal_seconds},
                                       {"red", double(timing_phase.red), signal_seconds}});
                plan->cycle_length = row.cycle;
                plan->offset = row.offset;
                auto& phase = plan->phases.emplace_back(std::make_shared<Phase_Implementation>());
                phase->maximum_green_time = timing_phase.maximum;
                phase->minimum_green_time = timing_phase.minimum;
                phase->green_time = timing_phase.minimum;
                phase->yellow_time = timing_phase.yellow;
                phase->red_time = timing_phase.red;
            }
        }
    }
}

// Any text other than the two names, the empty string included, gives a protected movement.
std::int32_t priority_of(const std::string& protect)
{
    if (protect == "STOP_PERMIT") return Control_Types::STOP_PERMIT;
    if (protect == "PERMITTED") return Control_Types::PERMITTED;
    return Control_Types::PROTECTED;
}

// The link (to_link, 0) or else (to_link, 1) that leaves the intersection.
Link* outbound_link_of(Network& network, Intersection* intersection, int to_link)
{
    // Direction 0 is tried first.
    for (int dir = 0; dir < 2; ++dir)
    {
        Link* link = network.get_link_ptr(link_key(to_link, dir), true);
        if (link != nullptr && link->upstream_intersection == intersection) return link;
    }
    RAISE_ERROR(source_path, 284,
                "ERROR: outbound link (" << to_link << ") for movement from phasing table was not found in network.");
}

// Fills one phase from one phasing row. Rows for unknown nodes and elements with unknown inbound
// links count as skipped. A row is dropped uncounted when its phasing number matches no plan, its
// phase number lies outside the plan's phases, or its phase already has movements, so the first
// row for a phase wins.
void read_phasing_row(Network& network, const velmora::io::Phasing& row, int& skipped)
{
    Intersection* intersection =
        row.signal == nullptr ? nullptr : network.get_intersection_by_uuid(static_cast<std::uint32_t>(row.signal->nodes), true);
    if (intersection == nullptr || intersection->intersection_control == nullptr)
    {
        ++skipped;
        return;
    }
    Control_Plan_Implementation* plan = nullptr;
    for (auto& candidate : intersection->intersection_control->control_plan_data_array)
        if (candidate->control_plan_index == row.phasing)
        {
            plan = candidate.get();
            break;
        }
    if (plan == nullptr || row.phase < 1 || row.phase > static_cast<int>(plan->phases.size())) return;
    Phase_Implementation& phase = *plan->phases[static_cast<std::size_t>(row.phase - 1)];
    if (!phase.phase_movements.empty()) return;
    phase.phase_number = row.phase;

    for (const auto& element : row.nested_records)
    {
        Link* inbound = network.get_link_ptr(link_key(element.link, element.dir), true);
        if (inbound == nullptr)
        {
            ++skipped;
            continue;
        }
        // An outbound link missing from the network stops the run, unlike a missing inbound link.
        Link* outbound = outbound_link_of(network, intersection, element.to_link);
        // Every movement from the inbound link to the outbound link joins the phase, with its
        // green, right of way and ratio reset; an element that matches no movement adds nothing.
        for (const auto& group : intersection->inbound_movement_groups)
        {
            if (group->inbound_link != inbound) continue;
            for (Movement* movement : group->outbound_movements)
            {
                if (movement->outbound_link != outbound) continue;
                movement->green_time = 0;
                movement->right_of_way_flag = 0;
                movement->green_cycle_ratio = 0;
                auto& phase_movement =
                    phase.phase_movements.emplace_back(std::make_unique<Phase_Movement_Implementation>());
                phase_movement->movement = movement;
                phase_movement->movement_priority_type = priority_of(element.protect);
            }
        }
    }
}

void read_phasings(Network& network, velmora::io::db_handle& db)
{
    Log::info("Reading Signal Phases");
    LogarithmicCountingLogger counter(Log::Log(), 10000, 0);
    int skipped = 0;
    try
    {
        for (auto& row : read_table<velmora::io::Phasing>(db, "Phasing"))
        {
            counter.increment();
            read_phasing_row(network, row, skipped);
        }
    }
    catch (const velmora::orm::exception& e)
    {
        // A signal left with part of its phasing would run on a plan the database does not hold.
        RAISE_ERROR(source_path, 346, "Encountered an error while reading 'Phasing' table.\nDB error: " << e.what());
    }
    // Logs the count of skipped rows and elements.
    Log::info(std::to_string(skipped));
}

// Collects every intersection's messages before stopping, so all invalid signals are reported at
// once.
void validate_signals(Network& network)
{
    Log::info("Validating signals");
    std::ostringstream messages;
    bool valid = true;
    for (Intersection* intersection : network.intersections)
        if (!intersection->_Validate_Control(messages)) valid = false;
    if (!valid) RAISE_ERROR(source_path, 363, messages.str());
}

// Counts signs per node, the downstream end of each signed link. A node signed on every inbound
// link stays an all-way stop; a node signed on fewer becomes a two-way stop, and so do all its
// plans.
void read_signs(Network& network, velmora::io::db_handle& db)
{
    Log::info("Reading Signs");
    LogarithmicCountingLogger counter(Log::Log(), 10000, 0);
    std::map<std::int32_t, std::int32_t> signs_by_node;
    std::vector<Intersection*> signed_nodes; // in order of first sign
    for (auto& row : read_table<velmora::io::Sign>(db, "Sign"))
    {
        counter.increment();
        Link* link = network.get_link_ptr(link_key(row.link, row.dir), true);
        if (link == nullptr) continue;
        link->has_sign = true;
        Intersection* node = link->downstream_intersection;
        node->intersection_type = Control_Types::ALL_WAY_STOP_SIGN;
        // Post-increment: only a node's first sign adds it to the list.
        if (signs_by_node[node->uuid]++ == 0) signed_nodes.push_back(node);
        // The plan the node would have run without control data: the signs reach the flow model through the
        // node's type and the links' flags, and a partly signed node turns its plans to two-way stops below.
        if (node->intersection_control == nullptr)
            add_single_plan_control(network, node, Control_Types::NO_CONTROL);
    }
    for (Intersection* node : signed_nodes)
    {
        if (signs_by_node[node->uuid] == static_cast<std::int32_t>(node->inbound_links.size())) continue;
        node->intersection_type = Control_Types::TWO_WAY_STOP_SIGN;
        for (auto& plan : node->intersection_control->control_plan_data_array)
            plan->control_type = Control_Types::TWO_WAY_STOP_SIGN;
    }
}
} // namespace

// Opens the named SQLite database and reads from it.
void Operation_Implementation::_read_intersection_control_data(Network& network, const std::string& database_name)
{
    auto db = velmora::io::open_sqlite_database(database_name);
    _read_intersection_control_data(network, db);
}

// Order matters: timings and phasings fill plans made from signals, and validation sees the
// signals before signs add controls. The final pass gives every node still without a control a
// no-control plan and type.
void Operation_Implementation::_read_intersection_control_data(Network& network, velmora::io::db_handle& db)
{
    // The reading writes nothing: the transaction ends without a commit.
    velmora::orm::transaction transaction(*db);
    read_signals(network, db);
    read_timings(network, db);
    read_phasings(network, db);
    validate_signals(network);
    read_signs(network, db);
    for (Intersection* intersection : network.intersections)
    {
        if (intersection->intersection_control != nullptr) continue;
        intersection->intersection_type = Control_Types::NO_CONTROL;
        add_single_plan_control(network, intersection, Control_Types::NO_CONTROL);
    }
    transaction.rollback();
}
} // namespace Implementations
} // namespace Operation_Components
