// Fetching XML over loopback: the document parses, every kind of bad answer
// reaches the failure callback, and the form body cannot be split by a value.
#include "AFLib/libs/xml/LiteXML_HTTP.h"

#include "platform/foundation/RunLoop.h"
#include "platform/net/URLError.h"
#include "tests/fakes/FakeHttpServer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using fakes::FakeHttpServer;
using Reply = FakeHttpServer::Reply;

// What one fetch reported, and whether it was told on the main thread.
struct Outcome {
    std::shared_ptr<LiteXML> document;
    // Set by the failure callback only, so an empty value means success.
    std::optional<ns::Error> error;
    bool onMainThread { false };
};

class LiteXMLHTTPTest : public ::testing::Test {
protected:
    net::URL url(const std::string& path) const { return *net::URL::fromString(server.url(path)); }

    // Starts a fetch and runs the main loop until a callback has reported, for at most 30 seconds.
    // The callbacks arrive on this same thread, so merely blocking it would keep them from
    // running. Gives nullopt when none came, which callers must check before they look inside.
    std::optional<Outcome> fetch(const net::URL& address)
    {
        // Shared, so a callback that comes after a failed wait writes nowhere harmful.
        auto outcome = std::make_shared<std::optional<Outcome>>();
        auto returned = LiteXML_HTTP::newLiteXMLWithURL(
            address,
            [outcome](const std::shared_ptr<LiteXML>& document) {
                *outcome = Outcome { document, std::nullopt, ns::RunLoop::isMainThread() };
            },
            [outcome](const std::shared_ptr<LiteXML>& document, const ns::Error& error) {
                *outcome = Outcome { document, error, ns::RunLoop::isMainThread() };
            });
        // EXPECT and not ASSERT: GoogleTest's ASSERT macros return without a value, which this
        // function cannot do.
        EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return outcome->has_value(); }, 30));
        if (*outcome) {
            EXPECT_EQ((*outcome)->document, returned);  // the callbacks fill the document handed out
        }
        return *outcome;
    }

    // Each test gets a server of its own, so scripted replies and recorded requests do not carry
    // over.
    FakeHttpServer server;
};

TEST_F(LiteXMLHTTPTest, AFetchedDocumentParsesAndArrivesOnTheMainThread)
{
    server.on("GET", "/news.xml", Reply("<rss><item id='7'>上证</item><item id='8'/></rss>").type("text/xml; charset=utf-8"));

    auto outcome = fetch(url("/news.xml"));
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(outcome->error) << outcome->error->debugDescription();
    EXPECT_TRUE(outcome->onMainThread);
    const LiteXMLElement* item = LiteXML::childElementNamed("item", outcome->document->rootXMLElement());
    EXPECT_EQ(LiteXML::textForElement(item), "上证");
    EXPECT_EQ(LiteXML::valueOfAttributeNamed("id", LiteXML::nextSiblingNamed("item", item)), "8");
    // Checked before the index below is used, and it also proves that one fetch sends one request.
    ASSERT_EQ(server.requests("/news.xml").size(), 1u);
    EXPECT_EQ(server.requests("/news.xml")[0].method, "GET");
}

TEST_F(LiteXMLHTTPTest, BadAnswersReachTheFailureCallback)
{
    server.on("GET", "/garbage", Reply(FakeHttpServer::garbage(512)));
    server.on("GET", "/empty", Reply(""));
    // The full body has 8,024 bytes and breaks off at 1,000. That must count as a lost connection,
    // not as a short document to parse.
    server.on("GET", "/cut", Reply("<rss><item>" + std::string(8'000, 'x') + "</item></rss>").cutAt(1'000));
    // An error page that happens to be XML is still an error.
    server.on("GET", "/gone", Reply("<error>gone</error>", 404));
    // Started only to obtain an address, then stopped before the fetch so that nothing listens
    // there.
    FakeHttpServer stopped;
    net::URL refused = *net::URL::fromString(stopped.url("/news.xml"));
    stopped.stop();

    // Failures of the connection or the HTTP status carry the URL domain. Replies that arrive
    // whole but hold no document carry LiteXML's own domain.
    const struct {
        net::URL address;
        std::string domain;
        long code;
    } cases[] = {
        { url("/unscripted"), ns::Error::kURLDomain, net::URLError::BadServerResponse },
        { url("/gone"), ns::Error::kURLDomain, net::URLError::BadServerResponse },
        { url("/garbage"), LiteXML::kErrorDomain, LiteXML::DecodeFailure },
        { url("/empty"), LiteXML::kErrorDomain, LiteXML::DataIsNil },
        { url("/cut"), ns::Error::kURLDomain, net::URLError::NetworkConnectionLost },
        { refused, ns::Error::kURLDomain, net::URLError::CannotConnectToHost },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.absoluteString());
        auto outcome = fetch(c.address);
        // These two must be ASSERTs, since the lines after them dereference both optionals.
        ASSERT_TRUE(outcome);
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->domain(), c.domain);
        EXPECT_EQ(outcome->error->code(), c.code);
        EXPECT_TRUE(outcome->onMainThread);
    }

    // The error page's body is still there to look at.
    auto gone = fetch(url("/gone"));
    ASSERT_TRUE(gone);
    EXPECT_EQ(LiteXML::textForElement(gone->document->rootXMLElement()), "gone");
    // The error code is the same for any bad status here, so the 404 itself is looked for in the
    // reason text.
    EXPECT_NE(gone->error->localizedFailureReason().find("(404)"), std::string::npos);
}

TEST_F(LiteXMLHTTPTest, PostFormValuesArriveEncodedFromUTF8)
{
    server.on("POST", "/login", Reply("<ok/>"));
    ns::Value parameters = { { "user", "张三" }, { "password", "a&b=c%d+e f" }, { "count", 5 } };
    net::URLRequest request = LiteXML_HTTP::litexmlPostRequestWithURL(url("/login"), parameters);
    // Keys come out sorted, not in the order given above. Inside a value "&" becomes %26 and "="
    // becomes %3D, so "a&b=c" stays one value; a space becomes %20 and a real plus %2B. Each of
    // the two Chinese characters gives three UTF-8 bytes, and the number 5 is written as text.
    const std::string expected = "count=5&password=a%26b%3Dc%25d%2Be%20f&user=%E5%BC%A0%E4%B8%89";

    // Written only by tasks on the main thread, where the wait below also reads it, so it needs no
    // lock.
    auto answer = std::make_shared<std::optional<std::string>>();
    // The posted tasks run after the callback has returned, so they capture copies of the body or
    // error text and not the references passed in.
    LiteXML_HTTP::litexmlAsyncRequest(
        request,
        [answer](const ns::Data& data, const net::HTTPURLResponse&) {
            // Told on the background queue: hand it to the main thread.
            ns::RunLoop::main().post([answer, body = std::string(data.begin(), data.end())] { *answer = body; });
        },
        [answer](const ns::Data&, const ns::Error& error) {
            // A failure fills the answer too: the wait ends at once and the comparison below
            // prints the reason.
            ns::RunLoop::main().post([answer, text = error.debugDescription()] { *answer = "failed: " + text; });
        });
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return answer->has_value(); }, 30));
    EXPECT_EQ(**answer, "<ok/>");

    auto seen = server.requests("/login");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, expected);
    EXPECT_EQ(seen[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // Counts the bytes of the encoded body, not the characters of the values.
    EXPECT_EQ(seen[0].header("Content-Length"), std::to_string(expected.size()));
}

}  // namespace
