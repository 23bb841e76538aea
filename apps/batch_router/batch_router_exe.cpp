// batch_router <supply_database> <historical_moe_database> <trips_file> [num_threads]
// Run from a folder holding "scenario_router.json": reads the network, routes every trip of the trips file on
// the worker threads and writes one result line per trip.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <log4cpp/Category.hh>

#include "Program_Entry.h"
#include "Result_Files.h"
#include "core/Logger.h"
#include "core/Random_Engine.h"
#include "core/Runtime_Error.h"
#include "core/World.h"
#include "core/units.h"
#include "repository/File_Reader.h"

namespace
{
using Log = velmora::Velmora_Logging_Interface;
using namespace Batch_Router_Components;

velmora::Simulation_Configuration data_model_configuration(int num_threads)
{
    return velmora::Simulation_Configuration::Standard(num_threads, 86400);
}

int run(int argc, char** argv)
{
    const std::string compile_time = build_time_utc(__DATE__, __TIME__);
    const Stream_Source notice = [] { return Log::noticeStream(); };
    const std::vector<std::string> args = handle_args(notice, argc, argv);
    if (args.size() < 3)
        RAISE_ERROR("apps/batch_router/batch_router_exe", 73,
                    "USAGE: " << argv[0] << " <supply_database> <historical_moe_database> <trips_file> [num_threads]");
    log_metadata(notice, compile_time);

    // The run's paths; the scenario file is always the one in the working directory.
    const File_IO::File_Info supply(args[0].c_str());
    const File_IO::File_Info historical(args[1].c_str());
    const File_IO::File_Info scenario("scenario_router.json");
    const std::string trips_file = File_IO::File_Info(args[2].c_str()).full_path;

    const int num_threads = worker_count(args);
    Log::notice("Worker threads: " + std::to_string(num_threads));
    Create_Result_Buffers(num_threads);
    auto configuration = data_model_configuration(num_threads);
    velmora::World::Instance()->Initialize_Simulation(configuration);
    GLOBALS::global_re.Initialize();

    Log::notice("allocating data structures...");
    // Wiring point: the scenario object from scenario.full_path, the network read from the supply database,
    // the routing set-up, the demand recorder and the router agent are not part of this build yet. Once they
    // are, the sequence continues with Read_Trips_File (Trips_File.h), Open_Result_Files and
    // Run_Main_Loop_And_Shutdown (Program_Entry.h).
    THROW_EXCEPTION("this build cannot route trips yet: the scenario reader, the network set-up and the router agent "
                    "are missing (trips file " << trips_file << ")");
}
} // namespace

int main(int argc, char** argv)
{
    if (!Log::initialize_logger("log4cpp.property", "velmora_progress.log", false))
    {
        std::cerr << "Runtime Error: Could not initialize logging utility" << std::endl;
        return 1;
    }
    try
    {
        return run(argc, argv);
    }
    catch (const std::exception& e)
    {
        // Already logged through the runtime-error protocol; parked worker threads cannot be joined from
        // every failure point, so the process ends here after the log is flushed.
        std::cerr << e.what() << std::endl;
        std::cout.flush();
        log4cpp::Category::shutdown();
        std::_Exit(1);
    }
}
