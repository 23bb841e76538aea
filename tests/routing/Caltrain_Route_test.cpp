// The router's multimodal route on the weekday Caltrain network, with walk access at every station and no
// skims: a morning trip from San Francisco to Palo Alto checked against the timetable read straight from the
// feed, and the zone fares of the paths between random stations.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/gtfs_import.h"
#include "common/supply_builder.h"
#include "common/zip_reader.h"
#include "core/Memory_Allocation.h"
#include "core/World.h"
#include "routing/Routable_Network_Methods.h"
#include "routing/Routing_Implementation.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "traffic_simulator/Test_World.h"
#include "traffic_simulator/Transit_Test_Support.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "transit_agencies_operations/Transit_Agency_Implementation.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Implementation.h"
#include "transit_agencies_operations/Transit_Zone_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"

namespace
{
using Network = Network_Components::Implementations::Integrated_Network_Implementation;
using Plan = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;
using Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;
using Scenario = Scenario_Components::Implementations::Scenario_Implementation;
using Trip = Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Implementation;
using Routing_Components::Implementations::Routable_Network_Implementation;
using Routing_Components::Implementations::Routable_Network_Settings;
namespace modes = Vehicle_Components::Types;

// The master type the Router is built on: the plan, location and link types, plus static pointers
// to the network and scenario that SetUp fills and TearDown resets to null.
struct Caltrain_Master
{
    using movement_plan_type = Plan;
    using activity_location_type = Location;
    using link_type = Link_Components::Implementations::Link_Implementation;
    static inline Network* network = nullptr;
    static inline Scenario* scenario = nullptr;
};
using Router = Routing_Components::Implementations::Routing_Implementation<Caltrain_Master>;

// Registers the router and the multimodal trajectory unit during static initialization, before any
// test allocates them.
const bool registered = [] {
    velmora::Register_Component<Router>();
    velmora::Register_Component<Movement_Plan_Components::Implementations::Multimodal_Trajectory_Unit_Implementation>();
    return true;
}();

const std::filesystem::path caltrain = VELMORA_SHARED_DATA "/gtfs/caltrain-2016/caltrain_20160406.zip";

// The weekday timetable and stop zones as the feed's text files have them.
struct Timetable
{
    struct Stop_Time
    {
        std::string stop;
        int arrival = 0;
        int departure = 0;
    };
    std::map<std::string, std::vector<Stop_Time>> trips; // weekday trips, in stop_sequence order
    std::map<std::string, std::string> zone;              // platform -> GTFS zone id
    std::map<std::string, std::string> station;           // platform -> parent station

    // Reads calendar, trips, stops and stop_times from the zip and keeps weekday trips only, with
    // their stops in stop_sequence order and the zone and parent station of every platform.
    explicit Timetable(const std::filesystem::path& feed)
    {
        const velmora::test::Zip_Reader zip(feed);
        // The first row of each file is its header; it maps column names to indexes and is then
        // dropped. at(0) throws on an empty file.
        const auto table = [&](const std::string& name) {
            auto rows = velmora::test::parse_csv(zip.read(name));
            std::map<std::string, std::size_t> column;
            for (std::size_t i = 0; i < rows.at(0).size(); ++i)
                column[rows[0][i]] = i;
            rows.erase(rows.begin());
            return std::make_pair(column, rows);
        };
        std::map<std::string, bool> weekday_service;
        {
            const auto [c, rows] = table("calendar.txt");
            for (const auto& row : rows)
                weekday_service[row.at(c.at("service_id"))] = row.at(c.at("wednesday")) == "1";
        }
        std::map<std::string, bool> weekday_trip;
        {
            const auto [c, rows] = table("trips.txt");
            for (const auto& row : rows)
                weekday_trip[row.at(c.at("trip_id"))] = weekday_service[row.at(c.at("service_id"))];
        }
        {
            const auto [c, rows] = table("stops.txt");
            for (const auto& row : rows)
                if (row.at(c.at("location_type")).empty() || row.at(c.at("location_type")) == "0")
                {
                    zone[row.at(c.at("stop_id"))] = row.at(c.at("zone_id"));
                    station[row.at(c.at("stop_id"))] = row.at(c.at("parent_station"));
                }
        }
        std::map<std::string, std::map<int, Stop_Time>> ordered;
        {
            const auto [c, rows] = table("stop_times.txt");
            for (const auto& row : rows)
                if (weekday_trip[row.at(c.at("trip_id"))])
                    ordered[row.at(c.at("trip_id"))][std::stoi(row.at(c.at("stop_sequence")))] =
                        Stop_Time{row.at(c.at("stop_id")), *velmora::test::parse_gtfs_time(row.at(c.at("arrival_time"))),
                                  *velmora::test::parse_gtfs_time(row.at(c.at("departure_time")))};
        }
        // The inner map sorts by stop_sequence, so each vector comes out in travel order even if
        // the file lists rows unsorted; the vector index is then the position the ride indexes
        // use.
        for (const auto& [trip, times] : ordered)
            for (const auto& [sequence, time] : times)
                trips[trip].push_back(time);
    }
};

// Parsed once on first use and shared by every test in the run.
const Timetable& timetable()
{
    static const Timetable read(caltrain);
    return read;
}

// One train ride of a routed plan: its trip and the pattern positions of its first and last links.
struct Ride
{
    const Trip* trip = nullptr;
    int first = 0;
    int last = 0;
    float platform_arrival = 0.0f; // when the path reaches the boarding stop
};

// Walks the trajectory, skipping non-transit units. A unit on the same trip whose sequence follows
// the previous one extends that ride; any other unit starts a new ride stamped with its start
// time. Example: sequences 3, 4, 5 on trip A, then 0 on trip B, give rides A 3..5 and B 0..0.
std::vector<Ride> rides_of(const Plan& plan)
{
    std::vector<Ride> rides;
    for (const auto* base : plan.trajectory)
    {
        const auto* unit =
            static_cast<const Movement_Plan_Components::Implementations::Multimodal_Trajectory_Unit_Implementation*>(
                base);
        if (unit->transit_trip == nullptr)
            continue;
        if (!rides.empty() && rides.back().trip == unit->transit_trip && rides.back().last + 1 == unit->sequence)
            rides.back().last = unit->sequence;
        else
            rides.push_back(Ride{unit->transit_trip, unit->sequence, unit->sequence, unit->routed_components.start_time});
    }
    return rides;
}

class Caltrain_Route : public testing::Test
{
protected:
    // Imports the Wednesday feed into supply, maps router trip ids back to GTFS ids, writes a
    // per-process supply database in the temp folder and reads the network from it with multimodal
    // routing.
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(caltrain)) << "no data at " << caltrain;
        velmora::test::Gtfs_Options options;
        options.service_day = "Wednesday";
        summary = velmora::test::import_gtfs(caltrain, options, supply);
        for (const auto& [gtfs, id] : summary.trips)
            gtfs_trip[id] = gtfs;
        path = std::filesystem::temp_directory_path() /
               ("caltrain_route_" + std::to_string(::getpid()) + "-Supply.sqlite");
        Network_Components::Implementations::Supply_Reader_Settings settings;
        settings.multimodal_routing = true;
        db = velmora::test::write_supply_database(supply, path);
        network.db_reader().read_network_data(db, settings);
        // The search's heuristic from coordinates: the zone lower-bound tables are not built here.
        auto& parameters = Routable_Network_Implementation::_routing_model_parameters;
        // Saves the flag so TearDown can restore it; other tests in the process see the original
        // setting.
        zone_tables = parameters._multimodal_dijkstra;
        parameters._multimodal_dijkstra = false;
        Routable_Network_Settings routing;
        routing.num_threads = 1;
        routing.multimodal_routing = true;
        // Gives the walk links their walking times before the graphs are built.
        network._simulation_initialize(routing);

        scenario = std::make_unique<Scenario>("");
        scenario->multimodal_routing = true;
        scenario->do_skimming = true; // the network has no skims
        scenario->starting_time_hh_mm = 0.0f;
        scenario->fuel_price = 3.0f;
        scenario->fuel_efficiency = 25.0f;
        Caltrain_Master::network = &network;
        Caltrain_Master::scenario = scenario.get();
        router = velmora::Allocate<Router>();
        // Routes on the first routable network, so a single graph serves every plan.
        router->use_first_routable_network = true;

        // The feed has one agency; zone_index matches each of its zones to its GTFS id through the
        // import's zone ids.
        ASSERT_EQ(network.transit_agencies.size(), 1u);
        for (const auto* zone : network.transit_agencies[0]->zones)
            for (const auto& [gtfs, id] : summary.transit_zones)
                if (id == zone->zone_id)
                    zone_index[gtfs] = static_cast<std::size_t>(zone->index);
    }
    void TearDown() override
    {
        // Releases the last plan, clears the master's pointers, closes the database before
        // deleting its file, clears the graph ids for the next test and restores the saved flag.
        if (plan != nullptr)
            Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
        Caltrain_Master::network = nullptr;
        Caltrain_Master::scenario = nullptr;
        db.reset();
        if (!path.empty())
            std::filesystem::remove(path);
        Routable_Network_Implementation::_clear_graph_ids();
        Routable_Network_Implementation::_routing_model_parameters._multimodal_dijkstra = zone_tables;
    }

    // Finds the activity location the import put beside a platform, by uuid; an unknown platform
    // throws from at(), and an unmatched uuid records a failure and returns null.
    Location* location_beside(const std::string& platform)
    {
        const int id = summary.locations.at(platform);
        for (auto* location : network.activity_locations)
            if (location->uuid == id)
                return location;
        ADD_FAILURE() << "no location beside " << platform;
        return nullptr;
    }

    // A BUS plan between the locations beside two platforms, departing at `departure` (s of the day), routed.
    Plan& route(const std::string& from, const std::string& to, float departure)
    {
        // The previous plan is released here, so only the plan from the latest call stays valid.
        if (plan != nullptr)
            Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
        plan = velmora::Allocate<Plan>();
        // BUS is the requested mode; the router sets the mode it found, which the first test
        // expects to be RAIL.
        plan->set_mode(modes::BUS);
        plan->origin_location = location_beside(from);
        plan->destination_location = location_beside(to);
        plan->departure_time = departure;
        router->movement_plan = plan;
        router->departure_time = departure;
        router->_Compute_Route();
        return *plan;
    }

    // The zone fare between two platforms.
    float fare(const std::string& boarding, const std::string& alighting) const
    {
        const auto& table = network.transit_agencies[0]->zone_fares;
        // Rows are the boarding zone and columns the alighting zone, each converted from the
        // platform's GTFS zone to the agency's index.
        return table(zone_index.at(timetable().zone.at(boarding)), zone_index.at(timetable().zone.at(alighting)))
            .value();
    }

    const std::vector<Timetable::Stop_Time>& stops_of(const Trip* trip) const
    {
        // Maps the router's trip id to its GTFS id, then to that trip's weekday stops; at() throws
        // for any trip missing from either.
        return timetable().trips.at(gtfs_trip.at(trip->trip_id));
    }

    // As the first member, the types are constructed before the world and everything after it.
    transit_test::Transit_Types types; // registered before the world starts
    traffic_test::Test_World world{1, 86400};
    velmora::test::Supply_Network supply;
    velmora::test::Gtfs_Summary summary;
    std::map<std::int64_t, std::string> gtfs_trip;
    std::map<std::string, std::size_t> zone_index; // GTFS zone id -> the agency's zone index
    std::filesystem::path path;
    velmora::io::db_handle db;
    Network network;
    std::unique_ptr<Scenario> scenario;
    Router* router = nullptr;
    Plan* plan = nullptr;
    bool zone_tables = true;
};

TEST_F(Caltrain_Route, MorningTripToPaloAltoTakesTheCheapestTrainOfTheTimetable)
{
    // 07:30 is 27000 s of the day.
    const float departure = 7.5f * 3600.0f;
    const Plan& p = route("70012", "70172", departure);
    ASSERT_TRUE(p.routed) << "mode " << static_cast<int>(p.mode) << " walk links "
                          << p.origin_location->origin_walk_links.size();
    EXPECT_EQ(p.mode, modes::RAIL);
    // No skims were built, so the plan has no skim travel time.
    EXPECT_EQ(p.skim_travel_time, 0.0f);
    const std::vector<Ride> rides = rides_of(p);
    ASSERT_EQ(rides.size(), 1u);
    const Ride& ride = rides[0];
    const auto& stops = stops_of(ride.trip);
    // The alighting stop is one past the stop where the last link begins, so ride.last + 1 must be
    // a valid index.
    ASSERT_LT(static_cast<std::size_t>(ride.last + 1), stops.size());
    const auto& board = stops[static_cast<std::size_t>(ride.first)];
    const auto& alight = stops[static_cast<std::size_t>(ride.last + 1)];
    EXPECT_EQ(board.stop, "70012");
    EXPECT_EQ(alight.stop, "70172");
    // A short walk to the platform.
    EXPECT_GT(ride.platform_arrival, departure);
    EXPECT_LT(ride.platform_arrival, departure + 300.0f);

    // In-vehicle time runs from the boarding stop's departure to the alighting stop's arrival.
    EXPECT_FLOAT_EQ(p.comm_rail_ivt_time, static_cast<float>(alight.arrival - board.departure));
    EXPECT_NEAR(p.comm_rail_wait_time, static_cast<float>(board.departure) - ride.platform_arrival, 0.01f);
    EXPECT_EQ(p.bus_ivt_time + p.rail_ivt_time, 0.0f);

    // Every weekday train from 70012 that later stops at 70172 and leaves once the platform is reached, within
    // the search's wait limit of a first boarding (twice the wait threshold). The walks are the same for all,
    // so a train's generalised cost is rail wait weight x wait + a.m.-peak rail in-vehicle weight x ride time
    // (07:30 is in the morning peak), plus its fare in seconds (fare / value of time x 3600) weighted by
    // whether the search's cost counts fares; the route search leaves them to the found path (weight 0).
    const auto& parameters = Routable_Network_Implementation::_routing_model_parameters;
    // Fares do not enter the search's cost, so the fare term drops out of every candidate's cost.
    const float fare_weight = 0.0f;
    std::string best;
    float best_cost = std::numeric_limits<float>::max();
    std::size_t candidates = 0;
    for (const auto& [trip, times] : timetable().trips)
    {
        const auto from = std::find_if(times.begin(), times.end(), [](const auto& t) { return t.stop == "70012"; });
        // Searching from `from` counts 70172 only when it comes after 70012; if `from` is the end,
        // `to` is too.
        const auto to = std::find_if(from, times.end(), [](const auto& t) { return t.stop == "70172"; });
        if (from == times.end() || to == times.end())
            continue;
        const float wait = static_cast<float>(from->departure) - ride.platform_arrival;
        // Trains already gone, or beyond twice the wait threshold, are not candidates.
        if (wait < 0.0f || wait > 2.0f * parameters.waitThreshold)
            continue;
        ++candidates;
        // The fare runs to the stop before the alighting stop, the zone where the last link
        // begins, which is the stop the charged fare uses.
        const float fare_seconds = fare(from->stop, (to - 1)->stop) / parameters.VOT_sov * 3600.0f;
        const float cost = parameters._rail_waitWeight * wait +
                           parameters._rail_ivtWeight_ampeak * static_cast<float>(to->arrival - from->departure) +
                           fare_weight * fare_seconds;
        // On equal cost the strict comparison keeps the first trip in id order.
        if (cost < best_cost)
        {
            best_cost = cost;
            best = trip;
        }
    }
    // At least two candidates are needed, or matching the cheapest train would prove nothing.
    EXPECT_GE(candidates, 2u);
    EXPECT_EQ(gtfs_trip.at(ride.trip->trip_id), best);

    // The zone fare of the ride, from San Francisco to the zone of the stop where its last link begins.
    const std::string last_from = stops[static_cast<std::size_t>(ride.last)].stop;
    // The charged fare uses the zone of the last link's start, not the alighting stop's.
    EXPECT_FLOAT_EQ(p.monetary_cost, fare("70012", last_from));
    EXPECT_GT(p.monetary_cost, 0.0f);
    std::cout << "train " << best << " of " << candidates << ", wait " << p.comm_rail_wait_time << " s, ride "
              << p.comm_rail_ivt_time << " s, fare " << p.monetary_cost << " (to the alighting zone "
              << fare("70012", "70172") << ")\n";
}

TEST_F(Caltrain_Route, ZoneFaresOfRandomStationPairs)
{
    std::vector<std::string> platforms;
    // Platform ids come from the map, so they are sorted, and with the fixed seed the pairs are
    // the same on every run.
    for (const auto& [platform, station] : timetable().station)
        platforms.push_back(platform);
    ASSERT_GE(platforms.size(), 2u);
    std::mt19937 random(20160406u);
    std::uniform_int_distribution<std::size_t> pick(0, platforms.size() - 1);
    // Departures are drawn between 06:00 and 19:00.
    std::uniform_int_distribution<int> clock(6 * 3600, 19 * 3600);
    std::size_t pairs = 0, by_train = 0, differing = 0;
    while (pairs < 200)
    {
        const std::string& from = platforms[pick(random)];
        const std::string& to = platforms[pick(random)];
        // Pairs at the same station are skipped without counting, so the loop runs until 200 pairs
        // of different stations are routed.
        if (timetable().station.at(from) == timetable().station.at(to))
            continue;
        ++pairs;
        const Plan& p = route(from, to, static_cast<float>(clock(random)));
        const std::vector<Ride> rides = rides_of(p);
        // Pairs that fail to route or use no train still count in pairs but not in by_train.
        if (!p.routed || rides.empty())
            continue;
        ++by_train;
        float charged = 0.0f, by_alighting_zone = 0.0f;
        for (const Ride& ride : rides)
        {
            const auto& stops = stops_of(ride.trip);
            const std::string& board = stops.at(static_cast<std::size_t>(ride.first)).stop;
            // The charged fare adds, for each ride, the fare from its boarding stop to the stop
            // where its last link begins; by_alighting_zone uses the alighting stop instead.
            charged += fare(board, stops.at(static_cast<std::size_t>(ride.last)).stop);
            by_alighting_zone += fare(board, stops.at(static_cast<std::size_t>(ride.last + 1)).stop);
        }
        SCOPED_TRACE(from + " to " + to);
        EXPECT_NEAR(p.monetary_cost, charged, 1e-3f);
        // The comparison adds 1 only when the two totals differ by more than 0.001.
        differing += std::fabs(charged - by_alighting_zone) > 1e-3f;
    }
    EXPECT_GT(by_train, 0u);
    std::cout << pairs << " pairs, " << by_train << " by train, fare differing from the alighting zone's in "
              << differing << "\n";
}
} // namespace
