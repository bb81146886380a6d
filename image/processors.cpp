/*
 * Counts the CPUs in the calling thread's affinity mask.
 */
#include "image/processors.h"

#include <sched.h>

#include <algorithm>

int ProcessorsAvailable() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // Also fails where the kernel's mask is larger than cpu_set_t.
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
    return std::max(1, CPU_COUNT(&allowed));
}
