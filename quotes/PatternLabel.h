#pragma once
// A label whose background can be an image repeated from its top-left
// corner, as a pattern colour fills a view, and the flash of a pushed last
// price on such a pattern (the quote rows, the quote detail's header, the
// binary-option positions). Main thread only.

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Label.h"

class PatternLabel : public ui::Label {
public:
    // The layout class name.
    static constexpr const char* kClassName = "PatternLabel";
    // Lets layout files use the class; safe to call more than once.
    static void registerLayoutClass();

    static constexpr double kFlashSeconds = 0.5;

    explicit PatternLabel(ui::Rect frame = {});
    ~PatternLabel() override;

    const ui::Image& patternImage() const { return m_patternImage; }
    // A null image shows the background colour again.
    void setPatternImage(const ui::Image& image);

    // A pushed price: `move` > 0 rose (white on the red pattern), < 0 fell
    // (white on the green one), 0 unchanged (no pattern). kFlashSeconds after
    // the last push the label shows `color` on a plain background again, so
    // a push at an unchanged price still moves the end of a flash.
    void flashPrice(int move, const ui::Color& color);
    // Ends a flash at once and shows `color` on a plain background.
    void endFlash(const ui::Color& color);
    bool isFlashing() const { return m_flashTimer != 0; }

    void drawRect(cg::Context& context, const ui::Rect& rect) override;

private:
    void cancelFlashTimer();
    void showPlain();

    ui::Image m_patternImage;
    ui::Color m_plainColor;
    ns::RunLoop::TimerId m_flashTimer { 0 };
};
