#pragma once
// Classes of the road network, of this library and of the traveller model (the scooter vehicle) that
// micromobility objects refer to by pointer.

namespace Link_Components::Implementations
{
class Link_Implementation;
}
namespace Activity_Location_Components::Implementations
{
class Activity_Location_Implementation;
}
namespace Micromobility_Agency_Components::Implementations
{
class Micromobility_Agency_Implementation;
}
namespace Vehicle_Components::Implementations
{
class Micromobility_Vehicle_Implementation;
}

struct MasterType_IntegratedModel;
