// The charging station's queue: plugs handed out highest type first, the charging step of every update
// interval with its energy and cost, servicing bays for ride-hailing fleets, wait estimates and the records.
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <utility>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/World.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/services/EV_Charging_Station_Generator_Implementation.h"
#include "traffic_simulator/services/EV_Charging_Station_Implementation.h"

namespace EV_Charging_Station_Components
{
namespace Types
{
// Maps each key to its text by enum value. A value outside PUBLIC to DOCK throws instead of
// indexing past the table.
std::string chargingStationTypeToString(Charging_Station_Type_Keys type)
{
    static const char* const texts[] = {"public", "private_tnc", "public_freight", "home", "work", "depot", "dock"};
    if (type < PUBLIC || type > DOCK)
        THROW_EXCEPTION("Forgot to write string convert for charging station type '" << int(type) << "'");
    return texts[type];
}

// For example, 7200 s gives hour 2, and 90000 s gives 25, clamped to 23.
std::size_t price_hour(float seconds)
{
    return static_cast<std::size_t>(std::min(23.0f, std::floor(seconds / 3600.0f)));
}

// Maps each key to its text by enum value. A value outside PERSONAL to FREIGHT throws.
std::string chargingFleetTypeToString(Charging_Fleet_Type_Keys type)
{
    static const char* const texts[] = {"personal", "tnc", "freight"};
    if (type < PERSONAL || type > FREIGHT)
        THROW_EXCEPTION("Forgot to write string convert for charging fleet type '" << int(type) << "'");
    return texts[type];
}
} // namespace Types

namespace Implementations
{
namespace
{
// Every station event runs in this sub-iteration, and update_charge_level throws if called in any
// other.
constexpr int station_sub_iteration = 2000;

float now() { return static_cast<float>(velmora::Current_Time_t().value()); }

// The absolute time dt seconds from now.
float future_time(float dt) { return static_cast<float>(velmora::Future_Time(units::time::second_t(dt)).value()); }

// The simulation step dt seconds from now, used to schedule events.
int future_step(float dt) { return static_cast<int>(velmora::Future_Step(units::time::second_t(dt))); }

// A time still at its "not yet" value of -1.
bool unset(float t) { return std::fabs(t + 1.0f) <= std::numeric_limits<float>::epsilon(); }
} // namespace

// The first entry in an empty queue schedules update_charge_level one second ahead. The event
// stops itself once the queue is empty, so a later first entry starts it again. The returned
// reference stays valid while the entry is queued, since the queue owns it by unique_ptr.
Charging_and_Servicing_Info&
EV_Charging_Station_Implementation::_append(std::unique_ptr<Charging_and_Servicing_Info> entry)
{
    _queue.push_back(std::move(entry));
    if (_queue.size() == 1)
        Load_Event<EV_Charging_Station_Implementation>(&update_charge_level, future_step(1), station_sub_iteration);
    return *_queue.back();
}

std::int32_t EV_Charging_Station_Implementation::_find_available_charger()
{
    // Scans from the last plug type to the first, so the highest-indexed type with a free plug is
    // taken.
    for (auto i = static_cast<std::int32_t>(_available_plugs.size()) - 1; i >= 0; --i)
        if (_available_plugs[i] > 0)
        {
            --_available_plugs[i];
            return i;
        }
    // Callers must make sure some plug is free. _hand_free_plugs checks this before each call.
    THROW_EXCEPTION("Type of charger checked only when available.");
}

void EV_Charging_Station_Implementation::_add_to_charging_queue(Charging_Vehicle* vehicle, float leave_by,
                                                                bool record_flag,
                                                                Types::Charging_Fleet_Type_Keys fleet_type)
{
    // Only vehicles with a powertrain may queue for charging.
    if (vehicle->_powertrain == nullptr) THROW_EXCEPTION("Do not add non-EVs to charging queue");
    auto entry = std::make_unique<Charging_and_Servicing_Info>();
    entry->vehicle = vehicle;
    entry->time_in = now();
    entry->leave_by = leave_by;
    // Battery and energy at arrival are kept for the record written when the vehicle leaves.
    entry->battery_in = vehicle->_powertrain->_state_of_charge;
    entry->energy_in = vehicle->_powertrain->_battery_level;
    entry->record_flag = record_flag;
    entry->fleet_type = fleet_type;
    entry->is_freight = vehicle->_is_freight;
    // Only ride-hailing entries carry a range and use the TNC paths for charging and leaving.
    if (fleet_type == Types::TNC)
    {
        entry->is_tnc = true;
        entry->range_in = vehicle->_remaining_range;
    }
    // The entry is filled before the lock is taken, and only the append and the plug hand-out run
    // under it.
    velmora::ScopedLock lock(_lock);
    _append(std::move(entry));
    // A vehicle that waits here already comes first.
    _hand_free_plugs();
}

void EV_Charging_Station_Implementation::_hand_free_plugs()
{
    // Plugs go to entries in arrival order, so an earlier vehicle is served before a later one.
    // The loop returns as soon as no plug of any type is free.
    for (auto& queued : _queue)
    {
        if (std::none_of(_available_plugs.begin(), _available_plugs.end(), [](std::int32_t n) { return n > 0; }))
            return;
        Charging_and_Servicing_Info& entry = *queued;
        // Entries already charging, vehicles without a powertrain, cleaning-only visits and bay
        // entries never take a plug here.
        if (entry.charging || entry.vehicle->_powertrain == nullptr || entry.cleaning_only || entry.waiting_for_bay ||
            entry.in_service)
            continue;
        entry.charger = _find_available_charger();
        entry.charging = true;
        entry.charge_start = now();
    }
}

// Adds one step of energy and cost. dt is capped at the update interval, so a charge that began
// mid-interval counts only its own seconds. For 50000 W over 300 s, that is 4166.7 Wh, and at a
// price of 0.2 per kWh it costs 0.83. The battery level is clamped to capacity.
void EV_Charging_Station_Implementation::_update_battery_level_and_cost(Charging_and_Servicing_Info& entry)
{
    const float t = now();
    const float dt = std::min(_update_interval, t - entry.charge_start);
    const float energy = _power_levels.at(entry.charger) * dt / 3600.0f;
    entry.charged_money += _hourly_prices.at(Types::price_hour(t)) * energy / 1000.0f;
    EV_Powertrain_Charge_State& powertrain = *entry.vehicle->_powertrain;
    powertrain._battery_level = std::min(powertrain._battery_capacity, powertrain._battery_level + energy);
    powertrain._state_of_charge = powertrain._battery_level / powertrain._battery_capacity * 100.0f;
    // A ride-hailing vehicle's range follows its new state of charge as a share of its full range.
    if (entry.is_tnc)
        entry.vehicle->_remaining_range = powertrain._state_of_charge * entry.vehicle->_full_range / 100.0f;
}

// True when the vehicle should leave: a full battery, its target state of charge, or a next update
// at or past leave_by. A charge not yet started is never finished.
bool EV_Charging_Station_Implementation::_charge_vehicle(Charging_and_Servicing_Info& entry)
{
    if (unset(entry.charge_start)) return false;
    _update_battery_level_and_cost(entry);
    const EV_Powertrain_Charge_State& powertrain = *entry.vehicle->_powertrain;
    return powertrain._battery_level >= powertrain._battery_capacity ||
           powertrain._state_of_charge >= powertrain._target_state_of_charge ||
           future_time(_update_interval) >= entry.leave_by;
}

// A service or cleaning visit ends once its duration has passed since service_start, and marks
// service_done. A charge alone ends the stay only when the vehicle is not in a bay.
bool EV_Charging_Station_Implementation::_charge_TNC_vehicle(Charging_and_Servicing_Info& entry)
{
    bool charged = false;
    if (entry.charging)
    {
        _update_battery_level_and_cost(entry);
        charged = entry.vehicle->_powertrain->_state_of_charge >= entry.vehicle->_charge_to_level;
    }
    if (!unset(entry.service_start))
    {
        const float duration = entry.cleaning_only ? entry.vehicle->_cleaning_duration : entry.vehicle->_service_duration;
        if (now() - entry.service_start >= duration)
        {
            entry.service_done = true;
            return true;
        }
    }
    return charged && !entry.in_service;
}

// Runs every update interval while the queue has entries. It charges, adds plugs for long waits
// and collects the vehicles that leave. Removal happens after the lock is released, because each
// removal function takes the lock itself.
void EV_Charging_Station_Implementation::update_charge_level(EV_Charging_Station_Implementation* self,
                                                             velmora::Event_Response& response)
{
    velmora::World* world = velmora::World::Instance();
    if (world->current_revision()._sub_iteration != station_sub_iteration) THROW_EXCEPTION("Unexpected behavior");
    std::vector<std::pair<Charging_Vehicle*, bool>> leaving; // vehicle, finished servicing visit
    {
        velmora::ScopedLock lock(self->_lock);
        if (self->_queue.empty())
        {
            // An empty queue schedules no further sub-iteration, which ends this station's event
            // until _append starts it again.
            response.next_sub_iteration = 0xFFFFFFFFu;
            response.next_iteration = world->num_iterations();
            return;
        }
        // The time of the next update. Non-TNC vehicles whose leave_by falls at or before it leave
        // now.
        const float until_next = future_time(self->_update_interval);
        const bool ask_generator = Traffic_Simulator::flow_settings.GENERATE_EVCS && generator != nullptr;
        self->_hand_free_plugs();
        for (auto& queued : self->_queue)
        {
            Charging_and_Servicing_Info& entry = *queued;
            bool leave = false;
            // Only entries still waiting for a plug ask the generator. Any plug added is handed
            // out at once, in queue order.
            if (!entry.charging && !entry.in_service && !entry.waiting_for_bay && ask_generator &&
                self->_plugs_added_for(entry))
                self->_hand_free_plugs();
            if (entry.charging || entry.in_service)
                leave = entry.is_tnc ? self->_charge_TNC_vehicle(entry) : self->_charge_vehicle(entry);
            // A non-TNC vehicle leaves by its leave_by deadline even if it never got a plug.
            if (!entry.is_tnc && !leave) leave = until_next >= entry.leave_by;
            if (!leave) continue;
            // A finished bay visit leaves through the service queue. Other bay entries stay, and
            // the rest leave through the charging queue.
            if (entry.service_done)
                leaving.emplace_back(entry.vehicle, true);
            else if (!entry.in_service && !entry.waiting_for_bay)
                leaving.emplace_back(entry.vehicle, false);
        }
    }
    for (const auto& [vehicle, serviced] : leaving)
    {
        if (serviced)
            self->_remove_TNC_from_service_queue(vehicle);
        else
            self->_remove_from_charging_queue(vehicle);
    }
    response.next_sub_iteration = station_sub_iteration;
    // The next update comes one interval later.
    response.next_iteration = future_step(self->_update_interval);
}

// The generator may raise a count in a copy. Each change is applied to both the station's counts
// and its free plugs, so an added plug is free at once. Minutes waited are counted from time_in.
bool EV_Charging_Station_Implementation::_plugs_added_for(const Charging_and_Servicing_Info& entry)
{
    std::vector<std::int32_t> counts = _plug_counts;
    const bool added = generator->_update_plugs((now() - entry.time_in) / 60.0f, counts);
    for (std::size_t i = 0; i < counts.size(); ++i)
    {
        _available_plugs.at(i) += counts[i] - _plug_counts[i];
        _plug_counts[i] = counts[i];
    }
    return added;
}

void EV_Charging_Station_Implementation::_remove_from_charging_queue(Charging_Vehicle* vehicle)
{
    velmora::ScopedLock lock(_lock);
    auto found = std::find_if(_queue.begin(), _queue.end(), [vehicle](const auto& e) { return e->vehicle == vehicle; });
    // A vehicle not in the queue is ignored.
    if (found == _queue.end()) return;
    Charging_and_Servicing_Info& entry = **found;
    // A freight vehicle waiting on this charge goes on with its trip.
    if (entry.is_freight && vehicle->_powertrain != nullptr && vehicle->_powertrain->_waiting_for_charge)
    {
        vehicle->_powertrain->_waiting_for_charge = false;
        vehicle->_resume_after_charging();
    }
    vehicle->_charging_station = nullptr;
    // The powertrain's station is cleared only if it points here.
    if (vehicle->_powertrain != nullptr && vehicle->_powertrain->_station == this) vehicle->_powertrain->_station = nullptr;
    if (entry.is_tnc) vehicle->_end_charging();
    // The plug this vehicle used is free again before the remaining plugs are handed out.
    if (entry.charging) ++_available_plugs.at(entry.charger);
    _set_charging_record(entry);
    _queue.erase(found);
    // The freed plug goes to the next waiting entry.
    _hand_free_plugs();
}

// The caller must have seen a free bay, since the count is decremented without a check.
void EV_Charging_Station_Implementation::_take_service_bay(Charging_and_Servicing_Info& entry)
{
    --_free_service_bays;
    entry.in_service = true;
    entry.waiting_for_bay = false;
    entry.service_start = now();
    if (entry.cleaning_only) return;
    // Charged on the most powerful plug type the station has plugs of; a station without plugs does not charge.
    const std::int32_t plug = _fastest_plug_type();
    if (plug < 0) return;
    // Bay charging uses the plug type's power without taking a plug from _available_plugs.
    entry.charger = plug;
    entry.charging = true;
    entry.charge_start = entry.service_start;
}

void EV_Charging_Station_Implementation::_add_TNC_to_service_queue(Charging_Vehicle* vehicle, float time,
                                                                   bool record_flag, bool is_tnc, bool cleaning_only)
{
    auto entry = std::make_unique<Charging_and_Servicing_Info>();
    entry->vehicle = vehicle;
    entry->is_tnc = is_tnc;
    entry->fleet_type = Types::TNC;
    entry->waiting_for_bay = true;
    entry->leave_by = time;
    entry->record_flag = record_flag;
    entry->cleaning_only = cleaning_only;
    entry->time_in = now();
    if (vehicle->_powertrain != nullptr)
    {
        entry->range_in = vehicle->_remaining_range;
        entry->battery_in = vehicle->_powertrain->_state_of_charge;
        entry->energy_in = vehicle->_powertrain->_battery_level;
    }
    velmora::ScopedLock lock(_lock);
    Charging_and_Servicing_Info& queued = _append(std::move(entry));
    // Without a free bay the entry waits until a service visit ends.
    if (_free_service_bays > 0) _take_service_bay(queued);
}

void EV_Charging_Station_Implementation::_remove_TNC_from_service_queue(Charging_Vehicle* vehicle)
{
    velmora::ScopedLock lock(_lock);
    auto found = std::find_if(_queue.begin(), _queue.end(), [vehicle](const auto& e) { return e->vehicle == vehicle; });
    if (found == _queue.end()) return;
    Charging_and_Servicing_Info& entry = **found;
    ++_free_service_bays;
    _set_tnc_service_record(entry);
    // A charging record is written only if the visit charged.
    if (vehicle->_powertrain != nullptr && entry.charging) _set_charging_record(entry);
    vehicle->_charging_station = nullptr;
    vehicle->_end_servicing();
    // The first entry after the leaving one that waits for a bay gets the freed bay.
    for (auto later = found + 1; later != _queue.end(); ++later)
        if ((*later)->waiting_for_bay)
        {
            _take_service_bay(**later);
            break;
        }
    _queue.erase(found);
}

// Ties keep the lower index, because the comparison is strict.
std::int32_t EV_Charging_Station_Implementation::_fastest_plug_type(bool with_plugs) const
{
    std::int32_t fastest = -1;
    for (std::size_t i = 0; i < _power_levels.size(); ++i)
        if ((!with_plugs || _plug_counts.at(i) > 0) && (fastest < 0 || _power_levels[i] > _power_levels[fastest]))
            fastest = static_cast<std::int32_t>(i);
    return fastest;
}

std::int32_t EV_Charging_Station_Implementation::_get_number_of_vehicles_at_charger()
{
    velmora::ScopedLock lock(_lock);
    // The queue minus occupied bays: the vehicles charging or waiting for a plug.
    return static_cast<std::int32_t>(_queue.size()) - (_service_bays - _free_service_bays);
}

// Seconds to reach the target: missing Wh divided by W, times 3600. For a target of 80% of 60000
// Wh, a level of 30000 Wh and a 50000 W plug, that is 1296 s. Non-ride-hailing charges are capped
// by the time left until leave_by. A plug index out of range is logged and throws.
float EV_Charging_Station_Implementation::_time_to_finish(const Charging_and_Servicing_Info& entry,
                                                         std::int32_t plug) const
{
    if (plug < 0 || plug >= static_cast<std::int32_t>(_power_levels.size()))
    {
        velmora::Velmora_Logging_Interface::errorStream() << "Charger Type: " << plug;
        velmora::Velmora_Logging_Interface::errorStream()
            << "Size of plug types from input supply: " << _power_levels.size();
        THROW_EXCEPTION("Incorrect plug assignment perhaps, identified when trying to quantify wait time at EVCS.");
    }
    const EV_Powertrain_Charge_State& powertrain = *entry.vehicle->_powertrain;
    if (entry.is_tnc)
        return (entry.vehicle->_charge_to_level / 100.0f * powertrain._battery_capacity - powertrain._battery_level) /
               _power_levels[plug] * 3600.0f;
    return std::min((powertrain._target_state_of_charge / 100.0f * powertrain._battery_capacity -
                     powertrain._battery_level) /
                        _power_levels[plug] * 3600.0f,
                    entry.leave_by - now());
}

float EV_Charging_Station_Implementation::_get_wait_time(int extra_fast_plugs)
{
    // This call locks on its own, so it runs before the lock below is taken.
    const std::int32_t at_station = _get_number_of_vehicles_at_charger();
    const float t = now();
    // An extra plug is of the station's most powerful plug type; a station without plug types has none to add.
    const std::int32_t fast = _fastest_plug_type(false);
    // Plug counts grow under the lock while vehicles search (the generator) and wait (the station's event).
    velmora::ScopedLock lock(_lock);
    std::int32_t plugs = 0;
    for (std::int32_t count : _plug_counts) plugs += count;
    // If the vehicles, less the extra plugs, fit within the plugs, there is no wait.
    if (at_station - extra_fast_plugs < plugs) return 0;
    // Each slot is a time a plug comes free, plus its type. Extra plugs are free now.
    std::deque<std::pair<float, std::int32_t>> slots(fast < 0 ? 0 : extra_fast_plugs, {t, fast});
    // For example, with charging A done in 600 s, charging B in 900 s and waiting C: C takes A's
    // slot and returns at 600 plus C's time, so the wait is the lesser of 900 and that.
    for (const auto& entry : _queue)
    {
        if (entry->charging)
            slots.emplace_back(future_time(_time_to_finish(*entry, entry->charger)), entry->charger);
        else if (!slots.empty())
        {
            const auto [free_at, plug] = slots.front();
            slots.pop_front();
            slots.emplace_back(free_at + _time_to_finish(*entry, plug), plug);
        }
    }
    // No slots means nothing ever frees, and this reports no wait.
    if (slots.empty()) return 0;
    float earliest = slots.front().first;
    for (const auto& slot : slots) earliest = std::min(earliest, slot.first);
    return earliest - t;
}

void EV_Charging_Station_Implementation::_set_charging_record(const Charging_and_Servicing_Info& entry)
{
    const EV_Powertrain_Charge_State& powertrain = *entry.vehicle->_powertrain;
    EV_Charging_Record_Implementation record;
    record.station_id = _id;
    record.location_id = _location != nullptr ? _location->uuid : -1;
    record.fleet_type = entry.fleet_type;
    record.station_type = _station_type;
    record.has_residential_charging = powertrain._has_residential_charging;
    record.vehicle = entry.vehicle;
    // A vehicle that never got a plug records an input power of -1.
    record.input_power = entry.charger >= 0 ? _power_levels.at(entry.charger) : -1.0f;
    record.time_in = entry.time_in;
    record.time_out = now();
    // A charge that never started records its start at time_out.
    record.time_start = unset(entry.charge_start) ? record.time_out : entry.charge_start;
    record.energy_in = entry.energy_in;
    record.energy_out = powertrain._battery_level;
    record.battery_in = entry.battery_in;
    record.battery_out = powertrain._state_of_charge;
    record.charged_money = entry.charged_money;
    if (entry.is_tnc)
    {
        record.range_in = entry.range_in;
        record.range_out = entry.vehicle->_remaining_range;
    }
    // negative_battery carries the entry's record_flag.
    record.negative_battery = entry.record_flag;
    if (record_sink != nullptr) record_sink->_Add_EV_Station_Charging_Record(record);
}

void EV_Charging_Station_Implementation::_set_tnc_service_record(const Charging_and_Servicing_Info& entry)
{
    if (record_sink == nullptr) return;
    // Fields in order: station id, vehicle, time in, start as service_start, time out now,
    // cleaning_only, and artificial_move as record_flag.
    record_sink->_Add_TNC_Service_Record(
        {_id, entry.vehicle, entry.time_in, entry.service_start, now(), entry.cleaning_only, entry.record_flag});
}
} // namespace Implementations
} // namespace EV_Charging_Station_Components
