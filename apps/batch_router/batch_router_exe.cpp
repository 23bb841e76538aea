// batch_router <supply_database> <historical_moe_database> <trips_file> [num_threads]
// Run from a folder holding "scenario_router.json": reads the network, routes every trip of the trips file on
// the worker threads and writes one result line per trip.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <log4cpp/Category.hh>

#include "Component_Registry.h"
#include "MasterType_IntegratedModel.h"
#include "Model_Settings.h"
#include "Program_Entry.h"
#include "Result_Files.h"
#include "Trips_File.h"
#include "core/Logger.h"
#include "core/Memory_Allocation.h"
#include "core/Output_Files.h"
#include "core/Random_Engine.h"
#include "core/Runtime_Error.h"
#include "core/Step_Profile.h"
#include "core/Velmora_Utils.h"
#include "core/World.h"
#include "core/units.h"
#include "repository/File_Reader.h"
#include "repository/HDF5_Read_Write.h"
#include "routing/Routable_Network_Implementation.h"
#include "routing/Route_Windows.h"
#include "traffic_simulator/Traffic_Agents.h"
#include "traffic_simulator/api/Traffic_API.h"
#include "traffic_simulator/intersections/Intersection_Agents.h"
#include "traffic_simulator/network/Link_Group_Implementation.h"
#include "traffic_simulator/control/Operation_Implementation.h"
#include "traffic_simulator/control/Ramp_Metering_Implementation.h"
#include "traffic_simulator/operations/Network_Event_Implementation.h"
#include "traffic_simulator/operations/Traffic_Management_Center_Implementation.h"
#include "traffic_simulator/skims/Network_Skimming_Implementation.h"
#include "traffic_simulator/skims/Zone_Accessibility_Implementation.h"

namespace
{
using Log = velmora::Velmora_Logging_Interface;
using Model = MasterType_IntegratedModel;
using namespace Batch_Router_Components;

// The last start-up step logged, named when an error that the runtime-error protocol did not report, or a stop
// signal, ends the run. Written by the main thread; the start-up watch reads it under the lock.
std::string last_step = "starting";
std::mutex last_step_lock;

// A failed or interrupted start-up: parked worker threads cannot be joined from every failure point, so the
// process ends here after the log is flushed.
[[noreturn]] void end_run(int status)
{
    std::cout.flush();
    log4cpp::Category::shutdown();
    std::_Exit(status);
}

// A stop signal ends the start-up at its next step. A step that waits (for a database another process holds, or a
// named pipe no one writes) would keep that step from coming: once a stop signal has waited a second, the watch
// claims the main thread in its wait (Interruptible_Wait), which it then never leaves, and ends the run itself. A
// main thread that is busy is never claimed: it ends the run at its next step, so no stream is closed under its
// writer and nothing is logged after the run's last line.
class Start_Up_Watch
{
public:
    Start_Up_Watch() : _thread([this] { watch(); }) {}
    ~Start_Up_Watch();
    Start_Up_Watch(const Start_Up_Watch&) = delete;
    Start_Up_Watch& operator=(const Start_Up_Watch&) = delete;

    // Called on the main thread, outside any wait: from here the main thread ends the run, or the engine stops it
    // between two steps.
    void over()
    {
        {
            const std::lock_guard<std::mutex> guard(_mutex);
            _over = true;
        }
        _wake.notify_all();
        if (_thread.joinable()) _thread.join();
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        auto noticed = std::chrono::steady_clock::time_point::max();
        while (!_over)
        {
            _wake.wait_for(lock, std::chrono::milliseconds(50));
            const int signal = velmora::stop_signal();
            if (signal == 0 || _over) continue;
            const auto now = std::chrono::steady_clock::now();
            if (noticed == std::chrono::steady_clock::time_point::max()) noticed = now;
            if (now - noticed < std::chrono::seconds(1) || !velmora::claim_waiting_thread()) continue;
            std::string step;
            {
                const std::lock_guard<std::mutex> guard(last_step_lock);
                step = last_step;
            }
            // The main thread's files stay as they are: it never leaves the wait.
            end_run(report_interruption(signal, "during start-up, while '" + step + "' waited", false));
        }
    }

    bool _over = false;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::thread _thread;
};

// Made by `main` before the log is opened; the error paths of `main` end the start-up through it while it is
// there.
Start_Up_Watch* start_up_watch = nullptr;

Start_Up_Watch::~Start_Up_Watch()
{
    over();
    start_up_watch = nullptr;
}

// The run's files that the main thread writes, closed by it at the main loop's end or when a start-up ends early:
// the scenario's CSV streams, the link groups' files and the result files.
void close_output_files()
{
    if (Model::scenario != nullptr) Model::scenario->outputs.close_output_files();
    if (Model::network != nullptr)
        for (auto* group : Model::network->analyze_link_groups) group->output.close();
    fw_output.Close();
    fw_output_details.Close();
}

// A stop signal that came during start-up ends the run here, logged (on the console while no log is open). Also
// called at the stop points of the start-up's loops over rows (velmora::stop_point).
void end_start_up_if_stopped()
{
    if (const int signal = velmora::stop_signal())
    {
        velmora::ignore_stop_signals();
        start_up_watch->over();
        close_output_files();
        end_run(report_interruption(signal, "during start-up, after '" + last_step + "'"));
    }
}

// A stop signal that came during start-up ends the run before the next step.
void step(const std::string& text)
{
    end_start_up_if_stopped();
    Log::notice(text);
    const std::lock_guard<std::mutex> guard(last_step_lock);
    last_step = text;
}

// Every component type is registered before main, so that the ids are fixed before anything runs.
const bool components_registered = (Register_Integrated_Model_Components(), true);

// Switches whose components this build does not have: the run goes on without them.
void warn_unsupported_switches(const Scenario& scenario)
{
    if (scenario.use_tmc && !scenario.use_network_events)
        Log::warn("use_tmc is set without use_network_events: the traffic management centre needs the network events "
                  "and is not made");
    if (scenario.simulate_parking)
        Log::warn("simulate_parking is set, but the batch router creates no vehicle: nothing searches for parking");
    if (scenario.EV_charging && scenario.GENERATE_EVCS)
        Log::warn("GENERATE_EVCS is set, but the batch router simulates no electric vehicle: stations keep the "
                  "plugs the supply gives them");
    if (scenario.use_micromobility)
        Log::warn("use_micromobility is set, but this build has no e-scooter fleet model: "
                  "micromobility_fleet_model_file is only checked to hold a JSON object, and no e-scooter is placed; "
                  "e-scooter trips are routed as without it");
    if (scenario.use_tnc_system)
        Log::warn("use_tnc_system is set, but the batch router reads no ride-hailing operator (tnc_fleet_model_file): "
                  "TNC_AND_RIDE trips are routed without a ride-hailing leg");
    if (scenario.tnc_feedback)
        Log::warn("tnc_feedback is set, but the batch router simulates no ride-hailing operator: the hourly "
                  "ride-hailing waits are twice each zone's area-type wait, as without it");
}

// Switches that would route on inputs this build never fills: the run stops before it starts.
void refuse_unsupported_switches(const Scenario& scenario)
{
    if (scenario.use_ML_model_for_battery_discharge && !scenario.EV_fixed_consumption)
        THROW_EXCEPTION("use_ML_model_for_battery_discharge is set, but this build loads no energy model for the "
                        "electric vehicles to ask: turn it off, or turn EV_fixed_consumption on");
}

// The run's outputs after the main loop: the recorder's remaining rows and the buffered paths (database
// output), then the files closed. What a failed write left incomplete goes to the run's outputs.
void finish_outputs(Scenario& scenario)
{
    if (scenario.write_demand_to_database)
    {
        Model::demand->_Write_Remaining_Records();
        if (scenario.write_vehicle_trajectory)
            scenario.path_writer.write_final_path_records(scenario.result_h5_lock, scenario.deflate_level,
                                                          velmora::World::Instance()->num_iterations());
        if (scenario.path_writer.incomplete())
        {
            const std::filesystem::path file(scenario.path_writer.file_name());
            velmora::Output_Files::failed(file, "the paths in " + ::quoted(file));
        }
    }
    close_output_files();
}

// One routed trip per line of the trips file, between activity locations or directed links.
Trips_File_Summary read_trips(const std::string& trips_file, const Scenario& scenario)
{
    auto* network = Model::network;
    auto find_link = [network](Network_Components::Types::Link_ID_Dir key) { return network->get_link_ptr(key, true); };
    // The supply tables that only some trips need are required once trips of that need are read.
    auto require = [network](Network_Components::Implementations::Trip_Need need) {
        network->db_reader()._require_rows(need);
    };
    if (scenario.batch_router_use_link_for_od)
        return Read_Trips_File<Model::routed_trip_type>(trips_file, true, find_link, nullptr, require);
    std::unordered_map<std::int64_t, Model::activity_location_type*> locations;
    for (auto* location : network->activity_locations) locations.emplace(location->uuid, location);
    auto find_location = [&locations](std::int64_t id) -> Model::activity_location_type* {
        const auto found = locations.find(id);
        return found == locations.end() ? nullptr : found->second;
    };
    return Read_Trips_File<Model::routed_trip_type>(trips_file, false, find_link, find_location, require);
}

using Route_Windows = Routing_Components::Implementations::Route_Windows<Model::routing_type>;

// The windows start where the links write their costs into the copies: at the end of every assignment interval
// (sub-iteration 46 of its last second).
Routing_Components::Implementations::Route_Window_Settings route_window_settings()
{
    Routing_Components::Implementations::Route_Window_Settings windows;
    const std::int32_t interval = Traffic_Simulator::flow_settings.assignment_interval_length();
    windows.period = interval > 0 ? std::uint32_t(velmora::Time_To_Timestep(units::time::second_t(float(interval))))
                                  : 0u;
    windows.phase = windows.period > 0 ? windows.period - 1 : 0u;
    return windows;
}

// A network event switching on or off may change the links' free-flow times or lanes, which the links write
// into the copies at the next assignment-interval end: the route windows end there.
void expect_event_writes(const Network_Event_Components::Implementations::Network_Event_Manager_Implementation& events)
{
    const auto step_of = [](float seconds) { return velmora::Time_To_Timestep(units::time::second_t(seconds)); };
    for (const auto& [kind, list] : events._events_by_component_id)
        for (const auto* event : list)
        {
            const velmora::Time_Step on = step_of(event->start_time);
            if (on == UINT32_MAX) continue;
            Route_Windows::Expect_Write(on);
            Route_Windows::Expect_Write(std::max(step_of(event->end_time), on + 1));
        }
}

void log_route_windows()
{
    using Prepared = Routing_Components::Implementations::Prepared_Road_Search;
    std::ostringstream line;
    line << "Route searches done ahead: " << Route_Windows::searched_ahead() << " in " << Route_Windows::windows()
         << " windows, " << Prepared::ahead_settled.load() << " edges settled"
         << "; taken by their route events: " << Prepared::taken.load()
         << "; searched again: " << Route_Windows::dropped() << " by the next window (a write at its start), "
         << Prepared::refused_written.load() << " by their events after a write, " << Prepared::refused_inputs.load()
         << " by their events for other inputs; searched by route events: " << Prepared::event_searches.load()
         << ", " << Prepared::event_settled.load() << " edges settled; " << std::fixed << std::setprecision(3)
         << Route_Windows::busy_seconds() << " s of searching on " << velmora::World::Instance()->num_threads()
         << " workers in " << Route_Windows::window_seconds() << " s";
    Log::notice(line.str());
}

// With the step profile on, the workers' CPU time in the main loop by part: every agent type and
// sub-iteration, then the parts the routing adds to the simulated day.
void log_step_profile()
{
    using velmora::Step_Profile;
    if (!Step_Profile::on()) return;
    const auto seconds = [](const velmora::Step_Profile_Cell& cell) { return double(cell.cpu_ns.load()) * 1e-9; };
    for (const auto& row : Step_Profile::rows())
    {
        std::ostringstream line;
        line << "Step profile: " << row.type << " at " << row.sub_iteration << ": " << std::fixed << std::setprecision(3)
             << row.cpu_seconds << " s CPU, " << row.shares << " shares, " << row.calls << " calls";
        Log::notice(line.str());
    }
    const auto part = [&](const auto* manager, std::initializer_list<std::uint32_t> sub_iterations) {
        std::uint64_t ns = 0, calls = 0;
        for (const std::uint32_t s : sub_iterations)
            if (manager != nullptr)
            {
                ns += manager->profile_cell(s).cpu_ns.load();
                calls += manager->profile_cell(s).calls.load();
            }
        std::ostringstream text;
        text << std::fixed << std::setprecision(3) << double(ns) * 1e-9 << " s (" << calls << " calls)";
        return text.str();
    };
    const auto* network = Traffic_Simulator::Network_Agent::component_manager;
    const auto* intersections = Traffic_Simulator::Intersection_Agent::component_manager;
    std::ostringstream line;
    line << std::fixed << std::setprecision(3) << "Main loop parts, CPU: network interval ends "
         << part(network, {1, 53}) << ", intersection measures " << part(intersections, {51, 52})
         << ", route events " << part(Model::routing_type::component_manager, {3}) << ", result events "
         << part(Model::routed_trip_type::component_manager, {19}) << ", steps without work "
         << seconds(Step_Profile::idle_shares) << " s (" << Step_Profile::idle_shares.shares.load()
         << " shares), step updates " << seconds(Step_Profile::updates) << " s (" << Step_Profile::updates.shares.load()
         << "), gate waits " << seconds(Step_Profile::waits) << " s";
    Log::notice(line.str());
}

// The zones' accessibility measures, kept with the skims for the whole run.
std::unique_ptr<Network_Skimming_Components::Implementations::Zone_Accessibility_Implementation> zone_accessibility;

// Multimodal trips need the skims: both skim files must exist; they are read, not recomputed. The zones'
// accessibility follows from them and is written when the run has an output result database.
void read_skims(Scenario& scenario)
{
    using namespace Network_Skimming_Components::Implementations;
    using Skims = Basic_Network_Skimming_Implementation;
    step("Initializing network skims...");
    scenario.read_skim_tables = true;
    auto* skims = Skims::Create(*Model::network, Network_Skimming_Components::Types::Skim_Settings::from_scenario(scenario),
                                true, false);
    skims->transit_skims = true;
    const std::pair<const char*, const std::filesystem::path*> skim_files[] = {
        {"input_highway_skim_file", &scenario.input_highway_skim_file},
        {"input_transit_skim_file", &scenario.input_transit_skim_file}};
    // A key left out of the scenario arrives as the extension alone, ".omx".
    for (const auto& [key, file] : skim_files)
        if (file->empty() || *file == ".omx")
            THROW_EXCEPTION("The scenario sets no " << key << ": multimodal trips need the skims from that file.");
    for (const auto& [key, file] : skim_files)
        require_existing_file(key, *file, "multimodal trips need the skims from that file");
    skims->Initialize();
    Model::network->skims = skims;
    zone_accessibility = std::make_unique<Zone_Accessibility_Implementation>(
        *skims,
        Network_Skimming_Components::Types::Accessibility_Settings::from(
            scenario, Model::movement_plan_type::routing_parameters()),
        scenario.outputs.output_result_database);
    if (scenario.outputs.output_result_database != nullptr) zone_accessibility->Update_Zone_Accessibilities();
    step("Network skims done.");
}

int run(int argc, char** argv)
{
    const std::string compile_time = build_time_utc(__DATE__, __TIME__);
    const Stream_Source notice = [] { return Log::noticeStream(); };
    const std::vector<std::string> args = handle_args(notice, argc, argv);
    if (args.size() < 3)
        RAISE_ERROR("apps/batch_router/batch_router_exe", 73,
                    "USAGE: " << escape_for_message(argv[0], message_path_limit)
                              << " <supply_database> <historical_moe_database> <trips_file> [num_threads]");
    log_metadata(notice, compile_time);
    check_file_arguments(args);

    // The run's paths; the scenario file is always the one in the working directory.
    const File_IO::File_Info supply(args[0].c_str());
    const File_IO::File_Info historical(args[1].c_str());
    const File_IO::File_Info scenario_file("scenario_router.json");
    const std::string trips_file = File_IO::File_Info(args[2].c_str()).full_path;

    const int num_threads = worker_count(args);
    step("Worker threads: " + std::to_string(num_threads));
    Create_Result_Buffers(num_threads);
    auto configuration = velmora::Simulation_Configuration::Standard(num_threads, 86400);
    velmora::World::Instance()->Initialize_Simulation(configuration);
    GLOBALS::global_re.Initialize();

    step("allocating data structures...");
    Model::scenario = new Model::scenario_type(scenario_file.full_path, false, false);
    Scenario& scenario = *Model::scenario;
    refuse_unsupported_switches(scenario);
    warn_other_supply_database(args[0], scenario.input_supply_database_name);
    Model::network = new Model::network_type();
    Model::network->scenario = Model::scenario;
    // An outside controller resolving the exported table acts on this network.
    API_Components::Implementations::TrafficAPIFunctionsImpl::network = Model::network;
    GLOBALS::global_re.Reseed(scenario.seed);
    Routing_Components::Implementations::Routable_Network_Implementation::static_initialize(
        scenario.multimodal_routing_model_file, scenario.option_usage_report_path);
    Traffic_Simulator::flow_settings = traffic_flow_settings(scenario);
    configure_traffic_rules(scenario);
    settings = batch_router_settings(scenario);

    step("reading network data...");
    Model::network->db_reader().read_network_data(supply_reader_settings(scenario));
    // No operator has served a request yet: every zone-hour takes its zone's default wait.
    if (scenario.tnc_feedback) Model::network->_update_tnc_wait_series();
    if (scenario.node_control_flag == 1)
    {
        step("reading intersection control data...");
        Operation_Components::Implementations::Operation_Implementation()._read_intersection_control_data(
            *Model::network, supply_database_prefix(scenario));
    }
    step("initializing simulation...");
    Model::network->_simulation_initialize(
        Routing_Components::Implementations::Routable_Network_Settings::from_scenario(scenario, unsigned(num_threads)));
    warn_unsupported_switches(scenario);
    if (scenario.ramp_metering_flag) Traffic_Simulator::create_ramp_meters(*Model::network);
    if (scenario.use_network_events)
    {
        auto* events = Network_Event_Components::Implementations::create_network_event_manager(
            *Model::network, scenario.database_name, scenario.accident_event_duration_reduction);
        expect_event_writes(*events);
        if (scenario.use_tmc)
            Model::network->traffic_management_center.reset(
                Traffic_Management_Center_Components::Implementations::create_traffic_management_center(
                    events, scenario.database_name));
    }
    step("initializing link agents...");
    for (auto* link : Model::network->links) link->_Initialize();
    step("initializing intersection agents...");
    for (auto* intersection : Model::network->intersections) intersection->_Initialize();
    Traffic_Simulator::schedule_ramp_meters(*Model::network);
    if (scenario.use_network_events) Network_Event_Components::Implementations::subscribe_links_to_network_events();

    Model::demand = velmora::Allocate<Model::demand_type>();
    Model::demand->_Initialize(demand_settings(scenario), scenario.outputs.output_demand_database,
                               scenario.path_writer, scenario.result_h5_lock);
    EV_Charging_Station_Components::Implementations::EV_Charging_Station_Implementation::record_sink = Model::demand;

    // The road searches of the route events are done ahead, a window of them at a time, on every worker.
    Model::routed_trip_type::route_scheduled = [](Model::routing_type* router, std::uint32_t iteration) {
        Route_Windows::Add(router, iteration);
    };
    // The worker that searched a route ahead also formats the trip's route details.
    Route_Windows::prepared = &Model::routed_trip_type::Prepare_Results<Routing_Components::Implementations::Prepared_Road_Search>;
    step("reading trips...");
    const Trips_File_Summary trips = read_trips(trips_file, scenario);
    step("trips: " + std::to_string(trips.scheduled) + " scheduled, " + std::to_string(trips.out_of_period) +
         " outside the simulation period, " + std::to_string(trips.invalid_ends) + " with invalid ends, " +
         std::to_string(trips.short_lines) + " short lines skipped");
    if (trips.any_multimodal) read_skims(scenario);
    Route_Windows::Start(route_window_settings());

    if (!scenario.write_demand_to_database) Open_Result_Files(scenario.output_directory);
    // The log's property file turns the profile of the main loop on ("log4cpp.category.step_profile=DEBUG").
    if (const log4cpp::Category* profile = log4cpp::Category::exists("step_profile"))
        velmora::Step_Profile::switch_on(profile->isDebugEnabled());
    velmora::end_start_up_at_stop_points(nullptr);
    start_up_watch->over();
    last_step = "Starting simulation...";
    return Run_Main_Loop_And_Shutdown([&scenario] {
        log_route_windows();
        log_step_profile();
        finish_outputs(scenario);
    });
}

// The log and the console both end on one ERROR line; `logged`: the runtime-error protocol logged the error whole.
[[noreturn]] void end_failed_run(const std::string& what, bool logged)
{
    velmora::ignore_stop_signals();
    velmora::end_start_up_at_stop_points(nullptr);
    if (start_up_watch != nullptr) start_up_watch->over();
    close_output_files();
    log_stopped_run(what, last_step, logged);
    end_run(1);
}
} // namespace

int main(int argc, char** argv)
{
    // First of all, so that no moment of the run ends by a signal's default action: SIGINT, SIGTERM, SIGHUP
    // and SIGQUIT stop the run between two steps, with whole result files.
    velmora::install_stop_signal_handlers();
    velmora::watch_waits_of_this_thread();
    Batch_Router_Components::reserve_huge_page_heap();
    // A closed console (the output piped into head, say) must not stop the routing: writes to it fail instead.
    std::signal(SIGPIPE, SIG_IGN);
    try
    {
        // Opening the log waits while another run in this folder holds it: the watch ends that wait too.
        Start_Up_Watch watch;
        start_up_watch = &watch;
        velmora::end_start_up_at_stop_points(&end_start_up_if_stopped);
        end_start_up_if_stopped();
        if (!Log::initialize_logger("log4cpp.property", "velmora_progress.log", false))
        {
            std::cerr << "Runtime Error: Could not initialize logging utility" << std::endl;
            return 1;
        }
        // Before any HDF5 call: the library then installs no exit handler of its own.
        velmora::h5::initialize_library();
        return run(argc, argv);
    }
    catch (const velmora::Reported_Error& e)
    {
        end_failed_run(e.what(), true);
    }
    catch (const std::bad_alloc&)
    {
        end_failed_run("out of memory (std::bad_alloc)", false);
    }
    catch (const std::exception& e)
    {
        end_failed_run(exception_text(e), false);
    }
    catch (...)
    {
        end_failed_run("an unknown exception", false);
    }
}
