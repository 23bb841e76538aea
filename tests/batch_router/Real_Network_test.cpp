// The batch router end to end on real road networks: a run folder built from the TNTP files with 10,000
// random trips, every trip accounted for by a result line or a printed reason. The traffic is simulated for
// the first two hours, in which the trips depart. Chicago regional runs only with VELMORA_E2E_CHICAGO set.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "io/temp_folder.h"

namespace
{
int shell(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Trip id -> (departure, routed travel time in seconds; 0 for a trip without a route).
using Routed_Trips = std::map<int, std::pair<int, double>>;

// Builds the run folder for the network, runs the program with the workers and checks that every trip of the
// trips file has a result line or a printed reason; fills `routed` when given.
void run_network(const std::string& network, int trips, const std::string& workers, const std::string& od,
                 const std::string& extras = "", Routed_Trips* routed = nullptr)
{
    velmora::test::temp_folder folder;
    const std::string run = folder.path().string();
    const std::string data = VELMORA_SHARED_DATA "/networks/" + network;
    ASSERT_TRUE(std::filesystem::exists(data)) << "no data at " << data;
    ASSERT_EQ(shell("'" MAKE_TNTP_RUN "' '" + data + "' '" + run + "' " + std::to_string(trips) + " 11 " +
                    od + " 2 " + extras + " > /dev/null"),
              0);
    const int status = shell("cd '" + run + "' && '" BATCH_ROUTER_EXE "' net-Supply.sqlite net-Result.sqlite trips.csv " +
                             workers + " > output.txt 2>&1");
    std::ifstream log(folder.path() / "out" / "log" / "velmora_progress.log");
    std::stringstream log_text;
    log_text << log.rdbuf();
    ASSERT_EQ(status, 0) << log_text.str();

    std::set<int> accounted;
    int lines = 0;
    std::ifstream results(folder.path() / "out" / "routed_results.dat");
    std::string line;
    std::getline(results, line);
    std::getline(results, line);
    for (; std::getline(results, line); ++lines)
    {
        EXPECT_TRUE(accounted.insert(std::stoi(line)).second) << "written twice: " << line;
        // The mode field holds the trip's mode, not a routing failure code (999 and above).
        const auto mode = line.find('\t');
        ASSERT_NE(mode, std::string::npos) << line;
        EXPECT_LT(std::stoi(line.substr(mode + 1)), 999) << line;
    }
    std::ifstream printed(folder.path() / "output.txt");
    for (std::string text; std::getline(printed, text);)
    {
        EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
        if (const auto at = text.find("are invalid for trip "); at != std::string::npos)
        {
            EXPECT_TRUE(accounted.insert(std::stoi(text.substr(at + 21))).second) << text;
        }
    }
    EXPECT_EQ(accounted.size(), static_cast<std::size_t>(trips));
    EXPECT_GT(lines, trips / 2);
    if (routed == nullptr) return;

    std::ifstream departures(folder.path() / "trips.csv");
    std::getline(departures, line);
    while (std::getline(departures, line))
        (*routed)[std::stoi(line)].first = std::stoi(line.substr(line.rfind(',') + 1));
    std::ifstream again(folder.path() / "out" / "routed_results.dat");
    std::getline(again, line);
    std::getline(again, line);
    while (std::getline(again, line))
    {
        std::istringstream fields(line);
        int id = 0, mode = 0;
        double seconds = 0;
        fields >> id >> mode >> seconds;
        if (mode < 999) (*routed)[id].second = seconds;
    }
}
} // namespace

TEST(Real_Network, SiouxFallsLocationTripsOnFourWorkers) { run_network("sioux-falls", 10000, "4", "locations"); }

TEST(Real_Network, SiouxFallsLinkTripsOnTwoWorkers) { run_network("sioux-falls", 10000, "2", "links"); }

// Snow on every link, an accident on a link and the traffic management centre with a sign and a radio.
TEST(Real_Network, ChicagoSketchWithNetworkEventsAndTheCentre)
{
    // The same trips (same seed and workers) with and without the events.
    Routed_Trips with_events, plain;
    run_network("chicago-sketch", 10000, "4", "locations", "events", &with_events);
    run_network("chicago-sketch", 10000, "4", "locations", "", &plain);
    ASSERT_EQ(plain.size(), 10000u);
    ASSERT_EQ(with_events.size(), 10000u);
    // Each trip is routed at a moment drawn over the day, the same in both runs: those routed while the snow
    // slows every link (00:30 to 01:30, about a twenty-fourth of the day) take longer; the rest route alike.
    int slower = 0, faster = 0;
    for (const auto& [id, trip] : plain)
    {
        ASSERT_EQ(with_events.at(id).first, trip.first) << "trip " << id;
        slower += with_events.at(id).second > trip.second;
        faster += with_events.at(id).second < trip.second;
    }
    EXPECT_GT(slower, 200);
    EXPECT_LT(slower, 1000);
    EXPECT_LT(faster * 10, slower);
}

TEST(Real_Network, ChicagoRegionalOnEightWorkers)
{
    if (std::getenv("VELMORA_E2E_CHICAGO") == nullptr) GTEST_SKIP() << "set VELMORA_E2E_CHICAGO to run";
    run_network("chicago-regional", 10000, "8", "locations");
}
