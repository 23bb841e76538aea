// Supply inputs that cannot be right stop the reading at start-up with a message that names the table, the row
// and the column: rows the database cannot deliver, and charging plugs, bays and prices out of their range.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "io/orm/database.h"
#include "traffic_simulator/services/Charging_Grid.h"

namespace
{
using namespace Network_Components::Implementations;
using traffic_test::Station;
using velmora::test::Supply_Network;

// The charging grid with locations 2 and 3 on links 2 and 3, and one public charging station 7 at location 1
// with two plugs of type 1; charging is read only when a case turns it on.
class Supply_Input : public traffic_test::Charging_Grid
{
protected:
    Supply_Input() : Charging_Grid("supply_input") {}
    void SetUp() override
    {
        Charging_Grid::SetUp();
        for (int location : {2, 3})
            supply.add_location(location, location, 1);
        supply.charging_stations.push_back({7, EV_Charging_Station_Components::Types::PUBLIC, 1, 1});
        supply.charging_plugs.push_back({2, 7, 1});
    }

    void read(velmora::io::db_handle& db) { read_network(db, settings); }

    // Puts a view in place of the table that answers every column as stored, but for `column` of the rows that
    // `condition` selects: a value SQLite cannot compute (an integer overflow).
    static void make_unreadable(velmora::io::db_handle& db, const std::string& table, const std::string& column,
                                const std::string& condition)
    {
        db->execute("ALTER TABLE \"" + table + "\" RENAME TO \"" + table + "_Rows\"");
        std::string columns;
        sqlite3_stmt* s = nullptr;
        const std::string names = "SELECT name FROM pragma_table_info('" + table + "_Rows')";
        ASSERT_EQ(sqlite3_prepare_v2(db->connection(), names.c_str(), -1, &s, nullptr), SQLITE_OK);
        while (sqlite3_step(s) == SQLITE_ROW)
        {
            const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            columns += (columns.empty() ? "" : ", ") +
                       (name == column ? "CASE WHEN " + condition + " THEN abs(-9223372036854775807 - 1) ELSE \"" +
                                             name + "\" END AS \"" + name + "\""
                                       : "\"" + name + "\"");
        }
        sqlite3_finalize(s);
        db->execute("CREATE VIEW \"" + table + "\" AS SELECT " + columns + " FROM \"" + table + "_Rows\"");
    }

    Supply_Reader_Settings settings;
};

// A row the database cannot deliver ends the reading of its table: the run stops naming the table and the row's
// position in table order, also when the pass reads the table sorted (Location_Links, twice), where the
// database fails before it delivers any row.
TEST_F(Supply_Input, ATableThatCannotBeReadToItsEndStops)
{
    struct Case
    {
        const char* table;
        const char* column;
        const char* condition;
        bool charging;
        const char* message;
    };
    const Case cases[] = {
        {"Location_Links", "link", "location = 2", false,
         "Encountered an error while reading row 1 of the 'Location_Links' table: 1: integer overflow"},
        {"Location", "zone", "location = 3", false,
         "Encountered an error while reading row 2 of the 'Location' table: 1: integer overflow"},
        {"EV_Charging_Station_Plugs", "plug_count", "1", true,
         "Encountered an error while reading row 0 of the 'EV_Charging_Station_Plugs' table: 1: integer overflow"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.table);
        settings.EV_charging = c.charging;
        settings.EV_consumption_only = c.charging;
        auto db = write();
        make_unreadable(db, c.table, c.column, c.condition);
        expect_error([&] { read(db); }, c.message);
    }
}

// Charging rows whose plug type, count, bays, power, hour, price or station cannot be right stop the reading,
// naming the table, the row and the column. Plug rows are stored in the order of their key, the plug count, and named by their
// position and station; the other tables' rows by their keys.
TEST_F(Supply_Input, ChargingValuesOutOfTheirRangeStop)
{
    struct Case
    {
        const char* name;
        std::function<void(Supply_Network&)> edit;
        const char* message;
        const char* sql = nullptr; // run on the written database
    };
    const auto none = [](Supply_Network&) {};
    const Case cases[] = {
        {"plug type 0", [](Supply_Network& s) { s.charging_plugs.push_back({3, 7, 0}); },
         "EV_Charging_Station_Plugs row 1 (Station_ID 7) names plug_type 0, which is not in "
         "EV_Charging_Station_Plug_Types"},
        {"plug type not among the plug types", [](Supply_Network& s) { s.charging_plugs.push_back({3, 7, 3}); },
         "EV_Charging_Station_Plugs row 1 (Station_ID 7) names plug_type 3, which is not in "
         "EV_Charging_Station_Plug_Types"},
        {"negative plug count", [](Supply_Network& s) { s.charging_plugs.push_back({-1, 7, 2}); },
         "EV_Charging_Station_Plugs row 0 (Station_ID 7): plug_count is -1, below 0 (allowed 0 to 1000)"},
        {"negative bays", [](Supply_Network& s) { s.service_bays.push_back({7, -2}); },
         "EV_Charging_Station_Service_Bays row with Station_ID 7: service_bay_count is -2, below 0 (allowed 0 to "
         "1000)"},
        {"negative power", [](Supply_Network& s) { s.plug_types[1].power_level = -50000; },
         "EV_Charging_Station_Plug_Types row with plug_type_id 2: power_level is -50000, below 0 (allowed 0 to "
         "1e+06)"},
        {"hour 0", [](Supply_Network& s) { s.charging_pricing.push_back({7, 0, 0.4f}); },
         "EV_Charging_Station_Pricing row with Station_ID 7: time_hour is 0, below 1 (allowed 1 to 24)"},
        {"hour 25", [](Supply_Network& s) { s.charging_pricing.push_back({7, 25, 0.4f}); },
         "EV_Charging_Station_Pricing row with Station_ID 7: time_hour is 25, above 24 (allowed 1 to 24)"},
        // A price stored as text used to read as 0.
        {"price as text", none,
         "Encountered an error while reading row 0 of the 'EV_Charging_Station_Pricing' table: "
         "EV_Charging_Station_Pricing row with Station_ID 7 holds unit_price 'free', which is not a number",
         "INSERT INTO EV_Charging_Station_Pricing (Station_ID, time_hour, unit_price) VALUES (7, 3, 'free')"},
        {"prices of a station not read", [](Supply_Network& s) { s.charging_pricing.push_back({9, 3, 0.4f}); },
         "EV_Charging_Station_Pricing row with Station_ID 9: Station_ID 9 is not in EV_Charging_Stations"},
        {"plugs of a station not read", [](Supply_Network& s) { s.charging_plugs.push_back({1, 9, 1}); },
         "EV_Charging_Station_Plugs row with Station_ID 9: Station_ID 9 is not in EV_Charging_Stations"},
        {"station type unknown", [](Supply_Network& s) { s.charging_stations[0].Station_Type = 9; },
         "EV_Charging_Stations row with ID 7: Station_Type is 9, above 6 (allowed 0 to 6)"},
    };
    settings.EV_charging = true;
    const Supply_Network valid = supply;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        supply = valid;
        c.edit(supply);
        auto db = write();
        if (c.sql) db->execute(c.sql);
        expect_error([&] { read(db); }, c.message);
    }
}

// Plug type ids need not run from 1 without a gap: a station keeps its plugs of a type at the type's position
// among the plug types, and knows every type's power, also of a type it has no plugs of (a plug added there later
// charges at that power). Hours 1 and 24 price the day's first and last hour.
TEST_F(Supply_Input, PlugTypesByTheirPositionAndHoursAtTheirEnds)
{
    settings.EV_charging = true;
    supply.plug_types.push_back({"grid", 5, 150000});
    supply.charging_plugs.push_back({3, 7, 5});
    supply.charging_stations.push_back({8, EV_Charging_Station_Components::Types::PUBLIC, 2, 1});
    supply.charging_pricing.push_back({7, 1, 0.2f});
    supply.charging_pricing.push_back({8, 24, 0.4f});
    auto db = write();
    read(db);
    const auto& stations = network->db_reader().io_maps_ref->ev_charging_station_id_to_ptr;
    Station* s = *stations.find(7);
    EXPECT_EQ(s->_plug_type_ids, (std::vector<std::int32_t>{1, 2, 5}));
    EXPECT_EQ(s->_plug_counts, (std::vector<std::int32_t>{2, 0, 3}));
    EXPECT_EQ(s->_power_levels, (std::vector<float>{7200, 50000, 150000}));
    EXPECT_EQ(s->_power_sources, (std::vector<std::string>{"grid", "solar", "grid"}));
    EXPECT_FLOAT_EQ(s->_range_rates[1], static_cast<float>(50000 / (settings.EV_default_Wh_per_mile * 60)));
    EXPECT_FLOAT_EQ(s->_hourly_prices.front(), 0.2f);
    EXPECT_FLOAT_EQ((*stations.find(8))->_hourly_prices.back(), 0.4f);
}
} // namespace
