/*
 * Fakes that the ride-hailing chooser templates reach through Master's static network and scenario
 * pointers. Each fake carries just the fields and calls those templates use, with defaults the
 * tests count on: 2 zones, a 20-minute skim, a $50000 household and a 10 fare. World wires them
 * into one trip from zone 0 to zone 1 and makes itself current on construction. Its destructor
 * restores the World that was current before it, so Worlds must end in the reverse order of their
 * making.
 */
#pragma once
// Small stand-ins for what the ride-hailing choosers read of operators, strategies, requests, persons,
// households, zones, skims, the network and the scenario, bound into one master type.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "core/Random_Engine.h"
#include "tnc_operator/TNC_Operator_Chooser_Implementation.h"
#include "tnc_operator/TNC_Pooling_Mode_Chooser_Implementation.h"
#include "tnc_operator/TNC_Service_Choice_Option_Implementation.h"

namespace ride_hailing_test
{
struct Request;

// A strategy: the dispatch flag and a fare by (service, seconds, miles); it records the fares it gave.
struct Strategy
{
    // Counts every call before pricing, so a test can check how many fares a chooser asked for;
    // the counter is atomic so threads may share a strategy.
    float _get_fare(Request*, int service, float seconds, float miles)
    {
        ++fares_given;
        return price(service, seconds, miles);
    }
    // Defaults to a flat 10 whatever the service, time or distance; a test may replace it.
    std::function<float(int, float, float)> price = [](int, float, float) { return 10.0f; };
    bool _pooling_available = false;
    std::atomic<int> fares_given{0};
};

struct Operator
{
    Operator()
    {
        // Fills _strategies with pointers to own in order, so index 1 is dispatch() and index 2 is
        // fares(); the atomic member makes Strategy, and so Operator, non-copyable, which keeps
        // these pointers valid.
        for (auto& s : own)
            _strategies.push_back(&s);
    }
    // Only zones 0 and 1, the two zones World builds, are served.
    bool _serves_zone(std::int32_t zone) const { return zone >= 0 && zone < 2; }
    Strategy& dispatch() { return own[1]; }
    Strategy& fares() { return own[2]; }

    std::array<Strategy, 3> own;
    std::vector<Strategy*> _strategies;
    std::vector<int> _services{0, 1};
    std::map<std::int32_t, float> _zone_wait_minutes;
    RNG_Components::Implementations::RandomEngine _random_engine;
    bool _fmlm_flag = false;
};

struct Activity
{
    std::int32_t activity_type = -1;
};
struct Plan
{
    Activity* activity_plan = nullptr;
};
struct Mover
{
    Plan* movement_plan = nullptr;
};

// The real engine, whose next draw a test may give instead.
struct Person_Random_Engine : RNG_Components::Implementations::RandomEngine
{
    // A set next_draw is returned once and cleared, so it replaces only the very next draw; later
    // draws come from the engine.
    double get_rand()
    {
        if (!next_draw)
            return RandomEngine::get_rand();
        const double u = *next_draw;
        next_draw.reset();
        return u;
    }
    std::optional<double> next_draw;
};

struct Household;
struct Person
{
    struct Properties
    {
        std::int32_t age = 30;
        std::int32_t gender = 1;
        std::int32_t race = 1;
        std::int32_t education = 0;
        std::int32_t employment_status = 3;
        std::int32_t _journey_to_work_mode = 2;
    } properties;
    Household* _Household() const { return household; }

    Household* household = nullptr;
    // Non-null by default; the tests set it to nullptr to reach the path where a person without a
    // planner pools without any model.
    const void* planner = this;
    Mover* mover = nullptr;
    Operator* tnc_operator = nullptr;
    Person_Random_Engine random_engine;
};

struct Household
{
    struct Properties
    {
        float income = 50000;
        std::int32_t number_of_workers = 1;
        std::int32_t number_of_vehicles = 1;
    } properties;
    std::vector<Person*> members;
};

struct Link
{
    std::int32_t zone_index = -1;
};
struct Location
{
    std::vector<const Link*> origin_links;
    std::vector<const Link*> destination_links;
};
struct Request
{
    std::int32_t _id = 17;
    std::int32_t _origin_zone = 0;
    std::int32_t _destination_zone = 1;
    const Location* _origin_location = nullptr;
    const Location* _destination_location = nullptr;
    Operator* _operator = nullptr;
    int _service_type = 0;
    int _seating_type = -1;
    bool _pooled = true;
    float _estimated_travel_time = 600;
    float _straight_line_distance = 3;
    Person* _person = nullptr;
};

struct Zone
{
    std::int32_t internal_id = 0;
    // In square metres: 1000 persons over 2.0e6 m², which is 2 km², gives 500 persons per km², the
    // density the tests treat as suburban.
    float area = 2.0e6f;
    std::int32_t pop_persons = 1000;
    std::int32_t pop_households = 400;
    std::int32_t employment_total = 500;
    float hh_inc_avg = 60000;
    float percent_white = 0.6f;
    float percent_bachelors = 0.3f;
    float percent_unemployed = 0.05f;
    float percent_age_18_34 = 0.25f;
    float percent_zero_vehicles = 0.1f;
    float mm_link_density = 2;
    float ped_link_density = 3;
    // Seconds; tnc_pooling_extra_time's 300 s is the 5-minute zone detour, kept apart from the
    // table's 4 minutes so a test can tell which source was read.
    float tnc_wait_time = 240;
    float tnc_pooling_extra_time = 300;
};

struct Level_Of_Service
{
    struct
    {
        // 1200 s is a 20-minute trip.
        float auto_ttime = 1200;
        float auto_distance = 5;
    } auto_los;
};
struct Skim_Table
{
    // Ignores both zones and returns the same level for every pair, so one edit to level reaches
    // every lookup.
    const Level_Of_Service* los(std::uint32_t, std::uint32_t) const { return &level; }
    Level_Of_Service level;
};
struct Skims
{
    const Skim_Table* GetSkimTableForTime(float, bool) const { return &table; }
    std::uint32_t Get_Zone_IDX(const Zone* zone) const
    {
        // The skim index is internal_id, which is why World gives zones[1] the id 1.
        return static_cast<std::uint32_t>(zone->internal_id);
    }
    Skim_Table table;
};

struct Network
{
    std::vector<Zone*> zones_by_index;
    // Per origin and destination zone, 24 entries; World fills it, and tests clear it to reach the
    // empty-table fallback.
    std::vector<std::vector<std::vector<float>>> tnc_detour_minutes;
    Skims* skims = nullptr;
    std::array<std::vector<Operator*>, 4> tnc_operators;
    // The ride-hailing counters the chooser shares.
    TNC_Operator_Components::Implementations::TNC_Zone_Statistics* _tnc_statistics() { return &tnc_zone_statistics; }
    TNC_Operator_Components::Implementations::TNC_Zone_Statistics tnc_zone_statistics{0, 0};
};

struct Scenario
{
    bool use_tnc_system = true;
    bool tnc_feedback = false;
    bool use_TNC_pooling_model = false;
};

struct Master;
using Service_Option =
    TNC_Operator_Components::Implementations::TNC_Service_Choice_Option_Implementation<Master>;
using Chooser = TNC_Operator_Components::Implementations::TNC_Operator_Chooser_Implementation<Master>;
using Pooling =
    TNC_Operator_Components::Implementations::TNC_Pooling_Mode_Chooser_Implementation<Master, Operator>;

struct Master
{
    using tnc_operator_type = Operator;
    using tnc_request_type = Request;
    using choice_option_variant_type = std::variant<Service_Option*>;
    // Null until a World is built; each World points these at its own members.
    static inline Network* network = nullptr;
    static inline Scenario* scenario = nullptr;
    static inline Chooser* tnc_operators = nullptr;
};

// Two zones (indexes 0 and 1) with skims, a scenario with ride-hailing on, and a person of a household of one
// asking for a ride from zone 0 to zone 1.
struct World
{
    World()
    {
        zones[1].internal_id = 1;
        for (Zone& z : zones)
            network.zones_by_index.push_back(&z);
        network.skims = &skims;
        network.tnc_detour_minutes.assign(2,
                                          std::vector<std::vector<float>>(2, std::vector<float>(24, 4.0f)));
        // A household of one: the person is its only member and points back to it.
        household.members.push_back(&person);
        person.household = &household;
        person.mover = &mover;
        mover.movement_plan = &plan;
        // Completes the chain person → mover → movement plan → activity that the person-based
        // model follows to the trip's activity type.
        plan.activity_plan = &activity;
        request._person = &person;
        Master::network = &network;
        Master::scenario = &scenario;
    }
    // The world made before this one is the current one again.
    ~World()
    {
        Master::network = previous_network;
        Master::scenario = previous_scenario;
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    std::array<Zone, 2> zones;
    Skims skims;
    Network network;
    Scenario scenario;
    Household household;
    Person person;
    Mover mover;
    Plan plan;
    Activity activity;
    Request request;

private:
    // Default member initializers run before the constructor body, so these hold the previous
    // World's pointers before the body overwrites Master's.
    Network* previous_network = Master::network;
    Scenario* previous_scenario = Master::scenario;
};
} // namespace ride_hailing_test
