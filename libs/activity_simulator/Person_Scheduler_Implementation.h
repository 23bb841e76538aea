#pragma once
// The person's schedule: every activity plan of the person, the trips between them in departure order, a
// copy of the current activity, the neighbour queries, and the fitting of a routed trip into the day.
// Both containers are walked and changed under the container lock, since household members and the charging
// logic reach one person's schedule from other threads. The movement lock serialises trip insertions and the
// hand-overs to the mover; it may be held while the container lock is taken, never the reverse.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <list>
#include <sstream>
#include <type_traits>
#include <utility>
#include <vector>

#include "activity_simulator/Activity_Plan_Implementation.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Control.h"

namespace Person_Components::Implementations
{
template <class MasterType> class General_Person_Scheduler_Implementation
{
public:
    using Person = typename MasterType::person_type;
    using Plan = Activity_Components::Implementations::Activity_Plan_State<MasterType>;
    using Movement_Plan = typename MasterType::movement_plan_type;
    using Location = Activity_Components::Implementations::Activity_Plan_Base::Activity_Location;
    using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;

    // Planned-activity statuses.
    static constexpr std::int32_t planned_status = 0;
    static constexpr std::int32_t conflict_status = 2;

    Person* person = nullptr;
    // Plans created for the person; the generator numbers a new plan from it.
    std::int32_t activity_count = 0;
    // Every plan of the person; appended at the end, the order carries no meaning.
    std::list<Plan*> activities;
    // The current activity, copied in; never null while the person exists. Type -1: there is none.
    Plan* _Current_Activity = nullptr;
    // The person's routed trips by departure; equal departures keep their insertion order.
    std::list<Movement_Plan*> movement_plans;
    velmora::Spin_Lock container_lock{0};
    velmora::Spin_Lock movement_lock{0};

    // The eligible plan after `plan`: the earliest start at or after its start and before the end of the day;
    // an equal start counts only with a later end, or an equal end and a higher id (ties: first in the list).
    Plan* next_activity_plan(const Plan* plan, bool routed_only)
    {
        if (plan == nullptr)
            RAISE_ERROR(source_path, __LINE__,
                        "ERROR: can not pass a null activity to the next_activity_plan function");
        const float s0 = plan->start_time;
        const float e0 = plan->end_time();
        Plan* found = nullptr;
        float bound = 86400.0f;
        velmora::ScopedLock lock(container_lock);
        for (Plan* p : activities)
        {
            if (p == plan || !eligible(*p, routed_only))
                continue;
            const float s = p->start_time;
            if (!(s0 <= s && s < bound))
                continue;
            const bool after_on_tie =
                same_time(s, s0) &&
                (p->end_time() > e0 || (same_time(p->end_time(), e0) && p->unique_id > plan->unique_id));
            if (after_on_tie || s > s0)
            {
                found = p;
                bound = s;
            }
        }
        return found;
    }

    // The routed plan before `plan` (mirror of the next query), unless the current activity starts later.
    Plan* previous_activity_plan(const Plan* plan)
    {
        if (plan == nullptr)
            RAISE_ERROR(source_path, __LINE__,
                        "ERROR: can not pass a null activity to the previous_activity_plan function");
        const float s0 = plan->start_time;
        const float e0 = plan->end_time();
        Plan* found = nullptr;
        float bound = -FLT_MAX;
        {
            velmora::ScopedLock lock(container_lock);
            for (Plan* p : activities)
            {
                if (p == nullptr)
                    RAISE_ERROR(source_path, __LINE__, "ERROR: nullptr found in activity container");
                if (p == plan || !eligible(*p, true))
                    continue;
                const float s = p->start_time;
                if (!(s <= s0 && s > bound))
                    continue;
                if (!same_time(s, s0) || e0 > p->end_time() ||
                    (same_time(p->end_time(), e0) && p->unique_id < plan->unique_id))
                {
                    found = p;
                    bound = s;
                }
            }
        }
        Plan* current = _Current_Activity;
        if (current == nullptr)
            RAISE_ERROR(source_path, __LINE__,
                        "ERROR: _Current_Activity set to nullptr in the person scheduler...");
        const bool has_current = current->activity_type != -1;
        if (found == nullptr)
            return has_current ? current : nullptr;
        if (plan == current)
            return has_current ? current : found;
        return has_current && current->start_time > found->start_time ? current : found;
    }

    // The eligible plan starting latest at or before t (ties: first in the list), unless the current
    // activity starts later.
    Plan* previous_activity_plan_by_time(float t, bool routed_only)
    {
        Plan* found = nullptr;
        {
            velmora::ScopedLock lock(container_lock);
            for (Plan* p : activities)
                if (eligible(*p, routed_only) && p->start_time <= t &&
                    (found == nullptr || p->start_time > found->start_time))
                    found = p;
        }
        Plan* current = _Current_Activity;
        const bool has_current = current->activity_type != -1;
        if (found == nullptr)
            return has_current ? current : nullptr;
        return has_current && current->start_time > found->start_time ? current : found;
    }

    // The eligible plan starting earliest after t and before the end of the day (ties: first in the list).
    Plan* next_activity_plan_by_time(float t, bool routed_only)
    {
        Plan* found = nullptr;
        float bound = 86400.0f;
        velmora::ScopedLock lock(container_lock);
        for (Plan* p : activities)
            if (eligible(*p, routed_only) && t < p->start_time && p->start_time < bound)
            {
                found = p;
                bound = p->start_time;
            }
        return found;
    }

    // Puts a routed trip into the schedule once its activity fits the day; an activity that does not fit, or
    // whose trip should already have left, is recorded as a conflict and removed. Activity is the class of
    // the plan the trip serves. True when the trip went in: the caller hands it to the mover
    // (_Hand_Over_Next_Trip) where no event of the mover can run.
    template <class Activity> bool _Add_Movement_Plan(Movement_Plan* mp)
    {
        velmora::ScopedLock moving(movement_lock);
        auto* a = static_cast<Activity*>(mp->activity_plan);
        if (mp->departure_time < current_time())
        {
            drop(a, *mp);
            return false;
        }
        if (_Resolve_Timing_Conflict(a, true))
        {
            record_planned_activity(*a, planned_status, *mp);
            velmora::ScopedLock lock(container_lock);
            const auto later =
                std::find_if(movement_plans.begin(), movement_plans.end(),
                             [mp](const Movement_Plan* m) { return m->departure_time > mp->departure_time; });
            movement_plans.insert(later, mp);
            return true;
        }
        if (a->activity_type == Activity_Components::Types::HOME_ACTIVITY)
        {
            // The trip after a dropped home stay leaves when the home trip would have.
            Plan* n = next_activity_plan(a, true);
            if (n != nullptr && n->movement_plan != nullptr && n->_Route_Is_Planned())
                n->movement_plan->departure_time = mp->departure_time;
        }
        drop(a, *mp);
        return false;
    }

    // The mover takes the schedule's first trip when it is free for it. Under the movement lock: the plans of
    // one person that added trips in the same step hand over in the same step too.
    void _Hand_Over_Next_Trip()
    {
        velmora::ScopedLock moving(movement_lock);
        person->_Mover()->_Schedule_Next_Trip();
    }

    // Removes the first entry that is this trip, if any.
    void _Remove_Movement_Plan(const Movement_Plan* mp)
    {
        {
            velmora::ScopedLock lock(container_lock);
            const auto it = std::find(movement_plans.begin(), movement_plans.end(), mp);
            if (it == movement_plans.end())
                return;
            movement_plans.erase(it);
        }
        // The mover may be waiting for this very trip.
        person->_Mover()->_Schedule_Next_Trip(mp);
    }

    // Removes the plan and its trip from the schedule and frees the plan; a plan not in the schedule stops
    // the run.
    template <class Activity> void _Remove_Activity_Plan(Activity* plan)
    {
        if (plan->movement_plan != nullptr)
        {
            const auto* served = static_cast<const Plan*>(plan->movement_plan->activity_plan);
            if (served == nullptr || served->unique_id != plan->unique_id)
                RAISE_ERROR(source_path, __LINE__,
                            "mismatch between movement and activity references when deleting activity plan.");
            _Remove_Movement_Plan(plan->movement_plan);
        }
        std::size_t removed = 0;
        {
            velmora::ScopedLock lock(container_lock);
            removed = static_cast<std::size_t>(activities.size());
            activities.remove(static_cast<Plan*>(plan));
            removed -= activities.size();
        }
        if (removed > 0)
        {
            plan->_Free_Activity();
            return;
        }
        std::ostringstream listed;
        listed << "Activity pointer not found - this will cause problems when deleting later: act ID="
               << static_cast<const void*>(static_cast<Plan*>(plan)) << ". Activity ID in schedule: [";
        {
            velmora::ScopedLock lock(container_lock);
            const char* separator = "";
            for (const Plan* p : activities)
            {
                listed << separator << static_cast<const void*>(p);
                separator = ", ";
            }
        }
        listed << "]";
        RAISE_ERROR(source_path, __LINE__, listed.str());
    }

    void _Update_Current_Activity(const Plan* plan)
    {
        if (plan == nullptr)
            RAISE_ERROR(source_path, __LINE__, "ERROR: trying to set the person current activity to nullptr");
        _Current_Activity->_Copy(*plan);
    }

    // The share of [start, end] taken by routed non-home activities (may exceed 1 when the one under way at
    // start runs past end).
    float _Percent_Free_Time_In_Schedule(float start, float end)
    {
        if (start >= end)
            return 0;
        const float start_minutes = start / 60, end_minutes = end / 60;
        float busy = 0;
        Plan* p = previous_activity_plan_by_time(start, true);
        if (p != nullptr && start < p->end_time() && !is_home(*p))
            busy = p->end_time() / 60 - start_minutes;
        Plan* n = next_activity_plan_by_time(start, true);
        while (n != nullptr && n->start_time <= end)
        {
            if (!is_home(*n))
            {
                if (n->end_time() > end)
                {
                    busy += end_minutes - n->start_time / 60;
                    break;
                }
                busy += n->duration / 60;
            }
            Plan* following = next_activity_plan(n, true);
            if (following == n)
                break;
            n = following;
            if (busy < 0)
                return 0;
        }
        return busy < 0 ? 0 : busy / (end_minutes - start_minutes);
    }

    // The free gaps of [start, end] between routed non-home activities, as (start, end) in minutes.
    std::vector<std::pair<float, float>> _Schedule_Gaps_In_Range(float start, float end)
    {
        std::vector<std::pair<float, float>> gaps;
        if (start >= end)
            return gaps;
        const float end_minutes = end / 60;
        Plan* p = previous_activity_plan_by_time(start, true);
        float gap_start = start / 60;
        if (p != nullptr && start < p->end_time() && !is_home(*p))
        {
            if (p->end_time() > end)
                return gaps;
            gap_start = p->end_time() / 60;
        }
        gaps.emplace_back(gap_start, end_minutes);
        Plan* n = p != nullptr ? next_activity_plan(p, true) : next_activity_plan_by_time(start, true);
        while (n != nullptr && n->start_time <= end)
        {
            if (!is_home(*n))
            {
                gaps.back().second = n->start_time / 60;
                const bool inverted = gaps.back().second < gaps.back().first;
                if (n->end_time() > end)
                {
                    if (inverted)
                        gaps.pop_back();
                    break;
                }
                if (inverted)
                    gaps.pop_back();
                gaps.emplace_back(n->end_time() / 60, end_minutes);
            }
            Plan* following = next_activity_plan(n, true);
            if (following == n)
                break;
            n = following;
        }
        return gaps;
    }

    // Fits `a` between its neighbours once its trip is routed: moves its start, shortens it, or splits a
    // long previous activity around it, and re-times the trips on either side. False: it does not fit, and
    // its neighbours close the gap it leaves.
    template <class Activity> bool _Resolve_Timing_Conflict(Activity* a, bool update)
    {
        using namespace Activity_Components::Types;
        if (a == nullptr)
            RAISE_ERROR(source_path, __LINE__,
                        "ERROR: can not pass a null activity to the resolve_timing_conflict function");
        if (!a->_Start_Is_Planned())
            return false;
        const float day = 86400.0f;
        const float S = a->start_time;
        const float E = a->end_time();
        Location* H = home_location();
        Location* L = place_of(*a);
        const Mode M = a->mode;
        const Mode LHM = _Get_Leave_Home_Mode_For_Current_Activity(a, M);
        const float R = return_home_minimum();
        Plan* prev = previous_activity_plan(a);
        Plan* next = next_activity_plan(a, true);

        Movement_Plan* NMP = nullptr;
        Mode NM = M;
        Location* NL = H;
        float NS = day;
        if (next != nullptr)
        {
            if (next->_Route_Is_Planned())
                NMP = next->movement_plan;
            NM = planned_mode(*next, NM);
            if (next->_Location_Is_Planned())
                NL = next->location;
            if (next->_Start_Is_Planned())
                NS = next->start_time;
            if (NL == H)
                NM = LHM;
        }
        Mode PM = M;
        Location* PL = H;
        float PS = 0, PD = 0, PE = 0;
        if (prev != nullptr)
        {
            PM = planned_mode(*prev, PM);
            if (prev->_Location_Is_Planned())
                PL = prev->location;
            if (prev->_Start_Is_Planned())
            {
                PS = prev->start_time;
                PD = prev->duration;
                PE = PS + PD;
            }
            PM = _Get_Leave_Home_Mode_For_Current_Activity(prev, PM);
        }

        // Origin: from the previous place, or from home after a visit that fits the day.
        Location* O = _previous_location(a);
        if (O != PL)
        {
            if (L == H)
                O = PL;
            else
            {
                const float t1 = travel_time(PL, O, PM, PE, true, true);
                const float t2 = travel_time(O, L, M, S, true, false);
                if (t1 > day || t2 > day)
                {
                    O = PL;
                    PE = PS + PD;
                }
                else
                {
                    PE += t1 + std::max(2 * std::min(t1, t2), R);
                    if (PE > day)
                    {
                        O = PL;
                        PE = PS + PD;
                    }
                }
            }
        }
        // Destination: a home visit before the next activity takes its time off the next start.
        Location* D = _next_location(a);
        bool home_after = false;
        if (D != NL && L != H)
        {
            const float t3 = travel_time(L, D, LHM, E, true, true);
            const float t4 = travel_time(D, NL, NM, NS, true, false);
            if (t3 <= day && t4 <= day && NS <= day)
            {
                NL = D;
                home_after = true;
                NM = LHM;
                NS = NS - std::max(2 * std::min(t3, t4), R) - t4;
            }
        }
        bool home_next = false;
        float t_an = 0;
        float LATEST = day;
        if (next != nullptr)
        {
            if (is_home(*next))
            {
                home_next = _Resolve_Next_At_Home_Timing_Conflict(a, next);
                if (!home_next)
                    return false;
                NS = next->end_time() - R;
            }
            t_an = travel_time(L, NL, NM, NS, true, NL == H);
            LATEST = NS - t_an;
        }
        bool home_prev = false;
        float EARLIEST = std::max(std::floor(current_time()) + 1, 396.0f);
        if (prev != nullptr)
        {
            EARLIEST = PE;
            if (is_home(*prev))
            {
                home_prev = _Resolve_At_Home_Timing_Conflict(a, prev);
                if (!home_prev)
                    return false;
                EARLIEST = prev->start_time + 300;
            }
        }
        const float t_oa = EARLIEST >= S ? travel_time(O, L, M, EARLIEST, false, false)
                                         : travel_time(O, L, M, S, true, false);
        const float K = EARLIEST + t_oa;
        float SLACK = LATEST - K;

        // The trips around a follow its new times.
        auto retime_trips = [&]
        {
            if constexpr (std::is_same_v<Activity, typename MasterType::at_home_activity_plan_type>)
            {
                if (is_home(*a))
                    a->_Start_Time(a->return_home_departure_time + t_oa);
                else if (a->movement_plan != nullptr)
                    a->movement_plan->departure_time = a->start_time - t_oa;
            }
            else if (a->movement_plan != nullptr)
                a->movement_plan->departure_time = a->start_time - t_oa;
            if (next != nullptr && NMP != nullptr && !home_after)
            {
                NMP->_Update_Locations(L, NMP->destination_location);
                NMP->departure_time = next->start_time - t_an;
            }
        };

        Plan* copy = nullptr;
        float t_c1 = 0;
        if (prev != nullptr && prev->activity_type != SCHOOL_ACTIVITY)
        {
            const float t_back = travel_time(L, O, M, E, false, false);
            const float t_ol = travel_time(O, L, M, S, true, false);
            if (prev->duration > 7200 && S > prev->start_time + t_ol + 300 &&
                prev->end_time() >= S + a->duration + t_back + 300 && !is_home(*prev))
            {
                // Split prev: its second part resumes after a.
                const float prev_end = prev->end_time();
                copy = person->planner->activity_generator->_Create_Activity(*prev);
                copy->mode = M;
                copy->_Start_Time(S - t_ol);
                copy->_End_Time(prev_end, false);
                prev->_End_Time(S - t_ol, false);
                if (update && a->movement_plan != nullptr)
                    a->movement_plan->departure_time = S - t_ol;
                t_c1 = travel_time(L, O, M, E, false, false);
                const float t_c2 = travel_time(O, NL, NM, copy->end_time(), false, false);
                LATEST = NS - t_c2;
                t_an = t_c2;
                SLACK = LATEST - K - t_c1;
                if (SLACK >= a->duration)
                {
                    copy->_Start_Time(E + t_c1);
                    return true;
                }
            }
        }
        if (copy == nullptr && SLACK >= a->duration)
        {
            if (K > S)
                a->_Start_Time(K);
            if (E > LATEST)
                a->_Start_Time(S - (E - LATEST));
            if (home_prev && !_Resolve_At_Home_Timing_Conflict(a, prev))
                return false;
            if (home_next && !_Resolve_Next_At_Home_Timing_Conflict(a, next))
                return false;
            if (update)
                retime_trips();
            return true;
        }
        // Shorten a to the slack when that still leaves half of it.
        const float half = std::max(0.5f * a->first_duration, 330.0f);
        if (SLACK > half)
        {
            const float t5 = travel_time(O, L, M, K, true, false);
            const float t6 = travel_time(L, NL, NM, LATEST, true, false);
            if (copy != nullptr)
            {
                copy->_End_Time(LATEST, true);
                a->_End_Time(copy->start_time - t_c1, false);
            }
            else if (SLACK + t_oa + t_an > t6 + t5 + half)
            {
                a->_Start_Time(K);
                a->_Duration(SLACK);
                if (update)
                    retime_trips();
                return true;
            }
        }
        // Give up: the neighbours close the gap a leaves.
        if (copy != nullptr)
        {
            prev->_End_Time(copy->end_time(), false);
            _Remove_Activity_Plan(static_cast<typename MasterType::basic_activity_plan_type*>(copy));
        }
        else if (next != nullptr)
        {
            Location* from = O != nullptr ? O : H;
            Location* to = next->location != nullptr ? next->location : H;
            const float t7 = travel_time(from, to, next->mode, PE, false, false);
            if (home_prev)
                prev->_End_Time(NMP != nullptr ? NMP->departure_time : next->start_time, false);
            if (home_next)
            {
                const float leave = prev != nullptr ? prev->end_time() : PE;
                next->_Start_Time(leave + t7);
                if (NMP != nullptr)
                {
                    NMP->_Update_Locations(from, to);
                    NMP->departure_time = leave;
                }
            }
        }
        else if (home_prev)
            prev->_End_Time(day, false);
        return false;
    }

    // Cuts the home stay before `a` to end when the person must leave for it; false when it starts later.
    bool _Resolve_At_Home_Timing_Conflict(const Plan* a, Plan* home_before)
    {
        if (a == nullptr)
            RAISE_ERROR(
                source_path, __LINE__,
                "ERROR: can not pass a null activity to the resolve_at_home_timing_conflict function");
        if (!a->_Start_Is_Planned())
            return false;
        const float leave =
            a->start_time - travel_time(home_location(), place_of(*a), a->mode, a->start_time, true, false);
        if (home_before->start_time > leave)
            return false;
        home_before->_End_Time(leave, false);
        return true;
    }

    // Starts the home stay after `a` when the person gets home; false when less than the minimum stay is
    // left.
    bool _Resolve_Next_At_Home_Timing_Conflict(const Plan* a, Plan* home_after)
    {
        if (a == nullptr)
            RAISE_ERROR(
                source_path, __LINE__,
                "ERROR: can not pass a null activity to the _Resolve_Next_At_Home_Timing_Conflict function");
        if (!a->_Start_Is_Planned())
            return false;
        const float arrive_home =
            a->end_time() + travel_time(place_of(*a), home_location(), a->mode, a->end_time(), true, false);
        const float home_end = home_after->end_time();
        if (arrive_home > home_end - return_home_minimum())
            return false;
        home_after->_Start_Time(arrive_home);
        home_after->_End_Time(home_end, false);
        return true;
    }

    // Where the trip to `a` starts: the previous activity's place, or home when a home visit fits the gap,
    // the trip is park-and-ride, or a car trip follows a non-car one from anything but work.
    Location* _previous_location(const Plan* a)
    {
        if (a == nullptr)
            RAISE_ERROR(source_path, __LINE__,
                        "ERROR: can not pass a null activity to the previous_location function");
        Location* home = home_location();
        if (!a->_Start_Is_Planned())
            return home;
        const float s = a->start_time;
        const Mode m = planned_mode(*a, SOV);
        const Plan* p = previous_activity_plan(a);
        if (p == nullptr)
            return home;
        const Mode pm = planned_mode(*p, SOV);
        if (!p->_Location_Is_Planned())
            return home;
        Location* pl = p->location;
        const Location* al = place_of(*a);
        if (al == nullptr)
            return pl;
        const float to_home = travel_time(pl, home, pm, s, true, true);
        const float from_home = travel_time(home, al, m, s, true, false);
        if (home_visit_fits(s - p->end_time(), to_home, from_home))
            return home;
        if (Vehicle_Components::Types::is_drive_to_transit(m) ||
            (pm != SOV && m == SOV && p->activity_type != Activity_Components::Types::WORK_ACTIVITY))
            return home;
        return pl;
    }

    // Where the trip after `a` goes: the next activity's place, or home when a home visit fits the gap or the
    // tour's modes call for it.
    Location* _next_location(const Plan* a)
    {
        if (a == nullptr)
            RAISE_ERROR(source_path, __LINE__,
                        "ERROR: can not pass a null activity to the next_location function");
        Location* home = home_location();
        if (!a->_Start_Is_Planned())
            return home;
        const float e = a->end_time();
        const Mode m = planned_mode(*a, SOV);
        const Mode lhm = _Get_Leave_Home_Mode_For_Current_Activity(a, m);
        const Plan* n = next_activity_plan(a, true);
        if (n == nullptr)
            return home;
        const Mode nm = planned_mode(*n, SOV);
        if (!n->_Location_Is_Planned())
            return home;
        Location* nl = n->location;
        const Location* al = place_of(*a);
        if (al == nullptr)
            return nl;
        const float to_home = travel_time(al, home, lhm, e, false, true);
        const float from_home = travel_time(home, nl, nm, e, false, false);
        if (home_visit_fits(n->start_time - e, to_home, from_home))
            return home;
        if (Vehicle_Components::Types::is_drive_to_transit(nm))
            return home;
        if (nm != SOV || m == SOV)
            return nl;
        if (n->activity_type != Activity_Components::Types::WORK_ACTIVITY)
            return home;
        return lhm == SOV ? nl : home;
    }

    // Whether a home visit fits between p's end and a's start; the outputs are minutes.
    bool _Check_Return_Home_Travel_Before_Current_Activity(const Plan* a, Mode mode, const Plan* p,
                                                           Mode p_mode, float& to_home, float& from_home,
                                                           float& direct, float& min_home)
    {
        const Location* home = home_location();
        if (p == nullptr || !a->_Start_Is_Planned() || !p->_Location_Is_Planned() ||
            !a->_Location_Is_Planned() || a->location == nullptr || a->location == home)
            return false;
        to_home = travel_time(p->location, home, p_mode, p->end_time(), false, true) / 60;
        from_home = travel_time(home, a->location, mode, a->start_time, false, false) / 60;
        return home_visit_in_minutes(*p, *a, mode, to_home, from_home, direct, min_home);
    }

    // Whether a home visit fits between a's end and n's start; the outputs are minutes.
    bool _Check_Return_Home_Travel_After_Current_Activity(const Plan* a, Mode mode, const Plan* n,
                                                          Mode n_mode, float& to_home, float& from_home,
                                                          float& direct, float& min_home)
    {
        const Location* home = home_location();
        if (n == nullptr || !a->_Start_Is_Planned() || !n->_Location_Is_Planned() ||
            !a->_Location_Is_Planned() || a->location == nullptr || a->location == home)
            return false;
        to_home = travel_time(a->location, home, mode, a->end_time(), false, true) / 60;
        from_home = travel_time(home, n->location, n_mode, n->start_time, true, false) / 60;
        return home_visit_in_minutes(*a, *n, n_mode, to_home, from_home, direct, min_home);
    }

    // The mode with which the person left home on the tour of `a`, walking back through the tour.
    Mode _Get_Leave_Home_Mode_For_Current_Activity(const Plan* a, Mode fallback)
    {
        const Plan* p = previous_activity_plan(a);
        if (p == nullptr)
            return a->mode;
        const Mode m = planned_mode(*a, fallback);
        const Mode pm = planned_mode(*p, fallback);
        if (p->location == home_location())
            return m;
        if (p == a)
            return fallback;
        float to_home = 1440, from_home = 1440, direct = 1440, min_home = 1440;
        if (_Check_Return_Home_Travel_Before_Current_Activity(a, m, p, pm, to_home, from_home, direct,
                                                              min_home))
            return m;
        return _Get_Leave_Home_Mode_For_Current_Activity(p, m);
    }

    // Whether a person on a park-and-ride or kiss-and-ride tour can still get home by the mode.
    bool _Can_I_Return_Home_By_Mode_From_Current_Tour(const Plan* a, Mode mode)
    {
        if (!Vehicle_Components::Types::is_drive_to_transit(mode))
            return true;
        const Plan* x = a;
        while (x != nullptr && !x->_Location_Is_Planned())
            x = next_activity_plan(x, true);
        if (x == nullptr)
            return true;
        const Mode am = planned_mode(*x, mode);
        const Location* home = home_location();
        if (x->location == home)
            return false;
        const float t = travel_time(x->location, home, mode, x->end_time(), false, true);
        const Plan* n = next_activity_plan(x, true);
        if (n == nullptr)
            return t < 86400.0f;
        if (n->location == home)
            return n->start_time > x->end_time() + t;
        const Mode nm = planned_mode(*n, mode);
        const Mode lhm = _Get_Leave_Home_Mode_For_Current_Activity(x, am);
        float to_home = 0, from_home = 0, direct = 0, min_home = 0;
        if (_Check_Return_Home_Travel_After_Current_Activity(x, lhm, n, nm, to_home, from_home, direct,
                                                             min_home))
            return _Check_Return_Home_Travel_After_Current_Activity(x, mode, n, nm, to_home, from_home,
                                                                    direct, min_home);
        return _Can_I_Return_Home_By_Mode_From_Current_Tour(n, mode);
    }

private:
    static constexpr Mode SOV = Vehicle_Components::Types::SOV;
    static constexpr const char* source_path = "libs/activity_simulator/Person_Scheduler_Implementation";

    static float current_time() { return static_cast<float>(velmora::Current_Time_t().value()); }

    // The time type's equality: relative to the sum, or both next to zero.
    static bool same_time(float a, float b)
    {
        const float d = std::fabs(a - b);
        return d < std::ldexp(1.0f, -23) * std::fabs(a + b) || d < FLT_MIN;
    }

    Location* home_location() const { return person->household->Home_Location(); }
    // Its location once planned, else home.
    Location* place_of(const Plan& p) const
    {
        return p._Location_Is_Planned() ? p.location : home_location();
    }

    // Seconds, scenario key min_return_home_activity_duration.
    static float return_home_minimum() { return MasterType::scenario->min_return_home_activity_duration; }

    // arrive: t is the wanted arrival; back: drive-to-transit modes as the return leg.
    static float travel_time(const Location* from, const Location* to, Mode mode, float t, bool arrive,
                             bool back)
    {
        return MasterType::network->Get_TTime(from, to, mode, t, arrive, back);
    }

    // A stay at home fits in the gap between the two trips.
    static bool home_visit_fits(float gap, float to_home, float from_home)
    {
        return gap - std::max(2 * std::min(to_home, from_home), return_home_minimum()) > to_home + from_home;
    }

    // The home-visit test in minutes between `earlier` and `later`, given the two home trips; also fills the
    // direct trip by the later trip's mode and the minimum stay.
    bool home_visit_in_minutes(const Plan& earlier, const Plan& later, Mode later_mode, float to_home,
                               float from_home, float& direct, float& min_home) const
    {
        direct =
            travel_time(earlier.location, later.location, later_mode, earlier.end_time(), false, false) / 60;
        min_home = std::max(return_home_minimum(), 2 * std::min(from_home, to_home) * 60) / 60;
        return (later.start_time - earlier.end_time()) / 60 > min_home + to_home + from_home;
    }

    static Mode planned_mode(const Plan& p, Mode otherwise)
    {
        return p._Mode_Is_Planned() ? p.mode : otherwise;
    }

    static bool is_home(const Plan& p)
    {
        return p.activity_type == Activity_Components::Types::HOME_ACTIVITY;
    }

    // The data logger's planned-activity record: the status and the trip's origin location. Without a logger
    // (nothing simulates persons) nothing is recorded.
    void record_planned_activity(const Plan& plan, std::int32_t status, const Movement_Plan& trip)
    {
        if (MasterType::person_logger == nullptr)
            return;
        const std::int32_t origin = trip.origin_location != nullptr ? trip.origin_location->uuid : -1;
        MasterType::person_logger->_Add_Planned_Record(plan, status, origin);
    }

    // Records the activity as a conflict and removes it with its trip.
    template <class Activity> void drop(Activity* a, const Movement_Plan& mp)
    {
        record_planned_activity(*a, conflict_status, mp);
        _Remove_Activity_Plan(a);
    }

    // Its start is planned; for routed-only queries its route too, and it has a trip or makes no move.
    static bool eligible(const Plan& p, bool routed_only)
    {
        if (!p._Start_Is_Planned())
            return false;
        if (!routed_only)
            return true;
        return p._Route_Is_Planned() &&
               (p.movement_plan != nullptr || p.mode == Vehicle_Components::Types::NO_MOVE);
    }
};
} // namespace Person_Components::Implementations
