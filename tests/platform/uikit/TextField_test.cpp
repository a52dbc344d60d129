// A native text field as a person sees it while typing into it.
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/TextCaret.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"

#include <gtest/gtest.h>

#include <optional>

using namespace ui;

namespace {

constexpr double kScale = 2;

// The caret's column in the window drawn at kScale: the left edge (in
// points) of the pixels of its colour across the field's middle, when they
// stand as tall as most of a line there.
std::optional<double> caretIn(Window& window, const TextField& field)
{
    auto pixels = ui::testing::render(window, kScale);
    Rect box = field.convertRect(field.bounds(), nullptr);
    const double pixel = 1 / kScale;
    for (double x = box.minX(); x < box.maxX(); x += pixel) {
        if (pixels->colorAt({ x + pixel / 2, box.midY() }) != TextCaret::color())
            continue;
        int tall = 0;
        for (double y = box.minY(); y < box.maxY(); y += pixel)
            tall += pixels->colorAt({ x + pixel / 2, y + pixel / 2 }) == TextCaret::color();
        if (tall * pixel >= field.font().lineHeight() * 0.8)
            return x;
    }
    return std::nullopt;
}

}  // namespace

// No caret until a tap starts the editing; then one stands where typing
// goes (after the text, or where it starts while the field is empty), in
// the field; none once the editing ends.
TEST(TextFieldTest, ATappedFieldShowsACaretWhereTypingGoes)
{
    Application::resetShared();
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 568 });
    window->setBackgroundColor(Color::white());
    window->makeKeyAndVisible();
    const Rect frame { 20, 100, 200, 32 };
    const double inset = 7;  // of a bordered field's text
    const cg::Font font = cg::Font::systemFont(17);
    auto widthOf = [&](const std::string& text) { return cg::TextLayout::measure(text, font).width; };
    const struct {
        const char* name;
        std::string typed;
        cg::TextAlignment alignment;
        bool secure;
        double caretX;  // expected, in the field
    } cases[] = {
        { "digits, after them", "1275.4", cg::TextAlignment::Left, false, inset + widthOf("1275.4") },
        { "empty, before the placeholder", "", cg::TextAlignment::Left, false, inset },
        { "centred, after the centred text", "九州", cg::TextAlignment::Center, false,
            frame.width() / 2 + widthOf("九州") / 2 },
        { "a password, after its dots", "abc", cg::TextAlignment::Left, true, inset + widthOf("•••") },
        { "too long, its end at the right edge", std::string(40, '8'), cg::TextAlignment::Left, false,
            frame.width() - inset - TextCaret::kWidth },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto field = std::make_shared<TextField>(frame);
        field->setBorderStyle(TextField::BorderStyle::RoundedRect);
        field->setPlaceholder("请输入价格");
        field->setFont(font);
        field->setTextAlignment(c.alignment);
        field->setSecureTextEntry(c.secure);
        window->addSubview(field);
        EXPECT_FALSE(caretIn(*window, *field)) << "before the tap";

        ASSERT_TRUE(ui::testing::tap(*field));
        ASSERT_TRUE(field->isEditing());
        ASSERT_TRUE(ui::testing::type(field, c.typed));
        auto caret = caretIn(*window, *field);
        ASSERT_TRUE(caret);
        EXPECT_NEAR(*caret - frame.minX(), c.caretX, 1.5);

        field->resignFirstResponder();
        EXPECT_FALSE(caretIn(*window, *field)) << "after the editing";
        field->removeFromSuperview();
    }
    Application::resetShared();
}
