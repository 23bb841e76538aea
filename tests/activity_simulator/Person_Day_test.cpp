// One person's day in an engine run: routed by the road router, driven on the links, parked and walked, and
// recorded in the Trip and Activity rows.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Person_Day.h"

namespace
{
using namespace person_test;
using namespace Activity_Components::Types;

TEST(Person_Day, DrivesToWorkAndHome)
{
    Person_Day day;
    Household* home = day.household(0);
    Person* worker = day.person(home, 40);
    day.car(home);
    day.activity(worker, WORK_ACTIVITY, 1, 8 * 3600, 8 * 3600);
    day.run();
    for (const auto& r : day.rows("SELECT trip_id||'|'||start||'|'||end||'|'||duration||'|'||origin||'|'||destination||'|'||purpose||'|'||mode||'|'||ifnull(vehicle,'N')||'|'||person||'|'||travel_distance||'|'||routed_travel_time||'|'||has_artificial_trip||'|'||access_egress_ovtt FROM Trip"))
        std::cout << "TRIP " << r << "\n";
    for (const auto& r : day.rows("SELECT id||'|'||seq_num||'|'||location_id||'|'||start_time||'|'||duration||'|'||mode||'|'||type||'|'||trip||'|'||origin_id FROM Activity"))
        std::cout << "ACT " << r << "\n";
}
} // namespace
