// The web view stand-in reports a load to its delegate as the platform does,
// fetches over the network by default and through an injected fetcher in
// its place.
#include "platform/foundation/AddressSanitizer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/RasterContext.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/net/URLError.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageMakingBudgetTestAccess.h"
#include "platform/web/WebPageMakingMemory.h"
#include "platform/web/WebPageMakingMemoryTestAccess.h"
#include "platform/web/WebPageMakingPool.h"
#include "platform/web/WebPageMakingPoolTestAccess.h"
#include "platform/web/WebPageTestAccess.h"
#include "platform/web/WebPressIndexTestAccess.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewTestAccess.h"
#include "platform/web/WebViewTesting.h"
#include "tests/fakes/FakeHttpServer.h"

#include "tests/support/HeldMaking.h"
#include "tests/support/HostileArticle.h"
#include "tests/support/LongForm.h"
#include "tests/support/MainLoopTest.h"
#include "tests/support/OrdinaryArticles.h"
#include "tests/support/Repeated.h"
#include "tests/support/ResidentMemory.h"
#include "tests/support/ScopedMainLoopTimer.h"
#include "tests/support/ScopedMainThreadLayout.h"
#include "tests/support/WebPagesFreed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

using namespace ui;
using Log = std::vector<std::string>;
using fakes::FakeHttpServer;
using testsupport::repeated;

namespace {

class Recorder : public WebViewDelegate {
public:
    Log log;
    bool shouldStartLoad(WebView&, const std::string& url, WebViewNavigationType) override
    {
        log.push_back("should start " + url);
        return url.find("blocked") == std::string::npos;
    }
    void webViewDidStartLoad(WebView&) override { log.push_back("did start"); }
    void webViewDidFinishLoad(WebView& view) override { log.push_back("did finish " + view.content()); }
    void didFailLoad(WebView&, const ns::Error& error) override { log.push_back("did fail " + std::to_string(error.code())); }
};

class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        web->setDelegate(recorder);
        // The slow pages of the tests of other things (list items deep in
        // tables) are given up at their work: they are given what they need
        // (the bounds' own tests set theirs).
        WebViewTestAccess::setPageMakingWork(100'000'000);
    }
    void TearDown() override
    {
        WebViewTestAccess::setPageMakingWork(0);
        WebView::setPageMakingTimeout(-1);
        WebView::setFetcher(nullptr);
        heldFetch = nullptr;
        testsupport::letGoOfWebPages(web);
    }

    void runLoop()
    {
        // Pages are made on another thread: until nothing is left to do.
        testsupport::waitUntilIdle();
    }

    // The fetcher answers nothing and notes each URL it is asked for.
    const Log& fetchesAsked()
    {
        WebView::setFetcher([this](const std::string& url, WebView::FetchCompletion) -> WebView::CancelFetch {
            fetchedURLs.push_back(url);
            return nullptr;
        });
        return fetchedURLs;
    }

    // The fetcher keeps each request's completion for the test to answer
    // when it chooses (the last request's; none yet until one is made).
    WebView::FetchCompletion& fetchesHeld()
    {
        heldFetch = nullptr;
        WebView::setFetcher([this](const std::string&, WebView::FetchCompletion done) -> WebView::CancelFetch {
            heldFetch = std::move(done);
            return nullptr;
        });
        return heldFetch;
    }

    // Shows `html`, a page with a text field "q", in `window`, and taps the
    // field; the page is laid out again away from the main loop however
    // fast this machine lays it out (while the test's SlowLayouts lives).
    void showSlowPageAndTapItsField(
        Window& window, const std::string& html, const WebPage*& shown, std::optional<Rect>& field)
    {
        window.addSubview(web);
        web->loadHTMLString(html, "http://127.0.0.1/article");
        ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
        // Its images (none answered) placed, by a layout that may be away.
        ASSERT_TRUE(testsupport::waitUntilIdle(60));
        window.layoutIfNeeded();
        ASSERT_TRUE(web->page());
        shown = web->page();
        field = web->textFieldFrame("q");
        ASSERT_TRUE(field);
        ui::testing::tap(window, web->convertPointToWindow(field->mid()));
    }

    // Types into the search field, scrolls down and takes the view off
    // screen, as when another tab is chosen.
    void typeScrollAndLeave()
    {
        ASSERT_TRUE(ui::testing::tapWebField(*web, "q"));
        ASSERT_TRUE(ui::testing::type(web, "金价"));
        web->setContentOffset({ 0, 2000 });
        web->removeFromSuperview();
    }

    // Narrows the shown view to 300 points, whose page is then laid out
    // again away, and waits for a page to be shown again (the new layout, or
    // the page as it was where the layout was given up).
    void narrowAndWaitForAPageShown(Window& window, double seconds)
    {
        web->setFrame({ 0, 0, 300, 400 });
        web->layoutSubviews();
        ASSERT_EQ(web->page(), nullptr) << "away";
        ASSERT_TRUE(testsupport::waitFor(
            [&] {
                window.layoutIfNeeded();
                return web->page() != nullptr;
            },
            seconds));
        ASSERT_TRUE(testsupport::waitUntilIdle(60));
        window.layoutIfNeeded();
    }

    // Three tabs of `tabBytes` off screen, each making its page again (held
    // until it is given up), and a page of `shownBytes` asked on screen with
    // `roomBeside` what the tabs hold (0: the process's own memory): shown.
    void tabsMakingAgainAndAPageShown(std::size_t tabBytes, std::size_t shownBytes, std::int64_t roomBeside);

    // The texts the view draws.
    Log drawnTexts()
    {
        Log texts;
        for (const auto& operation : ui::testing::record(*web)->operations(cg::Operation::Kind::DrawText))
            texts.push_back(operation.layout->text());
        return texts;
    }

    std::shared_ptr<WebView> web = std::make_shared<WebView>(Rect { 0, 0, 320, 400 });
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    Log fetchedURLs;
    WebView::FetchCompletion heldFetch;
};

}  // namespace

TEST_F(WebViewTest, ALoadGoesThroughTheFetcherAndReportsItsEnd)
{
    WebView::setFetcher([](const std::string& url, WebView::FetchCompletion done) -> WebView::CancelFetch {
        if (url.find("missing") != std::string::npos)
            done(std::nullopt, ns::Error(ns::Error::kURLDomain, -1100));
        else
            done(WebView::Page { "<p>新闻</p>", "text/html", "gbk" }, ns::Error());
        return nullptr;
    });

    web->loadRequest("http://127.0.0.1/news/1");
    EXPECT_EQ(recorder->log, (Log { "should start http://127.0.0.1/news/1" }));
    EXPECT_TRUE(web->isLoading());
    runLoop();
    EXPECT_EQ(web->mimeType(), "text/html");
    EXPECT_EQ(web->textEncodingName(), "gbk");
    web->loadRequest("http://127.0.0.1/missing");
    web->loadRequest("http://127.0.0.1/blocked");
    runLoop();
    EXPECT_EQ(recorder->log, (Log { "should start http://127.0.0.1/news/1", "did start", "did finish <p>新闻</p>",
                                 "should start http://127.0.0.1/missing", "should start http://127.0.0.1/blocked",
                                 "did start", "did fail -1100" }));
    EXPECT_EQ(web->url(), "http://127.0.0.1/missing");
    EXPECT_FALSE(web->isLoading());
}

TEST_F(WebViewTest, StoppingOrReplacingALoadCancelsItsFetch)
{
    std::vector<std::string> cancelled;
    WebView::setFetcher([&](const std::string& url, WebView::FetchCompletion) -> WebView::CancelFetch {
        return [&cancelled, url] { cancelled.push_back(url); };
    });

    web->loadRequest("http://127.0.0.1/a");
    runLoop();
    web->loadRequest("http://127.0.0.1/b");
    runLoop();
    web->stopLoading();
    web->stopLoading();
    EXPECT_EQ(cancelled, (Log { "http://127.0.0.1/a", "http://127.0.0.1/b" }));
    EXPECT_FALSE(web->isLoading());
}

TEST_F(WebViewTest, AnHTMLStringFinishesWithoutAFetch)
{
    web->loadHTMLString("<h1>策略</h1>", "http://127.0.0.1/");
    web->loadHTMLString("<h1>最新</h1>");  // replaces the first before it starts
    runLoop();
    EXPECT_EQ(recorder->log, (Log { "should start http://127.0.0.1/", "should start about:blank", "did start",
                                 "did finish <h1>最新</h1>" }));
    EXPECT_EQ(web->mimeType(), "text/html");
}

// A page given rather than fetched is made again from what was given: its
// body as given (in its own charset), and the same page.
TEST_F(WebViewTest, AGivenPageReloadedIsMadeAgainFromItsBody)
{
    struct Given {
        std::string body;
        std::string charset;
        std::string shown;
    };
    for (const Given& given : { Given { "<p>最新 策略</p>", "", "最新 策略" },
             Given { "<p>caf\xE9 cr\xE8me</p>", "iso-8859-1", "caf\xC3\xA9 cr\xC3\xA8me" } }) {
        SCOPED_TRACE(given.shown);
        web->loadData(std::vector<std::uint8_t>(given.body.begin(), given.body.end()), "text/html", given.charset,
            "http://127.0.0.1/given");
        ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 30));
        ASSERT_TRUE(web->page());
        EXPECT_EQ(web->page()->text(), given.shown);
        web->reload();
        ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 30));
        EXPECT_EQ(web->content(), given.body);
        ASSERT_TRUE(web->page());
        EXPECT_EQ(web->page()->text(), given.shown);
    }
}

TEST_F(WebViewTest, TheNetworkLoadsPagesAndErrorPagesButFailsWithoutAnAnswer)
{
    FakeHttpServer server;
    server.on("GET", "/page", FakeHttpServer::Reply("<p>行情</p>").type("text/html; charset=UTF-8"));
    server.on("GET", "/gone", FakeHttpServer::Reply("<p>gone</p>", 404).type("text/html"));
    FakeHttpServer stopped;
    std::string refused = stopped.url("/page");
    stopped.stop();

    const struct {
        std::string url;
        std::string ending;  // the delegate's last word
        std::string mimeType;
        std::string textEncodingName;
    } cases[] = {
        { server.url("/page"), "did finish <p>行情</p>", "text/html", "utf-8" },
        // The platform shows an error page as a page.
        { server.url("/gone"), "did finish <p>gone</p>", "text/html", "" },
        { refused, "did fail " + std::to_string(net::URLError::CannotConnectToHost), "", "" },
        { "file:///etc/hostname", "did fail " + std::to_string(net::URLError::UnsupportedURL), "", "" },
        { "not a url", "did fail " + std::to_string(net::URLError::BadURL), "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        recorder->log.clear();
        web->loadRequest(c.url);
        ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return !web->isLoading(); }, 30));
        EXPECT_EQ(recorder->log, (Log { "should start " + c.url, "did start", c.ending }));
        EXPECT_EQ(web->mimeType(), c.mimeType);
        EXPECT_EQ(web->textEncodingName(), c.textEncodingName);
    }
    EXPECT_EQ(server.requests("/page").size(), 1u);
}

TEST_F(WebViewTest, AFailedLoadShowsTheFailureMessageNotItsAddressAndATapLoadsItAgain)
{
    const std::string message = "网络请求异常，请稍后再试!";
    bool down = true;
    WebView::setFetcher([&](const std::string& url, WebView::FetchCompletion done) -> WebView::CancelFetch {
        if (url.ends_with("/loop"))
            done(WebView::Page { "", "text/html", "", url }, ns::Error());
        else if (url.ends_with("/moved"))
            done(WebView::Page { "", "text/html", "", "http://127.0.0.1/blocked" }, ns::Error());
        else if (url.ends_with(".png"))
            done(WebView::Page { "\x89PNG", "image/png", "" }, ns::Error());
        else if (down)
            done(std::nullopt, net::URLError::make(net::URLError::CannotConnectToHost, url));
        else
            done(WebView::Page { "<p>策略</p>", "text/html", "utf-8" }, ns::Error());
        return nullptr;
    });
    web->setFailureMessage(message);
    const struct {
        std::string url;
        bool failed;
    } cases[] = {
        { "http://127.0.0.1/index.php?m=wap&a=jycl", true },
        { "http://127.0.0.1/loop", true },  // too many redirects
        // A redirect the delegate refused is its own choice.
        { "http://127.0.0.1/moved", false },
        // Content that is not text shows its address.
        { "http://127.0.0.1/logo.png", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        web->loadRequest(c.url);
        runLoop();
        EXPECT_EQ(web->loadFailed(), c.failed);
        Log drawn = drawnTexts();
        EXPECT_EQ(std::ranges::count(drawn, message), c.failed ? 1 : 0);
        if (c.failed) {
            EXPECT_EQ(drawn, Log { message });
        }
    }
    EXPECT_EQ(drawnTexts(), Log { "http://127.0.0.1/logo.png" });

    // Without a message a failed view stays blank.
    web->setFailureMessage("");
    web->loadRequest("http://127.0.0.1/index.php?m=wap&a=jycl");
    runLoop();
    ASSERT_TRUE(web->loadFailed());
    EXPECT_EQ(drawnTexts(), Log {});

    // Once the server answers, a tap loads the same address again.
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
    window->addSubview(web);
    down = false;
    recorder->log.clear();
    ASSERT_TRUE(ui::testing::tap(*web));
    runLoop();
    EXPECT_EQ(recorder->log,
        (Log { "should start http://127.0.0.1/index.php?m=wap&a=jycl", "did start", "did finish <p>策略</p>" }));
    EXPECT_FALSE(web->loadFailed());
    EXPECT_EQ(web->pageText(), "策略");
}

namespace {

// An article of about `bytes`, as a news site's: slow enough to make that
// the main loop would notice it.
std::string longArticle(std::size_t bytes)
{
    std::string html = "<html><head><style>p{margin:6px 0}.up{color:#d32f2f}</style></head><body>";
    for (int n = 1; html.size() < bytes; ++n)
        html += "<p>本周国际黄金震荡上行，周五收于 <b>1275." + std::to_string(n % 100)
            + "</b> 美元/盎司，<span class=up>涨 1.2%</span>。美元指数回落，Fed watchers expect a cut.</p>";
    return html + "</body></html>";
}

// Every layout of a page after its first counts as too slow for the main
// loop while it lives: the slow path is taken on any machine.
class SlowLayouts : public testsupport::ScopedMainThreadLayout {
public:
    SlowLayouts()
        : ScopedMainThreadLayout(kEveryLayoutAway)
    {
    }
};

}  // namespace

TEST_F(WebViewTest, APageIsMadeAwayFromTheMainLoopWhichKeepsTurning)
{
    // A timer of 100 ms on the main loop while a page of 1 MB is made. Made
    // on the main loop, the page would keep the timer from firing until it
    // is done; made away from it, the timer fires meanwhile. Turns are
    // counted, not timed, so a loaded machine cannot fail it.
    int ticksWhileMaking = 0;
    testsupport::ScopedMainLoopTimer timer(0.1, [&] {
        if (web->isLoading())
            ++ticksWhileMaking;
    });
    web->loadHTMLString(longArticle(1024 * 1024), "http://127.0.0.1/article");
    EXPECT_TRUE(web->isLoading());
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
    timer.cancel();
    ASSERT_TRUE(web->page());
    EXPECT_GT(web->page()->height(), 10000);
    EXPECT_EQ(recorder->log.back().substr(0, 10), "did finish");
    EXPECT_GE(ticksWhileMaking, 2);
}

// One paragraph of 1 MB, under the page's own bounds: made whole and its
// first lines drawn, not given up. One-letter words are the most pieces a
// byte of text brings.
TEST_F(WebViewTest, AMegabyteOfOneParagraphIsMadeAndShown)
{
    WebViewTestAccess::setPageMakingWork(0);
    web->setFailureMessage("加载失败，点击重试");
    const struct {
        const char* shape;
        std::string word;
    } cases[] = {
        { "one-letter words", "a " },
        { "news words", "Gold held its gains as the dollar eased " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        const std::string words = repeated(c.word, 1024 * 1024 / c.word.size());
        web->loadHTMLString("<p>" + words + "end</p>", "http://127.0.0.1/words");
        ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 120));
        EXPECT_FALSE(web->loadFailed());
        ASSERT_TRUE(web->page());
        const std::string text = web->pageText();
        EXPECT_EQ(std::ranges::count(text, ' '), std::ranges::count(words, ' '));
        EXPECT_TRUE(text.ends_with(" end")) << text.substr(text.size() - std::min<std::size_t>(text.size(), 20));
        const Log drawn = drawnTexts();
        ASSERT_FALSE(drawn.empty());
        EXPECT_TRUE(drawn.front().starts_with(c.word.substr(0, c.word.find(' ')))) << drawn.front();
    }
}

TEST_F(WebViewTest, APageNotMadeInTimeFailsWithTheFailureMessageAndGoes)
{
    const std::size_t alive = WebPage::alive();
    WebView::setPageMakingTimeout(0.05);
    web->setFailureMessage("加载失败，点击重试");
    web->loadHTMLString(longArticle(2 * 1024 * 1024), "http://127.0.0.1/article");
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
    WebView::setPageMakingTimeout(-1);
    EXPECT_TRUE(web->loadFailed());
    EXPECT_EQ(web->page(), nullptr);
    EXPECT_EQ(recorder->log.back(), "did fail -1001");
    EXPECT_EQ(drawnTexts(), (Log { "加载失败，点击重试" }));
    // The making stops at its next allocation where a making may stop,
    // and what it made goes.
    ASSERT_TRUE(testsupport::waitUntilIdle(60));
    EXPECT_EQ(WebPage::alive(), alive);
    // A new load after it is made as usual.
    web->loadHTMLString("<p>新闻</p>", "http://127.0.0.1/next");
    runLoop();
    ASSERT_TRUE(web->page());
    EXPECT_EQ(web->pageText(), "新闻");
}

TEST_F(WebViewTest, APagePastItsMakingBudgetFailsAtOnceWithTheFailureMessage)
{
    // A grid of 6 million cells (640 MB) that the bounds do not price: given
    // up past its budget, the load fails then, not at the time-out (60 s
    // here), and what was made goes.
    const std::size_t alive = WebPage::alive();
    web->setFailureMessage("加载失败，点击重试");
    web->loadHTMLString("<table><tr>" + repeated("<td colspan=20>x", 60) + repeated("<tr><td>x", 5000) + "</table>",
        "http://127.0.0.1/grid");
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 30)) << "the load hangs";
    EXPECT_TRUE(web->loadFailed());
    EXPECT_EQ(web->page(), nullptr);
    EXPECT_EQ(recorder->log.back(), "did fail -1001");
    EXPECT_EQ(drawnTexts(), (Log { "加载失败，点击重试" }));
    ASSERT_TRUE(testsupport::waitUntilIdle(60));
    EXPECT_EQ(WebPage::alive(), alive);
}

// A slow page laid out for a narrower view is made again away from the main
// loop, small or large, and stays shown meanwhile (two pages alive). The
// page replaced is freed.
TEST_F(WebViewTest, ASlowPageIsLaidOutAgainAwayFromTheMainLoopAndShownUntilThen)
{
    const struct {
        const char* name;
        std::string html;
    } cases[] = {
        // A few kilobytes whose layout takes a second: list items deep in tables.
        { "small", "<a\"b>" + testsupport::repeated("<table><tr><td>", 8) + testsupport::repeated("<li>x", 1200) },
        // Made again beside itself: a page that would not fit there is
        // laid out again itself (AShownArticleTooLargeToRemake...).
        { "large", longArticle(640 * 1024) },
    };
    const SlowLayouts slow;
    const std::size_t alive = WebPage::alive();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);

        web->setFrame({ 0, 0, 320, 400 });
        web->loadHTMLString(c.html, "http://127.0.0.1/article");
        ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
        ASSERT_TRUE(testsupport::waitUntilIdle(60));
        const WebPage* first = web->page();
        ASSERT_TRUE(first);
        EXPECT_EQ(WebPage::alive(), alive + 1);
        const double height = first->height();
        web->setFrame({ 0, 0, 240, 400 });
        web->layoutSubviews();
        EXPECT_EQ(web->page(), first);
        EXPECT_EQ(std::ranges::count(drawnTexts(), "http://127.0.0.1/article"), 0) << "no address meanwhile";
        {
            // Held behind the new making, the thread frees nothing after it
            // until released: the pages alive when the new one shows are
            // the most ever alive.
            testsupport::HeldMaking held(web.get());
            held.waitUntilRunning();
            // (The new page may take the freed one's address.)
            ASSERT_TRUE(testsupport::waitFor([&] { return web->page() && web->page()->width() == 240; }, 60));
            EXPECT_EQ(WebPage::alive() - alive, 2u);
        }
        EXPECT_FALSE(web->isLoading());
        EXPECT_FALSE(web->loadFailed());
        EXPECT_EQ(recorder->log.back().substr(0, 10), "did finish") << "one finish, for the load";
        EXPECT_EQ(std::ranges::count_if(recorder->log, [](const std::string& line) { return line.starts_with("did finish"); }), 1);
        EXPECT_GE(web->page()->height(), height);
        EXPECT_EQ(web->contentSize().width, 240);
        // The page replaced is freed, away from the main loop.
        ASSERT_TRUE(testsupport::waitUntilIdle(60));
        EXPECT_EQ(WebPage::alive(), alive + 1);
        recorder->log.clear();
    }
}

namespace {

// A booking form under a style sheet of `rules` ordinary rules: a page
// slow to parse and style (223 KB of them took 78 ms on a loaded machine).
std::string formUnderAStyleSheet(int rules)
{
    std::string html = "<html><head><style>";
    for (int n = 0; n < rules; ++n)
        html += ".note" + std::to_string(n) + " p, div.c" + std::to_string(n)
            + " > span { color: #d32f2f; margin: 2px 4px; padding: 1px; border: 1px solid #cccccc; }\n";
    return html + "</style></head><body><form action='/book/send'>"
                  "<input type='text' name='name' placeholder='请输入姓名' style='display:block;width:200px'>"
                  "<input type='text' name='phone' value='138' style='display:block;width:200px'>"
                  "<input type='submit' value='提交'></form><p>开户预约</p></body></html>";
}

}  // namespace

// What is typed shows in the field at the next frame and is what the form
// sends, however long the page took to make, with the form sent at once.
TEST_F(WebViewTest, TypingIntoAPageSlowToMakeShowsAtOnceAndIsWhatItsFormSends)
{
    const Log& asked = fetchesAsked();
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 400 });
    window->addSubview(web);
    web->loadHTMLString(formUnderAStyleSheet(3000), "http://127.0.0.1/book");
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
    const WebPage* page = web->page();
    ASSERT_TRUE(page);
    auto box = web->textFieldFrame("name");
    ASSERT_TRUE(box);
    ui::testing::tap(*window, web->convertPointToWindow(box->mid()));
    ASSERT_TRUE(web->editedField());
    ASSERT_TRUE(ui::testing::type(web, "张三x"));
    web->deleteBackward();
    // The page's own field holds it, and the next frame draws it.
    EXPECT_EQ(web->page(), page);
    EXPECT_EQ(page->fieldText(*web->editedField()), "张三");
    EXPECT_EQ(web->textFieldText("name"), "张三");
    EXPECT_NE(web->pageText().find("张三"), std::string::npos) << web->pageText();
    EXPECT_EQ(std::ranges::count(drawnTexts(), "张三"), 1);
    auto caret = page->caretRect(*web->editedField());
    ASSERT_TRUE(caret);
    EXPECT_GT(caret->minX(), box->minX() + 20) << "after the typed text";
    // Return at once: the form goes with what was typed.
    web->insertText("\n");
    runLoop();
    EXPECT_EQ(asked, (Log { "http://127.0.0.1/book/send?name=%E5%BC%A0%E4%B8%89&phone=138" }));
}

// A slow page laid out again away from the main loop keeps taking typing
// meanwhile: the page shown takes each key, and the page that replaces it
// takes what was typed while it was made.
TEST_F(WebViewTest, TextTypedWhileASlowPageIsMadeAgainIsKept)
{
    const SlowLayouts slow;
    const Log& asked = fetchesAsked();
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 400 });
    // A few kilobytes whose layout takes a second: list items deep in tables.
    const WebPage* first = nullptr;
    std::optional<Rect> box;
    ASSERT_NO_FATAL_FAILURE(showSlowPageAndTapItsField(*window,
        "<form action='/search'><input type='text' name='q' style='display:block;width:200px'>"
            + testsupport::repeated("<table><tr><td>", 8) + testsupport::repeated("<li>x", 1200),
        first, box));
    ASSERT_TRUE(web->editedField());
    web->insertText("金");
    // Narrower: made again away from the main loop, from the text so far.
    web->setFrame({ 0, 0, 300, 400 });
    web->layoutSubviews();
    EXPECT_EQ(web->page(), first) << "shown until the new one is made";
    web->insertText("价");
    web->insertText("x");
    web->deleteBackward();
    EXPECT_EQ(web->textFieldText("q"), "金价");
    EXPECT_EQ(first->fieldText(*web->editedField()), "金价");
    // It replaces the page shown at the window's next layout, as a frame
    // does it.
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            window->layoutIfNeeded();
            return web->page() != first;
        },
        60));
    EXPECT_EQ(web->page()->width(), 300);
    EXPECT_EQ(web->page()->fieldText(*web->editedField()), "金价");
    EXPECT_EQ(web->textFieldText("q"), "金价");
    EXPECT_EQ(std::ranges::count(drawnTexts(), "金价"), 1);
    web->insertText("\n");
    runLoop();
    EXPECT_EQ(asked, (Log { "http://127.0.0.1/search?q=%E9%87%91%E4%BB%B7" }));
}

// A large page made again for a new width (no field being typed into) is
// made again from the text typed into it, and shown until then.
TEST_F(WebViewTest, ALargePageMadeAgainAfterEditingEndedKeepsTheTypedText)
{
    const SlowLayouts slow;
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 400 });
    // Past the large page's size, with list items deep in tables, whose
    // layout takes a second.
    std::string html = "<form action='/search'><input type='text' name='q' style='display:block;width:200px'></form>"
        + longArticle(300 * 1024) + testsupport::repeated("<table><tr><td>", 8) + testsupport::repeated("<li>x", 1200);
    ASSERT_GT(html.size(), WebView::kLargePageMarkup);
    const WebPage* first = nullptr;
    std::optional<Rect> box;
    ASSERT_NO_FATAL_FAILURE(showSlowPageAndTapItsField(*window, html, first, box));
    ASSERT_TRUE(ui::testing::type(web, "金价"));
    ui::testing::tap(*window, web->convertPointToWindow({ box->maxX() + 40, box->midY() }));
    ASSERT_FALSE(web->editedField());
    web->setFrame({ 0, 0, 300, 400 });
    web->layoutSubviews();
    EXPECT_EQ(web->page(), first) << "shown until the new one is made";
    // It replaces the page shown at the window's next layout, as a frame
    // does it.
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            window->layoutIfNeeded();
            return web->page()->width() == 300;
        },
        60));
    EXPECT_EQ(web->textFieldText("q"), "金价");
    EXPECT_EQ(std::ranges::count(drawnTexts(), "金价"), 1);
}

namespace {

// The process's budget shrunk to `bytes` while it lives, so that a few
// small pages fill it.
class ScopedMemoryBudget {
public:
    explicit ScopedMemoryBudget(std::int64_t bytes)
    {
        WebPageMakingMemoryTestAccess::setBudget(WebPageMakingMemory::shared(), bytes);
    }
    ~ScopedMemoryBudget() { WebPageMakingMemoryTestAccess::setBudget(WebPageMakingMemory::shared(), 0); }
    ScopedMemoryBudget(const ScopedMemoryBudget&) = delete;
    ScopedMemoryBudget& operator=(const ScopedMemoryBudget&) = delete;
};

constexpr std::int64_t kMB = 1024 * 1024;
const std::string kSearchForm =
    "<form action='/search'><input type='text' name='q' style='display:block;width:200px'></form>";

}  // namespace

// A shown page holds what its making held and its tile, counted with the
// makings, until it is freed. When another view's making needs room, the
// page of a view not on screen (a tab not shown) is let go; shown again,
// the view makes it again, at the place it was read, with what was typed,
// though the other view is making its page again meanwhile. Scaled down
// (48 MB of memory), and as a person meets it: a 1.25 MB article beside a
// 2 MB one, in the process's own memory.
TEST_F(WebViewTest, AnOffScreenPageIsLetGoForRoomAndComesBackWithItsTextAndPlace)
{
    const struct {
        std::int64_t memory;  // 0: the process's own
        std::size_t firstBytes, otherBytes;
    } cases[] = { { 48 * kMB, 150 * 1024, 300 * 1024 }, { 0, 1280 * 1024, 2048 * 1024 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstBytes);
#if BRENMOOR_ADDRESS_SANITIZER || BRENMOOR_THREAD_SANITIZER
        if (c.memory == 0)
            continue;  // minutes under the sanitizers; the scaled case takes the same paths
#endif
        const ScopedMemoryBudget budget(c.memory);
        WebPageMakingMemory& memory = WebPageMakingMemory::shared();
        auto window = std::make_shared<Window>(Rect { 0, 0, 320, 400 });
        web = std::make_shared<WebView>(Rect { 0, 0, 320, 400 });
        window->addSubview(web);
        web->loadHTMLString(kSearchForm + longArticle(c.firstBytes), "http://127.0.0.1/first");
        ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 120));
        ASSERT_TRUE(web->page());
        const std::int64_t held = web->page()->heldBytes();
        EXPECT_GT(held, web->page()->madeBytes()) << "its tile counted too";
        EXPECT_EQ(WebPageMakingMemoryTestAccess::held(memory), held);
        // Another tab is chosen, and its page does not fit beside this one.
        ASSERT_NO_FATAL_FAILURE(typeScrollAndLeave());
        auto other = std::make_shared<WebView>(Rect { 0, 0, 320, 400 });
        window->addSubview(other);
        other->loadHTMLString(longArticle(c.otherBytes), "http://127.0.0.1/other");
        ASSERT_TRUE(testsupport::waitFor([&] { return !other->isLoading(); }, 120));
        ASSERT_TRUE(other->page()) << "made once the hidden tab's page went";
        const std::int64_t bound = c.memory ? c.memory : WebPageMakingMemory::kBudget;
        EXPECT_TRUE(testsupport::waitFor(
            [&] { return !web->page() && WebPageMakingMemoryTestAccess::held(memory) <= bound; }, 60));

        // Chosen again while the other is laid out again at a new width:
        // drawn, made, and shown where it was left.
        other->setFrame({ 0, 0, 300, 400 });
        window->layoutIfNeeded();
        other->removeFromSuperview();
        window->addSubview(web);
        ui::testing::render(*window);
        ASSERT_TRUE(testsupport::waitFor([&] { return web->page() != nullptr; }, 120));
        EXPECT_FALSE(web->loadFailed());
        EXPECT_EQ(web->textFieldText("q"), "金价");
        EXPECT_EQ(web->contentOffset(), (Point { 0, 2000 }));
        EXPECT_GT(web->page()->height(), 2400);
        testsupport::letGoOfWebPages(other, window, web);
    }
}

// A page whose making fitted beside an off-screen page, and whose layout
// and tile then drew past the budget (a layout does not give way), has the
// off-screen page let go as well.
TEST_F(WebViewTest, APageMadePastTheBudgetHasAnOffScreenPageLetGo)
{
    const ScopedMemoryBudget budget(48 * kMB);
    WebPageMakingMemory& memory = WebPageMakingMemory::shared();
    web->loadHTMLString(longArticle(150 * 1024), "http://127.0.0.1/first");
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
    ASSERT_TRUE(web->page());
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 400 });
    auto other = std::make_shared<WebView>(Rect { 0, 0, 320, 400 });
    window->addSubview(other);
    other->loadHTMLString(longArticle(200 * 1024), "http://127.0.0.1/other");
    ASSERT_TRUE(testsupport::waitFor([&] { return !other->isLoading(); }, 60));
    ASSERT_TRUE(other->page());
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return !web->page() && WebPageMakingMemoryTestAccess::held(memory) <= 48 * kMB; }, 60))
        << WebPageMakingMemoryTestAccess::held(memory);
    testsupport::letGoOfWebPages(other, window, web);
}

// A view keeps its markup to make its page again when it is let go: the
// markup is taken from the making memory's budget until the view drops it
// (another page, or the view gone), so the makings and pages beside it hold
// no more than what it leaves.
TEST_F(WebViewTest, AViewsMarkupIsTakenFromTheMakingMemoryUntilItDropsIt)
{
    WebPageMakingMemory& memory = WebPageMakingMemory::shared();
    const std::int64_t budget = memory.budget();
    const std::string article = longArticle(300 * 1024);
    const std::string plain(200 * 1024, 'a');
    auto taken = [&] { return budget - memory.budget(); };
    web->loadHTMLString(article, "http://127.0.0.1/article");
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
    EXPECT_GE(taken(), std::int64_t(article.size()));
    EXPECT_LT(taken(), std::int64_t(article.size()) + 64 * 1024);
    // As text, its page is the text escaped in a <pre>: both are kept.
    web->loadData(std::vector<std::uint8_t>(plain.begin(), plain.end()), "text/plain", "utf-8", "http://127.0.0.1/text");
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
    EXPECT_GE(taken(), 2 * std::int64_t(plain.size()));
    web->loadHTMLString("<p>short</p>", "http://127.0.0.1/short");
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
    EXPECT_LT(taken(), 1024);
    web->loadHTMLString(article, "http://127.0.0.1/article");
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
    testsupport::letGoOfWebPages(web);
    EXPECT_EQ(taken(), 0);
}

// The page on screen is never let go: a making in another view holds what
// it leaves of the budget, and one that needs more is given up for its
// size, the page on screen shown as it was.
TEST_F(WebViewTest, ThePageOnScreenIsNeverLetGoForRoom)
{
    const ScopedMemoryBudget budget(48 * kMB);
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 800 });
    window->addSubview(web);
    web->loadHTMLString(longArticle(150 * 1024), "http://127.0.0.1/first");
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
    const WebPage* shown = web->page();
    ASSERT_TRUE(shown);
    auto other = std::make_shared<WebView>(Rect { 0, 400, 320, 400 });
    window->addSubview(other);
    other->loadHTMLString(longArticle(300 * 1024), "http://127.0.0.1/other");
    ASSERT_TRUE(testsupport::waitFor([&] { return !other->isLoading(); }, 60));
    EXPECT_EQ(web->page(), shown);
    EXPECT_TRUE(other->loadFailed());
    testsupport::letGoOfWebPages(other, window, web);
}

// Views asking pages at once all end, each made or given up for its size,
// with the process's whole memory and with it shrunk: a making that waits
// for room holds no making thread, so the pages let go for it are freed
// there, and a small page asked meanwhile is made. (Waiting on the
// threads, four makings held all of them, the frees behind them: nothing
// ended, and the small page waited for minutes.)
TEST_F(WebViewTest, ViewsAskingPagesAtOnceAllEndAndASmallPageAskedMeanwhileIsShown)
{
    const struct {
        int views;
        std::int64_t budget;  // 0: the process's own
    } cases[] = { { 8, 0 }, { 4, 48 * kMB } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.views);
        const ScopedMemoryBudget budget(c.budget);
        std::vector<std::shared_ptr<WebView>> views;
        for (int n = 0; n < c.views; ++n) {
            views.push_back(std::make_shared<WebView>(Rect { 0, 0, 320, 400 }));
            views.back()->loadHTMLString(
                longArticle(std::size_t(200 + 55 * n / c.views) * 1024), ns::format("http://127.0.0.1/tab%d", n));
        }
        auto small = std::make_shared<WebView>(Rect { 0, 0, 320, 400 });
        small->loadHTMLString(longArticle(20 * 1024), "http://127.0.0.1/small");
        // Events, not times: generous bounds against a hang.
        EXPECT_TRUE(testsupport::waitFor([&] { return !small->isLoading(); }, 120));
        EXPECT_FALSE(small->loadFailed());
        EXPECT_TRUE(testsupport::waitFor(
            [&] { return std::ranges::none_of(views, [](const auto& view) { return view->isLoading(); }); }, 300));
        for (const auto& view : views)
            EXPECT_FALSE(view->loadFailed()) << view->url();
        views.clear();
        testsupport::letGoOfWebPages(small);
    }
}

void WebViewTest::tabsMakingAgainAndAPageShown(std::size_t tabBytes, std::size_t shownBytes, std::int64_t roomBeside)
{
    const SlowLayouts slow;
    WebPageMakingMemory& memory = WebPageMakingMemory::shared();
    std::vector<std::shared_ptr<WebView>> tabs;
    for (int n = 0; n < 3; ++n) {
        tabs.push_back(std::make_shared<WebView>(Rect { 0, 0, 320, 400 }));
        tabs.back()->loadHTMLString(longArticle(tabBytes), ns::format("http://127.0.0.1/tab%d", n));
        ASSERT_TRUE(testsupport::waitFor([&] { return !tabs.back()->isLoading(); }, 60));
        ASSERT_TRUE(tabs.back()->page());
    }
    ASSERT_TRUE(testsupport::waitUntilIdle(60));
    // Each tab's new making held where it looks at its work until it is
    // given up, or the test ends. The hook is a plain function: what it
    // holds outlives the test, as a making thread may still be in it.
    struct Hold {
        std::mutex mutex;
        std::condition_variable changed;
        int held = 0;
        bool released = false;
    };
    static Hold& hold = *new Hold;
    {
        std::lock_guard lock(hold.mutex);
        hold.held = 0;
        hold.released = false;
    }
    WebPageMakingBudgetTestAccess::setWorkLookedAt([] {
        std::unique_lock lock(hold.mutex);
        if (hold.released || hold.held == 3)
            return;
        ++hold.held;
        hold.changed.notify_all();
        while (!hold.released && !WebPageMakingBudgetTestAccess::currentMakingStopped())
            hold.changed.wait_for(lock, std::chrono::milliseconds(5));
    });
    auto release = [] {
        {
            std::lock_guard lock(hold.mutex);
            hold.released = true;
            hold.changed.notify_all();
        }
        WebPageMakingBudgetTestAccess::setWorkLookedAt(nullptr);
    };
    // Released however the test ends.
    struct ReleasedAtEnd {
        void (*release)();
        ~ReleasedAtEnd() { release(); }
    } releasedAtEnd { release };
    for (auto& tab : tabs) {
        tab->setFrame({ 0, 0, 300, 400 });
        tab->layoutSubviews();
    }
    {
        std::unique_lock lock(hold.mutex);
        ASSERT_TRUE(hold.changed.wait_for(lock, std::chrono::seconds(60), [] { return hold.held == 3; }));
    }
    const ScopedMemoryBudget budget(roomBeside ? WebPageMakingMemoryTestAccess::held(memory) + roomBeside : 0);
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 400 });
    auto shown = std::make_shared<WebView>(Rect { 0, 0, 320, 400 });
    window->addSubview(shown);
    shown->loadHTMLString(longArticle(shownBytes), "http://127.0.0.1/shown");
    EXPECT_TRUE(testsupport::waitFor([&] { return !shown->isLoading(); }, 120));
    release();
    EXPECT_FALSE(shown->loadFailed());
    EXPECT_TRUE(shown->page());
    EXPECT_TRUE(std::ranges::any_of(tabs, [](const auto& tab) { return tab->page() == nullptr; }));
    tabs.clear();
    testsupport::letGoOfWebPages(shown, window);
}

// A tab whose page is being made again (a new width, an image that failed)
// and is not on screen may be let go, its making stopped: a page asked on
// screen is made in the room it leaves, while those makings would still
// go on. Scaled down (room beside the tabs for much less than the page
// asked), and as a person meets it: a 2 MB article opened beside three
// tabs of 255 KB, in the process's own memory.
TEST_F(WebViewTest, ATabMakingItsPageAgainOffScreenIsLetGoForAPageOnScreen)
{
    const struct {
        std::size_t tabBytes, shownBytes;
        std::int64_t roomBeside;  // beside what the tabs hold; 0: the process's own memory
    } cases[] = { { 100 * 1024, 400 * 1024, 8 * kMB }, { 255 * 1024, 2048 * 1024, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shownBytes);
#if BRENMOOR_ADDRESS_SANITIZER || BRENMOOR_THREAD_SANITIZER
        if (c.roomBeside == 0)
            continue;  // minutes under the sanitizers; the scaled case takes the same paths
#endif
        tabsMakingAgainAndAPageShown(c.tabBytes, c.shownBytes, c.roomBeside);
    }
}

// A page let go for room and shown again while the page on screen beside
// it holds its room waits for that room, however long, rather than come
// back as the failure text: once the other goes off screen, it is made
// with what was typed, where it was read.
TEST_F(WebViewTest, APageLetGoAndShownBesideAPageHoldingItsRoomWaitsAndComesBackWithItsText)
{
    WebPageMakingMemory& memory = WebPageMakingMemory::shared();
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 800 });
    window->addSubview(web);
    web->loadHTMLString(kSearchForm + longArticle(150 * 1024), "http://127.0.0.1/first");
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
    ASSERT_TRUE(testsupport::waitUntilIdle(60));
    // Room for one such page, not two.
    const ScopedMemoryBudget budget(WebPageMakingMemoryTestAccess::held(memory) + 4 * kMB);
    ASSERT_NO_FATAL_FAILURE(typeScrollAndLeave());
    auto other = std::make_shared<WebView>(Rect { 0, 400, 320, 400 });
    window->addSubview(other);
    other->loadHTMLString(longArticle(150 * 1024), "http://127.0.0.1/other");
    ASSERT_TRUE(testsupport::waitFor([&] { return !other->isLoading(); }, 60));
    ASSERT_TRUE(other->page());
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->page(); }, 60));

    // Shown again beside the other, which holds its room.
    window->addSubview(web);
    ui::testing::render(*window);
    ASSERT_TRUE(testsupport::waitFor([&] { return WebPageMakingMemoryTestAccess::waiting(memory) > 0; }, 60));
    const std::uint64_t looks = WebPageMakingMemoryTestAccess::looks(memory);
    ASSERT_TRUE(testsupport::waitFor([&] { return WebPageMakingMemoryTestAccess::looks(memory) > looks + 2; }, 60));
    EXPECT_FALSE(web->loadFailed());
    EXPECT_FALSE(web->page());

    // The other tab chosen away: its page goes, and this one comes back.
    other->removeFromSuperview();
    ASSERT_TRUE(testsupport::waitFor([&] { return web->page() != nullptr; }, 60));
    EXPECT_FALSE(web->loadFailed());
    EXPECT_EQ(web->textFieldText("q"), "金价");
    EXPECT_EQ(web->contentOffset(), (Point { 0, 2000 }));
    testsupport::letGoOfWebPages(other, window, web);
}

// Pages off screen are let go the least lately drawn first, and only as
// many as the making waiting needs: a page let go counts as freeing until
// it is freed, so a look while it is freed lets no other go.
TEST_F(WebViewTest, OffScreenPagesAreLetGoTheLeastLatelyDrawnFirstAndNoMoreThanNeeded)
{
    WebPageMakingMemory& memory = WebPageMakingMemory::shared();
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 400 });
    std::vector<std::shared_ptr<WebView>> tabs;
    for (int n = 0; n < 3; ++n) {
        tabs.push_back(std::make_shared<WebView>(Rect { 0, 0, 320, 400 }));
        tabs.back()->loadHTMLString(longArticle(150 * 1024), ns::format("http://127.0.0.1/tab%d", n));
        ASSERT_TRUE(testsupport::waitFor([&] { return !tabs.back()->isLoading(); }, 60));
    }
    // Drawn in turn, each then hidden behind the next.
    for (auto& tab : tabs) {
        window->addSubview(tab);
        ui::testing::render(*window);
        tab->removeFromSuperview();
    }
    ASSERT_TRUE(testsupport::waitUntilIdle(60));
    // Room for a little more than they hold; the first let go is freed
    // only once the test says so (its view's work runs in order).
    const ScopedMemoryBudget budget(WebPageMakingMemoryTestAccess::held(memory) + 4 * kMB);
    std::optional<testsupport::HeldMaking> freeingHeld;
    freeingHeld.emplace(tabs[0].get());
    auto shown = std::make_shared<WebView>(Rect { 0, 0, 320, 400 });
    window->addSubview(shown);
    shown->loadHTMLString(longArticle(120 * 1024), "http://127.0.0.1/shown");
    ASSERT_TRUE(testsupport::waitFor([&] { return !tabs[0]->page(); }, 60));
    // Looked at again while the making waits (or made, were more let go).
    const std::uint64_t looks = WebPageMakingMemoryTestAccess::looks(memory);
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return WebPageMakingMemoryTestAccess::looks(memory) > looks + 2 || !shown->isLoading(); }, 60));
    EXPECT_TRUE(tabs[1]->page());
    EXPECT_TRUE(tabs[2]->page());
    freeingHeld.reset();
    ASSERT_TRUE(testsupport::waitFor([&] { return !shown->isLoading(); }, 60));
    EXPECT_TRUE(shown->page());
    EXPECT_TRUE(tabs[1]->page());
    EXPECT_TRUE(tabs[2]->page());
    tabs.clear();
    testsupport::letGoOfWebPages(shown, window);
}

// A long article shown is laid out again at a new width, however much it
// holds: one that would not fit beside itself (two made 2 MB articles pass
// what one making may hold) is laid out again itself away from the main
// loop, with no second parse. Meanwhile the view shows what it drew, a
// press does nothing, and a second new width is the one it comes back at,
// with what was typed, its content's size and what a press finds.
TEST_F(WebViewTest, AShownArticleTooLargeToRemakeBesideItselfIsLaidOutAgainItself)
{
    const SlowLayouts slow;
    ns::LogCapture log;
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 400 });
    const std::string html = kSearchForm + testsupport::englishArticle(2048 * 1024);
    const WebPage* first = nullptr;
    std::optional<Rect> box;
    ASSERT_NO_FATAL_FAILURE(showSlowPageAndTapItsField(*window, html, first, box));
    ASSERT_TRUE(ui::testing::type(web, "gold"));
    ui::testing::tap(*window, web->convertPointToWindow({ box->maxX() + 40, box->midY() }));
    ASSERT_FALSE(web->editedField());
    const auto pressIndexBefore = first->pressIndex();
    const double heightBefore = first->height();

    web->setFrame({ 0, 0, 300, 400 });
    web->layoutSubviews();
    EXPECT_EQ(web->page(), nullptr) << "away, not made again beside itself";
    ui::testing::tap(*window, web->convertPointToWindow(box->mid()));
    EXPECT_FALSE(web->editedField()) << "a press while it is away does nothing";
    web->setFrame({ 0, 0, 340, 400 });
    web->layoutSubviews();
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            window->layoutIfNeeded();
            return web->page() && web->page()->width() == 340;
        },
        120));
    ASSERT_TRUE(testsupport::waitUntilIdle(60));
    window->layoutIfNeeded();
    EXPECT_EQ(web->page(), first);
    // What the layout added was drawn, not the page a second time.
    EXPECT_EQ(WebPageMakingMemoryTestAccess::held(WebPageMakingMemory::shared()), first->heldBytes());
    EXPECT_EQ(first->parses(), 1);
    EXPECT_FALSE(log.contains(" given up: "));
    EXPECT_LT(first->height(), heightBefore);
    EXPECT_EQ(web->contentSize(), (Size { 340, first->height() }));
    EXPECT_NE(first->pressIndex(), pressIndexBefore);
    EXPECT_EQ(web->textFieldText("q"), "gold");
    // A press finds the field where this layout placed it, and it takes
    // the keys.
    ASSERT_TRUE(ui::testing::tapWebField(*web, "q"));
    ASSERT_TRUE(ui::testing::type(web, "!"));
    EXPECT_EQ(web->textFieldText("q"), "gold!");
}

// A form of a text field in every 45 bytes (28,000 in 1.25 MB) holds, shown,
// nearly all a page may: laid out again at a new width, what its layout
// adds beside it (the press index made again, the walk of its paint) fits
// in what it leaves. When the walk held the body's every field twice and
// the old index stayed until the new one was made, the layout passed that
// and the form stayed as it was laid out, clipped to the narrower view.
TEST_F(WebViewTest, AShownLongFormIsLaidOutAgainItselfBesideWhatItHolds)
{
#if BRENMOOR_ADDRESS_SANITIZER || BRENMOOR_THREAD_SANITIZER
    GTEST_SKIP() << "seconds under the sanitizers, whose allocator holds far more than the page";
#endif
    const SlowLayouts slow;
    ns::LogCapture log;
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 400 });
    const auto [html, fields] = testsupport::longForm(1250 * 1024, kSearchForm);
    const WebPage* first = nullptr;
    std::optional<Rect> box;
    ASSERT_NO_FATAL_FAILURE(showSlowPageAndTapItsField(*window, html, first, box));
    ASSERT_TRUE(ui::testing::type(web, "gold"));
    ASSERT_NO_FATAL_FAILURE(narrowAndWaitForAPageShown(*window, 120));
    EXPECT_FALSE(log.contains(" given up: "));
    ASSERT_EQ(web->page(), first);
    EXPECT_EQ(first->width(), 300);
    EXPECT_EQ(web->textFieldText("q"), "gold");
    // The last field is found where this layout placed it, and takes keys.
    const std::string last = ns::format("f%d", fields - 1);
    ASSERT_TRUE(ui::testing::tapWebField(*web, last));
    ASSERT_TRUE(ui::testing::type(web, "1"));
    EXPECT_EQ(web->textFieldText(last), "1");
}

// The field being typed into keeps the keys while its page (a 2 MB article,
// too large to make again beside itself) is laid out again itself away from
// the main loop, twice: every key typed before, while it is away, between
// its making and its showing, and after shows in the field, and the page is
// drawn as one loaded with that text. A Return typed while it is away sends
// the form with that text once it is back.
TEST_F(WebViewTest, TypingGoesOnWhileThePageIsLaidOutAgainItself)
{
    const SlowLayouts slow;
    const Log& asked = fetchesAsked();
    auto window = std::make_shared<Window>(Rect { 0, 0, 400, 400 });
    const std::string article = testsupport::englishArticle(2048 * 1024);
    const WebPage* first = nullptr;
    std::optional<Rect> box;
    ASSERT_NO_FATAL_FAILURE(showSlowPageAndTapItsField(*window, kSearchForm + article, first, box));
    ASSERT_TRUE(ui::testing::type(web, "go"));
    // The keys typed at each step of a relayout, by width.
    const struct {
        double width;
        const char* away;
        const char* madeNotShown;
        const char* shown;
    } relayouts[] = { { 360, "lx", "d", " " }, { 340, "rux", "s", "h" } };
    for (const auto& r : relayouts) {
        SCOPED_TRACE(r.width);
        ASSERT_TRUE(ui::testing::render(*window));  // the frame drawn in its place while it is away
        web->setFrame({ 0, 0, r.width, 400 });
        window->layoutIfNeeded();
        ASSERT_EQ(web->page(), nullptr) << "away, not made again beside itself";
        ASSERT_TRUE(ui::testing::type(web, r.away));
        web->deleteBackward();
        ASSERT_TRUE(testsupport::waitFor([&] { return web->needsLayout(); }, 120)) << "back, to be shown";
        ASSERT_EQ(web->page(), nullptr);
        ASSERT_TRUE(ui::testing::type(web, r.madeNotShown));
        window->layoutIfNeeded();
        ASSERT_EQ(web->page(), first);
        ASSERT_EQ(first->width(), r.width);
        ASSERT_TRUE(web->isFirstResponder());
        ASSERT_TRUE(ui::testing::type(web, r.shown));
    }
    EXPECT_EQ(web->textFieldText("q"), "gold rush");
    EXPECT_EQ(first->parses(), 1);
    web->resignFirstResponder();
    const auto shown = ui::testing::renderPNG(*web, 1);
    ASSERT_TRUE(shown);

    ASSERT_TRUE(ui::testing::tapWebField(*web, "q"));
    web->setFrame({ 0, 0, 320, 400 });
    window->layoutIfNeeded();
    ASSERT_EQ(web->page(), nullptr) << "away";
    ASSERT_TRUE(ui::testing::type(web, "!\n"));
    const std::string sent = "http://127.0.0.1/search?q=gold%20rush%21";
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            window->layoutIfNeeded();
            return std::ranges::count(asked, sent) == 1;
        },
        120))
        << "the form was not sent with the text";

    // Drawn as the page loaded with the text is, once the one sent is gone.
    ASSERT_TRUE(testsupport::waitFor([] { return WebPage::alive() == 0; }, 60));
    auto loaded = std::make_shared<WebView>(Rect { 0, 0, 340, 400 });
    auto otherWindow = std::make_shared<Window>(Rect { 0, 0, 400, 400 });
    otherWindow->addSubview(loaded);
    loaded->loadHTMLString("<form action='/search'><input type='text' name='q' value='gold rush' "
                           "style='display:block;width:200px'></form>"
            + article,
        "http://127.0.0.1/article");
    ASSERT_TRUE(testsupport::waitFor([&] { return !loaded->isLoading(); }, 120));
    ASSERT_TRUE(testsupport::waitUntilIdle(60));
    otherWindow->layoutIfNeeded();
    const auto expected = ui::testing::renderPNG(*loaded, 1);
    ASSERT_TRUE(expected);
    EXPECT_TRUE(*shown == *expected) << "drawn otherwise than the page loaded with the text";
    testsupport::letGoOfWebPages(loaded, otherWindow);
}

// While the page shown is laid out again away, the view draws what the last
// frame drew of it, in its place: the person sees the page, not a blank.
TEST_F(WebViewTest, APageAwayIsDrawnAsTheLastFrameDrewIt)
{
    const SlowLayouts slow;
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 400 });
    const WebPage* first = nullptr;
    std::optional<Rect> box;
    ASSERT_NO_FATAL_FAILURE(showSlowPageAndTapItsField(*window, kSearchForm + longArticle(150 * 1024), first, box));
    web->resignFirstResponder();
    const auto before = ui::testing::render(*web, 1);
    ASSERT_TRUE(before);
    // Too little room to make it again beside itself; its layout waits
    // behind the view's earlier work.
    const ScopedMemoryBudget budget(first->heldBytes() * 3 / 2);
    testsupport::HeldMaking held(web.get());
    held.waitUntilRunning();
    web->setFrame({ 0, 0, 300, 400 });
    web->layoutSubviews();
    ASSERT_EQ(web->page(), nullptr) << "away";
    const auto away = ui::testing::render(*web, 1);
    ASSERT_TRUE(away);
    int differing = 0, inked = 0;
    for (double y = 0.5; y < 400; y += 2) {
        for (double x = 0.5; x < 300; x += 2) {
            const cg::Color drawn = before->colorAt({ x, y });
            differing += drawn == away->colorAt({ x, y }) ? 0 : 1;
            inked += drawn == cg::Color::white() ? 0 : 1;
        }
    }
    EXPECT_GT(inked, 100) << "the page's text drawn before";
    EXPECT_EQ(differing, 0);
    held.release();
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            window->layoutIfNeeded();
            return web->page() && web->page()->width() == 300;
        },
        60));
}

// A page laid out again itself whose layout is given up on the way (here
// for memory: the process's budget shrunk to nothing beside it) comes back
// laid out as it was shown, drawn and typed into, and the log says why.
TEST_F(WebViewTest, APageLaidOutAgainItselfAndGivenUpComesBackAsItWasShown)
{
    const SlowLayouts slow;
    ns::LogCapture log;
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 400 });
    const WebPage* first = nullptr;
    std::optional<Rect> box;
    ASSERT_NO_FATAL_FAILURE(showSlowPageAndTapItsField(*window, kSearchForm + longArticle(150 * 1024), first, box));
    ASSERT_TRUE(ui::testing::type(web, "金价"));
    ui::testing::tap(*window, web->convertPointToWindow({ box->maxX() + 40, box->midY() }));
    const double heightBefore = first->height();
    const Log textsBefore = drawnTexts();

    const ScopedMemoryBudget budget(1 * kMB);
    ASSERT_NO_FATAL_FAILURE(narrowAndWaitForAPageShown(*window, 120));
    EXPECT_TRUE(log.contains("Web page http://127.0.0.1/article given up: past its memory bound, at "));
    EXPECT_EQ(web->page(), first);
    EXPECT_FALSE(web->loadFailed());
    EXPECT_EQ(first->width(), 320);
    EXPECT_EQ(first->height(), heightBefore);
    EXPECT_EQ(drawnTexts(), textsBefore);
    EXPECT_EQ(web->textFieldText("q"), "金价");
    ASSERT_TRUE(ui::testing::tapWebField(*web, "q"));
    ASSERT_TRUE(ui::testing::type(web, "!"));
    EXPECT_EQ(web->textFieldText("q"), "金价!");
}

// A page laid out again itself away is held to its making's work, as a
// making is: past it (here a work limit far below any layout's), it comes
// back laid out as it was shown, and the log says why.
TEST_F(WebViewTest, APageLaidOutAgainItselfIsHeldToItsMakingsWork)
{
    const SlowLayouts slow;
    ns::LogCapture log;
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 400 });
    const WebPage* first = nullptr;
    std::optional<Rect> box;
    ASSERT_NO_FATAL_FAILURE(showSlowPageAndTapItsField(*window, kSearchForm + longArticle(150 * 1024), first, box));
    web->resignFirstResponder();
    const double heightBefore = first->height();
    // Too little room to make it again beside itself.
    const ScopedMemoryBudget budget(first->heldBytes() * 3 / 2);
    WebViewTestAccess::setPageMakingWork(10'000);
    ASSERT_NO_FATAL_FAILURE(narrowAndWaitForAPageShown(*window, 60));
    EXPECT_TRUE(log.contains("Web page http://127.0.0.1/article given up: past its work bound, at "));
    EXPECT_EQ(web->page(), first);
    EXPECT_EQ(first->width(), 320);
    EXPECT_EQ(first->height(), heightBefore);
}

// A page made again away is swapped in by the window's layout, which the
// frame after it draws; the view asks no layout after it, which no frame
// would run (a frame's layout asks no frame).
TEST_F(WebViewTest, APageSwappedInByTheWindowsLayoutLeavesNoLayoutAsked)
{
    const SlowLayouts slow;
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 400 });
    window->addSubview(web);
    web->loadHTMLString(longArticle(20 * 1024), "http://127.0.0.1/article");
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
    ASSERT_TRUE(testsupport::waitUntilIdle(60));
    window->layoutIfNeeded();
    const WebPage* first = web->page();
    ASSERT_TRUE(first);
    web->setFrame({ 0, 0, 300, 400 });
    window->layoutIfNeeded();
    ASSERT_TRUE(testsupport::waitFor([&] { return web->needsLayout(); }, 60)) << "made, and asking to be swapped in";
    window->layoutIfNeeded();
    ASSERT_NE(web->page(), first);
    EXPECT_EQ(web->contentSize().width, 300);
    EXPECT_FALSE(web->needsLayout());
}

// A layout stopped half way (a relayout away given up) leaves the layout
// engine's document to be laid out again whole: at the width it was shown
// at, it paints and finds what it did before, wherever the stop landed: the
// engine's layout, the walk of the paint that makes the press index (after
// the old index was let go) or the paint culling. A short page is stopped
// at every allocation of its layout, a longer one at every 100th.
TEST_F(WebViewTest, APageWhoseLayoutWasStoppedHalfWayIsLaidOutAgainWhole)
{
    for (const auto& [bytes, step] : { std::pair<std::size_t, std::int64_t> { 3 * 1024, 1 }, { 60 * 1024, 100 } }) {
        SCOPED_TRACE(bytes);
        WebPage page(kSearchForm + longArticle(bytes), "http://127.0.0.1/article", nullptr);
        page.layout(320, 400);
        auto painted = [&] {
            auto surface = cg::RasterContext::make({ 320, 400 });
            page.draw(*surface, { 0, 0, 320, 400 }, cg::Color::white());
            return surface->image().pngData().value_or(ns::Data());
        };
        const ns::Data before = painted();
        const double height = page.height();
        const std::size_t bands = WebPressIndexTestAccess::bandCount(*page.pressIndex());
        const std::optional<Rect> field = page.fieldFrame(*page.textFieldNamed("q"));
        std::int64_t stops = 0;
        for (std::int64_t at = 1;; at += step) {
            SCOPED_TRACE(at);
            WebPageMakingBudgetTestAccess::stopAtAllocation(at);
            bool stopped = false;
            try {
                page.layout(240, 400);
            } catch (const WebPageStopped&) {
                stopped = true;
            }
            WebPageMakingBudgetTestAccess::stopAtAllocation(0);
            if (!stopped)
                break;
            ++stops;
            page.layout(320, 400);
            EXPECT_EQ(page.width(), 320);
            EXPECT_EQ(page.height(), height);
            EXPECT_EQ(WebPressIndexTestAccess::bandCount(*page.pressIndex()), bands);
            EXPECT_EQ(page.fieldFrame(*page.textFieldNamed("q")), field);
            EXPECT_TRUE(painted() == before);
        }
        EXPECT_GT(stops, 50);
    }
}

// A page given up says why in the log, in one line: its address, the bound
// it met and the count at that point; the person sees the failure text.
TEST_F(WebViewTest, APageGivenUpIsLoggedWithItsAddressItsBoundAndItsCount)
{
    web->setFailureMessage("加载失败，点击重试");
    const struct {
        const char* url;
        std::string html;
        std::int64_t work;  // 0: the page's own
        const char* bound;
    } cases[] = {
        { "http://127.0.0.1/tables", "<a\"b>" + repeated("<table><tr><td>", 8) + repeated("<li>x", 1200), 1'000'000,
            "work" },
        { "http://127.0.0.1/grid",
            "<table><tr>" + repeated("<td colspan=20>x", 60) + repeated("<tr><td>x", 5000) + "</table>", 0, "memory" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        WebViewTestAccess::setPageMakingWork(c.work);
        ns::LogCapture log;
        web->loadHTMLString(c.html, c.url);
        ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
        EXPECT_TRUE(web->loadFailed());
        EXPECT_EQ(drawnTexts(), (Log { "加载失败，点击重试" }));
        const Log lines = log.lines();
        ASSERT_EQ(std::ranges::count_if(lines, [](const std::string& line) { return line.find(" given up: ") != std::string::npos; }), 1);
        EXPECT_TRUE(log.contains(std::string("Web page ") + c.url + " given up: past its " + c.bound + " bound, at "))
            << lines.back();
    }
}

// The count a given-up page's log line gives is the one it met its bound
// at: past the work limit by less than one look at the work, past the
// memory budget by less than one allocation, at or past the processor time
// allowed, whether the page was being loaded or laid out again itself.
TEST_F(WebViewTest, AGivenUpPagesLogLineCountsWhereItMetItsBound)
{
    const std::string tables = repeated("<table><tr><td>", 8) + repeated("<li>x", 1200);
    const std::string grid =
        "<table><tr>" + repeated("<td colspan=20>x", 60) + repeated("<tr><td>x", 5000) + "</table>";
    const struct {
        const char* bound;
        std::string html;
        std::int64_t work;  // 0: the page's own
        double processorTime;  // 0: the page's own
        std::int64_t atLeast;  // the count, within
        std::int64_t atMost;
    } cases[] = {
        { "work", tables, 1'000'000, 0, 1'000'000, 1'000'000 + WebPageMakingBudget::kCheckEvery },
        { "memory", grid, 0, 0, WebPage::makingBudgetFor(grid.size()),
            WebPage::makingBudgetFor(grid.size()) + 16 * kMB },
        // Far more work than its time allows: no other bound comes first.
        { "processor time", longArticle(2 * 1024 * 1024), 100'000'000, 0.3, 300'000'000, 60'000'000'000 },
    };
    // The count of the log's line for the page's bound, if there is one.
    auto countLogged = [](const ns::LogCapture& log, const std::string& bound) -> std::optional<long long> {
        const std::string line = "Web page http://127.0.0.1/given-up given up: past its " + bound + " bound, at ";
        for (const std::string& logged : log.lines())
            if (auto at = logged.find(line); at != std::string::npos)
                return std::stoll(logged.substr(at + line.size()));
        return std::nullopt;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bound);
        WebViewTestAccess::setPageMakingWork(c.work);
        WebView::setPageMakingTimeout(c.processorTime > 0 ? c.processorTime : -1);
        ns::LogCapture log;
        web->loadHTMLString(c.html, "http://127.0.0.1/given-up");
        ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
        const auto count = countLogged(log, c.bound);
        ASSERT_TRUE(count) << ::testing::PrintToString(log.lines());
        EXPECT_GE(*count, c.atLeast);
        EXPECT_LE(*count, c.atMost);
    }
    WebViewTestAccess::setPageMakingWork(100'000'000);
    WebView::setPageMakingTimeout(-1);

    SCOPED_TRACE("laid out again itself, with no room left beside it");
    const SlowLayouts slow;
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 400 });
    window->addSubview(web);
    web->loadHTMLString(longArticle(150 * 1024), "http://127.0.0.1/given-up");
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
    ASSERT_TRUE(testsupport::waitUntilIdle(60));
    window->layoutIfNeeded();
    ns::LogCapture log;
    const ScopedMemoryBudget budget(1 * kMB);
    web->setFrame({ 0, 0, 300, 400 });
    window->layoutIfNeeded();
    ASSERT_EQ(web->page(), nullptr) << "away";
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            window->layoutIfNeeded();
            return web->page() != nullptr;
        },
        120));
    const auto count = countLogged(log, "memory");
    ASSERT_TRUE(count);
    EXPECT_GE(*count, 1);
    EXPECT_LE(*count, 1 * kMB);
}

// A making given up at its time-out may run on for seconds where the layout
// engine does not look at its stop flag: the view's next page is made
// beside it.
TEST_F(WebViewTest, APageGivenUpDoesNotHoldUpTheNextOne)
{
    // The view's making, given up, runs on until the test ends.
    testsupport::HeldMaking stuck(web.get());
    stuck.waitUntilRunning();
    stuck.giveUp();
    web->loadHTMLString("<p>新闻</p>", "http://127.0.0.1/next");
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 30)) << "it waits behind the stuck making";
    ASSERT_TRUE(web->page());
    EXPECT_EQ(web->pageText(), "新闻");
}

// One view's page never waits behind another view's making, slow, large or
// given up and running on.
TEST_F(WebViewTest, AViewsPageDoesNotWaitBehindAnotherViewsMaking)
{
    int otherView = 0;
    for (const bool large : { false, true }) {
        for (const bool givenUp : { false, true }) {
            SCOPED_TRACE(std::string(large ? "large, " : "") + (givenUp ? "given up" : "running"));
            testsupport::HeldMaking other(&otherView, large);
            other.waitUntilRunning();
            if (givenUp)
                other.giveUp();
            web->loadHTMLString("<p>新闻</p>", "http://127.0.0.1/next");
            ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 30)) << "behind the other view's";
            EXPECT_EQ(web->pageText(), "新闻");
        }
    }
}

// A page waiting for its turn is not failed for the time it waited, however
// long: only its making's own processor time is a making's clock.
TEST_F(WebViewTest, APageIsNotGivenUpForTheTimeItWaited)
{
    WebView::setPageMakingTimeout(-1);
    ns::ScopedVirtualClock clock;
    {
        testsupport::HeldMaking before(web.get());
        before.waitUntilRunning();
        web->loadHTMLString("<p>新闻</p>", "http://127.0.0.1/next");
        testsupport::drainMainQueue();
        // Twice the time past which a making is taken to be stuck, every look
        // at its time taken meanwhile.
        ns::RunLoop::main().advance(2 * WebPage::kMakingStuckAfter);
        EXPECT_TRUE(web->isLoading());
        EXPECT_FALSE(web->loadFailed());
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
    EXPECT_FALSE(web->loadFailed());
    EXPECT_EQ(web->pageText(), "新闻");
}

// The making thread hands what waits over to a new thread only behind a
// making it knows was given up. The view's own is one: a slow page made
// again for a narrower view, replaced by a new load while it is made (the
// page shown is let go at once, behind it).
TEST_F(WebViewTest, AMakingTheViewGivesUpIsKnownToTheMakingThreadAsGivenUp)
{
    const SlowLayouts slow;
    const std::size_t alive = WebPage::alive();
    web->loadHTMLString("<a\"b>" + repeated("<table><tr><td>", 8) + repeated("<li>x", 1200), "http://127.0.0.1/slow");
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
    ASSERT_TRUE(testsupport::waitUntilIdle(60));
    ASSERT_TRUE(web->page());
    web->setFrame({ 0, 0, 240, 400 });
    web->layoutSubviews();
    // Its new page is counted from the start of its making, which takes
    // about a second.
    ASSERT_TRUE(testsupport::waitFor([&] { return WebPage::alive() == alive + 2; }, 30));
    auto& making = WebPageMakingPool::shared();
    const std::size_t asked = ui::WebPageMakingPoolTestAccess::askedBehindGivenUp(making);
    web->loadHTMLString("<p>新闻</p>", "http://127.0.0.1/next");
    EXPECT_EQ(ui::WebPageMakingPoolTestAccess::askedBehindGivenUp(making), asked + 1);
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 30));
    EXPECT_EQ(web->pageText(), "新闻");
}

namespace {

// A solid PNG of the size: small to send, all its pixels to decode.
std::string pngOf(int width, int height)
{
    auto context = cg::RasterContext::make({ double(width), double(height) });
    context->setFillColor(Color::fromRGB(0x2E86C1));
    context->fillRect({ 0, 0, double(width), double(height) });
    auto png = context->pngData();
    return std::string(png->begin(), png->end());
}

}  // namespace

TEST_F(WebViewTest, APageImageIsDecodedAwayFromTheMainLoop)
{
    // 24 million pixels: 0.13 s to decode on a fast machine.
    const std::string png = pngOf(6000, 4000);
    WebView::FetchCompletion& deliver = fetchesHeld();
    web->loadHTMLString("<p>行情</p><img src=\"/chart.png\" width=\"60\" height=\"40\">", "http://127.0.0.1/article");
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading() && deliver; }, 60));
    auto arrived = [&] { return web->page()->given().images["http://127.0.0.1/chart.png"].image.has_value(); };
    // Decoded on the main loop, the image would be the page's when the
    // fetch completes, and a timer could not fire while it decodes.
    int ticksWhileDecoding = 0;
    testsupport::ScopedMainLoopTimer timer(
        0.01,
        [&] {
            if (!arrived())
                ++ticksWhileDecoding;
        },
        true);
    std::exchange(deliver, nullptr)(WebView::Page { png, "image/png", "" }, ns::Error());
    EXPECT_FALSE(arrived());
    ASSERT_TRUE(testsupport::waitFor(arrived, 60));
    timer.cancel();
    EXPECT_GE(ticksWhileDecoding, 2);
    EXPECT_EQ(web->page()->given().images["http://127.0.0.1/chart.png"].image->pixelWidth(), 6000);
}

// A person taps a field where the last frame drew it. An image of no set
// size that arrives above the field moves it down at the window's next
// layout: whether that layout comes between the frame and the press or
// between the press and the release, the tap edits the field that was seen.
TEST_F(WebViewTest, ATapEditsTheFieldThatWasDrawnThoughAnImageArrivingMovesIt)
{
    const testsupport::ScopedMainThreadLayout onTheLoop(testsupport::ScopedMainThreadLayout::kEveryLayoutOnTheLoop);
    const std::string banner = pngOf(320, 180);
    const struct {
        const char* name;
        bool beforeThePress;
    } cases[] = { { "laid out between the frame and the press", true },
        { "laid out between the press and the release", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebView::FetchCompletion& deliver = fetchesHeld();
        auto window = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
        window->addSubview(web);
        web->loadHTMLString("<body style='margin:0'><p>开户须知</p><img src='/banner.png'><form action='/book'>"
                            "<input type='text' name='name' style='display:block;width:200px'></form>",
            "http://127.0.0.1/yykh");
        ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading() && deliver; }, 60));
        window->layoutIfNeeded();  // the frame the person sees
        const auto drawn = web->textFieldFrame("name");
        ASSERT_TRUE(drawn);
        const Point at = web->convertPointToWindow(drawn->mid());
        auto imageArrives = [&] {
            std::exchange(deliver, nullptr)(WebView::Page { banner, "image/png", "" }, ns::Error());
            return testsupport::waitFor(
                       [&] { return web->page()->given().images["http://127.0.0.1/banner.png"].image.has_value(); }, 60)
                && testsupport::waitUntilIdle();
        };

        if (c.beforeThePress) {
            ASSERT_TRUE(imageArrives());
        }
        window->touchDown(at);
        if (!c.beforeThePress) {
            ASSERT_TRUE(imageArrives());
            window->layoutIfNeeded();  // a frame drawn while the finger is down
        }
        window->touchUp(at);
        EXPECT_TRUE(web->isFirstResponder());
        EXPECT_EQ(web->editedField(), web->page()->textFieldNamed("name"));
        window->layoutIfNeeded();
        EXPECT_GT(web->textFieldFrame("name")->minY(), drawn->minY() + 100) << "the image did not move the field";
        web->resignFirstResponder();
        web->removeFromSuperview();
    }
}

// A page whose layout takes more than the main loop's share of a frame (a
// 200 KB article: tens of milliseconds, under the old 50 ms rule laid out
// on the loop) is laid out again away from it, for a new width, an image's
// arrival or drawing it smaller to fit: the page shown stays as it was
// laid out and drawn, and the page made replaces it at the window's next
// layout, which lays out neither.
TEST_F(WebViewTest, APageSlowerThanHalfAFrameIsLaidOutAgainAwayFromTheMainLoop)
{
    const std::string chart = pngOf(200, 180);
    WebView::FetchCompletion& deliver = fetchesHeld();
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 400 });
    web->setFrame({ 0, 0, 320, 400 });
    window->addSubview(web);
    const std::string url = "http://127.0.0.1/chart.png";
    const std::string html = "<img src='/chart.png'><div style='width:600px'>报价</div>" + longArticle(200 * 1024);
    ASSERT_LT(html.size(), WebView::kLargePageMarkup) << "shown while it is made again";
    web->loadHTMLString(html, "http://127.0.0.1/article");
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading() && deliver; }, 60));
    window->layoutIfNeeded();
    const struct {
        const char* name;
        std::function<void(const WebPage& shown)> change;
        std::uint64_t layoutsMade;  // one at the view's width, and one at its own when drawn smaller
    } cases[] = {
        { "a new width", [&](const WebPage&) { web->setFrame({ 0, 0, 300, 400 }); }, 1 },
        { "an image's arrival",
            [&](const WebPage& shown) {
                std::exchange(deliver, nullptr)(WebView::Page { chart, "image/png", "" }, ns::Error());
                ASSERT_TRUE(testsupport::waitFor([&] { return shown.given().images[url].image.has_value(); }, 60));
            },
            1 },
        { "drawn smaller to fit", [&](const WebPage&) { web->setScalesPageToFit(true); }, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WebPage* shown = web->page();
        ASSERT_TRUE(shown);
        ASSERT_GT(shown->lastLayoutSeconds(), WebView::kMainThreadLayout) << "a page quick enough for the loop";
        const std::uint64_t layouts = ui::WebPageTestAccess::layouts(*shown);
        c.change(*shown);
        window->layoutIfNeeded();
        EXPECT_EQ(web->page(), shown);
        EXPECT_EQ(ui::WebPageTestAccess::layouts(*shown), layouts) << "laid out on the main loop";
        EXPECT_FALSE(drawnTexts().empty()) << "nothing drawn meanwhile";

        ASSERT_TRUE(testsupport::waitUntilIdle(60));
        window->layoutIfNeeded();
        ASSERT_NE(web->page(), shown);
        EXPECT_EQ(ui::WebPageTestAccess::layouts(*web->page()), c.layoutsMade) << "laid out again on the main loop when shown";
        EXPECT_FALSE(web->page()->needsLayout());
    }
    EXPECT_TRUE(web->page()->given().images[url].image.has_value());
    EXPECT_LT(ui::WebViewTestAccess::pageScale(*web), 1);
    EXPECT_EQ(web->contentSize().width, 300);
    web->removeFromSuperview();
}

TEST_F(WebViewTest, APagesImagesStayWithinTheirBudgetAndOnePastItKeepsItsBox)
{
    // Each 10 million pixels: two fit the budget, a third does not; a
    // small one after it still fits. They arrive in the page's order.
    static_assert(3 * 10'000'000LL > WebView::kPageImagePixels && 2 * 10'000'000LL + 1'000'000 <= WebView::kPageImagePixels);
    const std::string big = pngOf(4000, 2500), small = pngOf(1000, 1000);
    WebView::setFetcher([&](const std::string& url, WebView::FetchCompletion done) -> WebView::CancelFetch {
        ns::RunLoop::main().post([done, page = WebView::Page { url.ends_with("small.png") ? small : big, "image/png", "" }] {
            done(page, ns::Error());
        });
        return nullptr;
    });
    std::string html = "<p>图表</p>";
    for (const char* name : { "a", "b", "c", "small" })
        html += ns::format("<img src=\"/%s.png\" width=\"60\" height=\"40\">", name);
    web->loadHTMLString(html, "http://127.0.0.1/article");
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
    ASSERT_TRUE(testsupport::waitUntilIdle(60));
    ASSERT_TRUE(web->page());
    const auto images = web->page()->given().images;
    const struct {
        const char* url;
        bool shown;
    } expected[] = {
        { "http://127.0.0.1/a.png", true },
        { "http://127.0.0.1/b.png", true },
        { "http://127.0.0.1/c.png", false },
        { "http://127.0.0.1/small.png", true },
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.url);
        ASSERT_TRUE(images.contains(e.url));
        EXPECT_TRUE(images.at(e.url).arrived);
        EXPECT_EQ(images.at(e.url).image.has_value(), e.shown);
    }
    // The next page has a budget of its own.
    web->loadHTMLString("<img src=\"/c.png\">", "http://127.0.0.1/next");
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
    ASSERT_TRUE(testsupport::waitUntilIdle(60));
    EXPECT_TRUE(web->page()->given().images["http://127.0.0.1/c.png"].image.has_value());
}

// A page let go for room and made again when shown has its images again,
// within an image budget of its own, not what its first making left.
TEST_F(WebViewTest, APageLetGoAndMadeAgainHasItsImagesAgain)
{
    static_assert(
        2 * 9'000'000LL <= WebView::kPageImagePixels && WebView::kPageImagePixels - 2 * 9'000'000LL < 9'000'000LL);
    const ScopedMemoryBudget budget(48 * kMB);
    const std::string png = pngOf(3000, 3000);
    WebView::setFetcher([&](const std::string&, WebView::FetchCompletion done) -> WebView::CancelFetch {
        ns::RunLoop::main().post([done, page = WebView::Page { png, "image/png", "" }] { done(page, ns::Error()); });
        return nullptr;
    });
    auto imagesShown = [&] {
        return std::ranges::count_if(
            web->page()->given().images, [](const auto& i) { return i.second.image.has_value(); });
    };
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 400 });
    window->addSubview(web);
    web->loadHTMLString("<img src=\"/a.png\" width=\"60\" height=\"40\"><img src=\"/b.png\" width=\"60\" height=\"40\">"
            + longArticle(150 * 1024),
        "http://127.0.0.1/first");
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
    ASSERT_TRUE(testsupport::waitUntilIdle(60));
    ASSERT_EQ(imagesShown(), 2);

    web->removeFromSuperview();
    auto other = std::make_shared<WebView>(Rect { 0, 0, 320, 400 });
    window->addSubview(other);
    other->loadHTMLString(longArticle(300 * 1024), "http://127.0.0.1/other");
    ASSERT_TRUE(testsupport::waitFor([&] { return !other->isLoading() && !web->page(); }, 60));
    other->removeFromSuperview();
    window->addSubview(web);
    ui::testing::render(*window);
    ASSERT_TRUE(testsupport::waitFor([&] { return web->page() != nullptr; }, 60));
    ASSERT_TRUE(testsupport::waitUntilIdle(60));
    EXPECT_EQ(imagesShown(), 2);
    testsupport::letGoOfWebPages(other, window, web);
}

// The parse of a large page cannot stop and may hold hundreds of megabytes:
// a large page is not made beside another large making given up that runs
// on (four heavy pages switched every 200 ms had two parses run at once,
// past 800 MB); it is once that ends.
TEST_F(WebViewTest, ALargePageIsNotMadeBesideALargeMakingGivenUpThatRunsOn)
{
    const std::size_t alive = WebPage::alive();
    {
        // Another view's, given up once under way.
        testsupport::HeldMaking stuck(nullptr, true);
        stuck.waitUntilRunning();
        stuck.giveUp();
        web->loadHTMLString(longArticle(WebView::kLargePageMarkup + 1024), "http://127.0.0.1/large");
        const double handOver = std::chrono::duration<double>(WebPageMakingPool::kHandOverAfter).count();
        EXPECT_FALSE(testsupport::waitFor([&] { return WebPage::alive() > alive; }, 4 * handOver))
            << "made beside the large making";
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
    EXPECT_FALSE(web->loadFailed());
    EXPECT_TRUE(web->pageText().starts_with("本周国际黄金震荡上行")) << web->pageText().substr(0, 40);
}

// A page laid out again away from the main loop (at the default threshold:
// its layout takes longer than the loop allows on any machine) replaces
// the one shown at the window's next layout, the one the next frame draws.
// A press after the page was made and before that frame lands on the page
// drawn and edits its field, which the new page has moved.
TEST_F(WebViewTest, APressBeforeTheNextFrameEditsTheFieldDrawnThoughAPageWasMadeMeanwhile)
{
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
    web->setFrame({ 0, 0, 320, 480 });
    window->addSubview(web);
    // List items deep in tables after the field, whose layout takes a second.
    const std::string html = longArticle(200 * 1024)
        + "<form action='/search'><input type='text' name='q' style='display:block;width:200px'></form>"
        + testsupport::repeated("<table><tr><td>", 8) + testsupport::repeated("<li>x", 1200);
    ASSERT_LT(html.size(), WebView::kLargePageMarkup) << "shown while it is made again";
    web->loadHTMLString(html, "http://127.0.0.1/article");
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
    const WebPage* first = web->page();
    ASSERT_TRUE(first);
    ASSERT_GT(first->lastLayoutSeconds(), WebView::kMainThreadLayout) << "laid out again on the main loop";
    web->setContentOffset({ 0, web->textFieldFrame("q")->minY() - 100 });
    window->layoutIfNeeded();  // the frame the person sees
    const auto drawn = web->textFieldFrame("q");
    ASSERT_TRUE(drawn);
    const Point at = web->convertPointToWindow(drawn->mid());

    web->setFrame({ 0, 0, 300, 480 });
    window->layoutIfNeeded();  // made again away from the main loop; a frame of the page shown
    ASSERT_TRUE(testsupport::waitUntilIdle(60));
    EXPECT_EQ(web->page(), first) << "made, and shown at the next layout";
    window->touchDown(at);
    window->touchUp(at);
    EXPECT_TRUE(web->isFirstResponder());
    EXPECT_EQ(web->editedField(), first->textFieldNamed("q"));

    window->layoutIfNeeded();
    ASSERT_NE(web->page(), first);
    EXPECT_EQ(web->page()->width(), 300);
    EXPECT_GT(web->textFieldFrame("q")->minY(), drawn->maxY() + 100) << "the new page did not move the field";
    EXPECT_EQ(web->editedField(), web->page()->textFieldNamed("q")) << "still edited";
    web->resignFirstResponder();
}

// A word wider than a narrower view has the page parsed again with it
// broken: never on the main loop, where a parse has no bound (the pages
// after the word cost nothing to lay out but seconds to parse). The page
// is drawn with the word whole until the page made again replaces it; one
// whose new making would hold, beside it, more than one making may (3.5 MB
// of style rules hold 180 MB) stays so, its new making given up. A page a
// case, each in a CTest entry of its own: the large ones take seconds on a
// loaded machine.
class AWordTooWideForANarrowerView : public WebViewTest, public ::testing::WithParamInterface<int> {};

TEST_P(AWordTooWideForANarrowerView, IsBrokenAwayFromTheMainLoop)
{
    // Their layouts take a millisecond: laid out again on the main loop
    // however busy the machine.
    const testsupport::ScopedMainThreadLayout onTheLoop(testsupport::ScopedMainThreadLayout::kEveryLayoutOnTheLoop);
    const std::string word = "<p>Pneumonoultramicroscopicsili</p>";
    const std::string attribute(1000 * 1000, 'x');
    const struct {
        const char* name;
        std::string html;
        bool madeAgain;
    } cases[] = {
        { "style rules that match nothing", word + "<style>" + repeated(".nothing .here{color:red}", 140000) + "</style>",
            false },
        { "a script", word + "<script>" + repeated("var a = 1;", 400000) + "</script>", true },
        { "two long attributes", word + repeated("<div title='" + attribute + "'></div>", 2), true },
        { "a short page", word + "<p>本周国际黄金震荡上行</p>", true },
    };
    const auto& c = cases[GetParam()];
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.html.size(), WebPage::kMaxInput);
    ns::LogCapture log;
    // The page that stays as it is shown on screen: off screen it may be
    // let go for room, its making again stopped with it.
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 400 });
    if (!c.madeAgain)
        window->addSubview(web);
    web->setFrame({ 0, 0, 320, 400 });
    web->loadHTMLString(c.html, "http://127.0.0.1/article");
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
    const WebPage* first = web->page();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->parses(), 1) << "the word fits";

    web->setFrame({ 0, 0, 200, 400 });
    web->layoutSubviews();
    ASSERT_EQ(web->page(), first);
    EXPECT_EQ(first->parses(), 1) << "parsed on the main loop";
    EXPECT_GT(first->width(), 200) << "the word drawn whole meanwhile";
    if (!c.madeAgain) {
        ASSERT_TRUE(testsupport::waitFor([&] { return log.contains(" given up: past its memory bound"); }, 120));
        ASSERT_TRUE(testsupport::waitUntilIdle(60));
        EXPECT_EQ(web->page(), first);
        EXPECT_GT(first->width(), 200);
        EXPECT_FALSE(web->loadFailed());
        return;
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return web->page() != first && web->page()->width() == 200; }, 120));
    EXPECT_EQ(web->page()->parses(), 2) << "parsed again with the word broken";
    ASSERT_TRUE(testsupport::waitUntilIdle(60));
}
INSTANTIATE_TEST_SUITE_P(WebViewTest, AWordTooWideForANarrowerView, ::testing::Range(0, 4));

namespace {

// What every page's layout measures while it lives
// (WebPageTestAccess::setMeasuredLayoutSeconds), however fast the machine is.
class MeasuredLayouts {
public:
    explicit MeasuredLayouts(double seconds) { WebPageTestAccess::setMeasuredLayoutSeconds(seconds); }
    ~MeasuredLayouts() { WebPageTestAccess::setMeasuredLayoutSeconds(-1); }
    MeasuredLayouts(const MeasuredLayouts&) = delete;
    MeasuredLayouts& operator=(const MeasuredLayouts&) = delete;
    void set(double seconds) { WebPageTestAccess::setMeasuredLayoutSeconds(seconds); }
};

}  // namespace

// The main loop lays a page out again (a new width) when the page's last
// layout cost its thread at most the loop's line, and has it made away
// otherwise: by what the layout measured (its processor time, its press
// index and paint culling included), whatever the page's size and however
// busy the machine. A 200 KB article (tens of milliseconds) measured under
// the line is laid out on the loop; one measured over it at its last
// layout, there, goes away at the next change.
TEST_F(WebViewTest, TheMainLoopsLayoutLineIsJudgedByWhatThePagesLastLayoutMeasured)
{
    constexpr double kUnder = WebView::kMainThreadLayout * 0.9, kOver = WebView::kMainThreadLayout * 1.1;
    MeasuredLayouts measured(kUnder);
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 400 });
    web->setFrame({ 0, 0, 320, 400 });
    window->addSubview(web);
    web->loadHTMLString(longArticle(200 * 1024), "http://127.0.0.1/article");
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
    window->layoutIfNeeded();
    const WebPage* page = web->page();
    ASSERT_TRUE(page);
    const struct {
        double width;
        double measuredFromNowOn;
        bool onTheLoop;  // the last layout measured under the line
    } steps[] = { { 300, kOver, true }, { 280, kUnder, false }, { 260, kUnder, true } };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.width);
        const std::uint64_t layouts = WebPageTestAccess::layouts(*page);
        measured.set(step.measuredFromNowOn);
        web->setFrame({ 0, 0, step.width, 400 });
        window->layoutIfNeeded();
        EXPECT_EQ(WebPageTestAccess::layouts(*page), step.onTheLoop ? layouts + 1 : layouts);
        ASSERT_TRUE(testsupport::waitUntilIdle(60));
        window->layoutIfNeeded();
        ASSERT_TRUE(web->page());
        EXPECT_EQ(web->page() == page, step.onTheLoop) << "made again away from the loop";
        EXPECT_EQ(web->page()->width(), step.width);
        page = web->page();
    }
    web->removeFromSuperview();
}

// A page made for a new layout and not yet shown (it waits for the window's
// next layout) belongs to the load it was made for: a newer load never
// shows it, nor takes a press on its links.
TEST_F(WebViewTest, ALoadNeverShowsAPageMadeAgainForTheLoadBefore)
{
    const SlowLayouts slow;
    const Log& asked = fetchesAsked();
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 400 });
    web->setFrame({ 0, 0, 320, 400 });
    window->addSubview(web);
    web->loadHTMLString("<body style='margin:0'><a href='/old' style='display:block;height:300px'>旧</a></body>",
        "http://127.0.0.1/first");
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
    window->layoutIfNeeded();
    web->setFrame({ 0, 0, 300, 400 });
    window->layoutIfNeeded();  // made again away from the loop
    ASSERT_TRUE(testsupport::waitUntilIdle(60));
    ASSERT_EQ(web->page()->width(), 320) << "made, and waiting for the next layout";

    web->loadHTMLString("<body><p>新的一页</p></body>", "http://127.0.0.1/second");
    window->layoutIfNeeded();
    EXPECT_EQ(web->page(), nullptr) << "the page made for the load before";
    ui::testing::tap(*window, web->convertPointToWindow({ 50, 50 }));
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading(); }, 60));
    window->layoutIfNeeded();
    ASSERT_TRUE(web->page());
    EXPECT_EQ(web->pageText(), "新的一页");
    EXPECT_TRUE(asked.empty()) << asked.front();
    EXPECT_EQ(std::ranges::count(recorder->log, "should start http://127.0.0.1/old"), 0);
    web->removeFromSuperview();
}

// An image that arrives after a page was made again and before the window's
// next layout shows it goes to that page too: it is placed once shown.
TEST_F(WebViewTest, AnImageArrivingBetweenAPagesMakingAndItsShowingIsPlaced)
{
    const SlowLayouts slow;
    const std::string url = "http://127.0.0.1/chart.png";
    WebView::FetchCompletion& deliver = fetchesHeld();
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 400 });
    web->setFrame({ 0, 0, 320, 400 });
    window->addSubview(web);
    web->loadHTMLString("<body><img src='/chart.png'><p>走势</p></body>", "http://127.0.0.1/chart");
    ASSERT_TRUE(testsupport::waitFor([&] { return !web->isLoading() && deliver; }, 60));
    window->layoutIfNeeded();
    web->setFrame({ 0, 0, 300, 400 });
    window->layoutIfNeeded();  // made again away from the loop
    ASSERT_TRUE(testsupport::waitUntilIdle(60));
    const WebPage* before = web->page();
    ASSERT_EQ(before->width(), 320) << "made, and waiting for the next layout";

    std::exchange(deliver, nullptr)(WebView::Page { pngOf(200, 180), "image/png", "" }, ns::Error());
    ASSERT_TRUE(testsupport::waitFor([&] { return before->given().images[url].image.has_value(); }, 60));
    for (int layouts = 0; layouts < 4; ++layouts) {
        window->layoutIfNeeded();
        ASSERT_TRUE(testsupport::waitUntilIdle(60));
    }
    ASSERT_EQ(web->page()->width(), 300);
    EXPECT_TRUE(web->page()->given().images[url].image.has_value());
    EXPECT_GT(web->page()->height(), 180) << "the image's box";
    web->removeFromSuperview();
}

// Eight views asking 1 to 2 MB articles at once, none on screen, each one
// alone filling most of the process's memory: all are made in turn. What
// the pages that stay hold is looked at again before a making is given up
// for it (looked at while the first view's page was being shown, it held
// the others to what that left, and they were given up at 60 MB).
TEST_F(WebViewTest, EightViewsAskingLargeArticlesAtOnceAreAllMade)
{
#if BRENMOOR_ADDRESS_SANITIZER || BRENMOOR_THREAD_SANITIZER
    GTEST_SKIP() << "five minutes under the sanitizers, which check the same waits and let-go with 200-255 KB articles";
#endif
    // The pages made, let go and freed, the makings beside them and the
    // views' markup keep the process within 300 MB beside the app's own
    // memory, counted for what this process held before the views: 75 MB,
    // what the app was seen to start at (54.5 MB resident at its first
    // screen, idle, in a window on the standard phone). (The markup taken
    // from no budget, and a page's memory counted free before the allocator
    // gave it back: 320 to 338 MB.)
    constexpr double kAppOwnMB = 75;
    testsupport::peakResidentMBSince();
    const double beforeMB = testsupport::residentMB();
    std::vector<std::shared_ptr<WebView>> views;
    for (int n = 0; n < 8; ++n) {
        views.push_back(std::make_shared<WebView>(Rect { 0, 0, 320, 400 }));
        views.back()->loadHTMLString(
            testsupport::englishArticle(std::size_t(1024 + 128 * n) * 1024), ns::format("http://127.0.0.1/large%d", n));
    }
    for (const auto& view : views) {
        EXPECT_TRUE(testsupport::waitFor([&] { return !view->isLoading(); }, 300));
        EXPECT_FALSE(view->loadFailed()) << view->url();
    }
    EXPECT_LE(testsupport::peakResidentMBSince() - beforeMB + kAppOwnMB, 300);
    views.clear();
    testsupport::letGoOfWebPages(web);
}
