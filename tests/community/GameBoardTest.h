#pragma once
// The fixture of the game and vote screens: a signed-in community
// user, the community and game fakes on loopback, a 4-inch window whose
// root screen presents the screen under test, and the virtual clock.

#include "AFLib/AFUtils.h"
#include "AFLib/MUserData.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"
#include "shell/AppServices.h"
#include "tests/fakes/FakeCommunityService.h"
#include "tests/fakes/FakeGameService.h"
#include "tests/fakes/FakeProductSite.h"
#include "tests/support/MainLoopTest.h"
#include "tests/support/standins/RecordingStats.h"
#include "tests/support/standins/StandInServices.h"
#include "ui/ScrollViewPullRefresh.h"

#include <map>
#include <string>
#include <vector>

namespace gametest {

constexpr const char* kKey = "test_community_key_1";

class GameBoardTest : public testsupport::MainLoopTest {
protected:
    void SetUp() override
    {
        signIn();
        show(root);
    }
    void TearDown() override
    {
        window->setRootViewController(nullptr);
        MUserData::manager()->setUserDict(ns::Value());
        forgetScreenState();
        AppServices::resetShared();
        ui::Application::resetShared();
        MainLoopTest::TearDown();
        ns::Configuration::shared().reload();
        AFUtils::resetResolution();
    }

    // The community and game fakes serve a 4-inch phone, and 张三 is signed
    // in (with the extra fields of his user record).
    void signIn(const ns::Value& extraUserFields = ns::Value::object())
    {
        auto& settings = ns::Configuration::shared();
        settings.set("device.screenHeight", 568);
        AFUtils::resetResolution();
        settings.set("community.baseUrl", service.url(""));
        settings.set("community.signingKey", kKey);
        site.addAccount("13800000001", "secret1", "张三");
        user = *site.userByMobile("13800000001");
        logIn(user, extraUserFields);
    }
    void logIn(const fakes::FakeProductSite::CommunityUser& who, const ns::Value& extraUserFields = ns::Value::object())
    {
        ns::Value fields = { { "user_id", who.userId }, { "token", who.token }, { "name", who.name } };
        fields.update(extraUserFields);
        MUserData::manager()->setUserDict(fields);
    }
    // The window shows the controller that presents the screen under test.
    void show(const std::shared_ptr<ui::ViewController>& controller)
    {
        StandInServices::installMissing(AppServices::shared());
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
    }
    // What a screen left behind, forgotten once the window let go of it.
    virtual void forgetScreenState() { }

    // Waits until the screen's requests are answered and the strips of its
    // lists have ended.
    template <typename Screen>
    void settle(const Screen& screen, std::initializer_list<const ui::ScrollView*> lists)
    {
        ASSERT_TRUE(testsupport::waitFor([&] { return screen.requestsInFlight() == 0; }));
        ns::RunLoop::main().advance(1);
        for (const ui::ScrollView* list : lists) {
            if (auto header = ui::ScrollViewPullRefresh::header(*list)) {
                ASSERT_EQ(header->state(), ui::PullRefreshBaseView::Normal);
            }
            if (auto footer = ui::ScrollViewPullRefresh::footer(*list)) {
                ASSERT_EQ(footer->state(), ui::PullRefreshBaseView::Normal);
            }
        }
    }
    // The fields of every post to a path, in order.
    std::vector<std::map<std::string, std::string>> posts(const char* path)
    {
        std::vector<std::map<std::string, std::string>> all;
        for (const auto& request : service.requests(path)) {
            std::map<std::string, std::string> fields;
            auto sent = fakes::FakeCommunityService::multipartFields(request);
            EXPECT_TRUE(sent) << path;
            for (const auto& [name, value] : sent.value_or(fakes::FakePeer::Fields {}))
                fields[name] = value;
            all.push_back(fields);
        }
        return all;
    }
    static std::string text(const std::shared_ptr<ui::View>& root, const char* outlet)
    {
        auto label = std::dynamic_pointer_cast<ui::Label>(ui::testing::findByOutlet(root, outlet));
        return label ? label->text() : "<no label " + std::string(outlet) + ">";
    }
    std::shared_ptr<ui::ViewController> top() { return ui::testing::visibleViewController(*window); }
    // The analytics page views so far, in order: "begin GameUsd", "end GameUsd"...
    static std::vector<std::string> pageViews()
    {
        std::vector<std::string> views;
        for (const auto& call : static_cast<RecordingStats&>(*AppServices::shared().stats()).calls.calls()) {
            if (call.name == "beginLogPageView" || call.name == "endLogPageView")
                views.push_back((call.name == "beginLogPageView" ? "begin " : "end ") + call.args.at(0));
        }
        return views;
    }

    ns::ScopedVirtualClock clock;
    ns::LogCapture log;
    fakes::FakeProductSite site;
    fakes::FakeCommunityService service { site, kKey };
    fakes::FakeGameService game { service, site, kKey };
    fakes::FakeProductSite::CommunityUser user;
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 320, 568 });
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
};

}  // namespace gametest
