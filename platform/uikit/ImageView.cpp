/*
 * Draws one of two images, normal or highlighted, in the view's bounds. Setters store the new
 * state and ask for a repaint; drawRect() then picks the image and has placement() turn its size
 * and the content mode into a rectangle.
 */
#include "platform/uikit/ImageView.h"

#include "platform/graphics/Context.h"

#include <algorithm>
#include <typeinfo>

namespace ui {

ImageView::ImageView(Rect frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
}

ImageView::ImageView(const Image& image)
    : ImageView(Rect { {}, image.size() })
{
    m_image = image;
}

void ImageView::setImage(const Image& image)
{
    m_image = image;
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(const Image& image)
{
    m_highlightedImage = image;
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    setNeedsDisplay();
}

Rect ImageView::placement(Size imageSize, const Rect& box, ContentMode mode)
{
    // A placeholder has no size of its own: it takes the box.
    if (imageSize.width <= 0 || imageSize.height <= 0 || mode == ContentMode::ScaleToFill)
        return box;
    if (mode == ContentMode::Center)
        return { box.midX() - imageSize.width / 2, box.midY() - imageSize.height / 2, imageSize.width,
            imageSize.height };
    double sx = box.width() / imageSize.width;
    double sy = box.height() / imageSize.height;
    // A 100 by 50 image in a 200 by 200 box has ratios 2 and 4: fit takes 2 and gives 200 by 100,
    // fill takes 4 and gives 400 by 200, overhanging the box equally left and right.
    double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
    Size size { imageSize.width * s, imageSize.height * s };
    return { box.midX() - size.width / 2, box.midY() - size.height / 2, size.width, size.height };
}

void ImageView::drawRect(cg::Context& context, const Rect&)
{
    const Image& image = m_highlighted && !m_highlightedImage.isNull() ? m_highlightedImage : m_image;
    if (image.isNull())
        return;
    image.drawInRect(context, placement(image.size(), bounds(), contentMode()));
}

// A subclass may override drawRect(), so the answer is true only for this exact class.
bool ImageView::drawingOnlyPaints() const { return typeid(*this) == typeid(ImageView); }

}  // namespace ui
