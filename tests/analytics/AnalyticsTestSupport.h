#pragma once
// A fresh analytics client per test: a virtual clock, fixed device facts,
// empty user defaults and caches, and new shared objects. Uploads that a
// job commits are collected instead of posted unless a test lets the worker
// post them.

#include "analytics/CVANProtocolData.h"
#include "analytics/CVStatsApp.h"
#include "analytics/CVStatsEnvelope.h"
#include "analytics/CVStatsInternal.h"
#include "analytics/CVStatsJob.h"
#include "analytics/CVStatsPageView.h"
#include "analytics/CVStatsSession.h"
#include "analytics/CVStatsThrift.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <filesystem>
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

}  // namespace analytics_test
