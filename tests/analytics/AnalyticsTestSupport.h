#pragma once
// A fresh analytics client per test: a virtual clock, fixed device facts,
// empty user defaults and caches, and new shared objects. Uploads that a
// job commits are collected instead of posted unless a test lets the worker
// post them.

#include "analytics/CVANProtocolData.h"
#include "analytics/CVANStepHook.h"
#include "analytics/CVStatsApp.h"
#include "analytics/CVStatsEnvelope.h"
#include "analytics/CVStatsInternal.h"
#include "analytics/CVStatsJob.h"
#include "analytics/CVStatsLocation.h"
#include "analytics/CVStatsPageView.h"
#include "analytics/CVStatsSession.h"
#include "analytics/CVStatsThrift.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "tools/process/ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace analytics_test {

inline CVANProtocolData::Overrides deviceFacts()
{
    CVANProtocolData::Overrides facts;
    facts.machine = "arm64";
    facts.model = "iPhone";
    facts.osVersion = "8.0";
    facts.ipv4InterfaceNames = std::vector<std::string> { "en0" };
    facts.country = "CN";
    facts.language = "zh-Hans";
    facts.timezoneOffsetSeconds = 8 * 3600;
    facts.idfv = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    facts.sharedUDID = "0123456789abcdef0123456789abcdef01234567";
    facts.bundleVersion = "101";
    facts.bundleShortVersion = "1.0.1";
    facts.bundleIdentifier = "org.brenmoor.test";
    facts.bundleDisplayName = "行情";
    facts.screenWidth = 320;
    facts.screenHeight = 568;
    facts.screenScale = 2;
    return facts;
}

inline void resetClient()
{
    CVStatsSession::resetShared();
    CVStatsThrift::resetShared();
    CVStatsEnvelope::resetShared();
    CVStatsInternal::resetShared();
    CVStatsPageView::shared().reset();
    CVStatsLocation::resetShared();
    CVStatsApp::shared().reset();
}

inline void clearDefaults()
{
    auto& defaults = ns::UserDefaults::standard();
    auto stored = defaults.dictionaryRepresentation();
    for (const auto& [key, value] : stored.items())
        defaults.removeObjectForKey(key);
    defaults.synchronize();
}

class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CVANProtocolData::setOverrides(deviceFacts());
        clearDefaults();
        std::error_code ignored;
        std::filesystem::remove_all(ns::AppHome::cachesDirectory(), ignored);
        std::filesystem::create_directories(ns::AppHome::cachesDirectory(), ignored);
        resetClient();
        CVStatsApp::shared().setAppid(kAppKey);
        CVStatsJob::setSender([this](std::string body) {
            std::lock_guard lock(m_mutex);
            m_bodies.push_back(std::move(body));
        });
    }
    void TearDown() override
    {
        CVStatsJob::setSender(nullptr);
        resetClient();
        CVANProtocolData::clearOverrides();
    }

    std::vector<std::string> bodies()
    {
        std::lock_guard lock(m_mutex);
        return m_bodies;
    }
    // A new process over the same home: the shared objects are made again.
    void restartProcess()
    {
        resetClient();
        CVStatsApp::shared().setAppid(kAppKey);
    }
    ns::VirtualClock& clock() { return m_clock.clock(); }

    static constexpr const char* kAppKey = "4d2a91c07be35f18a06c2e94";

    ns::ScopedVirtualClock m_clock;
    std::mutex m_mutex;
    std::vector<std::string> m_bodies;
};

// A later run of the client as a process of its own: this test program runs
// only the test `childTest`, over this process's home, with the step hook
// ending it by SIGKILL when it reaches step `killAt` (never when 0). The
// child sees `values` through ChildRun::value. The exit status; 128 + 9
// when the hook killed it, 128 + `crashSignal` when it crashed as planned.
class ChildRun {
public:
    static int run(const std::string& childTest, int killAt, const std::map<std::string, std::string>& values = {},
        int crashSignal = 0)
    {
        ChildProcess::Options options;
        options.environment["ANALYTICS_CHILD_HOME"] = ns::AppHome::home().string();
        options.environment["ANALYTICS_CHILD_KILL_AT"] = std::to_string(killAt);
        for (const auto& [name, value] : values)
            options.environment["ANALYTICS_CHILD_" + name] = value;
        options.outputFile = (ns::AppHome::temporaryDirectory() / "child.log").string();
        // Written at exit: let the child read what this process stored.
        ns::UserDefaults::standard().synchronize();
        auto child = ChildProcess::start(
            { std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + childTest }, options);
        if (!child)
            return -1;
        auto status = child->wait(120);
        if (status && *status != 0 && *status != 128 + SIGKILL && (!crashSignal || *status != 128 + crashSignal))
            ADD_FAILURE() << "the child run ended with " << *status << ":\n" << child->output();
        // What the child stored is read again.
        ns::UserDefaults::resetStandard();
        return status.value_or(-1);
    }

    // In the child: false when the program runs as a test of its own (the
    // child test then skips). Otherwise takes over the parent's home and
    // installs the killing hook.
    static bool enter()
    {
        const char* home = std::getenv("ANALYTICS_CHILD_HOME");
        if (!home)
            return false;
        setenv("BRENMOOR_HOME", home, 1);
        ns::UserDefaults::resetStandard();
        CVANProtocolData::setOverrides(deviceFacts());
        int killAt = std::atoi(std::getenv("ANALYTICS_CHILD_KILL_AT"));
        auto reached = std::make_shared<std::atomic<int>>(0);
        CVANStepHook::set([killAt, reached](const char*) {
            if (++*reached == killAt)
                raise(SIGKILL);
        });
        return true;
    }
    static std::string value(const std::string& name)
    {
        const char* value = std::getenv(("ANALYTICS_CHILD_" + name).c_str());
        return value ? value : "";
    }
};

}  // namespace analytics_test
