#pragma once
// The candlestick (K-line) chart with its MA5, MA10 and MA20 lines. It keeps
// the whole bar series and shows a window of AF_DRAW_COUNT bars, the newest
// after each load. A drag pans the window one bar per move; a touch in the
// upper third of the chart shows the crosshair panel instead.
//
// The indicator sub-chart pans in step with it and the crosshair panel
// follows the finger; both are the owner's, held here without owning them.

#include "AFLib/AFKLineBar.h"
#include "AFLib/AFKLineQuartzViewDelegate.h"
#include "AFLib/AFKLineWindow.h"
#include "AFLib/AFMarketData.h"
#include "AFLib/AFQuartzView.h"
#include "AFLib/AFSeriesMath.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class AFFingerView;
class AFKpiQuartzView;

class AFKLineQuartzView : public AFQuartzView {
public:
    using AFQuartzView::AFQuartzView;

    // Loads a series and shows its newest bars. A live update of the newest
    // bar (isLast) that arrives while the user looks at older bars is
    // stored as well, but the window keeps its place. The bars are shared,
    // not copied; the owner replaces or changes them only before calling
    // this again.
    void initKLineArray(std::shared_ptr<const AFKLineBars> bars, std::string kLineType, bool isLast);
    void initKLineArray(const ns::Value& bars, std::string kLineType, bool isLast);
    // Cuts the visible window again and asks for a redraw.
    void drawArrayRefresh();
    // One pan step from the anchor to the finger: at most one bar, and
    // only once the finger has moved 2 points.
    void touchMoveRefreshDrawArray();
    // Moves the crosshair panel to the finger while it is over the chart.
    void kLineForAFFingerView();
    // Picks the bar and the MA values under x.
    void kLineCurrentPointInfo(float x);

    // The server bar under the crosshair (null when there is none), as a
    // dictionary, and its MA values.
    ns::Value fingerKLine() const;
    float fingerMA5() const { return m_fingerMA5; }
    float fingerMA10() const { return m_fingerMA10; }
    float fingerMA20() const { return m_fingerMA20; }
    // MA values of the newest visible bar, as last drawn.
    float lastMa5() const { return m_lastMa5; }
    float lastMa10() const { return m_lastMa10; }
    float lastMa20() const { return m_lastMa20; }

    const std::string& kLineType() const { return m_kLineType; }
    long drawIndex() const { return m_drawIndex; }
    // The visible bars, and the same as dictionaries.
    std::span<const AFKLineBar> kLineDrawBars() const { return m_window.slice(*m_kLineArray); }
    ns::Value kLineDrawArray() const;

    void drawInContext(cg::Context& context, const ui::Rect& rect) override;

    void touchesBegan(const std::vector<ui::Touch>& touches) override;
    void touchesMoved(const std::vector<ui::Touch>& touches) override;
    void touchesEnded(const std::vector<ui::Touch>& touches) override;
    // A cancelled touch ends the gesture like a lifted finger, so the
    // crosshair never stays up.
    void touchesCancelled(const std::vector<ui::Touch>& touches) override;

    std::shared_ptr<AFKLineQuartzViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<AFKLineQuartzViewDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<AFKpiQuartzView> kpiQuartzView() const { return m_kpiQuartzView.lock(); }
    void setKpiQuartzView(std::weak_ptr<AFKpiQuartzView> view) { m_kpiQuartzView = std::move(view); }
    std::shared_ptr<AFFingerView> afFingerView() const { return m_afFingerView.lock(); }
    void setAfFingerView(std::weak_ptr<AFFingerView> view) { m_afFingerView = std::move(view); }

private:
    enum class Gesture { None, Pan, Crosshair };

    void drawBackGround(cg::Context& context) const;
    void drawZhuTai(cg::Context& context) const;
    void drawMA(cg::Context& context);

    Gesture m_gesture { Gesture::None };
    float m_viewW { 0 };
    std::shared_ptr<const AFKLineBars> m_kLineArray = std::make_shared<AFKLineBars>();
    std::string m_kLineType;
    long m_allCount { 0 };
    long m_minDrawIndex { 0 };  // 20 when the series is long enough to hide the MA20 warm-up
    long m_drawIndex { 0 };     // first visible bar
    long m_newestIndex { 0 };   // the window that ends at the newest bar
    AFKLineWindow m_window = AFKLineWindow::clamped(0, 0, 0);
    std::optional<std::vector<AFMarketData::Candle>> m_candles;  // of the window; none for a flat one
    bool m_isTouchDown { false };
    float m_startTouchX { 0 };  // the pan's anchor
    float m_moveTouchX { 0 };   // the finger's latest x
    AFSeries m_localMA5;
    AFSeries m_localMA10;
    AFSeries m_localMA20;
    float m_lastMa5 { 0 };
    float m_lastMa10 { 0 };
    float m_lastMa20 { 0 };
    std::optional<std::size_t> m_fingerIndex;  // in the series
    float m_fingerMA5 { 0 };
    float m_fingerMA10 { 0 };
    float m_fingerMA20 { 0 };
    std::weak_ptr<AFKLineQuartzViewDelegate> m_delegate;
    std::weak_ptr<AFKpiQuartzView> m_kpiQuartzView;
    std::weak_ptr<AFFingerView> m_afFingerView;
};
