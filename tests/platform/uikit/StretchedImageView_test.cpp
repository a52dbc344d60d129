// A stretched image keeps its edges as drawn: a frame drawn small keeps a
// thin border at any size (a plain stretch thickens it).
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/StretchedImageView.h"

#include <gtest/gtest.h>

namespace {

// A 32-point square: a 2-point red border around white.
ui::Image framePicture()
{
    auto context = cg::RasterContext::make({ 32, 32 });
    context->setFillColor(cg::Color::red());
    context->fillRect({ 0, 0, 32, 32 });
    context->setFillColor(cg::Color::white());
    context->fillRect({ 2, 2, 28, 28 });
    return ui::Image(context->image());
}

bool isRed(const cg::Color& c) { return c.r() > 0.9 && c.g() < 0.1 && c.b() < 0.1; }
bool isWhite(const cg::Color& c) { return c.r() > 0.9 && c.g() > 0.9 && c.b() > 0.9; }

}  // namespace

TEST(StretchedImageView, TheEdgesKeepTheirSizeAndTheMiddleStretches)
{
    struct Case {
        cg::Size size;
        ui::StretchedImageView::CapInsets caps;
    } cases[] = {
        { { 280, 44 }, { 16, 16, 16, 16 } },  // wider and taller than the picture
        { { 20, 20 }, { 16, 16, 16, 16 } },  // smaller than the caps: they shrink
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width << " x " << c.size.height);
        ui::StretchedImageView view(framePicture(), c.caps);
        view.setFrame({ { 0, 0 }, c.size });
        auto out = cg::RasterContext::make(c.size);
        view.drawHierarchy(*out);
        double midX = c.size.width / 2, midY = c.size.height / 2;
        // The border, thin on every side, and the white inside it.
        for (cg::Point border :
            { cg::Point { 0.5, midY }, { c.size.width - 0.5, midY }, { midX, 0.5 }, { midX, c.size.height - 0.5 } })
            EXPECT_TRUE(isRed(out->colorAt(border))) << border.x << ", " << border.y;
        for (cg::Point inside :
            { cg::Point { 4.5, midY }, { c.size.width - 4.5, midY }, { midX, 4.5 }, { midX, midY } })
            EXPECT_TRUE(isWhite(out->colorAt(inside))) << inside.x << ", " << inside.y;
    }
}
