/*
 * Computes per-zone accessibility measures from the skim tables and writes them out. run_pass
 * visits every ordered pair of zones in the network's zone-map order, once with the zone as origin
 * and once as destination. add_pair folds each pair into a Sums of activity-weighted, time-decayed
 * totals. store_averages and store_active turn those totals into seconds, costs and counts:
 * outbound results go on the zone, inbound ones into _extra. Write_Accessibility_to_DB reads both
 * places through column_sources, which matches each measure to a ZoneAccessibility column by name.
 * It then inserts one record per zone inside one transaction.
 */
#include "traffic_simulator/skims/Zone_Accessibility_Implementation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <string>
#include <utility>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "io/Database.h"
#include "io/Result-odb.h"
#include "io/orm/orm.h"
#include "routing/Routing_Model_Parameters.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/skims/Network_Skimming_Implementation.h"

namespace Network_Skimming_Components
{
namespace Types
{
// Each of the five fields is overwritten: the share comes from the scenario, and the walk and bike
// thresholds and speeds come from the routing parameters.
Accessibility_Settings
Accessibility_Settings::from(const Scenario_Components::Implementations::Scenario_Implementation& scenario,
                             const velmora::Routing_Model_Parameters& routing)
{
    Accessibility_Settings settings;
    settings.threshold_share_accessibility = scenario.threshold_share_accessibility;
    settings.walk_threshold = routing.walkThreshold;
    settings.bike_threshold = routing.bikeThreshold;
    settings.walk_speed = routing.walkSpeed;
    settings.bike_speed = routing.bikeSpeed;
    return settings;
}
} // namespace Types

namespace Implementations
{
namespace
{
using namespace Vehicle_Components::Types;
using Measures = Zone_Components::Types::Zone_Accessibility;
using LOS = LOS_Value_Implementation;
using Zone = Zone_Components::Implementations::Zone_Implementation;

// Used as the time of anything unreachable. Even a small fraction of it decays to exactly 0, so
// such a partner adds no weight to a decayed sum.
constexpr float largest = std::numeric_limits<float>::max();
// Example: a 10-minute trip decays to exp(-1.5), about 0.223, and a 20-minute trip to about 0.050.
constexpr float decay_per_minute = 0.15f;
// Attempts of an insert that the database answers busy or locked.
constexpr int insert_attempts = 65535;

float decay(float minutes)
{
    return std::exp(-decay_per_minute * minutes);
}
// The minutes whose decay is the weighted average `decayed` / `weight`.
float undecayed_minutes(float decayed, float weight)
{
    // This is the inverse of decay on a weighted mean. One partner at 10 minutes gives decayed = w
    // × 0.223; dividing by w and taking -ln(0.223) / 0.15 returns 10. Because -ln is convex, the
    // result never exceeds the weighted mean of the minutes, so near partners count for more.
    return -std::log(decayed / weight) / decay_per_minute;
}

// Auto travel times looked up for every pair, seconds of the day.
constexpr std::array<float, 8> auto_times{27000, 21600, 50400, 43200, 63000, 68400, 72000, 3600};

// A period: its word in the measure names, the time of its skim table, the two auto times averaged (indexes
// into auto_times; the first also weights the cost).
struct Period
{
    Measures::Period slot;
    const char* word;
    float table_time;
    std::size_t first;
    std::size_t second;
};
// Example: the AM peak reads its transit, distance and cost records from the table at 28800 s. It
// averages the auto times of the tables at 27000 and 21600 s, and weights its cost by the decay of
// the 27000 s time.
constexpr std::array<Period, Measures::PERIODS> periods{{{Measures::AM_PEAK, "ampeak", 28800, 0, 1},
                                                         {Measures::OFF_PEAK, "offpeak", 43200, 2, 3},
                                                         {Measures::PM_PEAK, "pmpeak", 61200, 4, 5},
                                                         {Measures::NIGHT, "night", 3600, 6, 7}}};

// Pairs a measure slot with the vehicle mode whose transit level of service is read. The word
// forms column names such as avg_ampeak_pnr_wait.
struct Transit_Kind
{
    Measures::Transit_Kind slot;
    Vehicle_Type_Keys mode;
    const char* word;
};
constexpr std::array<Transit_Kind, Measures::TRANSIT_KINDS> transit_kinds{
    {{Measures::TRANSIT, BUS, "transit"},
     {Measures::RAIL, RAIL, "rail"},
     {Measures::PARK_AND_RIDE, PARK_AND_RIDE, "pnr"},
     {Measures::PARK_AND_RAIL, PARK_AND_RAIL, "pnrail"}}};

// Same order as employment_of and the six-element employment arrays; column_sources relies on
// these indexes agreeing.
constexpr std::array<const char*, 6> employment_words{"government", "industrial", "manufacturing",
                                                      "other",      "retail",     "services"};

std::array<std::int32_t, 6> employment_of(const Zone& zone)
{
    return {zone.employment_government, zone.employment_industrial, zone.employment_manufacturing,
            zone.employment_other,      zone.employment_retail,     zone.employment_services};
}

// A transit part in minutes; a missing part reads as the largest float (its times divided by 60).
struct Transit_Minutes
{
    // Fare and transfers are copied unscaled; only the four time parts are divided by 60.
    float ivt, walk, auto_access, wait, fare, transfers;
};

// With no part for the mode, each time part is largest / 60. Summing three of them in
// fastest_transit_minutes then stays finite, and add_pair's 1440-minute test rejects them.
Transit_Minutes minutes_of(const LOS& los, Vehicle_Type_Keys mode)
{
    const auto* part = los.GetTransitLOS(mode);
    if (!part)
        return {largest / 60, largest / 60, largest / 60, largest / 60, largest, largest};
    return {part->ivttime / 60,
            part->walk_acc_egr_time / 60,
            part->auto_acc_egr_time / 60,
            part->wait_time / 60,
            part->fare,
            part->transfers};
}

// The weighted sums of one transit mode and period.
struct Transit_Sums
{
    // Partners whose in-vehicle time passed the range test; store_averages compares this count
    // with the reach threshold.
    std::int32_t reached = 0;
    float weight = 0;
    float decayed = 0;
    // Each component is summed times the same decayed weight e, so dividing by decayed later gives
    // a decay-weighted mean.
    float walk = 0, auto_access = 0, wait = 0, fare = 0, transfers = 0;
};

// Everything summed over the partners of one zone.
struct Sums
{
    std::array<float, 6> employment{};
    std::array<float, 6> transit_employment{};
    float walk_weight = 0, walk_decayed = 0, bike_weight = 0, bike_decayed = 0;
    // Indexed [transit kind][period] by the Measures slots.
    std::array<std::array<Transit_Sums, Measures::PERIODS>, Measures::TRANSIT_KINDS> transit{};
    float auto_weight = 0;
    // One decayed total per auto lookup time, all sharing auto_weight.
    std::array<float, auto_times.size()> auto_decayed{};
    float distance = 0;
    std::array<float, Measures::PERIODS> cost{};
};

// The tables of the pass's lookup times.
struct Pass_Tables
{
    // Filled only when the network has more than one zone; otherwise no pair is visited and the
    // null pointers are never read.
    std::array<const Skim_Table_Implementation*, auto_times.size()> auto_tables{};
    std::array<const Skim_Table_Implementation*, Measures::PERIODS> period_tables{};
};

// Transit time to a partner: the fastest of bus, ride-hailing to transit and park-and-ride (only when its
// ride outlasts the drive, walk and wait) over the four periods.
float fastest_transit_minutes(const std::array<const LOS*, Measures::PERIODS>& records)
{
    // If no mode is usable in any period the result stays largest, whose decay is 0, so the
    // partner's jobs add nothing to transit employment.
    float fastest = largest;
    for (const LOS* los : records)
    {
        // Bus and ride-hailing to transit count walk, ride and wait; their auto access time is not
        // added.
        for (auto mode : {BUS, TNC_AND_RIDE})
        {
            const auto t = minutes_of(*los, mode);
            fastest = std::min(fastest, t.walk + t.ivt + t.wait);
        }
        const auto pnr = minutes_of(*los, PARK_AND_RIDE);
        const float access = pnr.auto_access + pnr.walk + pnr.wait;
        // Example: auto access 5, walk 3 and wait 4 give access 12. A ride of 20 counts as 32
        // minutes; a ride of 10 is not counted.
        fastest = std::min(fastest, pnr.ivt > access ? access + pnr.ivt : largest);
    }
    return fastest;
}

// origin and destination are skim indexes in travel order; partner is always the other zone, so
// its activity is the weight in both passes. outbound adds the employment and walk/bike totals.
void add_pair(Sums& sums, const Pass_Tables& tables, std::uint64_t origin, std::uint64_t destination,
              const Zone& partner, float share, bool outbound, const Types::Accessibility_Settings& settings)
{
    const float weight = static_cast<float>(partner.employment_total + partner.pop_persons);
    std::array<float, auto_times.size()> seconds{};
    for (std::size_t k = 0; k < auto_times.size(); ++k)
        seconds[k] = tables.auto_tables[k]->los(origin, destination)->auto_los.auto_ttime;
    // The first auto time, from the 27000 s table. It decides whether the auto averages take the
    // pair, and it decays the employment and distance.
    const float t0 = seconds[0] / 60;
    std::array<const LOS*, Measures::PERIODS> records{};
    for (std::size_t p = 0; p < periods.size(); ++p)
        records[p] = tables.period_tables[p]->los(origin, destination);
    // 201168 / 125 is exactly 1609.344, the metres in a mile. The distance is always the AM-peak
    // record's.
    const float distance = 201168.0f * records[0]->auto_los.auto_distance / 125.0f; // metres

    if (outbound)
    {
        const auto employment = employment_of(partner);
        const float by_car = decay(t0);
        const float by_transit = decay(fastest_transit_minutes(records));
        for (std::size_t k = 0; k < employment.size(); ++k)
        {
            // share is 1 / (other zones), so the employment measure is the mean over partners of
            // jobs × decay. With 5 zones each partner counts a quarter.
            const float jobs = static_cast<float>(employment[k]) * share;
            sums.employment[k] += jobs * by_car;
            sums.transit_employment[k] += jobs * by_transit;
        }
        // The network distance is divided by 1.414 to compare a straight-line distance with the
        // metre thresholds. The walk and bike times divide that same straight-line distance by the
        // speed. Example: 1414 m is 1000 m straight, within 2500 m, and at 25/18 m/s takes 720 s,
        // or 12 minutes.
        const double crow_flies = static_cast<double>(distance) / 1.414;
        if (crow_flies < settings.walk_threshold)
        {
            sums.walk_weight += weight;
            sums.walk_decayed += weight * decay(distance / (settings.walk_speed * 1.414f) / 60);
        }
        if (crow_flies < settings.bike_threshold)
        {
            sums.bike_weight += weight;
            sums.bike_decayed += weight * decay(distance / (settings.bike_speed * 1.414f) / 60);
        }
    }

    for (const auto& kind : transit_kinds)
        for (std::size_t p = 0; p < periods.size(); ++p)
        {
            const auto t = minutes_of(*records[p], kind.mode);
            // Zero, negative, missing (largest / 60) and day-long or longer in-vehicle times are
            // skipped for this kind and period only.
            if (!(t.ivt > 0 && t.ivt < 1440))
                continue;
            auto& s = sums.transit[kind.slot][periods[p].slot];
            const float e = weight * decay(t.ivt);
            ++s.reached;
            s.weight += weight;
            s.decayed += e;
            s.walk += t.walk * e;
            s.auto_access += t.auto_access * e;
            s.wait += t.wait * e;
            s.fare += t.fare * e;
            s.transfers += t.transfers * e;
        }

    // Same range test on the first auto time. A pair that passes adds its weight once and its
    // decayed time for every lookup time, whatever those other times are.
    if (t0 > 0 && t0 < 1440)
    {
        sums.auto_weight += weight;
        std::array<float, auto_times.size()> decayed{};
        for (std::size_t k = 0; k < auto_times.size(); ++k)
        {
            decayed[k] = weight * decay(seconds[k] / 60);
            sums.auto_decayed[k] += decayed[k];
        }
        // decay(t0) × weight equals decayed[0], which is why avg_distance later divides by
        // auto_decayed[0].
        sums.distance += weight * decay(t0) * distance;
        for (std::size_t p = 0; p < periods.size(); ++p)
            sums.cost[periods[p].slot] += decayed[periods[p].first] * records[p]->auto_los.auto_cost;
    }
}

// The auto, distance and transit averages of one direction. A transit mode and period reached by no more than
// `reach` zones keeps its measures.
void store_averages(const Sums& sums, float reach, Measures& measures)
{
    // Minutes per lookup time via the inverse decay, shared by the four periods.
    std::array<float, auto_times.size()> minutes{};
    for (std::size_t k = 0; k < auto_times.size(); ++k)
        minutes[k] = undecayed_minutes(sums.auto_decayed[k], sums.auto_weight);
    for (const auto& period : periods)
    {
        const float first = minutes[period.first];
        const float second = minutes[period.second];
        // Example: 20 and 30 minutes give 25 minutes, stored as 1500 s. The variation is |20 − 30|
        // / 2 / 25 = 0.2.
        const float average = (first + second) / 2 * 60;
        measures.avg_ttime_auto[period.slot] = average;
        measures.avg_ttime_var_auto[period.slot] = (std::fabs(first - second) / 2) / (average / 60);
        measures.avg_cost_auto[period.slot] = sums.cost[period.slot] / sums.auto_decayed[period.first];
    }
    measures.avg_distance = sums.distance / sums.auto_decayed[0];

    for (const auto& kind : transit_kinds)
        for (const auto& period : periods)
        {
            const auto& s = sums.transit[kind.slot][period.slot];
            // Strictly greater: with a reach of 2, a kind and period reached from 2 zones is
            // skipped and one reached from 3 is stored.
            if (!(static_cast<float>(s.reached) > reach))
                continue;
            auto& m = measures.transit[kind.slot][period.slot];
            // ivtt comes from the inverse decay; the other times are decay-weighted means in
            // minutes, turned into seconds. Fare and transfers stay unscaled.
            m.ivtt = undecayed_minutes(s.decayed, s.weight) * 60;
            m.walk_ovtt = s.walk / s.decayed * 60;
            m.auto_ovtt = s.auto_access / s.decayed * 60;
            m.wait = s.wait / s.decayed * 60;
            m.fare = s.fare / s.decayed;
            m.transfers = s.transfers / s.decayed;
        }
}

// Seconds of an active-mode average, capped at 7200 minutes; no zone in range keeps the measure.
void store_active(float weight, float decayed, float& measure)
{
    if (!(weight > 0))
        return;
    const float minutes = undecayed_minutes(decayed, weight);
    // If every partner decays to 0, the minutes are infinite and also take the cap: 432000 s is
    // 7200 × 60.
    measure = minutes > 7200 ? 432000.0f : minutes * 60;
}

// A column of the ZoneAccessibility record and where its value comes from.
struct Column_Source
{
    // Byte offset of the float member inside a ZoneAccessibility record, written by
    // Write_Accessibility_to_DB.
    std::ptrdiff_t offset;
    std::function<float(const Zone&, const Zone_Accessibility_Implementation::Zone_Extra&)> value;
};

// Every measure column of the record by name, matched once against the record's mapping; a column without a
// measure, or a measure without a column, is a programming error.
const std::vector<Column_Source>& column_sources()
{
    // Built on the first call only. If the lambda throws, the static stays uninitialised, and the
    // next call runs the matching again.
    static const std::vector<Column_Source> sources = []
    {
        using Extra = Zone_Accessibility_Implementation::Zone_Extra;
        using Source = std::function<float(const Zone&, const Extra&)>;
        std::map<std::string, Source> by_name;
        for (std::size_t k = 0; k < employment_words.size(); ++k)
        {
            by_name[std::string("accessibility_employment_") + employment_words[k]] =
                [k](const Zone& z, const Extra&) { return z.accessibility.employment[k]; };
            by_name[std::string("transit_accessibility_employment_") + employment_words[k]] =
                [k](const Zone&, const Extra& e) { return e.transit_employment[k]; };
        }
        by_name["avg_walk_ttime"] = [](const Zone& z, const Extra&)
        { return z.accessibility.avg_walk_ttime; };
        by_name["avg_bike_ttime"] = [](const Zone& z, const Extra&)
        { return z.accessibility.avg_bike_ttime; };
        // The inverse of add_pair's factor: road_length is divided by 1609.344.
        by_name["roadway_length"] = [](const Zone& z, const Extra&)
        { return z.road_length * 125.0f / 201168.0f; };
        for (const bool inbound : {false, true})
        {
            const std::string suffix = inbound ? "_inbound" : "";
            // Chooses the zone's own outbound measures or the inbound twin in Zone_Extra. Each
            // column lambda holds its own copy.
            const auto direction = [inbound](const Zone& z, const Extra& e) -> const Measures&
            { return inbound ? e.inbound : z.accessibility; };
            by_name["avg_distance" + suffix] = [direction](const Zone& z, const Extra& e)
            { return direction(z, e).avg_distance; };
            for (const auto& period : periods)
            {
                const auto p = period.slot;
                const std::string word = period.word;
                by_name["avg_ttime_auto_" + word + suffix] = [direction, p](const Zone& z, const Extra& e)
                { return direction(z, e).avg_ttime_auto[p]; };
                by_name["avg_ttime_var_auto_" + word + suffix] = [direction, p](const Zone& z, const Extra& e)
                { return direction(z, e).avg_ttime_var_auto[p]; };
                by_name["avg_cost_auto_" + word + suffix] = [direction, p](const Zone& z, const Extra& e)
                { return direction(z, e).avg_cost_auto[p]; };
                for (const auto& kind : transit_kinds)
                {
                    using Transit = Measures::Transit_Measures;
                    const auto k = kind.slot;
                    // Example: AM peak, rail, ivtt, inbound gives avg_ampeak_rail_ivtt_inbound.
                    const std::string stem = "avg_" + word + "_" + kind.word + "_";
                    // The member pointer is copied into the closure by an init-capture; a
                    // structured binding cannot be captured directly before C++20.
                    for (const auto& [component, member] :
                         std::initializer_list<std::pair<const char*, float Transit::*>>{
                             {"ivtt", &Transit::ivtt},
                             {"walk_ovtt", &Transit::walk_ovtt},
                             {"auto_ovtt", &Transit::auto_ovtt},
                             {"wait", &Transit::wait},
                             {"fare", &Transit::fare},
                             {"transfers", &Transit::transfers}})
                        by_name[stem + component + suffix] =
                            [direction, k, p, member = member](const Zone& z, const Extra& e)
                        { return direction(z, e).transit[k][p].*member; };
                }
            }
        }

        std::vector<Column_Source> result;
        // The zone column is skipped because Write_Accessibility_to_DB fills it from the zone's
        // uuid. Each other column consumes its name, so a repeated column name finds nothing the
        // second time and throws.
        for (const auto* column : velmora::orm::mapping_of<velmora::io::ZoneAccessibility>().columns())
        {
            if (column->name() == "zone")
                continue;
            auto found = by_name.find(column->name());
            if (found == by_name.end())
                THROW_EXCEPTION("ZoneAccessibility column '" << column->name() << "' has no zone measure");
            // The function is moved out before its map entry is erased; leftover entries are
            // measures that no column took.
            result.push_back({column->offset(), std::move(found->second)});
            by_name.erase(found);
        }
        if (!by_name.empty())
            THROW_EXCEPTION("zone measure '" << by_name.begin()->first
                                             << "' has no ZoneAccessibility column");
        return result;
    }();
    return sources;
}

// " (table ZoneAccessibility of "<file>")": where a failed write of the rows is.
std::string rows_place(const velmora::io::db_handle& database)
{
    // Names the row table and the database file for error messages.
    return velmora::io::table_place(velmora::io::row_tables<velmora::io::ZoneAccessibility>::name(), database);
}

// Inserts the record, again while the database answers busy or locked.
void insert(const velmora::io::db_handle& database, const std::shared_ptr<velmora::io::ZoneAccessibility>& record)
{
    // Keeps only the message of the latest recoverable failure for the final error.
    std::string error;
    // Only recoverable exceptions are caught and retried; any other exception leaves the loop at
    // once.
    for (int attempt = 1; attempt <= insert_attempts; ++attempt)
    {
        try
        {
            database->persist(record);
            return;
        }
        catch (const velmora::orm::recoverable& busy)
        {
            error = busy.what();
        }
    }
    // Reached only after every attempt failed as recoverable.
    RAISE_ERROR("libs/io/Database", 121,
                "Could not recover from normally recoverable error '" << error << "' after " << insert_attempts
                                                                      << " attempts" << rows_place(database) << ".");
}
} // namespace

// Keeps references to the skimming object and to the caller's database handle, so both must
// outlive this object. _extra is sized by the zones-by-index table.
Zone_Accessibility_Implementation::Zone_Accessibility_Implementation(
    const Basic_Network_Skimming_Implementation& skims, const Types::Accessibility_Settings& settings,
    const Database& output_result_database)
    : _skims(skims), _settings(settings), _output_result_database(output_result_database),
      _extra(skims.network->zones_by_index.size())
{
}

float Zone_Accessibility_Implementation::reach_threshold(std::size_t zone_count, float share)
{
    // Example: 1000 zones at share 0.01 give 10; 150 zones give trunc(1.5) = 1, raised to the
    // floor of 2.
    return std::max(2.0f, std::trunc(static_cast<float>(zone_count) * share));
}

const Zone_Accessibility_Implementation::Zone_Extra&
Zone_Accessibility_Implementation::extra(const Zone& zone) const
{
    // at() throws out_of_range for an internal_id beyond the table.
    return _extra.at(static_cast<std::size_t>(zone.internal_id));
}

std::vector<Zone*> Zone_Accessibility_Implementation::zones_in_map_order() const
{
    std::vector<Zone*> zones;
    zones.reserve(_skims.network->zones.size());
    // Both passes and the write use this one order of the zone map.
    _skims.network->zones.for_each([&zones](std::int32_t, Zone* zone) { zones.push_back(zone); });
    return zones;
}

void Zone_Accessibility_Implementation::Update_Zone_Accessibilities()
{
    // The write reads whatever the passes left, so computing first is needed for the rows to be
    // current.
    compute_zone_accessibilities();
    Write_Accessibility_to_DB();
}

void Zone_Accessibility_Implementation::compute_zone_accessibilities()
{
    compute_outbound_accessibility();
    compute_inbound_accessibility();
}

void Zone_Accessibility_Implementation::compute_outbound_accessibility()
{
    run_pass(false);
}

void Zone_Accessibility_Implementation::compute_inbound_accessibility()
{
    run_pass(true);
}

void Zone_Accessibility_Implementation::run_pass(bool inbound)
{
    const std::vector<Zone*> zones = zones_in_map_order();
    const std::size_t n = zones.size();
    // Grows _extra if the zone index table has grown since construction; it never shrinks.
    if (_extra.size() < _skims.network->zones_by_index.size())
        _extra.resize(_skims.network->zones_by_index.size());
    Pass_Tables tables;
    if (n > 1)
    {
        for (std::size_t k = 0; k < auto_times.size(); ++k)
            tables.auto_tables[k] = _skims.GetSkimTableForTime(auto_times[k], false);
        for (std::size_t p = 0; p < periods.size(); ++p)
            tables.period_tables[p] = _skims.GetSkimTableForTime(periods[p].table_time, false);
    }
    // With 0 or 1 zones this value is never used, because no pair is visited.
    const float share = static_cast<float>(1.0 / static_cast<double>(n - 1));
    const float reach = reach_threshold(n, _settings.threshold_share_accessibility);

    for (Zone* zone : zones)
    {
        Sums sums;
        const std::uint64_t here = _skims.Get_Zone_IDX(zone);
        for (const Zone* partner : zones)
        {
            if (partner == zone)
                continue;
            const std::uint64_t there = _skims.Get_Zone_IDX(partner);
            // Inbound swaps the order so this zone is the destination. The outbound flag is false,
            // so employment and walk/bike totals are not added.
            if (inbound)
                add_pair(sums, tables, there, here, *partner, share, false, _settings);
            else
                add_pair(sums, tables, here, there, *partner, share, true, _settings);
        }
        // _extra is indexed by the skim index here, while extra() looks zones up by internal_id.
        Zone_Extra& extra = _extra.at(here);
        if (inbound)
        {
            store_averages(sums, reach, extra.inbound);
            // The inbound pass leaves the zone's own measures and the transit employment
            // untouched.
            continue;
        }
        Measures& measures = zone->accessibility;
        // The whole six-element array is replaced each outbound pass.
        measures.employment = sums.employment;
        extra.transit_employment = sums.transit_employment;
        store_active(sums.walk_weight, sums.walk_decayed, measures.avg_walk_ttime);
        store_active(sums.bike_weight, sums.bike_decayed, measures.avg_bike_ttime);
        store_averages(sums, reach, measures);
    }
}

void Zone_Accessibility_Implementation::Write_Accessibility_to_DB()
{
    // The copy keeps the database alive during the write even if the scenario resets its handle
    // meanwhile.
    const Database database = _output_result_database; // held for the whole write
    if (!database)
    {
        velmora::Velmora_Logging_Interface::warn(
            "No output result database is open: zone accessibilities are not written");
        return;
    }
    // Called before the transaction opens, so a column/measure mismatch throws before any row is
    // written.
    const auto& sources = column_sources();
    const std::vector<Zone*> zones = zones_in_map_order();
    try
    {
        // Commit is reached only after every zone's record has been inserted.
        velmora::orm::transaction transaction(*database);
        for (const Zone* zone : zones)
        {
            auto record = std::make_shared<velmora::io::ZoneAccessibility>();
            // Every measure column is then filled by offset from its source; the zone column is
            // the only other one set.
            record->zone = zone->uuid;
            const Zone_Extra& zone_extra = extra(*zone);
            for (const auto& source : sources)
                *reinterpret_cast<float*>(reinterpret_cast<char*>(record.get()) + source.offset) =
                    source.value(*zone, zone_extra);
            insert(database, record);
        }
        transaction.commit();
    }
    catch (const velmora::orm::database_exception& e)
    {
        // Only the ORM's database exceptions are turned into this error; others propagate
        // unchanged.
        RAISE_ERROR(skimming_source, 3958, e.what() << ". DB error in zone accessibilities" << rows_place(database));
    }
}
} // namespace Implementations
} // namespace Network_Skimming_Components
