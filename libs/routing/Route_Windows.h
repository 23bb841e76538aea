#pragma once
// Route windows. A route event reads its plan, its departure time and the calling worker's copy of the routing
// graphs; the copies are all written alike, at known moments (the links' cost updates at the ends of the
// assignment intervals). The route events between two such writes would find the same routes whenever and on
// whichever worker they ran, so the road searches of a window are done together, at its start, by every worker
// on its own copy, and each route event takes its search at its own moment (see Prepared_Road_Search).
//
// A window starts at sub-iteration `planning_sub_iteration` of a write's iteration: the planner hands out the
// routes whose events come before a later write moment (at most about `most_routes`), the searchers do them at
// the next sub-iteration, each taking the next route from a shared counter. Most write moments write nothing
// (a steady link pushes its values again), so a window spans as many write moments ahead as the copies have
// stayed unwritten behind it; a write seen at a window start has the window's later routes searched again. A
// write at another moment, or a route whose inputs changed, costs the search done ahead: its event searches
// itself. Writes known before the run (a network event switching a link's features on or off) end the window
// at their start instead, and tell nothing of how long the copies stay unwritten.
//
// A window's searches stay in their slots until the window after the next one opens, so that what a route event
// took is still there for whatever its caller publishes a moment later.
//
// Router names the router agent; it provides
//   Prepared_Road_Search* prepared_search                     the search its route event takes
//   bool _Prepare_Route(Prepared_Road_Search&, std::uint32_t)   the search its event at that iteration would do
//   float _Search_Size_Hint() const                            larger for longer searches (done first)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/Memory_Allocation.h"
#include "core/World.h"
#include "routing/Prepared_Road_Search.h"

namespace Routing_Components::Implementations
{
// The moments the copies are written during the run: the iterations `phase`, `phase + period`, ... (none
// after the set-up with period 0), at sub-iterations before `planning_sub_iteration`; the windows start there
// and at the run's start. Route events are at sub-iteration `route_sub_iteration` (below the planning one).
struct Route_Window_Settings
{
    std::uint32_t phase = 59;
    std::uint32_t period = 60;
    std::uint32_t planning_sub_iteration = 47;
    std::uint32_t route_sub_iteration = 3;
    std::size_t most_routes = 4096;

    // The first window start after iteration i (0xFFFFFFFF: none).
    std::uint32_t next_start(std::uint32_t i) const
    {
        if (period == 0)
            return 0xFFFFFFFFu;
        if (i < phase)
            return phase;
        const std::uint64_t s = std::uint64_t(phase) + (std::uint64_t(i - phase) / period + 1) * period;
        return s > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(s);
    }
    // The last window start before iteration t > 0.
    std::uint32_t start_before(std::uint32_t t) const
    {
        if (period == 0 || t <= phase)
            return 0;
        return phase + (t - 1 - phase) / period * period;
    }
};

template <class Router>
class Route_Windows
{
public:
    // The route event of a router, at sub-iteration route_sub_iteration of an iteration.
    struct Route
    {
        std::uint32_t iteration;
        Router* router;
    };

    // Hands the routes of a window out.
    class Planner : public velmora::Velmora_Component<velmora::NULLTYPE, velmora::TypeList<Planner, velmora::NULLTYPE>,
                                                      velmora::Execution_Object>
    {
    public:
        static void Plan_Event(Planner*, velmora::Event_Response& response)
        {
            plan_window();
            response.set(velmora::Revision(int(_next_window), int(_settings.planning_sub_iteration)));
        }
    };

    // One per worker: searches the window's routes until none is left, then sleeps until the planner opens the
    // next window (a step of idle searchers would teach the engine that their steps are not worth the workers).
    class Searcher
        : public velmora::Velmora_Component<velmora::NULLTYPE, velmora::TypeList<Searcher, velmora::NULLTYPE>,
                                            velmora::Execution_Object>
    {
    public:
        static void Search_Event(Searcher*, velmora::Event_Response& response)
        {
            search_window();
            response.set(velmora::Revision(int(velmora::World::Instance()->num_iterations()),
                                           int(_settings.planning_sub_iteration + 1)));
        }
    };

    static void Register_Components()
    {
        velmora::Register_Component<Planner>();
        velmora::Register_Component<Searcher>();
    }

    // Told of each search done ahead, on the worker that did it, when set: the caller formats there what it will
    // publish from the route (in the slot's text). An exception leaves the route to search itself.
    static inline void (*prepared)(Router* router, Prepared_Road_Search& slot) = nullptr;

    // Before the run: a router whose route event is at the iteration.
    static void Add(Router* router, std::uint32_t iteration) { _routes.push_back(Route{iteration, router}); }

    // Before the run: the copies may be written at the first window start from the iteration on.
    static void Expect_Write(std::uint32_t iteration) { _expected.push_back(iteration); }

    // Before the run, after the routes are added: the planner, from the run's start, and a searcher per worker
    // (each in a block of its own, so that every worker steps one), asleep until a window opens. Without routes
    // nothing is scheduled.
    static void Start(const Route_Window_Settings& settings)
    {
        _settings = settings;
        std::stable_sort(_routes.begin(), _routes.end(),
                         [](const Route& a, const Route& b) { return a.iteration < b.iteration; });
        for (std::uint32_t& moment : _expected)
            moment = _settings.next_start(moment == 0 ? 0 : moment - 1);
        std::sort(_expected.begin(), _expected.end());
        _expected.erase(std::unique(_expected.begin(), _expected.end()), _expected.end());
        _cursor = _begin = _end = _to_search = 0;
        _window_end = 0;
        _checked_at = velmora::Revision(0, 0);
        _last_write = 0;
        _searched_ahead = 0;
        _windows = 0;
        _dropped = 0;
        _busy_ns = 0;
        _windows_ns = 0;
        _window_ns = 0;
        Prepared_Road_Search::reset_counts();
        Routable_Network_Implementation::forget_copy_writes();
        if (_routes.empty())
            return;
        const std::uint32_t workers = velmora::World::Instance()->num_threads();
        Searcher::component_manager->Set_Expected_Object_Count(workers);
        const int sub_iteration = int(_settings.planning_sub_iteration);
        velmora::Allocate<Planner>()->template Load_Event<Planner>(&Planner::Plan_Event, 0, sub_iteration);
        _searchers.clear();
        for (std::uint32_t w = 0; w < workers; ++w)
        {
            _searchers.push_back(velmora::Allocate<Searcher>());
            _searchers.back()->template Load_Event<Searcher>(
                &Searcher::Search_Event, int(velmora::World::Instance()->num_iterations()), sub_iteration + 1);
        }
    }

    // Forgets the routes and the searches kept (after the run).
    static void Reset()
    {
        _routes = {};
        _expected = {};
        _searchers = {};
        _slots.release();
        for (auto& slots : _slots.sets)
            slots = {};
        _slot_set = 0;
        _order = {};
        _cursor = _begin = _end = _to_search = 0;
        _next.store(0);
    }

    // Searches done ahead of their route events in this run, the windows that searched, and the searches done
    // ahead that a write seen at a window start left to be searched again.
    static std::uint64_t searched_ahead() { return _searched_ahead.load(); }
    static std::uint64_t windows() { return _windows; }
    static std::uint64_t dropped() { return _dropped; }
    // Seconds the searchers spent on them, all workers together, and seconds of the windows' search steps (the
    // longest searcher of each).
    static double busy_seconds() { return double(_busy_ns.load()) * 1e-9; }
    static double window_seconds() { return double(_windows_ns.load() + _window_ns.load()) * 1e-9; }

private:
    // At a window start: a write into the copies since the last one makes the searches kept for later events
    // stale (they are searched again); else a window still holding later events waits. A new window takes the
    // routes after the current iteration up to a window start as far ahead as the copies have stayed unwritten
    // behind (at least the next one; at most about `most_routes` routes; not beyond an expected write), the
    // longest searches first. A write is counted as unexpected unless an expected one was due since the last
    // start.
    static void plan_window()
    {
        const velmora::Revision at = velmora::World::Instance()->current_revision();
        const std::uint32_t now = at._iteration;
        _windows_ns += _window_ns.exchange(0);
        _to_search = 0;
        std::size_t later = _begin;
        while (later < _end && _routes[later].iteration <= now)
            ++later;
        if (Routable_Network_Implementation::copies_written_since(_checked_at))
        {
            if (!expected_between(_checked_at._iteration, now))
                _last_write = now;
            for (std::size_t i = later; i < _end; ++i)
                _dropped += std::exchange(_routes[i].router->prepared_search, nullptr) != nullptr;
            _cursor = later;
            _end = later;
        }
        _checked_at = at;
        if (later == _end)
            open_window(now);
        if (_to_search > 0)
            for (Searcher* searcher : _searchers)
                searcher->template Load_Event<Searcher>(&Searcher::Search_Event, int(now),
                                                        int(_settings.planning_sub_iteration + 1));
        const std::uint32_t last = velmora::World::Instance()->num_iterations();
        if (_begin < _end && _routes[_end - 1].iteration > now)
            _next_window = std::min(_settings.next_start(now), _window_end);
        else if (_cursor == _routes.size())
            _next_window = last;
        else
            _next_window = std::max(_window_end, _settings.start_before(_routes[_cursor].iteration));
        _next_window = std::min(_next_window, last);
    }

    static void open_window(std::uint32_t now)
    {
        while (_cursor < _routes.size() && _routes[_cursor].iteration <= now)
            ++_cursor; // already run: before the window planning
        _begin = _cursor;
        const std::uint64_t quiet = now - _last_write;
        std::uint32_t end =
            _settings.next_start(std::uint32_t(std::min<std::uint64_t>(now + (quiet > 0 ? quiet - 1 : 0), 0xFFFFFFFEu)));
        const auto expected = std::upper_bound(_expected.begin(), _expected.end(), now);
        if (expected != _expected.end())
            end = std::min(end, *expected);
        if (_routes.size() - _begin > _settings.most_routes)
            end = std::min(end, std::max(_routes[_begin + _settings.most_routes].iteration - 1,
                                         _routes[_begin].iteration));
        while (_cursor < _routes.size() && _routes[_cursor].iteration <= end)
            ++_cursor;
        _end = _cursor;
        _window_end = end;
        _to_search = _end - _begin;
        _windows += _to_search > 0;
        _order.resize(_to_search);
        for (std::size_t k = 0; k < _to_search; ++k)
            _order[k] = _begin + k;
        std::sort(_order.begin(), _order.end(), [](std::size_t a, std::size_t b) {
            return _routes[a].router->_Search_Size_Hint() > _routes[b].router->_Search_Size_Hint();
        });
        _slot_set ^= 1;
        if (_slots[_slot_set].size() < _to_search)
            _slots[_slot_set].resize(_to_search);
        _next.store(0);
    }

    // Whether an expected write was due in (after, up_to].
    static bool expected_between(std::uint32_t after, std::uint32_t up_to)
    {
        const auto next = std::upper_bound(_expected.begin(), _expected.end(), after);
        return next != _expected.end() && *next <= up_to;
    }

    static void search_window()
    {
        const auto start = std::chrono::steady_clock::now();
        const std::size_t count = _to_search;
        if (count == 0)
            return;
        std::uint64_t searched = 0;
        const std::uint64_t settled = Routable_Network_Implementation::settled_edges();
        for (std::size_t k = _next.fetch_add(1); k < count; k = _next.fetch_add(1))
        {
            const Route& route = _routes[_order[k]];
            Prepared_Road_Search& slot = _slots[_slot_set][k];
            route.router->prepared_search = nullptr;
            try
            {
                if (!route.router->_Prepare_Route(slot, route.iteration))
                    continue;
                if (prepared != nullptr)
                    prepared(route.router, slot);
            }
            catch (...)
            {
                // The route event searches itself and meets the failure at its own moment.
                continue;
            }
            route.router->prepared_search = &slot;
            ++searched;
        }
        _searched_ahead.fetch_add(searched);
        Prepared_Road_Search::ahead_settled.fetch_add(Routable_Network_Implementation::settled_edges() - settled);
        const auto ns = std::uint64_t(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
        _busy_ns.fetch_add(ns);
        for (std::uint64_t longest = _window_ns.load(); ns > longest && !_window_ns.compare_exchange_weak(longest, ns);)
        {
        }
    }

    static inline Route_Window_Settings _settings;
    static inline std::vector<Route> _routes;
    // The window starts at which writes are expected, in order.
    static inline std::vector<std::uint32_t> _expected;
    // The routes by iteration; the current window: _routes[_begin, _end), up to iteration _window_end, the next
    // not handed out at _cursor.
    static inline std::size_t _cursor = 0;
    static inline std::size_t _begin = 0;
    static inline std::size_t _end = 0;
    static inline std::uint32_t _window_end = 0;
    // The window's routes to search at this start, longest first (none while a window waits), and their
    // searches: slot k of the current set holds that of route _order[k] (deques: growing leaves the slots in
    // place). Windows take the two sets in turn.
    static inline std::size_t _to_search = 0;
    static inline std::vector<std::size_t> _order;
    // The slots own the units in them (made ahead and not taken by a plan, or given back by the plan's caller):
    // a slot frees them when it is used again, Reset frees them all, and so does the end of the process.
    struct Slot_Sets
    {
        std::deque<Prepared_Road_Search> sets[2];

        ~Slot_Sets() { release(); }
        void release()
        {
            for (auto& slots : sets)
                for (Prepared_Road_Search& slot : slots)
                    slot.release_units();
        }
        std::deque<Prepared_Road_Search>& operator[](std::size_t set) { return sets[set]; }
    };
    static inline Slot_Sets _slots;
    static inline std::size_t _slot_set = 0;
    static inline std::atomic<std::size_t> _next{0};
    static inline std::uint32_t _next_window = 0;
    static inline std::vector<Searcher*> _searchers;
    // The last window start, and the last at which a write into the copies was seen.
    static inline velmora::Revision _checked_at;
    static inline std::uint32_t _last_write = 0;
    static inline std::atomic<std::uint64_t> _searched_ahead{0};
    static inline std::uint64_t _windows = 0;
    static inline std::uint64_t _dropped = 0;
    static inline std::atomic<std::uint64_t> _busy_ns{0};
    // The windows' search steps so far, and the longest searcher of the current one.
    static inline std::atomic<std::uint64_t> _windows_ns{0};
    static inline std::atomic<std::uint64_t> _window_ns{0};
};
} // namespace Routing_Components::Implementations
