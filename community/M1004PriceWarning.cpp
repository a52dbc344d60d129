/*
 * Lets the user arm, change or clear the price conditions of one instrument. The strings handed to
 * setPriceName are a snapshot: viewDidLoad shows them and okButAction checks the typed thresholds
 * against them. Whether a condition is checked is held in its button's tag, 0 or 1. initselectBut
 * restores the stored conditions and remembers their thresholds in m_armedAtOpen, so that saving
 * can tell a condition that fired meanwhile from one newly typed. After a save or a delete the
 * checker is told to reload.
 */
#include "community/M1004PriceWarning.h"

#include "AFLib/AFUtils.h"
#include "community/M1004PriceSharedata.h"
#include "community/PriceWarningStore.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"

#include <regex>

namespace {

// Digits with at most one point and a value above zero ("1850", "2.35", ".5").
bool isPositiveDecimal(const std::string& text)
{
    // Static, so the pattern is built once. It also takes a trailing point ("1850."), and it lets
    // "0.00" through to the value test below, which refuses it.
    static const std::regex decimal(R"(^(\d+\.?\d*|\.\d+)$)");
    return std::regex_match(text, decimal) && ns::doubleValue(text) > 0;
}

// Counts what follows the first point: "1850.25" gives 2, while "1850" and "1850." both give 0.
std::size_t digitsAfterPoint(const std::string& text)
{
    std::size_t point = text.find('.');
    return point == std::string::npos ? 0 : text.size() - point - 1;
}

}  // namespace

M1004PriceWarning::M1004PriceWarning() : AppViewController(kLayoutName)
{
    bindOutlet("NameLabel", m_nameLabel);
    bindOutlet("LastLabel", m_lastLabel);
    bindOutlet("UpDownLabe", m_upDownLabe);
    bindOutlet("UpDownRateLabel", m_upDownRateLabel);
    bindOutlet("UpToDatatextFild", m_upToDatatextFild);
    bindOutlet("DownToTextfield", m_downToTextfield);
    bindOutlet("UpDownRateTextfield", m_upDownRateTextfield);
    bindOutlet("UpToButton", m_upToButton);
    bindOutlet("DownToButton", m_downToButton);
    bindOutlet("UpDownRateButton", m_upDownRateButton);
    bindOutlet("okBut", m_okBut);
    bindAction("selectButClick:", [this](ui::Control& sender) { selectButClick(static_cast<ui::Button&>(sender)); });
    bindAction("okButAction:", [this] { okButAction(); });
    bindAction("deleteButAction:", [this] { deleteButAction(); });
    bindAction("backButClick:", [this] { backButClick(); });
}

// Needs the screen to be owned by a shared_ptr already, so it cannot be used in the constructor.
std::shared_ptr<M1004PriceWarning> M1004PriceWarning::self()
{
    return std::static_pointer_cast<M1004PriceWarning>(shared_from_this());
}

// Only stores the strings. It has to run before the view loads, because viewDidLoad copies them
// into the labels and nothing here refreshes those later.
void M1004PriceWarning::setPriceName(const std::string& name, const std::string& exCode, const std::string& code,
                                     const std::string& last, const std::string& upDown,
                                     const std::string& upDownRate)
{
    m_nameStr = name;
    m_exCode = exCode;
    m_codeStr = code;
    m_lastStr = last;
    m_updownStr = upDown;
    m_updownRateStr = upDownRate;
    // The last price decides how many decimals the price fields accept: "1850.25" allows 2, "1850"
    // allows whole numbers only.
    m_decimal = static_cast<int>(digitsAfterPoint(last));
}

void M1004PriceWarning::viewDidLoad()
{
    AppViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::fromRGB255(35, 35, 40));
    view()->setOpaque(true);
    m_nameLabel->setText(m_nameStr);
    m_lastLabel->setText(m_lastStr);
    m_upDownLabe->setText(m_updownStr);
    m_upDownRateLabel->setText(m_updownRateStr);
    for (auto* field : { &m_upToDatatextFild, &m_downToTextfield, &m_upDownRateTextfield })
        (*field)->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(self()));
    // Every condition starts unchecked. This has to come before initselectBut, or the tags it
    // restores would be reset.
    for (auto* button : { &m_upToButton, &m_downToButton, &m_upDownRateButton })
        (*button)->setTag(0);
    m_productLocation = -1;
    m_okBut->layer().cornerRadius = 6.0;
    m_okBut->setClipsToBounds(true);
    initselectBut();
}

// Fills in the conditions of this instrument that are still on. Without a stored record
// m_productLocation stays -1 and the fields are left as they are.
void M1004PriceWarning::initselectBut()
{
    m_armedAtOpen.clear();
    ns::Value records = PriceWarningStore::warnings();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ns::Value& record = records[i];
        if (ns::stringForKey(record, "code") != m_codeStr)
            continue;
        m_productLocation = static_cast<int>(i);
        struct Condition {
            const char* status;
            ui::Button& button;
            ui::TextField& field;
        };
        for (const Condition& c : { Condition { "up_to_data_statu", *m_upToButton, *m_upToDatatextFild },
                 Condition { "down_to_data_statu", *m_downToButton, *m_downToTextfield },
                 Condition { "updownrate_to_data_statu", *m_upDownRateButton, *m_upDownRateTextfield } }) {
            // A condition that is off stays unchecked, and its stored threshold is not shown.
            if (ns::stringForKey(record, c.status) != "1")
                continue;
            setChecked(c.button, true);
            c.field.setText(ns::stringForKey(record, PriceWarningStore::thresholdKeyOf(c.status)));
            // Remembered as read back from the field, because okButAction compares it with the
            // field's text again; an untouched threshold then matches exactly.
            m_armedAtOpen[c.status] = c.field.text();
        }
        // saveWarning replaces a record with the same code, so the first match is enough.
        return;
    }
}

bool M1004PriceWarning::firedSinceOpened(const char* statusKey, const std::string& threshold) const
{
    auto armed = m_armedAtOpen.find(statusKey);
    // Example: "1850" was armed at opening. If the field now holds "1860", this is a new condition
    // and may be saved; if it still holds "1850", the stored status decides.
    if (armed == m_armedAtOpen.end() || armed->second != threshold)
        return false;
    // Read afresh, since the checker may have switched the condition off while the screen was
    // open.
    for (const ns::Value& record : PriceWarningStore::warnings()) {
        if (ns::stringForKey(record, "code") == m_codeStr)
            return ns::stringForKey(record, statusKey) != "1";
    }
    return true;  // all three fired: the checker removed the record
}

// Sets tag and image together, so that what the user sees is what okButAction reads.
void M1004PriceWarning::setChecked(ui::Button& button, bool on)
{
    button.setTag(on ? 1 : 0);
    button.setBackgroundImage(ui::Image::named(on ? "Checkbox_on.png" : "Checkboxbg.png"));
}

void M1004PriceWarning::selectButClick(ui::Button& button) { setChecked(button, button.tag() == 0); }

void M1004PriceWarning::okButAction()
{
    const std::string up = m_upToDatatextFild->text();
    const std::string down = m_downToTextfield->text();
    const std::string rate = m_upDownRateTextfield->text();
    const bool upOn = m_upToButton->tag() == 1;
    const bool downOn = m_downToButton->tag() == 1;
    const bool rateOn = m_upDownRateButton->tag() == 1;
    // The price from when the screen was opened, not a live one.
    const float last = ns::floatValue(m_lastStr);

    // Each check returns at its first failure, so one alert shows at a time and nothing is stored
    // until every checked condition has passed. Unchecked fields are not validated.
    if (!upOn && !downOn && !rateOn)
        return alertShow("请选择预警的内容");
    if (upOn) {
        if (up.empty())
            return alertShow("价格涨到不能为空");
        if (!isPositiveDecimal(up))
            return alertShow("价格涨到应该是大于0的数字");
        // An equal price is refused too: with a last price of 1850, "1850" fails and "1850.5"
        // passes. Because that price may be out of date, a threshold reached since then would
        // still pass the comparison; firedSinceOpened catches it.
        if (ns::floatValue(up) <= last || firedSinceOpened("up_to_data_statu", up))
            return alertShow("价格涨到应该大于现价");
    }
    if (downOn) {
        if (down.empty())
            return alertShow("价格跌到不能为空");
        if (!isPositiveDecimal(down))
            return alertShow("价格跌到应该是大于0的数字");
        // The mirror of the rise check: with a last price of 1850, "1849.5" passes and "1850"
        // fails.
        if (ns::floatValue(down) >= last || firedSinceOpened("down_to_data_statu", down))
            return alertShow("价格跌到应该小于现价");
    }
    if (rateOn) {
        if (rate.empty())
            return alertShow("涨跌幅不能为空");
        if (!isPositiveDecimal(rate))
            return alertShow("涨跌幅应该是大于0的数字");
        // The rate only has to differ from the shown one; it may lie above or below it.
        if (ns::floatValue(rate) == ns::floatValue(m_updownRateStr)
            || firedSinceOpened("updownrate_to_data_statu", rate))
            return alertShow("涨跌幅应该大于或小于现在的涨跌幅");
    }
    // The whole record is replaced, so a condition left unchecked is stored as "0" even if it was
    // on before. The text in its field is stored along with it.
    PriceWarningStore::saveWarning({ { "excode", m_exCode }, { "code", m_codeStr },
        { "up_to_data_statu", upOn ? "1" : "0" }, { "down_to_data_statu", downOn ? "1" : "0" },
        { "updownrate_to_data_statu", rateOn ? "1" : "0" }, { "up_to_data", up }, { "down_to_data", down },
        { "updownrate_to_data", rate } });
    // Comes after the save, so that the reload finds the new record.
    M1004PriceSharedata::App()->setDataStatu(0);
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}

void M1004PriceWarning::deleteButAction()
{
    auto alert = std::make_shared<ui::AlertView>("提示", "确认要删除所有预警设置?", self(), "取消", std::vector<std::string> { "确认" });
    alert->setTag(kDeleteAllAlertTag);
    alert->show();
}

void M1004PriceWarning::alertShow(const std::string& message)
{
    std::make_shared<ui::AlertView>("提示", message, self(), "取消")->show();
}

void M1004PriceWarning::alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex)
{
    // The notices from alertShow report to this screen too, so the tag singles out the delete
    // question. Index 1 is the confirm button; cancel changes nothing.
    if (alert.tag() != kDeleteAllAlertTag || buttonIndex != 1)
        return;
    PriceWarningStore::deleteAllWarnings();
    // The user took the warnings away, no checker fired them: what the
    // screen shows may be saved again as it stands.
    m_armedAtOpen.clear();
    M1004PriceSharedata::App()->setDataStatu(0);
    // Cancels every scheduled local notification of the app, matching a delete that covers all
    // instruments.
    ui::Application::shared().cancelAllLocalNotifications();
}

void M1004PriceWarning::backButClick()
{
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}

bool M1004PriceWarning::shouldChangeCharacters(ui::TextField& field, ui::TextRange range, const std::string& replacement)
{
    // A number may not begin with a point, so "0.5" has to be typed with its zero.
    if (replacement == "." && range.location == 0)
        return false;
    // The new text is counted as if added at the end. With two decimals allowed, "1850.2" plus "5"
    // gives 2 and is accepted; one more digit gives 3 and is refused.
    const std::size_t count = digitsAfterPoint(field.text() + replacement);
    // The rate takes up to two decimals, whatever the precision of the price.
    if (&field == m_upDownRateTextfield.get())
        return count < 3;
    // The point needs its own test here, because "1850." still counts as 0 digits.
    if (m_decimal == 0)
        return replacement != "." && count == 0;
    return count <= static_cast<std::size_t>(m_decimal);
}

void M1004PriceWarning::textFieldDidBeginEditing(ui::TextField&)
{
    if (AFUtils::currentResolution() == 3)
        return;
    ui::View::animate(0.5, [view = view()] {
        ui::Rect frame = view->frame();
        // Set to a fixed position rather than moved by an amount, so going from one field to the
        // next does not shift the view further.
        frame.origin.y = kKeyboardShift;
        view->setFrame(frame);
    });
}

void M1004PriceWarning::touchesBegan(const std::vector<ui::Touch>&)
{
    // Undoes the shift of textFieldDidBeginEditing and closes the keyboard, whichever field had
    // it.
    ui::View::animate(0.5, [this] {
        ui::Rect frame = view()->frame();
        frame.origin.y = 0.0;
        view()->setFrame(frame);
        for (auto* field : { &m_upDownRateTextfield, &m_downToTextfield, &m_upToDatatextFild })
            (*field)->resignFirstResponder();
    });
}
