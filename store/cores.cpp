// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/cores.h"

#include <sched.h>

#include <thread>

namespace tess {

// Counts the cores in the calling thread's affinity mask on the first call and returns that same
// number for the life of the process.
int usableCores() {
    static const int n = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0) {
            const int c = CPU_COUNT(&set);
            if (c > 0) return c;
        }
        const unsigned h = std::thread::hardware_concurrency();
        return h > 0 ? int(h) : 1;
    }();
    return n;
}

} // namespace tess
