#pragma once
// The CNY prices of foreign currencies (each for 100 units, from the
// union-news server) and, in the second mode, a converter with one editable
// row per currency, CNY first. The CNY row is kept apart from the rates, so
// a rate reply that arrives in converter mode cannot lose or double it.

#include "platform/foundation/Value.h"
#include "platform/uikit/Geometry.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/TableView.h"
#include "shell/AppViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace ns {
struct Notification;
}
namespace ui {
class Button;
}
class SVWaitingView;

class M1001MainView : public AppViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr const char* kLayoutName = "M1001MainView";
    static constexpr const char* kRatesPath = "/union/RMBprice/RMBprice.html";
    static constexpr const char* kRateCellIdentifier = "M1001MainViewTableIdentifier";
    static constexpr const char* kKeyboardWillChangeFrame = ui::Keyboard::kWillChangeFrameNotification;
    static constexpr double kRowHeight = 60.0;
    enum ViewType { RateList = 1, Converter = 2 };

    M1001MainView();
    ~M1001MainView() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void refreshData();
    void changeAction();
    void backAction();

    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    void didSelectRow(ui::TableView&, const ui::IndexPath&) override;
    bool canEditRow(ui::TableView&, const ui::IndexPath&) override { return false; }

    // The rows shown: the rates, and in converter mode the CNY row before them.
    ns::Value shownRows() const;
    std::optional<ns::Value> dictWithCode(const std::string& code) const;
    static ns::Value cnyRow();

    int viewType() const { return m_viewType; }
    const ns::Value& whArray() const { return m_whArray; }
    const std::shared_ptr<ui::TableView>& whTableView() const { return m_whTableView; }
    const std::shared_ptr<ui::Button>& changeBut() const { return m_changeBut; }
    const std::shared_ptr<ui::View>& pickerUIView() const { return m_pickerUIView; }
    bool isLoading() const { return m_loading; }

private:
    void initView();
    void keyboardDidChangeFrame(const ns::Notification& notification);
    std::shared_ptr<ui::TableViewCell> rateCell(ui::TableView& table, const ns::Value& row);

    ns::Value m_whArray = ns::Value::array();  // the rates, in reply order
    ns::Value m_dict;
    int m_viewType { RateList };
    bool m_loading { false };
    ui::Rect m_tableViewFrame;
    std::shared_ptr<ui::Button> m_changeBut;
    std::shared_ptr<ui::TableView> m_whTableView;
    std::shared_ptr<ui::View> m_pickerUIView;
};
