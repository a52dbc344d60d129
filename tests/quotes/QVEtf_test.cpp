// The ETF holdings screen against the fake news XML server: the gold list
// first, the gold/silver switch and its bar, a late reply after switching
// back, the server's failures, and PNGs of both metals.
#include "quotes/QVEtf.h"

#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/Testing.h"
#include "shell/SVWaitingView.h"
#include "tests/fakes/FakeNewsXmlServer.h"
#include "tests/quotes/ScreenTesting.h"

namespace {

using screentest::waitFor;
using Fault = fakes::FakePeer::Fault;
using Server = fakes::FakeNewsXmlServer;

// Keeps the order of the records, so comparing the result also checks how the list is sorted.
std::vector<std::string> times(const std::vector<ns::Value>& records)
{
    std::vector<std::string> out;
    for (const ns::Value& record : records)
        out.push_back(ns::stringForKey(record, "time"));
    return out;
}

// The server's address and demo lists are set before any screen is shown, since showing one loads
// the gold list at once.
class QVEtfTest : public screentest::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        ns::Configuration::shared().set("newsXml.baseUrl", server.url(""));
        server.loadDemo();
    }

    void TearDown() override
    {
        // Lets go of the screen while the base class still has its window, as the fixture's
        // members live on until after TearDown.
        screen.reset();
        ScreenTest::TearDown();
    }

    // Adds up the requests for both metals, so a switch raises the same count as a reload. It does
    // not tell which metal was asked for.
    std::size_t requestCount() { return server.requests(Server::kGoldPath).size() + server.requests(Server::kSilverPath).size(); }

    // Waits until `count` requests were answered and the overlay is gone.
    bool settled(std::size_t count)
    {
        return waitFor([&] { return requestCount() >= count && screen->appWaiting()->isHidden(); });
    }

    // The count of 1 is enough for the first screen of a test only. A test that shows several has
    // to wait for its own higher count afterwards.
    void showScreen()
    {
        show(screen);
        ASSERT_TRUE(settled(1));
    }

    void tapMetal(const std::shared_ptr<ui::Button>& button)
    {
        ASSERT_TRUE(button && ui::testing::tap(*button));  // the bar moves at once
    }

    // Declared before the screen, so it is destroyed after it.
    Server server;
    std::shared_ptr<QVEtf> screen = std::make_shared<QVEtf>();
};

TEST_F(QVEtfTest, SwitchesBetweenGoldAndSilverWithTheBarUnderTheChosenButton)
{
    showScreen();
    EXPECT_EQ(screen->type(), QVEtf::kGold);
    EXPECT_EQ(times(screen->listArray()), (std::vector<std::string> { "2026-12-11", "2026-12-10", "2026-12-09" }));
    // Asks the data source for the row directly, so the texts can be read without the table having
    // laid out its cells.
    auto row = screen->listTableView()->dataSource()->cellForRow(*screen->listTableView(), { 0, 0 });
    std::vector<std::string> shown;
    // The four labels have consecutive tags from left to right. The last shows the change with its
    // sign: 872.35 less 870.01 is +2.34.
    for (int tag = QVEtf::kFirstLabelTag; tag < QVEtf::kFirstLabelTag + 4; ++tag)
        shown.push_back(std::dynamic_pointer_cast<ui::Label>(row->contentView()->viewWithTag(tag))->text());
    EXPECT_EQ(shown, (std::vector<std::string> { "2026-12-11", "872.35吨", "870.01吨", "+2.34" }));
    ASSERT_TRUE(ui::testing::writePNG(*window, screentest::pngPath("QVEtf-gold.png")));

    // The button of the metal shown does nothing.
    tapMetal(screen->goldBut());
    // Waits for all work to end, so that a request sent by mistake would already be in the count.
    ASSERT_TRUE(testsupport::waitUntilIdle());
    EXPECT_EQ(requestCount(), 1u);
    EXPECT_EQ(screen->statusView()->frame().origin.x, 78);

    tapMetal(screen->silverBut());
    ASSERT_TRUE(settled(2));
    EXPECT_EQ(screen->type(), QVEtf::kSilver);
    // The bar moves from 78 to 170, under the silver button.
    EXPECT_EQ(screen->statusView()->frame(), (ui::Rect { 170, 36, 72, 4 }));
    EXPECT_EQ(times(screen->listArray()), (std::vector<std::string> { "2026-12-11", "2026-12-10" }));
    EXPECT_EQ(ns::stringForKey(screen->listArray()[1], "amplitude"), "+17");
    ASSERT_TRUE(ui::testing::writePNG(*window, screentest::pngPath("QVEtf-silver.png")));

    // Coming back shows the list as it was left, without a request.
    screen->viewWillAppear(false);
    // Still the two requests made by the first load and the switch.
    EXPECT_EQ(requestCount(), 2u);
}

// Replies may arrive after the user has changed the metal again. The silver rows must then be kept
// for silver and not replace the gold ones on show.
TEST_F(QVEtfTest, LateSilverReplyAfterSwitchingBackLeavesTheGoldRows)
{
    showScreen();
    server.setDelay(1.5);
    tapMetal(screen->silverBut());
    EXPECT_FALSE(screen->appWaiting()->isHidden());
    // The delay may only be lifted once the silver request has reached the server, or the reply
    // would not be late.
    ASSERT_TRUE(waitFor([&] { return requestCount() == 2; })) << "the silver request is in, with its delay";
    server.setDelay(0);
    // The overlay takes the touches; the switch back comes straight.
    screen->changeAction(*screen->goldBut());
    // The silver list fills up although gold is shown, which proves that the late reply was read
    // and not just lost.
    ASSERT_TRUE(waitFor([&] { return screen->silverListArray().size() == 2 && screen->appWaiting()->isHidden(); }));
    ASSERT_TRUE(testsupport::waitUntilIdle());
    EXPECT_EQ(screen->type(), QVEtf::kGold);
    EXPECT_EQ(screen->listArray().size(), 3u);
    // Gold, silver, and gold once more: switching back loads again.
    EXPECT_EQ(requestCount(), 3u);
}

TEST_F(QVEtfTest, ServerFailuresEndTheOverlayAndKeepTheScreenUsable)
{
    struct Case {
        const char* name;
        Fault fault;
        bool empty;
        std::size_t rowsAfterSwitch;  // gold rows stay on a failure
    };
    // A failed request leaves the old rows in place, while a reply that arrives but holds no
    // records empties the table.
    const Case cases[] = { { "500", Fault::Fail, false, 3 }, { "malformed", Fault::Garbage, false, 0 },
        { "empty", Fault::None, true, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new screen for each case starts on gold again. The fault is lifted first, so that
        // three gold rows are there to be kept or cleared.
        screen = std::make_shared<QVEtf>();
        server.setFault(Fault::None);
        server.setEmptyReplies(false);
        // The server's log runs on through all the cases, so each one counts from here.
        std::size_t before = requestCount();
        showScreen();
        ASSERT_TRUE(settled(before + 1));
        ASSERT_EQ(screen->listArray().size(), 3u);
        server.setFault(c.fault);
        server.setEmptyReplies(c.empty);
        tapMetal(screen->silverBut());
        ASSERT_TRUE(settled(before + 2));
        EXPECT_EQ(screen->listArray().size(), c.rowsAfterSwitch);
        EXPECT_EQ(screen->listTableView()->numberOfRows(0), static_cast<int>(c.rowsAfterSwitch));
        // The switch holds even when the load fails. After the 500 the type is silver while the
        // three gold rows remain.
        EXPECT_EQ(screen->type(), QVEtf::kSilver);
    }
}

}  // namespace
