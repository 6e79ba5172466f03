#pragma once
// Memory for large working arrays. On the machines this runs on, the first touch of an ordinary
// page costs microseconds, and a month-end pass lays out tens of megabytes of keys and sums:
// arrays that large are mapped on huge pages, where the system gives them, so each is touched
// a few times instead of thousands.

#include <cstddef>
#include <new>
#include <vector>

namespace tess {

// At least `bytes` of memory, or nullptr; small requests come from the usual heap.
void* allocateLarge(std::size_t bytes);
void freeLarge(void* p, std::size_t bytes);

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
    bool operator==(const LargeAllocator<U>&) const noexcept { return true; }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

} // namespace tess
