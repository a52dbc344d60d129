/*
 * Starts the action when a drag ends far enough past the top and no load is running.
 */
#include "quotes/PullToRefreshTrigger.h"

#include "platform/uikit/ScrollView.h"

void PullToRefreshTrigger::attach(ui::ScrollView& scrollView, std::function<void()> action)
{
    scrollView.setAlwaysBounceVertical(true);
    m_action = std::move(action);
}

void PullToRefreshTrigger::scrollViewDidEndDragging(ui::ScrollView& scrollView)
{
    // With a top inset of 64, an offset of -130 gives 66, enough to start.
    double pulled = -(scrollView.contentOffset().y + scrollView.contentInset().top);
    if (m_loading || !m_action || pulled <= kTriggerDistance)
        return;
    m_loading = true;
    m_action();
}
