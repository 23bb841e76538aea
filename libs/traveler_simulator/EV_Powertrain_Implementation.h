/*
 * Decides when and where an electric vehicle charges and estimates what a station visit costs.
 * _make_charging_decision checks whether the battery, minus the energy needed to reach the next
 * car trip, stays above the reserve. If it does not, the method picks a station and sets
 * _target_state_of_charge; _schedule_charging_activity then turns that station into a charging
 * activity in the person's schedule. Station search first lets _check_for_no_evcs seed a station
 * when none exists. It then gathers the nearest stations from the network's R-trees under
 * evcs_index_lock, scores them with _get_evcs_cost, and may let the station generator replace the
 * winner with a newly built station.
 */
#pragma once
// The battery of an electric vehicle: the energy used on each link, the decision whether and where to charge
// before the next trip, the station choice of personal, freight and ride-hailing vehicles, and the charging
// at home that runs while the vehicle is parked there.
//
// The decisions are templates over the model's master type: they read the person's schedule, the skims and
// the charging plan class, which live above this folder.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <vector>

#include "core/Logger.h"
#include "core/Memory_Allocation.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Control.h"
#include "repository/Spatial_Index.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Network_Spatial_Indexes.h"
#include "traffic_simulator/services/EV_Charging_Station_Generator_Implementation.h"
#include "traffic_simulator/services/EV_Charging_Station_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_simulator/Person_Base.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace Vehicle_Components::Implementations
{
// Energies in Wh, states of charge and the reserve in percent; _has_residential_charging is the home charger.
class EV_Powertrain_Implementation : public EV_Charging_Station_Components::Implementations::EV_Powertrain_Charge_State
{
public:
    using Charging_Record = EV_Charging_Station_Components::Implementations::EV_Charging_Record_Implementation;
    using Station = EV_Charging_Station_Components::Implementations::EV_Charging_Station_Implementation;
    using Generator = EV_Charging_Station_Components::Implementations::EV_Charging_Station_Generator_Implementation;
    using Zone = Zone_Components::Implementations::Zone_Implementation;
    using Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;
    using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;

    // Positions of the network's station indexes.
    enum Station_Index : std::size_t
    {
        // Each value indexes network.indexes->evcs_rtrees; _get_container_of_nearby_evcs picks one
        // per vehicle.
        PUBLIC_STATIONS = 0,
        TNC_STATIONS = 1,
        FREIGHT_STATIONS = 2,
        ALL_STATIONS = 3
    };

    float _energy_used = 0;     // Wh since the start of the run
    float _miles_driven = 0;    // since the start of the run
    float _first_departure = 0; // s, departure of the trip whose first link was driven first
    float _reserve = 0;         // % of the capacity kept in hand
    Vehicle_Implementation* _vehicle = nullptr;
    bool _charging_at_home = false;
    // The charging at home in progress: its start time, rate (input_power, Wh per hour) and energy at start.
    std::unique_ptr<Charging_Record> _home_charging_record;

    // The unit at the plan's current position (the link just left) gets the battery's energy and state of
    // charge on entering it and the energy used on it; the battery loses that energy.
    void calculate_energy_use_on_current_link();
    // The default rate, or after more than 5 miles the measured one when it is higher.
    float _wh_per_mile() const;
    // Energy of the unit at position i of the plan's trajectory by the built-in regression.
    float _regression_energy(const Movement_Plan_Components::Implementations::Movement_Plan_Implementation& plan,
                             std::size_t i) const;
    // The 46 features of the energy model for the unit at position i.
    std::vector<float> _inference_features(
        const Movement_Plan_Components::Implementations::Movement_Plan_Implementation& plan, std::size_t i) const;
    // Dollars per hour of a single-occupancy trip.
    static float _vot_sov();
    // Minutes and money of a ride-hailing vehicle's visit to the station.
    float _get_fleet_veh_cost_to_evcs(Station* station, bool extra_fast_plug) const;

    // The station to stop at before the person's next trip, or none.
    template <class MasterType> Station* _make_charging_decision();
    // Puts a charging stop at the station into the person's plan after the current activity.
    template <class MasterType> void _schedule_charging_activity(Station* station);
    template <class MasterType>
    Station* _find_nearest_charging_station(const Zone* origin, const Zone* destination, float origin_x,
                                            float origin_y, float destination_x, float destination_y);
    template <class MasterType> Station* _find_nearest_charging_station_fleet(Location* location);
    // Appends the five stations nearest to the point from the index the vehicle may use.
    template <class MasterType> void _get_container_of_nearby_evcs(float x, float y, std::vector<Station*>& stations) const;
    template <class MasterType> void _check_for_no_evcs(const Zone* zone, float x, float y);
    // Minutes by the scenario's station selection strategy.
    template <class MasterType>
    float _get_evcs_cost(Station* station, const Zone* origin, const Zone* destination, bool extra_fast_plug) const;
    template <class MasterType> float _estimate_charge_price(Station* station, const Zone* origin) const;

private:
    // One auto level-of-service entry, read from the skim table for the current time.
    struct Auto_Skim
    {
        float time;     // s
        float distance; // miles
    };
    // Looks up origin and destination by their skim zone index, so both zones must be known to the
    // skims.
    template <class MasterType> static Auto_Skim _skim(const Zone* origin, const Zone* destination)
    {
        const auto* skims = MasterType::network->skims;
        const auto* table = skims->GetSkimTableForTime(now(), true);
        const auto* los = table->los(skims->Get_Zone_IDX(origin), skims->Get_Zone_IDX(destination));
        return {los->auto_los.auto_ttime, los->auto_los.auto_distance};
    }
    static float now() { return static_cast<float>(velmora::Current_Time_t().value()); }
    static bool drives_to_transit(Mode mode) { return Vehicle_Components::Types::is_drive_to_transit(mode); }
    // Activity types 0 and 1 are treated as being at home.
    static bool at_home(std::int32_t type) { return type == 0 || type == 1; }
    // The activity type that marks a charging stop; it is used both to recognise existing stops
    // and to cap the look-ahead.
    static constexpr std::int32_t ev_charging = 23;
    // The nearest activity location to the point that has links and no station.
    template <class MasterType> static Location* _free_location_near(float x, float y);
    template <class MasterType> EV_Charging_Station_Components::Implementations::EVCS_Request _evcs_request(const Zone* zone);
};

// Returns null whenever a stop is not needed or cannot be placed. This includes a vehicle without
// a person or plan, consumption-only runs, drive-to-transit legs, staying at a home with a
// charger, already charging, and a next activity that charges or is at a home with a charger.
template <class MasterType> EV_Powertrain_Implementation::Station* EV_Powertrain_Implementation::_make_charging_decision()
{
    using Person = typename MasterType::person_type;
    using Plan = typename MasterType::activity_plan_state_type;
    const auto& settings = Traffic_Simulator::flow_settings;
    if (_vehicle == nullptr || _vehicle->person == nullptr || !_vehicle->charging_decisions ||
        settings.EV_consumption_only || _vehicle->movement_plan == nullptr)
        return nullptr;
    const auto& trip = *_vehicle->movement_plan;
    auto* current = static_cast<Plan*>(trip.activity_plan);
    if (current == nullptr || current->location == nullptr || drives_to_transit(trip.mode)) return nullptr;
    auto* person = static_cast<Person*>(_vehicle->person);
    if (current->location == person->household->Home_Location() && _has_residential_charging) return nullptr;
    if (current->activity_type == ev_charging) return nullptr;
    Plan* next = person->scheduler->next_activity_plan(current, false);
    if (next == nullptr || next->activity_type == ev_charging ||
        (at_home(next->activity_type) && _has_residential_charging) || drives_to_transit(next->mode))
        return nullptr;

    const Location& here = *current->location;
    // Without a located car trip next, the needed energy cannot be estimated, so the vehicle
    // charges near its current location up to 80%.
    if (next->location == nullptr || next->mode != Vehicle_Components::Types::SOV)
    {
        _target_state_of_charge = 80;
        return _find_nearest_charging_station<MasterType>(here.zone, here.zone, here.x, here.y, here.x, here.y);
    }
    const float rate = _wh_per_mile();
    // Example: 300 Wh/mile over a 20-mile skim gives 6000 Wh. With a 60000 Wh battery and a 10%
    // reserve (6000 Wh), a level of 11000 Wh leaves 5000 Wh, which is below the reserve, so a
    // station is sought.
    float need = rate * _skim<MasterType>(here.zone, next->location->zone).distance;
    const float reserve = _reserve * 0.01f * _battery_capacity;
    if (_battery_level - need >= reserve) return nullptr;

    Station* station = _find_nearest_charging_station<MasterType>(here.zone, next->location->zone, here.x, here.y,
                                                                   next->location->x, next->location->y);
    if (station == nullptr) return nullptr;
    if (!_has_residential_charging)
    {
        _target_state_of_charge = 80;
        return station;
    }
    // With a home charger, the target only has to cover the car trips up to the next home or
    // charging activity. Their distances are chained from location to location, and legs without a
    // location or not by car are skipped without moving previous.
    const Location* previous = next->location;
    for (Plan* later = person->scheduler->next_activity_plan(next, false); later != nullptr;
         later = person->scheduler->next_activity_plan(later, false))
    {
        if (later->location == nullptr || later->mode != Vehicle_Components::Types::SOV) continue;
        need += rate * _skim<MasterType>(previous->zone, later->location->zone).distance;
        previous = later->location;
        if (later->activity_type == ev_charging || at_home(later->activity_type)) break;
    }
    // Example: need 18000 Wh plus reserve 6000 Wh on a 60000 Wh battery gives 40%; the target
    // never exceeds 80%.
    _target_state_of_charge = std::min(80.0f, (need + reserve) * 100.0f / _battery_capacity);
    return station;
}

// Appends a charge activity that starts when the current activity ends. It does nothing under the
// same home, charging and transit conditions as the decision, and also when there is no next
// activity.
template <class MasterType> void EV_Powertrain_Implementation::_schedule_charging_activity(Station* station)
{
    using Person = typename MasterType::person_type;
    using Plan = typename MasterType::activity_plan_state_type;
    using Charge_Plan = typename MasterType::charge_vehicle_activity_plan_type;
    if (_vehicle == nullptr || _vehicle->person == nullptr || _vehicle->movement_plan == nullptr) return;
    const auto& trip = *_vehicle->movement_plan;
    auto* current = static_cast<Plan*>(trip.activity_plan);
    if (current == nullptr || current->location == nullptr || current->activity_type == ev_charging ||
        drives_to_transit(trip.mode))
        return;
    auto* person = static_cast<Person*>(_vehicle->person);
    auto& scheduler = *person->scheduler;
    Plan* next = scheduler.next_activity_plan(current, false);
    if (next != nullptr && (next->activity_type == ev_charging || drives_to_transit(next->mode))) return;
    if ((current->location == person->household->Home_Location() && _has_residential_charging) || next == nullptr)
        return;

    // 6600 W is used when no plug is free. Otherwise the loop takes the power level of the
    // highest-indexed plug type with a free plug, reading it under the station's lock.
    float power = 6600; // W
    {
        velmora::ScopedLock lock(station->_lock);
        for (auto i = static_cast<std::int64_t>(station->_available_plugs.size()) - 1; i >= 0; --i)
            if (station->_available_plugs[static_cast<std::size_t>(i)] > 0)
            {
                power = station->_power_levels.at(static_cast<std::size_t>(i));
                break;
            }
    }
    // Example: an 80% target on 60000 Wh is 48000 Wh. At a level of 30000 Wh and 6600 W, the 18000
    // Wh take about 9818 s, so the stop is capped at 7200 s.
    const float wanted = std::min(_target_state_of_charge, 100.0f) * 0.01f * _battery_capacity - _battery_level;
    const float duration = std::min(7200.0f, wanted / power * 3600.0f);

    _station = station;
    Charge_Plan* plan = velmora::Allocate<Charge_Plan>();
    plan->planner = person->planner;
    // The sequence number is offset by 100 from the current activity count.
    plan->sequence_number = scheduler.activity_count + 100;
    plan->creation_time = now();
    const float end = current->start_time + current->duration;
    const float to_station = MasterType::network->Get_TTime(current->location, station->_location,
                                                            Vehicle_Components::Types::SOV, end, false, false);
    // Departure is the end of the current activity, and arrival adds the car travel time to the
    // station at that moment.
    plan->_Initialize_Charge(station->_location, end, end + to_station, duration);
    plan->_Schedule_Activity_Events();
    {
        // Other threads may read the activity list, so the push happens under the scheduler's
        // container lock.
        velmora::ScopedLock lock(scheduler.container_lock);
        scheduler.activities.push_back(plan);
    }
    ++scheduler.activity_count;
}

template <class MasterType>
void EV_Powertrain_Implementation::_get_container_of_nearby_evcs(float x, float y, std::vector<Station*>& stations) const
{
    const auto& settings = Traffic_Simulator::flow_settings;
    // Index choice in order: ride-hailing vehicles use TNC stations, or all stations when fleets
    // may use public chargers. Otherwise private-charger access for personal vehicles opens all
    // stations, even for freight. Otherwise freight vehicles use freight stations. Every other
    // vehicle uses public stations.
    Station_Index index = PUBLIC_STATIONS;
    if (_vehicle != nullptr && _vehicle->is_tnc_vehicle)
        index = settings.Public_Charger_Access_For_Fleets ? ALL_STATIONS : TNC_STATIONS;
    else if (settings.Private_Charger_Access_For_PVs)
        index = ALL_STATIONS;
    else if (_vehicle != nullptr && _vehicle->_is_freight)
        index = FREIGHT_STATIONS;
    const auto& network = *MasterType::network;
    const std::size_t before = stations.size();
    {
        std::shared_lock<std::shared_mutex> lock(network.evcs_index_lock);
        const auto& rtree = network.indexes->evcs_rtrees.at(index);
        // Up to five nearest stations are appended under the shared lock; the call throws if the
        // query added none.
        for (auto it = rtree.qbegin(boost::geometry::index::nearest(Network_Components::Types::Point(x, y), 5));
             it != rtree.qend(); ++it)
            stations.push_back(network.ev_charging_stations.at(static_cast<std::size_t>(it->second)));
    }
    if (stations.size() == before) THROW_EXCEPTION("No private charging network AND no public_charger_access.");
}

// Station locations are collected first under the index lock. Then every activity location is
// walked in distance order until one has links and no station, giving null if none does.
template <class MasterType>
EV_Powertrain_Implementation::Location* EV_Powertrain_Implementation::_free_location_near(float x, float y)
{
    const auto& network = *MasterType::network;
    std::set<const Location*> taken;
    {
        std::shared_lock<std::shared_mutex> lock(network.evcs_index_lock);
        for (const Station* s : network.ev_charging_stations) taken.insert(s->_location);
    }
    const auto& rtree = network.indexes->location_rtree;
    for (auto it = rtree.qbegin(boost::geometry::index::nearest(Network_Components::Types::Point(x, y),
                                                                static_cast<unsigned>(rtree.size())));
         it != rtree.qend(); ++it)
    {
        Location* location = network.activity_locations.at(static_cast<std::size_t>(it->second));
        if (taken.count(location) == 0 && (!location->origin_links.empty() || !location->destination_links.empty()))
            return location;
    }
    return nullptr;
}

// The cost callback captures this, so the request is valid only while this powertrain exists.
template <class MasterType>
EV_Charging_Station_Components::Implementations::EVCS_Request EV_Powertrain_Implementation::_evcs_request(const Zone* zone)
{
    EV_Charging_Station_Components::Implementations::EVCS_Request request;
    request.battery_capacity = _battery_capacity;
    request.battery_level = _battery_level;
    if (_vehicle != nullptr && _vehicle->is_tnc_vehicle)
        request.station_cost = [this](Station* s, bool extra) { return _get_fleet_veh_cost_to_evcs(s, extra); };
    else
        request.station_cost = [this, zone](Station* s, bool extra)
        { return _get_evcs_cost<MasterType>(s, zone, zone, extra); };
    return request;
}

// Seeds one station near the point when the generator has not yet seeded for this kind of vehicle,
// or when no station exists. The check repeats under _seeding_lock so that only one worker seeds.
// Seeding always marks the fleet side as seeded, and marks the personal side only for a personal
// vehicle.
template <class MasterType> void EV_Powertrain_Implementation::_check_for_no_evcs(const Zone* zone, float x, float y)
{
    const auto& settings = Traffic_Simulator::flow_settings;
    Generator* generator = Station::generator;
    if (!settings.GENERATE_EVCS || generator == nullptr) return;
    const bool fleet = _vehicle != nullptr && _vehicle->is_tnc_vehicle;
    const auto needed = [&]
    {
        if (fleet ? !generator->_fleet_seeded ||
                        (!generator->_personal_seeded && settings.Public_Charger_Access_For_Fleets)
                  : !generator->_personal_seeded ||
                        (!generator->_fleet_seeded && settings.Private_Charger_Access_For_PVs))
            return true;
        std::shared_lock<std::shared_mutex> lock(MasterType::network->evcs_index_lock);
        return MasterType::network->ev_charging_stations.empty();
    };
    if (!needed()) return;
    // Asked again under the lock: another worker may have seeded meanwhile.
    velmora::ScopedLock once(generator->_seeding_lock);
    if (!needed()) return;
    Location* location = _free_location_near<MasterType>(x, y);
    if (location == nullptr) return;
    generator->_generate_evcs(location, nullptr, _evcs_request<MasterType>(zone));
    generator->_fleet_seeded = true;
    if (!fleet) generator->_personal_seeded = true;
}

// Candidates come from up to five stations near the origin and five near the destination, which
// may overlap. Personal vehicles take the cheapest station they can reach while keeping the
// reserve. When every candidate is out of reach, and for freight, the station nearest the origin
// is kept.
template <class MasterType>
EV_Powertrain_Implementation::Station* EV_Powertrain_Implementation::_find_nearest_charging_station(
    const Zone* origin, const Zone* destination, float origin_x, float origin_y, float destination_x,
    float destination_y)
{
    _check_for_no_evcs<MasterType>(origin, origin_x, origin_y);
    std::vector<Station*> candidates;
    _get_container_of_nearby_evcs<MasterType>(origin_x, origin_y, candidates);
    _get_container_of_nearby_evcs<MasterType>(destination_x, destination_y, candidates);
    // front() cannot run on an empty vector, because each gathering call throws when it adds
    // nothing.
    Station* answer = candidates.front();
    if (_vehicle == nullptr || !_vehicle->_is_freight)
    {
        const float rate = _wh_per_mile();
        const float reserve = _reserve * 0.01f * _battery_capacity;
        float best = std::numeric_limits<float>::max();
        for (Station* candidate : candidates)
        {
            if (reserve > _battery_level - rate * _skim<MasterType>(origin, candidate->_zone).distance) continue;
            const float cost = _get_evcs_cost<MasterType>(candidate, origin, destination, false);
            if (cost < best)
            {
                best = cost;
                answer = candidate;
            }
        }
    }
    Generator* generator = Station::generator;
    // The generator gets the location nearest the origin and the chosen station, and may return a
    // newly built station to use instead.
    if (Traffic_Simulator::flow_settings.GENERATE_EVCS && generator != nullptr)
    {
        const auto& locations = MasterType::network->indexes->location_rtree;
        auto nearest =
            locations.qbegin(boost::geometry::index::nearest(Network_Components::Types::Point(origin_x, origin_y), 1));
        if (nearest != locations.qend())
        {
            Location* here = MasterType::network->activity_locations.at(static_cast<std::size_t>(nearest->second));
            if (Station* built = generator->_generate_evcs(here, answer, _evcs_request<MasterType>(origin)))
                answer = built;
        }
    }
    return answer;
}

template <class MasterType>
EV_Powertrain_Implementation::Station* EV_Powertrain_Implementation::_find_nearest_charging_station_fleet(Location* location)
{
    _check_for_no_evcs<MasterType>(location->zone, location->x, location->y);
    std::vector<Station*> candidates;
    _get_container_of_nearby_evcs<MasterType>(location->x, location->y, candidates);
    // The lowest-cost station near the location wins; fleet cost is the visit's minutes and money
    // from _get_fleet_veh_cost_to_evcs.
    Station* chosen = nullptr;
    float best = std::numeric_limits<float>::max();
    for (Station* candidate : candidates)
    {
        const float cost = _get_fleet_veh_cost_to_evcs(candidate, false);
        if (cost < best)
        {
            best = cost;
            chosen = candidate;
        }
    }
    // Reached only when no cost falls below the float maximum, such as infinite or NaN costs; the
    // nearest station is used then.
    if (chosen == nullptr)
    {
        velmora::Velmora_Logging_Interface::warnStream()
            << "Costs for nearest EVCS seems absurd. Suggesting nearest EVCS by distance";
        if (candidates.empty()) THROW_EXCEPTION("No charging stations available in rtree");
        velmora::Velmora_Logging_Interface::errorStream()
            << "Please check if there are DCFC plugs in the Supply for fleet charging";
        chosen = candidates.front();
    }
    Generator* generator = Station::generator;
    if (Traffic_Simulator::flow_settings.GENERATE_EVCS && generator != nullptr)
        if (Station* built = generator->_generate_evcs(location, chosen, _evcs_request<MasterType>(location->zone)))
            chosen = built;
    return chosen;
}

// Cost in minutes by strategy. Freight vehicles and strategy 0 use the travel time to the station;
// 1 adds the wait. Strategies 2 to 5 start from the detour: 2 alone, 3 plus the wait, 4 plus the
// price, and 5 (and any negative value) plus both. Example: 10 minutes to the station, 15 from it
// and 20 direct give a 5-minute detour.
template <class MasterType>
float EV_Powertrain_Implementation::_get_evcs_cost(Station* station, const Zone* origin, const Zone* destination,
                                                   bool extra_fast_plug) const
{
    const std::int32_t strategy = Traffic_Simulator::flow_settings.EV_station_selection_strategy;
    if (strategy > 5) THROW_EXCEPTION("Station selection strategy is not selected properly!");
    const float a = _skim<MasterType>(origin, station->_zone).time / 60.0f;
    if ((_vehicle != nullptr && _vehicle->_is_freight) || strategy == 0) return a;
    const auto wait = [&] { return station->_get_wait_time(extra_fast_plug ? 1 : 0) / 60.0f; };
    if (strategy == 1) return a + wait();
    const float detour = a + _skim<MasterType>(station->_zone, destination).time / 60.0f -
                         _skim<MasterType>(origin, destination).time / 60.0f;
    // Dollars are turned into minutes by dividing by the single-occupancy value of time in dollars
    // per hour and multiplying by 60.
    const auto price = [&] { return _estimate_charge_price<MasterType>(station, origin) / _vot_sov() * 60.0f; };
    switch (strategy)
    {
    case 2:
        return detour;
    case 3:
        return detour + wait();
    case 4:
        return detour + price();
    default:
        return detour + wait() + price();
    }
}

// Prices the energy from the expected level on arrival up to the target, at the station's price
// for the hour of arrival, taken per kWh. Example: an 80% target on 60000 Wh is 48000 Wh. A 20000
// Wh level less 300 Wh/mile over 10 miles leaves 17000 Wh, so 31000 Wh at 0.3 per kWh costs 9.3.
template <class MasterType>
float EV_Powertrain_Implementation::_estimate_charge_price(Station* station, const Zone* origin) const
{
    const Auto_Skim to_station = _skim<MasterType>(origin, station->_zone);
    const std::size_t hour = EV_Charging_Station_Components::Types::price_hour(now() + to_station.time);
    const float energy = std::min(_target_state_of_charge, 100.0f) * 0.01f * _battery_capacity -
                         (_battery_level - _wh_per_mile() * to_station.distance);
    return energy * station->_hourly_prices.at(hour) / 1000.0f;
}
} // namespace Vehicle_Components::Implementations
