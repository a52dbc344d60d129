#pragma once
// The order ticket, presented modally: opens a position at market (6) or
// at a limit (7), or closes one at market (8) or sets its stop-loss and
// take-profit levels (9, a "limit close"). The products tab opens it for a
// market open with the product and the side of the pressed button; the
// holdings tab for a close with the position (whose opposite side closes
// it). One ticket per presenter, prepared again before each presentation.
//
// Prices follow the price poll while the ticket shows. A limit price must
// lie outside the band sell - limitpoint .. buy + limitpoint, and each set
// stop within its bound; both are computed and compared as exact decimals,
// so prices below 1.0 can be ordered. Input errors never reach the network.
// The order goes to QVTradeHttp as a list of texts; "-1018" means accepted.

#include "platform/foundation/Value.h"
#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Geometry.h"
#include "platform/uikit/TextField.h"
#include "trading/QVTradeBaseView.h"
#include "trading/QVTradeDelegates.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
class Button;
class ImageView;
class Label;
class View;
}  // namespace ui

class QVTradeOpenCloseView : public QVTradeBaseView,
                             public QVTradeOpenCloseViewDelegate,
                             public ui::TextFieldDelegate,
                             public ui::ActionSheetDelegate,
                             public ui::AlertViewDelegate {
public:
    static constexpr const char* kLayoutName = "QVTradeOpenCloseView_iPhone";
    static constexpr unsigned kMarketOpen = 6;
    static constexpr unsigned kLimitOpen = 7;
    static constexpr unsigned kMarketClose = 8;
    static constexpr unsigned kLimitClose = 9;
    // The side a close takes from its position.
    static constexpr int kSideOfRecord = -1;
    static constexpr int kMaxUnits = 10000;
    static constexpr double kKeyboardLift = 76;
    static constexpr double kAnimationSeconds = 0.3;

    QVTradeOpenCloseView();
    ~QVTradeOpenCloseView() override;

    // `dict`: {"code": product} for an open, the position record for a close.
    void initDataWithHttpType(unsigned type, ns::Value dict, int buySell);
    // Dismisses the ticket at once (the trading client is closing).
    void destroy();
    void backAction();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // ---- Actions
    void tradeButAction(ui::Control& sender);
    void productAction();
    void buySellAction(ui::Control& sender);
    void tradeOkAction();

    // ---- The form, refreshed from the store
    void refreshViewData();
    void refreshCodeData();
    void refreshLimitpoint();

    // ---- QVTradeHttp
    void httpTradeOpenCloseFinash(const std::string& code) override;
    void httpTradeOpenCloseFailure() override;

    bool shouldChangeCharacters(ui::TextField& field, ui::TextRange range, const std::string& replacement) override;
    void textFieldDidBeginEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    void actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;

    unsigned tradeHttpType() const { return m_tradeHttpType; }
    int buySell() const { return m_buySell; }
    const std::string& code() const { return m_code; }

private:
    void initView();
    void initViewWillAppear();
    void refreshBuySellBut();
    bool isClose() const { return m_tradeHttpType == kMarketClose || m_tradeHttpType == kLimitClose; }
    bool isLimit() const { return m_tradeHttpType == kLimitOpen || m_tradeHttpType == kLimitClose; }
    std::string price(int side) const;
    void moveMainView(double lift);

    // The checks of a submit: each shows its message and answers false.
    bool checkUnits(const std::string& units);
    bool checkPrice(const std::string& price);
    bool checkStopLoss(const std::string& value);
    bool checkStopProfit(const std::string& value);
    bool checkStop(const std::string& value, const ui::Label& bound, bool notAbove, const char* message);
    // Whether the stop-loss lies below the price (and the take-profit above).
    bool lossBelow() const;

    unsigned m_tradeHttpType { kMarketOpen };
    ns::Value m_dataDict = ns::Value::object();
    int m_buySell { 0 };
    std::string m_code;
    std::shared_ptr<ui::ActionSheet> m_actionSheet;
    std::shared_ptr<ui::AlertView> m_doneAlert;
    unsigned m_acceptedType { 0 };  // the type the accepted alert is about
    ui::Rect m_imageViewRectMarket;
    ui::Rect m_imageViewRectLimit;
    ui::Rect m_mainViewRect;

    std::shared_ptr<ui::View> m_mainView;
    std::shared_ptr<ui::Button> m_tradeTradeBut1;
    std::shared_ptr<ui::Button> m_tradeTradeBut2;
    std::shared_ptr<ui::ImageView> m_tradeButSelectImageView;
    std::shared_ptr<ui::Label> m_tradeLab;
    std::shared_ptr<ui::Button> m_productBut;
    std::shared_ptr<ui::Button> m_tradeBuyBut;
    std::shared_ptr<ui::Button> m_tradeSellBut;
    std::shared_ptr<ui::TextField> m_units;
    std::shared_ptr<ui::Label> m_sellPriceLab;
    std::shared_ptr<ui::Label> m_buyPriceLab;
    std::shared_ptr<ui::View> m_bandView;  // the band's line, with its captions
    std::shared_ptr<ui::TextField> m_price;
    std::shared_ptr<ui::View> m_limitView;
    std::shared_ptr<ui::TextField> m_stopLoss;
    std::shared_ptr<ui::TextField> m_stopProfit;
    std::shared_ptr<ui::Label> m_stopLossPrice;
    std::shared_ptr<ui::Label> m_stopProfitPrice;
    std::shared_ptr<ui::Label> m_stopLossSign;
    std::shared_ptr<ui::Label> m_stopProfitSing;
    std::shared_ptr<ui::Label> m_sellLab;
    std::shared_ptr<ui::Label> m_buyLab;
};
