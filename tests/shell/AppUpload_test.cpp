// Image upload and share-page creation against the fake upload and data
// servers (multipart parts, order and signatures checked): each request's
// own completion gets its answer, also when requests overlap.
#include "shell/AppUpload.h"

#include "AFLib/MUserData.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/RunLoop.h"
#include "tests/fakes/FakeShareUploadService.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Sends image uploads and share-page requests to one fake server that plays both the upload and
// the data server, and checks the code and text each completion receives. Completions made by
// into() file their answers by name in a map, and waitFor() runs the main loop until enough names
// are there. The tests use code 0 for success, 1 for a refusal and -1 for a request that failed.
// The last test feeds the fake's own multipart parser directly.
const ns::Data kJpeg = { 0xFF, 0xD8, 0xFF, 0xE0, 'j', 'p', 'g', 0xFF, 0xD9 };

class AppUploadTest : public testsupport::MainLoopTest {
protected:
    void SetUp() override
    {
        // A user left logged in would change the image name and the id and token parts that the
        // tests compare.
        MUserData::manager()->setUserDict(nullptr);
        ns::Configuration::shared().set("upload.baseUrl", server.url(""));
        ns::Configuration::shared().set("dataServer.baseUrl", server.url(""));
    }
    void TearDown() override
    {
        MainLoopTest::TearDown();
        ns::Configuration::shared().reload();
    }
    using Answers = std::map<std::string, std::pair<int, std::string>>;
    // The completion keeps a reference to the map but its own copy of the name, so the map has to
    // outlive the request.
    AppUpload::Completion into(Answers& answers, std::string name)
    {
        return [&answers, name](int code, const std::string& text) { answers[name] = { code, text }; };
    }
    // Counts names, not calls: two requests filed under one name would add up to one answer.
    static bool waitFor(Answers& answers, std::size_t count)
    {
        return ns::RunLoop::main().runUntil([&] { return answers.size() >= count; }, 10);
    }

    fakes::FakeShareUploadService server { ns::Configuration::shared().string("upload.signingKey"),
        ns::Configuration::shared().string("community.signingKey") };
};

TEST_F(AppUploadTest, OverlappingUploadsEachGetTheirOwnAnswer)
{
    Answers answers;
    auto upload = AppUpload::manager();
    upload->uploadImage(kJpeg, "image", "share", "a.jpg", into(answers, "accepted"));
    upload->uploadImage(kJpeg, "image", "share", "refuse.jpg", into(answers, "refused"));
    // Changed before the main loop has run, while two uploads are pending. They still get the
    // fake's answers, so an upload takes its address when it is started.
    ns::Configuration::shared().set("upload.baseUrl", "http://127.0.0.1:1");
    upload->uploadImage(kJpeg, "image", "share", "b.jpg", into(answers, "unreachable"));
    ASSERT_TRUE(waitFor(answers, 3));
    EXPECT_EQ(answers["accepted"], (std::pair<int, std::string> { 0, "/upload/a.jpg" }));
    EXPECT_EQ(answers["refused"], (std::pair<int, std::string> { 1, "文件过大" }));
    EXPECT_EQ(answers["unreachable"], (std::pair<int, std::string> { -1, "" })) << "the failure is logged, not passed on";
}

TEST_F(AppUploadTest, SharePagesWithoutAUserAndTheirFailures)
{
    EXPECT_EQ(AppUpload::shareImageName(), "temp_iPhone_0.jpg");
    Answers answers;
    auto upload = AppUpload::manager();
    // Two steps in one call: the image is uploaded, then a share page is requested for the path
    // that came back, which ends the resulting address.
    upload->serverShareUrlCreateWithUploadImage(kJpeg, "", into(answers, "shared"));
    upload->serverShareUrl("/upload/none.jpg", "", into(answers, "unknown file"));
    ASSERT_TRUE(waitFor(answers, 2));
    EXPECT_EQ(answers["shared"], (std::pair<int, std::string> { 0, "http://share.brenmoor.example/s/upload/temp_iPhone_0.jpg" }));
    EXPECT_EQ(answers["unknown file"], (std::pair<int, std::string> { 1, "" }));
    for (const auto& parts : server.shareRequests()) {
        // Parts have a fixed order: 0 is the user id, "0" without a user, and 5 is the token.
        EXPECT_EQ(parts[0].body, "0");
        EXPECT_EQ(parts[5].body, "") << "no token without a user";
    }

    // Without this the two earlier answers would satisfy the next wait at once.
    answers.clear();
    server.setFailing(true);
    upload->serverShareUrl("/upload/temp_iPhone_0.jpg", "", into(answers, "server error"));
    ns::Configuration::shared().set("upload.baseUrl", "http://127.0.0.1:1");
    upload->serverShareUrlCreateWithUploadImage(kJpeg, "", into(answers, "upload unreachable"));
    ASSERT_TRUE(waitFor(answers, 2));
    EXPECT_EQ(answers["server error"], (std::pair<int, std::string> { -1, "" }));
    // A bare upload reports -1 when unreachable. Inside the combined call that becomes 1, and -1
    // is left for the share-page request itself.
    EXPECT_EQ(answers["upload unreachable"], (std::pair<int, std::string> { 1, "" }))
        << "a failed upload, whatever its cause, not a failed share-page request";
}

TEST_F(AppUploadTest, ASharePageOfAUserCarriesItsIdAndToken)
{
    MUserData::manager()->setUserDict({ { "user_id", "7" }, { "token", "tok-7" } });
    Answers answers;
    AppUpload::manager()->serverShareUrlCreateWithUploadImage(kJpeg, "看这里", into(answers, "shared"));
    ASSERT_TRUE(waitFor(answers, 1));
    EXPECT_EQ(answers["shared"].first, 0);
    auto requests = server.shareRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0][0].body, "7");
    EXPECT_EQ(requests[0][5].body, "tok-7");
    // The user data is shared by the whole process, so the login is taken back here.
    MUserData::manager()->setUserDict(nullptr);
}

TEST_F(AppUploadTest, MultipartReaderRefusesBrokenBodies)
{
    const char* type = "multipart/form-data; boundary=XY";
    EXPECT_TRUE(fakes::FakeShareUploadService::parseMultipart(type,
        "--XY\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--XY--\r\n"));
    // In turn: nothing at all, an opening boundary alone, a part without the blank line that ends
    // its headers, and text in front of the closing boundary.
    for (const char* body : { "", "--XY", "--XY\r\nno headers end\r\n--XY--", "garbage--XY--" })
        EXPECT_FALSE(fakes::FakeShareUploadService::parseMultipart(type, body)) << body;
    EXPECT_FALSE(fakes::FakeShareUploadService::parseMultipart("text/plain", "--XY--"));
}

}  // namespace
