// The link's side of the network events: the notifications the events call, which wake a sleeping link, and the
// weather and accident adjustments the link applies at the start of its next interval.
#include <algorithm>
#include <cmath>

#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/links/Link_Sleep.h"
#include "traffic_simulator/operations/Network_Event_Implementation.h"

namespace Link_Components
{
namespace Implementations
{
namespace
{
constexpr float mps_per_mph = 1397.0f / 3125.0f;
using Network_Event_Components::Implementations::Accident_Network_Event;
using Network_Event_Components::Implementations::Weather_Network_Event;

// The column of the free-flow speed factors for a link's initial free-flow speed (mph).
std::size_t speed_band(float free_flow_speed)
{
    if (free_flow_speed < 55) return 0;
    if (free_flow_speed < 60) return 1;
    if (free_flow_speed < 65) return 2;
    if (free_flow_speed < 70) return 3;
    return 4;
}
} // namespace

// Rows: 0 clear and dry (and any unknown type), 1 clear and wet, 2-4 rain, 5-9 snow, 10-12 temperature,
// 13-15 wind, 16-18 visibility.
const std::array<float, 19> Link_Implementation::link_capacity_adjustment_factors_for_weather{
    1.00f, 0.98f, 0.98f, 0.93f, 0.86f, 0.96f, 0.91f, 0.89f, 0.78f, 0.20f,
    0.99f, 0.98f, 0.91f, 1.00f, 0.99f, 0.98f, 0.93f, 0.88f, 0.89f};

const std::array<std::array<float, 5>, 19> Link_Implementation::link_free_flow_speed_adjustment_factors_for_weather{{
    {1.00f, 1.00f, 1.00f, 1.00f, 1.00f},
    {0.97f, 0.96f, 0.96f, 0.95f, 0.94f},
    {0.97f, 0.96f, 0.96f, 0.95f, 0.94f},
    {0.96f, 0.95f, 0.94f, 0.93f, 0.93f},
    {0.94f, 0.93f, 0.93f, 0.92f, 0.91f},
    {0.94f, 0.92f, 0.89f, 0.87f, 0.84f},
    {0.92f, 0.90f, 0.88f, 0.86f, 0.83f},
    {0.90f, 0.88f, 0.86f, 0.84f, 0.82f},
    {0.88f, 0.86f, 0.85f, 0.83f, 0.81f},
    {0.20f, 0.20f, 0.20f, 0.20f, 0.20f},
    {0.99f, 0.99f, 0.99f, 0.98f, 0.98f},
    {0.99f, 0.98f, 0.98f, 0.98f, 0.97f},
    {0.95f, 0.95f, 0.94f, 0.93f, 0.92f},
    {1.00f, 1.00f, 1.00f, 1.00f, 1.00f},
    {0.99f, 0.98f, 0.98f, 0.97f, 0.96f},
    {0.98f, 0.98f, 0.97f, 0.97f, 0.96f},
    {0.96f, 0.95f, 0.94f, 0.94f, 0.93f},
    {0.95f, 0.94f, 0.93f, 0.92f, 0.91f},
    {0.95f, 0.94f, 0.93f, 0.92f, 0.91f},
}};

// Factors fall with the lanes closed and rise with the link's lanes. Eight or more lanes with one closed: 0.78,
// above the seven-lane 0.75 and below the eight-lane 0.93 with none closed, continuing the shrinking steps of the
// one-closed column (0.65, 0.71, 0.75).
const std::array<std::array<float, 4>, 8> Link_Implementation::link_capacity_adjustment_factors_for_accident{{
    {0.79f, 0.01f, 0.01f, 0.01f},
    {0.81f, 0.35f, 0.01f, 0.01f},
    {0.83f, 0.49f, 0.16f, 0.01f},
    {0.85f, 0.58f, 0.25f, 0.13f},
    {0.87f, 0.65f, 0.40f, 0.20f},
    {0.89f, 0.71f, 0.50f, 0.26f},
    {0.91f, 0.75f, 0.57f, 0.36f},
    {0.93f, 0.78f, 0.63f, 0.41f},
}};

std::int32_t Link_Implementation::_weather_adjustment_row(const Weather_Network_Event& event)
{
    using namespace Network_Event_Components::Types;
    switch (event.weather_type)
    {
    case CLEAR_DRY_PAVEMENT: return 0;
    case CLEAR_WET_PAVEMENT: return 1;
    case RAIN: {
        // The comparisons with 0.1 and 0.05 are made in double precision: 0.1 held as a float exceeds 0.1.
        const double p = event.precipitation;
        if (p <= 0.1) return 2;
        if (event.precipitation <= 0.25f) return 3;
        return 4;
    }
    case SNOW: {
        const double d = event.snow_depth;
        if (d <= 0.05) return 5;
        if (d <= 0.1) return 6;
        if (event.snow_depth <= 0.5f) return 7;
        if (event.snow_depth <= 1.0f) return 8;
        return 9;
    }
    case TEMPERATURE:
        // Colder, more severe: [34, 50) row 10, [-4, 34) row 11, below -4 row 12; 50 and warmer no effect.
        if (event.temperature >= 50.0f) return 0;
        if (event.temperature >= 34.0f) return 10;
        if (event.temperature >= -4.0f) return 11;
        return 12;
    case WIND:
        if (event.wind_speed < 10.0f) return 13;
        if (event.wind_speed <= 20.0f) return 14;
        return 15;
    case VISIBILITY:
        // Shorter, more severe: 1 and above row 16, [0.5, 1) row 17, below 0.5 row 18.
        if (event.visibility >= 1.0f) return 16;
        if (event.visibility >= 0.5f) return 17;
        return 18;
    default: return 0;
    }
}

void Link_Implementation::_prefetch_notification_state() const
{
    __builtin_prefetch(&event_notification_lock);
    __builtin_prefetch(&weather_event_pending);
    __builtin_prefetch(&weather_event);
    __builtin_prefetch(&agent);
    __builtin_prefetch(&traffic_model);
    __builtin_prefetch(&network);
}

void Link_Implementation::Weather_Event_Notification(void* link, Weather_Network_Event* event)
{
    auto& self = *static_cast<Link_Implementation*>(link);
    velmora::spin_lock_acquire(self.event_notification_lock);
    self.weather_event = event;
    self.weather_event_pending = true;
    velmora::spin_lock_release(self.event_notification_lock);
    Traffic_Simulator::wake_link(self);
}

void Link_Implementation::Accident_Event_Notification(void* link, Accident_Network_Event* event)
{
    auto& self = *static_cast<Link_Implementation*>(link);
    velmora::spin_lock_acquire(self.event_notification_lock);
    self.accident_event = event;
    self.accident_event_pending = true;
    velmora::spin_lock_release(self.event_notification_lock);
    Traffic_Simulator::wake_link(self);
}

void Link_Implementation::_handle_events()
{
    // The events' steps of this iteration are over: no notification comes in meanwhile.
    bool changed = false;
    if (weather_event_pending)
    {
        weather_event_pending = false;
        changed = true;
        if (weather_event != nullptr && weather_event->active)
        {
            const auto row = static_cast<std::size_t>(_weather_adjustment_row(*weather_event));
            weather_capacity_factor = link_capacity_adjustment_factors_for_weather[row];
            weather_free_flow_speed_factor =
                link_free_flow_speed_adjustment_factors_for_weather[row][speed_band(initial_free_flow_speed)];
        }
        else
        {
            weather_capacity_factor = weather_free_flow_speed_factor = 1;
            weather_event = nullptr;
        }
    }
    if (accident_event_pending)
    {
        accident_event_pending = false;
        changed = true;
        // A second accident replaces the first: its lanes are counted from the link's lanes without the first.
        _set_lanes(static_cast<std::int32_t>(float(num_lanes) + accident_lanes_removed));
        accident_lanes_removed = 0;
        if (accident_event != nullptr && accident_event->active)
        {
            const std::int32_t n = num_lanes;
            const std::int32_t c = std::max(0, accident_event->lanes_closed);
            if (n <= 0)
            {
                // A link without lanes stays closed.
                accident_capacity_factor = 0.01f;
            }
            else if (c < n)
            {
                accident_capacity_factor = link_capacity_adjustment_factors_for_accident[static_cast<std::size_t>(
                    std::min(n, 8) - 1)][static_cast<std::size_t>(std::min(c, 3))];
                _set_lanes(n - c);
                accident_lanes_removed = float(c);
            }
            else
            {
                _set_lanes(1);
                accident_capacity_factor = 0.01f;
                accident_lanes_removed = float(n - 1);
            }
            accident_free_flow_speed_factor = 1;
        }
        else
        {
            accident_capacity_factor = accident_free_flow_speed_factor = 1;
            accident_event = nullptr;
        }
    }
    if (!changed) return;
    _reset_features();
    feature_changes.fetch_add(1);
    // _reset_features takes the free-flow speed from the speed limit (limit + 5 or + 7 mph), not the speed the
    // link was read with, so an event would leave the link faster or slower than before it. While the speed
    // limit is the one read, the factors scale the link's own free-flow speed: the link returns to it exactly.
    if (speed_limit == initial_speed_limit)
    {
        free_flow_speed = accident_free_flow_speed_factor * initial_free_flow_speed * weather_free_flow_speed_factor;
        free_flow_travel_time = std::max(1.0f, std::nearbyint(length / (free_flow_speed * mps_per_mph)));
    }
}
} // namespace Implementations
} // namespace Link_Components
