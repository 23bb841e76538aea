// The network as an agent: its preparation for the run and its simulation interval (opening, closing,
// measures at assignment-interval ends and the end of the run).
#include <cstdio>
#include <ctime>
#include <iterator>
#include <stdexcept>
#include <unordered_map>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Thread.h"
#include "core/Velmora_Utils.h"
#include "core/World.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/network/Link_Group_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/Traffic_Agents.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace Network_Components
{
namespace Implementations
{
using Traffic_Simulator::flow_settings;

namespace
{
// Path passed to RAISE_ERROR as the source of the errors raised in this file's anonymous namespace
// and network methods.
constexpr const char* source_path = "libs/traffic_simulator/Network_Methods";

// Current wall-clock time, in seconds as a double with nanosecond fraction. It is read from
// CLOCK_REALTIME, so it follows changes to the system clock.
double wallclock_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The passes over the links or movements at assignment-interval ends run on one worker, while the objects lie
// in the caches of the workers that stepped them: each visit (of the object and its position) first loads the
// members that the visit eight places on will read. Only the objects whose keeper's measures were not taken
// (and those without a keeper) are visited, a keeper's group at a time: a resting intersection's links and
// movements cost nothing.
template <class T, class Load, class Visit>
void visit_untaken(const std::vector<T*>& objects, const std::vector<std::int32_t>& order,
                   const std::vector<std::int32_t>& begin, const std::vector<std::uint8_t>& taken,
                   std::vector<std::int32_t>& visits, Load load, Visit visit)
{
    // visits is reused across passes: clearing it keeps its capacity, so later intervals do not
    // reallocate.
    visits.clear();
    // begin holds keepers + 2 offsets (see group_by_keeper): one group per intersection, one group
    // for the unkept, plus the closing offset.
    const std::size_t keepers = begin.size() - 2;
    // x == keepers is the group of objects without a keeper; it is taken on every pass, whatever
    // the flags say.
    for (std::size_t x = 0; x <= keepers; ++x)
        if (x == keepers || taken[x] == 0)
            visits.insert(visits.end(), order.begin() + begin[x], order.begin() + begin[x + 1]);
    // Prefetch distance. The last eight visits load nothing, since no object lies that far ahead.
    constexpr std::size_t ahead = 8;
    for (std::size_t k = 0; k < visits.size(); ++k)
    {
        if (k + ahead < visits.size()) load(*objects[static_cast<std::size_t>(visits[k + ahead])]);
        const auto i = static_cast<std::size_t>(visits[k]);
        // The visitor gets the object and its position in objects, which also indexes per-object
        // arrays such as link_terms.
        visit(objects[i], i);
    }
}

// The positions grouped by keeper (slots 0 .. keepers - 1, then -1), in order within each group.
void group_by_keeper(const std::vector<std::int32_t>& keeper, std::size_t keepers, std::vector<std::int32_t>& order,
                     std::vector<std::int32_t>& begin)
{
    // Keeper -1, or any negative value, maps to the last group, after every intersection.
    const auto slot = [keepers](std::int32_t k) { return k < 0 ? keepers : static_cast<std::size_t>(k); };
    // A counting sort. Step one counts each slot into begin[slot + 1]. Step two turns the counts
    // into prefix sums. Step three places each position at its group's next free index. Example:
    // keeper {1,-1,0,1} with 2 keepers gives counts [0,1,2,1] and begin [0,1,3,4]. That makes
    // order [2,0,3,1]: group 0 holds {2}, group 1 holds {0,3} and the unkept group holds {1}.
    begin.assign(keepers + 2, 0);
    for (const std::int32_t k : keeper) ++begin[slot(k) + 1];
    for (std::size_t x = 1; x < begin.size(); ++x) begin[x] += begin[x - 1];
    order.assign(keeper.size(), 0);
    // Write cursor of each group, starting at its begin offset. The closing offset is not needed
    // here.
    std::vector<std::int32_t> next(begin.begin(), begin.end() - 1);
    for (std::size_t i = 0; i < keeper.size(); ++i)
        order[static_cast<std::size_t>(next[slot(keeper[i])]++)] = static_cast<std::int32_t>(i);
}

using Link_Components::Implementations::prefetch_lines;

// Warms the cache lines of the link measures that the link visit reads and writes.
void load_link_measures(const Network_Implementation::Link& link)
{
    prefetch_lines(&link.link_moe_data, &link.link_moe_data + 1);
}

// Warms all three measure blocks that the movement reset touches.
void load_turn_measures(const Network_Implementation::Movement& movement)
{
    prefetch_lines(&movement.turn_flow_rate, &movement.turn_flow_rate + 1);
    prefetch_lines(&movement.previous_turn_flow_rate, &movement.previous_turn_flow_rate + 1);
    prefetch_lines(std::begin(movement.turn_moe_data), std::end(movement.turn_moe_data));
}

using Scenario = Scenario_Components::Implementations::Scenario_Implementation;
using Counter = Scenario_Components::Implementations::Thread_Counter;

// Sum of one per-thread scenario counter over the threads, chosen by member pointer. Without a
// scenario the sum is 0.
std::int32_t total(Scenario* scenario, Counter Scenario::*counter)
{
    return scenario != nullptr ? scenario->thread_safe_sum(scenario->*counter) : 0;
}

float interval_length() { return static_cast<float>(flow_settings.simulation_interval_length_in_second); }
} // namespace

// Prepares the network for a run and returns the wall-clock start time from
// _initialize_network_agent. Features are initialized before the network cost is built. The
// routable networks are built after the per-thread slots are sized.
double Network_Implementation::_simulation_initialize(
    const Routing_Components::Implementations::Routable_Network_Settings& routing)
{
    // Clears moe_lock for the new run.
    moe_lock.exchange(false);
    _initialize_intersection_control();
    // Walk, bike and transit links may come before or between road links: the measure columns are the road
    // links, in list order.
    link_uids.clear();
    for (Link* link : links)
    {
        link->_initialize_features(this);
        if (Link_Components::Types::is_drive_link(link->link_type)) link_uids.push_back(link->uuid);
    }
    for (Intersection* intersection : intersections) intersection->_initialize_features();
    turn_uids.clear();
    for (const Movement* movement : turn_movements) turn_uids.push_back(movement->uuid);
    _construct_network_cost();

    // One slot per worker thread plus one.
    const std::size_t slots = velmora::World::Instance()->num_threads() + 1;
    thread_counters.assign(slots, 0);
    partial_vehicle_seconds.assign(slots, 0);
    _construct_routable_networks(routing);
    // Routing snapshots and link groups, when the scenario asks for them.
    if (scenario != nullptr && scenario->read_network_snapshots) _read_snapshots();
    if (scenario != nullptr && scenario->load_analyze_link_groups_from_file) _read_analyze_link_groups();

    // Run totals start at zero. _calculate_moe adds to them at every assignment-interval end.
    network_vmt = network_vht = 0;
    _initialize_moe();
    // _initialize_moe carries these two sums over, so a new run zeroes them here, after the call.
    network_moe_data.estimated_travel_time_sum = network_moe_data.travel_time_deviation_sum = 0;
    return _initialize_network_agent();
}

void Network_Implementation::_initialize_moe()
{
    // These sums hold the estimates of vehicles unloaded at the run's end, and must survive the
    // reset at each assignment interval.
    const float estimated = network_moe_data.estimated_travel_time_sum;
    const float deviation = network_moe_data.travel_time_deviation_sum;
    network_moe_data = Types::Network_MOE_Data{};
    network_moe_data.estimated_travel_time_sum = estimated;
    network_moe_data.travel_time_deviation_sum = deviation;
    // The cumulative counts at this moment serve as the baseline.
    // _update_moe_for_assignment_interval subtracts it to get the counts of the interval alone.
    network_moe_data.num_loaded_vehicle = total(scenario, &Scenario::network_cumulative_loaded_vehicles);
    network_moe_data.num_departed_vehicle = total(scenario, &Scenario::network_cumulative_departed_vehicles);
    network_moe_data.num_arrived_vehicle = total(scenario, &Scenario::network_cumulative_arrived_vehicles);
}

double Network_Implementation::_initialize_network_agent()
{
    agent = velmora::Allocate<Traffic_Simulator::Network_Agent>();
    agent->network = this;
    // The first event fires at the last second of the first simulation interval. With a 6-second
    // interval that is second 5. This matches the check in
    // _get_start_of_current_simulation_interval_relative that the iteration is at least length -
    // 1.
    const auto first = velmora::Time_To_Timestep(units::time::second_t(interval_length() - 1));
    agent->Load_Event<Traffic_Simulator::Network_Agent>(&Traffic_Simulator::Network_Agent::End_Iteration_Conditional,
                                                         static_cast<int>(first), 1);
    wallclock_start = wallclock_seconds();
    return wallclock_start;
}

// The agent fires at each interval's last second, so the interval began length - 1 earlier. With a
// 6-second interval, iteration 11 gives a start of 6. Earlier iterations are an error.
float Network_Implementation::_get_start_of_current_simulation_interval_relative()
{
    const auto iteration = static_cast<std::int64_t>(velmora::World::Instance()->current_revision()._iteration);
    const std::int64_t last_second = flow_settings.simulation_interval_length_in_second - 1;
    if (iteration < last_second)
        RAISE_ERROR(source_path, 1297, "iteration() must start from (simulation_interval_length - 1)");
    interval_start = static_cast<float>(iteration - last_second);
    return interval_start;
}

void Network_Implementation::_End_Iteration_Handler()
{
    // The start time is cut to whole seconds before it is added to interval_start.
    const float start = static_cast<float>(static_cast<std::int32_t>(flow_settings.simulation_start_time));
    const float end = flow_settings.simulation_end_time;
    if (start + interval_start > end) RAISE_ERROR(source_path, 1342, "Start > End in End_Iteration_Handler");
    _calculate_moe();
    _printResults();
    // Both sides as times of day: the clock counts from the run's start, the end time from midnight.
    if (start + float(velmora::Current_Time_t().value()) + interval_length() < end) return;

    using Log = velmora::Velmora_Logging_Interface;
    Log::infoStream() << "PRINTING ALL THE STUCK CARS... Time:\t"
                      << "Step(" << velmora::World::Instance()->current_revision()._iteration << ")";
    std::int32_t stuck = 0;
    // Unloads one vehicle still held at the run's end. Its plan's estimated travel time is added
    // to both run sums (0 without a plan). It is marked with the given status, and the count of
    // printed cars is raised.
    const auto unload = [&](Vehicle* vehicle, std::int32_t status) {
        // A vehicle held in two places (an entry list and a queue) is taken out once.
        if (vehicle->simulation_status == 3) return;
        const float estimate = vehicle->movement_plan != nullptr ? vehicle->movement_plan->estimated_travel_time : 0;
        network_moe_data.estimated_travel_time_sum += estimate;
        network_moe_data.travel_time_deviation_sum += estimate;
        vehicle->has_artificial_trip = status;
        vehicle->_unload();
        ++stuck;
    };
    for (Link* link : links)
    {
        // Vehicles waiting at a link's origin get status 4; every other holder gives 3.
        for (Vehicle* vehicle : link->link_origin_vehicle_queue) unload(vehicle, 4);
        for (Vehicle* vehicle : link->turning_vehicle_queue) unload(vehicle, 3);
        for (Vehicle* vehicle : link->through_vehicle_queue) unload(vehicle, 3);
        for (Vehicle* vehicle : link->entered_vehicles) unload(vehicle, 3);
        // Lagrangian holders: stopped at the curb, entering, running, in a pocket or queued at the stop line.
        for (const auto* queue : {&link->curb_queue, &link->entering_vehicle_buffer, &link->midblock_entering_buffer,
                                  &link->running_vehicles, &link->left_pocket_queue, &link->exit_queue,
                                  &link->right_pocket_queue})
            for (Vehicle* vehicle : *queue) unload(vehicle, 3);
    }
    for (Movement* movement : turn_movements)
    {
        for (Vehicle* vehicle : movement->vehicle_queue) unload(vehicle, 3);
        // Only the movement queues are emptied here, after their vehicles are unloaded. The
        // movement counters are zeroed with them.
        movement->vehicle_queue.clear();
        movement->movement_demand = movement->movement_flow = 0;
        movement->num_transferred_vehicles = 0;
    }
    // The summary is written before the scenario's output files are closed.
    if (flow_settings.write_output_summary) _write_output_summary();
    if (scenario != nullptr)
    {
        scenario->outputs.close_output_files();
        scenario->outputs.historic_network_moe_file.close();
        scenario->outputs.input_network_snapshots_file.close();
    }
    // Counts and VMT/VHT are reported at full scale. With a scale factor of 0.25, 1000 simulated
    // departures print as 4000.
    const double scale = 1.0 / flow_settings.traffic_scale_factor;
    const auto scaled = [&](Counter Scenario::*counter) {
        return static_cast<std::int32_t>(float(total(scenario, counter)) * static_cast<float>(scale));
    };
    // snprintf cuts the line to 255 characters if it is longer.
    char line[256];
    std::snprintf(line, sizeof(line), "%s, departed=%7d, arrived=%7d, in_network=%7d, VMT=%7.2f, VHT=%7.2f",
                  convert_seconds_to_hhmmss(double(start + interval_start), false).c_str(),
                  scaled(&Scenario::network_cumulative_departed_vehicles),
                  scaled(&Scenario::network_cumulative_arrived_vehicles),
                  scaled(&Scenario::network_in_network_vehicles), double(static_cast<float>(scale) * network_vmt),
                  double(static_cast<float>(scale) * network_vht));
    Log::notice(line);
    Log::infoStream() << stuck << "\t cars are printed!";
    // Read by End_Iteration_Conditional to schedule no further interval.
    run_finished = true;
}

// Runs at the end of every simulation interval. It always adds vehicle hours. The link measures
// are only gathered, averaged, written and reset when the interval closes an assignment interval.
void Network_Implementation::_calculate_moe()
{
    const float in_network = float(total(scenario, &Scenario::network_vht_vehicles));
    std::int32_t partial = 0;
    {
        velmora::ScopedLock lock(partial_vehicle_seconds_lock);
        // Each slot's partial vehicle seconds are added up while partial_vehicle_seconds_lock is
        // held.
        for (const std::int32_t seconds : partial_vehicle_seconds) partial += seconds;
    }
    const float L = interval_length();
    // Example: a 6-second interval, 600 vehicles counted in the network and 1800 partial seconds
    // add 1800/3600 + 6*600/3600 = 1.5 vehicle hours.
    accumulated_vehicle_hours += float(partial) / 3600.0f + L * in_network / 3600.0f;

    const std::int32_t A = flow_settings.assignment_interval_length();
    // End of the current simulation interval, relative to the run's start. With L = 6 and
    // interval_start 294 it is 300.
    const std::int32_t interval_end =
        (static_cast<std::int32_t>(interval_start / L) + 1) * flow_settings.simulation_interval_length_in_second;
    // Only interval ends that are multiples of the assignment length go on. With A = 300, 300
    // passes and 294 returns. A length of zero or less never passes.
    if (A <= 0 || interval_end % A != 0) return;

    // Absolute end of the interval. With a start time of 3600 it is 3900, and the stamped window
    // is 3600..3900.
    const std::int32_t absolute_end =
        static_cast<std::int32_t>(interval_start + float(static_cast<std::int32_t>(flow_settings.simulation_start_time))) +
        flow_settings.simulation_interval_length_in_second;
    // Meters to miles (1 / 1609.344), for the VMT term.
    constexpr double miles_per_meter = 125.0 / 201168.0;
    _prepare_measure_passes();
    auto& passes = measure_passes;
    // A link whose kept measures were taken adds the terms it added then; its interval stamps wait until its
    // intersection wakes (nothing reads them, and the run's last end keeps no measures).
    visit_untaken(links, passes.link_order, passes.link_begin, passes.taken, passes.visits, load_link_measures,
                  [&](Link* link, std::size_t i) {
        auto& moe = link->link_moe_data;
        moe.start_time = absolute_end - A;
        moe.end_time = absolute_end;
        // The terms are stored per link position rather than added directly. Links skipped by
        // visit_untaken then keep the terms they stored when last visited, and the loop below
        // still sums them.
        passes.link_terms[i] = {moe.link_travel_time,
                                moe.link_travel_delay,
                                moe.link_speed,
                                moe.link_density,
                                moe.link_in_flow_rate,
                                moe.link_out_flow_rate,
                                moe.link_in_volume,
                                moe.link_out_volume,
                                moe.link_speed_ratio,
                                moe.link_in_flow_ratio,
                                moe.link_out_flow_ratio,
                                moe.link_density_ratio,
                                moe.link_travel_time_ratio,
                                static_cast<float>(double(link->length) * miles_per_meter) * moe.link_out_volume,
                                moe.link_travel_time / 3600.0f * moe.link_out_volume};
    });
    auto& n = network_moe_data;
    // Every link's terms are summed, visited or not. The averages are formed in
    // _update_moe_for_assignment_interval.
    for (const Types::Link_Sum_Terms& terms : passes.link_terms)
    {
        n.avg_link_time += terms.time;
        n.total_link_delay += terms.delay;
        n.avg_link_speed += terms.speed;
        n.avg_link_density += terms.density;
        n.avg_link_in_flow_rate += terms.in_flow_rate;
        n.avg_link_out_flow_rate += terms.out_flow_rate;
        n.avg_link_in_volume += terms.in_volume;
        n.avg_link_out_volume += terms.out_volume;
        n.avg_link_speed_ratio += terms.speed_ratio;
        n.avg_link_in_flow_ratio += terms.in_flow_ratio;
        n.avg_link_out_flow_ratio += terms.out_flow_ratio;
        n.avg_link_density_ratio += terms.density_ratio;
        n.avg_link_time_ratio += terms.time_ratio;
        network_vmt += terms.vmt;
        network_vht += terms.vht;
    }
    // Order matters. The means are formed and archived, then written, and then reset, which also
    // takes new count baselines. Intersections are marked taken last, so the links of a newly kept
    // intersection are still gathered and reset once before they are skipped.
    _update_moe_for_assignment_interval();
    _output_moe_for_assignment_interval();
    _reset_moe_for_assignment_interval();
    _take_kept_measures();
}

void Network_Implementation::_prepare_measure_passes()
{
    auto& passes = measure_passes;
    // The keeper maps are rebuilt only when the number of intersections, links or movements
    // changes. Calling this twice per interval costs only this check.
    if (passes.taken.size() == intersections.size() && passes.link_keeper.size() == links.size() &&
        passes.movement_keeper.size() == turn_movements.size())
        return;
    passes.link_terms.assign(links.size(), {});
    passes.link_keeper.assign(links.size(), -1);
    passes.movement_keeper.assign(turn_movements.size(), -1);
    // Reassigning taken moves its storage and clears every flag. The loop below points each
    // intersection at its new flag.
    passes.taken.assign(intersections.size(), 0);
    std::unordered_map<const Movement*, std::int32_t> keeper_of;
    for (std::size_t x = 0; x < intersections.size(); ++x)
    {
        Intersection* intersection = intersections[x];
        const auto slot = static_cast<std::int32_t>(x);
        intersection->measures_taken = &passes.taken[x];
        // The links and movements its keeping marks.
        for (const auto& group : intersection->inbound_movement_groups)
        {
            const Link* in = group->inbound_link;
            // A link counts only if its internal_id indexes links and that entry is the same link.
            // Any other link keeps -1 and is visited on every pass.
            if (in->internal_id >= 0 && static_cast<std::size_t>(in->internal_id) < links.size() &&
                links[static_cast<std::size_t>(in->internal_id)] == in)
                passes.link_keeper[static_cast<std::size_t>(in->internal_id)] = slot;
            // When several intersections name the same movement, the last one in list order keeps
            // it.
            for (const Movement* m : group->outbound_movements) keeper_of[m] = slot;
        }
        for (const auto& group : intersection->outbound_movement_groups)
            for (const Movement* m : group->inbound_movements) keeper_of[m] = slot;
    }
    // Movements no intersection names keep -1 and fall into the group that is always visited.
    for (std::size_t i = 0; i < turn_movements.size(); ++i)
        if (const auto found = keeper_of.find(turn_movements[i]); found != keeper_of.end())
            passes.movement_keeper[i] = found->second;
    group_by_keeper(passes.link_keeper, intersections.size(), passes.link_order, passes.link_begin);
    group_by_keeper(passes.movement_keeper, intersections.size(), passes.movement_order, passes.movement_begin);
}

// An intersection is marked once its measures are kept. From then on, its group is skipped by
// visit_untaken.
void Network_Implementation::_take_kept_measures()
{
    auto& taken = measure_passes.taken;
    for (std::size_t x = 0; x < intersections.size(); ++x)
        if (taken[x] == 0 && intersections[x]->measures_kept) taken[x] = 1;
}

void Network_Implementation::_update_moe_for_assignment_interval()
{
    auto& n = network_moe_data;
    // Interval count = cumulative total now minus the baseline from _initialize_moe. Example: 1250
    // arrived minus a baseline of 1000 gives 250.
    n.num_arrived_vehicle = total(scenario, &Scenario::network_cumulative_arrived_vehicles) - n.num_arrived_vehicle;
    n.num_departed_vehicle = total(scenario, &Scenario::network_cumulative_departed_vehicles) - n.num_departed_vehicle;
    n.num_loaded_vehicle = total(scenario, &Scenario::network_cumulative_loaded_vehicles) - n.num_loaded_vehicle;
    // Without links the means are not a number, as nothing was measured.
    const float c = 1.0f / static_cast<float>(links.size());
    for (float* field : {&n.avg_link_time, &n.avg_link_speed, &n.avg_link_density, &n.avg_link_in_flow_rate,
                         &n.avg_link_out_flow_rate, &n.avg_link_in_volume, &n.avg_link_out_volume,
                         &n.avg_link_queue_length, &n.avg_link_time_ratio, &n.avg_link_speed_ratio,
                         &n.avg_link_density_ratio, &n.avg_link_in_flow_ratio, &n.avg_link_out_flow_ratio})
        *field *= c;
    // A copy of the interval's network measures is archived before they are reset.
    network_moe_history.push_back(n);
}

void Network_Implementation::_reset_moe_for_assignment_interval()
{
    // New baselines and cleared network sums, with the two run-end sums carried over.
    _initialize_moe();
    // Measures their intersections keep stay as they are.
    // Kept measures already taken are not visited: kept, they were skipped then too.
    _prepare_measure_passes();
    auto& passes = measure_passes;
    visit_untaken(links, passes.link_order, passes.link_begin, passes.taken, passes.visits, load_link_measures,
                  [](Link* link, std::size_t) {
                      if (link->measures_kept) return;
                      auto& moe = link->link_moe_data;
                      // The time window and the entry queue length carry over the reset. Every
                      // other link measure starts from zero.
                      const Link_Components::Types::Link_MOE_Data kept = moe;
                      moe = Link_Components::Types::Link_MOE_Data{};
                      moe.start_time = kept.start_time;
                      moe.end_time = kept.end_time;
                      moe.entry_queue_length = kept.entry_queue_length;
                  });
    visit_untaken(turn_movements, passes.movement_order, passes.movement_begin, passes.taken, passes.visits,
                  load_turn_measures, [](Movement* movement, std::size_t) {
                      if (movement->measures_kept) return;
                      // The ending interval's rate becomes the previous rate, before the current
                      // one is zeroed.
                      movement->previous_turn_flow_rate = movement->turn_flow_rate;
                      movement->turn_flow_rate = 0;
                      for (float& field : movement->turn_moe_data) field = 0;
                  });
}

// Each worker uses its own interpreter, chosen by thread id; at() throws if there is none for that
// id. The features must fit the input buffer. The result is the first output value.
float Network_Implementation::_do_ML_inference_by_thread(const std::vector<float>* features)
{
    Types::Inference_Interpreter& interpreter = *ml_interpreters.at(static_cast<std::size_t>(velmora::__thread_id));
    float* input = interpreter.input_data();
    for (std::size_t i = 0; i < features->size(); ++i) input[i] = (*features)[i];
    if (!interpreter.invoke()) RAISE_ERROR(source_path, 1611, "TFLite inference failed");
    return interpreter.output_data()[0];
}
} // namespace Implementations
} // namespace Network_Components

namespace Traffic_Simulator
{
// Two steps per simulation interval. At sub-iteration 1 the interval start is computed and the
// agent re-fires at sub-iteration 53 of the same iteration. There the interval is closed and the
// agent is scheduled for sub-iteration 1 one interval later.
void Network_Agent::End_Iteration_Conditional(Network_Agent* self, velmora::Event_Response& response)
{
    Network_Components::Implementations::Network_Implementation& network = *self->network;
    // Any other sub-iteration raises an error, in the last branch.
    const velmora::Revision now = velmora::World::Instance()->current_revision();
    if (now._sub_iteration == 1)
    {
        network._get_start_of_current_simulation_interval_relative();
        response.set(velmora::Revision(static_cast<int>(now._iteration), 53));
    }
    else if (now._sub_iteration == 53)
    {
        network._End_Iteration_Handler();
        // After the last interval the agent is done: its next revision lies beyond the run.
        const std::uint32_t next =
            network.run_finished
                ? velmora::World::Instance()->num_iterations()
                : now._iteration + velmora::Time_To_Timestep(units::time::second_t(
                                     float(Traffic_Simulator::flow_settings.simulation_interval_length_in_second)));
        // The next iteration goes in the high 32 bits with sub-iteration 1 in the low bits,
        // matching the first branch. After the last interval, num_iterations places it beyond the
        // run.
        response.set(velmora::Revision::from_value(std::uint64_t(next) << 32 | 1u));
    }
    else
    {
        RAISE_ERROR("libs/traffic_simulator/Network_Methods", 1282, "Should never reach here in network conditional!");
    }
}
} // namespace Traffic_Simulator
