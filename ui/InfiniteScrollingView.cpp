/*
 * Adds a strip below a scroll view's content that asks for more data when the user drags past the
 * end. The strip is a subview of the scroll view and is found again by searching there, so the
 * static functions need no other record. While shown it observes the scroll view and enlarges its
 * bottom inset. A drag past the end moves Stopped to Triggered, release moves that to Loading, and
 * the step from Triggered to Loading runs the handler. Loading ignores scrolling, so stopAnimating
 * has to follow when the data is there.
 */
#include "ui/InfiniteScrollingView.h"

#include "platform/uikit/ActivityIndicatorView.h"
#include "ui/ScrollViewExtension.h"

#include <cmath>

namespace ui {

InfiniteScrollingView::InfiniteScrollingView(Rect frame)
    : View(frame)
{
    setAutoresizingMask(FlexibleWidth);
}

// ---- On a scroll view ---------------------------------------------------------

std::shared_ptr<InfiniteScrollingView> InfiniteScrollingView::infiniteScrollingView(const ScrollView& scroll)
{
    for (auto& view : scroll.subviews())
        if (auto strip = std::dynamic_pointer_cast<InfiniteScrollingView>(view))
            return strip;
    return nullptr;
}

void InfiniteScrollingView::addInfiniteScrollingWithActionHandler(ScrollView& scroll, std::function<void()> handler)
{
    // One strip per scroll view: a second call does nothing, and its handler is dropped.
    if (infiniteScrollingView(scroll))
        return;
    auto strip = std::shared_ptr<InfiniteScrollingView>(
        new InfiniteScrollingView({ 0, scroll.contentSize().height, scroll.bounds().width(), kHeight }));
    strip->m_infiniteScrollingHandler = std::move(handler);
    strip->m_scrollView = std::static_pointer_cast<ScrollView>(scroll.shared_from_this());
    scroll.addSubview(strip);
    // Must be read before the strip is shown, because showing adds kHeight to the inset and hiding
    // restores this value.
    strip->m_originalBottomInset = scroll.contentInset().bottom;
    setShowsInfiniteScrolling(scroll, true);
}

bool InfiniteScrollingView::showsInfiniteScrolling(const ScrollView& scroll)
{
    auto strip = infiniteScrollingView(scroll);
    return strip && !strip->isHidden();
}

void InfiniteScrollingView::setShowsInfiniteScrolling(ScrollView& scroll, bool shows)
{
    auto strip = infiniteScrollingView(scroll);
    if (!strip)
        return;
    strip->setHidden(!shows);
    // The observing flag makes repeated calls harmless: the observer is registered once and the
    // inset is not animated again.
    if (shows && !strip->m_isObserving) {
        strip->observe(scroll);
        strip->setBottomInset(scroll, strip->m_originalBottomInset + kHeight);
        strip->setNeedsLayout();
        strip->placeBelowContent(scroll);
    } else if (!shows && strip->m_isObserving) {
        strip->stopObserving(scroll);
        strip->setBottomInset(scroll, strip->m_originalBottomInset);
    }
}

void InfiniteScrollingView::triggerInfiniteScrolling(const ScrollView& scroll)
{
    if (auto strip = infiniteScrollingView(scroll))
        strip->triggerRefresh();
}

void InfiniteScrollingView::observe(ScrollView& scroll)
{
    auto self = std::static_pointer_cast<InfiniteScrollingView>(shared_from_this());
    scroll.addObserver(std::weak_ptr<ScrollViewObserver>(self));
    m_isObserving = true;
}

void InfiniteScrollingView::stopObserving(ScrollView& scroll)
{
    scroll.removeObserver(*this);
    m_isObserving = false;
}

void InfiniteScrollingView::setBottomInset(ScrollView& scroll, double bottom)
{
    // The animation block holds the scroll view weakly, so it does not keep it alive.
    std::weak_ptr<Responder> weak = scroll.weak_from_this();
    animate(kInsetAnimation, [weak, bottom] {
        if (auto s = std::static_pointer_cast<ScrollView>(weak.lock()))
            ScrollViewExtension::setContentInsetBottom(*s, bottom);
    });
}

void InfiniteScrollingView::placeBelowContent(const ScrollView& scroll)
{
    setFrame({ 0, scroll.contentSize().height, frame().width(), kHeight });
}

// ---- The strip ------------------------------------------------------------------

std::shared_ptr<ActivityIndicatorView> InfiniteScrollingView::activityIndicatorView()
{
    // Created on first use with the style set by then, so later callers share one spinner.
    if (!m_activityIndicatorView) {
        m_activityIndicatorView = std::make_shared<ActivityIndicatorView>(
            static_cast<ActivityIndicatorView::Style>(m_activityIndicatorViewStyle));
        m_activityIndicatorView->setHidesWhenStopped(true);
        addSubview(m_activityIndicatorView);
    }
    return m_activityIndicatorView;
}

void InfiniteScrollingView::setActivityIndicatorViewStyle(int style)
{
    // Other numbers are ignored, which keeps the casts to Style within these three.
    if (style < 0 || style > 2)  // white large, white, grey
        return;
    m_activityIndicatorViewStyle = style;
    activityIndicatorView()->setStyle(static_cast<ActivityIndicatorView::Style>(style));
}

void InfiniteScrollingView::layoutSubviews()
{
    activityIndicatorView()->setCenter(bounds().mid());
}

void InfiniteScrollingView::willMoveToSuperview(View* newSuperview)
{
    // Acts only on removal, when there is a superview now and no new one. If the scroll view is
    // already gone, the lock fails and there is nothing to unregister from.
    auto scroll = m_scrollView.lock();
    if (!newSuperview && superview() && scroll && m_isObserving)
        stopObserving(*scroll);
}

void InfiniteScrollingView::scrollViewContentOffsetDidChange(ScrollView& scroll)
{
    scrollViewDidScroll(scroll.contentOffset());
}

void InfiniteScrollingView::scrollViewDidEndDragging(ScrollView& scroll)
{
    scrollViewDidScroll(scroll.contentOffset());
}

void InfiniteScrollingView::scrollViewContentSizeDidChange(ScrollView& scroll)
{
    layoutSubviews();
    // New rows move the end of the content, so the strip has to follow it down.
    placeBelowContent(scroll);
}

void InfiniteScrollingView::scrollViewDidScroll(Point offset)
{
    auto scroll = m_scrollView.lock();
    if (!scroll || m_state == Loading || !m_enabled)
        return;
    // The offset at which the content's end meets the view's lower edge: content 1000 high in a
    // view of 600 gives 400. Content shorter than the view gives a negative threshold, so a drag
    // at offset 0 already triggers.
    double threshold = scroll->contentSize().height - scroll->bounds().height();
    // Tested first, so that a released drag loads even if the offset has already fallen back below
    // the threshold. Falling back while still dragging cancels the trigger instead.
    if (!scroll->isDragging() && m_state == Triggered)
        setState(Loading);
    else if (offset.y > threshold && m_state == Stopped && scroll->isDragging())
        setState(Triggered);
    else if (offset.y < threshold && m_state != Stopped)
        setState(Stopped);
}

void InfiniteScrollingView::startAnimating()
{
    setState(Loading);
}

void InfiniteScrollingView::stopAnimating()
{
    setState(Stopped);
}

void InfiniteScrollingView::triggerRefresh()
{
    // The detour through Triggered is needed, since setState calls the handler only on that
    // transition. startAnimating from Stopped shows the spinner without asking for data.
    setState(Triggered);
    setState(Loading);
}

void InfiniteScrollingView::setCustomView(std::shared_ptr<View> view, unsigned state)
{
    // The view is only stored; it appears when setState next enters its state.
    if (state == All)
        m_viewForState.fill(view);
    else if (state < m_viewForState.size())
        m_viewForState[state] = std::move(view);
}

void InfiniteScrollingView::setState(unsigned state)
{
    if (state == m_state)
        return;
    unsigned previous = m_state;
    // Stored before the handler runs, so a handler that calls stopAnimating at once finds Loading
    // and can leave it.
    m_state = state;
    for (auto& view : m_viewForState)
        if (view && view->superview() == this)
            view->removeFromSuperview();
    auto custom = state < m_viewForState.size() ? m_viewForState[state] : nullptr;
    if (custom) {
        addSubview(custom);
        Size size = custom->frame().size;
        // Rounding puts the origin on whole points: a view 37 wide in a strip of 320 starts at
        // 142, not 141.5.
        custom->setFrame({ std::round((bounds().width() - size.width) / 2),
            std::round((bounds().height() - size.height) / 2), size.width, size.height });
    } else {
        auto spinner = activityIndicatorView();
        Size size = spinner->frame().size;
        spinner->setFrame({ std::round((bounds().width() - size.width) / 2),
            std::round((bounds().height() - size.height) / 2), size.width, size.height });
        // Triggered changes nothing here; the spinner starts only with Loading.
        if (state == Stopped)
            spinner->stopAnimating();
        else if (state == Loading)
            spinner->startAnimating();
    }
    if (state == Loading && previous == Triggered && m_infiniteScrollingHandler && m_enabled) {
        // The handler may remove the strip from its scroll view; this reference keeps it alive
        // until the call returns.
        auto keepAlive = shared_from_this();
        m_infiniteScrollingHandler();
    }
}

}  // namespace ui
