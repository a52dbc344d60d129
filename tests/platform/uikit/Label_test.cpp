// A label's text shrunk to fit its width.
#include "platform/uikit/Label.h"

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
