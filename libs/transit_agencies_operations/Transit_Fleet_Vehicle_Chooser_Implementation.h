#pragma once
// Picks the vehicles of a transit fleet; knows its fleet.
#include "core/Memory_Allocation.h"
#include "transit_agencies_operations/Transit_Forward.h"

namespace Fleet_Components
{
namespace Implementations
{
class Transit_Fleet_Vehicle_Chooser_Implementation
    : public velmora::Velmora_Component<
          MasterType_IntegratedModel, velmora::TypeList<Transit_Fleet_Vehicle_Chooser_Implementation, velmora::NULLTYPE>,
          velmora::Data_Object>
{
public:
    explicit Transit_Fleet_Vehicle_Chooser_Implementation(Transit_Fleet_Implementation* owner) : fleet(owner) {}
    ~Transit_Fleet_Vehicle_Chooser_Implementation() override = default;

    Transit_Fleet_Implementation* fleet;
};
} // namespace Implementations
} // namespace Fleet_Components
