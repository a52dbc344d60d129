#pragma once
// The intraday (time-share) chart: the price line in white and the
// volume-weighted average line in yellow over a dashed grid, from the point
// lists of the chart model. The owner asks for a redraw after each change of
// the model and draws the price captions beside it.

#include "AFLib/AFQuartzView.h"

class AFTimeQuartzView : public AFQuartzView {
public:
    using AFQuartzView::AFQuartzView;

    void drawInContext(cg::Context& context, const ui::Rect& rect) override;

private:
    void drawBackGround(cg::Context& context) const;
    void drawTimeLine(cg::Context& context) const;
};
