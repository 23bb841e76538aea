#pragma once
// A parking facility: spaces at one or two directed links, priced by time-of-day rules. Every facility is an
// agent with one event near the end of the run.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Memory_Allocation.h"
#include "core/Simulation_Control.h"
#include "core/by_time.h"
#include "core/units.h"
#include "traffic_simulator/Traffic_Simulator_Forward.h"

struct MasterType_IntegratedModel;
namespace velmora::io
{
class Parking_Records;
}

namespace Parking_Components
{
namespace Types
{
enum class PARKING_TYPE : std::int32_t
{
    GARAGE = 0, // also "airport"
    LOT = 1,    // also "transit"
    STREET = 2,
    METER = 3,
    LOCATION = 4,
    EXTERNAL = 5,
    PARKING_SINK = 6
};

// The type of a "type" text of the Parking table (exact, case-sensitive).
PARKING_TYPE parkingTypeFromString(const std::string& text);

// Prices of one rule by time of day: {entry start, entry end, price} in seconds and dollars, sorted by start.
using Price_Table = by_time<units::currency::dollar_t>;
} // namespace Types

namespace Implementations
{
class Parking_Implementation
    : public velmora::Velmora_Component<MasterType_IntegratedModel,
                                        velmora::TypeList<Parking_Implementation, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
public:
    using Link = Link_Components::Implementations::Link_Implementation;
    using Zone = Zone_Components::Implementations::Zone_Implementation;
    using Vehicle = Vehicle_Components::Implementations::Vehicle_Implementation;

    // How a rule's price applies to the part of a stay that it covers.
    struct Parking_Rule
    {
        std::int32_t parking_rule = 9999;
        std::int32_t rule_type = 0; // 0, 1: flat; 2 per minute; 3 per hour; 4 per day; 5 monthly; 6 yearly
        std::int32_t rule_priority = 9999;
        float min_cost = 0;       // dollars
        float min_duration = 0;   // hours
        float max_duration = 240; // hours
    };

    // One parked or reserved vehicle.
    struct Parking_Info
    {
        Vehicle* vehicle = nullptr;
        float enter_time = -1;           // seconds; -1 while only reserved
        float reserve_time = 0;          // seconds
        float anticipated_duration = -1; // seconds; -1 when parked without a reservation
        bool is_tnc_vehicle = false;
        std::shared_ptr<velmora::io::Parking_Records> parking_record;
        bool escooter_borrowed = false;
    };

    // Where the records of finished stays go; unset, to the run's demand recorder.
    static inline std::function<void(std::shared_ptr<velmora::io::Parking_Records>)> record_sink;
    // A parking row to the sink when one is set, else to the run's demand recorder.
    static void _hand_on_record(std::shared_ptr<velmora::io::Parking_Records> record);

    static constexpr float no_price = 3.4028235e38f; // the facility cannot take the stay

    // An empty facility whose end-of-run event is scheduled three seconds before the last iteration.
    Parking_Implementation();
    ~Parking_Implementation() override = default;

    // The price (dollars) of a stay of `duration` hours from `start` seconds, covered piece by piece by the
    // cheapest applicable rule; no_price when the rules cannot cover it. The vehicle is not read.
    float _get_cost(const Vehicle* vehicle, float start, float duration) const;

    // Reserves a space for a stay of `duration` hours from `start` seconds when parked and reserved vehicles
    // leave one and the stay costs less than 1000; false otherwise. Free spaces do not change.
    bool _Reserve_Parking(Vehicle* vehicle, float start, float duration);
    // Takes the vehicle's first reservation (this very vehicle object) out of the reservations. The caller
    // holds the lock.
    std::shared_ptr<Parking_Info> _is_reserved(const Vehicle* vehicle);
    // The vehicle enters, from its reservation if it has one; a full facility still takes it. While the
    // facility has e-scooters, the driver of a vehicle other than a ride-hailing one is offered one. Always true.
    bool _Park_Vehicle(Vehicle* vehicle);
    // A car driven here for a reservation enters when its reservation is here or a space is left (parked and
    // reserved below capacity); otherwise false and nothing changes.
    bool _Park_Reserved_Vehicle(Vehicle* vehicle);
    // A new parking record for the entry, times out and cost still 0. The caller holds the lock.
    void _initialize_parking_record(const std::shared_ptr<Parking_Info>& info);
    // The vehicle (found itself, else by its id) leaves and its record is handed on; at the end of the run its
    // entry stays for the caller to clear. A vehicle that is not here is logged and changes nothing.
    void _Unpark_Vehicle(Vehicle* vehicle, bool at_end);

    // The end of the run: every parked vehicle leaves and unused reservations are reported.
    static void unpark_at_end(Parking_Implementation* facility, velmora::Event_Response& response);

    std::map<std::int32_t, std::shared_ptr<Parking_Rule>> _rules; // by priority, walked ascending
    std::map<std::int32_t, Types::Price_Table> _pricing;          // by rule id
    std::int32_t _id = -1;
    std::int32_t _index = -1;
    Types::PARKING_TYPE _type = Types::PARKING_TYPE::GARAGE;
    std::int32_t _capacity = 0;
    // Together they occupy the facility: the vehicles in it, in arrival order, and the reservations not yet
    // used, in order of reservation.
    std::vector<std::shared_ptr<Parking_Info>> _parked;
    std::vector<std::shared_ptr<Parking_Info>> _reservations;
    float _close_time = 0; // seconds
    Zone* _zone = nullptr;
    std::vector<Link*> _links; // direction 0 first
    Link* _walk_link = nullptr;
    float _offset = 0;
    float _walk_offset = 0;
    std::int32_t _free_spaces = 0;
    std::int32_t _num_escooters = 0;
    velmora::Spin_Lock _lock{0};

private:
    // _Park_Vehicle's work; the caller holds the lock.
    void _park(Vehicle* vehicle);
    // The entry's vehicle leaves: spaces and e-scooters back, its record completed and handed on. The caller
    // holds the lock and removes the entry.
    void _release(const std::shared_ptr<Parking_Info>& entry, bool at_end);
};
} // namespace Implementations
} // namespace Parking_Components
