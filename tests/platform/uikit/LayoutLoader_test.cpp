// Layout files build view trees and bind them to a screen by name; anything
// that does not fit is an error naming the file and the name.
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/LayoutBindings.h"
#include "platform/uikit/LayoutLoader.h"
#include "platform/uikit/SegmentedControl.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

#include <gtest/gtest.h>

using namespace ui;
namespace uitest = ui::testing;

namespace {

// The demo quote screen's outlets and actions.
class QuoteScreen : public ViewController {
public:
    QuoteScreen()
        : ViewController("QuoteDemo_iPhone")
    {
        bindOutlet("marketNameLabel", m_marketName);
        bindOutlet("periodControl", m_period);
        bindOutlet("quoteTable", m_table);
        bindOutlet("refreshButton", m_refresh);
        bindOutlet("watchButton", m_watch);
        bindAction("onRefresh", [this] { ++refreshes; });
        bindAction("onToggleWatch", [this](Control& sender) { sender.setSelected(!sender.isSelected()); });
        bindAction("onPeriodChanged", [this] { ++periodChanges; });
    }

    std::shared_ptr<Label> m_marketName;
    std::shared_ptr<SegmentedControl> m_period;
    std::shared_ptr<TableView> m_table;
    std::shared_ptr<Button> m_refresh;
    std::shared_ptr<Button> m_watch;
    int refreshes { 0 };
    int periodChanges { 0 };
};

}  // namespace

TEST(LayoutLoader, AScreensLayoutFileFillsItsOutletsAndConnectsItsActions)
{
    auto screen = std::make_shared<QuoteScreen>();
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 436 });
    window->setRootViewController(screen);

    ASSERT_TRUE(screen->m_marketName && screen->m_table && screen->m_refresh && screen->m_watch);
    EXPECT_EQ(screen->m_marketName->text(), "九州商品");
    EXPECT_EQ(screen->m_marketName->font(), Font::boldSystemFont(17));
    EXPECT_EQ(screen->m_table->rowHeight(), 44);
    EXPECT_EQ(uitest::findByOutlet(screen->view(), "quoteTable"), screen->m_table);

    ASSERT_TRUE(uitest::tap(*screen->m_refresh));
    EXPECT_EQ(screen->refreshes, 1);
    ASSERT_TRUE(uitest::tap(*uitest::findByText(screen->view(), "+自选")));
    EXPECT_EQ(screen->m_watch->currentTitle(), "-自选");
    Point weekly = screen->m_period->segmentFrame(2).mid();
    uitest::tap(*window, screen->m_period->convertPoint(weekly, nullptr));
    EXPECT_EQ(screen->m_period->selectedSegmentIndex(), 2);
    EXPECT_EQ(screen->periodChanges, 1);
}

TEST(LayoutLoader, WhatDoesNotFitIsAnErrorNamingTheFileAndTheName)
{
    struct Case {
        const char* json;
        LayoutLoader::ErrorCode code;
        const char* message;
    } cases[] = {
        { R"({"subviews": [{"class": "Label", "outlet": "priceLable"}, {"class": "Label", "outlet": "price"}]})",
            LayoutLoader::UnknownOutlet, "Quote.json: outlet \"priceLable\" is not one the screen has" },
        { R"({"subviews": [{"class": "Label"}]})", LayoutLoader::MissingOutlet,
            "Quote.json: the screen's outlet \"price\" is not in the file" },
        { R"({"subviews": [{"class": "Button", "outlet": "price"}]})", LayoutLoader::OutletType,
            "Quote.json: outlet \"price\" cannot hold a view of this class" },
        { R"({"outlet": "price", "class": "Label", "subviews": [{"class": "Button", "actions": {"touchUpInside": "onBuy"}}]})",
            LayoutLoader::UnknownAction, "Quote.json: action \"onBuy\" is not one the screen has" },
        { R"({"class": "MarketCel"})", LayoutLoader::UnknownClass, "Quote.json: unknown class \"MarketCel\"" },
        { R"({"class": "Label", "textColour": "#ffffff"})", LayoutLoader::BadProperty,
            "Quote.json: unknown property \"textColour\" of Label" },
        { R"({"class": "Label", "frame": [0, 0, "wide"]})", LayoutLoader::BadProperty,
            "Quote.json: property \"frame\" of Label must be [x, y, width, height]" },
        { R"({"class": "Label", "tag": 1e20})", LayoutLoader::BadProperty,
            "Quote.json: property \"tag\" of Label must be a whole number" },
        { R"({"class": "Label", "numberOfLines": -3e9})", LayoutLoader::BadProperty,
            "Quote.json: property \"numberOfLines\" of Label must be a whole number" },
        { R"({"class": "Label",)", LayoutLoader::Malformed, "Quote.json: not valid JSON" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::shared_ptr<Label> price;
        LayoutBindings bindings;
        bindings.bindOutlet("price", price);
        ns::Error error;
        EXPECT_EQ(LayoutLoader::loadData(c.json, "Quote.json", &bindings, &error), nullptr);
        EXPECT_EQ(error.domain(), LayoutLoader::kErrorDomain);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.localizedDescription().rfind(c.message, 0), 0u) << error.localizedDescription();
        EXPECT_EQ(price, nullptr);  // nothing is bound from a file that failed
    }
}

TEST(LayoutLoader, AScreenWhoseLayoutFailsGetsAnEmptyViewNotACrash)
{
    class Broken : public ViewController {
    public:
        Broken() : ViewController("NoSuchLayout_iPhone") { bindOutlet("title", m_title); }
        std::shared_ptr<Label> m_title;
    };
    auto screen = std::make_shared<Broken>();
    ASSERT_TRUE(screen->view());
    EXPECT_TRUE(screen->view()->subviews().empty());
    EXPECT_EQ(screen->m_title, nullptr);
}
