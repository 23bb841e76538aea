// A ride-hailing fleet's whole day on Sioux Falls through a dispatcher that decides every kind of thing: solo and
// pooled rides, a ride handed to a vehicle already on its way elsewhere, trips to charge (EV vehicles), to
// service and to clean at a station, repositioning by the vehicles' own decision and by the dispatcher's, mid-day
// and into the end of the day, rides handed out in each of the day's last six seconds, travellers who give up
// before their pickup (while the vehicle waits to leave, drives or waits at the pickup) and one who comes late to
// it, and the electric vehicles' own charging decisions after a run (charge at once, or look again later in the
// vehicle's event 102). Every leg is routed and driven by the road agents. At the end of the day every request is served, withdrawn
// or taken over with its record, no vehicle holds a stop or a rider, the trip rows are consistent and the revenue
// adds up to the fares booked; the day on four workers is the day on one. Meant to be run under ThreadSanitizer
// as well; bench/ride_hailing_fleet_day.sh times it.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <cstdint>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Population_Day.h"
#include "activity_simulator/fakes/Fake_TNC_Dispatch.h"
#include "common/data_path.h"
#include "traffic_simulator/network/Network_Spatial_Indexes.h"
#include "traveler_simulator/EV_Powertrain_Implementation.h"

namespace
{
using namespace person_test;
namespace T = Vehicle_Components::Types;
using Vehicle = Model::tnc_vehicle_type;
using Link = Model::link_type;
using Request = Model::tnc_request_type;
using Station = EV_Charging_Station_Components::Implementations::EV_Charging_Station_Implementation;
using Powertrain = Vehicle_Components::Implementations::EV_Powertrain_Implementation;

constexpr int day_seconds = 2 * 3600;
constexpr int last = day_seconds - 1; // the day's last iteration (one a second)

// What a rider does besides asking for a ride.
enum class Rider
{
    regular,        // waits at the pickup
    late,           // still walking to the pickup when the vehicle is there; comes 40 minutes later
    gives_up_early, // gives up in the second after the ride is handed out, before the vehicle leaves
    gives_up_on_way, // gives up while the vehicle drives to the pickup
    gives_up_at_pickup, // walking, never comes; gives up while the vehicle waits there
    retarget,       // handed to the vehicle the dispatcher sent repositioning a minute before
};

// What the dispatcher decides for one of its reserved vehicles at an iteration.
enum class Decision
{
    charge,           // to the station, to charge
    service,          // to the station, for service
    clean,            // to the station, to be cleaned
    service_event,    // the vehicle's own service decision (sub-iteration 103): the nearest station
    clean_event,      // the vehicle's own cleaning decision (105)
    reposition,       // to a far location
    reposition_event, // the vehicle's own repositioning decision (108)
};

struct Scripted
{
    int iteration;
    Decision decision;
    std::size_t vehicle;
};

// The reserved vehicles 0 to 7 take only the scripted decisions (and vehicle 4 the re-targeted ride); 0 and 1
// are electric, and their repositioning runs end with the strategy's charging decision. The others serve the riders in turn, two seats each, and after every second run reposition by
// the dispatcher's decision; after their third they are due for cleaning.
constexpr std::size_t reserved = 8;
const std::vector<Scripted> script{
    {600, Decision::charge, 0},          {700, Decision::service_event, 2}, {800, Decision::clean_event, 3},
    {900, Decision::reposition, 4},      {1000, Decision::reposition_event, 5},
    {1100, Decision::reposition, 1},     {5000, Decision::reposition, 0},
    {last - 300, Decision::charge, 1},   {last - 300, Decision::service, 6}, {last - 300, Decision::clean, 7},
    {last - 200, Decision::reposition, 5},
};

class Deciding_Dispatch : public Fake_TNC_Dispatch
{
public:
    // In the day's last ten minutes no vehicle is sent away after its run.
    static bool closing() { return velmora::World::Instance()->current_revision()._iteration > last - 600; }
    bool _service_due(std::int32_t kind, std::int32_t runs, std::int32_t) override
    {
        return kind == 1 && runs == 3 && !closing();
    }
    // After the first electric run the vehicle is to look again later; after the second it charges at once.
    bool _charging_decision(float, bool, bool now, bool later) override
    {
        if (now) return ++asked_now == 2;
        if (later && ++asked_later == 1)
        {
            recheck_from = static_cast<int>(velmora::World::Instance()->current_revision()._iteration);
            return true;
        }
        return false;
    }
    // Every second run of a vehicle that serves riders ends with a move to a location of its own.
    void _reposition(Vehicle* v) override
    {
        if (v->tnc_index < static_cast<std::int32_t>(reserved) || v->completed_runs % 2 != 0 || closing()) return;
        ++repositioned;
        v->_tnc_schedule_reposition_trip(far_from(v));
    }

    void dispatch() override
    {
        const int now = static_cast<int>(velmora::World::Instance()->current_revision()._iteration);
        for (const Scripted& s : script)
            if (s.iteration == now) decide(s);
        watch_retarget();
        // The riders' own moves are loaded a second ahead: their sub-iterations may come before this one.
        for (auto it = mover_events.begin(); it != mover_events.end();)
            if (it->first.first == now + 1)
            {
                it->second->_Mover()->_Schedule_Load_Event(static_cast<velmora::Time_Step>(now + 1),
                                                           it->first.second);
                it = mover_events.erase(it);
            }
            else
                ++it;
        for (auto& received : inbox)
        {
            for (Request* request : received)
                assign(request, now);
            received.clear();
        }
    }

    Station* charger = nullptr;         // two fast plugs
    Station* service_station = nullptr; // two service bays, no plug
    std::vector<Location*> locations;
    std::map<const Person*, Rider> riders;
    int repositioned = 0;
    std::atomic<int> asked_now{0}, asked_later{0};
    int recheck_from = -1; // the iteration of the decision to look again later
    // Once the re-targeted vehicle waits at its rider's pickup: the last link of the route it drove there, and
    // whether it reached that link.
    const Link* retarget_route_end = nullptr;
    bool retarget_reached_end = false;

private:
    void watch_retarget()
    {
        const Vehicle* v = fleet->at(4);
        if (retarget_route_end != nullptr || !v->at_stop || v->status != T::TO_PICKUP || v->movement_plan == nullptr ||
            v->pickup_and_dropoff_order.empty() ||
            riders.at(v->pickup_and_dropoff_order.front()->request->_person) != Rider::retarget)
            return;
        const auto& trajectory = v->movement_plan->trajectory;
        retarget_route_end = trajectory.back()->link;
        retarget_reached_end = v->movement_plan->current_position + 1 == static_cast<std::int64_t>(trajectory.size());
    }

    Location* far_from(const Vehicle* v) const
    {
        Location* best = locations.front();
        float distance = -1;
        for (Location* l : locations)
        {
            const float d = std::hypot(l->x - v->current_location->x, l->y - v->current_location->y);
            if (d > distance)
            {
                distance = d;
                best = l;
            }
        }
        return best;
    }

    void decide(const Scripted& s)
    {
        Vehicle* v = fleet->at(s.vehicle);
        if (v->status != T::IDLE || !v->_has_no_next_event()) return;
        const int now = static_cast<int>(velmora::World::Instance()->current_revision()._iteration);
        const auto own_decision = [&](int sub_iteration) {
            v->next_event_revision = velmora::Revision(now + 1, sub_iteration);
            v->_load_next_event();
        };
        switch (s.decision)
        {
        case Decision::charge: v->_tnc_schedule_charging_trip(false, charger); break;
        case Decision::service: v->_tnc_schedule_service_trip(service_station); break;
        case Decision::clean: v->_tnc_schedule_clean_service_trip(service_station); break;
        case Decision::service_event: own_decision(103); break;
        case Decision::clean_event: own_decision(105); break;
        case Decision::reposition: v->_tnc_schedule_reposition_trip(far_from(v)); break;
        case Decision::reposition_event: own_decision(108); break;
        }
    }

    // The next idle vehicle that serves riders, else the next one in turn.
    Vehicle* next_serving()
    {
        const std::size_t serving = fleet->size() - reserved;
        for (std::size_t k = 0; k < serving; ++k)
        {
            Vehicle* v = fleet->at(reserved + (next_vehicle + k) % serving);
            if (v->status == T::IDLE && v->_has_no_next_event() && v->pickup_list.empty())
            {
                next_vehicle += k + 1;
                return v;
            }
        }
        return fleet->at(reserved + next_vehicle++ % serving);
    }

    void assign(Request* request, int now)
    {
        Person* person = request->_person;
        const Rider kind = riders.at(person);
        Vehicle* v = kind == Rider::retarget ? fleet->at(4) : next_serving();
        person->vehicle = v;
        v->person = person;
        if (v->status == T::REPOSITIONING && v->movement_plan != nullptr && v->_has_no_next_event())
        {
            // On its way elsewhere: sent on to the pickup from where it is.
            v->_add_to_pickup_dropoff_list(request, 'p', request->_adjusted_origin_location,
                                           request->_adjusted_destination_location, -1);
            v->_check_shared_routing();
            v->_decide_pickup_or_dropoff_next();
        }
        else
            hand_over(request, v);
        switch (kind)
        {
        case Rider::late: mover_events[{now + 2400, 98}] = person; break;
        case Rider::gives_up_early:
            person->_Mover()->_Schedule_Load_Event(static_cast<velmora::Time_Step>(now + 1), 24);
            break;
        case Rider::gives_up_on_way: mover_events[{now + 60, 24}] = person; break;
        case Rider::gives_up_at_pickup: mover_events[{now + 1500, 24}] = person; break;
        default: person->_Mover()->_Schedule_Load_Event(static_cast<velmora::Time_Step>(now), 98);
        }
    }

    std::map<std::pair<int, int>, Person*> mover_events; // (iteration, sub-iteration) -> the rider
};

using Fleet = Fake_TNC_Fleet<Person_Harness, Deciding_Dispatch>;

// The iterations at which riders ask, each alone in its second so that the day does not depend on which worker
// a request reaches: a regular rider every 300 s from 0:05 until a quarter hour before the end, 30 riders in 30
// seconds at 0:50, the special ones, and one in each of the last six seconds.
std::vector<std::pair<int, Rider>> rider_requests()
{
    std::map<int, Rider> at;
    for (int i = 300; i < day_seconds - 900; i += 300)
        at[i] = Rider::regular;
    // More riders at once than free vehicles: some ride together.
    for (int i = 3001; i < 3031; ++i)
        at[i] = Rider::regular;
    at[921] = Rider::retarget;
    at[1201] = Rider::gives_up_early;
    at[1403] = Rider::gives_up_on_way;
    at[1605] = Rider::gives_up_at_pickup;
    at[2007] = Rider::late;
    for (int i = last - 5; i <= last; ++i)
        at[i] = Rider::regular;
    return {at.begin(), at.end()};
}

// The whole day: 32 vehicles of two seats spread over the network, a station with two fast plugs and two service
// bays, and the riders of rider_requests between places drawn from their own streams.
struct Whole_Day
{
    explicit Whole_Day(int workers)
        : day(workers, 0, day_seconds), h(day.harness()), chooser(h, true), fleet(h, 32, 2, h.network->activity_locations.front())
    {
        const auto& locations = h.network->activity_locations;
        fleet.strategy.locations = locations;
        fleet.strategy._repositioning = true;
        fleet.strategy._recheck_interval = 5;
        for (std::size_t i = 0; i < fleet.op._fleet.size(); ++i)
        {
            Vehicle* v = fleet.op._fleet[i];
            Location* at = locations[(i * 7) % locations.size()];
            v->current_location = at;
            v->current_link = at->origin_links.at(0);
            v->_service_duration = 600;
            v->_cleaning_duration = 300;
            v->_charge_to_level = 80;
            v->driver_reloc_type = 1;
            if (i < 2)
            {
                auto& battery = batteries.emplace_back(std::make_unique<Powertrain>());
                battery->_vehicle = v;
                battery->_battery_capacity = 60000;
                battery->_battery_level = 30000;
                battery->_state_of_charge = 50;
                v->ev_powertrain = battery.get();
                v->battery_capacity = 60000;
                v->remaining_energy = 30000;
                v->_full_range = 200;
                v->_remaining_range = 100;
            }
        }
        fleet.strategy.charger = make_station(locations.at(locations.size() / 2), 2, 0);
        // The charger is the one an electric vehicle finds for itself.
        charger_entry = {{fleet.strategy.charger->_location->x, fleet.strategy.charger->_location->y},
                         static_cast<std::int32_t>(h.network->ev_charging_stations.size() - 1)};
        for (std::size_t index : charger_indexes)
            h.network->indexes->evcs_rtrees[index].insert(charger_entry);
        // Its zone's energy price, which the vehicle weighs.
        grid._hourly_values.assign(24, 100.0f);
        charger_zone = fleet.strategy.charger->_zone;
        if (charger_zone->grid_transmission == nullptr) charger_zone->grid_transmission = &grid;
        fleet.strategy.service_station = make_station(locations.at(locations.size() / 3), 0, 2);
        fleet.op._service_station_index.insert({{fleet.strategy.service_station->_location->x,
                                                 fleet.strategy.service_station->_location->y},
                                                static_cast<std::int32_t>(h.network->ev_charging_stations.size() - 1)});

        std::uint64_t seed = 100;
        for (const auto& [iteration, kind] : rider_requests())
        {
            Person* p = h.person(h.household(), 30, seed++);
            p->person_record = std::make_shared<velmora::io::Person>();
            const auto pick = [&] {
                return locations[std::min(static_cast<std::size_t>(p->random_engine.get_rand() * locations.size()),
                                          locations.size() - 1)];
            };
            Location* from = pick();
            Location* to = pick();
            while (to == from)
                to = pick();
            fleet.strategy.riders[p] = kind;
            if (kind == Rider::late || kind == Rider::gives_up_at_pickup) p->movement_state = 2;
            ask_for_taxi(h, p, from, to, iteration);
            persons.push_back(p);
        }
    }
    ~Whole_Day()
    {
        for (std::size_t index : charger_indexes)
            h.network->indexes->evcs_rtrees[index].remove(charger_entry);
        if (charger_zone->grid_transmission == &grid) charger_zone->grid_transmission = nullptr;
        auto& stations = h.network->ev_charging_stations;
        for (Station* s : {fleet.strategy.charger, fleet.strategy.service_station})
        {
            stations.erase(std::remove(stations.begin(), stations.end(), s), stations.end());
            velmora::Free(s);
        }
        for (Vehicle* v : fleet.op._fleet)
            v->ev_powertrain = nullptr;
        taxi_trips.clear();
        Model::tnc_operators = nullptr;
    }

    static constexpr std::size_t charger_indexes[] = {Powertrain::TNC_STATIONS, Powertrain::ALL_STATIONS};
    Network_Components::Types::Indexed_Point charger_entry;
    Electricity_Grid_Transmission_Components::Implementations::Electricity_Grid_Transmission_Implementation grid;
    decltype(Station::_zone) charger_zone = nullptr;

    // A station of 50 kW plugs and service bays, in the network's list.
    Station* make_station(Location* at, std::int32_t plugs, std::int32_t bays)
    {
        auto& stations = h.network->ev_charging_stations;
        Station* s = velmora::Allocate<Station>();
        s->_id = static_cast<std::int32_t>(stations.size()) + 1;
        s->_location = at;
        s->_zone = at->zone;
        s->_power_levels = {50000.0f};
        s->_range_rates = {50000.0f / (370 * 60)}; // miles a minute at 370 Wh a mile
        s->_plug_counts = s->_available_plugs = {plugs};
        s->_hourly_prices.assign(24, 0.3f);
        s->_service_bays = s->_free_service_bays = bays;
        s->_update_interval = 60;
        stations.push_back(s);
        return s;
    }

    Population_Day day;
    Person_Harness& h;
    Fake_TNC_Chooser<Person_Harness> chooser;
    Fleet fleet;
    std::vector<std::unique_ptr<Powertrain>> batteries;
    std::vector<Person*> persons;
};

// What the day came to, in a form that does not depend on the order in which the workers met the events.
struct Day_Result
{
    std::vector<std::string> requests; // by rider: pickup, drop-off, fare
    std::vector<std::string> vehicles; // by vehicle: counters and where it stands
    bool operator==(const Day_Result& o) const { return requests == o.requests && vehicles == o.vehicles; }
};

class Ride_Hailing_Whole_Day : public Sioux_Falls_Day_Test
{
protected:
    // Runs the day on the workers, checks what holds at its end and returns the result.
    Day_Result run_day(int workers)
    {
        Whole_Day run(workers);
        run.day.run();
        const auto& strategy = run.fleet.strategy;
        const auto& fleet = run.fleet.op._fleet;

        // Every rider's request ends with its record: served (on the road or at the end of the day) or withdrawn.
        const auto records = Fleet::all(strategy._request_records);
        EXPECT_EQ(records.size(), run.persons.size());
        std::map<const velmora::io::Person*, std::shared_ptr<velmora::io::TNC_Request>> by_person;
        for (const auto& r : records)
            EXPECT_TRUE(by_person.emplace(r->person.get(), r).second) << "one record a rider";
        Day_Result result;
        double fares = 0;
        int served = 0;
        int withdrawn_at_end = 0;
        for (const Person* p : run.persons)
        {
            const Rider kind = strategy.riders.at(p);
            SCOPED_TRACE(p->person_record.get());
            EXPECT_EQ(p->_Mover()->tnc_request, nullptr);
            const auto found = by_person.find(p->person_record.get());
            if (found == by_person.end())
            {
                ADD_FAILURE() << "no request record";
                continue;
            }
            const auto& r = *found->second;
            const bool withdrawn = kind == Rider::gives_up_early || kind == Rider::gives_up_on_way ||
                                   kind == Rider::gives_up_at_pickup;
            // A rider still waiting at the day's last iteration gives up as well.
            const bool gave_up_at_end = kind == Rider::regular && r.pickup_time < r.request_time;
            if (r.request_time >= last - 5)
            {
                // Rides handed out in the day's last six seconds. The one at n-6 leaves at n-4, before the last
                // three iterations, and is still on its way when its rider gives up at the last iteration; the
                // later ones fall into those iterations and are served at once.
                SCOPED_TRACE(r.request_time);
                EXPECT_EQ(gave_up_at_end, r.request_time == last - 5);
                if (!gave_up_at_end)
                {
                    EXPECT_EQ(r.pickup_time, r.request_time);
                    EXPECT_EQ(r.dropoff_time, r.request_time);
                }
            }
            else if (gave_up_at_end)
                ++withdrawn_at_end;
            if (withdrawn || gave_up_at_end)
            {
                EXPECT_LT(r.pickup_time, r.request_time) << "never picked up";
                EXPECT_EQ(p->vehicle, nullptr);
            }
            else
            {
                ++served;
                fares += r.fare;
                EXPECT_GE(r.pickup_time, r.request_time);
                EXPECT_GE(r.dropoff_time, r.pickup_time);
                EXPECT_EQ(p->movement_state, 1);
                EXPECT_EQ(p->current_location, taxi_trips.at(p)->destination_location);
            }
            if (kind == Rider::late)
            {
                EXPECT_GE(r.pickup_time, r.request_time + 2400);
            }
            std::ostringstream line;
            line << r.request_time << ' ' << r.pickup_time << ' ' << r.dropoff_time << ' ' << r.fare;
            result.requests.push_back(line.str());
        }

        EXPECT_LE(withdrawn_at_end * 10, served) << "few riders asking before the last seconds still wait at the end";
        std::cout << "whole day on " << workers << " workers: requests served " << served << "\n";

        // No vehicle holds a stop or a rider; the rides handed out in the last seconds were taken over.
        int pickups = 0;
        int charging = 0, service = 0, cleaning = 0, switches = 0;
        for (const Vehicle* v : fleet)
        {
            SCOPED_TRACE(v->vehicle_id);
            EXPECT_TRUE(v->pickup_list.empty());
            EXPECT_TRUE(v->dropoff_list.empty());
            EXPECT_TRUE(v->pickup_and_dropoff_order.empty());
            EXPECT_TRUE(v->onboard_requests.empty());
            EXPECT_EQ(v->tot_pickups, v->tot_dropoffs);
            EXPECT_NE(v->status, T::TO_PICKUP);
            EXPECT_NE(v->status, T::TO_DROPOFF);
            EXPECT_NE(v->status, T::CANCELLED);
            pickups += v->tot_pickups;
            charging += v->charging_trips;
            service += v->maintenance_trips;
            cleaning += v->cleaning_trips;
            switches += v->enroute_switches;
            std::ostringstream line;
            line << v->tot_pickups << ' ' << v->completed_runs << ' ' << v->charging_trips << ' '
                 << v->maintenance_trips << ' ' << v->cleaning_trips << ' ' << v->enroute_switches << ' '
                 << v->status << ' ' << (v->current_location != nullptr ? v->current_location->uuid : -1);
            result.vehicles.push_back(line.str());
        }
        EXPECT_EQ(pickups, served);
        EXPECT_GE(fleet.at(0)->charging_trips, 1) << "the charge of mid-day reached the station";
        // The strategy was asked after the electric vehicles' repositioning runs: vehicle 1 to look again later,
        // vehicle 0 to charge at once.
        EXPECT_EQ(strategy.asked_later, 1);
        EXPECT_EQ(strategy.asked_now, 2);
        EXPECT_GE(fleet.at(2)->maintenance_trips, 1);
        EXPECT_GE(fleet.at(3)->cleaning_trips, 1);
        EXPECT_GE(fleet.at(4)->enroute_switches, 1) << "the repositioning vehicle was sent on to the pickup";
        // ... and drove to the end of its new route, a link of the rider's place of departure.
        const Movement_Plan* retarget_trip = nullptr;
        for (const auto& [p, kind] : strategy.riders)
            if (kind == Rider::retarget) retarget_trip = taxi_trips.at(p);
        EXPECT_TRUE(strategy.retarget_reached_end);
        if (strategy.retarget_route_end == nullptr || retarget_trip == nullptr)
            ADD_FAILURE() << "the re-targeted vehicle never waited at its rider's pickup";
        else
        {
            const auto* at = retarget_trip->origin_location;
            const auto of = [&](const auto& links) {
                return std::find(links.begin(), links.end(), strategy.retarget_route_end) != links.end();
            };
            EXPECT_TRUE(of(at->origin_links) || of(at->destination_links));
        }
        EXPECT_GT(strategy.repositioned, 0);
        EXPECT_GE(cleaning, 2) << "the vehicles due after their third run";

        // The trip rows: each leg starts before it ends; the legs of a run share its id, one id a run.
        const auto rows = Fleet::all(run.fleet.op._trip_records);
        std::map<const velmora::io::Vehicle*, const Vehicle*> vehicle_of;
        for (const Vehicle* v : fleet)
            vehicle_of[v->vehicle_record.get()] = v;
        std::map<const Vehicle*, std::set<std::int32_t>> run_ids;
        std::set<std::int32_t> statuses;
        double row_fares = 0;
        int pooled = 0;
        std::map<const Vehicle*, std::vector<double>> charging_starts;
        std::map<const Vehicle*, std::map<double, const velmora::io::TNC_Trip*>> legs; // by start
        for (const auto& row : rows)
        {
            legs[vehicle_of.at(row->vehicle.get())][row->start] = row.get();
            if (row->final_status == -4) charging_starts[vehicle_of.at(row->vehicle.get())].push_back(row->start);
            EXPECT_LE(row->start, row->end) << "status " << row->final_status;
            EXPECT_GT(row->end, 0);
            run_ids[vehicle_of.at(row->vehicle.get())].insert(row->TNC_trip_id);
            statuses.insert(row->final_status);
            row_fares += row->fare;
            if (row->final_status == -1 && row->passengers > 0) ++pooled;
        }
        for (const Vehicle* v : fleet)
        {
            SCOPED_TRACE(v->vehicle_id);
            const auto& ids = run_ids[v];
            EXPECT_EQ(static_cast<std::int32_t>(ids.size()), v->completed_runs);
            if (!ids.empty())
            {
                EXPECT_EQ(*ids.rbegin(), v->completed_runs - 1);
            }
        }
        // Each electric vehicle drove to the charger twice: 0 at mid-day and on the strategy's word, 1 from its event
        // 102 once the re-check interval had passed and at the day's end.
        for (const std::size_t i : {0, 1})
        {
            auto& starts = charging_starts[fleet.at(i)];
            std::sort(starts.begin(), starts.end());
            EXPECT_EQ(starts.size(), 2u) << "vehicle " << i;
        }
        // An electric vehicle leaves the charger with more energy than it brought: the leg after a charging leg
        // starts with a fuller battery than that leg ended with.
        for (const std::size_t i : {0, 1})
        {
            SCOPED_TRACE(i);
            int charged = 0;
            const auto& by_start = legs[fleet.at(i)];
            for (auto leg = by_start.begin(); leg != by_start.end() && std::next(leg) != by_start.end(); ++leg)
                if (leg->second->final_status == -4)
                {
                    ++charged;
                    EXPECT_GT(std::next(leg)->second->init_battery, leg->second->final_battery);
                }
            EXPECT_GE(charged, 1);
        }
        if (!charging_starts[fleet.at(1)].empty())
        {
            EXPECT_GE(charging_starts[fleet.at(1)].front() - std::floor(run.h.scenario->starting_time_hh_mm),
                      strategy.recheck_from + 5 * 60);
        }
        for (const std::int32_t purpose : {-1, -2, -3, -4, -5, -6})
            EXPECT_EQ(statuses.count(purpose), 1u) << "a leg of purpose " << -purpose;
        EXPECT_GT(pooled, 0) << "some rider was picked up with another on board";

        // The revenue: fares booked to the rows, the vehicles and the zones are the fares of the requests.
        double by_vehicles = 0;
        for (const Vehicle* v : fleet)
            for (const auto& [zone, earned] : v->revenue_by_zone)
                by_vehicles += earned;
        double by_zones = 0;
        for (const auto* zone : run.h.network->zones_by_index)
            by_zones += std::accumulate(zone->hourly_tnc_revenue.begin(), zone->hourly_tnc_revenue.end(), 0.0);
        EXPECT_NEAR(row_fares, fares, 1e-3);
        EXPECT_NEAR(by_vehicles, fares, 1e-2);
        EXPECT_NEAR(by_zones, fares, 1e-2);

        // The pickup waits reach the statistics the routers keep, one count a pickup.
        const auto* statistics = run.chooser.chooser._zone_statistics;
        EXPECT_EQ(statistics, run.h.network->tnc_zone_statistics);
        if (statistics != nullptr)
        {
            int counted = 0;
            for (const auto& zone : statistics->_pickup_counts)
                counted += std::accumulate(zone.begin(), zone.end(), 0);
            EXPECT_EQ(counted, served);
        }
        return result;
    }
};

// WHOLE_DAY_WORKERS sets the workers (the bench script runs it on one and on four).
TEST_F(Ride_Hailing_Whole_Day, OneWorkerEndsTheDayWithEveryRequestAndLegAccountedFor)
{
    const char* workers = std::getenv("WHOLE_DAY_WORKERS");
    run_day(workers != nullptr ? std::atoi(workers) : 1);
}

TEST_F(Ride_Hailing_Whole_Day, FourWorkersEndTheDayAsOne)
{
    const Day_Result one = run_day(1);
    const Day_Result four = run_day(4);
    EXPECT_EQ(one.requests, four.requests);
    EXPECT_EQ(one.vehicles, four.vehicles);
}
} // namespace
