// The cube transition of a view's content on the main loop's virtual clock:
// its first, middle and last frames, and its two directions.
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewTransition.h"
#include "tests/support/PngPath.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

// A white window with a 100 x 40 banner of one colour at 50, 30.
struct Scene {
    // Root and banner are made by their initialisers before the constructor's body colours and
    // joins them.
    std::shared_ptr<View> root = std::make_shared<View>(Rect { 0, 0, 200, 100 });
    std::shared_ptr<View> banner = std::make_shared<View>(Rect { 50, 30, 100, 40 });
    explicit Scene(const Color& color)
    {
        root->setBackgroundColor(Color::white());
        banner->setBackgroundColor(color);
        root->addSubview(banner);
    }
    // Each call draws into a new context at the clock's current time, so frames taken earlier stay
    // as they were. At scale 1 a point is a pixel.
    std::unique_ptr<cg::RasterContext> draw()
    {
        auto context = cg::RasterContext::make(root->bounds().size, 1);
        root->drawHierarchy(*context);
        return context;
    }
};

}  // namespace

TEST(ViewTransition, TheCubeTurnsFromTheOldContentToTheNewFromTheSideAsked)
{
    // The banner spans x 50 to 150, so the columns lie 30 on either side of its middle at 100.
    // Half way, the new blue face fills the side it comes from and the old red one the other.
    const struct {
        ViewTransition::Subtype subtype;
        double leftX, rightX;  // a column on each side of the banner's middle
        Color left, right;  // their colours half way
    } cases[] = {
        { ViewTransition::Subtype::FromLeft, 70, 130, Color::blue(), Color::red() },
        { ViewTransition::Subtype::FromRight, 70, 130, Color::red(), Color::blue() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subtype == ViewTransition::Subtype::FromLeft ? "from the left" : "from the right");
        ns::ScopedVirtualClock clock;
        Scene scene(Color::red());
        // Begun while the banner is still red, since the content at this moment is the old face;
        // the change to blue after it becomes the new one.
        auto transition = ViewTransition::begin(*scene.banner, ViewTransition::Type::Cube, c.subtype, 1.0);
        ASSERT_TRUE(transition);
        scene.banner->setBackgroundColor(Color::blue());

        auto first = scene.draw();
        EXPECT_EQ(first->colorAt({ c.leftX, 50 }), Color::red()) << "the old content first";
        EXPECT_EQ(first->colorAt({ c.rightX, 50 }), Color::red());

        ns::RunLoop::main().advance(0.5);
        EXPECT_NEAR(transition->progress(), 0.5, 0.02);
        auto middle = scene.draw();
        EXPECT_EQ(middle->colorAt({ c.leftX, 50 }), c.left);
        EXPECT_EQ(middle->colorAt({ c.rightX, 50 }), c.right);
        // Half way, the edge between the faces is at the middle, nearest the viewer, and so drawn
        // larger: it reaches 1.5 points above the banner's top at y 30.
        EXPECT_NE(middle->colorAt({ 100, 28.5 }), Color::white()) << "the cube's edge stands out of the frame";
        // This point is inside the resting banner, whose corner is (50, 30), but the faces shrink
        // towards their far sides and uncover the white root.
        EXPECT_EQ(middle->colorAt({ 52, 31 }), Color::white()) << "the face turning away leaves the corner";
        if (c.subtype == ViewTransition::Subtype::FromLeft)
            middle->writePNG(testsupport::pngPath("cube-middle.png"));

        ns::RunLoop::main().advance(0.5);
        EXPECT_FALSE(ViewTransition::running(*scene.banner));
        // A scene that never had a transition is the reference, and the whole window is compared,
        // so anything left over from the cube would show.
        Scene plain(Color::blue());
        EXPECT_EQ(ui::testing::renderPNG(*scene.root, 1), ui::testing::renderPNG(*plain.root, 1))
            << "the last frame is the new content itself";
    }
}

TEST(ViewTransition, WithAnimationsDisabledTheNewContentShowsAtOnce)
{
    ns::ScopedVirtualClock clock;
    Scene scene(Color::red());
    View::setAnimationsEnabled(false);
    // With animations off, begin returns null, and callers must expect that. The clock is never
    // advanced here, so the blue below owes nothing to time passing.
    auto transition =
        ViewTransition::begin(*scene.banner, ViewTransition::Type::Cube, ViewTransition::Subtype::FromLeft, 1.0);
    View::setAnimationsEnabled(true);
    EXPECT_FALSE(transition);
    scene.banner->setBackgroundColor(Color::blue());
    EXPECT_EQ(scene.draw()->colorAt({ 70, 50 }), Color::blue());
}
