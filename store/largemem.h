// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Memory for large working arrays and table records. On the machines this runs on, the first
// touch of an ordinary page costs microseconds, and a month-end pass lays out tens of megabytes
// of keys, sums and rows: blocks that large are mapped on huge pages, where the system gives
// them, so each is touched a few times instead of thousands.

#include <cstddef>
#include <new>
#include <vector>

namespace tess {

// From this size on a block is mapped (on huge pages where the system gives them); smaller
// ones come from the usual heap.
constexpr std::size_t kLargeBlock = std::size_t(1) << 20;

// At least `bytes` of memory, or nullptr. Not cleared: the caller lays out what it needs.
void* allocateLarge(std::size_t bytes);
void freeLarge(void* p, std::size_t bytes);
// Grows a mapped block of `bytes` to `larger` in place (the kernel moves page tables, not
// bytes), returning where it now is; nullptr when the block is not mapped or the kernel refuses
// (the block is then as it was).
void* growLarge(void* p, std::size_t bytes, std::size_t larger);

template <class T>
class LargeAllocator {
public:
    using value_type = T;
    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        void* p = allocateLarge(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept { freeLarge(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

} // namespace tess
