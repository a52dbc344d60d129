// A label's text shrunk to fit its width.
#include "platform/uikit/DisplayChanges.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Window.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ui;

// The fitted font is kept between draws: it must follow every change of
// what it depends on, as a label made afresh with the same settings has it.
TEST(Label, TheFittedFontFollowsTheTextFontWidthAndSmallestScale)
{
    auto fresh = [](const Label& like) {
        Label label(like.frame());
        label.setText(like.text());
        label.setFont(like.font());
        label.setAdjustsFontSizeToFitWidth(true);
        label.setMinimumScaleFactor(like.minimumScaleFactor());
        return label.fittedFont().pointSize();
    };
    struct Case {
        const char* change;
        std::function<void(Label&)> apply;
    } cases[] = {
        { "a longer text", [](Label& l) { l.setText("伦敦金现货 London Gold"); } },
        { "a shorter text", [](Label& l) { l.setText("金"); } },
        { "a larger font", [](Label& l) { l.setFont(Font::systemFont(20)); } },
        { "a narrower label", [](Label& l) { l.setFrame({ 0, 0, 40, 44 }); } },
        { "a wider label", [](Label& l) { l.setFrame({ 0, 0, 400, 44 }); } },
        { "a larger smallest scale", [](Label& l) { l.setMinimumScaleFactor(0.8); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Label label(Rect { 0, 0, 84, 44 });
        label.setFont(Font::systemFont(15));
        label.setAdjustsFontSizeToFitWidth(true);
        label.setMinimumScaleFactor(0.7);
        label.setText("伦敦金现货 Gold");
        const double before = label.fittedFont().pointSize();  // worked out, and kept
        c.apply(label);
        ASSERT_NE(fresh(label), before);  // the change matters
        EXPECT_DOUBLE_EQ(label.fittedFont().pointSize(), fresh(label));
    }
}

// A quote row sets each of its figures, their font and their colour at
// every pushed quote, most of them as they were: a setter given what the
// label already shows asks for no repaint, and one given anything else
// does.
TEST(Label, SettingWhatItAlreadyShowsAsksForNoRepaint)
{
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
    auto label = std::make_shared<Label>(Rect { 200, 10, 100, 20 });
    label->setText("1801.25");
    label->setFont(Font::systemFont(15));
    label->setTextColor(Color::red());
    window->addSubview(label);
    const Rect shown { 200, 10, 100, 20 };
    const struct {
        const char* name;
        std::function<void()> set;
        bool repainted;
    } cases[] = {
        { "the same text", [&] { label->setText("1801.25"); }, false },
        { "the same font", [&] { label->setFont(Font::systemFont(15)); }, false },
        { "the same colour", [&] { label->setTextColor(Color::red()); }, false },
        { "another text", [&] { label->setText("1801.75"); }, true },
        { "another font", [&] { label->setFont(Font::systemFont(14)); }, true },
        { "another colour", [&] { label->setTextColor(Color::green()); }, true },
        { "a colour within an 8-bit step", [&] { label->setTextColor(Color(0, 1 - 0.5 / 255, 0)); }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayChanges::takeDirtyRegion();
        c.set();
        DirtyRegion dirty = DisplayChanges::takeDirtyRegion();
        if (c.repainted)
            EXPECT_EQ(dirty.rects(), std::vector<Rect> { shown });
        else
            EXPECT_TRUE(dirty.isEmpty());
    }
    EXPECT_EQ(label->text(), "1801.75");
    EXPECT_EQ(label->font(), Font::systemFont(14));
}
