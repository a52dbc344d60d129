#pragma once
// Pull-down-to-reload for a list, until the shared pull-to-refresh strip
// with its date label joins the view kit: a drag that ends with the list
// pulled more than 60 points past its top runs the owner's action once;
// the owner calls stopAnimating when its load has ended, and only then can
// the next pull start another. The list's scroll delegate (its screen)
// forwards scrollViewDidEndDragging.

#include <functional>

namespace ui {
class ScrollView;
}

class PullToRefreshTrigger {
public:
    static constexpr double kTriggerDistance = 60;

    // Lets the list be pulled even when its rows do not fill it.
    void attach(ui::ScrollView& scrollView, std::function<void()> action);
    void scrollViewDidEndDragging(ui::ScrollView& scrollView);
    // The owner started a load itself (not by a pull).
    void startAnimating() { m_loading = true; }
    void stopAnimating() { m_loading = false; }
    bool isLoading() const { return m_loading; }

private:
    std::function<void()> m_action;
    bool m_loading { false };
};
