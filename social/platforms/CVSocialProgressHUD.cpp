/*
 * Lays out and draws a centred panel and steers its showing and hiding. show() may first wait for
 * graceTime and hide() for the rest of minShowTime; the change itself happens in
 * showUsingAnimation() and hideUsingAnimation(), and hiding ends in done(). showStarted links the
 * two sides: it is set when showing begins and cleared when hiding begins. layoutSubviews() works
 * out m_size, which drawRect() needs to paint the panel behind the labels and the indicator.
 * Timers, animations and the background task hold the overlay weakly, so none of them keeps it
 * alive.
 */
#include "social/platforms/CVSocialProgressHUD.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Label.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Flexible left, right, top and bottom margins.
constexpr unsigned kFlexibleMargins = 45;

}  // namespace

// The frame given here is only a start: once the overlay has a superview, layoutSubviews() takes
// over that view's bounds.
std::shared_ptr<CVSocialProgressHUD> CVSocialProgressHUD::initWithView(const ui::View* view)
{
    return std::make_shared<CVSocialProgressHUD>(view ? view->bounds() : ui::Rect {});
}

CVSocialProgressHUD::CVSocialProgressHUD(const ui::Rect& frame)
    : ui::KeyOverlay(frame)
    , labelFont(cg::Font::boldSystemFont(16))
    , detailsLabelFont(cg::Font::boldSystemFont(12))
{
    setAutoresizingMask(kFlexibleMargins);
    setOpaque(false);
    setBackgroundColor(ui::Color());
    // Invisible until showUsingAnimation() raises the alpha.
    setAlpha(0);
    setupLabels();
    updateIndicators();
}

// Runs once, from the constructor, so the labels take the fonts and texts the fields hold at that
// moment. Both texts are still unset then and become empty strings, which layoutSubviews() counts
// as no height.
void CVSocialProgressHUD::setupLabels()
{
    auto makeLabel = [this](const cg::Font& font, const std::optional<std::string>& text) {
        auto label = std::make_shared<ui::Label>(bounds());
        label->setAdjustsFontSizeToFitWidth(false);
        label->setTextAlignment(cg::TextAlignment::Center);
        label->setOpaque(false);
        label->setBackgroundColor(ui::Color());
        label->setTextColor(ui::Color(1, 1, 1));
        label->setFont(font);
        label->setText(text.value_or(""));
        return label;
    };
    m_label = makeLabel(labelFont, labelText);
    m_detailsLabel = makeLabel(detailsLabelFont, detailsLabelText);
    // Zero lifts the line limit, so the detail text may wrap; layoutSubviews() bounds its height
    // instead.
    m_detailsLabel->setNumberOfLines(0);
    addSubview(m_label);
    addSubview(m_detailsLabel);
}

void CVSocialProgressHUD::updateIndicators()
{
    // Leaves a spinner that is already there running, and does nothing for a mode other than 0.
    if (mode != 0 || std::dynamic_pointer_cast<ui::ActivityIndicatorView>(indicator))
        return;
    if (indicator)
        indicator->removeFromSuperview();
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::WhiteLarge);
    spinner->startAnimating();
    indicator = spinner;
    addSubview(spinner);
}

void CVSocialProgressHUD::setLabelText(const std::string& text)
{
    m_label->setText(text);
    // The panel's size follows the title's width, so new text needs a layout for m_size and a
    // redraw for the panel painted from it.
    setNeedsLayout();
    setNeedsDisplay();
}

// ---- Showing and hiding

void CVSocialProgressHUD::show(bool animated)
{
    ns::requireMainThread();
    m_animated = animated;
    if (graceTime > 0) {
        // Nothing in the program sets a grace time; the timer only shows late.
        std::weak_ptr<CVSocialProgressHUD> weak = std::static_pointer_cast<CVSocialProgressHUD>(shared_from_this());
        // The timer reads m_animated when it fires, so it follows the latest show() or hide()
        // call.
        m_graceTimer = ns::Timer::scheduled(graceTime, false, [weak](ns::Timer&) {
            if (auto self = weak.lock())
                self->showUsingAnimation(self->m_animated);
        });
        return;
    }
    setNeedsDisplay();
    showUsingAnimation(animated);
}

void CVSocialProgressHUD::showUsingAnimation(bool animated)
{
    m_finished = false;
    // Starts from zero so that the fade covers the whole way to 1, even if the overlay was partly
    // visible.
    setAlpha(0);
    showStarted = ns::Date::now();
    if (!animated) {
        setAlpha(1.0);
        return;
    }
    std::weak_ptr<CVSocialProgressHUD> weak = std::static_pointer_cast<CVSocialProgressHUD>(shared_from_this());
    ui::View::animate(kAnimationDuration, [weak] {
        if (auto self = weak.lock())
            self->setAlpha(1.0);
    });
}

void CVSocialProgressHUD::hide(bool animated)
{
    ns::requireMainThread();
    m_animated = animated;
    // Keeps a short task from making the overlay flash. With minShowTime 0.5 and 0.2 seconds
    // shown, hiding waits another 0.3. Without showStarted there is nothing to wait for.
    if (minShowTime > 0 && showStarted) {
        const double shown = ns::Date::now().timeIntervalSince(*showStarted);
        if (shown < minShowTime) {
            std::weak_ptr<CVSocialProgressHUD> weak = std::static_pointer_cast<CVSocialProgressHUD>(shared_from_this());
            m_minShowTimer = ns::Timer::scheduled(minShowTime - shown, false, [weak](ns::Timer&) {
                if (auto self = weak.lock())
                    self->hideUsingAnimation(self->m_animated);
            });
            return;
        }
    }
    hideUsingAnimation(animated);
}

void CVSocialProgressHUD::hideUsingAnimation(bool animated)
{
    // The fade needs showStarted; an overlay not counted as showing goes straight to alpha 0 and
    // done().
    if (animated && showStarted) {
        std::weak_ptr<CVSocialProgressHUD> weak = std::static_pointer_cast<CVSocialProgressHUD>(shared_from_this());
        showStarted.reset();
        ui::View::animate(
            kAnimationDuration,
            [weak] {
                // The fade stops just short of zero; done() takes the last step when the animation
                // has ended.
                if (auto self = weak.lock())
                    self->setAlpha(0.02);
            },
            [weak](bool) {
                if (auto self = weak.lock())
                    self->done();
            });
        return;
    }
    showStarted.reset();
    setAlpha(0);
    done();
}

void CVSocialProgressHUD::done()
{
    m_finished = true;
    setAlpha(0);
    // The listener is told before the removal, so it still finds the overlay in its superview.
    // Removal comes last because the superview may hold the last reference.
    if (auto listener = delegate.lock())
        listener->hudWasHidden(*this);
    if (removeFromSuperViewOnHide)
        removeFromSuperview();
}

void CVSocialProgressHUD::showWhileExecuting(std::function<void()> task, bool animated)
{
    taskInProgress = true;
    std::weak_ptr<CVSocialProgressHUD> weak = std::static_pointer_cast<CVSocialProgressHUD>(shared_from_this());
    // The task runs to its end even if the overlay goes away meanwhile; only the cleaning up is
    // then skipped. An empty task still leads to cleanUp().
    gcd::Queue::global()->async([task = std::move(task), weak] {
        if (task)
            task();
        ns::RunLoop::main().post([weak] {
            if (auto self = weak.lock())
                self->cleanUp();
        });
    });
    // show() runs on the main thread and cleanUp() is posted to that thread's loop, so even a task
    // that ends at once cannot hide the overlay before it is shown.
    show(animated);
}

void CVSocialProgressHUD::cleanUp()
{
    taskInProgress = false;
    if (indicator)
        indicator->removeFromSuperview();
    // From here on layoutSubviews() counts the indicator as having no size.
    indicator.reset();
    hide(m_animated);
}

// ---- Layout and drawing

void CVSocialProgressHUD::layoutSubviews()
{
    // Must come first, as all sizes below are taken from the new bounds.
    if (auto* parent = superview())
        setFrame(parent->bounds());
    const double width = bounds().size.width;
    const double height = bounds().size.height;
    // Leaves one margin inside and one outside the panel on both sides: a width of 400 with margin
    // 20 gives 320.
    const double widest = width - 4 * margin;
    ui::Size content;

    ui::Size indicatorSize = indicator ? indicator->bounds().size : ui::Size {};
    indicatorSize.width = std::min(indicatorSize.width, widest);
    content.width = std::max(content.width, indicatorSize.width);
    content.height += indicatorSize.height;

    ui::Size titleSize =
        m_label->text().empty() ? ui::Size {} : cg::TextLayout::measure(m_label->text(), m_label->font());
    titleSize.width = std::min(titleSize.width, widest);
    content.width = std::max(content.width, titleSize.width);
    content.height += titleSize.height;
    const bool titleAndIndicator = titleSize.height > 0 && indicatorSize.height > 0;
    if (titleAndIndicator)
        content.height += kPadding;

    ui::Size detailSize;
    if (!m_detailsLabel->text().empty()) {
        // The detail text gets the height that is left. In a height of 300 with 60 used, that is
        // 300 - 60 - 4 - 80 = 156; anything taller is cut to it.
        const double room = std::max(0.0, height - content.height - kPadding - 4 * margin);
        detailSize = cg::TextLayout::measure(
            m_detailsLabel->text(), m_detailsLabel->font(), ui::Size { widest, room }, m_detailsLabel->lineBreakMode());
        detailSize.height = std::min(detailSize.height, room);
    }
    content.width = std::max(content.width, detailSize.width);
    content.height += detailSize.height;
    if (detailSize.height > 0 && (indicatorSize.height > 0 || titleSize.height > 0))
        content.height += kPadding;

    ui::Size panel { content.width + 2 * margin, content.height + 2 * margin };
    // Example for 400 by 300, margin 20, an indicator of 36 by 36 and a title of 100 by 20: the
    // content is 36 + 20 + 4 = 60 high, the panel 140 by 100, and y starts at 20 + 100 = 120. The
    // title then lands at 120 + 36 + 4 = 160.
    double y = margin + std::round((height - panel.height) / 2) + yOffset;
    // Centres each view by its own width. It captures y by reference, so y must be advanced
    // between the calls.
    auto place = [&](ui::View* view, ui::Size size) {
        if (view)
            view->setFrame({ std::round((width - size.width) / 2) + xOffset, y, size.width, size.height });
    };
    place(indicator.get(), indicatorSize);
    y += indicatorSize.height + (titleAndIndicator ? kPadding : 0);
    place(m_label.get(), titleSize);
    y +=
        titleSize.height + (detailSize.height > 0 && (indicatorSize.height > 0 || titleSize.height > 0) ? kPadding : 0);
    place(m_detailsLabel.get(), detailSize);

    // The panel grows only after the content is placed. It grows evenly around the centre, so the
    // content stays in the middle: 140 by 100 becomes 140 by 140, reaching from 80 to 220 around
    // content at 120 to 180.
    if (square) {
        const double side = std::max(panel.width, panel.height);
        if (side <= width - 2 * margin)
            panel.width = side;
        if (side <= height - 2 * margin)
            panel.height = side;
    }
    panel.width = std::max(panel.width, minSize.width);
    panel.height = std::max(panel.height, minSize.height);
    m_size = panel;
}

void CVSocialProgressHUD::drawRect(cg::Context& context, const ui::Rect&)
{
    context.save();
    const double width = bounds().size.width;
    const double height = bounds().size.height;
    // Must centre and offset the panel as layoutSubviews() does, or the content would slip off it.
    const double left = std::round((width - m_size.width) / 2) + xOffset;
    const double top = std::round((height - m_size.height) / 2) + yOffset;
    const double right = left + m_size.width;
    const double bottom = top + m_size.height;
    const double r = kCornerRadius;
    constexpr double pi = std::numbers::pi;
    context.setFillColor(ui::Color(0, 0, 0));
    // The arcs go round from the top right corner to the top left one; the lines joining the end
    // of one to the start of the next form the straight edges.
    context.moveTo(left + r, top);
    context.addArc({ right - r, top + r }, r, 3 * pi / 2, 0, false);
    context.addArc({ right - r, bottom - r }, r, 0, pi / 2, false);
    context.addArc({ left + r, bottom - r }, r, pi / 2, pi, false);
    context.addArc({ left + r, top + r }, r, pi, 3 * pi / 2, false);
    context.closePath();
    context.fillPath();
    context.restore();
}
