// Screens in containers: the appearance callbacks come in the platform's order.
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBar.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"

#include <gtest/gtest.h>

using namespace ui;
namespace uitest = ui::testing;
using Log = std::vector<std::string>;

namespace {

class Page : public ViewController {
public:
    Page(std::string name, Log& log) : m_name(std::move(name)), m_log(log) { setTitle(m_name); }

    void viewDidLoad() override { m_log.push_back(m_name + " didLoad"); }
    void viewWillAppear(bool) override { m_log.push_back(m_name + " willAppear"); }
    void viewDidAppear(bool) override { m_log.push_back(m_name + " didAppear"); }
    void viewWillDisappear(bool) override
    {
        // Still in its container while it leaves, as on the platform.
        m_log.push_back(m_name + " willDisappear" + (navigationController() ? "" : " (orphan)"));
    }
    void viewDidDisappear(bool) override { m_log.push_back(m_name + " didDisappear"); }

private:
    std::string m_name;
    Log& m_log;
};

class ContainersTest : public ::testing::Test {
protected:
    void SetUp() override { Application::resetShared(); }
    void TearDown() override { Application::resetShared(); }

    // A visible window showing `root`; the log starts empty.
    void show(std::shared_ptr<ViewController> root)
    {
        window->setRootViewController(std::move(root));
        window->makeKeyAndVisible();
        log.clear();
    }

    ns::ScopedVirtualClock clock;
    Log log;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
};

}  // namespace

TEST_F(ContainersTest, PushAndPopCallTheScreensInThePlatformsOrder)
{
    auto a = std::make_shared<Page>("A", log);
    auto b = std::make_shared<Page>("B", log);
    auto navigation = std::make_shared<NavigationController>(a);
    show(navigation);

    navigation->pushViewController(b, false);
    EXPECT_EQ(log, (Log { "B didLoad", "A willDisappear", "B willAppear", "A didDisappear", "B didAppear" }));
    EXPECT_EQ(uitest::visibleViewController(*window), b);
    EXPECT_EQ(b->navigationController(), navigation.get());

    // The bar's back button pops, animated: the "did" calls wait for the transition.
    log.clear();
    ASSERT_TRUE(uitest::tap(*navigation->navigationBar()->backButton()));
    EXPECT_EQ(log, (Log { "B willDisappear", "A willAppear" }));
    EXPECT_EQ(navigation->topViewController(), a);
    ns::RunLoop::main().advance(ViewController::kTransitionDuration);
    EXPECT_EQ(log, (Log { "B willDisappear", "A willAppear", "B didDisappear", "A didAppear" }));
    EXPECT_EQ(b->navigationController(), nullptr);
    EXPECT_EQ(b->view()->superview(), nullptr);
}

TEST_F(ContainersTest, PopToRootTellsOnlyTheTopAndTheRoot)
{
    auto a = std::make_shared<Page>("A", log);
    auto navigation = std::make_shared<NavigationController>(a);
    show(navigation);
    navigation->pushViewController(std::make_shared<Page>("B", log), false);
    navigation->pushViewController(std::make_shared<Page>("C", log), false);
    log.clear();

    auto popped = navigation->popToRootViewController(false);
    EXPECT_EQ(popped.size(), 2u);
    EXPECT_EQ(log, (Log { "C willDisappear", "A willAppear", "C didDisappear", "A didAppear" }));
}

TEST_F(ContainersTest, PresentAndDismissCallTheScreensInThePlatformsOrder)
{
    auto a = std::make_shared<Page>("A", log);
    auto navigation = std::make_shared<NavigationController>(a);
    show(navigation);
    auto modal = std::make_shared<Page>("M", log);

    bool presented = false;
    a->presentViewController(modal, true, [&] { presented = true; });
    EXPECT_EQ(log, (Log { "M didLoad", "A willDisappear", "M willAppear" }));
    ns::RunLoop::main().advance(ViewController::kTransitionDuration);
    EXPECT_TRUE(presented);
    EXPECT_EQ(log, (Log { "M didLoad", "A willDisappear", "M willAppear", "M didAppear", "A didDisappear" }));
    EXPECT_EQ(uitest::visibleViewController(*window), modal);
    EXPECT_EQ(a->presentedViewController(), modal);

    log.clear();
    bool dismissed = false;
    modal->dismissViewController(false, [&] { dismissed = true; });
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(log, (Log { "M willDisappear (orphan)", "A willAppear", "A didAppear", "M didDisappear" }));
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(modal->view()->superview(), nullptr);
}

TEST_F(ContainersTest, ChoosingATabAsksTheDelegateAndSwapsTheScreens)
{
    class OnlyFirstTwo : public TabBarControllerDelegate {
    public:
        bool shouldSelectViewController(TabBarController& tabs, ViewController& c) override
        {
            return &c != tabs.viewControllers()[2].get();
        }
        void didSelectViewController(TabBarController&, ViewController& c) override { chosen.push_back(c.title()); }
        Log chosen;
    };
    auto tabs = std::make_shared<TabBarController>();
    auto delegate = std::make_shared<OnlyFirstTwo>();
    tabs->setDelegate(delegate);
    tabs->setViewControllers({ std::make_shared<Page>("Home", log), std::make_shared<Page>("Quotes", log),
        std::make_shared<Page>("Me", log) });
    show(tabs);

    auto& bar = *tabs->tabBar();
    auto tapItem = [&](std::size_t i) { uitest::tap(*window, bar.convertPoint(bar.itemFrame(i).mid(), nullptr)); };
    tapItem(1);
    tapItem(2);
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    EXPECT_EQ(delegate->chosen, (Log { "Quotes" }));
    EXPECT_EQ(log, (Log { "Quotes didLoad", "Home willDisappear (orphan)", "Quotes willAppear",
                        "Home didDisappear", "Quotes didAppear" }));
    EXPECT_EQ(tabs->viewControllers()[1]->tabBarController(), tabs.get());
}
