// The micromobility reader of the supply database: one e-scooter agency per row.
#include "core/Logger.h"
#include "core/Memory_Allocation.h"
#include "core/Random_Engine.h"
#include "io/Supply-odb.h"
#include "micromobility_operations/Micromobility_Agency_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"

namespace Network_Components
{
namespace Implementations
{
using Micromobility_Agency = Micromobility_Agency_Components::Implementations::Micromobility_Agency_Implementation;

// Frees with velmora::Free, matching the velmora::Allocate that creates each agency in the reader
// below.
void Network_Implementation::Micromobility_Agency_Deleter::operator()(Micromobility_Agency* agency) const
{
    velmora::Free(agency);
}

void Network_DB_Reader_Implementation::_read_micromobility_agency_data(db_handle& db)
{
    // Only the list of agency pointers is emptied here, so a second read does not list the
    // agencies of the first one twice.
    _network.micromobility_agencies.clear();
    LogarithmicCountingLogger counter(velmora::Velmora_Logging_Interface::Log(), 1, 0);
    _for_each_row<velmora::io::Micromobility_Agencies>(
        db, "Micromobility_Agencies", [&](const velmora::io::Micromobility_Agencies& row) {
            counter.increment();
            // The owned list keeps each agency alive; the raw pointer taken from it is what the id
            // map and the agency list hold.
            Micromobility_Agency* agency =
                _network.owned_micromobility_agencies.emplace_back(velmora::Allocate<Micromobility_Agency>()).get();
            agency->id = row.agency_id;
            // The index is the counter's count after this row's increment, so agencies are
            // numbered in the order the rows are read.
            agency->index = counter.count;
            // Every agency's engines are seeded from the one global seed, so two runs with the
            // same seed give each agency the same draws.
            agency->_seed_random_engines(GLOBALS::global_re.seed);
            // insert_or_assign lets a repeated agency_id point the map at the later row's agency,
            // while both agencies stay in the list.
            io_maps_ref->micromobility_agency_id_to_ptr.insert_or_assign(row.agency_id, agency);
            _network.micromobility_agencies.push_back(agency);
        });
}
} // namespace Implementations
} // namespace Network_Components
