#pragma once
// The busy overlay: a half-transparent dark sheet the size of the window
// with a large white spinner. Hidden until startAnim, hidden again by
// stopAnim; both may be called any number of times. While it shows it
// takes every key of the window and sends none beneath (a KeyOverlay
// without cancel or default). Made with std::make_shared, as every view.

#include "platform/uikit/KeyOverlay.h"

#include <memory>

namespace ui {
class ActivityIndicatorView;
}

class SVWaitingView : public ui::KeyOverlay {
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
