// Fuzz target: any bytes as a trips file, read between locations and between links. A runtime error is a
// normal outcome; a crash or a sanitizer report is a finding.
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>

#include "Stand_In_Router.h"
#include "batch_router/Result_Files.h"
#include "batch_router/Trips_File.h"
#include "io/temp_folder.h"

using namespace batch_router_test;
namespace br = Batch_Router_Components;

namespace
{
// Location n holds link n, direction 0, in its first list and direction 1 in its second; location
// 5 has no links.
struct Network
{
    Network()
    {
        velmora::Velmora_Logging_Interface::setup_test_logger();
        br::settings.simulation_end = 86400;
        // One result buffer, results_by_thread[0], which read clears after each call.
        br::Create_Result_Buffers(1);
        auto configuration = velmora::Simulation_Configuration::Standard(1, 86400);
        velmora::World::Instance()->Initialize_Simulation(configuration);
        GLOBALS::global_re.Initialize();
        for (std::uint32_t id = 1; id <= 4; ++id)
            for (std::uint32_t dir = 0; dir < 2; ++dir) links[{id, dir}] = Link{std::int32_t(id), std::int32_t(dir)};
        for (std::int32_t id = 1; id <= 4; ++id)
            locations[id] = Location{id, {&links[{std::uint32_t(id), 0}]}, {&links[{std::uint32_t(id), 1}]}};
        locations[5] = Location{5, {}, {}};
    }

    void read(const std::filesystem::path& path, bool links_for_od)
    {
        // Lookups use find, never operator[], so unknown ids come back null and the maps stay the
        // same for later inputs.
        auto find_link = [this](Network_Components::Types::Link_ID_Dir key) -> Link* {
            const auto it = links.find({key.id, key.dir});
            return it == links.end() ? nullptr : &it->second;
        };
        auto find_location = [this](std::int64_t id) -> Location* {
            const auto it = locations.find(id);
            return it == locations.end() ? nullptr : &it->second;
        };
        std::ostringstream printed;
        // A runtime error from the reader is a normal outcome, so any exception is swallowed.
        try
        {
            br::Read_Trips_File<Trip>(path, links_for_od, find_link, find_location,
                                      [](Network_Components::Implementations::Trip_Need) {}, printed);
        }
        catch (const std::exception&)
        {
        }
        // Clearing stops one input's results from carrying into the next input.
        br::results_by_thread[0].clear();
    }

    velmora::test::temp_folder folder;
    std::map<std::pair<std::uint32_t, std::uint32_t>, Link> links;
    std::map<std::int64_t, Location> locations;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Static, so logging, the world and the links are set up once and shared by every input.
    static Network network;
    const auto path = network.folder.path() / "trips.csv";
    // The temporary stream is closed at the end of the statement, so the file holds all the bytes
    // before it is read.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Each input is read twice: first as trips between locations, then as trips between links.
    network.read(path, false);
    network.read(path, true);
    return 0;
}
