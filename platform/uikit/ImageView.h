#pragma once
// Shows an image in its bounds by its content mode: stretched (scale to
// fill), whole and centred (aspect fit), covering (aspect fill) or at its
// own size in the middle (center). Takes no touches unless told to.

#include "platform/uikit/Image.h"
#include "platform/uikit/View.h"

namespace ui {

class ImageView : public View {
public:
    explicit ImageView(Rect frame = {});
    explicit ImageView(const Image& image);

    const Image& image() const { return m_image; }
    void setImage(const Image& image);
    const Image& highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(const Image& image);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    Size sizeThatFits(Size size) const override { return m_image.size(); }
    void drawRect(cg::Context& context, const Rect& rect) override;
    bool drawingOnlyPaints() const override;

    // Where an image of `imageSize` lands in `box` for a content mode.
    static Rect placement(Size imageSize, const Rect& box, ContentMode mode);

private:
    Image m_image;
    Image m_highlightedImage;
    bool m_highlighted { false };
};

}  // namespace ui
