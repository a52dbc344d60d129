// The price-warning editor on the stored warnings: loading a record, the
// save checks, the decimal-place filters, delete-all, and a PNG.
#include "community/M1004PriceWarning.h"

#include "AFLib/AFUtils.h"
#include "community/M1004PriceSharedata.h"
#include "community/PriceWarningScreens.h"
#include "community/PriceWarningStore.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Dialog.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Testing.h"
#include "shell/AccountScreens.h"
#include "tests/quotes/ScreenTesting.h"

#include <iostream>

namespace {

namespace uitest = ui::testing;
using Strings = std::vector<std::string>;

// s holds the statuses and t the thresholds, both in the order rise, fall, rate and both with
// three entries.
ns::Value warning(const std::string& code, Strings s, Strings t)
{
    return { { "excode", "WGJS" }, { "code", code }, { "up_to_data_statu", s[0] }, { "down_to_data_statu", s[1] },
        { "updownrate_to_data_statu", s[2] }, { "up_to_data", t[0] }, { "down_to_data", t[1] },
        { "updownrate_to_data", t[2] } };
}

// Puts the editor on a navigation stack and drives it through its outlets and actions. The store
// and the shared checker outlive a test, so teardown resets both.
class M1004PriceWarningTest : public screentest::ScreenTest {
protected:
    void TearDown() override
    {
        // An alert left open by a failed assertion would otherwise be found by topAlert() in the
        // next test.
        for (auto& dialog : ui::Dialog::visibleDialogs())
            dialog->dismissWithClickedButtonIndex(0, false);
        ns::UserDefaults::standard().removeObjectForKey(PriceWarningStore::kWarningsKey);
        M1004PriceSharedata::resetApp();
        ScreenTest::TearDown();
    }

    // The defaults matter to the save checks: thresholds are judged against the price 1850.25 and
    // the rate 0.68%. Calling it again replaces `editor` with a fresh screen.
    void open(const std::string& code = "AUTD", const std::string& last = "1850.25")
    {
        editor = std::static_pointer_cast<M1004PriceWarning>(
            makePriceWarningEditor({ "黄金T+D", "WGJS", code, last, "+12.50", "0.68%" }));
        // A root controller lies underneath, so that a successful save has something to pop back
        // to.
        auto root = std::make_shared<ui::ViewController>();
        show(root);
        navigation->pushViewController(editor, false);
        ns::RunLoop::main().runOnce();
    }

    template <typename T>
    std::shared_ptr<T> outlet(const char* name)
    {
        // Gives null when the view found is not a T, so a wrong type shows up as a null pointer in
        // the test.
        return std::dynamic_pointer_cast<T>(uitest::findByOutlet(editor->view(), name));
    }
    std::shared_ptr<ui::TextField> field(const char* name) { return outlet<ui::TextField>(name); }
    std::shared_ptr<ui::Button> button(const char* name) { return outlet<ui::Button>(name); }

    // The message of the alert a save shows, "" when it saved.
    std::string save()
    {
        // Calls the action directly, without a tap. The alert is dismissed before returning, so a
        // following save() cannot mistake it for its own.
        editor->okButAction();
        auto alert = uitest::topAlert();
        if (!alert)
            return "";
        std::string message = alert->message();
        alert->dismissWithClickedButtonIndex(0, false);
        return message;
    }

    std::shared_ptr<M1004PriceWarning> editor;
};

TEST_F(M1004PriceWarningTest, LoadsTheRecordAndSavesInPlaceKeepingTheCheckersChanges)
{
    ns::Value stored = ns::Value::array({ warning("AGTD", { "1", "1", "0" }, { "6000", "5000", "" }),
        warning("AUTD", { "1", "0", "1" }, { "1900", "1700", "2" }) });
    ns::UserDefaults::standard().setObject(stored, PriceWarningStore::kWarningsKey);
    open();
    // AUTD is the second stored record, so its position is 1.
    EXPECT_EQ(editor->productLocation(), 1);
    EXPECT_EQ(button("UpToButton")->tag(), 1);
    EXPECT_EQ(button("DownToButton")->tag(), 0);
    EXPECT_EQ(field("UpToDatatextFild")->text(), "1900");
    EXPECT_EQ(field("DownToTextfield")->text(), "") << "an off condition leaves its field empty";
    EXPECT_EQ(field("UpDownRateTextfield")->text(), "2");

    // While the screen is open the checker fires AGTD's rise condition.
    PriceWarningStore::switchOff("AGTD", { { "up_to_data_statu", "6000" } });
    editor->selectButClick(*button("UpDownRateButton"));  // rate off, its text kept
    EXPECT_EQ(save(), "");
    // AGTD keeps the switch-off made while the screen was open, so the save must not write back a
    // list read at opening. AUTD's fall threshold turns from "1700" to "" because the off
    // condition was loaded as an empty field. The rate keeps its "2" because only its button was
    // switched.
    EXPECT_EQ(PriceWarningStore::warnings(),
        ns::Value::array({ warning("AGTD", { "0", "1", "0" }, { "", "5000", "" }),
            warning("AUTD", { "1", "0", "0" }, { "1900", "", "2" }) }));
    EXPECT_NE(uitest::visibleViewController(*window), editor) << "a save pops the screen";
}

TEST_F(M1004PriceWarningTest, SaveChecks)
{
    struct Case {
        Strings on, texts;  // rise, fall, rate
        const char* alert;
    };
    // Equality with the current value is refused in all three fields, and 0.01 either side of
    // 1850.25 is enough. A rate may lie below the current one, as 0.5 does against 0.68. The "-1"
    // row shows that the sign is checked before the price: otherwise it would get the alert about
    // exceeding the current price.
    const Case cases[] = {
        { { "0", "0", "0" }, { "", "", "" }, "请选择预警的内容" },
        { { "1", "0", "0" }, { "", "", "" }, "价格涨到不能为空" },
        { { "1", "0", "0" }, { "1850.25", "", "" }, "价格涨到应该大于现价" },
        { { "1", "0", "0" }, { "-1", "", "" }, "价格涨到应该是大于0的数字" },
        { { "0", "1", "0" }, { "", "", "" }, "价格跌到不能为空" },
        { { "0", "1", "0" }, { "", "1850.25", "" }, "价格跌到应该小于现价" },
        { { "0", "1", "0" }, { "", "0", "" }, "价格跌到应该是大于0的数字" },
        { { "0", "0", "1" }, { "", "", "" }, "涨跌幅不能为空" },
        { { "0", "0", "1" }, { "", "", "0.68" }, "涨跌幅应该大于或小于现在的涨跌幅" },
        { { "0", "0", "1" }, { "", "", "0" }, "涨跌幅应该是大于0的数字" },
        { { "0", "0", "1" }, { "", "", "1.2.3" }, "涨跌幅应该是大于0的数字" },
        { { "1", "1", "1" }, { "1850.26", "1850.24", "0.5" }, "" },
    };
    open();
    const char* buttons[] = { "UpToButton", "DownToButton", "UpDownRateButton" };
    const char* fields[] = { "UpToDatatextFild", "DownToTextfield", "UpDownRateTextfield" };
    // All rows share one open editor. The accepted row has to come last, since it stores a record
    // and pops the screen, while the rows before it expect an empty store.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alert);
        for (int i = 0; i < 3; ++i) {
            // A click toggles the button, so it is clicked only when its state differs from the
            // wanted one, whatever the previous row left.
            if (button(buttons[i])->tag() != (c.on[i] == "1"))
                editor->selectButClick(*button(buttons[i]));
            // The text is set directly, not typed, which lets "1.2.3" get as far as the save
            // check.
            field(fields[i])->setText(c.texts[i]);
        }
        EXPECT_EQ(save(), c.alert);
        if (*c.alert) {
            EXPECT_TRUE(PriceWarningStore::warnings().empty());
        }
    }
    EXPECT_EQ(PriceWarningStore::warnings(),
        ns::Value::array({ warning("AUTD", { "1", "1", "1" }, { "1850.26", "1850.24", "0.5" }) }))
        << "a new record is appended";
}

TEST_F(M1004PriceWarningTest, AConditionThatFiredWhileTheScreenWasOpenIsNotArmedAgainUnchanged)
{
    ns::UserDefaults::standard().setObject(
        ns::Value::array({ warning("AUTD", { "1", "1", "0" }, { "1900", "1800", "" }) }),
        PriceWarningStore::kWarningsKey);
    open();  // at 1850.25
    // Set to 1 so that a request to reload, which puts it to 0, can be told apart from no change.
    M1004PriceSharedata::App()->setDataStatu(1);
    // The price reaches 1900 meanwhile: the checker fires and switches it off.
    PriceWarningStore::switchOff("AUTD", { { "up_to_data_statu", "1900" } });
    // The form still shows 1900 as armed, and 1900 is above the 1850.25 the screen was opened
    // with. Comparing with that price alone would let it through; the save has to notice that the
    // store has switched off this very threshold.
    EXPECT_EQ(save(), "价格涨到应该大于现价");
    EXPECT_EQ(
        PriceWarningStore::warnings(), ns::Value::array({ warning("AUTD", { "0", "1", "0" }, { "", "1800", "" }) }));
    EXPECT_EQ(M1004PriceSharedata::App()->dataStatu(), 1) << "nothing saved, nothing to reload";

    // A new threshold is a new condition; the save makes the checker reload.
    field("UpToDatatextFild")->setText("1950");
    EXPECT_EQ(save(), "");
    EXPECT_EQ(PriceWarningStore::warnings(),
        ns::Value::array({ warning("AUTD", { "1", "1", "0" }, { "1950", "1800", "" }) }));
    // Without this reset the checker would go on with its old working copy and miss 1950.
    EXPECT_EQ(M1004PriceSharedata::App()->dataStatu(), 0);
}

TEST_F(M1004PriceWarningTest, DecimalPlacesFollowTheLastPrice)
{
    struct Case {
        const char* last;
        const char* field;
        const char* typed;
        const char* shows;
    };
    // A price without a point allows no decimals: the point in "1851.5" is refused and the 5 after
    // it still accepted, giving "18515". The rate takes two decimals whatever the price, so
    // "1.255" stops at "1.25". A leading point is refused, which leaves "5" of ".5".
    const Case cases[] = {
        { "1850", "UpToDatatextFild", "1851.5", "18515" },
        { "1850", "UpDownRateTextfield", "1.255", "1.25" },
        { "2.35", "DownToTextfield", "2.345", "2.34" },
        { "2.35", "DownToTextfield", ".5", "5" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.last) + " " + c.typed);
        open("AUTD", c.last);
        // The number of decimals comes from how the last price is written: "1850" gives 0, "2.35"
        // gives 2.
        EXPECT_EQ(editor->decimal(), std::string(c.last).find('.') == std::string::npos ? 0 : 2);
        auto f = field(c.field);
        ASSERT_TRUE(uitest::type(f, c.typed));
        EXPECT_EQ(f->text(), c.shows);
    }
}

TEST_F(M1004PriceWarningTest, DeleteAllClearsEveryInstrumentAndPendingNotifications)
{
    ns::UserDefaults::standard().setObject(ns::Value::array({ warning("AGTD", { "1", "0", "0" }, { "1", "", "" }),
                                               warning("AUTD", { "1", "0", "0" }, { "1900", "", "" }) }),
        PriceWarningStore::kWarningsKey);
    ui::LocalNotification later;
    // An hour ahead, so it is still pending when everything is deleted.
    later.fireDate = ns::Clock::current().now() + 3600;
    ui::Application::shared().scheduleLocalNotification(later);
    open();
    editor->deleteButAction();
    auto alert = uitest::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "确认要删除所有预警设置?");
    // Index 1 is the confirming button; the other helpers dismiss with 0.
    alert->clickButtonAtIndex(1);
    // The key itself is removed, which differs from storing an empty list.
    EXPECT_TRUE(ns::UserDefaults::standard().objectForKey(PriceWarningStore::kWarningsKey).is_null());
    EXPECT_TRUE(ui::Application::shared().scheduledLocalNotifications().empty());

    // The screen still shows this instrument's warning: saved again as it
    // stands, it is the only one stored.
    EXPECT_EQ(field("UpToDatatextFild")->text(), "1900");
    // The editor was opened on position 1, which no longer exists in the emptied store, so the
    // record has to be added anew and not written to its old place.
    EXPECT_EQ(save(), "");
    EXPECT_EQ(
        PriceWarningStore::warnings(), ns::Value::array({ warning("AUTD", { "1", "0", "0" }, { "1900", "", "" }) }));
}

TEST_F(M1004PriceWarningTest, EditingLiftsTheFormOnTheShortPhoneAndATouchOutsidePutsItBack)
{
    for (int height : { 480, 568 }) {
        SCOPED_TRACE(height);
        ns::Configuration::shared().set("device.screenHeight", height);
        // Has to follow the change of height, and the window takes the new bounds before the
        // editor is opened, so that all of them agree on the screen size.
        AFUtils::resetResolution();
        window->setFrame(ui::Screen::main().bounds());
        open();
        // Only the 480-point screen moves the form; at 568 the same taps must leave it where it
        // is.
        const double lifted = height == 480 ? M1004PriceWarning::kKeyboardShift : 0.0;
        for (const char* name : { "UpToDatatextFild", "UpDownRateTextfield" }) {
            ASSERT_TRUE(uitest::tap(*field(name)));
            ASSERT_TRUE(field(name)->isFirstResponder());
            // Gives the movement time to finish before the frame is read.
            ns::RunLoop::main().advance(0.5);
            EXPECT_EQ(editor->view()->frame().origin.y, lifted);
            // Below the form: no control there.
            uitest::tap(*window, { 160, height - 60.0 });
            ns::RunLoop::main().advance(0.5);
            EXPECT_EQ(editor->view()->frame().origin.y, 0.0);
            // The outside touch has to end editing as well as lower the form, or the second field
            // would start with the first still active.
            EXPECT_FALSE(field(name)->isFirstResponder());
        }
        navigation->popViewController(false);
    }
}

// Asserts only that the image could be written. How it looks is left to whoever opens the printed
// path; the record has rise and rate on and fall off, so both button states are in view.
TEST_F(M1004PriceWarningTest, Picture)
{
    ns::UserDefaults::standard().setObject(ns::Value::array({ warning("AUTD", { "1", "0", "1" }, { "1900", "", "2" }) }),
        PriceWarningStore::kWarningsKey);
    open();
    std::string path = screentest::pngPath("M1004PriceWarning.png");
    ASSERT_TRUE(uitest::writePNG(*window, path));
    std::cout << "PNG: " << path << "\n";
}

}  // namespace
