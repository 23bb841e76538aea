#pragma once
// The ride-hailing operator chooser: finds the operators that serve a pair of zones and, for a request, chooses
// the operator, its service, the seating and whether the ride is pooled; it also holds the shared per-zone,
// per-thread counters of the ride-hailing system.
//
// The lookup of serving operators reads nothing of a chooser object, only the scenario's `use_tnc_system` and
// the network's operator lists, so it is a pair of static functions (TNC_Operator_Lookup) that the routers, the
// network's first/last-mile test, the choosers and the mover call without a chooser (the batch router builds
// none).
//
// What the lookup reads of its arguments:
//   scenario   use_tnc_system (bool)
//   network    tnc_operators: four vectors of operator pointers, index 0 all operators, 1 to 3 those of the
//              delivery type of that value; zones_by_index: the zones by zone index
//   zone       internal_id: the zone's index (its position in the network's zone list)
//   operator   _serves_zone (zone index) -> bool
//   request    _origin_zone, _destination_zone: zone indexes; _origin_location, _destination_location: activity
//              locations (null: no links) with their origin_links and destination_links, whose links hold a
//              zone_index (-1: the link lies in no zone)
// Both functions only read shared data and may run on several threads at once.
//
// What the operator and service choice read besides, through the master type:
//   MasterType  tnc_request_type, tnc_operator_type; the statics scenario, network and tnc_operators (this
//               chooser, which the service options reach)
//   operator    _services (service codes in order), _zone_wait_minutes (ordered map zone index -> minutes),
//               _strategies (entry 1 the dispatch strategy with _pooling_available; entry 2 the fare strategy,
//               priced through tnc_fare)
//   request     _person, _operator, _service_type, _seating_type, _pooled, _estimated_travel_time (s),
//               _straight_line_distance (straight-line miles)
//   person      tnc_operator (the preferred operator), random_engine, _Household () with properties.income
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

#include "core/Runtime_Error.h"
#include "core/Simulation_Thread.h"
#include "core/World.h"
#include "repository/Choice_Model_Methods.h"
#include "tnc_operator/TNC_Operator_Implementation.h"
#include "tnc_operator/TNC_Service_Choice_Option_Implementation.h"

namespace TNC_Operator_Components
{
namespace Implementations
{
class TNC_Operator_Lookup
{
public:
    // Appends to `out`, in list order, every operator of the delivery type's list that serves both zones: the
    // list of `person`, `meals_and_grocery` or `relocator` for those values, the list of all operators for any
    // other value (`mixed`). Answers whether `out` is not empty afterwards, so operators already in it count.
    // With `use_tnc_system` off it answers false at once and leaves `out` untouched. A null zone is served by
    // no operator.
    template <class Scenario, class Network, class Zone, class Delivery_Type, class Operator>
    static bool _get_operators_in_service_area(const Scenario& scenario, const Network& network, const Zone* origin,
                                               const Zone* destination, Delivery_Type delivery_type,
                                               std::vector<Operator*>& out)
    {
        if (!scenario.use_tnc_system) return false;
        const int type = static_cast<int>(delivery_type);
        const std::size_t list = type == Types::person || type == Types::meals_and_grocery || type == Types::relocator
                                     ? static_cast<std::size_t>(type)
                                     : static_cast<std::size_t>(Types::mixed);
        // A copy: `out` may be one of the network's lists.
        const auto candidates = network.tnc_operators[list];
        const std::int32_t o = zone_index(origin);
        const std::int32_t d = zone_index(destination);
        for (auto* candidate : candidates)
            if (candidate->_serves_zone(o) && candidate->_serves_zone(d)) out.push_back(candidate);
        return !out.empty();
    }

    // Appends to `out` the operators that serve the request's origin and destination zones (the zones at those
    // indexes of the network's zone list; an index outside the list raises std::out_of_range). When none does,
    // tries the zones of each origin link of the origin location (in order) with, inside, the zones of each
    // destination link of the destination location (in order), and appends the operators of the first pair
    // that has any. A link in no zone is passed over. When no pair has one, `out` stays as it was.
    template <class Scenario, class Network, class Request, class Delivery_Type, class Operator>
    static void _check_for_corner_case_issues_in_zones(const Scenario& scenario, const Network& network,
                                                       const Request& request, Delivery_Type delivery_type,
                                                       std::vector<Operator*>& out)
    {
        const auto& zones = network.zones_by_index;
        const auto* origin_zone = zones.at(static_cast<std::size_t>(request._origin_zone));
        const auto* destination_zone = zones.at(static_cast<std::size_t>(request._destination_zone));

        std::vector<Operator*> found;
        if (_get_operators_in_service_area(scenario, network, origin_zone, destination_zone, delivery_type, found))
        {
            out.insert(out.end(), found.begin(), found.end());
            return;
        }
        // Every further lookup would answer false as well.
        if (!scenario.use_tnc_system || request._origin_location == nullptr ||
            request._destination_location == nullptr)
            return;

        for (const auto* origin_link : request._origin_location->origin_links)
        {
            if (origin_link->zone_index < 0) continue;
            const auto* o = zones.at(static_cast<std::size_t>(origin_link->zone_index));
            for (const auto* destination_link : request._destination_location->destination_links)
            {
                if (destination_link->zone_index < 0) continue;
                const auto* d = zones.at(static_cast<std::size_t>(destination_link->zone_index));
                if (_get_operators_in_service_area(scenario, network, o, d, delivery_type, found))
                {
                    out.insert(out.end(), found.begin(), found.end());
                    return;
                }
            }
        }
    }

private:
    template <class Zone>
    static std::int32_t zone_index(const Zone* zone)
    {
        return zone == nullptr ? -1 : static_cast<std::int32_t>(zone->internal_id);
    }
};
// Per-zone, per-thread counters of the ride-hailing system: each matrix is indexed [zone index][thread id] and
// each thread writes only its own column, so no lock is taken.
class TNC_Zone_Statistics
{
public:
    // Sized for every zone and every thread that can call (workers and the main thread).
    TNC_Zone_Statistics(std::size_t zones, std::size_t threads)
        : _access_successes(zones, std::vector<int>(threads, 0)), _egress_successes(_access_successes),
          _access_attempts(_access_successes), _egress_attempts(_access_successes),
          _pickup_wait_sums(zones, std::vector<float>(threads, 0.0f)), _pickup_counts(_access_successes)
    {
    }

    // One first/last-mile request between the zones; a served one as well when the access/egress time is
    // below 59940 s (999 minutes).
    void _log_access_egress_TNC_AND_RIDE(int origin_zone, int destination_zone, float time, int thread)
    {
        const auto o = static_cast<std::size_t>(origin_zone);
        const auto d = static_cast<std::size_t>(destination_zone);
        const auto t = static_cast<std::size_t>(thread);
        if (time < 59940.0f)
        {
            ++_access_successes.at(o).at(t);
            ++_egress_successes.at(d).at(t);
        }
        ++_access_attempts.at(o).at(t);
        ++_egress_attempts.at(d).at(t);
    }

    std::vector<std::vector<int>> _access_successes; // by origin zone
    std::vector<std::vector<int>> _egress_successes; // by destination zone
    std::vector<std::vector<int>> _access_attempts;
    std::vector<std::vector<int>> _egress_attempts;
    // The ride-hailing vehicles' pickup waits (minutes) and pickups, by [zone index][thread].
    std::vector<std::vector<float>> _pickup_wait_sums;
    std::vector<std::vector<int>> _pickup_counts;
};

// The hourly ride-hailing waits (s) by [series][zone index][hour 0..23] that the multimodal search reads under
// tnc_feedback, from the operators' request records, by the record's origin zone and the hour of its reserve
// time (hours past the day count as hour 23):
//   [0] the mean wait of the requests picked up (pickup time - reserve time); a zone-hour without one takes
//       the zone's default wait (`default_waits`, one per zone index);
//   [1] the mean time the requests not yet picked up have waited until `now`; 0 without one.
// A record counts as picked up once its request's final state is in it. Each operator's queue is read under
// its lock; the records must not be updated meanwhile (call it where no vehicle serves a request).
template <class Operator>
std::array<std::vector<std::vector<float>>, 2>
tnc_hourly_waits(const std::vector<Operator*>& operators, const std::vector<float>& default_waits, float now)
{
    const std::size_t zones = default_waits.size();
    std::array<std::vector<std::vector<double>>, 2> sums;
    std::array<std::vector<std::vector<int>>, 2> counts;
    for (std::size_t k = 0; k < 2; ++k)
    {
        sums[k].assign(zones, std::vector<double>(24, 0.0));
        counts[k].assign(zones, std::vector<int>(24, 0));
    }
    for (Operator* op : operators)
    {
        velmora::ScopedLock guard(op->_lock);
        for (const auto& record : op->_request_queue)
        {
            if (record == nullptr || record->origin_zone < 0 ||
                static_cast<std::size_t>(record->origin_zone) >= zones || record->reserve_time < 0.0f ||
                record->reserve_time > now)
                continue;
            const auto zone = static_cast<std::size_t>(record->origin_zone);
            const auto hour = std::min<std::size_t>(static_cast<std::size_t>(record->reserve_time / 3600.0f), 23);
            const bool picked_up = record->pickup_time > 0.0f;
            const std::size_t k = picked_up ? 0 : 1;
            sums[k][zone][hour] += (picked_up ? record->pickup_time : now) - record->reserve_time;
            ++counts[k][zone][hour];
        }
    }
    std::array<std::vector<std::vector<float>>, 2> series;
    for (std::size_t k = 0; k < 2; ++k)
    {
        series[k].assign(zones, std::vector<float>(24, 0.0f));
        for (std::size_t z = 0; z < zones; ++z)
            for (std::size_t h = 0; h < 24; ++h)
                series[k][z][h] = counts[k][z][h] > 0 ? static_cast<float>(sums[k][z][h] / counts[k][z][h])
                                  : k == 0                ? default_waits[z]
                                                          : 0.0f;
    }
    return series;
}

// The operator and service choice of a request. The service choice is a nested logit model per thread over
// the tree: the pooled and the solo side, under each the four- and six-seat nests, under each the standard and
// the luxury service.
template <class MasterType> class TNC_Operator_Chooser_Implementation : public TNC_Operator_Lookup
{
public:
    using Request = typename MasterType::tnc_request_type;
    using Operator = typename MasterType::tnc_operator_type;
    using Service_Option = TNC_Service_Choice_Option_Implementation<MasterType>;
    using Service_Model = Choice_Model_Components::Implementations::NL_Model_Implementation<MasterType>;

    // Costs at or above this bound are never chosen.
    static constexpr float no_cost = 10000000.0f;

    // One model and one current-request slot per thread id; the nest coefficients of the pooled or solo
    // sides and of the seating nests.
    void _Initialize(bool service_choice, float value_of_waiting, float side_coefficient = 1.0f,
                     float seating_coefficient = 1.0f)
    {
        _service_choice = service_choice;
        _value_of_waiting = value_of_waiting;
        // The vehicles' pickup waits go beside the counters the routers keep.
        if (MasterType::network != nullptr) _zone_statistics = MasterType::network->_tnc_statistics();
        const std::size_t threads = velmora::World::Instance()->num_threads() + 1;
        _current_requests.assign(threads, nullptr);
        _service_choice_models = std::vector<Service_Model>(threads);
        _service_options = std::vector<std::deque<Service_Option>>(threads);
        for (std::size_t t = 0; t < threads; ++t)
        {
            auto& options = _service_options[t];
            for (const bool pooled : {true, false})
            {
                Service_Option& side = options.emplace_back(pooled, -1, -1);
                side._nest_coefficient = side_coefficient;
                for (const int seating : {4, 6})
                {
                    Service_Option& seats = options.emplace_back(pooled, -1, seating);
                    seats._nest_coefficient = seating_coefficient;
                    for (const int service : {0, 1})
                        seats._sub_choice_options.push_back(&options.emplace_back(pooled, service, seating));
                    side._sub_choice_options.push_back(&seats);
                }
                _service_choice_models[t]._choice_options.push_back(&side);
            }
        }
    }

    // The operator's generalised cost of a service at that fare: the standard service adds the expected wait
    // at the request's origin zone at the value of waiting, the luxury service takes off the household's
    // income in units of 100000.
    float _Get_Gen_Cost_of_Operator(const Request& request, int service_type, const Operator& op, float fare) const
    {
        if (service_type == 0)
        {
            // Read without inserting: several threads read the map at once.
            const auto wait = op._zone_wait_minutes.find(request._origin_zone);
            const float minutes = wait == op._zone_wait_minutes.end() ? 0.0f : wait->second;
            return fare + minutes * _value_of_waiting;
        }
        if (service_type == 1)
            return fare - request._person->_Household()->properties.income / 100000.0f;
        return fare;
    }

    // Sets the request's operator and service type; with a single candidate the service choice sets the
    // seating and pooling too, else the seating is -1 and the pooling stays.
    template <class Delivery_Type> void _Choose_Operator(Request& request, Delivery_Type delivery_type)
    {
        std::vector<Operator*> candidates;
        _check_for_corner_case_issues_in_zones(*MasterType::scenario, *MasterType::network, request,
                                               delivery_type, candidates);
        if (candidates.empty())
            RAISE_ERROR("libs/tnc_operator/TNC_Operator_Chooser_Methods", 120,
                        "No operator available, but should not have reached here.");
        if (candidates.size() == 1)
        {
            request._operator = candidates.front();
            _Choose_Service(request);
            return;
        }
        Operator* preferred = request._person == nullptr ? nullptr : request._person->tnc_operator;
        bool preferred_serves = false;
        for (const Operator* candidate : candidates)
            preferred_serves = preferred_serves || candidate == preferred;
        if (preferred_serves)
            candidates = {preferred};

        float best = no_cost;
        Operator* chosen = nullptr;
        int service = -1;
        for (Operator* candidate : candidates)
            for (const int s : candidate->_services)
            {
                const float fare = tnc_fare(*candidate, request, s, request._estimated_travel_time,
                                            request._straight_line_distance);
                const float cost = _Get_Gen_Cost_of_Operator(request, s, *candidate, fare);
                if (cost < best)
                {
                    best = cost;
                    chosen = candidate;
                    service = s;
                }
            }
        request._operator = preferred_serves ? candidates.front() : chosen;
        request._service_type = service;
        request._seating_type = -1;
    }

    // Sets the request's pooling, service type and seating type.
    void _Choose_Service(Request& request)
    {
        const bool default_pooling =
            MasterType::network->tnc_operators.at(Types::person).at(0)->_strategies.at(1)->_pooling_available;
        const auto thread = static_cast<std::size_t>(velmora::__thread_id);
        _current_requests.at(thread) = &request;
        if (!_service_choice)
        {
            request._pooled = default_pooling;
            request._service_type = 0;
            request._seating_type = -1;
            _current_requests[thread] = nullptr;
            return;
        }
        Service_Model& model = _service_choice_models.at(thread);
        model._Evaluate_Utilities();
        model._Evaluate_Probabilities();
        const double u = request._person->random_engine.get_rand();
        const Service_Option* chosen = model.template _Choose<Service_Option>(u);
        _current_requests[thread] = nullptr;
        if (chosen == nullptr)
            RAISE_ERROR("libs/tnc_operator/TNC_Operator_Chooser_Methods", 210,
                        "Cannot have no choices made in service choice model.");
        request._pooled = chosen->_pooled;
        request._service_type = chosen->_service_type;
        request._seating_type = chosen->_seating_type;
    }

    TNC_Zone_Statistics* _zone_statistics = nullptr;
    bool _service_choice = false;
    std::vector<Service_Model> _service_choice_models; // by thread id
    std::vector<Request*> _current_requests;           // by thread id; set only inside _Choose_Service
    float _value_of_waiting = 0.0f;                    // money per minute

private:
    std::vector<std::deque<Service_Option>> _service_options; // by thread id: the nodes of each model's tree
};
} // namespace Implementations
} // namespace TNC_Operator_Components
