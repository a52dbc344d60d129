#pragma once
// One row of a quote list: the name and seven figures of a quote (last,
// change, rate, open, high, low, previous close) in a 640-point-wide row,
// coloured against the previous close: red above, green below, white equal.
// The last price colours itself, the change and the rate; open, high and
// low each take the colour of their own comparison.
//
// Every row listens to the pushed quotes of the live feed and takes those of
// its own code: the fields the push carries are shown, and the last price
// flashes on a red or green pattern until 0.5 s after the last push.
//
// The labels come from the layout "MarketCell". Main thread only.

#include "AFLib/AFQuote.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/LayoutBindings.h"
#include "platform/uikit/TableViewCell.h"
#include "quotes/PatternLabel.h"

#include <memory>
#include <string>
#include <vector>

namespace ns {
struct Notification;
}
namespace ui {
class ImageView;
class Label;
class TableView;
}
class PatternLabel;

class MarketCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "K_MarketCellIdentifier";
    static constexpr const char* kLayoutName = "MarketCell";
    static constexpr double kFlashDuration = PatternLabel::kFlashSeconds;
    // More digits than any market quotes; a larger "Decimal" is cut to this.
    static constexpr int kMaxDecimals = 8;

    // The result of comparing a price with the previous close.
    enum class Comparison { Ascending, Same, Descending };

    // A reused row of the table, or a new one from the layout with the
    // selected background and its feed observer; null when the layout
    // cannot be loaded (logged).
    static std::shared_ptr<MarketCell> dequeueOrLoad(ui::TableView& table);
    static std::shared_ptr<MarketCell> loadFromLayout();
    // Row `row` of a quote list in a reused or new cell (a plain empty cell
    // when the layout cannot be loaded, an empty row past the list's end).
    static std::shared_ptr<ui::TableViewCell> cellForQuote(
        ui::TableView& table, const std::vector<AFQuote>& rows, int row);
    // Row `row` of a quote list, or null past its end.
    static const AFQuote* quoteAt(const std::vector<AFQuote>& rows, int row);

    MarketCell();
    ~MarketCell() override;

    // Separator colour, and the pushed quotes from now on.
    void initCell();
    // Shows a quote row (keys Name, Code, Last, Open, High, Low, LastClose,
    // Decimal); what is missing shows as 0.
    void initData(const AFQuote& quote);
    // Redraws the figures and colours; a pushed update flashes the last price.
    void refreshData(bool isUdp);
    void handleUdpNotification(const ns::Notification& notification);

    // The price format of the row, "%.<Decimal>f".
    const std::string& decimalFormat() const { return m_decimalFormat; }
    const std::string& code() const { return m_code; }
    Comparison result() const { return m_result; }
    const ui::Color& kindColor() const { return m_kindColor; }
    bool isFlashing() const { return m_itemLast && m_itemLast->isFlashing(); }

    // The labels in column order, and the line under the row.
    const std::shared_ptr<ui::Label>& nameLabel() const { return m_itemName; }
    const std::shared_ptr<PatternLabel>& lastLabel() const { return m_itemLast; }
    const std::shared_ptr<ui::Label>& upDownLabel() const { return m_itemUpDown; }
    const std::shared_ptr<ui::Label>& upDownRateLabel() const { return m_itemUpDownRate; }
    const std::shared_ptr<ui::Label>& openLabel() const { return m_itemOpen; }
    const std::shared_ptr<ui::Label>& highLabel() const { return m_itemHigh; }
    const std::shared_ptr<ui::Label>& lowLabel() const { return m_itemLow; }
    const std::shared_ptr<ui::Label>& lastCloseLabel() const { return m_itemLastClose; }

    static ui::Color colorOf(Comparison comparison);
    static Comparison compare(float price, float lastClose);

private:
    std::string formatted(float value) const;

    ui::LayoutBindings m_bindings;
    std::shared_ptr<ui::Label> m_itemName;
    std::shared_ptr<PatternLabel> m_itemLast;
    std::shared_ptr<ui::Label> m_itemUpDown;
    std::shared_ptr<ui::Label> m_itemUpDownRate;
    std::shared_ptr<ui::Label> m_itemOpen;
    std::shared_ptr<ui::Label> m_itemHigh;
    std::shared_ptr<ui::Label> m_itemLow;
    std::shared_ptr<ui::Label> m_itemLastClose;
    std::shared_ptr<ui::ImageView> m_itemSeparator;

    std::string m_name;
    std::string m_code;
    // Prices as the server sent them (texts, or numbers).
    ns::Value m_last;
    ns::Value m_open;
    ns::Value m_high;
    ns::Value m_low;
    ns::Value m_lastClose;
    std::string m_decimalFormat { "%.0f" };
    ui::Color m_kindColor { ui::Color::white() };
    Comparison m_result { Comparison::Same };
    std::string m_udpCode;
    bool m_observing { false };
};
