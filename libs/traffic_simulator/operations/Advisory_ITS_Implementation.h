#pragma once
// Roadside information devices of the traffic management centre: variable word signs, variable speed signs
// and highway advisory radios. A device keeps the events that were on at the centre's last step and those it
// shows; nothing of its database row.
#include <vector>

#include "core/Memory_Allocation.h"
#include "traffic_simulator/operations/Network_Event_Implementation.h"

namespace Advisory_ITS_Components
{
namespace Types
{
using Network_Event_Manager = Network_Event_Components::Implementations::Network_Event_Manager_Implementation;
// The event type the manager lists events of every kind under.
using Network_Event = Network_Event_Manager::Event;
} // namespace Types

namespace Implementations
{
// The common base, instantiated once per device kind: each kind is a data component of its own.
template <typename Kind>
class Simple_Advisory_ITS
    : public velmora::Velmora_Component<velmora::NULLTYPE, velmora::TypeList<Kind, velmora::NULLTYPE>,
                                        velmora::Data_Object>
{
public:
    // Pointers only: the events belong to their own managers and may have ended since the centre's last step.
    std::vector<Types::Network_Event*> current_events;
    std::vector<Types::Network_Event*> displayed_events;
};
} // namespace Implementations
} // namespace Advisory_ITS_Components

namespace Variable_Message_Sign_Components::Implementations
{
// One per VMS row: shows every event that is on.
class Variable_Word_Sign
    : public Advisory_ITS_Components::Implementations::Simple_Advisory_ITS<Variable_Word_Sign>
{
};
// One per VSS row: shows nothing.
class Variable_Speed_Sign
    : public Advisory_ITS_Components::Implementations::Simple_Advisory_ITS<Variable_Speed_Sign>
{
};
} // namespace Variable_Message_Sign_Components::Implementations

namespace Advisory_Radio_Components::Implementations
{
// One per HAR row: broadcasts the weather events that are on.
class Highway_Advisory_Radio
    : public Advisory_ITS_Components::Implementations::Simple_Advisory_ITS<Highway_Advisory_Radio>
{
};
} // namespace Advisory_Radio_Components::Implementations
