// The news screens against the fake news server (signed requests checked):
// the column bar and a column's list, paging by last id, favourites through
// the database, read rows, the article's page treatment, favourite star and
// sharing through the share panel, and the column chooser's saved order.
#include "quotes/QVNewsView.h"

#include "AFLib/AFNewsData.h"
#include "platform/desktop/EventTranslator.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Dialog.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/SwipeGestureRecognizer.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebView.h"
#include "quotes/NewsCell.h"
#include "quotes/NewsCellWithImage.h"
#include "quotes/NewsView.h"
#include "quotes/QVNewsItemsChooseController.h"
#include "quotes/QVNewsViewDetail.h"
#include "shell/QVShareView.h"
#include "shell/SVWaitingView.h"
#include "shell/SharedActions.h"
#include "tests/fakes/FakeNewsServer.h"
#include "tests/quotes/QuoteScreenTesting.h"
#include "tests/support/DesktopKeys.h"
#include "tests/support/standins/RecordingSharing.h"
#include "ui/PullToRefreshView.h"

namespace {

using namespace quotetest;
namespace uitest = ui::testing;

// The title and the heading carry the same words, so a drawn page's text starts with them. The
// brand-and-domain text appears twice, once in the lead paragraph and once inside the end notice,
// while the bare brand name stands alone once. The treatment has to tell these three apart, and
// the tests below search for each, so an edit to this text must keep all of them.
const char* kArticle = "<html><head><title>美联储维持利率不变</title></head><body>"
                       "<h1>美联储维持利率不变</h1><p>Brenmoor网 www.brenmoor.example 讯 美联储周三宣布维持利率不变。</p>"
                       "<img src=\"chart.png\" alt=\"利率走势\"><p>分析人士称，Brenmoor 观察到市场反应平稳。"
                       "(本文结束 来自: Brenmoor网 www.brenmoor.example)</p></body></html>";

class QVNewsViewTest : public QuoteScreenTest {
protected:
    // The base class sets up first. The server address is then configured before any screen is
    // built, so the screens' requests reach this fixture's own fake server.
    void SetUp() override
    {
        QuoteScreenTest::SetUp();
        ns::Configuration::shared().set("news.baseUrl", news.url(""));
        // Thirty items make one full page of 20 and a rest of 10, so a single load-more reaches
        // the end of the column.
        news.setNews("NEWS_YAO_WEN", fakes::FakeNewsServer::makeItems("NEWS_YAO_WEN", 1, 30));
        // Three items are fewer than a page, and that count differs from the 20 of the first
        // column. A test can therefore wait for a size of 3 and know that this column's list has
        // arrived.
        ns::Value withImage = fakes::FakeNewsServer::makeItems("NEWS_WAI_HUI", 1, 3);
        withImage[0]["FirstColImage"] = news.url("/img/1.png");
        withImage[0]["NewsTitle"] = "欧元兑美元升至两周高位，市场关注欧洲央行会议纪要";
        news.setNews("NEWS_WAI_HUI", withImage);
        news.setArticle("NEWS_YAO_WEN", "NEWS_YAO_WEN-2", kArticle);
        // Favourites live in a database shared through a singleton. Rows left by an earlier test
        // would upset the checks for exactly one favourite, or for none.
        AFDbManager::dbManager()->newsCollectionDeleteAllData();
    }
    void TearDown() override
    {
        // The manager and the chooser's two saved lists outlive a test, so they are cleared here.
        // A saved order left behind would give the next test a bar other than the default fifteen
        // columns.
        AFNewsData::resetManager();
        ns::UserDefaults::standard().removeObjectForKey(QVNewsItemsChooseController::kShownKey);
        ns::UserDefaults::standard().removeObjectForKey(QVNewsItemsChooseController::kHiddenKey);
        QuoteScreenTest::TearDown();
    }
    // Pushes the news screen above a plain root and returns once the first page has arrived and
    // its rows are laid out, so callers can read cells at once. It returns void because
    // ASSERT_TRUE can only be used in a function that does.
    void open()
    {
        show(std::make_shared<ui::ViewController>());
        screen = std::make_shared<QVNewsView>();
        navigation->pushViewController(screen, false);
        ASSERT_TRUE(waitFor([&] { return screen->newsListArray().size() > 0; }));
        screen->newsListTableView()->layoutIfNeeded();
    }
    // Gathers the decoded last_id of the list requests in the order the server got them, which
    // shows both how many pages were asked for and from where. A query that cannot be decoded
    // counts as having no fields and adds nothing.
    Strings requestedLastIds()
    {
        Strings ids;
        for (const auto& request : news.requests("/news/news.aspx"))
            for (const auto& [name, value] : fakes::FakePeer::decodeFields(request.query).value_or(fakes::FakePeer::Fields {}))
                if (name == "last_id")
                    ids.push_back(value);
        return ids;
    }
    // Gives null when the row has no cell or holds a cell of another class, such as the load-more
    // row, so callers assert on the result where that matters.
    std::shared_ptr<NewsCell> newsCell(int row)
    {
        screen->newsListTableView()->layoutIfNeeded();
        return std::dynamic_pointer_cast<NewsCell>(screen->newsListTableView()->cellForRow({ 0, row }));
    }
    // Selects a row by calling the delegate directly, with no touch sent through the window: first
    // the scroll notice, then the selection. The row index is not checked here. An index equal to
    // the list's size is the load-more row.
    void tapRow(int row)
    {
        screen->newsListTableView()->layoutIfNeeded();
        auto table = screen->newsListTableView();
        table->delegate()->scrollViewDidScroll(*table);
        std::static_pointer_cast<ui::TableViewDelegate>(screen)->didSelectRow(*table, { 0, row });
    }

    // Members are destroyed in reverse order, so the fixture lets go of its screen before the
    // server goes away. Keep the server declared first.
    fakes::FakeNewsServer news;
    std::shared_ptr<QVNewsView> screen;
};

TEST_F(QVNewsViewTest, BarOfFifteenColumnsAndTheFirstColumnsSignedList)
{
    open();
    EXPECT_EQ(screen->columnArray(), AFNewsData::newsKindArray());
    auto buttons = uitest::findAllOfClass<ui::Button>(screen->typeScrollView());
    // The indices run from 0 to 14 with the favourites last, which is why other tests reach them
    // as column 14 and row 14.
    ASSERT_EQ(buttons.size(), 15u);
    EXPECT_EQ(buttons[0]->currentTitle(), "要闻");
    EXPECT_EQ(buttons[14]->currentTitle(), "收藏");
    EXPECT_EQ(screen->newsNameLab()->text(), "要闻");
    EXPECT_EQ(screen->newsListArray().size(), fakes::FakeNewsServer::kPageSize);
    // Items, then the load-more row.
    EXPECT_EQ(screen->newsListTableView()->numberOfRows(0), int(fakes::FakeNewsServer::kPageSize) + 1);
    auto cell = newsCell(0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->titleLabel()->text(), "标题 NEWS_YAO_WEN-1");
    EXPECT_EQ(cell->timeLabel()->text(), "06-02 08:30");
    EXPECT_TRUE(screen->svWaitingView()->isHidden());
    // The arguments are compared as a whole list, so the page name must be the only one passed.
    EXPECT_EQ(stats().calls.last("beginLogPageView")->args, Strings { "News" });
}

TEST_F(QVNewsViewTest, LoadMoreSendsTheLastIdAndAppends)
{
    open();
    // Rows 0 to 19 are items, so index 20 is the load-more row.
    tapRow(int(fakes::FakeNewsServer::kPageSize));
    ASSERT_TRUE(waitFor([&] { return screen->newsListArray().size() == 30; }));
    // The first page is asked for with "0". The second carries the id of the last item already
    // held, number 20, and the server goes on from there.
    EXPECT_EQ(requestedLastIds(), (Strings { "0", "NEWS_YAO_WEN-20" }));
    // Index 20 holds item 21, so the second page was put after the first and did not replace it.
    EXPECT_EQ(ns::stringForKey(screen->newsListArray()[20], "NewsID"), "NEWS_YAO_WEN-21");
}

TEST_F(QVNewsViewTest, QueryValuesArePercentEncoded)
{
    // The id holds the characters that would break a query: a raw & would end the value after "a",
    // and the rest would read as another field. Encoded, & becomes %26, = becomes %3D and the
    // space %20. The closing & in the expected text shows that the value ends there and another
    // field follows.
    std::string url = AFNewsData::manager()->newsListUrl("NEWS_YAO_WEN", "a&b=c d");
    EXPECT_NE(url.find("last_id=a%26b%3Dc%20d&"), std::string::npos) << url;
}

TEST_F(QVNewsViewTest, PullToRefreshFetchesTheFirstPageAgainAndShowsTheDate)
{
    open();
    auto table = screen->newsListTableView();
    auto strip = ui::PullToRefreshView::pullToRefreshView(*table);
    ASSERT_TRUE(strip);
    ui::PullToRefreshView::triggerPullToRefresh(*table);
    // The strip must be loading as soon as the trigger returns, before the run loop has had a
    // turn. Otherwise the wait for Stopped could succeed before anything was fetched.
    EXPECT_EQ(strip->state(), ui::PullToRefreshView::Loading);
    ASSERT_TRUE(waitFor([&] { return strip->state() == ui::PullToRefreshView::Stopped; }));
    // Both requests carry "0": a pull starts again at the first page and does not continue from
    // the last item held.
    EXPECT_EQ(requestedLastIds(), (Strings { "0", "0" }));
    ASSERT_TRUE(strip->dateLabel());
    // rfind with a start position of 0 can only match at the very beginning, so this checks the
    // prefix and leaves the date itself open.
    EXPECT_EQ(strip->dateLabel()->text().rfind("最后更新：", 0), 0u) << strip->dateLabel()->text();
}

// A pull that fails ends the strip with the network message and keeps the
// list; the next pull, once the server answers, brings the page again.
TEST_F(QVNewsViewTest, AFailedPullSaysSoAndTheNextOneLoads)
{
    open();
    auto table = screen->newsListTableView();
    auto strip = ui::PullToRefreshView::pullToRefreshView(*table);
    ASSERT_TRUE(strip);
    // Two different faults must end in the same way. Each pass closes its alert and waits for it
    // to go, so the next pass cannot take the old alert for its own.
    for (auto fault : { fakes::FakePeer::Fault::Fail, fakes::FakePeer::Fault::Garbage }) {
        news.setFault(fault);
        ui::PullToRefreshView::triggerPullToRefresh(*table);
        ASSERT_TRUE(waitFor([&] { return uitest::topAlert() != nullptr; })) << int(fault);
        EXPECT_EQ(uitest::topAlert()->message(), AppViewController::kNetworkFailure);
        EXPECT_EQ(strip->state(), ui::PullToRefreshView::Stopped);
        EXPECT_EQ(screen->newsListArray().size(), fakes::FakeNewsServer::kPageSize) << "the list stays";
        uitest::topAlert()->clickButtonAtIndex(0);
        ASSERT_TRUE(waitFor([&] { return uitest::topAlert() == nullptr; }));
    }
    news.setFault(fakes::FakePeer::Fault::None);
    // The count is taken after the failed pulls, so whatever the server recorded for them does not
    // matter and the check below sees just the one new request.
    std::size_t before = news.requests("/news/news.aspx").size();
    ui::PullToRefreshView::triggerPullToRefresh(*table);
    ASSERT_TRUE(waitFor([&] { return strip->state() == ui::PullToRefreshView::Stopped; }));
    EXPECT_EQ(news.requests("/news/news.aspx").size(), before + 1);
    EXPECT_EQ(uitest::topAlert(), nullptr);
    EXPECT_EQ(screen->newsListArray().size(), fakes::FakeNewsServer::kPageSize);
}

TEST_F(QVNewsViewTest, SwipesChangeColumnsWithinTheBar)
{
    open();
    // A swipe to the right on the first column has nowhere to go: the index stays 0 and does not
    // wrap round to the last column.
    screen->handleSwipe(ui::SwipeGestureRecognizer::Right);
    EXPECT_EQ(screen->newsColumnIndex(), 0);
    // This swipe goes through the table's own gesture recognizer, while the others call the
    // handler directly. It therefore also proves that the recognizer is attached and leads to the
    // handler.
    ASSERT_TRUE(uitest::swipe(*screen->newsListTableView(), ui::SwipeGestureRecognizer::Left));
    EXPECT_EQ(screen->newsColumn(), "NEWS_ZHI_BO");
    // From index 1 to index 2, the column with three items. Waiting for a size of 3 cannot be
    // satisfied by the first column's 20.
    screen->handleSwipe(ui::SwipeGestureRecognizer::Left);
    ASSERT_TRUE(waitFor([&] { return screen->newsListArray().size() == 3; }));
    EXPECT_EQ(screen->newsNameLab()->text(), "外汇");
    screen->newsListTableView()->layoutIfNeeded();
    // The first item of this column was given a picture address in SetUp, and that selects the
    // cell class with an image.
    auto thumb = std::dynamic_pointer_cast<NewsCellWithImage>(screen->newsListTableView()->cellForRow({ 0, 0 }));
    ASSERT_TRUE(thumb);
    ASSERT_TRUE(uitest::writePNG(*window, pngPath("news-list.png")));
}

TEST_F(QVNewsViewTest, ReadRowsTurnGreyAndFavouritesComeFromTheDatabase)
{
    open();
    tapRow(1);
    ns::RunLoop::main().advance(1);  // presented
    auto article = screen->newsViewDetail();
    EXPECT_EQ(screen->presentedViewController(), article);
    EXPECT_EQ(article->newsId(), "NEWS_YAO_WEN-2");
    // The article is fetched after the screen is presented, so the page must have text before its
    // content is examined.
    ASSERT_TRUE(waitFor([&] { return !article->detailWebView()->pageText().empty(); }));

    // The article's page: the end notice gone, the brand-and-domain text
    // replaced, the bare brand name kept.
    const std::string& page = article->detailWebView()->content();
    // The searches run on the page's source and not on its drawn text, so a marker left anywhere
    // in the markup would be found too.
    EXPECT_EQ(page.find("本文结束"), std::string::npos);
    EXPECT_EQ(page.find("www.brenmoor.example"), std::string::npos);
    EXPECT_NE(page.find("Nolbury 讯"), std::string::npos);
    EXPECT_NE(page.find("Brenmoor 观察"), std::string::npos);

    // The star saves the favourite; twice leaves nothing.
    EXPECT_FALSE(article->isFavourite());
    article->collectionAction();
    EXPECT_TRUE(article->isFavourite());
    ASSERT_TRUE(uitest::writePNG(*window, pngPath("news-article.png")));
    article->backAction();
    ASSERT_TRUE(settle());
    ns::RunLoop::main().advance(1);
    EXPECT_TRUE(waitFor([&] { return !screen->presentedViewController(); }));
    EXPECT_TRUE(screen->isRead("NEWS_YAO_WEN-2"));
    auto names = stats().calls.names();
    // One page view was logged when the list opened and a second when it came back from under the
    // article.
    EXPECT_EQ(std::count(names.begin(), names.end(), "beginLogPageView"), 2);
    // Only the opened row has changed colour. The row above it was not opened and shows that the
    // grey belongs to the read article alone.
    EXPECT_EQ(newsCell(1)->titleLabel()->textColor(), ui::Color::gray());
    EXPECT_EQ(newsCell(0)->titleLabel()->textColor(), ui::Color::black());
    ASSERT_TRUE(uitest::writePNG(*window, pngPath("news-list-read.png")));

    // The favourites are read from the local database, so the list is checked straight away with
    // no wait for a reply. It holds the one article starred above.
    screen->newsLoadWithNewsIndex(14);
    ASSERT_EQ(screen->newsListArray().size(), 1u);
    EXPECT_EQ(screen->newsListTableView()->numberOfRows(0), 1) << "no load-more row";
    EXPECT_EQ(ns::stringForKey(screen->newsListArray()[0], "NewsColumn"), "NEWS_YAO_WEN");

    // Opened from the favourites: the saved column for the request, the
    // favourites' advert key.
    tapRow(0);
    EXPECT_EQ(article->newsColumn(), "NEWS_YAO_WEN");
    EXPECT_EQ(article->advertColumn(), "NEWS_SHOU_CANG");
    // The same action as before now takes the favourite away, because the article is already
    // saved. The database must then be empty.
    article->collectionAction();
    EXPECT_FALSE(article->isFavourite());
    EXPECT_TRUE(AFDbManager::dbManager()->newsCollectioSelectAll().empty());
}

TEST_F(QVNewsViewTest, ShareChoiceReachesTheSharingServiceWithTheSignedLink)
{
    // The panel offers its entries by the URL schemes that can be opened, so these must be set
    // before shareAction builds it.
    ns::Configuration::shared().set("application.openableURLSchemes", ns::Value::array({ "blipper", "mingle" }));
    auto article = std::make_shared<QVNewsViewDetail>();
    show(article);
    // The article gets only an id and a title, with no list behind it. The shared link has to be
    // built from the column and that id.
    article->initDataWithNewsColumn("NEWS_REMOTE_PUSH", { { "NewsID", "77" }, { "NewsTitle", "推送新闻" } });
    article->shareAction();
    auto panel = article->shareView();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->shareArray().size(), 3u);
    ASSERT_TRUE(uitest::writePNG(*window, pngPath("news-share.png")));
    auto entryLabel = uitest::findByText(panel->strip(), "微博");
    // Checks the whole chain from the label to its parent and the parent's third subview before
    // the next line indexes it. The label itself is not what takes the tap.
    ASSERT_TRUE(entryLabel && entryLabel->superview() && entryLabel->superview()->subviews().size() > 2);
    ASSERT_TRUE(uitest::tap(entryLabel->superview()->subviews()[2]));
    EXPECT_TRUE(panel->isHidden());
    auto& sharing = static_cast<RecordingSharing&>(*AppServices::shared().sharing());
    auto content = sharing.calls.last("setShareContent");
    ASSERT_TRUE(content);
    // The search stops at "time=", because the value after it is not fixed. The column and the id
    // before it must be exact.
    EXPECT_NE(content->args[0].find("/news/share/news.php?column=NEWS_REMOTE_PUSH&news_id=77&time="), std::string::npos);
    EXPECT_NE(content->args[0].find("\n@Brenmoor财经 "), std::string::npos);
    EXPECT_EQ(sharing.calls.last("shareOnPlatform")->args[0], "blipper");

    // A touch on the dim area above the strip hides the panel, sharing nothing.
    article->shareAction();
    auto dimmed = article->shareView();
    ASSERT_FALSE(dimmed->isHidden());
    // The first half of the test has already recorded sharing calls, so the total is compared
    // before and after the touch and not against zero.
    const std::size_t callsBefore = sharing.calls.calls().size();
    uitest::tap(*window, { 160, 40 });
    EXPECT_TRUE(dimmed->isHidden());
    EXPECT_EQ(sharing.calls.calls().size(), callsBefore);

    article->shareAction();
    auto moments = article->shareView();
    // This entry is found by its button's tag and not by its text, and its action is sent directly
    // to the button.
    for (const auto& view : moments->strip()->subviews())
        if (auto button = std::dynamic_pointer_cast<ui::Button>(view); button && button->tag() == 2)
            button->sendActionsForControlEvents(ui::Control::TouchUpInside);
    auto mingle = sharing.calls.last("setMingleMessage");
    ASSERT_TRUE(mingle);
    EXPECT_EQ(mingle->args[0], "4");
    EXPECT_NE(mingle->args[2].find("news_id=77"), std::string::npos);
    auto post = sharing.calls.last("postSNS");
    ASSERT_TRUE(post);
    EXPECT_NE(post->args[0].find("mgtimeline"), std::string::npos);
    EXPECT_NE(post->args[1].find("推送新闻"), std::string::npos);
}

TEST_F(QVNewsViewTest, SharePanelOffersOnlyInstalledApps)
{
    struct Case {
        std::vector<std::string> schemes;
        std::size_t rows;
    };
    // With both schemes there are three entries. The second scheme alone gives two, but the first
    // alone gives none, so the panel then shows the install hint and reports that it cannot share.
    for (const Case& c : { Case { { "blipper", "mingle" }, 3 }, Case { { "mingle" }, 2 }, Case { { "blipper" }, 0 } }) {
        ns::Value schemes = ns::Value::array();
        for (const auto& s : c.schemes)
            schemes.push_back(s);
        ns::Configuration::shared().set("application.openableURLSchemes", schemes);
        auto panel = std::make_shared<QVShareView>();
        panel->initView(1, 0);
        EXPECT_EQ(panel->shareArray().size(), c.rows);
        EXPECT_EQ(panel->isCanShare(), c.rows > 0);
        EXPECT_EQ(bool(uitest::findByText(panel->strip(), QVShareView::kInstallHint)), c.rows == 0);
        EXPECT_EQ(panel->frame().size, window->frame().size);
        // Each pass takes its panel off again, so the next one does not lie on top of it.
        panel->removeFromSuperview();
    }
    auto sideways = std::make_shared<QVShareView>();
    // With 2 as its first argument the panel is turned: its width is the window's height. With 1,
    // in the loop above, it matched the window's own size.
    sideways->initView(2, 0);
    EXPECT_EQ(sideways->frame().width(), window->frame().height());
    sideways->removeFromSuperview();
}

TEST_F(QVNewsViewTest, ChooserSaveKeepsTheOrderAndTheBarFollowsIt)
{
    auto chooser = std::make_shared<QVNewsItemsChooseController>();
    show(std::make_shared<ui::ViewController>());
    navigation->pushViewController(chooser, false);
    // A column's reorder handle dragged up or down by `dy` points, the
    // list scrolled to its end first.
    auto dragColumn = [&](const std::shared_ptr<ui::TableView>& table, const ui::IndexPath& row, double dy) {
        table->layoutIfNeeded();
        table->scrollToRow({ 0, 14 }, ui::TableView::ScrollPosition::Bottom, false);
        auto cell = table->cellForRow(row);
        // An empty handle area means the row may not be moved. Returning false lets the
        // ASSERT_TRUE at the call report it, where dragging from an empty rectangle would only do
        // nothing.
        if (!cell || cell->reorderControlRect().isEmpty())
            return false;
        ui::Point from = cell->convertPointToWindow(cell->reorderControlRect().mid());
        uitest::drag(*window, from, { from.x, from.y + dy });
        return true;
    };
    auto table = chooser->itemsTableView();
    table->layoutIfNeeded();
    EXPECT_TRUE(table->cellForRow({ 0, 0 })->reorderControlRect().isEmpty()) << "the first column has no handle";
    const ns::Value& kinds = AFNewsData::newsKindArray();
    // 收藏 down into the hidden columns, the column above it up three rows.
    ASSERT_TRUE(dragColumn(table, { 0, 14 }, 44));
    // With the favourites gone the shown rows run from 0 to 13. Row 13 goes up three rows of 44
    // points and lands at 10, which pushes the column that was there down to 11. The two checks on
    // kinds[13] and kinds[10] follow from this.
    ASSERT_TRUE(dragColumn(table, { 0, 13 }, -3 * 44));
    EXPECT_EQ(chooser->newsUnchooseItemsArray(), ns::Value::array({ "NEWS_SHOU_CANG" }));
    ASSERT_EQ(chooser->newsItemsArray().size(), 14u);
    EXPECT_EQ(chooser->newsItemsArray()[10], kinds[13]);
    EXPECT_EQ(chooser->newsItemsArray()[11], kinds[10]);

    // Back leaves nothing saved; save keeps it.
    chooser->backBtn();
    EXPECT_EQ(QVNewsItemsChooseController::shownColumns(), AFNewsData::newsKindArray());
    // Gone from the window once it has slid out, so the next fingers land
    // on the next screen.
    ns::RunLoop::main().advance(1);
    ASSERT_FALSE(chooser->view()->window());
    auto again = std::make_shared<QVNewsItemsChooseController>();
    navigation->pushViewController(again, false);
    // The same two moves in the other order. Row 14 is still the favourites after the first drag,
    // because moving row 13 up to 10 shifts only rows 10 to 13.
    ASSERT_TRUE(dragColumn(again->itemsTableView(), { 0, 13 }, -3 * 44));
    ASSERT_TRUE(dragColumn(again->itemsTableView(), { 0, 14 }, 44));
    again->save();
    ns::Value shown = QVNewsItemsChooseController::shownColumns();
    // Read through the static function, which gives the saved list without any chooser, just as a
    // new screen would get it.
    ASSERT_EQ(shown.size(), 14u);
    EXPECT_EQ(shown[10], kinds[13]);

    // A corrupt saved list falls back to the fixed columns.
    ns::UserDefaults::standard().setObject(ns::Value::array({ 7, "NOPE" }), QVNewsItemsChooseController::kShownKey);
    EXPECT_EQ(QVNewsItemsChooseController::shownColumns(), AFNewsData::newsKindArray());
    // Replaces the corrupt list with the good one, so the bar opened below has a saved order to
    // follow.
    QVNewsItemsChooseController::saveColumns(shown, ns::Value::array({ "NEWS_ZHI_BO" }));

    // After a restart the store is read back from its file.
    ns::UserDefaults::resetStandard();
    open();
    EXPECT_EQ(screen->columnArray(), shown);
    EXPECT_EQ(uitest::findAllOfClass<ui::Button>(screen->typeScrollView()).size(), 14u);
}

TEST_F(QVNewsViewTest, PushedArticleOpensByIdAsScreenAndAsPanel)
{
    news.setArticle("NEWS_REMOTE_PUSH", "88", kArticle);
    show(std::make_shared<ui::ViewController>());
    // The factory passed in is what supplies the article screen when a push arrives, so the
    // presented controller can be cast to the article class.
    SharedActions actions(navigation, nullptr, [] { return std::make_shared<QVNewsViewDetail>(); });
    actions.apnsHandle({ { "NewsID", "88" }, { "NewsTitle", "推送新闻" }, { "NewsTime", "2015-06-02 08:30" } });
    auto article = std::dynamic_pointer_cast<QVNewsViewDetail>(navigation->presentedViewController());
    ASSERT_TRUE(article);
    EXPECT_EQ(article->newsColumn(), "NEWS_REMOTE_PUSH");
    ASSERT_TRUE(waitFor([&] { return !article->detailWebView()->pageText().empty(); }));
    EXPECT_TRUE(article->detailWebView()->pageText().starts_with("美联储维持利率不变"))
        << article->detailWebView()->pageText();
    // Its favourite keeps the pushed column and no thumbnail.
    article->collectionAction();
    ns::Value saved = AFDbManager::dbManager()->newsCollectioSelectAll();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(ns::stringForKey(saved[0], "NewsColumn"), "NEWS_REMOTE_PUSH");
    EXPECT_EQ(ns::stringForKey(saved[0], "FirstColImage"), "");

    auto panel = std::make_shared<NewsView>();
    panel->initView();
    EXPECT_EQ(panel->frame(), (ui::Rect { 20, 70, 280, 428 }));
    panel->newsContentWithId("88");
    EXPECT_TRUE(panel->loading()->isAnimating());
    // Two waits, because the page's content is set before it is drawn: the first ends when the
    // source is in the web view, the second when the page has text. The spinner must have stopped
    // by the first.
    ASSERT_TRUE(waitFor([&] { return panel->newsWebView()->content().find("美联储") != std::string::npos; }));
    EXPECT_FALSE(panel->loading()->isAnimating());
    ASSERT_TRUE(waitFor([&] { return !panel->newsWebView()->pageText().empty(); })) << "drawn as a page";
    ASSERT_TRUE(uitest::writePNG(*window, pngPath("news-pushed.png")));
    panel->closeButAction();
    // Closing takes the panel out of its parent. The object itself lives on in the test's pointer,
    // so it can still be asked.
    EXPECT_FALSE(panel->superview());
}

// Escape closes the share panel over an article as a tap beside its strip
// does (the panel covers the article's back button), and only then goes
// back from the article; it closes the pushed news pop-up as its close
// button does, and goes back from nothing beneath it.
TEST_F(QVNewsViewTest, EscapeClosesTheSharePanelAndTheNewsPopUp)
{
    news.setArticle("NEWS_REMOTE_PUSH", "88", kArticle);
    show(std::make_shared<ui::ViewController>());
    // At a scale of 1 the content has the window's own size, so no scaling comes between the
    // desktop events and the window's points.
    desktop::EventTranslator input(window, desktop::ContentFit::atScale(window->bounds().size, 1));
    // Returns whether the key was used, so each call can also check that Escape was taken by
    // something.
    auto escape = [&] { return input.handle(testsupport::keyDown(SDLK_ESCAPE)); };
    SharedActions actions(navigation, nullptr, [] { return std::make_shared<QVNewsViewDetail>(); });
    actions.apnsHandle({ { "NewsID", "88" }, { "NewsTitle", "推送新闻" }, { "NewsTime", "2015-06-02 08:30" } });
    auto article = std::dynamic_pointer_cast<QVNewsViewDetail>(navigation->presentedViewController());
    ASSERT_TRUE(article);
    ASSERT_TRUE(waitFor([&] { return !article->detailWebView()->pageText().empty(); }));

    article->shareAction();
    auto panel = article->shareView();
    ASSERT_FALSE(panel->isHidden());
    EXPECT_TRUE(escape());
    EXPECT_TRUE(panel->isHidden());
    // The article must still be presented after the first Escape. A single key press that closed
    // both the panel and the article would fail here.
    EXPECT_EQ(navigation->presentedViewController(), article) << "went back under the panel";
    EXPECT_TRUE(escape());
    // The dismissal is animated, so the clock is moved on by one full transition before the
    // article is expected to be gone.
    ns::RunLoop::main().advance(ui::ViewController::kTransitionDuration);
    EXPECT_FALSE(navigation->presentedViewController());

    auto popUp = std::make_shared<NewsView>();
    popUp->initView();
    popUp->newsContentWithId("88");
    ASSERT_TRUE(waitFor([&] { return !popUp->newsWebView()->pageText().empty(); }));
    // A screen is pushed so that there is something to go back from. Without it, an Escape that
    // reached the navigation by mistake would leave no trace.
    auto pushed = std::make_shared<ui::ViewController>();
    navigation->pushViewController(pushed, false);
    EXPECT_TRUE(escape());
    EXPECT_FALSE(popUp->superview());
    EXPECT_EQ(navigation->topViewController(), pushed) << "went back under the pop-up";
}

TEST_F(QVNewsViewTest, AnArticleTheServerCannotGiveSaysSo)
{
    // The fault is set before the article is opened, so its very first request fails and there is
    // no earlier page that could remain on view.
    news.setFault(fakes::FakePeer::Fault::Fail);
    show(std::make_shared<ui::ViewController>());
    SharedActions actions(navigation, nullptr, [] { return std::make_shared<QVNewsViewDetail>(); });
    actions.apnsHandle({ { "NewsID", "88" }, { "NewsTitle", "推送新闻" }, { "NewsTime", "2015-06-02 08:30" } });
    auto article = std::dynamic_pointer_cast<QVNewsViewDetail>(navigation->presentedViewController());
    ASSERT_TRUE(article);
    ASSERT_TRUE(waitFor([&] { return uitest::topAlert() != nullptr; }));
    EXPECT_EQ(uitest::topAlert()->message(), AppViewController::kNetworkFailure);
    EXPECT_TRUE(article->detailWebView()->pageText().empty());
    uitest::topAlert()->clickButtonAtIndex(0);
}

TEST_F(QVNewsViewTest, PanelPageFromTheArticlesXml)
{
    // The title holds an escaped < and the content starts with two line breaks, so one document
    // covers decoding, escaping and the trimming of the start.
    auto page = NewsView::pageFromArticleXml("<root><NewsTime>2015-06-02 08:30</NewsTime><NewsTitle>A&lt;B 上涨</NewsTitle>"
                                             "<NewsContent><![CDATA[<br><br>第一段<br><br>第二段]]></NewsContent>"
                                             "<author>x</author></root>");
    ASSERT_TRUE(page);
    EXPECT_NE(page->find("A&lt;B 上涨"), std::string::npos) << "the decoded title is escaped again for the page";
    std::string indent = "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";
    // The two leading breaks are gone, and the first paragraph follows the heading's closing tag
    // directly. Each paragraph gets eight non-breaking spaces in front, while the breaks between
    // the two stay.
    EXPECT_NE(page->find("</div>" + indent + "第一段<br><br> " + indent + "第二段</body>"), std::string::npos) << *page;
    EXPECT_NE(page->find("Brenmoor网</span> 2015-06-02 08:30"), std::string::npos);
    // Text that is not XML gives no page at all, not an empty one, so a caller can tell the two
    // cases apart.
    EXPECT_FALSE(NewsView::pageFromArticleXml("not xml"));
}

TEST_F(QVNewsViewTest, ArticleTreatmentOnPagesWithAndWithoutTheMarkers)
{
    struct Case {
        std::string page;
        std::string treated;
    };
    const std::string notice = "(本文结束 来自: Brenmoor网 www.brenmoor.example)";
    const std::string brand = "Brenmoor网 www.brenmoor.example";
    // The cases cover an empty page, a page without markers, two notices in a row, and the brand
    // text at both ends. The last one is a single letter short of the brand text and must stay
    // untouched, since only a full match is replaced.
    for (const Case& c : { Case { "", "" }, Case { "<p>没有标记</p>", "<p>没有标记</p>" },
             Case { notice + notice + "尾", "尾" }, Case { brand + "与" + brand, "Nolbury与Nolbury" },
             Case { "Brenmoor网 www.brenmoor.exampl", "Brenmoor网 www.brenmoor.exampl" } })
        EXPECT_EQ(QVNewsViewDetail::treatedArticle(c.page), c.treated) << c.page;

    // Without configured texts nothing is replaced.
    ns::Configuration::shared().set("news.articleEndNotice", "");
    ns::Configuration::shared().set("news.brandDomainText", "");
    // An empty search text is found at every position of a string, so the treatment has to pass it
    // over and give the page back as it was.
    EXPECT_EQ(QVNewsViewDetail::treatedArticle("<p>x</p>"), "<p>x</p>");
}

TEST_F(QVNewsViewTest, ChooserDeleteTakesAColumnOffTheScreen)
{
    auto chooser = std::make_shared<QVNewsItemsChooseController>();
    show(chooser);
    auto table = chooser->itemsTableView();
    table->layoutIfNeeded();
    // The row's red minus, then its "删除".
    auto deleteRow = [&](const ui::IndexPath& row) {
        table->scrollToRow(row, ui::TableView::ScrollPosition::Middle, false);
        auto cell = table->cellForRow(row);
        // A row without an editing control cannot be deleted. The false returned here is what the
        // check on the first column expects.
        if (!cell || cell->editingControlRect().isEmpty())
            return false;
        uitest::tap(*window, cell->convertPointToWindow(cell->editingControlRect().mid()));
        auto button = cell->deleteConfirmationButton();
        // The minus only brings up the confirmation, and the row goes when that button is tapped.
        // The lambda succeeds only if the button exists, carries the right title and takes the
        // tap.
        return button && button->currentTitle() == "删除" && uitest::tap(*button);
    };
    EXPECT_FALSE(deleteRow({ 0, 0 })) << "the first column stays";
    // The first column is refused here as well, where the edit is committed on the table directly
    // and no control is involved.
    EXPECT_FALSE(table->userCommitsEditing({ 0, 0 }));
    ASSERT_TRUE(deleteRow({ 0, 1 }));
    EXPECT_EQ(chooser->newsItemsArray().size(), 14u);
    const auto& shown = chooser->newsItemsArray();
    EXPECT_EQ(std::find(shown.begin(), shown.end(), ns::Value("NEWS_ZHI_BO")), shown.end());
    // Paths are section and row: the third shown column goes to the top of the hidden section. The
    // shown list falls from 14 to 13, and the deletion that follows leaves that count alone.
    EXPECT_TRUE(table->userMovesRow({ 0, 2 }, { 1, 0 }));
    ASSERT_TRUE(deleteRow({ 1, 0 }));
    EXPECT_TRUE(chooser->newsUnchooseItemsArray().empty()) << "gone, not back among the shown";
    EXPECT_EQ(chooser->newsItemsArray().size(), 13u);
    EXPECT_EQ(table->numberOfRows(1), 0);

    // The picture: the minus on each row but the first, one "删除" offered.
    table->scrollToRow({ 0, 0 }, ui::TableView::ScrollPosition::Top, false);
    // A single tap on the minus leaves the confirmation open, which is the state the picture is to
    // show. Nothing is deleted.
    auto cell = table->cellForRow({ 0, 2 });
    uitest::tap(*window, cell->convertPointToWindow(cell->editingControlRect().mid()));
    ASSERT_TRUE(cell->deleteConfirmationButton());
    ASSERT_TRUE(uitest::writePNG(*window, pngPath("news-chooser.png")));
}

}  // namespace

// The news screen keeps one article screen for every article: once
// dismissed it lets its article go (a page of 1 MB holds over a hundred
// megabytes), with a request still on its way; opened again, the article
// shows whole.
TEST_F(QVNewsViewTest, AnArticleLeftLetsItsPageGoAndShowsWholeWhenOpenedAgain)
{
    open();
    // Taken once and used for both passes and the last opening, because the news screen uses this
    // same object again.
    auto article = screen->newsViewDetail();
    for (const bool shown : { true, false }) {
        SCOPED_TRACE(shown ? "left once shown" : "left before its reply");
        // Counted before the tap, so the second pass can wait for one request more and know that
        // its own is on the way.
        const std::size_t asked = news.requests("/news/newsDetail.aspx").size();
        // The stalled server takes the request but holds back its reply, so the article is left
        // while it is still waiting.
        if (!shown)
            news.setFault(fakes::FakePeer::Fault::Stall);
        tapRow(1);
        ns::RunLoop::main().advance(1);  // presented
        if (shown)
            ASSERT_TRUE(waitFor([&] { return !article->detailWebView()->pageText().empty(); }));
        else
            ASSERT_TRUE(waitFor([&] { return news.requests("/news/newsDetail.aspx").size() > asked; }));
        article->backAction();
        ns::RunLoop::main().advance(1);
        ASSERT_TRUE(waitFor([&] { return !screen->presentedViewController(); }));
        // The held reply is let go only after the dismissal. The test then waits until all is
        // idle, so a late reply that still filled the page would show up in the checks below.
        news.setFault(fakes::FakePeer::Fault::None);
        news.release();
        ASSERT_TRUE(waitUntilIdle(30));
        EXPECT_EQ(article->detailWebView()->content(), "");
        EXPECT_EQ(article->detailWebView()->pageText(), "");
        // Counts the live pages in the whole program, so a page kept by something other than the
        // web view would be noticed too.
        EXPECT_LE(ui::WebPage::alive(), 1u) << "the blank page only";
    }
    tapRow(1);
    ns::RunLoop::main().advance(1);
    ASSERT_TRUE(waitFor([&] { return !article->detailWebView()->pageText().empty(); }));
    const std::string text = article->detailWebView()->pageText();
    EXPECT_TRUE(text.starts_with("美联储维持利率不变")) << text;
    // The first check looks at the start of the text and this one at a phrase from the last
    // paragraph, so a page cut short would fail.
    EXPECT_NE(text.find("市场反应平稳"), std::string::npos) << text;
}

// A screen the article presents over itself (sharing's sign-in or send
// sheet) covers it, and the article is still there when that goes: only its
// own dismissal lets the page go.
TEST_F(QVNewsViewTest, AnArticleCoveredByAScreenItPresentedIsWholeWhenItComesBack)
{
    open();
    auto article = screen->newsViewDetail();
    tapRow(1);
    ns::RunLoop::main().advance(1);  // presented
    ASSERT_TRUE(waitFor([&] { return !article->detailWebView()->pageText().empty(); }));
    const std::string text = article->detailWebView()->pageText();

    auto sheet = std::make_shared<ui::ViewController>();
    // Presented by the article itself and not by the news screen. The article is covered in the
    // same way as when it is left, but it is not being dismissed.
    article->presentViewController(sheet, false);
    ns::RunLoop::main().advance(1);
    ASSERT_EQ(article->presentedViewController(), sheet);
    // Without this the test could pass for the wrong reason: if the sheet did not hide the
    // article, nothing would have tempted it to drop its page.
    ASSERT_FALSE(article->isVisible()) << "the sheet covers the article";
    sheet->dismissViewController(false);
    ns::RunLoop::main().advance(1);
    ASSERT_TRUE(waitUntilIdle(30));
    EXPECT_FALSE(article->presentedViewController());
    // Compared with the text taken before the sheet came up, so a page that is blank or only
    // partly back fails.
    EXPECT_EQ(article->detailWebView()->pageText(), text);
}
