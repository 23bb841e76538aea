// The station generator's "default" strategy: daily costs of the nearest station, of an added fast plug and
// of a new station; fast plugs added while vehicles wait; new stations filed in the network's indexes.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <mutex>
#include <numeric>
#include <stdexcept>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Control.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Network_Spatial_Indexes.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "traffic_simulator/services/EV_Charging_Station_Generator_Implementation.h"

namespace EV_Charging_Station_Components
{
namespace Types
{
// Picks the option by cost, with ties going to the costlier-looking change. With existing 10,
// with_plug 8 and new 8, the result is NEW_STATION. With 5, 7 and 9, it is NONE. With 7, 7 and 9,
// it is ADD_PLUG. When existing and with_plug are both the largest float and new_station is
// finite, the third test gives NEW_STATION.
EVCS_Decision evcs_decision(float existing, float with_plug, float new_station)
{
    if (existing > with_plug) return with_plug >= new_station ? EVCS_Decision::NEW_STATION : EVCS_Decision::ADD_PLUG;
    if (existing >= new_station) return EVCS_Decision::NEW_STATION;
    if (existing < with_plug) return EVCS_Decision::NONE;
    return EVCS_Decision::ADD_PLUG;
}
} // namespace Types

namespace Implementations
{
namespace
{
using Log = velmora::Velmora_Logging_Interface;
using Traffic_Simulator::flow_settings;

// Added to a cost in _default_generate_evcs so that an overloaded option loses to the others in
// evcs_decision.
constexpr float overload_penalty = 1e8f;
constexpr double days_per_year = 365.2425;

// Index positions of the network's station indexes.
constexpr std::size_t public_index = 0, private_index = 1, all_index = 3;

// Only "default" is known; any other strategy throws. Both _generate_evcs and _update_plugs check
// it before doing anything.
void check_strategy(const std::string& strategy)
{
    if (strategy != "default") THROW_EXCEPTION("Unknown EVCS Generator strategy.");
}
} // namespace

EV_Charging_Station_Generator_Implementation::EV_Charging_Station_Generator_Implementation(Network& network)
    : _network(network)
{
    for (const Station* station : network.ev_charging_stations) _next_id = std::max(_next_id, station->_id);
}

std::size_t EV_Charging_Station_Generator_Implementation::_fast_plug() const
{
    const auto& types = _network.plug_types;
    // Every caller goes through here, so a network without plug types fails on the first cost or
    // plug change.
    if (types.empty()) throw std::out_of_range("the network has no plug types: no fast plug type");
    // The first of the most powerful, in id order.
    const auto fastest = std::max_element(types.begin(), types.end(), [](const auto& a, const auto& b)
                                          { return a.second.first < b.second.first; });
    // std::max_element with a strict less-than keeps the first of equal powers.
    return static_cast<std::size_t>(std::distance(types.begin(), fastest));
}

EV_Charging_Station_Implementation* EV_Charging_Station_Generator_Implementation::_generate_evcs(Activity_Location* location, Station* nearest,
                                                                      const EVCS_Request& vehicle)
{
    check_strategy(_strategy);
    return _default_generate_evcs(location, nearest, vehicle);
}

// Sums the energy cost of this charge, the minutes a fast plug needs, the daily capital of a new
// station's fast plugs and the daily site cost. For needed = 60000 - 20000 = 40000 Wh on a 50000 W
// plug, the time term is 48 minutes.
float EV_Charging_Station_Generator_Implementation::_new_station_cost(const Activity_Location& location,
                                                                      const EVCS_Request& vehicle) const
{
    const float needed = vehicle.battery_capacity - vehicle.battery_level; // Wh
    const double power = std::next(_network.plug_types.begin(), _fast_plug())->second.first;
    const float minutes = needed / static_cast<float>(power) * 60.0f;
    const auto& zone = *location.zone;
    float energy_cost = 0;
    // Retail: per-kWh pricing plus the fixed per-kWh fee, times kWh. For example, 40000 Wh is 40
    // kWh.
    if (flow_settings.use_retail_electricity_rates)
        energy_cost = (zone.retail_electricity_provider()._get_pricing_cost_by_type() +
                       zone.retail_electricity_provider()._fixed_fee_per_kWh) *
                      needed / 1000.0f;
    else
    {
        const auto hour = Types::price_hour(velmora::Current_Time_t().value());
        // The grid price is taken at the current hour, clamped to 23 by price_hour. at() throws
        // when the zone has fewer prices than that hour.
        energy_cost = zone.grid_hourly_prices().at(hour) / 1000.0f * needed / 1000.0f;
    }
    // With a plug cost of 36524.25 and a 10-year lifetime, each plug costs 10 per day; two fast
    // plugs cost 20.
    const double plugs = _new_plug_cost / (_lifetime_years * days_per_year) * _new_station_fast_plugs;
    // area_type 1 reads the first site cost. An area_type of 0 or beyond the list makes at()
    // throw.
    const float site = _site_costs.at(static_cast<std::size_t>(zone.area_type - 1)) / 365.0f;
    return energy_cost + minutes + static_cast<float>(plugs) + site;
}

EV_Charging_Station_Implementation* EV_Charging_Station_Generator_Implementation::_default_generate_evcs(Activity_Location* location,
                                                                              Station* nearest,
                                                                              const EVCS_Request& vehicle)
{
    // Without a nearest station both stay at the largest float, so evcs_decision only weighs the
    // new-station cost.
    float existing = std::numeric_limits<float>::max();
    float with_plug = std::numeric_limits<float>::max();
    if (nearest != nullptr)
    {
        existing = vehicle.station_cost(nearest, false);
        with_plug = vehicle.station_cost(nearest, true);
        std::int32_t plugs = 0;
        {
            // Plug counts change under this lock while vehicles wait, so they are summed under it.
            velmora::ScopedLock lock(nearest->_lock);
            plugs = std::accumulate(nearest->_plug_counts.begin(), nearest->_plug_counts.end(), 0);
        }
        // This call takes the station lock on its own, after the block above has released it.
        const std::int32_t at_station = nearest->_get_number_of_vehicles_at_charger();
        // Vehicles beyond the plug count are the ones waiting. With 6 vehicles, 4 plugs and
        // _max_waiting 1, 2 exceeds 1 and the existing option is penalised.
        if (at_station - plugs > _max_waiting) existing += overload_penalty;
        // The added plug's capital cost is spread over its lifetime days.
        with_plug += static_cast<float>(_added_plug_cost / (_lifetime_years * days_per_year));
        // At the fast-plug cap, adding a plug is penalised instead of refused outright.
        if (plugs >= _max_fast_plugs) with_plug += overload_penalty;
    }
    const float new_station = _new_station_cost(*location, vehicle);
    Log::debugStream() << "Daily cost to an existing EVCS: " << existing;
    Log::debugStream() << "Daily cost to an existing EVCS + added plug: " << with_plug;
    Log::debugStream() << "Daily cost if creating a new EVCS: " << new_station;

    switch (Types::evcs_decision(existing, with_plug, new_station))
    {
    case Types::EVCS_Decision::NEW_STATION:
        Log::debugStream() << "EVCS Generated";
        return _Create_EVCS_and_add_to_RTree(location);
    case Types::EVCS_Decision::ADD_PLUG:
    {
        // Without a nearest station both its costs are the largest float: this is a new station that cost
        // no less (a cost that is not finite), and there is nothing to add a plug to.
        if (nearest == nullptr) return nullptr;
        Log::debugStream() << "Additional plug added at nearest EVCS";
        // The fast plug position is found before the station lock is taken.
        const std::size_t fast = _fast_plug();
        velmora::ScopedLock lock(nearest->_lock);
        std::int32_t& count = nearest->_plug_counts.at(fast);
        // At most one plug is added, and none when the count is already at _max_fast_plugs.
        const std::int32_t added = std::min(_max_fast_plugs, count + 1) - count;
        count += added;
        // The added plug also counts as free.
        nearest->_available_plugs.at(fast) += added;
        // A vehicle waiting there takes it before any that comes later.
        nearest->_hand_free_plugs();
        // Adding a plug returns null, as NONE does. Only NEW_STATION returns a station.
        return nullptr;
    }
    case Types::EVCS_Decision::NONE:
        break;
    }
    return nullptr;
}

// Works on a copy of a station's counts. Returns true only after one fast plug was added, which
// needs a wait of at least _wait_threshold minutes and a count below the cap.
bool EV_Charging_Station_Generator_Implementation::_update_plugs(float minutes_waited,
                                                                 std::vector<std::int32_t>& plug_counts) const
{
    check_strategy(_strategy);
    std::int32_t& fast = plug_counts.at(_fast_plug());
    if (minutes_waited < _wait_threshold || fast >= _max_fast_plugs) return false;
    ++fast;
    return true;
}

EV_Charging_Station_Implementation* EV_Charging_Station_Generator_Implementation::_Create_EVCS_and_add_to_RTree(Activity_Location* location)
{
    // A location with neither origin nor destination links is refused.
    if (location->origin_links.empty() && location->destination_links.empty())
        THROW_EXCEPTION("Why are we allowing this station location or was it a threading issue?");
    // The generator lock makes id and list position assignment one station at a time.
    velmora::ScopedLock lock(_lock);
    Station* station = velmora::Allocate<Station>();
    // Its place in the network's station list, which the indexes name.
    station->_index = static_cast<std::int32_t>(_network.ev_charging_stations.size());
    station->_id = ++_next_id;
    station->_station_type = Types::PUBLIC;
    station->_location = location;
    station->_zone = location->zone;
    // All 24 hours start at the same default price.
    station->_hourly_prices.assign(24, _default_price);
    for (const auto& [id, plug_type] : _network.plug_types)
    {
        const auto& [power, source] = plug_type;
        // Only plug types at or above fast_charging_power get plugs, each with
        // _new_station_fast_plugs of them, all free at first.
        const std::int32_t plugs = power >= Types::fast_charging_power ? _new_station_fast_plugs : 0;
        station->_plug_type_ids.push_back(id);
        station->_plug_counts.push_back(plugs);
        station->_available_plugs.push_back(plugs);
        station->_power_levels.push_back(static_cast<float>(power));
        station->_power_sources.push_back(source);
        // W divided by Wh per mile times 60 gives miles per minute. For 60000 W at 300 Wh per
        // mile, that is 3.33 miles per minute.
        station->_range_rates.push_back(static_cast<float>(power / (flow_settings.EV_default_Wh_per_mile * 60.0)));
    }
    const Network_Components::Types::Indexed_Point entry{
        Network_Components::Types::Point(location->x, location->y), station->_index};
    // Exclusive for the list appends and all three index inserts, so holders of the shared lock
    // see the station either everywhere or nowhere.
    std::unique_lock<std::shared_mutex> indexes(_network.evcs_index_lock);
    _network.owned_ev_charging_stations.emplace_back(station);
    _network.ev_charging_stations.push_back(station);
    // A new station goes into the public, private and all indexes. Position 2 is left unchanged.
    _network.indexes->evcs_rtrees[public_index].insert(entry);
    _network.indexes->evcs_rtrees[private_index].insert(entry);
    _network.indexes->evcs_rtrees[all_index].insert(entry);
    return station;
}
} // namespace Implementations
} // namespace EV_Charging_Station_Components
