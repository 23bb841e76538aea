// The batch router executable, started in a fresh folder: exit status and what its log says.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "io/temp_folder.h"

namespace
{
class Program : public ::testing::Test
{
protected:
    // Runs the program with the arguments in the temporary folder; returns its exit status.
    int run(const std::string& arguments)
    {
        const std::string command = "cd '" + folder.path().string() + "' && '" BATCH_ROUTER_EXE "' " + arguments +
                                    " > output.txt 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string log() const
    {
        std::ifstream in(folder.path() / "log" / "velmora_progress.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    velmora::test::temp_folder folder;
};
} // namespace

TEST_F(Program, WithoutArgumentsTheUsageErrorFollowsTheLoggedCommandLine)
{
    EXPECT_EQ(run(""), 1);
    const std::string text = log();
    const auto exe = text.find("Exe: " BATCH_ROUTER_EXE);
    const auto none = text.find("There were no arguments;");
    const auto usage = text.find("USAGE: " BATCH_ROUTER_EXE " <supply_database> <historical_moe_database> <trips_file> "
                                 "[num_threads]");
    ASSERT_NE(exe, std::string::npos) << text;
    ASSERT_NE(none, std::string::npos);
    ASSERT_NE(usage, std::string::npos);
    EXPECT_LT(exe, none);
    EXPECT_LT(none, usage);
    EXPECT_NE(text.find("apps/batch_router/batch_router_exe:73"), std::string::npos);
}

TEST_F(Program, AFourthArgumentBelowTwoGivesOneWorker)
{
    for (const std::string count : {"", "0", "-3", "1"})
    {
        run("net-Supply.sqlite hist-Result.sqlite trips.csv " + count);
        EXPECT_NE(log().find("Worker threads: 1\n"), std::string::npos) << count;
        if (!count.empty()) EXPECT_NE(log().find("4: " + count), std::string::npos) << count;
    }
    run("net-Supply.sqlite hist-Result.sqlite trips.csv 3");
    EXPECT_NE(log().find("Worker threads: 3\n"), std::string::npos);
}

TEST_F(Program, BadArgumentsStopTheRunWithAnErrorStatus)
{
    struct Case
    {
        std::string arguments, message;
    };
    const std::vector<Case> cases = {
        {"net-Supply.sqlite hist trips.csv many", "num_threads 'many' is not an integer"},
        {"dir/.sqlite hist trips.csv", "ERROR: file dir/.sqlite improperly specified."},
        {"net-Supply.sqlite hist/.h5 trips.csv", "ERROR: file hist/.h5 improperly specified."},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(run(c.arguments), 1) << c.arguments;
        EXPECT_NE(log().find(c.message), std::string::npos) << c.arguments << "\n" << log();
    }
}
