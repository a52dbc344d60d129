/*
 * Declares a view that keeps a progress and two colours for drawRect to read; the setters store a
 * value and ask for a redraw.
 */
#pragma once
// A thin bar filled to the progress, from 0 to 1.

#include "platform/uikit/View.h"

namespace ui {

class ProgressView : public View {
public:
    explicit ProgressView(Rect frame = {});

    double progress() const { return m_progress; }
    // Values out of range are clamped, so 1.5 reads back as 1; NaN and infinity become 0.
    void setProgress(double progress, bool animated = false);
    const Color& progressTintColor() const { return m_progressTint; }
    void setProgressTintColor(const Color& color);
    const Color& trackTintColor() const { return m_trackTint; }
    void setTrackTintColor(const Color& color);

    void drawRect(cg::Context& context, const Rect& rect) override;

private:
    double m_progress { 0 };
    Color m_progressTint { Color::fromRGB(0x007AFF) };
    Color m_trackTint { Color::fromRGB(0xB8B8B8) };
};

}  // namespace ui
