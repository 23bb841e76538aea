#pragma once
// A short table of values by time-of-day interval (tolls and parking prices).
#include <algorithm>
#include <vector>

#include "core/Runtime_Error.h"
#include "core/units.h"

template <class V>
class by_time
{
public:
    // Covers the half-open interval [start, end), both in seconds of the day.
    struct entry
    {
        float start;
        float end;
        V value;
    };

    void add(float start, float end, V value) { entries.push_back({start, end, value}); }

    // The value of the first entry, in insertion order, that covers t.
    V get_value(float t) const
    {
        for (const entry& e : entries)
            if (e.start <= t && t < e.end) return e.value;
        RAISE_ERROR("libs/core/by_time", 27, "Given time is outside range: " << units::time::second_t(t));
    }

    // Orders the entries by start only.
    void sort()
    {
        std::sort(entries.begin(), entries.end(), [](const entry& a, const entry& b) { return a.start < b.start; });
    }

    std::vector<entry> entries;
};
