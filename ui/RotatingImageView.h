#pragma once
// An image view that draws its image turned about its centre (the arrow of
// the pull-to-refresh strips, which flips by half a turn). The view kit
// draws no layer transforms, so the turn is drawn here.

#include "platform/uikit/ImageView.h"

namespace ui {

class RotatingImageView : public ImageView {
public:
    using ImageView::ImageView;

    // Radians, clockwise on screen.
    double rotation() const { return m_rotation; }
    void setRotation(double radians);

    void drawRect(cg::Context& context, const Rect& rect) override;

private:
    double m_rotation { 0 };
};

}  // namespace ui
