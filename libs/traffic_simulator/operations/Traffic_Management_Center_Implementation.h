#pragma once
// The traffic management centre: an agent that owns the network's roadside information devices and, every
// 300 iterations, hands each of them the network events that are on and decides which of them it shows.
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Memory_Allocation.h"
#include "traffic_simulator/Traffic_Simulator_Forward.h"
#include "traffic_simulator/operations/Advisory_ITS_Implementation.h"

namespace Sensor_Components::Implementations
{
// A traffic sensor on a link; nothing in the batch router makes one.
class Traffic_Sensor_Implementation
{
public:
    virtual ~Traffic_Sensor_Implementation() = default;

    bool in_use = false;
    Link_Components::Implementations::Link_Implementation* link = nullptr;
    std::vector<float> occupancy_history; // newest last
    std::vector<float> count_history;     // newest last
};
} // namespace Sensor_Components::Implementations

namespace Traffic_Management_Center_Components
{
namespace Types
{
// One outgoing edge of a vertex.
struct AdjNode
{
    std::int32_t node;
    double weight;
    std::int32_t edge_id;
};

// A directed graph over node ids; every end of an edge has an adjacency entry, possibly empty.
class Digraph
{
public:
    void add_edge(std::int32_t from, const AdjNode& edge);

    std::unordered_map<std::int32_t, std::vector<AdjNode>> adjacency;
    std::set<std::int32_t> vertices;
};

// The weakly connected components of a graph, numbered from 0 in order of discovery (vertices in ascending
// order, each search following the outgoing edges first, then the incoming ones).
class WeakCC
{
public:
    explicit WeakCC(const Digraph& graph);
    // Marks every vertex reached from v, over edges in either direction, as part of component `count`.
    void dfs(const Digraph& graph, std::int32_t v);

    std::unordered_map<std::int32_t, bool> marked;
    std::unordered_map<std::int32_t, std::int32_t> component;
    // By component: the edge ids of the edges by which the search reached new vertices.
    std::unordered_map<std::int32_t, std::vector<std::int32_t>> component_edges;
    std::int32_t count = 0;
    Digraph reverse;

private:
    bool is_marked(std::int32_t v) const;
};
} // namespace Types

namespace Implementations
{
class Simple_TMC
    : public velmora::Velmora_Component<velmora::NULLTYPE, velmora::TypeList<Simple_TMC, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
public:
    using Variable_Word_Sign = Variable_Message_Sign_Components::Implementations::Variable_Word_Sign;
    using Variable_Speed_Sign = Variable_Message_Sign_Components::Implementations::Variable_Speed_Sign;
    using Highway_Advisory_Radio = Advisory_Radio_Components::Implementations::Highway_Advisory_Radio;
    using Network_Event = Advisory_ITS_Components::Types::Network_Event;
    using Network_Event_Manager = Advisory_ITS_Components::Types::Network_Event_Manager;
    using Traffic_Sensor = Sensor_Components::Implementations::Traffic_Sensor_Implementation;

    // Iterations between two steps of the centre.
    static constexpr std::uint32_t step_iterations = 300;

    // One device per row of VSS, VMS and HAR, in row order, from the supply database set named by the run's
    // database name. A missing table stops the run.
    void _Read_Database(const std::string& database_name);
    // Due every 300 iterations at sub-iteration 2, after the events have switched.
    static void TMC_Conditional(Simple_TMC* self, velmora::Event_Response& response);
    // Every device's current events: the events that are on now.
    void _Load_New_Events();
    // The graph of the links the sensors watch and its weakly connected components; nothing is kept.
    void _Analyze_Sensors();
    // Radios show the weather events that are on, word signs every event that is on, speed signs nothing.
    void _DecideOnEventsToBeDisplayed();
    // The graph the sensor analysis reads: one edge per sensor in use, from its link's upstream node to its
    // downstream node.
    Types::Digraph _Build_Sensor_Graph() const;

    // Frees the devices.
    ~Simple_TMC();

    Network_Event_Manager* network_event_manager = nullptr; // not owned
    // Owned.
    std::vector<Variable_Word_Sign*> variable_word_signs;
    std::vector<Variable_Speed_Sign*> variable_speed_signs;
    std::vector<Highway_Advisory_Radio*> highway_advisory_radios;
    std::vector<Traffic_Sensor*> sensors;

private:
    std::vector<Network_Event*> active_events() const;
};

// Registers the centre and the three device kinds with the engine (centre first); before the world is
// initialised. Repeated calls do nothing.
void register_traffic_management_center_components();

// Start-up: a centre over the manager with the devices of the database set, first due at iteration 0,
// sub-iteration 2.
Simple_TMC* create_traffic_management_center(Simple_TMC::Network_Event_Manager* manager,
                                             const std::string& database_name);
} // namespace Implementations
} // namespace Traffic_Management_Center_Components
