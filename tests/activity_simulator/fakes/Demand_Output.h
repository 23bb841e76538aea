#pragma once
// A fresh output demand database with the run's demand recorder over it and the model's person data logger
// on that recorder (MasterType::person_logger while the output lives). Rows reach the database when the
// recorder's writer drains the buffers.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "activity_simulator/Person_Harness.h"
#include "io/supply_test_support.h"

namespace person_test
{
class Demand_Output
{
public:
    using Logger = Model::person_logger_type;
    using Recorder = Model::demand_type;

    // Takes the harness scenario's settings as they are now (write_demand_to_database, the path writer).
    Demand_Output(Person_Harness& harness, const std::string& name)
        : file(std::filesystem::temp_directory_path() /
               (name + "_" + std::to_string(::getpid()) + "-Demand.sqlite"))
    {
        std::filesystem::remove(file);
        database = velmora::io::create_sqlite_database(file, "Demand");
        recorder = velmora::Allocate<Recorder>();
        logger = std::make_unique<Logger>(*recorder);
        Demand_Components::Types::Demand_Settings settings;
        settings.write_demand_to_database = harness.scenario->write_demand_to_database;
        recorder->_Initialize(settings, database, harness.scenario->path_writer, hdf5_lock);
        Model::person_logger = logger.get();
    }
    ~Demand_Output()
    {
        Model::person_logger = nullptr;
        logger.reset();
        database.reset();
        std::filesystem::remove(file);
    }
    Demand_Output(const Demand_Output&) = delete;
    Demand_Output& operator=(const Demand_Output&) = delete;

    // Stores the persons' household and person rows, which their records refer to, in one transaction.
    void add_person_rows(const std::vector<Person*>& persons)
    {
        velmora::orm::transaction stored(*database);
        for (Person* person : persons)
        {
            person->person_record = std::make_shared<velmora::io::Person>();
            person->person_record->household = std::make_shared<velmora::io::Household>();
            database->persist(person->person_record->household);
            database->persist(person->person_record);
        }
        stored.commit();
    }

    // The writer's final drain of every buffer.
    void drain() { recorder->_Write_Remaining_Records(); }

    std::vector<std::string> rows(const std::string& sql) { return supply_test::column_texts(database, sql); }

    std::filesystem::path file;
    velmora::io::db_handle database;
    std::atomic<unsigned int> hdf5_lock{0};
    Recorder* recorder = nullptr;
    std::unique_ptr<Logger> logger;
};
} // namespace person_test
