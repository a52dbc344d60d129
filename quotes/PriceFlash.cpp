/*
 * Runs the price flash for a label owned elsewhere, which it holds only weakly. flash and clear
 * both record the label and its final colour, and restore applies that colour when the timer fires
 * or at once.
 */
#include "quotes/PriceFlash.h"

#include "platform/uikit/Image.h"
#include "quotes/PatternLabel.h"

PriceFlash::~PriceFlash()
{
    if (m_timer)
        ns::RunLoop::main().cancelTimer(m_timer);
}

void PriceFlash::flash(const std::shared_ptr<PatternLabel>& label, int move, const ui::Color& color)
{
    m_label = label;
    m_color = color;
    if (move != 0) {
        label->setTextColor(ui::Color::white());
        label->setPatternImage(ui::Image::named(move > 0 ? "market_up_bg" : "market_down_bg"));
    }
    // Only the latest timer may run, or an earlier push would end the flash too soon.
    if (m_timer)
        ns::RunLoop::main().cancelTimer(m_timer);
    // The timer goes with this object, so `this` outlives it.
    m_timer = ns::performAfterDelay(kDuration, [this] {
        m_timer = 0;
        restore();
    });
}

void PriceFlash::clear(const std::shared_ptr<PatternLabel>& label, const ui::Color& color)
{
    m_label = label;
    if (m_timer) {
        ns::RunLoop::main().cancelTimer(m_timer);
        m_timer = 0;
    }
    m_color = color;
    restore();
}

void PriceFlash::restore()
{
    // The label may have gone before the timer fires; then there is nothing to restore.
    auto label = m_label.lock();
    if (!label)
        return;
    label->setPatternImage({});
    label->setBackgroundColor(ui::Color::clear());
    label->setTextColor(m_color);
}
