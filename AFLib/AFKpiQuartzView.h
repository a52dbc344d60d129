#pragma once
// The indicator sub-chart under the K-line chart: one of eight technical
// indicators for the same window of bars that the K-line chart shows. Each
// indicator is computed the first time it is drawn for a bar array; the
// window follows the K-line chart's pans one bar at a time.
//
// Types (in the chooser's order): 0 MACD, 1 VOL, 2 RSI, 3 BOLL, 4 KDJ,
// 5 OBV, 6 CCI, 7 PSY. Every indicator has up to three series, A, B and C,
// in the order the crosshair reports them: MACD DIF, DEA, DIF - DEA; VOL
// volume, MA5, MA10; RSI RSI6, RSI12; BOLL middle, upper, lower; KDJ K, D,
// J; OBV, CCI and PSY one line.

#include "AFLib/AFBarColumns.h"
#include "AFLib/AFKLineWindow.h"
#include "AFLib/AFKpiQuartzViewDelegate.h"
#include "AFLib/AFQuartzView.h"
#include "AFLib/AFSeriesMath.h"
#include "platform/foundation/Value.h"

#include <array>
#include <memory>
#include <vector>

class AFKpiQuartzView : public AFQuartzView {
public:
    enum KpiType { MACD = 0, VOL, RSI, BOLL, KDJ, OBV, CCI, PSY, kKpiTypeCount };

    using AFQuartzView::AFQuartzView;

    // A new bar array shows its newest bars and drops every computed
    // series. A live update (isLast) while the user looks at older bars is
    // stored too, but the window keeps its place.
    void initKLineArray(const AFKLineBars& bars, int kpiType, bool isLast);
    void initKLineArray(const ns::Value& bars, int kpiType, bool isLast);
    // Drops the computed series, windows, bounds and last values.
    void initData();
    // Another indicator for the same bars; one already computed is reused.
    void changeKpiType(int kpiType);
    void drawArrayRefresh();
    // From the K-line chart after it moved its window: 1 one bar older,
    // anything else one bar newer.
    void touchMoveRefreshDrawArrayWithOrientation(int orientation);

    // The values under x (in the K-line chart's units) as "kipPointA",
    // "kipPointB" and "kipPointC" (numbers, or "0" where the window has no
    // value); null right of the chart's last bar slot.
    ns::Value kpiCurrentPointInfo(float x) const;

    void drawInContext(cg::Context& context, const ui::Rect& rect) override;
    void NotifKpiDateUpdate();

    int kpiType() const { return m_kpiType; }
    long drawIndex() const { return m_drawIndex; }

    // Bounds of the last drawn window and its newest values.
    float macdMin() const { return m_lines[MACD].min; }
    float macdMax() const { return m_lines[MACD].max; }
    float macdLastDif() const { return m_lines[MACD].last[0]; }
    float macdLastMacd() const { return m_lines[MACD].last[1]; }
    float macdLastDm() const { return m_lines[MACD].last[2]; }
    float volMax() const { return m_volMax; }
    float volLastVol() const { return m_lines[VOL].last[0]; }
    float volLastM5() const { return m_lines[VOL].last[1]; }
    float volLastM10() const { return m_lines[VOL].last[2]; }
    float rsiMin() const { return m_lines[RSI].min; }
    float rsiMax() const { return m_lines[RSI].max; }
    float rsiLastM6() const { return m_lines[RSI].last[0]; }
    float rsiLastM12() const { return m_lines[RSI].last[1]; }
    float boolMin() const { return m_lines[BOLL].min; }
    float boolMax() const { return m_lines[BOLL].max; }
    float boolLastMid() const { return m_lines[BOLL].last[0]; }
    float boolLastUp() const { return m_lines[BOLL].last[1]; }
    float boolLastDown() const { return m_lines[BOLL].last[2]; }
    float kdjMin() const { return m_lines[KDJ].min; }
    float kdjMax() const { return m_lines[KDJ].max; }
    float kdjLastK() const { return m_lines[KDJ].last[0]; }
    float kdjLastD() const { return m_lines[KDJ].last[1]; }
    float kdjLastJ() const { return m_lines[KDJ].last[2]; }
    float obvMin() const { return m_lines[OBV].min; }
    float obvMax() const { return m_lines[OBV].max; }
    float obvLast() const { return m_lines[OBV].last[0]; }
    float cciMin() const { return m_lines[CCI].min; }
    float cciMax() const { return m_lines[CCI].max; }
    float cciLast() const { return m_lines[CCI].last[0]; }
    float psyMin() const { return m_lines[PSY].min; }
    float psyMax() const { return m_lines[PSY].max; }
    float psyLast() const { return m_lines[PSY].last[0]; }

    std::shared_ptr<AFKpiQuartzViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<AFKpiQuartzViewDelegate> delegate) { m_delegate = std::move(delegate); }

private:
    // One indicator's series for the current bar array.
    struct Lines {
        bool computed { false };
        std::array<AFSeries, 3> full;
        std::array<AFSeries, 3> window;
        float min { 0 };
        float max { 0 };
        std::array<float, 3> last {};
    };

    void compute(int type);
    void cutWindow(Lines& lines, const std::vector<int>& scaled);
    void drawKpi(cg::Context& context, int type);
    void drawMacd(cg::Context& context, const Lines& lines) const;
    void drawVol(cg::Context& context, const Lines& lines) const;
    void drawLines(cg::Context& context, int type, const Lines& lines) const;

    AFBarColumns m_columns;  // read once per bar series, shared by the eight types
    int m_kpiType { MACD };
    long m_allCount { 0 };
    long m_drawIndex { 0 };     // first visible bar
    long m_newestIndex { 0 };   // the window that ends at the newest bar
    AFKLineWindow m_window = AFKLineWindow::clamped(0, 0, 0);
    std::array<Lines, kKpiTypeCount> m_lines;
    std::vector<bool> m_volUp;  // VOL: the bar closed at or above its open
    float m_volMax { 0 };
    std::weak_ptr<AFKpiQuartzViewDelegate> m_delegate;
};
