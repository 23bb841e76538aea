/*
 * Maps parking type texts to enum values and runs each facility: it prices a stay with the
 * facility's rules, reserves spaces, parks and releases vehicles, and empties the facility at the
 * end of the run. Parked vehicles and open reservations share one capacity count. Every change to
 * them goes through the facility's spin lock, which the public entry points take and the private
 * helpers and _is_reserved expect to be held. A vehicle gets a parking record on entry. On
 * leaving, the record gets its exit time and cost and goes to the sink or the demand recorder.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"
#include "core/World.h"
#include "io/Demand-odb.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/services/Parking_Implementation.h"
#include "traveler_simulator/Demand_Implementation.h"
#include "traveler_simulator/Person_Base.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace Parking_Components
{
namespace Types
{
PARKING_TYPE parkingTypeFromString(const std::string& text)
{
    // Several texts share one type: airport maps to a garage and transit to a lot.
    static const std::map<std::string, PARKING_TYPE> types = {
        {"airport", PARKING_TYPE::GARAGE},   {"garage", PARKING_TYPE::GARAGE},
        {"lot", PARKING_TYPE::LOT},          {"transit", PARKING_TYPE::LOT},
        {"street", PARKING_TYPE::STREET},    {"meter", PARKING_TYPE::METER},
        {"location", PARKING_TYPE::LOCATION}, {"external", PARKING_TYPE::EXTERNAL},
        {"parking_sink", PARKING_TYPE::PARKING_SINK}};
    const auto found = types.find(text);
    if (found == types.end())
        RAISE_ERROR("libs/traffic_simulator/Traffic_Simulator_Types", 235,
                    "Error: undefined parking type code '" << escape_for_message(text) << "'");
    return found->second;
}
} // namespace Types

namespace Implementations
{
Parking_Implementation::Parking_Implementation()
{
    const auto* world = velmora::World::Instance();
    _close_time = velmora::End_Time_t().value();
    // The end-of-run event fires at the last iteration minus the timesteps in three seconds,
    // clamped to 0 for very short runs.
    const auto end = static_cast<std::int64_t>(world->num_iterations()) -
                     static_cast<std::int64_t>(velmora::Time_To_Timestep(units::time::second_t(3.0f)));
    Load_Event<Parking_Implementation>(&unpark_at_end, static_cast<int>(std::max<std::int64_t>(end, 0)), 0);
}

float Parking_Implementation::_get_cost(const Vehicle*, float start, float duration) const
{
    // A stay of zero, negative or NaN hours costs nothing. Without rules, any positive stay gets
    // no_price.
    if (!(duration > 0)) return 0;
    if (_rules.empty()) return no_price;

    float remaining = duration;
    float total = 0;
    std::vector<const Parking_Rule*> used;
    // Greedy cover: each pass picks, among rules not yet used, the one that charges least for the
    // hours it can take. So each rule covers at most one piece of the stay. Example: hourly rule A
    // at $2 with a 2 h maximum, and daily rule B at $15, with both price tables covering the
    // times. A 3 h stay from 0 takes A for 2 h ($4), then from t=7200 takes B for 1 h ($15), for a
    // total of $19.
    for (std::size_t pass = 0; pass < _rules.size(); ++pass)
    {
        // Clock time, in seconds, at which the uncovered rest of the stay begins; the rule's price
        // is looked up at this time.
        const float t = (duration - remaining) * 3600 + start;
        float best_cost = no_price;
        float best_hours = 0;
        const Parking_Rule* best = nullptr;
        for (const auto& [priority, rule] : _rules)
        {
            if (std::find(used.begin(), used.end(), rule.get()) != used.end()) continue;
            const float hours = std::min(rule->max_duration, remaining);
            if (rule->min_duration > hours) continue;
            const Types::Price_Table& prices = _pricing.at(rule->parking_rule);
            const auto entry = std::find_if(prices.entries.begin(), prices.entries.end(),
                                            [t](const auto& e) { return e.start <= t && t < e.end; });
            // A rule whose price table has no entry for this time does not apply to this piece.
            if (entry == prices.entries.end()) continue;
            const float price = entry->value.value();
            float charge = 0;
            switch (static_cast<std::uint32_t>(rule->rule_type))
            {
            case 0:
            case 1: charge = price; break;
            case 2: charge = price * std::ceil(hours * 60); break;
            case 3: charge = price * std::ceil(hours); break;
            case 4: charge = price * std::ceil(hours / 24); break;
            // Monthly and yearly prices give a one-day share, whatever the hours covered.
            case 5: charge = price / 30; break;
            case 6: charge = price / 365; break;
            default: THROW_EXCEPTION("Uknown parking rule type: " << rule->rule_type);
            }
            const float cost = std::max(rule->min_cost, charge);
            // Only a strictly lower cost replaces the best. Among equal costs, the rule with the
            // smaller priority key, met first, wins.
            if (best_cost > cost)
            {
                best_cost = cost;
                best_hours = hours;
                best = rule.get();
            }
        }
        if (best_hours > 0)
        {
            used.push_back(best);
            remaining -= best_hours;
            total += best_cost;
        }
        if (remaining <= 0) return total;
    }
    // Reached when the passes run out before the stay is covered. This includes passes that found
    // no applicable rule and changed nothing.
    return no_price;
}

namespace
{
float now() { return static_cast<float>(velmora::Current_Time_t().value()); }
} // namespace

void Parking_Implementation::_hand_on_record(std::shared_ptr<velmora::io::Parking_Records> record)
{
    // With neither a sink nor a recorder, the record is dropped.
    if (record_sink)
        record_sink(std::move(record));
    else if (auto* recorder = Demand_Components::Implementations::Demand_Implementation::recorder)
        recorder->Add_Parking_Record(std::move(record));
}

bool Parking_Implementation::_Reserve_Parking(Vehicle* vehicle, float start, float duration)
{
    velmora::ScopedLock lock(_lock);
    // Reservations count as occupied, so parked plus reserved at or above capacity is refused. A
    // negative capacity acts as 0.
    if (_parked.size() + _reservations.size() >= static_cast<std::size_t>(std::max(_capacity, 0))) return false;
    // Refuses stays the rules cannot price (no_price) and stays that cost 1000 or more.
    if (!(_get_cost(vehicle, start, duration) < 1000.0f)) return false;
    auto info = std::make_shared<Parking_Info>();
    info->vehicle = vehicle;
    info->reserve_time = now();
    // Duration arrives in hours and is kept in seconds: a 2 h reservation stores 7200.
    info->anticipated_duration = duration * 3600;
    info->is_tnc_vehicle = vehicle != nullptr && vehicle->is_tnc_vehicle;
    _reservations.push_back(std::move(info));
    return true;
}

std::shared_ptr<Parking_Implementation::Parking_Info> Parking_Implementation::_is_reserved(const Vehicle* vehicle)
{
    // Matched by pointer, so only this exact vehicle object claims the reservation, and only its
    // first one.
    const auto found = std::find_if(_reservations.begin(), _reservations.end(),
                                    [vehicle](const auto& info) { return info->vehicle == vehicle; });
    if (found == _reservations.end()) return nullptr;
    auto info = *found;
    _reservations.erase(found);
    return info;
}

bool Parking_Implementation::_Park_Vehicle(Vehicle* vehicle)
{
    velmora::ScopedLock lock(_lock);
    _park(vehicle);
    return true;
}

bool Parking_Implementation::_Park_Reserved_Vehicle(Vehicle* vehicle)
{
    velmora::ScopedLock lock(_lock);
    const bool reserved = std::any_of(_reservations.begin(), _reservations.end(),
                                      [vehicle](const auto& info) { return info->vehicle == vehicle; });
    // A reserved vehicle skips the capacity check because its reservation already holds a space.
    // _park moves the entry from reservations to parked, so the total does not change.
    if (!reserved && _parked.size() + _reservations.size() >= static_cast<std::size_t>(std::max(_capacity, 0)))
        return false;
    _park(vehicle);
    return true;
}

void Parking_Implementation::_park(Vehicle* vehicle)
{
    const float time = now();
    // A reserved entry keeps its reserve time and anticipated duration. A walk-in gets a fresh
    // entry whose anticipated duration stays -1, so _release never checks it for overstay.
    auto info = _is_reserved(vehicle);
    if (info)
        info->enter_time = time;
    else
    {
        info = std::make_shared<Parking_Info>();
        info->vehicle = vehicle;
        info->enter_time = info->reserve_time = time;
        info->is_tnc_vehicle = vehicle->is_tnc_vehicle;
    }
    _initialize_parking_record(info);
    // Decremented even when the facility is full, so free spaces can drop below zero.
    --_free_spaces;
    // Status 4 while parked; _release sets it back to 3.
    vehicle->simulation_status = 4;
    _parked.push_back(info);

    // Offered only while e-scooters remain and never to ride-hailing vehicles. The person's mover
    // decides whether to borrow one.
    if (_num_escooters > 0 && !info->is_tnc_vehicle)
    {
        if (vehicle->person == nullptr) THROW_EXCEPTION("Personal vehicle parking should have person");
        auto* mover = vehicle->person->mover;
        if (mover->_use_escooter_for_parking_access())
        {
            --_num_escooters;
            mover->escooter_parking_access = true;
            info->escooter_borrowed = true;
        }
    }
}

void Parking_Implementation::_initialize_parking_record(const std::shared_ptr<Parking_Info>& info)
{
    auto record = std::make_shared<velmora::io::Parking_Records>();
    record->Parking_ID = _id;
    record->Location_ID = -1;
    if (!_links.empty()) record->Link_ID = _links.front()->dbid;
    record->vehicle = info->vehicle->vehicle_record;
    if (const auto* person = info->vehicle->person; person != nullptr) record->person = person->person_record;
    record->Time_In = static_cast<int>(info->enter_time);
    record->Time_Out = 0;
    record->Is_TNC_Vehicle = info->is_tnc_vehicle ? 1 : 0;
    record->Cost = 0;
    // The vehicle's choice id moves into the record and is reset to -1, so a later stay does not
    // reuse it.
    record->Choice_ID = info->vehicle->parking_choice_id;
    info->vehicle->parking_choice_id = -1;
    record->Escooter_Borrowed = false;
    info->parking_record = std::move(record);
}

void Parking_Implementation::_release(const std::shared_ptr<Parking_Info>& entry, bool at_end)
{
    Parking_Info& info = *entry;
    Vehicle* vehicle = info.vehicle;
    vehicle->simulation_status = 3;
    if (info.escooter_borrowed)
    {
        ++_num_escooters;
        // At the end of the run, the scooter goes back to the facility but the mover's flag is
        // left as it is.
        if (!at_end && vehicle->person != nullptr) vehicle->person->mover->escooter_parking_access = false;
    }
    ++_free_spaces;

    const float time = now();
    const float enter = info.enter_time / 3600;
    const float exit = time / 3600;
    const float actual = exit - enter;
    // An overstay is more than 20% past the anticipated duration. A 7200 s reservation allows 2.4
    // h, so a 2.5 h stay is logged. Walk-ins, at -1, are skipped.
    if (info.anticipated_duration > -1 && actual > info.anticipated_duration * 1.2f / 3600)
    {
        const int id = vehicle->vehicle_record ? static_cast<int>(vehicle->vehicle_record->vehicle_id) : -1;
        velmora::Velmora_Logging_Interface::debugStream() << "Vehicle " << id << " overstaying parking reservation";
        velmora::Velmora_Logging_Interface::debugStream() << "\tenter time: " << enter << " hr";
        velmora::Velmora_Logging_Interface::debugStream() << "\texit time: " << exit << " hr";
        velmora::Velmora_Logging_Interface::debugStream()
            << "\tanticipated duration: " << info.anticipated_duration << " s";
        velmora::Velmora_Logging_Interface::debugStream() << "\tactual duration: " << actual << " hr";
    }

    if (!info.parking_record) _initialize_parking_record(entry);
    auto& record = *info.parking_record;
    record.Time_Out = static_cast<int>(time);
    // Prices the whole stay from the entry time, in seconds, for the actual hours.
    record.Cost = _get_cost(vehicle, 3600 * enter, actual);
    record.Escooter_Borrowed = info.escooter_borrowed;
    _hand_on_record(info.parking_record);
}

void Parking_Implementation::_Unpark_Vehicle(Vehicle* vehicle, bool at_end)
{
    if (vehicle == nullptr) THROW_EXCEPTION("Parking: Trying to unpark a null vehicle");
    velmora::ScopedLock lock(_lock);
    // The vehicle itself first: a ride-hailing vehicle and a car may share an id.
    auto found = std::find_if(_parked.begin(), _parked.end(),
                              [vehicle](const auto& info) { return info->vehicle == vehicle; });
    // Falls back to matching the vehicle id when the object itself is not parked here.
    if (found == _parked.end())
        found = std::find_if(_parked.begin(), _parked.end(), [vehicle](const auto& info) {
            return info->vehicle->vehicle_id == vehicle->vehicle_id;
        });
    if (found == _parked.end())
    {
        velmora::Velmora_Logging_Interface::errorStream()
            << "Vehicle id=" << vehicle->vehicle_id << " not found at the parking lot=" << _id;
        return;
    }
    _release(*found, at_end);
    // At the end of the run the caller clears the entries, so they are not erased here.
    if (!at_end) _parked.erase(found);
}

void Parking_Implementation::unpark_at_end(Parking_Implementation* facility, velmora::Event_Response& response)
{
    {
        // Each entry is released itself: a search by vehicle id would find the first of two vehicles that
        // share one again and again.
        velmora::ScopedLock lock(facility->_lock);
        for (const auto& info : facility->_parked)
            facility->_release(info, true);
        facility->_parked.clear();
    }
    // Leftover reservations are only counted and reported; they stay in place and are not
    // released.
    if (!facility->_reservations.empty())
        velmora::Velmora_Logging_Interface::warnStream()
            << "Parking ID: " << facility->_id
            << " Num of reserved but unused spots: " << facility->_reservations.size();
    // Done: never stepped again.
    response.next_sub_iteration = 0xFFFFFFFFu;
    // Moves the next step to the run's iteration count with the largest sub-iteration, so this
    // event does not fire again.
    response.next_iteration = velmora::World::Instance()->num_iterations();
}
} // namespace Implementations
} // namespace Parking_Components
