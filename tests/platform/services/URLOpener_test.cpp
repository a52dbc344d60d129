// Opening URLs outside the app: each use allows only its own schemes.
#include "platform/foundation/Log.h"
#include "platform/services/URLOpener.h"
#include "platform/uikit/Application.h"

#include <gtest/gtest.h>

using svc::URLOpener;

namespace {

class URLOpenerTest : public ::testing::Test {
protected:
    // Both objects are shared across tests and keep lists of URLs, so a test has to start with
    // empty ones.
    void SetUp() override
    {
        ui::Application::resetShared();
        URLOpener::resetShared();
    }
    void TearDown() override { ui::Application::resetShared(); }
};

}  // namespace

TEST_F(URLOpenerTest, EachUseOpensOnlyItsOwnSchemes)
{
    enum Use { Web, Phone, Store };
    struct Case {
        Use use;
        std::string url;
        bool opened;
    } cases[] = {
        { Web, "http://example.test/a?b=1", true },
        { Web, "HTTPS://example.test/", true },
        { Web, "tel://4008888888", false },
        { Web, "file:///etc/passwd", false },
        { Web, "javascript:alert(1)", false },
        { Web, "blipper://share", false },
        { Web, "; rm -rf ~", false },
        { Web, "", false },
        { Phone, "tel://400-888-8888", true },
        { Phone, "tel:+86 (10) 1234", true },
        { Phone, "tel://", false },
        { Phone, "tel://123;reboot", false },
        { Phone, "http://example.test/", false },
        { Store, "itms-apps://store.test/app/id000000", true },
        { Store, "https://store.test/app", false },
    };
    auto& opener = URLOpener::shared();
    // Filled in table order, so the comparisons at the end check order as well as content.
    std::vector<std::string> expectOpened, expectRefused;
    for (const auto& c : cases) {
        bool result = c.use == Web ? opener.openWebURL(c.url)
            : c.use == Phone       ? opener.openPhoneURL(c.url)
                                   : opener.openStoreURL(c.url);
        EXPECT_EQ(result, c.opened) << c.url;
        (c.opened ? expectOpened : expectRefused).push_back(c.url);
    }
    EXPECT_EQ(opener.opened(), expectOpened);
    EXPECT_EQ(opener.refused(), expectRefused);
    EXPECT_EQ(ui::Application::shared().openedURLs(), expectOpened) << "refused URLs never reach the platform";
}

TEST_F(URLOpenerTest, LogsNameTheSchemeAndHostOnly)
{
    // Has to exist before the calls, so that the lines they log are captured.
    ns::LogCapture capture;
    URLOpener::shared().openWebURL("https://partner.test/cb?access_token=SECRET123");
    URLOpener::shared().openWebURL("ftp://files.test/x?token=SECRET456");
    for (const auto& line : capture.lines())
        EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
    // The loop above would pass with no lines at all; these two checks show that the accepted and
    // the refused URL were both logged.
    EXPECT_TRUE(capture.contains("https://partner.test"));
    EXPECT_TRUE(capture.contains("refused"));
}
