// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pieces of work made side by side and used in order: piece i is made on any of the worker
// threads, and handed over on the calling thread only after pieces 0 … i−1, so output that must
// come out in order (a file written front to back) is made on every core. At most a few pieces
// per thread wait their turn, so memory stays bounded however many pieces there are.
//
//     runInOrder<std::string>(slices, usableCores(),
//         [&](std::size_t i, std::string& out) { format(i, out); return true; },
//         [&](std::size_t i, std::string& out) { return write(out); });

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tess {

struct InOrderOutcome {
    std::size_t taken = 0; // pieces handed over
    bool failed = false;   // a piece could not be made (make returned false)
};

// `make` may run for different pieces at once; `take` runs on the calling thread, in order, and
// returns false to stop (no further piece is handed over).
template <class Result>
InOrderOutcome runInOrder(std::size_t count, int threads, const std::function<bool(std::size_t, Result&)>& make,
                          const std::function<bool(std::size_t, Result&)>& take) {
    InOrderOutcome outcome;
    if (count == 0) return outcome;
    if (threads < 1) threads = 1;
    if (std::size_t(threads) > count) threads = int(count);
    if (threads == 1) {
        // No threads to start: make and take one after the other.
        for (std::size_t i = 0; i < count; ++i) {
            Result r{};
            if (!make(i, r)) {
                outcome.failed = true;
                break;
            }
            ++outcome.taken;
            if (!take(i, r)) break;
        }
        return outcome;
    }
    struct Slot {
        bool done = false;
        bool ok = false;
        Result result{};
    };
    std::vector<std::optional<Slot>> waiting(count);
    std::mutex mutex;
    std::condition_variable ready, room;
    std::size_t next = 0, taken = 0;
    const std::size_t window = std::size_t(threads) * 2 + 2;
    bool stopping = false;
    auto work = [&] {
        for (;;) {
            std::size_t i;
            {
                std::unique_lock lock(mutex);
                room.wait(lock, [&] { return stopping || next >= count || next < taken + window; });
                if (stopping || next >= count) return;
                i = next++;
            }
            Slot s;
            s.ok = make(i, s.result);
            s.done = true;
            std::lock_guard lock(mutex);
            waiting[i] = std::move(s);
            ready.notify_all();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(std::size_t(threads));
    for (int t = 0; t < threads; ++t) workers.emplace_back(work);
    for (std::size_t i = 0; i < count; ++i) {
        Slot s;
        {
            std::unique_lock lock(mutex);
            ready.wait(lock, [&] { return waiting[i].has_value(); });
            s = std::move(*waiting[i]);
            waiting[i].reset();
            taken = i + 1;
            room.notify_all();
        }
        if (!s.ok) {
            outcome.failed = true;
            break;
        }
        ++outcome.taken;
        if (!take(i, s.result)) break;
    }
    {
        std::lock_guard lock(mutex);
        stopping = true;
        room.notify_all();
    }
    for (std::thread& t : workers) t.join();
    return outcome;
}

} // namespace tess
