#pragma once
// The arrow of the pull-to-refresh strip: six bars over a triangle in a
// 22 x 48 box, fading from clear at the top to the arrow colour at 80 % of
// its height. The view kit has no gradients, so the fade is drawn in thin
// horizontal bands clipped to the shape.

#include "platform/uikit/View.h"

#include <optional>

namespace ui {

class PullToRefreshArrow : public View {
public:
    static constexpr double kWidth = 22;
    static constexpr double kHeight = 48;

    explicit PullToRefreshArrow(Rect frame = { 0, 0, kWidth, kHeight });

    // The system grey until one is set.
    Color arrowColor() const;
    void setArrowColor(const Color& color);
    // Radians, drawn about the centre (the strip turns it by half a turn).
    double rotation() const { return m_rotation; }
    void setRotation(double radians);

    void drawRect(cg::Context& context, const Rect& rect) override;

private:
    std::optional<Color> m_arrowColor;
    double m_rotation { 0 };
};

}  // namespace ui
