/*
 * Checks how a URL scheme is published, answered, opened and withdrawn, with one process as both
 * sender and receiver. A URL opened through the shared Application goes through the exchange to
 * the scheme's publisher and ends at the application delegate, possibly later, so the test waits
 * for it. The published scheme and the shared Application outlast a single test, so teardown
 * clears both.
 */
#include "platform/uikit/URLSchemeExchange.h"

#include "platform/foundation/AppHome.h"
#include "platform/uikit/Application.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {

using ui::URLSchemeExchange;

class URLSchemeExchangeTest : public testsupport::MainLoopTest {
protected:
    void TearDown() override
    {
        // Done here as well as in the test, so a failed assertion cannot leave the scheme answered
        // for the next one.
        URLSchemeExchange::withdraw("x-peer");
        ui::Application::resetShared();
        MainLoopTest::TearDown();
    }
};

class Recorder : public ui::ApplicationDelegate {
public:
    bool openURL(ui::Application&, const std::string& url, const std::string& source) override
    {
        received.emplace_back(url, source);
        return true;
    }
    std::vector<std::pair<std::string, std::string>> received;
};

TEST_F(URLSchemeExchangeTest, APublishedSchemeReceivesWhatIsOpened)
{
    EXPECT_FALSE(URLSchemeExchange::isAnswered("x-peer"));
    EXPECT_FALSE(ui::Application::shared().openURL("x-peer://a"));

    auto recorder = std::make_shared<Recorder>();
    ui::Application::shared().setDelegate(recorder);
    // Published in mixed case but asked for in lower case below: the case of a scheme makes no
    // difference.
    ASSERT_TRUE(ui::Application::shared().publishURLScheme("X-Peer"));
    EXPECT_TRUE(ui::Application::shared().canOpenURL("x-peer://"));
    EXPECT_TRUE(ui::Application::shared().openURL("x-peer://oauth?code=1&state=%26"));
    ASSERT_TRUE(testsupport::waitFor([&] { return !recorder->received.empty(); }));
    // The URL arrives as it was sent, with %26 still escaped; decoded, it would look like another
    // parameter separator.
    EXPECT_EQ(recorder->received[0].first, "x-peer://oauth?code=1&state=%26");
    EXPECT_FALSE(recorder->received[0].second.empty());  // the opener's bundle identifier

    // Too long to hand over: refused, not cut.
    EXPECT_FALSE(
        URLSchemeExchange::deliver("x-peer", "x-peer://" + std::string(URLSchemeExchange::kMaxMessage, 'a'), "s"));
    URLSchemeExchange::withdraw("x-peer");
    EXPECT_FALSE(URLSchemeExchange::isAnswered("x-peer"));
}

TEST_F(URLSchemeExchangeTest, SchemesNameNothingOutsideTheirFolder)
{
    for (const char* scheme : { "", "../x", "a/b", "a b", "é" }) {
        EXPECT_FALSE(URLSchemeExchange::publish(scheme, [](const std::string&, const std::string&) {})) << scheme;
        EXPECT_FALSE(URLSchemeExchange::deliver(scheme, "u", "s")) << scheme;
    }
    // A file left where a socket was is no program: the scheme is taken over.
    auto folder = ns::AppHome::home() / "Library" / "URLSchemes" / std::to_string(::getuid());
    // Nothing has been published in this test yet, so the folder may not exist, and the stream
    // below would not create it.
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "x-peer.sock") << "stale";
    EXPECT_FALSE(URLSchemeExchange::isAnswered("x-peer"));
    EXPECT_TRUE(URLSchemeExchange::publish("x-peer", [](const std::string&, const std::string&) {}));
}

}  // namespace
