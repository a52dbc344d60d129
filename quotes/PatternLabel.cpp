/*
 * Draws a label over a tiled image and uses that for a short price flash. flashPrice sets the
 * pattern and restarts a single timer; when it fires, or when endFlash is called, showPlain
 * removes the pattern and applies the last colour given. The timer id doubles as the flashing
 * state, so it must be 0 whenever no timer is pending.
 */
#include "quotes/PatternLabel.h"

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/LayoutLoader.h"

#include <cmath>
#include <utility>

void PatternLabel::registerLayoutClass()
{
    ui::LayoutLoader::registerClass(kClassName, [] { return std::make_shared<PatternLabel>(); });
}

PatternLabel::PatternLabel(ui::Rect frame)
    : ui::Label(frame)
{
}

PatternLabel::~PatternLabel() { cancelFlashTimer(); }

void PatternLabel::flashPrice(int move, const ui::Color& color)
{
    m_plainColor = color;
    // An unchanged price leaves the present look alone, so a flash already showing keeps its
    // pattern.
    if (move != 0) {
        setTextColor(ui::Color::white());
        setPatternImage(ui::Image::named(move > 0 ? "market_up_bg" : "market_down_bg"));
    }
    // A rise at 0 s followed by an unchanged push at 0.3 s ends at 0.8 s, not 0.5 s.
    cancelFlashTimer();
    std::weak_ptr<PatternLabel> weak = std::static_pointer_cast<PatternLabel>(shared_from_this());
    m_flashTimer = ns::performAfterDelay(kFlashSeconds, [weak] {
        if (auto label = weak.lock()) {
            label->m_flashTimer = 0;
            label->showPlain();
        }
    });
}

void PatternLabel::endFlash(const ui::Color& color)
{
    cancelFlashTimer();
    m_plainColor = color;
    showPlain();
}

void PatternLabel::cancelFlashTimer()
{
    if (m_flashTimer)
        ns::RunLoop::main().cancelTimer(std::exchange(m_flashTimer, 0));
}

void PatternLabel::showPlain()
{
    setPatternImage({});
    setBackgroundColor(ui::Color::clear());
    setTextColor(m_plainColor);
}

void PatternLabel::setPatternImage(const ui::Image& image)
{
    m_patternImage = image;
    setNeedsDisplay();
}

void PatternLabel::drawRect(cg::Context& context, const ui::Rect& rect)
{
    if (!m_patternImage.isNull()) {
        ui::Rect area = bounds();
        ui::Size tile = m_patternImage.size();
        // A placeholder has no size of its own: it fills the label once.
        if (tile.width < 1 || tile.height < 1)
            tile = area.size;
        // Tiles start at the top-left corner and the last may stick out: 30-point tiles on a
        // 70-point label start at 0, 30 and 60, and the clip cuts the third at 70.
        context.save();
        context.clipToRect(area);
        for (double y = area.origin.y; y < area.origin.y + area.size.height; y += tile.height) {
            for (double x = area.origin.x; x < area.origin.x + area.size.width; x += tile.width)
                m_patternImage.drawInRect(context, { { x, y }, tile });
        }
        context.restore();
    }
    // The text comes last so that the pattern does not cover it.
    ui::Label::drawRect(context, rect);
}
