#pragma once
// The routing graphs one worker thread searches, and the road and multimodal path queries that speak in link ids.
// Everything but the graph pool is class-wide, so the per-thread copies share it.
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Velmora_Utils.h"
#include "core/Memory_Allocation.h"
#include "core/World.h"
#include "routing/A_Star.h"
#include "routing/Edge_Records.h"
#include "routing/Graph_Pool_Implementation.h"
#include "routing/H5_Data_Array.h"
#include "routing/Routable_Agent_Implementation.h"
#include "routing/Routing_Model_Parameters.h"

namespace Scenario_Components::Implementations
{
class Scenario_Implementation;
}
namespace Movement_Plan_Components::Types
{
struct Multimodal_Path_Series;
}
namespace velmora
{
struct Multimodal_Search_Context;
}

namespace Routing_Components::Implementations
{
// What the set-up of the routable networks reads of the run's settings.
struct Routable_Network_Settings
{
    bool time_dependent_routing = false;
    bool multimodal_routing = false;
    bool build_link_to_link_trees = false;
    bool enroute_switching_use_cv_info = false;
    // The historical link and turn times lie in the HDF5 file of this name with the extension "h5".
    std::filesystem::path input_result_database_name;
    uint32_t num_threads = 1; // worker threads: one routable network each

    static Routable_Network_Settings
    from_scenario(const Scenario_Components::Implementations::Scenario_Implementation& scenario,
                  uint32_t num_threads);
};

class Routable_Network_Implementation
    : public velmora::Velmora_Component<velmora::NULLTYPE,
                                        velmora::TypeList<Routable_Network_Implementation, velmora::NULLTYPE>,
                                        velmora::Data_Object>
{
public:
    // A graph id that no graph has: the graph is not built.
    static constexpr uint32_t NO_GRAPH = 2147483647u;

    std::unique_ptr<velmora::Graph_Pool_Implementation> _graph_pool;

    static inline uint32_t _static_network_graph_id = NO_GRAPH;
    static inline uint32_t _time_dep_network_graph_id = NO_GRAPH;
    static inline uint32_t _multimodal_network_graph_id = NO_GRAPH;

    static inline velmora::Routing_Model_Parameters _routing_model_parameters;

    // Historical link travel times and turn penalties (s) per time step, with the column of each link
    // (internal id) and turn (id). Loaded once at set-up, read-only afterwards.
    static inline velmora::H5_Data_Array<float> _moe_data;
    static inline velmora::H5_Data_Array<float> _turn_moe_data;
    static inline std::unordered_map<uint32_t, uint32_t> _link_id_to_moe_data;
    static inline std::unordered_map<uint32_t, uint32_t> _turn_id_to_moe_data;

    // Every write into the graphs of the copies during the run (the links' cost updates) notes the revision it
    // happens at: a search done at a revision up to the last write may no longer be what a search would find now.
    // Writes before the run precede every search of the run.
    static void note_copy_write()
    {
        const velmora::World& world = *velmora::World::Instance();
        if (!world.running())
            return;
        const std::uint64_t mark = world.current_revision().value() + 1;
        if (_last_copy_write.load(std::memory_order_relaxed) < mark)
            _last_copy_write.store(mark, std::memory_order_relaxed);
    }
    // Whether a write into the copies happened at or after the revision.
    static bool copies_written_since(const velmora::Revision& r)
    {
        return _last_copy_write.load(std::memory_order_relaxed) > r.value();
    }
    // The edges settled so far by the calling thread's road searches.
    static std::uint64_t settled_edges();
    // Forgets the writes of an earlier run (revisions start again at every run).
    static void forget_copy_writes() { _last_copy_write.store(0, std::memory_order_relaxed); }

    // Loads the routing model parameters from their option file (display name "Routing Model", sections of
    // every level dissolved), appends the reads to the option usage report and marks every graph unbuilt.
    static void static_initialize(const std::filesystem::path& option_file,
                                  const std::filesystem::path& usage_report);

    // Marks every graph unbuilt.
    static void _clear_graph_ids();

    // Reads the historical tables from the ".h5" twin of the input result database and checks that their
    // columns are the network's road links (internal ids, in link-list order) and turn movements (ids).
    static void initialize_moe_data(const std::filesystem::path& input_result_database_name,
                                    const std::vector<int32_t>& road_link_uids,
                                    const std::vector<int32_t>& turn_uids);

    // The static road graph of the network's road links and their outbound turn movements, compiled into
    // this routable network's pool with the next graph id.
    template <class Network> void _construct_routable_network(const Network& network);
    // The same for the time-dependent road graph, whose edges and connections point at their columns of the
    // historical tables; those must be loaded first.
    template <class Network> void _construct_time_dependent_routable_network(const Network& network);
    // The multimodal graph of every link of the network, whatever its kind, and the outbound multimodal
    // movements of each, compiled with the next graph id. Also writes the links' multimodal lower-bound cost
    // and the starting values of their walk and drive quantities.
    template <class Network> void _construct_multimodal_routable_network(Network& network);

    // A routable network whose pool holds block copies of this one's graphs, linked among themselves.
    std::unique_ptr<Routable_Network_Implementation> _create_routable_network_copy() const;
    // Resets the per-agency fare state of every edge of this network's multimodal graph, if it has one.
    void _clean_routable_network_copy();

    // Road path between links (internal ids) on the static road graph. On return the origin and
    // destination lists hold only the path's first and last link (the first given ones when no path
    // exists). Returns the time from departure to the entry of the destination link, or FAILED_SEARCH_COST.
    float _compute_static_network_path(const velmora::Routable_Agent_Implementation& agent,
                                       std::vector<uint32_t>& origin_links, const std::vector<float>& origin_delays,
                                       std::vector<uint32_t>& destination_links,
                                       const std::vector<uint32_t>& closed_links, Vehicle_Components::Types::Vehicle_Type_Keys mode,
                                       std::vector<velmora::global_edge_id>& out_path,
                                       std::vector<float>& out_times, float& out_money) const;

    // The same on the time-dependent road graph for a departure time of day; `current_time` is the
    // simulation clock, which decides how far the current costs reach.
    float _compute_time_dependent_network_path(const velmora::Routable_Agent_Implementation& agent,
                                               std::vector<uint32_t>& origin_links,
                                               const std::vector<float>& origin_delays,
                                               std::vector<uint32_t>& destination_links,
                                               const std::vector<uint32_t>& closed_links, float departure_time,
                                               Vehicle_Components::Types::Vehicle_Type_Keys mode, std::vector<velmora::global_edge_id>& out_path,
                                               std::vector<float>& out_times, float& out_money,
                                               float current_time) const;

    // Multimodal path between links (internal ids) on the multimodal graph for a trip mode, departing at
    // `start_time` (s of the day, whole seconds count); the distances are the parts of the origin links still to
    // travel and of the destination links travelled before the destination points. On return the id lists hold
    // only the route's first and last link (the first given ones when there is no route). Returns the time up
    // to the entry of the destination link, or FAILED_SEARCH_COST with empty series. Only the lowest byte of
    // `zero_origin_cost` counts. See Multimodal_A_Star for the series, the flags and `current_time`.
    float _compute_multimodal_network_path(const velmora::Routable_Agent_Implementation& agent,
                                           std::vector<uint32_t>& origin_ids,
                                           const std::vector<float>& origin_distances,
                                           std::vector<uint32_t>& destination_ids,
                                           const std::vector<float>& destination_distances, float start_time,
                                           Movement_Plan_Components::Types::Multimodal_Path_Series& series,
                                           std::deque<float>& out_heur_cost,
                                           Vehicle_Components::Types::Vehicle_Type_Keys mode,
                                           uint32_t zero_origin_cost, bool unconstrained,
                                           const velmora::Multimodal_Search_Context& context,
                                           float current_time) const;

    // Road travel-time tree from the origin links (internal ids) on the live road graph (time-dependent when
    // built, else static), departing now. Appends, in the graph's edge order, the time, toll and distance from
    // the origins of every edge this search reached (of those in `filter`, when given) and maps its id to its
    // position in the three lists; `predecessors`, when given, receives each reached edge's predecessor. With
    // `limit` > 0 (m) the search stops at the first edge farther than that; edges still open are reported
    // with their tentative labels. Origins the graph lacks are skipped; with none left nothing is appended.
    void _compute_static_network_tree(const std::vector<uint32_t>& origin_ids, std::vector<float>& times,
                                      std::vector<float>& tolls, std::vector<float>& distances,
                                      std::unordered_map<uint32_t, uint32_t>& index,
                                      const std::unordered_set<uint32_t>* filter,
                                      std::unordered_map<uint32_t, uint32_t>* predecessors, float limit) const;

    // The traffic model's current values for a link (internal id) of the live road graph (time-dependent when
    // built, else static): its travel time and three tolls, and the cost of its outbound turn `turn_index`
    // in every connection group long enough to have it. A write that leaves every value as it was (the same
    // bits) changes nothing a search reads: it is not noted as a write. Returns whether a value changed.
    bool _update_edge_turn_cost(uint32_t link_id, uint32_t turn_index, float travel_time, float turn_cost,
                                float toll, float toll_md_truck, float toll_hd_truck);
    // Time from a departure (s of the day) along a route of link ids to the entry of its last link, on the
    // time-dependent graph with the traveller's information gap. Every pair of consecutive links is entered
    // at its clock time; the historical costs are read for the route's own departure.
    float _update_time_dependent_network_eta(float departure_time, const std::vector<uint32_t>& route,
                                             float gap) const;

private:
    // Revision value of the last write into the copies plus one (0: none). Writers of one step store the same value, and steps are
    // ordered by the engine's barrier.
    static inline std::atomic<std::uint64_t> _last_copy_write{0};

    // Maps the link ids to global edge ids of the graph, runs search(origin ids, destination ids) and cuts each
    // link list to the first id of its list after the search (the path's ends when it found one).
    template <class Search>
    static float search_between_links(uint32_t graph_id, std::vector<uint32_t>& origin_links,
                                      std::vector<uint32_t>& destination_links, Search&& search)
    {
        const auto to_edge = [graph_id](uint32_t link) { return velmora::global_edge_id{graph_id, link}; };
        std::vector<velmora::global_edge_id> start_ids = velmora::fmap(origin_links, to_edge);
        std::vector<velmora::global_edge_id> end_ids = velmora::fmap(destination_links, to_edge);
        const float result = search(start_ids, end_ids);
        if (!start_ids.empty())
            origin_links.assign(1, static_cast<uint32_t>(start_ids.front().edge_id));
        if (!end_ids.empty())
            destination_links.assign(1, static_cast<uint32_t>(end_ids.front().edge_id));
        return result;
    }

    template <class Cost>
    float compute_road_path(uint32_t graph_id, const velmora::Routable_Agent_Implementation& agent,
                            std::vector<uint32_t>& origin_links, const std::vector<float>& origin_delays,
                            std::vector<uint32_t>& destination_links, const std::vector<uint32_t>& closed_links,
                            uint32_t start_time, Vehicle_Components::Types::Vehicle_Type_Keys mode, std::vector<velmora::global_edge_id>& out_path,
                            std::vector<float>& out_times, float& out_money, const Cost& cost) const;
};
} // namespace Routing_Components::Implementations
