/*
 * Places a strip under the content and turns an upward pull past the content's end into a load of
 * more rows. Content size changes move the strip; offset changes and the end of a drag go through
 * adjustStateWithContentOffset, which compares the offset with happenOffsetY and calls setState.
 * setState lets the base class switch first, then turns the arrow and widens or restores the
 * bottom inset. Positions are reckoned from the insets the base class saved, since the current
 * ones are larger during a load.
 */
#include "ui/PullRefreshFooterView.h"

#include "platform/uikit/Label.h"
#include "ui/RotatingImageView.h"
#include "ui/ScrollViewExtension.h"

#include <algorithm>
#include <numbers>

namespace ui {

PullRefreshFooterView::PullRefreshFooterView()
    : PullRefreshBaseView({})
{
}

std::shared_ptr<PullRefreshFooterView> PullRefreshFooterView::footer()
{
    auto footer = std::shared_ptr<PullRefreshFooterView>(new PullRefreshFooterView);
    footer->setPullToRefreshText("上拉可以加载更多数据");
    footer->setReleaseToRefreshText("松开立即加载更多数据");
    footer->setRefreshingText("Ferro正在帮你加载数据...");
    // At rest the arrow points up, the way to pull, from the start.
    footer->arrowImage()->setRotation(std::numbers::pi);
    return footer;
}

void PullRefreshFooterView::layoutSubviews()
{
    PullRefreshBaseView::layoutSubviews();
    statusLabel()->setFrame(bounds());
}

void PullRefreshFooterView::willMoveToSuperview(View* newSuperview)
{
    PullRefreshBaseView::willMoveToSuperview(newSuperview);
    // Relies on the scroll view, width and insets the base call has just stored; after a removal
    // there is no scroll view and the frame stays as it is.
    adjustFrameWithContentSize();
}

void PullRefreshFooterView::adjustFrameWithContentSize()
{
    auto scroll = scrollView();
    if (!scroll)
        return;
    const EdgeInsets& saved = m_scrollViewOriginalInset;
    double visible = scroll->frame().height() - saved.top - saved.bottom;
    // With a frame 568 high and insets of 64 and 49, 455 points are visible: content of 900 puts
    // the strip at 900, content of 300 puts it at 455.
    double y = std::max(scroll->contentSize().height, visible);
    setFrame({ frame().origin.x, y, frame().width(), frame().height() });
}

double PullRefreshFooterView::heightForContentBreakView() const
{
    auto scroll = scrollView();
    if (!scroll)
        return 0;
    const EdgeInsets& saved = m_scrollViewOriginalInset;
    return scroll->contentSize().height - (scroll->frame().height() - saved.bottom - saved.top);
}

double PullRefreshFooterView::happenOffsetY() const
{
    // The offset at which the content's end meets the bottom of the visible area. In the same
    // example 900 - 455 = 445, less the top inset of 64, gives 381; content of 300 gives -155, so
    // the resting offset -64 is used.
    double deltaH = heightForContentBreakView();
    return deltaH > 0 ? deltaH - m_scrollViewOriginalInset.top : -m_scrollViewOriginalInset.top;
}

void PullRefreshFooterView::scrollViewContentSizeDidChange(ScrollView&)
{
    if (followsScrolling())
        adjustFrameWithContentSize();
}

void PullRefreshFooterView::scrollViewContentOffsetDidChange(ScrollView&)
{
    if (followsScrolling() && state() != Refreshing)
        adjustStateWithContentOffset();
}

void PullRefreshFooterView::scrollViewDidEndDragging(ScrollView& scroll)
{
    // A release need not move the offset, so the end of a drag runs the same check.
    scrollViewContentOffsetDidChange(scroll);
}

void PullRefreshFooterView::adjustStateWithContentOffset()
{
    auto scroll = scrollView();
    if (!scroll)
        return;
    double offset = scroll->contentOffset().y;
    double happen = happenOffsetY();
    if (offset <= happen)
        return;
    if (scroll->isDragging()) {
        // The whole strip has to be pulled into view: from 381 the limit is 445, so 446 arms it
        // and going back to 445 disarms it.
        double limit = happen + frame().height();
        if (state() == Normal && offset > limit)
            setState(Pulling);
        else if (state() == Pulling && offset <= limit)
            setState(Normal);
    } else if (state() == Pulling) {
        setState(Refreshing);
    }
}

void PullRefreshFooterView::setState(int newState)
{
    // Read before the base call, which overwrites it. The saved inset is read after that call,
    // which may have renewed it.
    int old = state();
    PullRefreshBaseView::setState(newState);
    if (old == newState)
        return;
    auto arrow = arrowImage();
    auto scroll = scrollView();
    double savedBottom = m_scrollViewOriginalInset.bottom;
    switch (newState) {
    case Pulling:
        animate(kShortAnimation, [arrow] { arrow->setRotation(0); });
        break;
    case Normal: {
        if (old != Refreshing) {
            animate(kShortAnimation, [arrow] { arrow->setRotation(std::numbers::pi); });
            break;
        }
        // The arrow was hidden during the load, so it is reset without an animated turn.
        arrow->setRotation(std::numbers::pi);
        animate(kLongAnimation, [scroll, savedBottom] {
            if (!scroll)
                return;
            ScrollViewExtension::setContentInsetBottom(*scroll, savedBottom);
        });
        if (!scroll)
            break;
        // New rows keep the offset where the finger left it; otherwise the
        // content settles back within its (smaller) insets.
        double maxY = scroll->maximumContentOffset().y;
        // An unchanged row count means nothing new came. Outside a table view both counts are 0,
        // so there the offset may settle back.
        bool newRows = heightForContentBreakView() > 0 && totalDataCountInScrollView() != m_lastRefreshCount;
        if (!newRows && !scroll->isDragging() && scroll->contentOffset().y > maxY)
            ScrollViewExtension::setContentOffsetY(*scroll, maxY);
        break;
    }
    case Refreshing: {
        m_lastRefreshCount = totalDataCountInScrollView();
        double height = frame().height();
        double deltaH = heightForContentBreakView();
        // Short content also needs the gap down to the strip. With content of 300, 455 visible and
        // a saved bottom of 49, the inset becomes 64 + 49 + 155 = 268; with long content it is
        // 113.
        double bottom = height + savedBottom + (deltaH < 0 ? -deltaH : 0);
        animate(kShortAnimation, [scroll, bottom] {
            if (!scroll)
                return;
            ScrollViewExtension::setContentInsetBottom(*scroll, bottom);
        });
        break;
    }
    default:
        break;
    }
}

}  // namespace ui
