#pragma once
// Work split over short-lived threads, for a step that one object runs while the engine's workers wait.
#include <algorithm>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora
{
// Splits [0, count) into at most `threads` consecutive ranges and calls work(begin, end) for each, the calling
// thread taking the first. Returns when all have ended; the first exception thrown by any is rethrown then.
template <class Work>
void for_each_range_in_parallel(std::size_t count, unsigned threads, const Work& work)
{
    const std::size_t parts = std::max<std::size_t>(1, std::min<std::size_t>(threads, count));
    const auto bound = [count, parts](std::size_t k) { return count / parts * k + std::min(k, count % parts); };
    std::exception_ptr failure;
    std::mutex failure_mutex;
    const auto run = [&](std::size_t k) {
        try
        {
            work(bound(k), bound(k + 1));
        }
        catch (...)
        {
            const std::lock_guard<std::mutex> lock(failure_mutex);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(parts - 1);
    for (std::size_t k = 1; k < parts; ++k)
        helpers.emplace_back(run, k);
    run(0);
    for (std::thread& helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
}
} // namespace velmora
