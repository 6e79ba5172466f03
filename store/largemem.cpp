// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/largemem.h"

#include <sys/mman.h>

#include <cstdlib>

namespace tess {

namespace {

// The byte count alone tells a heap block from a mapping, and mappings are rounded up to this
// unit, so freeing or growing a block needs the size it was last given.
constexpr std::size_t kHugePage = std::size_t(2) << 20;

// Whole huge pages, so the mapping starts on one and every page of it can be huge.
std::size_t mappedSize(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

} // namespace

void* allocateLarge(std::size_t bytes) {
    // malloc(0) may return null, which LargeAllocator would take for out of memory.
    if (bytes < kLargeBlock) return std::malloc(bytes == 0 ? 1 : bytes);
    const std::size_t size = mappedSize(bytes);
    void* m = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    ::madvise(m, size, MADV_HUGEPAGE);
    return m;
}

void freeLarge(void* p, std::size_t bytes) {
    if (!p) return;
    if (bytes < kLargeBlock) {
        std::free(p);
        return;
    }
    ::munmap(p, mappedSize(bytes));
}

void* growLarge(void* p, std::size_t bytes, std::size_t larger) {
    if (!p || bytes < kLargeBlock || larger < bytes) return nullptr;
    const std::size_t from = mappedSize(bytes), to = mappedSize(larger);
    // Growing 3 MB to 4 MB stays within the same two huge pages, so nothing moves.
    if (to == from) return p;
    // The block may move, so the old pointer is dead once this succeeds.
    void* m = ::mremap(p, from, to, MREMAP_MAYMOVE);
    if (m == MAP_FAILED) return nullptr;
    ::madvise(m, to, MADV_HUGEPAGE);
    return m;
}

} // namespace tess
