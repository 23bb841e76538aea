// A person's rail day in an engine run on the weekday Caltrain network beside the harness grid: home beside
// the San Francisco platform, work beside the Palo Alto one. The trains keep to the timetable through the
// test's driver; the mover walks the person to the platform, the driver boards and carries them, the mover
// alights them at work's platform, and home again in the evening.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "activity_simulator/Person_Day.h"
#include "activity_simulator/fakes/Timetable_Driver.h"
#include "common/gtfs_import.h"

namespace
{
using namespace person_test;
using namespace Activity_Components::Types;
namespace modes = Vehicle_Components::Types;
using Trip = Timetable_Driver::Trip;
using MM_Unit = Timetable_Driver::MM_Unit;

const std::filesystem::path caltrain = VELMORA_SHARED_DATA "/gtfs/caltrain-2016/caltrain_20160406.zip";

// start|end|duration|origin|destination|mode|person|trip|switches|monetary cost|artificial
const std::string trip_rows = "SELECT start||'|'||end||'|'||duration||'|'||origin||'|'||destination||'|'||mode||'|'||"
                              "person||'|'||trip||'|'||number_of_switches||'|'||monetary_cost||'|'||"
                              "has_artificial_trip FROM Trip ORDER BY start";
// seq_num|location|start|duration|mode|type
const std::string activity_rows = "SELECT seq_num||'|'||location_id||'|'||start_time||'|'||duration||'|'||mode||'|'||"
                                  "type FROM Activity ORDER BY start_time";

// The multimodal paths of the trips go to this file.
const std::filesystem::path paths_file =
    std::filesystem::temp_directory_path() / ("caltrain_day_" + std::to_string(::getpid()) + "-Result.h5");

Day_Settings caltrain_day(velmora::test::Gtfs_Summary& summary)
{
    Day_Settings settings;
    settings.multimodal = true;
    settings.scenario = [](Model::scenario_type& s) { s.path_writer.set_file_name(paths_file); };
    settings.amend_supply = [&summary](velmora::test::Supply_Network& supply) {
        velmora::test::Gtfs_Options options;
        options.service_day = "wednesday";
        summary = velmora::test::import_gtfs(caltrain, options, supply);
        // Every place has a road link too: the grid's first.
        for (auto& location : supply.locations)
            if (location.link == 0)
            {
                location.link = 1;
                location.offset = 50;
                supply.location_links.push_back({0.0, location.location, 1});
            }
    };
    return settings;
}

class Caltrain_Day : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(std::filesystem::exists(caltrain)) << "no data at " << caltrain; }
    void TearDown() override { std::filesystem::remove(paths_file); }
};

// The commuter's day: home beside San Francisco, work (beside Palo Alto unless given) from 8:00 for 8 h, by
// rail; the skims give an hour for it, so the trip leaves home at 7:00 (25200 s).
struct Commute
{
    Commute(const velmora::test::Gtfs_Summary& summary, Person_Day& day, int work_place = 0, int start = 8 * 3600)
        : day(day), trains(day.h), departure(start - 3600)
    {
        day.skims.set([](Set_Skims::LOS& los, bool) {
            los.auto_los = {600, 0, 5};
            los.GetOrAllocateTransitLOS(modes::RAIL)->ivttime = 3600;
        });
        home = day.household(index_of(summary.locations.at("70012")));
        commuter = day.person(home, 40);
        work = index_of(work_place != 0 ? work_place : summary.locations.at("70172"));
        day.activity(commuter, WORK_ACTIVITY, work, static_cast<float>(start), 8 * 3600, modes::RAIL);
        // The route the trip starts with, once it has started.
        day.at(static_cast<velmora::Time_Step>(departure), 30, [this] {
            const auto* plan = commuter->_Mover()->_Movement_Plan();
            for (const auto* unit : plan->trajectory)
                if (const auto* trip = static_cast<const MM_Unit*>(unit)->transit_trip)
                    routed.push_back(trip);
        });
    }

    // The network's index of the location.
    std::size_t index_of(int location) const
    {
        const auto& locations = day.h.network->activity_locations;
        for (std::size_t i = 0; i < locations.size(); ++i)
            if (locations[i]->uuid == location)
                return i;
        ADD_FAILURE() << "no location " << location;
        return 0;
    }
    int location_id(std::size_t index) const { return day.h.location(index)->uuid; }
    // The platform beside the location: where its walk link starts.
    const void* platform(std::size_t index) const
    {
        return day.h.location(index)->origin_walk_links.at(0)->upstream_intersection;
    }

    // The commuter's calls of the driver.
    std::vector<Timetable_Driver::Call> of_commuter(const std::vector<Timetable_Driver::Call>& calls) const
    {
        std::vector<Timetable_Driver::Call> own;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(own),
                     [this](const auto& call) { return call.person == commuter; });
        return own;
    }

    // The ride's zone fare from the boarding stop to the alighting stop, in dollars.
    static float zone_fare(const Timetable_Driver::Call& on, const Timetable_Driver::Call& off)
    {
        const auto& links = on.trip->pattern->links;
        const auto* from = links.at(static_cast<std::size_t>(on.stop))->upstream_intersection->fare_zone;
        const auto* to = off.trip->pattern->links.at(static_cast<std::size_t>(off.stop - 1))->downstream_intersection->fare_zone;
        return static_cast<float>(
            on.trip->pattern->route->agency
                ->zone_fares(static_cast<std::size_t>(from->index), static_cast<std::size_t>(to->index))
                .value());
    }

    Person_Day& day;
    Timetable_Driver trains;
    int departure;
    Household* home = nullptr;
    Person* commuter = nullptr;
    std::size_t work = 0;
    std::vector<const Trip*> routed;
};

// The rows of the commuter's two trips: the morning one as given, the evening one home by rail when the
// 8 h at work that started at `work_start` are over.
void expect_rows(Person_Day& day, const Commute& c, const std::string& morning, int work_start)
{
    const auto trips = day.rows(trip_rows);
    ASSERT_EQ(trips.size(), 2u);
    EXPECT_EQ(trips[0], morning);
    const std::string home = std::to_string(c.location_id(c.home->home_location_index));
    const std::string work = std::to_string(c.location_id(c.work));
    EXPECT_EQ(trips[1].substr(0, trips[1].find('|')), std::to_string(work_start + 8 * 3600) + ".0");
    EXPECT_NE(trips[1].find("|" + work + "|" + home + "|5|1|101|0|0.0|0"), std::string::npos) << trips[1];
    const auto activities = day.rows(activity_rows);
    ASSERT_EQ(activities.size(), 2u);
    EXPECT_EQ(activities[0], "1|" + work + "|" + std::to_string(work_start) + ".0|28800.0|RAIL|WORK");
    EXPECT_EQ(activities[1].substr(0, 5 + home.size()), "101|" + home + "|");
    EXPECT_NE(activities[1].find("|RAIL|HOME"), std::string::npos) << activities[1];
}

TEST_F(Caltrain_Day, WalksToTheStationRidesTheRoutedTrainAndWalksToWork)
{
    velmora::test::Gtfs_Summary summary;
    Person_Day day(caltrain_day(summary));
    Commute c(summary, day);
    day.run();

    ASSERT_FALSE(c.routed.empty());
    const Trip* train = c.routed.front();
    EXPECT_TRUE(std::all_of(c.routed.begin(), c.routed.end(), [&](const Trip* t) { return t == train; }))
        << "one train to Palo Alto";
    const auto on = c.of_commuter(c.trains.boardings);
    const auto off = c.of_commuter(c.trains.alightings);
    ASSERT_EQ(on.size(), 2u) << "to work and home";
    ASSERT_EQ(off.size(), 2u);
    // Boards the routed train at its time in San Francisco, leaves it at Palo Alto and is at work then: the
    // walk from the platform is the link of the place itself.
    EXPECT_EQ(on[0].trip, train);
    EXPECT_EQ(on[0].time, train->scheduled_departures.at(static_cast<std::size_t>(on[0].stop)));
    EXPECT_EQ(static_cast<const void*>(train->pattern->links.at(static_cast<std::size_t>(on[0].stop))->upstream_intersection),
              c.platform(c.home->home_location_index));
    EXPECT_EQ(off[0].trip, train);
    EXPECT_EQ(off[0].time, train->scheduled_arrivals.at(static_cast<std::size_t>(off[0].stop)));
    EXPECT_EQ(static_cast<const void*>(train->pattern->links.at(static_cast<std::size_t>(off[0].stop - 1))->downstream_intersection),
              c.platform(c.work));
    // The zone fare reaches the trip's money in whole cents, on each way. The train comes to Palo Alto (zone 3)
    // from a stop in another zone: the fare is to the zone of the stop where the person alights.
    const auto* last = train->pattern->links.at(static_cast<std::size_t>(off[0].stop - 1));
    EXPECT_NE(last->upstream_intersection->fare_zone, last->downstream_intersection->fare_zone);
    for (std::size_t way = 0; way < 2; ++way)
    {
        const float fare = Commute::zone_fare(on[way], off[way]);
        EXPECT_GT(fare, 0.0f);
        EXPECT_FLOAT_EQ(on[way].money, 0.0f);
        EXPECT_FLOAT_EQ(off[way].money, std::round(fare * 100.0f) / 100.0f) << way;
    }
    const std::string home = std::to_string(c.location_id(c.home->home_location_index));
    const std::string work = std::to_string(c.location_id(c.work));
    expect_rows(day, c, "25200.0|" + std::to_string(off[0].time) + ".0|28800.0|" + home + "|" + work + "|5|1|1|0|0.0|0", 28800);
    EXPECT_EQ(c.commuter->current_location, c.home->Home_Location());
    EXPECT_EQ(c.commuter->movement_state, 1);
}

// The routed train leaves San Francisco as the commuter sets out, before they reach the platform: they are
// routed again (code 7) onto the next train to Palo Alto, and reach work later.
TEST_F(Caltrain_Day, ATrainGoneBeforeThePersonReachesThePlatformIsReplacedByTheNextOne)
{
    velmora::test::Gtfs_Summary summary;
    Person_Day day(caltrain_day(summary));
    Commute c(summary, day);
    day.at(25200, 31, [&] {
        ASSERT_FALSE(c.routed.empty());
        c.trains.leave_early(const_cast<Trip*>(c.routed.front()), 0, 25201);
    });
    std::int32_t cause = -1;
    day.at(25300, 0, [&] {
        const auto* plan = c.commuter->_Mover()->_Movement_Plan();
        cause = static_cast<const MM_Unit*>(plan->trajectory.at(static_cast<std::size_t>(plan->current_position)))
                    ->switch_cause;
    });
    day.run();

    ASSERT_FALSE(c.routed.empty());
    const Trip* missed = c.routed.front();
    EXPECT_EQ(missed->actual_departures.at(0), 25201);
    EXPECT_EQ(cause, 7);
    const auto on = c.of_commuter(c.trains.boardings);
    const auto off = c.of_commuter(c.trains.alightings);
    ASSERT_EQ(on.size(), 2u);
    ASSERT_EQ(off.size(), 2u);
    const Trip* next = on[0].trip;
    EXPECT_NE(next, missed);
    EXPECT_EQ(static_cast<const void*>(next->pattern->links.at(static_cast<std::size_t>(on[0].stop))->upstream_intersection),
              c.platform(c.home->home_location_index));
    EXPECT_GT(on[0].time, missed->scheduled_departures.at(0));
    EXPECT_EQ(on[0].time, next->scheduled_departures.at(static_cast<std::size_t>(on[0].stop)));
    EXPECT_EQ(static_cast<const void*>(next->pattern->links.at(static_cast<std::size_t>(off[0].stop - 1))->downstream_intersection),
              c.platform(c.work));
    // Later than the missed train would have arrived, and later than work's start, which moves to the arrival.
    std::int32_t missed_arrival = -1;
    for (std::int32_t s = 1; s < missed->num_stops; ++s)
        if (missed->pattern->links.at(static_cast<std::size_t>(s - 1))->downstream_intersection == c.platform(c.work))
            missed_arrival = missed->scheduled_arrivals.at(static_cast<std::size_t>(s));
    ASSERT_GT(missed_arrival, 0);
    EXPECT_GT(off[0].time, missed_arrival);
    EXPECT_GT(off[0].time, 28800);
    const std::string home = std::to_string(c.location_id(c.home->home_location_index));
    const std::string work = std::to_string(c.location_id(c.work));
    expect_rows(day, c, "25200.0|" + std::to_string(off[0].time) + ".0|28800.0|" + home + "|" + work + "|5|1|1|1|0.0|0",
                off[0].time);
}

// A place on a walk link of its own between the San Francisco and 22nd Street platforms, 30 m from 22nd
// Street: reached by the train to 22nd Street and a short walk back, or on foot all the way from San Francisco.
Day_Settings with_walk_to_22nd(velmora::test::Gtfs_Summary& summary, int place, double length)
{
    Day_Settings settings = caltrain_day(summary);
    const auto import = settings.amend_supply;
    settings.amend_supply = [&summary, import, place, length](velmora::test::Supply_Network& supply) {
        import(supply);
        int next_link = 0;
        for (const auto& walk : supply.transit_walk)
            next_link = std::max(next_link, walk.walk_link + 1);
        velmora::io::Transit_Walk walk;
        walk.walk_link = next_link;
        walk.from_node = summary.stops.at("70012");
        walk.to_node = summary.stops.at("70022");
        walk.length = length;
        supply.transit_walk.push_back(walk);
        velmora::io::Location location = supply.locations.back();
        location.location = place;
        location.walk_link = static_cast<unsigned>(walk.walk_link);
        location.walk_offset = length - 30.0;
        supply.locations.push_back(location);
        supply.location_links.push_back({0.0, place, 1});
        supply.location_attributes[place]["enrolments"] = 0.0;
    };
    return settings;
}

// Work at 7:00 beside the walk to 22nd Street, an errand beside 22nd Street at 16:00. The routed train leaves
// San Francisco before the commuter reaches the platform; the new route walks the place's own link from there,
// so the commuter arrives as they are routed again, and the errand's trip, handed to the mover at that arrival,
// still leaves.
TEST_F(Caltrain_Day, ARerouteOntoTheDestinationArrivesAndTheNextTripStillLeaves)
{
    velmora::test::Gtfs_Summary summary;
    constexpr int place = 90000;
    Person_Day day(with_walk_to_22nd(summary, place, 1190.0));
    Commute c(summary, day, place, 7 * 3600);
    const std::size_t errand = c.index_of(summary.locations.at("70022"));
    day.activity(c.commuter, ERRANDS_ACTIVITY, errand, 16 * 3600, 1800, modes::RAIL);
    day.at(c.departure, 31, [&] {
        ASSERT_FALSE(c.routed.empty());
        c.trains.leave_early(const_cast<Trip*>(c.routed.front()), 0, c.departure + 1);
    });
    std::int32_t next_sub_iteration = 0;
    float next_event_time = 0;
    day.at(c.departure + 100, 0, [&] {
        next_sub_iteration = c.commuter->_Mover()->next_sub_iteration;
        next_event_time = c.commuter->_Mover()->next_event_time;
    });
    day.run();

    // Waits for the errand's trip, which leaves at the end of work (15:00).
    EXPECT_EQ(next_sub_iteration, 14);
    EXPECT_EQ(next_event_time, 53998.0f);
    const auto trips = day.rows(trip_rows);
    ASSERT_EQ(trips.size(), 3u);
    const std::string home = std::to_string(c.location_id(c.home->home_location_index));
    const std::string to_22nd = std::to_string(c.location_id(errand));
    // At the place as the platform is reached, 22 s after leaving home, routed once more.
    EXPECT_EQ(trips[0], "21600.0|21622.0|28800.0|" + home + "|90000|5|1|1|1|0.0|0");
    EXPECT_EQ(trips[1].substr(0, trips[1].find('|')), "54000.0");
    EXPECT_NE(trips[1].find("|90000|" + to_22nd + "|"), std::string::npos) << trips[1];
    EXPECT_NE(trips[2].find("|" + to_22nd + "|" + home + "|5|1|102|"), std::string::npos) << trips[2];
    EXPECT_TRUE(c.of_commuter(c.trains.boardings).size() == 1u) << "only on the way home";
}
} // namespace
