#pragma once
// The test process's resident memory, now and at its most, from /proc.

#include <unistd.h>

#include <fstream>
#include <string>

namespace testsupport {

inline double residentMB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024 * 1024);
}

// The most the process held since the last call (the first: since it
// started), in MB.
inline double peakResidentMBSince()
{
    double peak = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:"))
            peak = std::stod(line.substr(6)) / 1024;
    }
    std::ofstream("/proc/self/clear_refs") << "5";
    return peak;
}

}  // namespace testsupport
