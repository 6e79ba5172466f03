// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Rows of a table in the order of a key per row, for the passes that total a month's lines by
// a key built from several fields.
//
// Keys are laid out side by side at one stride, zero-padded, so they compare with memcmp; the
// sort compares their first sixteen bytes as two numbers and reads the rest only on a tie. Ties
// keep the rows' order. Large sets are sorted in slices side by side, then merged pairwise.

#include "store/largemem.h"
#include "store/parallel.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tess {

class KeyedRows {
public:
    // fill(row, key) writes the row's key (at most `stride` bytes) and returns its length, or -1
    // where the row does not count. Only the longest key's length is compared.
    template <class Fill>
    KeyedRows(std::size_t rows, std::size_t stride, const Fill& fill)
        : stride_(std::max<std::size_t>(16, stride)), keys_(rows * stride_) {
        LargeVector<Line> all(rows);
        std::atomic<std::size_t> longest{16};
        parallelFor(rows, kRowPass, [&](std::size_t b, std::size_t end) {
            std::size_t most = 0;
            for (std::size_t r = b; r < end; ++r) {
                char* k = keyAt(int(r)); // zero-padded already: the keys start zeroed
                const int length = fill(r, k);
                most = std::max(most, std::size_t(std::max(length, 0)));
                all[r] = {word(k), word(k + 8), length >= 0 ? int(r) : -1};
            }
            for (std::size_t seen = longest.load(); most > seen && !longest.compare_exchange_weak(seen, most);) {}
        });
        tail_ = std::min(stride_, longest.load()) - 16;
        all.erase(std::remove_if(all.begin(), all.end(), [](const Line& l) { return l.row < 0; }), all.end());
        lines_ = std::move(all);
        sort();
    }
    std::size_t size() const { return lines_.size(); }
    // The row in place i of the order.
    int row(std::size_t i) const { return lines_[i].row; }
    // Where each run of equal keys starts, and the end.
    std::vector<std::size_t> runs() const {
        LargeVector<char> starts(lines_.size());
        parallelFor(lines_.size(), kRowPass, [&](std::size_t b, std::size_t end) {
            for (std::size_t i = b; i < end; ++i) {
                starts[i] =
                    i == 0 || lines_[i].head != lines_[i - 1].head || lines_[i].next != lines_[i - 1].next ||
                    (tail_ > 0 && std::memcmp(keyAt(lines_[i - 1].row) + 16, keyAt(lines_[i].row) + 16, tail_) != 0);
            }
        });
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            if (starts[i]) out.push_back(i);
        }
        out.push_back(lines_.size());
        return out;
    }

private:
    struct Line {
        std::uint64_t head, next; // the key's first sixteen bytes, as big-endian numbers
        int row;
    };
    static std::uint64_t word(const char* k) {
        std::uint64_t w = 0;
        for (int i = 0; i < 8; ++i) w = (w << 8) | static_cast<unsigned char>(k[i]);
        return w;
    }
    const char* keyAt(int r) const { return keys_.data() + std::size_t(r) * stride_; }
    char* keyAt(int r) { return keys_.data() + std::size_t(r) * stride_; }
    // Sorted in slices, then merged pairwise, the pairs of a round side by side: every key is
    // distinct with its row, so this gives the one order however the lines were cut.
    void sort() {
        auto before = [&](const Line& a, const Line& b) {
            if (a.head != b.head) return a.head < b.head;
            if (a.next != b.next) return a.next < b.next;
            const int c = tail_ > 0 ? std::memcmp(keyAt(a.row) + 16, keyAt(b.row) + 16, tail_) : 0;
            return c != 0 ? c < 0 : a.row < b.row;
        };
        const std::size_t n = lines_.size();
        const std::size_t slices = std::size_t(threadsFor(n, kRowPass));
        std::vector<std::size_t> cuts;
        for (std::size_t i = 0; i <= slices; ++i) cuts.push_back(n * i / slices);
        parallelFor(slices, kJobs, [&](std::size_t b, std::size_t end) {
            for (std::size_t i = b; i < end; ++i)
                std::sort(lines_.begin() + long(cuts[i]), lines_.begin() + long(cuts[i + 1]), before);
        });
        LargeVector<Line> merged(cuts.size() > 2 ? n : 0);
        while (cuts.size() > 2) {
            // Pair j merges slices 2j and 2j+1 (an odd last slice is copied as it is).
            const std::size_t pairs = cuts.size() / 2;
            parallelFor(pairs, kJobs, [&](std::size_t b, std::size_t end) {
                for (std::size_t j = b; j < end; ++j) {
                    const std::size_t i = 2 * j;
                    const auto from = lines_.begin() + long(cuts[i]), mid = lines_.begin() + long(cuts[i + 1]);
                    const auto to = i + 2 < cuts.size() ? lines_.begin() + long(cuts[i + 2]) : mid;
                    std::merge(from, mid, mid, to, merged.begin() + long(cuts[i]), before);
                }
            });
            std::vector<std::size_t> next;
            for (std::size_t i = 0; i + 1 < cuts.size(); i += 2) next.push_back(cuts[i]);
            next.push_back(cuts.back());
            lines_.swap(merged);
            cuts = std::move(next);
        }
    }
    std::size_t stride_;
    std::size_t tail_ = 0; // key bytes past the first sixteen that any key uses
    LargeVector<char> keys_;
    LargeVector<Line> lines_;
};

} // namespace tess
