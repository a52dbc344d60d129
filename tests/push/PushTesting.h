#pragma once
// A push client against the fake push service on loopback, under a virtual
// clock: a fresh store, application and client for each test.

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Dialog.h"
#include "push/CVPCoreData.h"
#include "push/CVPNetworkLogic.h"
#include "push/CVPush.h"
#include "tests/fakes/FakePushService.h"

#include <gtest/gtest.h>

namespace pushtesting {

inline const char* kAppKey = "4d2a91c07be35f18a06c2e94";

inline ns::Data token(std::uint8_t seed, std::size_t size = 32)
{
    ns::Data bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = std::uint8_t(seed + i * 7);
    return bytes;
}

class PushTest : public testing::Test {
protected:
    void SetUp() override
    {
        ns::Configuration::shared().set("push.baseUrl", service.url(""));
        ui::Application::resetShared();
        CVPush::resetForTesting();
        CVPCoreData::resetSharedInstance();
        CVPCoreData::sharedInstance().clearAllData();
        CVPCoreData::resetSharedInstance();
        ui::Dialog::clearShownDialogs();
    }

    void TearDown() override
    {
        settle();
        CVPush::resetForTesting();
        CVPCoreData::resetSharedInstance();
        ns::Configuration::shared().reload();
        EXPECT_TRUE(service.refusals().empty()) << service.refusals().front();
    }

    // Waits until every request has finished with its callbacks and the
    // message cache has caught up.
    void settle()
    {
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(ns::RunLoop::main().runUntil([] { return CVPNetworkLogic::pendingRequests() == 0; }, 20));
            CVPCoreData::sharedInstance().msgCacheQueue()->sync([] {});
            while (ns::RunLoop::main().runOnce()) { }
        }
    }

    // The application's start: the client, the launch, the token.
    void launch(const ns::Data& deviceToken, const ns::Value& launchOptions = ns::Value::object())
    {
        CVPush::startWithAppkey(kAppKey, launchOptions);
        ui::Application::shared().launch(launchOptions);
        CVPush::registerDeviceToken(deviceToken);
        settle();
    }

    void nextDay() { clock.clock().advance(24 * 3600); }

    ns::ScopedVirtualClock clock { 1'700'000'000.0 };
    fakes::FakePushService service { kAppKey };
};

}  // namespace pushtesting
