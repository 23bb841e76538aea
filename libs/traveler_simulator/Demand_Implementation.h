#pragma once
// The demand recorder: collects the output rows of travellers and services in per-thread buffers and stores
// them in the run's output demand database from a periodic event at sub-iteration 57, which also flushes the
// path writer into the HDF5 result file at longer intervals.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Memory_Allocation.h"
#include "core/Simulation_Control.h"
#include "io/Database.h"
#include "io/Demand-odb.h"
#include "io/Path_Writer.h"
#include "traffic_simulator/services/EV_Charging_Station_Implementation.h"
#include "traveler_simulator/Freight_Vehicle_Chooser_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"

struct MasterType_IntegratedModel;

namespace Demand_Components
{
namespace Types
{
// The scenario settings the recorder works with.
struct Demand_Settings
{
    bool write_demand_to_database = false;
    float trajectory_write_interval = 4; // hours between path flushes
    int deflate_level = 4;
    float starting_time = 0; // simulation start, seconds since midnight
    bool convergence_mode = false;
    bool write_vehicle_trajectory = false;
    bool write_transit_trajectory = false;
    bool time_dependent_routing_use_msa = false;
    float time_dependent_routing_weight_factor = 1;
    bool time_dependent_routing_weight_factor_affects_choice = true;
};

// The iteration of a periodic event's next run from iteration `current`: `step` later, clamped to the last
// iteration, which runs it once more; from the last iteration on, `iterations` (never again).
std::uint32_t next_event_iteration(std::uint32_t current, std::uint32_t iterations, std::uint32_t step);

// The number of iterations in `seconds`, at least 1, so that a periodic event always moves on.
std::uint32_t event_step(float seconds);
} // namespace Types

namespace Implementations
{
// One kind of output row. Each worker appends to its own fill vector; the writer event swaps the fill and
// write halves and stores the write half. Producers may run in the writer's step (the add-to-schedule step of
// household members shares its sub-iteration), so each worker's vector changes halves under that worker's
// lock, which its appends take too.
class Record_Kind
{
public:
    explicit Record_Kind(std::string label) : _label(std::move(label)) {}
    virtual ~Record_Kind() = default;
    Record_Kind(const Record_Kind&) = delete;
    Record_Kind& operator=(const Record_Kind&) = delete;

    // The text that a failed write names.
    const std::string& label() const { return _label; }
    // The table the rows go to.
    virtual std::string table() const = 0;
    virtual void resize(std::size_t thread_count) = 0;
    virtual void swap() = 0;
    // Stores each thread's vector of the write half in thread order, one transaction each, and empties it.
    virtual void write(const velmora::io::db_handle& database) = 0;
    // Rows in both halves.
    virtual std::size_t buffered() const = 0;

private:
    std::string _label;
};

template <class Row> class Record_Buffers final : public Record_Kind
{
public:
    using Record_Kind::Record_Kind;

    // Appends a row to the calling worker's fill vector.
    void append(std::size_t thread_id, Row row)
    {
        std::vector<Row>& rows = _fill.at(thread_id);
        velmora::ScopedLock lock(_locks[thread_id]);
        rows.push_back(std::move(row));
    }
    // A worker's fill vector, for use while no worker runs.
    std::vector<Row>& fill(std::size_t thread_id) { return _fill.at(thread_id); }

    std::string table() const override { return velmora::io::row_tables<Row>::name(); }

    void resize(std::size_t thread_count) override
    {
        _fill.resize(thread_count);
        _write.resize(thread_count);
        _locks = std::make_unique<velmora::Spin_Lock[]>(thread_count);
    }
    void swap() override
    {
        for (std::size_t t = 0; t < _fill.size(); ++t)
        {
            velmora::ScopedLock lock(_locks[t]);
            _fill[t].swap(_write[t]);
        }
    }
    void write(const velmora::io::db_handle& database) override
    {
        for (auto& rows : _write)
            velmora::io::persist_vector(database, rows, label());
    }
    std::size_t buffered() const override
    {
        std::size_t rows = 0;
        for (const auto* half : {&_fill, &_write})
            for (const auto& thread_rows : *half)
                rows += thread_rows.size();
        return rows;
    }

private:
    std::vector<std::vector<Row>> _fill;
    std::vector<std::vector<Row>> _write;
    std::unique_ptr<velmora::Spin_Lock[]> _locks;
};

class Demand_Implementation
    : public velmora::Velmora_Component<MasterType_IntegratedModel,
                                        velmora::TypeList<Demand_Implementation, velmora::NULLTYPE>,
                                        velmora::Execution_Object>,
      public EV_Charging_Station_Components::Implementations::Charging_Record_Sink
{
    // First, so that the kinds can be added while the members that name them are initialised.
    std::size_t _thread_count = 0;
    std::vector<std::unique_ptr<Record_Kind>> _kinds;

public:
    using Movement_Plan = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;

    static constexpr int writer_sub_iteration = 57;

    // The kinds of rows, in the order the writer event stores them.
    Demand_Implementation();
    ~Demand_Implementation() override;

    // The run's recorder, which finished trips are handed to: the one last initialised, until it is destroyed.
    static inline Demand_Implementation* recorder = nullptr;

    // A kind of rows the recorder stores, in the order the writer event writes them. Kinds are added before
    // the workers run.
    template <class Row> Record_Buffers<Row>& add_record_kind(std::string label)
    {
        auto kind = std::make_unique<Record_Buffers<Row>>(std::move(label));
        kind->resize(_thread_count);
        auto& added = *kind;
        _kinds.push_back(std::move(kind));
        return added;
    }

    // Sizes the buffers for the world's workers and creates an empty freight vehicle chooser seeded from the
    // clock. With database output, the Trip table of the output demand database that the output set-up created
    // for this run is emptied; no other database is written. The HDF5 writer is told the path flush interval,
    // then the writer event is scheduled at 300 s.
    void _Initialize(const Types::Demand_Settings& settings, velmora::io::db_handle run_output_demand_database,
                     velmora::h5::PathWriter& path_writer, std::atomic<unsigned int>& hdf5_lock);

    // The writer event: stores the rows at its own sub-iteration and flushes the path writer on its schedule.
    static void Logging_Event_Controller(Demand_Implementation* self, velmora::Event_Response& response);

    // Swaps every kind's halves and stores the filled one; nothing without database output.
    void _Write_Records_To_Database();
    // After the main loop: stores the rows of both halves that no writer event has stored. Every kind is
    // tried; those whose rows could not all be stored (the error is logged) are named among the run's incomplete
    // outputs (Output_Files), as "table <name> of <file>".
    void _Write_Remaining_Records();

    // A finished road trip: its Trip row and, when asked for and complete, its path. The plan is freed here
    // (and the pointer nulled) unless it is a ride-hailing request or was rerouted; without database output
    // or convergence mode nothing is recorded.
    void _Add_Trip_Record(Movement_Plan*& plan, bool write_path);
    // A finished multimodal trip: its Trip row and its multimodal path; the plan is always freed.
    void _Add_MM_Trip_Record(Movement_Plan*& plan, bool write_path);
    // The road trip's columns from the plan; the path id is written only when it is 0 or more.
    static void _populate_trip_record(velmora::io::Trip& row, const Movement_Plan& plan, float gap,
                                      std::int32_t path_id, float starting_time);
    void Add_Parking_Record(std::shared_ptr<velmora::io::Parking_Records> record);
    // A charging stay as an EV_Charging row and a servicing visit as a TNC_Servicing row, with database output
    // only; times are shifted by the simulation start.
    void _Add_EV_Station_Charging_Record(
        const EV_Charging_Station_Components::Implementations::EV_Charging_Record_Implementation& record) override;
    void _Add_TNC_Service_Record(
        const EV_Charging_Station_Components::Implementations::TNC_Service_Record& record) override;

    Record_Buffers<velmora::io::Trip>& trips;
    Record_Buffers<velmora::io::Transit_Vehicle>& transit_vehicle_trips;
    Record_Buffers<velmora::io::EV_Charging>& charging_records;
    Record_Buffers<velmora::io::TNC_Servicing>& tnc_service_records;
    Record_Buffers<std::shared_ptr<velmora::io::Parking_Records>>& parking_records;
    Record_Buffers<velmora::io::Parking_Choice_Records>& parking_choice_records;

    velmora::io::db_handle output_demand_database;
    std::uint32_t write_step = 0;
    std::uint32_t path_flush_step = 0;
    std::uint32_t next_path_flush = 0;
    // Created empty by _Initialize; nothing fills or reads it in the batch router.
    std::unique_ptr<Fleet_Components::Implementations::Freight_Vehicle_Chooser_Implementation> freight_vehicle_chooser;
    // What the vehicles' own trip records read: the recording switches and the path writer.
    const Types::Demand_Settings& settings() const { return _settings; }
    velmora::h5::PathWriter* path_writer() const { return _path_writer; }

private:
    // Whether a finished road plan gets a path record, and its id.
    std::int32_t road_path_id(Movement_Plan& plan, float gap, bool write_path) const;

    Types::Demand_Settings _settings;
    velmora::h5::PathWriter* _path_writer = nullptr;
    std::atomic<unsigned int>* _hdf5_lock = nullptr;
};

// Empties the Trip table of the database created for this run. A busy or locked database is opened again and
// the deletion retried; a database that stays busy, or any other database error, is a runtime error.
velmora::io::db_handle clear_output_trips(const velmora::io::db_handle& run_output_demand_database);
} // namespace Implementations
} // namespace Demand_Components
