/*
 * Estimates an electric vehicle's energy use on each trajectory link, tracks its battery, and
 * prices a trip to a charging station. calculate_energy_use_on_current_link picks one of three
 * energy sources from flow settings: a linear regression on the link and its neighbours, a fixed
 * Wh-per-mile rate, or ML inference fed by _inference_features. The result is stored on the unit
 * and taken off the battery level, and the state of charge is recomputed from it. The running
 * miles and energy totals feed _wh_per_mile. _get_fleet_veh_cost_to_evcs adds wait, charging time,
 * energy price and travel cost for one station.
 */
#include "traveler_simulator/EV_Powertrain_Implementation.h"

#include <cmath>
#include <limits>

#include "routing/Routable_Network_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"

namespace Vehicle_Components::Implementations
{
namespace
{
using Traffic_Simulator::flow_settings;
using Unit = Movement_Plan_Components::Implementations::Trajectory_Unit_Implementation;
using Link = Link_Components::Implementations::Link_Implementation;

// 201168/125 is 1609.344, so a length in metres times this gives miles; 1609.344 m gives 1 mile.
constexpr float miles_per_metre = 125.0f / 201168.0f;
constexpr float mps_per_mph = 0.44704f;

// A null link is never a road; link types ordered at or below EXTERNAL count as roads.
bool is_road(const Link* link) { return link != nullptr && link->link_type <= Link_Components::Types::EXTERNAL; }

const Link* link_at(const std::vector<Unit*>& units, std::size_t i)
{
    // An index past the end or a null unit gives nullptr, so callers can probe i + 1 without
    // bounds checks.
    return i < units.size() && units[i] != nullptr ? units[i]->link : nullptr;
}
} // namespace

float EV_Powertrain_Implementation::_wh_per_mile() const
{
    const float rate = flow_settings.EV_default_Wh_per_mile;
    // The observed rate is used only after 5 miles and never falls below the default; with a
    // default of 300, 6 miles and 2400 Wh give 400, while 1500 Wh gives 300.
    if (_miles_driven > 5.0f) return std::max(rate, _energy_used / _miles_driven);
    return rate;
}

float EV_Powertrain_Implementation::_vot_sov()
{
    return Routing_Components::Implementations::Routable_Network_Implementation::_routing_model_parameters.VOT_sov;
}

float EV_Powertrain_Implementation::_regression_energy(
    const Movement_Plan_Components::Implementations::Movement_Plan_Implementation& plan, std::size_t i) const
{
    // at() throws std::out_of_range for a bad index; the link is dereferenced unchecked, so
    // callers must pass a unit with a link.
    const Unit& unit = *plan.trajectory.at(i);
    const Link& link = *unit.link;
    const float L = link.length;
    const float d = unit.experienced_delay;
    const float T = d + link.free_flow_travel_time;
    const float s = L / T;
    const float v = link.speed_limit * mps_per_mph;
    float E = 2.8277f + 1.5614f * s - 0.62697f * v - 16.241f * (s / v) + 0.2685f * d + 0.22202f * T + 0.13601f * L;
    // The i > 0 guard keeps i - 1 from wrapping around; a missing neighbour adds no term.
    if (i > 0)
        if (const Link* previous = link_at(plan.trajectory, i - 1))
            E += 1.8804f * (v - previous->speed_limit * mps_per_mph) + 0.0012013f * previous->length;
    if (const Link* next = link_at(plan.trajectory, i + 1))
        E += -3.0848f * (v - next->speed_limit * mps_per_mph) + 0.0050522f * next->length;
    // Vehicle-specific regression values add a per-vehicle offset; the last two terms are summed
    // in double before the cast.
    const auto& c = _vehicle->vehicle_characteristics.energy_regression_values;
    E += 0.078682f * c[1] - 14.294f * c[3];
    return static_cast<float>(E + 0.000017298 * c[2] + 0.0014619 * c[0]);
}

std::vector<float> EV_Powertrain_Implementation::_inference_features(
    const Movement_Plan_Components::Implementations::Movement_Plan_Implementation& plan, std::size_t i) const
{
    const auto& units = plan.trajectory;
    const Unit& unit = *units.at(i);
    const Link& link = *unit.link;
    const float L = link.length;
    const float d = unit.experienced_delay;
    const float f = link.free_flow_travel_time;
    const float m = link.free_flow_speed * mps_per_mph;
    // Both speeds are capped at the link's free-flow speed in m/s; s2 also counts the experienced
    // delay.
    const float s1 = std::min(L / f, m);
    const float s2 = std::min(L / (f + d), m);
    const std::size_t n = units.size();

    // The vehicle's own features come first, then the per-link values in a fixed order the model
    // expects.
    std::vector<float> x(_vehicle->vehicle_characteristics.energy_features.begin(),
                         _vehicle->vehicle_characteristics.energy_features.end());
    x.reserve(46);
    x.push_back(static_cast<float>(i));
    x.push_back(unit.enter_time);
    x.insert(x.end(), {L, d, f, s1, m, s2, 1 - s1 / m, 1 - s2 / m});
    x.push_back(i == 0 ? 1.0f : 0.0f);
    // Set for the final unit and the one before it: with 5 units, i = 3 gives 3 + 2 >= 5.
    x.push_back(i + 2 >= n ? 1.0f : 0.0f);

    // Previous-link features stay 0 when the previous unit is missing or not a road.
    float p1 = 0, p3 = 0, L_prev = 0, previous_delay = 0;
    const Link* previous = i > 0 ? link_at(units, i - 1) : nullptr;
    if (is_road(previous))
    {
        // The previous link's speeds are capped at this link's free-flow speed m, not its own.
        const float mp = std::min(previous->length / previous->free_flow_travel_time, m);
        previous_delay = units[i - 1]->experienced_delay;
        p1 = mp;
        p3 = std::min(previous->length / (previous->free_flow_travel_time + previous_delay), m);
        L_prev = previous->length;
    }
    float x1 = 0, L_next = 0;
    // Uses the same i + 2 < n test as the last-link flag, so a flagged unit gets zero next-link
    // features.
    const Link* next = i + 2 < n ? link_at(units, i + 1) : nullptr;
    if (is_road(next))
    {
        x1 = std::min(next->length / next->free_flow_travel_time, m);
        L_next = next->length;
    }
    const float x3 = x1;
    x.insert(x.end(), {p1, x1, s1 - p1, s1 - x1, p3, x3, s2 - p3, s2 - x3, L_prev, L_next, L - L_prev, L - L_next});
    x.push_back(d > 0 ? 1.0f : 0.0f);
    // 1 on the first link, or when the previous road link had delay.
    x.push_back(i == 0 || (is_road(previous) && previous_delay > 0) ? 1.0f : 0.0f);
    return x;
}

void EV_Powertrain_Implementation::calculate_energy_use_on_current_link()
{
    if (_vehicle == nullptr || _vehicle->movement_plan == nullptr) return;
    const auto& plan = *_vehicle->movement_plan;
    Unit* unit = plan.get_nth_unit(0);
    if (unit == nullptr) return;
    // The energy models index the trajectory by current_position, while the recorded unit is
    // get_nth_unit(0).
    const auto i = static_cast<std::size_t>(plan.current_position);
    float E = 0;
    if (unit->link != nullptr)
    {
        const Link& link = *unit->link;
        // Order matters: with the ML flag off the regression is used whatever the fixed flag says.
        // With it on, the fixed rate wins; otherwise only road links get inference, and others get
        // 0. At 300 Wh/mile, a fixed 1609.344 m link uses 300 Wh.
        if (!flow_settings.use_ML_model_for_battery_discharge)
            E = _regression_energy(plan, i);
        else if (flow_settings.EV_fixed_consumption)
            E = link.length * flow_settings.EV_default_Wh_per_mile * miles_per_metre;
        else if (is_road(&link))
        {
            const std::vector<float> features = _inference_features(plan, i);
            E = link.network->_do_ML_inference_by_thread(&features);
        }
    }
    // Reset on every call until some distance is recorded, so zero-length links before the first
    // real one keep moving it.
    if (_miles_driven <= 0) _first_departure = plan.departure_time;
    // Entry levels are saved before this link's energy is subtracted.
    unit->entry_energy_level = _battery_level;
    unit->entry_state_of_charge = _state_of_charge;
    unit->energy_used = E;
    if (unit->link != nullptr) _miles_driven += unit->link->length * miles_per_metre;
    _energy_used += E;
    _battery_level -= E;
    // A percentage: 45000 of 60000 Wh gives 75.
    _state_of_charge = _battery_level / _battery_capacity * 100.0f;
}

float EV_Powertrain_Implementation::_get_fleet_veh_cost_to_evcs(Station* station, bool extra_fast_plug) const
{
    using Log = velmora::Velmora_Logging_Interface;
    // Plug type 1 is used for extra-fast plugs, 0 otherwise; dividing by 60 gives the minutes that
    // are logged.
    const float wait = station->_get_wait_time(extra_fast_plug ? 1 : 0) / 60.0f;
    const std::int32_t at_station = station->_get_number_of_vehicles_at_charger();
    std::int32_t plugs = 0;
    // Charged on the most powerful plug type the station has plugs of (of any it lists when it has none).
    std::int32_t plug = -1;
    {
        velmora::ScopedLock lock(station->_lock);
        for (std::int32_t count : station->_plug_counts) plugs += count;
        plug = station->_fastest_plug_type();
        if (plug < 0) plug = station->_fastest_plug_type(false);
    }
    float cost = wait;
    // Freight vehicles are costed by the wait alone.
    if (!_vehicle->_is_freight)
    {
        const Location& here = *_vehicle->current_location;
        const Location& there = *station->_location;
        const float d = std::hypot(here.x - there.x, here.y - there.y) * miles_per_metre;
        // The miles to refill: range already used plus the trip to the station. A full range of
        // 200, 50 remaining and 10 miles away give 160, or 0.8 of capacity.
        const float gap = _vehicle->_full_range - _vehicle->_remaining_range + d;
        const float energy = gap / _vehicle->_full_range * _battery_capacity;
        const Zone& zone = *station->_zone;
        float energy_cost = 0;
        // Retail prices are per kWh, so Wh are divided by 1000; the grid's hourly prices are
        // divided by 1000000, i.e. per MWh.
        if (flow_settings.use_retail_electricity_rates)
            energy_cost = (zone.retail_electricity_provider()._get_pricing_cost_by_type() +
                           zone.retail_electricity_provider()._fixed_fee_per_kWh) *
                          energy / 1000.0f;
        else
        {
            const std::size_t hour = EV_Charging_Station_Components::Types::price_hour(now());
            energy_cost = zone.grid_hourly_prices().at(hour) * energy / 1000000.0f;
        }
        // With no plug type, charging time is the largest float and swamps the other terms.
        const float charging_minutes = plug < 0 ? std::numeric_limits<float>::max()
                                                : gap / station->_range_rates.at(static_cast<std::size_t>(plug));
        // Minutes and money are added as one tradeoff score, with travel costed per straight-line
        // mile.
        cost = charging_minutes + wait + energy_cost + d * _vehicle->vehicle_characteristics.operating_cost_per_mile;
    }
    Log::debugStream() << "Current EVCS ID: " << station->_id;
    // Vehicles at the charger less its plugs; this goes negative when plugs are free.
    Log::debugStream() << "Number of vehicles waiting at evcs: " << at_station - plugs;
    Log::debugStream() << "Wait time in minutes at evcs: " << wait << " mins";
    Log::debugStream() << "Calculated tradeoff cost: " << cost << " dollars";
    return cost;
}
} // namespace Vehicle_Components::Implementations
