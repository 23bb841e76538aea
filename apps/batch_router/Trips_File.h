#pragma once
// The trips file: a header line, then one trip per line (id, mode, origin, destination, departure seconds),
// tokens separated by commas or tabs. Every line with known ends becomes a routed-trip agent.
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <type_traits>

#include "core/Logger.h"
#include "core/Memory_Allocation.h"
#include "repository/File_Reader.h"
#include "traffic_simulator/Network_Types.h"
#include "traveler_simulator/Traveler_Simulator_Types.h"

namespace Batch_Router_Components
{
struct Trips_File_Summary
{
    std::int64_t scheduled = 0;      // trips routed during the run
    std::int64_t out_of_period = 0;  // refused for their departure time
    std::int64_t invalid_ends = 0;   // skipped for an unknown origin or destination
    bool any_multimodal = false;     // a trip that reached its initialisation has a multimodal mode
};

namespace detail
{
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
// directed link v / 2 in direction v % 2.
template <class Trip, class Find_Link, class Find_Location>
Trips_File_Summary Read_Trips_File(const std::filesystem::path& path, bool use_link_for_od, Find_Link find_link,
                                   Find_Location find_location, std::ostream& out = std::cout)
{
    using Link_ID_Dir = Network_Components::Types::Link_ID_Dir;
    Trips_File_Summary summary;
    File_IO::File_Reader reader;
    reader.Open(path, true, ",\t");
    while (reader.Read())
    {
        const auto trip_id = reader.Get_Data<std::int32_t>(0);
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
            initialised = trip->_Initialize(mode, trip_id, o, d, float(departure));
        }
        else if constexpr (!std::is_null_pointer_v<Find_Location>)
        {
            auto* o = find_location(origin);
            auto* d = find_location(destination);
            if (o == nullptr || d == nullptr || !detail::has_links(o, trip_id) || !detail::has_links(d, trip_id))
            {
                out << "Origin or destination are invalid for trip " << trip_id << std::endl;
                ++summary.invalid_ends;
                continue;
            }
            trip = velmora::Allocate<Trip>();
            initialised = trip->_Initialize(mode, trip_id, o, d, float(departure));
        }
        else
        {
            THROW_EXCEPTION("trips between locations need the network's activity locations");
        }
        ++(initialised ? summary.scheduled : summary.out_of_period);
        if (!summary.any_multimodal) summary.any_multimodal = Vehicle_Components::Types::is_multimodal(trip->_mode);
    }
    return summary;
}
} // namespace Batch_Router_Components
