// The person data logger: what it records under which settings, the road and multimodal forms of a trip, the
// thinning of path records in convergence mode, and the rows the recorder's writer stores in a real output
// demand database, one harness (a fresh world, network and output database) per case.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Person_Harness.h"
#include "activity_simulator/fakes/Demand_Output.h"
#include "activity_simulator/fakes/Random_Draws.h"
#include "core/Random_Engine.h"
#include "core/Simulation_Thread.h"
#include "io/supply_test_support.h"

namespace
{
using namespace person_test;
using namespace Vehicle_Components::Types;
using Vehicle = Vehicle_Components::Implementations::Vehicle_Implementation;

// A person with a car (vehicle 5, person row 1), and one WORK activity at location 2 reached by a trip from location 1 that
// took 130 s against 100 s routed (gap 0.3), over link 1 to its end; the logger on the recorder of a fresh
// output demand database, made once the case has chosen its settings. The case runs as worker 0, whose
// buffers the rows go to.
struct Logged_Trip
{
    // Builds the one trip that every logging case inspects. Each value set here comes back in some
    // expected row, so a change to one of them must be matched in the cases that read it.
    explicit Logged_Trip(Person_Harness& h) : harness(h)
    {
        // Starts the global random engines; the convergence-mode case reseeds engine 0 and depends
        // on the engines existing.
        GLOBALS::global_re.Initialize();
        h.scenario->path_writer.set_thread_count(1);
        // Shifts every written time by 3600 s. The trip departing at 3000 and arriving at 3130 is
        // stored as 6600 and 6730, and the activity starting at 3600 is stored as 7200.
        h.scenario->starting_time_hh_mm = 3600;
        // A weight factor of 1 keeps the recorded gap at the trip's 0.3. The artificial-trip case
        // sets it to 0 and gets 1 instead.
        h.scenario->time_dependent_routing_weight_factor = 1;
        h.scenario->time_dependent_routing_weight_factor_affects_choice = true;
        person = h.person(h.household(0), 40);
        // Trip rows hold this shared record itself; the TAXI case compares the row's vehicle with
        // this pointer.
        car.vehicle_record = std::make_shared<velmora::io::Vehicle>();
        car.vehicle_record->vehicle_id = 5;
        person->vehicle = &car;

        activity = h.plan<PLOVAS_Plan>(person->planner);
        activity->sequence_number = 3;
        activity->activity_type = Activity_Components::Types::WORK_ACTIVITY;
        activity->location = h.location(1);
        activity->mode = SOV;
        activity->_Start_Time(3600);
        activity->_Duration(1800);

        trip = h.movement_plan();
        activity->movement_plan = trip;
        // A single unit routed at 100 s. Against the 130 s the trip took (3130 minus 3000), this
        // gives the gap (130 - 100) / 100 = 0.3.
        trip->_set_trajectory(*h.network, std::vector<velmora::global_edge_id>{{0, 2}}, std::vector<float>{100});
        // Position 0 is the only unit, so the trip counts as completed; the multimodal WALK case
        // sets -1 to leave it uncompleted.
        trip->current_position = 0;
        trip->trip_type = Demand_Components::Types::ABM;
        trip->vehicle = &car;
        trip->origin_location = h.location(0);
        trip->destination_location = h.location(1);
        trip->departure_time = 3000;
        trip->arrival_time = 3130;
        trip->estimated_travel_time = 100;
        trip->skim_travel_time = 90;
        trip->access_egress_ovtt = 30;
        trip->route_length = 1500;
        trip->value_of_travel_time = 12.5f;
        trip->tour = 2;
        trip->number_of_switches = 1;
        trip->tolls_act = 1.5f;
        // The fare of 4 is the monetary cost in the multimodal and TAXI forms. The road form of a
        // WALK writes 0, and total_money (9) shows up in no row.
        trip->tnc_fare = 4;
        trip->total_money = 9;
        trip->initial_energy_level = 10;
        trip->final_energy_level = 8;
        // Runs the case as worker 0, so the logger fills buffer 0, which trip_row reads.
        velmora::__thread_id = 0;
    }
    // Puts back the thread id captured before the constructor body set it to 0, so later cases and
    // tests run as the main thread again.
    ~Logged_Trip() { velmora::__thread_id = main_thread; }

    // The output with the person's row, the first of its table, and the car's.
    void start_recorder()
    {
        // Creates the output database, and the logger and recorder along with it, from the
        // scenario flags as they stand now. Flags changed after this call do not affect the
        // output.
        output = std::make_unique<Demand_Output>(harness, "logger");
        output->add_person_rows({person});
        // Gives the car's id 5, which the first Trip row carries in its vehicle column, a row of
        // its own.
        output->database->execute("INSERT INTO Vehicle (vehicle_id, type, fleet) VALUES (5, 0, 0)");
        logger = output->logger.get();
        recorder = output->recorder;
    }

    // The only buffered trip row; fails the case when there is not exactly one.
    const velmora::io::Trip& trip_row() const
    {
        // Worker 0's buffer of (trip row, extra) pairs. at(0) throws when it is empty, after the
        // size check has already failed the case.
        auto& rows = logger->trip_buffers.fill(0);
        EXPECT_EQ(rows.size(), 1u);
        return rows.at(0).first;
    }

    Person_Harness& harness;
    // Member initialisers run before the constructor body, so this captures the id before the body
    // sets it to 0.
    const int main_thread = velmora::__thread_id;
    std::unique_ptr<Demand_Output> output;
    Demand_Output::Recorder* recorder = nullptr;
    Demand_Output::Logger* logger = nullptr;
    Vehicle car;
    Person* person = nullptr;
    PLOVAS_Plan* activity = nullptr;
    Movement_Plan* trip = nullptr;
};


// A named check. The driver gives each check a fresh harness and Logged_Trip and traces its name.
struct Case
{
    const char* name;
    std::function<void(Person_Harness&, Logged_Trip&)> check;
};

const Case cases[] = {
    {"without database output nothing is recorded, not even planned activities",
     [](Person_Harness& h, Logged_Trip& t)
     {
         h.scenario->write_planned_activity_table = true;
         t.start_recorder();
         // The third argument marks the trip artificial; only the artificial-trip case passes
         // true.
         t.logger->Add_Summary_Record(*t.activity, true, false);
         t.logger->_Add_Planned_Record(*t.activity, 0, 1);
         EXPECT_EQ(t.logger->trip_buffers.buffered(), 0u);
         EXPECT_EQ(t.logger->planned_activity_buffers.buffered(), 0u);
     }},
    {"a WALK trip under multimodal routing takes the multimodal form: no path, no vehicle, no toll",
     [](Person_Harness& h, Logged_Trip& t)
     {
         h.scenario->write_demand_to_database = true;
         h.scenario->multimodal_routing = true;
         h.scenario->write_vehicle_trajectory = true;
         t.start_recorder();
         t.activity->mode = WALK;
         // Together with WALK under multimodal routing, this gives -1 in both path columns.
         t.trip->current_position = -1; // not completed: no multimodal path record
         t.logger->Add_Summary_Record(*t.activity, true, false);
         const velmora::io::Trip& row = t.trip_row();
         EXPECT_EQ(row.path, -1);
         EXPECT_EQ(row.path_multimodal, -1);
         EXPECT_EQ(row.vehicle, nullptr);
         EXPECT_DOUBLE_EQ(row.toll, 0);
         EXPECT_DOUBLE_EQ(row.monetary_cost, 4); // the ride-hailing fare, whatever the mode
         EXPECT_FLOAT_EQ(static_cast<float>(row.experienced_gap), 0.3f);
         // The multimodal form writes no energy level, while the road form keeps the trip's 10.
         EXPECT_DOUBLE_EQ(row.initial_energy_level, 0);
         EXPECT_EQ(row.mode, WALK);
     }},
    {"without multimodal routing a WALK trip takes the road form: gap 2, the toll, no fare",
     [](Person_Harness& h, Logged_Trip& t)
     {
         h.scenario->write_demand_to_database = true;
         t.start_recorder();
         t.activity->mode = WALK;
         t.logger->Add_Summary_Record(*t.activity, true, false);
         const velmora::io::Trip& row = t.trip_row();
         EXPECT_EQ(row.path, -1);
         EXPECT_EQ(row.vehicle, nullptr);
         EXPECT_DOUBLE_EQ(row.toll, 1.5);
         EXPECT_DOUBLE_EQ(row.monetary_cost, 0);
         // The road form of a WALK writes gap 2 instead of the trip's 0.3.
         EXPECT_DOUBLE_EQ(row.experienced_gap, 2);
         EXPECT_DOUBLE_EQ(row.initial_energy_level, 10);
     }},
    {"an SOV trip of a person without a vehicle has gap 2 and no path, even when the car writes paths",
     [](Person_Harness& h, Logged_Trip& t)
     {
         h.scenario->write_demand_to_database = true;
         h.scenario->write_vehicle_trajectory = true;
         t.start_recorder();
         t.car.write_trajectory = true;
         // With no vehicle on the person, the vehicle column is empty even though the car has
         // write_trajectory set.
         t.person->vehicle = nullptr;
         t.logger->Add_Summary_Record(*t.activity, true, false);
         const velmora::io::Trip& row = t.trip_row();
         EXPECT_DOUBLE_EQ(row.experienced_gap, 2);
         EXPECT_EQ(row.path, -1);
         EXPECT_EQ(row.vehicle, nullptr);
     }},
    {"a TAXI trip costs its fare; a car that writes paths gets one for its completed trip",
     [](Person_Harness& h, Logged_Trip& t)
     {
         h.scenario->write_demand_to_database = true;
         h.scenario->write_vehicle_trajectory = true;
         t.start_recorder();
         t.car.write_trajectory = true;
         t.activity->mode = TAXI;
         t.logger->Add_Summary_Record(*t.activity, true, false);
         const velmora::io::Trip& row = t.trip_row();
         EXPECT_DOUBLE_EQ(row.monetary_cost, 4);
         // The first path written gets id 0, and the trip is given the same id.
         EXPECT_EQ(row.path, 0);
         EXPECT_EQ(t.trip->path_id, 0);
         EXPECT_EQ(row.vehicle, t.car.vehicle_record);
     }},
    {"in convergence mode a gap of 0.3 keeps the path for a draw of 0.5, not for a draw of 0.2",
     [](Person_Harness& h, Logged_Trip& t)
     {
         h.scenario->write_demand_to_database = true;
         h.scenario->convergence_mode = true;
         h.scenario->write_vehicle_trajectory = true;
         t.start_recorder();
         // Each draw is checked against the same trip. Keeping (0.5) and dropping (0.2) around the
         // gap of 0.3 is what the case name states.
         for (const auto& [draw, path] : {std::pair{0.5, 0}, std::pair{0.2, -1}})
         {
             // Sets engine 0, the one of worker 0 that this case runs as, so that its next draw is
             // the given value.
             seed_for_draw(GLOBALS::global_re.engines.at(0), draw);
             t.logger->Add_Summary_Record(*t.activity, true, false);
             EXPECT_EQ(t.trip_row().path, path) << draw;
             EXPECT_FLOAT_EQ(static_cast<float>(t.trip_row().experienced_gap), 0.3f);
             // Empties the buffer so that trip_row finds exactly one row on the next pass.
             t.logger->trip_buffers.fill(0).clear();
         }
     }},
    {"an artificial trip marks the car and keeps no path in convergence mode, whatever the draw",
     [](Person_Harness& h, Logged_Trip& t)
     {
         h.scenario->write_demand_to_database = true;
         h.scenario->convergence_mode = true;
         h.scenario->write_vehicle_trajectory = true;
         h.scenario->time_dependent_routing_use_msa = true; // gap 1 ...
         h.scenario->time_dependent_routing_weight_factor = 0; // ... weighted to 0
         t.start_recorder();
         t.logger->Add_Summary_Record(*t.activity, true, true);
         // The car is marked as well as the row.
         EXPECT_EQ(t.car.has_artificial_trip, 1);
         EXPECT_EQ(t.trip_row().path, -1);
         EXPECT_EQ(t.trip_row().has_artificial_trip, 1);
         EXPECT_DOUBLE_EQ(t.trip_row().experienced_gap, 1);
     }},
    {"the writer stores the trip and activity rows with their columns",
     [](Person_Harness& h, Logged_Trip& t)
     {
         h.scenario->write_demand_to_database = true;
         t.start_recorder();
         t.logger->Add_Summary_Record(*t.activity, true, false);
         // A pair without its trip, at given locations.
         t.logger->Push_To_Demand_Database(*t.activity, false, false, 7, 9);
         // Flushes the buffers into the database, which leaves none buffered.
         t.recorder->_Write_Remaining_Records();
         EXPECT_EQ(t.logger->trip_buffers.buffered(), 0u);
         // Row 1 is the summarised trip: tour 2, trip 3 (the sequence number), times shifted by
         // 3600 s, and vehicle 5. Path is -1 because trajectories are not written here. Row 2 is
         // the pair pushed without its trip: trip -1, type -1, NULL vehicle and person, and zeros
         // elsewhere.
         EXPECT_EQ(supply_test::column_texts(
                       t.output->database,
                       "SELECT trip_id || '|' || hhold || '|' || path || '|' || path_multimodal || '|' || tour || "
                       "'|' || trip || '|' || start || '|' || \"end\" || '|' || duration || '|' || "
                       "round(experienced_gap, 4) || '|' || origin || '|' || destination || '|' || purpose || '|' "
                       "|| mode || '|' || \"constraint\" || '|' || priority || '|' || ifnull(vehicle, 'NULL') || "
                       "'|' || passengers || '|' || type || '|' || \"partition\" || '|' || ifnull(person, 'NULL') "
                       "|| '|' || value_of_travel_time || '|' || travel_distance || '|' || skim_travel_time || "
                       "'|' || routed_travel_time || '|' || access_egress_ovtt || '|' || toll || '|' || "
                       "has_artificial_trip || '|' || number_of_switches || '|' || request || '|' || "
                       "monetary_cost || '|' || initial_energy_level || '|' || final_energy_level FROM Trip "
                       "ORDER BY trip_id"),
                   (std::vector<std::string>{
                       "1|0|-1|-1|2|3|6600.0|6730.0|1800.0|0.3|1|2|0|0|0|0|5|1|11|0|1|12.5|1500.0|90.0|100.0|"
                       "30.0|1.5|0|1|0|0.0|10.0|8.0",
                       "2|0|-1|-1|0|-1|0.0|0.0|0.0|0.0|0|0|0|0|0|0|NULL|0|-1|0|NULL|0.0|0.0|0.0|0.0|0.0|0.0|0|0|"
                       "0|0.0|0.0|0.0"}));
         // Both activities start at 3600 + 3600 = 7200. The second carries the locations passed to
         // Push_To_Demand_Database, 9 as location_id and 7 as origin_id.
         EXPECT_EQ(supply_test::column_texts(t.output->database,
                                             "SELECT id || '|' || seq_num || '|' || location_id || '|' || "
                                             "start_time || '|' || duration || '|' || mode || '|' || type || '|' "
                                             "|| person || '|' || trip || '|' || origin_id FROM Activity ORDER BY id"),
                   (std::vector<std::string>{"1|3|2|7200.0|1800.0|SOV|WORK|1|0|0",
                                             "2|3|9|7200.0|1800.0|SOV|WORK|1|0|7"}));
     }},
    {"planned-activity rows only with their table: status, plan time, no location as -1",
     [](Person_Harness& h, Logged_Trip& t)
     {
         h.scenario->write_demand_to_database = true;
         t.start_recorder();
         // The clock's 500 becomes the row's plan_time.
         Person_Harness::set_clock(500, 25);
         // Nothing is buffered yet: write_planned_activity_table is still off.
         t.logger->_Add_Planned_Record(*t.activity, 2, 4);
         EXPECT_EQ(t.logger->planned_activity_buffers.buffered(), 0u);
         h.scenario->write_planned_activity_table = true;
         t.activity->location = nullptr;
         // Arguments 2 and 4 come out as status 2 and origin_id 4. The missing location comes out
         // as location_id -1.
         t.logger->_Add_Planned_Record(*t.activity, 2, 4);
         t.recorder->_Write_Remaining_Records();
         EXPECT_EQ(supply_test::column_texts(t.output->database,
                                             "SELECT id || '|' || seq_num || '|' || location_id || '|' || "
                                             "start_time || '|' || duration || '|' || mode || '|' || type || '|' "
                                             "|| person || '|' || trip || '|' || origin_id || '|' || status || "
                                             "'|' || plan_time FROM Planned_Activity"),
                   (std::vector<std::string>{"1|3|-1|7200.0|1800.0|SOV|WORK|1|0|4|2|500"}));
         // A planned record writes no Activity row.
         EXPECT_EQ(supply_test::single_text(t.output->database, "SELECT count(*) FROM Activity"), "0");
     }},
};

TEST(Person_Data_Logger, RecordsTripsActivitiesAndPlanningOutcomes)
{
    for (const Case& c : cases)
    {
        // Each case builds its harness first and its Logged_Trip second, so the trip is destroyed
        // first and restores the thread id while the harness it refers to still exists.
        SCOPED_TRACE(c.name);
        Person_Harness harness;
        Logged_Trip trip(harness);
        c.check(harness, trip);
    }
}
} // namespace
