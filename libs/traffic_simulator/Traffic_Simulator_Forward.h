/*
 * Declares, without defining them, the classes that traffic headers hold by pointer or reference.
 * Headers can then name them without including their definitions. Any code that reaches a member
 * or needs a size must include the full definition. Each declaration must keep the namespace and
 * kind (class, struct or template) of its definition, or the two name different types.
 */
#pragma once
// Classes that the network, its links and intersections refer to by pointer and that other components define.
#include "transit_agencies_operations/Transit_Forward.h"

namespace velmora::io
{
class Link_Overrides;
}
namespace Vehicle_Components::Implementations
{
class Vehicle_Implementation;
}
namespace Network_Event_Components::Implementations
{
class Weather_Network_Event;
class Accident_Network_Event;
class Network_Event_Manager_Implementation;
}
namespace Traffic_Management_Center_Components::Implementations
{
class Simple_TMC;
}
namespace Intersection_Control_Components::Implementations
{
class Intersection_Control_Implementation;
class Approach_Implementation;
}
namespace Parking_Components::Implementations
{
class Parking_Implementation;
}
namespace Activity_Location_Components::Implementations
{
class Activity_Location_Implementation;
}
namespace Zone_Components::Implementations
{
class Zone_Implementation;
}
namespace Sensor_Components::Implementations
{
class Road_Side_Unit_Implementation;
class Traffic_Sensor_Implementation;
}
namespace Micromobility_Agency_Components::Implementations
{
class Micromobility_Agency_Implementation;
}
namespace EV_Charging_Station_Components::Implementations
{
class EV_Charging_Station_Implementation;
}
// Declared at global scope, outside every namespace, so its definition must be a global struct of
// the same name.
struct MasterType_IntegratedModel;
namespace TNC_Operator_Components::Implementations
{
// A template's forward declaration must repeat the defining template's parameter list, here one
// type parameter.
template <class MasterType> class TNC_Operator_Implementation;
class TNC_Zone_Statistics;
}
namespace Ramp_Metering_Components::Implementations
{
class Ramp_Metering_Implementation;
}
namespace Routing_Components::Implementations
{
class Routable_Network_Implementation;
struct Routable_Network_Settings;
}
namespace Network_Skimming_Components::Implementations
{
class Basic_Network_Skimming_Implementation;
}
namespace Link_Components::Implementations
{
class Link_Implementation;
}
namespace Turn_Movement_Components::Implementations
{
class Movement_Implementation;
}
namespace Intersection_Components::Implementations
{
class Intersection_Implementation;
}
