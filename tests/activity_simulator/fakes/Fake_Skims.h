#pragma once
// Skims filled in code for the harness network: the network's skimming object with one table per interval,
// whose records are set by zone pair. Travel times, LOS records and generalised-cost statistics then come
// from the network's own queries. Calls are not recorded: the network asks its skims directly.
#include <cstdint>

#include "traffic_simulator/Skim_Test_Support.h"
#include "traffic_simulator/network/Network_Implementation.h"

namespace person_test
{
class Fake_Skims
{
public:
    using Skimming = Network_Skimming_Components::Implementations::Basic_Network_Skimming_Implementation;
    using LOS = Skimming::LOS;
    using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;

    // Tables of interval_minutes each (1440: one for the day), every time unset (no connection).
    explicit Fake_Skims(Network_Components::Implementations::Integrated_Network_Implementation& network,
                        std::int32_t interval_minutes = 1440)
        : network(network)
    {
        skim_test::register_skim_components();
        Network_Skimming_Components::Types::Skim_Settings settings;
        settings.skim_interval_length_minutes = interval_minutes;
        held.skims = Skimming::Create(network, settings, false, false);
        held->Initialize();
        network.skims = held.skims;
    }
    ~Fake_Skims() { network.skims = nullptr; }
    Fake_Skims(const Fake_Skims&) = delete;
    Fake_Skims& operator=(const Fake_Skims&) = delete;

    // Zone indexes `from` to `to` take `minutes` by car and in vehicle on every transit mode (the return leg
    // of park-and-ride tours included), with the car cost, in every interval.
    void minutes(std::uint32_t from, std::uint32_t to, float minutes, float cost = 0)
    {
        for (auto* table : held->skim_tables)
            set(table->los(from, to), minutes, cost);
    }

    // The same, in the interval that contains the time of day (seconds) only.
    void minutes_at(float time, std::uint32_t from, std::uint32_t to, float minutes, float cost = 0)
    {
        set(held->GetSkimTableForTime(time, false)->los(from, to), minutes, cost);
    }

    // Both ways between the zone indexes.
    void both_ways(std::uint32_t a, std::uint32_t b, float minutes, float cost = 0)
    {
        this->minutes(a, b, minutes, cost);
        this->minutes(b, a, minutes, cost);
    }

    LOS* los(std::uint32_t from, std::uint32_t to, float time) const
    {
        return held->GetSkimTableForTime(time, false)->los(from, to);
    }

    Skimming* operator->() const { return held.skims; }

private:
    static void set(LOS* los, float minutes, float cost)
    {
        los->auto_los.auto_ttime = minutes * 60;
        los->auto_los.auto_cost = cost;
        for (Mode mode : skim_test::transit_modes())
        {
            auto* transit = los->GetOrAllocateTransitLOS(mode);
            transit->ivttime = minutes * 60;
        }
    }

    Network_Components::Implementations::Integrated_Network_Implementation& network;
    skim_test::Skims_Holder held;
};
} // namespace person_test
