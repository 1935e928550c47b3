// The cores this process may run on: how many threads a verb starts when not told.
#pragma once

#include <algorithm>
#include <cerrno>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace shufadd {

// Returns the number of cores this process may run on (at least 1): its CPU affinity mask
// where the system has one (taskset and cgroup cpusets narrow it; a CPU quota does not), else
// every core of the machine.
inline unsigned available_cores() {
#if defined(__linux__) && defined(CPU_COUNT_S)
    // A mask bigger than the default, for machines of more than 1024 CPUs, is tried up to
    // this many CPUs before giving up on the mask.
    constexpr int largest_mask_cpus = 1 << 16;
    for (int cpus = CPU_SETSIZE; cpus <= largest_mask_cpus; cpus *= 2) {
        cpu_set_t* const mask = CPU_ALLOC(cpus);
        if (mask == nullptr) break;
        const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(bytes, mask);
        const bool read = sched_getaffinity(0, bytes, mask) == 0;
        const int count = read ? CPU_COUNT_S(bytes, mask) : 0;
        const int error = errno;
        CPU_FREE(mask);
        if (read && count > 0) return static_cast<unsigned>(count);
        // An empty mask says nothing; EINVAL alone says the kernel's mask is larger than this.
        if (read || error != EINVAL) break;
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace shufadd
