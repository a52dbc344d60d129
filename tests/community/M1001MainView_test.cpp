// The currency converter against the fake union-news server: the rate list,
// the mode switch, the conversion between rows, the input filter, the
// keyboard frame, and PNGs of both modes.
#include "community/M1001MainView.h"

#include "community/M1001ConvertCell.h"
#include "community/M1001Data.h"
#include "community/PriceWarningScreens.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Testing.h"
#include "tests/fakes/FakeUnionNewsServer.h"
#include "tests/quotes/ScreenTesting.h"

#include <iostream>

namespace {

namespace uitest = ui::testing;
using Strings = std::vector<std::string>;

ns::Value rate(const char* code, const char* rmb, const char* money)
{
    return { { "code", code }, { "name", code }, { "rmb", rmb }, { "money", money } };
}

class M1001MainViewTest : public screentest::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        ns::Configuration::shared().set("unionNews.baseUrl", server.url(""));
        // The base amount is static and belongs to no screen, so a value left by an earlier test
        // would replace the 100 CNY that the converter starts with.
        M1001Data::reset();
    }
    void TearDown() override
    {
        screen.reset();
        M1001Data::reset();
        ScreenTest::TearDown();
    }
    void open()
    {
        screen = std::static_pointer_cast<M1001MainView>(makeConverter());
        show(screen);
        ASSERT_TRUE(screentest::waitFor([&] { return !screen->isLoading(); }));
        // Cells are looked up by row afterwards, so the table is laid out once the rates are in.
        screen->whTableView()->layoutIfNeeded();
    }
    // Gives null when the row has no cell or its cell is not a converter cell, so callers check
    // the result before using it.
    std::shared_ptr<M1001ConvertCell> row(int index)
    {
        screen->whTableView()->layoutIfNeeded();
        return std::dynamic_pointer_cast<M1001ConvertCell>(screen->whTableView()->cellForRow({ 0, index }));
    }
    // Clears the row's amount and types `text` into it.
    bool typeInto(int index, const char* text)
    {
        auto cell = row(index);
        if (!cell)
            return false;
        // The row already shows a converted amount such as "15.33"; the field is emptied so that
        // the typed text is the whole amount.
        cell->money()->setText("");
        return uitest::type(cell->money(), text);
    }
    Strings amounts()
    {
        Strings out;
        // A row without a converter cell becomes "?", so it shows up as a difference in the
        // compared list instead of a null access.
        for (int i = 0; i < screen->whTableView()->numberOfRows(0); ++i)
            out.push_back(row(i) ? row(i)->money()->text() : "?");
        return out;
    }

    fakes::FakeUnionNewsServer server;
    std::shared_ptr<M1001MainView> screen;
};

TEST_F(M1001MainViewTest, ConvertsBetweenRows)
{
    // The converter puts a CNY row on top, so USD is row 1, HKD 2, KRW 3 and XXX 4. XXX has a
    // price of 0, which cannot be divided by.
    server.setRates(ns::Value::array({ rate("USD", "652.30", "100"), rate("HKD", "95.00", "100"),
        rate("KRW", "5.20", "1000"), rate("XXX", "0", "100") }));
    open();
    EXPECT_EQ(screen->changeBut()->currentTitle(), "兑换");
    screen->changeAction();
    EXPECT_EQ(screen->changeBut()->currentTitle(), "牌价");
    EXPECT_FALSE(screen->pickerUIView()->isHidden());
    // Each amount is base * money / rmb: 100 * 100 / 652.30 = 15.33 for USD and 100 * 1000 / 5.20
    // = 19230.77 for KRW. The row without a price shows "--".
    EXPECT_EQ(amounts(), (Strings { "100.00", "15.33", "105.26", "19230.77", "--" })) << "100 CNY at the start";

    // 100 USD: 652.30 CNY.
    ASSERT_TRUE(typeInto(1, "100"));
    EXPECT_FLOAT_EQ(M1001Data::baseCny(), 652.30f);
    // The row being typed in keeps its text "100" and is not rewritten as "100.00". The others
    // follow the new base, for example HKD: 652.30 * 100 / 95.00 = 686.63.
    EXPECT_EQ(amounts(), (Strings { "652.30", "100", "686.63", "125442.31", "--" }));

    // 1000 KRW: 5.20 CNY (money is not 100).
    ASSERT_TRUE(typeInto(3, "1000"));
    EXPECT_FLOAT_EQ(M1001Data::baseCny(), 5.20f);
    EXPECT_EQ(row(0)->money()->text(), "5.20");

    // Typing in the CNY row sets the base itself; a row without a price converts nothing.
    ASSERT_TRUE(typeInto(0, "50"));
    EXPECT_FLOAT_EQ(M1001Data::baseCny(), 50.0f);
    ASSERT_TRUE(typeInto(4, "7"));
    EXPECT_FLOAT_EQ(M1001Data::baseCny(), 50.0f);

    screen->changeAction();
    EXPECT_EQ(screen->whTableView()->numberOfRows(0), 4) << "the CNY row goes with the converter";
}

TEST_F(M1001MainViewTest, RateListAndUnusableReplies)
{
    server.setRates(ns::Value::array({ rate("USD", "652.30", "100"), rate("KRW", "5.20", "1000") }));
    open();
    // The rate list has no CNY row, so row 1 is the second rate, KRW.
    auto first = screen->whTableView()->cellForRow({ 0, 1 });
    ASSERT_TRUE(first);
    // The list restates each rate for 100 units, whatever money says: 5.20 CNY for 1000 KRW is
    // 0.52 for 100.
    EXPECT_TRUE(uitest::findByText(first->contentView(), " 100 KRW = 0.52 CNY"));

    // An object where the rate array is expected; the refresh still has to end its loading state.
    server.setRates(ns::Value::object());
    screen->refreshData();
    ASSERT_TRUE(screentest::waitFor([&] { return !screen->isLoading(); }));
    EXPECT_EQ(screen->whArray().size(), 2u) << "a reply that is no array keeps the rows";
}

TEST_F(M1001MainViewTest, NoRatesNoCnyRow)
{
    // Loading has to end on a failed request too, or open would not get past its wait.
    server.setFault(fakes::FakePeer::Fault::Fail);
    open();
    screen->changeAction();
    // The CNY row depends on there being rates: without them the converter is as empty as the
    // list.
    EXPECT_EQ(screen->whTableView()->numberOfRows(0), 0);
    screen->changeAction();
    EXPECT_EQ(screen->whTableView()->numberOfRows(0), 0);
}

TEST_F(M1001MainViewTest, InputFilterAndFlags)
{
    server.setRates(ns::Value::array({ rate("USD", "652.30", "100") }));
    open();
    screen->changeAction();
    auto cell = row(1);
    ASSERT_TRUE(cell);
    auto field = cell->money();
    // Each case holds the current text, the range to replace as location and length, the typed
    // text and the verdict. A point needs a digit before it and may occur once; { 1, 1 } with
    // empty text deletes the "5"; two characters at once are refused.
    const std::tuple<const char*, ui::TextRange, const char*, bool> cases[] = {
        { "", { 0, 0 }, ".", false },
        { "1.5", { 3, 0 }, ".", false },
        { "15", { 2, 0 }, ".", true },
        { "15", { 1, 1 }, "", true },
        { "15", { 2, 0 }, "7", true },
        { "15", { 2, 0 }, "a", false },
        { "15", { 2, 0 }, "12", false },
    };
    for (const auto& [text, range, typed, accepted] : cases) {
        field->setText(text);
        EXPECT_EQ(cell->shouldChangeCharacters(*field, range, typed), accepted) << text << " + " << typed;
    }
    // Three letters in either case give a lowercase file name. "U$D" has the right length but not
    // only letters, and "../a" must not end up in an image path.
    for (const auto& [code, image] : std::vector<std::pair<std::string, std::string>> {
             { "USD", "usd.png" }, { "cny", "cny.png" }, { "US", "" }, { "../a", "" }, { "U$D", "" } })
        EXPECT_EQ(M1001Data::flagImageName(code), image) << code;
}

TEST_F(M1001MainViewTest, TableFollowsTheKeyboard)
{
    server.setRates(ns::Value::array({ rate("USD", "652.30", "100") }));
    open();
    // Taken before a keyboard appears, as the reference for both the shrunken and the restored
    // height.
    ui::Rect table = screen->whTableView()->frame();
    double height = ui::Screen::main().bounds().size.height;
    // Only the top edge of the keyboard's end frame varies: height - 216 is fully up, height is
    // just below the screen.
    auto post = [&](double y) {
        ns::NotificationCenter::defaultCenter().post(M1001MainView::kKeyboardWillChangeFrame, nullptr,
            ui::Keyboard::userInfo({ 0, height, 320, 216 }, { 0, y, 320, 216 }));
    };
    post(height - 216);
    EXPECT_EQ(screen->whTableView()->frame().size.height, table.size.height - 216);
    post(height);
    EXPECT_EQ(screen->whTableView()->frame(), table);

    // Typing an amount brings the keyboard up; the return key takes it down.
    screen->changeAction();
    ASSERT_TRUE(typeInto(0, "5"));
    // The keyboard raised by typing takes the same 216 points as the posted frames.
    EXPECT_EQ(screen->whTableView()->frame().size.height, table.size.height - 216);
    ASSERT_TRUE(uitest::type(row(0)->money(), "\n"));
    EXPECT_FALSE(row(0)->money()->isFirstResponder());
    EXPECT_EQ(screen->whTableView()->frame(), table);
}

TEST_F(M1001MainViewTest, Pictures)
{
    server.setRates(fakes::FakeUnionNewsServer::sampleRates());
    open();
    ASSERT_TRUE(uitest::writePNG(*window, screentest::pngPath("M1001MainView-rates.png")));
    screen->changeAction();
    // The mode switch changes the rows, so they are laid out again before the window is drawn.
    screen->whTableView()->layoutIfNeeded();
    std::string path = screentest::pngPath("M1001MainView-converter.png");
    ASSERT_TRUE(uitest::writePNG(*window, path));
    std::cout << "PNG: " << path << "\n";
}

}  // namespace
