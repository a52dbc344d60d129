#pragma once
// The flash of a pushed price: the label shows the price in white on the
// red (rising) or green (falling) pattern, and half a second after the last
// push it goes back to a plain background and the colour it is given. A
// push at an unchanged price shows no pattern but still moves the end of a
// flash that shows. The quote rows and the binary-option positions use it.
// Main thread only.

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Geometry.h"

#include <memory>

class PatternLabel;

class PriceFlash {
public:
    static constexpr double kDuration = 0.5;

    PriceFlash() = default;
    ~PriceFlash();
    PriceFlash(const PriceFlash&) = delete;
    PriceFlash& operator=(const PriceFlash&) = delete;

    // `move` > 0 rose, < 0 fell, 0 unchanged; `color` is the one to return to.
    void flash(const std::shared_ptr<PatternLabel>& label, int move, const ui::Color& color);
    // Ends a flash at once and shows `color` on a plain background.
    void clear(const std::shared_ptr<PatternLabel>& label, const ui::Color& color);
    bool isFlashing() const { return m_timer != 0; }

private:
    void restore();

    std::weak_ptr<PatternLabel> m_label;
    ui::Color m_color;
    ns::RunLoop::TimerId m_timer { 0 };
};
