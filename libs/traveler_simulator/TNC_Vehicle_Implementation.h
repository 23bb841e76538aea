#pragma once
// A ride-hailing vehicle: a vehicle of one operator's fleet that carries travellers and deliveries between
// pickups and drop-offs and, between such runs, goes charging, to service or cleaning, repositions or waits
// idle. Every step of its life is a change of status plus the re-arming of its one event handler,
// move_TNC_in_network, at a fixed sub-iteration:
//
//    90 pickup (status 1)          92 drop-off (status 2)        94 repositioning departure (status 4)
//    95 idle stay (status 0)      100 arrival at the end of a route
//   101/104/106/107 departure to a charger, service, cleaning or parking (status 5/6/7/8)
//   102/103/105/108 idle decisions: charging, service, cleaning, repositioning
//
// The operations are defined by concern in the headers included at the end of this one.
//
// What it reads of its master type:
//   MasterType  scenario, network (zones_by_index, zones, ev_charging_stations), tnc_request_type,
//               routing_type, activity_location_type, link_type
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Memory_Allocation.h"
#include "core/Random_Engine.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Control.h"
#include "io/Demand-odb.h"
#include "repository/Spatial_Index.h"
#include "tnc_operator/TNC_Operator_Implementation.h"
#include "tnc_operator/TNC_Request_Implementation.h"
#include "tnc_operator/TNC_Strategy_Interface.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "traffic_simulator/services/EV_Charging_Station_Implementation.h"
#include "traffic_simulator/services/Parking_Implementation.h"
#include "traveler_simulator/EV_Powertrain_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace Vehicle_Components
{
namespace Types
{
enum TNC_Status : int
{
    IDLE = 0,
    TO_PICKUP = 1,
    TO_DROPOFF = 2,
    CANCELLED = 3,
    REPOSITIONING = 4,
    TO_CHARGING = 5,
    TO_SERVICE = 6,
    TO_CLEANING = 7,
    TO_PARKING = 8,
    OFF_SHIFT = -999
};

// The purpose of a vehicle leg; plans and trip records hold it negated.
enum Type_Vehicle_TNC_Action : int
{
    PICKUP = 1,
    DROPOFF = 2,
    REPOSITION = 3,
    CHARGING = 4,
    SERVICE = 5,
    CLEANING = 6,
    PARKING = 7
};

// 'p' pickup, 'd' drop-off; anything else is fatal.
inline Type_Vehicle_TNC_Action getTNCStateFromChar(char type)
{
    if (type == 'p') return PICKUP;
    if (type == 'd') return DROPOFF;
    RAISE_ERROR("libs/tnc_operator/TNC_Operator_Types", __LINE__, "Should we support other end of day dump?");
}

// One pending pickup or drop-off.
template <class MasterType>
struct PU_DO_Info
{
    using Request = TNC_Operator_Components::Implementations::TNC_Request_Implementation<MasterType>;
    using Location = typename MasterType::activity_location_type;
    using Link = typename MasterType::link_type;

    Request* request = nullptr;
    char type = 'p'; // 'p' pickup, 'd' drop-off
    Location* origin_location = nullptr; // a drop-off has the drop-off location at both ends
    Location* destination_location = nullptr;
    Link* origin_link = nullptr;
    Link* destination_link = nullptr;
    float time = -1;        // a drop-off: when it was added (the pickup time)
    float delay = 0;        // s, the request's delay so far
    float delay_share = 0;  // % of the request's estimated travel time
    float estimated_leg_time = 0; // s, estimated arrival of the drop-off leg
    std::int32_t value = -1; // a drop-off: the number of run plans when the pickup was made
};

// One stop of a planned order; the same label may sit in the R-tree and in both orders.
template <class MasterType>
struct CSP_Label
{
    using Request = TNC_Operator_Components::Implementations::TNC_Request_Implementation<MasterType>;
    using Location = typename MasterType::activity_location_type;
    using Link = typename MasterType::link_type;

    Request* request = nullptr;
    char type = 'p';
    PU_DO_Info<MasterType>* info = nullptr; // the pending record of the stop, when it has one
    Location* location = nullptr;
    Link* link = nullptr;
};

// What the end-of-run decisions read of a human driver's shift.
struct Driver_Shift
{
    float shift_start = 0;         // h
    float target_income = 0;       // dollars
    float shift_length = 0;        // h
    float reposition_interval = 0; // s
};
} // namespace Types

namespace Implementations
{
template <class MasterType>
class TNC_Vehicle_Implementation
    : public velmora::Velmora_Component<
          MasterType, velmora::TypeList<TNC_Vehicle_Implementation<MasterType>, velmora::NULLTYPE>,
          velmora::Execution_Object>,
      public Vehicle_Implementation
{
public:
    using Request = TNC_Operator_Components::Implementations::TNC_Request_Implementation<MasterType>;
    using Operator = TNC_Operator_Components::Implementations::TNC_Operator_Implementation<MasterType>;
    using Strategy = TNC_Operator_Components::Implementations::TNC_Strategy_Implementation<MasterType>;
    using Location = typename MasterType::activity_location_type;
    using Link = typename MasterType::link_type;
    using Station = EV_Charging_Station_Components::Implementations::EV_Charging_Station_Implementation;
    using Parking = Parking_Components::Implementations::Parking_Implementation;
    using Movement_Plan = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;
    using Zone = Zone_Components::Implementations::Zone_Implementation;
    using Status = Types::TNC_Status;
    using Action = Types::Type_Vehicle_TNC_Action;
    using Info = Types::PU_DO_Info<MasterType>;
    using Label = Types::CSP_Label<MasterType>;
    using Label_Ptr = std::shared_ptr<Label>;
    using Order = std::deque<Label_Ptr>;
    using Trip_Record = velmora::io::TNC_Trip;
    using Point = boost::geometry::model::point<float, 2, boost::geometry::cs::cartesian>;
    using Rtree = boost::geometry::index::rtree<std::pair<Point, Label_Ptr>, boost::geometry::index::quadratic<16, 4>>;
    // Request id -> whether its pickup is ordered (or it is on board).
    using Picked_Map = std::unordered_map<std::int32_t, bool>;

    // Its arrival at the end of a route leads to its sub-iteration-100 event.
    TNC_Vehicle_Implementation()
    {
        is_tnc_vehicle = true;
        unload_hook = [](Vehicle_Implementation* vehicle) {
            static_cast<TNC_Vehicle_Implementation*>(vehicle)->_arrival_event();
        };
    }
    ~TNC_Vehicle_Implementation() override = default;

    // --- State and event loop (TNC_Vehicle_Event_Loop.h) ---

    // The one event handler; afterwards the used plans are released when due.
    static void move_TNC_in_network(TNC_Vehicle_Implementation* self, velmora::Event_Response& response);
    // Arrival at the end of the current route.
    void tnc_unload_callback();
    // Loads the arrival (sub-iteration 100) in the current iteration; the vehicle part's unload calls it.
    void _arrival_event();
    // Departure towards a charger, service or cleaning station or a parking facility (statuses 5 to 8).
    void _tnc_goes_to_xxx();
    // End of a stop; with no stop left, end of the run.
    void _tnc_complete_trip();
    void _tnc_idle_stay();
    void _decisions_at_end_of_trip();
    // Whether a human driver ends the shift after a run, by the hour now, the shift's end and the simulation's
    // end (hours) and the revenue earned; otherwise the driver repositions.
    static bool _driver_goes_off_shift(float hour, float end_of_shift, float end_of_simulation, float revenue,
                                       float target_income);
    // The zone number (index in the network's zone list) of the current location, else of the current link.
    std::int32_t _get_current_zone_id() const;
    // False, after logging both statuses, raising "Status do not match subiteration.".
    void _check_status(Status required) const;
    // As a station sees it: a ride-hailing vehicle leaving its charger or its service bay stays there, free
    // for the dispatcher.
    void _end_charging() override;
    void _end_servicing() override;
    // Queued at the station, as a station sees it (powertrain, record, link to the station).
    void _prepare_for_station(Station* station);
    // Frees the plans of completed runs at most once an hour of simulated time.
    void _release_used_plans();
    // Loads move_TNC_in_network at the stored next revision.
    void _load_next_event();
    // The stored next revision is "none".
    bool _has_no_next_event() const;
    void _set_no_next_event();
    // The stored next revision := (iteration of now + seconds, sub-iteration).
    void _set_next_event(float seconds, std::uint32_t sub_iteration);
    // The vehicle part's router as the master type's router type, which is complete where the vehicle is
    // instantiated.
    typename MasterType::routing_type* _router() const
    {
        return static_cast<typename MasterType::routing_type*>(router);
    }
    // The router and the vehicle let go of the current plan (the run's plans keep it); a route event still
    // pending for it is withdrawn.
    void _drop_plan();
    // The stored next event becomes none and the vehicle leaves the engine's schedule.
    void _withdraw_next_event();
    // Operator strategy entry; missing entries are range errors.
    Strategy* _strategy(std::size_t entry) const;

    // --- Stop list and shared-ride ordering (TNC_Vehicle_Stop_List.h) ---

    void _add_to_pickup_dropoff_list(Request* request, char type, Location* origin, Location* destination,
                                     std::int32_t value);
    void _add_to_pickup_dropoff_list(Request* request, char type, Link* origin, Link* destination,
                                     std::int32_t value);
    void _remove_from_pickup_dropoff_list(Request* request, char type, char second);
    void _create_rtree_of_pickups_and_dropoffs(Rtree& rtree, const std::vector<Request*>* new_requests,
                                               Picked_Map& picked);
    void _get_new_order(Rtree& rtree, Order& order, Picked_Map& picked);
    void _create_temp_shared_route();
    void _check_shared_routing();
    void _decide_pickup_or_dropoff_next();
    float _approx_range_needed();
    void _stop_drs_on_service_check();

    // --- Serving pickups and drop-offs (TNC_Vehicle_Serving.h) ---

    void _tnc_schedule_traveler_pickup();
    void _tnc_schedule_traveler_dropoff();
    // The request of the front stop (the order's first label, else the first pending drop-off), read under
    // the stop-list lock; none without a stop.
    Request* _front_request();
    // A traveller waiting for this vehicle has reached the pickup: a vehicle dwelling there for the
    // traveller's request finishes the pickup one second later.
    void _traveler_at_pickup(Request* request);
    // A traveller gives up before the pickup: the request leaves the stops and the vehicle goes on with
    // what remains from where it stands.
    void _withdraw_request(Request* request);
    // After the front pickup is cancelled: with stops left the next one is decided, else the run ends.
    void _go_on_after_cancellation();
    void _skipping_pickup_or_dropoff(char type);
    void _tnc_traveler_pickup();  // sub-iteration 90
    void _tnc_traveler_dropoff(); // sub-iteration 92
    void _start_and_wait_to_pickup_on_unload();
    void _finish_pickup();
    void _finish_dropoff();
    void _remove_from_occupant_list();
    // Called by the link move while tnc_enroute_switch is set.
    void _tnc_enroute_switching() override;
    void _stitch_movement_plans();

    // --- Charging, service, cleaning and repositioning trips (TNC_Vehicle_Service_Trips.h) ---

    void _tnc_schedule_charging_trip(bool from_event, Station* station = nullptr);
    void _tnc_schedule_service_trip(Station* station = nullptr);
    void _tnc_schedule_clean_service_trip(Station* station = nullptr);
    void _tnc_schedule_reposition_trip(Location* target);
    bool _service_hour_check();
    void _driver_reposition_decision();

    // --- Trips, records and revenue (TNC_Vehicle_Trips.h) ---

    void _create_tnc_trip_record();
    void _create_tnc_movement_plan(Action purpose, Location* destination);
    void _create_tnc_movement_plan(Action purpose, Link* destination);
    // Both forms: a new plan from the current location to the destination, routed in the next second.
    void _make_tnc_movement_plan(Action purpose, Location* destination, Link* destination_link);
    void _extract_tnc_trip_info_from_movement_plan(Action purpose);
    void _store_revenue_earned();

    // --- End of the simulated day (TNC_Vehicle_Trips.h) ---

    bool _check_for_end_of_simulation(std::int32_t artificial_trip_code) const;
    // True when it has taken over the next event; the caller then loads none.
    bool _short_circuit_at_eod();
    void _dump_planned_trips_at_end();

    // --- State ---
    // Of the vehicle part it uses vehicle_id, write_trajectory, has_artificial_trip, ev_powertrain, router,
    // movement_plan, vehicle_record and current_location (where the vehicle is or last stopped).

    bool pickup_reached = false;
    bool dropoff_reached = false;
    std::vector<Request*> onboard_requests;
    Status status = Types::IDLE;
    std::deque<std::int32_t> onboard_party_sizes; // in pickup order; their sum is the load
    std::deque<std::int32_t> pending_party_sizes; // new pickups at the front
    Link* current_link = nullptr;
    Location* destination_location = nullptr;
    Link* destination_link = nullptr;
    float seats = 0;
    std::deque<Info*> pickup_list;  // new ones at the front
    std::deque<Info*> dropoff_list; // new ones at the back
    velmora::Spin_Lock stop_list_lock{0};
    // Taken by the travellers' movers that wake the vehicle or withdraw a request (several may act on one
    // vehicle in the same step); the stop-list lock may be taken while it is held, never the reverse.
    velmora::Spin_Lock traveller_lock{0};
    std::int32_t tot_pickups = 0;
    std::int32_t tot_dropoffs = 0;
    float last_dropoff_time = 0;
    std::int32_t completed_runs = 0;
    std::int32_t release_counter = 0; // completed runs whose plans have been released
    std::int32_t trip_id_counter = 0; // TNC_trip_id of the current run's records
    float last_release_time = 0;
    velmora::Revision next_event_revision = no_event();
    RNG_Components::Implementations::RandomEngine random_engine;
    std::vector<Movement_Plan*> plans_to_release;
    bool ride_sharing_available = true;
    std::deque<Movement_Plan*> run_plans; // a stop on the own link adds a null entry
    Order pickup_and_dropoff_order;       // front: the next stop
    Order temporary_order;
    bool routing_recheck = false;
    float battery_capacity = 0;
    float remaining_energy = 0;
    Station* charging_station = nullptr;
    std::int32_t charging_trips = 0;
    Station* service_station = nullptr;
    std::int32_t maintenance_trips = 0;
    std::int32_t cleaning_trips = 0;
    float service_hour = 0; // h
    Parking* parking_facility = nullptr;
    std::int32_t parking_trips = 0;
    std::int32_t enroute_switches = 0;
    // The en-route switch flag is the vehicle part's tnc_enroute_switch, which its link move reads.
    bool at_stop = false;
    bool dumping_at_end = false; // serving every stop left at the end of the day
    std::int32_t num_same_OD_trips = 0;
    Operator* tnc_operator = nullptr;
    Location* lookahead_end_location = nullptr;
    Link* lookahead_end_link = nullptr;
    bool human_driver = false;
    Types::Driver_Shift driver_shift;
    std::map<std::int32_t, float> revenue_by_zone; // zone number -> dollars
    std::int32_t driver_reloc_type = 0;             // repositioning rule 1 or 2
    float last_repositioning_time = 0;
    std::deque<std::shared_ptr<Trip_Record>> trip_records; // the current run's

    std::int32_t tnc_index = -1; // position in the operator's fleet

    // {sub-iteration 0xFFFFFFFF, the run's number of iterations}.
    static velmora::Revision no_event();
};
} // namespace Implementations
} // namespace Vehicle_Components

#include "traveler_simulator/TNC_Vehicle_Event_Loop.h"
#include "traveler_simulator/TNC_Vehicle_Trips.h"
#include "traveler_simulator/TNC_Vehicle_Stop_List.h"
#include "traveler_simulator/TNC_Vehicle_Serving.h"
#include "traveler_simulator/TNC_Vehicle_Service_Trips.h"
