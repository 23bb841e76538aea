#pragma once
// Freight agents that the model registers without giving them any behaviour: truck tour generation and the
// adaptive large neighbourhood search of delivery tours. No object of either is created.
#include "core/Memory_Allocation.h"

struct MasterType_IntegratedModel;

namespace Freight_Components
{
namespace Implementations
{
class Truck_Tour_Generation_Implementation
    : public velmora::Velmora_Component<
          MasterType_IntegratedModel,
          velmora::TypeList<Truck_Tour_Generation_Implementation, velmora::NULLTYPE>,
          velmora::Execution_Object>
{
};

class ALNS_Implementation
    : public velmora::Velmora_Component<MasterType_IntegratedModel,
                                        velmora::TypeList<ALNS_Implementation, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
};
} // namespace Implementations
} // namespace Freight_Components
