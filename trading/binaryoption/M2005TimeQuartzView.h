#pragma once
// The binary-option game's intraday chart: a black frame, a dashed grid and
// one green line through the price points that the chart model (AFMarketData)
// made of the loaded minutes and the live ticks.
//
// It also has a conversion of its own from a point list ("low", "high",
// "close") into drawing points, whose price range starts from the list's
// own lowest and highest point and then only widens; a flat list lies on
// the middle line.

#include "AFLib/AFQuartzView.h"
#include "platform/foundation/Value.h"

#include <optional>

class M2005TimeQuartzView : public AFQuartzView {
public:
    using AFQuartzView::AFQuartzView;

    void drawInContext(cg::Context& context, const ui::Rect& rect) override;

    // Converts serverTimeListArray into drawTimeListArray ({"x", "y"} as
    // "%f" texts; "average" "0" too on a flat list). Nothing without a list.
    void serverTimeDataToLocalTimeData();

    const ns::Value& serverTimeListArray() const { return m_serverTimeListArray; }
    void setServerTimeListArray(ns::Value list) { m_serverTimeListArray = std::move(list); }
    const ns::Value& drawTimeListArray() const { return m_drawTimeListArray; }
    // The range of the own conversion; none before the first list.
    std::optional<float> timeHigh() const { return m_timeHigh; }
    std::optional<float> timeLow() const { return m_timeLow; }

private:
    void drawBackGround(cg::Context& context) const;
    void drawTimeLine(cg::Context& context) const;

    ns::Value m_serverTimeListArray;
    ns::Value m_drawTimeListArray;
    std::optional<float> m_timeHigh;
    std::optional<float> m_timeLow;
};
