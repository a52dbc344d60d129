#pragma once
// The base of the chart views. A chart draws in its own fixed units (origin
// top left, y downwards) whatever its frame, from the geometry that the
// chart model worked out; this base passes the drawing pass on to
// drawInContext and holds the painting steps every chart shares.
//
// Those steps let no non-finite coordinate through to the context: a point
// or box that is not finite is left out, so a hostile series can at worst
// leave a gap in a line.

#include "platform/foundation/ValueFwd.h"
#include "platform/uikit/View.h"

#include <vector>

class AFQuartzView : public ui::View {
public:
    explicit AFQuartzView(ui::Rect frame = {});

    void drawRect(cg::Context& context, const ui::Rect& rect) final;
    virtual void drawInContext(cg::Context& context, const ui::Rect& rect) {}

    // Tear-down: the next draw shows only the empty grid; the one after it
    // draws content again.
    void distory();

protected:
    // Whether a tear-down draw is due; answering clears the request.
    bool takeDistroy();

    enum class GridRows {
        Quarters,  // rows at a quarter, half and three quarters, to W - 2
        Middle,    // one row at half height, to W
    };
    // Clears the chart, outlines it (in white unless told) and lays the
    // dashed grid: columns at the quarters, rows as asked.
    static void drawGrid(cg::Context& context, ui::Size chart, double borderWidth, GridRows rows,
                         const cg::Color& color = cg::Color::white());

    // One line through the points, stroked in the colour; a point that is
    // not finite breaks the line there.
    static void strokePolyline(cg::Context& context, const std::vector<ui::Point>& points, const cg::Color& color,
                               double width);
    // Adds the segment to the current path when both ends are finite.
    static void addSegment(cg::Context& context, ui::Point from, ui::Point to);
    // Strokes the current path unless nothing was added to it.
    static void strokeAdded(cg::Context& context);
    static void strokeBox(cg::Context& context, const ui::Rect& box);
    static void fillBox(cg::Context& context, const ui::Rect& box);

private:
    bool m_isDistroy { false };
};
