// Vehicles on a real network: Sioux Falls from the TNTP files, 5,000 vehicles routed between random locations
// and departing over the first hour. Every loaded vehicle is accounted for, and with deterministic rounding
// the link counts do not depend on the number of workers.
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/data_path.h"
#include "common/tntp.h"
#include "common/tntp_supply.h"
#include "traffic_simulator/Skim_Update_Run.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/Vehicle_Flow_Run.h"

namespace
{
using namespace vehicle_flow;
const std::filesystem::path networks = std::filesystem::path(VELMORA_SHARED_DATA) / "networks";

struct Result
{
    Counts counts;
    std::vector<Link_Count> links;
};

class Sioux_Falls : public traffic_test::Runtime_Errors, public testing::WithParamInterface<Flow_Model>
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        ASSERT_TRUE(velmora::test::data_found(networks / "sioux-falls"));
        supply = velmora::test::tntp_supply_network(
            velmora::test::read_tntp_network(networks / "sioux-falls"), 0.3048);
        skim_update_test::skimmable_network(supply);
        ASSERT_GE(supply.locations.size(), 20u);
    }

    // The same 5,000 trips on the given workers, run for `seconds`.
    Result run(int workers, int seconds)
    {
        Run_Options options;
        options.workers = workers;
        options.seconds = seconds;
        options.model = GetParam();
        options.settings = [](Traffic_Simulator::Flow_Settings& settings)
        { settings.rng_type = 0; }; // deterministic
        Vehicle_Flow_Run run(supply, options);
        std::mt19937 engine(29);
        std::uniform_int_distribution<std::size_t> pick(0, supply.locations.size() - 1);
        std::uniform_int_distribution<int> departure(1, 3600);
        for (int i = 0; i < 5000; ++i)
        {
            const std::size_t origin = pick(engine);
            std::size_t destination = pick(engine);
            while (destination == origin)
                destination = pick(engine);
            run.add_trip(supply.locations[origin].location, supply.locations[destination].location,
                         departure(engine));
        }
        run.run();
        EXPECT_TRUE(run.network().run_finished);
        return {run.counts(), run.link_counts()};
    }

    velmora::test::Supply_Network supply;
};

// Ending half an hour after the last departure leaves vehicles on links and in origin queues: each is
// unloaded and counted once.
TEST_P(Sioux_Falls, EveryLoadedVehicleArrivesIsStillInTheNetworkOrWasRemoved)
{
    const Result result = run(4, 5400);
    const Counts& counts = result.counts;
    EXPECT_EQ(counts.loaded, 5000);
    EXPECT_EQ(counts.lost(), 0);
    EXPECT_GT(counts.arrived, 0);
    EXPECT_GT(counts.in_network, 0);
    std::int32_t departed = 0, arrived = 0;
    for (const Link_Count& link : result.links)
    {
        departed += link.departed;
        arrived += link.arrived;
        // A link hands on no more vehicles than it took.
        EXPECT_LE(link.left, link.entered + link.departed) << link.uuid;
    }
    EXPECT_EQ(arrived, counts.arrived + counts.removed);
    EXPECT_LE(departed, counts.loaded);
}

TEST_P(Sioux_Falls, DeterministicLinkCountsDoNotDependOnTheWorkers)
{
    const Result one = run(1, 3600);
    const Result four = run(4, 3600);
    EXPECT_EQ(one.counts.arrived, four.counts.arrived);
    EXPECT_EQ(one.counts.in_network, four.counts.in_network);
    EXPECT_TRUE(one.links == four.links);
}

std::string model_name(const testing::TestParamInfo<Flow_Model>& info)
{
    return info.param == Flow_Model::MESOSCOPIC ? "mesoscopic" : "lagrangian";
}
INSTANTIATE_TEST_SUITE_P(Models, Sioux_Falls, testing::Values(Flow_Model::MESOSCOPIC, Flow_Model::LAGRANGIAN),
                         model_name);
} // namespace
