#pragma once
// What the chart view tests read back from a recording context, and the
// touches they send.

#include "platform/graphics/Operation.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/uikit/Touch.h"

#include <cmath>
#include <vector>

namespace charttest {

inline bool finite(cg::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Whether every coordinate the context was handed is finite.
inline bool allFinite(const cg::RecordingContext& context)
{
    for (const cg::Operation& op : context.operations()) {
        for (const auto& element : op.path.elements())
            for (const cg::Point& p : element.points)
                if (!finite(p))
                    return false;
        if (!finite(op.userRect.origin) || !std::isfinite(op.userRect.size.width) ||
            !std::isfinite(op.userRect.size.height))
            return false;
    }
    return true;
}

// Stroked lines (not the grid, not empty paths) in drawing order.
inline std::vector<cg::Operation> lines(const cg::RecordingContext& context)
{
    std::vector<cg::Operation> out;
    for (const cg::Operation& op : context.operations(cg::Operation::Kind::StrokePath))
        if (!op.path.isEmpty() && op.state.dash.isSolid())
            out.push_back(op);
    return out;
}

// The points a stroked path went through.
inline std::vector<cg::Point> points(const cg::Operation& op)
{
    std::vector<cg::Point> out;
    for (const auto& element : op.path.elements())
        out.push_back(element.points[0]);
    return out;
}

inline std::vector<ui::Touch> touchAt(double x, double y)
{
    ui::Touch touch;
    touch.location = { x, y };
    return { touch };
}

}  // namespace charttest
