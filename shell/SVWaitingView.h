#pragma once
// The busy overlay: a half-transparent dark sheet the size of the window
// with a large white spinner. Hidden until startAnim, hidden again by
// stopAnim; both may be called any number of times.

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

    const std::shared_ptr<ui::ActivityIndicatorView>& loading() const { return m_loading; }

private:
    void subView();

    std::shared_ptr<ui::ActivityIndicatorView> m_loading;
};
