// The GTFS import of the supply builder: its zip reader, CSV and time parsing, a small feed with the awkward
// cases of the format, and one service day of the Caltrain feed written to a supply database.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>
#include <zlib.h>

#include "common/gtfs_import.h"
#include "common/zip_reader.h"
#include "core/Logger.h"
#include "supply_test_support.h"
#include "temp_folder.h"
#include "traffic_simulator/links/Link_Data.h"

using supply_test::single_text;
using velmora::test::Gtfs_Options;
using velmora::test::Gtfs_Summary;
using velmora::test::import_gtfs;
using velmora::test::Supply_Network;
using velmora::test::Zip_Reader;
namespace link_types = Link_Components::Types;

namespace
{
const std::filesystem::path caltrain = VELMORA_SHARED_DATA "/gtfs/caltrain-2016/caltrain_20160406.zip";
constexpr double metres_per_degree = 6371008.8 * 3.14159265358979323846 / 180.0;

// Creates any missing parent folders first; binary mode writes the bytes as given, so CRLF line
// ends, byte-order marks and zip bytes are not altered.
void write_text(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// One entry for zip_bytes: its name inside the archive, its uncompressed text, whether it is
// deflated (method 8) or stored (method 0), and extra bytes that go into its local header only.
struct Zip_File
{
    std::string name;
    std::string text;
    bool deflate = true;
    std::string local_extra; // an extra field in the local header only
};

// Appends the low 16 bits of value, low byte first, because zip fields are little-endian; any
// higher bits are dropped.
void put16(std::string& out, unsigned value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8 & 0xFF);
}

// A 32-bit little-endian field, written as two 16-bit halves with the low half first.
void put32(std::string& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Reads the little-endian 32-bit field at byte offset at by going from byte at+3 down to byte at;
// the caller must keep at+3 inside the string.
std::uint32_t get32(const std::string& in, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
    return v;
}

// A zip archive as common tools write it: local headers with the data, the central directory, the end record.
std::string zip_bytes(const std::vector<Zip_File>& files, const std::string& comment = "")
{
    // out collects the local headers and data in entry order. directory collects the central
    // directory records, which are appended after all the data once every entry's offset is known.
    std::string out, directory;
    for (const auto& f : files)
    {
        std::string data = f.text;
        if (f.deflate)
        {
            // Zero-initialised so that zlib uses its default allocators.
            z_stream z{};
            // Negative window bits give raw deflate data with no zlib header or trailer, which is
            // the form a zip entry holds.
            EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
                      Z_OK);
            // deflateBound gives enough room for the whole compressed output, so one deflate call
            // with Z_FINISH must end the stream; the string is then cut to total_out.
            data.resize(deflateBound(&z, static_cast<uLong>(f.text.size())));
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(f.text.data()));
            z.avail_in = static_cast<uInt>(f.text.size());
            z.next_out = reinterpret_cast<Bytef*>(data.data());
            z.avail_out = static_cast<uInt>(data.size());
            EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
            data.resize(z.total_out);
            deflateEnd(&z);
        }
        // The CRC-32 is taken over the uncompressed text, whichever method stores the entry,
        // because a reader checks it against the inflated bytes.
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(f.text.data()), static_cast<uInt>(f.text.size())));
        // Offset of this entry's local header, recorded later in its central directory record.
        const auto offset = static_cast<std::uint32_t>(out.size());
        const unsigned method = f.deflate ? 8 : 0;
        // Local header signature, then version needed 20, flags 0, the method, and a time and date
        // of zero.
        put32(out, 0x04034b50);
        for (unsigned v : {20u, 0u, method, 0u, 0u})
            put16(out, v);
        // CRC-32, compressed size and uncompressed size; for a stored entry the two sizes are
        // equal.
        for (std::uint32_t v :
             {crc, static_cast<std::uint32_t>(data.size()), static_cast<std::uint32_t>(f.text.size())})
            put32(out, v);
        put16(out, static_cast<unsigned>(f.name.size()));
        // The extra length is set only here, while the central record below gives 0. A reader must
        // therefore find the data start from the local header, which is what the 7-byte extra in
        // the zip reader test checks.
        put16(out, static_cast<unsigned>(f.local_extra.size()));
        out += f.name + f.local_extra + data;

        // Central directory record: signature, version made by and version needed, flags, method,
        // time and date.
        put32(directory, 0x02014b50);
        for (unsigned v : {20u, 20u, 0u, method, 0u, 0u})
            put16(directory, v);
        for (std::uint32_t v :
             {crc, static_cast<std::uint32_t>(data.size()), static_cast<std::uint32_t>(f.text.size())})
            put32(directory, v);
        // Name length, then zero for extra length, comment length, disk number and internal
        // attributes; the put32 after it writes zero external attributes.
        for (unsigned v : {static_cast<unsigned>(f.name.size()), 0u, 0u, 0u, 0u})
            put16(directory, v);
        put32(directory, 0);
        put32(directory, offset);
        directory += f.name;
    }
    // The directory starts right after the last entry's data, and the end record points back to
    // it.
    const auto start = static_cast<std::uint32_t>(out.size());
    out += directory;
    // End of central directory record: both disk numbers 0, entries on this disk and in all,
    // directory size and offset, then the comment length and the comment. With no comment this
    // record is exactly the last 22 bytes, which the damage test relies on.
    put32(out, 0x06054b50);
    for (unsigned v : {0u, 0u, static_cast<unsigned>(files.size()), static_cast<unsigned>(files.size())})
        put16(out, v);
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, start);
    put16(out, static_cast<unsigned>(comment.size()));
    return out + comment;
}

// Every transit row of the network and its access nodes and locations, one line each, to compare two imports.
std::string transit_rows(const Supply_Network& n)
{
    // Tables are printed in a fixed order and rows in storage order, so two networks give equal
    // text only when their rows match in content and in order.
    std::ostringstream out;
    for (const auto& r : n.transit_agencies)
        out << "agency " << r.agency_id << "\n";
    for (const auto& r : n.transit_zones)
        out << "zone " << r.transit_zone_id << " " << r.agency_id << "\n";
    for (const auto& r : n.transit_routes)
        out << "route " << r.route_id << " " << r.agency_id << " " << r.type << " " << r.seated_capacity
            << "\n";
    for (const auto& r : n.transit_fares)
        out << "fare " << r.fare_id << " " << r.price << " " << r.currency << " " << r.transfer_duration
            << "\n";
    // A fare rule's fare, route and zones are printed by the ids they refer to, so the rules of
    // two separate imports compare equal.
    for (const auto& r : n.transit_fare_rules)
        out << "rule " << r.fare_id->fare_id << " " << r.route_id->route_id << " "
            << r.origin->transit_zone_id << " " << r.destination->transit_zone_id << " "
            << r.contains->transit_zone_id << "\n";
    for (const auto& r : n.transit_stops)
        out << "stop " << r.stop_id << " " << r.transit_zone_id << " " << r.x << " " << r.y << "\n";
    for (const auto& r : n.transit_links)
        out << "link " << r.transit_link << " " << r.from_node << " " << r.to_node << " " << r.pattern_id
            << " " << r.length << " " << r.type << "\n";
    for (const auto& r : n.transit_walk)
        out << "walk " << r.walk_link << " " << r.from_node << " " << r.to_node << " " << r.length << "\n";
    for (const auto& r : n.transit_pattern_links)
        out << "pattern link " << r.pattern_id << " " << r.index << " " << r.transit_link << "\n";
    for (const auto& r : n.transit_trips)
        out << "trip " << r.trip_id << " " << r.dir << " " << r.pattern_id << "\n";
    for (const auto& r : n.transit_schedule)
        out << "time " << r.trip_id << " " << r.index << " " << r.arrival << " " << r.departure << "\n";
    for (const auto& r : n.nodes)
        out << "node " << r.node << " " << r.x << " " << r.y << "\n";
    for (const auto& r : n.locations)
        out << "location " << r.location << " " << r.walk_link << "\n";
    return out.str();
}

// (arrival, departure) of each stop of a trip, in index order.
std::vector<std::pair<double, double>> times_of(const Supply_Network& n, std::int64_t trip)
{
    // The index check only holds if the trip's rows have indices starting at 0 and rising by one
    // in storage order.
    std::vector<std::pair<double, double>> out;
    for (const auto& s : n.transit_schedule)
        if (s.trip_id == trip)
        {
            EXPECT_EQ(s.index, static_cast<int>(out.size())) << "trip " << trip;
            out.emplace_back(s.arrival, s.departure);
        }
    return out;
}

// The stops a trip's pattern runs through, from its pattern links in index order.
std::vector<std::int64_t> stops_of(const Supply_Network& n, std::int64_t trip)
{
    // Stays -1 if no trip has this id; then no pattern link matches and the result is empty. If a
    // trip id appears twice, the last one wins.
    std::int64_t pattern = -1;
    for (const auto& t : n.transit_trips)
        if (t.trip_id == trip)
            pattern = t.pattern_id;
    // Maps each link id to its row so every pattern link can find its link; at() throws if a
    // pattern link names a link that is absent.
    std::map<int, const velmora::io::Transit_Links*> by_id;
    for (const auto& l : n.transit_links)
        by_id[l.transit_link] = &l;
    std::vector<std::int64_t> stops;
    for (const auto& pl : n.transit_pattern_links)
        if (pl.pattern_id == pattern)
        {
            // Pattern link indices must start at 0 and rise by one. The first link is checked
            // while stops is empty (0 + 1 == max(0, 1)); each later link is checked against the
            // stop count, which is one more than the number of links taken so far.
            EXPECT_EQ(pl.index + 1, static_cast<int>(std::max<std::size_t>(stops.size(), 1)));
            const auto* link = by_id.at(static_cast<int>(pl.transit_link));
            EXPECT_EQ(link->pattern_id, pattern);
            // The first link also supplies its from node. Each later link must start where the
            // previous one ended, otherwise the pattern does not form a path.
            if (stops.empty())
                stops.push_back(link->from_node);
            EXPECT_EQ(link->from_node, stops.back()) << "links of pattern " << pattern << " do not join";
            stops.push_back(link->to_node);
        }
    return stops;
}

// Gives each test a logger for the import's messages and its own temporary folder for the feeds,
// archives and databases it writes.
class Gtfs_Import : public ::testing::Test
{
protected:
    void SetUp() override { velmora::Velmora_Logging_Interface::setup_test_logger(); }
    velmora::test::temp_folder folder;
};

// ---- parsing ----

TEST(Gtfs_Csv, FieldsQuotesAndLineEnds)
{
    using Rows = std::vector<std::vector<std::string>>;
    // Each case holds a name for failure messages, the CSV text, and the rows parse_csv must
    // return.
    const struct
    {
        const char* name;
        std::string text;
        Rows rows;
    } cases[] = {
        {"byte-order mark and CRLF",
         "\xEF\xBB\xBFstop_id,name\r\n1,a\r\n",
         {{"stop_id", "name"}, {"1", "a"}}},
        {"quoted comma", "x,\"San Jose, CA\",y\n", {{"x", "San Jose, CA", "y"}}},
        {"doubled quote and line break inside quotes",
         "\"say \"\"hi\"\"\",\"two\nlines\"\n",
         {{"say \"hi\"", "two\nlines"}}},
        {"spaces trimmed outside quotes only", " a , \" b \" ,c\n", {{"a", " b ", "c"}}},
        {"empty fields", "a,,\n,\n", {{"a", "", ""}, {"", ""}}},
        {"blank lines and CR line ends", "a\r\r\n\nb\r", {{"a"}, {"b"}}},
        {"no final line end", "a,b", {{"a", "b"}}},
        {"quote inside an unquoted field", "ab\"c,d\n", {{"ab\"c", "d"}}},
        {"quoted empty field is a row", "\"\"\n", {{""}}},
        {"only a byte-order mark", "\xEF\xBB\xBF", {}},
    };
    // Together the cases set the parser's rules. A leading UTF-8 byte-order mark is dropped; CR,
    // LF and CRLF each end a row; blank lines give no row. Spaces are trimmed only outside quotes,
    // a doubled quote inside quotes becomes one quote, and a quote within an unquoted field is
    // kept as text. A quoted empty field still makes a row of one empty field.
    for (const auto& c : cases)
        EXPECT_EQ(velmora::test::parse_csv(c.text), c.rows) << c.name;
    // A quote that is opened and never closed before the end of the text throws instead of
    // yielding a row.
    EXPECT_THROW(velmora::test::parse_csv("a,\"open\n"), std::runtime_error);
}

TEST(Gtfs_Times, SecondsAfterMidnightPastTwentyFourHours)
{
    // Times count seconds after midnight of the service day, so hours may pass 24: 25:10:00 is
    // 25×3600 + 10×60 = 90600. One-digit hours are accepted and surrounding spaces are trimmed. A
    // blank field gives nullopt, which means the stop has no time.
    const std::pair<const char*, std::optional<int>> good[] = {
        {"7:33:00", 27180}, {"07:33:00", 27180},   {"25:10:00", 90600}, {" 08:00:05 ", 28805},
        {"0:00:00", 0},     {"123:00:00", 442800}, {"", std::nullopt},  {"  ", std::nullopt},
    };
    for (const auto& [text, seconds] : good)
        EXPECT_EQ(velmora::test::parse_gtfs_time(text), seconds) << '"' << text << '"';
    // These are refused with invalid_argument: missing or extra parts, one-digit minutes or
    // seconds, minutes or seconds of 60, signs, letters, and four-digit hours. At most three hour
    // digits pass, as 123:00:00 shows.
    for (const char* text : {"7:33", "7:3:00", "07:60:00", "07:00:60", "x7:00:00", "-1:00:00", "07:00:00:00",
                             "1000:00:00", "07:00:0", ":00:00"})
        EXPECT_THROW(velmora::test::parse_gtfs_time(text), std::invalid_argument) << '"' << text << '"';
}

TEST(Gtfs_Route_Types, BasicAndExtendedTypesAndTheProgramsLinkType)
{
    // Basic types map to themselves. Extended types map to a basic one, mostly by their hundred
    // (100 to 199 give 2, 200 gives 3, 900 gives 0), with exceptions such as 401 to 1, 405 to 12
    // and 1200 to 4.
    const std::pair<int, int> basic[] = {{0, 0},    {2, 2},   {3, 3},    {7, 7},    {11, 11},  {12, 12},
                                         {100, 2},  {109, 2}, {200, 3},  {401, 1},  {405, 12}, {700, 3},
                                         {800, 11}, {900, 0}, {1000, 4}, {1200, 4}, {1300, 6}, {1400, 7}};
    for (const auto& [type, expected] : basic)
        EXPECT_EQ(velmora::test::basic_route_type(type), expected) << type;
    // A number that is neither a basic type nor a mapped extended type throws invalid_argument.
    for (int type : {-1, 8, 9, 10, 13, 1100, 1500, 1700})
        EXPECT_THROW(velmora::test::basic_route_type(type), std::invalid_argument) << type;
}

// ---- the zip reader ----

TEST_F(Gtfs_Import, ZipEntriesStoredAndDeflated)
{
    // 2000 lines that differ only in a counter, so deflating them must shrink the entry well below
    // a tenth of its size.
    std::string long_text;
    for (int i = 0; i < 2000; ++i)
        long_text += "70011,7:33:00,25:10:00," + std::to_string(i) + "\n";
    // The archive holds a stored entry, a deflated entry one folder down with 7 extra bytes in its
    // local header only, and an empty stored and an empty deflated entry. The archive comment
    // after the end record must not stop the reader from finding that record.
    const std::vector<Zip_File> files = {{"stops.txt", "stop_id\r\n1\r\n", false, ""},
                                         {"feed/stop_times.txt", long_text, true, std::string(7, 'x')},
                                         {"empty.txt", "", false, ""},
                                         {"empty_deflated.txt", "", true, ""}};
    const auto path = folder.path() / "feed.zip";
    write_text(path, zip_bytes(files, "an archive comment"));

    // Entries keep archive order, and reading each one by its full name must give back its text
    // exactly.
    const Zip_Reader zip(path);
    ASSERT_EQ(zip.entries().size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        EXPECT_EQ(zip.entries()[i].name, files[i].name);
        EXPECT_EQ(zip.read(files[i].name), files[i].text) << files[i].name;
    }
    EXPECT_LT(zip.entries()[1].compressed_size, long_text.size() / 10);
    // Names are matched whole, folder included, so the bare base name is not found and reading it
    // throws.
    EXPECT_EQ(zip.find("stop_times.txt"), nullptr);
    EXPECT_THROW(zip.read("stop_times.txt"), std::runtime_error);
}

TEST_F(Gtfs_Import, DamagedOrUnsupportedZipFilesAreRefused)
{
    // A deflated entry followed by a stored one. The archive has no comment, so its end record is
    // exactly the last 22 bytes.
    const std::string good =
        zip_bytes({{"a.txt", std::string(500, 'a') + "b", true, ""}, {"b.txt", "b", false, ""}});
    const std::size_t end = good.size() - 22;
    // The end record's field at offset 16 is the central directory's start, which is also where
    // a.txt's central record begins; the damage offsets below count from there.
    const std::size_t directory = get32(good, end + 16);
    const struct
    {
        const char* name;
        std::function<void(std::string&)> damage;
        const char* message;
    } cases[] = {
        {"not a zip file", [](std::string& z) { z = "stop_id,stop_name\n1,a\n"; },
         "no end of central directory"},
        {"cut short", [](std::string& z) { z.resize(z.size() - 5); }, "no end of central directory"},
        {"recorded CRC-32 wrong", [&](std::string& z) { z[directory + 16] ^= 1; }, "CRC-32"},
        {"deflate data damaged", [](std::string& z) { z[31 + 5] = z[31 + 5] ^ 0x55; }, "a.txt"},
        {"unknown method", [&](std::string& z) { z[directory + 10] = 12; }, "method 12"},
        {"encrypted", [&](std::string& z) { z[directory + 8] = 1; }, "encrypted"},
        {"local header moved", [&](std::string& z) { z[directory + 42] = 3; }, "no local header"},
        {"ZIP64 marker", [&](std::string& z) { z.replace(end + 16, 4, "\xFF\xFF\xFF\xFF"); }, "ZIP64"},
        {"split archive", [&](std::string& z) { z[end + 4] = 1; }, "several files"},
    };
    // Each case damages a fresh copy and must fail with a runtime_error whose text contains the
    // expected message. The offsets follow the zip layout: in the central record, flags are at 8,
    // method at 10, CRC at 16 and local header offset at 42; in the end record, disk number is at
    // 4 and directory offset at 16. Byte 36 lies in a.txt's data, after its 30-byte local header
    // and 5-byte name.
    for (const auto& c : cases)
    {
        std::string bytes = good;
        c.damage(bytes);
        const auto path = folder.path() / "damaged.zip";
        write_text(path, bytes);
        try
        {
            // Opening alone need not check CRCs or deflate data, so every entry is read as well;
            // the failure may come from either step.
            const Zip_Reader zip(path);
            for (const auto& e : zip.entries())
                zip.read(e);
            ADD_FAILURE() << c.name << ": no error";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
    // A file that does not exist is refused with the same exception type as a damaged one.
    EXPECT_THROW(Zip_Reader(folder.path() / "absent.zip"), std::runtime_error);
}

// ---- a small feed with the awkward cases of the format ----

// Four platforms on a line north from 45 N 6 E: S1, S2 (no station), then S3 and S4 of station HUB. Route
// R1 (bus) runs T1 through all four with S2's time left out and T3 at S1 and S2 in the same minute; route R2
// (tram, an extended route type) runs T5 over S1, S2 as well and T2 past midnight; T4 runs at weekends only,
// T6 has a single stop.
std::map<std::string, std::string> small_feed()
{
    // The feed is deliberately mixed: CRLF and LF line ends, a byte-order mark before the stops
    // header, an agency with no agency_id, stop_sequence out of order within T1, and a fare with
    // empty transfers and transfer_duration.
    return {
        {"agency.txt",
         "agency_name,agency_url,agency_timezone\r\nTiny Transit,http://example.org,Europe/Paris\r\n"},
        {"stops.txt", "\xEF\xBB\xBFstop_id,stop_name,stop_lat,stop_lon,zone_id,location_type,parent_station\n"
                      "S1,\"Main St, North\",45.000,6.000,A,0,\n"
                      "S2,\"The \"\"Old\"\" Mill\",45.001,6.000,A,,\n"
                      "HUB,Hub,45.0031,6.000,,1,\n"
                      "S3,\"Hub, east side\",45.003,6.000,B,0,HUB\n"
                      "S4,Hub west,45.0031,6.000,B,0,HUB\n"},
        {"routes.txt", "route_id,route_short_name,route_long_name,route_type\r\n"
                       "R1,1,\"Line 1, via the Mill\",3\r\n"
                       "R2,T,Tram,900\r\n"},
        {"trips.txt", "route_id,service_id,trip_id,direction_id\r\n"
                      "R1,WK,T1,1\r\nR2,WK,T2,0\r\nR1,WK,T3,\r\nR1,WE,T4,0\r\nR2,WK,T5,0\r\nR2,WK,T6,0\r\n"},
        {"calendar.txt",
         "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
         "WK,1,1,1,1,1,0,0,20240101,20241231\nWE,0,0,0,0,0,1,1,20240101,20241231\n"},
        {"stop_times.txt", "trip_id,arrival_time,departure_time,stop_id,stop_sequence\r\n"
                           "T1,7:45:00,7:46:00,S3,30\r\n"
                           "T1,7:33:00,7:33:00,S1,10\r\n"
                           "T1,,,S2,20\r\n"
                           "T1,7:50:00,7:50:00,S4,40\r\n"
                           "T2,24:55:00,24:55:30,S4,1\r\n"
                           "T2,25:10:00,25:10:00,S1,2\r\n"
                           "T3,08:00:00,08:00:00,S1,1\r\n"
                           "T3,08:00:00,08:00:00,S2,2\r\n"
                           "T4,09:00:00,09:00:00,S1,1\r\n"
                           "T4,09:05:00,09:05:00,S2,2\r\n"
                           "T5,09:00:00,09:00:00,S1,1\r\n"
                           "T5,09:04:00,09:04:00,S2,2\r\n"
                           "T6,10:00:00,10:00:00,S1,1\r\n"},
        {"fare_attributes.txt", "fare_id,price,currency_type,payment_method,transfers,transfer_duration\n"
                                "F1,2.50,EUR,0,,\nF2,4.00,EUR,1,0,3600\n"},
        // F1 in zone A on every route; F2 from A to B on R1; F1 on R2 anywhere; F2 from A to C (a zone of no
        // stop) through B.
        {"fare_rules.txt", "fare_id,route_id,origin_id,destination_id,contains_id\n"
                           "F1,,A,A,\nF2,R1,A,B,\nF1,R2,,,\nF2,R1,A,C,B\n"},
    };
}

// Writes each named file into dir, creating dir as needed; a file missing from the map is not
// written at all.
void write_feed(const std::filesystem::path& dir, const std::map<std::string, std::string>& files)
{
    for (const auto& [name, text] : files)
        write_text(dir / name, text);
}

TEST_F(Gtfs_Import, SmallFeedBesideARoadNetwork)
{
    const auto dir = folder.path() / "small";
    write_feed(dir, small_feed());
    // The feed goes into an existing road network, so its ids must be chosen clear of the
    // network's nodes, links and zone.
    Supply_Network n = velmora::test::grid_network(3, 3, 100.0); // nodes 1-9, links 1-12, zone 1
    // Default options. The summary reports the active services and the maps from GTFS ids to
    // network ids that the assertions below check.
    const Gtfs_Summary s = import_gtfs(dir, {}, n);

    // Only WK runs on the day the default options choose. T4 (WE) is therefore left out without
    // being counted as skipped, while T6 is skipped for having a single stop.
    EXPECT_EQ(s.services, (std::set<std::string>{"WK"}));
    // The agency has no agency_id, so its key in the map is the empty string.
    EXPECT_EQ(s.agencies, (std::map<std::string, int>{{"", 1}}));
    // The grid already has zone 1; the import adds zone 2 and puts its stops and locations in it.
    EXPECT_EQ(s.zone, 2);
    ASSERT_EQ(n.zones.size(), 2u);
    EXPECT_EQ(n.zones[1].zone, 2);
    EXPECT_EQ(s.skipped_trips, 1);      // T6
    EXPECT_EQ(s.interpolated_times, 1); // T1 at S2
    EXPECT_EQ(s.adjusted_times, 1);     // T3 at S2
    EXPECT_EQ(s.skipped_fare_rules, 0);

    // Stops clear of the nodes 1-13 (with the access nodes) and of the reader's stop ids 14-17.
    EXPECT_EQ(s.stops,
              (std::map<std::string, std::int64_t>{{"S1", 1000}, {"S2", 1001}, {"S3", 1002}, {"S4", 1003}}));
    ASSERT_EQ(n.transit_stops.size(), 4u);
    // Zone C appears only in a fare rule, and no stop lies in it, yet it still gets an id.
    EXPECT_EQ(s.transit_zones, (std::map<std::string, std::int64_t>{{"A", 1}, {"B", 2}, {"C", 3}}));
    // These are the GTFS zone ids (S2 in A, S3 in B). They are separate from the network zone 2
    // checked on the next line.
    EXPECT_EQ(n.transit_stops[1].transit_zone_id, 1);
    EXPECT_EQ(n.transit_stops[2].transit_zone_id, 2);
    EXPECT_EQ(n.transit_stops[0].zone, 2);
    // Centre halfway between 45.000 and 45.0031: the quoted commas left every column in place.
    EXPECT_NEAR(s.centre_lat, 45.00155, 1e-12);
    // The centre is the origin of the plane coordinates, and y is the latitude difference in
    // metres. S1 at 45.000 lies 0.00155 degrees south of the centre, about -172.4 m.
    EXPECT_NEAR(n.transit_stops[0].y, -0.00155 * metres_per_degree, 1e-6);
    EXPECT_NEAR(n.transit_stops[1].y - n.transit_stops[0].y, 0.001 * metres_per_degree, 1e-6);
    // Every stop has longitude 6.000, the same as the centre, so each x is 0.
    EXPECT_NEAR(n.transit_stops[0].x, 0.0, 1e-9);

    ASSERT_EQ(n.transit_routes.size(), 2u);
    // Route type 3 becomes a bus route, and 900, an extended type, becomes light rail.
    EXPECT_EQ(n.transit_routes[0].type, link_types::BUS);
    EXPECT_EQ(n.transit_routes[1].type, link_types::LIGHT_RAIL);
    EXPECT_GT(n.transit_routes[0].total_capacity, n.transit_routes[0].seated_capacity);

    // Trips by route, then first departure: T1, T3 on R1, T5, T2 on R2.
    EXPECT_EQ(s.trips, (std::map<std::string, std::int64_t>{{"T1", 1}, {"T2", 4}, {"T3", 2}, {"T5", 3}}));
    ASSERT_EQ(n.transit_trips.size(), 4u);
    // T1 has direction_id 1; T3's empty direction_id is read as 0.
    EXPECT_EQ(n.transit_trips[0].dir, 1);
    EXPECT_EQ(n.transit_trips[1].dir, 0);
    using Times = std::vector<std::pair<double, double>>;
    // S2 a third of the way from S1 to S3: a third of the time from 7:33 to 7:45.
    EXPECT_EQ(times_of(n, 1), (Times{{27180, 27180}, {27420, 27420}, {27900, 27960}, {28200, 28200}}));
    // T3 reaches S2 at 08:00:00, the same second it left S1. That time is moved one second later,
    // to 28801, and is the one adjusted time.
    EXPECT_EQ(times_of(n, 2), (Times{{28800, 28800}, {28801, 28801}}));
    EXPECT_EQ(times_of(n, 3), (Times{{32400, 32400}, {32640, 32640}}));
    // T2 keeps its times past 24 hours: 24:55:00 is 89700 and its departure at 24:55:30 is 89730.
    EXPECT_EQ(times_of(n, 4), (Times{{89700, 89730}, {90600, 90600}}));

    // T3 and T5 stop alike, but on two routes: two patterns.
    EXPECT_EQ(s.patterns, 4);
    EXPECT_EQ(stops_of(n, 1), (std::vector<std::int64_t>{1000, 1001, 1002, 1003}));
    EXPECT_EQ(stops_of(n, 2), (std::vector<std::int64_t>{1000, 1001}));
    EXPECT_EQ(stops_of(n, 3), (std::vector<std::int64_t>{1000, 1001}));
    // T2 goes from S4 straight to S1, so stop order follows the trip's stop_sequence and not the
    // order of the stops file.
    EXPECT_EQ(stops_of(n, 4), (std::vector<std::int64_t>{1003, 1000}));
    EXPECT_NE(n.transit_trips[1].pattern_id, n.transit_trips[2].pattern_id);
    // One link per consecutive stop pair in each pattern: 3 + 1 on R1 and 1 + 1 on R2.
    ASSERT_EQ(s.transit_links, 6);
    for (std::size_t i = 0; i < n.transit_links.size(); ++i)
    {
        // Transit link ids start at the default base 1000 and rise in storage order. The first
        // four belong to R1 and have type 3; the last two belong to R2 and have type 0.
        EXPECT_EQ(n.transit_links[i].transit_link, 1000 + static_cast<int>(i));
        EXPECT_EQ(n.transit_links[i].type, i < 4 ? 3 : 0);
    }
    // The first link, S1 to S2, spans 0.001 degrees of latitude, about 111.2 m.
    EXPECT_NEAR(n.transit_links[0].length, 0.001 * metres_per_degree, 1e-6);

    // An access walk link per platform, then one between the two platforms of HUB.
    ASSERT_EQ(s.walk_links, 5);
    ASSERT_EQ(n.transit_walk.size(), 5u);
    // Nine grid nodes plus one access node per platform; the station HUB gets neither a stop nor a
    // node.
    ASSERT_EQ(n.nodes.size(), 13u);
    ASSERT_EQ(n.locations.size(), 4u);
    // Platform i gets walk link 1006 + i, following transit links 1000 to 1005. The link runs from
    // stop 1000 + i to new node 10 + i, placed the default 30 m access distance due east, so the
    // bearing is 90 out and 270 back. Its location sits at the link's far end, in import zone 2.
    for (int i = 0; i < 4; ++i)
    {
        const auto& walk = n.transit_walk[static_cast<std::size_t>(i)];
        const auto& node = n.nodes[static_cast<std::size_t>(9 + i)];
        const auto& location = n.locations[static_cast<std::size_t>(i)];
        EXPECT_EQ(walk.walk_link, 1006 + i);
        EXPECT_EQ(walk.from_node, 1000 + i);
        EXPECT_EQ(walk.to_node, node.node);
        EXPECT_EQ(node.node, 10 + i);
        EXPECT_EQ(walk.length, 30.0);
        EXPECT_EQ(walk.bearing_b, 90);
        EXPECT_EQ(walk.bearing_a, 270);
        EXPECT_EQ(node.x, n.transit_stops[static_cast<std::size_t>(i)].x + 30.0);
        EXPECT_EQ(location.walk_link, static_cast<unsigned>(walk.walk_link));
        EXPECT_EQ(location.walk_offset, 30.0);
        EXPECT_EQ(location.x, node.x);
        EXPECT_EQ(location.zone, 2);
        EXPECT_EQ(location.land_use, "TRANSIT_STOP");
    }
    // The grid has no locations, so location ids count from 1 in stop order and S3 is 3.
    EXPECT_EQ(s.locations.at("S3"), 3);
    // The transfer link joins HUB's two platforms, S3 and S4. They are 0.0001 degrees of latitude
    // apart (about 11.1 m), with S4 due north, so the bearing is 0 out and 180 back.
    const auto& transfer = n.transit_walk[4];
    EXPECT_EQ(std::make_tuple(transfer.walk_link, transfer.from_node, transfer.to_node),
              std::make_tuple(1010, 1002l, 1003l));
    EXPECT_NEAR(transfer.length, 0.0001 * metres_per_degree, 1e-6);
    EXPECT_EQ(transfer.bearing_b, 0);
    EXPECT_EQ(transfer.bearing_a, 180);

    // F1's empty transfers and transfer_duration are read as 0.
    ASSERT_EQ(n.transit_fares.size(), 2u);
    EXPECT_EQ(std::make_tuple(n.transit_fares[0].price, n.transit_fares[0].currency,
                              n.transit_fares[0].payment_method, n.transit_fares[0].transfer,
                              n.transit_fares[0].transfer_duration),
              std::make_tuple(2.5, std::string("EUR"), 0, 0, 0.0));
    EXPECT_EQ(std::make_tuple(n.transit_fares[1].price, n.transit_fares[1].payment_method,
                              n.transit_fares[1].transfer_duration),
              std::make_tuple(4.0, 1, 3600.0));
    // (fare, route, origin, destination, contains); an open zone stands for each of A, B, C.
    std::multiset<std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t>> rules;
    for (const auto& r : n.transit_fare_rules)
        rules.emplace(r.fare_id->fare_id, r.route_id->route_id, r.origin->transit_zone_id,
                      r.destination->transit_zone_id, r.contains->transit_zone_id);
    // The rules written out in the feed. A rule with no route applies to each route, so F1 in A
    // appears on R1 and on R2. F2 runs from A to B on R1 with contains defaulting to the origin,
    // and F2 runs from A to C through B.
    decltype(rules) expected{{1, 1, 1, 1, 1}, {1, 2, 1, 1, 1}, {2, 1, 1, 2, 1}, {2, 1, 1, 3, 2}};
    // F1 on R2 has every zone open, so it expands over each origin and destination among A, B and
    // C with contains set to the origin. That gives nine rules, for 13 in all.
    for (int o = 1; o <= 3; ++o)
        for (int d = 1; d <= 3; ++d)
            expected.emplace(1, 2, o, d, o);
    EXPECT_EQ(rules, expected);
    EXPECT_EQ(s.fare_rules, 13);

    // The same feed zipped, one folder down, stored and deflated, gives the same rows.
    std::vector<Zip_File> files;
    // The assignment flips deflate before it is used, so entries alternate, starting with a
    // deflated one.
    bool deflate = false;
    for (const auto& [name, text] : small_feed())
        files.push_back({"tiny/" + name, text, deflate = !deflate, ""});
    write_text(folder.path() / "small.zip", zip_bytes(files));
    Supply_Network zipped = velmora::test::grid_network(3, 3, 100.0);
    // The archive's files sit in a tiny/ folder, so the import must find the feed one folder down.
    import_gtfs(folder.path() / "small.zip", {}, zipped);
    EXPECT_EQ(transit_rows(zipped), transit_rows(n));

    // The database takes every row: the fare rules' references hold at commit.
    auto db = velmora::test::write_supply_database(n, folder.path() / "small-Supply.sqlite");
    // Fare rules refer to fares, routes and zones, so all 13 rows commit only if every reference
    // holds.
    EXPECT_EQ(single_text(db, "SELECT count(*) FROM Transit_Fare_Rules"), "13");
    EXPECT_EQ(single_text(db, "SELECT count(*) FROM location_attributes"), "4");
}

// A time earlier than the one before it is written as the feed has it, for the network reader to refuse: a
// departure before its arrival (T1), an arrival before the last departure (T3), two stops' times swapped (T5).
TEST_F(Gtfs_Import, TimesRunningBackwardsAreWrittenAsTheFeedHasThem)
{
    const auto dir = folder.path() / "backwards";
    auto files = small_feed();
    // Each trip breaks time order in a different way. T2, T4 and T6 lose their stop times here.
    files["stop_times.txt"] = "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
                              "T1,08:00:00,08:00:00,S1,1\nT1,08:10:00,08:09:00,S2,2\n"
                              "T3,09:00:00,09:05:00,S1,1\nT3,09:03:00,09:03:00,S2,2\n"
                              "T5,10:00:00,10:00:00,S1,1\nT5,09:50:00,09:50:00,S2,2\n";
    write_feed(dir, files);
    Supply_Network n;
    const Gtfs_Summary s = import_gtfs(dir, {}, n);

    // Unlike T3's equal times in the small feed, these backwards times get no one-second
    // adjustment.
    EXPECT_EQ(s.adjusted_times, 0);
    // Only the trips that still have stop times and run on the day are imported, numbered as
    // before.
    ASSERT_EQ(s.trips, (std::map<std::string, std::int64_t>{{"T1", 1}, {"T3", 2}, {"T5", 3}}));
    using Times = std::vector<std::pair<double, double>>;
    // T1's second stop is written as given: arrival 08:10:00 = 29400, then an earlier departure
    // 08:09:00 = 29340.
    EXPECT_EQ(times_of(n, 1), (Times{{28800, 28800}, {29400, 29340}}));
    EXPECT_EQ(times_of(n, 2), (Times{{32400, 32700}, {32580, 32580}}));
    EXPECT_EQ(times_of(n, 3), (Times{{36000, 36000}, {35400, 35400}}));
}

TEST_F(Gtfs_Import, OptionsThatWouldCollideAreRefusedAndLeaveTheNetworkAlone)
{
    const auto dir = folder.path() / "small";
    write_feed(dir, small_feed());
    // Builds a set of default options changed by a single lambda.
    const auto options = [](std::function<void(Gtfs_Options&)> change)
    {
        Gtfs_Options o;
        change(o);
        return o;
    };
    // Grid nodes 1-9, access nodes 10-13, the reader's ids of the four stops 14-17; road links 1-12.
    const struct
    {
        const char* name;
        Gtfs_Options options;
        bool accepted;
    } cases[] = {
        {"stop id of a node", options([](Gtfs_Options& o) { o.stop_id_base = 5; }), false},
        {"stop id of an access node", options([](Gtfs_Options& o) { o.stop_id_base = 12; }), false},
        {"stop ids reaching the reader's", options([](Gtfs_Options& o) { o.stop_id_base = 16; }), false},
        {"first stop id the reader's last", options([](Gtfs_Options& o) { o.stop_id_base = 17; }), false},
        {"stop ids right after the reader's", options([](Gtfs_Options& o) { o.stop_id_base = 18; }), true},
        {"link ids over road links", options([](Gtfs_Options& o) { o.link_id_base = 11; }), false},
        {"link ids right after the road links", options([](Gtfs_Options& o) { o.link_id_base = 13; }), true},
        {"no access distance", options([](Gtfs_Options& o) { o.access_distance = 0; }), false},
        {"no such day", options([](Gtfs_Options& o) { o.service_day = "someday"; }), false},
        {"existing zone", options([](Gtfs_Options& o) { o.zone = 1; }), true},
    };
    // Each case starts from a fresh grid. Refused options must throw invalid_argument before
    // anything is written, leaving the rows and the single zone as they were. Base 16 would give
    // stops 16 to 19, which reach the reader's 14 to 17, and link base 11 would put transit links
    // 11 to 16 over road links 11 and 12. Zone 1 is accepted, and the stops then go into that
    // existing zone.
    for (const auto& c : cases)
    {
        Supply_Network n = velmora::test::grid_network(3, 3, 100.0);
        if (c.accepted)
        {
            EXPECT_NO_THROW(import_gtfs(dir, c.options, n)) << c.name;
            EXPECT_EQ(n.transit_stops.size(), 4u) << c.name;
        }
        else
        {
            EXPECT_THROW(import_gtfs(dir, c.options, n), std::invalid_argument) << c.name;
            EXPECT_EQ(transit_rows(n), transit_rows(velmora::test::grid_network(3, 3, 100.0))) << c.name;
            EXPECT_EQ(n.zones.size(), 1u) << c.name;
        }
    }
    Supply_Network n = velmora::test::grid_network(3, 3, 100.0);
    // With all three options set, stops start at 18, transit links start at 13, and no zone is
    // added.
    const auto s = import_gtfs(dir,
                               options(
                                   [](Gtfs_Options& o)
                                   {
                                       o.stop_id_base = 18;
                                       o.link_id_base = 13;
                                       o.zone = 1;
                                   }),
                               n);
    EXPECT_EQ(s.stops.at("S1"), 18);
    EXPECT_EQ(n.transit_links.front().transit_link, 13);
    EXPECT_EQ(n.zones.size(), 1u);
    // A second feed into the same network continues every id.
    const auto again = import_gtfs(dir, {}, n);
    EXPECT_EQ(again.agencies.at(""), 2);
    EXPECT_EQ(again.routes.at("R1"), 3);
    EXPECT_EQ(again.trips.at("T1"), 5);
    EXPECT_EQ(again.stops.at("S1"), 1000);
    EXPECT_EQ(again.transit_zones.at("A"), 4);
    EXPECT_EQ(n.transit_links.back().transit_link, 1000 + 6 - 1);
    EXPECT_EQ(n.transit_walk.back().walk_link, 1000 + 6 + 5 - 1);
}

TEST_F(Gtfs_Import, BrokenFeedsNameTheFileAndRow)
{
    const struct
    {
        const char* name;
        const char* file;
        std::optional<std::string> text; // nullopt: the file is left out
        const char* message;
    } cases[] = {
        {"time without its leading minute digit", "stop_times.txt",
         "trip_id,arrival_time,departure_time,stop_id,stop_sequence\nT1,7:3:00,7:33:00,S1,1\n",
         "stop_times.txt, row 1"},
        {"no time at a trip's first stop", "stop_times.txt",
         "trip_id,arrival_time,departure_time,stop_id,stop_sequence\nT1,,,S1,1\nT1,7:40:00,7:40:00,S2,2\n",
         "first stop"},
        {"stop time at a station", "stop_times.txt",
         "trip_id,arrival_time,departure_time,stop_id,stop_sequence\nT1,7:33:00,7:33:00,HUB,1\n",
         "no platform"},
        {"stop sequence twice", "stop_times.txt",
         "trip_id,arrival_time,departure_time,stop_id,stop_sequence\nT1,7:33:00,7:33:00,S1,1\n"
         "T1,7:40:00,7:40:00,S2,1\n",
         "twice"},
        {"trip of an unknown route", "trips.txt", "route_id,service_id,trip_id\nR9,WK,T1\n",
         "trips.txt, row 1"},
        {"route type without transit links", "routes.txt", "route_id,route_type\nR1,3\nR2,1100\n",
         "routes.txt, row 2: route type 1100"},
        {"quote left open", "routes.txt", "route_id,route_long_name,route_type\nR1,\"Line 1,3\n",
         "routes.txt: quoted field not closed"},
        {"latitude not a number", "stops.txt", "stop_id,stop_lat,stop_lon\nS1,north,6.0\n", "stop_lat"},
        {"no stops", "stops.txt", std::nullopt, "no stops.txt"},
        {"rule of an unknown fare", "fare_rules.txt", "fare_id,origin_id,destination_id\nF9,A,A\n",
         "unknown fare"},
        {"no trip on the day", "calendar.txt",
         "service_id,monday,start_date,end_date\nWK,1,20240101,20241231\n", "no trip"},
    };
    // Each case changes or drops one file of the small feed. The import must throw a runtime_error
    // whose text contains the expected part, naming file and row where the case has one, and leave
    // no stop in the network. A time the parser refuses also reaches the caller as a
    // runtime_error, carrying the file and row.
    for (const auto& c : cases)
    {
        const auto dir = folder.path() / c.name;
        auto files = small_feed();
        if (c.text)
            files[c.file] = *c.text;
        else
            files.erase(c.file);
        write_feed(dir, files);
        Supply_Network n;
        try
        {
            import_gtfs(dir, {}, n);
            ADD_FAILURE() << c.name << ": no error";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
        EXPECT_TRUE(n.transit_stops.empty()) << c.name;
    }
}

// ---- the Caltrain feed ----

TEST_F(Gtfs_Import, CaltrainWeekday)
{
    Supply_Network n;
    Gtfs_Options options;
    // As the service day test shows, day names are matched regardless of case, and dates written
    // as YYYYMMDD are accepted too.
    options.service_day = "Wednesday";
    const Gtfs_Summary s = import_gtfs(caltrain, options, n);

    EXPECT_EQ(s.services, (std::set<std::string>{"CT-16APR-Caltrain-Weekday-01"}));
    EXPECT_EQ(s.agencies, (std::map<std::string, int>{{"CT", 1}}));
    ASSERT_EQ(n.transit_agencies.size(), 1u);
    // The feed needs no skipping, interpolation, time adjustment or dropped fare rule on this day.
    EXPECT_EQ(std::make_tuple(s.skipped_trips, s.interpolated_times, s.adjusted_times, s.skipped_fare_rules),
              std::make_tuple(0, 0, 0, 0));

    // Three train routes and the Tamien - San Jose shuttle bus, which runs at weekends only.
    std::map<std::int64_t, std::string> route_name;
    // Inverts the route id map so each network route can be named by its GTFS id.
    for (const auto& [gtfs, id] : s.routes)
        route_name[id] = gtfs;
    std::map<std::string, int> type_of;
    for (const auto& r : n.transit_routes)
        type_of[route_name.at(r.route_id)] = r.type;
    // The bus route appears even though it has no weekday trip and no pattern below: routes are
    // written whether or not they run on the day.
    EXPECT_EQ(type_of, (std::map<std::string, int>{{"Bu-16APR", link_types::COMMUTER_RAIL},
                                                   {"Li-16APR", link_types::COMMUTER_RAIL},
                                                   {"Lo-16APR", link_types::COMMUTER_RAIL},
                                                   {"TaSj-16APR", link_types::BUS}}));

    // 92 trips over 37 patterns, one per distinct stop sequence of a route.
    ASSERT_EQ(n.transit_trips.size(), 92u);
    ASSERT_EQ(n.transit_patterns.size(), 37u);
    std::map<std::int64_t, std::int64_t> route_of_pattern;
    std::map<std::string, int> patterns_by_route, trips_by_route;
    for (const auto& p : n.transit_patterns)
    {
        route_of_pattern[p.pattern_id] = p.route_id;
        ++patterns_by_route[route_name.at(p.route_id)];
    }
    std::set<std::pair<std::int64_t, std::vector<std::int64_t>>> sequences;
    // For each trip, this finds its route through its pattern, collects its stop sequence, and
    // checks its times against that sequence.
    for (const auto& t : n.transit_trips)
    {
        ++trips_by_route[route_name.at(route_of_pattern.at(t.pattern_id))];
        const auto stops = stops_of(n, t.trip_id);
        sequences.emplace(route_of_pattern.at(t.pattern_id), stops);
        // Stop times in order: every stop of the pattern has one, a train leaves no earlier than it arrives
        // and reaches the next stop after leaving.
        const auto times = times_of(n, t.trip_id);
        ASSERT_EQ(times.size(), stops.size()) << "trip " << t.trip_id;
        for (std::size_t i = 0; i < times.size(); ++i)
        {
            EXPECT_LE(times[i].first, times[i].second) << "trip " << t.trip_id;
            if (i > 0)
            {
                EXPECT_LT(times[i - 1].second, times[i].first) << "trip " << t.trip_id;
            }
        }
    }
    // As many distinct (route, stop sequence) pairs as patterns, so no two patterns share both.
    EXPECT_EQ(sequences.size(), 37u);
    EXPECT_EQ(patterns_by_route,
              (std::map<std::string, int>{{"Bu-16APR", 8}, {"Li-16APR", 23}, {"Lo-16APR", 6}}));
    EXPECT_EQ(trips_by_route,
              (std::map<std::string, int>{{"Bu-16APR", 22}, {"Li-16APR", 42}, {"Lo-16APR", 28}}));
    // Local 198 runs from San Francisco at 24:01:00 to San Jose Diridon at 25:34:00.
    const std::int64_t late = s.trips.at("198");
    const auto late_stops = stops_of(n, late);
    ASSERT_EQ(late_stops.size(), 22u);
    EXPECT_EQ(late_stops.front(), s.stops.at("70012"));
    EXPECT_EQ(late_stops.back(), s.stops.at("70262"));
    EXPECT_EQ(times_of(n, late).front(), std::make_pair(86460.0, 86460.0));
    EXPECT_EQ(times_of(n, late).back(), std::make_pair(92040.0, 92040.0));

    // 64 platforms of 31 stations; San Francisco to Gilroy within 0.1 % of the great-circle 112.9 km.
    ASSERT_EQ(n.transit_stops.size(), 64u);
    // Stop ids are consecutive in storage order, so a stop's index is its id minus the first
    // stop's id.
    const auto& sf =
        n.transit_stops[static_cast<std::size_t>(s.stops.at("70011") - n.transit_stops[0].stop_id)];
    const auto& gilroy =
        n.transit_stops[static_cast<std::size_t>(s.stops.at("70321") - n.transit_stops[0].stop_id)];
    // The tolerance of 113 m is 0.1 % of 112898.1 m.
    EXPECT_NEAR(std::hypot(sf.x - gilroy.x, sf.y - gilroy.y), 112898.1, 113.0);
    // One transit link per consecutive stop pair of each of the 37 patterns; the database below
    // also has 548 pattern links.
    EXPECT_EQ(s.transit_links, 548);
    // There is one transfer link per pair of platforms at a station: 29 × 1 + 2 × 3 = 35.
    EXPECT_EQ(s.walk_links, 64 + 35); // an access link per platform; 29 stations of 2 platforms and 2 of 3

    // Zone fares: zones 1-6 as numbered by Caltrain; 3.75 within a zone, 2.00 more per zone crossed, on each
    // route.
    EXPECT_EQ(s.transit_zones, (std::map<std::string, std::int64_t>{
                                   {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"6", 6}}));
    ASSERT_EQ(n.transit_fares.size(), 6u);
    // Each of the four routes, the idle bus route included, has a rule for each of the 6 × 6
    // ordered zone pairs. For example, zone 1 to zone 4 costs 3.75 + 2 × 3 = 9.75.
    ASSERT_EQ(n.transit_fare_rules.size(), 4u * 36u);
    std::map<std::int64_t, std::set<std::pair<std::int64_t, std::int64_t>>> pairs_by_route;
    for (const auto& r : n.transit_fare_rules)
    {
        const auto o = r.origin->transit_zone_id, d = r.destination->transit_zone_id;
        EXPECT_NEAR(r.fare_id->price, 3.75 + 2.0 * static_cast<double>(std::abs(o - d)), 1e-9)
            << o << " to " << d;
        EXPECT_EQ(r.contains->transit_zone_id, o);
        EXPECT_EQ(r.fare_id->currency, "USD");
        pairs_by_route[r.route_id->route_id].emplace(o, d);
    }
    ASSERT_EQ(pairs_by_route.size(), 4u);
    for (const auto& [route, pairs] : pairs_by_route)
        EXPECT_EQ(pairs.size(), 36u) << route_name.at(route);

    // The database, read back.
    auto db = velmora::test::write_supply_database(n, folder.path() / "caltrain-Supply.sqlite");
    // The network started empty, so Node and Location hold only the 64 access nodes and locations,
    // and the one Zone is the one the import made. The schedule has one row per stop of each trip.
    const std::pair<const char*, const char*> counts[] = {
        {"Transit_Agencies", "1"},
        {"Transit_Routes", "4"},
        {"Transit_Zones", "6"},
        {"Transit_Fare_Attributes", "6"},
        {"Transit_Fare_Rules", "144"},
        {"Transit_Stops", "64"},
        {"Transit_Links", "548"},
        {"Transit_Pattern_Links", "548"},
        {"Transit_Patterns", "37"},
        {"Transit_Trips", "92"},
        {"Transit_Trips_Schedule", "1475"},
        {"Transit_Walk", "99"},
        {"Node", "64"},
        {"Location", "64"},
        {"Zone", "1"},
    };
    for (const auto& [table, count] : counts)
        EXPECT_EQ(single_text(db, std::string("SELECT count(*) FROM \"") + table + "\""), count) << table;
    // Each query counts the rows that break a rule, so every one must return 0. The first query
    // requires stop ids above both every node id and max node id plus the stop count.
    const std::pair<const char*, const char*> checks[] = {
        {"stop ids apart from node ids and from the reader's stop ids",
         "SELECT count(*) FROM Transit_Stops WHERE stop_id IN (SELECT node FROM Node) OR stop_id <= "
         "(SELECT max(node) FROM Node) + (SELECT count(*) FROM Transit_Stops)"},
        {"walk and transit link ids apart",
         "SELECT count(*) FROM Transit_Walk WHERE walk_link IN (SELECT transit_link FROM Transit_Links)"},
        {"transit links between stops",
         "SELECT count(*) FROM Transit_Links WHERE from_node NOT IN (SELECT stop_id FROM Transit_Stops) OR "
         "to_node NOT IN (SELECT stop_id FROM Transit_Stops)"},
        {"walk links from a stop to a stop or node",
         "SELECT count(*) FROM Transit_Walk WHERE from_node NOT IN (SELECT stop_id FROM Transit_Stops) OR "
         "(to_node NOT IN (SELECT stop_id FROM Transit_Stops) AND to_node NOT IN (SELECT node FROM Node))"},
        {"pattern links on links of their pattern",
         "SELECT count(*) FROM Transit_Pattern_Links p LEFT JOIN Transit_Links l ON l.transit_link = "
         "p.transit_link WHERE l.pattern_id IS NOT p.pattern_id"},
        {"a stop time per stop of the pattern",
         "SELECT count(*) FROM Transit_Trips t WHERE (SELECT count(*) FROM Transit_Trips_Schedule s WHERE "
         "s.trip_id = t.trip_id) <> 1 + (SELECT count(*) FROM Transit_Pattern_Links p WHERE p.pattern_id = "
         "t.pattern_id)"},
        {"stop times in index order",
         "SELECT count(*) FROM Transit_Trips_Schedule a JOIN Transit_Trips_Schedule b ON b.trip_id = "
         "a.trip_id "
         "AND b.\"index\" = a.\"index\" + 1 WHERE b.arrival <= a.departure OR b.rowid < a.rowid"},
        {"locations reached through walk links",
         "SELECT count(*) FROM Location WHERE walk_link NOT IN (SELECT walk_link FROM Transit_Walk)"},
        {"transit links of commuter rail only", "SELECT count(*) FROM Transit_Links WHERE type <> 2"},
        {"zone fare by zones crossed",
         "SELECT count(*) FROM Transit_Fare_Rules r JOIN Transit_Fare_Attributes f ON f.fare_id = r.fare_id "
         "WHERE abs(f.price - 3.75 - 2 * abs(r.origin - r.destination)) > 1e-9"},
    };
    for (const auto& [what, sql] : checks)
        EXPECT_EQ(single_text(db, sql), "0") << what;
    // The latest departure of the day is trip 198 reaching its last stop at 25:34:00, stored as a
    // real.
    EXPECT_EQ(single_text(db, "SELECT max(departure) FROM Transit_Trips_Schedule"), "92040.0");
}

TEST_F(Gtfs_Import, CaltrainServiceDays)
{
    const std::string weekday = "CT-16APR-Caltrain-Weekday-01", saturday = "CT-16APR-Caltrain-Saturday-02",
                      sunday = "CT-16APR-Caltrain-Sunday-02";
    const struct
    {
        std::string day;
        std::vector<std::string> service_ids;
        std::string service;
        std::size_t trips, patterns, bus_trips;
    } cases[] = {
        {"wednesday", {}, weekday, 92, 37, 0},
        {"SATURDAY", {}, saturday, 65, 6, 29},
        {"20160406", {}, weekday, 92, 37, 0},  // a Wednesday
        {"20160402", {}, saturday, 65, 6, 29}, // a Saturday
        {"20160530", {}, sunday, 61, 6, 29},   // Memorial Day: Sunday service in place of the weekday one
        {"20190401", {}, "", 0, 0, 0},         // after the end of every service
        {"wednesday", {sunday}, sunday, 61, 6, 29},
    };
    // Day names in any case are accepted, and so are dates, where a date falling outside every
    // service throws runtime_error. A non-empty service_ids picks the service itself, as the last
    // case shows with a Sunday service on a Wednesday.
    for (const auto& c : cases)
    {
        Supply_Network n;
        Gtfs_Options options;
        options.service_day = c.day;
        options.service_ids = c.service_ids;
        // An empty expected service marks a day the import must refuse, so nothing else is checked
        // for it.
        if (c.service.empty())
        {
            EXPECT_THROW(import_gtfs(caltrain, options, n), std::runtime_error) << c.day;
            continue;
        }
        const auto s = import_gtfs(caltrain, options, n);
        EXPECT_EQ(s.services, std::set<std::string>{c.service}) << c.day;
        EXPECT_EQ(n.transit_trips.size(), c.trips) << c.day;
        EXPECT_EQ(n.transit_patterns.size(), c.patterns) << c.day;
        // The bus route exists on every day; only its trips change, with 29 on weekend services
        // and none on the weekday one.
        const std::int64_t bus = s.routes.at("TaSj-16APR");
        std::set<std::int64_t> bus_patterns;
        // Collects the bus route's patterns so that its trips can be counted through them.
        for (const auto& p : n.transit_patterns)
            if (p.route_id == bus)
                bus_patterns.insert(p.pattern_id);
        EXPECT_EQ(static_cast<std::size_t>(std::count_if(n.transit_trips.begin(), n.transit_trips.end(),
                                                         [&](const auto& t)
                                                         { return bus_patterns.count(t.pattern_id); })),
                  c.bus_trips)
            << c.day;
    }
}
} // namespace
