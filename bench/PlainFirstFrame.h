#pragma once
// The plain baselines' side of the start-up benchmarks' signal: a byte on
// the descriptor BRENMOOR_FIRST_FRAME_FD names once the first frame is on
// the display or in its PNG file, as brenmoor sends it. The benchmark reads
// the program's processor time at that byte.

#include <unistd.h>

#include <cstdlib>

namespace benchsupport {

// False when the descriptor is named but the byte cannot be written.
inline bool signalFirstFrame()
{
    const char* named = std::getenv("BRENMOOR_FIRST_FRAME_FD");
    const int descriptor = named ? std::atoi(named) : -1;
    if (descriptor <= 2)
        return true;
    const char done = '1';
    const bool written = write(descriptor, &done, 1) == 1;
    close(descriptor);
    return written;
}

}  // namespace benchsupport
