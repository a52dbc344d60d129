#pragma once
// What the quote screen tests share: the screen fixture (ScreenTest), the
// market server with simulated quotes and the push server on loopback, a
// virtual clock, and readers of the rows a table shows.

#include "AFLib/AFDbManager.h"
#include "AFLib/AFMarketNetData.h"
#include "AFLib/AFUdpManager.h"
#include "AFLib/AFUtils.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/Testing.h"
#include "quotes/MarketCell.h"
#include "quotes/PatternLabel.h"
#include "shell/AppServices.h"
#include "tests/fakes/FakeMarketDataServer.h"
#include "tests/fakes/FakeMarketSimulation.h"
#include "tests/fakes/FakeUdpQuoteServer.h"
#include "tests/quotes/ScreenTesting.h"
#include "tests/support/LoopbackUdpFeeds.h"
#include "tests/support/PngPath.h"
#include "tests/support/standins/RecordingStats.h"
#include "tests/support/standins/StandInServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quotetest {

using Strings = std::vector<std::string>;
using Page = fakes::FakeMarketDataServer::Page;
using Reply = fakes::FakeMarketDataServer::Reply;

using testsupport::waitFor;

using testsupport::waitUntilIdle;

using testsupport::pngPath;

class QuoteScreenTest : public screentest::ScreenTest {
protected:
    void SetUp() override
    {
        testsupport::sendUdpFeedsTo({ "market.pushHost" }, push);
        ns::Configuration::shared().set("market.baseUrl", market.url(""));
        market.setContent(simulation);
        AFDbManager::dbManager()->deleteAllData();
        ScreenTest::SetUp();
    }

    // Waits until the market server has sent every reply it owes and the
    // app is idle: whatever a late reply could do has been done.
    ::testing::AssertionResult settle()
    {
        if (!waitFor([&] { return market.repliesSent() >= market.requests().size(); }))
            return ::testing::AssertionFailure() << "the market server still owes replies";
        if (!waitUntilIdle())
            return ::testing::AssertionFailure() << "the app is still busy";
        return ::testing::AssertionSuccess();
    }

    void TearDown() override
    {
        AFUdpManager::resetUdpManager();
        AFMarketNetData::resetManager();
        ScreenTest::TearDown();
    }

    RecordingStats& stats() { return static_cast<RecordingStats&>(*AppServices::shared().stats()); }

    void storeWatchList(const std::vector<std::pair<std::string, std::string>>& rows)
    {
        AFDbManager::dbManager()->deleteAllData();
        for (const auto& [excode, code] : rows)
            AFDbManager::dbManager()->insertDataWithExCode(excode, code);
    }

    // The commands the push server heard, once there are `count` of them.
    Strings commands(std::size_t count)
    {
        EXPECT_TRUE(waitFor([&] { return push.commands().size() >= count; })) << "heard " << push.commandTexts().size();
        return push.commandTexts();
    }
    // Waits until the push server has heard the command.
    bool heard(const std::string& command)
    {
        return waitFor([&] {
            Strings texts = push.commandTexts();
            return std::find(texts.begin(), texts.end(), command) != texts.end();
        });
    }
    // The "excode" of every list request so far, from the `from`th on.
    Strings listRequests(std::size_t from = 0)
    {
        Strings excodes;
        std::vector<fakes::FakeHttpServer::Request> requests = market.requests("/list.php");
        for (std::size_t i = from; i < requests.size(); ++i) {
            const auto& request = requests[i];
            auto fields = fakes::FakePeer::decodeFields(request.query);
            for (const auto& [name, value] : fields.value_or(fakes::FakePeer::Fields {}))
                if (name == "excode")
                    excodes.push_back(value);
        }
        return excodes;
    }

    std::size_t listRequestCount() { return market.requests("/list.php").size(); }

    // The rows a table shows: each visible cell's name and last price.
    static Strings shownNames(ui::TableView& table)
    {
        table.layoutIfNeeded();
        Strings names;
        for (int row = 0; row < table.numberOfRows(0); ++row) {
            auto cell = std::dynamic_pointer_cast<MarketCell>(table.cellForRow({ 0, row }));
            if (!cell) {
                // Below the visible rows: scrolled into view, as a person would.
                table.scrollToRow({ 0, row }, ui::TableView::ScrollPosition::Bottom, false);
                table.layoutIfNeeded();
                cell = std::dynamic_pointer_cast<MarketCell>(table.cellForRow({ 0, row }));
            }
            names.push_back(cell ? cell->nameLabel()->text() : "(no cell)");
        }
        table.scrollToRow({ 0, 0 }, ui::TableView::ScrollPosition::Top, false);
        table.layoutIfNeeded();
        return names;
    }
    // The names of an exchange as the server lists them.
    Strings namesOf(const std::string& excode)
    {
        Strings names;
        for (const ns::Value& row : simulation->quotes(excode))
            names.push_back(ns::stringForKey(row, "Name"));
        return names;
    }

    ns::ScopedVirtualClock clock;
    fakes::FakeUdpQuoteServer push { 0 };
    fakes::FakeMarketDataServer market;
    std::shared_ptr<fakes::FakeMarketSimulation> simulation = std::make_shared<fakes::FakeMarketSimulation>();
};

}  // namespace quotetest
