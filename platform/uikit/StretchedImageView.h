#pragma once
// Shows an image stretched to its bounds with fixed edges: the corners keep
// their size, the edges between them stretch one way and the middle both,
// so a frame or a button face drawn small fits any size without thicker
// borders. Caps wider than the bounds shrink in proportion.

#include "platform/uikit/ImageView.h"

namespace ui {

class StretchedImageView : public ImageView {
public:
    struct CapInsets {
        double top { 0 }, left { 0 }, bottom { 0 }, right { 0 };
    };

    StretchedImageView(const Image& image, CapInsets caps);

    const CapInsets& capInsets() const { return m_caps; }
    void drawRect(cg::Context& context, const Rect& rect) override;

private:
    CapInsets m_caps;
};

}  // namespace ui
