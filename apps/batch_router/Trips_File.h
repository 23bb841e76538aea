#pragma once
// The trips file: a header line, then one trip per line (id, mode, origin, destination, departure seconds),
// tokens separated by commas or tabs. Every line with known ends becomes a routed-trip agent.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <type_traits>
#include <vector>

#include "core/Logger.h"
#include "core/Memory_Allocation.h"
#include "core/Velmora_Utils.h"
#include "repository/File_Reader.h"
#include "traffic_simulator/network/Network_Types.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traveler_vocabulary/Traveler_Simulator_Types.h"

namespace Batch_Router_Components
{
struct Trips_File_Summary
{
    std::int64_t scheduled = 0;      // trips routed during the run
    std::int64_t out_of_period = 0;  // refused for their departure time
    std::int64_t invalid_ends = 0;   // skipped for an unknown origin or destination
    std::int64_t short_lines = 0;    // skipped for having fewer fields than the header
    bool any_multimodal = false;     // a trip that reached its initialisation has a multimodal mode
};

// Short lines logged one by one; the rest are only counted.
inline constexpr std::int64_t short_lines_logged = 20;

namespace detail
{
// Logs a line the reader skips for its missing fields; blank lines are neither logged nor counted.
inline void note_short_line(const File_IO::File_Reader& reader, Trips_File_Summary& summary)
{
    const std::string& line = reader.Get_Line();
    if (line.find_first_not_of(" \t") == std::string::npos) return;
    if (++summary.short_lines > short_lines_logged) return;
    std::string text = "trips file " + ::quoted(reader.Get_File_Name()) +
                       ", line " + std::to_string(reader.Get_Line_Number()) + ": " +
                       std::to_string(reader.Get_Tokens().size()) + " field(s) where the header has " +
                       std::to_string(reader.Get_Header().size()) + "; skipped: '" +
                       escape_for_message(line, 80) + "'";
    if (summary.short_lines == short_lines_logged) text += " (further short lines are counted, not logged)";
    velmora::Velmora_Logging_Interface::warn(text);
}

struct Trip_Line
{
    std::int32_t trip_id;
    std::int64_t line;
};

// Lines that share a trip id are all routed; one warning gives the count of lines that repeat an earlier id, and
// the first of them with the line that first has its id.
inline void warn_repeated_ids(std::vector<Trip_Line>& lines, const std::string& file_name)
{
    std::sort(lines.begin(), lines.end(), [](const Trip_Line& a, const Trip_Line& b) {
        return a.trip_id != b.trip_id ? a.trip_id < b.trip_id : a.line < b.line;
    });
    std::int64_t repeats = 0;
    std::size_t first_repeat = 0;
    for (std::size_t i = 1; i < lines.size(); ++i)
    {
        if (lines[i].trip_id != lines[i - 1].trip_id) continue;
        if (repeats++ == 0 || lines[i].line < lines[first_repeat].line) first_repeat = i;
    }
    if (repeats == 0) return;
    velmora::Velmora_Logging_Interface::warn(
        "trips file " + ::quoted(file_name) + ": " + std::to_string(repeats) +
        (repeats == 1 ? " line repeats" : " lines repeat") +
        " the trip id of an earlier line (the first: trip " + std::to_string(lines[first_repeat].trip_id) +
        " in lines " + std::to_string(lines[first_repeat - 1].line) + " and " +
        std::to_string(lines[first_repeat].line) +
        "); each is routed and gets its own result line, but trip ids should be unique");
}

template <class Location>
bool has_links(const Location* location, std::int32_t trip_id)
{
    if (!location->origin_links.empty() && !location->destination_links.empty()) return true;
    velmora::Velmora_Logging_Interface::warn("Location " + std::to_string(location->uuid) + " of trip " +
                                             std::to_string(trip_id) + " has no links");
    return false;
}
} // namespace detail

// Reads the trips file on the main thread before the engine runs. find_link(Link_ID_Dir) returns the directed
// link or null; find_location(id) returns the activity location with that database id or null (nullptr in
// place of find_location reads link trips only). With use_link_for_od an origin or destination v is the
// directed link v / 2 in direction v % 2. require(Trip_Need) stops the run when the supply cannot serve
// that need; it is called once, the first time the need arises: locations before the ends of the first trip
// between locations are looked up, road turns once a trip that may take roads is scheduled. A file whose
// data lines are all too short for the header is a runtime error; a bad field or an unknown mode is a runtime
// error naming the line. Trip ids that repeat are warned of once.
template <class Trip, class Find_Link, class Find_Location, class Require>
Trips_File_Summary Read_Trips_File(const std::filesystem::path& path, bool use_link_for_od, Find_Link find_link,
                                   Find_Location find_location, Require require,
                                   std::ostream& out = std::cout)
{
    using Link_ID_Dir = Network_Components::Types::Link_ID_Dir;
    using Network_Components::Implementations::Trip_Need;
    bool required[2] = {false, false};
    auto need = [&](Trip_Need n) {
        bool& done = required[static_cast<std::size_t>(n)];
        if (done) return;
        require(n);
        done = true;
    };
    Trips_File_Summary summary;
    File_IO::File_Reader reader;
    reader.Open(path, true, ",\t");
    // Lines that end in a lone carriage return read as one long header line.
    if (reader.Get_Line().find('\r') != std::string::npos)
        THROW_EXCEPTION("the header line of trips file " << ::quoted(reader.Get_File_Name())
                                                         << " holds a carriage return: lines must end in a line feed "
                                                            "(or a carriage return and a line feed)");
    reader.On_Short_Line([&summary](const File_IO::File_Reader& r) { detail::note_short_line(r, summary); });
    // A trip the routed trip refuses (an unknown mode, say) stops the run naming its line.
    auto initialise = [&reader](std::int32_t trip_id, auto&& call) {
        try
        {
            return call();
        }
        catch (const velmora::Reported_Error&)
        {
            throw;
        }
        catch (const std::exception& e)
        {
            THROW_EXCEPTION("trip " << trip_id << " in line " << reader.Get_Line_Number() << " of file "
                                    << ::quoted(reader.Get_File_Name()) << ": "
                                    << shorten_for_message(e.what()));
        }
    };
    std::int64_t trips = 0;
    std::vector<detail::Trip_Line> trip_lines;
    while (reader.Read())
    {
        ++trips;
        const auto trip_id = reader.Get_Data<std::int32_t>(0);
        trip_lines.push_back({trip_id, reader.Get_Line_Number()});
        const std::string mode = reader.Get_Token(1);
        const auto origin = reader.Get_Data<std::int64_t>(2);
        const auto destination = reader.Get_Data<std::int64_t>(3);
        const auto departure = reader.Get_Data<std::int32_t>(4);

        Trip* trip = nullptr;
        bool initialised = false;
        if (use_link_for_od)
        {
            auto link_of = [&](std::int64_t v) {
                return v < 0 || v / 2 > 0xFFFFFFFFll
                           ? nullptr
                           : find_link(Link_ID_Dir{static_cast<std::uint32_t>(v / 2), static_cast<std::uint32_t>(v % 2)});
            };
            auto* o = link_of(origin);
            auto* d = link_of(destination);
            if (o == nullptr || d == nullptr)
            {
                out << "Origin or destination links are invalid for trip " << trip_id << std::endl;
                ++summary.invalid_ends;
                continue;
            }
            trip = velmora::Allocate<Trip>();
            initialised = initialise(trip_id, [&] { return trip->_Initialize(mode, trip_id, o, d, float(departure)); });
        }
        else if constexpr (!std::is_null_pointer_v<Find_Location>)
        {
            need(Trip_Need::locations);
            auto* o = find_location(origin);
            auto* d = find_location(destination);
            if (o == nullptr || d == nullptr || !detail::has_links(o, trip_id) || !detail::has_links(d, trip_id))
            {
                out << "Origin or destination are invalid for trip " << trip_id << std::endl;
                ++summary.invalid_ends;
                continue;
            }
            trip = velmora::Allocate<Trip>();
            initialised = initialise(trip_id, [&] { return trip->_Initialize(mode, trip_id, o, d, float(departure)); });
        }
        else
        {
            THROW_EXCEPTION("trips between locations need the network's activity locations");
        }
        ++(initialised ? summary.scheduled : summary.out_of_period);
        if (initialised && trip->_may_use_roads()) need(Trip_Need::road_turns);
        if (!summary.any_multimodal) summary.any_multimodal = Vehicle_Components::Types::is_multimodal(trip->_mode);
    }
    if (trips == 0 && summary.short_lines > 0)
        THROW_EXCEPTION("every data line of trips file "
                        << ::quoted(reader.Get_File_Name()) << " ("
                        << summary.short_lines << ") has fewer fields than its header ("
                        << reader.Get_Header().size()
                        << "): check the separators (comma or tab) and line ends");
    detail::warn_repeated_ids(trip_lines, reader.Get_File_Name());
    return summary;
}
} // namespace Batch_Router_Components
