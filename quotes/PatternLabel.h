#pragma once
// A label whose background can be an image repeated from its top-left
// corner, as a pattern colour fills a view. The quote rows flash their last
// price on such a pattern.

#include "platform/uikit/Image.h"
#include "platform/uikit/Label.h"

class PatternLabel : public ui::Label {
public:
    // The layout class name.
    static constexpr const char* kClassName = "PatternLabel";
    // Lets layout files use the class; safe to call more than once.
    static void registerLayoutClass();

    explicit PatternLabel(ui::Rect frame = {});

    const ui::Image& patternImage() const { return m_patternImage; }
    // A null image shows the background colour again.
    void setPatternImage(const ui::Image& image);

    void drawRect(cg::Context& context, const ui::Rect& rect) override;

private:
    ui::Image m_patternImage;
};
