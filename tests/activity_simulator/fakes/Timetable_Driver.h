#pragma once
// The network's transit vehicles run on their timetable in an engine run of the harness. Once a second, at a
// sub-iteration after the movers' decisions at a stop (22), a driver event lets every vehicle due at a stop
// arrive there (the riders on board decide at once whether to ride on) and then leave it with the persons
// waiting there, as the transit side boards them. A departure may be moved earlier (a vehicle that leaves
// before its time); the stop is then left once, at that time.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "activity_simulator/Person_Harness.h"
#include "core/World.h"

namespace person_test
{
class Timetable_Driver
{
public:
    using Trip = Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Implementation;
    using MM_Unit = Movement_Plan_Components::Implementations::Multimodal_Trajectory_Unit_Implementation;
    static constexpr int driver_sub_iteration = 23;

    // Every vehicle trip of the network, from the first iteration on.
    explicit Timetable_Driver(Person_Harness& h)
    {
        for (Trip* trip : h.network->transit_vehicle_trips)
            for (std::int32_t s = 0; s < trip->num_stops; ++s)
            {
                const auto stop = static_cast<std::size_t>(s);
                if (s > 0)
                    calls.insert({{trip->scheduled_arrivals.at(stop), ARRIVE}, {trip, s}});
                if (s + 1 < trip->num_stops)
                    calls.insert({{trip->scheduled_departures.at(stop), LEAVE}, {trip, s}});
            }
        running = this;
        Person* driver = h.person(h.household(), 40);
        driver->template Load_Event<Person>(&drive, 0, driver_sub_iteration);
    }
    ~Timetable_Driver() { running = nullptr; }
    Timetable_Driver(const Timetable_Driver&) = delete;
    Timetable_Driver& operator=(const Timetable_Driver&) = delete;

    // The trip leaves `stop` at `time` (a later second than now) instead of its scheduled departure.
    void leave_early(Trip* trip, std::int32_t stop, int time)
    {
        const int scheduled = trip->scheduled_departures.at(static_cast<std::size_t>(stop));
        const auto range = calls.equal_range({scheduled, LEAVE});
        for (auto call = range.first; call != range.second; ++call)
            if (call->second == std::make_pair(trip, stop))
            {
                calls.erase(call);
                break;
            }
        calls.insert({{time, LEAVE}, {trip, stop}});
    }

    struct Call
    {
        const Person* person;
        const Trip* trip;
        std::int32_t stop;
        int time;
        float money; // the trip's money after the call
    };
    // Every boarding and every alighting the driver saw.
    std::vector<Call> boardings;
    std::vector<Call> alightings;

private:
    enum Call_Kind
    {
        ARRIVE,
        LEAVE
    };

    static void drive(Person*, velmora::Event_Response& response)
    {
        const auto iteration = static_cast<int>(velmora::World::Instance()->current_revision()._iteration);
        auto& calls = running->calls;
        while (!calls.empty() && calls.begin()->first.first <= iteration)
        {
            const auto [key, call] = *calls.begin();
            calls.erase(calls.begin());
            if (key.second == ARRIVE)
                running->arrive(call.first, call.second, key.first);
            else
                running->leave(call.first, call.second, key.first);
        }
        if (!calls.empty())
            response.set(velmora::Revision(iteration + 1, driver_sub_iteration));
        else
            response.set(Activity_Components::Implementations::done_revision());
    }

    void arrive(Trip* trip, std::int32_t stop, int time)
    {
        trip->actual_arrivals.at(static_cast<std::size_t>(stop)) = time;
        auto& on_board = riders[trip];
        std::vector<Person*> staying;
        for (Person* rider : on_board)
        {
            auto* mover = rider->_Mover();
            auto* plan = mover->_Movement_Plan();
            mover->_person_action_at_beginning_of_link();
            if (rider->transit_vehicle == trip)
                staying.push_back(rider);
            else // an arrival keeps the plan to the activity's own event
                alightings.push_back({rider, trip, stop, time, plan->total_money});
        }
        on_board = std::move(staying);
    }

    void leave(Trip* trip, std::int32_t stop, int time)
    {
        trip->actual_departures.at(static_cast<std::size_t>(stop)) = time;
        auto& waiting_lists = trip->pattern->waiting_persons;
        if (waiting_lists.size() <= static_cast<std::size_t>(stop))
            return;
        auto& waiting = waiting_lists[static_cast<std::size_t>(stop)];
        const auto* zone = trip->pattern->links.at(static_cast<std::size_t>(stop))->upstream_intersection->fare_zone;
        for (auto* base : waiting)
        {
            auto* rider = static_cast<Person*>(base);
            auto* mover = rider->_Mover();
            rider->movement_state = 5;
            rider->transit_vehicle = trip;
            auto& boarded = mover->boarding_fare_zones.at(static_cast<std::size_t>(trip->pattern->route->agency->index));
            if (boarded < 0 && zone != nullptr)
                boarded = zone->index;
            auto* plan = mover->_Movement_Plan();
            auto* unit = static_cast<MM_Unit*>(plan->trajectory.at(static_cast<std::size_t>(plan->current_position)));
            unit->experienced_components.comm_rail_wait_time = static_cast<float>(time) - unit->enter_time;
            riders[trip].push_back(rider);
            boardings.push_back({rider, trip, stop, time, plan->total_money});
        }
        waiting.clear();
    }

    // (second, kind) to (trip, stop); arrivals before departures within a second.
    std::multimap<std::pair<int, Call_Kind>, std::pair<Trip*, std::int32_t>> calls;
    std::map<const Trip*, std::vector<Person*>> riders;
    static inline Timetable_Driver* running = nullptr;
};
} // namespace person_test
