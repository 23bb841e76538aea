// A day of 1,000 electric cars on Sioux Falls with GENERATE_EVCS on 4 workers: each person drives to work and
// on home, the cars using energy link by link. On arrival at work a car short of energy for the drive home
// plans a charging stop, which the engine routes and adds to the day; the mover drives the car there, it
// queues and charges, and is released before it drives home. Meant to be run under ThreadSanitizer as well.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Population_Day.h"
#include "common/data_path.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "traffic_simulator/services/EV_Charging_Station_Generator_Implementation.h"
#include "traffic_simulator/skims/Network_Skimming_Implementation.h"
#include "traffic_simulator/skims/Skim_Table_Implementation.h"
#include "traveler_simulator/EV_Powertrain_Implementation.h"

namespace
{
using namespace person_test;
using Traffic_Simulator::flow_settings;
using Powertrain = Vehicle_Components::Implementations::EV_Powertrain_Implementation;
using Station = EV_Charging_Station_Components::Implementations::EV_Charging_Station_Implementation;
using Station_Generator = EV_Charging_Station_Components::Implementations::EV_Charging_Station_Generator_Implementation;
using Charging_Vehicle = EV_Charging_Station_Components::Implementations::Charging_Vehicle;
using Charging_Record = EV_Charging_Station_Components::Implementations::EV_Charging_Record_Implementation;
using Service_Record = EV_Charging_Station_Components::Implementations::TNC_Service_Record;
using Record_Sink = EV_Charging_Station_Components::Implementations::Charging_Record_Sink;
using Grid = Electricity_Grid_Transmission_Components::Implementations::Electricity_Grid_Transmission_Implementation;

constexpr int workers = 4;
constexpr int persons = 1000;
// Work ends by 2:30; home starts three hours after work ends and lasts an hour.
constexpr int day_seconds = 7 * 3600;
constexpr float capacity = 60000; // Wh
constexpr float reserve = 5;      // %, 3000 Wh
// A car with more than this left drives to work and home on any pair of Sioux Falls places.
constexpr float never_short = 30000;

// The charging stays as the stations end them, kept by car and handed on to the day's recorder.
struct Kept_Stays : Record_Sink
{
    explicit Kept_Stays(Record_Sink& recorder) : recorder(recorder) {}
    void _Add_EV_Station_Charging_Record(const Charging_Record& record) override
    {
        {
            std::lock_guard<std::mutex> lock(kept);
            by_car[record.vehicle].push_back(record);
        }
        recorder._Add_EV_Station_Charging_Record(record);
    }
    void _Add_TNC_Service_Record(const Service_Record& record) override { recorder._Add_TNC_Service_Record(record); }

    Record_Sink& recorder;
    std::mutex kept;
    std::map<const Charging_Vehicle*, std::vector<Charging_Record>> by_car;
};

// Three plug types of 7, 19.2 and 50 kW, no station until the first search seeds one; new stations cost 10 a
// day more than their energy and charging time, so they are built where the nearest one is far or full.
// Each test sets the stations' plugs.
class EV_Day : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(velmora::test::data_found(std::filesystem::path(VELMORA_SHARED_DATA) / "networks" /
                                              "sioux-falls"));
    }

    // amend_supply adds to Sioux Falls before it is read (its plug types are the three above).
    explicit EV_Day(const std::function<void(velmora::test::Supply_Network&)>& amend_supply = {})
        : day(workers, persons, day_seconds, 11, amend_supply), stays(*day.demand().recorder)
    {
        auto& network = *day.harness().network;
        read_stations = network.ev_charging_stations.size();
        network.plug_types = {{1, {7000.0, "AC"}}, {2, {19200.0, "AC"}}, {3, {50000.0, "DC"}}};
        grid._hourly_values.assign(24, 100.0f);
        for (auto* zone : network.zones_by_index)
        {
            zone->grid_transmission = &grid;
            zone->area_type = 1;
        }
        straight_line_distances();
        flow_settings.GENERATE_EVCS = true;
        flow_settings.EV_station_selection_strategy = 5; // detour, wait and price
        generator = std::make_unique<Station_Generator>(network);
        generator->_site_costs = {365.0f * 10};
        Station::generator = generator.get();
        Station::record_sink = &stays;
        electric_cars_and_the_way_home();
    }

    ~EV_Day() override
    {
        if (HasFailure())
            std::cout << log.text().substr(0, 20000);
        Station::generator = nullptr;
        Station::record_sink = nullptr;
        for (auto& [p, o] : owned)
            o.car->ev_powertrain = nullptr;
    }

    // Car miles between zones: the straight line between their centres.
    void straight_line_distances()
    {
        auto& network = *day.harness().network;
        auto* skims = network.skims;
        for (const auto* from : network.zones_by_index)
            for (const auto* to : network.zones_by_index)
                for (auto* table : skims->skim_tables)
                    table->los(skims->Get_Zone_IDX(from), skims->Get_Zone_IDX(to))->auto_los.auto_distance =
                        std::hypot(from->x - to->x, from->y - to->y) / 1609.344f;
    }

    // Every car electric, its battery drawn in [0, 40000) Wh, every fifth below the reserve; home after work
    // as a planned activity, routed a second after work.
    void electric_cars_and_the_way_home()
    {
        std::mt19937 draw(5);
        std::uniform_real_distribution<float> level(0, 40000);
        int i = 0;
        for (Person* p : day.persons())
        {
            auto* car = p->vehicle;
            auto& battery = *batteries.emplace_back(std::make_unique<Powertrain>());
            battery._vehicle = car;
            battery._battery_capacity = capacity;
            battery._battery_level = i++ % 5 == 0 ? 1000 : level(draw);
            battery._state_of_charge = battery._battery_level / capacity * 100;
            battery._reserve = reserve;
            car->ev_powertrain = &battery;
            car->charging_decisions = true;
            owned[p] = {car, &battery, battery._battery_level};

            const auto* work = p->scheduler->activities.front();
            const float work_end = work->start_time + work->duration;
            day.harness().planned(p, 2, Activity_Components::Types::HOME_ACTIVITY,
                                  static_cast<std::size_t>(p->household->home_location_index), work_end + 3 * 3600,
                                  3600, velmora::Revision(61, 2));
        }
    }

    // What holds whatever the batteries and the plugs: no car left at a station or holding one, no plug lost;
    // at most one stay a car, one for a car short whatever its drives, none for a car never short; every stay
    // consistent with its car's battery, which moved only by the links driven and the charges recorded; every
    // stop reached recorded at its station; at most the stations read, the seeded one and one built per search,
    // each with an id of its own, which names one place in the EV_Charging rows. Answers the stays.
    std::vector<Charging_Record> run_the_day()
    {
        day.run();
        const auto& stations = day.harness().network->ev_charging_stations;
        EXPECT_FALSE(stations.empty());
        for (const Station* s : stations)
        {
            EXPECT_TRUE(s->_queue.empty()) << "station " << s->_id;
            EXPECT_EQ(s->_available_plugs, s->_plug_counts) << "station " << s->_id;
        }

        std::vector<Charging_Record> all;
        for (Person* p : day.persons())
        {
            SCOPED_TRACE("person " + std::to_string(p->person_record->person.get()));
            const Owned& o = owned.at(p);
            const Powertrain& battery = *o.battery;
            const auto found = stays.by_car.find(o.car);
            const std::vector<Charging_Record> none;
            const auto& own = found == stays.by_car.end() ? none : found->second;
            EXPECT_LE(own.size(), 1u);
            EXPECT_EQ(battery._station, nullptr);
            if (o.initial < reserve * 0.01f * capacity) { EXPECT_EQ(own.size(), 1u); }
            if (o.initial > never_short) { EXPECT_TRUE(own.empty()); }

            float charged = 0;
            for (const Charging_Record& stay : own)
            {
                EXPECT_LE(stay.time_in, stay.time_start);
                EXPECT_LE(stay.time_start, stay.time_out);
                EXPECT_LE(stay.energy_in, stay.energy_out);
                EXPECT_LE(stay.energy_out, capacity);
                EXPECT_LE(stay.energy_out - stay.energy_in,
                          std::max(0.0f, stay.input_power) * (stay.time_out - stay.time_start) / 3600 + 0.5f);
                EXPECT_NEAR(stay.battery_in, stay.energy_in / capacity * 100, 1e-3);
                EXPECT_NEAR(stay.battery_out, stay.energy_out / capacity * 100, 1e-3);
                EXPECT_EQ(stay.negative_battery, stay.energy_in < 0);
                charged += stay.energy_out - stay.energy_in;
                all.push_back(stay);
            }
            EXPECT_NEAR(battery._battery_level, o.initial - battery._energy_used + charged, 1.0);
            EXPECT_GT(battery._energy_used, 0);
        }
        EXPECT_LE(stations.size(), read_stations + 1 + all.size());
        std::set<std::int32_t> ids;
        for (const Station* s : stations)
            EXPECT_TRUE(ids.insert(s->_id).second) << "station id " << s->_id << " given twice";
        EXPECT_EQ(day.demand().rows("SELECT count(*) FROM (SELECT Station_ID FROM EV_Charging GROUP BY Station_ID "
                                    "HAVING count(DISTINCT Location) > 1)"),
                  std::vector<std::string>{"0"});

        const std::string count = std::to_string(all.size());
        EXPECT_EQ(day.demand().rows("SELECT count(*) FROM EV_Charging"), std::vector<std::string>{count});
        EXPECT_EQ(day.demand().rows("SELECT count(*) FROM Activity WHERE type = 'EV_CHARGING'"),
                  std::vector<std::string>{count});
        EXPECT_EQ(day.demand().rows("SELECT count(*) FROM Activity a WHERE a.type = 'EV_CHARGING' AND NOT EXISTS "
                                    "(SELECT 1 FROM EV_Charging e WHERE e.person = a.person AND "
                                    "e.Location = a.location_id)"),
                  std::vector<std::string>{"0"});
        // Everybody ends the day at home.
        for (const Person_Outcome& o : day.outcomes())
        {
            EXPECT_EQ(o.at, o.home);
            EXPECT_FALSE(o.moving);
        }
        return all;
    }

    // Two fast plugs a station, at most six: cars queue, the stations add plugs for the cars that have waited a
    // quarter of an hour, and the searches build stations beside full ones. Every car is still let go. The fast
    // plugs, built and added, are all of the plug type at `fast`, the most powerful one.
    void stations_grow(std::size_t fast)
    {
        generator->_new_station_fast_plugs = 2;
        generator->_max_fast_plugs = 6;
        generator->_max_waiting = 2;
        generator->_wait_threshold = 15;
        const std::vector<Charging_Record> all = run_the_day();
        const auto& stations = day.harness().network->ev_charging_stations;
        int fast_plugs = 0;
        for (const Station* s : stations)
            for (std::size_t i = 0; i < s->_plug_counts.size(); ++i)
            {
                if (i == fast)
                    fast_plugs += s->_plug_counts[i];
                else
                    EXPECT_EQ(s->_plug_counts[i], 0) << "station " << s->_id << ", plug type " << i + 1;
            }
        EXPECT_GT(fast_plugs, 2 * static_cast<int>(stations.size()));
        EXPECT_GE(all.size(), static_cast<std::size_t>(persons / 5));
    }

    Log_Capture log;
    Population_Day day;
    Kept_Stays stays;
    Grid grid;
    std::unique_ptr<Station_Generator> generator;
    std::size_t read_stations = 0;
    std::vector<std::unique_ptr<Powertrain>> batteries;
    // Each person's car (people hand their cars back when they park), its battery and its first level.
    struct Owned
    {
        Model::vehicle_type* car;
        Powertrain* battery;
        float initial;
    };
    std::map<const Person*, Owned> owned;
};

// With a plug for every car at every station no car waits: whatever its battery and however short its stop,
// every car that stops charges.
TEST_F(EV_Day, CarsShortOfEnergyChargeOnTheWayHomeAndEveryStayMatchesTheBattery)
{
    generator->_new_station_fast_plugs = generator->_max_fast_plugs = persons;
    const std::vector<Charging_Record> all = run_the_day();
    EXPECT_GE(all.size(), static_cast<std::size_t>(persons / 5));
    for (const Charging_Record& stay : all)
        EXPECT_GT(stay.input_power, 0);
}

TEST_F(EV_Day, StationsGrowWhileCarsQueueAndEveryCarIsLetGo)
{
    stations_grow(2);
}

// A network of two plug types (7 and 50 kW) grows its stations the same way, on its second type.
TEST_F(EV_Day, StationsOfTwoPlugTypesGrowOnTheFasterType)
{
    day.harness().network->plug_types = {{1, {7000.0, "AC"}}, {2, {50000.0, "DC"}}};
    stations_grow(1);
}

// Public stations 1 and 3 read from the supply at two places of Sioux Falls, with 2 and 3 fast plugs (a plug
// row's key is its count).
void stations_1_and_3(velmora::test::Supply_Network& supply)
{
    supply.plug_types = {{"AC", 1, 7000}, {"AC", 2, 19200}, {"DC", 3, 50000}};
    const auto& places = supply.locations;
    for (const auto& [id, place] : {std::pair{1, places.front()}, std::pair{3, places.at(places.size() / 2)}})
    {
        supply.charging_stations.push_back({id, EV_Charging_Station_Components::Types::PUBLIC, place.location,
                                            place.zone});
        supply.charging_plugs.push_back({id == 1 ? 2 : 3, id, 3});
    }
}

class EV_Day_With_Read_Stations : public EV_Day
{
protected:
    EV_Day_With_Read_Stations() : EV_Day(stations_1_and_3) {}
};

// The stations built while the cars search take the ids after the largest one read (3), not after the number
// of stations read (2), so no built station shares an id, or a Station_ID of the EV_Charging rows, with a read
// one.
TEST_F(EV_Day_With_Read_Stations, BuiltStationsTakeIdsAfterTheLargestRead)
{
    generator->_new_station_fast_plugs = 2;
    generator->_max_fast_plugs = 6;
    const auto& stations = day.harness().network->ev_charging_stations;
    ASSERT_EQ(read_stations, 2u);
    run_the_day();
    ASSERT_GT(stations.size(), read_stations);
    EXPECT_EQ(stations[0]->_id, 1);
    EXPECT_EQ(stations[1]->_id, 3);
    for (std::size_t i = read_stations; i < stations.size(); ++i)
    {
        EXPECT_EQ(stations[i]->_id, static_cast<std::int32_t>(i + 2)) << "built station " << i - read_stations;
        EXPECT_EQ(stations[i]->_index, static_cast<std::int32_t>(i));
    }
}
} // namespace
