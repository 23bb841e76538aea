#pragma once
// The charging tests' supply: the station agents registered ahead of a one-worker world, and a 2 x 2 grid of
// 100 m links in zone 1 with location 1 and plug types 1 (7200 W, "grid") and 2 (50000 W, "solar"), written
// into a folder of the test process and read into an integrated network.
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "common/supply_builder.h"
#include "core/World.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traffic_simulator/services/EV_Charging_Station_Implementation.h"
#include "traffic_simulator/Test_World.h"
#include "traffic_simulator/Traffic_Test_Support.h"

namespace traffic_test
{
using Station = EV_Charging_Station_Components::Implementations::EV_Charging_Station_Implementation;

// Registers the station agents ahead of the world.
struct Station_Registration
{
    Station_Registration() { velmora::Register_Component<Station>(); }
};

class Charging_Grid : public Runtime_Errors
{
protected:
    using Network = Network_Components::Implementations::Integrated_Network_Implementation;

    // `name` names the folder, one per test program.
    explicit Charging_Grid(const std::string& name)
        : folder(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid())))
    {
    }
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        std::filesystem::create_directories(folder);
        supply = velmora::test::grid_network(2, 2, 100.0);
        supply.add_location(1, 1, 1);
        supply.plug_types.push_back({"grid", 1, 7200});
        supply.plug_types.push_back({"solar", 2, 50000});
    }
    void TearDown() override
    {
        network.reset();
        std::filesystem::remove_all(folder);
        Runtime_Errors::TearDown();
    }

    velmora::io::db_handle write() { return velmora::test::write_supply_database(supply, folder / "grid-Supply.sqlite"); }
    // A new network read from the database.
    void read_network(velmora::io::db_handle& db,
                      const Network_Components::Implementations::Supply_Reader_Settings& settings)
    {
        network = std::make_unique<Network>();
        network->db_reader().read_network_data(db, settings);
    }

    std::filesystem::path folder;
    velmora::test::Supply_Network supply;
    Station_Registration registration;
    Test_World world{1};
    std::unique_ptr<Network> network;
};
} // namespace traffic_test
