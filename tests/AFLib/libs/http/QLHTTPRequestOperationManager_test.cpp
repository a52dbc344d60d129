/*
 * Drives the request manager against loopback fakes and checks both what reaches the server and
 * what comes back to the caller. The fixture's callbacks write into one shared outcome, and its
 * wait helper runs the main loop until a callback has marked that outcome, then clears the mark.
 * Tests that use the helper therefore have to wait for one request before they issue the next one
 * that reports there. The upload tests work with a second fake that keeps bodies raw, so the
 * multipart form can be compared byte for byte. The address and archiving tests need no reply at
 * all.
 */
#include "AFLib/libs/http/QLHTTPRequestOperationManager.h"

#include "AFLib/libs/http/QLJSONResponseSerializer.h"
#include "AFLib/libs/http/QLStreamingMultipartFormData.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLError.h"
#include "tests/fakes/FakeHttpServer.h"
#include "tests/fakes/FakeUploadServer.h"

#include <gtest/gtest.h>


namespace {

using fakes::FakeHttpServer;
using Reply = FakeHttpServer::Reply;

// Only done is cleared between requests. The object and the error stay from one request to the
// next within a test, so they tell something about the latest request only when that request wrote
// them.
struct Outcome {
    bool done { false };
    QLResponseObject object;
    std::optional<ns::Error> error;
};

class QLHTTPRequestOperationManagerTest : public ::testing::Test {
protected:
    // The returned block writes through the fixture's this pointer, so it must run before the test
    // ends. It copies the object, because the parameter is only a reference.
    QLHTTPRequestOperationManager::SuccessBlock succeed()
    {
        return [this](QLHTTPRequestOperation&, const QLResponseObject& object) {
            outcome.done = true;
            outcome.object = object;
        };
    }
    QLHTTPRequestOperationManager::FailureBlock fail()
    {
        return [this](QLHTTPRequestOperation&, const ns::Error& error) {
            outcome.done = true;
            outcome.error = error;
        };
    }
    void waitForOutcome()
    {
        // ASSERT_TRUE returns from this helper only. After a timeout the test has failed, but its
        // body goes on with the next line.
        ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return outcome.done; }, 20));
        // Without this reset the next wait would return at once on the mark left by the previous
        // request.
        outcome.done = false;
    }

    FakeHttpServer server;
    Outcome outcome;
};

TEST_F(QLHTTPRequestOperationManagerTest, BaseURLsResolveRelativePaths)
{
    struct Case {
        std::optional<std::string> base;
        const char* relative;
        const char* resolved;
    };
    // The path of the base counts as a directory. Standard resolution of "list" against "/api"
    // would give "/list", so the manager has to add the slash first. The query of the base is
    // dropped while the query of the relative string is kept, and without a base the string has to
    // be absolute itself.
    const Case cases[] = {
        { "http://127.0.0.1:9/api", "list", "http://127.0.0.1:9/api/list" },
        { "http://127.0.0.1:9/api/", "list?x=1", "http://127.0.0.1:9/api/list?x=1" },
        { "http://api.example:9/api?k=v", "list", "http://api.example:9/api/list" },
        { "http://127.0.0.1:9", "list", "http://127.0.0.1:9/list" },
        { std::nullopt, "http://127.0.0.1:9/abs", "http://127.0.0.1:9/abs" },
    };
    for (const Case& c : cases) {
        auto manager = QLHTTPRequestOperationManager::initWithBaseURL(c.base ? net::URL::fromString(*c.base) : std::nullopt);
        auto operation = manager->GET(c.relative, nullptr, nullptr, nullptr);
        // Only the URL that was built matters here. The request stays readable after the operation
        // is cancelled.
        operation->cancel();
        EXPECT_EQ(operation->request().url()->absoluteString(), c.resolved) << c.relative;
    }
    // A base without a path is kept as given, unlike "/api", which the archiving test below sees
    // turned into "/api/".
    EXPECT_EQ(QLHTTPRequestOperationManager::initWithBaseURL(net::URL::fromString("http://127.0.0.1:9"))->baseURL()->absoluteString(),
              "http://127.0.0.1:9");
}

TEST_F(QLHTTPRequestOperationManagerTest, AFormPostArrivesAsTheServerExpects)
{
    server.on("POST", "/feedback", Reply("{\"code\":200}").type("application/json"));
    auto manager = QLHTTPRequestOperationManager::initWithBaseURL(net::URL::fromString(server.url("/")));
    // The values cover the encoder's cases: text outside ASCII, a space, an ampersand that would
    // otherwise split the pair, a nested list and a number.
    const ns::Value parameters = { { "content", "很好 & fine" }, { "tags", { "a", "b" } }, { "uid", 7 } };

    // The default response serializer parses JSON.
    manager->POST("feedback", parameters, succeed(), fail());
    waitForOutcome();
    ASSERT_FALSE(outcome.error) << outcome.error->debugDescription();
    EXPECT_EQ(std::get<ns::Value>(outcome.object), (ns::Value { { "code", 200 } }));

    // The feedback form replaces it by the raw one.
    manager->setResponseSerializer(QLHTTPResponseSerializer::serializer());
    // The same parameters are posted again, so the loop below can show that changing the response
    // serializer leaves the request as it was.
    manager->POST("feedback", parameters, succeed(), fail());
    waitForOutcome();
    // The same reply now arrives as the other alternative of the response object. std::get would
    // throw if it were still a parsed value.
    const ns::Data& raw = std::get<ns::Data>(outcome.object);
    EXPECT_EQ(std::string(raw.begin(), raw.end()), "{\"code\":200}");

    auto requests = server.requests("/feedback");
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        // The text is escaped as UTF-8 bytes, so 很 becomes %E5%BE%88. The space is %20 and not a
        // plus, the ampersand is %26, and each list element repeats the key with unescaped
        // brackets.
        EXPECT_EQ(request.body, "content=%E5%BE%88%E5%A5%BD%20%26%20fine&tags[]=a&tags[]=b&uid=7");
        EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
        EXPECT_EQ(request.header("User-Agent"), manager->requestSerializer()->valueForHTTPHeaderField("User-Agent"));
        EXPECT_TRUE(request.header("Accept-Language"));
    }
}

TEST_F(QLHTTPRequestOperationManagerTest, AMultipartUploadArrivesWhileTheMainThreadWaits)
{
    // This fake keeps the body as it arrived; the general one would take the
    // form apart.
    fakes::FakeUploadServer uploads;
    // Without a base URL the manager needs the absolute address that is passed to POST below.
    auto manager = QLHTTPRequestOperationManager::manager();
    manager->setResponseSerializer(QLHTTPResponseSerializer::serializer());
    // Four marker bytes and 50,000 times 'j'. 0xFF never occurs in UTF-8, so a body that went
    // through a text conversion on its way would no longer match.
    std::string picture(50004, 'j');
    picture.replace(0, 4, "\xFF\xD8\xFF\xE0");
    std::string boundary;
    manager->POST(uploads.url("/upload"), { { "user", "mark" }, { "title", "标题" } },
                  [&](QLMultipartFormData& formData) {
                      // The expected body can only be built with the boundary of this very form.
                      // The cast is unchecked and relies on the manager handing the block a
                      // QLStreamingMultipartFormData.
                      boundary = static_cast<QLStreamingMultipartFormData&>(formData).boundary();
                      formData.appendPartWithFileData(ns::Data(picture.begin(), picture.end()), "file", "photo.jpg", "image/jpg");
                  },
                  succeed(), fail());

    // The body is read on the network thread: the main thread runs nothing
    // until the server has it all.
    ASSERT_TRUE(uploads.waitForRequests(1, 20));
    // The server has the whole body by now. The main loop runs from here on, to let the success
    // block fire.
    waitForOutcome();
    ASSERT_FALSE(outcome.error) << outcome.error->debugDescription();

    const std::string b = "--" + boundary;
    // The parameters come before the file, and title before user although they were passed the
    // other way round. Each part opens with "--" and the boundary, and the closing delimiter has
    // another "--" behind it.
    const std::string expected = b + "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\n标题\r\n"
                                 + b + "\r\nContent-Disposition: form-data; name=\"user\"\r\n\r\nmark\r\n"
                                 + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"photo.jpg\"\r\n"
                                       "Content-Type: image/jpg\r\n\r\n" + picture + "\r\n" + b + "--\r\n";
    auto requests = uploads.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/upload");
    // Compared inside EXPECT_TRUE so that a failure does not print some 50,000 bytes twice.
    EXPECT_TRUE(requests[0].body == expected) << "the body differs from the fixture";
    EXPECT_EQ(requests[0].header("Content-Type"), "multipart/form-data; boundary=" + boundary);
    // The length counts bytes, so 标题 adds six and not two.
    EXPECT_EQ(requests[0].header("Content-Length"), std::to_string(expected.size()));
}

TEST_F(QLHTTPRequestOperationManagerTest, AThrottledUploadWaitsWithoutHoldingUpOtherRequests)
{
    // Paced by the (virtual) clock: a minute between parts, so another
    // request that had to wait for them would never finish.
    ns::ScopedVirtualClock clock;
    // The clock is declared before the server and the manager and is therefore destroyed after
    // both.
    fakes::FakeUploadServer uploads;
    server.on("GET", "/small", Reply("ok"));
    auto manager = QLHTTPRequestOperationManager::manager();
    manager->setResponseSerializer(QLHTTPResponseSerializer::serializer());
    std::string boundary;
    bool uploaded = false;
    manager->POST(
        uploads.url("/upload"), { { "user", "mark" } },
        [&](QLMultipartFormData& formData) {
            boundary = static_cast<QLStreamingMultipartFormData&>(formData).boundary();
            formData.appendPartWithFormData({ 'h', 'i' }, "note");
            // A packet of 16 bytes is smaller than this form, so the body needs several steps. The
            // pause of 60.0 is the amount by which the loop below advances the clock.
            formData.throttleBandwidthWithPacketSize(16, 60.0);
        },
        [&](QLHTTPRequestOperation&, const QLResponseObject&) { uploaded = true; }, fail());
    // Sent through the same manager after the upload has been queued. The upload's success sets a
    // flag of its own, so a success recorded in the outcome can only come from this request.
    manager->GET(server.url("/small"), nullptr, succeed(), fail());
    waitForOutcome();
    ASSERT_FALSE(outcome.error) << outcome.error->debugDescription();
    // The test has not advanced the clock yet, so an upload that is already complete would mean
    // the throttle was ignored.
    EXPECT_FALSE(uploaded) << "the upload still waits for its next part";

    ASSERT_TRUE(ns::RunLoop::main().runUntil(
        [&] {
            // The condition does the work itself: each time the loop checks it, another minute
            // passes and the upload may send its next packet.
            ns::RunLoop::main().advance(60.0);
            return uploaded;
        },
        20));
    const std::string b = "--" + boundary;
    auto requests = uploads.requests();
    ASSERT_EQ(requests.size(), 1u);
    // Pacing changes only the timing. The parts and delimiters are the same as in an upload sent
    // at once.
    EXPECT_EQ(requests[0].body,
        b + "\r\nContent-Disposition: form-data; name=\"user\"\r\n\r\nmark\r\n" + b
            + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhi\r\n" + b + "--\r\n");
}

TEST_F(QLHTTPRequestOperationManagerTest, VerbsPlaceParametersAndHeadGetsTheOperationAlone)
{
    server.on("HEAD", "/item", Reply(""));
    server.on("DELETE", "/item", Reply("{}").type("application/json"));
    server.on("PUT", "/item", Reply("{}").type("application/json"));
    auto manager = QLHTTPRequestOperationManager::initWithBaseURL(net::URL::fromString(server.url("/")));

    // This success block is handed the operation and no response object. Its address is kept to
    // compare with the operation that HEAD returned, which head keeps alive until then.
    QLHTTPRequestOperation* headOperation = nullptr;
    auto head = manager->HEAD("item", { { "id", 1 } }, [&](QLHTTPRequestOperation& operation) {
        headOperation = &operation;
        outcome.done = true;
    }, fail());
    waitForOutcome();
    EXPECT_EQ(headOperation, head.get());

    // Each request is waited for before the next one is sent, because the checks below find them
    // by their order of arrival.
    manager->DELETE("item", { { "id", 2 } }, succeed(), fail());
    waitForOutcome();
    manager->PUT("item", { { "id", 3 } }, succeed(), fail());
    waitForOutcome();
    auto requests = server.requests("/item");
    ASSERT_EQ(requests.size(), 3u);
    // HEAD and DELETE carry their parameters in the query. PUT sends them as a form body and
    // leaves the query empty.
    EXPECT_EQ(requests[0].query, "id=1");
    EXPECT_EQ(requests[1].query, "id=2");
    EXPECT_EQ(requests[2].query, "");
    EXPECT_EQ(requests[2].body, "id=3");

    // A string that makes no URL fails like a connection refusing it.
    QLHTTPRequestOperationManager::manager()->GET("no url", nullptr, succeed(), fail());
    // The failure comes through the ordinary block, so a caller needs no separate check of the
    // address before the call.
    waitForOutcome();
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), net::URLError::BadURL);
}

TEST_F(QLHTTPRequestOperationManagerTest, ArchivesAndCopiesKeepTheBaseAndSerializers)
{
    auto manager = QLHTTPRequestOperationManager::initWithBaseURL(net::URL::fromString("http://127.0.0.1:9/api"));
    // An extra header on the request serializer serves as a mark that must turn up again in the
    // restored and the copied manager.
    manager->requestSerializer()->setValue("1", "X-Version");
    manager->setResponseSerializer(QLJSONResponseSerializer::serializerWithReadingOptions(1));
    EXPECT_EQ(manager->description().find("<QLHTTPRequestOperationManager: 0x"), 0u);
    EXPECT_NE(manager->description().find("baseURL: http://127.0.0.1:9/api/, operationQueue: <QLOperationQueue"), std::string::npos);

    auto data = ns::KeyedArchiver::archivedData(*manager);
    ASSERT_TRUE(data);
    auto restored = ns::KeyedUnarchiver::unarchivedObjectOfClass<QLHTTPRequestOperationManager>(*data);
    // The restored manager and the copy have to meet the same expectations, so both go through one
    // loop.
    for (const auto& other : { restored, manager->copy() }) {
        ASSERT_TRUE(other);
        EXPECT_EQ(other->baseURL()->absoluteString(), "http://127.0.0.1:9/api/");
        EXPECT_EQ(other->requestSerializer()->valueForHTTPHeaderField("X-Version"), "1");
        // The getter's type is the base serializer. The cast shows that the subclass survived, and
        // the reading options show that its settings did too.
        auto json = std::dynamic_pointer_cast<QLJSONResponseSerializer>(other->responseSerializer());
        ASSERT_TRUE(json);
        EXPECT_EQ(json->readingOptions(), 1u);
        // The copy has a request serializer of its own, so a header set on one manager does not
        // appear on the other.
        EXPECT_NE(other->requestSerializer(), manager->requestSerializer());
    }
}

}  // namespace
