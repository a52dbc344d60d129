/*
 * Drives the shared main run loop for tests, stretching each wait's limit by the load measured as
 * it starts.
 */
#include "tests/support/MainLoopTest.h"

#include "tests/support/MachineLoad.h"

#include "platform/foundation/InFlight.h"
#include "platform/foundation/RunLoop.h"

namespace testsupport {

bool waitFor(const std::function<bool()>& condition, double seconds)
{
    return ns::RunLoop::main().runUntil(condition, seconds * machineSlowness());
}

void drainMainQueue()
{
    // Stops only when runOnce returns false, so work that always posts more work keeps this
    // looping.
    while (ns::RunLoop::main().runOnce(0)) { }
}

bool waitUntilIdle(double seconds)
{
    return ns::RunLoop::main().runUntil(ns::InFlight::mainLoopIdle, seconds * machineSlowness());
}

void MainLoopTest::TearDown() { ns::RunLoop::main().reset(); }

}  // namespace testsupport
