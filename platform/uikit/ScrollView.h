#pragma once
// A view whose bounds origin (the content offset) scrolls over a larger
// content size. A finger drags it through its pan recognizer; when the
// finger lifts past the edges (or between pages), the offset settles back
// after a short deceleration on the main run loop's clock. The delegate
// hears of scrolling, dragging and decelerating as on the platform.
//
// The pan only begins along an axis the view can scroll, so a horizontal
// swipe over a vertical list still reaches a swipe recognizer.

#include "platform/uikit/View.h"

#include <memory>
#include <vector>

namespace ui {

class PanGestureRecognizer;
class ScrollView;

struct EdgeInsets {
    double top { 0 };
    double left { 0 };
    double bottom { 0 };
    double right { 0 };

    bool operator==(const EdgeInsets&) const = default;
};

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
};

// Components that follow a scroll view without being its delegate (pull to
// refresh, load more) observe its offset, its content size and the end of a
// drag. Observers are held weakly and called after the delegate's view of
// the change is settled.
class ScrollViewObserver {
public:
    virtual ~ScrollViewObserver() = default;
    virtual void scrollViewContentOffsetDidChange(ScrollView&) {}
    virtual void scrollViewContentSizeDidChange(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&) {}
};

class ScrollView : public View {
public:
    explicit ScrollView(Rect frame = {});
    ~ScrollView() override;

    std::shared_ptr<ScrollViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { m_delegate = std::move(delegate); }

    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size);
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset, bool animated = false);
    EdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(const EdgeInsets& inset);
    // Scrolls the least that shows the rectangle (in content coordinates).
    void scrollRectToVisible(const Rect& rect, bool animated);

    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled);
    bool isPagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool enabled) { m_pagingEnabled = enabled; }
    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool bounce) { m_alwaysBounceVertical = bounce; }
    bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool bounce) { m_alwaysBounceHorizontal = bounce; }
    bool showsVerticalScrollIndicator() const { return m_showsVerticalIndicator; }
    void setShowsVerticalScrollIndicator(bool shows) { m_showsVerticalIndicator = shows; }
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontalIndicator; }
    void setShowsHorizontalScrollIndicator(bool shows) { m_showsHorizontalIndicator = shows; }

    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }
    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return m_pan; }

    // The offsets the content may rest at.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;

    void addObserver(std::weak_ptr<ScrollViewObserver> observer);
    void removeObserver(const ScrollViewObserver& observer);

    static constexpr double kDecelerationDuration = 0.3;
    static constexpr double kScrollAnimationDuration = 0.3;

protected:
    // Called after every change of the offset, before the delegate hears.
    virtual void contentOffsetDidChange() {}

private:
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    bool panShouldBegin();
    void handlePan();
    Point restingOffset(Point offset) const;
    void settle();
    void notify(void (ScrollViewDelegate::*method)(ScrollView&));
    void notifyObservers(void (ScrollViewObserver::*method)(ScrollView&));

    std::weak_ptr<ScrollViewDelegate> m_delegate;
    std::vector<std::weak_ptr<ScrollViewObserver>> m_observers;
    std::shared_ptr<PanGestureRecognizer> m_pan;
    Size m_contentSize;
    EdgeInsets m_contentInset;
    Point m_dragStartOffset;
    bool m_scrollEnabled { true };
    bool m_pagingEnabled { false };
    bool m_bounces { true };
    bool m_alwaysBounceVertical { false };
    bool m_alwaysBounceHorizontal { false };
    bool m_showsVerticalIndicator { true };
    bool m_showsHorizontalIndicator { true };
    bool m_dragging { false };
    bool m_decelerating { false };
    std::uint64_t m_settleGeneration { 0 };
};

}  // namespace ui
