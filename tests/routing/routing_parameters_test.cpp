// Routing model parameters read from their option file.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "routing/Routable_Network_Implementation.h"

namespace velmora::test
{
namespace
{
using Routing_Components::Implementations::Routable_Network_Implementation;

class Routing_Parameters : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("velmora_routing_parameters_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Routable_Network_Implementation::_routing_model_parameters = Routing_Model_Parameters{};
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    const Routing_Model_Parameters& load(const std::string& json)
    {
        std::ofstream(folder / "routing.json") << json;
        Routable_Network_Implementation::static_initialize(folder / "routing.json", folder / "option_usage.csv");
        return Routable_Network_Implementation::_routing_model_parameters;
    }

    std::vector<std::string> report_rows() const
    {
        std::ifstream in(folder / "option_usage.csv");
        std::vector<std::string> rows;
        for (std::string line; std::getline(in, line);)
            rows.push_back(line);
        return rows;
    }

    std::filesystem::path folder;
};
} // namespace

TEST_F(Routing_Parameters, EmptyFileGivesEveryDefaultWithOneDefaultRowPerKey)
{
    Routable_Network_Implementation::_static_network_graph_id = 0;
    const Routing_Model_Parameters& p = load("{}");
    EXPECT_EQ(p.transferPenalty, 900.0f);
    EXPECT_EQ(p._capacityAlpha, 80.0f);
    EXPECT_EQ(p._commuter_rail_costThreshold, 32400.0f);
    EXPECT_EQ(p.walkThreshold, 2500.0f);
    EXPECT_TRUE(p._multimodal_dijkstra);
    EXPECT_EQ(p._fmlmProportion, 2.0f);
    EXPECT_EQ(p.VOT_sov, 18.0f);
    EXPECT_EQ(p.VOT_freight, 60.0f);
    EXPECT_EQ(p.walkSpeed, 5.0f * 5.0f / 18.0f);
    EXPECT_EQ(p.bikeSpeed, 10.0f * 5.0f / 18.0f);
    EXPECT_EQ(Routable_Network_Implementation::_static_network_graph_id, Routable_Network_Implementation::NO_GRAPH);

    const auto rows = report_rows();
    EXPECT_EQ(rows.size(), 42u);
    for (const std::string& row : rows)
        EXPECT_NE(row.find(",default,"), std::string::npos) << row;
}

TEST_F(Routing_Parameters, KeysAtTheTopLevelOrInsideSectionsAreReadAlike)
{
    for (const std::string json :
         {R"({"walkSpeed": 3.6, "capacityAlpha": 80, "VOT": 20.5, "multimodal_dijkstra": false})",
          R"({"Routing Model": {"walkSpeed": 3.6, "capacityAlpha": 80, "Speeds": {"VOT": 20.5}}, "multimodal_dijkstra": false})"})
    {
        SCOPED_TRACE(json);
        const Routing_Model_Parameters& p = load(json);
        EXPECT_EQ(p.walkSpeed, 1.0f);
        EXPECT_EQ(p._capacityAlpha, 80.0f);
        EXPECT_EQ(p.VOT_sov, 20.5f);
        EXPECT_FALSE(p._multimodal_dijkstra);
        EXPECT_EQ(p.bikeSpeed, 10.0f * 5.0f / 18.0f);
    }
}

TEST_F(Routing_Parameters, MissingFileNameStopsTheRun)
{
    try
    {
        Routable_Network_Implementation::static_initialize("", folder / "option_usage.csv");
        FAIL() << "empty path accepted";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "An exception occurred, check your logs: option file for "
                                   "'multimodal_routing_model_file' was not specified");
    }
}
} // namespace velmora::test
