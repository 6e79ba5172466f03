// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Passes over many rows spread over the cores, and the one failure such a pass reports.
//
// Month-end work goes over hundreds of thousands of rows whose work is independent of one
// another; it is cut into pieces taken in turn by a few threads. What a pass reports must not
// depend on how it was cut: when several pieces fail, the failure first in the work's own
// order is the one reported, as one by one.

#include "store/cores.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace tess {

// Past this many threads the passes wait on memory, not on cores.
constexpr int kMostThreads = 8;

// When a pass is worth spreading, and in what pieces.
struct Spread {
    std::size_t least = 1; // below this many items the calling thread does it all
    std::size_t piece = 1; // the smallest piece handed to a thread
    // Pieces per thread: with more pieces than threads, items of unequal cost keep every
    // thread busy to the end.
    std::size_t piecesPerThread = 1;
};

// Passes over a table's rows (keys, sums, figures): a few thousand rows each way.
constexpr Spread kRowPass{8192, 2048, 32};
// Copying whole rows from table to table: cheap per row, so only large copies are split.
constexpr Spread kRowCopy{65536, 8192, 1};
// Reading a table file and checking its figures is spread from this many bytes of records.
constexpr std::size_t kFileReadSpreadBytes = std::size_t(4) << 20;
// A handful of large independent jobs (sorting slices, merging pairs of them): one each.
constexpr Spread kJobs{2, 1, 1};

// How many threads a pass of n items runs on.
inline int threadsFor(std::size_t n, const Spread& s) {
    if (n < s.least || n < 2) return 1;
    const std::size_t most = std::max<std::size_t>(1, n / std::max<std::size_t>(1, s.piece));
    return int(std::min<std::size_t>({std::size_t(std::clamp(usableCores(), 1, kMostThreads)), most, n}));
}

// Runs body(begin, end) over [0, n), in pieces taken in turn by the threads `s` gives, the
// calling thread among them. Returns when every piece is done.
template <class Body>
void parallelFor(std::size_t n, const Spread& s, const Body& body) {
    const int threads = threadsFor(n, s);
    if (threads <= 1) {
        if (n > 0) body(std::size_t(0), n);
        return;
    }
    const std::size_t pieces = std::size_t(threads) * std::max<std::size_t>(1, s.piecesPerThread);
    const std::size_t piece = std::max<std::size_t>(s.piece, (n + pieces - 1) / pieces);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t b; (b = next.fetch_add(piece)) < n;) body(b, std::min(n, b + piece));
    };
    std::vector<std::thread> pool;
    pool.reserve(std::size_t(threads - 1));
    for (int i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
}

// The first failure by rank (the order of the work: rows, totals, runs; -1 before them all),
// with its message, whichever thread met it.
class FirstFailure {
public:
    void offer(long rank, const QString& message) {
        const std::lock_guard<std::mutex> lock(guard_);
        if (!failed_ || rank < rank_) {
            failed_ = true;
            rank_ = rank;
            message_ = message;
        }
    }
    bool failed() const { return failed_; }
    long rank() const { return rank_; }
    const QString& message() const { return message_; }

private:
    std::mutex guard_;
    bool failed_ = false;
    long rank_ = 0;
    QString message_;
};

// Passes that read rows out of order ask for them this many steps ahead, so the wait for
// memory overlaps the work on the rows before.
constexpr std::size_t kAhead = 8;

} // namespace tess
