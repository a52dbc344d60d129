#pragma once
// The crosshair overlay over the quote detail screen's charts. While a
// crosshair gesture lasts it shows a one-point vertical line in two
// segments (over the main chart and over the lower chart) and a small panel
// with the values of the bar under the finger, on the side away from it.
//
// Type 1 lays it out for the time-share chart, any other type for the
// K-line chart. The K-line chart drives it; the owner fills it through the
// delegate.

#include "AFLib/AFFingerViewDelegate.h"
#include "platform/foundation/ValueFwd.h"
#include "platform/uikit/View.h"

#include <memory>
#include <string>
#include <string_view>

namespace ui {
class Label;
}

class AFFingerView : public ui::View {
public:
    explicit AFFingerView(ui::Rect frame = {});

    // Digits after the decimal point from a quote's "Decimal" value, read as
    // a number and kept within 0..8, so that a reply can only choose how
    // many digits a price shows.
    static int decimalDigits(const ns::Value& decimal);
    // The price with that many digits (clamped to 0..8).
    static std::string priceText(double price, int digits);

    // Builds a fresh panel and line of the type at x 135.
    void fingerViewType(int type);
    void showView();
    void createInfoView();

    // Puts the line at x and the panel on the other half.
    void finagerMoveX(float x);
    // finagerMoveX, then tells the delegate.
    void fingerKLineDataRefreshWithX(float x);
    // After a live update: the same again at the last x, while the panel is
    // shown.
    void kLineLastRefresh();
    // Fills the K-line panel from a bar; a bar without a "Close" hides it.
    // Day and week bars show the date, the others date and time.
    void fingerKLineDataRefresh(const ns::Value& bar, std::string_view kLineType, int digits);
    // Drops the line, the panel and the volume label.
    void destioy();

    std::shared_ptr<AFFingerViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<AFFingerViewDelegate> delegate) { m_delegate = std::move(delegate); }

    int fingerType() const { return m_fingerType; }
    float pointX() const { return m_pointX; }
    const std::shared_ptr<ui::View>& showInfo() const { return m_showInfo; }
    const std::shared_ptr<ui::Label>& line1() const { return m_line1; }
    const std::shared_ptr<ui::Label>& line2() const { return m_line2; }
    const std::shared_ptr<ui::Label>& openLabel() const { return m_open; }
    const std::shared_ptr<ui::Label>& highLabel() const { return m_high; }
    const std::shared_ptr<ui::Label>& lowLabel() const { return m_low; }
    const std::shared_ptr<ui::Label>& closeLabel() const { return m_close; }
    const std::shared_ptr<ui::Label>& dateLabel() const { return m_date; }

private:
    // Where the panel and the line segments go, in the overlay's units.
    struct Layout {
        ui::Rect panelRight;  // the finger on the right half
        ui::Rect panelLeft;   // the finger on the left half
        ui::Rect upper;
        ui::Rect lower;
    };

    const Layout& layout() const;
    void timeInfoView();
    void klineInfoView();

    Layout m_timeLayout;
    Layout m_kLineLayout;
    int m_fingerType { 0 };
    float m_pointX { 0 };
    std::shared_ptr<ui::Label> m_line1;
    std::shared_ptr<ui::Label> m_line2;
    std::shared_ptr<ui::View> m_showInfo;
    // The name labels live in the panel; these are the ones filled later.
    std::shared_ptr<ui::Label> m_volume;  // on the overlay itself
    std::shared_ptr<ui::Label> m_open;
    std::shared_ptr<ui::Label> m_high;
    std::shared_ptr<ui::Label> m_low;
    std::shared_ptr<ui::Label> m_close;
    std::shared_ptr<ui::Label> m_date;
    std::weak_ptr<AFFingerViewDelegate> m_delegate;
};
