#pragma once
// Small stand-ins for what operators, requests and strategies read of the model: zones, nodes, links, locations,
// persons, charging stations, a network with its location and station lists, the scenario's pooling switch, a
// ride-hailing vehicle, a pooling chooser with a set answer, and a strategy that records the calls it gets. A world with one worker is started for the clock and the per-thread
// lists.
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "core/World.h"
#include "io/Demand-odb.h"
#include "tnc_operator/TNC_Operator_Implementation.h"
#include "tnc_operator/TNC_Request_Implementation.h"
#include "tnc_operator/TNC_Strategy_Interface.h"

namespace tnc_test
{
struct Fake_Master;

struct Zone
{
    std::int32_t internal_id = 0;
};
struct Node
{
    float x = 0;
    float y = 0;
};
struct Link
{
    std::int32_t dbid = 0;
    Node* upstream_intersection = nullptr;
    Node* downstream_intersection = nullptr;
};
struct Location
{
    std::int32_t uuid = 0;
    float x = 0;
    float y = 0;
    Zone* zone = nullptr;
};
struct Person
{
    std::shared_ptr<velmora::io::Person> person_record = std::make_shared<velmora::io::Person>();
};
struct Station
{
    std::int32_t id = 0;
};
struct Network
{
    std::vector<Location*> activity_locations;
    std::vector<Station*> ev_charging_stations;
};
struct Stop_Label
{
    Link* link = nullptr;
};
struct Scenario
{
    bool use_TNC_pooling_model = false;
};
} // namespace tnc_test

namespace Vehicle_Components::Implementations
{
template <>
class TNC_Vehicle_Implementation<tnc_test::Fake_Master>
{
public:
    std::int32_t tnc_index = 0;
    std::int32_t vehicle_id = 0;
    tnc_test::Location* current_location = nullptr;
    std::deque<std::shared_ptr<tnc_test::Stop_Label>> pickup_and_dropoff_order;
    std::shared_ptr<velmora::io::Vehicle> vehicle_record = std::make_shared<velmora::io::Vehicle>();
};
} // namespace Vehicle_Components::Implementations

namespace tnc_test
{
struct Fake_Master
{
    using activity_location_type = Location;
    using link_type = Link;
    using person_type = Person;
    using tnc_vehicle_type = Vehicle_Components::Implementations::TNC_Vehicle_Implementation<Fake_Master>;
    static inline Network* network = nullptr;
    static inline Scenario* scenario = nullptr;
};

using Vehicle = Fake_Master::tnc_vehicle_type;
using Operator = TNC_Operator_Components::Implementations::TNC_Operator_Implementation<Fake_Master>;
} // namespace tnc_test

// The operator's pooling chooser: answers `pooled` and records the requests it was asked about and the
// fares the operator had set by then.
namespace TNC_Operator_Components::Implementations
{
template <>
class TNC_Pooling_Mode_Chooser_Implementation<tnc_test::Fake_Master, tnc_test::Operator>
{
public:
    void _Initialize(tnc_test::Operator* owner) { _operator = owner; }
    template <class Request> bool _Calculate_TNC_Pooling_Choice(Request& request)
    {
        asked.push_back({request._id, request._estimated_fare});
        return pooled;
    }

    tnc_test::Operator* _operator = nullptr;
    bool pooled = false;
    std::vector<std::pair<std::int32_t, float>> asked; // the request's id and estimated fare when asked
};
} // namespace TNC_Operator_Components::Implementations

namespace tnc_test
{
using Request = TNC_Operator_Components::Implementations::TNC_Request_Implementation<Fake_Master>;
using Strategy = TNC_Operator_Components::Implementations::TNC_Strategy_Implementation<Fake_Master>;

// Records every call; the fare it answers is set by the test.
class Recording_Strategy : public Strategy
{
public:
    struct Fare_Call
    {
        Request* request;
        std::int32_t service_type;
        float travel_time;
        float distance;
    };

    void _assign(Request* request) override { assigned.push_back(request); }
    float _get_fare(Request* request, std::int32_t service_type, float travel_time, float distance) override
    {
        fare_calls.push_back({request, service_type, travel_time, distance});
        return fare;
    }
    bool _charging_decision(float, bool, bool, bool) override { return false; }
    bool _service_due(std::int32_t, std::int32_t, std::int32_t) override { return false; }
    void _reposition(Vehicle*) override {}

    float fare = 0;
    std::vector<Request*> assigned;
    std::vector<Fare_Call> fare_calls;
};

// A started world (one worker, a day of one-second iterations) whose clock the test sets.
class World_Clock
{
public:
    World_Clock()
    {
        auto configuration = velmora::Simulation_Configuration::Standard(1, 86400);
        velmora::World::Instance()->Initialize_Simulation(configuration);
    }
    ~World_Clock() { velmora::World::Instance()->Terminate_Simulation(); }
    World_Clock(const World_Clock&) = delete;
    World_Clock& operator=(const World_Clock&) = delete;

    static void set(int iteration) { velmora::World::Instance()->set_current_revision(velmora::Revision(iteration, 0)); }
};
} // namespace tnc_test
