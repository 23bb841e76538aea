#include <algorithm>
#include <filesystem>
#include <string>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Thread.h"
#include "core/World.h"
#include "traveler_simulator/Demand_Implementation.h"

namespace Demand_Components
{
namespace
{
const char* const source_path = "libs/traveler_simulator/Demand_Methods";
// Rows are stored every 300 s of simulated time.
constexpr float write_period_seconds = 300;
// Reopenings of a busy output demand database before the run gives up.
constexpr int clear_retries = 7;

void delete_trips(velmora::io::db_handle& database)
{
    velmora::orm::transaction transaction(*database);
    database->execute("delete from trip");
    transaction.commit();
}
} // namespace

namespace Types
{
std::uint32_t next_event_iteration(std::uint32_t current, std::uint32_t iterations, std::uint32_t step)
{
    if (current + 1 >= iterations) return iterations;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(iterations - 1, std::uint64_t{current} + step));
}

std::uint32_t event_step(float seconds)
{
    return std::max<std::uint32_t>(1, velmora::Time_To_Timestep(units::time::second_t(seconds)));
}
} // namespace Types

namespace Implementations
{
velmora::io::db_handle clear_output_trips(const velmora::io::db_handle& run_output_demand_database)
{
    if (run_output_demand_database == nullptr)
        THROW_EXCEPTION("No output demand database was created for this run: trips are not recorded");
    const std::filesystem::path path = run_output_demand_database->name();
    velmora::io::db_handle database = run_output_demand_database;
    try
    {
        delete_trips(database);
        return database;
    }
    catch (const velmora::orm::recoverable& busy)
    {
        std::string error = busy.what();
        for (int retry = 1; retry <= clear_retries; ++retry)
        {
            try
            {
                database = velmora::io::open_sqlite_database_single(path);
                delete_trips(database);
                return database;
            }
            catch (const velmora::orm::recoverable& again)
            {
                error = again.what();
            }
        }
        RAISE_ERROR(source_path, 122,
                    "Could not recover from normally recoverable error '" << error << "' after " << clear_retries
                                                                           << " attempts.");
    }
    catch (const velmora::orm::database_exception& e)
    {
        velmora::Velmora_Logging_Interface::error(e.what());
        RAISE_ERROR(source_path, 102, "DB error in accessing demand database '" << path << "'.");
    }
}

void Demand_Implementation::_Initialize(const Types::Demand_Settings& settings,
                                        velmora::io::db_handle run_output_demand_database,
                                        velmora::h5::PathWriter& path_writer, std::atomic<unsigned int>& hdf5_lock)
{
    _settings = settings;
    _path_writer = &path_writer;
    _hdf5_lock = &hdf5_lock;
    _thread_count = velmora::World::Instance()->num_threads();
    for (auto& kind : _kinds)
        kind->resize(_thread_count);
    if (settings.write_demand_to_database) output_demand_database = clear_output_trips(run_output_demand_database);

    write_step = Types::event_step(write_period_seconds);
    path_flush_step = Types::event_step(3600.0f * settings.trajectory_write_interval);
    next_path_flush = path_flush_step;
    Load_Event<Demand_Implementation>(&Logging_Event_Controller,
                                      static_cast<int>(velmora::Time_To_Timestep(units::time::second_t(write_period_seconds))),
                                      writer_sub_iteration);
}

void Demand_Implementation::Logging_Event_Controller(Demand_Implementation* self, velmora::Event_Response& response)
{
    auto* world = velmora::World::Instance();
    const velmora::Revision now = world->current_revision();
    const std::uint32_t iterations = world->num_iterations();
    const std::uint32_t next = Types::next_event_iteration(now._iteration, iterations, self->write_step);

    if (now._sub_iteration == writer_sub_iteration) self->_Write_Records_To_Database();
    if (now._iteration >= self->next_path_flush)
    {
        self->_path_writer->write_path_records_to_h5(*self->_hdf5_lock, self->_settings.deflate_level, now._iteration);
        self->next_path_flush = Types::next_event_iteration(now._iteration, iterations, self->path_flush_step);
    }
    response.next_iteration = next;
    response.next_sub_iteration = writer_sub_iteration;
}

void Demand_Implementation::_Write_Records_To_Database()
{
    // No producer runs in this step, so the halves can change places without a lock.
    for (auto& kind : _kinds)
        kind->swap();
    if (!_settings.write_demand_to_database) return;
    for (auto& kind : _kinds)
        kind->write(output_demand_database);
}

void Demand_Implementation::_Write_Remaining_Records()
{
    if (!_settings.write_demand_to_database) return;
    for (auto& kind : _kinds)
    {
        kind->write(output_demand_database);
        kind->swap();
        kind->write(output_demand_database);
    }
}
} // namespace Implementations
} // namespace Demand_Components
