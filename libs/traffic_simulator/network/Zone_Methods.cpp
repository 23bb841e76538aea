/*
 * Holds the zones' run-time behaviour. check_zone_event_settings must accept the shared static
 * event_settings before any zone's event runs, because that event, the hourly speed update and the
 * surge history all read those settings. Default_Zone_Conditional first schedules its next
 * wake-up, skipping intervals with nothing to do. It then adds the zone's links' vehicle-weighted
 * speeds to running sums, folds those sums into avg_speed every hour and records the surge factor
 * at each surge period. The remaining methods look up a zone's electricity records, keep
 * per-school-type location weights and pick a location by a uniform draw.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"
#include "core/World.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"

namespace Zone_Components
{
namespace
{
constexpr const char* source_path = "libs/traffic_simulator/Zone_Methods";

// Whether the iteration starts a period of that many iterations; a period shorter than one iteration
// (0 iterations) passes at every iteration.
bool starts_period(std::uint32_t iteration, std::uint32_t period) { return period == 0 || iteration % period == 0; }

// The iterations that span the given seconds; a result of 0 is what check_zone_event_settings
// treats as shorter than one iteration.
velmora::Time_Step iterations_in(float seconds) { return velmora::Time_To_Timestep(units::time::second_t(seconds)); }

// Truncates toward zero: 15 minutes gives 900 s, while 0.005 minutes gives 0.3 s and so 0, which
// the check rejects when ride-hailing is on.
std::int32_t surge_period_seconds(float minutes) { return static_cast<std::int32_t>(60 * minutes); }
} // namespace

namespace Types
{
void check_zone_event_settings(const Zone_Event_Settings& settings)
{
    // A zero-iteration interval would make starts_period pass at every iteration, so links would
    // be sampled every time the event runs.
    if (settings.output_link_moe_for_assignment_interval &&
        iterations_in(static_cast<float>(settings.assignment_interval_length)) == 0)
        THROW_EXCEPTION("The assignment interval (" << settings.assignment_interval_length
                                                    << " s) is shorter than one iteration; link measures per "
                                                       "assignment interval cannot be sampled");
    // Both zone_work_at and the event skip a period that is not positive, so with ride-hailing on
    // such a period would silently record no surge history.
    if (settings.use_tnc_system && surge_period_seconds(settings.tnc_surge_change_duration_minutes) <= 0)
        THROW_EXCEPTION("tnc_surge_change_duration_minutes must be at least one second, not "
                        << settings.tnc_surge_change_duration_minutes);
}
} // namespace Types

namespace Implementations
{
float Zone_Implementation::tnc_wait_time_for(std::int32_t area_type)
{
    static constexpr float wait[] = {120, 240, 480, 720, 900};
    // Area types 1 to 5 index the table, so area type 3 gives 480 s; 0, negative types and types
    // above 5 all get 1200 s.
    return area_type >= 1 && area_type <= 5 ? wait[area_type - 1] : 1200;
}

float Zone_Implementation::tnc_pooling_extra_time_for(std::int32_t area_type)
{
    static constexpr float extra[] = {60, 120, 180, 240, 300};
    // Same indexing as the wait table: area type 5 gives 300 s, and any type outside 1 to 5 gives
    // 360 s.
    return area_type >= 1 && area_type <= 5 ? extra[area_type - 1] : 360;
}

namespace
{
using Settings = Types::Zone_Event_Settings;

// Whole seconds of simulated time at the iteration, truncated twice: once when the millisecond
// product is cast to an unsigned integer and again by the integer cast after dividing by 1000.
std::int32_t surge_clock(std::uint32_t iteration)
{
    return static_cast<std::int32_t>(
        static_cast<float>(static_cast<std::uint32_t>(iteration * velmora::miliseconds_per_iteration)) / 1000);
}

// Whether the zone's event has work at the iteration: link measures at an assignment interval's start or an
// hour's, or a surge period's start with ride-hailing on.
bool zone_work_at(const Settings& settings, std::uint32_t iteration)
{
    if (settings.output_link_moe_for_assignment_interval &&
        (starts_period(iteration, iterations_in(static_cast<float>(settings.assignment_interval_length))) ||
         starts_period(iteration, iterations_in(3600.0f))))
        return true;
    if (!settings.use_tnc_system) return false;
    const std::int32_t period = surge_period_seconds(settings.tnc_surge_change_duration_minutes);
    // With a 900 s period, work falls at clock values 0, 900, 1800 and so on.
    return period > 0 && surge_clock(iteration) % period == 0;
}
} // namespace

void Zone_Implementation::Default_Zone_Conditional(Zone_Implementation* zone, velmora::Event_Response& response)
{
    const auto& settings = event_settings;
    const std::uint32_t iteration = velmora::World::Instance()->current_revision()._iteration;
    // The event comes back every simulation interval; it skips the intervals in which it would do nothing.
    const std::uint32_t end = velmora::World::Instance()->num_iterations();
    // The iterations one simulation interval spans from now, taken from the engine's future step.
    const std::uint32_t step =
        velmora::Future_Step(units::time::second_t(zone->simulation_interval)) - iteration;
    // Held in 64 bits so repeated additions of step cannot wrap before they are compared with end.
    std::uint64_t next = std::uint64_t(iteration) + step;
    // With neither feature on, the event never has work, so it is parked at the end of the run.
    if (!settings.output_link_moe_for_assignment_interval && !settings.use_tnc_system) next = end;
    else if (step > 0)
        while (next < end && !zone_work_at(settings, static_cast<std::uint32_t>(next))) next += step;
    response.next_iteration = static_cast<std::uint32_t>(std::min<std::uint64_t>(next, end));
    // At the end of the run the sub-iteration is 0; otherwise it is the zone's usual
    // sub-iteration.
    response.next_sub_iteration = next >= end ? 0 : event_sub_iteration;

    if (settings.output_link_moe_for_assignment_interval)
    {
        // Each link adds its vmt to vmt_sum and its speed times vmt to speed_vmt_sum, so avg_speed
        // becomes a vmt-weighted mean.
        if (starts_period(iteration, iterations_in(static_cast<float>(settings.assignment_interval_length))))
            for (const Link* link : zone->links)
            {
                const auto count = static_cast<std::int32_t>(link->assignment_interval_vehicle_count);
                const float vmt = static_cast<float>(count) * link->length * 125.0f / 201168.0f;
                const float mph = link->assignment_interval_speed * 3125.0f / 1397.0f;
                zone->vmt_sum += vmt;
                zone->speed_vmt_sum += mph * vmt;
            }
        // Runs after this interval's sums have been added, so the hour's mean includes them;
        // _update_zonal_avg_speed then resets both sums.
        if (starts_period(iteration, iterations_in(3600.0f))) zone->_update_zonal_avg_speed();
    }

    // Ride-hailing first: the surge period is only checked when ride-hailing is on.
    if (settings.use_tnc_system)
    {
        const auto now = surge_clock(iteration);
        const std::int32_t period = surge_period_seconds(settings.tnc_surge_change_duration_minutes);
        // Adds one entry per surge period; the history already starts with the 1.0 set in the
        // header.
        if (period > 0 && now % period == 0) zone->surge_factor_history.push_back(zone->surge_factor);
    }
}

void Zone_Implementation::_update_zonal_avg_speed()
{
    // When no vmt was sampled, the division is skipped and the previous avg_speed is kept (25 at
    // first). For example, speed_vmt_sum 300 and vmt_sum 10 give 30.
    if (speed_vmt_sum != 0 && vmt_sum != 0)
    {
        avg_speed = speed_vmt_sum / vmt_sum;
        if (!std::isfinite(avg_speed)) RAISE_ERROR(source_path, 440, "Speed cannot be nan");
    }
    // Both sums reset in either case, so every hour starts from zero.
    speed_vmt_sum = 0;
    vmt_sum = 0;
}

const std::vector<float>& Zone_Implementation::grid_hourly_prices() const
{
    if (grid_transmission == nullptr)
        RAISE_ERROR(source_path, __LINE__,
                    "zone " + std::to_string(uuid) + " has no electricity grid transmission record "
                    "(Electricity_Grid_Transmission is empty or the zone's electric_grid_transmission names none): "
                    "the energy price of a charge is unknown; fill the table or turn use_retail_electricity_rates on");
    // Returns a reference into the grid record, which stays usable only while that record lives.
    return grid_transmission->_hourly_values;
}

const Electricity_Provider_Components::Implementations::Electricity_Provider_Implementation&
Zone_Implementation::retail_electricity_provider() const
{
    if (electricity_provider == nullptr)
        RAISE_ERROR(source_path, __LINE__,
                    "zone " + std::to_string(uuid) + " has no electricity provider (Electricity_Provider): the "
                    "retail energy price of a charge is unknown; fill the table or turn use_retail_electricity_rates off");
    return *electricity_provider;
}

std::vector<Zone_Implementation::Activity_Location*>& Zone_Implementation::_School_Locations(SCHOOL_TYPE type)
{
    const auto index = static_cast<int>(type);
    // An enum class value cast from any integer can lie outside the four types; this check keeps
    // the index within the four-element arrays.
    if (index < 0 || index > 3)
        RAISE_ERROR(source_path, 119, "Unknown school type - should be impossible with switch on enum class");
    return school_locations[static_cast<std::size_t>(index)];
}

Zone_Implementation::School_Distribution& Zone_Implementation::_School_Location_Weights(SCHOOL_TYPE type)
{
    const auto index = static_cast<int>(type);
    if (index < 0 || index > 3)
        RAISE_ERROR(source_path, 137, "Unknown school type - should be impossible with switch on enum class");
    return school_location_weights[static_cast<std::size_t>(index)];
}

void Zone_Implementation::Update_School_Weights(const std::vector<float>& enrolments)
{
    for (std::size_t type = 0; type < school_locations.size(); ++type)
    {
        const auto weights = velmora::fmap(school_locations[type], [&enrolments](const Activity_Location* location) {
            // Enrolments are indexed by each location's internal_id; at() throws std::out_of_range
            // when an internal_id lies beyond the vector.
            return static_cast<double>(enrolments.at(static_cast<std::size_t>(location->internal_id)));
        });
        // Weight i belongs to school_locations[type][i], so the function must run again whenever a
        // location list changes. A type with no locations gets the standard one-outcome
        // distribution.
        school_location_weights[type] = School_Distribution(weights.begin(), weights.end());
    }
}

Activity_Location_Components::Implementations::Activity_Location_Implementation*
getNextLocation(const std::vector<Activity_Location_Components::Implementations::Activity_Location_Implementation*>&
                    locations,
                const std::vector<std::int32_t>* excluded, double u)
{
    const auto n = static_cast<int>(locations.size());
    // Returns before u is checked, so an empty list accepts any draw.
    if (n == 0) return nullptr;
    if (u < 0 || u >= 1) RAISE_ERROR(source_path, 82, "Need standard uniform random to pick location.");
    // Because u is below 1, i lies in 0 to n-1: u = 0.7 with n = 4 gives i = 2.
    int i = static_cast<int>(u * n);
    if (excluded == nullptr) return locations[static_cast<std::size_t>(i)];
    // Tries each location once, wrapping around: from i = 2 with n = 4 it tries 2, 3, 0, 1.
    for (int tried = 0; tried < n; ++tried, i = (i + 1) % n)
    {
        auto* candidate = locations[static_cast<std::size_t>(i)];
        // The loop's increment still advances i, so a location without links uses up one of the n
        // tries.
        if (candidate->origin_links.empty()) continue;
        const std::int32_t key = candidate->origin_links.front()->uuid; // 2 x link id + direction
        // A linear search per candidate, so the worst case costs n times the size of excluded.
        if (std::find(excluded->begin(), excluded->end(), key) == excluded->end()) return candidate;
    }
    return nullptr;
}
} // namespace Implementations
} // namespace Zone_Components
