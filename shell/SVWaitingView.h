#pragma once
// The busy overlay: a half-transparent dark sheet the size of the window
// with a large white spinner. Hidden until startAnim, hidden again by
// stopAnim; both may be called any number of times. Made with
// std::make_shared, as every view.

#include "platform/uikit/View.h"

#include <memory>

namespace ui {
class ActivityIndicatorView;
}

class SVWaitingView : public ui::View {
public:
    explicit SVWaitingView(ui::Rect frame = {});

    // Sizes the overlay to the key window (else the first window, else a
    // zero frame), adds the spinner, hides itself and joins that window.
    // A screen that then adds the overlay to its own view moves it there.
    void initView();
    void startAnim();
    void stopAnim();
    // A variant (unused by the screens): a black sheet over the window with
    // the animated loading image "t_loading_ios.gif" in a small web view.
    void showView2();

    const std::shared_ptr<ui::ActivityIndicatorView>& loading() const { return m_loading; }

private:
    void subView();

    std::shared_ptr<ui::ActivityIndicatorView> m_loading;
};
