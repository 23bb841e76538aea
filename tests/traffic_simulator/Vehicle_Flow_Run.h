#pragma once
// A run with vehicles, for tests and benchmarks: the engine with N workers, a network read from a supply
// database written by the test-network builder under the chosen flow model, vehicles whose movement plans the
// road router routes between activity locations (or links), and a loader that puts each vehicle into its
// origin link's queue at its departure second. The flow model takes it from there. Accidents and snow, read as
// network events, close lanes and slow links while it runs, and ramp meters may govern its on-ramps; the
// scenario's counters count it when asked.
//
//   Vehicle_Flow_Run run(supply, options);  // network read and prepared, world started
//   run.add_trip(1, 2, 60);                 // from location 1 to location 2, departing at 60 s
//   run.run();                              // routes every plan, then simulates options.seconds
//   run.counts(), run.link_counts() ...     // what the run left
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "common/supply_builder.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace Scenario_Components::Implementations
{
class Scenario_Implementation;
}

namespace vehicle_flow
{
using Network = Network_Components::Implementations::Network_Implementation;
using Link = Network::Link;
using Vehicle = Vehicle_Components::Implementations::Vehicle_Implementation;

enum class Flow_Model
{
    MESOSCOPIC,
    LAGRANGIAN
};

// An accident closing lanes of the links with these database ids (both directions) over [start, end) s.
struct Accident
{
    int start = 0;
    int end = 0;
    int lanes_closed = 1;
    std::vector<int> links;
};

// Snow of the given depth (m) on the links with these database ids (both directions), or on every link when
// none is given, over [start, end) s.
struct Snow
{
    int start = 0;
    int end = 0;
    float depth = 0.5f;
    std::vector<int> links;
};

struct Run_Options
{
    int workers = 1;
    int seconds = 3600; // simulated from midnight; a whole number of assignment intervals (60 s)
    Flow_Model model = Flow_Model::MESOSCOPIC;
    // Where the supply database is written (removed again once read).
    std::filesystem::path folder = std::filesystem::temp_directory_path();
    // Run settings beyond the defaults, set before the network is read.
    std::function<void(Traffic_Simulator::Flow_Settings&)> settings;
    // Accidents read as network events, which the links subscribe to.
    std::vector<Accident> accidents;
    std::vector<Snow> snow;
    // Every qualifying on-ramp gets a ramp meter, as the program makes them.
    bool ramp_meters = false;
    // Changes to the supply database once written and before it is read (rows the builder does not write).
    std::function<void(velmora::io::db_handle&)> supply_rows;
    // The network counts the run in the scenario's counters (departures, arrivals, en-route switches).
    bool scenario_counters = false;
};

// Every loaded vehicle ends in exactly one of: arrived, unloaded by the end of the run (still in the network
// or waiting in an origin queue), or removed after excessive congestion delay.
struct Counts
{
    std::int32_t loaded = 0;
    std::int32_t arrived = 0;
    std::int32_t in_network = 0;
    std::int32_t removed = 0;
    std::int32_t lost() const { return loaded - arrived - in_network - removed; }
};

// A road link's cumulative counts at the end of the run.
struct Link_Count
{
    std::int32_t uuid = 0;
    std::int32_t departed = 0; // from its origin queue
    std::int32_t entered = 0;  // from upstream movements
    std::int32_t left = 0;     // into downstream movements
    std::int32_t arrived = 0;  // trips ending here
    bool operator==(const Link_Count& other) const
    {
        return uuid == other.uuid && departed == other.departed && entered == other.entered &&
               left == other.left && arrived == other.arrived;
    }
};

class Vehicle_Loader;

class Vehicle_Flow_Run
{
public:
    Vehicle_Flow_Run(const velmora::test::Supply_Network& supply, Run_Options options);
    ~Vehicle_Flow_Run();
    Vehicle_Flow_Run(const Vehicle_Flow_Run&) = delete;
    Vehicle_Flow_Run& operator=(const Vehicle_Flow_Run&) = delete;

    // A vehicle routed between two activity locations (their uuids) or two links, leaving at `departure`
    // seconds (at least 1: routing takes the first second). Before run().
    Vehicle* add_trip(std::int32_t origin_location, std::int32_t destination_location,
                      std::int32_t departure);
    Vehicle* add_trip(Link* origin, Link* destination, std::int32_t departure);
    // Routes every plan at the first second, then runs the world to its end; a failed step is rethrown here.
    void run();

    Counts counts() const;
    std::vector<Link_Count> link_counts() const;
    // Links entered by all vehicles, origin links included.
    std::int64_t link_traversals() const;
    // Wall-clock seconds of routing (the first second) and of the simulation after it.
    double routing_seconds() const { return _routing_seconds; }
    double simulation_seconds() const { return _simulation_seconds; }

    Network& network() { return *_network; }
    Scenario_Components::Implementations::Scenario_Implementation& scenario() { return *_scenario; }
    const std::vector<Vehicle*>& vehicles() const { return _vehicle_list; }
    Link* link(std::int32_t dbid, std::int32_t dir)
    {
        return _network->get_link_ptr({static_cast<std::uint32_t>(dbid), static_cast<std::uint32_t>(dir)});
    }

    // Called by the loader at the departure seconds.
    void _load_due(std::int32_t second);
    void _mark_routed(double wall_seconds);

private:
    void set_up(const velmora::test::Supply_Network& supply);
    bool has_events() const { return !_options.accidents.empty() || !_options.snow.empty(); }
    void read_events();
    void tear_down();

    Run_Options _options;
    std::unique_ptr<Network> _network;
    std::unique_ptr<Scenario_Components::Implementations::Scenario_Implementation> _scenario;
    std::vector<std::unique_ptr<Vehicle>> _vehicles;
    std::vector<Vehicle*> _vehicle_list;
    std::vector<std::int32_t> _departures;    // by vehicle
    std::vector<std::int32_t> _links_entered; // by vehicle
    std::vector<std::size_t> _departure_order;
    std::size_t _next_departure = 0;
    Vehicle_Loader* _loader = nullptr;
    double _start = 0;
    double _routing_seconds = 0;
    double _simulation_seconds = 0;
    std::int32_t _loaded = 0;
    bool _world_up = false;
    bool _events_subscribed = false;
};
} // namespace vehicle_flow
