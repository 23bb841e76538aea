#pragma once
// The person's movement agent: carries the person through one trip at a time. It gathers pre-trip
// information, has the trip routed, starts it (a car trip, a multimodal trip, a ride-hailing or an e-scooter
// trip) or lets the person arrive without simulation, and follows the trip to its arrival. Each concern's
// operations are defined in a header of their own, included at the end.
#include <cstdint>
#include <vector>

#include "core/Memory_Allocation.h"
#include "core/Random_Engine.h"
#include "core/Simulation_Control.h"
#include "activity_simulator/Activity_Simulator_Types.h"
#include "routing/Routable_Agent_Implementation.h"
#include "traffic_simulator/Traffic_Simulator_Forward.h"
#include "traveler_simulator/Micromobility_Vehicle_Implementation.h"
#include "traveler_simulator/Person_Mover_Base.h"
#include "traveler_vocabulary/Traveler_Simulator_Types.h"

namespace Person_Components::Implementations
{
template <class MasterType>
class Person_Mover_Implementation
    : public velmora::Velmora_Component<
          MasterType, velmora::TypeList<Person_Mover_Implementation<MasterType>, velmora::NULLTYPE>,
          velmora::Execution_Object>,
      public Person_Mover_Base,
      public Vehicle_Components::Implementations::Micromobility_Rider
{
public:
    using Self = Person_Mover_Implementation<MasterType>;
    using Person = typename MasterType::person_type;
    using Movement_Plan = typename MasterType::movement_plan_type;
    using Link = typename MasterType::link_type;
    using Vehicle = typename MasterType::vehicle_type;
    using Activity_Location = typename MasterType::activity_location_type;
    using TNC_Request = typename MasterType::tnc_request_type;
    using Activity_Plan = typename MasterType::activity_plan_state_type;
    using Weather_Event = Network_Event_Components::Implementations::Weather_Network_Event;
    using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;
    using Leg_Status = Person_Components::Types::Movement_Status_Keys;
    using Scooter = Vehicle_Components::Implementations::Micromobility_Vehicle_Implementation;

    // The trip's state, in this order; the members the car reads are the base's: the movement plan (after
    // the owner), movement started (is_moving), tour mode (leave_home_mode), the parking facility, the planned
    // parking facility (reserved_parking_facility), the parking search lead and the e-scooter parking access.
    Person* parent_person = nullptr;
    // Set by a replanning; cleared with is_moving on arrival.
    bool replanned = false;
    bool artificial_arrival_pending = false;
    float artificial_arrival_time = 0; // seconds
    // A weather event hit the trip's destination zone.
    bool informed_by_network_event = false;
    // The person's car parked away from the person, and the walk link from which it is reached.
    Link* parked_car_drive_link = nullptr;
    Link* parked_car_walk_link = nullptr;
    Vehicle* parked_vehicle = nullptr;
    // The mover's next own event: the end of the run and -1 when none is due.
    float next_event_time = 0;
    std::int32_t next_sub_iteration = -1;
    // One per transit agency, reset when a multimodal movement starts.
    std::vector<std::int32_t> agency_counters;
    std::vector<float> agency_times;
    std::vector<std::int32_t> boarding_fare_zones; // -1: no boarding with the agency
    bool seated_on_last_ride = false;
    bool standing_on_last_ride = false;
    // The first/last-mile leg under way: trajectory positions where it starts and ends, -1 when none.
    std::int32_t fmlm_end_index = -1;
    std::int32_t fmlm_start_index = -1;
    float fmlm_start_time = 0;
    TNC_Request* tnc_request = nullptr; // the person's open ride-hailing request

    // Where the mover's runtime errors say they come from.
    static constexpr const char* mover_source_path = "libs/activity_simulator/Person_Mover_Methods";

    Movement_Plan* _Movement_Plan() const { return static_cast<Movement_Plan*>(movement_plan); }
    // The scooter's rider: the trip's plan and the unit the person has reached.
    Scooter::Movement_Plan* _rider_movement_plan() override { return movement_plan; }
    std::int32_t _rider_unit_index() override
    {
        return movement_plan != nullptr ? static_cast<std::int32_t>(movement_plan->current_position) : -1;
    }
    // The activity the trip leads to; null for a trip of no activity.
    Activity_Plan* _Activity_Plan() const
    {
        return movement_plan != nullptr ? static_cast<Activity_Plan*>(_Movement_Plan()->activity_plan) : nullptr;
    }
    // The zone of the trip's origin location, else of its origin link; null when neither.
    auto* _Origin_Zone() const
    {
        const Movement_Plan* plan = _Movement_Plan();
        if (plan->origin_location != nullptr)
            return plan->origin_location->zone;
        return plan->origin_link != nullptr ? MasterType::network->find_zone(plan->origin_link->zone) : nullptr;
    }
    // The person's id as the Person rows give it; -1 without a row.
    std::int32_t _Person_Id() const
    {
        return parent_person->person_record != nullptr ? parent_person->person_record->id : -1;
    }

    // --- Event handling and departure ---
    static void Movement_Event_Controller(Self* mover, velmora::Event_Response& response);
    void _Schedule_Load_Event(velmora::Time_Step step, int sub_iteration);
    void _Do_Pretrip_Information_Acquisition();
    // The new start time of the activity when the event sends the person elsewhere, else 0.
    float _Evaluate_Network_Event_sfinae(Weather_Event* event);
    void _Do_Pretrip_Routing();
    void _Replan_Movement(bool taxi, bool walk_transit, bool park_and_ride, bool tnc_and_ride, bool micromobility);
    void _Do_Movement();
    // Hands the earliest trip of the person's schedule to the mover when it is free, or in place of a later
    // trip (or of `removed`, a trip that left the schedule) it still waits for.
    void _Schedule_Next_Trip(const Movement_Plan* removed = nullptr);
    // The first household car that nobody holds and that stands free (status 0 or 3); null when none.
    Vehicle* _Free_Household_Vehicle() const;

    // --- Arrival and parking legs ---
    Activity_Location* _Arrive_At_Destination();
    void _Schedule_Artificial_Arrival_Event();
    void _plan_for_parking_at_destination();
    bool _check_if_parked_at_destination() override;
    // The facility's question, with the vetoes drawn from the person's stream.
    bool _use_escooter_for_parking_access() override
    {
        return _use_escooter_for_parking_access(parent_person->random_engine);
    }
    // The same question with the vetoes drawn from `draws`.
    bool _use_escooter_for_parking_access(RNG_Components::Implementations::RandomEngine& draws);
    void _walk_to_parking_lot();
    void _person_unparking();

    // --- Multimodal movement, transit and rerouting ---
    void _Do_Multimodal_Movement();
    static void move_persons_in_multimodal_network_conditional(Self* mover, velmora::Event_Response& response);
    void _schedule_person_movements_in_multimodal_network();
    void _person_action_at_beginning_of_link();
    void _person_waiting_at_beginning_of_link();
    void _move_multimodal_person_to_next_link();
    void _person_switching_to_transit() override;
    void _person_alighting_transit_vehicle(int offset);
    void _person_trajectory_update() override;
    void _person_rerouting(int code);
    void _log_bad_fmlm_and_reroute(int code);
    void _fmlm_transfer_updates();
    // Pieces of the above: a ride-hailing or e-scooter first/last mile starting on link `first` (the next
    // unit's), the arrival at the end of the trip, and leaving the waiting list of the current stop.
    void _start_first_last_mile_ride(Link* first, float now);
    void _start_escooter_first_last_mile(float now);
    void _arrive_by_multimodal_trip(float now);
    // The search parameters of the person's multimodal searches: the car's cost per mile, the value of time
    // and the trip's gap.
    velmora::Routable_Agent_Implementation _search_agent() const;
    void _leave_waiting_list();

    // --- Ride-hailing and e-scooter legs ---
    void _schedule_person_movements_using_TNC(Movement_Plan* plan);
    // A ride-hailing request of the person between the two places, with the seconds it is expected to take;
    // the TAXI trip and the first/last-mile leg build theirs with it.
    TNC_Request* _make_tnc_request(Activity_Location* origin, Link* origin_link, Activity_Location* destination,
                                   Link* destination_link, float estimated_travel_time, Mode mode,
                                   float request_time);
    // Records the request, has an operator chosen and assigns it; without an operator the run stops.
    void _hand_over_tnc_request(TNC_Request* request);
    void _person_boarded_tnc();
    void _person_deboarded_tnc();
    void _person_arrived_after_tnc();
    // The person reaches the pickup (sub-iteration 98): a vehicle dwelling there for the request is woken.
    void _wait_for_tnc_pickup();
    // The person gives up before the pickup (sub-iteration 24): the request is withdrawn from its vehicle.
    void _withdraw_tnc_request();
    void _schedule_person_movements_using_micromobility(Movement_Plan* plan);
    // Seconds the scooter trip takes.
    float _person_boarded_escooter(Person* person);
    void _person_arrived_after_escooter();

    // --- Walking and biking legs ---
    // Builds the leg between two locations or two links, splices it into the trip and returns its seconds.
    float _Get_Walking_Trajectory_and_TTime(Activity_Location* from, Activity_Location* to, Leg_Status status);
    float _Get_Walking_Trajectory_and_TTime(Link* from, Link* to, Leg_Status status);
    // Both forms: the leg between the two points (x, y in metres), routed by `route` (plan, router) when the
    // walk router is on.
    template <class Route>
    float _Walk_Leg(float x1, float y1, float x2, float y2, Leg_Status status, const Route& route);
};
} // namespace Person_Components::Implementations

#include "activity_simulator/Person_Mover_Departure.h"
#include "activity_simulator/Person_Mover_Walk_Legs.h"
#include "activity_simulator/Person_Mover_Arrival.h"
#include "activity_simulator/Person_Mover_Multimodal.h"
#include "activity_simulator/Person_Mover_Services.h"
