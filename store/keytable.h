// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A lookup from keys to the first of them with an equal value, built once over hundreds of
// thousands of keys and asked about many more (a month's totals looked up from a year's rows).
//
// Open addressing over a power-of-two table, with a small bit filter in front: most rows asked
// about have no key in the table, and the filter, which stays in a core's own cache, says so
// without a trip to the large table. Lookups go in batches so that each step's reads of memory
// are asked for before they are needed.
//
// Key needs `std::uint64_t hash() const` and `==`; KeyHash below helps build the hash.

#include "store/largemem.h"
#include "store/parallel.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace tess {

// Eight bytes at a time: hashes of keys built from stored field bytes.
class KeyHash {
public:
    KeyHash& add(std::uint64_t w) {
        h_ = (h_ ^ w) * 0x9E3779B97F4A7C15ULL;
        h_ ^= h_ >> 29;
        return *this;
    }
    KeyHash& add(std::string_view s) {
        std::size_t i = 0;
        for (; i + 8 <= s.size(); i += 8) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            add(w);
        }
        std::uint64_t w = 0;
        std::memcpy(&w, s.data() + i, s.size() - i);
        return add(w);
    }
    std::uint64_t value() const { return h_ ^ (h_ >> 32); }

private:
    std::uint64_t h_ = 0;
};

// Short texts laid side by side at one stride, each at most `width` bytes: texts taken out of
// rows that lie anywhere in a large table (a month's keys out of its lines), so the passes that
// read them again find them close together instead of a trip to memory each.
class PackedTexts {
public:
    PackedTexts() = default;
    PackedTexts(std::size_t count, std::size_t width) : width_(width), bytes_(count * width), lengths_(count) {}
    void set(std::size_t i, std::string_view s) {
        const std::size_t n = std::min(s.size(), width_);
        std::memcpy(bytes_.data() + i * width_, s.data(), n);
        lengths_[i] = std::uint32_t(n);
    }
    std::string_view operator[](std::size_t i) const { return {bytes_.data() + i * width_, lengths_[i]}; }

private:
    std::size_t width_ = 0;
    LargeVector<char> bytes_;
    LargeVector<std::uint32_t> lengths_;
};

template <class Key>
class FirstKeys {
public:
    // What findAll gives where keyOf declined to give a key.
    static constexpr int kSkipped = -2;

    // The keys are hashed on all cores, then placed in their order, so the first one wins.
    explicit FirstKeys(LargeVector<Key> keys) : keys_(std::move(keys)) {
        std::size_t n = 16;
        while (n < keys_.size() * 2) n <<= 1;
        slots_.assign(n, Slot{});
        mask_ = n - 1;
        // About eight bits a key, so the filter stays in a core's own cache.
        std::size_t bits = 1 << 16;
        while (bits < keys_.size() * 8) bits <<= 1;
        filter_.assign(bits / 64, 0);
        filterShift_ = 64 - std::countr_zero(bits);
        LargeVector<std::uint64_t> hashes(keys_.size());
        parallelFor(keys_.size(), kRowPass, [&](std::size_t b, std::size_t end) {
            for (std::size_t i = b; i < end; ++i) hashes[i] = keys_[i].hash();
        });
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            if (i + kAhead < keys_.size()) {
                __builtin_prefetch(&slots_[hashes[i + kAhead] & mask_], 1);
                __builtin_prefetch(&filter_[filterBit(hashes[i + kAhead]) / 64], 1);
            }
            insert(int(i), hashes[i]);
        }
    }

    // For each position in [from, to): the first key equal to keyOf's into out[position], or -1;
    // kSkipped where keyOf(position, key) returns false. In three steps: hashes, then the
    // filter, then the table itself.
    template <class KeyOf>
    void findAll(std::size_t from, std::size_t to, const KeyOf& keyOf, int* out) const {
        constexpr std::size_t kBatch = 256;
        Key k[kBatch];
        std::uint64_t h[kBatch];
        std::size_t maybe[kBatch];
        for (std::size_t b = from; b < to; b += kBatch) {
            const std::size_t n = std::min(kBatch, to - b);
            for (std::size_t i = 0; i < n; ++i) {
                if (!keyOf(b + i, k[i])) {
                    h[i] = 0;
                    out[b + i] = kSkipped;
                    continue;
                }
                h[i] = k[i].hash();
                __builtin_prefetch(&filter_[filterBit(h[i]) / 64]);
            }
            std::size_t m = 0;
            for (std::size_t i = 0; i < n; ++i) {
                if (out[b + i] == kSkipped) continue;
                out[b + i] = -1;
                if (!inFilter(h[i])) continue;
                __builtin_prefetch(&slots_[h[i] & mask_]);
                maybe[m++] = i;
            }
            for (std::size_t j = 0; j < m; ++j) out[b + maybe[j]] = find(k[maybe[j]], h[maybe[j]]);
        }
    }

private:
    std::uint64_t filterBit(std::uint64_t h) const { return (h * 0xD6E8FEB86659FD93ULL) >> filterShift_; }
    bool inFilter(std::uint64_t h) const {
        const std::uint64_t bit = filterBit(h);
        return filter_[bit / 64] >> (bit % 64) & 1;
    }
    int find(const Key& k, std::uint64_t h) const {
        if (!inFilter(h)) return -1;
        for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
            if (slots_[i].key < 0) return -1;
            if (slots_[i].tag == std::uint32_t(h >> 32) && keys_[std::size_t(slots_[i].key)] == k) return slots_[i].key;
        }
    }
    void insert(int key, std::uint64_t h) {
        const std::uint64_t bit = filterBit(h);
        filter_[bit / 64] |= std::uint64_t(1) << (bit % 64);
        for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
            if (slots_[i].key < 0) {
                slots_[i] = Slot{std::uint32_t(h >> 32), key};
                return;
            }
            if (slots_[i].tag == std::uint32_t(h >> 32) && keys_[std::size_t(slots_[i].key)] == keys_[std::size_t(key)])
                return;
        }
    }
    struct Slot {
        std::uint32_t tag = 0;
        int key = -1;
    };
    LargeVector<Key> keys_;
    LargeVector<Slot> slots_;
    std::size_t mask_ = 0;
    std::vector<std::uint64_t> filter_;
    int filterShift_ = 64;
};

} // namespace tess
