/*
 * Draws the image in nine parts. Each axis is cut at four positions, once in the picture and once
 * in the bounds, and each part is drawn by scaling and shifting the whole picture under a clip.
 * Without a cgImage, the drawing is left to ImageView.
 */
#include "platform/uikit/StretchedImageView.h"

#include "platform/graphics/Context.h"

#include <algorithm>
#include <array>

namespace ui {

StretchedImageView::StretchedImageView(const Image& image, CapInsets caps)
    : ImageView(image)
    , m_caps(caps)
{
}

// Nine slices: each part of the picture is drawn, clipped, into its part of
// the bounds.
void StretchedImageView::drawRect(cg::Context& context, const Rect&)
{
    const cg::Image* picture = image().cgImage();
    if (!picture) {
        ImageView::drawRect(context, bounds());
        return;
    }
    const Size size = image().size();
    const Rect box = bounds();
    // Caps take at most `length` less `middle`: in the picture a pixel is
    // left to stretch (caps that meet leave none), in the bounds nothing.
    auto edges = [](double from, double length, double lead, double trail, double middle) {
        // Caps of 30 and 30 on a length of 40 with no middle shrink by 40 / 60 to 20 each, which
        // gives cuts at 0, 20, 20 and 40. Caps that fit keep their size.
        double room = std::max(0.0, length - middle);
        double shrink = lead + trail > room && lead + trail > 0 ? room / (lead + trail) : 1;
        return std::array<double, 4> { from, from + lead * shrink, from + length - trail * shrink, from + length };
    };
    // One pixel in the image's points, such as 0.5 at scale 2.
    const double pixel = 1 / image().scale();
    const auto sourceX = edges(0, size.width, m_caps.left, m_caps.right, pixel);
    const auto sourceY = edges(0, size.height, m_caps.top, m_caps.bottom, pixel);
    const auto targetX = edges(box.minX(), box.width(), m_caps.left, m_caps.right, 0);
    const auto targetY = edges(box.minY(), box.height(), m_caps.top, m_caps.bottom, 0);
    for (std::size_t row = 0; row < 3; ++row) {
        for (std::size_t column = 0; column < 3; ++column) {
            double sourceWidth = sourceX[column + 1] - sourceX[column];
            double sourceHeight = sourceY[row + 1] - sourceY[row];
            Rect target { targetX[column], targetY[row], targetX[column + 1] - targetX[column],
                targetY[row + 1] - targetY[row] };
            // A part with no area is skipped; the source sizes are also divisors below.
            if (sourceWidth <= 0 || sourceHeight <= 0 || target.isEmpty())
                continue;
            double scaleX = target.width() / sourceWidth, scaleY = target.height() / sourceHeight;
            context.save();
            context.clipToRect(target);
            // The whole picture is placed so that this part lands on its target. A source from 10
            // to 20 going to 10 to 90 has scale 8, so the picture starts at 10 - 10 * 8 = -70.
            context.drawImage(*picture,
                { target.minX() - sourceX[column] * scaleX, target.minY() - sourceY[row] * scaleY, size.width * scaleX,
                    size.height * scaleY });
            context.restore();
        }
    }
}

}  // namespace ui
