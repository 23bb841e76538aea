#include "traffic_simulator/operations/Traffic_Management_Center_Implementation.h"

#include <filesystem>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"
#include "core/World.h"
#include "io/Database.h"
#include "io/Supply_ITS-odb.h"
#include "traffic_simulator/intersections/Intersection_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"

namespace Traffic_Management_Center_Components
{
namespace Types
{
namespace
{
const std::vector<AdjNode>& edges_of(const Digraph& graph, std::int32_t v)
{
    static const std::vector<AdjNode> none;
    auto found = graph.adjacency.find(v);
    return found == graph.adjacency.end() ? none : found->second;
}
} // namespace

void Digraph::add_edge(std::int32_t from, const AdjNode& edge)
{
    adjacency[from].push_back(edge);
    adjacency.try_emplace(edge.node);
    vertices.insert(from);
    vertices.insert(edge.node);
}

WeakCC::WeakCC(const Digraph& graph)
{
    const std::set<std::int32_t> vertices = graph.vertices;
    for (const auto& [u, edges] : graph.adjacency)
        for (const AdjNode& edge : edges)
            reverse.add_edge(edge.node,
                             {u, static_cast<double>(static_cast<float>(edge.weight)), edge.edge_id});
    for (std::int32_t v : vertices)
    {
        if (is_marked(v))
            continue;
        dfs(graph, v);
        ++count;
    }
}

bool WeakCC::is_marked(std::int32_t v) const
{
    auto found = marked.find(v);
    return found != marked.end() && found->second;
}

void WeakCC::dfs(const Digraph& graph, std::int32_t v)
{
    // Depth first in the order of the recursive visit (outgoing edges, then incoming ones), on a stack of our
    // own so that a long chain of sensors cannot exhaust a worker's stack.
    struct Frame
    {
        std::int32_t vertex;
        std::size_t next_edge; // into the outgoing edges followed by the incoming ones
    };
    std::vector<Frame> stack;
    auto visit = [&](std::int32_t vertex)
    {
        marked[vertex] = true;
        component[vertex] = count;
        stack.push_back({vertex, 0});
    };
    visit(v);
    while (!stack.empty())
    {
        const std::int32_t vertex = stack.back().vertex;
        const auto& outgoing = edges_of(graph, vertex);
        const auto& incoming = edges_of(reverse, vertex);
        const std::size_t k = stack.back().next_edge++;
        if (k >= outgoing.size() + incoming.size())
        {
            stack.pop_back();
            continue;
        }
        const AdjNode& edge = k < outgoing.size() ? outgoing[k] : incoming[k - outgoing.size()];
        if (is_marked(edge.node))
            continue;
        component_edges[count].push_back(edge.edge_id);
        visit(edge.node);
    }
}
} // namespace Types

namespace Implementations
{
namespace
{
using Log = velmora::Velmora_Logging_Interface;

// The files of the database set that are never read, for a message about a table none of the read ones holds.
std::string unread_files(const std::string& database_name)
{
    std::string text;
    for (const auto& file : velmora::io::unread_database_files(database_name)) text += "; " + file;
    if (text.empty()) return text;
    // The kinds attached to the supply file, "Result, Demand, ... and Popsyn".
    const auto& inventory = velmora::io::db_inventory;
    std::string kinds;
    for (std::size_t i = 1; i < inventory.size(); ++i)
        kinds += (i == 1 ? "" : i + 1 == inventory.size() ? " and " : ", ") + inventory[i];
    return text + " (only the supply database and its " + kinds + " files are)";
}

// Every row of the table in result order, read whole before any device is made. A table that cannot be read
// stops the start-up, naming the table and the database file that holds it (the supply file or one attached);
// a table that none holds names the files of the set that are not read, and what is wrong with them.
template <class Record> std::size_t count_rows(velmora::io::db_handle& db, const std::string& database_name)
{
    const std::string table = velmora::orm::mapping_of<Record>().table();
    const std::string file = velmora::io::table_file(db, table);
    if (file.empty())
        THROW_EXCEPTION("use_tmc: the traffic management centre needs table "
                        << table << ", which neither the supply database " << ::quoted(db->name())
                        << " nor a database attached to it holds" << unread_files(database_name));
    std::vector<std::shared_ptr<Record>> rows;
    try
    {
        auto result = db->query<Record>(velmora::orm::query<Record>::true_expr());
        for (auto row = result.begin(); row != result.end(); ++row)
            rows.push_back(row.load());
    }
    catch (const velmora::orm::exception& e)
    {
        THROW_EXCEPTION("use_tmc: the traffic management centre cannot read table "
                        << table << " of " << ::quoted(file) << " (DB Error '" << e.what() << "')");
    }
    return rows.size();
}

template <class Device> void add_devices(std::vector<Device*>& devices, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        devices.push_back(velmora::Allocate<Device>());
}

template <class Device>
void set_current(const std::vector<Device*>& devices, const std::vector<Simple_TMC::Network_Event*>& events)
{
    for (Device* device : devices)
        device->current_events = events;
}

template <class Device>
void set_displayed(const std::vector<Device*>& devices, const std::vector<Simple_TMC::Network_Event*>& events)
{
    for (Device* device : devices)
        device->displayed_events = events;
}
} // namespace

void Simple_TMC::_Read_Database(const std::string& database_name)
{
    auto db = velmora::io::open_sqlite_database(database_name);
    velmora::orm::session session;
    velmora::orm::transaction transaction(*db);
    // Only the number and order of the rows matter: a device keeps nothing of its row.
    Log::info("Reading Components:");
    Log::info("VSS");
    add_devices(variable_speed_signs, count_rows<velmora::io::VSS>(db, database_name));
    Log::info("VWS");
    add_devices(variable_word_signs, count_rows<velmora::io::VMS>(db, database_name));
    Log::info("HAR");
    add_devices(highway_advisory_radios, count_rows<velmora::io::HAR>(db, database_name));
    // Nothing was written.
    transaction.rollback();
}

// Events switch on at sub-iteration 0 and off at 1: the centre reads them at 2, after both, so what it shows
// does not depend on which thread ran first.
constexpr std::uint32_t centre_sub_iteration = 2;

void Simple_TMC::TMC_Conditional(Simple_TMC* self, velmora::Event_Response& response)
{
    const std::uint32_t next = velmora::World::Instance()->current_revision()._iteration + step_iterations;
    response.set(velmora::Revision::from_value(std::uint64_t(next) << 32 | centre_sub_iteration));
    self->_Load_New_Events();
    self->_Analyze_Sensors();
    self->_DecideOnEventsToBeDisplayed();
}

std::vector<Simple_TMC::Network_Event*> Simple_TMC::active_events() const
{
    std::vector<Network_Event*> events;
    network_event_manager->_Get_Network_Events<Network_Event>(events);
    return events;
}

void Simple_TMC::_Load_New_Events()
{
    const auto events = active_events();
    set_current(highway_advisory_radios, events);
    set_current(variable_word_signs, events);
    set_current(variable_speed_signs, events);
}

void Simple_TMC::_DecideOnEventsToBeDisplayed()
{
    using Weather = Network_Event_Components::Implementations::Weather_Network_Event;
    std::vector<Network_Event*> weather;
    for (Network_Event* event : network_event_manager->_events_by_component_id[Weather::component_id])
        if (event->active)
            weather.push_back(event);
    set_displayed(highway_advisory_radios, weather);
    set_displayed(variable_word_signs, active_events());
    // Speed signs show nothing: their displayed events stay as they are.
}

Types::Digraph Simple_TMC::_Build_Sensor_Graph() const
{
    Types::Digraph graph;
    for (const Traffic_Sensor* sensor : sensors)
    {
        if (!sensor->in_use)
            continue;
        const auto* link = sensor->link;
        graph.add_edge(link->upstream_intersection->uuid,
                       {link->downstream_intersection->uuid, static_cast<float>(link->dbid), -1});
    }
    return graph;
}

void Simple_TMC::_Analyze_Sensors()
{
    // What the centre should do with the components is not settled: they are found and dropped.
    const Types::Digraph graph = _Build_Sensor_Graph();
    const Types::WeakCC components(graph);
    (void)components;
}

void register_traffic_management_center_components()
{
    velmora::Register_Component<Simple_TMC>();
    velmora::Register_Component<Simple_TMC::Variable_Word_Sign>();
    velmora::Register_Component<Simple_TMC::Variable_Speed_Sign>();
    velmora::Register_Component<Simple_TMC::Highway_Advisory_Radio>();
}

Simple_TMC::~Simple_TMC()
{
    for (auto* device : variable_word_signs) velmora::Free(device);
    for (auto* device : variable_speed_signs) velmora::Free(device);
    for (auto* device : highway_advisory_radios) velmora::Free(device);
}

Simple_TMC* create_traffic_management_center(Simple_TMC::Network_Event_Manager* manager,
                                             const std::string& database_name)
{
    auto* centre = velmora::Allocate<Simple_TMC>();
    centre->network_event_manager = manager;
    centre->_Read_Database(database_name);
    centre->Load_Event<Simple_TMC>(&Simple_TMC::TMC_Conditional, 0, centre_sub_iteration);
    return centre;
}
} // namespace Implementations
} // namespace Traffic_Management_Center_Components

namespace Network_Components::Implementations
{
void Network_Implementation::Operations_Deleter::operator()(
    Traffic_Management_Center_Components::Implementations::Simple_TMC* centre) const
{
    velmora::Free(centre);
}
} // namespace Network_Components::Implementations
