/*
 * Checks sharing by mail and text message through the system's composers: what subject, body and
 * attachments they receive, and which response code each of their results becomes. The fixture
 * makes a share record and a controller service that reports to a recorder. A test then calls a
 * row's click handler, looks at the composer that is presented, and ends it with a tap or with
 * finish(). Sent shares also reach the sharing server, where the tests count them. The last test
 * adds the share-to list and checks which screens close after an answer.
 */
#include "social/platforms/handlers/CVSocialMailHandler.h"

#include "platform/graphics/RasterContext.h"
#include "platform/services/MailComposer.h"
#include "platform/services/MessageComposer.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "social/CVSViewControllerFactory.h"
#include "social/CVSocialControllerService.h"
#include "social/CVSocialData.h"
#include "social/CVSocialEmailData.h"
#include "social/CVSocialExtConfig.h"
#include "social/CVSocialHandlerRegistry.h"
#include "social/CVSocialSmsData.h"
#include "social/CVSocialSnsPlatform.h"
#include "social/CVSocialSnsPlatformManager.h"
#include "social/CVSocialUIDelegate.h"
#include "tests/fakes/FakeHttpServer.h"
#include "tests/social/SharingTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

namespace uitest = ui::testing;

// Keeps choices and answers apart, so a test can count the answers of one share. Tests that share
// several times clear the answers in between.
struct UIRecorder : CVSocialUIDelegate {
    std::vector<std::string> chosen;
    std::vector<CVSocialResponseEntity> responses;
    void didSelectSocialPlatform(const std::string& name, CVSocialData&) override { chosen.push_back(name); }
    void didFinishGetCVSocialDataInViewController(const CVSocialResponseEntity& response) override
    {
        responses.push_back(response);
    }
};

// An 8 x 8 picture in one colour. The tests look only at how it is packed and attached, so its
// content does not matter.
cg::Image picture()
{
    auto context = cg::RasterContext::make({ 8, 8 });
    context->setFillColor(cg::Color::fromRGB255(30, 90, 200));
    context->fillRect({ 0, 0, 8, 8 });
    return context->image();
}

// Holds the window, the record and its service for one test. The composers are shared objects that
// remember settings such as setCanSendMail(false), so they are reset before and after.
class MailHandlerTest : public sharingtest::SharingTest {
protected:
    void SetUp() override
    {
        sharingtest::SharingTest::SetUp();
        ui::Application::resetShared();
        ui::Dialog::clearShownDialogs();
        svc::MailComposer::resetShared();
        svc::MessageComposer::resetShared();
        CVSocialMailHandler::resetSharedInstance();
        // As the start-up registers it: the platform table then has the rows.
        CVSocialHandlerRegistry::shared().registerHandler(
            "CVSocialMailHandler", [] { return CVSocialMailHandler::shareInstance(); });
        // Comes after the registration, since the platform table takes its rows from the handlers
        // registered by then.
        CVSocialSnsPlatformManager::resetSharedInstance();
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->makeKeyAndVisible();
        CVSocialData::setAppKey(sharingtest::appKey());
        data.emplace("mail-test");
        data->setExtConfig(std::make_shared<CVSocialExtConfig>());
        service = CVSocialControllerService::createWithCVSocialData(*data);
        service->setSocialUIDelegate(recorder);
    }
    void TearDown() override
    {
        // Leftover alerts are closed while the window still has its root controller, and the
        // handler is unregistered before the base class ends the sharing state.
        for (auto& dialog : ui::Dialog::visibleDialogs())
            dialog->dismissWithClickedButtonIndex(0, false);
        svc::MailComposer::resetShared();
        svc::MessageComposer::resetShared();
        window->setRootViewController(nullptr);
        CVSocialHandlerRegistry::shared().unregisterHandler("CVSocialMailHandler");
        sharingtest::SharingTest::TearDown();
    }

    // Calls the row's click handler as a tap would. Without a service of its own a test uses the
    // fixture's. The name has to be "email" or "sms", because other rows have an empty handler,
    // and calling that would throw.
    void choose(const char* platformName, std::shared_ptr<CVSocialControllerService> on = nullptr)
    {
        CVSocialMailHandler::getEmailSmsPlatform(platformName)->snsClickHandler(nullptr, on ? on : service, true);
    }
    // Counts the exchanges with action 5, the reports of finished shares. The comparison adds 1 or
    // 0.
    int sharesRecorded() const
    {
        int count = 0;
        for (const auto& exchange : server->exchanges())
            count += exchange.action == 5;
        return count;
    }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 320, 568 });
    // Made after the sharing state is reset: a record asks for its bar at once.
    std::optional<CVSocialData> data;
    std::shared_ptr<CVSocialControllerService> service;
    std::shared_ptr<UIRecorder> recorder = std::make_shared<UIRecorder>();
};

TEST_F(MailHandlerTest, TheRowsOfEmailAndSms)
{
    auto email = CVSocialMailHandler::getEmailSmsPlatform("email");
    EXPECT_EQ(email->shareToType, 18);
    EXPECT_EQ(email->displayName, "邮件");
    EXPECT_EQ(email->loginName, "邮箱账号");
    EXPECT_EQ(email->smallImageOffName, "CVSocialSDKResourcesNew.bundle/SnsPlatform/CVS_email_off");
    auto sms = CVSocialMailHandler::getEmailSmsPlatform("sms");
    EXPECT_EQ(sms->shareToType, 19);
    EXPECT_EQ(sms->displayName, "短信");
    EXPECT_EQ(sms->bigImageName, "CVSocialSDKResourcesNew.bundle/SnsPlatform/CVS_sms_icon");
    // An unknown name still gives a row, but one with nothing except its name: type 0 and no click
    // handler. Code that uses a row has to check the handler, not the pointer.
    auto other = CVSocialMailHandler::getEmailSmsPlatform("fax");
    EXPECT_EQ(other->platformName, "fax");
    EXPECT_EQ(other->shareToType, 0);
    EXPECT_FALSE(other->snsClickHandler);
}

TEST_F(MailHandlerTest, TheMailCarriesEscapedTextAndThePictureAndAnswersAsTheComposer)
{
    auto& composer = svc::MailComposer::shared();
    // The body is HTML, so the text's own markup must show as text: <b> becomes &lt;b&gt;, &
    // becomes &amp; and the quote becomes &#39;.
    data->setShareText("金价 <b>突破</b> & 'A'");
    // The link stands in a single-quoted src attribute. Its quotes must be escaped too, or y='2'
    // would end the attribute early.
    data->setUrlResource(CVSocialUrlResource::initWithSnsResourceType(1, "http://img.example/a.jpg?x=1&y='2'"));
    choose("email");
    ASSERT_TRUE(composer.presented());
    // The subject used when the mail data has no title of its own.
    EXPECT_EQ(composer.presented()->subject, "分享给你");
    EXPECT_TRUE(composer.presented()->isHTML);
    EXPECT_EQ(composer.presented()->body,
        "金价 &lt;b&gt;突破&lt;/b&gt; &amp; &#39;A&#39;<br><img src='http://img.example/a.jpg?x=1&amp;y=&#39;2&#39;'>");
    // A picture given as a link appears in the body only and is not attached as well.
    EXPECT_TRUE(composer.presented()->attachments.empty());
    EXPECT_EQ(recorder->chosen, std::vector<std::string> { "email" });
    ASSERT_TRUE(uitest::tap(uitest::findByText(composer.screen()->view(), "发送")));
    ASSERT_EQ(recorder->responses.size(), 1u);
    EXPECT_EQ(recorder->responses[0].responseCode, 200);
    // The report to the server goes out after the answer, so the count is waited for.
    EXPECT_TRUE(testsupport::waitFor([&] { return sharesRecorded() == 1; }));

    // The mail's own title and picture; the answers the composer can give.
    CVSocialData withPicture("mail-picture");
    withPicture.setExtConfig(std::make_shared<CVSocialExtConfig>());
    withPicture.extConfig()->emailData->title = "本周金价";
    withPicture.setShareImage(picture());
    auto pictureService = CVSocialControllerService::createWithCVSocialData(withPicture);
    pictureService->setSocialUIDelegate(recorder);
    struct Case {
        svc::MailComposer::Result result;
        int code;
        std::optional<std::string> message;
    };
    // The composer's other results: only a cancel carries a message, while a saved draft gives 1
    // and a failure 3.
    for (const Case& c : { Case { svc::MailComposer::Result::Cancelled, 5052, "user cancel the operation" },
             Case { svc::MailComposer::Result::Saved, 1, std::nullopt },
             Case { svc::MailComposer::Result::Failed, 3, std::nullopt } }) {
        // Cleared in every round, so the size check below proves that one share gives exactly one
        // answer.
        recorder->responses.clear();
        choose("email", pictureService);
        auto mail = composer.presented();
        ASSERT_TRUE(mail);
        EXPECT_EQ(mail->subject, "本周金价");
        ASSERT_EQ(mail->attachments.size(), 1u);
        EXPECT_EQ(mail->attachments[0].mimeType, "image/jpeg");
        EXPECT_EQ(mail->attachments[0].fileName, "Image.jpg");
        // FF D8 are the two bytes a JPEG file starts with. So the picture was really encoded, not
        // just labelled as JPEG.
        EXPECT_EQ(mail->attachments[0].data.at(0), 0xFF);
        EXPECT_EQ(mail->attachments[0].data.at(1), 0xD8);
        composer.finish(c.result);
        ASSERT_EQ(recorder->responses.size(), 1u);
        EXPECT_EQ(recorder->responses[0].responseCode, c.code);
        EXPECT_EQ(recorder->responses[0].message, c.message);
        EXPECT_EQ(recorder->responses[0].data, CVJsonValue::object({ { "email", "" } }));
    }
    // Still the one mail that was sent at the start: cancelled, saved and failed mails are not
    // reported as shares.
    EXPECT_EQ(sharesRecorded(), 1);

    // A picture of the mail's own keeps the record's picture link out.
    CVSocialData ownPicture("mail-own-picture");
    ownPicture.setExtConfig(std::make_shared<CVSocialExtConfig>());
    ownPicture.extConfig()->emailData->shareImage = picture();
    ownPicture.setUrlResource(CVSocialUrlResource::initWithSnsResourceType(1, "http://img.example/link.jpg"));
    auto ownPictureService = CVSocialControllerService::createWithCVSocialData(ownPicture);
    choose("email", ownPictureService);
    auto mail = composer.presented();
    ASSERT_TRUE(mail);
    // The link is left out of the body and the picture is the single attachment, so the mail does
    // not show two pictures. The body is printed if this fails.
    EXPECT_EQ(mail->body.find("<img"), std::string::npos) << mail->body;
    EXPECT_EQ(mail->attachments.size(), 1u);
    // Ends this mail, so that an empty presented() below can only mean that no new composer was
    // opened.
    composer.finish(svc::MailComposer::Result::Cancelled);

    // No mail account: the system's alert, no composer.
    composer.setCanSendMail(false);
    choose("email");
    EXPECT_FALSE(composer.presented());
    auto alert = std::dynamic_pointer_cast<ui::AlertView>(uitest::topAlert());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "邮件功能未开启");
}

TEST_F(MailHandlerTest, TheTextMessageCarriesThePictureOrItsLink)
{
    auto& composer = svc::MessageComposer::shared();
    // A local server for the linked picture, so the test can compare the bytes and count the
    // requests.
    fakes::FakeHttpServer pictures;
    // The body need not be a real picture, as it is compared byte for byte. The escape \xD8 ends
    // before the "j", which is no hexadecimal digit.
    pictures.on("GET", "/chart.jpg", fakes::FakeHttpServer::Reply("\xFF\xD8jpeg-bytes").type("image/jpeg"));
    data->setShareText("伦敦金 1900");
    data->setShareImage(picture());

    choose("sms");
    ASSERT_TRUE(composer.presented());
    EXPECT_EQ(composer.presented()->body, "伦敦金 1900");
    ASSERT_EQ(composer.presented()->attachments.size(), 1u);
    EXPECT_EQ(composer.presented()->attachments[0].typeIdentifier, "public.jpeg");
    EXPECT_EQ(composer.presented()->attachments[0].fileName, "picture.jpg");
    ASSERT_TRUE(uitest::tap(uitest::findByText(composer.screen()->view(), "发送")));
    ASSERT_EQ(recorder->responses.size(), 1u);
    EXPECT_EQ(recorder->responses[0].responseCode, 200);
    EXPECT_TRUE(testsupport::waitFor([&] { return sharesRecorded() == 1; }));

    // A picture link replaces the picture: its bytes go along.
    data->extConfig()->smsData->urlResource =
        CVSocialUrlResource::initWithSnsResourceType(1, pictures.url("/chart.jpg"));
    recorder->responses.clear();
    choose("sms");
    auto linked = composer.presented();
    ASSERT_EQ(linked->attachments.size(), 1u);
    // Exactly the bytes the server sent: the fetched picture is attached as it came and not
    // encoded again.
    EXPECT_EQ(
        std::string(linked->attachments[0].data.begin(), linked->attachments[0].data.end()), "\xFF\xD8jpeg-bytes");
    composer.finish(svc::MessageComposer::Result::Failed);
    ASSERT_EQ(recorder->responses.size(), 1u);
    // A failed text message answers 2, while a failed mail answers 3, so the two composers need
    // separate mappings.
    EXPECT_EQ(recorder->responses[0].responseCode, 2);

    // Without attachments: text only, and nothing is fetched.
    composer.setCanSendAttachments(false);
    // Remembers the requests so far. An equal count after the share shows that the link was not
    // fetched for a message that could not carry it.
    std::size_t fetched = pictures.requests().size();
    choose("sms");
    EXPECT_TRUE(composer.presented()->attachments.empty());
    EXPECT_EQ(pictures.requests().size(), fetched);
    composer.finish(svc::MessageComposer::Result::Cancelled);
    EXPECT_EQ(recorder->responses.back().responseCode, 5052);

    composer.setCanSendText(false);
    choose("sms");
    // The previous message was cancelled, so an empty presented() means this choice opened no
    // composer and showed an alert instead.
    EXPECT_FALSE(composer.presented());
    EXPECT_TRUE(uitest::topAlert());
    // Of the messages in this test only the first was sent, and only that one was reported.
    EXPECT_EQ(sharesRecorded(), 1);
}

// Chosen from the share-to list, a composer's answer closes the list too.
TEST_F(MailHandlerTest, AComposersAnswerClosesTheShareToListItWasChosenFrom)
{
    // Pairs a platform with the way its composer ends, so success, cancel and failure are all seen
    // to close the list.
    struct Row {
        const char* platform;
        std::function<void()> answer;
    } rows[] = {
        { "email", [] { svc::MailComposer::shared().finish(svc::MailComposer::Result::Sent); } },
        { "email", [] { svc::MailComposer::shared().finish(svc::MailComposer::Result::Cancelled); } },
        { "sms", [] { svc::MessageComposer::shared().finish(svc::MessageComposer::Result::Failed); } },
    };
    // The list itself is of no matter here: a plain screen stands for it.
    auto& factory = CVSViewControllerFactory::sharedInstance();
    // The factory is shared by the process, so the entry would outlast this test. It is taken out
    // again on the last line.
    factory.registerScreen(CVSViewControllerTypeShareList,
        [](std::shared_ptr<CVSocialControllerService>) { return std::make_shared<ui::ViewController>(); });
    data->setShareText("金价");
    const auto root = window->rootViewController();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.platform);
        // A new list for every row, since the answer of the row before has closed the last one.
        auto list = service->getSocialShareListController();
        ASSERT_TRUE(list);
        root->presentViewController(list, false);
        // The service must know this list as its current screen; that is how the answer finds what
        // to close.
        ASSERT_EQ(service->currentNavigationController(), list);
        choose(row.platform);
        // Something must be on the screen before the answer, or the wait below would succeed
        // without anything having closed.
        ASSERT_TRUE(root->presentedViewController());
        row.answer();
        // Closing may take a few turns of the main loop, so the test waits until the root
        // controller presents nothing.
        EXPECT_TRUE(testsupport::waitFor([&] { return !root->presentedViewController(); }));
    }
    // Without a sharing screen open, only the composer goes.
    auto other = std::make_shared<ui::ViewController>();
    root->presentViewController(other, false);
    // A new service that has never made a share-to list, so it has no screen of its own to close.
    auto bare = CVSocialControllerService::createWithCVSocialData(*data);
    choose("email", bare);
    svc::MailComposer::shared().finish(svc::MailComposer::Result::Sent);
    // Here the composer lies on top of a foreign screen. After the answer that screen presents
    // nothing more, yet the root must still present it: closing too much would take away a screen
    // that belongs to the application.
    EXPECT_TRUE(testsupport::waitFor([&] { return !other->presentedViewController(); }));
    EXPECT_EQ(root->presentedViewController(), other);
    factory.registerScreen(CVSViewControllerTypeShareList, nullptr);
}

}  // namespace
