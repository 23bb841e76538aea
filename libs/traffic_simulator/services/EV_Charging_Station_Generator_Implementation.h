#pragma once
// Grows the charging supply where demand needs it: when a vehicle looks for a station, the daily cost of the
// nearest station, of that station with one more fast plug and of a new station at the vehicle's place are
// compared and the cheapest is acted on; while a vehicle waits for a plug, a station gains fast plugs.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Memory_Allocation.h"
#include "traffic_simulator/services/EV_Charging_Station_Implementation.h"

namespace Network_Components::Implementations
{
class Network_Implementation;
}

namespace EV_Charging_Station_Components
{
namespace Types
{
enum class EVCS_Decision
{
    NONE,
    ADD_PLUG,
    NEW_STATION
};

// The cheapest of the existing station (E), the station with an added plug (A) and a new station (N); equal
// E and A add a plug unless a new station costs no more.
EVCS_Decision evcs_decision(float existing, float with_plug, float new_station);
} // namespace Types

namespace Implementations
{
// What the generator reads of the vehicle looking for a station: its battery and its cost of a station
// without or with one extra fast plug.
struct EVCS_Request
{
    float battery_capacity = 0; // Wh
    float battery_level = 0;    // Wh
    std::function<float(EV_Charging_Station_Implementation*, bool)> station_cost;
};

class EV_Charging_Station_Generator_Implementation
{
public:
    using Station = EV_Charging_Station_Implementation;
    using Network = Network_Components::Implementations::Network_Implementation;
    using Activity_Location = Station::Activity_Location;

    // Generated stations take the ids after the largest one of the stations the network holds.
    explicit EV_Charging_Station_Generator_Implementation(Network& network);

    std::string _strategy = "default";
    float _wait_threshold = 30;            // minutes
    std::int32_t _max_fast_plugs = 10;
    std::int32_t _new_station_fast_plugs = 2;
    std::int32_t _max_waiting = 2;         // vehicles beyond the plugs
    float _default_price = 0.3f;           // dollars per kWh
    std::atomic<bool> _fleet_seeded{false};
    std::atomic<bool> _personal_seeded{false};
    float _new_plug_cost = 0;              // dollars
    std::int32_t _lifetime_years = 10;
    float _added_plug_cost = 0;            // dollars
    std::vector<float> _site_costs;        // dollars a year, by zone area type - 1
    std::int32_t _next_id = 0;             // the last station id given
    velmora::Spin_Lock _lock{0};
    // Held by the first seeding of a station, so that workers seeding at once build one station.
    velmora::Spin_Lock _seeding_lock{0};

    // The station built, or null when none was (a plug may have been added to the nearest station).
    Station* _generate_evcs(Activity_Location* location, Station* nearest, const EVCS_Request& vehicle);
    Station* _default_generate_evcs(Activity_Location* location, Station* nearest, const EVCS_Request& vehicle);
    // Adds a fast plug to the counts when the wait is long enough and the station has room.
    bool _update_plugs(float minutes_waited, std::vector<std::int32_t>& plug_counts) const;
    // A public station at the location with fast plugs of every fast plug type, filed in the network's
    // station list and its public, ride-hailing and all-station indexes.
    Station* _Create_EVCS_and_add_to_RTree(Activity_Location* location);

private:
    // Fast plugs are of the network's most powerful plug type: its place among the plug types, where
    // stations keep their plugs of it.
    std::size_t _fast_plug() const;
    float _new_station_cost(const Activity_Location& location, const EVCS_Request& vehicle) const;

    Network& _network;
};
} // namespace Implementations
} // namespace EV_Charging_Station_Components
