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

#include <set>
#include <string>

using namespace ui;
namespace uitest = ui::testing;

namespace {

// The demo quote screen's outlets and actions.
class QuoteScreen : public ViewController {
public:
    // The base class gets the layout's name, and the constructor binds each name before the view
    // is first asked for. Loading checks the names both ways: an outlet in the file that is not
    // bound here, or one bound here that the file lacks, fails the whole file.
    QuoteScreen()
        : ViewController("QuoteDemo_iPhone")
    {
        // An outlet is bound to the member itself, which is still null here and is filled when the
        // layout loads. A binding therefore needs its member to stay where it is for as long as
        // the screen can load.
        bindOutlet("marketNameLabel", m_marketName);
        bindOutlet("periodControl", m_period);
        bindOutlet("quoteTable", m_table);
        bindOutlet("refreshButton", m_refresh);
        bindOutlet("watchButton", m_watch);
        bindAction("onRefresh", [this] { ++refreshes; });
        // An action may take the control that sent it, as here, or nothing, as the two around it
        // do. Flipping the sender's selected state is enough to change the button's title, since
        // the layout gives it another one for that state.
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
    // The screen is put in a window before anything is tapped: its outlets are filled by the time
    // this returns, and the tap by position further down needs a window to land in.
    window->setRootViewController(screen);

    ASSERT_TRUE(screen->m_marketName && screen->m_table && screen->m_refresh && screen->m_watch);
    EXPECT_EQ(screen->m_marketName->text(), "九州商品");
    EXPECT_EQ(screen->m_marketName->font(), Font::boldSystemFont(17));
    EXPECT_EQ(screen->m_table->rowHeight(), 44);
    // The outlet's name also stays on the view as its identifier, so a search of the tree must
    // come to the very object the member holds, not to one like it.
    EXPECT_EQ(uitest::findByOutlet(screen->view(), "quoteTable"), screen->m_table);

    ASSERT_TRUE(uitest::tap(*screen->m_refresh));
    EXPECT_EQ(screen->refreshes, 1);
    // The button is found by the title it shows while unselected. The tap runs onToggleWatch, and
    // the selected title is then the current one.
    ASSERT_TRUE(uitest::tap(uitest::findByText(screen->view(), "+自选")));
    EXPECT_EQ(screen->m_watch->currentTitle(), "-自选");
    // The middle of the third segment is in the control's own coordinates. Converting it to a null
    // view gives window coordinates, so the tap goes in through the window and has to find the
    // control, and then the segment, by position.
    Point weekly = screen->m_period->segmentFrame(2).mid();
    uitest::tap(*window, screen->m_period->convertPoint(weekly, nullptr));
    EXPECT_EQ(screen->m_period->selectedSegmentIndex(), 2);
    EXPECT_EQ(screen->periodChanges, 1);
}

// Each case has one mistake for the loader to name. The first file holds the right outlet beside
// the misspelled one, so that a missing "price" cannot be the error reported. The cases of a bad
// class, bad property or bad JSON do lack "price", yet expect their own code: those mistakes are
// reported ahead of a missing outlet. The two number cases are whole in value but out of range:
// 1e20 is past a 64-bit integer, and -3e9 is below the -2147483648 of a 32-bit one.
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
        // Made afresh for each case, so a view bound by one file could not be taken for the work
        // of the next. It is declared before the bindings that refer to it and so outlives them.
        std::shared_ptr<Label> price;
        LayoutBindings bindings;
        bindings.bindOutlet("price", price);
        ns::Error error;
        EXPECT_EQ(LayoutLoader::loadData(c.json, "Quote.json", &bindings, &error), nullptr);
        EXPECT_EQ(error.domain(), LayoutLoader::kErrorDomain);
        EXPECT_EQ(error.code(), c.code);
        // Searching backwards from position 0 can match only at the start, so this asks for a
        // prefix. The loader may add detail after it, such as where the parser stopped in "not
        // valid JSON".
        EXPECT_EQ(error.localizedDescription().rfind(c.message, 0), 0u) << error.localizedDescription();
        EXPECT_EQ(price, nullptr);  // nothing is bound from a file that failed
    }
}

// A screen still gets a view it can show when its layout cannot be loaded, but its outlets stay
// null. Screen code that uses an outlet has to allow for that.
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

// Every property a file can set reads back as the file said it, and none of
// the samples is the default, so a property the loader does not put on the
// view cannot pass.
TEST(LayoutLoader, EveryPropertyRoundTripsThroughAView)
{
    // What a constructor takes, such as a table's style, is kept apart from the samples because it
    // goes into both files loaded below. The defaults are then those of a view built the same way,
    // and only the samples differ.
    struct Case {
        const char* built;  // the class and what its constructor takes
        const char* samples;
    } cases[] = {
        { R"({"class": "View"})",
            R"({"frame": [1, 2, 30, 40], "tag": 7, "hidden": true, "alpha": 0.5, "opaque": false,
                "backgroundColor": "#10203040", "clipsToBounds": true, "userInteractionEnabled": false,
                "contentMode": "center", "cornerRadius": 4, "borderWidth": 1.5, "borderColor": "#00ff00ff",
                "autoresizingMask": ["flexibleHeight", "flexibleWidth"]})" },
        { R"({"class": "Label"})",
            R"({"text": "九州商品", "textColor": "#ff000080", "highlightedTextColor": "#0000ffff",
                "font": {"size": 15, "bold": true}, "textAlignment": "center", "numberOfLines": 2,
                "lineBreakMode": "charWrap", "adjustsFontSizeToFitWidth": true, "minimumScaleFactor": 0.5})" },
        { R"({"class": "ImageView"})", R"({"image": "Checkbox_on.png", "highlightedImage": "Checkboxbg.png"})" },
        { R"({"class": "Button", "buttonType": "system"})",
            R"({"enabled": false, "selected": true, "title": "+自选", "titleColor": "#336699ff",
                "image": "Checkbox_on.png", "backgroundImage": "Checkboxbg.png", "font": {"size": 13, "bold": true}})" },
        { R"({"class": "ScrollView"})",
            R"({"contentSize": [320, 900], "contentInset": [1, 2, 3, 4], "pagingEnabled": true, "bounces": false,
                "scrollEnabled": false, "alwaysBounceVertical": true, "alwaysBounceHorizontal": true,
                "showsVerticalScrollIndicator": false, "showsHorizontalScrollIndicator": false})" },
        { R"({"class": "TableView", "style": "grouped"})",
            R"({"rowHeight": 60, "sectionHeaderHeight": 31, "sectionFooterHeight": 13, "separatorStyle": "none",
                "separatorColor": "#cccccc80", "allowsSelection": false})" },
        { R"({"class": "TextView"})",
            R"({"text": "行情", "font": {"size": 18, "bold": true}, "textColor": "#123456ff", "textAlignment": "right",
                "editable": false, "keyboardType": "numberPad", "returnKeyType": "done"})" },
        { R"({"class": "TextField"})",
            R"({"text": "abc", "placeholder": "请输入", "font": {"size": 11, "bold": true}, "textColor": "#654321ff",
                "textAlignment": "center", "borderStyle": "roundedRect", "keyboardType": "emailAddress",
                "returnKeyType": "go", "secureTextEntry": true})" },
        { R"({"class": "Switch"})", R"({"on": true, "onTintColor": "#ff8800ff"})" },
        { R"({"class": "SegmentedControl"})",
            R"({"segments": ["日", "周", "月"], "selectedSegmentIndex": 2, "momentary": true, "tintColor": "#aa0000ff"})" },
        { R"({"class": "PageControl"})",
            R"({"numberOfPages": 5, "currentPage": 3, "hidesForSinglePage": true,
                "pageIndicatorTintColor": "#00000033", "currentPageIndicatorTintColor": "#ffffffcc"})" },
        { R"({"class": "ActivityIndicatorView"})",
            R"({"style": "gray", "color": "#808080ff", "hidesWhenStopped": false, "animating": true})" },
        { R"({"class": "ProgressView"})",
            R"({"progress": 0.25, "progressTintColor": "#12ab34ff", "trackTintColor": "#abcdefff"})" },
        { R"({"class": "WebView"})", R"({"scalesPageToFit": true})" },
        { R"({"class": "TableViewCell", "style": "subtitle", "reuseIdentifier": "Cell"})",
            R"({"text": "黄金", "detailText": "T+D", "accessoryType": "checkmark", "selectionStyle": "none"})" },
    };
    // Names are pooled over all the classes, so "frame", sampled on the plain View, also counts
    // for any other class that reads it back.
    std::set<std::string> readable, sampled;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.built);
        ns::Value file = ns::Value::parse(c.built);
        ns::Value samples = ns::Value::parse(c.samples);
        ns::Error error;
        // Without bindings there are no outlets or actions to match, so a file of properties alone
        // loads.
        auto plain = LayoutLoader::loadData(file.dump(), "Plain.json", nullptr, &error);
        ASSERT_TRUE(plain) << error.localizedDescription();
        // The samples are merged over the constructor's keys. This has to come after the plain
        // view is loaded from the same value, or the defaults would be the samples.
        file.update(samples);
        auto loaded = LayoutLoader::loadData(file.dump(), "Samples.json", nullptr, &error);
        ASSERT_TRUE(loaded) << error.localizedDescription();

        ns::Value defaults = LayoutLoader::propertiesOf(*plain);
        ns::Value read = LayoutLoader::propertiesOf(*loaded);
        // A sample must be written just as propertiesOf gives it back, since the two values are
        // compared as they stand. That is why the colours have all eight digits, as in
        // "#ff000080", even where they are opaque.
        for (auto& [key, sample] : samples.items()) {
            EXPECT_EQ(read[key], sample) << key;
            EXPECT_NE(defaults[key], sample) << key << " is sampled with its default";
            sampled.insert(key);
        }
        for (auto& [key, value] : read.items())
            readable.insert(key);
    }
    // This guards the table itself: a property newly added to what propertiesOf returns fails here
    // until some case samples it.
    for (const std::string& key : readable)
        EXPECT_TRUE(sampled.contains(key)) << key << " is read back but sampled nowhere";
}
