#include "Scenario_Test_Support.h"
#include "core/Logger.h"
#include "core/Memory_Allocation.h"
#include "core/Simulation_Control.h"
#include "core/World.h"
#include "scenario_manager/Scenario_Implementation.h"

namespace fs = std::filesystem;
using scenario_test::Temporary_Folder;
using scenario_test::write_file;

namespace block_test
{
struct Master
{
};

// Stand-ins with the names of registered component types whose blocks the people hint sizes.
template <class Type>
class Named_Agent : public velmora::Velmora_Component<Master, velmora::TypeList<Type, velmora::NULLTYPE>,
                                                      velmora::Execution_Object>
{
public:
    static void Handler(Type*, velmora::Event_Response&) {}
    int payload = 0;
};
} // namespace block_test

namespace Routing_Components::Implementations
{
// Declared in the namespace of the real type, so its full name matches one the people hint sizes.
template <class MasterType> class Routing_Implementation : public block_test::Named_Agent<Routing_Implementation<MasterType>>
{
};
} // namespace Routing_Components::Implementations
namespace Activity_Components::Implementations
{
template <class MasterType>
class PLOVAS_Activity_Plan_Implementation : public block_test::Named_Agent<PLOVAS_Activity_Plan_Implementation<MasterType>>
{
};
} // namespace Activity_Components::Implementations
namespace TNC_Operator_Components::Implementations
{
template <class MasterType>
class TNC_Strategy_Worker_Implementation : public block_test::Named_Agent<TNC_Strategy_Worker_Implementation<MasterType>>
{
};
} // namespace TNC_Operator_Components::Implementations
namespace block_test
{
// Its name only begins like a sized type: left alone.
template <class MasterType> class Routing_Implementation_Extra : public Named_Agent<Routing_Implementation_Extra<MasterType>>
{
};

using Routing = Routing_Components::Implementations::Routing_Implementation<Master>;
using Activity_Plan = Activity_Components::Implementations::PLOVAS_Activity_Plan_Implementation<Master>;
using Strategy_Worker = TNC_Operator_Components::Implementations::TNC_Strategy_Worker_Implementation<Master>;

// Runs at static initialization, so all three managers exist before any test reads their block
// size.
inline const bool registered = [] {
    velmora::Register_Component<Routing>();
    velmora::Register_Component<Activity_Plan>();
    velmora::Register_Component<Strategy_Worker>();
    return true;
}();

template <class T> int objects_per_block() { return T::component_manager->objects_per_block(); }
} // namespace block_test

namespace
{
class BlockSizing : public testing::Test
{
protected:
    // Initializes the world before anything is read. root is made canonical, which needs the
    // folder to exist. The databases take the name city, which the JSON files give as
    // database_name.
    void start(int threads, int iterations = 10)
    {
        velmora::Velmora_Logging_Interface::setup_test_logger();
        auto configuration = velmora::Simulation_Configuration::Standard(threads, iterations);
        velmora::World::Instance()->Initialize_Simulation(configuration);
        root = fs::canonical(folder.path());
        scenario_test::write_supply_database(root / "city-Supply.sqlite");
        scenario_test::write_demand_database(root / "city-Demand.sqlite");
    }
    // Terminating the simulation lets the next test initialize it again.
    void TearDown() override { velmora::World::Instance()->Terminate_Simulation(); }

    std::unique_ptr<Scenario_Components::Implementations::Scenario_Implementation> read(const std::string& json)
    {
        write_file(root / "scenario_router.json", json);
        return std::make_unique<Scenario_Components::Implementations::Scenario_Implementation>(
            root / "scenario_router.json", true, false);
    }

    Temporary_Folder folder;
    fs::path root;
};

TEST_F(BlockSizing, PeopleHintSizesTheRegisteredPersonManagers)
{
    start(4);
    auto scenario = read(R"({"database_name": "city", "people_hint": 8400, "miliseconds_per_iteration": 500})");
    EXPECT_EQ(block_test::objects_per_block<block_test::Routing>(), 100);
    EXPECT_EQ(block_test::objects_per_block<block_test::Activity_Plan>(), 150);
    EXPECT_EQ(block_test::objects_per_block<block_test::Strategy_Worker>(), 1);
    EXPECT_EQ(scenario->network_in_network_vehicles.size(), 5u);
    // The JSON's iteration length reaches the global value.
    EXPECT_EQ(velmora::miliseconds_per_iteration, 500);
}

TEST_F(BlockSizing, WithoutHintOnlyTheSingleObjectManagersChange)
{
    start(4);
    read(R"({"database_name": "city"})");
    EXPECT_EQ(block_test::objects_per_block<block_test::Routing>(), 100);
    EXPECT_EQ(block_test::objects_per_block<block_test::Activity_Plan>(), 100);
    EXPECT_EQ(block_test::objects_per_block<block_test::Strategy_Worker>(), 1);
}

TEST_F(BlockSizing, OneWorkerGetsTheLargestBlocks)
{
    start(1);
    read(R"({"database_name": "city", "people_hint": 10})");
    EXPECT_EQ(block_test::objects_per_block<block_test::Routing>(), 1000);
    EXPECT_EQ(block_test::objects_per_block<block_test::Strategy_Worker>(), 1000);
}

TEST_F(BlockSizing, LongIterationsDoNotWrapTheClock)
{
    // A day of 50 s iterations lasts 4.32e9 ms, beyond a 32-bit product. A scenario file may not ask for
    // iterations longer than a second, so the length is set directly.
    start(1, 86400);
    read(R"({"database_name": "city"})");
    // 50000 ms times 86400 iterations is 4.32e9 ms, past 2^32, yet the end time must come out as 4
    // 320 000 s.
    velmora::set_miliseconds_per_iteration(50000);
    EXPECT_EQ(velmora::End_Time_t().value(), 4320000.0f);
    // Restores the one-second length, because it is global and later tests would see it.
    velmora::set_miliseconds_per_iteration(1000);
}
} // namespace
