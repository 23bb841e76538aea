#pragma once
// The default bus fleet of a transit agency, with its vehicle chooser.
#include <memory>

#include "transit_agencies_operations/Fleet_Implementation.h"
#include "transit_agencies_operations/Transit_Fleet_Vehicle_Chooser_Implementation.h"

namespace Fleet_Components
{
namespace Implementations
{
class Transit_Fleet_Implementation
    : public Fleet_Implementation<velmora::TypeList<Transit_Fleet_Implementation, velmora::NULLTYPE>>
{
public:
    Transit_Fleet_Implementation() = default;
    ~Transit_Fleet_Implementation() override = default;
    Transit_Fleet_Implementation(const Transit_Fleet_Implementation&) = delete;
    Transit_Fleet_Implementation& operator=(const Transit_Fleet_Implementation&) = delete;

    // A new chooser, no vehicle, and the record of fleet 0 "Default transit bus fleet".
    void _Initialize();

    std::unique_ptr<Transit_Fleet_Vehicle_Chooser_Implementation> vehicle_chooser;
};
} // namespace Implementations
} // namespace Fleet_Components
