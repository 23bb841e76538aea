// Destination choice: the trip's mode and time budget, the strata and their samples, the zone subset of a
// person, the options' utilities, and the choice itself. One harness (a fresh world and network) per test;
// zones are added in code, each some minutes by car from the home zone.
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <log4cpp/Category.hh>
#include <log4cpp/Priority.hh>

#include "activity_simulator/Person_Harness.h"
#include "activity_simulator/choice/Destination_Test_Model.h"
#include "traffic_simulator/Skim_Test_Support.h"

namespace
{
using namespace person_test;
using namespace destination_test;
using namespace Activity_Components::Types;
namespace Modes = Vehicle_Components::Types;
using Zone = Zone_Components::Implementations::Zone_Implementation;
using Skimming = Network_Skimming_Components::Implementations::Basic_Network_Skimming_Implementation;
using SCHOOL_TYPE = Person_Components::Types::SCHOOL_TYPE;
using Model = Chooser::Model;

class Destination_Choice : public Runtime_Errors
{
protected:
    Destination_Choice() : person(h.person(h.household(0), 30)), home_zone(h.location(0)->zone)
    {
        // Home's own link is excluded from trips that start and end at home: another place in the home zone.
        // The choosers run on worker threads, whose parking searches the network keeps.
        velmora::__thread_id = 0;
        h.scenario->zone_sample_fraction = 1;
        h.scenario->min_return_home_activity_duration = 1800;
        h.scenario->non_car_propensity = 1; // transit time weighs as car time
        person->_Household()->properties.number_of_vehicles = 1;
        planner.person = person;
        planner.mode_chooser = &value_of_time;
        chooser._planner = &planner;
        chooser._rng.seed(7, 7, 7);
        for (ACTIVITY_TYPES type : {OTHER_ACTIVITY, WORK_ACTIVITY, SCHOOL_ACTIVITY})
            chooser._rng_by_activity_type[type].seed(type, 11, 13);
        plan = h.plan<Plan>(person->planner);
        plan->activity_type = OTHER_ACTIVITY; // inactive: nothing of it is planned
        chooser._current_activity = plan;
        for (Link_Components::Implementations::Link_Implementation* link : h.network->links)
            if (link->uuid != h.location(0)->origin_links.front()->uuid)
                access_link = link;
        minutes[home_zone] = 0;
        minutes[h.location(1)->zone] = 300;
        home_zone_place = location(home_zone);
    }
    ~Destination_Choice() override
    {
        h.network->skims = nullptr;
        Option::_enrolments_by_zone_and_schooltype.clear();
        velmora::__thread_id = static_cast<int>(velmora::World::Instance()->num_threads());
    }

    // Sets a static coefficient until the test ends.
    void set(float& coefficient, float value)
    {
        saved.emplace_back(&coefficient, coefficient);
        coefficient = value;
    }
    void TearDown() override
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            *it->first = it->second;
        Chooser::_choice_set_size = 0;
        Runtime_Errors::TearDown();
    }

    // A zone `away` minutes by car from home (and that plus their own minutes from other added zones), with
    // one location reached by a link other than home's.
    Zone* zone(std::int32_t id, float away, std::int32_t employment, bool with_location = true)
    {
        Zone* z = h.network->create_zone();
        z->uuid = id;
        z->internal_id = static_cast<std::int32_t>(h.network->zones_by_index.size());
        z->employment_total = employment;
        h.network->zones.insert_or_assign(id, z);
        h.network->zones_by_index.push_back(z);
        minutes[z] = away;
        if (with_location)
            location(z);
        return z;
    }

    Location* location(Zone* z, float enrolment = 0)
    {
        Location* l = h.network->create_activity_location();
        l->zone = z;
        l->internal_id = static_cast<std::int32_t>(h.network->activity_locations.size());
        l->uuid = 1000 + l->internal_id;
        l->origin_links = l->destination_links = {access_link};
        l->x = l->y = 50;
        h.network->activity_locations.push_back(l);
        h.network->location_attributes["enrolments"].push_back(enrolment);
        z->activity_locations.push_back(l);
        z->work_locations.push_back(l);
        return l;
    }

    // One table for the day: by car the sum of the two zones' minutes (1 within a zone), one mile.
    void skim()
    {
        skims.skims = Skimming::Create(*h.network, {}, false, false);
        skims->Initialize();
        h.network->skims = skims.skims;
        for (auto* table : skims->skim_tables)
        {
            for (Zone* o : h.network->zones_by_index)
                for (Zone* d : h.network->zones_by_index)
                {
                    auto* los = table->los(o->internal_id, d->internal_id);
                    los->auto_los.auto_ttime = 60 * (o == d ? 1 : minutes.at(o) + minutes.at(d));
                    los->auto_los.auto_distance = 1;
                    los->auto_los.auto_cost = 0;
                }
            table->Sort_LOS();
        }
    }

    std::vector<Option*> sample(Model& model)
    {
        std::vector<Option*> options;
        chooser._Sample_Choice_Set(chooser._Trip_To(*plan), model, options);
        return options;
    }
    static void release(std::vector<Option*>& options)
    {
        for (Option*& option : options)
            velmora::Free(option);
    }

    // An option of the plan's activity at the location, home and back by car, from 9:00 to 10:00.
    Option* option_at(Location* destination, float weight = 1)
    {
        Option* o = velmora::Allocate<Option>();
        o->_planner = &planner;
        o->_activity = plan;
        o->_previous_location = o->_next_location = h.location(0);
        o->_destination = destination;
        o->_mode = o->_next_mode = Modes::SOV;
        o->_activity_type = plan->activity_type;
        o->_sampling_weight = weight;
        o->_start_time = 32400;
        o->_end_time = 36000;
        made.push_back(o);
        return o;
    }
    float utility(Option* o) { return o->__Calculate_Utility_Specific(false); }

    // The deflected minutes of option_at by car with a value of time of 10 dollars an hour.
    float out_and_back_minutes(Location* destination) const
    {
        const float parking = h.network->get_expected_parking_cost(destination, 9, 1, false);
        return 2 * minutes.at(destination->zone) + parking / 10 * 60;
    }

    Person_Harness h;
    Person* person;
    Zone* home_zone;
    Set_Value_Of_Time value_of_time;
    destination_test::Planner planner;
    Chooser chooser;
    Plan* plan = nullptr;
    Link_Components::Implementations::Link_Implementation* access_link = nullptr;
    Location* home_zone_place = nullptr;
    std::map<const Zone*, float> minutes;
    std::vector<std::pair<float*, float>> saved;
    skim_test::Skims_Holder skims;
    struct Options
    {
        ~Options()
        {
            for (Option*& o : list)
                velmora::Free(o);
        }
        std::vector<Option*> list;
        void push_back(Option* o) { list.push_back(o); }
    } made;
};

TEST_F(Destination_Choice, SchoolTypesOfGradeLevels)
{
    const std::pair<std::int32_t, SCHOOL_TYPE> levels[] = {
        {1, SCHOOL_TYPE::PREK},        {2, SCHOOL_TYPE::K_8},         {10, SCHOOL_TYPE::K_8},
        {11, SCHOOL_TYPE::GRADE_9_12}, {14, SCHOOL_TYPE::GRADE_9_12}, {15, SCHOOL_TYPE::HIGHER_EDUCATION},
        {16, SCHOOL_TYPE::HIGHER_EDUCATION}};
    for (const auto& [level, type] : levels)
        EXPECT_EQ(Person_Components::Types::schoolTypeFromGradeLevel(level), type) << level;
    for (std::int32_t level : {0, 17})
        expect_error([level] { Person_Components::Types::schoolTypeFromGradeLevel(level); },
                     "Invalid grade level " + std::to_string(level) + " for school type");
}

// Without a planned start the trip is a home-based one at 9:00 with a day's budget; the mode comes from the
// household's cars, and a bus without transit service becomes a bicycle.
TEST_F(Destination_Choice, TripModeFromTheHouseholdsCars)
{
    struct Row
    {
        std::int32_t cars;
        bool no_access;
        float transit_seconds;
        Modes::Vehicle_Type_Keys expected;
    };
    const Row rows[] = {
        {1, false, 600, Modes::SOV},
        {0, false, 600, Modes::BUS},
        {0, false, Zone_Components::Types::Zone_Accessibility::unknown_time, Modes::BIKE},
        {1, true, 600, Modes::BUS},
    };
    skim();
    for (const Row& row : rows)
    {
        person->_Household()->properties.number_of_vehicles = row.cars;
        person->properties.no_vehicle_access = row.no_access;
        home_zone->accessibility.transit[0][0].ivtt = row.transit_seconds;
        const Chooser::Trip trip = chooser._Trip_To(*plan);
        EXPECT_EQ(trip.mode, row.expected) << row.cars << " " << row.no_access;
        EXPECT_EQ(trip.next_mode, row.expected);
        EXPECT_EQ(trip.origin, h.location(0));
        EXPECT_EQ(trip.next, h.location(0));
        EXPECT_EQ(trip.start, 540);
        EXPECT_EQ(trip.budget, 1440);
        EXPECT_EQ(trip.near_bound, 20);
    }
}

// With a planned start the budget is the time between the previous activity's end and the next one's start,
// less the stay, or 5 minutes plus the direct trip when that is longer; a car that waits at home has to be
// fetched first.
TEST_F(Destination_Choice, TripBudgetBetweenTheNeighbouringActivities)
{
    Location* next_place = location(zone(3, 10, 0, false));
    skim();
    const auto done = Activity_Components::Implementations::done_revision();
    const auto scheduled = [&](float start_minutes, float duration_minutes, Location* where) {
        Plan* p = h.plan<Plan>(person->planner);
        p->activity_type = OTHER_ACTIVITY;
        p->active = true;
        p->location_revision = p->mode_revision = p->start_revision = p->duration_revision = p->route_revision =
            done;
        p->mode = Modes::NO_MOVE;
        p->start_time = 60 * start_minutes;
        p->duration = 60 * duration_minutes;
        p->location = where;
        person->scheduler->activities.push_back(p);
        return p;
    };
    scheduled(480, 60, h.location(0)); // ends at 540
    Plan* next = scheduled(620, 30, next_place);
    next->mode = Modes::SOV;
    next->movement_plan = h.movement_plan();
    plan->active = true;
    plan->start_revision = done;
    plan->mode_revision = velmora::Revision(1, 0);
    plan->start_time = 600 * 60;
    plan->duration = 30 * 60;

    struct Row
    {
        float next_start;
        bool walks;
        float budget;
        float near_bound;
    };
    const Row rows[] = {
        {620, false, 50, 50.0f / 3}, // 620 - 540 - 30, above (300 s + 10 min) / 60
        {800, false, 230, 20},       // above an hour: the near bound is 20
        // On foot, the car waiting at home is fetched first: 10 minutes there and a 30-minute stay move the
        // next start to 600; the walk of 0.9 mile at 3 mph and 5 minutes (23) is shorter.
        {640, true, 30, 10},
    };
    for (const Row& row : rows)
    {
        next->start_time = 60 * row.next_start;
        plan->mode_revision = row.walks ? done : velmora::Revision(1, 0);
        plan->mode = Modes::WALK;
        const Chooser::Trip trip = chooser._Trip_To(*plan);
        EXPECT_NEAR(trip.budget, row.budget, 1e-3) << row.next_start;
        EXPECT_NEAR(trip.near_bound, row.near_bound, 1e-3);
        EXPECT_EQ(trip.origin, h.location(0));
        EXPECT_EQ(trip.next, next_place);
        EXPECT_EQ(trip.next_mode, Modes::SOV);
        EXPECT_EQ(trip.mode, row.walks ? Modes::WALK : Modes::SOV);
    }
}

// Near zones (under 20 minutes) need employment, far ones do not; nothing beyond 120 minutes, whatever the
// budget; the home zone joins as the origin.
TEST_F(Destination_Choice, CandidateZonesByTimeAndEmployment)
{
    struct Row
    {
        float minutes;
        std::int32_t employment;
        bool candidate;
    };
    const Row rows[] = {{10, 2000, true}, {19, 0, false}, {19.5f, 10, true}, {21, 0, true},
                        {119, 500, true}, {121, 2000, false}};
    std::map<const Zone*, bool> expected{{home_zone, true}};
    std::int32_t id = 3;
    for (const Row& row : rows)
        expected[zone(id++, row.minutes, row.employment)] = row.candidate;
    skim();
    Chooser::_choice_set_size = 400;
    Model model;
    std::vector<Option*> options = sample(model);
    std::map<const Zone*, int> taken;
    for (const Option* o : options)
    {
        ++taken[o->_destination->zone];
        EXPECT_EQ(o->_sampling_weight, 1);
    }
    for (const auto& [z, candidate] : expected)
        EXPECT_EQ(taken.count(z), candidate ? 1u : 0u) << z->uuid << " at " << minutes.at(z) << " min";
    EXPECT_EQ(model._choice_options.size(), options.size());
    release(options);
}

// A stratum of n <= k zones is taken whole at weight 1; one of n > k zones gives k draws with replacement at
// weight n / k, so with every coefficient 0 its options' utilities are ln(n / k). With no sample at all only
// the origin zone is left, and a choice refuses to run.
TEST_F(Destination_Choice, StrataSampledAtTheirRates)
{
    std::set<const Zone*> near_busy, near_quiet, far_busy;
    for (std::int32_t i = 0; i < 3; ++i)
        near_busy.insert(zone(10 + i, 5 + i, 2000));
    near_quiet.insert(zone(20, 8, 100));
    for (std::int32_t i = 0; i < 5; ++i)
        far_busy.insert(zone(30 + i, 40 + i, 5000));
    skim();

    Chooser::_choice_set_size = 9; // k = 2
    Model model;
    std::vector<Option*> options = sample(model);
    model._Evaluate_Utilities();
    std::map<float, int> by_weight;
    for (const Option* o : options)
    {
        const Zone* z = o->_destination->zone;
        ++by_weight[o->_sampling_weight];
        if (near_busy.count(z) != 0)
            EXPECT_EQ(o->_sampling_weight, 1.5f);
        else if (far_busy.count(z) != 0)
            EXPECT_EQ(o->_sampling_weight, 2.5f);
        else
            EXPECT_TRUE(near_quiet.count(z) != 0 || z == home_zone) << z->uuid;
        EXPECT_FLOAT_EQ(o->_utility, std::log(o->_sampling_weight));
    }
    EXPECT_EQ(by_weight, (std::map<float, int>{{1.0f, 2}, {1.5f, 2}, {2.5f, 2}}));
    release(options);

    Chooser::_choice_set_size = 0;
    Model origin_only;
    options = sample(origin_only);
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0]->_destination, home_zone_place);
    EXPECT_EQ(options[0]->_sampling_weight, 1);
    release(options);
    // A choice made so would only ever offer the origin zone: the model stops at once instead.
    expect_error([&] { chooser.Choose_Destination(plan); },
                 "Destination choice is used without what it needs: _choice_set_size of at least one option per "
                 "stratum (4), not 0");
}

// A zone without employment may come in from the far list, but never as a work place: no work option is made
// there (the zone's workers are not below 1.33 times its jobs), and a work option there is worth -9999999.
TEST_F(Destination_Choice, WorkInAZoneWithoutEmployment)
{
    Zone* empty = zone(3, 50, 0);
    Zone* busy = zone(4, 50, 10);
    skim();
    Chooser::_choice_set_size = 400;
    plan->activity_type = WORK_ACTIVITY;
    Model model;
    std::vector<Option*> options = sample(model);
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0]->_destination->zone, busy);
    release(options);

    EXPECT_EQ(utility(option_at(empty->activity_locations.front())), -9999999.0f);
    EXPECT_EQ(utility(option_at(empty->activity_locations.front(), 4)), -9999999.0f + std::log(4.0f));
}

// The person's zone set: every zone with locations in map order at a fraction of 1 (no engine touched); below
// it, the same share for the same activity type however often it is asked, and the candidates are cut to it.
TEST_F(Destination_Choice, PersonSpecificZoneSet)
{
    std::set<std::int32_t> with_locations{home_zone->internal_id, h.location(1)->zone->internal_id};
    for (std::int32_t id = 3; id < 13; ++id) // near, with jobs
        with_locations.insert(zone(id, static_cast<float>(id), 2000)->internal_id);
    zone(13, 13, 2000, false);
    skim();
    auto& engine = chooser._rng_by_activity_type.at(OTHER_ACTIVITY);
    engine.get_rand();
    const auto state = engine.state();
    EXPECT_EQ(chooser.Get_Person_Specific_Zone_Set(), with_locations);
    EXPECT_EQ(engine.state(), state);

    h.scenario->zone_sample_fraction = 0.5f; // of 13 zones: 6
    const std::set<std::int32_t> first = chooser.Get_Person_Specific_Zone_Set();
    engine.get_rand();
    EXPECT_EQ(chooser.Get_Person_Specific_Zone_Set(), first);
    EXPECT_EQ(first.size(), 6u);
    for (std::int32_t index : first)
        EXPECT_EQ(with_locations.count(index), 1u) << index;

    // The added zones of the share and the origin zone.
    std::set<std::int32_t> expected{home_zone->internal_id};
    for (std::int32_t index : first)
        if (index != h.location(1)->zone->internal_id)
            expected.insert(index);
    Chooser::_choice_set_size = 400;
    Model model;
    std::vector<Option*> options = sample(model);
    std::set<std::int32_t> taken;
    for (const Option* o : options)
        taken.insert(o->_destination->zone->internal_id);
    EXPECT_EQ(taken, expected);
    release(options);
}

// Work: the industry code picks the employment category that counts as related (the others count together)
// and the land uses whose areas count as related.
TEST_F(Destination_Choice, WorkUtilityByIndustry)
{
    Zone* z = zone(3, 10, 63000);
    z->employment_retail = 1000;
    z->employment_government = 2000;
    z->employment_manufacturing = 4000;
    z->employment_services = 8000;
    z->employment_industrial = 16000;
    z->employment_other = 32000;
    float* const areas[] = {&z->retail_area,  &z->mixed_use_area, &z->institutional_area, &z->office_area,
                            &z->school_area,  &z->entertainment_area, &z->industrial_area};
    float area = 100;
    for (float* a : areas)
        *a = area *= 3;
    skim();
    set(Option::_BEmUnrelated_WORK, 1);
    set(Option::_BLuArea_Related_WORK, 1);
    plan->activity_type = WORK_ACTIVITY;
    const auto ln_area = [](float square_metres) { return std::log(square_metres * 1562500.0f / 145161.0f + 1); };

    struct Row
    {
        std::int32_t code;
        float related_thousands;
        std::vector<float*> related_areas;
    };
    const Row rows[] = {
        {0, 16, {&z->industrial_area}},
        {-5, 16, {&z->industrial_area}},
        {100, 16, {}},
        {300, 16, {&z->industrial_area}},
        {2000, 4, {&z->industrial_area}},
        {4000, 1, {&z->industrial_area}},
        {5000, 1, {&z->retail_area, &z->mixed_use_area}},
        {6100, 16, {}},
        {7000, 8, {&z->institutional_area, &z->office_area, &z->mixed_use_area}},
        {7870, 2, {&z->school_area}},
        {8400, 32, {&z->institutional_area}},
        {8500, 32, {&z->entertainment_area}},
        {9000, 8, {&z->retail_area, &z->mixed_use_area}},
        {9400, 2, {&z->institutional_area}},
        {9900, 32, {}},
        {9921, 32, {}},
    };
    for (const Row& row : rows)
    {
        person->properties.industry = row.code;
        float expected = 63 - row.related_thousands;
        for (const float* a : row.related_areas)
            expected += ln_area(*a);
        EXPECT_NEAR(utility(option_at(z->activity_locations.front())), expected, 1e-3) << row.code;
    }
}

TEST_F(Destination_Choice, HomeZoneBonusForWorkOnly)
{
    home_zone->employment_total = 10;
    Zone* other = zone(3, 10, 10);
    Location* at_home_zone = home_zone_place;
    skim();
    set(Option::_BHOME_WORK, 5);
    const std::pair<ACTIVITY_TYPES, float> home_rows[] = {{WORK_ACTIVITY, 5}, {PART_TIME_WORK_ACTIVITY, 5},
                                                          {OTHER_ACTIVITY, 0}};
    for (const auto& [type, expected] : home_rows)
    {
        plan->activity_type = type;
        EXPECT_FLOAT_EQ(utility(option_at(at_home_zone)), expected) << type;
        EXPECT_FLOAT_EQ(utility(option_at(other->activity_locations.front())), 0) << type;
    }
}

// T is out to the destination, on to the next place, less the direct trip, in generalised minutes (money at the
// value of time, parking included), scaled by the person's adjustment; transit adds a penalty per transfer.
TEST_F(Destination_Choice, DeflectedTravelTime)
{
    Zone* z = zone(3, 10, 0);
    Zone* beyond = zone(4, 25, 0);
    skim();
    set(Option::_BTT_OTHER, 1);
    set(Option::_C_DISTANCE_OTHER, 1);
    Location* destination = z->activity_locations.front();
    const float parking = h.network->get_expected_parking_cost(destination, 9, 1, false);
    for (auto* table : skims->skim_tables)
        for (auto [from, to] : {std::pair{home_zone, z}, std::pair{z, home_zone}})
        {
            auto* bus = table->los(from->internal_id, to->internal_id)->GetOrAllocateTransitLOS(Modes::BUS);
            bus->ivttime = 480;
            bus->wait_time = 120;
            bus->fare = 2;
            bus->transfers = 2;
        }

    // Out and back by car.
    EXPECT_NEAR(utility(option_at(destination)), out_and_back_minutes(destination), 1e-3);
    // On to a zone beyond: 10 + parking out, 35 on, less 25 direct.
    Option* on = option_at(destination);
    on->_next_location = beyond->activity_locations.front();
    EXPECT_NEAR(utility(on), 10 + parking / 10 * 60 + 35 - 25, 1e-3);
    // By bus: 10 minutes and 2 dollars each way, 3 x 15 minutes for two transfers on the way out.
    Option* bus = option_at(destination);
    bus->_mode = bus->_next_mode = Modes::BUS;
    EXPECT_NEAR(utility(bus), (10 + (2 + parking) / 10 * 60 + 45) + (10 + 2.0f / 10 * 60), 1e-3);
}

// Each purpose reads its own pair of time terms; healthcare, personal business, errands and the rest share the
// other purpose's terms with a distance term of their own.
TEST_F(Destination_Choice, PurposesOfActivityTypes)
{
    Location* destination = location(zone(3, 10, 0));
    skim();
    struct Row
    {
        std::int32_t type;
        float* time;
        float* distance;
    };
    const Row rows[] = {
        {3, &Option::_BTT_OTHER_WORK, &Option::_C_DISTANCE_OTHER_WORK},
        {MAJOR_SHOPPING_ACTIVITY, &Option::_BTT_MAJ_SHOP, &Option::_C_DISTANCE_MAJ_SHOP},
        {OTHER_SHOPPING_ACTIVITY, &Option::_BTT_MIN_SHOP, &Option::_C_DISTANCE_MIN_SHOP},
        {SERVICE_VEHICLE_ACTIVITY, &Option::_BTT_SERVICE, &Option::_C_DISTANCE_SERVICE},
        {HEALTHCARE_ACTIVITY, &Option::_BTT_OTHER, &Option::_C_DISTANCE_HEALTHCARE},
        {PERSONAL_BUSINESS_ACTIVITY, &Option::_BTT_OTHER, &Option::_C_DISTANCE_PERSONAL},
        {ERRANDS_ACTIVITY, &Option::_BTT_OTHER, &Option::_C_DISTANCE_ERRANDS},
        {PICK_UP_OR_DROP_OFF_ACTIVITY, &Option::_BTT_PICK, &Option::_C_DISTANCE_PICK},
        {EAT_OUT_ACTIVITY, &Option::_BTT_EAT_OUT, &Option::_C_DISTANCE_EAT_OUT},
        {RELIGIOUS_OR_CIVIC_ACTIVITY, &Option::_BTT_CIVIC, &Option::_C_DISTANCE_CIVIC},
        {LEISURE_ACTIVITY, &Option::_BTT_LEISURE, &Option::_C_DISTANCE_LEISURE},
        {RECREATION_ACTIVITY, &Option::_BTT_LEISURE, &Option::_C_DISTANCE_LEISURE},
        {SOCIAL_ACTIVITY, &Option::_BTT_SOCIAL, &Option::_C_DISTANCE_SOCIAL},
        {OTHER_ACTIVITY, &Option::_BTT_OTHER, &Option::_C_DISTANCE_OTHER},
        {EV_CHARGING_ACTIVITY, &Option::_BTT_OTHER, &Option::_C_DISTANCE_OTHER},
    };
    const float T = out_and_back_minutes(destination);
    for (const Row& row : rows)
    {
        plan->activity_type = row.type;
        *row.time = 1;
        *row.distance = 1;
        EXPECT_NEAR(utility(option_at(destination)), T, 1e-3) << row.type;
        *row.time = 0;
        *row.distance = 0;
    }
}

// The size term over areas and jobs, income and race likeness, and a size that is not a number.
TEST_F(Destination_Choice, SizeAndLikenessTerms)
{
    Zone* z = zone(3, 10, 0);
    z->residential_area = 145161.0f / 1562500.0f * 2e6f; // 2 million square feet
    z->employment_retail = 3000;
    z->hh_inc_avg = 50000;
    z->percent_white = 0.25f;
    z->percent_black = 0.5f;
    person->properties.income = 40000;
    skim();
    Location* destination = z->activity_locations.front();
    set(Option::_GAMMA_SOCIAL, 1);
    set(Option::_BArRes_SOCIAL, 1);
    set(Option::_BEmRet_SOCIAL, 2);
    set(Option::_BINCD_SOCIAL, 1);
    set(Option::_BRACED_SOCIAL, 10);
    plan->activity_type = SOCIAL_ACTIVITY;
    const float size = std::log(2.0f + 3 * 2 + 1e-6f);
    const float income = std::log(10001.0f);
    const std::pair<std::int32_t, float> races[] = {{1, 0.75f}, {2, 0.5f}, {3, 0.75f}};
    for (const auto& [race, likeness] : races)
    {
        person->properties.race = race;
        EXPECT_NEAR(utility(option_at(destination)), size + income + 10 * likeness, 1e-3) << race;
    }
    set(Option::_BArRes_SOCIAL, -10);
    EXPECT_FLOAT_EQ(utility(option_at(destination, 2)), -9999.9f + std::log(2.0f));
}

// The employment accessibility of the destination zone in thousands, each category with its own coefficient:
// government 1, industrial 2, manufacturing 4, other 8, retail 16, services 32 against 2, 11, 3, 13, 5 and 7.
// Work adds the unrelated categories once more: for a retail worker all but retail (47) at 0.5.
TEST_F(Destination_Choice, EmploymentAccessibilityTerms)
{
    Zone* z = zone(3, 10, 100); // jobs, or work has no place there
    z->accessibility.employment = {1000, 2000, 4000, 8000, 16000, 32000};
    skim();
    Location* destination = z->activity_locations.front();
    struct Row
    {
        ACTIVITY_TYPES type;
        std::array<float*, 6> theta; // g, i, m, o, r, s
        float expected;
    };
    const Row rows[] = {
        {SOCIAL_ACTIVITY,
         {&Option::_THETAG_SOCIAL, &Option::_THETAI_SOCIAL, &Option::_THETAM_SOCIAL, &Option::_THETAO_SOCIAL,
          &Option::_THETAR_SOCIAL, &Option::_THETAS_SOCIAL},
         444},
        {WORK_ACTIVITY,
         {&Option::_THETAG_WORK, &Option::_THETAI_WORK, &Option::_THETAM_WORK, &Option::_THETAO_WORK,
          &Option::_THETAR_WORK, &Option::_THETAS_WORK},
         444 + 0.5f * 47},
    };
    set(Option::_THETA_UR_WORK, 0.5f);
    person->properties.industry = 5000; // retail
    const float coefficients[] = {2, 11, 3, 13, 5, 7};
    for (const Row& row : rows)
    {
        plan->activity_type = row.type;
        for (std::size_t k = 0; k < 6; ++k)
            set(*row.theta[k], coefficients[k]);
        EXPECT_NEAR(utility(option_at(destination)), row.expected, 1e-3) << row.type;
    }
}

// A zone without a school of the person's type offers no school option (it used to take the first location
// of an empty list); enrolments are summed from the locations before the run and read without inserting.
TEST_F(Destination_Choice, SchoolDestinations)
{
    person->properties.school_grade_level = 5; // kindergarten to grade 8
    Zone* with_school = zone(3, 10, 100, false);
    Zone* without = zone(4, 12, 100);
    Location* school = location(with_school, 120);
    with_school->school_locations[1].push_back(school);
    Location* other_school = location(with_school, 30);
    with_school->school_locations[1].push_back(other_school);
    Location* preschool = location(without, 500);
    without->school_locations[0].push_back(preschool);
    for (Zone* z : {with_school, without})
        z->Update_School_Weights(h.network->location_attributes.at("enrolments"));
    skim();
    Option::_Initialize_Enrolments(*h.network);
    const auto& enrolments = Option::_enrolments_by_zone_and_schooltype;
    EXPECT_EQ(enrolments.at(with_school->internal_id).at(SCHOOL_TYPE::K_8), 150);
    EXPECT_EQ(enrolments.at(without->internal_id).at(SCHOOL_TYPE::PREK), 500);

    plan->activity_type = SCHOOL_ACTIVITY;
    Chooser::_choice_set_size = 400;
    Model model;
    std::vector<Option*> options = sample(model);
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0]->_destination->zone, with_school);
    EXPECT_EQ(options[0]->_start_time, 480 * 60);
    EXPECT_EQ(options[0]->_end_time, 900 * 60);
    release(options);
    const Location* chosen = chooser.Choose_Destination(plan);
    EXPECT_TRUE(chosen == school || chosen == other_school);

    // ln of the enrolment; none of the person's type counts as 0 and adds no entry.
    EXPECT_NEAR(utility(option_at(school)), std::log(150.0f), 1e-5);
    EXPECT_EQ(utility(option_at(preschool)), -9999999.0f);
    EXPECT_EQ(enrolments.at(without->internal_id).size(), 1u);
    EXPECT_EQ(enrolments.at(home_zone->internal_id).size(), 0u);
    EXPECT_EQ(utility(option_at(h.location(0))), -9999999.0f);
    EXPECT_EQ(enrolments.at(home_zone->internal_id).size(), 0u);
}

// A zone far more attractive than the others is chosen, by the logit draw or by the largest utility plus the
// person's fixed random value of each zone, and the choice's logsum is logged for its zone.
TEST_F(Destination_Choice, ForcedChoice)
{
    Zone* shops = nullptr;
    for (std::int32_t id = 3; id < 8; ++id)
    {
        Zone* z = zone(id, static_cast<float>(5 * id), 2000);
        z->employment_retail = id == 6 ? 2000 : 1;
        if (id == 6)
            shops = z;
    }
    skim();
    set(Option::_GAMMA_OTHER, 20);
    set(Option::_BEmRet_OTHER, 1);
    Chooser::_choice_set_size = 400;
    h.scenario->log_traveler_utility = true;
    for (const bool utility_based : {false, true})
    {
        SCOPED_TRACE(utility_based);
        h.scenario->utility_based_choice = utility_based;
        person->properties._traveler_utility_log.clear();
        const Location* chosen = chooser.Choose_Destination(plan);
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen->zone, shops);
        const auto& log = person->properties._traveler_utility_log;
        ASSERT_EQ(log.size(), 1u);
        // The logsum of the winner's utility and the rest's far smaller ones.
        EXPECT_NEAR(log.at(shops->internal_id), 20 * std::log(2.0f + 1e-6f), 1e-3);
    }
    EXPECT_EQ(chooser._zone_random_values.size(), 7u); // every zone with locations
    EXPECT_EQ(chooser._option_random_values.size(), 6u);
}
} // namespace

namespace
{
// Given the places it may offer (those a weather event leaves alone), the choice keeps to them however much
// better a place outside is; the next choice is free again.
TEST_F(Destination_Choice, OnlyTheGivenPlacesAreOffered)
{
    Zone* shops = nullptr;
    Zone* quiet = nullptr;
    for (std::int32_t id = 3; id < 8; ++id)
    {
        Zone* z = zone(id, static_cast<float>(5 * id), 2000);
        z->employment_retail = id == 6 ? 2000 : 1;
        if (id == 6)
            shops = z;
        if (id == 4)
            quiet = z;
    }
    skim();
    set(Option::_GAMMA_OTHER, 20);
    set(Option::_BEmRet_OTHER, 1);
    Chooser::_choice_set_size = 400;
    const std::vector<Location*> places(quiet->activity_locations.begin(), quiet->activity_locations.end());
    for (const bool utility_based : {false, true})
    {
        SCOPED_TRACE(utility_based);
        h.scenario->utility_based_choice = utility_based;
        const Location* chosen = chooser.Choose_Destination(plan, &places);
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen->zone, quiet);
    }
    const Location* free_choice = chooser.Choose_Destination(plan);
    ASSERT_NE(free_choice, nullptr);
    EXPECT_EQ(free_choice->zone, shops);
}
} // namespace

namespace
{
// An option's DEBUG line names the modes of the trip there and of the trip on.
TEST_F(Destination_Choice, TheUtilityLineNamesTheModes)
{
    Zone* z = zone(3, 10, 0);
    skim();
    Option* o = option_at(z->activity_locations.front());
    o->_next_mode = Modes::WALK;
    auto& root = log4cpp::Category::getRoot();
    const auto priority = root.getPriority();
    root.setPriority(log4cpp::Priority::DEBUG);
    std::string text;
    {
        Log_Capture log;
        o->__Calculate_Utility_Specific(true);
        text = log.text();
    }
    root.setPriority(priority);
    EXPECT_NE(text.find(", mode =SOV, next_mode =WALK, "), std::string::npos) << text;
}
} // namespace
