/*
 * Builds and queries the skim tables of Basic_Network_Skimming_Implementation. Create fills the
 * object from the settings and installs the LOS settings shared by every record. Initialize fixes
 * the interval ends and reads or allocates one table per interval. It then repairs the intrazonal
 * distances of the table in force, sorts every table and, with update, sets up updaters, sampled
 * pairs and routers and schedules the first update step. Each query maps a time of day to a table
 * through GetSkimTableForTime, picks the record by the two zones' skim indices and turns it into
 * seconds by mode in ttime_from_record.
 */
#include "traffic_simulator/skims/Network_Skimming_Implementation.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "core/Runtime_Error.h"
#include "core/Simulation_Control.h"
#include "core/World.h"
#include "core/units.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "routing/Skim_Routing_Implementation.h"
#include "traffic_simulator/skims/Skim_Table_Updater_Implementation.h"

namespace Network_Skimming_Components
{
namespace Types
{
// Copies the scenario fields as they are, except that the endpoint minutes are taken as bare
// values and assignment_interval is the product of the two interval fields, converted to float.
Skim_Settings Skim_Settings::from_scenario(const Scenario_Components::Implementations::Scenario_Implementation& scenario)
{
    Skim_Settings settings;
    settings.nodes_per_zone = scenario.skim_nodes_per_zone;
    settings.use_skim_intervals_from_previous = scenario.use_skim_intervals_from_previous;
    settings.use_skim_intervals = scenario.use_skim_intervals;
    for (const auto& minutes : scenario.skim_interval_endpoint_minutes)
        settings.skim_interval_endpoint_minutes.push_back(minutes.value());
    settings.skim_interval_length_minutes = scenario.skim_interval_length_minutes;
    settings.skim_minimum_sov_speed = scenario.skim_minimum_sov_speed;
    settings.input_highway_skim_file = scenario.input_highway_skim_file;
    settings.input_transit_skim_file = scenario.input_transit_skim_file;
    settings.los.use_router_on_mode_choice = scenario.use_router_on_mode_choice;
    settings.los.rideshare_base_fare = scenario.rideshare_base_fare;
    settings.los.rideshare_cost_per_minute = scenario.rideshare_cost_per_minute;
    settings.los.rideshare_cost_per_mile = scenario.rideshare_cost_per_mile;
    settings.skim_seed = scenario.skim_seed;
    settings.generate_transit_skims = scenario.generate_transit_skims;
    settings.read_skim_tables = scenario.read_skim_tables;
    settings.skim_averaging_factor = scenario.skim_averaging_factor;
    settings.multimodal_routing = scenario.multimodal_routing;
    settings.assignment_interval = static_cast<float>(scenario.simulation_interval_length_in_second *
                                                      scenario.num_simulation_intervals_per_assignment_interval);
    settings.output_highway_skim_file = scenario.output_highway_skim_file;
    settings.output_transit_skim_file = scenario.output_transit_skim_file;
    return settings;
}
} // namespace Types

namespace Implementations
{
namespace
{
using namespace Vehicle_Components::Types;

// An interval end in whole minutes, halves away from zero.
float whole_minutes(float minutes) { return std::round(minutes); }

// True when the value is 1440 within FLT_EPSILON times the sum, which is about 0.00034 minutes
// near 1440, so a list that already ends the day does not get a second 1440.
bool ends_the_day(float minutes)
{
    const float gap = std::fabs(minutes - 1440.0f);
    return gap < FLT_EPSILON * std::fabs(minutes + 1440.0f) || gap < FLT_MIN;
}
} // namespace

Basic_Network_Skimming_Implementation* Basic_Network_Skimming_Implementation::Create(
    Network& network, const Types::Skim_Settings& settings, bool read_from_file, bool update)
{
    auto* skims = velmora::Allocate<Basic_Network_Skimming_Implementation>();
    skims->network = &network;
    skims->settings = settings;
    skims->nodes_per_zone = settings.nodes_per_zone;
    skims->transit_modes = {SOV, BUS, RAIL, PARK_AND_RIDE, PARK_AND_RAIL, RIDE_AND_UNPARK, TNC_AND_RIDE};
    skims->update = update;
    skims->read_from_file = read_from_file;
    skims->update_intervals_attribute = "update_intervals";
    skims->interval_count_attribute = "interval_count";
    // LOS::settings is a single static shared by every record, so the most recent Create decides
    // how records made from then on begin.
    LOS::settings = settings.los;
    return skims;
}

void Basic_Network_Skimming_Implementation::Release(Basic_Network_Skimming_Implementation*& skims)
{
    velmora::Free(skims);
}

Basic_Network_Skimming_Implementation::~Basic_Network_Skimming_Implementation()
{
    for (Skim_Table*& table : skim_tables) velmora::Free(table);
    // Routers and updaters are unscheduled as they go.
    for (auto*& router : auto_skim_routers) velmora::Free(router);
    for (auto& [mode, routers] : transit_skim_routers)
        for (auto*& router : routers) velmora::Free(router);
    for (Skim_Table_Updater_Implementation*& updater : skim_updaters) velmora::Free(updater);
    // Clears the global search context only while it still points at this object's own context; a
    // context set by the creator is left in place.
    if (Routing_Components::Implementations::Skim_Routing_Context::search == &search_context)
        Routing_Components::Implementations::Skim_Routing_Context::search = nullptr;
}

std::uint64_t Basic_Network_Skimming_Implementation::zone_count() const { return network->zones.size(); }

void Basic_Network_Skimming_Implementation::Initialize()
{
    Setup_Skim_Intervals();
    Allocate_Skim_Tables();
    // The tables need the intervals, so the order above is fixed. The update event goes at the end
    // of interval current_interval, which Setup_Skim_Intervals left at 0, at sub-iteration 20.
    if (!update) return;
    Allocate_Skim_Updaters();
    Choose_OD_Routing_Pairs();
    Allocate_Skim_Trees();
    Load_Event<Basic_Network_Skimming_Implementation>(
        &Skim_Table_Update_Conditional,
        velmora::Time_To_Timestep(units::time::second_t(update_increment(current_interval))), 20);
}

void Basic_Network_Skimming_Implementation::Setup_Skim_Intervals()
{
    current_interval = 0;
    // The list is left entirely to the skim file, and no 1440 end is added here.
    if (settings.use_skim_intervals_from_previous) return;
    if (settings.use_skim_intervals)
    {
        skim_intervals = settings.skim_interval_endpoint_minutes;
    }
    else
    {
        const std::int32_t length = settings.skim_interval_length_minutes;
        // A zero step would keep the loop below 86400 forever, and a negative step would move away
        // from it.
        if (length <= 0)
            THROW_EXCEPTION("skim_interval_length_minutes must be greater than 0, got: " << length);
        const float step = 60.0f * static_cast<float>(length);
        // For a length of 60, the step is 3600 s and the loop gives ends 60, 120, …, 1380; with
        // 1440 appended below, that makes 24 intervals. A length of 1440 or more gives no ends in
        // the loop.
        for (float end = step; end < 86400.0f; end += step) skim_intervals.push_back(whole_minutes(end / 60.0f));
    }
    // A user list that ends before the end of the day gets 1440 appended, so every time of day has
    // a table; an empty list becomes {1440}.
    if (skim_intervals.empty() || !ends_the_day(skim_intervals.back())) skim_intervals.push_back(1440.0f);
}

void Basic_Network_Skimming_Implementation::Allocate_Skim_Tables()
{
    if (read_from_file)
        Read_Skims_From_File();
    else
        for (std::size_t i = 0; i < skim_intervals.size(); ++i) Allocate_Skim_Table(i);

    // Intrazonal distances of the table in force now: a distance of zero or above 1000 miles becomes 0.6 of the
    // square root of the zone's area in square miles.
    const float now = static_cast<float>(velmora::World::Instance()->current_revision()._iteration) *
                      static_cast<float>(velmora::miliseconds_per_iteration) / 1000.0f;
    // A non-inclusive pick at the current iteration's time, so at time 0 the first table is
    // repaired. Only this table changes; the other tables keep their distances.
    const Skim_Table* table = GetSkimTableForTime(now, false);
    network->zones.for_each([table](std::int32_t, Zone* zone) {
        const auto index = static_cast<std::uint64_t>(zone->internal_id);
        float& distance = table->los(index, index)->auto_los.auto_distance;
        if (distance > 1000.0f || std::fabs(distance) < FLT_MIN)
        {
            // Example: a zone whose area converts to 4 square miles gets 0.6 × 2 = 1.2.
            const double square_miles = static_cast<double>(zone->area) * 15625.0 / 4.0468566e10;
            distance = static_cast<float>(0.5 * 1.2 * std::sqrt(square_miles));
        }
    });
    for (Skim_Table* each : skim_tables) each->Sort_LOS();
}

Skim_Table_Implementation* Basic_Network_Skimming_Implementation::Allocate_Skim_Table(std::size_t i)
{
    const auto end_of = [this](std::size_t k) {
        // Ends are whole minutes times 60 seconds, and an index past the list ends at End_Time_t.
        // With intervals {60, 1440}, table 0 covers [0, 3600] and table 1 covers [3600, 86400].
        return k < skim_intervals.size() ? 60.0f * whole_minutes(skim_intervals[k]) : velmora::End_Time_t().value();
    };
    const float start = i == 0 ? 0.0f : end_of(i - 1);
    velmora::IncrementMemory(static_cast<std::uint32_t>(Skim_Table::component_id), sizeof(Skim_Table));
    // The table is sized for the zone count, so the skim indices must stay below it.
    skim_tables.push_back(new Skim_Table(this, start, end_of(i), zone_count()));
    return skim_tables.back();
}

void Basic_Network_Skimming_Implementation::Free_Skim_Table()
{
    // At least one table is always kept. The oldest table can go only once its end is no later
    // than one second from now. It is erased from the list before its records and the table itself
    // are freed.
    if (skim_tables.size() <= 1) return;
    Skim_Table* oldest = skim_tables.front();
    if (oldest->end_time > velmora::Future_Time(units::time::second_t(1)).value())
    {
        const std::string end = units::time::to_string(units::time::second_t(oldest->end_time));
        RAISE_ERROR(skimming_source, __LINE__,
                    "That skim is good " << end << " for at least one more iteration (" << end
                                         << "), why are we freeing it?");
    }
    skim_tables.erase(skim_tables.begin());
    oldest->Free_LOS();
    velmora::Free(oldest);
}

Skim_Table_Implementation* Basic_Network_Skimming_Implementation::GetSkimTableForTime(float time,
                                                                                      bool inclusive) const
{
    // Whole seconds of the day, keeping the sign: -10 stays -10, 90000 becomes 3600. A time that is not a
    // number finds no table.
    const double t = std::fmod(std::trunc(static_cast<double>(time)), 86400.0);
    // Tables are scanned in interval order, so the first end past t wins. With tables ending at
    // 3600 and 86400, a time of 3600.7 truncates to 3600: an inclusive pick gives the first table
    // and a non-inclusive pick the second. A negative t picks the first table.
    for (Skim_Table* table : skim_tables)
        if (inclusive ? table->end_time >= t : table->end_time > t) return table;
    RAISE_ERROR(skimming_source, __LINE__, "GetSkimTableForTime failure:  time=(" << time << "," << t << ")");
}

std::uint32_t Basic_Network_Skimming_Implementation::Get_Zone_IDX(const Activity_Location* location) const
{
    if (!location)
        RAISE_ERROR(skimming_source, __LINE__, "Location is invalid. Address == " << static_cast<const void*>(location));
    return Get_Zone_IDX(location->zone);
}

std::uint32_t Basic_Network_Skimming_Implementation::Get_Zone_IDX(const Zone* zone) const
{
    if (!zone) RAISE_ERROR(skimming_source, __LINE__, "Zone is invalid. Address == " << static_cast<const void*>(zone));
    // The zone's internal_id serves directly as the row and column of every table.
    return static_cast<std::uint32_t>(zone->internal_id);
}

float Basic_Network_Skimming_Implementation::ttime_from_record(const LOS& los, Mode mode, const Zone* origin_zone) const
{
    // origin_zone is read only for TAXI, so other modes may pass null. WALK scales the distance by
    // 0.9 at 3 per hour, so a distance of 1 gives 0.9 / 3 × 3600 = 1080 s. Modes not listed here,
    // SOV and HOV among them, return the auto time.
    switch (mode)
    {
    case TAXI: return los.auto_los.auto_ttime + origin_zone->tnc_wait_time;
    case BIKE: return los.auto_los.auto_distance / 15.0f * 3600.0f;
    case WALK: return static_cast<float>(static_cast<double>(los.auto_los.auto_distance) * 0.9) / 3.0f * 3600.0f;
    case BUS:
    case RAIL:
    case PARK_AND_RIDE:
    case KISS_AND_RIDE:
    case PARK_AND_RAIL:
    case KISS_AND_RAIL:
    case TNC_AND_RIDE:
    case RIDE_AND_UNPARK:
    case RIDE_AND_REKISS:
    case RAIL_AND_UNPARK:
    case RAIL_AND_REKISS:
        // The largest float for each missing value: a missing part adds up to +infinity.
        return los._ivttime(mode) + los._wait_time(mode) + los._walk_acc_egr_time(mode) + los._auto_acc_egr_time(mode);
    default: return los.auto_los.auto_ttime;
    }
}

float Basic_Network_Skimming_Implementation::Get_TTime(const Zone* origin, const Zone* destination, Mode mode,
                                                      float time) const
{
    const LOS& los = *GetSkimTableForTime(time, false)->los(Get_Zone_IDX(origin), Get_Zone_IDX(destination));
    return ttime_from_record(los, mode, origin);
}

float Basic_Network_Skimming_Implementation::Get_TTime(const Link* origin, const Link* destination, Mode mode,
                                                      float time) const
{
    // The links' own zone_index fields serve as skim indices. The zone object is looked up only
    // for TAXI, which needs its ride-hailing wait, and a link whose zone the network does not have
    // throws.
    const LOS& los = *GetSkimTableForTime(time, false)
                          ->los(static_cast<std::uint64_t>(origin->zone_index),
                                static_cast<std::uint64_t>(destination->zone_index));
    const Zone* origin_zone = nullptr;
    if (mode == TAXI)
    {
        origin_zone = network->find_zone(origin->zone);
        if (!origin_zone) THROW_EXCEPTION("Link " << origin->uuid << " lies in zone " << origin->zone
                                                  << ", which the network does not have");
    }
    return ttime_from_record(los, mode, origin_zone);
}

float Basic_Network_Skimming_Implementation::Get_TTime(const Activity_Location* origin,
                                                      const Activity_Location* destination, Mode mode,
                                                      float time) const
{
    const LOS& los = *GetSkimTableForTime(time, false)->los(Get_Zone_IDX(origin), Get_Zone_IDX(destination));
    return ttime_from_record(los, mode, origin->zone);
}

LOS_Value_Implementation* Basic_Network_Skimming_Implementation::Get_Mode_LOS(const Activity_Location* origin,
                                                                             const Activity_Location* destination,
                                                                             Mode mode, float time,
                                                                             bool arrival) const
{
    const std::uint32_t o = Get_Zone_IDX(origin);
    const std::uint32_t d = Get_Zone_IDX(destination);
    float lookup = time;
    // The lookup steps back by the travel time, refined once. The time at the arrival gives a
    // first estimate, the time at the arrival minus that estimate gives a second, and their mean
    // is used. Example: arrival 36000, first 1800, second 2200, lookup 34000. An estimate of a day
    // or more, FLT_MAX and infinity included, is dropped, and the result is clamped at 0.
    if (arrival)
    {
        const float first = Get_TTime(origin, destination, mode, time);
        if (std::fabs(first) < 86400.0f)
        {
            float x = time - first;
            const float second = Get_TTime(origin, destination, mode, x);
            if (std::fabs(second) < 86400.0f) x = time - (first + second) * 0.5f;
            lookup = std::max(x, 0.0f);
        }
    }
    return GetSkimTableForTime(lookup, false)->los(o, d);
}
} // namespace Implementations
} // namespace Network_Skimming_Components
