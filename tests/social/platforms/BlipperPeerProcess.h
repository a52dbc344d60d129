#pragma once
// The Blipper app (tools/blipper-peer) as a second process of a test, in
// the test's application home, where the URL schemes meet. CTest names the
// program's path in BRENMOOR_BLIPPER_PEER.

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Text.h"
#include "tools/process/ChildProcess.h"
#include "tests/support/MainLoopTest.h"

#include <memory>
#include <string>
#include <vector>

namespace blippertest {

// Started with `options` and one "--answer" per answer; null when it did
// not come up.
inline std::unique_ptr<ChildProcess> startBlipperPeer(std::vector<std::string> options,
    const std::vector<std::string>& answers)
{
    ChildProcess::Options child;
    child.environment["BRENMOOR_HOME"] = ns::AppHome::home().string();
    child.outputFile = (ns::AppHome::temporaryDirectory() / "brenmoor-blipper-peer.log").string();
    std::vector<std::string> arguments { ChildProcess::programNamed("BRENMOOR_BLIPPER_PEER") };
    arguments.insert(arguments.end(), options.begin(), options.end());
    for (const std::string& answer : answers) {
        arguments.push_back("--answer");
        arguments.push_back(answer);
    }
    auto peer = ChildProcess::start(arguments, child);
    if (!peer || !testsupport::waitFor([&] { return ns::hasPrefix(peer->output(), "ready"); }, 30))
        return nullptr;
    return peer;
}

}  // namespace blippertest
