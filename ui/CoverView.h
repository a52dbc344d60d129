#pragma once
// A view laid over a screen (a dim sheet under a panel, a guide over the
// window) that takes the window's keys while it shows (a KeyOverlay):
// Escape does what closing it by hand does, Return what its default button
// does, and no key reaches the screen beneath. Without an action a key
// stops at it.
//
//   auto cover = std::make_shared<ui::CoverView>(screen->view()->bounds());
//   cover->setCancelAction([weak] { if (auto s = weak.lock()) s->close(); });

#include "platform/uikit/KeyOverlay.h"

#include <functional>

namespace ui {

class CoverView : public KeyOverlay {
public:
    using Action = std::function<void()>;

    explicit CoverView(Rect frame = {});

    void setCancelAction(Action action) { m_cancel = std::move(action); }
    void setDefaultAction(Action action) { m_default = std::move(action); }

    bool cancelByKey() override;
    bool pressDefaultByKey() override;

private:
    Action m_cancel;
    Action m_default;
};

}  // namespace ui
