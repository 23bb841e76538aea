// One person's activity planned by the four choosers of the integrated model on the real 485-zone skims: where,
// by which mode, when and for how long, and where to park, with the parking choice rows written.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Example_Zones.h"
#include "activity_simulator/fakes/Demand_Output.h"
#include "core/Simulation_Thread.h"

namespace
{
using namespace person_test;
using namespace Activity_Components::Types;
using namespace Vehicle_Components::Types;

class Choice_Day : public ::testing::Test
{
protected:
    // The choosers run on worker threads: the test runs as worker 0.
    Choice_Day() : main_thread(velmora::__thread_id) { velmora::__thread_id = 0; }
    ~Choice_Day() override { velmora::__thread_id = main_thread; }

    Example_Zones zones;
    const int main_thread;
};

TEST_F(Choice_Day, APlanGetsItsPlaceModeTimesAndParking)
{
    Person_Harness& h = zones.h;
    h.scenario->write_demand_to_database = true;
    Demand_Output output(h, "choice_day");
    Model::vehicle_type car;
    Person* p = zones.person(5, 50); // the car's utility is far above any other mode's
    p->vehicle = &car;
    output.add_person_rows({p});
    Person_Choosers& c = zones.choosers.back();
    const auto done = Activity_Components::Implementations::done_revision();

    // Earlier that morning, 9:00 to 9:50, the person is elsewhere in the home zone.
    Plan* errand = zones.plan(p, PERSONAL_BUSINESS_ACTIVITY);
    errand->location = h.location(2);
    errand->mode = SOV;
    errand->start_time = 32400;
    errand->duration = 3000;
    errand->location_revision = errand->mode_revision = errand->start_revision = errand->duration_revision =
        errand->route_revision = done;
    errand->movement_plan = h.movement_plan(); // routed
    p->scheduler->activities.push_back(errand);
    Plan* shopping = zones.plan(p, OTHER_SHOPPING_ACTIVITY);
    p->scheduler->activities.push_back(shopping);

    // Where: the choice set as a copy of the chooser samples it, then the choice itself.
    Destination_Chooser sampler = c.destination;
    sampler._current_activity = shopping;
    Destination_Chooser::Model model;
    std::vector<Destination_Option*> options;
    sampler._Sample_Choice_Set(sampler._Trip_To(*shopping), model, options);
    std::set<const Location*> sampled;
    std::map<float, std::size_t> by_weight; // sampling weight -> options
    for (Destination_Option* option : options)
    {
        sampled.insert(option->_destination);
        ++by_weight[option->_sampling_weight];
        velmora::Free(option);
    }
    // A stratum of n > 25 zones is drawn 25 times at weight n / 25 (a draw whose zone offers no place adds no
    // option); one of 25 or fewer gives each of its zones at weight 1, as the home zone has.
    EXPECT_LE(options.size(), 101u);
    std::size_t sampled_strata = 0;
    for (const auto& [weight, count] : by_weight)
        if (weight > 1)
        {
            EXPECT_LE(count, 25u) << "weight " << weight;
            EXPECT_FLOAT_EQ(weight * 25, std::round(weight * 25)) << "weight " << weight;
            ++sampled_strata;
        }
    EXPECT_GE(sampled_strata, 1u);
    EXPECT_LE(by_weight[1], 3 * 25 + 1u);
    Location* destination = c.destination.Choose_Destination(shopping);
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(sampled.count(destination), 1u);
    shopping->location = destination;
    shopping->location_revision = done;

    // By which mode: the car, by its constant.
    EXPECT_EQ(c.mode._Choose_Mode(shopping, true, true, true, true, true, true), SOV);
    shopping->mode = SOV;
    shopping->mode_revision = done;

    // When: the late morning by its constant; the table's 10:00 start for 30 minutes becomes a start at 9:50,
    // at the start of the free time after the errand.
    Timing_Chooser::_C_AMOFFPEAK_SHOP_OTHER = 50;
    Timing_Chooser::_start_time_duration_container[OTHER_SHOPPING_ACTIVITY] = {{1.0f, {600, 30}}};
    const auto [start, duration] = c.timing.Timing_Choice(shopping);
    Timing_Chooser::_C_AMOFFPEAK_SHOP_OTHER = 0;
    EXPECT_FLOAT_EQ(start, 35400);
    EXPECT_GE(duration, 1800);
    EXPECT_LT(duration, 1860);
    shopping->start_time = start;
    shopping->duration = duration;
    shopping->start_revision = shopping->duration_revision = done;

    // Where to park: a space near the destination is reserved, every alternative recorded, one chosen.
    Movement_Plan* trip = h.movement_plan();
    trip->departure_time = start - 600;
    shopping->movement_plan = trip;
    auto* facility = c.parking._Choose_Parking(shopping);
    ASSERT_NE(facility, nullptr);
    EXPECT_EQ(car.parking_choice_id, 0);
    output.drain();
    const auto rows = output.rows("SELECT count(*) || '|' || sum(chosen) || '|' || sum(reserved_or_not) || '|' || "
                                  "max(chosen * (garage_id + (type = 0) * 21)) || '|' || min(destination) FROM "
                                  "Parking_Choice_Records");
    const std::string expected = "|1|" + std::string(facility->_type == Parking_Components::Types::PARKING_TYPE::GARAGE ? "1" : "0") + "|" +
                                 std::to_string(facility->_id) + "|" + std::to_string(destination->uuid);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].find(expected), std::string::npos) << rows[0] << " for facility " << facility->_id;
    EXPECT_GE(std::stoi(rows[0]), 2) << rows[0];
}
} // namespace
