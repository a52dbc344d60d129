/*
 * Moves the bounds origin over the content, from code or from a pan, and tells the delegate and
 * the observers. Offset changes made here go through setContentOffset, which calls the subclass
 * hook, then the delegate, then the observers. A pan has to pass panShouldBegin and is then
 * followed by handlePan; when it ends away from a resting offset, a delayed call to settle puts
 * the content there. m_settleGeneration ties that delayed call to the drag that scheduled it.
 */
#include "platform/uikit/ScrollView.h"

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/PanGestureRecognizer.h"

#include <algorithm>
#include <cmath>

namespace ui {

ScrollView::ScrollView(Rect frame)
    : View(frame)
    , m_pan(PanGestureRecognizer::make())
{
    setClipsToBounds(true);
    // Through the recognizer's view, which is cleared when this view goes.
    m_pan->shouldBegin = [](GestureRecognizer& r) {
        auto self = dynamic_cast<ScrollView*>(r.view());
        return self && self->panShouldBegin();
    };
    // The callbacks capture nothing and find the view through their argument, so the recognizer
    // this view owns holds no reference back to it through them.
    m_pan->addTarget([](GestureRecognizer& r) {
        if (auto self = dynamic_cast<ScrollView*>(r.view()))
            self->handlePan();
    });
    addGestureRecognizer(m_pan);
}

ScrollView::~ScrollView() = default;

void ScrollView::notify(void (ScrollViewDelegate::*method)(ScrollView&))
{
    if (auto d = delegate())
        ((*d).*method)(*this);
}

void ScrollView::addObserver(std::weak_ptr<ScrollViewObserver> observer)
{
    m_observers.push_back(std::move(observer));
}

// Entries whose observer has died are dropped here as well; notifyObservers only skips them.
void ScrollView::removeObserver(const ScrollViewObserver& observer)
{
    std::erase_if(m_observers, [&](const std::weak_ptr<ScrollViewObserver>& weak) {
        auto strong = weak.lock();
        return !strong || strong.get() == &observer;
    });
}

void ScrollView::notifyObservers(void (ScrollViewObserver::*method)(ScrollView&))
{
    // From a snapshot: an observer may remove itself or others while called.
    auto snapshot = m_observers;
    for (auto& weak : snapshot) {
        auto observer = weak.lock();
        // Looked up in the live list, so an observer removed by an earlier call of this round is
        // not called. One added during the round is not in the snapshot and first hears of the
        // next change. The strong pointer keeps the observer alive through its own call.
        bool stillObserving = std::any_of(m_observers.begin(), m_observers.end(),
            [&](const std::weak_ptr<ScrollViewObserver>& w) { return w.lock() == observer; });
        if (observer && stillObserving)
            ((*observer).*method)(*this);
    }
}

void ScrollView::setContentSize(Size size)
{
    bool changed = size != m_contentSize;
    // Stored before the observers are called, so they read the new size. The offset is not
    // adjusted, even when the content becomes shorter than it.
    m_contentSize = size;
    setNeedsLayout();
    if (changed)
        notifyObservers(&ScrollViewObserver::scrollViewContentSizeDidChange);
}

void ScrollView::setContentInset(const EdgeInsets& inset)
{
    m_contentInset = inset;
    setNeedsLayout();
}

void ScrollView::setScrollEnabled(bool enabled)
{
    m_scrollEnabled = enabled;
    m_pan->setEnabled(enabled);
}

Point ScrollView::minimumContentOffset() const
{
    return { -m_contentInset.left, -m_contentInset.top };
}

// Content 1000 high with a bottom inset of 50 in a view 480 high gives 1000 + 50 - 480 = 570.
// Content that fits gives the minimum instead, so the range never turns around, which std::clamp
// needs in the callers.
Point ScrollView::maximumContentOffset() const
{
    Point min = minimumContentOffset();
    return { std::max(min.x, m_contentSize.width + m_contentInset.right - bounds().width()),
        std::max(min.y, m_contentSize.height + m_contentInset.bottom - bounds().height()) };
}

// The offset is not clamped here, because a bouncing drag has to go past the edges; callers that
// want a resting offset clamp it first. The offset jumps at once even when animated: the flag only
// adds the delayed message that the animation ended, which is sent also when the offset was
// already there.
void ScrollView::setContentOffset(Point offset, bool animated)
{
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y))
        return;
    auto keepAlive = weak_from_this().lock();  // as in handlePan
    Rect b = bounds();
    if (b.origin != offset) {
        setBounds({ offset, b.size });
        contentOffsetDidChange();
        notify(&ScrollViewDelegate::scrollViewDidScroll);
        notifyObservers(&ScrollViewObserver::scrollViewContentOffsetDidChange);
    }
    if (!animated)
        return;
    // Held weakly, so the pending call does not keep the view alive. The pointer is to Responder,
    // the class that supplies weak_from_this, hence the cast back inside.
    std::weak_ptr<Responder> weak = weak_from_this();
    ns::performAfterDelay(kScrollAnimationDuration, [weak] {
        if (auto self = std::static_pointer_cast<ScrollView>(weak.lock()))
            self->notify(&ScrollViewDelegate::scrollViewDidEndScrollingAnimation);
    });
}

// In a view 480 high at offset 100, a rectangle from 600 to 640 lies below the visible 100 to 580,
// so the offset becomes 640 - 480 = 160. A rectangle already in view leaves the offset as it is,
// unless the final clamp pulls it back within the resting range.
void ScrollView::scrollRectToVisible(const Rect& rect, bool animated)
{
    Rect visible = bounds();
    Point offset = visible.origin;
    if (rect.minY() < visible.minY())
        offset.y = rect.minY();
    else if (rect.maxY() > visible.maxY())
        offset.y = rect.maxY() - visible.height();
    if (rect.minX() < visible.minX())
        offset.x = rect.minX();
    else if (rect.maxX() > visible.maxX())
        offset.x = rect.maxX() - visible.width();
    Point min = minimumContentOffset();
    Point max = maximumContentOffset();
    setContentOffset({ std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y) }, animated);
}

// ---- Dragging ---------------------------------------------------------------

bool ScrollView::canScrollHorizontally() const
{
    return m_alwaysBounceHorizontal
        || m_contentSize.width + m_contentInset.left + m_contentInset.right > bounds().width();
}

bool ScrollView::canScrollVertically() const
{
    return m_alwaysBounceVertical
        || m_contentSize.height + m_contentInset.top + m_contentInset.bottom > bounds().height();
}

bool ScrollView::panShouldBegin()
{
    if (!m_scrollEnabled)
        return false;
    Point t = m_pan->translationInView(this);
    // The longer axis of the movement so far decides; a tie counts as vertical.
    return std::abs(t.x) > std::abs(t.y) ? canScrollHorizontally() : canScrollVertically();
}

void ScrollView::handlePan()
{
    // The delegate may take this view out of its superview, which may hold
    // the last reference.
    auto keepAlive = weak_from_this().lock();
    using State = GestureRecognizer::State;
    State state = m_pan->state();
    if (state == State::Began) {
        ++m_settleGeneration;  // a drag stops a deceleration in progress
        m_decelerating = false;
        m_dragging = true;
        // Each move computes the offset afresh from this start and the whole translation, so
        // clamping at an edge loses nothing when the finger comes back.
        m_dragStartOffset = contentOffset();
        notify(&ScrollViewDelegate::scrollViewWillBeginDragging);
    }
    if (state == State::Began || state == State::Changed) {
        // Subtracted below because the content follows the finger: from offset 100, a finger 30
        // points up gives -30 and so offset 130. An axis that cannot scroll keeps its starting
        // offset.
        Point t = m_pan->translationInView(this);
        Point offset = m_dragStartOffset;
        if (canScrollHorizontally())
            offset.x -= t.x;
        if (canScrollVertically())
            offset.y -= t.y;
        Point min = minimumContentOffset();
        Point max = maximumContentOffset();
        // Past an edge by half the view at most: drags that follow one
        // another faster than the view settles (the wheel's) would carry
        // the content out of sight.
        Size beyond = m_bounces ? Size { bounds().width() / 2, bounds().height() / 2 } : Size {};
        // With a maximum of 570 in a view 480 high, a drag reaches 570 + 240 = 810 when bouncing
        // and stops at 570 otherwise.
        offset = { std::clamp(offset.x, min.x - beyond.width, max.x + beyond.width),
            std::clamp(offset.y, min.y - beyond.height, max.y + beyond.height) };
        setContentOffset(offset);
        return;
    }
    if (state != State::Ended && state != State::Cancelled)
        return;
    m_dragging = false;
    // There is no momentum: without paging, an offset within the edges is its own resting offset,
    // and the drag simply ends there. Taken before the delegate is called, since the delegate is
    // told the answer.
    bool decelerate = restingOffset(contentOffset()) != contentOffset();
    if (auto d = delegate())
        d->scrollViewDidEndDragging(*this, decelerate);
    notifyObservers(&ScrollViewObserver::scrollViewDidEndDragging);
    if (!decelerate)
        return;
    m_decelerating = true;
    notify(&ScrollViewDelegate::scrollViewWillBeginDecelerating);
    std::weak_ptr<Responder> weak = weak_from_this();
    // A new number for each scheduled settle. A drag that begins before the delay is over raises
    // it again, and the older call then finds a different number and does nothing.
    std::uint64_t generation = ++m_settleGeneration;
    ns::performAfterDelay(kDecelerationDuration, [weak, generation] {
        auto self = std::static_pointer_cast<ScrollView>(weak.lock());
        if (self && self->m_settleGeneration == generation)
            self->settle();
    });
}

Point ScrollView::restingOffset(Point offset) const
{
    // With pages 320 wide, offset 500 is 1.56 pages, rounds to 2 and rests at 640, if the clamp
    // below allows it.
    if (m_pagingEnabled) {
        Size page = bounds().size;
        // A view without a size would otherwise divide by zero.
        if (page.width > 0)
            offset.x = std::round(offset.x / page.width) * page.width;
        if (page.height > 0)
            offset.y = std::round(offset.y / page.height) * page.height;
    }
    Point min = minimumContentOffset();
    Point max = maximumContentOffset();
    return { std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y) };
}

void ScrollView::settle()
{
    // The insets may have changed since the finger lifted (pull to refresh).
    setContentOffset(restingOffset(contentOffset()));
    // Cleared after the move, so scrollViewDidScroll still sees the view decelerating, and before
    // the last message, which sees it at rest.
    m_decelerating = false;
    notify(&ScrollViewDelegate::scrollViewDidEndDecelerating);
}

}  // namespace ui
