/*
 * Declares a view whose visibility follows its animating state; use the start and stop methods
 * rather than setHidden(), which would bypass the flags.
 */
#pragma once
// A spinner: shown while animating, hidden when stopped (unless told to
// stay).

#include "platform/uikit/View.h"

namespace ui {

class ActivityIndicatorView : public View {
public:
    // WhiteLarge starts 37 points square, the others 20. Gray draws in gray, both white styles in
    // white.
    enum class Style { WhiteLarge, White, Gray };

    explicit ActivityIndicatorView(Style style = Style::White);

    Style style() const { return m_style; }
    void setStyle(Style style);
    const Color& color() const { return m_color; }
    void setColor(const Color& color);
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }

    void drawRect(cg::Context& context, const Rect& rect) override;

private:
    Style m_style;
    Color m_color;
    bool m_hidesWhenStopped { true };
    bool m_animating { false };
};

}  // namespace ui
