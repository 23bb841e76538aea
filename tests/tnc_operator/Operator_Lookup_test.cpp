// The lookup of the ride-hailing operators that serve a zone pair, and its fall-back over the links of the
// request's locations, on the network's operator lists.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scenario_manager/Scenario_Implementation.h"
#include "tnc_operator/TNC_Operator_Chooser_Implementation.h"
#include "tnc_operator/TNC_Operator_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"

namespace
{
using Chooser = TNC_Operator_Components::Implementations::TNC_Operator_Lookup;
using Operator = Network_Components::Implementations::Network_Implementation::TNC_Operator;
using Delivery = TNC_Operator_Components::Types::TNC_Operator_Delivery_Types;
using Network = Network_Components::Implementations::Integrated_Network_Implementation;
using Scenario = Scenario_Components::Implementations::Scenario_Implementation;
using Zone = Zone_Components::Implementations::Zone_Implementation;
using Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;
using Link = Link_Components::Implementations::Link_Implementation;
using namespace TNC_Operator_Components::Types;

// What the fall-back reads of a request (the request itself comes with the operator's issue).
struct Request
{
    std::int32_t _origin_zone = -1;
    std::int32_t _destination_zone = -1;
    const Location* _origin_location = nullptr;
    const Location* _destination_location = nullptr;
};

constexpr std::size_t zone_count = 5;

// Five zones (indexes 0 to 4) and five operators, whose service areas span the first four zones (zone 4 lies
// beyond every service area):
//   A person             zones 0, 1
//   B person             zone 0
//   C meals_and_grocery  zones 0, 1, 2
//   D relocator          zones 0, 1, 3
//   E person             zones 1, 2
// The network's lists: all [A, B, C, D, E], person [A, B, E], meals_and_grocery [C], relocator [D].
class Operator_Lookup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (std::size_t i = 0; i < zone_count; ++i)
        {
            zones[i].internal_id = static_cast<std::int32_t>(i);
            zones[i].uuid = 100 + static_cast<std::int32_t>(i);
            network.zones_by_index.push_back(&zones[i]);
        }
        add(A, person, {0, 1});
        add(B, person, {0});
        add(C, meals_and_grocery, {0, 1, 2});
        add(D, relocator, {0, 1, 3});
        add(E, person, {1, 2});
        scenario.use_tnc_system = true;
    }

    // Enters the operator in the list of all operators and in its delivery type's list, as an operator loader
    // would.
    void add(Operator& op, Delivery type, std::initializer_list<std::size_t> served)
    {
        op._delivery_type = type;
        op._service_area.resize(4);
        for (std::size_t zone : served) op._service_area.set(zone);
        network.tnc_operators[mixed].push_back(&op);
        network.tnc_operators[type].push_back(&op);
    }

    // A link whose upstream node lies in the zone of that index (-1: in no zone).
    Link* link_in_zone(std::int32_t zone_index)
    {
        links.push_back(std::make_unique<Link>());
        links.back()->zone_index = zone_index;
        return links.back().get();
    }

    Operator* op(char name)
    {
        switch (name)
        {
        case 'A': return &A;
        case 'B': return &B;
        case 'C': return &C;
        case 'D': return &D;
        case 'E': return &E;
        default: return nullptr;
        }
    }
    std::vector<Operator*> ops(const std::string& names)
    {
        std::vector<Operator*> list;
        for (char name : names) list.push_back(op(name));
        return list;
    }
    std::string names(const std::vector<Operator*>& list)
    {
        std::string text;
        for (const Operator* o : list)
        {
            char name = '?';
            for (char candidate : std::string("ABCDE"))
                if (o == op(candidate)) name = candidate;
            text += name;
        }
        return text;
    }

    Scenario scenario{""};
    Network network;
    std::array<Zone, zone_count> zones;
    std::vector<std::unique_ptr<Link>> links;
    Operator A, B, C, D, E;
};

// One call of the lookup: the switch, the zone indexes (-1: a null zone), the delivery type as an int, the
// operators already in the output list, then the answer and the whole output list.
struct Lookup_Row
{
    const char* what;
    bool use_tnc_system;
    int origin;
    int destination;
    int delivery_type;
    const char* out_before;
    bool answer;
    const char* out_after;
};

const Lookup_Row lookup_table[] = {
    {"switch off answers false", false, 0, 1, person, "", false, ""},
    {"switch off leaves a filled list untouched", false, 0, 1, person, "D", false, "D"},
    {"switch off leaves a filled list untouched, mixed", false, 0, 0, mixed, "AC", false, "AC"},
    {"operator serving only the origin (B) is not returned", true, 0, 1, person, "", true, "A"},
    {"operator serving only the destination (B) is not returned", true, 1, 0, person, "", true, "A"},
    {"operators serving both in list order", true, 0, 0, person, "", true, "AB"},
    {"person: its own list only", true, 1, 2, person, "", true, "E"},
    {"mixed (0) takes every operator", true, 0, 1, mixed, "", true, "ACD"},
    {"mixed (0) takes every operator, other pair", true, 1, 2, mixed, "", true, "CE"},
    {"meals_and_grocery (2): its own list", true, 0, 1, meals_and_grocery, "", true, "C"},
    {"meals_and_grocery (2): its own list, other pair", true, 0, 2, meals_and_grocery, "", true, "C"},
    {"relocator (3): its own list", true, 0, 1, relocator, "", true, "D"},
    {"relocator (3): its own list, other pair", true, 0, 3, relocator, "", true, "D"},
    {"relocator (3): nobody of the list serves the pair", true, 0, 2, relocator, "", false, ""},
    {"person: nobody of the list serves the pair", true, 2, 3, person, "", false, ""},
    {"operators already in the list count for the answer", true, 2, 3, person, "C", true, "C"},
    {"found operators are appended after those in the list", true, 0, 1, relocator, "A", true, "AD"},
    {"another value (4) takes every operator", true, 0, 1, 4, "", true, "ACD"},
    {"a negative value takes every operator", true, 0, 1, -1, "", true, "ACD"},
    {"a zone beyond every service area is not served", true, 0, 4, mixed, "", false, ""},
    {"a null origin zone is not served", true, -1, 0, mixed, "", false, ""},
    {"a null destination zone is not served", true, 0, -1, mixed, "", false, ""},
};

TEST_F(Operator_Lookup, Table)
{
    for (const Lookup_Row& row : lookup_table)
    {
        SCOPED_TRACE(row.what);
        scenario.use_tnc_system = row.use_tnc_system;
        const Zone* o = row.origin < 0 ? nullptr : &zones[static_cast<std::size_t>(row.origin)];
        const Zone* d = row.destination < 0 ? nullptr : &zones[static_cast<std::size_t>(row.destination)];

        // Called with the type as an int and as the enumeration, as the callers do.
        std::vector<Operator*> out = ops(row.out_before);
        EXPECT_EQ(Chooser::_get_operators_in_service_area(scenario, network, o, d, row.delivery_type, out),
                  row.answer);
        EXPECT_EQ(names(out), row.out_after);

        std::vector<Operator*> out_enum = ops(row.out_before);
        EXPECT_EQ(Chooser::_get_operators_in_service_area(scenario, network, o, d,
                                                          static_cast<Delivery>(row.delivery_type), out_enum),
                  row.answer);
        EXPECT_EQ(names(out_enum), row.out_after);
    }
}

TEST_F(Operator_Lookup, EmptyListsAsInTheBatchRouter)
{
    Network empty;
    empty.zones_by_index = network.zones_by_index;
    std::vector<Operator*> out;
    for (int type : {0, 1, 2, 3})
    {
        EXPECT_FALSE(Chooser::_get_operators_in_service_area(scenario, empty, &zones[0], &zones[1], type, out));
        EXPECT_TRUE(out.empty());
    }
    // Operators already in the list still count.
    out = {&A};
    EXPECT_TRUE(Chooser::_get_operators_in_service_area(scenario, empty, &zones[0], &zones[1], person, out));
    EXPECT_EQ(names(out), "A");
}

// The output list may be one of the network's own lists: the candidates are a copy, so the search ends.
TEST_F(Operator_Lookup, OutputListMayBeANetworkList)
{
    std::vector<Operator*>& person_list = network.tnc_operators[person];
    person_list.shrink_to_fit(); // the first append moves the list
    EXPECT_TRUE(
        Chooser::_get_operators_in_service_area(scenario, network, &zones[0], &zones[0], person, person_list));
    EXPECT_EQ(names(person_list), "ABEAB");
}

// The fall-back of the operator choice, on a request between locations whose links lie in other zones than the
// request's own zones.
class Corner_Cases : public Operator_Lookup
{
protected:
    void SetUp() override
    {
        Operator_Lookup::SetUp();
        // Origin links in zones 0 then 2; destination links in zones 3 then 1.
        origin.origin_links = {link_in_zone(0), link_in_zone(2)};
        destination.destination_links = {link_in_zone(3), link_in_zone(1)};
        request._origin_zone = 2;
        request._destination_zone = 3;
        request._origin_location = &origin;
        request._destination_location = &destination;
    }

    std::string check(int type, const std::string& before = "")
    {
        std::vector<Operator*> out = ops(before);
        Chooser::_check_for_corner_case_issues_in_zones(scenario, network, request, type, out);
        return names(out);
    }

    Location origin;
    Location destination;
    Request request;
};

TEST_F(Corner_Cases, OperatorsOfTheRequestZonesAreTakenFirst)
{
    request._origin_zone = 0;
    request._destination_zone = 1;
    EXPECT_EQ(check(person), "A");
    EXPECT_EQ(check(person, "D"), "DA");
    EXPECT_EQ(check(mixed), "ACD");
    // Zones 1 and 2 are served by E: the links (whose first pair is served by A) are not tried.
    request._origin_zone = 1;
    request._destination_zone = 2;
    EXPECT_EQ(check(person), "E");
}

TEST_F(Corner_Cases, FirstOriginLinkAndSecondDestinationLink)
{
    // Nobody of the person list serves zones 2 and 3; the pairs tried are (0, 3), then (0, 1), which A serves.
    // The later pair (2, 1), which E serves, is not tried.
    EXPECT_EQ(check(person), "A");
    EXPECT_EQ(check(person, "C"), "CA");
}

TEST_F(Corner_Cases, TheDeliveryTypeIsKeptForTheLinks)
{
    // Pair (0, 3) is served by D, the first pair with any operator of all.
    EXPECT_EQ(check(mixed), "D");
    EXPECT_EQ(check(relocator), "D");
    // Meals: (0, 3) none, (0, 1) C.
    EXPECT_EQ(check(meals_and_grocery), "C");
}

TEST_F(Corner_Cases, NoPairServedLeavesTheListAsItWas)
{
    destination.destination_links = {link_in_zone(3)};
    EXPECT_EQ(check(person), "");
    EXPECT_EQ(check(person, "BE"), "BE");
    destination.destination_links.clear();
    EXPECT_EQ(check(person, "B"), "B");
}

TEST_F(Corner_Cases, SwitchOffLeavesTheListAsItWas)
{
    scenario.use_tnc_system = false;
    EXPECT_EQ(check(person), "");
    EXPECT_EQ(check(mixed, "C"), "C");
    request._origin_zone = 0;
    request._destination_zone = 1;
    EXPECT_EQ(check(person, "C"), "C");
}

TEST_F(Corner_Cases, LinksInNoZoneArePassedOver)
{
    origin.origin_links = {link_in_zone(-1), link_in_zone(2)};
    destination.destination_links = {link_in_zone(-1), link_in_zone(1)};
    EXPECT_EQ(check(person), "E");
}

TEST_F(Corner_Cases, LocationsWithoutLinksOrMissing)
{
    origin.origin_links.clear();
    EXPECT_EQ(check(person), "");
    request._origin_location = nullptr;
    EXPECT_EQ(check(person, "A"), "A");
}

TEST_F(Corner_Cases, RequestZoneIndexOutsideTheZoneListIsOutOfRange)
{
    for (auto [o, d] : {std::pair{-1, 1}, std::pair{0, 5}, std::pair{5, 0}})
    {
        request._origin_zone = o;
        request._destination_zone = d;
        std::vector<Operator*> out;
        try
        {
            Chooser::_check_for_corner_case_issues_in_zones(scenario, network, request, person, out);
            ADD_FAILURE() << "no error for zones " << o << ", " << d;
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_NE(std::string(e.what()).find("vector::_M_range_check"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("this->size() (which is 5)"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(out.empty());
    }
}

TEST(TNC_Operator, ServesZone)
{
    Operator op;
    EXPECT_FALSE(op._serves_zone(0));
    op._service_area.resize(3);
    op._service_area.set(1);
    EXPECT_FALSE(op._serves_zone(-1));
    EXPECT_FALSE(op._serves_zone(0));
    EXPECT_TRUE(op._serves_zone(1));
    EXPECT_FALSE(op._serves_zone(2));
    EXPECT_FALSE(op._serves_zone(3));
    EXPECT_EQ(op._delivery_type, person);
    EXPECT_FALSE(op._fmlm_flag);
}
} // namespace
