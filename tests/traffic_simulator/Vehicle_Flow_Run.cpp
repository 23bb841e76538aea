/*
 * Builds a vehicle run in a fixed order and undoes it in reverse. The constructor registers the
 * engine types, resets and derives the flow settings, starts the world and reads the network from
 * a supply database written to a temporary file, then adds the routing set-up, optional ramp
 * meters, network events and scenario counters. add_trip allocates each vehicle's plan together
 * with a router that fires at iteration 0. run() sorts the vehicles by departure and schedules one
 * Vehicle_Loader, which at each departure second calls back into _load_due and then reschedules
 * itself. tear_down releases the plans and the network before it terminates the world.
 */
#include "traffic_simulator/Vehicle_Flow_Run.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>

#include <unistd.h>

#include "core/Logger.h"
#include "core/Memory_Allocation.h"
#include "core/Random_Engine.h"
#include "core/World.h"
#include "io/Database.h"
#include "routing/Routable_Network_Implementation.h"
#include "routing/Routing_Implementation.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "traffic_simulator/Traffic_Agents.h"
#include "traffic_simulator/control/Operation_Implementation.h"
#include "traffic_simulator/control/Ramp_Metering_Implementation.h"
#include "traffic_simulator/intersections/Intersection_Implementation.h"
#include "traffic_simulator/intersections/Turn_Movement_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/operations/Network_Event_Implementation.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"

namespace vehicle_flow
{
namespace
{
using Plan = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;
using Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;
using Scenario = Scenario_Components::Implementations::Scenario_Implementation;

// What the road router needs of the model: plan, location and link types, the network and the scenario.
struct Router_Master
{
    using movement_plan_type = Plan;
    using activity_location_type = Location;
    using link_type = Link;
    // Static, so every Router allocated by add_trip finds the same network and scenario; set_up
    // fills them and tear_down nulls them, and a second run alive at the same time would overwrite
    // them.
    static inline Network* network = nullptr;
    static inline Scenario* scenario = nullptr;
};
using Router = Routing_Components::Implementations::Routing_Implementation<Router_Master>;

// Seconds since the steady clock's epoch; only differences between two calls mean anything.
double wall_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

// Puts the vehicles due at the current second into their origin links' queues, at sub-iteration 0 of each
// departure second, then sleeps until the next one.
class Vehicle_Loader
    : public velmora::Velmora_Component<
          velmora::NULLTYPE, velmora::TypeList<Vehicle_Loader, velmora::NULLTYPE>, velmora::Execution_Object>
{
public:
    // The loader's first event falls on the earliest departure second (at least 1), after every
    // router has fired at iteration 0, so the wall time of that first call marks the end of
    // routing.
    static void Load_Conditional(Vehicle_Loader* self, velmora::Event_Response& response)
    {
        auto* world = velmora::World::Instance();
        // The iteration is the simulated second.
        const auto second = static_cast<std::int32_t>(world->current_revision()._iteration);
        if (!self->routed)
        {
            self->routed = true;
            self->run->_mark_routed(wall_seconds());
        }
        // _load_due also moves self->next to the next pending departure, or to null when none is
        // left.
        self->run->_load_due(second);
        const std::int32_t next = self->next_departure();
        // With no departure left, the loader is rescheduled at the world's iteration count rather
        // than at a departure second.
        const std::uint64_t iteration =
            next >= 0 ? std::uint64_t(next) : std::uint64_t(world->num_iterations());
        // The iteration goes in the upper 32 bits and sub-iteration 0 in the lower ones: a next
        // departure at 120 s gives 120 << 32.
        response.set(velmora::Revision::from_value(iteration << 32));
    }

    std::int32_t next_departure() const { return next != nullptr ? *next : -1; }

    // Set by run() before the first event.
    Vehicle_Flow_Run* run = nullptr;
    const std::int32_t* next = nullptr; // departure second of the next vehicle, null when none is left
    // False until the first call, which records the routing time once.
    bool routed = false;
};

// A throwing constructor never reaches the destructor, so tear_down here undoes whatever part of
// set_up had already happened before the error is rethrown.
Vehicle_Flow_Run::Vehicle_Flow_Run(const velmora::test::Supply_Network& supply, Run_Options options)
    : _options(std::move(options))
{
    try
    {
        set_up(supply);
    }
    catch (...)
    {
        tear_down();
        throw;
    }
}

Vehicle_Flow_Run::~Vehicle_Flow_Run()
{
    tear_down();
}

// Order matters: types are registered before the world is initialised, settings are fixed before
// the network is read, and links are initialised only after the events are read.
void Vehicle_Flow_Run::set_up(const velmora::test::Supply_Network& supply)
{
    velmora::Velmora_Logging_Interface::setup_test_logger();
    Traffic_Simulator::register_traffic_agents();
    velmora::Register_Component<Router>();
    velmora::Register_Component<Plan>();
    velmora::Register_Component<Movement_Plan_Components::Implementations::Trajectory_Unit_Implementation>();
    velmora::Register_Component<Vehicle_Loader>();
    // Event components are registered only when accidents or snow are given, and ramp meters only
    // when they are asked for.
    if (has_events())
        Network_Event_Components::Implementations::register_network_event_components();
    if (_options.ramp_meters)
        Traffic_Simulator::register_ramp_meters();
    Turn_Movement_Components::Types::configure_conflicting_matrix(false, true);

    auto& settings = Traffic_Simulator::flow_settings;
    // Reset first so that settings changed by an earlier run do not carry over; integer division
    // drops any part of an interval left at the end.
    settings = {};
    settings.simulation_end_time = static_cast<float>(_options.seconds);
    settings.num_simulation_intervals = _options.seconds / settings.simulation_interval_length_in_second;
    // The caller's callback runs after the defaults, so it can override them, and before the world
    // and the network exist.
    if (_options.settings)
        _options.settings(settings);

    auto configuration = velmora::Simulation_Configuration::Standard(_options.workers, _options.seconds);
    velmora::World::Instance()->Initialize_Simulation(configuration);
    // Lets tear_down terminate only a world that was actually initialised.
    _world_up = true;
    GLOBALS::global_re.Initialize();

    _network = std::make_unique<Network>();
    // The process id in the name keeps test processes running at the same time from writing the
    // same file.
    const auto path = _options.folder / ("vehicle_flow_" + std::to_string(::getpid()) + "-Supply.sqlite");
    {
        // The inner scope closes the database handle before the file is removed below.
        velmora::io::db_handle db = velmora::test::write_supply_database(supply, path);
        if (_options.supply_rows)
            _options.supply_rows(db);
        Network_Components::Implementations::Supply_Reader_Settings reader;
        // 1 selects the Lagrangian model and 0 the mesoscopic one.
        reader.traffic_model = _options.model == Flow_Model::LAGRANGIAN ? 1 : 0;
        _network->db_reader().read_network_data(db, reader);
        Operation_Components::Implementations::Operation_Implementation()._read_intersection_control_data(
            *_network, db);
    }
    // Events are read beside the supply file.
    if (!has_events())
        std::filesystem::remove(path);
    // Intersections are initialised only after the control data read just above.
    for (auto* intersection : _network->intersections)
        intersection->_Initialize();

    _scenario = std::make_unique<Scenario>("");
    _scenario->fuel_price = 3.0f;
    _scenario->fuel_efficiency = 25.0f;
    _scenario->long_distance_trip_threshold_in_miles = 50.0f;
    // Routers allocated later by add_trip read these statics.
    Router_Master::network = _network.get();
    Router_Master::scenario = _scenario.get();

    Routing_Components::Implementations::Routable_Network_Settings routing;
    // The router gets one thread per world worker.
    routing.num_threads = static_cast<std::uint32_t>(_options.workers);
    _network->_simulation_initialize(routing);
    if (_options.ramp_meters)
        Traffic_Simulator::create_ramp_meters(*_network);
    if (has_events())
    {
        // The supply file is removed whether the events are read or fail, and any error is then
        // rethrown.
        try
        {
            read_events();
        }
        catch (...)
        {
            std::filesystem::remove(path);
            throw;
        }
        std::filesystem::remove(path);
    }
    for (Link* link : _network->links)
        link->_Initialize();
    if (_options.ramp_meters)
        Traffic_Simulator::schedule_ramp_meters(*_network);
    if (has_events())
    {
        Network_Event_Components::Implementations::subscribe_links_to_network_events();
        // Tells tear_down that the event callbacks must be cleared.
        _events_subscribed = true;
    }
    if (_options.scenario_counters)
    {
        using S = Scenario;
        // Each counter gets one zeroed slot per world thread plus one more.
        for (auto counter :
             {&S::network_cumulative_loaded_vehicles, &S::network_cumulative_departed_vehicles,
              &S::network_in_network_vehicles, &S::network_cumulative_arrived_vehicles,
              &S::network_cumulative_switched_decisions, &S::network_vht_vehicles,
              &S::network_cumulative_switched_decisions_excessive_delay,
              &S::network_cumulative_switched_decisions_realtime_informed,
              &S::network_cumulative_switched_decisions_ITS_informed, &S::network_cumulative_departed_pax,
              &S::network_in_network_pax, &S::network_cumulative_arrived_pax,
              &S::network_cumulative_departed_freight, &S::network_in_network_freight,
              &S::network_cumulative_arrived_freight})
            ((*_scenario).*counter).assign_zeros(velmora::World::Instance()->num_threads() + 1);
        // The network's interval measures read the run's intervals from the scenario; its outputs stay off.
        _scenario->simulation_interval_length_in_second = settings.simulation_interval_length_in_second;
        _scenario->num_simulation_intervals_per_assignment_interval =
            settings.num_simulation_intervals_per_assignment_interval;
        _scenario->num_simulation_intervals = settings.num_simulation_intervals;
        // The network receives the scenario only when counters are asked for, and it uses it for
        // the interval measures set just above.
        _network->scenario = _scenario.get();
    }
}

// Writes a Network_Event database named from the same prefix as the supply file and builds the
// event manager from it. The id, variable and affected counters run on across accidents and snow,
// so rows stay unique: one accident on links 4 and 5 followed by snow with no links gives events 1
// and 2, variables 1 (lanes_closed) then 2 and 3 (type and depth), and affected rows 1 and 2 for
// the accident and 3 for the snow.
void Vehicle_Flow_Run::read_events()
{
    const std::string prefix =
        (_options.folder / ("vehicle_flow_" + std::to_string(::getpid()))).string();
    const std::string path = velmora::io::make_name(prefix, "Network_Event");
    {
        velmora::io::db_handle events = velmora::io::create_sqlite_database(path, "Network_Event");
        int id = 0, affected = 0, variable = 0;
        for (const Accident& accident : _options.accidents)
        {
            const std::string event = std::to_string(++id);
            events->execute("INSERT INTO Event_Instance (id, event, expired, start_time, end_time, note) VALUES (" +
                            event + ",'Accident',0," + std::to_string(accident.start) + "," +
                            std::to_string(accident.end) + ",'')");
            events->execute("INSERT INTO Event_Variable (id, event, key, value) VALUES (" +
                            std::to_string(++variable) + "," + event + ",'lanes_closed','" +
                            std::to_string(accident.lanes_closed) + "')");
            for (const int link : accident.links)
                events->execute("INSERT INTO Affected_Link (id, link, event) VALUES (" +
                                std::to_string(++affected) + "," + std::to_string(link) + "," + event + ")");
        }
        for (const Snow& snow : _options.snow)
        {
            const std::string event = std::to_string(++id);
            events->execute("INSERT INTO Event_Instance (id, event, expired, start_time, end_time, note) VALUES (" +
                            event + ",'Weather',0," + std::to_string(snow.start) + "," + std::to_string(snow.end) +
                            ",'')");
            events->execute("INSERT INTO Event_Variable (id, event, key, value) VALUES (" +
                            std::to_string(++variable) + "," + event + ",'type','snow')");
            events->execute("INSERT INTO Event_Variable (id, event, key, value) VALUES (" +
                            std::to_string(++variable) + "," + event + ",'snowdepthm','" +
                            std::to_string(snow.depth) + "')");
            // An empty link list writes a single row with link -1, which Snow documents as every
            // link.
            for (const int link : snow.links.empty() ? std::vector<int>{-1} : snow.links)
                events->execute("INSERT INTO Affected_Link (id, link, event) VALUES (" +
                                std::to_string(++affected) + "," + std::to_string(link) + "," + event + ")");
        }
    }
    try
    {
        // The event database is removed whether or not the manager is created.
        Network_Event_Components::Implementations::create_network_event_manager(*_network, prefix, 1.0f);
    }
    catch (...)
    {
        std::filesystem::remove(path);
        throw;
    }
    std::filesystem::remove(path);
}

// Resets the flags and pointers it tests, so a second call skips the world and callback steps; it
// also clears the graph ids and the global flow settings so the next run starts fresh.
void Vehicle_Flow_Run::tear_down()
{
    // Plans come from the engine's allocator and are released while the world still runs.
    for (auto& vehicle : _vehicles)
        if (vehicle->movement_plan != nullptr)
            Movement_Plan_Components::Implementations::Release_Movement_Plan(vehicle->movement_plan);
    _vehicles.clear();
    _vehicle_list.clear();
    _departures.clear();
    _links_entered.clear();
    Router_Master::network = nullptr;
    Router_Master::scenario = nullptr;
    if (_events_subscribed)
    {
        Network_Event_Components::Implementations::Weather_Network_Event::_callbacks_by_component_id.clear();
        Network_Event_Components::Implementations::Accident_Network_Event::_callbacks_by_component_id.clear();
    }
    _events_subscribed = false;
    // Zones, locations and events live in the engine's blocks: the network goes before the world.
    _network.reset();
    _scenario.reset();
    if (_world_up)
        velmora::World::Instance()->Terminate_Simulation();
    _world_up = false;
    Routing_Components::Implementations::Routable_Network_Implementation::_clear_graph_ids();
    Traffic_Simulator::flow_settings = {};
}

// Uses the first origin link of the origin location and the first destination link of the
// destination location; the origin is checked first, so when both are missing the error names the
// origin.
Vehicle* Vehicle_Flow_Run::add_trip(std::int32_t origin_location, std::int32_t destination_location,
                                    std::int32_t departure)
{
    Location* origin = _network->get_location_by_uuid(origin_location);
    Location* destination = _network->get_location_by_uuid(destination_location);
    if (origin == nullptr || destination == nullptr)
        throw std::invalid_argument(
            "no location " + std::to_string(origin == nullptr ? origin_location : destination_location));
    Vehicle* vehicle =
        add_trip(origin->origin_links.front(), destination->destination_links.front(), departure);
    // The locations are attached after the link overload has built the plan.
    vehicle->movement_plan->origin_location = origin;
    vehicle->movement_plan->destination_location = destination;
    return vehicle;
}

Vehicle* Vehicle_Flow_Run::add_trip(Link* origin, Link* destination, std::int32_t departure)
{
    // Routers fire at iteration 0, so a vehicle may depart only once routing is over.
    if (departure < 1)
        throw std::invalid_argument("departures start at 1 s: routing takes the first second");
    // The vehicle's index in _vehicles doubles as its vehicle id and its slot in _departures and
    // _links_entered.
    const std::size_t index = _vehicles.size();
    Vehicle* vehicle = _vehicles.emplace_back(std::make_unique<Vehicle>()).get();
    _vehicle_list.push_back(vehicle);
    vehicle->vehicle_id = static_cast<std::int32_t>(index);
    Plan* plan = velmora::Allocate<Plan>();
    plan->set_mode(Vehicle_Components::Types::SOV);
    plan->origin_link = origin;
    plan->destination_link = destination;
    plan->departure_time = static_cast<float>(departure);
    vehicle->movement_plan = plan;
    _links_entered.push_back(0);
    // The hook captures this, so it counts only while the run exists.
    vehicle->link_entry_hook = [this, index](Vehicle*, Link*) { ++_links_entered[index]; };
    _departures.push_back(departure);

    Router* router = velmora::Allocate<Router>();
    router->movement_plan = plan;
    router->departure_time = static_cast<float>(departure);
    // The router fires at iteration 0, sub-iteration 3.
    router->Load_Event<Router>(&Router::Compute_Route_Condition, 0, 3);
    return vehicle;
}

void Vehicle_Flow_Run::run()
{
    const std::vector<std::int32_t>& departures = _departures;
    _departure_order.resize(_vehicles.size());
    for (std::size_t i = 0; i < _departure_order.size(); ++i)
        _departure_order[i] = i;
    // stable_sort keeps vehicles with equal departures in the order they were added: departures
    // {60, 30, 60} give the order {1, 0, 2}.
    std::stable_sort(_departure_order.begin(), _departure_order.end(),
                     [&](std::size_t a, std::size_t b) { return departures[a] < departures[b]; });
    _next_departure = 0;
    if (!_departure_order.empty())
    {
        _loader = velmora::Allocate<Vehicle_Loader>();
        _loader->run = this;
        // Points into _departures, so no trip may be added once run() has started.
        _loader->next = &departures[_departure_order.front()];
        _loader->Load_Event<Vehicle_Loader>(&Vehicle_Loader::Load_Conditional,
                                            departures[_departure_order.front()], 0);
    }
    _start = wall_seconds();
    // Returns when the world stops turning, so end - _start covers both routing and simulation.
    velmora::World::Instance()->Start_Turning();
    const double end = wall_seconds();
    // If no loader ran, the whole time is counted as routing and the simulation time comes out as
    // 0.
    if (_loader == nullptr || !_loader->routed)
        _routing_seconds = end - _start;
    _simulation_seconds = end - _start - _routing_seconds;
}

void Vehicle_Flow_Run::_mark_routed(double wall_seconds)
{
    _routing_seconds = wall_seconds - _start;
}

// Loads every pending vehicle due at or before this second, following the sorted order. With
// departures {30, 60, 60, 90}, a call at second 60 after the one at 30 loads the two vehicles at
// 60 and leaves next pointing at 90.
void Vehicle_Flow_Run::_load_due(std::int32_t second)
{
    const std::vector<std::int32_t>& departures = _departures;
    while (_next_departure < _departure_order.size() &&
           departures[_departure_order[_next_departure]] <= second)
    {
        Vehicle* vehicle = _vehicles[_departure_order[_next_departure++]].get();
        Plan& plan = *vehicle->movement_plan;
        // The trip starts on the route's first link and ends on its last, whichever of its locations' links
        // the router chose.
        plan.origin_link = plan.trajectory.front()->link;
        plan.destination_link = plan.trajectory.back()->link;
        // -1 marks a plan that has not yet entered its first link.
        plan.current_position = -1;
        plan.origin_link->_accept_vehicle_from_origin(vehicle);
        ++_loaded;
    }
    _loader->next =
        _next_departure < _departure_order.size() ? &departures[_departure_order[_next_departure]] : nullptr;
}

// Only vehicles whose simulation_status is 3 are counted; any other status, or a
// has_artificial_trip value outside 0, 2, 3 and 4, shows up only in lost().
Counts Vehicle_Flow_Run::counts() const
{
    Counts counts;
    counts.loaded = _loaded;
    for (const auto& vehicle : _vehicles)
    {
        if (vehicle->simulation_status != 3)
            continue;
        switch (vehicle->has_artificial_trip)
        {
        case 0:
            ++counts.arrived;
            break;
        case 2:
            ++counts.removed;
            break;
        case 3:
        case 4:
            ++counts.in_network;
            break;
        default:
            break;
        }
    }
    return counts;
}

// Only drive links are reported, in the network's link order.
std::vector<Link_Count> Vehicle_Flow_Run::link_counts() const
{
    std::vector<Link_Count> counts;
    for (const Link* link : _network->links)
        if (Link_Components::Types::is_drive_link(link->link_type))
            counts.push_back({link->uuid, link->link_origin_cumulative_departed_vehicles,
                              link->link_upstream_cumulative_vehicles,
                              link->link_downstream_cumulative_vehicles,
                              link->link_destination_cumulative_arrived_vehicles});
    return counts;
}

// The sum of the per-vehicle counts kept by the link-entry hooks that add_trip installs.
std::int64_t Vehicle_Flow_Run::link_traversals() const
{
    std::int64_t total = 0;
    for (const std::int32_t entered : _links_entered)
        total += entered;
    return total;
}
} // namespace vehicle_flow
