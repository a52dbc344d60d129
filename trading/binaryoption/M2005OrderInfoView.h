#pragma once
// The binary-option positions: open ones, whose rows follow their asset's
// live price, and expired ones with their expiry price, payout and result,
// in the two segments of a switch. Each segment change asks the service
// again; a reply to a request that is no longer the newest is dropped, so a
// list never shows under the other segment. The user's name and the
// balance the opener handed over head the screen. While the screen is
// shown the quote feed follows the codes of the five assets in list mode.
// Main thread only.

#include "platform/foundation/Value.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"
#include "trading/binaryoption/M2005Service.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Label;
class SegmentedControl;
}  // namespace ui

class M2005OrderInfoView : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr const char* kLayoutName = "M2005OrderInfoView";
    static constexpr double kRowHeight = 100;

    M2005OrderInfoView();
    ~M2005OrderInfoView() override;

    void setBalanceStr(std::string balance) { m_balanceStr = std::move(balance); }
    const std::string& balanceStr() const { return m_balanceStr; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void getBinaryOptionsPositionWithType(M2005Service::PositionState state);
    void segmentChanged();
    void backBtn();

    // The codes the feed follows while the screen is shown.
    static std::string udpCodes();

    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }

    // The positions shown, newest first.
    const ns::Value& orderArray() const { return m_orderArray; }
    bool isLoading() const { return m_pending != 0; }
    const std::shared_ptr<ui::SegmentedControl>& reachOrUnderOptions() const { return m_reachOrUnderOptions; }
    const std::shared_ptr<ui::TableView>& optionsTableView() const { return m_optionsTableView; }
    const std::shared_ptr<ui::Label>& username() const { return m_username; }
    const std::shared_ptr<ui::Label>& balance() const { return m_balance; }

private:
    M2005Service::PositionState shownState() const;

    std::string m_userId;
    std::string m_token;
    std::string m_balanceStr;
    ns::Value m_orderArray = ns::Value::array();
    std::uint64_t m_requests { 0 };  // the newest request's number
    int m_pending { 0 };
    std::shared_ptr<ui::SegmentedControl> m_reachOrUnderOptions;
    std::shared_ptr<ui::TableView> m_optionsTableView;
    std::shared_ptr<ui::Label> m_username;
    std::shared_ptr<ui::Label> m_balance;
};
