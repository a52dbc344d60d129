#pragma once
// What the share screens' tests share: a host that records what the
// screens ask of the sharing core (toasts, results, closes, clicks) over
// the real data layer, and a window with a navigation controller on the
// virtual clock, against the fake sharing service.

#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Dialog.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"
#include "social/CVSShareScreenHost.h"
#include "social/CVSocialConfigInternal.h"
#include "social/CVSocialData.h"
#include "social/CVSocialNavigationController.h"
#include "social/CVSocialSnsPlatform.h"
#include "social/CVSocialSnsPlatformManager.h"
#include "social/CVSocialUIHelper.h"
#include "tests/social/SharingTestSupport.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sharingtest {

class RecordingShareHost : public CVSShareScreenHost {
public:
    std::optional<std::string> followSnsUid(std::string_view platformName) const override
    {
        auto found = follows.find(std::string(platformName));
        return found == follows.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    bool shouldShareSynchronous() const override { return synchronous; }
    void close() override
    {
        ++closes;
        CVSShareScreenHost::close();
    }
    void didFinishGetCVSocialData(const CVSocialResponseEntity& response) override { results.push_back(response); }
    bool isDirectShareInIconActionSheet() const override { return directShare; }
    void runClickHandler(const std::string& platformName, ui::ViewController& presenting) override
    {
        clicks.push_back(platformName);
        if (followClicks)
            CVSShareScreenHost::runClickHandler(platformName, presenting);
    }
    // With a stand-in set, a login holds its completion and stands in for
    // the UI delegate, as the platform's login road does.
    void runLoginHandler(
        const std::string& platformName, ui::ViewController& presenting, CVSocialCompletion completion) override
    {
        if (!loginStandIn) {
            CVSShareScreenHost::runLoginHandler(platformName, presenting, std::move(completion));
            return;
        }
        uiDelegate = loginStandIn;
        pendingLogin = std::move(completion);
    }
    void postSnsWithDictionary(
        const std::string& platformName, CVSShareContent content, ui::ViewController&, CVSocialCompletion) override
    {
        directShares.emplace_back(platformName, std::move(content));
    }
    void showToast(const std::string& text) override { toasts.push_back(text); }
    std::weak_ptr<CVSocialUIDelegate> socialUIDelegate() const override { return uiDelegate; }
    void setSocialUIDelegate(std::weak_ptr<CVSocialUIDelegate> delegate) override { uiDelegate = std::move(delegate); }

    std::map<std::string, std::string> follows;
    bool synchronous { false };
    bool directShare { false };
    bool followClicks { false };
    int closes { 0 };
    std::vector<CVSocialResponseEntity> results;
    std::vector<std::string> clicks;
    std::vector<std::pair<std::string, CVSShareContent>> directShares;
    std::vector<std::string> toasts;
    std::weak_ptr<CVSocialUIDelegate> uiDelegate;
    std::shared_ptr<CVSocialUIDelegate> loginStandIn;
    CVSocialCompletion pendingLogin;
};

class ShareScreenTest : public SharingTest {
protected:
    void SetUp() override
    {
        SharingTest::SetUp();
        CVSocialUIHelper::shareInstance().reset();
        CVSocialSnsPlatformManager::resetSharedInstance();
        addClientPlatforms();
        host->setNavigationController(navigation);
        host->setCurrentSnsPlatformName("blipper");
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        ui::Device::setOrientation(ui::DeviceOrientation::Portrait);
        for (const char* key : { "device.idiom", "device.screenWidth", "device.screenHeight" })
            ns::Configuration::shared().set(key, ns::Value());
        CVSocialConfigInternal::resetSharedInstance();
        window->setRootViewController(nullptr);
        ui::testing::dismissDialogs();
        ui::Dialog::clearShownDialogs();
        ui::Application::resetShared();
        SharingTest::TearDown();
    }

    // The descriptors the Mingle, mail and message handlers put in the table.
    static void addClientPlatforms()
    {
        struct Row {
            const char* name;
            int type;
            const char* displayName;
            const char* image;
        };
        for (const Row& row : { Row { "mgsession", 15, "觅聊好友", "CVS_mingle_session_icon" },
                 Row { "mgtimeline", 16, "觅聊朋友圈", "CVS_mingle_timeline_icon" },
                 Row { "email", 18, "邮件", "CVS_email_icon" }, Row { "sms", 19, "短信", "CVS_sms_icon" } }) {
            auto platform = std::make_shared<CVSocialSnsPlatform>(row.name);
            platform->shareToType = row.type;
            platform->displayName = row.displayName;
            platform->bigImageName = std::string("CVSocialSDKResourcesNew.bundle/SnsPlatform/") + row.image;
            CVSocialSnsPlatformManager::sharedInstance().addSnsPlatform(platform);
        }
    }

    // Pushes a screen and lets the push finish. The share screens read
    // the current record, as the app's share call leaves it.
    void show(const std::shared_ptr<ui::ViewController>& screen)
    {
        if (!currentRecord.empty())
            CVSDataManagerSet::shareInstance().setDataManagerWithHash(currentRecord);
        navigation->pushViewController(screen, false);
        ns::RunLoop::main().advance(1);
    }
    // A tablet's window, and the sharing settings made for a tablet.
    void useTablet()
    {
        auto& settings = ns::Configuration::shared();
        settings.set("device.idiom", "pad");
        settings.set("device.screenWidth", 768);
        settings.set("device.screenHeight", 1024);
        window->setFrame({ 0, 0, 768, 1024 });
        CVSocialConfigInternal::resetSharedInstance();
    }
    // Shows the screen as the controller service does on a tablet: in its
    // own navigation controller, presented as a form sheet.
    std::shared_ptr<CVSocialNavigationController> presentInSheet(const std::shared_ptr<ui::ViewController>& screen)
    {
        if (!currentRecord.empty())
            CVSDataManagerSet::shareInstance().setDataManagerWithHash(currentRecord);
        auto sheet = std::make_shared<CVSocialNavigationController>(screen);
        sheet->setModalPresentationStyle(ui::ViewController::ModalPresentationStyle::FormSheet);
        host->setNavigationController(sheet);
        navigation->presentViewController(sheet, false);
        ns::RunLoop::main().advance(1);
        return sheet;
    }
    // The form sheet the screens sit in.
    static ui::View& panel(ui::NavigationController& sheet) { return *sheet.view()->superview(); }

    // A record being shared, as the app's share call leaves it: its bar and
    // the default record's fetched, and it the current one.
    std::unique_ptr<CVSocialData> shareRecord(const std::string& identifier)
    {
        CVSocialData::defaultData();
        auto record = std::make_unique<CVSocialData>(identifier);
        CVSDataManagerSet& managers = CVSDataManagerSet::shareInstance();
        auto idleManager = [&](const std::string& name) {
            CVSDataManager* manager = managers.existingDataManager(name);
            return !manager || manager->actionArray.empty();
        };
        EXPECT_TRUE(testsupport::waitFor(
            [&] { return idleManager(identifier) && idleManager(CVSocialData::kDefaultIdentifier); }));
        currentRecord = identifier;
        managers.setDataManagerWithHash(identifier);
        return record;
    }

    std::string currentRecord;
    ns::ScopedVirtualClock clock;
    std::shared_ptr<RecordingShareHost> host = std::make_shared<RecordingShareHost>();
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 320, 568 });
    std::shared_ptr<ui::NavigationController> navigation =
        std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
};

}  // namespace sharingtest
