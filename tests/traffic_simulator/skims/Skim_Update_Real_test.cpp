// Road skims computed during a run on real networks from the TNTP files: one skim interval of an hour, no
// transit. Every zone pair inside the road network's main strongly connected part is reached, and sampled
// pairs hold the time of a plain Dijkstra between the zones' locations over the same edge costs. Chicago
// sketch runs by default; Chicago regional (1,790 zones) only with VELMORA_E2E_CHICAGO set.
#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <random>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "common/tntp.h"
#include "common/tntp_supply.h"
#include "io/temp_folder.h"
#include "omx-cpp/omxmatrix.h"
#include "traffic_simulator/Skim_Update_Run.h"

namespace
{
using namespace skim_update_test;
using velmora::test::Supply_Network;
const std::filesystem::path networks = std::filesystem::path(VELMORA_SHARED_DATA) / "networks";

std::vector<float> read_table(const std::filesystem::path& file, const std::string& name)
{
    velmora::OMXMatrix omx;
    omx.openFile(file.string());
    const auto n = omx.getRows();
    std::vector<float> values(static_cast<std::size_t>(n * n));
    for (std::int64_t r = 0; r < n; ++r)
        omx.getRow(name, static_cast<int>(r + 1), values.data() + r * n);
    omx.closeFile();
    return values;
}

// Runs the network with each worker count: every pair of skimmed zones reached, `samples` pairs against the
// reference, the same table whatever the workers.
void check_road_skims(const char* folder, std::initializer_list<int> workers, std::size_t samples)
{
    ASSERT_TRUE(std::filesystem::exists(networks / folder)) << "no data at " << networks / folder;
    Supply_Network supply =
        velmora::test::tntp_supply_network(velmora::test::read_tntp_network(networks / folder), 0.3048);
    const std::set<int> skimmed = skimmable_network(supply);
    std::vector<float> first_run;
    for (int worker_count : workers)
    {
        SCOPED_TRACE(testing::Message() << folder << " on " << worker_count << " workers");
        velmora::test::temp_folder output;
        Run_Options options;
        options.folder = output.path();
        options.workers = worker_count;
        // One interval of an hour; its update step runs at iteration 3600, the run's last.
        options.iterations = 3601;
        options.skims.use_skim_intervals = true;
        options.skims.skim_interval_endpoint_minutes = {60.0f, 1440.0f};
        options.skims.generate_transit_skims = false;
        options.skims.skim_seed = 11;
        const auto start = std::chrono::steady_clock::now();
        Skim_Update_Run run(supply, options);
        const auto ready = std::chrono::steady_clock::now();
        run.run();
        const auto done = std::chrono::steady_clock::now();
        std::cout << folder << ", " << skimmed.size() << " zones skimmed, " << worker_count
                  << " workers: set-up " << std::chrono::duration<double>(ready - start).count() << " s, run "
                  << std::chrono::duration<double>(done - ready).count() << " s\n";

        const auto& zones = run.network->zones_by_index;
        const std::size_t n = zones.size();
        const std::vector<float> minutes = read_table(run.options.highway_file(), "auto_60_time");
        ASSERT_EQ(minutes.size(), n * n);
        std::vector<std::size_t> pairs;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
            {
                if (!skimmed.count(zones[i]->uuid) || !skimmed.count(zones[j]->uuid))
                {
                    ASSERT_GT(minutes[i * n + j], 1e36f) << "a zone without a location has no skims";
                    continue;
                }
                ASSERT_LT(minutes[i * n + j], 14400.0f)
                    << "zone " << zones[i]->uuid << " -> " << zones[j]->uuid;
                if (i != j)
                    pairs.push_back(i * n + j);
            }
        ASSERT_FALSE(pairs.empty());

        // The sampled pairs against the reference, from the zones' sampled locations.
        const Road_Reference reference(*run.network);
        std::vector<const Network::Activity_Location*> sampled(n, nullptr);
        for (const auto* location : run.skims->sampled_driving_locations)
            sampled[static_cast<std::size_t>(location->zone->internal_id)] = location;
        std::mt19937 random(20261214u);
        std::unordered_map<const Network::Activity_Location*,
                           std::unordered_map<std::uint32_t, Road_Reference::Label>>
            trees;
        for (std::size_t s = 0; s < samples; ++s)
        {
            const std::size_t k =
                pairs[std::uniform_int_distribution<std::size_t>(0, pairs.size() - 1)(random)];
            const auto* origin = sampled[k / n];
            const auto* destination = sampled[k % n];
            ASSERT_TRUE(origin && destination);
            auto tree = trees.find(origin);
            if (tree == trees.end())
            {
                std::vector<std::uint32_t> starts;
                for (const auto* link : origin->origin_links)
                    starts.push_back(static_cast<std::uint32_t>(link->uuid));
                tree = trees.emplace(origin, reference.tree(starts)).first;
            }
            const auto& label =
                tree->second.at(static_cast<std::uint32_t>(destination->destination_links.front()->uuid));
            const double cap = label.distance / 1609.344 / 5.0 * 60.0;
            const double expected = std::min(cap, label.time / 60.0);
            EXPECT_NEAR(minutes[k], expected, 1e-5 * expected + 1e-6)
                << "zone " << zones[k / n]->uuid << " -> " << zones[k % n]->uuid;
        }
        if (first_run.empty())
            first_run = minutes;
        else
            EXPECT_TRUE(first_run == minutes) << "the workers changed the skims";
    }
}

TEST(Skim_Update_Real, ChicagoSketchOnOneAndFourWorkers)
{
    check_road_skims("chicago-sketch", {1, 4}, 200);
}

TEST(Skim_Update_Real, ChicagoRegionalOnOneAndFourWorkers)
{
    if (std::getenv("VELMORA_E2E_CHICAGO") == nullptr)
        GTEST_SKIP() << "set VELMORA_E2E_CHICAGO to run";
    check_road_skims("chicago-regional", {1, 4}, 200);
}
} // namespace
