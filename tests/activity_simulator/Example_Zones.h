#pragma once
// The harness network with the 485 zones of the real example skims (data/omx/osplanning-example/example.omx)
// and persons with the four choosers of the integrated model, their coefficients set here.
//
// The harness's zones 1 and 2 take the places of the skims' first two zones; every other zone gets one location
// on a grid link other than home's (link 1), and employment by its position: every third zone none, the others
// 500 and 1500 by turns. Besides the harness's garage 10, a street facility 21 and a garage 30 stand near home.
// The skims are the example pair (Skim_Test_Support.h), made and written to files once per process and read
// by each harness as a run reads them.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "activity_simulator/Activity_Timing_Chooser_Implementation.h"
#include "activity_simulator/Destination_Chooser_Implementation.h"
#include "activity_simulator/Parking_Chooser_Implementation.h"
#include "activity_simulator/Person_Harness.h"
#include "traffic_simulator/Skim_Test_Support.h"
#include "traffic_simulator/Traffic_Test_Support.h"

namespace person_test
{
using Destination_Chooser = Person_Components::Implementations::PLOVAS_Destination_Chooser_Implementation<Model>;
using Destination_Option = Model::destination_choice_option_type;
using Mode_Chooser = Model::mode_chooser_type;
using Mode_Option = Model::mode_choice_option_type;
using Timing_Chooser = Person_Components::Implementations::Activity_Timing_Chooser_Implementation<Model>;
using Parking_Chooser = Person_Components::Implementations::Parking_Chooser_Implementation<Model>;
using Parking_Option = Model::parking_choice_option_type;

// A person's four choosers, each with its own engine.
struct Person_Choosers
{
    Destination_Chooser destination;
    Mode_Chooser mode;
    Timing_Chooser timing;
    Parking_Chooser parking;
};

class Example_Zones
{
public:
    // The activity types the persons plan here; the timing tables hold each of them.
    static constexpr Activity_Components::Types::ACTIVITY_TYPES planned_types[] = {
        Activity_Components::Types::OTHER_SHOPPING_ACTIVITY, Activity_Components::Types::LEISURE_ACTIVITY};

    // A world of that many workers and iterations.
    explicit Example_Zones(int workers = 1, int iterations = 86400)
        : source(example()),
          h(workers, iterations, [this](velmora::test::Supply_Network& supply) { amend(supply); })
    {
        const Example_Files& files = example_files();
        skims.skims = Skimming::Create(*h.network, skim_test::file_settings(files.highway, files.transit), true,
                                       false);
        skims->transit_skims = true;
        skims->Initialize();
        h.network->skims = skims.skims;
        for (std::size_t i = 2; i < h.network->zones_by_index.size(); ++i)
            h.network->zones_by_index[i]->employment_total = i % 3 == 0 ? 0 : (i % 2 == 0 ? 500 : 1500);
        h.scenario->zone_sample_fraction = 1;
        h.scenario->min_return_home_activity_duration = 1800;
        h.scenario->non_car_propensity = 1;
        h.scenario->fuel_price = 3;
        h.scenario->fuel_efficiency = 25;
        h.scenario->garage_dist_threshold_miles = 5 * 1609.344f;
        h.scenario->n_garage_choices = 5;
        h.scenario->dump_parking_choices = true;
        set_coefficients();
    }
    ~Example_Zones()
    {
        h.network->skims = nullptr;
        reset_coefficients();
    }
    Example_Zones(const Example_Zones&) = delete;
    Example_Zones& operator=(const Example_Zones&) = delete;

    // A person of 40 living alone at home (location 0) with one car, and the choosers seeded with `seed`; the
    // person's car-trip and non-home-based constants are `auto_constant`, its time coefficients -0.05 a minute.
    Person* person(std::uint64_t seed, float auto_constant = 1)
    {
        using namespace Activity_Components::Types;
        Household* household = h.household(0);
        household->properties.number_of_vehicles = 1;
        household->properties.household_size = 1;
        household->properties.income = 60000;
        Person* p = h.person(household, 40, seed);
        Person_Choosers& c = choosers.emplace_back();
        c.destination._planner = p->planner;
        c.destination._rng.seed(seed, 1, 0);
        for (ACTIVITY_TYPES type : planned_types)
            c.destination._rng_by_activity_type[type].seed(seed, 2, static_cast<std::uint64_t>(type));
        c.mode.owner = p;
        c.mode._random_engine.seed(seed, 3, 0);
        for (std::int32_t key = 0; key < 40; ++key)
            c.mode._random_parameters[static_cast<RANDOM_MODE_PARAMETERS>(key)] = key >= 30 ? -0.05f : 0.0f;
        for (std::int32_t group : {HBW_ASC_Auto, HBO_ASC_Auto, NHB_ASC_Auto})
            c.mode._random_parameters[static_cast<RANDOM_MODE_PARAMETERS>(group + ASC_Auto)] = auto_constant;
        c.timing._planner = p->planner;
        c.timing._rng.seed(seed, 4, 0);
        c.parking._person = p;
        p->planner->destination_chooser = &c.destination;
        p->planner->mode_chooser = &c.mode;
        p->planner->timing_chooser = &c.timing;
        return p;
    }

    // A shopping or leisure plan of the person, nothing of it planned, an hour long.
    Plan* plan(Person* p, Activity_Components::Types::ACTIVITY_TYPES type)
    {
        Plan* a = h.plan<Plan>(p->planner);
        a->activity_type = type;
        a->active = true;
        a->duration = 3600;
        return a;
    }

    const skim_test::Example_Skims& source;
    Person_Harness h;
    std::deque<Person_Choosers> choosers;

private:
    using Skimming = Network_Skimming_Components::Implementations::Basic_Network_Skimming_Implementation;

    static const skim_test::Example_Skims& example()
    {
        static const skim_test::Example_Skims read = []
        {
            skim_test::register_skim_components();
            const auto example =
                std::filesystem::path(VELMORA_SHARED_DATA) / "omx" / "osplanning-example" / "example.omx";
            if (!std::filesystem::exists(example))
                throw std::runtime_error("no example skims at " + example.string());
            skim_test::Example_Skims made = skim_test::example_skim_pair(example);
            made.zone_numbers[0] = made.pair.zone_numbers[0] = 1;
            made.zone_numbers[1] = made.pair.zone_numbers[1] = 2;
            return made;
        }();
        return read;
    }

    // The pair's files, removed when the process ends.
    struct Example_Files
    {
        Example_Files()
            : folder(std::filesystem::temp_directory_path() / ("example_zones_" + std::to_string(::getpid()))),
              highway(folder / "highway.omx"), transit(folder / "transit.omx")
        {
            std::filesystem::create_directories(folder);
            example().pair.write(highway, transit);
        }
        ~Example_Files() { std::filesystem::remove_all(folder); }
        std::filesystem::path folder, highway, transit;
    };
    static const Example_Files& example_files()
    {
        static const Example_Files files;
        return files;
    }

    void amend(velmora::test::Supply_Network& supply)
    {
        for (std::size_t i = 2; i < source.zone_numbers.size(); ++i)
        {
            const int zone = source.zone_numbers[i];
            supply.add_zone(zone, 10.0 * static_cast<double>(i % 30), 10.0 * static_cast<double>(i / 30));
            supply.add_location(1000 + zone, 2 + static_cast<int>(i % 6), zone);
        }
        const struct
        {
            int id, link;
            const char* type;
        } added[] = {{21, 3, "street"}, {30, 4, "garage"}};
        for (const auto& a : added)
        {
            supply.add_parking(a.id, a.link, 1, 10, a.type);
        }
    }

    // Money at -0.5 over ln(income); shopping destinations 0.05 a minute of detour worse; the timing tables start
    // an activity on a quarter hour of the period drawn, for 30 to 60 minutes; garages 0.5 a kilometre worse.
    static void set_coefficients()
    {
        Mode_Option::_b_Monetary_Cost = Mode_Option::_b_Monetary_Cost_Mandatory = -0.5f;
        Destination_Chooser::_choice_set_size = 100;
        Destination_Option::_BTT_MIN_SHOP = Destination_Option::_BTT_LEISURE = -0.05f;
        Destination_Option::_C_DISTANCE_MIN_SHOP = Destination_Option::_C_DISTANCE_LEISURE = 1;
        for (auto type : planned_types)
        {
            auto& starts = Timing_Chooser::_start_time_container[type];
            auto& pairs = Timing_Chooser::_start_time_duration_container[type];
            for (std::int32_t minute = 0; minute <= 1440; minute += 15)
            {
                starts[minute] = static_cast<float>(minute) / 1440.0f;
                pairs[static_cast<float>(minute) / 1440.0f] = {std::max(minute - 15, 0), 30 + minute % 60 / 2};
            }
        }
        Parking_Option::_B_G_dist = -0.5f;
    }
    static void reset_coefficients()
    {
        Mode_Option::_b_Monetary_Cost = Mode_Option::_b_Monetary_Cost_Mandatory = 0;
        Destination_Chooser::_choice_set_size = 0;
        Destination_Option::_BTT_MIN_SHOP = Destination_Option::_BTT_LEISURE = 0;
        Destination_Option::_C_DISTANCE_MIN_SHOP = Destination_Option::_C_DISTANCE_LEISURE = 0;
        Timing_Chooser::_start_time_container.clear();
        Timing_Chooser::_start_time_duration_container.clear();
        Parking_Option::_B_G_dist = 0;
    }

    skim_test::Skims_Holder skims;
};
} // namespace person_test
