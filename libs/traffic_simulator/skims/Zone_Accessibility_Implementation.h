#pragma once
// Zone accessibility: from the loaded skims, for every zone the employment reachable by car and by transit,
// discounted by travel time, and decay-weighted average walk, bike, auto and transit level of service, both
// with the zone as origin (outbound) and as destination (inbound); then one row per zone in the
// ZoneAccessibility table of the output result database.
//
// Every time is decayed with exp(-0.15 x minutes) and averaged over the other zones weighted by their
// activity (employment plus population); each average is turned back into minutes by -ln(average) / 0.15.
//
// The outbound measures (car employment, walk and bike, auto and transit averages) live on the zones. The
// zone has no room for the inbound twins and the transit employment accessibility: this object keeps them, by
// zone index.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "traffic_simulator/network/Zone_Implementation.h"

namespace velmora
{
struct Routing_Model_Parameters;
namespace orm
{
class database;
}
} // namespace velmora
namespace Scenario_Components::Implementations
{
class Scenario_Implementation;
}

namespace Network_Skimming_Components
{
namespace Types
{
struct Accessibility_Settings
{
    // Share of the zones that a transit mode and period must reach before its averages are stored.
    float threshold_share_accessibility = 0.01f;
    float walk_threshold = 2500.0f;          // m
    float bike_threshold = 10000.0f;         // m
    float walk_speed = 5.0f * 5.0f / 18.0f;  // m/s
    float bike_speed = 10.0f * 5.0f / 18.0f; // m/s

    static Accessibility_Settings
    from(const Scenario_Components::Implementations::Scenario_Implementation& scenario,
         const velmora::Routing_Model_Parameters& routing);
};
} // namespace Types

namespace Implementations
{
class Basic_Network_Skimming_Implementation;

class Zone_Accessibility_Implementation
{
public:
    using Zone = Zone_Components::Implementations::Zone_Implementation;
    using Measures = Zone_Components::Types::Zone_Accessibility;
    using Database = std::shared_ptr<velmora::orm::database>;

    // The measures a zone cannot hold.
    struct Zone_Extra
    {
        // The inbound twins: the auto, distance and transit averages of this record (the others are unused).
        Measures inbound;
        // Government, industrial, manufacturing, other, retail, services, as the car employment
        // accessibility.
        std::array<float, 6> transit_employment{};
    };

    // Reads the skimming object's tables and network; writes into the handle that output_result_database
    // refers to at the time of the write (the scenario's, which may still be empty).
    Zone_Accessibility_Implementation(const Basic_Network_Skimming_Implementation& skims,
                                      const Types::Accessibility_Settings& settings,
                                      const Database& output_result_database);
    // The handle is held by reference: a temporary would be gone by the write.
    Zone_Accessibility_Implementation(const Basic_Network_Skimming_Implementation& skims,
                                      const Types::Accessibility_Settings& settings, Database&&) = delete;

    // Both passes, then the write.
    void Update_Zone_Accessibilities();
    // The outbound then the inbound pass, without writing: what the skims benchmark times.
    void compute_zone_accessibilities();
    void compute_outbound_accessibility();
    void compute_inbound_accessibility();
    // One row per zone of the network's zone map in one transaction: all rows or none. No open output result
    // database: nothing is written, with a warning. A zone already in the table fails the write (the mapping
    // layer's already-persistent error); a busy database is retried, 65535 attempts in all. A database error stops
    // the run naming the table and the database file.
    void Write_Accessibility_to_DB();

    const Zone_Extra& extra(const Zone& zone) const;

    // The number of zones a transit mode and period must be reached from (or towards), exclusive:
    // max(2, trunc(zones x share)).
    static float reach_threshold(std::size_t zone_count, float share);

private:
    void run_pass(bool inbound);
    std::vector<Zone*> zones_in_map_order() const;

    const Basic_Network_Skimming_Implementation& _skims;
    Types::Accessibility_Settings _settings;
    const Database& _output_result_database;
    std::vector<Zone_Extra> _extra; // by zone index
};
} // namespace Implementations
} // namespace Network_Skimming_Components
