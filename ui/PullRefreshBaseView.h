#pragma once
// The common part of the pull-to-refresh header and footer: a 64-point strip
// in a scroll view with a status line, an arrow and a spinner, and the
// state machine that starts the caller's work:
//
//   Normal --drag past the strip--> Pulling --release--> Refreshing
//   Pulling --drag back--> Normal;  Refreshing --endRefreshing, 0.3 s--> Normal
//   beginRefreshing: Refreshing at once in a window, else WillRefreshing,
//   which becomes Refreshing when the strip is first drawn.
//
// Entering Refreshing calls the target's action, then the callback, once per
// entry. The strip follows its scroll view as an observer of the offset (and
// the end of a drag); subclasses decide where the strip sits and when a
// drag crosses it. Screens attach strips through ScrollViewPullRefresh.

#include "platform/uikit/ScrollView.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

class ActivityIndicatorView;
class Label;
class RotatingImageView;

class PullRefreshBaseView : public View, public ScrollViewObserver {
public:
    enum State { Pulling = 1, Normal = 2, Refreshing = 3, WillRefreshing = 4 };
    using Action = std::function<void(PullRefreshBaseView&)>;

    ~PullRefreshBaseView() override;

    // Created on first use.
    std::shared_ptr<Label> statusLabel();
    std::shared_ptr<RotatingImageView> arrowImage();
    std::shared_ptr<ActivityIndicatorView> activityView();

    std::shared_ptr<ScrollView> scrollView() const { return m_scrollView.lock(); }
    const EdgeInsets& scrollViewOriginalInset() const { return m_scrollViewOriginalInset; }

    // What starts the caller's work: an action on a target that may go away
    // first (then it is skipped), and a callback.
    template <typename T>
    void setBeginRefreshingTarget(const std::shared_ptr<T>& target, void (T::*action)(PullRefreshBaseView&))
    {
        std::weak_ptr<T> weak = target;
        m_beginRefreshingAction = [weak, action](PullRefreshBaseView& view) {
            if (auto t = weak.lock())
                ((*t).*action)(view);
        };
    }
    void setBeginRefreshingCallback(std::function<void()> callback) { m_beginRefreshingCallback = std::move(callback); }

    int state() const { return m_state; }
    bool isRefreshing() const { return m_state == Refreshing; }
    void beginRefreshing();
    // Back to Normal 0.3 s later, on the main loop.
    void endRefreshing();

    const std::string& pullToRefreshText() const { return m_pullToRefreshText; }
    void setPullToRefreshText(std::string text);
    const std::string& releaseToRefreshText() const { return m_releaseToRefreshText; }
    void setReleaseToRefreshText(std::string text);
    const std::string& refreshingText() const { return m_refreshingText; }
    void setRefreshingText(std::string text);

    void layoutSubviews() override;
    void willMoveToSuperview(View* newSuperview) override;
    void drawRect(cg::Context& context, const Rect& rect) override;

    static constexpr double kHeight = 64;
    static constexpr double kShortAnimation = 0.25;
    static constexpr double kLongAnimation = 0.4;
    static constexpr double kEndRefreshingDelay = 0.3;
    static constexpr double kArrowOffset = 100;  // left of the centre

protected:
    explicit PullRefreshBaseView(Rect frame);
    // Subclasses call this first, then act only when the state changed.
    virtual void setState(int state);
    void settingLabelText();
    // A visible, touchable strip follows the scroll view.
    bool followsScrolling() const;
    // Rows in a table view, else 0.
    int totalDataCountInScrollView() const;

    std::weak_ptr<ScrollView> m_scrollView;
    EdgeInsets m_scrollViewOriginalInset;

private:
    Action m_beginRefreshingAction;
    std::function<void()> m_beginRefreshingCallback;
    int m_state { Normal };
    std::string m_pullToRefreshText;
    std::string m_releaseToRefreshText;
    std::string m_refreshingText;
    std::weak_ptr<Label> m_statusLabel;
    std::weak_ptr<RotatingImageView> m_arrowImage;
    std::weak_ptr<ActivityIndicatorView> m_activityView;
};

}  // namespace ui
