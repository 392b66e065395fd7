/*
 * Counts the CPUs in the process's affinity mask once and keeps the answer: 16 allowed give 8
 * threads, a failed query gives 1.
 */
#include "WorkerPool.h"

#include <sched.h>

#include <algorithm>

namespace Support {

static constexpr unsigned maxThreads = 8;

unsigned workerThreadCount() {
    static const unsigned count = [] {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        int cpus = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
        return std::clamp(static_cast<unsigned>(cpus), 1u, maxThreads);
    }();
    return count;
}

} // namespace Support
