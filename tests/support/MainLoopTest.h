#pragma once
// Tests that drive the main run loop. Whatever a test leaves posted or
// scheduled on it is dropped after the test, so the next one starts from an
// empty loop; a fixture with a TearDown of its own calls this one's last.

#include <gtest/gtest.h>

#include <functional>

namespace testsupport {

// Runs the main loop until `condition` holds or `seconds` of real time pass,
// times the machine's slowness (MachineLoad.h); true if it held.
bool waitFor(const std::function<bool()>& condition, double seconds = 10.0);
// Runs everything already posted to the main loop, and what that posts.
void drainMainQueue();
// Runs the main loop until the application is idle (ns::InFlight::
// mainLoopIdle: no HTTP transfer, queued block or transition under way, and
// nothing left to run on the main loop) or `seconds` of real time pass,
// times the machine's slowness; true if it became idle. A check that something did not happen waits for
// the event that could cause it (a fake's reply sent), then for this.
bool waitUntilIdle(double seconds = 10.0);

class MainLoopTest : public ::testing::Test {
protected:
    void TearDown() override;
};

}  // namespace testsupport
