// Routing model parameters read from their option file.
#include <algorithm>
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

// Each test gets its own temporary folder, named after the test, holding the option file and the
// usage report.
class Routing_Parameters : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("velmora_routing_parameters_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears leftovers from an earlier run of the same test.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // The parameters are static, so they are reset here to keep one test's values out of the
        // next.
        Routable_Network_Implementation::_routing_model_parameters = Routing_Model_Parameters{};
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    const Routing_Model_Parameters& load(const std::string& json)
    {
        // The temporary stream is flushed and closed at the end of this statement, before
        // static_initialize reads the file.
        std::ofstream(folder / "routing.json") << json;
        Routable_Network_Implementation::static_initialize(folder / "routing.json", folder / "option_usage.csv");
        return Routable_Network_Implementation::_routing_model_parameters;
    }

    // One string for each line of the usage report that static_initialize writes.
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
    // Set to 0 first so the last check shows that static_initialize resets the graph id.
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
    // Speeds are given in km/h and kept in m/s: 5 km/h times 5/18 is about 1.39 m/s.
    EXPECT_EQ(p.walkSpeed, 5.0f * 5.0f / 18.0f);
    EXPECT_EQ(p.bikeSpeed, 10.0f * 5.0f / 18.0f);
    EXPECT_EQ(Routable_Network_Implementation::_static_network_graph_id, Routable_Network_Implementation::NO_GRAPH);

    const auto rows = report_rows();
    // One row for each key read, and each row is marked as a default.
    EXPECT_EQ(rows.size(), 42u);
    for (const std::string& row : rows)
        EXPECT_NE(row.find(",default,"), std::string::npos) << row;
}

TEST_F(Routing_Parameters, KeysAtTheTopLevelOrInsideSectionsAreReadAlike)
{
    // The second form nests the keys under "Routing Model" and "Speeds"; both forms must give the
    // same values.
    for (const std::string json :
         {R"({"walkSpeed": 3.6, "capacityAlpha": 80, "VOT": 20.5, "multimodal_dijkstra": false})",
          R"({"Routing Model": {"walkSpeed": 3.6, "capacityAlpha": 80, "Speeds": {"VOT": 20.5}}, "multimodal_dijkstra": false})"})
    {
        SCOPED_TRACE(json);
        const Routing_Model_Parameters& p = load(json);
        // 3.6 km/h times 5/18 gives exactly 1 m/s.
        EXPECT_EQ(p.walkSpeed, 1.0f);
        EXPECT_EQ(p._capacityAlpha, 80.0f);
        EXPECT_EQ(p.VOT_sov, 20.5f);
        EXPECT_FALSE(p._multimodal_dijkstra);
        // bikeSpeed is not in either file, so it keeps its default of 10 km/h.
        EXPECT_EQ(p.bikeSpeed, 10.0f * 5.0f / 18.0f);
    }
}

// A value outside its key's plausible range stops the start-up naming the file, the key, the value and the range,
// read at the top level or inside a section, whatever type the key is read as.
TEST_F(Routing_Parameters, ValuesOutsideTheirRangeStopTheStartUp)
{
    struct Case
    {
        const char* json;
        const char* message; // after the file's path
    };
    const Case cases[] = {
        {R"({"VOT": 0})", "VOT is 0, below 0.01 (allowed 0.01 to 10000)"},
        {R"({"Routing Model": {"VOT_freight": -60}})", "VOT_freight is -60, below 0.01 (allowed 0.01 to 10000)"},
        {R"({"walkSpeed": 1e30})", "walkSpeed is 1e+30, above 50 (allowed 0.1 to 50)"},
        {R"({"bikeSpeed": 0})", "bikeSpeed is 0, below 0.1 (allowed 0.1 to 100)"},
        {R"({"transferPenalty": -5})", "transferPenalty is -5, below 0 (allowed 0 to 86400)"},
        {R"({"capacityAlpha": 2000000000})", "capacityAlpha is 2e+09, above 1000 (allowed 0 to 1000)"},
        {R"({"commuter_rail_costThreshold": 0})", "commuter_rail_costThreshold is 0, below 1 (allowed 1 to 604800)"},
        {R"({"rail_ivtWeight": 1e30})", "rail_ivtWeight is 1e+30, above 100 (allowed 0 to 100)"},
        {R"({"walkThreshold": 1e7})", "walkThreshold is 1e+07, above 1e+06 (allowed 0 to 1e+06)"},
        {R"({"scanThreshold": 0})", "scanThreshold is 0, below 1 (allowed 1 to 1e+09)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        try
        {
            load(c.json);
            ADD_FAILURE() << "accepted";
        }
        catch (const std::runtime_error& error)
        {
            // The message ends with the file name, a closing quote and a colon, so only this tail
            // is compared, since the folder differs from one machine to another.
            const std::string expected = "routing.json\": " + std::string(c.message);
            const std::string what = error.what();
            EXPECT_GE(what.size(), expected.size()) << what;
            // The min keeps substr from throwing when the message is shorter than expected; the
            // whole message is then compared and the check fails with its text.
            EXPECT_EQ(what.substr(what.size() - std::min(what.size(), expected.size())), expected) << what;
        }
    }
}

// The ends of the ranges are read.
TEST_F(Routing_Parameters, ValuesAtTheEndsOfTheirRangeRead)
{
    // Each value is at the edge of its range, so it is accepted; walkSpeed 50 km/h is kept as
    // about 13.89 m/s.
    const Routing_Model_Parameters& p =
        load(R"({"VOT": 0.01, "VOT_freight": 10000, "walkSpeed": 50, "transferPenalty": 0, "capacityAlpha": 1000})");
    EXPECT_FLOAT_EQ(p.VOT_sov, 0.01f);
    EXPECT_EQ(p.VOT_freight, 10000.0f);
    EXPECT_FLOAT_EQ(p.walkSpeed, 50.0f * 5.0f / 18.0f);
    EXPECT_EQ(p.transferPenalty, 0.0f);
    EXPECT_EQ(p._capacityAlpha, 1000.0f);
}

TEST_F(Routing_Parameters, MissingFileNameStopsTheRun)
{
    try
    {
        // An empty option-file path is rejected, and the message names the option key.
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
