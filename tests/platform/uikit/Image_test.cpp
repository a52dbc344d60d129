// Named images: the file for the screen's scale, cached by name.
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Bundle.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/Image.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ui;
namespace fs = std::filesystem;

namespace {

// Returns void because ASSERT_TRUE needs that. A failure in here ends only this helper; the
// calling test goes on.
void writeImage(const fs::path& path, double width, double height, Color color)
{
    auto context = cg::RasterContext::make({ width, height });
    context->setFillColor(color);
    context->fillRect({ 0, 0, width, height });
    ASSERT_TRUE(context->writePNG(path.string()));
}

}  // namespace

TEST(Image, NamedImagesTakeTheVariantForTheScaleAndFallBackToThePlainFile)
{
    fs::path resources = ns::AppHome::makeTemporaryFolder("bundle");
    fs::create_directories(resources / "images");
    // The two files differ in colour, so one pixel tells which of them was loaded.
    writeImage(resources / "images" / "tabbar_main.png", 30, 30, Color::red());
    writeImage(resources / "images" / "tabbar_main@2x.png", 60, 60, Color::green());
    ns::Bundle bundle(resources);

    // There is no file for scale 3, so that case gets the @2x one. The size is in points and stays
    // the same: 60 pixels at scale 2 and 30 at scale 1 both give 30.
    struct Case {
        const char* name;
        double scale;
        double imageScale;
        Color color;
    } cases[] = {
        { "tabbar_main", 2, 2, Color::green() },
        { "tabbar_main.png", 3, 2, Color::green() },
        { "tabbar_main.png", 1, 1, Color::red() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.scale));
        Image image = Image::named(c.name, bundle, c.scale);
        // Stops here on a placeholder, before the pixels are read through cgImage().
        ASSERT_FALSE(image.isPlaceholder());
        EXPECT_EQ(image.size(), (Size { 30, 30 }));
        EXPECT_EQ(image.scale(), c.imageScale);
        EXPECT_EQ(image.cgImage()->pixelAt(1, 1), c.color);
    }
    // The cache hands out the same pixels.
    EXPECT_EQ(Image::named("tabbar_main", bundle, 2), Image::named("tabbar_main", bundle, 2));
    // A name without a file gives a placeholder image, not an error.
    EXPECT_TRUE(Image::named("tabbar_me", bundle, 2).isPlaceholder());
    fs::remove_all(resources);
}
