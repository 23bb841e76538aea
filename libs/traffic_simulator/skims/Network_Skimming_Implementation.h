#pragma once
// The skimming object: the single owner of a run's zone-to-zone skims. It divides the day into skim
// intervals, keeps one skim table per interval (read from a highway and a transit Open Matrix file) and
// answers the skim queries of the network, the choice models and the accessibility measures.
//
// Public interface, for the code that builds on it:
// - set-up: `Create` (network, settings, read_from_file, update), set `transit_skims`, then `Initialize`;
// - tables: `skim_tables` in interval order, each covering [start_time, end_time] seconds, with
//   `Skim_Table_Implementation::los` (origin skim index, destination skim index) giving the record;
//   `GetSkimTableForTime` picks the table of a time of day;
// - a zone's skim index: `Get_Zone_IDX`; the zones: the network's zone map (`zone_count` of them);
// - queries: `Get_TTime` (zones, links or activity locations), `Get_Mode_LOS`, and the range query of a table.
// Queries take no lock and change nothing: worker threads may call them while the tables are stable.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/Memory_Allocation.h"
#include "routing/Multimodal_Search_Context.h"
#include "traffic_simulator/Traffic_Simulator_Forward.h"
#include "traffic_simulator/skims/LOS_Value_Implementation.h"
#include "traffic_simulator/skims/Skim_Table_Implementation.h"

namespace Scenario_Components::Implementations
{
class Scenario_Implementation;
}
namespace Network_Components::Implementations
{
class Network_Implementation;
}
namespace Routing_Components::Implementations
{
class Skim_Routing_Implementation;
class Multimodal_Skim_Routing_Implementation;
}

namespace Network_Skimming_Components
{
namespace Types
{
// What the skims read of the run's settings.
struct Skim_Settings
{
    std::int32_t nodes_per_zone = 1;
    // Interval ends: from the skim file, else the endpoint list, else every interval_length_minutes.
    bool use_skim_intervals_from_previous = false;
    bool use_skim_intervals = false;
    std::vector<float> skim_interval_endpoint_minutes;
    std::int32_t skim_interval_length_minutes = 1440; // must be positive
    float skim_minimum_sov_speed = 5;                  // mph: no skimmed auto time is slower
    std::filesystem::path input_highway_skim_file;
    std::filesystem::path input_transit_skim_file;
    LOS_Settings los;

    // Updating during a run.
    std::uint64_t skim_seed = 0;
    bool generate_transit_skims = true;
    bool read_skim_tables = false;     // updates blend with what the tables held before
    float skim_averaging_factor = 1.0f; // weight of the new mean in that blend
    bool multimodal_routing = false;    // transit skims come from the multimodal trees
    // simulation_interval_length_in_second x num_simulation_intervals_per_assignment_interval, s
    float assignment_interval = 60.0f;
    // Existing Open Matrix files, with their tables, that every update step writes into.
    std::filesystem::path output_highway_skim_file;
    std::filesystem::path output_transit_skim_file;

    static Skim_Settings from_scenario(const Scenario_Components::Implementations::Scenario_Implementation& scenario);
};
} // namespace Types

namespace Implementations
{
class Skim_Table_Updater_Implementation;
class Zone_Accessibility_Implementation;

class Basic_Network_Skimming_Implementation
    : public velmora::Velmora_Component<MasterType_IntegratedModel,
                                        velmora::TypeList<Basic_Network_Skimming_Implementation, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
public:
    using Mode = LOS_Value_Implementation::Mode;
    using LOS = LOS_Value_Implementation;
    using Skim_Table = Skim_Table_Implementation;
    using Network = Network_Components::Implementations::Network_Implementation;
    using Zone = Zone_Components::Implementations::Zone_Implementation;
    using Link = Link_Components::Implementations::Link_Implementation;
    using Activity_Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;

    // Unscheduled, with no intervals and no tables; the LOS records made from now on follow settings.los.
    static Basic_Network_Skimming_Implementation* Create(Network& network, const Types::Skim_Settings& settings,
                                                         bool read_from_file, bool update);
    // Frees the object, its tables, skim routers and updaters.
    static void Release(Basic_Network_Skimming_Implementation*& skims);

    Basic_Network_Skimming_Implementation() = default;
    ~Basic_Network_Skimming_Implementation() override;
    Basic_Network_Skimming_Implementation(const Basic_Network_Skimming_Implementation&) = delete;
    Basic_Network_Skimming_Implementation& operator=(const Basic_Network_Skimming_Implementation&) = delete;

    // Intervals, then the tables (read or allocated), the intrazonal repair and the sorted lists.
    void Initialize();
    // skim_intervals from the settings, ending with 1440; left alone when the skim file gives them.
    void Setup_Skim_Intervals();
    void Allocate_Skim_Tables();
    // The table of interval i, appended to skim_tables; an index past the intervals ends at the run's end.
    Skim_Table* Allocate_Skim_Table(std::size_t i);
    // Frees the oldest table unless it is the only one; a table still valid one second from now is a runtime
    // error.
    void Free_Skim_Table();
    // Every table from the highway file (which also gives the intervals) and, with transit_skims, the transit
    // file. Both must be n x n for the network's n zones.
    void Read_Skims_From_File();

    // The first table ending at or after (inclusive) or after the time of day, the time taken in whole seconds
    // modulo 86400; none is a runtime error.
    Skim_Table* GetSkimTableForTime(float time, bool inclusive) const;
    std::uint32_t Get_Zone_IDX(const Activity_Location* location) const;
    std::uint32_t Get_Zone_IDX(const Zone* zone) const;
    // Seconds from origin to destination for the mode at the time: the auto time for road modes (TRUCK and
    // micromobility included), TAXI plus the origin zone's ride-hailing wait, BIKE at 15 mph and WALK at 3 mph
    // over 0.9 of the auto distance, transit the four times of the group's part (+infinity without one).
    float Get_TTime(const Zone* origin, const Zone* destination, Mode mode, float time) const;
    float Get_TTime(const Link* origin, const Link* destination, Mode mode, float time) const;
    float Get_TTime(const Activity_Location* origin, const Activity_Location* destination, Mode mode,
                    float time) const;
    // The record between the locations' zones at the departure time or, with arrival, at the arrival time less
    // the travel time.
    LOS* Get_Mode_LOS(const Activity_Location* origin, const Activity_Location* destination, Mode mode, float time,
                      bool arrival) const;

    // Zones of the network's zone map: the size of every table.
    std::uint64_t zone_count() const;

    // Updating (only with `update`). Initialize calls, after the tables: Allocate_Skim_Updaters,
    // Choose_OD_Routing_Pairs, Allocate_Skim_Trees, then schedules Skim_Table_Update_Conditional at
    // sub-iteration 20 of the first interval's end. Before Initialize the creator may set the routers' search
    // context (Routing_Components::Implementations::Skim_Routing_Context::search); with none set for this
    // network, the routers search with this object's own context, the network alone. The network and the
    // routers' settings are set here from this object.
    //
    // A location that skims can start and end at: it has origin drive links, the first of them has an outbound
    // turn movement, and its land use is neither TRANSIT_STOP nor NONE.
    static bool valid_location(const Activity_Location& location);
    // Start and end (s) of interval g: 0 or the end of g - 1; the end of g; the run's end past the list.
    std::pair<float, float> interval_bounds(std::int32_t g) const;
    // One updater per worker thread, partition = its index.
    void Allocate_Skim_Updaters();
    // Samples the driving locations of every zone and collects the transit origins and destinations.
    void Choose_OD_Routing_Pairs();
    // One road router per sampled location and, with generate_transit_skims, one multimodal router per zone
    // and transit mode, each scheduled in the current interval.
    void Allocate_Skim_Trees();
    void Allocate_Modal_Skim(Mode mode, std::vector<Routing_Components::Implementations::Multimodal_Skim_Routing_Implementation*>& list);
    // The update step at the end of every interval: sub-iterations 0, 19, 20 (launch the updaters), 23
    // (collect, report, sort, write, free).
    static void Skim_Table_Update_Conditional(Basic_Network_Skimming_Implementation* self,
                                              velmora::Event_Response& response);
    // End (s) of interval k; the run's end past the list.
    float update_increment(std::int32_t k) const;

    Network* network = nullptr;
    Types::Skim_Settings settings;
    std::vector<float> skim_intervals; // minutes: the end of each interval, ascending
    std::int32_t current_interval = 0;
    std::int32_t nodes_per_zone = 1;
    std::vector<Mode> transit_modes;
    bool update = false;
    bool read_from_file = false;
    bool transit_skims = false;
    std::string update_intervals_attribute;
    std::string interval_count_attribute;
    // Read buffers, n x n while a file is read.
    std::vector<float> auto_ttime_buffer;
    std::vector<float> auto_distance_buffer;
    std::vector<float> auto_cost_buffer;
    std::vector<float> transit_ttime_buffer;
    std::vector<float> transit_walk_access_time_buffer;
    std::vector<float> transit_auto_access_time_buffer;
    std::vector<float> transit_wait_time_buffer;
    std::vector<float> transit_transfers_buffer;
    std::vector<float> transit_fare_buffer;
    std::vector<Skim_Table*> skim_tables; // one per interval, owned

    // Who is skimmed from and to, filled once by Choose_OD_Routing_Pairs. Counts are indexed by skim index.
    std::vector<Activity_Location*> sampled_driving_locations;     // zones in zone-map order, draw order
    std::unordered_set<std::uint32_t> auto_destination_link_ids;   // first destination drive link of each
    std::vector<std::int32_t> driving_sample_count;
    std::vector<Activity_Location*> multimodal_origin_locations;      // first valid location of each zone
    std::vector<Activity_Location*> multimodal_destination_locations; // every valid location
    std::unordered_set<std::uint32_t> drive_destination_link_ids;
    std::unordered_set<std::uint32_t> walk_destination_link_ids;
    std::vector<std::int32_t> multimodal_origin_count; // 1 with a valid location, else 0
    std::vector<std::int32_t> valid_location_count;
    // Routers and updaters, made once; execution objects of their own managers.
    std::vector<Routing_Components::Implementations::Skim_Routing_Implementation*> auto_skim_routers;
    std::map<Mode, std::vector<Routing_Components::Implementations::Multimodal_Skim_Routing_Implementation*>>
        transit_skim_routers;
    std::vector<Skim_Table_Updater_Implementation*> skim_updaters;
    // The transit routers' search context when their creator set none: the network alone.
    velmora::Multimodal_Search_Context search_context;
    std::chrono::system_clock::time_point update_clock_start;
    // Measures refreshed by the first update step when it runs at iteration 0; none: not refreshed.
    Zone_Accessibility_Implementation* accessibility = nullptr;

private:
    float ttime_from_record(const LOS& los, Mode mode, const Zone* origin_zone) const;
};
} // namespace Implementations
} // namespace Network_Skimming_Components
