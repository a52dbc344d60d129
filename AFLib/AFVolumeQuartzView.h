#pragma once
// The intraday volume chart under the time-share chart: one vertical bar per
// time-share row, all in the same straw colour, from the chart model's
// volume list.

#include "AFLib/AFQuartzView.h"

class AFVolumeQuartzView : public AFQuartzView {
public:
    using AFQuartzView::AFQuartzView;

    void drawInContext(cg::Context& context, const ui::Rect& rect) override;

private:
    void drawBackGround(cg::Context& context) const;
    void drawVolumeLine(cg::Context& context) const;
};
