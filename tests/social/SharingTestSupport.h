#pragma once
// What the tests of the sharing service's data layer share: the fake
// service on loopback, the client pointed at it with the application key
// set, and a clean slate (memory and disk) for every test.

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/InFlight.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"
#include "social/CVCache.h"
#include "social/CVSCacheManager.h"
#include "social/CVSDataManager.h"
#include "social/CVSDataManagerSet.h"
#include "social/CVSProtocol.h"
#include "social/CVSUserManager.h"
#include "social/CVSocialCryptor.h"
#include "social/CVSocialOpAnalytics.h"
#include "tests/fakes/FakeSharingServer.h"
#include "tests/support/MainLoopTest.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace sharingtest {

inline std::string appKey() { return ns::Configuration::shared().string("app.appKey"); }
inline std::string envelopeIV() { return ns::Configuration::shared().string("sharing.envelopeIV"); }

// Forgets what the sharing client holds and what it stored.
inline void resetSharingState()
{
    CVSDataManagerSet::resetSharedInstance();
    CVSUserManager::resetSharedInstance();
    CVSProtocol::resetSharedInstance();
    CVSocialOpAnalytics::resetSharedInstance();
    ns::UserDefaults& defaults = ns::UserDefaults::standard();
    for (const char* key : { CVSUserManager::kUidDefaultsKey, CVSUserManager::kUseLocationDefaultsKey,
             CVSocialOpAnalytics::kDictionaryKey, CVSocialOpAnalytics::kCountKey })
        defaults.removeObjectForKey(key);
    defaults.synchronize();
    CVCache::currentCache()->clearCache();
    std::error_code ignored;
    for (const char* name : { CVSCacheManager::kDocumentFileName, CVSCacheManager::kOlderDocumentFileName })
        std::filesystem::remove(ns::AppHome::documentsDirectory() / name, ignored);
    std::filesystem::remove(sec::Keychain().file(), ignored);
}

class SharingTest : public testsupport::MainLoopTest {
protected:
    void SetUp() override
    {
        server = std::make_unique<fakes::FakeSharingServer>(appKey(), envelopeIV());
        ns::Configuration::shared().set("sharing.baseUrl", server->url("/"));
        resetSharingState();
        CVSocialCryptor::setAppKey(appKey());
        CVSDataManagerSet::shareInstance().setAppkey(appKey());
    }

    void TearDown() override
    {
        // Replies still on their way would start requests in the next test:
        // every record's queue, and every transfer, has to be done.
        EXPECT_TRUE(testsupport::waitFor([&] { return idle() && ns::InFlight::mainLoopIdle(); }));
        EXPECT_TRUE(server->refusals().empty()) << server->refusals().front();
        // Nor may an account it signed in be the next test's, whatever it
        // tests (a program's tests run in one process).
        resetSharingState();
        testsupport::MainLoopTest::TearDown();
    }

    // Starts a request with a completion and waits for it.
    std::optional<CVSocialResponseEntity> respond(const std::function<void(CVSocialCompletion)>& start)
    {
        auto response = std::make_shared<std::optional<CVSocialResponseEntity>>();
        start([response](const CVSocialResponseEntity& answer) { *response = answer; });
        testsupport::waitFor([&] { return response->has_value(); });
        return *response;
    }

    // The queues of all records have run dry.
    bool idle() { return CVSDataManagerSet::shareInstance().idle(); }

    std::unique_ptr<fakes::FakeSharingServer> server;
};

}  // namespace sharingtest
