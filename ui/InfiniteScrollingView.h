#pragma once
// Load more: a 60-point strip below a scroll view's content with a spinner.
// Dragging past the end of the content triggers it; letting go loads (the
// handler runs once); the caller stops it when its data are in:
//
//   InfiniteScrollingView::addInfiniteScrollingWithActionHandler(*table, [weak] { ...load... });
//   ...data in: InfiniteScrollingView::infiniteScrollingView(*table)->stopAnimating();
//
// While shown, the scroll view's bottom inset is raised by the strip's height
// so the strip stays reachable.

#include "platform/uikit/ScrollView.h"

#include <array>
#include <functional>
#include <memory>

namespace ui {

class ActivityIndicatorView;

class InfiniteScrollingView : public View, public ScrollViewObserver {
public:
    enum State : unsigned { Stopped = 0, Triggered = 1, Loading = 2, All = 10 };

    // ---- On a scroll view --------------------------------------------------
    // Attaches a strip once; a second call keeps the first strip and handler.
    static void addInfiniteScrollingWithActionHandler(ScrollView& scroll, std::function<void()> handler);
    static std::shared_ptr<InfiniteScrollingView> infiniteScrollingView(const ScrollView& scroll);
    static bool showsInfiniteScrolling(const ScrollView& scroll);
    static void setShowsInfiniteScrolling(ScrollView& scroll, bool shows);
    static void triggerInfiniteScrolling(const ScrollView& scroll);

    // ---- The strip -------------------------------------------------------
    unsigned state() const { return m_state; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isObserving() const { return m_isObserving; }
    double originalBottomInset() const { return m_originalBottomInset; }
    std::shared_ptr<ScrollView> scrollView() const { return m_scrollView.lock(); }
    std::shared_ptr<ActivityIndicatorView> activityIndicatorView();
    // The platform's spinner styles: 0 white large, 1 white, 2 grey (the
    // default); any other value is ignored.
    void setActivityIndicatorViewStyle(int style);

    void startAnimating();  // Loading
    void stopAnimating();   // Stopped
    void triggerRefresh();  // Triggered, then Loading
    // A view shown instead of the spinner in a state (All: every state), or
    // none; it takes effect at the next change of state.
    void setCustomView(std::shared_ptr<View> view, unsigned state);

    void layoutSubviews() override;
    void willMoveToSuperview(View* newSuperview) override;
    void scrollViewContentOffsetDidChange(ScrollView&) override;
    void scrollViewContentSizeDidChange(ScrollView&) override;
    void scrollViewDidEndDragging(ScrollView&) override;

    static constexpr double kHeight = 60;
    static constexpr double kInsetAnimation = 0.3;

private:
    explicit InfiniteScrollingView(Rect frame);
    void setState(unsigned state);
    void scrollViewDidScroll(Point offset);
    void observe(ScrollView& scroll);
    void stopObserving(ScrollView& scroll);
    void setBottomInset(ScrollView& scroll, double bottom);
    void placeBelowContent(const ScrollView& scroll);

    std::function<void()> m_infiniteScrollingHandler;
    unsigned m_state { Stopped };
    bool m_enabled { true };
    bool m_isObserving { false };
    bool m_wasTriggeredByUser { false };
    std::weak_ptr<ScrollView> m_scrollView;
    std::shared_ptr<ActivityIndicatorView> m_activityIndicatorView;
    int m_activityIndicatorViewStyle { 2 };
    std::array<std::shared_ptr<View>, 3> m_viewForState;
    double m_originalBottomInset { 0 };
};

}  // namespace ui
