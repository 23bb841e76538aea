// Two ride-hailing operators serving the same zones of Sioux Falls, each with a dispatch of its own: the first
// hands its requests to its vehicles in turn; the second also makes the vehicle the rider's and has the rider
// wait for it, or give up after a while. Riders of the second operator give up, one while its vehicle drives
// to the pickup at mid-day and one still waiting when the day ends: each request is withdrawn from the second
// operator's vehicle and ends with its record in that operator's list. The day on four workers is the day on
// one. Meant to be run under ThreadSanitizer as well.
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Population_Day.h"
#include "activity_simulator/fakes/Fake_TNC_Dispatch.h"

namespace
{
using namespace person_test;
namespace T = Vehicle_Components::Types;
using Vehicle = Model::tnc_vehicle_type;
using Request = Model::tnc_request_type;

constexpr int day_seconds = 3600;

// Hands each request to the next vehicle in turn, makes that vehicle the rider's and has the rider wait for
// it from this iteration on, or give up the given number of seconds later.
class Waiting_Rider_Dispatch : public Fake_TNC_Dispatch
{
public:
    void dispatch() override
    {
        const int now = static_cast<int>(velmora::World::Instance()->current_revision()._iteration);
        for (auto& received : inbox)
        {
            for (Request* request : received)
            {
                Person* person = request->_person;
                Vehicle* v = next_in_turn();
                person->vehicle = v;
                v->person = person;
                hand_over(request, v);
                const auto give_up = give_up_after.find(person);
                if (give_up != give_up_after.end())
                    person->_Mover()->_Schedule_Load_Event(static_cast<velmora::Time_Step>(now + give_up->second),
                                                           24);
                else
                    person->_Mover()->_Schedule_Load_Event(static_cast<velmora::Time_Step>(now), 98);
            }
            received.clear();
        }
    }

    std::map<const Person*, int> give_up_after; // seconds after the dispatch
};

using First_Fleet = Fake_TNC_Fleet<Person_Harness>;
using Second_Fleet = Fake_TNC_Fleet<Person_Harness, Waiting_Rider_Dispatch>;

// The first operator's three vehicles stand at the riders' place of departure, the second operator's two at the
// place farthest from it, so that its vehicles are still on their way when their riders give up.
struct Two_Operators_Day
{
    explicit Two_Operators_Day(int workers)
        : day(workers, 0, day_seconds), h(day.harness()), chooser(h, true),
          first(h, 3, 2, h.network->activity_locations.front()), second(h, 2, 2, farthest_from_departure())
    {
        second.op._name = "second";
        for (auto* fleet : {&first.op._fleet, &second.op._fleet})
            for (Vehicle* v : *fleet)
                v->current_link = v->current_location->origin_links.at(0);
        for (const int iteration : {300, 900, 1500})
            first_riders.push_back(rider(iteration, &first.op));
        gives_up_mid_day = rider(600, &second.op);
        second.strategy.give_up_after[gives_up_mid_day] = 60;
        waits_to_the_end = rider(day_seconds - 60, &second.op);
    }
    ~Two_Operators_Day()
    {
        taxi_trips.clear();
        Model::tnc_operators = nullptr;
    }

    Location* departure() const { return h.network->activity_locations.front(); }
    Location* farthest_from_departure() const
    {
        Location* farthest = departure();
        float distance = -1;
        for (Location* l : h.network->activity_locations)
            if (const float d = std::hypot(l->x - departure()->x, l->y - departure()->y); d > distance)
            {
                distance = d;
                farthest = l;
            }
        return farthest;
    }

    // A TAXI trip from the place of departure, requested at the iteration by a person who prefers the operator.
    Person* rider(int iteration, Model::tnc_operator_type* preferred)
    {
        const auto& locations = h.network->activity_locations;
        Person* p = h.person(h.household(), 30, 100 + taxi_trips.size());
        p->person_record = std::make_shared<velmora::io::Person>();
        p->tnc_operator = preferred;
        Location* to = locations.at(locations.size() / 2);
        ask_for_taxi(h, p, departure(), to, iteration);
        return p;
    }

    Population_Day day;
    Person_Harness& h;
    Fake_TNC_Chooser<Person_Harness> chooser;
    First_Fleet first;
    Second_Fleet second;
    std::vector<Person*> first_riders;
    Person* gives_up_mid_day = nullptr;
    Person* waits_to_the_end = nullptr;
};

// Each rider's request record, and what became of each vehicle, in a form that does not depend on the order in
// which the workers met the events.
struct Day_Result
{
    std::vector<std::string> requests;
    std::vector<std::string> vehicles;
};

class Ride_Hailing_Two_Operators : public Sioux_Falls_Day_Test
{
protected:
    Day_Result run_day(int workers)
    {
        Two_Operators_Day run(workers);
        EXPECT_EQ(run.h.network->tnc_operators.at(TNC_Operator_Components::Types::person).front(), &run.first.op);
        run.day.run();
        Day_Result result;

        // The records of each operator's list, by the rider's record.
        std::map<const velmora::io::Person*, std::shared_ptr<velmora::io::TNC_Request>> first_records,
            second_records;
        for (const auto& r : First_Fleet::all(run.first.strategy._request_records))
            first_records[r->person.get()] = r;
        for (const auto& r : Second_Fleet::all(run.second.strategy._request_records))
            second_records[r->person.get()] = r;
        EXPECT_EQ(first_records.size(), run.first_riders.size());
        EXPECT_EQ(second_records.size(), 2u);

        const auto outcome = [&](const Person* p, bool of_second) {
            const auto& records = of_second ? second_records : first_records;
            const auto found = records.find(p->person_record.get());
            if (found == records.end())
            {
                ADD_FAILURE() << "no record in its operator's list";
                return;
            }
            const auto& r = *found->second;
            EXPECT_EQ(r.tnc_operator, of_second ? "second" : "fleet");
            EXPECT_EQ(p->_Mover()->tnc_request, nullptr);
            if (of_second)
            {
                EXPECT_LT(r.pickup_time, r.request_time) << "never picked up";
                EXPECT_EQ(r.fare, 0);
                EXPECT_EQ(p->vehicle, nullptr);
            }
            else
            {
                EXPECT_GE(r.pickup_time, r.request_time);
                EXPECT_GE(r.dropoff_time, r.pickup_time);
                EXPECT_EQ(p->current_location, taxi_trips.at(p)->destination_location);
            }
            std::ostringstream line;
            line << of_second << ' ' << r.request_time << ' ' << r.pickup_time << ' ' << r.dropoff_time << ' '
                 << r.fare;
            result.requests.push_back(line.str());
        };
        for (const Person* p : run.first_riders)
        {
            SCOPED_TRACE(taxi_trips.at(p)->planning_time);
            outcome(p, false);
        }
        {
            SCOPED_TRACE("gives up at mid-day");
            outcome(run.gives_up_mid_day, true);
            // Given up a minute after the dispatch: the person arrived without simulation.
            EXPECT_FALSE(run.gives_up_mid_day->_Mover()->artificial_arrival_pending);
        }
        {
            SCOPED_TRACE("still waits when the day ends");
            outcome(run.waits_to_the_end, true);
        }

        // The second operator's vehicles drove towards their riders and hold nothing at the end.
        for (const Vehicle* v : run.second.op._fleet)
        {
            SCOPED_TRACE(v->vehicle_id);
            EXPECT_TRUE(v->pickup_list.empty());
            EXPECT_TRUE(v->pickup_and_dropoff_order.empty());
            EXPECT_EQ(v->person, nullptr);
            EXPECT_EQ(v->tot_pickups, 0);
            EXPECT_NE(v->status, T::TO_PICKUP);
            EXPECT_NE(v->status, T::CANCELLED);
        }
        for (const auto* fleet : {&run.first.op._fleet, &run.second.op._fleet})
            for (const Vehicle* v : *fleet)
            {
                std::ostringstream line;
                line << v->tot_pickups << ' ' << v->completed_runs << ' ' << v->status << ' '
                     << (v->current_location != nullptr ? v->current_location->uuid : -1);
                result.vehicles.push_back(line.str());
            }
        const auto rows = Second_Fleet::all(run.second.op._trip_records);
        EXPECT_EQ(rows.size(), 2u) << "one pickup leg a vehicle";
        for (const auto& row : rows)
            EXPECT_EQ(row->final_status, -1);
        return result;
    }
};

// The second operator's riders give up on its vehicles, not on the first operator's.
TEST_F(Ride_Hailing_Two_Operators, RidersOfTheSecondOperatorGiveUpOnItsVehiclesOnOneAndFourWorkers)
{
    const Day_Result one = run_day(1);
    const Day_Result four = run_day(4);
    EXPECT_EQ(one.requests, four.requests);
    EXPECT_EQ(one.vehicles, four.vehicles);
}
} // namespace
