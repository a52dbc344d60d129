#include "tests/support/MainLoopTest.h"

#include "platform/foundation/RunLoop.h"

namespace testsupport {

bool waitFor(const std::function<bool()>& condition, double seconds)
{
    return ns::RunLoop::main().runUntil(condition, seconds);
}

void drainMainQueue()
{
    while (ns::RunLoop::main().runOnce(0)) { }
}

void MainLoopTest::TearDown() { ns::RunLoop::main().reset(); }

}  // namespace testsupport
