#include "store/largemem.h"

#include <sys/mman.h>

#include <cstdlib>

namespace tess {

namespace {

constexpr std::size_t kLarge = std::size_t(1) << 20;
constexpr std::size_t kHugePage = std::size_t(2) << 20;

// Whole huge pages, so the mapping starts on one and every page of it can be huge.
std::size_t mappedSize(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

} // namespace

void* allocateLarge(std::size_t bytes) {
    if (bytes < kLarge) return std::malloc(bytes == 0 ? 1 : bytes);
    const std::size_t size = mappedSize(bytes);
    void* m = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    ::madvise(m, size, MADV_HUGEPAGE);
    return m;
}

void freeLarge(void* p, std::size_t bytes) {
    if (!p) return;
    if (bytes < kLarge) {
        std::free(p);
        return;
    }
    ::munmap(p, mappedSize(bytes));
}

} // namespace tess
