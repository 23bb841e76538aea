#pragma once
// Skims for the harness network whose every table answers set values: one skimming object made in memory,
// with the level of service of each zone pair given by the test.
#include <functional>

#include "activity_simulator/Person_Harness.h"
#include "traffic_simulator/Skim_Test_Support.h"

namespace person_test
{
class Set_Skims
{
public:
    using LOS = Network_Skimming_Components::Implementations::LOS_Value_Implementation;
    using Skimming = Network_Skimming_Components::Implementations::Basic_Network_Skimming_Implementation;

    // With use_router, records made from now on hold placeholders for every transit part, as in a run that
    // refreshes the level of service by routing.
    explicit Set_Skims(Person_Harness& harness, bool use_router = false) : h(harness)
    {
        skim_test::register_skim_components();
        Network_Skimming_Components::Types::Skim_Settings settings;
        settings.los.use_router_on_mode_choice = use_router;
        skims.skims = Skimming::Create(*h.network, settings, false, false);
        skims->Initialize();
        h.network->skims = skims.skims;
        set([](LOS& los, bool) { los.auto_los = {600, 0, 5}; });
    }
    ~Set_Skims()
    {
        h.network->skims = nullptr;
        LOS::settings = {};
    }
    Set_Skims(const Set_Skims&) = delete;
    Set_Skims& operator=(const Set_Skims&) = delete;

    // Calls `fill` on the record of every ordered zone pair of every table; `same_zone` for the diagonal.
    void set(const std::function<void(LOS& los, bool same_zone)>& fill)
    {
        const auto n = skims->zone_count();
        for (auto* table : skims->skim_tables)
            for (std::uint64_t o = 0; o < n; ++o)
                for (std::uint64_t d = 0; d < n; ++d)
                    fill(*table->los(o, d), o == d);
    }

private:
    Person_Harness& h;
    skim_test::Skims_Holder skims;
};
} // namespace person_test
