/*
 * Runs the order ticket's form: it fills the fields from the product or position it was given,
 * follows prices, checks the input and sends the order. initDataWithHttpType has to run before the
 * ticket appears, since viewWillAppear builds the form from the type, record and side stored
 * there. Price notifications and the user's choices then meet in refreshCodeData, which recomputes
 * the prices, the limit band and the stop bounds. The checks read band and bounds back from their
 * labels, so the values on screen decide. A sent order starts the animation, either reply handler
 * stops it, and an accepted order closes the ticket through its alert.
 */
#include "trading/QVTradeOpenCloseView.h"

#include "AFLib/AFUtils.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/View.h"
#include "trading/QVTradeData.h"
#include "trading/QVTradeDecimal.h"
#include "trading/QVTradeHttp.h"
#include "trading/QVTradeMainView.h"
#include "trading/QVTradeUtils.h"

namespace {

constexpr const char* kUnitsNotPositive = "手数必须大于零";
// The text spells out the limit, so it has to change together with kMaxUnits.
constexpr const char* kTooManyUnits = "手数要求:最大10000手！";
constexpr const char* kBadPrice = "价格不符合条件";
constexpr const char* kNoStops = "止损、止盈不符合条件";
constexpr const char* kBadStopLoss = "止损不符合条件";
constexpr const char* kBadStopProfit = "指盈不符合条件";
constexpr const char* kChecked = "t_checkbox_selected.png";
constexpr const char* kUnchecked = "t_checkbox_normal.png";
// Left edges of the selection bar: index 0 for the market types, index 1 for the limit types. They
// lie one bar width apart, 60 + 100 = 160, so the two places touch without overlapping.
constexpr double kBarX[] = { 60, 160 };
constexpr double kBarWidth = 100;
constexpr double kBarHeight = 4;
constexpr int kTallScreen = 3;

std::string text(const std::shared_ptr<ui::TextField>& field) { return field ? field->text() : std::string(); }

// An empty stop means none: the server reads "0".
std::string stopText(const std::shared_ptr<ui::TextField>& field)
{
    std::string value = text(field);
    return value.empty() ? "0" : value;
}

void setText(const std::shared_ptr<ui::Label>& label, std::string value)
{
    if (label)
        label->setText(std::move(value));
}

// The default case answers for kLimitClose, the one submitted type without a case of its own.
const char* acceptedMessage(unsigned type)
{
    switch (type) {
    case QVTradeOpenCloseView::kMarketOpen: return "市价建仓成功!";
    case QVTradeOpenCloseView::kLimitOpen: return "指价建仓成功!";
    case QVTradeOpenCloseView::kMarketClose: return "市价平仓成功!";
    default: return "指价平仓成功!";
    }
}

}  // namespace

QVTradeOpenCloseView::QVTradeOpenCloseView()
    : QVTradeBaseView(kLayoutName)
{
    bindOutlet("mainView", m_mainView);
    bindOutlet("tradeTradeBut1", m_tradeTradeBut1);
    bindOutlet("tradeTradeBut2", m_tradeTradeBut2);
    bindOutlet("tradeButSelectImageView", m_tradeButSelectImageView);
    bindOutlet("tradeLab", m_tradeLab);
    bindOutlet("productBut", m_productBut);
    bindOutlet("tradeBuyBut", m_tradeBuyBut);
    bindOutlet("tradeSellBut", m_tradeSellBut);
    bindOutlet("units", m_units);
    bindOutlet("sellPriceLab", m_sellPriceLab);
    bindOutlet("buyPriceLab", m_buyPriceLab);
    bindOutlet("bandView", m_bandView);
    bindOutlet("price", m_price);
    bindOutlet("limitView", m_limitView);
    bindOutlet("stopLoss", m_stopLoss);
    bindOutlet("stopProfit", m_stopProfit);
    bindOutlet("stopLossPrice", m_stopLossPrice);
    bindOutlet("stopProfitPrice", m_stopProfitPrice);
    bindOutlet("stopLossSign", m_stopLossSign);
    bindOutlet("stopProfitSing", m_stopProfitSing);
    bindOutlet("sellLab", m_sellLab);
    bindOutlet("buyLab", m_buyLab);
    bindAction("tradeButAction:", [this](ui::Control& sender) { tradeButAction(sender); });
    bindAction("productAction:", [this] { productAction(); });
    bindAction("buySellAction:", [this](ui::Control& sender) { buySellAction(sender); });
    bindAction("tradeOkAction:", [this] { tradeOkAction(); });
    bindAction("backAction:", [this] { backAction(); });
}

QVTradeOpenCloseView::~QVTradeOpenCloseView() { ns::NotificationCenter::defaultCenter().removeObserver(this); }

// Just stores the values; the form takes them over at the next appearance. For a close, buySell
// has no effect, because initViewWillAppear replaces it with the opposite of the record's side, so
// callers can pass kSideOfRecord.
void QVTradeOpenCloseView::initDataWithHttpType(unsigned type, ns::Value dict, int buySell)
{
    m_tradeHttpType = type;
    m_dataDict = std::move(dict);
    m_buySell = buySell;
}

void QVTradeOpenCloseView::destroy()
{
    // The client can close while the ticket is not presented; then there is nothing to dismiss.
    if (presentingViewController())
        dismissViewController(false);
}

void QVTradeOpenCloseView::backAction() { dismissViewController(true); }

void QVTradeOpenCloseView::viewDidLoad()
{
    QVTradeBaseView::viewDidLoad();
    initView();
}

void QVTradeOpenCloseView::initView()
{
    m_mainView->setBackgroundColor(AFUtils::UIColorFromRed(35, 35, 40));
    // The bar keeps the height the layout gave it; its left edge and size come from the constants
    // above.
    double y = m_tradeButSelectImageView->frame().minY();
    m_imageViewRectMarket = { kBarX[0], y, kBarWidth, kBarHeight };
    m_imageViewRectLimit = { kBarX[1], y, kBarWidth, kBarHeight };
    // Taken at load, before the keyboard can lift the view. moveMainView and viewWillDisappear
    // both measure from this frame, so recording it later could store a lifted position as the
    // resting one.
    m_mainViewRect = m_mainView->frame();
    for (const auto& field : { m_units, m_price, m_stopLoss, m_stopProfit })
        field->setDelegate(weakAs<ui::TextFieldDelegate>());
}

void QVTradeOpenCloseView::viewWillAppear(bool animated)
{
    QVTradeBaseView::viewWillAppear(animated);
    // The form is filled before the observer is added, so a price notification finds m_code and
    // the side already set for this presentation.
    initViewWillAppear();
    QVTradeHttp::manager()->setOpenCloseViewDelegate(weakAs<QVTradeOpenCloseViewDelegate>());
    ns::NotificationCenter::defaultCenter().addObserver<QVTradeOpenCloseView>(
        std::static_pointer_cast<QVTradeOpenCloseView>(sharedSelf()), QVTradeData::kRefreshNotification, nullptr,
        [](QVTradeOpenCloseView& ticket, const ns::Notification&) { ticket.refreshCodeData(); });
}

void QVTradeOpenCloseView::viewWillDisappear(bool animated)
{
    QVTradeBaseView::viewWillDisappear(animated);
    // Undoes what viewWillAppear registered, so that a hidden ticket is no longer told of replies
    // or prices.
    QVTradeHttp::manager()->setOpenCloseViewDelegate({});
    ns::NotificationCenter::defaultCenter().removeObserver(this);
    // The ticket can go while a stop field is still lifted; putting the frame back lets the next
    // presentation start from the resting place.
    m_mainView->setFrame(m_mainViewRect);
}

// Prepares the ticket anew for each appearance, because the same object may have served another
// product, or a close, before. m_code comes first: the price lookups made by the refresh calls
// below depend on it.
void QVTradeOpenCloseView::initViewWillAppear()
{
    m_code = ns::stringForKey(m_dataDict, "code");
    // A close disables these buttons further down, so they are enabled again here for an open that
    // reuses the ticket.
    for (const auto& button : { m_tradeBuyBut, m_tradeSellBut, m_productBut })
        button->setEnabled(true);
    m_units->setEnabled(true);
    m_productBut->setTitle(m_code);
    if (isClose()) {
        // A position closes by its opposite side.
        m_buySell = ns::intValue(ns::stringForKey(m_dataDict, "buysell")) == 0 ? 1 : 0;
        refreshBuySellBut();
        for (const auto& button : { m_tradeBuyBut, m_tradeSellBut, m_productBut })
            button->setEnabled(false);
        m_tradeTradeBut1->setTitle("市价平仓");
        m_tradeTradeBut2->setTitle("指价平仓");
    } else {
        // An open starts at one unit. This is set here and not in refreshViewData, so switching
        // between market and limit keeps the number the user typed.
        m_units->setText("1");
        m_tradeTradeBut1->setTitle("市价建仓");
        m_tradeTradeBut2->setTitle("指价建仓");
        refreshBuySellBut();
    }
    refreshViewData();
}

// Shapes the form for the current type, on appearance and after each switch between market and
// limit. Typed limit prices and stops are dropped where the new type uses those fields, and
// refreshCodeData at the end fills in the live values.
void QVTradeOpenCloseView::refreshViewData()
{
    bool limit = isLimit();
    // A close names the position's units as a whole number.
    std::string positionUnits = ns::format("%i", ns::intValue(ns::stringForKey(m_dataDict, "units")));
    // A market close starts from the whole position but lets the user lower the units. A limit
    // close locks them, so its order carries the position's units unchanged.
    switch (m_tradeHttpType) {
    case kMarketOpen: break;
    case kLimitOpen: m_price->setText({}); break;
    case kMarketClose:
        m_units->setEnabled(true);
        m_units->setText(positionUnits);
        break;
    case kLimitClose:
        m_units->setText(positionUnits);
        m_units->setEnabled(false);
        m_price->setText({});
        break;
    }
    // The price can be typed for a limit open alone; the other types show the live price, which
    // refreshCodeData writes over the field.
    m_price->setEnabled(m_tradeHttpType == kLimitOpen);
    bool band = m_tradeHttpType == kLimitOpen;
    for (const auto& label : { m_sellPriceLab, m_buyPriceLab }) {
        // Old band texts are cleared when the type has no band. For a limit open they stay until
        // refreshCodeData rewrites them at the end of this method.
        if (!band)
            label->setText({});
        label->setHidden(m_tradeHttpType == kLimitClose);
    }
    if (m_bandView)
        m_bandView->setHidden(!band);
    m_limitView->setHidden(!limit);
    if (limit) {
        m_stopLoss->setText({});
        m_stopProfit->setText({});
    }
    ui::Rect bar = limit ? m_imageViewRectLimit : m_imageViewRectMarket;
    ui::View::animate(kAnimationSeconds, [image = m_tradeButSelectImageView, bar] { image->setFrame(bar); });
    m_tradeLab->setText(QVTradeData::nameWithTradeHttpType(int(m_tradeHttpType)));
    refreshCodeData();
}

// The product's price for a side, 0 for buy and 1 for sell, or an empty text while the store has
// none. Callers rely on the empty text to tell a missing price from a real one.
std::string QVTradeOpenCloseView::price(int side) const
{
    return QVTradeData::manager()->priceWithCode(m_code, side).value_or(std::string());
}

// Runs on each price notification as well as after a change of side, product or type, so it must
// not disturb what the user types: the price of a limit open and both stop fields are left alone.
// The price is written before refreshLimitpoint, which reads it back from the field to compute the
// bounds.
void QVTradeOpenCloseView::refreshCodeData()
{
    if (m_tradeHttpType != kLimitOpen)
        m_price->setText(price(m_buySell));
    if (isLimit()) {
        refreshLimitpoint();
        if (m_tradeHttpType == kLimitOpen) {
            // The band a limit price must lie outside; unknown before the first price.
            auto sell = QVTradeDecimal::fromText(price(1));
            auto buy = QVTradeDecimal::fromText(price(0));
            auto limitpoint = QVTradeDecimal::valueOf(QVTradeData::manager()->limitpointWithCode(m_code).value_or(""));
            setText(m_sellPriceLab, sell ? (*sell - limitpoint).stringValue() : std::string());
            setText(m_buyPriceLab, buy ? (*buy + limitpoint).stringValue() : std::string());
        }
    }
    setText(m_buyLab, price(0));
    setText(m_sellLab, price(1));
}

// Computes the nearest stop levels from the price field. For a limit open at 100 with limitpoint 2
// and buyselldc 0.5, a buy gets a stop-loss bound of 100 - 2 - 0.5 = 97.5 and a take-profit bound
// of 100 + 2 - 0.5 = 101.5; a sell gets 102.5 and 98.5. A limit close leaves buyselldc out:
// closing a buy, so side 1, at 100 gives 98 and 102.
void QVTradeOpenCloseView::refreshLimitpoint()
{
    if (!isLimit())
        return;
    auto data = QVTradeData::manager();
    std::string priceText = text(m_price);
    QVTradeDecimal p = QVTradeDecimal::valueOf(priceText.empty() ? "0" : priceText);
    QVTradeDecimal l = QVTradeDecimal::valueOf(data->limitpointWithCode(m_code).value_or(""));
    QVTradeDecimal d = QVTradeDecimal::valueOf(data->buyselldcWithCode(m_code).value_or(""));
    bool buy = m_buySell == 0;
    QVTradeDecimal stopLoss, stopProfit;
    if (m_tradeHttpType == kLimitOpen) {
        stopLoss = buy ? p - l - d : p + l + d;
        stopProfit = buy ? p + l - d : p - l + d;
        // Without a typed price the bounds would be offsets from zero, some of them negative, so
        // both show zero until there is one.
        if (p.isZero())
            stopLoss = stopProfit = QVTradeDecimal();
    } else {
        // The side of a limit close is the closing one: a sell closes a buy.
        stopLoss = buy ? p + l : p - l;
        stopProfit = buy ? p - l : p + l;
    }
    // The signs come from the same lossBelow that picks the direction of the checks, so display
    // and check cannot point different ways.
    m_stopLossSign->setText(lossBelow() ? "<" : ">");
    m_stopProfitSing->setText(lossBelow() ? ">" : "<");
    m_stopLossPrice->setText(stopLoss.stringValue());
    m_stopProfitPrice->setText(stopProfit.stringValue());
}

// ---- Actions

void QVTradeOpenCloseView::tradeButAction(ui::Control& sender)
{
    // The two buttons choose between market and limit; whether the ticket opens or closes stays as
    // it was presented.
    bool second = &sender == m_tradeTradeBut2.get();
    if (isClose())
        m_tradeHttpType = second ? kLimitClose : kMarketClose;
    else
        m_tradeHttpType = second ? kLimitOpen : kMarketOpen;
    m_limitView->setHidden(!second);
    refreshViewData();
}

void QVTradeOpenCloseView::buySellAction(ui::Control& sender)
{
    int side = &sender == m_tradeSellBut.get() ? 1 : 0;
    if (side == m_buySell)
        return;
    // The side decides which price is shown and on which side the stop bounds lie, so
    // refreshBuySellBut also refreshes the price data.
    m_buySell = side;
    refreshBuySellBut();
}

void QVTradeOpenCloseView::refreshBuySellBut()
{
    m_tradeBuyBut->setImage(ui::Image::named(m_buySell == 0 ? kChecked : kUnchecked));
    m_tradeSellBut->setImage(ui::Image::named(m_buySell == 0 ? kUnchecked : kChecked));
    refreshCodeData();
}

void QVTradeOpenCloseView::productAction()
{
    // The sheet lists the product codes in the store's order, so the index it reports can be
    // looked up in the same array.
    m_actionSheet = std::make_shared<ui::ActionSheet>(
        "", weakAs<ui::ActionSheetDelegate>(), "取消", "", QVTradeData::manager()->productCodeArray());
    m_actionSheet->show();
}

void QVTradeOpenCloseView::actionSheetClickedButtonAtIndex(ui::ActionSheet&, int buttonIndex)
{
    const auto& codes = QVTradeData::manager()->productCodeArray();
    // An index outside the codes keeps the current product. After a change a typed limit price
    // stays in its field, while the band and the bounds are recomputed for the new product.
    if (buttonIndex >= 0 && std::size_t(buttonIndex) < codes.size()) {
        m_code = codes[std::size_t(buttonIndex)];
        m_productBut->setTitle(m_code);
    }
    refreshCodeData();
}

// ---- Typing

bool QVTradeOpenCloseView::shouldChangeCharacters(
    ui::TextField& field, ui::TextRange range, const std::string& replacement)
{
    // Deletions arrive as an empty replacement and must pass. Other input is taken one byte at a
    // time, which turns away pasted texts of several characters and anything that is not ASCII.
    if (replacement.empty())
        return true;
    if (replacement.size() != 1)
        return false;
    char c = replacement[0];
    // Units are whole numbers without a leading zero: "10" can be typed, "0" or "05" cannot.
    // Deleting the 1 of "10" still leaves "0", which checkUnits catches at submit.
    if (&field == m_units.get())
        return c >= '1' && c <= '9' ? true : c == '0' && range.location != 0;
    // A decimal point needs a character before it and may occur once, so "0.5" can be typed but
    // ".5" and "1.2.3" cannot.
    if (c == '.')
        return range.location != 0 && field.text().find('.') == std::string::npos;
    return c >= '0' && c <= '9';
}

void QVTradeOpenCloseView::moveMainView(double lift)
{
    if (AFUtils::currentResolution() == kTallScreen)
        return;
    // Measured from the resting frame and not from the current one, so moving from one stop field
    // to the other does not lift the view twice; a lift of 0 brings it back.
    ui::Rect frame = m_mainViewRect.offsetBy(0, -lift);
    ui::View::animate(kAnimationSeconds, [view = m_mainView, frame] { view->setFrame(frame); });
}

void QVTradeOpenCloseView::textFieldDidBeginEditing(ui::TextField& field)
{
    if (&field == m_stopLoss.get() || &field == m_stopProfit.get())
        moveMainView(kKeyboardLift);
}

void QVTradeOpenCloseView::textFieldDidEndEditing(ui::TextField& field)
{
    // The bounds of a limit open hang on the typed price, so they are brought up to date as soon
    // as the user leaves the field instead of at the next price notification.
    if (&field == m_price.get() && m_tradeHttpType == kLimitOpen)
        refreshLimitpoint();
}

bool QVTradeOpenCloseView::textFieldShouldReturn(ui::TextField& field)
{
    // Return in the stop-loss field passes the focus on and keeps the view lifted; from the
    // take-profit field it lowers the view and gives up the focus.
    if (&field == m_stopLoss.get()) {
        m_stopProfit->becomeFirstResponder();
        return true;
    }
    if (&field == m_stopProfit.get())
        moveMainView(0);
    field.resignFirstResponder();
    return true;
}

// ---- Submit

void QVTradeOpenCloseView::tradeOkAction()
{
    auto data = QVTradeData::manager();
    auto http = QVTradeHttp::manager();
    std::string units = text(m_units);
    std::string priceText = text(m_price);
    std::string side = std::to_string(m_buySell);
    std::string ticketid = ns::stringForKey(m_dataDict, "ticketid");
    if (!checkUnits(units) || !checkPrice(priceText))
        return;
    switch (m_tradeHttpType) {
    case kMarketOpen:
        http->httpTradeMarketOpen({ "MarketOpen", m_code, units, priceText, side, data->USER(), data->TOKEN() });
        break;
    case kMarketClose:
        http->httpTradeMarketClose(
            { "MarketClose", m_code, units, priceText, side, ticketid, data->USER(), data->TOKEN() });
        break;
    case kLimitOpen:
    case kLimitClose: {
        std::string stopLoss = stopText(m_stopLoss);
        std::string stopProfit = stopText(m_stopProfit);
        // A limit close does nothing but set stops, so it needs at least one. An empty stop-loss
        // with a take-profit of 105 goes on as "0" and "105"; two empty fields are refused here.
        if (m_tradeHttpType == kLimitClose && QVTradeDecimal::valueOf(stopLoss).isZero()
            && QVTradeDecimal::valueOf(stopProfit).isZero()) {
            QVTradeUtils::alertWithMsg(kNoStops);
            return;
        }
        if (!checkStopLoss(stopLoss) || !checkStopProfit(stopProfit))
            return;
        if (m_tradeHttpType == kLimitOpen)
            http->httpTradeLimitOpen(
                { "LimitOpen", m_code, units, priceText, side, stopLoss, stopProfit, data->USER(), data->TOKEN() });
        else
            http->httpTradeLimitClose({ "LimitClose", m_code, units, priceText, side, stopLoss, stopProfit, ticketid,
                data->USER(), data->TOKEN() });
        break;
    }
    default: return;
    }
    // Reached once a request has been handed over; the refusals above return earlier, as no reply
    // would come to stop the animation.
    startAnim();
}

bool QVTradeOpenCloseView::checkUnits(const std::string& units)
{
    int value = ns::intValue(units);
    if (units.empty() || value <= 0) {
        QVTradeUtils::alertWithMsg(kUnitsNotPositive);
        return false;
    }
    // 10000 itself passes; 10001 is refused and the field goes back to one unit.
    if (value > kMaxUnits) {
        QVTradeUtils::alertWithMsg(kTooManyUnits);
        m_units->setText("1");
        return false;
    }
    return true;
}

// Prices compare as decimals: one below 1.0 is a price too.
bool QVTradeOpenCloseView::checkPrice(const std::string& priceText)
{
    // A close is checked too: its field is empty until the product has a price, and no order goes
    // out without one.
    auto value = QVTradeDecimal::fromText(priceText);
    bool valid = value && *value > QVTradeDecimal();
    // The edges belong to the band: with labels 98 and 102.5, a limit of 97.9 or 102.6 passes
    // while 98, 100 and 102.5 are refused.
    if (valid && m_tradeHttpType == kLimitOpen) {
        auto below = QVTradeDecimal::fromText(m_sellPriceLab->text());
        auto above = QVTradeDecimal::fromText(m_buyPriceLab->text());
        // Without a band (no price yet) nothing can be checked: no order.
        valid = below && above && (*value < *below || *value > *above);
    }
    if (!valid)
        QVTradeUtils::alertWithMsg(kBadPrice);
    return valid;
}

// Empty or zero is no stop; any other level must be a number on its
// bound's side: at most the bound for `notAbove`, else at least.
bool QVTradeOpenCloseView::checkStop(
    const std::string& value, const ui::Label& bound, bool notAbove, const char* message)
{
    if (!isLimit())
        return true;
    auto stop = QVTradeDecimal::fromText(value);
    if (stop && stop->isZero())
        return true;
    auto limit = QVTradeDecimal::fromText(bound.text());
    // The bound itself is allowed. For a buy opened at a limit with bounds 97.5 and 101.5, a
    // stop-loss of 97.5 passes and 98 fails, and a take-profit of 101.5 passes and 101 fails. Text
    // that is no number, or a bound not yet known, fails as well.
    bool valid = stop && limit && (notAbove ? *stop <= *limit : *stop >= *limit);
    if (!valid)
        QVTradeUtils::alertWithMsg(message);
    return valid;
}

// A buy's stop-loss lies below its price when it opens, a sell's when it
// closes (the closing side of a buy): then the stop-loss must not exceed
// its bound and the take-profit must not be below its own.
bool QVTradeOpenCloseView::lossBelow() const { return (m_tradeHttpType == kLimitOpen) == (m_buySell == 0); }

bool QVTradeOpenCloseView::checkStopLoss(const std::string& value)
{
    return checkStop(value, *m_stopLossPrice, lossBelow(), kBadStopLoss);
}

bool QVTradeOpenCloseView::checkStopProfit(const std::string& value)
{
    // The take-profit lies on the other side of the price from the stop-loss, hence the negated
    // direction.
    return checkStop(value, *m_stopProfitPrice, !lossBelow(), kBadStopProfit);
}

// ---- Replies

void QVTradeOpenCloseView::httpTradeOpenCloseFinash(const std::string& code)
{
    stopAnim();
    // A refused order leaves the ticket open with its input, so the user can correct it and send
    // it again.
    if (code != QVTradeHttp::kAccepted) {
        QVTradeUtils::alertWithMsg(QVTradeUtils::messageForCode(code));
        return;
    }
    // Kept apart from m_tradeHttpType, so that the alert's message and the tab chosen after it
    // speak of the same order.
    m_acceptedType = m_tradeHttpType;
    m_doneAlert = std::make_shared<ui::AlertView>(
        "提示", acceptedMessage(m_acceptedType), weakAs<ui::AlertViewDelegate>(), "确定");
    m_doneAlert->show();
}

void QVTradeOpenCloseView::httpTradeOpenCloseFailure()
{
    stopAnim();
    QVTradeUtils::alertWithMsg(QVTradeUtils::kNetworkFailure);
}

void QVTradeOpenCloseView::alertViewClickedButtonAtIndex(ui::AlertView& alert, int)
{
    // Answers to any alert but the accepted one must not close the ticket.
    if (&alert != m_doneAlert.get())
        return;
    // The reset may free the alert, so the reference must not be used below this line.
    m_doneAlert.reset();
    // After an open the user sees it: a position in holdings, an order in
    // pending orders. The tab changes once the ticket has gone, so that the
    // tab shown is the one that appears.
    std::size_t tab = 0;
    if (m_acceptedType == kMarketOpen)
        tab = QVTradeMainView::kHoldingsTab;
    else if (m_acceptedType == kLimitOpen)
        tab = QVTradeMainView::kOrdersTab;
    // The block holds the tab number and not the ticket, and looks up the main view when it runs,
    // since that may be gone by then.
    dismissViewController(true, [tab] {
        auto entry = QVTradeMainView::manager();
        if (tab != 0 && entry && entry->tabBarController())
            entry->tabBarController()->setSelectedIndex(tab);
    });
}
