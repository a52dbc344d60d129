#pragma once
// The pull-up strip below a scroll view's content (or at the bottom of the
// visible area when the content is shorter) that starts loading more.

#include "ui/PullRefreshBaseView.h"

namespace ui {

class PullRefreshFooterView : public PullRefreshBaseView {
public:
    static std::shared_ptr<PullRefreshFooterView> footer();

    // Rows in the scroll view when the last load began.
    int lastRefreshCount() const { return m_lastRefreshCount; }

    void adjustFrameWithContentSize();
    // How much taller the content is than the visible area (negative when
    // shorter), and the offset from which a pull up counts.
    double heightForContentBreakView() const;
    double happenOffsetY() const;

    void layoutSubviews() override;
    void willMoveToSuperview(View* newSuperview) override;
    void scrollViewContentOffsetDidChange(ScrollView&) override;
    void scrollViewContentSizeDidChange(ScrollView&) override;
    void scrollViewDidEndDragging(ScrollView&) override;

protected:
    void setState(int state) override;

private:
    PullRefreshFooterView();
    void adjustStateWithContentOffset();

    int m_lastRefreshCount { 0 };
};

}  // namespace ui
