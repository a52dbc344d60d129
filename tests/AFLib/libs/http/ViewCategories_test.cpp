// The progress, spinner, refresh-control, alert and web view categories.
#include "AFLib/libs/http/views/ActivityIndicatorViewQuillane.h"
#include "AFLib/libs/http/views/AlertViewQuillane.h"
#include "AFLib/libs/http/views/ProgressViewQuillane.h"
#include "AFLib/libs/http/views/RefreshControlQuillane.h"
#include "AFLib/libs/http/views/WebViewQuillane.h"

#include "platform/foundation/RunLoop.h"
#include "tests/fakes/FakeHttpServer.h"

#include <gtest/gtest.h>

namespace {

using fakes::FakeHttpServer;
using Reply = FakeHttpServer::Reply;

// Turns the main run loop until the condition holds and reports whether it did, giving up at a
// limit of 20. Work queued for the main loop runs during the wait, so a test that slept instead
// would not see the views change.
bool runMainUntil(const std::function<bool()>& condition)
{
    return ns::RunLoop::main().runUntil(condition, 20);
}

class ViewCategoriesTest : public ::testing::Test {
protected:
    // Builds an operation for a path on this test's own server and leaves starting it to the
    // caller, which can bind views first. A POST carries a body of 5000 bytes, the total the
    // upload round of the progress test expects.
    std::shared_ptr<QLHTTPRequestOperation> operationFor(const std::string& path, const std::string& method = "GET")
    {
        net::URLRequest request(net::URL::fromString(server.url(path)));
        request.setHTTPMethod(method);
        if (method == "POST")
            request.setHTTPBody(ns::Data(5000, 'u'));
        return QLHTTPRequestOperation::initWithRequest(std::move(request));
    }

    FakeHttpServer server;
};

// Runs a download of 20000 bytes and then an upload of 5000 through the same steps. The earlier
// block is set before the view is bound, so a total arriving in earlierTotal shows that the
// binding calls the block it found.
TEST_F(ViewCategoriesTest, AProgressViewFollowsTheTransferAndKeepsTheEarlierBlock)
{
    server.on("GET", "/big", Reply(std::string(20000, 'd')));
    server.on("POST", "/up", Reply("ok"));
    for (bool upload : { false, true }) {
        auto operation = upload ? operationFor("/up", "POST") : operationFor("/big");
        long long earlierTotal = 0;
        auto earlier = [&](unsigned long long, long long total, long long) { earlierTotal = total; };
        auto view = std::make_shared<ui::ProgressView>();
        if (upload) {
            operation->setUploadProgressBlock(earlier);
            ProgressViewQuillane::setProgressWithUploadProgressOfOperation(view, *operation, true);
        } else {
            operation->setDownloadProgressBlock(earlier);
            ProgressViewQuillane::setProgressWithDownloadProgressOfOperation(view, *operation, false);
        }
        operation->start();
        // The finished state alone is not enough to wait for, because the view's last update may
        // come in a later turn of the loop.
        ASSERT_TRUE(runMainUntil([&] { return operation->isFinished() && view->progress() == 1.0; })) << upload;
        EXPECT_EQ(earlierTotal, upload ? 5000 : 20000);

        // A step whose total is unknown leaves the view alone.
        view->setProgress(0.25);
        // The getter returns the block that now serves both the view and the earlier block.
        // Calling it by hand with expected totals of 0 and -1 must still reach the earlier block,
        // whose total goes to 10 and then 20, while the view stays at 0.25.
        auto block = upload ? operation->uploadProgressBlock() : operation->downloadProgressBlock();
        block(10, 10, 0);
        block(10, 20, -1);
        ASSERT_TRUE(runMainUntil([&] { return earlierTotal == 20; }));
        // One more turn gives a view update queued by those calls its chance to run. Without it
        // the next check could pass too early.
        ns::RunLoop::main().runOnce();
        EXPECT_EQ(view->progress(), 0.25);
    }
}

// A stand-in refresh control: the view kit has none.
class TestRefreshControl : public ui::View {
public:
    void beginRefreshing() { refreshing = true; }
    void endRefreshing() { refreshing = false; }
    bool refreshing { false };
};

TEST_F(ViewCategoriesTest, ASpinnerAndARefreshControlFollowTheOperation)
{
    // The delay keeps the operation executing long enough for the test to catch both views in
    // their running state.
    server.on("GET", "/slow", Reply("x").after(0.2));
    auto operation = operationFor("/slow");
    auto spinner = std::make_shared<ui::ActivityIndicatorView>();
    auto refresh = std::make_shared<TestRefreshControl>();
    spinner->startAnimating();
    refresh->beginRefreshing();

    // Not running yet: both end at once, then follow the operation.
    ActivityIndicatorViewQuillane::setAnimatingWithStateOfOperation(spinner, operation);
    RefreshControlQuillane::setRefreshingWithStateOfOperation(refresh, operation);
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_FALSE(refresh->refreshing);

    operation->start();
    ASSERT_TRUE(runMainUntil([&] { return spinner->isAnimating() && refresh->refreshing; }));
    ASSERT_TRUE(runMainUntil([&] { return operation->isFinished() && !spinner->isAnimating() && !refresh->refreshing; }));

    // Bound to none, the spinner follows nothing any more.
    auto next = operationFor("/slow");
    // Binding to a second operation and then to none must undo the first of these two bindings, or
    // the spinner would start along with the operation below.
    ActivityIndicatorViewQuillane::setAnimatingWithStateOfOperation(spinner, next);
    ActivityIndicatorViewQuillane::setAnimatingWithStateOfOperation(spinner, nullptr);
    next->start();
    // The request is at the server (so its start has been announced), and
    // its reply is still on the way.
    ASSERT_TRUE(runMainUntil([&] { return server.requests("/slow").size() == 2; }));
    ns::RunLoop::main().runOnce();
    // The operation must still be running here. Otherwise a still spinner could just mean that the
    // operation had already ended.
    EXPECT_TRUE(next->isExecuting());
    EXPECT_FALSE(spinner->isAnimating());
    ASSERT_TRUE(runMainUntil([&] { return next->isFinished(); }));
}

TEST_F(ViewCategoriesTest, AFailedOperationShowsAnAlert)
{
    // The list of shown dialogs is static and outlives a test, so it is emptied before and after
    // to keep the count below exact.
    ui::Dialog::clearShownDialogs();
    server.on("GET", "/fine", Reply("ok"));
    auto fine = operationFor("/fine");
    AlertViewQuillane::showAlertViewForRequestOperationWithErrorOnCompletion(fine, {});
    fine->start();
    ASSERT_TRUE(runMainUntil([&] { return fine->isFinished(); }));

    // A 404 is refused by the serializer: an error with a description only.
    auto missing = operationFor("/missing");
    AlertViewQuillane::showAlertViewForRequestOperationWithErrorOnCompletion(missing, {}, "Close", { "Retry", "Unused" });
    missing->start();
    ASSERT_TRUE(runMainUntil([&] { return !ui::Dialog::shownDialogs().empty(); }));
    // One dialog in total also proves that the successful operation showed none, since it finished
    // before the failing one started.
    ASSERT_EQ(ui::Dialog::shownDialogs().size(), 1u);
    const auto& alert = *ui::Dialog::shownDialogs()[0];
    EXPECT_EQ(alert.title(), "Error");
    EXPECT_EQ(alert.message(), "Request failed: not found (404)");
    // Three titles were passed but two buttons are expected: the cancel button and a single other
    // one.
    ASSERT_EQ(alert.numberOfButtons(), 2);
    EXPECT_EQ(alert.buttonTitleAtIndex(alert.cancelButtonIndex()), "Close");
    for (const auto& dialog : ui::Dialog::visibleDialogs())
        dialog->dismissWithClickedButtonIndex(0, false);
    ui::Dialog::clearShownDialogs();
}

TEST_F(ViewCategoriesTest, AWebViewLoadsThroughAnOperation)
{
    server.on("GET", "/page", Reply("<p>caf\xE9</p>").type("text/html; charset=iso-8859-1"));
    auto view = std::make_shared<ui::WebView>();
    std::optional<std::string> seen;
    WebViewQuillane::loadRequest(view, net::URLRequest(net::URL::fromString(server.url("/page"))), nullptr,
                                 [&](const net::HTTPURLResponse&, const std::optional<std::string>& html) {
                                     // The block sees the page decoded to UTF-8, where the byte E9
                                     // has become a two-byte é. The text it returns becomes the
                                     // content, and the added mark proves that the view did not
                                     // load the raw reply.
                                     seen = html;
                                     return html.value_or("") + "!";
                                 },
                                 nullptr);
    ASSERT_TRUE(runMainUntil([&] { return !view->content().empty(); }));
    EXPECT_EQ(seen, "<p>café</p>");
    EXPECT_EQ(view->content(), "<p>caf\xE9</p>!");  // back in the page's own charset
    EXPECT_EQ(view->mimeType(), "text/html");
    EXPECT_EQ(view->url(), server.url("/page"));
    EXPECT_TRUE(server.requests("/page")[0].header("User-Agent"));

    // Any content, with the caller's type; failures reach the failure block.
    std::optional<ns::Error> failure;
    // This overload takes a type and an encoding name and no success block. No reply is registered
    // for the path, so the failure block must be called with an error.
    WebViewQuillane::loadRequest(view, net::URLRequest(net::URL::fromString(server.url("/none"))), "text/plain", "utf-8", nullptr,
                                 nullptr, [&](const ns::Error& error) { failure = error; });
    ASSERT_TRUE(runMainUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(failure->code(), -1011);
}

}  // namespace
