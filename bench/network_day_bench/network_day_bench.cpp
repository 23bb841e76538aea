// The empty-network simulated day on Chicago regional: the network, link, intersection and control agents run
// every 6 s interval of 86,400 one-second iterations with no vehicle, on 1, 2, 4 and 8 workers. Reports the wall
// time of the day, the handler calls the engine made (every agent's) and the time per call, and the CPU time of
// all threads per call, which a busy machine inflates less than the wall time.
// empty_day_with_operations is the same day with network events, ramp meters and the traffic management centre
// on: snow on every link from 06:00 to 10:00, an accident closing one of the lanes of the busiest link (the
// through link of the largest capacity) from 07:00 to 09:00, a speed sign and a radio on that link, and ramp
// meters. TNTP networks have no ramp link types: in both days, up to 400 arterial links with a single way on,
// fed from the arterial network, become on-ramps and the links they lead to freeway links, so that both engines
// see the same network and the day with operations meters those ramps (the ramp_meters counter says how many).
// Goal: the day with operations takes at most 10 % more wall time than the plain day on Chicago regional with
// 4 workers.
//   VELMORA_BENCH_NETWORK selects another network folder of data/networks.
//   VELMORA_BENCH_SECONDS simulates only the first seconds of the day (for profiling).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include "common/supply_builder.h"
#include "common/tntp.h"
#include "common/tntp_supply.h"
#include "core/Logger.h"
#include "core/World.h"
#include "io/Database.h"
#include "routing/Routable_Network_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/control/Intersection_Control_Implementation.h"
#include "traffic_simulator/control/Ramp_Metering_Implementation.h"
#include "traffic_simulator/intersections/Turn_Movement_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/operations/Network_Event_Implementation.h"
#include "traffic_simulator/operations/Traffic_Management_Center_Implementation.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/control/Operation_Implementation.h"
#include "traffic_simulator/Traffic_Agents.h"

namespace
{
using Network_Components::Implementations::Integrated_Network_Implementation;
namespace Events = Network_Event_Components::Implementations;
namespace Centre = Traffic_Management_Center_Components::Implementations;
constexpr int interval = 6;

int day_seconds()
{
    const char* chosen = std::getenv("VELMORA_BENCH_SECONDS");
    const int seconds = chosen != nullptr ? std::atoi(chosen) : 86400;
    return seconds >= interval ? seconds / interval * interval : 86400;
}

// CPU seconds of every thread of the process so far.
double process_cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string network_folder()
{
    const char* chosen = std::getenv("VELMORA_BENCH_NETWORK");
    return chosen != nullptr ? chosen : "chicago-regional";
}

std::filesystem::path temp_prefix(const std::string& name)
{
    return std::filesystem::temp_directory_path() / ("bench_network_day_" + std::to_string(getpid()) + name);
}

const velmora::test::Tntp_Network& tntp_network()
{
    static const auto tntp =
        velmora::test::read_tntp_network(std::filesystem::path(VELMORA_SHARED_DATA) / "networks" / network_folder());
    return tntp;
}

const std::filesystem::path& supply_file()
{
    static const std::filesystem::path path = [] {
        const auto file = temp_prefix("-Supply.sqlite");
        velmora::test::write_supply_database(velmora::test::tntp_supply_network(tntp_network()), file);
        return file;
    }();
    return path;
}

// The busiest link of an empty network: the through link (no zone at either end) of the largest capacity.
int busy_link()
{
    const auto& tntp = tntp_network();
    int busiest = 1;
    double capacity = -1;
    for (std::size_t i = 0; i < tntp.links.size(); ++i)
    {
        const auto& link = tntp.links[i];
        const bool through = link.init_node >= tntp.first_thru_node && link.term_node >= tntp.first_thru_node;
        if (through && link.capacity > capacity)
        {
            capacity = link.capacity;
            busiest = static_cast<int>(i) + 1; // link ids are row numbers from 1
        }
    }
    return busiest;
}

// The database prefix of the day with operations: a copy of the supply file with a speed sign and a radio on the
// busy link, and a Network_Event file of snow on every link and an accident on the busy link.
const std::string& operations_prefix()
{
    static const std::string prefix = [] {
        using namespace velmora::io;
        const auto prefix_path = temp_prefix("_operations");
        const std::string prefix = prefix_path.string();
        std::filesystem::copy_file(supply_file(), make_name(prefix, "Supply"),
                                   std::filesystem::copy_options::overwrite_existing);
        velmora::test::write_network_operations(make_name(prefix, "Network_Event"), make_name(prefix, "Supply"),
                                                busy_link(), {6 * 3600, 10 * 3600, 7 * 3600, 9 * 3600});
        return prefix;
    }();
    return prefix;
}

void remove_temp_files()
{
    std::error_code ignored;
    for (const auto* name : {"-Supply.sqlite", "_operations-Supply.sqlite", "_operations-Network_Event.sqlite"})
        std::filesystem::remove(temp_prefix(name), ignored);
}

// Turns arterial links with one outbound movement into another arterial link, and at least one inbound one from
// an arterial link, into on-ramps onto a freeway link, up to `most` of them in the network's order.
void make_ramps(Integrated_Network_Implementation& network, std::size_t most)
{
    namespace Types = Link_Components::Types;
    std::size_t made = 0;
    for (auto* link : network.links)
    {
        if (made == most) break;
        if (link->link_type != Types::ARTERIAL || link->outbound_turn_movements.size() != 1 ||
            link->inbound_turn_movements.empty())
            continue;
        auto* freeway = link->outbound_turn_movements.front()->outbound_link;
        if (freeway->link_type != Types::ARTERIAL ||
            link->inbound_turn_movements.front()->inbound_link->link_type != Types::ARTERIAL)
            continue;
        link->link_type = Types::ON_RAMP;
        freeway->link_type = Types::FREEWAY;
        ++made;
    }
}

void simulate_day(benchmark::State& state, bool operations)
{
    velmora::Velmora_Logging_Interface::setup_test_logger();
    // Both days register every component, so that the plain day's engine is the same.
    Traffic_Simulator::register_traffic_agents();
    Events::register_network_event_components();
    Centre::register_traffic_management_center_components();
    Traffic_Simulator::register_ramp_meters();
    const int day = day_seconds();
    auto& settings = Traffic_Simulator::flow_settings;
    settings = {};
    settings.simulation_interval_length_in_second = interval;
    settings.num_simulation_intervals = day / interval;
    settings.simulation_end_time = day;

    const int workers = static_cast<int>(state.range(0));
    double seconds = 0, calls = 0, cpu = 0;
    double road_links = 0, intersection_agents = 0, control_agents = 0, ramp_meters = 0;
    const std::string prefix = operations ? operations_prefix() : std::string();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto configuration = velmora::Simulation_Configuration::Standard(workers, day);
        velmora::World* world = velmora::World::Instance();
        world->Initialize_Simulation(configuration);
        auto network = std::make_unique<Integrated_Network_Implementation>();
        auto db = operations ? velmora::io::open_sqlite_database(prefix)
                             : velmora::io::open_sqlite_database_single(supply_file());
        network->db_reader().read_network_data(db, Network_Components::Implementations::Supply_Reader_Settings());
        make_ramps(*network, 400);
        // As the program does: every intersection without a signal or sign gets an uncontrolled plan.
        Operation_Components::Implementations::Operation_Implementation()._read_intersection_control_data(*network, db);
        Routing_Components::Implementations::Routable_Network_Settings routing;
        routing.num_threads = static_cast<std::uint32_t>(workers);
        network->_simulation_initialize(routing);
        if (operations)
        {
            Traffic_Simulator::create_ramp_meters(*network);
            Centre::create_traffic_management_center(Events::create_network_event_manager(*network, prefix, 1.0f),
                                                     prefix);
        }
        for (auto* link : network->links) link->_Initialize();
        for (auto* intersection : network->intersections) intersection->_Initialize();
        if (operations)
        {
            Traffic_Simulator::schedule_ramp_meters(*network);
            Events::subscribe_links_to_network_events();
        }
        ramp_meters = double(network->ramp_meters.size());
        road_links = intersection_agents = control_agents = 0;
        for (auto* link : network->links) road_links += link->agent != nullptr ? 1 : 0;
        for (auto* intersection : network->intersections)
        {
            intersection_agents += intersection->agent != nullptr ? 1 : 0;
            const auto* control = intersection->intersection_control;
            control_agents += control != nullptr && control->agent != nullptr ? 1 : 0;
        }
        state.ResumeTiming();

        const double cpu_start = process_cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        world->Start_Turning();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += process_cpu_seconds() - cpu_start;
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        calls += double(world->handler_calls());
        if (!network->run_finished) state.SkipWithError("the network did not reach the end of the day");
        network.reset(); // its zones live in the engine's blocks
        world->Terminate_Simulation();
    }
    state.counters["link_agents"] = road_links;
    state.counters["intersection_agents"] = intersection_agents;
    state.counters["control_agents"] = control_agents;
    state.counters["ramp_meters"] = ramp_meters;
    state.counters["handler_calls"] = calls / double(state.iterations());
    state.counters["ns_per_handler_call"] = seconds * 1e9 / calls;
    state.counters["cpu_ns_per_handler_call"] = cpu * 1e9 / calls;
    state.counters["load_average"] = [] {
        double load[1] = {0};
        return getloadavg(load, 1) == 1 ? load[0] : -1.0;
    }();
}

void empty_day(benchmark::State& state) { simulate_day(state, false); }
void empty_day_with_operations(benchmark::State& state) { simulate_day(state, true); }

BENCHMARK(empty_day)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(empty_day_with_operations)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    remove_temp_files();
    return 0;
}
