// The web view stand-in reports a load to its delegate as the platform does
// and fetches through the injected fetcher.
#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/WebView.h"

#include <gtest/gtest.h>

using namespace ui;
using Log = std::vector<std::string>;

namespace {

// Writes each delegate call into one log in the order it arrives, so a test can compare a whole
// load, order included, with a single list.
class Recorder : public WebViewDelegate {
public:
    Log log;
    bool shouldStartLoad(WebView&, const std::string& url, WebViewNavigationType) override
    {
        log.push_back("should start " + url);
        // Refuses a URL containing "blocked", but only after logging the question, so a refused
        // load still leaves its "should start" line.
        return url.find("blocked") == std::string::npos;
    }
    void webViewDidStartLoad(WebView&) override { log.push_back("did start"); }
    void webViewDidFinishLoad(WebView& view) override { log.push_back("did finish " + view.content()); }
    void didFailLoad(WebView&, const ns::Error& error) override { log.push_back("did fail " + std::to_string(error.code())); }
};

class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override { web->setDelegate(recorder); }
    // The fetcher is set on the class, not on one view, so it would otherwise outlast the test
    // that installed it.
    void TearDown() override { WebView::setFetcher(nullptr); }

    // Runs the main loop until runOnce() returns false, so what a load has queued, and what that
    // queues in turn, is reported before the log is compared.
    void runLoop()
    {
        while (ns::RunLoop::main().runOnce()) { }
    }

    std::shared_ptr<WebView> web = std::make_shared<WebView>(Rect { 0, 0, 320, 400 });
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

}  // namespace

TEST_F(WebViewTest, ALoadGoesThroughTheFetcherAndReportsItsEnd)
{
    WebView::setFetcher([](const std::string& url, WebView::FetchCompletion done) {
        if (url.find("missing") != std::string::npos)
            done(std::nullopt, ns::Error(ns::Error::kURLDomain, -1100));
        else
            done("<p>新闻</p>", ns::Error());
    });

    web->loadRequest("http://127.0.0.1/news/1");
    // The delegate is asked inside loadRequest itself, while "did start" waits for the run loop;
    // isLoading() is true already in between.
    EXPECT_EQ(recorder->log, (Log { "should start http://127.0.0.1/news/1" }));
    EXPECT_TRUE(web->isLoading());
    runLoop();
    web->loadRequest("http://127.0.0.1/missing");
    // Refused, this request leaves the pending one alone: "missing" still starts and fails with
    // -1100, and url() stays on it.
    web->loadRequest("http://127.0.0.1/blocked");
    runLoop();
    EXPECT_EQ(recorder->log, (Log { "should start http://127.0.0.1/news/1", "did start", "did finish <p>新闻</p>",
                                 "should start http://127.0.0.1/missing", "should start http://127.0.0.1/blocked",
                                 "did start", "did fail -1100" }));
    EXPECT_EQ(web->url(), "http://127.0.0.1/missing");
    EXPECT_FALSE(web->isLoading());
}

TEST_F(WebViewTest, AnHTMLStringFinishesWithoutAFetch)
{
    web->loadHTMLString("<h1>策略</h1>", "http://127.0.0.1/");
    web->loadHTMLString("<h1>最新</h1>");  // replaces the first before it starts
    runLoop();
    // Both loads are asked about, but only the second starts; given no base URL, it is asked about
    // as about:blank.
    EXPECT_EQ(recorder->log, (Log { "should start http://127.0.0.1/", "should start about:blank", "did start",
                                 "did finish <h1>最新</h1>" }));
}
