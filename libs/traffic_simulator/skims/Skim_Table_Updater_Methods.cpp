/*
 * Rebuilds one worker's share of a skim table from the routers' trees. Update_LOS_For_Partition
 * saves copies of the owned records when blending and resets the records. Then, for each mode in
 * transit_modes, it sums the reached sample pairs into the records while counting them per cell.
 * It then turns each sum into a mean blended with the saved copy, or marks the mode unavailable
 * when too few pairs were reached. Owned_Rows maps the interleaved owned rows onto a dense count
 * array, so counts are kept only for owned cells. Skim_Updater_Conditional runs this step and then
 * sorts the partition's lists in the tables the update event names.
 */
#include "traffic_simulator/skims/Skim_Table_Updater_Implementation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "core/Runtime_Error.h"
#include "core/World.h"
#include "routing/Skim_Routing_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/skims/Network_Skimming_Implementation.h"

namespace Network_Skimming_Components::Implementations
{
namespace
{
using namespace Vehicle_Components::Types;
using LOS = LOS_Value_Implementation;
using Transit_LOS = Transit_LOS_Value_Implementation;
using Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;
using Road_Router = Routing_Components::Implementations::Skim_Routing_Implementation;
using Transit_Router = Routing_Components::Implementations::Multimodal_Skim_Routing_Implementation;

// largest fills distance and toll of an unreached pair; largest_minutes fills its time, already in
// minutes.
constexpr float largest = FLT_MAX;
constexpr float largest_minutes = FLT_MAX / 60.0f;

// The rows of a table that one updater owns (row mod n = p), stored densely: owned row i is slot (i - p) / n.
struct Owned_Rows
{
    std::uint64_t n, p, rows, columns;

    // Example: n = 4, p = 1, rows = 10 owns rows 1, 5 and 9, count (10 - 1 - 1) / 4 + 1 = 3, and
    // cell(9, j) = 2 * columns + j. With rows <= p, as with more workers than zones, the count is
    // 0.
    std::uint64_t count() const { return rows > p ? (rows - 1 - p) / n + 1 : 0; }
    bool owns(std::uint64_t i) const { return i % n == p; }
    std::uint64_t cell(std::uint64_t i, std::uint64_t j) const { return (i - p) / n * columns + j; }
    template <class F> void for_each(F&& f) const
    {
        // Owned rows are visited in ascending order with step n, each over all columns.
        for (std::uint64_t i = p; i < rows; i += n)
            for (std::uint64_t j = 0; j < columns; ++j)
                f(i, j);
    }
};

// The previous records of the owned pairs, freed whatever way the update ends.
struct Saved_Records
{
    std::vector<LOS*> records;
    ~Saved_Records()
    {
        // Copies come from velmora::Allocate and go back with velmora::Free; slots that were never
        // filled stay null and are skipped.
        for (LOS*& record : records)
            if (record)
                velmora::Free(record);
    }
};

std::uint32_t link_id(const Link_Components::Implementations::Link_Implementation* link)
{
    return static_cast<std::uint32_t>(link->uuid);
}

// Sums the reached sampled road pairs of the owned rows into the records and N.
void accumulate_sov(Skim_Table_Updater_Implementation& updater, const Owned_Rows& owned,
                    std::vector<std::int32_t>& counts)
{
    const Skim_Table_Implementation& table = *updater.skim_table;
    const Basic_Network_Skimming_Implementation& skimmer = *table.skimmer;
    const float minimum_speed = skimmer.settings.skim_minimum_sov_speed;
    for (const Road_Router* router : skimmer.auto_skim_routers)
    {
        const Location* origin = router->_origin;
        // Row and column are the skim indexes of the router's origin and of the sampled
        // destination; either one out of range raises an error before any cell is touched.
        const std::uint64_t i = skimmer.Get_Zone_IDX(origin);
        if (i >= owned.rows)
            RAISE_ERROR(skimming_source, 594,
                        "orig_zone_index " << i << " is out of bounds from dimension " << owned.rows);
        // Routers of other workers' origins are skipped, so each worker writes only its own rows
        // and never shares a record or a count.
        if (!owned.owns(i))
            continue;
        for (const Location* destination : skimmer.sampled_driving_locations)
        {
            const std::uint64_t j = skimmer.Get_Zone_IDX(destination);
            if (j >= owned.columns)
                RAISE_ERROR(skimming_source, 607,
                            "dest_zone_index " << j << " is out of bounds from dimension " << owned.columns);
            std::int32_t& count = counts[owned.cell(i, j)];
            // A location paired with itself counts as reached and adds zero time, distance and
            // toll.
            if (destination == origin)
            {
                ++count;
                continue;
            }
            // A destination without a road link is skipped without being counted, which lowers the
            // pair's coverage in average_sov.
            if (destination->destination_links.empty())
                continue;
            const std::uint32_t x = link_id(destination->destination_links.front());
            // A link the tree did not reach is unreachable whatever the series hold: no zero distance, no
            // time of an earlier tree.
            const Road_Router::Road_Skim skim = router->road_skim(x);
            const bool reached = skim.reached() && std::isfinite(skim.travel_time);
            const float d = reached ? skim.distance : largest;
            const float k = reached ? skim.toll : largest;
            const float tree_minutes = reached ? skim.travel_time / 60.0f : largest_minutes;
            // t is the smaller of the tree time and d / skim_minimum_sov_speed scaled by
            // 625/16764; an unreached pair carries largest values into both.
            const float cap = d / minimum_speed * 625.0f / 16764.0f;
            const float t = std::min(cap, tree_minutes);
            LOS& los = *table.los(i, j);
            // Only values that valid_mode_values accepts are counted and added; the rest are
            // logged and leave the record untouched.
            if (LOS::valid_mode_values(SOV, t, 0, 0, 0))
            {
                ++count;
                auto& part = los.auto_los;
                // Stored time is in seconds, so adding t minutes is a round trip through minutes:
                // 600 s plus 5 min gives 900 s.
                part.auto_ttime = (part.auto_ttime / 60.0f + t) * 60.0f;
                // Distance goes through the same 201168/125 scaling the writer uses: d is added in
                // the scaled unit, and the sum is stored back unscaled.
                part.auto_distance = (part.auto_distance * 201168.0f / 125.0f + d) * 125.0f / 201168.0f;
                part.auto_cost += k;
            }
            else
            {
                // has_problems and the log are read by the update event at sub-iteration 23.
                updater.has_problems = true;
                updater.problem_log
                    << "SKIMMING WARNING, destination location ID=" << destination->uuid << ", link ID=" << x
                    << ", is inaccessible from origin location ID=" << origin->uuid
                    << ". Check global_network connectivity and link travel times. Estimated ttime=" << t
                    << " mins minutes, estimated dist= " << d << " m meters.\n";
            }
        }
    }
}

// The destination link of a transit pair for the mode; none: the location is skipped.
std::optional<std::uint32_t> transit_destination(const Transit_Router& router, const Location& destination,
                                                 LOS::Mode mode)
{
    // Modes with an auto leg at the destination end use the first road link, and all other modes
    // except TNC_AND_RIDE use the first walk link. A location without that link is skipped.
    if (is_drive_from_transit(mode))
    {
        if (destination.destination_links.empty())
            return std::nullopt;
        return link_id(destination.destination_links.front());
    }
    // TNC_AND_RIDE tries the first road link first. If its in-vehicle time fails valid_mode_values
    // and a walk link exists, the walk link is used; otherwise the road link is kept. With neither
    // link there is no result.
    if (mode == TNC_AND_RIDE)
    {
        std::optional<std::uint32_t> x;
        float v = largest;
        if (!destination.destination_links.empty())
        {
            x = link_id(destination.destination_links.front());
            v = router._Get_Transit_IVTT_To_Destination(*x) / 60.0f;
        }
        if (!LOS::valid_mode_values(TNC_AND_RIDE, v, 0, 0, 0) && !destination.destination_walk_links.empty())
            x = link_id(destination.destination_walk_links.front());
        return x;
    }
    if (destination.destination_walk_links.empty())
        return std::nullopt;
    return link_id(destination.destination_walk_links.front());
}

// Sums the reached transit pairs of the mode's routers over the owned rows into the records and N.
void accumulate_transit(const Skim_Table_Updater_Implementation& updater, LOS::Mode mode,
                        const Owned_Rows& owned, std::vector<std::int32_t>& counts)
{
    const Skim_Table_Implementation& table = *updater.skim_table;
    const Basic_Network_Skimming_Implementation& skimmer = *table.skimmer;
    // A mode without routers adds nothing: its counts stay 0, and average_transit marks it
    // unavailable for every owned pair.
    const auto routers = skimmer.transit_skim_routers.find(mode);
    if (routers == skimmer.transit_skim_routers.end())
        return;
    for (const Transit_Router* router : routers->second)
    {
        const std::uint64_t i = skimmer.Get_Zone_IDX(router->_origin);
        if (!owned.owns(i))
            continue;
        for (const Location* destination : skimmer.multimodal_destination_locations)
        {
            const std::uint64_t j = skimmer.Get_Zone_IDX(destination);
            LOS& los = *table.los(i, j);
            // A location with no link for the mode is skipped without being counted or logged.
            const std::optional<std::uint32_t> x = transit_destination(*router, *destination, mode);
            if (!x)
                continue;
            // Not reported: no usable path; nothing is added and nothing is reported.
            const std::optional<std::uint32_t> n = router->position_of(*x);
            if (!n)
                continue;
            const float ivt = router->_Get_Transit_IVTT_To_Destination(*x) / 60.0f;
            const float walk = router->_walk_bike_times[*n] / 60.0f;
            const float car = router->_car_times[*n] / 60.0f;
            // Wait is the sum of the four wait series at the link's position, in minutes.
            const float wait = (router->_bus_wait_times[*n] + router->_rail_wait_times[*n] +
                                router->_comm_rail_wait_times[*n] + router->_tnc_wait_times[*n]) /
                               60.0f;
            // Transfers are truncated toward zero: 1.7 counts as 1.
            const float transfers = std::trunc(router->_transfer_counts[*n]);
            const float fare = router->_monetary_costs[*n];
            // !(ivt > 0) also rejects NaN, so a counted pair always has some in-vehicle time.
            if (!LOS::valid_mode_values(mode, ivt, wait, walk, car) || !(ivt > 0))
                continue;
            ++counts[owned.cell(i, j)];
            // A transit part is allocated only for a pair that is counted.
            Transit_LOS& part = *los.GetOrAllocateTransitLOS(mode);
            // Transit sums are kept in seconds like the SOV ones: minutes are added through the
            // same round trip.
            part.ivttime = (part.ivttime / 60.0f + ivt) * 60.0f;
            part.walk_acc_egr_time = (part.walk_acc_egr_time / 60.0f + walk) * 60.0f;
            part.auto_acc_egr_time = (part.auto_acc_egr_time / 60.0f + car) * 60.0f;
            part.wait_time = (part.wait_time / 60.0f + wait) * 60.0f;
            part.fare += fare;
            part.transfers += transfers;
        }
    }
}

// Mean of the sums in `los`, blended with `previous` (los itself without saved records) at weight f.
void average_sov(LOS& los, const LOS& previous, float c, float f, float expected)
{
    // SOV needs at least 90% of the expected sample pairs. With expected 4 x 5 = 20, c = 18 gives
    // 0.9 and keeps the mode, while c = 17 gives 0.85 and does not. A count of 0 is ruled out
    // first.
    if (c == 0 || static_cast<double>(c / expected) < 0.9)
    {
        los.set_mode_to_unavailable(SOV);
        return;
    }
    // new = g x previous + f x sum / c, with g = 1 - f. With f = 0.5, a previous 600 s and a sum
    // of 2400 s over c = 2, the result is 0.5 x 10 + 0.5 x 20 = 15 min, stored as 900 s. Without
    // blending f = 1, so the previous term is multiplied by 0.
    const double g = 1.0 - static_cast<double>(f);
    // Both parts are copied before any field is written, because previous can be los itself.
    const Auto_LOS_Value_Implementation sum = los.auto_los;
    const Auto_LOS_Value_Implementation before = previous.auto_los;
    los.auto_los.auto_ttime =
        (static_cast<float>(before.auto_ttime * g) / 60.0f + (sum.auto_ttime / 60.0f * f) / c) * 60.0f;
    los.auto_los.auto_distance = ((sum.auto_distance * 201168.0f / 125.0f * f) / c +
                                  static_cast<float>(before.auto_distance * g) * 201168.0f / 125.0f) *
                                 125.0f / 201168.0f;
    los.auto_los.auto_cost = (f * sum.auto_cost) / c + static_cast<float>(before.auto_cost * g);
}

void average_transit(LOS& los, const LOS& previous, LOS::Mode mode, float c, float f, float expected)
{
    // Transit keeps a mode with 15% of the expected pairs: with expected 40, c = 6 gives exactly
    // 0.15 and keeps it, while c = 5 does not.
    if (c == 0 || static_cast<double>(c / expected) < 0.15)
    {
        los.set_mode_to_unavailable(mode);
        return;
    }
    const double g = 1.0 - static_cast<double>(f);
    // Read whole before anything is written: `previous` may be `los` itself.
    constexpr double largest_double = 3.4028234663852886e38;
    const Transit_LOS* sum_part = los.GetTransitLOS(mode);
    const Transit_LOS* before_part = previous.GetTransitLOS(mode);
    // A missing summed part reads as largest and a missing previous part as largest_double. With f
    // = 0, as when multimodal routing is off, the summed side is weighted 0.
    const auto sum_of = [&](float Transit_LOS::*field) { return sum_part ? sum_part->*field : largest; };
    const auto before_of = [&](float Transit_LOS::*field)
    { return before_part ? static_cast<double>(before_part->*field) : largest_double; };
    float Transit_LOS::*const times[] = {&Transit_LOS::ivttime, &Transit_LOS::walk_acc_egr_time,
                                         &Transit_LOS::auto_acc_egr_time, &Transit_LOS::wait_time};
    float new_times[4];
    for (int k = 0; k < 4; ++k)
        new_times[k] =
            (static_cast<float>(before_of(times[k]) * g) / 60.0f + (sum_of(times[k]) * f / 60.0f) / c) *
            60.0f;
    const float transfers =
        static_cast<float>(static_cast<double>((sum_of(&Transit_LOS::transfers) * f) / c) +
                           before_of(&Transit_LOS::transfers) * g);
    const float fare =
        (sum_of(&Transit_LOS::fare) * f) / c + static_cast<float>(before_of(&Transit_LOS::fare) * g);

    // Allocating here also gives a part to a pair that had none; it then holds the blended values.
    Transit_LOS& part = *los.GetOrAllocateTransitLOS(mode);
    for (int k = 0; k < 4; ++k)
        part.*times[k] = new_times[k];
    part.transfers = transfers;
    part.fare = fare;
}
} // namespace

void Basic_Network_Skimming_Implementation::Allocate_Skim_Updaters()
{
    // There is one updater per worker thread, with partitions 0 to n - 1. Owned_Rows and Sort_LOS
    // both step by num_threads, so together the updaters cover every row once.
    const std::uint32_t n = velmora::World::Instance()->num_threads();
    // A block of its own for each, so that every worker steps one.
    Skim_Table_Updater_Implementation::component_manager->Set_Expected_Object_Count(n);
    for (std::uint32_t p = 0; p < n; ++p)
    {
        auto* updater = velmora::Allocate<Skim_Table_Updater_Implementation>();
        updater->partition = static_cast<std::int32_t>(p);
        updater->has_problems = false;
        updater->skim_table = nullptr;
        skim_updaters.push_back(updater);
    }
}

void Skim_Table_Updater_Implementation::Skim_Updater_Conditional(Skim_Table_Updater_Implementation* self,
                                                                 velmora::Event_Response& response)
{
    const velmora::World& world = *velmora::World::Instance();
    // The updater is only loaded for sub-iteration 22; reaching it at any other sub-iteration
    // raises an error.
    if (world.current_revision()._sub_iteration != 22)
        RAISE_ERROR(skimming_source, 495, "should not reach here...");
    // Sorting follows the update. Sort_LOS with the same partition and count visits only origins
    // whose skim index leaves this remainder, like the rows updated here.
    self->Update_LOS_For_Partition();
    for (Skim_Table_Implementation* table : self->tables_to_sort)
        table->Sort_LOS(static_cast<std::uint64_t>(self->partition), world.num_threads());
    // Parked at num_iterations with the largest sub-iteration; the update event loads it again for
    // each later step.
    response.next_sub_iteration = std::numeric_limits<std::uint32_t>::max();
    response.next_iteration = world.num_iterations();
}

void Skim_Table_Updater_Implementation::Update_LOS_For_Partition()
{
    // str("") empties the text and clear() resets the stream state, so the log holds only this
    // step's lines.
    problem_log.str("");
    problem_log.clear();
    has_problems = false;

    Skim_Table_Implementation& table = *skim_table;
    const Basic_Network_Skimming_Implementation& skimmer = *table.skimmer;
    // Blending with previous values happens only when read_skim_tables is set.
    const bool blend = skimmer.settings.read_skim_tables;
    const Owned_Rows owned{velmora::World::Instance()->num_threads(), static_cast<std::uint64_t>(partition),
                           table.los_matrix.rows(), table.los_matrix.columns()};
    const std::uint64_t cells = owned.count() * owned.columns;

    // The copies are taken before the reset, since the sums below overwrite the records in place.
    Saved_Records saved;
    if (blend)
        saved.records.assign(cells, nullptr);
    owned.for_each(
        [&](std::uint64_t i, std::uint64_t j)
        {
            LOS& los = *table.los(i, j);
            if (blend)
            {
                LOS*& copy = saved.records[owned.cell(i, j)];
                copy = velmora::Allocate<LOS>();
                copy->Copy(los);
            }
            // Every owned record starts the step from reset values, which the accumulators add
            // into.
            los.reset();
        });

    for (const LOS::Mode mode : skimmer.transit_modes)
    {
        // f is skim_averaging_factor when blending and 1 otherwise, so without blending the new
        // mean replaces the old value.
        float f = blend ? skimmer.settings.skim_averaging_factor : 1.0f;
        // Counts start at zero for each mode, one per owned cell.
        std::vector<std::int32_t> counts(cells, 0);
        switch (mode)
        {
        case SOV:
            accumulate_sov(*this, owned, counts);
            break;
        case BUS:
        case RAIL:
        case PARK_AND_RIDE:
        case PARK_AND_RAIL:
        case RIDE_AND_UNPARK:
        case TNC_AND_RIDE:
            if (skimmer.settings.multimodal_routing)
            {
                accumulate_transit(*this, mode, owned, counts);
            }
            else
            {
                // Nothing skimmed: the previous values stand where the coverage test lets them.
                counts.assign(cells, 1);
                // With every count at 1 and f = 0, g = 1: the previous part is kept and the summed
                // part is weighted 0.
                f = 0.0f;
            }
            break;
        default:
            // A mode in transit_modes outside these seven cases raises an error, KISS_AND_RIDE and
            // the other unlisted modes included.
            RAISE_ERROR(skimming_source, 579, "this mode is not considered yet in skimmer. " << mode);
        }

        owned.for_each(
            [&](std::uint64_t i, std::uint64_t j)
            {
                LOS& los = *table.los(i, j);
                // Without blending, previous is the record itself; the averaging functions copy
                // what they need before writing.
                const LOS& previous = blend ? *saved.records[owned.cell(i, j)] : los;
                const auto c = static_cast<float>(counts[owned.cell(i, j)]);
                if (mode == SOV)
                {
                    // Expected SOV pairs are the driving samples of the destination zone times
                    // those of the origin zone; at() throws std::out_of_range for an index past
                    // the list.
                    const float expected = static_cast<float>(skimmer.driving_sample_count.at(j)) *
                                           static_cast<float>(skimmer.driving_sample_count.at(i));
                    average_sov(los, previous, c, f, expected);
                }
                else
                {
                    // Expected transit pairs are the valid locations of the destination zone times
                    // the multimodal origins of the origin zone.
                    const float expected = static_cast<float>(skimmer.valid_location_count.at(j)) *
                                           static_cast<float>(skimmer.multimodal_origin_count.at(i));
                    average_transit(los, previous, mode, c, f, expected);
                }
            });
    }
    // The saved records go with `saved`.
}
} // namespace Network_Skimming_Components::Implementations
