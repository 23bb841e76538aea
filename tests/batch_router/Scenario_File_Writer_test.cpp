/*
 * Tests for write_scenario_file, which is given the scenario path, the supply database and the
 * historical result database, and writes a JSON run configuration. The database names appear
 * without their "-Supply.sqlite" or "-Result.sqlite" endings, and a bare name such as "hist" is
 * kept as it is. Each test works in the fixture's own temporary folder.
 */
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "batch_router/Scenario_File_Writer.h"
#include "core/Logger.h"
#include "io/temp_folder.h"

namespace br = Batch_Router_Components;

namespace
{
std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Scenario_Writer : public ::testing::Test
{
protected:
    void SetUp() override { velmora::Velmora_Logging_Interface::setup_test_logger(); }
    // Builds every path under the temporary folder, so the names written into the JSON are full
    // paths.
    std::string at(const std::string& name) const { return (folder.path() / name).string(); }
    velmora::test::temp_folder folder;
};
} // namespace

TEST_F(Scenario_Writer, WritesTheRunSettingsWithTheDatabaseNames)
{
    const auto scenario = at("scenario_router.json");
    br::write_scenario_file(File_IO::File_Info(scenario.c_str()), File_IO::File_Info(at("net-Supply.sqlite").c_str()),
                            File_IO::File_Info(at("hist").c_str()));
    const std::string text = read_file(scenario);
    // Using rfind with position 0 only matches at the start, so this checks that the text begins
    // with this prefix.
    EXPECT_EQ(text.rfind("{\n\t \"output_directory\" : \"batch_router\",\n", 0), 0u);
    EXPECT_NE(text.find("\t\"database_name\" : \"" + at("net") + "\",\n"), std::string::npos);
    EXPECT_NE(text.find("\t\"input_result_database_name\" : \"" + at("hist") + "\",\n"), std::string::npos);
    EXPECT_NE(text.find("\t\"read_skim_tables\" : true\n}\n"), std::string::npos);
    rapidjson::Document json;
    json.Parse(text.c_str());
    ASSERT_FALSE(json.HasParseError());
    // Besides the layout checks, the whole text must parse as a single JSON object with exactly 18
    // keys.
    EXPECT_EQ(json.MemberCount(), 18u);
    EXPECT_EQ(json["seed"].GetInt(), 1234567);
}

TEST_F(Scenario_Writer, DatabaseNamesAreEscaped)
{
    const auto scenario = at("s.json");
    // The quote and backslash must be escaped by the writer, or the parse fails or the value read
    // back differs.
    const std::string odd = at("a\"b\\c");
    br::write_scenario_file(File_IO::File_Info(scenario.c_str()), File_IO::File_Info(odd.c_str()),
                            File_IO::File_Info(at("h-Result.sqlite").c_str()));
    rapidjson::Document json;
    json.Parse(read_file(scenario).c_str());
    ASSERT_FALSE(json.HasParseError());
    EXPECT_EQ(std::string(json["database_name"].GetString()), odd);
    EXPECT_EQ(std::string(json["input_result_database_name"].GetString()), at("h"));
}

TEST_F(Scenario_Writer, RefusesBadNamesInOrderBeforeWriting)
{
    struct Case
    {
        std::string scenario, input, historical, message;
    };
    // Each case makes the earlier checks pass, so the order of the checks is pinned: the input
    // name, then the historical name, then the case-sensitive ".json" extension.
    const Case cases[] = {
        {"s.json", "net.db", "hist.h5", "the input db should be specified"},
        {"s.json", "net", "hist.h5", "the historical db should be specified"},
        {"s.JSON", "net", "hist", "scenario filename must be a .json file"},
    };
    for (const auto& c : cases)
    {
        try
        {
            br::write_scenario_file(File_IO::File_Info(at(c.scenario).c_str()), File_IO::File_Info(at(c.input).c_str()),
                                    File_IO::File_Info(at(c.historical).c_str()));
            ADD_FAILURE() << c.message;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // A refused call must leave no scenario file behind.
        EXPECT_FALSE(std::filesystem::exists(at(c.scenario)));
    }
}
