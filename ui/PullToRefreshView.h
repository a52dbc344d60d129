#pragma once
// A 60-point pull-to-refresh strip above (or below) a scroll view's content,
// with a title per state, an optional subtitle (the "last updated" date) and
// a drawn arrow that a spinner replaces while loading:
//
//   Stopped --dragged past the strip--> Triggered --finger lifted--> Loading
//   Triggered --dragged back--> Stopped;  Loading --stopAnimating--> Stopped
//
// The owner's action runs once for each Stopped -> Triggered -> Loading
// path: after a user's release or triggerPullToRefresh. The scroll view owns
// the strip as a subview; attach one with addPullToRefreshWithActionHandler
// (one per scroll view) and find it with pullToRefreshView. Main thread only.

#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/uikit/ScrollView.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class ActivityIndicatorView;
class Label;
class PullToRefreshArrow;

class PullToRefreshView : public View, public ScrollViewObserver {
public:
    enum State { Stopped = 0, Triggered = 1, Loading = 2, All = 10 };
    enum Position { Top = 0, Bottom = 1 };
    using ActionHandler = std::function<void()>;

    static constexpr double kHeight = 60;
    static constexpr double kInsetAnimation = 0.3;
    static constexpr double kArrowAnimation = 0.2;

    // ---- On a scroll view
    // Does nothing when a strip is attached already or the position is
    // neither Top nor Bottom.
    static void addPullToRefreshWithActionHandler(ScrollView& scroll, ActionHandler handler, int position = Top);
    static std::shared_ptr<PullToRefreshView> pullToRefreshView(const ScrollView& scroll);
    static void triggerPullToRefresh(const ScrollView& scroll);
    static void setShowsPullToRefresh(const ScrollView& scroll, bool shows);

    ~PullToRefreshView() override;

    int state() const { return m_state; }
    void setState(int state);
    int position() const { return m_position; }
    bool wasTriggeredByUser() const { return m_wasTriggeredByUser; }
    bool isObserving() const { return m_isObserving; }
    bool showsPullToRefresh() const { return !isHidden(); }

    void startAnimating();
    void stopAnimating();
    void triggerRefresh();

    // A state's slot, or slots 0 to 2 for All; an empty text for none.
    void setTitle(const std::string& title, int state);
    void setSubtitle(const std::string& subtitle, int state);
    void setCustomView(std::shared_ptr<View> view, int state);
    const std::string& titleForState(int state) const;

    Color arrowColor() const;
    void setArrowColor(const Color& color);
    Color textColor() const;
    void setTextColor(const Color& color);

    // Turns the date line on: "Last Updated: %@" with the date, or "Never".
    void setLastUpdatedDate(const std::optional<ns::Date>& date);
    void setDateFormatter(const ns::DateFormatter& formatter);
    bool showsDateLabel() const { return m_showsDateLabel; }
    // The date line while it is on, else null.
    std::shared_ptr<Label> dateLabel();

    // Created on first use.
    std::shared_ptr<Label> titleLabel();
    std::shared_ptr<Label> subtitleLabel();
    std::shared_ptr<PullToRefreshArrow> arrow();
    std::shared_ptr<ActivityIndicatorView> activityIndicatorView();

    void layoutSubviews() override;
    void willMoveToSuperview(View* newSuperview) override;
    void scrollViewContentOffsetDidChange(ScrollView& scroll) override;
    void scrollViewContentSizeDidChange(ScrollView& scroll) override;
    void scrollViewDidEndDragging(ScrollView& scroll) override;

private:
    PullToRefreshView(Rect frame, int position);
    void setObserving(bool observing);
    void placeInScrollView();
    void scrollViewDidScroll(Point offset);
    void setScrollViewContentInsetForLoading();
    void resetScrollViewContentInset();
    void setScrollViewContentInset(const EdgeInsets& inset, bool animated);
    void updateDateLabel();

    ActionHandler m_actionHandler;
    std::weak_ptr<ScrollView> m_scrollView;
    int m_state { Stopped };
    int m_position { Top };
    std::array<std::string, 3> m_titles;
    std::array<std::string, 4> m_subtitles;
    std::array<std::shared_ptr<View>, 4> m_viewForState;
    std::weak_ptr<Label> m_titleLabel;
    std::weak_ptr<Label> m_subtitleLabel;
    std::weak_ptr<PullToRefreshArrow> m_arrow;
    std::weak_ptr<ActivityIndicatorView> m_activityIndicatorView;
    std::optional<ns::DateFormatter> m_dateFormatter;
    std::optional<ns::Date> m_lastUpdatedDate;
    Color m_textColor { Color::darkGray() };
    double m_originalTopInset { 0 };
    double m_originalBottomInset { 0 };
    bool m_wasTriggeredByUser { true };
    bool m_showsDateLabel { false };
    bool m_isObserving { false };
};

}  // namespace ui
