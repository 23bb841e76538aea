#pragma once
// The strategies' worker agent: a registered agent type whose manager the scenario sizes to one object per
// block. Nothing schedules it; it has no events of its own.
#include "core/Memory_Allocation.h"

namespace TNC_Operator_Components
{
namespace Implementations
{
template <class MasterType>
class TNC_Strategy_Worker_Implementation
    : public velmora::Velmora_Component<
          MasterType, velmora::TypeList<TNC_Strategy_Worker_Implementation<MasterType>, velmora::NULLTYPE>,
          velmora::Execution_Object>
{
};
} // namespace Implementations
} // namespace TNC_Operator_Components
