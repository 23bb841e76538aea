// Measures of effectiveness of the links meeting at an intersection and of its turn movements: interval
// accumulations, and at every assignment-interval end the link and turn measure records the network writes.
#include <algorithm>
#include <cstdint>

#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/intersections/Intersection_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/links/Link_Sleep.h"
#include "traffic_simulator/intersections/Turn_Movement_Implementation.h"

namespace Intersection_Components
{
namespace Implementations
{
using Traffic_Simulator::flow_settings;
namespace Turn_Types = Turn_Movement_Components::Types;

namespace
{
// A turn delay counts towards its link's average only below this (the float nearest 99999.99).
constexpr float counted_delay_limit = 99999.984375f;
} // namespace

// Runs once per simulation interval and only adds up sums. A link's queue and in-volume are added
// where it is an outbound link, and its out-volume and vehicle count where it is inbound.
// _calculate_moe_for_assignment_interval later turns the inbound links' sums into means and rates.
void Intersection_Implementation::_calculate_moe_for_simulation_interval()
{
    using Link_Components::Types::LAGRANGIAN;
    for (const auto& group : outbound_movement_groups)
    {
        Link* out = group->outbound_link;
        out->link_moe_data.link_queue_length += static_cast<float>(out->link_queue_length);
        for (Movement* movement : group->inbound_movements)
        {
            // Movements into a Lagrangian link add neither to their turn flow rate nor to that
            // link's in-volume here.
            if (movement->outbound_link->traffic_model == LAGRANGIAN) continue;
            const auto x = static_cast<float>(movement->num_transferred_vehicles);
            movement->turn_flow_rate += x;
            out->link_moe_data.link_in_volume += x;
        }
    }
    for (const auto& group : inbound_movement_groups)
    {
        Link* in = group->inbound_link;
        for (Movement* movement : group->outbound_movements)
            if (movement->inbound_link->traffic_model != LAGRANGIAN)
                movement->inbound_link->link_moe_data.link_out_volume +=
                    static_cast<float>(movement->num_transferred_vehicles);
        // The vehicle count summed each step becomes the density mean later, once it is divided by
        // steps, lanes and miles.
        in->link_moe_data.link_density += static_cast<float>(in->_get_number_of_vehicles_in_link());
    }
}

namespace
{
using Traffic_Simulator::zero_bits;

// No vehicle counted through the movement since the last two resets.
bool no_turn_counts(const Movement* m)
{
    // All three values must be exactly zero. turn_flow_rate moves into previous_turn_flow_rate
    // when the movement's features are initialized, so the second value is the count since that
    // reset and the third the count before it.
    return zero_bits(m->turn_moe_data[5]) && zero_bits(m->turn_flow_rate) && zero_bits(m->previous_turn_flow_rate);
}
} // namespace

// Measures may stay only when the intersection is rested and may sleep, is not in the network's
// last simulation interval, has no restricted-lane twins on an inbound link, has all four interval
// sums of every inbound link still zero, and counted no vehicle on any movement on either side.
// The first failing check returns false.
bool Intersection_Implementation::_measures_may_stay() const
{
    if (!rested.load(std::memory_order_relaxed) || !_may_sleep()) return false;
    // j is the current simulation interval: with 6-second intervals, time 359 gives j = 59, and
    // with 60 intervals j + 1 = 60 rules out the last one.
    const auto j = static_cast<std::int32_t>(simulation_time() /
                                             static_cast<float>(flow_settings.simulation_interval_length_in_second));
    if (j + 1 >= flow_settings.num_simulation_intervals) return false;
    // Kept measures are computed again at the network's last interval: it must close an assignment interval.
    if (!Traffic_Simulator::last_assignment_interval_end()) return false;
    for (const auto& group : inbound_movement_groups)
    {
        const Link* in = group->inbound_link;
        if (!in->restricted_lane_twins.empty()) return false;
        const auto& moe = in->link_moe_data;
        if (!zero_bits(moe.link_queue_length) || !zero_bits(moe.link_density) || !zero_bits(moe.link_in_volume) ||
            !zero_bits(moe.link_out_volume))
            return false;
        if (!std::all_of(group->outbound_movements.begin(), group->outbound_movements.end(), no_turn_counts))
            return false;
    }
    for (const auto& group : outbound_movement_groups)
        if (!std::all_of(group->inbound_movements.begin(), group->inbound_movements.end(), no_turn_counts))
            return false;
    return true;
}

namespace
{
// The intersection, its inbound links and every movement through it keep their measures, or no longer do.
void mark_measures_kept(Intersection_Implementation& intersection, bool kept)
{
    for (const auto& group : intersection.inbound_movement_groups)
    {
        group->inbound_link->measures_kept = kept;
        for (auto* m : group->outbound_movements) m->measures_kept = kept;
    }
    for (const auto& group : intersection.outbound_movement_groups)
        for (auto* m : group->inbound_movements) m->measures_kept = kept;
    intersection.measures_kept = kept;
    // Changing the kept state in either direction restarts the measures_taken count, if the
    // intersection has one.
    if (intersection.measures_taken != nullptr) *intersection.measures_taken = 0;
}
} // namespace

// Unlike _measures_may_stay, this checks only the queue and density sums, not the volumes or
// movement counts. Any non-zero sum leaves every flag untouched and returns false.
bool Intersection_Implementation::_keep_measures()
{
    // The queue and density sums became their means: kept, they are the sums the next interval adds to.
    for (const auto& group : inbound_movement_groups)
    {
        const auto& moe = group->inbound_link->link_moe_data;
        if (!zero_bits(moe.link_queue_length) || !zero_bits(moe.link_density)) return false;
    }
    mark_measures_kept(*this, true);
    return true;
}

void Intersection_Implementation::_release_measures()
{
    if (measures_kept) mark_measures_kept(*this, false);
}

void Intersection_Implementation::_Intersection_MOE_Update()
{
    if (_closes_assignment_interval()) _calculate_moe_for_assignment_interval();
}

// Builds the turn records of the road movements into each outbound link, then each inbound link's
// delay, travel time, flow rates, mean queue, density, speed and their ratios. Flows, queues and
// densities are divided by traffic_scale_factor.
void Intersection_Implementation::_calculate_moe_for_assignment_interval()
{
    const std::int32_t interval = flow_settings.simulation_interval_length_in_second;
    const std::int32_t steps = flow_settings.num_simulation_intervals_per_assignment_interval;
    const auto assignment_interval = static_cast<float>(flow_settings.assignment_interval_length());
    const double scale = flow_settings.traffic_scale_factor;
    const auto j = static_cast<std::int32_t>(simulation_time() / static_cast<float>(interval));
    // Only in the network's final simulation interval does each road movement also run its
    // outbound-link-end calculation.
    const bool last_interval = j + 1 == flow_settings.num_simulation_intervals;

    for (const auto& group : outbound_movement_groups)
        for (Movement* m : group->inbound_movements)
        {
            if (!Turn_Types::is_road_movement(m->movement_type)) continue;
            float* turn = m->turn_moe_data;
            // The standard-deviation slot is reset to 0 for every road movement, so the link delay
            // deviations averaged below get nothing from road movements.
            turn[1] = 0;                    // turn_penalty_sd
            turn[6] = m->last_delay_sum;    // total_delay_interval
            turn[7] = m->last_delay_sum_cv; // connected-vehicle delay sum
            turn[0] = m->avg_turn_penalty;
            turn[4] = m->avg_turn_penalty_cv;
            turn[3] = static_cast<float>(m->vehicle_queue.size()); // outbound_turn_travel_time
            if (last_interval) m->_calculate_moe_for_assignment_interval_from_outbound_link_end();
        }

    for (const auto& group : inbound_movement_groups)
    {
        Link* in = group->inbound_link;
        auto& moe = in->link_moe_data;
        // A link overridden to no lanes reports its rates and density per one lane, so they stay numbers.
        const auto lanes = static_cast<float>(std::max(1, in->num_lanes));
        // 125/201168 equals 1/1609.344, so a link 1609.344 long gives miles = 1, and one 804.672
        // long gives 0.5.
        const float miles = 125.0f * in->length / 201168.0f;

        float delay_sum = 0;
        float delay_sd_sum = 0;
        std::int32_t counted = 0;
        for (Movement* m : group->outbound_movements)
        {
            m->turn_moe_data[2] = m->inbound_link->free_flow_travel_time + m->turn_moe_data[0];
            // A closed movement's avg_turn_penalty is 9999999 or FLT_MAX, both above
            // counted_delay_limit, so it drops out of the link average. For example, penalties 10,
            // 20 and 9999999 give counted = 2 and delay = 15.
            if (m->avg_turn_penalty < counted_delay_limit)
            {
                delay_sum += m->turn_moe_data[0];
                delay_sd_sum += m->turn_moe_data[1];
                ++counted;
            }
        }
        const float delay = counted > 0 ? delay_sum / static_cast<float>(counted) : 0.0f;
        const float delay_sd = counted > 0 ? delay_sd_sum / static_cast<float>(counted) : 0.0f;
        moe.link_travel_delay = delay;
        moe.link_travel_delay_standard_deviation = delay_sd;
        moe.link_travel_time_standard_deviation = delay_sd;
        const float travel_time = delay + in->free_flow_travel_time;
        moe.link_travel_time = travel_time;

        // Volumes become hourly rates per lane: 50 vehicles in a 900-second assignment interval on
        // 2 lanes at scale 1 give 3600 * 50 / 900 / 2 = 100.
        moe.link_in_flow_rate =
            static_cast<float>(static_cast<double>((3600.0f * moe.link_in_volume) / assignment_interval / lanes) / scale);
        moe.link_out_flow_rate =
            static_cast<float>(static_cast<double>((3600.0f * moe.link_out_volume) / (assignment_interval * lanes)) / scale);
        moe.link_queue_length =
            static_cast<float>(static_cast<double>(moe.link_queue_length / static_cast<float>(steps)) / scale);

        in->interval_vehicle_miles = miles * moe.link_out_volume;
        in->interval_vehicle_hours = travel_time / 3600.0f * moe.link_out_volume;

        // Multiplying miles back by 201168/125 restores the length, so speed is length divided by
        // travel time.
        moe.link_speed = miles / travel_time * 201168.0f / 125.0f;
        // Like the queue sum above, the density sum is replaced in place by its mean. A 2-vehicle
        // average on 1 lane of 0.5 miles gives 4 at scale 1.
        moe.link_density = static_cast<float>(
            static_cast<double>(moe.link_density / static_cast<float>(steps) / lanes / miles) / scale);
        float storage = lanes * in->length;
        if (in->traffic_model == Link_Components::Types::LAGRANGIAN)
            storage += static_cast<float>(in->num_left_pocket_lanes + in->num_right_pocket_lanes) * in->pocket_length;
        // Storage counts lanes times length, plus pocket lanes on Lagrangian links only, so
        // pockets lower the density ratio.
        moe.link_density_ratio = moe.link_density / in->jam_density * (miles / (storage / 1609.0f));
        // The reference time scales length over initial_free_flow_speed by 3125/1397. The speed
        // ratio below uses the inverse factor, 1397/3125.
        moe.link_travel_time_ratio = travel_time / (in->length / in->initial_free_flow_speed * 3125.0f / 1397.0f);

        moe.num_vehicles_in_link = static_cast<float>(in->link_num_vehicles_in_link);
        moe.volume_cum_MDT = static_cast<float>(in->num_entered_class_a);
        moe.volume_cum_HDT = static_cast<float>(in->num_entered_class_b);

        moe.link_in_flow_ratio = moe.link_in_flow_rate / in->initial_maximum_flow_rate;
        moe.link_out_flow_ratio = moe.link_out_flow_rate / in->initial_maximum_flow_rate;
        moe.link_speed_ratio = moe.link_speed / (1397.0f * in->initial_free_flow_speed / 3125.0f);
        // This is the origin queue's size at this moment, not a mean over the interval.
        moe.entry_queue_length = static_cast<float>(in->link_origin_vehicle_queue.size());
    }
}
} // namespace Implementations
} // namespace Intersection_Components
