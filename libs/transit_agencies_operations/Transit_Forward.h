/*
 * Declares these classes without defining them, so transit headers can hold pointers to one
 * another without including each other's headers.
 */
#pragma once
// Classes of the road network and of this library that transit objects refer to by pointer.

namespace Link_Components::Implementations
{
class Link_Implementation;
}
namespace Intersection_Components::Implementations
{
class Intersection_Implementation;
}
namespace Vehicle_Components::Implementations
{
class Vehicle_Implementation;
}
namespace Transit_Agency_Components::Implementations
{
class Transit_Agency_Implementation;
class Transit_Zone_Implementation;
class Transit_Fare_Implementation;
class Transit_Fare_Rule_Implementation;
}
namespace Transit_Route_Components::Implementations
{
class Transit_Route_Implementation;
}
namespace Transit_Pattern_Components::Implementations
{
class Transit_Pattern_Implementation;
}
namespace Transit_Vehicle_Trip_Components::Implementations
{
class Transit_Vehicle_Trip_Implementation;
class Transit_Vehicle_Trip_Event_Implementation;
}
namespace Fleet_Components::Implementations
{
class Transit_Fleet_Implementation;
class Transit_Fleet_Vehicle_Chooser_Implementation;
}

// The model type that every component base here takes as its first template argument; only
// declared, so code that needs its members must include its definition.
struct MasterType_IntegratedModel;
