/*
 * Declares the e-scooter fleet type, which passes itself to the Fleet_Implementation base in a
 * one-entry type list and adds a fleet number (0 until set) and its own random engine. Copy
 * construction and copy assignment are deleted, so each fleet object holds its engine alone.
 */
#pragma once
// A fleet of e-scooters, with its own random engine.
#include "core/Random_Engine.h"
#include "micromobility_operations/Micromobility_Forward.h"
#include "transit_agencies_operations/Fleet_Implementation.h"

namespace Fleet_Components
{
namespace Implementations
{
class Micromobility_Fleet_Implementation
    : public Fleet_Implementation<velmora::TypeList<Micromobility_Fleet_Implementation, velmora::NULLTYPE>>
{
public:
    Micromobility_Fleet_Implementation() = default;
    ~Micromobility_Fleet_Implementation() override = default;
    Micromobility_Fleet_Implementation(const Micromobility_Fleet_Implementation&) = delete;
    Micromobility_Fleet_Implementation& operator=(const Micromobility_Fleet_Implementation&) = delete;

    std::int32_t fleet_id = 0;
    RNG_Components::Implementations::RandomEngine random_engine;
};
} // namespace Implementations
} // namespace Fleet_Components
