// The skim settings as the scenario gives them: a fixed interval length that could never reach the end of the
// day is refused when the scenario is read.
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/Logger.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "scenario_manager/Scenario_Test_Support.h"
#include "traffic_simulator/skims/Network_Skimming_Implementation.h"

namespace
{
namespace fs = std::filesystem;
using Scenario_Components::Implementations::Scenario_Implementation;

// Each test runs with a temporary folder as the current directory, holding supply and demand
// databases named for the "city" that every scenario below gives as database_name.
class Skim_Scenario : public testing::Test
{
protected:
    void SetUp() override
    {
        velmora::Velmora_Logging_Interface::setup_test_logger();
        // The folder is resolved to an absolute path before the current directory changes, so root
        // stays valid afterwards.
        root = fs::canonical(folder.path());
        previous = fs::current_path();
        fs::current_path(root);
        scenario_test::write_supply_database(root / "city-Supply.sqlite", {});
        scenario_test::write_demand_database(root / "city-Demand.sqlite");
    }
    // Restoring the saved directory keeps later tests from running inside a folder that is about
    // to be removed.
    void TearDown() override { fs::current_path(previous); }

    std::unique_ptr<Scenario_Implementation> construct(const std::string& json)
    {
        scenario_test::write_file(root / "scenario_router.json", json);
        // The relative scenario name is found only because SetUp made root the current directory.
        return std::make_unique<Scenario_Implementation>("scenario_router.json", false, false);
    }

    scenario_test::Temporary_Folder folder;
    fs::path root;
    fs::path previous;
};

TEST_F(Skim_Scenario, IntervalLengthMustBePositive)
{
    // Both zero and a negative length are refused, and the message repeats the value exactly as
    // the scenario wrote it.
    for (const char* length : {"0", "-15"})
        EXPECT_EQ(scenario_test::runtime_error_of([&] {
                      construct(std::string(R"({"database_name": "city", "skim_interval_length_minutes": )") + length +
                                "}");
                  }),
                  std::string("Scenario key 'skim_interval_length_minutes' must be greater than 0, got: ") + length);
}

TEST_F(Skim_Scenario, SettingsFromTheScenario)
{
    // The scenario gives interval endpoints but no interval length and no rideshare cost per mile.
    const auto scenario = construct(R"({"database_name": "city", "skim_interval_endpoint_minutes": [360, 900],
        "skim_minimum_sov_speed": 7.5, "skim_nodes_per_zone": 3, "use_router_on_mode_choice": true,
        "rideshare_base_fare": 2.5})");
    const auto settings = Network_Skimming_Components::Types::Skim_Settings::from_scenario(*scenario);
    EXPECT_TRUE(settings.use_skim_intervals);
    EXPECT_FALSE(settings.use_skim_intervals_from_previous);
    EXPECT_EQ(settings.skim_interval_endpoint_minutes, (std::vector<float>{360, 900}));
    // With no length given, the length falls back to a whole day (1440 minutes), and the rideshare
    // cost per mile falls back to 2.25.
    EXPECT_EQ(settings.skim_interval_length_minutes, 1440);
    EXPECT_EQ(settings.skim_minimum_sov_speed, 7.5f);
    EXPECT_EQ(settings.nodes_per_zone, 3);
    EXPECT_TRUE(settings.los.use_router_on_mode_choice);
    EXPECT_EQ(settings.los.rideshare_base_fare, 2.5f);
    EXPECT_EQ(settings.los.rideshare_cost_per_mile, 2.25f);
}
} // namespace
