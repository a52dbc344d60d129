/*
 * Divides the one-minute load average by the number of cores this process may run on.
 */
#include "tests/support/MachineLoad.h"

#include <sched.h>
#include <stdlib.h>

#include <algorithm>

namespace testsupport {

double machineSlowness()
{
    double load = 0;
    if (getloadavg(&load, 1) != 1)
        return 1;
    cpu_set_t cores;
    CPU_ZERO(&cores);
    const int usable = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
    // Load 12 on 4 cores gives 3; load 2 gives 1.
    return std::max(1.0, load / std::max(usable, 1));
}

}  // namespace testsupport
