#pragma once
// The door to the trading client. It loads the server configuration (the
// exchanges, their products and trading servers), lets the user choose a
// real or a demo account and an exchange, logs in, registers a demo account
// or retrieves its password through the community service, and after a
// successful login pushes the five trading tabs (products, quotes,
// holdings, pending orders, history), built once. Each time it shows again
// the trading session ends (destroy: logout, heartbeat, price poll and the
// tabs' timers stopped); a session the server dropped brings the user back
// here with the server's message.
//
// The home menu keeps one instance and pushes it again each time.

#include "platform/uikit/TabBarController.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextField.h"
#include "trading/QVTradeBaseView.h"
#include "trading/QVTradeDelegates.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
class Button;
class ImageView;
}  // namespace ui
class QVTradeTabView;

class QVTradeMainView : public QVTradeBaseView,
                        public QVTradeLoginDelegate,
                        public QVTradeRegisterDelegate,
                        public QVTradeRetrievePwdDelegate,
                        public QVTradeConfigDelegate,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate,
                        public ui::TextFieldDelegate,
                        public ui::TabBarControllerDelegate {
public:
    static constexpr const char* kLayoutName = "QVTradeMainView_iPhone";
    static constexpr const char* kDefaultExchange = "津贵所";
    static constexpr const char* kQuotesKind = "TJPME";
    static constexpr double kBarMoveSeconds = 0.3;
    enum TabIndex : std::size_t { kProductsTab, kQuotesTab, kHoldingsTab, kOrdersTab, kHistoryTab };

    QVTradeMainView();
    ~QVTradeMainView() override;

    // The entry screen whose view loaded last.
    static std::shared_ptr<QVTradeMainView> manager();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void touchesBegan(const std::vector<ui::Touch>& touches) override;

    // ---- Actions ----
    void backAction();
    void tradeButAction(ui::Control& sender);
    void loginAction();
    void registerAction();
    void retrievePwdAction();
    void chooseExchange();
    void tapGesture();

    // Ends the trading session: logout, heartbeat, price poll, tab timers.
    void destroy();
    void showTradeView();
    // Fills the fields from the remembered pair of the selected kind.
    void userChange();
    void active() { }

    const std::shared_ptr<ui::TabBarController>& tabBarController() const { return m_tabBarController; }
    const std::vector<std::string>& exchangeNameArray() const { return m_exchangeNameArray; }

    // ---- QVTradeHttp callbacks ----
    void httpTradeLoginFinash(const std::string& reply) override;
    void httpTradeLoginFailure() override;
    void httpTradeActiveError(const std::string& code) override;
    void httpTradeRegisterFinish(const ns::Value& reply) override;
    void httpTradeRegisterFailure() override;
    void httpTradeRetrievePwdFinish(const ns::Value& reply) override;
    void httpTradeRetrievePwdFailure() override;
    void httpTradeConfigFinish(const ns::Value& reply) override;
    void httpTradeConfigFailure() override;

    // ---- The exchange list ----
    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

    bool textFieldShouldReturn(ui::TextField& field) override;
    void didSelectViewController(ui::TabBarController&, ui::ViewController& controller) override;

private:
    void initView();
    void requestConfig();
    // The code of the exchange the button names, "" when none does.
    std::string excodeOfShownExchange() const;
    void setExchange(const std::string& name);
    void setFields(const std::string& user, const std::string& password);
    void endEditing();
    void sendCommunity(bool registering);

    std::shared_ptr<ui::Button> m_tradeBut1;
    std::shared_ptr<ui::Button> m_tradeBut2;
    std::shared_ptr<ui::ImageView> m_selectImageView;
    std::shared_ptr<ui::TextField> m_user;
    std::shared_ptr<ui::TextField> m_password;
    std::shared_ptr<ui::Button> m_registerBtn;
    std::shared_ptr<ui::Button> m_retrieveBtn;
    std::shared_ptr<ui::Button> m_exchangeBtn;
    std::shared_ptr<ui::TableView> m_excodeTableView;

    std::vector<std::string> m_excodeArray;
    std::vector<std::string> m_exchangeNameArray;
    std::string m_excode;
    ui::Rect m_imageViewRectReal;
    ui::Rect m_imageViewRectDemo;
    bool m_configLoaded { false };
    bool m_configInFlight { false };

    std::vector<std::shared_ptr<QVTradeTabView>> m_tabs;
    std::shared_ptr<ui::TabBarController> m_tabBarController;
};
