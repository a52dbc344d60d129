/*
 * Drives the message and mail composers through a window and its view tree, much as a person
 * would. A test presents content, finds labels, fields and buttons on the composer's screen, and
 * ends the session by tapping a button or calling finish, which answers the completion handler. In
 * between, presented() gives the content as it stands on the screen, including what was typed. The
 * composers are shared objects, so the fixture resets them around each test.
 */
#include "platform/graphics/JpegEncoder.h"
#include "platform/graphics/RasterContext.h"
#include "platform/services/MailComposer.h"
#include "platform/services/MessageComposer.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "platform/web/WebView.h"
#include "tests/support/MainLoopTest.h"
#include "tests/support/PngPath.h"

#include <gtest/gtest.h>

namespace {

namespace uitest = ui::testing;

// Encodes a real JPEG, so the message composer has a picture to show in its attachment view.
ns::Data jpegPicture()
{
    auto context = cg::RasterContext::make({ 60, 40 });
    context->setFillColor(cg::Color::fromRGB255(200, 40, 40));
    context->fillRect({ 0, 0, 60, 40 });
    return *cg::JpegEncoder::encode(context->image(), 0.9);
}

class ComposerTest : public testsupport::MainLoopTest {
protected:
    // The composer shows its screen on the root controller of the window, so both must be in place
    // before a test presents anything.
    void SetUp() override
    {
        ui::Application::resetShared();
        svc::MailComposer::resetShared();
        svc::MessageComposer::resetShared();
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->makeKeyAndVisible();
    }
    // The composers go first, while the window still has the root controller they present on; the
    // base class comes last.
    void TearDown() override
    {
        svc::MailComposer::resetShared();
        svc::MessageComposer::resetShared();
        window->setRootViewController(nullptr);
        testsupport::MainLoopTest::TearDown();
    }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 320, 568 });
};

TEST_F(ComposerTest, TheMessageComposerShowsTheMessageAndAnswersAsTheSystem)
{
    auto& composer = svc::MessageComposer::shared();
    struct Case {
        const char* button;
        svc::MessageComposer::Result result;
    };
    for (const Case& c : { Case { "发送", svc::MessageComposer::Result::Sent },
             Case { "取消", svc::MessageComposer::Result::Cancelled } }) {
        SCOPED_TRACE(c.button);
        // Stays empty until the handler runs, so a tap that answers nothing is told from one that
        // gives the wrong result.
        std::optional<svc::MessageComposer::Result> answered;
        composer.present({ { "13800138000" }, "伦敦金突破 1900 http://m.example/a/1",
                             { { jpegPicture(), "public.jpeg", "picture.jpg" } } },
            [&](svc::MessageComposer::Result result) { answered = result; });
        auto screen = composer.screen();
        ASSERT_TRUE(screen);
        ASSERT_EQ(window->rootViewController()->presentedViewController(), screen);
        EXPECT_TRUE(uitest::findByText(screen->view(), "收件人：13800138000"));
        EXPECT_TRUE(uitest::findByText(screen->view(), "附件：picture.jpg"));
        auto picture = std::dynamic_pointer_cast<ui::ImageView>(uitest::findByOutlet(screen->view(), "attachmentView"));
        ASSERT_TRUE(picture);
        EXPECT_FALSE(picture->isHidden());
        if (c.result == svc::MessageComposer::Result::Sent) {
            uitest::writePNG(*window, testsupport::pngPath("message-composer.png"));
            // The person adds to the text before sending.
            auto body = uitest::findByOutlet(screen->view(), "bodyView");
            // Typing adds to the end of the prefilled text, and presented() must follow: the body
            // then ends in the typed mark.
            ASSERT_TRUE(uitest::type(body, "！"));
            EXPECT_EQ(composer.presented()->body, "伦敦金突破 1900 http://m.example/a/1！");
            EXPECT_EQ(composer.presented()->attachments.at(0).typeIdentifier, "public.jpeg");
        }
        ASSERT_TRUE(uitest::tap(uitest::findByText(screen->view(), c.button)));
        EXPECT_EQ(answered, c.result);
        EXPECT_FALSE(composer.presented());
        // The answer arrives with the tap, but the screen may leave later, on the main loop. The
        // next case presents on the same controller and needs it free.
        EXPECT_TRUE(testsupport::waitFor([&] { return !window->rootViewController()->presentedViewController(); }));
    }
    // Fixes the number behind Failed, which a reordering of the enumerators could change.
    EXPECT_EQ(static_cast<int>(svc::MessageComposer::Result::Failed), 2);

    // A device that cannot send attachments gets the text alone.
    composer.setCanSendAttachments(false);
    // The attachment must be gone both from presented() and from the screen. With an empty
    // handler, finish below has nobody to answer.
    composer.present({ {}, "只有文字", { { jpegPicture(), "public.jpeg", "picture.jpg" } } }, {});
    EXPECT_TRUE(composer.presented()->attachments.empty());
    EXPECT_FALSE(uitest::findByText(composer.screen()->view(), "附件：picture.jpg"));
    composer.finish(svc::MessageComposer::Result::Failed);
}

TEST_F(ComposerTest, TheMailComposerKeepsAnHtmlBodyAndItsAttachments)
{
    auto& composer = svc::MailComposer::shared();
    std::optional<svc::MailComposer::Result> answered;
    svc::MailComposer::Mail mail { {}, "分享给你", "金价 &lt;上涨&gt;<br><img src='http://img.example/a.jpg'>",
        { { jpegPicture(), "image/jpeg", "Image.jpg" } }, true };
    composer.present(mail, [&](svc::MailComposer::Result result) { answered = result; });
    auto screen = composer.screen();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(uitest::findByText(screen->view(), "附件：Image.jpg"));
    // An HTML body is shown in a web view that takes the place of the text view.
    EXPECT_TRUE(uitest::findByClass<ui::WebView>(screen->view()));
    EXPECT_FALSE(uitest::findByClass<ui::TextView>(screen->view()));
    auto shown = composer.presented();
    ASSERT_TRUE(shown);
    // The body keeps its entities and tags as given; escaping it again would turn &lt; into
    // &amp;lt;.
    EXPECT_EQ(shown->body, mail.body);
    EXPECT_TRUE(shown->isHTML);
    ASSERT_EQ(shown->attachments.size(), 1u);
    EXPECT_EQ(shown->attachments[0].mimeType, "image/jpeg");
    EXPECT_EQ(shown->attachments[0].data, mail.attachments[0].data);
    composer.finish(svc::MailComposer::Result::Saved);
    EXPECT_EQ(answered, svc::MailComposer::Result::Saved);
    EXPECT_EQ(static_cast<int>(*answered), 1);
}

TEST_F(ComposerTest, TheMailsRecipientsAreTypedByThePerson)
{
    auto& composer = svc::MailComposer::shared();
    composer.present({ { "a@example.com" }, "分享给你", "金价", {}, false }, [](svc::MailComposer::Result) { });
    auto screen = composer.screen();
    ASSERT_TRUE(screen);
    // The first field is the recipients', showing what the app proposed.
    auto recipients = uitest::findByClass<ui::TextField>(screen->view());
    ASSERT_TRUE(recipients);
    EXPECT_EQ(recipients->text(), "a@example.com");
    recipients->setText("");
    ASSERT_TRUE(uitest::type(recipients, " b@example.com; c@example.com,, "));
    // Both ; and , separate addresses, spaces around them are trimmed and empty pieces dropped: of
    // the four pieces typed here, the last two are empty or blank.
    EXPECT_EQ(composer.presented()->to, (std::vector<std::string> { "b@example.com", "c@example.com" }));
    composer.finish(svc::MailComposer::Result::Sent);
}

}  // namespace
