// Parking facilities: the price of a stay, reservations, parking and unparking with their records, the release
// at the end of the run, the facility reader with its rules, prices and spatial indexes, the locations' free and
// paid facilities with the average parking costs; and the current price of an electricity provider.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/supply_builder.h"
#include "core/World.h"
#include "io/Demand-odb.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Network_Spatial_Indexes.h"
#include "traffic_simulator/services/Parking_Implementation.h"
#include "traffic_simulator/Test_World.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "traveler_simulator/Person_Base.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace
{
using namespace Network_Components::Implementations;
using Parking = Parking_Components::Implementations::Parking_Implementation;
using Rule = Parking::Parking_Rule;
using Link = Network_Implementation::Link;
using velmora::test::Supply_Network;
using units::currency::dollar_t;
using Vehicle = Parking::Vehicle;
using Record = std::shared_ptr<velmora::io::Parking_Records>;

constexpr float no_price = Parking::no_price;

// A facility built by hand, freed with the world still up.
class Parking_Cost : public traffic_test::Runtime_Errors
{
protected:
    void TearDown() override
    {
        if (facility) velmora::Free(facility);
        Runtime_Errors::TearDown();
    }
    // A rule (durations in hours) priced `price` from `start` to `end` seconds.
    void add_rule(int id, int type, int priority, float price, float max_hours, float min_cost = 0,
                  float min_hours = 0, float start = 0, float end = 86400)
    {
        auto rule = std::make_shared<Rule>(Rule{id, type, priority, min_cost, min_hours, max_hours});
        facility->_rules[priority] = rule;
        facility->_pricing[id].add(start, end, dollar_t(price));
    }

    traffic_test::Test_World world{1, 86400};
    Parking* facility = velmora::Allocate<Parking>();
};

TEST_F(Parking_Cost, EachPieceOfTheStayTakesTheCheapestRuleOnce)
{
    EXPECT_EQ(facility->_get_cost(nullptr, 0, 0), 0.0f); // no stay, even without rules
    EXPECT_EQ(facility->_get_cost(nullptr, 0, 1), no_price);

    add_rule(1, 3, 1, 2, 2);   // 2 per hour, at most 2 h at a time
    add_rule(2, 0, 2, 10, 24); // 10 flat for up to a day
    EXPECT_EQ(facility->_get_cost(nullptr, 28800, 1), 2.0f);
    EXPECT_EQ(facility->_get_cost(nullptr, 28800, 1.5f), 4.0f);     // whole hours
    EXPECT_EQ(facility->_get_cost(nullptr, 28800, 3), 4.0f + 10.0f); // each rule covers one piece
    EXPECT_EQ(facility->_get_cost(nullptr, 28800, 30), no_price);    // 2 h + 24 h leave 4 h uncovered
    EXPECT_EQ(facility->_get_cost(nullptr, 90000, 1), no_price);     // no price entry holds the start
}

TEST_F(Parking_Cost, RuleTypesMinimumCostAndMinimumDuration)
{
    struct Case
    {
        int type;
        float hours;
        float expected;
    };
    const Case cases[] = {
        {2, 61.5f / 60, 62.0f}, // per minute
        {3, 1.5f, 2.0f},        // per hour
        {4, 25, 2.0f},          // per day
        {5, 1, 1.0f / 30},      // monthly
        {6, 1, 1.0f / 365},     // yearly
        {1, 5, 1.0f},           // flat
    };
    for (const Case& c : cases)
    {
        facility->_rules.clear();
        facility->_pricing.clear();
        add_rule(1, c.type, 1, 1, 48);
        EXPECT_FLOAT_EQ(facility->_get_cost(nullptr, 0, c.hours), c.expected) << c.type;
    }

    facility->_rules.clear();
    facility->_pricing.clear();
    add_rule(1, 3, 1, 1, 48, 5);          // 1 per hour, at least 5
    add_rule(2, 0, 2, 3, 48, 0, 2);       // 3 flat for stays from 2 h
    EXPECT_EQ(facility->_get_cost(nullptr, 0, 1), 5.0f);
    EXPECT_EQ(facility->_get_cost(nullptr, 0, 2), 3.0f);

    facility->_rules.clear();
    facility->_pricing.clear();
    add_rule(1, 9, 1, 1, 48);
    expect_error([&] { facility->_get_cost(nullptr, 0, 1); }, "Uknown parking rule type: 9");
    add_rule(1, -1, 1, 1, 48);
    expect_error([&] { facility->_get_cost(nullptr, 0, 1); }, "Uknown parking rule type: -1");
}

TEST(Parking_Types, TextsOfTheParkingTable)
{
    using namespace Parking_Components::Types;
    EXPECT_EQ(parkingTypeFromString("airport"), PARKING_TYPE::GARAGE);
    EXPECT_EQ(parkingTypeFromString("garage"), PARKING_TYPE::GARAGE);
    EXPECT_EQ(parkingTypeFromString("transit"), PARKING_TYPE::LOT);
    EXPECT_EQ(parkingTypeFromString("parking_sink"), PARKING_TYPE::PARKING_SINK);
    velmora::Velmora_Logging_Interface::setup_test_logger();
    testing::internal::CaptureStdout();
    EXPECT_THROW(parkingTypeFromString("GARAGE"), std::runtime_error);
    testing::internal::GetCapturedStdout();
}

// A facility of id 5 and `capacity` spaces priced 2 per hour all day, with three vehicles (ids 1, 2 and 3) and
// the records of finished stays collected.
class Parking_Stays : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        Parking::record_sink = [this](Record record) { records.push_back(std::move(record)); };
        facility->_id = 5;
        facility->_capacity = facility->_free_spaces = 2;
        facility->_rules[1] = std::make_shared<Rule>(Rule{1, 3, 1, 0, 0, 48});
        facility->_pricing[1].add(0, 86400, dollar_t(2));
        for (int i = 0; i < 3; ++i)
        {
            vehicles[i].vehicle_id = i + 1;
            vehicles[i].vehicle_record = std::make_shared<velmora::io::Vehicle>();
            vehicles[i].vehicle_record->vehicle_id = 100 + i;
        }
    }
    void TearDown() override
    {
        Parking::record_sink = nullptr;
        set_time(0);
        velmora::Free(facility);
        Runtime_Errors::TearDown();
    }
    static void set_time(std::uint32_t second)
    {
        velmora::World::Instance()->set_current_revision(velmora::Revision::from_value(std::uint64_t(second) << 32));
    }

    traffic_test::Test_World world{1, 86400};
    Parking* facility = velmora::Allocate<Parking>();
    Vehicle vehicles[3];
    std::vector<Record> records;
};

// Parked and reserved vehicles together fill the facility; free spaces count only the parked ones.
TEST_F(Parking_Stays, ReservationNeedsASpaceAndAStayUnder1000)
{
    struct Case
    {
        int parked;
        int reserved;
        float price; // flat, for up to 48 h
        float start; // seconds
        bool accepted;
    };
    const Case cases[] = {
        {0, 0, 999.9f, 28800, true},
        {1, 0, 5, 28800, true},
        {0, 1, 5, 28800, true},
        {1, 1, 5, 28800, false}, // one space is still free
        {0, 2, 5, 28800, false},
        {0, 0, 1000, 28800, false},
        {0, 0, 5, 90000, false}, // no price holds the start
    };
    for (const Case& c : cases)
    {
        facility->_parked.clear();
        facility->_reservations.clear();
        facility->_pricing[1] = {};
        facility->_pricing[1].add(0, 86400, dollar_t(c.price));
        facility->_rules[1]->rule_type = 0;
        for (int i = 0; i < c.parked; ++i) facility->_parked.push_back(std::make_shared<Parking::Parking_Info>());
        for (int i = 0; i < c.reserved; ++i)
            facility->_reservations.push_back(std::make_shared<Parking::Parking_Info>());
        facility->_free_spaces = 2 - c.parked;

        set_time(600);
        EXPECT_EQ(facility->_Reserve_Parking(&vehicles[0], c.start, 1.5f), c.accepted)
            << c.parked << " " << c.reserved << " " << c.price << " " << c.start;
        EXPECT_EQ(facility->_free_spaces, 2 - c.parked);
        ASSERT_EQ(facility->_reservations.size(), static_cast<std::size_t>(c.reserved + (c.accepted ? 1 : 0)));
        if (!c.accepted) continue;
        const auto& info = *facility->_reservations.back();
        EXPECT_EQ(info.vehicle, &vehicles[0]);
        EXPECT_EQ(info.enter_time, -1.0f);
        EXPECT_EQ(info.reserve_time, 600.0f);
        EXPECT_EQ(info.anticipated_duration, 5400.0f);
        EXPECT_EQ(info.parking_record, nullptr);
    }
}

TEST_F(Parking_Stays, ParkingFromAReservationAndWithoutOne)
{
    Vehicle twin; // shares vehicle 1's id but not its reservation
    twin.vehicle_id = 1;
    set_time(100);
    ASSERT_TRUE(facility->_Reserve_Parking(&vehicles[0], 3600, 2));
    const auto reservation = facility->_reservations.front();

    set_time(200);
    vehicles[1].parking_choice_id = 17;
    EXPECT_TRUE(facility->_Park_Vehicle(&twin));
    EXPECT_TRUE(facility->_Park_Vehicle(&vehicles[1]));
    ASSERT_EQ(facility->_reservations.size(), 1u);
    set_time(300);
    EXPECT_TRUE(facility->_Park_Vehicle(&vehicles[0])); // a third vehicle in two spaces
    EXPECT_TRUE(facility->_reservations.empty());
    EXPECT_EQ(facility->_free_spaces, -1);

    ASSERT_EQ(facility->_parked.size(), 3u);
    const auto& walk_in = *facility->_parked[1];
    EXPECT_EQ(walk_in.vehicle, &vehicles[1]);
    EXPECT_EQ(walk_in.enter_time, 200.0f);
    EXPECT_EQ(walk_in.reserve_time, 200.0f);
    EXPECT_EQ(walk_in.anticipated_duration, -1.0f);
    EXPECT_EQ(facility->_parked[2], reservation);
    EXPECT_EQ(reservation->enter_time, 300.0f);
    EXPECT_EQ(reservation->reserve_time, 100.0f);
    EXPECT_EQ(reservation->anticipated_duration, 7200.0f);
    for (const Vehicle* v : {&vehicles[0], &vehicles[1], &twin})
        EXPECT_EQ(v->simulation_status, 4);

    // The record waits for the exit; the pending choice is taken.
    const auto& record = *walk_in.parking_record;
    EXPECT_EQ(record.Parking_ID, 5);
    EXPECT_EQ(record.Location_ID, -1);
    EXPECT_EQ(record.vehicle, vehicles[1].vehicle_record);
    EXPECT_EQ(record.Time_In, 200);
    EXPECT_EQ(record.Time_Out, 0);
    EXPECT_EQ(record.Cost, 0.0f);
    EXPECT_EQ(record.Choice_ID, 17);
    EXPECT_EQ(vehicles[1].parking_choice_id, -1);
    EXPECT_EQ(reservation->parking_record->Time_In, 300);
    EXPECT_TRUE(records.empty());
}

// A car driven here for a reservation: its reservation gets it in even when the facility is full; without it,
// only a space that neither a parked nor a reserved vehicle holds does.
TEST_F(Parking_Stays, ACarOfAReservationIsTakenWithItOrIntoASpaceLeft)
{
    struct Case
    {
        const char* name;
        bool own_reservation; // vehicle 1 holds one
        int walk_ins;         // vehicles parked before it without a reservation
        bool other_reservation;
        bool taken;
    };
    const std::vector<Case> cases{
        {"reserved, facility full", true, 2, false, true},
        {"not reserved, a space left", false, 1, false, true},
        {"not reserved, the last space reserved by another", false, 1, true, false},
        {"not reserved, full", false, 2, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        facility->_parked.clear();
        facility->_reservations.clear();
        facility->_free_spaces = 2;
        Vehicle walk_in[2];
        for (Vehicle& v : vehicles)
            v.simulation_status = 2;
        if (c.own_reservation) { ASSERT_TRUE(facility->_Reserve_Parking(&vehicles[0], 0, 1)); }
        if (c.other_reservation) { ASSERT_TRUE(facility->_Reserve_Parking(&vehicles[1], 0, 1)); }
        for (int i = 0; i < c.walk_ins; ++i)
            facility->_Park_Vehicle(&walk_in[i]);
        const auto parked = facility->_parked.size();
        const auto reserved = facility->_reservations.size();

        EXPECT_EQ(facility->_Park_Reserved_Vehicle(&vehicles[0]), c.taken);
        EXPECT_EQ(facility->_parked.size(), parked + (c.taken ? 1 : 0));
        EXPECT_EQ(facility->_reservations.size(), reserved - (c.own_reservation ? 1 : 0));
        EXPECT_EQ(facility->_free_spaces, 2 - c.walk_ins - (c.taken ? 1 : 0));
        EXPECT_EQ(vehicles[0].simulation_status, c.taken ? 4 : 2);
    }
    facility->_parked.clear();
}

// A reserved stay beyond 1.2 times its reservation is reported; a stay without one never is.
TEST_F(Parking_Stays, UnparkingRecordsTheStay)
{
    struct Case
    {
        bool reserved; // for one hour
        std::uint32_t stay; // seconds
        float cost;
        bool overstay;
    };
    const Case cases[] = {
        {true, 3600 * 13 / 10, 4, true},
        {true, 3600 * 11 / 10, 4, false},
        {false, 3 * 3600, 6, false},
    };
    auto& root = log4cpp::Category::getRoot();
    const auto priority = root.getPriority();
    root.setPriority(log4cpp::Priority::DEBUG);
    for (const Case& c : cases)
    {
        records.clear();
        Vehicle& vehicle = vehicles[0];
        set_time(1000);
        if (c.reserved)
        {
            ASSERT_TRUE(facility->_Reserve_Parking(&vehicle, 1000, 1));
        }
        facility->_Park_Vehicle(&vehicle);
        facility->_Park_Vehicle(&vehicles[1]);
        set_time(1000 + c.stay);
        traffic_test::Log_Capture log;
        facility->_Unpark_Vehicle(&vehicle, false);

        EXPECT_EQ(vehicle.simulation_status, 3);
        EXPECT_EQ(facility->_free_spaces, 1);
        ASSERT_EQ(facility->_parked.size(), 1u);
        EXPECT_EQ(facility->_parked[0]->vehicle, &vehicles[1]);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]->Time_In, 1000);
        EXPECT_EQ(records[0]->Time_Out, static_cast<int>(1000 + c.stay));
        EXPECT_EQ(records[0]->Cost, c.cost);
        EXPECT_EQ(log.text().find("DEBUG Vehicle 100 overstaying parking reservation\n") != std::string::npos,
                  c.overstay)
            << log.text();
        if (c.overstay)
        {
            EXPECT_NE(log.text().find("DEBUG \tanticipated duration: 3600 s\nDEBUG \tactual duration: 1.3 hr\n"),
                      std::string::npos)
                << log.text();
        }
        facility->_Unpark_Vehicle(&vehicles[1], false);
    }
    root.setPriority(priority);

    // A vehicle that is not here changes nothing.
    facility->_Park_Vehicle(&vehicles[1]);
    records.clear();
    traffic_test::Log_Capture log;
    facility->_Unpark_Vehicle(&vehicles[2], false);
    EXPECT_NE(log.text().find("ERROR Vehicle id=3 not found at the parking lot=5\n"), std::string::npos)
        << log.text();
    EXPECT_EQ(facility->_parked.size(), 1u);
    EXPECT_EQ(facility->_free_spaces, 1);
    EXPECT_TRUE(records.empty());
    expect_error([&] { facility->_Unpark_Vehicle(nullptr, false); }, "Parking: Trying to unpark a null vehicle");
}

// A driver's mover that answers the facility's e-scooter question as told.
struct Escooter_Mover : Person_Components::Implementations::Person_Mover_Base
{
    bool _use_escooter_for_parking_access() override
    {
        ++asked;
        return wants;
    }
    bool wants = true;
    int asked = 0;
};

TEST_F(Parking_Stays, EscooterLentAndReturned)
{
    Escooter_Mover mover;
    Person_Components::Implementations::Person_Base person;
    person.mover = &mover;
    facility->_num_escooters = 1;
    vehicles[0].person = vehicles[1].person = &person;

    facility->_Park_Vehicle(&vehicles[0]);
    EXPECT_TRUE(mover.escooter_parking_access);
    facility->_Park_Vehicle(&vehicles[1]); // none left: not asked
    EXPECT_EQ(mover.asked, 1);
    EXPECT_TRUE(facility->_parked[0]->escooter_borrowed);
    EXPECT_FALSE(facility->_parked[1]->escooter_borrowed);
    EXPECT_EQ(facility->_num_escooters, 0);
    facility->_Unpark_Vehicle(&vehicles[0], false);
    EXPECT_EQ(facility->_num_escooters, 1);
    EXPECT_FALSE(mover.escooter_parking_access);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0]->Escooter_Borrowed);

    mover.wants = false;
    facility->_Park_Vehicle(&vehicles[0]);
    EXPECT_FALSE(facility->_parked.back()->escooter_borrowed);
    EXPECT_FALSE(mover.escooter_parking_access);
    EXPECT_EQ(facility->_num_escooters, 1);
    expect_error([&] { facility->_Park_Vehicle(&vehicles[2]); }, "Personal vehicle parking should have person");
}

// A ride-hailing vehicle parks as one, in its entry and its record, with or without a reservation; its driver
// is offered no e-scooter, and none is needed.
TEST_F(Parking_Stays, ARideHailingVehicleIsRecordedAsOneAndOfferedNoEscooter)
{
    facility->_num_escooters = 1;
    vehicles[0].is_tnc_vehicle = vehicles[1].is_tnc_vehicle = true;
    ASSERT_TRUE(facility->_Reserve_Parking(&vehicles[0], 0, 1));
    EXPECT_TRUE(facility->_reservations.front()->is_tnc_vehicle);
    facility->_Park_Vehicle(&vehicles[0]);
    facility->_Park_Vehicle(&vehicles[1]);
    EXPECT_EQ(facility->_num_escooters, 1);
    for (const auto& entry : facility->_parked)
    {
        EXPECT_TRUE(entry->is_tnc_vehicle);
        EXPECT_FALSE(entry->escooter_borrowed);
        EXPECT_EQ(entry->parking_record->Is_TNC_Vehicle, 1);
    }
    facility->_Unpark_Vehicle(&vehicles[1], false);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->Is_TNC_Vehicle, 1);
    EXPECT_FALSE(records[0]->Escooter_Borrowed);
}

// The end-of-run event, three seconds before the end and then never again, releases every parked vehicle,
// including two that share a vehicle id, and reports the reservations left unused, which stay.
class Parking_End_Of_Run : public traffic_test::Runtime_Errors
{
protected:
    void TearDown() override
    {
        Parking::record_sink = nullptr;
        if (facility) velmora::Free(facility);
        Runtime_Errors::TearDown();
    }

    traffic_test::Test_World world{2, 100};
    Parking* facility = nullptr;
    Vehicle vehicles[4];
};

TEST_F(Parking_End_Of_Run, ReleasesParkedVehiclesAndReportsReservations)
{
    std::vector<Record> records;
    Parking::record_sink = [&](Record record) { records.push_back(std::move(record)); };
    facility = velmora::Allocate<Parking>();
    facility->_id = 5;
    facility->_capacity = facility->_free_spaces = 4;
    facility->_rules[1] = std::make_shared<Rule>(Rule{1, 3, 1, 0, 0, 48});
    facility->_pricing[1].add(0, 86400, dollar_t(2));
    vehicles[1].vehicle_id = vehicles[2].vehicle_id = 7;
    vehicles[3].vehicle_id = 9;
    for (Vehicle& v : vehicles) v.vehicle_record = std::make_shared<velmora::io::Vehicle>();
    ASSERT_TRUE(facility->_Reserve_Parking(&vehicles[0], 0, 1));
    ASSERT_TRUE(facility->_Reserve_Parking(&vehicles[3], 0, 1));
    for (int i : {1, 2, 3}) facility->_Park_Vehicle(&vehicles[i]);
    EXPECT_EQ(facility->_free_spaces, 1);
    EXPECT_EQ(facility->next_revision(), velmora::Revision(97, 0));
    EXPECT_EQ(facility->_close_time, 100.0f);

    traffic_test::Log_Capture log;
    velmora::World::Instance()->Start_Turning();
    EXPECT_EQ(facility->next_revision(), velmora::Revision::from_value((std::uint64_t(100) << 32) | 0xFFFFFFFFu));
    EXPECT_TRUE(facility->_parked.empty());
    EXPECT_EQ(facility->_free_spaces, 4);
    ASSERT_EQ(records.size(), 3u);
    for (int i : {1, 2, 3})
    {
        EXPECT_EQ(vehicles[i].simulation_status, 3);
        EXPECT_EQ(records[i - 1]->vehicle, vehicles[i].vehicle_record);
        EXPECT_EQ(records[i - 1]->Time_Out, 97);
        EXPECT_EQ(records[i - 1]->Cost, 2.0f);
    }
    ASSERT_EQ(facility->_reservations.size(), 1u);
    EXPECT_EQ(facility->_reservations[0]->vehicle, &vehicles[0]);
    EXPECT_NE(log.text().find("WARN Parking ID: 5 Num of reserved but unused spots: 1\n"), std::string::npos)
        << log.text();
}

// A 3 x 2 grid of two-way links 100 m apart (links 1 to 4 horizontal, 5 to 7 vertical) in zone 1, with a
// second zone 2 at node 3 and 6; locations 1 (link 1) and 2 (link 7, zone 2).
class Parking_Reader : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        folder = std::filesystem::temp_directory_path() / ("parking_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        supply = velmora::test::grid_network(3, 2, 100.0);
        supply.add_zone(2, 200, 50);
        for (auto& node : supply.nodes)
            if (node.x > 150) node.zone = 2;
        supply.add_location(1, 1, 1);
        supply.add_location(2, 7, 2);
    }
    void TearDown() override
    {
        network.reset();
        std::filesystem::remove_all(folder);
        Runtime_Errors::TearDown();
    }

    // A facility with one rule of the type, priced `price` all day.
    void add_facility(int id, int link, int zone, int spaces, int rule_type, float price,
                      const std::string& type = "garage")
    {
        velmora::io::Parking& row = supply.add_parking(id, link, zone, spaces, type);
        row.close_time = 80000;
        row.num_escooters = 3;
        supply.parking_rules.back().rule_type = rule_type;
        supply.parking_pricing.back().price = price;
    }
    void read()
    {
        auto db = velmora::test::write_supply_database(supply, folder / "grid-Supply.sqlite");
        network = std::make_unique<Integrated_Network_Implementation>();
        network->db_reader().read_network_data(db, settings);
    }
    Link* link(unsigned id, unsigned dir) { return network->get_link_ptr({id, dir}); }

    std::filesystem::path folder;
    Supply_Network supply;
    Supply_Reader_Settings settings;
    traffic_test::Test_World world{2};
    std::unique_ptr<Integrated_Network_Implementation> network;
};

TEST_F(Parking_Reader, FacilitiesWithTheirLinksCapacityRulesAndIndexes)
{
    settings.traffic_scale_factor = 0.25;
    add_facility(10, 1, 1, 10, 3, 2);
    add_facility(11, 2, 1, 3, 0, 5, "street");
    add_facility(12, 8, 2, 0, 0, 0, "lot");
    add_facility(13, 2, 70, 1, 0, 0, "meter"); // its zone is unknown
    supply.add_one_way(8, 3, 6);
    read();

    ASSERT_EQ(network->parking_facilities.size(), 4u);
    EXPECT_EQ(network->get_parking_by_uuid(13)->_zone, nullptr);
    EXPECT_EQ(network->zones.size(), 2u);
    Parking* garage = network->get_parking_by_uuid(10);
    EXPECT_EQ(garage->_index, 0);
    EXPECT_EQ(garage->_capacity, 2); // 2.5 spaces
    EXPECT_EQ(garage->_free_spaces, 2);
    EXPECT_EQ(network->get_parking_by_uuid(11)->_capacity, 1); // 0.75 spaces
    EXPECT_EQ(network->get_parking_by_uuid(12)->_capacity, 1); // none
    EXPECT_EQ(garage->_close_time, 80000.0f);
    EXPECT_EQ(garage->_num_escooters, 3);
    EXPECT_EQ(garage->_type, Parking_Components::Types::PARKING_TYPE::GARAGE);
    EXPECT_EQ(garage->_links, (std::vector<Link*>{link(1, 0), link(1, 1)}));
    EXPECT_EQ(link(1, 1)->parking_facilities, std::vector<Parking*>{garage});
    EXPECT_EQ(garage->_zone, network->find_zone(1));
    ASSERT_EQ(garage->_rules.count(1), 1u);
    EXPECT_EQ(garage->_rules.at(1)->parking_rule, 110);
    EXPECT_FLOAT_EQ(garage->_rules.at(1)->max_duration, 48.0f);
    EXPECT_EQ(garage->_get_cost(nullptr, 28800, 3), 6.0f);

    // A one-way link holds its facility in its one direction.
    Parking* lot = network->get_parking_by_uuid(12);
    EXPECT_EQ(lot->_links, std::vector<Link*>{link(8, 0)});
    EXPECT_EQ(network->find_zone(2)->parking_facilities, std::vector<Parking*>{lot});

    // One copy of each index per worker, every facility in each, at the start of its first link.
    ASSERT_EQ(network->indexes->parking_rtrees.size(), 2u);
    for (const auto& tree : network->indexes->parking_rtrees) EXPECT_EQ(tree.size(), 4u);
    EXPECT_EQ(network->indexes->parking_rtrees_by_type[1].at(1).size(), 1u); // the lot
    int garage_entries = 0;
    for (const auto& [point, index] : network->indexes->parking_rtrees[1])
        if (index == 0)
        {
            ++garage_entries;
            EXPECT_EQ(point.get<0>(), 0.0f); // node 1, where link (1, 0) starts
            EXPECT_EQ(point.get<1>(), 0.0f);
        }
    EXPECT_EQ(garage_entries, 1);
}

TEST_F(Parking_Reader, BadFacilitiesStopTheRun)
{
    add_facility(10, 1, 1, 10, 3, 2);
    supply.parking[0].link = 40;
    expect_error([&] { read(); }, "Parking: Bad linkage from parkink to link. Neither direction exist.");

    supply.parking[0].link = 1;
    supply.parking[0].type = "GARAGE";
    expect_error([&] { read(); }, "Error: undefined parking type code 'GARAGE'");

    supply.parking[0].type = "garage";
    supply.parking_pricing.clear();
    expect_error([&] { read(); }, "Parking: No pricing rules defined for parking uuid 10");

    supply.parking_pricing.push_back({10, 999, 0, 86400, 1});
    expect_error([&] { read(); }, "Parking: No pricing defined for parking rule 110 at parking 10");

    supply.parking_rules.clear();
    expect_error([&] { read(); }, "Parking: No rules by parking for parking uuid 10");
}

TEST_F(Parking_Reader, FreeAndPaidFacilitiesOfLocationsAndAverageCosts)
{
    add_facility(10, 1, 1, 10, 3, 2);  // 2 per hour
    add_facility(11, 2, 1, 30, 3, 4);  // 4 per hour
    add_facility(12, 5, 1, 20, 0, 0);  // free
    add_facility(13, 6, 1, 5, 0, 0.01f); // a cent: paid
    add_facility(14, 7, 2, 10, 3, 200); // 1600 for 8 h: left out of that average
    supply.location_parking = {{30, 1, 12}, {10, 1, 13}, {50, 1, 10}};
    read();

    const auto* location = network->get_location_by_uuid(1);
    EXPECT_EQ(location->free_parking_facilities, std::vector<Parking*>{network->get_parking_by_uuid(12)});
    EXPECT_EQ(location->free_parking_distances, std::vector<float>{30});
    EXPECT_EQ(location->paid_parking_facilities,
              (std::vector<Parking*>{network->get_parking_by_uuid(13), network->get_parking_by_uuid(10)}));
    EXPECT_EQ(location->paid_parking_distances, (std::vector<float>{10, 50}));

    const auto* zone_one = network->find_zone(1);
    // 1 h: (2 x 10 + 4 x 30 + 0 x 20 + 0.01 x 5) / 65; 8 h: (16 x 10 + 32 x 30 + 0.01 x 5) / 65.
    EXPECT_FLOAT_EQ(zone_one->avg_parking_cost, (20 + 120 + 0.05f) / 65);
    EXPECT_FLOAT_EQ(zone_one->avg_parking_cost_8h, (160 + 960 + 0.05f) / 65);
    // Location 1: (0.01 x 5 + 2 x 10 + 0 x 20) / 35.
    EXPECT_FLOAT_EQ(location->avg_parking_cost, (0.05f + 20) / 35);

    const auto* zone_two = network->find_zone(2);
    EXPECT_EQ(zone_two->avg_parking_cost, 200.0f);
    EXPECT_EQ(zone_two->avg_parking_cost_8h, 0.0f);
    // Location 2 has no facility of its own: its zone's averages.
    const auto* location_two = network->get_location_by_uuid(2);
    EXPECT_EQ(location_two->avg_parking_cost, 200.0f);
    EXPECT_EQ(location_two->avg_parking_cost_8h, 0.0f);
}

TEST_F(Parking_Reader, ZonesWithoutFacilitiesAndLocationsWithOnlyFreeOnes)
{
    add_facility(12, 1, 1, 20, 0, 0);
    supply.location_parking = {{30, 1, 12}, {5, 2, 12}};
    read();
    // Zone 1's only facility is free, so its averages and its location's are 0; zone 2 has none.
    EXPECT_EQ(network->find_zone(1)->avg_parking_cost, 0.0f);
    EXPECT_EQ(network->find_zone(2)->avg_parking_cost_8h, 0.0f);
    EXPECT_EQ(network->get_location_by_uuid(1)->avg_parking_cost, 0.0f);
    EXPECT_EQ(network->get_location_by_uuid(2)->free_parking_facilities.size(), 1u);

    supply.location_parking.push_back({1, 3, 12});
    expect_error([&] { read(); }, "Location 3 does not exist");
    supply.location_parking.back() = {1, 1, 99};
    expect_error([&] { read(); }, "Parking 99 does not exist");
}

// The price of energy at the current time: the first pricing row that has not ended.
TEST(Electricity_Providers, PriceOfTheRowInForce)
{
    velmora::Velmora_Logging_Interface::setup_test_logger();
    testing::internal::CaptureStdout();
    {
        traffic_test::Test_World world;
        Electricity_Provider_Components::Implementations::Electricity_Provider_Implementation provider;
        provider._end_seconds = {21600, 86400};
        provider._pricing_types = {Electricity_Provider_Components::Types::FLAT,
                                   Electricity_Provider_Components::Types::UNIFORM};
        provider._unit_prices = {0.10f, 0.20f};
        auto price_at = [&](std::uint32_t iteration) {
            velmora::World::Instance()->set_current_revision(velmora::Revision::from_value(std::uint64_t(iteration) << 32));
            return provider._get_pricing_cost_by_type();
        };
        EXPECT_EQ(price_at(0), 0.10f);
        EXPECT_EQ(price_at(21600), 0.10f);
        EXPECT_EQ(price_at(21601), 0.20f);
        EXPECT_EQ(price_at(86400), 0.20f);
        EXPECT_THROW(price_at(86401), std::runtime_error);
        provider._end_seconds.clear();
        EXPECT_THROW(price_at(0), std::runtime_error);
        velmora::World::Instance()->set_current_revision(velmora::Revision());
    }
    testing::internal::GetCapturedStdout();
}
} // namespace
