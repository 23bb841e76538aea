/*
 * Turns a Supply_Network description into a supply database and answers the id lookups the
 * description needs while it is being built. The add_ methods fill the public vectors. node and
 * link find records through position indexes that are rebuilt on a miss. turns derives turn
 * movements from the directed links. write_supply_database then persists every vector in one
 * transaction and derives signals, stop signs, land uses and location attributes along the way.
 * directed_links orders directions by link id, then direction, and that order fixes the order of
 * generated turns, stop signs and signal phases.
 */
#include "common/supply_builder.h"

#include "io/Network_Event-odb.h"
#include "io/Supply_ITS-odb.h"
#include "io/orm/orm.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <tuple>

#include <sqlite3.h>

namespace velmora::test
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// One travel direction of a link: dir 0 runs from node_a to node_b and dir 1 the reverse. It holds
// a pointer into a links vector, so it is valid only while that vector is not resized.
struct Directed
{
    const io::Link* link;
    int dir;
    int from() const { return dir == 0 ? link->node_a : link->node_b; }
    int to() const { return dir == 0 ? link->node_b : link->node_a; }
};

// Every direction with at least one lane, sorted by link id and then direction. A one-way link has
// lanes_ba 0, so it contributes only direction 0.
std::vector<Directed> directed_links(const std::vector<io::Link>& links)
{
    std::vector<Directed> out;
    for (const auto& l : links)
    {
        if (l.lanes_ab >= 1)
            out.push_back({&l, 0});
        if (l.lanes_ba >= 1)
            out.push_back({&l, 1});
    }
    std::sort(out.begin(), out.end(),
              [](const Directed& a, const Directed& b)
              { return std::tie(a.link->link, a.dir) < std::tie(b.link->link, b.dir); });
    return out;
}

// Compass heading in whole degrees of the segment from (x0, y0) to (x1, y1), 0 for a point.
int heading(double x0, double y0, double x1, double y1)
{
    if (x0 == x1 && y0 == y1)
        return 0;
    // atan2 takes (dx, dy) rather than (dy, dx), so the angle is measured clockwise from north:
    // east (200, 0) gives 90, south gives 180, and west gives -90, which becomes 270.
    const double degrees = std::atan2(x1 - x0, y1 - y0) * 180.0 / pi;
    // Rounding can turn a raw 359.6 into 360; the modulo folds that to 0.
    return static_cast<int>(std::lround(degrees < 0 ? degrees + 360.0 : degrees)) % 360;
}

std::string quote(const std::string& name)
{
    // Double-quotes an SQL identifier and doubles any quote inside it, so a"b becomes "a""b".
    std::string quoted = "\"";
    for (char c : name)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Inserts a record with the key it holds, also where the database would assign one: the stored format keys
// parking prices, service bays and station prices by the facility or station they belong to.
template <class T> void insert_with_key(orm::database& db, const T& record)
{
    const orm::mapping& m = orm::mapping_of<T>();
    // Binds every mapped column, the key included, by position 1, 2, ... and steps the statement
    // once. Reset and cleared bindings leave the cached statement ready for the next record, even
    // when the step failed.
    sqlite3_stmt* statement = db.statement(m.persist_statement());
    const auto& columns = m.columns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        columns[i]->bind(statement, static_cast<int>(i + 1), &record);
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (rc != SQLITE_DONE)
        db.raise(rc);
}

template <class T> void persist_all(orm::database& db, const std::vector<T>& records)
{
    // persist receives a copy, so anything it writes back into the record does not reach the
    // network's vectors.
    for (T record : records)
        db.persist(record);
}

void write_location_attributes(orm::database& db, const Supply_Network& network)
{
    // The columns are the union of attribute names over all locations, with enrolments always
    // present. The std::set keeps them sorted and unique, so create, insert and bind all walk the
    // same order.
    std::set<std::string> names{"enrolments"};
    for (const auto& [location, attributes] : network.location_attributes)
        for (const auto& [name, value] : attributes)
            names.insert(name);
    std::string create = "CREATE TABLE \"location_attributes\" (\"location\" INTEGER NOT NULL PRIMARY KEY";
    std::string insert = "INSERT INTO \"location_attributes\" VALUES (?";
    for (const auto& name : names)
    {
        create += ", " + quote(name) + " REAL NOT NULL DEFAULT 0";
        insert += ", ?";
    }
    db.execute(create + ")");
    insert += ")";

    std::vector<int> ids;
    for (const auto& l : network.locations)
        ids.push_back(l.location);
    // One row per location in ascending id order, including locations that have no attribute
    // entry.
    std::sort(ids.begin(), ids.end());
    sqlite3_stmt* statement = nullptr;
    // Prepared directly on the connection rather than through the database's statement cache, so
    // it is finalized on both the error path and the normal path.
    if (sqlite3_prepare_v2(db.connection(), insert.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        db.raise(sqlite3_errcode(db.connection()));
    for (int id : ids)
    {
        sqlite3_bind_int(statement, 1, id);
        const auto found = network.location_attributes.find(id);
        int i = 2;
        for (const auto& name : names)
        {
            // A name that a location lacks is written as 0, matching the column default.
            double value = 0.0;
            if (found != network.location_attributes.end())
            {
                const auto v = found->second.find(name);
                if (v != found->second.end())
                    value = v->second;
            }
            sqlite3_bind_double(statement, i++, value);
        }
        const int rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE)
        {
            sqlite3_finalize(statement);
            db.raise(rc);
        }
    }
    sqlite3_finalize(statement);
}

// Signal, timing and phasing records of one plan: one phase per inbound approach with all of its turns.
void write_signal(orm::database& db, const Signal_Plan& plan, const std::vector<io::Connect>& turns,
                  const Supply_Network& network)
{
    // The inbound directions of the signal node, in directed_links order; approach k gets phase k
    // + 1.
    std::vector<std::pair<int, int>> approaches;
    for (const auto& d : directed_links(network.links))
        if (d.to() == plan.node)
            approaches.emplace_back(d.link->link, d.dir);
    if (approaches.empty())
        throw std::invalid_argument("signal at node " + std::to_string(plan.node) + ", which no link enters");

    // With no day plans, one plan runs from second 0 using the plan's own green.
    const std::vector<Signal_Day_Plan> day =
        plan.day_plans.empty() ? std::vector<Signal_Day_Plan>{{0.0, plan.green}} : plan.day_plans;
    auto signal = std::make_shared<io::Signal>();
    signal->signal = plan.node;
    signal->nodes = plan.node;
    signal->times = static_cast<int>(day.size());
    signal->type = "TIMED";
    signal->offset = plan.offset;
    for (std::size_t p = 0; p < day.size(); ++p)
        signal->nested_records.push_back({day[p].start, 86400.0, static_cast<int>(p + 1), static_cast<int>(p + 1)});
    db.persist(*signal);

    for (std::size_t p = 0; p < day.size(); ++p)
    {
        const int number = static_cast<int>(p + 1);
        const int green = day[p].green;
        io::Timing timing;
        timing.signal = signal;
        timing.timing = number;
        // Each approach gets green, yellow and red in turn: 4 approaches with green 30, yellow 3
        // and red 2 give a cycle of 4 × 35 = 140 s.
        timing.cycle = static_cast<int>(approaches.size()) * (green + plan.yellow + plan.red);
        timing.offset = plan.offset;
        timing.phases = static_cast<int>(approaches.size());
        for (std::size_t k = 0; k < approaches.size(); ++k)
        {
            const int phase = static_cast<int>(k + 1);
            timing.nested_records.push_back({phase, 1, 1, phase, green, green, 0, plan.yellow, plan.red});
        }
        db.persist(timing);

        for (std::size_t k = 0; k < approaches.size(); ++k)
        {
            io::Phasing phasing;
            phasing.signal = signal;
            phasing.phasing = number;
            phasing.phase = static_cast<int>(k + 1);
            // Collects every turn that enters from this approach. movements is their count, which
            // is 0 when the node is in no_turn_nodes because turns generates none there.
            for (const auto& t : turns)
                if (static_cast<int>(t.link) == approaches[k].first &&
                    static_cast<int>(t.dir) == approaches[k].second)
                    phasing.nested_records.push_back({t.type, static_cast<int>(t.link), static_cast<int>(t.dir),
                                                      static_cast<int>(t.to_link), "PROTECTED"});
            phasing.movements = static_cast<int>(phasing.nested_records.size());
            db.persist(phasing);
        }
    }
}
} // namespace

// ---- description ----

io::Node& Supply_Network::add_node(int id, double x, double y, int zone)
{
    io::Node n;
    n.node = id;
    n.x = x;
    n.y = y;
    n.zone = zone;
    nodes.push_back(n);
    // The returned reference points into nodes and is invalidated when a later add_node grows the
    // vector; add_link and add_zone behave the same way.
    return nodes.back();
}

io::Link& Supply_Network::add_two_way(int id, int node_a, int node_b, const Road& road)
{
    return add_link(id, node_a, node_b, road, &road);
}

io::Link& Supply_Network::add_one_way(int id, int node_a, int node_b, const Road& road)
{
    return add_link(id, node_a, node_b, road, nullptr);
}

io::Link& Supply_Network::add_link(int id, int node_a, int node_b, const Road& ab, const Road* ba)
{
    const io::Node* a = node(node_a);
    const io::Node* b = node(node_b);
    // Both end nodes must already exist, so nodes are added before their links.
    if (!a || !b)
        throw std::invalid_argument("link " + std::to_string(id) + " between unknown nodes");
    io::Link l;
    l.link = id;
    l.node_a = node_a;
    l.node_b = node_b;
    // A zero length falls back to the straight distance: nodes (0, 0) and (200, 0) give 200.
    l.length = ab.length > 0 ? ab.length : std::hypot(b->x - a->x, b->y - a->y);
    // The network gives bearing_b to direction 0 and bearing_a to direction 1.
    l.bearing_b = heading(a->x, a->y, b->x, b->y);
    // The reverse bearing: an eastward link has bearing_b 90 and bearing_a 270.
    l.bearing_a = heading(b->x, b->y, a->x, a->y);
    l.type = ab.type;
    l.area_type = ab.area_type;
    l.lanes_ab = ab.lanes;
    l.fspd_ab = ab.speed;
    l.cap_ab = ab.capacity;
    if (ba)
    {
        l.lanes_ba = ba->lanes;
        l.fspd_ba = ba->speed;
        l.cap_ba = ba->capacity;
    }
    else
    {
        // A one-way link has no lanes in direction 1, so directed_links, turns, signals and stop
        // signs never use that direction.
        l.lanes_ba = 0;
        l.fspd_ba = 0;
        l.cap_ba = 0;
    }
    links.push_back(l);
    return links.back();
}

void Supply_Network::add_turn(const Turn& turn)
{
    // Once any turn is added, turns() writes only the added turns and generates none.
    _turns.push_back(turn);
}

io::Zone& Supply_Network::add_zone(int id, double x, double y)
{
    io::Zone z;
    z.zone = id;
    z.x = x;
    z.y = y;
    z.area_type = 1;
    zones.push_back(z);
    return zones.back();
}

io::Parking& Supply_Network::add_parking(int id, int link_id, int zone, int space, const std::string& type)
{
    io::Parking facility;
    facility.parking = id;
    facility.link = static_cast<unsigned>(link_id);
    facility.zone = zone;
    facility.space = space;
    facility.type = type;
    facility.close_time = 86400;
    // The rule id is 100 plus the facility id (facility 3 gets rule 103), and the price row below
    // refers to the same rule; 48 * 3600 is 172800 s.
    parking_rules.push_back({100 + id, id, 0, 1, 0, 0, 48 * 3600});
    parking_pricing.push_back({id, 100 + id, 0, 86400, 2.0f});
    return parking.emplace_back(facility);
}

io::Location& Supply_Network::add_location(int id, int link_id, int zone, const std::string& land_use,
                                           double enrolments)
{
    const io::Link* l = link(link_id);
    // The link must be added before any location on it.
    if (!l)
        throw std::invalid_argument("location " + std::to_string(id) + " on unknown link " +
                                    std::to_string(link_id));
    const io::Node* a = node(l->node_a);
    const io::Node* b = node(l->node_b);
    io::Location loc;
    loc.location = id;
    loc.link = static_cast<unsigned>(link_id);
    // Placed at mid-link: a 200 m link gives offset 100, and the coordinates are the midpoint of
    // its end nodes.
    loc.offset = l->length / 2;
    loc.zone = zone;
    loc.area_type = l->area_type;
    loc.popsyn_region = zone;
    loc.county = 1;
    loc.x = (a->x + b->x) / 2;
    loc.y = (a->y + b->y) / 2;
    loc.land_use = land_use;
    locations.push_back(loc);
    location_links.push_back({0.0, id, link_id});
    // Written even when 0, so every added location has an attributes entry. A later call for the
    // same id overwrites only enrolments.
    location_attributes[id]["enrolments"] = enrolments;
    return locations.back();
}

void Supply_Network::add_signal(const Signal_Plan& plan)
{
    signals.push_back(plan);
}

void Supply_Network::add_all_way_stop(int node_id)
{
    // Reads the links present at call time, so links added afterwards get no stop sign.
    for (const auto& d : directed_links(links))
        if (d.to() == node_id)
            signs.emplace_back(d.link->link, d.dir);
}

void Supply_Network::add_two_way_stop(int node_id, const std::vector<int>& minor_links)
{
    // Only inbound directions of links listed in minor_links get a sign; the same call-time rule
    // applies.
    for (const auto& d : directed_links(links))
        if (d.to() == node_id &&
            std::find(minor_links.begin(), minor_links.end(), d.link->link) != minor_links.end())
            signs.emplace_back(d.link->link, d.dir);
}

namespace
{
// Looks the id up through its cached position and checks that the record there still has that id.
// On a miss or a stale entry, it rebuilds the index from the whole vector and tries once more,
// returning nullptr if the id is still absent. emplace keeps the first position of a repeated id,
// so duplicates resolve to the earliest record.
template <class R, class Key>
const R* indexed(const std::vector<R>& records, std::unordered_map<int, std::size_t>& index, int id, Key key)
{
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const auto found = index.find(id);
        if (found != index.end() && found->second < records.size() && records[found->second].*key == id)
            return &records[found->second];
        if (attempt == 0)
        {
            index.clear();
            for (std::size_t i = 0; i < records.size(); ++i)
                index.emplace(records[i].*key, i);
        }
    }
    return nullptr;
}
} // namespace

const io::Node* Supply_Network::node(int id) const
{
    return indexed(nodes, _node_index, id, &io::Node::node);
}

const io::Link* Supply_Network::link(int id) const
{
    return indexed(links, _link_index, id, &io::Link::link);
}

std::vector<io::Connect> Supply_Network::turns() const
{
    std::map<int, const io::Node*> node_by_id;
    for (const auto& n : nodes)
        node_by_id[n.node] = &n;
    const auto directed = directed_links(links);
    // by_key and out_of point into the local directed vector, which is not resized for the rest of
    // the call. out_of lists each node's outbound directions in directed order, which gives the
    // stated order of the result.
    std::map<std::pair<int, int>, const Directed*> by_key;
    std::map<int, std::vector<const Directed*>> out_of;
    for (const auto& d : directed)
    {
        by_key[{d.link->link, d.dir}] = &d;
        out_of[d.from()].push_back(&d);
    }

    // LEFT, RIGHT or THRU by the angle between the two links' directions; UTURN back to the start node.
    const auto classify = [&](const Directed& in, const Directed& out) -> std::string
    {
        // A move that returns to the inbound link's start node is a U-turn before any angle is
        // computed.
        if (out.to() == in.from())
            return "UTURN";
        const io::Node* a = node_by_id.at(in.from());
        const io::Node* m = node_by_id.at(in.to());
        const io::Node* b = node_by_id.at(out.to());
        const double ux = m->x - a->x, uy = m->y - a->y, vx = b->x - m->x, vy = b->y - m->y;
        // The signed angle between the two directions, from the cross product over the dot
        // product. Inbound east (200, 0) then outbound north (0, 200) gives 90, LEFT; outbound
        // south gives -90, RIGHT; straight on gives 0, THRU.
        const double angle = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy) * 180.0 / pi;
        if (angle > 45.0)
            return "LEFT";
        if (angle < -45.0)
            return "RIGHT";
        return "THRU";
    };

    std::vector<io::Connect> result;
    const auto add = [&](const Directed& in, const Directed& out, const std::string& type)
    {
        io::Connect c;
        // conn is numbered from 1 in output order.
        c.conn = result.size() + 1;
        c.link = static_cast<unsigned>(in.link->link);
        c.dir = static_cast<unsigned>(in.dir);
        c.to_link = static_cast<unsigned>(out.link->link);
        c.to_dir = out.dir;
        c.type = type.empty() ? classify(in, out) : type;
        result.push_back(c);
    };

    if (!_turns.empty())
    {
        for (const auto& t : _turns)
        {
            const auto in = by_key.find({t.link, t.dir});
            const auto out = by_key.find({t.to_link, t.to_dir});
            // Explicit turns must name existing directed links; a one-way link's direction 1 does
            // not exist.
            if (in == by_key.end() || out == by_key.end())
                throw std::invalid_argument("turn between unknown directed links " + std::to_string(t.link) +
                                            " and " + std::to_string(t.to_link));
            add(*in->second, *out->second, t.type);
        }
        return result;
    }

    for (const auto& in : directed)
    {
        // No generated turn passes through a node in no_turn_nodes.
        if (no_turn_nodes.count(in.to()))
            continue;
        const auto outs = out_of.find(in.to());
        if (outs == out_of.end())
            continue;
        // A U-turn is added only when no other way out exists. A dead end reached by one two-way
        // link keeps its U-turn; a grid corner, with two links, does not.
        bool other_way = false;
        for (const Directed* out : outs->second)
            other_way = other_way || out->to() != in.from();
        for (const Directed* out : outs->second)
            if (out->to() != in.from() || !other_way)
                add(in, *out, "");
    }
    return result;
}

// ---- writing ----

io::Link_Overrides link_override(int id, int link, const std::string& field, int value, int from_time)
{
    io::Link_Overrides record;
    record.link_change_id = id;
    record.link = link;
    record.field = field;
    record.data_value = value;
    record.from_time = from_time;
    return record;
}

io::db_handle write_supply_database(const Supply_Network& network, const std::filesystem::path& path)
{
    // Any file already at path is removed, so each call starts from an empty database.
    std::filesystem::remove(path);
    io::db_handle db = io::create_sqlite_database(path, "Supply");
    // A test database need not survive a crash.
    db->execute("PRAGMA synchronous = OFF");
    // Computed before the transaction, so an invalid explicit turn throws before any row is
    // written.
    const std::vector<io::Connect> turns = network.turns();

    orm::transaction t(*db);
    // About_Model is created from its own mapping statements because the Supply schema does not
    // supply it.
    for (const auto& statement : orm::mapping_of<io::About_Model>().create_statements())
        db->execute(statement);
    for (const auto& [name, value] : network.about_model)
        db->persist(io::About_Model{name, value});

    persist_all(*db, network.area_types);
    persist_all(*db, network.zones);
    persist_all(*db, network.nodes);
    persist_all(*db, network.links);
    persist_all(*db, network.link_overrides);
    persist_all(*db, network.restricted_lanes);
    persist_all(*db, network.tolls);
    persist_all(*db, network.incidents);
    persist_all(*db, network.transit_agencies);
    persist_all(*db, network.transit_zones);
    persist_all(*db, network.transit_routes);
    persist_all(*db, network.transit_fares);
    persist_all(*db, network.transit_fare_rules);
    persist_all(*db, network.transit_stops);
    persist_all(*db, network.transit_links);
    persist_all(*db, network.transit_walk);
    persist_all(*db, network.transit_bike);
    persist_all(*db, network.transit_patterns);
    persist_all(*db, network.transit_pattern_links);
    persist_all(*db, network.transit_trips);
    persist_all(*db, network.transit_schedule);
    persist_all(*db, network.micromobility_agencies);
    persist_all(*db, network.micromobility_docks);
    persist_all(*db, network.pockets);
    for (const auto& c : turns)
        insert_with_key(*db, c);
    persist_all(*db, network.parking);
    persist_all(*db, network.parking_rules);
    for (const auto& p : network.parking_pricing)
        insert_with_key(*db, p);

    // Rows given in land_uses come first and take precedence; each other land use named by a
    // location gets one default row.
    std::vector<io::Land_Use> land_uses = network.land_uses;
    for (const auto& loc : network.locations)
        if (std::none_of(land_uses.begin(), land_uses.end(),
                         [&](const io::Land_Use& u) { return u.land_use == loc.land_use; }))
            land_uses.push_back({loc.land_use, true, true, true, true, ""});
    persist_all(*db, land_uses);
    persist_all(*db, network.locations);
    persist_all(*db, network.location_parking);
    persist_all(*db, network.location_links);
    persist_all(*db, network.roadside_units);
    for (const auto& [link, dir] : network.signs)
    {
        io::Sign sign;
        sign.link = link;
        sign.dir = dir;
        sign.sign = "STOP";
        db->persist(sign);
    }
    for (const auto& plan : network.signals)
        write_signal(*db, plan, turns, network);
    persist_all(*db, network.grid_transmission);
    persist_all(*db, network.electricity_providers);
    persist_all(*db, network.electricity_pricing);
    persist_all(*db, network.charging_stations);
    persist_all(*db, network.charging_plugs);
    persist_all(*db, network.plug_types);
    for (const auto& b : network.service_bays)
        insert_with_key(*db, b);
    for (const auto& p : network.charging_pricing)
        insert_with_key(*db, p);
    // Written last, into a table created by hand with the columns collected from all locations.
    write_location_attributes(*db, network);
    t.commit();
    return db;
}

Supply_Network grid_network(int nx, int ny, double spacing, const Road& road)
{
    Supply_Network network;
    // Node (i, j) gets id j * nx + i + 1 at (i * spacing, j * spacing): in a 4 × 4 grid at 200 m,
    // node 6 sits at (200, 200).
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            network.add_node(j * nx + i + 1, i * spacing, j * spacing, 1);
    int id = 0;
    // Horizontal links come first, nx - 1 per row; a 4 × 4 grid gives horizontal ids 1 to 12 and
    // vertical ids 13 to 24.
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i + 1 < nx; ++i)
            network.add_two_way(++id, j * nx + i + 1, j * nx + i + 2, road);
    for (int j = 0; j + 1 < ny; ++j)
        for (int i = 0; i < nx; ++i)
            network.add_two_way(++id, j * nx + i + 1, (j + 1) * nx + i + 1, road);
    // One zone at the grid centre, for example (300, 300) for 4 × 4 at 200 m.
    network.add_zone(1, (nx - 1) * spacing / 2, (ny - 1) * spacing / 2);
    return network;
}
void write_network_operations(const std::filesystem::path& network_event_file, const std::filesystem::path& supply_file,
                              int link, const Operations_Times& times)
{
    {
        // The inner scope ends this handle and its transaction before the supply file is opened.
        auto db = io::create_sqlite_database(network_event_file, "Network_Event");
        orm::transaction t(*db);
        const auto add_event = [&](const std::string& kind, int start, int end, int affected_link,
                                   const std::vector<std::pair<std::string, std::string>>& values) {
            io::Event_Instance event;
            event.event = kind;
            event.start_time = start;
            event.end_time = end;
            db->persist(event);
            io::Affected_Link affected;
            affected.link = affected_link;
            // Reads event.id after the event has been persisted; the affected link and each
            // variable refer to that id.
            affected.event = event.id;
            db->persist(affected);
            for (const auto& [key, value] : values)
            {
                io::Event_Variable variable;
                variable.event = event.id;
                variable.key = key;
                variable.value = value;
                db->persist(variable);
            }
        };
        // The weather event is written with affected link -1.
        add_event("Weather", times.snow_start, times.snow_end, -1, {{"type", "snow"}, {"snowdepthm", "0.5"}});
        add_event("Accident", times.accident_start, times.accident_end, link,
                  {{"lanes", "2"}, {"lanes_closed", "1"}, {"severity", "2"}});
        t.commit();
    }
    auto db = io::open_sqlite_database_single(supply_file);
    // Adds the Supply_ITS tables to the existing supply file before the sign and radio rows go in.
    orm::schema_catalog::create_schema(*db, "Supply_ITS");
    orm::transaction t(*db);
    io::VSS sign;
    sign.link = link;
    sign.initial_speed = 50;
    db->persist(sign);
    io::HAR radio;
    radio.link = link;
    db->persist(radio);
    t.commit();
}
} // namespace velmora::test
