// The routed-trip agent on the traveller simulator's movement plan and the network's links: the plan is
// filled, routed by a stand-in router, written with its trajectory and released.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch_router/Program_Entry.h"
#include "batch_router/Routed_Trip_Implementation.h"
#include "batch_router/Trips_File.h"
#include "io/temp_folder.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"

namespace
{
namespace br = Batch_Router_Components;
using Link = Link_Components::Implementations::Link_Implementation;
using Plan = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;
using Unit = Movement_Plan_Components::Implementations::Trajectory_Unit_Implementation;
using Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;

// Declared ahead so Router can name Master as its master type, while Master's own aliases refer
// back to Router.
struct Master;

// Routes every plan over its origin and destination links.
class Router
    : public velmora::Velmora_Component<Master, velmora::TypeList<Router, velmora::NULLTYPE>, velmora::Execution_Object>
{
public:
    // Writes a fixed route into the plan: a unit on the origin link accepted at 0 s, then one on
    // the destination link at 42 s, pushed in that order. It sets 60.5 s of travel time and
    // 1609.34 m of length. These are the values the expected result and route-detail lines check.
    static void Compute_Route_Condition(Router* self, velmora::Event_Response& response)
    {
        Plan* plan = self->movement_plan;
        for (auto [link, time] : {std::pair{plan->origin_link, 0.0f}, std::pair{plan->destination_link, 42.0f}})
        {
            Unit* unit = velmora::Allocate<Unit>();
            unit->link = link;
            unit->estimated_link_accepting_time = time;
            plan->trajectory.push_back(unit);
        }
        plan->routed_travel_time = 60.5f;
        plan->route_length = 1609.34f;
        response.set(velmora::__revision_omega);
    }

    // This router searches nothing ahead.
    struct Prepared
    {
        float travel_time = 0;
        float route_length = 0;
        std::vector<Unit*> units;
        std::string text;
        std::vector<std::uint32_t> text_inputs;
        bool units_taken = false;
    };

    // The plan this router reads its origin and destination links from, and writes its trajectory
    // and totals into.
    Plan* movement_plan;
    float departure_time;
    Prepared* prepared_search = nullptr;
};

struct Master
{
    using routing_type = Router;
    using movement_plan_type = Plan;
    using link_type = Link;
    using activity_location_type = Location;
    // Trip-record hooks that do nothing, so routing a trip adds no demand records.
    struct No_Recorder
    {
        void _Add_Trip_Record(Plan*&, bool) {}
        void _Add_MM_Trip_Record(Plan*&, bool) {}
    };
    static inline No_Recorder* demand = nullptr;
};

using Trip = br::Implementations::Routed_Trip_Implementation<Master>;

// Runs once during static initialisation, so the trip, router, plan and unit types are registered
// before the test runs.
const bool registered = [] {
    velmora::Register_Component<Trip>();
    velmora::Register_Component<Router>();
    velmora::Register_Component<Plan>();
    velmora::Register_Component<Unit>();
    return true;
}();

// Reads the whole file line by line. A missing file gives an empty vector, which then fails the
// size checks below.
std::vector<std::string> lines_of(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
} // namespace

TEST(Movement_Plan_Trip, LinkTripIsRoutedWrittenWithItsTrajectoryAndReleased)
{
    velmora::Velmora_Logging_Interface::setup_test_logger();
    velmora::test::temp_folder folder;
    // Turns on trajectory output; route_details.dat, checked at the end, comes from this.
    br::settings.write_vehicle_trajectory = true;
    br::Create_Result_Buffers(2);
    auto configuration = velmora::Simulation_Configuration::Standard(2, 60);
    velmora::World::Instance()->Initialize_Simulation(configuration);
    GLOBALS::global_re.Initialize();

    // Only these two links exist. The lookup passed to Read_Trips_File maps id 7 with direction 1
    // to a, id 9 with direction 0 to b, and any other key to null.
    Link a, b;
    a.dbid = 7;
    a.direction = 1;
    b.dbid = 9;
    b.direction = 0;
    // A tab-separated trips file with a header line and one trip, id 5 with mode TAXI; the summary
    // must count it as scheduled.
    std::ofstream(folder.path() / "trips.txt") << "id\tmode\to\td\tt\n5\tTAXI\t15\t18\t3600\n";
    br::Open_Result_Files(folder.path());
    const auto summary = br::Read_Trips_File<Trip>(
        folder.path() / "trips.txt", true,
        [&](Network_Components::Types::Link_ID_Dir key) -> Link* {
            if (key.id == 7 && key.dir == 1) return &a;
            if (key.id == 9 && key.dir == 0) return &b;
            return nullptr;
        },
        nullptr, [](Network_Components::Implementations::Trip_Need) {});
    EXPECT_EQ(summary.scheduled, 1);
    EXPECT_EQ(br::Run_Main_Loop_And_Shutdown({}), 0);

    const auto results = lines_of(folder.path() / "routed_results.dat");
    // The trip's row is the third line of the result file.
    ASSERT_EQ(results.size(), 3u);
    // The 60.5 s and 1609.34 m come from Router; every other measure stays zero.
    EXPECT_EQ(results[2], "5\t" + std::to_string(int(Vehicle_Components::Types::TAXI)) +
                              "\t60.5 s\t1609.34 m\t0 s\t0 s\t0 s\t0 s\t0 s\t0 s\t0 s\t0 s\t0 s\t0 s\t0\t0 s\t0 s\t0 s\t0 dollars");
    // A header, a blank line, then one line per trajectory unit, in the order Router pushed them.
    // Each line holds the trip id, the link's dbid and direction, and its accepting time.
    EXPECT_EQ(lines_of(folder.path() / "route_details.dat"),
              (std::vector<std::string>{"ID\tlink\tdir\testimated_link_accepting_time", "", "5\t7\t1\t0 s", "5\t9\t0\t42 s"}));
}
