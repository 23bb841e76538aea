#pragma once
// A road search done ahead of its route event, on a worker's copy of the routing graphs: the search's inputs,
// the revision it ran at and what it found. The route event takes it in place of its own search only when its
// own inputs are the same, bit for bit, and no write into the copies has come since the search ran; the copies
// are alike, so the event finds then exactly what it would have found itself. The worker that searched also
// makes the route's trajectory units and the text its caller formats from them, so the event only hands them on.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/Simulation_Control.h"
#include "routing/Edge_Records.h"
#include "routing/Routable_Agent_Implementation.h"
#include "routing/Routable_Network_Implementation.h"
#include "traveler_simulator/Trajectory_Unit_Implementation.h"
#include "traveler_vocabulary/Traveler_Simulator_Types.h"

namespace Routing_Components::Implementations
{
struct Prepared_Road_Search
{
    using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;

    // The search's inputs.
    std::vector<std::uint32_t> origin_ids;
    std::vector<float> origin_delays;
    std::vector<std::uint32_t> destination_ids;
    velmora::Routable_Agent_Implementation agent;
    Mode mode = Vehicle_Components::Types::SOV;
    float departure_time = 0.0f;
    bool time_dependent = false;
    // The clock of the route event's own iteration (a time-dependent search reads it).
    float current_time = 0.0f;
    velmora::Revision searched_at;

    // What it found: the search's answer and the id lists as the search left them.
    float travel_time = 0.0f;
    std::vector<std::uint32_t> found_origin_ids;
    std::vector<std::uint32_t> found_destination_ids;
    std::vector<velmora::global_edge_id> path;
    std::vector<float> times;
    float money = -1.0f;
    // The trajectory units of the path and its route length, made while the links' free-flow times had changed `features_at` times
    // (empty: none made), and the text the caller formats from them with the bits of the values it formatted
    // (`text_inputs`: the caller publishes the text only while they still hold). A plan that takes the units
    // takes them out of the slot; `units_taken` tells that the event published this route. The caller may give
    // the units back once it is done with them; the slot frees them when it is used again.
    std::vector<Movement_Plan_Components::Implementations::Trajectory_Unit_Implementation*> units;
    float route_length = 0.0f;
    std::uint64_t features_at = 0;
    std::string text;
    std::vector<std::uint32_t> text_inputs;
    bool units_taken = false;

    // Route events that took a search done ahead, and those that searched themselves although one was there:
    // after a write into the copies, or with other inputs.
    static inline std::atomic<std::uint64_t> taken{0};
    static inline std::atomic<std::uint64_t> refused_written{0};
    static inline std::atomic<std::uint64_t> refused_inputs{0};
    // Road searches done by route events themselves, and the edges settled by them and by the searches ahead.
    static inline std::atomic<std::uint64_t> event_searches{0};
    static inline std::atomic<std::uint64_t> event_settled{0};
    static inline std::atomic<std::uint64_t> ahead_settled{0};

    static void reset_counts()
    {
        for (auto* count : {&taken, &refused_written, &refused_inputs, &event_searches, &event_settled, &ahead_settled})
            count->store(0);
    }

    // The clock (s) during an iteration, as the engine gives it.
    static float clock_at(std::uint32_t iteration)
    {
        return static_cast<float>(static_cast<std::uint64_t>(velmora::miliseconds_per_iteration) * iteration) /
               1000.0f;
    }

    // Whether this search is the one the event would do now with these inputs; counts the answer.
    bool answers(const velmora::Routable_Agent_Implementation& event_agent,
                 const std::vector<std::uint32_t>& event_origin_ids, const std::vector<float>& event_origin_delays,
                 const std::vector<std::uint32_t>& event_destination_ids, Mode event_mode, float event_departure,
                 bool event_time_dependent, float event_clock) const
    {
        if (Routable_Network_Implementation::copies_written_since(searched_at))
        {
            refused_written.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        const bool same = event_mode == mode && event_time_dependent == time_dependent &&
                          same_bits(event_departure, departure_time) &&
                          (!time_dependent || same_bits(event_clock, current_time)) && same_agent(event_agent, agent) &&
                          event_origin_ids == origin_ids && event_destination_ids == destination_ids &&
                          same_bits(event_origin_delays, origin_delays);
        (same ? taken : refused_inputs).fetch_add(1, std::memory_order_relaxed);
        return same;
    }

    // Gives the event what the search found, as the search would have left it; the slot keeps none of it.
    float hand_over(std::vector<std::uint32_t>& event_origin_ids, std::vector<std::uint32_t>& event_destination_ids,
                    std::vector<velmora::global_edge_id>& event_path, std::vector<float>& event_times,
                    float& event_money)
    {
        event_origin_ids.swap(found_origin_ids);
        event_destination_ids.swap(found_destination_ids);
        event_path.swap(path);
        event_times.swap(times);
        event_money = money;
        found_origin_ids.clear();
        found_destination_ids.clear();
        path.clear();
        times.clear();
        return travel_time;
    }

    // Frees units no plan took or that were given back, and forgets the text.
    void release_units()
    {
        for (auto*& unit : units)
            velmora::Free(unit);
        units.clear();
        text.clear();
        text_inputs.clear();
        units_taken = false;
    }

    static bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
    static bool same_bits(const std::vector<float>& a, const std::vector<float>& b)
    {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
    }
    static bool same_agent(const velmora::Routable_Agent_Implementation& a, const velmora::Routable_Agent_Implementation& b)
    {
        return same_bits(a._value_of_time, b._value_of_time) && same_bits(a._cost_per_mile, b._cost_per_mile) &&
               same_bits(a._gap, b._gap) && same_bits(a._link_class_coefficient, b._link_class_coefficient) &&
               a._mode_mask == b._mode_mask;
    }
};
} // namespace Routing_Components::Implementations
