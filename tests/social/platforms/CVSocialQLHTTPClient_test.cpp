/*
 * Checks the sharing HTTP client from query text to finished upload. Parameters are flattened into
 * pairs, which become a query, a form, JSON or property list body, or multipart parts read from a
 * stream. Most tests inspect the built request without sending it. One sends an upload to a local
 * server through the operation queue, and one drives reachability through a source that the test
 * controls. The last covers the list of operation classes.
 */
#include "social/platforms/CVSocialQLHTTPClient.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/ReachabilityManualSource.h"
#include "platform/net/ReachabilitySource.h"
#include "social/platforms/CVSocialQLQueryStringPair.h"
#include "tests/fakes/FakeHttpServer.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

namespace {

using fakes::FakeHttpServer;
using Reply = FakeHttpServer::Reply;

// Drains a stream through a buffer of the given size, which sets how many bytes each read may
// return. The end and an error both stop the loop, so a failed read shows up as a text that is too
// short.
std::string readAll(net::InputStream& stream, std::size_t bufferSize)
{
    std::string out;
    std::vector<std::uint8_t> buffer(bufferSize);
    stream.open();
    for (;;) {
        long count = stream.read(buffer.data(), buffer.size());
        if (count <= 0)
            break;
        out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(count));
    }
    stream.close();
    return out;
}

std::string bodyOf(const net::URLRequest& request)
{
    return std::string(request.HTTPBody().begin(), request.HTTPBody().end());
}

// Operation classes for the registry; never made.
class JSONRequestOperation : public CVSocialQLHTTPRequestOperation { };
class ImageRequestOperation : public CVSocialQLHTTPRequestOperation { };
// Has no operation base class, so the registry must turn it down.
class NotAnOperation { };

class CVSocialQLHTTPClientTest : public testsupport::MainLoopTest {
protected:
    // The default base has a path without a final slash. The client has to add one, because a
    // relative path like "list" would otherwise replace "api" when resolved against it.
    std::shared_ptr<CVSocialQLHTTPClient> client(const std::string& base = "http://share.test/api")
    {
        return CVSocialQLHTTPClient::clientWithBaseURL(net::URL::fromString(base));
    }
};

TEST_F(CVSocialQLHTTPClientTest, QueriesFlattenAndEscapeAsTheClientDoes)
{
    struct Case {
        const char* what;
        ns::Value parameters;
        const char* query;
    };
    // An array repeats its name with empty brackets, and a nested object puts the inner key in
    // brackets: b[]=x&b[]=y&c[d]=e. Here { "x", "y" } is an array, while the doubled braces around
    // "d" and "e" make an object. Dots and brackets stay unescaped but "~" does not, and a null
    // leaves the bare name without "=".
    const Case cases[] = {
        { "nested", { { "a", 1 }, { "b", { "x", "y" } }, { "c", { { "d", "e" } } } }, "a=1&b[]=x&b[]=y&c[d]=e" },
        { "reserved characters", { { "v", " &=/~.[]" } }, "v=%20%26%3D%2F%7E.[]" },
        { "the listed set", { { "v", ":/?&=;+!@#$()~" } }, "v=%3A%2F%3F%26%3D%3B%2B%21%40%23%24%28%29%7E" },
        { "null", { { "flag", nullptr } }, "flag" },
        { "non-ASCII", { { "名", "值" } }, "%E5%90%8D=%E5%80%BC" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CVSocialQLQueryStringPair::queryStringFromParameters(c.parameters, net::TextEncoding::UTF8), c.query)
            << c.what;
}

TEST_F(CVSocialQLHTTPClientTest, RequestsPutParametersInTheQueryOrTheBody)
{
    auto http = client();
    EXPECT_EQ(http->baseURL()->absoluteString(), "http://share.test/api/");
    // A base without any path gets no slash added.
    EXPECT_EQ(client("http://share.test")->baseURL()->absoluteString(), "http://share.test");
    EXPECT_EQ(http->defaultValueForHeader("User-Agent")->find(" (") != std::string::npos, true);
    EXPECT_TRUE(http->defaultValueForHeader("Accept-Language")->ends_with(", en-us;q=0.8"));

    ns::Value parameters = { { "a", "1 2" } };
    auto get = http->requestWithMethod("GET", "list", parameters);
    EXPECT_EQ(get.url()->absoluteString(), "http://share.test/api/list?a=1%202");
    EXPECT_TRUE(get.HTTPBody().empty());
    // DELETE puts its parameters in the URL like GET and HEAD do, and joins them to an existing
    // query with "&".
    EXPECT_EQ(http->requestWithMethod("DELETE", "list?x=1", parameters).url()->absoluteString(),
        "http://share.test/api/list?x=1&a=1%202");
    auto head = http->requestWithMethod("HEAD", "list", parameters);
    EXPECT_EQ(head.url()->absoluteString(), "http://share.test/api/list?a=1%202");
    EXPECT_TRUE(head.HTTPBody().empty());
    // An empty object still adds the "?", whereas a null stands for no parameters at all, as the
    // POST further down shows.
    EXPECT_EQ(http->requestWithMethod("GET", "list", ns::Value::object()).url()->absoluteString(),
        "http://share.test/api/list?");

    auto post = http->requestWithMethod("POST", "add", parameters);
    EXPECT_EQ(post.url()->absoluteString(), "http://share.test/api/add");
    EXPECT_EQ(post.valueForHTTPHeaderField("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(bodyOf(post), "a=1%202");
    // The method is compared as written: "get" sends a body.
    EXPECT_EQ(bodyOf(http->requestWithMethod("get", "add", parameters)), "a=1%202");
    auto empty = http->requestWithMethod("POST", "add", nullptr);
    EXPECT_FALSE(empty.valueForHTTPHeaderField("Content-Type"));
    EXPECT_TRUE(empty.HTTPBody().empty());

    // The encoding is a setting of the client and applies to all requests made afterwards, so the
    // order of the blocks from here on matters.
    http->setParameterEncoding(CVSocialQLHTTPClient::JSONParameterEncoding);
    auto json = http->requestWithMethod("POST", "add", parameters);
    EXPECT_EQ(json.valueForHTTPHeaderField("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(bodyOf(json), R"({"a":"1 2"})");
    http->setParameterEncoding(CVSocialQLHTTPClient::PropertyListParameterEncoding);
    auto plist = http->requestWithMethod("POST", "add", parameters);
    EXPECT_EQ(plist.valueForHTTPHeaderField("Content-Type"), "application/x-plist; charset=utf-8");
    EXPECT_NE(bodyOf(plist).find("<key>a</key>"), std::string::npos);
    http->setParameterEncoding(7);
    EXPECT_TRUE(http->requestWithMethod("POST", "add", parameters).HTTPBody().empty());
}

TEST_F(CVSocialQLHTTPClientTest, MultipartBodiesAreExactAndReadInAnyPieces)
{
    auto http = client();
    // The boundary is the same for each request, which lets whole bodies be compared byte for
    // byte.
    const std::string boundary = "Boundary+0xAbCdEfGbOuNdArY";
    const std::string onePart =
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--" + boundary + "--\r\n";
    // Between the blank line after b's header and the next delimiter there is no content. The line
    // break before each "--" belongs to the delimiter.
    const std::string twoParts = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--"
        + boundary + "\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n\r\n--" + boundary + "--\r\n";
    struct Case {
        const char* what;
        ns::Value parameters;
        std::string body;
    };
    // A zero byte, a byte that is never valid in UTF-8, a quote and a line break: a detour through
    // text would cut or change at least one of them. The final line break must not be merged with
    // the one that opens the delimiter.
    const ns::Data raw = { 0x00, 0xFF, '"', '\r', '\n' };
    const std::string dataPart = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"d\"\r\n\r\n"
        + std::string(raw.begin(), raw.end()) + "\r\n--" + boundary + "--\r\n";
    const Case cases[] = {
        { "one part", { { "a", 1 } }, onePart },
        // Data goes out as it is, not as text.
        { "data", { { "d", ns::makeData(raw) } }, dataPart },
        // A null parameter is an empty part; only the last part closes.
        { "two parts", { { "a", "1" }, { "b", nullptr } }, twoParts },
    };
    for (const Case& c : cases) {
        auto request = http->multipartFormRequestWithMethod("POST", "upload", c.parameters, nullptr);
        EXPECT_EQ(request.valueForHTTPHeaderField("Content-Type"), "multipart/form-data; boundary=" + boundary)
            << c.what;
        // A stream does not tell its length, so the header has to be worked out from the parts
        // beforehand and must match the bytes that really come out.
        EXPECT_EQ(request.valueForHTTPHeaderField("Content-Length"), std::to_string(c.body.size())) << c.what;
        auto* stream = dynamic_cast<CVSocialQLMultipartBodyStream*>(request.HTTPBodyStream().get());
        ASSERT_TRUE(stream) << c.what;
        // This uses the stream up. The reads in small pieces below each take a copy, which has to
        // start at the first byte although the original is already at its end.
        EXPECT_EQ(readAll(*stream, 4096), c.body) << c.what;
        // Reads of a few bytes go on where the last one stopped, inside a
        // boundary or a header line too.
        for (std::size_t size : { 1u, 3u, 7u })
            EXPECT_EQ(readAll(*stream->copy(), size), c.body) << c.what << " in pieces of " << size;
    }

    // With neither parameters nor a block there are no parts, so no body stream or multipart
    // header is set.
    auto none = http->multipartFormRequestWithMethod("POST", "upload", nullptr, nullptr);
    EXPECT_FALSE(none.HTTPBodyStream());
    EXPECT_FALSE(none.valueForHTTPHeaderField("Content-Type"));
}

TEST_F(CVSocialQLHTTPClientTest, AMultipartUploadArrivesAsSent)
{
    FakeHttpServer server;
    server.on("POST", "/api/upload", Reply("ok"));
    // The client's base becomes ".../api/", so "upload" resolves to the path the server answers
    // on.
    auto http = client(server.url("/api"));
    ns::Data picture = { 0x89, 'P', 'N', 'G', 0, 1, 2 };
    // The parts from the parameters come first, and the block then appends its own to the same
    // form. The checks on the received parts rely on that order.
    auto request = http->multipartFormRequestWithMethod(
        "POST", "upload", { { "ak", "key" } }, [&](CVSocialQLStreamingMultipartFormData& form) {
            form.appendPartWithFileData(picture, "pic", "a.png", "image/png");
        });
    auto operation = CVSocialQLHTTPRequestOperation::initWithRequest(request);
    std::optional<std::string> answer;
    // Both outcomes fill in the answer, so the wait ends on failure too and the comparison then
    // prints the error's text.
    operation->setCompletionBlockWithSuccess(
        [&](CVSocialQLHTTPRequestOperation&, const ns::Data& body) { answer = std::string(body.begin(), body.end()); },
        [&](CVSocialQLHTTPRequestOperation&, const ns::Error& error) { answer = error.localizedDescription(); });
    http->enqueueHTTPRequestOperation(operation);
    ASSERT_TRUE(testsupport::waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, "ok");
    auto received = server.requests("/api/upload");
    ASSERT_EQ(received.size(), 1u);
    ASSERT_EQ(received[0].parts.size(), 2u);
    EXPECT_EQ(received[0].parts[0].name, "ak");
    EXPECT_EQ(received[0].parts[0].content, "key");
    EXPECT_EQ(received[0].parts[1].name, "pic");
    EXPECT_EQ(received[0].parts[1].filename, "a.png");
    EXPECT_EQ(received[0].parts[1].contentType, "image/png");
    EXPECT_EQ(received[0].parts[1].content, std::string(picture.begin(), picture.end()));
}

TEST_F(CVSocialQLHTTPClientTest, ReachabilityIsReportedByBlockAndNotification)
{
    // The source and its first flags are in place before the client is made, so that they, and not
    // the machine's own network, decide what is reported.
    auto source = std::make_shared<net::ReachabilityManualSource>();
    net::ReachabilitySource::install(source);
    source->setFlags(net::ReachabilityFlag::Reachable);
    auto http = client("http://share.test/api");
    std::vector<long> statuses;
    http->setReachabilityStatusChangeBlock([&](long status) { statuses.push_back(status); });
    // Owned by the test: a test that ends early leaves no observer behind.
    auto posted = std::make_shared<std::vector<ns::Value>>();
    ns::NotificationCenter::defaultCenter().addObserver(posted,
        CVSocialQLHTTPClient::kReachabilityDidChangeNotification, nullptr,
        [](std::vector<ns::Value>& heard, const ns::Notification& n) { heard.push_back(n.userInfo); });
    // The first status arrives while the main loop runs. Until then the client has nothing to
    // report but Unknown.
    EXPECT_EQ(http->networkReachabilityStatus(), CVSocialQLHTTPClient::Unknown);

    ASSERT_TRUE(testsupport::waitFor([&] { return !statuses.empty(); }));
    EXPECT_EQ(statuses.back(), CVSocialQLHTTPClient::ReachableViaWiFi);
    source->setFlags(net::ReachabilityFlag::Reachable | net::ReachabilityFlag::IsWWAN);
    // Reading back() is fine from here on, because the first wait has made sure that one status is
    // there.
    ASSERT_TRUE(testsupport::waitFor([&] { return statuses.back() == CVSocialQLHTTPClient::ReachableViaWWAN; }));
    // A network that still needs a connection to be set up counts as not reachable, even with the
    // Reachable flag set.
    source->setFlags(net::ReachabilityFlag::Reachable | net::ReachabilityFlag::ConnectionRequired);
    ASSERT_TRUE(testsupport::waitFor([&] { return statuses.back() == CVSocialQLHTTPClient::NotReachable; }));
    EXPECT_EQ(http->networkReachabilityStatus(), CVSocialQLHTTPClient::NotReachable);
    ASSERT_FALSE(posted->empty());
    // The notification carries the status as a plain number under its key, and 0 is the value for
    // NotReachable.
    EXPECT_EQ(posted->back(), (ns::Value { { CVSocialQLHTTPClient::kReachabilityNotificationStatusItem, 0 } }));

    // The status list is declared after the client and is destroyed before it, so reporting has to
    // stop before the test ends. Afterwards the test's source is taken out again.
    http->stopMonitoringNetworkReachability();
    net::ReachabilitySource::install(nullptr);
}

}  // namespace

// The expected names are the full type names with their namespace, so moving or renaming the small
// operation classes above means changing the strings here.
TEST_F(CVSocialQLHTTPClientTest, OperationClassesAreKeptMostRecentFirst)
{
    auto sharing = client();
    using Names = std::vector<std::string>;
    EXPECT_TRUE(sharing->registeredHTTPOperationClassNames().empty());
    // Registration reports whether the class was accepted. This one is refused and must not show
    // up in the list below.
    EXPECT_FALSE(sharing->registerHTTPOperationClass<NotAnOperation>());
    EXPECT_TRUE(sharing->registerHTTPOperationClass<CVSocialQLHTTPRequestOperation>());
    EXPECT_TRUE(sharing->registerHTTPOperationClass<JSONRequestOperation>());
    EXPECT_TRUE(sharing->registerHTTPOperationClass<ImageRequestOperation>());
    EXPECT_TRUE(sharing->registerHTTPOperationClass<JSONRequestOperation>());  // again: moves to the front
    EXPECT_EQ(sharing->registeredHTTPOperationClassNames(),
        (Names { "(anonymous namespace)::JSONRequestOperation", "(anonymous namespace)::ImageRequestOperation",
            "CVSocialQLHTTPRequestOperation" }));
    // Removing a class closes the gap and keeps the order of the rest. Removing one that was never
    // registered changes nothing.
    sharing->unregisterHTTPOperationClass<ImageRequestOperation>();
    sharing->unregisterHTTPOperationClass<NotAnOperation>();
    EXPECT_EQ(sharing->registeredHTTPOperationClassNames(),
        (Names { "(anonymous namespace)::JSONRequestOperation", "CVSocialQLHTTPRequestOperation" }));
    // Names with spaces, brackets or colons are quoted, while a plain identifier is not, and the
    // last entry has no comma. The line breaks and indents inside the raw string are part of the
    // text searched for, so reformatting them breaks the match.
    EXPECT_NE(sharing->description().find(R"x(, registeredOperationClasses: (
    "(anonymous namespace)::JSONRequestOperation",
    CVSocialQLHTTPRequestOperation
), operationQueue: )x"),
        std::string::npos)
        << sharing->description();
}
