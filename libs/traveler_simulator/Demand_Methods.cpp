/*
 * Collects trip, transit, EV charging, ride-hailing service and parking rows from worker threads
 * and writes them to the run's output demand database at a fixed period of simulated time.
 * _Initialize sizes every record kind to one buffer per worker, clears the trip table and
 * registers Logging_Event_Controller. Each time the controller fires it swaps and writes all
 * kinds, reschedules itself one write period later and, on its own longer step, flushes path
 * records to HDF5. The _Add_* methods run on the workers: each builds one row and appends it to
 * the calling thread's buffer, so producers never share a slot.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/Output_Files.h"
#include "core/Random_Engine.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Thread.h"
#include "core/Velmora_Utils.h"
#include "core/World.h"
#include "repository/HDF5_Read_Write.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traveler_simulator/Demand_Implementation.h"
#include "traveler_simulator/Movement_Plan_Path_Records.h"

namespace Demand_Components
{
namespace
{
// Passed as the source tag of every RAISE_ERROR in this file.
const char* const source_path = "libs/traveler_simulator/Demand_Methods";
// Rows are stored every 300 s of simulated time.
constexpr float write_period_seconds = 300;
// Reopenings of a busy output demand database before the run gives up.
constexpr int clear_retries = 7;

// Removes every row of the trip table inside one transaction; an exception from the delete or the
// commit propagates to the caller.
void delete_trips(velmora::io::db_handle& database)
{
    velmora::orm::transaction transaction(*database);
    database->execute("delete from trip");
    transaction.commit();
}
} // namespace

namespace Types
{
// The next iteration to fire at: current plus step, clamped to the last iteration (iterations -
// 1), or iterations itself once current is already the last. Example: iterations 100, step 10:
// current 85 gives 95, current 95 gives min(99, 105) = 99, and current 99 gives 100, past the run.
// The sum is taken in 64 bits so a large step cannot wrap.
std::uint32_t next_event_iteration(std::uint32_t current, std::uint32_t iterations, std::uint32_t step)
{
    if (current + 1 >= iterations) return iterations;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(iterations - 1, std::uint64_t{current} + step));
}

// Converts seconds to timesteps, never below 1, so a period shorter than a timestep still advances
// the schedule.
std::uint32_t event_step(float seconds)
{
    return std::max<std::uint32_t>(1, velmora::Time_To_Timestep(units::time::second_t(seconds)));
}
} // namespace Types

namespace Implementations
{
// Clears the trip table and returns the handle that succeeded. That handle may be a newly opened
// one, so callers must keep the returned value, not the argument.
velmora::io::db_handle clear_output_trips(const velmora::io::db_handle& run_output_demand_database)
{
    if (run_output_demand_database == nullptr)
        THROW_EXCEPTION("No output demand database was created for this run: trips are not recorded");
    // Kept apart from the handle because each reopening needs the path, and the error message
    // quotes it.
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
        // Each retry opens a fresh connection on the same file. The last recoverable message is
        // kept so the final error reports it.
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
        // Reached only after all clear_retries reopenings failed with recoverable errors.
        RAISE_ERROR(source_path, 122,
                    "Could not recover from normally recoverable error '" << error << "' after " << clear_retries
                                                                           << " attempts.");
    }
    catch (const velmora::orm::database_exception& e)
    {
        // This handler covers the first attempt; exceptions thrown inside the retry loop propagate
        // from there.
        velmora::Velmora_Logging_Interface::error(e.what());
        RAISE_ERROR(source_path, 102, "DB error in accessing demand database " << quoted(path) << ".");
    }
}

Demand_Implementation::Demand_Implementation()
    : trips(add_record_kind<velmora::io::Trip>("Movement Plans")),
      transit_vehicle_trips(add_record_kind<velmora::io::Transit_Vehicle>("Transit Vehicle Trips")),
      charging_records(add_record_kind<velmora::io::EV_Charging>("EV Charging Records")),
      tnc_service_records(add_record_kind<velmora::io::TNC_Servicing>("TNC Service Records")),
      parking_records(add_record_kind<std::shared_ptr<velmora::io::Parking_Records>>("Parking Records")),
      parking_choice_records(add_record_kind<velmora::io::Parking_Choice_Records>("Parking Choice Records"))
{
}

Demand_Implementation::~Demand_Implementation()
{
    // The static recorder is cleared only if it still points here, so destroying an older instance
    // leaves a newer recorder in place.
    if (recorder == this) recorder = nullptr;
}

void Demand_Implementation::_Initialize(const Types::Demand_Settings& settings,
                                        velmora::io::db_handle run_output_demand_database,
                                        velmora::h5::PathWriter& path_writer, std::atomic<unsigned int>& hdf5_lock)
{
    _settings = settings;
    _path_writer = &path_writer;
    _hdf5_lock = &hdf5_lock;
    // Each kind gets one buffer per worker; appends are indexed by velmora::__thread_id, which
    // must stay below this count.
    _thread_count = velmora::World::Instance()->num_threads();
    for (auto& kind : _kinds)
        kind->resize(_thread_count);
    using Chooser = Fleet_Components::Implementations::Freight_Vehicle_Chooser_Implementation;
    const auto clock =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // Seeded from wall-clock seconds, so freight vehicle choices differ between runs started at
    // different times.
    freight_vehicle_chooser = std::make_unique<Chooser>(Chooser::seed_from_clock(static_cast<std::uint64_t>(clock.count())));
    // Left unset when demand is not written; the later writers return before touching it in that
    // case.
    if (settings.write_demand_to_database) output_demand_database = clear_output_trips(run_output_demand_database);

    // Set only after the database is ready, so code reaching the recorder finds it initialised.
    recorder = this;
    velmora::HDF5_Read_Write::write_interval = settings.trajectory_write_interval;
    write_step = Types::event_step(write_period_seconds);
    // trajectory_write_interval is in hours. Example: 0.5 gives the timesteps of 1800 s, and the
    // first flush comes at that step, not at iteration 0.
    path_flush_step = Types::event_step(3600.0f * settings.trajectory_write_interval);
    next_path_flush = path_flush_step;
    // First firing at the timestep of 300 s, in writer_sub_iteration, matching the sub-iteration
    // the controller keeps rescheduling into.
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

    // Rows are written only in the writer's sub-iteration; a firing in any other sub-iteration
    // only reschedules.
    if (now._sub_iteration == writer_sub_iteration) self->_Write_Records_To_Database();
    // Path records are flushed on their own schedule, and the next flush is clamped by
    // next_event_iteration exactly like the write event.
    if (now._iteration >= self->next_path_flush)
    {
        self->_path_writer->write_path_records_to_h5(*self->_hdf5_lock, self->_settings.deflate_level, now._iteration);
        self->next_path_flush = Types::next_event_iteration(now._iteration, iterations, self->path_flush_step);
    }
    // Reschedules one write period ahead; once next equals num_iterations the event falls past the
    // run.
    response.next_iteration = next;
    response.next_sub_iteration = writer_sub_iteration;
}

void Demand_Implementation::_Write_Records_To_Database()
{
    // Producers of this step append under their worker's lock, which the swap takes.
    for (auto& kind : _kinds)
        kind->swap();
    // The swap runs first even when demand is not stored, so buffers keep turning over without any
    // database.
    if (!_settings.write_demand_to_database) return;
    for (auto& kind : _kinds)
        kind->write(output_demand_database);
}

// Writes each kind, swaps, then writes again, so rows buffered on both sides of the swap reach the
// database. A failure in one kind is reported to Output_Files, and the loop moves on to the next
// kind.
void Demand_Implementation::_Write_Remaining_Records()
{
    if (!_settings.write_demand_to_database) return;
    for (auto& kind : _kinds)
    {
        try
        {
            kind->write(output_demand_database);
            kind->swap();
            kind->write(output_demand_database);
        }
        catch (const std::exception&)
        {
            // Logged where it was raised; the rows still buffered are lost.
            const std::filesystem::path file(output_demand_database->name());
            std::ostringstream part;
            part << "table " << kind->table() << " of " << quoted(file);
            velmora::Output_Files::failed(file, part.str());
        }
    }
}
void Demand_Implementation::_populate_trip_record(velmora::io::Trip& row, const Movement_Plan& plan, float gap,
                                                 std::int32_t path_id, float starting_time)
{
    // A negative path_id leaves the row's path unset; road_path_id returns -1 for every case where
    // no path record was written.
    if (path_id >= 0) row.path = path_id;
    row.tour = plan.tour;
    row.trip = plan.traveler_id;
    // Summed in single precision, as the plan keeps its times.
    row.start = plan.departure_time + starting_time;
    row.end = plan.arrival_time + starting_time;
    row.experienced_gap = gap;
    // Mode 22 is no mode of the vocabulary; its trips keep no locations.
    if (plan.mode != static_cast<Vehicle_Components::Types::Vehicle_Type_Keys>(22))
    {
        if (plan.origin_location != nullptr) row.origin = plan.origin_location->uuid;
        if (plan.destination_location != nullptr) row.destination = plan.destination_location->uuid;
    }
    row.purpose = plan.purpose;
    row.mode = plan.mode;
    row.passengers = plan.passengers;
    row.type = plan.trip_type;
    row.value_of_travel_time = plan.value_of_travel_time;
    row.travel_distance = plan.route_length;
    row.skim_travel_time = plan.skim_travel_time;
    row.routed_travel_time = plan.estimated_travel_time;
    row.access_egress_ovtt = plan.access_egress_ovtt;
    // Multimodal trips store a toll of 0 whatever tolls_act holds.
    row.toll = Vehicle_Components::Types::is_multimodal(plan.mode) ? 0.0f : plan.tolls_act;
    row.number_of_switches = plan.number_of_switches;
    row.monetary_cost = plan.total_money;
    row.initial_energy_level = plan.initial_energy_level;
    row.final_energy_level = plan.final_energy_level;
}

// Returns the path record id, or -1. In convergence mode a random draw decides, and write_path is
// ignored. Otherwise write_path alone decides. In both cases a record is written only when the
// plan stands on its last trajectory unit and vehicle trajectories are enabled. Example without
// the weight factor: gap 0.2 and draw 0.5 keep the path, but draw 0.1 drops it.
std::int32_t Demand_Implementation::road_path_id(Movement_Plan& plan, float gap, bool write_path) const
{
    if (_settings.convergence_mode)
    {
        // A path is kept with probability 1 - gap: well-converged trips describe the equilibrium.
        const float weighted = _settings.time_dependent_routing_weight_factor_affects_choice
                                   ? gap * _settings.time_dependent_routing_weight_factor
                                   : gap;
        const double draw = GLOBALS::global_re.engine().get_rand();
        if (weighted > draw || plan.estimated_travel_time <= 0) return -1;
    }
    else if (!write_path)
    {
        return -1;
    }
    const bool on_last_unit = plan.current_position == static_cast<std::int64_t>(plan.trajectory.size()) - 1;
    if (!on_last_unit || !_settings.write_vehicle_trajectory) return -1;
    return velmora::h5::add_path_record(*_path_writer, static_cast<std::size_t>(velmora::__thread_id), plan);
}

// Buffers a trip row when demand is stored or convergence mode is on. The plan is released
// afterwards unless it is a ride-hailing request or was rerouted. When nothing is recorded the
// plan is still released under the same rule.
void Demand_Implementation::_Add_Trip_Record(Movement_Plan*& plan, bool write_path)
{
    const bool recording = _settings.write_demand_to_database || _settings.convergence_mode;
    const bool request = plan->trip_type == Demand_Components::Types::TNC_REQUEST;
    // Ride-hailing requests and rerouted plans stay with their owners.
    const bool owned_elsewhere = request || plan->rerouted;
    if (!recording)
    {
        if (!owned_elsewhere) Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
        return;
    }
    // A NULL_TRIP plan raises unless it is a ride-hailing request; requests skip this check.
    if (!request && plan->trip_type == Demand_Components::Types::NULL_TRIP)
        RAISE_ERROR(source_path, 950,
                    "Attempting to write NULLTRIP to database for movement_plan uuid '"
                        << plan->plan_uuid
                        << "' in _Add_Trip_Record. Check movement plan allocations and make sure trip_type is being "
                           "explicitly set.");
    // With MSA the gap is fixed at 1.0, so in convergence mode without weighting road_path_id
    // keeps a path only when the draw is at least 1.
    const float gap = _settings.time_dependent_routing_use_msa ? 1.0f : plan->_calculate_gap();
    velmora::io::Trip row;
    _populate_trip_record(row, *plan, gap, road_path_id(*plan, gap, write_path), _settings.starting_time);
    // Appended to the calling worker's buffer; no lock is taken here.
    trips.append(static_cast<std::size_t>(velmora::__thread_id), std::move(row));
    if (!owned_elsewhere) Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
}

// Unlike _Add_Trip_Record, the NULL_TRIP check runs even when demand is not stored. The plan is
// always released, with no exception for requests or rerouted plans.
void Demand_Implementation::_Add_MM_Trip_Record(Movement_Plan*& plan, bool write_path)
{
    if (plan->trip_type == Demand_Components::Types::NULL_TRIP)
        RAISE_ERROR(source_path, 1101,
                    "Attempting to write NULLTRIP to database for movement_plan uuid '"
                        << plan->plan_uuid
                        << "' in _Add_MM_Trip_Record. Check movement plan allocations and make sure trip_type is "
                           "being explicitly set.");
    if (_settings.write_demand_to_database)
    {
        const auto thread = static_cast<std::size_t>(velmora::__thread_id);
        // The empty check keeps an empty trajectory from being counted as complete.
        const bool complete = !plan->trajectory.empty() &&
                              plan->current_position == static_cast<std::int64_t>(plan->trajectory.size()) - 1;
        const bool detail =
            ((write_path && _settings.write_vehicle_trajectory) || _settings.write_transit_trajectory) && complete;
        // A multimodal path record is added for every stored trip. detail only selects how much
        // add_mm_path_record writes; it is true when trajectories are wanted and the plan has
        // reached its last unit.
        const std::int32_t path_id =
            velmora::h5::add_mm_path_record(*_path_writer, thread, *plan, detail, _settings.starting_time);
        velmora::io::Trip row;
        // The road path stays unset (-1); the row points to its multimodal record through
        // path_multimodal instead.
        _populate_trip_record(row, *plan, plan->_calculate_gap(), -1, _settings.starting_time);
        row.type = Demand_Components::Types::ABM;
        row.path_multimodal = path_id;
        row.purpose = 0;
        row.has_artificial_trip = 0;
        row.routed_travel_time = plan->estimated_travel_time;
        trips.append(thread, std::move(row));
    }
    Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
}

void Demand_Implementation::Add_Parking_Record(std::shared_ptr<velmora::io::Parking_Records> record)
{
    if (!_settings.write_demand_to_database) return;
    // The shared record moves into the buffer, so the buffer keeps the record alive until it is
    // written.
    parking_records.append(static_cast<std::size_t>(velmora::__thread_id), std::move(record));
}

void Demand_Implementation::_Add_EV_Station_Charging_Record(
    const EV_Charging_Station_Components::Implementations::EV_Charging_Record_Implementation& record)
{
    using namespace EV_Charging_Station_Components::Types;
    if (!_settings.write_demand_to_database) return;
    const float start = _settings.starting_time;
    velmora::io::EV_Charging row;
    row.Station_ID = record.station_id;
    row.Location = record.location_id;
    row.Charging_Fleet_Type = chargingFleetTypeToString(record.fleet_type);
    row.Charging_Station_Type = chargingStationTypeToString(record.station_type);
    row.Has_Residential_Charging = record.has_residential_charging ? 1 : 0;
    // Without a vehicle, the vehicle and person fields keep their defaults.
    if (record.vehicle != nullptr)
    {
        row.vehicle = record.vehicle->_vehicle_record;
        row.person = record.vehicle->_person_record;
    }
    row.Input_Power = record.input_power;
    // Times are shifted by starting_time and then truncated to whole seconds. Example: time_in
    // 100.7 with start 3600 gives 3700.
    row.Time_In = static_cast<int>(record.time_in + start);
    row.Time_Start = static_cast<int>(record.time_start + start);
    row.Time_Out = static_cast<int>(record.time_out + start);
    row.Energy_In_Wh = record.energy_in;
    row.Energy_Out_Wh = record.energy_out;
    row.Battery_In = record.battery_in;
    row.Battery_Out = record.battery_out;
    row.Charged_Money = record.charged_money;
    row.Miles_In = record.range_in;
    row.Miles_Out = record.range_out;
    row.Is_Negative_Battery = record.negative_battery ? 1 : 0;
    charging_records.append(static_cast<std::size_t>(velmora::__thread_id), std::move(row));
}

void Demand_Implementation::_Add_TNC_Service_Record(
    const EV_Charging_Station_Components::Implementations::TNC_Service_Record& record)
{
    if (!_settings.write_demand_to_database) return;
    const float start = _settings.starting_time;
    velmora::io::TNC_Servicing row;
    row.Station_ID = record.station_id;
    if (record.vehicle != nullptr) row.vehicle = record.vehicle->_vehicle_record;
    // Same shift and truncation as the charging rows. Every service row is marked as a
    // ride-hailing vehicle at a station.
    row.Time_In = static_cast<int>(start + record.time_in);
    row.Time_Out = static_cast<int>(start + record.time_out);
    row.Location_Type = "Station - Service";
    row.Is_TNC_Vehicle = 1;
    row.Is_Cleaning_Only = record.cleaning_only ? 1 : 0;
    row.Is_Artificial_Move = record.artificial_move ? 1 : 0;
    row.Time_Start = static_cast<int>(start + record.time_start);
    tnc_service_records.append(static_cast<std::size_t>(velmora::__thread_id), std::move(row));
}
} // namespace Implementations
} // namespace Demand_Components
