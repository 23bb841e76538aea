#pragma once
// A router with canned answers: it records every trip it is asked to route and answers from its script
// instead of searching, as the route event would have left the trip.
#include <cstddef>
#include <utility>
#include <vector>

#include "batch_router/MasterType_IntegratedModel.h"
#include "traffic_simulator/network/Network_Types.h"

namespace person_test
{
class Canned_Router
{
public:
    using Movement_Plan = MasterType_IntegratedModel::movement_plan_type;

    // The answer to the next requests: found in `seconds` over the edges (edge id 2 x link + direction, with
    // the cumulative time at the end of each), or not found.
    struct Answer
    {
        bool found = true;
        float seconds = 0;
        std::vector<velmora::global_edge_id> edges;
        std::vector<float> times;
    };

    struct Request
    {
        Movement_Plan* trip;
        float departure;
    };


    // Routes the trip as answered: the route-found and valid-trajectory flags, the routed and estimated times,
    // the arrival and, when edges are given, the trajectory.
    void route(Movement_Plan& trip)
    {
        requests.push_back({&trip, trip.departure_time});
        trip.routed = trip.valid_trajectory = answer.found;
        if (!answer.found)
            return;
        trip.routed_travel_time = trip.estimated_travel_time = answer.seconds;
        trip.arrival_time = trip.estimated_arrival_time = trip.departure_time + answer.seconds;
        if (!answer.edges.empty())
            trip._set_trajectory(*MasterType_IntegratedModel::network, answer.edges, answer.times);
    }

    Answer answer;
    std::vector<Request> requests;
};
} // namespace person_test
