// The caret of the native text inputs as a person sees it while typing.
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/TextCaret.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

using namespace ui;

namespace {

constexpr double kScale = 2;

class TextCaretTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application::resetShared();
        window->setBackgroundColor(Color::white());
        window->makeKeyAndVisible();
    }
    void TearDown() override { Application::resetShared(); }

    // The pixels of the caret's colour in the view, the window drawn at
    // kScale: their bounds in the view's points.
    std::optional<Rect> caretIn(const View& view)
    {
        auto pixels = ui::testing::render(*window, kScale);
        Rect box = view.convertRect(view.bounds(), nullptr);
        const double pixel = 1 / kScale;
        std::optional<Rect> found;
        for (double y = box.minY(); y < box.maxY(); y += pixel)
            for (double x = box.minX(); x < box.maxX(); x += pixel)
                if (pixels->colorAt({ x + pixel / 2, y + pixel / 2 }) == TextCaret::color()) {
                    Rect one { x - box.minX(), y - box.minY(), pixel, pixel };
                    found = found ? found->united(one) : one;
                }
        return found;
    }

    std::shared_ptr<Window> window = std::make_shared<Window>(Rect { 0, 0, 320, 568 });
};

}  // namespace

// No caret until a tap starts the editing; then one stands where typing
// goes (after the text, or where it starts while the field is empty), a
// line tall, in the field; none once the editing ends.
TEST_F(TextCaretTest, ATappedFieldShowsItWhereTypingGoes)
{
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
        EXPECT_FALSE(caretIn(*field)) << "before the tap";

        ASSERT_TRUE(ui::testing::tap(*field));
        ASSERT_TRUE(field->isEditing());
        ASSERT_TRUE(ui::testing::type(field, c.typed));
        auto caret = caretIn(*field);
        ASSERT_TRUE(caret);
        EXPECT_NEAR(caret->minX(), c.caretX, 1.5);
        EXPECT_GE(caret->height(), font.lineHeight() * 0.8);

        field->resignFirstResponder();
        EXPECT_FALSE(caretIn(*field)) << "after the editing";
        field->removeFromSuperview();
    }
}

// A text view (the vote's comment editor) the same way: at the end of its
// last line, or the next line's start after a line break.
TEST_F(TextCaretTest, ATappedTextViewShowsItAfterItsText)
{
    const cg::Font font = cg::Font::systemFont(12);
    const double inset = TextView::kTextInset;
    const double line = cg::TextLayout::measure("看", font).height;
    const struct {
        const char* name;
        std::string typed;
        Point caret;  // expected top, in the view
    } cases[] = {
        { "empty, at its start", "", { inset, inset } },
        { "after a line break, the next line's start", "看好\n", { inset, inset + line } },
        { "after the last line's text", "看好美元\n明天",
            { inset + cg::TextLayout::measure("明天", font).width, inset + line } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = std::make_shared<TextView>(Rect { 40, 200, 230, 120 });
        editor->setFont(font);
        window->addSubview(editor);
        EXPECT_FALSE(caretIn(*editor)) << "before the tap";

        ASSERT_TRUE(ui::testing::type(editor, c.typed));
        auto caret = caretIn(*editor);
        ASSERT_TRUE(caret);
        EXPECT_NEAR(caret->minX(), c.caret.x, 1.5);
        EXPECT_NEAR(caret->minY(), c.caret.y, 1.5);
        EXPECT_GE(caret->height(), font.lineHeight() * 0.8);

        editor->resignFirstResponder();
        EXPECT_FALSE(caretIn(*editor)) << "after the editing";
        editor->removeFromSuperview();
    }
}

// A text view of the vote's comment editor's size keeps the caret in sight
// as the typing grows past its height (a line at a time, or one long line
// that wraps) and as Backspace shrinks it; scrolled back by hand, it stays
// there through a redraw and the next key brings the caret back.
TEST_F(TextCaretTest, AGrowingTextViewKeepsItsCaretInSight)
{
    const cg::Font font = cg::Font::systemFont(12);
    auto editor = std::make_shared<TextView>(Rect { 40, 200, 230, 120 });
    editor->setFont(font);
    window->addSubview(editor);
    ASSERT_TRUE(ui::testing::type(editor, ""));
    // A key at a time, as typed.
    auto typeKeys = [&](const std::string& keys) { ASSERT_TRUE(ui::testing::type(editor, keys)); };
    auto caretShows = [&] {
        auto caret = caretIn(*editor);
        return caret && caret->height() >= font.lineHeight() * 0.8;
    };

    for (int line = 1; line <= 12; ++line) {
        SCOPED_TRACE("line " + std::to_string(line));
        typeKeys((line > 1 ? "\n第" : "第") + std::to_string(line) + "行看涨");
        EXPECT_TRUE(caretShows());
    }
    ASSERT_GT(editor->contentSize().height, editor->bounds().height() + 3 * font.lineHeight())
        << "the text outgrew the editor";

    {
        SCOPED_TRACE("scrolled back to the top by hand");
        editor->setContentOffset({ 0, 0 });
        EXPECT_FALSE(caretShows());
        editor->setNeedsLayout();
        EXPECT_FALSE(caretShows()) << "a layout took it back to the caret";
        typeKeys("吧");
        EXPECT_TRUE(caretShows());
    }
    {
        SCOPED_TRACE("Backspace back to two lines");
        while (std::count(editor->text().begin(), editor->text().end(), '\n') > 1)
            editor->deleteBackward();
        EXPECT_TRUE(caretShows());
    }
    {
        SCOPED_TRACE("one long line that wraps");
        editor->setText("");
        std::string wrapped;
        for (int i = 0; i < 150; ++i)
            wrapped += "涨";
        typeKeys(wrapped);
        EXPECT_TRUE(caretShows());
    }
}

// A text view holding more lines than it shows (a comment opened to be
// edited again) shows its caret at once when it is tapped, before any key;
// and Return at the end keeps it shown, at the start of the new line.
TEST_F(TextCaretTest, ALongTextViewShowsItsCaretAtOnceAndOnTheLineReturnStarts)
{
    const cg::Font font = cg::Font::systemFont(12);
    const double line = cg::TextLayout::measure("看", font).height;
    std::string comment;
    for (int n = 1; n <= 20; ++n)
        comment += (n > 1 ? "\n第" : "第") + std::to_string(n) + "行看涨";
    auto editor = std::make_shared<TextView>(Rect { 40, 200, 230, 120 });
    editor->setFont(font);
    editor->setText(comment);
    window->addSubview(editor);
    EXPECT_FALSE(caretIn(*editor)) << "before the tap";

    ASSERT_TRUE(ui::testing::tap(*editor));
    ASSERT_TRUE(editor->isFirstResponder());
    // Its top in the content, as the editor is scrolled to show it.
    auto caretTop = [&](const Rect& shown) { return shown.minY() + editor->contentOffset().y; };
    auto caret = caretIn(*editor);
    ASSERT_TRUE(caret) << "no caret until a key";
    EXPECT_GE(caret->height(), font.lineHeight() * 0.8);
    double lineAbove = caretTop(*caret);
    for (int returns = 1; returns <= 3; ++returns) {
        SCOPED_TRACE(returns);
        editor->insertText("\n");
        auto after = caretIn(*editor);
        ASSERT_TRUE(after) << "hidden on the new line";
        EXPECT_NEAR(after->minX(), TextView::kTextInset, 1.5);
        // An empty line is a little shorter than a line of text.
        EXPECT_GT(caretTop(*after), lineAbove + line * 0.75) << "not on the next line";
        EXPECT_LT(caretTop(*after), lineAbove + line * 1.25) << "not on the next line";
        EXPECT_GE(after->height(), font.lineHeight() * 0.8);
        lineAbove = caretTop(*after);
    }
}
